/*
** The data set: its column and row edits within their limits, criteria,
** compacts, the selection it keeps, undo and redo of every edit, and its
** stored part.
*/
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_set.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

using dstest::DataTest;
using nbtest::PStr;

// Each test works on ds_, a fresh data set that the object manager makes in SetUp. The helpers
// either send it one message and return the status, or read it back through the public calls.
// Snapshot gathers the whole visible state, so that a test can compare the sheet before and after
// an edit.
class DataSetTest : public DataTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the data set and any open
    // transactions live entirely inside it.
    DataTest::SetUp();
    ds_ = Keep(OMNewObject(kTDataSetClass, 0));
    // An id of 0 means that no object was made. A fatal failure here keeps the test body from
    // running at all.
    ASSERT_NE(ds_, 0u);
  }
  /* The reorder-rows message with the rows in their new order. */
  OMStatus ReorderRows(std::vector<UInt32> rows) {
    // Row numbers count from 1 and take 4 bytes each. Entry i names the old row that moves to
    // place i, so {3, 1, 2} turns 10, 20, 30 into 30, 10, 20.
    Handle order = NewHandle(Size(rows.size() * 4));
    std::memcpy(*order, rows.data(), rows.size() * 4);
    DSListMessage m{};
    m.header.target = ds_;
    m.header.code = kDSReorderRows;
    m.count = SInt32(rows.size());
    m.list = order;
    OMStatus status = OMSendMessage(&m.header);
    // The handle stays with this helper, which frees it whatever status the message gave.
    DisposeHandle(order);
    return status;
  }
  // A test that stops at a failed ASSERT between begin and end leaves its transaction open. The
  // loop disposes the top one until none is returned, and must do so before the base fixture goes.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    DataTest::TearDown();
  }

  ObjectID Num(const std::vector<double>& values) { return Column(kDoubleType, values); }

  // Positions as the tests use them: 0 puts the columns first, n puts them after column n, -1 puts
  // them at the very end, behind the input column, and -2 puts them just before the input column.
  OMStatus Tack(const std::vector<ObjectID>& vars, SInt32 position) {
    Handle h = NewHandle(Size(vars.size() * 4));
    for (size_t i = 0; i < vars.size(); ++i) reinterpret_cast<ObjectID*>(*h)[i] = vars[i];
    OMStatus status = TackVariablesOntoDataSet(ds_, SInt32(vars.size()), h, position);
    DisposeHandle(h);
    return status;
  }

  // Column numbers run from 1 to the count, both included. The input column is in the list as
  // well, so a sheet with two tacked columns gives three ids.
  std::vector<ObjectID> Columns() {
    std::vector<ObjectID> out;
    for (SInt32 c = 1; c <= GetDataSetColumnCount(ds_); ++c) out.push_back(GetDataSetColumnVariable(ds_, c));
    return out;
  }

  /* Everything an edit may change, for comparing before and after. */
  struct State {
    SInt32 rows;
    std::vector<ObjectID> columns;
    // One vector for each entry of columns, in the same order. Missing values have already been
    // replaced by a number here.
    std::vector<std::vector<double>> values;
    std::vector<ObjectID> criteria;
    // 0 when no criteria is active, and likewise for the selection below.
    ObjectID active;
    ObjectID selection;
    // Memberwise comparison. A NaN among the values would make a state unequal even to itself,
    // which is why Snapshot replaces it.
    bool operator==(const State&) const = default;
    // Lets a failed EXPECT_EQ print both states readably.
    friend std::ostream& operator<<(std::ostream& out, const State& s) {
      out << "rows " << s.rows << " columns";
      // The loop runs over columns and indexes values with the same i, so values needs an entry
      // for each column. A state from Content has no columns left and prints none.
      for (size_t i = 0; i < s.columns.size(); ++i) {
        out << " " << s.columns[i] << "{";
        for (double x : s.values[i]) out << x << ",";
        out << "}";
      }
      out << " criteria " << s.criteria.size() << " active " << s.active << " selection " << s.selection;
      return out;
    }
  };
  /* Redo may give the objects made by the edit new ids: what they hold and
     where they stand is what must come back. */
  static State Content(State s) {
    // The values stay in sheet order, so a column that came back in the wrong place still shows up
    // as a difference.
    s.columns.clear();
    // Only whether there is a selection is compared, not which object it is.
    s.selection = s.selection != 0 ? 1 : 0;
    return s;
  }
  // Reads the state only through calls and messages that ask, so taking a snapshot between an edit
  // and its undo adds no edit of its own.
  State Snapshot() {
    State s{GetDataSetRowCount(ds_), Columns(), {}, {}, 0, GetDataSetSelection(ds_)};
    for (ObjectID v : s.columns) {
      std::vector<double> values = Numbers(v);
      // -1e300 stands for a missing value, so two missing cells compare equal and a missing cell
      // differs from the ordinary numbers the tests use.
      for (double& x : values) x = std::isnan(x) ? -1e300 : x;  // comparable
      s.values.push_back(values);
    }
    DSListMessage m{};
    m.header.target = ds_;
    m.header.code = kDSGetCriteriaList;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    for (SInt32 i = 0; i < m.count; ++i) s.criteria.push_back(reinterpret_cast<ObjectID*>(*m.list)[i]);
    // The list belongs to the asker. It may be null when there are no criteria, and then the loop
    // above has nothing to read.
    if (m.list != nullptr) DisposeHandle(m.list);
    DSWordMessage w{};
    w.header.target = ds_;
    w.header.code = kDSGetCriteria;
    EXPECT_EQ(OMSendMessage(&w.header), kOMDone);
    s.active = w.word;
    return s;
  }

  // For messages that take one word, mostly an object id, or 0 where the word does not matter. The
  // message is local, so an answer written into it is lost; tests that need the answer build their
  // own DSWordMessage.
  OMStatus Word(SInt32 code, UInt32 word) {
    DSWordMessage m{};
    m.header.target = ds_;
    m.header.code = code;
    m.word = word;
    return OMSendMessage(&m.header);
  }

  // Looks for the link from the predecessor's side, by scanning the list of objects that depend on
  // it. A null list counts as no dependents, and the handle is freed here.
  static bool DependsOn(ObjectID dependent, ObjectID predecessor) {
    UInt32 n = 0;
    Handle h = nullptr;
    OMReturnObjectDependents(predecessor, &n, &h);
    bool found = false;
    for (UInt32 i = 0; h != nullptr && i < n; ++i) found = found || reinterpret_cast<ObjectID*>(*h)[i] == dependent;
    if (h != nullptr) DisposeHandle(h);
    return found;
  }

  ObjectID ds_ = 0;
};

