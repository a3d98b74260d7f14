/*
** Criteria: a named formula whose truth values, while it is the data set's
** active criteria, are the data set's inclusion bits. Made, named, attached
** to a data set, made active, followed through a transaction and its undo,
** detached; the name's limit and the stored block.
**
** The fake function set and owner of the formula tests stand in for the
** function library and for the data set's name lookup.
*/
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_access.h"
#include "data_set.h"
#include "data_variables.h"
#include "expressions.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"
#include "string_store.h"
#include "om_transactions.h"
#include "platform/resources/resource_manager.h"
#include "support/recorded_alerts.h"
#include "tests/formula/expression_test_text.h"
#include "tests/formula/criteria_fixture.h"
#include "tests/formula/formula_test_fixture.h"
#include "tests/objects/document_files_fixture.h"
#include "variable_usage.h"
#include "variables.h"

namespace {

using nbtest::PStr;

// Tests over the five rows x = {1, 3, missing, 5, 2}, so "x > 2" holds in rows 2 and 4; the
// expected row lists below follow from that. Helpers that return a value use EXPECT, since gtest's
// ASSERT macros need a function returning void; a failed step there does not stop the test.
class Criteria : public ftest::CriteriaDataSetTest {
 protected:
  // The string store exists just in the tests that call SSCreate, so it is disposed here when set,
  // before the base class takes down the transactions and the document.
  void TearDown() override {
    if (store_ != nullptr) SSDispose(&store_);
    CriteriaDataSetTest::TearDown();
  }

  /* Made as the data set window's commands make one: in the list, computed
     into the inclusion variable, then made active. */
  ObjectID Activate(const std::string& text) {
    // The length is passed beside the text, which therefore needs no terminator or length byte.
    // The steps depend on each other: the inclusion variable must exist before the compile and the
    // evaluation, which take it as their result, and both are done before the criteria becomes
    // active. inclusion_ is set on the way, and Included() reads it.
    ObjectID c = NewComplexCriteriaFromText(doc_, PStr("x"), UInt32(text.size()), text.data());
    EXPECT_NE(c, 0u);
    EXPECT_EQ(AddCriteriaToDataSet(ds_, c), noErr);
    EXPECT_EQ(EnsureDataSetHasAnIncludeVar(ds_, &inclusion_), noErr);
    EXPECT_EQ(ExpressionCompile(c, owner_, inclusion_), kOMDone);
    EXPECT_EQ(ExpressionEvaluate(c, inclusion_, 0), kOMDone);
    EXPECT_EQ(SetDataSetActiveCriteria(ds_, c), kOMDone);
    return c;
  }


  // The name comes back as plain bytes with its length in the message, not as Pascal text, so the
  // string starts at the first byte of the buffer. 256 bytes hold the longest name the tests set,
  // 255 characters.
  static std::string NameOf(ObjectID c) {
    unsigned char buffer[256] = {};
    OMGetNameMessage m{};
    m.header.target = c;
    m.header.code = kOMGetName;
    m.text = buffer;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return std::string(reinterpret_cast<char*>(buffer), m.length);
  }

  // The length travels as a 32-bit field apart from the text, so a name too long for a length byte
  // can be asked for. The status is returned unchecked because some tests expect a refusal.
  static OMStatus SetName(ObjectID c, const std::string& name) {
    OMSetNameMessage m{};
    m.header.target = c;
    m.header.code = kOMSetName;
    m.length = UInt32(name.size());
    m.text = reinterpret_cast<const unsigned char*>(name.data());
    return OMSendMessage(&m.header);
  }

  /* Undoes the transaction and then its redo; each call to `check` sees
     the state after undo, then after redo. */
  template <typename Check>
  void UndoThenRedo(ObjectID t, Check check) {
    // Undoing a transaction yields another one that reverses the undo, so undoing that one is the
    // redo. Each is disposed once it has been used. The id comes in by value: the caller's own
    // copy is stale after this call and must not be used again.
    ObjectID redo = 0;
    ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
    OMDisposeObject(&t);
    ASSERT_NE(redo, 0u);
    check(false);
    ObjectID again = 0;
    ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
    OMDisposeObject(&redo);
    check(true);
    if (again != 0) OMDisposeObject(&again);
  }

