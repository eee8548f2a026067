// The drive's defect management: the factory P list, blocks laid out around the
// defects, REASSIGN BLOCKS, FORMAT UNIT, MANAGE PRIMARY and READ DEFECT DATA, and
// all of it kept in nvram.
#include <algorithm>
#include <set>
#include <tuple>

#include "defects.h"
#include "support.h"
#include "target.h"

namespace simtest {
namespace {

using simdrive::Chs;
using simdrive::DefectEntry;
using simdrive::Place;
using simdrive::TrackUse;

// Stands in the Sector field of an entry that names a whole track. The lists carry the sector in
// four bytes, so it travels as FF FF FF FF.
constexpr uint32_t kWhole = 0xFFFFFFFF;

// The drive from the inside: loaded as a drive is at power on.
std::unique_ptr<simdrive::Target> Load(const fs::path& dir) {
  auto t = std::make_unique<simdrive::Target>();
  std::string error;
  // The clock stands still at zero. A failed expectation does not end the test here, so the caller
  // still gets a target and the message tells why the load failed.
  EXPECT_TRUE(simdrive::LoadTarget(*t, dir, [] { return uint64_t{0}; }, error)) << error;
  return t;
}

std::unique_ptr<simdrive::Target> Made(const fs::path& dir, const std::string& product, uint32_t blocks) {
  std::string error;
  EXPECT_TRUE(simdrive::CreateDrive(dir, Options(product, blocks), error)) << error;
  return Load(dir);
}

// Byte 2 asks for the P list (0x10), the G list (0x08) or both, in format 5, physical sector. The
// allocation length caps the bytes returned, not the length the header reports.
Cdb ReadDefectData(bool primary, bool grown, uint16_t allocation) {
  Cdb c = Cdb10(0x37, 0, 0, allocation);
  c[2] = static_cast<uint8_t>((primary ? 0x10 : 0) | (grown ? 0x08 : 0) | 5);
  return c;
}

std::vector<DefectEntry> Entries(std::span<const uint8_t> data) {
  std::vector<DefectEntry> out;
  const size_t length = BE(data, 2, 2);
  // Two limits hold at once, the length in the header and the bytes really there, so a reply cut
  // short yields only whole entries. A length of 16 gives entries at 4 and 12; one at 20 would end
  // beyond 4 + 16.
  for (size_t at = 4; at + 8 <= 4 + length && at + 8 <= data.size(); at += 8) {
    out.push_back({static_cast<uint32_t>(BE(data, at, 3)), data[at + 3], static_cast<uint32_t>(BE(data, at + 4, 4))});
  }
  return out;
}

std::vector<DefectEntry> List(Drive& d, bool primary, bool grown) {
  std::vector<uint8_t> data(65535, 0);
  EXPECT_EQ(Condition(Exec(d, ReadDefectData(primary, grown, 65535), data)), "GOOD");
  return Entries(data);
}

// A parameter list of defect entries, or of block addresses (4 bytes each).
std::vector<uint8_t> DefectList(const std::vector<DefectEntry>& entries, uint8_t flags = 0) {
  // Four header bytes, then for each entry cylinder (3), head (1) and sector (4). The length at
  // byte 2 leaves out the header: two entries make 20 bytes and a length of 16. Without entries
  // the header remains, which is still a list.
  std::vector<uint8_t> out(4 + 8 * entries.size(), 0);
  out[1] = flags;
  PutBE(out, 2, 2, 8 * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    PutBE(out, 4 + 8 * i, 3, entries[i].Cylinder);
    out[4 + 8 * i + 3] = entries[i].Head;
    PutBE(out, 4 + 8 * i + 4, 4, entries[i].Sector);
  }
  return out;
}

std::vector<uint8_t> BlockList(const std::vector<uint32_t>& blocks) {
  std::vector<uint8_t> out(4 + 4 * blocks.size(), 0);
  PutBE(out, 2, 2, 4 * blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) PutBE(out, 4 + 4 * i, 4, blocks[i]);
  return out;
}

Cdb Reassign() { return Cdb6(0x07); }
// FORMAT UNIT with a parameter list (FmtData), the complete-list bit as given.
Cdb FormatUnit(bool cmpLst) { return Cdb6(0x04, static_cast<uint8_t>(0x10 | (cmpLst ? 0x08 : 0) | 5)); }
// The two bits choose the action: a list without the complete bit extends the P list, a list with
// it replaces the P list, neither bit deletes it, and the complete bit alone is refused.
Cdb ManagePrimary(bool supplied, bool complete, uint8_t format = 5) {
  return Cdb10(0xFD, static_cast<uint8_t>((supplied ? 0x10 : 0) | (complete ? 0x08 : 0) | format), 0, 0);
}

std::string ReadBlock(Drive& d, uint32_t lba) {
  std::vector<uint8_t> data(512);
  return Condition(Exec(d, Read10(lba, 1), data));
}

// Where the drive says a block is: physical cylinder, head, sector.
Chs PhysicalOf(Drive& d, uint32_t lba) {
  // A Translate Address page (0x40) with 10 bytes after its header. Byte 4 stays 0, so the address
  // given is a logical block; byte 5 asks for format 5, physical sector. The answer comes back
  // from byte 6 on, where the block went in.
  std::vector<uint8_t> page(14, 0);
  page[0] = 0x40;
  page[3] = 10;
  page[5] = 5;
  PutBE(page, 6, 4, lba);
  // RECEIVE DIAGNOSTIC below fetches the result of this page, so no other diagnostic may come
  // between the two.
  EXPECT_EQ(Condition(d.Execute(0, SendDiagnostic(0x10, 14), page, DataDirection::ToDevice)), "GOOD");
  std::vector<uint8_t> result(14, 0);
  EXPECT_EQ(Condition(Exec(d, ReceiveDiagnostic(14), result)), "GOOD");
  return {static_cast<uint32_t>(BE(result, 6, 3)), result[9], static_cast<uint32_t>(BE(result, 10, 4))};
}

// A drive on a clock the test moves: a format keeps the drive busy for the time it
// takes, and the test lets that time pass as a waiting initiator would.
struct ClockedDrive {
  // The fault lines go into the ini before the drive is opened again, as it is read on opening.
  // The clock function holds this, so the object must not move while the drive is open.
  ClockedDrive(const fs::path& dir, const simdrive::CreateOptions& options, const std::string& faults = "") {
    EXPECT_NE(MakeDrive(dir, options), nullptr);
    if (!faults.empty()) AddToIni(dir, faults);
    Drive.reset();
    Drive = OpenDrive(dir, [this] { return Now; });
    if (Drive) ClearPowerOnAttention(*Drive);
  }
  simdrive::Drive& operator*() { return *Drive; }
  // Hands back the outcome it was given, so it can be wrapped round a command inside an
  // expectation. Without it the next command would meet a drive still formatting.
  Outcome Wait(const Outcome& o) {
    Now += o.ServiceMs;
    return o;
  }
  uint64_t Now = 1000;
  std::unique_ptr<simdrive::Drive> Drive;
};

bool operator==(const DefectEntry& e, const Chs& p) {
  return e.Cylinder == p.Cylinder && e.Head == p.Head && e.Sector == p.Sector;
}

// Counts the entries by the use of their track and by single sector or whole track. The minimums
// and the two exact counts add up to 25 entries, within the 24 to 48 allowed for the list.
TEST(FactoryList, AFewDozenDefectsOnEveryKindOfTrackTheSameForEveryDriveOfAMake) {
  TempDir one, two;
  const auto t = Made(one.Path(), "ZQ1045S", 4000);
  const auto& list = t->Nvram.PrimaryDefects;
  EXPECT_GE(list.size(), 24u);
  EXPECT_LE(list.size(), 48u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  EXPECT_TRUE(t->Nvram.GrownDefects.empty());
  std::map<std::pair<TrackUse, bool>, int> kinds;  // track use, whole track
  for (const auto& e : list) kinds[{simdrive::UseOfTrack(*t, e.Cylinder, e.Head), e.Sector == kWhole}]++;
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments. A
  // kind that never occurred reads as 0 and fails.
  EXPECT_GE((kinds[{TrackUse::User, false}]), 20);
  EXPECT_GE((kinds[{TrackUse::User, true}]), 1);
  EXPECT_GE((kinds[{TrackUse::Spare, false}]), 1);
  EXPECT_GE((kinds[{TrackUse::Spare, true}]), 1);
  EXPECT_EQ((kinds[{TrackUse::Log, false}]), 1);
  EXPECT_EQ((kinds[{TrackUse::Maintenance, false}]), 1);
  // Class A: the log track is 776 head 0, the maintenance track cylinder 795.
  EXPECT_EQ(simdrive::UseOfTrack(*t, 776, 0), TrackUse::Log);
  EXPECT_EQ(simdrive::UseOfTrack(*t, 776, 1), TrackUse::Spare);
  EXPECT_EQ(simdrive::UseOfTrack(*t, 795, 9), TrackUse::Maintenance);
  EXPECT_EQ(simdrive::UseOfTrack(*t, 800, 0), TrackUse::User);
  EXPECT_EQ(Made(two.Path(), "ZQ1045S", 4000)->Nvram.PrimaryDefects, list);
}

TEST(FactoryList, ClassBReservedTracks) {
  TempDir dir;
  const auto t = Made(dir.Path(), "ZQ1120S", 4000);
  EXPECT_EQ(simdrive::UseOfTrack(*t, 0, 2), TrackUse::DefectList);
  EXPECT_EQ(simdrive::UseOfTrack(*t, 0, 3), TrackUse::Log);
  EXPECT_EQ(simdrive::UseOfTrack(*t, 0, 4), TrackUse::Spare);
  EXPECT_EQ(simdrive::UseOfTrack(*t, 8, 7), TrackUse::Spare);
  EXPECT_EQ(simdrive::UseOfTrack(*t, 9, 0), TrackUse::Maintenance);
  EXPECT_EQ(simdrive::UseOfTrack(*t, 10, 0), TrackUse::User);
}

// Every block on the tracks that hold defects has a sector of its own, which
// holds it and is no flaw; no sector the list names holds a block.
void CheckLayout(const simdrive::Target& t) {
  const auto& g = t.Geometry;
  // Filled across all the tracks visited, so it also catches blocks of different tracks sent to
  // one spare sector.
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> used;
  for (const auto& e : t.Nvram.PrimaryDefects) {
    const uint32_t sectors = g.ZoneOf(e.Cylinder).SectorsPerTrack;
    for (uint32_t s = 0; s < sectors; ++s) {
      const Chs p{e.Cylinder, e.Head, s};
      if (e.Sector == kWhole || e.Sector == s) {
        EXPECT_FALSE(g.BlockAt(p)) << e.Cylinder << "/" << int{e.Head} << "/" << s;
        EXPECT_NE(g.Classify(p), Place::User);
      }
      // The natural block is the one this place would hold without defects. A defective sector is
      // not skipped here, since its block must have found a place elsewhere.
      const auto own = g.NaturalBlockAt(p);
      if (!own) continue;
      const Chs at = simdrive::PhysicalOfBlock(t, *own);
      // The way back must agree: a move known to the lookup by block but not to the lookup by
      // place shows here.
      EXPECT_EQ(g.BlockAt(at), own);
      EXPECT_FALSE(t.Defects.Factory.IsRetired(at));
      EXPECT_TRUE(used.insert({at.Cylinder, at.Head, at.Sector}).second) << "two blocks at one sector";
    }
  }
}

TEST(Layout, BlocksGoAroundTheDefectsOfEveryClass) {
  for (const char* product : {"ZQ1045S", "ZQ1120S", "ZQ2085S", "ZQ3250S", "OTHER"}) {
    SCOPED_TRACE(product);
    TempDir dir;
    const auto t = Made(dir.Path(), product, 0);
    EXPECT_TRUE(t->Defects.AsFactory);
    CheckLayout(*t);
  }
}

TEST(Layout, OnATrackWithSparesTheBlocksSlipPastADefectiveSector) {
  TempDir dir;
  const auto t = Made(dir.Path(), "ZQ2085S", 0);  // one spare sector per track
  const auto& list = t->Nvram.PrimaryDefects;
  // A user track with a single defective sector on it.
  const auto it = std::find_if(list.begin(), list.end(), [&](const DefectEntry& e) {
    // The count includes the entry itself, so 1 means it is alone on its track, as the shift by
    // one sector expected below requires.
    const auto same = std::count_if(list.begin(), list.end(), [&](const DefectEntry& o) {
      return o.Cylinder == e.Cylinder && o.Head == e.Head;
    });
    // A flaw in the track's spare sector is left out, because it moves no block and the slip would
    // go untested.
    return same == 1 && e.Sector != kWhole && simdrive::UseOfTrack(*t, e.Cylinder, e.Head) == TrackUse::User &&
           e.Sector < t->Geometry.UserSectors(t->Geometry.ZoneOf(e.Cylinder));
  });
  ASSERT_NE(it, list.end());
  const auto& g = t->Geometry;
  const uint32_t userSectors = g.UserSectors(g.ZoneOf(it->Cylinder));
  for (uint32_t s = 0; s < userSectors; ++s) {
    const uint64_t block = *g.NaturalBlockAt({it->Cylinder, it->Head, s});
    const Chs at = simdrive::PhysicalOfBlock(*t, block);
    // With the flaw at sector 7, the blocks of 0 to 6 stay, that of 7 goes to 8, and the last
    // lands in the spare sector.
    EXPECT_EQ(at, (Chs{it->Cylinder, it->Head, s < it->Sector ? s : s + 1})) << s;
  }
}

TEST(Layout, AWholeDefectiveUserTrackMovesToASpareTrack) {
  TempDir dir;
  const auto t = Made(dir.Path(), "ZQ1045S", 0);
  const auto& list = t->Nvram.PrimaryDefects;
  const auto it = std::find_if(list.begin(), list.end(), [&](const DefectEntry& e) {
    return e.Sector == kWhole && simdrive::UseOfTrack(*t, e.Cylinder, e.Head) == TrackUse::User;
  });
  ASSERT_NE(it, list.end());
  const auto& g = t->Geometry;
  std::set<std::pair<uint32_t, uint32_t>> tracks;
  for (uint32_t s = 0; s < g.UserSectors(g.ZoneOf(it->Cylinder)); ++s) {
    const Chs at = simdrive::PhysicalOfBlock(*t, *g.NaturalBlockAt({it->Cylinder, it->Head, s}));
    EXPECT_EQ(simdrive::UseOfTrack(*t, at.Cylinder, at.Head), TrackUse::Spare);
    // The sector number is kept, and the single track in the set at the end shows that the blocks
    // moved together.
    EXPECT_EQ(at.Sector, s);
    tracks.insert({at.Cylinder, at.Head});
  }
  EXPECT_EQ(tracks.size(), 1u);
}

TEST(Reassign, AnUnreadableBlockReadsCleanlyAfterwardsAndItsOldSectorJoinsTheGList) {
  TempDir dir;
  // The fault is set by block number but belongs to the sector that held the block: after the
  // reassignment block 100 reads well, and once the old layout is back so is the flaw.
  ClockedDrive d(dir.Path(), Options("ZQ2085S"), "medium_error = 100");
  EXPECT_EQ(ReadBlock(*d, 100), "3/11/00");
  const Chs before = PhysicalOf(*d, 100);
  auto list = BlockList({100});
  ASSERT_EQ(Condition(Send(*d, Reassign(), list)), "GOOD");
  auto grown = List(*d, false, true);
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_TRUE(grown[0] == before);
  EXPECT_EQ(ReadBlock(*d, 100), "GOOD");
  const Chs after = PhysicalOf(*d, 100);
  EXPECT_FALSE(after == before);
  // What the drive keeps is there after a power cycle.
  d.Drive.reset();
  d.Drive.reset();
  d.Drive = OpenDrive(dir.Path(), [&] { return d.Now; });
  ClearPowerOnAttention(*d);
  EXPECT_EQ(ReadBlock(*d, 100), "GOOD");
  EXPECT_EQ(PhysicalOf(*d, 100), after);
  EXPECT_EQ(List(*d, false, true).size(), 1u);
  // Dropping the G list puts the block back on its flaw.
  auto header = DefectList({}, 0xA0);
  // The complete bit says the list sent is the whole G list; as it is empty, nothing of the old
  // one is left.
  ASSERT_EQ(Condition(d.Wait(Send(*d, FormatUnit(true), header))), "GOOD");
  EXPECT_TRUE(List(*d, false, true).empty());
  EXPECT_EQ(ReadBlock(*d, 100), "3/11/00");
}

TEST(Reassign, RefusesBadListsAndLeavesTheGListAlone) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  auto outside = BlockList({5, 20000});
  // Block 5 is valid, yet the whole command is refused for 20000. The empty G list checked further
  // down shows that block 5 was not moved on the way.
  const Outcome o = Send(*d, Reassign(), outside);
  EXPECT_EQ(Condition(o), "5/21/00");
  EXPECT_EQ(Info(o), 20000u);
  auto ragged = BlockList({5, 6});
  ragged[3] = 6;
  EXPECT_EQ(Condition(Send(*d, Reassign(), ragged)), "5/26/00");
  auto shortData = BlockList({5, 6});
  shortData.resize(8);  // the list says 8 bytes of addresses, 4 arrive
  EXPECT_EQ(Condition(Send(*d, Reassign(), shortData)), "B/4B/00");
  EXPECT_TRUE(List(*d, false, true).empty());
  auto two = BlockList({7, 8});
  ASSERT_EQ(Condition(Send(*d, Reassign(), two)), "GOOD");
  EXPECT_EQ(List(*d, false, true).size(), 2u);
}

TEST(Format, CertificationFindsTheFlawsAndWorksThemAround) {
  TempDir dir;
  ClockedDrive d(dir.Path(), Options("ZQ2085S"), "medium_error = 50-52");
  // Certification on (DCRT clear), the G list kept.
  auto header = DefectList({}, 0x80);
  // Without the complete bit the G list is kept and certification adds to it, one entry each for
  // blocks 50, 51 and 52.
  ASSERT_EQ(Condition(d.Wait(Send(*d, FormatUnit(false), header))), "GOOD");
  EXPECT_EQ(List(*d, false, true).size(), 3u);
  for (uint32_t lba = 48; lba < 56; ++lba) EXPECT_EQ(ReadBlock(*d, lba), "GOOD") << lba;
  // Without certification and without the G list the flaws are back.
  header = DefectList({}, 0xA0);
  ASSERT_EQ(Condition(d.Wait(Send(*d, FormatUnit(true), header))), "GOOD");
  EXPECT_TRUE(List(*d, false, true).empty());
  EXPECT_EQ(ReadBlock(*d, 51), "3/11/00");
}

TEST(Format, ErasesTheMediumAndAddsTheDefectsItIsSent) {
  TempDir dir;
  ClockedDrive d(dir.Path(), Options("ZQ2085S"));
  std::vector<uint8_t> data(512, 0x5A);
  ASSERT_EQ(Condition((*d).Execute(0, Write10(10, 1), data, DataDirection::ToDevice)), "GOOD");
  auto list = DefectList({{100, 2, 7}, {100, 2, 7}, {200, 1, kWhole}}, 0xA0);
  ASSERT_EQ(Condition(d.Wait(Send(*d, FormatUnit(false), list))), "GOOD");
  const auto grown = List(*d, false, true);
  ASSERT_EQ(grown.size(), 2u);
  EXPECT_EQ(grown[0], (DefectEntry{100, 2, 7}));
  EXPECT_EQ(grown[1], (DefectEntry{200, 1, kWhole}));
  // Filled with ones, so the zeros compared below must have come from the drive and not from the
  // buffer.
  std::vector<uint8_t> back(512, 1);
  ASSERT_EQ(Condition(Exec(*d, Read10(10, 1), back)), "GOOD");
  EXPECT_EQ(back, std::vector<uint8_t>(512, 0));
  // A list entry that is no place on the drive, or options the drive does not have.
  auto bad = DefectList({{100, 2, 7}, {100, 9, 0}}, 0xA0);
  const Outcome o = Send(*d, FormatUnit(false), bad);
  EXPECT_EQ(Condition(o), "5/26/00");
  // Bytes 16 and 17 of the sense data hold the field pointer, counted from the start of the list:
  // 4 for the header, 8 for the first entry and 3 for the cylinder make 15.
  EXPECT_EQ(BE(o.Sense, 16, 2), 4u + 8 + 3);  // the head of the second entry
  auto pattern = DefectList({}, 0x88);
  EXPECT_EQ(Condition(Send(*d, FormatUnit(false), pattern)), "5/26/00");
  EXPECT_EQ(Condition(Exec(*d, Cdb6(0x04, 0x08))), "5/24/00");  // a complete list without a list
  EXPECT_EQ(List(*d, false, true), grown);
}

// The tracks that hold the drive's blocks, from the last block's logical address.
uint64_t TracksOf(Drive& d, const fs::path& dir) {
  std::vector<uint8_t> cap(8, 0);
  EXPECT_EQ(Condition(Exec(d, ReadCapacity(), cap)), "GOOD");
  std::vector<uint8_t> page(14, 0);
  page[0] = 0x40;
  page[3] = 10;
  page[5] = 6;
  PutBE(page, 6, 4, BE(cap, 0, 4));
  EXPECT_EQ(Condition(d.Execute(0, SendDiagnostic(0x10, 14), page, DataDirection::ToDevice)), "GOOD");
  std::vector<uint8_t> r(14, 0);
  EXPECT_EQ(Condition(Exec(d, ReceiveDiagnostic(14), r)), "GOOD");
  // Cylinders and heads count from 0, hence the 1: with 4 heads, a last block on cylinder 2, head
  // 1 gives 2 * 4 + 1 + 1 = 10 tracks.
  return BE(r, 6, 3) * ReadIniGeometry(dir).Heads + r[9] + 1;
}

TEST(Format, TakesARevolutionPerTrackAndIsNotReadyMeanwhile) {
  TempDir dir;
  ClockedDrive d(dir.Path(), Options("ZQ2085S"));
  // Whole microseconds, 11111 here. The checks multiply by the tracks before dividing down to
  // milliseconds, so that division rounds once and not per track: 900 tracks give 9999 ms.
  const uint64_t revolutionUs = 60000000 / 5400;  // the default model turns at 5400 rpm
  const uint64_t tracks = TracksOf(*d, dir.Path());
  auto header = DefectList({}, 0xA0);
  Outcome o = d.Wait(Send(*d, FormatUnit(true), header));
  EXPECT_EQ(Condition(o), "GOOD");
  EXPECT_EQ(o.ServiceMs, tracks * revolutionUs / 1000);
  header = DefectList({}, 0x80);  // certifying reads every track once more
  o = d.Wait(Send(*d, FormatUnit(true), header));
  EXPECT_EQ(o.ServiceMs, 2 * tracks * revolutionUs / 1000);

  // With Immed the command ends at once and the drive formats on.
  header = DefectList({}, 0xA2);
  // Not wrapped in Wait, so the clock still stands at the start of the format when the test moves
  // it half way.
  o = Send(*d, FormatUnit(true), header);
  EXPECT_EQ(Condition(o), "GOOD");
  EXPECT_LT(o.ServiceMs, 100u);
  d.Now += tracks * revolutionUs / 2000;  // half way
  o = Exec(*d, TestUnitReady());
  EXPECT_EQ(Condition(o), "2/04/04");
  EXPECT_EQ(o.Sense[15], 0x80);  // progress indication
  // Progress is counted in 65536ths, so half is 32768; the margin takes up rounding.
  EXPECT_NEAR(static_cast<double>(BE(o.Sense, 16, 2)), 32768.0, 200.0);
  EXPECT_EQ(ReadBlock(*d, 0), "2/04/04");
  std::vector<uint8_t> sense(64, 0);
  ASSERT_EQ(Condition(Exec(*d, RequestSense(64), sense)), "GOOD");
  EXPECT_EQ(sense[2] & 0x0F, 2);
  EXPECT_EQ(sense[12], 0x04);
  EXPECT_EQ(sense[13], 0x04);
  d.Now += tracks * revolutionUs / 1000;
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");
}

TEST(Format, ASlowDriveFormatsInItsSlowTime) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path()), nullptr);
  AddToIni(dir.Path(), "slow_ms = 30");
  auto d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  auto header = DefectList({}, 0xA0);
  const Outcome o = Send(*d, FormatUnit(true), header);
  EXPECT_EQ(Condition(o), "GOOD");
  // The fixed time replaces the one worked out from tracks and revolutions; it is not added to it.
  EXPECT_EQ(o.ServiceMs, 30u);
}

