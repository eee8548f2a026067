// How the drive presents itself: its block size and capacity (through the MODE
// SELECT block descriptor), its capacity as the family's internal commands reset
// it, its operating definition and its SCSI ID.
#include <optional>
#include <string>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "maint/internal_commands.h"
#include "modepages/mode_commands.h"
#include "platform/clock.h"
#include "protocol/bytes.h"
#include "protocol/internal_words.h"
#include "protocol/scsi_codes.h"
#include "target/identify.h"
#include "target/mode_header.h"
#include "target/option_fields.h"
#include "target/report.h"
#include "transport/aspi.h"
#include "transport/builders.h"

namespace modepages {

namespace {

constexpr uint8_t kFormatPage = protocol::mode_page::kFormatDevice;
constexpr uint8_t kCurrentValues = protocol::mode_page::kCurrentValues;
constexpr uint16_t kHeaderAndDescriptor = 12;
constexpr uint32_t kMostBlocks = 0xFFFFFF;  // the block descriptor's field has 24 bits

// Buffer offsets of what BLOCKSIZE and SET CAPACITY change: the block descriptor
// right after the 4-byte header, and the format page right after it.
constexpr size_t kBlocksField = 5;         // buffer bytes 5-7
constexpr size_t kBlockLengthField = 10;   // buffer bytes 10-11, the low 16 bits
constexpr size_t kFormatPageByte = 12;     // the page code byte
constexpr size_t kSectorSizeField = 24;    // buffer bytes 24-25, page bytes 12-13

// The family's sequence that sets the capacity field of the HDA memory to all
// ones: at its next reset the drive takes the capacity it was made with again.
constexpr uint16_t kChangeCapacityWords[] = {
    protocol::SequenceOpenWord,
    protocol::kSelectHdaLowWord,
    protocol::SetAddressWord(protocol::kHdaCapacityAddress),
    protocol::DataByteWord(0xFF),
    protocol::DataByteWord(0xFF),
    protocol::DataByteWord(0xFF),
    protocol::kStoreWord,
    protocol::SequenceCloseWord,
};
static_assert(protocol::kHdaCapacityLength == 3, "one data word per byte of the capacity field");

constexpr uint32_t kSettleMs = 1000;

// CHANGE DEFINITION's switches and the definition parameter each sends.
struct DefinitionSwitch {
  char Letter;
  uint8_t Parameter;
};
constexpr DefinitionSwitch kDefinitions[] = {{'0', 0}, {'1', 1}, {'2', 3}};  // current, SCSI-1, SCSI-2

// A drive that sent no block descriptor (or no format page where BLOCKSIZE
// writes) gets no list made of its page bytes: the command refuses to go on.
bool HasBlockDescriptor(drvbench::Bench& bench, std::span<const uint8_t> data) {
  if (HoldsBlockDescriptor(data)) return true;
  console::ConsoleMessage(bench, "Error - drive returned no block descriptor");
  return false;
}

bool HasFormatPage(drvbench::Bench& bench, std::span<const uint8_t> data) {
  if (HoldsFormatPageAfterDescriptor(data)) return true;
  console::ConsoleMessage(bench, "Error - drive returned no format page after the block descriptor");
  return false;
}

}  // namespace

bool HoldsBlockDescriptor(std::span<const uint8_t> data) {
  const std::optional<target::ModeParameterHeader> header = target::DecodeModeHeader(data, target::ModeSenseForm::Six);
  return header && header->BlockDescriptorLength >= 8 && header->DataEnd() >= kHeaderAndDescriptor;
}

bool HoldsFormatPageAfterDescriptor(std::span<const uint8_t> data) {
  constexpr uint8_t kSectorSizeInPage = 13;  // the page must run at least to its byte 13
  const std::optional<target::ModeParameterHeader> header = target::DecodeModeHeader(data, target::ModeSenseForm::Six);
  return HoldsBlockDescriptor(data) && header->BlockDescriptorLength == 8 &&
         header->DataEnd() >= kSectorSizeField + 2 && (data[kFormatPageByte] & 0x3F) == kFormatPage &&
         data[kFormatPageByte + 1] + 1 >= kSectorSizeInPage;
}

void BlocksizeCommand(drvbench::Bench& bench) {
  if (!ReadModeData(bench, kFormatPage, kCurrentValues)) return;
  const std::span<uint8_t> data = ModeData(bench);
  if (!HasBlockDescriptor(bench, data) || !HasFormatPage(bench, data)) return;
  const auto currentLength = static_cast<int16_t>(protocol::GetBe16(data, kBlockLengthField));
  const auto currentSector = static_cast<int16_t>(protocol::GetBe16(data, kSectorSizeField));
  const std::string& params = bench.Shell.ParamText;
  int16_t length = 0, sector = 0;
  console::GetIntParam(bench, params, 1, length, currentLength, ",");
  if (!bench.Shell.ParseError) console::GetIntParam(bench, params, 2, sector, currentSector, ",");
  if (bench.Shell.ParseError) {
    console::ReportBadParameter(bench, params);
    return;
  }
  // The fields are 16 bits wide; a sector size of 0 divides nothing and is one
  // to be changed like any that does not divide the block length.
  const auto newLength = static_cast<uint16_t>(length);
  const auto newSector = static_cast<uint16_t>(sector);
  if (newSector == 0 || newLength % newSector != 0) {
    console::ConsoleMessage(bench, "Error - must change physical sector size");
    return;
  }
  const bool sameSector = newSector == static_cast<uint16_t>(currentSector);
  uint16_t listLength = TakeListLength(data);
  protocol::PutBe16(data, kBlockLengthField, newLength);
  data[kFormatPageByte] &= 0x7F;
  protocol::PutBe16(data, kSectorSizeField, newSector);
  if (sameSector) listLength = kHeaderAndDescriptor;  // the format page is not sent
  transport::BuildModeSelect6(bench, bench.Target.Lun, listLength, true);
  if (bench.Transport.CommandFailed) {
    console::ConsoleMessage(bench, "Incorrect blocksize - " + console::Decimal(newLength));
    target::ReportFailure(bench);
    return;
  }
  target::RefreshCapacity(bench);
  if (bench.Transport.CommandFailed) return;
  if (sameSector) {
    console::ConsoleMessage(bench, "Logical block Size is " + console::Decimal(bench.Target.BlockLength) + " bytes");
  } else {
    console::ConsoleMessage(bench, "New physical sector after format will be " + console::Decimal(newSector) + " bytes");
  }
}

void SetCapacityCommand(drvbench::Bench& bench) {
  if (!ReadModeData(bench, 0, kCurrentValues)) return;
  const std::string& params = bench.Shell.ParamText;
  int32_t capacity = 0;
  console::GetLongParam(bench, params, 1, capacity, 0, ",");
  // Only the low 24 bits would reach the drive: a capacity the field cannot hold
  // would silently become another one.
  if (bench.Shell.ParseError || capacity < 0 || static_cast<uint32_t>(capacity) > kMostBlocks) {
    console::ReportBadParameter(bench, params);
    return;
  }
  const std::span<uint8_t> data = ModeData(bench);
  if (!HasBlockDescriptor(bench, data)) return;
  const uint16_t listLength = TakeListLength(data);
  protocol::PutBe24(data, kBlocksField, static_cast<uint32_t>(capacity));
  transport::BuildModeSelect6(bench, bench.Target.Lun, listLength, true);
  if (bench.Transport.CommandFailed) {
    console::ConsoleMessage(bench, "Incorrect capacity - " + console::Decimal(capacity));
    target::ReportFailure(bench);
    return;
  }
  target::RefreshCapacity(bench);
}

// The sequence stops at the first word that fails; the drive then keeps what the
// words before it did.
void ChangeCapacityCommand(drvbench::Bench& bench) {
  for (uint16_t word : kChangeCapacityWords) {
    if (!maint::InternalCommandStep(bench, word, protocol::kCommandReplyLength)) return;
  }
  transport::ResetDevice(bench);
  transport::BuildTestUnitReady(bench, bench.Target.Lun);  // takes the reset's unit attention
  platform::SleepMs(kSettleMs);
  target::RefreshCapacity(bench);
}

void ChangeDefinitionCommand(drvbench::Bench& bench) {
  const int first = target::FirstOwnField(bench);
  if (first == 0) return;
  uint8_t parameter = 0;
  const bool read = target::ForEachOptionField(bench, first, [&](const std::string& field) {
    for (const DefinitionSwitch& s : kDefinitions) {
      if (target::OptionLetter(field) == s.Letter) {
        parameter = s.Parameter;
        return true;
      }
    }
    console::ConsoleMessage(bench, "Parameter must be 0 <= parm <= 2");
    return false;
  });
  if (!read) return;
  transport::BuildChangeDefinition(bench, bench.Target.Lun, parameter);
  if (bench.Transport.CommandFailed) target::ReportFailure(bench);
}

void ChangeIdCommand(drvbench::Bench& bench) {
  const int first = target::FirstOwnField(bench);
  if (first == 0) return;
  bool secondForm = false, modeBit = false;
  uint8_t newId = 0;
  const bool read = target::ForEachOptionField(bench, first, [&](const std::string& field) {
    const char letter = target::OptionLetter(field);
    const bool colon = field.size() > 2 && field[2] == ':';
    if (letter == 'W') {
      secondForm = true;
    } else if (letter == 'D' && !colon) {
      modeBit = false;
    } else if (letter == 'T' && colon) {
      // An ID the bus does not have would spill into the mode bit of the CDB.
      const std::optional<int32_t> id = console::ConvertNumber(field.substr(3));
      if (!id || *id < 0 || *id > 7) {
        console::ConsoleMessage(bench, "Invalid SCSI ID");
        return false;
      }
      modeBit = true;
      newId = static_cast<uint8_t>(*id);
    } else {
      console::ConsoleMessage(bench, "Incorrect Parameter");
      return false;
    }
    return true;
  });
  if (!read) return;
  if (secondForm) {
    transport::BuildChangeIdC2(bench, bench.Target.Lun, modeBit, newId);
  } else {
    transport::BuildChangeIdC1(bench, bench.Target.Lun, modeBit, newId);
  }
  if (bench.Transport.CommandFailed) target::ReportFailure(bench);
}

}  // namespace modepages
