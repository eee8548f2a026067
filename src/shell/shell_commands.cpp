// The commands that act on the console itself: the target and adapter, where the
// report goes, the debug switch, the help viewer, the settings and the end.
#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "platform/files.h"
#include "shell/handlers.h"
#include "shell/program.h"
#include "target/identify.h"

namespace shell {

namespace {

constexpr size_t kHelpLineLimit = 80;

// A report written into the file the commands come from would be read back as
// commands: the running batch file, or standard input redirected from a file.
bool HoldsCommandsBeingRun(const drvbench::Bench& bench, const std::string& path) {
  return (bench.Shell.BatchMode && bench.Shell.BatchFile.Reads(path)) || platform::IsStandardInput(path);
}

// Binds the report to OutputName. A name that cannot be opened leaves the report on
// the screen, with the reason, so nothing written afterwards is lost.
void OpenReportOutput(drvbench::Bench& bench, const std::string& typedName) {
  console::OutputState& out = bench.Output;
  const std::string& name = bench.Shell.OutputName;
  console::BindReportToScreen(bench);
  out.FileOutput = false;
  out.PrinterOutput = false;
  const platform::Device device = platform::DeviceOfName(name);
  if (device == platform::Device::None && HoldsCommandsBeingRun(bench, platform::ResolveTypedPath(typedName))) {
    console::ConsoleMessage(bench, "Cannot open " + name + " for output: it holds the commands being run" +
                              " - output stays on CONSOLE");
    return;
  }
  std::string error;
  if (!out.ReportChannel.OpenTyped(typedName, error)) {
    const std::string what = device == platform::Device::Printer ? "Cannot print to " + name + ": "
                                                                  : "Cannot open " + name + " for output: ";
    console::ConsoleMessage(bench, what + error + " - output stays on CONSOLE");
    return;
  }
  // CON and NUL count as files: the screen without More prompts, or nothing.
  out.PrinterOutput = device == platform::Device::Printer;
  out.FileOutput = !out.PrinterOutput;
  console::ConsoleMessage(bench, "Output directed to " + name);
}

// Finds DRVBENCH.HLP: the current directory, then the copy installed with the
// program, then a directory the user types.
// A help file that keeps a read waiting (a FIFO) ends at Ctrl-Y or Ctrl-C.
bool OpenHelpFile(drvbench::Bench& bench) {
  platform::LineReader& help = bench.Shell.HelpFile;
  const std::string dir = platform::ExecutableDirectory();
  bool opened = false;
  for (const std::string& path : {platform::ResolveTypedPath("DRVBENCH.HLP"), dir + "/../share/drvbench/DRVBENCH.HLP",
                                  dir + "/DRVBENCH.HLP"}) {
    if ((opened = help.Open(path))) break;
  }
  if (!opened) {
    console::ConsoleWrite(bench, "\nEnter DRVBENCH.HLP directory path: ");
    if (console::ReadInputLine(bench) == 0 || bench.Shell.ExitRequested) return false;
    opened = help.Open(platform::ResolveTypedPath(bench.Shell.TypedLine + "\\DRVBENCH.HLP"));
  }
  if (opened) console::StopWaitingReadsOnKeys(bench, help);
  return opened;
}

bool StartsEntryBody(const std::string& line) { return line.empty() || line[0] == ' '; }

void ShowWholeHelpFile(drvbench::Bench& bench) {
  std::string line;
  while (!bench.Shell.HelpFile.AtEnd() && !console::AbortKeyPressed(bench)) {
    bench.Shell.HelpFile.ReadLine(line, kHelpLineLimit);
    console::ReportLine(bench, line);
  }
  console::ReportLine(bench, "");
}

// The first entry whose heading begins with the topic, down to the next heading.
void ShowHelpEntry(drvbench::Bench& bench, const std::string& topic) {
  platform::LineReader& help = bench.Shell.HelpFile;
  std::string line;
  bool found = false;
  while (!found && !help.AtEnd() && !console::AbortKeyPressed(bench)) {
    help.ReadLine(line, kHelpLineLimit);
    found = line.rfind(topic, 0) == 0;
  }
  if (!found) {
    console::ReportLine(bench, "No help entry for: " + topic);
    return;
  }
  console::ReportLine(bench, line);
  while (help.ReadLine(line, kHelpLineLimit) && StartsEntryBody(line)) console::ReportLine(bench, line);
}

void ParmLine(drvbench::Bench& bench, const std::string& label, const std::string& value) {
  console::ConsoleLine(bench, label + value);
}

// A figure of the layout the drive did not report reads "unknown" on its own line,
// not a number: a drive may give some figures and not others (one with only the
// rigid disk geometry page has cylinders and heads but no sectors per track), and
// the figures it gave are still worth showing.
std::string LayoutFigure(bool reported, int64_t value) { return reported ? std::to_string(value) : "unknown"; }

}  // namespace

void TargetCommand(drvbench::Bench& bench) { target::ParseTargetParam(bench, " "); }

void HbaCommand(drvbench::Bench& bench) {
  ShellState& shell = bench.Shell;
  int16_t adapter = 0;
  console::GetIntParam(bench, shell.ParamText, 1, adapter, 0, ",");
  if (shell.ParseError) return console::ReportBadParameter(bench, shell.ParamText);
  if (adapter < 0 || adapter > 2) return console::ConsoleMessage(bench, "Parameter error: 0 <= hba <= 2");
  int16_t id = bench.Target.TargetId;
  console::GetIntParam(bench, shell.ParamText, 2, id, bench.Target.TargetId, ",");
  if (shell.ParseError) return console::ReportBadParameter(bench, shell.ParamText);
  if (id < 0 || id > 7) return console::ConsoleMessage(bench, "Parameter error: 0 <= Target ID <= 7");
  bench.Target.HostAdapter = adapter;
  bench.Target.TargetId = id;
  console::ReportWrite(bench, "\nHost Bus Adapter: " + std::to_string(adapter) + "\nTarget_ID: " + std::to_string(id) + "\n");
  target::IdentifyTarget(bench);
}

void ConsoleCommand(drvbench::Bench& bench) {
  console::EndReport(bench);
  bench.Output.FileOutput = false;
  bench.Output.PrinterOutput = false;
  console::BindReportToScreen(bench);
  console::ConsoleMessage(bench, "Output directed to CONSOLE");
}

void OutputCommand(drvbench::Bench& bench) {
  ShellState& shell = bench.Shell;
  std::string typed;
  if (console::GetParam(shell.ParamText, 1, shell.OutputName, ",")) {
    console::GetTypedParam(bench, 1, typed, ",");
  } else {
    console::ConsoleWrite(bench, "\nEnter output file or printer file (default PRN): ");
    console::ReadInputLine(bench);
    if (shell.Abandoned) return;
    shell.OutputName = shell.CommandLine.empty() ? "PRN" : shell.CommandLine;
    typed = shell.CommandLine.empty() ? "PRN" : shell.TypedLine;
  }
  OpenReportOutput(bench, typed);
}

void DebugCommand(drvbench::Bench& bench) {
  bench.Shell.DebugMode = !bench.Shell.DebugMode;
  console::ConsoleMessage(bench, bench.Shell.DebugMode ? "Debug enabled" : "Debug disabled");
}

void HelpCommand(drvbench::Bench& bench) {
  ShellState& shell = bench.Shell;
  std::string topic;
  bool hasTopic = shell.HasParams && console::GetParam(shell.ParamText, 1, topic, ",");
  if (!shell.HelpFileOpen) shell.HelpFileOpen = OpenHelpFile(bench);
  if (!shell.HelpFileOpen) {
    console::ReportWrite(bench, "\nNo help file, DRVBENCH.HLP\n");
    return;
  }
  shell.HelpFile.Rewind();
  console::ResetOutputForCommand(bench);
  console::ReportLine(bench, "");
  if (hasTopic) {
    ShowHelpEntry(bench, topic);
  } else {
    ShowWholeHelpFile(bench);
  }
}

void ParmsCommand(drvbench::Bench& bench) {
  if (bench.Shell.HasParams && !target::ParseTargetParam(bench, " ")) console::ReportBadParameter(bench, bench.Shell.ParamText);
  const target::TargetState& t = bench.Target;
  const console::OutputState& out = bench.Output;
  console::ConsoleNewLine(bench);
  console::ConsoleLine(bench, "Parameter Values:");
  ParmLine(bench, "  SCSI Target ID    = ", std::to_string(t.TargetId));
  ParmLine(bench, "  Host Bus Adapter  = ", std::to_string(t.HostAdapter));
  ParmLine(bench, "  Vendor ID         = ", t.VendorId);
  ParmLine(bench, "  Product ID        = ", t.ProductId);
  ParmLine(bench, "  Firmware Revision = ", t.Revision);
  ParmLine(bench, "  Program Revision  = ", kRevision);
  ParmLine(bench, "  Serial Number     = ", t.SerialNumber);
  console::ConsoleNewLine(bench);
  ParmLine(bench, "  Block Size           = ", std::to_string(t.BlockLength) + " bytes");
  ParmLine(bench, "  Address Mode         = ", bench.Address.BlockMode ? "block" : "three vector");
  console::ConsoleNewLine(bench);
  ParmLine(bench, "  Max Block Address    = ", std::to_string(t.MaxBlock));
  ParmLine(bench, "  Max Cylinder Address = ", LayoutFigure(t.Layout.Cylinders, t.MaxCylinder));
  ParmLine(bench, "  Max Head Address     = ", LayoutFigure(t.Layout.Heads, t.MaxHead));
  ParmLine(bench, "  Max Sector Address   = ", LayoutFigure(t.Layout.Sectors, t.MaxSector));
  ParmLine(bench, "  Bytes Per Track      = ", LayoutFigure(t.Layout.Sectors, t.BytesPerTrack));
  console::ConsoleNewLine(bench);
  ParmLine(bench, "  Output device = ",
           out.FileOutput ? bench.Shell.OutputName : out.PrinterOutput ? "PRN" : "CON");
}

void ExitCommand(drvbench::Bench& bench) { EndProgram(bench); }

}  // namespace shell
