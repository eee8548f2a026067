// The drive's maintenance side: the internal processor's words (memories, write
// sequences, servo diagnostics) and the firmware download protocol.
#include <numeric>

#include "nvram.h"
#include "protocol/firmware_records.h"
#include "protocol/internal_words.h"
#include "support.h"

namespace simtest {
namespace {

namespace w = protocol;

// Drives the simulated drive through two vendor paths: 16-bit words sent by INTERNAL COMMAND, and
// firmware records sent by WRITE BUFFER. The words answer with a status byte and, if asked, a
// 16-bit value; they depend on earlier words, such as a selected memory, an open write sequence or
// the servo's diagnostic mode. A download is a session too: a revision record opens it, mode 4
// stages chunks and mode 5 ends it. What must outlive the drive is checked in the nvram file after
// the drive object is destroyed. Servo and restart tests replace the clock to move time on by
// hand.
struct Reply {
  std::string Condition;
  uint8_t Status = 0;
  uint16_t Value = 0;
};

// One INTERNAL COMMAND: a read asks for the 3-byte reply.
Reply Word(Drive& d, uint16_t word, bool read = false) {
  // Bit 0 of byte 1 asks for the long reply, and the word itself goes high byte first into bytes 2
  // and 3.
  Cdb cdb = {0xEF, static_cast<uint8_t>(read ? 1 : 0), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word),
             0, 0, 0, 0, 0, 0};
  // Filled with EEh, so a reply the drive did not write cannot pass for status 7.
  std::vector<uint8_t> reply(read ? 3 : 1, 0xEE);
  const Outcome o = Exec(d, cdb, reply);
  Reply r{Condition(o), reply[0], 0};
  if (read) r.Value = static_cast<uint16_t>(reply[1] << 8 | reply[2]);
  // A refused word still ends the command with GOOD and a full reply; only a failed command is
  // excused from the length check.
  if (o.Status == 0) {
    EXPECT_EQ(o.Transferred, reply.size());
  }
  return r;
}

// Sends the word with the short reply. This matters for words of the read table, which are then
// taken as seeks.
uint8_t Status(Drive& d, uint16_t word) { return Word(d, word).Status; }
// Asks for the long reply and expects the word to be done. On another status the failure is
// recorded and the value still returned.
uint16_t Read(Drive& d, uint16_t word) {
  const Reply r = Word(d, word, true);
  EXPECT_EQ(r.Status, w::kInternalStatusDone) << std::hex << word;
  return r.Value;
}

// The order counts: open the sequence, select the memory, set the address, latch the bytes, store,
// close. The latch holds 16 bytes, so pass no more than that. A failing ASSERT leaves only this
// helper, not the test that called it.
void WriteMemory(Drive& d, uint16_t select, uint8_t address, std::initializer_list<uint8_t> bytes) {
  ASSERT_EQ(Status(d, w::SequenceOpenWord), 7);
  ASSERT_EQ(Status(d, select), 7);
  ASSERT_EQ(Status(d, w::SetAddressWord(address)), 7);
  for (uint8_t b : bytes) ASSERT_EQ(Status(d, w::DataByteWord(b)), 7);
  // Moves the latched bytes to memory. Without it the close would drop them.
  ASSERT_EQ(Status(d, w::kStoreWord), 7);
  ASSERT_EQ(Status(d, w::SequenceCloseWord), 7);
}

// Sets the address once; each byte read moves it on by one. No write sequence is needed for
// reading.
std::vector<uint8_t> ReadMemory(Drive& d, uint16_t select, uint8_t address, size_t count) {
  EXPECT_EQ(Status(d, select), 7);
  EXPECT_EQ(Status(d, w::SetAddressWord(address)), 7);
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(Read(d, w::kReadByteWord)));
  return bytes;
}

// Reads the file itself and not a running drive. The tests destroy the drive first, so that its
// last state has been saved.
simdrive::Nvram LoadNvramOf(const fs::path& dir) {
  simdrive::Nvram nv;
  std::string error;
  EXPECT_EQ(simdrive::LoadNvram(dir / "nvram", nv, error), simdrive::NvramLoad::Loaded) << error;
  return nv;
}

