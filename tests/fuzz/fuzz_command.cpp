// Fuzz target: a whole session at the prompt. The input is what standard input
// holds: command lines with their parameters, and the answers to the questions the
// commands ask, against two small simulated drives (classes D and A) on a
// virtual clock. Every command of the table is reachable.
//
// The harness keeps a session harmless without changing the program:
// - a line that fits no command would run the system's shell: the bench is given
//   a shell runner that starts nothing at all (and DRVBENCH_SHELL is /bin/false
//   besides);
// - file names typed could name any path: the session runs in a directory of its
//   own, an input holding '\' or ".." is not run, and a rule is set on the one
//   door every typed name goes through (platform::ResolveTypedPath): a name with a
//   '/', '\' or ".." in it, whatever route it took (a batch file written from a
//   report, say), becomes a file inside that directory before anything looks at
//   the path. Options (/D, /L:n) can so be typed freely;
// - the end of the input ends the session through EndProgram, which unwinds to
//   RunProgram, as in the program;
// - loops that only the user ends (loop counts up to 2^31, sweeps) get a Ctrl-Y
//   after every kPollsPerCtrlY looks at the keyboard.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"
#include "harness.h"
#include "platform/files.h"
#include "shell/program.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kPollsPerCtrlY = 64;
constexpr uint8_t kCtrlY = 25;

fs::path RunDir() { return fuzz::WorkDir() / "run"; }

const std::string& HelpText() {
  static const std::string text = [] {
    std::ifstream in(DRVBENCH_HELP_FILE, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  return text;
}

// The session's directory, emptied, with the help file in it.
void ResetRunDir() {
  fs::create_directories(RunDir());
  std::vector<fs::path> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(RunDir())) left.push_back(entry.path());
  for (const fs::path& path : left) fs::remove_all(path);
  std::ofstream(RunDir() / "DRVBENCH.HLP", std::ios::binary) << HelpText();
}

bool SafeSession(std::string_view text) {
  return text.find('\\') == std::string_view::npos && text.find("..") == std::string_view::npos;
}

// Standard input: the session, from its start.
void FeedStandardInput(std::string_view text) {
  fs::path path = fuzz::WorkDir() / "session.in";
  fuzz::WriteFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) std::abort();
  close(fd);
  clearerr(stdin);
  std::fseek(stdin, 0, SEEK_SET);
}

// A typed name that could lead out of the session's directory names a file in it.
std::string InsideRunDir(const std::string& typed) {
  if (typed.find_first_of("/\\") != std::string::npos || typed.find("..") != std::string::npos) return "OUTSIDE.NAME";
  return typed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::AbsolutePaths(argc, argv);
  fuzz::SafeEnvironment();
  // Drives of a model outside the family are left out: with no spare area their
  // defect layout makes every opening ten times as slow (the other targets show
  // the console such a drive).
  fuzz::MakeSimDrives({{0, "ZQ2085S", 300, 40, 2}, {1, "ZQ1080S", 300, 800, 1}});
  fuzz::QuietScreen();
  ResetRunDir();
  fs::current_path(RunDir());
  platform::SetTypedNameRule(InsideRunDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!SafeSession(text)) return -1;
  fuzz::ResetSimDrives();
  ResetRunDir();
  FeedStandardInput(text);

  drvbench::Bench bench;
  bench.RunShellCommand = fuzz::NoChildProgram;
  bench.Terminal.ScriptKey(platform::Key{platform::KeyName::Char, kCtrlY}, kPollsPerCtrlY);
  char name[] = "drvbench";
  char* argv[] = {name, nullptr};
  shell::RunProgram(bench, 1, argv);
  return 0;
}
