// The drive's format and how it presents itself: capacity and block length from
// the MODE SELECT block descriptor, the sector size for the next format, the
// serial number page, CHANGE CAPACITY's word sequence, CHANGE DEFINITION and
// CHANGE ID.
#include "support.h"

namespace simtest {
namespace {

constexpr uint32_t kUserBlocks512 = 1633518;  // the default model's user area in 512-byte sectors

struct Capacity {
  uint64_t LastBlock;
  uint64_t BlockLength;
};

Capacity ReadCap(Drive& d) {
  std::vector<uint8_t> data(8);
  const Outcome o = Exec(d, ReadCapacity(), data);
  EXPECT_EQ(Condition(o), "GOOD");
  return {BE(data, 0, 4), BE(data, 4, 4)};
}

// MODE SELECT(6) of a header and a block descriptor, then the pages given.
Outcome SelectFormat(Drive& d, uint32_t blocks, uint32_t blockLength, bool save,
                     const std::vector<uint8_t>& pages = {}) {
  std::vector<uint8_t> list(12, 0);
  list[3] = 8;
  PutBE(list, 5, 3, blocks);
  PutBE(list, 9, 3, blockLength);
  list.insert(list.end(), pages.begin(), pages.end());
  return d.Execute(0, ModeSelect6(static_cast<uint8_t>(list.size()), save), list, DataDirection::ToDevice);
}

std::vector<uint8_t> SensePage(Drive& d, uint8_t page, uint8_t control = 0) {
  std::vector<uint8_t> data(255, 0);
  EXPECT_EQ(Condition(Exec(d, ModeSense6(page, control), data)), "GOOD");
  return data;
}

Cdb Internal(uint16_t word, bool read = false) {
  Cdb c(10, 0);
  c[0] = 0xEF;
  c[1] = read ? 1 : 0;
  c[2] = static_cast<uint8_t>(word >> 8);
  c[3] = static_cast<uint8_t>(word);
  return c;
}

// One word of the internal processor; its status byte.
uint8_t Word(Drive& d, uint16_t word) {
  std::vector<uint8_t> reply(1, 0xEE);
  EXPECT_EQ(Condition(Exec(d, Internal(word), reply)), "GOOD");
  return reply[0];
}

std::vector<uint8_t> ReadHda(Drive& d, uint8_t address, size_t count) {
  EXPECT_EQ(Word(d, 0xE610), 7);
  EXPECT_EQ(Word(d, static_cast<uint16_t>(0xE100 | address)), 7);
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) {
    std::vector<uint8_t> reply(3, 0);
    EXPECT_EQ(Condition(Exec(d, Internal(0x2B03, true), reply)), "GOOD");
    bytes.push_back(reply[2]);
  }
  return bytes;
}

void Reset(Drive& d) {
  d.ResetDevice();
  ClearPowerOnAttention(d);
}

TEST(BlockFormat, CapacityFromTheBlockDescriptorSavedOrNot) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2085S", 0));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ReadCap(*d).LastBlock, kUserBlocks512 - 1);

  // Not saved: until the next reset.
  ASSERT_EQ(Condition(SelectFormat(*d, 300000, 512, false)), "GOOD");
  EXPECT_EQ(ReadCap(*d).LastBlock, 299999u);
  EXPECT_EQ(BE(SensePage(*d, 0), 5, 3), 300000u);
  EXPECT_EQ(BE(SensePage(*d, 0, 3), 5, 3), kUserBlocks512);  // saved: as made
  std::vector<uint8_t> block(512);
  EXPECT_EQ(Condition(Exec(*d, Read10(300000, 1), block)), "5/21/00");
  Reset(*d);
  EXPECT_EQ(ReadCap(*d).LastBlock, kUserBlocks512 - 1);

  // Saved: across resets and power cycles, in the HDA memory.
  ASSERT_EQ(Condition(SelectFormat(*d, 500000, 512, true)), "GOOD");
  Reset(*d);
  EXPECT_EQ(ReadCap(*d).LastBlock, 499999u);
  d.reset();
  d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  EXPECT_EQ(ReadCap(*d).LastBlock, 499999u);
  EXPECT_EQ(ReadHda(*d, 0x2E, 3), (std::vector<uint8_t>{0x07, 0xA1, 0x20}));
  EXPECT_EQ(BE(SensePage(*d, 0, 2), 5, 3), kUserBlocks512);  // default: as made
  EXPECT_EQ(BE(SensePage(*d, 0, 1), 5, 3), 0xFFFFFFu);       // changeable

