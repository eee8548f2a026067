// Walking the pages of MODE SENSE(6) data, and finding a page in it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace target {

struct ModePageSpot {
  size_t Offset;     // the page's byte 0 in the mode data
  uint8_t Length;    // the page length byte (page byte 1)
};

// One page of the mode data as the walk meets it. A page in the subpage format
// (SPF, bit 6 of byte 0) has its subpage code in byte 1 and a 2-byte page length
// in bytes 2-3; any other page has its length in byte 1.
struct ModePageEntry {
  size_t Offset;          // byte 0 in the mode data
  uint8_t Code;           // bits 5..0 of byte 0
  bool SubpageFormat;
  uint8_t Subpage;        // 0 for a page without the subpage format
  size_t HeaderLength;    // 2, or 4 in the subpage format
  uint16_t Length;        // the page length: the bytes after the header
};

// Walks the pages after the header and the block descriptors. The lengths come
// from the drive: the walk always moves on (by at least the header of a page),
// ends at the mode data length, and never reads outside the data given; a length
// byte beyond the data reads as 0. The first position is looked at even when the
// mode data holds no page.
std::vector<ModePageEntry> WalkModePages(std::span<const uint8_t> modeData);

// The first page without the subpage format whose code (bits 5..0) is pageCode.
std::optional<ModePageSpot> SearchModePage(std::span<const uint8_t> modeData, uint8_t pageCode);

}  // namespace target
