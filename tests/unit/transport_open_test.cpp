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

// Runs one start-up of the SCSI manager per test and keeps what it left behind: the result, the
// standard error text and the console text. The constructor sets the environment before the open
// call, and flushes the console before reading its file back, since buffered text would be missed.
// Data goes to a temporary directory, so the user's own is not touched. Members are destroyed in
// reverse order: the bench goes before its directory, and the environment is restored last.
struct Start {
  explicit Start(const char* scsimgr) {
    env.Set("SCSIMGR", scsimgr);
    env.Set("XDG_DATA_HOME", temp.path().c_str());
    env.Set("DRVBENCH_TRACE", nullptr);
    transport_test::CaptureOutput(bench, temp.path());
    testing::internal::CaptureStderr();
    opened = transport::OpenAspiManager(bench);
    stderrText = testing::internal::GetCapturedStderr();
    bench.output.ConsoleChannel.Flush();
    console = transport_test::ReadText(temp.path() / "console.txt");
  }

  ScopedEnvironment env;
  TempDir temp;
  drvbench::Bench bench;
  bool opened = false;
  std::string stderrText, console;
};

TEST(OpenAspiManager, UnsetScsimgrOpensTheBuiltInBusAndSaysSo) {
  Start s(nullptr);
  ASSERT_TRUE(s.opened) << s.stderrText;
  EXPECT_TRUE(s.bench.transport.Manager);
  std::string dir = (s.temp.path() / "drvbench" / "sim").string();
  EXPECT_EQ(s.console, "Using the built-in simulated drives in " + dir + " (set SCSIMGR to choose drives)\n");
  EXPECT_EQ(s.stderrText, "");
}

TEST(OpenAspiManager, NoneMeansNotInstalledWithTheReasonOnStandardError) {
  Start s("none");
  EXPECT_FALSE(s.opened);
  EXPECT_FALSE(s.bench.transport.Manager);
  EXPECT_EQ(s.stderrText, "drvbench: SCSIMGR is \"none\": no SCSI devices are to be used\n");
  EXPECT_EQ(s.console, "");
}

TEST(OpenAspiManager, ABadTableMeansNotInstalled) {
  Start s("0:0=sim:/nonexistent/drive/dir");
  EXPECT_FALSE(s.opened);
  // A match at position 0 means the message begins with this text; the reason after the colon is
  // left open.
  EXPECT_EQ(s.stderrText.rfind("drvbench: SCSIMGR entry 0:0=sim:/nonexistent/drive/dir: ", 0), 0u) << s.stderrText;
  EXPECT_EQ(s.stderrText.back(), '\n');
  // The first newline is also the last character, so the message is exactly one line.
  EXPECT_EQ(s.stderrText.find('\n'), s.stderrText.size() - 1) << "one line";
}

TEST(OpenAspiManager, AUsableTableOpensQuietly) {
  TempDir drives;
  transport_test::MakeDrive(drives.path() / "a", "");
  std::string table = "0:5=sim:" + (drives.path() / "a").string();
  Start s(table.c_str());
  ASSERT_TRUE(s.opened) << s.stderrText;
  EXPECT_EQ(s.console, "");
  EXPECT_EQ(s.stderrText, "");
}

}  // namespace
