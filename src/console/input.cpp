#include "console/input.h"

#include <cstdio>
#include <functional>

#include "bench.h"
#include "console/output.h"
#include "platform/files.h"

namespace console {

bool ReadStdinLine(drvbench::Bench& bench, std::string& line) {
  line.clear();
  // With the keyboard there, Ctrl-Y or Ctrl-C ends a wait for a line that does not come.
  std::function<bool()> stop;
  if (bench.Terminal.HasKeyboard()) stop = [&bench] { return StopKeyPressed(bench); };
  int c = platform::ReadInputByte(stop);
  if (c == EOF) return false;
  for (size_t read = 0; c != EOF && c != '\n'; ++read) {
    if (read == platform::kLongestLine) {
      line.clear();
      return false;
    }
    if (c != '\r' && line.size() < shell::kLineLimit) line.push_back(static_cast<char>(c));
    c = platform::ReadInputByte(stop);
  }
  return true;
}

bool ReadAnswerLine(drvbench::Bench& bench, std::string& line) {
  if (!bench.Terminal.InputIsKeyboard()) {
    std::fflush(stdout);
    return ReadStdinLine(bench, line);
  }
  line.clear();
  for (;;) {
    std::optional<platform::Key> key = bench.Terminal.ReadKey();
    if (!key) return false;
    if (key->Name != platform::KeyName::Char) continue;
    uint8_t c = key->Code;
    if (c == 13) break;
    if (c == 8) {
      if (!line.empty()) {
        line.pop_back();
        ConsoleEraseLeft(bench);
      }
    } else if (c >= 32 && c < 127 && line.size() < shell::kLineLimit) {
      line.push_back(static_cast<char>(c));
      ConsoleWrite(bench, std::string(1, static_cast<char>(c)));
    }
  }
  ConsoleNewLine(bench);
  return true;
}

}  // namespace console
