// Sense key and sense code texts, and the qualifier rule of the lookup.
#include <gtest/gtest.h>

#include <string>

#include "sense/sense_text.h"

namespace {

TEST(SenseKeyText, EveryKeyHasItsText) {
  const char* const expected[16] = {
      "No Sense",       "Recovered Error", "Not Ready",         "Medium Error",    "Hardware Error",  "Illegal Request",
      "Unit Attention", "Data Protected",  "Blank Check",       "Unknown Error",   "Copy Aborted",    "Aborted Command",
      "Search Data Equal", "Volume Overflow", "Data Miscompare", "Unknown Error",
  };
  for (int key = 0; key < 16; ++key) EXPECT_EQ(SenseKeyText(static_cast<uint8_t>(key)), expected[key]) << key;
}

TEST(SenseKeyText, OnlyTheLowFourBitsCount) {
  // Byte 2 also carries the filemark, EOM and ILI bits.
  EXPECT_EQ(SenseKeyText(0xE3), "Medium Error");
  EXPECT_EQ(SenseKeyText(0x26), "Unit Attention");
}

TEST(SenseCodeOf, VendorQualifiersCountAsZero) {
  const struct {
    uint8_t asc, ascq;
    uint16_t code;
  } cases[] = {
      {0x40, 0x81, 0x4000}, {0x40, 0x80, 0x4000}, {0x40, 0x79, 0x4000}, {0x40, 0x78, 0x4078},
      {0x00, 0x06, 0x0006}, {0x11, 0xFF, 0x1100}, {0xFF, 0x00, 0xFF00}, {0x04, 0x04, 0x0404},
  };
  for (const auto& c : cases) EXPECT_EQ(SenseCodeOf(c.asc, c.ascq), c.code) << int(c.asc) << "/" << int(c.ascq);
}

TEST(SenseCodeText, KnownCodesKeepTheirWording) {
  const struct {
    uint16_t code;
    const char* text;
  } cases[] = {
      {0x0000, "No additional sense information"},
      {0x0006, "I/O Process Terminated"},
      {0x0401, "Logical Unit is in Process of Becoming Ready"},
      {0x0404, "Logical Unit Not Ready, Format in Progress"},
      {0x0802, "Logical Unit Communication Parity Error"},
      {0x1100, "Unrecovered Data Read Error"},
      {0x1103, "Multiple Read Errors"},
      {0x1502, "Positioning Error Detected by Read of Medium"},
      {0x1801, "Recovered Data with ECC & Retries"},
      {0x1C02, "Grown Defect List Not Found"},
      {0x1E00, "Recovered ID with Targets ECC"},
      {0x2400, "Illegal Field in CDB"},
      {0x2602, "Parameter Value Invalid"},
      {0x2900, "Power On, Reset, or Bus Device Reset Occurred"},
      {0x2A02, "Log Parameters Changed"},
      {0x3000, "Incompatable Medium Installed"},
      {0x3002, "Cannot Read Medium - incompatible format"},
      {0x3E00, "Invalid Microcode"},
      {0x3F03, "Inquiry Data has Changed"},
      {0x4000, "RAM Failure"},
      {0x4800, "Initator Detected Error"},
      {0x4E00, "Overlapped Commands Attempted"},
      {0x5B03, "Log List Codes Exhausted"},
      {0x5C02, "Spindles no Synchronized"},
      {0x8000, "Diagnostic Mode Error"},
      {0x9500, "Waiting for Spin Up"},
  };
  for (const auto& c : cases) EXPECT_EQ(SenseCodeText(c.code), c.text) << std::hex << c.code;
}

TEST(SenseCodeText, OtherCodesAreUnknown) {
  for (uint16_t code : {0x0001, 0x0405, 0x2300, 0x2901, 0x5B01, 0x5C00, 0x8001, 0x9600, 0xFFFF}) {
    EXPECT_EQ(SenseCodeText(code), "Unknown sense code") << std::hex << code;
  }
}

TEST(SenseCodeText, TheTableHoldsNinetySevenDistinctCodes) {
  int known = 0;
  for (uint32_t code = 0; code <= 0xFFFF; ++code) {
    if (SenseCodeText(static_cast<uint16_t>(code)) != "Unknown sense code") ++known;
  }
  EXPECT_EQ(known, 97);
}

TEST(SenseCodeText, LookupAfterTheQualifierRule) {
  EXPECT_EQ(SenseCodeText(SenseCodeOf(0x40, 0x81)), "RAM Failure");
  EXPECT_EQ(SenseCodeText(SenseCodeOf(0x11, 0x90)), "Unrecovered Data Read Error");
  EXPECT_EQ(SenseCodeText(SenseCodeOf(0x40, 0x01)), "Unknown sense code");
}

}  // namespace
