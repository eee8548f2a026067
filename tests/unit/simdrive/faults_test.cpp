// Faults from drive.ini: requests that hang, BUSY, RESERVATION CONFLICT, chosen
// sense data and slow answers.
#include "support.h"

namespace simtest {
namespace {

std::unique_ptr<Drive> DriveWithFaults(const TempDir& dir, const std::string& faults) {
  if (MakeDrive(dir.Path()) == nullptr) return nullptr;
  AddToIni(dir.Path(), faults);
  auto d = OpenDrive(dir.Path());
  if (d) ClearPowerOnAttention(*d);
  return d;
}

TEST(Faults, EachFaultAnswersOnlyItsOpcodes) {
  TempDir dir;
  auto d = DriveWithFaults(dir, "hang = 0x2A\nbusy = 0x2F, 0x1A\nconflict = 0x25\ncheck = 0x28:4/44/00, 0x12:B/47/03");
  ASSERT_NE(d, nullptr);
  struct Case {
    simtest::Cdb Cdb;
    bool Hangs;
    std::string Expect;
  };
  const Case cases[] = {
      {Write10(0, 1), true, "GOOD"},
      {Verify10(0, 1), false, "status 08"},
      {ModeSense6(0x3F, 0), false, "status 08"},
      {ReadCapacity(), false, "status 18"},
      {Read10(0, 1), false, "4/44/00"},
      {Inquiry(36), false, "B/47/03"},
      {TestUnitReady(), false, "GOOD"},
      {Cdb10(0x2B, 0, 0, 0), false, "GOOD"},
  };
  std::vector<uint8_t> data(512, 0x77);
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.Cdb[0]});
    const Outcome o = Exec(*d, c.Cdb, data);
    EXPECT_EQ(o.Hangs, c.Hangs);
    EXPECT_EQ(Condition(o), c.Expect);
    if (c.Hangs || o.Status != 0) {
      EXPECT_EQ(o.Transferred, 0u);
    }
  }
  // The hung WRITE never reached the medium.
  std::vector<uint8_t> image(512);
  std::ifstream((dir / "media.img"), std::ios::binary).read(reinterpret_cast<char*>(image.data()), 512);
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0; }));
  // The chosen sense is kept for REQUEST SENSE like any other.
  Exec(*d, Read10(0, 1), data);
  std::vector<uint8_t> sense(32);
  Exec(*d, RequestSense(32), sense);
  EXPECT_EQ(sense[2], 4);
  EXPECT_EQ(sense[12], 0x44);
  EXPECT_NE(d->Summary().find("hang = 0x2A"), std::string::npos);
}

TEST(Faults, SlowMsIsAddedToEveryAnswer) {
  TempDir plain, slow;
  auto a = DriveWithFaults(plain, "");
  auto b = DriveWithFaults(slow, "slow_ms = 250");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<uint8_t> data(64 * 512);
  for (const Cdb& cdb : {TestUnitReady(), Read10(1000, 64), Read10(1064, 64), Inquiry(36)}) {
    const Outcome x = Exec(*a, cdb, data);
    const Outcome y = Exec(*b, cdb, data);
    EXPECT_EQ(y.ServiceMs, x.ServiceMs + 250);
  }
}

TEST(Faults, SequentialReadsCostOnlyTheirTransfer) {
  TempDir dir;
  auto d = DriveWithFaults(dir, "");
  ASSERT_NE(d, nullptr);
  std::vector<uint8_t> data(127 * 512);
  const Outcome first = Exec(*d, Read10(10000, 127), data);
  const Outcome next = Exec(*d, Read10(10127, 127), data);
  const Outcome jump = Exec(*d, Read10(19000, 127), data);
  EXPECT_LT(next.ServiceMs, first.ServiceMs);
  EXPECT_GT(jump.ServiceMs, next.ServiceMs);
  // 127 blocks of about 80 sectors per turn at 5400 rpm: about a turn and a half.
  EXPECT_GE(next.ServiceMs, 15u);
  EXPECT_LE(next.ServiceMs, 20u);
}


// "timing = none" serves requests as fast as the media file: nothing modelled is
// added, while slow_ms still is; anything but the two words is refused.
TEST(Faults, TimingNoneLeavesOnlyTheAddedDelay) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path()), nullptr);
  std::string ini = ReadFile(dir.Path() / "drive.ini");
  const std::string mechanical = "timing = mechanical";
  ASSERT_NE(ini.find(mechanical), std::string::npos);
  WriteFile(dir.Path() / "drive.ini", ini.replace(ini.find(mechanical), mechanical.size(), "timing = none") +
                                          "slow_ms = 3\n");
  auto d = OpenDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  ClearPowerOnAttention(*d);
  std::vector<uint8_t> data(127 * 512);
  EXPECT_EQ(Exec(*d, Read10(19000, 127), data).ServiceMs, 3u);
  EXPECT_EQ(Exec(*d, Read10(10, 127), data).ServiceMs, 3u);

  WriteFile(dir.Path() / "drive.ini", ini.replace(ini.find("timing = none"), 13, "timing = fast"));
  d.reset();
  std::string error;
  EXPECT_EQ(Drive::Open(dir.Path(), error), nullptr);
  EXPECT_NE(error.find("timing must be"), std::string::npos) << error;
}

}  // namespace
}  // namespace simtest
