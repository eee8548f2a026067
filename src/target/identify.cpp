#include "target/identify.h"

#include <span>

#include "address/translation.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "console/results_log.h"
#include "protocol/scsi_codes.h"
#include "target/identify_data.h"
#include "target/report.h"
#include "transport/builders.h"

namespace target {

namespace {

constexpr uint16_t kInquiryLength = 255;
// Identification reads the current values of all pages, as far as the geometry
// and format pages need.
constexpr uint16_t kIdentifyModeDataLength = 100;

std::span<const uint8_t> Data(const drvbench::Bench& bench) { return {bench.DataBuffer.get(), drvbench::kDataBufferSize}; }

// A failure that ends the identification: reported, and CommandFailed left set
// for the caller (the start-up scan decides by it whether an ID answers).
bool Failed(drvbench::Bench& bench) {
  if (!bench.Transport.CommandFailed) return false;
  ReportFailure(bench);
  bench.Transport.CommandFailed = true;
  return true;
}

// The first TEST UNIT READY takes the unit attention a drive keeps after a reset
// or a change of its parameters; only the second one tells whether it is ready.
bool UnitIsReady(drvbench::Bench& bench) {
  transport::BuildTestUnitReady(bench, bench.Target.Lun);
  transport::BuildTestUnitReady(bench, bench.Target.Lun);
  return !Failed(bench);
}

bool ReadStandardInquiry(drvbench::Bench& bench) {
  transport::BuildInquiry(bench, bench.Target.Lun, kInquiryLength, false, 0);
  if (Failed(bench)) return false;
  ApplyStandardInquiry(bench.Target, Data(bench).first(kInquiryLength));
  return true;
}

// Drives without these pages are common; their numbers stay empty, silently.
void ReadSerialAndHdaNumbers(drvbench::Bench& bench) {
  TargetState& target = bench.Target;
  target.SerialNumber.clear();
  transport::BuildInquiry(bench, target.Lun, kInquiryLength, true, protocol::vpd::kSerialNumber);
  if (!bench.Transport.CommandFailed) target.SerialNumber = SerialNumberFromPage(Data(bench));
  target.HdaNumber.clear();
  transport::BuildInquiry(bench, target.Lun, kInquiryLength, true, protocol::vpd::kManufacturing);
  if (!bench.Transport.CommandFailed) target.HdaNumber = HdaNumberFromPage(Data(bench));
}

// The mode data stays in DataBuffer afterwards.
bool ReadModePages(drvbench::Bench& bench) {
  transport::BuildModeSense6(bench, bench.Target.Lun, kIdentifyModeDataLength, protocol::mode_page::kAllPages,
                  protocol::mode_page::kCurrentValues);
  if (Failed(bench)) return false;
  ApplyModeData(bench.Target, Data(bench));
  return true;
}

}  // namespace

bool ParseTargetParam(drvbench::Bench& bench, const std::string& separator) {
  int16_t id = 0;
  if (!console::GetIntParam(bench, bench.Shell.ParamText, 1, id, 0, separator)) {
    // Absent or not a number: the field belongs to the handler (an option such as /D).
    bench.Shell.ParseError = false;
    return false;
  }
  if (id < 0 || id > 7) {
    console::ConsoleMessage(bench, "Invalid SCSI Target ID:  0 <= Target <= 7");
    console::LogOutcome(bench, console::CommandOutcome::BadParameter);
    bench.Shell.ParseError = true;
    return false;
  }
  bench.Target.TargetId = id;
  IdentifyTarget(bench);
  return true;
}

void IdentifyTarget(drvbench::Bench& bench) {
  if (!UnitIsReady(bench)) return;
  if (!ReadStandardInquiry(bench)) return;
  ReadSerialAndHdaNumbers(bench);
  if (!ReadModePages(bench)) return;
  RefreshCapacity(bench);
}

std::optional<protocol::CapacityData> ReadCapacityData(drvbench::Bench& bench, bool pmi, int64_t block) {
  const uint16_t lun = bench.Target.Lun;
  const uint64_t address = static_cast<uint64_t>(block);
  std::optional<protocol::CapacityData> capacity;
  if (address <= protocol::kLastBlockBeyond10) {
    transport::BuildReadCapacity(bench, lun, pmi, static_cast<uint32_t>(address));
    if (bench.Transport.CommandFailed) return std::nullopt;
    capacity = protocol::DecodeReadCapacity10(Data(bench).first(protocol::kReadCapacity10Length));
    if (!capacity->Beyond10()) return capacity;
  }
  transport::BuildReadCapacity16(bench, lun, pmi, address);
  if (!bench.Transport.CommandFailed) {
    return protocol::DecodeReadCapacity16(Data(bench).first(protocol::kReadCapacity16Length));
  }
  // A drive that counts FFFFFFFFh blocks and more, but refuses to say how many:
  // its failure is shown, and the blocks READ CAPACITY(10) counted stand, since
  // they are there. Asked for a block beyond 32 bits, nothing stands.
  if (!capacity) return std::nullopt;
  ReportFailure(bench);
  bench.Transport.CommandFailed = false;
  return capacity;
}

void RefreshCapacity(drvbench::Bench& bench) {
  // After every identification addresses are entered as blocks from block 0.
  bench.Address.BlockMode = true;
  address::ClearCurrentAddress(bench);
  TargetState& target = bench.Target;
  std::optional<protocol::CapacityData> capacity = ReadCapacityData(bench, false, 0);
  if (!capacity) {
    // Cleared before the report: after a reset condition the report re-reads the
    // capacity itself, and what that re-read finds must stand.
    ApplyCapacity(target, protocol::CapacityData{});
    ReportFailure(bench);
    return;
  }
  ApplyCapacity(target, *capacity);
}

void PrintDriveHeading(drvbench::Bench& bench) {
  const TargetState& target = bench.Target;
  console::ReportLine(bench, "");
  console::ReportLine(bench, console::DateText() + "  " + console::TimeText());
  console::ReportLine(bench, "Model Number:  " + target.ProductId);
  console::ReportLine(bench, "Serial Number: " + target.SerialNumber);
  console::ReportLine(bench, "HDA Number:    " + target.HdaNumber);
  console::ReportLine(bench, "");
}

}  // namespace target
