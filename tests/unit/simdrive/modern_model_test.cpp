// The modern model (ZQ50): its block lengths and capacity, VPD pages, and mode
// pages with the control extension subpage, which MODE SENSE and MODE SELECT walk
// by the SPF bit; the older models read neither CDB byte 3 nor the SPF bit.
#include <sys/stat.h>

#include "support.h"

namespace simtest {
namespace {

constexpr uint8_t kCurrent = 0;

Cdb ModeSense6Subpage(uint8_t page, uint8_t subpage) {
  Cdb cdb = ModeSense6(page, kCurrent);
  cdb[3] = subpage;
  return cdb;
}

// The pages of mode data as code << 8 | subpage, walked by the SPF bit.
std::vector<uint16_t> PageKeys(const std::vector<uint8_t>& d, size_t end) {
  std::vector<uint16_t> keys;
  for (size_t pos = 4 + d[3]; pos + 1 < end;) {
    const bool spf = (d[pos] & 0x40) != 0;
    keys.push_back(static_cast<uint16_t>((d[pos] & 0x3F) << 8 | (spf ? d[pos + 1] : 0)));
    pos += spf ? 4 + BE(d, pos + 2, 2) : 2u + d[pos + 1];
  }
  return keys;
}

TEST(ModernModel, BlockLengthAndCapacityFollowTheProductId) {
  struct Case {
    const char* Product;
    uint16_t BlockLength;
    uint64_t LastBlock;  // of a drive made with its full capacity
    uint8_t PhysicalExponent;
  };
  // 12,000,138,625,024 bytes: 2,929,721,344 blocks of 4096, or 23,437,770,752 of
  // 512 on physical blocks of 4096, for which READ CAPACITY(10) answers FFFFFFFFh.
  const Case cases[] = {{"ZQ5012N", 4096, 2929721343u, 0}, {"ZQ5012E", 512, 23437770751u, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Product);
    TempDir dir;
    auto d = ReadyDrive(dir.Path(), Options(c.Product, 0));
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> data(8, 0);
    ASSERT_EQ(Condition(Exec(*d, ReadCapacity(), data)), "GOOD");
    EXPECT_EQ(BE(data, 0, 4), std::min<uint64_t>(c.LastBlock, 0xFFFFFFFF));
    EXPECT_EQ(BE(data, 4, 4), c.BlockLength);
    Cdb readCapacity16(16, 0);
    readCapacity16[0] = 0x9E;
    readCapacity16[1] = 0x10;
    readCapacity16[13] = 32;
    std::vector<uint8_t> data16(32, 0);
    ASSERT_EQ(Condition(Exec(*d, readCapacity16, data16)), "GOOD");
    EXPECT_EQ(BE(data16, 0, 8), c.LastBlock);
    EXPECT_EQ(BE(data16, 8, 4), c.BlockLength);
    EXPECT_EQ(data16[13] & 0x0F, c.PhysicalExponent);
    // The medium is sparse: nothing is allocated for the blocks.
    struct stat st {};
    ASSERT_EQ(::stat((dir / "media.img").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), (c.LastBlock + 1) * c.BlockLength);
    EXPECT_LT(st.st_blocks, 64);
  }
}

TEST(ModernModel, VitalProductDataPages) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ5012E"));
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data(255, 0);
  ASSERT_EQ(Condition(Exec(*d, Inquiry(255, true, 0x00), data)), "GOOD");
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 3, data.begin() + 9), (std::vector<uint8_t>{5, 0x00, 0x80, 0x83, 0xB0, 0xB1}));
  // The older generations' manufacturing page is not the modern drive's.
  EXPECT_EQ(Condition(Exec(*d, Inquiry(255, true, 0xE0), data)), "5/24/00");

  std::fill(data.begin(), data.end(), 0);
  const Outcome id = Exec(*d, Inquiry(255, true, 0x83), data);
  ASSERT_EQ(Condition(id), "GOOD");
  EXPECT_EQ(id.Transferred, 4 + BE(data, 2, 2));
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 4, data.begin() + 8), (std::vector<uint8_t>{0x01, 0x03, 0x00, 8}));
  EXPECT_EQ(data[8] >> 4, 5);  // NAA IEEE registered
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 16, data.begin() + 20), (std::vector<uint8_t>{0x02, 0x01, 0x00, 34}));
  EXPECT_EQ(std::string(data.begin() + 20, data.begin() + 44), "ZENQUISTZQ5012E         ");

  // Block limits: the 512e drive moves data best in whole 4096-byte sectors.
  ASSERT_EQ(Condition(Exec(*d, Inquiry(255, true, 0xB0), data)), "GOOD");
  EXPECT_EQ(BE(data, 2, 2), 0x3Cu);
  EXPECT_EQ(BE(data, 6, 2), 8u);
  EXPECT_EQ(BE(data, 8, 4), 0xFFFFu);
  ASSERT_EQ(Condition(Exec(*d, Inquiry(255, true, 0xB1), data)), "GOOD");
  EXPECT_EQ(BE(data, 4, 2), 7200u);
  EXPECT_EQ(data[7] & 0x0F, 2);  // 3.5 inch

  // The older models keep their three pages.
  TempDir older;
  auto o = ReadyDrive(older.Path());
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(Condition(Exec(*o, Inquiry(255, true, 0x00), data)), "GOOD");
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 3, data.begin() + 7), (std::vector<uint8_t>{3, 0x00, 0x80, 0xE0}));
  EXPECT_EQ(Condition(Exec(*o, Inquiry(255, true, 0xB0), data)), "5/24/00");
}

