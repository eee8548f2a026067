#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool AppendFile::Open(const std::string& path, std::string& error) {
  Close();
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  path_ = path;
  return true;
}

void AppendFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool AppendFile::Append(std::string_view bytes, std::string& error) {
  if (fd_ < 0) return false;
  ssize_t written;
  do {
    written = write(fd_, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  if (written == static_cast<ssize_t>(bytes.size())) return true;
  if (written < 0) {
    error = std::strerror(errno);
    return false;
  }
  // Part of the record went in: the file is cut back to where the record began,
  // so what stays ends with a whole record. (Writing the rest would be a second
  // write, which a kill could split from the first.)
  error = "the record could not be written whole";
  off_t end = lseek(fd_, 0, SEEK_CUR);
  if (end >= written && ftruncate(fd_, end - written) != 0) error += " and part of it stays in the file";
  return false;
}

}  // namespace platform
