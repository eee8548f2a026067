// The numbers the unit commands print: the capacity with thousands separators and
// the seconds a command took.
#include <gtest/gtest.h>

#include "target/unit_commands.h"

namespace {

TEST(UnitCommandFormat, CapacityGroupsOfThree) {
  EXPECT_EQ(target::ThousandsGrouped(0), "0");
  EXPECT_EQ(target::ThousandsGrouped(999), "999");
  EXPECT_EQ(target::ThousandsGrouped(1000), "1,000");
  EXPECT_EQ(target::ThousandsGrouped(4096000), "4,096,000");
  EXPECT_EQ(target::ThousandsGrouped(1024000000), "1,024,000,000");
  // Past 32 bits: a 1 TB drive and the largest READ CAPACITY can describe.
  EXPECT_EQ(target::ThousandsGrouped(1953525168ull * 512), "1,000,204,886,016");
  EXPECT_EQ(target::ThousandsGrouped(4294967296ull * 4294967295ull), "18,446,744,069,414,584,320");
}

TEST(UnitCommandFormat, ElapsedSecondsHaveThreeDecimals) {
  EXPECT_EQ(target::ElapsedSecondsText(1000, 1000), "0.000");
  EXPECT_EQ(target::ElapsedSecondsText(1000, 3530), "2.530");
  EXPECT_EQ(target::ElapsedSecondsText(0, 86399990), "86399.990");
}

TEST(UnitCommandFormat, ElapsedSecondsCountOnAcrossMidnight) {
  // Started at 23:59:58.50, done at 00:00:01.20.
  EXPECT_EQ(target::ElapsedSecondsText(86398500, 1200), "2.700");
}

}  // namespace
