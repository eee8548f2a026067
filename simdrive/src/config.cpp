/*
 * Turns the text of drive.ini into a checked DriveConfig and writes a DriveConfig back as such
 * text. Reading goes in stages: the lines are parsed, each key is matched against a table of known
 * keys, the [drive] values are converted, and the geometry is then read or derived from the
 * product's model and tried out by building it. The small parsers share one convention: they
 * return false with a reason in the error string, and an absent optional key counts as success and
 * leaves the default alone. The writer uses the same keys and words the reader accepts, so a
 * change to one side needs the matching change to the other.
 */
#include "config.h"

#include <charconv>
#include <map>
#include <set>

#include "ini.h"
#include "models.h"

namespace simdrive {

bool CheckInquiryText(std::string_view text, size_t width, const char* what, std::string& error) {
  // The empty case has to be refused first, because front() and back() further down are undefined
  // on an empty text.
  if (text.empty() || text.size() > width) {
    error = std::string(what) + " must be 1 to " + std::to_string(width) + " characters";
    return false;
  }
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) {
      error = std::string(what) + " must be printable ASCII";
      return false;
    }
  }
  if (text.front() == ' ' || text.back() == ' ') {
    error = std::string(what) + " must not begin or end with a blank";
    return false;
  }
  return true;
}

std::optional<std::string> DecodeInquiryEscapes(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      bytes.push_back('\\');
      ++i;
    } else {
      // \xHH: exactly two hexadecimal digits.
      if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
      const char* digits = text.data() + i + 2;
      unsigned value = 0;
      // Conversion stops at the first character that is not a hexadecimal digit, so comparing the
      // end pointer catches a bad second digit: for \x4G it stops after the 4. Two digits give at
      // most FFh, which fits the byte.
      if (std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2) return std::nullopt;
      bytes.push_back(static_cast<char>(value));
      // Three here and one from the loop step over the four characters of the escape.
      i += 3;
    }
  }
  return bytes;
}

