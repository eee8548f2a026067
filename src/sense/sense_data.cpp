#include "sense/sense_data.h"

#include <algorithm>

#include "protocol/bytes.h"
#include "sense/sense_text.h"

namespace sense {

namespace {

// Up to 22 bytes the drive uses the short format with its device-error bytes at
// 18..21; longer sense data carries them at 24..27.
constexpr uint16_t kShortFormatLength = 22;
constexpr uint16_t kLongFormatLength = 28;

// The descriptor format: a header of 8 bytes, then descriptors of a type byte, an
// additional length byte and that many bytes more.
constexpr size_t kDescriptorHeaderLength = 8;
constexpr uint8_t kInformationDescriptor = 0x00;
constexpr uint8_t kCommandSpecificDescriptor = 0x01;
constexpr uint8_t kKeySpecificDescriptor = 0x02;

using protocol::ByteAt;

void ReadKeySpecific(std::span<const uint8_t> sense, size_t index, SenseFields& fields) {
  for (size_t i = 0; i < fields.KeySpecific.size(); ++i) fields.KeySpecific[i] = ByteAt(sense, index + i);
  fields.KeySpecificValid = (fields.KeySpecific[0] & 0x80) != 0;
}

void DecodeFixed(std::span<const uint8_t> sense, SenseFields& fields) {
  fields.Valid = (ByteAt(sense, 0) & 0x80) != 0;
  fields.SenseKey = ByteAt(sense, 2) & 0x0F;
  fields.Information = protocol::GetBe32(sense, 3);
  fields.CommandSpecific = protocol::GetBe32(sense, 8);
  fields.Asc = ByteAt(sense, 12);
  fields.Ascq = ByteAt(sense, 13);
  ReadKeySpecific(sense, 15, fields);
  size_t first = fields.Length <= kShortFormatLength ? 18 : 24;
  for (size_t i = 0; i < fields.F.size(); ++i) fields.F[i] = ByteAt(sense, first + i);
}

// One descriptor, given exactly its own bytes (cut to what the drive returned).
void DecodeDescriptor(std::span<const uint8_t> d, SenseFields& fields) {
  switch (d[0]) {
    case kInformationDescriptor:
      fields.Valid = (ByteAt(d, 2) & 0x80) != 0;
      fields.Information = protocol::GetBe64(d, 4);
      break;
    case kCommandSpecificDescriptor:
      fields.CommandSpecific = protocol::GetBe64(d, 4);
      break;
    case kKeySpecificDescriptor:
      ReadKeySpecific(d, 4, fields);
      break;
    default:
      break;  // other descriptors carry nothing the console shows
  }
}

// The descriptors end where the additional length says or where the bytes
// returned end, whichever comes first; a descriptor that claims more than is left
// is decoded over what is left.
void DecodeDescriptorFormat(std::span<const uint8_t> sense, SenseFields& fields) {
  fields.SenseKey = ByteAt(sense, 1) & 0x0F;
  fields.Asc = ByteAt(sense, 2);
  fields.Ascq = ByteAt(sense, 3);
  const size_t end = std::min<size_t>(sense.size(), fields.Length);
  for (size_t at = kDescriptorHeaderLength; at < end;) {
    const size_t length = std::min<size_t>(size_t{2} + ByteAt(sense, at + 1), end - at);
    DecodeDescriptor(sense.subspan(at, length), fields);
    at += length;
  }
}

}  // namespace

SenseFields DecodeSense(std::span<const uint8_t> sense) {
  SenseFields fields;
  const uint8_t responseCode = ByteAt(sense, 0) & 0x7F;
  fields.Descriptor = responseCode == 0x72 || responseCode == 0x73;
  fields.Length = static_cast<uint16_t>(ByteAt(sense, 7) + 8);
  if (fields.Descriptor) {
    DecodeDescriptorFormat(sense, fields);
  } else {
    DecodeFixed(sense, fields);
  }
  fields.SenseCode = SenseCodeOf(fields.Asc, fields.Ascq);
  return fields;
}

uint16_t ListedSenseLength(uint16_t length, uint16_t senseLength, size_t available) {
  if (length > senseLength) length = length <= kShortFormatLength ? kShortFormatLength : kLongFormatLength;
  return static_cast<uint16_t>(std::min<size_t>(length, available));
}

}  // namespace sense
