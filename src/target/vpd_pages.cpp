#include "target/vpd_pages.h"

#include <algorithm>
#include <cctype>

#include "console/format.h"

namespace target {

namespace {

constexpr size_t kHeaderLength = 4;

// The pages by code, with the abbreviation sg_vpd gives each, so that a user
// of both tools types the same name. The vendor page E0h has none there.
struct PageName {
  uint8_t Code;
  const char* Abbreviation;
  const char* Name;
};
constexpr PageName kPageNames[] = {
    {0x00, "SV", "Supported VPD Page List"},
    {0x80, "SN", "Unit Serial Number"},
    {0x83, "DI", "Device Identification"},
    {0x86, "EI", "Extended INQUIRY Data"},
    {0xB0, "BL", "Block Limits"},
    {0xB1, "BDC", "Block Device Characteristics"},
    {0xB2, "LBPV", "Logical Block Provisioning"},
    {0xE0, "", "Manufacturing Information"},
};

// A big-endian number of up to 8 bytes.
uint64_t Number(std::span<const uint8_t> page, size_t first, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = (value << 8) | page[first + i];
  return value;
}

// A field of a page: count bytes from first, the bits under mask after the
// shift, shown in decimal. Values may name a few numbers in words.
struct ValueText {
  uint64_t Value;
  const char* Text;
};
struct Field {
  const char* Label;
  uint8_t First;
  uint8_t Count;
  uint8_t Shift;
  uint64_t Mask;
  std::span<const ValueText> Texts;
};
constexpr uint64_t kAll = ~uint64_t{0};

constexpr Field kBlockLimits[] = {
    {"  Maximum Compare And Write Length      = ", 5, 1, 0, kAll, {}},
    {"  Optimal Transfer Length Granularity   = ", 6, 2, 0, kAll, {}},
    {"  Maximum Transfer Length               = ", 8, 4, 0, kAll, {}},
    {"  Optimal Transfer Length               = ", 12, 4, 0, kAll, {}},
    {"  Maximum Prefetch Length               = ", 16, 4, 0, kAll, {}},
    {"  Maximum Unmap LBA Count               = ", 20, 4, 0, kAll, {}},
    {"  Maximum Unmap Block Descriptor Count  = ", 24, 4, 0, kAll, {}},
    {"  Optimal Unmap Granularity             = ", 28, 4, 0, kAll, {}},
    {"  Unmap Granularity Alignment Valid     = ", 32, 1, 7, 0x01, {}},
    {"  Unmap Granularity Alignment           = ", 32, 4, 0, 0x7FFFFFFF, {}},
    {"  Maximum Write Same Length             = ", 36, 8, 0, kAll, {}},
};

constexpr ValueText kRotationRates[] = {{0, "not reported"}, {1, "non-rotating medium"}};
constexpr ValueText kFormFactors[] = {
    {0, "not reported"}, {1, "5.25 inch"}, {2, "3.5 inch"}, {3, "2.5 inch"}, {4, "1.8 inch"}, {5, "less than 1.8 inch"},
};
constexpr Field kCharacteristics[] = {
    {"  Medium Rotation Rate                  = ", 4, 2, 0, kAll, kRotationRates},
    {"  Nominal Form Factor                   = ", 7, 1, 0, 0x0F, kFormFactors},
};

constexpr ValueText kProvisioningTypes[] = {
    {0, "not reported or fully provisioned"}, {1, "resource provisioned"}, {2, "thin provisioned"},
};
constexpr Field kProvisioning[] = {
    {"  Threshold Exponent                    = ", 4, 1, 0, kAll, {}},
    {"  Unmap Command Supported (LBPU)        = ", 5, 1, 7, 0x01, {}},
    {"  Write Same 16 Unmap (LBPWS)           = ", 5, 1, 6, 0x01, {}},
    {"  Write Same 10 Unmap (LBPWS10)         = ", 5, 1, 5, 0x01, {}},
    {"  Provisioning Type                     = ", 6, 1, 0, 0x07, kProvisioningTypes},
};

std::string FieldLine(std::span<const uint8_t> page, const Field& field) {
  uint64_t value = (Number(page, field.First, field.Count) >> field.Shift) & field.Mask;
  std::string line = field.Label + std::to_string(value);
  for (const ValueText& row : field.Texts) {
    if (row.Value == value) return line + " (" + row.Text + ")";
  }
  return line;
}

// Each field that lies wholly inside the page.
void AddFields(std::vector<std::string>& lines, std::span<const uint8_t> page, std::span<const Field> fields) {
  for (const Field& field : fields) {
    if (size_t{field.First} + field.Count <= page.size()) lines.push_back(FieldLine(page, field));
  }
}

// Designator bytes as text: printable ASCII as it is, anything else as '.'.
std::string TextBytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t byte : bytes) text += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
  return text;
}

