// Big-endian fields of SCSI data (CDBs, parameter lists, mode pages, sense),
// read and written by both the console and the simulated drive.
//
// Offsets are 0-based, as the SCSI tables number their bytes. The lengths and
// offsets that lead here often come from the other side of the bus, so a byte
// beyond the end of the span reads as 0 and is never written: a short answer
// gives a short field, never a read or write outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace protocol {

// Reads a field of `width` bytes (1 to 8) at `offset`, most significant first.
constexpr uint64_t GetBe(std::span<const uint8_t> bytes, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) {
    const bool inside = offset < bytes.size() && i < bytes.size() - offset;
    value = (value << 8) | (inside ? bytes[offset + i] : 0u);
  }
  return value;
}

// Writes the low `width` bytes (1 to 8) of value at `offset`, most significant first.
constexpr void PutBe(std::span<uint8_t> bytes, size_t offset, size_t width, uint64_t value) {
  for (size_t i = width; i-- > 0;) {
    if (offset < bytes.size() && i < bytes.size() - offset) bytes[offset + i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

// One byte, 0 past the end; a write past the end is dropped.
constexpr uint8_t ByteAt(std::span<const uint8_t> bytes, size_t offset) {
  return offset < bytes.size() ? bytes[offset] : 0;
}
constexpr void PutByte(std::span<uint8_t> bytes, size_t offset, uint8_t value) {
  if (offset < bytes.size()) bytes[offset] = value;
}

constexpr uint16_t GetBe16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(GetBe(bytes, offset, 2));
}
constexpr uint32_t GetBe24(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint32_t>(GetBe(bytes, offset, 3));
}
constexpr uint32_t GetBe32(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint32_t>(GetBe(bytes, offset, 4));
}
constexpr uint64_t GetBe64(std::span<const uint8_t> bytes, size_t offset) { return GetBe(bytes, offset, 8); }

constexpr void PutBe16(std::span<uint8_t> bytes, size_t offset, uint16_t value) { PutBe(bytes, offset, 2, value); }
// The low 24 bits of value.
constexpr void PutBe24(std::span<uint8_t> bytes, size_t offset, uint32_t value) { PutBe(bytes, offset, 3, value); }
constexpr void PutBe32(std::span<uint8_t> bytes, size_t offset, uint32_t value) { PutBe(bytes, offset, 4, value); }
constexpr void PutBe64(std::span<uint8_t> bytes, size_t offset, uint64_t value) { PutBe(bytes, offset, 8, value); }

}  // namespace protocol
