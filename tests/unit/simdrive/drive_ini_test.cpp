// drive.ini is edited by hand: every malformed file must give a clear error and
// nothing else; well-formed variations must work.
#include <random>

#include "config.h"
#include "faults.h"
#include "ini.h"
#include "support.h"

namespace simtest {
namespace {

const std::string kMinimal =
    "[drive]\n"
    "vendor = ZENQUIST\n"
    "product = ZQ2085S\n"
    "blocks = 1000\n";

// Gives the error text, or "opened" when the drive opens, so one string serves both the tests that
// expect a refusal and those that expect success.
std::string OpenError(const std::string& ini) {
  TempDir dir;
  WriteFile(dir / "drive.ini", ini);
  std::string error;
  auto d = Drive::Open(dir.Path(), error);
  return d ? std::string("opened") : error;
}

// kMinimal followed by comment lines up to `bytes` bytes in all.
std::string PaddedTo(size_t bytes) {
  std::string text = kMinimal;
  const std::string comment = "# " + std::string(97, '-') + "\n";
  while (text.size() + comment.size() <= bytes) text += comment;
  // The last line takes up what is left, less 2 for the # and the newline. At 1048576 bytes the 58
  // bytes of kMinimal and 10485 comments of 100 leave 18: the #, 16 dots and the newline.
  text += "#" + std::string(bytes - text.size() - 2, '.') + "\n";
  return text;
}

TEST(DriveIni, MalformedFilesNameTheirProblem) {
  struct Case {
    const char* What;
    std::string Text;
    const char* Message;
  };
  // 50 cylinders of 2 heads with 40 sectors and 50 with 30 make 7000 sectors on 200 tracks. This
  // model spares one sector per track, which leaves the 6800 user blocks named in the message
  // below, so 7000 blocks do not fit.
  const std::string geometry =
      "[geometry]\ncylinders = 100\nheads = 2\nzone = 0-49 40\nzone = 50-99 30\n";
  const Case cases[] = {
      {"empty file", "", "[drive] has no \"vendor\""},
      {"no equals sign", kMinimal + "block_length\n", "line 5: expected \"key = value\""},
      {"unknown key", kMinimal + "colour = red\n", "line 5: unknown key \"colour\" in [drive]"},
      {"unknown section", kMinimal + "[motor]\nrpm = 3\n", "line 5: unknown section [motor]"},
      {"empty unknown section", kMinimal + "[falts]\n", "line 5: unknown section [falts]"},
      {"key before any section", "vendor = X\n", "line 1: \"vendor\" is outside any section"},
      {"bad section header", "[drive\n", "line 1: a section header"},
      {"section with blank", "[my drive]\n", "line 1: a section header"},
      {"key given twice", kMinimal + "blocks = 5\n", "line 5: \"blocks\" is given twice"},
      {"binary junk", kMinimal + "\x01\x02\xff\n", "line 5: unexpected character"},
      {"a NUL byte", kMinimal + std::string("x = \0", 5) + "\n", "line 5: unexpected character"},
      {"line too long", kMinimal + "vendor2 = " + std::string(5000, 'A') + "\n", "line 5: line is longer"},
      {"blocks not a number", "[drive]\nvendor = V\nproduct = ZQ2085S\nblocks = 12abc\n", "blocks must be a number"},
      {"blocks zero", "[drive]\nvendor = V\nproduct = ZQ2085S\nblocks = 0\n", "blocks must be a number"},
      {"blocks overflowing", "[drive]\nvendor = V\nproduct = ZQ2085S\nblocks = 99999999999999999999999\n",
       "blocks must be a number"},
      {"negative blocks", "[drive]\nvendor = V\nproduct = ZQ2085S\nblocks = -5\n", "blocks must be a number"},
      {"odd block length", kMinimal + "block_length = 513\n", "block_length must be even"},
      {"huge block length", kMinimal + "block_length = 65536\n", "block_length must be a number from 256 to 4096"},
      {"product too long", "[drive]\nvendor = V\nproduct = ZQ2085S-0123456789\nblocks = 10\n", "product must be"},
      {"vendor too long", "[drive]\nvendor = VENDORNAME\nproduct = ZQ2085S\nblocks = 10\n", "vendor must be"},
      {"heads too many", kMinimal + "[geometry]\ncylinders = 100\nheads = 300\nzone = 0-99 40\n", "heads must be"},
      {"no zone", kMinimal + "[geometry]\ncylinders = 100\nheads = 2\n", "no \"zone\" line"},
      {"zone without sectors", kMinimal + "[geometry]\ncylinders = 100\nheads = 2\nzone = 0-99\n", "line 8: a zone is"},
      {"zones with a gap", kMinimal + "[geometry]\ncylinders = 100\nheads = 2\nzone = 0-40 40\nzone = 50-99 30\n",
       "without gaps"},
      {"zones short of the cylinders", kMinimal + "[geometry]\ncylinders = 100\nheads = 2\nzone = 0-89 40\n",
       "zones end at cylinder 89"},
      {"reserved beyond the drive", kMinimal + geometry + "reserved = 90-120\n", "not within"},
      {"reserved garbage", kMinimal + geometry + "reserved = lots\n", "reserved is a list"},
      {"more blocks than the geometry", "[drive]\nvendor = V\nproduct = ZQ2085S\nblocks = 7000\n" + geometry,
       "exceed the 6800 user blocks"},
      {"opcode not hex", kMinimal + "[faults]\nhang = 0xZZ\n", "line 6: hang: \"0xZZ\" is not an opcode"},
      {"opcode too large", kMinimal + "[faults]\nbusy = 0x100\n", "is not an opcode"},
      {"backwards range", kMinimal + "[faults]\nmedium_error = 50-10\n", "is not a block range"},
      {"check without qualifier", kMinimal + "[faults]\ncheck = 0x28:3/11\n", "OPCODE:KEY/ASC/ASCQ"},
      {"sense key too large", kMinimal + "[faults]\ncheck = 0x28:13/11/00\n", "OPCODE:KEY/ASC/ASCQ"},
      {"slow beyond an hour", kMinimal + "[faults]\nslow_ms = 99999999999\n", "milliseconds"},
      {"unknown fault", kMinimal + "[faults]\nexplode = 1\n", "unknown key \"explode\""},
      {"chaos not a seed", kMinimal + "[faults]\nchaos = soon\n", "is not a seed"},
      {"sense neither format", kMinimal + "sense = 72h\n", "line 5: sense must be \"fixed\" or \"descriptor\""},
      {"absent page beyond 3Fh", kMinimal + "absent_pages = 03, 40\n", "line 5: absent_pages: \"40\" is not a page code"},
      {"absent page not hex", kMinimal + "absent_pages = three\n", "is not a page code (00 to 3F)"},
      {"a byte beyond a megabyte", PaddedTo(simdrive::kMaxIniBytes + 1), "file is larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string error = OpenError(c.Text);
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
    EXPECT_NE(error, "opened");
  }
}

// The limit is inclusive: exactly this size opens, and one byte more is refused in the test above.
// The second file stays 7 bytes under the limit, so its unknown key is refused for itself and not
// for the size.
TEST(DriveIni, AFileOfTheLargestSizeIsReadWhole) {
  const std::string text = PaddedTo(simdrive::kMaxIniBytes);
  ASSERT_EQ(text.size(), simdrive::kMaxIniBytes);
  EXPECT_EQ(OpenError(text), "opened");
  // A key on the very last line counts: nothing of the file is cut off.
  EXPECT_NE(OpenError(PaddedTo(simdrive::kMaxIniBytes - 20) + "colour = red\n").find("unknown key \"colour\""),
            std::string::npos);
}

TEST(DriveIni, HandWrittenVariationsAreAccepted) {
  struct Case {
    const char* What;
    std::string Text;
  };
  // Section and key names ignore case, and 0x3E8 is 1000 blocks. A fault such as hang may stand on
  // several lines, unlike blocks, which is refused when given twice. An empty value is allowed for
  // busy, and [drive] may be opened again after another section.
  const Case cases[] = {
      {"only [drive]: the model's own geometry", kMinimal},
      {"CRLF, comments, blanks and upper case",
       "; made by hand\r\n[DRIVE]\r\n  Vendor   =   ZENQUIST  \r\n# a comment\r\nPRODUCT=ZQ2085S\r\nblocks=0x3E8\r\n"},
      {"explicit geometry",
       kMinimal + "[geometry]\ncylinders = 100\nheads = 2\nreserved = none\nzone = 0-49 40\nzone = 50-99 30\n"},
      {"faults on several lines", kMinimal + "[faults]\nhang = 0x28\nhang = 2Ah, 0x2F\nbusy =\nmedium_error = 5\n"},
      {"fixed sense, as the family answers", kMinimal + "sense = fixed\n"},
      {"descriptor sense, in a second [drive] section", kMinimal + "[faults]\nbusy =\n[drive]\nsense = descriptor\n"},
      {"pages the drive does not have", kMinimal + "absent_pages = 0x03, 04h, 5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(OpenError(c.Text), "opened");
  }
}

TEST(DriveIni, WhatCreateWritesReadsBackToTheSameConfiguration) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path(), Options("ZQ105PS")), nullptr);
  AddToIni(dir.Path(),
           "hang = 0x28, 0x2A\nbusy = 0x00\nconflict = 0x12\nmedium_error = 1-2, 10-20\n"
           "check = 0x25:4/44/00, 0x1A:5/24/00\nslow_ms = 7\nspinup_ms = 100\nchaos = 18446744073709551615");
  simdrive::DriveConfig first, second;
  std::string error;
  // The text is compared after one trip through the writer, not with the file itself, since the
  // writer may order and space things differently. The checks that follow make sure that the
  // faults were not lost on both sides alike.
  ASSERT_TRUE(simdrive::ReadDriveConfig(ReadFile(dir / "drive.ini"), first, error)) << error;
  ASSERT_TRUE(simdrive::ReadDriveConfig(simdrive::WriteDriveConfig(first), second, error)) << error;
  EXPECT_EQ(simdrive::WriteDriveConfig(first), simdrive::WriteDriveConfig(second));
  // The largest 64-bit number: a reader going through a signed or floating type would not bring it
  // back exactly.
  EXPECT_EQ(second.Faults.ChaosSeed, 18446744073709551615ull);
  EXPECT_TRUE(second.Faults.Hang.test(0x2A));
  ASSERT_EQ(second.Faults.Checks.size(), 2u);
  EXPECT_EQ(second.Faults.Checks[1].Asc, 0x24);
  ASSERT_EQ(second.Faults.MediumErrors.size(), 2u);
  EXPECT_EQ(second.Faults.MediumErrors[1].Last, 20u);
  EXPECT_EQ(second.Geometry.Zones.size(), first.Geometry.Zones.size());
  EXPECT_EQ(second.Geometry.Reserved.size(), 2u);  // class A's middle range and the T/P cylinders
}

TEST(DriveIni, AbsentPagesAreWrittenOnlyWhenSomeAre) {
  simdrive::DriveConfig config, back;
  std::string error;
  ASSERT_TRUE(simdrive::ReadDriveConfig(kMinimal, config, error)) << error;
  EXPECT_EQ(simdrive::WriteDriveConfig(config).find("absent_pages"), std::string::npos);
  // The codes come in descending order and two notations, and are written back ascending, with 0x
  // and two digits, whatever the hand-written form was.
  ASSERT_TRUE(simdrive::ReadDriveConfig(kMinimal + "absent_pages = 04h, 0x03\n", config, error)) << error;
  EXPECT_NE(simdrive::WriteDriveConfig(config).find("absent_pages = 0x03, 0x04\n"), std::string::npos);
  ASSERT_TRUE(simdrive::ReadDriveConfig(simdrive::WriteDriveConfig(config), back, error)) << error;
  EXPECT_EQ(back.AbsentPages, config.AbsentPages);
  EXPECT_EQ(back.AbsentPages.count(), 2u);
}

TEST(DriveIni, TheSenseFormatIsWrittenOnlyWhenItIsDescriptor) {
  simdrive::DriveConfig config, back;
  std::string error;
  ASSERT_TRUE(simdrive::ReadDriveConfig(kMinimal, config, error)) << error;
  // kMinimal does not set the format, so this is the default, and the writer leaves the key out
  // for it.
  EXPECT_EQ(simdrive::WriteDriveConfig(config).find("sense ="), std::string::npos);
  ASSERT_TRUE(simdrive::ReadDriveConfig(kMinimal + "sense = descriptor\n", config, error)) << error;
  EXPECT_TRUE(config.DescriptorSense);
  ASSERT_TRUE(simdrive::ReadDriveConfig(simdrive::WriteDriveConfig(config), back, error)) << error;
  EXPECT_TRUE(back.DescriptorSense);
}

TEST(DriveIni, MangledFilesNeverCrashTheReader) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path()), nullptr);
  const std::string good = ReadFile(dir / "drive.ini");
  // A fixed seed, so a failing round comes up again on the next run.
  std::mt19937 rng(2024);
  int opened = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = rng() % text.size();
      switch (rng() % 4) {
        case 0: text[at] = static_cast<char>(rng() % 256); break;
        case 1: text.erase(at, 1 + rng() % 20); break;
        // Inserts one character repeated 1 to 8 times, picked from the 21 that mean something in
        // the format, such as digits, separators, brackets and the newline.
        case 2: text.insert(at, std::string(1 + rng() % 8, "0123456789-=,x:/[]# \n"[rng() % 21])); break;
        case 3: text.resize(at); break;
      }
      // Erasing or cutting can leave nothing, and the next edit would then take a remainder by
      // zero.
      if (text.empty()) text.assign(1, 'x');
    }
    simdrive::DriveConfig config;
    std::string error;
    if (simdrive::ReadDriveConfig(text, config, error)) {
      ++opened;
      simdrive::Geometry g;
      // What the reader accepts must be usable: the geometry has to build and have room for the
      // configured blocks, so an inconsistent file may not pass the reader and fail later.
      ASSERT_TRUE(simdrive::Geometry::Build(config.Geometry, g, error)) << error;
      ASSERT_GE(g.UserBlocks(), config.Blocks);
    } else {
      ++refused;
      ASSERT_FALSE(error.empty());
    }
  }
  // Both outcomes must occur often enough, or the checks in one of the branches would hardly have
  // run.
  EXPECT_GT(refused, 1000);
  EXPECT_GT(opened, 10);  // comment edits and harmless changes still open
}

