#include "console/params.h"

#include <cctype>
#include <cstdio>

#include "bench.h"
#include "console/format.h"
#include "console/input.h"
#include "console/output.h"
#include "console/results_log.h"

namespace console {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

namespace {

// The two widths of the number syntax. Every parameter and answer is a signed
// 32-bit number; block numbers (addresses and counts of blocks) are 64-bit, since
// drives hold more blocks than 2^31 - 1 today. The wide form extends each syntax
// to its 64 bits: decimal up to 2^63 - 1, "$" and "!" up to 16 hexadecimal digits,
// 0B up to 63 digits.
struct NumberSyntax {
  int Bits;                 // "$" and "!" digits fill this many bits, two's complement
  uint64_t DecimalLimit;    // the largest decimal magnitude
  size_t HexDigits;         // at most this many significant "$" digits, "!" digits
  size_t BinaryDigits;      // at most this many 0B digits
};
constexpr NumberSyntax kLongSyntax{32, 2147483647u, 8, 8};
constexpr NumberSyntax kBlockSyntax{64, 9223372036854775807u, 16, 63};

// The low bits of magnitude as a signed number of the syntax's width.
int64_t SignedOfWidth(uint64_t magnitude, int bits) {
  if (bits == 32) return static_cast<int32_t>(static_cast<uint32_t>(magnitude));
  return static_cast<int64_t>(magnitude);
}

std::optional<int64_t> ConvertIn(const std::string& text, const NumberSyntax& syntax) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return std::nullopt;
  uint64_t magnitude = 0;
  size_t significant = 0;
  for (; i < text.size(); ++i) {
    int digit = hex ? HexValue(text[i]) : (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    if (hex) {
      if (magnitude != 0 || digit != 0) ++significant;
      if (significant > syntax.HexDigits) return std::nullopt;
      magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
    } else {
      if (magnitude > (syntax.DecimalLimit - static_cast<uint64_t>(digit)) / 10) return std::nullopt;
      magnitude = magnitude * 10 + static_cast<uint64_t>(digit);
    }
  }
  // Hexadecimal digits fill the bits as they stand ($FFFFFFFF is -1 in 32 bits).
  if (negative) magnitude = 0u - magnitude;
  return SignedOfWidth(magnitude, syntax.Bits);
}

uint64_t ParseHexIn(const std::string& text, size_t maxDigits, bool& error) {
  error = false;
  std::string digits = StripTrailingBlank(text);
  if (digits.size() > maxDigits) {
    error = true;
    return 0;
  }
  uint64_t value = 0;
  for (char c : digits) {
    int digit = (c >= 'a' && c <= 'f') ? -1 : HexValue(c);
    if (digit < 0) {
      error = true;
      digit = 0;
    }
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace

std::optional<int32_t> ConvertNumber(const std::string& text) {
  std::optional<int64_t> number = ConvertIn(text, kLongSyntax);
  if (!number) return std::nullopt;
  return static_cast<int32_t>(*number);
}

std::optional<int64_t> ConvertBlockNumber(const std::string& text) { return ConvertIn(text, kBlockSyntax); }

uint32_t ParseHexText(const std::string& text, bool& error) {
  return static_cast<uint32_t>(ParseHexIn(text, kLongSyntax.HexDigits, error));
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

// Shared by every form: the field as a number of the syntax's width.
bool GetNumberParam(drvbench::Bench& bench, const std::string& source, int n, int64_t& value, const std::string& separator,
                    const NumberSyntax& syntax) {
  bench.Shell.ParseError = false;
  std::string field;
  if (!GetParam(source, n, field, separator)) return false;
  if (field[0] == '!') {
    bool error = false;
    value = SignedOfWidth(ParseHexIn(field.substr(1), syntax.HexDigits, error), syntax.Bits);
    bench.Shell.ParseError = error;
  } else if (std::optional<int64_t> number = ConvertIn(field, syntax)) {
    value = *number;
  } else {
    bench.Shell.ParseError = true;
  }
  return !bench.Shell.ParseError;
}

// The field into a variable of its width (the 16-bit form keeps the low bits).
template <typename Int>
bool GetParamAs(drvbench::Bench& bench, const std::string& source, int n, Int& value, Int defaultValue,
                const std::string& separator, const NumberSyntax& syntax) {
  int64_t wide = 0;
  bool found = GetNumberParam(bench, source, n, wide, separator, syntax);
  value = found ? static_cast<Int>(wide) : defaultValue;
  return found;
}

}  // namespace

bool GetIntParam(drvbench::Bench& bench, const std::string& source, int n, int16_t& value, int16_t defaultValue,
                 const std::string& separator) {
  return GetParamAs(bench, source, n, value, defaultValue, separator, kLongSyntax);
}

bool GetLongParam(drvbench::Bench& bench, const std::string& source, int n, int32_t& value, int32_t defaultValue,
                  const std::string& separator) {
  return GetParamAs(bench, source, n, value, defaultValue, separator, kLongSyntax);
}

bool GetBlockParam(drvbench::Bench& bench, const std::string& source, int n, int64_t& value, int64_t defaultValue,
                   const std::string& separator) {
  return GetParamAs(bench, source, n, value, defaultValue, separator, kBlockSyntax);
}

bool GetTypedParam(const drvbench::Bench& bench, int n, std::string& field, const std::string& separator) {
  const shell::ShellState& shell = bench.Shell;
  // ParamText is the end of CommandLine; TypedLine is the same line before upper-casing.
  std::string typed = shell.TypedLine.size() == shell.CommandLine.size()
                          ? shell.TypedLine.substr(shell.CommandLine.size() - shell.ParamText.size())
                          : shell.ParamText;
  return GetParam(typed, n, field, separator);
}

std::string UpperLine(const std::string& typed) {
  std::string line = typed.substr(0, shell::kLineLimit);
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
bool ReadAnswerText(drvbench::Bench& bench, std::string& typed) {
  shell::ShellState& shell = bench.Shell;
  if (!shell.BatchMode) return ReadAnswerLine(bench, typed);
  bool got = shell.BatchFile.ReadLine(typed, shell::kLineLimit);
  ReportWrite(bench, UpperLine(typed) + "\n");
  return got;
}

// No answer came. Ended standard input gives no more: the command is abandoned
// and the program ends after it. A batch file's end answers with defaults, for a
// while.
void NoteMissingAnswer(drvbench::Bench& bench) {
  shell::ShellState& shell = bench.Shell;
  if (!shell.BatchMode) {
    shell.InputEnded = true;
    AbandonCommand(bench, "");
    return;
  }
  if (++shell.EmptyAnswersAfterEnd > kAnswersAfterEnd) AbandonCommand(bench, kBatchEndedReason);
}

// An answer was refused. After a batch file's end the next answer would be the
// same empty line again, so the command cannot go on.
void NoteRefusedAnswer(drvbench::Bench& bench) {
  if (bench.Shell.BatchMode && bench.Shell.EmptyAnswersAfterEnd > 0) AbandonCommand(bench, kBatchEndedReason);
}

}  // namespace

bool AnswersFromKeyboard(const drvbench::Bench& bench) {
  return !bench.Shell.BatchMode && bench.Terminal.InputIsKeyboard();
}

void AbandonCommand(drvbench::Bench& bench, const std::string& reason) {
  shell::ShellState& shell = bench.Shell;
  if (!reason.empty() && !shell.Abandoned) ConsoleMessage(bench, reason);
  shell.Abandoned = true;
  shell.ExitRequested = true;
  bench.Transport.RequestsHeld = true;
  LogOutcome(bench, CommandOutcome::Abandoned);
}

void StartCommand(drvbench::Bench& bench) {
  bench.Shell.Abandoned = false;
  bench.Shell.EmptyAnswersAfterEnd = 0;
  bench.Transport.RequestsHeld = false;
}

bool CanAskNumber(drvbench::Bench& bench, const std::string& question, int64_t minimum, int64_t maximum,
                  int64_t defaultValue) {
  if (bench.Shell.Abandoned) return false;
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

int16_t ReadInputLine(drvbench::Bench& bench, bool eIsAnAnswer) {
  shell::ShellState& shell = bench.Shell;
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

namespace {

// Base 2: each digit's value is shifted into its place, so 0B12 is 4. A character
// that is not a digit is an error and adds nothing; so is a sum beyond the
// syntax's largest number. value holds the sum of what converted.
bool ConvertBinary(const std::string& digits, const NumberSyntax& syntax, int64_t& value) {
  value = 0;
  if (digits.size() > syntax.BinaryDigits) return false;
  uint64_t sum = 0;
  bool converted = true;
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t k = digits.size() - 1 - i;
    if (!std::isdigit(static_cast<unsigned char>(digits[i]))) {
      converted = false;
      continue;
    }
    const uint64_t digit = static_cast<uint64_t>(digits[i] - '0');
    if (digit > (syntax.DecimalLimit >> k) || sum > syntax.DecimalLimit - (digit << k)) return false;
    sum += digit << k;
    value = static_cast<int64_t>(sum);
  }
  return converted;
}

// The answer as a number; on an error the value is what converted of it (0 for a
// text that is no number at all), which a prompt may offer again as its default.
int64_t ReadNumberIn(drvbench::Bench& bench, int64_t defaultValue, int64_t minimum, int64_t maximum,
                     const NumberSyntax& syntax) {
  shell::ShellState& shell = bench.Shell;
  int64_t value = defaultValue;
  shell.ParseError = false;
  int16_t length = ReadInputLine(bench);
  // A command given up takes no value: its handler ends without using one.
  if (shell.Abandoned) return defaultValue;
  const std::string& line = shell.CommandLine;
  if (length > 0) {
    if (shell.FirstChar == '!') {
      bool error = false;
      value = SignedOfWidth(ParseHexIn(line.substr(1), syntax.HexDigits, error), syntax.Bits);
      shell.ParseError = error;
    } else if (shell.FirstChar == '0' && line.size() >= 2 && line[1] == 'B') {
      shell.ParseError = !ConvertBinary(line.substr(2), syntax, value);
    } else if (std::optional<int64_t> number = ConvertIn(line, syntax)) {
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

int64_t AskNumberIn(drvbench::Bench& bench, const std::string& question, int64_t minimum, int64_t maximum,
                    int64_t defaultValue, const NumberSyntax& syntax) {
  int64_t value = defaultValue;
  if (!CanAskNumber(bench, question, minimum, maximum, defaultValue)) return value;
  do {
    WriteRangeQuestion(bench, question, minimum, maximum, defaultValue);
    value = ReadNumberIn(bench, defaultValue, minimum, maximum, syntax);
  } while (bench.Shell.ParseError);
  return value;
}

}  // namespace

int32_t ReadNumber(drvbench::Bench& bench, int32_t defaultValue, int32_t minimum, int32_t maximum) {
  return static_cast<int32_t>(ReadNumberIn(bench, defaultValue, minimum, maximum, kLongSyntax));
}

int64_t ReadBlockNumber(drvbench::Bench& bench, int64_t defaultValue, int64_t minimum, int64_t maximum) {
  return ReadNumberIn(bench, defaultValue, minimum, maximum, kBlockSyntax);
}

int16_t CheckNumberText(drvbench::Bench& bench, const std::string& text, int16_t minimum, int16_t maximum,
                        int16_t defaultValue) {
  bench.Shell.ParseError = false;
  int16_t value = defaultValue;
  if (!text.empty()) {
    std::optional<int32_t> number = ConvertNumber(text);
    value = number ? static_cast<int16_t>(*number) : 0;
    bench.Shell.ParseError = !number;
  }
  if (value < minimum || value > maximum) {
    ConsoleLine(bench, "number is out of range - try again");
    bench.Shell.ParseError = true;
    NoteRefusedAnswer(bench);
  }
  return value;
}

bool AskYesNo(drvbench::Bench& bench, const std::string& question, char defaultLetter) {
  shell::ShellState& shell = bench.Shell;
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

void WriteRangeQuestion(drvbench::Bench& bench, const std::string& question, int64_t minimum, int64_t maximum,
                        int64_t defaultValue) {
  ConsoleWrite(bench, "\n" + question + "(" + std::to_string(minimum) + " - " + std::to_string(maximum) + ")[" +
                          std::to_string(defaultValue) + "]? ");
}

int32_t AskNumber(drvbench::Bench& bench, const std::string& question, int32_t minimum, int32_t maximum, int32_t defaultValue) {
  return static_cast<int32_t>(AskNumberIn(bench, question, minimum, maximum, defaultValue, kLongSyntax));
}

int64_t AskBlockNumber(drvbench::Bench& bench, const std::string& question, int64_t minimum, int64_t maximum,
                       int64_t defaultValue) {
  return AskNumberIn(bench, question, minimum, maximum, defaultValue, kBlockSyntax);
}

void ReportBadParameter(drvbench::Bench& bench, const std::string& text) {
  ConsoleMessage(bench, "Bad parameter input: " + text);
  LogOutcome(bench, CommandOutcome::BadParameter);
}

void ReportInputError(drvbench::Bench& bench) {
  ConsoleLine(bench, "Input error - try again");
  NoteRefusedAnswer(bench);
}

}  // namespace console
