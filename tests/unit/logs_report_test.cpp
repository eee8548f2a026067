// The log walk and the log tables on log data set by hand, hostile lengths among
// it: every walk stays inside the log the drive sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.h"
#include "logs/log_report.h"
#include "logs/log_walk.h"
#include "target/model_class.h"
#include "transport_test_support.h"

namespace {

using transport_test::CaptureOutput;
using transport_test::ReadText;
using transport_test::TempDir;

// A log: the header with length L, then the given entry bytes.
std::vector<uint8_t> Log(const std::vector<uint8_t>& entries, int announced = -1) {
  // A negative announced length means the true one; any other value goes into bytes 2 and 3, so
  // the header can disagree with the entries that follow. The vector holds the header and the
  // given bytes, never more.
  const size_t length = announced < 0 ? entries.size() : static_cast<size_t>(announced);
  std::vector<uint8_t> log(4 + entries.size(), 0);
  log[2] = static_cast<uint8_t>(length >> 8);
  log[3] = static_cast<uint8_t>(length);
  std::copy(entries.begin(), entries.end(), log.begin() + 4);
  return log;
}

std::vector<size_t> Offsets(std::span<const uint8_t> log, uint8_t type) {
  std::vector<size_t> found;
  logs::LogWalk walk;
  for (int guard = 0; guard < 1000 && logs::FindLogEntry(log, walk, type); ++guard) {
    found.push_back(walk.Offset);
    walk.Offset += walk.DataLength;
  }
  return found;
}

TEST(FindLogEntry, FindsEveryEntryOfItsTypeAndSkipsTheOthers) {
  const auto log = Log({1, 2, 0xAA, 0xBB, 2, 1, 0x11, 7, 0, 2, 3, 0x21, 0x22, 0x23});
  EXPECT_EQ(Offsets(log, 2), (std::vector<size_t>{10, 15}));
  EXPECT_EQ(Offsets(log, 1), (std::vector<size_t>{6}));
  EXPECT_EQ(Offsets(log, 7), (std::vector<size_t>{13}));  // found, with no data of its own
  EXPECT_EQ(Offsets(log, 5), (std::vector<size_t>{}));
  logs::LogWalk walk;
  ASSERT_TRUE(logs::FindLogEntry(log, walk, 2));
  EXPECT_EQ(walk.DataLength, 1u);
  EXPECT_EQ(logs::EntryData(log, walk)[0], 0x11);
}

struct HostileCase {
  const char* What;
  std::vector<uint8_t> Bytes;
  size_t Received;
  std::vector<size_t> Found;  // offsets of the type-2 entries found
};

TEST(FindLogEntry, NeverReadsPastTheLogOrWhatWasReceived) {
  const HostileCase cases[] = {
      {"an entry whose data runs past L", Log({2, 3, 1, 2, 3, 2, 200, 1, 2}), 100, {6}},
      {"L beyond what was received", Log({2, 1, 9, 2, 1, 8, 2, 1, 7}, 5000), 10, {6, 9}},
      {"L beyond the buffer", Log({2, 1, 9}, 65535), 65536, {6}},
      {"L shorter than the entries", Log({2, 1, 9, 2, 1, 8}, 3), 100, {6}},
      {"an entry cut after its type byte", Log({2, 0, 2}), 100, {6}},
      {"a length byte of 255 at the end", Log({1, 255}), 100, {}},
      {"L of 0", Log({2, 1, 9}, 0), 100, {}},
      {"fewer bytes than a header", {0, 0, 0}, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const auto log = logs::LogData(c.Bytes, c.Received);
    EXPECT_LE(log.size(), std::min(c.Bytes.size(), c.Received));
    EXPECT_EQ(Offsets(log, 2), c.Found);
    logs::LogWalk walk;
    while (logs::FindLogEntry(log, walk, 2)) {
      EXPECT_LE(walk.Offset + walk.DataLength, log.size());
      walk.Offset += walk.DataLength;
    }
  }
}

// No entry is of type 2, so a single FindLogEntry call has to pass all 30000 entries and the guard
// in Offsets cannot help; each step must advance by the type and length bytes even when there is
// no data. The 60000 bytes still fit the 16-bit length.
TEST(FindLogEntry, EntriesOfLengthZeroStillEndTheWalk) {
  std::vector<uint8_t> entries;
  for (int i = 0; i < 30000; ++i) entries.insert(entries.end(), {0, 0});
  const auto log = Log(entries);
  EXPECT_EQ(Offsets(log, 2), (std::vector<size_t>{}));
}

class LogTables : public ::testing::Test {
 protected:
  TempDir Temp_;
  drvbench::Bench Bench_;

  void SetUp() override {
    CaptureOutput(Bench_, Temp_.Path());
    SetModel("ZQ2085S");
    // 9 heads of 84 sectors: the arithmetic the console uses for block-only entries.
    Bench_.Target.BlockLength = 512;
    Bench_.Target.BytesPerSector = 512;
    Bench_.Target.Heads = 9;
    Bench_.Target.BytesPerTrack = 84 * 512;
  }

  void SetModel(const char* product) {
    Bench_.Target.ProductId = product;
    Bench_.Target.Model = target::ClassifyModel(product);
    Bench_.Target.DriveTranslates = false;  // no drive here: addresses by arithmetic
  }

  // The report lines after the drive heading (its date and time vary).
  std::vector<std::string> Report(const std::vector<uint8_t>& log, logs::LogOptions options = {}) {
    logs::ReportLogs(Bench_, logs::LogData(log, log.size()), options);
    Bench_.Output.ReportChannel.Flush();
    std::vector<std::string> lines;
    std::istringstream in(ReadText(Temp_.Path() / "report.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines.size() > 6 ? std::vector<std::string>(lines.begin() + 6, lines.end()) : lines;
  }
};

const std::vector<std::string> kNoErrors = {"",       "Data Error Log:",     "===============", "No errors logged", "",
                                            "Hardware Error Log:", "===================", "No errors logged"};

TEST_F(LogTables, VolumeCountersComeFromTheVolumeEntryOnly) {
  // Both entries are of type 1; 0xFF in the first data byte marks the volume. Of 0xF5 the upper
  // four bits are dropped, leaving access code 5. Big-endian fields follow: 00 01 00 00 is 65536
  // blocks, 01 02 is 258 first retries and FF FF is 65535 multiple retries.
  const auto log = Log({1, 12, 0, 7, 0, 0, 0, 0, 0, 9, 0, 1, 0, 1,                   // head 0: not shown
                        1, 12, 0xFF, 0xF5, 0, 0, 0, 1, 0, 0, 0x01, 0x02, 0xFF, 0xFF});  // the volume
  std::vector<std::string> expected = {"",
                                       "Area = Volume",
                                       "Access Count = 5 (1,001 - 10,000 seek(s))",
                                       "Blocks Accessed = 65536",
                                       "First Retry Count = 258",
                                       "Multiple Retry Count = 65535"};
  expected.insert(expected.end(), kNoErrors.begin(), kNoErrors.end());
  EXPECT_EQ(Report(log), expected);
}

TEST_F(LogTables, ACountsCodeOfZeroAndAShortVolumeEntry) {
  // Four data bytes only: the counters it does not carry read as 0.
  std::vector<std::string> expected = {"", "Area = Volume", "Access Count = 0 (no seek(s))", "Blocks Accessed = 0",
                                       "First Retry Count = 0", "Multiple Retry Count = 0"};
  expected.insert(expected.end(), kNoErrors.begin(), kNoErrors.end());
  EXPECT_EQ(Report(Log({1, 4, 0xFF, 0xF0, 0, 0})), expected);
}

TEST_F(LogTables, DataErrorEntriesWithAndWithoutDeviceErrorBytes) {
  const auto log = Log({2, 10, 0, 0, 0x10, 0, 0x14, 2, 0x05, 0x12, 0x00, 0x01,   // 4096, REC-R, with DERR..Stat2
                        2, 6, 0, 0, 0, 7, 0x50, 1,                               // header field, unrecovered
                        2, 10, 0xFF, 0xFF, 0xFF, 0xFF, 0x28, 3, 0, 0, 0, 0,      // outside the logical blocks
                        2, 6, 0, 0, 0, 9, 0x80, 255});                          // unclassifiable
  const auto lines = Report(log, {.Legend = true});
  const std::vector<std::string> expected = {
      "",
      "Data Error Log:",
      "===============",
      "",
      "                                                         ESDI       SCSI",
      "      Logical          Error     Count   Data     DERR   Stat   Stat1  Stat2",
      "   Block Address       Type      (Dec)   Error    (Hex)  (Hex)  (Hex)  (Hex)",
      "",
      " =================  ==========   =====  ========  =====  =====  =====  =====",
      "         4096            REC-R      2   00010100    05     12     00     01",
      "            7        Hdr:UNR        1   01010000  Data not available",
      " Physical Address   Data:REC-E      3   00101000    00     00     00     00",
      "            9            ****     255   10000000  Data not available",
      "",
      "The error types are:",
      "  REC-E = recovered data with ECC",
      "  REC-R = recovered data with retries",
      "  UNR   = unrecovered data",
      "",
      "The data error values are:",
      "  XXXXXXX1 reserved",
      "  XXXXXX1X write fault",
      "  XXXXX1XX data recovered with retries",
      "  XXXX1XXX data recovered with ECC",
      "  XXX1XXXX unrecoverable data",
      "  XX1XXXXX error occurred in data field",
      "  X1XXXXXX error occurred in header field",
      "  1XXXXXXX unclassifiable error",
      "",
      "Hardware Error Log:",
      "===================",
      "No errors logged"};
  EXPECT_EQ(lines, expected);
}

TEST_F(LogTables, PhysicalAddressesAreCylinderHeadAndSectorAndAllOnesIsOneOfThem) {
  const auto lines = Report(Log({2, 10, 0x01, 0x02, 3, 4, 0x30, 1, 0, 0, 0, 0,  //
                                 2, 10, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 1, 0, 0, 0, 0}),
                            {.Physical = true});
  ASSERT_GE(lines.size(), 11u);
  EXPECT_EQ(lines[5], "      Physical         Error     Count   Data     DERR   Stat   Stat1  Stat2");
  EXPECT_EQ(lines[6], "  Cyl  Head  Sect      Type      (Dec)   Error    (Hex)  (Hex)  (Hex)  (Hex)");
  EXPECT_EQ(lines[9], "  258    3      4   Data:UNR        1   00110000    00     00     00     00");
  EXPECT_EQ(lines[10], " 65535   255    255   Data:UNR        1   00110000    00     00     00     00");
}

TEST_F(LogTables, ABlockIsConvertedWhenAddressesAreShownAsVectors) {
  // Block 1000 of 9 heads x 84 sectors: cylinder 1, head 2, sector 76.
  Bench_.Address.BlockMode = false;
  const auto lines = Report(Log({2, 6, 0, 0, 0x03, 0xE8, 0x30, 1}));
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[5], "      Logical          Error     Count   Data     DERR   Stat   Stat1  Stat2");
  EXPECT_EQ(lines[6], "  Cyl  Head  Sect      Type      (Dec)   Error    (Hex)  (Hex)  (Hex)  (Hex)");
  EXPECT_EQ(lines[9], "    1    2     76   Data:UNR        1   00110000  Data not available");
}

TEST_F(LogTables, DrivesOfNoKnownClassHaveNoErrorTypeAndNoLegend) {
  SetModel("OTHER DISK");
  const auto lines = Report(Log({2, 6, 0, 0, 0, 5, 0x14, 1}), {.Legend = true});
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[9], "            5            ****       1   00010100  Data not available");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12], "Hardware Error Log:");
}

