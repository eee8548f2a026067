// The command line editor of the prompt, with its 20-line history.
#pragma once
#include <cstdint>
#include <string>

namespace drvbench {
struct Bench;
}

namespace shell {

// Reads one command line: edited on the keyboard, or read plainly from standard
// input when that is not a terminal (where its end ends the program as EXIT does).
// Leaves the upper-cased line in CommandLine and returns its length.
int16_t EditLine(drvbench::Bench& bench);

// Stores a line entered at the prompt, as it was typed, in the history ring,
// unless it equals the line stored last; points the recall cursor after it.
void StoreInHistory(drvbench::Bench& bench, const std::string& line);

}  // namespace shell
