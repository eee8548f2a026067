// Formatting helpers shared by every display: hexadecimal and base-2 texts,
// time and date texts. Big-endian fields of drive data are protocol/bytes.h.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace console {

std::string HexByte(uint8_t value);
// The bytes as two-digit hexadecimal numbers separated by blanks: "04 1C 00".
std::string HexBytes(std::span<const uint8_t> bytes);
// The low count bytes (1..4) of value as 2 x count upper-case hexadecimal digits.
std::string HexDigits(uint32_t value, int count);
std::string BinaryByte(uint8_t value);
uint8_t ShiftRightByte(uint8_t value, int count);
bool BitIsSet(uint8_t value, int bit);

std::string TimeText();             // "hh:mm:ss.cc", hour right-aligned in two columns
std::string DateText();             // "Mon, Jan 5, 1994"
uint32_t TimeOfDayMs();             // milliseconds since midnight, in hundredths of a second
std::string Decimal(int64_t value);
// Right-aligned in width columns (wider values take the room they need).
std::string RightAligned(const std::string& text, size_t width);

// Text as the screen, a report file or a printer may be given it. Drives, files
// and typed lines can hold control characters that a terminal would act on
// (clear the screen, move the cursor, set the window title); each of them, 00h to
// 1Fh and 7Fh, and each byte an 8-bit terminal takes as a C1 control (80h to 9Fh,
// 9Bh being a whole CSI), is shown as '?', the mark the line editor already shows
// for them; the '.' of the dumps would be lost among the dots of a revision such
// as "1.0". The bytes of a UTF-8 character that fall in 80h-9Fh are marked too:
// an 8-bit terminal cannot be told from a UTF-8 one. With keepLineEnds the line
// ends ('\n') stay, for text that is written in pieces and carries its own.
std::string VisibleText(std::string_view text, bool keepLineEnds = false);

}  // namespace console
