// The option fields of the target commands (INQUIRY and the unit commands):
// blank-separated fields after the optional SCSI ID, each "/" and a letter, of
// which only the letter is tested; a few carry a value after ":".
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace drvbench {
struct Bench;
}

namespace target {

constexpr int kLastOptionField = 10;

// ParseTargetParam with a blank separator; the field where the command's own
// parameters begin: 2 after a SCSI ID, else 1. 0 when the ID was invalid (the
// message is out and the command ends).
int FirstOwnField(drvbench::Bench& bench);

// Calls visit for each option field from field first to field 10, in the order
// typed; empty fields are skipped. A field that does not begin with "/" is
// reported ("Bad parameter input: " and the field) and ends the walk; so does
// visit returning false. True when every field was visited.
bool ForEachOptionField(drvbench::Bench& bench, int first, const std::function<bool(const std::string&)>& visit);

// The letter after the "/" (0 for "/" alone).
char OptionLetter(const std::string& field);
// The text after the first ":" of the field; nothing when it has none.
std::optional<std::string> OptionValue(const std::string& field);
// A number in an option value: decimal, "$" and hexadecimal, or "!" and up to 8
// hexadecimal digits.
std::optional<int32_t> OptionNumber(const std::string& text);

}  // namespace target