TEST_F(DataSetTest, ANewDataSetHoldsOnlyItsInputColumnAndNoRows) {
  ASSERT_EQ(GetDataSetColumnCount(ds_), 1);
  EXPECT_TRUE(ItsAnInputColumn(GetDataSetColumnVariable(ds_, 1)));
  EXPECT_EQ(GetDataSetRowCount(ds_), 0);
  DSBoundsMessage b{};
  b.header.target = ds_;
  b.header.code = kDSBounds;
  ASSERT_EQ(OMSendMessage(&b.header), kOMDone);
  // The input column counts as a column, giving 1 to 1. Having no rows is told by a last row of 0,
  // below the first row of 1.
  EXPECT_EQ((std::vector<SInt32>{b.firstColumn, b.lastColumn, b.firstRow, b.lastRow}),
            (std::vector<SInt32>{1, 1, 1, 0}));
  DSWordMessage numbers{};
  numbers.header.target = ds_;
  numbers.header.code = kDSGetRowNumberVariable;
  ASSERT_EQ(OMSendMessage(&numbers.header), kOMDone);
  // The row number variable is there from the start, even with no rows to number.
  EXPECT_TRUE(OMIsMemberOf(numbers.word, kTRowNumberVariableClass));
  OMCloneMessage clone{};
  clone.header.target = ds_;
  clone.header.code = kOMClone;
  EXPECT_EQ(OMSendMessage(&clone.header), kOMNotHandled);
}

TEST_F(DataSetTest, ItsScriptingDescriptionGivesItsFlagsAndClass) {
  // The reply fields follow the message header directly, so their order and sizes have to match
  // what the handler writes.
  struct Description {
    OMMessage header;
    UInt8 flags[4];
    ClassID classID;
  } d{};
  d.header.target = ds_;
  d.header.code = kOMScriptDescribe;
  ASSERT_EQ(OMSendMessage(&d.header), kOMDone);
  // The bytes are widened to int so that a failure prints numbers and not characters.
  EXPECT_EQ((std::vector<int>{d.flags[0], d.flags[1], d.flags[2], d.flags[3]}), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(d.classID, ClassID(kTDataSetClass));
}

TEST_F(DataSetTest, InsertedColumnsGoWhereAskedAndTheRowCountFollowsTheLongest) {
  const ObjectID a = Num({1, 2, 3, 4, 5, 6});
  ASSERT_EQ(Tack({a}, -2), kOMDone);
  ASSERT_EQ(GetDataSetRowCount(ds_), 6);
  // Three lengths at once: b is shorter than the present six rows, while c and d are longer. The
  // sheet must grow to 8 and not merely take the length of the first new column.
  const ObjectID b = Num({1, 2, 3, 4, 5}), c = Num({1, 2, 3, 4, 5, 6, 7, 8}), d = Num({9, 9, 9, 9, 9, 9, 9, 9});
  ASSERT_EQ(Tack({b, c, d}, -2), kOMDone);
  const ObjectID input = GetDataSetColumnVariable(ds_, 5);
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{a, b, c, d, input}));
  EXPECT_EQ(GetDataSetRowCount(ds_), 8);
  // Every column is brought to the sheet's length, the input column too.
  for (ObjectID v : Columns()) EXPECT_EQ(GetVariableRowCount(v), 8);
  // b had five values, so its row 6 was added and is missing. The same row of a was there before
  // and keeps its 6.
  EXPECT_TRUE(std::isnan(Number(b, 6)));
  EXPECT_EQ(Number(a, 6), 6);

  const ObjectID first = Num({}), afterTwo = Num({}), last = Num({});
  ASSERT_EQ(Tack({first}, 0), kOMDone);
  // The position counts the columns as they stand now. With first already in front, column 2 is a,
  // so the new column lands as column 3.
  ASSERT_EQ(Tack({afterTwo}, 2), kOMDone);
  ASSERT_EQ(Tack({last}, -1), kOMDone);
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{first, a, afterTwo, b, c, d, input, last}));
  EXPECT_EQ(GetColumnIndexFromId(ds_, afterTwo), 3);
  // Tacking a column also makes the data set a dependent of it.
  EXPECT_TRUE(DependsOn(ds_, a));

  /* Columns without names get distinct default names. */
  Str255 n1, n2;
  GetVariableName(first, n1);
  GetVariableName(last, n2);
  // Byte 0 of a Str255 is its length, so this asks for a name that is not empty.
  EXPECT_GT(n1[0], 0);
  EXPECT_NE(std::string(reinterpret_cast<char*>(n1 + 1), n1[0]), std::string(reinterpret_cast<char*>(n2 + 1), n2[0]));
}

