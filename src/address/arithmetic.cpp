#include "address/arithmetic.h"

#include "bench.h"
#include "console/format.h"

namespace {

// Signed 32-bit arithmetic that wraps instead of overflowing: the geometry and the
// addresses come from the drive and from the user, and any of them may be absurd.
int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Truncating division; the callers have excluded a divisor of 0.
int32_t Div(int32_t a, int32_t b) { return (b == -1) ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a / b; }
int32_t Mod(int32_t a, int32_t b) { return (b == -1) ? 0 : a % b; }

struct Ratios {
  int32_t sectorsPerTrack, sectorsPerBlock;
};

Ratios RatiosOf(const TargetState& target) {
  int32_t bytesPerSector = target.BytesPerSector;
  if (bytesPerSector == 0) return {0, 0};
  return {Div(static_cast<int32_t>(target.BytesPerTrack), bytesPerSector), target.BlockLength / bytesPerSector};
}

}  // namespace

Vector ArithmeticBlockToVector(const TargetState& target, int32_t block) {
  int32_t heads = target.Heads;
  if (target.BytesPerSector == 0 || heads == 0) return {};
  Ratios r = RatiosOf(target);
  int32_t sectorsPerCylinder = Mul(r.sectorsPerTrack, heads);
  if (r.sectorsPerTrack == 0 || sectorsPerCylinder == 0) return {};
  int32_t p = Mul(block, r.sectorsPerBlock);
  return {Div(p, sectorsPerCylinder), Mod(Div(p, r.sectorsPerTrack), heads), Mod(p, r.sectorsPerTrack)};
}

int32_t ArithmeticVectorToBlock(const TargetState& target, const Vector& v) {
  if (target.BytesPerSector == 0 || target.BlockLength == 0) return 0;
  Ratios r = RatiosOf(target);
  if (r.sectorsPerBlock == 0) return 0;
  int32_t track = Add(Mul(v.cylinder, target.Heads), v.head);
  return Div(Add(Mul(track, r.sectorsPerTrack), v.sector), r.sectorsPerBlock);
}

void PutTranslatePage(std::span<uint8_t> buffer, int16_t suppliedFormat, int16_t translateFormat, int32_t block,
                      const Vector& vector) {
  for (size_t i = 0; i < kTranslatePageLength && i < buffer.size(); ++i) buffer[i] = 0;
  PutBigEndian(buffer, 0x40, 1, 1);     // page code: translate address
  PutBigEndian(buffer, 0x000A, 3, 2);   // page length
  PutBigEndian(buffer, static_cast<uint16_t>(suppliedFormat), 5, 1);
  PutBigEndian(buffer, static_cast<uint16_t>(translateFormat), 6, 1);
  if (suppliedFormat != 0) {
    PutBigEndian(buffer, static_cast<uint32_t>(vector.cylinder), 7, 3);
    PutBigEndian(buffer, static_cast<uint32_t>(vector.head), 10, 1);
    PutBigEndian(buffer, static_cast<uint32_t>(vector.sector), 11, 4);
  } else {
    PutBigEndian(buffer, static_cast<uint32_t>(block), 7, 4);
  }
}

void GetTranslatedAddress(std::span<const uint8_t> buffer, int16_t translateFormat, int32_t& block, Vector& vector) {
  if (translateFormat == 0) {
    block = static_cast<int32_t>(GetBigEndian(buffer, 7, 4));
    return;
  }
  vector.cylinder = static_cast<int32_t>(GetBigEndian(buffer, 7, 3));
  vector.head = static_cast<int32_t>(GetBigEndian(buffer, 10, 1));
  vector.sector = static_cast<int32_t>(GetBigEndian(buffer, 11, 4));
}

void GetPackedVector(std::span<const uint8_t> buffer, size_t position, int32_t& cylinder, int32_t& head,
                     int32_t& sector) {
  cylinder = static_cast<int32_t>(GetBigEndian(buffer, position, 2));
  head = static_cast<int32_t>(GetBigEndian(buffer, position + 2, 1));
  sector = static_cast<int32_t>(GetBigEndian(buffer, position + 3, 1));
}

uint32_t GetBigEndian32(std::span<const uint8_t> buffer, size_t position) { return GetBigEndian(buffer, position, 4); }

bool ShowAsVector(const Bench& bench, bool recordIsPhysical) {
  return recordIsPhysical || !bench.address.BlockMode;
}
