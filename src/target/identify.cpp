#include "target/identify.h"

#include <span>

#include "address/translation.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "console/results_log.h"
#include "target/identify_data.h"
#include "target/report.h"
#include "transport/builders.h"

namespace {

constexpr uint16_t kInquiryLength = 255;
constexpr uint8_t kSerialNumberPage = 0x80;
constexpr uint8_t kHdaNumberPage = 0xE0;
constexpr uint16_t kModeSenseLength = 100;
constexpr uint8_t kAllPages = 0x3F;
constexpr uint8_t kCurrentValues = 0;

std::span<const uint8_t> Data(const Bench& bench) { return {bench.DataBuffer.get(), kDataBufferSize}; }

// A failure that ends the identification: reported, and CommandFailed left set
// for the caller (the start-up scan decides by it whether an ID answers).
bool Failed(Bench& bench) {
  if (!bench.transport.CommandFailed) return false;
  ReportFailure(bench);
  bench.transport.CommandFailed = true;
  return true;
}

// The first TEST UNIT READY takes the unit attention a drive keeps after a reset
// or a change of its parameters; only the second one tells whether it is ready.
bool UnitIsReady(Bench& bench) {
  BuildTestUnitReady(bench, bench.target.Lun);
  BuildTestUnitReady(bench, bench.target.Lun);
  return !Failed(bench);
}

bool ReadStandardInquiry(Bench& bench) {
  BuildInquiry(bench, bench.target.Lun, kInquiryLength, false, 0);
  if (Failed(bench)) return false;
  ApplyStandardInquiry(bench.target, Data(bench).first(kInquiryLength));
  return true;
}

// Drives without these pages are common; their numbers stay empty, silently.
void ReadSerialAndHdaNumbers(Bench& bench) {
  TargetState& target = bench.target;
  target.SerialNumber.clear();
  BuildInquiry(bench, target.Lun, kInquiryLength, true, kSerialNumberPage);
  if (!bench.transport.CommandFailed) target.SerialNumber = SerialNumberFromPage(Data(bench));
  target.HdaNumber.clear();
  BuildInquiry(bench, target.Lun, kInquiryLength, true, kHdaNumberPage);
  if (!bench.transport.CommandFailed) target.HdaNumber = HdaNumberFromPage(Data(bench));
}

// The mode data stays in DataBuffer afterwards.
bool ReadModePages(Bench& bench) {
  BuildModeSense6(bench, bench.target.Lun, kModeSenseLength, kAllPages, kCurrentValues);
  if (Failed(bench)) return false;
  ApplyModeData(bench.target, Data(bench));
  return true;
}

}  // namespace

bool ParseTargetParam(Bench& bench, const std::string& separator) {
  int16_t id = 0;
  if (!GetIntParam(bench, bench.shell.ParamText, 1, id, 0, separator)) {
    // Absent or not a number: the field belongs to the handler (an option such as /D).
    bench.shell.ParseError = false;
    return false;
  }
  if (id < 0 || id > 7) {
    ConsoleMessage(bench, "Invalid SCSI Target ID:  0 <= Target <= 7");
    LogOutcome(bench, CommandOutcome::BadParameter);
    bench.shell.ParseError = true;
    return false;
  }
  bench.target.TargetId = id;
  IdentifyTarget(bench);
  return true;
}

void IdentifyTarget(Bench& bench) {
  if (!UnitIsReady(bench)) return;
  if (!ReadStandardInquiry(bench)) return;
  ReadSerialAndHdaNumbers(bench);
  if (!ReadModePages(bench)) return;
  RefreshCapacity(bench);
}

void RefreshCapacity(Bench& bench) {
  // After every identification addresses are entered as blocks from block 0.
  bench.address.BlockMode = true;
  ClearCurrentAddress(bench);
  TargetState& target = bench.target;
  BuildReadCapacity(bench, target.Lun, false, 0);
  if (bench.transport.CommandFailed) {
    // Cleared before the report: after a reset condition the report re-reads the
    // capacity itself, and what that re-read finds must stand.
    target.MaxBlock = 0;
    target.LastBlock = 0;
    target.BlockLength = 0;
    ReportFailure(bench);
    return;
  }
  ApplyCapacity(target, Data(bench));
}

void PrintDriveHeading(Bench& bench) {
  const TargetState& target = bench.target;
  ReportLine(bench, "");
  ReportLine(bench, DateText() + "  " + TimeText());
  ReportLine(bench, "Model Number:  " + target.ProductId);
  ReportLine(bench, "Serial Number: " + target.SerialNumber);
  ReportLine(bench, "HDA Number:    " + target.HdaNumber);
  ReportLine(bench, "");
}
