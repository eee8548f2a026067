// Block and cylinder/head/sector conversion by arithmetic, the translate-address
// page layout and the address fields of drive records.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "address/arithmetic.h"
#include "bench.h"
#include "protocol/bytes.h"

namespace {

target::TargetState Geometry(uint16_t blockLength, uint16_t bytesPerSector, uint16_t heads, uint32_t sectorsPerTrack) {
  target::TargetState t;
  t.BlockLength = blockLength;
  t.BytesPerSector = bytesPerSector;
  t.Heads = heads;
  t.BytesPerTrack = bytesPerSector * sectorsPerTrack;
  return t;
}

void ExpectVector(const address::Vector& v, int32_t c, int32_t h, int32_t s, const char* what) {
  EXPECT_EQ(v.Cylinder, c) << what;
  EXPECT_EQ(v.Head, h) << what;
  EXPECT_EQ(v.Sector, s) << what;
}

TEST(ArithmeticTranslation, BlockToVector) {
  const struct {
    uint16_t BlockLength, BytesPerSector, Heads;
    uint32_t SectorsPerTrack;
    int32_t Block, C, H, S;
  } cases[] = {
      {512, 512, 4, 32, 200, 1, 2, 8},
      {512, 512, 4, 32, 0, 0, 0, 0},
      {512, 512, 4, 32, 127, 0, 3, 31},
      {512, 512, 4, 32, 128, 1, 0, 0},
      {1024, 512, 4, 32, 1, 0, 0, 2},      // two sectors to a block
      {1024, 512, 4, 32, 16, 0, 1, 0},
      {512, 256, 2, 10, 7, 0, 1, 4},       // block 7 starts at sector 14
      {256, 512, 4, 32, 5, 0, 0, 0},       // blocks smaller than a sector: no sectors per block
      {512, 512, 1, 1, 1000, 1000, 0, 0},
  };
  for (const auto& c : cases) {
    target::TargetState t = Geometry(c.BlockLength, c.BytesPerSector, c.Heads, c.SectorsPerTrack);
    ExpectVector(address::ArithmeticBlockToVector(t, c.Block), c.C, c.H, c.S, "block to vector");
  }
}

TEST(ArithmeticTranslation, VectorToBlock) {
  const struct {
    uint16_t BlockLength, BytesPerSector, Heads;
    uint32_t SectorsPerTrack;
    int32_t C, H, S, Block;
  } cases[] = {
      {512, 512, 4, 32, 1, 2, 8, 200},
      {512, 512, 4, 32, 0, 0, 0, 0},
      {512, 512, 4, 32, 0, 3, 31, 127},
      {1024, 512, 4, 32, 0, 0, 3, 1},      // truncated to the block holding the sector
      {1024, 512, 4, 32, 0, 0, 2, 1},
      {1024, 512, 4, 32, 0, 1, 0, 16},
      {512, 256, 2, 10, 0, 1, 4, 7},
  };
  for (const auto& c : cases) {
    target::TargetState t = Geometry(c.BlockLength, c.BytesPerSector, c.Heads, c.SectorsPerTrack);
    EXPECT_EQ(address::ArithmeticVectorToBlock(t, address::Vector{c.C, c.H, c.S}), c.Block) << c.C << "/" << c.H << "/" << c.S;
  }
}

TEST(ArithmeticTranslation, RoundTripOverAWholeSmallDrive) {
  target::TargetState t = Geometry(512, 512, 3, 17);
  for (int32_t block = 0; block < 3 * 17 * 5; ++block) {
    address::Vector v = address::ArithmeticBlockToVector(t, block);
    EXPECT_LT(v.Head, 3);
    EXPECT_LT(v.Sector, 17);
    EXPECT_EQ(address::ArithmeticVectorToBlock(t, v), block);
  }
}

TEST(ArithmeticTranslation, ZeroGuardsGiveZero) {
  const struct {
    uint16_t BlockLength, BytesPerSector, Heads;
    uint32_t BytesPerTrack;
  } cases[] = {
      {512, 0, 4, 16384},    // no bytes per sector
      {512, 512, 0, 16384},  // no heads (block to vector)
      {512, 512, 4, 0},      // no sectors per track
      {512, 512, 4, 100},    // less than a sector per track
      {0, 512, 4, 16384},    // no block length (vector to block)
      {256, 512, 4, 16384},  // no sectors per block
      {0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    target::TargetState t;
    t.BlockLength = c.BlockLength;
    t.BytesPerSector = c.BytesPerSector;
    t.Heads = c.Heads;
    t.BytesPerTrack = c.BytesPerTrack;
    address::Vector v = address::ArithmeticBlockToVector(t, 1234);
    bool blockGuard = c.BytesPerSector == 0 || c.Heads == 0 || c.BytesPerTrack < c.BytesPerSector;
    if (blockGuard) {
      ExpectVector(v, 0, 0, 0, "guarded block to vector");
    }
    bool vectorGuard = c.BytesPerSector == 0 || c.BlockLength < c.BytesPerSector;
    if (vectorGuard) {
      EXPECT_EQ(address::ArithmeticVectorToBlock(t, address::Vector{5, 1, 3}), 0);
    }
  }
  // Heads 0 only guards block to vector; the other way a track is just head + cylinder x 0.
  target::TargetState noHeads = Geometry(512, 512, 0, 32);
  EXPECT_EQ(address::ArithmeticVectorToBlock(noHeads, address::Vector{5, 1, 3}), 35);
}

TEST(ArithmeticTranslation, AbsurdValuesWrapInsteadOfOverflowing) {
  // Negative sectors per track (a track of MaxSector -5) and extreme addresses: the
  // results are whatever 32-bit arithmetic gives, never a trap.
  target::TargetState t = Geometry(512, 512, 255, 0);
  t.BytesPerTrack = static_cast<uint32_t>(512 * -4);
  // p = INT_MIN, sectors per track -4, sectors per cylinder -1020.
  ExpectVector(address::ArithmeticBlockToVector(t, INT_MIN), INT_MIN / -1020, (INT_MIN / -4) % 255, 0, "negative geometry");
  EXPECT_EQ(address::ArithmeticVectorToBlock(t, address::Vector{INT_MAX, INT_MAX, INT_MAX}),
            static_cast<int32_t>(((static_cast<uint32_t>(INT_MAX) * 255u + INT_MAX) * static_cast<uint32_t>(-4)) +
                                 INT_MAX));
  target::TargetState minusOne = Geometry(512, 512, 1, 0);
  minusOne.BytesPerTrack = static_cast<uint32_t>(-512);   // -1 sectors per track
  ExpectVector(address::ArithmeticBlockToVector(minusOne, INT_MIN), INT_MIN, 0, 0, "INT_MIN over -1");
  target::TargetState big = Geometry(65535, 1, 255, 65535);
  address::Vector w = address::ArithmeticBlockToVector(big, INT_MAX);
  EXPECT_GE(w.Head, -254);
  EXPECT_LE(w.Head, 254);
}

TEST(TranslatePage, BlockLayout) {
  std::vector<uint8_t> buffer(20, 0xEE);
  address::PutTranslatePage(buffer, 0, 6, 0x01020304, address::Vector{7, 8, 9});
  std::vector<uint8_t> expected = {0x40, 0x00, 0x00, 0x0A, 0x00, 0x06, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0,
                                   0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(buffer, expected);
}

TEST(TranslatePage, VectorLayoutForAnyNonZeroCode) {
  for (int16_t code : {1, 5, 6, 7, 300}) {
    std::vector<uint8_t> buffer(14, 0xEE);
    address::PutTranslatePage(buffer, code, 5, 99, address::Vector{0x12345678, 0x1AB, 0x0A0B0C0D});
    std::vector<uint8_t> expected = {0x40, 0x00, 0x00, 0x0A, static_cast<uint8_t>(code), 0x05, 0x34, 0x56, 0x78, 0xAB,
                                     0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(buffer, expected) << code;
  }
}

TEST(TranslatePage, AnswerInTheTranslateFormat) {
  std::vector<uint8_t> answer = {0x40, 0, 0, 0x0A, 6, 0xFF, 0x00, 0x01, 0x02, 0x03, 0x00, 0x00, 0x01, 0x00};
  int32_t block = -7;
  address::Vector v{-1, -2, -3};
  address::GetTranslatedAddress(answer, 0, block, v);
  EXPECT_EQ(block, 0x00010203);
  ExpectVector(v, -1, -2, -3, "block answer leaves the vector");
  block = -7;
  GetTranslatedAddress(answer, 6, block, v);
  EXPECT_EQ(block, -7);
  ExpectVector(v, 0x000102, 3, 256, "vector answer");
  // Sector field with the top bit set reads as the signed 32-bit value.
  answer[10] = 0xFF, answer[11] = 0xFF, answer[12] = 0xFF, answer[13] = 0xFE;
  GetTranslatedAddress(answer, 5, block, v);
  EXPECT_EQ(v.Sector, -2);
  // A short answer reads as zeros past its end.
  GetTranslatedAddress(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}, 0, block, v);
  EXPECT_EQ(block, 7 << 24);
}

TEST(RecordAddresses, PackedVectorAndBigEndian32) {
  std::vector<uint8_t> record = {0xAA, 0x12, 0x34, 0x05, 0x3F, 0xFF, 0xFF, 0xFF};
  int32_t c = 0, h = 0, s = 0;
  address::GetPackedVector(record, 1, c, h, s);
  EXPECT_EQ(c, 0x1234);
  EXPECT_EQ(h, 5);
  EXPECT_EQ(s, 0x3F);
  address::GetPackedVector(record, 5, c, h, s);   // runs off the end: zeros there
  EXPECT_EQ(c, 0xFFFF);
  EXPECT_EQ(h, 0xFF);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(protocol::GetBe32(record, 0), 0xAA123405u);
  EXPECT_EQ(protocol::GetBe32(record, 4), 0x3FFFFFFFu);
  EXPECT_EQ(protocol::GetBe32(record, 6), 0xFFFF0000u);
}

TEST(RecordAddresses, ShowAsVector) {
  drvbench::Bench bench;
  bench.Address.BlockMode = true;
  EXPECT_FALSE(address::ShowAsVector(bench, false));
  EXPECT_TRUE(address::ShowAsVector(bench, true));
  bench.Address.BlockMode = false;
  EXPECT_TRUE(address::ShowAsVector(bench, false));
  EXPECT_TRUE(address::ShowAsVector(bench, true));
}

// A drive of more blocks than 31 bits number converts in 64 bits: the blocks past
// 2^31 and 2^32 go to their own cylinders and back, where 32 bits would wrap.
TEST(ArithmeticTranslation, SixtyFourBitBlocksConvertBothWaysWithoutWrapping) {
  target::TargetState t = Geometry(512, 512, 9, 83);  // 747 blocks a cylinder
  for (int64_t block : {int64_t{2147483648}, int64_t{4294967296}, int64_t{6442450943}}) {
    const address::Vector v = address::ArithmeticBlockToVector(t, block);
    ExpectVector(v, static_cast<int32_t>(block / 747), static_cast<int32_t>(block % 747 / 83),
                 static_cast<int32_t>(block % 83), "64-bit block to vector");
    EXPECT_EQ(address::ArithmeticWideVectorToBlock(t, v), block);
  }
  // The 32-bit conversion keeps the firmware's wrapping.
  EXPECT_EQ(address::ArithmeticVectorToBlock(t, address::ArithmeticBlockToVector(t, int64_t{4294967296})), 0);
  // Absurd values wrap in 64 bits too, without a trap.
  target::TargetState minusOne = Geometry(512, 512, 1, 0);
  minusOne.BytesPerTrack = static_cast<uint32_t>(-512);
  ExpectVector(address::ArithmeticBlockToVector(minusOne, INT64_MIN), 0, 0, 0, "INT64_MIN over -1");
}

}  // namespace
