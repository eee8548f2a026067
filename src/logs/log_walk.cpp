/*
 * Bounds the received log, then steps through its entries by their lengths without leaving those
 * bounds.
 */
#include "logs/log_walk.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace logs {

// With 100 bytes received, L = 40 gives 44 bytes and L = 200 gives 100.
std::span<const uint8_t> LogData(std::span<const uint8_t> buffer, size_t received) {
  const size_t available = std::min(buffer.size(), received);
  if (available < kLogHeaderLength) return buffer.first(available);
  const size_t length = protocol::GetBe16(buffer, 2);
  return buffer.first(std::min(available, kLogHeaderLength + length));
}

bool FindLogEntry(std::span<const uint8_t> log, LogWalk& walk, uint8_t type) {
  // Room for an entry's type and length bytes is needed to examine it.
  while (walk.offset + 1 < log.size()) {
    const uint8_t entryType = log[walk.offset];
    const size_t length = log[walk.offset + 1];
    walk.offset += 2;
    // The subtraction cannot wrap, since the loop condition left room for both header bytes.
    // Moving to the end makes later calls fail too.
    if (length > log.size() - walk.offset) {
      walk.offset = log.size();
      return false;
    }
    if (entryType == type) {
      walk.dataLength = length;
      return true;
    }
    walk.offset += length;
  }
  return false;
}

std::span<const uint8_t> EntryData(std::span<const uint8_t> log, const LogWalk& walk) {
  return log.subspan(walk.offset, walk.dataLength);
}

}  // namespace logs
