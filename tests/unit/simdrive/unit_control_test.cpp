// Unit attention, resets, the spindle, REQUEST SENSE, reservations and logical units.
#include "support.h"

namespace simtest {
namespace {

// Uses MakeDrive rather than ReadyDrive, since the latter would already have taken the attention
// this test is about.
TEST(UnitAttention, PowerOnAndResetAreReportedOnceToTheNextCommand) {
  TempDir dir;
  auto d = MakeDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> inq(36);
  // INQUIRY neither reports nor clears it; the next other command does, once.
  EXPECT_EQ(Condition(Exec(*d, Inquiry(36), inq)), "GOOD");
  std::vector<uint8_t> block(512);
  // The attention is reported in place of the read: no data moves, and the host has to send the
  // command again.
  const Outcome first = Exec(*d, Read10(0, 1), block);
  EXPECT_EQ(Condition(first), "6/29/00");
  EXPECT_EQ(first.Transferred, 0u);
  EXPECT_EQ(Condition(Exec(*d, Read10(0, 1), block)), "GOOD");
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");

  d->ResetDevice();
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "6/29/00");
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");

  // REQUEST SENSE hands the attention over as sense data and clears it.
  d->ResetDevice();
  std::vector<uint8_t> sense(64, 0);
  // REQUEST SENSE itself ends GOOD. The attention appears only in its data, with the key in the
  // low half of byte 2 and the additional code in byte 12.
  const Outcome rs = Exec(*d, RequestSense(64), sense);
  EXPECT_EQ(Condition(rs), "GOOD");
  EXPECT_EQ(sense[2] & 0x0F, 6);
  EXPECT_EQ(sense[12], 0x29);
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");
}

TEST(RequestSense, ReturnsTheLastErrorOnceThenNoSense) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> block(512);
  // The address lies far past the end of a 20000-block drive, which gives a predictable error:
  // 5/21/00, block address out of range.
  const Outcome failed = Exec(*d, Read10(0xFFFFFF, 1), block);
  ASSERT_EQ(Condition(failed), "5/21/00");
  // The CCh filling shows which bytes the drive wrote; a buffer of zeros could pass for "no sense"
  // without being touched.
  std::vector<uint8_t> sense(64, 0xCC);
  const Outcome rs = Exec(*d, RequestSense(64), sense);
  ASSERT_EQ(Condition(rs), "GOOD");
  // The count is the length of the stored sense, not the 64 bytes allowed for.
  EXPECT_EQ(rs.Transferred, failed.SenseLength);
  EXPECT_TRUE(std::equal(sense.begin(), sense.begin() + rs.Transferred, failed.Sense.begin()));
  sense.assign(64, 0xCC);
  const Outcome again = Exec(*d, RequestSense(64), sense);
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[2], 0);
  EXPECT_EQ(sense[12], 0);
  // Even with nothing to report, a full 28-byte block comes back.
  EXPECT_EQ(again.Transferred, 28u);

  // Any other command in between throws the sense away.
  Exec(*d, Read10(0xFFFFFF, 1), block);
  Exec(*d, TestUnitReady());
  sense.assign(64, 0);
  Exec(*d, RequestSense(64), sense);
  EXPECT_EQ(sense[2], 0);

  // Allocation length 0 asks for four bytes.
  Exec(*d, Read10(0xFFFFFF, 1), block);
  sense.assign(64, 0);
  // Four bytes still include the key in byte 2, but not the additional code in byte 12, so only
  // the key is checked.
  const Outcome four = Exec(*d, RequestSense(0), sense);
  EXPECT_EQ(four.Transferred, 4u);
  EXPECT_EQ(sense[2], 5);
}

