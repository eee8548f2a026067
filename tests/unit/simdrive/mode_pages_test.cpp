// MODE SENSE and MODE SELECT: the pages, page controls, changeable masks and
// saved values across power cycles.
#include "support.h"

namespace simtest {
namespace {

// Values of the page control field of MODE SENSE. A changeable page is a mask: a set bit may be
// altered by MODE SELECT.
constexpr uint8_t kCurrent = 0, kChangeable = 1, kDefault = 2, kSaved = 3;

// The pages of mode data, by code, in the order they came.
std::vector<std::vector<uint8_t>> SplitPages(const std::vector<uint8_t>& d, size_t first, size_t end) {
  std::vector<std::vector<uint8_t>> pages;
  // Byte 1 of a page counts the bytes after it, so page 01h with length 10 takes 12 and the next
  // one starts there. The range from first to end must hold whole pages, since a copy is not
  // clipped at end.
  for (size_t pos = first; pos + 1 < end; pos += d[pos + 1] + 2u) {
    pages.emplace_back(d.begin() + static_cast<ptrdiff_t>(pos), d.begin() + static_cast<ptrdiff_t>(pos + d[pos + 1] + 2));
  }
  return pages;
}

// Fetches a single page with its two header bytes and the savable bit still in place. A wrong
// number of pages is recorded as a failure, and an empty result is returned if there is none.
std::vector<uint8_t> Page(Drive& d, uint8_t code, uint8_t control) {
  std::vector<uint8_t> data(255, 0);
  const Outcome o = Exec(d, ModeSense6(code, control), data);
  EXPECT_EQ(Condition(o), "GOOD");
  // The pages start after the 4-byte header and the block descriptor, whose length is in byte 3.
  // Byte 0 does not count itself, hence the + 1 for the end.
  const auto pages = SplitPages(data, 4 + data[3], data[0] + 1u);
  EXPECT_EQ(pages.size(), 1u);
  return pages.empty() ? std::vector<uint8_t>{} : pages[0];
}

// Sends pages with MODE SELECT(6) after a header and the drive's own block descriptor.
Outcome Select(Drive& d, const std::vector<std::vector<uint8_t>>& pages, bool save) {
  std::vector<uint8_t> list = {0, 0, 0, 8, 0, 0, 0x4E, 0x20, 0, 0, 0x02, 0x00};  // 20000 blocks of 512
  // The pages are taken by value because their first byte is changed. The first one starts at byte
  // 12 of the list, after 4 bytes of header and 8 of descriptor.
  for (auto page : pages) {
    page[0] &= 0x3F;  // the parameters-savable bit is reserved in MODE SELECT
    list.insert(list.end(), page.begin(), page.end());
  }
  // The length field has one byte, so the list must stay within 255 bytes.
  return d.Execute(0, ModeSelect6(static_cast<uint8_t>(list.size()), save), list, DataDirection::ToDevice);
}

TEST(ModeSense, AllPagesInOrderWithHeaderAndBlockDescriptor) {
  struct Case {
    const char* Product;
    std::vector<std::pair<uint8_t, uint8_t>> Pages;  // code and length of MODE SENSE(6) 3Fh
  };
  const Case cases[] = {
      {"ZQ2085S",
       {{1, 10}, {2, 14}, {3, 22}, {4, 22}, {8, 18}, {9, 10}, {0x0A, 6}, {0x22, 10}, {0x23, 4}, {0x25, 20}, {0x38, 6}}},
      // Three zones: the zone table fits into the six-byte form here.
      {"ZQ1260S",
       {{1, 6}, {2, 10}, {3, 22}, {4, 18}, {8, 10}, {9, 10}, {0x0A, 6}, {0x21, 10 + 3 * 24}, {0x22, 10}, {0x23, 4},
        {0x25, 20}, {0x38, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Product);
    TempDir dir;
    auto d = ReadyDrive(dir.Path(), Options(c.Product));
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> data(255, 0);
    const Outcome o = Exec(*d, ModeSense6(0x3F, kCurrent), data);
    ASSERT_EQ(Condition(o), "GOOD");
    EXPECT_EQ(o.Transferred, data[0] + 1u);
    EXPECT_LE(o.Transferred, 255u);
    ASSERT_EQ(data[3], 8);
    EXPECT_EQ(BE(data, 5, 3), 20000u);
    EXPECT_EQ(BE(data, 9, 3), 512u);
    std::vector<std::pair<uint8_t, uint8_t>> seen;
    for (const auto& p : SplitPages(data, 12, o.Transferred)) {
      seen.emplace_back(p[0] & 0x3F, p[1]);
      EXPECT_EQ(p[0] & 0x80, (p[0] & 0x3F) == 0x21 ? 0 : 0x80) << "page " << int{p[0] & 0x3F};
    }
    EXPECT_EQ(seen, c.Pages);

    // Without block descriptor, and cut short by the allocation length.
    Cdb dbd = ModeSense6(0x3F, kCurrent);
    dbd[1] = 0x08;
    std::vector<uint8_t> short_(255, 0);
    const Outcome n = Exec(*d, dbd, short_);
    EXPECT_EQ(short_[3], 0);
    EXPECT_EQ(n.Transferred, o.Transferred - 8);
    std::vector<uint8_t> cut(255, 0);
    const Outcome t = Exec(*d, ModeSense6(0x3F, kCurrent, 20), cut);
    EXPECT_EQ(t.Transferred, 20u);
    EXPECT_EQ(cut[0], data[0]);
  }
}

TEST(ModeSense, TheTenByteFormCarriesTheZoneTableOfDriveIni) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ3050S", 0));
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data(512, 0);
  const Outcome o = Exec(*d, ModeSense10(0x21, kCurrent, 512), data);
  ASSERT_EQ(Condition(o), "GOOD");
  EXPECT_EQ(BE(data, 0, 2) + 2, o.Transferred);
  ASSERT_EQ(BE(data, 6, 2), 8u);
  const std::span<const uint8_t> page(data.data() + 16, o.Transferred - 16);
  EXPECT_EQ(page[0], 0x21);  // not savable
  const IniGeometry ini = ReadIniGeometry(dir.Path());
  EXPECT_EQ(page[4], ini.Heads);
  ASSERT_EQ(page[5], ini.Zones.size());
  size_t at = page[3] + 4u;
  for (size_t z = 0; z < ini.Zones.size(); ++z) {
    SCOPED_TRACE(z);
    const auto zone = page.subspan(at, 24);
    EXPECT_EQ(BE(zone, 2, 4), ini.Zones[z][0] * ini.Heads);
    EXPECT_EQ(BE(zone, 6, 4), (ini.Zones[z][1] + 1) * ini.Heads - 1);
    EXPECT_EQ(BE(zone, 10, 2), ini.Zones[z][2]);
    EXPECT_EQ(BE(zone, 14, 2), ini.Zones[z][2] - ini.Spare);
    uint32_t userCylinders = 0;
    for (uint32_t cyl = ini.Zones[z][0]; cyl <= ini.Zones[z][1]; ++cyl) userCylinders += ini.Reserved(cyl) ? 0 : 1;
    EXPECT_EQ(BE(zone, 12, 2), userCylinders * ini.Heads);
    at += zone[1] + 2u;
  }
  // All pages in the ten-byte form include it; the six-byte form cannot hold it.
  std::vector<uint8_t> all(1024, 0);
  const Outcome a = Exec(*d, ModeSense10(0x3F, kCurrent), all);
  bool found = false;
  for (const auto& p : SplitPages(all, 16, a.Transferred)) found |= p[0] == 0x21;
  EXPECT_TRUE(found);
}

TEST(ModeSense, PageControlsAndUnsupportedPages) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  const auto mask01 = Page(*d, 0x01, kChangeable);
  EXPECT_EQ(mask01[3], 0xFF);  // retry count
  EXPECT_EQ(mask01[4], 0x00);  // correction span
  // Of the format page only the sector size (for the next format) may change.
  auto mask03 = Page(*d, 0x03, kChangeable);
  EXPECT_EQ(BE(mask03, 12, 2), 0xFFFFu);
  mask03[12] = mask03[13] = 0;
  EXPECT_TRUE(std::all_of(mask03.begin() + 2, mask03.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(Page(*d, 0x04, kChangeable)[17], 0x03);
  EXPECT_EQ(Page(*d, 0x08, kDefault), Page(*d, 0x08, kCurrent));
  EXPECT_EQ(Page(*d, 0x08, kSaved), Page(*d, 0x08, kCurrent));

  std::vector<uint8_t> data(255);
  const Outcome missing = Exec(*d, ModeSense6(0x05, kCurrent), data);
  EXPECT_EQ(Condition(missing), "5/24/00");
  EXPECT_EQ(missing.Sense[15] & 0xC0, 0xC0);  // field pointer valid, in the CDB
  EXPECT_EQ(BE(missing.Sense, 16, 2), 2u);
  EXPECT_EQ(Condition(Exec(*d, ModeSense10(0x21, kSaved), data)), "5/39/00");
  // Page 0: header and block descriptor only.
  const Outcome zero = Exec(*d, ModeSense6(0x00, kCurrent), data);
  EXPECT_EQ(zero.Transferred, 12u);
}

TEST(ModeSelect, OnlyChangeableBitsMayDifferFromTheCurrentValues) {
  struct Case {
    const char* What;
    uint8_t Page;
    size_t Byte;
    uint8_t Value;  // XORed into the byte
    std::string Expect;
  };
  const Case cases[] = {
      {"retry count", 0x01, 3, 0x18, "GOOD"},
      {"correction span", 0x01, 4, 0x01, "5/26/00"},
      {"write cache enable", 0x08, 2, 0x04, "GOOD"},
      {"multiplication factor", 0x08, 2, 0x02, "5/26/00"},
      {"cylinders", 0x04, 4, 0x01, "5/26/00"},
      {"rotational offset", 0x04, 18, 0x10, "GOOD"},
      {"sectors per track", 0x03, 11, 0x01, "5/26/00"},
      {"queue algorithm", 0x0A, 3, 0x10, "GOOD"},
      {"unit attention disable", 0x23, 3, 0x01, "GOOD"},
      {"a jumper", 0x23, 2, 0x02, "5/26/00"},
      {"read overhead", 0x22, 2, 0xFF, "GOOD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    auto d = ReadyDrive(dir.Path());
    ASSERT_NE(d, nullptr);
    const auto before = Page(*d, c.Page, kCurrent);
    auto edited = before;
    edited[c.Byte] ^= c.Value;
    const Outcome o = Select(*d, {edited}, false);
    ASSERT_EQ(Condition(o), c.Expect);
    if (c.Expect == "GOOD") {
      EXPECT_EQ(Page(*d, c.Page, kCurrent), edited);
    } else {
      EXPECT_EQ(BE(o.Sense, 16, 2), 12 + c.Byte);  // the parameter list byte at fault
      EXPECT_EQ(o.Sense[15] & 0xC0, 0x80);
      EXPECT_EQ(Page(*d, c.Page, kCurrent), before);
    }
  }
}

TEST(ModeSelect, MalformedParameterListsChangeNothing) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  const auto p01 = Page(*d, 0x01, kCurrent);
  auto retry = p01;
  retry[3] = 0x33;
  auto cylinders = Page(*d, 0x04, kCurrent);
  cylinders[2] ^= 0x01;
  // A good page followed by a bad one: neither is taken.
  EXPECT_EQ(Condition(Select(*d, {retry, cylinders}, true)), "5/26/00");
  EXPECT_EQ(Page(*d, 0x01, kCurrent), p01);

  struct Raw {
    const char* What;
    std::vector<uint8_t> List;
    std::string Expect;
  };
  std::vector<uint8_t> withPage = {0, 0, 0, 0};
  withPage.insert(withPage.end(), retry.begin(), retry.end());
  withPage[4] &= 0x3F;
  auto longer = withPage;
  longer[5] += 1;
  longer.push_back(0);
  std::vector<uint8_t> truncated(withPage.begin(), withPage.end() - 3);
  const Raw cases[] = {
      {"mode data length set", {5, 0, 0, 0}, "5/26/00"},
      {"medium type", {0, 1, 0, 0}, "5/26/00"},
      {"odd descriptor length", {0, 0, 0, 4, 0, 0, 0, 0}, "5/26/00"},
      {"block length of no whole sectors", {0, 0, 0, 8, 0, 0, 0x4E, 0x20, 0, 0, 0x03, 0xE8}, "5/26/00"},
      {"more blocks than the medium holds", {0, 0, 0, 8, 0, 0xFF, 0xFF, 0xFE, 0, 0, 0x02, 0x00}, "5/26/00"},
      {"density code", {0, 0, 0, 8, 1, 0, 0x4E, 0x20, 0, 0, 0x02, 0x00}, "5/26/00"},
      {"descriptor cut short", {0, 0, 0, 8, 0, 0}, "5/1A/00"},
      {"page cut short", truncated, "5/1A/00"},
      {"page of the wrong length", longer, "5/26/00"},
      {"page the drive lacks", {0, 0, 0, 0, 0x05, 2, 0, 0}, "5/26/00"},
      {"header only", {0, 0, 0, 0}, "GOOD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    auto list = c.List;
    const Outcome o = d->Execute(0, ModeSelect6(static_cast<uint8_t>(list.size()), false), list, DataDirection::ToDevice);
    EXPECT_EQ(Condition(o), c.Expect);
    EXPECT_EQ(Page(*d, 0x01, kCurrent), p01);
  }
  EXPECT_EQ(Condition(Select(*d, {std::vector<uint8_t>(withPage.begin() + 4, withPage.end())}, false)), "GOOD");
  EXPECT_EQ(Page(*d, 0x01, kCurrent)[3], 0x33);
}

TEST(ModeSelect, SavedPagesSurviveReopenAndCurrentOnesDoNot) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  const auto factory01 = Page(*d, 0x01, kCurrent);
  auto saved01 = factory01;
  saved01[3] = 0x21;
  ASSERT_EQ(Condition(Select(*d, {saved01}, true)), "GOOD");
  auto current08 = Page(*d, 0x08, kCurrent);
  current08[2] |= 0x04;
  ASSERT_EQ(Condition(Select(*d, {current08}, false)), "GOOD");
  EXPECT_EQ(Page(*d, 0x01, kSaved), saved01);
  EXPECT_NE(Page(*d, 0x08, kSaved), current08);

  // A reset brings the current values back to the saved ones.
  d->ResetDevice();
  ClearPowerOnAttention(*d);
  EXPECT_EQ(Page(*d, 0x01, kCurrent), saved01);
  EXPECT_NE(Page(*d, 0x08, kCurrent), current08);

  ASSERT_EQ(Condition(Select(*d, {current08}, false)), "GOOD");
  d.reset();
  d.reset();
  d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  EXPECT_EQ(Page(*d, 0x01, kCurrent), saved01);
  EXPECT_EQ(Page(*d, 0x01, kSaved), saved01);
  EXPECT_EQ(Page(*d, 0x01, kDefault), factory01);
  EXPECT_NE(Page(*d, 0x08, kCurrent), current08);
  EXPECT_NE(d->Summary().find("Saved pages  01h"), std::string::npos) << d->Summary();
}

// A drive made with "sense = descriptor" has the 10-byte control page with D_SENSE
// set and changeable; the bit, current or saved, picks the sense format. The
// other drives keep the 6-byte page with the bit reserved.
TEST(ModeSelect, DSenseOfTheControlPagePicksTheSenseFormat) {
  TempDir dir;
  auto d = MakeDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  d.reset();
  AddToIni(dir.Path(), "[drive]\nsense = descriptor");
  d = OpenDrive(dir.Path());
  const Outcome attention = Exec(*d, TestUnitReady());
  EXPECT_EQ(attention.Sense[0], 0x72) << "the power-on attention in descriptor format";
  EXPECT_EQ(attention.Sense[2], 0x29);
  const auto outOfRange = [&] {
    std::vector<uint8_t> data(512);
    return Exec(*d, Read10(0xFFFFFF00, 1), data);
  };
  auto control = Page(*d, 0x0A, kCurrent);
  ASSERT_EQ(control.size(), 12u);
  EXPECT_EQ(control[2], 0x04);
  EXPECT_EQ(Page(*d, 0x0A, kChangeable)[2], 0x05) << "RLEC and D_SENSE";
  EXPECT_EQ(outOfRange().Sense[0], 0x72);

  control[2] = 0x00;
  ASSERT_EQ(Condition(Select(*d, {control}, true)), "GOOD");
  Outcome fixed = outOfRange();
  EXPECT_EQ(fixed.Sense[0], 0xF0);
  EXPECT_EQ(Condition(fixed), "5/21/00");

  // Saved cleared, the bit stays cleared across a power cycle; set in the current
  // values only, descriptor format comes back until the next reset.
  d.reset();
  d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  EXPECT_EQ(Page(*d, 0x0A, kCurrent)[2], 0x00);
  EXPECT_EQ(outOfRange().Sense[0], 0xF0);
  control[2] = 0x04;
  ASSERT_EQ(Condition(Select(*d, {control}, false)), "GOOD");
  EXPECT_EQ(outOfRange().Sense[0], 0x72);
  d->ResetDevice();
  ClearPowerOnAttention(*d);
  EXPECT_EQ(outOfRange().Sense[0], 0xF0);
}

TEST(ModeSelect, DSenseIsReservedOnADriveOfFixedSense) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  auto control = Page(*d, 0x0A, kCurrent);
  ASSERT_EQ(control.size(), 8u);
  EXPECT_EQ(Page(*d, 0x0A, kChangeable)[2], 0x01) << "RLEC only";
  control[2] = 0x04;
  EXPECT_EQ(Condition(Select(*d, {control}, false)), "5/26/00");
  std::vector<uint8_t> data(512);
  EXPECT_EQ(Exec(*d, Read10(0xFFFFFF00, 1), data).Sense[0] & 0x7F, 0x70);
}

TEST(ModeSelect, SavingUnitAttentionDisableSilencesResets) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  auto jumpers = Page(*d, 0x23, kCurrent);
  jumpers[3] |= 0x01;
  ASSERT_EQ(Condition(Select(*d, {jumpers}, true)), "GOOD");
  d->ResetDevice();
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");
  d.reset();
  d.reset();
  d = OpenDrive(dir.Path());
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");  // not even at power on
}

TEST(ModeSelect, SavedBitsOutsideTheMaskCannotOverrideTheGeometry) {
  // An nvram from before drive.ini was edited still holds the old page 04h; only
  // its changeable bits may come through.
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  auto geometry = Page(*d, 0x04, kCurrent);
  geometry[18] = 0x40;  // rotational offset, changeable
  ASSERT_EQ(Condition(Select(*d, {geometry}, true)), "GOOD");
  d.reset();
  std::string ini = ReadFile(dir / "drive.ini");
  const auto at = ini.find("cylinders = 2500");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 16, "cylinders = 2600");
  const auto zone = ini.find("zone = 2075-2499");
  ASSERT_NE(zone, std::string::npos);
  ini.replace(zone, 16, "zone = 2075-2599");
  WriteFile(dir / "drive.ini", ini);
  d.reset();
  d = OpenDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  ClearPowerOnAttention(*d);
  const auto now = Page(*d, 0x04, kCurrent);
  EXPECT_EQ(BE(now, 2, 3), 2600u);
  EXPECT_EQ(now[18], 0x40);
}

}  // namespace
}  // namespace simtest
