#include "shell/command_table.h"

#include "address/raw_sector.h"
#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "console/results_log.h"
#include "data/data_commands.h"
#include "data/read_write.h"
#include "defects/defect_commands.h"
#include "logs/log_commands.h"
#include "maint/maint_commands.h"
#include "modepages/mode_commands.h"
#include "shell/batch.h"
#include "shell/handlers.h"
#include "target/address_commands.h"
#include "target/inquiry_display.h"
#include "target/request_sense.h"
#include "target/unit_commands.h"

namespace shell {

// The index is the command's identity; 0 to 2 take no part in matching.
const CommandEntry CommandTable[kCommandCount] = {
    {"", nullptr},
    {"BAD COMMAND", nullptr},
    {"NOT UNIQUE", nullptr},
    {"ACCESS LOGS", logs::AccessLogsCommand},
    {"ADDRESS", target::AddressCommand},
    {"BATCH", BatchCommand},
    {"BLOCKSIZE", modepages::BlocksizeCommand},
    {"SET CAPACITY", modepages::SetCapacityCommand},
    {"TARGET", TargetCommand},
    {"CHANGE DEFINITION", modepages::ChangeDefinitionCommand},
    {"CHANGE CAPACITY", modepages::ChangeCapacityCommand},
    {"CHANGE ID", modepages::ChangeIdCommand},
    {"CB", data::CopyBufferCommand},
    {"CONSOLE", ConsoleCommand},
    {"CLEAR LOGS", logs::ClearLogsCommand},
    {"CORRUPT", address::CorruptCommand},
    {"DCDB", data::DisplayCdbCommand},
    {"DEBUG", DebugCommand},
    {"DECODE", logs::DecodeCommand},
    {"DISKCOPY", maint::DiskCopyCommand},
    {"INCREMENT FILL", data::IncrementFillCommand},
    {"DOWNLOAD", maint::DownloadCommand},
    {"DB", data::DisplayBufferCommand},
    {"EXIT", ExitCommand},
    {"FORMAT UNIT", defects::FormatUnitCommand},
    {"FILL", data::FillCommand},
    {"HELP", HelpCommand},
    {"HBA", HbaCommand},
    {"INQUIRY", target::InquiryCommand},
    {"OUTPUT", OutputCommand},
    {"MAKE CMD", data::MakeCmdCommand},
    {"MANAGE PRIMARY", defects::ManagePrimaryCommand},
    {"MHDSHIFT", maint::MhdShiftCommand},
    {"MB", data::ModifyBufferCommand},
    {"MODE SELECT", modepages::ModeSelectCommand},
    {"MODE SENSE", modepages::ModeSenseCommand},
    {"PARMS", ParmsCommand},
    {"QUIT", ExitCommand},
    {"RF BLOCK", address::RfBlockCommand},
    {"READ LONG", address::ReadLongCommand},
    {"READ PCA", maint::ReadPcaCommand},
    {"READ HDA", maint::ReadHdaCommand},
    {"READ FILE", data::ReadFileCommand},
    {"READ CAPACITY", target::ReadCapacityCommand},
    {"READ DATA", data::ReadDataCommand},
    {"READ BLOCK", data::ReadBlockCommand},
    {"READ BUFFER", data::ReadBufferCommand},
    {"READ DEFECT LIST", defects::ReadDefectListCommand},
    {"READ HEADER", address::ReadHeaderCommand},
    {"REFORMAT TRACK", address::ReformatTrackCommand},
    {"REZERO UNIT", target::RezeroUnitCommand},
    {"RELEASE", target::ReleaseCommand},
    {"RESERVE", target::ReserveCommand},
    {"REQUEST SENSE", target::RequestSenseCommand},
    {"REASSIGN BLOCK", defects::ReassignBlockCommand},
    {"SEEK", target::SeekCommand},
    {"SEND DIAGNOSTIC", target::SendDiagnosticCommand},
    {"START UNIT", target::StartUnitCommand},
    {"STOP UNIT", target::StopUnitCommand},
    {"RESET", target::ResetCommand},
    {"TEST UNIT READY", target::TestUnitReadyCommand},
    {"TRANSLATE", target::TranslateCommand},
    {"WF BLOCK", address::WfBlockCommand},
    {"WRITE LONG", address::WriteLongCommand},
    {"WRITE SAME", data::WriteSameCommand},
    {"WRITE PCA", maint::WritePcaCommand},
    {"WRITE HDA", maint::WriteHdaCommand},
    {"WRITE BUFFER", data::WriteBufferCommand},
    {"VERIFY DATA", data::VerifyDataCommand},
    {"WRITE FILE", data::WriteFileCommand},
    {"WRITE SERIAL NUM", maint::WriteSerialNumCommand},
    {"WRITE DATA", data::WriteDataCommand},
};

namespace {

// The entry's first n characters, the name padded with blanks to 20, equal the word.
bool EntryFits(const char* name, const std::string& word) {
  size_t i = 0;
  // Running out of word first is a fit, which is what lets a name be abbreviated: "E" fits EXIT.
  // An empty word fits every entry.
  for (; i < word.size() && name[i] != '\0'; ++i) {
    if (name[i] != word[i]) return false;
  }
  // The word is longer than the name, so the rest of it lies over the name's blank padding.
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
    if (!EntryFits(CommandTable[i].Name, word)) continue;
    if (found != kNoCommand) return kNotUnique;
    found = i;
  }
  return found;
}

// Tries the whole line, then every beginning of it that ends just before a blank,
// longest first; the first candidate that fits one command, or several, decides.
int16_t MatchCommandLine(drvbench::Bench& bench) {
  ShellState& shell = bench.Shell;
  shell.ParamText.clear();
  shell.HasParams = false;
  std::string candidate = console::StripTrailingBlank(shell.CommandLine);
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

void DispatchCommand(drvbench::Bench& bench) {
  int16_t result = MatchCommandLine(bench);
  console::LogCommandStart(bench, result >= kFirstCommand ? CommandTable[result].Name : nullptr);
  if (result == kNoCommand) {
    RunDosCommand(bench);
  } else if (result == kNotUnique) {
    console::ConsoleLine(bench, "Command not unique");
    console::LogOutcome(bench, console::CommandOutcome::BadParameter);
  } else if (Handler handler = CommandTable[result].Handler) {
    handler(bench);
  }
  console::LogCommandEnd(bench);
}

}  // namespace shell
