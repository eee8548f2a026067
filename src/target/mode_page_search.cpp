#include "target/mode_page_search.h"

std::optional<ModePageSpot> SearchModePage(std::span<const uint8_t> modeData, uint8_t pageCode) {
  if (modeData.size() < 4) return std::nullopt;
  const size_t end = modeData[0];            // mode data length
  size_t offset = size_t{modeData[3]} + 4;   // past the header and the block descriptors
  for (;;) {
    if (offset + 1 >= modeData.size()) return std::nullopt;
    uint8_t length = modeData[offset + 1];
    if ((modeData[offset] & 0x3F) == pageCode) return ModePageSpot{offset, length};
    offset += size_t{length} + 2;
    if (offset > end) return std::nullopt;
  }
}
