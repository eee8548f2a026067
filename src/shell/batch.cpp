#include "shell/batch.h"

#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "platform/files.h"
#include "shell/command_table.h"
#include "shell/program.h"

namespace shell {

void RunBatchFile(drvbench::Bench& bench) {
  ShellState& shell = bench.Shell;
  std::string typed;
  // A BATCH line replaces BatchFile, so this one loop runs a file that calls
  // another, or itself, at a flat depth. Ctrl-Y or Ctrl-C between two lines stops
  // it, so a file that runs itself for ever (a burn-in loop) can be ended.
  shell.BatchRunning = true;
  // Nothing is reset between lines: the paging count and the outcome flags run on.
  bool stopped = false;
  while (!(stopped = console::StopKeyPressed(bench)) && shell.BatchFile.ReadLine(typed, kLineLimit)) {
    console::StartCommand(bench);
    shell.TypedLine = typed;
    shell.CommandLine = console::UpperLine(typed);
    shell.InputLength = static_cast<int16_t>(shell.CommandLine.size());
    shell.FirstChar = shell.CommandLine.empty() ? 0 : shell.CommandLine[0];
    shell.ExitRequested = shell.CommandLine == "EXIT" || shell.CommandLine == "E";
    ShowPrompt(bench);
    console::ReportLine(bench, shell.CommandLine);
    if (!shell.CommandLine.empty()) DispatchCommand(bench);
  }
  console::StartCommand(bench);
  shell.BatchRunning = false;
  if (shell.BatchFile.Overlong()) console::ConsoleMessage(bench, "Batch file line does not end - the batch file stops");
  if (stopped || shell.BatchFile.Stopped()) console::ConsoleMessage(bench, "Batch file stopped");
}

void BatchCommand(drvbench::Bench& bench) {
  ShellState& shell = bench.Shell;
  std::string name;
  if (!console::GetParam(shell.ParamText, 1, name, " ")) {
    console::ConsoleMessage(bench, "File name is a required parameter");
    return;
  }
  // The new file is opened beside the running one, so a name that cannot be opened
  // leaves a running batch file as it was: it goes on with its next line.
  platform::LineReader file;
  if (!file.OpenTyped(name)) {
    console::FileMessage(bench, "File " + name + " missing - cannot continue!", file.Failure());
    return;
  }
  // A batch file started from a batch file replaces it: the caller does not go on,
  // and the running loop reads on from the new file.
  console::StopWaitingReadsOnKeys(bench, file);
  shell.BatchFile = std::move(file);
  if (shell.BatchRunning) return;
  shell.BatchMode = true;
  RunBatchFile(bench);
  shell.BatchMode = false;
}

}  // namespace shell
