// The real data phase handed to the backends.
#include <gtest/gtest.h>

#include <vector>

#include "transport/data_phase.h"

namespace {

using scsimgr::DataPhase;

TEST(RealDataPhase, FollowsTheDirectionCodeExceptWhereTheCommandSaysOtherwise) {
  struct Case {
    const char* Name;
    std::vector<uint8_t> Cdb;
    uint16_t Direction;
    uint32_t Length;
    DataPhase Phase;
  } cases[] = {
      {"READ(10)", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2, 512, DataPhase::FromDevice},
      {"WRITE(10)", {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 1, 512, DataPhase::ToDevice},
      {"TEST UNIT READY", {0, 0, 0, 0, 0, 0}, 0, 0, DataPhase::None},
      {"READ(10) of 0 blocks moves nothing", {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 0, DataPhase::None},
      {"WRITE BUFFER passed as 0 sends data", {0x3B, 5, 0, 0, 0, 0, 0, 0, 6, 0}, 0, 6, DataPhase::ToDevice},
      {"WRITE BUFFER of nothing", {0x3B, 5, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, DataPhase::None},
      {"VERIFY without BytChk moves nothing", {0x2F, 0, 0, 0, 0, 0, 0, 0, 16, 0}, 1, 16, DataPhase::None},
      {"VERIFY with BytChk sends data", {0x2F, 2, 0, 0, 0, 0, 0, 0, 1, 0}, 1, 512, DataPhase::ToDevice},
      {"an unknown direction code moves nothing", {0xC0, 0, 0, 0, 0, 0}, 7, 10, DataPhase::None},
      {"a raw command in", {0xC0, 0, 0, 0, 0, 0}, 2, 10, DataPhase::FromDevice},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(transport::RealDataPhase(c.Cdb, c.Direction, c.Length), c.Phase) << c.Name;
  }
}

}  // namespace
