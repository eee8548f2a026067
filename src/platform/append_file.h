// A file that records are appended to whole, for a reader that follows it while
// the program runs (tail -f) and for a program that may be killed at any moment.
#pragma once
#include <string>
#include <string_view>

namespace platform {

class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile() { Close(); }

  // Opens or creates the file for appending, closed on exec; false with the
  // reason in error when it cannot.
  bool Open(const std::string& path, std::string& error);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Appends the bytes with one write, straight to the file, so that a killed
  // program leaves either all of them or none. A write the file takes only in
  // part (a full disk) is cut off again; false with the reason in error then.
  bool Append(std::string_view bytes, std::string& error);

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform
