#include "servo.h"

#include <algorithm>
#include <cmath>

namespace simdrive {

namespace {

// The HDAs of classes C to H: physical heads and the one that reads the servo
// surface.
struct ClassHeads {
  char ClassCode;
  uint8_t PhysicalHeads;
  uint8_t ServoHead;
};

constexpr ClassHeads kClassHeads[] = {
    {'C', 20, 19}, {'D', 10, 9}, {'E', 14, 7}, {'F', 19, 9}, {'G', 20, 9}, {'H', 10, 5},
};

uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A head's own character, the same for the life of the drive: how far its offset
// moves per degree, across the stroke, and the AC components of its track following.
struct HeadCharacter {
  double Thermal;  // 1/128 track per degree
  int Radial;      // 1/128 track from the outer to the inner edge of the stroke (even)
  int Ac1, Ac2;
  int FactoryOffset;
  uint8_t FactoryIterations;
};

HeadCharacter CharacterOf(uint64_t seed, uint8_t head) {
  const uint64_t h = Mix(seed ^ (uint64_t{head} + 1) * 0x100000001B3ull);
  return HeadCharacter{
      static_cast<double>(static_cast<int>(h % 41) - 20) / 10.0,
      2 * static_cast<int>((h >> 8) % 9) - 8,
      static_cast<int>((h >> 16) % 33) - 16,
      static_cast<int>((h >> 24) % 33) - 16,
      static_cast<int>((h >> 32) % 49) - 24,
      static_cast<uint8_t>(3 + (h >> 40) % 7),
  };
}

int8_t ClampSigned(double value) { return static_cast<int8_t>(std::clamp(std::lround(value), -128L, 127L)); }

// Where a cylinder lies across the stroke: -1/2 at the outer edge, +1/2 at the inner.
double Across(uint32_t cylinder, uint32_t cylinders) {
  return cylinders > 1 ? static_cast<double>(cylinder) / (cylinders - 1) - 0.5 : 0.0;
}

constexpr double kRunningRise = 14.0;  // degrees above the room once warm
constexpr double kWarmUpMinutes = 20.0;

}  // namespace

HeadLayout HeadLayoutOf(const ModelInfo& model, uint16_t dataHeads) {
  for (const ClassHeads& row : kClassHeads) {
    if (row.ClassCode == model.ClassCode) return HeadLayout{row.PhysicalHeads, row.ServoHead};
  }
  return HeadLayout{static_cast<uint8_t>(std::min<uint16_t>(dataHeads, 255)), std::nullopt};
}

std::optional<uint8_t> PhysicalHeadOf(const HeadLayout& layout, uint32_t logicalHead) {
  uint32_t physical = logicalHead;
  if (layout.ServoHead && physical >= *layout.ServoHead) ++physical;
  if (physical >= layout.PhysicalHeads) return std::nullopt;
  return static_cast<uint8_t>(physical);
}

int32_t HdaTemperature(uint64_t seed, uint32_t minutes) {
  const double room = 28.0 + static_cast<double>(Mix(seed) % 300) / 100.0;
  const double degrees = room + kRunningRise * (1.0 - std::exp(-static_cast<double>(minutes) / kWarmUpMinutes));
  return static_cast<int32_t>(std::lround(degrees * 256.0));
}

HeadReading ReadHead(const ServoCalibration& servo, uint8_t physicalHead, uint32_t cylinder, uint32_t cylinders,
                     int32_t temperature) {
  if (physicalHead >= servo.Heads.size()) return {};
  const HeadCalibration& cal = servo.Heads[physicalHead];
  const HeadCharacter c = CharacterOf(servo.Seed, physicalHead);
  const double warmer = (temperature - cal.Temperature) / 256.0;
  HeadReading r;
  r.DcOffset = ClampSigned(cal.Offset + c.Thermal * warmer + c.Radial * Across(cylinder, cylinders));
  r.Iterations = cal.Iterations;
  r.Ac1 = ClampSigned(c.Ac1 + 0.5 * warmer);
  r.Ac2 = ClampSigned(c.Ac2 - 0.25 * warmer);
  return r;
}

ServoCalibration FactoryCalibration(uint64_t seed, uint8_t physicalHeads, int32_t temperature) {
  ServoCalibration servo;
  servo.Seed = seed;
  for (uint8_t p = 0; p < physicalHeads; ++p) {
    const HeadCharacter c = CharacterOf(seed, p);
    servo.Heads.push_back(HeadCalibration{static_cast<int16_t>(temperature), static_cast<int8_t>(c.FactoryOffset),
                                          c.FactoryIterations});
  }
  return servo;
}

// The heads are aligned on cylinder 0: there the offset drops to a small residue;
// across the stroke each head keeps its own slope.
void AlignHeads(ServoCalibration& servo, uint32_t cylinders, int32_t temperature) {
  for (size_t p = 0; p < servo.Heads.size(); ++p) {
    const uint8_t head = static_cast<uint8_t>(p);
    const HeadReading before = ReadHead(servo, head, 0, cylinders, temperature);
    const HeadCharacter c = CharacterOf(servo.Seed, head);
    HeadCalibration& cal = servo.Heads[p];
    // The further off the head was, the more passes it takes; a little is always left.
    const uint64_t h = Mix(servo.Seed ^ Mix(static_cast<uint64_t>(temperature) * 31 + p));
    const int residue = static_cast<int>(h % 5) - 2;
    cal.Offset = static_cast<int8_t>(residue - c.Radial * Across(0, cylinders));
    cal.Iterations = static_cast<uint8_t>(2 + std::min(13, std::abs(before.DcOffset) / 6));
    cal.Temperature = static_cast<int16_t>(temperature);
  }
}

uint16_t NextAlignmentMinute(uint16_t lastMinute, uint32_t minutesNow, uint8_t physicalHead) {
  // Alignments come often while the HDA warms up, then every half hour.
  const uint32_t interval = minutesNow < 60 ? 10 : 30;
  return static_cast<uint16_t>(lastMinute + interval + physicalHead % 3);
}

uint16_t TimeCriticalMinute(uint16_t lastMinute, uint32_t minutesNow, uint8_t physicalHead) {
  return static_cast<uint16_t>(NextAlignmentMinute(lastMinute, minutesNow, physicalHead) + 5);
}

uint16_t DspRevision(const ModelInfo& model) {
  const uint8_t generation = IsRecognised(model) ? static_cast<uint8_t>(0x20 + (model.ClassCode - 'A')) : 0x10;
  return static_cast<uint16_t>(generation << 8 | 0x11);
}

}  // namespace simdrive
