// Reading, writing and verifying blocks: data through media.img, range errors
// and their sense bytes, unreadable blocks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

namespace simtest {
namespace {

// Sends block commands to a simulated drive and compares three things: the command's outcome, the
// returned data and the bytes of media.img on the host. Data is written from a computed pattern,
// then read back through the drive or straight from the image. Error cases check the sense data,
// above all the block named in its information field. Tests that open the drive with default
// options also take this number as its size, so it must match the default.
constexpr uint32_t kBlocks = 20000;

// The term i >> 9 makes neighbouring 512-byte blocks differ. Without it the pattern would repeat
// every 256 bytes and a swapped block would go unnoticed. With seed 0, byte 0 is 0 and byte 512 is
// 1.
std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return v;
}

// Goes round the drive and reads the host file. A missing image or a range past its end fails the
// check, since the full count must come back.
std::vector<uint8_t> ImageBytes(const fs::path& dir, uint64_t offset, size_t bytes) {
  std::vector<uint8_t> out(bytes, 0);
  const int fd = ::open((dir / "media.img").c_str(), O_RDONLY);
  EXPECT_EQ(::pread(fd, out.data(), bytes, static_cast<off_t>(offset)), static_cast<ssize_t>(bytes));
  ::close(fd);
  return out;
}

TEST(Media, WhatIsWrittenIsInTheImageAndReadsBack) {
  struct Case {
    uint16_t BlockLength;
    uint32_t Lba;
    uint16_t Blocks;
  };
  // Covers the first block, the last one and a run ending at the last, in three block lengths. The
  // largest transfer is 127 x 512 = 65024 bytes.
  const Case cases[] = {{512, 0, 1}, {512, 1000, 127}, {512, kBlocks - 1, 1}, {1024, 777, 63}, {4096, kBlocks - 15, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.BlockLength) + " @" + std::to_string(c.Lba) + " x" + std::to_string(c.Blocks));
    TempDir dir;
    auto options = Options("ZQ2085S", kBlocks);
    options.BlockLength = c.BlockLength;
    auto d = ReadyDrive(dir.Path(), options);
    ASSERT_NE(d, nullptr);
    const size_t bytes = size_t{c.Blocks} * c.BlockLength;
    std::vector<uint8_t> out = Pattern(bytes, c.Lba);
    const Outcome w = Send(*d, Write10(c.Lba, c.Blocks), out);
    ASSERT_EQ(Condition(w), "GOOD");
    EXPECT_EQ(w.Transferred, bytes);
    EXPECT_EQ(ImageBytes(dir.Path(), uint64_t{c.Lba} * c.BlockLength, bytes), out);

    d.reset();
    d.reset();
    d = OpenDrive(dir.Path());  // survives a power cycle
    ClearPowerOnAttention(*d);
    std::vector<uint8_t> in(bytes, 0xEE);
    const Outcome r = Exec(*d, Read10(c.Lba, c.Blocks), in);
    ASSERT_EQ(Condition(r), "GOOD");
    EXPECT_EQ(r.Transferred, bytes);
    EXPECT_EQ(in, out);
    EXPECT_GT(r.ServiceMs, 0u);  // a seek and half a turn at least
  }
}

TEST(Media, NeverWrittenBlocksReadAsZeros) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  // The buffer starts nonzero, so the zeros must come from the drive.
  std::vector<uint8_t> in(127 * 512, 0x5A);
  ASSERT_EQ(Condition(Exec(*d, Read10(5000, 127), in)), "GOOD");
  EXPECT_TRUE(std::all_of(in.begin(), in.end(), [](uint8_t b) { return b == 0; }));
}

