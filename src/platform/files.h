// Files by the names a user types: upper case, DOS separators, and the DOS devices.
#pragma once
#include <cstdio>
#include <functional>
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

// The longest line a text source is read for. A line that has not ended by then is
// no text: the source is taken as ended there, so one that never sends a line end
// (/dev/zero, a device) cannot keep a read going for ever.
constexpr size_t kLongestLine = 65536;

// Reads a text file line by line the DOS way: lines end in CR LF or LF, a Ctrl-Z ends
// the file, a line longer than the limit is cut and the rest of it skipped (up to
// kLongestLine; past that the file ends and Overlong says why).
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
      overlong_ = other.overlong_;
      waits_ = other.waits_;
      stopped_ = other.stopped_;
      stop_ = std::move(other.stop_);
    }
    return *this;
  }
  ~LineReader() { Close(); }

  // An empty path is standard input. A FIFO opens at once, writer or not (one
  // without a writer reads as an empty file).
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  bool Rewind();
  bool AtEnd();
  // The next line, cut to limit characters; false at the end of the file.
  bool ReadLine(std::string& line, size_t limit);
  // The file ended at a line longer than kLongestLine; that line was not returned.
  bool Overlong() const { return overlong_; }
  // A source that can keep a read waiting (a FIFO, a device, not a regular file)
  // asks stop about ten times a second while no data comes; true ends the read
  // there, as the source's end (Stopped says so).
  void WatchWhileWaiting(std::function<bool()> stop) { stop_ = std::move(stop); }
  bool Stopped() const { return stopped_; }

 private:
  FILE* file_ = nullptr;
  bool ownsFile_ = false;
  bool ended_ = false;
  bool overlong_ = false;
  bool waits_ = false;  // opened non-blocking: reads wait in Next
  bool stopped_ = false;
  std::function<bool()> stop_;
  int Next();
};

}  // namespace platform