TEST_F(DataSetTest, EditsBeyondTheSheetsLimitsAreRefusedBeforeAnythingChanges) {
  const ObjectID a = Num({1, 2});
  ASSERT_EQ(Tack({a}, -2), kOMDone);
  EXPECT_EQ(SetDataSetRowCount(ds_, kMaxDataSetRows + 1), kTooManyRows);
  // The limit applies to the total: the two rows already there plus the inserted ones go beyond
  // it, though the number inserted is itself just the limit.
  EXPECT_EQ(InsertDataSetRows(ds_, kMaxDataSetRows, 0), kTooManyRows);
  DataSetRecord* r = ReturnDataSetPtr(ds_);
  const SInt32 saved = r->columnCount;
  // The count is forced to one below the limit, so the refusal can be reached without making that
  // many columns. Two more would give the limit plus one.
  r->columnCount = kMaxDataSetColumns - 1;
  EXPECT_EQ(Tack({Num({}), Num({})}, -1), kTooManyColumns);
  EXPECT_EQ(ReturnDataSetPtr(ds_)->columnCount, kMaxDataSetColumns - 1);
  // The true count has to be back before anything walks the columns again, since the record holds
  // only a and the input column.
  ReturnDataSetPtr(ds_)->columnCount = saved;
  EXPECT_EQ(GetDataSetRowCount(ds_), 2);
  // Columns run from 1 to 2 here, so a range starting at 0 and one ending at 3 are both turned
  // away whole. In the same way, rows cannot be inserted after row 3 of a sheet with two.
  EXPECT_EQ(YankVariablesFromDataSet(ds_, 0, 1, 0), kOMNotHandled);
  EXPECT_EQ(YankVariablesFromDataSet(ds_, 1, 3, 0), kOMNotHandled);
  EXPECT_EQ(InsertDataSetRows(ds_, 1, 3), kOMNotHandled);
  EXPECT_EQ(Columns().size(), 2u);
}

TEST_F(DataSetTest, RemovingColumnsKeepsTheVariablesAndDropsTheirLinks) {
  const ObjectID a = Num({1}), b = Num({2}), c = Num({3}), d = Num({4}), e = Num({5});
  ASSERT_EQ(Tack({a, b, c, d, e}, -2), kOMDone);
  const ObjectID input = GetDataSetColumnVariable(ds_, 6);
  // Both ends of the range are included: columns 2 to 3 are b and c.
  ASSERT_EQ(YankVariablesFromDataSet(ds_, 2, 3, 0), kOMDone);
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{a, d, e, input}));
  // Removing a column only takes it off the sheet. The variable itself lives on and its disposal
  // is left to others.
  EXPECT_TRUE(OMObjectIsReallyHere(b));
  EXPECT_FALSE(DependsOn(ds_, b));
  EXPECT_FALSE(DependsOn(ds_, c));
  // ranges[0] belongs to the columns. Its maximum follows the count, here a, d, e and the input
  // column.
  EXPECT_EQ(ReturnDataSetPtr(ds_)->ranges[0].maximum, 4);
  /* The links left keep their order. */
  UInt32 n = 0;
  Handle list = nullptr;
  OMReturnObjectPredecessors(ds_, &n, &list);
  std::vector<ObjectID> columnLinks;
  for (UInt32 i = 0; list != nullptr && i < n; ++i) {
    const ObjectID p = reinterpret_cast<ObjectID*>(*list)[i];
    // The data set may have other predecessors, such as the input column, so only the tacked
    // columns are compared.
    if (p == a || p == d || p == e) columnLinks.push_back(p);
  }
  if (list != nullptr) DisposeHandle(list);
  EXPECT_EQ(columnLinks, (std::vector<ObjectID>{a, d, e}));
  /* Kept links stay when asked. */
  ASSERT_EQ(YankVariablesFromDataSet(ds_, 3, 3, 1), kOMDone);
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{a, d, input}));
  // The last argument of 1 leaves the link in place, so the data set still depends on e although e
  // is no longer one of its columns.
  EXPECT_TRUE(DependsOn(ds_, e));
  EXPECT_TRUE(DependsOn(ds_, d));
}

TEST_F(DataSetTest, ACompactIsRemovedByItsNegativeIndexAsExactlyItsMembers) {
  const ObjectID a = Num({1}), b = Num({2}), c = Num({3}), d = Num({4});
  ASSERT_EQ(Tack({a, b, c, d}, -2), kOMDone);
  const ObjectID compact = Keep(OMNewObject(kTCompactVariableClass, 0));
  // The members are b and c, which stand side by side as columns 2 and 3.
  ASSERT_EQ(SetVariablesCompact(b, compact), kOMDone);
  ASSERT_EQ(SetVariablesCompact(c, compact), kOMDone);
  ASSERT_EQ(Word(kDSAddCompact, compact), kOMDone);
  // Compacts are counted downwards from -1, apart from the columns, which count upwards from 1.
  // The same call and the same index lookup serve both.
  EXPECT_EQ(GetDataSetColumnVariable(ds_, -1), compact);
  EXPECT_EQ(GetColumnIndexFromId(ds_, compact), -1);
  ASSERT_EQ(YankVariablesFromDataSet(ds_, -1, -1, 0), kOMDone);
  // The index -1 was turned into columns 2 to 3, so a and d remain and the input column has moved
  // up from 5 to 3.
  EXPECT_EQ(Columns(), (std::vector<ObjectID>{a, d, GetDataSetColumnVariable(ds_, 3)}));
}

