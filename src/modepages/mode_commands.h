// The mode parameter commands: MODE SENSE, MODE SELECT, and the changes of block
// size, capacity, operating definition and SCSI ID.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "target/mode_page_search.h"

namespace drvbench {
struct Bench;
}

namespace modepages {

// MODE SENSE(6) data is read with this allocation length, and so is every page
// the editor and the capacity commands change.
constexpr uint16_t kModeDataAllocation = 255;

// The MODE SENSE(6) data at DataBuffer offset 0, as far as it was asked for.
std::span<uint8_t> ModeData(drvbench::Bench& bench);
// The page in that data: its offset and length (the search of mode_page_search).
std::optional<target::ModePageSpot> FindModePage(drvbench::Bench& bench, uint8_t pageCode);
// MODE SENSE(6) of a page (0: the block descriptor alone) with a page control, into
// the mode data cleared first: the page search looks at the first page position
// even when the drive sent no page, and must find a 0 there, not what an earlier
// command left. A failure is reported; true when it succeeded.
bool ReadModeData(drvbench::Bench& bench, uint8_t pageCode, uint8_t pageControl);
// Turns the mode data into a MODE SELECT parameter list: its length (the mode data
// length and the byte that holds it; never more than MODE SENSE brought, as the CDB
// field has one byte), and the mode data length byte 0, as MODE SELECT wants it.
uint16_t TakeListLength(std::span<uint8_t> modeData);

// What BLOCKSIZE and SET CAPACITY rely on in MODE SENSE(6) data: an 8-byte block
// descriptor right after the header, and for BLOCKSIZE the format page right after
// it, long enough to hold its sector size (buffer bytes 24-25). The mode data
// length (byte 0) must cover what is used: bytes beyond it were not sent.
bool HoldsBlockDescriptor(std::span<const uint8_t> modeData);
bool HoldsFormatPageAfterDescriptor(std::span<const uint8_t> modeData);

void ModeSenseCommand(drvbench::Bench& bench);
void ModeSelectCommand(drvbench::Bench& bench);
void BlocksizeCommand(drvbench::Bench& bench);
void SetCapacityCommand(drvbench::Bench& bench);
void ChangeCapacityCommand(drvbench::Bench& bench);
void ChangeDefinitionCommand(drvbench::Bench& bench);
void ChangeIdCommand(drvbench::Bench& bench);

}  // namespace modepages
