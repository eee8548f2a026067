/*
 * Builds a JSON status object for a failed request and hands it to the results log. LogFailure
 * reads the bench's transport state and separates a time-out from a request that completed with an
 * error; for the latter, valid sense data is decoded and added, with the vendor device errors
 * nested inside.
 */
#include "sense/failure_record.h"

#include <span>
#include <string>
#include <vector>

#include "bench.h"
#include "console/format.h"
#include "console/results_log.h"
#include "scsimgr/request_block.h"
#include "sense/device_errors.h"
#include "sense/sense_data.h"
#include "sense/sense_text.h"

namespace sense {

namespace {

namespace srb = scsimgr::srb;

// The decoder's lines without their heading and indentation: one text a fault.
std::vector<std::string> FaultTexts(const std::vector<std::string>& lines) {
  // Indentation tells faults from headings: "    Write while offtrack" becomes "Write while
  // offtrack". The indented "Extended status:" is kept as a text of its own. A line must not
  // consist of spaces alone, since substr would throw.
  std::vector<std::string> texts;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] != ' ') continue;
    texts.push_back(line.substr(line.find_first_not_of(' ')));
  }
  return texts;
}

// The vendor bytes and what the drive generation's decoder makes of them; none
// for a drive outside the family, or with the invalid-microcode code, whose
// bytes mean nothing.
void SetDeviceErrors(console::JsonObject& status, char modelClass, const SenseFields& fields) {
  // SenseCode counts qualifiers from 79h up as 0, so 3Eh/80h is left out as well as 3Eh/00h.
  if (fields.SenseCode == kInvalidMicrocode) return;
  const auto& f = fields.F;
  const auto lines = VendorFieldLines(modelClass, f[0], f[1], f[2], f[3]);
  if (!lines) return;
  console::JsonObject errors;
  errors.SetNumber("f0", f[0]).SetNumber("f1", f[1]).SetNumber("f2", f[2]).SetNumber("f3", f[3]);
  errors.SetTexts("texts", FaultTexts(*lines));
  status.SetObject("device_errors", errors);
}

void SetSense(console::JsonObject& status, const drvbench::Bench& bench) {
  const transport::TransportState& t = bench.Transport;
  const SenseFields fields = DecodeSense(t.SenseBuffer);
  // first() needs a count within the buffer, and the drive's own length may exceed it. A claimed
  // 40 bytes with 32 returned lists 28, or the buffer's size if smaller.
  const uint16_t listed = ListedSenseLength(fields.Length, t.SenseLength, t.SenseBuffer.size());
  status.SetText("sense", console::HexBytes(std::span<const uint8_t>(t.SenseBuffer).first(listed)))
      .SetNumber("sense_key", fields.SenseKey)
      .SetText("sense_key_text", SenseKeyText(fields.SenseKey))
      .SetNumber("asc", fields.Asc)
      .SetNumber("ascq", fields.Ascq)
      .SetText("sense_code_text", SenseCodeText(fields.Asc, fields.Ascq));
  if (fields.Valid) status.SetNumber("block", fields.Information);
  // 0 is also what the field holds when descriptor sense data has no command-specific descriptor,
  // so it is not logged.
  if (fields.Valid && fields.CommandSpecific != 0) status.SetNumber("byte_offset", fields.CommandSpecific);
  SetDeviceErrors(status, bench.Target.Model.Class, fields);
}

}  // namespace

void LogFailure(drvbench::Bench& bench) {
  if (!console::ResultsLogOpen(bench)) return;
  const transport::TransportState& t = bench.Transport;
  console::JsonObject status;
  // A timed-out request logs its limit only; the status bytes and sense data are not consulted.
  if (t.TimedOut) {
    status.SetNumber("timeout_seconds", t.RequestTimeout);
  } else {
    status.SetNumber("request_status", t.RequestBlock[srb::kStatus])
        .SetNumber("adapter_status", t.RequestBlock[srb::kHostStatus]);
    if (t.StatusReceived) status.SetNumber("scsi_status", t.RequestBlock[srb::kTargetStatus]);
    if (t.SenseValid) SetSense(status, bench);
  }
  console::LogFailureStatus(bench, status, t.TimedOut);
}

}  // namespace sense
