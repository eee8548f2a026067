// Target selection and identification on a Bench with no SCSI manager open: every
// request fails with "Invalid Host Adapter number", so these cases show what is
// asked of the drive and what stays of the previous target.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "console/format.h"
#include "target/identify.h"

namespace {

class Identify : public ::testing::Test {
 protected:
  drvbench::Bench Bench_;

  void SetUp() override {
    Bench_.Output.ReportChannel.OpenScreen();
    Bench_.Output.ConsoleChannel.OpenScreen();
    target::TargetState& t = Bench_.Target;
    t.TargetId = 2;
    t.ProductId = "ZQ21 T          ";
    t.VendorId = "QZ      ";
    t.SerialNumber = "SN12345678";
    t.Cylinders = 1200;
    t.MaxBlock = 5000;
    t.BlockLength = 512;
    t.MaxSector = 40;
  }

  template <typename F>
  std::string Capture(F body) {
    ::testing::internal::CaptureStdout();
    // The body has to return normally: an exception would leave the capture open, and googletest
    // allows only one at a time. For the same reason calls to Capture cannot be nested.
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  void ExpectPreviousTargetKept() {
    const target::TargetState& t = Bench_.Target;
    EXPECT_EQ(t.ProductId, "ZQ21 T          ");
    EXPECT_EQ(t.SerialNumber, "SN12345678");
    EXPECT_EQ(t.Cylinders, 1200u);
    EXPECT_EQ(t.MaxBlock, 5000);
    EXPECT_EQ(t.MaxSector, 40);
  }
};

// Two TEST UNIT READY; the second one's failure ends the identification.
const char* const kUnitNotReached = "Invalid Host Adapter number\nInvalid Host Adapter number\nCommand Failed\n";

TEST_F(Identify, FailingTestUnitReadyStopsIdentification) {
  std::string out = Capture([&] { target::IdentifyTarget(Bench_); });
  EXPECT_EQ(out, kUnitNotReached);
  EXPECT_TRUE(Bench_.Transport.CommandFailed);
  EXPECT_FALSE(Bench_.Transport.SenseValid);
  EXPECT_EQ(Bench_.Transport.CdbBuffer[0], 0x00);   // nothing after the TEST UNIT READY
  ExpectPreviousTargetKept();
}

TEST_F(Identify, TargetParameterSelectsAndIdentifies) {
  const struct {
    const char* Params;
    const char* Separator;
    bool Selected;
    int16_t TargetId;
    bool ParseError;
    const char* Output;
  } cases[] = {
      {"3", " ", true, 3, false, kUnitNotReached},
      {"0 /D", " ", true, 0, false, kUnitNotReached},
      {"!7", " ", true, 7, false, kUnitNotReached},
      {"5,20", ",", true, 5, false, kUnitNotReached},
      {"9", " ", false, 2, true, "\nInvalid SCSI Target ID:  0 <= Target <= 7\n"},
      {"-1", " ", false, 2, true, "\nInvalid SCSI Target ID:  0 <= Target <= 7\n"},
      {"8 /D", " ", false, 2, true, "\nInvalid SCSI Target ID:  0 <= Target <= 7\n"},
      {"/D", " ", false, 2, false, ""},
      {"12X", " ", false, 2, false, ""},
      {"", " ", false, 2, false, ""},
      {"5,20", " ", false, 2, false, ""},   // with a blank separator "5,20" is not a number
  };
  for (const auto& c : cases) {
    Bench_.Target.TargetId = 2;
    Bench_.Shell.ParamText = c.Params;
    Bench_.Shell.ParseError = !c.ParseError;   // stale, to see it set either way
    bool selected = true;
    std::string out = Capture([&] { selected = target::ParseTargetParam(Bench_, c.Separator); });
    EXPECT_EQ(selected, c.Selected) << c.Params;
    EXPECT_EQ(Bench_.Target.TargetId, c.TargetId) << c.Params;
    EXPECT_EQ(Bench_.Shell.ParseError, c.ParseError) << c.Params;
    EXPECT_EQ(out, c.Output) << c.Params;
  }
}

TEST_F(Identify, FailedCapacityReadClearsCapacityAndAddress) {
  Bench_.Address.BlockMode = false;
  Bench_.Address.CurrentBlock = 99;
  Bench_.Address.CurrentVector = address::Vector{4, 5, 6};
  std::string out = Capture([&] { target::RefreshCapacity(Bench_); });
  EXPECT_EQ(out, "Invalid Host Adapter number\nCommand Failed\n");
  EXPECT_EQ(Bench_.Transport.CdbBuffer[0], 0x25);   // READ CAPACITY
  EXPECT_EQ(Bench_.Target.MaxBlock, 0);
  EXPECT_EQ(Bench_.Target.BlockLength, 0);
  EXPECT_TRUE(Bench_.Address.BlockMode);
  EXPECT_EQ(Bench_.Address.CurrentBlock, 0);
  EXPECT_EQ(Bench_.Address.CurrentVector.Cylinder, 0);
  EXPECT_EQ(Bench_.Address.CurrentVector.Head, 0);
  EXPECT_EQ(Bench_.Address.CurrentVector.Sector, 0);
  EXPECT_TRUE(Bench_.Transport.CommandFailed);
}

TEST_F(Identify, DriveHeading) {
  Bench_.Target.HdaNumber = "HDA0000042";
  std::string date = console::DateText();
  std::string out = Capture([&] { target::PrintDriveHeading(Bench_); });
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u) << out;
  EXPECT_EQ(lines[0], "");
  // The date, two blanks and the time as hh:mm:ss.cc.
  ASSERT_EQ(lines[1].size(), date.size() + 2 + 11) << lines[1];
  EXPECT_EQ(lines[1].substr(0, date.size() + 2), date + "  ");
  std::string time = lines[1].substr(date.size() + 2);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  EXPECT_EQ(time[8], '.');
  EXPECT_EQ(lines[2], "Model Number:  ZQ21 T          ");
  EXPECT_EQ(lines[3], "Serial Number: SN12345678");
  EXPECT_EQ(lines[4], "HDA Number:    HDA0000042");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(out.back(), '\n');
  // Every line is counted by the paging.
  EXPECT_EQ(Bench_.Output.LineCount, 6);
}

}  // namespace
