// Defect lists and defect list files, and the defect list display on lists set
// by hand, hostile lengths among them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "defects/defect_display.h"
#include "defects/defect_list.h"
#include "target/model_class.h"
#include "transport_test_support.h"

namespace {

using transport_test::CaptureOutput;
using transport_test::ReadText;
using transport_test::TempDir;

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The 0xEE fill lets byte 20, the first after two entries, show that nothing was written beyond
// them. Entries go in from byte 4 on, 8 bytes each, and the header is written separately.
TEST(DefectListBuilder, WritesBigEndianEntriesAndTheHeaderAndStopsWhenFull) {
  std::vector<uint8_t> buffer(65536, 0xEE);
  defects::DefectListBuilder list(buffer);
  EXPECT_TRUE(list.Append({0x012345, 7, 0xFFFFFFFF}));
  EXPECT_TRUE(list.Append({0x1000001, 0x102, 9}));  // cut to 24 and 8 bits
  list.WriteHeader();
  // Two entries give a header length of 16, which leaves out the header itself; the transfer
  // length adds its 4 bytes and is 20. Cylinder 0x1000001 becomes 00 00 01 and head 0x102 becomes
  // 02.
  const std::vector<uint8_t> expected = {0, 0, 0, 16, 0x01, 0x23, 0x45, 7, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0x00, 0x00, 0x01, 0x02, 0, 0, 0, 9, 0xEE};
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 21), expected);
  EXPECT_EQ(list.TransferLength(), 20u);
  // Ends when Append refuses an entry: 65536 - 4 bytes leave room for 8191 entries of 8 bytes, and
  // their 65528 bytes still fit the 16-bit length.
  while (list.Append({1, 1, 1})) {
  }
  EXPECT_EQ(list.Count(), defects::kMaxDefects);
  list.WriteHeader();
  EXPECT_EQ(buffer[2] * 256 + buffer[3], 8 * 8191);
  EXPECT_EQ(list.TransferLength(), 4u + 8 * 8191);

  // A buffer too short for the next entry takes none.
  std::vector<uint8_t> small(15, 0);
  // Of 15 bytes the header takes 4 and the first entry 8; the 3 left are less than an entry.
  defects::DefectListBuilder cramped(small);
  EXPECT_TRUE(cramped.Append({1, 2, 3}));
  EXPECT_FALSE(cramped.Append({1, 2, 3}));
}

TEST(DefectFile, ThreeLinesADefectWithTheWholeTrackAsMinusOne) {
  EXPECT_EQ(defects::DefectFileLines({795, 14, 11}), "795\r\n14\r\n11\r\n");
  EXPECT_EQ(defects::DefectFileLines({713, 1, 0xFFFFFFFF}), "713\r\n1\r\n-1\r\n");
}

struct FileCase {
  const char* What;
  std::vector<std::string> Lines;
  std::string Error;             // empty: read
  std::vector<uint32_t> Values;  // cylinder, head, sector of each defect read
};