TEST(ManagePrimary, DeletesKeepsReplacesOrExtendsThePList) {
  TempDir dir;
  ClockedDrive d(dir.Path(), Options("ZQ2085S", 0));
  const auto factory = List(*d, true, false);
  ASSERT_FALSE(factory.empty());
  // K: an empty list, kept as it is.
  auto empty = DefectList({});
  ASSERT_EQ(Condition(d.Wait(Send(*d, ManagePrimary(true, false), empty))), "GOOD");
  EXPECT_EQ(List(*d, true, false), factory);
  // N: replaced, in the drive's order; a G-list entry now in the P list leaves the G list.
  auto grown = BlockList({300});
  ASSERT_EQ(Condition(Send(*d, Reassign(), grown)), "GOOD");
  const DefectEntry moved = List(*d, false, true).at(0);
  // The entries are out of order, 900 before 120, and must come back sorted. The moved one is in
  // the G list at this point and may not stay in both.
  auto fresh = DefectList({{900, 3, 5}, moved, {120, 1, kWhole}});
  ASSERT_EQ(Condition(d.Wait(Send(*d, ManagePrimary(true, true), fresh))), "GOOD");
  std::vector<DefectEntry> sorted = {{900, 3, 5}, moved, {120, 1, kWhole}};
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(List(*d, true, false), sorted);
  EXPECT_TRUE(List(*d, false, true).empty());
  // A: extended.
  auto more = DefectList({{950, 0, 0}});
  ASSERT_EQ(Condition(d.Wait(Send(*d, ManagePrimary(true, false), more))), "GOOD");
  EXPECT_EQ(List(*d, true, false).size(), 4u);
  // D: deleted; the factory's flaws then lie under blocks again.
  ASSERT_EQ(Condition(d.Wait(Exec(*d, ManagePrimary(false, false)))), "GOOD");
  EXPECT_TRUE(List(*d, true, false).empty());
  d.Drive.reset();
  const auto t = Load(dir.Path());
  int flawsUnderBlocks = 0;
  for (const auto& e : factory) {
    if (e.Sector == kWhole) continue;
    const auto block = t->Geometry.BlockAt({e.Cylinder, e.Head, e.Sector});
    // Flaws where no block lies, or past the drive's capacity, cannot be shown by reading a block.
    if (!block || *block >= t->Blocks()) continue;
    EXPECT_TRUE(simdrive::FirstUnreadableBlock(*t, *block, 1)) << *block;
    ++flawsUnderBlocks;
  }
  EXPECT_GE(flawsUnderBlocks, 20);
}

