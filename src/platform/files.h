// Files by the names a user types: upper case, DOS separators, and the DOS devices.
#pragma once
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/descriptor.h"

namespace platform {

// The path a typed name stands for: "\" becomes "/", and each component that does not
// exist as typed is matched without regard to case against its directory, so the
// upper-cased REPORT.TXT finds report.txt. A name that matches nothing comes back as
// typed (with "/"), which is what a new file is created as.
std::string ResolveTypedPath(const std::string& typed);

// A rule every typed name passes through before ResolveTypedPath looks at it, for a
// program that keeps the names it is typed inside one directory (the fuzz session
// does). It returns the name to resolve. None is set unless one is given.
using TypedNameRule = std::function<std::string(const std::string& typed)>;
void SetTypedNameRule(TypedNameRule rule);

// The directory the running program was started from.
std::string ExecutableDirectory();

// The DOS device a name stands for, if any, in whatever case it was typed.
enum class Device { None, Con, Nul, Printer };
Device DeviceOfName(const std::string& name);

// The file a typed name is read from as a file of known length: NUL is an empty
// file (/dev/null), anything else not a device the file ResolveTypedPath finds.
// CON and the printers are no such file: nothing.
std::optional<std::string> FileOfTypedName(const std::string& typed);

// Whether path names the file open on descriptor fd: the same device and inode,
// whatever name, link or case of the name reaches it.
bool IsOpenFile(const std::string& path, int fd);
// Whether path names the file standard input is redirected from.
bool IsStandardInput(const std::string& path);

// Opens a file for reading (binary, close-on-exec); a directory is refused as the
// file it is not. On failure no stream, and why in the operating system's words (empty
// for a file that does not exist).
Stream OpenForReading(const std::string& path, std::string& failure);
// Why the last call that set errno failed, in the operating system's words.
std::string LastErrorText();

// The next byte of standard input, or EOF at its end. While a pipe has none yet
// and stop is given, asks stop about ten times a second; true gives the read up,
// as the input's end would (a script that stalls cannot keep the console waiting
// beyond a key of the user's).
int ReadInputByte(const std::function<bool()>& stop);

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
      File_ = std::exchange(other.File_, nullptr);
      Owned_ = std::move(other.Owned_);
      Ended_ = other.Ended_;
      Failure_ = std::move(other.Failure_);
      Overlong_ = other.Overlong_;
      Waits_ = other.Waits_;
      Stopped_ = other.Stopped_;
      Stop_ = std::move(other.Stop_);
    }
    return *this;
  }
  ~LineReader() { Close(); }

  // An empty path is standard input. A FIFO opens at once, writer or not (one
  // without a writer reads as an empty file).
  bool Open(const std::string& path);
  // Why the last Open failed, in the operating system's words (empty for a file
  // that does not exist).
  const std::string& Failure() const { return Failure_; }
  // Opens the file or DOS device a typed name stands for. CON is standard input
  // (the lines typed or piped in, up to a Ctrl-Z or their end), as an empty name
  // is; NUL is an empty file; a printer cannot be read, so PRN and LPTn do not
  // open (errno ENODEV). Anything else is the file ResolveTypedPath finds.
  bool OpenTyped(const std::string& typed);
  void Close();
  bool IsOpen() const { return File_ != nullptr; }
  // Whether path names the file being read.
  bool Reads(const std::string& path) const { return File_ != nullptr && IsOpenFile(path, fileno(File_)); }
  bool Rewind();
  bool AtEnd();
  // The next line, cut to limit characters; false at the end of the file.
  bool ReadLine(std::string& line, size_t limit);
  // The file ended at a line longer than kLongestLine; that line was not returned.
  bool Overlong() const { return Overlong_; }
  // A source that can keep a read waiting (a FIFO, a device, not a regular file)
  // asks stop about ten times a second while no data comes; true ends the read
  // there, as the source's end (Stopped says so).
  void WatchWhileWaiting(std::function<bool()> stop) { Stop_ = std::move(stop); }
  bool Stopped() const { return Stopped_; }

 private:
  FILE* File_ = nullptr;  // standard input, or the stream owned_ holds
  Stream Owned_;
  bool Ended_ = false;
  std::string Failure_;
  bool Overlong_ = false;
  bool Waits_ = false;  // opened non-blocking: reads wait in Next
  bool Stopped_ = false;
  std::function<bool()> Stop_;
  int Next();
};

}  // namespace platform