// Decoding the result gives back the same bytes, though not always the same spelling: \x41 decodes
// to A, which is written as a plain A.
std::string EncodeInquiryEscapes(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned, since a negative char shifted right by 4 would index before the
  // start of kDigits.
  for (unsigned char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7E) {
      // The high half comes first: for byte 1Fh, c >> 4 is 1 and c & 15 is 15, giving \x1F.
      out += {'\\', 'x', kDigits[c >> 4], kDigits[c & 15]};
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

namespace {

// Keys each section may hold; those marked repeatable may appear on several lines.
struct KeyRule {
  const char* Section;
  const char* Key;
  // In [faults] this lets a key be applied once per line; in the other sections it sends the line
  // to the list of zones.
  bool Repeatable;
};

// A key that is not listed here is refused as unknown, so a new key needs a row as well as the
// code that reads it. Outside [faults], zone must stay the one repeatable key, because
// ReadDriveConfig treats any other as a zone line too.
constexpr KeyRule kKeys[] = {
    {"drive", "vendor", false},           {"drive", "product", false},
    {"drive", "blocks", false},           {"drive", "block_length", false},
    {"drive", "timing", false},           {"drive", "sense", false},
    {"drive", "absent_pages", false},
    {"geometry", "cylinders", false},     {"geometry", "heads", false},
    {"geometry", "rpm", false},           {"geometry", "sector_overhead", false},
    {"geometry", "spare_sectors", false}, {"geometry", "reserved", false},
    {"geometry", "zone", true},           {"faults", "hang", true},
    {"faults", "busy", true},             {"faults", "conflict", true},
    {"faults", "medium_error", true},     {"faults", "check", true},
    {"faults", "slow_ms", false},         {"faults", "spinup_ms", false},
    {"faults", "chaos", false},           {"faults", "internal", true},
};

// The section has to match as well as the key, so rpm under [drive] is as unknown as a misspelt
// word. Null means no rule.
const KeyRule* FindRule(const IniEntry& e) {
  for (const auto& r : kKeys) {
    if (e.Section == r.Section && e.Key == r.Key) return &r;
  }
  return nullptr;
}

std::string At(const IniEntry& e, const std::string& why) { return "line " + std::to_string(e.Line) + ": " + why; }

// An inquiry text of drive.ini: the line itself printable, with no blank at either
// end; the bytes it stands for 1 to width of them.
bool ParseInquiryText(const IniEntry& e, size_t width, const char* what, std::string& out, std::string& error) {
  std::optional<std::string> bytes = DecodeInquiryEscapes(e.Value);
  if (!bytes) {
    error = At(e, std::string(what) + " holds a \\ that is not \\xHH or \\\\");
    return false;
  }
  // The width limits the decoded bytes, not the characters in the file: \x07\x07 is eight
  // characters long but counts as two.
  if (bytes->empty() || bytes->size() > width) {
    error = std::string(what) + " must be 1 to " + std::to_string(width) + " characters";
    return false;
  }
  // Given its own length as the width, the raw text cannot fail the length test, so this checks
  // just for printable characters and blanks at the ends. A blank written as \x20 at the end
  // passes, because the raw text then ends in a 0.
  if (!CheckInquiryText(e.Value, e.Value.size(), what, error)) return false;
  out = std::move(*bytes);
  return true;
}

// The single-valued keys of one section, looked up by name.
using Section = std::map<std::string, const IniEntry*>;

// Works in uint64_t whatever the size of the final field; the bounds passed in are what make the
// caller's later narrowing casts lossless. On failure `out` keeps its old value.
bool Number(const Section& s, const char* key, uint64_t min, uint64_t max, uint64_t& out, std::string& error) {
  auto it = s.find(key);
  if (it == s.end()) return true;  // absent: the caller's default stays
  const auto v = ParseNumber(it->second->Value, min, max);
  if (!v) {
    error = At(*it->second, std::string(key) + " must be a number from " + std::to_string(min) + " to " +
                                std::to_string(max));
    return false;
  }
  out = *v;
  return true;
}

// A key that takes one of two words: `out` becomes whether it is the first.
bool EitherWord(const Section& s, const char* key, const char* first, const char* second, bool& out,
                std::string& error) {
  auto it = s.find(key);
  if (it == s.end()) return true;  // absent: the caller's default stays
  const std::string& word = it->second->Value;
  if (word != first && word != second) {
    error = At(*it->second, std::string(key) + " must be \"" + first + "\" or \"" + second + "\"");
    return false;
  }
  out = word == first;
  return true;
}

// A list of mode page codes (hexadecimal, 00h to 3Fh).
bool PageCodes(const Section& s, const char* key, std::bitset<64>& out, std::string& error) {
  auto it = s.find(key);
  if (it == s.end()) return true;  // absent: the caller's default stays
  for (auto item : Split(it->second->Value, ',')) {
    // The limit 3Fh keeps the code inside the 64 bits of the set, where set() would otherwise
    // throw.
    const auto code = ParseHex(item, 0x3F);
    if (!code) {
      error = At(*it->second, std::string(key) + ": \"" + std::string(item) + "\" is not a page code (00 to 3F)");
      return false;
    }
    // A code listed twice just sets the same bit again.
    out.set(*code);
  }
  return true;
}

// Lists the codes in ascending order, whatever order they were given in.
std::string PageCodeList(const std::bitset<64>& codes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string list;
  for (size_t code = 0; code < codes.size(); ++code) {
    if (!codes.test(code)) continue;
    if (!list.empty()) list += ", ";
    // Two digits are enough because the highest code is 3Fh; code 10 comes out as 0x0A.
    list += {'0', 'x', kDigits[code >> 4], kDigits[code & 0xF]};
  }
  return list;
}

bool ParseZone(const IniEntry& e, Zone& zone, std::string& error) {
  // FIRST-LAST SECTORS
  const std::string_view v = e.Value;
  const size_t dash = v.find('-');
  // The search for the blank starts at the dash, so a blank before the dash is not taken for the
  // one that ends the second number. Otherwise blank - dash - 1 below would wrap round.
  const size_t blank = v.find_first_of(" \t", dash == std::string_view::npos ? 0 : dash);
  // These stay empty when the dash or the blank is missing, so a malformed line and a number out
  // of range end in the same error.
  std::optional<uint64_t> first, last, spt;
  if (dash != std::string_view::npos && blank != std::string_view::npos) {
    first = ParseNumber(v.substr(0, dash), 0, 0xFFFFFF);
    // For "0-624 108" the dash is at 1 and the blank at 5, so this takes 5 - 1 - 1 = 3 characters
    // from position 2, which is 624.
    last = ParseNumber(v.substr(dash + 1, blank - dash - 1), 0, 0xFFFFFF);
    spt = ParseNumber(v.substr(blank), 1, 0xFFFF);
  }
  if (!first || !last || !spt) {
    error = At(e, "a zone is \"FIRST-LAST SECTORS\": its cylinders and physical sectors per track");
    return false;
  }
  zone = {static_cast<uint32_t>(*first), static_cast<uint32_t>(*last), static_cast<uint16_t>(*spt)};
  return true;
}

bool ParseReserved(const IniEntry& e, std::vector<CylinderRange>& out, std::string& error) {
  // A reserved line replaces what the list held before; an empty value or "none" therefore leaves
  // it empty and still succeeds.
  out.clear();
  const std::string_view v = Trim(e.Value);
  if (v.empty() || v == "none") return true;
  for (auto item : Split(v, ',')) {
    const size_t dash = item.find('-');
    const auto first = ParseNumber(item.substr(0, dash), 0, 0xFFFFFF);
    // A single cylinder without a dash is a range of one: 7 becomes 7 to 7. In that case the
    // substr above has taken the whole item, since its length is npos.
    const auto last = dash == std::string_view::npos ? first : ParseNumber(item.substr(dash + 1), 0, 0xFFFFFF);
    if (!first || !last) {
      error = At(e, "reserved is a list of cylinder ranges, like 0-5, 2498-2499");
      return false;
    }
    out.push_back({static_cast<uint32_t>(*first), static_cast<uint32_t>(*last)});
  }
  return true;
}

// Cylinders, heads and at least one zone have to be given, because they have no default; the rest
// falls back on the model.
bool ReadGeometry(const Section& s, const std::vector<const IniEntry*>& zones, const ModelInfo& model,
                  GeometrySpec& g, std::string& error) {
  for (const char* required : {"cylinders", "heads"}) {
    if (!s.count(required)) {
      error = std::string("[geometry] has no \"") + required + "\"";
      return false;
    }
  }
  if (zones.empty()) {
    error = "[geometry] has no \"zone\" line";
    return false;
  }
  // The model's values are put in first, and Number overwrites them just for the keys that are
  // present.
  uint64_t cylinders = 0, heads = 0, rpm = model.Rpm, overhead = model.SectorOverhead, spare = model.SpareSectors;
  if (!Number(s, "cylinders", 1, 0xFFFFFF, cylinders, error) || !Number(s, "heads", 1, 255, heads, error) ||
      !Number(s, "rpm", 1000, 20000, rpm, error) || !Number(s, "sector_overhead", 0, 1024, overhead, error) ||
      !Number(s, "spare_sectors", 0, 255, spare, error)) {
    return false;
  }
  // The upper bounds given to Number above fit these fields, so none of the casts cuts a value
  // off.
  g.Cylinders = static_cast<uint32_t>(cylinders);
  g.Heads = static_cast<uint16_t>(heads);
  g.Rpm = static_cast<uint16_t>(rpm);
  g.SectorOverhead = static_cast<uint16_t>(overhead);
  g.SpareSectors = static_cast<uint16_t>(spare);
  g.Zones.clear();
  for (const IniEntry* e : zones) {
    Zone z;
    if (!ParseZone(*e, z, error)) return false;
    g.Zones.push_back(z);
  }
  // Without a reserved key the list in `g` is left as it came in.
  if (auto it = s.find("reserved"); it != s.end() && !ParseReserved(*it->second, g.Reserved, error)) return false;
  return true;
}

}  // namespace

// Builds everything in a local configuration and hands it over at the very end, so a file that is
// refused leaves the caller's `config` as it was.
bool ReadDriveConfig(std::string_view text, DriveConfig& config, std::string& error) {
  std::vector<IniEntry> entries;
  if (!ParseIni(text, entries, error)) return false;

  // The sections and the zone list point into `entries`, which must therefore not change or go
  // away while they are in use.
  std::map<std::string, Section> sections;
  std::vector<const IniEntry*> zones;
  // Kept apart from `sections`, where zone lines are not entered and where looking up a name
  // creates it. A [geometry] holding nothing but zone lines still counts as given, and is then
  // refused for its missing cylinders.
  std::set<std::string> seenSections;
  DriveConfig c;
  for (const auto& e : entries) {
    const KeyRule* rule = FindRule(e);
    if (rule == nullptr) {
      error = At(e, "unknown key \"" + e.Key + "\" in [" + e.Section + "]");
      return false;
    }
    seenSections.insert(e.Section);
    if (e.Section == "faults") {
      std::string why;
      if (!rule->Repeatable && sections["faults"].count(e.Key)) {
        error = At(e, "\"" + e.Key + "\" is given twice");
        return false;
      }
      // For a repeatable key this keeps the last line alone, which loses nothing: the values
      // themselves gather in c.Faults through ApplyFault, in file order. The entry serves to
      // notice a single-valued key given twice.
      sections["faults"][e.Key] = &e;
      if (!ApplyFault(e.Key, e.Value, c.Faults, why)) {
        error = At(e, e.Key + ": " + why);
        return false;
      }
    } else if (rule->Repeatable) {
      zones.push_back(&e);
    } else if (!sections[e.Section].emplace(e.Key, &e).second) {
      error = At(e, "\"" + e.Key + "\" is given twice");
      return false;
    }
  }

  // If the file has no [drive] section this creates an empty one, and the check below then reports
  // the missing vendor.
  const Section& drive = sections["drive"];
  // Once these three are known to be present, the calls to at() below cannot throw.
  for (const char* required : {"vendor", "product", "blocks"}) {
    if (!drive.count(required)) {
      error = std::string("[drive] has no \"") + required + "\"";
      return false;
    }
  }
  if (!ParseInquiryText(*drive.at("vendor"), 8, "vendor", c.Vendor, error) ||
      !ParseInquiryText(*drive.at("product"), 16, "product", c.Product, error)) {
    return false;
  }
  uint64_t blocks = 0, blockLength = 512;
  if (!Number(drive, "blocks", 1, kMaxBlocks, blocks, error) ||
      !Number(drive, "block_length", kMinBlockLength, kMaxBlockLength, blockLength, error)) {
    return false;
  }
  if (blockLength % 2 != 0) {
    error = "block_length must be even";
    return false;
  }
  c.Blocks = blocks;
  c.BlockLength = static_cast<uint16_t>(blockLength);
  // EitherWord reports whether the first word, "fixed", was given, which is the opposite of
  // DescriptorSense. The flag is inverted on the way in and again on the way out, so an absent key
  // keeps the default.
  bool fixedSense = !c.DescriptorSense;
  if (!EitherWord(drive, "timing", "mechanical", "none", c.MechanicalTiming, error) ||
      !EitherWord(drive, "sense", "fixed", "descriptor", fixedSense, error)) {
    return false;
  }
  c.DescriptorSense = !fixedSense;
  if (!PageCodes(drive, "absent_pages", c.AbsentPages, error)) return false;

  // The model is chosen by the decoded product text, so this has to come after ParseInquiryText.
  // It supplies the defaults for a [geometry] section, or the whole geometry when there is none.
  const ModelInfo& model = ModelForProduct(c.Product);
  if (seenSections.count("geometry")) {
    if (!ReadGeometry(sections["geometry"], zones, model, c.Geometry, error)) return false;
  } else if (!NativeGeometry(model, IsTPVariant(c.Product), IsMakerVendor(c.Vendor), c.BlockLength, c.Blocks,
                             c.Geometry, error)) {
    return false;
  }
  // Built to prove that the specification works and to count its blocks, then dropped; the
  // configuration keeps just the specification.
  Geometry geometry;
  if (!Geometry::Build(c.Geometry, geometry, error)) {
    error = "[geometry]: " + error;
    return false;
  }
  // Fewer blocks than the geometry offers are accepted, and so is an exact match.
  if (geometry.UserBlocks() < c.Blocks) {
    error = "[drive] blocks (" + std::to_string(c.Blocks) + ") exceed the " + std::to_string(geometry.UserBlocks()) +
            " user blocks of the geometry";
    return false;
  }
  config = std::move(c);
  return true;
}

// Writes the geometry out in full even when it was derived from the model, so reading the text
// again takes the [geometry] path and no longer depends on the model's native layout.
std::string WriteDriveConfig(const DriveConfig& c) {
  const GeometrySpec& g = c.Geometry;
  std::string out;
  out += "# A simulated drive of the ZQ family (drvbench-sim).\n";
  out += "# Lines are \"key = value\"; lines starting with # or ; are comments.\n";
  out += "# Numbers are decimal, or hexadecimal after 0x.\n\n";
  out += "[drive]\n";
  // Escaping keeps the value on its line: a line feed in the vendor text is written as \x0A
  // instead of breaking the file in two.
  out += "vendor = " + EncodeInquiryEscapes(c.Vendor) + "\n";
  out += "product = " + EncodeInquiryEscapes(c.Product) + "\n";
  out += "# logical blocks reported by READ CAPACITY, and their length in bytes\n";
  out += "blocks = " + std::to_string(c.Blocks) + "\n";
  out += "block_length = " + std::to_string(c.BlockLength) + "\n";
  out += "# mechanical: requests take the time seeks, rotation and transfer would;\n";
  out += "# none: they complete as fast as the media file is served\n";
  out += "timing = ";
  // These words must stay the ones EitherWord accepts for this key in ReadDriveConfig.
  out += c.MechanicalTiming ? "mechanical" : "none";
  out += "\n";
  // Written only when set, so the drives of the family keep the file they always had.
  if (c.DescriptorSense) out += "# sense data in descriptor format (72h) instead of fixed (70h)\nsense = descriptor\n";
  if (c.AbsentPages.any()) out += "# mode pages the drive does not have\nabsent_pages = " + PageCodeList(c.AbsentPages) + "\n";
  out += "\n";
  out += "[geometry]\n";
  out += "# physical cylinders (reserved ones included) and data heads\n";
  out += "cylinders = " + std::to_string(g.Cylinders) + "\n";
  out += "heads = " + std::to_string(g.Heads) + "\n";
  out += "rpm = " + std::to_string(g.Rpm) + "\n";
  out += "# raw bytes per sector beyond the data; spare sectors at the end of every track\n";
  out += "sector_overhead = " + std::to_string(g.SectorOverhead) + "\n";
  out += "spare_sectors = " + std::to_string(g.SpareSectors) + "\n";
  out += "# cylinders the drive keeps for itself (defect lists, logs, spare and maintenance tracks)\n";
  std::string reserved;
  for (const auto& r : g.Reserved) {
    if (!reserved.empty()) reserved += ", ";
    // Both ends are written even for a single cylinder: 7 to 7 gives 7-7, which ParseReserved
    // reads as the same range.
    reserved += std::to_string(r.First) + "-" + std::to_string(r.Last);
  }
  out += "reserved = " + (reserved.empty() ? std::string("none") : reserved) + "\n";
  out += "# recording zones: FIRST-LAST cylinders, physical sectors per track\n";
  // One line per zone in the order of the list, in the form ParseZone takes apart.
  for (const auto& z : g.Zones) {
    out += "zone = " + std::to_string(z.First) + "-" + std::to_string(z.Last) + " " +
           std::to_string(z.SectorsPerTrack) + "\n";
  }
  out += "\n[faults]\n";
  // The leading # keeps these samples inactive; without it they would be read as real faults.
  out += "# hang = 0x28               opcodes that never complete\n";
  out += "# busy = 0x2A, 0x2F         opcodes answered with BUSY\n";
  out += "# conflict = 0x28           opcodes answered with RESERVATION CONFLICT\n";
  out += "# medium_error = 1000-1015  blocks that cannot be read\n";
  out += "# check = 0x28:3/11/00      OPCODE:KEY/ASC/ASCQ answered with CHECK CONDITION\n";
  out += "# slow_ms = 50              added to every request\n";
  out += "# spinup_ms = 5000          from power or START to ready\n";
  out += "# chaos = 1                 every answer drawn at random from this seed\n";
  // The faults that are actually set follow the samples as live lines.
  for (const auto& line : DescribeFaults(c.Faults)) out += line + "\n";
  return out;
}

}  // namespace simdrive
