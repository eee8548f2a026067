// The drive's log data as ACCESS LOG returns it: bytes 2-3 the log length L, then
// entries from offset 4, each a type byte, a data length n and n data bytes.
// The data comes from the drive, so every walk stays inside the log it was given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/access_log.h"

namespace logs {

using protocol::kAreaCountersEntry;
using protocol::kDataErrorEntry;
using protocol::kHardwareErrorEntry;

constexpr size_t kLogHeaderLength = 4;

// Where the walk stands: the offset of the entry to examine next (of the first
// data byte after a find) and the data length of the entry last found.
struct LogWalk {
  size_t Offset = kLogHeaderLength;
  size_t DataLength = 0;
};

// The log in a buffer of `received` bytes: header and entries up to 4 + L, never
// beyond what was received (the rest of a longer L was never sent).
std::span<const uint8_t> LogData(std::span<const uint8_t> buffer, size_t received);

// Walks on to the next entry of this type. Found: the offset is at the entry's
// data and dataLength is its length; the caller adds dataLength before the next
// call. An entry whose data would run past the end of the log ends the walk.
bool FindLogEntry(std::span<const uint8_t> log, LogWalk& walk, uint8_t type);

// The data bytes of the entry just found.
std::span<const uint8_t> EntryData(std::span<const uint8_t> log, const LogWalk& walk);

}  // namespace logs
