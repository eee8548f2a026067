// READ FULL, WRITE FULL, READ LONG, WRITE LONG and REFORMAT TRACK: the sector
// images of sector_image.h, kept as altered_images.h describes.
//
// READ FULL (F0h) and WRITE FULL (FCh) address a sector by logical block (byte 1
// bit 0 clear, block in bytes 2-5) or physically (bit 0 set: cylinder in bytes 2-3,
// head in byte 4, the sector's number on its track in byte 5, spare sectors and
// reserved cylinders included). READ FULL answers
//   bytes 0-1   the number of bytes that follow
//   then        a descriptor per field, type in bits 15-13 (1 header, 2 data,
//               3 CRC, 4 ECC, 5 syndrome) and length in bits 12-0, and 0000h
//   then        the fields in that order.
// Byte 1 bit 1 of READ FULL asks classes A and B for the syndrome as well; the
// newer layout always carries it. WRITE FULL takes the image without its
// descriptors, with or without the syndrome (which is not recorded); a length of 0
// writes nothing.
#include <algorithm>

#include "altered_images.h"
#include "bytes.h"
#include "commands.h"
#include "defects.h"
#include "raw_sector_commands.h"
#include "sector_image.h"

namespace simdrive {

namespace {

constexpr uint8_t kPhysicalAddress = 0x01;  // READ FULL, WRITE FULL byte 1
constexpr uint8_t kWithSyndrome = 0x02;     // READ FULL byte 1
constexpr uint8_t kCorrect = 0x02;          // READ LONG byte 1: CORRCT

enum FieldType : uint8_t { kHeader = 1, kData = 2, kCrc = 3, kEcc = 4, kSyndrome = 5 };

Chs RawAddress(const Target& t, const Request& rq, uint8_t allowedBits) {
  const uint8_t b1 = rq.Cdb[1] & 0x1F;  // bits 7-5: the LUN
  if (b1 & ~allowedBits) ThrowInvalidCdbField(1);
  if (b1 & kPhysicalAddress) {
    const Chs p{static_cast<uint32_t>(GetBe16(rq.Cdb, 2)), rq.Cdb[4], rq.Cdb[5]};
    if (t.Geometry.Classify(p) == Place::Outside) ThrowSense(key::kIllegalRequest, 0x21);
    return p;
  }
  const uint64_t lba = GetBe32(rq.Cdb, 2);
  CheckBlockRange(t, lba, 1);
  return PhysicalOfBlock(t, lba);
}

uint64_t LongBlockBytes(const ImageLayout& layout) { return layout.Recorded() - layout.Header; }

// The block of READ LONG and WRITE LONG; RelAdr is not supported. A byte count
// that is not the long block's is refused with ILI and the difference.
uint64_t LongBlock(const Target& t, const Request& rq, uint8_t allowedBits) {
  if ((rq.Cdb[1] & 0x1F) & ~allowedBits) ThrowInvalidCdbField(1);
  const uint64_t lba = GetBe32(rq.Cdb, 2);
  CheckBlockRange(t, lba, 1);
  const uint64_t length = GetBe16(rq.Cdb, 7);
  const uint64_t expected = LongBlockBytes(LayoutFor(t));
  if (length != 0 && length != expected) {
    throw SenseError{.Key = key::kIllegalRequest, .Asc = 0x24, .Ascq = 0,
                     .Information = static_cast<uint32_t>(length - expected),
                     .FieldPointer = 7, .InCdb = true, .IncorrectLength = true};
  }
  return lba;
}

// The heads to the sector's cylinder, and a turn of the disk for the sector to come by.
void PositionOn(Target& t, Request& rq, uint32_t cylinder, unsigned revolutions) {
  rq.ServiceUs += t.Timing->SeekUs(t.HeadCylinder, cylinder) + uint64_t{revolutions} * t.Timing->RevolutionUs();
  t.HeadCylinder = cylinder;
  t.NextLba = UINT64_MAX;
}

void AddField(std::vector<uint8_t>& out, uint8_t type, size_t length) {
  out.push_back(static_cast<uint8_t>(type << 5 | (length >> 8 & 0x1F)));
  out.push_back(static_cast<uint8_t>(length & 0xFF));
}

}  // namespace

void ReadFull(Target& t, Request& rq) {
  const Chs p = RawAddress(t, rq, kPhysicalAddress | kWithSyndrome);
  const ImageLayout layout = LayoutFor(t);
  PositionOn(t, rq, p.Cylinder, 1);
  const std::vector<uint8_t> image = RecordedImage(t, p);
  const bool withSyndrome = layout.Crc > 0 || (rq.Cdb[1] & kWithSyndrome);

  std::vector<uint8_t> out(2, 0);
  AddField(out, kHeader, layout.Header);
  AddField(out, kData, layout.Data);
  if (layout.Crc > 0) AddField(out, kCrc, layout.Crc);
  AddField(out, kEcc, layout.Ecc);
  if (withSyndrome) AddField(out, kSyndrome, layout.SyndromeBytes());
  out.insert(out.end(), {0, 0});
  out.insert(out.end(), image.begin(), image.end());
  if (withSyndrome) {
    const auto syndrome = ImageSyndromes(layout, image);
    out.insert(out.end(), syndrome.begin(), syndrome.end());
  }
  PutBe16(out, 0, out.size() - 2);
  SendData(rq, out, GetBe16(rq.Cdb, 7));
}

void WriteFull(Target& t, Request& rq) {
  const Chs p = RawAddress(t, rq, kPhysicalAddress);
  const ImageLayout layout = LayoutFor(t);
  const uint64_t length = GetBe16(rq.Cdb, 7);
  if (length == 0) return;
  if (length != layout.Recorded() && length != layout.Recorded() + layout.SyndromeBytes()) ThrowInvalidCdbField(7);
  const auto in = ReceiveData(rq, length);
  PositionOn(t, rq, p.Cylinder, 1);
  RecordImage(t, p, in.first(layout.Recorded()));
}

void ReadLong(Target& t, Request& rq) {
  const uint64_t lba = LongBlock(t, rq, kCorrect);
  if (GetBe16(rq.Cdb, 7) == 0) return;
  const ImageLayout layout = LayoutFor(t);
  const Chs p = PhysicalOfBlock(t, lba);
  PositionOn(t, rq, p.Cylinder, 1);
  if (!(rq.Cdb[1] & kCorrect)) {
    const std::vector<uint8_t> image = RecordedImage(t, p);
    SendData(rq, std::span(image).subspan(layout.Header), LongBlockBytes(layout));
    return;
  }
  // Corrected, the block is what a good read returns with the ECC that goes with it.
  const AlteredRead read = ReadAlteredBlocks(t, lba, 1);
  if (read.Error && read.GoodBlocks == 0) throw *read.Error;
  std::vector<uint8_t> data(layout.Data);
  if (!t.Media.Read(lba * t.BlockLength(), data)) ThrowSense(key::kMediumError, 0x11, 0x00);
  const std::vector<uint8_t> image = CleanImage(t, p, data);
  SendData(rq, std::span(image).subspan(layout.Header), LongBlockBytes(layout));
  if (read.Error) throw *read.Error;
  if (read.Recovered) throw *read.Recovered;
}

void WriteLong(Target& t, Request& rq) {
  const uint64_t lba = LongBlock(t, rq, 0);
  const uint64_t length = GetBe16(rq.Cdb, 7);
  if (length == 0) return;
  const ImageLayout layout = LayoutFor(t);
  const auto in = ReceiveData(rq, length);
  const Chs p = PhysicalOfBlock(t, lba);
  PositionOn(t, rq, p.Cylinder, 1);
  // The header stays as recorded; data, CRC and ECC are taken as sent.
  std::vector<uint8_t> image = RecordedImage(t, p);
  std::copy(in.begin(), in.end(), image.begin() + layout.Header);
  RecordImage(t, p, image);
}

// Writes the headers and a clean ECC on every sector of a track, over the data a
// read gives: corrected where the ECC could, the data field as recorded where not.
// The track is named as the family names user tracks, by logical cylinder (the
// reserved cylinders left out) and head, the form in which the console keeps its
// current address; the drive's own reserved tracks are not the user's to reformat.
void ReformatTrack(Target& t, Request& rq) {
  if (rq.Cdb[1] & 0x1F) ThrowInvalidCdbField(1);
  if (rq.Cdb[5] != 0) ThrowInvalidCdbField(5);
  const Chs logical{static_cast<uint32_t>(GetBe16(rq.Cdb, 2)), rq.Cdb[4], 0};
  if (logical.Cylinder >= t.Geometry.UserCylinders() || logical.Head >= t.Geometry.Layout().Heads) {
    ThrowSense(key::kIllegalRequest, 0x21);
  }
  // Where the track lies, whatever blocks moved off it.
  Geometry plain = t.Geometry;
  plain.ClearRemapping();
  const Chs track = *plain.LogicalToPhysical(logical);
  PositionOn(t, rq, track.Cylinder, 2);  // a turn to write, a turn to check
  ForgetAlteredTrack(t, track.Cylinder, track.Head);
}

}  // namespace simdrive
