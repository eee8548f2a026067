// The decoders of the vital product data pages, on pages set by hand: each
// field of the pages decoded, and pages whose lengths lie about their bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "target/vpd_pages.h"

namespace {

using Lines = std::vector<std::string>;

TEST(VpdPageCode, AbbreviationsAndCodes) {
  struct Row {
    const char* Value;
    std::optional<uint8_t> Code;
  };
  const Row rows[] = {
      {"SV", 0x00}, {"sn", 0x80}, {"DI", 0x83}, {"EI", 0x86},  {"BL", 0xB0},        {"bdc", 0xB1},
      {"LBPV", 0xB2}, {"83", 0x83}, {"b0h", 0xB0}, {"0", 0x00}, {"E0", 0xE0},      {"", std::nullopt},
      {"H", std::nullopt}, {"100", std::nullopt}, {"XY", std::nullopt}, {"DIX", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(target::VpdPageCode(row.Value), row.Code) << row.Value;
}

// A code without a name yields an empty string and not a null pointer; EXPECT_STREQ tells the two
// apart, so callers may print the result directly.
TEST(VpdPageName, NamedAndUnnamed) {
  EXPECT_STREQ(target::VpdPageName(0xB1), "Block Device Characteristics");
  EXPECT_STREQ(target::VpdPageName(0x42), "");
}

// A block limits page as tgt sends it, every field a different number.
std::vector<uint8_t> BlockLimits() {
  // The size is the 4-byte header plus the 60 bytes announced in byte 3. Fields are big-endian and
  // the rest stays zero, so one set byte fixes a whole field: byte 9 is the third-lowest byte of
  // bytes 8 to 11, giving 00010000h = 65536.
  std::vector<uint8_t> page(64, 0);
  // The decoder picks the layout from this page code, so it must be set for the fields below to
  // mean anything.
  page[1] = 0xB0;
  page[3] = 0x3C;
  page[5] = 1;
  page[7] = 8;                                           // granularity 8
  page[9] = 0x01;                                        // maximum transfer 65536
  page[13] = 0x02;                                        // optimal transfer 131072
  page[19] = 3;                                          // prefetch 3
  page[22] = 0x10;                                       // unmap LBAs 4096
  page[27] = 1;                                          // one descriptor
  page[31] = 16;                                         // unmap granularity 16
  // The top bit of byte 32 is the valid flag and shares its four bytes with the alignment. It has
  // to be masked off before the value is shown, or 4 would come out as 80000004h.
  page[32] = 0x80; page[35] = 4;                         // alignment valid, 4
  // This field is eight bytes wide, 36 to 43. Setting its highest and lowest bytes shows that
  // neither half is dropped.
  page[36] = 0x01; page[43] = 0x02;                      // write same 2^56 + 2
  return page;
}

// Comparing the whole list also fixes the order of the eleven lines and the column of the equals
// sign, so a change of label or padding fails here too.
TEST(DecodeVpdPage, BlockLimitsFieldByField) {
  EXPECT_EQ(target::DecodeVpdPage(BlockLimits()), (Lines{
                                              "  Maximum Compare And Write Length      = 1",
                                              "  Optimal Transfer Length Granularity   = 8",
                                              "  Maximum Transfer Length               = 65536",
                                              "  Optimal Transfer Length               = 131072",
                                              "  Maximum Prefetch Length               = 3",
                                              "  Maximum Unmap LBA Count               = 4096",
                                              "  Maximum Unmap Block Descriptor Count  = 1",
                                              "  Optimal Unmap Granularity             = 16",
                                              "  Unmap Granularity Alignment Valid     = 1",
                                              "  Unmap Granularity Alignment           = 4",
                                              "  Maximum Write Same Length             = 72057594037927938",
                                          }));
}

// An old drive's short block limits page: the fields past its end are left out,
// though the buffer behind it holds bytes.
TEST(DecodeVpdPage, ShortPageShowsOnlyItsFields) {
  std::vector<uint8_t> page = BlockLimits();
  // 12 bytes after the 4-byte header end the page at byte 16, while the vector keeps its 64 bytes.
  // The fields that fit are the one in byte 5 and those ending at bytes 7, 11 and 15, hence four
  // lines.
  page[3] = 0x0C;  // ends after the optimal transfer length
  EXPECT_EQ(target::DecodeVpdPage(page).size(), 4u);
}

TEST(DecodeVpdPage, CharacteristicsAndProvisioning) {
  struct Row {
    std::vector<uint8_t> Page;
    ::Lines Lines;
  };
  const Row rows[] = {
      {{0x00, 0xB1, 0x00, 0x04, 0x1C, 0x20, 0x00, 0x02},
       {"  Medium Rotation Rate                  = 7200", "  Nominal Form Factor                   = 2 (3.5 inch)"}},
      {{0x00, 0xB1, 0x00, 0x04, 0x00, 0x01, 0x00, 0xF3},
       {"  Medium Rotation Rate                  = 1 (non-rotating medium)",
        "  Nominal Form Factor                   = 3 (2.5 inch)"}},
      {{0x00, 0xB1, 0x00, 0x04, 0x00, 0x00, 0x00, 0x09},
       {"  Medium Rotation Rate                  = 0 (not reported)",
        "  Nominal Form Factor                   = 9"}},
      {{0x00, 0xB2, 0x00, 0x04, 0x0A, 0xA0, 0x02, 0x00},
       {"  Threshold Exponent                    = 10", "  Unmap Command Supported (LBPU)        = 1",
        "  Write Same 16 Unmap (LBPWS)           = 0", "  Write Same 10 Unmap (LBPWS10)         = 1",
        "  Provisioning Type                     = 2 (thin provisioned)"}},
  };
  for (const Row& row : rows) EXPECT_EQ(target::DecodeVpdPage(row.Page), row.Lines);
}

TEST(DecodeVpdPage, DesignatorsInHexAndText) {
  // The two descriptors take 4 + 8 and 4 + 12 bytes, together the 28 of the page length. Each
  // begins with the code set, the type, a reserved byte and the length of its value; the next one
  // starts right behind that value. Bytes that do not print, such as 07h, become dots in the text.
  const std::vector<uint8_t> page = {
      0x00, 0x83, 0x00, 0x1C,                                      // 28 bytes of descriptors
      0x01, 0x03, 0x00, 0x08, 0x60, 0x01, 0x40, 0x5F, 0x00, 0x00, 0x00, 0x01,  // NAA, binary
      0x02, 0x01, 0x00, 0x0C, 'I',  'E',  'T',  ' ',  'V',  'D',  'I',  'S', 'K', 0x07, '1', '2',
  };
  EXPECT_EQ(target::DecodeVpdPage(page), (Lines{
                                     "  Designator:",
                                     "    Code Set        = binary",
                                     "    Association     = addressed logical unit",
                                     "    Designator Type = NAA",
                                     "    Value (hex)     = 60 01 40 5F 00 00 00 01",
                                     "    Value (text)    = `.@_....",
                                     "  Designator:",
                                     "    Code Set        = ASCII",
                                     "    Association     = addressed logical unit",
                                     "    Designator Type = T10 vendor ID",
                                     "    Value (hex)     = 49 45 54 20 56 44 49 53 4B 07 31 32",
                                     "    Value (text)    = IET VDISK.12",
                                 }));
}

// A 36-byte vendor id, as tgt sends it, and an empty designator.
TEST(DecodeVpdPage, LongValuesGoOnUnderTheirFirstLine) {
  // The page length 2Ch is 44: a 4-byte descriptor header with 24h = 36 bytes of value, then a
  // second header with none.
  std::vector<uint8_t> page = {0x00, 0x83, 0x00, 0x2C, 0x02, 0x01, 0x00, 0x24};
  for (char c : std::string("IET     00010001")) page.push_back(static_cast<uint8_t>(c));
  // The text is 16 characters, so 20 zeros complete the 36. The hex value then breaks into lines
  // of 16, 16 and 4 bytes, while the text stays on one line.
  page.resize(page.size() + 20, 0);
  // A length of zero is valid: the descriptor is still listed, with both value lines empty after
  // the equals sign.
  for (uint8_t byte : {0x01, 0x03, 0x00, 0x00}) page.push_back(byte);
  EXPECT_EQ(target::DecodeVpdPage(page), (Lines{
                                     "  Designator:",
                                     "    Code Set        = ASCII",
                                     "    Association     = addressed logical unit",
                                     "    Designator Type = T10 vendor ID",
                                     "    Value (hex)     = 49 45 54 20 20 20 20 20 30 30 30 31 30 30 30 31",
                                     "                      00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                                     "                      00 00 00 00",
                                     "    Value (text)    = IET     00010001....................",
                                     "  Designator:",
                                     "    Code Set        = binary",
                                     "    Association     = addressed logical unit",
                                     "    Designator Type = NAA",
                                     "    Value (hex)     = ",
                                     "    Value (text)    = ",
                                 }));
}

TEST(DecodeVpdPage, AssociationAndReservedTypes) {
  // Only parts of the first two bytes count here. 5Fh has code set Fh in its low four bits, and
  // the 5 above it must not leak into the result. In 2Eh bits 5 and 4 give association 2, the
  // target device, and the low four bits give type Eh.
  const std::vector<uint8_t> page = {0x00, 0x83, 0x00, 0x05, 0x5F, 0x2E, 0x00, 0x01, 0xAB};
  EXPECT_EQ(target::DecodeVpdPage(page), (Lines{
                                     "  Designator:",
                                     "    Code Set        = reserved",
                                     "    Association     = target device",
                                     "    Designator Type = reserved",
                                     "    Value (hex)     = AB",
                                     "    Value (text)    = .",
                                 }));
}

// Lengths that point past the bytes there are: nothing is read beyond them.
// Each page is its own vector, so a read past its end is caught by the
// sanitizer build.
TEST(DecodeVpdPage, HostileLengthsStayInsideTheAnswer) {
  struct Row {
    const char* What;
    std::vector<uint8_t> Page;
    ::Lines Lines;
  };
  const Row rows[] = {
      {"no header", {0x00, 0x83}, {}},
      {"page length beyond the answer, designator cut short",
       {0x00, 0x83, 0xFF, 0xFF, 0x01, 0x03, 0x00, 0x08, 0x60},
       {"  Designator runs past the end of the page"}},
      {"designator header cut short", {0x00, 0x83, 0x00, 0x02, 0x01, 0x03}, {"  Designator runs past the end of the page"}},
      {"designator past the page length, though the answer holds it",
       {0x00, 0x83, 0x00, 0x05, 0x01, 0x03, 0x00, 0x02, 0x41, 0x42},
       {"  Designator runs past the end of the page"}},
      {"block limits beyond the answer", {0x00, 0xB0, 0x00, 0x3C, 0x00, 0x07}, {"  Maximum Compare And Write Length      = 7"}},
      {"provisioning of one byte", {0x00, 0xB2, 0x00, 0x40, 0x03}, {"  Threshold Exponent                    = 3"}},
      {"unknown page beyond the answer", {0x00, 0x42, 0x01, 0x00, 0xDE, 0xAD}, {"  0004: DE AD"}},
  };
  for (const Row& row : rows) EXPECT_EQ(target::DecodeVpdPage(row.Page), row.Lines) << row.What;
}

TEST(DecodeVpdPage, UnknownPageDumpedSixteenBytesALine) {
  std::vector<uint8_t> page = {0x00, 0xC7, 0x00, 0x12};
  // Each byte equals its index, so a skipped or repeated byte shows in the dump. Offsets count
  // from the start of the page in hex: the data begins at 0004, and the second line at 4 + 16 =
  // 20, or 0014.
  for (uint8_t i = 0; i < 0x12; ++i) page.push_back(i);
  page.push_back(0xEE);  // past the page length: not shown
  EXPECT_EQ(target::DecodeVpdPage(page), (Lines{
                                     "  0004: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                                     "  0014: 10 11",
                                 }));
}

}  // namespace
