// Access to the SCSI manager: one request block, executed with a time-out, its
// completion evaluated into CommandFailed, TimedOut and SenseValid.
#pragma once
#include <cstdint>

struct Bench;

enum class Direction : uint16_t { None = 0, ToTarget = 1, FromTarget = 2 };

// Opens the SCSI manager (the SCSIMGR host adapter table); false when it is not installed.
bool OpenAspiManager(Bench& bench);
// Executes CdbBuffer/CdbLength/DataLength on the current target with DataBuffer.
void ExecuteScsi(Bench& bench, Direction direction, int32_t timeoutSeconds, bool wait);
void WaitForCompletion(Bench& bench, int32_t timeoutSeconds);
void CheckCompletion(Bench& bench);
void ReportHostStatus(Bench& bench);
void HostAdapterInquiry(Bench& bench);
void ResetDevice(Bench& bench);
// A reset signal on the bus of the current host adapter (RESET /B): every device on
// it is reset. Nothing is written and no flag changes.
void ResetBus(Bench& bench);
