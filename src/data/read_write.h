// Whole blocks between the drive and DataBuffer: the READ DATA, VERIFY DATA and
// WRITE DATA sweeps, READ BLOCK, WRITE SAME, READ BUFFER and WRITE BUFFER.
#pragma once

struct Bench;

void ReadDataCommand(Bench& bench);
void VerifyDataCommand(Bench& bench);
void WriteDataCommand(Bench& bench);
void ReadBlockCommand(Bench& bench);
void WriteSameCommand(Bench& bench);
void ReadBufferCommand(Bench& bench);
void WriteBufferCommand(Bench& bench);
