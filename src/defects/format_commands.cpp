// FORMAT UNIT and MANAGE PRIMARY: both reformat the whole drive.
#include <algorithm>
#include <span>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "defects/defect_commands.h"
#include "defects/defect_list.h"
#include "defects/defect_sources.h"
#include "target/identify.h"
#include "target/option_fields.h"
#include "target/report.h"
#include "transport/builders.h"

namespace defects {

namespace {

// Header byte 1 of the FORMAT UNIT list: format options valid, disable certification.
constexpr uint8_t kFormatOptionsValid = 0x80;
constexpr uint8_t kDisableCertification = 0x20;

std::string Stamped(const char* text) { return std::string(text) + "(" + console::TimeText() + ")"; }

// After a format the drive may have another capacity and geometry.
void FormatDone(drvbench::Bench& bench, bool bell) {
  if (bench.Transport.CommandFailed) {
    target::ReportFailure(bench);
    return;
  }
  if (bell) console::Beep(bench);
  console::ConsoleLine(bench, Stamped("Formating completed .....  "));
  target::IdentifyTarget(bench);
}

// What MANAGE PRIMARY sends for each answer of its menu.
struct PrimaryAction {
  char Answer;
  bool ListSupplied;  // bit 4
  bool CompleteList;  // bit 3
  bool FromSource;    // the list comes from the source menu
};

constexpr PrimaryAction kPrimaryActions[] = {
    {'D', false, false, false},  // delete: no list at all
    {'K', true, false, false},   // keep: an empty list
    {'N', true, true, true},     // new: the source's list replaces the P list
    {'A', true, false, true},    // append: the source's list is added to it
};

}  // namespace

void FormatUnitCommand(drvbench::Bench& bench) {
  const int first = target::FirstOwnField(bench);
  if (first == 0) return;
  // Without a switch the grown list is dropped and the medium not certified.
  bool primaryOnly = true;
  bool certify = false;
  const bool read = target::ForEachOptionField(bench, first, [&](const std::string& field) {
    switch (target::OptionLetter(field)) {
      case 'P': primaryOnly = true; return true;
      case 'A': primaryOnly = false; return true;
      case 'C': certify = true; return true;
      default: console::ConsoleMessage(bench, "Incorrect Parameter"); return false;
    }
  });
  if (!read) return;

  const std::span<uint8_t> buffer(bench.DataBuffer.get(), drvbench::kDataBufferSize);
  std::fill_n(buffer.begin(), kDefectListHeader, 0);
  buffer[1] = kFormatOptionsValid | (certify ? 0 : kDisableCertification);

  console::ConsoleMessage(bench, "WARNING: ALL DATA ON DRIVE WILL BE LOST!");
  if (!console::AskYesNo(bench, "Continue (Y/N)? ", 'N')) return;
  console::ConsoleNewLine(bench);
  console::ConsoleLine(bench, primaryOnly ? "Retain Primary List Only" : "Retain Primary and Growing List");
  console::ConsoleLine(bench, Stamped("Formating in progress ...  "));
  transport::BuildFormatUnit(bench, bench.Target.Lun, kDefectListHeader, true, primaryOnly, kPhysicalSectorFormat, true);
  FormatDone(bench, true);
}

void ManagePrimaryCommand(drvbench::Bench& bench) {
  DefectListSource source;
  console::ConsoleWrite(bench,
               "\nDo you want to:\n"
               "  D = delete current P list\n"
               "  K = keep current P list\n"
               "  N = install new P list\n"
               "  A = append defects to current P list\n"
               "  E = exit this command\n");
  const PrimaryAction* action = nullptr;
  while (action == nullptr) {
    console::ConsoleWrite(bench, "\nOption? ");
    console::ReadInputLine(bench);
    if (bench.Shell.ExitRequested || bench.Shell.FirstChar == 'E') return;
    const auto it = std::find_if(std::begin(kPrimaryActions), std::end(kPrimaryActions),
                                 [&](const PrimaryAction& a) { return a.Answer == bench.Shell.FirstChar; });
    if (it == std::end(kPrimaryActions)) {
      console::ReportInputError(bench);
      continue;
    }
    action = it;
  }
  if (action->FromSource) {
    if (!ChooseDefectSource(bench, source)) return;
  } else if (action->ListSupplied) {
    std::fill_n(bench.DataBuffer.get(), kDefectListHeader, 0);
    source.TransferLength = kDefectListHeader;
  }
  console::ConsoleMessage(bench, Stamped("Formating in progress ...  "));
  transport::BuildManagePrimary(bench, bench.Target.Lun, static_cast<uint16_t>(source.TransferLength), action->ListSupplied,
                     action->CompleteList, kPhysicalSectorFormat);
  FormatDone(bench, false);
}

}  // namespace defects
