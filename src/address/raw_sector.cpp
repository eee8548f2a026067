#include "address/raw_sector.h"

#include <algorithm>
#include <string>

#include "address/translation.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "protocol/bytes.h"
#include "protocol/sector_image.h"
#include "transport/builders.h"

namespace address {

namespace {

// READ FULL field descriptor types (bits 15-13 of a descriptor).
enum FieldType : uint8_t { kHeaderField = 1, kDataField = 2, kCrcField = 3, kEccField = 4, kSyndromeField = 5 };

constexpr uint16_t kNotSparedTrack = 0xFFFF;
constexpr uint8_t kNotSparedSector = 0xFF;

// Class A header byte 3, bit 0 first.
constexpr const char* kTrackTypeTexts[8] = {
    "Defective G-list spare track", "Defective P-list spare track", "Reserved",
    "G-list assigned spare track",  "P-list assigned spare track",  "User track",
    "Maintenance track",            "Unassigned spare track",
};

// A track number as cylinder and head. Without a head count (the geometry could
// not be read) the two cannot be told apart: the track number itself is shown.
void ShowTrack(drvbench::Bench& bench, uint32_t track, const char* cylinderLabel, const char* headLabel,
               const char* trackLabel) {
  const uint16_t heads = bench.Target.Heads;
  if (heads == 0) {
    console::ReportLine(bench, trackLabel + console::Decimal(track));
    return;
  }
  console::ReportLine(bench, cylinderLabel + console::Decimal(track / heads));
  console::ReportLine(bench, headLabel + console::Decimal(track % heads));
}

}  // namespace

RawSectorFields SplitRawSectorImage(std::span<uint8_t> buffer, size_t responseLength) {
  RawSectorFields f;
  f.Announced = protocol::GetBe16(buffer, 0) + 2;
  const size_t end = std::min({responseLength, size_t{f.Announced}, buffer.size()});
  size_t pos = 2;
  for (; pos + 2 <= end && buffer[pos] != 0; pos += 2) {
    const uint32_t descriptor = protocol::GetBe16(buffer, pos);
    const uint16_t length = static_cast<uint16_t>(descriptor & 0x1FFF);
    switch (descriptor >> 13) {
      case kHeaderField: f.Header = length; break;
      case kDataField: f.Data = length; break;
      case kCrcField: f.Crc = length; break;
      case kEccField: f.Ecc = length; break;
      case kSyndromeField: f.Syndrome = length; break;
      default: break;  // a field this program does not know
    }
  }
  f.Complete = pos + 2 <= end;
  const size_t start = f.Complete ? pos + 2 : end;
  f.ImageBytes = static_cast<uint32_t>(end > start ? end - start : 0);
  // std::copy, not memmove: an empty buffer has no data pointer to hand memmove.
  // The image lies after its descriptors, so copying forwards is safe.
  std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(start), f.ImageBytes, buffer.begin());
  return f;
}

uint32_t WfBlockImageLength(const target::ModelClass& model, uint16_t sectorBytes) {
  const protocol::SectorImageLayout* layout = nullptr;
  if (model.Is('A')) {
    layout = &protocol::kClassALayout;
  } else if (model.Is('B')) {
    layout = &protocol::kClassBLayout;
  } else if (model.Is('C') || model.Is('D') || model.Is('E') || model.Is('G') || model.TPVariant) {
    layout = &protocol::kNewerLayout;
  }
  return layout == nullptr ? 0 : static_cast<uint32_t>(protocol::RecordedImageBytes(*layout, sectorBytes));
}

void FlipImageBits(std::span<uint8_t> image, size_t startPosition, int32_t count) {
  uint8_t mask = 0x80;
  size_t position = startPosition;
  for (int32_t i = 1; i <= count; ++i) {
    if (position >= 1 && position <= image.size()) image[position - 1] ^= mask;
    mask = mask == 0x01 ? 0x80 : static_cast<uint8_t>(mask >> 1);
    position = startPosition + static_cast<size_t>(i) / 8;
  }
}

void ShowLogicalLocation(drvbench::Bench& bench, std::span<const uint8_t> header) {
  console::ReportLine(bench, "");
  ShowTrack(bench, protocol::GetBe16(header, 0), "Logical cyl    = ", "Logical head   = ", "Logical track  = ");
  console::ReportLine(bench, "Logical sector = " + console::Decimal(protocol::ByteAt(header, 2)));
  const uint32_t flags = protocol::ByteAt(header, 3);
  for (int bit = 0; bit < 8; ++bit) {
    if (flags & (1u << bit)) console::ReportLine(bench, kTrackTypeTexts[bit]);
  }
}

void ShowPhysicalLocation(drvbench::Bench& bench, std::span<const uint8_t> header) {
  console::ReportLine(bench, "");
  ShowTrack(bench, protocol::GetBe16(header, 0), "Physical cyl   = ", "Physical head  = ", "Physical track = ");
  console::ReportLine(bench, "Logical sector = " + console::Decimal(protocol::ByteAt(header, 2)));
  const uint32_t spareTrack = protocol::GetBe16(header, 4);
  if (spareTrack != kNotSparedTrack) {
    console::ReportLine(bench, "");
    ShowTrack(bench, spareTrack, "Spare cyl    = ", "Spare head   = ", "Spare track  = ");
  }
  const uint32_t spareSector = protocol::ByteAt(header, 3);
  if (spareSector != kNotSparedSector) {
    console::ReportLine(bench, "");
    console::ReportLine(bench, "Spare sector = " + console::Decimal(spareSector));
  }
}

bool VerifyTrackAddress(drvbench::Bench& bench, int32_t cylinder, int32_t head, int32_t startSector) {
  int32_t sector = startSector;
  do {
    const int64_t block = VectorToBlock(bench, cylinder, head, sector);
    if (bench.Shell.DebugMode) console::ConsoleMessage(bench, "Address = " + console::Decimal(block));
    // A sector the drive could not translate is no sector it accepts: the probe
    // goes on with the next one instead of writing at block 0.
    const bool translated = !bench.Target.DriveTranslates || !bench.Transport.CommandFailed;
    if (translated) {
      transport::BuildWriteBlocks(bench, bench.Target.Lun, 0, static_cast<uint64_t>(block));
      if (!bench.Transport.CommandFailed) return true;
    }
  } while (sector++ < bench.Target.MaxSector);
  return false;
}

}  // namespace address
