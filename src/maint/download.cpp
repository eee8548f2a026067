// DOWNLOAD: new firmware from a file into the drive with WRITE BUFFER.
//
// The revision record goes first, waited for. The rest of the file follows in
// chunks of whole records, each ended by FFh 00h; while the drive works on one
// chunk's WRITE BUFFER the next chunk is read from the file and scanned. It is
// read into a buffer of its own: the pending request still sends from DataBuffer,
// whose bytes stay as they are until it has completed. Afterwards the drive is
// given time to restart on its new firmware and identified again.
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "maint/firmware_scan.h"
#include "maint/maint_commands.h"
#include "maint/progress_rows.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "protocol/firmware_records.h"
#include "target/identify.h"
#include "target/option_fields.h"
#include "target/report.h"
#include "target/unit_commands.h"
#include "transport/aspi.h"
#include "transport/builders.h"

namespace maint {

namespace {

namespace fw = protocol;

constexpr uint8_t kModeData = 0;
constexpr uint8_t kModeDownload = 4;
constexpr uint8_t kModeDownloadAndSave = 5;
constexpr int32_t kWriteBufferTimeout = 120;
constexpr uint32_t kFirstChunkOffset = 4;
constexpr int kSecondColumn = 40;

// The drive restarts on its new firmware: a moment to begin, then TEST UNIT READY
// until it answers. The wait ends after two minutes (longer than any drive of the
// family takes to come up) or at Ctrl-Y; identification follows either way, so
// what the console shows of the drive is never the old firmware's.
constexpr uint32_t kRestartPauseMs = 1500;
constexpr uint64_t kReadyLimitMs = 120000;
constexpr uint32_t kReadyPollMs = 250;

struct DownloadOptions {
  std::string Name;       // as the console shows it (upper case)
  std::string TypedName;  // as typed, for finding the file
  bool Test = false;      // mode 0 throughout, record sizes listed
  bool Force = false;     // the revision record marked AAh
};

// DOWNLOAD [target] [file] [/T] [/F], blank-separated.
bool ReadDownloadParams(drvbench::Bench& bench, DownloadOptions& options) {
  const int first = target::FirstOwnField(bench);
  if (first == 0) return false;
  if (console::GetParam(bench.Shell.ParamText, first, options.Name, " ")) {
    console::GetTypedParam(bench, first, options.TypedName, " ");
  } else {
    console::ConsoleWrite(bench, "\nEnter download file name: ");
    console::ReadInputLine(bench);
    if (bench.Shell.CommandLine.empty() || bench.Shell.ExitRequested) return false;
    options.Name = bench.Shell.CommandLine;
    options.TypedName = bench.Shell.TypedLine;
    return true;
  }
  return target::ForEachOptionField(bench, first + 1, [&](const std::string& field) {
    switch (target::OptionLetter(field)) {
      case 'T': options.Test = true; return true;
      case 'F': options.Force = true; return true;
      default: console::ReportBadParameter(bench, field.substr(1)); return false;
    }
  });
}

uint64_t FileSize(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(size);
}

// Where the rows of each chunk go: normally below the chunk before, an empty row
// between; in test mode chunk 1 beside chunk 0 (column 40), chunk 2 below both,
// and so on.
class ChunkRows {
 public:
  ChunkRows(drvbench::Bench& bench, bool test) : Rows_(bench), Test_(test) {}
  void Begin(int chunk) {
    Column_ = Test_ && chunk % 2 == 1 ? kSecondColumn : 1;
    if (chunk > 0 && Column_ == 1) Start_ = Rows_.Lowest() + (Test_ ? 1 : 2);
    Row_ = Start_;
  }
  void Add(const std::string& text) { Rows_.Write(Row_++, Column_, text); }
  void Finish() { Rows_.Finish(); }

 private:
  ProgressRows Rows_;
  bool Test_;
  int Start_ = 1;
  int Row_ = 1;
  int Column_ = 1;
};

class FirmwareDownload {
 public:
  FirmwareDownload(drvbench::Bench& bench, const DownloadOptions& options, FILE* file, uint64_t fileSize)
      : Bench_(bench), Options_(options), File_(file), FileSize_(fileSize), Rows_(bench, options.Test),
        Mode_(options.Test ? kModeData : kModeDownload), Ahead_(drvbench::kDataBufferSize) {}

