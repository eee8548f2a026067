// The CDB bytes, data length, direction code, time-out and wait flag of every builder.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "bench.h"
#include "transport/builders.h"

namespace {

struct BuilderCase {
  const char* Name;
  std::function<void(drvbench::Bench&)> Build;
  std::vector<uint8_t> Cdb;   // the whole CDB; CdbBuffer beyond it must be 0
  uint32_t DataLength;
  uint16_t Direction;
  int32_t Timeout;
  bool Wait;
};

// No manager: every request is answered "Invalid Host Adapter number" at once, which
// is all these tests need — what they check is what the builder put in place.
struct BuilderBench {
  BuilderBench() {
    Bench.Output.ReportChannel.OpenNull();
    Bench.Output.ConsoleChannel.OpenNull();
    Bench.Target.BlockLength = 512;
  }
  void Run(const BuilderCase& c) {
    Bench.Transport.CdbBuffer.fill(0xEE);  // the builder writes every byte
    Bench.Transport.DataLength = 0xDEAD;
    c.Build(Bench);
  }
  drvbench::Bench Bench;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. A new row needs a name of its own, as that is all a failed check prints to identify
// it.
const std::vector<BuilderCase>& Cases() {
  // Many rows use arguments that show how a byte is packed. FORMAT UNIT with format 0Dh keeps the
  // low three bits, 5, and adds 10h and 08h for its two flags, giving 1Dh. RESERVE for third party
  // 3 is 10h + (3 << 1) = 16h. MODE SENSE(6) with page control 2 and page 1 is (2 << 6) + 1 = 81h.
  // REQUEST SENSE with 288 bytes has room only for the low byte, 20h, in its CDB, while the data
  // length stays 288.
  static const std::vector<BuilderCase> cases = {
      {"TEST UNIT READY", [](drvbench::Bench& b) { transport::BuildTestUnitReady(b, 0); }, {0x00, 0, 0, 0, 0, 0}, 0, 0, 30, true},
      {"REZERO UNIT", [](drvbench::Bench& b) { transport::BuildRezeroUnit(b, 0); }, {0x01, 0, 0, 0, 0, 0}, 0, 0, 30, true},
      {"REQUEST SENSE 255", [](drvbench::Bench& b) { transport::BuildRequestSense(b, 0, 255); }, {0x03, 0, 0, 0, 0xFF, 0}, 255, 2, 30,
       true},
      {"REQUEST SENSE 288 (low byte in the CDB)", [](drvbench::Bench& b) { transport::BuildRequestSense(b, 0, 0x120); },
       {0x03, 0, 0, 0, 0x20, 0}, 288, 2, 30, true},
      {"FORMAT UNIT FmtData format 5", [](drvbench::Bench& b) { transport::BuildFormatUnit(b, 0, 4, true, false, 5, true); },
       {0x04, 0x15, 0, 0, 0, 0}, 4, 1, 2700, true},
      {"FORMAT UNIT no wait, CmpLst, format bits 2..0 only",
       [](drvbench::Bench& b) { transport::BuildFormatUnit(b, 0, 4, true, true, 0x0D, false); }, {0x04, 0x1D, 0, 0, 0, 0}, 4, 1, 2700,
       false},
      {"REASSIGN BLOCKS", [](drvbench::Bench& b) { transport::BuildReassignBlocks(b, 0, 12); }, {0x07, 0, 0, 0, 0, 0}, 12, 1, 60, true},
      {"INQUIRY 255", [](drvbench::Bench& b) { transport::BuildInquiry(b, 0, 255, false, 0); }, {0x12, 0, 0, 0, 0xFF, 0}, 255, 2, 10,
       true},
      {"INQUIRY EVPD page 80h", [](drvbench::Bench& b) { transport::BuildInquiry(b, 0, 255, true, 0x80); }, {0x12, 0x01, 0x80, 0, 0xFF, 0},
       255, 2, 10, true},
      {"MODE SELECT(6) PF", [](drvbench::Bench& b) { transport::BuildModeSelect6(b, 0, 0x1C, false); }, {0x15, 0x10, 0, 0, 0x1C, 0}, 28,
       1, 30, true},
      {"MODE SELECT(6) PF SP", [](drvbench::Bench& b) { transport::BuildModeSelect6(b, 0, 0x1C, true); }, {0x15, 0x11, 0, 0, 0x1C, 0},
       28, 1, 30, true},
      {"RESERVE third party 3", [](drvbench::Bench& b) { transport::BuildReserve(b, 0, true, 3); }, {0x16, 0x16, 0, 0, 0, 0}, 0, 0, 30,
       true},
      {"RELEASE", [](drvbench::Bench& b) { transport::BuildRelease(b, 0, false, 0); }, {0x17, 0, 0, 0, 0, 0}, 0, 0, 30, true},
      {"RELEASE third party 7", [](drvbench::Bench& b) { transport::BuildRelease(b, 0, true, 7); }, {0x17, 0x1E, 0, 0, 0, 0}, 0, 0, 30,
       true},
      {"MODE SENSE(6) all pages", [](drvbench::Bench& b) { transport::BuildModeSense6(b, 0, 100, 0x3F, 0); }, {0x1A, 0, 0x3F, 0, 100, 0},
       100, 2, 30, true},
      {"MODE SENSE(6) defaults of page 1", [](drvbench::Bench& b) { transport::BuildModeSense6(b, 0, 255, 0x01, 2); },
       {0x1A, 0, 0x81, 0, 0xFF, 0}, 255, 2, 30, true},
      {"START STOP UNIT Immed Start", [](drvbench::Bench& b) { transport::BuildStartStopUnit(b, 0, true, true); },
       {0x1B, 0x01, 0, 0, 0x01, 0}, 0, 0, 60, true},
      {"START STOP UNIT stop", [](drvbench::Bench& b) { transport::BuildStartStopUnit(b, 0, false, false); }, {0x1B, 0, 0, 0, 0, 0}, 0, 0,
       60, true},
      {"RECEIVE DIAGNOSTIC 258", [](drvbench::Bench& b) { transport::BuildReceiveDiagnostic(b, 0, 0x102); }, {0x1C, 0, 0, 0x01, 0x02, 0},
       258, 2, 30, true},
      {"RECEIVE DIAGNOSTIC 0 has no data phase", [](drvbench::Bench& b) { transport::BuildReceiveDiagnostic(b, 0, 0); },
       {0x1C, 0, 0, 0, 0, 0}, 0, 0, 30, true},
      {"SEND DIAGNOSTIC self test", [](drvbench::Bench& b) { transport::BuildSendDiagnostic(b, 0, true, false, false, false, 0); },
       {0x1D, 0x04, 0, 0, 0, 0}, 0, 0, 60, true},
      {"SEND DIAGNOSTIC page", [](drvbench::Bench& b) { transport::BuildSendDiagnostic(b, 0, false, true, true, true, 8); },
       {0x1D, 0x13, 0, 0, 0x08, 0}, 8, 1, 60, true},
      {"READ CAPACITY", [](drvbench::Bench& b) { transport::BuildReadCapacity(b, 0, false, 0); }, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 2,
       10, true},
      {"READ CAPACITY PMI", [](drvbench::Bench& b) { transport::BuildReadCapacity(b, 0, true, 0x12345678); },
       {0x25, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0x01, 0}, 8, 2, 10, true},
      {"READ(10) 8 blocks at 100", [](drvbench::Bench& b) { transport::BuildRead10(b, 0, 8, 100); },
       {0x28, 0, 0, 0, 0, 0x64, 0, 0, 0x08, 0}, 4096, 2, 60, true},
      {"READ(10) 0 blocks at LBA 1", [](drvbench::Bench& b) { transport::BuildRead10(b, 0, 0, 1); },
       {0x28, 0, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0}, 0, 2, 60, true},
      {"WRITE(10)", [](drvbench::Bench& b) { transport::BuildWrite10(b, 0, 2, 0xABCDEF01); },
       {0x2A, 0, 0xAB, 0xCD, 0xEF, 0x01, 0, 0, 0x02, 0}, 1024, 1, 60, true},
      {"WRITE(10) 0 blocks", [](drvbench::Bench& b) { transport::BuildWrite10(b, 0, 0, 7); }, {0x2A, 0, 0, 0, 0, 0x07, 0, 0, 0, 0}, 0, 1,
       60, true},
      {"SEEK(10)", [](drvbench::Bench& b) { transport::BuildSeek10(b, 0, 0x00012345); }, {0x2B, 0, 0x00, 0x01, 0x23, 0x45, 0, 0, 0, 0},
       0, 0, 30, true},
      {"VERIFY(10)", [](drvbench::Bench& b) { transport::BuildVerify10(b, 0, false, 16, 1000); },
       {0x2F, 0, 0, 0, 0x03, 0xE8, 0, 0, 0x10, 0}, 16, 1, 60, true},
      {"VERIFY(10) BytChk", [](drvbench::Bench& b) { transport::BuildVerify10(b, 0, true, 1, 0); }, {0x2F, 0x02, 0, 0, 0, 0, 0, 0, 1, 0},
       1, 1, 60, true},
      {"VERIFY(10) length 0", [](drvbench::Bench& b) { transport::BuildVerify10(b, 0, false, 0, 5); }, {0x2F, 0, 0, 0, 0, 5, 0, 0, 0, 0},
       0, 0, 60, true},
      {"READ DEFECT DATA both lists", [](drvbench::Bench& b) { transport::BuildReadDefectData(b, 0, 4, true, true, 5); },
       {0x37, 0, 0x1D, 0, 0, 0, 0, 0, 0x04, 0}, 4, 2, 60, true},
      {"WRITE BUFFER no wait", [](drvbench::Bench& b) { transport::BuildWriteBuffer(b, 0, 5, 0x12345, false); },
       {0x3B, 0x05, 0, 0, 0, 0, 0x01, 0x23, 0x45, 0}, 0x12345, 0, 120, false},
      {"WRITE BUFFER wait", [](drvbench::Bench& b) { transport::BuildWriteBuffer(b, 0, 4, 6, true); },
       {0x3B, 0x04, 0, 0, 0, 0, 0, 0, 0x06, 0}, 6, 0, 120, true},
      {"READ BUFFER 64 KiB", [](drvbench::Bench& b) { transport::BuildReadBuffer(b, 0, 2, 0x10000); },
       {0x3C, 0x02, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0}, 65536, 2, 10, true},
      {"READ LONG CORRCT", [](drvbench::Bench& b) { transport::BuildReadLong(b, 0, true, 0x24C, 7); },
       {0x3E, 0x02, 0, 0, 0, 0x07, 0, 0x02, 0x4C, 0}, 588, 2, 60, true},
      {"WRITE LONG", [](drvbench::Bench& b) { transport::BuildWriteLong(b, 0, 0x24C, 7); }, {0x3F, 0, 0, 0, 0, 0x07, 0, 0x02, 0x4C, 0},
       588, 1, 60, true},
      {"CHANGE DEFINITION", [](drvbench::Bench& b) { transport::BuildChangeDefinition(b, 0, 3); }, {0x40, 0, 0, 0x03, 0, 0, 0, 0, 0, 0}, 0,
       0, 10, true},
      {"WRITE SAME one block", [](drvbench::Bench& b) { transport::BuildWriteSame(b, 0, 0x02, 50, 200); },
       {0x41, 0x02, 0, 0, 0, 0xC8, 0, 0, 0x32, 0}, 512, 1, 60, true},
      {"MODE SENSE(10)", [](drvbench::Bench& b) { transport::BuildModeSense10(b, 0, 0x200, 0x08, 1); },
       {0x5A, 0, 0x48, 0, 0, 0, 0, 0x02, 0x00, 0}, 512, 2, 30, true},
      {"CHANGE ID C1h /T:3", [](drvbench::Bench& b) { transport::BuildChangeIdC1(b, 0, true, 3); }, {0xC1, 0, 0, 0, 0x0B, 0}, 0, 0, 10,
       true},
      {"CHANGE ID C1h /D", [](drvbench::Bench& b) { transport::BuildChangeIdC1(b, 0, false, 5); }, {0xC1, 0, 0, 0, 0x05, 0}, 0, 0, 10,
       true},
      {"CHANGE ID C2h /T:3", [](drvbench::Bench& b) { transport::BuildChangeIdC2(b, 0, true, 3); }, {0xC2, 0, 0, 0, 0x13, 0}, 0, 0, 10,
       true},
      {"REFORMAT TRACK", [](drvbench::Bench& b) { transport::BuildReformatTrack(b, 0, 0x456, 3, 0); },
       {0xED, 0, 0x04, 0x56, 0x03, 0, 0, 0, 0, 0}, 0, 0, 60, true},
      {"INTERNAL COMMAND long reply", [](drvbench::Bench& b) { transport::BuildInternalCommand(b, 0, 0x1234, 3); },
       {0xEF, 0x01, 0x12, 0x34, 0, 0, 0, 0, 0, 0}, 3, 2, 30, true},
      {"INTERNAL COMMAND one byte", [](drvbench::Bench& b) { transport::BuildInternalCommand(b, 0, 0x0A0B, 1); },
       {0xEF, 0, 0x0A, 0x0B, 0, 0, 0, 0, 0, 0}, 1, 2, 30, true},
      {"READ FULL block address", [](drvbench::Bench& b) { transport::BuildReadFull(b, 0, 4096, 2, false, 1000, 9, 9); },
       {0xF0, 0, 0, 0, 0x03, 0xE8, 0, 0x10, 0x00, 0}, 4096, 2, 30, true},
      {"READ FULL mode 0 cylinder 0123h head 4 sector 5",
       [](drvbench::Bench& b) { transport::BuildReadFull(b, 0, 600, 0, false, 0x0123, 4, 5); },
       {0xF0, 0x01, 0x81, 0x23, 0x04, 0x05, 0, 0x02, 0x58, 0}, 600, 2, 30, true},
      {"READ FULL physical, low parts only, byte-1 flag",
       [](drvbench::Bench& b) { transport::BuildReadFull(b, 0, 600, 1, true, 0x10123, 0x104, 0x205); },
       {0xF0, 0x03, 0x01, 0x23, 0x04, 0x05, 0, 0x02, 0x58, 0}, 600, 2, 30, true},
      {"ACCESS LOG clear (length 0)", [](drvbench::Bench& b) { transport::BuildAccessLog(b, 0, 0, true, false); },
       {0xF2, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 10, true},
      {"ACCESS LOG select 8192", [](drvbench::Bench& b) { transport::BuildAccessLog(b, 0, 8192, false, true); },
       {0xF2, 0x01, 0, 0, 0, 0, 0, 0x20, 0x00, 0}, 8192, 2, 60, true},
      {"ACCESS LOG 4", [](drvbench::Bench& b) { transport::BuildAccessLog(b, 0, 4, false, false); }, {0xF2, 0, 0, 0, 0, 0, 0, 0, 4, 0}, 4,
       2, 60, true},
      {"WRITE FULL physical", [](drvbench::Bench& b) { transport::BuildWriteFull(b, 0, 600, 1, 0x0123, 4, 5); },
       {0xFC, 0x01, 0x01, 0x23, 0x04, 0x05, 0, 0x02, 0x58, 0}, 600, 1, 30, true},
      {"WRITE FULL block", [](drvbench::Bench& b) { transport::BuildWriteFull(b, 0, 4096, 2, 7, 9, 9); },
       {0xFC, 0, 0, 0, 0, 0x07, 0, 0x10, 0x00, 0}, 4096, 1, 30, true},
      {"MANAGE PRIMARY K", [](drvbench::Bench& b) { transport::BuildManagePrimary(b, 0, 4, true, false, 5); },
       {0xFD, 0x15, 0, 0, 0, 0, 0, 0, 0, 0}, 4, 1, 3600, true},
      {"MANAGE PRIMARY D", [](drvbench::Bench& b) { transport::BuildManagePrimary(b, 0, 0, false, false, 5); },
       {0xFD, 0x05, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 3600, true},
      {"MANAGE PRIMARY N", [](drvbench::Bench& b) { transport::BuildManagePrimary(b, 0, 4, true, true, 5); },
       {0xFD, 0x1D, 0, 0, 0, 0, 0, 0, 0, 0}, 4, 1, 3600, true},
      // The 16-byte forms: 8-byte address in bytes 2 to 9, count in 10 to 13.
      {"READ CAPACITY(16)", [](drvbench::Bench& b) { transport::BuildReadCapacity16(b, 0, false, 0); },
       {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, 32, 2, 10, true},
      {"READ CAPACITY(16) PMI", [](drvbench::Bench& b) { transport::BuildReadCapacity16(b, 0, true, 0x123456789A); },
       {0x9E, 0x10, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0, 0, 0, 0x20, 0x01, 0}, 32, 2, 10, true},
      // Block commands at any address: the 10-byte CDB up to FFFFFFFFh, the 16-byte one from 2^32.
      {"READ at FFFFFFFFh", [](drvbench::Bench& b) { transport::BuildReadBlocks(b, 0, 2, 0xFFFFFFFF); },
       {0x28, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0}, 1024, 2, 60, true},
      {"READ at 2^32", [](drvbench::Bench& b) { transport::BuildReadBlocks(b, 0, 2, 0x100000000); },
       {0x88, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}, 1024, 2, 60, true},
      {"WRITE at FFFFFFFFh", [](drvbench::Bench& b) { transport::BuildWriteBlocks(b, 0, 1, 0xFFFFFFFF); },
       {0x2A, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0}, 512, 1, 60, true},
      {"WRITE at 2^63 - 1", [](drvbench::Bench& b) { transport::BuildWriteBlocks(b, 0, 127, 0x7FFFFFFFFFFFFFFF); },
       {0x8A, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x7F, 0, 0}, 65024, 1, 60, true},
      {"VERIFY at 17FFFFFFFh", [](drvbench::Bench& b) { transport::BuildVerifyBlocks(b, 0, false, 3, 0x17FFFFFFF); },
       {0x8F, 0, 0, 0, 0, 0x01, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3, 0, 0}, 3, 1, 60, true},
      {"VERIFY BytChk at 2^32 - 2", [](drvbench::Bench& b) { transport::BuildVerifyBlocks(b, 0, true, 3, 0xFFFFFFFE); },
       {0x2F, 0x02, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 3, 0}, 3, 1, 60, true},
      {"WRITE SAME at 2^32 with its byte-1 bits", [](drvbench::Bench& b) { transport::BuildWriteSameBlocks(b, 0, 0x04, 65535, 0x100000000); },
       {0x93, 0x04, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}, 512, 1, 60, true},
      {"SEEK at FFFFFFFFh", [](drvbench::Bench& b) { transport::BuildSeekBlock(b, 0, 0xFFFFFFFF); },
       {0x2B, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0, 0, 30, true},
      {"SEEK at 2^32: PRE-FETCH(16) of one block", [](drvbench::Bench& b) { transport::BuildSeekBlock(b, 0, 0x100000000); },
       {0x90, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 0, 0, 30, true},
  };
  // In the last rows the first block address alone picks the CDB form. VERIFY of 3 blocks at
  // FFFFFFFEh runs past FFFFFFFFh and still uses the 10-byte form, because its start fits in 32
  // bits; a start of 100000000h takes the 16-byte one.
  return cases;
}

TEST(Builders, WriteTheWholeCdbAndExecuteWithTheCommandsRules) {
  BuilderBench b;
  for (const BuilderCase& c : Cases()) {
    b.Run(c);
    const transport::TransportState& t = b.Bench.Transport;
    std::vector<uint8_t> expected = c.Cdb;
    expected.resize(t.CdbBuffer.size(), 0);
    std::vector<uint8_t> actual(t.CdbBuffer.begin(), t.CdbBuffer.end());
    EXPECT_EQ(actual, expected) << c.Name;
    EXPECT_EQ(t.CdbLength, c.Cdb.size()) << c.Name;
    EXPECT_EQ(t.DataLength, c.DataLength) << c.Name;
    EXPECT_EQ(t.RequestDirection, c.Direction) << c.Name;
    EXPECT_EQ(t.RequestTimeout, c.Timeout) << c.Name;
    EXPECT_EQ(t.RequestWaited, c.Wait) << c.Name;
    // The CDB went into the request block behind its length.
    EXPECT_EQ(t.RequestBlock[23], c.Cdb.size()) << c.Name;
    EXPECT_TRUE(std::equal(c.Cdb.begin(), c.Cdb.end(), t.RequestBlock.begin() + 64)) << c.Name;
  }
}

// Every builder with LUN 5 (A0h in bits 7 to 5): only these place the LUN there.
TEST(Builders, PutTheLunInByteOneOnlyWhereTheirLayoutShowsIt) {
  struct LunCase {
    const char* Name;
    std::function<void(drvbench::Bench&)> Build;
    bool LunInByte1;
  };
  constexpr uint16_t kLun = 5;
  const LunCase cases[] = {
      {"TEST UNIT READY", [](drvbench::Bench& b) { transport::BuildTestUnitReady(b, kLun); }, false},
      {"REZERO UNIT", [](drvbench::Bench& b) { transport::BuildRezeroUnit(b, kLun); }, false},
      {"REQUEST SENSE", [](drvbench::Bench& b) { transport::BuildRequestSense(b, kLun, 18); }, false},
      {"FORMAT UNIT", [](drvbench::Bench& b) { transport::BuildFormatUnit(b, kLun, 0, false, false, 0, true); }, false},
      {"REASSIGN BLOCKS", [](drvbench::Bench& b) { transport::BuildReassignBlocks(b, kLun, 8); }, false},
      {"INQUIRY", [](drvbench::Bench& b) { transport::BuildInquiry(b, kLun, 36, false, 0); }, true},
      {"MODE SELECT(6)", [](drvbench::Bench& b) { transport::BuildModeSelect6(b, kLun, 12, false); }, false},
      {"RESERVE", [](drvbench::Bench& b) { transport::BuildReserve(b, kLun, false, 0); }, false},
      {"RELEASE", [](drvbench::Bench& b) { transport::BuildRelease(b, kLun, false, 0); }, false},
      {"MODE SENSE(6)", [](drvbench::Bench& b) { transport::BuildModeSense6(b, kLun, 12, 1, 0); }, false},
      {"START STOP UNIT", [](drvbench::Bench& b) { transport::BuildStartStopUnit(b, kLun, false, true); }, false},
      {"RECEIVE DIAGNOSTIC", [](drvbench::Bench& b) { transport::BuildReceiveDiagnostic(b, kLun, 8); }, false},
      {"SEND DIAGNOSTIC", [](drvbench::Bench& b) { transport::BuildSendDiagnostic(b, kLun, false, false, false, false, 8); }, false},
      {"READ CAPACITY", [](drvbench::Bench& b) { transport::BuildReadCapacity(b, kLun, false, 0); }, false},
      {"READ(10)", [](drvbench::Bench& b) { transport::BuildRead10(b, kLun, 1, 0); }, true},
      {"WRITE(10)", [](drvbench::Bench& b) { transport::BuildWrite10(b, kLun, 1, 0); }, true},
      {"SEEK(10)", [](drvbench::Bench& b) { transport::BuildSeek10(b, kLun, 0); }, true},
      {"VERIFY(10)", [](drvbench::Bench& b) { transport::BuildVerify10(b, kLun, false, 1, 0); }, false},
      {"READ DEFECT DATA", [](drvbench::Bench& b) { transport::BuildReadDefectData(b, kLun, 4, true, false, 0); }, false},
      {"WRITE BUFFER", [](drvbench::Bench& b) { transport::BuildWriteBuffer(b, kLun, 0, 4, true); }, false},
      {"READ BUFFER", [](drvbench::Bench& b) { transport::BuildReadBuffer(b, kLun, 0, 4); }, false},
      {"READ LONG", [](drvbench::Bench& b) { transport::BuildReadLong(b, kLun, false, 4, 0); }, true},
      {"WRITE LONG", [](drvbench::Bench& b) { transport::BuildWriteLong(b, kLun, 4, 0); }, true},
      {"CHANGE DEFINITION", [](drvbench::Bench& b) { transport::BuildChangeDefinition(b, kLun, 1); }, true},
      {"WRITE SAME", [](drvbench::Bench& b) { transport::BuildWriteSame(b, kLun, 0, 1, 0); }, true},
      {"MODE SENSE(10)", [](drvbench::Bench& b) { transport::BuildModeSense10(b, kLun, 12, 1, 0); }, false},
      {"CHANGE ID C1h", [](drvbench::Bench& b) { transport::BuildChangeIdC1(b, kLun, false, 1); }, true},
      {"CHANGE ID C2h", [](drvbench::Bench& b) { transport::BuildChangeIdC2(b, kLun, false, 1); }, true},
      {"REFORMAT TRACK", [](drvbench::Bench& b) { transport::BuildReformatTrack(b, kLun, 1, 1, 0); }, false},
      {"INTERNAL COMMAND", [](drvbench::Bench& b) { transport::BuildInternalCommand(b, kLun, 1, 1); }, true},
      {"READ FULL", [](drvbench::Bench& b) { transport::BuildReadFull(b, kLun, 4, 2, false, 0, 0, 0); }, false},
      {"ACCESS LOG", [](drvbench::Bench& b) { transport::BuildAccessLog(b, kLun, 4, false, false); }, false},
      {"WRITE FULL", [](drvbench::Bench& b) { transport::BuildWriteFull(b, kLun, 4, 2, 0, 0, 0); }, false},
      {"MANAGE PRIMARY", [](drvbench::Bench& b) { transport::BuildManagePrimary(b, kLun, 0, false, false, 0); }, false},
  };
  BuilderBench b;
  for (const LunCase& c : cases) {
    b.Bench.Transport.CdbBuffer.fill(0xEE);
    c.Build(b.Bench);
    EXPECT_EQ(b.Bench.Transport.CdbBuffer[1] & 0xE0, c.LunInByte1 ? 0xA0 : 0x00) << c.Name;
  }
}

TEST(Builders, AddTheLunToTheFlagBitsOfByteOne) {
  BuilderBench b;
  transport::BuildInquiry(b.Bench, 1, 255, true, 0x80);
  EXPECT_EQ(b.Bench.Transport.CdbBuffer[1], 0x21);
  transport::BuildReadLong(b.Bench, 2, true, 4, 0);
  EXPECT_EQ(b.Bench.Transport.CdbBuffer[1], 0x42);
  transport::BuildInternalCommand(b.Bench, 7, 0x1234, 3);
  EXPECT_EQ(b.Bench.Transport.CdbBuffer[1], 0xE1);
  // WRITE SAME keeps the low byte of the sum: LUN 1 (20h) + F0h = 110h.
  transport::BuildWriteSame(b.Bench, 1, 0xF0, 1, 0);
  EXPECT_EQ(b.Bench.Transport.CdbBuffer[1], 0x10);
}

TEST(Builders, ReadAndWriteTransferWholeBlocksOfTheCurrentBlockLength) {
  BuilderBench b;
  b.Bench.Target.BlockLength = 2048;
  transport::BuildRead10(b.Bench, 0, 31, 0);
  EXPECT_EQ(b.Bench.Transport.DataLength, 31u * 2048);
  transport::BuildWriteSame(b.Bench, 0, 0, 100, 0);
  EXPECT_EQ(b.Bench.Transport.DataLength, 2048u);
}

}  // namespace
