#include "console/request_messages.h"

#include <cstdio>
#include <string>

#include "bench.h"
#include "console/output.h"
#include "protocol/scsi_codes.h"
#include "scsimgr/request_block.h"

namespace console {

namespace {

namespace status = protocol::status;

struct StatusText {
  uint8_t Value;
  const char* Text;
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
    if (row.Value == value) return row.Text;
  }
  return nullptr;
}

// Standard error comes after everything already written to standard output.
void ErrorLine(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
}

void ReportFailureLine(drvbench::Bench& bench, const char* text) {
  bench.Transport.FailureReported = true;
  ReportMessage(bench, text);
}

}  // namespace

void SayTransportEvent(drvbench::Bench& bench, const transport::TransportEvent& event) {
  using Kind = transport::TransportEvent::Kind;
  switch (event.EventKind) {
    case Kind::TimedOut:
      bench.Transport.FailureReported = true;
      ConsoleLine(bench, "ERROR: Command timed out");
      return;
    case Kind::HostAdapterError:
      // A status without a text of its own is left for the handler to report.
      if (const char* text = TextOf(kHostStatusTexts, event.Code)) ReportFailureLine(bench, text);
      return;
    case Kind::RequestError:
      if (const char* text = TextOf(kRequestStatusTexts, event.Code)) {
        ReportFailureLine(bench, text);
        return;
      }
      bench.Transport.FailureReported = true;
      ConsoleLine(bench, "ERROR: Other error");
      ConsoleLine(bench, "Error Number = " + std::to_string(event.Code));
      return;
    case Kind::TargetStatus: {
      const char* text = TextOf(kTargetStatusTexts, event.Code);
      ReportFailureLine(bench, text ? text : "Unknown SCSI Status");
      return;
    }
    case Kind::BusChosen:
      ConsoleLine(bench, event.Text);
      return;
    case Kind::ManagerUnusable:
      ErrorLine("drvbench: " + event.Text);
      return;
    case Kind::DeviceSaid:
      ConsoleMessage(bench, event.Text);
      return;
    case Kind::DeviceError:
      ErrorLine(event.Text);
      return;
  }
}

}  // namespace console
