// The arithmetic of the MHDSHIFT table: DC offset, AC magnitude and phase, total,
// delta, the head layouts, and a drive's head numbers kept inside the tables.
#include <gtest/gtest.h>

#include <cmath>

#include "maint/servo_table.h"
#include "target/model_class.h"

namespace {

TEST(ServoArithmetic, DcOffsetIsInPercentOfATrack) {
  EXPECT_DOUBLE_EQ(maint::DcOffsetPercent(-128), -100.0);
  EXPECT_DOUBLE_EQ(maint::DcOffsetPercent(64), 50.0);
  EXPECT_DOUBLE_EQ(maint::DcOffsetPercent(1), 0.78125);
  EXPECT_EQ(maint::FixedPoint(maint::DcOffsetPercent(-128), 6, 1), "-100.0");
}

TEST(ServoArithmetic, ANegativeSecondComponentTurnsThePhaseHalfAround) {
  EXPECT_DOUBLE_EQ(maint::AcMagnitudePercent(0, -4), 0.78125);
  EXPECT_EQ(maint::FixedPoint(maint::AcMagnitudePercent(0, -4), 6, 1), "   0.8");
  EXPECT_NEAR(maint::AcPhaseDegrees(0, -4), 180.0, 1e-6);
}

struct PhaseCase {
  int8_t S1, S2;
  double Degrees;
};

class ServoPhase : public testing::TestWithParam<PhaseCase> {};

TEST_P(ServoPhase, LiesBetween0And360) {
  const PhaseCase& c = GetParam();
  const double phase = maint::AcPhaseDegrees(c.S1, c.S2);
  EXPECT_NEAR(phase, c.Degrees, 1e-4) << int{c.S1} << "," << int{c.S2};
  EXPECT_GE(phase, 0.0);
  EXPECT_LT(phase, 360.0);
}

// arctan(s1/s2): 45 degrees in the first quadrant, the others by the signs; with
// s2 = 0 the limit the ratio tends to from either side.
INSTANTIATE_TEST_SUITE_P(Quadrants, ServoPhase,
                         testing::Values(PhaseCase{4, 4, 45.0}, PhaseCase{4, -4, 135.0}, PhaseCase{-4, -4, 225.0},
                                         PhaseCase{-4, 4, 315.0}, PhaseCase{0, 4, 0.0}, PhaseCase{9, 1, 83.65980825},
                                         PhaseCase{-10, -7, 235.0079798}, PhaseCase{5, 0, 90.0},
                                         PhaseCase{-5, 0, 270.0}, PhaseCase{0, 0, 0.0},
                                         PhaseCase{-128, -128, 225.0}));

TEST(ServoArithmetic, TotalTakesTheSignOfTheDcOffset) {
  EXPECT_DOUBLE_EQ(maint::TotalShift(5.5, 1.25), 6.75);
  EXPECT_DOUBLE_EQ(maint::TotalShift(-5.5, 1.25), -6.75);
  EXPECT_DOUBLE_EQ(maint::TotalShift(0.0, 1.25), 1.25);
}

TEST(ServoHeadLayout, ByModelClass) {
  const struct {
    const char* Product;
    int Heads, Servo;
  } rows[] = {{"ZQ1285S", 20, 19}, {"ZQ2085S", 10, 9}, {"ZQ2185S", 14, 7},
              {"ZQ2385S", 19, 9},  {"ZQ3085S", 20, 9}, {"ZQ3285S", 10, 5}};
  for (const auto& row : rows) {
    const std::optional<maint::ServoHeadLayout> layout = maint::ServoHeadLayoutFor(target::ClassifyModel(row.Product));
    ASSERT_TRUE(layout) << row.Product;
    EXPECT_EQ(layout->PhysicalHeads, row.Heads) << row.Product;
    EXPECT_EQ(layout->ServoHead, row.Servo) << row.Product;
  }
  EXPECT_FALSE(maint::ServoHeadLayoutFor(target::ClassifyModel("ZQ1085S")));  // class A
  EXPECT_FALSE(maint::ServoHeadLayoutFor(target::ClassifyModel("ZQ1185S")));  // class B
  EXPECT_FALSE(maint::ServoHeadLayoutFor(target::ClassifyModel("ST31200N")));
}

TEST(ServoTable, DeltaComparesEachLogicalHeadWithThePreviousOneAndTheFirstWithTheLast) {
  maint::ServoTable table;
  // Logical 0, 1, 2 on physical 2, 0, 5 with DC offsets 10, -4, 1.
  const double offsets[] = {10.0, -4.0, 1.0};
  const int physical[] = {2, 0, 5};
  for (int j = 0; j < 3; ++j) table.Map(j, physical[j], 14)->DcOffset = offsets[j];
  table.ComputeDeltas();
  EXPECT_DOUBLE_EQ(table.Head(2).Delta, 9.0);   // |10 - 1|, against the last logical head
  EXPECT_DOUBLE_EQ(table.Head(0).Delta, 14.0);  // |-4 - 10|
  EXPECT_DOUBLE_EQ(table.Head(5).Delta, 5.0);   // |1 - -4|
  EXPECT_EQ(table.Head(0).LogicalHead, 1);
  EXPECT_EQ(table.Head(1).LogicalHead, -1);
}

TEST(ServoTable, HeadNumbersOutsideTheLayoutOrTheTablesAreNotKept) {
  maint::ServoTable table;
  EXPECT_EQ(table.Map(0, 14, 14), nullptr);   // beyond the class's heads
  EXPECT_EQ(table.Map(0, 255, 20), nullptr);  // "no such head" from the drive
  EXPECT_EQ(table.Map(0, -1, 20), nullptr);
  EXPECT_EQ(table.Map(25, 3, 20), nullptr);   // more logical heads than the tables hold
  EXPECT_EQ(table.Map(-1, 3, 20), nullptr);
  ASSERT_NE(table.Map(24, 19, 20), nullptr);
  table.Map(24, 19, 20)->DcOffset = 2.0;
  table.ComputeDeltas();  // the only head: compared with itself
  EXPECT_DOUBLE_EQ(table.Head(19).Delta, 0.0);
  for (int p = 0; p < 19; ++p) EXPECT_EQ(table.Head(p).LogicalHead, -1) << p;
}

TEST(ServoTable, NoLogicalHeadsLeaveEveryRowEmpty) {
  maint::ServoTable table;
  table.ComputeDeltas();
  const maint::ServoHeadLayout layout{14, 7};
  for (int p = 0; p < 14; ++p) EXPECT_EQ(maint::HeadRowText(table, layout, p), p == 7 ? "Servo" : "No Head") << p;
}

TEST(ServoTable, ARowInItsColumns) {
  maint::ServoTable table;
  maint::HeadValues* h = table.Map(3, 4, 14);
  ASSERT_NE(h, nullptr);
  h->DcOffset = maint::DcOffsetPercent(-20);           // -15.625
  h->Iterations = 6;
  h->AcMagnitude = maint::AcMagnitudePercent(-10, -7);  // 2.384
  h->AcPhase = maint::AcPhaseDegrees(-10, -7);          // 235.008
  h->Total = maint::TotalShift(h->DcOffset, h->AcMagnitude);
  h->Delta = 21.09375;
  h->LastTemperature = 7747 / 256.0;  // 30.26
  h->NextAlignment = 11;
  h->TimeCritical = -3;
  // " " p(2) "    " log(2) "  " dc(6.1) "   " iter(3) "  " mag(6.1) "    " phase(6.1)
  // "  " total(6.1) "  " delta(6.1) "   " temp(4.1) "  " next(4) "  " crit(4)
  EXPECT_EQ(maint::HeadRowText(table, maint::ServoHeadLayout{14, 7}, 4),
            "  4     3   -15.6     6     2.4     235.0   -18.0    21.1   30.3    11    -3");
}

}  // namespace
