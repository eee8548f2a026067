#include "target/identify_data.h"

#include <algorithm>

#include "console/format.h"
#include "target/drive_limits.h"
#include "target/mode_page_search.h"
#include "target/model_class.h"

namespace {
constexpr uint8_t kFormatDevicePage = 0x03;
constexpr uint8_t kRigidGeometryPage = 0x04;
constexpr size_t kSerialNumberLength = 10;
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
  // A drive whose mode data holds no format device page tells nothing about its
  // sector layout, and the layout of the drive identified before would be wrong
  // for this one. Its format fields count as 0 then: the sector limit drops to -1,
  // BytesPerSector to 0, and the arithmetic address conversions answer 0 by their
  // guards instead of converting with another drive's geometry.
  FormatPageFields format;
  if (auto page = SearchModePage(modeData, kFormatDevicePage)) format = ReadFormatPage(modeData, page->offset);

  // Without a rigid geometry page the cylinders and heads stay as they were.
  uint32_t cylinders = target.Cylinders;
  uint16_t headCount = target.Heads;
  if (auto page = SearchModePage(modeData, kRigidGeometryPage)) {
    cylinders = GetBigEndian(modeData, page->offset + 3, 3);
    headCount = static_cast<uint16_t>(GetBigEndian(modeData, page->offset + 6, 1));
  }
  target.Cylinders = cylinders;

  target.Model = ClassifyModel(target.ProductId);
  target.DriveTranslates = DriveTranslatesFor(target.Model);

  bool makerQZ = target.VendorId.starts_with("QZ");
  DriveLimits limits = ComputeLimits(format, cylinders, headCount, target.Model, makerQZ);
  target.MaxCylinder = limits.MaxCylinder;
  target.MaxHead = limits.MaxHead;
  target.MaxSector = limits.MaxSector;
  target.Heads = limits.Heads;
  target.BytesPerSector = limits.BytesPerSector;
  target.BytesPerTrack = limits.BytesPerTrack;
}

void ApplyCapacity(TargetState& target, std::span<const uint8_t> answer) {
  target.LastBlock = static_cast<uint32_t>(GetBigEndian(answer, 1, 4));
  // A drive of 1 TiB of 512-byte blocks already has more blocks than a positive
  // 32-bit number holds: its MaxBlock stops at the largest address the console
  // takes, instead of turning negative and leaving no block to give.
  target.MaxBlock = static_cast<int32_t>(std::min<uint32_t>(target.LastBlock, kLargestBlockAddress));
  // Bytes 4 and 5 of the 32-bit block length are not used: blocks are below 64 KiB.
  target.BlockLength = static_cast<uint16_t>(GetBigEndian(answer, 7, 2));
}
