// The data buffer commands: showing and changing DataBuffer, moving it to and
// from files, and the CDB a user makes by hand.
#pragma once

struct Bench;

void DisplayBufferCommand(Bench& bench);
void ModifyBufferCommand(Bench& bench);
void CopyBufferCommand(Bench& bench);
void FillCommand(Bench& bench);
void IncrementFillCommand(Bench& bench);
void ReadFileCommand(Bench& bench);
void WriteFileCommand(Bench& bench);
void MakeCmdCommand(Bench& bench);
void DisplayCdbCommand(Bench& bench);
