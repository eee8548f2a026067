// ACCESS LOGS, CLEAR LOGS and DECODE: the drive's access counters and error logs,
// and the meaning of the device error bytes those logs show.
#pragma once

struct Bench;

void AccessLogsCommand(Bench& bench);
void ClearLogsCommand(Bench& bench);
void DecodeCommand(Bench& bench);
