// The drive family's ACCESS LOG (F2h) data, which the drive returns and the
// console lists. The console and the simulated drive both take the layout from here.
//
//   bytes 0-1   not used
//   bytes 2-3   the log length L: 4 + L bytes in all
//   then        entries: a type byte, a data length n, n data bytes
//
// Area counters (type 1, 12 data bytes): area (a head, or FFh for the volume),
// access count code in bits 3-0, blocks accessed (6 bytes), first retry count
// (2), multiple retry count (2).
// Data error entry (type 2, 10 data bytes; 6 without the device error bytes):
// address (a block, or with the select flag cylinder 2 bytes, head and sector),
// data error value, count, DERR, Stat, Stat1, Stat2.
// Hardware error entry (type 3, 12 data bytes; 8 without the device error bytes):
// address, vendor status, device status, not used, access count in bits 3-0,
// DERR, Stat, Stat1, Stat2.
#pragma once
#include <cstdint>

namespace protocol {

// CDB byte 1 of ACCESS LOG.
constexpr uint8_t kAccessLogClear = 0x02;
constexpr uint8_t kAccessLogPhysical = 0x01;  // the select flag

constexpr uint8_t kAreaCountersEntry = 1;
constexpr uint8_t kDataErrorEntry = 2;
constexpr uint8_t kHardwareErrorEntry = 3;

constexpr uint8_t kAreaCountersLength = 12;
constexpr uint8_t kDataErrorLength = 10;      // with the device error bytes
constexpr uint8_t kHardwareErrorLength = 12;  // with the device error bytes
constexpr uint8_t kDataErrorDeviceBytesAt = 6;
constexpr uint8_t kHardwareErrorDeviceBytesAt = 8;

constexpr uint8_t kVolumeArea = 0xFF;
// A block address of all ones: the error lies outside the logical blocks.
constexpr uint32_t kOutsideLogicalBlocks = 0xFFFFFFFF;

// The data error value's bits.
constexpr uint8_t kWriteFault = 0x02;
constexpr uint8_t kRecoveredWithRetries = 0x04;
constexpr uint8_t kRecoveredWithEcc = 0x08;
constexpr uint8_t kUnrecoverable = 0x10;
constexpr uint8_t kDataFieldError = 0x20;
constexpr uint8_t kHeaderFieldError = 0x40;
constexpr uint8_t kUnclassifiable = 0x80;

}  // namespace protocol
