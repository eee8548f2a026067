// Raw sector access: READ FULL and WRITE FULL images of every layout, error
// injection the ECC corrects within its span and refuses beyond it, READ LONG and
// WRITE LONG, REFORMAT TRACK, and altered images across a power cycle.
#include "nvram.h"
#include "support.h"

namespace simtest {
namespace {

constexpr uint8_t kReadFull = 0xF0, kWriteFull = 0xFC, kReadLong = 0x3E, kWriteLong = 0x3F;

struct Fields {
  std::array<size_t, 6> Length{};  // by descriptor type 1..5
  size_t Count = 0;                // descriptors before the terminator
  std::vector<uint8_t> Image;      // everything after the terminator
  size_t Start(int type) const {   // where a field begins in the image
    size_t at = 0;
    for (int t = 1; t < type; ++t) at += Length[t];
    return at;
  }
  size_t Recorded() const { return Length[1] + Length[2] + Length[3] + Length[4]; }
  // The recorded fields alone: what WRITE FULL takes back.
  std::vector<uint8_t> RecordedImage() const {
    return {Image.begin(), Image.begin() + static_cast<ptrdiff_t>(Recorded())};
  }
};

Fields Parse(const std::vector<uint8_t>& r, size_t transferred) {
  Fields f;
  EXPECT_EQ(BE(r, 0, 2) + 2, transferred);
  size_t pos = 2;
  while (pos + 1 < transferred && r[pos] != 0) {
    f.Length[r[pos] >> 5] = BE(r, pos, 2) & 0x1FFF;
    ++f.Count;
    pos += 2;
  }
  f.Image.assign(r.begin() + static_cast<ptrdiff_t>(pos + 2), r.begin() + static_cast<ptrdiff_t>(transferred));
  return f;
}

Fields ReadFull(Drive& d, uint32_t lba, uint8_t flags = 0) {
  std::vector<uint8_t> r(4096, 0xEE);
  const Outcome o = Exec(d, Cdb10(kReadFull, flags, lba, 4096), r);
  EXPECT_EQ(Condition(o), "GOOD");
  return Parse(r, o.Transferred);
}

Cdb PhysicalCdb(uint8_t op, uint8_t flags, uint16_t cylinder, uint8_t head, uint8_t sector, uint16_t length) {
  Cdb c = Cdb10(op, static_cast<uint8_t>(0x01 | flags), 0, length);
  c[2] = static_cast<uint8_t>(cylinder >> 8);
  c[3] = static_cast<uint8_t>(cylinder);
  c[4] = head;
  c[5] = sector;
  return c;
}

Outcome WriteFull(Drive& d, uint32_t lba, std::vector<uint8_t> image) {
  return Send(d, Cdb10(kWriteFull, 0, lba, static_cast<uint16_t>(image.size())), image);
}

// Inverts n bits from the most significant bit of image byte `start` on.
void Flip(std::vector<uint8_t>& image, size_t start, size_t n) {
  for (size_t i = 0; i < n; ++i) image[start + i / 8] ^= static_cast<uint8_t>(0x80 >> (i % 8));
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed);
  return v;
}

std::unique_ptr<Drive> DriveWithData(const fs::path& dir, const char* product, uint16_t blockLength = 512) {
  auto options = Options(product, 2000);
  options.BlockLength = blockLength;
  auto d = ReadyDrive(dir, options);
  if (!d) return d;
  auto data = Pattern(size_t{blockLength} * 8, 3);
  EXPECT_EQ(Condition(Send(*d, Write10(100, 8), data)), "GOOD");
  return d;
}

std::vector<uint8_t> Block(Drive& d, uint32_t lba, const char* expect = "GOOD") {
  std::vector<uint8_t> data(4096, 0);
  EXPECT_EQ(Condition(Exec(d, Read10(lba, 1), data)), expect);
  return data;
}

// An address through the translate-address page: 0 block, 5 physical, 6 logical.
std::array<uint32_t, 3> Translate(Drive& d, uint8_t from, std::array<uint32_t, 3> address, uint8_t to) {
  std::vector<uint8_t> page = {0x40, 0, 0, 10, from, to, 0, 0, 0, 0, 0, 0, 0, 0};
  if (from == 0) {
    PutBE(page, 6, 4, address[0]);
  } else {
    PutBE(page, 6, 3, address[0]);
    page[9] = static_cast<uint8_t>(address[1]);
    PutBE(page, 10, 4, address[2]);
  }
  EXPECT_EQ(Condition(Send(d, SendDiagnostic(0x10, 14), page)), "GOOD");
  std::vector<uint8_t> r(14, 0);
  EXPECT_EQ(Condition(Exec(d, ReceiveDiagnostic(14), r)), "GOOD");
  if (to == 0) return {static_cast<uint32_t>(BE(r, 6, 4)), 0, 0};
  return {static_cast<uint32_t>(BE(r, 6, 3)), r[9], static_cast<uint32_t>(BE(r, 10, 4))};
}
std::array<uint32_t, 3> PhysicalOf(Drive& d, uint32_t lba) { return Translate(d, 0, {lba, 0, 0}, 5); }
std::array<uint32_t, 3> LogicalOf(Drive& d, uint32_t lba) { return Translate(d, 0, {lba, 0, 0}, 6); }

// The first track from `cylinder` on (head `head`) that neither defect list names:
// its blocks lie in their natural order and its spare sector is free.
uint32_t CleanCylinder(Drive& d, uint32_t cylinder, uint32_t head) {
  std::vector<uint8_t> r(65535, 0);
  Cdb list = Cdb10(0x37, 0, 0, 65535);
  list[2] = 0x10 | 0x08 | 5;
  EXPECT_EQ(Condition(Exec(d, list, r)), "GOOD");
  const size_t end = 4 + BE(r, 2, 2);
  for (;; ++cylinder) {
    bool named = false;
    for (size_t at = 4; at + 8 <= end; at += 8) named |= BE(r, at, 3) == cylinder && r[at + 3] == head;
    if (!named) return cylinder;
  }
}

// Sets byte 2 of page 01h (PER 04h, DTE 02h, DCR 01h) with MODE SELECT(6).
void SetRecoveryFlags(Drive& d, uint8_t flags) {
  std::vector<uint8_t> sense(255, 0);
  ASSERT_EQ(Condition(Exec(d, ModeSense6(0x01, 0), sense)), "GOOD");
  const size_t at = 4 + sense[3];
  std::vector<uint8_t> list = {0, 0, 0, 0};
  list.insert(list.end(), sense.begin() + static_cast<ptrdiff_t>(at),
              sense.begin() + static_cast<ptrdiff_t>(at + 2 + sense[at + 1]));
  list[4] &= 0x3F;
  list[6] = flags;
  ASSERT_EQ(Condition(d.Execute(0, ModeSelect6(static_cast<uint8_t>(list.size()), false), list,
                                DataDirection::ToDevice)),
            "GOOD");
}

TEST(RawSector, ImagesHaveTheirClassLayout) {
  struct Case {
    const char* Product;
    uint16_t BlockLength;
    std::array<size_t, 6> Lengths;  // header, data, CRC, ECC, syndrome at 1..5
    size_t Descriptors;
  };
  const Case cases[] = {
      {"ZQ1040", 256, {0, 4, 256, 0, 6, 0}, 3},    // 266 bytes recorded
      {"ZQ1120", 512, {0, 6, 512, 0, 6, 0}, 3},    // 524
      {"ZQ2085S", 512, {0, 6, 512, 4, 16, 16}, 5}, // 538 and the syndrome
      {"ZQ1260", 512, {0, 6, 512, 4, 16, 16}, 5},
      {"OTHER", 512, {0, 6, 512, 4, 16, 16}, 5},
      // Longer sectors need more codewords to keep each within 255 bytes.
      {"ZQ1120", 4096, {0, 6, 4096, 0, 34, 0}, 3},
      {"ZQ2085S", 4096, {0, 6, 4096, 4, 68, 68}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Product) + " " + std::to_string(c.BlockLength));
    TempDir dir;
    auto d = DriveWithData(dir.Path(), c.Product, c.BlockLength);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> r(8192, 0);
    const Outcome o = Exec(*d, Cdb10(kReadFull, 0, 101, 8192), r);
    ASSERT_EQ(Condition(o), "GOOD");
    const Fields f = Parse(r, o.Transferred);
    EXPECT_EQ(f.Count, c.Descriptors);
    for (int t = 1; t <= 5; ++t) EXPECT_EQ(f.Length[t], c.Lengths[t]) << "field type " << t;
    ASSERT_EQ(f.Image.size(), f.Recorded() + f.Length[5]);
    // The data field is the block, and a clean read has a zero syndrome.
    const auto block = Block(*d, 101);
    EXPECT_TRUE(std::equal(block.begin(), block.begin() + c.BlockLength, f.Image.begin() + f.Start(2)));
    for (size_t i = f.Start(5); i < f.Image.size(); ++i) EXPECT_EQ(f.Image[i], 0) << i;
  }
}

