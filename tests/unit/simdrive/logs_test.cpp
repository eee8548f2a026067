// The drive's logs as ACCESS LOG (F2h) returns them: counters per head and for
// the volume, the data error log filled by read errors, the hardware error log,
// the select flag, clearing, and all of it kept in nvram.
#include "support.h"

namespace simtest {
namespace {

// Provokes errors and block transfers on a simulated drive, then reads its log back and checks the
// entries. Faults come from lines added to the drive's ini before it is opened. The ACCESS LOG
// answer is split into typed entries, which the tests filter by type: 1 for counters, 2 for data
// errors, 3 for hardware errors. Byte 1 of the command carries the options, 2 to clear and 1 for
// physical addresses. Tests of persistence destroy the drive object and open a new one on the same
// directory.
Cdb AccessLog(uint16_t allocation, bool clear = false, bool physical = false) {
  return Cdb10(0xF2, static_cast<uint8_t>((clear ? 2 : 0) | (physical ? 1 : 0)), 0, allocation);
}

// One log entry as sent: a type byte, a length byte that counts only the data, then the data kept
// here.
struct Entry {
  uint8_t Type;
  std::vector<uint8_t> Data;
};

// Walks the answer entry by entry from its length field. Failures are reported with EXPECT because
// ASSERT cannot be used in a function that returns a value.
std::vector<Entry> ReadLog(Drive& d, bool physical = false) {
  std::vector<uint8_t> data(8192, 0);
  EXPECT_EQ(Condition(Exec(d, AccessLog(8192, false, physical), data)), "GOOD");
  std::vector<Entry> entries;
  // The length in bytes 2-3 leaves out the 4-byte header. A length of 152 puts the end at offset
  // 156.
  const size_t end = 4 + BE(data, 2, 2);
  for (size_t at = 4; at + 2 <= end;) {
    const size_t n = data[at + 1];
    entries.push_back({data[at], std::vector<uint8_t>(data.begin() + at + 2, data.begin() + at + 2 + n)});
    // Steps over type, length and data: 14 bytes for a counter entry with 12 data bytes, 12 for a
    // data error with 10.
    at += 2 + n;
  }
  return entries;
}

std::vector<Entry> OfType(const std::vector<Entry>& all, uint8_t type) {
  std::vector<Entry> out;
  for (const auto& e : all) {
    if (e.Type == type) out.push_back(e);
  }
  return out;
}

std::string ReadBlocks(Drive& d, uint32_t lba, uint16_t count) {
  std::vector<uint8_t> data(count * 512u);
  return Condition(Exec(d, Read10(lba, count), data));
}

// The fault lines must be in the ini before OpenDrive. The power-on attention is cleared so that
// the first command of a test meets the fault and not 6/29/00. Gives null if the drive does not
// open, hence the callers' ASSERT.
std::unique_ptr<Drive> DriveWith(const TempDir& dir, const std::string& faults) {
  EXPECT_NE(MakeDrive(dir.Path()), nullptr);
  AddToIni(dir.Path(), faults);
  auto d = OpenDrive(dir.Path());
  if (d) ClearPowerOnAttention(*d);
  return d;
}

TEST(AccessLog, AReadErrorIsLoggedOnceWithACountAndTheDeviceErrorBytes) {
  TempDir dir;
  auto d = DriveWith(dir, "medium_error = 100");
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data(512);
  const Outcome first = Exec(*d, Read10(100, 1), data);
  ASSERT_EQ(Condition(first), "3/11/00");
  // Blocks 98 to 101 include block 100 again, so the existing entry's count goes to 2 and no
  // second entry appears.
  EXPECT_EQ(ReadBlocks(*d, 98, 4), "3/11/00");
  const auto errors = OfType(ReadLog(*d), 2);
  ASSERT_EQ(errors.size(), 1u);
  const auto& e = errors[0].Data;
  ASSERT_EQ(e.size(), 10u);
  EXPECT_EQ(BE(e, 0, 4), 100u);
  EXPECT_EQ(e[4], 0x30);  // unrecoverable, in the data field
  EXPECT_EQ(e[5], 2);     // twice
  // The device error bytes are those of the sense data (bytes 24-27 on this generation).
  EXPECT_EQ(std::vector<uint8_t>(e.begin() + 6, e.end()),
            std::vector<uint8_t>(first.Sense.begin() + 24, first.Sense.begin() + 28));
  EXPECT_TRUE(OfType(ReadLog(*d), 3).empty());
}

TEST(AccessLog, TheSelectFlagGivesPhysicalAddresses) {
  TempDir dir;
  auto d = DriveWith(dir, "medium_error = 1000");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ReadBlocks(*d, 1000, 1), "3/11/00");
  // Where the drive keeps block 1000, by the translate-address page.
  std::vector<uint8_t> page(14, 0);
  // Translate-address page: code 40h, 10 bytes after the 4-byte header, then the supplied format
  // (0, block address) and the wanted format (5, physical sector). The block number goes in at
  // byte 6.
  page[0] = 0x40;
  page[3] = 10;
  page[5] = 5;
  PutBE(page, 6, 4, 1000);
  ASSERT_EQ(Condition(d->Execute(0, SendDiagnostic(0x10, 14), page, DataDirection::ToDevice)), "GOOD");
  std::vector<uint8_t> r(14, 0);
  ASSERT_EQ(Condition(Exec(*d, ReceiveDiagnostic(14), r)), "GOOD");
  const auto errors = OfType(ReadLog(*d, true), 2);
  ASSERT_EQ(errors.size(), 1u);
  // The log packs the address into 4 bytes: cylinder in two, head and sector in one each. The page
  // answers with cylinder in three bytes, head in one and sector in four, so the fields are
  // compared one by one.
  EXPECT_EQ(BE(errors[0].Data, 0, 2), BE(r, 6, 3));
  EXPECT_EQ(errors[0].Data[2], r[9]);
  EXPECT_EQ(errors[0].Data[3], BE(r, 10, 4));
}

TEST(AccessLog, CountersPerHeadAndForTheVolume) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  // 83 usable blocks a track: the first read of 166 fills the tracks of heads 0 and 1, and the
  // next 10 blocks fall on head 2.
  const uint32_t perTrack = 84 - 1;  // the first zone of the default model, its spare sector aside
  ASSERT_EQ(ReadBlocks(*d, 0, 2 * perTrack), "GOOD");
  ASSERT_EQ(ReadBlocks(*d, 2 * perTrack, 10), "GOOD");  // goes on where the last ended: no seek
  const auto counters = OfType(ReadLog(*d), 1);
  const uint32_t heads = ReadIniGeometry(dir.Path()).Heads;
  ASSERT_EQ(counters.size(), heads + 1u);
  // The volume's entry comes first, marked FFh in place of a head number, so head h is at
  // counters[h + 1]. Its block count is 166 + 10 = 176.
  const auto& volume = counters[0].Data;
  ASSERT_EQ(volume.size(), 12u);
  EXPECT_EQ(volume[0], 0xFF);
  EXPECT_EQ(volume[1], 1);  // one seek
  EXPECT_EQ(BE(volume, 2, 6), 2u * perTrack + 10);
  EXPECT_EQ(BE(volume, 8, 2), 0u);
  EXPECT_EQ(counters[1].Data[0], 0);
  EXPECT_EQ(BE(counters[1].Data, 2, 6), perTrack);
  EXPECT_EQ(BE(counters[2].Data, 2, 6), perTrack);
  EXPECT_EQ(BE(counters[3].Data, 2, 6), 10u);
  EXPECT_EQ(BE(counters[4].Data, 2, 6), 0u);
}

