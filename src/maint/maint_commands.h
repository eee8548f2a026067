// The maintenance commands: firmware download, disk copy, the board and HDA
// memories and the serial number, and the head-shift diagnostics.
#pragma once

namespace drvbench {
struct Bench;
}

namespace maint {

void DownloadCommand(drvbench::Bench& bench);
void DiskCopyCommand(drvbench::Bench& bench);
void ReadPcaCommand(drvbench::Bench& bench);
void ReadHdaCommand(drvbench::Bench& bench);
void WritePcaCommand(drvbench::Bench& bench);
void WriteHdaCommand(drvbench::Bench& bench);
void WriteSerialNumCommand(drvbench::Bench& bench);
void MhdShiftCommand(drvbench::Bench& bench);

}  // namespace maint