TEST(RawSector, HeadersSayWhereTheSectorIs) {
  TempDir dir;
  {
    auto d = DriveWithData(dir / "a", "ZQ1040", 256);
    ASSERT_NE(d, nullptr);
    const auto l = LogicalOf(*d, 103);
    const Fields f = ReadFull(*d, 103);
    // Class A: logical track (cylinder x 15 + head), logical sector, "User track".
    EXPECT_EQ(BE(f.Image, 0, 2), l[0] * 15 + l[1]);
    EXPECT_EQ(f.Image[2], l[2]);
    EXPECT_EQ(f.Image[3], 0x20);
    // The maintenance cylinder and the log track of the reserved area.
    std::vector<uint8_t> r(600, 0);
    ASSERT_EQ(Condition(Exec(*d, PhysicalCdb(kReadFull, 0, 795, 3, 7, 600), r)), "GOOD");
    EXPECT_EQ(Parse(r, BE(r, 0, 2) + 2).Image[3], 0x40);
    ASSERT_EQ(Condition(Exec(*d, PhysicalCdb(kReadFull, 0, 776, 0, 0, 600), r)), "GOOD");
    EXPECT_EQ(Parse(r, BE(r, 0, 2) + 2).Image[3], 0x04);
  }
  {
    auto d = DriveWithData(dir / "b", "ZQ1120");
    ASSERT_NE(d, nullptr);
    const auto p = PhysicalOf(*d, 104);
    const Fields f = ReadFull(*d, 104);
    // Class B: physical track, logical sector, no spare sector, no spare track.
    EXPECT_EQ(BE(f.Image, 0, 2), p[0] * 8 + p[1]);
    EXPECT_EQ(f.Image[2], LogicalOf(*d, 104)[2]);
    EXPECT_EQ(f.Image[3], 0xFF);
    EXPECT_EQ(BE(f.Image, 4, 2), 0xFFFFu);
    // The spare sector (physical sector 52) of a track without defects holds no logical sector.
    const uint32_t clean = CleanCylinder(*d, 500, 2);
    std::vector<uint8_t> r(600, 0);
    ASSERT_EQ(Condition(Exec(*d, PhysicalCdb(kReadFull, 0, static_cast<uint16_t>(clean), 2, 52, 600), r)), "GOOD");
    const Fields spare = Parse(r, BE(r, 0, 2) + 2);
    EXPECT_EQ(BE(spare.Image, 0, 2), clean * 8 + 2);
    EXPECT_EQ(spare.Image[2], 0xFF);
    EXPECT_EQ(spare.Image[3], 0xFF);
    // Past the last sector of the track, head or cylinder: no such place.
    EXPECT_EQ(Condition(Exec(*d, PhysicalCdb(kReadFull, 0, 500, 2, 53, 600), r)), "5/21/00");
    EXPECT_EQ(Condition(Exec(*d, PhysicalCdb(kReadFull, 0, 500, 8, 0, 600), r)), "5/21/00");
    EXPECT_EQ(Condition(Exec(*d, PhysicalCdb(kReadFull, 0, 1930, 0, 0, 600), r)), "5/21/00");
  }
  {
    auto d = DriveWithData(dir / "d", "ZQ2085S");
    ASSERT_NE(d, nullptr);
    const auto p = PhysicalOf(*d, 105);
    const Fields f = ReadFull(*d, 105);
    EXPECT_EQ(BE(f.Image, 0, 3), p[0]);
    EXPECT_EQ(f.Image[3], p[1]);
    EXPECT_EQ(BE(f.Image, 4, 2), p[2]);
    // Addressed physically the same sector gives the same image.
    std::vector<uint8_t> r(4096, 0);
    const Outcome o = Exec(*d, PhysicalCdb(kReadFull, 0, static_cast<uint16_t>(p[0]), static_cast<uint8_t>(p[1]),
                                           static_cast<uint8_t>(p[2]), 4096),
                           r);
    ASSERT_EQ(Condition(o), "GOOD");
    EXPECT_EQ(Parse(r, o.Transferred).Image, f.Image);
  }
}

