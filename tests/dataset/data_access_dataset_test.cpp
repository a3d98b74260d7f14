/*
** The data set access interface's composites: removing, replacing and
** gathering columns through the data set's messages.
*/
#include <gtest/gtest.h>

#include <vector>

#include "data_access.h"
#include "data_set.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

class DataAccessSetTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    ds_ = Keep(OMNewObject(kTDataSetClass, 0));
    ASSERT_NE(ds_, 0u);
    for (int i = 0; i < 5; ++i) {
      vars_.push_back(Column(kDoubleType, {double(i), double(i) + 0.5, 7}));
      ASSERT_EQ(TackOneVariableOntoDataSet(ds_, vars_.back()), noErr);
    }
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    DataTest::TearDown();
  }

  std::vector<ObjectID> Columns() {
    std::vector<ObjectID> out;
    /* The last column is the sheet's input column. */
    for (SInt32 c = 1; c < GetDataSetColumnCount(ds_); ++c) out.push_back(GetDataSetVariableAtColumn(ds_, c));
    return out;
  }

  ObjectID ds_ = 0;
  std::vector<ObjectID> vars_;
};

TEST_F(DataAccessSetTest, ReplaceRemoveAndGatherKeepTheColumnOrder) {
  const auto& v = vars_;
  ASSERT_EQ(Columns(), (std::vector<ObjectID>{v[0], v[1], v[2], v[3], v[4]}));
  SInt32 firstRow, firstColumn, lastRow, lastColumn;
  ASSERT_EQ(GetDataSetBounds(ds_, &firstRow, &firstColumn, &lastRow, &lastColumn), noErr);
  EXPECT_EQ(lastRow, 3);
  EXPECT_EQ(lastColumn, GetDataSetColumnCount(ds_));

  ObjectID fresh = Column(kDoubleType, {1, 2, 3});
  ASSERT_EQ(ReplaceDataSetVariable(ds_, v[3], fresh), noErr);
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{v[0], v[1], v[2], fresh, v[4]})) << "the new variable takes column 4";
  EXPECT_EQ(ReplaceDataSetVariable(ds_, v[3], fresh), 3) << "no longer a column";

  ObjectID stranger = Column(kDoubleType, {1});
  EXPECT_EQ(DSRemoveOneVariable(ds_, stranger, 0), 3);
  EXPECT_EQ(DSRemoveOneVariable(v[0], v[1], 0), 3) << "not a data set";
  EXPECT_EQ(Columns().size(), 5u);

  Handle list = NewHandle(3 * sizeof(ObjectID));
  const ObjectID order[] = {v[1], v[4], fresh};
  std::memcpy(*list, order, sizeof order);
  ASSERT_EQ(GatherDataSetColumns(ds_, 3, list), noErr);
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{v[0], v[1], v[4], fresh, v[2]}));
  std::memcpy(*list, &stranger, sizeof stranger);
  EXPECT_EQ(GatherDataSetColumns(ds_, 1, list), 3);
  EXPECT_EQ(GatherDataSetColumns(ds_, 0, list), 3);
  DisposeHandle(list);

  ASSERT_EQ(DSRemoveOneVariable(ds_, v[4], 0), noErr);
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{v[0], v[1], fresh, v[2]}));
}

TEST_F(DataAccessSetTest, InclusionVariableIsMadeOnceAndColumnsReadDirectly) {
  ObjectID first = 0, second = 0;
  ASSERT_EQ(EnsureDataSetHasAnIncludeVar(ds_, &first), noErr);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(GetVariableRowCount(first), 3);
  ASSERT_EQ(EnsureDataSetHasAnIncludeVar(ds_, &second), noErr);
  EXPECT_EQ(second, first) << "the second call finds the first one's variable";
  ObjectID none = 0;
  EXPECT_NE(EnsureDataSetHasAnIncludeVar(vars_[0], &none), noErr) << "not a data set";
  EXPECT_EQ(none, 0u);

  SInt32 rows = 0;
  ColumnValueReader reader = nullptr;
  Handle context = nullptr;
  ASSERT_EQ(VariableValueAccessor(vars_[2], &rows, &reader, &context), noErr);
  EXPECT_EQ(rows, 3);
  ASSERT_NE(reader, nullptr);
  Finger f;
  ClearFinger(&f);
  FingerMimic(&f, vars_[2]);
  ASSERT_EQ(reader(context, 2, &f), kOMDone);
  double x = 0;
  ConvertType(&f, &x);
  EXPECT_EQ(x, 2.5);
  EXPECT_NE(VariableValueAccessor(0, &rows, &reader, &context), noErr);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(reader, nullptr);
}

}  // namespace
