#include "logs/log_commands.h"

#include <algorithm>
#include <span>

#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "logs/log_report.h"
#include "logs/log_walk.h"
#include "protocol/bytes.h"
#include "sense/device_errors.h"
#include "target/identify.h"
#include "target/option_fields.h"
#include "target/report.h"
#include "transport/builders.h"

namespace logs {

namespace {

// The part of DataBuffer cleared before the logs are read.
constexpr size_t kClearedBeforeRead = 2048;
// The largest allocation length ACCESS LOG carries.
constexpr size_t kMaxAllocation = 0xFFFF;

// The switches after the optional SCSI ID; words without a slash are passed over.
bool ReadLogSwitches(drvbench::Bench& bench, int first, LogOptions& options) {
  for (int n = first; n <= target::kLastOptionField; ++n) {
    std::string field;
    if (!console::GetParam(bench.Shell.ParamText, n, field, " ") || field[0] != '/') continue;
    switch (target::OptionLetter(field)) {
      case 'P': options.Physical = true; break;
      case 'V': options.Legend = true; break;
      case 'D': options.BufferOnly = true; break;
      default: console::ConsoleMessage(bench, "Optional parameters are /D, /P, or /V"); return false;
    }
  }
  return true;
}

bool Failed(drvbench::Bench& bench) {
  if (!bench.Transport.CommandFailed) return false;
  target::ReportFailure(bench);
  return true;
}

}  // namespace

void AccessLogsCommand(drvbench::Bench& bench) {
  const int first = target::FirstOwnField(bench);
  if (first == 0) return;
  LogOptions options;
  if (!ReadLogSwitches(bench, first, options)) return;
  const std::span<uint8_t> buffer(bench.DataBuffer.get(), drvbench::kDataBufferSize);
  size_t received = buffer.size();
  if (!options.BufferOnly) {
    // The first answer gives the log's length, the second the log. A length the
    // allocation field cannot carry is cut to what it can; whatever the drive
    // leaves unsent of it reads as zeros.
    std::fill_n(buffer.begin(), kClearedBeforeRead, 0);
    transport::BuildAccessLog(bench, bench.Target.Lun, kLogHeaderLength, false, options.Physical);
    if (Failed(bench)) return;
    received = std::min(kLogHeaderLength + protocol::GetBe16(buffer, 2), kMaxAllocation);
    std::fill_n(buffer.begin(), std::max(received, kClearedBeforeRead), 0);
    transport::BuildAccessLog(bench, bench.Target.Lun, static_cast<uint16_t>(received), false, options.Physical);
    if (Failed(bench)) return;
  }
  ReportLogs(bench, LogData(buffer, received), options);
}

void ClearLogsCommand(drvbench::Bench& bench) {
  std::string field;
  if (bench.Shell.HasParams && console::GetParam(bench.Shell.ParamText, 1, field, " ") && !target::ParseTargetParam(bench, " ")) {
    if (!bench.Shell.ParseError) console::ReportBadParameter(bench, bench.Shell.ParamText);
    return;
  }
  transport::BuildAccessLog(bench, bench.Target.Lun, 0, true, false);
  if (bench.Transport.CommandFailed) {
    console::ConsoleMessage(bench, "Clear logs failed!");
    target::ReportFailure(bench);
    return;
  }
  console::ConsoleMessage(bench, "  Logs were successfully cleared");
}

void DecodeCommand(drvbench::Bench& bench) {
  uint8_t bytes[4];
  for (int n = 1; n <= 4; ++n) {
    int16_t value = 0;
    console::GetIntParam(bench, bench.Shell.ParamText, n, value, 0, ",");
    bytes[n - 1] = static_cast<uint8_t>(value & 0xFF);
  }
  if (std::all_of(std::begin(bytes), std::end(bytes), [](uint8_t b) { return b == 0; })) {
    console::ConsoleMessage(bench, "Values are zero, no data available");
    return;
  }
  sense::ReportDeviceErrorFields(bench, bytes[0], bytes[1], bytes[2], bytes[3]);
}

}  // namespace logs
