/*
** Formula columns with nothing faked: the function library found in the
** plug-in folder by the class installation, a data set that resolves the
** column names (13), a general formula as the data source of a column that
** follows it. Compiled from text (errors select their text), evaluated,
** recalculated by the transaction's change propagation, kept in a document
** and computed again after reading; and the five kinds compiling with the
** function sets their classes make.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data_set.h"
#include "data_types.h"
#include "expressions.h"
#include "formula_engine.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_transactions.h"
#include "support/recalc_preference.h"
#include "support/recorded_alerts.h"
#include "support/finger_values.h"
#include "tests/objects/document_files_fixture.h"
#include "variables.h"

namespace {

using nbtest::PStr;

// Builds a document whose data set has eight columns of four rows, one of them, r_, fed by a
// formula expression, and drives it through name lookup, compilation, evaluation, recalculation
// and a save and reopen. SetText gives the expression its text, Compile resolves the names against
// the data set, ExpressionEvaluate writes the results into a target column, and Rows reads them
// back for comparison. Compilation comes before evaluation, and edits that should trigger
// recalculation go through InTransaction. NaN stands for a missing value throughout: SetRow stores
// it as missing and Rows returns missing as NaN.
constexpr double M = NAN;

// Compares exactly, with NaN equal to NaN. A plain vector comparison would fail on any expected
// missing row, because NaN is unequal to itself. Rounded results need a tolerance instead, as in
// the scientific notation test.
bool Same(const std::vector<double>& x, const std::vector<double>& y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i]) != std::isnan(y[i]) || (!std::isnan(x[i]) && x[i] != y[i])) return false;
  }
  return true;
}

// The formula gets its text and its target column in SetUp but is not compiled there, so a test
// that needs code compiles first.
class LibraryColumn : public omtest::DocumentFiles {
 protected:
  void SetUp() override {
    DocumentFiles::SetUp();
    InitDataTypeTable();
    nbtest::UseRecalcPreference(0);
    doc_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(doc_, kTDataSetClass, PStr("Survey"), &ds_), kOMDone);
    // The braces evaluate left to right, so creation order is also the order in the data set, and
    // columns[5] is the lower-case "rate". The nested assignments keep the two ids the tests edit
    // and read.
    std::vector<ObjectID> columns = {
        a_ = NewColumn("a", kDoubleType, {10, 20, 30, M}), NewColumn("b", kDoubleType, {3, 4, 5, 6}),
        NewColumn("c", kDoubleType, {2, 50, 1, 1}),       NewColumn("d", kShortType, {1, 1, 0, 1}),
        NewColumn("Rate", kDoubleType, {1, 1, 1, 1}),     NewColumn("rate", kDoubleType, {2, 2, 2, 2}),
        NewColumn("Ratio", kDoubleType, {3, 3, 3, 3}),    r_ = NewColumn("r", kDoubleType, {0, 0, 0, 0}),
    };
    formula_ = OMNewObject(kTGenericExpressionClass, doc_);
    SetText(formula_, kFormula);
    SetVariablesDataSource(r_, formula_);
    SetVariablesCalcState(r_, kCalcOnChange);
    // The id block stays the fixture's own: it is disposed here once the data set has taken the
    // columns in.
    Handle ids = NewHandle(Size(columns.size() * sizeof(ObjectID)));
    std::memcpy(*ids, columns.data(), columns.size() * sizeof(ObjectID));
    ASSERT_EQ(TackVariablesOntoDataSet(ds_, SInt32(columns.size()), ids, -2), kOMDone);
    DisposeHandle(ids);
    ASSERT_EQ(SetDataSetRowCount(ds_, 4), kOMDone);
    /* Taking the columns in made "rate" unique against "Rate"; names equal
       but for case still come from files, so the lookup must tell them. */
    OMSetNameString(columns[5], PStr("rate"));
  }
  // Transactions are disposed from the top down until none is left, before the document. The
  // validity check is needed because the storing test has already disposed the document itself.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    if (OMValidObjectID(doc_)) OMDisposeObject(&doc_);
    DocumentFiles::TearDown();
  }

  // Makes a column in the document but not in the data set; SetUp adds its columns afterwards,
  // while the "out" column of the last test stays outside. The row count is set first so that the
  // rows exist when SetRow writes to them.
  ObjectID NewColumn(const char* name, UInt32 type, const std::vector<double>& values) {
    ObjectID v = OMNewObject(kTDataVariableClass, doc_);
    SetVariableAttributeFields(v, type, 0, kAppearanceContinuous, 2, 0);
    OMSetNameString(v, PStr(name));
    EXPECT_EQ(SetVariableRowCount(v, SInt32(values.size())), kOMDone);
    for (size_t i = 0; i < values.size(); ++i) SetRow(v, SInt32(i + 1), values[i]);
    return v;
  }

  // Rows count from 1. The value is handed over as a double whatever the column's type, so the
  // short column d is filled the same way as the others.
  static void SetRow(ObjectID v, SInt32 row, double x) {
    Finger f = nbtest::Make(kDoubleType, x);
    if (std::isnan(x)) ReturnMissing(&f);
    const UInt32 index[4] = {UInt32(row), 0, 0, 0};
    EXPECT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
  }

  // A row that cannot be read comes back as NaN, just like a missing one.
  static std::vector<double> Rows(ObjectID v) {
    std::vector<double> out;
    for (SInt32 row = 1; row <= GetVariableRowCount(v); ++row) {
      Finger f;
      // Cleared before the read so that DisposeFinger has a defined value to work on even when
      // GetValue fails.
      ClearFinger(&f);
      double x = M;
      if (GetValue(&f, v, UInt32(row), 0, nullptr) == noErr && !IsMissing(&f)) ConvertType(&f, &x);
      DisposeFinger(&f);
      out.push_back(x);
    }
    return out;
  }

  static void SetText(ObjectID expression, const std::string& text) {
    ASSERT_EQ(ExpressionSetText(expression, UInt32(text.size()), text.data()), kOMDone);
  }

  // The error range is in characters from 0 with the end excluded: "nothing" in "a + nothing" is 4
  // to 11.
  struct Compiled {
    OMStatus status;
    SInt16 error;
    UInt32 start, end;
  };
  // Names are looked up through the owner, here the data set. The variable is the column the
  // formula feeds and may be 0, as in the test of the five kinds.
  static Compiled Compile(ObjectID expression, ObjectID owner, ObjectID variable) {
    ExpressionCompileMessage m{};
    m.header.target = expression;
    m.header.code = kExprCompile;
    m.owner = owner;
    m.variable = variable;
    const OMStatus status = OMSendMessage(&m.header);
    return Compiled{status, m.errorCode, m.errorStart, m.errorEnd};
  }

  // Asks the data set to resolve a name. The message points straight into the string's characters,
  // with the length passed separately, so the string must outlive the call.
  static OMObjectPathMessage Lookup(ObjectID dataSet, const std::string& name, UInt8 exact, Rect* frame = nullptr) {
    OMObjectPathMessage m{};
    m.header.target = dataSet;
    m.header.code = kOMResolvePath;
    m.remaining = SInt16(name.size());
    m.path = reinterpret_cast<const unsigned char*>(name.data());
    m.resolve = exact;
    // Both answers start at values no test expects, so a handler that leaves them unset is
    // noticed.
    m.found = 0xFFFF;
    m.referenceKind = 0xFF;
    m.frame = frame;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone) << name;
    return m;
  }

  // Compares case exactly, so "Rate" and "rate" are told apart without relying on the lookup under
  // test. Gives 0 when no column matches.
  static ObjectID ColumnNamed(ObjectID ds, const std::string& name) {
    for (SInt32 c = 1; c <= GetDataSetColumnCount(ds); ++c) {
      ObjectID v = GetDataSetColumnVariable(ds, c);
      if (NameOfObject(v) == name) return v;
    }
    return 0;
  }

  // Changes are propagated by the time the transaction has ended, so callers check dependent
  // columns after this returns. If the transaction cannot begin, the edit is not run.
  template <typename Edit>
  static void InTransaction(const char* name, Edit edit) {
    ObjectID t = 0;
    ASSERT_EQ(OMBeginTransaction(PStr(name), &t), kOMDone);
    edit();
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
  }

  // Row 1 gives (10 + 3) * 2 = 26 > 2 with d = 1, so 1. Row 2 gives 48 > 50, so 0; row 3 gives 70
  // > 1 but d is 0, so 0; row 4 is missing because a is.
  static constexpr const char* kFormula = "(a + b) * 2 > c and d";
  ObjectID doc_ = 0, ds_ = 0, a_ = 0, r_ = 0, formula_ = 0;
};

