/*
 * Turns fault settings, given as key and value text, into a Faults record, answers lookups on that
 * record and writes it back as text. ApplyFault picks a parser by key, and the parsers report a
 * refused value through the error string and a false return. Opcode sets, block ranges and check
 * conditions add up over repeated calls with the same key, while the numeric settings hold the
 * last value given. Dispatch asks CheckFor about each command it gets past the hang, busy and
 * conflict faults, and FirstMediumError finds where a run of blocks first meets a flawed range.
 */
#include "faults.h"

#include <cstdio>

#include "ini.h"

namespace simdrive {

// A chaos seed of 0 still counts as a fault, since only its presence is tested; a delay of 0 means
// no delay.
bool Faults::Any() const {
  return Hang.any() || Busy.any() || Conflict.any() || Internal.any() || !MediumErrors.empty() || !Checks.empty() || SlowMs != 0 ||
         SpinupMs != 0 || ChaosSeed.has_value();
}

// When several entries name the same opcode, the one added first wins. The pointer leads into
// Checks, so it holds only until that vector changes.
const CheckFault* Faults::CheckFor(uint8_t opcode) const {
  for (const auto& c : Checks) {
    if (c.Opcode == opcode) return &c;
  }
  return nullptr;
}

std::optional<uint64_t> Faults::FirstMediumError(uint64_t first, uint64_t count) const {
  // Without this, first + count - 1 would wrap for block 0 and an empty run would match every
  // range.
  if (count == 0) return std::nullopt;
  const uint64_t last = first + count - 1;
  std::optional<uint64_t> found;
  // The ranges are unsorted and may overlap, so all are looked at and the lowest hit is kept. With
  // the range 1000-1015, a run of 10 blocks from 1010 ends at 1019 and hits at 1010; a run of 10
  // from 995 hits at 1000.
  for (const auto& r : MediumErrors) {
    if (r.Last < first || r.First > last) continue;
    const uint64_t hit = r.First > first ? r.First : first;
    if (!found || hit < *found) found = hit;
  }
  return found;
}

namespace {

constexpr uint64_t kMaxLba = 0xFFFFFFFFull;

// "value" followed by why it is refused.
std::string Refused(std::string_view value, std::string_view why) {
  std::string s;
  // The 3 extra characters are the two quotes and the space.
  s.reserve(value.size() + why.size() + 3);
  s += '"';
  s += value;
  s += "\" ";
  s += why;
  return s;
}

// Items ahead of a refused one are already in the set when this returns false.
bool ParseOpcodes(std::string_view value, std::bitset<256>& set, std::string& error) {
  for (auto item : Split(value, ',')) {
    const auto op = ParseHex(item, 0xFF);
    if (!op) {
      error = Refused(item, "is not an opcode (hexadecimal, like 0x28)");
      return false;
    }
    set.set(*op);
  }
  return true;
}

bool ParseRanges(std::string_view value, std::vector<LbaRange>& ranges, std::string& error) {
  for (auto item : Split(value, ',')) {
    const size_t dash = item.find('-');
    const auto first = ParseNumber(item.substr(0, dash), 0, kMaxLba);
    // A lone number has no dash and becomes a range of one block: 1000 is kept as 1000-1000.
    const auto last = dash == std::string_view::npos ? first : ParseNumber(item.substr(dash + 1), 0, kMaxLba);
    if (!first || !last || *last < *first) {
      error = Refused(item, "is not a block range (FIRST-LAST, like 1000-1015)");
      return false;
    }
    ranges.push_back({*first, *last});
  }
  return true;
}

// OPCODE:KEY/ASC/ASCQ, all hexadecimal, like 0x28:3/11/00.
bool ParseChecks(std::string_view value, std::vector<CheckFault>& checks, std::string& error) {
  for (auto item : Split(value, ',')) {
    const size_t colon = item.find(':');
    const auto parts = Split(colon == std::string_view::npos ? std::string_view{} : item.substr(colon + 1), '/');
    const auto op = ParseHex(item.substr(0, colon), 0xFF);
    std::optional<uint64_t> key, asc, ascq;
    if (parts.size() == 3) {
      // A sense key is four bits wide, hence the lower limit than for the other two codes.
      key = ParseHex(parts[0], 0x0F);
      asc = ParseHex(parts[1], 0xFF);
      ascq = ParseHex(parts[2], 0xFF);
    }
    if (!op || !key || !asc || !ascq) {
      error = Refused(item, "is not OPCODE:KEY/ASC/ASCQ in hexadecimal (like 0x28:3/11/00)");
      return false;
    }
    checks.push_back({static_cast<uint8_t>(*op), static_cast<uint8_t>(*key), static_cast<uint8_t>(*asc),
                      static_cast<uint8_t>(*ascq)});
  }
  return true;
}

bool ParseMs(std::string_view value, uint32_t& out, std::string& error) {
  const auto v = ParseNumber(value, 0, kMaxFaultMs);
  if (!v) {
    error = Refused(value, "is not a number of milliseconds from 0 to " + std::to_string(kMaxFaultMs));
    return false;
  }
  // The value is narrowed to 32 bits, so kMaxFaultMs must fit in them.
  out = static_cast<uint32_t>(*v);
  return true;
}

std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

std::string OpcodeList(const std::bitset<256>& set) {
  std::string out;
  for (unsigned op = 0; op < 256; ++op) {
    if (!set.test(op)) continue;
    if (!out.empty()) out += ", ";
    out += "0x" + Hex2(op);
  }
  return out;
}

}  // namespace

bool ApplyFault(std::string_view key, std::string_view value, Faults& f, std::string& error) {
  // An empty list switches a fault off, so a line can be kept and emptied.
  const bool isList = key == "hang" || key == "busy" || key == "conflict" || key == "internal" ||
                      key == "medium_error" || key == "check";
  if (isList && Trim(value).empty()) return true;
  if (key == "hang") return ParseOpcodes(value, f.Hang, error);
  if (key == "busy") return ParseOpcodes(value, f.Busy, error);
  if (key == "conflict") return ParseOpcodes(value, f.Conflict, error);
  if (key == "internal") return ParseOpcodes(value, f.Internal, error);
  if (key == "medium_error") return ParseRanges(value, f.MediumErrors, error);
  if (key == "check") return ParseChecks(value, f.Checks, error);
  if (key == "slow_ms") return ParseMs(value, f.SlowMs, error);
  if (key == "spinup_ms") return ParseMs(value, f.SpinupMs, error);
  if (key == "chaos") {
    // A refused seed also clears one set earlier.
    f.ChaosSeed = ParseNumber(value, 0, UINT64_MAX);
    if (!f.ChaosSeed) error = Refused(value, "is not a seed (a number)");
    return f.ChaosSeed.has_value();
  }
  error = std::string("unknown fault ").append(
      Refused(key, "(known: hang, busy, conflict, internal, medium_error, check, slow_ms, spinup_ms, chaos)"));
  return false;
}

// Each line has the form key = value that ApplyFault reads, and faults that are not set give no
// line.
std::vector<std::string> DescribeFaults(const Faults& f) {
  std::vector<std::string> lines;
  if (f.Hang.any()) lines.push_back("hang = " + OpcodeList(f.Hang));
  if (f.Busy.any()) lines.push_back("busy = " + OpcodeList(f.Busy));
  if (f.Conflict.any()) lines.push_back("conflict = " + OpcodeList(f.Conflict));
  if (f.Internal.any()) lines.push_back("internal = " + OpcodeList(f.Internal));
  if (!f.MediumErrors.empty()) {
    std::string s = "medium_error = ";
    for (size_t i = 0; i < f.MediumErrors.size(); ++i) {
      if (i > 0) s += ", ";
      s += std::to_string(f.MediumErrors[i].First) + "-" + std::to_string(f.MediumErrors[i].Last);
    }
    lines.push_back(s);
  }
  if (!f.Checks.empty()) {
    std::string s = "check = ";
    for (size_t i = 0; i < f.Checks.size(); ++i) {
      const auto& c = f.Checks[i];
      if (i > 0) s += ", ";
      // The key is written as one digit by dropping the leading zero of Hex2: 3/11/00, not
      // 03/11/00. That loses nothing while keys stay at 0Fh or below, as ParseChecks ensures.
      s += "0x" + Hex2(c.Opcode) + ":" + Hex2(c.Key).substr(1) + "/" + Hex2(c.Asc) + "/" + Hex2(c.Ascq);
    }
    lines.push_back(s);
  }
  if (f.SlowMs != 0) lines.push_back("slow_ms = " + std::to_string(f.SlowMs));
  if (f.SpinupMs != 0) lines.push_back("spinup_ms = " + std::to_string(f.SpinupMs));
  if (f.ChaosSeed) lines.push_back("chaos = " + std::to_string(*f.ChaosSeed));
  return lines;
}

}  // namespace simdrive
