// START UNIT, STOP UNIT and TEST UNIT READY /L time the drive: on a simulated drive
// that takes a known time to spin up, the seconds printed are that time.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "bench.h"
#include "target/unit_commands.h"
#include "transport/builders.h"
#include "transport_test_support.h"

namespace {

using transport_test::SimBus;

// The unit attention of power on taken, so that the next command meets the drive as it is.
void TakePowerOnAttention(drvbench::Bench& bench) { transport::BuildTestUnitReady(bench, bench.Target.Lun); }

// The seconds of the one "<what> (n.nnn sec)" message on the console; -1 if none
// or if the number is not written with three decimals.
double Seconds(const std::string& console, const std::string& what) {
  const std::string opening = "\n" + what + " (";
  size_t at = console.find(opening);
  if (at == std::string::npos) return -1;
  size_t first = at + opening.size();
  size_t end = console.find(" sec)\n", first);
  if (end == std::string::npos) return -1;
  const std::string number = console.substr(first, end - first);
  size_t point = number.find('.');
  if (point == 0 || point == std::string::npos || number.size() - point - 1 != 3) return -1;
  for (size_t i = 0; i < number.size(); ++i) {
    if (i != point && !std::isdigit(static_cast<unsigned char>(number[i]))) return -1;
  }
  return std::stod(number);
}

TEST(UnitCommandTiming, StartUnitWaitsForTheSpindleAndSaysHowLong) {
  SimBus bus("spinup_ms = 1200");
  drvbench::Bench& bench = bus.Bench;
  TakePowerOnAttention(bench);
  bench.Shell.ParamText = "/I";
  target::StopUnitCommand(bench);
  EXPECT_EQ(bus.Console(), "");  // /I: nothing is printed
  EXPECT_EQ(bus.Report(), "");

  // START UNIT identifies the drive again: its capacity is known afterwards.
  bench.Target.MaxBlock = 0;
  bench.Target.BlockLength = 0;
  bench.Shell.ParamText = "";
  target::StartUnitCommand(bench);
  double seconds = Seconds(bus.Console(), "Start Command Completed!");
  EXPECT_GE(seconds, 1.19);
  EXPECT_LT(seconds, 3.0);
  EXPECT_GT(bench.Target.MaxBlock, 0);
  EXPECT_EQ(bench.Target.BlockLength, 512);
  EXPECT_EQ(bus.Report(), "");
}

TEST(UnitCommandTiming, StopUnitTakesAboutHalfTheSpinUpTime) {
  SimBus bus("spinup_ms = 1600");
  TakePowerOnAttention(bus.Bench);
  bus.Bench.Shell.ParamText = "";
  target::StopUnitCommand(bus.Bench);
  double seconds = Seconds(bus.Console(), "Stop Command Completed!");
  EXPECT_GE(seconds, 0.79);
  EXPECT_LT(seconds, 2.0);
}

TEST(UnitCommandTiming, TestUnitReadyLoopsQuietlyUntilTheDriveIsReady) {
  SimBus bus("spinup_ms = 900");  // the drive is coming up from power on
  bus.Bench.Shell.ParamText = "/L";
  target::TestUnitReadyCommand(bus.Bench);
  double seconds = Seconds(bus.Console(), "Device is ready!");
  EXPECT_GE(seconds, 0.5);
  EXPECT_LT(seconds, 3.0);
  // The attempts that failed on the way (reset, becoming ready) are not reported.
  EXPECT_EQ(bus.Report(), "");
  EXPECT_NE(bus.Trace().find("SENSE 70 00 02 00 00 00 00 14 00 00 00 00 04 01"), std::string::npos);
}

TEST(UnitCommandTiming, StartUnitThatFailsIsReportedAndNotTimed) {
  SimBus bus("check = 0x1B:4/44/00");
  TakePowerOnAttention(bus.Bench);
  bus.Bench.Shell.ParamText = "";
  target::StartUnitCommand(bus.Bench);
  EXPECT_EQ(Seconds(bus.Console(), "Start Command Completed!"), -1);
  EXPECT_NE(bus.Report().find("Command Failed"), std::string::npos);
}

}  // namespace
