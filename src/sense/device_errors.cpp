/*
 * Turns the vendor bytes F0..F3 into lines of text, driven by constant tables. VendorFieldLines
 * picks the layout by model class: D to H go through one bit table, while A to C branch on F0 into
 * controller state, drive state or a failed power-on unit. Decoders that find something start with
 * a blank line and a heading and indent the details below it. The lines are returned as strings;
 * only ReportDeviceErrorFields sends them to the console.
 */
#include "sense/device_errors.h"

#include <array>
#include <span>

#include "console/format.h"
#include "console/output.h"

namespace sense {

namespace {

using Fields = std::array<uint8_t, 4>;

// One line per set bit; field is 0..3 for F0..F3. The DERROR line carries F0, the
// drive's own status, after its text.
struct BitLine {
  // Field indexes the four-byte array directly, so a row with a value above 3 would read outside
  // it.
  uint8_t Field, Bit;
  const char* Text;
  bool WithF0Hex = false;
};

// A text for a range of byte values.
struct CodeRange {
  // Both ends belong to the range; a single value has First equal to Last.
  uint8_t First, Last;
  const char* Text;
};

// Lines come out in table order, so moving a row moves its line in the report. Set bits that have
// no row are passed over silently.
void AppendBitLines(std::vector<std::string>& lines, const Fields& f, std::span<const BitLine> table) {
  for (const BitLine& row : table) {
    if (!console::BitIsSet(f[row.Field], row.Bit)) continue;
    lines.emplace_back(row.Text);
    if (row.WithF0Hex) lines.back() += console::HexByte(f[0]);
  }
}

// The first row that covers the value wins, which matters if ranges are ever made to overlap. The
// text in otherwise is returned when no row does, so the result is null only if a caller passes
// null there.
const char* RangeText(std::span<const CodeRange> table, uint8_t value, const char* otherwise) {
  for (const CodeRange& row : table) {
    if (value >= row.First && value <= row.Last) return row.Text;
  }
  return otherwise;
}

// ---- Newer generations (model classes D to H) ----

constexpr BitLine kDeviceErrorBits[] = {
    {1, 7, "  Spindle Motor Stopped"},
    {1, 6, "  Command Data Parity Fault"},
    {1, 5, "  Interface Fault"},
    {1, 4, "  Invalid Command Fault"},
    {1, 3, "  Seek Fault"},
    {1, 2, "  Write Gate with Track Offset Fault"},
    {1, 1, "  DERROR Status Available: Status = ", true},
    {1, 0, "  Write Fault"},
    {2, 7, "  Buffer Parity Fault"},
    {2, 6, "  TOVRA FIFO underflow/overflow"},
    {2, 5, "  Status not read"},
    {2, 4, "  Data not complete"},
    {2, 3, "  ESDI device atention"},
    {2, 2, "  Status not complete"},
    {2, 1, "  Command Timeout"},
    {2, 0, "  End of Sector"},
    {3, 7, "  Error would have been silent"},
    {3, 6, "  Data ECC3 error"},
    {3, 5, "  Data ECC1 error"},
    {3, 4, "  Header ECC1 error"},
    {3, 3, "  Data sync fault"},
    {3, 2, "  Header sync fault"},
    {3, 1, "  Header track miscompare"},
    {3, 0, "  Header sector miscompare"},
};

// ---- Older generations (model classes A to C) ----

constexpr const char* kOlderHeading = "Device Error Field:";

// F0 from 80h: the disc controller's state when the error happened.
constexpr BitLine kControllerStateBits[] = {
    {0, 6, "  Correction cycle active"},
    {0, 5, "  Local command busy"},
    {0, 4, "  Remote command busy"},
    {0, 3, "  Local request"},
    {0, 2, "  Header match complete"},
    {0, 1, "  Next disc command"},
    {1, 7, "  Late interlock"},
    {1, 6, "  Correction failed"},
    {1, 5, "  FIFO data lost"},
    {1, 4, "  No data sync"},
    {1, 3, "  Sector overrun"},
    {1, 2, "  Sector not found"},
    {1, 1, "  Data field error"},
    {1, 0, "  Header failed although sector matched"},
};

// F0 up to 3Fh: the drive's state. F1 bit 2 announces the extended status in F3;
// F1 bit 0 carries nothing the drive documents.
constexpr BitLine kDriveStateBits[] = {
    {0, 1, "  Spindle Motor stopped"},
    {0, 0, "  Reset condition exists"},
    {1, 7, "  Command data parity fault"},
    {1, 6, "  Interface fault"},
    {1, 5, "  Invalid command fault"},
    {1, 4, "  Seek fault"},
    {1, 3, "  Write Gate with track offset fault"},
    {1, 1, "  Write fault"},
};

// Looked up with F3. The gaps are deliberate to the lookup: 05h has no row, so it gives "Extended
// status unavailable" and not a neighbour's text.
constexpr CodeRange kExtendedStatus[] = {
    {0x01, 0x01, "Spindle won't start"},
    {0x02, 0x02, "Spindle spinning but not at speed"},
    {0x03, 0x03, "Spindle at speed but no lock"},
    {0x04, 0x04, "Command interface timeout"},
    {0x06, 0x06, "Write while offtrack"},
    {0x07, 0x07, "Write while offspeed"},
    {0x08, 0x08, "Write when 2 STP's missing"},
    {0x0B, 0x0B, "Command parity error"},
    {0x0C, 0x0C, "Illegal command"},
    {0x0D, 0x0D, "Write while illegal head selected"},
    {0x10, 0x10, "Status timeout"},
    {0x11, 0x11, "Target cylinder exceeds maximum"},
    {0x12, 0x12, "Wrong mode fault"},
    {0x13, 0x13, "Consecutive sectors skipped"},
    {0x14, 0x14, "Servo timeout for Gray Code validation"},
    {0x15, 0x15, "Servo fine settle fault"},
    {0x16, 0x16, "Servo gross settle fault"},
    {0x17, 0x17, "Servo interrupt timeout"},
    {0x18, 0x18, "Seek while servo shut down"},
    {0x19, 0x19, "Aggressive seek write fault"},
    {0x1A, 0x1A, "Write while protected"},
    {0x1B, 0x1B, "Possible stuck latch (at power on)"},
    {0x1C, 0x1C, "Aggressive write while offtrack"},
    {0x1D, 0x1D, "Write while offtrack (not seek releated)"},
};

// F0 from 40h to 7Fh: the power-on diagnostics name the failed unit in F0 and
// what failed in F1.
constexpr CodeRange kMicroprocessorFailures[] = {
    {0x11, 0x11, "Data register failure"},    {0x12, 0x12, "Data register fade failure"},
    {0x21, 0x21, "Address register failure"}, {0x22, 0x22, "Address register fade failure"},
    {0x31, 0x31, "Condition code failure"},   {0x32, 0x32, "Addressing mode failure"},
};
// Shared by the rows for 42h and 45h in kFailedUnits, so a changed text shows for both the
// microprocessor RAM and the buffer RAM.
constexpr CodeRange kRamFailures[] = {
    {0x11, 0x11, "RAM failed walking 0's test"}, {0x12, 0x12, "RAM failed walking 1's test"},
    {0x20, 0x20, "RAM failed marching test"},    {0x30, 0x30, "RAM failed compliment test"},
    {0x40, 0x40, "RAM failed address test"},
};
constexpr CodeRange kInterfaceChipFailures[] = {
    {0x30, 0x30, "BRIXA failed RAM test"},         {0x50, 0x50, "BRIXA failed register test"},
    {0x51, 0x51, "BRIXA failed command test"},     {0x52, 0x52, "BRIXA failed message out test"},
    {0x53, 0x53, "BRIXA failed message in test"},  {0x54, 0x54, "BRIXA functional failure"},
    {0x55, 0x55, "BRIXA failed status test"},      {0x56, 0x56, "BRIXA failed data path test"},
};
constexpr CodeRange kHdcFailures[] = {{0x60, 0x60, "HDC failed register test"}};
// Below 80h F1 repeats the additional sense code of the read or write that failed.
constexpr CodeRange kWriteReadFailures[] = {
    {0x00, 0x7F, "Same as additional sense code"},
    {0x81, 0x81, "Buffer compare error"},
};

// F0 is matched exactly. Failures only refers to its table, which therefore has to outlive the
// row; the tables here are namespace-scope constants and do.
struct FailedUnit {
  uint8_t F0;
  const char* UnitLine;
  std::span<const CodeRange> Failures;   // empty: the unit has no failure detail
};

// F0 values of the failed-unit range without a row here, 40h and 48h to 7Fh, produce no lines at
// all, not even a heading.
constexpr FailedUnit kFailedUnits[] = {
    {0x41, "  Microprocessor failure", kMicroprocessorFailures},
    {0x42, "  Microprocessor RAM failure", kRamFailures},
    {0x43, "  ROM checksum failure", {}},
    {0x44, "  SCSI interface chip failure", kInterfaceChipFailures},
    {0x45, "  Buffer RAM failure", kRamFailures},
    {0x46, "  HDC chip failure", kHdcFailures},
    {0x47, "  Write/Read failure", kWriteReadFailures},
};

// Neither line starts with a space. FaultTexts in failure_record.cpp relies on that to drop them
// and keep the indented details, so a new heading must stay unindented too.
void AppendOlderHeading(std::vector<std::string>& lines) {
  lines.emplace_back("");
  lines.emplace_back(kOlderHeading);
}

// The retry count is written even when no state bit is set. For example F0 = A0h, F1 = 04h, F3 = 3
// gives "Local command busy" (F0 bit 5), "Sector not found" (F1 bit 2) and a retry count of 3.
void AppendControllerState(std::vector<std::string>& lines, const Fields& f) {
  AppendOlderHeading(lines);
  AppendBitLines(lines, f, kControllerStateBits);
  lines.push_back("  Number of retries = " + console::Decimal(f[3]));
}

void AppendDriveState(std::vector<std::string>& lines, const Fields& f) {
  // F3 counts only when F1 bit 2 is set, so with F0 and F1 both 0 there is nothing to tell,
  // whatever F2 and F3 hold.
  if (f[0] == 0 && f[1] == 0) return;
  AppendOlderHeading(lines);
  AppendBitLines(lines, f, kDriveStateBits);
  // With F1 = 04h and F3 = 07h the two lines are "Extended status:" and, indented further, "Write
  // while offspeed".
  if (console::BitIsSet(f[1], 2)) {
    lines.emplace_back("  Extended status:");
    lines.push_back(std::string("    ") + RangeText(kExtendedStatus, f[3], "Extended status unavailable"));
  }
}

// F0 = 42h with F1 = 20h gives "Microprocessor RAM failure" and below it "RAM failed marching
// test".
void AppendFailedUnit(std::vector<std::string>& lines, const Fields& f) {
  for (const FailedUnit& unit : kFailedUnits) {
    if (unit.F0 != f[0]) continue;
    AppendOlderHeading(lines);
    lines.emplace_back(unit.UnitLine);
    // A unit without a failure table, the ROM checksum, ends with its unit line and F1 is ignored.
    // For the others an F1 value outside the table still gets a line, "No additional failure
    // data".
    if (!unit.Failures.empty()) {
      lines.push_back(std::string("    ") + RangeText(unit.Failures, f[1], "No additional failure data"));
    }
    return;
  }
}

void ReportLines(drvbench::Bench& bench, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) console::ReportLine(bench, line);
}

}  // namespace

