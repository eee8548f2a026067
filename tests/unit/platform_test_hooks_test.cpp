// The hooks that let a test run the console in its own process: a keyboard
// played by the test, and the end of the program handed back to the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "bench.h"
#include "console/output.h"
#include "platform/terminal.h"
#include "shell/handlers.h"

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
  Bench bench;
  bench.terminal.ScriptKey(CtrlY(), 100);
  int commands = 0;
  do {
    ++commands;
  } while (!AbortKeyPressed(bench) && commands < 1000000);
  EXPECT_EQ(commands, 100);
}

struct Ended {};

TEST(EndProgramHook, ExitSaysEndOfProgramAndReturnsToTheTest) {
  Bench bench;
  bench.EndProgramHook = [](Bench&) { throw Ended{}; };
  testing::internal::CaptureStdout();
  EXPECT_THROW(ExitCommand(bench), Ended);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nEnd of Program\n");
}

}  // namespace