TEST_F(DataSetTest, RowEditsReachEveryColumnButThoseAFormulaDrives) {
  const ObjectID a = Num({1, 2, 3}), driven = Num({7, 8, 9});
  ASSERT_EQ(Tack({a, driven}, -2), kOMDone);
  // This state marks the column as filled by its formula, and row edits then pass it by.
  SetVariablesCalcState(driven, kCalcFromSource);
  ASSERT_EQ(InsertDataSetRows(ds_, 2, 1), kOMDone);
  EXPECT_EQ(GetDataSetRowCount(ds_), 5);
  // Two rows after row 1 turn 1, 2, 3 into 1, missing, missing, 2, 3.
  const std::vector<double> got = Numbers(a);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], 1);
  EXPECT_TRUE(std::isnan(got[1]) && std::isnan(got[2]));
  EXPECT_EQ(got[3], 2);
  EXPECT_EQ(got[4], 3);
  // The driven column keeps its own three rows while the sheet has five.
  EXPECT_EQ(GetVariableRowCount(driven), 3);
  EXPECT_EQ(GetVariableRowCount(GetDataSetColumnVariable(ds_, 3)), 5);

  ASSERT_EQ(SetDataSetRowCount(ds_, 2), kOMDone);
  EXPECT_EQ(GetVariableRowCount(a), 2);
  EXPECT_EQ(Number(a, 1), 1);
  // ranges[1] belongs to the rows. Its maximum is 3 while the sheet has two rows, so the two
  // numbers must not be taken for one another.
  EXPECT_EQ(ReturnDataSetPtr(ds_)->ranges[1].maximum, 3);

  /* The longest column decides once a column was cut behind the sheet's back. */
  ASSERT_EQ(SetVariableRowCount(a, 4), kOMDone);
  // The length was set on the column itself, so the sheet's count is only brought up to date by
  // this message. a now has 4 rows and the driven column 3, which gives 4.
  ASSERT_EQ(Word(kDSRecomputeRowCount, 0), kOMDone);
  EXPECT_EQ(GetDataSetRowCount(ds_), 4);
}

TEST_F(DataSetTest, ReorderingRowsMovesEveryColumnAlike) {
  // Each value in a is ten times its partner in b, so a row torn apart by the move would show at
  // once.
  const ObjectID a = Num({10, 20, 30}), b = Num({1, 2, 3});
  ASSERT_EQ(Tack({a, b}, -2), kOMDone);
  ASSERT_EQ(ReorderRows({3, 1, 2}), kOMDone);
  EXPECT_EQ(Numbers(a), (std::vector<double>{30, 10, 20}));
  EXPECT_EQ(Numbers(b), (std::vector<double>{3, 1, 2}));
}

TEST_F(DataSetTest, CriteriaAreNamedListedAndMadeActive) {
  const ObjectID inclusion = Keep(OMNewObject(kTInclusionVariableClass, 0));
  // The inclusion variable is set while the sheet is empty. It is not among the columns, yet must
  // follow the row count as they do.
  ASSERT_EQ(Word(kDSSetInclusion, inclusion), kOMDone);
  const ObjectID a = Num({1, 2});
  ASSERT_EQ(Tack({a}, -2), kOMDone);
  EXPECT_EQ(GetVariableRowCount(inclusion), 2);
  const ObjectID c1 = Keep(OMNewObject(kTVariableClass, 0)), c2 = Keep(OMNewObject(kTVariableClass, 0));
  ASSERT_EQ(Word(kDSAddCriteria, c1), kOMDone);
  ASSERT_EQ(Word(kDSAddCriteria, c2), kOMDone);
  Str255 n1, n2;
  OMGetNameString(c1, n1);
  OMGetNameString(c2, n2);
  EXPECT_GT(n1[0], 0);
  EXPECT_NE(std::string(reinterpret_cast<char*>(n1 + 1), n1[0]), std::string(reinterpret_cast<char*>(n2 + 1), n2[0]));
  ASSERT_EQ(SetDataSetActiveCriteria(ds_, c2), kOMDone);
  // Making a criteria active works through the inclusion variable: the criteria becomes its data
  // source, and it is set to be worked out again on change.
  EXPECT_EQ(GetVariablesDataSource(inclusion), c2);
  EXPECT_EQ(GetVariablesCalcState(inclusion), kCalcOnChange);
  /* Removing the active criteria leaves none active. */
  ASSERT_EQ(Word(kDSRemoveCriteria, c2), kOMDone);
  EXPECT_EQ(Snapshot().criteria, std::vector<ObjectID>{c1});
  EXPECT_EQ(Snapshot().active, 0u);
  EXPECT_EQ(GetVariablesDataSource(inclusion), 0u);
  /* Detaching keeps the criteria listed and clears the inclusion's source. */
  ASSERT_EQ(SetDataSetActiveCriteria(ds_, c1), kOMDone);
  ASSERT_EQ(Word(kDSDetachCriteria, 0), kOMDone);
  EXPECT_EQ(Snapshot().active, 0u);
  EXPECT_EQ(Snapshot().criteria, std::vector<ObjectID>{c1});
  EXPECT_EQ(GetVariablesCalcState(inclusion), kCalcPlain);
}

TEST_F(DataSetTest, ReplacingTheInclusionVariableKeepsTheActiveCriteria) {
  // Not passed to Keep, because the data set disposes the old inclusion variable when another
  // takes its place.
  ObjectID old = OMNewObject(kTInclusionVariableClass, 0);
  ASSERT_EQ(Word(kDSSetInclusion, old), kOMDone);
  const ObjectID criteria = Keep(OMNewObject(kTVariableClass, 0));
  ASSERT_EQ(Word(kDSAddCriteria, criteria), kOMDone);
  ASSERT_EQ(SetDataSetActiveCriteria(ds_, criteria), kOMDone);
  const ObjectID fresh = Keep(OMNewObject(kTInclusionVariableClass, 0));
  ASSERT_EQ(Word(kDSSetInclusion, fresh), kOMDone);
  EXPECT_FALSE(OMObjectIsReallyHere(old));
  EXPECT_TRUE(OMObjectIsReallyHere(criteria));
  // The active criteria is carried over as the new variable's source, without being set active a
  // second time.
  EXPECT_EQ(GetVariablesDataSource(fresh), criteria);
}

