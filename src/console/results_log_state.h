// The results log (DRVBENCH_LOG): the file, and the records of the commands in
// progress.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "console/json_object.h"
#include "platform/append_file.h"

namespace console {

// How a command ended, as its record says.
enum class CommandOutcome { Ok, Failed, TimedOut, Abandoned, BadParameter };

struct CommandRecord {
  JsonObject Fields;                 // what is known when the command starts
  std::vector<std::string> Answers;  // each answer as typed
  CommandOutcome Outcome = CommandOutcome::Ok;
  JsonObject Status;                 // the decoded status of its first failure
  JsonObject Measured;               // what the command measured
  uint64_t StartedMs = 0;
};

struct ResultsLogState {
  platform::AppendFile File;
  bool WriteFailureReported = false;
  // Innermost last: BATCH runs the commands of its file inside its own.
  std::vector<CommandRecord> Open;
  // Where a command's measurements go when no record is being kept.
  JsonObject Unrecorded;
};

}  // namespace console
