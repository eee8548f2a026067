// The drive family's internal command exchange: one INTERNAL COMMAND per command
// word, its reply checked for the processor's status. The memory commands, the
// capacity change and the servo diagnostics all talk to the drive this way.
#pragma once
#include <cstdint>
#include <optional>

#include "target/target_state.h"

namespace drvbench {
struct Bench;
}

namespace maint {

// One step of a sequence: the word is sent with a reply of replyLength bytes
// (1 for a command, 3 for a read) into DataBuffer. A failed transfer is reported
// (ReportFailure); a reply status other than 7 prints "Bad status = " and the
// status on the report and sets CommandFailed. True when the step succeeded.
bool InternalCommandStep(drvbench::Bench& bench, uint16_t word, uint16_t replyLength);

// The data byte of a read's reply (byte 2).
uint8_t ReplyByte(const drvbench::Bench& bench);

// The word that selects the board memory: classes E and G answer to E611h, F and
// H to E612h; the others have no select word.
std::optional<uint16_t> PcaSelectWord(const target::ModelClass& model);
// The half of the HDA memory an address lies in: E610h up to 255, E611h above.
uint16_t HdaSelectWord(int32_t address);

}  // namespace maint
