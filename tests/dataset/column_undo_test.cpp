/*
** Undo and redo of variable and column edits through transactions: every
** row edit and every cell edit comes back exactly, values and caches alike,
** and the records are read back only from sound blocks.
*/
#include <functional>
#include <ostream>

#include "om_changes.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "tests/dataset/dataset_fixture.h"

namespace dstest {
namespace {

/* What a column shows: its type, values, summaries and level names over
   all and over included rows. Reading it builds any stale cache, so a
   cache left valid by mistake after an undo shows up as a difference. */
struct Look {
  // Numbers are kept as Comparable() gives them, so the defaulted == below also holds for two
  // looks with missing values in the same rows.
  UInt32 type = 0;
  std::vector<double> values;
  // Seven numbers for all rows, then the same seven for the included rows, in the order AddBlock
  // pushes them.
  std::vector<double> stats;
  // For each row set, a "#count" entry and then the names. With 2 levels over all rows and 1 over
  // included rows it reads "#2", a, b, "#1", a.
  std::vector<std::string> levels;
  bool operator==(const Look&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Look.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Look& l, std::ostream* os) {
  *os << "type " << l.type << "; values";
  for (double x : l.values) *os << ' ' << x;
  *os << "; stats";
  for (double x : l.stats) *os << ' ' << x;
  *os << "; levels";
  for (const std::string& s : l.levels) *os << " '" << s << "'";
}

/* Missing values and undefined moments compare equal to each other. */
double Comparable(double x) { return std::isnan(x) ? -1e300 : x; }

// Appends in a fixed order; two looks are compared position by position, so a field added here
// simply lengthens both sides. Undefined moments pass through Comparable, since a NaN would differ
// even from itself.
void AddBlock(const UnivariateBlock& b, std::vector<double>* out) {
  for (double x : {b.mean, b.variance, b.range, b.sum, b.sumOfSquares, double(b.count), double(b.missingCount)}) {
    out->push_back(Comparable(x));
  }
}

class ColumnUndoTest : public DataTest {
 public:
  using DataTest::Column;
  using DataTest::Numbers;

  // Reads through the public calls only, in the order type, values, summaries, levels. It may be
  // called at any point between edits, inside or outside a transaction, and each call leaves the
  // caches built for the edit that follows.
  static Look LookAt(ObjectID v) {
    Look l;
    l.type = GetVariableDataType(v);
    for (double x : DataTest::Numbers(v)) l.values.push_back(Comparable(x));
    Handle h = GetVariablesUnivariates(v);
    EXPECT_NE(h, nullptr);
    if (h != nullptr) {
      UnivariateStats s;
      // The record is copied out of the handle's block, so no pointer into that block is held
      // while the vectors grow and later calls run.
      std::memcpy(&s, *h, sizeof s);
      AddBlock(s.all, &l.stats);
      AddBlock(s.included, &l.stats);
    }
    for (SInt32 set : {kAllRows, kIncludedRows}) {
      const SInt16 n = GetVariableNumLevels(v, UInt8(set));
      // The count goes in as an entry of its own, so the same names divided otherwise between the
      // two row sets do not compare equal.
      l.levels.push_back("#" + std::to_string(n));
      for (SInt16 level = 1; level <= n; ++level) {
        Str255 text;
        ReturnLevelName(v, set, level, text);
        // A Str255 holds its length in byte 0 and its characters from byte 1, with no closing
        // zero; the length must be passed on.
        l.levels.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
      }
    }
    return l;
  }

  // Returns the open transaction, which the caller ends and disposes. It uses EXPECT because
  // ASSERT can only stand in functions that return void; after a failure the id may still be 0.
  ObjectID Begin() {
    ObjectID t = 0;
    EXPECT_EQ(OMBeginTransaction(nbtest::PStr("Edit"), &t), kOMDone);
    return t;
  }