  /* Rows an access method over x reads as included. */
  std::vector<SInt32> RowsTheAccessMethodIncludes() const {
    // The access method is built anew at each call over the single column x, so the rows reflect
    // the inclusion bits at that moment. It is trashed before the usage record it was made from.
    VarUsage usage = NewVarUsage(1);
    const VarUsageEntry e{x_, 1, kUsageOwnAppearance, 0};
    SetUsageEntry(usage, 1, &e);
    AccessMethod am = nullptr;
    std::vector<SInt32> rows;
    EXPECT_EQ(CreateAccessMethod(usage, 0, 0, &am), noErr);
    for (Boolean more = AccessFirstRow(am); more; more = AccessNextRow(am)) {
      if (!IsCurrentRowExcluded(am)) rows.push_back(ReturnAccessCurrentRow(am));
    }
    TrashAccessMethod(&am);
    DisposeVarUsage(&usage);
    return rows;
  }

  // The name goes into store_ and the rest into the fixture's stream, so a test must have created
  // the store before calling this or Load.
  OMStatus Store(ObjectID c) { return extest::StoreObject(c, stream_, store_); }

  // The object is handed to Keep whatever the status, because a failed load may still leave one
  // behind. *out is read after the call, so callers start it at 0.
  OMStatus Load(ClassID c, ObjectID* out) {
    OMStatus status = extest::LoadObject(c, stream_, store_, out);
    if (*out != 0) Keep(*out);
    return status;
  }

  // Null until a test creates it; TearDown relies on that to know whether there is a store to
  // dispose.
  StringStore store_ = nullptr;
};

TEST_F(Criteria, ActiveCriteriaIncludesExactlyTheRowsWhereItHolds) {
  const ObjectID c = Activate("x > 2");
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), c);
  // Being the inclusion variable's data source, with recalculation on change, is the link between
  // criteria and rows; the tests that detach a criteria check that both are gone.
  EXPECT_EQ(GetVariablesDataSource(inclusion_), c);
  EXPECT_EQ(GetVariablesCalcState(inclusion_), UInt32(kCalcOnChange));
  // A missing truth value excludes its row.
  EXPECT_EQ(Included(), (std::vector<bool>{false, true, false, true, false}));
  SInt32 count = 0;
  ASSERT_EQ(CountIncludedRows(inclusion_, &count), noErr);
  EXPECT_EQ(count, 2);
}

TEST_F(Criteria, InclusionFollowsASourceEditAndUndoRestoresIt) {
  // The id returned is not needed: the test looks at the rows alone, which must change through the
  // edit of x with no further call to the criteria.
  Activate("x > 2");
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("Edit"), &t), kOMDone);
  SetNumber(x_, 1, 10);
  SetNumber(x_, 2, 0);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  // x is now {10, 0, missing, 5, 2}: row 1 comes in, row 2 drops out and row 4 stays. The rows are
  // read after the transaction has ended, with both edits in it.
  EXPECT_EQ(Included(), (std::vector<bool>{true, false, false, true, false}));
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  OMDisposeObject(&t);
  EXPECT_EQ(Included(), (std::vector<bool>{false, true, false, true, false}));
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(Criteria, DetachingIncludesEveryRowOrKeepsTheRowsAsAsked) {
  const ObjectID c = Activate("x > 2");
  // Two ways to detach are compared. Clearing leaves the bits as the criteria last computed them,
  // so rows 2 and 4 remain the included ones; setting the active criteria to 0, further down,
  // includes all five.
  ASSERT_EQ(ClearDataSetActiveCriteria(ds_), noErr);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u);
  EXPECT_EQ(GetVariablesDataSource(inclusion_), 0u);
  EXPECT_EQ(Included(), (std::vector<bool>{false, true, false, true, false}));
  // A later edit no longer reaches the rows.
  SetNumber(x_, 1, 10);
  EXPECT_EQ(Included(), (std::vector<bool>{false, true, false, true, false}));

  // Made active again just so that there is something to detach the other way. x holds 10 in row 1
  // by now, but the rows are not checked until after the detachment.
  ASSERT_EQ(SetDataSetActiveCriteria(ds_, c), kOMDone);
  ASSERT_EQ(SetDataSetActiveCriteria(ds_, 0), kOMDone);
  EXPECT_EQ(GetVariablesCalcState(inclusion_), 0u);
  EXPECT_EQ(Included(), std::vector<bool>(5, true));
}

