// Formatting helpers shared by every display: hexadecimal and base-2 texts,
// big-endian fields of drive data, time and date texts.
#pragma once
#include <cstdint>
#include <span>
#include <string>

std::string HexByte(uint8_t value);
// The low count bytes (1..4) of value as 2 x count upper-case hexadecimal digits.
std::string HexDigits(uint32_t value, int count);
std::string BinaryByte(uint8_t value);
uint8_t ShiftRightByte(uint8_t value, int count);
bool BitIsSet(uint8_t value, int bit);

// Fields of drive data, 1-based positions, most significant byte first. A byte
// beyond the end of the data reads as 0 and is never written: the lengths and
// offsets that lead here come from the drive.
uint32_t GetBigEndian(std::span<const uint8_t> data, size_t position, int count);
void PutBigEndian(std::span<uint8_t> data, uint32_t value, size_t position, int count);

std::string TimeText();             // "hh:mm:ss.cc", hour right-aligned in two columns
std::string DateText();             // "Mon, Jan 5, 1994"
uint32_t TimeOfDayMs();             // milliseconds since midnight, in hundredths of a second
std::string Decimal(int64_t value);
// Right-aligned in width columns (wider values take the room they need).
std::string RightAligned(const std::string& text, size_t width);
