// The shell's own command handlers; every other subsystem declares its handlers
// in its own *_commands.h.
#pragma once

struct Bench;

void TargetCommand(Bench& bench);
void HbaCommand(Bench& bench);
void ConsoleCommand(Bench& bench);
void OutputCommand(Bench& bench);
void DebugCommand(Bench& bench);
void HelpCommand(Bench& bench);
void ParmsCommand(Bench& bench);
void ExitCommand(Bench& bench);
void RunDosCommand(Bench& bench);
