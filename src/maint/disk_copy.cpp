// DISKCOPY source,destination: a whole disk copied block for block to another SCSI
// ID on the same host adapter, through DataBuffer, as far as the smaller drive
// reaches. Everything it says goes to the console.
#include <algorithm>
#include <span>
#include <string>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "console/results_log.h"
#include "maint/maint_commands.h"
#include "maint/progress_rows.h"
#include "sense/sense_data.h"
#include "target/identify.h"
#include "target/identify_data.h"
#include "target/report.h"
#include "transport/builders.h"

namespace {

constexpr uint8_t kUnitAttention = 0x06;
constexpr uint16_t kInquiryLength = 255;

struct CopyDrive {
  int16_t id = 0;
  std::string model;
  uint16_t blockLength = 0;
  uint64_t capacity = 0;  // blocks
  bool answered = false;  // TEST UNIT READY succeeded
};

// READ CAPACITY's last block of FFFFFFFFh says the drive has that many blocks or
// more: the blocks beyond no 10-byte command reaches, and a copy would end
// "completed" without them.
constexpr uint32_t kCapacityBeyondCount = 0xFFFFFFFF;

// A source or destination field: false after its message.
bool ReadDriveId(Bench& bench, int n, int16_t& id, const char* missing, const char* range) {
  const std::string& params = bench.shell.ParamText;
  if (!GetIntParam(bench, params, n, id, 0, ",")) {
    if (bench.shell.ParseError) {
      ReportBadParameter(bench, params);
    } else {
      ConsoleMessage(bench, missing);
    }
    return false;
  }
  if (id < 0 || id > 7) {
    ConsoleMessage(bench, range);
    return false;
  }
  return true;
}

void Select(Bench& bench, int16_t id) { bench.target.TargetId = id; }

// A drive that has been reset or powered on answers its first command with the
// unit attention it keeps: that says nothing about readiness, so it is asked once more.
bool DriveIsReady(Bench& bench) {
  BuildTestUnitReady(bench, bench.target.Lun);
  const TransportState& t = bench.transport;
  if (t.CommandFailed && t.SenseValid && DecodeSense(ReturnedSense(t)).SenseKey == kUnitAttention) {
    BuildTestUnitReady(bench, bench.target.Lun);
  }
  return !bench.transport.CommandFailed;
}

// Selects the drive, checks that it answers and learns what it is; shows it under
// the heading. False when the copy cannot go on (the reason is out).
bool ExamineDrive(Bench& bench, CopyDrive& drive, const char* heading) {
  Select(bench, drive.id);
  if (!DriveIsReady(bench)) {
    ConsoleMessage(bench, "SCSI ID: " + Decimal(drive.id) + " not ready");
    return false;
  }
  drive.answered = true;
  RefreshCapacity(bench);
  if (bench.transport.CommandFailed) return false;
  BuildInquiry(bench, bench.target.Lun, kInquiryLength, false, 0);
  if (bench.transport.CommandFailed) {
    ReportFailure(bench);
    return false;
  }
  ApplyStandardInquiry(bench.target, std::span<const uint8_t>(bench.DataBuffer.get(), kInquiryLength));
  drive.model = bench.target.ProductId;
  drive.blockLength = bench.target.BlockLength;
  // Every block the drive reported, also beyond the largest address a prompt takes.
  drive.capacity = uint64_t{bench.target.LastBlock} + 1;
  ConsoleMessage(bench, heading);
  ConsoleLine(bench, "   Model Number: " + drive.model);
  ConsoleLine(bench, "   Block Size:   " + Decimal(drive.blockLength) + " bytes");
  ConsoleLine(bench, "   Capacity:     " + Decimal(drive.capacity) + " blocks");
  // No block length, no transfer: nothing could be copied.
  if (drive.blockLength == 0) {
    ConsoleMessage(bench, "SCSI ID: " + Decimal(drive.id) + " reports a block size of 0");
    return false;
  }
  if (bench.target.LastBlock == kCapacityBeyondCount) {
    ConsoleMessage(bench, "SCSI ID: " + Decimal(drive.id) + " has more blocks than READ CAPACITY can count");
    return false;
  }
  return true;
}

// One pair of commands at the copy position; false after the failure is out.
bool CopyBlocks(Bench& bench, const CopyDrive& source, const CopyDrive& destination, uint32_t block,
                uint16_t blocks, ProgressRows& rows) {
  Select(bench, source.id);
  rows.Write(1, 1, "Block address:   " + Decimal(block));
  rows.Write(2, 1, "Transfer Length: " + Decimal(blocks) + " blocks");
  BuildRead10(bench, bench.target.Lun, blocks, block);
  const char* failedDisk = nullptr;
  int16_t failedId = source.id;
  if (bench.transport.CommandFailed) {
    failedDisk = "Error on source disk: ";
  } else {
    Select(bench, destination.id);
    BuildWrite10(bench, bench.target.Lun, blocks, block);
    if (bench.transport.CommandFailed) {
      failedDisk = "Error on destination disk: ";
      failedId = destination.id;
    }
  }
  if (failedDisk == nullptr) return true;
  rows.Finish();
  ConsoleMessage(bench, failedDisk + Decimal(failedId));
  ReportFailure(bench);
  return false;
}

void CopyDisks(Bench& bench, CopyDrive& source, CopyDrive& destination) {
  if (!ExamineDrive(bench, source, "Source Drive:")) return;
  if (!ExamineDrive(bench, destination, "Destination Drive:")) return;
  if (source.blockLength != destination.blockLength) {
    ConsoleMessage(bench, "Source block size not equal to Destination block size!");
    ConsoleLine(bench, "Please change destination block size and restart command.");
    return;
  }
  const uint64_t transferSize = std::min(source.capacity, destination.capacity);
  ConsoleMessage(bench, "Transfer Size: " + Decimal(transferSize) + " blocks");
  // A disk smaller than one transfer is copied with a single command of its size.
  uint16_t transferLength = static_cast<uint16_t>(std::min<uint64_t>(65535u / source.blockLength, transferSize));
  bench.address.CurrentBlock = 0;
  if (!AskYesNo(bench, "Continue (Y/N)[N]? ", 'N')) return;

  ConsoleMessage(bench, "Type Ctrl-Y to abort!");
  ConsoleMessage(bench, "Disk Copy in progress ...  (" + TimeText() + ")");
  ProgressRows rows(bench);
  bool complete = false;
  uint64_t position = 0;
  LogMeasured(bench).SetNumber("blocks_copied", 0);
  for (;;) {
    if (!CopyBlocks(bench, source, destination, static_cast<uint32_t>(position), transferLength, rows)) return;
    position += transferLength;
    LogMeasured(bench).SetNumber("blocks_copied", static_cast<int64_t>(position));
    bench.address.CurrentBlock = static_cast<int32_t>(std::min<uint64_t>(position, kLargestBlockAddress));
    if (position >= transferSize) {
      complete = true;
      break;
    }
    if (position + transferLength > transferSize) transferLength = static_cast<uint16_t>(transferSize - position);
    if (AbortKeyPressed(bench)) break;
  }
  rows.Finish();
  ConsoleNewLine(bench);
  Beep(bench);
  ConsoleLine(bench, std::string(complete ? "Disk Copy Completed .....  (" : "Disk Copy Aborted .......  (") +
                         TimeText() + ")");
}

// The examinations and the copy leave TargetState holding pieces of both drives
// (the product and capacity of one, the serial number, geometry and model class
// of another). The drive selected last is identified in full, so that what the
// later commands decode by is that drive's. A drive that did not answer is not
// asked again (its "not ready" is out): nothing is known of it but its place.
// The copy position stays where the copy stopped.
void IdentifyLastSelected(Bench& bench, const CopyDrive& source, const CopyDrive& destination) {
  TargetState& target = bench.target;
  const bool answered = (target.TargetId == source.id && source.answered) ||
                        (target.TargetId == destination.id && destination.answered);
  if (!answered) {
    TargetState nothing;
    nothing.HostAdapter = target.HostAdapter;
    nothing.TargetId = target.TargetId;
    nothing.Lun = target.Lun;
    target = nothing;
    return;
  }
  const int32_t position = bench.address.CurrentBlock;
  IdentifyTarget(bench);
  bench.address.CurrentBlock = position;
}

}  // namespace

void DiskCopyCommand(Bench& bench) {
  if (bench.shell.ParamText.empty()) {
    ConsoleMessage(bench, "You must input Source and Destination Drive ID's!");
    return;
  }
  CopyDrive source, destination;
  if (!ReadDriveId(bench, 1, source.id, "Source disk must be given", "Error: 0 <= source disk <= 7")) return;
  if (!ReadDriveId(bench, 2, destination.id, "Destination disk must be given!",
                   "Error: 0 <= destination disk <= 7")) {
    return;
  }
  bench.terminal.ClearScreen();
  CopyDisks(bench, source, destination);
  IdentifyLastSelected(bench, source, destination);
}
