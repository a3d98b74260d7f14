/*
** The attribute rows of a sheet: the statistics of the included rows
** checked against R, what each format hides, the texts of the editable
** rows and the menus they offer.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "data_column.h"
#include "data_set.h"
#include "datasheet_attributes.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "value_text.h"
#include "tests/dataset/dataset_fixture.h"
#include "support/pascal_text.h"

namespace {

using nbtest::PStr;

// Bit n of enableFlags belongs to item n, so item 1 is tested with mask 2; bit 0 stands for the
// menu as a whole. The flags are those left by the last call that prepared the menu, so that call
// has to come first. A menu that cannot be found counts as disabled.
bool ItemEnabled(SInt16 menuID, SInt16 item) {
  MenuHandle m = GetMenu(menuID);
  return m != nullptr && ((*m)->enableFlags & (SInt32(1) << item)) != 0;
}


class AttributeRowsTest : public dstest::DataTest {
 protected:
  // The missing value texts are shared settings, so both are saved here before they are replaced
  // and put back in TearDown. The replacements differ from each other, and missing_ takes
  // whichever of the two is in use, so the tests hold for either setting.
  void SetUp() override {
    DataTest::SetUp();
    InitGraf(&qd.thePort);
    GetMissingValueText(standard_, false);
    GetMissingValueText(alternate_, true);
    SetMissingValueTexts(PStr("?"), PStr("-"));
    GetMissingValueText(missing_, AlternateMissingTextInUse());
  }
  void TearDown() override {
    SetMissingValueTexts(standard_, alternate_);
    DataTest::TearDown();
  }
  std::string Cell(ObjectID v, SInt32 row) {
    Str255 text;
    FormatColumnHeaderItem(v, row, text);
    return nbtest::Text(text);
  }
  /* x = 2.5, 4, NA, 7.25, 1, 10, 3 in a data set whose row 6 (the 10) is
     excluded; six decimals, fixed. */
  ObjectID StatisticsColumn() {
    const double nan = std::nan("");
    ObjectID v = Column(kDoubleType, {2.5, 4, nan, 7.25, 1, 10, 3});
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 6, 0);
    // Wide enough for the longest statistic with six decimals, so the width does not affect the
    // texts compared.
    EXPECT_EQ(SetVariableWidth(v, 200), noErr);
    ObjectID ds = Keep(OMNewObject(kTDataSetClass, 0));
    Handle h = NewHandle(4);
    *reinterpret_cast<ObjectID*>(*h) = v;
    EXPECT_EQ(TackVariablesOntoDataSet(ds, 1, h, -2), kOMDone);
    DisposeHandle(h);
    ObjectID inclusion = Keep(OMNewObject(kTInclusionVariableClass, 0));
    EXPECT_EQ(SetVariableRowCount(inclusion, 7), kOMDone);
    // Only row 6 is written. The other six rows keep the value a new inclusion variable gives
    // them, which counts as included.
    SetNumber(inclusion, 6, 0);
    DSWordMessage m{};
    m.header.target = ds;
    m.header.code = kDSSetInclusion;
    m.word = inclusion;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return v;
  }
  Str255 missing_, standard_, alternate_;
};

TEST_F(AttributeRowsTest, StatisticsRowsAgreeWithROverTheIncludedRows) {
  /* R, over the included rows (row 6 left out):
     x <- c(2.5, 4, NA, 7.25, 1, 3); s <- sd(x, na.rm = TRUE); m <- mean(x, na.rm = TRUE)
     sprintf("%.6f", c(m, s, s / sqrt(5), var(x, na.rm = TRUE), s / m, min(x, na.rm = TRUE),
                       max(x, na.rm = TRUE), 6.25, sum(x, na.rm = TRUE), sum(x^2, na.rm = TRUE))) */
  const ObjectID v = StatisticsColumn();
  // Worked by hand: 2.5 + 4 + 7.25 + 1 + 3 is 17.75, over 5 gives 3.55. The squares add up to
  // 84.8125; less 5 times 3.55 squared, 63.0125, that leaves 21.8, and over 4 the variance is
  // 5.45. With row 6 counted the maximum would be 10. The excluded row is not a missing one
  // either, so Missing is 1. A value below 1 is written without its leading zero.
  struct Case {
    SInt32 row;
    const char* expected;
  };
  const Case cases[] = {
      {kAttrMeanRow, "3.550000"},      {kAttrStdDevRow, "2.334524"}, {kAttrStdErrorRow, "1.044031"},
      {kAttrVarianceRow, "5.450000"},  {kAttrCoeffVarRow, ".657612"}, {kAttrMinimumRow, "1.000000"},
      {kAttrMaximumRow, "7.250000"},   {kAttrRangeRow, "6.250000"},    {kAttrCountRow, "5"},
      {kAttrMissingRow, "1"},          {kAttrSumRow, "17.750000"},     {kAttrSumSquaresRow, "84.812500"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cell(v, c.row), c.expected) << c.row;
}

TEST_F(AttributeRowsTest, FormatsHideTheStatisticsThatDoNotApply) {
  const ObjectID v = StatisticsColumn();
  // A nominal column loses just the rows that IsMomentStatisticRow names; Count and Missing still
  // apply. A column that is not analysed shows the missing text in every statistics row, these two
  // included.
  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceNominal, 6, 0);
  for (SInt32 row = kAttrMeanRow; row <= kAttrSumSquaresRow; ++row) {
    if (IsMomentStatisticRow(row)) {
      EXPECT_EQ(Cell(v, row), nbtest::Text(missing_)) << row;
    }
  }
  EXPECT_EQ(Cell(v, kAttrCountRow), "5");
  EXPECT_EQ(Cell(v, kAttrMissingRow), "1");
  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceNotAnalysed, 6, 0);
  for (SInt32 row = kAttrMeanRow; row <= kAttrSumSquaresRow; ++row) EXPECT_EQ(Cell(v, row), nbtest::Text(missing_)) << row;
}

