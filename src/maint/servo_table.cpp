#include "maint/servo_table.h"

#include <cmath>
#include <cstdio>

#include "console/format.h"

namespace maint {

namespace {

struct ClassLayout {
  char ClassCode;
  ServoHeadLayout Layout;
};

// Each pair is the head count, then the servo head counted from 0: class E has heads 0 to 13 and
// head 7 is the servo.
constexpr ClassLayout kClassLayouts[] = {
    {'C', {20, 19}}, {'D', {10, 9}}, {'E', {14, 7}}, {'F', {19, 9}}, {'G', {20, 9}}, {'H', {10, 5}},
};

constexpr double kRadiansToDegrees = 57.29577951;
constexpr double kPi = 3.14159265358979323846;

std::string Number(int64_t value, size_t width) { return console::RightAligned(console::Decimal(value), width); }

}  // namespace

std::string FixedPoint(double value, int width, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
  return text;
}

std::optional<ServoHeadLayout> ServoHeadLayoutFor(const target::ModelClass& model) {
  for (const ClassLayout& row : kClassLayouts) {
    if (model.Is(row.ClassCode)) return row.Layout;
  }
  return std::nullopt;
}

double DcOffsetPercent(int8_t raw) { return 100.0 * raw / 128.0; }

double AcMagnitudePercent(int8_t s1, int8_t s2) {
  // For s1 = 12 and s2 = 16, a = 3 and b = 4, so the magnitude is 100 * 5 / 128, about 3.9
  // percent.
  const double a = s1 / 4.0, b = s2 / 4.0;
  return 100.0 * std::sqrt(a * a + b * b) / 128.0;
}

// arctan(s1 / s2), turned into the half plane s2 lies in and then into 0 to 2 pi.
// With s2 = 0 the ratio has no value; the phase is then the limit it tends to,
// 90 degrees for a positive s1 and 270 for a negative one (0 when both are 0 and
// there is no AC component at all).
double AcPhaseDegrees(int8_t s1, int8_t s2) {
  double theta;
  if (s2 == 0) {
    theta = s1 > 0 ? kPi / 2 : s1 < 0 ? 3 * kPi / 2 : 0.0;
  } else {
    // The arctangent alone gives -90 to 90 degrees: 1 and -1 give -45, then 135; -1 and 1 give
    // -45, then 315.
    theta = std::atan(static_cast<double>(s1) / s2);
    if (s2 < 0) theta += kPi;
    if (theta < 0) theta += 2 * kPi;
  }
  return theta * kRadiansToDegrees;
}

double TotalShift(double dcOffset, double acMagnitude) {
  const double total = std::fabs(dcOffset) + acMagnitude;
  return dcOffset < 0 ? -total : total;
}

std::array<int, kServoHeadSlots> ServoTable::Unmapped() {
  std::array<int, kServoHeadSlots> none;
  none.fill(-1);
  return none;
}

HeadValues* ServoTable::Map(int logicalHead, int physicalHead, int physicalHeads) {
  if (logicalHead < 0 || logicalHead >= kServoHeadSlots) return nullptr;
  if (physicalHead < 0 || physicalHead >= physicalHeads || physicalHead >= kServoHeadSlots) return nullptr;
  PhysicalOf_[static_cast<size_t>(logicalHead)] = physicalHead;
  HeadValues& head = Heads_[static_cast<size_t>(physicalHead)];
  head.LogicalHead = logicalHead;
  return &head;
}

void ServoTable::ComputeDeltas() {
  int previous = -1;
  for (int j = kServoHeadSlots - 1; j >= 0 && previous < 0; --j) previous = PhysicalOf_[static_cast<size_t>(j)];
  for (int p : PhysicalOf_) {
    if (p < 0) continue;
    Heads_[static_cast<size_t>(p)].Delta =
        std::fabs(Heads_[static_cast<size_t>(p)].DcOffset - Heads_[static_cast<size_t>(previous)].DcOffset);
    previous = p;
  }
}

std::string HeadRowText(const ServoTable& table, const ServoHeadLayout& layout, int physicalHead) {
  if (physicalHead == layout.ServoHead) return "Servo";
  const HeadValues& h = table.Head(physicalHead);
  if (h.LogicalHead < 0) return "No Head";
  std::string row = " " + Number(physicalHead, 2);
  row += "    " + Number(h.LogicalHead, 2);
  row += "  " + FixedPoint(h.DcOffset, 6, 1);
  row += "   " + Number(h.Iterations, 3);
  row += "  " + FixedPoint(h.AcMagnitude, 6, 1);
  row += "    " + FixedPoint(h.AcPhase, 6, 1);
  row += "  " + FixedPoint(h.Total, 6, 1);
  row += "  " + FixedPoint(h.Delta, 6, 1);
  row += "   " + FixedPoint(h.LastTemperature, 4, 1);
  row += "  " + Number(h.NextAlignment, 4);
  row += "  " + Number(h.TimeCritical, 4);
  return row;
}

}  // namespace maint
