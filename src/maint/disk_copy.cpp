// DISKCOPY source,destination: a whole disk copied block for block to another SCSI
// ID on the same host adapter, through DataBuffer, as far as the smaller drive
// reaches. Everything it says goes to the console.
#include <algorithm>
#include <deque>
#include <span>
#include <string>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "console/results_log.h"
#include "maint/maint_commands.h"
#include "maint/progress_rows.h"
#include "protocol/scsi_codes.h"
#include "sense/sense_data.h"
#include "target/identify.h"
#include "target/identify_data.h"
#include "target/report.h"
#include "transport/builders.h"
#include "transport/request_queue.h"

namespace maint {

namespace {

constexpr uint16_t kInquiryLength = 255;

struct CopyDrive {
  int16_t id = 0;
  std::string model;
  uint16_t blockLength = 0;
  uint64_t capacity = 0;  // blocks
  bool answered = false;  // TEST UNIT READY succeeded
};

// A source or destination field: false after its message.
bool ReadDriveId(drvbench::Bench& bench, int n, int16_t& id, const char* missing, const char* range) {
  const std::string& params = bench.shell.ParamText;
  if (!console::GetIntParam(bench, params, n, id, 0, ",")) {
    if (bench.shell.ParseError) {
      console::ReportBadParameter(bench, params);
    } else {
      console::ConsoleMessage(bench, missing);
    }
    return false;
  }
  if (id < 0 || id > 7) {
    console::ConsoleMessage(bench, range);
    return false;
  }
  return true;
}

void Select(drvbench::Bench& bench, int16_t id) { bench.target.TargetId = id; }

// A drive that has been reset or powered on answers its first command with the
// unit attention it keeps: that says nothing about readiness, so it is asked once more.
bool DriveIsReady(drvbench::Bench& bench) {
  transport::BuildTestUnitReady(bench, bench.target.Lun);
  const transport::TransportState& t = bench.transport;
  const bool unitAttention =
      t.CommandFailed && t.SenseValid && sense::DecodeSense(transport::ReturnedSense(t)).SenseKey == protocol::sense_key::kUnitAttention;
  if (unitAttention) {
    transport::BuildTestUnitReady(bench, bench.target.Lun);
  }
  return !bench.transport.CommandFailed;
}

// Selects the drive, checks that it answers and learns what it is; shows it under
// the heading. False when the copy cannot go on (the reason is out).
bool ExamineDrive(drvbench::Bench& bench, CopyDrive& drive, const char* heading) {
  Select(bench, drive.id);
  if (!DriveIsReady(bench)) {
    console::ConsoleMessage(bench, "SCSI ID: " + console::Decimal(drive.id) + " not ready");
    return false;
  }
  drive.answered = true;
  target::RefreshCapacity(bench);
  if (bench.transport.CommandFailed) return false;
  transport::BuildInquiry(bench, bench.target.Lun, kInquiryLength, false, 0);
  if (bench.transport.CommandFailed) {
    target::ReportFailure(bench);
    return false;
  }
  ApplyStandardInquiry(bench.target, std::span<const uint8_t>(bench.DataBuffer.get(), kInquiryLength));
  drive.model = bench.target.ProductId;
  drive.blockLength = bench.target.BlockLength;
  drive.capacity = static_cast<uint64_t>(bench.target.MaxBlock) + 1;
  console::ConsoleMessage(bench, heading);
  console::ConsoleLine(bench, "   Model Number: " + drive.model);
  console::ConsoleLine(bench, "   Block Size:   " + console::Decimal(drive.blockLength) + " bytes");
  console::ConsoleLine(bench, "   Capacity:     " + console::Decimal(drive.capacity) + " blocks");
  // No block length, no transfer: nothing could be copied.
  if (drive.blockLength == 0) {
    console::ConsoleMessage(bench, "SCSI ID: " + console::Decimal(drive.id) + " reports a block size of 0");
    return false;
  }
  return true;
}

// The copy keeps reads and writes in flight side by side: while chunks are
// written to the destination, the chunks after them are read from the source,
// as many as the request slots hold. A chunk's write goes out from the slot its
// read filled as soon as that read has completed cleanly, in address order. The
// chunks are judged in the order the one-at-a-time copy sent their commands
// (read 0, write 0, read 1, write 1, ...), so a failure is the one that copy
// would have met first, and a chunk counts as copied only when its write has been
// judged.
//
// Four slots: in the steady state two chunks are written while the two after
// them are read. Measured on tgt over loopback (256 MiB units, the target taking
// 256 KiB data segments): 2 slots copy at about 225 MB/s, 4 at about 300, and 8,
// 16 or 32 at no more than 4, the target's one event loop being busy by then. On
// a simulated drive, which does its work at hand-over, the count makes no
// difference that can be measured.
constexpr size_t kCopySlots = 4;

class ChunkCopier {
 public:
  enum class Outcome { Complete, Aborted, Failed };

