// One process at a time owns a drive directory; a drive that cannot save its
// memory, or whose handler fails inside, still answers and says why.
#include <unistd.h>

#include "support.h"

namespace simtest {
namespace {

// A MODE SELECT with Save of page 01h: the drive writes its nvram for it.
Outcome SaveRetryCount(Drive& d, uint8_t count) {
  std::vector<uint8_t> data(255);
  EXPECT_EQ(Condition(Exec(d, ModeSense6(0x01, 0), data)), "GOOD");
  std::vector<uint8_t> list(data.begin(), data.begin() + data[0] + 1);
  list[0] = 0;
  list[12] &= 0x3F;
  list[15] = count;
  return d.Execute(0, ModeSelect6(static_cast<uint8_t>(list.size()), true), list, DataDirection::ToDevice);
}

TEST(DriveOwner, ASecondOpenIsRefusedWithTheOwnerUntilTheFirstIsPutAway) {
  TempDir dir;
  auto first = ReadyDrive(dir.Path());
  ASSERT_NE(first, nullptr);
  std::string error;
  simdrive::OpenRefusal refusal;
  EXPECT_EQ(Drive::Open(dir.Path(), error, nullptr, refusal), nullptr);
  EXPECT_TRUE(refusal.InUse);
  EXPECT_EQ(refusal.Owner, static_cast<long>(::getpid()));
  EXPECT_EQ(error, dir.Path().string() + " is in use by process " + std::to_string(::getpid()));
  // What the owner saved is what the next owner finds.
  ASSERT_EQ(Condition(SaveRetryCount(*first, 0x2C)), "GOOD");
  first.reset();
  auto second = OpenDrive(dir.Path());
  ASSERT_NE(second, nullptr);
  ClearPowerOnAttention(*second);
  std::vector<uint8_t> data(255);
  ASSERT_EQ(Condition(Exec(*second, ModeSense6(0x01, 3), data)), "GOOD");
  EXPECT_EQ(data[4 + data[3] + 3], 0x2C);
}

TEST(DriveOwner, ABrokenDirectoryIsNoDriveInUse) {
  TempDir dir;
  std::string error;
  simdrive::OpenRefusal refusal;
  EXPECT_EQ(Drive::Open(dir / "nothing-here", error, nullptr, refusal), nullptr);
  EXPECT_FALSE(refusal.InUse);
  EXPECT_FALSE(fs::exists(dir / "nothing-here" / "lock"));
}

TEST(DriveOwner, AFailedSaveIsAHardwareErrorAndItsReasonIsToldOnce) {
  TempDir dir;
  auto d = ReadyDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->TakeNotices().empty());
  // The temporary file of this process's saves is a directory that is not empty:
  // the save fails for root too.
  const fs::path temporary = dir / ("nvram.tmp-" + std::to_string(::getpid()));
  fs::create_directories(temporary / "in-the-way");
  EXPECT_EQ(Condition(SaveRetryCount(*d, 0x2C)), "4/44/00");
  EXPECT_EQ(d->TakeNotices(),
            std::vector<std::string>{"drive " + dir.Path().string() + ": cannot save nvram: Is a directory"});
  EXPECT_EQ(Condition(SaveRetryCount(*d, 0x2D)), "4/44/00");
  EXPECT_TRUE(d->TakeNotices().empty());
  // Once saving works again, the next failure is told again.
  fs::remove_all(temporary);
  EXPECT_EQ(Condition(SaveRetryCount(*d, 0x2E)), "GOOD");
  fs::create_directories(temporary / "in-the-way");
  EXPECT_EQ(Condition(SaveRetryCount(*d, 0x2F)), "4/44/00");
  EXPECT_EQ(d->TakeNotices().size(), 1u);
  fs::remove_all(temporary);
}

TEST(DriveOwner, AHandlerThatFailsInsideIsAnInternalTargetFailure) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path()), nullptr);
  AddToIni(dir.Path(), "internal = 0x12");
  auto d = OpenDrive(dir.Path());
  ASSERT_NE(d, nullptr);
  ClearPowerOnAttention(*d);
  std::vector<uint8_t> data(36);
  EXPECT_EQ(Condition(Exec(*d, Inquiry(36), data)), "4/44/00");
  // REQUEST SENSE returns it, and the drive goes on with the next command.
  std::vector<uint8_t> sense(18);
  ASSERT_EQ(Condition(Exec(*d, RequestSense(18), sense)), "GOOD");
  EXPECT_EQ(sense[2] & 0x0F, 0x04);
  EXPECT_EQ(sense[12], 0x44);
  EXPECT_EQ(Condition(Exec(*d, TestUnitReady())), "GOOD");
}

}  // namespace
}  // namespace simtest
