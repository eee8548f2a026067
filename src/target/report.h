// The failure report: what a failed request came back with, decoded down to the
// drive's own error fields.
#pragma once

namespace drvbench {
struct Bench;
}

namespace target {

// After a command left CommandFailed set: "Command timed out", or "Command Failed"
// and, when the request brought sense data, its full decoding.
void ReportFailure(drvbench::Bench& bench);
// The full decoding of SenseBuffer on the report. The outcome of the request being
// reported (the flags and the sense data) is the same afterwards, even though the
// error address translation or the capacity re-read may send commands meanwhile.
void ReportSense(drvbench::Bench& bench);

}  // namespace target