TEST(InternalMemories, AWriteSequenceStoresItsBytesAtConsecutiveAddressesAndKeepsThem) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2085S"));  // class D
  ASSERT_NE(d, nullptr);
  // (Away from 2Ah-30h, where the drive keeps its format.)
  WriteMemory(*d, w::kSelectHdaLowWord, 0x90, {0xFF, 0xFE, 0xFD});
  WriteMemory(*d, w::kSelectHdaHighWord, 0x2C, {0x5A});
  // Starts one byte early and ends one late: the zeros at 8Fh and 93h show that only the three
  // addresses 90h to 92h were written.
  EXPECT_EQ(ReadMemory(*d, w::kSelectHdaLowWord, 0x8F, 5), (std::vector<uint8_t>{0, 0xFF, 0xFE, 0xFD, 0}));
  d.reset();
  const simdrive::Nvram nv = LoadNvramOf(dir.Path());
  EXPECT_EQ(nv.HdaMemory[0x90], 0xFF);
  EXPECT_EQ(nv.HdaMemory[0x92], 0xFD);
  // Upper half: 256 + 2Ch (44) = 300.
  EXPECT_EQ(nv.HdaMemory[300], 0x5A);
  d.reset();
  d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  EXPECT_EQ(ReadMemory(*d, w::kSelectHdaHighWord, 0x2C, 1), (std::vector<uint8_t>{0x5A}));
}

TEST(InternalMemories, TheBoardMemoryAnswersToTheWordsOfItsClass) {
  struct Row {
    const char* Product;
    // The word that selects the board memory, or nothing where the class has no such word.
    std::optional<uint16_t> PcaWord;
  };
  const Row rows[] = {{"ZQ2185S", w::kSelectHdaHighWord},  // E
                      {"ZQ3085S", w::kSelectHdaHighWord},  // G
                      {"ZQ2385S", w::kSelectPcaWord},      // F
                      {"ZQ3285S", w::kSelectPcaWord},      // H
                      {"ZQ2085S", std::nullopt}};          // D: E611h is the HDA's upper half
  for (const Row& row : rows) {
    TempDir dir;
    auto d = ReadyDrive(dir.Path(), Options(row.Product));
    ASSERT_NE(d, nullptr);
    if (row.PcaWord) {
      WriteMemory(*d, *row.PcaWord, 16, {0xAB});
    } else {
      // On class D the board word is refused with status 2, and the word that means board memory
      // on E and G writes the HDA's upper half instead.
      EXPECT_EQ(Status(*d, w::kSelectPcaWord), 2) << row.Product;
      WriteMemory(*d, w::kSelectHdaHighWord, 16, {0xAB});
    }
    d.reset();
    const simdrive::Nvram nv = LoadNvramOf(dir.Path());
    // The byte must land in one memory and leave the other at zero: index 16 of the board memory,
    // or 256 + 16 = 272 of the HDA's.
    EXPECT_EQ(nv.PcaMemory[16], row.PcaWord ? 0xAB : 0) << row.Product;
    EXPECT_EQ(nv.HdaMemory[256 + 16], row.PcaWord ? 0 : 0xAB) << row.Product;
  }
}

TEST(InternalMemories, WordsOutOfTurnAreRefusedWithTheirStatus) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2085S"));
  ASSERT_NE(d, nullptr);
  // Statuses tell the refusals apart: 2 for a word that is unknown or lacks its selection or mode,
  // 3 for a missing write sequence, 4 for a value or count out of range.
  EXPECT_EQ(Status(*d, w::SetAddressWord(0x10)), 2);  // no memory selected yet
  EXPECT_EQ(Word(*d, w::kReadByteWord, true).Status, 2);
  EXPECT_EQ(Status(*d, w::kSelectHdaLowWord), 7);
  EXPECT_EQ(Status(*d, w::DataByteWord(1)), 3);  // no write sequence open
  EXPECT_EQ(Status(*d, w::kStoreWord), 3);
  EXPECT_EQ(Status(*d, 0xE777), 2);  // no such word
  EXPECT_EQ(Status(*d, w::SequenceOpenWord), 7);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Status(*d, w::DataByteWord(static_cast<uint32_t>(i))), 7);
  EXPECT_EQ(Status(*d, w::DataByteWord(16)), 4);  // the latch holds 16 bytes
  // Closing drops what was not stored.
  EXPECT_EQ(Status(*d, w::SequenceCloseWord), 7);
  // The 16 latched bytes were closed without a store, so address 0 still reads 0.
  EXPECT_EQ(ReadMemory(*d, w::kSelectHdaLowWord, 0, 1), (std::vector<uint8_t>{0}));
  // A read word sent with the short reply is a seek, which needs the servo's
  // diagnostic mode: refused by the processor, while the command itself succeeds.
  const Reply seek = Word(*d, w::kReadByteWord, false);
  EXPECT_EQ(seek.Condition, "GOOD");
  EXPECT_EQ(seek.Status, 2);
}

