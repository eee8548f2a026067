// The passes of a block sweep (READ DATA, VERIFY DATA, WRITE DATA): the range
// start .. start + count - 1 covered once per pass, increment blocks per command
// (the last command of a pass taking what is left), loops passes.
#pragma once
#include <algorithm>
#include <cstdint>

struct SweepPlan {
  int64_t start;
  int64_t count;      // 1 or more
  int32_t increment;  // 1 or more: blocks per command and step between commands
  int32_t loops;      // 1 or more
};

// execute(block, blocks) sends one command and says whether it succeeded;
// abortPressed() polls the keyboard for Ctrl-Y. The poll is made only between
// commands: a Ctrl-Y between two commands of a pass ends that pass (another pass
// follows if loops remain and no second Ctrl-Y is waiting); one after the last
// command of a pass ends the sweep. currentBlock follows the sweep: the start
// again after the last pass, or the first block of the command that failed.
// False when a command failed.
template <typename Execute, typename AbortPressed>
bool RunSweepPasses(const SweepPlan& plan, int64_t& currentBlock, Execute&& execute, AbortPressed&& abortPressed) {
  int32_t loops = plan.loops;
  do {
    int64_t remaining = plan.count;
    do {
      const int32_t blocks = static_cast<int32_t>(std::min<int64_t>(remaining, plan.increment));
      if (!execute(currentBlock, blocks)) return false;
      remaining -= plan.increment;
      currentBlock += blocks;
    } while (remaining > 0 && !abortPressed());
    --loops;
    currentBlock = plan.start;
  } while (loops > 0 && !abortPressed());
  return true;
}
