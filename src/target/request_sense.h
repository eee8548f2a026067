// REQUEST SENSE: ask the drive for its sense data and decode it.
#pragma once

struct Bench;

namespace target {

// REQUEST SENSE with allocation length 255; the transport keeps the answer in
// SenseBuffer. A failure is announced on the console.
void SendRequestSense(Bench& bench);
// SendRequestSense, then the sense report unless the request failed.
void RequestSenseAndReport(Bench& bench);

// The REQUEST SENSE command. Its parameters are not examined.
void RequestSenseCommand(Bench& bench);

}  // namespace target
