// A drive of more blocks than 32 bits number: READ CAPACITY of both forms and the
// 16-byte block commands, in a sparse media.img.
#include "support.h"

namespace simtest {
namespace {

constexpr uint64_t kBlocks = 6442450944;  // 3 TiB of 512-byte blocks
constexpr uint64_t kLast = kBlocks - 1;

Cdb Cdb16(uint8_t op, uint8_t b1, uint64_t lba, uint32_t count) {
  Cdb c(16, 0);
  c[0] = op;
  c[1] = b1;
  PutBE(std::span(c), 2, 8, lba);
  PutBE(std::span(c), 10, 4, count);
  return c;
}
Cdb ReadCapacity16(uint32_t allocation = 32, uint64_t lba = 0, bool pmi = false) {
  Cdb c = Cdb16(0x9E, 0x10, lba, allocation);
  c[14] = pmi ? 1 : 0;
  return c;
}

TEST(LargeDrive, ReadCapacity10SaysMoreAndReadCapacity16GivesTheLastBlock) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2085S", kBlocks));
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> cap(8);
  ASSERT_EQ(Condition(Exec(*d, ReadCapacity(), cap)), "GOOD");
  EXPECT_EQ(cap, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}));

  std::vector<uint8_t> cap16(32, 0xEE);
  Outcome o = Exec(*d, ReadCapacity16(), cap16);
  ASSERT_EQ(Condition(o), "GOOD");
  EXPECT_EQ(o.Transferred, 32u);
  std::vector<uint8_t> expected(32, 0);
  PutBE(std::span(expected), 0, 8, kLast);
  PutBE(std::span(expected), 8, 4, 512);
  EXPECT_EQ(cap16, expected);
  // The allocation length cuts the answer.
  std::vector<uint8_t> shortAnswer(32, 0);
  EXPECT_EQ(Exec(*d, ReadCapacity16(12), shortAnswer).Transferred, 12u);
  // Another service action, an address without PMI, and a PMI block beyond the end.
  EXPECT_EQ(Condition(Exec(*d, Cdb16(0x9E, 0x11, 0, 32), cap16)), "5/24/00");
  EXPECT_EQ(Condition(Exec(*d, ReadCapacity16(32, 5), cap16)), "5/24/00");
  EXPECT_EQ(Condition(Exec(*d, ReadCapacity16(32, kBlocks, true), cap16)), "5/21/00");
  ASSERT_EQ(Condition(Exec(*d, ReadCapacity16(32, kLast, true), cap16)), "GOOD");
  EXPECT_EQ(BE(cap16, 0, 8), kLast);
  // Nothing of the size of the drive was written: the medium is a sparse file.
  struct stat st {};
  ASSERT_EQ(::stat((dir / "media.img").c_str(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), kBlocks * 512);
  EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, uint64_t{1} << 24);
}

TEST(LargeDrive, SixteenByteCommandsReachTheLastBlockAndNotBeyond) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2085S", kBlocks));
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> out(1024);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_EQ(Condition(Send(*d, Cdb16(0x8A, 0, kLast - 1, 2), out)), "GOOD");
  std::vector<uint8_t> in(1024, 0);
  ASSERT_EQ(Condition(Exec(*d, Cdb16(0x88, 0, kLast - 1, 2), in)), "GOOD");
  EXPECT_EQ(in, out);
  // The bytes are at the block's offset of media.img.
  std::ifstream media(dir / "media.img", std::ios::binary);
  media.seekg(static_cast<std::streamoff>((kLast - 1) * 512));
  std::vector<uint8_t> onMedium(1024);
  media.read(reinterpret_cast<char*>(onMedium.data()), 1024);
  EXPECT_EQ(onMedium, out);

  std::vector<uint8_t> none;
  EXPECT_EQ(Condition(Exec(*d, Cdb16(0x8F, 0, kLast, 1), none, 0)), "GOOD");
  EXPECT_EQ(Condition(Exec(*d, Cdb16(0x90, 0, 4294967296, 1), none)), "GOOD");
  std::vector<uint8_t> block(512, 0x3C);
  ASSERT_EQ(Condition(Send(*d, Cdb16(0x93, 0, kLast, 1), block)), "GOOD");
  ASSERT_EQ(Condition(Exec(*d, Cdb16(0x88, 0, kLast, 1), in)), "GOOD");
  EXPECT_EQ(std::vector<uint8_t>(in.begin(), in.begin() + 512), block);

  // One past the end, and a range that runs past it: LBA out of range. The
  // address needs more than the 4 bytes of fixed-format sense: Valid is clear.
  for (const Cdb& beyond : {Cdb16(0x88, 0, kBlocks, 1), Cdb16(0x88, 0, kLast, 2), Cdb16(0x8A, 0, kBlocks, 1),
                            Cdb16(0x8F, 0, kBlocks, 1), Cdb16(0x90, 0, kBlocks, 1), Cdb16(0x93, 0, kBlocks, 1),
                            Cdb16(0x88, 0, UINT64_MAX, 1)}) {
    Outcome o = Exec(*d, beyond, in);
    EXPECT_EQ(Condition(o), "5/21/00") << std::hex << int{beyond[0]};
    EXPECT_FALSE(InfoValid(o)) << std::hex << int{beyond[0]};
  }
  // The 10-byte READ reaches the blocks below 2^32 as ever.
  EXPECT_EQ(Condition(Exec(*d, Read10(0xFFFFFFFF, 1), in)), "GOOD");
}

}  // namespace
}  // namespace simtest
