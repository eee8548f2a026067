// The command shell's state: the line just read, its parameters, the flags the
// parameter operations set, the history of the line editor, batch and help files.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace shell {

constexpr size_t kLineLimit = 72;     // CommandLine, ParamText and every input line
constexpr int kHistorySlots = 20;

struct ShellState {
  std::string CommandLine;            // upper case, at most kLineLimit characters
  std::string TypedLine;              // the same line in the case it was typed
  int16_t InputLength = 0;
  char FirstChar = 0;
  std::string ParamText;
  bool HasParams = false;
  int16_t PromptColumn = 17;

  bool ParseError = false;
  bool ExitRequested = false;
  bool BatchMode = false;
  bool DebugMode = false;

  // History ring: slots 1..20 (slot 0 unused, so the numbers read as they count).
  // A line is kept as it was typed: recalled and entered again it is upper-cased
  // for the commands like any typed line, and a shell line keeps its case. Lines
  // that differ only in case are different lines (to the shell they are), so
  // each is kept.
  std::array<std::string, kHistorySlots + 1> History;
  int16_t HistoryCount = 0;
  int16_t HistoryNext = 1;
  int16_t HistoryCursor = 1;

  platform::LineReader BatchFile;
  platform::LineReader HelpFile;
  bool HelpFileOpen = false;
  std::string OutputName = "PRN";

  // Standard input (not a terminal) has no more lines: the command in progress is
  // abandoned and the program ends as EXIT does.
  bool InputEnded = false;
  // Answers a batch file gave after its end (each one empty, the question's default).
  int EmptyAnswersAfterEnd = 0;
  // The command in progress was given up (EXIT or E at a question, the input ran
  // out, a question no answer can satisfy): no further question is asked and
  // nothing more reaches the drive until the next command starts.
  bool Abandoned = false;
  // A BATCH line inside a running batch file replaces the file; the running batch
  // loop goes on with the new one instead of starting a loop of its own.
  bool BatchRunning = false;
};

}  // namespace shell
