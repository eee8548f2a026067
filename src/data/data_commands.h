// The data buffer commands: showing and changing DataBuffer, moving it to and
// from files, and the CDB a user makes by hand.
#pragma once

namespace drvbench {
struct Bench;
}

namespace data {

void DisplayBufferCommand(drvbench::Bench& bench);
void ModifyBufferCommand(drvbench::Bench& bench);
void CopyBufferCommand(drvbench::Bench& bench);
void FillCommand(drvbench::Bench& bench);
void IncrementFillCommand(drvbench::Bench& bench);
void ReadFileCommand(drvbench::Bench& bench);
void WriteFileCommand(drvbench::Bench& bench);
void MakeCmdCommand(drvbench::Bench& bench);
void DisplayCdbCommand(drvbench::Bench& bench);

}  // namespace data