  ChunkCopier(drvbench::Bench& bench, const CopyDrive& source, const CopyDrive& destination, uint64_t transferSize,
              uint16_t transferLength)
      : bench_(bench), source_(source), destination_(destination), transferSize_(transferSize),
        transferLength_(transferLength), queue_(bench, kCopySlots) {
    queue_.OnProgress([this] {
      WriteWhatIsRead();
      ReadAhead();
    });
  }

  // The progress rows show the chunk being judged. Ctrl-Y is looked for after each
  // chunk; what is still in flight then is let finish and judged no more, and
  // nothing is written beyond the chunks already handed to the destination.
  Outcome Run(ProgressRows& rows, uint64_t& position) {
    ReadAhead();
    while (!chunks_.empty()) {
      Chunk& chunk = chunks_.front();
      rows.Write(1, 1, "Block address:   " + console::Decimal(chunk.block));
      rows.Write(2, 1, "Transfer Length: " + console::Decimal(chunk.blocks) + " blocks");
      if (!chunk.writing) {
        queue_.Complete(chunk.slot, transport::RequestQueue::ReadData::KeptInSlot);
        if (bench_.transport.CommandFailed) return Fail(source_, "Error on source disk: ", rows);
        Write(chunk);
      }
      WriteWhatIsRead();
      ReadAhead();
      queue_.Complete(chunk.slot);
      if (bench_.transport.CommandFailed) return Fail(destination_, "Error on destination disk: ", rows);
      position = chunk.block + chunk.blocks;
      chunks_.pop_front();
      console::LogMeasured(bench_).SetNumber("blocks_copied", static_cast<int64_t>(position));
      bench_.address.CurrentBlock = static_cast<int64_t>(position);
      if (position < transferSize_ && console::AbortKeyPressed(bench_)) {
        queue_.Drain();
        Select(bench_, destination_.id);
        return Outcome::Aborted;
      }
    }
    return Outcome::Complete;
  }

 private:
  struct Chunk {
    uint64_t block;
    uint16_t blocks;
    size_t slot;        // of its read, then of its write (the same buffer)
    bool writing;       // its read was judged and its write issued
  };

  // A drive of any size is copied: past block FFFFFFFFh with READ(16) and
  // WRITE(16), below it with the 10-byte commands as ever.
  void ReadAhead() {
    while (nextRead_ < transferSize_ && !queue_.Full() && !SomethingFailed()) {
      Chunk chunk{nextRead_, static_cast<uint16_t>(std::min<uint64_t>(transferLength_, transferSize_ - nextRead_)), 0,
                  false};
      Select(bench_, source_.id);
      queue_.Issue([&] { transport::BuildReadBlocks(bench_, bench_.target.Lun, chunk.blocks, chunk.block); });
      chunk.slot = queue_.LastSlot();
      chunks_.push_back(chunk);
      nextRead_ += chunk.blocks;
    }
  }

  void Write(Chunk& chunk) {
    Select(bench_, destination_.id);
    queue_.IssueInKeptSlot(
        [&] { transport::BuildWriteBlocks(bench_, bench_.target.Lun, chunk.blocks, chunk.block); });
    chunk.slot = queue_.LastSlot();
    chunk.writing = true;
  }

  // The chunks after the one being judged whose reads have already completed
  // cleanly go on to the destination now, in address order: judging such a read
  // early changes nothing but when its write starts.
  void WriteWhatIsRead() {
    if (SomethingFailed()) return;
    for (auto chunk = chunks_.begin(); chunk != chunks_.end(); ++chunk) {
      if (chunk->writing) continue;
      // The chunk at the front is the one Run judges itself; no write goes out
      // ahead of the writes of the chunks before it.
      if (chunk == chunks_.begin()) return;
      if (!queue_.DoneCleanly(chunk->slot)) return;
      queue_.Complete(chunk->slot, transport::RequestQueue::ReadData::KeptInSlot);
      Write(*chunk);
    }
  }