TEST(Format, CertificationWithoutThePListFindsTheFactorysFlaws) {
  TempDir dir;
  ClockedDrive d(dir.Path(), Options("ZQ2085S", 0));
  const auto factory = List(*d, true, false);
  ASSERT_EQ(Condition(d.Wait(Exec(*d, ManagePrimary(false, false)))), "GOOD");
  auto header = DefectList({}, 0x80);  // certify, keep the (empty) G list
  ASSERT_EQ(Condition(d.Wait(Send(*d, FormatUnit(false), header))), "GOOD");
  const auto grown = List(*d, false, true);
  const auto t = Load(dir.Path());
  const auto& g = t->Geometry;
  size_t userFlaws = 0;
  // Works out how many single sectors certification should list: 1 for a flawed sector, and each
  // user sector of a track flawed as a whole, so 50 for a track with 50. Flaws outside the user
  // sectors do not count.
  for (const auto& e : factory) {
    if (simdrive::UseOfTrack(*t, e.Cylinder, e.Head) != TrackUse::User) continue;
    const uint32_t sectors = e.Sector == kWhole ? g.UserSectors(g.ZoneOf(e.Cylinder)) : 1;
    if (e.Sector == kWhole || e.Sector < g.UserSectors(g.ZoneOf(e.Cylinder))) userFlaws += sectors;
  }
  EXPECT_EQ(grown.size(), userFlaws);
  for (const auto& e : grown) {
    // The count alone could match with wrong places, so each grown entry is traced back to the
    // factory list, where a whole-track entry covers any sector of its track.
    const bool named = std::any_of(factory.begin(), factory.end(), [&](const DefectEntry& f) {
      return f.Cylinder == e.Cylinder && f.Head == e.Head && (f.Sector == kWhole || f.Sector == e.Sector);
    });
    EXPECT_TRUE(named) << e.Cylinder << "/" << int{e.Head} << "/" << e.Sector;
  }
}

