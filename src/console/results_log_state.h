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
  JsonObject fields;                 // what is known when the command starts
  std::vector<std::string> answers;  // each answer as typed
  CommandOutcome outcome = CommandOutcome::Ok;
  JsonObject status;                 // the decoded status of its first failure
  JsonObject measured;               // what the command measured
  uint64_t startedMs = 0;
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
