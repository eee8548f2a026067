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
  int16_t Id = 0;
  std::string Model;
  uint16_t BlockLength = 0;
  uint64_t Capacity = 0;  // blocks
  bool Answered = false;  // TEST UNIT READY succeeded
};

// A source or destination field: false after its message.
bool ReadDriveId(drvbench::Bench& bench, int n, int16_t& id, const char* missing, const char* range) {
  const std::string& params = bench.Shell.ParamText;
  if (!console::GetIntParam(bench, params, n, id, 0, ",")) {
    if (bench.Shell.ParseError) {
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

void Select(drvbench::Bench& bench, int16_t id) { bench.Target.TargetId = id; }

// A drive that has been reset or powered on answers its first command with the
// unit attention it keeps: that says nothing about readiness, so it is asked once more.
bool DriveIsReady(drvbench::Bench& bench) {
  transport::BuildTestUnitReady(bench, bench.Target.Lun);
  const transport::TransportState& t = bench.Transport;
  const bool unitAttention =
      t.CommandFailed && t.SenseValid && sense::DecodeSense(transport::ReturnedSense(t)).SenseKey == protocol::sense_key::kUnitAttention;
  if (unitAttention) {
    transport::BuildTestUnitReady(bench, bench.Target.Lun);
  }
  return !bench.Transport.CommandFailed;
}

// Selects the drive, checks that it answers and learns what it is; shows it under
// the heading. False when the copy cannot go on (the reason is out).
bool ExamineDrive(drvbench::Bench& bench, CopyDrive& drive, const char* heading) {
  Select(bench, drive.Id);
  if (!DriveIsReady(bench)) {
    console::ConsoleMessage(bench, "SCSI ID: " + console::Decimal(drive.Id) + " not ready");
    return false;
  }
  drive.Answered = true;
  target::RefreshCapacity(bench);
  if (bench.Transport.CommandFailed) return false;
  transport::BuildInquiry(bench, bench.Target.Lun, kInquiryLength, false, 0);
  if (bench.Transport.CommandFailed) {
    target::ReportFailure(bench);
    return false;
  }
  ApplyStandardInquiry(bench.Target, std::span<const uint8_t>(bench.DataBuffer.get(), kInquiryLength));
  drive.Model = bench.Target.ProductId;
  drive.BlockLength = bench.Target.BlockLength;
  drive.Capacity = static_cast<uint64_t>(bench.Target.MaxBlock) + 1;
  console::ConsoleMessage(bench, heading);
  console::ConsoleLine(bench, "   Model Number: " + drive.Model);
  console::ConsoleLine(bench, "   Block Size:   " + console::Decimal(drive.BlockLength) + " bytes");
  console::ConsoleLine(bench, "   Capacity:     " + console::Decimal(drive.Capacity) + " blocks");
  // No block length, no transfer: nothing could be copied.
  if (drive.BlockLength == 0) {
    console::ConsoleMessage(bench, "SCSI ID: " + console::Decimal(drive.Id) + " reports a block size of 0");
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
// 256 KiB data segments), three rounds: 2 slots copy at 285-360 MB/s, 4 at
// 505-635 and 8 at 570-750, while iscsi-perf reads one unit at 335-415 MB/s at
// depth 1. Four are well past what a read-then-write copy could do, and more buy
// little. On a simulated drive, which does its work at hand-over, 2, 4 and 8
// slots copy at the same speed.
constexpr size_t kCopySlots = 4;

class ChunkCopier {
 public:
  enum class Outcome { Complete, Aborted, Failed };

  ChunkCopier(drvbench::Bench& bench, const CopyDrive& source, const CopyDrive& destination, uint64_t transferSize,
              uint16_t transferLength)
      : Bench_(bench), Source_(source), Destination_(destination), TransferSize_(transferSize),
        TransferLength_(transferLength), Queue_(bench, kCopySlots) {
    Queue_.OnProgress([this] {
      WriteWhatIsRead();
      ReadAhead();
    });
  }

  // The progress rows show the chunk being judged. Ctrl-Y is looked for after each
  // chunk; what is still in flight then is let finish and judged no more, and
  // nothing is written beyond the chunks already handed to the destination.
  Outcome Run(ProgressRows& rows, uint64_t& position) {
    ReadAhead();
    while (!Chunks_.empty()) {
      Chunk& chunk = Chunks_.front();
      rows.Write(1, 1, "Block address:   " + console::Decimal(chunk.Block));
      rows.Write(2, 1, "Transfer Length: " + console::Decimal(chunk.Blocks) + " blocks");
      if (!chunk.Writing) {
        Queue_.Complete(chunk.Slot, transport::RequestQueue::ReadData::KeptInSlot);
        if (Bench_.Transport.CommandFailed) return Fail(Source_, "Error on source disk: ", rows);
        Write(chunk);
      }
      WriteWhatIsRead();
      ReadAhead();
      Queue_.Complete(chunk.Slot);
      if (Bench_.Transport.CommandFailed) return Fail(Destination_, "Error on destination disk: ", rows);
      position = chunk.Block + chunk.Blocks;
      Chunks_.pop_front();
      console::LogMeasured(Bench_).SetNumber("blocks_copied", static_cast<int64_t>(position));
      Bench_.Address.CurrentBlock = static_cast<int64_t>(position);
      if (position < TransferSize_ && console::AbortKeyPressed(Bench_)) {
        Queue_.Drain();
        Select(Bench_, Destination_.Id);
        return Outcome::Aborted;
      }
    }
    return Outcome::Complete;
  }

 private:
  struct Chunk {
    uint64_t Block;
    uint16_t Blocks;
    size_t Slot;        // of its read, then of its write (the same buffer)
    bool Writing;       // its read was judged and its write issued
  };

  // A drive of any size is copied: past block FFFFFFFFh with READ(16) and
  // WRITE(16), below it with the 10-byte commands as ever.
  void ReadAhead() {
    while (NextRead_ < TransferSize_ && !Queue_.Full() && !SomethingFailed()) {
      Chunk chunk{NextRead_, static_cast<uint16_t>(std::min<uint64_t>(TransferLength_, TransferSize_ - NextRead_)), 0,
                  false};
      Select(Bench_, Source_.Id);
      Queue_.Issue([&] { transport::BuildReadBlocks(Bench_, Bench_.Target.Lun, chunk.Blocks, chunk.Block); });
      chunk.Slot = Queue_.LastSlot();
      Chunks_.push_back(chunk);
      NextRead_ += chunk.Blocks;
    }
  }

  void Write(Chunk& chunk) {
    Select(Bench_, Destination_.Id);
    Queue_.IssueInKeptSlot(
        [&] { transport::BuildWriteBlocks(Bench_, Bench_.Target.Lun, chunk.Blocks, chunk.Block); });
    chunk.Slot = Queue_.LastSlot();
    chunk.Writing = true;
  }

  // The chunks after the one being judged whose reads have already completed
  // cleanly go on to the destination now, in address order: judging such a read
  // early changes nothing but when its write starts.
  void WriteWhatIsRead() {
    if (SomethingFailed()) return;
    for (auto chunk = Chunks_.begin(); chunk != Chunks_.end(); ++chunk) {
      if (chunk->Writing) continue;
      // The chunk at the front is the one Run judges itself; no write goes out
      // ahead of the writes of the chunks before it.
      if (chunk == Chunks_.begin()) return;
      if (!Queue_.DoneCleanly(chunk->Slot)) return;
      Queue_.Complete(chunk->Slot, transport::RequestQueue::ReadData::KeptInSlot);
      Write(*chunk);
    }
  }

  // A command of the copy that has come back failed ends it once it is judged:
  // from then on nothing more goes out, neither a read past it nor a write of a
  // chunk after it, as the one-at-a-time copy would have sent nothing after it.
  bool SomethingFailed() const {
    return std::any_of(Chunks_.begin(), Chunks_.end(), [&](const Chunk& c) { return Queue_.DoneBadly(c.Slot); });
  }

  // What is still in flight finishes first; the copy position stays at the chunk
  // that failed.
  Outcome Fail(const CopyDrive& drive, const char* failedDisk, ProgressRows& rows) {
    Queue_.Drain();
    Select(Bench_, drive.Id);
    rows.Finish();
    console::ConsoleMessage(Bench_, failedDisk + console::Decimal(drive.Id));
    target::ReportFailure(Bench_);
    return Outcome::Failed;
  }

  drvbench::Bench& Bench_;
  const CopyDrive& Source_;
  const CopyDrive& Destination_;
  const uint64_t TransferSize_;
  const uint16_t TransferLength_;
  transport::RequestQueue Queue_;
  std::deque<Chunk> Chunks_;   // the chunks in flight, in address order
  uint64_t NextRead_ = 0;
};

void CopyDisks(drvbench::Bench& bench, CopyDrive& source, CopyDrive& destination) {
  if (!ExamineDrive(bench, source, "Source Drive:")) return;
  if (!ExamineDrive(bench, destination, "Destination Drive:")) return;
  if (source.BlockLength != destination.BlockLength) {
    console::ConsoleMessage(bench, "Source block size not equal to Destination block size!");
    console::ConsoleLine(bench, "Please change destination block size and restart command.");
    return;
  }
  const uint64_t transferSize = std::min(source.Capacity, destination.Capacity);
  console::ConsoleMessage(bench, "Transfer Size: " + console::Decimal(transferSize) + " blocks");
  // A disk smaller than one transfer is copied with a single command of its size.
  uint16_t transferLength = static_cast<uint16_t>(std::min<uint64_t>(65535u / source.BlockLength, transferSize));
  bench.Address.CurrentBlock = 0;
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
  target::TargetState& target = bench.Target;
  const bool answered = (target.TargetId == source.Id && source.Answered) ||
                        (target.TargetId == destination.Id && destination.Answered);
  if (!answered) {
    target::TargetState nothing;
    nothing.HostAdapter = target.HostAdapter;
    nothing.TargetId = target.TargetId;
    nothing.Lun = target.Lun;
    target = nothing;
    return;
  }
  const int64_t position = bench.Address.CurrentBlock;
  target::IdentifyTarget(bench);
  bench.Address.CurrentBlock = position;
}

}  // namespace

void DiskCopyCommand(drvbench::Bench& bench) {
  if (bench.Shell.ParamText.empty()) {
    console::ConsoleMessage(bench, "You must input Source and Destination Drive ID's!");
    return;
  }
  CopyDrive source, destination;
  if (!ReadDriveId(bench, 1, source.Id, "Source disk must be given", "Error: 0 <= source disk <= 7")) return;
  if (!ReadDriveId(bench, 2, destination.Id, "Destination disk must be given!",
                   "Error: 0 <= destination disk <= 7")) {
    return;
  }
  bench.Terminal.ClearScreen();
  CopyDisks(bench, source, destination);
  IdentifyLastSelected(bench, source, destination);
}

}  // namespace maint
