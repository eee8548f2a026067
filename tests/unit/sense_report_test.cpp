// The failure report and the sense report on a Bench, from sense data set by hand.
// No SCSI manager is open here, so every command the report itself sends (the
// drive's address translation, the capacity re-read) fails with "Invalid Host
// Adapter number", which shows where the report talks to the drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "sense/sense_text.h"
#include "target/model_class.h"
#include "target/report.h"
#include "target/request_sense.h"

namespace {

// getline drops the newline, keeps empty lines as empty strings and adds no element for the final
// newline. "a\n\nb\n" becomes three elements, so the indexes used in the tests count printed
// lines, blank ones included.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The tests copy this record and change single bytes. Byte 2 holds the key, bytes 12 and 13 the
// code pair, and byte 7 the count of bytes after the first eight: 0Ah gives 8 + 10 = 18. Bit 7 of
// byte 0 is clear, so bytes 3 to 6 do not count as an error address until a test sets it.
const std::vector<uint8_t> kMediumError = {0x70, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x00,
                                           0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00};

// A test fills the Bench through the setters, runs Report and compares the captured text, mostly
// through AfterSenseKey so that the size of the byte listing does not matter. The setters must run
// before Report, which reads whatever state the Bench has at that moment.
class SenseReport : public ::testing::Test {
 protected:
  // googletest builds a new fixture for each test, so changes to this Bench do not carry over from
  // one test to the next.
  drvbench::Bench Bench_;

  void SetUp() override {
    Bench_.Output.ReportChannel.OpenScreen();
    Bench_.Output.ConsoleChannel.OpenScreen();
    Bench_.Target.TargetId = 0;
    // The failed request: a 6-byte CDB that came back with CHECK CONDITION.
    Bench_.Transport.CommandFailed = true;
    // ReportFailure goes on to the sense report only while this is set; the FailureReport test
    // clears it to see the short form.
    Bench_.Transport.SenseValid = true;
    // With this length the listing stops at 28 bytes even if the sense data announces more. A test
    // that needs a longer listing raises it, as the one for the whole buffer does with 64.
    Bench_.Transport.SenseLength = 58;
  }

  // The buffer is cleared first so that bytes of an earlier, longer record cannot show through
  // when a test calls this repeatedly. The copy does no bounds check, so bytes must fit the sense
  // buffer; the longest record used here has 64.
  void SetSense(const std::vector<uint8_t>& bytes) {
    Bench_.Transport.SenseBuffer.fill(0);
    std::copy(bytes.begin(), bytes.end(), Bench_.Transport.SenseBuffer.begin());
    // The decoder goes by this count, not by what else is in the buffer. A test that wants a
    // shorter reply must lower it after calling SetSense, which overwrites it.
    Bench_.Transport.SenseReturned = static_cast<uint16_t>(bytes.size());
  }

  // The three fields have to agree, and the order matters: the model class comes from the product
  // text, and DriveTranslates comes from that class. A test that wants another DriveTranslates
  // must assign it after this call.
  void SetModel(const char* product) {
    Bench_.Target.ProductId = product;
    Bench_.Target.Model = target::ClassifyModel(product);
    Bench_.Target.DriveTranslates = DriveTranslatesFor(Bench_.Target.Model);
  }

  // 4 heads of 17 sectors of 512 bytes, blocks of 512 bytes.
  void SetGeometry() {
    // Block and sector have the same size, so one block is one sector. A track has 8704 / 512 = 17
    // sectors and a cylinder 4 * 17 = 68, the divisors for turning a block number into an address.
    Bench_.Target.BlockLength = 512;
    Bench_.Target.BytesPerSector = 512;
    Bench_.Target.Heads = 4;
    Bench_.Target.BytesPerTrack = 512 * 17;
  }

