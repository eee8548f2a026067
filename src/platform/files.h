// Files by the names a user types: upper case, DOS separators, and the DOS devices.
#pragma once
#include <cstdio>
#include <string>
#include <utility>

namespace platform {

// The path a typed name stands for: "\" becomes "/", and each component that does not
// exist as typed is matched without regard to case against its directory, so the
// upper-cased REPORT.TXT finds report.txt. A name that matches nothing comes back as
// typed (with "/"), which is what a new file is created as.
std::string ResolveTypedPath(const std::string& typed);

// The directory the running program was started from.
std::string ExecutableDirectory();

// The DOS device a name stands for, if any.
enum class Device { None, Con, Nul, Printer };
Device DeviceOfName(const std::string& upperName);

// Whether path names the file open on descriptor fd: the same device and inode,
// whatever name, link or case of the name reaches it.
bool IsOpenFile(const std::string& path, int fd);
// Whether path names the file standard input is redirected from.
bool IsStandardInput(const std::string& path);

// Reads a text file line by line the DOS way: lines end in CR LF or LF, a Ctrl-Z ends
// the file, a line longer than the limit is cut and the rest of it skipped.
class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  LineReader(LineReader&& other) noexcept { *this = std::move(other); }
  LineReader& operator=(LineReader&& other) noexcept {
    if (this != &other) {
      Close();
      file_ = std::exchange(other.file_, nullptr);
      ownsFile_ = other.ownsFile_;
      ended_ = other.ended_;
    }
    return *this;
  }
  ~LineReader() { Close(); }

  bool Open(const std::string& path);     // an empty path is standard input
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Whether path names the file being read.
  bool Reads(const std::string& path) const { return file_ != nullptr && IsOpenFile(path, fileno(file_)); }
  bool Rewind();
  bool AtEnd();
  // The next line, cut to limit characters; false at the end of the file.
  bool ReadLine(std::string& line, size_t limit);

 private:
  FILE* file_ = nullptr;
  bool ownsFile_ = false;
  bool ended_ = false;
};

}  // namespace platform
