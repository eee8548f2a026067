// READ PCA, READ HDA, WRITE PCA, WRITE HDA and WRITE SERIAL NUM: the drive's board
// and head-disk assembly memories, byte by byte through the internal command
// words, and its serial number through the vendor mode page 25h.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "maint/internal_commands.h"
#include "maint/maint_commands.h"
#include "protocol/internal_words.h"
#include "protocol/scsi_codes.h"
#include "target/identify_data.h"
#include "target/mode_header.h"
#include "target/report.h"
#include "transport/builders.h"

namespace maint {

namespace {

namespace w = protocol;

// The bytes read are kept in an area of this size before they go to DataBuffer.
constexpr int16_t kReadArea = 256;

constexpr uint8_t kSerialModePageLength = 0x14;
constexpr size_t kSerialLength = 10;
constexpr uint16_t kModeHeaderLength = 4;
constexpr uint8_t kBlockDescriptorLength = 8;
constexpr uint16_t kHeaderAndDescriptorLength = kModeHeaderLength + kBlockDescriptorLength;

enum class Memory { Pca, Hda };

// What a memory holds: the HDA memory's two halves of 256 bytes; the PCA memory
// is addressed by the low byte alone, so 256 bytes are all it can reach. An
// address outside would be sent as its low byte and reach another byte.
struct MemorySize {
  int32_t Bytes;
  const char* Outside;
};
constexpr MemorySize kPcaSize{256, "Error - PCA addresses are 0 to 255"};
constexpr MemorySize kHdaSize{512, "Error - HDA addresses are 0 to 511"};
constexpr int16_t kLargestDataByte = 255;

// The bytes from address to address + count - 1 all lie in the memory; false after
// the message. Nothing has been sent when it is refused.
bool InsideMemory(drvbench::Bench& bench, Memory memory, int32_t address, int32_t count) {
  const MemorySize& size = memory == Memory::Hda ? kHdaSize : kPcaSize;
  if (address >= 0 && address + count <= size.Bytes) return true;
  console::ConsoleMessage(bench, size.Outside);
  return false;
}

// The select word for an address of a memory; none for a PCA memory the model
// class has no word for (the drive then has no memory selected).
std::optional<uint16_t> SelectWord(const drvbench::Bench& bench, Memory memory, int32_t address) {
  if (memory == Memory::Hda) return HdaSelectWord(address);
  return PcaSelectWord(bench.Target.Model);
}

// Comma-separated 16-bit field n; false after "Bad parameter input".
bool ReadMemoryParam(drvbench::Bench& bench, int n, int16_t& value, int16_t defaultValue) {
  console::GetIntParam(bench, bench.Shell.ParamText, n, value, defaultValue, ",");
  if (bench.Shell.ParseError) console::ReportBadParameter(bench, bench.Shell.ParamText);
  return !bench.Shell.ParseError;
}

void ReadMemory(drvbench::Bench& bench, Memory memory) {
  int16_t address = 0, count = 1;
  if (!ReadMemoryParam(bench, 1, address, 0) || !ReadMemoryParam(bench, 2, count, 1)) return;
  if (count > kReadArea) {
    console::ConsoleMessage(bench, "Error - at most 256 bytes can be read");
    return;
  }
  // The bytes go to DataBuffer at the memory address; a negative one has no place there.
  if (address < 0) {
    console::ReportBadParameter(bench, bench.Shell.ParamText);
    return;
  }
  const int16_t bytes = std::max<int16_t>(count, 1);
  if (!InsideMemory(bench, memory, address, bytes)) return;
  if (std::optional<uint16_t> select = SelectWord(bench, memory, address)) {
    if (!InternalCommandStep(bench, *select, w::kCommandReplyLength)) return;
  }
  if (!InternalCommandStep(bench, w::SetAddressWord(static_cast<uint32_t>(address)), w::kCommandReplyLength)) return;

  std::array<uint8_t, kReadArea> area{};
  for (int16_t i = 0; i < bytes; ++i) {
    if (!InternalCommandStep(bench, w::kReadByteWord, w::kReadReplyLength)) return;
    area[static_cast<size_t>(i)] = ReplyByte(bench);
  }
  std::copy_n(area.begin(), bytes, bench.DataBuffer.get() + address);
  console::HexDump(bench, std::span<const uint8_t>(bench.DataBuffer.get(), drvbench::kDataBufferSize), static_cast<uint32_t>(address) + 1,
          address, bytes);
}

// A sequence that stops at a failed step after it was opened is still closed, so
// the drive is not left taking data bytes; that close reports nothing of its own.
void CloseAfterFailure(drvbench::Bench& bench) {
  transport::BuildInternalCommand(bench, bench.Target.Lun, w::SequenceCloseWord, w::kCommandReplyLength);
  bench.Transport.CommandFailed = true;
}

void WriteMemory(drvbench::Bench& bench, Memory memory) {
  int16_t address = -1, data = -1;
  if (!ReadMemoryParam(bench, 1, address, -1) || !ReadMemoryParam(bench, 2, data, -1)) return;
  if (address == -1 || data == -1) {
    console::ConsoleMessage(bench, "Must input both address and data bytes");
    return;
  }
  if (!InsideMemory(bench, memory, address, 1)) return;
  if (data < 0 || data > kLargestDataByte) {
    console::ConsoleMessage(bench, "Error - data must be 0 to 255");
    return;
  }
  if (!InternalCommandStep(bench, w::SequenceOpenWord, w::kCommandReplyLength)) return;
  std::array<uint16_t, 5> words{};
  size_t n = 0;
  if (std::optional<uint16_t> select = SelectWord(bench, memory, address)) words[n++] = *select;
  words[n++] = w::SetAddressWord(static_cast<uint16_t>(address));
  words[n++] = w::DataByteWord(static_cast<uint16_t>(data));
  words[n++] = w::kStoreWord;
  words[n++] = w::SequenceCloseWord;
  for (size_t i = 0; i < n; ++i) {
    if (!InternalCommandStep(bench, words[i], w::kCommandReplyLength)) {
      if (words[i] != w::SequenceCloseWord) CloseAfterFailure(bench);
      return;
    }
  }
}

// The MODE SELECT parameter list of the serial number page in DataBuffer: the
// header and block descriptor as MODE SENSE returned them (the mode data length
// byte 0), then page 25h: ten zeros and the ten characters. A drive that returned
// no block descriptor gets none back. Returns the list's length.
uint16_t BuildSerialPageList(drvbench::Bench& bench, const std::string& serial) {
  uint8_t* list = bench.DataBuffer.get();
  const std::optional<target::ModeParameterHeader> header =
      target::DecodeModeHeader(std::span<const uint8_t>(list, kHeaderAndDescriptorLength), target::ModeSenseForm::Six);
  const bool descriptor = header && header->BlockDescriptorLength == kBlockDescriptorLength;
  list[0] = 0;
  if (!descriptor) list[3] = 0;
  uint8_t* page = list + kModeHeaderLength + (descriptor ? kBlockDescriptorLength : 0);
  page[0] = protocol::mode_page::kSerialNumber;
  page[1] = kSerialModePageLength;
  std::fill_n(page + 2, kSerialLength, 0);
  std::copy_n(serial.begin(), kSerialLength, page + 2 + kSerialLength);
  return static_cast<uint16_t>(page + 2 + kSerialModePageLength - list);
}

}  // namespace

void ReadPcaCommand(drvbench::Bench& bench) { ReadMemory(bench, Memory::Pca); }
void ReadHdaCommand(drvbench::Bench& bench) { ReadMemory(bench, Memory::Hda); }
void WritePcaCommand(drvbench::Bench& bench) { WriteMemory(bench, Memory::Pca); }
void WriteHdaCommand(drvbench::Bench& bench) { WriteMemory(bench, Memory::Hda); }

void WriteSerialNumCommand(drvbench::Bench& bench) {
  std::string serial;
  if (!console::GetParam(bench.Shell.ParamText, 1, serial, ",")) {
    console::ConsoleWrite(bench, "\nEnter serial number (3200A00000): ");
    console::ReadInputLine(bench);
    serial = bench.Shell.CommandLine;
  }
  if (serial.size() != kSerialLength) {
    console::ConsoleMessage(bench, "ERROR - serial number must be 10 characters");
    return;
  }
  const uint16_t lun = bench.Target.Lun;
  transport::BuildModeSense6(bench, lun, kHeaderAndDescriptorLength, 0, protocol::mode_page::kCurrentValues);
  if (bench.Transport.CommandFailed) {
    target::ReportFailure(bench);
    return;
  }
  transport::BuildModeSelect6(bench, lun, BuildSerialPageList(bench, serial), true);
  if (bench.Transport.CommandFailed) {
    target::ReportFailure(bench);
    return;
  }
  // What PARMS shows comes from the drive's own page, as at identification; a
  // drive without it leaves the number empty, silently.
  transport::BuildInquiry(bench, lun, 255, true, protocol::vpd::kSerialNumber);
  bench.Target.SerialNumber.clear();
  if (!bench.Transport.CommandFailed) {
    bench.Target.SerialNumber = target::SerialNumberFromPage(std::span<const uint8_t>(bench.DataBuffer.get(), drvbench::kDataBufferSize));
  }
}

}  // namespace maint
