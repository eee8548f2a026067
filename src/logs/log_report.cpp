/*
 * Turns the bytes of an access log into a report: the drive heading, the volume counters, then a
 * table of data errors and one of hardware errors. Both tables go through ReportLogTable, and what
 * differs between them lies in constant LogTable descriptions of headings, columns and byte
 * positions. For an entry found in the log, EntryLine joins the text of its columns and then the
 * device error bytes or a note that there are none.
 */
#include "logs/log_report.h"

#include "address/arithmetic.h"
#include "address/translation.h"
#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "logs/log_walk.h"
#include "protocol/bytes.h"
#include "target/identify.h"

namespace logs {

namespace {

using protocol::kOutsideLogicalBlocks;
using protocol::kVolumeArea;

constexpr const char* kAccessCountTexts[16] = {
    "no",
    "1",
    "2 - 10",
    "11 - 100",
    "101 - 1,000",
    "1,001 - 10,000",
    "10,001 - 100,000",
    "100,001 - 500,000",
    "500,001 - 1,000,000",
    "1,000,0001 - 5,000,000",
    "5,000,001 - 10,000,000",
    "10,000,001 - 50,000,000",
    "50,000,001 - 100,000,000",
    "100,000,001 - 500,000,000",
    "500,000,001 - 1,000,000,000",
    "> 1,000,000,001",
};

// --- Table layouts ---

// How a heading line starts: always the same, or chosen by the /P flag or by
// whether addresses are shown as cylinder, head and sector.
enum class Choice : uint8_t { Fixed, ByPhysical, ByVector };

// Rest follows whichever start is taken, so Chosen and Otherwise need the same width to keep the
// titles over their columns.
struct HeadingLine {
  logs::Choice Choice;
  const char* Chosen;     // the start when the choice holds (the whole start when Fixed)
  const char* Otherwise;  // the start when it does not
  const char* Rest;
};

// What a column shows of an entry's data byte `at` (0-based).
enum class Piece : uint8_t { Address, ErrorType, Decimal, Hex, Binary };

// ColumnText puts Before and After around the piece. An Address makes no use of At, as AddressText
// reads from byte 0.
struct Column {
  logs::Piece Piece;
  uint8_t At;
  const char* Before;
  const char* After;
  uint8_t Width;  // Decimal: right-aligned in this many columns
  uint8_t Mask;   // Decimal: the bits of the byte that count
};

// The two constants of this type are filled by position, so a field added or moved here must be
// matched in both.
struct LogTable {
  uint8_t EntryType;
  const char* Title;
  const char* Underline;
  std::span<const HeadingLine> Heading;
  std::span<const Column> Columns;
  // An entry of exactly this data length carries DERR, Stat, Stat1 and Stat2
  // from byte deviceErrorsAt; others end with `unavailable`.
  uint8_t WithDeviceErrors;
  uint8_t DeviceErrorsAt;
  const char* DeviceErrorsBefore;
  const char* Unavailable;
  bool HasLegend;
};

constexpr HeadingLine kDataErrorHeading[] = {
    {Choice::Fixed, "                                                         ESDI       SCSI", "", ""},
    {Choice::ByPhysical, "      Physical", "      Logical ",
     "         Error     Count   Data     DERR   Stat   Stat1  Stat2"},
    {Choice::ByVector, "  Cyl  Head  Sect", "   Block Address ",
     "      Type      (Dec)   Error    (Hex)  (Hex)  (Hex)  (Hex)"},
    {Choice::Fixed, "", "", ""},
    {Choice::Fixed, " =================  ==========   =====  ========  =====  =====  =====  =====", "", ""},
};

constexpr Column kDataErrorColumns[] = {
    {Piece::Address, 0, "", "", 0, 0},
    {Piece::ErrorType, 4, "", "", 0, 0},
    {Piece::Decimal, 5, "  ", "", 5, 0xFF},
    {Piece::Binary, 4, "   ", "", 0, 0},
};

constexpr HeadingLine kHardwareErrorHeading[] = {
    {Choice::Fixed, "                   ", "", "  Device  Vendor  Access         ESDI       SCSI    "},
    {Choice::ByPhysical, "       Physical    ", "       Logical     ",
     "  Status  Status  Count   DERR   Stat   Stat1  Stat2"},
    {Choice::ByPhysical, "   Cyl  Head  Sect ", "    Block Address  ",
     "  (Hex)   (Hex)   (Hex)   (Hex)  (Hex)  (Hex)  (Hex)"},
    {Choice::Fixed, "  =================", "", "  ======  ======  ======  =====  =====  =====  ====="},
};

// Byte 5 is printed before byte 4 to follow the heading. The count is the low four bits of byte 7,
// so 3Ah shows as 10.
constexpr Column kHardwareErrorColumns[] = {
    {Piece::Address, 0, "", "", 0, 0},
    {Piece::Hex, 5, "      ", "   ", 0, 0},     // device status
    {Piece::Hex, 4, "   ", "   ", 0, 0},        // vendor status
    {Piece::Decimal, 7, "   ", "", 2, 0x0F},    // access count
};

constexpr LogTable kDataErrorLog = {
    kDataErrorEntry,   "Data Error Log:",          "===============",
    kDataErrorHeading, kDataErrorColumns,          protocol::kDataErrorLength,
    protocol::kDataErrorDeviceBytesAt, "    ",     "  Data not available",
    true};

constexpr LogTable kHardwareErrorLog = {
    kHardwareErrorEntry,   "Hardware Error Log:",   "===================",
    kHardwareErrorHeading, kHardwareErrorColumns,   protocol::kHardwareErrorLength,
    protocol::kHardwareErrorDeviceBytesAt, "      ", "    Data not available",
    false};

constexpr const char* kLegend[] = {
    "",
    "The error types are:",
    "  REC-E = recovered data with ECC",
    "  REC-R = recovered data with retries",
    "  UNR   = unrecovered data",
    "",
    "The data error values are:",
    "  XXXXXXX1 reserved",
    "  XXXXXX1X write fault",
    "  XXXXX1XX data recovered with retries",
    "  XXXX1XXX data recovered with ECC",
    "  XXX1XXXX unrecoverable data",
    "  XX1XXXXX error occurred in data field",
    "  X1XXXXXX error occurred in header field",
    "  1XXXXXXX unclassifiable error",
};

// --- Pieces of a line ---

using protocol::ByteAt;

// Takes 1 + 4 + 3 + 2 + 4 + 3 = 17 characters while the values fit their columns. The block form
// (5 + 8 + 4) and " Physical Address" are as wide, so the columns after the address line up in all
// three cases.
std::string VectorColumns(int32_t cylinder, int32_t head, int32_t sector) {
  return " " + console::RightAligned(console::Decimal(cylinder), 4) + "   " + console::RightAligned(console::Decimal(head), 2) + "    " +
         console::RightAligned(console::Decimal(sector), 3);
}

// The address of an error: a block, or cylinder, head and sector. An entry that
// holds a block while addresses are shown as cylinder, head and sector has the
// block converted, as any other address the user reads in that form; a drive that
// cannot convert it leaves it shown as the block.
std::string AddressText(drvbench::Bench& bench, std::span<const uint8_t> data, bool physical) {
  const uint32_t address = protocol::GetBe32(data, 0);
  // The marker is tested for logical addresses alone; with physical ones the entry holds a packed
  // cylinder, head and sector, not a block number.
  if (!physical && address == kOutsideLogicalBlocks) return " Physical Address";
  if (address::ShowAsVector(bench, physical)) {
    int32_t cylinder = 0, head = 0, sector = 0;
    if (physical) {
      address::GetPackedVector(data, 0, cylinder, head, sector);
      return VectorColumns(cylinder, head, sector);
    }
    address::BlockToVector(bench, int64_t{address}, cylinder, head, sector);
    // CommandFailed counts only when the drive does the translating; otherwise it says nothing
    // about this conversion, and the converted values are used.
    if (!(bench.Target.DriveTranslates && bench.Transport.CommandFailed)) return VectorColumns(cylinder, head, sector);
  }
  return "     " + console::RightAligned(console::Decimal(address), 8) + "    ";
}

// Where the error lay and how the drive came out of it (data error value bits).
std::string ErrorTypeText(const drvbench::Bench& bench, uint8_t value) {
  // Without a known model the bits are not interpreted. The filler is 13 characters long, like the
  // normal text of 3 + 5 + 5.
  if (!bench.Target.Model.Recognised) return "        **** ";
  std::string text = "   ";
  using namespace protocol;
  // The first matching bit wins in both choices. By the bits of the legend, 00101100 has data
  // field, ECC and retries set and reads "Data:REC-R".
  text += (value & kHeaderFieldError) ? " Hdr:" : (value & kDataFieldError) ? "Data:" : "     ";
  text += (value & kRecoveredWithRetries) ? "REC-R"
          : (value & kRecoveredWithEcc)   ? "REC-E"
          : (value & kUnrecoverable)      ? "UNR  "
                                          : "**** ";
  return text;
}

std::string ColumnText(drvbench::Bench& bench, const Column& column, std::span<const uint8_t> data, bool physical) {
  const uint8_t byte = ByteAt(data, column.At);
  std::string text = column.Before;
  switch (column.Piece) {
    case Piece::Address: text += AddressText(bench, data, physical); break;
    case Piece::ErrorType: text += ErrorTypeText(bench, byte); break;
    case Piece::Decimal: text += console::RightAligned(console::Decimal(byte & column.Mask), column.Width); break;
    case Piece::Hex: text += console::HexByte(byte); break;
    case Piece::Binary: text += console::BinaryByte(byte); break;
  }
  return text + column.After;
}

std::string EntryLine(drvbench::Bench& bench, const LogTable& table, std::span<const uint8_t> data, bool physical) {
  std::string line;
  for (const Column& column : table.Columns) line += ColumnText(bench, column, data, physical);
  // The length must match exactly, so a longer entry also ends with the note. The test has to come
  // first because the indexing below does not check its bounds.
  if (data.size() != table.WithDeviceErrors) return line + table.Unavailable;
  line += table.DeviceErrorsBefore;
  for (uint8_t i = 0; i < 4; ++i) {
    if (i > 0) line += "     ";
    line += console::HexByte(data[table.DeviceErrorsAt + i]);
  }
  return line;
}

// A ByVector line asks ShowAsVector, as AddressText does, so titles and addresses normally take
// the same form. A block the drive cannot translate still appears as a block under the cylinder,
// head and sector titles.
void ReportHeading(drvbench::Bench& bench, const LogTable& table, bool physical) {
  console::ReportLine(bench, "");
  for (const HeadingLine& h : table.Heading) {
    const bool chosen = h.Choice == Choice::Fixed || (h.Choice == Choice::ByPhysical && physical) ||
                        (h.Choice == Choice::ByVector && address::ShowAsVector(bench, physical));
    console::ReportLine(bench, std::string(chosen ? h.Chosen : h.Otherwise) + h.Rest);
  }
}

void ReportLogTable(drvbench::Bench& bench, std::span<const uint8_t> log, const LogTable& table, const LogOptions& options) {
  console::ReportLine(bench, "");
  console::ReportLine(bench, table.Title);
  console::ReportLine(bench, table.Underline);
  bool printed = false;
  LogWalk walk;
  while (!bench.Output.OutputAborted && FindLogEntry(log, walk, table.EntryType)) {
    // The heading waits for the first entry, so a log without errors shows its title and "No
    // errors logged" with no empty table.
    if (!printed) ReportHeading(bench, table, options.Physical);
    printed = true;
    console::ReportLine(bench, EntryLine(bench, table, EntryData(log, walk), options.Physical));
    walk.Offset += walk.DataLength;
  }
  if (!printed) {
    console::ReportLine(bench, "No errors logged");
  } else if (options.Legend && table.HasLegend) {
    // The type column held nothing but asterisks for such a model, so the legend is left out.
    if (!bench.Target.Model.Recognised) {
      console::ReportLine(bench, "");
      return;
    }
    for (const char* line : kLegend) console::ReportLine(bench, line);
  }
}

// Reports the first entry for the volume area and stops there; a log without one adds nothing to
// the report.
void ReportVolumeCounters(drvbench::Bench& bench, std::span<const uint8_t> log) {
  LogWalk walk;
  while (FindLogEntry(log, walk, kAreaCountersEntry)) {
    const auto data = EntryData(log, walk);
    // Done before the area test, since `continue` would otherwise go back to the search without
    // having moved past this entry.
    walk.Offset += walk.DataLength;
    if (ByteAt(data, 0) != kVolumeArea) continue;
    const uint8_t code = ByteAt(data, 1) & 0x0F;
    // The count has 48 bits, with the high part in bytes 2 and 3. Widening must come before the
    // shift, because shifting a 32-bit value by 32 is undefined. A high part of 1 and a low part
    // of 2 give 4294967298.
    const uint64_t blocks = (uint64_t{protocol::GetBe16(data, 2)} << 32) | protocol::GetBe32(data, 4);
    console::ReportLine(bench, "");
    console::ReportLine(bench, "Area = Volume");
    console::ReportLine(bench, "Access Count = " + console::Decimal(code) + " (" + AccessCountText(code) + " seek(s))");
    console::ReportLine(bench, "Blocks Accessed = " + std::to_string(blocks));
    console::ReportLine(bench, "First Retry Count = " + console::Decimal(protocol::GetBe16(data, 8)));
    console::ReportLine(bench, "Multiple Retry Count = " + console::Decimal(protocol::GetBe16(data, 10)));
    return;
  }
}

}  // namespace

// The mask keeps the index within the 16 texts whatever the byte: 13h becomes code 3, "11 - 100".
const char* AccessCountText(uint8_t code) { return kAccessCountTexts[code & 0x0F]; }

// The counters and the two tables each start a walk of their own at the beginning of the log, so
// entries of different types may lie in any order. OutputAborted is tested here as well because
// ReportLogTable prints its title before looking at it.
void ReportLogs(drvbench::Bench& bench, std::span<const uint8_t> log, const LogOptions& options) {
  target::PrintDriveHeading(bench);
  ReportVolumeCounters(bench, log);
  if (!bench.Output.OutputAborted) ReportLogTable(bench, log, kDataErrorLog, options);
  if (!bench.Output.OutputAborted) ReportLogTable(bench, log, kHardwareErrorLog, options);
}

}  // namespace logs
