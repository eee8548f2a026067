// Evaluating a finished request: the request and host adapter status, then the
// target status and the sense data.
#include <algorithm>
#include <string>

#include "bench.h"
#include "console/output.h"
#include "scsimgr/request_block.h"
#include "transport/aspi.h"

namespace {

namespace srb = scsimgr::srb;

struct StatusText {
  uint8_t value;
  const char* text;
};

// Request status values that end the request with a line of their own on the report.
constexpr StatusText kRequestStatusTexts[] = {
    {0x02, "WARNING: SCSI aborted"},
    {0x80, "Invalid SCSI request"},
    {0x81, "Invalid Host Adapter number"},
    {0x82, "SCSI device not installed"},
};

// Host adapter status after "completed with error": a failure on the bus, before
// the target could give a status.
constexpr StatusText kHostStatusTexts[] = {
    {0x11, "Selection Timeout"},
    {0x12, "Data OverRun/UnderRun"},
    {0x13, "Unexpected Bus Free"},
    {0x14, "Target Phase Sequence error"},
};

// SCSI status bytes other than GOOD and CHECK CONDITION.
constexpr StatusText kTargetStatusTexts[] = {
    {0x04, "Condition Met/Good"},
    {0x08, "Busy"},
    {0x10, "Intermeditate Good"},
    {0x14, "Intermeditate Condition Met/Good"},
    {0x18, "Reservation Conflict"},
};

template <size_t N>
const char* TextOf(const StatusText (&table)[N], uint8_t value) {
  for (const StatusText& row : table) {
    if (row.value == value) return row.text;
  }
  return nullptr;
}

constexpr uint8_t kRequestSenseOpcode = 0x03;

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
  if (t.CdbBuffer[0] == kRequestSenseOpcode && targetStatus == scsimgr::kGood) {
    // A short answer leaves older bytes in DataBuffer behind it: they are not sense.
    const size_t moved = scsimgr::GetLittleEndian(t.RequestBlock, srb::kTransferred, 4);
    const size_t returned = std::min(moved, senseLength);
    std::copy_n(bench.DataBuffer.get(), returned, t.SenseBuffer.begin());
    std::fill_n(t.SenseBuffer.begin() + static_cast<std::ptrdiff_t>(returned), senseLength - returned, 0);
    t.SenseReturned = static_cast<uint16_t>(returned);
    t.SenseValid = true;
    return;
  }
  if (targetStatus == scsimgr::kCheckCondition) {
    size_t area = scsimgr::SenseAreaStart(t.CdbLength);
    size_t count = std::min(senseLength, t.RequestBlock.size() - area);
    std::copy_n(t.RequestBlock.begin() + static_cast<std::ptrdiff_t>(area), count, t.SenseBuffer.begin());
    t.SenseReturned = static_cast<uint16_t>(std::min<size_t>(t.RequestBlock[srb::kSenseStored], count));
    t.SenseValid = true;
    return;
  }
  if (targetStatus == scsimgr::kGood) return;
  const char* text = TextOf(kTargetStatusTexts, targetStatus);
  t.FailureReported = true;
  ReportMessage(bench, text ? text : "Unknown SCSI Status");
}
