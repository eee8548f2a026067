// Sense key and additional sense code texts, as the console words them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace sense {

// The sense code the report's decisions look at: ASC x 256 + ASCQ. Qualifiers from
// 79h up are vendor detail of the drive family and count as 0, so 3Eh/80h is taken
// for 3E00h (invalid microcode) and 29h/90h for 2900h (power on or reset).
uint16_t SenseCodeOf(uint8_t asc, uint8_t ascq);

// Text of a sense key (only bits 3..0 count).
std::string_view SenseKeyText(uint8_t senseKey);

// Text of an additional sense code, for every place that names one. In this order:
// the pair's own row (the family's wording where it has one, else the standard's
// name); a range the standard assigns as a family (40h/80h..FFh, 4Dh/xx, 70h/xx);
// for a qualifier of 79h or more, the family's row of the same ASC with qualifier 0,
// so 11h/90h reads "Unrecovered Data Read Error"; a vendor-specific ASC or qualifier;
// and otherwise "Unknown sense code (ASC 5Dh, ASCQ 7Eh)".
std::string SenseCodeText(uint8_t asc, uint8_t ascq);

}  // namespace sense
