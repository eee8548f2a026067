// MODE SELECT: the interactive editor of one page, and the form that sends the
// mode parameter list the data buffer holds.
//
// The editor reads the page twice: its changeable values, kept at offset 4096 as
// the mask of every byte, and its current values at offset 0, which become the
// parameter list. A field is offered only where its mask is not 0; the answer may
// be anything from 0 to the mask taken as a number, and it replaces only the
// changeable bits of the field: the others keep their current value.
#include <algorithm>
#include <string>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "modepages/mode_commands.h"
#include "modepages/page_layouts.h"
#include "protocol/bytes.h"
#include "protocol/scsi_codes.h"
#include "target/identify.h"
#include "target/option_fields.h"
#include "target/report.h"
#include "transport/builders.h"

namespace modepages {

namespace {

constexpr size_t kMaskOffset = 4096;
constexpr uint8_t kChangeableValues = protocol::mode_page::kChangeableValues;
constexpr uint8_t kCurrentValues = protocol::mode_page::kCurrentValues;
constexpr uint8_t kFirstByteEditedPage = 0x05;
constexpr uint8_t kLastPage = 0x3F;

struct EditField {
  std::string Label;
  size_t Offset;  // of the field's first byte in the mode data
  int Width;
};

struct Editor {
  drvbench::Bench& Bench;
  std::span<uint8_t> Current;
  std::span<const uint8_t> Mask;
  EditBase Base;
  bool AnyChangeable = false;

  std::string Shown(uint32_t value, int width) const {
    return Base == EditBase::Hexadecimal ? console::HexDigits(value, width) : console::Decimal(value);
  }

  // Asks until the answer lies within the mask; the field keeps its value meanwhile.
  // A field may hold set bits the drive does not let change (a jumper setting, say):
  // the default offered is its changeable part, which is always within the range,
  // so Enter keeps the whole current value.
  void Prompt(const EditField& field) {
    const uint32_t most = protocol::GetBe(Mask, field.Offset, field.Width);
    if (most == 0) return;
    AnyChangeable = true;
    const uint32_t value = protocol::GetBe(Current, field.Offset, field.Width);
    const uint32_t changeable = value & most;
    if (!console::CanAskNumber(Bench, field.Label, 0, static_cast<int32_t>(most), static_cast<int32_t>(changeable))) return;
    int32_t answer;
    do {
      console::ConsoleWrite(Bench, "\n" + field.Label + " (0 - " + Shown(most, field.Width) + ")[" +
                              Shown(changeable, field.Width) + "] => ");
      answer = console::ReadNumber(Bench, static_cast<int32_t>(changeable), 0, static_cast<int32_t>(most));
    } while (Bench.Shell.ParseError);
    const uint32_t kept = value & ~most;
    protocol::PutBe(Current, field.Offset, field.Width, kept | (static_cast<uint32_t>(answer) & most));
  }

  void EditByLayout(const PageLayout& layout, const target::ModePageSpot& spot) {
    for (const PageRow& row : layout.Rows) {
      if (!row.EditLabel || !RowApplies(row, spot.Length)) continue;
      std::string label = row.EditLabel;
      if (label == "Byte") label += console::Decimal(row.Byte);
      Prompt({label, spot.Offset + row.Byte, row.Form == RowForm::Field ? row.Size : 1});
    }
  }

  void EditByBytes(const target::ModePageSpot& spot) {
    for (size_t byte = 2; byte <= size_t{spot.Length} + 1; ++byte) {
      Prompt({"Byte" + console::Decimal(static_cast<int64_t>(byte)), spot.Offset + byte, 1});
    }
  }

  // The parameters-savable bit must be 0 in MODE SELECT.
  void ClearPageCodeBits(const target::ModePageSpot& spot) { Current[spot.Offset] &= 0x3F; }
};

// The first page of the field editor's list that the data holds is edited by its
// fields; without one, every page found from 05H up is edited byte by byte.
bool EditPages(drvbench::Bench& bench) {
  const std::span<uint8_t> data = ModeData(bench);
  const std::span<const uint8_t> mask(bench.DataBuffer.get() + kMaskOffset, kModeDataAllocation);
  for (uint8_t code : kFieldEditorOrder) {
    auto spot = FindModePage(bench, code);
    if (!spot) continue;
    const PageLayout& layout = *FindPageLayout(code);
    Editor editor{bench, data, mask, layout.Base};
    editor.ClearPageCodeBits(*spot);
    editor.EditByLayout(layout, *spot);
    return editor.AnyChangeable;
  }
  Editor editor{bench, data, mask, EditBase::Hexadecimal};
  for (uint8_t code = kFirstByteEditedPage; code <= kLastPage; ++code) {
    auto spot = FindModePage(bench, code);
    if (!spot) continue;
    editor.ClearPageCodeBits(*spot);
    editor.EditByBytes(*spot);
  }
  return editor.AnyChangeable;
}

void SendModeParameters(drvbench::Bench& bench, bool save) {
  const std::span<uint8_t> data = ModeData(bench);
  const uint16_t length = TakeListLength(data);
  data[2] = 0;  // the device-specific parameter of a disk is reserved in MODE SELECT
  transport::BuildModeSelect6(bench, bench.Target.Lun, length, save);
  if (bench.Transport.CommandFailed) {
    target::ReportFailure(bench);
    return;
  }
  target::RefreshCapacity(bench);
}

void EditAndSend(drvbench::Bench& bench) {
  int32_t page;
  do {
    console::ConsoleWrite(bench, "\nInput page (1 - 62)[1]? ");
    page = console::ReadNumber(bench, 1, 1, 62);
  } while (bench.Shell.ParseError);
  const bool save = console::AskYesNo(bench, "Save the page (Y/N)[N]? ", 'N');
  const auto code = static_cast<uint8_t>(page);
  if (!ReadModeData(bench, code, kChangeableValues)) return;
  std::copy_n(bench.DataBuffer.get(), kModeDataAllocation, bench.DataBuffer.get() + kMaskOffset);
  if (!ReadModeData(bench, code, kCurrentValues)) return;
  if (!EditPages(bench)) {
    console::ReportMessage(bench, "");
    console::ReportMessage(bench, "Page #" + console::Decimal(page) + " has no changeable values");
    return;
  }
  SendModeParameters(bench, save);
}

}  // namespace

void ModeSelectCommand(drvbench::Bench& bench) {
  const int first = target::FirstOwnField(bench);
  if (first == 0) return;
  for (int n = first; n <= target::kLastOptionField; ++n) {
    std::string word;
    if (!console::GetParam(bench.Shell.ParamText, n, word, " ")) continue;
    if (word[0] == '/' && target::OptionLetter(word) == 'B') {
      // The buffer as it stands, saved, the page code byte untouched.
      SendModeParameters(bench, true);
    } else {
      console::ReportBadParameter(bench, word[0] == '/' ? word.substr(1) : word);
    }
    return;
  }
  EditAndSend(bench);
}

}  // namespace modepages
