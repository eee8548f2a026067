#include "shell/command_table.h"

#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "data/read_write.h"
#include "address/address_commands.h"
#include "sense/request_sense.h"
#include "shell/batch.h"
#include "shell/handlers.h"
#include "target/inquiry_display.h"
#include "target/unit_commands.h"

// The index is the command's identity; 0 to 2 take no part in matching.
const CommandEntry CommandTable[kCommandCount] = {
    {"", nullptr},
    {"BAD COMMAND", nullptr},
    {"NOT UNIQUE", nullptr},
    {"ACCESS LOGS", nullptr},
    {"ADDRESS", AddressCommand},
    {"BATCH", BatchCommand},
    {"BLOCKSIZE", nullptr},
    {"SET CAPACITY", nullptr},
    {"TARGET", TargetCommand},
    {"CHANGE DEFINITION", nullptr},
    {"CHANGE CAPACITY", nullptr},
    {"CHANGE ID", nullptr},
    {"CB", CopyBufferCommand},
    {"CONSOLE", ConsoleCommand},
    {"CLEAR LOGS", nullptr},
    {"CORRUPT", nullptr},
    {"DCDB", DisplayCdbCommand},
    {"DEBUG", DebugCommand},
    {"DECODE", nullptr},
    {"DISKCOPY", nullptr},
    {"INCREMENT FILL", IncrementFillCommand},
    {"DOWNLOAD", nullptr},
    {"DB", DisplayBufferCommand},
    {"EXIT", ExitCommand},
    {"FORMAT UNIT", nullptr},
    {"FILL", FillCommand},
    {"HELP", HelpCommand},
    {"HBA", HbaCommand},
    {"INQUIRY", InquiryCommand},
    {"OUTPUT", OutputCommand},
    {"MAKE CMD", MakeCmdCommand},
    {"MANAGE PRIMARY", nullptr},
    {"MHDSHIFT", nullptr},
    {"MB", ModifyBufferCommand},
    {"MODE SELECT", nullptr},
    {"MODE SENSE", nullptr},
    {"PARMS", ParmsCommand},
    {"QUIT", ExitCommand},
    {"RF BLOCK", nullptr},
    {"READ LONG", nullptr},
    {"READ PCA", nullptr},
    {"READ HDA", nullptr},
    {"READ FILE", ReadFileCommand},
    {"READ CAPACITY", ReadCapacityCommand},
    {"READ DATA", ReadDataCommand},
    {"READ BLOCK", ReadBlockCommand},
    {"READ BUFFER", ReadBufferCommand},
    {"READ DEFECT LIST", nullptr},
    {"READ HEADER", nullptr},
    {"REFORMAT TRACK", nullptr},
    {"REZERO UNIT", RezeroUnitCommand},
    {"RELEASE", ReleaseCommand},
    {"RESERVE", ReserveCommand},
    {"REQUEST SENSE", RequestSenseCommand},
    {"REASSIGN BLOCK", nullptr},
    {"SEEK", SeekCommand},
    {"SEND DIAGNOSTIC", SendDiagnosticCommand},
    {"START UNIT", StartUnitCommand},
    {"STOP UNIT", StopUnitCommand},
    {"RESET", ResetCommand},
    {"TEST UNIT READY", TestUnitReadyCommand},
    {"TRANSLATE", TranslateCommand},
    {"WF BLOCK", nullptr},
    {"WRITE LONG", nullptr},
    {"WRITE SAME", WriteSameCommand},
    {"WRITE PCA", nullptr},
    {"WRITE HDA", nullptr},
    {"WRITE BUFFER", WriteBufferCommand},
    {"VERIFY DATA", VerifyDataCommand},
    {"WRITE FILE", WriteFileCommand},
    {"WRITE SERIAL NUM", nullptr},
    {"WRITE DATA", WriteDataCommand},
};

namespace {

// The entry's first n characters, the name padded with blanks to 20, equal the word.
bool EntryFits(const char* name, const std::string& word) {
  size_t i = 0;
  for (; i < word.size() && name[i] != '\0'; ++i) {
    if (name[i] != word[i]) return false;
  }
  for (; i < word.size(); ++i) {
    if (word[i] != ' ') return false;
  }
  return true;
}

}  // namespace

int16_t MatchCommandWord(const std::string& word) {
  if (word.size() > kNameWidth) return kNoCommand;
  int16_t found = kNoCommand;
  for (int16_t i = kFirstCommand; i < kCommandCount; ++i) {
    if (!EntryFits(CommandTable[i].name, word)) continue;
    if (found != kNoCommand) return kNotUnique;
    found = i;
  }
  return found;
}

// Tries the whole line, then every beginning of it that ends just before a blank,
// longest first; the first candidate that fits one command, or several, decides.
int16_t MatchCommandLine(Bench& bench) {
  ShellState& shell = bench.shell;
  shell.ParamText.clear();
  shell.HasParams = false;
  std::string candidate = StripTrailingBlank(shell.CommandLine);
  const size_t n = candidate.size();
  bool cut = false;
  for (size_t k = n; k > 0; --k) {
    if (candidate[k - 1] == ' ') {
      candidate.resize(k - 1);
      cut = true;
    }
    int16_t result = MatchCommandWord(candidate);
    if (result == kNotUnique) return kNotUnique;
    if (result != kNoCommand) {
      if (cut) {
        shell.HasParams = true;
        shell.ParamText = shell.CommandLine.substr(k, n - k);
      }
      return result;
    }
  }
  return kNoCommand;
}

void DispatchCommand(Bench& bench) {
  int16_t result = MatchCommandLine(bench);
  if (result == kNoCommand) {
    RunDosCommand(bench);
  } else if (result == kNotUnique) {
    ConsoleLine(bench, "Command not unique");
  } else if (Handler handler = CommandTable[result].handler) {
    handler(bench);
  }
}
