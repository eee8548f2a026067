#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <cerrno>
#include <cstring>

namespace platform {

bool AppendFile::Open(const std::string& path, std::string& error) {
  Close();
  Fd_ = Descriptor::Open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (!Fd_) {
    error = std::strerror(errno);
    return false;
  }
  Path_ = path;
  return true;
}

void AppendFile::Close() {
  Fd_.Close();
}

namespace {

// Where the kernel may stop a write: every multiple of the smallest page size
// (larger pages and folios are multiples of it).
constexpr off_t kPage = 4096;

}  // namespace

bool AppendFile::Append(std::string_view record, std::string& error) {
  if (!Fd_) return false;
  struct stat st;
  const off_t used = fstat(Fd_.Get(), &st) == 0 ? st.st_size % kPage : 0;
  std::string padded;
  if (used != 0 && used + static_cast<off_t>(record.size()) > kPage) {
    padded.assign(static_cast<size_t>(kPage - used - 1), ' ');
    padded += '\n';
    padded += record;
  }
  const std::string_view bytes = padded.empty() ? record : std::string_view(padded);
  ssize_t written;
  do {
    written = write(Fd_.Get(), bytes.data(), bytes.size());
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
  off_t end = lseek(Fd_.Get(), 0, SEEK_CUR);
  if (end >= written && ftruncate(Fd_.Get(), end - written) != 0) error += " and part of it stays in the file";
  return false;
}

}  // namespace platform
