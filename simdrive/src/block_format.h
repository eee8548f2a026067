// How the drive presents its medium: how many logical blocks, how long each is,
// and the physical sectors they are made of. A logical block is a whole number of
// physical sectors; MODE SELECT changes the blocks and their length through the
// block descriptor at once, the sector size (page 03h) only with the next format.
//
// What the drive is set to lives in its HDA memory (protocol/internal_words.h), so
// it goes with the disks; a field of zeros there means "as the drive was made"
// (drive.ini). The family's CHANGE CAPACITY sequence fills the capacity field
// with FFh, which gives the drive the capacity it was made with back.
#pragma once

#include <cstdint>
#include <span>

#include "geometry.h"

namespace simdrive {

struct Target;

struct BlockFormat {
  uint64_t Blocks = 0;
  uint16_t BlockLength = 0;      // bytes of a logical block
  uint16_t SectorBytes = 0;      // data bytes of a physical sector, as the medium is formatted
  uint16_t NextSectorBytes = 0;  // asked for through page 03h, taken by the next format; 0: none
};

// The longest logical block the drive takes.
constexpr uint16_t kMaxLogicalBlock = 32768;

// The format the drive comes up with at power on and after a reset.
BlockFormat StoredFormat(const Target& t);
// Writes a format into the HDA memory (MODE SELECT with SP, and a format that
// changed the sector size); nvram is left to the caller.
void StoreFormat(Target& t, const BlockFormat& format);

// The most blocks of a length the user area holds, with the medium's present sector size.
uint64_t MaxBlocks(const Target& t, uint16_t blockLength);

// What a MODE SELECT block descriptor (8 bytes) asks for, as the drive takes it:
//   density code 0 only (the drive has one recording format);
//   block length 0 keeps the present one; any other must be a whole number of
//     physical sectors, up to kMaxLogicalBlock;
//   number of blocks 0 asks for all the user area holds (the rest of the unit
//     takes this format, as SCSI-2 has it); a number the user area cannot hold is
//     cut to what fits when the block length changes, and refused otherwise.
// A value it cannot take is thrown as ILLEGAL REQUEST 26h at listOffset + its byte.
BlockFormat RequestedFormat(const Target& t, std::span<const uint8_t> descriptor, int listOffset);

// Where the HDA memory keeps the data bytes of a physical sector the medium was
// last formatted with (2 bytes; 0: drive.ini's block length, as the drive was
// made). It sits after the capacity field with the other fields of the format.
constexpr uint16_t kHdaFormattedSectorSizeAddress = 0x31;

// The layout of the drive formatted with sectors of `sectorBytes` data bytes: the
// cylinders, heads and zones the drive was made with, each zone's physical
// sectors per track re-laid for the new size. A track holds the same raw bytes
// at every sector size: made sectors per track x (made sector size + sector
// overhead). The new count is that divided by (new size + overhead), rounded
// down. It is always worked out from the layout as made (drive.ini), not from the
// last format, so formatting back and forth never loses a sector to rounding.
GeometrySpec LayoutForSectorSize(const Target& t, uint16_t sectorBytes);
// A sector size the medium can be formatted with: even, kMinBlockLength to
// kMaxBlockLength, and giving a layout that can exist (more sectors per track
// than spares).
bool SectorSizeUsable(const Target& t, uint64_t sectorBytes);
// The format the medium has after a format with sectors of `sectorBytes`:
//   the block length stays when it is a whole number of the new sectors (up to
//     kMaxLogicalBlock), else a block becomes one sector;
//   the capacity keeps its bytes, cut to what the new user area holds at that
//     block length (a drive at its made capacity stays at its made capacity).
BlockFormat ReformattedFormat(const Target& t, uint16_t sectorBytes);

// Brings the pages that show the medium's format (03h, 21h) up to its sector size
// and layout, when they show another: after a format that changed it, and at the
// first MODE SENSE or MODE SELECT after power on (the pages are built from
// drive.ini's block length then). Those pages are built again: their values
// become the defaults, saved and current values.
void ShowFormatInPages(Target& t);

// Makes a format current: the medium image is extended to hold it.
void ApplyFormat(Target& t, const BlockFormat& format);

}  // namespace simdrive