TEST(ManagePrimary, RefusesWhatIsNoDefectList) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  const auto before = List(*d, true, false);
  struct Case {
    const char* What;
    std::vector<uint8_t> List;
    simtest::Cdb Cdb;
    std::string Condition;
    int Pointer;
  };
  const uint32_t cylinders = ReadIniGeometry(dir.Path()).Cylinders;
  auto ragged = DefectList({{1, 1, 1}});
  ragged[3] = 12;
  // Padded to 16 bytes so that all 12 bytes announced arrive; the refusal is then about the
  // length, not about missing data.
  ragged.resize(16);
  // Pointers count from 0 within the CDB or the list. In the list the length is at 2, the first
  // entry has its head at 7 and its sector at 8, and the second entry starts at 12. Cylinders
  // count from 0, so the cylinder count itself is the first number beyond the drive.
  const Case cases[] = {
      {"a cylinder beyond the drive", DefectList({{1, 1, 1}, {cylinders, 0, 0}}), ManagePrimary(true, true), "5/26/00", 12},
      {"a head beyond the drive", DefectList({{1, 9, 1}}), ManagePrimary(true, true), "5/26/00", 7},
      {"a sector beyond the track", DefectList({{1, 1, 5000}}), ManagePrimary(true, false), "5/26/00", 8},
      {"a length of no whole entries", ragged, ManagePrimary(true, true), "5/26/00", 2},
      {"another list format", DefectList({{1, 1, 1}}), ManagePrimary(true, true, 4), "5/24/00", 1},
      {"a complete list without a list", {}, ManagePrimary(false, true), "5/24/00", 1},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.What);
    const Outcome o = Send(*d, c.Cdb, c.List);
    EXPECT_EQ(Condition(o), c.Condition);
    EXPECT_EQ(BE(o.Sense, 16, 2), static_cast<uint64_t>(c.Pointer));
  }
  EXPECT_EQ(List(*d, true, false), before);
}

