/*
 * Pairs aligned new[] with IoBufferDelete's equally aligned delete; failed allocation throws
 * before memset runs.
 */
#include "platform/io_buffer.h"

#include <cstring>

namespace platform {

IoBuffer MakeIoBuffer(size_t size) {
  auto* p = static_cast<uint8_t*>(::operator new[](size, std::align_val_t{kIoBufferAlignment}));
  std::memset(p, 0, size);
  return IoBuffer(p);
}

}  // namespace platform
