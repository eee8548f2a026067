/*
 * Converts between block numbers and cylinder/head/sector by arithmetic on the drive geometry, and
 * packs and unpacks the address fields exchanged with the drive. One pair of templates does both
 * directions, and the public functions only choose whether it runs in 32 or 64 bits. Both
 * directions take their ratios from RatiosOf and check for zeros before they divide, so absent
 * geometry ends in zeros. The functions keep no state; the caller picks the width and sends the
 * page.
 */
#include "address/arithmetic.h"

#include <type_traits>

#include "bench.h"
#include "protocol/bytes.h"

namespace address {

namespace {

// Signed arithmetic that wraps instead of overflowing: the geometry and the
// addresses come from the drive and from the user, and any of them may be absurd.
// The drive family's firmware converts in 32 bits; a drive of more blocks than
// that holds is converted in 64.
template <typename Int>
Int Mul(Int a, Int b) {
  using U = std::make_unsigned_t<Int>;
  // The unsigned product wraps where a signed one would be undefined: in 32 bits, 131072 * 32768
  // gives 0.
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
  // The lowest Int divided by -1 does not fit in Int and is undefined, so that divisor becomes an
  // unsigned negation, which wraps back to the lowest value.
  return (b == -1) ? static_cast<Int>(U{0} - static_cast<U>(a)) : a / b;
}
template <typename Int>
Int Mod(Int a, Int b) {
  // The remainder by -1 is 0 for any a, but computing it for the lowest Int would be undefined as
  // well.
  return (b == -1) ? 0 : a % b;
}

template <typename Int>
struct Ratios {
  Int SectorsPerTrack, SectorsPerBlock;
};

template <typename Int>
Ratios<Int> RatiosOf(const target::TargetState& target) {
  Int bytesPerSector = target.BytesPerSector;
  if (bytesPerSector == 0) return {0, 0};
  // Passing through int32_t first gives the 64-bit conversion the same signed track length as the
  // 32-bit one. Both ratios drop fractions, so a block shorter than a sector yields 0 sectors per
  // block.
  return {Div(static_cast<Int>(static_cast<int32_t>(target.BytesPerTrack)), bytesPerSector),
          static_cast<Int>(target.BlockLength / bytesPerSector)};
}

template <typename Int>
Vector BlockToVectorIn(const target::TargetState& target, Int block) {
  Int heads = target.Heads;
  if (target.BytesPerSector == 0 || heads == 0) return {};
  Ratios<Int> r = RatiosOf<Int>(target);
  Int sectorsPerCylinder = Mul(r.SectorsPerTrack, heads);
  // The product needs its own check: it can wrap to 0 although neither factor is 0, and it is a
  // divisor below.
  if (r.SectorsPerTrack == 0 || sectorsPerCylinder == 0) return {};
  // With 100 sectors per track, 4 heads and 2 sectors per block, block 675 starts at sector 1350:
  // cylinder 1350 / 400 = 3, head 13 % 4 = 1, sector 50.
  Int p = Mul(block, r.SectorsPerBlock);
  return {static_cast<int32_t>(Div(p, sectorsPerCylinder)), static_cast<int32_t>(Mod(Div(p, r.SectorsPerTrack), heads)),
          static_cast<int32_t>(Mod(p, r.SectorsPerTrack))};
}

template <typename Int>
Int VectorToBlockIn(const target::TargetState& target, const Vector& v) {
  if (target.BytesPerSector == 0 || target.BlockLength == 0) return 0;
  Ratios<Int> r = RatiosOf<Int>(target);
  if (r.SectorsPerBlock == 0) return 0;
  // Naming Int widens both factors before they are multiplied, so the 64-bit form does not wrap at
  // 32 bits.
  Int track = Add(Mul<Int>(v.Cylinder, target.Heads), Int{v.Head});
  // Cylinder 3, head 1, sector 50 of the example above give (13 * 100 + 50) / 2 = 675; sector 51
  // gives 675 too, as the division drops the place within the block.
  return Div(Add(Mul(track, r.SectorsPerTrack), Int{v.Sector}), r.SectorsPerBlock);
}

}  // namespace

// The type of the block argument selects the width, so a caller holding an int64_t must cast it to
// get the 32-bit conversion.
Vector ArithmeticBlockToVector(const target::TargetState& target, int32_t block) { return BlockToVectorIn(target, block); }

Vector ArithmeticBlockToVector(const target::TargetState& target, int64_t block) { return BlockToVectorIn(target, block); }

int32_t ArithmeticVectorToBlock(const target::TargetState& target, const Vector& v) {
  return VectorToBlockIn<int32_t>(target, v);
}

int64_t ArithmeticWideVectorToBlock(const target::TargetState& target, const Vector& v) {
  return VectorToBlockIn<int64_t>(target, v);
}

void PutTranslatePage(std::span<uint8_t> buffer, int16_t suppliedFormat, int16_t translateFormat, int32_t block,
                      const Vector& vector) {
  // The block layout fills only bytes 6 to 9 of the address field; without this, bytes 10 to 13
  // would carry leftovers of an earlier transfer.
  for (size_t i = 0; i < kTranslatePageLength && i < buffer.size(); ++i) buffer[i] = 0;
  protocol::PutByte(buffer, 0, 0x40);     // page code: translate address
  // The length counts what follows the 4-byte page header: 14 - 4 = 10.
  protocol::PutBe16(buffer, 2, 0x000A);   // page length
  protocol::PutByte(buffer, 4, static_cast<uint8_t>(suppliedFormat));
  protocol::PutByte(buffer, 5, static_cast<uint8_t>(translateFormat));
  if (suppliedFormat != 0) {
    protocol::PutBe24(buffer, 6, static_cast<uint32_t>(vector.Cylinder));
    protocol::PutByte(buffer, 9, static_cast<uint8_t>(vector.Head));
    protocol::PutBe32(buffer, 10, static_cast<uint32_t>(vector.Sector));
  } else {
    protocol::PutBe32(buffer, 6, static_cast<uint32_t>(block));
  }
}

void GetTranslatedAddress(std::span<const uint8_t> buffer, int16_t translateFormat, int32_t& block, Vector& vector) {
  if (translateFormat == 0) {
    // A block above INT32_MAX turns negative here: 3000000000 becomes -1294967296. VectorToBlock
    // casts it back to unsigned for drives that large.
    block = static_cast<int32_t>(protocol::GetBe32(buffer, 6));
    return;
  }
  vector.Cylinder = static_cast<int32_t>(protocol::GetBe24(buffer, 6));
  vector.Head = static_cast<int32_t>(protocol::ByteAt(buffer, 9));
  vector.Sector = static_cast<int32_t>(protocol::GetBe32(buffer, 10));
}

void GetPackedVector(std::span<const uint8_t> buffer, size_t offset, int32_t& cylinder, int32_t& head,
                     int32_t& sector) {
  cylinder = static_cast<int32_t>(protocol::GetBe16(buffer, offset));
  head = static_cast<int32_t>(protocol::ByteAt(buffer, offset + 2));
  sector = static_cast<int32_t>(protocol::ByteAt(buffer, offset + 3));
}

bool ShowAsVector(const drvbench::Bench& bench, bool recordIsPhysical) {
  return recordIsPhysical || !bench.Address.BlockMode;
}

}  // namespace address
