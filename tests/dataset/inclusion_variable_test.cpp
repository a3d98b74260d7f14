// The inclusion variable: bit order, values through the variable protocol,
// resizing, row inserts, deletes and reorders, counting, the stored form and
// undo.
#include <algorithm>

#include "data_variables_fixture.h"

namespace dstest {
namespace {

// Tests write and compare rows as strings of '1' and '0'. Inclusion and Rows go through the
// variable protocol, while Byte looks at the bitmap itself, so bit order is checked apart from the
// values.
class InclusionTest : public DataVariablesTest {
 protected:
  /* An inclusion variable of the rows given, '1' included, '0' excluded. */
  ObjectID Inclusion(const std::string& rows) {
    ObjectID v = Keep(OMNewObject(kTInclusionVariableClass, 0));
    EXPECT_EQ(SetVariableRowCount(v, SInt32(rows.size())), kOMDone);
    // Setting the row count has already included every row, so only the '0' rows need a write:
    // "101" writes row 2 alone.
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == '0') SetNumber(v, SInt32(i + 1), 0);
    }
    return v;
  }
  static std::string Rows(ObjectID v) {
    std::string out;
    // Anything but 1 or 0, a missing value included, shows as '?' and makes the comparison fail
    // visibly.
    for (double x : Numbers(v)) out += x == 1 ? '1' : x == 0 ? '0' : '?';
    return out;
  }
  // Row r lies in byte (r - 1) / 8 under the mask 0x80 >> ((r - 1) % 8); row 10 is 0x40 of byte 1.
  static UInt8 Byte(ObjectID v, Size at) { return UInt8((*GetInclusionBitmap(v))[at]); }
};

TEST_F(InclusionTest, RowsAreBitsFromTheHighBitAndAnyNonZeroValueIncludes) {
  ObjectID v = Inclusion("1000000000");
  EXPECT_EQ(Byte(v, 0), 0x80);
  // Ten rows use just the top two bits of byte 1. The mask 0xC0 leaves out the six that belong to
  // no row.
  EXPECT_EQ(Byte(v, 1) & 0xC0, 0x00);
  SetNumber(v, 10, 2.5);
  EXPECT_EQ(Byte(v, 1) & 0xC0, 0x40);
  EXPECT_EQ(GetVariableDataType(v), UInt32(kShortType));
  // Missing and zero exclude.
  SetNumber(v, 1, kMissing);
  EXPECT_EQ(Rows(v), "0000000001");
  Finger f;
  ClearFinger(&f);
  EXPECT_EQ(GetValue(&f, v, 11, 0, nullptr), kVarNoElement);
  const UInt32 two[4] = {1, 1, 0, 0};
  EXPECT_EQ(SendVariableGetValue(v, &f, 2, two), kVarBadIndexCount);
  SInt32 included = 0;
  ASSERT_EQ(CountIncludedRows(Inclusion("1101011011"), &included), noErr);
  EXPECT_EQ(included, 7);
  // Counted a word at a time: lengths around a word and a byte, with a
  // cleared row in the last, partly used byte.
  for (const size_t length : {size_t(63), size_t(64), size_t(65), size_t(133)}) {
    std::string pattern(length, '1');
    for (size_t i = 0; i < length; i += 3) pattern[i] = '0';
    pattern[length - 1] = '0';
    // The cleared rows are counted from the pattern because the last one may already be a multiple
    // of three: length 64 clears 22 either way, while length 63 clears 21 and then one more,
    // leaving 41 included.
    const size_t cleared = size_t(std::count(pattern.begin(), pattern.end(), '0'));
    ASSERT_EQ(CountIncludedRows(Inclusion(pattern), &included), noErr);
    EXPECT_EQ(size_t(included), length - cleared) << length;
  }
  Handle bitmap = GetInclusionBitmap(v);
  EXPECT_TRUE(IsRowExcludedInBitmap(bitmap, 1));
  // Without a bitmap no row counts as excluded. GetInclusionBitmap answers null for a column of
  // another class, so its result can be passed on as it is.
  EXPECT_FALSE(IsRowExcludedInBitmap(nullptr, 1));
  EXPECT_EQ(GetInclusionBitmap(Column(kShortType, {1})), nullptr);
}

TEST_F(InclusionTest, NewRowsAreIncludedHoweverTheShapeGrows) {
  ObjectID v = Inclusion("00000");
  // Rows 6 to 8 share the byte of the old rows and rows 9 to 12 need a new one; both kinds must
  // come up included.
  ASSERT_EQ(SetVariableRowCount(v, 12), kOMDone);
  EXPECT_EQ(Rows(v), "000001111111");
  ASSERT_EQ(SetVariableRowCount(v, 5), kOMDone);
  ASSERT_EQ(SetVariableRowCount(v, 12), kOMDone);
  EXPECT_EQ(Rows(v), "000001111111");
  // Growth inside the last byte includes rows whose bits held deleted rows.
  ASSERT_EQ(SetVariableRowCount(v, 5), kOMDone);
  ASSERT_EQ(SetVariableRowCount(v, 7), kOMDone);
  EXPECT_EQ(Rows(v), "0000011");
  VariableShapeMessage two = Msg<VariableShapeMessage>(v, kVarSetShape);
  two.dimensionCount = 2;
  EXPECT_EQ(OMSendMessage(&two.header), kOMNotHandled);
}

