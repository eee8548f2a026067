// The SCSI request block the console and the manager share, in the ASPI for DOS
// layout. Its fields are little-endian; the CDB and the sense area fill the block
// from byte 64 to its end.
//
// The block of the DOS manager was 128 bytes: 64 of header and workspace, then a
// CDB of up to 12 bytes and the sense area behind it, 64 - CDB length bytes. That
// leaves 48 bytes of sense behind a 16-byte CDB, too few for a drive answering in
// descriptor format. ASPI places the sense area right after the CDB and lets the
// block run as long as the two need, so the block here is 192 bytes: every field
// keeps its offset, the CDB (up to 16 bytes) still starts at 64, and the sense area
// runs from its end to the end of the block, 128 - CDB length bytes (112 behind a
// 16-byte CDB, 122 behind a 6-byte one).
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/scsi_codes.h"

namespace scsimgr {

using RequestBlock = std::array<uint8_t, 192>;

namespace srb {
// Common header.
constexpr size_t kCommand = 0;
constexpr size_t kStatus = 1;
constexpr size_t kAdapter = 2;
constexpr size_t kFlags = 3;
// Execute SCSI I/O and reset SCSI device.
constexpr size_t kTarget = 8;
constexpr size_t kLun = 9;
constexpr size_t kDataLength = 10;     // 4 bytes
constexpr size_t kSenseLength = 14;
constexpr size_t kDataPointer = 15;    // offset (2 bytes), then buffer handle (2 bytes)
constexpr size_t kCdbLength = 23;
constexpr size_t kHostStatus = 24;
constexpr size_t kTargetStatus = 25;
// In the manager workspace, set at completion: how many sense bytes the manager
// stored in the sense area, and how many data bytes the data phase moved.
constexpr size_t kSenseStored = 30;
constexpr size_t kTransferred = 31;    // 4 bytes
constexpr size_t kCdb = 64;
constexpr size_t kMaxCdbLength = 16;
// The CDB and the sense area behind it, from kCdb to the end of the block.
constexpr size_t kCdbAndSense = std::tuple_size_v<RequestBlock> - kCdb;
// Host adapter inquiry.
constexpr size_t kAdapterCount = 8;
constexpr size_t kInitiatorId = 9;
constexpr size_t kManagerId = 10;      // 16 characters
constexpr size_t kAdapterId = 26;      // 16 characters
constexpr size_t kIdentityLength = 16;
}  // namespace srb

// Command codes.
constexpr uint8_t kInquireAdapter = 0x00;
constexpr uint8_t kExecuteIo = 0x02;
constexpr uint8_t kResetDevice = 0x04;

// Request status.
constexpr uint8_t kPending = 0x00;
constexpr uint8_t kDone = 0x01;
constexpr uint8_t kAbortedByHost = 0x02;
constexpr uint8_t kDoneWithError = 0x04;
constexpr uint8_t kInvalidRequest = 0x80;
constexpr uint8_t kInvalidAdapter = 0x81;
constexpr uint8_t kNoDevice = 0x82;

// Host adapter status.
constexpr uint8_t kAdapterOk = 0x00;
constexpr uint8_t kSelectionTimeout = 0x11;
constexpr uint8_t kDataOverrun = 0x12;
constexpr uint8_t kUnexpectedBusFree = 0x13;
constexpr uint8_t kPhaseSequenceFailure = 0x14;

// SCSI status bytes the manager itself looks at.
using protocol::status::kCheckCondition;
using protocol::status::kGood;

// Where the sense area starts behind a CDB of cdbLength bytes, and how long it is.
constexpr size_t SenseAreaStart(size_t cdbLength) { return srb::kCdb + std::min(cdbLength, srb::kMaxCdbLength); }
constexpr size_t SenseAreaLength(size_t cdbLength) {
  return std::tuple_size_v<RequestBlock> - SenseAreaStart(cdbLength);
}

inline uint32_t GetLittleEndian(const RequestBlock& block, size_t position, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | block[position + static_cast<size_t>(i)];
  return value;
}

inline void PutLittleEndian(RequestBlock& block, size_t position, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) block[position + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace scsimgr
