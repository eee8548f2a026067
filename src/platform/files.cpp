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
  if (fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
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
  failure_.clear();
  if (path.empty()) {
    file_ = stdin;
  } else {
    // O_CLOEXEC: the help file, and a batch file while it runs, stay open across
    // commands; neither is handed on to the programs run through the shell.
    // O_NONBLOCK: the opening would wait for a FIFO's writer, and a read of a FIFO
    // or a device waits in Next, where it can be stopped. A regular file reads plainly.
    Descriptor fd = OpenReadable(path, O_NONBLOCK, failure_);
    struct stat st;
    waits_ = fd && fstat(fd.get(), &st) == 0 && !S_ISREG(st.st_mode);
    if (fd && !waits_ && fcntl(fd.get(), F_SETFL, 0) != 0) fd.Close();
    if (fd) {
      owned_ = Stream::Over(std::move(fd), "rb");
      file_ = owned_.get();
    }
  }
  overlong_ = stopped_ = false;
  ended_ = false;
  return file_ != nullptr;
}

// The next byte. Where the source has none yet, waits for it, asking stop_ now
// and then; a stop is the end of the source.
int LineReader::Next() {
  for (;;) {
    int c = std::getc(file_);
    if (c != EOF || !waits_ || !std::ferror(file_) || (errno != EAGAIN && errno != EWOULDBLOCK)) return c;
    std::clearerr(file_);
    if (!WaitReadable(fileno(file_), stop_)) {
      stopped_ = ended_ = true;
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
    failure_ = "a printer cannot be read";
    return false;
  }
  return Open(*path);
}

void LineReader::Close() {
  owned_.Close();
  file_ = nullptr;
  ended_ = false;
  overlong_ = stopped_ = waits_ = false;
}

bool LineReader::Rewind() {
  if (file_ == nullptr) return false;
  ended_ = false;
  return std::fseek(file_, 0, SEEK_SET) == 0;
}

bool LineReader::AtEnd() {
  if (file_ == nullptr || ended_) return true;
  int c = Next();
  if (c == EOF || c == 26) {
    ended_ = true;
    return true;
  }
  std::ungetc(c, file_);
  return false;
}

bool LineReader::ReadLine(std::string& line, size_t limit) {
  line.clear();
  if (AtEnd()) return false;
  for (size_t read = 0;; ++read) {
    if (read == kLongestLine) {
      line.clear();
      ended_ = overlong_ = true;
      return false;
    }
    int c = Next();
    if (c == EOF) {
      if (stopped_) line.clear();
      return !stopped_;
    }
    if (c == 26) {
      ended_ = true;
      break;
    }
    if (c == '\n') break;
    if (c == '\r') {
      int next = Next();
      if (next != '\n' && next != EOF) std::ungetc(next, file_);
      break;
    }
    if (line.size() < limit) line.push_back(static_cast<char>(c));
  }
  return true;
}

}  // namespace platform
