/*
** Calculated columns made by an analysis display: attributes by type,
** values that follow the source result variable, the data set's new last
** column, the display's list 2 (or a pending list) and the source's use
** count; a type no column can have leaves nothing behind.
*/
#include <gtest/gtest.h>

#include <vector>

#include "analysis_display.h"
#include "data_column.h"
#include "data_set.h"
#include "result_variables.h"
#include "support/pascal_text.h"
#include "tests/analysis/analysis_fixture.h"
#include "variables.h"

namespace {

using namespace antest;
using nbtest::PStr;

// Has a display create calculated columns from a result variable and checks each place such a
// column is entered. The source is filed in the display's result variable list under this type and
// number, with its use count at 0. Request then asks for number 2 of the same type, and
// CreateCalcVar gets the value type, the source and the data set. On success the column may join a
// data set, goes into either list 2 or the caller's pending list, and adds one use to the source.
// On refusal none of these may change, which the tests check against counts taken beforehand.
constexpr SInt16 kType = 5;
constexpr SInt16 kNumber = 1;

class CalcVariableTest : public DisplayTestBase {
 protected:
  void SetUp() override {
    DisplayTestBase::SetUp();
    const ObjectID doc = Keep(OMNewObject(kTDocumentClass, 0));
    ASSERT_EQ(CreateNewDataSet(doc, kTDataSetClass, PStr("Saved"), &ds_), kOMDone);
    Keep(ds_);
    first_ = Column(kDoubleType, {1, 2, 3});
    ASSERT_EQ(TackOneVariableOntoDataSet(ds_, first_), noErr);
    // The count is taken after the first column is in. Tests compare with it and so need not know
    // how many columns a new data set starts with.
    columns_ = GetDataSetColumnCount(ds_);
    source_ = CreateResultVariable(kDoubleType, display_, PStr("Means"), 0);
    ASSERT_NE(source_, 0u);
    const double values[] = {2.5, -1, 7.25};
    ASSERT_EQ(CopyDataToVariable(source_, values, sizeof values), kOMDone);
    // The use count starts at 0, so any later value comes from the calculated column.
    const ADItem item{source_, kType, kNumber, 0};
    ASSERT_EQ(ADInsertItems(Data(), kADResultVariables, 1, &item), kOMDone);
  }
  ViewDisplayRequest Request() const {
    // The remaining fields stay zero, so there is no pending list and the item goes into list 2
    // unless a test sets one.
    ViewDisplayRequest r{};
    r.displayData = Data();
    r.itemType = kType;
    r.itemNumber = 2;
    r.innardClass = kTCalcVariableClass;
    r.analysis = a_;
    r.analysisDisplay = display_;
    return r;
  }
  SInt16 SourceUses() const { return GetADItemUseCount(display_, kADResultVariables, kType, kNumber); }

  ObjectID ds_ = 0;
  ObjectID first_ = 0;
  SInt32 columns_ = 0;
  ObjectID source_ = 0;
};

TEST_F(CalcVariableTest, ColumnFollowsItsSourceAndJoinsTheDataSetAndList2) {
  ViewDisplayRequest r = Request();
  const ObjectID calc = CreateCalcVar(kDoubleType, source_, PStr("Predicted"), ds_, &r);
  ASSERT_NE(calc, 0u);
  EXPECT_EQ(OMGetObjectClass(calc), kTCalcVariableClass);
  // The starting values of appearance, format and category differ from those expected, so a field
  // left unwritten fails the test.
  UInt32 type = 0, appearance = 9;
  UInt8 flavor = 9;
  UInt16 format = 0;
  ObjectID category = 1;
  GetVariableAttributeFields(calc, &type, &flavor, &appearance, &format, &category);
  EXPECT_EQ(type, kDoubleType);
  EXPECT_EQ(appearance, kAppearanceContinuous);
  EXPECT_EQ(format, 3);
  EXPECT_EQ(category, 0u);
  EXPECT_EQ(GetVariablesCalcState(calc), 3u);
  Str255 name;
  GetVariableName(calc, name);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "Predicted");
  /* Values come from the source as it stands. */
  EXPECT_EQ(Number(calc, 3), 7.25);
  // Rows count from 1: row 1 holds 2.5 and row 3 holds 7.25.
  EXPECT_EQ(Number(calc, 1), 2.5);