TEST(ModernModel, ModeSenseSelectsPagesAndSubpages) {
  struct Case {
    uint8_t Page, Subpage;
    std::vector<uint16_t> Keys;  // empty: refused, with the field pointer at `bad`
    int Bad;
  };
  const std::vector<uint16_t> all = {0x0100, 0x0200, 0x0700, 0x0800, 0x0A00, 0x0A01, 0x1C00};
  const Case cases[] = {
      {0x3F, 0x00, all, 0},      {0x3F, 0xFF, all, 0},         {0x0A, 0x00, {0x0A00}, 0},
      {0x0A, 0xFF, {0x0A00, 0x0A01}, 0}, {0x0A, 0x01, {0x0A01}, 0}, {0x0A, 0x02, {}, 3},
      {0x3F, 0x05, {}, 3},       {0x03, 0x00, {}, 2},          {0x04, 0xFF, {}, 2},
  };
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ5012N"));
  ASSERT_NE(d, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.Page} << "/" << int{c.Subpage});
    std::vector<uint8_t> data(255, 0);
    const Outcome o = Exec(*d, ModeSense6Subpage(c.Page, c.Subpage), data);
    if (c.Keys.empty()) {
      ASSERT_EQ(Condition(o), "5/24/00");
      EXPECT_EQ(BE(o.Sense, 16, 2), static_cast<uint64_t>(c.Bad));
      continue;
    }
    ASSERT_EQ(Condition(o), "GOOD");
    EXPECT_EQ(PageKeys(data, data[0] + 1u), c.Keys);
  }
  std::vector<uint8_t> data(255, 0);
  ASSERT_EQ(Condition(Exec(*d, ModeSense6Subpage(0x0A, 0x01), data)), "GOOD");
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 12, data.begin() + 16), (std::vector<uint8_t>{0x4A, 0x01, 0x00, 0x1C}));

  // An older drive reads no byte 3: page 0Ah with any subpage is its control page.
  TempDir older;
  auto o = ReadyDrive(older.Path());
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(Condition(Exec(*o, ModeSense6Subpage(0x0A, 0x01), data)), "GOOD");
  EXPECT_EQ(PageKeys(data, data[0] + 1u), (std::vector<uint16_t>{0x0A00}));
}

