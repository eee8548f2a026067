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
  std::string s = IsRecognised(*t.Model) ? std::string("class ") + t.Model->ClassCode
                  : t.Model->Modern      ? std::string("modern, 4096-byte sectors")
                                         : std::string("no known class");
  if (t.TpVariant) s += ", T/P variant";
  return s;
}

std::string Ranges(const std::vector<CylinderRange>& ranges) {
  if (ranges.empty()) return "none";
  std::string s;
  for (const auto& r : ranges) {
    if (!s.empty()) s += ", ";
    s += std::to_string(r.First) + "-" + std::to_string(r.Last);
  }
  return s;
}

}  // namespace

std::string DescribeTarget(const Target& t) {
  const GeometrySpec& g = t.Geometry.Layout();
  const Identity& id = t.Nvram.Identity;
  std::string out;
  Line(out, "Drive", t.Dir.string());
  Line(out, "Vendor", EncodeInquiryEscapes(t.Config.Vendor));
  Line(out, "Product", EncodeInquiryEscapes(t.Config.Product) + "  (" + ClassText(t) + ")");
  Line(out, "Firmware", id.FirmwareRevision);
  Line(out, "Serial", id.Serial);
  Line(out, "HDA number", id.HdaNumber);
  Line(out, "SCSI ID", id.ScsiId & kScsiIdSet ? std::to_string(id.ScsiId & 0x07) + " (set by CHANGE ID)" : "as jumpered");
  char size[32];
  std::snprintf(size, sizeof size, "%.1f MB", static_cast<double>(t.Blocks()) * t.BlockLength() / 1e6);
  Line(out, "Capacity", Grouped(t.Blocks()) + " blocks of " + std::to_string(t.BlockLength()) + " bytes (" + size + ")");
  Line(out, "Geometry", std::to_string(g.Cylinders) + " cylinders, " + std::to_string(g.Heads) + " heads, " +
                            std::to_string(g.Rpm) + " rpm, spare sectors per track: " +
                            std::to_string(g.SpareSectors));
  Line(out, "User area", std::to_string(t.Geometry.UserCylinders()) + " cylinders, " +
                             Grouped(t.Geometry.UserBlocks()) + " blocks");
  Line(out, "Reserved", "cylinders " + Ranges(g.Reserved));
  for (size_t i = 0; i < g.Zones.size(); ++i) {
    const Zone& z = g.Zones[i];
    Line(out, i == 0 ? "Zones" : "",
         std::to_string(i) + ": cylinders " + std::to_string(z.First) + "-" + std::to_string(z.Last) + ", " +
             std::to_string(z.SectorsPerTrack) + " sectors per track");
  }
  const auto faults = DescribeFaults(t.Config.Faults);
  if (faults.empty()) Line(out, "Faults", "none");
  for (size_t i = 0; i < faults.size(); ++i) Line(out, i == 0 ? "Faults" : "", faults[i]);
  std::string saved;
  for (const auto& [code, bytes] : t.Nvram.SavedPages) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%s%02Xh", saved.empty() ? "" : " ", code);
    saved += hex;
  }
  Line(out, "Saved pages", saved.empty() ? "none (factory defaults)" : saved);
  Line(out, "Defects", "primary " + std::to_string(t.Nvram.PrimaryDefects.size()) + ", grown " +
                           std::to_string(t.Nvram.GrownDefects.size()));
  return out;
}

}  // namespace simdrive
