// Child programs: a command line run by the system's shell.
#pragma once
#include <signal.h>

#include <cstddef>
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

// In a child between fork and exec: every signal at its default action, none
// blocked, whatever the console ignores or blocks for itself.
void DefaultSignalsForChild();

// Gives signals another action (SIG_IGN, SIG_DFL) for as long as it lives, then
// their own again.
class ScopedSignalAction {
 public:
  ScopedSignalAction(std::initializer_list<int> signals, void (*action)(int));
  ~ScopedSignalAction();
  ScopedSignalAction(const ScopedSignalAction&) = delete;
  ScopedSignalAction& operator=(const ScopedSignalAction&) = delete;

 private:
  std::vector<std::pair<int, struct sigaction>> Saved_;
};

// The value of an environment variable as the environment holds it (no copy is
// made, which matters for a secret); null when it is not set.
const char* EnvironmentValue(const char* name);
// Takes a variable out of the program's environment, so that no child program started
// from now on (the shell of a pass-through line, a printer command) inherits it; its
// value is wiped from the environment the program was started with.
void RemoveFromEnvironment(const char* name);

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where they were closed.
// A program started with a standard stream closed would otherwise get that number
// for the next file it opens (a drive's media.img, say), and what it prints would
// land in that file. Runs before anything else is opened.
void OpenStandardStreams();

// From now on the process leaves no core dump and cannot be attached to by another
// process of its user: it holds a secret (a CHAP secret) in its memory. Stays so
// until the program ends, as copies in libraries' freed memory are not wiped.
void ForbidCoreDumps();
// Overwrites memory with zeros in a way the compiler does not leave out.
void WipeMemory(void* memory, size_t length);

}  // namespace platform
