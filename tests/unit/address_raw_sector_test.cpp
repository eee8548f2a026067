// The pure pieces of raw sector access: reading READ FULL responses (hostile ones
// too), the bit flips of CORRUPT, the WF BLOCK lengths and the header decodings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "address/raw_sector.h"
#include "bench.h"
#include "target/model_class.h"

namespace {

struct SplitCase {
  const char* Name;
  std::vector<uint8_t> Response;
  size_t ResponseLength;
  uint16_t Header, Data, Crc, Ecc, Syndrome;
  bool Complete;
  uint32_t ImageBytes;
  size_t ImageStart;  // where the image began in the response
};

std::vector<uint8_t> Response(uint16_t length, std::vector<uint16_t> descriptors, size_t imageBytes) {
  std::vector<uint8_t> r = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  for (uint16_t d : descriptors) {
    r.push_back(static_cast<uint8_t>(d >> 8));
    r.push_back(static_cast<uint8_t>(d));
  }
  for (size_t i = 0; i < imageBytes; ++i) r.push_back(static_cast<uint8_t>(0x40 + i % 61));
  return r;
}

TEST(SplitRawSectorImage, FieldsAndImageWhateverTheDriveSays) {
  const SplitCase cases[] = {
      // The family's own example: header 4, data 512, ECC 6; the image from byte 10.
      {"three fields", Response(0x0212, {0x2004, 0x4200, 0x8006, 0x0000}, 522), 4096, 4, 512, 0, 6, 0, true, 522, 10},
      // Five fields: CORRUPT's 10-byte read holds four descriptors and no terminator.
      {"five fields cut", Response(0x0236, {0x2006, 0x4200, 0x6004, 0x8010, 0xA010, 0}, 554), 10, 6, 512, 4, 16, 0,
       false, 0, 10},
      {"five fields", Response(0x0236, {0x2006, 0x4200, 0x6004, 0x8010, 0xA010, 0}, 554), 568, 6, 512, 4, 16, 16,
       true, 554, 14},
      // A later descriptor of a type replaces an earlier one; unknown types are skipped.
      {"repeated and unknown", Response(0x0010, {0x2004, 0xE123, 0x2002, 0x4008, 0}, 6), 4096, 2, 8, 0, 0, 0, true,
       6, 12},
      // The length word claims more than was read: only what was read counts.
      {"length beyond the read", Response(0xFFFF, {0x2004, 0x4200, 0}, 20), 28, 4, 512, 0, 0, 0, true, 20, 8},
      // The length word claims less: the response ends there.
      {"length short of the fields", Response(0x000A, {0x2004, 0x4200, 0}, 100), 4096, 4, 512, 0, 0, 0, true, 4, 8},
      // Nothing but descriptors to the end: no terminator, no image.
      {"no terminator", Response(0x0006, {0x2004, 0x4200, 0x8006}, 0), 4096, 4, 512, 0, 6, 0, false, 0, 8},
      {"empty", Response(0x0000, {}, 0), 4096, 0, 0, 0, 0, 0, false, 0, 2},
      {"terminator only", Response(0x0002, {0}, 0), 4096, 0, 0, 0, 0, 0, true, 0, 4},
      // Lengths are 13 bits: the type bits never leak into them.
      {"longest field", Response(0x2004, {0x3FFF, 0}, 0x2000), 65536, 0x1FFF, 0, 0, 0, 0, true, 0x2000, 6},
      // A response shorter than its length word and its first descriptor.
      {"one byte", Response(0x0100, {}, 0), 1, 0, 0, 0, 0, 0, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> buffer(65536, 0xEE);
    std::copy(c.Response.begin(), c.Response.end(), buffer.begin());
    const address::RawSectorFields f = address::SplitRawSectorImage(buffer, c.ResponseLength);
    EXPECT_EQ(f.Header, c.Header);
    EXPECT_EQ(f.Data, c.Data);
    EXPECT_EQ(f.Crc, c.Crc);
    EXPECT_EQ(f.Ecc, c.Ecc);
    EXPECT_EQ(f.Syndrome, c.Syndrome);
    EXPECT_EQ(f.Complete, c.Complete);
    EXPECT_EQ(f.ImageBytes, c.ImageBytes);
    EXPECT_EQ(f.Announced, (uint32_t{c.Response[0]} << 8 | (c.Response.size() > 1 ? c.Response[1] : 0)) + 2);
    for (uint32_t i = 0; i < c.ImageBytes; ++i) {
      ASSERT_EQ(buffer[i], c.Response[c.ImageStart + i]) << "image byte " << i;
    }
  }
}

TEST(SplitRawSectorImage, NothingBeyondTheBufferIsRead) {
  // A buffer that ends inside a descriptor, with the length word claiming 64K.
  std::vector<uint8_t> buffer = {0xFF, 0xFF, 0x20, 0x04, 0x42};
  const address::RawSectorFields f = address::SplitRawSectorImage(std::span(buffer).first(5), 65535);
  EXPECT_EQ(f.Header, 4);
  EXPECT_FALSE(f.Complete);
  EXPECT_EQ(f.ImageBytes, 0u);
  EXPECT_EQ(f.Total(), 4u);
}

TEST(FlipImageBits, FromTheMostSignificantBitDown) {
  struct Case {
    const char* Name;
    size_t Start;
    int32_t Count;
    std::vector<uint8_t> Expected;  // of an all-zero 6-byte image
  };
  const Case cases[] = {
      {"3 data bits after a 4-byte header", 5, 3, {0, 0, 0, 0, 0xE0, 0}},
      {"10 header bits", 1, 10, {0xFF, 0xC0, 0, 0, 0, 0}},
      {"16 bits", 2, 16, {0, 0xFF, 0xFF, 0, 0, 0}},
      {"one bit", 6, 1, {0, 0, 0, 0, 0, 0x80}},
      {"past the end", 6, 12, {0, 0, 0, 0, 0, 0xFF}},
      {"none", 1, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> image(6, 0);
    address::FlipImageBits(image, c.Start, c.Count);
    EXPECT_EQ(image, c.Expected);
  }
}

// At the sector size each class was made with (256 bytes on class A, 512 on the others).
TEST(WfBlockImageLength, ByModelClass) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"ZQ1040", 266}, {"ZQ1120", 524}, {"ZQ2210", 524}, {"ZQ1260", 538}, {"ZQ1310", 538}, {"ZQ2085S", 538},
      {"ZQ2130", 538}, {"ZQ3010", 538}, {"ZQ3120", 538}, {"ZQ2340", 0},   {"ZQ3240", 0},   {"ZQ234T", 538},
      {"ZQ32P", 0},    {"XY9999", 0},   {"XY999P", 538}, {"ZQ104T", 266},
  };
  for (const auto& [product, length] : cases) {
    const target::ModelClass model = target::ClassifyModel(product);
    EXPECT_EQ(address::WfBlockImageLength(model, model.Is('A') ? 256 : 512), length) << product;
  }
}

