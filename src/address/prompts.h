// The address questions every command that names a place on the disk asks.
#pragma once
#include <cstdint>

namespace drvbench {
struct Bench;
}

namespace address {

// "Do you want block or vector address (B/V)[B]? ": sets BlockMode; EXIT or E
// gives up and leaves it as it was (ParseError and ExitRequested stay set).
void AskAddressMode(drvbench::Bench& bench);
// Whether the drive gave a cylinder/head/sector layout; without one the command is
// abandoned with that reason, since no vector address can be asked for.
bool HasGeometry(drvbench::Bench& bench);
// Prompts, each repeated until the answer is in range; the current address is the
// default and receives the answer (also a rejected one, offered again). A prompt no
// answer can satisfy is not asked (CanAskNumber).
void PromptBlockAddress(drvbench::Bench& bench);
// Whether the current block fits a 4-byte block field (the raw sector, long and
// reassign commands have no other); a block beyond is refused in one line and the
// command abandoned.
bool BlockFitsField32(drvbench::Bench& bench);
void PromptVectorAddress(drvbench::Bench& bench);
void PromptAddress(drvbench::Bench& bench);
// The raw track commands' address: a logical block (addressFormat 2, first = the
// block) or, with the physical address bit, a physical cylinder/head/sector
// (addressFormat 1), which leaves CurrentVector as it was.
void PromptPhysicalAddress(drvbench::Bench& bench, int32_t& first, int32_t& head, int32_t& sector, int16_t& addressFormat);

}  // namespace address
