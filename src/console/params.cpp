#include "console/params.h"

#include <cctype>
#include <cstdio>

#include "bench.h"
#include "console/format.h"
#include "console/input.h"
#include "console/output.h"
#include "console/results_log.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<int32_t> ConvertNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return std::nullopt;
  uint64_t magnitude = 0;
  int significant = 0;
  for (; i < text.size(); ++i) {
    int digit = hex ? HexValue(text[i]) : (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    if (hex) {
      if (magnitude != 0 || digit != 0) ++significant;
      if (significant > 8) return std::nullopt;
      magnitude = magnitude * 16 + digit;
    } else {
      magnitude = magnitude * 10 + digit;
      if (magnitude > 2147483647u) return std::nullopt;
    }
  }
  // Hexadecimal digits fill the 32 bits as they stand ($FFFFFFFF is -1).
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  return static_cast<int32_t>(bits);
}

uint32_t ParseHexText(const std::string& text, bool& error) {
  error = false;
  std::string digits = StripTrailingBlank(text);
  if (digits.size() > 8) {
    error = true;
    return 0;
  }
  uint32_t value = 0;
  for (char c : digits) {
    int digit = (c >= 'a' && c <= 'f') ? -1 : HexValue(c);
    if (digit < 0) {
      error = true;
      digit = 0;
    }
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

std::string StripTrailingBlank(const std::string& text) {
  if (!text.empty() && text.back() == ' ') return text.substr(0, text.size() - 1);
  return text;
}

bool GetParam(const std::string& source, int n, std::string& field, const std::string& separator) {
  field.clear();
  std::string rest = StripTrailingBlank(source);
  if (rest.empty()) return false;
  for (int i = 1;; ++i) {
    size_t p = rest.find(separator);
    if (i >= n) {
      if (p != std::string::npos) rest.erase(p);
      break;
    }
    rest = p == std::string::npos ? std::string() : rest.substr(p + separator.size());
  }
  if (rest.empty()) return false;
  field = rest;
  return true;
}

namespace {

// Shared by the 16- and 32-bit forms: the field as a 32-bit number.
bool GetNumberParam(Bench& bench, const std::string& source, int n, int32_t& value, const std::string& separator) {
  bench.shell.ParseError = false;
  std::string field;
  if (!GetParam(source, n, field, separator)) return false;
  if (field[0] == '!') {
    bool error = false;
    value = static_cast<int32_t>(ParseHexText(field.substr(1), error));
    bench.shell.ParseError = error;
  } else if (std::optional<int32_t> number = ConvertNumber(field)) {
    value = *number;
  } else {
    bench.shell.ParseError = true;
  }
  return !bench.shell.ParseError;
}

}  // namespace

bool GetIntParam(Bench& bench, const std::string& source, int n, int16_t& value, int16_t defaultValue,
                 const std::string& separator) {
  int32_t wide = 0;
  bool found = GetNumberParam(bench, source, n, wide, separator);
  value = found ? static_cast<int16_t>(wide) : defaultValue;
  return found;
}

bool GetLongParam(Bench& bench, const std::string& source, int n, int32_t& value, int32_t defaultValue,
                  const std::string& separator) {
  int32_t wide = 0;
  bool found = GetNumberParam(bench, source, n, wide, separator);
  value = found ? wide : defaultValue;
  return found;
}

bool GetTypedParam(const Bench& bench, int n, std::string& field, const std::string& separator) {
  const ShellState& shell = bench.shell;
  // ParamText is the end of CommandLine; TypedLine is the same line before upper-casing.
  std::string typed = shell.TypedLine.size() == shell.CommandLine.size()
                          ? shell.TypedLine.substr(shell.CommandLine.size() - shell.ParamText.size())
                          : shell.ParamText;
  return GetParam(typed, n, field, separator);
}

std::string UpperLine(const std::string& typed) {
  std::string line = typed.substr(0, kLineLimit);
  for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return line;
}

namespace {

// After a batch file's end every answer is empty, each question taking its
// default; a command that keeps asking after this many is given up, since
// nothing is left to answer it.
constexpr int kAnswersAfterEnd = 16;
constexpr const char* kBatchEndedReason = "End of batch file - the command still asks and is abandoned";

// The next answer line as typed; false when there was none (the batch file or
// the input has ended).
bool ReadAnswerText(Bench& bench, std::string& typed) {
  ShellState& shell = bench.shell;
  if (!shell.BatchMode) return ReadAnswerLine(bench, typed);
  bool got = shell.BatchFile.ReadLine(typed, kLineLimit);
  ReportWrite(bench, UpperLine(typed) + "\n");
  return got;
}

// No answer came. Ended standard input gives no more: the command is abandoned
// and the program ends after it. A batch file's end answers with defaults, for a
// while.
void NoteMissingAnswer(Bench& bench) {
  ShellState& shell = bench.shell;
  if (!shell.BatchMode) {
    shell.InputEnded = true;
    AbandonCommand(bench, "");
    return;
  }
  if (++shell.EmptyAnswersAfterEnd > kAnswersAfterEnd) AbandonCommand(bench, kBatchEndedReason);
}

// An answer was refused. After a batch file's end the next answer would be the
// same empty line again, so the command cannot go on.
void NoteRefusedAnswer(Bench& bench) {
  if (bench.shell.BatchMode && bench.shell.EmptyAnswersAfterEnd > 0) AbandonCommand(bench, kBatchEndedReason);
}

}  // namespace

bool AnswersFromKeyboard(const Bench& bench) {
  return !bench.shell.BatchMode && bench.terminal.InputIsKeyboard();
}

void AbandonCommand(Bench& bench, const std::string& reason) {
  ShellState& shell = bench.shell;
  if (!reason.empty() && !shell.Abandoned) ConsoleMessage(bench, reason);
  shell.Abandoned = true;
  shell.ExitRequested = true;
  bench.transport.RequestsHeld = true;
  LogOutcome(bench, CommandOutcome::Abandoned);
}

void StartCommand(Bench& bench) {
  bench.shell.Abandoned = false;
  bench.shell.EmptyAnswersAfterEnd = 0;
  bench.transport.RequestsHeld = false;
}

bool CanAskNumber(Bench& bench, const std::string& question, int32_t minimum, int32_t maximum,
                  int32_t defaultValue) {
  if (bench.shell.Abandoned) return false;
  const std::string asked = "Cannot ask for " + question.substr(0, question.find_last_not_of(' ') + 1) + ": ";
  const std::string range = Decimal(minimum) + " - " + Decimal(maximum);
  if (maximum < minimum) {
    AbandonCommand(bench, asked + "no value lies in " + range);
    return false;
  }
  // At the keyboard a person sees the prompt and types a value that fits. A script
  // or a batch file answers blind: an empty line, meant as the default, would be
  // refused, and every line after it taken as another try.
  if ((defaultValue < minimum || defaultValue > maximum) && !AnswersFromKeyboard(bench)) {
    AbandonCommand(bench, asked + "the default " + Decimal(defaultValue) + " lies outside " + range);
    return false;
  }
  return true;
}

int16_t ReadInputLine(Bench& bench, bool eIsAnAnswer) {
  ShellState& shell = bench.shell;
  shell.ExitRequested = false;
  shell.CommandLine.clear();
  shell.TypedLine.clear();
  std::string typed;
  bool got = false;
  if (!shell.Abandoned) {
    FlushOutput(bench);
    got = ReadAnswerText(bench, typed);
  }
  shell.TypedLine = typed;
  shell.CommandLine = UpperLine(typed);
  shell.InputLength = static_cast<int16_t>(shell.CommandLine.size());
  shell.FirstChar = shell.CommandLine.empty() ? 0 : shell.CommandLine[0];
  if (got) {
    shell.EmptyAnswersAfterEnd = 0;
  } else if (!shell.Abandoned) {
    NoteMissingAnswer(bench);
  }
  // An answer the command goes on with; one that ended input gave it up instead.
  if (got || !shell.Abandoned) LogAnswer(bench, shell.TypedLine);
  // EXIT, or E where E is not one of the question's own answers, gives the command up.
  if (shell.CommandLine == "EXIT" || (!eIsAnAnswer && shell.CommandLine == "E")) AbandonCommand(bench, "");
  shell.ExitRequested = shell.Abandoned;
  return shell.InputLength;
}

int32_t ReadNumber(Bench& bench, int32_t defaultValue, int32_t minimum, int32_t maximum) {
  ShellState& shell = bench.shell;
  int32_t value = defaultValue;
  shell.ParseError = false;
  int16_t length = ReadInputLine(bench);
  // A command given up takes no value: its handler ends without using one.
  if (shell.Abandoned) return defaultValue;
  const std::string& line = shell.CommandLine;
  if (length > 0) {
    if (shell.FirstChar == '!') {
      bool error = false;
      value = static_cast<int32_t>(ParseHexText(line.substr(1), error));
      shell.ParseError = error;
    } else if (shell.FirstChar == '0' && line.size() >= 2 && line[1] == 'B') {
      // Base 2: each digit's value is shifted into its place, so 0B12 is 4.
      value = 0;
      std::string digits = line.substr(2);
      if (digits.size() > 8) {
        shell.ParseError = true;
      } else {
        for (size_t i = 0; i < digits.size(); ++i) {
          int k = static_cast<int>(digits.size() - 1 - i);
          if (!std::isdigit(static_cast<unsigned char>(digits[i]))) {
            shell.ParseError = true;
            continue;
          }
          value += (digits[i] - '0') << k;
        }
      }
    } else if (std::optional<int32_t> number = ConvertNumber(line)) {
      value = *number;
    } else {
      value = 0;
      shell.ParseError = true;
    }
  }
  if (value < minimum || value > maximum || shell.ParseError) {
    ReportInputError(bench);
    shell.ParseError = true;
  }
  return value;
}

int16_t CheckNumberText(Bench& bench, const std::string& text, int16_t minimum, int16_t maximum,
                        int16_t defaultValue) {
  bench.shell.ParseError = false;
  int16_t value = defaultValue;
  if (!text.empty()) {
    std::optional<int32_t> number = ConvertNumber(text);
    value = number ? static_cast<int16_t>(*number) : 0;
    bench.shell.ParseError = !number;
  }
  if (value < minimum || value > maximum) {
    ConsoleLine(bench, "number is out of range - try again");
    bench.shell.ParseError = true;
    NoteRefusedAnswer(bench);
  }
  return value;
}

bool AskYesNo(Bench& bench, const std::string& question, char defaultLetter) {
  ShellState& shell = bench.shell;
  for (;;) {
    ConsoleWrite(bench, "\n" + question);
    shell.ParseError = false;
    char letter = ReadInputLine(bench) == 0 ? defaultLetter : shell.FirstChar;
    if (shell.Abandoned) return false;
    if (letter == 'Y') return true;
    if (letter == 'N') return false;
    shell.ParseError = true;
    ReportInputError(bench);
  }
}

void WriteRangeQuestion(Bench& bench, const std::string& question, int32_t minimum, int32_t maximum,
                        int32_t defaultValue) {
  ConsoleWrite(bench, "\n" + question + "(" + std::to_string(minimum) + " - " + std::to_string(maximum) + ")[" +
                          std::to_string(defaultValue) + "]? ");
}

int32_t AskNumber(Bench& bench, const std::string& question, int32_t minimum, int32_t maximum, int32_t defaultValue) {
  int32_t value = defaultValue;
  if (!CanAskNumber(bench, question, minimum, maximum, defaultValue)) return value;
  do {
    WriteRangeQuestion(bench, question, minimum, maximum, defaultValue);
    value = ReadNumber(bench, defaultValue, minimum, maximum);
  } while (bench.shell.ParseError);
  return value;
}

void ReportBadParameter(Bench& bench, const std::string& text) {
  ConsoleMessage(bench, "Bad parameter input: " + text);
  LogOutcome(bench, CommandOutcome::BadParameter);
}

void ReportInputError(Bench& bench) {
  ConsoleLine(bench, "Input error - try again");
  NoteRefusedAnswer(bench);
}