TEST_F(Criteria, DeletingAColumnItReadsDropsTheCriteriaAndIncludesEveryRow) {
  const ObjectID c = Activate("x > 2");
  // The position is looked up while the column is still in the data set, as the removal goes by a
  // range of columns, here one column wide.
  const SInt32 column = GetColumnIndexFromId(ds_, x_);
  ASSERT_GT(column, 0);
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("Clear"), &t), kOMDone);
  // Taking the column out of the data set and disposing of its variable are separate steps, put in
  // one transaction as a user's single command. The transaction is left for TearDown, which
  // disposes whatever is still on top.
  ASSERT_EQ(YankVariablesFromDataSet(ds_, column, column, 0), kOMDone);
  ObjectID gone = x_;
  OMDisposeObject(&gone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(nbtest::AlertCount(), 0);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u);
  // The criteria object outlives the column but loses its compiled code, so it has to be compiled
  // again before it can be evaluated.
  EXPECT_FALSE(ExpressionHasCode(c));
  EXPECT_EQ(Included(), std::vector<bool>(5, true));
  // It stays in the list, to be applied again.
  SInt32 count = 0;
  Handle list = nullptr;
  ASSERT_EQ(GetDataSetCriteriaList(ds_, &count, &list), noErr);
  EXPECT_EQ(count, 1);
  if (list != nullptr) DisposeHandle(list);
}

TEST_F(Criteria, RemovingTheActiveCriteriaIncludesEveryRowAnInactiveOneNone) {
  const ObjectID active = Activate("x > 2");
  // The idle criteria is listed but not compiled or made active. Its 5 is the length of "x < 2".
  const ObjectID idle = NewComplexCriteriaFromText(doc_, PStr("y"), 5, "x < 2");
  ASSERT_EQ(AddCriteriaToDataSet(ds_, idle), noErr);
  const std::vector<bool> chosen{false, true, false, true, false};

  // Removing a criteria that is not the active one must leave the active one and its rows
  // untouched; the active one is removed next, which has to reset the rows too.
  ASSERT_EQ(RemoveCriteriaFromDataSet(ds_, idle), noErr);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), active);
  EXPECT_EQ(Included(), chosen);

  ASSERT_EQ(RemoveCriteriaFromDataSet(ds_, active), noErr);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u);
  EXPECT_EQ(GetVariablesDataSource(inclusion_), 0u);
  EXPECT_EQ(GetVariablesCalcState(inclusion_), 0u);
  EXPECT_EQ(Included(), std::vector<bool>(5, true));
  // Starting from -1 shows that the call really writes the count, since the expected answer is 0.
  // The list handle may stay null for an empty list, hence the test before disposing it.
  SInt32 count = -1;
  Handle list = nullptr;
  ASSERT_EQ(GetDataSetCriteriaList(ds_, &count, &list), noErr);
  EXPECT_EQ(count, 0);
  if (list != nullptr) DisposeHandle(list);
  // No longer a dependent of x: an edit leaves the rows alone.
  SetNumber(x_, 1, 0);
  EXPECT_EQ(Included(), std::vector<bool>(5, true));
}

TEST_F(Criteria, AccessMethodsSeeOnlyTheRowsTheActiveCriteriaIncludes) {
  // With no criteria active the row with the missing value counts as included too; missing data
  // alone does not exclude a row.
  EXPECT_EQ(RowsTheAccessMethodIncludes(), (std::vector<SInt32>{1, 2, 3, 4, 5}));
  Activate("x > 2");
  EXPECT_EQ(RowsTheAccessMethodIncludes(), (std::vector<SInt32>{2, 4}));
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("Edit"), &t), kOMDone);
  SetNumber(x_, 3, 7);
  SetNumber(x_, 4, -1);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  // x is now {1, 3, 7, -1, 2}, so row 3, missing until the edit, comes in and row 4 goes out.
  EXPECT_EQ(RowsTheAccessMethodIncludes(), (std::vector<SInt32>{2, 3}));
}

TEST_F(Criteria, RenameIsUndoneAndRedone) {
  const ObjectID c = OMNewObject(kTCriteriaClass, doc_);
  // The first name is given outside the transaction, so that undoing the second leads back to
  // "Adults" and not to an empty name.
  ASSERT_EQ(SetName(c, "Adults"), kOMDone);
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(PStr("Rename"), &t), kOMDone);
  ASSERT_EQ(SetName(c, "Children"), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ(NameOf(c), "Children");
  UndoThenRedo(t, [&](bool redone) { EXPECT_EQ(NameOf(c), redone ? "Children" : "Adults"); });
}

/* As the criteria window's Apply does it: computed into the inclusion
   variable, then made active, in one undoable transaction. */
