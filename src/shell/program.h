// Start-up, the main loop and the end of the program.
#pragma once

namespace drvbench {
struct Bench;
}

namespace shell {

// The program's revision, shown in the banner and by PARMS.
inline constexpr const char* kRevision = "9422";

// The exit status: a clean run; an error at start-up (a bad switch, a /B: file that
// cannot be opened, no usable SCSI manager); a run that ended normally (EXIT, QUIT,
// the end of the input or of a /B: file) after at least one failure was reported
// (the failure report of a request, a time-out, a selection time-out or another
// status line). Input errors and refused parameters are not failures of a command.
inline constexpr int kExitClean = 0;
inline constexpr int kExitStartupError = 1;
inline constexpr int kExitCommandFailed = 2;

// Runs the console with the program's arguments; returns the exit code.
int RunProgram(drvbench::Bench& bench, int argc, char** argv);
void ShowPrompt(drvbench::Bench& bench);
// The end of the program on its way to main: EndProgram throws it from wherever
// the end was met (EXIT or QUIT, the end of the input inside an answer read, the
// end of a /B: file), so every object on the way is destroyed; RunProgram catches
// it and returns its status. A test that runs commands in its own process
// catches it the same way.
struct ProgramEnd {
  int Status;
};

// Closes a report file, says "End of Program" and ends the program by throwing
// ProgramEnd: exit status kExitClean, or kExitCommandFailed after a reported failure.
[[noreturn]] void EndProgram(drvbench::Bench& bench);
void ScanTargets(drvbench::Bench& bench);

}  // namespace shell
