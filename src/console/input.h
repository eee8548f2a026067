// Where lines come from: the keyboard (line editor for commands, plain line input
// for answers) or standard input when it is not a terminal.
#pragma once
#include <string>

namespace drvbench {
struct Bench;
}

namespace console {

// One line of standard input (not a terminal), cut to the line limit; false at its
// end. A line that does not end within platform::kLongestLine characters ends the
// input there: no text holds such lines, and a source that never sends a line end
// (/dev/zero) would otherwise be read for ever. Ctrl-Y or Ctrl-C at the keyboard
// while no line comes ends the input there too.
bool ReadStdinLine(drvbench::Bench& bench, std::string& line);
// An answer line: typed with echo and Backspace on the keyboard, else from standard
// input. False when there is no more input.
bool ReadAnswerLine(drvbench::Bench& bench, std::string& line);

}  // namespace console
