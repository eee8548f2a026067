/*
 * Reads INI text into a flat list of entries, each with its section, key, value and line number,
 * and offers the helpers that take values apart. ParseIni goes line by line and stops at the first
 * error, checking the form of keys but not whether they are known or repeated. Sections and keys
 * are lowered in case, values are kept as written. ParseNumber and ParseHex strip any prefix or
 * suffix and leave the digits and the upper limit to ParseBase.
 */
#include "ini.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace simdrive {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The pieces are views into s and must not outlive its text. Empty pieces are kept: "a,,b" gives
// three, and an empty string gives one.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(separator, start);
    out.push_back(Trim(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool IsName(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsNameChar); }

std::string LineError(int line, const std::string& why) { return "line " + std::to_string(line) + ": " + why; }

std::optional<uint64_t> ParseBase(std::string_view digits, int base, uint64_t max) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The end must be reached, so "12x" is refused rather than read as 12. Signs, inner spaces and
  // values too large for 64 bits fail as well.
  if (ec != std::errc() || end != digits.data() + digits.size() || value > max) return std::nullopt;
  return value;
}

}  // namespace

bool ParseIni(std::string_view text, std::vector<IniEntry>& entries, std::string& error) {
  // On failure the entries read before the bad line stay in the list; only a true result makes
  // them complete.
  entries.clear();
  if (text.size() > kMaxIniBytes) {
    error = "file is larger than " + std::to_string(kMaxIniBytes) + " bytes";
    return false;
  }
  std::string section;
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    // For a last line without a newline this lands past the end and stops the loop.
    pos = end + 1;
    ++lineNo;
    if (raw.size() > kMaxIniLine) {
      error = LineError(lineNo, "line is longer than " + std::to_string(kMaxIniLine) + " characters");
      return false;
    }
    for (unsigned char c : raw) {
      // Only printable ASCII, tab and carriage return pass; the last lets files with CRLF line
      // ends through, Trim taking it off.
      if ((c < 0x20 && c != '\t' && c != '\r') || c >= 0x7F) {
        error = LineError(lineNo, "unexpected character (code " + std::to_string(c) + ")");
        return false;
      }
    }
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // The test for the closing bracket comes first: on a lone "[" the length minus 2 would wrap.
      if (line.back() != ']' || !IsName(Trim(line.substr(1, line.size() - 2)))) {
        error = LineError(lineNo, "a section header is a name in brackets, like [faults]");
        return false;
      }
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      // A misspelt section would otherwise pass unnoticed when it holds no keys.
      if (section != "drive" && section != "geometry" && section != "faults") {
        error = LineError(lineNo, "unknown section [" + section + "] (known: [drive], [geometry], [faults])");
        return false;
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      error = LineError(lineNo, "expected \"key = value\"");
      return false;
    }
    const std::string_view key = Trim(line.substr(0, eq));
    if (!IsName(key)) {
      error = LineError(lineNo, "a key is made of letters, digits and '_'");
      return false;
    }
    if (section.empty()) {
      error = LineError(lineNo, "\"" + std::string(key) + "\" is outside any section");
      return false;
    }
    // Only the first '=' divides the line, so a value may contain more of them. It may also be
    // empty, and a '#' after it is part of the value, not a comment.
    entries.push_back({section, Lower(key), std::string(Trim(line.substr(eq + 1))), lineNo});
  }
  return true;
}

std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t min, uint64_t max) {
  text = Trim(text);
  std::optional<uint64_t> v;
  // A bare "0x" is too short for this branch and fails as decimal. A leading zero does not mean
  // octal: "010" is 10.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    v = ParseBase(text.substr(2), 16, max);
  } else {
    v = ParseBase(text, 10, max);
  }
  if (!v || *v < min) return std::nullopt;
  return v;
}

// The digits are hexadecimal with or without a mark: "1F", "0x1F" and "1Fh" all give 31, and "10"
// gives 16. Only one mark is removed, so "0x1Fh" is refused.
std::optional<uint64_t> ParseHex(std::string_view text, uint64_t max) {
  text = Trim(text);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    text.remove_suffix(1);
  }
  return ParseBase(text, 16, max);
}

}  // namespace simdrive
