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

uint64_t HdaField(const Target& t, size_t at, size_t width) { return GetBe(t.Nvram.HdaMemory, at, width); }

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
  if (blockLength == t.Config.BlockLength) return std::min<uint64_t>(t.Config.Blocks, most);
  return std::min(uint64_t{t.Config.Blocks} * t.Config.BlockLength / blockLength, most);
}

}  // namespace

uint64_t MaxBlocks(const Target& t, uint16_t blockLength) {
  return MaxBlocksAt(t, t.Format.SectorBytes, blockLength);
}

GeometrySpec LayoutForSectorSize(const Target& t, uint16_t sectorBytes) {
  GeometrySpec g = t.Config.Geometry;
  const uint32_t overhead = g.SectorOverhead;
  for (Zone& z : g.Zones) {
    const uint64_t trackBytes = uint64_t{z.SectorsPerTrack} * (t.Config.BlockLength + overhead);
    z.SectorsPerTrack = static_cast<uint16_t>(std::min<uint64_t>(trackBytes / (sectorBytes + overhead), 0xFFFF));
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
  const BlockFormat& now = t.Format;
  BlockFormat f;
  f.SectorBytes = sectorBytes;
  f.BlockLength = IsBlockLengthFor(now.BlockLength, sectorBytes) ? now.BlockLength : sectorBytes;
  const uint64_t most = MaxBlocksAt(t, sectorBytes, f.BlockLength);
  const bool made = now.Blocks == MadeCapacity(t, now.SectorBytes, now.BlockLength);
  f.Blocks = made ? MadeCapacity(t, sectorBytes, f.BlockLength)
                  : std::min(now.Blocks * now.BlockLength / f.BlockLength, most);
  return f;
}

BlockFormat StoredFormat(const Target& t) {
  BlockFormat f;
  // The medium has the sector size of its last format, drive.ini's until one changed it.
  const uint64_t formatted = HdaField(t, kHdaFormattedSectorSizeAddress, 2);
  const bool relaid = formatted != 0 && formatted != t.Config.BlockLength && SectorSizeUsable(t, formatted);
  f.SectorBytes = relaid ? static_cast<uint16_t>(formatted) : t.Config.BlockLength;
  const uint64_t length = HdaField(t, protocol::kHdaBlockLengthAddress, 2);
  f.BlockLength = IsBlockLengthFor(length, f.SectorBytes) ? static_cast<uint16_t>(length) : f.SectorBytes;
  const uint64_t next = HdaField(t, protocol::kHdaNextSectorSizeAddress, 2);
  f.NextSectorBytes = next != f.SectorBytes && SectorSizeUsable(t, next) ? static_cast<uint16_t>(next) : 0;
  const uint64_t set = HdaField(t, protocol::kHdaCapacityAddress, protocol::kHdaCapacityLength);
  f.Blocks = set == 0 || set == kCapacityNotSet ? MadeCapacity(t, f.SectorBytes, f.BlockLength)
                                               : std::min(set, MaxBlocksAt(t, f.SectorBytes, f.BlockLength));
  return f;
}

void StoreFormat(Target& t, const BlockFormat& f) {
  std::span<uint8_t> memory = t.Nvram.HdaMemory;
  PutBe16(memory, protocol::kHdaBlockLengthAddress, f.BlockLength == f.SectorBytes ? 0 : f.BlockLength);
  PutBe16(memory, protocol::kHdaNextSectorSizeAddress, f.NextSectorBytes);
  PutBe16(memory, kHdaFormattedSectorSizeAddress, f.SectorBytes == t.Config.BlockLength ? 0 : f.SectorBytes);
  // The capacity the drive was made with is kept as "not set", so that it stays
  // right at any block length; so is one the 24-bit field cannot hold.
  const bool made = f.Blocks == MadeCapacity(t, f.SectorBytes, f.BlockLength) || f.Blocks >= kCapacityNotSet;
  PutBe(memory, protocol::kHdaCapacityAddress, protocol::kHdaCapacityLength, made ? 0 : f.Blocks);
}

BlockFormat RequestedFormat(const Target& t, std::span<const uint8_t> d, int listOffset) {
  const BlockFormat& now = t.Format;
  BlockFormat f = now;
  if (d[kDensityByte] != 0) ThrowInvalidParameter(listOffset + kDensityByte);
  const uint64_t length = GetBe24(d, kLengthByte);
  if (length != 0) {
    if (!IsBlockLengthFor(length, now.SectorBytes)) ThrowInvalidParameter(listOffset + kLengthByte);
    f.BlockLength = static_cast<uint16_t>(length);
  }
  const bool lengthChanged = f.BlockLength != now.BlockLength;
  const uint64_t most = MaxBlocks(t, f.BlockLength);
  const uint64_t asked = GetBe24(d, kBlocksByte);
  // A drive larger than the field can say reports the field full; that value
  // given back only restates the capacity.
  const bool restated = asked == kDescriptorCeiling && now.Blocks >= kDescriptorCeiling;
  if (asked == 0) {
    f.Blocks = most;
  } else if (restated) {
    f.Blocks = lengthChanged ? most : now.Blocks;
  } else if (asked <= most) {
    f.Blocks = asked;
  } else if (lengthChanged) {
    f.Blocks = most;
  } else {
    ThrowInvalidParameter(listOffset + kBlocksByte);
  }
  return f;
}

void ShowFormatInPages(Target& t) {
  constexpr size_t kSectorSizeByte = 12;  // page 03h, 2 bytes
  if (!t.ModePages.Has(0x03)) return;
  if (GetBe16(t.ModePages.Page(0x03, PageControl::Current), kSectorSizeByte) == t.Format.SectorBytes) return;
  PageContext context = t.Pages();
  context.BlockLength = t.Format.SectorBytes;
  for (const uint8_t code : {uint8_t{0x03}, uint8_t{0x21}}) {
    if (t.ModePages.Has(code)) t.ModePages.Reload(code, context);
  }
}

void ApplyFormat(Target& t, const BlockFormat& f) {
  if (!t.Media.Extend(f.Blocks * f.BlockLength)) ThrowSense(key::kHardwareError, 0x44, 0x00);
  t.Format = f;
  t.NextLba = UINT64_MAX;
}

}  // namespace simdrive
