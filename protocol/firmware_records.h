// The drive family's firmware download stream: typed records, as a download file
// holds them and as WRITE BUFFER (modes 4 and 5) carries them to the drive. The
// console and the simulated drive both take the record rules from here.
//
//   02h r1 r2 r3                 revision record (4 bytes); the file begins with one
//   01h b                        bank record (2 bytes): data records address bank b
//   00h s s e e d.. c c          data record: start and end address (big-endian),
//                                end - start + 1 data bytes, a 16-bit checksum
//   FFh x                        end record (2 bytes); every chunk sent ends in FFh 00h
#pragma once
#include <cstdint>
#include <span>

namespace protocol {

constexpr uint8_t kDataRecordType = 0x00;
constexpr uint8_t kBankRecordType = 0x01;
constexpr uint8_t kRevisionRecordType = 0x02;
constexpr uint8_t kEndRecordType = 0xFF;

constexpr int32_t kRevisionRecordLength = 4;
constexpr int32_t kBankRecordLength = 2;
constexpr int32_t kEndRecordLength = 2;
// Type, start and end address before the data; the checksum after it.
constexpr int32_t kDataRecordHeader = 5;
constexpr int32_t kDataRecordFrame = 7;

// The chunk terminator: written after the last record of every chunk.
constexpr uint8_t kEndMarker[2] = {kEndRecordType, 0x00};

// Byte 1 of the revision record when the download is forced (DOWNLOAD /F): the
// drive then takes a revision that is not newer than the one it runs.
constexpr uint8_t kForceMark = 0xAA;

// A data record's length from its two addresses: 0 or less when the end lies 8 or
// more below the start, which no well-formed file holds.
constexpr int32_t DataRecordLength(uint16_t start, uint16_t end) {
  return int32_t{end} - int32_t{start} + kDataRecordFrame + 1;
}

// The length of a record of another type; 0 for a type that does not exist.
constexpr int32_t FixedRecordLength(uint8_t type) {
  switch (type) {
    case kBankRecordType: return kBankRecordLength;
    case kRevisionRecordType: return kRevisionRecordLength;
    case kEndRecordType: return kEndRecordLength;
    default: return 0;
  }
}

// A data record's checksum: the 16-bit sum of its data bytes.
inline uint16_t DataChecksum(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  for (uint8_t b : data) sum += b;
  return static_cast<uint16_t>(sum);
}

}  // namespace protocol