TEST(RawSector, ClassBSparedSectorNamesWhatMovedAndWhere) {
  TempDir dir;
  auto d = DriveWithData(dir.Path(), "ZQ1120");
  ASSERT_NE(d, nullptr);
  // Two blocks of a track without defects reassigned: the first goes to the
  // track's spare sector, the second (no spare left there) to a spare track.
  const uint32_t cylinder = CleanCylinder(*d, 11, 1);  // within the 2000 blocks
  const std::array<uint32_t, 3> first = {cylinder, 1, 10}, second = {cylinder, 1, 11};
  const uint32_t lba1 = Translate(*d, 5, first, 0)[0];
  const uint32_t lba2 = Translate(*d, 5, second, 0)[0];
  ASSERT_EQ(lba2, lba1 + 1);
  auto data = Pattern(1024, 5);
  ASSERT_EQ(Condition(Send(*d, Write10(lba1, 2), data)), "GOOD");
  for (uint32_t lba : {lba1, lba2}) {
    std::vector<uint8_t> list = {0, 0, 0, 4, 0, 0, 0, 0};
    PutBE(list, 4, 4, lba);
    ASSERT_EQ(Condition(Send(*d, Cdb6(0x07), list)), "GOOD");
  }
  std::vector<uint8_t> r(600, 0);
  const auto headerAt = [&](const std::array<uint32_t, 3>& p) {
    const Outcome o = Exec(*d, PhysicalCdb(kReadFull, 0, static_cast<uint16_t>(p[0]), static_cast<uint8_t>(p[1]),
                                           static_cast<uint8_t>(p[2]), 600),
                           r);
    EXPECT_EQ(Condition(o), "GOOD");
    return Parse(r, o.Transferred).Image;
  };
  const auto h1 = headerAt(first);
  EXPECT_EQ(h1[2], 0xFF);            // holds no block now
  EXPECT_EQ(h1[3], 10);              // the logical sector spared
  EXPECT_EQ(BE(h1, 4, 2), 0xFFFFu);  // to the track's own spare sector
  EXPECT_EQ(PhysicalOf(*d, lba1), (std::array<uint32_t, 3>{cylinder, 1, 52}));
  const auto h2 = headerAt(second);
  EXPECT_EQ(h2[3], 11);
  const auto now = PhysicalOf(*d, lba2);
  EXPECT_LT(now[0], 10u);  // a spare track of the reserved cylinders
  EXPECT_EQ(BE(h2, 4, 2), now[0] * 8 + now[1]);
  // Where it went, the sector's header names the logical sector it holds.
  EXPECT_EQ(headerAt(now)[2], 11);
  EXPECT_EQ(Block(*d, lba2)[0], data[512]);
}

