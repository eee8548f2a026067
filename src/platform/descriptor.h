// Descriptors and stdio streams the program owns. Each is opened close-on-exec,
// so no program run through the shell inherits one; each is closed when its
// owner goes, and is moved, never copied, so exactly one owner closes it. Where a
// close can lose what was written (a full disk, a network file system that
// writes back late), Close() says so and the caller reports it; the destructor's
// close has no one to tell.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace platform {

class Descriptor {
 public:
  Descriptor() = default;
  // Takes over fd (-1 for none).
  explicit Descriptor(int fd) noexcept : Fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept;
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  // open(2) with O_CLOEXEC added to flags; a closed Descriptor when it fails
  // (errno says why).
  static Descriptor Open(const std::string& path, int flags, mode_t mode = 0);
  // A pipe, both ends close-on-exec; false when it cannot be made (errno).
  static bool Pipe(Descriptor& readEnd, Descriptor& writeEnd);

  int Get() const { return Fd_; }
  bool IsOpen() const { return Fd_ >= 0; }
  explicit operator bool() const { return IsOpen(); }
  // Gives the descriptor up without closing it.
  int Release() noexcept;
  // Closes now. False when the close failed, errno saying why; the descriptor is
  // gone either way. Closing a closed Descriptor succeeds.
  bool Close();

 private:
  int Fd_ = -1;
};

class Stream {
 public:
  Stream() = default;
  // Takes over file (null for none).
  explicit Stream(FILE* file) noexcept : File_(file) {}
  Stream(Stream&& other) noexcept;
  Stream& operator=(Stream&& other) noexcept;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream();

  // fopen(3) with close-on-exec ("e") added to mode; an empty Stream when it fails.
  static Stream Open(const std::string& path, const char* mode);
  // A stream over fd; when it cannot be made the descriptor is closed all the same.
  static Stream Over(Descriptor fd, const char* mode);

  FILE* Get() const { return File_; }
  bool IsOpen() const { return File_ != nullptr; }
  explicit operator bool() const { return IsOpen(); }
  // Closes now: false when writing what was buffered or the close failed (errno).
  bool Close();

 private:
  FILE* File_ = nullptr;
};

}  // namespace platform
