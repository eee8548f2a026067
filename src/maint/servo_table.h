// The head-shift table of MHDSHIFT: one row per physical head, from the servo
// values the drive reports per logical head, and the arithmetic that turns them
// into percent of a track and degrees.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "target/target_state.h"

namespace maint {

// The tables hold this many heads; the drive's numbers are kept inside them.
constexpr int kServoHeadSlots = 25;

// The HDA of a model class: its physical heads and the one that reads the servo.
struct ServoHeadLayout {
  int PhysicalHeads;
  int ServoHead;
};
// Classes C to H; the others have no head layout for these diagnostics.
std::optional<ServoHeadLayout> ServoHeadLayoutFor(const target::ModelClass& model);

// DC offsets come in 1/128 track and are shown in percent of a track.
double DcOffsetPercent(int8_t raw);
// The magnitude of the AC components, in percent of a track.
double AcMagnitudePercent(int8_t s1, int8_t s2);
// The phase of the AC components, in degrees from 0 up to 360.
double AcPhaseDegrees(int8_t s1, int8_t s2);
// |DC offset| + AC magnitude, negative with a negative DC offset.
double TotalShift(double dcOffset, double acMagnitude);

struct HeadValues {
  int LogicalHead = -1;  // -1: no logical head is on this physical head
  double DcOffset = 0, AcMagnitude = 0, AcPhase = 0, Total = 0, Delta = 0, LastTemperature = 0;
  uint8_t Iterations = 0;
  int16_t NextAlignment = 0, TimeCritical = 0;
};

class ServoTable {
 public:
  // Logical head j is on physical head p. A physical head outside the layout (or
  // the tables) cannot be shown: the logical head counts as on none.
  HeadValues* Map(int logicalHead, int physicalHead, int physicalHeads);
  // Each head's DC offset against that of the logical head before it; the first
  // logical head is compared with the last.
  void ComputeDeltas();
  const HeadValues& Head(int physicalHead) const { return Heads_[static_cast<size_t>(physicalHead)]; }

 private:
  std::array<HeadValues, kServoHeadSlots> Heads_{};
  std::array<int, kServoHeadSlots> PhysicalOf_ = Unmapped();
  static std::array<int, kServoHeadSlots> Unmapped();
};

// A value with the decimals given, right-aligned in width columns.
std::string FixedPoint(double value, int width, int decimals);

// The row of a physical head: "Servo", "No Head", or its values in columns.
std::string HeadRowText(const ServoTable& table, const ServoHeadLayout& layout, int physicalHead);

}  // namespace maint