TEST(InternalMemories, ReadsRunOnAcrossTheHalvesAndWrapAtTheEnd) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2085S"));
  ASSERT_NE(d, nullptr);
  WriteMemory(*d, w::kSelectHdaHighWord, 0xFF, {0x11});  // 511
  WriteMemory(*d, w::kSelectHdaLowWord, 0x00, {0x22});   // 0
  WriteMemory(*d, w::kSelectHdaHighWord, 0x00, {0x33});  // 256
  // From 511 the address goes on to 0, the end of the upper half wrapping to the start of the
  // lower.
  EXPECT_EQ(ReadMemory(*d, w::kSelectHdaHighWord, 0xFF, 2), (std::vector<uint8_t>{0x11, 0x22}));
  // From 255, which was never written, reading goes on to 256 in the upper half.
  EXPECT_EQ(ReadMemory(*d, w::kSelectHdaLowWord, 0xFF, 2), (std::vector<uint8_t>{0, 0x33}));
}

TEST(InternalCommand, ReservedCdbBytesAreRefused) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> reply(3);
  // Only bit 0 of byte 1 is defined, so 02h fails; the next case sets byte 6. Both fail as
  // commands, with a CDB error and not a processor status.
  EXPECT_EQ(Condition(Exec(*d, {0xEF, 0x02, 0xE6, 0x10, 0, 0, 0, 0, 0, 0}, reply)), "5/24/00");
  EXPECT_EQ(Condition(Exec(*d, {0xEF, 0x00, 0xE6, 0x10, 0, 0, 1, 0, 0, 0}, reply)), "5/24/00");
}

// --- Servo ---

TEST(Servo, SeeksAndHeadSelectionNeedTheDiagnosticModeAndStayInTheDrive) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2185S"));  // class E: 2600 cylinders, 13 heads
  ASSERT_NE(d, nullptr);
  // A plain number is a seek to that cylinder, here 256. Status 2 means the mode is missing,
  // whereas the same kind of word gets 4 further down when the cylinder does not exist.
  EXPECT_EQ(Status(*d, 0x0100), 2);
  EXPECT_EQ(Status(*d, w::SelectHeadWord(1)), 2);
  ASSERT_EQ(Status(*d, w::kServoDiagnosticWord), 7);
  EXPECT_EQ(Read(*d, w::kCylinderCountWord), 2600);
  EXPECT_EQ(Read(*d, w::kLogicalHeadCountWord), 13);
  EXPECT_EQ(Status(*d, 2599), 7);
  EXPECT_EQ(Status(*d, 2600), 4);
  EXPECT_EQ(Status(*d, w::SelectHeadWord(12)), 7);
  EXPECT_EQ(Status(*d, w::SelectHeadWord(13)), 4);
  // The refused seek to 2600 and head 13 left the position where the last accepted words put it.
  EXPECT_EQ(Read(*d, w::kCurrentCylinderWord), 2599);
  EXPECT_EQ(Read(*d, w::kCurrentHeadWord), 12);
  // A word of the read table sent with the short reply is a seek to that cylinder.
  EXPECT_EQ(Status(*d, w::kReadByteWord), 4);
}

TEST(Servo, LogicalHeadsSkipTheServoHeadOfTheClass) {
  struct Row {
    const char* Product;
    uint8_t Logical, Physical;
  };
  // In class E physical head 7 is passed over, so logical 6 stays 6, 7 becomes 8 and 12 becomes
  // 13. In class H it is head 5. The last two rows expect no shift at the heads they test.
  const Row rows[] = {{"ZQ2185S", 6, 6}, {"ZQ2185S", 7, 8}, {"ZQ2185S", 12, 13}, {"ZQ3285S", 4, 4},
                      {"ZQ3285S", 5, 6}, {"ZQ1285S", 18, 18}, {"ZQ1085S", 14, 14}};
  for (const Row& row : rows) {
    TempDir dir;
    auto d = ReadyDrive(dir.Path(), Options(row.Product));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(Status(*d, w::kServoDiagnosticWord), 7);
    ASSERT_EQ(Status(*d, w::SelectHeadWord(row.Logical)), 7) << row.Product;
    EXPECT_EQ(Read(*d, w::kPhysicalHeadWord), row.Physical) << row.Product << " " << int{row.Logical};
  }
}

