// A simulated drive told to change its SCSI ID (CHANGE ID) moves on the bus at its
// next reset: the manager then finds it at the new ID and no longer at the old one.
#include <gtest/gtest.h>

#include "bench.h"
#include "scsimgr/manager.h"
#include "transport/aspi.h"
#include "transport/builders.h"
#include "transport_test_support.h"

namespace {

using transport_test::MakeDrive;
using transport_test::TempDir;

// Two drives, at 0:0 and 0:1.
struct TwoDrives {
  TwoDrives() {
    MakeDrive(Temp.Path() / "a", "");
    MakeDrive(Temp.Path() / "b", "");
    transport_test::CaptureOutput(Bench, Temp.Path());
    Open();
  }

  void Open() {
    Bench.Transport.Manager.reset();
    scsimgr::Settings settings;
    settings.Table = "0:0=sim:" + (Temp.Path() / "a").string() + " 0:1=sim:" + (Temp.Path() / "b").string();
    std::string notice, error;
    Bench.Transport.Manager =
        scsimgr::Manager::Open(settings, std::span<uint8_t>(Bench.DataBuffer.get(), drvbench::kDataBufferSize), notice, error);
    ASSERT_TRUE(Bench.Transport.Manager) << error;
  }

  // The serial number of the drive that answers at an ID, or "" when none does.
  std::string SerialAt(int16_t id) {
    Bench.Target.TargetId = id;
    transport::BuildInquiry(Bench, 0, 255, true, 0x80);
    if (Bench.Transport.CommandFailed) return "";
    return std::string(Bench.DataBuffer.get() + 4, Bench.DataBuffer.get() + 14);
  }

  void ChangeId(int16_t at, bool modeBit, uint8_t newId) {
    Bench.Target.TargetId = at;
    transport::BuildTestUnitReady(Bench, 0);  // takes the unit attention of a power on or reset
    transport::BuildChangeIdC1(Bench, 0, modeBit, newId);
    ASSERT_FALSE(Bench.Transport.CommandFailed);
  }

  void Reset(int16_t id) {
    Bench.Target.TargetId = id;
    transport::ResetDevice(Bench);
  }

  TempDir Temp;
  drvbench::Bench Bench;
};

TEST(SelectionId, TheDriveAnswersAtItsNewIdAfterTheResetOnly) {
  TwoDrives bus;
  const std::string a = bus.SerialAt(0), b = bus.SerialAt(1);
  ASSERT_FALSE(a.empty());
  ASSERT_NE(a, b);
  EXPECT_EQ(bus.SerialAt(5), "");

  bus.ChangeId(0, true, 5);
  EXPECT_EQ(bus.SerialAt(0), a);  // not before the reset
  EXPECT_EQ(bus.SerialAt(5), "");
  bus.Reset(0);
  EXPECT_EQ(bus.SerialAt(5), a);
  EXPECT_EQ(bus.SerialAt(0), "");
  EXPECT_EQ(bus.Bench.Transport.RequestBlock[scsimgr::srb::kHostStatus], scsimgr::kSelectionTimeout);
  EXPECT_EQ(bus.SerialAt(1), b);

  // The next start finds it there too; told to go by its jumpers again, it is back
  // at the ID the table lists after its next reset.
  bus.Open();
  EXPECT_EQ(bus.SerialAt(5), a);
  EXPECT_EQ(bus.SerialAt(0), "");
  bus.ChangeId(5, false, 0);
  bus.Reset(5);
  EXPECT_EQ(bus.SerialAt(0), a);
  EXPECT_EQ(bus.SerialAt(5), "");
}

TEST(SelectionId, ABusResetMovesItToo) {
  TwoDrives bus;
  const std::string a = bus.SerialAt(0);
  bus.ChangeId(0, true, 3);
  transport::ResetBus(bus.Bench);
  EXPECT_EQ(bus.SerialAt(3), a);
  EXPECT_EQ(bus.SerialAt(0), "");
}

// Two drives at one ID: the one listed first answers, the other cannot be reached
// until it moves away again.
TEST(SelectionId, OfTwoDrivesAtOneIdTheFirstListedAnswers) {
  TwoDrives bus;
  const std::string a = bus.SerialAt(0), b = bus.SerialAt(1);
  bus.ChangeId(1, true, 0);
  bus.Reset(1);
  EXPECT_EQ(bus.SerialAt(0), a);
  EXPECT_EQ(bus.SerialAt(1), "");
  bus.ChangeId(0, true, 4);
  bus.Reset(0);
  EXPECT_EQ(bus.SerialAt(0), b);
  EXPECT_EQ(bus.SerialAt(4), a);
}

}  // namespace
