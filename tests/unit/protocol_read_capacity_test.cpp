// The READ CAPACITY data of both forms, as the console reads them and the
// simulated drive writes them.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "protocol/read_capacity.h"

namespace {

using protocol::CapacityData;

TEST(ReadCapacity10, LastBlockAndLengthAtThe32BitEdges) {
  for (uint64_t last : {uint64_t{0x7FFFFFFE}, uint64_t{0x7FFFFFFF}, uint64_t{0x80000000}, uint64_t{0xFFFFFFFE}}) {
    std::array<uint8_t, 8> data{};
    protocol::EncodeReadCapacity10({.LastBlock = last, .BlockLength = 512}, data);
    const CapacityData c = protocol::DecodeReadCapacity10(data);
    EXPECT_EQ(c.LastBlock, last);
    EXPECT_EQ(c.BlockLength, 512u);
    EXPECT_FALSE(c.Beyond10()) << last;
  }
  // A last block that needs more than 32 bits is FFFFFFFFh, which says "ask again".
  std::array<uint8_t, 8> data{};
  protocol::EncodeReadCapacity10({.LastBlock = 6442450943, .BlockLength = 512}, data);
  EXPECT_EQ(data, (std::array<uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}));
  EXPECT_TRUE(protocol::DecodeReadCapacity10(data).Beyond10());
}

TEST(ReadCapacity16, AllFieldsAndTheirBits) {
  const std::vector<uint8_t> data{0x00, 0x00, 0x00, 0x01, 0x7F, 0xFF, 0xFF, 0xFF,  // last block
                                  0x00, 0x00, 0x02, 0x00,                          // block length
                                  0xFF,                                            // protection: not ours
                                  0xF3,                                            // exponent in bits 3-0
                                  0xC0, 0x07,                                      // flags, lowest aligned
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const CapacityData c = protocol::DecodeReadCapacity16(data);
  EXPECT_EQ(c.LastBlock, 6442450943u);
  EXPECT_EQ(c.BlockLength, 512u);
  EXPECT_EQ(c.PhysicalExponent, 3);
  EXPECT_EQ(c.LowestAligned, 7);
  EXPECT_EQ(c.PhysicalBlockLength(), 4096u);

  std::array<uint8_t, 32> out;
  out.fill(0xEE);
  protocol::EncodeReadCapacity16({.LastBlock = 0x7FFFFFFFFFFFFFFF, .BlockLength = 4096, .PhysicalExponent = 0,
                                  .LowestAligned = 0},
                                 out);
  std::array<uint8_t, 32> expected{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(protocol::DecodeReadCapacity16(out).LastBlock, 0x7FFFFFFFFFFFFFFFu);
}

// A short answer gives what it holds; the bytes it lacks read as 0.
TEST(ReadCapacity16, AShortAnswerReadsNothingBeyondItsEnd) {
  const std::vector<uint8_t> data{0x00, 0x00, 0x00, 0x01, 0x7F, 0xFF};
  const CapacityData c = protocol::DecodeReadCapacity16(data);
  EXPECT_EQ(c.LastBlock, 0x000000017FFF0000u);
  EXPECT_EQ(c.BlockLength, 0u);
  EXPECT_EQ(protocol::DecodeReadCapacity10({}).LastBlock, 0u);
}

}  // namespace
