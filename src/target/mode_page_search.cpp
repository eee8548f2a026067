#include "target/mode_page_search.h"

#include "protocol/bytes.h"
#include "target/mode_header.h"

namespace target {

namespace {

constexpr uint8_t kSubpageFormat = 0x40;

using protocol::ByteAt;

ModePageEntry EntryAt(std::span<const uint8_t> modeData, size_t offset) {
  const uint8_t first = modeData[offset];
  ModePageEntry entry{offset, static_cast<uint8_t>(first & 0x3F), (first & kSubpageFormat) != 0, 0, 2,
                      modeData[offset + 1]};
  if (entry.SubpageFormat) {
    entry.Subpage = modeData[offset + 1];
    entry.HeaderLength = 4;
    entry.Length = protocol::GetBe16(modeData, offset + 2);
  }
  return entry;
}

}  // namespace

std::vector<ModePageEntry> WalkModePages(std::span<const uint8_t> modeData) {
  std::vector<ModePageEntry> pages;
  const std::optional<ModeParameterHeader> header = DecodeModeHeader(modeData, ModeSenseForm::Six);
  if (!header) return pages;
  const size_t end = header->ModeDataLength;  // the index of the last byte of the mode data
  size_t offset = header->PagesOffset();
  for (;;) {
    if (offset + 1 >= modeData.size()) return pages;
    const ModePageEntry& entry = pages.emplace_back(EntryAt(modeData, offset));
    offset += entry.HeaderLength + entry.Length;
    if (offset > end) return pages;
  }
}

std::optional<ModePageSpot> SearchModePage(std::span<const uint8_t> modeData, uint8_t pageCode) {
  for (const ModePageEntry& page : WalkModePages(modeData)) {
    if (!page.SubpageFormat && page.Code == pageCode) {
      return ModePageSpot{page.Offset, static_cast<uint8_t>(page.Length)};
    }
  }
  return std::nullopt;
}

}  // namespace target
