// Evaluating a finished request block: the texts, the flags and the sense copies.
#include <gtest/gtest.h>

#include <numeric>

#include "bench.h"
#include "transport/aspi.h"
#include "transport_test_support.h"

namespace {

using transport_test::CaptureOutput;
using transport_test::ReadText;
using transport_test::TempDir;

struct Finished {
  Finished() { CaptureOutput(Bench, Temp.Path()); }

  // A block as the manager leaves it after a 10-byte CDB.
  void Complete(uint8_t requestStatus, uint8_t hostStatus, uint8_t targetStatus, uint8_t opcode = 0x25) {
    transport::TransportState& t = Bench.Transport;
    t.RequestBlock.fill(0);
    t.CdbBuffer.fill(0);
    t.CdbBuffer[0] = opcode;
    t.CdbLength = 10;
    t.SenseLength = 54;
    t.CommandFailed = t.TimedOut = t.SenseValid = t.StatusReceived = t.Expired = false;
    t.RequestBlock[1] = requestStatus;
    t.RequestBlock[24] = hostStatus;
    t.RequestBlock[25] = targetStatus;
  }
  std::string Report() {
    Bench.Output.ReportChannel.Flush();
    return ReadText(Temp.Path() / "report.txt");
  }
  std::string Console() {
    Bench.Output.ConsoleChannel.Flush();
    return ReadText(Temp.Path() / "console.txt");
  }