TEST(Servo, ADriveWithMoreHeadsThanItsHdaHasNoPhysicalHeadForThem) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path(), Options("ZQ2185S", 2000)), nullptr);
  std::string ini = ReadFile(dir.Path() / "drive.ini");
  // The replaced text is exactly 10 characters long. If the ini stopped saying "heads = 13", find
  // would give npos and replace would throw.
  ini.replace(ini.find("heads = 13"), 10, "heads = 14");
  WriteFile(dir.Path() / "drive.ini", ini);
  auto d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  ASSERT_EQ(Status(*d, w::kServoDiagnosticWord), 7);
  // Selection goes by the head count of the ini, now 14, so head 13 is accepted. Past the skipped
  // servo head it would be physical 14, which this HDA lacks, hence FFh.
  ASSERT_EQ(Status(*d, w::SelectHeadWord(13)), 7);
  EXPECT_EQ(Read(*d, w::kPhysicalHeadWord), 0xFF);
}

// Time that moves only when a test changes Ms. The function holds a pointer to this object, so the
// clock must be declared before the drive, outlive it and not be moved.
struct FakeClock {
  uint64_t Ms = 1000;
  simdrive::ClockFunction Function() {
    return [this] { return Ms; };
  }
};

// Temperatures travel as 16-bit two's complement in 1/256 degree, so 256 is one degree.
int16_t Signed(uint16_t value) { return static_cast<int16_t>(value); }

TEST(Servo, TheHdaWarmsWithTheMinutesAndTheOffsetsDriftUntilTheHeadsAreAligned) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path(), Options("ZQ2185S")), nullptr);
  FakeClock clock;
  auto d = OpenDrive(dir.Path(), clock.Function());
  ClearPowerOnAttention(*d);
  // Keeps the drive from aligning by itself during the 40-minute jump; otherwise the offsets would
  // be corrected before their drift could be seen.
  ASSERT_EQ(Status(*d, w::kSuspendAlignmentWord), 7);
  ASSERT_EQ(Status(*d, w::kServoDiagnosticWord), 7);
  EXPECT_EQ(Read(*d, w::kMinutesSinceSpinUpWord), 0);
  const int16_t cold = Signed(Read(*d, w::kHdaTemperatureWord));
  std::vector<uint16_t> offsetsCold;
  for (uint8_t head = 0; head < 13; ++head) {
    ASSERT_EQ(Status(*d, w::SelectHeadWord(head)), 7);
    offsetsCold.push_back(Read(*d, w::kDcOffsetWord));
    // Before any drift, the temperature at the last alignment is the present one for each head.
    EXPECT_EQ(Signed(Read(*d, w::kCalibrationTemperatureWord)), cold);
  }

  clock.Ms += 40 * 60000;
  EXPECT_EQ(Read(*d, w::kMinutesSinceSpinUpWord), 40);
  const int16_t warm = Signed(Read(*d, w::kHdaTemperatureWord));
  EXPECT_GT(warm, cold + 8 * 256);  // most of the 14 degrees it rises once running
  EXPECT_LT(warm, cold + 14 * 256);
  int drifted = 0;
  for (uint8_t head = 0; head < 13; ++head) {
    ASSERT_EQ(Status(*d, w::SelectHeadWord(head)), 7);
    if (Read(*d, w::kDcOffsetWord) != offsetsCold[head]) ++drifted;
  }
  // At least 7 of the 13 heads must have moved; a single head may show no change.
  EXPECT_GT(drifted, 6);

  ASSERT_EQ(Status(*d, w::kAlignHeadsWord), 7);
  for (uint8_t head = 0; head < 13; ++head) {
    ASSERT_EQ(Status(*d, w::SelectHeadWord(head)), 7);
    EXPECT_EQ(Signed(Read(*d, w::kCalibrationTemperatureWord)), warm);
    // The offset is the signed high byte of the value, so it is shifted down before the cast.
    const int8_t offset = static_cast<int8_t>(Read(*d, w::kDcOffsetWord) >> 8);
    EXPECT_LE(std::abs(offset), 2) << int{head};  // cylinder 0: what the alignment left
    // Next alignment 10 minutes on while warming (40 < 60), a minute apart per head.
    const uint8_t physical = head < 7 ? head : head + 1;
    EXPECT_EQ(Read(*d, w::kNextAlignmentWord), 40 + 10 + physical % 3);
    EXPECT_EQ(Read(*d, w::kTimeCriticalWord), 40 + 15 + physical % 3);
  }
  d.reset();
  // The alignment is kept: after a power on the calibration temperatures are still the warm ones.
  const simdrive::Nvram nv = LoadNvramOf(dir.Path());
  // The saved table goes by physical head: 13 data heads and the servo head make 14 entries.
  ASSERT_EQ(nv.Servo.Heads.size(), 14u);
  EXPECT_EQ(nv.Servo.Heads[0].Temperature, warm);
}

