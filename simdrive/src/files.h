// Replacing a file so that a crash at any moment leaves the old or the new one, and
// the locks that keep a drive directory to one process at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/descriptor.h"

namespace simdrive {

// Writes a temporary file of this process beside FILE, flushes it, renames it over
// FILE and flushes the directory. error is "FILE: reason".
bool ReplaceFile(const std::filesystem::path& file, std::span<const uint8_t> bytes, std::string& error);

// Removes the temporary files that saves of FILE cut short by a crash left in its
// directory. Only for the owner of the directory: nobody else is saving there.
void RemoveLeftoverTemporaries(const std::filesystem::path& file);

// An advisory lock (flock) on a file or directory, held until the object goes.
class FileLock {
 public:
  enum class Result { Taken, Held, Failed };

  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock of the lock file (made when missing) without waiting, and writes
  // this process's id into it. Held: another process has it, its id in owner (0 when
  // it cannot be read). Failed: the file cannot be opened, errno kept in error.
  Result TryTake(const std::filesystem::path& file, pid_t& owner, int& error);
  // Waits for the lock of a directory; false when it cannot be opened.
  bool Wait(const std::filesystem::path& dir);

 private:
  platform::Descriptor Fd_;  // closing the last descriptor releases the lock
};

}  // namespace simdrive
