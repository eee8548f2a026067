// Where lines come from: the keyboard (line editor for commands, plain line input
// for answers) or standard input when it is not a terminal.
#pragma once
#include <string>

struct Bench;

// One line of standard input (not a terminal), cut to the line limit; false at its end.
bool ReadStdinLine(std::string& line);
// An answer line: typed with echo and Backspace on the keyboard, else from standard
// input. False when there is no more input.
bool ReadAnswerLine(Bench& bench, std::string& line);
// Counts answers read after the input ran out; too many in a row end the program,
// since nothing is left to answer the question that keeps being asked.
void NoteAnswerAfterEnd(Bench& bench, bool afterEnd);