TEST(Servo, WithoutSuspensionTheDriveAlignsByItselfWhenTheTimeComes) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path(), Options("ZQ2185S")), nullptr);
  FakeClock clock;
  auto d = OpenDrive(dir.Path(), clock.Function());
  ClearPowerOnAttention(*d);
  ASSERT_EQ(Status(*d, w::kServoDiagnosticWord), 7);
  const int16_t cold = Signed(Read(*d, w::kHdaTemperatureWord));
  clock.Ms += 9 * 60000;
  // At minute 9 the calibration temperature is still the cold one; reading it does not itself
  // cause an alignment.
  EXPECT_EQ(Signed(Read(*d, w::kCalibrationTemperatureWord)), cold);  // not due yet
  clock.Ms += 60000;
  const int16_t now = Signed(Read(*d, w::kHdaTemperatureWord));  // minute 10: aligned first
  EXPECT_EQ(Signed(Read(*d, w::kCalibrationTemperatureWord)), now);
  EXPECT_GT(now, cold);
}

// --- Firmware download ---

Cdb WriteBuffer(uint8_t mode, uint32_t length) {
  return {0x3B, mode, 0, 0, 0, 0, static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length), 0};
}

// Type 00h, start and end address, data, then a checksum over the data only. The end is the last
// byte written and not one past it: one byte at 0010h ends at 0010h and makes a record of 8 bytes.
// Data must not be empty, or the end would fall below the start.
std::vector<uint8_t> DataRecord(uint16_t start, std::vector<uint8_t> data) {
  const uint16_t end = static_cast<uint16_t>(start + data.size() - 1);
  std::vector<uint8_t> r = {0x00, static_cast<uint8_t>(start >> 8), static_cast<uint8_t>(start),
                            static_cast<uint8_t>(end >> 8), static_cast<uint8_t>(end)};
  r.insert(r.end(), data.begin(), data.end());
  const uint16_t sum = w::DataChecksum(data);
  r.push_back(static_cast<uint8_t>(sum >> 8));
  r.push_back(static_cast<uint8_t>(sum));
  return r;
}

// Joins the records and appends the marker FFh 00h that must close a chunk.
std::vector<uint8_t> Chunk(std::initializer_list<std::vector<uint8_t>> records) {
  std::vector<uint8_t> chunk;
  for (const auto& r : records) chunk.insert(chunk.end(), r.begin(), r.end());
  chunk.push_back(0xFF);
  chunk.push_back(0x00);
  return chunk;
}

// Takes the length in the CDB from the list, so the two agree. The qualified name is needed to
// reach the shared helper, which this function hides inside the namespace.
std::string Send(Drive& d, uint8_t mode, std::vector<uint8_t> list) {
  return Condition(simtest::Send(d, WriteBuffer(mode, static_cast<uint32_t>(list.size())), list));
}

// Takes the product revision from bytes 32 to 35 of the INQUIRY data. INQUIRY leaves a pending
// power-on attention in place, so it can be used before the first TEST UNIT READY after a restart.
std::string Revision(Drive& d) {
  std::vector<uint8_t> inq(36);
  Exec(d, Inquiry(36), inq);
  return std::string(inq.begin() + 32, inq.begin() + 36);
}

