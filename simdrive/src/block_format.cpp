#include "block_format.h"

#include <algorithm>
#include <string>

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

uint64_t HdaField(const Target& t, size_t at, size_t width) { return GetBe(t.nvram.hdaMemory, at, width); }

bool IsBlockLengthFor(uint64_t length, uint16_t sectorBytes) {
  return length >= sectorBytes && length <= kMaxLogicalBlock && length % sectorBytes == 0;
}

// The user sectors of the drive formatted with a sector size.
uint64_t UserSectorsAt(const Target& t, uint16_t sectorBytes) {
  Geometry layout;
  std::string error;
  return Geometry::Build(LayoutForSectorSize(t, sectorBytes), layout, error) ? layout.UserBlocks() : 0;
}

uint64_t MaxBlocksAt(const Target& t, uint16_t sectorBytes, uint16_t blockLength) {
  const uint64_t sectorsPerBlock = sectorBytes == 0 ? 0 : blockLength / sectorBytes;
  return sectorsPerBlock == 0 ? 0 : UserSectorsAt(t, sectorBytes) / sectorsPerBlock;
}

// The capacity the drive was made with, in blocks of a length: the same bytes,
// cut to what the user area holds with the sectors it is formatted with.
uint64_t MadeCapacity(const Target& t, uint16_t sectorBytes, uint16_t blockLength) {
  const uint64_t most = MaxBlocksAt(t, sectorBytes, blockLength);
  if (blockLength == t.config.blockLength) return std::min<uint64_t>(t.config.blocks, most);
  return std::min(uint64_t{t.config.blocks} * t.config.blockLength / blockLength, most);
}

}  // namespace

uint64_t MaxBlocks(const Target& t, uint16_t blockLength) {
  return MaxBlocksAt(t, t.format.sectorBytes, blockLength);
}

GeometrySpec LayoutForSectorSize(const Target& t, uint16_t sectorBytes) {
  GeometrySpec g = t.config.geometry;
  const uint32_t overhead = g.sectorOverhead;
  for (Zone& z : g.zones) {
    const uint64_t trackBytes = uint64_t{z.sectorsPerTrack} * (t.config.blockLength + overhead);
    z.sectorsPerTrack = static_cast<uint16_t>(std::min<uint64_t>(trackBytes / (sectorBytes + overhead), 0xFFFF));
  }
  return g;
}

bool SectorSizeUsable(const Target& t, uint64_t size) {
  if (size < kMinBlockLength || size > kMaxBlockLength || size % 2 != 0) return false;
  Geometry relaid;
  std::string error;
  return Geometry::Build(LayoutForSectorSize(t, static_cast<uint16_t>(size)), relaid, error);
}

BlockFormat ReformattedFormat(const Target& t, uint16_t sectorBytes) {
  const BlockFormat& now = t.format;
  BlockFormat f;
  f.sectorBytes = sectorBytes;
  f.blockLength = IsBlockLengthFor(now.blockLength, sectorBytes) ? now.blockLength : sectorBytes;
  const uint64_t most = MaxBlocksAt(t, sectorBytes, f.blockLength);
  const bool made = now.blocks == MadeCapacity(t, now.sectorBytes, now.blockLength);
  f.blocks = made ? MadeCapacity(t, sectorBytes, f.blockLength)
                  : std::min(now.blocks * now.blockLength / f.blockLength, most);
  return f;
}

BlockFormat StoredFormat(const Target& t) {
  BlockFormat f;
  // The medium has the sector size of its last format, drive.ini's until one changed it.
  const uint64_t formatted = HdaField(t, kHdaFormattedSectorSizeAddress, 2);
  const bool relaid = formatted != 0 && formatted != t.config.blockLength && SectorSizeUsable(t, formatted);
  f.sectorBytes = relaid ? static_cast<uint16_t>(formatted) : t.config.blockLength;
  const uint64_t length = HdaField(t, protocol::kHdaBlockLengthAddress, 2);
  f.blockLength = IsBlockLengthFor(length, f.sectorBytes) ? static_cast<uint16_t>(length) : f.sectorBytes;
  const uint64_t next = HdaField(t, protocol::kHdaNextSectorSizeAddress, 2);
  f.nextSectorBytes = next != f.sectorBytes && SectorSizeUsable(t, next) ? static_cast<uint16_t>(next) : 0;
  const uint64_t set = HdaField(t, protocol::kHdaCapacityAddress, protocol::kHdaCapacityLength);
  f.blocks = set == 0 || set == kCapacityNotSet ? MadeCapacity(t, f.sectorBytes, f.blockLength)
                                               : std::min(set, MaxBlocksAt(t, f.sectorBytes, f.blockLength));
  return f;
}

void StoreFormat(Target& t, const BlockFormat& f) {
  std::span<uint8_t> memory = t.nvram.hdaMemory;
  PutBe16(memory, protocol::kHdaBlockLengthAddress, f.blockLength == f.sectorBytes ? 0 : f.blockLength);
  PutBe16(memory, protocol::kHdaNextSectorSizeAddress, f.nextSectorBytes);
  PutBe16(memory, kHdaFormattedSectorSizeAddress, f.sectorBytes == t.config.blockLength ? 0 : f.sectorBytes);
  // The capacity the drive was made with is kept as "not set", so that it stays
  // right at any block length; so is one the 24-bit field cannot hold.
  const bool made = f.blocks == MadeCapacity(t, f.sectorBytes, f.blockLength) || f.blocks >= kCapacityNotSet;
  PutBe(memory, protocol::kHdaCapacityAddress, protocol::kHdaCapacityLength, made ? 0 : f.blocks);
}

BlockFormat RequestedFormat(const Target& t, std::span<const uint8_t> d, int listOffset) {
  const BlockFormat& now = t.format;
  BlockFormat f = now;
  if (d[kDensityByte] != 0) ThrowInvalidParameter(listOffset + kDensityByte);
  const uint64_t length = GetBe24(d, kLengthByte);
  if (length != 0) {
    if (!IsBlockLengthFor(length, now.sectorBytes)) ThrowInvalidParameter(listOffset + kLengthByte);
    f.blockLength = static_cast<uint16_t>(length);
  }
  const bool lengthChanged = f.blockLength != now.blockLength;
  const uint64_t most = MaxBlocks(t, f.blockLength);
  const uint64_t asked = GetBe24(d, kBlocksByte);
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

void ShowFormatInPages(Target& t) {
  constexpr size_t kSectorSizeByte = 12;  // page 03h, 2 bytes
  if (!t.modePages.Has(0x03)) return;
  if (GetBe16(t.modePages.Page(0x03, PageControl::Current), kSectorSizeByte) == t.format.sectorBytes) return;
  PageContext context = t.Pages();
  context.blockLength = t.format.sectorBytes;
  for (const uint8_t code : {uint8_t{0x03}, uint8_t{0x21}}) {
    if (t.modePages.Has(code)) t.modePages.Reload(code, context);
  }
}

void ApplyFormat(Target& t, const BlockFormat& f) {
  if (!t.media.Extend(f.blocks * f.blockLength)) ThrowSense(key::kHardwareError, 0x44, 0x00);
  t.format = f;
  t.nextLba = UINT64_MAX;
}

}  // namespace simdrive