TEST(Media, AddressesOutsideTheDriveAreIllegalWithTheFirstBadBlock) {
  struct Case {
    const char* What;
    simtest::Cdb Cdb;
    size_t DataBytes;
    // The first block outside the drive, which is not always the start of the request: a verify of
    // 10 blocks from 19997 reports 20000.
    uint32_t Information;
  };
  const Case cases[] = {
      {"read past the end", Read10(kBlocks, 1), 512, kBlocks},
      {"read running over the end", Read10(kBlocks - 1, 2), 1024, kBlocks},
      {"read far out", Read10(0xFFFFFFFF, 1), 512, 0xFFFFFFFF},
      {"zero blocks past the end", Read10(kBlocks, 0), 0, kBlocks},
      {"write past the end", Write10(kBlocks, 4), 2048, kBlocks},
      {"verify running over", Verify10(kBlocks - 3, 10), 0, kBlocks},
      {"write same past the end", Cdb10(0x41, 0, kBlocks + 10, 1), 512, kBlocks + 10},
      {"seek past the end", Cdb10(0x2B, 0, kBlocks, 0), 0, kBlocks},
      {"capacity of a block past the end", Cdb10(0x25, 0, kBlocks, 0, 0), 8, kBlocks},
  };
  // Takes a copy of each case because the CDB of READ CAPACITY is changed below.
  for (auto c : cases) {
    SCOPED_TRACE(c.What);
    // Cdb10 has no argument for this byte. PMI makes the block address meaningful in READ
    // CAPACITY.
    if (c.Cdb[0] == 0x25) c.Cdb[8] = 0x01;  // PMI
    TempDir dir;
    auto d = ReadyDrive(dir.Path());
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> data = Pattern(c.DataBytes, 1);
    const std::vector<uint8_t> before = data;
    const Outcome o = Exec(*d, c.Cdb, data);
    ASSERT_EQ(Condition(o), "5/21/00");
    EXPECT_EQ(o.Sense[0], 0xF0);  // valid, current error, fixed format
    EXPECT_TRUE(InfoValid(o));
    EXPECT_EQ(Info(o), c.Information);
    // Byte 7 counts the sense bytes after itself: 8 + 20 = 28.
    EXPECT_EQ(o.Sense[7], 20);  // class D: long format, 28 bytes
    EXPECT_EQ(o.SenseLength, 28);
    EXPECT_EQ(o.Transferred, 0u);
    EXPECT_EQ(data, before);
    // Nothing reached the medium.
    const auto image = ImageBytes(dir.Path(), (kBlocks - 4) * 512ull, 4 * 512);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; }));
  }
}

TEST(Media, ZeroBlocksAtAValidAddressSucceedWithoutData) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  // For these three commands a count of 0 means no blocks, unlike WRITE SAME, where it means up to
  // the end.
  for (const Cdb& cdb : {Read10(kBlocks - 1, 0), Write10(0, 0), Verify10(100, 0)}) {
    const Outcome o = Exec(*d, cdb);
    EXPECT_EQ(Condition(o), "GOOD");
    EXPECT_EQ(o.Transferred, 0u);
  }
}

TEST(Media, UnreadableBlocksEndTheTransferWithMediumErrorAtTheFirstOne) {
  struct Case {
    const char* Product;
    // Zero marks a product without such bytes; the comparison is then skipped.
    size_t VendorAt;  // where the generation puts its device-error bytes
    std::array<uint8_t, 4> Vendor;
    uint8_t SenseLength;
  };
  const Case cases[] = {
      {"ZQ2085S", 24, {0x11, 0x02, 0x01, 0x40}, 28},  // DERR status, ECC3 error
      {"ZQ1045S", 18, {0xC0, 0x42, 0x00, 0x08}, 22},  // correction failed, data field, 8 retries
      {"ACME DISK", 0, {}, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Product);
    TempDir dir;
    ASSERT_NE(MakeDrive(dir.Path(), Options(c.Product)), nullptr);
    AddToIni(dir.Path(), "medium_error = 100-104, 9000");
    auto d = OpenDrive(dir.Path());
    ASSERT_NE(d, nullptr);
    ClearPowerOnAttention(*d);

    // 16 blocks from 95 run into the bad range at 100, so the five blocks 95 to 99 arrive and the
    // transfer stops there.
    std::vector<uint8_t> out = Pattern(16 * 512, 3);
    ASSERT_EQ(Condition(Send(*d, Write10(95, 16), out)), "GOOD");  // writing is fine
    std::vector<uint8_t> in(16 * 512, 0);
    const Outcome r = Exec(*d, Read10(95, 16), in);
    ASSERT_EQ(Condition(r), "3/11/00");
    EXPECT_TRUE(InfoValid(r));
    EXPECT_EQ(Info(r), 100u);
    EXPECT_EQ(r.SenseLength, c.SenseLength);
    EXPECT_EQ(r.Transferred, 5u * 512);
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 5 * 512, out.begin()));
    if (c.VendorAt > 0) {
      EXPECT_TRUE(std::equal(c.Vendor.begin(), c.Vendor.end(), r.Sense.begin() + c.VendorAt));
    }

    EXPECT_EQ(Info(Exec(*d, Verify10(8990, 20))), 9000u);
    // Blocks 105 to 114 and 90 to 99 touch the bad range 100-104 on either side, so an error one
    // block too wide would show.
    EXPECT_EQ(Condition(Exec(*d, Read10(105, 10), in)), "GOOD");
    EXPECT_EQ(Condition(Exec(*d, Read10(90, 10), in)), "GOOD");
  }
}

