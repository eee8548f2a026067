#include "target/mode_header.h"

#include <algorithm>

#include "protocol/bytes.h"

namespace target {

namespace {
constexpr uint8_t kLongLbaBit = 0x01;
}  // namespace

std::optional<ModeParameterHeader> DecodeModeHeader(std::span<const uint8_t> data, ModeSenseForm form) {
  ModeParameterHeader header;
  header.Returned = data.size();
  if (form == ModeSenseForm::Six) {
    if (data.size() < 4) return std::nullopt;
    header.HeaderLength = 4;
    header.ModeDataLength = data[0];
    header.MediumType = data[1];
    header.DeviceSpecific = data[2];
    header.BlockDescriptorLength = data[3];
  } else {
    if (data.size() < 8) return std::nullopt;
    header.HeaderLength = 8;
    header.ModeDataLength = protocol::GetBe16(data, 0);
    header.MediumType = data[2];
    header.DeviceSpecific = data[3];
    header.LongLba = (data[4] & kLongLbaBit) != 0;
    header.BlockDescriptorLength = protocol::GetBe16(data, 6);
  }
  return header;
}

size_t ModeParameterHeader::DataEnd() const {
  const size_t lengthField = HeaderLength == 4 ? 1 : 2;
  return std::min(lengthField + ModeDataLength, Returned);
}

size_t ModeParameterHeader::PagesOffset() const {
  return std::min(HeaderLength + BlockDescriptorLength, Returned);
}

}  // namespace target