TEST_F(Criteria, MakingACriteriaActiveIsUndoneAndRedone) {
  // The two lists are not opposites: the missing value in row 3 satisfies neither "x > 2" nor "x <
  // 3", so that row is false in both.
  const std::vector<bool> overTwo{false, true, false, true, false}, underThree{true, false, false, false, true};
  struct Case {
    const char* what;
    const char* before;  // active before the transaction, or none
    std::vector<bool> rowsBefore;
  };
  const Case cases[] = {
      {"none active before", nullptr, std::vector<bool>(5, true)},
      {"another active before", "x < 3", underThree},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The round before left its criteria active after the redo, so each round first detaches it
    // and thereby includes every row again.
    ASSERT_EQ(SetDataSetActiveCriteria(ds_, 0), kOMDone);
    ObjectID old = k.before == nullptr ? 0 : Activate(k.before);
    // Without an earlier criteria, Activate has not run and inclusion_ may still be 0. The
    // variable is made here, before the transaction, so that its creation is not among the things
    // the undo takes back.
    ASSERT_EQ(EnsureDataSetHasAnIncludeVar(ds_, &inclusion_), noErr);
    ASSERT_EQ(Included(), k.rowsBefore);

    const std::string text = "x > 2";
    const ObjectID c = NewComplexCriteriaFromText(doc_, PStr("apply"), UInt32(text.size()), text.data());
    // Made and listed before the transaction begins, so the undo has to reverse just the computed
    // rows and the activation, and the criteria is still there for the redo.
    ASSERT_EQ(AddCriteriaToDataSet(ds_, c), noErr);
    ObjectID t = 0;
    ASSERT_EQ(OMBeginTransaction(PStr("Apply"), &t), kOMDone);
    ASSERT_EQ(ExpressionCompile(c, owner_, inclusion_), kOMDone);
    ASSERT_EQ(ExpressionEvaluate(c, inclusion_, 0), kOMDone);
    ASSERT_EQ(SetDataSetActiveCriteria(ds_, c), kOMDone);
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
    ASSERT_EQ(Included(), overTwo);

    // Active criteria, data source, calculation state and rows must go back together. With nothing
    // active before, the expected id is 0, which also calls for a calculation state of 0.
    UndoThenRedo(t, [&](bool redone) {
      const ObjectID expected = redone ? c : old;
      EXPECT_EQ(GetDataSetActiveCriteria(ds_), expected) << redone;
      EXPECT_EQ(GetVariablesDataSource(inclusion_), expected) << redone;
      EXPECT_EQ(GetVariablesCalcState(inclusion_), expected == 0 ? 0u : UInt32(kCalcOnChange)) << redone;
      EXPECT_EQ(Included(), redone ? overTwo : k.rowsBefore) << redone;
    });
    // Only the criteria now active follows an edit of x.
    ObjectID edit = 0;
    // The edit tells the two criteria apart: with 10 in row 1, "x > 2" gives rows 1, 2 and 4,
    // while "x < 3" would give row 5 alone.
    ASSERT_EQ(OMBeginTransaction(PStr("Edit"), &edit), kOMDone);
    SetNumber(x_, 1, 10);
    ASSERT_EQ(OMEndTransaction(edit), kOMDone);
    EXPECT_EQ(Included(), (std::vector<bool>{true, true, false, true, false}));
    // Puts back the first value, as the next round expects the rows of the original column.
    SetNumber(x_, 1, 1);
  }
}

TEST_F(Criteria, NamesUpToTheLengthByteAreKeptLongerOnesRefused) {
  const ObjectID c = OMNewObject(kTCriteriaClass, doc_);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(NameOf(c), "");
  const std::string longest(255, 'n');
  EXPECT_EQ(SetName(c, longest), kOMDone);
  EXPECT_EQ(NameOf(c), longest);
  // 256 is the first length that no longer fits a length byte. A refused name must leave the old
  // one whole, not cut or cleared.
  for (size_t length : {256u, 261u, 262u}) {
    EXPECT_EQ(SetName(c, std::string(length, 'w')), kOMUsageError) << length;
    EXPECT_EQ(NameOf(c), longest) << length;
  }
  EXPECT_EQ(SetName(c, "Adults"), kOMDone);
  EXPECT_EQ(NameOf(c), "Adults");
}