  /* Runs the edit in a transaction, then undoes it and undoes the undo,
     checking the column before, after, undone and redone. */
  void UndoRedo(ObjectID column, const std::function<void()>& edit) {
    // This first look also builds the summaries and levels, so the edit starts from valid caches
    // and has to put them out of date itself.
    const Look before = LookAt(column);
    ObjectID t = Begin();
    edit();
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
    const Look after = LookAt(column);
    // An edit that changed nothing would let the undo check below pass without testing anything.
    ASSERT_NE(after, before);
    ObjectID redo = 0;
    // Undoing hands back a second transaction that holds the way forward again. Undoing that one
    // is the redo, and it hands back a third.
    ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
    EXPECT_EQ(LookAt(column), before);
    ObjectID again = 0;
    ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
    EXPECT_EQ(LookAt(column), after);
    // All three transactions belong to this method. The ids start at 0, and one that was never
    // filled in is passed over.
    for (ObjectID* o : {&t, &redo, &again}) {
      if (*o != 0) OMDisposeObject(o);
    }
  }

  OMStatus Send(OMMessage* m) { return OMSendMessage(m); }

  // Rows count from 1, and an `after` of 0 stands ahead of row 1. Without a source the new rows
  // are missing; with one, `count` rows are taken from source row `from` on.
  OMStatus Insert(ObjectID column, SInt32 count, SInt32 after, ObjectID source = 0, SInt32 from = 1) {
    InsertRowsMessage m{};
    m.header.target = column;
    m.header.code = kColInsertRows;
    m.source = source;
    m.firstSourceRow = from;
    m.count = count;
    m.afterRow = after;
    return Send(&m.header);
  }

  /* 1784-1787; the new variable, kept for the fixture to dispose. */
  ObjectID EditRows(ObjectID column, SInt32 code, const std::vector<std::pair<SInt32, SInt32>>& ranges) {
    RowEditMessage m{};
    m.header.target = column;
    m.header.code = code;
    m.selection = Selection(column, ranges);
    EXPECT_EQ(Send(&m.header), kOMDone);
    // An edit that makes no new variable leaves the field at the 0 set by m{}, and that 0 is
    // returned without being handed to Keep.
    return m.newVariable == 0 ? 0 : Keep(m.newVariable);
  }

  // The selected rows take their values from the source, or become missing when the source is 0.
  // With `repeat` set, a source shorter than the selection starts again: 2 values serve the 5 rows
  // of {2,4} and {8,9}.
  OMStatus Fill(ObjectID column, const std::vector<std::pair<SInt32, SInt32>>& ranges, ObjectID source, UInt8 repeat) {
    FillRowsMessage m{};
    m.header.target = column;
    m.header.code = kColFillRows;
    m.selection = Selection(column, ranges);
    m.source = source;
    m.repeat = repeat;
    return Send(&m.header);
  }