  // The capacity it was made with is kept as "not set"; more than the user area holds is refused.
  ASSERT_EQ(Condition(SelectFormat(*d, kUserBlocks512, 512, true)), "GOOD");
  EXPECT_EQ(ReadHda(*d, 0x2E, 3), (std::vector<uint8_t>{0, 0, 0}));  // "as made" again
  EXPECT_EQ(Condition(SelectFormat(*d, kUserBlocks512 + 1, 512, false)), "5/26/00");
  EXPECT_EQ(ReadCap(*d).LastBlock, kUserBlocks512 - 1);
}

TEST(BlockFormat, TheNumberOfBlocksFieldByBlockLength) {
  struct Case {
    const char* What;
    uint32_t Blocks;
    uint32_t BlockLength;
    std::string Expect;
    uint64_t Pointer;  // the parameter list byte a refusal points at
    uint64_t LastBlock;
    uint64_t Length;
  };
  const Case cases[] = {
      {"zero: all the user area holds", 0, 512, "GOOD", 0, kUserBlocks512 - 1, 512},
      {"the capacity restated", 20000, 512, "GOOD", 0, 19999, 512},
      {"zero length keeps the length", 1000, 0, "GOOD", 0, 999, 512},
      {"two sectors a block", 0, 1024, "GOOD", 0, kUserBlocks512 / 2 - 1, 1024},
      {"the count kept at a longer block", 20000, 2048, "GOOD", 0, 19999, 2048},
      {"too many at a new length: what fits", 0xFFFFFE, 4096, "GOOD", 0, kUserBlocks512 / 8 - 1, 4096},
      {"too many at the same length", kUserBlocks512 + 1, 512, "5/26/00", 5, 19999, 512},
      {"not whole sectors", 20000, 768, "5/26/00", 9, 19999, 512},
      {"shorter than a sector", 20000, 256, "5/26/00", 9, 19999, 512},
      {"longer than the drive takes", 100, 65536, "5/26/00", 9, 19999, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    auto d = ReadyDrive(dir.Path());  // 20000 blocks of 512
    ASSERT_NE(d, nullptr);
    const Outcome o = SelectFormat(*d, c.Blocks, c.BlockLength, false);
    EXPECT_EQ(Condition(o), c.Expect);
    EXPECT_EQ(o.Status == 0 ? 0 : BE(o.Sense, 16, 2), c.Pointer);
    const Capacity cap = ReadCap(*d);
    EXPECT_EQ(cap.LastBlock, c.LastBlock);
    EXPECT_EQ(cap.BlockLength, c.Length);
  }
}

TEST(BlockFormat, LongerBlocksAreMadeOfConsecutiveSectors) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(Condition(SelectFormat(*d, 0, 1024, false)), "GOOD");
  std::vector<uint8_t> block(1024);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
  ASSERT_EQ(Condition(Send(*d, Write10(5, 1), block)), "GOOD");
  std::vector<uint8_t> back(1024, 0);
  const Outcome r = Exec(*d, Read10(5, 1), back);
  EXPECT_EQ(r.Transferred, 1024u);
  EXPECT_EQ(back, block);
  // Back at 512 bytes the block is sectors 10 and 11.
  Reset(*d);
  std::vector<uint8_t> halves(1024, 0);
  ASSERT_EQ(Condition(Exec(*d, Read10(10, 2), halves)), "GOOD");
  EXPECT_EQ(halves, block);
}

TEST(BlockFormat, BigDrivesRestateTheFullDescriptorField) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2085S", 40000000));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(BE(SensePage(*d, 0), 5, 3), 0xFFFFFFu);
  ASSERT_EQ(Condition(SelectFormat(*d, 0xFFFFFF, 512, true)), "GOOD");
  EXPECT_EQ(ReadCap(*d).LastBlock, 39999999u);
  ASSERT_EQ(Condition(SelectFormat(*d, 0xFFFFFE, 512, true)), "GOOD");
  EXPECT_EQ(ReadCap(*d).LastBlock, 0xFFFFFDu);
}

