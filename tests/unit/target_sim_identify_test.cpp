// Identification, the failure report and the drive's own address translation
// against a simulated drive of the family on the SCSI manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "address/translation.h"
#include "bench.h"
#include "target/address_commands.h"
#include "target/identify.h"
#include "target/report.h"
#include "target/request_sense.h"
#include "transport/aspi.h"
#include "transport/builders.h"
#include "transport_test_support.h"

namespace {

using transport_test::SimBus;

// Runs identification, failure reports and address translation against a simulated drive, and
// checks both what was sent and what was printed. Each test makes its own SimBus, sometimes with a
// configuration line that makes a command or block fail, and calls IdentifyTarget first, since
// later steps need the limits it stores in bench.target. Lines and Cdbs then cut the bus trace
// into command blocks to compare, while Report gives the text the user would see. Both texts grow
// during a test, so later checks look only at the tail.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The CDBs of the trace, one per request.
std::vector<std::string> Cdbs(const std::string& trace) {
  std::vector<std::string> cdbs;
  for (const std::string& line : Lines(trace)) {
    // A line counts only when it has both markers; the command bytes are what stands between them,
    // and 5 is the length of the CDB marker with its spaces.
    size_t cdb = line.find(" CDB ");
    size_t dir = line.find(" DIR ");
    if (cdb != std::string::npos && dir != std::string::npos) cdbs.push_back(line.substr(cdb + 5, dir - cdb - 5));
  }
  return cdbs;
}

// In order: TEST UNIT READY twice, the standard INQUIRY, its pages 80h and E0h, MODE SENSE(6) for
// all pages with room for 64h = 100 bytes, and READ CAPACITY(10). The capacity must stay last,
// because the failing MODE SENSE test drops the final entry.
const std::vector<std::string> kIdentification = {
    "00 00 00 00 00 00", "00 00 00 00 00 00", "12 00 00 00 FF 00", "12 01 80 00 FF 00",
    "12 01 E0 00 FF 00", "1A 00 3F 00 64 00", "25 00 00 00 00 00 00 00 00 00",
};

TEST(SimIdentify, ReadsTheDriveAndWorksOutItsLimits) {
  SimBus bus;
  bus.Bench.Address.BlockMode = false;
  bus.Bench.Address.CurrentBlock = 9;
  target::IdentifyTarget(bus.Bench);
  const target::TargetState& t = bus.Bench.Target;
  EXPECT_FALSE(bus.Bench.Transport.CommandFailed) << bus.Report();
  EXPECT_EQ(Cdbs(bus.Trace()), kIdentification);
  EXPECT_EQ(t.VendorId, "ZENQUIST");
  EXPECT_TRUE(t.ProductId.starts_with("ZQ2085S")) << t.ProductId;
  EXPECT_EQ(t.ProductId.size(), 16u);
  EXPECT_EQ(t.Revision.size(), 4u);
  EXPECT_EQ(t.SerialNumber.size(), 10u);
  EXPECT_EQ(t.Model.Class, 'D');
  EXPECT_TRUE(t.DriveTranslates);
  EXPECT_GT(t.MaxBlock, 0);
  EXPECT_EQ(t.BlockLength, 512);
  EXPECT_GT(t.Cylinders, 0u);
  EXPECT_GT(t.Heads, 0);
  EXPECT_EQ(t.MaxHead, t.Heads - 1);
  EXPECT_GT(t.MaxSector, 0);
  EXPECT_LT(t.MaxCylinder, static_cast<int32_t>(t.Cylinders));
  EXPECT_EQ(t.BytesPerTrack, uint32_t{t.BytesPerSector} * static_cast<uint32_t>(t.MaxSector + 1));
  EXPECT_TRUE(bus.Bench.Address.BlockMode);
  EXPECT_EQ(bus.Bench.Address.CurrentBlock, 0);
  EXPECT_EQ(bus.Report(), "");
}

TEST(SimIdentify, TestUnitReadyThatKeepsFailingStopsIt) {
  SimBus bus("check = 0x00:2/04/01");
  bus.Bench.Target.ProductId = "EARLIER DRIVE   ";
  target::IdentifyTarget(bus.Bench);
  EXPECT_TRUE(bus.Bench.Transport.CommandFailed);
  EXPECT_TRUE(bus.Bench.Transport.SenseValid);
  EXPECT_EQ(Cdbs(bus.Trace()), (std::vector<std::string>{"00 00 00 00 00 00", "00 00 00 00 00 00"}));
  std::vector<std::string> report = Lines(bus.Report());
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report[0], "Command Failed");
  EXPECT_NE(std::find(report.begin(), report.end(), "Sense Key  = Not Ready"), report.end()) << bus.Report();
  EXPECT_NE(std::find(report.begin(), report.end(), "Sense Code = Logical Unit is in Process of Becoming Ready"),
            report.end());
  EXPECT_EQ(bus.Bench.Target.ProductId, "EARLIER DRIVE   ");
}

TEST(SimIdentify, FailingModeSenseStopsBeforeTheCapacity) {
  SimBus bus("check = 0x1A:5/24/00");
  target::IdentifyTarget(bus.Bench);
  EXPECT_TRUE(bus.Bench.Transport.CommandFailed);
  std::vector<std::string> expected(kIdentification.begin(), kIdentification.end() - 1);
  EXPECT_EQ(Cdbs(bus.Trace()), expected);
  EXPECT_NE(bus.Report().find("Sense Code = Illegal Field in CDB\n"), std::string::npos) << bus.Report();
}

