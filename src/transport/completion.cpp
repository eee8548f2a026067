// Evaluating a finished request: the request and host adapter status, then the
// target status and the sense data.
#include <algorithm>
#include <string>

#include "bench.h"
#include "protocol/scsi_codes.h"
#include "scsimgr/request_block.h"
#include "transport/aspi.h"

namespace transport {

namespace {

namespace srb = scsimgr::srb;
namespace status = protocol::status;
using Kind = TransportEvent::Kind;

void Tell(drvbench::Bench& bench, Kind kind, uint8_t code) { TellUser(bench, TransportEvent{kind, code, {}}); }

}  // namespace

void ReportHostStatus(drvbench::Bench& bench) {
  TransportState& t = bench.Transport;
  const uint8_t status = t.RequestBlock[srb::kStatus];
  t.CommandFailed = true;
  if (t.Expired) {
    t.TimedOut = true;
    Tell(bench, Kind::TimedOut, 0);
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
    if (hostStatus == scsimgr::kAdapterOk) {
      t.StatusReceived = true;
      return;
    }
    Tell(bench, Kind::HostAdapterError, hostStatus);
    return;
  }
  Tell(bench, Kind::RequestError, status);
}

void CheckCompletion(drvbench::Bench& bench) {
  TransportState& t = bench.Transport;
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
  Tell(bench, Kind::TargetStatus, targetStatus);
}

}  // namespace transport