TEST(RawSector, ClassASpareTrackStandsInForTheTrackItServes) {
  TempDir dir;
  auto d = DriveWithData(dir.Path(), "ZQ1040", 256);
  ASSERT_NE(d, nullptr);
  const auto before = PhysicalOf(*d, 103);
  const auto logical = LogicalOf(*d, 103);
  std::vector<uint8_t> list = {0, 0, 0, 4, 0, 0, 0, 103};
  ASSERT_EQ(Condition(Send(*d, Cdb6(0x07), list)), "GOOD");
  // Class A keeps no spare sectors on its tracks: the block went to a spare track.
  const auto now = PhysicalOf(*d, 103);
  EXPECT_GE(now[0], 776u);
  EXPECT_LE(now[0], 794u);
  // There its header names the block's own logical track and sector, and the track
  // is marked as a spare assigned for the G list (and, since the factory moved
  // blocks of flawed user sectors there before, for the P list).
  const Fields f = ReadFull(*d, 103);
  EXPECT_EQ(BE(f.Image, 0, 2), logical[0] * 15 + logical[1]);
  EXPECT_EQ(f.Image[2], logical[2]);
  EXPECT_EQ(f.Image[3], 0x18);
  EXPECT_EQ(f.Image[4 + 5], Pattern(256 * 8, 3)[256 * 3 + 5]);
  // The sector it left holds no logical sector any more.
  std::vector<uint8_t> r(600, 0);
  ASSERT_EQ(Condition(Exec(*d, PhysicalCdb(kReadFull, 0, static_cast<uint16_t>(before[0]),
                                           static_cast<uint8_t>(before[1]), static_cast<uint8_t>(before[2]), 600),
                           r)),
            "GOOD");
  const Fields left = Parse(r, BE(r, 0, 2) + 2);
  EXPECT_EQ(left.Image[2], 0xFF);
  EXPECT_EQ(left.Image[3], 0x20);
}