TEST(BlockFormat, TheSectorSizeWaitsForTheNextFormat) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  auto data = SensePage(*d, 3);
  std::vector<uint8_t> page(data.begin() + 12, data.begin() + 12 + 24);
  page[0] &= 0x3F;
  PutBE(page, 12, 2, 1024);
  ASSERT_EQ(Condition(SelectFormat(*d, 0, 1024, true, page)), "GOOD");
  EXPECT_EQ(BE(SensePage(*d, 3), 12 + 12, 2), 512u);  // still what the medium has
  EXPECT_EQ(ReadCap(*d).BlockLength, 1024u);
  EXPECT_EQ(ReadHda(*d, 0x2A, 4), (std::vector<uint8_t>{0x04, 0x00, 0x04, 0x00}));

  // The same size as now cancels it; a size no sector can have is refused.
  PutBE(page, 12, 2, 512);
  ASSERT_EQ(Condition(SelectFormat(*d, 0, 0, true, page)), "GOOD");
  EXPECT_EQ(ReadHda(*d, 0x2C, 2), (std::vector<uint8_t>{0, 0}));
  PutBE(page, 12, 2, 1001);
  const Outcome odd = SelectFormat(*d, 0, 0, true, page);
  EXPECT_EQ(Condition(odd), "5/26/00");
  EXPECT_EQ(BE(odd.Sense, 16, 2), 12u + 12u);
}

// Page 03h bytes 10-11 (sectors per track) and 12-13 (data bytes per sector), after
// the 4-byte header and the 8-byte block descriptor.
uint64_t SectorsPerTrack(Drive& d) { return BE(SensePage(d, 3), 12 + 10, 2); }
uint64_t SectorBytes(Drive& d) { return BE(SensePage(d, 3), 12 + 12, 2); }

TEST(BlockFormat, AFormatTakesThePendingSectorSize) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path()), nullptr);  // 20000 blocks of 512
  uint64_t now = 1000;
  auto d = OpenDrive(dir.Path(), [&now] { return now; });
  ASSERT_NE(d, nullptr);
  ClearPowerOnAttention(*d);
  const uint64_t madeSectors = SectorsPerTrack(*d);
  ASSERT_EQ(SectorBytes(*d), 512u);
  std::vector<uint8_t> pattern(512, 0x5A);
  ASSERT_EQ(Condition(Exec(*d, Write10(7, 1), pattern)), "GOOD");

  auto data = SensePage(*d, 3);
  std::vector<uint8_t> page(data.begin() + 12, data.begin() + 12 + 24);
  page[0] &= 0x3F;
  PutBE(page, 12, 2, 1024);
  ASSERT_EQ(Condition(SelectFormat(*d, 20000, 512, false, page)), "GOOD");
  EXPECT_EQ(SectorBytes(*d), 512u);
  EXPECT_EQ(SectorsPerTrack(*d), madeSectors);
  EXPECT_EQ(ReadCap(*d).LastBlock, 19999u);
  EXPECT_EQ(ReadCap(*d).BlockLength, 512u);

  const Outcome format = Exec(*d, Cdb6(0x04));
  ASSERT_EQ(Condition(format), "GOOD");
  now += format.ServiceMs + 1;
  // The track keeps its raw bytes (sector overhead 64 on this model).
  const uint64_t relaid = madeSectors * (512 + 64) / (1024 + 64);
  EXPECT_LT(relaid, madeSectors);
  EXPECT_EQ(SectorBytes(*d), 1024u);
  EXPECT_EQ(SectorsPerTrack(*d), relaid);
  // 512 bytes is no whole number of 1024-byte sectors: a block becomes one sector,
  // and the drive keeps the bytes it was made with.
  EXPECT_EQ(ReadCap(*d).LastBlock, 9999u);
  EXPECT_EQ(ReadCap(*d).BlockLength, 1024u);
  std::vector<uint8_t> block(1024, 0xEE);
  ASSERT_EQ(Condition(Exec(*d, Read10(3, 1), block)), "GOOD");
  EXPECT_EQ(block, std::vector<uint8_t>(1024, 0));  // the format erased the medium
  std::vector<uint8_t> written(1024, 0xA5);
  ASSERT_EQ(Condition(Exec(*d, Write10(9999, 1), written)), "GOOD");
  EXPECT_EQ(Condition(Exec(*d, Read10(10000, 1), block)), "5/21/00");

  d.reset();
  d.reset();
  d = OpenDrive(dir.Path(), [&now] { return now; });
  ASSERT_NE(d, nullptr);
  ClearPowerOnAttention(*d);
  EXPECT_EQ(SectorBytes(*d), 1024u);
  EXPECT_EQ(SectorsPerTrack(*d), relaid);
  EXPECT_EQ(ReadCap(*d).LastBlock, 9999u);
  EXPECT_EQ(ReadCap(*d).BlockLength, 1024u);
  ASSERT_EQ(Condition(Exec(*d, Read10(9999, 1), block)), "GOOD");
  EXPECT_EQ(block, written);

  // Formatting back to 512 gives the layout the drive was made with; a 1024-byte
  // block is two of those sectors and stays, with the bytes the drive was made with.
  data = SensePage(*d, 3);
  page.assign(data.begin() + 12, data.begin() + 12 + 24);
  page[0] &= 0x3F;
  PutBE(page, 12, 2, 512);
  ASSERT_EQ(Condition(SelectFormat(*d, 10000, 1024, false, page)), "GOOD");
  EXPECT_EQ(SectorBytes(*d), 1024u);
  const Outcome back = Exec(*d, Cdb6(0x04));
  ASSERT_EQ(Condition(back), "GOOD");
  now += back.ServiceMs + 1;
  EXPECT_EQ(SectorBytes(*d), 512u);
  EXPECT_EQ(SectorsPerTrack(*d), madeSectors);
  EXPECT_EQ(ReadCap(*d).LastBlock, 9999u);
  EXPECT_EQ(ReadCap(*d).BlockLength, 1024u);
}

