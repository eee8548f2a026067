// The request trace (DRVBENCH_TRACE=FILE): one line per request that reaches the
// manager, whatever the backend, so a user can see what went to a drive and what
// came back:
//
//   HA h ID i LUN l CDB xx xx .. DIR d LEN n -> REQ xx HA xx TGT xx [SENSE xx xx ..] [MS t]
//
// A queued request (a sweep with a queue depth above 1, the disk copy) names its
// request slot after the LUN ("LUN l SLOT s") and has two lines: one when it goes
// to the device, ending "-> SENT", and the line above when it completes, so the
// trace shows how many were outstanding at every moment.
//
// h, i, l and n are decimal; xx are bytes in upper-case hexadecimal. DIR is the data
// phase the device was asked for (0 none, 1 to the device, 2 from the device), which
// is the command's real data phase and not always the console's direction code: a
// WRITE BUFFER shows DIR 1. LEN is the transfer allocation in bytes. SENSE lists the
// sense bytes stored in the request block after CHECK CONDITION. MS is the time in
// milliseconds from handing the request to the device until it completed or was
// taken back after its time-out; it is left out when the manager answered without a
// device (no such adapter, empty bus slot, malformed request). A device reset is
// traced with RESET in place of "CDB .. LEN n".
//
// With DRVBENCH_TRACE_DATA=N the first N bytes that went to the device and the first
// N bytes that came from it follow on lines of their own ("OUT xx ..", "IN xx ..").
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/descriptor.h"
#include "scsimgr/device.h"

namespace scsimgr {

struct TraceRecord {
  uint8_t Adapter = 0, Id = 0, Lun = 0;
  bool Reset = false;
  std::span<const uint8_t> Cdb;
  DataPhase Phase = DataPhase::None;
  uint32_t Length = 0;
  uint8_t RequestStatus = 0, HostStatus = 0, TargetStatus = 0;
  std::span<const uint8_t> Sense;
  std::optional<uint64_t> Ms;
  std::optional<uint8_t> Slot;   // the request slot of a queued request
  bool Issued = false;           // the line of a queued request going to the device
};

std::string TraceLine(const TraceRecord& record);
// "OUT xx xx .." or "IN xx xx ..".
std::string TraceDataLine(std::string_view tag, std::span<const uint8_t> bytes);

// The trace file, opened for appending; every line is flushed as it is written so
// that the trace of a program that is killed is complete up to its last request.
class TraceFile {
 public:
  TraceFile() = default;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return File_.IsOpen(); }
  // A line that cannot be written is lost, and the program goes on; the first
  // failure is kept for the user.
  void Write(const std::string& line);
  // The failure to tell the user about, once.
  std::optional<std::string> TakeFailure() { return std::exchange(Failure_, std::nullopt); }

 private:
  platform::Stream File_;
  std::string Path_;
  bool Failed_ = false;
  std::optional<std::string> Failure_;
};

}  // namespace scsimgr
