/*
** The interval editor's arithmetic without a window: rows and values on
** the scale, a flat scale (a constant column), cuts inserted, snapped,
** limited and deleted, labels placed, the range a typed value must lie in,
** and the chain of conditionals.
*/
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory/memory.h"
#include "ui/interval_recode_internal.h"

namespace {

using namespace nbrecode;

constexpr double kInf = std::numeric_limits<double>::infinity();

class IntervalScale : public ::testing::Test {
 protected:
  void TearDown() override {
    if (r_.intervals != nullptr) DisposeHandle(r_.intervals);
  }
  /* Editor area 0..220 high: the scale runs from row 10 to row 210, so
     one pixel is (max - min) / 200. */
  void Measure(double minimum, double maximum) {
    r_.minimum = minimum;
    r_.maximum = maximum;
    MeasureScaleIn(r_, Rect{0, 0, 220, 300});
  }
  void Set(std::vector<double> bounds, std::vector<UInt16> levels) {
    ASSERT_EQ(SetIntervals(r_, bounds, levels), noErr);
  }
  std::vector<double> Bounds() const {
    std::vector<double> b;
    for (SInt16 i = 0; i < r_.intervalCount; ++i) b.push_back(Intervals(r_)[i].bound);
    return b;
  }
  std::vector<UInt16> Levels() const {
    std::vector<UInt16> l;
    for (SInt16 i = 0; i < r_.intervalCount; ++i) l.push_back(Intervals(r_)[i].level);
    return l;
  }
  RecodeContinWindowRecord r_{};
};

TEST_F(IntervalScale, RowsAndValuesMapBothWays) {
  Measure(0, 50);
  EXPECT_EQ(r_.scale.top, 10);
  EXPECT_EQ(r_.scale.bottom, 210);
  EXPECT_EQ(r_.scale.left, 100);
  EXPECT_EQ(r_.scale.right, 200);
  EXPECT_DOUBLE_EQ(r_.scaleFactor, 0.25);
  struct Case {
    double value;
    SInt16 row;
  };
  for (const Case& c : {Case{0, 210}, Case{50, 10}, Case{25, 110}, Case{10, 170}, Case{10.1, 170},
                        Case{10.2, 169}, Case{-3, 210}, Case{51, 10}, Case{NAN, 10}}) {
    EXPECT_EQ(ValueToScaleRow(r_, c.value), c.row) << c.value;
  }
  EXPECT_DOUBLE_EQ(ScaleRowToRawValue(r_, 170), 10);
  EXPECT_DOUBLE_EQ(ScaleRowToRawValue(r_, 209), 0.25);
  EXPECT_DOUBLE_EQ(ScaleRowToRawValue(r_, 10), 50);
  EXPECT_DOUBLE_EQ(ScaleRowToRawValue(r_, 3), 50);
  EXPECT_DOUBLE_EQ(ScaleRowToRawValue(r_, 400), 0);
  // A narrow editor keeps the scale 10 pixels inside its right edge.
  MeasureScaleIn(r_, Rect{0, 0, 220, 150});
  EXPECT_EQ(r_.scale.right, 140);
}

TEST_F(IntervalScale, AConstantColumnGivesAFlatScaleThatNeverDivides) {
  Measure(7, 7);
  EXPECT_TRUE(ScaleIsFlat(r_));
  EXPECT_EQ(r_.scaleFactor, 0);
  EXPECT_EQ(ValueToScaleRow(r_, 7), r_.scale.bottom);
  EXPECT_EQ(ValueToScaleRow(r_, 5), r_.scale.bottom);
  EXPECT_EQ(ValueToScaleRow(r_, 9), r_.scale.top);
  EXPECT_DOUBLE_EQ(ScaleRowToRawValue(r_, 100), 7);
  // A stored chain over such a column still places its cuts and labels.
  Set({5, 7, 9, kInf}, {1, 2, 3, 4});
  PlaceLevelLabels(r_, 12);
  EXPECT_EQ(CutRow(r_, 2), r_.scale.bottom);
  for (SInt16 i = 0; i < r_.intervalCount; ++i) {
    const Rect& label = Intervals(r_)[i].label;
    EXPECT_GE(label.bottom, r_.scale.top);
    EXPECT_LE(label.bottom, r_.scale.bottom);
  }
  // An editor with no room for a scale is flat too.
  r_.minimum = 0;
  r_.maximum = 10;
  MeasureScaleIn(r_, Rect{0, 0, 15, 300});
  EXPECT_TRUE(ScaleIsFlat(r_));
  EXPECT_EQ(ValueToScaleRow(r_, 5), r_.scale.bottom);
}

TEST_F(IntervalScale, InsertingSplitsTheIntervalAndStepsTheUpperLevel) {
  Measure(0, 50);
  Set({kInf}, {1});
  // The first cut splits the single interval: below keeps 1, above takes 2.
  ASSERT_TRUE(InsertCut(r_, 170, 10, 3));
  EXPECT_EQ(Bounds(), (std::vector<double>{10, kInf}));
  EXPECT_EQ(Levels(), (std::vector<UInt16>{1, 2}));
  EXPECT_EQ(r_.selected, 1);
  // A cut above goes last; one below goes first.
  ASSERT_TRUE(InsertCut(r_, 50, 40, 3));
  ASSERT_TRUE(InsertCut(r_, 190, 5, 3));
  EXPECT_EQ(Bounds(), (std::vector<double>{5, 10, 40, kInf}));
  EXPECT_EQ(Levels(), (std::vector<UInt16>{1, 2, 2, 3}));
  EXPECT_EQ(r_.selected, 1);
  // Splitting an interval of the last level wraps its upper part to level 1.
  ASSERT_TRUE(InsertCut(r_, 30, 45, 3));
  EXPECT_EQ(Levels(), (std::vector<UInt16>{1, 2, 2, 3, 1}));
  EXPECT_EQ(r_.selected, 4);
  // No levels to offer: the upper part gets 0 rather than a level past the end.
  Set({kInf}, {1});
  ASSERT_TRUE(InsertCut(r_, 110, 25, 0));
  EXPECT_EQ(Levels(), (std::vector<UInt16>{1, 0}));
}

TEST_F(IntervalScale, ARowOnAnExistingCutSelectsItAndClicksSnap) {
  Measure(0, 50);
  Set({10, 30, kInf}, {1, 2, 3});   // rows 170 and 90
  EXPECT_EQ(SnapToCut(r_, 171), 170);
  EXPECT_EQ(SnapToCut(r_, 168), 170);
  EXPECT_EQ(SnapToCut(r_, 167), 167);
  EXPECT_EQ(SnapToCut(r_, 92), 90);
  r_.selected = 0;
  EXPECT_FALSE(InsertCut(r_, 90, 30, 3));
  EXPECT_EQ(r_.selected, 2);
  EXPECT_EQ(r_.intervalCount, 3);
  SInt16 lower = 0, upper = 0;
  CutLimits(r_, 1, &lower, &upper);
  EXPECT_EQ(lower, 210);
  EXPECT_EQ(upper, 90);
  CutLimits(r_, 2, &lower, &upper);
  EXPECT_EQ(lower, 170);
  EXPECT_EQ(upper, 10);
}

TEST_F(IntervalScale, DeletingAnIntervalHandsItsLevelUpAndMovesTheSelection) {
  Measure(0, 50);
  Set({10, 20, kInf}, {1, 2, 3});
  r_.selected = 2;
  DeleteInterval(r_, 2);
  EXPECT_EQ(Bounds(), (std::vector<double>{10, kInf}));
  EXPECT_EQ(Levels(), (std::vector<UInt16>{1, 2}));
  EXPECT_EQ(r_.selected, 0);
  Set({10, 20, 30, kInf}, {1, 2, 3, 4});
  r_.selected = 3;
  DeleteInterval(r_, 1);
  EXPECT_EQ(Bounds(), (std::vector<double>{20, 30, kInf}));
  EXPECT_EQ(Levels(), (std::vector<UInt16>{1, 3, 4}));
  EXPECT_EQ(r_.selected, 2);
  // The last interval and a lone interval stay.
  DeleteInterval(r_, 3);
  DeleteInterval(r_, 4);
  EXPECT_EQ(r_.intervalCount, 2);
  DeleteInterval(r_, 1);
  DeleteInterval(r_, 1);
  EXPECT_EQ(r_.intervalCount, 1);
}

TEST_F(IntervalScale, LabelsSitInTheMiddleOfTheirIntervals) {
  Measure(0, 50);
  Set({10, 12, kInf}, {1, 2, 3});   // rows 170 and 162
  PlaceLevelLabels(r_, 12);
  const RecodeInterval* list = Intervals(r_);
  // 210 to 170: 40 rows, 28 left over, 14 below the label.
  EXPECT_EQ(list[0].label.bottom, 196);
  EXPECT_EQ(list[0].label.top, 182);
  EXPECT_EQ(list[0].label.left, 210);
  EXPECT_EQ(list[0].label.right, 210);
  // 8 rows do not hold a 12-row label: it sits on the lower cut.
  EXPECT_EQ(list[1].label.bottom, 170);
  EXPECT_EQ(list[2].label.bottom, 162 - (162 - 10 - 12) / 2);
}

TEST_F(IntervalScale, TypedValuesMustLieBetweenTheNeighbours) {
  Measure(0, 50);
  Set({10, 20, 30, kInf}, {1, 2, 3, 4});
  struct Case {
    SInt16 selected;
    double low, high;
  };
  for (const Case& c : {Case{0, 0, 50}, Case{1, 0, 20}, Case{2, 10, 30}, Case{3, 20, 50}}) {
    r_.selected = c.selected;
    double low = -1, high = -1;
    TypedValueRange(r_, &low, &high);
    EXPECT_EQ(low, c.low) << c.selected;
    EXPECT_EQ(high, c.high) << c.selected;
  }
}

TEST_F(IntervalScale, OnlyAnAscendingChainEndingAboveEverythingIsKept) {
  struct Case {
    std::vector<double> bounds;
    std::vector<UInt16> levels;
    SInt16 count;
  };
  for (const Case& c : {Case{{1, 2, kInf}, {2, 1, 3}, 3}, Case{{2, 1, kInf}, {1, 2, 3}, 1},
                        Case{{1, 1, kInf}, {1, 2, 3}, 1}, Case{{1, 2}, {1, 2}, 1}, Case{{1, kInf}, {1}, 1},
                        Case{{NAN, kInf}, {1, 2}, 1}, Case{{1, kInf}, {0, 2}, 1}, Case{{}, {}, 1}}) {
    Set(c.bounds, c.levels);
    EXPECT_EQ(r_.intervalCount, c.count);
    if (c.count == 1) {
      EXPECT_EQ(Bounds(), std::vector<double>{kInf});
      EXPECT_EQ(Levels(), std::vector<UInt16>{1});
    }
  }
}

TEST_F(IntervalScale, TheChainReadsAsConditionsOnSeparateLines) {
  const ChainWords words{"if", "then", "else", "<"};
  EXPECT_EQ(ChainText(words, "x", {"10", "20"}, {"low", "mid", "high"}),
            "if x < 10\r then low\r else if x < 20\r then mid\r else high");
  EXPECT_EQ(ChainText(words, "x", {}, {"low"}), "low");
  unsigned char twoWords[] = "\x09Unit cost";
  unsigned char oneWord[] = "\x04" "cost";
  EXPECT_EQ(QuotedForFormula(twoWords), "\"Unit cost\"");
  EXPECT_EQ(QuotedForFormula(oneWord), "cost");
}

}  // namespace
