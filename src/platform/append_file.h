// A file that records are appended to whole, for a reader that follows it while
// the program runs (tail -f) and for a program that may be killed at any moment.
#pragma once
#include <string>
#include <string_view>

#include "platform/descriptor.h"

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
  bool IsOpen() const { return Fd_.IsOpen(); }
  const std::string& Path() const { return Path_; }

  // Appends a record (text ending in a line end) with one write, straight to
  // the file, so that a killed program leaves either all of it or none. A
  // write the file takes only in part (a full disk) is cut off again; false
  // with the reason in error then.
  //
  // One write is not enough by itself: the kernel copies a write into the file
  // a page at a time and stops between two pages when the program is killed.
  // So a record that would straddle a page boundary of the file goes to the
  // next page, and the room before it is filled with a line of blanks that
  // ends on the boundary: wherever a kill stops a write, the file ends with a
  // whole line. (A record longer than a page still spans pages.)
  bool Append(std::string_view record, std::string& error);

 private:
  Descriptor Fd_;
  std::string Path_;
};

}  // namespace platform
