// The maintenance commands: firmware download, disk copy, the board and HDA
// memories and the serial number, and the head-shift diagnostics.
#pragma once

struct Bench;

void DownloadCommand(Bench& bench);
void DiskCopyCommand(Bench& bench);
void ReadPcaCommand(Bench& bench);
void ReadHdaCommand(Bench& bench);
void WritePcaCommand(Bench& bench);
void WriteHdaCommand(Bench& bench);
void WriteSerialNumCommand(Bench& bench);
void MhdShiftCommand(Bench& bench);
