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
  uint32_t first = 0;  // physical cylinders first..last
  uint32_t last = 0;
  uint16_t sectorsPerTrack = 0;  // physical sectors, spare sectors included
};

struct CylinderRange {
  uint32_t first = 0;
  uint32_t last = 0;
};

struct GeometrySpec {
  uint32_t cylinders = 0;  // physical cylinders, reserved ones included
  uint16_t heads = 0;
  uint16_t rpm = 0;
  uint16_t sectorOverhead = 0;  // raw bytes per sector beyond the data
  uint16_t spareSectors = 0;    // per track
  std::vector<Zone> zones;
  std::vector<CylinderRange> reserved;
};

struct Chs {
  uint32_t cylinder = 0;
  uint32_t head = 0;
  uint32_t sector = 0;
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

  const GeometrySpec& layout() const { return layout_; }
  uint64_t UserBlocks() const { return userBlocks_; }
  uint32_t UserCylinders() const { return userCylinders_; }
  uint32_t ReservedCylinderCount() const { return layout_.cylinders - userCylinders_; }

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
  uint16_t UserSectors(const Zone& zone) const { return zone.sectorsPerTrack - layout_.spareSectors; }

  // --- Defects worked around (laid out by defects.cpp) ---
  // A block may be recorded away from its own place: slipped past a defective
  // sector of its track, or moved to a spare sector or spare track. A retired
  // sector holds no block. LogicalToPhysical, PhysicalToLogical and Classify
  // follow the remapping, so the blocks' order on the medium skips what is retired.
  void ClearRemapping();
  void MoveBlock(uint64_t lba, const Chs& to);
  void RetireSector(const Chs& physical);
  bool IsRetired(const Chs& physical) const { return retired_.contains(Key(physical)); }
  // The block recorded at a physical sector, if any.
  std::optional<uint64_t> BlockAt(const Chs& physical) const;
  // The block the plain layout puts at a physical sector, defects aside.
  std::optional<uint64_t> NaturalBlockAt(const Chs& physical) const;
  // Where the plain layout puts a physical sector, defects aside.
  Place NaturalPlace(const Chs& physical) const;
  bool SameRemapping(const Geometry& other) const { return moved_ == other.moved_ && retired_ == other.retired_; }

 private:
  static uint64_t Key(const Chs& p) {
    return (uint64_t{p.cylinder} << 40) | (uint64_t{p.head & 0xFF} << 32) | p.sector;
  }
  // A run of user cylinders of one zone not broken by a reserved range.
  struct Segment {
    uint32_t firstLogical;
    uint32_t firstPhysical;
    uint32_t count;
    uint16_t userSectors;
    uint64_t firstBlock;
  };
  const Segment* SegmentOfLogical(uint32_t cylinder) const;
  const Segment* SegmentOfPhysical(uint32_t cylinder) const;

  GeometrySpec layout_;
  std::vector<Segment> segments_;
  uint64_t userBlocks_ = 0;
  uint32_t userCylinders_ = 0;
  std::unordered_map<uint64_t, Chs> moved_;           // block -> where it is recorded
  std::unordered_map<uint64_t, uint64_t> occupant_;   // physical sector key -> moved block there
  std::unordered_set<uint64_t> retired_;              // physical sector keys
};

// The geometry a drive of this model leaves the factory with, for a block length,
// grown by whole cylinders until it holds at least `blocks` blocks.
bool NativeGeometry(const ModelInfo& model, bool tpVariant, bool makerVendor, uint16_t blockLength,
                    uint64_t blocks, GeometrySpec& out, std::string& error);

}  // namespace simdrive