TEST_F(DataSetTest, TheChangedFlagFollowsEditsAndSaves) {
  DSWordMessage m{};
  m.header.target = ds_;
  // The answer comes back in the word of the shared message, 1 for unsaved edits and 0 for none.
  auto ask = [&] {
    m.header.code = kWinNeedsSaving;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.word;
  };
  ASSERT_EQ(Word(kWinSavedNotice, 0), kOMDone);
  EXPECT_EQ(ask(), 0u);
  ASSERT_EQ(Tack({Num({1})}, -2), kOMDone);
  EXPECT_EQ(ask(), 1u);
  ASSERT_EQ(Word(kWinSavedNotice, 0), kOMDone);
  EXPECT_EQ(ask(), 0u);
  // The flag is cleared in the record directly, so the 1 below can only come from the
  // document-changed message.
  ReturnDataSetPtr(ds_)->modified = 0;
  Word(kWinDocumentChanged, 0);
  EXPECT_EQ(ask(), 1u);
}

/* Every edit undoes and redoes through the transaction that made it. */
TEST_F(DataSetTest, EveryEditUndoesAndRedoes) {
  const ObjectID a = Num({1, 2, 3}), b = Num({4, 5, 6});
  ASSERT_EQ(Tack({a, b}, -2), kOMDone);
  // Made outside the transactions, so undo does not take it away and its id can be compared before
  // and after.
  const ObjectID criteria = Keep(OMNewObject(kTVariableClass, 0));
  struct Case {
    const char* what;
    // The edits return void because ASSERT needs it. A failed ASSERT leaves only the edit, not the
    // loop that runs it.
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"insert columns", [&] { ASSERT_EQ(Tack({Num({7, 8, 9, 10})}, 1), kOMDone); }},
      {"remove columns", [&] { ASSERT_EQ(YankVariablesFromDataSet(ds_, 1, 2, 0), kOMDone); }},
      {"insert rows", [&] { ASSERT_EQ(InsertDataSetRows(ds_, 2, 1), kOMDone); }},
      {"row count", [&] { ASSERT_EQ(SetDataSetRowCount(ds_, 1), kOMDone); }},
      {"reorder rows",
       [&] {
         ASSERT_EQ(ReorderRows({2, 3, 1}), kOMDone);
       }},
      {"criteria",
       [&] {
         ASSERT_EQ(Word(kDSAddCriteria, criteria), kOMDone);
         ASSERT_EQ(SetDataSetActiveCriteria(ds_, criteria), kOMDone);
       }},
      {"selection",
       [&] {
         // Made inside the transaction, so a redo may bring it back under another id. That is why
         // Content looks only at its presence.
         const ObjectID s = OMNewObject(kTDataSelectionClass, 0);
         const CellRange r{0, 1, 0, 1};
         ASSERT_EQ(SelectionAddRange(s, &r), kOMDone);
         ASSERT_EQ(SetDataSetSelection(ds_, s), kOMDone);
       }},
  };
  for (const Case& k : cases) {
    // Each case ends undone, so the next one starts from the same sheet: a, b and the input column
    // with three rows.
    const State before = Snapshot();
    ObjectID t = 0;
    ASSERT_EQ(OMBeginTransaction(PStr(k.what), &t), kOMDone);
    k.edit();
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
    const State after = Snapshot();
    // An edit that changed nothing would pass the undo checks below without proving anything.
    EXPECT_FALSE(after == before) << k.what;
    ObjectID redo = 0, again = 0;
    // Undo hands back a transaction that reverses it in turn. The chain is t, redo, again, last:
    // undone, redone, undone once more.
    ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone) << k.what;
    EXPECT_EQ(Snapshot(), before) << k.what;
    ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone) << k.what;
    // Ids may differ after a redo, so contents are compared. After an undo the full state is
    // compared, ids included.
    EXPECT_EQ(Content(Snapshot()), Content(after)) << k.what;
    ObjectID last = 0;
    ASSERT_EQ(OMUndoTransaction(again, &last), kOMDone) << k.what;
    EXPECT_EQ(Snapshot(), before) << k.what;
    // Ids that are 0 or no longer valid are passed over, since undoing may have used up a
    // transaction.
    for (ObjectID* o : {&t, &redo, &again, &last}) {
      if (*o != 0 && OMValidObjectID(*o)) OMDisposeObject(o);
    }
  }
}

/* A selection installed after a structure change of the same transaction
   is undone too, so the data set never names a selection undo disposed. */
TEST_F(DataSetTest, UndoOfAStructureAndSelectionEditLeavesNoStaleSelection) {
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("both"), &t), kOMDone);
  ASSERT_EQ(Tack({Num({1})}, -2), kOMDone);
  const ObjectID s = OMNewObject(kTDataSelectionClass, 0);
  ASSERT_EQ(SetDataSetSelection(ds_, s), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  // Both edits are taken back: no selection is named and only the input column is left.
  EXPECT_EQ(GetDataSetSelection(ds_), 0u);
  EXPECT_EQ(GetDataSetColumnCount(ds_), 1);
  OMDisposeObject(&t);
  if (redo != 0) OMDisposeObject(&redo);
}

/* Undo brings the column back under a fresh id (the old one may be
   another object's by then), so it is found through the sheet. Which ids
   are free, and in what order, depends on how many objects were made
   before; the column must come back whatever they are. */
class DataSetDisposedColumnTest : public DataSetTest, public testing::WithParamInterface<int> {};