TEST(RawSector, InjectedErrorsAreCorrectedWithinTheSpanOnly) {
  struct Case {
    const char* Product;
    const char* Field;
    size_t Bits;
    const char* Read;  // READ(10) of the block afterwards
  };
  // Page 01h gives the span: 11 bits on the CCS classes, 22 on the SCSI-2 ones.
  const Case cases[] = {
      {"ZQ1120", "data", 3, "GOOD"},        {"ZQ1120", "data", 11, "GOOD"},
      {"ZQ1120", "data", 12, "3/11/00"},    {"ZQ1120", "data", 96, "3/11/00"},
      {"ZQ1120", "header", 10, "GOOD"},     {"ZQ1120", "header", 16, "3/10/00"},
      {"ZQ1120", "ecc", 8, "GOOD"},         {"ZQ1120", "ecc", 48, "3/11/00"},
      {"ZQ2085S", "data", 3, "GOOD"},       {"ZQ2085S", "data", 22, "GOOD"},
      {"ZQ2085S", "data", 23, "3/11/00"},   {"ZQ2085S", "data", 96, "3/11/00"},
      {"ZQ2085S", "header", 20, "GOOD"},    {"ZQ2085S", "crc", 32, "3/11/00"},
      {"ZQ2085S", "ecc", 22, "GOOD"},       {"ZQ1040", "data", 11, "GOOD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Product) + " " + c.Field + " " + std::to_string(c.Bits));
    TempDir dir;
    auto d = DriveWithData(dir.Path(), c.Product, std::string(c.Product) == "ZQ1040" ? 256 : 512);
    ASSERT_NE(d, nullptr);
    const auto original = Block(*d, 102);
    Fields f = ReadFull(*d, 102);
    const std::string field = c.Field;
    const int type = field == "header" ? 1 : field == "data" ? 2 : field == "crc" ? 3 : 4;
    std::vector<uint8_t> image = f.RecordedImage();
    Flip(image, f.Start(type), c.Bits);
    ASSERT_EQ(Condition(WriteFull(*d, 102, image)), "GOOD");
    // The image is kept as written, wrong ECC and all.
    const Fields back = ReadFull(*d, 102, 0x02);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), back.Image.begin()));
    EXPECT_TRUE(std::any_of(back.Image.begin() + static_cast<ptrdiff_t>(back.Recorded()), back.Image.end(),
                            [](uint8_t b) { return b != 0; }))
        << "the syndrome shows the error";

    std::vector<uint8_t> data(3 * 512, 0xEE);
    const Outcome o = Exec(*d, Read10(101, 3), data);
    EXPECT_EQ(Condition(o), c.Read);
    const size_t bl = f.Length[2];
    if (std::string(c.Read) == "GOOD") {
      EXPECT_TRUE(std::equal(original.begin(), original.begin() + static_cast<ptrdiff_t>(bl), data.begin() + bl));
      EXPECT_EQ(o.Transferred, 3 * bl);
    } else {
      EXPECT_EQ(Info(o), 102u);
      EXPECT_EQ(o.Transferred, bl);  // the block before the bad one
    }
    // Neighbours are untouched.
    EXPECT_EQ(Condition(Exec(*d, Read10(103, 1), data)), "GOOD");
  }
}

TEST(RawSector, RecoveryFlagsOfPage01) {
  TempDir dir;
  auto d = DriveWithData(dir.Path(), "ZQ2085S");
  ASSERT_NE(d, nullptr);
  const auto original = Block(*d, 102);
  Fields f = ReadFull(*d, 102);
  std::vector<uint8_t> image = f.RecordedImage();
  Flip(image, f.Start(2) + 40, 5);
  ASSERT_EQ(Condition(WriteFull(*d, 102, image)), "GOOD");

  // PER: the data comes back corrected and the command ends with RECOVERED ERROR.
  SetRecoveryFlags(*d, 0xC4);
  std::vector<uint8_t> data(3 * 512, 0);
  Outcome o = Exec(*d, Read10(101, 3), data);
  EXPECT_EQ(Condition(o), "1/18/00");
  EXPECT_EQ(Info(o), 102u);
  EXPECT_EQ(o.Transferred, 3 * 512u);
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 512, data.begin() + 512));
  // DTE as well: the transfer ends with the corrected block.
  SetRecoveryFlags(*d, 0xC6);
  o = Exec(*d, Read10(101, 3), data);
  EXPECT_EQ(Condition(o), "1/18/00");
  EXPECT_EQ(o.Transferred, 2 * 512u);
  // DCR: no correction, so the block cannot be read.
  SetRecoveryFlags(*d, 0xC1);
  o = Exec(*d, Read10(101, 3), data);
  EXPECT_EQ(Condition(o), "3/11/00");
  EXPECT_EQ(o.Transferred, 512u);
  // VERIFY checks the ECC the same way.
  EXPECT_EQ(Condition(Exec(*d, Verify10(100, 8), {})), "3/11/00");
  SetRecoveryFlags(*d, 0xC0);
  EXPECT_EQ(Condition(Exec(*d, Verify10(100, 8), {})), "GOOD");
  std::vector<uint8_t> expected = Pattern(512 * 8, 3);
  EXPECT_EQ(Condition(Send(*d, Verify10(100, 8, true), expected)), "GOOD");
}

