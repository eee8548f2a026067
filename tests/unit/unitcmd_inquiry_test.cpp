// The INQUIRY displays from inquiry data set by hand, and INQUIRY on a simulated
// drive for the order of the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "target/inquiry_display.h"
#include "transport_test_support.h"

namespace {

using transport_test::CaptureOutput;
using transport_test::ReadText;
using transport_test::TempDir;

// Splits at newlines. The newline that ends the text adds no empty last element, blank lines
// inside the text stay as "", and an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// No SCSI manager: the displays are fed with what the test puts into DataBuffer.
class InquiryDisplay : public ::testing::Test {
 protected:
  // The buffer is zeroed, so a test sets only the bytes it is about; all others, page lengths
  // included, read as 0.
  void SetUp() override {
    CaptureOutput(Bench_, Dir_.Path());
    std::fill_n(Bench_.DataBuffer.get(), drvbench::kDataBufferSize, 0);
  }
  uint8_t* Data() { return Bench_.DataBuffer.get(); }
  // Copies the characters without a terminating zero and without padding, so a text shorter than
  // its field leaves the old bytes behind it.
  void PutText(size_t first, const std::string& text) { std::copy(text.begin(), text.end(), Data() + first); }
  // Gives all that was reported since the test began, not just the last display: a test that calls
  // several displays gets their output in one list.
  std::vector<std::string> Report() {
    Bench_.Output.ReportChannel.Flush();
    return Lines(ReadText(Dir_.Path() / "report.txt"));
  }

  // Declared before the bench, so the directory is removed only after the bench that holds the
  // report and console files is gone.
  TempDir Dir_;
  drvbench::Bench Bench_;
};

TEST_F(InquiryDisplay, StandardDataFieldByField) {
  Data()[0] = 0x00;
  Data()[1] = 0x80;  // removable; the whole byte is the qualifier
  // 9Dh is 10 011 101 in binary: the top two bits give 2, the next three 3, the low three 5.
  Data()[2] = 0x9D;  // ISO 2, ECMA 3, ANSI 5
  Data()[3] = 0x02;
  // Bit 4 alone, which gives the single feature line at the end of the report.
  Data()[7] = 0x10;
  // The three texts fill their fields of 8, 16 and 4 bytes exactly; the padding blanks must
  // survive both in the report and in the target state.
  PutText(8, "ACME    ");
  PutText(16, "ROADRUNNER 9000 ");
  PutText(32, "R2D2");
  ASSERT_TRUE(target::ShowStandardInquiry(Bench_));
  EXPECT_EQ(Report(), (std::vector<std::string>{
                          "",
                          "Inquiry Values:",
                          "  Direct Access Device - Removable Media",
                          "  Device Type Qualifier = 128",
                          "  ISO Version           = 2",
                          "  ECMA Version          = 3",
                          "  ANSI Version          = 5",
                          "  Response Data Format  = 2",
                          "",
                          "  Vendor ID             = ACME    ",
                          "  Product ID            = ROADRUNNER 9000 ",
                          "  Firmware Revision     = R2D2",
                          "",
                          "  SCSI-2 Supported Features:",
                          "    Synchronous Data Transfer",
                      }));
  // The display and the target state agree.
  EXPECT_EQ(Bench_.Target.VendorId, "ACME    ");
  EXPECT_EQ(Bench_.Target.ProductId, "ROADRUNNER 9000 ");
  EXPECT_EQ(Bench_.Target.Revision, "R2D2");
  EXPECT_EQ(Bench_.Target.InquiryData[2], 0x9D);
}

TEST_F(InquiryDisplay, NoUnitAndEveryFeatureBit) {
  // Qualifier 3 with type 1Fh; bit 7 of byte 1 stays 0, hence "Fixed Media".
  Data()[0] = 0x7F;
  Data()[3] = 0xC0 | 0x0F;  // AEN, TrmIOP; response data format 15
  Data()[7] = 0xFF;
  std::vector<std::string> lines;
  ASSERT_TRUE(target::ShowStandardInquiry(Bench_));
  lines = Report();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "  Logical unit not present - Fixed Media");
  EXPECT_EQ(lines[7], "  Response Data Format  = 15");
  std::vector<std::string> features(std::find(lines.begin(), lines.end(), "  SCSI-2 Supported Features:") + 1,
                                    lines.end());
  // Ten lines for ten bits: bits 7 and 6 of byte 3 come first, then byte 7 from bit 7 down to bit
  // 0. The low half of byte 3 is the data format and adds no feature.
  EXPECT_EQ(features, (std::vector<std::string>{
                          "    Asynchronous Event Notification",
                          "    Terminate I/O Process",
                          "    Relative Addressing",
                          "    Wide bus - 32 bits",
                          "    Wide bus - 16 bits",
                          "    Synchronous Data Transfer",
                          "    Linked Commands",
                          "    Target Transfer Disable/Continue I/O Process",
                          "    Command Queuing",
                          "    Soft Reset",
                      }));
}