TEST_F(AttributeRowsTest, EditableRowsNameTheAttributesAndOfferTheirMenus) {
  const ObjectID number = Column(kDoubleType, {1});
  SetVariableAttributeFields(number, kDoubleType, 3, kAppearanceContinuous, 4, 0);
  EXPECT_EQ(Cell(number, kAttrTypeRow), "Double");
  EXPECT_EQ(Cell(number, kAttrCalcStateRow), "Data");
  EXPECT_EQ(Cell(number, kAttrFormatRow), "Continuous");
  EXPECT_EQ(Cell(number, kAttrFlavorRow), "Scientific");
  EXPECT_EQ(Cell(number, kAttrDigitsRow), "4");
  AttributeChoices choices{};
  // Fills one menu and item per editable row, in the order type, calc state, format, flavour,
  // digits. Flavour and digits count from 0 while items count from 1, so flavour 3 is item 4 and 4
  // digits are item 5.
  FillAttributeMenuChoices(number, &choices);
  EXPECT_EQ(choices.rows[0].menu, kTypeMenu);
  EXPECT_EQ(TypeMenuItemToType(SInt16(choices.rows[0].item)), UInt32(kDoubleType));
  EXPECT_EQ(choices.rows[1].item, 1);
  EXPECT_EQ(choices.rows[3].menu, kNumberFlavorMenu);
  EXPECT_EQ(choices.rows[3].item, 4);
  EXPECT_EQ(choices.rows[4].item, 5);
  /* Data cannot be made analysis-computed from the menu. */
  EXPECT_FALSE(ItemEnabled(kCalcStateMenu, 4));

  /* Text: no decimals, no flavour, no continuous format. */
  const ObjectID text = TextColumn({"b", "a"});
  EXPECT_EQ(Cell(text, kAttrDigitsRow), nbtest::Text(missing_));
  EXPECT_EQ(Cell(text, kAttrFlavorRow), nbtest::Text(missing_));
  SInt16 menu = 0, item = 0;
  // A menu of 0 means that the row offers no choice. Text has no decimals, so this row shows the
  // missing text and has no menu.
  GetAttributeMenu(text, kAttrDigitsRow, &menu, &item);
  EXPECT_EQ(menu, 0);
  // Must come before the ItemEnabled check, since this call sets up the format menu for a text
  // column and disables its first item, the continuous format.
  GetAttributeMenu(text, kAttrFormatRow, &menu, &item);
  EXPECT_EQ(menu, kFormatMenu);
  EXPECT_EQ(item, 2);
  EXPECT_FALSE(ItemEnabled(kFormatMenu, 1));
  // Minimum and maximum of a text column follow the order of the texts, not of the rows: "a" is
  // the minimum though it stands second.
  EXPECT_EQ(Cell(text, kAttrMinimumRow), "a");
  EXPECT_EQ(Cell(text, kAttrMaximumRow), "b");
}

TEST_F(AttributeRowsTest, TypeMenuItemsMapBothWays) {
  for (SInt16 item = 1; item <= 12; ++item) {
    const UInt32 type = TypeMenuItemToType(item);
    // Items 10 and 12 stand for no type and give 0, so they are left out of the way back. Each
    // other item must return from its type to the same number.
    if (item == 10 || item == 12) {
      EXPECT_EQ(type, 0u) << item;
    } else {
      EXPECT_EQ(TypeToTypeMenuItem(type), item) << item;
    }
  }
}

}  // namespace
