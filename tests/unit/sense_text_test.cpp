// Sense key and sense code texts, and the order of the sense code lookup.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "sense/sense_code_table.h"
#include "sense/sense_text.h"

namespace {

// The key is the index into the table, so the order of the texts is what is being tested. Keys 9
// and 15 share one text.
TEST(SenseKeyText, EveryKeyHasItsText) {
  const char* const expected[16] = {
      "No Sense",       "Recovered Error", "Not Ready",         "Medium Error",    "Hardware Error",  "Illegal Request",
      "Unit Attention", "Data Protected",  "Blank Check",       "Unknown Error",   "Copy Aborted",    "Aborted Command",
      "Search Data Equal", "Volume Overflow", "Data Miscompare", "Unknown Error",
  };
  for (int key = 0; key < 16; ++key) EXPECT_EQ(sense::SenseKeyText(static_cast<uint8_t>(key)), expected[key]) << key;
}

// The key is masked before the lookup: E3h & 0Fh = 3 and 26h & 0Fh = 6. Without the mask both
// values would lie outside the 16 texts.
TEST(SenseKeyText, OnlyTheLowFourBitsCount) {
  // Byte 2 also carries the filemark, EOM and ILI bits.
  EXPECT_EQ(sense::SenseKeyText(0xE3), "Medium Error");
  EXPECT_EQ(sense::SenseKeyText(0x26), "Unit Attention");
}

// The code goes in the high byte and the qualifier in the low one, but qualifiers from 79h up
// become 0. The limit shows in two neighbouring rows: 40h/78h stays 4078h, and 40h/79h becomes
// 4000h.
TEST(SenseCodeOf, VendorQualifiersCountAsZero) {
  const struct {
    uint8_t Asc, Ascq;
    uint16_t Code;
  } cases[] = {
      {0x40, 0x81, 0x4000}, {0x40, 0x80, 0x4000}, {0x40, 0x79, 0x4000}, {0x40, 0x78, 0x4078},
      {0x00, 0x06, 0x0006}, {0x11, 0xFF, 0x1100}, {0xFF, 0x00, 0xFF00}, {0x04, 0x04, 0x0404},
  };
  for (const auto& c : cases) EXPECT_EQ(sense::SenseCodeOf(c.Asc, c.Ascq), c.Code) << int(c.Asc) << "/" << int(c.Ascq);
}

struct PairText {
  uint8_t Asc, Ascq;
  const char* Text;
};

// A failure is reported at the line in here, not at the caller's row, so the message has to name
// the pair. EXPECT lets the remaining rows run after a mismatch.
void ExpectTexts(std::initializer_list<PairText> cases) {
  for (const PairText& c : cases) {
    EXPECT_EQ(sense::SenseCodeText(c.Asc, c.Ascq), c.Text) << std::hex << int(c.Asc) << "/" << int(c.Ascq);
  }
}

// Texts are compared letter for letter, unusual spellings included, so rewording a row of the
// table fails here.
TEST(SenseCodeText, TheFamilysCodesKeepTheirWording) {
  ExpectTexts({
      {0x00, 0x00, "No additional sense information"},
      {0x00, 0x06, "I/O Process Terminated"},
      {0x04, 0x01, "Logical Unit is in Process of Becoming Ready"},
      {0x04, 0x04, "Logical Unit Not Ready, Format in Progress"},
      {0x08, 0x02, "Logical Unit Communication Parity Error"},
      {0x11, 0x00, "Unrecovered Data Read Error"},
      {0x11, 0x03, "Multiple Read Errors"},
      {0x15, 0x02, "Positioning Error Detected by Read of Medium"},
      {0x18, 0x01, "Recovered Data with ECC & Retries"},
      {0x1C, 0x02, "Grown Defect List Not Found"},
      {0x1E, 0x00, "Recovered ID with Targets ECC"},
      {0x24, 0x00, "Illegal Field in CDB"},
      {0x26, 0x02, "Parameter Value Invalid"},
      {0x29, 0x00, "Power On, Reset, or Bus Device Reset Occurred"},
      {0x2A, 0x02, "Log Parameters Changed"},
      {0x30, 0x00, "Incompatable Medium Installed"},
      {0x30, 0x02, "Cannot Read Medium - incompatible format"},
      {0x3E, 0x00, "Invalid Microcode"},
      {0x3F, 0x03, "Inquiry Data has Changed"},
      {0x40, 0x00, "RAM Failure"},
      {0x48, 0x00, "Initator Detected Error"},
      {0x4E, 0x00, "Overlapped Commands Attempted"},
      {0x5B, 0x03, "Log List Codes Exhausted"},
      {0x5C, 0x02, "Spindles no Synchronized"},
      {0x80, 0x00, "Diagnostic Mode Error"},
      {0x95, 0x00, "Waiting for Spin Up"},
  });
}

// The qualifier matters for these pairs: 29h/01h has a name of its own and does not fall back to
// the family's text for 29h/00h.
TEST(SenseCodeText, OtherPairsHaveTheStandardsNames) {
  ExpectTexts({
      {0x00, 0x01, "Filemark detected"},
      {0x04, 0x1C, "Logical unit not ready, additional power use not yet granted"},
      {0x0C, 0x02, "Write error - auto reallocation failed"},
      {0x23, 0x00, "Invalid token operation, cause not reportable"},
      {0x29, 0x01, "Power on occurred"},
      {0x29, 0x07, "I_T nexus loss occurred"},
      {0x2A, 0x09, "Capacity data has changed"},
      {0x3F, 0x0E, "Reported LUNs data has changed"},
      {0x5D, 0x00, "Failure prediction threshold exceeded"},
      {0x5D, 0x6C, "Firmware impending failure drive calibration retry count"},
      {0x74, 0x79, "Security conflict in translated device"},
  });
}

// One entry covers a range of qualifiers, and the actual one is put into the text as two hex
// digits, so A5h appears as "A5h".
TEST(SenseCodeText, TheStandardsFamiliesOfPairsNameTheirMember) {
  ExpectTexts({
      {0x4D, 0x00, "Tagged overlapped commands (task tag 00h)"},
      {0x4D, 0xA5, "Tagged overlapped commands (task tag A5h)"},
      {0x70, 0x12, "Decompression exception short algorithm ID of 12h"},
  });
}

// The reduction to qualifier 0 is a fallback for codes of the family. 47h/7Fh keeps its own name
// although 7Fh is above the limit, yet 40h/80h takes the family's text ahead of the standard's
// range. 5Dh/79h finds neither, and because 79h is below 80h it is called unknown rather than
// vendor specific.
TEST(SenseCodeText, VendorQualifiersReadAsTheFamilysOwnCodeOnly) {
  ExpectTexts({
      // The family's codes with its vendor detail in the qualifier.
      {0x11, 0x90, "Unrecovered Data Read Error"},
      {0x40, 0x79, "RAM Failure"},
      // ... also where the standard assigns the qualifiers to a family of its own.
      {0x40, 0x80, "RAM Failure"},
      {0x40, 0x81, "RAM Failure"},
      {0x40, 0xFF, "RAM Failure"},
      {0x80, 0x80, "Diagnostic Mode Error"},
      {0x95, 0xFF, "Waiting for Spin Up"},
      // A pair the standard names, or a family it assigns, keeps its own name.
      {0x5D, 0xFF, "Failure prediction threshold exceeded (false)"},
      {0x47, 0x7F, "Some commands cleared by iSCSI protocol event"},
      // 5Ch/00h is the standard's code, not the family's: nothing to read it as.
      {0x5C, 0x90, "Vendor specific qualifier (ASC 5Ch, ASCQ 90h)"},
      {0x5D, 0x79, "Unknown sense code (ASC 5Dh, ASCQ 79h)"},
  });
}

// A first byte of 80h or more makes the whole code vendor specific; below that, a qualifier of 80h
// or more does so for the qualifier alone. 80h/01h does not borrow the text of 80h/00h, since 01h
// is too small to count as zero.
TEST(SenseCodeText, VendorSpecificCodesShowTheirBytes) {
  ExpectTexts({
      {0x80, 0x01, "Vendor specific sense code (ASC 80h, ASCQ 01h)"},
      {0x96, 0x00, "Vendor specific sense code (ASC 96h, ASCQ 00h)"},
      {0xFF, 0xFF, "Vendor specific sense code (ASC FFh, ASCQ FFh)"},
      {0x0F, 0x80, "Vendor specific qualifier (ASC 0Fh, ASCQ 80h)"},
  });
}

// Both bytes are below 80h in these rows. 40h/01h shows that a small qualifier is not dropped: it
// does not become "RAM Failure".
TEST(SenseCodeText, UnassignedPairsShowTheirBytes) {
  ExpectTexts({
      {0x5D, 0x7E, "Unknown sense code (ASC 5Dh, ASCQ 7Eh)"},
      {0x00, 0x08, "Unknown sense code (ASC 00h, ASCQ 08h)"},
      {0x0F, 0x00, "Unknown sense code (ASC 0Fh, ASCQ 00h)"},
      {0x40, 0x01, "Unknown sense code (ASC 40h, ASCQ 01h)"},
      {0x7F, 0x7F, "Unknown sense code (ASC 7Fh, ASCQ 7Fh)"},
  });
}

TEST(SenseCodeText, TheFamilysNinetySevenRowsWinOverTheStandardsNames) {
  int family = 0;
  for (const sense::SenseCodeRow& row : sense::SenseCodeRows()) {
    if (row.Source != sense::SenseCodeSource::Family) continue;
    ++family;
    // The text is fetched through the normal lookup, so a row of another source for the same pair
    // must not come first.
    EXPECT_EQ(sense::SenseCodeText(row.Asc, row.Ascq), row.Text);
  }
  // Without a count the loop would also pass if the family rows were missing or marked with the
  // wrong source.
  EXPECT_EQ(family, 97);
  EXPECT_GT(sense::SenseCodeRows().size(), 700u);
}

TEST(SenseCodeText, EveryPairHasAPrintableTextThatFitsTheReportLine) {
  // The counter is wider than 16 bits on purpose: a uint16_t would wrap from FFFFh to 0 and the
  // loop would never end.
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    const std::string text = sense::SenseCodeText(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
    ASSERT_FALSE(text.empty()) << std::hex << code;
    // The label takes 13 characters, which leaves 67 for the text on an 80 column line.
    ASSERT_LE(std::string("Sense Code = ").size() + text.size(), 80u) << text;
    // ASSERT ends the test at the first bad text, which keeps one mistake from being reported for
    // thousands of pairs.
    for (char ch : text) ASSERT_TRUE(ch >= ' ' && ch <= '~') << text;
  }
}

}  // namespace
