// What the console says about requests and the SCSI manager: the lines for the
// transport's events, worded and placed as the report and the screen want them.
#pragma once

namespace drvbench {
struct Bench;
}
namespace transport {
struct TransportEvent;
}

namespace console {

// Prints the event's line(s) at once; a failure it prints counts as reported.
void SayTransportEvent(drvbench::Bench& bench, const transport::TransportEvent& event);

}  // namespace console
