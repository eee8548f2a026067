// The report and the console: paged report lines, the More prompt, the hex dump,
// the Ctrl-Y poll.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace drvbench {
struct Bench;
}

namespace console {

constexpr size_t kReportLineLimit = 80;
constexpr size_t kDumpLineLimit = 72;

// One counted line of the report, cut to 80 characters; pauses at a full page.
void ReportLine(drvbench::Bench& bench, std::string_view text);
// Text on the report without counting it (part of a line, or a line end).
void ReportWrite(drvbench::Bench& bench, std::string_view text);
// A one-line message on the report, such as a request's status, which is not part
// of a listing: it is not counted, so it never brings up the More prompt.
void ReportMessage(drvbench::Bench& bench, std::string_view text);
void ResetOutputForCommand(drvbench::Bench& bench);
void EndReport(drvbench::Bench& bench);
void MorePrompt(drvbench::Bench& bench);

// Prompts, questions and messages. ConsoleLine adds the line end. Texts reach the
// report and the console with their control characters made visible (VisibleText).
void ConsoleWrite(drvbench::Bench& bench, std::string_view text);
void ConsoleLine(drvbench::Bench& bench, std::string_view text);
void ConsoleNewLine(drvbench::Bench& bench);
// An empty line, then the message: the shape of every console message.
void ConsoleMessage(drvbench::Bench& bench, std::string_view text);
// A message about a file with the operating system's reason after it on the same
// line, when there is one: "... missing - cannot continue! (Is a directory)".
std::string WithFailure(std::string_view text, const std::string& failure);
// The console message of WithFailure.
void FileMessage(drvbench::Bench& bench, std::string_view text, const std::string& failure);
// Backspace, blank, Backspace: the echo that erases the last character typed.
void ConsoleEraseLeft(drvbench::Bench& bench);
// count Backspaces: the cursor moves left on a screen that takes no cursor controls.
void ConsoleBackspaces(drvbench::Bench& bench, size_t count);

// Hands everything written so far to the screen, the report file or the printer.
// Called at every prompt and before every answer is read.
void FlushOutput(drvbench::Bench& bench);

// Rebinds the report to the screen, closing a file or printer.
void BindReportToScreen(drvbench::Bench& bench);
// At the end of a command: a printer that did not take its report is told of
// then, at the command whose report it lost, and the report comes back to the screen.
void CheckPrinter(drvbench::Bench& bench);

// HexDump of count bytes of the buffer from the 1-based start position (wrapping
// at the end of the buffer); each line starts with the display offset, which
// counts on past 32767 (DataBuffer offsets run to 65535).
void HexDump(drvbench::Bench& bench, std::span<const uint8_t> buffer, uint32_t startPosition, int32_t displayOffset,
             int32_t count);

// A key waiting is read; true when it was Ctrl-Y.
bool AbortKeyPressed(drvbench::Bench& bench);
// The same for what a batch file or a waiting read stops at: Ctrl-Y or Ctrl-C.
bool StopKeyPressed(drvbench::Bench& bench);
// A read of the file that waits (a FIFO, a device) stops at Ctrl-Y or Ctrl-C.
void StopWaitingReadsOnKeys(drvbench::Bench& bench, platform::LineReader& file);
void Beep(drvbench::Bench& bench);

}  // namespace console
