#include "target/request_sense.h"

#include "bench.h"
#include "console/output.h"
#include "target/report.h"
#include "transport/builders.h"

namespace target {

namespace {
// The most that the command's one-byte allocation length can ask for.
constexpr uint16_t kRequestSenseLength = 255;
}

void SendRequestSense(drvbench::Bench& bench) {
  transport::BuildRequestSense(bench, bench.Target.Lun, kRequestSenseLength);
  if (bench.Transport.CommandFailed) console::ConsoleLine(bench, "Request sense command failed.");
}

void RequestSenseAndReport(drvbench::Bench& bench) {
  SendRequestSense(bench);
  if (!bench.Transport.CommandFailed) ReportSense(bench);
}

void RequestSenseCommand(drvbench::Bench& bench) { RequestSenseAndReport(bench); }

}  // namespace target