// MODE SELECT(6) of pages after a header without block descriptor.
Outcome Select(Drive& d, const std::vector<uint8_t>& pages) {
  std::vector<uint8_t> list = {0, 0, 0, 0};
  list.insert(list.end(), pages.begin(), pages.end());
  return d.Execute(0, ModeSelect6(static_cast<uint8_t>(list.size()), false), list, DataDirection::ToDevice);
}

std::vector<uint8_t> ControlExtension(uint8_t priority) {
  std::vector<uint8_t> page(32, 0);
  page[0] = 0x4A;
  page[1] = 0x01;
  page[3] = 0x1C;
  page[5] = priority;
  return page;
}

TEST(ModernModel, ModeSelectWalksSubpagesByTheirTwoByteLength) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ5012N"));
  ASSERT_NE(d, nullptr);
  // The subpage, then the caching page with write caching on: both are taken.
  std::vector<uint8_t> caching(255, 0);
  ASSERT_EQ(Condition(Exec(*d, ModeSense6(0x08, kCurrent), caching)), "GOOD");
  std::vector<uint8_t> pages = ControlExtension(5);
  pages.insert(pages.end(), caching.begin() + 12, caching.begin() + 12 + 20);
  pages[32] &= 0x3F;
  pages[34] |= 0x04;  // WCE
  ASSERT_EQ(Condition(Select(*d, pages)), "GOOD");
  std::vector<uint8_t> data(255, 0);
  ASSERT_EQ(Condition(Exec(*d, ModeSense6Subpage(0x0A, 0x01), data)), "GOOD");
  EXPECT_EQ(data[12 + 5], 5);
  ASSERT_EQ(Condition(Exec(*d, ModeSense6(0x08, kCurrent), data)), "GOOD");
  EXPECT_EQ(data[12 + 2] & 0x04, 0x04);

  // A subpage whose 2-byte length runs past the list is a list cut short; one of
  // another length is refused at its length field; an unknown subpage at its code.
  std::vector<uint8_t> cut = ControlExtension(1);
  cut.resize(20);
  EXPECT_EQ(Condition(Select(*d, cut)), "5/1A/00");
  std::vector<uint8_t> longer = ControlExtension(1);
  longer[3] = 0x1B;
  longer.resize(31);
  Outcome o = Select(*d, longer);
  EXPECT_EQ(Condition(o), "5/26/00");
  EXPECT_EQ(BE(o.Sense, 16, 2), 4u + 2u);
  std::vector<uint8_t> unknown = ControlExtension(1);
  unknown[1] = 0x02;
  o = Select(*d, unknown);
  EXPECT_EQ(Condition(o), "5/26/00");
  EXPECT_EQ(BE(o.Sense, 16, 2), 4u);
  ASSERT_EQ(Condition(Exec(*d, ModeSense6Subpage(0x0A, 0x01), data)), "GOOD");
  EXPECT_EQ(data[12 + 5], 5);  // nothing of the refused lists was taken
}

// A drive without the jumper page (23h), which holds the unit attention
// disable, raises its attention at power on and reset all the same.
TEST(ModernModel, ADriveWithoutTheJumperPageRaisesUnitAttention) {
  for (const char* product : {"ZQ5012N", "ZQ2085S"}) {
    SCOPED_TRACE(product);
    TempDir dir;
    auto made = MakeDrive(dir.Path(), Options(product));
    ASSERT_NE(made, nullptr);
    made.reset();
    if (std::string(product) == "ZQ2085S") {
      std::string ini = ReadFile(dir / "drive.ini");
      ini.insert(ini.find("[geometry]"), "absent_pages = 23\n\n");
      WriteFile(dir / "drive.ini", ini);
    }
    auto d = OpenDrive(dir.Path());
    ASSERT_NE(d, nullptr);
    ClearPowerOnAttention(*d);
    d->ResetDevice();
    EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "6/29/00");
  }
}

}  // namespace
}  // namespace simtest
