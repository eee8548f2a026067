/*
 * Builds one JSON record per command and appends it to the file named by the environment variable.
 * Records in progress form a stack in bench.Log.Open: LogCommandStart pushes one, the calls for
 * answers, outcome, status and measurements change the innermost, and LogCommandEnd writes and
 * removes it. OpenResultsLog has to come first, since without an open file no record is pushed and
 * the later calls find nothing to fill in.
 */
#include "console/results_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace console {

namespace {

constexpr const char* kVariable = "DRVBENCH_LOG";

// A new CommandOutcome needs a case here, or its records would say "ok" through the final return.
const char* OutcomeText(CommandOutcome outcome) {
  switch (outcome) {
    case CommandOutcome::Ok: return "ok";
    case CommandOutcome::Failed: return "failed";
    case CommandOutcome::TimedOut: return "timed_out";
    case CommandOutcome::Abandoned: return "abandoned";
    case CommandOutcome::BadParameter: return "bad_parameter";
  }
  return "ok";
}

// The newline goes into the same Append as the record, so a line is handed over whole. After a
// failure later records are still tried; only the message is held back.
void WriteRecord(drvbench::Bench& bench, const JsonObject& record) {
  ResultsLogState& log = bench.Log;
  std::string error;
  if (log.File.Append(record.Encoded() + "\n", error) || log.WriteFailureReported) return;
  // Said once: a disk that is full stays full, and the console's own output
  // matters more than a line per command about the log.
  log.WriteFailureReported = true;
  std::fflush(stdout);
  std::fprintf(stderr, "drvbench: %s: cannot write %s: %s\n", kVariable, log.File.Path().c_str(), error.c_str());
}

// Identification strings come blank-padded from the drive; the padding is no
// part of the name.
std::string Trimmed(const std::string& text) {
  // Only trailing blanks go: "DISK  " gives "DISK", " DISK" stays as it is, and a text of blanks
  // alone gives an empty one.
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void SetTargetAddress(JsonObject& record, const target::TargetState& target) {
  record.SetNumber("adapter", target.HostAdapter).SetNumber("target", target.TargetId);
}

// The current target as start-up left it. A target that answered only with
// sense data (not ready, say) is listed without an identification.
JsonObject DriveEntry(const drvbench::Bench& bench) {
  const target::TargetState& target = bench.Target;
  JsonObject drive;
  SetTargetAddress(drive, target);
  // The identification ends with a READ CAPACITY that went well; a target found
  // by the scan because it answered with sense data was not identified.
  const bool identified = !bench.Transport.CommandFailed && !bench.Transport.SenseValid;
  drive.SetBool("identified", identified);
  if (!identified) return drive;
  drive.SetText("vendor", Trimmed(target.VendorId))
      .SetText("product", Trimmed(target.ProductId))
      .SetText("revision", Trimmed(target.Revision))
      .SetText("serial", Trimmed(target.SerialNumber));
  // Without a block length there is no capacity to work out, so all three size fields are left
  // out. MaxBlock is the last address, hence the + 1: 999 with blocks of 512 gives 1000 * 512 =
  // 512000 bytes. Widening to 64 bits comes before the addition and the product so that neither is
  // cut to a narrower type.
  if (target.BlockLength != 0) {
    drive.SetNumber("last_block", target.MaxBlock)
        .SetNumber("block_length", target.BlockLength)
        .SetNumber("capacity_bytes", static_cast<int64_t>((static_cast<uint64_t>(target.MaxBlock) + 1) * target.BlockLength));
  }
  return drive;
}

// A failed command that brought valid sense data still counts as an answer. The flags are read as
// they stand now, so the start-up record has to be made before another command changes them.
bool TargetAnswered(const drvbench::Bench& bench) { return !bench.Transport.CommandFailed || bench.Transport.SenseValid; }

void WriteCommandRecord(drvbench::Bench& bench, CommandRecord& command) {
  JsonObject& record = command.Fields;
  // The target the command acted on: one that names a target selects it first.
  SetTargetAddress(record, bench.Target);
  record.SetTexts("answers", command.Answers)
      .SetText("outcome", OutcomeText(command.Outcome))
      .SetNumber("duration_ms", static_cast<int64_t>(platform::WatchMs() - command.StartedMs));
  if (!command.Status.Empty()) record.SetObject("status", command.Status);
  if (!command.Measured.Empty()) record.SetObject("measured", command.Measured);
  WriteRecord(bench, record);
}

// The pointer leads into a vector: starting or ending a command can invalidate it, so fetch it
// anew instead of keeping it.
CommandRecord* Current(drvbench::Bench& bench) { return bench.Log.Open.empty() ? nullptr : &bench.Log.Open.back(); }

}  // namespace

bool OpenResultsLog(drvbench::Bench& bench) {
  const char* path = platform::EnvironmentValue(kVariable);
  // Unset and empty both mean that no log is wanted, which is success.
  if (path == nullptr || *path == '\0') return true;
  std::string error;
  if (bench.Log.File.Open(path, error)) return true;
  std::fflush(stdout);
  std::fprintf(stderr, "drvbench: %s: cannot open %s: %s\n", kVariable, path, error.c_str());
  return false;
}

bool ResultsLogOpen(const drvbench::Bench& bench) { return bench.Log.File.IsOpen(); }

void LogStartup(drvbench::Bench& bench, std::string_view revision, bool started) {
  if (!ResultsLogOpen(bench)) return;
  JsonObject record;
  record.SetText("record", "startup")
      .SetText("time", platform::IsoTimestamp())
      .SetText("program", "drvbench")
      .SetText("revision", revision)
      .SetText("outcome", started ? "ok" : "failed");
  SetTargetAddress(record, bench.Target);
  std::vector<JsonObject> drives;
  // A failed start or a silent target leaves the list empty, but "drives" is still written.
  if (started && TargetAnswered(bench)) drives.push_back(DriveEntry(bench));
  record.SetObjects("drives", drives);
  WriteRecord(bench, record);
}

void LogCommandStart(drvbench::Bench& bench, const char* command) {
  if (!ResultsLogOpen(bench)) return;
  CommandRecord& record = bench.Log.Open.emplace_back();
  record.StartedMs = platform::WatchMs();
  record.Fields.SetText("record", "command").SetText("time", platform::IsoTimestamp());
  SetTargetAddress(record.Fields, bench.Target);
  record.Fields.SetText("line", bench.Shell.TypedLine);
  if (command != nullptr) record.Fields.SetText("command", command);
}

void LogCommandEnd(drvbench::Bench& bench) {
  CommandRecord* command = Current(bench);
  if (command == nullptr) return;
  // Written before the pop, because command points at the element that pop_back destroys.
  WriteCommandRecord(bench, *command);
  bench.Log.Open.pop_back();
}

void LogEndOfProgram(drvbench::Bench& bench) {
  while (!bench.Log.Open.empty()) LogCommandEnd(bench);
}

void LogAnswer(drvbench::Bench& bench, std::string_view typed) {
  if (CommandRecord* command = Current(bench)) command->Answers.emplace_back(typed);
}

void LogOutcome(drvbench::Bench& bench, CommandOutcome outcome) {
  CommandRecord* command = Current(bench);
  // Only Ok can be replaced: TimedOut followed by Abandoned stays TimedOut.
  if (command != nullptr && command->Outcome == CommandOutcome::Ok) command->Outcome = outcome;
}

void LogFailureStatus(drvbench::Bench& bench, const JsonObject& status, bool timedOut) {
  CommandRecord* command = Current(bench);
  // An outcome set earlier stands even when the status is stored here, since LogOutcome decides
  // that separately.
  if (command == nullptr || !command->Status.Empty()) return;
  command->Status = status;
  LogOutcome(bench, timedOut ? CommandOutcome::TimedOut : CommandOutcome::Failed);
}

JsonObject& LogMeasured(drvbench::Bench& bench) {
  if (CommandRecord* command = Current(bench)) return command->Measured;
  // Cleared on each call so that fields from unlogged commands don't pile up.
  bench.Log.Unrecorded.Clear();
  return bench.Log.Unrecorded;
}

TransferMeter::TransferMeter(drvbench::Bench& bench) : Bench_(bench), StartedMs_(platform::WatchMs()) {}

void TransferMeter::Count(uint32_t blocks, bool moved) {
  ++Commands_;
  // A command that moved nothing raises the command count but not the blocks.
  if (moved) Blocks_ += blocks;
}

void TransferMeter::Record(uint32_t blockLength) {
  JsonObject& measured = LogMeasured(Bench_);
  measured.SetNumber("blocks", static_cast<int64_t>(Blocks_)).SetNumber("commands", static_cast<int64_t>(Commands_));
  // Bytes / 1000 / ms equals 10^6 bytes a second: 2048 blocks of 512 in 100 ms are 1048576 / 1000
  // / 100 = 10.48576. The time runs from construction, so create the meter just before the sweep.
  const uint64_t ms = platform::WatchMs() - StartedMs_;
  // A sweep too quick for the clock to see has no rate to give.
  if (ms > 0) measured.SetDecimal("mb_per_s", static_cast<double>(Blocks_) * blockLength / 1000.0 / ms, 3);
}

}  // namespace console
