#include "block_format.h"

#include <algorithm>

#include "bytes.h"
#include "protocol/internal_words.h"
#include "target.h"

namespace simdrive {

namespace {

constexpr uint64_t kCapacityNotSet = 0xFFFFFF;  // what an erased field reads, and CHANGE CAPACITY writes
constexpr uint64_t kDescriptorCeiling = 0xFFFFFF;  // the most blocks a block descriptor can name

// Parameter list offsets within a block descriptor.
constexpr int kDensityByte = 0;
constexpr int kBlocksByte = 1;
constexpr int kLengthByte = 5;

uint64_t HdaField(const Target& t, size_t at, size_t width) { return GetBE(t.nvram.hdaMemory, at, width); }

bool IsBlockLengthFor(uint64_t length, uint16_t sectorBytes) {
  return length >= sectorBytes && length <= kMaxLogicalBlock && length % sectorBytes == 0;
}

// The capacity the drive was made with, in blocks of a length: the same bytes.
uint64_t MadeCapacity(const Target& t, uint16_t blockLength) {
  if (blockLength == t.config.blockLength) return t.config.blocks;
  return std::min(uint64_t{t.config.blocks} * t.config.blockLength / blockLength, MaxBlocks(t, blockLength));
}

}  // namespace

uint64_t MaxBlocks(const Target& t, uint16_t blockLength) {
  const uint64_t sectorsPerBlock = blockLength / t.config.blockLength;
  return sectorsPerBlock == 0 ? 0 : t.geometry.UserBlocks() / sectorsPerBlock;
}

BlockFormat StoredFormat(const Target& t) {
  BlockFormat f;
  // The medium is formatted with the sector size drive.ini gives.
  f.sectorBytes = t.config.blockLength;
  const uint64_t length = HdaField(t, protocol::kHdaBlockLengthAddress, 2);
  f.blockLength = IsBlockLengthFor(length, f.sectorBytes) ? static_cast<uint16_t>(length) : f.sectorBytes;
  const uint64_t next = HdaField(t, protocol::kHdaNextSectorSizeAddress, 2);
  const bool nextUsable = next >= kMinBlockLength && next <= kMaxBlockLength && next % 2 == 0;
  f.nextSectorBytes = nextUsable ? static_cast<uint16_t>(next) : 0;
  const uint64_t set = HdaField(t, protocol::kHdaCapacityAddress, protocol::kHdaCapacityLength);
  f.blocks = set == 0 || set == kCapacityNotSet ? MadeCapacity(t, f.blockLength)
                                               : std::min(set, MaxBlocks(t, f.blockLength));
  return f;
}

void StoreFormat(Target& t, const BlockFormat& f) {
  std::span<uint8_t> memory = t.nvram.hdaMemory;
  PutBE(memory, protocol::kHdaBlockLengthAddress, 2, f.blockLength == f.sectorBytes ? 0 : f.blockLength);
  PutBE(memory, protocol::kHdaNextSectorSizeAddress, 2, f.nextSectorBytes);
  // The capacity the drive was made with is kept as "not set", so that it stays
  // right at any block length; so is one the 24-bit field cannot hold.
  const bool made = f.blocks == MadeCapacity(t, f.blockLength) || f.blocks >= kCapacityNotSet;
  PutBE(memory, protocol::kHdaCapacityAddress, protocol::kHdaCapacityLength, made ? 0 : f.blocks);
}

BlockFormat RequestedFormat(const Target& t, std::span<const uint8_t> d, int listOffset) {
  const BlockFormat& now = t.format;
  BlockFormat f = now;
  if (d[kDensityByte] != 0) ThrowInvalidParameter(listOffset + kDensityByte);
  const uint64_t length = GetBE(d, kLengthByte, 3);
  if (length != 0) {
    if (!IsBlockLengthFor(length, now.sectorBytes)) ThrowInvalidParameter(listOffset + kLengthByte);
    f.blockLength = static_cast<uint16_t>(length);
  }
  const bool lengthChanged = f.blockLength != now.blockLength;
  const uint64_t most = MaxBlocks(t, f.blockLength);
  const uint64_t asked = GetBE(d, kBlocksByte, 3);
  // A drive larger than the field can say reports the field full; that value
  // given back only restates the capacity.
  const bool restated = asked == kDescriptorCeiling && now.blocks >= kDescriptorCeiling;
  if (asked == 0) {
    f.blocks = most;
  } else if (restated) {
    f.blocks = lengthChanged ? most : now.blocks;
  } else if (asked <= most) {
    f.blocks = asked;
  } else if (lengthChanged) {
    f.blocks = most;
  } else {
    ThrowInvalidParameter(listOffset + kBlocksByte);
  }
  return f;
}

void ApplyFormat(Target& t, const BlockFormat& f) {
  if (!t.media.Extend(f.blocks * f.blockLength)) ThrowSense(key::kHardwareError, 0x44, 0x00);
  t.format = f;
  t.nextLba = UINT64_MAX;
}

}  // namespace simdrive
