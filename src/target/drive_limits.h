// The address limits of a drive, from its format and geometry pages and its model.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "target/target_state.h"

namespace target {

// The fields of the format device page (03h) that the limits use. The drive
// reports them as unsigned 16-bit numbers, and they are kept and added that way.
struct FormatPageFields {
  uint16_t AlternateSectorsPerZone = 0;   // bytes 4..5
  uint16_t AlternateTracksPerUnit = 0;    // bytes 8..9
  uint16_t SectorsPerTrack = 0;           // bytes 10..11
  uint16_t DataBytesPerSector = 0;        // bytes 12..13
};

// The page whose byte 0 is at offset in the data; bytes past the end read 0.
FormatPageFields ReadFormatPage(std::span<const uint8_t> data, size_t offset);

struct DriveLimits {
  int32_t MaxCylinder = 0, MaxHead = 0, MaxSector = 0;
  uint16_t Heads = 0;
  uint16_t BytesPerSector = 0;
  uint32_t BytesPerTrack = 0;
};

// Spare tracks and cylinders are worked out in 16 bits, as the drive's own fields
// are; the limits themselves in 32 bits. makerQZ: the vendor identification
// begins with QZ, whose drives keep one more cylinder back.
DriveLimits ComputeLimits(const FormatPageFields& format, uint32_t cylinders, uint16_t headCount,
                          const ModelClass& model, bool makerQZ);

}  // namespace target