TEST(DefectFile, ReadsTheDefectsOrNamesTheLineAtFault) {
  const FileCase cases[] = {
      {"two defects", {"100", "3", "7", "800", "2", "-1"}, "", {100, 3, 7, 800, 2, 0xFFFFFFFF}},
      {"an empty file", {}, "", {}},
      {"the rest of a line after its number", {"5 cylinder", "0\t", " 12 "}, "", {5, 0, 12}},
      {"blank lines at the end", {"1", "2", "3", "", " "}, "", {1, 2, 3}},
      {"the largest values", {"16777215", "255", "2147483647"}, "", {16777215, 255, 2147483647}},
      {"a missing third line", {"1", "2", "3", "4", "5"}, "Error - line 6 of P.SAV is missing: the sector of the defect on line 4", {}},
      {"a missing head line", {"9"}, "Error - line 2 of P.SAV is missing: the head of the defect on line 1", {}},
      {"letters", {"1", "2X", "3"}, "Error - line 2 of P.SAV is not a number: 2X", {}},
      {"a blank line inside", {"1", "", "3"}, "Error - line 2 of P.SAV is not a number: ", {}},
      {"a cylinder out of range", {"16777216", "0", "0"},
       "Error - line 1 of P.SAV is out of range for a cylinder (0 - 16777215): 16777216", {}},
      {"a head out of range", {"1", "256", "0"}, "Error - line 2 of P.SAV is out of range for a head (0 - 255): 256", {}},
      {"a sector out of range", {"1", "2", "-2"},
       "Error - line 3 of P.SAV is out of range for a sector (-1 - 2147483647): -2", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<defects::Defect> defects;
    std::string error;
    const bool read = defects::ParseDefectFile(c.Lines, "P.SAV", defects, error);
    EXPECT_EQ(read, c.Error.empty());
    EXPECT_EQ(error, c.Error);
    if (!read) continue;
    std::vector<uint32_t> values;
    for (const defects::Defect& d : defects) values.insert(values.end(), {d.Cylinder, d.Head, d.Sector});
    EXPECT_EQ(values, c.Values);
  }
}

// Every line is the number 1, so 3 * 8191 lines make a full list of valid defects. The three lines
// added next are valid too, and the 8192nd defect alone causes the refusal.
TEST(DefectFile, MoreDefectsThanAListHoldsAreRefused) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < 3 * defects::kMaxDefects; ++i) lines.push_back("1");
  std::vector<defects::Defect> defects;
  std::string error;
  EXPECT_TRUE(defects::ParseDefectFile(lines, "G.SAV", defects, error));
  EXPECT_EQ(defects.size(), defects::kMaxDefects);
  lines.insert(lines.end(), {"1", "1", "1"});
  EXPECT_FALSE(defects::ParseDefectFile(lines, "G.SAV", defects, error));
  EXPECT_EQ(error, "Error - G.SAV holds more than 8191 defects");
}

class DefectDisplay : public ::testing::Test {
 protected:
  TempDir Temp_;
  drvbench::Bench Bench_;

  void SetUp() override { CaptureOutput(Bench_, Temp_.Path()); }

  // A class A drive of 15 heads and 36 sectors of 512 bytes, or class B.
  void SetDrive(const char* product, int heads, int sectors) {
    Bench_.Target.ProductId = product;
    Bench_.Target.Model = target::ClassifyModel(product);
    Bench_.Target.DriveTranslates = false;
    Bench_.Target.BlockLength = 512;
    Bench_.Target.BytesPerSector = 512;
    Bench_.Target.Heads = static_cast<uint16_t>(heads);
    Bench_.Target.BytesPerTrack = static_cast<uint32_t>(sectors) * 512;
    Bench_.Target.MaxSector = sectors - 1;
  }

  // The answer of READ DEFECT DATA: header with this list length, then the entries.
  void SetList(uint32_t length, const std::vector<defects::Defect>& defects) {
    std::fill_n(Bench_.DataBuffer.get(), drvbench::kDataBufferSize, 0);
    std::span<uint8_t> buffer(Bench_.DataBuffer.get(), drvbench::kDataBufferSize);
    defects::DefectListBuilder list(buffer);
    for (const defects::Defect& d : defects) list.Append(d);
    buffer[2] = static_cast<uint8_t>(length >> 8);
    buffer[3] = static_cast<uint8_t>(length);
  }

  std::vector<std::string> Shown(bool primary, uint32_t announced) {
    defects::ShowDefectList(Bench_, primary, false, announced);
    Bench_.Output.ReportChannel.Flush();
    return Split(ReadText(Temp_.Path() / "report.txt"));
  }
};

TEST_F(DefectDisplay, ClassATrackTypesAndBlockAddresses) {
  SetDrive("ZQ1045S", 15, 36);
  SetList(48, {{795, 3, 11}, {776, 0, 7}, {780, 2, 9}, {800, 2, 5}, {100, 1, 0xFFFFFFFF}, {0, 0, 0}});
  const std::vector<std::string> expected = {
      "",
      "Primary Defect List:",
      "",
      "      Physical                    Logical Block Address",
      "  Cyl  Head  Sect     Type         (Block Size = 512)",
      " =================  ===========  =======================",
      "  795    3     11   Maint track",
      "  776    0      7   Log track  ",
      "  780    2      9   Spare track",
      "  800    2      5   User Data        421277",
      "  100    1     -1   User Data         54036 - 54071",
      "    0    0      0   User Data             0"};
  EXPECT_EQ(Shown(true, 48), expected);
  // The current address keeps the last block converted.
  EXPECT_EQ(Bench_.Address.CurrentBlock, 0);
  EXPECT_TRUE(Bench_.Address.BlockMode);
}