TEST(BlockFormat, ChangeCapacityWordsGiveTheMadeCapacityBackAtTheReset) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(Condition(SelectFormat(*d, 5000, 512, true)), "GOOD");
  for (uint16_t word : {0xE500, 0xE610, 0xE12E, 0xE2FF, 0xE2FF, 0xE2FF, 0xE600, 0xE5FF}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Word(*d, word), 7);
  }
  EXPECT_EQ(ReadCap(*d).LastBlock, 4999u);  // until the drive takes its memory again
  Reset(*d);
  EXPECT_EQ(ReadCap(*d).LastBlock, 19999u);
}

std::vector<uint8_t> SerialPage(const std::string& serial) {
  std::vector<uint8_t> page(22, 0);
  page[0] = 0x25;
  page[1] = 0x14;
  std::copy(serial.begin(), serial.end(), page.begin() + 12);
  return page;
}

std::string InquirySerial(Drive& d) {
  std::vector<uint8_t> data(64, 0);
  EXPECT_EQ(Condition(Exec(d, Inquiry(64, true, 0x80), data)), "GOOD");
  return std::string(data.begin() + 4, data.begin() + 4 + data[3]);
}

TEST(SerialNumberPage, WritesTheSerialNumberTheInquiryPageShows) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  const auto before = SensePage(*d, 0x25);
  EXPECT_EQ(std::string(before.begin() + 24, before.begin() + 34), InquirySerial(*d));
  EXPECT_EQ(before[12], 0xA5);  // savable
  ASSERT_EQ(Condition(SelectFormat(*d, 20000, 512, true, SerialPage("3200A00001"))), "GOOD");
  EXPECT_EQ(InquirySerial(*d), "3200A00001");
  d.reset();
  d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  EXPECT_EQ(InquirySerial(*d), "3200A00001");
  const auto after = SensePage(*d, 0x25, 3);
  EXPECT_EQ(std::string(after.begin() + 24, after.begin() + 34), "3200A00001");

  auto bad = SerialPage("3200A0000");
  bad[21] = 0x07;
  const Outcome o = SelectFormat(*d, 20000, 512, true, bad);
  EXPECT_EQ(Condition(o), "5/26/00");
  EXPECT_EQ(BE(o.Sense, 16, 2), 12u + 21u);
  EXPECT_EQ(InquirySerial(*d), "3200A00001");
  bad = SerialPage("3200A00002");
  bad[4] = 1;  // the bytes before the serial number are not changeable
  EXPECT_EQ(Condition(SelectFormat(*d, 20000, 512, true, bad)), "5/26/00");
}