TEST_P(DataSetDisposedColumnTest, AColumnDisposedInATransactionLeavesTheSheetAndComesBackOnUndo) {
  std::vector<ObjectID> before;
  // Nothing but fillers, made first so that the columns below get other ids for each parameter.
  for (int i = 0; i < GetParam(); ++i) before.push_back(Keep(OMNewObject(kTFingerClass, 0)));
  const ObjectID a = Num({1, 2}), b = Num({3, 4}), c = Num({5, 6});
  ASSERT_EQ(Tack({a, b, c}, -2), kOMDone);
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("dispose"), &t), kOMDone);
  // A copy is passed because the call takes the address of the id.
  ObjectID gone = b;
  OMDisposeObject(&gone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(Columns().size(), 3u);
  // Disposing b was enough to take it off the sheet. c moved up to column 2, and three columns are
  // left with the input column.
  ASSERT_EQ(GetDataSetColumnVariable(ds_, 2), c);
  EXPECT_EQ(ReturnDataSetPtr(ds_)->ranges[0].maximum, 3);
  /* Objects made after the transaction may take the freed id. */
  const ObjectID later = Keep(OMNewObject(kTFingerClass, 0));
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  ASSERT_EQ(Columns().size(), 4u);
  const ObjectID back = GetDataSetColumnVariable(ds_, 2);
  ASSERT_TRUE(OMObjectIsReallyHere(back));
  EXPECT_EQ(OMGetObjectClass(back), kTDataVariableClass);
  EXPECT_EQ(Numbers(back), (std::vector<double>{3, 4}));
  EXPECT_EQ(GetDataSetColumnVariable(ds_, 1), a);
  EXPECT_EQ(GetDataSetColumnVariable(ds_, 3), c);
  /* Nothing made before or after lost its class to the restored column. */
  for (ObjectID o : before) EXPECT_EQ(OMGetObjectClass(o), kTFingerClass);
  EXPECT_EQ(OMGetObjectClass(later), kTFingerClass);
  Keep(back);
  /* Redo takes it out again. */
  ObjectID again = 0;
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  EXPECT_EQ(Columns().size(), 3u);
  EXPECT_EQ(GetDataSetColumnVariable(ds_, 2), c);
  for (ObjectID* o : {&t, &redo, &again}) {
    if (*o != 0 && OMValidObjectID(*o)) OMDisposeObject(o);
  }
}

INSTANTIATE_TEST_SUITE_P(PreexistingObjects, DataSetDisposedColumnTest, testing::Values(0, 5, 20, 34, 100));

TEST_F(DataSetTest, EditsRecordTheirAreasInOnePendingRedrawChange) {
  ASSERT_EQ(Tack({Num({1, 2}), Num({3, 4})}, -2), kOMDone);
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("areas"), &t), kOMDone);
  ASSERT_EQ(Tack({Num({5, 6})}, 1), kOMDone);
  ASSERT_EQ(InsertDataSetRows(ds_, 1, 2), kOMDone);
  DSWordMessage pending{};
  pending.header.target = ds_;
  pending.header.code = kDSGetPendingChange;
  // Asked while the transaction is still open, since its end sends the change out and leaves none
  // pending.
  ASSERT_EQ(OMSendMessage(&pending.header), kOMDone);
  ASSERT_TRUE(OMIsMemberOf(pending.word, kTDataSetInvalChangeClass));
  DSListMessage areas{};
  areas.header.target = pending.word;
  areas.header.code = kInvalGetAreas;
  ASSERT_EQ(OMSendMessage(&areas.header), kOMDone);
  ASSERT_EQ(areas.count, 2);
  const CellRange* r = reinterpret_cast<const CellRange*>(*areas.list);
  // The column insert records left and right 2, the place after column 1, with 0 for the rows. The
  // row insert records top 3, the first row after row 2, and bottom 4, with 0 for the columns.
  EXPECT_EQ((std::vector<SInt32>{r[0].top, r[0].left, r[0].bottom, r[0].right}), (std::vector<SInt32>{0, 2, 0, 2}));
  EXPECT_EQ((std::vector<SInt32>{r[1].top, r[1].left, r[1].bottom, r[1].right}), (std::vector<SInt32>{3, 0, 4, 0}));
  /* The change is stored and read back whole. */
  FlattenMessage f{};
  f.header.target = pending.word;
  f.header.code = kOMFlatten;
  f.stream = stream_;
  ASSERT_EQ(OMSendMessage(&f.header), kOMDone);
  const std::string bytes = StreamBytes();
  // The count of areas sits at byte 18. Byte 32 holds the length of the area list, and the areas
  // follow from byte 36.
  EXPECT_EQ(nble::GetU32(reinterpret_cast<const UInt8*>(bytes.data()) + 18), 2u);
  EXPECT_EQ(bytes[9], 1);  // stretching
  ResetStream(bytes);
  ObjectID back = 0;
  ASSERT_EQ(Load(kTDataSetInvalChangeClass, &back), kOMDone);
  areas.header.target = back;
  ASSERT_EQ(OMSendMessage(&areas.header), kOMDone);
  EXPECT_EQ(areas.count, 2);
  /* 268,435,457 areas of 16 bytes wrap to 16 bytes in 32 bits: one stored
     area must not pass for them. */
  std::string wrapped = bytes.substr(0, 32 + 4 + 16) + bytes.substr(32 + 4 + 32);
  // The second area was cut out above, and the length is set to 16 to fit. Count times 16 is
  // 4,294,967,312, which is 2^32 + 16, so a 32-bit product would agree with that length.
  nble::PutU32(reinterpret_cast<UInt8*>(wrapped.data()) + 18, 268435457u);
  nble::PutU32(reinterpret_cast<UInt8*>(wrapped.data()) + 32, 16);
  ResetStream(wrapped);
  ObjectID refused = 0;
  EXPECT_EQ(Load(kTDataSetInvalChangeClass, &refused), kOMWrongRecordVersion);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  /* The change notice at the end of the transaction emitted it. */
  pending.header.target = ds_;
  ASSERT_EQ(OMSendMessage(&pending.header), kOMDone);
  EXPECT_EQ(pending.word, 0u);
  OMDisposeObject(&t);
}

// Stored writes whatever ds_ names at the time into the fixture's stream. A test can change the
// bytes, put them back with ResetStream and load them as a new object.
class DataSetStoreTest : public DataSetTest {
 protected:
  /* The stored block, read back as bytes. */
  std::string Stored() {
    EXPECT_EQ(Store(ds_), kOMDone);
    return StreamBytes();
  }
};