TEST(DriveIni, InquiryTextsTakeEscapesAndWriteThemBack) {
  TempDir dir;
  ASSERT_NE(MakeDrive(dir.Path()), nullptr);
  std::string text = ReadFile(dir / "drive.ini");
  const size_t vendor = text.find("vendor = ");
  // Replaces the rest of the vendor line, up to its newline. After C++ has read the literal, the
  // file holds A\x1B[2J\\, which the reader turns into six bytes: A, escape, [, 2, J and one
  // backslash.
  text.replace(vendor, text.find('\n', vendor) - vendor, "vendor = A\\x1B[2J\\\\");
  simdrive::DriveConfig config, again;
  std::string error;
  ASSERT_TRUE(simdrive::ReadDriveConfig(text, config, error)) << error;
  EXPECT_EQ(config.Vendor, "A\x1B[2J\\");
  ASSERT_TRUE(simdrive::ReadDriveConfig(simdrive::WriteDriveConfig(config), again, error)) << error;
  EXPECT_EQ(again.Vendor, config.Vendor);
  // A lone backslash, a short escape and nine bytes for an 8-byte field are refused.
  for (const char* bad : {"vendor = A\\B", "vendor = A\\x1", "vendor = ABCDEFGH\\x41"}) {
    std::string refused = text;
    // Each round starts from a fresh copy of text, so the offset in vendor still holds; only the
    // length of the line is measured again.
    refused.replace(vendor, refused.find('\n', vendor) - vendor, bad);
    EXPECT_FALSE(simdrive::ReadDriveConfig(refused, config, error)) << bad;
  }
}