uint8_t AnsiVersion(Drive& d) {
  std::vector<uint8_t> data(36);
  EXPECT_EQ(Condition(Exec(d, Inquiry(36), data)), "GOOD");
  return data[2];
}

Cdb ChangeDefinition(uint8_t parameter, bool save = false) {
  Cdb c(10, 0);
  c[0] = 0x40;
  c[2] = save ? 1 : 0;
  c[3] = parameter;
  return c;
}

TEST(ChangeDefinition, TheInquiryFollowsUntilPowerOffUnlessSaved) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(AnsiVersion(*d), 2);
  ASSERT_EQ(Condition(Exec(*d, ChangeDefinition(1))), "GOOD");
  EXPECT_EQ(AnsiVersion(*d), 1);
  ASSERT_EQ(Condition(Exec(*d, ChangeDefinition(0))), "GOOD");  // the current one
  EXPECT_EQ(AnsiVersion(*d), 1);
  Reset(*d);
  EXPECT_EQ(AnsiVersion(*d), 1);
  d.reset();
  d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  EXPECT_EQ(AnsiVersion(*d), 2);
  ASSERT_EQ(Condition(Exec(*d, ChangeDefinition(1, true))), "GOOD");
  d.reset();
  d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  EXPECT_EQ(AnsiVersion(*d), 1);
  ASSERT_EQ(Condition(Exec(*d, ChangeDefinition(3))), "GOOD");
  EXPECT_EQ(AnsiVersion(*d), 2);
  for (uint8_t parameter : {0x02, 0x04, 0x7F, 0x81}) {
    SCOPED_TRACE(int{parameter});
    EXPECT_EQ(Condition(Exec(*d, ChangeDefinition(parameter))), "5/24/00");
  }
  EXPECT_EQ(AnsiVersion(*d), 2);
}

TEST(ChangeId, TheDriveMovesAtTheNextResetAndStaysThere) {
  struct Case {
    const char* What;
    uint8_t Opcode;
    uint8_t Byte4;
    std::string Expect;
    std::optional<uint8_t> After;
  };
  const Case cases[] = {
      {"first form, mode bit and ID 5", 0xC1, 0x08 | 5, "GOOD", 5},
      {"second form, mode bit and ID 3", 0xC2, 0x10 | 3, "GOOD", 3},
      {"mode bit clear: the jumpers again", 0xC1, 0x05, "GOOD", std::nullopt},
      {"first form with bit 4", 0xC1, 0x10 | 5, "5/24/00", 2},
      {"second form, an ID beyond this bus", 0xC2, 0x10 | 9, "5/24/00", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    auto d = ReadyDrive(dir.Path());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->SelectionId(), std::nullopt);
    // A setting from before, to see what each case leaves of it.
    ASSERT_EQ(Condition(Exec(*d, Cdb6(0xC1, 0, 0, 0, 0x08 | 2))), "GOOD");
    ASSERT_EQ(Condition(Exec(*d, Cdb6(c.Opcode, 0, 0, 0, c.Byte4))), c.Expect);
    EXPECT_EQ(d->SelectionId(), std::nullopt);  // not before the reset
    d->ResetDevice();
    EXPECT_EQ(d->SelectionId(), c.After);
    d.reset();
    d = OpenDrive(dir.Path());
    EXPECT_EQ(d->SelectionId(), c.After);
    const std::string shown = c.After ? std::to_string(*c.After) + " (set by CHANGE ID)" : "as jumpered";
    EXPECT_NE(d->Summary().find("SCSI ID      " + shown + "\n"), std::string::npos) << d->Summary();
  }
}

}  // namespace
}  // namespace simtest
