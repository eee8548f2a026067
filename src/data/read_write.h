// Whole blocks between the drive and DataBuffer: the READ DATA, VERIFY DATA and
// WRITE DATA sweeps, READ BLOCK, WRITE SAME, READ BUFFER and WRITE BUFFER.
#pragma once

namespace drvbench {
struct Bench;
}

namespace data {

void ReadDataCommand(drvbench::Bench& bench);
void VerifyDataCommand(drvbench::Bench& bench);
void WriteDataCommand(drvbench::Bench& bench);
void ReadBlockCommand(drvbench::Bench& bench);
void WriteSameCommand(drvbench::Bench& bench);
void ReadBufferCommand(drvbench::Bench& bench);
void WriteBufferCommand(drvbench::Bench& bench);

}  // namespace data
