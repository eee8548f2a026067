// Access to the SCSI manager: one request block, executed with a time-out, its
// completion evaluated into CommandFailed, TimedOut and SenseValid.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "scsimgr/request_block.h"

namespace drvbench {
struct Bench;
}

namespace transport {

struct TransportEvent;
struct TransportState;

enum class Direction : uint16_t { None = 0, ToTarget = 1, FromTarget = 2 };

// Opens the SCSI manager (the SCSIMGR host adapter table); false when it is not installed.
bool OpenAspiManager(drvbench::Bench& bench);
// Executes CdbBuffer/CdbLength/DataLength on the current target with DataBuffer.
void ExecuteScsi(drvbench::Bench& bench, Direction direction, int32_t timeoutSeconds, bool wait);
void WaitForCompletion(drvbench::Bench& bench, int32_t timeoutSeconds);
// The execute request of CdbBuffer/CdbLength/DataLength on the current target in a
// request block, its data pointer naming the registered buffer bufferHandle.
void FillExecuteBlock(drvbench::Bench& bench, scsimgr::RequestBlock& block, uint16_t bufferHandle);
// Waits with the request clock of the transport (started with the request) until
// the request in block completes or its time-out expires; service lets the manager
// run until a monotonic deadline. True when it completed.
bool WaitForRequest(TransportState& t, const scsimgr::RequestBlock& block, int32_t timeoutSeconds,
                    const std::function<void(uint64_t deadlineMs)>& service);
// Shows what the manager's devices had to say since the last request.
void ShowManagerNotices(drvbench::Bench& bench);
void CheckCompletion(drvbench::Bench& bench);
void ReportHostStatus(drvbench::Bench& bench);

// What the host adapter inquiry answers about the adapter and its manager.
struct AdapterInquiry {
  uint8_t AdapterCount = 0;
  uint8_t InitiatorId = 0;
  std::string ManagerId;
  std::string AdapterId;
};
// Asks the current host adapter about itself; nothing when the request failed.
std::optional<AdapterInquiry> HostAdapterInquiry(drvbench::Bench& bench);
void ResetDevice(drvbench::Bench& bench);
// A reset signal on the bus of the current host adapter (RESET /B): every device on
// it is reset. Nothing is written and no flag changes.
void ResetBus(drvbench::Bench& bench);

// Hands an event to whoever tells the user (the console); without one it is dropped.
void TellUser(drvbench::Bench& bench, const TransportEvent& event);

}  // namespace transport