  EXPECT_EQ(GetDataSetColumnCount(ds_), columns_ + 1);
  // The new column has to come after the one that was there already.
  EXPECT_GT(GetColumnIndexFromId(ds_, calc), GetColumnIndexFromId(ds_, first_));
  EXPECT_GT(GetVariableWidth(calc), 0);
  EXPECT_EQ(ReturnADItemID(display_, kType, 2, kADCalculatedVariables), calc);
  EXPECT_EQ(SourceUses(), 1);
}

TEST_F(CalcVariableTest, AttributesFollowTheType) {
  // Floating types get format 3, the others 0, and text alone is nominal.
  const struct {
    UInt32 type;
    UInt32 appearance;
    UInt16 format;
  } cases[] = {{kShortType, kAppearanceContinuous, 0}, {kLongType, kAppearanceContinuous, 0},
               {kObjectType, kAppearanceContinuous, 0}, {kExtendedType, kAppearanceContinuous, 3},
               {kSingleType, kAppearanceContinuous, 3}, {kTextType, kAppearanceNominal, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ViewDisplayRequest r = Request();
    // Source and data set are both 0 here: a column can be made without either, and its attributes
    // depend on the type alone.
    const ObjectID calc = CreateCalcVar(c.type, 0, PStr("x"), 0, &r);
    ASSERT_NE(calc, 0u);
    EXPECT_EQ(GetVariableDataType(calc), c.type);
    EXPECT_EQ(GetVariableAppearance(calc), c.appearance);
    UInt32 type, appearance;
    UInt8 flavor;
    UInt16 format = 9;
    ObjectID category;
    GetVariableAttributeFields(calc, &type, &flavor, &appearance, &format, &category);
    EXPECT_EQ(format, c.format);
  }
}

TEST_F(CalcVariableTest, PendingListTakesTheItemInsteadOfList2) {
  // The handle has room for two items. Its size sets the limit, while pendingCount2 says how many
  // places are taken.
  Handle pending = NewHandleClear(2 * sizeof(ADItem));
  ViewDisplayRequest r = Request();
  r.pendingList2 = pending;
  const ObjectID calc = CreateCalcVar(kDoubleType, source_, PStr("Residual"), 0, &r);
  ASSERT_NE(calc, 0u);
  EXPECT_EQ(r.pendingCount2, 1);
  EXPECT_EQ(reinterpret_cast<const ADItem*>(*pending)[0].object, calc);
  EXPECT_EQ(ReturnADItemID(display_, kType, 2, kADCalculatedVariables), 0u);
  // No data set was passed, so its column count stays the same.
  EXPECT_EQ(GetDataSetColumnCount(ds_), columns_);
  // The source counts as used even though the item is only pending.
  EXPECT_EQ(SourceUses(), 1);
  /* A full pending list refuses the column. */
  r.pendingCount2 = 2;
  // The data set is passed this time, so a column added before the refusal would show in the count
  // below.
  EXPECT_EQ(CreateCalcVar(kDoubleType, source_, PStr("More"), ds_, &r), 0u);
  EXPECT_EQ(r.pendingCount2, 2);
  EXPECT_EQ(GetDataSetColumnCount(ds_), columns_);
  EXPECT_EQ(SourceUses(), 1);
  DisposeHandle(pending);
}

TEST_F(CalcVariableTest, RefusedTypeLeavesNothingBehind) {
  for (UInt32 type : {kEnumType, kRangeType, kDateType}) {
    SCOPED_TRACE(type);
    ViewDisplayRequest r = Request();
    EXPECT_EQ(CreateCalcVar(type, source_, PStr("Bad"), ds_, &r), 0u);
  }
  EXPECT_EQ(GetDataSetColumnCount(ds_), columns_);
  EXPECT_EQ(CountADItems(display_, kADCalculatedVariables, kADAnyValue), 0u);
  EXPECT_EQ(SourceUses(), 0);
  UInt32 count = 0;
  Handle calcs = nullptr;
  // Asks for every object of the class, which would also find one that was created and then left
  // out of all lists. The returned list, if there is one, is the caller's to dispose.
  OMCreateObjectList(kTCalcVariableClass, &count, &calcs);
  EXPECT_EQ(count, 0u);
  if (calcs != nullptr) DisposeHandle(calcs);
}

}  // namespace
