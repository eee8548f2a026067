// The servo as the drive's diagnostics see it: which physical head serves which
// logical head (classes C to H carry a dedicated servo head among their heads),
// the HDA's temperature as it warms after spin-up, and each head's DC offset and
// AC components, which drift with the temperature since the head's last alignment.
#pragma once

#include <cstdint>
#include <optional>

#include "models.h"
#include "nvram.h"

namespace simdrive {

struct HeadLayout {
  uint8_t PhysicalHeads = 0;
  std::optional<uint8_t> ServoHead;  // none: the servo is embedded in the data tracks
};

// The heads the HDA of a class carries; drives of the older classes and of no
// known class have one physical head per logical head and no servo head.
HeadLayout HeadLayoutOf(const ModelInfo& model, uint16_t dataHeads);

// The physical head that serves a logical head: the heads in order, the servo head
// skipped. None for a logical head the HDA has no head for.
std::optional<uint8_t> PhysicalHeadOf(const HeadLayout& layout, uint32_t logicalHead);

// The temperature of the HDA, in 1/256 degree, minutes after spin-up: the room's
// temperature (a little different for every drive) rising towards the running
// temperature.
int32_t HdaTemperature(uint64_t seed, uint32_t minutes);

// What the servo reads of one head on a cylinder at a temperature.
struct HeadReading {
  int8_t DcOffset = 0;  // 1/128 track
  uint8_t Iterations = 0;
  int8_t Ac1 = 0, Ac2 = 0;
};
HeadReading ReadHead(const ServoCalibration& servo, uint8_t physicalHead, uint32_t cylinder, uint32_t cylinders,
                     int32_t temperature);

// The calibration a drive makes the first time it spins up: every head aligned at
// that temperature.
ServoCalibration FactoryCalibration(uint64_t seed, uint8_t physicalHeads, int32_t temperature);

// An alignment of every head at the temperature: the offsets drop to what is left
// after it, and each head counts the passes it took.
void AlignHeads(ServoCalibration& servo, uint32_t cylinders, int32_t temperature);

// The minute count of a head's next alignment after the one at lastMinute, and the
// count by which it must have run; the heads take their turns a minute apart.
uint16_t NextAlignmentMinute(uint16_t lastMinute, uint32_t minutesNow, uint8_t physicalHead);
uint16_t TimeCriticalMinute(uint16_t lastMinute, uint32_t minutesNow, uint8_t physicalHead);

// The revision of the servo processor's program for a class.
uint16_t DspRevision(const ModelInfo& model);

}  // namespace simdrive
