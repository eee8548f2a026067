// The passes of a block sweep (READ DATA, VERIFY DATA, WRITE DATA): the range
// start .. start + count - 1 covered once per pass, increment blocks per command
// (the last command of a pass taking what is left), loops passes.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace data {

struct SweepPlan {
  int64_t Start;
  int64_t Count;      // 1 or more
  int32_t Increment;  // 1 or more: blocks per command and step between commands
  int32_t Loops;      // 1 or more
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
  int32_t loops = plan.Loops;
  do {
    int64_t remaining = plan.Count;
    do {
      const int32_t blocks = static_cast<int32_t>(std::min<int64_t>(remaining, plan.Increment));
      if (!execute(currentBlock, blocks)) return false;
      remaining -= plan.Increment;
      currentBlock += blocks;
    } while (remaining > 0 && !abortPressed());
    --loops;
    currentBlock = plan.Start;
  } while (loops > 0 && !abortPressed());
  return true;
}

// The same passes with up to depth commands in flight. issue(block, blocks) hands
// one command over; complete(block, blocks) waits for the oldest one in flight and
// says whether it succeeded; drain() waits for the others once one has failed.
// Commands are issued in address order. After a failure nothing more is issued,
// and currentBlock is the first block of the command that failed. The keyboard is
// polled after each command issued: a Ctrl-Y stops the issuing, and what is in
// flight completes before the pass ends, as above.
template <typename Issue, typename Complete, typename Drain, typename AbortPressed>
bool RunQueuedSweepPasses(const SweepPlan& plan, size_t depth, decltype(SweepPlan::Start)& currentBlock,
                          Issue&& issue, Complete&& complete, Drain&& drain, AbortPressed&& abortPressed) {
  using Block = decltype(SweepPlan::Start);
  struct Command {
    decltype(SweepPlan::Start) Block, Blocks;
  };
  std::deque<Command> inFlight;
  auto retire = [&] {
    const Command oldest = inFlight.front();
    inFlight.pop_front();
    if (complete(oldest.Block, oldest.Blocks)) return true;
    currentBlock = oldest.Block;
    drain();
    return false;
  };
  auto loops = plan.Loops;
  do {
    auto remaining = plan.Count;
    Block next = currentBlock;
    do {
      const Block blocks = std::min<Block>(remaining, plan.Increment);
      if (inFlight.size() >= depth && !retire()) return false;
      issue(next, blocks);
      inFlight.push_back(Command{next, blocks});
      remaining -= plan.Increment;
      next += blocks;
    } while (remaining > 0 && !abortPressed());
    while (!inFlight.empty()) {
      if (!retire()) return false;
    }
    --loops;
    currentBlock = plan.Start;
  } while (loops > 0 && !abortPressed());
  return true;
}

}  // namespace data
