#include "shell/batch.h"

#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "platform/files.h"
#include "shell/command_table.h"
#include "shell/program.h"

void RunBatchFile(Bench& bench) {
  ShellState& shell = bench.shell;
  std::string typed;
  // Nothing is reset between lines: the paging count and the outcome flags run on.
  while (shell.BatchFile.ReadLine(typed, kLineLimit)) {
    shell.TypedLine = typed;
    shell.CommandLine = UpperLine(typed);
    shell.InputLength = static_cast<int16_t>(shell.CommandLine.size());
    shell.FirstChar = shell.CommandLine.empty() ? 0 : shell.CommandLine[0];
    shell.ExitRequested = shell.CommandLine == "EXIT" || shell.CommandLine == "E";
    ShowPrompt(bench);
    ReportLine(bench, shell.CommandLine);
    if (!shell.CommandLine.empty()) DispatchCommand(bench);
  }
}

void BatchCommand(Bench& bench) {
  ShellState& shell = bench.shell;
  std::string name;
  if (!GetParam(shell.ParamText, 1, name, " ")) {
    ConsoleMessage(bench, "File name is a required parameter");
    return;
  }
  // The new file is opened beside the running one, so a name that cannot be opened
  // leaves a running batch file as it was: it goes on with its next line.
  platform::LineReader file;
  if (!file.OpenTyped(name)) {
    FileMessage(bench, "File " + name + " missing - cannot continue!", file.Failure());
    return;
  }
  // A batch file started from a batch file replaces it: the caller does not go on.
  shell.BatchFile = std::move(file);
  shell.BatchMode = true;
  RunBatchFile(bench);
  shell.BatchMode = false;
}
