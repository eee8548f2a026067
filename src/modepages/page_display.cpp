#include "modepages/page_display.h"

#include <algorithm>
#include <vector>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "protocol/bytes.h"
#include "target/mode_page_search.h"

namespace modepages {

namespace {

constexpr size_t kVendorDashes = 28;
constexpr size_t kManufacturingDashes = 29;
constexpr size_t kZoneDashes = 7;
constexpr size_t kBlockDescriptorDashes = 16;

// The byte dumps of the pages without a layout begin at the first page code after
// the geometry pages; below it only pages with a layout are shown.
constexpr uint8_t kFirstDumpedPage = 0x05;
constexpr uint8_t kLastPage = 0x3F;

// Bytes of the manufacturing page and of its zone descriptors.
constexpr size_t kFixedPartLength = 3;   // page byte 3: bytes of the fixed part after it
constexpr size_t kZoneCount = 5;
constexpr size_t kZoneLength = 1;        // descriptor byte 1: bytes after it
constexpr size_t kZoneRecordCount = 22;  // descriptor bytes 22-23: records after the descriptor

using protocol::ByteAt;

// The part of the data from offset on; empty when the offset lies beyond it.
std::span<const uint8_t> From(std::span<const uint8_t> data, size_t offset) {
  return offset < data.size() ? data.subspan(offset) : std::span<const uint8_t>();
}

std::string ChoiceFor(const ChoiceText& choice, uint8_t byte) {
  std::string text = choice.Lead;
  text += (byte & choice.Mask) == choice.Value ? choice.Yes : choice.No;
  text += choice.Trail;
  return text;
}

std::string RowLine(const PageRow& row, std::span<const uint8_t> page) {
  const uint8_t byte = ByteAt(page, row.Byte);
  std::string line = row.Label;
  switch (row.Form) {
    case RowForm::Field:
      return FieldLine(row.Label, page, row.Byte, row.Size);
    case RowForm::Bit:
      line += console::BitIsSet(byte, row.Size) ? '1' : '0';
      break;
    case RowForm::Binary:
      line += console::BinaryByte(byte);
      if (row.Choice) line += ChoiceFor(*row.Choice, byte);
      break;
    case RowForm::Choice:
      line += ChoiceFor(*row.Choice, byte);
      break;
    case RowForm::Blank:
      return "";
  }
  return line;
}

void PrintRows(drvbench::Bench& bench, std::span<const PageRow> rows, std::span<const uint8_t> page, uint8_t pageLength) {
  for (const PageRow& row : rows) {
    if (RowApplies(row, pageLength)) console::ReportLine(bench, RowLine(row, page));
  }
}

void PrintHead(drvbench::Bench& bench, const std::string& title, size_t dashes, const std::string* valuesLine) {
  console::ReportLine(bench, "");
  console::ReportLine(bench, title);
  if (valuesLine) console::ReportLine(bench, *valuesLine);
  console::ReportLine(bench, std::string(dashes, '-'));
}

std::string ValuesLine(int32_t control) { return std::string(11, ' ') + PageControlName(control) + " Values"; }

// "Byte n = " binary and hexadecimal, for page bytes first to last.
void PrintPageBytes(drvbench::Bench& bench, std::span<const uint8_t> page, size_t first, size_t last) {
  for (size_t byte = first; byte <= last && !bench.Output.ReportSuppressed; ++byte) {
    const uint8_t value = ByteAt(page, byte);
    console::ReportLine(bench, "Byte " + console::Decimal(static_cast<int64_t>(byte)) + " = " + console::BinaryByte(value) + "  " + console::HexByte(value) +
                          "H");
  }
}

// The subpages of the walk, in (page, subpage) order, the first of each.
std::vector<target::ModePageEntry> SubpagesInOrder(const std::vector<target::ModePageEntry>& pages) {
  std::vector<target::ModePageEntry> subpages;
  std::copy_if(pages.begin(), pages.end(), std::back_inserter(subpages),
               [](const target::ModePageEntry& p) { return p.SubpageFormat; });
  const auto key = [](const target::ModePageEntry& p) { return p.Code << 8 | p.Subpage; };
  std::stable_sort(subpages.begin(), subpages.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  subpages.erase(std::unique(subpages.begin(), subpages.end(), [&](const auto& a, const auto& b) { return key(a) == key(b); }),
                 subpages.end());
  return subpages;
}

}  // namespace

std::string PageControlName(int32_t control) {
  static const char* const kNames[] = {"Current", "Changeable", "Default", "Saved"};
  return control >= 0 && control <= 3 ? kNames[control] : "";
}

std::string FieldLine(const char* label, std::span<const uint8_t> page, size_t byte, int width) {
  const uint32_t value = protocol::GetBe(page, byte, width);
  std::string line = label;
  line += console::HexDigits(value, width);
  line.append(static_cast<size_t>(8 - 2 * width), ' ');
  line += " (";
  line += console::Decimal(static_cast<int32_t>(value));
  line += ")";
  return line;
}

void PrintBlockDescriptor(drvbench::Bench& bench, std::span<const uint8_t> data, size_t blocksAt, size_t lengthAt) {
  console::ReportLine(bench, "");
  console::ReportLine(bench, "Block Descriptor");
  console::ReportLine(bench, std::string(kBlockDescriptorDashes, '-'));
  console::ReportLine(bench, FieldLine("Logical Blocks = ", data, blocksAt, 3));
  console::ReportLine(bench, FieldLine("Block Size     = ", data, lengthAt, 3));
}

void PrintPage(drvbench::Bench& bench, const PageLayout& layout, std::span<const uint8_t> page, int32_t control) {
  const std::string values = ValuesLine(control);
  PrintHead(bench, layout.Title, layout.Dashes, &values);
  PrintRows(bench, layout.Rows, page, ByteAt(page, 1));
}

void PrintLongBlockDescriptor(drvbench::Bench& bench, std::span<const uint8_t> descriptor) {
  const uint64_t blocks = protocol::GetBe64(descriptor, 0);
  const uint32_t high = static_cast<uint32_t>(blocks >> 32), low = static_cast<uint32_t>(blocks);
  console::ReportLine(bench, "");
  console::ReportLine(bench, "Block Descriptor");
  console::ReportLine(bench, std::string(kBlockDescriptorDashes, '-'));
  console::ReportLine(bench, "Logical Blocks = " + console::HexDigits(high, 4) + console::HexDigits(low, 4) + " (" + std::to_string(blocks) + ")");
  console::ReportLine(bench, FieldLine("Block Size     = ", descriptor, 12, 4));
}

void PrintVendorPage(drvbench::Bench& bench, std::span<const uint8_t> page, int32_t control) {
  const std::string values = ValuesLine(control);
  const uint8_t code = ByteAt(page, 0) & 0x3F;
  PrintHead(bench, "Page " + console::HexByte(code) + "H - Vendor Unique", kVendorDashes, &values);
  PrintPageBytes(bench, page, 2, size_t{ByteAt(page, 1)} + 1);
}

void PrintSubpage(drvbench::Bench& bench, std::span<const uint8_t> page, int32_t control) {
  const std::string values = ValuesLine(control);
  const std::string title = "Page " + console::HexByte(ByteAt(page, 0) & 0x3F) + "H/" + console::HexByte(ByteAt(page, 1)) + "H - Vendor Unique";
  PrintHead(bench, title, title.size() + 4, &values);
  // A 2-byte length can claim far more than MODE SENSE brought: the dump ends with
  // the data, where a 1-byte page length is listed in full.
  const size_t last = size_t{protocol::GetBe16(page, 2)} + 3;
  if (page.size() > 4) PrintPageBytes(bench, page, 4, std::min(last, page.size() - 1));
}

void PrintModePages(drvbench::Bench& bench, std::span<const uint8_t> modeData, int32_t control) {
  for (uint8_t code : kDisplayOrder) {
    if (auto spot = target::SearchModePage(modeData, code)) PrintPage(bench, *FindPageLayout(code), From(modeData, spot->Offset), control);
  }
  const std::vector<target::ModePageEntry> subpages = SubpagesInOrder(target::WalkModePages(modeData));
  auto subpage = subpages.begin();
  for (uint8_t code = 0; code <= kLastPage; ++code) {
    if (code >= kFirstDumpedPage && !FindPageLayout(code)) {
      if (auto spot = target::SearchModePage(modeData, code)) PrintVendorPage(bench, From(modeData, spot->Offset), control);
    }
    for (; subpage != subpages.end() && subpage->Code == code; ++subpage) {
      PrintSubpage(bench, From(modeData, subpage->Offset), control);
    }
  }
}

// Zone descriptors follow the fixed part; each is followed by the variable-length
// records its bytes 22-23 count (a length byte L, then L bytes), which are skipped.
void PrintManufacturingPage(drvbench::Bench& bench, std::span<const uint8_t> page) {
  PrintHead(bench, "Page 21H - Manufacturing Page", kManufacturingDashes, nullptr);
  PrintRows(bench, ManufacturingRows(), page, 0);
  const uint8_t zones = ByteAt(page, kZoneCount);
  size_t offset = size_t{ByteAt(page, kFixedPartLength)} + 4;
  for (int zone = 0; zone < zones && !bench.Output.ReportSuppressed; ++zone) {
    const std::span<const uint8_t> descriptor = From(page, offset);
    console::ReportLine(bench, "");
    console::ReportLine(bench, "Zone " + console::Decimal(zone));
    console::ReportLine(bench, std::string(kZoneDashes, '-'));
    PrintRows(bench, ZoneRows(), descriptor, 0);
    offset += size_t{ByteAt(descriptor, kZoneLength)} + 2;
    const uint32_t records = protocol::GetBe16(descriptor, kZoneRecordCount);
    for (uint32_t r = 0; r < records; ++r) {
      // Past the end of the data every record reads as empty: one byte each.
      if (offset >= page.size()) {
        offset += records - r;
        break;
      }
      offset += size_t{page[offset]} + 1;
    }
  }
}

}  // namespace modepages
