// What identification takes from the drive's answers: inquiry texts, the serial
// and HDA numbers, geometry and limits from the mode pages, the capacity.
#pragma once
#include <cstddef>
#include <span>
#include <string>

#include "protocol/read_capacity.h"
#include "target/target_state.h"

namespace target {

// count bytes from first (0-based) as text; bytes past the end are left out.
std::string InquiryText(std::span<const uint8_t> data, size_t first, size_t count);
// Standard inquiry data: InquiryData, VendorId, ProductId, Revision.
void ApplyStandardInquiry(TargetState& target, std::span<const uint8_t> data);
// The unit serial number page (80h): its 10 characters, or empty for any other
// page length.
std::string SerialNumberFromPage(std::span<const uint8_t> page);
// The vendor page E0h: the HDA number in bytes 18..27.
std::string HdaNumberFromPage(std::span<const uint8_t> page);
// MODE SENSE(6) data of all pages: geometry, model class and address limits.
void ApplyModeData(TargetState& target, std::span<const uint8_t> modeData);
// READ CAPACITY data (of either form): MaxBlock, BlockLength and the physical block.
void ApplyCapacity(TargetState& target, const protocol::CapacityData& capacity);

}  // namespace target
