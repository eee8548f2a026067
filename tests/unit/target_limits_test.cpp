// Address limits from the format and geometry pages, and what identification
// takes from the inquiry, mode and capacity data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "target/drive_limits.h"
#include "target/identify_data.h"
#include "target/model_class.h"

namespace {

// Checks how drive limits come out of the mode pages and how identification data fills a
// TargetState. The ComputeLimits tests pass page fields straight in through Format, which keeps
// the arithmetic apart from the decoding. The ApplyModeData tests lay out raw bytes page by page
// in a ModeData and pass them with a state whose ProductId is already set, because the model class
// that shapes the limits comes from that name. The IdentifyData tests feed inquiry, serial, HDA
// and capacity bytes to their decoders. A limit is the highest zero-based address, so a count of
// zero gives -1.
target::FormatPageFields Format(uint16_t altSectors, uint16_t altTracks, uint16_t sectors, uint16_t bytes) {
  target::FormatPageFields f;
  f.AlternateSectorsPerZone = altSectors;
  f.AlternateTracksPerUnit = altTracks;
  f.SectorsPerTrack = sectors;
  f.DataBytesPerSector = bytes;
  return f;
}

TEST(ComputeLimits, MaxSectorByClassAndVariant) {
  const struct {
    const char* Product;
    int32_t MaxSector;
  } cases[] = {
      {"ST1234          ", 58},   // outside class B: 60 - 1 - 1
      {"ZQ20            ", 58},
      {"ZQ11            ", 59},   // class B keeps one sector back, not its alternates
      {"ZQ22            ", 59},
      {"ZQ11 T          ", 58},   // T/P keeps two, whatever the class
      {"ZQ20 P          ", 58},
      {"XXXXXT          ", 58},
  };
  for (const auto& c : cases) {
    target::DriveLimits l = ComputeLimits(Format(1, 0, 60, 512), 1000, 8, target::ClassifyModel(c.Product), false);
    EXPECT_EQ(l.MaxSector, c.MaxSector) << c.Product;
    EXPECT_EQ(l.BytesPerTrack, 512u * (c.MaxSector + 1)) << c.Product;
  }
}

TEST(ComputeLimits, SpareCylinders) {
  const struct {
    const char* Product;
    uint16_t AltTracks, Heads;
    uint32_t Cylinders;
    bool Qz;
    int32_t MaxCylinder;
  } cases[] = {
      {"ZQ11            ", 12, 8, 1000, false, 997},   // 16 spare tracks, 2 cylinders
      {"ZQ11            ", 12, 8, 1000, true, 996},
      {"ZQ10            ", 7, 8, 1000, false, 998},    // 7 + 1 tracks: one cylinder
      {"ZQ10            ", 6, 8, 1000, false, 999},    // 7 tracks: no whole cylinder
      {"ZQ20            ", 12, 8, 1000, false, 998},   // 12 tracks: one cylinder
      {"ZQ20 T          ", 12, 8, 1000, false, 996},   // and two for the T/P variant
      {"ZQ20            ", 12, 0, 1000, false, 999},   // no heads: no spare cylinders
      {"ZQ20 T          ", 12, 0, 1000, false, 997},
      {"ZQ20            ", 0, 8, 0, false, -1},
      {"ZQ20            ", 0, 8, 0, true, -2},
      // 16-bit arithmetic: the spare tracks wrap round.
      {"ZQ11            ", 0xFFFE, 1, 1000, false, 997},   // 0xFFFE + 4 = 2
      {"ZQ10            ", 0xFFFF, 1, 1000, false, 999},   // 0xFFFF + 1 = 0
      {"ZQ20 T          ", 0xFFFF, 1, 1000, false, 998},   // 0xFFFF + 2 = 1
      {"ZQ20            ", 0xFFFF, 1, 70000, false, 4464}, // the whole 16 bits are spare
  };
  for (const auto& c : cases) {
    target::DriveLimits l =
        ComputeLimits(Format(0, c.AltTracks, 40, 512), c.Cylinders, c.Heads, target::ClassifyModel(c.Product), c.Qz);
    EXPECT_EQ(l.MaxCylinder, c.MaxCylinder) << c.Product << " tracks " << c.AltTracks << " heads " << c.Heads;
  }
}

TEST(ComputeLimits, HeadsAndSectorsAndTheirZeroCases) {
  target::ModelClass other = target::ClassifyModel("OTHER           ");
  // With every count at zero the limits become -1, not a huge unsigned number, and the track size
  // is 512-free: 0 * (-1 + 1) = 0.
  target::DriveLimits l = ComputeLimits(Format(0, 0, 0, 0), 0, 0, other, false);
  EXPECT_EQ(l.MaxHead, -1);
  EXPECT_EQ(l.MaxSector, -1);
  EXPECT_EQ(l.Heads, 0);
  EXPECT_EQ(l.BytesPerSector, 0);
  EXPECT_EQ(l.BytesPerTrack, 0u);

  // More alternates than sectors gives a negative limit: 10 - 20 - 1 = -11. The track size is then
  // 512 * (-11 + 1) = -5120, kept as an unsigned 32-bit value.
  l = target::ComputeLimits(Format(20, 0, 10, 512), 100, 255, other, false);
  EXPECT_EQ(l.MaxHead, 254);
  EXPECT_EQ(l.Heads, 255);
  EXPECT_EQ(l.MaxSector, -11);
  // The product of the 32-bit results wraps as 32-bit arithmetic does.
  EXPECT_EQ(l.BytesPerTrack, static_cast<uint32_t>(512 * -10));

  // The largest page values still fit: 65535 * 65535 = 4294836225 lies below 2^32, though not
  // within a signed 32-bit integer.
  l = ComputeLimits(Format(0, 0, 0xFFFF, 0xFFFF), 100, 4, other, false);
  EXPECT_EQ(l.MaxSector, 65534);
  EXPECT_EQ(l.BytesPerTrack, 65535u * 65535u);
}

// Mode data as MODE SENSE(6) returns it: header, one block descriptor, pages.
struct ModeData {
  std::vector<uint8_t> Bytes = std::vector<uint8_t>(100, 0);
  size_t Next = 12;
  ModeData() { Bytes[3] = 8; }
  size_t AddPage(uint8_t code, uint8_t length) {
    size_t at = Next;
    Bytes[at] = code;
    Bytes[at + 1] = length;
    Next += length + 2;
    Bytes[0] = static_cast<uint8_t>(Next - 1);
    return at;
  }
  void FormatPage(uint16_t altSectors, uint16_t altTracks, uint16_t sectors, uint16_t bytesPerSector) {
    size_t at = AddPage(0x83, 22);
    auto put = [&](size_t pageByte, uint16_t v) {
      Bytes[at + pageByte] = static_cast<uint8_t>(v >> 8);
      Bytes[at + pageByte + 1] = static_cast<uint8_t>(v);
    };
    put(4, altSectors);
    put(8, altTracks);
    put(10, sectors);
    put(12, bytesPerSector);
  }
  void GeometryPage(uint32_t cylinders, uint8_t heads) {
    size_t at = AddPage(0x04, 22);
    Bytes[at + 2] = static_cast<uint8_t>(cylinders >> 16);
    Bytes[at + 3] = static_cast<uint8_t>(cylinders >> 8);
    Bytes[at + 4] = static_cast<uint8_t>(cylinders);
    Bytes[at + 5] = heads;
  }
};

target::TargetState Drive(const char* vendor, const char* product) {
  target::TargetState t;
  t.VendorId = vendor;
  t.ProductId = product;
  return t;
}

TEST(ApplyModeData, GeometryClassAndLimits) {
  ModeData m;
  m.AddPage(0x01, 10);
  m.FormatPage(1, 12, 60, 512);
  m.GeometryPage(0x0123AB, 8);
  target::TargetState t = Drive("QZ      ", "ZQ11            ");
  target::ApplyModeData(t, m.Bytes);
  EXPECT_EQ(t.Cylinders, 0x0123ABu);
  EXPECT_EQ(t.Heads, 8);
  EXPECT_EQ(t.Model.Class, 'B');
  EXPECT_TRUE(t.Model.Recognised);
  EXPECT_FALSE(t.DriveTranslates);
  EXPECT_EQ(t.MaxCylinder, 0x0123AB - 2 - 1 - 1);
  EXPECT_EQ(t.MaxHead, 7);
  EXPECT_EQ(t.MaxSector, 59);
  EXPECT_EQ(t.BytesPerSector, 512);
  EXPECT_EQ(t.BytesPerTrack, 512u * 60);
}

TEST(ApplyModeData, WithoutFormatPageTheFormatFieldsAreZero) {
  // The drive identified before had a full format page; none of it carries over.
  target::TargetState t = Drive("VENDOR  ", "ZQ20            ");
  ModeData before;
  before.FormatPage(1, 12, 60, 512);
  before.GeometryPage(1000, 8);
  target::ApplyModeData(t, before.Bytes);
  ASSERT_EQ(t.MaxSector, 58);

  ModeData m;
  m.GeometryPage(2000, 4);
  ApplyModeData(t, m.Bytes);
  EXPECT_EQ(t.BytesPerSector, 0);
  EXPECT_EQ(t.MaxSector, -1);
  EXPECT_EQ(t.BytesPerTrack, 0u);
  EXPECT_EQ(t.MaxCylinder, 1999);   // no alternate tracks
  EXPECT_EQ(t.MaxHead, 3);
}

TEST(ApplyModeData, WithoutGeometryPageCylindersAndHeadsAreUnknown) {
  // The figures of the drive identified before are not this drive's.
  target::TargetState t = Drive("VENDOR  ", "OTHER           ");
  t.Cylinders = 500;
  t.Heads = 4;
  ModeData m;
  m.FormatPage(0, 4, 32, 512);
  target::ApplyModeData(t, m.Bytes);
  EXPECT_EQ(t.Cylinders, 0u);
  EXPECT_EQ(t.Heads, 0);
  EXPECT_LT(t.MaxCylinder, 0);
  EXPECT_LT(t.MaxHead, 0);
  EXPECT_EQ(t.MaxSector, 31);
  EXPECT_TRUE(t.Layout.Sectors);
  EXPECT_FALSE(t.Layout.Cylinders);
  EXPECT_FALSE(t.Layout.Heads);
}

TEST(ApplyModeData, LayoutReportedByPage) {
  ModeData both;
  both.FormatPage(0, 0, 32, 512);
  both.GeometryPage(100, 2);
  ModeData geometryOnly;
  geometryOnly.GeometryPage(100, 2);
  const struct {
    const char* What;
    const ModeData& Data;
    bool Cylinders, Heads, Sectors;
  } rows[] = {
      {"pages 03h and 04h", both, true, true, true},
      {"page 04h only", geometryOnly, true, true, false},
      {"no layout page", ModeData(), false, false, false},
  };
  for (const auto& r : rows) {
    target::TargetState t = Drive("VENDOR  ", "OTHER           ");
    target::ApplyModeData(t, r.Data.Bytes);
    EXPECT_EQ(t.Layout.Cylinders, r.Cylinders) << r.What;
    EXPECT_EQ(t.Layout.Heads, r.Heads) << r.What;
    EXPECT_EQ(t.Layout.Sectors, r.Sectors) << r.What;
  }
}

// Page 05h: heads in byte 4, sectors per track in byte 5, bytes per sector in
// bytes 6-7, cylinders in bytes 8-9.
size_t AddFlexiblePage(ModeData& m, uint8_t heads, uint8_t sectors, uint16_t bytesPerSector, uint16_t cylinders) {
  size_t at = m.AddPage(0x05, 30);
  m.Bytes[at + 4] = heads;
  m.Bytes[at + 5] = sectors;
  m.Bytes[at + 6] = static_cast<uint8_t>(bytesPerSector >> 8);
  m.Bytes[at + 7] = static_cast<uint8_t>(bytesPerSector);
  m.Bytes[at + 8] = static_cast<uint8_t>(cylinders >> 8);
  m.Bytes[at + 9] = static_cast<uint8_t>(cylinders);
  return at;
}

TEST(ApplyModeData, FlexibleDiskPageGivesTheSectorsWithoutFormatPage) {
  ModeData m;
  m.GeometryPage(1000, 8);
  AddFlexiblePage(m, 5, 63, 512, 700);
  target::TargetState t = Drive("VENDOR  ", "OTHER           ");
  target::ApplyModeData(t, m.Bytes);
  EXPECT_TRUE(t.Layout.All());
  EXPECT_EQ(t.MaxSector, 62);            // no alternates: 63 - 0 - 1
  EXPECT_EQ(t.BytesPerSector, 512);
  EXPECT_EQ(t.BytesPerTrack, 512u * 63);
  EXPECT_EQ(t.Cylinders, 1000u);         // the rigid disk geometry page wins
  EXPECT_EQ(t.MaxHead, 7);
}

TEST(ApplyModeData, FlexibleDiskPageAloneGivesTheWholeLayout) {
  ModeData m;
  AddFlexiblePage(m, 5, 63, 512, 700);
  target::TargetState t = Drive("VENDOR  ", "OTHER           ");
  target::ApplyModeData(t, m.Bytes);
  EXPECT_TRUE(t.Layout.All());
  EXPECT_EQ(t.Cylinders, 700u);
  EXPECT_EQ(t.MaxCylinder, 699);
  EXPECT_EQ(t.MaxHead, 4);
  EXPECT_EQ(t.MaxSector, 62);
}

TEST(ApplyModeData, FormatPageWinsOverFlexibleDiskPage) {
  ModeData m;
  m.FormatPage(1, 0, 60, 512);
  AddFlexiblePage(m, 5, 63, 1024, 700);
  m.GeometryPage(1000, 8);
  target::TargetState t = Drive("VENDOR  ", "OTHER           ");
  target::ApplyModeData(t, m.Bytes);
  EXPECT_EQ(t.MaxSector, 58);
  EXPECT_EQ(t.BytesPerSector, 512);
  EXPECT_EQ(t.Cylinders, 1000u);
}

TEST(ApplyModeData, ClassIsWorkedOutAfresh) {
  target::TargetState t = Drive("VENDOR  ", "ZQ21 T          ");
  ModeData m;
  m.FormatPage(0, 0, 32, 512);
  m.GeometryPage(100, 2);
  target::ApplyModeData(t, m.Bytes);
  EXPECT_EQ(t.Model.Class, 'E');
  EXPECT_TRUE(t.Model.TPVariant);
  EXPECT_TRUE(t.DriveTranslates);
  t.ProductId = "DISK            ";
  ApplyModeData(t, m.Bytes);
  EXPECT_EQ(t.Model.Class, 0);
  EXPECT_FALSE(t.Model.Recognised);
  EXPECT_FALSE(t.Model.TPVariant);
  EXPECT_FALSE(t.DriveTranslates);
}

TEST(ApplyModeData, ShortModeDataDecodesWithoutReadingPastIt) {
  target::TargetState t = Drive("VENDOR  ", "ZQ20            ");
  // The header claims 256 bytes and the page 255 more, but only six exist. The missing fields
  // count as zero, so MaxSector is 0 - 0 - 1 = -1.
  std::vector<uint8_t> tiny = {0xFF, 0, 0, 0, 0x03, 0xFF};   // a page 03h cut off after its length
  target::ApplyModeData(t, tiny);
  EXPECT_EQ(t.BytesPerSector, 0);
  EXPECT_EQ(t.MaxSector, -1);
}

TEST(IdentifyData, StandardInquiryTexts) {
  std::vector<uint8_t> data(255, 0);
  // 28 characters placed from byte 8: vendor in 8-15, product in 16-31, revision in 32-35. The
  // product keeps its trailing space, as the class is found by character position.
  const std::string text = "QZ DISKSZQ21 T 1234 ABC 3.1A";
  for (size_t i = 0; i < text.size(); ++i) data[8 + i] = static_cast<uint8_t>(text[i]);
  data[254] = 0x5A;
  target::TargetState t;
  target::ApplyStandardInquiry(t, data);
  EXPECT_EQ(t.VendorId, "QZ DISKS");
  EXPECT_EQ(t.ProductId, "ZQ21 T 1234 ABC ");
  EXPECT_EQ(t.Revision, "3.1A");
  EXPECT_EQ(t.InquiryData[8], 'Q');
  EXPECT_EQ(t.InquiryData[254], 0x5A);
}

TEST(IdentifyData, SerialNumberOnlyWithPageLengthTen) {
  std::vector<uint8_t> page(255, 0);
  // Two characters more than a serial number has, so a read beyond byte 13 would show as XY at the
  // end.
  const std::string serial = "AB12345678XY";
  for (size_t i = 0; i < serial.size(); ++i) page[4 + i] = static_cast<uint8_t>(serial[i]);
  page[3] = 10;
  EXPECT_EQ(target::SerialNumberFromPage(page), "AB12345678");
  page[3] = 12;
  EXPECT_EQ(target::SerialNumberFromPage(page), "");
  page[3] = 9;
  EXPECT_EQ(target::SerialNumberFromPage(page), "");
  EXPECT_EQ(target::SerialNumberFromPage(std::vector<uint8_t>{0, 0x80, 0}), "");
}

TEST(IdentifyData, HdaNumberFromBytes18To27) {
  // The filler differs from the HDA text, so a field read one byte early or late would pick up a
  // dash.
  std::vector<uint8_t> page(255, '-');
  const std::string hda = "HDA0000042";
  for (size_t i = 0; i < hda.size(); ++i) page[18 + i] = static_cast<uint8_t>(hda[i]);
  EXPECT_EQ(target::HdaNumberFromPage(page), "HDA0000042");
  // A 20-byte page holds only bytes 18 and 19 of the field, so two characters come back; a page
  // that ends before byte 18 gives an empty text.
  EXPECT_EQ(target::HdaNumberFromPage(std::vector<uint8_t>(20, 'x')), "xx");
  EXPECT_EQ(target::HdaNumberFromPage(std::vector<uint8_t>(5, 'x')), "");
}

TEST(IdentifyData, CapacityUsesTheLowSixteenBitsOfTheBlockLength) {
  target::TargetState t;
  target::ApplyCapacity(t, protocol::DecodeReadCapacity10(std::vector<uint8_t>{0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}));
  EXPECT_EQ(t.MaxBlock, 65536);
  EXPECT_EQ(t.BlockLength, 512);
  // The block length field is 12340400h; its low half, 0400h, gives 1024. The address 001E847Fh is
  // 1999999.
  ApplyCapacity(t, protocol::DecodeReadCapacity10(std::vector<uint8_t>{0x00, 0x1E, 0x84, 0x7F, 0x12, 0x34, 0x04, 0x00}));
  EXPECT_EQ(t.MaxBlock, 1999999);
  EXPECT_EQ(t.BlockLength, 1024);
}

// Block addresses are 64-bit: the drive's last block is MaxBlock at every edge of
// 32 bits, and beyond them as READ CAPACITY(16) gives it.
TEST(IdentifyData, TheLastBlockIsTheDrivesOwnAtAndBeyondThe32BitEdges) {
  // Values on both sides of 2^31 and up to 2^32 - 1. Held in a signed 32-bit integer, 2147483648
  // would turn negative.
  for (uint32_t last : {2147483646u, 2147483647u, 2147483648u, 3221225471u, 0xFFFFFFFEu, 0xFFFFFFFFu}) {
    target::TargetState t;
    const std::vector<uint8_t> answer{static_cast<uint8_t>(last >> 24), static_cast<uint8_t>(last >> 16),
                                      static_cast<uint8_t>(last >> 8), static_cast<uint8_t>(last), 0, 0, 2, 0};
    target::ApplyCapacity(t, protocol::DecodeReadCapacity10(answer));
    EXPECT_EQ(t.MaxBlock, int64_t{last}) << last;
  }
  std::vector<uint8_t> answer16(32, 0);
  answer16[3] = 0x01, answer16[4] = 0x7F, answer16[5] = 0xFF, answer16[6] = 0xFF, answer16[7] = 0xFF;  // 17FFFFFFFh
  // Block length 0200h in bytes 8-11, the physical block exponent in byte 13 and the lowest
  // aligned block in bytes 14-15. Exponent 3 means 2^3 = 8 blocks of 512 bytes to a physical
  // block.
  answer16[10] = 0x02, answer16[13] = 0x03, answer16[15] = 0x07;
  target::TargetState t;
  // A leftover value, so that the 3 expected below must come from the answer.
  t.PhysicalBlockExponent = 9;
  target::ApplyCapacity(t, protocol::DecodeReadCapacity16(answer16));
  EXPECT_EQ(t.MaxBlock, 6442450943);
  EXPECT_EQ(t.BlockLength, 512);
  EXPECT_EQ(t.PhysicalBlockExponent, 3);
  EXPECT_EQ(t.LowestAlignedBlock, 7);
}

}  // namespace
