// Parameters and answers: fields of ParamText, the number syntax, prompted input.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace drvbench {
struct Bench;
}

namespace console {

// The plain conversion: optional blanks, an optional sign, then decimal digits or "$"
// and hexadecimal digits, nothing after; the magnitude must fit a signed 32-bit number.
std::optional<int32_t> ConvertNumber(const std::string& text);
// The same for block numbers (addresses and counts of blocks), which are 64-bit:
// decimal up to 2^63 - 1, "$" with up to 16 significant digits filling 64 bits.
std::optional<int64_t> ConvertBlockNumber(const std::string& text);
// The "!" conversion of up to 8 hexadecimal digits; "!" alone means 0.
uint32_t ParseHexText(const std::string& text, bool& error);
// Removes one trailing blank. A "%" is an ordinary character here: it neither ends
// the text nor starts a remark, so a file name or an answer containing it arrives whole.
std::string StripTrailingBlank(const std::string& text);

bool GetParam(const std::string& source, int n, std::string& field, const std::string& separator);
bool GetIntParam(drvbench::Bench& bench, const std::string& source, int n, int16_t& value, int16_t defaultValue,
                 const std::string& separator);
bool GetLongParam(drvbench::Bench& bench, const std::string& source, int n, int32_t& value, int32_t defaultValue,
                  const std::string& separator);
// A block number field: the 64-bit syntax of ConvertBlockNumber, "!" with up to
// 16 hexadecimal digits.
bool GetBlockParam(drvbench::Bench& bench, const std::string& source, int n, int64_t& value, int64_t defaultValue,
                   const std::string& separator);

// One answer line into CommandLine, from the batch file while a batch runs, else
// from the keyboard or standard input; upper case; sets FirstChar and ExitRequested.
// EXIT, or E unless the question takes E as one of its own answers, abandons the
// command, as does standard input that has ended; once the command is abandoned
// nothing more is read and the line is empty, with ExitRequested set.
int16_t ReadInputLine(drvbench::Bench& bench, bool eIsAnAnswer = false);

// Whether answers come from a person at the keyboard (not standard input that is
// not a terminal, not a batch file).
bool AnswersFromKeyboard(const drvbench::Bench& bench);
// Gives the command in progress up: no further question is asked, nothing more is
// sent to the drive and nothing more of it is shown. A reason is said first, in
// one line.
void AbandonCommand(drvbench::Bench& bench, const std::string& reason);
// Before each command: nothing is abandoned.
void StartCommand(drvbench::Bench& bench);
// Whether a number question can be asked: not after the command was abandoned, not
// when no value lies between minimum and maximum, and not with a default outside
// them unless a person answers. Otherwise the command is abandoned with the reason.
bool CanAskNumber(drvbench::Bench& bench, const std::string& question, int64_t minimum, int64_t maximum,
                  int64_t defaultValue);
int32_t ReadNumber(drvbench::Bench& bench, int32_t defaultValue, int32_t minimum, int32_t maximum);
// A block number answer: the 64-bit syntax, 0B with up to 63 digits.
int64_t ReadBlockNumber(drvbench::Bench& bench, int64_t defaultValue, int64_t minimum, int64_t maximum);
int16_t CheckNumberText(drvbench::Bench& bench, const std::string& text, int16_t minimum, int16_t maximum,
                        int16_t defaultValue);
bool AskYesNo(drvbench::Bench& bench, const std::string& question, char defaultLetter);
// A question that shows its range and default, "QUESTION(MIN - MAX)[DEFAULT]? ",
// and one asked that way until the answer is in range (unless CanAskNumber says no:
// the default comes back and the command is abandoned).
void WriteRangeQuestion(drvbench::Bench& bench, const std::string& question, int64_t minimum, int64_t maximum,
                        int64_t defaultValue);
int32_t AskNumber(drvbench::Bench& bench, const std::string& question, int32_t minimum, int32_t maximum, int32_t defaultValue);
int64_t AskBlockNumber(drvbench::Bench& bench, const std::string& question, int64_t minimum, int64_t maximum,
                       int64_t defaultValue);

void ReportBadParameter(drvbench::Bench& bench, const std::string& text);
void ReportInputError(drvbench::Bench& bench);

// Field n of ParamText in the case it was typed: file names keep their case.
bool GetTypedParam(const drvbench::Bench& bench, int n, std::string& field, const std::string& separator);

// Upper case of a typed line, cut to the line limit.
std::string UpperLine(const std::string& typed);

}  // namespace console