TEST(Spindle, NotReadyWhileComingUpToSpeedAfterPowerAndStart) {
  TempDir dir;
  // The drive made here is destroyed at the end of the statement, so drive.ini can be edited
  // before OpenDrive reads it.
  ASSERT_NE(MakeDrive(dir.Path()), nullptr);
  AddToIni(dir.Path(), "spinup_ms = 3000");
  // Time stands still unless the test moves it, which makes the limits below exact to the
  // millisecond.
  uint64_t now = 1000000;
  auto d = OpenDrive(dir.Path(), [&now] { return now; });
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "6/29/00");
  // The attention came first although the drive was not ready either; only once it is taken does
  // "becoming ready" show.
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "2/04/01");
  std::vector<uint8_t> inq(36);
  EXPECT_EQ(Condition(Exec(*d, Inquiry(36), inq)), "GOOD");  // answered while spinning up
  // One millisecond short of the 3000, so the read is still refused; the single step further down
  // makes the drive ready.
  now += 2999;
  std::vector<uint8_t> block(512);
  EXPECT_EQ(Condition(Exec(*d, Read10(0, 1), block)), "2/04/01");
  std::vector<uint8_t> sense(32);
  Exec(*d, RequestSense(32), sense);
  EXPECT_EQ(sense[12], 0x04);
  now += 1;
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");

  // STOP: media commands need a START; without Immed START completes when at speed.
  EXPECT_EQ(Condition(Exec(*d, Cdb6(0x1B, 0, 0, 0, 0))), "GOOD");
  // 2/04/02 says that a START is needed, unlike 2/04/01, where waiting is enough.
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "2/04/02");
  EXPECT_EQ(Condition(Exec(*d, Read10(0, 1), block)), "2/04/02");
  std::vector<uint8_t> cap(8);
  EXPECT_EQ(Condition(Exec(*d, ReadCapacity(), cap)), "2/04/02");
  EXPECT_EQ(Condition(Exec(*d, SendDiagnostic(0x04, 0))), "2/04/02");
  // Bit 0 of byte 4 means start. The wait is returned as ServiceMs; the test's clock does not
  // move.
  const Outcome start = Exec(*d, Cdb6(0x1B, 0, 0, 0, 1));
  EXPECT_EQ(Condition(start), "GOOD");
  EXPECT_EQ(start.ServiceMs, 3000u);

  // With Immed it returns at once and the drive is ready only later.
  Exec(*d, Cdb6(0x1B, 0, 0, 0, 0));
  // Bit 0 of byte 1 is Immed. The spin-up counts from this command, so 1500 ms later the drive is
  // still not ready and after 3000 ms it is.
  const Outcome immediate = Exec(*d, Cdb6(0x1B, 1, 0, 0, 1));
  EXPECT_EQ(Condition(immediate), "GOOD");
  EXPECT_EQ(immediate.ServiceMs, 0u);
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "2/04/01");
  now += 1500;
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "2/04/01");
  now += 1500;
  EXPECT_EQ(Condition(Exec(*d, Read10(0, 1), block)), "GOOD");
}

// Without modelled times the spindle still takes its time: START without Immed
// answers when the drive is at speed, so the command after it finds it ready.
TEST(Spindle, StartWithoutImmedWaitsForSpeedAlsoWithoutTiming) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path()), nullptr);
  // Both edits of drive.ini have to come before OpenDrive. TimeNothing looks for the timing line
  // as create wrote it.
  TimeNothing(dir.Path());
  AddToIni(dir.Path(), "spinup_ms = 3000");
  uint64_t now = 1000000;
  auto d = OpenDrive(dir.Path(), [&now] { return now; });
  ASSERT_NE(d, nullptr);
  ClearPowerOnAttention(*d);
  // Lets the power-on spin-up pass, so that only the stop and start below are being measured.
  now += 3000;
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");
  const Outcome stop = Exec(*d, Cdb6(0x1B, 0, 0, 0, 0));
  EXPECT_EQ(stop.ServiceMs, 0u);  // spinning down is modelled time
  const Outcome start = Exec(*d, Cdb6(0x1B, 0, 0, 0, 1));
  EXPECT_EQ(Condition(start), "GOOD");
  EXPECT_EQ(start.ServiceMs, 3000u);
  // The test plays the host that waits out the reported time. Without this step the clock would
  // still stand at the moment of the START.
  now += start.ServiceMs;
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");
}

