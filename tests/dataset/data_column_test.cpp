/*
** Data columns: the one-dimensional shape, row edits through variable
** selections, the change to levels, and the selections themselves.
*/
#include "foundation/finger_values.h"
#include "platform/little_endian.h"
#include "string_store.h"
#include "tests/dataset/dataset_fixture.h"

namespace dstest {
namespace {

using ColumnTest = DataTest;

// Each value equals its original row number, so after an edit the numbers left in a column show
// which rows stayed and which moved. Seq(5) gives 1, 2, 3, 4, 5, and Seq(0) an empty vector.
std::vector<double> Seq(int n) {
  std::vector<double> v;
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

// Sends one row edit and hands back two results: the status through the pointer and the new
// variable as the return value. The message starts zeroed, so the return is 0 unless the receiver
// fills in newVariable. Tests that get a variable pass it to Keep.
ObjectID Edit(ObjectID column, SInt32 code, ObjectID selection, OMStatus* status) {
  RowEditMessage m{};
  m.header.target = column;
  m.header.code = code;
  m.selection = selection;
  *status = OMSendMessage(&m.header);
  return m.newVariable;
}

// Copies the ranges out as pairs so that they can be compared with a literal list. The handle is
// only read here and not disposed, unlike the list handles the tests allocate themselves.
std::vector<std::pair<SInt32, SInt32>> Ranges(ObjectID selection) {
  SInt32 n = 0;
  Handle h = nullptr;
  EXPECT_EQ(GetVariableSelectionRanges(selection, &n, &h), kOMDone);
  std::vector<std::pair<SInt32, SInt32>> out;
  for (SInt32 i = 0; i < n; ++i) {
    const RowRange& r = reinterpret_cast<const RowRange*>(*h)[i];
    out.emplace_back(r.first, r.last);
  }
  return out;
}

TEST_F(ColumnTest, OnlyOneDimensionFromRowOneIsTaken) {
  ObjectID v = Column(kDoubleType, {1, 2});
  VariableShapeMessage m{};
  m.header.target = v;
  m.header.code = kVarSetShape;
  m.dimensionCount = 2;
  // The upper bound of 3 differs from the column's two rows, so a shape taken by mistake would
  // show up in the final check of the values.
  m.upper[0] = m.upper[1] = 3;
  m.lower[0] = m.lower[1] = 1;
  EXPECT_EQ(OMSendMessage(&m.header), kOMNotHandled);
  m.dimensionCount = 1;
  // With the dimension count now 1, the lower bound of 0 is what is left to refuse. Rows are
  // numbered from 1.
  m.lower[0] = 0;
  EXPECT_EQ(OMSendMessage(&m.header), kOMNotHandled);
  EXPECT_EQ(Numbers(v), (std::vector<double>{1, 2}));
}

// afterRow runs from 0, which puts the new rows before row 1, to the row count, which appends
// them. Without a source the new rows are missing values. With one, firstSourceRow 2 and count 3
// take 80, 90 and 100 from the short column and store them as doubles in the target.
TEST_F(ColumnTest, InsertedRowsFollowTheRowAfterWhichTheyGo) {
  struct Case {
    SInt32 after;
    ObjectID source;
    std::vector<double> expected;
  };
  ObjectID source = Column(kShortType, {70, 80, 90, 100});
  const Case cases[] = {
      {0, 0, {kMissing, kMissing, kMissing, 1, 2, 3, 4, 5}},
      {2, 0, {1, 2, kMissing, kMissing, kMissing, 3, 4, 5}},
      {5, 0, {1, 2, 3, 4, 5, kMissing, kMissing, kMissing}},
      {1, source, {1, 80, 90, 100, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    ObjectID v = Column(kDoubleType, Seq(5));
    InsertRowsMessage m{};
    m.header.target = v;
    m.header.code = kColInsertRows;
    m.source = c.source;
    m.firstSourceRow = 2;
    m.count = 3;
    m.afterRow = c.after;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone) << c.after;
    std::vector<double> got = Numbers(v);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // A missing value is a NaN, which never compares equal, not even to itself, so it needs its
      // own test.
      if (std::isnan(c.expected[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << c.after << " row " << i + 1;
      } else {
        EXPECT_EQ(got[i], c.expected[i]) << c.after << " row " << i + 1;
      }
    }
  }
  ObjectID v = Column(kDoubleType, Seq(2));
  InsertRowsMessage bad{};
  bad.header.target = v;
  bad.header.code = kColInsertRows;
  bad.count = 1;
  // In a column of two rows, 2 would still append; 3 is the first position to be refused.
  bad.afterRow = 3;
  EXPECT_EQ(OMSendMessage(&bad.header), kOMNotHandled);
}

// The steps build on each other: v and t keep the result of each edit, so the row numbers in a
// later selection refer to the column as the earlier edits left it.
TEST_F(ColumnTest, CutClearCopyAndDeleteMoveTheSelectedRows) {
  ObjectID v = Column(kLongType, Seq(10));
  Str255 name;
  nbtest::SetPascal(name, "weight");
  ASSERT_EQ(SetVariableName(v, name), kOMDone);
  OMStatus status;
  // Both ranges are numbered before anything is removed. Taking out 2-3 does not shift 6-7, so the
  // cut holds 2, 3, 6, 7 and not values from further down.
  ObjectID cut = Keep(Edit(v, kColCutRows, Selection(v, {{2, 3}, {6, 7}}), &status));
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(Numbers(v), (std::vector<double>{1, 4, 5, 8, 9, 10}));
  EXPECT_EQ(Numbers(cut), (std::vector<double>{2, 3, 6, 7}));
  EXPECT_EQ(GetVariableDataType(cut), kLongType);

  // The range {0, 0} stands for every row, here the six left by the first cut.
  ObjectID all = Keep(Edit(v, kColCutRows, Selection(v, {{0, 0}}), &status));
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(GetVariableRowCount(v), 0);
  Str255 got;
  GetVariableName(all, got);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got + 1), got[0]), "weight");  // a cut of every row keeps the name

  ObjectID t = TextColumn({"a", "b", "c", "d"});
  ObjectID cleared = Keep(Edit(t, kColClearRows, Selection(t, {{2, 3}}), &status));
  ASSERT_EQ(status, kOMDone);
  // Clearing empties rows 2 and 3 but keeps them in place, so the four texts join to "ad". The row
  // count of 4 checked after the copy confirms that no row went.
  EXPECT_EQ(Text(t, 1) + Text(t, 2) + Text(t, 3) + Text(t, 4), "ad");
  EXPECT_EQ(Text(cleared, 1) + Text(cleared, 2), "bc");

  // The ranges are given as row 4, then row 1, yet the copy comes out in row order, "a" before
  // "d".
  ObjectID copied = Keep(Edit(t, kColCopyRows, Selection(t, {{4, 4}, {1, 1}}), &status));
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(Text(copied, 1) + Text(copied, 2), "ad");
  EXPECT_EQ(GetVariableRowCount(t), 4);

  // Deleting makes no new variable, hence the 0. Rows 1 and 2 go, leaving the cleared row 3 and
  // the "d" of row 4 as the new rows 1 and 2.
  EXPECT_EQ(Edit(t, kColDeleteRows, Selection(t, {{1, 2}}), &status), 0u);
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(GetVariableRowCount(t), 2);
  EXPECT_EQ(Text(t, 2), "d");

  // A selection that reaches past the column is refused and changes nothing.
  Edit(t, kColCutRows, Selection(t, {{2, 5}}), &status);
  EXPECT_EQ(status, kVarNoElement);
  EXPECT_EQ(GetVariableRowCount(t), 2);
}

// Five rows, 2 to 6, are filled from a source of two. With repeat they become 10, 20, 10, 20, 10.
// Without it the source runs out after row 3, and rows 4 to 6 become missing instead of keeping
// their old 4, 5 and 6. Row 1 lies outside the selection and stays 1.
TEST_F(ColumnTest, FillRepeatsTheSourceOnlyWhenAsked) {
  ObjectID source = Column(kDoubleType, {10, 20});
  for (bool repeat : {true, false}) {
    ObjectID v = Column(kDoubleType, Seq(6));
    FillRowsMessage m{};
    m.header.target = v;
    m.header.code = kColFillRows;
    m.selection = Selection(v, {{2, 6}});
    m.source = source;
    m.repeat = repeat;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<double> got = Numbers(v);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 10);
    EXPECT_EQ(got[2], 20);
    if (repeat) {
      EXPECT_EQ((std::vector<double>{got[3], got[4], got[5]}), (std::vector<double>{10, 20, 10}));
    } else {
      EXPECT_TRUE(std::isnan(got[3]) && std::isnan(got[4]) && std::isnan(got[5]));
    }
  }
}

TEST_F(ColumnTest, ReorderMovesRowsAndChecksTheCount) {
  ObjectID t = TextColumn({"x", "y", "z"});
  ReorderRowsMessage m{};
  m.header.target = t;
  m.header.code = kColReorderRows;
  Handle order = NewHandle(12);
  // Entry i names the old row that moves to position i, so 3, 1, 2 turns x, y, z into z, x, y.
  // Read the other way round, as the new place of each old row, it would give y, z, x.
  const UInt32 rows[3] = {3, 1, 2};
  std::memcpy(*order, rows, 12);
  m.rows = order;
  // The list must name as many rows as the column has; two for three rows is refused before the
  // order is tried in full.
  m.count = 2;
  EXPECT_EQ(OMSendMessage(&m.header), kVarNoElement);
  m.count = 3;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(Text(t, 1) + Text(t, 2) + Text(t, 3), "zxy");
  // The count is right this time but row 4 does not exist. The text must still read "zxy", so a
  // refused order leaves no partial move behind.
  const UInt32 outside[3] = {1, 4, 2};
  std::memcpy(*order, outside, 12);
  EXPECT_EQ(OMSendMessage(&m.header), kVarNoElement);
  EXPECT_EQ(Text(t, 1) + Text(t, 2) + Text(t, 3), "zxy");
  DisposeHandle(order);
}

// Levels are numbered from 1 in ascending order of the distinct values, not in order of
// appearance: 2 becomes 1 and 5 becomes 2, although 5 comes first. The missing value becomes 0 and
// its row stays.
TEST_F(ColumnTest, ChangingToLevelsNumbersTheDistinctValues) {
  ObjectID v = Column(kDoubleType, {5, 2, 5, kMissing});
  SetVariableAttributeFields(v, kEnumType, 0, kAppearanceNominal, 0, 0);
  ASSERT_EQ(GetVariableDataType(v), kEnumType);
  EXPECT_EQ(Numbers(v).size(), 4u);
  Finger f;
  ClearFinger(&f);
  std::vector<int> levels;
  for (SInt32 r = 1; r <= 4; ++r) {
    ASSERT_EQ(GetValue(&f, v, UInt32(r), 0, nullptr), noErr);
    levels.push_back(f.value[1]);
  }
  EXPECT_EQ(levels, (std::vector<int>{2, 1, 2, 0}));
}

/* A span's cells hold the value bytes the row reader gives each row (a
   text cell the slot of the text it gives); rows past the last are left
   out of the span. */
TEST_F(ColumnTest, SpansGiveTheRowReadersValuesForAnyRangeOfRows) {
  // The columns cover two integer widths, doubles and text, each with five rows. The -0.0 is there
  // because a byte comparison tells it from 0.0, which == would not.
  const std::vector<double> numbers = {3, -7, kMissing, 32000, 12};
  const ObjectID columns[] = {Column(kShortType, numbers), Column(kLongType, numbers),
                              Column(kDoubleType, {1.5, -0.0, kMissing, 1e300, 0.1}),
                              TextColumn({"one", "", "three", "a\"quote", "five"})};
  struct Range {
    SInt32 first;
    SInt32 count;
    SInt32 given;
  };
  // The third number is how many of the asked rows exist. Rows 4 to 13 of five give 2, and a start
  // past the end gives 0 with noErr.
  const Range ranges[] = {{1, 5, 5}, {2, 3, 3}, {4, 10, 2}, {5, 1, 1}, {6, 2, 0}, {9, 3, 0}, {1, 0, 0}};
  for (ObjectID v : columns) {
    FastAccessMessage m{};
    m.header.target = v;
    m.header.code = kColFastAccess;
    // One message supplies the context and both readers, so the row reader can serve as the
    // reference for the span reader.
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    ASSERT_NE(m.spanReader, nullptr);
    const UInt32 type = GetVariableDataType(v);
    for (const Range& r : ranges) {
      ColumnRowSpan span{};
      ASSERT_EQ(m.spanReader(m.context, r.first, r.count, &span), noErr) << type << " " << r.first;
      EXPECT_EQ(span.dataType, type);
      EXPECT_EQ(span.width, VariableElementWidth(type));
      ASSERT_EQ(span.count, r.given) << type << " " << r.first << "+" << r.count;
      for (SInt32 k = 0; k < span.count; ++k) {
        Finger f;
        ClearFinger(&f);
        ASSERT_EQ(m.reader(m.context, r.first + k, &f), noErr);
        const UInt8* cell = span.values + size_t(k) * size_t(span.width);
        if (type == kTextType) {
          UInt32 slot = 0;
          // Copied by bytes, so the cell needs no particular alignment.
          std::memcpy(&slot, cell, sizeof slot);
          Str255 text = {0};
          // Slot 0 has no string to fetch; the text then keeps its zero length byte and compares
          // as empty.
          if (slot != 0) SSGetString(span.texts, slot, text);
          const auto* s = ValueOf<const unsigned char*>(&f);
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]),
                    s == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(s + 1), s[0]));
        } else {
          // Comparing bytes also lets missing doubles match, which a comparison of NaN values
          // would not.
          EXPECT_EQ(std::memcmp(cell, f.value, size_t(span.width)), 0) << type << " row " << r.first + k;
        }
        DisposeFinger(&f);
      }
    }
    ColumnRowSpan span{};
    // Row 0 and a negative count are errors, unlike a start past the last row, which gives an
    // empty span.
    EXPECT_EQ(m.spanReader(m.context, 0, 1, &span), paramErr);
    EXPECT_EQ(m.spanReader(m.context, 1, -1, &span), paramErr);
    /* A change of rows is seen by the next span. */
    ASSERT_EQ(SetVariableRowCount(v, 2), kOMDone);
    // The readers and context obtained before the change are used again without a new message.
    ASSERT_EQ(m.spanReader(m.context, 1, 5, &span), noErr);
    EXPECT_EQ(span.count, 2);
  }
  /* A column that is no block of values offers no spans. */
  ObjectID input = Keep(OMNewObject(kTInputColumnClass, 0));
  FastAccessMessage m{};
  m.header.target = input;
  m.header.code = kColFastAccess;
  OMSendMessage(&m.header);
  EXPECT_EQ(m.spanReader, nullptr);
}

