// MHDSHIFT [target] [/A] [/L:n] [/T:s] [/C:n]: the servo state of every head of a
// drive of classes C to H, read through the internal command words, for cylinder 0
// and the last cylinder, once or in a timed series of passes. Every pass puts the
// servo back where it found it.
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "maint/maint_commands.h"
#include "maint/servo_table.h"
#include "platform/clock.h"
#include "protocol/bytes.h"
#include "protocol/internal_words.h"
#include "target/identify.h"
#include "target/option_fields.h"
#include "target/report.h"
#include "transport/builders.h"

namespace maint {

namespace {

namespace w = protocol;

struct ShiftOptions {
  int16_t Loops = 1;
  uint16_t PauseMs = 0;
  int16_t Cylinders = 3;  // 1: cylinder 0; 2: the last cylinder; 3: both; else none
  bool Align = false;
};

// The pause between passes is held in milliseconds in 16 bits, so a /T: above 65
// seconds cannot be kept: it is refused like any other bad value.
constexpr int32_t kLongestPauseSeconds = 65;
constexpr uint32_t kPauseSliceMs = 100;

// "/X:value": the value, or nothing after the option's message.
std::optional<int32_t> OptionNumberAfterColon(drvbench::Bench& bench, const std::string& field, const char* invalid) {
  if (field.size() < 3 || field[2] != ':') {
    console::ConsoleMessage(bench, "Incorrect Parameter");
    return std::nullopt;
  }
  std::optional<int32_t> value = console::ConvertNumber(field.substr(3));
  if (!value) console::ConsoleMessage(bench, invalid);
  return value;
}

bool ReadShiftOption(drvbench::Bench& bench, const std::string& field, ShiftOptions& options) {
  std::optional<int32_t> value;
  switch (target::OptionLetter(field)) {
    case 'A':
      options.Align = true;
      return true;
    case 'L':
      if (!(value = OptionNumberAfterColon(bench, field, "Invalid loop count"))) return false;
      options.Loops = static_cast<int16_t>(*value);
      return true;
    case 'T':
      if (!(value = OptionNumberAfterColon(bench, field, "Invalid time constant"))) return false;
      if (*value < 0 || *value > kLongestPauseSeconds) {
        console::ConsoleMessage(bench, "Invalid time constant");
        return false;
      }
      options.PauseMs = static_cast<uint16_t>(*value * 1000);
      return true;
    case 'C':
      if (!(value = OptionNumberAfterColon(bench, field, "Invalid parameter"))) return false;
      options.Cylinders = static_cast<int16_t>(*value);
      return true;
    default:
      console::ReportBadParameter(bench, field);
      return false;
  }
}

// A word whose reply is not looked at.
void ServoCommand(drvbench::Bench& bench, uint16_t word) {
  transport::BuildInternalCommand(bench, bench.Target.Lun, word, w::kCommandReplyLength);
  if (bench.Transport.CommandFailed) target::ReportFailure(bench);
}

// A word whose reply holds a value: bytes 1 and 2 of it. A failure is reported and
// the pass goes on with what the reply area holds.
uint16_t ServoRead(drvbench::Bench& bench, uint16_t word) {
  transport::BuildInternalCommand(bench, bench.Target.Lun, word, w::kReadReplyLength);
  if (bench.Transport.CommandFailed) target::ReportFailure(bench);
  return protocol::GetBe16(std::span<const uint8_t>(bench.DataBuffer.get(), 3), 1);
}

int8_t HighByte(uint16_t value) { return static_cast<int8_t>(value >> 8); }
int8_t LowByte(uint16_t value) { return static_cast<int8_t>(value & 0xFF); }

struct PassHeader {
  uint16_t SavedHead, SavedCylinder, LastCylinder, LogicalHeads, Minutes;
};

// The values of one logical head, measured where the servo stands.
void MeasureHead(drvbench::Bench& bench, ServoTable& table, const ServoHeadLayout& layout, int logicalHead, uint16_t minutes) {
  ServoCommand(bench, w::SelectHeadWord(static_cast<uint32_t>(logicalHead)));
  const int physicalHead = static_cast<uint8_t>(ServoRead(bench, w::kPhysicalHeadWord));
  HeadValues* head = table.Map(logicalHead, physicalHead, layout.PhysicalHeads);
  const uint16_t offset = ServoRead(bench, w::kDcOffsetWord);
  const uint16_t ac = ServoRead(bench, w::kAcComponentsWord);
  const uint16_t temperature = ServoRead(bench, w::kCalibrationTemperatureWord);
  const uint16_t nextAlignment = ServoRead(bench, w::kNextAlignmentWord);
  const uint16_t timeCritical = ServoRead(bench, w::kTimeCriticalWord);
  // A physical head the drive names outside its layout has no row to go to.
  if (head == nullptr) return;
  head->DcOffset = DcOffsetPercent(HighByte(offset));
  head->Iterations = static_cast<uint8_t>(offset & 0xFF);
  head->AcMagnitude = AcMagnitudePercent(HighByte(ac), LowByte(ac));
  head->AcPhase = AcPhaseDegrees(HighByte(ac), LowByte(ac));
  head->Total = TotalShift(head->DcOffset, head->AcMagnitude);
  head->LastTemperature = temperature / 256.0;
  head->NextAlignment = static_cast<int16_t>(nextAlignment - minutes);
  head->TimeCritical = static_cast<int16_t>(timeCritical - minutes);
}

void PrintCylinderTable(drvbench::Bench& bench, const ServoHeadLayout& layout, const PassHeader& header, uint16_t cylinder) {
  console::ReportLine(bench, "");
  // Seek words are the words below 8000h; a cylinder beyond them cannot be reached.
  if (cylinder >= w::kSeekLimitWord) {
    console::ReportLine(bench, "Cylinder: " + console::Decimal(cylinder) + " cannot be reached by the servo's seek");
    return;
  }
  ServoCommand(bench, cylinder);
  console::ReportLine(bench, "Cylinder: " + console::Decimal(cylinder));
  console::ReportWrite(bench,
              "Phy   Log   DC off  Iter  AC mag  AC phase  Total   Delta   Last  Next   Time\n"
              "Head  Head  (%trk)        (%trk)   (deg)    (%trk)  (%trk)  Temp  Align  Crit\n");
  console::ReportLine(bench, "----  ----  ------  ----  ------  --------  ------  ------  ----  -----  -----");
  // The tables hold 25 heads: a drive that reports more has only those measured.
  ServoTable table;
  const int heads = std::min<int>(header.LogicalHeads, kServoHeadSlots);
  for (int j = 0; j < heads; ++j) MeasureHead(bench, table, layout, j, header.Minutes);
  table.ComputeDeltas();
  for (int p = 0; p < layout.PhysicalHeads; ++p) console::ReportLine(bench, HeadRowText(table, layout, p));
}

void RunPass(drvbench::Bench& bench, const ShiftOptions& options, const ServoHeadLayout& layout) {
  if (options.Align) ServoCommand(bench, w::kAlignHeadsWord);
  for (uint16_t word : {w::SequenceOpenWord, w::kSuspendAlignmentWord, w::kServoDiagnosticWord}) {
    ServoCommand(bench, word);
  }
  PassHeader header{};
  header.SavedHead = ServoRead(bench, w::kCurrentHeadWord);
  header.SavedCylinder = ServoRead(bench, w::kCurrentCylinderWord);
  header.LastCylinder = static_cast<uint16_t>(ServoRead(bench, w::kCylinderCountWord) - 1);
  header.LogicalHeads = ServoRead(bench, w::kLogicalHeadCountWord);
  header.Minutes = ServoRead(bench, w::kMinutesSinceSpinUpWord);
  target::PrintDriveHeading(bench);
  console::ReportLine(bench, "");
  console::ReportLine(bench, "Minutes since last spin up: " + console::Decimal(header.Minutes));
  const uint16_t dsp = ServoRead(bench, w::kDspRevisionWord);
  console::ReportLine(bench, "DSP rev: " + console::HexByte(static_cast<uint8_t>(dsp >> 8)) + console::HexByte(static_cast<uint8_t>(dsp)));
  const uint16_t temperature = ServoRead(bench, w::kHdaTemperatureWord);
  console::ReportLine(bench, "Current HDA temperature: " + FixedPoint(temperature / 256.0, 6, 2));

  if (options.Cylinders == 1 || options.Cylinders == 3) PrintCylinderTable(bench, layout, header, 0);
  if (options.Cylinders == 2 || options.Cylinders == 3) PrintCylinderTable(bench, layout, header, header.LastCylinder);

  // Back to the head and cylinder the servo had; a cylinder no seek word can name
  // is left alone.
  ServoCommand(bench, w::SelectHeadWord(header.SavedHead));
  if (header.SavedCylinder < w::kSeekLimitWord) ServoCommand(bench, header.SavedCylinder);
  for (uint16_t word : {w::kResumeAlignmentWord, w::kServoNormalWord, w::SequenceCloseWord}) {
    ServoCommand(bench, word);
  }
}

// The pause between passes; Ctrl-Y ends it, and the command with it.
bool Pause(drvbench::Bench& bench, uint32_t ms) {
  const uint64_t until = platform::MonotonicMs() + ms;
  for (uint64_t now = platform::MonotonicMs(); now < until; now = platform::MonotonicMs()) {
    if (console::AbortKeyPressed(bench)) return false;
    platform::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(until - now, kPauseSliceMs)));
  }
  return true;
}

}  // namespace

void MhdShiftCommand(drvbench::Bench& bench) {
  console::ResetOutputForCommand(bench);
  const int first = target::FirstOwnField(bench);
  if (first == 0) return;
  ShiftOptions options;
  if (!target::ForEachOptionField(bench, first, [&](const std::string& field) { return ReadShiftOption(bench, field, options); })) {
    return;
  }
  const std::optional<ServoHeadLayout> layout = ServoHeadLayoutFor(bench.Target.Model);
  if (!layout) {
    console::ConsoleMessage(bench, "MHDSHIFT needs a drive of model class C to H");
    return;
  }
  for (int16_t loops = options.Loops; loops != 0;) {
    RunPass(bench, options, *layout);
    loops = static_cast<int16_t>(loops - 1);
    if (console::AbortKeyPressed(bench)) loops = 0;
    if (loops != 0 && !Pause(bench, options.PauseMs)) loops = 0;
  }
  console::EndReport(bench);
}

}  // namespace maint