// Six bytes: type 02h, three revision characters and the marker. A nonzero mark takes the place of
// the first character. The text must have at least three characters.
std::vector<uint8_t> RevisionRecord(const char* revision, uint8_t mark = 0) {
  return {0x02, mark != 0 ? mark : static_cast<uint8_t>(revision[0]), static_cast<uint8_t>(revision[1]),
          static_cast<uint8_t>(revision[2]), 0xFF, 0x00};
}

TEST(Download, AGoodDownloadRestartsTheDriveOnTheNewRevision) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path(), Options("ZQ2185S")), nullptr);  // runs E420
  FakeClock clock;
  auto d = OpenDrive(dir.Path(), clock.Function());
  ClearPowerOnAttention(*d);
  ASSERT_EQ(Send(*d, 4, RevisionRecord("421")), "GOOD");
  // The record 01h 02h switches to bank 2 for the records after it. The bank still holds in the
  // next chunk, where 0020h is also in bank 2.
  ASSERT_EQ(Send(*d, 4, Chunk({DataRecord(0x0000, {1, 2, 3}), {0x01, 0x02}, DataRecord(0x0010, {9})})), "GOOD");
  EXPECT_EQ(Revision(*d), "E420");  // staged, not yet running
  ASSERT_EQ(Send(*d, 5, Chunk({DataRecord(0x0020, {4, 5})})), "GOOD");
  EXPECT_EQ(Revision(*d), "E421");
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "6/29/00");  // restarted: a power on
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "2/04/01");  // coming up to speed
  clock.Ms += 2000;
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");
  d.reset();
  const simdrive::Nvram nv = LoadNvramOf(dir.Path());
  EXPECT_EQ(nv.Identity.FirmwareRevision, "E421");
  EXPECT_EQ(nv.Identity.ScsiFirmware, "SCSI E421");
  EXPECT_EQ(nv.Firmware.RevisionRecord, (std::array<uint8_t, 4>{0x02, '4', '2', '1'}));
  // Bank 2 from 0020h: two bytes at 2 x 65536 + 32 and 33 are the highest written.
  EXPECT_EQ(nv.Firmware.ImageBytes, 2u * 65536 + 34);
}

TEST(Download, AForcedRevisionRecordKeepsItsMarkAndTheDrivesOwnDigit) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path(), Options("ZQ2185S")), nullptr);
  auto d = OpenDrive(dir.Path());
  ClearPowerOnAttention(*d);
  EXPECT_EQ(Send(*d, 4, RevisionRecord("319")), "5/26/00");  // older than 420
  ASSERT_EQ(Send(*d, 4, RevisionRecord("319", w::kForceMark)), "GOOD");
  ASSERT_EQ(Send(*d, 5, Chunk({DataRecord(0, {7})})), "GOOD");
  // The mark replaced the first digit, so the drive puts its own 4 there: 319 forced onto E420
  // gives E419.
  EXPECT_EQ(Revision(*d), "E419");
  d.reset();
  EXPECT_EQ(LoadNvramOf(dir.Path()).Firmware.RevisionRecord, (std::array<uint8_t, 4>{0x02, 0xAA, '1', '9'}));
}

// One bad chunk, as the raw bytes sent, and the offset in it that the sense data must point to.
struct Refusal {
  const char* Name;
  std::vector<uint8_t> Chunk;
  int FieldPointer;
};

class DownloadRefuses : public testing::TestWithParam<Refusal> {};

// Each bad chunk ends the session with CHECK CONDITION, invalid field in the
// parameter list at the byte at fault; the drive runs what it ran, and a chunk
// sent afterwards belongs to no session.
TEST_P(DownloadRefuses, TheChunkAndTheSession) {
  const Refusal& c = GetParam();
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2185S"));
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(Send(*d, 4, RevisionRecord("421")), "GOOD");
  std::vector<uint8_t> chunk = c.Chunk;
  // Uses the shared helper because the local one returns only the condition, and the sense bytes
  // are needed here.
  const Outcome o = simtest::Send(*d, WriteBuffer(5, static_cast<uint32_t>(chunk.size())), chunk);
  EXPECT_EQ(Condition(o), "5/26/00");
  EXPECT_EQ(o.Sense[15] & 0xC0, 0x80);  // field pointer valid, in the parameter list
  EXPECT_EQ(BE(o.Sense, 16, 2), static_cast<uint64_t>(c.FieldPointer));
  EXPECT_EQ(Revision(*d), "E420");
  // A well-formed chunk now gets a sequence error, which shows that the bad one closed the session
  // opened above.
  EXPECT_EQ(Send(*d, 5, Chunk({DataRecord(0, {1})})), "5/2C/00");
}

