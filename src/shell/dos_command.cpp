// Lines that fit no command go to the system's command interpreter.
#include <cstdlib>

#include "bench.h"
#include "console/output.h"
#include "platform/process.h"
#include "shell/handlers.h"

namespace shell {

namespace {

const char* DosErrorText(int code) {
  static const char* const kTexts[] = {
      "",
      "invalid function number",
      "file not found",
      "path not found",
      "too many files open",
      "access denied",
      "invalid handle",
      "memory control blocks destroyed",
      "insufficient memory",
  };
  return code >= 1 && code <= 8 ? kTexts[code] : "";
}

// The line as typed, with the SC tools' options for the current target added when
// the line lacks them. It is built apart from CommandLine, so it may grow past 72.
std::string ShellLine(const drvbench::Bench& bench) {
  const std::string& upper = bench.Shell.CommandLine;
  std::string line = bench.Shell.TypedLine;
  if (upper.rfind("SC", 0) == 0) {
    if (upper.find("/DS:") == std::string::npos) line += " /DS:" + std::to_string(bench.Target.TargetId);
    if (upper.find("/HB:") == std::string::npos) line += " /HB:" + std::to_string(bench.Target.HostAdapter);
  }
  return line;
}

}  // namespace

void RunDosCommand(drvbench::Bench& bench) {
  const char* configured = platform::EnvironmentValue("DRVBENCH_SHELL");
  std::string shell = configured != nullptr && *configured != '\0' ? configured : "/bin/sh";
  int error = bench.RunShellCommand(bench.Terminal, shell, ShellLine(bench));
  if (error != 0) {
    console::ConsoleNewLine(bench);
    console::ConsoleLine(bench, "DOS Error " + std::to_string(error) + ": " + DosErrorText(error));
  }
}

}  // namespace shell
