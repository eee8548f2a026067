/*
 * Saves a file by writing a complete copy beside it and renaming that over the old one, and keeps
 * processes apart with flock. ReplaceFile writes, flushes, closes and renames in that order, and a
 * failure in one of these steps removes the temporary file and leaves the target as it was.
 * RemoveLeftoverTemporaries finds its files by the suffix ReplaceFile gives them. FileLock stores
 * a descriptor in Fd_ only once the lock on it is held.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace simdrive {

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp-";

// write may take fewer bytes than asked, so the loop goes on from done; a call interrupted by a
// signal is repeated. Empty input succeeds without a call.
bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Failed(const std::filesystem::path& file, int errorNumber, std::string& error) {
  error = file.string() + ": " + std::strerror(errorNumber);
  return false;
}

// Reads the leading digits and stops at the newline. The bound ends the number at nine digits:
// 99999999 may still grow to 999999999, which fits 32 bits.
pid_t ReadOwner(int fd) {
  char text[24] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  pid_t owner = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9' && owner < 100000000; ++i) {
    owner = owner * 10 + (text[i] - '0');
  }
  return owner;
}

}  // namespace

bool ReplaceFile(const std::filesystem::path& file, std::span<const uint8_t> bytes, std::string& error) {
  // The temporary file carries the writer's process id: two processes saving at
  // once never write through one file, nor rename the other's half-written one.
  std::filesystem::path temp = file;
  temp += std::string(kTemporarySuffix) + std::to_string(::getpid());
  platform::Descriptor fd = platform::Descriptor::Open(temp.string(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!fd) return Failed(file, errno, error);
  // The close is checked too: a file system may tell only there that the data
  // did not reach it.
  const bool written = WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0 && fd.Close();
  // Taken before the clean-up calls below, which may change errno.
  const int savedErrno = errno;
  fd.Close();
  if (!written) {
    ::unlink(temp.c_str());
    return Failed(file, savedErrno, error);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(temp.c_str());
    return Failed(file, renameErrno, error);
  }
  // A bare file name has an empty parent path; its directory is the current one.
  const std::filesystem::path parent = file.parent_path().empty() ? "." : file.parent_path();
  const platform::Descriptor dir = platform::Descriptor::Open(parent.string(), O_RDONLY | O_DIRECTORY);
  if (dir) ::fsync(dir.Get());  // makes the rename itself durable
  return true;
}

// The process id after the suffix is not looked at, so the temporary file of a save still running
// would match too.
void RemoveLeftoverTemporaries(const std::filesystem::path& file) {
  const std::string prefix = file.filename().string() + std::string(kTemporarySuffix);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
    if (entry.path().filename().string().starts_with(prefix) && entry.is_regular_file(ec)) {
      std::filesystem::remove(entry.path(), ec);
    }
  }
}

FileLock::Result FileLock::TryTake(const std::filesystem::path& file, pid_t& owner, int& error) {
  platform::Descriptor fd = platform::Descriptor::Open(file.string(), O_RDWR | O_CREAT, 0644);
  // flock needs no write access, so a lock file open only for reading still serves.
  if (!fd) fd = platform::Descriptor::Open(file.string(), O_RDONLY);
  if (!fd) {
    error = errno;
    return Result::Failed;
  }
  if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    owner = ReadOwner(fd.Get());
    return Result::Held;
  }
  // Written only with the lock held, so a process that is turned away leaves the holder's id
  // alone. Truncating first keeps the digits of a longer old id from trailing the new one.
  const std::string id = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd.Get(), 0) == 0 && ::pwrite(fd.Get(), id.data(), id.size(), 0) < 0) {
    // A lock file that cannot be written still locks; only the owner's name is missing.
  }
  Fd_ = std::move(fd);
  return Result::Taken;
}

bool FileLock::Wait(const std::filesystem::path& dir) {
  platform::Descriptor fd = platform::Descriptor::Open(dir.string(), O_RDONLY | O_DIRECTORY);
  if (!fd) return false;
  while (::flock(fd.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  Fd_ = std::move(fd);
  return true;
}

}  // namespace simdrive
