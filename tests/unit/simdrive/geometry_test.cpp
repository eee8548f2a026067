// Geometry of every model class: what the mode pages tell the console, and the
// translate-address page agreeing with it and with itself in every direction.
#include <chrono>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "geometry.h"
#include "support.h"

namespace simtest {
namespace {

// The limits an initiator of the family derives from pages 03h and 04h, worked
// out here the way the console does it, as the oracle the drive must satisfy.
struct ConsoleView {
  // Totals as the mode pages report them, with spare tracks and spare sectors still counted in.
  uint32_t Cylinders = 0, Heads = 0, SectorsPerTrack = 0;
  // Highest usable addresses, counted from 0 and with spares already taken off. The number of user
  // sectors on a track is therefore MaxSector + 1.
  uint32_t MaxCylinder = 0, MaxSector = 0;
};

// Walks the pages of a MODE SENSE(6) answer. They start after the 4-byte header and the block
// descriptors, whose length is in d[3]. The result points into d, so it is good only while that
// vector lives unchanged; nullptr means the page is absent.
const uint8_t* FindPage(const std::vector<uint8_t>& d, uint8_t code) {
  size_t pos = d[3] + 4u;
  // d[0] counts the bytes after itself, which makes it the index of the last byte of the answer.
  // Hence <= and not <.
  while (pos <= d[0]) {
    // The top two bits of the first byte are flags, not part of the page code, so they are masked
    // off before comparing.
    if ((d[pos] & 0x3F) == code) return &d[pos];
    // A page's length byte leaves out the two bytes before its data, so the step is length + 2. It
    // is at least 2, which guarantees that the walk ends.
    pos += d[pos + 1] + 2u;
  }
  return nullptr;
}

// Reduces a product name to its class letter by the first four characters: "ZQ1045S" matches
// "ZQ10" and gives 'A'. A name with no entry, such as "GENERIC 340", gives 0, which callers treat
// as a class of its own and not as an error.
char ClassOf(const std::string& product) {
  const std::string c = product.substr(0, 4);
  const std::pair<const char*, char> table[] = {{"ZQ11", 'B'}, {"ZQ22", 'B'}, {"ZQ10", 'A'}, {"ZQ12", 'C'},
                                                {"ZQ13", 'C'}, {"ZQ20", 'D'}, {"ZQ21", 'E'}, {"ZQ23", 'F'},
                                                {"ZQ31", 'G'}, {"ZQ30", 'G'}, {"ZQ32", 'H'}};
  for (const auto& [prefix, cls] : table) {
    if (c == prefix) return cls;
  }
  return 0;
}

// Derives the console's limits from a single MODE SENSE for all pages. The result type is not
// void, so ASSERT macros cannot be used here: a missing page is recorded by EXPECT and an all-zero
// view is returned, which then fails the caller's comparisons.
ConsoleView Identify(Drive& d, const std::string& product, const std::string& vendor) {
  std::vector<uint8_t> data(255, 0);
  const Outcome o = Exec(d, ModeSense6(0x3F, 0, 100), data);  // as the console asks
  EXPECT_EQ(Condition(o), "GOOD");
  const uint8_t* p3 = FindPage(data, 0x03);
  const uint8_t* p4 = FindPage(data, 0x04);
  EXPECT_TRUE(p3 != nullptr && p4 != nullptr);
  // The request allows 100 bytes although the buffer has 255. Page 04h is read up to its byte 5,
  // the head count, so these six bytes must lie within the 100 that were asked for; beyond them
  // the buffer holds just its initial zeros.
  if (p3 == nullptr || p4 == nullptr || p4 + 6 > data.data() + 100) return {};
  const std::span<const uint8_t> f(p3, 24), g(p4, 24);
  const char cls = ClassOf(product);
  // The sixth character marks the T and P variants: "ZQ201TS" and "ZQ112PS" qualify, "ZQ1120S"
  // does not.
  const bool tp = product.size() > 5 && (product[5] == 'T' || product[5] == 'P');
  ConsoleView v;
  const uint32_t altSectors = static_cast<uint32_t>(BE(f, 4, 2));
  const uint32_t altTracks = static_cast<uint32_t>(BE(f, 8, 2));
  v.SectorsPerTrack = static_cast<uint32_t>(BE(f, 10, 2));
  v.Cylinders = static_cast<uint32_t>(BE(g, 2, 3));
  v.Heads = g[5];
  // Class A holds back one track and class B four, on top of the alternate tracks that page 03h
  // reports.
  const uint32_t spareTracks = altTracks + (cls == 'A' ? 1 : cls == 'B' ? 4 : 0);
  // Whole cylinders only, as the division drops the remainder: 31 spare tracks on 15 heads cost 2
  // cylinders, not 3. T and P variants lose two more.
  const uint32_t spareCylinders = spareTracks / v.Heads + (tp ? 2 : 0);
  // The first 1 turns a count into a highest address, the second is one more cylinder given up
  // when the vendor begins with "QZ". With 1000 cylinders and 2 spare ones the result is 997, or
  // 996 for such a vendor.
  v.MaxCylinder = v.Cylinders - spareCylinders - 1 - (vendor.rfind("QZ", 0) == 0 ? 1 : 0);
  // The variant test must come first: "ZQ112PS" is also class B, yet it follows the T/P rule and
  // ends at sectors - 2. Plain class B ignores the alternate sectors of page 03h, the remaining
  // classes subtract them.
  v.MaxSector = tp ? v.SectorsPerTrack - 2 : cls == 'B' ? v.SectorsPerTrack - 1 : v.SectorsPerTrack - altSectors - 1;
  return v;
}

// One answer of the translate-address page. Flags and Bytes stay zero when Condition is not
// "GOOD", so Condition has to be looked at before a zero address is believed.
struct Address {
  std::string Condition;
  uint8_t Flags = 0;
  std::array<uint8_t, 8> Bytes{};
};

// Formats: 0 block, 5 physical, 6 the family's logical cylinder/head/sector.
Address Translate(Drive& d, uint8_t from, uint8_t to, uint64_t a, uint32_t head = 0, uint32_t sector = 0) {
  std::vector<uint8_t> page(14, 0);
  page[0] = 0x40;
  // Page length without the 4-byte header: two format bytes and eight address bytes, 14 in all.
  page[3] = 10;
  page[4] = from;
  page[5] = to;
  if (from == 0) {
    // A block address fills the first four of the eight address bytes and the rest stay zero. The
    // other formats use all eight: cylinder in three, head in one, sector in four.
    PutBE(page, 6, 4, a);
  } else {
    PutBE(page, 6, 3, a);
    page[9] = static_cast<uint8_t>(head);
    PutBE(page, 10, 4, sector);
  }
  Address out;
  Outcome o = d.Execute(0, SendDiagnostic(0x10, 14), page, DataDirection::ToDevice);
  out.Condition = Condition(o);
  // A refused address ends here with its sense in Condition. The range checks in the tests rely on
  // this, and asking for a result would replace that sense with the outcome of another command.
  if (o.Status != 0) return out;
  std::vector<uint8_t> result(64, 0);
  o = Exec(d, ReceiveDiagnostic(64), result);
  out.Condition = Condition(o);
  EXPECT_EQ(result[0], 0x40);
  // The low three bits of this byte belong to the address format, so only the five flag bits above
  // them are kept.
  out.Flags = result[5] & 0xF8;
  std::copy(result.begin() + 6, result.begin() + 14, out.Bytes.begin());
  return out;
}

// Meaningful for a translation to format 0 only; ChsOf reads the same bytes as cylinder, head and
// sector for formats 5 and 6.
uint64_t BlockOf(const Address& a) { return BE(a.Bytes, 0, 4); }
std::array<uint32_t, 3> ChsOf(const Address& a) {
  return {static_cast<uint32_t>(BE(a.Bytes, 0, 3)), a.Bytes[3], static_cast<uint32_t>(BE(a.Bytes, 4, 4))};
}

struct ClassCase {
  const char* Product;
  const char* Vendor;
};

// Every letter ClassOf can return occurs here, along with T and P variants, "QZ" vendors and a
// product of no class, so each branch of Identify is taken.
constexpr ClassCase kClasses[] = {
    {"ZQ1045S", "ZENQUIST"}, {"ZQ1120S", "ZENQUIST"}, {"ZQ2230S", "QZMAKER"}, {"ZQ1260S", "ZENQUIST"},
    {"ZQ2085S", "ZENQUIST"}, {"ZQ2110S", "QZMAKER"},  {"ZQ2320S", "ZENQUIST"}, {"ZQ3050S", "ZENQUIST"},
    {"ZQ3140S", "ZENQUIST"}, {"ZQ3260S", "ZENQUIST"}, {"ZQ201TS", "ZENQUIST"}, {"ZQ112PS", "QZMAKER"},
    {"ZQ105PS", "ZENQUIST"}, {"GENERIC 340", "ZENQUIST"},
};

std::unique_ptr<Drive> FullDrive(const TempDir& dir, const ClassCase& c) {
  auto options = Options(c.Product, 0);
  options.VendorId = c.Vendor;
  return ReadyDrive(dir.Path(), options);
}

// The same drive with its factory defect list deleted (MANAGE PRIMARY D, which also
// formats it), so every block lies where the plain layout puts it. The format is
// made short by slow_ms and waited for.
std::unique_ptr<Drive> DefectFreeDrive(const TempDir& dir, const simdrive::CreateOptions& options) {
  // The drive made here is closed again at once. The ini is changed while no drive is open and
  // takes effect with the OpenDrive below.
  if (MakeDrive(dir.Path(), options) == nullptr) return nullptr;
  AddToIni(dir.Path(), "slow_ms = 1");
  auto d = OpenDrive(dir.Path());
  if (d == nullptr) return nullptr;
  ClearPowerOnAttention(*d);
  EXPECT_EQ(Condition(Exec(*d, Cdb10(0xFD, 0x05, 0, 0))), "GOOD");
  // Polls for at most 200 rounds of 10 ms, about two seconds plus the commands. The check after
  // the loop turns a format that never ends into a failure instead of a hang.
  for (int i = 0; i < 200 && Condition(Exec(*d, TestUnitReady())) != "GOOD"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");
  return d;
}

TEST(Geometry, ConsoleLimitsFromPages03And04AreExactlyTheUserArea) {
  for (const auto& c : kClasses) {
    SCOPED_TRACE(std::string(c.Product) + " " + c.Vendor);
    TempDir dir;
    auto d = FullDrive(dir, c);
    ASSERT_NE(d, nullptr);
    const IniGeometry ini = ReadIniGeometry(dir.Path());
    const ConsoleView v = Identify(*d, c.Product, c.Vendor);
    EXPECT_EQ(v.Cylinders, ini.Cylinders);
    EXPECT_EQ(v.Heads, ini.Heads);
    // The last user cylinder and the last user sector of the outermost zone exist, one more does not.
    EXPECT_EQ(Translate(*d, 6, 0, v.MaxCylinder, v.Heads - 1, 0).Condition, "GOOD");
    EXPECT_EQ(Translate(*d, 6, 0, v.MaxCylinder + 1, 0, 0).Condition, "5/21/00");
    EXPECT_EQ(Translate(*d, 6, 0, 0, 0, v.MaxSector).Condition, "GOOD");
    EXPECT_EQ(Translate(*d, 6, 0, 0, 0, v.MaxSector + 1).Condition, "5/21/00");
    EXPECT_EQ(Translate(*d, 6, 0, 0, v.Heads, 0).Condition, "5/21/00");
    // The user area holds all the blocks, and is full.
    std::vector<uint8_t> cap(8, 0);
    ASSERT_EQ(Condition(Exec(*d, ReadCapacity(), cap)), "GOOD");
    // READ CAPACITY reports the address of the last block, hence + 1 for the number of blocks.
    EXPECT_EQ(BE(cap, 0, 4) + 1, ini.UserBlocks());
    const Address last = Translate(*d, 0, 6, BE(cap, 0, 4));
    ASSERT_EQ(last.Condition, "GOOD");
    // Just the cylinder is compared, because this drive still has its factory defect list.
    EXPECT_EQ(ChsOf(last)[0], v.MaxCylinder);
    EXPECT_EQ(Translate(*d, 0, 6, BE(cap, 0, 4) + 1).Condition, "5/21/00");
  }
}

TEST(Geometry, TranslationAgreesBothWaysAndWithArithmeticWhereTheConsoleComputes) {
  for (const auto& c : kClasses) {
    SCOPED_TRACE(c.Product);
    TempDir dir;
    auto options = Options(c.Product, 0);
    options.VendorId = c.Vendor;
    auto d = DefectFreeDrive(dir, options);
    ASSERT_NE(d, nullptr);
    const IniGeometry ini = ReadIniGeometry(dir.Path());
    const ConsoleView v = Identify(*d, c.Product, c.Vendor);
    const char cls = ClassOf(c.Product);
    // For these classes one track length holds for the whole drive, so plain division finds a
    // block. The others are checked for agreement between the translations only.
    const bool consoleComputes = cls == 0 || cls == 'A' || cls == 'B';
    const uint64_t blocks = ini.UserBlocks();
    const uint64_t spt = v.MaxSector + 1, perCylinder = spt * v.Heads;
    // Both sides of the first track and cylinder boundaries, the middle and the two ends; the
    // fixed seed below keeps the random ones the same in each run.
    std::vector<uint64_t> samples = {0, 1, spt - 1, spt, perCylinder - 1, perCylinder, blocks / 2, blocks - 1};
    std::mt19937_64 rng(7);
    for (int i = 0; i < 40; ++i) samples.push_back(rng() % blocks);
    for (uint64_t lba : samples) {
      SCOPED_TRACE(lba);
      const Address logical = Translate(*d, 0, 6, lba);
      const Address physical = Translate(*d, 0, 5, lba);
      ASSERT_EQ(logical.Condition, "GOOD");
      ASSERT_EQ(physical.Condition, "GOOD");
      const auto l = ChsOf(logical), p = ChsOf(physical);
      EXPECT_EQ(BlockOf(Translate(*d, 6, 0, l[0], l[1], l[2])), lba);
      EXPECT_EQ(BlockOf(Translate(*d, 5, 0, p[0], p[1], p[2])), lba);
      // Going straight from physical to logical must give the same address as going by way of the
      // block.
      EXPECT_EQ(ChsOf(Translate(*d, 5, 6, p[0], p[1], p[2])), l);
      EXPECT_FALSE(ini.Reserved(p[0])) << "block on reserved cylinder " << p[0];
      EXPECT_EQ(p[1], l[1]);
      EXPECT_EQ(p[2], l[2]);
      EXPECT_LT(p[2], ini.SectorsOn(p[0]) - ini.Spare);
      if (consoleComputes) {
        // With 35 sectors and 4 heads a cylinder holds 140 blocks, so block 150 is on cylinder 1,
        // head 0, sector 10.
        EXPECT_EQ(l[0], lba / perCylinder);
        EXPECT_EQ(l[1], (lba / spt) % v.Heads);
        EXPECT_EQ(l[2], lba % spt);
      }
    }
  }
}

TEST(Geometry, ReservedCylindersAndSpareSectorsAreFlaggedAndHoldNoBlocks) {
  struct Case {
    const char* Product;
    uint32_t PhysicalCylinder;
    int LogicalCylinder;  // -1: reserved
  };
  // Logical numbers skip reserved cylinders, so the gap between the two columns counts those lying
  // below: 800 against 780 means twenty, 12 against 2 means ten.
  const Case cases[] = {
      {"ZQ1045S", 775, 775}, {"ZQ1045S", 776, -1}, {"ZQ1045S", 790, -1}, {"ZQ1045S", 795, -1},
      {"ZQ1045S", 800, 780}, {"ZQ1120S", 0, -1},   {"ZQ1120S", 9, -1},   {"ZQ1120S", 12, 2},
      {"ZQ2085S", 3, -1},    {"ZQ2085S", 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Product) + " cylinder " + std::to_string(c.PhysicalCylinder));
    TempDir dir;
    auto d = DefectFreeDrive(dir, Options(c.Product, 0));
    ASSERT_NE(d, nullptr);
    const Address a = Translate(*d, 5, 6, c.PhysicalCylinder, 1, 0);
    ASSERT_EQ(a.Condition, "GOOD");
    if (c.LogicalCylinder < 0) {
      EXPECT_EQ(a.Flags & 0x80, 0x80);  // reserved area
      // Translating a reserved place is no error: the status stays GOOD, and all ones stand for
      // "no block".
      EXPECT_EQ(BlockOf(Translate(*d, 5, 0, c.PhysicalCylinder, 1, 0)), 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(a.Flags, 0);
      EXPECT_EQ(ChsOf(a)[0], static_cast<uint32_t>(c.LogicalCylinder));
    }
  }
  // The spare sector at the end of a class B track, and a sector beyond the track.
  TempDir dir;
  auto d = DefectFreeDrive(dir, Options("ZQ1120S", 0));
  ASSERT_NE(d, nullptr);
  const IniGeometry ini = ReadIniGeometry(dir.Path());
  const uint32_t spt = ini.SectorsOn(20);
  // SectorsOn includes the spare, so spt - 1 is the spare itself and spt is the first sector that
  // does not exist.
  EXPECT_EQ(Translate(*d, 5, 0, 20, 0, spt - 1).Flags & 0x40, 0x40);
  EXPECT_EQ(Translate(*d, 5, 0, 20, 0, spt).Condition, "5/21/00");
  EXPECT_EQ(Translate(*d, 5, 0, ini.Cylinders, 0, 0).Condition, "5/21/00");
}

TEST(Geometry, TranslateAddressRejectsMalformedPages) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Translate(*d, 1, 0, 0).Condition, "5/26/00");  // bytes from index: not supported
  EXPECT_EQ(Translate(*d, 0, 7, 0).Condition, "5/26/00");
  // The length 8 fits the 12 bytes sent, so the list is consistent in itself and is refused only
  // because this page needs 10.
  std::vector<uint8_t> page = {0x40, 0, 0, 8, 0, 6, 0, 0, 0, 0, 0, 0};
  const Outcome o = d->Execute(0, SendDiagnostic(0x10, 12), page, DataDirection::ToDevice);
  EXPECT_EQ(Condition(o), "5/26/00");
  EXPECT_EQ(o.Sense[15] & 0xC0, 0x80);  // field pointer valid, in the parameter list
  EXPECT_EQ(BE(o.Sense, 16, 2), 2u);    // at the page length
}

// The translation tables themselves, on a small made-up drive with reserved
// cylinders inside zones: every block has one address and every address one block.
TEST(GeometryTables, EveryBlockMapsToOneUserSectorAndBack) {
  simdrive::GeometrySpec layout;
  layout.Cylinders = 40;
  layout.Heads = 3;
  layout.Rpm = 3600;
  layout.SpareSectors = 2;
  layout.Zones = {{0, 9, 20}, {10, 24, 17}, {25, 39, 12}};
  // Both ends are inclusive, and {8, 12} deliberately spans the border of the first two zones, so
  // each loses part of it.
  layout.Reserved = {{0, 1}, {8, 12}, {39, 39}};
  simdrive::Geometry g;
  std::string error;
  ASSERT_TRUE(simdrive::Geometry::Build(layout, g, error)) << error;
  // User cylinders times heads times sectors less the 2 spares, zone by zone: 6 * 3 * 18 + 12 * 3
  // * 15 + 14 * 3 * 10 = 324 + 540 + 420 = 1284.
  const uint64_t expected = (8 - 2) * 3 * 18 + (25 - 13) * 3 * 15 + (39 - 25) * 3 * 10;
  ASSERT_EQ(g.UserBlocks(), expected);
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
  for (uint64_t lba = 0; lba < g.UserBlocks(); ++lba) {
    const auto l = g.BlockToLogical(lba);
    ASSERT_TRUE(l);
    const auto p = g.LogicalToPhysical(*l);
    ASSERT_TRUE(p);
    ASSERT_EQ(g.Classify(*p), simdrive::Place::User);
    // insert reports false for a place already in the set, which is how two blocks sharing a
    // sector would show.
    ASSERT_TRUE(seen.insert({p->Cylinder, p->Head, p->Sector}).second) << "two blocks on one sector";
    ASSERT_EQ(g.LogicalToBlock(*l), lba);
    ASSERT_EQ(g.PhysicalToLogical(*p), l);
  }
  EXPECT_FALSE(g.BlockToLogical(g.UserBlocks()));
  EXPECT_EQ(g.Classify({10, 0, 0}), simdrive::Place::ReservedCylinder);
  EXPECT_EQ(g.Classify({13, 0, 15}), simdrive::Place::SpareSector);
  EXPECT_EQ(g.Classify({13, 3, 0}), simdrive::Place::Outside);
  EXPECT_EQ(g.UserCylinders(), 40u - 8u);
}

// The seek model asks for the cylinder a block is recorded on: a block slipped
// along its track stays on its cylinder, one moved to a spare track is found
// there, and clearing the remapping puts it back.
TEST(GeometryTables, ThePhysicalCylinderOfABlockFollowsItWhereItWasMoved) {
  simdrive::GeometrySpec layout;
  layout.Cylinders = 20;
  layout.Heads = 2;
  layout.Rpm = 5400;
  layout.SpareSectors = 1;
  layout.Zones = {{0, 19, 30}};
  layout.Reserved = {{0, 1}};
  simdrive::Geometry g;
  std::string error;
  ASSERT_TRUE(simdrive::Geometry::Build(layout, g, error)) << error;
  // A track has 29 user sectors and a cylinder 58, and cylinders 0 and 1 are reserved. Block 5 is
  // thus on cylinder 2, and blocks 70 and 71 are on logical cylinder 1, which is physical cylinder
  // 3.
  const uint64_t slipped = 5, moved = 70, neighbour = 71;
  const uint32_t home = g.PhysicalCylinderOf(moved);
  ASSERT_EQ(home, g.PhysicalCylinderOf(neighbour));
  // Sector 29 is the spare at the end of the block's own track, so the cylinder must not change.
  g.MoveBlock(slipped, {g.PhysicalCylinderOf(slipped), 0, 29});
  g.MoveBlock(moved, {19, 1, 3});
  EXPECT_EQ(g.PhysicalCylinderOf(slipped), 2u);
  EXPECT_EQ(g.PhysicalCylinderOf(moved), 19u);
  EXPECT_EQ(g.PhysicalCylinderOf(neighbour), home);
  // A block past the end yields the last cylinder instead of an error.
  EXPECT_EQ(g.PhysicalCylinderOf(g.UserBlocks() + 9), 19u);
  g.ClearRemapping();
  EXPECT_EQ(g.PhysicalCylinderOf(moved), home);
}

TEST(GeometryTables, ImpossibleGeometriesAreRefusedWithAReason) {
  struct Case {
    const char* What;
    void (*Change)(simdrive::GeometrySpec&);
    const char* Message;
  };
  // Each case spoils one thing in the valid layout built below, so the message can be pinned to
  // that cause. A spare count of 25, for instance, equals the inner zone's whole track and leaves
  // no user sector there.
  const Case cases[] = {
      {"no heads", [](auto& s) { s.Heads = 0; }, "heads"},
      {"zone gap", [](auto& s) { s.Zones[1].First = 12; }, "without gaps"},
      {"zones short", [](auto& s) { s.Zones[1].Last = 15; }, "zones end"},
      {"spare eats track", [](auto& s) { s.SpareSectors = 25; }, "spare"},
      {"reserved outside", [](auto& s) { s.Reserved = {{15, 25}}; }, "not within"},
      {"reserved overlap", [](auto& s) { s.Reserved = {{2, 5}, {4, 6}}; }, "overlap"},
      {"all reserved", [](auto& s) { s.Reserved = {{0, 19}}; }, "no user cylinders"},
      {"too many zones",
       [](auto& s) {
         s.Zones.clear();
         // Ten zones of two cylinders cover 0 to 19 without a gap, leaving their number as the
         // only thing wrong.
         for (uint32_t i = 0; i < 10; ++i) s.Zones.push_back({i * 2, i * 2 + 1, 30});
       },
       "zones"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    simdrive::GeometrySpec layout;
    layout.Cylinders = 20;
    layout.Heads = 2;
    layout.Rpm = 5400;
    layout.SpareSectors = 1;
    layout.Zones = {{0, 9, 30}, {10, 19, 25}};
    c.Change(layout);
    simdrive::Geometry g;
    std::string error;
    EXPECT_FALSE(simdrive::Geometry::Build(layout, g, error));
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace simtest