TEST_F(InquiryDisplay, DeviceTypesByTheWholeByte) {
  const std::vector<std::pair<uint8_t, std::string>> types = {
      {0x01, "  Sequential Access Device - Fixed Media"},
      {0x02, "  Printer Device - Fixed Media"},
      {0x03, "  Processor Device - Fixed Media"},
      {0x04, "  Write-Once Read-Multiple Device - Fixed Media"},
      {0x05, "  Read Only Direct Access Device - Fixed Media"},
      {0x20, "  Logical unit not present - Fixed Media"},  // type 0 with qualifier 1 is not a disk here
  };
  // Each pass appends another complete display to the same report, which is read once after the
  // loop.
  for (const auto& [code, text] : types) {
    Data()[0] = code;
    ASSERT_TRUE(target::ShowStandardInquiry(Bench_));
  }
  std::vector<std::string> lines = Report();
  std::vector<std::string> typeLines;
  // The device type is the line right after each heading. Testing i + 1 against the size keeps
  // that look-ahead inside the list, also when the report is empty.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] == "Inquiry Values:") typeLines.push_back(lines[i + 1]);
  }
  std::vector<std::string> expected;
  for (const auto& row : types) expected.push_back(row.second);
  // Comparing whole lists also catches a display that is missing, repeated or out of order.
  EXPECT_EQ(typeLines, expected);
}

TEST_F(InquiryDisplay, SupportedPagesWithAndWithoutNames) {
  // Byte 3 is the list length, 9, and the page codes start at byte 4. 81h stands for the codes
  // without a name: its line ends after the comma.
  const uint8_t page[] = {0x00, 0x00, 0x00, 0x09, 0x00, 0x80, 0x81, 0x83, 0x86, 0xB0, 0xB1, 0xB2, 0xE0};
  std::copy(std::begin(page), std::end(page), Data());
  ASSERT_TRUE(target::ShowSupportedPages(Bench_));
  EXPECT_EQ(Report(), (std::vector<std::string>{
                          "",
                          "Inquiry Data - Supported Pages",
                          "------------------------------",
                          "Page Code 00 ,Supported VPD Page List",
                          "Page Code 80 ,Unit Serial Number",
                          "Page Code 81 ,",
                          "Page Code 83 ,Device Identification",
                          "Page Code 86 ,Extended INQUIRY Data",
                          "Page Code B0 ,Block Limits",
                          "Page Code B1 ,Block Device Characteristics",
                          "Page Code B2 ,Logical Block Provisioning",
                          "Page Code E0 ,Manufacturing Information",
                      }));
}

TEST_F(InquiryDisplay, AnEmptyPageListShowsNothing) {
  // The length in byte 3 is still 0 from SetUp, so this byte must not be listed. Not even the
  // heading is printed, yet the call returns true.
  Data()[4] = 0x80;  // a stale byte where a list would begin
  ASSERT_TRUE(target::ShowSupportedPages(Bench_));
  EXPECT_TRUE(Report().empty());
}

TEST_F(InquiryDisplay, APageListLongerThanTheAnswerStopsWhereTheAnswerEnds) {
  // A length of 255 would put the last code at byte 258, but the display stops after byte 254, the
  // last of a 255-byte answer.
  Data()[3] = 0xFF;
  for (size_t i = 4; i < 255; ++i) Data()[i] = 0x80;
  // A code that appears nowhere else marks the last byte that may be listed.
  Data()[254] = 0xE0;
  for (size_t i = 255; i < 300; ++i) Data()[i] = 0x81;  // left over from an earlier transfer
  ASSERT_TRUE(target::ShowSupportedPages(Bench_));
  std::vector<std::string> lines = Report();
  // Three heading lines (a blank, the title, the rule) and one line for each of the bytes 4 to
  // 254, which are 251.
  ASSERT_EQ(lines.size(), 3u + 251u);
  EXPECT_EQ(lines.back(), "Page Code E0 ,Manufacturing Information");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Page Code 81 ,"), 0);
}

TEST_F(InquiryDisplay, DecodedPagesHeadedByTheirNameOrTheirCode) {
  // Byte 1 selects the page. B2h has a decoder, which shows byte 4, 0Ch, as the decimal 12.
  Data()[1] = 0xB2;
  Data()[3] = 0x01;
  Data()[4] = 0x0C;
  ASSERT_TRUE(target::ShowDecodedPage(Bench_));
  // Only the page code changes. C7h has no name, so the code goes into the heading and the data is
  // dumped in hex from offset 4; the length of 1 limits the dump to one byte.
  Data()[1] = 0xC7;
  ASSERT_TRUE(target::ShowDecodedPage(Bench_));
  EXPECT_EQ(Report(), (std::vector<std::string>{
                          "",
                          "Inquiry Data - Logical Block Provisioning",
                          "-----------------------------------------",
                          "  Threshold Exponent                    = 12",
                          "",
                          "Inquiry Data - Page C7h",
                          "-----------------------",
                          "  0004: 0C",
                      }));
}

