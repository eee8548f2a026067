#include "target/drive_limits.h"

#include "protocol/bytes.h"

namespace target {

FormatPageFields ReadFormatPage(std::span<const uint8_t> data, size_t offset) {
  auto field = [&](size_t pageByte) { return protocol::GetBe16(data, offset + pageByte); };
  FormatPageFields format;
  format.AlternateSectorsPerZone = field(4);
  format.AlternateTracksPerUnit = field(8);
  format.SectorsPerTrack = field(10);
  format.DataBytesPerSector = field(12);
  return format;
}

namespace {

// The tracks a drive keeps back from the user: its alternate tracks, plus the
// spare tracks that the A and B generations reserve beyond them.
uint16_t SpareTracks(const FormatPageFields& format, const ModelClass& model) {
  uint16_t extra = model.Is('A') ? 1 : model.Is('B') ? 4 : 0;
  return static_cast<uint16_t>(format.AlternateTracksPerUnit + extra);
}

// Whole cylinders of spare tracks, plus the two spare cylinders of the T/P variant.
uint16_t SpareCylinders(uint16_t spareTracks, uint16_t headCount, const ModelClass& model) {
  uint16_t cylinders = headCount > 0 ? static_cast<uint16_t>(spareTracks / headCount) : 0;
  return static_cast<uint16_t>(cylinders + (model.TPVariant ? 2 : 0));
}

// The T/P variant keeps two sectors of a track back and class B one; the others
// keep their alternate sectors and one more.
int32_t MaxSectorOf(const FormatPageFields& format, const ModelClass& model) {
  int32_t sectors = format.SectorsPerTrack;
  if (model.TPVariant) return sectors - 2;
  if (model.Is('B')) return sectors - 1;
  return sectors - format.AlternateSectorsPerZone - 1;
}

}  // namespace

DriveLimits ComputeLimits(const FormatPageFields& format, uint32_t cylinders, uint16_t headCount,
                          const ModelClass& model, bool makerQZ) {
  DriveLimits limits;
  uint16_t spareCylinders = SpareCylinders(SpareTracks(format, model), headCount, model);
  int64_t maxCylinder = int64_t{cylinders} - spareCylinders - 1 - (makerQZ ? 1 : 0);
  limits.MaxCylinder = static_cast<int32_t>(maxCylinder);
  limits.MaxHead = int32_t{headCount} - 1;
  limits.MaxSector = MaxSectorOf(format, model);
  limits.Heads = headCount;
  limits.BytesPerSector = format.DataBytesPerSector;
  limits.BytesPerTrack = uint32_t{limits.BytesPerSector} * static_cast<uint32_t>(limits.MaxSector + 1);
  return limits;
}

}  // namespace target