TEST_F(DefectDisplay, CylinderHeadSectorColumnsWithoutBlockAddressing) {
  SetDrive("ZQ1045S", 15, 36);
  Bench_.Address.BlockMode = false;
  SetList(8, {{800, 2, 5}});
  const std::vector<std::string> expected = {"",
                                             "Growing Defect List:",
                                             "",
                                             "      Physical                    Logical",
                                             "  Cyl  Head  Sect     Type        Cyl  Head  Sect",
                                             " =================  ===========  =================",
                                             "  800    2      5   User Data     780    2      5"};
  EXPECT_EQ(Shown(false, 8), expected);
}

TEST_F(DefectDisplay, ClassBLayoutAndAHeaderThatCannotBeRead) {
  SetDrive("ZQ1120S", 8, 53);
  Bench_.Address.BlockMode = false;
  // No SCSI manager here: the READ FULL of a single sector's header fails (the
  // transport says why), a whole track needs none.
  SetList(24, {{0, 1, 3}, {12, 0, 0xFFFFFFFF}, {12, 4, 6}});
  const auto lines = Shown(true, 24);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[6], "    0    1      3   Defect List");
  EXPECT_EQ(lines[7], "   12    0     -1   User Data       2    0     -1");
  EXPECT_EQ(lines[8], "Invalid Host Adapter number");
  EXPECT_EQ(lines[9], "   12    4      6   User Data    *** error getting logical sector ***");
}

TEST_F(DefectDisplay, DrivesOfOtherClassesShowThePhysicalColumnsOnly) {
  SetDrive("ZQ2085S", 9, 84);
  SetList(8, {{800, 2, 5}});
  const std::vector<std::string> expected = {"", "Primary Defect List:", "", "      Physical", "  Cyl  Head  Sect",
                                             " =================", "  800    2      5"};
  EXPECT_EQ(Shown(true, 8), expected);
}

struct LengthCase {
  const char* What;
  uint32_t ListLength;  // what the answer's header says
  uint32_t Announced;   // what the first answer said, and was asked for
  size_t Entries;       // lines expected
};

TEST_F(DefectDisplay, OnlyWholeEntriesWithinBothLengthsAreShown) {
  SetDrive("ZQ2085S", 9, 84);
  const LengthCase cases[] = {
      {"a partial entry at the end", 20, 20, 2},
      {"the answer claims more than was asked for", 64, 16, 2},
      {"the answer claims less", 8, 64, 1},
      {"an empty answer", 0, 64, 0},
      {"lengths beyond what the command reads", 65535, 65535, 32767 / 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove(Temp_.Path() / "report.txt");
    CaptureOutput(Bench_, Temp_.Path());
    SetList(c.ListLength, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}});
    const auto lines = Shown(false, c.Announced);
    if (c.Entries == 0) {
      EXPECT_EQ(lines, (std::vector<std::string>{"", "Growing defect list is empty"}));
    } else {
      EXPECT_EQ(lines.size(), 6 + c.Entries);
    }
  }
}

TEST_F(DefectDisplay, SavingWritesTheFileFormatOrSaysTheFileCannotBeMade) {
  SetDrive("ZQ1045S", 15, 36);
  // The file names are answered from a batch file, as a batch run answers them.
  std::ofstream(Temp_.Path() / "answers") << "my.sav\nno-such-dir/x.sav\n";
  ASSERT_TRUE(Bench_.Shell.BatchFile.Open((Temp_.Path() / "answers").string()));
  Bench_.Shell.BatchMode = true;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(Temp_.Path());
  SetList(16, {{795, 14, 11}, {713, 1, 0xFFFFFFFF}});
  defects::ShowDefectList(Bench_, true, true, 16);
  defects::ShowDefectList(Bench_, false, true, 16);
  std::filesystem::current_path(previous);
  EXPECT_EQ(ReadText(Temp_.Path() / "my.sav"), "795\r\n14\r\n11\r\n713\r\n1\r\n-1\r\n");
  Bench_.Output.ConsoleChannel.Flush();
  EXPECT_EQ(ReadText(Temp_.Path() / "console.txt"),
            "\nEnter output file for Primary List (default PLIST.SAV): "
            "\nEnter output file for Growing List (default GLIST.SAV): "
            "\nError - cannot create file NO-SUCH-DIR/X.SAV (No such file or directory)\n");
}

}  // namespace
