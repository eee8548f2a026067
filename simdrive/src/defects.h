// How the drive lives with the flaws of its medium.
//
// The primary list (P list) is made with the drive: the flaws the factory found
// on user, spare, log and maintenance tracks. The grown list (G list) holds what
// REASSIGN BLOCKS and certification found since. A format lays the blocks out
// around the defects it is given: on a user track the blocks slip past a
// defective sector into the track's spare sectors; what does not fit, and the
// blocks of a whole defective track, go to the spare tracks of the reserved
// cylinders. A reassigned block moves to a spare sector without a format.
//
// What is really bad on the medium: the factory's flaws, and the sectors that the
// blocks named by the `medium_error` fault occupy in the factory's layout. A
// block reads cleanly when the drive keeps it anywhere else; dropping the G list
// or the P list brings the flaws back under the blocks.
//
// Defect entries are in physical sector form: physical cylinder, head, and the
// sector's number on its track; sector FFFFFFFFh stands for the whole track.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geometry.h"
#include "nvram.h"

namespace simdrive {

struct Target;
struct SenseError;

constexpr uint32_t kWholeTrack = 0xFFFFFFFF;
// Entries a defect list can hold: a 16-bit list length of 8-byte entries.
constexpr size_t kMaxDefectEntries = 8191;

struct DefectState {
  std::vector<DefectEntry> FactoryList;  // the P list the drive was made with: its flaws
  Geometry Factory;        // the blocks as the factory laid them out (its flaws are the retired sectors)
  bool AsFactory = true;   // the layout now is the factory's: no block moved since
  uint64_t FormatStartMs = 0;  // a format runs until formatEndMs on the drive's clock
  uint64_t FormatEndMs = 0;
};

// What a track of the reserved cylinders is used for.
enum class TrackUse : uint8_t { User, DefectList, Log, Spare, Maintenance };
TrackUse UseOfTrack(const Target& t, uint32_t cylinder, uint32_t head);

// The P list a drive of this make leaves the factory with: it follows from the
// model and the capacity, so a drive made again is the same drive. Worked out on
// the plain layout, before any defect is laid out (at power on).
std::vector<DefectEntry> FactoryPrimaryList(const Target& t);

// At power on, after nvram: the factory layout and the layout the last format
// and the G list left. A drive powered on for the first time gets its P list.
bool LoadDefects(Target& t, std::string& error);

// The first block of lba..lba+count-1 that lies on a flaw, if any.
std::optional<uint64_t> FirstUnreadableBlock(const Target& t, uint64_t lba, uint64_t count);

// A logical block is SectorsPerBlock physical sectors; the geometry and its
// remapping count physical sectors (their "blocks" are sectors in user order).
// Where a logical block begins now, and where one such sector is.
Chs PhysicalOfBlock(const Target& t, uint64_t lba);
Chs PhysicalOfSector(const Target& t, uint64_t sector);

// Moves a block's sectors to spare sectors and adds the sectors they leave to the
// G list. MEDIUM ERROR 32h when no spare is left, 32h/01h when the G list is full.
void ReassignBlock(Target& t, uint64_t lba);

struct FormatRequest {
  std::vector<DefectEntry> Added;  // defects sent with the command; they join the G list
  bool KeepPrimary = true;         // false: lay out without the P list (DPRY)
  bool KeepGrown = true;           // false: the G list is dropped (CmpLst)
  bool Certify = false;            // read every block back and add what fails to the G list
  bool Immediate = false;          // the command ends at once, the format goes on
};

// Formats the medium: erases it, lays the blocks out around P and G, certifies
// if asked, and marks the drive busy formatting for the time it takes.
void FormatMedium(Target& t, const FormatRequest& request, uint64_t& serviceUs);

// MANAGE PRIMARY: the P list is deleted (`list` absent), extended or replaced by
// `list`, the G list loses what the P list now holds, and the medium is formatted.
void ManagePrimary(Target& t, const std::optional<std::vector<DefectEntry>>& list, bool replace,
                   uint64_t& serviceUs);

// NOT READY, format in progress (with the progress indication), while one runs.
std::optional<SenseError> FormatInProgressSense(Target& t);

// Defect entries of a parameter list (8 bytes each, physical sector format);
// ILLEGAL REQUEST 26h pointing at an entry that is not a place on the drive.
std::vector<DefectEntry> ParseDefectEntries(const Target& t, std::span<const uint8_t> entries, size_t firstByte);

}  // namespace simdrive
