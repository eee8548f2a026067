#include "address/arithmetic.h"

#include <type_traits>

#include "bench.h"
#include "console/format.h"

namespace {

// Signed arithmetic that wraps instead of overflowing: the geometry and the
// addresses come from the drive and from the user, and any of them may be absurd.
// The drive family's firmware converts in 32 bits; a drive of more blocks than
// that holds is converted in 64.
template <typename Int>
Int Mul(Int a, Int b) {
  using U = std::make_unsigned_t<Int>;
  return static_cast<Int>(static_cast<U>(a) * static_cast<U>(b));
}
template <typename Int>
Int Add(Int a, Int b) {
  using U = std::make_unsigned_t<Int>;
  return static_cast<Int>(static_cast<U>(a) + static_cast<U>(b));
}
// Truncating division; the callers have excluded a divisor of 0.
template <typename Int>
Int Div(Int a, Int b) {
  using U = std::make_unsigned_t<Int>;
  return (b == -1) ? static_cast<Int>(U{0} - static_cast<U>(a)) : a / b;
}
template <typename Int>
Int Mod(Int a, Int b) {
  return (b == -1) ? 0 : a % b;
}

template <typename Int>
struct Ratios {
  Int sectorsPerTrack, sectorsPerBlock;
};

template <typename Int>
Ratios<Int> RatiosOf(const TargetState& target) {
  Int bytesPerSector = target.BytesPerSector;
  if (bytesPerSector == 0) return {0, 0};
  return {Div(static_cast<Int>(static_cast<int32_t>(target.BytesPerTrack)), bytesPerSector),
          static_cast<Int>(target.BlockLength / bytesPerSector)};
}

template <typename Int>
Vector BlockToVectorIn(const TargetState& target, Int block) {
  Int heads = target.Heads;
  if (target.BytesPerSector == 0 || heads == 0) return {};
  Ratios<Int> r = RatiosOf<Int>(target);
  Int sectorsPerCylinder = Mul(r.sectorsPerTrack, heads);
  if (r.sectorsPerTrack == 0 || sectorsPerCylinder == 0) return {};
  Int p = Mul(block, r.sectorsPerBlock);
  return {static_cast<int32_t>(Div(p, sectorsPerCylinder)), static_cast<int32_t>(Mod(Div(p, r.sectorsPerTrack), heads)),
          static_cast<int32_t>(Mod(p, r.sectorsPerTrack))};
}

template <typename Int>
Int VectorToBlockIn(const TargetState& target, const Vector& v) {
  if (target.BytesPerSector == 0 || target.BlockLength == 0) return 0;
  Ratios<Int> r = RatiosOf<Int>(target);
  if (r.sectorsPerBlock == 0) return 0;
  Int track = Add(Mul<Int>(v.cylinder, target.Heads), Int{v.head});
  return Div(Add(Mul(track, r.sectorsPerTrack), Int{v.sector}), r.sectorsPerBlock);
}

}  // namespace

Vector ArithmeticBlockToVector(const TargetState& target, int32_t block) { return BlockToVectorIn(target, block); }

Vector ArithmeticBlockToVector(const TargetState& target, int64_t block) { return BlockToVectorIn(target, block); }

int32_t ArithmeticVectorToBlock(const TargetState& target, const Vector& v) {
  return VectorToBlockIn<int32_t>(target, v);
}

int64_t ArithmeticWideVectorToBlock(const TargetState& target, const Vector& v) {
  return VectorToBlockIn<int64_t>(target, v);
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
