/*
 * Turns bytes, numbers, clock readings and foreign text into strings the console can print. The
 * helpers keep no state and build on each other, the hex functions on HexByte and the time on the
 * padding helpers. Each clock function reads the clock once, so its fields belong to the same
 * moment.
 */
#include "console/format.h"

#include "platform/clock.h"

namespace console {

namespace {
constexpr char kHexDigitTable[] = "0123456789ABCDEF";
}

std::string HexByte(uint8_t value) {
  return {kHexDigitTable[value >> 4], kHexDigitTable[value & 15]};
}

std::string HexBytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t b : bytes) text += (text.empty() ? "" : " ") + HexByte(b);
  return text;
}

// The count is in bytes, not digits: 0x1234 with count 2 gives "1234", with count 1 "34". It must
// not exceed 4, since shifting a 32-bit value by 32 or more is undefined.
std::string HexDigits(uint32_t value, int count) {
  std::string text;
  for (int i = count - 1; i >= 0; --i) text += HexByte(static_cast<uint8_t>(value >> (8 * i)));
  return text;
}

std::string BinaryByte(uint8_t value) {
  std::string text;
  for (int bit = 7; bit >= 0; --bit) text.push_back(BitIsSet(value, bit) ? '1' : '0');
  return text;
}

uint8_t ShiftRightByte(uint8_t value, int count) { return count >= 8 ? 0 : value >> count; }

bool BitIsSet(uint8_t value, int bit) { return (value >> bit) & 1; }

namespace {
std::string TwoDigits(int value) {
  // Only the last two digits of a non-negative value are kept: 5 gives "05", 123 gives "23".
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}
}  // namespace

std::string TimeText() {
  platform::LocalTime now = platform::Now();
  return RightAligned(Decimal(now.Hour), 2) + ":" + TwoDigits(now.Minute) + ":" + TwoDigits(now.Second) + "." +
         TwoDigits(now.Hundredths);
}

std::string DateText() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  platform::LocalTime now = platform::Now();
  // Weekday counts from 0 for Sunday but Month from 1; other values would index outside the
  // tables.
  return std::string(kDays[now.Weekday]) + ", " + kMonths[now.Month - 1] + " " + Decimal(now.Day) + ", " +
         Decimal(now.Year);
}

uint32_t TimeOfDayMs() {
  platform::LocalTime now = platform::Now();
  // The sum is in hundredths of a second, so results step by 10 ms: 1:02:03.04 gives 372304 * 10 =
  // 3723040. The value starts again at 0 at midnight, so a later reading can be the smaller one.
  return (static_cast<uint32_t>(now.Hour) * 360000 + now.Minute * 6000 + now.Second * 100 + now.Hundredths) * 10;
}

std::string Decimal(int64_t value) { return std::to_string(value); }

std::string RightAligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string VisibleText(std::string_view text, bool keepLineEnds) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x80 to 0x9F are the C1 controls, which some terminals obey like escape sequences.
    // Tabs and carriage returns are replaced too, one character for one, so the length stays the
    // same.
    const bool control = byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
    if (control && !(keepLineEnds && c == '\n')) c = '?';
  }
  return shown;
}

}  // namespace console