constexpr const char* kCodeSets[16] = {"reserved", "binary", "ASCII", "UTF-8"};
constexpr const char* kAssociations[4] = {"addressed logical unit", "target port", "target device", "reserved"};
constexpr const char* kDesignatorTypes[16] = {
    "vendor specific",      "T10 vendor ID",     "EUI-64",          "NAA",
    "relative target port", "target port group", "logical unit group", "MD5 logical unit",
    "SCSI name string",     "protocol specific port",
};

const char* Named(const char* text) { return text != nullptr ? text : "reserved"; }

// A long value goes on under its first line, so many bytes a line that it fits
// the screen (a T10 vendor ID or a SCSI name string can run to 255 bytes).
void AddValueLines(std::vector<std::string>& lines, const char* label, std::span<const uint8_t> value,
                   size_t perLine, std::string (*show)(std::span<const uint8_t>)) {
  std::string lead = label;
  for (size_t at = 0; at == 0 || at < value.size(); at += perLine) {
    lines.push_back(lead + show(value.subspan(at, std::min(perLine, value.size() - at))));
    lead = std::string(lead.size(), ' ');
  }
}

// One designator descriptor: 4 header bytes, then the designator itself.
void AddDesignator(std::vector<std::string>& lines, std::span<const uint8_t> descriptor) {
  lines.push_back("  Designator:");
  lines.push_back(std::string("    Code Set        = ") + Named(kCodeSets[descriptor[0] & 0x0F]));
  lines.push_back(std::string("    Association     = ") + kAssociations[(descriptor[1] >> 4) & 0x03]);
  lines.push_back(std::string("    Designator Type = ") + Named(kDesignatorTypes[descriptor[1] & 0x0F]));
  std::span<const uint8_t> value = descriptor.subspan(kHeaderLength);
  AddValueLines(lines, "    Value (hex)     = ", value, 16, console::HexBytes);
  AddValueLines(lines, "    Value (text)    = ", value, 48, TextBytes);
}

void AddDesignators(std::vector<std::string>& lines, std::span<const uint8_t> page) {
  size_t at = kHeaderLength;
  while (at < page.size()) {
    // A descriptor whose header or designator runs past the page ends the list.
    if (at + kHeaderLength > page.size() || at + kHeaderLength + page[at + 3] > page.size()) {
      lines.push_back("  Designator runs past the end of the page");
      return;
    }
    size_t length = kHeaderLength + page[at + 3];
    AddDesignator(lines, page.subspan(at, length));
    at += length;
  }
}

// Any page not decoded here: its bytes after the header, 16 to a line.
void AddDump(std::vector<std::string>& lines, std::span<const uint8_t> page) {
  constexpr size_t kPerLine = 16;
  for (size_t at = kHeaderLength; at < page.size(); at += kPerLine) {
    size_t count = std::min(kPerLine, page.size() - at);
    lines.push_back("  " + console::HexDigits(static_cast<uint32_t>(at), 2) + ": " + console::HexBytes(page.subspan(at, count)));
  }
}

}  // namespace

std::optional<uint8_t> VpdPageCode(const std::string& value) {
  std::string upper;
  for (char c : value) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const PageName& row : kPageNames) {
    if (*row.Abbreviation != '\0' && upper == row.Abbreviation) return row.Code;
  }
  std::string digits = upper;
  if (!digits.empty() && digits.back() == 'H') digits.pop_back();
  if (digits.empty() || digits.size() > 2) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return static_cast<uint8_t>(std::stoul(digits, nullptr, 16));
}

const char* VpdPageName(uint8_t code) {
  for (const PageName& row : kPageNames) {
    if (row.Code == code) return row.Name;
  }
  return "";
}

std::vector<std::string> DecodeVpdPage(std::span<const uint8_t> answer) {
  std::vector<std::string> lines;
  if (answer.size() < kHeaderLength) return lines;
  size_t length = std::min<size_t>(kHeaderLength + Number(answer, 2, 2), answer.size());
  std::span<const uint8_t> page = answer.first(length);
  switch (answer[1]) {
    case 0x83: AddDesignators(lines, page); break;
    case 0xB0: AddFields(lines, page, kBlockLimits); break;
    case 0xB1: AddFields(lines, page, kCharacteristics); break;
    case 0xB2: AddFields(lines, page, kProvisioning); break;
    default: AddDump(lines, page); break;
  }
  return lines;
}

}  // namespace target
