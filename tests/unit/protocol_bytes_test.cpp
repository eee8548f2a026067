#include "protocol/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

constexpr std::array<uint8_t, 10> kField = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC};

// The helpers work at compile time, so layouts can be checked there.
static_assert(protocol::GetBe16(kField, 0) == 0x0123);
static_assert(protocol::GetBe32(kField, 6) == 0xCDEFFEDCu);
static_assert(protocol::GetBe64(kField, 1) == 0x23456789ABCDEFFEull);
static_assert([] {
  std::array<uint8_t, 3> out{};
  protocol::PutBe24(out, 0, 0xFFABCDEF);
  return out[0] == 0xAB && out[1] == 0xCD && out[2] == 0xEF;
}());

struct GetCase {
  size_t Offset;
  size_t Width;
  uint64_t Expected;
};

// Offsets are 0-based; bytes past the end read as 0 (a short answer from a drive).
TEST(ProtocolBytes, GetReadsMostSignificantFirstAndZeroPastTheEnd) {
  const GetCase rows[] = {
      {0, 1, 0x01},
      {9, 1, 0xDC},
      {0, 2, 0x0123},
      {3, 3, 0x6789AB},
      {6, 4, 0xCDEFFEDC},
      {4, 5, 0x89ABCDEFFE},
      {2, 6, 0x456789ABCDEF},
      {0, 8, 0x0123456789ABCDEF},
      {2, 8, 0x456789ABCDEFFEDC},
      {8, 4, 0xFEDC0000},                  // half inside
      {9, 8, 0xDC00000000000000},          // one byte inside
      {10, 4, 0},                          // just past the end
      {SIZE_MAX, 2, 0},                    // offset + width would wrap
      {SIZE_MAX - 1, 4, 0},
      {0, 0, 0},
  };
  for (const GetCase& row : rows) {
    EXPECT_EQ(protocol::GetBe(kField, row.Offset, row.Width), row.Expected)
        << "offset " << row.Offset << " width " << row.Width;
  }
  EXPECT_EQ(protocol::GetBe16(kField, 8), 0xFEDCu);
  EXPECT_EQ(protocol::GetBe24(kField, 7), 0xEFFEDCu);
  EXPECT_EQ(protocol::GetBe32(kField, 1), 0x23456789u);
  EXPECT_EQ(protocol::GetBe64(kField, 0), 0x0123456789ABCDEFull);
  EXPECT_EQ(protocol::GetBe64(kField, 4), 0x89ABCDEFFEDC0000ull);
  EXPECT_EQ(protocol::GetBe16(std::span<const uint8_t>(), 0), 0u);
}

struct PutCase {
  size_t Offset;
  size_t Width;
  uint64_t Value;
  std::vector<uint8_t> Expected;
};

// Only the low `width` bytes are written, and never a byte past the end.
TEST(ProtocolBytes, PutWritesLowBytesInsideTheBufferOnly) {
  const PutCase rows[] = {
      {0, 1, 0x1FF, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {1, 2, 0xABCD, {0, 0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0}},
      {7, 3, 0x12345678, {0, 0, 0, 0, 0, 0, 0, 0x34, 0x56, 0x78}},
      {2, 8, 0x0102030405060708, {0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {4, 6, 0xFFFFA1A2A3A4A5A6, {0, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}},
      {8, 4, 0x11223344, {0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22}},  // the tail is dropped
      {10, 2, 0xFFFF, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {SIZE_MAX, 4, 0xFFFFFFFF, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const PutCase& row : rows) {
    std::vector<uint8_t> out(10, 0);
    protocol::PutBe(out, row.Offset, row.Width, row.Value);
    EXPECT_EQ(out, row.Expected) << "offset " << row.Offset << " width " << row.Width;
  }
}

TEST(ProtocolBytes, FixedWidthPutsRoundTrip) {
  std::vector<uint8_t> out(20, 0);
  protocol::PutBe16(out, 0, 0xBEEF);
  protocol::PutBe24(out, 2, 0x00C0FFEE);
  protocol::PutBe32(out, 5, 0xDEADBEEF);
  protocol::PutBe64(out, 9, 0xFEEDFACECAFEF00Dull);
  EXPECT_EQ(protocol::GetBe16(out, 0), 0xBEEFu);
  EXPECT_EQ(protocol::GetBe24(out, 2), 0xC0FFEEu);
  EXPECT_EQ(protocol::GetBe32(out, 5), 0xDEADBEEFu);
  EXPECT_EQ(protocol::GetBe64(out, 9), 0xFEEDFACECAFEF00Dull);
  EXPECT_EQ(out[17], 0u);
  EXPECT_EQ(out[8], 0xEFu);
}

TEST(ProtocolBytes, SingleBytesStayInside) {
  std::vector<uint8_t> out = {1, 2, 3};
  EXPECT_EQ(protocol::ByteAt(out, 2), 3u);
  EXPECT_EQ(protocol::ByteAt(out, 3), 0u);
  EXPECT_EQ(protocol::ByteAt(out, SIZE_MAX), 0u);
  protocol::PutByte(out, 0, 0xAA);
  protocol::PutByte(out, 3, 0xBB);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 2, 3}));
}

}  // namespace
