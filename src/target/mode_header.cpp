/*
 * Turns the first bytes of a MODE SENSE answer into one struct for both header forms, then derives
 * from it where the mode data ends and where the pages start, both capped at the bytes received.
 */
#include "target/mode_header.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace target {

namespace {
constexpr uint8_t kLongLbaBit = 0x01;
}  // namespace

std::optional<ModeParameterHeader> DecodeModeHeader(std::span<const uint8_t> data, ModeSenseForm form) {
  ModeParameterHeader header;
  header.returned = data.size();
  if (form == ModeSenseForm::Six) {
    if (data.size() < 4) return std::nullopt;
    header.headerLength = 4;
    header.modeDataLength = data[0];
    header.mediumType = data[1];
    header.deviceSpecific = data[2];
    header.blockDescriptorLength = data[3];
  } else {
    if (data.size() < 8) return std::nullopt;
    header.headerLength = 8;
    header.modeDataLength = protocol::GetBe16(data, 0);
    header.mediumType = data[2];
    header.deviceSpecific = data[3];
    header.longLba = (data[4] & kLongLbaBit) != 0;
    header.blockDescriptorLength = protocol::GetBe16(data, 6);
  }
  return header;
}

// The length field does not count itself, so its own size is added: 23 in the 6-byte form ends the
// data at 24.
size_t ModeParameterHeader::DataEnd() const {
  const size_t lengthField = headerLength == 4 ? 1 : 2;
  return std::min(lengthField + modeDataLength, returned);
}

size_t ModeParameterHeader::PagesOffset() const {
  return std::min(headerLength + blockDescriptorLength, returned);
}

}  // namespace target
