// Opening the manager on its host adapter table, the built-in bus, and the request trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "bench.h"
#include "scsimgr/manager.h"
#include "scsimgr/trace.h"
#include "transport/aspi.h"
#include "transport/builders.h"
#include "transport_test_support.h"

namespace {

using transport_test::MakeDrive;
using transport_test::SimBus;
using transport_test::TempDir;

std::unique_ptr<scsimgr::Manager> OpenWith(const scsimgr::Settings& settings, drvbench::Bench& bench, std::string& notice,
                                           std::string& error) {
  return scsimgr::Manager::Open(settings, std::span<uint8_t>(bench.DataBuffer.get(), drvbench::kDataBufferSize), notice,
                                error);
}

std::string Hex(uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// The line without its " MS t" ending, or "(no MS)" when it has none.
std::string WithoutMs(const std::string& line) {
  size_t at = line.rfind(" MS ");
  if (at == std::string::npos || at + 4 == line.size() ||
      line.find_first_not_of("0123456789", at + 4) != std::string::npos) {
    return line + " (no MS)";
  }
  return line.substr(0, at);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(ManagerOpen, MakesTheBuiltInDrivesOnFirstUseAndSaysWhere) {
  TempDir temp;
  drvbench::Bench bench;
  scsimgr::Settings settings;
  settings.BuiltinDir = temp.Path() / "drvbench" / "sim";
  std::string notice, error;
  auto manager = OpenWith(settings, bench, notice, error);
  ASSERT_TRUE(manager) << error;
  EXPECT_EQ(notice, "Using the built-in simulated drives in " + settings.BuiltinDir.string() +
                        " (set SCSIMGR to choose drives)");
  EXPECT_TRUE(std::filesystem::exists(settings.BuiltinDir / "id0" / "drive.ini"));
  EXPECT_TRUE(std::filesystem::exists(settings.BuiltinDir / "id1" / "drive.ini"));
  manager.reset();

  // The next start finds them and keeps what they hold.
  std::ofstream(settings.BuiltinDir / "id1" / "mark") << "kept";
  manager = OpenWith(settings, bench, notice, error);
  ASSERT_TRUE(manager) << error;
  EXPECT_EQ(transport_test::ReadText(settings.BuiltinDir / "id1" / "mark"), "kept");
}

TEST(ManagerOpen, TheBuiltInBusAnswersAtZeroAndOneOnly) {
  TempDir temp;
  drvbench::Bench bench;
  transport_test::CaptureOutput(bench, temp.Path());
  scsimgr::Settings settings;
  settings.BuiltinDir = temp.Path() / "sim";
  std::string notice, error;
  bench.Transport.Manager = OpenWith(settings, bench, notice, error);
  ASSERT_TRUE(bench.Transport.Manager) << error;
  for (int16_t id = 0; id < 3; ++id) {
    bench.Target.TargetId = id;
    transport::BuildInquiry(bench, 0, 36, false, 0);
    EXPECT_EQ(bench.Transport.CommandFailed, id == 2) << id;
  }
}

TEST(ManagerOpen, WithoutAPlaceForTheBuiltInDrivesItIsNotInstalled) {
  drvbench::Bench bench;
  scsimgr::Settings settings;
  std::string notice, error;
  EXPECT_FALSE(OpenWith(settings, bench, notice, error));
  EXPECT_NE(error.find("XDG_DATA_HOME"), std::string::npos) << error;
}

TEST(ManagerOpen, RefusesATableItCannotUseAndSaysWhy) {
  TempDir temp;
  MakeDrive(temp.Path() / "a", "");
  const std::string good = "0:0=sim:" + (temp.Path() / "a").string();
  struct Case {
    std::string Table;
    const char* Reason;
  } cases[] = {
      {"none", "\"none\""},
      {good + " 0:0=sim:/b", "twice"},
      {good + " 0:1=", "URI"},
      {good + " 0:1=sim:" + (temp.Path() / "missing").string(), "0:1=sim:"},
      {good + " 0:3=iscsi://tester@127.0.0.1:3260/iqn.2026-01.lab:disk1/1", "SCSIMGR_CHAP_SECRET is not set"},
      {good + " 1:2=sg:/dev/sg99", "cannot open /dev/sg99"},
  };
  for (const Case& c : cases) {
    drvbench::Bench bench;
    scsimgr::Settings settings;
    settings.Table = c.Table;
    std::string notice, error;
    EXPECT_FALSE(OpenWith(settings, bench, notice, error)) << c.Table;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Table << " -> " << error;
    EXPECT_EQ(notice, "");
  }
  drvbench::Bench bench;
  scsimgr::Settings settings;
  settings.Table = good;
  std::string notice, error;
  EXPECT_TRUE(OpenWith(settings, bench, notice, error)) << error;
  EXPECT_EQ(notice, "") << "a table of the user's own needs no notice";
}

// The iSCSI devices read the CHAP secret when the manager opens them; after that
// the environment no longer holds it, so no child program inherits it, whether the
// table was usable or not. A CHAP user's entry opens only with a secret, so the ones
// that open show it was read before it went.
TEST(ManagerOpen, TakesTheChapSecretOutOfTheEnvironment) {
  TempDir temp;
  transport_test::MakeDrive(temp.Path() / "a", "");
  struct Case {
    const char* Name;
    std::optional<std::string> Table;
    bool Opens;
  } cases[] = {
      {"a CHAP user's entry", "0:0=sim:" + (temp.Path() / "a").string() + " 0:1=iscsi://bench@127.0.0.1:1/iqn.x/0",
       true},
      {"the built-in bus", std::nullopt, true},
      {"a table with a syntax error", "0:0=nothing", false},
      {"a secret in the URI", "0:0=iscsi://bench:hush@127.0.0.1:1/iqn.x/0", false},
  };
  for (const Case& c : cases) {
    transport_test::ScopedEnvironment env;
    env.Set("SCSIMGR_CHAP_SECRET", "Unit-Chap-Secret");
    drvbench::Bench bench;
    scsimgr::Settings settings;
    settings.Table = c.Table;
    settings.BuiltinDir = temp.Path() / "builtin";
    std::string notice, error;
    auto manager = OpenWith(settings, bench, notice, error);
    EXPECT_EQ(manager != nullptr, c.Opens) << c.Name << ": " << error;
    EXPECT_EQ(std::getenv("SCSIMGR_CHAP_SECRET"), nullptr) << c.Name;
  }
}

TEST(ManagerOpen, RefusesATraceItCannotWrite) {
  TempDir temp;
  MakeDrive(temp.Path() / "a", "");
  drvbench::Bench bench;
  scsimgr::Settings settings;
  settings.Table = "0:0=sim:" + (temp.Path() / "a").string();
  settings.TraceFile = (temp.Path() / "no" / "such" / "dir" / "trace").string();
  std::string notice, error;
  EXPECT_FALSE(OpenWith(settings, bench, notice, error));
  EXPECT_NE(error.find("DRVBENCH_TRACE"), std::string::npos) << error;
  settings.TraceFile = (temp.Path() / "trace").string();
  settings.TraceData = "lots";
  EXPECT_FALSE(OpenWith(settings, bench, notice, error));
  EXPECT_NE(error.find("DRVBENCH_TRACE_DATA"), std::string::npos) << error;
}

TEST(TraceLine, HasTheFixedShape) {
  const uint8_t cdb[] = {0x28, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x08, 0x00};
  const uint8_t sense[] = {0x70, 0x00, 0x03, 0x00, 0xAB};
  scsimgr::TraceRecord r;
  r.Adapter = 1;
  r.Id = 6;
  r.Lun = 0;
  r.Cdb = cdb;
  r.Phase = scsimgr::DataPhase::FromDevice;
  r.Length = 4096;
  r.RequestStatus = 0x04;
  r.HostStatus = 0x00;
  r.TargetStatus = 0x02;
  r.Sense = sense;
  r.Ms = 12;
  EXPECT_EQ(scsimgr::TraceLine(r),
            "HA 1 ID 6 LUN 0 CDB 28 00 00 00 00 64 00 00 08 00 DIR 2 LEN 4096 -> REQ 04 HA 00 TGT 02 "
            "SENSE 70 00 03 00 AB MS 12");
  r.Sense = {};
  r.Ms.reset();
  r.RequestStatus = 0x81;
  r.TargetStatus = 0;
  EXPECT_EQ(scsimgr::TraceLine(r),
            "HA 1 ID 6 LUN 0 CDB 28 00 00 00 00 64 00 00 08 00 DIR 2 LEN 4096 -> REQ 81 HA 00 TGT 00");
  r.Reset = true;
  EXPECT_EQ(scsimgr::TraceLine(r), "HA 1 ID 6 LUN 0 RESET -> REQ 81 HA 00 TGT 00");
  const uint8_t bytes[] = {0x00, 0x0F, 0xF0, 0xFF};
  EXPECT_EQ(scsimgr::TraceDataLine("OUT", bytes), "OUT 00 0F F0 FF");
}

TEST(Trace, WritesOneLinePerRequestWhateverItsFate) {
  SimBus bus("hang = 0x1B\ncheck = 0x25:3/11/00");
  bus.Bench.Output.ReportChannel.OpenNull();
  transport::BuildInquiry(bus.Bench, 0, 36, false, 0);
  transport::BuildReadCapacity(bus.Bench, 0, false, 0);
  transport::TransportState& t = bus.Bench.Transport;
  uint8_t senseLength = static_cast<uint8_t>(t.SenseBuffer[7] + 8);
  bus.Bench.Target.TargetId = 4;
  transport::BuildTestUnitReady(bus.Bench, 0);
  bus.Bench.Target.TargetId = SimBus::kDriveId;
  t.Manager->ResetBus(0);  // not a request: no line
  transport::ResetDevice(bus.Bench);
  t.CdbBuffer = {0x1B, 0, 0, 0, 1, 0};  // START STOP UNIT, which hangs, with the shortest time-out
  t.CdbLength = 6;
  t.DataLength = 0;
  transport::ExecuteScsi(bus.Bench, transport::Direction::None, 0, true);

  std::vector<std::string> lines = Lines(bus.Trace());
  ASSERT_EQ(lines.size(), 5u) << bus.Trace();
  EXPECT_EQ(WithoutMs(lines[0]), "HA 0 ID 2 LUN 0 CDB 12 00 00 00 24 00 DIR 2 LEN 36 -> REQ 01 HA 00 TGT 00");
  std::string sense;
  for (uint8_t i = 0; i < senseLength; ++i) sense += " " + Hex(t.SenseBuffer[i]);
  EXPECT_EQ(WithoutMs(lines[1]),
            "HA 0 ID 2 LUN 0 CDB 25 00 00 00 00 00 00 00 00 00 DIR 2 LEN 8 -> REQ 04 HA 00 TGT 02 SENSE" + sense);
  EXPECT_EQ(lines[2], "HA 0 ID 4 LUN 0 CDB 00 00 00 00 00 00 DIR 0 LEN 0 -> REQ 04 HA 11 TGT 00")
      << "the manager answered an empty slot itself: no MS";
  EXPECT_EQ(WithoutMs(lines[3]), "HA 0 ID 2 LUN 0 RESET -> REQ 01 HA 00 TGT 00");
  EXPECT_EQ(WithoutMs(lines[4]), "HA 0 ID 2 LUN 0 CDB 1B 00 00 00 01 00 DIR 0 LEN 0 -> REQ 02 HA 00 TGT 00")
      << "a request taken back after its time-out";
}

TEST(Trace, ShowsTheRealDataPhaseAndTheDataWhenAsked) {
  SimBus bus("", "4");
  bus.Bench.Output.ReportChannel.OpenNull();
  transport::BuildTestUnitReady(bus.Bench, 0);  // the power-on attention
  transport::BuildTestUnitReady(bus.Bench, 0);
  uint8_t* data = bus.Bench.DataBuffer.get();
  std::iota(data, data + 16, uint8_t{0xA0});
  transport::BuildWriteBuffer(bus.Bench, 0, 2, 16, true);
  ASSERT_FALSE(bus.Bench.Transport.CommandFailed);
  std::fill_n(data, 16, 0);
  transport::BuildReadBuffer(bus.Bench, 0, 2, 16);
  ASSERT_FALSE(bus.Bench.Transport.CommandFailed);
  transport::BuildVerify10(bus.Bench, 0, false, 16, 0);

  std::vector<std::string> lines = Lines(bus.Trace());
  ASSERT_GE(lines.size(), 7u) << bus.Trace();
  lines.erase(lines.begin(), lines.begin() + 2);
  EXPECT_EQ(WithoutMs(lines[0]),
            "HA 0 ID 2 LUN 0 CDB 3B 02 00 00 00 00 00 00 10 00 DIR 1 LEN 16 -> REQ 01 HA 00 TGT 00")
      << "WRITE BUFFER sends its data although its direction code is 0";
  EXPECT_EQ(lines[1], "OUT A0 A1 A2 A3");
  EXPECT_EQ(WithoutMs(lines[2]),
            "HA 0 ID 2 LUN 0 CDB 3C 02 00 00 00 00 00 00 10 00 DIR 2 LEN 16 -> REQ 01 HA 00 TGT 00");
  EXPECT_EQ(lines[3], "IN A0 A1 A2 A3");
  EXPECT_EQ(lines[4].rfind("HA 0 ID 2 LUN 0 CDB 2F 00 00 00 00 00 00 00 10 00 DIR 0 LEN 16 -> ", 0), 0u)
      << "VERIFY without BytChk moves no data: " << lines[4];
  EXPECT_EQ(lines.size(), 5u) << "no data lines for a request without data: " << bus.Trace();
}

// Every backend keeps the sense it received through SetSense: as many bytes as
// the drive said, never more than the area it came in nor than an answer holds.
TEST(DeviceAnswer, KeepsTheSenseUpToTheSmallestOfTheThreeLengths) {
  std::vector<uint8_t> area(300);
  std::iota(area.begin(), area.end(), uint8_t{1});
  struct Case {
    size_t Area, Said, Kept;
  };
  const Case cases[] = {{18, 18, 18}, {300, 18, 18}, {10, 18, 10}, {300, 300, scsimgr::kMaxSenseLength}, {0, 18, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << c.Area << ", said " << c.Said);
    scsimgr::DeviceAnswer answer;
    answer.Sense.fill(0xEE);
    answer.SetSense(std::span<const uint8_t>(area).first(c.Area), c.Said);
    EXPECT_EQ(answer.SenseLength, c.Kept);
    EXPECT_TRUE(std::equal(answer.Sense.begin(), answer.Sense.begin() + c.Kept, area.begin()));
    if (c.Kept < answer.Sense.size()) {
      EXPECT_EQ(answer.Sense[c.Kept], 0xEE);
    }
  }
}

}  // namespace