TEST_F(DataSetStoreTest, TheStoredPartReadsBackWithItsSheetState) {
  ASSERT_EQ(Tack({Num({1, 2}), Num({3, 4})}, -2), kOMDone);
  DataSetRecord* r = ReturnDataSetPtr(ds_);
  // The fields are set to values of their own, so one that is skipped or read from the wrong place
  // shows up after loading.
  r->font = 3;
  r->size = 14;
  r->verticalSplit = 40;
  r->horizontalSplit = 60;
  r->activePane = 4;
  r->ranges[2].firstShown = 2;
  r->topPaneAutomatic = 1;
  const std::string bytes = Stored();
  // Checked before the bytes are read at fixed offsets below.
  ASSERT_GE(bytes.size(), 508u);
  EXPECT_EQ(nble::GetU32(reinterpret_cast<const UInt8*>(bytes.data())), kDataSetRecordTag);
  EXPECT_EQ(nble::GetU32(reinterpret_cast<const UInt8*>(bytes.data()) + 4), 0x00010003u);
  EXPECT_EQ(bytes.size(), 508u + 3 * 4);  // the three columns, no compacts or criteria
  ResetStream(bytes);
  ObjectID back = 0;
  ASSERT_EQ(Load(kTDataSetClass, &back), kOMDone);
  const DataSetRecord* q = ReturnDataSetPtr(back);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->font, 3);
  EXPECT_EQ(q->size, 14);
  EXPECT_EQ(q->verticalSplit, 40);
  EXPECT_EQ(q->horizontalSplit, 60);
  EXPECT_EQ(q->activePane, 4);
  EXPECT_EQ(q->columnCount, 3);
  EXPECT_EQ(q->rowCount, 2);
  EXPECT_EQ(q->ranges[2].firstShown, 2);
  EXPECT_EQ(q->ranges[0].maximum, 3);
  EXPECT_EQ(q->topPaneAutomatic, 1);
}

TEST_F(DataSetStoreTest, APlainDataSetLeavesOutTheColumnsItsFormulasDrive) {
  std::vector<ObjectID> vars;
  for (int i = 0; i < 4; ++i) vars.push_back(Num({1}));
  ASSERT_EQ(Tack(vars, -2), kOMDone);
  SetVariablesCalcState(vars[1], kCalcFromSource);
  SetVariablesCalcState(vars[2], kCalcFromSource);
  const std::string bytes = Stored();
  const UInt8* b = reinterpret_cast<const UInt8*>(bytes.data());
  // Of five columns, the input column included, the two driven ones are left out. The count at
  // byte 476 therefore says 3, and three ids of 4 bytes follow the fixed part of 508.
  EXPECT_EQ(nble::GetI32(b + 476), 3);
  EXPECT_EQ(nble::GetI32(b + 402 + 8), 3);  // column range 1's maximum lowered by 2
  EXPECT_EQ(bytes.size(), 508u + 3 * 4);
  /* A generated data set stores all of them. */
  ObjectID generated = 0;
  ASSERT_EQ(CreateNewDataSet(0, kTAGDataSetClass, PStr("made"), &generated), kOMDone);
  Keep(generated);
  // The helpers work on ds_, so it is pointed at the generated data set. The same four variables
  // are tacked onto it, two of them still driven.
  ds_ = generated;
  ASSERT_EQ(Tack(vars, -2), kOMDone);
  // The stream is emptied so that byte 476 is counted from the start of the second block and not
  // of the first.
  ResetStream("");
  const std::string all = Stored();
  EXPECT_EQ(nble::GetI32(reinterpret_cast<const UInt8*>(all.data()) + 476), 5);
}

TEST_F(DataSetStoreTest, DamagedBlocksAreRefused) {
  const std::string good = Stored();
  struct Case {
    const char* what;
    size_t at;
    UInt32 value;
    OMStatus status;
  };
  // Ranges start at byte 402, take 14 bytes each and hold their maximum at 8, so 402 + 14 + 8 is
  // the row maximum. 30000 columns pass the check on the count, but the stream holds only one id,
  // so reading ends with eofErr.
  const Case cases[] = {
      {"version 2.0", 4, 0x00020000, kUnknownDataSetVersion},
      {"negative columns", 476, 0xFFFFFFFF, kOMWrongRecordVersion},
      {"too many criteria", 472, 40000, kOMWrongRecordVersion},
      {"row maximum 0", 402 + 14 + 8, 0, kOMWrongRecordVersion},
      {"columns beyond the stream", 476, 30000, eofErr},
  };
  for (const Case& k : cases) {
    std::string bytes = good;
    nble::PutU32(reinterpret_cast<UInt8*>(bytes.data()) + k.at, k.value);
    ResetStream(bytes);
    ObjectID back = 0;
    EXPECT_EQ(Load(kTDataSetClass, &back), k.status) << k.what;
  }
  // Cut off inside the fixed part. Any failure will do here, so the status is not pinned down.
  ResetStream(good.substr(0, 300));
  ObjectID back = 0;
  EXPECT_NE(Load(kTDataSetClass, &back), kOMDone);
}