TEST(AccessLog, ClearingEmptiesTheLogsAndZeroesTheCounters) {
  TempDir dir;
  auto d = DriveWith(dir, "medium_error = 7");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ReadBlocks(*d, 0, 10), "3/11/00");
  ASSERT_EQ(OfType(ReadLog(*d), 2).size(), 1u);
  // An allocation length of 0 returns no data, yet the clear flag still takes effect.
  ASSERT_EQ(Condition(Exec(*d, AccessLog(0, true))), "GOOD");
  const auto all = ReadLog(*d);
  EXPECT_TRUE(OfType(all, 2).empty());
  for (const auto& c : OfType(all, 1)) EXPECT_EQ(BE(c.Data, 1, 11), 0u);
}

TEST(AccessLog, TheLogLengthComesWithTheFirstFourBytes) {
  TempDir dir;
  auto d = DriveWith(dir, "medium_error = 7");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ReadBlocks(*d, 7, 1), "3/11/00");
  std::vector<uint8_t> whole(8192, 0), head(4, 0);
  ASSERT_EQ(Condition(Exec(*d, AccessLog(8192), whole)), "GOOD");
  const Outcome o = Exec(*d, AccessLog(4), head);
  ASSERT_EQ(Condition(o), "GOOD");
  EXPECT_EQ(o.Transferred, 4u);
  // The length field gives the whole log even when the allocation cuts the answer, so a host can
  // ask for 4 bytes first and then size its buffer.
  EXPECT_EQ(BE(head, 2, 2), BE(whole, 2, 2));
  // Volume, 9 heads, one data error entry.
  EXPECT_EQ(BE(whole, 2, 2), 10u * 14 + 12);
}