TEST_F(Criteria, NameCheckIgnoresCaseAndBlanksAndTheCriteriaItself) {
  const ObjectID adults = OMNewObject(kTCriteriaClass, doc_);
  const ObjectID other = OMNewObject(kTCriteriaClass, doc_);
  ASSERT_EQ(SetName(adults, "Adults"), kOMDone);
  ASSERT_EQ(SetName(other, "Others"), kOMDone);
  ASSERT_EQ(AddCriteriaToDataSet(ds_, adults), noErr);
  ASSERT_EQ(AddCriteriaToDataSet(ds_, other), noErr);
  struct Case {
    ObjectID criteria;
    const char* name;
    UInt8 acceptable;
  };
  // Blanks around the name and letter case do not count, so "  adults " collides with "Adults". A
  // blank name is refused, and a criteria may keep its own name, even in another case.
  const Case cases[] = {
      {other, "Adults", 0},  {other, "ADULTS", 0}, {other, "  adults ", 0}, {other, "", 0},
      {other, "   ", 0},     {adults, "Adults", 1}, {adults, "adults", 1},  {other, "Children", 1},
  };
  for (const Case& c : cases) {
    DSNameCheckMessage m{};
    m.header.target = ds_;
    m.header.code = kDSCheckCriteriaName;
    m.object = c.criteria;
    Str255 name;
    nbtest::SetPascal(name, c.name);
    m.name = name;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone) << c.name;
    EXPECT_EQ(m.acceptable, c.acceptable) << "'" << c.name << "'";
    EXPECT_EQ(name[0], std::strlen(c.name)) << "the message leaves the caller's name as it was";
  }
  /* The routine itself answers why, and trims the name it is given. */
  Str255 name;
  // Unlike the message above, the routine changes its argument: "  Kids " comes back as "Kids"
  // with the length byte 4. A caller that needs the typed text must pass a copy.
  nbtest::SetPascal(name, "  Kids ");
  EXPECT_EQ(DataSetCheckCriteriaName(ds_, other, name, false), kCriteriaNameAcceptable);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Kids");
  nbtest::SetPascal(name, "   ");
  EXPECT_EQ(DataSetCheckCriteriaName(ds_, other, name, false), kCriteriaNameEmpty);
  nbtest::SetPascal(name, " aDults");
  EXPECT_EQ(DataSetCheckCriteriaName(ds_, other, name, false), kCriteriaNameInUse);
  // Passing 0 leaves no criteria out of the search, so "OTHERS" is found; passing the criteria
  // that bears the name leaves it out, and the name is free.
  EXPECT_TRUE(CriteriaNameInUse(ds_, 0, PStr("OTHERS")));
  EXPECT_FALSE(CriteriaNameInUse(ds_, other, PStr("Others")));
}

TEST_F(Criteria, ARefusedNameIsExplainedWhenAlertsAreAsked) {
  const ObjectID adults = OMNewObject(kTCriteriaClass, doc_);
  const ObjectID other = OMNewObject(kTCriteriaClass, doc_);
  ASSERT_EQ(SetName(adults, "Adults"), kOMDone);
  ASSERT_EQ(AddCriteriaToDataSet(ds_, adults), noErr);
  ASSERT_EQ(AddCriteriaToDataSet(ds_, other), noErr);
  // Builds the expected wording from the same string list, with the name filled in, so the test
  // does not depend on the text of the resource.
  auto text = [](SInt16 item, const char* name) {
    Str255 t;
    GetIndString(t, 1007, item);
    ParamTextInPlace(t, PStr(name), nullptr, nullptr, nullptr);
    return std::string(reinterpret_cast<char*>(t + 1), t[0]);
  };
  struct Case {
    const char* name;
    UInt8 showAlerts;
    int item;  // the alert's text, 0 for no alert
  };
  const Case cases[] = {
      {"  ", 1, 11}, {"", 1, 11}, {" adults", 1, 12}, {"adults", 0, 0}, {"", 0, 0}, {"Children", 1, 0},
  };
  for (const Case& c : cases) {
    nbtest::RecordAlerts(1);
    const UInt8 acceptable = DataSetCanPasteColumn(ds_, other, PStr(c.name), c.showAlerts);
    // An item of 0 means no alert, which covers both an accepted name and one refused in silence.
    // In this table the accepted one is the case that also asks for alerts, "Children"; the silent
    // "adults" and "" must still be refused.
    EXPECT_EQ(acceptable, c.item == 0 && c.showAlerts == 1) << "'" << c.name << "'";
    if (c.item == 0) {
      EXPECT_EQ(nbtest::AlertCount(), 0) << "'" << c.name << "'";
      continue;
    }
    ASSERT_EQ(nbtest::AlertCount(), 1) << "'" << c.name << "'";
    const nbtest::RecordedAlert a = nbtest::LastAlert();
    EXPECT_EQ(a.kind, 's');
    EXPECT_EQ(a.id, 600);
    // The alert must quote the trimmed name: " adults" was asked for, "adults" is expected.
    EXPECT_EQ(a.text, text(SInt16(c.item), "adults"));
    // If the string list could not be read, both sides of the comparison above might be empty and
    // agree; this catches that.
    EXPECT_FALSE(a.text.empty());
  }
}