  // The order travels as a handle of 4-byte row numbers, and the orders used here name each of the
  // ten rows once. The handle stays the sender's and is disposed once the message has been
  // answered, whatever the status.
  OMStatus Reorder(ObjectID column, const std::vector<UInt32>& order) {
    Handle h = NewHandle(Size(order.size() * 4));
    std::memcpy(*h, order.data(), order.size() * 4);
    ReorderRowsMessage m{};
    m.header.target = column;
    m.header.code = kColReorderRows;
    m.count = SInt32(order.size());
    m.rows = h;
    OMStatus status = Send(&m.header);
    DisposeHandle(h);
    return status;
  }
};

TEST_F(ColumnUndoTest, EveryRowEditIsUndoneAndRedoneWithItsCaches) {
  // Ten rows with a missing one at row 3 and with 1 and 4 each present twice, so the level list is
  // shorter than the nine values counted.
  const std::vector<double> start = {4, 1, kMissing, 9, 1, 16, 2.5, 4, 7, 3};
  struct Case {
    const char* name;
    std::function<void(ColumnUndoTest*, ObjectID)> edit;
  };
  const std::vector<Case> cases = {
      {"cells one by one", [](ColumnUndoTest*, ObjectID c) {
         // Row 9 goes from 7 to missing and row 3 from missing to 5. The count of values stays at
         // nine, so only the other summaries and the levels can give away a stale cache.
         SetNumber(c, 2, 40);
         SetNumber(c, 9, kMissing);
         SetNumber(c, 3, 5);
         SetNumber(c, 2, 41);  // a cell written twice keeps its first old value
       }},
      {"insert missing rows", [](ColumnUndoTest* t, ObjectID c) { EXPECT_EQ(t->Insert(c, 3, 4), kOMDone); }},
      {"insert from a source", [](ColumnUndoTest* t, ObjectID c) {
         // The two rows taken from source row 2 on are 200 and 300; they go in ahead of row 1.
         ObjectID s = t->Column(kDoubleType, {100, 200, 300});
         EXPECT_EQ(t->Insert(c, 2, 0, s, 2), kOMDone);
       }},
      {"grow the shape", [](ColumnUndoTest*, ObjectID c) { EXPECT_EQ(SetVariableRowCount(c, 14), kOMDone); }},
      {"shrink the shape", [](ColumnUndoTest*, ObjectID c) { EXPECT_EQ(SetVariableRowCount(c, 6), kOMDone); }},
      {"cut ranges", [](ColumnUndoTest* t, ObjectID c) { t->EditRows(c, kColCutRows, {{2, 3}, {6, 8}}); }},
      {"cut scattered rows", [](ColumnUndoTest* t, ObjectID c) {
         // Single rows, including the first and the last, so the pieces to put back lie at both
         // ends as well as inside.
         t->EditRows(c, kColCutRows, {{1, 1}, {4, 4}, {10, 10}});
       }},
      {"delete rows", [](ColumnUndoTest* t, ObjectID c) { t->EditRows(c, kColDeleteRows, {{5, 9}}); }},
      {"clear", [](ColumnUndoTest* t, ObjectID c) { t->EditRows(c, kColClearRows, {{1, 2}, {7, 10}}); }},
      {"fill repeating a source", [](ColumnUndoTest* t, ObjectID c) {
         ObjectID s = t->Column(kDoubleType, {-1, -2});
         EXPECT_EQ(t->Fill(c, {{2, 4}, {8, 9}}, s, 1), kOMDone);
       }},
      {"fill with missing", [](ColumnUndoTest* t, ObjectID c) { EXPECT_EQ(t->Fill(c, {{1, 10}}, 0, 0), kOMDone); }},
      {"reorder", [](ColumnUndoTest* t, ObjectID c) {
         EXPECT_EQ(t->Reorder(c, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), kOMDone);
       }},
      {"change to levels", [](ColumnUndoTest*, ObjectID c) {
         // The data type itself changes here, so the undo has to bring back the element form and
         // not only the numbers.
         SetVariableAttributeFields(c, kEnumType, 0, kAppearanceNominal, 0, 0);
       }},
      {"cells around a cut", [](ColumnUndoTest* t, ObjectID c) {
         // Row numbers shift between the writes. After the cut of rows 3 and 4, row 5 is the
         // former row 7, so 60 replaces 2.5; the insert then makes a new row 3, which takes 70.
         // The records only fit if they are undone last to first.
         SetNumber(c, 1, 50);
         t->EditRows(c, kColCutRows, {{3, 4}});
         SetNumber(c, 5, 60);
         EXPECT_EQ(t->Insert(c, 1, 2), kOMDone);
         SetNumber(c, 3, 70);
       }},
      {"cells around a reorder", [](ColumnUndoTest* t, ObjectID c) {
         // Row 1 is written on both sides of the reorder. The first write replaces 4; the swap
         // then brings the old row 2 there, so the second replaces 1. Both old values are needed,
         // and a single record for row 1 would lose one.
         SetNumber(c, 1, 50);
         EXPECT_EQ(t->Reorder(c, {2, 1, 3, 4, 5, 6, 7, 8, 9, 10}), kOMDone);
         SetNumber(c, 1, 60);
         SetNumber(c, 10, 61);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ObjectID c = Column(kDoubleType, start);
    // A failed ASSERT inside UndoRedo returns from that method only, so the remaining cases still
    // run, each on a fresh column.
    UndoRedo(c, [&] { k.edit(this, c); });
  }
}

TEST_F(ColumnUndoTest, TextColumnRowEditsComeBack) {
  ObjectID c = TextColumn({"pear", "apple", "", "fig", "apple"});
  // Asks for the row count at each call, because the column has five rows before the edit and four
  // after it.
  auto texts = [&] {
    std::vector<std::string> out;
    for (SInt32 r = 1; r <= GetVariableRowCount(c); ++r) out.push_back(Text(c, r));
    return out;
  };
  const auto before = texts();
  ObjectID t = Begin();
  // Leaves "", "fig", "apple". Row 1, the empty text, then becomes "kiwi", and the insert after
  // row 3 adds an empty row at the end.
  EditRows(c, kColCutRows, {{1, 2}});
  SetText(c, 1, "kiwi");
  ASSERT_EQ(Insert(c, 1, 3), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  const auto after = texts();
  EXPECT_EQ(after, (std::vector<std::string>{"kiwi", "fig", "apple", ""}));
  ObjectID redo = 0, again = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(texts(), before);
  // "pear", "apple" and "fig": the repeated "apple" counts once and the empty text is no level.
  EXPECT_EQ(GetVariableNumLevels(c, 0), 3);
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  EXPECT_EQ(texts(), after);
  for (ObjectID* o : {&t, &redo, &again}) OMDisposeObject(o);
}

TEST_F(ColumnUndoTest, ElementOfATableAndIncidentalsComeBack) {
  ObjectID table = Keep(OMNewObject(kTVariableClass, 0));
  SetVariableAttributeFields(table, kDoubleType, 0, kAppearanceContinuous, 2, 0);
  // Both subscripts start at 1 and run to 2 and 3, which makes six elements.
  const SInt32 upper[2] = {2, 3}, lower[2] = {1, 1};
  VariableShapeAddressMessage shape{};
  shape.header.target = table;
  shape.header.code = kVarSetShapeByAddress;
  shape.dimensionCount = 2;
  shape.upper = upper;
  shape.lower = lower;
  ASSERT_EQ(OMSendMessage(&shape.header), kOMDone);
  // Writes *x to element (i, j), or reads the element when x is null. The finger is declared as
  // double before the message, so the eight bytes copied in match its type, and it is converted
  // before it is disposed.
  auto element = [&](SInt32 i, SInt32 j, double* x) {
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    const SInt32 at[2] = {i, j};
    VariableValueAtMessage m{};
    m.header.target = table;
    m.header.code = x == nullptr ? kVarGetValueAt : kVarSetValueAt;
    m.value = &f;
    m.indexCount = 2;
    m.indexes = at;
    if (x != nullptr) std::memcpy(f.value, x, 8);
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    double out = 0;
    ConvertType(&f, &out);
    DisposeFinger(&f);
    return out;
  };
  double one = 1, seven = 7, eight = 8;
  element(1, 1, &one);
  element(2, 3, &seven);
  // The data source and a calc state of 2 are set before the transaction opens, so the undo has
  // something other than 0 to return to.
  ObjectID source = Column(kDoubleType, {1});
  SetVariablesDataSource(table, source);
  SetVariablesCalcState(table, 2);

  ObjectID t = Begin();
  element(2, 3, &eight);
  element(1, 1, &eight);
  SetVariablesCalcState(table, 0);
  SetVariablesDataSource(table, 0);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(element(2, 3, nullptr), 7);
  EXPECT_EQ(element(1, 1, nullptr), 1);
  EXPECT_EQ(GetVariablesCalcState(table), 2u);
  EXPECT_EQ(GetVariablesDataSource(table), source);
  OMDisposeObject(&t);
  OMDisposeObject(&redo);
}

TEST_F(ColumnUndoTest, NoRecordOutsideATransactionOrUnderASnapshot) {
  ObjectID c = Column(kDoubleType, {1, 2, 3});
  SetNumber(c, 1, 10);  // no transaction: nothing to record, nothing fails
  ObjectID t = Begin();
  // Announces the whole column as changing before the first write. The old state has to be taken
  // at this moment; after the writes below it would already hold 20 and 30.
  ASSERT_EQ(OMImChanging(c, kChangeOtherEdit), kOMDone);
  SetNumber(c, 2, 20);
  SetNumber(c, 3, 30);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  // Row 1 keeps its 10, as that write came before the transaction, while rows 2 and 3 return to
  // their old values.
  EXPECT_EQ(Numbers(c), (std::vector<double>{10, 2, 3}));
  OMDisposeObject(&t);
  OMDisposeObject(&redo);
}

/* Records written and read back in plain mode, and damaged blocks refused. */
TEST_F(ColumnUndoTest, RecordsReadBackOnlyFromSoundBlocks) {
  ObjectID c = Column(kDoubleType, {1, 2, 3, 4, 5, 6});
  // The change object is made by hand and belongs to no transaction, so its stored form can be
  // examined alone.
  ObjectID change = OMNewObject(kTDataVariableChangeClass, 0);
  ChangeInfoMessage info{};
  info.header.target = change;
  info.header.code = kChangeSet;
  info.object = c;
  info.kind = kChangeOtherEdit;
  info.flag = kChangeNeverSnapshot;
  ASSERT_EQ(OMSendMessage(&info.header), kOMDone);
  ColumnChangeMessage set{};
  set.header.target = change;
  set.header.code = kColumnChangeFilled;
  // Two separate ranges, each of two rows, so both the order within a range and the order between
  // ranges can be damaged below.
  set.first = Selection(c, {{1, 2}, {5, 6}});
  set.second = c;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  ASSERT_EQ(Store(change), kOMDone);
  const std::string good = StreamBytes();
  OMDisposeObject(&change);
  // The highest damage offset is 24 and four bytes are written there, so this also keeps the
  // writes below inside the string.
  ASSERT_GE(good.size(), 32u);
  EXPECT_EQ(nble::GetU32(reinterpret_cast<const UInt8*>(good.data()) + 8), 2u);  // two ranges follow

  struct Damage {
    const char* name;
    size_t at;
    UInt32 value;
    OMStatus expected;
  };
  // The ranges lie as first and last row from byte 16: 1, 2, 5, 6 at 16, 20, 24 and 28. A 1 at 24
  // starts the second range before the first has ended; a 0 at 20 ends the first before it starts.
  const Damage damages[] = {
      {"sound", 0, 0x00010001, kOMDone},
      {"tag", 0, 0x00020001, kOMWrongRecordVersion},
      {"operation", 4, 9, kOMWrongRecordVersion},
      {"ranges out of order", 24, 1, kOMWrongRecordVersion},
      {"range backwards", 20, 0, kOMWrongRecordVersion},
      {"more ranges than the stream", 8, 0x0FFFFFFF, eofErr},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    // Each case damages a fresh copy, so there is one wrong field at a time. The "sound" case must
    // load, which shows that the refusals come from the damage and not from the way the block is
    // read back.
    std::string bytes = good;
    nble::PutU32(reinterpret_cast<UInt8*>(bytes.data()) + d.at, d.value);
    ResetStream(bytes);
    ObjectID back = 0;
    const OMStatus status = Load(kTDataVariableChangeClass, &back);
    if (d.expected == kOMDone) {
      EXPECT_EQ(status, kOMDone);
    } else {
      EXPECT_NE(status, kOMDone);
      // For a count beyond the stream any failure will do; the other cases must give their exact
      // status.
      if (d.expected != eofErr) {
        EXPECT_EQ(status, d.expected);
      }
    }
  }
}

/* A million doubles edited cell by cell, inserted into and cut in one
   transaction; undo and redo give the values and summaries back. */
TEST_F(ColumnUndoTest, MillionRowColumnKeepsValuesAndSummaries) {
  constexpr SInt32 kRows = 1'000'000;
  ObjectID c = Keep(OMNewObject(kTDataVariableClass, 0));
  SetVariableAttributeFields(c, kDoubleType, 0, kAppearanceContinuous, 2, 0);
  ASSERT_EQ(SetVariableRowCount(c, kRows), kOMDone);
  // Copies the data as it lies in the handle, eight bytes a row, so a changed row count shows up
  // as a changed size.
  auto raw = [&] {
    Handle h = ReturnVariablesDataHandle(c);
    const double* p = reinterpret_cast<const double*>(*h);
    return std::vector<double>(p, p + GetHandleSize(h) / 8);
  };
  {
    // Fills the block directly, which is quick for a million rows but tells the column nothing.
    // The SetNumber below writes the 0 that row 1 already holds, just to make the change known.
    Handle h = ReturnVariablesDataHandle(c);
    double* p = reinterpret_cast<double*>(*h);
    for (SInt32 i = 0; i < kRows; ++i) p[i] = double(i % 997) * 0.25;
    SetNumber(c, 1, 0);  // marks every cache out of date
  }
  // The reference totals are worked out apart from the column's own cache. The values are
  // multiples of a quarter, which a double holds exactly.
  auto summary = [&](const std::vector<double>& x) {
    long double sum = 0, squares = 0;
    for (double v : x) {
      sum += v;
      squares += (long double)v * v;
    }
    return std::make_pair(double(sum), double(squares));
  };
  auto cached = [&] {
    UnivariateStats s;
    std::memcpy(&s, *GetVariablesUnivariates(c), sizeof s);
    return std::make_tuple(s.all.count, double(s.all.sum), double(s.all.sumOfSquares), s.included.count);
  };
  const std::vector<double> before = raw();
  const auto beforeCache = cached();
  ASSERT_EQ(std::get<0>(beforeCache), kRows);

  ObjectID t = Begin();
  // Touches rows 1, 998, 1995 and so on up to 999,992: 1004 cells, each holding 0 before, since i
  // % 997 is 0 there.
  for (SInt32 row = 1; row <= kRows; row += 997) SetNumber(c, row, -double(row));
  ASSERT_EQ(Insert(c, 5000, kRows / 2), kOMDone);
  // The row numbers are those after the insert. The column then has 1,005,000 rows, so the second
  // range takes 100 rows from inside it and not its end.
  EditRows(c, kColCutRows, {{10, 2009}, {kRows - 99, kRows}});
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  const std::vector<double> after = raw();
  ASSERT_EQ(after.size(), size_t(kRows + 5000 - 2000 - 100));
  const auto afterCache = cached();
  EXPECT_EQ(std::get<0>(afterCache), kRows + 5000 - 2000 - 100 - 5000);  // the inserted rows are missing

  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  const std::vector<double> undone = raw();
  ASSERT_EQ(undone.size(), before.size());
  EXPECT_EQ(0, std::memcmp(undone.data(), before.data(), before.size() * 8));
  // The summaries must match to the last bit, whereas the comparison with the separate totals
  // below allows for rounding.
  EXPECT_EQ(cached(), beforeCache);
  const auto [sum, squares] = summary(before);
  EXPECT_NEAR(std::get<1>(cached()), sum, 1e-9 * sum);
  EXPECT_NEAR(std::get<2>(cached()), squares, 1e-9 * squares);

  ObjectID again = 0;
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  const std::vector<double> redone = raw();
  ASSERT_EQ(redone.size(), after.size());
  EXPECT_EQ(0, std::memcmp(redone.data(), after.data(), after.size() * 8));  // missing values compare by bits
  EXPECT_EQ(cached(), afterCache);
  for (ObjectID* o : {&t, &redo, &again}) OMDisposeObject(o);
}

}  // namespace
}  // namespace dstest
