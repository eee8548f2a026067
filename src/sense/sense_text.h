// Sense key and additional sense code texts, as the console words them.
#pragma once
#include <cstdint>
#include <string_view>

// The sense code a report looks up: ASC x 256 + ASCQ. Qualifiers from 79h up are
// vendor detail of the drive family and are looked up as 0, so 40h/80h reads as
// "RAM Failure".
uint16_t SenseCodeOf(uint8_t asc, uint8_t ascq);

// Text of a sense key (only bits 3..0 count).
std::string_view SenseKeyText(uint8_t senseKey);
// Text of a sense code, or "Unknown sense code".
std::string_view SenseCodeText(uint16_t senseCode);
