// Opening the SCSI manager at start-up from the environment.
#include <gtest/gtest.h>

#include "bench.h"
#include "scsimgr/manager.h"
#include "transport/aspi.h"
#include "transport_test_support.h"

namespace {

using transport_test::ScopedEnvironment;
using transport_test::SimBus;
using transport_test::TempDir;

// One start-up under a chosen SCSIMGR value. The constructor does the whole run and keeps the
// return value, the standard error text and the console text, so a test only has to compare them.
struct Start {
  explicit Start(const char* scsimgr) {
    Env.Set("SCSIMGR", scsimgr);
    Env.Set("XDG_DATA_HOME", Temp.Path().c_str());
    // Unset, so a trace setting in the shell that runs the tests cannot reach this start.
    Env.Set("DRVBENCH_TRACE", nullptr);
    transport_test::CaptureOutput(Bench, Temp.Path());
    testing::internal::CaptureStderr();
    Opened = transport::OpenAspiManager(Bench);
    StderrText = testing::internal::GetCapturedStderr();
    // The console goes to a file here, so it is flushed before that file is read.
    Bench.Output.ConsoleChannel.Flush();
    Console = transport_test::ReadText(Temp.Path() / "console.txt");
  }

  // Members are destroyed in reverse order: the bench first, then its directory, and the
  // environment is put back last.
  ScopedEnvironment Env;
  TempDir Temp;
  drvbench::Bench Bench;
  bool Opened = false;
  std::string StderrText, Console;
};

TEST(OpenAspiManager, UnsetScsimgrOpensTheBuiltInBusAndSaysSo) {
  Start s(nullptr);
  ASSERT_TRUE(s.Opened) << s.StderrText;
  EXPECT_TRUE(s.Bench.Transport.Manager);
  std::string dir = (s.Temp.Path() / "drvbench" / "sim").string();
  EXPECT_EQ(s.Console, "Using the built-in simulated drives in " + dir + " (set SCSIMGR to choose drives)\n");
  EXPECT_EQ(s.StderrText, "");
}

TEST(OpenAspiManager, NoneMeansNotInstalledWithTheReasonOnStandardError) {
  Start s("none");
  EXPECT_FALSE(s.Opened);
  EXPECT_FALSE(s.Bench.Transport.Manager);
  EXPECT_EQ(s.StderrText, "drvbench: SCSIMGR is \"none\": no SCSI devices are to be used\n");
  EXPECT_EQ(s.Console, "");
}

TEST(OpenAspiManager, ABadTableMeansNotInstalled) {
  Start s("0:0=sim:/nonexistent/drive/dir");
  EXPECT_FALSE(s.Opened);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(s.StderrText.rfind("drvbench: SCSIMGR entry 0:0=sim:/nonexistent/drive/dir: ", 0), 0u) << s.StderrText;
  EXPECT_EQ(s.StderrText.back(), '\n');
  EXPECT_EQ(s.StderrText.find('\n'), s.StderrText.size() - 1) << "one line";
}

TEST(OpenAspiManager, AUsableTableOpensQuietly) {
  TempDir drives;
  transport_test::MakeDrive(drives.Path() / "a", "");
  std::string table = "0:5=sim:" + (drives.Path() / "a").string();
  Start s(table.c_str());
  ASSERT_TRUE(s.Opened) << s.StderrText;
  EXPECT_EQ(s.Console, "");
  EXPECT_EQ(s.StderrText, "");
}

}  // namespace
