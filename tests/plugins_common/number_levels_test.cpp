/*
** The levels of a nominal column told from its numbers, against the
** cursor's own answer (ReturnNominalLevel) row by row, for the kinds of
** level values a column holds.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data_access.h"
#include "plugins/common/number_levels.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

using nbplugin::NumberLevels;

class NumberLevelsTest : public dstest::DataTest {
 protected:
  /* A nominal column of the values, row 2 excluded, behind an access method. */
  AccessMethod Open(ObjectID column) {
    const std::vector<double> included = {1, 0, 1, 1, 1, 1, 1, 1};
    std::vector<double> flags(size_t(GetVariableRowCount(column)), 1);
    for (size_t i = 0; i < flags.size() && i < included.size(); ++i) flags[i] = included[i];
    EXPECT_EQ(DataVariableSetInclusionVariable(column, Column(kShortType, flags)), noErr);
    usage_ = NewVarUsage(1);
    VarUsageEntry e{column, 1, kUsageOwnAppearance, 0};
    SetUsageEntry(usage_, 1, &e);
    AccessMethod am = nullptr;
    EXPECT_EQ(CreateAccessMethod(usage_, 0, 1, &am), noErr);
    return am;
  }
  void Close(AccessMethod* am) {
    TrashAccessMethod(am);
    DisposeVarUsage(&usage_);
  }
  ObjectID Nominal(const std::vector<double>& values) {
    ObjectID v = Column(kDoubleType, values);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceNominal, 0, 0);
    return v;
  }
  VarUsage usage_ = nullptr;
};

TEST_F(NumberLevelsTest, LevelsAreThoseTheCursorGives) {
  /* Row 2's value is no level when it appears only there (it is excluded). */
  const struct {
    const char* name;
    std::vector<double> values;
    SInt16 count;
    std::vector<double> none;  /* values that are no level */
  } kCases[] = {
      {"codes 1..4", {1, 9, 2, 3, 4, 2, 1, 3}, 4, {0, 5, 2.5, 9}},
      {"negative and zero", {-2, 7, -1, 0, 1, -0.0, 2, -2}, 5, {-3, 3, 0.5, 7}},
      {"fractions", {0.1, 0.2, 1.1, 2.1, 0.1, 1.1, 3.1, 2.1}, 4, {0.2, 1, 2.2, 4.1}},
      {"gaps", {10, 1, 2.5, 7, 10, 2.5, 7, 7}, 3, {1, 3, 8.5, 11}},
      {"whole ends, a fraction between", {1, 2, 1.5, 3, 1, 3, 1.5, 1}, 3, {2, 2.5}},
      {"beyond whole steps", {9007199254740990, 1, 9007199254740992, 9007199254740991, 9007199254740990,
                              9007199254740992, 9007199254740991, 9007199254740990}, 3, {1, 9007199254740994}},
  };
  for (const auto& c : kCases) {
    AccessMethod am = Open(Nominal(c.values));
    NumberLevels levels;
    ASSERT_TRUE(levels.Prepare(am, 1)) << c.name;
    EXPECT_EQ(levels.Count(), c.count) << c.name;
    SInt32 row = 0;
    for (Boolean more = AccessFirstRow(am); more; more = AccessNextRow(am), ++row) {
      if (IsCurrentRowExcluded(am)) continue;
      EXPECT_EQ(levels.Level(ReturnContinuousValue(am, 1)), ReturnNominalLevel(am, 1)) << c.name << " row " << row;
    }
    for (double x : c.none) EXPECT_EQ(levels.Level(x), 0) << c.name << " " << x;
    EXPECT_EQ(levels.Level(NAN), 0) << c.name;
    Close(&am);
  }
}

/* Texts keep the cursor; whole numbers and singles are told from their
   numbers as doubles are, with the levels the cursor gives. */
TEST_F(NumberLevelsTest, TextColumnsKeepTheCursorAndOtherNumberTypesAgreeWithIt) {
  ObjectID text = TextColumn({"b", "a", "b"});
  SetVariableAttributeFields(text, kTextType, 0, kAppearanceNominal, 0, 0);
  AccessMethod am = Open(text);
  NumberLevels levels;
  EXPECT_FALSE(levels.Prepare(am, 1));
  Close(&am);
  for (const SInt16 type : {kLongType, kShortType, kSingleType}) {
    ObjectID column = Column(type, {3, 1, 2, 1, 3, 5, 2, 2});
    SetVariableAttributeFields(column, type, 0, kAppearanceNominal, 0, 0);
    am = Open(column);
    ASSERT_TRUE(levels.Prepare(am, 1)) << "type " << type;
    for (Boolean more = AccessFirstRow(am); more; more = AccessNextRow(am)) {
      if (IsCurrentRowExcluded(am)) continue;
      EXPECT_EQ(levels.Level(ReturnContinuousValue(am, 1)), ReturnNominalLevel(am, 1)) << "type " << type;
    }
    Close(&am);
  }
}

}  // namespace
