// Start-up, the main loop and the end of the program.
#pragma once

struct Bench;

// The program's revision, shown in the banner and by PARMS.
inline constexpr const char* kRevision = "9422";

// Runs the console with the program's arguments; returns the exit code.
int RunProgram(Bench& bench, int argc, char** argv);
void ShowPrompt(Bench& bench);
// Closes a report file, says "End of Program" and ends the process with exit code 0.
[[noreturn]] void EndProgram(Bench& bench);
void ScanTargets(Bench& bench);