TEST(ReadDefectData, PListGListOrBothWithTheHeaderSayingWhich) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  auto blocks = BlockList({40, 41});
  ASSERT_EQ(Condition(Send(*d, Reassign(), blocks)), "GOOD");
  const auto primary = List(*d, true, false);
  const auto grown = List(*d, false, true);
  ASSERT_EQ(grown.size(), 2u);
  auto both = primary;
  both.insert(both.end(), grown.begin(), grown.end());
  // The two lists follow each other, P before G, and are not merged into one order.
  EXPECT_EQ(List(*d, true, true), both);
  // Four bytes: the header alone, with the whole length.
  std::vector<uint8_t> header(4, 0);
  ASSERT_EQ(Condition(Exec(*d, ReadDefectData(true, true, 4), header)), "GOOD");
  // 0x10 for P, 0x08 for G and 5 for the format, the same bits as in CDB byte 2.
  EXPECT_EQ(header[1], 0x1D);
  EXPECT_EQ(BE(header, 2, 2), 8 * both.size());
  ASSERT_EQ(Condition(Exec(*d, ReadDefectData(false, true, 4), header)), "GOOD");
  EXPECT_EQ(header[1], 0x0D);
  EXPECT_EQ(BE(header, 2, 2), 16u);
}

}  // namespace
}  // namespace simtest