TEST_F(InclusionTest, RowEditsMoveTheBits) {
  ObjectID v = Inclusion("111011");
  InsertRowsMessage insert = Msg<InsertRowsMessage>(v, kColInsertRows);
  insert.count = 2;
  insert.afterRow = 3;
  ASSERT_EQ(OMSendMessage(&insert.header), kOMDone);
  // The excluded row 4 moves to row 6, behind the two new rows, which are included.
  EXPECT_EQ(Rows(v), "11111011");

  ObjectID w = Inclusion("1001100111");
  ObjectID selection = Selection(w, {{2, 3}, {6, 7}});
  RowEditMessage cut = Msg<RowEditMessage>(w, kColDeleteRows);
  cut.selection = selection;
  ASSERT_EQ(OMSendMessage(&cut.header), kOMDone);
  // Rows 1, 4, 5, 8, 9 and 10 remain. Here the deleted rows were all excluded; the next case mixes
  // both kinds, so a wrong choice or order of survivors would show.
  EXPECT_EQ(Rows(w), "111111");
  ObjectID x = Inclusion("1011010001");
  cut.header.target = x;
  cut.selection = Selection(x, {{2, 3}, {6, 7}});
  ASSERT_EQ(OMSendMessage(&cut.header), kOMDone);
  EXPECT_EQ(Rows(x), "110001");

  ObjectID y = Inclusion("1100");
  ReorderRowsMessage reorder = Msg<ReorderRowsMessage>(y, kColReorderRows);
  reorder.count = 3;
  reorder.rows = NewHandle(12);
  // Each entry names the old row that the new row takes: new row 1 gets old row 3, new row 2 gets
  // old row 1, new row 3 gets old row 4.
  const UInt32 order[3] = {3, 1, 4};
  std::memcpy(*reorder.rows, order, 12);
  ASSERT_EQ(OMSendMessage(&reorder.header), kOMDone);
  EXPECT_EQ(Rows(y), "0100");  // row 4 lies after the count and is excluded
  reorder.count = 5;
  // A count above the variable's four rows is refused, and the rows stay as they were.
  EXPECT_EQ(OMSendMessage(&reorder.header), kVarNoElement);
  DisposeHandle(reorder.rows);

  RowEditMessage clear = Msg<RowEditMessage>(y, kColClearRows);
  EXPECT_EQ(OMSendMessage(&clear.header), 6);
  insert.header.target = y;
  insert.source = y;
  insert.count = 1;
  insert.afterRow = 0;
  EXPECT_EQ(OMSendMessage(&insert.header), 6);
  // The insert answered 6 yet took place: one included row now stands before "0100". That the rest
  // is unchanged also shows that the clear left the bits alone.
  EXPECT_EQ(Rows(y), "10100");
}

TEST_F(InclusionTest, StoredFormKeepsTheBitsAndAttributesAreRefused) {
  ObjectID v = Inclusion("0110000001");
  ASSERT_EQ(Store(v), kOMDone);
  (void)StreamBytes();
  ObjectID back = 0;
  // StreamBytes was called for its rewind alone; without it Load would start reading behind the
  // stored form.
  ASSERT_EQ(Load(kTInclusionVariableClass, &back), kOMDone);
  EXPECT_EQ(Rows(back), "0110000001");
  // Ten rows at one bit each round up to two bytes.
  EXPECT_EQ(GetHandleSize(GetInclusionBitmap(back)), 2);
  const VariableAttributes a{kDoubleType, 0, kAppearanceContinuous, 2, 0};
  EXPECT_EQ(qimSetVariableAttributes(v, &a), kOMNotHandled);
  EXPECT_EQ(Text(v, 2), "1");
}

TEST_F(InclusionTest, EditsUndoAndRedo) {
  ObjectID v = Inclusion("1111");
  ObjectID t = Transact([&] {
    SetNumber(v, 2, 0);
    EXPECT_EQ(SetVariableRowCount(v, 6), kOMDone);
  });
  EXPECT_EQ(Rows(v), "101111");
  // Both edits lie in one transaction, so a single undo restores the value and the row count.
  // Undoing the redo applies them again and yields a further transaction, which the test must
  // dispose.
  ObjectID redo = Undo(t);
  EXPECT_EQ(Rows(v), "1111");
  ObjectID again = Undo(redo);
  EXPECT_EQ(Rows(v), "101111");
  OMDisposeObject(&again);
  ASSERT_EQ(IncludeAllRows(v), noErr);
  EXPECT_EQ(Rows(v), "111111");
}