// Other sector sizes: the data, and ECC bytes for as many codewords of at most 255
// bytes as header, data and CRC need (at least 3 on classes A and B, 4 on the others).
TEST(WfBlockImageLength, FollowsTheSectorSize) {
  struct Case {
    const char* Product;
    uint16_t SectorBytes;
    uint32_t Length;
  } const cases[] = {
      {"ZQ1040", 512, 4 + 512 + 3 * 2},      {"ZQ1040", 1024, 4 + 1024 + 5 * 2},
      {"ZQ1120", 1024, 6 + 1024 + 5 * 2},    {"ZQ2085S", 1024, 6 + 1024 + 4 + 5 * 4},
      {"ZQ2085S", 4096, 6 + 4096 + 4 + 17 * 4}, {"ZQ2340", 4096, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(address::WfBlockImageLength(target::ClassifyModel(c.Product), c.SectorBytes), c.Length) << c.Product << " " << c.SectorBytes;
  }
}

class LocationLines : public ::testing::Test {
 protected:
  drvbench::Bench Bench_;
  void SetUp() override {
    Bench_.Output.ReportChannel.OpenScreen();
    Bench_.Output.ConsoleChannel.OpenScreen();
    Bench_.Output.PageLength = 1000;
  }
  template <typename F>
  std::string Shown(F body) {
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(LocationLines, ClassAHeader) {
  Bench_.Target.Heads = 15;
  // Track 1234 = cylinder 82, head 4; sector 37; user track and G-list assigned spare.
  const std::vector<uint8_t> header = {0x04, 0xD2, 37, 0x28};
  EXPECT_EQ(Shown([&] { address::ShowLogicalLocation(Bench_, header); }),
            "\nLogical cyl    = 82\nLogical head   = 4\nLogical sector = 37\n"
            "G-list assigned spare track\nUser track\n");
  const std::vector<uint8_t> everyFlag = {0, 0, 0, 0xFF};
  EXPECT_EQ(Shown([&] { address::ShowLogicalLocation(Bench_, everyFlag); }),
            "\nLogical cyl    = 0\nLogical head   = 0\nLogical sector = 0\n"
            "Defective G-list spare track\nDefective P-list spare track\nReserved\n"
            "G-list assigned spare track\nP-list assigned spare track\nUser track\n"
            "Maintenance track\nUnassigned spare track\n");
}

TEST_F(LocationLines, ClassBHeader) {
  Bench_.Target.Heads = 8;
  // Physical track 83 = cylinder 10, head 3; logical sector 255 (holds none); spared
  // sector 17 to track 21 = cylinder 2, head 5.
  const std::vector<uint8_t> spared = {0, 83, 0xFF, 17, 0, 21};
  EXPECT_EQ(Shown([&] { address::ShowPhysicalLocation(Bench_, spared); }),
            "\nPhysical cyl   = 10\nPhysical head  = 3\nLogical sector = 255\n"
            "\nSpare cyl    = 2\nSpare head   = 5\n\nSpare sector = 17\n");
  const std::vector<uint8_t> plain = {0x01, 0x00, 4, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Shown([&] { address::ShowPhysicalLocation(Bench_, plain); }),
            "\nPhysical cyl   = 32\nPhysical head  = 0\nLogical sector = 4\n");
  // Spared within its own track: no spare track lines.
  const std::vector<uint8_t> inTrack = {0, 83, 0xFF, 6, 0xFF, 0xFF};
  EXPECT_EQ(Shown([&] { address::ShowPhysicalLocation(Bench_, inTrack); }),
            "\nPhysical cyl   = 10\nPhysical head  = 3\nLogical sector = 255\n\nSpare sector = 6\n");
}

TEST_F(LocationLines, WithoutAHeadCountTheTrackIsShownWhole) {
  Bench_.Target.Heads = 0;
  const std::vector<uint8_t> a = {0x04, 0xD2, 37, 0x20};
  EXPECT_EQ(Shown([&] { address::ShowLogicalLocation(Bench_, a); }),
            "\nLogical track  = 1234\nLogical sector = 37\nUser track\n");
  const std::vector<uint8_t> b = {0, 83, 2, 17, 0, 21};
  EXPECT_EQ(Shown([&] { address::ShowPhysicalLocation(Bench_, b); }),
            "\nPhysical track = 83\nLogical sector = 2\n\nSpare track  = 21\n\nSpare sector = 17\n");
}

TEST_F(LocationLines, AHeaderShorterThanItsLayoutReadsZerosPastItsEnd) {
  Bench_.Target.Heads = 8;
  const std::vector<uint8_t> two = {0, 83};
  EXPECT_EQ(Shown([&] { address::ShowPhysicalLocation(Bench_, std::span(two)); }),
            "\nPhysical cyl   = 10\nPhysical head  = 3\nLogical sector = 0\n\nSpare cyl    = 0\nSpare head   = 0\n"
            "\nSpare sector = 0\n");
  EXPECT_EQ(Shown([&] { address::ShowLogicalLocation(Bench_, std::span<const uint8_t>()); }),
            "\nLogical cyl    = 0\nLogical head   = 0\nLogical sector = 0\n");
}

}  // namespace
