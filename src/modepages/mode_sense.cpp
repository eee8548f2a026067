// MODE SENSE: one page or all of them, with a page control, printed field by field.
#include <algorithm>
#include <string>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "modepages/mode_commands.h"
#include "modepages/page_display.h"
#include "target/report.h"
#include "transport/builders.h"

namespace {

constexpr int16_t kAllPages = 63;
// The manufacturing page holds a descriptor per zone: MODE SENSE(10) and more room.
constexpr uint16_t kManufacturingLength = 512;

int16_t AskPageControl(Bench& bench) {
  ConsoleWrite(bench,
               "\nPage Control Field:\n"
               "  0 - report current values\n"
               "  1 - report changeable values\n"
               "  2 - report default values\n"
               "  3 - report saved values\n");
  int32_t control;
  do {
    ConsoleWrite(bench, "\nInput page control (0-3)[0]? ");
    control = ReadNumber(bench, 0, 0, 3);
  } while (bench.shell.ParseError);
  return static_cast<int16_t>(control);
}

// An empty answer or ALL asks for every page.
int16_t AskPageCode(Bench& bench) {
  for (;;) {
    ConsoleWrite(bench, "\nInput page number (0 - 62, ALL)[ALL]? ");
    ReadInputLine(bench);
    const std::string& answer = bench.shell.CommandLine;
    if (answer.empty() || answer == "ALL") return kAllPages;
    const int16_t page = CheckNumberText(bench, answer, 0, 62, 0);
    if (!bench.shell.ParseError) return page;
  }
}

// Every page the data holds (the manufacturing page among the byte dumps: its
// field layout is for the page asked for alone).
void PrintAllPages(Bench& bench, int16_t control) { PrintModePages(bench, ModeData(bench), control); }

// MODE SENSE(10) data: an 8-byte header whose bytes 6-7 are the block descriptor
// length and whose LONGLBA bit (byte 4 bit 0) says the descriptors are 16 bytes.
void PrintManufacturingData(Bench& bench, std::span<const uint8_t> data) {
  const size_t descriptorLength = size_t{data[6]} << 8 | data[7];
  const bool longLba = (data[4] & 0x01) != 0;
  if (descriptorLength != 0) {
    if (longLba) {
      PrintLongBlockDescriptor(bench, data.subspan(8));
    } else {
      PrintBlockDescriptor(bench, data, 9, 13);
    }
  }
  PrintManufacturingPage(bench, data.subspan(std::min(data.size(), 8 + descriptorLength)));
}

}  // namespace

std::span<uint8_t> ModeData(Bench& bench) { return {bench.DataBuffer.get(), kModeSenseLength}; }

std::optional<ModePageSpot> FindModePage(Bench& bench, uint8_t pageCode) {
  return SearchModePage(ModeData(bench), pageCode);
}

bool ReadModeData(Bench& bench, uint8_t pageCode, uint8_t pageControl) {
  std::fill_n(bench.DataBuffer.get(), kModeSenseLength, 0);
  BuildModeSense6(bench, bench.target.Lun, kModeSenseLength, pageCode, pageControl);
  if (!bench.transport.CommandFailed) return true;
  ReportFailure(bench);
  return false;
}

uint16_t TakeListLength(std::span<uint8_t> modeData) {
  const uint16_t length = std::min<uint16_t>(uint16_t{modeData[0]} + 1, kModeSenseLength);
  modeData[0] = 0;
  return length;
}

// The parameters are taken as given, unchecked (63: all pages); a missing or
// unreadable one is asked for.
void ModeSenseCommand(Bench& bench) {
  const std::string& params = bench.shell.ParamText;
  int16_t control = 0, page = 0;
  if (!GetIntParam(bench, params, 1, control, 0, ",")) control = AskPageControl(bench);
  if (!GetIntParam(bench, params, 2, page, 0, ",")) page = AskPageCode(bench);

  const bool manufacturing = page == kManufacturingPage;
  const uint16_t length = manufacturing ? kManufacturingLength : kModeSenseLength;
  std::fill_n(bench.DataBuffer.get(), length, 0);
  const auto code = static_cast<uint8_t>(page);
  const auto pc = static_cast<uint8_t>(control);
  if (manufacturing) {
    BuildModeSense10(bench, bench.target.Lun, length, code, pc);
  } else {
    BuildModeSense6(bench, bench.target.Lun, length, code, pc);
  }
  if (bench.transport.CommandFailed) {
    ReportFailure(bench);
    return;
  }
  if (bench.shell.DebugMode) ConsoleMessage(bench, "Length = " + Decimal(length));
  ResetOutputForCommand(bench);

  const std::span<const uint8_t> data(bench.DataBuffer.get(), length);
  if (manufacturing) {
    PrintManufacturingData(bench, data);
  } else if (data[3] != 0) {
    PrintBlockDescriptor(bench, data, 5, 9);
    if (page != 0) PrintAllPages(bench, control);
  } else {
    PrintAllPages(bench, control);
  }
  EndReport(bench);
}
