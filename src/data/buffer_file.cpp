/*
 * Turns a text file of numbers into bytes at the start of buffer; a file that fails part way
 * leaves the bytes stored so far in place, so callers must not count on the old contents after
 * getting nothing back.
 */
#include "data/buffer_file.h"

#include <sstream>

#include "bench.h"
#include "console/output.h"
#include "console/params.h"
#include "platform/files.h"

namespace data {

namespace {
// Enough for any number a line can sensibly hold; the rest of a longer line is skipped.
constexpr size_t kValueLineLimit = 80;
}

std::optional<int32_t> ReadBufferFile(drvbench::Bench& bench, const std::string& name, const std::string& typedName,
                                      std::span<uint8_t> buffer, int32_t limit) {
  platform::LineReader file;
  if (!file.OpenTyped(typedName)) {
    console::FileMessage(bench, "File " + name + " missing - cannot continue!", file.Failure());
    return std::nullopt;
  }
  console::StopWaitingReadsOnKeys(bench, file);
  std::string line;
  int32_t i = 0;
  while (i < static_cast<int32_t>(buffer.size()) && file.ReadLine(line, kValueLineLimit)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    std::optional<int32_t> value = console::ConvertNumber(first);
    if (!value) {
      console::ConsoleMessage(bench, "Error - line " + std::to_string(i + 1) + " of " + name + " is not a number: " + line);
      return std::nullopt;
    }
    // The index also numbers the line in the messages, so it moves on only once a value is stored.
    // A line of 300 stores 44.
    buffer[static_cast<size_t>(i++)] = static_cast<uint8_t>(*value);
    // Tested after the store, so limit has to be 1 or more.
    if (i >= limit) break;
  }
  // A stopped read and an overlong line end the loop just as the end of the file does, so both are
  // ruled out before i counts as the result.
  if (file.Stopped()) {
    console::ConsoleMessage(bench, "Error - reading " + name + " stopped");
    return std::nullopt;
  }
  if (file.Overlong()) {
    console::ConsoleMessage(bench, "Error - line " + std::to_string(i + 1) + " of " + name + " does not end");
    return std::nullopt;
  }
  return i;
}

}  // namespace data
