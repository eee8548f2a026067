// Looking at and preparing DataBuffer: DB, MB, CB, FILL and INCREMENT FILL.
// Offsets and lengths cover the whole 64 KiB buffer; a range that would run past
// its end is refused rather than wrapped onto its start.
#include <algorithm>
#include <span>

#include "bench.h"
#include "console/format.h"
#include "console/output.h"
#include "console/params.h"
#include "data/buffer_params.h"
#include "data/data_commands.h"

namespace data {

namespace {

uint8_t& BufferByte(drvbench::Bench& bench, uint32_t offset) { return bench.DataBuffer[offset]; }

// Comma-separated 16-bit field n, value holding its default; false after
// "Bad parameter input", when the command does nothing. For the fill bytes,
// whose low byte is used.
bool ReadBufferParam(drvbench::Bench& bench, int n, int16_t& value) {
  console::GetIntParam(bench, bench.Shell.ParamText, n, value, value, ",");
  if (bench.Shell.ParseError) console::ReportBadParameter(bench, bench.Shell.ParamText);
  return !bench.Shell.ParseError;
}

// Offsets and lengths, fields 1 .. values.size(), each holding its default.
bool ReadBufferParams(drvbench::Bench& bench, std::span<int32_t> values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (!GetBufferParam(bench, static_cast<int>(i + 1), values[i])) return false;
  }
  return true;
}

// The offset and count of DB and MB; a count of 0 still takes the byte at the offset.
bool ReadByteRange(drvbench::Bench& bench, std::span<int32_t, 2> range) {
  return ReadBufferParams(bench, range) && CheckBufferRange(bench, range[0], std::max(range[1], 1));
}

// The bytes a value takes, most significant first: 1 below 256, 2 below 65536,
// 3 below 16777216, else 4.
int ValueWidth(uint32_t value) {
  if (value < 0x100) return 1;
  if (value < 0x10000) return 2;
  if (value < 0x1000000) return 3;
  return 4;
}

}  // namespace

void DisplayBufferCommand(drvbench::Bench& bench) {
  int32_t values[2] = {0, 1};
  if (!ReadByteRange(bench, values)) return;
  console::HexDump(bench, std::span<const uint8_t>(bench.DataBuffer.get(), drvbench::kDataBufferSize),
          static_cast<uint32_t>(values[0]) + 1u, values[0], values[1]);
}

void ModifyBufferCommand(drvbench::Bench& bench) {
  int32_t values[2] = {0, 1};
  if (!ReadByteRange(bench, values)) return;
  int32_t position = values[0];
  const int32_t end = values[0] + values[1];
  int32_t display = values[0];
  console::ReportLine(bench, "");
  do {
    uint8_t current = BufferByte(bench, static_cast<uint32_t>(position));
    int32_t value;
    do {
      console::ConsoleWrite(bench, "\n" + console::RightAligned(console::Decimal(display), 4) + ": " + console::HexByte(current) + " => ");
      value = console::ReadNumber(bench, current, 0, 2147483647);
      if (bench.Shell.ExitRequested) return;
    } while (bench.Shell.ParseError);
    int width = ValueWidth(static_cast<uint32_t>(value));
    for (int i = width - 1; i >= 0; --i) {
      BufferByte(bench, static_cast<uint32_t>(position)) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
      ++position;
      ++display;
      if (position >= end) break;
    }
  } while (position < end);
}

void CopyBufferCommand(drvbench::Bench& bench) {
  int32_t values[3] = {0, 0, 1};
  if (!ReadBufferParams(bench, values) || !CheckBufferRange(bench, values[0], values[2]) ||
      !CheckBufferRange(bench, values[1], values[2])) {
    return;
  }
  // One byte at a time upwards: an overlapping copy to a higher offset repeats the
  // first bytes, as the buffer editor has always done.
  for (int32_t i = 0; i < values[2]; ++i) {
    BufferByte(bench, static_cast<uint32_t>(values[1] + i)) = BufferByte(bench, static_cast<uint32_t>(values[0] + i));
  }
}

void FillCommand(drvbench::Bench& bench) {
  int16_t first = 1;
  if (!ReadBufferParam(bench, 1, first)) return;
  int16_t second = first;
  int32_t length = static_cast<int32_t>(bench.Target.BlockLength);
  if (!ReadBufferParam(bench, 2, second) || !GetBufferParam(bench, 3, length)) return;
  // Whole pairs from offset 0: length div 2 of them, and one pair for a length of 1 or less.
  int32_t position = 0;
  do {
    BufferByte(bench, static_cast<uint32_t>(position)) = static_cast<uint8_t>(first);
    BufferByte(bench, static_cast<uint32_t>(position + 1)) = static_cast<uint8_t>(second);
    position += 2;
  } while (position + 1 < length);
}

void IncrementFillCommand(drvbench::Bench& bench) {
  for (uint32_t i = 0; i < bench.Target.BlockLength; ++i) BufferByte(bench, i) = static_cast<uint8_t>(i);
}

}  // namespace data
