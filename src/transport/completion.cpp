// Evaluating a finished request: the request and host adapter status, then the
// target status and the sense data.
#include <algorithm>
#include <string>

#include "bench.h"
#include "console/output.h"
#include "protocol/scsi_codes.h"
#include "scsimgr/request_block.h"
#include "transport/aspi.h"

namespace {

namespace srb = scsimgr::srb;
namespace status = protocol::status;

struct StatusText {
  uint8_t value;
  const char* text;
};

// Request status values that end the request with a line of their own on the report.
constexpr StatusText kRequestStatusTexts[] = {
    {scsimgr::kAbortedByHost, "WARNING: SCSI aborted"},
    {scsimgr::kInvalidRequest, "Invalid SCSI request"},
    {scsimgr::kInvalidAdapter, "Invalid Host Adapter number"},
    {scsimgr::kNoDevice, "SCSI device not installed"},
};

// Host adapter status after "completed with error": a failure on the bus, before
// the target could give a status.
constexpr StatusText kHostStatusTexts[] = {
    {scsimgr::kSelectionTimeout, "Selection Timeout"},
    {scsimgr::kDataOverrun, "Data OverRun/UnderRun"},
    {scsimgr::kUnexpectedBusFree, "Unexpected Bus Free"},
    {scsimgr::kPhaseSequenceFailure, "Target Phase Sequence error"},
};

// SCSI status bytes other than GOOD and CHECK CONDITION.
constexpr StatusText kTargetStatusTexts[] = {
    {status::kConditionMet, "Condition Met/Good"},
    {status::kBusy, "Busy"},
    {status::kIntermediate, "Intermeditate Good"},
    {status::kIntermediateConditionMet, "Intermeditate Condition Met/Good"},
    {status::kReservationConflict, "Reservation Conflict"},
};

template <size_t N>
const char* TextOf(const StatusText (&table)[N], uint8_t value) {
  for (const StatusText& row : table) {
    if (row.value == value) return row.text;
  }
  return nullptr;
}

}  // namespace

void ReportHostStatus(Bench& bench) {
  TransportState& t = bench.transport;
  const uint8_t status = t.RequestBlock[srb::kStatus];
  t.CommandFailed = true;
  if (t.Expired) {
    t.TimedOut = true;
    t.FailureReported = true;
    ConsoleLine(bench, "ERROR: Command timed out");
    return;
  }
  if (status == scsimgr::kDone) {
    t.CommandFailed = false;
    return;
  }
  if (status == scsimgr::kDoneWithError) {
    uint8_t hostStatus = t.RequestBlock[srb::kHostStatus];
    // No adapter error: the target's status tells what went wrong, and the handler
    // decides whether that is a failure to report.
    if (hostStatus == scsimgr::kAdapterOk) t.StatusReceived = true;
    if (const char* text = TextOf(kHostStatusTexts, hostStatus)) {
      t.FailureReported = true;
      ReportMessage(bench, text);
    }
    return;
  }
  // Every path below prints why the request failed.
  t.FailureReported = true;
  if (const char* text = TextOf(kRequestStatusTexts, status)) {
    ReportMessage(bench, text);
    return;
  }
  ConsoleLine(bench, "ERROR: Other error");
  ConsoleLine(bench, "Error Number = " + std::to_string(status));
}

void CheckCompletion(Bench& bench) {
  TransportState& t = bench.transport;
  ReportHostStatus(bench);
  // A failure at the host adapter level has no target status.
  if (t.CommandFailed && !t.StatusReceived) return;
  const uint8_t targetStatus = t.RequestBlock[srb::kTargetStatus];
  const size_t senseLength = std::min<size_t>(t.SenseLength, t.SenseBuffer.size());
  if (t.CdbBuffer[0] == protocol::op::kRequestSense && targetStatus == status::kGood) {
    // A short answer leaves older bytes in DataBuffer behind it: they are not sense.
    const size_t moved = scsimgr::GetLittleEndian(t.RequestBlock, srb::kTransferred, 4);
    const size_t returned = std::min(moved, senseLength);
    std::copy_n(bench.DataBuffer.get(), returned, t.SenseBuffer.begin());
    std::fill_n(t.SenseBuffer.begin() + static_cast<std::ptrdiff_t>(returned), senseLength - returned, 0);
    t.SenseReturned = static_cast<uint16_t>(returned);
    t.SenseValid = true;
    return;
  }
  if (targetStatus == status::kCheckCondition) {
    size_t area = scsimgr::SenseAreaStart(t.CdbLength);
    size_t count = std::min(senseLength, t.RequestBlock.size() - area);
    std::copy_n(t.RequestBlock.begin() + static_cast<std::ptrdiff_t>(area), count, t.SenseBuffer.begin());
    t.SenseReturned = static_cast<uint16_t>(std::min<size_t>(t.RequestBlock[srb::kSenseStored], count));
    t.SenseValid = true;
    return;
  }
  if (targetStatus == status::kGood) return;
  const char* text = TextOf(kTargetStatusTexts, targetStatus);
  t.FailureReported = true;
  ReportMessage(bench, text ? text : "Unknown SCSI Status");
}
