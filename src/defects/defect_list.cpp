/*
 * Turns defects into the bytes of a drive's defect list and back, and into the text lines of a
 * defect file and back. DefectListBuilder packs entries with Append and ends with WriteHeader,
 * which must come after the last Append because it writes the length from the count so far.
 * ParseDefectFile is the counterpart of DefectFileLines and checks the range of a value before it
 * can reach the narrower fields of a list entry.
 */
#include "defects/defect_list.h"

#include <sstream>

#include "console/params.h"
#include "protocol/bytes.h"

namespace defects {

bool DefectListBuilder::Append(const Defect& defect) {
  const size_t at = kDefectListHeader + kDefectEntryLength * Count_;
  if (Count_ >= kMaxDefects || at + kDefectEntryLength > Buffer_.size()) return false;
  // Larger values lose their upper bits here without a message; ParseDefectFile keeps file input
  // within the 24 and 8 bits.
  protocol::PutBe24(Buffer_, at, defect.Cylinder & 0xFFFFFF);
  protocol::PutByte(Buffer_, at + 3, defect.Head & 0xFF);
  protocol::PutBe32(Buffer_, at + 4, defect.Sector);
  ++Count_;
  return true;
}

void DefectListBuilder::WriteHeader() {
  protocol::PutBe16(Buffer_, 0, 0);
  protocol::PutBe16(Buffer_, 2, static_cast<uint32_t>(kDefectEntryLength * Count_));
}

Defect DefectAt(std::span<const uint8_t> list, size_t offset) {
  return {protocol::GetBe24(list, offset), protocol::ByteAt(list, offset + 3), protocol::GetBe32(list, offset + 4)};
}

std::string DefectFileLines(const Defect& defect) {
  // The signed cast turns FFFFFFFFh into -1, the form ParseDefectFile accepts for a whole track.
  return std::to_string(defect.Cylinder) + "\r\n" + std::to_string(defect.Head) + "\r\n" +
         std::to_string(static_cast<int32_t>(defect.Sector)) + "\r\n";
}

namespace {

struct FieldRule {
  const char* What;
  int64_t Minimum, Maximum;
};

// The three lines of a defect, in file order.
constexpr FieldRule kDefectLines[3] = {
    {"cylinder", 0, 0xFFFFFF},
    {"head", 0, 0xFF},
    {"sector", -1, INT32_MAX},  // -1: the whole track
};

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

bool ParseDefectFile(const std::vector<std::string>& lines, const std::string& name, std::vector<Defect>& defects,
                     std::string& error) {
  // Blank lines after the last defect are the end of the file; anywhere else a
  // line out of place would shift every defect after it, so it is refused.
  size_t used = lines.size();
  while (used > 0 && IsBlank(lines[used - 1])) --used;
  // After a failure this still holds the defects before the faulty line, so it is a list only when
  // the result is true.
  defects.clear();
  uint32_t values[3] = {};
  for (size_t i = 0; i < used; ++i) {
    const std::string where = "Error - line " + std::to_string(i + 1) + " of " + name;
    std::istringstream words(lines[i]);
    std::string first;
    words >> first;
    const std::optional<int32_t> number = console::ConvertNumber(first);
    // Position alone decides the field: index 4, the fifth line, gives 4 % 3 = 1, the head of the
    // second defect.
    const FieldRule& rule = kDefectLines[i % 3];
    if (!number) {
      error = where + " is not a number: " + lines[i];
      return false;
    }
    if (*number < rule.Minimum || *number > rule.Maximum) {
      error = where + " is out of range for a " + rule.What + " (" + std::to_string(rule.Minimum) + " - " +
              std::to_string(rule.Maximum) + "): " + first;
      return false;
    }
    values[i % 3] = static_cast<uint32_t>(*number);
    if (i % 3 == 2) {
      if (defects.size() == kMaxDefects) {
        error = "Error - " + name + " holds more than " + std::to_string(kMaxDefects) + " defects";
        return false;
      }
      defects.push_back({values[0], values[1], values[2]});
    }
  }
  if (used % 3 != 0) {
    error = "Error - line " + std::to_string(used + 1) + " of " + name + " is missing: the " +
            kDefectLines[used % 3].What + " of the defect on line " + std::to_string(used - used % 3 + 1);
    return false;
  }
  return true;
}

}  // namespace defects
