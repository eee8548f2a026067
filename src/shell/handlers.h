// The shell's own command handlers; every other subsystem declares its handlers
// in its own *_commands.h.
#pragma once

namespace drvbench {
struct Bench;
}

namespace shell {

void TargetCommand(drvbench::Bench& bench);
void HbaCommand(drvbench::Bench& bench);
void ConsoleCommand(drvbench::Bench& bench);
void OutputCommand(drvbench::Bench& bench);
void DebugCommand(drvbench::Bench& bench);
void HelpCommand(drvbench::Bench& bench);
void ParmsCommand(drvbench::Bench& bench);
void ExitCommand(drvbench::Bench& bench);
void RunDosCommand(drvbench::Bench& bench);

}  // namespace shell
