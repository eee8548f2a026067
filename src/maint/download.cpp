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
  std::string name;       // as the console shows it (upper case)
  std::string typedName;  // as typed, for finding the file
  bool test = false;      // mode 0 throughout, record sizes listed
  bool force = false;     // the revision record marked AAh
};

// DOWNLOAD [target] [file] [/T] [/F], blank-separated.
bool ReadDownloadParams(drvbench::Bench& bench, DownloadOptions& options) {
  const int first = target::FirstOwnField(bench);
  if (first == 0) return false;
  if (console::GetParam(bench.shell.ParamText, first, options.name, " ")) {
    console::GetTypedParam(bench, first, options.typedName, " ");
  } else {
    console::ConsoleWrite(bench, "\nEnter download file name: ");
    console::ReadInputLine(bench);
    if (bench.shell.CommandLine.empty() || bench.shell.ExitRequested) return false;
    options.name = bench.shell.CommandLine;
    options.typedName = bench.shell.TypedLine;
    return true;
  }
  return target::ForEachOptionField(bench, first + 1, [&](const std::string& field) {
    switch (target::OptionLetter(field)) {
      case 'T': options.test = true; return true;
      case 'F': options.force = true; return true;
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
  ChunkRows(drvbench::Bench& bench, bool test) : rows_(bench), test_(test) {}
  void Begin(int chunk) {
    column_ = test_ && chunk % 2 == 1 ? kSecondColumn : 1;
    if (chunk > 0 && column_ == 1) start_ = rows_.Lowest() + (test_ ? 1 : 2);
    row_ = start_;
  }
  void Add(const std::string& text) { rows_.Write(row_++, column_, text); }
  void Finish() { rows_.Finish(); }

 private:
  ProgressRows rows_;
  bool test_;
  int start_ = 1;
  int row_ = 1;
  int column_ = 1;
};

class FirmwareDownload {
 public:
  FirmwareDownload(drvbench::Bench& bench, const DownloadOptions& options, FILE* file, uint64_t fileSize)
      : bench_(bench), options_(options), file_(file), fileSize_(fileSize), rows_(bench, options.test),
        mode_(options.test ? kModeData : kModeDownload), ahead_(drvbench::kDataBufferSize) {}

  bool SendRevisionRecord(const std::array<uint8_t, 4>& record);
  // The chunks; false when the download stopped before its last chunk was sent.
  bool SendChunks();
  // Waits for the chunk still on its way; its failure is reported.
  bool CompletePending();

 private:
  bool ReadChunk(uint32_t& bytes);
  void Stop(const std::string& message);

  drvbench::Bench& bench_;
  const DownloadOptions& options_;
  FILE* file_;
  uint64_t fileSize_;
  ChunkRows rows_;
  uint8_t mode_;
  std::vector<uint8_t> ahead_;  // the next chunk, while the last one is on its way
  uint64_t resume_ = kFirstChunkOffset;
  bool pending_ = false;
};

bool FirmwareDownload::SendRevisionRecord(const std::array<uint8_t, 4>& record) {
  uint8_t* out = bench_.DataBuffer.get();
  std::copy(record.begin(), record.end(), out);
  if (options_.force) out[1] = fw::kForceMark;
  out[4] = fw::kEndMarker[0];
  out[5] = fw::kEndMarker[1];
  transport::BuildWriteBuffer(bench_, bench_.target.Lun, mode_, 6, true);
  if (!bench_.transport.CommandFailed) return true;
  target::ReportFailure(bench_);
  return false;
}

bool FirmwareDownload::CompletePending() {
  if (!pending_) return true;
  pending_ = false;
  transport::WaitForCompletion(bench_, kWriteBufferTimeout);
  transport::CheckCompletion(bench_);
  if (!bench_.transport.CommandFailed) return true;
  rows_.Finish();
  console::ConsoleNewLine(bench_);
  target::ReportFailure(bench_);
  return false;
}

// The scan's messages go below the rows, after an empty line; a chunk still on
// its way is completed first.
void FirmwareDownload::Stop(const std::string& message) {
  rows_.Finish();
  console::ConsoleMessage(bench_, message);
  CompletePending();
}

bool FirmwareDownload::ReadChunk(uint32_t& bytes) {
  const uint64_t wanted = std::min<uint64_t>(kChunkLimit, fileSize_ - resume_);
  bytes = 0;
  if (std::fseek(file_, static_cast<long>(resume_), SEEK_SET) == 0) {
    bytes = static_cast<uint32_t>(std::fread(ahead_.data(), 1, wanted, file_));
  }
  return bytes == wanted && bytes > 0;
}

bool FirmwareDownload::SendChunks() {
  bool endSent = false;
  for (int chunk = 0; !endSent && resume_ < fileSize_; ++chunk) {
    rows_.Begin(chunk);
    rows_.Add("Reading records from DOS file ...");
    uint32_t bytes = 0;
    if (!ReadChunk(bytes)) {
      Stop("Error reading file");
      return false;
    }
    const ChunkScan scan = ScanChunk(std::span<const uint8_t>(ahead_.data(), bytes), resume_ + bytes >= fileSize_);
    if (options_.test) {
      for (int32_t length : scan.recordLengths) rows_.Add("Rec size = " + console::Decimal(length));
    }
    if (const std::string message = ChunkEndMessage(scan.end); !message.empty()) {
      Stop(message);
      return false;
    }
    std::copy(std::begin(fw::kEndMarker), std::end(fw::kEndMarker), ahead_.begin() + (scan.markerPosition - 1));
    if (scan.end == ChunkEnd::EndRecord) {
      endSent = true;
      if (mode_ == kModeDownload) mode_ = kModeDownloadAndSave;
    }
    if (!CompletePending()) return false;
    const uint32_t length = scan.markerPosition + 1;
    std::copy_n(ahead_.begin(), length, bench_.DataBuffer.get());
    rows_.Add("Writing buffer (Mode " + console::Decimal(mode_) + ") ...");
    transport::BuildWriteBuffer(bench_, bench_.target.Lun, mode_, length, false);
    pending_ = true;
    // Bytes after the end record are not firmware (a file padded to a block size,
    // say); they are left where they are.
    resume_ += scan.consumed;
  }
  rows_.Finish();
  if (!endSent) {
    console::ConsoleMessage(bench_, ChunkEndMessage(ChunkEnd::NoEndRecord));
    CompletePending();
    return false;
  }
  return true;
}

void WaitForDriveReady(drvbench::Bench& bench) {
  const uint16_t lun = bench.target.Lun;
  console::ConsoleMessage(bench, "Waiting for drive ready ...");
  const uint32_t startedMs = console::TimeOfDayMs();
  platform::SleepMs(kRestartPauseMs);
  transport::BuildTestUnitReady(bench, lun);
  transport::BuildStartStopUnit(bench, lun, false, true);
  const uint64_t limit = platform::MonotonicMs() + kReadyLimitMs;
  for (;;) {
    transport::BuildTestUnitReady(bench, lun);
    if (!bench.transport.CommandFailed) break;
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
  const std::optional<std::string> found = platform::FileOfTypedName(options.typedName);
  if (!found) {
    console::ConsoleMessage(bench, "Error - firmware cannot be read from " + options.name);
    return;
  }
  const std::string& path = *found;
  // An image has a length: a FIFO (whose opening would wait for a writer) or another
  // device is no firmware file.
  std::error_code error;
  // A directory is left to the opening, which says why it cannot be read.
  if (platform::DeviceOfName(options.typedName) != platform::Device::Nul && std::filesystem::exists(path, error) &&
      !std::filesystem::is_regular_file(path, error) && !std::filesystem::is_directory(path, error)) {
    console::ConsoleMessage(bench, "File " + options.name + " is not a regular file - cannot continue!");
    return;
  }
  std::string failure;
  platform::Stream file = platform::OpenForReading(path, failure);
  if (!file) {
    console::FileMessage(bench, "File " + options.name + " missing - cannot continue!", failure);
    return;
  }
  const uint64_t fileSize = FileSize(path);
  bench.terminal.ClearScreen();
  console::ConsoleMessage(bench, "File name: " + options.name);
  console::ConsoleLine(bench, "File length: " + console::Decimal(static_cast<int64_t>(fileSize)));

  std::array<uint8_t, 4> record{};
  if (std::fread(record.data(), 1, record.size(), file.get()) != record.size() ||
      record[0] != fw::kRevisionRecordType) {
    console::ConsoleMessage(bench, "Error reading file");
    return;
  }
  console::ConsoleMessage(bench, "Revision record: " + RecordText(record));
  console::ConsoleLine(bench, "Writing Revision Record ...");
  FirmwareDownload download(bench, options, file.get(), fileSize);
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
