#include "target/report.h"

#include <algorithm>
#include <array>
#include <span>

#include "address/translation.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "sense/device_errors.h"
#include "sense/failure_record.h"
#include "sense/sense_data.h"
#include "sense/sense_text.h"
#include "target/identify.h"

namespace target {

namespace {

constexpr uint16_t kPowerOnOrReset = 0x2900;

// The outcome of the request being reported. The report may send commands of its
// own (translate the error address, re-read the capacity), and the handler that
// asked for the report, or the start-up scan, still has to see its own failure.
struct RequestOutcome {
  bool CommandFailed, TimedOut, SenseValid, StatusReceived;
  uint16_t SenseLength, SenseReturned;
  decltype(transport::TransportState::SenseBuffer) SenseBuffer;
};

RequestOutcome SaveOutcome(const transport::TransportState& t) {
  return {t.CommandFailed, t.TimedOut, t.SenseValid, t.StatusReceived, t.SenseLength, t.SenseReturned, t.SenseBuffer};
}

void RestoreOutcome(transport::TransportState& t, const RequestOutcome& saved) {
  t.CommandFailed = saved.CommandFailed;
  t.TimedOut = saved.TimedOut;
  t.SenseValid = saved.SenseValid;
  t.StatusReceived = saved.StatusReceived;
  t.SenseLength = saved.SenseLength;
  t.SenseReturned = saved.SenseReturned;
  t.SenseBuffer = saved.SenseBuffer;
}

void ReportSenseBytes(drvbench::Bench& bench, const RequestOutcome& saved, uint16_t length) {
  console::ReportLine(bench, "Sense bytes (hex):");
  console::ReportLine(bench, "");
  uint16_t listed = sense::ListedSenseLength(length, saved.SenseLength, saved.SenseBuffer.size());
  // The bytes stay in DataBuffer afterwards, where the buffer commands can look at them.
  std::copy_n(saved.SenseBuffer.begin(), listed, bench.DataBuffer.get());
  console::HexDump(bench, std::span<const uint8_t>(bench.DataBuffer.get(), drvbench::kDataBufferSize), 1, 0, listed);
  console::ReportLine(bench, "");
}

void ReportErrorAddress(drvbench::Bench& bench, const sense::SenseFields& fields, const address::Vector& at) {
  console::ReportLine(bench, "");
  console::ReportLine(bench, "Error Address(decimal):");
  if (bench.Address.BlockMode) {
    console::ReportLine(bench, "  Block Address = " + std::to_string(fields.Information));
  } else {
    console::ReportLine(bench, "  Cyl = " + console::Decimal(at.Cylinder) + "  Head = " + console::Decimal(at.Head) +
                          "  Sector = " + console::Decimal(at.Sector));
  }
  if (fields.CommandSpecific != 0) {
    console::ReportLine(bench, "");
    console::ReportLine(bench, "Error byte offset = " + std::to_string(fields.CommandSpecific));
  }
}

// The drive generations lay out their device-error bytes differently; a drive
// outside the family gets none decoded.
void ReportVendorFields(drvbench::Bench& bench, const sense::SenseFields& fields) {
  const auto& f = fields.F;
  const auto lines = sense::VendorFieldLines(bench.Target.Model.Class, f[0], f[1], f[2], f[3]);
  for (const std::string& line : lines.value_or(std::vector<std::string>{})) console::ReportLine(bench, line);
}

// After a power-on or reset the drive may come back with another capacity or
// block length. The READ CAPACITY of this refresh can itself fail with the same
// unit attention; it is then reported without a second refresh, so a drive that
// keeps answering so cannot send the report round in circles.
void RefreshCapacityAfterReset(drvbench::Bench& bench) {
  TargetState& target = bench.Target;
  if (target.SenseRefreshActive) return;
  target.SenseRefreshActive = true;
  RefreshCapacity(bench);
  target.SenseRefreshActive = false;
}

}  // namespace

void ReportFailure(drvbench::Bench& bench) {
  // A request of an abandoned command never left: there is nothing to report.
  if (bench.Transport.RequestsHeld) return;
  bench.Transport.FailureReported = true;
  sense::LogFailure(bench);
  if (bench.Transport.TimedOut) {
    console::ReportMessage(bench, "Command timed out");
    return;
  }
  console::ReportMessage(bench, "Command Failed");
  if (bench.Transport.SenseValid) ReportSense(bench);
}

void ReportSense(drvbench::Bench& bench) {
  console::ResetOutputForCommand(bench);
  console::ReportLine(bench, "");
  const RequestOutcome saved = SaveOutcome(bench.Transport);
  const sense::SenseFields fields = sense::DecodeSense(ReturnedSense(bench.Transport));
  address::Vector at;
  if (fields.Valid) {
    address::BlockToVector(bench, static_cast<int64_t>(fields.Information), at.Cylinder, at.Head, at.Sector);
  }

  ReportSenseBytes(bench, saved, fields.Length);
  console::ReportLine(bench, "Sense Key  = " + std::string(sense::SenseKeyText(fields.SenseKey)));
  console::ReportLine(bench, "Sense Code = " + sense::SenseCodeText(fields.Asc, fields.Ascq));
  if (fields.Valid) ReportErrorAddress(bench, fields, at);

  // A drive that rejects its microcode has nothing meaningful in its error bytes.
  if (fields.SenseCode != sense::kInvalidMicrocode) {
    ReportVendorFields(bench, fields);
    if (fields.SenseCode == kPowerOnOrReset) RefreshCapacityAfterReset(bench);
  }
  RestoreOutcome(bench.Transport, saved);
}

}  // namespace target
