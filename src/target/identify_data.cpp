#include "target/identify_data.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "protocol/bytes.h"
#include "protocol/scsi_codes.h"
#include "target/drive_limits.h"
#include "target/mode_page_search.h"
#include "target/model_class.h"

namespace target {

namespace {
namespace mode_page = protocol::mode_page;
constexpr size_t kSerialNumberLength = 10;

struct DriveLayout {
  FormatPageFields Format;
  uint32_t Cylinders = 0;
  uint16_t Heads = 0;
  LayoutReported Reported;
};

// width bytes from byte first (0-based) of the page at spot.
uint32_t PageField(std::span<const uint8_t> modeData, const ModePageSpot& spot, size_t first, size_t width) {
  return protocol::GetBe(modeData, spot.Offset + first, width);
}

// The layout as the drive's pages give it. The format device page (03h) gives the
// sector layout; a drive without it may still give sectors per track and their
// size on the flexible disk page (05h: heads in byte 4, sectors per track in
// byte 5, bytes per sector in 6-7, cylinders in 8-9), with no alternates. The
// cylinders and heads come from the rigid disk geometry page (04h), or else from
// page 05h. What no page gives stays 0 and is marked unknown: neither another
// drive's figures, kept from an earlier identification, nor a layout made up. Its
// limit then falls below 0, so no address prompt offers it (HasGeometry).
DriveLayout ReadDriveLayout(std::span<const uint8_t> modeData) {
  DriveLayout layout;
  std::optional<ModePageSpot> flexible = SearchModePage(modeData, mode_page::kFlexibleDisk);
  if (auto page = SearchModePage(modeData, mode_page::kFormatDevice)) {
    layout.Format = ReadFormatPage(modeData, page->Offset);
    layout.Reported.Sectors = true;
  } else if (flexible) {
    layout.Format.SectorsPerTrack = static_cast<uint16_t>(PageField(modeData, *flexible, 5, 1));
    layout.Format.DataBytesPerSector = static_cast<uint16_t>(PageField(modeData, *flexible, 6, 2));
    layout.Reported.Sectors = true;
  }
  if (auto page = SearchModePage(modeData, mode_page::kRigidGeometry)) {
    layout.Cylinders = PageField(modeData, *page, 2, 3);
    layout.Heads = static_cast<uint16_t>(PageField(modeData, *page, 5, 1));
    layout.Reported.Cylinders = layout.Reported.Heads = true;
  } else if (flexible) {
    layout.Cylinders = PageField(modeData, *flexible, 8, 2);
    layout.Heads = static_cast<uint16_t>(PageField(modeData, *flexible, 4, 1));
    layout.Reported.Cylinders = layout.Reported.Heads = true;
  }
  return layout;
}

}  // namespace

std::string InquiryText(std::span<const uint8_t> data, size_t first, size_t count) {
  if (first >= data.size()) return {};
  auto text = data.subspan(first, std::min(count, data.size() - first));
  return std::string(text.begin(), text.end());
}

void ApplyStandardInquiry(TargetState& target, std::span<const uint8_t> data) {
  target.InquiryData.fill(0);
  std::copy_n(data.begin(), std::min(data.size(), target.InquiryData.size()), target.InquiryData.begin());
  target.VendorId = InquiryText(target.InquiryData, 8, 8);
  target.ProductId = InquiryText(target.InquiryData, 16, 16);
  target.Revision = InquiryText(target.InquiryData, 32, 4);
}

std::string SerialNumberFromPage(std::span<const uint8_t> page) {
  if (page.size() < 4 || page[3] != kSerialNumberLength) return {};
  return InquiryText(page, 4, kSerialNumberLength);
}

std::string HdaNumberFromPage(std::span<const uint8_t> page) { return InquiryText(page, 18, 10); }

void ApplyModeData(TargetState& target, std::span<const uint8_t> modeData) {
  DriveLayout layout = ReadDriveLayout(modeData);
  target.Cylinders = layout.Cylinders;
  target.Layout = layout.Reported;

  target.Model = ClassifyModel(target.ProductId);
  target.DriveTranslates = DriveTranslatesFor(target.Model);

  bool makerQZ = target.VendorId.starts_with("QZ");
  DriveLimits limits = ComputeLimits(layout.Format, layout.Cylinders, layout.Heads, target.Model, makerQZ);
  target.MaxCylinder = limits.MaxCylinder;
  target.MaxHead = limits.MaxHead;
  target.MaxSector = limits.MaxSector;
  target.Heads = limits.Heads;
  target.BytesPerSector = limits.BytesPerSector;
  target.BytesPerTrack = limits.BytesPerTrack;
}

void ApplyCapacity(TargetState& target, const protocol::CapacityData& capacity) {
  // A last block beyond 2^63 - 1 no block number reaches; such a drive is not made.
  target.MaxBlock = static_cast<int64_t>(std::min<uint64_t>(capacity.LastBlock, INT64_MAX));
  // The high bytes of the 32-bit block length are not used: blocks are below 64 KiB.
  target.BlockLength = static_cast<uint16_t>(capacity.BlockLength);
  target.PhysicalBlockExponent = capacity.PhysicalExponent;
  target.LowestAlignedBlock = capacity.LowestAligned;
}

}  // namespace target
