#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case, or name itself.
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  std::string candidate = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  if (name.empty() || name == "." || name == ".." || Exists(candidate)) return candidate;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return candidate;
  std::string found;
  while (struct dirent* entry = readdir(d)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(d);
  if (found.empty()) return candidate;
  return dir.empty() ? found : (dir == "/" ? "/" + found : dir + "/" + found);
}

TypedNameRule& CurrentTypedNameRule() {
  static TypedNameRule rule;
  return rule;
}

}  // namespace

void SetTypedNameRule(TypedNameRule rule) { CurrentTypedNameRule() = std::move(rule); }

std::string ResolveTypedPath(const std::string& typed) {
  const TypedNameRule& rule = CurrentTypedNameRule();
  std::string path = rule ? rule(typed) : typed;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string result;
  size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    result = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    if (!part.empty()) result = MatchInDirectory(result, part);
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return result;
}

std::string ExecutableDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string full(path, static_cast<size_t>(n));
  size_t slash = full.rfind('/');
  return slash == std::string::npos ? "." : full.substr(0, slash);
}

Device DeviceOfName(const std::string& name) {
  const char* n = name.c_str();
  if (strcasecmp(n, "CON") == 0) return Device::Con;
  if (strcasecmp(n, "NUL") == 0) return Device::Nul;
  for (const char* printer : {"PRN", "LPT1", "LPT2", "LPT3"}) {
    if (strcasecmp(n, printer) == 0) return Device::Printer;
  }
  return Device::None;
}

std::string LastErrorText() { return std::strerror(errno); }

namespace {

// Opens path for reading with the open flags given; a directory is refused as the
// file it is not. On failure none, and why in the operating system's words (empty
// for a file that does not exist, which is what "missing" already says).
Descriptor OpenReadable(const std::string& path, int flags, std::string& failure) {
  failure.clear();
  Descriptor fd = Descriptor::Open(path, O_RDONLY | flags);
  if (!fd) {
    if (errno != ENOENT) failure = LastErrorText();
    return {};
  }
  struct stat st;
  if (fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) errno = EISDIR;
    failure = LastErrorText();
    return {};
  }
  return fd;
}

// Waits until fd has something to read; false when stop (asked about ten times a
// second) ends the wait first.
bool WaitReadable(int fd, const std::function<bool()>& stop) {
  struct pollfd p {fd, POLLIN, 0};
  while (poll(&p, 1, 100) == 0) {
    if (stop && stop()) return false;
  }
  return true;
}

}  // namespace

Stream OpenForReading(const std::string& path, std::string& failure) {
  Descriptor fd = OpenReadable(path, 0, failure);
  if (!fd) return {};
  Stream file = Stream::Over(std::move(fd), "rb");
  if (!file) failure = LastErrorText();
  return file;
}

bool IsOpenFile(const std::string& path, int fd) {
  struct stat named, open;
  return stat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

bool IsStandardInput(const std::string& path) { return IsOpenFile(path, STDIN_FILENO); }

int ReadInputByte(const std::function<bool()>& stop) {
  if (stop && !WaitReadable(STDIN_FILENO, stop)) return EOF;
  return std::getc(stdin);
}

bool LineReader::Open(const std::string& path) {
  Close();
  Failure_.clear();
  if (path.empty()) {
    File_ = stdin;
  } else {
    // O_CLOEXEC: the help file, and a batch file while it runs, stay open across
    // commands; neither is handed on to the programs run through the shell.
    // O_NONBLOCK: the opening would wait for a FIFO's writer, and a read of a FIFO
    // or a device waits in Next, where it can be stopped. A regular file reads plainly.
    Descriptor fd = OpenReadable(path, O_NONBLOCK, Failure_);
    struct stat st;
    Waits_ = fd && fstat(fd.Get(), &st) == 0 && !S_ISREG(st.st_mode);
    if (fd && !Waits_ && fcntl(fd.Get(), F_SETFL, 0) != 0) fd.Close();
    if (fd) {
      Owned_ = Stream::Over(std::move(fd), "rb");
      File_ = Owned_.Get();
    }
  }
  Overlong_ = Stopped_ = false;
  Ended_ = false;
  return File_ != nullptr;
}

// The next byte. Where the source has none yet, waits for it, asking stop_ now
// and then; a stop is the end of the source.
int LineReader::Next() {
  for (;;) {
    int c = std::getc(File_);
    if (c != EOF || !Waits_ || !std::ferror(File_) || (errno != EAGAIN && errno != EWOULDBLOCK)) return c;
    std::clearerr(File_);
    if (!WaitReadable(fileno(File_), Stop_)) {
      Stopped_ = Ended_ = true;
      return EOF;
    }
  }
}

std::optional<std::string> FileOfTypedName(const std::string& typed) {
  switch (DeviceOfName(typed)) {
    case Device::Nul:
      return "/dev/null";
    case Device::Con:
    case Device::Printer:
      return std::nullopt;
    case Device::None:
      break;
  }
  return ResolveTypedPath(typed);
}

bool LineReader::OpenTyped(const std::string& typed) {
  if (typed.empty() || DeviceOfName(typed) == Device::Con) return Open("");
  std::optional<std::string> path = FileOfTypedName(typed);
  if (!path) {
    Close();
    errno = ENODEV;  // a printer
    Failure_ = "a printer cannot be read";
    return false;
  }
  return Open(*path);
}

void LineReader::Close() {
  Owned_.Close();
  File_ = nullptr;
  Ended_ = false;
  Overlong_ = Stopped_ = Waits_ = false;
}

bool LineReader::Rewind() {
  if (File_ == nullptr) return false;
  Ended_ = false;
  return std::fseek(File_, 0, SEEK_SET) == 0;
}

bool LineReader::AtEnd() {
  if (File_ == nullptr || Ended_) return true;
  int c = Next();
  if (c == EOF || c == 26) {
    Ended_ = true;
    return true;
  }
  std::ungetc(c, File_);
  return false;
}

bool LineReader::ReadLine(std::string& line, size_t limit) {
  line.clear();
  if (AtEnd()) return false;
  for (size_t read = 0;; ++read) {
    if (read == kLongestLine) {
      line.clear();
      Ended_ = Overlong_ = true;
      return false;
    }
    int c = Next();
    if (c == EOF) {
      if (Stopped_) line.clear();
      return !Stopped_;
    }
    if (c == 26) {
      Ended_ = true;
      break;
    }
    if (c == '\n') break;
    if (c == '\r') {
      int next = Next();
      if (next != '\n' && next != EOF) std::ungetc(next, File_);
      break;
    }
    if (line.size() < limit) line.push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace platform
