/*
 * Builds one JSON record for start-up and one per command, and appends each as a line to the file
 * that DRVBENCH_LOG names. LogCommandStart pushes a record on the stack bench.log.Open, the calls
 * made while the command runs add to the innermost record, and LogCommandEnd writes and pops it.
 * With the log closed nothing is pushed, so those calls find no record and leave the log alone.
 * Starts and ends must therefore pair up, or answers and outcomes land in the wrong command's
 * record.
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

// The words are what a reader of the log matches on. The return after the switch covers a value
// outside the enumerators.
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

void WriteRecord(drvbench::Bench& bench, const JsonObject& record) {
  ResultsLogState& log = bench.log;
  std::string error;
  // The append is tried for every record, even after an earlier failure; only the message is held
  // back.
  if (log.File.Append(record.Encoded() + "\n", error) || log.WriteFailureReported) return;
  // Said once: a disk that is full stays full, and the console's own output
  // matters more than a line per command about the log.
  log.WriteFailureReported = true;
  // Flushing standard output first keeps the message behind the console lines already printed.
  std::fflush(stdout);
  std::fprintf(stderr, "drvbench: %s: cannot write %s: %s\n", kVariable, log.File.path().c_str(), error.c_str());
}

// Identification strings come blank-padded from the drive; the padding is no
// part of the name.
std::string Trimmed(const std::string& text) {
  // Only blanks at the end go: "AB C  " gives "AB C", and a text of blanks alone finds no end and
  // gives an empty string.
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void SetTargetAddress(JsonObject& record, const target::TargetState& target) {
  record.SetNumber("adapter", target.HostAdapter).SetNumber("target", target.TargetId);
}

// The current target as start-up left it. A target that answered only with
// sense data (not ready, say) is listed without an identification.
JsonObject DriveEntry(const drvbench::Bench& bench) {
  const target::TargetState& target = bench.target;
  JsonObject drive;
  SetTargetAddress(drive, target);
  // The identification ends with a READ CAPACITY that went well; a target found
  // by the scan because it answered with sense data was not identified.
  const bool identified = !bench.transport.CommandFailed && !bench.transport.SenseValid;
  drive.SetBool("identified", identified);
  if (!identified) return drive;
  drive.SetText("vendor", Trimmed(target.VendorId))
      .SetText("product", Trimmed(target.ProductId))
      .SetText("revision", Trimmed(target.Revision))
      .SetText("serial", Trimmed(target.SerialNumber));
  // A block length of 0 leaves all three size fields out, rather than logging a capacity of 0.
  if (target.BlockLength != 0) {
    // The last block is an address counted from 0, hence the + 1: last block 1023 with 512-byte
    // blocks gives 1024 * 512 = 524288 bytes. The cast comes before the addition so that the sum
    // and product are worked out in 64 bits.
    drive.SetNumber("last_block", target.MaxBlock)
        .SetNumber("block_length", target.BlockLength)
        .SetNumber("capacity_bytes", static_cast<int64_t>((static_cast<uint64_t>(target.MaxBlock) + 1) * target.BlockLength));
  }
  return drive;
}

// Sense data counts as an answer even though the command failed, so such a target is listed, with
// "identified" false.
bool TargetAnswered(const drvbench::Bench& bench) { return !bench.transport.CommandFailed || bench.transport.SenseValid; }

void WriteCommandRecord(drvbench::Bench& bench, CommandRecord& command) {
  JsonObject& record = command.fields;
  // The target the command acted on: one that names a target selects it first.
  SetTargetAddress(record, bench.target);
  record.SetTexts("answers", command.answers)
      .SetText("outcome", OutcomeText(command.outcome))
      .SetNumber("duration_ms", static_cast<int64_t>(platform::WatchMs() - command.startedMs));
  // A command that neither failed nor measured anything has no "status" or "measured" field at
  // all.
  if (!command.status.Empty()) record.SetObject("status", command.status);
  if (!command.measured.Empty()) record.SetObject("measured", command.measured);
  WriteRecord(bench, record);
}

// The pointer goes into a vector, so it holds only until the next command starts or ends.
CommandRecord* Current(drvbench::Bench& bench) { return bench.log.Open.empty() ? nullptr : &bench.log.Open.back(); }

}  // namespace

bool OpenResultsLog(drvbench::Bench& bench) {
  const char* path = platform::EnvironmentValue(kVariable);
  // Unset and empty both mean that no log is wanted, which is a success with the file left closed.
  if (path == nullptr || *path == '\0') return true;
  std::string error;
  if (bench.log.File.Open(path, error)) return true;
  std::fflush(stdout);
  std::fprintf(stderr, "drvbench: %s: cannot open %s: %s\n", kVariable, path, error.c_str());
  return false;
}

bool ResultsLogOpen(const drvbench::Bench& bench) { return bench.log.File.IsOpen(); }

void LogStartup(drvbench::Bench& bench, std::string_view revision, bool started) {
  if (!ResultsLogOpen(bench)) return;
  JsonObject record;
  record.SetText("record", "startup")
      .SetText("time", platform::IsoTimestamp())
      .SetText("program", "drvbench")
      .SetText("revision", revision)
      .SetText("outcome", started ? "ok" : "failed");
  SetTargetAddress(record, bench.target);
  std::vector<JsonObject> drives;
  // The list is written even when it is empty, as after a failed start-up.
  if (started && TargetAnswered(bench)) drives.push_back(DriveEntry(bench));
  record.SetObjects("drives", drives);
  WriteRecord(bench, record);
}

void LogCommandStart(drvbench::Bench& bench, const char* command) {
  if (!ResultsLogOpen(bench)) return;
  CommandRecord& record = bench.log.Open.emplace_back();
  record.startedMs = platform::WatchMs();
  record.fields.SetText("record", "command").SetText("time", platform::IsoTimestamp());
  SetTargetAddress(record.fields, bench.target);
  record.fields.SetText("line", bench.shell.TypedLine);
  if (command != nullptr) record.fields.SetText("command", command);
}

void LogCommandEnd(drvbench::Bench& bench) {
  CommandRecord* command = Current(bench);
  if (command == nullptr) return;
  // The record must be written before the pop, which destroys what the pointer refers to.
  WriteCommandRecord(bench, *command);
  bench.log.Open.pop_back();
}

void LogEndOfProgram(drvbench::Bench& bench) {
  while (!bench.log.Open.empty()) LogCommandEnd(bench);
}

void LogAnswer(drvbench::Bench& bench, std::string_view typed) {
  if (CommandRecord* command = Current(bench)) command->answers.emplace_back(typed);
}

void LogOutcome(drvbench::Bench& bench, CommandOutcome outcome) {
  CommandRecord* command = Current(bench);
  // Once an outcome other than Ok is set it stays: a command marked Abandoned is not turned into
  // Failed by a later call.
  if (command != nullptr && command->outcome == CommandOutcome::Ok) command->outcome = outcome;
}

void LogFailureStatus(drvbench::Bench& bench, const JsonObject& status, bool timedOut) {
  CommandRecord* command = Current(bench);
  if (command == nullptr || !command->status.Empty()) return;
  // The status is stored even if an earlier outcome stands, since LogOutcome decides about the
  // outcome separately.
  command->status = status;
  LogOutcome(bench, timedOut ? CommandOutcome::TimedOut : CommandOutcome::Failed);
}

JsonObject& LogMeasured(drvbench::Bench& bench) {
  if (CommandRecord* command = Current(bench)) return command->measured;
  // Clearing on each call keeps fields from piling up in the scratch object while no record is
  // open.
  bench.log.Unrecorded.Clear();
  return bench.log.Unrecorded;
}

// The clock starts at construction, so anything done between creating the meter and the first
// command lowers the rate.
TransferMeter::TransferMeter(drvbench::Bench& bench) : bench_(bench), startedMs_(platform::WatchMs()) {}

void TransferMeter::Count(uint32_t blocks, bool moved) {
  // A failed command still counts as sent, but its blocks do not.
  ++commands_;
  if (moved) blocks_ += blocks;
}

void TransferMeter::Record(uint32_t blockLength) {
  JsonObject& measured = LogMeasured(bench_);
  measured.SetNumber("blocks", static_cast<int64_t>(blocks_)).SetNumber("commands", static_cast<int64_t>(commands_));
  const uint64_t ms = platform::WatchMs() - startedMs_;
  // A sweep too quick for the clock to see has no rate to give.
  if (ms > 0) measured.SetDecimal("mb_per_s", static_cast<double>(blocks_) * blockLength / 1000.0 / ms, 3);
}

}  // namespace console