TEST_F(Criteria, ComplexCriteriaFromTextIsNamedAndHoldsTheText) {
  const std::string text = "x > 2";
  const ObjectID c = NewComplexCriteriaFromText(doc_, PStr("x"), UInt32(text.size()), text.data());
  ASSERT_NE(c, 0u);
  EXPECT_EQ(OMGetObjectClass(c), ClassID(kTComplexCriteriaClass));
  EXPECT_TRUE(OMIsMemberOf(c, kTExpressionClass));
  Str255 title;
  // The text given at creation is not the name itself: it is filled into a string from the
  // resources, and the result is the name.
  GetIndString(title, 3102, 31);
  ParamTextInPlace(title, PStr("x"), nullptr, nullptr, nullptr);
  EXPECT_EQ(NameOf(c), std::string(reinterpret_cast<char*>(title + 1), title[0]));
  EXPECT_EQ(extest::TextOf(c), text);
}

TEST_F(Criteria, StoredFormPutsTheNamedBlockBeforeTheExpression) {
  store_ = SSCreate();
  const std::string text = "x > 2";
  const ObjectID c = NewComplexCriteriaFromText(doc_, PStr("x"), UInt32(text.size()), text.data());
  ASSERT_EQ(SetName(c, "Adults"), kOMDone);
  ASSERT_EQ(Store(c), kOMDone);
  const std::string bytes = StreamBytes();
  // The stored form is a 16-byte block, with the version at 0, the name's slot in the string store
  // at 4 and zeros from 8 to 15, then the expression, whose own version stands at 16.
  ASSERT_EQ(bytes.size(), size_t(16 + kExpressionStoredSize));
  EXPECT_EQ(nble::GetU32(bytes.data()), 0x00010001u);
  Str255 name;
  SSGetString(store_, nble::GetU32(bytes.data() + 4), name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Adults");
  EXPECT_EQ(bytes.substr(8, 8), std::string(8, '\0'));
  EXPECT_EQ(nble::GetU32(bytes.data() + 16), kExpressionStoredVersion);

  ObjectID back = 0;
  ASSERT_EQ(Load(kTComplexCriteriaClass, &back), kOMDone);
  EXPECT_EQ(NameOf(back), "Adults");
  EXPECT_EQ(extest::TextOf(back), text);
}

TEST_F(Criteria, DamagedStoredBlocksAreRefusedOrReadSafely) {
  store_ = SSCreate();
  const UInt32 named = SSNewWString(store_, 6, "Adults");
  const std::string tooLong(300, 'L');
  // 300 characters are more than a length byte can count; the last case expects the first 255 of
  // them to be kept.
  const UInt32 longSlot = SSNewWString(store_, SInt32(tooLong.size()), tooLong.data());
  struct Case {
    const char* what;
    UInt32 version, slot;
    size_t length;
    OMStatus expected;
    std::string name;
  };
  // Faults in the version or the length refuse the object, whereas a slot that leads to no string
  // just gives an empty name.
  const Case cases[] = {
      {"another version", 0x00010002, named, 16 + kExpressionStoredSize, kOMWrongRecordVersion, ""},
      {"a block cut short", 0x00010001, named, 10, eofErr, ""},
      {"no expression after the block", 0x00010001, named, 16, eofErr, ""},
      {"no name", 0x00010001, 0, 16 + kExpressionStoredSize, kOMDone, ""},
      {"a slot the store does not hold", 0x00010001, 99, 16 + kExpressionStoredSize, kOMDone, ""},
      {"a name", 0x00010001, named, 16 + kExpressionStoredSize, kOMDone, "Adults"},
      {"a name longer than a name can be", 0x00010001, longSlot, 16 + kExpressionStoredSize, kOMDone,
       std::string(255, 'L')},
  };
  for (const Case& c : cases) {
    // Each block is built whole and then cut: a length of 10 ends inside the zero bytes, and 16
    // ends exactly where the expression would begin. Apart from its version the expression is all
    // zeros.
    std::string block(16 + kExpressionStoredSize, '\0');
    nble::PutU32(block.data(), c.version);
    nble::PutU32(block.data() + 4, c.slot);
    nble::PutU32(block.data() + 16, kExpressionStoredVersion);
    ResetStream(block.substr(0, c.length));
    ObjectID back = 0;
    EXPECT_EQ(Load(kTCriteriaClass, &back), c.expected) << c.what;
    // A refused load may or may not leave an object. If it does, its name must be the one in the
    // table, which is empty for the failing cases.
    if (back != 0) {
      EXPECT_EQ(NameOf(back), c.name) << c.what;
    }
  }
}

TEST_F(Criteria, ACopyKeepsTheName) {
  const std::string text = "x > 2";
  const ObjectID c = NewComplexCriteriaFromText(doc_, PStr("x"), UInt32(text.size()), text.data());
  ASSERT_EQ(SetName(c, "Adults"), kOMDone);
  ObjectID copy = OMCloneObject(c, doc_);
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(NameOf(copy), "Adults");
}

/* Criteria kept in a document file with their data set: the list in its
   order, the active one still filling the inclusion bits, and a damaged
   criteria refusing the file. */
class CriteriaDocument : public omtest::DocumentFiles {
 protected:
  void SetUp() override {
    DocumentFiles::SetUp();
    InitDataTypeTable();
  }

  static std::vector<ObjectID> CriteriaOf(ObjectID ds) {
    SInt32 count = 0;
    Handle list = nullptr;
    EXPECT_EQ(GetDataSetCriteriaList(ds, &count, &list), noErr);
    // The ids are copied out before the handle is disposed, in list order, which the reopening
    // test relies on. A count of zero or less gives an empty vector.
    std::vector<ObjectID> ids(size_t(count > 0 ? count : 0));
    if (count > 0) std::memcpy(ids.data(), *list, ids.size() * sizeof(ObjectID));
    if (list != nullptr) DisposeHandle(list);
    return ids;
  }

  static std::vector<bool> Included(ObjectID inclusion) {
    std::vector<bool> rows;
    Handle bitmap = GetInclusionBitmap(inclusion);
    for (SInt32 row = 1; row <= 5; ++row) rows.push_back(!IsRowExcludedByInclusion(inclusion, bitmap, row));
    return rows;
  }

  /* A data set of one column, two criteria (the second active, its rows
     set as its evaluation would) saved as `leaf`. */
  void SaveSurvey(const std::string& leaf) {
    // A failed ASSERT in here leaves just this function, so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE. The document is disposed at the end, so what they look at next
    // comes from the file.
    ObjectID d = OMNewObject(kTDocumentClass, 0);
    ObjectID ds = 0;
    ASSERT_EQ(CreateNewDataSet(d, kTDataSetClass, PStr("Survey"), &ds), kOMDone);
    ObjectID x = OMNewObject(kTDataVariableClass, d);
    SetVariableAttributeFields(x, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    OMSetNameString(x, PStr("x"));
    ASSERT_EQ(SetVariableRowCount(x, 5), kOMDone);
    Handle ids = NewHandle(sizeof(ObjectID));
    std::memcpy(*ids, &x, sizeof x);
    ASSERT_EQ(TackVariablesOntoDataSet(ds, 1, ids, -2), kOMDone);
    DisposeHandle(ids);
    ASSERT_EQ(SetDataSetRowCount(ds, 5), kOMDone);

    const ObjectID plain = OMNewObject(kTCriteriaClass, d);
    OMSetNameString(plain, PStr("Small"));
    ASSERT_EQ(ExpressionSetText(plain, 5, "x < 2"), kOMDone);
    const ObjectID complex = NewComplexCriteriaFromText(d, PStr("Large"), 5, "x > 2");
    ASSERT_EQ(AddCriteriaToDataSet(ds, plain), noErr);
    ASSERT_EQ(AddCriteriaToDataSet(ds, complex), noErr);
    ObjectID inclusion = 0;
    ASSERT_EQ(EnsureDataSetHasAnIncludeVar(ds, &inclusion), noErr);
    // x gets five rows but no values here, and neither criteria is evaluated, so the bits are
    // written by hand: even rows true, which gives rows 2 and 4. They are set before the criteria
    // is made active.
    for (SInt32 row = 1; row <= 5; ++row) {
      Finger f;
      ftest::SetTruth(&f, row % 2 == 0 ? 1 : 0);
      const UInt32 index[4] = {UInt32(row), 0, 0, 0};
      ASSERT_EQ(SendVariableSetValue(inclusion, &f, 1, index), kOMDone);
    }
    ASSERT_EQ(SetDataSetActiveCriteria(ds, complex), kOMDone);
    ASSERT_EQ(SaveAs(d, ds, leaf), kOMDone);
    OMDisposeObject(&d);
  }
};

TEST_F(CriteriaDocument, ReopenedDataSetKeepsItsCriteriaAndTheActiveOne) {
  ASSERT_NO_FATAL_FAILURE(SaveSurvey("criteria.nkd"));
  OMStatus status = kOMDone;
  ObjectID back = OpenFile("criteria.nkd", &status);
  ASSERT_EQ(status, kOMDone);
  ASSERT_NE(back, 0u);
  DocumentWordMessage root{};
  root.header.target = back;
  root.header.code = kDocGetRoot;
  ASSERT_EQ(OMSendMessage(&root.header), kOMDone);
  const ObjectID ds = root.value;
  ASSERT_NE(ds, 0u);
  // The plain criteria was added first and the complex one second, and the checks below go by
  // those positions.
  const std::vector<ObjectID> criteria = CriteriaOf(ds);
  ASSERT_EQ(criteria.size(), 2u);
  EXPECT_EQ(OMGetObjectClass(criteria[0]), ClassID(kTCriteriaClass));
  EXPECT_EQ(NameOfObject(criteria[0]), "Small");
  EXPECT_EQ(extest::TextOf(criteria[0]), "x < 2");
  EXPECT_EQ(OMGetObjectClass(criteria[1]), ClassID(kTComplexCriteriaClass));
  Str255 title;
  GetIndString(title, 3102, 31);
  ParamTextInPlace(title, PStr("Large"), nullptr, nullptr, nullptr);
  EXPECT_EQ(NameOfObject(criteria[1]), std::string(reinterpret_cast<char*>(title + 1), title[0]));
  EXPECT_EQ(extest::TextOf(criteria[1]), "x > 2");

  EXPECT_EQ(GetDataSetActiveCriteria(ds), criteria[1]);
  ObjectID inclusion = 0;
  ASSERT_EQ(GetDataSetInclusionVariable(ds, &inclusion), noErr);
  ASSERT_NE(inclusion, 0u);
  // Reopening must restore the link as well as the bits, or a later edit of x would no longer
  // reach the rows.
  EXPECT_EQ(GetVariablesDataSource(inclusion), criteria[1]);
  EXPECT_EQ(GetVariablesCalcState(inclusion), UInt32(kCalcOnChange));
  EXPECT_EQ(Included(inclusion), (std::vector<bool>{false, true, false, true, false}));
  OMDisposeObject(&back);
}

TEST_F(CriteriaDocument, ADamagedCriteriaRefusesTheFile) {
  ASSERT_NO_FATAL_FAILURE(SaveSurvey("criteria.nkd"));
  std::string bytes = ReadDisk("criteria.nkd");
  // A criteria block: its version, the name's slot, eight zero bytes, then
  // the expression's version.
  size_t at = std::string::npos;
  // The block's place in the file is not fixed, so it is found by its pattern. The expression's
  // version at offset 16 is the last word read, hence the 20 bytes needed, and the first match is
  // taken.
  for (size_t i = 0; i + 20 <= bytes.size(); ++i) {
    if (Word(bytes, i) == 0x00010001u && Word(bytes, i + 16) == 0x00010001u && Word(bytes, i + 4) != 0 &&
        bytes.compare(i + 8, 8, std::string(8, '\0')) == 0) {
      at = i;
      break;
    }
  }
  ASSERT_NE(at, std::string::npos);
  PutWord(bytes, at, 0x00020001u);
  WriteDisk("damaged.nkd", bytes);
  // Asked whether to go on past a block of another version, the user stops:
  // the file is refused and the criteria's status is the one reported.
  nbtest::RecordAlerts(2);
  OMStatus status = kOMDone;
  ObjectID back = OpenFile("damaged.nkd", &status);
  EXPECT_NE(status, kOMDone);
  EXPECT_EQ(back, 0u);
  // Two alerts are expected, the question about going on and then the report of the failure, so
  // the last one recorded is the report.
  EXPECT_EQ(nbtest::AlertCount(), 2);
  EXPECT_EQ(nbtest::LastAlert().id, 600);
  EXPECT_NE(nbtest::LastAlert().text.find("807"), std::string::npos) << nbtest::LastAlert().text;
  if (back != 0) OMDisposeObject(&back);
}

}  // namespace