// F0 has no bit rows of its own here; it appears only as the value after the DERROR text. F1 = 82h
// therefore gives "Spindle Motor Stopped" (bit 7) and the DERROR line with F0 in hexadecimal (bit
// 1).
std::vector<std::string> DeviceErrorFieldLines(uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3) {
  std::vector<std::string> lines;
  if ((f0 | f1 | f2 | f3) == 0) return lines;
  lines.emplace_back("");
  lines.emplace_back("Device Error Fields:");
  AppendBitLines(lines, Fields{f0, f1, f2, f3}, kDeviceErrorBits);
  return lines;
}

// F0 alone selects the meaning of the other bytes, so it has to be tested before F1 or F3 is read.
// F2 is passed along but no branch decodes it.
std::vector<std::string> OlderDeviceErrorLines(uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3) {
  std::vector<std::string> lines;
  Fields f{f0, f1, f2, f3};
  if (f0 >= 0x80) {
    AppendControllerState(lines, f);
  } else if (f0 <= 0x3F) {
    AppendDriveState(lines, f);
  } else {
    AppendFailedUnit(lines, f);
  }
  return lines;
}

// An empty list and nullopt are different answers: the first means the bytes are device-error
// fields with nothing to report, the second that they must not be read as such. The class letter
// has to be upper case; 'd' gives nullopt.
std::optional<std::vector<std::string>> VendorFieldLines(char modelClass, uint8_t f0, uint8_t f1, uint8_t f2,
                                                         uint8_t f3) {
  if (modelClass >= 'D' && modelClass <= 'H') return DeviceErrorFieldLines(f0, f1, f2, f3);
  if (modelClass >= 'A' && modelClass <= 'C') return OlderDeviceErrorLines(f0, f1, f2, f3);
  return std::nullopt;
}

// Does not look at the model class, so the caller must already know that the bytes have the newer
// layout. Four zero bytes print nothing.
void ReportDeviceErrorFields(drvbench::Bench& bench, uint8_t f0, uint8_t f1, uint8_t f2, uint8_t f3) {
  ReportLines(bench, DeviceErrorFieldLines(f0, f1, f2, f3));
}

}  // namespace sense
