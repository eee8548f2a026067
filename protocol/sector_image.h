// The drive family's raw sector image (READ FULL and WRITE FULL): how long the
// image of a sector of a given size is. The console and the simulated drive both
// take the layout from here.
//
// An image is the header, the data, on the newer layout a CRC of 4 bytes, and the
// ECC: interleaved Reed-Solomon codewords over GF(256), so no codeword is longer
// than 255 bytes. Byte i of header, data and CRC belongs to codeword i mod the
// interleave; each codeword carries checkBytes check bytes. The interleave is the
// layout's least one, or more when the protected bytes need more codewords, so a
// larger sector has more ECC bytes. At the sector sizes the family was made with
// (256 bytes on the older class A layout, 512 on the others) the images are 266,
// 524 and 538 bytes long.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace protocol {

constexpr size_t kMaxCodewordBytes = 255;

struct SectorImageLayout {
  uint16_t Header;
  uint16_t Crc;
  uint8_t CheckBytes;       // per codeword
  uint8_t LeastInterleave;  // codewords at least
};

constexpr SectorImageLayout kClassALayout{4, 0, 2, 3};  // logical track, sector, track type flags
constexpr SectorImageLayout kClassBLayout{6, 0, 2, 3};  // physical track, sector, spare sector and track
constexpr SectorImageLayout kNewerLayout{6, 4, 4, 4};   // cylinder, head, sector; CRC

constexpr uint8_t ImageInterleave(const SectorImageLayout& layout, size_t protectedBytes) {
  const size_t perCodeword = kMaxCodewordBytes - layout.CheckBytes;
  return static_cast<uint8_t>(
      std::max<size_t>(layout.LeastInterleave, (protectedBytes + perCodeword - 1) / perCodeword));
}

constexpr size_t ImageEccBytes(const SectorImageLayout& layout, uint16_t dataBytes) {
  return size_t{ImageInterleave(layout, size_t{layout.Header} + dataBytes + layout.Crc)} * layout.CheckBytes;
}

// What the medium records and WRITE FULL takes: header, data, CRC and ECC.
constexpr size_t RecordedImageBytes(const SectorImageLayout& layout, uint16_t dataBytes) {
  return size_t{layout.Header} + dataBytes + layout.Crc + ImageEccBytes(layout, dataBytes);
}

static_assert(RecordedImageBytes(kClassALayout, 256) == 266);
static_assert(RecordedImageBytes(kClassBLayout, 512) == 524);
static_assert(RecordedImageBytes(kNewerLayout, 512) == 538);

}  // namespace protocol