// No spinup_ms is added here, so neither power-on nor START leaves a "becoming ready" phase and no
// clock has to be moved.
TEST(Spindle, WithoutSpinUpTimeTheDriveIsReadyAtPowerOn) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");
  // A stopped drive starts at once.
  Exec(*d, Cdb6(0x1B, 0, 0, 0, 0));
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "2/04/02");
  EXPECT_EQ(Condition(Exec(*d, Cdb6(0x1B, 0, 0, 0, 1))), "GOOD");
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");
}

TEST(Reservation, AThirdPartyReservationShutsTheInitiatorOutUntilReleased) {
  struct Step {
    const char* What;
    // The member has the same name as its type, so the type is written with its namespace.
    simtest::Cdb Cdb;
    std::string Expect;
  };
  // 10h marks a third-party reservation and the ID sits in bits 1 to 3: ID 3 gives 16h, ID 2 gives
  // 14h.
  const uint8_t thirdParty3 = 0x10 | (3 << 1);
  // The steps share one drive, and each relies on the reservation left by those before it, so
  // their order matters. "status 18" is RESERVATION CONFLICT.
  const Step steps[] = {
      {"reserve for itself", Cdb6(0x16), "GOOD"},
      {"its own reservation lets it read", Read10(0, 1), "GOOD"},
      {"reserve for ID 3", Cdb6(0x16, thirdParty3), "GOOD"},
      {"read conflicts", Read10(0, 1), "status 18"},
      {"test unit ready conflicts", TestUnitReady(), "status 18"},
      {"mode sense conflicts", ModeSense6(0x3F, 0), "status 18"},
      {"inquiry is answered", Inquiry(36), "GOOD"},
      {"request sense is answered", RequestSense(18), "GOOD"},
      {"plain release does not free a third party's", Cdb6(0x17), "GOOD"},
      {"still conflicts", Read10(0, 1), "status 18"},
      {"release for ID 2 does not either", Cdb6(0x17, 0x10 | (2 << 1)), "GOOD"},
      {"still conflicts", Read10(0, 1), "status 18"},
      {"release for ID 3", Cdb6(0x17, thirdParty3), "GOOD"},
      {"read again", Read10(0, 1), "GOOD"},
      {"extents are not supported", Cdb6(0x16, 0x01), "5/24/00"},
  };
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data(512);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.What);
    EXPECT_EQ(Condition(Exec(*d, s.Cdb, data)), s.Expect);
  }
  // A reset releases it.
  Exec(*d, Cdb6(0x16, thirdParty3));
  // Shows that the reservation is in force; otherwise the reads after the reset would prove
  // nothing.
  ASSERT_EQ(Condition(Exec(*d, Read10(0, 1), data)), "status 18");
  d->ResetDevice();
  // The reset also raises a unit attention, so the first read reports that instead of the
  // conflict, and the second one succeeds.
  EXPECT_EQ(Condition(Exec(*d, Read10(0, 1), data)), "6/29/00");
  EXPECT_EQ(Condition(Exec(*d, Read10(0, 1), data)), "GOOD");
}

TEST(LogicalUnits, OnlyLunZeroExists) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> inq(36, 0xAA);
  const Outcome o = Exec(*d, Inquiry(36), inq, 1);
  ASSERT_EQ(Condition(o), "GOOD");
  // 7Fh means that no device can be attached at this logical unit. INQUIRY says so in its data and
  // still ends GOOD.
  EXPECT_EQ(inq[0], 0x7F);
  std::vector<uint8_t> block(512);
  for (const Cdb& cdb : {TestUnitReady(), Read10(0, 1), ModeSense6(0x3F, 0), Cdb6(0x16)}) {
    EXPECT_EQ(Condition(Exec(*d, cdb, block, 3)), "5/25/00");
  }
  std::vector<uint8_t> sense(18);
  // As with INQUIRY, the command succeeds and the error, 5/25, is found in the returned sense.
  EXPECT_EQ(Condition(Exec(*d, RequestSense(18), sense, 2)), "GOOD");
  EXPECT_EQ(sense[2], 5);
  EXPECT_EQ(sense[12], 0x25);
  // Only the standard INQUIRY is answered for an absent unit; a request for a vital product data
  // page is refused.
  EXPECT_EQ(Condition(Exec(*d, Inquiry(36, true, 0x80), inq, 1)), "5/25/00");
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");  // LUN 0 unaffected
}

