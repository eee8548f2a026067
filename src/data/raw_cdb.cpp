// MAKE CMD sends a CDB the user composed; DCDB shows the last CDB sent.
#include <cstring>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "data/buffer_file.h"
#include "data/data_commands.h"
#include "target/report.h"
#include "transport/aspi.h"

namespace data {

namespace {

// The data-out bytes follow the CDB in the file; a command that reads, or moves
// no data, needs only its CDB from there.
int32_t BytesNeededFromFile(int32_t cdbLength, int32_t direction, int32_t dataLength) {
  return cdbLength + (static_cast<transport::Direction>(direction) == transport::Direction::ToTarget ? dataLength : 0);
}

}  // namespace

void MakeCmdCommand(drvbench::Bench& bench) {
  shell::ShellState& shell = bench.Shell;
  // All four read as 32-bit numbers, so a large value is refused below rather than
  // cut to its low 16 bits.
  int32_t cdbLength = 0, direction = 0, dataLength = 0, timeout = 30;
  console::GetLongParam(bench, shell.ParamText, 1, cdbLength, 0, ",");
  if (!shell.ParseError) console::GetLongParam(bench, shell.ParamText, 2, direction, 0, ",");
  if (!shell.ParseError) console::GetLongParam(bench, shell.ParamText, 3, dataLength, 0, ",");
  if (!shell.ParseError) console::GetLongParam(bench, shell.ParamText, 4, timeout, 30, ",");
  if (shell.ParseError) return console::ReportBadParameter(bench, shell.ParamText);
  // CdbBuffer holds the longest CDB the request block carries (16 bytes), and the
  // data follows the CDB in DataBuffer.
  const int32_t longest = static_cast<int32_t>(bench.Transport.CdbBuffer.size());
  if (cdbLength < 1 || cdbLength > longest) {
    return console::ConsoleMessage(bench, "Error - CDB length must be 1 to " + std::to_string(longest));
  }
  const int32_t room = static_cast<int32_t>(drvbench::kDataBufferSize) - cdbLength;
  if (dataLength < 0 || dataLength > room) {
    return console::ConsoleMessage(bench, "Error - data length must be 0 to " + std::to_string(room));
  }
  if (direction < 0 || direction > 2) return console::ConsoleMessage(bench, "Error - direction must be 0, 1 or 2");
  // A time-out of 0 would give the drive no time at all; a negative one none either.
  if (timeout < 1) return console::ConsoleMessage(bench, "Error - time-out must be 1 second or more");
  std::string name, typedName;
  if (console::GetParam(shell.ParamText, 5, name, ",")) {
    console::GetTypedParam(bench, 5, typedName, ",");
    const int32_t needed = BytesNeededFromFile(cdbLength, direction, dataLength);
    std::optional<int32_t> stored = ReadBufferFile(
        bench, name, typedName, std::span<uint8_t>(bench.DataBuffer.get(), drvbench::kDataBufferSize), cdbLength + dataLength);
    if (!stored) return;
    // What the buffer held before would otherwise stand in for the missing bytes.
    if (*stored < needed) {
      return console::ConsoleMessage(bench, "CDB file " + name + " holds " + std::to_string(*stored) + " of the " +
                                       std::to_string(needed) + " bytes");
    }
  }
  transport::TransportState& transport = bench.Transport;
  transport.CdbLength = static_cast<uint16_t>(cdbLength);
  transport.DataLength = static_cast<uint32_t>(dataLength);
  std::memcpy(transport.CdbBuffer.data(), bench.DataBuffer.get(), static_cast<size_t>(cdbLength));
  std::memmove(bench.DataBuffer.get(), bench.DataBuffer.get() + cdbLength, static_cast<size_t>(dataLength));
  transport::ExecuteScsi(bench, static_cast<transport::Direction>(direction), timeout, true);
  if (transport.CommandFailed) target::ReportFailure(bench);
}

void DisplayCdbCommand(drvbench::Bench& bench) {
  const transport::TransportState& transport = bench.Transport;
  console::ReportLine(bench, "");
  size_t shown = 0;
  do {
    std::string line = console::RightAligned(console::Decimal(static_cast<int64_t>(shown)), 4) + ": ";
    size_t inLine = 0;
    do {
      line += console::HexByte(transport.CdbBuffer[shown % transport.CdbBuffer.size()]) + " ";
      ++shown;
      ++inLine;
    } while (inLine < 16 && shown < transport.CdbLength);
    line.append(3 * (16 - inLine), ' ');
    console::ReportLine(bench, line + "  ");
  } while (!bench.Output.ReportSuppressed && shown < transport.CdbLength && !console::AbortKeyPressed(bench));
  console::EndReport(bench);
}

}  // namespace data
