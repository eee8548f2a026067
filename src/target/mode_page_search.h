// Finding a page in MODE SENSE(6) data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

struct ModePageSpot {
  size_t offset;     // the page's byte 0 in the mode data
  uint8_t length;    // the page length byte (page byte 1)
};

// Walks the pages after the header and the block descriptors, comparing bits 5..0
// of each page code byte. The lengths come from the drive: the walk always moves
// on (by at least the two header bytes of a page), ends at the mode data length,
// and never reads outside the data given. The first position is looked at even
// when the mode data holds no page.
std::optional<ModePageSpot> SearchModePage(std::span<const uint8_t> modeData, uint8_t pageCode);