  bool SendRevisionRecord(const std::array<uint8_t, 4>& record);
  // The chunks; false when the download stopped before its last chunk was sent.
  bool SendChunks();
  // Waits for the chunk still on its way; its failure is reported.
  bool CompletePending();

 private:
  bool ReadChunk(uint32_t& bytes);
  void Stop(const std::string& message);

  drvbench::Bench& Bench_;
  const DownloadOptions& Options_;
  FILE* File_;
  uint64_t FileSize_;
  ChunkRows Rows_;
  uint8_t Mode_;
  std::vector<uint8_t> Ahead_;  // the next chunk, while the last one is on its way
  uint64_t Resume_ = kFirstChunkOffset;
  bool Pending_ = false;
};

bool FirmwareDownload::SendRevisionRecord(const std::array<uint8_t, 4>& record) {
  uint8_t* out = Bench_.DataBuffer.get();
  std::copy(record.begin(), record.end(), out);
  if (Options_.Force) out[1] = fw::kForceMark;
  out[4] = fw::kEndMarker[0];
  out[5] = fw::kEndMarker[1];
  transport::BuildWriteBuffer(Bench_, Bench_.Target.Lun, Mode_, 6, true);
  if (!Bench_.Transport.CommandFailed) return true;
  target::ReportFailure(Bench_);
  return false;
}

bool FirmwareDownload::CompletePending() {
  if (!Pending_) return true;
  Pending_ = false;
  transport::WaitForCompletion(Bench_, kWriteBufferTimeout);
  transport::CheckCompletion(Bench_);
  if (!Bench_.Transport.CommandFailed) return true;
  Rows_.Finish();
  console::ConsoleNewLine(Bench_);
  target::ReportFailure(Bench_);
  return false;
}

// The scan's messages go below the rows, after an empty line; a chunk still on
// its way is completed first.
void FirmwareDownload::Stop(const std::string& message) {
  Rows_.Finish();
  console::ConsoleMessage(Bench_, message);
  CompletePending();
}

bool FirmwareDownload::ReadChunk(uint32_t& bytes) {
  const uint64_t wanted = std::min<uint64_t>(kChunkLimit, FileSize_ - Resume_);
  bytes = 0;
  if (std::fseek(File_, static_cast<long>(Resume_), SEEK_SET) == 0) {
    bytes = static_cast<uint32_t>(std::fread(Ahead_.data(), 1, wanted, File_));
  }
  return bytes == wanted && bytes > 0;
}

bool FirmwareDownload::SendChunks() {
  bool endSent = false;
  for (int chunk = 0; !endSent && Resume_ < FileSize_; ++chunk) {
    Rows_.Begin(chunk);
    Rows_.Add("Reading records from DOS file ...");
    uint32_t bytes = 0;
    if (!ReadChunk(bytes)) {
      Stop("Error reading file");
      return false;
    }
    const ChunkScan scan = ScanChunk(std::span<const uint8_t>(Ahead_.data(), bytes), Resume_ + bytes >= FileSize_);
    if (Options_.Test) {
      for (int32_t length : scan.RecordLengths) Rows_.Add("Rec size = " + console::Decimal(length));
    }
    if (const std::string message = ChunkEndMessage(scan.End); !message.empty()) {
      Stop(message);
      return false;
    }
    std::copy(std::begin(fw::kEndMarker), std::end(fw::kEndMarker), Ahead_.begin() + (scan.MarkerPosition - 1));
    if (scan.End == ChunkEnd::EndRecord) {
      endSent = true;
      if (Mode_ == kModeDownload) Mode_ = kModeDownloadAndSave;
    }
    if (!CompletePending()) return false;
    const uint32_t length = scan.MarkerPosition + 1;
    std::copy_n(Ahead_.begin(), length, Bench_.DataBuffer.get());
    Rows_.Add("Writing buffer (Mode " + console::Decimal(Mode_) + ") ...");
    transport::BuildWriteBuffer(Bench_, Bench_.Target.Lun, Mode_, length, false);
    Pending_ = true;
    // Bytes after the end record are not firmware (a file padded to a block size,
    // say); they are left where they are.
    Resume_ += scan.Consumed;
  }
  Rows_.Finish();
  if (!endSent) {
    console::ConsoleMessage(Bench_, ChunkEndMessage(ChunkEnd::NoEndRecord));
    CompletePending();
    return false;
  }
  return true;
}

void WaitForDriveReady(drvbench::Bench& bench) {
  const uint16_t lun = bench.Target.Lun;
  console::ConsoleMessage(bench, "Waiting for drive ready ...");
  const uint32_t startedMs = console::TimeOfDayMs();
  platform::SleepMs(kRestartPauseMs);
  transport::BuildTestUnitReady(bench, lun);
  transport::BuildStartStopUnit(bench, lun, false, true);
  const uint64_t limit = platform::MonotonicMs() + kReadyLimitMs;
  for (;;) {
    transport::BuildTestUnitReady(bench, lun);
    if (!bench.Transport.CommandFailed) break;
    if (console::AbortKeyPressed(bench)) {
      console::ConsoleMessage(bench, "Wait for drive ready stopped");
      return;
    }
    if (platform::MonotonicMs() >= limit) {
      console::ConsoleMessage(bench, "Drive not ready after " + console::Decimal(kReadyLimitMs / 1000) + " sec");
      return;
    }
    platform::SleepMs(kReadyPollMs);
  }
  console::Beep(bench);
  console::ConsoleLine(bench, "Elapsed time: " + target::ElapsedSecondsText(startedMs, console::TimeOfDayMs()) + " sec");
}

std::string RecordText(const std::array<uint8_t, 4>& record) {
  std::string text;
  for (uint8_t b : record) text += console::HexByte(b) + " ";
  return text;
}

}  // namespace

void DownloadCommand(drvbench::Bench& bench) {
  DownloadOptions options;
  if (!ReadDownloadParams(bench, options)) return;
  // The image's length is shown and checked before anything is sent, so it comes
  // from a file: NUL reads as an empty one, CON and the printers are refused.
  const std::optional<std::string> found = platform::FileOfTypedName(options.TypedName);
  if (!found) {
    console::ConsoleMessage(bench, "Error - firmware cannot be read from " + options.Name);
    return;
  }
  const std::string& path = *found;
  // An image has a length: a FIFO (whose opening would wait for a writer) or another
  // device is no firmware file.
  std::error_code error;
  // A directory is left to the opening, which says why it cannot be read.
  if (platform::DeviceOfName(options.TypedName) != platform::Device::Nul && std::filesystem::exists(path, error) &&
      !std::filesystem::is_regular_file(path, error) && !std::filesystem::is_directory(path, error)) {
    console::ConsoleMessage(bench, "File " + options.Name + " is not a regular file - cannot continue!");
    return;
  }
  std::string failure;
  platform::Stream file = platform::OpenForReading(path, failure);
  if (!file) {
    console::FileMessage(bench, "File " + options.Name + " missing - cannot continue!", failure);
    return;
  }
  const uint64_t fileSize = FileSize(path);
  bench.Terminal.ClearScreen();
  console::ConsoleMessage(bench, "File name: " + options.Name);
  console::ConsoleLine(bench, "File length: " + console::Decimal(static_cast<int64_t>(fileSize)));

  std::array<uint8_t, 4> record{};
  if (std::fread(record.data(), 1, record.size(), file.Get()) != record.size() ||
      record[0] != fw::kRevisionRecordType) {
    console::ConsoleMessage(bench, "Error reading file");
    return;
  }
  console::ConsoleMessage(bench, "Revision record: " + RecordText(record));
  console::ConsoleLine(bench, "Writing Revision Record ...");
  FirmwareDownload download(bench, options, file.Get(), fileSize);
  if (!download.SendRevisionRecord(record)) return;

  const uint32_t startedMs = console::TimeOfDayMs();
  if (!download.SendChunks()) return;
  console::ConsoleNewLine(bench);
  // A last chunk the drive refused is reported; the drive may restart all the same.
  download.CompletePending();
  console::ConsoleLine(bench, "Download Elapsed time: " + target::ElapsedSecondsText(startedMs, console::TimeOfDayMs()) + " sec");
  file.Close();  // read only: a close cannot lose anything

  WaitForDriveReady(bench);
  target::IdentifyTarget(bench);
}

}  // namespace maint
