// A strict reader for drive.ini: sections, "key = value" lines, '#' or ';' comment
// lines. The file is edited by people, so every malformed line is an error that
// names its line; nothing in it can make the reader misbehave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simdrive {

struct IniEntry {
  std::string Section;  // lower case
  std::string Key;      // lower case
  std::string Value;    // as written, blanks around it removed
  int Line = 0;
};

constexpr size_t kMaxIniBytes = 1 << 20;
constexpr size_t kMaxIniLine = 4096;

// Splits the text into entries; false with "line N: why" on the first bad line.
bool ParseIni(std::string_view text, std::vector<IniEntry>& entries, std::string& error);

// Number syntax of drive.ini: decimal, or hexadecimal after 0x. The value must lie
// within [min, max]; no sign, no trailing characters.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t min, uint64_t max);

// Hexadecimal as SCSI people write it: 0x28, 28h or plain 28.
std::optional<uint64_t> ParseHex(std::string_view text, uint64_t max);

std::string_view Trim(std::string_view s);
// Splits on a separator and trims every piece; empty pieces are kept.
std::vector<std::string_view> Split(std::string_view s, char separator);

}  // namespace simdrive
