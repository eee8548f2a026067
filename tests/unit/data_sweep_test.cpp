// The passes of READ DATA, VERIFY DATA and WRITE DATA: which commands a sweep
// sends, where the current block ends up, and when the Ctrl-Y poll is made.
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "data/block_sweep.h"

namespace {

using Command = std::pair<int64_t, int32_t>;  // first block, blocks

struct Recorder {
  std::vector<Command> Sent;
  int FailAt = -1;       // index of the command that fails; -1: none
  std::deque<bool> Keys;  // what each poll finds; empty: no key waiting
  int Polls = 0;

  bool Run(const data::SweepPlan& plan, int64_t& current) {
    return data::RunSweepPasses(
        plan, current,
        [&](int64_t block, int32_t blocks) {
          Sent.emplace_back(block, blocks);
          return static_cast<int>(Sent.size()) - 1 != FailAt;
        },
        [&] {
          ++Polls;
          if (Keys.empty()) return false;
          bool ctrlY = Keys.front();
          Keys.pop_front();
          return ctrlY;
        });
  }
};

TEST(DataSweep, CountTenIncrementFourSendsFourFourTwo) {
  Recorder r;
  int64_t current = 0;
  EXPECT_TRUE(r.Run({0, 10, 4, 1}, current));
  EXPECT_EQ(r.Sent, (std::vector<Command>{{0, 4}, {4, 4}, {8, 2}}));
  EXPECT_EQ(current, 0);
  // Between the commands of the pass only: not after the last one of the last pass.
  EXPECT_EQ(r.Polls, 2);
}

TEST(DataSweep, LoopsRepeatTheRangeAndEndAtTheStart) {
  Recorder r;
  int64_t current = 500;
  EXPECT_TRUE(r.Run({500, 3, 2, 3}, current));
  EXPECT_EQ(r.Sent, (std::vector<Command>{{500, 2}, {502, 1}, {500, 2}, {502, 1}, {500, 2}, {502, 1}}));
  EXPECT_EQ(current, 500);
}

TEST(DataSweep, OneCommandCoversAnIncrementAsLargeAsTheCount) {
  Recorder r;
  int64_t current = 7;
  EXPECT_TRUE(r.Run({7, 127, 127, 1}, current));
  EXPECT_EQ(r.Sent, (std::vector<Command>{{7, 127}}));
  EXPECT_EQ(r.Polls, 0);
}

TEST(DataSweep, TheRangeEndsAtTheLastBlockAddressWithoutOverflow) {
  Recorder r;
  int64_t current = 2147483640;
  EXPECT_TRUE(r.Run({2147483640, 7, 3, 1}, current));
  EXPECT_EQ(r.Sent, (std::vector<Command>{{2147483640, 3}, {2147483643, 3}, {2147483646, 1}}));
  EXPECT_EQ(current, 2147483640);
}

// Block numbers are 64-bit: a range past 2^32 and one that ends at the largest
// block a count still reaches go on without wrapping.
TEST(DataSweep, RangesBeyond32BitsAndAtTheLargestBlockDoNotWrap) {
  Recorder r;
  int64_t current = 6442450940;
  EXPECT_TRUE(r.Run({6442450940, 4, 3, 1}, current));
  EXPECT_EQ(r.Sent, (std::vector<Command>{{6442450940, 3}, {6442450943, 1}}));
  EXPECT_EQ(current, 6442450940);
  Recorder top;
  current = INT64_MAX - 5;
  EXPECT_TRUE(top.Run({INT64_MAX - 5, 5, 4, 1}, current));
  EXPECT_EQ(top.Sent, (std::vector<Command>{{INT64_MAX - 5, 4}, {INT64_MAX - 1, 1}}));
}

TEST(DataSweep, AFailureEndsTheSweepAtTheFailingCommandsFirstBlock) {
  Recorder r;
  r.FailAt = 1;
  int64_t current = 95;
  EXPECT_FALSE(r.Run({95, 10, 4, 2}, current));
  EXPECT_EQ(r.Sent, (std::vector<Command>{{95, 4}, {99, 4}}));
  EXPECT_EQ(current, 99);
  EXPECT_EQ(r.Polls, 1);  // none after the failure
}

TEST(DataSweep, CtrlYBetweenCommandsEndsThePassAndTheNextPassStarts) {
  Recorder r;
  r.Keys = {true};
  int64_t current = 0;
  EXPECT_TRUE(r.Run({0, 10, 4, 2}, current));
  EXPECT_EQ(r.Sent, (std::vector<Command>{{0, 4}, {0, 4}, {4, 4}, {8, 2}}));
  EXPECT_EQ(current, 0);
}

TEST(DataSweep, ASecondCtrlYWaitingEndsTheSweepToo) {
  Recorder r;
  r.Keys = {true, true};
  int64_t current = 0;
  EXPECT_TRUE(r.Run({0, 10, 4, 2}, current));
  EXPECT_EQ(r.Sent, (std::vector<Command>{{0, 4}}));
  EXPECT_EQ(current, 0);
}

TEST(DataSweep, CtrlYAfterTheLastCommandOfAPassEndsTheSweep) {
  Recorder r;
  r.Keys = {true};
  int64_t current = 20;
  EXPECT_TRUE(r.Run({20, 4, 4, 3}, current));
  EXPECT_EQ(r.Sent, (std::vector<Command>{{20, 4}}));
  EXPECT_EQ(r.Polls, 1);
  EXPECT_EQ(current, 20);
}

TEST(DataSweep, AnotherKeyIsConsumedAndTheSweepGoesOn) {
  Recorder r;
  r.Keys = {false, false, false};
  int64_t current = 0;
  EXPECT_TRUE(r.Run({0, 6, 2, 2}, current));
  EXPECT_EQ(r.Sent.size(), 6u);
  // Two gaps in each pass and one between the passes.
  EXPECT_EQ(r.Polls, 5);
  EXPECT_TRUE(r.Keys.empty());
}

}  // namespace
