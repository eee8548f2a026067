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
  while (walk.Offset + 1 < log.size()) {
    const uint8_t entryType = log[walk.Offset];
    const size_t length = log[walk.Offset + 1];
    walk.Offset += 2;
    if (length > log.size() - walk.Offset) {
      walk.Offset = log.size();
      return false;
    }
    if (entryType == type) {
      walk.DataLength = length;
      return true;
    }
    walk.Offset += length;
  }
  return false;
}

std::span<const uint8_t> EntryData(std::span<const uint8_t> log, const LogWalk& walk) {
  return log.subspan(walk.Offset, walk.DataLength);
}

}  // namespace logs
