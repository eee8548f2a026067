// Requests with the longest CDBs and the longest sense data, through the manager to
// the scripted drive of the fuzz targets: the 16 CDB bytes go out, and a
// descriptor-format answer of 100 bytes comes back whole into SenseBuffer and the
// failure report.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "../fuzz/scripted_drive.h"
#include "bench.h"
#include "scsimgr/device.h"
#include "scsimgr/manager.h"
#include "scsimgr/request_block.h"
#include "target/report.h"
#include "transport/aspi.h"
#include "transport_test_support.h"

namespace {

using transport_test::CaptureOutput;
using transport_test::ReadText;
using transport_test::TempDir;

// A bus of one drive answering as the test scripts it, with the trace, the report
// and the console in files.
struct ScriptedBus {
  ScriptedBus() {
    fuzz::SetDriveScript({});
    CaptureOutput(Bench, Temp.Path());
    scsimgr::Settings settings;
    settings.Table = fuzz::kScriptedDriveTable;
    settings.OpenDevice = fuzz::OpenScriptedDrive;
    settings.TraceFile = (Temp.Path() / "trace.txt").string();
    std::string notice, error;
    Bench.Transport.Manager = scsimgr::Manager::Open(
        settings, std::span<uint8_t>(Bench.DataBuffer.get(), drvbench::kDataBufferSize), notice, error);
    EXPECT_TRUE(Bench.Transport.Manager) << error;
    Bench.Target.HostAdapter = 0;
    Bench.Target.TargetId = 0;
    Bench.Target.Lun = 0;
  }
  // The drive answers the next request with CHECK CONDITION and these sense bytes.
  void AnswerWithSense(const std::vector<uint8_t>& sense) {
    Script = {4, static_cast<uint8_t>(sense.size())};
    Script.insert(Script.end(), sense.begin(), sense.end());
    fuzz::SetDriveScript(Script);
  }
  // READ(16) of one block at 2^32, as MAKE CMD or a builder leaves it.
  void SendRead16() {
    transport::TransportState& t = Bench.Transport;
    constexpr uint8_t kRead16[16] = {0x88, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    std::copy_n(std::begin(kRead16), std::min(std::size(kRead16), t.CdbBuffer.size()), t.CdbBuffer.begin());
    t.CdbLength = 16;
    t.DataLength = 512;
    transport::ExecuteScsi(Bench, transport::Direction::FromTarget, 30, true);
  }
  std::string Report() {
    Bench.Output.ReportChannel.Flush();
    return ReadText(Temp.Path() / "report.txt");
  }
  std::string Trace() { return ReadText(Temp.Path() / "trace.txt"); }
  TempDir Temp;
  drvbench::Bench Bench;
  std::vector<uint8_t> Script;
};

// Descriptor-format sense of `length` bytes, ILLEGAL REQUEST 21h/00h: a vendor
// descriptor (80h) fills the bytes up to the information descriptor at the end,
// which gives block 100000000h.
std::vector<uint8_t> LongDescriptorSense(size_t length) {
  std::vector<uint8_t> sense(length, 0);
  sense[0] = 0x72, sense[1] = 0x05, sense[2] = 0x21, sense[7] = static_cast<uint8_t>(length - 8);
  const size_t information = length - 12;
  sense[8] = 0x80, sense[9] = static_cast<uint8_t>(information - 10);
  std::iota(sense.begin() + 10, sense.begin() + static_cast<std::ptrdiff_t>(information), uint8_t{0x40});
  sense[information] = 0x00, sense[information + 1] = 0x0A, sense[information + 2] = 0x80;
  sense[information + 7] = 0x01;  // the 8-byte information field: 00 00 00 01 00 00 00 00
  return sense;
}

TEST(LongRequest, SixteenCdbBytesGoOutBehindTheHeaderAndTheSenseAreaFollowsThem) {
  ScriptedBus bus;
  bus.SendRead16();
  const scsimgr::RequestBlock& b = bus.Bench.Transport.RequestBlock;
  EXPECT_NE(bus.Trace().find(" CDB 88 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 DIR 2 LEN 512 -> REQ 01 "),
            std::string::npos)
      << bus.Trace();
  EXPECT_EQ(b[23], 16) << "CDB length";
  EXPECT_EQ(b[64], 0x88);
  EXPECT_EQ(b[77], 0x01) << "the transfer length, CDB byte 13";
  EXPECT_EQ(b[14], 112) << "the sense area from byte 80 to the end of the block";
  EXPECT_EQ(bus.Bench.Transport.SenseLength, 112);
  EXPECT_EQ(b[10] | b[11] << 8, 512);
  EXPECT_EQ(b[1], 0x01) << "completed without error";
}

TEST(LongRequest, A100ByteDescriptorAnswerIsKeptWhole) {
  ScriptedBus bus;
  const std::vector<uint8_t> sense = LongDescriptorSense(100);
  bus.AnswerWithSense(sense);
  bus.SendRead16();
  const transport::TransportState& t = bus.Bench.Transport;
  ASSERT_TRUE(t.SenseValid);
  EXPECT_EQ(t.SenseReturned, 100);
  EXPECT_EQ(t.RequestBlock[30], 100) << "sense bytes the manager stored";
  EXPECT_TRUE(std::equal(sense.begin(), sense.end(), t.RequestBlock.begin() + 80));
  EXPECT_TRUE(std::equal(sense.begin(), sense.end(), t.SenseBuffer.begin()));
}

TEST(LongRequest, TheReportListsAndDecodesTheWholeAnswer) {
  ScriptedBus bus;
  bus.AnswerWithSense(LongDescriptorSense(100));
  bus.SendRead16();
  target::ReportFailure(bus.Bench);
  // The information descriptor lies at bytes 88..99, beyond the 64 bytes of old.
  EXPECT_EQ(bus.Report(),
            "Command Failed\n"
            "\n"
            "Sense bytes (hex):\n"
            "\n"
            "   0: 72 05 21 00 00 00 00 5C 80 4E 40 41 42 43 44 45   r.!....\\.N@ABCDE\n"
            "  16: 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55   FGHIJKLMNOPQRSTU\n"
            "  32: 56 57 58 59 5A 5B 5C 5D 5E 5F 60 61 62 63 64 65   VWXYZ[\\]^_`abcde\n"
            "  48: 66 67 68 69 6A 6B 6C 6D 6E 6F 70 71 72 73 74 75   fghijklmnopqrstu\n"
            "  64: 76 77 78 79 7A 7B 7C 7D 7E 7F 80 81 82 83 84 85   vwxyz{|}~.......\n"
            "  80: 86 87 88 89 8A 8B 8C 8D 00 0A 80 00 00 00 00 01   ................\n"
            "  96: 00 00 00 00                                       ....\n"
            "\n"
            "Sense Key  = Illegal Request\n"
            "Sense Code = Illegal Block Address\n"
            "\n"
            "Error Address(decimal):\n"
            "  Block Address = 4294967296\n");
}

TEST(LongRequest, SenseLongerThanTheAreaIsCutAtTheEndOfTheBlock) {
  ScriptedBus bus;
  const std::vector<uint8_t> sense = LongDescriptorSense(scsimgr::kMaxSenseLength);
  bus.AnswerWithSense(sense);
  bus.SendRead16();
  const transport::TransportState& t = bus.Bench.Transport;
  ASSERT_TRUE(t.SenseValid);
  EXPECT_EQ(t.SenseReturned, 112);
  EXPECT_TRUE(std::equal(t.SenseBuffer.begin(), t.SenseBuffer.begin() + 112, sense.begin()));
  EXPECT_TRUE(std::all_of(t.SenseBuffer.begin() + 112, t.SenseBuffer.end(), [](uint8_t v) { return v == 0; }));
}

}  // namespace
