// Selecting and identifying the current target.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/read_capacity.h"

namespace drvbench {
struct Bench;
}

namespace target {

// Field 1 of ParamText as a SCSI ID: 0..7 selects and identifies that target (true).
// Another number: "Invalid SCSI Target ID" and ParseError (false). No number: false
// with ParseError clear, the field is the handler's own.
bool ParseTargetParam(drvbench::Bench& bench, const std::string& separator);
// Reads what the console needs to know about the target at HostAdapter, TargetId,
// Lun into TargetState. A failure is reported and leaves CommandFailed set; the
// fields not reached keep the previous target's values. The mode data stays in
// DataBuffer, and addresses are blocks from block 0 afterwards.
void IdentifyTarget(drvbench::Bench& bench);
// READ CAPACITY into MaxBlock, BlockLength and the physical block (all 0 when it
// fails), after setting block addressing and the current address back to block 0.
void RefreshCapacity(drvbench::Bench& bench);
// READ CAPACITY (PMI and block as given), followed by READ CAPACITY(16) when the
// last block does not fit its 32 bits; a block beyond 32 bits is asked of READ
// CAPACITY(16) alone. Nothing when the command failed (CommandFailed set, the
// failure not reported).
std::optional<protocol::CapacityData> ReadCapacityData(drvbench::Bench& bench, bool pmi, int64_t block);
// The heading of the log and servo listings: date and time, model, serial and HDA numbers.
void PrintDriveHeading(drvbench::Bench& bench);

}  // namespace target
