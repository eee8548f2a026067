// The data READ CAPACITY returns, in its two forms. The console reads it and the
// simulated drive writes it, both from here.
//
// READ CAPACITY(10), 8 bytes:
//   bytes 0-3   the last logical block; FFFFFFFFh when it does not fit (ask again
//               with READ CAPACITY(16))
//   bytes 4-7   the logical block length in bytes
// READ CAPACITY(16) (SERVICE ACTION IN(16) 9Eh, service action 10h), 32 bytes:
//   bytes 0-7   the last logical block
//   bytes 8-11  the logical block length in bytes
//   byte 12     protection (not used here)
//   byte 13     bits 3-0: logical blocks per physical block, as a power of 2
//   bytes 14-15 bits 13-0: the lowest aligned logical block (the first block that
//               starts a physical block); bits 15-14 provisioning flags
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace protocol {

constexpr uint8_t kReadCapacity10 = 0x25;
constexpr uint8_t kServiceActionIn16 = 0x9E;
constexpr uint8_t kReadCapacity16Action = 0x10;
constexpr size_t kReadCapacity10Length = 8;
constexpr size_t kReadCapacity16Length = 32;
// The last block READ CAPACITY(10) gives for a drive whose last block needs more
// than 32 bits.
constexpr uint32_t kLastBlockBeyond10 = 0xFFFFFFFF;

struct CapacityData {
  uint64_t LastBlock = 0;
  uint32_t BlockLength = 0;
  uint8_t PhysicalExponent = 0;   // 2^exponent logical blocks per physical block
  uint16_t LowestAligned = 0;
  // Whether READ CAPACITY(10) said the last block does not fit its 32 bits.
  bool Beyond10() const { return LastBlock == kLastBlockBeyond10; }
  uint64_t PhysicalBlockLength() const { return uint64_t{BlockLength} << PhysicalExponent; }
};

namespace capacity_detail {
// count bytes from first (0-based), most significant first; bytes beyond the data
// read as 0: a short answer gives what it holds and no more.
constexpr uint64_t Field(std::span<const uint8_t> data, size_t first, size_t count) {
  uint64_t value = 0;
  for (size_t i = first; i < first + count; ++i) value = value << 8 | (i < data.size() ? data[i] : 0);
  return value;
}
constexpr void Put(std::span<uint8_t> data, size_t first, size_t count, uint64_t value) {
  for (size_t i = 0; i < count && first + i < data.size(); ++i) {
    data[first + i] = static_cast<uint8_t>(value >> (8 * (count - 1 - i)));
  }
}
}  // namespace capacity_detail

constexpr CapacityData DecodeReadCapacity10(std::span<const uint8_t> data) {
  CapacityData c;
  c.LastBlock = capacity_detail::Field(data, 0, 4);
  c.BlockLength = static_cast<uint32_t>(capacity_detail::Field(data, 4, 4));
  return c;
}

constexpr CapacityData DecodeReadCapacity16(std::span<const uint8_t> data) {
  CapacityData c;
  c.LastBlock = capacity_detail::Field(data, 0, 8);
  c.BlockLength = static_cast<uint32_t>(capacity_detail::Field(data, 8, 4));
  c.PhysicalExponent = static_cast<uint8_t>(capacity_detail::Field(data, 13, 1) & 0x0F);
  c.LowestAligned = static_cast<uint16_t>(capacity_detail::Field(data, 14, 2) & 0x3FFF);
  return c;
}

// The 8 bytes of READ CAPACITY(10): a last block beyond 32 bits is FFFFFFFFh.
constexpr void EncodeReadCapacity10(const CapacityData& c, std::span<uint8_t> out) {
  capacity_detail::Put(out, 0, 4, c.LastBlock > kLastBlockBeyond10 ? kLastBlockBeyond10 : c.LastBlock);
  capacity_detail::Put(out, 4, 4, c.BlockLength);
}

// The 32 bytes of READ CAPACITY(16); out is all zeros but for the fields.
constexpr void EncodeReadCapacity16(const CapacityData& c, std::span<uint8_t> out) {
  for (uint8_t& b : out) b = 0;
  capacity_detail::Put(out, 0, 8, c.LastBlock);
  capacity_detail::Put(out, 8, 4, c.BlockLength);
  capacity_detail::Put(out, 13, 1, c.PhysicalExponent & 0x0Fu);
  capacity_detail::Put(out, 14, 2, c.LowestAligned & 0x3FFFu);
}

}  // namespace protocol