/* A block of rows in one message (as a criteria's evaluation stores it)
   must leave the bits that setting each row would: rows outside the
   bounds passed over, partial bytes at either end kept, missing and zero
   values of any type excluding, one value for every row with a step of 0. */
TEST_F(InclusionTest, RowsSetByBlocksAreTheRowsSetOneByOne) {
  auto truth = [](SInt16 x) {
    Finger f;
    ClearFinger(&f);
    f.type = kShortType;
    std::memcpy(f.value, &x, sizeof x);
    return f;
  };
  auto real = [](double x) {
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    std::memcpy(f.value, &x, sizeof x);
    return f;
  };
  // The pool mixes two types, zeros of either sign, a missing value, negative numbers and a
  // fraction, so a block has to judge each value by its own type.
  const std::vector<Finger> pool = {truth(1), truth(0),     truth(-32768), truth(5),  truth(-1),
                                    real(0),  real(-0.0),   real(kMissing), real(0.25), real(-3)};
  struct Case {
    SInt32 first, count;
    UInt32 step;
  };
  // Against 21 rows, the cases cover bounds inside a byte (3 to 15), exactly one byte (9 to 16), a
  // start before row 1, an end past the last row, a block wholly outside, and a count of 0.
  const Case cases[] = {{1, 21, 1}, {3, 13, 1}, {9, 8, 1}, {-2, 8, 1}, {17, 10, 1}, {22, 4, 1},
                        {2, 18, 0}, {1, 21, 0}, {6, 2, 0},  {-5, 40, 0}, {4, 0, 1}};
  const std::string start = "101100111010110011101";
  for (const Case& c : cases) {
    for (size_t pick = 0; pick < (c.step == 0 ? pool.size() : 3); ++pick) {
      // At least one value is made even for a count of 0, so that values[0] exists.
      std::vector<Finger> values(size_t(std::max(c.count, 1)));
      for (size_t i = 0; i < values.size(); ++i) values[i] = pool[(i * 7 + pick * 3 + i / 3) % pool.size()];
      if (c.step == 0) values[0] = pool[pick];
      const ObjectID byRows = Inclusion(start), byBlock = Inclusion(start);
      for (SInt32 r = 0; r < c.count; ++r) {
        // A row before the first turns into a huge unsigned index and so lies outside as well. The
        // status is ignored because such rows are expected to fail. Values are still used up: from
        // row -2, row 1 takes values[3].
        const UInt32 index[4] = {UInt32(c.first + r), 0, 0, 0};
        SendVariableSetValue(byRows, &values[size_t(r) * c.step], 1, index);
      }
      RowValuesMessage m{};
      m.header.target = byBlock;
      m.header.code = kColSetRowValues;
      m.firstRow = c.first;
      m.count = c.count;
      m.values = values.data();
      m.step = c.step;
      EXPECT_EQ(OMSendMessage(&m.header), kOMNotHandled) << "a change being recorded goes row by row";
      // The same message is accepted only now, between the begin and the end of a bulk change.
      ASSERT_EQ(BeginVariableBulkChange(byBlock, 0), noErr);
      EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
      ASSERT_EQ(EndVariableBulkChange(byBlock), noErr);
      EXPECT_EQ(Rows(byBlock), Rows(byRows)) << "rows " << c.first << " + " << c.count << ", step " << c.step
                                             << ", values " << pick;
    }
  }
}

/* Including every row is one change of the whole variable: undone, the
   exclusions come back. */
TEST_F(InclusionTest, IncludingEveryRowUndoes) {
  ObjectID v = Inclusion("0110100001111010011");
  ObjectID t = Transact([&] { EXPECT_EQ(IncludeAllRows(v), noErr); });
  EXPECT_EQ(Rows(v), "1111111111111111111");
  ObjectID redo = Undo(t);
  EXPECT_EQ(Rows(v), "0110100001111010011");
  OMDisposeObject(&redo);
  ObjectID empty = Keep(OMNewObject(kTInclusionVariableClass, 0));
  // A variable without rows has nothing to include, and that counts as success.
  EXPECT_EQ(IncludeAllRows(empty), noErr);
}

TEST_F(InclusionTest, DisposingTheVariableKeepsTheCriteriaThatFillsIt) {
  ObjectID criteria = Column(kShortType, {1});
  // This variable is not kept, since the test disposes it itself. The criteria is merely its data
  // source and must outlive it; Column has kept it for TearDown.
  ObjectID v = OMNewObject(kTInclusionVariableClass, 0);
  SetVariablesDataSource(v, criteria);
  SetVariablesCalcState(v, kCalcOnChange);
  OMDisposeObject(&v);
  EXPECT_TRUE(OMObjectIsReallyHere(criteria));
}

}  // namespace
}  // namespace dstest
