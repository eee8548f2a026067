// The hooks that let a test run the console in its own process: a keyboard
// played by the test, the end of the program handed back to the test, and the
// terminal put back by its owner.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"
#include "console/output.h"
#include "platform/terminal.h"
#include "shell/handlers.h"
#include "shell/program.h"
#include "transport/aspi.h"

namespace {

constexpr uint8_t kCtrlY = 25;

platform::Key CtrlY() { return platform::Key{platform::KeyName::Char, kCtrlY}; }

TEST(ScriptedKey, IsWaitingOnceItsPollsHaveBeenMadeAndAgainAfterItWasRead) {
  platform::Terminal terminal;
  terminal.ScriptKey(CtrlY(), 3);
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(terminal.KeyWaiting());
    EXPECT_FALSE(terminal.KeyWaiting());
    EXPECT_TRUE(terminal.KeyWaiting());
    // Asked again before it is read, it is still there.
    EXPECT_TRUE(terminal.KeyWaiting());
    std::optional<platform::Key> key = terminal.ReadKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->Is(kCtrlY));
  }
}

TEST(ScriptedKey, ReadBeforeItIsDueFindsNoKeyboard) {
  platform::Terminal terminal;
  terminal.ScriptKey(CtrlY(), 2);
  EXPECT_FALSE(terminal.ReadKey().has_value());
  EXPECT_FALSE(terminal.KeyWaiting());
  EXPECT_TRUE(terminal.KeyWaiting());
}

TEST(ScriptedKey, KeepsOpenAwayFromTheControllingTerminal) {
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  if (tty < 0) GTEST_SKIP() << "no controlling terminal: Open would find no keyboard anyway";
  close(tty);
  platform::Terminal terminal;
  terminal.ScriptKey(CtrlY(), 1);
  terminal.Open();
  EXPECT_FALSE(terminal.HasKeyboard());
  terminal.Restore();
}

// What a loop of commands sees: Ctrl-Y pressed after the given number of looks.
TEST(ScriptedKey, StopsAPollingLoopAfterItsBudget) {
  drvbench::Bench bench;
  bench.Terminal.ScriptKey(CtrlY(), 100);
  int commands = 0;
  do {
    ++commands;
  } while (!console::AbortKeyPressed(bench) && commands < 1000000);
  EXPECT_EQ(commands, 100);
}

// EXIT unwinds to whoever runs the console, as it unwinds to main, with the
// exit status of the run: clean, or a failure reported on the way.
TEST(ProgramEnd, ExitSaysEndOfProgramAndUnwindsWithTheStatus) {
  for (bool failed : {false, true}) {
    drvbench::Bench bench;
    bench.Transport.FailureReported = failed;
    testing::internal::CaptureStdout();
    int status = -1;
    try {
      shell::ExitCommand(bench);
    } catch (const shell::ProgramEnd& end) {
      status = end.Status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nEnd of Program\n");
    EXPECT_EQ(status, failed ? shell::kExitCommandFailed : shell::kExitClean);
  }
}

// A line no command fits goes to the shell runner the bench was given, with the
// shell and the line the program would hand a real shell; nothing else is started.
TEST(ProgramSeams, ALineNoCommandFitsGoesToTheGivenShellRunner) {
  drvbench::Bench bench;
  std::vector<std::string> lines;
  bench.RunShellCommand = [&](platform::Terminal&, const std::string& shell, const std::string& line) {
    lines.push_back(shell + " -c " + line);
    return 2;  // "not found", as a shell that could not start
  };
  setenv("DRVBENCH_SHELL", "/bin/false", 1);
  bench.Shell.TypedLine = "dir /w";
  testing::internal::CaptureStdout();
  shell::RunDosCommand(bench);
  std::string out = testing::internal::GetCapturedStdout();
  unsetenv("DRVBENCH_SHELL");
  EXPECT_EQ(lines, std::vector<std::string>{"/bin/false -c dir /w"});
  EXPECT_NE(out.find("DOS Error 2"), std::string::npos) << out;
}

// The SCSI manager opens each URI of the adapter table with the bench's opener.
TEST(ProgramSeams, TheManagerOpensItsDevicesWithTheGivenOpener) {
  drvbench::Bench bench;
  std::vector<std::string> uris;
  bench.OpenDevice = [&](std::string_view uri, std::string& error) -> std::unique_ptr<scsimgr::Device> {
    uris.emplace_back(uri);
    error = "refused by the test";
    return nullptr;
  };
  const char* before = std::getenv("SCSIMGR");
  std::string saved = before ? before : "";
  setenv("SCSIMGR", "0:3=sim:door-test", 1);
  testing::internal::CaptureStderr();
  bool opened = transport::OpenAspiManager(bench);
  std::string err = testing::internal::GetCapturedStderr();
  if (before) {
    setenv("SCSIMGR", saved.c_str(), 1);
  } else {
    unsetenv("SCSIMGR");
  }
  EXPECT_FALSE(opened);
  EXPECT_EQ(uris, std::vector<std::string>{"sim:door-test"});
  EXPECT_NE(err.find("refused by the test"), std::string::npos) << err;
}

// In a child of its own session whose controlling terminal is a new pty: the
// keyboard is raw while a Terminal holds it, and as it was once the Terminal is
// gone, with no exit handler run (_exit skips them).
int KeyboardModeAroundATerminal(const char* ptyName) {
  if (setsid() < 0) return 10;
  int tty = open(ptyName, O_RDWR);  // the first terminal a session leader opens is its own
  if (tty < 0) return 11;
  {
    platform::Terminal terminal;
    terminal.Open();
    struct termios raw {};
    if (!terminal.HasKeyboard() || tcgetattr(tty, &raw) != 0) return 12;
    if (raw.c_lflag & (ICANON | ECHO)) return 13;
  }
  struct termios after {};
  if (tcgetattr(tty, &after) != 0) return 14;
  return (after.c_lflag & ICANON) && (after.c_lflag & ECHO) ? 0 : 15;
}

TEST(TerminalOwnership, ADestroyedTerminalPutsTheKeyboardBack) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const char* name = ptsname(master);
  ASSERT_NE(name, nullptr);
  std::fflush(stdout);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(KeyboardModeAroundATerminal(name));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