TEST_F(LibraryColumn, TheDataSetResolvesColumnNames) {
  struct Case {
    const char* name;
    UInt8 exact;
    const char* found; /* nullptr: none */
    UInt32 kind;
  };
  // With exact set the whole name must match, otherwise a beginning is enough. Case is ignored
  // unless it decides between candidates: "A" finds "a", but "RATE" fits both "Rate" and "rate"
  // and finds neither. Kind 1 marks such an ambiguity and kind 0 no match, so "rat", which begins
  // three names, gives 1 and "zz" gives 0.
  const Case cases[] = {
      {"a", 1, "a", kOMReferenceKindObject},    {"A", 1, "a", kOMReferenceKindObject},
      {"rate", 1, "rate", kOMReferenceKindObject}, {"Rate", 1, "Rate", kOMReferenceKindObject},
      {"RATE", 1, nullptr, 1},                  {"Rati", 1, nullptr, 0},
      {"Rati", 0, "Ratio", kOMReferenceKindObject}, {"rat", 0, nullptr, 1},
      {"rate", 0, "rate", kOMReferenceKindObject}, {"zz", 0, nullptr, 0},
      {"", 1, nullptr, 0},
  };
  for (const Case& c : cases) {
    const OMObjectPathMessage m = Lookup(ds_, c.name, c.exact);
    EXPECT_EQ(m.found, c.found == nullptr ? 0 : ColumnNamed(ds_, c.found)) << c.name << int(c.exact);
    EXPECT_EQ(m.referenceKind, c.kind) << c.name << int(c.exact);
    EXPECT_EQ(m.reserved, 0) << "a column is never temporary";
  }
  /* A part of the window: the sheet is not drawn, so none is found. */
  Rect frame{1, 2, 3, 4};
  // The frame starts with nonzero sides, so the check below shows that the lookup cleared it.
  const OMObjectPathMessage part = Lookup(ds_, "a", 1, &frame);
  EXPECT_EQ(part.referenceKind, 0u);
  EXPECT_EQ(part.found, 0u);
  EXPECT_TRUE(frame.top == 0 && frame.left == 0 && frame.bottom == 0 && frame.right == 0);
}