TEST(Media, VerifyWithByteCheckFindsTheFirstDifferentBlock) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data = Pattern(300 * 512, 9);  // more than one pass of the drive's work area
  ASSERT_EQ(Condition(Send(*d, Write10(2000, 300), data)), "GOOD");
  EXPECT_EQ(Condition(Send(*d, Verify10(2000, 300, true), data)), "GOOD");
  // Flips one bit in block 250 of the transfer, so the miscompare must name 2000 + 250 = 2250.
  data[250 * 512 + 17] ^= 0x01;
  const Outcome o = Send(*d, Verify10(2000, 300, true), data);
  EXPECT_EQ(Condition(o), "E/1D/00");
  EXPECT_EQ(Info(o), 2250u);
}

TEST(Media, WriteSameRepeatsOneBlockAndStampsAddressesWhenAsked) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> block = Pattern(512, 4);
  ASSERT_EQ(Condition(Send(*d, Cdb10(0x41, 0, 300, 400), block)), "GOOD");
  // Reads one block more on each side, 299 and 700, to show that the command stayed within its 400
  // blocks.
  const auto image = ImageBytes(dir.Path(), 299 * 512ull, 402 * 512);
  for (size_t b = 1; b <= 400; ++b) {
    ASSERT_TRUE(std::equal(block.begin(), block.end(), image.begin() + b * 512)) << b;
  }
  EXPECT_TRUE(std::all_of(image.begin(), image.begin() + 512, [](uint8_t x) { return x == 0; }));
  EXPECT_TRUE(std::all_of(image.end() - 512, image.end(), [](uint8_t x) { return x == 0; }));

  ASSERT_EQ(Condition(Send(*d, Cdb10(0x41, 0x04, 5000, 3), block)), "GOOD");  // LBdata
  for (uint32_t lba = 5000; lba < 5003; ++lba) {
    const auto b = ImageBytes(dir.Path(), lba * 512ull, 512);
    // The block's address replaces the first 4 bytes, high byte first; the rest is still the block
    // sent.
    EXPECT_EQ(BE(b, 0, 4), lba);
    EXPECT_TRUE(std::equal(block.begin() + 4, block.end(), b.begin() + 4));
  }
  EXPECT_EQ(Condition(Send(*d, Cdb10(0x41, 0x06, 5000, 3), block)), "5/24/00");  // LBdata with PBdata

  // Zero blocks to the end of the medium.
  ASSERT_EQ(Condition(Send(*d, Cdb10(0x41, 0, kBlocks - 50, 0), block)), "GOOD");
  const auto tail = ImageBytes(dir.Path(), (kBlocks - 1) * 512ull, 512);
  EXPECT_EQ(tail, block);
}

TEST(Media, WriteSameOfZerosKeepsTheImageSparse) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data = Pattern(127 * 512, 2);
  // 63 writes of 127 blocks fill 0 to 8000, so the image has allocated space that can be given
  // back.
  for (uint32_t lba = 0; lba < 8000; lba += 127) ASSERT_EQ(Condition(Send(*d, Write10(lba, 127), data)), "GOOD");
  struct stat before {}, after {};
  ::stat((dir / "media.img").c_str(), &before);
  std::vector<uint8_t> zeros(512, 0);
  ASSERT_EQ(Condition(Send(*d, Cdb10(0x41, 0, 0, 8000), zeros)), "GOOD");
  ::stat((dir / "media.img").c_str(), &after);
  // Compares allocated space and not file size. This needs a host file system that supports holes.
  EXPECT_LT(after.st_blocks, before.st_blocks);
  std::vector<uint8_t> in(127 * 512, 1);
  ASSERT_EQ(Condition(Exec(*d, Read10(1000, 127), in)), "GOOD");
  EXPECT_TRUE(std::all_of(in.begin(), in.end(), [](uint8_t b) { return b == 0; }));
}

TEST(Media, RelativeAddressingIsNotSupported) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data(512);
  // Bit 0 of byte 1 asks for a relative address. The sense data must point to that very bit: byte
  // 1, bit 0.
  const Outcome o = Exec(*d, Cdb10(0x28, 0x01, 0, 1), data);
  EXPECT_EQ(Condition(o), "5/24/00");
  EXPECT_EQ(o.Sense[15], 0xC8);  // field pointer valid, in the CDB, bit pointer valid, bit 0
  EXPECT_EQ(BE(o.Sense, 16, 2), 1u);
}

}  // namespace
}  // namespace simtest