// Overwrites the last two bytes, where a data record keeps its checksum. The record must have at
// least two.
std::vector<uint8_t> WithChecksum(std::vector<uint8_t> record, uint16_t sum) {
  record[record.size() - 2] = static_cast<uint8_t>(sum >> 8);
  record[record.size() - 1] = static_cast<uint8_t>(sum);
  return record;
}

// Pointers count from the start of the list. A data record with one byte is 8 long, so the second
// record begins at 8, and its checksum, after 5 header and 2 data bytes, at 8 + 7 = 15. A bad end
// address is named at byte 3, a bad bank at byte 1. Without a marker the pointer is 9, just past
// the 9-byte record. Faults in the marker itself point to where it starts.
INSTANTIATE_TEST_SUITE_P(
    Chunks, DownloadRefuses,
    testing::Values(
        Refusal{"Checksum", Chunk({DataRecord(0, {1}), WithChecksum(DataRecord(8, {1, 2}), 4)}), 8 + 7},
        Refusal{"UnknownType", Chunk({DataRecord(0, {1}), {0x07, 0x00}}), 8},
        Refusal{"EndBelowStart", Chunk({{0x00, 0x00, 0x10, 0x00, 0x0F, 0x00, 0x00}}), 3},
        // the record claims 256 data bytes; the transfer ends first
        Refusal{"RecordPastTheTransfer", {0x00, 0x00, 0x00, 0x00, 0xFF, 1, 2, 3, 0xFF, 0x00}, 0},
        Refusal{"BankBeyondTheStore", Chunk({{0x01, 0x04}}), 1},
        Refusal{"NoMarker", DataRecord(0, {1, 2}), 9},
        Refusal{"BytesAfterTheMarker", {0xFF, 0x00, 0x00}, 0},
        Refusal{"MarkerNotFFh00h", {0xFF, 0x01}, 0},
        Refusal{"NoImageAtAll", Chunk({}), 0}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.Name); });

TEST(Download, TheRevisionRecordMustOpenTheSessionInItsOwnForm) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2185S"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Send(*d, 4, Chunk({DataRecord(0, {1})})), "5/2C/00");     // no session
  EXPECT_EQ(Send(*d, 4, {0x02, '4', '2', '1', 0xFF}), "5/1A/00");     // 5 bytes
  EXPECT_EQ(Send(*d, 4, {0x02, '4', '2', '1', 0xFF, 0x01}), "5/26/00");
  EXPECT_EQ(Send(*d, 4, {0x02, 0x07, '2', '1', 0xFF, 0x00}), "5/26/00");  // not a revision character
  EXPECT_EQ(Send(*d, 4, RevisionRecord("420")), "GOOD");                // the same revision again
  // A new revision record starts the session afresh; what was staged is dropped.
  EXPECT_EQ(Send(*d, 4, Chunk({DataRecord(0, {1})})), "GOOD");
  EXPECT_EQ(Send(*d, 4, RevisionRecord("422")), "GOOD");
  // The second revision record dropped the staged chunk, so closing now finds no image and is
  // refused. Had the data been kept, this would have succeeded.
  EXPECT_EQ(Send(*d, 5, Chunk({})), "5/26/00");
}

TEST(Download, ModeZeroIsAPlainBufferWrite) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2185S"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Send(*d, 0, RevisionRecord("999")), "GOOD");
  // Mode 0 treats the first 4 bytes as a header and stores what follows, so 42h is at offset 0 of
  // the buffer.
  EXPECT_EQ(Send(*d, 0, {0x07, 0x07, 0x07, 0x07, 0x42}), "GOOD");  // no records checked
  std::vector<uint8_t> data(1);
  Exec(*d, {0x3C, 0x02, 0, 0, 0, 0, 0, 0, 1, 0}, data);  // READ BUFFER, data at offset 0
  EXPECT_EQ(data[0], 0x42);
  EXPECT_EQ(Revision(*d), "E420");
}

}  // namespace
}  // namespace simtest