  // A command of the copy that has come back failed ends it once it is judged:
  // from then on nothing more goes out, neither a read past it nor a write of a
  // chunk after it, as the one-at-a-time copy would have sent nothing after it.
  bool SomethingFailed() const {
    return std::any_of(chunks_.begin(), chunks_.end(), [&](const Chunk& c) { return queue_.DoneBadly(c.slot); });
  }

  // What is still in flight finishes first; the copy position stays at the chunk
  // that failed.
  Outcome Fail(const CopyDrive& drive, const char* failedDisk, ProgressRows& rows) {
    queue_.Drain();
    Select(bench_, drive.id);
    rows.Finish();
    console::ConsoleMessage(bench_, failedDisk + console::Decimal(drive.id));
    target::ReportFailure(bench_);
    return Outcome::Failed;
  }

  drvbench::Bench& bench_;
  const CopyDrive& source_;
  const CopyDrive& destination_;
  const uint64_t transferSize_;
  const uint16_t transferLength_;
  transport::RequestQueue queue_;
  std::deque<Chunk> chunks_;   // the chunks in flight, in address order
  uint64_t nextRead_ = 0;
};

void CopyDisks(drvbench::Bench& bench, CopyDrive& source, CopyDrive& destination) {
  if (!ExamineDrive(bench, source, "Source Drive:")) return;
  if (!ExamineDrive(bench, destination, "Destination Drive:")) return;
  if (source.blockLength != destination.blockLength) {
    console::ConsoleMessage(bench, "Source block size not equal to Destination block size!");
    console::ConsoleLine(bench, "Please change destination block size and restart command.");
    return;
  }
  const uint64_t transferSize = std::min(source.capacity, destination.capacity);
  console::ConsoleMessage(bench, "Transfer Size: " + console::Decimal(transferSize) + " blocks");
  // A disk smaller than one transfer is copied with a single command of its size.
  uint16_t transferLength = static_cast<uint16_t>(std::min<uint64_t>(65535u / source.blockLength, transferSize));
  bench.address.CurrentBlock = 0;
  if (!console::AskYesNo(bench, "Continue (Y/N)[N]? ", 'N')) return;

  console::ConsoleMessage(bench, "Type Ctrl-Y to abort!");
  console::ConsoleMessage(bench, "Disk Copy in progress ...  (" + console::TimeText() + ")");
  ProgressRows rows(bench);
  uint64_t position = 0;
  console::LogMeasured(bench).SetNumber("blocks_copied", 0);
  ChunkCopier copier(bench, source, destination, transferSize, transferLength);
  const ChunkCopier::Outcome outcome = copier.Run(rows, position);
  if (outcome == ChunkCopier::Outcome::Failed) return;
  const bool complete = outcome == ChunkCopier::Outcome::Complete;
  rows.Finish();
  console::ConsoleNewLine(bench);
  console::Beep(bench);
  console::ConsoleLine(bench, std::string(complete ? "Disk Copy Completed .....  (" : "Disk Copy Aborted .......  (") +
                         console::TimeText() + ")");
}

// The examinations and the copy leave TargetState holding pieces of both drives
// (the product and capacity of one, the serial number, geometry and model class
// of another). The drive selected last is identified in full, so that what the
// later commands decode by is that drive's. A drive that did not answer is not
// asked again (its "not ready" is out): nothing is known of it but its place.
// The copy position stays where the copy stopped.
void IdentifyLastSelected(drvbench::Bench& bench, const CopyDrive& source, const CopyDrive& destination) {
  target::TargetState& target = bench.target;
  const bool answered = (target.TargetId == source.id && source.answered) ||
                        (target.TargetId == destination.id && destination.answered);
  if (!answered) {
    target::TargetState nothing;
    nothing.HostAdapter = target.HostAdapter;
    nothing.TargetId = target.TargetId;
    nothing.Lun = target.Lun;
    target = nothing;
    return;
  }
  const int64_t position = bench.address.CurrentBlock;
  target::IdentifyTarget(bench);
  bench.address.CurrentBlock = position;
}

}  // namespace

void DiskCopyCommand(drvbench::Bench& bench) {
  if (bench.shell.ParamText.empty()) {
    console::ConsoleMessage(bench, "You must input Source and Destination Drive ID's!");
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

}  // namespace maint