TEST_F(LogTables, HardwareErrorEntries) {
  // The vendor status comes before the device status in the entry, the reverse of the printed
  // columns: 0x44, 0x22 shows as 22 and 44. The access count drops the upper four bits of its
  // byte, so 0xF7 prints 7. Twelve data bytes include the device error values; eight do not, and
  // the row is still shown.
  const auto lines = Report(Log({3, 12, 0, 0, 0x01, 0x00, 0x44, 0x22, 0, 0xF7, 0x44, 0x22, 0x02, 0x00,
                                 3, 8, 0xFF, 0xFF, 0xFF, 0xFF, 0x21, 0x80, 0, 3}));
  const std::vector<std::string> expected = {
      "",
      "Data Error Log:",
      "===============",
      "No errors logged",
      "",
      "Hardware Error Log:",
      "===================",
      "",
      "                     Device  Vendor  Access         ESDI       SCSI    ",
      "       Logical       Status  Status  Count   DERR   Stat   Stat1  Stat2",
      "    Block Address    (Hex)   (Hex)   (Hex)   (Hex)  (Hex)  (Hex)  (Hex)",
      "  =================  ======  ======  ======  =====  =====  =====  =====",
      "          256          22      44       7      44     22     02     00",
      " Physical Address      80      21       3    Data not available"};
  EXPECT_EQ(lines, expected);
}

TEST_F(LogTables, EntriesCutShortByTheLogAreNotShown) {
  // The second entry says 10 data bytes, but the log ends after 4 of them.
  const auto lines = Report(Log({2, 6, 0, 0, 0, 1, 0x30, 1, 2, 10, 0, 0, 0, 2}));
  // Nine lines up to the column rule, one row and the four lines of the empty hardware table make
  // 14; a row for the second entry would change the count.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[9], "            1       Data:UNR        1   00110000  Data not available");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "Hardware Error Log:");
}

}  // namespace
