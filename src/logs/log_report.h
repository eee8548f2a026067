// The listing of the drive's logs: the volume counters, then the data error log
// and the hardware error log as tables whose columns are laid out as data.
#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace drvbench {
struct Bench;
}

namespace logs {

struct LogOptions {
  bool Physical = false;    // /P: the drive gave error addresses as cylinder, head, sector
  bool Legend = false;      // /V: the legend after the data error log
  bool BufferOnly = false;  // /D: the logs already in DataBuffer, no command sent
};

// What the access count code of an area (0 to 15) says, " seek(s))" follows it.
const char* AccessCountText(uint8_t code);

// The heading, the counters and both tables for a log as LogData bounds it.
void ReportLogs(drvbench::Bench& bench, std::span<const uint8_t> log, const LogOptions& options);

}  // namespace logs
