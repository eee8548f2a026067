#include "shell/program.h"

#include <cstdio>
#include <string>

#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "console/results_log.h"
#include "platform/files.h"
#include "shell/batch.h"
#include "shell/command_table.h"
#include "shell/line_editor.h"
#include "target/identify.h"
#include "transport/aspi.h"

namespace shell {

namespace {

void InitDefaults(drvbench::Bench& bench) {
  ShellState& shell = bench.Shell;
  for (std::string& slot : shell.History) slot.clear();
  shell.HistoryCount = 0;
  shell.HistoryNext = 1;
  shell.HistoryCursor = 1;
  shell.DebugMode = false;
  shell.HelpFileOpen = false;
  bench.Target.Lun = 0;
  bench.Output.FileOutput = false;
  bench.Output.PrinterOutput = false;
  bench.Address.BlockMode = true;
}

// Values the first reset of the main loop would give, for the scan and the
// identification that run before it.
void ClearCommandState(drvbench::Bench& bench) {
  console::StartCommand(bench);
  console::ResetOutputForCommand(bench);
  bench.Shell.ExitRequested = false;
  bench.Shell.ParseError = false;
  bench.Transport.TimedOut = false;
  bench.Transport.CommandFailed = false;
}

// A switch's value as a decimal number, low 16 bits kept.
std::optional<int16_t> SwitchNumber(const std::string& value) {
  std::optional<int32_t> number = console::ConvertNumber(value);
  if (!number) return std::nullopt;
  return static_cast<int16_t>(*number);
}

// One start-up switch: "/" letter ":" value. False ends the program.
bool ProcessSwitch(drvbench::Bench& bench, const std::string& argument) {
  if (argument.size() < 3 || argument[0] != '/' || argument[2] != ':') {
    console::ReportBadParameter(bench, argument);
    return false;
  }
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argument[1])));
  std::string value = argument.substr(3);
  switch (letter) {
    case 'B':
      if (!bench.Shell.BatchFile.OpenTyped(value)) {
        console::FileMessage(bench, "File " + value + " missing - cannot continue!", bench.Shell.BatchFile.Failure());
        return false;
      }
      console::StopWaitingReadsOnKeys(bench, bench.Shell.BatchFile);
      bench.Shell.BatchMode = true;
      return true;
    case 'H': {
      std::optional<int16_t> adapter = SwitchNumber(value);
      if (!adapter) {
        console::ConsoleMessage(bench, "Parameter error: invalid HBA #");
        return false;
      }
      if (*adapter < 0 || *adapter > 4) {
        console::ConsoleMessage(bench, "Parameter Error: 0 <= HBA <= 4");
        return false;
      }
      bench.Target.HostAdapter = *adapter;
      return true;
    }
    case 'T': {
      std::optional<int16_t> id = SwitchNumber(value);
      if (!id) {
        console::ConsoleMessage(bench, "Parameter error: invalid SCSI ID");
        return false;
      }
      if (*id < 0 || *id > 7) {
        console::ConsoleMessage(bench, "Parameter Error: 0 <= Target ID <= 7");
        return false;
      }
      bench.Target.TargetId = *id;
      return true;
    }
    default:
      console::ReportBadParameter(bench, argument);
      return false;
  }
}

// Ends only by EndProgram's ProgramEnd.
[[noreturn]] void MainLoop(drvbench::Bench& bench) {
  // What the start-up scan and identification met is no command's failure.
  bench.Transport.FailureReported = false;
  for (;;) {
    ClearCommandState(bench);
    if (bench.Shell.BatchMode) {
      RunBatchFile(bench);
      EndProgram(bench);
    }
    // A Ctrl-Y typed before the prompt shows was pressed while the last command
    // ran, to stop it; whether that command looked for it or not, it is not a
    // key of the next line.
    bench.Terminal.DropTypedAheadAbortKeys();
    ShowPrompt(bench);
    if (EditLine(bench) != 0) DispatchCommand(bench);
    // Standard input ran out inside the command, which was abandoned: the program
    // ends as EXIT would end it.
    if (bench.Shell.InputEnded) EndProgram(bench);
  }
}

// Start-up errors end the program without "End of Program", with exit status 1.
int EndStartup(drvbench::Bench& bench) {
  console::LogStartup(bench, kRevision, false);
  std::fflush(stdout);
  bench.Terminal.Restore();
  return kExitStartupError;
}

}  // namespace

void ShowPrompt(drvbench::Bench& bench) {
  console::CheckPrinter(bench);
  bench.Shell.PromptColumn = 17;
  console::ConsoleWrite(bench, "\nTarget_ID: " + std::to_string(bench.Target.TargetId) + " => ");
  console::FlushOutput(bench);
}

void ScanTargets(drvbench::Bench& bench) {
  target::TargetState& target = bench.Target;
  target.TargetId = 0;
  bool found = false;
  while (!found && target.TargetId != 8) {
    console::ConsoleMessage(bench, "Trying target " + std::to_string(target.TargetId) + " ...");
    target::IdentifyTarget(bench);
    const transport::TransportState& t = bench.Transport;
    if (t.CommandFailed && !t.SenseValid && !t.StatusReceived) {
      ++target.TargetId;
    } else {
      // A target that answers is present: with sense data, and with a status of
      // its own such as BUSY or RESERVATION CONFLICT (it is reserved, not absent).
      bench.Transport.CommandFailed = false;
      found = true;
    }
  }
  if (!found) {
    console::ConsoleMessage(bench, "No devices responding.");
    target.TargetId = 0;
  }
}

void EndProgram(drvbench::Bench& bench) {
  console::StartCommand(bench);  // whatever was abandoned, the end is said
  if (bench.Output.FileOutput || bench.Output.PrinterOutput) console::BindReportToScreen(bench);
  console::ConsoleMessage(bench, "End of Program");
  std::fflush(stdout);
  bench.Terminal.Restore();
  console::LogEndOfProgram(bench);
  throw ProgramEnd{bench.Transport.FailureReported ? kExitCommandFailed : kExitClean};
}

int RunProgram(drvbench::Bench& bench, int argc, char** argv) {
  bench.Terminal.Open();
  std::printf("\nDRIVE BENCH Rev %s\n", kRevision);
  bench.Output.ReportChannel.OpenScreen();
  bench.Output.ConsoleChannel.OpenScreen();
  InitDefaults(bench);
  bench.Target.TargetId = -1;
  bench.Target.HostAdapter = 0;
  bench.Shell.BatchMode = false;
  ClearCommandState(bench);
  if (!console::OpenResultsLog(bench)) return EndStartup(bench);

  if (!transport::OpenAspiManager(bench)) {
    console::ConsoleMessage(bench, "Aspi Driver not installed");
    bench.Transport.CommandFailed = true;
    return EndStartup(bench);
  }

  int count = argc - 1;
  if (count == 0) {
    ScanTargets(bench);
  } else if (count <= 3) {
    for (int i = 1; i <= count; ++i) {
      if (!ProcessSwitch(bench, argv[i])) return EndStartup(bench);
    }
  } else {
    console::ConsoleMessage(bench, "Parameter error: too many parameters input");
    bench.Target.TargetId = 0;
    target::IdentifyTarget(bench);
  }

  ClearCommandState(bench);
  if (bench.Target.TargetId == -1) {
    ScanTargets(bench);
  } else {
    target::IdentifyTarget(bench);
  }
  console::LogStartup(bench, kRevision, true);
  try {
    MainLoop(bench);
  } catch (const ProgramEnd& end) {
    return end.Status;
  }
}

}  // namespace shell
