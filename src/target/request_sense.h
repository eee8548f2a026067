// REQUEST SENSE: ask the drive for its sense data and decode it.
#pragma once

namespace drvbench {
struct Bench;
}

namespace target {

// REQUEST SENSE with allocation length 255; the transport keeps the answer in
// SenseBuffer. A failure is announced on the console.
void SendRequestSense(drvbench::Bench& bench);
// SendRequestSense, then the sense report unless the request failed.
void RequestSenseAndReport(drvbench::Bench& bench);

// The REQUEST SENSE command. Its parameters are not examined.
void RequestSenseCommand(drvbench::Bench& bench);

}  // namespace target
