// The results log: with DRVBENCH_LOG=FILE the console appends one JSON object
// per line to FILE, a start-up record and then one record for every command it
// runs, typed, piped or from a batch file. Each record is written whole, with
// one write, as soon as it is complete, so a program reading the file (or
// following it with tail -f) never sees part of a line, even after a kill. The
// console's own output is the same with and without the log.
//
// The command loop opens and closes the records; the answer reading, the
// failure report and the commands that measure something add to the record of
// the command in progress. Without DRVBENCH_LOG every call does nothing.
#pragma once
#include <cstdint>
#include <string_view>

#include "console/results_log_state.h"

namespace drvbench {
struct Bench;
}

namespace console {

// Opens the file DRVBENCH_LOG names. False when it is set but cannot be opened,
// after saying so on standard error: a run whose results were asked for does
// not go on without them.
bool OpenResultsLog(drvbench::Bench& bench);
bool ResultsLogOpen(const drvbench::Bench& bench);
// The start-up record: the program's revision, the current target and, when it
// answered, its identification. `started` false: start-up ended the program.
void LogStartup(drvbench::Bench& bench, std::string_view revision, bool started);

// A command line begins: `command` is the name of the command it matched, or
// null for a line that matched none.
void LogCommandStart(drvbench::Bench& bench, const char* command);
// The command of the line ends: its record is written.
void LogCommandEnd(drvbench::Bench& bench);
// The program ends inside commands (EXIT, or input that ran out): their records
// are written, innermost first.
void LogEndOfProgram(drvbench::Bench& bench);

// An answer to a question of the command in progress, as typed.
void LogAnswer(drvbench::Bench& bench, std::string_view typed);
// How the command in progress ends; the first outcome other than ok stands.
void LogOutcome(drvbench::Bench& bench, CommandOutcome outcome);
// The decoded status of a failure of the command in progress; only the first
// failure of a command is kept.
void LogFailureStatus(drvbench::Bench& bench, const JsonObject& status, bool timedOut);
// The measurements of the command in progress, to set fields in.
JsonObject& LogMeasured(drvbench::Bench& bench);

// Blocks moved and commands sent by a sweep, and its rate, for its record.
class TransferMeter {
 public:
  explicit TransferMeter(drvbench::Bench& bench);
  // One command sent; its blocks count when they were moved.
  void Count(uint32_t blocks, bool moved);
  // Sets blocks, commands and MB/s (10^6 bytes a second, over the time since the
  // meter started) in the command's measurements.
  void Record(uint32_t blockLength);

 private:
  drvbench::Bench& Bench_;
  uint64_t StartedMs_;
  uint64_t Blocks_ = 0, Commands_ = 0;
};

}  // namespace console
