// ACCESS LOGS, CLEAR LOGS and DECODE: the drive's access counters and error logs,
// and the meaning of the device error bytes those logs show.
#pragma once

namespace drvbench {
struct Bench;
}

namespace logs {

void AccessLogsCommand(drvbench::Bench& bench);
void ClearLogsCommand(drvbench::Bench& bench);
void DecodeCommand(drvbench::Bench& bench);

}  // namespace logs
