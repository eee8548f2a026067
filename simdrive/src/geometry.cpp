/*
 * Turns a layout of zones and reserved ranges into a table of segments, then translates addresses
 * by arithmetic within one segment. Build checks the layout first and must succeed before the
 * translations are used. Remapped blocks sit on top of this: moved_ leads from a block to its new
 * place, occupant_ from a place back to its block, and retired_ marks sectors out of use, so the
 * three must change together. NativeGeometry makes a layout from a model and runs it through
 * Build, adding cylinders until the capacity suffices.
 */
#include "geometry.h"

#include <algorithm>

namespace simdrive {

namespace {

constexpr uint32_t kMaxCylinders = 0xFFFFFF;  // the 24-bit cylinder field of page 04h
constexpr uint16_t kMaxSectorsPerTrack = 4096;

// Later code relies on what passes here: zones ascend without gaps, which lets ZoneOf stop at the
// first match, and each track has at least one user sector, so no division by the user sectors
// meets a zero.
bool CheckZones(const GeometrySpec& s, std::string& error) {
  if (s.zones.empty() || s.zones.size() > kMaxZones) {
    error = "a drive has 1 to " + std::to_string(kMaxZones) + " zones";
    return false;
  }
  uint32_t next = 0;
  for (const auto& z : s.zones) {
    if (z.first != next || z.last < z.first) {
      error = "zones must cover the cylinders in order from 0 without gaps (zone at cylinder " +
              std::to_string(z.first) + ")";
      return false;
    }
    if (z.sectorsPerTrack <= s.spareSectors || z.sectorsPerTrack > kMaxSectorsPerTrack) {
      error = "zone at cylinder " + std::to_string(z.first) + ": sectors per track must exceed the " +
              std::to_string(s.spareSectors) + " spare sectors and be at most " + std::to_string(kMaxSectorsPerTrack);
      return false;
    }
    next = z.last + 1;
  }
  if (next != s.cylinders) {
    error = "zones end at cylinder " + std::to_string(next - 1) + " but the drive has " +
            std::to_string(s.cylinders) + " cylinders";
    return false;
  }
  return true;
}

// Ascending order is what lets Build take the first range ending at or after a cylinder as the
// next obstacle. Ranges may touch, as 5-6 and 7-9 do, but not overlap.
bool CheckReserved(const GeometrySpec& s, std::string& error) {
  for (size_t i = 0; i < s.reserved.size(); ++i) {
    const auto& r = s.reserved[i];
    if (r.first > r.last || r.last >= s.cylinders) {
      error = "reserved cylinders " + std::to_string(r.first) + "-" + std::to_string(r.last) +
              " are not within the drive's cylinders";
      return false;
    }
    if (i > 0 && r.first <= s.reserved[i - 1].last) {
      error = "reserved cylinder ranges must be in ascending order and must not overlap";
      return false;
    }
  }
  return true;
}

}  // namespace

bool Geometry::Build(const GeometrySpec& layout, Geometry& out, std::string& error) {
  if (layout.heads == 0 || layout.heads > 255) {
    error = "heads must be 1 to 255";
    return false;
  }
  if (layout.cylinders == 0 || layout.cylinders > kMaxCylinders) {
    error = "cylinders must be 1 to " + std::to_string(kMaxCylinders);
    return false;
  }
  if (layout.rpm < 1000 || layout.rpm > 20000) {
    error = "rpm must be 1000 to 20000";
    return false;
  }
  if (!CheckZones(layout, error) || !CheckReserved(layout, error)) return false;

  Geometry g;
  g.layout_ = layout;
  // Walk the zones and cut them at the reserved ranges into user segments.
  uint32_t logical = 0;
  uint64_t block = 0;
  // With 2 heads, 5 user sectors, one zone 0-99 and cylinders 10-19 reserved, this gives two
  // segments: logical 0-9 at physical 0 from block 0, and logical 10-89 at physical 20 from block
  // 100, 900 blocks in all.
  for (const auto& zone : layout.zones) {
    const uint16_t user = static_cast<uint16_t>(zone.sectorsPerTrack - layout.spareSectors);
    uint32_t cyl = zone.first;
    while (cyl <= zone.last) {
      // The first range not wholly behind cyl; it either covers cyl or is the next one to cut the
      // segment.
      auto blocking = std::find_if(layout.reserved.begin(), layout.reserved.end(),
                                   [&](const CylinderRange& r) { return r.last >= cyl; });
      if (blocking != layout.reserved.end() && blocking->first <= cyl) {
        // This may pass the end of the zone when the range runs on into the next one; that zone
        // then skips the rest of it from its own first cylinder.
        cyl = blocking->last + 1;  // inside a reserved range: skip it
        continue;
      }
      uint32_t end = zone.last;
      if (blocking != layout.reserved.end() && blocking->first <= zone.last) end = blocking->first - 1;
      const uint32_t count = end - cyl + 1;
      g.segments_.push_back({logical, cyl, count, user, block});
      logical += count;
      block += static_cast<uint64_t>(count) * layout.heads * user;
      cyl = end + 1;
    }
  }
  if (logical == 0) {
    error = "every cylinder is reserved; the drive has no user cylinders";
    return false;
  }
  g.userCylinders_ = logical;
  g.userBlocks_ = block;
  // Assigned only on success, so a refused layout leaves out as it was. The new object has no
  // remapping; moves and retirements out held before are gone.
  out = std::move(g);
  return true;
}

const Geometry::Segment* Geometry::SegmentOfLogical(uint32_t cylinder) const {
  for (const auto& s : segments_) {
    // The comparison comes before the subtraction, which would wrap for a cylinder below the
    // segment.
    if (cylinder >= s.firstLogical && cylinder - s.firstLogical < s.count) return &s;
  }
  return nullptr;
}

const Geometry::Segment* Geometry::SegmentOfPhysical(uint32_t cylinder) const {
  for (const auto& s : segments_) {
    if (cylinder >= s.firstPhysical && cylinder - s.firstPhysical < s.count) return &s;
  }
  return nullptr;
}

std::optional<Chs> Geometry::BlockToLogical(uint64_t lba) const {
  if (lba >= userBlocks_) return std::nullopt;
  // Finds the first segment starting beyond lba; the one before it holds the block. There is one
  // before it, because the first segment starts at block 0. In the layout of 900 blocks above,
  // block 137 is 37 into the second segment, with 10 blocks per cylinder: cylinder 10 + 3 = 13,
  // head 7 / 5 = 1, sector 2.
  auto it = std::upper_bound(segments_.begin(), segments_.end(), lba,
                             [](uint64_t b, const Segment& s) { return b < s.firstBlock; });
  const Segment& s = *(it - 1);
  const uint64_t rel = lba - s.firstBlock;
  const uint64_t perCylinder = static_cast<uint64_t>(layout_.heads) * s.userSectors;
  return Chs{static_cast<uint32_t>(s.firstLogical + rel / perCylinder),
             static_cast<uint32_t>((rel % perCylinder) / s.userSectors),
             static_cast<uint32_t>(rel % s.userSectors)};
}

// The inverse of BlockToLogical: cylinder 13, head 1, sector 2 gives 100 + (3 * 2 + 1) * 5 + 2 =
// 137. Remapping plays no part, as logical addresses do not change when a block moves.
std::optional<uint64_t> Geometry::LogicalToBlock(const Chs& a) const {
  const Segment* s = SegmentOfLogical(a.cylinder);
  if (s == nullptr || a.head >= layout_.heads || a.sector >= s->userSectors) return std::nullopt;
  return s->firstBlock + (static_cast<uint64_t>(a.cylinder - s->firstLogical) * layout_.heads + a.head) * s->userSectors +
         a.sector;
}

std::optional<Chs> Geometry::LogicalToPhysical(const Chs& a) const {
  const Segment* s = SegmentOfLogical(a.cylinder);
  if (s == nullptr || a.head >= layout_.heads || a.sector >= s->userSectors) return std::nullopt;
  if (!moved_.empty()) {
    const auto it = moved_.find(*LogicalToBlock(a));
    if (it != moved_.end()) return it->second;
  }
  // The sector number carries over unchanged because the spare sectors come at the end of the
  // track.
  return Chs{s->firstPhysical + (a.cylinder - s->firstLogical), a.head, a.sector};
}

std::optional<Chs> Geometry::PhysicalToLogical(const Chs& p) const {
  const auto block = BlockAt(p);
  return block ? BlockToLogical(*block) : std::nullopt;
}

std::optional<uint64_t> Geometry::BlockAt(const Chs& p) const {
  // The occupant is asked first: a sector may have lost its own block and taken in another, as
  // when blocks slip along a track.
  if (const auto it = occupant_.find(Key(p)); it != occupant_.end()) return it->second;
  if (IsRetired(p)) return std::nullopt;
  const auto block = NaturalBlockAt(p);
  if (!block || moved_.contains(*block)) return std::nullopt;  // its block is recorded elsewhere
  return block;
}

std::optional<uint64_t> Geometry::NaturalBlockAt(const Chs& p) const {
  if (NaturalPlace(p) != Place::User) return std::nullopt;
  const Segment* s = SegmentOfPhysical(p.cylinder);
  return LogicalToBlock({s->firstLogical + (p.cylinder - s->firstPhysical), p.head, p.sector});
}

void Geometry::ClearRemapping() {
  moved_.clear();
  occupant_.clear();
  retired_.clear();
}

void Geometry::MoveBlock(uint64_t lba, const Chs& to) {
  // Without this the block's former sector would go on reporting it in BlockAt.
  if (const auto old = moved_.find(lba); old != moved_.end()) occupant_.erase(Key(old->second));
  moved_[lba] = to;
  occupant_[Key(to)] = lba;
}

// Marks the sector only. Until MoveBlock gives its block another place, LogicalToPhysical still
// returns this sector while BlockAt finds nothing there.
void Geometry::RetireSector(const Chs& p) { retired_.insert(Key(p)); }

Place Geometry::Classify(const Chs& p) const {
  const Place natural = NaturalPlace(p);
  if (natural == Place::User && !BlockAt(p)) return Place::SpareSector;
  if (natural != Place::Outside && occupant_.contains(Key(p))) return Place::User;  // a spare holding a block
  return natural;
}

Place Geometry::NaturalPlace(const Chs& p) const {
  // Must precede ZoneOf, which answers with the last zone for a cylinder beyond the drive.
  if (p.cylinder >= layout_.cylinders || p.head >= layout_.heads) return Place::Outside;
  const Zone& zone = ZoneOf(p.cylinder);
  if (p.sector >= zone.sectorsPerTrack) return Place::Outside;
  // Segments cover the user cylinders alone, so a cylinder on the drive without one is reserved.
  if (SegmentOfPhysical(p.cylinder) == nullptr) return Place::ReservedCylinder;
  if (p.sector >= UserSectors(zone)) return Place::SpareSector;
  return Place::User;
}

uint32_t Geometry::PhysicalCylinderOf(uint64_t lba) const {
  // Clamping keeps both results below from being empty, provided the geometry was built and so has
  // at least one block. A moved block yields the cylinder it moved to.
  const auto logical = BlockToLogical(std::min(lba, userBlocks_ - 1));
  return LogicalToPhysical(*logical)->cylinder;
}

// Works on the logical cylinder, wherever its blocks are recorded. For block 137 in the example it
// is 139; a block beyond the drive gives the last block.
uint64_t Geometry::LastBlockOfCylinder(uint64_t lba) const {
  const auto logical = BlockToLogical(lba);
  if (!logical) return userBlocks_ - 1;
  const Segment* s = SegmentOfLogical(logical->cylinder);
  return *LogicalToBlock({logical->cylinder, layout_.heads - 1u, s->userSectors - 1u});
}

const Zone& Geometry::ZoneOf(uint32_t physicalCylinder) const {
  for (const auto& z : layout_.zones) {
    if (physicalCylinder <= z.last) return z;
  }
  return layout_.zones.back();
}

namespace {

// Zone boundaries and reserved ranges for a given number of cylinders.
void LayOut(const ModelInfo& model, bool tp, bool maker, uint16_t blockLength, uint32_t cylinders,
            GeometrySpec& g) {
  g.cylinders = cylinders;
  g.zones.clear();
  uint32_t share = 0;
  uint32_t first = 0;
  for (uint8_t i = 0; i < model.zoneCount; ++i) {
    share += model.zones[i].perMille;
    // The last zone takes what is left, so rounding leaves no gap. With 1999 cylinders and shares
    // of 600 and 400, the zones are 0-1198 and 1199-1998.
    const uint32_t last = i + 1 == model.zoneCount ? cylinders - 1 : static_cast<uint32_t>(uint64_t{cylinders} * share / 1000) - 1;
    // The raw bytes a track holds stay the same; a longer sector means fewer of them.
    const uint32_t raw = uint32_t{model.zones[i].sectorsAt512} * (512u + model.sectorOverhead);
    // For example, 100 sectors at 512 bytes with an overhead of 88 make 60000 raw bytes, which
    // hold 53 sectors of 1024 bytes.
    uint32_t spt = raw / (uint32_t{blockLength} + model.sectorOverhead);
    // Leaves one user sector even for a very long block, as CheckZones demands.
    spt = std::max<uint32_t>(spt, g.spareSectors + 1u);
    g.zones.push_back({first, last, static_cast<uint16_t>(spt)});
    first = last + 1;
  }
  g.reserved.clear();
  // Middle and Outer need at least one reserved cylinder; with 0 the range is malformed and Build
  // refuses it.
  switch (model.reservedLayout) {
    case ReservedLayout::Middle: g.reserved.push_back({776, 776u + model.reservedCylinders - 1u}); break;
    case ReservedLayout::Outer: g.reserved.push_back({0, model.reservedCylinders - 1u}); break;
    case ReservedLayout::None: break;
  }
  const uint32_t inner = (tp ? 2u : 0u) + (maker ? 1u : 0u);
  // Added last to keep the ranges ascending. With both flags and 1000 cylinders it is 997-999.
  if (inner > 0) g.reserved.push_back({cylinders - inner, cylinders - 1});
}

}  // namespace

bool NativeGeometry(const ModelInfo& model, bool tp, bool maker, uint16_t blockLength, uint64_t blocks,
                    GeometrySpec& out, std::string& error) {
  GeometrySpec g;
  g.heads = model.heads;
  g.rpm = model.rpm;
  g.sectorOverhead = model.sectorOverhead;
  g.spareSectors = tp ? 1 : model.spareSectors;
  uint32_t cylinders = model.nativeCylinders;
  // Zone boundaries and reserved cylinders make capacity not quite proportional to the cylinder
  // count, so each guess is built and measured. The search starts at the model's own count and
  // never goes below it.
  for (int attempt = 0; attempt < 64; ++attempt) {
    LayOut(model, tp, maker, blockLength, cylinders, g);
    Geometry built;
    if (!Geometry::Build(g, built, error)) return false;
    if (built.UserBlocks() >= blocks) {
      out = g;
      return true;
    }
    // Grow in proportion to what is missing, at least by one cylinder.
    const uint64_t grown = uint64_t{cylinders} * blocks / built.UserBlocks() + 1;
    if (grown > 0xFFFFFF) break;
    cylinders = static_cast<uint32_t>(std::max<uint64_t>(grown, cylinders + 1ull));
  }
  error = "the model cannot hold " + std::to_string(blocks) + " blocks of " + std::to_string(blockLength) + " bytes";
  return false;
}

}  // namespace simdrive
