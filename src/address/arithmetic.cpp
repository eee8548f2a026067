#include "address/arithmetic.h"

#include "bench.h"
#include "protocol/bytes.h"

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
  protocol::PutByte(buffer, 0, 0x40);     // page code: translate address
  protocol::PutBe16(buffer, 2, 0x000A);   // page length
  protocol::PutByte(buffer, 4, static_cast<uint8_t>(suppliedFormat));
  protocol::PutByte(buffer, 5, static_cast<uint8_t>(translateFormat));
  if (suppliedFormat != 0) {
    protocol::PutBe24(buffer, 6, static_cast<uint32_t>(vector.cylinder));
    protocol::PutByte(buffer, 9, static_cast<uint8_t>(vector.head));
    protocol::PutBe32(buffer, 10, static_cast<uint32_t>(vector.sector));
  } else {
    protocol::PutBe32(buffer, 6, static_cast<uint32_t>(block));
  }
}

void GetTranslatedAddress(std::span<const uint8_t> buffer, int16_t translateFormat, int32_t& block, Vector& vector) {
  if (translateFormat == 0) {
    block = static_cast<int32_t>(protocol::GetBe32(buffer, 6));
    return;
  }
  vector.cylinder = static_cast<int32_t>(protocol::GetBe24(buffer, 6));
  vector.head = static_cast<int32_t>(protocol::ByteAt(buffer, 9));
  vector.sector = static_cast<int32_t>(protocol::GetBe32(buffer, 10));
}

void GetPackedVector(std::span<const uint8_t> buffer, size_t offset, int32_t& cylinder, int32_t& head,
                     int32_t& sector) {
  cylinder = static_cast<int32_t>(protocol::GetBe16(buffer, offset));
  head = static_cast<int32_t>(protocol::ByteAt(buffer, offset + 2));
  sector = static_cast<int32_t>(protocol::ByteAt(buffer, offset + 3));
}

bool ShowAsVector(const Bench& bench, bool recordIsPhysical) {
  return recordIsPhysical || !bench.address.BlockMode;
}