TEST(DriveIni, NumbersAreBounded) {
  EXPECT_EQ(simdrive::ParseNumber("0x10", 0, 100), 16u);
  EXPECT_EQ(simdrive::ParseNumber(" 42 ", 0, 100), 42u);
  EXPECT_FALSE(simdrive::ParseNumber("101", 0, 100));
  EXPECT_FALSE(simdrive::ParseNumber("4", 5, 100));
  EXPECT_FALSE(simdrive::ParseNumber("+4", 0, 100));
  EXPECT_FALSE(simdrive::ParseNumber("0x", 0, 100));
  // This is 2 to the 64th, one more than the type holds. Wrapped round it would be 0 and within
  // the bounds, so the overflow itself must be noticed.
  EXPECT_FALSE(simdrive::ParseNumber("18446744073709551616", 0, UINT64_MAX));
  // The digits are hexadecimal with or without the h, so 2a is 42 too; an h alone has no digits
  // and is refused.
  EXPECT_EQ(simdrive::ParseHex("2Ah", 0xFF), 0x2Au);
  EXPECT_EQ(simdrive::ParseHex("2a", 0xFF), 0x2Au);
  EXPECT_FALSE(simdrive::ParseHex("h", 0xFF));
}

}  // namespace
}  // namespace simtest
