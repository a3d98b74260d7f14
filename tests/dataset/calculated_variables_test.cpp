// Calculated, input and row columns: values through the source, refused
// edits, the input column's moving bound and the row variable's shared list.
#include "data_variables_fixture.h"

namespace dstest {
namespace {

using CalculatedTest = DataVariablesTest;

// The column holds no data of its own. The test reads it with no source, then with one, and checks
// that edits and a second source leave things as they were.
TEST_F(CalculatedTest, ACalculatedColumnReadsItsSourceAndRefusesEdits) {
  ObjectID source = Column(kDoubleType, {1.5, 2.5, 3.5});
  ObjectID calc = Keep(OMNewObject(kTCalcVariableClass, 0));
  SetVariableAttributeFields(calc, kDoubleType, 0, kAppearanceContinuous, 2, 0);
  EXPECT_EQ(GetVariablesCalcState(calc), UInt32(kCalcFromSource));
  // Without a source every value is missing, with status 0.
  Finger f;
  ClearFinger(&f);
  EXPECT_EQ(GetValue(&f, calc, 2, 0, nullptr), noErr);
  EXPECT_TRUE(IsMissing(&f));
  auto set = Msg<VariableWordMessage>(calc, kVarSetDataSource);
  set.word = source;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  EXPECT_EQ(Number(calc, 2), 2.5);
  // Source row 3 holds 3.5, which is written out with two decimals.
  EXPECT_EQ(Text(calc, 3), "3.50");
  // A second source is answered with kOMNotHandled, and the first one stays attached.
  set.word = Column(kDoubleType, {9});
  EXPECT_EQ(OMSendMessage(&set.header), kOMNotHandled);
  EXPECT_EQ(GetVariablesDataSource(calc), source);
  f.type = kDoubleType;
  const UInt32 row[4] = {1, 0, 0, 0};
  EXPECT_EQ(SendVariableSetValue(calc, &f, 1, row), kOMNotHandled);
  // The source is read back because an edit passed through the calculated column would have
  // changed its row 1.
  EXPECT_EQ(Number(source, 1), 1.5);
  EXPECT_TRUE(VariableFollowsFormula(calc));
  EXPECT_EQ(ReturnVariablesDataHandle(calc), nullptr);
  // Growing sets the bounds only.
  ASSERT_EQ(SetVariableRowCount(calc, 5), kOMDone);
  // The bound is now 5 although the source has only three rows, and there is still no data handle.
  EXPECT_EQ(GetVariableRowCount(calc), 5);
  EXPECT_EQ(ReturnVariablesDataHandle(calc), nullptr);
  DisposeFinger(&f);
}

TEST_F(CalculatedTest, AnInputColumnIsMissingEverywhereAndFollowsRowEdits) {
  ObjectID input = Keep(OMNewObject(kTInputColumnClass, 0));
  SetVariableAttributeFields(input, kExtendedType, 0, kAppearanceContinuous, 2, 0);
  ASSERT_EQ(SetVariableRowCount(input, 10), kOMDone);
  Finger f;
  ClearFinger(&f);
  // Row 10 is the last one inside the bound, so it reads as missing with noErr and still carries
  // the column's type. Row 11 gives kVarNoElement instead, which keeps "missing" apart from "no
  // such row".
  EXPECT_EQ(GetValue(&f, input, 10, 0, nullptr), noErr);
  EXPECT_TRUE(IsMissing(&f));
  EXPECT_EQ(UInt32(f.type), UInt32(kExtendedType));
  EXPECT_EQ(GetValue(&f, input, 11, 0, nullptr), kVarNoElement);
  auto insert = Msg<InsertRowsMessage>(input, kColInsertRows);
  insert.count = 3;
  ASSERT_EQ(OMSendMessage(&insert.header), kOMDone);
  EXPECT_EQ(GetVariableRowCount(input), 13);
  auto cut = Msg<RowEditMessage>(input, kColCutRows);
  // The ranges include both ends, so rows 2, 3, 7 and 8 go and 13 rows become 9. The cut hands
  // back no new variable.
  cut.selection = Selection(input, {{2, 3}, {7, 8}});
  ASSERT_EQ(OMSendMessage(&cut.header), kOMDone);
  EXPECT_EQ(GetVariableRowCount(input), 9);
  EXPECT_EQ(cut.newVariable, 0u);
  EXPECT_EQ(ReturnVariablesDataHandle(input), nullptr);
  // The rename reports kOMDone but has no effect: the name read back is still "New Column".
  EXPECT_EQ(SetVariableName(input, nbtest::PStr("Renamed")), kOMDone);
  Str255 name;
  GetVariableName(input, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "New Column");
  f.type = kExtendedType;
  const UInt32 row[4] = {1, 0, 0, 0};
  EXPECT_EQ(SendVariableSetValue(input, &f, 1, row), kOMNotHandled);
}

// Element c of a row variable is the value that column c of the list holds in the variable's
// source row. Its row count is therefore the number of columns, 3, and not their length, 5.
TEST_F(CalculatedTest, RowVariablesReadOneRowAcrossASharedList) {
  const std::vector<ObjectID> columns = {Column(kDoubleType, {1, 2, 3, 4, 5}), Column(kDoubleType, {10, 20, 30, 40, 50}),
                                         Column(kDoubleType, {7, 7, 7, 7, kMissing})};
  // Room for three object IDs of 4 bytes each.
  Handle list = NewHandle(12);
  std::memcpy(*list, columns.data(), 12);
  std::vector<ObjectID> rows;
  for (UInt32 r : {5u, 2u}) {
    // These are not passed to Keep, because the loop at the end of the test disposes them.
    ObjectID v = OMNewObject(kTRowVariableClass, 0);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 0, 0);
    ASSERT_EQ(SetVariableRowCount(v, 3), kOMDone);
    ASSERT_EQ(SetRowVariableSource(v, r), kOMDone);
    auto give = Msg<VariableDataMessage>(v, kVarReplaceData);
    give.data = list;
    ASSERT_EQ(OMSendMessage(&give.header), kOMDone);
    // Both variables hold the same list handle, yet it may be freed only once. Only the second
    // variable goes through this call; the first is left as the list's owner.
    if (!rows.empty()) {
      ASSERT_EQ(ClearRowVariableCache(v), kOMDone);
    }
    rows.push_back(v);
  }
  // rows[0] was made for row 5, so it reads 5, 50 and then the missing value that ends the third
  // column.
  EXPECT_EQ(Number(rows[0], 1), 5);
  EXPECT_EQ(Number(rows[0], 2), 50);
  EXPECT_TRUE(std::isnan(Number(rows[0], 3)));
  EXPECT_EQ(Number(rows[1], 2), 20);
  Finger f;
  ClearFinger(&f);
  EXPECT_EQ(GetValue(&f, rows[0], 4, 0, nullptr), kVarNoElement);
  f.type = kDoubleType;
  const UInt32 at[4] = {1, 0, 0, 0};
  EXPECT_EQ(SendVariableSetValue(rows[0], &f, 1, at), 6);
  auto insert = Msg<InsertRowsMessage>(rows[0], kColInsertRows);
  insert.count = 1;
  EXPECT_EQ(OMSendMessage(&insert.header), 6);
  // The stored form keeps the source row.
  ASSERT_EQ(Store(rows[1]), kOMDone);
  (void)StreamBytes();
  ObjectID back = 0;
  ASSERT_EQ(Load(kTRowVariableClass, &back), kOMDone);
  auto source = Msg<VariableWordMessage>(back, 2476);
  ASSERT_EQ(OMSendMessage(&source.header), kOMDone);
  // 2 is the source row given to rows[1] in the loop above, now read from the reloaded object.
  EXPECT_EQ(source.word, 2u);
  // The owner frees the list once; the sanitizer build sees a second free.
  for (ObjectID v : rows) OMDisposeObject(&v);
}

}  // namespace
}  // namespace dstest
