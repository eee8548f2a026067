// The fields of fixed-format sense data that the failure report uses.
#pragma once
#include <array>
#include <cstdint>
#include <span>

struct SenseFields {
  bool Valid = false;             // byte 0 bit 7: the information field is the failing block
  uint8_t SenseKey = 0;           // byte 2 bits 3..0
  uint32_t Information = 0;       // bytes 3..6
  uint32_t CommandSpecific = 0;   // bytes 8..11, shown as the error byte offset
  uint16_t SenseCode = 0;         // ASC x 256 + ASCQ, vendor qualifiers as 0
  uint8_t Asc = 0, Ascq = 0;      // bytes 12 and 13 as the drive sent them
  std::array<uint8_t, 4> F{};     // vendor device-error bytes F0..F3
  uint16_t Length = 0;            // additional sense length + 8
};

// Sense data comes from the drive: any contents decode, and nothing is read
// beyond the bytes given, whatever the additional length claims.
SenseFields DecodeSense(std::span<const uint8_t> sense);

// How many sense bytes the report lists: the length the drive gave, unless that
// is more than the request could return (senseLength), in which case the short
// format's 22 or the long format's 28; never more than the bytes there are.
uint16_t ListedSenseLength(uint16_t length, uint16_t senseLength, size_t available);