TEST_F(ColumnTest, SelectionsKeepSortedDisjointRanges) {
  ObjectID v = Column(kShortType, std::vector<double>(20, 1));
  // Ranges that overlap are merged: 5-7 and 6-9 become 5-9. Ranges that merely touch, such as 1-2
  // and 3-4 below, stay apart.
  EXPECT_EQ(Ranges(Selection(v, {{5, 7}, {1, 2}, {6, 9}})),
            (std::vector<std::pair<SInt32, SInt32>>{{1, 2}, {5, 9}}));
  ObjectID touching = Selection(v, {{1, 2}, {3, 4}});
  EXPECT_EQ(Ranges(touching), (std::vector<std::pair<SInt32, SInt32>>{{1, 2}, {3, 4}}));
  EXPECT_EQ(Ranges(Selection(v, {{0, 0}})), (std::vector<std::pair<SInt32, SInt32>>{{1, 20}}));
  ObjectID s = Selection(v, {{8, 8}});
  // A last row before the first and a last row of 0 are both refused, and the selection keeps row
  // 8.
  EXPECT_EQ(SetVariableSelectionRanges(s, 4, 3), kOMNotHandled);
  EXPECT_EQ(SetVariableSelectionRanges(s, 5, 0), kOMNotHandled);
  EXPECT_EQ(Ranges(s), (std::vector<std::pair<SInt32, SInt32>>{{8, 8}}));

  Handle list = NewHandle(3 * sizeof(ObjectID));
  const ObjectID ids[3] = {touching, Selection(v, {{1, 10}}), Selection(v, {})};
  std::memcpy(*list, ids, sizeof ids);
  // The answer counts rows, not ranges: the first selection covers 4 rows in two ranges, the
  // second 10 in one.
  EXPECT_EQ(MaxSelectedRangeCount(3, list), 10);
  DisposeHandle(list);

  // Stored and read back; a stored range list that contradicts its count is
  // refused.
  ASSERT_EQ(Store(s), kOMDone);
  // Keeps the stored bytes for the damaged copy below, where the range count at byte 8 is raised
  // from 1 to 2 while only one range follows.
  std::string bytes = StreamBytes();
  ObjectID back = 0;
  ASSERT_EQ(Load(kTDataVariableSelectionClass, &back), kOMDone);
  EXPECT_EQ(Ranges(back), (std::vector<std::pair<SInt32, SInt32>>{{8, 8}}));
  nble::PutU32(bytes.data() + 8, 2);
  ResetStream(bytes);
  EXPECT_EQ(Load(kTDataVariableSelectionClass, &back), kOMWrongRecordVersion);
}

}  // namespace
}  // namespace dstest