TEST(RawSector, ForeignHeaderIsNotTheSectorLookedFor) {
  TempDir dir;
  auto d = DriveWithData(dir.Path(), "ZQ2085S");
  ASSERT_NE(d, nullptr);
  // A clean image of block 101 recorded at block 102: the ECC is right, the header not.
  Fields f = ReadFull(*d, 101);
  std::vector<uint8_t> image = f.RecordedImage();
  ASSERT_EQ(Condition(WriteFull(*d, 102, image)), "GOOD");
  Block(*d, 102, "3/14/00");
  Block(*d, 101);
}

TEST(RawSector, ReformatTrackMakesTheTrackReadAgain) {
  TempDir dir;
  auto d = DriveWithData(dir.Path(), "ZQ1120");
  ASSERT_NE(d, nullptr);
  const auto l = LogicalOf(*d, 102);
  Fields f = ReadFull(*d, 102);
  std::vector<uint8_t> image = f.RecordedImage();
  Flip(image, f.Start(2), 96);
  ASSERT_EQ(Condition(WriteFull(*d, 102, image)), "GOOD");
  Block(*d, 102, "3/11/00");

  // Power cycle: the altered image is still there.
  d.reset();
  d.reset();
  d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  Block(*d, 102, "3/11/00");

  // The track by its logical cylinder and head; another track leaves the block as it is.
  Cdb reformat = Cdb10(0xED, 0, 0, 0);
  reformat[2] = static_cast<uint8_t>(l[0] >> 8);
  reformat[3] = static_cast<uint8_t>(l[0]);
  reformat[4] = static_cast<uint8_t>(l[1] + 1);
  EXPECT_EQ(Condition(Exec(*d, reformat)), "GOOD");
  Block(*d, 102, "3/11/00");
  reformat[4] = static_cast<uint8_t>(l[1]);
  EXPECT_EQ(Condition(Exec(*d, reformat)), "GOOD");
  // It reads again, with the data as it was recorded: the 96 flipped bits.
  const auto now = Block(*d, 102);
  EXPECT_TRUE(std::equal(now.begin(), now.begin() + 512, image.begin() + 6));
  const Fields clean = ReadFull(*d, 102, 0x02);
  EXPECT_TRUE(std::all_of(clean.Image.begin() + static_cast<ptrdiff_t>(clean.Recorded()), clean.Image.end(),
                          [](uint8_t b) { return b == 0; }));

  reformat[4] = 8;  // no such head
  EXPECT_EQ(Condition(Exec(*d, reformat)), "5/21/00");
  reformat[2] = 0x07;  // cylinder 1920: the last user cylinder is 1919
  reformat[3] = 0x80;
  reformat[4] = 0;
  EXPECT_EQ(Condition(Exec(*d, reformat)), "5/21/00");
}

TEST(RawSector, WritingTheBlockAgainGivesAFreshImage) {
  TempDir dir;
  auto d = DriveWithData(dir.Path(), "ZQ2085S");
  ASSERT_NE(d, nullptr);
  Fields f = ReadFull(*d, 102);
  std::vector<uint8_t> image = f.RecordedImage();
  Flip(image, f.Start(2), 96);
  ASSERT_EQ(Condition(WriteFull(*d, 102, image)), "GOOD");
  auto data = Pattern(512, 9);
  ASSERT_EQ(Condition(Send(*d, Write10(102, 1), data)), "GOOD");
  const auto back = Block(*d, 102);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  // WRITE SAME over an altered block too.
  ASSERT_EQ(Condition(WriteFull(*d, 103, image)), "GOOD");
  Block(*d, 103, "3/10/00");  // beyond correction, and not even this sector's header
  std::vector<uint8_t> one(512, 0);
  ASSERT_EQ(Condition(Send(*d, Cdb10(0x41, 0, 103, 1), one)), "GOOD");
  Block(*d, 103);
}