  // The body runs while googletest has stdout redirected. Only one capture can be active at a
  // time, so body must not call Capture or Report itself.
  template <typename F>
  std::string Capture(F body) {
    ::testing::internal::CaptureStdout();
    body();
    // Text that the body left in the C stream buffer has to reach the redirected file before it is
    // read back, so that it counts towards this capture.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }

  std::string Report() {
    return Capture([&] { target::ReportSense(Bench_); });
  }

  // The lines that follow the sense key line.
  std::vector<std::string> AfterSenseKey(const std::string& out) {
    // The dump before the key line grows with the sense length, so callers compare from the key
    // line on instead of by fixed index.
    std::vector<std::string> lines = Lines(out);
    auto isKeyLine = [](const std::string& l) { return l.starts_with("Sense Key"); };
    auto key = std::find_if(lines.begin(), lines.end(), isKeyLine);
    EXPECT_NE(key, lines.end()) << out;
    // EXPECT_NE above records a failure but does not stop, so a missing key line must be handled
    // here: key + 1 would go past the end. The result is then empty.
    return std::vector<std::string>(key == lines.end() ? lines.end() : key + 1, lines.end());
  }
};

TEST_F(SenseReport, MediumErrorWithoutValidAddress) {
  SetSense(kMediumError);
  std::string out = Report();
  // This is the one test that compares the full layout. The second dump row holds 2 of 16 bytes;
  // the 14 missing ones take 3 columns each, which with the 2 column gap before the characters
  // makes 44 spaces. Bytes that are not printable appear as dots, and 70h as p.
  EXPECT_EQ(out,
            "\n"
            "Sense bytes (hex):\n"
            "\n"
            "   0: 70 00 03 00 00 00 00 0A 00 00 00 00 11 00 00 00   p...............\n"
            "  16: 00 00 " + std::string(44, ' ') + "..\n"
            "\n"
            "Sense Key  = Medium Error\n"
            "Sense Code = Unrecovered Data Read Error\n");
  // The listed bytes stay in the data buffer.
  EXPECT_TRUE(std::equal(kMediumError.begin(), kMediumError.end(), Bench_.DataBuffer.get()));
}

TEST_F(SenseReport, ValidAddressAsBlock) {
  std::vector<uint8_t> sense = kMediumError;
  // F0h is 70h with bit 7 set, which marks bytes 3 to 6 as a valid address.
  sense[0] = 0xF0;
  // The address is stored with its highest byte first, so 10h in byte 5 stands for 10h * 256 =
  // 4096.
  sense[5] = 0x10;
  SetSense(sense);
  std::string out = Report();
  EXPECT_EQ(AfterSenseKey(out),
            (std::vector<std::string>{"Sense Code = Unrecovered Data Read Error", "", "Error Address(decimal):",
                                      "  Block Address = 4096"}));
  EXPECT_NE(out.find("   0: F0 00 03 00 00 10 00 0A"), std::string::npos) << out;
}

TEST_F(SenseReport, ValidAddressAsCylinderHeadSectorByArithmetic) {
  std::vector<uint8_t> sense = kMediumError;
  sense[0] = 0xF0;
  sense[5] = 0x10;
  SetSense(sense);
  SetGeometry();
  // With BlockMode off, the same address is printed as cylinder, head and sector. 60 * 68 = 4080
  // leaves 16, which is below the 17 sectors of a track, so the head is 0. Sectors count from 0,
  // so 16 is the last one on the track.
  Bench_.Address.BlockMode = false;
  // 4096 = 60 cylinders of 68 sectors and 16 more.
  EXPECT_EQ(AfterSenseKey(Report()),
            (std::vector<std::string>{"Sense Code = Unrecovered Data Read Error", "", "Error Address(decimal):",
                                      "  Cyl = 60  Head = 0  Sector = 16"}));
}

TEST_F(SenseReport, ErrorByteOffsetAndFullInformationRange) {
  std::vector<uint8_t> sense = kMediumError;
  // 80h has the valid bit but no 70h response code, and it is still decoded in the fixed layout.
  sense[0] = 0x80;
  // FFFFFFFEh must print as 4294967294; treated as a signed 32-bit number it would come out as -2.
  sense[3] = 0xFF, sense[4] = 0xFF, sense[5] = 0xFF, sense[6] = 0xFE;
  // Bytes 10 and 11 form the offset, high byte first: 1 * 256 + 2 = 258.
  sense[10] = 0x01, sense[11] = 0x02;
  SetSense(sense);
  EXPECT_EQ(AfterSenseKey(Report()),
            (std::vector<std::string>{"Sense Code = Unrecovered Data Read Error", "", "Error Address(decimal):",
                                      "  Block Address = 4294967294", "", "Error byte offset = 258"}));
}

TEST_F(SenseReport, ErrorByteOffsetBelongsToTheErrorAddress) {
  std::vector<uint8_t> sense = kMediumError;
  sense[11] = 0x07;   // command-specific information, but Valid clear
  SetSense(sense);
  EXPECT_EQ(AfterSenseKey(Report()), (std::vector<std::string>{"Sense Code = Unrecovered Data Read Error"}));
}

// Key F5h shows that the upper four bits are dropped, leaving 5. Qualifiers 7Ah and 81h under code
// 40h both read as the plain 40h/00h text, while 5Dh/7Eh has no name and prints its two bytes.
TEST_F(SenseReport, SenseKeyAndCodeLines) {
  const struct {
    uint8_t Key, Asc, Ascq;
    const char* KeyText;
    const char* CodeText;
  } cases[] = {
      {0x04, 0x40, 0x81, "Hardware Error", "RAM Failure"},
      {0x04, 0x40, 0x7A, "Hardware Error", "RAM Failure"},
      {0x06, 0x2A, 0x01, "Unit Attention", "Mode Parameters Changed"},
      {0x0F, 0x23, 0x00, "Unknown Error", "Invalid token operation, cause not reportable"},
      {0x09, 0x5D, 0x7E, "Unknown Error", "Unknown sense code (ASC 5Dh, ASCQ 7Eh)"},
      {0xF5, 0x24, 0x00, "Illegal Request", "Illegal Field in CDB"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> sense = kMediumError;
    sense[2] = c.Key, sense[12] = c.Asc, sense[13] = c.Ascq;
    SetSense(sense);
    std::vector<std::string> lines = Lines(Report());
    // The eight lines are a blank, the heading, a blank, two dump rows for 18 bytes, a blank, the
    // key and the code. Checking the count first keeps the indexes 6 and 7 in range.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], std::string("Sense Key  = ") + c.KeyText);
    EXPECT_EQ(lines[7], std::string("Sense Code = ") + c.CodeText);
  }
}

TEST_F(SenseReport, NewerGenerationLongFormat) {
  SetModel("ZQ21            ");
  std::vector<uint8_t> sense(28, 0);
  // Byte 7 = 14h announces 8 + 20 = 28 bytes, which puts the four vendor bytes at 24 to 27 instead
  // of 18 to 21.
  sense[0] = 0x70, sense[2] = 0x04, sense[7] = 0x14, sense[12] = 0x44;
  sense[24] = 0x05, sense[25] = 0x12, sense[26] = 0x00, sense[27] = 0x01;
  sense[18] = 0xFF;   // the short format's place: not looked at here
  SetSense(sense);
  std::string out = Report();
  EXPECT_EQ(AfterSenseKey(out), (std::vector<std::string>{"Sense Code = Internal Controller Error", "",
                                                          "Device Error Fields:", "  Invalid Command Fault",
                                                          "  DERROR Status Available: Status = 05",
                                                          "  Header sector miscompare"}));
  // All 28 bytes are listed: two dump lines.
  EXPECT_NE(out.find("  16: 00 00 FF 00 00 00 00 00 05 12 00 01 " + std::string(14, ' ') + "............\n"),
            std::string::npos)
      << out;
}

TEST_F(SenseReport, OlderGenerationShortFormat) {
  SetModel("ZQ10            ");
  std::vector<uint8_t> sense = kMediumError;
  // 0Eh announces 8 + 14 = 22 bytes, just enough to hold the four vendor bytes.
  sense[7] = 0x0E;   // 22 bytes: F0..F3 at 18..21
  // The added bytes are zero, so F2 and F3 stay 0 and only the two values set next decide the
  // vendor lines.
  sense.resize(22);
  sense[18] = 0x47, sense[19] = 0x10;
  SetSense(sense);
  EXPECT_EQ(AfterSenseKey(Report()),
            (std::vector<std::string>{"Sense Code = Unrecovered Data Read Error", "", "Device Error Field:",
                                      "  Write/Read failure", "    Same as additional sense code"}));
}

// The same bytes go through every product, so a difference in the result can only come from the
// model class. Byte 7 keeps 0Ah, and both generations take their vendor bytes from 18 to 21 here.
// A product outside the family gets no vendor lines at all.
TEST_F(SenseReport, VendorFieldsChosenByModelClass) {
  std::vector<uint8_t> sense = kMediumError;
  sense.resize(22);
  sense[18] = 0x00, sense[19] = 0x40;   // older: interface fault; newer: Command Data Parity Fault
  const struct {
    const char* Product;
    std::vector<std::string> Vendor;
  } cases[] = {
      {"ZQ10            ", {"", "Device Error Field:", "  Interface fault"}},
      {"ZQ22            ", {"", "Device Error Field:", "  Interface fault"}},
      {"ZQ13            ", {"", "Device Error Field:", "  Interface fault"}},
      {"ZQ20            ", {"", "Device Error Fields:", "  Command Data Parity Fault"}},
      {"ZQ32            ", {"", "Device Error Fields:", "  Command Data Parity Fault"}},
      {"OTHER DISK      ", {}},
  };
  for (const auto& c : cases) {
    SetModel(c.Product);
    SetSense(sense);
    std::vector<std::string> after = AfterSenseKey(Report());
    std::vector<std::string> expected = {"Sense Code = Unrecovered Data Read Error"};
    expected.insert(expected.end(), c.Vendor.begin(), c.Vendor.end());
    EXPECT_EQ(after, expected) << c.Product;
  }
}

TEST_F(SenseReport, InvalidMicrocodeShowsNoVendorFields) {
  SetModel("ZQ21            ");
  // Filling with FFh leaves all bits set in the vendor bytes, which would print many lines if they
  // were decoded. Their absence shows that code 3Eh/00h turns that part off.
  std::vector<uint8_t> sense(28, 0xFF);
  sense[0] = 0x70, sense[2] = 0x05, sense[7] = 0x14, sense[12] = 0x3E, sense[13] = 0x00;
  sense[3] = sense[4] = sense[5] = sense[6] = 0;
  sense[8] = sense[9] = sense[10] = sense[11] = 0;
  SetSense(sense);
  EXPECT_EQ(AfterSenseKey(Report()), (std::vector<std::string>{"Sense Code = Invalid Microcode"}));
}

// Code 29h/00h makes the report send a command of its own in the middle of reporting another. The
// test covers both sides: the target and address state is reset, and the result of the reported
// request survives.
TEST_F(SenseReport, PowerOnOrResetReadsTheCapacityAgain) {
  SetModel("ZQ20            ");
  // These values differ from what the failed refresh leaves behind, so the checks below can tell a
  // reset from a field that was not touched.
  Bench_.Target.MaxBlock = 1000;
  Bench_.Target.BlockLength = 512;
  Bench_.Address.BlockMode = false;
  Bench_.Address.CurrentBlock = 77;
  std::vector<uint8_t> sense = kMediumError;
  sense[2] = 0x06, sense[12] = 0x29;
  SetSense(sense);
  // auto makes a copy here, so later writes to the sense buffer cannot change the value it is
  // compared with.
  const auto before = Bench_.Transport.SenseBuffer;
  std::string out = Report();
  // The READ CAPACITY of the refresh goes to the drive (and fails here).
  EXPECT_EQ(AfterSenseKey(out),
            (std::vector<std::string>{"Sense Code = Power On, Reset, or Bus Device Reset Occurred",
                                      "Invalid Host Adapter number", "Command Failed"}));
  // The old capacity must not outlive a failed read. Size and block length drop to 0, and the
  // address falls back to block 0 in block mode.
  EXPECT_EQ(Bench_.Target.MaxBlock, 0);
  EXPECT_EQ(Bench_.Target.BlockLength, 0);
  EXPECT_TRUE(Bench_.Address.BlockMode);
  EXPECT_EQ(Bench_.Address.CurrentBlock, 0);
  // The outcome of the request being reported is what it was.
  EXPECT_TRUE(Bench_.Transport.CommandFailed);
  // The nested command uses the same Transport, so the report has to put back the flags, the
  // length and the sense bytes afterwards.
  EXPECT_TRUE(Bench_.Transport.SenseValid);
  EXPECT_EQ(Bench_.Transport.SenseLength, 58);
  EXPECT_EQ(Bench_.Transport.SenseBuffer, before);
  // The flag must be down again even though the refresh failed.
  EXPECT_FALSE(Bench_.Target.SenseRefreshActive);
}

// The refresh depends on the exact pair: 29h with qualifier 01h does not start it. The missing
// error message shows that no command was sent, and the unchanged MaxBlock that nothing was reset.
TEST_F(SenseReport, NoCapacityReadForOtherCodes) {
  Bench_.Target.MaxBlock = 1000;
  std::vector<uint8_t> sense = kMediumError;
  sense[12] = 0x29, sense[13] = 0x01;   // not the power-on code itself
  SetSense(sense);
  std::string out = Report();
  EXPECT_EQ(out.find("Invalid Host Adapter number"), std::string::npos) << out;
  EXPECT_EQ(Bench_.Target.MaxBlock, 1000);
}

// The drive is asked only if the model translates, BlockMode is off and the address is valid, so
// the test sets up all three.
TEST_F(SenseReport, DriveTranslatedAddressIsAskedOfTheDrive) {
  SetModel("ZQ21            ");
  Bench_.Address.BlockMode = false;
  std::vector<uint8_t> sense = kMediumError;
  sense[0] = 0xF0, sense[6] = 0x09;
  SetSense(sense);
  const auto before = Bench_.Transport.SenseBuffer;
  std::string out = Report();
  std::vector<std::string> lines = Lines(out);
  // The translation is asked for before anything of the report is written.
  ASSERT_GE(lines.size(), 3u);
  // The failure message pushes the listing heading from index 1, its place in other reports, to
  // index 2.
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Invalid Host Adapter number");
  EXPECT_EQ(lines[2], "Sense bytes (hex):");
  // The failed translation leaves the address at 0.
  EXPECT_EQ(AfterSenseKey(out).back(), "  Cyl = 0  Head = 0  Sector = 0");
  EXPECT_EQ(Bench_.Transport.SenseBuffer, before);
  EXPECT_TRUE(Bench_.Transport.CommandFailed);
  EXPECT_TRUE(Bench_.Transport.SenseValid);
  // The translation runs before the listing is built, so the sense bytes are what the data buffer
  // holds at the end.
  EXPECT_TRUE(std::equal(sense.begin(), sense.end(), Bench_.DataBuffer.get()));
}

// In this format the key is in byte 1 and the code pair in bytes 2 and 3. The address fills bytes
// 12 to 19, eight bytes: 0000000180000005h is 4294967296 + 2147483648 + 5 = 6442450949. No vendor
// lines follow, although the model has them and bytes 24 to 27 are not all zero.
TEST_F(SenseReport, DescriptorFormatSense) {
  // ILLEGAL REQUEST, 21h/00h, the information descriptor with a block past 2^32,
  // then a sense-key specific descriptor.
  SetSense({0x72, 0x05, 0x21, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x0A, 0x80, 0x00, 0x00, 0x00,
            0x00, 0x01, 0x80, 0x00, 0x00, 0x05, 0x02, 0x06, 0x00, 0x00, 0xCF, 0x00, 0x02, 0x00});
  SetModel("ZQ21");
  // This must follow SetModel, which derives the field from the model class.
  Bench_.Target.DriveTranslates = false;
  std::string out = Report();
  std::vector<std::string> lines = Lines(out);
  ASSERT_GE(lines.size(), 6u) << out;
  // All 28 bytes the additional length gives, as for fixed format.
  EXPECT_TRUE(lines[3].starts_with("   0: 72 05 21 00 00 00 00 14 00 0A 80 00 00 00 00 01 ")) << out;
  EXPECT_TRUE(lines[4].starts_with("  16: 80 00 00 05 02 06 00 00 CF 00 02 00 ")) << out;
  EXPECT_EQ(lines[6], "Sense Key  = Illegal Request");
  EXPECT_EQ(AfterSenseKey(out), (std::vector<std::string>{"Sense Code = Illegal Block Address", "",
                                                          "Error Address(decimal):",
                                                          "  Block Address = 6442450949"}));
}

TEST_F(SenseReport, OnlyTheBytesTheDriveReturnedAreDecoded) {
  // The buffer still holds a medium error behind the 8 bytes the drive sent.
  std::vector<uint8_t> sense = kMediumError;
  sense[0] = 0xF0;
  sense[5] = 0x10;
  SetSense(sense);
  // SetSense has just set the count to 18, so the shorter reply has to be stored after it. The key
  // in byte 2 lies within the 8 bytes; the code pair does not and reads as 00h/00h.
  Bench_.Transport.SenseReturned = 8;
  // Bytes 3..6 came with them; the code at byte 12 did not.
  EXPECT_EQ(AfterSenseKey(Report()),
            (std::vector<std::string>{"Sense Code = No additional sense information", "", "Error Address(decimal):",
                                      "  Block Address = 4096"}));
}

TEST_F(SenseReport, ListingIsCutToWhatTheRequestCouldReturn) {
  std::vector<uint8_t> sense(64, 0x41);
  // Byte 7 = FFh announces 8 + 255 = 263 bytes, far more than the buffer was given, so the listing
  // needs a limit other than this byte.
  sense[0] = 0x70, sense[2] = 0x03, sense[7] = 0xFF, sense[12] = 0x11, sense[13] = 0x00;
  SetSense(sense);
  // This marks the first data buffer byte after the 28 that may be copied; the last check of the
  // test sees whether the copy stopped in time.
  Bench_.DataBuffer[28] = 0x99;
  std::vector<std::string> lines = Lines(Report());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(lines[3].starts_with("   0: 70 41 03 "));
  // 28 bytes: the second line holds 12 of them.
  EXPECT_EQ(lines[4], "  16: 41 41 41 41 41 41 41 41 41 41 41 41 " + std::string(14, ' ') + "AAAAAAAAAAAA");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(Bench_.DataBuffer[28], 0x99);
}

TEST_F(SenseReport, ListingOfTheWholeSenseBuffer) {
  std::vector<uint8_t> sense(64, 0x42);
  sense[0] = 0x70, sense[7] = 56;   // 64 bytes
  SetSense(sense);
  Bench_.Transport.SenseLength = 64;
  std::vector<std::string> lines = Lines(Report());
  ASSERT_GE(lines.size(), 8u);
  EXPECT_TRUE(lines[6].starts_with("  48: "));
  EXPECT_EQ(lines[7], "");
}

TEST_F(SenseReport, AnySenseBytesDecodeSafely) {
  // Random sense data of the drive's making, every model class and request kind.
  std::mt19937 random(1994);
  const char* products[] = {"ZQ10", "ZQ11", "ZQ12", "ZQ20", "ZQ21", "ZQ23", "ZQ30", "ZQ32", "DISK"};
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> sense(64);
    for (uint8_t& b : sense) b = static_cast<uint8_t>(random());
    sense[0] &= 0x7F;                                  // no translation: nothing is sent
    if (sense[12] == 0x29) sense[12] = 0x28;           // nor a capacity re-read
    SetModel(products[round % 9]);
    // SetModel may have turned translation on, so this has to come after it.
    Bench_.Target.DriveTranslates = false;
    SetSense(sense);
    // Lengths run from 0 to 69 and so include an empty request and ones longer than the 64 bytes
    // supplied.
    Bench_.Transport.SenseLength = static_cast<uint16_t>(random() % 70);
    std::string out = Report();
    std::vector<std::string> lines = Lines(out);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[1], "Sense bytes (hex):");
    // Response codes 72h and 73h carry the key in byte 1, every other in byte 2.
    const bool descriptor = sense[0] == 0x72 || sense[0] == 0x73;
    std::string keyLine = "Sense Key  = " + std::string(sense::SenseKeyText(sense[descriptor ? 1 : 2]));
    EXPECT_NE(std::find(lines.begin(), lines.end(), keyLine), lines.end()) << out;
    // Whatever the bytes are, reporting must leave the sense buffer as it was.
    EXPECT_TRUE(std::equal(sense.begin(), sense.end(), Bench_.Transport.SenseBuffer.begin()));
  }
}

// The checks follow the order of precedence. A timeout wins even while SenseValid is set, a
// failure without sense data gives one line, and a failure with it adds the sense report: 1 + 8 =
// 9 lines.
TEST_F(SenseReport, FailureReport) {
  SetSense(kMediumError);
  Bench_.Transport.TimedOut = true;
  EXPECT_EQ(Capture([&] { target::ReportFailure(Bench_); }), "Command timed out\n");
  Bench_.Transport.TimedOut = false;
  Bench_.Transport.SenseValid = false;
  EXPECT_EQ(Capture([&] { target::ReportFailure(Bench_); }), "Command Failed\n");
  Bench_.Transport.SenseValid = true;
  std::vector<std::string> lines = Lines(Capture([&] { target::ReportFailure(Bench_); }));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "Command Failed");
  EXPECT_EQ(lines[2], "Sense bytes (hex):");
  EXPECT_EQ(lines[8], "Sense Code = Unrecovered Data Read Error");
}

// Both values are left over from earlier output. If the count carried on from 19, the report would
// run into the More prompt; ending at 8, the number of lines the report prints, shows that it
// started again from 0.
TEST_F(SenseReport, ReportStartsAFreshListing) {
  SetSense(kMediumError);
  Bench_.Output.LineCount = 19;   // one line from the More prompt
  Bench_.Output.OutputAborted = true;
  Report();
  EXPECT_FALSE(Bench_.Output.OutputAborted);
  EXPECT_EQ(Bench_.Output.LineCount, 8);
}

// SetUp has already set CommandFailed, so the check shows that the command does not clear it when
// it fails. The command block stays readable after the failure, which lets the test inspect what
// was to be sent.
TEST_F(SenseReport, RequestSenseThatFails) {
  std::string out = Capture([&] { target::RequestSenseCommand(Bench_); });
  EXPECT_EQ(out, "Invalid Host Adapter number\nRequest sense command failed.\n");
  EXPECT_TRUE(Bench_.Transport.CommandFailed);
  // REQUEST SENSE, allocation length 255.
  EXPECT_EQ(Bench_.Transport.CdbBuffer[0], 0x03);
  EXPECT_EQ(Bench_.Transport.CdbBuffer[4], 0xFF);
}

}  // namespace