TEST(AccessLog, LogsAndCountersOutliveAPowerCycle) {
  TempDir dir;
  auto d = DriveWith(dir, "medium_error = 33");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ReadBlocks(*d, 30, 5), "3/11/00");
  ASSERT_EQ(ReadBlocks(*d, 500, 20), "GOOD");
  const auto before = ReadLog(*d);
  ASSERT_EQ(ReadBlocks(*d, 600, 7), "GOOD");  // counted after the last write of nvram
  d.reset();
  d.reset();
  d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  const auto after = ReadLog(*d);
  ASSERT_EQ(OfType(after, 2).size(), 1u);
  EXPECT_EQ(BE(OfType(after, 2)[0].Data, 0, 4), 33u);
  // The 7 blocks read after the earlier log was taken must be in the reloaded count, so closing
  // the drive has to save its counters.
  EXPECT_EQ(BE(OfType(after, 1)[0].Data, 2, 6), BE(OfType(before, 1)[0].Data, 2, 6) + 7);
}

TEST(AccessLog, HardwareErrorsGoToTheHardwareErrorLog) {
  TempDir dir;
  // Makes opcode 2Bh, SEEK, fail with sense 4/44/00.
  auto d = DriveWith(dir, "check = 0x2B:4/44/00");
  ASSERT_NE(d, nullptr);
  const Outcome o = Exec(*d, Cdb10(0x2B, 0, 5, 0));
  ASSERT_EQ(Condition(o), "4/44/00");
  const auto errors = OfType(ReadLog(*d), 3);
  ASSERT_EQ(errors.size(), 1u);
  const auto& e = errors[0].Data;
  ASSERT_EQ(e.size(), 12u);
  EXPECT_EQ(BE(e, 0, 4), 0xFFFFFFFFu);  // no block named
  EXPECT_EQ(e[4], 0x44);                // vendor status: what the controller reported
  EXPECT_EQ(e[5], o.Sense[25]);         // device status: the drive's status register
  EXPECT_EQ(std::vector<uint8_t>(e.begin() + 8, e.end()),
            std::vector<uint8_t>(o.Sense.begin() + 24, o.Sense.begin() + 28));
}

TEST(AccessLog, AFullDataErrorLogDropsItsOldestEntries) {
  TempDir dir;
  auto d = DriveWith(dir, "medium_error = 0-299");
  ASSERT_NE(d, nullptr);
  // One block per read gives 300 distinct entries; repeated errors on one block would only raise a
  // count.
  for (uint32_t lba = 0; lba < 300; ++lba) EXPECT_EQ(ReadBlocks(*d, lba, 1), "3/11/00");
  const auto errors = OfType(ReadLog(*d), 2);
  ASSERT_EQ(errors.size(), 200u);
  // With room for 200 entries, the errors of blocks 0 to 99 are gone, and the rest stand oldest
  // first.
  EXPECT_EQ(BE(errors.front().Data, 0, 4), 100u);
  EXPECT_EQ(BE(errors.back().Data, 0, 4), 299u);
}

}  // namespace
}  // namespace simtest
