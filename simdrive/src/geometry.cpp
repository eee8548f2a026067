/*
 * Checks a layout of zones and reserved cylinders, cuts it into segments and translates addresses
 * by them. Build validates before it walks the zones, because the walk relies on their order, and
 * the lookups need a geometry that Build has filled. The plain translation is arithmetic within
 * one segment; the tables filled by MoveBlock and RetireSector lie over it and change physical
 * positions only, so a block keeps its logical address when it moves. NativeGeometry goes from a
 * model to a layout, building larger ones until the blocks fit.
 */
#include "geometry.h"

#include <algorithm>

namespace simdrive {

namespace {

constexpr uint32_t kMaxCylinders = 0xFFFFFF;  // the 24-bit cylinder field of page 04h
constexpr uint16_t kMaxSectorsPerTrack = 4096;

// next is the cylinder the following zone must start at. For 250 cylinders, zones 0-99 and 100-249
// pass; a second zone starting at 101 leaves a gap and one starting at 99 overlaps, and both are
// refused.
bool CheckZones(const GeometrySpec& s, std::string& error) {
  if (s.Zones.empty() || s.Zones.size() > kMaxZones) {
    error = "a drive has 1 to " + std::to_string(kMaxZones) + " zones";
    return false;
  }
  uint32_t next = 0;
  for (const auto& z : s.Zones) {
    if (z.First != next || z.Last < z.First) {
      error = "zones must cover the cylinders in order from 0 without gaps (zone at cylinder " +
              std::to_string(z.First) + ")";
      return false;
    }
    // A track must keep at least one user sector, since Build subtracts the spares and
    // BlockToLogical divides by what remains.
    if (z.SectorsPerTrack <= s.SpareSectors || z.SectorsPerTrack > kMaxSectorsPerTrack) {
      error = "zone at cylinder " + std::to_string(z.First) + ": sectors per track must exceed the " +
              std::to_string(s.SpareSectors) + " spare sectors and be at most " + std::to_string(kMaxSectorsPerTrack);
      return false;
    }
    next = z.Last + 1;
  }
  if (next != s.Cylinders) {
    error = "zones end at cylinder " + std::to_string(next - 1) + " but the drive has " +
            std::to_string(s.Cylinders) + " cylinders";
    return false;
  }
  return true;
}

// The ascending order lets Build treat the first range ending at or after a cylinder as the next
// one in its way. Ranges that merely touch, such as 10-19 and 20-29, are accepted.
bool CheckReserved(const GeometrySpec& s, std::string& error) {
  for (size_t i = 0; i < s.Reserved.size(); ++i) {
    const auto& r = s.Reserved[i];
    if (r.First > r.Last || r.Last >= s.Cylinders) {
      error = "reserved cylinders " + std::to_string(r.First) + "-" + std::to_string(r.Last) +
              " are not within the drive's cylinders";
      return false;
    }
    if (i > 0 && r.First <= s.Reserved[i - 1].Last) {
      error = "reserved cylinder ranges must be in ascending order and must not overlap";
      return false;
    }
  }
  return true;
}

}  // namespace

// out is assigned only at the end, so a refused layout leaves it unchanged. Success replaces it
// whole, and with it any remapping it held.
bool Geometry::Build(const GeometrySpec& layout, Geometry& out, std::string& error) {
  if (layout.Heads == 0 || layout.Heads > 255) {
    error = "heads must be 1 to 255";
    return false;
  }
  if (layout.Cylinders == 0 || layout.Cylinders > kMaxCylinders) {
    error = "cylinders must be 1 to " + std::to_string(kMaxCylinders);
    return false;
  }
  if (layout.Rpm < 1000 || layout.Rpm > 20000) {
    error = "rpm must be 1000 to 20000";
    return false;
  }
  if (!CheckZones(layout, error) || !CheckReserved(layout, error)) return false;

  Geometry g;
  g.Layout_ = layout;
  // Walk the zones and cut them at the reserved ranges into user segments.
  uint32_t logical = 0;
  uint64_t block = 0;
  // With one zone 0-99 and cylinders 40-49 reserved, this gives two segments: logical 0-39 at
  // physical 0, and logical 40-89 at physical 50. A range that crosses into the next zone is
  // skipped in both, as the search starts afresh from cyl.
  for (const auto& zone : layout.Zones) {
    const uint16_t user = static_cast<uint16_t>(zone.SectorsPerTrack - layout.SpareSectors);
    uint32_t cyl = zone.First;
    while (cyl <= zone.Last) {
      auto blocking = std::find_if(layout.Reserved.begin(), layout.Reserved.end(),
                                   [&](const CylinderRange& r) { return r.Last >= cyl; });
      if (blocking != layout.Reserved.end() && blocking->First <= cyl) {
        cyl = blocking->Last + 1;  // inside a reserved range: skip it
        continue;
      }
      uint32_t end = zone.Last;
      // The range begins after cyl here, so First is at least 1 and the subtraction cannot wrap.
      if (blocking != layout.Reserved.end() && blocking->First <= zone.Last) end = blocking->First - 1;
      const uint32_t count = end - cyl + 1;
      g.Segments_.push_back({logical, cyl, count, user, block});
      logical += count;
      block += static_cast<uint64_t>(count) * layout.Heads * user;
      cyl = end + 1;
    }
  }
  // Refusing this keeps UserBlocks_ above zero, which the lookups that use UserBlocks_ - 1 depend
  // on.
  if (logical == 0) {
    error = "every cylinder is reserved; the drive has no user cylinders";
    return false;
  }
  g.UserCylinders_ = logical;
  g.UserBlocks_ = block;
  out = std::move(g);
  return true;
}

const Geometry::Segment* Geometry::SegmentOfLogical(uint32_t cylinder) const {
  for (const auto& s : Segments_) {
    if (cylinder >= s.FirstLogical && cylinder - s.FirstLogical < s.Count) return &s;
  }
  return nullptr;
}

// Null also for a reserved cylinder, which is how NaturalPlace recognises one.
const Geometry::Segment* Geometry::SegmentOfPhysical(uint32_t cylinder) const {
  for (const auto& s : Segments_) {
    if (cylinder >= s.FirstPhysical && cylinder - s.FirstPhysical < s.Count) return &s;
  }
  return nullptr;
}

std::optional<Chs> Geometry::BlockToLogical(uint64_t lba) const {
  if (lba >= UserBlocks_) return std::nullopt;
  // Finds the first segment that starts after lba; the one before it holds the block. There is
  // always one before, because the first segment starts at block 0.
  auto it = std::upper_bound(Segments_.begin(), Segments_.end(), lba,
                             [](uint64_t b, const Segment& s) { return b < s.FirstBlock; });
  const Segment& s = *(it - 1);
  const uint64_t rel = lba - s.FirstBlock;
  const uint64_t perCylinder = static_cast<uint64_t>(Layout_.Heads) * s.UserSectors;
  return Chs{static_cast<uint32_t>(s.FirstLogical + rel / perCylinder),
             static_cast<uint32_t>((rel % perCylinder) / s.UserSectors),
             static_cast<uint32_t>(rel % s.UserSectors)};
}

// The inverse of BlockToLogical. With 4 heads, 100 user sectors and a segment starting at block 0,
// cylinder 2, head 1, sector 5 is (2 * 4 + 1) * 100 + 5 = 905; back again, 905 / 400 = 2, 105 /
// 100 = 1 and 905 % 100 = 5.
std::optional<uint64_t> Geometry::LogicalToBlock(const Chs& a) const {
  const Segment* s = SegmentOfLogical(a.Cylinder);
  if (s == nullptr || a.Head >= Layout_.Heads || a.Sector >= s->UserSectors) return std::nullopt;
  return s->FirstBlock + (static_cast<uint64_t>(a.Cylinder - s->FirstLogical) * Layout_.Heads + a.Head) * s->UserSectors +
         a.Sector;
}

std::optional<Chs> Geometry::LogicalToPhysical(const Chs& a) const {
  const Segment* s = SegmentOfLogical(a.Cylinder);
  // The same test as in LogicalToBlock, so its result can be dereferenced below without a check.
  if (s == nullptr || a.Head >= Layout_.Heads || a.Sector >= s->UserSectors) return std::nullopt;
  if (!Moved_.empty()) {
    const auto it = Moved_.find(*LogicalToBlock(a));
    if (it != Moved_.end()) return it->second;
  }
  return Chs{s->PhysicalOf(a.Cylinder), a.Head, a.Sector};
}

std::optional<Chs> Geometry::PhysicalToLogical(const Chs& p) const {
  const auto block = BlockAt(p);
  return block ? BlockToLogical(*block) : std::nullopt;
}

// The order matters: a block moved here wins over the plain layout, then a retired sector counts
// as empty, and only then does the sector's natural block apply, unless that block has moved away.
std::optional<uint64_t> Geometry::BlockAt(const Chs& p) const {
  if (const auto it = Occupant_.find(Key(p)); it != Occupant_.end()) return it->second;
  if (IsRetired(p)) return std::nullopt;
  const auto block = NaturalBlockAt(p);
  if (!block || Moved_.contains(*block)) return std::nullopt;  // its block is recorded elsewhere
  return block;
}

std::optional<uint64_t> Geometry::NaturalBlockAt(const Chs& p) const {
  if (NaturalPlace(p) != Place::User) return std::nullopt;
  // Not null, since NaturalPlace returns User only for a cylinder inside a segment.
  const Segment* s = SegmentOfPhysical(p.Cylinder);
  return LogicalToBlock({s->FirstLogical + (p.Cylinder - s->FirstPhysical), p.Head, p.Sector});
}

void Geometry::ClearRemapping() {
  Moved_.clear();
  LeftCylinder_.clear();
  Occupant_.clear();
  Retired_.clear();
}

// Moved_ and Occupant_ mirror each other and must change together. A block moved a second time
// first gives up its earlier place, or BlockAt would find it at both.
void Geometry::MoveBlock(uint64_t lba, const Chs& to) {
  if (const auto old = Moved_.find(lba); old != Moved_.end()) Occupant_.erase(Key(old->second));
  Moved_[lba] = to;
  Occupant_[Key(to)] = lba;
  if (const auto logical = BlockToLogical(lba)) {
    // Only a move to another cylinder sets the flag. It stays set until ClearRemapping, even if
    // the block returns, which costs PhysicalCylinderOf a lookup but does not change its answer.
    if (to.Cylinder != SegmentOfLogical(logical->Cylinder)->PhysicalOf(logical->Cylinder)) {
      if (LeftCylinder_.size() <= logical->Cylinder) LeftCylinder_.resize(logical->Cylinder + 1);
      LeftCylinder_[logical->Cylinder] = true;
    }
  }
}

void Geometry::RetireSector(const Chs& p) { Retired_.insert(Key(p)); }

Place Geometry::Classify(const Chs& p) const {
  const Place natural = NaturalPlace(p);
  // A user sector without a block was retired or its block has moved away, and it is reported like
  // a spare.
  if (natural == Place::User && !BlockAt(p)) return Place::SpareSector;
  if (natural != Place::Outside && Occupant_.contains(Key(p))) return Place::User;  // a spare holding a block
  return natural;
}

Place Geometry::NaturalPlace(const Chs& p) const {
  if (p.Cylinder >= Layout_.Cylinders || p.Head >= Layout_.Heads) return Place::Outside;
  const Zone& zone = ZoneOf(p.Cylinder);
  // The sector count differs by zone, so the cylinder must be known to be on the drive before this
  // test.
  if (p.Sector >= zone.SectorsPerTrack) return Place::Outside;
  if (SegmentOfPhysical(p.Cylinder) == nullptr) return Place::ReservedCylinder;
  if (p.Sector >= UserSectors(zone)) return Place::SpareSector;
  return Place::User;
}

// A block past the end is clamped to the last one. Cylinders without a flag take the short way
// through the segment alone.
uint32_t Geometry::PhysicalCylinderOf(uint64_t lba) const {
  const Chs logical = *BlockToLogical(std::min(lba, UserBlocks_ - 1));
  if (logical.Cylinder < LeftCylinder_.size() && LeftCylinder_[logical.Cylinder]) {
    return LogicalToPhysical(logical)->Cylinder;
  }
  return SegmentOfLogical(logical.Cylinder)->PhysicalOf(logical.Cylinder);
}

uint64_t Geometry::LastBlockOfCylinder(uint64_t lba) const {
  const auto logical = BlockToLogical(lba);
  if (!logical) return UserBlocks_ - 1;
  const Segment* s = SegmentOfLogical(logical->Cylinder);
  // Last in logical order: the highest head and user sector, wherever that block is recorded.
  return *LogicalToBlock({logical->Cylinder, Layout_.Heads - 1u, s->UserSectors - 1u});
}

// The zones ascend, so the first one ending at or after the cylinder holds it; cylinders beyond
// the drive get the last zone.
const Zone& Geometry::ZoneOf(uint32_t physicalCylinder) const {
  for (const auto& z : Layout_.Zones) {
    if (physicalCylinder <= z.Last) return z;
  }
  return Layout_.Zones.back();
}

namespace {

// Zone boundaries and reserved ranges for a given number of cylinders.
void LayOut(const ModelInfo& model, bool tp, bool maker, uint16_t blockLength, uint32_t cylinders,
            GeometrySpec& g) {
  g.Cylinders = cylinders;
  g.Zones.clear();
  uint32_t share = 0;
  uint32_t first = 0;
  for (uint8_t i = 0; i < model.ZoneCount; ++i) {
    share += model.Zones[i].PerMille;
    // Shares add up before they are rounded, and the last zone takes the rest, so no cylinder is
    // lost: 1001 cylinders split 500/500 give 0-499 and 500-1000.
    const uint32_t last = i + 1 == model.ZoneCount ? cylinders - 1 : static_cast<uint32_t>(uint64_t{cylinders} * share / 1000) - 1;
    // The raw bytes a track holds stay the same; a longer sector means fewer of them.
    const uint32_t raw = uint32_t{model.Zones[i].SectorsAt512} * (512u + model.SectorOverhead);
    // With 100 sectors of 512 bytes and an overhead of 64, a track holds 57600 raw bytes; at 1024
    // bytes a block that is 57600 / 1088, rounded down to 52 sectors.
    uint32_t spt = raw / (uint32_t{blockLength} + model.SectorOverhead);
    // Keeps one user sector on the track however long the blocks are, as CheckZones demands.
    spt = std::max<uint32_t>(spt, g.SpareSectors + 1u);
    g.Zones.push_back({first, last, static_cast<uint16_t>(spt)});
    first = last + 1;
  }
  g.Reserved.clear();
  switch (model.ReservedLayout) {
    case ReservedLayout::Middle: g.Reserved.push_back({776, 776u + model.ReservedCylinders - 1u}); break;
    case ReservedLayout::Outer: g.Reserved.push_back({0, model.ReservedCylinders - 1u}); break;
    case ReservedLayout::None: break;
  }
  // The innermost cylinders go in last to keep the list ascending. With both flags set, 1000
  // cylinders lose 997-999.
  const uint32_t inner = (tp ? 2u : 0u) + (maker ? 1u : 0u);
  if (inner > 0) g.Reserved.push_back({cylinders - inner, cylinders - 1});
}

}  // namespace

bool NativeGeometry(const ModelInfo& model, bool tp, bool maker, uint16_t blockLength, uint64_t blocks,
                    GeometrySpec& out, std::string& error) {
  GeometrySpec g;
  g.Heads = model.Heads;
  g.Rpm = model.Rpm;
  g.SectorOverhead = model.SectorOverhead;
  // Must be set before LayOut runs, which reads it for the smallest track.
  g.SpareSectors = tp ? 1 : model.SpareSectors;
  uint32_t cylinders = model.NativeCylinders;
  // Zone limits and reserved cylinders shift with the cylinder count, so each estimate is laid out
  // and counted again. If 1000 cylinders hold 900000 blocks and 990000 are wanted, the next try
  // has 1101.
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
    // The same limit as kMaxCylinders, beyond which Build would refuse the layout.
    if (grown > 0xFFFFFF) break;
    cylinders = static_cast<uint32_t>(std::max<uint64_t>(grown, cylinders + 1ull));
  }
  error = "the model cannot hold " + std::to_string(blocks) + " blocks of " + std::to_string(blockLength) + " bytes";
  return false;
}

}  // namespace simdrive
