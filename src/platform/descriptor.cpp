/*
 * Moves ownership of a descriptor or stdio stream by exchanging the source's member for its empty
 * value, -1 or null, so the source's destructor closes nothing. Close empties the member the same
 * way, which makes a second Close a no-op. Stream::Over carries ownership from a Descriptor to a
 * Stream.
 */
#include "platform/descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

Descriptor::Descriptor(Descriptor&& other) noexcept : Fd_(std::exchange(other.Fd_, -1)) {}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // Without this test a self-move would close the descriptor and keep -1.
  if (this != &other) {
    Close();
    Fd_ = std::exchange(other.Fd_, -1);
  }
  return *this;
}

Descriptor::~Descriptor() { Close(); }

Descriptor Descriptor::Open(const std::string& path, int flags, mode_t mode) {
  return Descriptor(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

bool Descriptor::Pipe(Descriptor& readEnd, Descriptor& writeEnd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  // These assignments close whatever the arguments held before; a failed pipe2 leaves both
  // untouched.
  readEnd = Descriptor(ends[0]);
  writeEnd = Descriptor(ends[1]);
  return true;
}

int Descriptor::Release() noexcept { return std::exchange(Fd_, -1); }

bool Descriptor::Close() {
  if (Fd_ < 0) return true;
  // Linux releases the descriptor even when close reports an error, so it is
  // never closed a second time (that could close a descriptor opened since).
  return ::close(std::exchange(Fd_, -1)) == 0;
}

Stream::Stream(Stream&& other) noexcept : File_(std::exchange(other.File_, nullptr)) {}

Stream& Stream::operator=(Stream&& other) noexcept {
  if (this != &other) {
    Close();
    File_ = std::exchange(other.File_, nullptr);
  }
  return *this;
}

Stream::~Stream() { Close(); }

Stream Stream::Open(const std::string& path, const char* mode) {
  // Mode "rb" reaches fopen as "rbe".
  return Stream(std::fopen(path.c_str(), (std::string(mode) + "e").c_str()));
}

Stream Stream::Over(Descriptor fd, const char* mode) {
  FILE* file = fdopen(fd.Get(), mode);
  if (file != nullptr) {
    // The stream now owns the number; without Release, fd's destructor would close it underneath.
    fd.Release();
  } else {
    const int why = errno;  // fdopen's reason, not the close's
    fd.Close();
    errno = why;
  }
  return Stream(file);
}

bool Stream::Close() {
  if (File_ == nullptr) return true;
  return std::fclose(std::exchange(File_, nullptr)) == 0;
}

}  // namespace platform
