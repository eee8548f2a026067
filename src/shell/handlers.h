// The command handlers the command table dispatches to, by subsystem.
#pragma once

struct Bench;

// Shell
void TargetCommand(Bench& bench);
void HbaCommand(Bench& bench);
void ConsoleCommand(Bench& bench);
void OutputCommand(Bench& bench);
void DebugCommand(Bench& bench);
void HelpCommand(Bench& bench);
void ParmsCommand(Bench& bench);
void ExitCommand(Bench& bench);
void RunDosCommand(Bench& bench);

// Data buffer
void DisplayBufferCommand(Bench& bench);
void ModifyBufferCommand(Bench& bench);
void CopyBufferCommand(Bench& bench);
void FillCommand(Bench& bench);
void IncrementFillCommand(Bench& bench);
void ReadFileCommand(Bench& bench);
void WriteFileCommand(Bench& bench);
void MakeCmdCommand(Bench& bench);
void DisplayCdbCommand(Bench& bench);