TEST(SimIdentify, DriveTranslatesBothWaysAndKeepsTheBuffer) {
  SimBus bus;
  target::IdentifyTarget(bus.Bench);
  ASSERT_FALSE(bus.Bench.Transport.CommandFailed);
  for (size_t i = 0; i < 20; ++i) bus.Bench.DataBuffer[i] = static_cast<uint8_t>(0xA0 + i);
  for (int64_t block : {int64_t{0}, int64_t{1}, int64_t{200}, bus.Bench.Target.MaxBlock / 2, bus.Bench.Target.MaxBlock}) {
    int32_t c = -1, h = -1, s = -1;
    address::BlockToVector(bus.Bench, block, c, h, s);
    ASSERT_FALSE(bus.Bench.Transport.CommandFailed) << block;
    EXPECT_GE(c, 0);
    EXPECT_LE(h, bus.Bench.Target.MaxHead);
    EXPECT_EQ(address::VectorToBlock(bus.Bench, c, h, s), block) << c << "/" << h << "/" << s;
  }
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(bus.Bench.DataBuffer[i], 0xA0 + i) << i;
}

TEST(SimIdentify, ErrorAddressOfAMediumErrorAsBlockAndAsVector) {
  SimBus bus("medium_error = 300-300");
  target::IdentifyTarget(bus.Bench);
  ASSERT_FALSE(bus.Bench.Transport.CommandFailed);
  int32_t c = 0, h = 0, s = 0;
  address::BlockToVector(bus.Bench, 300, c, h, s);
  size_t before = bus.Report().size();

  transport::BuildRead10(bus.Bench, 0, 1, 300);
  ASSERT_TRUE(bus.Bench.Transport.CommandFailed);
  target::ReportFailure(bus.Bench);
  std::string report = bus.Report().substr(before);
  EXPECT_NE(report.find("Sense Key  = Medium Error\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Error Address(decimal):\n  Block Address = 300\n"), std::string::npos) << report;
  EXPECT_TRUE(bus.Bench.Transport.CommandFailed);
  EXPECT_TRUE(bus.Bench.Transport.SenseValid);

  bus.Bench.Address.BlockMode = false;
  before = bus.Report().size();
  transport::BuildRead10(bus.Bench, 0, 1, 300);
  target::ReportFailure(bus.Bench);
  report = bus.Report().substr(before);
  std::string vector = "  Cyl = " + std::to_string(c) + "  Head = " + std::to_string(h) + "  Sector = " +
                       std::to_string(s) + "\n";
  EXPECT_NE(report.find("Error Address(decimal):\n" + vector), std::string::npos) << report;
  // The translation went to the drive after the failed READ.
  std::vector<std::string> cdbs = Cdbs(bus.Trace());
  ASSERT_GE(cdbs.size(), 3u);
  EXPECT_EQ(cdbs[cdbs.size() - 3].substr(0, 2), "28");
  EXPECT_EQ(cdbs[cdbs.size() - 2], "1D 10 00 00 0E 00");
  EXPECT_EQ(cdbs[cdbs.size() - 1], "1C 00 00 00 FF 00");
}

TEST(SimIdentify, RequestSenseAfterAResetReadsTheCapacityAgain) {
  SimBus bus;
  target::IdentifyTarget(bus.Bench);
  ASSERT_FALSE(bus.Bench.Transport.CommandFailed);
  int32_t maxBlock = bus.Bench.Target.MaxBlock;
  transport::ResetDevice(bus.Bench);
  bus.Bench.Target.MaxBlock = 1;   // stale until the drive is asked again
  size_t before = bus.Report().size();
  target::RequestSenseCommand(bus.Bench);
  std::string report = bus.Report().substr(before);
  EXPECT_NE(report.find("Sense Key  = Unit Attention\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Sense Code = Power On, Reset, or Bus Device Reset Occurred\n"), std::string::npos);
  std::vector<std::string> cdbs = Cdbs(bus.Trace());
  ASSERT_GE(cdbs.size(), 2u);
  EXPECT_EQ(cdbs[cdbs.size() - 2], "03 00 00 00 FF 00");
  EXPECT_EQ(cdbs.back(), "25 00 00 00 00 00 00 00 00 00");
  EXPECT_EQ(bus.Bench.Target.MaxBlock, maxBlock);
  EXPECT_FALSE(bus.Bench.Transport.CommandFailed);
  EXPECT_TRUE(bus.Bench.Transport.SenseValid);
}

TEST(SimIdentify, TranslateCommandOnTheDrive) {
  SimBus bus;
  target::IdentifyTarget(bus.Bench);
  ASSERT_FALSE(bus.Bench.Transport.CommandFailed);
  int32_t c = 0, h = 0, s = 0;
  address::BlockToVector(bus.Bench, 4096, c, h, s);

  std::string answers = (bus.Temp.Path() / "answers.txt").string();
  FILE* f = std::fopen(answers.c_str(), "w");
  std::fprintf(f, "4096\n%d\n%d\n%d\n", c, h, s);
  std::fclose(f);
  ASSERT_TRUE(bus.Bench.Shell.BatchFile.Open(answers));
  bus.Bench.Shell.BatchMode = true;

  size_t before = bus.Report().size();
  bus.Bench.Shell.ParamText = "0,6";
  target::TranslateCommand(bus.Bench);
  bus.Bench.Shell.ParamText = "6,0";
  target::TranslateCommand(bus.Bench);
  std::string report = bus.Report().substr(before);
  // The batch echo of the answers, then each result.
  std::string cs = std::to_string(c), hs = std::to_string(h), ss = std::to_string(s);
  EXPECT_EQ(report, "4096\n\nCyl = " + cs + ", Head = " + hs + ", sector = " + ss + "\n" + cs + "\n" + hs + "\n" +
                        ss + "\n\nBlock address = 4096\n");
}

}  // namespace
