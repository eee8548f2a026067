// Cylinders, heads, zones and reserved cylinders, and the translation between
// logical blocks and cylinder/head/sector addresses.
//
// Three address forms exist on the drive:
//   block     - the logical block address (one block per physical sector);
//   logical   - user cylinder, head and sector: the reserved cylinders are left out
//               and the cylinders counted again from 0, spare sectors are not counted;
//   physical  - the cylinder as the actuator sees it, head, and the sector's number
//               on the track, spare sectors (at the end of every track) included.
// Blocks run through the user sectors of a track, then the heads of a cylinder,
// then the user cylinders, outside in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "models.h"

namespace simdrive {

struct Zone {
  uint32_t First = 0;  // physical cylinders first..last
  uint32_t Last = 0;
  uint16_t SectorsPerTrack = 0;  // physical sectors, spare sectors included
};

struct CylinderRange {
  uint32_t First = 0;
  uint32_t Last = 0;
};

struct GeometrySpec {
  uint32_t Cylinders = 0;  // physical cylinders, reserved ones included
  uint16_t Heads = 0;
  uint16_t Rpm = 0;
  uint16_t SectorOverhead = 0;  // raw bytes per sector beyond the data
  uint16_t SpareSectors = 0;    // per track
  std::vector<Zone> Zones;
  std::vector<CylinderRange> Reserved;
};

struct Chs {
  uint32_t Cylinder = 0;
  uint32_t Head = 0;
  uint32_t Sector = 0;
  bool operator==(const Chs&) const = default;
};

// What a physical address holds. User: a block is recorded there (a spare sector
// or spare track too, once a block has moved to it); SpareSector: a sector of a
// user track that holds no block, a spare or one retired as defective.
enum class Place { User, ReservedCylinder, SpareSector, Outside };

constexpr size_t kMaxZones = 8;

class Geometry {
 public:
  // Checks a layout (it may come from a hand-edited file) and prepares the
  // translation tables. False with the reason when it is not a drive that can exist.
  static bool Build(const GeometrySpec& layout, Geometry& out, std::string& error);

  const GeometrySpec& Layout() const { return Layout_; }
  uint64_t UserBlocks() const { return UserBlocks_; }
  uint32_t UserCylinders() const { return UserCylinders_; }
  uint32_t ReservedCylinderCount() const { return Layout_.Cylinders - UserCylinders_; }

  std::optional<Chs> BlockToLogical(uint64_t lba) const;
  std::optional<uint64_t> LogicalToBlock(const Chs& logical) const;
  std::optional<Chs> LogicalToPhysical(const Chs& logical) const;
  std::optional<Chs> PhysicalToLogical(const Chs& physical) const;  // user sectors only
  Place Classify(const Chs& physical) const;

  // The physical cylinder a block lies on (for seek times); the last one for blocks beyond.
  uint32_t PhysicalCylinderOf(uint64_t lba) const;
  // The last block of the cylinder holding lba.
  uint64_t LastBlockOfCylinder(uint64_t lba) const;
  const Zone& ZoneOf(uint32_t physicalCylinder) const;
  uint16_t UserSectors(const Zone& zone) const { return zone.SectorsPerTrack - Layout_.SpareSectors; }

  // --- Defects worked around (laid out by defects.cpp) ---
  // A block may be recorded away from its own place: slipped past a defective
  // sector of its track, or moved to a spare sector or spare track. A retired
  // sector holds no block. LogicalToPhysical, PhysicalToLogical and Classify
  // follow the remapping, so the blocks' order on the medium skips what is retired.
  void ClearRemapping();
  void MoveBlock(uint64_t lba, const Chs& to);
  void RetireSector(const Chs& physical);
  bool IsRetired(const Chs& physical) const { return Retired_.contains(Key(physical)); }
  // The block recorded at a physical sector, if any.
  std::optional<uint64_t> BlockAt(const Chs& physical) const;
  // The block the plain layout puts at a physical sector, defects aside.
  std::optional<uint64_t> NaturalBlockAt(const Chs& physical) const;
  // Where the plain layout puts a physical sector, defects aside.
  Place NaturalPlace(const Chs& physical) const;
  bool SameRemapping(const Geometry& other) const { return Moved_ == other.Moved_ && Retired_ == other.Retired_; }

 private:
  static uint64_t Key(const Chs& p) {
    return (uint64_t{p.Cylinder} << 40) | (uint64_t{p.Head & 0xFF} << 32) | p.Sector;
  }
  // A run of user cylinders of one zone not broken by a reserved range.
  struct Segment {
    uint32_t FirstLogical;
    uint32_t FirstPhysical;
    uint32_t Count;
    uint16_t UserSectors;
    uint64_t FirstBlock;
    // Where the plain layout records a logical cylinder of the run.
    uint32_t PhysicalOf(uint32_t logicalCylinder) const { return FirstPhysical + (logicalCylinder - FirstLogical); }
  };
  const Segment* SegmentOfLogical(uint32_t cylinder) const;
  const Segment* SegmentOfPhysical(uint32_t cylinder) const;

  GeometrySpec Layout_;
  std::vector<Segment> Segments_;
  uint64_t UserBlocks_ = 0;
  uint32_t UserCylinders_ = 0;
  std::unordered_map<uint64_t, Chs> Moved_;           // block -> where it is recorded
  // By logical cylinder: whether a block of it was moved to another cylinder (to a
  // spare track, say). A slipped block stays on its track, so most cylinders are
  // not, and the seek model, which asks for a cylinder on every access, finds it
  // without a lookup in Moved_.
  std::vector<bool> LeftCylinder_;
  std::unordered_map<uint64_t, uint64_t> Occupant_;   // physical sector key -> moved block there
  std::unordered_set<uint64_t> Retired_;              // physical sector keys
};

// The geometry a drive of this model leaves the factory with, for a block length,
// grown by whole cylinders until it holds at least `blocks` blocks.
bool NativeGeometry(const ModelInfo& model, bool tpVariant, bool makerVendor, uint16_t blockLength,
                    uint64_t blocks, GeometrySpec& out, std::string& error);

}  // namespace simdrive
