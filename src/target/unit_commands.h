// The commands that act on the current target as a whole: READ CAPACITY, REZERO
// UNIT, RELEASE, RESERVE, SEEK, SEND DIAGNOSTIC, START UNIT, STOP UNIT, RESET and
// TEST UNIT READY. (REQUEST SENSE is in target/request_sense.h.)
#pragma once
#include <cstdint>
#include <string>

namespace drvbench {
struct Bench;
}

namespace target {

void ReadCapacityCommand(drvbench::Bench& bench);
void RezeroUnitCommand(drvbench::Bench& bench);
void ReleaseCommand(drvbench::Bench& bench);
void ReserveCommand(drvbench::Bench& bench);
void SeekCommand(drvbench::Bench& bench);
void SendDiagnosticCommand(drvbench::Bench& bench);
void StartUnitCommand(drvbench::Bench& bench);
void StopUnitCommand(drvbench::Bench& bench);
void ResetCommand(drvbench::Bench& bench);
void TestUnitReadyCommand(drvbench::Bench& bench);

// A byte count of up to 128 bits: any number of blocks READ CAPACITY(16) can give,
// times any block length.
__extension__ typedef unsigned __int128 ByteCount;
// 1024000000 as "1,024,000,000".
std::string ThousandsGrouped(ByteCount value);
// Seconds from one TimeOfDayMs reading to a later one, with three decimals
// ("2.530"); a command that runs across midnight still counts forwards.
std::string ElapsedSecondsText(uint32_t startMs, uint32_t nowMs);
// The milliseconds between the two readings, counted the same way.
uint32_t ElapsedMs(uint32_t startMs, uint32_t nowMs);

}  // namespace target
