// The request block, the CDB and sense buffers and the outcome of the last request.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace drvbench {
struct Bench;
}

#include "scsimgr/request_block.h"

namespace scsimgr {
class Manager;
}

namespace transport {

class RequestQueue;

// Something about a request or the SCSI manager that the user is told: the
// transport says what happened, and the console words it and prints it at once
// (so it lands between the request's other lines as it happens).
struct TransportEvent {
  enum class Kind : uint8_t {
    TimedOut,          // the wait for the request expired
    HostAdapterError,  // code: the host adapter status of a request completed with error
    RequestError,      // code: a request status other than done and done with error
    TargetStatus,      // code: a SCSI status other than GOOD and CHECK CONDITION
    BusChosen,         // text: which drives the manager opened when none were named
    ManagerUnusable,   // text: why the SCSI manager cannot be opened
    DeviceSaid,        // text: what a device had to say about the request
    DeviceError,       // text: the same, for standard error
  };
  Kind EventKind;
  uint8_t Code = 0;
  std::string Text;
};

struct TransportState {
  scsimgr::RequestBlock RequestBlock{};
  std::array<uint8_t, scsimgr::srb::kMaxCdbLength> CdbBuffer{};
  uint16_t CdbLength = 0;
  uint32_t DataLength = 0;
  // As long as the longest sense area of the request block.
  std::array<uint8_t, scsimgr::srb::kCdbAndSense> SenseBuffer{};
  // The sense allocation of the last request: the sense area behind its CDB.
  uint16_t SenseLength = 0;
  // How many bytes of SenseBuffer the drive returned; from there to SenseLength
  // the buffer holds 0, not bytes of an earlier request.
  uint16_t SenseReturned = 0;

  bool CommandFailed = false;
  bool TimedOut = false;
  bool SenseValid = false;
  bool StatusReceived = false;
  bool Expired = false;
  // The command in progress was abandoned: no request reaches the drive until the
  // next command starts. A request asked for meanwhile fails silently.
  bool RequestsHeld = false;
  // A failure was reported (the failure report, a time-out, a selection time-out or
  // another status line) since the main loop started: the exit status says so.
  bool FailureReported = false;
  int32_t StartTime = 0;
  // The length of the month the request started in, in seconds: what the clock
  // reading loses when the day of the month starts again at 1.
  int32_t StartMonthSeconds = 0;

  // What the last ExecuteScsi was asked for: direction code, time-out, wait flag.
  uint16_t RequestDirection = 0;
  int32_t RequestTimeout = 0;
  bool RequestWaited = false;

  // While a sweep builds a command for its queue: the queue that takes it.
  RequestQueue* Queue = nullptr;

  // The SCSI manager, opened at start-up; null when it is not installed.
  std::unique_ptr<scsimgr::Manager> Manager;

  // Who tells the user about TransportEvents: the console, which Bench installs.
  std::function<void(drvbench::Bench&, const TransportEvent&)> Tell;
};

// The sense bytes the drive returned with the last request that produced any.
inline std::span<const uint8_t> ReturnedSense(const TransportState& t) {
  return std::span<const uint8_t>(t.SenseBuffer).first(std::min<size_t>(t.SenseReturned, t.SenseBuffer.size()));
}

}  // namespace transport
