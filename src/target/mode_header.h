// The mode parameter header that starts MODE SENSE data: 4 bytes after
// MODE SENSE(6), 8 after MODE SENSE(10).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace target {

enum class ModeSenseForm { Six, Ten };

// The header's fields as the drive sent them, and where its parts end within the
// bytes that came back. The lengths come from the drive: the offsets the methods
// give are bounded by the data the header was decoded from.
struct ModeParameterHeader {
  size_t HeaderLength = 4;             // 4 (6-byte form) or 8 (10-byte form)
  uint16_t ModeDataLength = 0;         // the bytes after the mode data length field
  uint8_t MediumType = 0;
  uint8_t DeviceSpecific = 0;
  bool LongLba = false;                // 10-byte form, byte 4 bit 0: 16-byte block descriptors
  uint16_t BlockDescriptorLength = 0;
  size_t Returned = 0;                 // the bytes the header was decoded from

  // The end of the mode data: the length field and the bytes it counts, as far as
  // they came back.
  size_t DataEnd() const;
  // Where the first page starts: after the header and the block descriptors, at
  // most the end of the bytes returned. It is not bounded by DataEnd(): the page
  // walk looks at the first position even when the mode data length says no page
  // follows (the buffer is cleared before MODE SENSE, so it finds a 0 there).
  size_t PagesOffset() const;
};

// Nothing when the data is shorter than the header of its form.
std::optional<ModeParameterHeader> DecodeModeHeader(std::span<const uint8_t> data, ModeSenseForm form);

}  // namespace target
