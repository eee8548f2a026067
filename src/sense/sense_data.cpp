#include "sense/sense_data.h"

#include <algorithm>

#include "console/format.h"
#include "sense/sense_text.h"

namespace {

// Up to 22 bytes the drive uses the short format with its device-error bytes at
// 18..21; longer sense data carries them at 24..27.
constexpr uint16_t kShortFormatLength = 22;
constexpr uint16_t kLongFormatLength = 28;

uint8_t ByteAt(std::span<const uint8_t> sense, size_t index) {
  return index < sense.size() ? sense[index] : 0;
}

}  // namespace

SenseFields DecodeSense(std::span<const uint8_t> sense) {
  SenseFields fields;
  fields.Valid = (ByteAt(sense, 0) & 0x80) != 0;
  fields.SenseKey = ByteAt(sense, 2) & 0x0F;
  fields.Information = GetBigEndian(sense, 4, 4);
  fields.Length = static_cast<uint16_t>(ByteAt(sense, 7) + 8);
  fields.CommandSpecific = GetBigEndian(sense, 9, 4);
  fields.Asc = ByteAt(sense, 12);
  fields.Ascq = ByteAt(sense, 13);
  fields.SenseCode = SenseCodeOf(fields.Asc, fields.Ascq);
  size_t first = fields.Length <= kShortFormatLength ? 18 : 24;
  for (size_t i = 0; i < fields.F.size(); ++i) fields.F[i] = ByteAt(sense, first + i);
  return fields;
}

uint16_t ListedSenseLength(uint16_t length, uint16_t senseLength, size_t available) {
  if (length > senseLength) length = length <= kShortFormatLength ? kShortFormatLength : kLongFormatLength;
  return static_cast<uint16_t>(std::min<size_t>(length, available));
}
