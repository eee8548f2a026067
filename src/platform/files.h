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

// Opens a file for reading with the fopen mode; a directory is refused as the file
// it is not. On failure null, and why in the operating system's words (empty for
// a file that does not exist).
FILE* OpenForReading(const std::string& path, const char* mode, std::string& failure);
// Why the last call that set errno failed, in the operating system's words.
std::string LastErrorText();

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
      failure_ = std::move(other.failure_);
    }
    return *this;
  }
  ~LineReader() { Close(); }

  bool Open(const std::string& path);     // an empty path is standard input
  // Why the last Open failed, as OpenForReading says it.
  const std::string& Failure() const { return failure_; }
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  bool Rewind();
  bool AtEnd();
  // The next line, cut to limit characters; false at the end of the file.
  bool ReadLine(std::string& line, size_t limit);

 private:
  FILE* file_ = nullptr;
  bool ownsFile_ = false;
  bool ended_ = false;
  std::string failure_;
};

}  // namespace platform
