#include "platform/process.h"

#include <fcntl.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int RunShellCommand(const std::string& shell, const std::string& line, bool inputFromTerminal) {
  std::fflush(stdout);
  std::fflush(stderr);
  // The child tells of a failed exec through a pipe that a successful exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return DosErrorOf(errno);
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    close(report[0]);
    close(report[1]);
    return DosErrorOf(error);
  }
  if (pid == 0) {
    close(report[0]);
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
    if (write(report[1], &error, sizeof error) < 0) {}
    _exit(127);
  }
  close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return got == sizeof error ? DosErrorOf(error) : 0;
}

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
