// The command table, the unique-prefix matcher and the dispatcher.
#pragma once
#include <cstdint>
#include <string>

namespace drvbench {
struct Bench;
}

namespace shell {

using Handler = void (*)(drvbench::Bench&);

struct CommandEntry {
  const char* Name;   // upper case; compared blank-padded to 20 characters
  shell::Handler Handler;    // null: the command is matched but does nothing
};

constexpr int kCommandCount = 72;
constexpr int kNameWidth = 20;
// Results of the matcher besides the index of a command.
constexpr int16_t kNoCommand = 1;
constexpr int16_t kNotUnique = 2;
constexpr int16_t kFirstCommand = 3;

extern const CommandEntry CommandTable[kCommandCount];

int16_t MatchCommandWord(const std::string& word);
// Matches the leading words of CommandLine; sets ParamText and HasParams.
int16_t MatchCommandLine(drvbench::Bench& bench);
void DispatchCommand(drvbench::Bench& bench);

}  // namespace shell