// A WRITE puts its blocks into media.img, then drops their altered images from
// nvram. A drive stopped in between (power lost, the process killed) has the new
// data under nvram that still holds the images of the old: the blocks read as
// written, with clean images, whatever the images were.
TEST(RawSector, WriteStoppedBeforeNvramLeavesTheNewBlock) {
  struct Case {
    const char* Field;
    size_t Bits;
    const char* Before;  // READ(10) of the altered block before the write
  };
  const Case cases[] = {{"data", 3, "GOOD"}, {"data", 96, "3/11/00"}, {"header", 20, "GOOD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + " " + std::to_string(c.Bits));
    TempDir dir;
    auto d = DriveWithData(dir.Path(), "ZQ2085S");
    ASSERT_NE(d, nullptr);
    Fields f = ReadFull(*d, 102);
    std::vector<uint8_t> image = f.RecordedImage();
    Flip(image, f.Start(std::string(c.Field) == "header" ? 1 : 2), c.Bits);
    ASSERT_EQ(Condition(WriteFull(*d, 102, image)), "GOOD");
    Block(*d, 102, c.Before);
    const std::string nvramWithImage = ReadFile(dir / "nvram");

    auto data = Pattern(512, 41);
    ASSERT_EQ(Condition(Send(*d, Write10(102, 1), data)), "GOOD");
    d.reset();
    WriteFile(dir / "nvram", nvramWithImage);  // the state of a drive stopped in between

    d.reset();

    d = OpenDrive(dir.Path());
    ASSERT_NE(d, nullptr);
    ClearPowerOnAttention(*d);
    const auto back = Block(*d, 102);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
    std::vector<uint8_t> longBlock(532, 0);
    ASSERT_EQ(Condition(Exec(*d, Cdb10(kReadLong, 0, 102, 532), longBlock)), "GOOD");
    EXPECT_TRUE(std::equal(data.begin(), data.end(), longBlock.begin())) << "READ LONG shows the old image";
    // The image is the one writing the block once more records.
    const auto seen = ReadFull(*d, 102).Image;
    ASSERT_EQ(Condition(Send(*d, Write10(102, 1), data)), "GOOD");
    EXPECT_EQ(seen, ReadFull(*d, 102).Image);
  }
}

TEST(RawSector, WriteFullLengths) {
  TempDir dir;
  auto d = DriveWithData(dir.Path(), "ZQ2085S");
  ASSERT_NE(d, nullptr);
  const Fields f = ReadFull(*d, 102);
  // The image with its syndrome, as READ FULL gave it, is taken too.
  EXPECT_EQ(Condition(WriteFull(*d, 102, f.Image)), "GOOD");
  Block(*d, 102);
  // Nothing sent, nothing written.
  std::vector<uint8_t> none;
  EXPECT_EQ(Condition(Send(*d, Cdb10(kWriteFull, 0, 102, 0), none)), "GOOD");
  // Any other length is not an image of this drive.
  std::vector<uint8_t> shorter(f.Image.begin(), f.Image.begin() + 537);
  EXPECT_EQ(Condition(WriteFull(*d, 102, shorter)), "5/24/00");
  std::vector<uint8_t> r(600, 0);
  EXPECT_EQ(Condition(Exec(*d, Cdb10(kReadFull, 0x04, 102, 600), r)), "5/24/00");  // an unknown flag
  EXPECT_EQ(Condition(Exec(*d, Cdb10(kReadFull, 0, 2000, 600), r)), "5/21/00");
}

TEST(RawSector, ReadLongAndWriteLong) {
  TempDir dir;
  auto d = DriveWithData(dir.Path(), "ZQ2085S");
  ASSERT_NE(d, nullptr);
  const Fields f = ReadFull(*d, 102);
  const size_t longBytes = f.Recorded() - f.Length[1];  // data, CRC and ECC
  ASSERT_EQ(longBytes, 532u);

  std::vector<uint8_t> r(1024, 0);
  Outcome o = Exec(*d, Cdb10(kReadLong, 0, 102, 532), r);
  ASSERT_EQ(Condition(o), "GOOD");
  EXPECT_EQ(o.Transferred, longBytes);
  EXPECT_TRUE(std::equal(r.begin(), r.begin() + 532, f.Image.begin() + 6));
  // A byte count that is not the long block's: ILI and the difference.
  o = Exec(*d, Cdb10(kReadLong, 0, 102, 1), r);
  EXPECT_EQ(Condition(o), "5/24/00");
  EXPECT_TRUE(o.Sense[2] & 0x20);
  EXPECT_EQ(Info(o), static_cast<uint32_t>(1 - 532));
  o = Exec(*d, Cdb10(kReadLong, 0, 102, 600), r);
  EXPECT_EQ(Info(o), 600u - 532u);

  // WRITE LONG with two flipped data bits: the ECC sent no longer fits.
  ASSERT_EQ(Condition(Exec(*d, Cdb10(kReadLong, 0, 102, 532), r)), "GOOD");
  std::vector<uint8_t> sent(r.begin(), r.begin() + 532);
  sent[10] ^= 0x18;
  ASSERT_EQ(Condition(Send(*d, Cdb10(kWriteLong, 0, 102, 532), sent)), "GOOD");
  // Read long as recorded, then corrected.
  ASSERT_EQ(Condition(Exec(*d, Cdb10(kReadLong, 0, 102, 532), r)), "GOOD");
  EXPECT_EQ(r[10], sent[10]);
  ASSERT_EQ(Condition(Exec(*d, Cdb10(kReadLong, 0x02, 102, 532), r)), "GOOD");
  EXPECT_EQ(r[10], static_cast<uint8_t>(sent[10] ^ 0x18));
  const auto block = Block(*d, 102);
  EXPECT_EQ(block[10], Pattern(512 * 8, 3)[512 * 2 + 10]);
  // Beyond the span, a corrected READ LONG fails like a read.
  for (int i = 0; i < 12; ++i) sent[20 + i] ^= 0xFF;
  ASSERT_EQ(Condition(Send(*d, Cdb10(kWriteLong, 0, 102, 532), sent)), "GOOD");
  o = Exec(*d, Cdb10(kReadLong, 0x02, 102, 532), r);
  EXPECT_EQ(Condition(o), "3/11/00");
  EXPECT_EQ(o.Transferred, 0u);
  EXPECT_EQ(Condition(Exec(*d, Cdb10(kReadLong, 0, 102, 532), r)), "GOOD");
}

TEST(RawSector, ClassAAtItsNativeSectorSizeAndOthers) {
  // Class A at 512-byte blocks: the same layout with a longer data field.
  TempDir dir;
  auto d = DriveWithData(dir.Path(), "ZQ1040", 512);
  ASSERT_NE(d, nullptr);
  const Fields f = ReadFull(*d, 101);
  EXPECT_EQ(f.Length[1], 4u);
  EXPECT_EQ(f.Length[2], 512u);
  EXPECT_EQ(f.Length[4], 6u);
  std::vector<uint8_t> image = f.RecordedImage();
  Flip(image, 4 + 100, 11);
  ASSERT_EQ(Condition(WriteFull(*d, 101, image)), "GOOD");
  const auto back = Block(*d, 101);
  EXPECT_EQ(back[100], Pattern(512 * 8, 3)[512 + 100]);
}

TEST(RawSector, AlteredImagesLiveInNvramAndAForeignLengthIsIgnored) {
  TempDir dir;
  auto d = DriveWithData(dir.Path(), "ZQ1120");
  ASSERT_NE(d, nullptr);
  Fields f = ReadFull(*d, 102);
  std::vector<uint8_t> image = f.RecordedImage();
  Flip(image, f.Start(2), 96);
  ASSERT_EQ(Condition(WriteFull(*d, 102, image)), "GOOD");
  d.reset();

  // The image is in nvram, as written, under the sector's physical address.
  simdrive::Nvram nv;
  std::string error;
  ASSERT_EQ(simdrive::LoadNvram(dir / "nvram", nv, error), simdrive::NvramLoad::Loaded) << error;
  ASSERT_EQ(nv.AlteredImages.size(), 1u);
  EXPECT_EQ(nv.AlteredImages.begin()->second, image);
  // An image of another length (say, from before a sector size change) no longer
  // describes the sector: the block reads as media.img holds it.
  nv.AlteredImages.begin()->second.resize(100);
  ASSERT_TRUE(simdrive::SaveNvram(dir / "nvram", nv, error)) << error;
  d.reset();
  d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  const auto data = Block(*d, 102);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 512, image.begin() + 6));

  // The section reads back as it was written.
  nv.AlteredImages.begin()->second = image;
  const auto bytes = simdrive::EncodeNvram(nv);
  simdrive::Nvram back;
  ASSERT_TRUE(simdrive::DecodeNvram(bytes, back, error)) << error;
  EXPECT_EQ(back.AlteredImages, nv.AlteredImages);
}

}  // namespace
}  // namespace simtest
