// MODE SENSE: one page or all of them, with a page control, printed field by field.
#include <algorithm>
#include <string>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "modepages/mode_commands.h"
#include "modepages/page_display.h"
#include "protocol/scsi_codes.h"
#include "target/mode_header.h"
#include "target/report.h"
#include "transport/builders.h"

namespace modepages {

namespace {

constexpr int16_t kAllPages = protocol::mode_page::kAllPages;
// The manufacturing page holds a descriptor per zone: MODE SENSE(10) and more room.
constexpr uint16_t kManufacturingLength = 512;

int16_t AskPageControl(drvbench::Bench& bench) {
  console::ConsoleWrite(bench,
               "\nPage Control Field:\n"
               "  0 - report current values\n"
               "  1 - report changeable values\n"
               "  2 - report default values\n"
               "  3 - report saved values\n");
  int32_t control;
  do {
    console::ConsoleWrite(bench, "\nInput page control (0-3)[0]? ");
    control = console::ReadNumber(bench, 0, 0, 3);
  } while (bench.Shell.ParseError);
  return static_cast<int16_t>(control);
}

// An empty answer or ALL asks for every page.
int16_t AskPageCode(drvbench::Bench& bench) {
  for (;;) {
    console::ConsoleWrite(bench, "\nInput page number (0 - 62, ALL)[ALL]? ");
    console::ReadInputLine(bench);
    const std::string& answer = bench.Shell.CommandLine;
    if (answer.empty() || answer == "ALL") return kAllPages;
    const int16_t page = console::CheckNumberText(bench, answer, 0, 62, 0);
    if (!bench.Shell.ParseError) return page;
  }
}

// Every page the data holds (the manufacturing page among the byte dumps: its
// field layout is for the page asked for alone).
void PrintAllPages(drvbench::Bench& bench, int16_t control) { PrintModePages(bench, ModeData(bench), control); }

// MODE SENSE(10) data: with LONGLBA set the block descriptors are 16 bytes.
void PrintManufacturingData(drvbench::Bench& bench, std::span<const uint8_t> data) {
  const std::optional<target::ModeParameterHeader> header = target::DecodeModeHeader(data, target::ModeSenseForm::Ten);
  if (!header) return;
  if (header->BlockDescriptorLength != 0) {
    if (header->LongLba) {
      PrintLongBlockDescriptor(bench, data.subspan(header->HeaderLength));
    } else {
      PrintBlockDescriptor(bench, data, 9, 13);
    }
  }
  PrintManufacturingPage(bench, data.subspan(header->PagesOffset()));
}

}  // namespace

std::span<uint8_t> ModeData(drvbench::Bench& bench) { return {bench.DataBuffer.get(), kModeDataAllocation}; }

std::optional<target::ModePageSpot> FindModePage(drvbench::Bench& bench, uint8_t pageCode) {
  return target::SearchModePage(ModeData(bench), pageCode);
}

bool ReadModeData(drvbench::Bench& bench, uint8_t pageCode, uint8_t pageControl) {
  std::fill_n(bench.DataBuffer.get(), kModeDataAllocation, 0);
  transport::BuildModeSense6(bench, bench.Target.Lun, kModeDataAllocation, pageCode, pageControl);
  if (!bench.Transport.CommandFailed) return true;
  target::ReportFailure(bench);
  return false;
}

uint16_t TakeListLength(std::span<uint8_t> modeData) {
  const std::optional<target::ModeParameterHeader> header = target::DecodeModeHeader(modeData, target::ModeSenseForm::Six);
  if (!header) return 0;
  modeData[0] = 0;
  return static_cast<uint16_t>(std::min<size_t>(header->DataEnd(), kModeDataAllocation));
}

// The parameters are taken as given, unchecked (63: all pages); a missing or
// unreadable one is asked for.
void ModeSenseCommand(drvbench::Bench& bench) {
  const std::string& params = bench.Shell.ParamText;
  int16_t control = 0, page = 0;
  if (!console::GetIntParam(bench, params, 1, control, 0, ",")) control = AskPageControl(bench);
  if (!console::GetIntParam(bench, params, 2, page, 0, ",")) page = AskPageCode(bench);

  const bool manufacturing = page == kManufacturingPage;
  const uint16_t length = manufacturing ? kManufacturingLength : kModeDataAllocation;
  std::fill_n(bench.DataBuffer.get(), length, 0);
  const auto code = static_cast<uint8_t>(page);
  const auto pc = static_cast<uint8_t>(control);
  if (manufacturing) {
    transport::BuildModeSense10(bench, bench.Target.Lun, length, code, pc);
  } else {
    transport::BuildModeSense6(bench, bench.Target.Lun, length, code, pc);
  }
  if (bench.Transport.CommandFailed) {
    target::ReportFailure(bench);
    return;
  }
  if (bench.Shell.DebugMode) console::ConsoleMessage(bench, "Length = " + console::Decimal(length));
  console::ResetOutputForCommand(bench);

  const std::span<const uint8_t> data(bench.DataBuffer.get(), length);
  const std::optional<target::ModeParameterHeader> header = target::DecodeModeHeader(data, target::ModeSenseForm::Six);
  if (manufacturing) {
    PrintManufacturingData(bench, data);
  } else if (header && header->BlockDescriptorLength != 0) {
    PrintBlockDescriptor(bench, data, 5, 9);
    if (page != 0) PrintAllPages(bench, control);
  } else {
    PrintAllPages(bench, control);
  }
  console::EndReport(bench);
}

}  // namespace modepages
