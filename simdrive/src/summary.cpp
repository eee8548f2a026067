// What `drvbench-sim show` prints about a drive.
#include <cstdio>
#include <string>

#include "target.h"

namespace simdrive {

namespace {

// Inserts commas from the right, so positions still to be visited do not shift. For 1234567, i
// starts at 4 and gives 1234,567, then 1 gives 1,234,567; three digits or fewer start at 0 or
// below and stay as they are.
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), 1, ',');
  return digits;
}

// Pads the label to 13 columns so values line up; an empty label makes a continuation line under
// the previous value. The buffer holds 15 characters and the terminator, and a longer label would
// be cut.
void Line(std::string& out, const char* label, const std::string& value) {
  char head[16];
  std::snprintf(head, sizeof head, "%-13s", label);
  out += head;
  out += value;
  out += '\n';
}

std::string ClassText(const Target& t) {
  std::string s = IsRecognised(*t.model) ? std::string("class ") + t.model->classCode
                  : t.model->modern      ? std::string("modern, 4096-byte sectors")
                                         : std::string("no known class");
  if (t.tpVariant) s += ", T/P variant";
  return s;
}

std::string Ranges(const std::vector<CylinderRange>& ranges) {
  if (ranges.empty()) return "none";
  std::string s;
  for (const auto& r : ranges) {
    if (!s.empty()) s += ", ";
    s += std::to_string(r.first) + "-" + std::to_string(r.last);
  }
  return s;
}

}  // namespace

// Needs a target whose model is already set, as LoadTarget does, because ClassText dereferences
// it.
std::string DescribeTarget(const Target& t) {
  const GeometrySpec& g = t.geometry.layout();
  const Identity& id = t.nvram.identity;
  std::string out;
  Line(out, "Drive", t.dir.string());
  Line(out, "Vendor", EncodeInquiryEscapes(t.config.vendor));
  Line(out, "Product", EncodeInquiryEscapes(t.config.product) + "  (" + ClassText(t) + ")");
  Line(out, "Firmware", id.firmwareRevision);
  Line(out, "Serial", id.serial);
  Line(out, "HDA number", id.hdaNumber);
  // The flag, not the number, tells whether an ID is stored, since 0 is itself a valid ID. The low
  // three bits hold the ID, 0 to 7.
  Line(out, "SCSI ID", id.scsiId & kScsiIdSet ? std::to_string(id.scsiId & 0x07) + " (set by CHANGE ID)" : "as jumpered");
  char size[32];
  // Megabytes are decimal: 2,000,000 blocks of 512 bytes print as 1024.0 MB. The cast makes the
  // multiplication floating point.
  std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(t.Blocks()) * t.BlockLength() / 1e6);
  Line(out, "Capacity", Grouped(t.Blocks()) + " blocks of " + std::to_string(t.BlockLength()) + " bytes (" + size + ")");
  Line(out, "Geometry", std::to_string(g.cylinders) + " cylinders, " + std::to_string(g.heads) + " heads, " +
                            std::to_string(g.rpm) + " rpm, spare sectors per track: " +
                            std::to_string(g.spareSectors));
  // This count comes from the geometry, whereas Capacity above follows the current block format,
  // so the two can differ.
  Line(out, "User area", std::to_string(t.geometry.UserCylinders()) + " cylinders, " +
                             Grouped(t.geometry.UserBlocks()) + " blocks");
  Line(out, "Reserved", "cylinders " + Ranges(g.reserved));
  for (size_t i = 0; i < g.zones.size(); ++i) {
    const Zone& z = g.zones[i];
    Line(out, i == 0 ? "Zones" : "",
         std::to_string(i) + ": cylinders " + std::to_string(z.first) + "-" + std::to_string(z.last) + ", " +
             std::to_string(z.sectorsPerTrack) + " sectors per track");
  }
  const auto faults = DescribeFaults(t.config.faults);
  // With no faults the loop below does not run, so this line alone keeps the heading in the
  // listing.
  if (faults.empty()) Line(out, "Faults", "none");
  for (size_t i = 0; i < faults.size(); ++i) Line(out, i == 0 ? "Faults" : "", faults[i]);
  std::string saved;
  for (const auto& [code, bytes] : t.nvram.savedPages) {
    char hex[8];
    // Two hex digits per page code, with a space before all but the first: codes 1 and 8 give 01h
    // 08h.
    std::snprintf(hex, sizeof hex, "%s%02Xh", saved.empty() ? "" : " ", code);
    saved += hex;
  }
  Line(out, "Saved pages", saved.empty() ? "none (factory defaults)" : saved);
  Line(out, "Defects", "primary " + std::to_string(t.nvram.primaryDefects.size()) + ", grown " +
                           std::to_string(t.nvram.grownDefects.size()));
  return out;
}

}  // namespace simdrive
