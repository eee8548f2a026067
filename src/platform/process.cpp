#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/descriptor.h"
#include "platform/terminal.h"

namespace platform {
namespace {

int DosErrorOf(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: case ELOOP: case ENAMETOOLONG: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case ENOEXEC: case EISDIR: return 5;
    case ENOMEM: case E2BIG: case EAGAIN: return 8;
    default: return 31;  // a general failure, with no text of its own
  }
}

// While a child program runs, the terminal is cooked and the child shares the
// console's process group, the terminal's foreground: Ctrl-C and Ctrl-\ raise
// SIGINT and SIGQUIT in both, and they are meant for the child alone, so the
// console ignores them until it has the terminal back in raw mode (as system(3)
// does). SIGTSTP keeps its default action on purpose: Ctrl-Z stops the console
// with its child, and the user's shell continues both with `fg`. Were the console
// to ignore it, a child stopped by it could be one the console never hears of (a
// shell's child stopped in the middle of vfork, the shell itself left running),
// and the console would wait for ever.
constexpr std::initializer_list<int> kSignalsIgnoredMeanwhile = {SIGINT, SIGQUIT};

}  // namespace

// In the child before exec: a program starts as from a login shell, with every
// signal's default action and none blocked. What the console ignores (SIGPIPE, so a
// closed pipe is an error it reports; the terminal's signals while it waits) would
// otherwise stay ignored across exec: `yes | head -1` would complain of a broken
// pipe, and a shell loop writing into a finished pipe would never end.
void DefaultSignalsForChild() {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &byDefault, nullptr);  // SIGKILL, SIGSTOP refuse: harmless
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

int RunShellCommand(Terminal& terminal, const std::string& shell, const std::string& line) {
  const bool inputFromTerminal = terminal.InputIsKeyboard();
  const ScopedSignalAction meanwhile(kSignalsIgnoredMeanwhile, SIG_IGN);  // before the keys raise signals
  terminal.Suspend();        // the screen's output is handed on first
  std::fflush(stderr);
  // The child tells of a failed exec through a pipe that a successful exec closes.
  Descriptor reportRead, reportWrite;
  if (!Descriptor::Pipe(reportRead, reportWrite)) {
    int error = errno;
    terminal.Resume();
    return DosErrorOf(error);
  }
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    terminal.Resume();
    return DosErrorOf(error);
  }
  if (pid == 0) {
    reportRead.Close();
    DefaultSignalsForChild();
    if (!inputFromTerminal) {
      int null = open("/dev/null", O_RDONLY);
      if (null > STDIN_FILENO) {
        dup2(null, STDIN_FILENO);
        close(null);
      }
    }
    const char* argv[] = {shell.c_str(), "-c", line.c_str(), nullptr};
    execvp(argv[0], const_cast<char* const*>(argv));
    int error = errno;
    if (write(reportWrite.Get(), &error, sizeof error) < 0) {}
    // The child is a copy of the console: one whose exec failed ends here at
    // once, with no unwinding and no exit handlers, which would put the terminal
    // back and flush the console's buffered output a second time.
    _exit(127);
  }
  reportWrite.Close();
  int error = 0;
  ssize_t got;
  do {
    got = read(reportRead.Get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  reportRead.Close();
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  terminal.Resume();  // raw again before the keys' signals stop being ignored
  return got == sizeof error ? DosErrorOf(error) : 0;
}

ScopedSignalAction::ScopedSignalAction(std::initializer_list<int> signals, void (*action)(int)) {
  struct sigaction given {};
  given.sa_handler = action;
  sigemptyset(&given.sa_mask);
  for (int sig : signals) {
    Saved_.push_back({sig, {}});
    sigaction(sig, &given, &Saved_.back().second);
  }
}

ScopedSignalAction::~ScopedSignalAction() {
  for (const auto& [sig, action] : Saved_) sigaction(sig, &action, nullptr);
}

const char* EnvironmentValue(const char* name) { return std::getenv(name); }

void RemoveFromEnvironment(const char* name) {
  // The value is overwritten where it stands before the variable goes: the
  // environment the program was started with stays where the system shows it
  // (/proc/PID/environ) for as long as the program runs.
  if (char* value = getenv(name)) std::fill(value, value + std::strlen(value), '*');
  unsetenv(name);
}

void OpenStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() returns the lowest free descriptor: this one, as the lower ones are open.
    int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) close(null);
  }
}

void ForbidCoreDumps() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

void WipeMemory(void* memory, size_t length) { explicit_bzero(memory, length); }

}  // namespace platform
