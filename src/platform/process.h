// Child programs: a command line run by the system's shell.
#pragma once
#include <signal.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Terminal;

// Runs line with `shell -c line` and waits for it to end; its output goes straight to
// the screen. Standard input is the keyboard when there is one in use, else /dev/null,
// so a child cannot swallow the lines of a script. Meanwhile the terminal is as the
// user's shell had it and its keys' signals reach the child (Ctrl-C ends the child,
// not the console); then the terminal is the console's again, in raw mode. The
// result is 0 when the shell was started, else the DOS error code of the failure:
// 2 not found, 3 path not found, 4 too many files open, 5 access denied, 8 not
// enough memory.
int RunShellCommand(Terminal& terminal, const std::string& shell, const std::string& line);

// Gives signals another action (SIG_IGN, SIG_DFL) for as long as it lives, then
// their own again.
class ScopedSignalAction {
 public:
  ScopedSignalAction(std::initializer_list<int> signals, void (*action)(int));
  ~ScopedSignalAction();
  ScopedSignalAction(const ScopedSignalAction&) = delete;
  ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
};

// Takes a variable out of the program's environment, so that no child program started
// from now on (the shell of a pass-through line, a printer command) inherits it; its
// value is wiped from the environment the program was started with.
void RemoveFromEnvironment(const char* name);

}  // namespace platform
