#include "sense/sense_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "console/format.h"
#include "sense/sense_code_table.h"

namespace sense {

namespace {

constexpr std::array<const char*, 16> kSenseKeyTexts = {
    "No Sense",        "Recovered Error", "Not Ready",         "Medium Error",
    "Hardware Error",  "Illegal Request", "Unit Attention",    "Data Protected",
    "Blank Check",     "Unknown Error",   "Copy Aborted",      "Aborted Command",
    "Search Data Equal", "Volume Overflow", "Data Miscompare", "Unknown Error",
};

// The drive family uses the qualifiers from here up for detail of its own.
constexpr uint8_t kFirstFamilyVendorQualifier = 0x79;

const SenseCodeRow* FindRow(uint8_t asc, uint8_t ascq) {
  const std::span<const SenseCodeRow> rows = SenseCodeRows();
  const auto before = [](const SenseCodeRow& row, unsigned key) { return SenseCodeKey(row.Asc, row.Ascq) < key; };
  auto it = std::lower_bound(rows.begin(), rows.end(), SenseCodeKey(asc, ascq), before);
  return it != rows.end() && it->Asc == asc && it->Ascq == ascq ? &*it : nullptr;
}

void ReplaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
  for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

std::optional<std::string> RangeText(std::span<const SenseCodeRange> ranges, uint8_t asc, uint8_t ascq) {
  for (const SenseCodeRange& range : ranges) {
    if (asc < range.AscFirst || asc > range.AscLast || ascq < range.AscqFirst || ascq > range.AscqLast) continue;
    std::string text = range.Text;
    ReplaceAll(text, "{ascq}", console::HexByte(ascq));
    ReplaceAll(text, "{asc}", console::HexByte(asc));
    return text;
  }
  return std::nullopt;
}

}  // namespace

uint16_t SenseCodeOf(uint8_t asc, uint8_t ascq) {
  return static_cast<uint16_t>(asc << 8 | (ascq >= kFirstFamilyVendorQualifier ? 0 : ascq));
}

std::string_view SenseKeyText(uint8_t senseKey) { return kSenseKeyTexts[senseKey & 0x0F]; }

std::string SenseCodeText(uint8_t asc, uint8_t ascq) {
  if (const SenseCodeRow* row = FindRow(asc, ascq)) return row->Text;
  // A family code's vendor qualifiers come before the standard's families of pairs:
  // the family reports its RAM failures as 40h with qualifiers from 80h up, where the
  // standard assigns "Diagnostic failure on component NNh", and those drives mean RAM.
  if (ascq >= kFirstFamilyVendorQualifier) {
    const SenseCodeRow* base = FindRow(asc, 0);
    if (base != nullptr && base->Source == SenseCodeSource::Family) return base->Text;
  }
  if (auto text = RangeText(AssignedSenseCodeRanges(), asc, ascq)) return *text;
  // The last unassigned range takes every pair.
  return *RangeText(UnassignedSenseCodeRanges(), asc, ascq);
}

}  // namespace sense