TEST_F(LibraryColumn, ErrorsSelectTheTextAtFaultAndLeaveNoCode) {
  struct Case {
    const char* text;
    SInt16 error;
    UInt32 start, end;
  };
  // An empty text selects 0 to 32767 rather than an empty range. The conditional without an else
  // is at fault as a whole, so all 16 characters are selected.
  const Case cases[] = {
      {"a + nothing", kFormulaUnknownName, 4, 11},
      {"RATE * 2", kFormulaAmbiguousName, 0, 4},
      {"", kFormulaNoText, 0, 32767},
      {"if a > 15 then b", kFormulaNoOperator, 0, 16},
  };
  for (const Case& c : cases) {
    SetText(formula_, c.text);
    const Compiled r = Compile(formula_, ds_, r_);
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_EQ(r.start, c.start) << c.text;
    EXPECT_EQ(r.end, c.end) << c.text;
    EXPECT_FALSE(ExpressionHasCode(formula_)) << c.text;
  }
}

/* A number in scientific notation means what it means typed in a cell;
   the letter e written apart from it, or without digits after it, is still
   the constant e multiplied by juxtaposition. a holds 10, 20, 30, missing. */
TEST_F(LibraryColumn, ScientificNotationReadsAsACellReadsIt) {
  const double e = std::exp(1.0);
  struct Case {
    const char* text;
    std::vector<double> rows;
  };
  // An exponent needs digits right after the e or its sign. "2e-3a" is therefore 0.002 * a, while
  // "2e-a" is 2 * e - a, about -4.56 in row 1. In "2 e5" the space ends the number, giving 2 * e *
  // 5, about 27.18.
  const Case cases[] = {
      {"1e5", {1e5, 1e5, 1e5, 1e5}},
      {"1E5", {1e5, 1e5, 1e5, 1e5}},
      {"2.5e-3", {0.0025, 0.0025, 0.0025, 0.0025}},
      {"1e+5", {1e5, 1e5, 1e5, 1e5}},
      {".5e2", {50, 50, 50, 50}},
      {"3.479E-4 * a", {3.479e-4 * 10, 3.479e-4 * 20, 3.479e-4 * 30, M}},
      {"2e-3a", {2e-3 * 10, 2e-3 * 20, 2e-3 * 30, M}},
      {"2e", {2 * e, 2 * e, 2 * e, 2 * e}},
      {"e5", {e * 5, e * 5, e * 5, e * 5}},
      {"2 e5", {2 * e * 5, 2 * e * 5, 2 * e * 5, 2 * e * 5}},
      {"2e - a", {2 * e - 10, 2 * e - 20, 2 * e - 30, M}},
      {"2e-a", {2 * e - 10, 2 * e - 20, 2 * e - 30, M}},
  };
  for (const Case& c : cases) {
    SetText(formula_, c.text);
    ASSERT_EQ(Compile(formula_, ds_, r_).error, kFormulaNoError) << c.text;
    ASSERT_EQ(ExpressionEvaluate(formula_, r_, 0), kOMDone) << c.text;
    const std::vector<double> got = Rows(r_);
    ASSERT_EQ(got.size(), c.rows.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(c.rows[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << c.text << " row " << i + 1;
      } else {
        // The tolerance scales with the expected value, a few units in the last place, since
        // products with e may round differently by order of multiplication.
        EXPECT_NEAR(got[i], c.rows[i], 1e-15 * std::fabs(c.rows[i])) << c.text << " row " << i + 1;
      }
    }
  }
}

TEST_F(LibraryColumn, AFormulaColumnIsComputedRecomputedStoredAndComputedAgain) {
  ASSERT_EQ(Compile(formula_, ds_, r_).error, kFormulaNoError);
  ASSERT_EQ(ExpressionEvaluate(formula_, r_, 0), kOMDone);
  EXPECT_TRUE(Same(Rows(r_), {1, 0, 0, M})) << ::testing::PrintToString(Rows(r_));

  /* A source edit recomputes its rows, and only those. */
  SetRow(r_, 1, -1);
  // The formula yields 0, 1 or missing, so a -1 that survives proves its row was not recomputed.
  SetRow(r_, 3, -1);
  InTransaction("Edit", [&] {
    SetRow(a_, 2, 100);
    SetRow(a_, 4, 1);
  });
  // Row 2 is now (100 + 4) * 2 = 208 > 50 and row 4 is (1 + 6) * 2 = 14 > 1, both with d = 1.
  EXPECT_TRUE(Same(Rows(r_), {-1, 1, -1, 1})) << ::testing::PrintToString(Rows(r_));

  ASSERT_EQ(SaveAs(doc_, ds_, "library.nkd"), kOMDone);
  // Disposed before reopening, so that what follows is read from the file and not from live
  // objects.
  OMDisposeObject(&doc_);
  OMStatus status = kOMDone;
  ObjectID back = OpenFile("library.nkd", &status);
  ASSERT_EQ(status, kOMDone);
  ASSERT_NE(back, 0u);
  UInt32 n = 0;
  Handle all = nullptr;
  OMCreateObjectList(kTDataSetClass, &n, &all);
  ObjectID ds = 0;
  for (UInt32 i = 0; all != nullptr && i < n; ++i) {
    const ObjectID o = reinterpret_cast<ObjectID*>(*all)[i];
    // The list is by class, not by document, so the data set is picked by the document it belongs
    // to.
    if (OMGetObjectDocument(o) == back) ds = o;
  }
  if (all != nullptr) DisposeHandle(all);
  ASSERT_NE(ds, 0u);
  const ObjectID r = ColumnNamed(ds, "r"), a = ColumnNamed(ds, "a");
  ASSERT_NE(r, 0u);
  ASSERT_NE(a, 0u);
  const ObjectID formula = GetVariablesDataSource(r);
  ASSERT_EQ(OMGetObjectClass(formula), ClassID(kTGenericExpressionClass));
  // The formula comes back without compiled code and has to be compiled again before it can
  // compute.
  EXPECT_FALSE(ExpressionHasCode(formula));

  /* After reading, the policy compiles against the reopened data set. */
  for (SInt32 row = 1; row <= 4; ++row) SetRow(r, row, -1);
  EXPECT_EQ(RecalcExpressionPerPolicy(ds, r, formula, 1, 1), kOMDone);
  EXPECT_TRUE(ExpressionHasCode(formula));
  // The edited values of a were stored: rows 2 and 4 give 1, where the original data gave 0 and
  // missing.
  EXPECT_TRUE(Same(Rows(r), {1, 1, 0, 1})) << ::testing::PrintToString(Rows(r));
  EXPECT_TRUE(FormulaDependsOn(r, a));

  InTransaction("Edit again", [&] { SetRow(a, 1, M); });
  EXPECT_TRUE(Same(Rows(r), {M, 1, 0, 1})) << ::testing::PrintToString(Rows(r));
  // TearDown knows only doc_, so the reopened document is disposed here.
  OMDisposeObject(&back);
}

TEST_F(LibraryColumn, TheFiveKindsCompileWithTheirOwnSets) {
  struct Case {
    ClassID kind;
    const char* text;
    SInt16 error;
    std::vector<double> rows; /* empty: not evaluated */
  };
  /* The series, random series and missing-value recode compile with the
     general formula's set; the interval recode with its own, which holds
     the conditional and less-than only. */
  const Case cases[] = {
      {kTGenericExpressionClass, "a * 2 + 1", kFormulaNoError, {21, 41, 61, M}},
      {kTGenericExpressionClass, "if a > 15 then b else c", kFormulaNoError, {2, 4, 5, M}},
      {kTSeriesExpressionClass, "a + 1", kFormulaNoError, {11, 21, 31, M}},
      {kTRandomSeriesExpressionClass, "a * 2", kFormulaNoError, {20, 40, 60, M}},
      {kTRecodeMissingExpressionClass, "if IsMissing(a) then 0 else a", kFormulaNoError, {10, 20, 30, 0}},
      {kTRecodeContinExpressionClass, "if a < 15 then 1 else 2", kFormulaNoError, {1, 2, 2, M}},
      {kTRecodeContinExpressionClass, "a * 2", kFormulaUnknownName, {}},
      {kTRecodeContinExpressionClass, "if a > 15 then 1 else 2", kFormulaUnknownName, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ObjectID e = OMNewObject(c.kind, doc_);
    ASSERT_NE(e, 0u);
    // The two recodes work on a source variable, which is set before their text is compiled.
    if (c.kind == kTRecodeMissingExpressionClass || c.kind == kTRecodeContinExpressionClass) {
      ASSERT_EQ(ExpressionSetSourceVariable(e, a_), kOMDone);
    }
    SetText(e, c.text);
    const Compiled compiled = Compile(e, ds_, 0);
    EXPECT_EQ(compiled.error, c.error);
    // Code must exist exactly when compilation succeeded, which also covers the operators the
    // interval recode lacks.
    EXPECT_EQ(ExpressionHasCode(e), c.error == kFormulaNoError);
    if (!c.rows.empty()) {
      // Filled with -1, which no case expects, so a row left unwritten fails the comparison. A
      // missing condition gives a missing result, not the else branch: "if a < 15 then 1 else 2"
      // gives 1, 2, 2, missing.
      ObjectID into = NewColumn("out", kDoubleType, {-1, -1, -1, -1});
      EXPECT_EQ(ExpressionEvaluate(e, into, 0), kOMDone);
      EXPECT_TRUE(Same(Rows(into), c.rows)) << ::testing::PrintToString(Rows(into));
      OMDisposeObject(&into);
    }
    OMDisposeObject(&e);
  }
}

}  // namespace
