#include "console/output.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench.h"
#include "console/format.h"
#include "console/results_log.h"

namespace console {

namespace {

// A channel that cannot be written any more ends the program: nothing is
// silently lost. This end does not unwind to main as EXIT does: on the way the
// program would say "End of Program" and flush its streams into the very channel
// that failed, and a stdout that stalled (a full pipe nobody reads) would hold it
// there for ever. The terminal is put back first, and the status is that of a
// program that could not do its work (1); nothing of the run is left to keep.
void CheckWritten(drvbench::Bench& bench, platform::OutputSink& sink, const char* what) {
  // A printer that stopped taking the report is told of at the end of the command
  // (CheckPrinter), and the report comes back to the screen.
  if (!sink.Failed() || sink.SinkKind() == platform::OutputSink::Kind::Printer) return;
  bench.Terminal.Restore();
  std::fprintf(stderr, "\ndrvbench: output error: the %s cannot be written\n", what);
  std::_Exit(1);
}

// Every text of the report and the console reaches its channel through VisibleText
// on its way in: the callers' texts quote drives, files and typed lines, and none
// carries a control of the console's own but the line end. Those controls (cursor
// moves, the bell, the cursor shape) go through the terminal; the few written
// here (the form feed of a printed page, the Backspace echo) go in as they are.
void WriteReport(drvbench::Bench& bench, std::string_view text) {
  bench.Output.ReportChannel.Write(text);
  CheckWritten(bench, bench.Output.ReportChannel, "report");
}

// A command that was abandoned has ended: what its handler does on the way out
// reaches neither the report nor the screen.
bool Silenced(const drvbench::Bench& bench) { return bench.Shell.Abandoned; }

void WriteConsole(drvbench::Bench& bench, std::string_view text) {
  if (Silenced(bench)) return;
  bench.Output.ConsoleChannel.Write(text);
  CheckWritten(bench, bench.Output.ConsoleChannel, "screen");
}

// One line: a line end inside it is shown as a mark too, so a text cannot add lines.
std::string VisibleLine(std::string_view text) { return VisibleText(text) + "\n"; }

}  // namespace

void ReportWrite(drvbench::Bench& bench, std::string_view text) {
  if (bench.Output.ReportSuppressed || Silenced(bench)) return;
  WriteReport(bench, VisibleText(text, true));
}

void ReportMessage(drvbench::Bench& bench, std::string_view text) {
  if (bench.Output.ReportSuppressed || Silenced(bench)) return;
  WriteReport(bench, VisibleLine(text.substr(0, kReportLineLimit)));
}

void ReportLine(drvbench::Bench& bench, std::string_view text) {
  OutputState& out = bench.Output;
  if (out.ReportSuppressed || Silenced(bench)) return;
  ++out.LineCount;
  WriteReport(bench, VisibleLine(text.substr(0, kReportLineLimit)));
  if (out.LineCount == out.PageLength) {
    out.ReportChannel.Flush();
    // A report file gets no More prompt: nobody is there to answer it, and the
    // prompt would only end up in the file. Only the count restarts, as on a printer.
    if (!out.PrinterOutput && !out.FileOutput) MorePrompt(bench);
    out.LineCount = 0;
  }
}

void MorePrompt(drvbench::Bench& bench) {
  OutputState& out = bench.Output;
  WriteReport(bench, "--- More? / CNTL_C Stops ---\n");
  out.ReportChannel.Flush();
  // Without a keyboard the listing goes on by itself.
  std::optional<platform::Key> key = bench.Terminal.ReadKey();
  if (key && key->Is(platform::kCtrlC)) {
    LogOutcome(bench, CommandOutcome::Abandoned);
    out.OutputAborted = true;
    out.ReportSuppressed = true;
    out.ReportChannel.OpenNull();
  }
  bench.Terminal.CursorUpAndDeleteLine();
}

void ResetOutputForCommand(drvbench::Bench& bench) {
  OutputState& out = bench.Output;
  if (out.ReportSuppressed) {
    out.ReportChannel.OpenScreen();
    out.ReportSuppressed = false;
  }
  out.OutputAborted = false;
  out.LineCount = 0;
  out.PageLength = out.FileOutput ? 32767 : out.PrinterOutput ? 60 : 20;
}

void EndReport(drvbench::Bench& bench) {
  OutputState& out = bench.Output;
  if (!out.PrinterOutput) return;
  out.ReportChannel.Flush();
  out.LineCount = 0;
  if (!out.ReportSuppressed) WriteReport(bench, "\f\n");
}

// A report file is written through a stdio buffer, which a killed program or a
// machine that goes down never empties. Everything reported before a prompt is
// what the user saw finished, so the file is flushed each time the console shows
// its prompt or reads an answer (from the keyboard, standard input or a batch
// file): a report cut short loses at most the command that was running. A flush
// costs one write per command or answer, nothing per report line.
void FlushOutput(drvbench::Bench& bench) {
  // The report first: once the prompt shows, what came before it is kept. A
  // report on the screen goes with the screen.
  platform::OutputSink& report = bench.Output.ReportChannel;
  if (report.SinkKind() == platform::OutputSink::Kind::File || report.SinkKind() == platform::OutputSink::Kind::Printer) {
    report.Flush();
    CheckWritten(bench, report, "report");
  }
  std::fflush(stdout);
}

void CheckPrinter(drvbench::Bench& bench) {
  OutputState& out = bench.Output;
  if (!out.PrinterOutput || out.ReportChannel.PrinterTookReport()) return;
  out.ReportChannel.Close();
  out.ReportChannel.OpenScreen();
  out.PrinterOutput = false;
  ConsoleMessage(bench, "Printer command failed: this report was not printed - output is back on CONSOLE");
}

void BindReportToScreen(drvbench::Bench& bench) {
  OutputState& out = bench.Output;
  if (!out.ReportChannel.Close()) {
    ConsoleMessage(bench, "Report output could not be completed: some of it may be lost");
  }
  out.ReportChannel.OpenScreen();
}

void ConsoleWrite(drvbench::Bench& bench, std::string_view text) { WriteConsole(bench, VisibleText(text, true)); }

void ConsoleLine(drvbench::Bench& bench, std::string_view text) { WriteConsole(bench, VisibleLine(text)); }

void ConsoleNewLine(drvbench::Bench& bench) { WriteConsole(bench, "\n"); }

void ConsoleMessage(drvbench::Bench& bench, std::string_view text) { WriteConsole(bench, "\n" + VisibleLine(text)); }

std::string WithFailure(std::string_view text, const std::string& failure) {
  return failure.empty() ? std::string(text) : std::string(text) + " (" + failure + ")";
}

void FileMessage(drvbench::Bench& bench, std::string_view text, const std::string& failure) {
  ConsoleMessage(bench, WithFailure(text, failure));
}

void ConsoleEraseLeft(drvbench::Bench& bench) { WriteConsole(bench, "\b \b"); }

void ConsoleBackspaces(drvbench::Bench& bench, size_t count) { WriteConsole(bench, std::string(count, '\b')); }

void HexDump(drvbench::Bench& bench, std::span<const uint8_t> buffer, uint32_t startPosition, int32_t displayOffset,
             int32_t count) {
  if (buffer.empty()) return;
  size_t index = (startPosition == 0 ? buffer.size() - 1 : startPosition - 1) % buffer.size();
  int32_t shown = 0;
  do {
    std::string line = RightAligned(Decimal(displayOffset), 4) + ": ";
    std::string characters;
    int inLine = 0;
    do {
      uint8_t byte = buffer[index];
      line += HexByte(byte) + " ";
      characters.push_back(byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '.');
      index = (index + 1) % buffer.size();
      ++displayOffset;
      ++shown;
      ++inLine;
    } while (inLine < 16 && shown < count);
    line.append(3 * (16 - inLine), ' ');
    line += "  " + characters;
    ReportLine(bench, std::string_view(line).substr(0, kDumpLineLimit));
  } while (!bench.Output.ReportSuppressed && shown < count && !AbortKeyPressed(bench));
  EndReport(bench);
}

bool AbortKeyPressed(drvbench::Bench& bench) {
  if (!bench.Terminal.KeyWaiting()) return false;
  std::optional<platform::Key> key = bench.Terminal.ReadKey();
  if (!key || !key->Is(platform::kCtrlY)) return false;
  LogOutcome(bench, CommandOutcome::Abandoned);
  return true;
}

void StopWaitingReadsOnKeys(drvbench::Bench& bench, platform::LineReader& file) {
  file.WatchWhileWaiting([&bench] { return StopKeyPressed(bench); });
}

bool StopKeyPressed(drvbench::Bench& bench) {
  if (!bench.Terminal.KeyWaiting()) return false;
  std::optional<platform::Key> key = bench.Terminal.ReadKey();
  return key && (key->Is(platform::kCtrlY) || key->Is(platform::kCtrlC));
}

void Beep(drvbench::Bench& bench) { bench.Terminal.Beep(); }

}  // namespace console
