// The request block, the CDB and sense buffers and the outcome of the last request.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

struct Bench;

namespace scsimgr {
class Manager;
}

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
  Kind kind;
  uint8_t code = 0;
  std::string text;
};

struct TransportState {
  std::array<uint8_t, 128> RequestBlock{};
  std::array<uint8_t, 12> CdbBuffer{};
  uint16_t CdbLength = 0;
  uint32_t DataLength = 0;
  std::array<uint8_t, 64> SenseBuffer{};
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

  // The SCSI manager, opened at start-up; null when it is not installed.
  std::unique_ptr<scsimgr::Manager> Manager;

  // Who tells the user about TransportEvents: the console, which Bench installs.
  std::function<void(Bench&, const TransportEvent&)> Tell;
};

// The sense bytes the drive returned with the last request that produced any.
inline std::span<const uint8_t> ReturnedSense(const TransportState& t) {
  return std::span<const uint8_t>(t.SenseBuffer).first(std::min<size_t>(t.SenseReturned, t.SenseBuffer.size()));
}