// Four fields of ten bytes follow each other from byte 8, then eight jumper bytes from byte 48.
// The jumpers are not printed in storage order: of "12345678" the seventh, sixth and fifth come
// first, then XX, then the fourth down to the first, and the eighth last, giving 765-XX-43218.
TEST_F(InquiryDisplay, ManufacturingPageAndTheJumperOrder) {
  PutText(8, "PN12345678");
  PutText(18, "HDA0000042");
  PutText(28, "SCSI 1.23 ");
  PutText(38, "ESDI 4.56 ");
  PutText(48, "12345678");
  ASSERT_TRUE(target::ShowManufacturingPage(Bench_));
  EXPECT_EQ(Report(), (std::vector<std::string>{
                          "",
                          "Inquiry Data - Manufacturing Page",
                          "---------------------------------",
                          "Product Number:        PN12345678",
                          "HDA sequence number:   HDA0000042",
                          "SCSI firmware version: SCSI 1.23 ",
                          "ESDI firmware version: ESDI 4.56 ",
                          "Jumpers:               765-XX-43218",
                      }));
}

// A simulated drive with a known serial number at 0:2.
class InquiryOnDrive : public ::testing::Test {
 protected:
  // The drive directory has to exist before the manager opens, because the table names it. A
  // failed ASSERT here keeps the test body from running without a manager.
  void SetUp() override {
    simdrive::CreateOptions options;
    options.Serial = "SN00000042";
    options.Blocks = 2000;
    std::string error;
    ASSERT_TRUE(simdrive::CreateDrive(Dir_.Path() / "drive", options, error)) << error;
    CaptureOutput(Bench_, Dir_.Path());
    scsimgr::Settings settings;
    settings.Table = "0:2=sim:" + (Dir_.Path() / "drive").string();
    std::string notice;
    // The manager is given the bench's own DataBuffer, the same memory the displays read, so an
    // answer from the drive is where they look for it.
    Bench_.Transport.Manager =
        scsimgr::Manager::Open(settings, std::span<uint8_t>(Bench_.DataBuffer.get(), drvbench::kDataBufferSize), notice, error);
    ASSERT_TRUE(Bench_.Transport.Manager) << error;
    // Must match the ID in the table entry 0:2 above, or the commands would go to an address
    // without a drive.
    Bench_.Target.TargetId = 2;
  }
  std::vector<std::string> Report() {
    Bench_.Output.ReportChannel.Flush();
    return Lines(ReadText(Dir_.Path() / "report.txt"));
  }
  std::string Console() {
    Bench_.Output.ConsoleChannel.Flush();
    return ReadText(Dir_.Path() / "console.txt");
  }

  // Holds the drive as well as the output files, so it has to outlive the bench and its manager.
  TempDir Dir_;
  drvbench::Bench Bench_;
};

TEST_F(InquiryOnDrive, SerialNumberThenManufacturingPage) {
  // Two options in one command: both displays must appear, in the order the options are written.
  Bench_.Shell.ParamText = "/S /M";
  target::InquiryCommand(Bench_);
  std::vector<std::string> lines = Report();
  auto serial = std::find(lines.begin(), lines.end(), "Serial Number: SN00000042");
  auto manufacturing = std::find(lines.begin(), lines.end(), "Inquiry Data - Manufacturing Page");
  ASSERT_NE(serial, lines.end());
  ASSERT_NE(manufacturing, lines.end());
  // Both iterators point into the same vector, so the smaller one is the earlier line. The checks
  // before it make sure that neither is the end.
  EXPECT_LT(serial, manufacturing);
  EXPECT_EQ(Bench_.Target.SerialNumber, "SN00000042");
  EXPECT_EQ(Console(), "");
}

// Options are carried out one by one from the left, so the valid /P has already been reported when
// /X is refused. The message repeats all of "2 /P /X", not just the option at fault.
TEST_F(InquiryOnDrive, AnUnknownOptionNamesTheWholeParameterText) {
  Bench_.Shell.ParamText = "2 /P /X";
  target::InquiryCommand(Bench_);
  EXPECT_NE(Console().find("\nBad parameter input: 2 /P /X\n"), std::string::npos);
  // /P before it was shown.
  std::vector<std::string> lines = Report();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Page Code 80 ,Unit Serial Number"), lines.end());
}

}  // namespace
