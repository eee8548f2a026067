// The page layouts walked over mode data the drive made up: line formats, the
// rows a page length selects, and pages, zone tables and records whose lengths
// and counts point past the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "bench.h"
#include "modepages/page_display.h"
#include "modepages/page_layouts.h"
#include "transport_test_support.h"

namespace {

using transport_test::ReadText;
using transport_test::TempDir;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// The report lines a display routine writes on a fresh Bench.
template <typename F>
std::vector<std::string> Printed(F print) {
  TempDir temp;
  drvbench::Bench bench;
  transport_test::CaptureOutput(bench, temp.Path());
  print(bench);
  bench.Output.ReportChannel.Flush();
  return SplitLines(ReadText(temp.Path() / "report.txt"));
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(FieldLine, HexadecimalPaddedToEightDigitsThenSignedDecimal) {
  const std::vector<uint8_t> page = {0x01, 0x0A, 0x08, 0x80, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56};
  EXPECT_EQ(modepages::FieldLine("Retry count         = ", page, 2, 1), "Retry count         = 08       (8)");
  EXPECT_EQ(modepages::FieldLine("X = ", page, 3, 4), "X = 80000000 (-2147483648)");
  EXPECT_EQ(modepages::FieldLine("X = ", page, 7, 3), "X = 123456   (1193046)");
  EXPECT_EQ(modepages::FieldLine("X = ", page, 7, 2), "X = 1234     (4660)");
  // Bytes past the data read as 0.
  EXPECT_EQ(modepages::FieldLine("X = ", page, 9, 2), "X = 5600     (22016)");
  EXPECT_EQ(modepages::FieldLine("X = ", page, 200, 4), "X = 00000000 (0)");
}

TEST(PageControlName, NamesTheFourControlsAndNothingElse) {
  EXPECT_EQ(modepages::PageControlName(0), "Current");
  EXPECT_EQ(modepages::PageControlName(1), "Changeable");
  EXPECT_EQ(modepages::PageControlName(2), "Default");
  EXPECT_EQ(modepages::PageControlName(3), "Saved");
  EXPECT_EQ(modepages::PageControlName(4), "");
  EXPECT_EQ(modepages::PageControlName(-1), "");
}

// The error recovery page by its length: the time limit in byte 7 (length 6), in
// bytes 10-11 after the reserved bytes (length 10), or not at all.
TEST(PageDisplay, TheRowsOfAPageFollowItsLength) {
  struct Case {
    uint8_t Length;
    std::vector<std::string> Present, Absent;
  };
  const Case cases[] = {
      {6, {"Recovery Time Limit = 07       (7)"}, {"Write Retry count   = 08       (8)", "Byte 7 (reserved)   = 07       (7)"}},
      {10,
       {"Byte 7 (reserved)   = 07       (7)", "Write Retry count   = 08       (8)", "Recovery Time Limit = 0A0B     (2571)"},
       {"Recovery Time Limit = 07       (7)"}},
      {8, {}, {"Recovery Time Limit = 07       (7)", "Recovery Time Limit = 0A0B     (2571)", "Write Retry count   = 08       (8)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.Length});
    const std::vector<uint8_t> page = {0x81, c.Length, 0xA5, 3, 4, 5, 6, 7, 8, 9, 0x0A, 0x0B};
    const auto lines = Printed([&](drvbench::Bench& bench) { modepages::PrintPage(bench, *modepages::FindPageLayout(0x01), page, 3); });
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Page 01H - Error Recovery Parameters");
    EXPECT_EQ(lines[2], "           Saved Values");
    EXPECT_EQ(lines[3], std::string(36, '-'));
    EXPECT_EQ(lines[4], "Byte 2 = 10100101");
    EXPECT_TRUE(Has(lines, "AWRE = 1"));
    EXPECT_TRUE(Has(lines, "ARRE = 0"));
    EXPECT_TRUE(Has(lines, "DCR  = 1"));
    EXPECT_TRUE(Has(lines, "Retry count         = 03       (3)"));
    for (const auto& line : c.Present) EXPECT_TRUE(Has(lines, line)) << line;
    for (const auto& line : c.Absent) EXPECT_FALSE(Has(lines, line)) << line;
  }
}

TEST(PageDisplay, ChoiceTextsFollowTheirBits) {
  std::vector<uint8_t> peripheral(12, 0);
  peripheral[0] = 0x09;
  peripheral[1] = 10;
  peripheral[8] = 0x58;  // disable retries, CCS mode, auto alignments off
  const std::vector<uint8_t> control = {0x0A, 6, 0x01, 0x12, 0, 0, 0, 0};
  const auto lines = Printed([&](drvbench::Bench& bench) {
    modepages::PrintPage(bench, *modepages::FindPageLayout(0x09), peripheral, 0);
    modepages::PrintPage(bench, *modepages::FindPageLayout(0x0A), control, 0);
  });
  const std::vector<std::string> expected = {
      "Byte 8 = 01011000  Disable retries",
      "                   SCSI (CCS) Mode",
      "                   Copy logs to disk",
      "                   Disable auto head alignments",
      "                   Align current head or no heads",
  };
  auto at = std::find(lines.begin(), lines.end(), expected[0]);
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(std::vector<std::string>(at, at + 5), expected);
  EXPECT_TRUE(Has(lines, "Byte 2 = 00000001  RLEC (Report Log Exceptions): enabled"));
  EXPECT_TRUE(Has(lines, "Byte 3 = 00010010  Queue Algorithm Modifier: unrestricted reordering"));
  EXPECT_TRUE(Has(lines, "                   QErr (Queue Error Management): abort"));
}

// Byte 2 of the control page: RLEC is bit 0 alone, whatever else is set; D_SENSE
// (bit 2) and the two fields behind byte 7 have lines only in the 10-byte page.
TEST(PageDisplay, TheControlPageReadsRlecAndDSenseAsBits) {
  struct Case {
    std::vector<uint8_t> Page;
    std::vector<std::string> Expected;  // from byte 2's line on
    std::vector<std::string> Tail;      // the last lines of the page
  };
  const Case cases[] = {
      {{0x0A, 10, 0x05, 0x00, 0, 0, 0, 0, 0x01, 0x2C, 0x00, 0x3C},
       {"Byte 2 = 00000101  RLEC (Report Log Exceptions): enabled",
        "                   D_SENSE (Descriptor Sense): descriptor format", "", "Byte 3 = 00000000  Queue Algorithm Modifier: restricted reordering"},
       {"Byte 7 = 00000000", "Busy Timeout Period     = 012C     (300)", "Extended Self-Test Time = 003C     (60)"}},
      {{0x0A, 10, 0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0},
       {"Byte 2 = 00000010  RLEC (Report Log Exceptions): disabled",
        "                   D_SENSE (Descriptor Sense): fixed format", "", "Byte 3 = 00000000  Queue Algorithm Modifier: restricted reordering"},
       {"Byte 7 = 00000000", "Busy Timeout Period     = 0000     (0)", "Extended Self-Test Time = 0000     (0)"}},
      {{0x0A, 6, 0x05, 0x00, 0, 0, 0, 0},
       {"Byte 2 = 00000101  RLEC (Report Log Exceptions): enabled", "", "Byte 3 = 00000000  Queue Algorithm Modifier: restricted reordering"},
       {"Byte 6 = 00000000", "Byte 7 = 00000000"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Printed([&](drvbench::Bench& bench) { modepages::PrintPage(bench, *modepages::FindPageLayout(0x0A), c.Page, 0); });
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    auto at = std::find(lines.begin(), lines.end(), c.Expected[0]);
    ASSERT_NE(at, lines.end()) << c.Expected[0];
    ASSERT_LE(c.Expected.size(), static_cast<size_t>(lines.end() - at));
    EXPECT_EQ(std::vector<std::string>(at, at + static_cast<std::ptrdiff_t>(c.Expected.size())), c.Expected);
    ASSERT_LE(c.Tail.size(), lines.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(c.Tail.size()), lines.end()), c.Tail);
  }
}

// A page length of 255 at the end of the data: every byte the length names is
// listed, the ones past the data as 0, and nothing outside the data is read.
TEST(PageDisplay, AVendorPageLongerThanTheData) {
  const std::vector<uint8_t> page = {0x3E, 0xFF, 0x01, 0xAB};
  const auto lines = Printed([&](drvbench::Bench& bench) { modepages::PrintVendorPage(bench, page, 1); });
  ASSERT_EQ(lines.size(), 4u + 255u);  // bytes 2 to 256
  EXPECT_EQ(lines[1], "Page 3EH - Vendor Unique");
  EXPECT_EQ(lines[2], "           Changeable Values");
  EXPECT_EQ(lines[3], std::string(28, '-'));
  EXPECT_EQ(lines[4], "Byte 2 = 00000001  01H");
  EXPECT_EQ(lines[5], "Byte 3 = 10101011  ABH");
  EXPECT_EQ(lines[6], "Byte 4 = 00000000  00H");
  EXPECT_EQ(lines.back(), "Byte 256 = 00000000  00H");
}

TEST(PageDisplay, AVendorPageOfLengthZeroHasOnlyItsHead) {
  const auto lines = Printed([](drvbench::Bench& bench) { modepages::PrintVendorPage(bench, std::vector<uint8_t>{0x30, 0x00}, 7); });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Page 30H - Vendor Unique");
  EXPECT_EQ(lines[2], std::string(12, ' ') + "Values");  // no name for page control 7
}

// A manufacturing page: fixed part, then zone descriptors; records counted in
// bytes 22-23 of a descriptor are skipped before the next one.
std::vector<uint8_t> ManufacturingPage(uint8_t zones) {
  std::vector<uint8_t> page(12, 0);
  page[0] = 0x21;
  page[3] = 8;  // the first descriptor at byte 12
  page[4] = 9;
  page[5] = zones;
  return page;
}

void AddZone(std::vector<uint8_t>& page, uint8_t number, std::vector<std::vector<uint8_t>> records) {
  std::vector<uint8_t> zone(24, 0);
  zone[0] = number;
  zone[1] = 22;
  zone[5] = number;  // first physical track
  zone[11] = 80 - number;  // physical sectors per track
  zone[23] = static_cast<uint8_t>(records.size());
  page.insert(page.end(), zone.begin(), zone.end());
  for (const auto& r : records) {
    page.push_back(static_cast<uint8_t>(r.size()));
    page.insert(page.end(), r.begin(), r.end());
  }
}

TEST(PageDisplay, ZonesAreNumberedFromZeroAndRecordsMoveTheNextOne) {
  std::vector<uint8_t> page = ManufacturingPage(3);
  AddZone(page, 0, {{0xEE, 0xEE, 0xEE}, {}});
  AddZone(page, 1, {});
  AddZone(page, 2, {{0xEE}});
  page[1] = static_cast<uint8_t>(page.size() - 2);
  const auto lines = Printed([&](drvbench::Bench& bench) { modepages::PrintManufacturingPage(bench, page); });
  EXPECT_EQ(lines[1], "Page 21H - Manufacturing Page");
  EXPECT_EQ(lines[2], std::string(29, '-'));
  EXPECT_EQ(lines[3], "Data heads       = 09       (9)");
  EXPECT_EQ(lines[4], "Zones            = 03       (3)");
  for (int zone = 0; zone < 3; ++zone) {
    SCOPED_TRACE(zone);
    const auto at = std::find(lines.begin(), lines.end(), "Zone " + std::to_string(zone));
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(at[1], "-------");
    EXPECT_EQ(at[2], "First physical track   = 0000000" + std::to_string(zone) + " (" + std::to_string(zone) + ")");
    EXPECT_EQ(at[4], modepages::FieldLine("Physical sectors/track = ", std::vector<uint8_t>{0, static_cast<uint8_t>(80 - zone)}, 0, 2));
  }
  EXPECT_FALSE(Has(lines, "Zone 3"));
}

// Counts the drive made up: 255 zones whose descriptors claim to be long and to be
// followed by 65535 records each, in a page of 40 bytes. Every zone is listed;
// past the data all of it reads as 0.
TEST(PageDisplay, HostileZoneCountsAndRecordCountsStayInsideTheData) {
  std::vector<uint8_t> page = ManufacturingPage(255);
  page.resize(40, 0);
  page[12 + 1] = 0xFF;   // descriptor length
  page[12 + 22] = 0xFF;  // records
  page[12 + 23] = 0xFF;
  page[3] = 8;
  const auto lines = Printed([&](drvbench::Bench& bench) { modepages::PrintManufacturingPage(bench, page); });
  EXPECT_EQ(lines.size(), 8u + 255u * 11u);
  EXPECT_TRUE(Has(lines, "Zone 254"));
  EXPECT_EQ(lines.back(), "Raw bytes/track        = 00000000 (0)");

  // A fixed part that claims to run past the data.
  std::vector<uint8_t> cut = ManufacturingPage(2);
  cut[3] = 0xFF;
  EXPECT_EQ(Printed([&](drvbench::Bench& bench) { modepages::PrintManufacturingPage(bench, cut); }).size(), 8u + 2u * 11u);
}

TEST(PageDisplay, BlockDescriptorFields) {
  const std::vector<uint8_t> data = {0x17, 0, 0x10, 8, 0, 0x18, 0xEC, 0xEE, 0, 0, 0x02, 0x00};
  const auto lines = Printed([&](drvbench::Bench& bench) { modepages::PrintBlockDescriptor(bench, data, 5, 9); });
  const std::vector<std::string> expected = {"",
                                             "Block Descriptor",
                                             "----------------",
                                             "Logical Blocks = 18ECEE   (1633518)",
                                             "Block Size     = 000200   (512)"};
  EXPECT_EQ(lines, expected);
}

// A subpage (SPF set in byte 0) is dumped from byte 4 on, as far as its 2-byte
// length in bytes 2-3 goes, under its page and subpage code.
TEST(PageDisplay, ASubpageIsShownUnderItsPageAndSubpageCode) {
  const std::vector<uint8_t> page = {0x4A, 0x01, 0x00, 0x03, 0x04, 0x00, 0xFF};
  const auto lines = Printed([&](drvbench::Bench& bench) { modepages::PrintSubpage(bench, page, 0); });
  const std::vector<std::string> expected = {"",
                                             "Page 0AH/01H - Vendor Unique",
                                             "           Current Values",
                                             std::string(32, '-'),
                                             "Byte 4 = 00000100  04H",
                                             "Byte 5 = 00000000  00H",
                                             "Byte 6 = 11111111  FFH"};
  EXPECT_EQ(lines, expected);
  // A length of FFFFh in 6 bytes of data: the dump ends with the data.
  const std::vector<uint8_t> cut = {0xC0 | 0x3F, 0xFF, 0xFF, 0xFF, 0xAB, 0xCD};
  const auto longer = Printed([&](drvbench::Bench& bench) { modepages::PrintSubpage(bench, cut, 3); });
  ASSERT_EQ(longer.size(), 4u + 2u);
  EXPECT_EQ(longer[1], "Page 3FH/FFH - Vendor Unique");
  EXPECT_EQ(longer[2], "           Saved Values");
  EXPECT_EQ(longer.back(), "Byte 5 = 11001101  CDH");
  // Its header alone, cut after byte 1: the head and nothing more.
  EXPECT_EQ(Printed([](drvbench::Bench& bench) { modepages::PrintSubpage(bench, std::vector<uint8_t>{0x4A, 0x01}, 0); }).size(), 4u);
}

// Pages in the order a drive might send them; the display puts the pages with a
// layout first, then the byte dumps in code order, each subpage after the page of
// its code, and shows a page sent twice once.
TEST(PageDisplay, AllPagesInTheirOrderWithSubpagesAndPagesFiveToSeven) {
  std::vector<uint8_t> data = {0, 0, 0, 0};
  const std::vector<std::vector<uint8_t>> pages = {
      {0x1C, 0x02, 0x08, 0x00}, {0x07, 0x02, 0x00, 0x00}, {0x4A, 0x01, 0x00, 0x02, 0x00, 0x00},
      {0x05, 0x01, 0x00},       {0x0A, 0x06, 2, 0x10, 0, 0, 0, 0}, {0x06, 0x00},
      {0x44, 0x02, 0x00, 0x00}, {0x4A, 0x00, 0x00, 0x00}, {0x07, 0x00}};
  for (const auto& page : pages) {
    for (uint8_t b : page) data.push_back(b);
  }
  data[0] = static_cast<uint8_t>(data.size() - 1);
  data.resize(255, 0);
  const auto lines = Printed([&](drvbench::Bench& bench) { modepages::PrintModePages(bench, data, 0); });
  std::vector<std::string> titles;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(titles),
               [](const std::string& line) { return line.starts_with("Page "); });
  const std::vector<std::string> expected = {
      "Page 0AH - Control Mode Parameters", "Page 04H/02H - Vendor Unique", "Page 05H - Vendor Unique",
      "Page 06H - Vendor Unique",           "Page 07H - Vendor Unique",     "Page 0AH/00H - Vendor Unique",
      "Page 0AH/01H - Vendor Unique",       "Page 1CH - Vendor Unique"};
  EXPECT_EQ(titles, expected);
  // Page 1Ch is the drive's own, not bytes of the subpage before it.
  const auto page1c = std::find(lines.begin(), lines.end(), "Page 1CH - Vendor Unique");
  ASSERT_GE(lines.end() - page1c, 5);
  EXPECT_EQ(page1c[3], "Byte 2 = 00001000  08H");
  EXPECT_EQ(page1c[4], "Byte 3 = 00000000  00H");
}

TEST(PageDisplay, LongLbaBlockDescriptor) {
  const std::vector<uint8_t> descriptor = {0, 0, 0, 1, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x00};
  const auto lines = Printed([&](drvbench::Bench& bench) { modepages::PrintLongBlockDescriptor(bench, descriptor); });
  const std::vector<std::string> expected = {"",
                                             "Block Descriptor",
                                             "----------------",
                                             "Logical Blocks = 0000000180000000 (6442450944)",
                                             "Block Size     = 00001000 (4096)"};
  EXPECT_EQ(lines, expected);
  // A descriptor cut short reads as 0 past its end.
  const auto cut = Printed([&](drvbench::Bench& bench) { modepages::PrintLongBlockDescriptor(bench, std::vector<uint8_t>{0xFF}); });
  EXPECT_EQ(cut[3], "Logical Blocks = FF00000000000000 (18374686479671623680)");
  EXPECT_EQ(cut[4], "Block Size     = 00000000 (0)");
}

// Every row of every layout names bytes a page can have, and every field is 1 to 4
// bytes wide; the editor's rows are Field, Bit or Binary rows.
TEST(PageLayouts, RowsAreWellFormed) {
  for (uint8_t code = 0; code < 0x40; ++code) {
    const modepages::PageLayout* layout = modepages::FindPageLayout(code);
    if (!layout) continue;
    SCOPED_TRACE(int{code});
    EXPECT_EQ(layout->Code, code);
    EXPECT_EQ(std::string(layout->Title).substr(5, 2), std::string(1, "0123456789ABCDEF"[code >> 4]) + "0123456789ABCDEF"[code & 15]);
    for (const modepages::PageRow& row : layout->Rows) {
      if (row.Form == modepages::RowForm::Field) {
        EXPECT_GE(row.Size, 1);
        EXPECT_LE(row.Size, 4);
      }
      if (row.Form == modepages::RowForm::Bit) {
        EXPECT_LE(row.Size, 7);
      }
      if (row.EditLabel) {
        EXPECT_NE(row.Form, modepages::RowForm::Blank);
      }
      if (row.Form == modepages::RowForm::Choice) {
        EXPECT_NE(row.Choice, nullptr);
      }
    }
  }
  for (uint8_t code : modepages::kDisplayOrder) EXPECT_NE(modepages::FindPageLayout(code), nullptr);
  for (uint8_t code : modepages::kFieldEditorOrder) EXPECT_TRUE(modepages::FindPageLayout(code)->FieldEditor);
}

}  // namespace
