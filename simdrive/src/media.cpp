#include "media.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace simdrive {

bool Media::Open(const std::filesystem::path& file, uint64_t bytes, bool blank, std::string& error) {
  Fd_ = platform::Descriptor::Open(file.string(), O_RDWR | O_CREAT | (blank ? O_TRUNC : 0), 0644);
  if (!Fd_) {
    error = file.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!Extend(bytes)) {
    error = file.string() + ": cannot extend to " + std::to_string(bytes) + " bytes: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool Media::Extend(uint64_t bytes) const {
  struct stat st {};
  if (::fstat(Fd_.Get(), &st) != 0) return false;
  return static_cast<uint64_t>(st.st_size) >= bytes || ::ftruncate(Fd_.Get(), static_cast<off_t>(bytes)) == 0;
}

bool Media::Read(uint64_t offset, std::span<uint8_t> out) const {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(Fd_.Get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {  // past the end of a file someone cut short: never recorded
      std::fill(out.begin() + static_cast<ptrdiff_t>(done), out.end(), 0);
      break;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Media::Zero(uint64_t offset, uint64_t length) const {
  return ::fallocate(Fd_.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(length)) == 0;
}

bool Media::Write(uint64_t offset, std::span<const uint8_t> in) const {
  size_t done = 0;
  while (done < in.size()) {
    const ssize_t n = ::pwrite(Fd_.Get(), in.data() + done, in.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace simdrive