TEST(Opcodes, AnythingNotInTheTableIsAnInvalidOperationCode) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  // 08h and 0Ah are READ(6) and WRITE(6), which this drive does not accept; the tests read and
  // write with the ten-byte forms.
  const uint8_t unknown[] = {0x02, 0x08, 0x0A, 0x42, 0x55, 0xA0, 0xC3, 0xFF};
  std::vector<uint8_t> data(64);
  for (uint8_t op : unknown) {
    SCOPED_TRACE(int{op});
    // Gives each opcode a CDB of plausible size. A0h belongs to a twelve-byte group but gets ten
    // bytes, and the unknown opcode is still what is reported.
    Cdb cdb(op >= 0x20 ? 10 : 6, 0);
    cdb[0] = op;
    EXPECT_EQ(Condition(Exec(*d, cdb, data)), "5/20/00");
  }
  // An empty CDB counts as an unknown opcode, not as a CDB that is too short.
  EXPECT_EQ(Condition(d->Execute(0, {}, data, DataDirection::None)), "5/20/00");
  // A CDB shorter than its group, and a linked command.
  EXPECT_EQ(Condition(Exec(*d, Cdb{0x28, 0, 0, 0, 0, 0}, data)), "5/24/00");
  // Bit 0 of the last byte, the control byte, is the Link bit.
  EXPECT_EQ(Condition(Exec(*d, Cdb{0x00, 0, 0, 0, 0, 0x01}, data)), "5/24/00");
}

TEST(Seeks, TimeGrowsWithDistanceAndRezeroReturnsToCylinderZero) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path(), Options("ZQ2085S", 0));
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> cap(8);
  ASSERT_EQ(Condition(Exec(*d, ReadCapacity(), cap)), "GOOD");
  // READ CAPACITY returns the address of the last block, not the number of blocks.
  const uint32_t last = static_cast<uint32_t>(BE(cap, 0, 4));
  const Outcome far = Exec(*d, Cdb10(0x2B, 0, last, 0));
  EXPECT_EQ(Condition(far), "GOOD");
  const Outcome same = Exec(*d, Cdb10(0x2B, 0, last - 1, 0));
  EXPECT_EQ(same.ServiceMs, 0u);  // the same cylinder
  // The drive has to be larger than 50000 blocks, since the subtraction is unsigned. The distance
  // must also cross cylinders, or the seek would take no time.
  const Outcome near = Exec(*d, Cdb10(0x2B, 0, last - 50000, 0));
  EXPECT_GT(far.ServiceMs, near.ServiceMs);
  EXPECT_GT(near.ServiceMs, 0u);
  // REZERO UNIT puts the heads on cylinder 0, the starting point for the two short seeks below.
  const Outcome rezero = Exec(*d, Cdb6(0x01));
  EXPECT_EQ(Condition(rezero), "GOOD");
  EXPECT_GT(rezero.ServiceMs, 0u);
  // Block 0 lies past the reserved outer cylinders, so even it is a seek away from
  // cylinder 0; its neighbour is not.
  EXPECT_GT(Exec(*d, Cdb6(0x0B, 0, 0, 5)).ServiceMs, 0u);
  // SEEK(6) carries the block address in bytes 1 to 3. The seek before this one went to block 5,
  // so block 6 needs no movement.
  EXPECT_EQ(Exec(*d, Cdb6(0x0B, 0, 0, 6)).ServiceMs, 0u);
}

}  // namespace
}  // namespace simtest