  TempDir Temp;
  drvbench::Bench Bench;
};

TEST(ReportHostStatus, WritesTheTextOfEachRequestAndAdapterStatus) {
  struct Case {
    uint8_t Request, Host;
    const char* Report;
    bool StatusReceived;
  } cases[] = {
      {0x02, 0x00, "WARNING: SCSI aborted\n", false},
      {0x04, 0x00, "", true},
      {0x04, 0x11, "Selection Timeout\n", false},
      {0x04, 0x12, "Data OverRun/UnderRun\n", false},
      {0x04, 0x13, "Unexpected Bus Free\n", false},
      {0x04, 0x14, "Target Phase Sequence error\n", false},
      {0x04, 0x20, "", false},
      {0x80, 0x00, "Invalid SCSI request\n", false},
      {0x81, 0x00, "Invalid Host Adapter number\n", false},
      {0x82, 0x00, "SCSI device not installed\n", false},
  };
  std::string expected;
  for (const Case& c : cases) {
    Finished f;
    f.Complete(c.Request, c.Host, 0);
    transport::ReportHostStatus(f.Bench);
    EXPECT_TRUE(f.Bench.Transport.CommandFailed) << int(c.Request) << "/" << int(c.Host);
    EXPECT_FALSE(f.Bench.Transport.TimedOut);
    EXPECT_EQ(f.Bench.Transport.StatusReceived, c.StatusReceived) << int(c.Request) << "/" << int(c.Host);
    EXPECT_EQ(f.Report(), c.Report) << int(c.Request) << "/" << int(c.Host);
    EXPECT_EQ(f.Console(), "");
  }
}

TEST(ReportHostStatus, CompletedWithoutErrorIsNoFailureAndNoText) {
  Finished f;
  f.Complete(0x01, 0x00, 0x00);
  f.Bench.Transport.CommandFailed = true;
  transport::ReportHostStatus(f.Bench);
  EXPECT_FALSE(f.Bench.Transport.CommandFailed);
  EXPECT_EQ(f.Report() + f.Console(), "");
}

TEST(ReportHostStatus, AnOtherStatusGoesToTheScreenWithItsNumber) {
  Finished f;
  f.Complete(0x55, 0x00, 0x00);
  transport::ReportHostStatus(f.Bench);
  EXPECT_TRUE(f.Bench.Transport.CommandFailed);
  EXPECT_EQ(f.Console(), "ERROR: Other error\nError Number = 85\n");
  EXPECT_EQ(f.Report(), "");
}

TEST(ReportHostStatus, ATimeOutWinsOverTheStatusAndGoesToTheScreen) {
  Finished f;
  f.Complete(0x02, 0x00, 0x00);
  f.Bench.Transport.Expired = true;
  transport::ReportHostStatus(f.Bench);
  EXPECT_TRUE(f.Bench.Transport.CommandFailed);
  EXPECT_TRUE(f.Bench.Transport.TimedOut);
  EXPECT_EQ(f.Console(), "ERROR: Command timed out\n");
  EXPECT_EQ(f.Report(), "");
}

TEST(CheckCompletion, WritesTheTextOfEachTargetStatus) {
  struct Case {
    uint8_t Status;
    const char* Report;
  } cases[] = {
      {0x04, "Condition Met/Good\n"},  {0x08, "Busy\n"},
      {0x10, "Intermeditate Good\n"},  {0x14, "Intermeditate Condition Met/Good\n"},
      {0x18, "Reservation Conflict\n"}, {0x22, "Unknown SCSI Status\n"},
      {0x00, ""},
  };
  for (const Case& c : cases) {
    Finished f;
    f.Complete(0x04, 0x00, c.Status);
    transport::CheckCompletion(f.Bench);
    EXPECT_TRUE(f.Bench.Transport.CommandFailed) << int(c.Status);
    EXPECT_FALSE(f.Bench.Transport.SenseValid) << int(c.Status);
    EXPECT_EQ(f.Report(), c.Report) << int(c.Status);
  }
}

TEST(CheckCompletion, AnAdapterFailureHasNoTargetStatus) {
  Finished f;
  f.Complete(0x04, 0x11, 0x08);
  transport::CheckCompletion(f.Bench);
  EXPECT_EQ(f.Report(), "Selection Timeout\n");
  EXPECT_FALSE(f.Bench.Transport.SenseValid);
}

TEST(CheckCompletion, CheckConditionCopiesTheSenseAreaBehindTheCdb) {
  Finished f;
  f.Complete(0x04, 0x00, 0x02);
  transport::TransportState& t = f.Bench.Transport;
  std::iota(t.RequestBlock.begin() + 74, t.RequestBlock.end(), uint8_t{1});
  t.SenseBuffer.fill(0xEE);
  transport::CheckCompletion(f.Bench);
  EXPECT_TRUE(t.CommandFailed);
  EXPECT_TRUE(t.SenseValid);
  for (size_t i = 0; i < 54; ++i) EXPECT_EQ(t.SenseBuffer[i], i + 1) << i;
  for (size_t i = 54; i < 64; ++i) EXPECT_EQ(t.SenseBuffer[i], 0xEE) << "beyond SenseLength: " << i;
  EXPECT_EQ(f.Report(), "");
}

// A good REQUEST SENSE (6-byte CDB) whose data phase moved `transferred` bytes,
// with a data buffer that holds 100, 101, ... from its start.
void CompleteRequestSense(Finished& f, uint8_t transferred) {
  f.Complete(0x01, 0x00, 0x00, 0x03);
  transport::TransportState& t = f.Bench.Transport;
  t.CdbLength = 6;
  t.SenseLength = 58;
  t.RequestBlock[31] = transferred;
  std::iota(f.Bench.DataBuffer.get(), f.Bench.DataBuffer.get() + 100, uint8_t{100});
  t.SenseBuffer.fill(0xEE);
  transport::CheckCompletion(f.Bench);
}

TEST(CheckCompletion, AGoodRequestSenseCopiesTheDataBuffer) {
  Finished f;
  CompleteRequestSense(f, 100);
  const transport::TransportState& t = f.Bench.Transport;
  EXPECT_FALSE(t.CommandFailed);
  EXPECT_TRUE(t.SenseValid);
  for (size_t i = 0; i < 58; ++i) EXPECT_EQ(t.SenseBuffer[i], 100 + i) << i;
  EXPECT_EQ(t.SenseBuffer[58], 0xEE);
  EXPECT_EQ(t.SenseReturned, 58);
}

TEST(CheckCompletion, AShortRequestSenseAnswerTakesNoStaleBytesBehindIt) {
  Finished f;
  CompleteRequestSense(f, 18);  // the drive sent 18 bytes; the buffer holds older data behind them
  const transport::TransportState& t = f.Bench.Transport;
  EXPECT_TRUE(t.SenseValid);
  EXPECT_EQ(t.SenseReturned, 18);
  for (size_t i = 0; i < 18; ++i) EXPECT_EQ(t.SenseBuffer[i], 100 + i) << i;
  for (size_t i = 18; i < 58; ++i) EXPECT_EQ(t.SenseBuffer[i], 0) << i;
}

TEST(CheckCompletion, CheckConditionCountsTheSenseBytesTheManagerStored) {
  Finished f;
  f.Complete(0x04, 0x00, 0x02);
  transport::TransportState& t = f.Bench.Transport;
  t.RequestBlock[30] = 18;
  t.RequestBlock[74] = 0x70;
  transport::CheckCompletion(f.Bench);
  EXPECT_EQ(t.SenseReturned, 18);
  EXPECT_EQ(transport::ReturnedSense(t).size(), 18u);
  // The manager cannot claim more than the sense area holds.
  f.Complete(0x04, 0x00, 0x02);
  t.RequestBlock[30] = 200;
  transport::CheckCompletion(f.Bench);
  EXPECT_EQ(t.SenseReturned, 54);
}

TEST(CheckCompletion, AGoodCommandLeavesTheSenseAlone) {
  Finished f;
  f.Complete(0x01, 0x00, 0x00, 0x12);
  f.Bench.Transport.SenseBuffer.fill(0x77);
  transport::CheckCompletion(f.Bench);
  EXPECT_FALSE(f.Bench.Transport.CommandFailed);
  EXPECT_FALSE(f.Bench.Transport.SenseValid);
  EXPECT_EQ(f.Bench.Transport.SenseBuffer[0], 0x77);
}

}  // namespace
