// The fields of sense data that the failure report and the retry checks use, from
// either format a drive may answer in: fixed (response codes 70h and 71h) or
// descriptor (72h and 73h).
#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace sense {

// A drive that rejects its microcode reports 3Eh/00h, and its vendor error bytes
// then mean nothing.
constexpr uint16_t kInvalidMicrocode = 0x3E00;

struct SenseFields {
  bool Descriptor = false;        // response code 72h or 73h
  bool Valid = false;             // the information field is the failing block
  uint8_t SenseKey = 0;
  uint64_t Information = 0;       // fixed: bytes 3..6; descriptor: the information descriptor
  uint64_t CommandSpecific = 0;   // shown as the error byte offset
  uint8_t Asc = 0, Ascq = 0;      // as the drive sent them
  uint16_t SenseCode = 0;         // ASC x 256 + ASCQ, vendor qualifiers as 0
  // Sense-key specific: the field pointer of an ILLEGAL REQUEST, the progress
  // indication of a NOT READY; the three bytes with the SKSV bit in the first.
  bool KeySpecificValid = false;
  std::array<uint8_t, 3> KeySpecific{};
  std::array<uint8_t, 4> F{};     // vendor device-error bytes F0..F3 (fixed format only)
  uint16_t Length = 0;            // additional sense length + 8
};

// Sense data comes from the drive: any contents decode, and nothing is read
// beyond the bytes given, whatever the additional length or a descriptor's own
// length claims. Response codes other than 72h and 73h are read as fixed format.
SenseFields DecodeSense(std::span<const uint8_t> sense);

// How many sense bytes the report lists: the length the drive gave, unless that
// is more than the request could return (senseLength), in which case the short
// format's 22 or the long format's 28; never more than the bytes there are.
uint16_t ListedSenseLength(uint16_t length, uint16_t senseLength, size_t available);

}  // namespace sense