TEST_F(DataSetStoreTest, AStructureRecordKeepsTheListsAndRefusesDamagedBlocks) {
  ASSERT_EQ(Tack({Num({1, 2, 3}), Num({4, 5, 6})}, -2), kOMDone);
  const ObjectID change = Keep(OMNewObject(kTDataSetChangeClass, 0));
  ChangeInfoMessage info{};
  info.header.target = change;
  info.header.code = kChangeSet;
  info.object = ds_;
  info.kind = kChangeOtherEdit;
  info.flag = kChangeNeverSnapshot;
  ASSERT_EQ(OMSendMessage(&info.header), kOMDone);
  // The refusal leaves the change as it was set before: the block stored next still holds the rows
  // and columns of ds_.
  info.object = Keep(Num({}));  // not a data set
  EXPECT_EQ(OMSendMessage(&info.header), -109);
  ASSERT_EQ(Store(change), kOMDone);
  const std::string good = StreamBytes();
  const UInt8* b = reinterpret_cast<const UInt8*>(good.data());
  EXPECT_EQ(nble::GetU32(b), 0x00010001u);
  EXPECT_EQ(nble::GetU32(b + 4), 3u);  // rows
  EXPECT_EQ(nble::GetU32(b + 8), 3u);  // columns, the input column too
  struct Case {
    const char* what;
    size_t at;
    UInt32 value;
    OMStatus status;
  };
  // The first case writes back the tag that is already there, which shows that the patching itself
  // does no harm and the refusals come from the values.
  const Case cases[] = {
      {"good", 0, 0x00010001, kOMDone},
      {"wrong tag", 0, 0x00010002, kOMWrongRecordVersion},
      {"negative rows", 4, 0xFFFFFFFF, kOMWrongRecordVersion},
      {"too many columns", 8, 40000, kOMWrongRecordVersion},
  };
  for (const Case& k : cases) {
    std::string bytes = good;
    nble::PutU32(reinterpret_cast<UInt8*>(bytes.data()) + k.at, k.value);
    ResetStream(bytes);
    ObjectID back = 0;
    EXPECT_EQ(Load(kTDataSetChangeClass, &back), k.status) << k.what;
  }
}

TEST_F(DataSetTest, AGeneratedDataSetHidesOnCloseAndIsNeverSavedItself) {
  ObjectID g = 0;
  ASSERT_EQ(CreateNewDataSet(0, kTAGDataSetClass, PStr("computed"), &g), kOMDone);
  Keep(g);
  for (SInt32 code : {403, 432, 433}) {
    EXPECT_EQ(OMSendSimpleMsg(g, code), kOMNotHandled) << code;
  }
  DSelFlagMessage m{};
  m.header.target = g;
  m.header.code = 402;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // Message 402 is handled, but only hides the data set: the object stays and its visible field
  // goes to 0.
  EXPECT_TRUE(OMObjectIsReallyHere(g));
  EXPECT_EQ(ReturnDataSetPtr(g)->visible, 0);
  m.header.code = kWinListedInWindowsMenu;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.flag, 1);
}

/* Every data set is named from its creation, uniquely in its class, and
   keeps a name it is given without any window: the stored part writes it,
   undo gives it back, and a document read that has no file to name it
   after makes a unique one. */
TEST_F(DataSetStoreTest, ADataSetHasANameOfItsOwn) {
  auto nameOf = [](ObjectID o) {
    Str255 n;
    OMGetNameString(o, n);
    return std::string(reinterpret_cast<const char*>(n + 1), n[0]);
  };
  ObjectID other = Keep(OMNewObject(kTDataSetClass, 0));
  EXPECT_FALSE(nameOf(ds_).empty());
  EXPECT_NE(nameOf(ds_), nameOf(other));
  ASSERT_EQ(OMSetNameString(ds_, PStr("Survey")), kOMDone);
  EXPECT_EQ(nameOf(ds_), "Survey");
  const std::string bytes = Stored();
  // The name follows the tag and version, from byte 8: a length byte of 6 and then the six
  // letters.
  EXPECT_EQ(bytes.substr(8, 7), "\6Survey");

  ResetStream(bytes);
  UnflattenMessage undo{};
  undo.header.target = other;
  undo.header.code = kOMUnflatten;
  undo.stream = stream_;
  // In mode 1 the block is read into an object that already exists, and the stored name replaces
  // the one it had.
  undo.mode = 1;
  ASSERT_EQ(OMSendMessage(&undo.header), kOMDone);
  EXPECT_EQ(nameOf(other), "Survey");
  // The stream was read by the message above and has to be filled again before the load.
  ResetStream(bytes);
  ObjectID read = 0;
  ASSERT_EQ(Load(kTDataSetClass, &read), kOMDone);
  EXPECT_FALSE(nameOf(read).empty());
  EXPECT_NE(nameOf(read), "Survey") << "a memory stream names no file";
}

/* Save As of a generated data set copies its columns into a new data set;
   a column it cannot copy (one without a data source) stops it with
   status 3, leaving no new data set and the generated one as it was. */
TEST_F(DataSetTest, AGeneratedDataSetThatCannotBeCopiedIsLeftAsItWas) {
  ObjectID g = 0;
  ASSERT_EQ(CreateNewDataSet(0, kTAGDataSetClass, PStr("computed"), &g), kOMDone);
  Keep(g);
  const ObjectID column = Num({1, 2});
  // The Tack helper always works on ds_, so the list with its one id is built by hand for g.
  Handle h = NewHandle(4);
  reinterpret_cast<ObjectID*>(*h)[0] = column;
  ASSERT_EQ(TackVariablesOntoDataSet(g, 1, h, -2), kOMDone);
  DisposeHandle(h);
  auto count = [](ClassID c) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(c, &n, &list);
    if (list != nullptr) DisposeHandle(list);
    return n;
  };
  // Counted after the generated data set and its column were made, so any object the failed copy
  // left behind would raise one of the numbers.
  const UInt32 dataSets = count(kTDataSetClass), variables = count(kTDataVariableClass);
  EXPECT_EQ(OMSendSimpleMsg(g, kOMSaveAs), kOMNotHandled);
  EXPECT_EQ(count(kTDataSetClass), dataSets);
  EXPECT_EQ(count(kTDataVariableClass), variables);
  EXPECT_EQ(GetDataSetColumnVariable(g, 1), column);
  EXPECT_EQ(GetDataSetColumnCount(g), 2);
}

}  // namespace
