/*
** The series, missing-value recode and interval recode windows on a
** headless screen, with the function library found by the class
** installation and a data set that resolves the names: windows opened by
** their expressions, driven by field texts, Tab, scripted drags, typed
** cuts and level pop-ups, and applied.
*/
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_shell.h"
#include "data_column.h"
#include "data_set.h"
#include "datasheet_window.h"
#include "expressions.h"
#include "formula_windows.h"
#include "hints.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/test_paths.h"
#include "tests/dataset/dataset_fixture.h"
#include "ui/interval_recode_internal.h"
#include "ui/series_windows_internal.h"
#include "user_functions.h"
#include "variables.h"
#include "window_class.h"

namespace {

using nbtest::PStr;

// Stands for a missing value in column data. NaN is unequal to itself, so an expected column that
// still holds one cannot be compared as a whole vector; such rows need std::isnan.
constexpr double M = NAN;
// The upper bound of the topmost interval. Unlike NaN it compares equal to itself, so whole lists
// of bounds can be checked with EXPECT_EQ.
constexpr double kSeriesInf = INFINITY;

// Common fixture: googletest builds a new one for each test, so every test starts with its own
// document, data set and sheet. Derived fixtures add their columns after this SetUp, since
// AddColumn needs doc_ and ds_.
class FormulaWindows : public dstest::DataTest {
 protected:
  // A fatal assertion here skips the test body but TearDown still runs, which is why TearDown
  // checks the objects and the file number before releasing them.
  void SetUp() override {
    // The converter has to be in place before the resource file is opened and read, and it is
    // process-wide, so TearDown takes it out again.
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    programFile_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
    ASSERT_GT(programFile_, 0);
    DataTest::SetUp();
    UseResFile(programFile_);
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(1024, 768);
    InitWindows();
    InitMenus();
    TEInit();
    hints_ = OMNewObject(kTHintsClass, 0);  // made at program start
    ASSERT_EQ(CreateExpressionCategory(), noErr);
    doc_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(doc_, kTDataSetClass, PStr("Survey"), &ds_), kOMDone);
    // The document keeps a window of its own, as it does in the program, so
    // closing a formula window leaves it open.
    sheet_ = NewDataSetWindow(ds_, PStr("Survey"));
    ASSERT_NE(sheet_, nullptr);
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    // The identifiers are checked first because SetUp may have stopped before making the objects.
    if (OMValidObjectID(hints_)) OMDisposeObject(&hints_);
    // A test that applied its window has none left to find; one that ended with its window open is
    // tidied here. Each disposal makes the next search return another window or 0, which ends the
    // loop.
    for (ClassID c : {kTSeriesWindowClass, kTRecodeMissingWindowClass, kTRecodeContinWindowClass}) {
      while (ObjectID w = FindWindowObjectOfClass(c)) OMDisposeObject(&w);
    }
    // The sheet is looked up through the data set instead of taken from sheet_, so one that is
    // already gone is not disposed twice.
    if (DataSetWindow* sheet = FindDataSetWindow(ds_)) DisposeDataSetWindow(&sheet);
    if (OMValidObjectID(doc_)) OMDisposeObject(&doc_);
    DataTest::TearDown();
    if (programFile_ > 0) CloseResFile(programFile_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
  }

  /* A column of the data set. */
  ObjectID AddColumn(const char* name, UInt32 type, const std::vector<double>& values,
                     UInt32 appearance = kAppearanceContinuous, ObjectID category = 0) {
    // The steps run in order: attributes and name, then the row count, then the numbers into rows
    // that now exist, and last the variable joins the data set.
    ObjectID v = OMNewObject(kTDataVariableClass, doc_);
    SetVariableAttributeFields(v, type, 0, appearance, 0, category);
    OMSetNameString(v, PStr(name));
    EXPECT_EQ(SetVariableRowCount(v, SInt32(values.size())), kOMDone);
    for (size_t i = 0; i < values.size(); ++i) {
      // For an enum column only the number of values counts: it sets the row count, and the values
      // themselves are not stored.
      if (type == kEnumType) continue;
      SetNumber(v, SInt32(i + 1), values[i]);
    }
    // The data set takes a handle holding a list of variable identifiers, here a list of one. The
    // handle stays this method's and is disposed after the call.
    Handle one = NewHandle(sizeof(ObjectID));
    std::memcpy(*one, &v, sizeof v);
    EXPECT_EQ(TackVariablesOntoDataSet(ds_, 1, one, -1), kOMDone);
    DisposeHandle(one);
    // The data set only grows here. A column shorter than the present length leaves the row count
    // alone.
    if (GetDataSetRowCount(ds_) < SInt32(values.size())) SetDataSetRowCount(ds_, SInt32(values.size()));
    return v;
  }

  /* A formula of a kind for the column, its window opened as for a new
     formula; the window object. */
  ObjectID Open(ClassID kind, ClassID windowClass, ObjectID column, ObjectID source = 0,
                const std::string& text = "") {
    // Kept in expr_ so a test can still reach the formula after its window has closed. A second
    // call replaces it.
    expr_ = OMNewObject(kind, doc_);
    EXPECT_NE(expr_, 0u);
    if (source != 0) {
      EXPECT_EQ(ExpressionSetSourceVariable(expr_, source), kOMDone);
    }
    if (!text.empty()) {
      EXPECT_EQ(ExpressionSetText(expr_, UInt32(text.size()), text.data()), kOMDone);
    }
    SetVariablesCalcState(column, kCalcOnRequest);
    // The last argument is 1 for a new formula and 0 when a text was stored above, so passing text
    // is how a test opens an existing formula.
    EXPECT_EQ(ExpressionOpenWindow(expr_, column, ds_, text.empty() ? 1 : 0), kOMDone);
    // The window is found by class, not returned by the open call, so a test should have just one
    // window of that class open.
    const ObjectID w = FindWindowObjectOfClass(windowClass);
    EXPECT_NE(w, 0u);
    return w;
  }

  // The text handle has no terminating zero, so the length comes from teLength. The characters are
  // copied out at once because the block may move on later calls.
  static std::string EditorText(ExpressionWindowRecord* w) {
    const TERec& te = **w->editor;
    return std::string(*te.hText, size_t(te.teLength));
  }
  // The selection runs from selStart up to but not including selEnd, so a bare insertion point
  // gives an empty string.
  static std::string Selected(ExpressionWindowRecord* w) {
    const TERec& te = **w->editor;
    return std::string(*te.hText + te.selStart, size_t(te.selEnd - te.selStart));
  }
  // Asks the formula object itself, not its window, so it shows what was really stored by an
  // apply. The handle in the reply is disposed here, and a failed request gives an empty string.
  static std::string StoredText(ObjectID expression) {
    ExpressionTextMessage m{};
    m.header.target = expression;
    m.header.code = kExprGetText;
    if (OMSendMessage(&m.header) != kOMDone || m.text == nullptr) return std::string();
    std::string s(*m.text, m.length);
    DisposeHandle(m.text);
    return s;
  }
  /* The focused field's text replaced, as typing over a selection does. */
  static void Type(ExpressionWindowRecord* w, const std::string& text) {
    // TextEdit cuts the range back to the end of the text, so 0 to 32767 selects everything
    // whatever its length. The calls go straight to the editor; the window gets no key events for
    // them.
    TESetSelect(0, 32767, w->editor);
    TEDelete(w->editor);
    TEInsert(text.data(), SInt32(text.size()), w->editor);
  }
  // Field 0 is the formula; the number fields have their own constants.
  static void FocusField(ObjectID w, SInt32 field) {
    ExprWinFocusMessage m{};
    m.header.target = w;
    m.header.code = kExprWinFocusField;
    m.field = UInt32(field);
    OMSendMessage(&m.header);
  }
  // Returns whether the window found somewhere to go: the next field or a placeholder. False means
  // the focus and text had nothing further to offer in that direction.
  static bool Tab(ObjectID w, bool backward = false) {
    ExprWinPlaceholderMessage m{};
    m.header.target = w;
    m.header.code = kExprWinNextPlaceholder;
    m.backward = backward ? 1 : 0;
    OMSendMessage(&m.header);
    return m.found != 0;
  }
  static std::string ErrorText(SInt16 item) {
    Str255 s;
    GetIndString(s, kExprWinErrorTexts, item);
    return std::string(reinterpret_cast<char*>(s + 1), s[0]);
  }
  // Two steps: the expression class is asked for its function set, then the set is asked to
  // resolve the exact name. Returns 0 when either fails, so callers must check before inserting
  // the result.
  static ObjectID FunctionNamed(const char* name) {
    ExpressionObjectMessage set{};
    set.header.code = kExprGetFunctionSet;
    if (OMSendMessageToClass(&set.header, kTGenericExpressionClass) != kOMDone) return 0;
    Str255 n;
    nbtest::SetPascal(n, name);
    ResolveNameMessage m{};
    m.header.target = ObjectID(set.object);
    m.header.code = kOMResolvePath;
    m.length = n[0];
    m.name = n + 1;
    m.exact = 1;
    return OMSendMessage(&m.header) == kOMDone && m.kind == kNameFound ? m.object : 0;
  }

  /* Mouse and key events as the event loop hands them to a window. */
  OMStatus SendEvent(ObjectID w, SInt32 code, Point local, UInt8 character = 0) {
    // Builds the context by hand and sends it directly to the window, bypassing the event queue.
    // Any code other than kWinKey is described as a mouse press.
    EventContext c{};
    c.window = GetWindowPtrFromId(w);
    c.object = w;
    c.local = local;
    c.character = character;
    c.event.what = code == kWinKey ? keyDown : mouseDown;
    c.event.message = character;
    WindowEventMessage m{};
    m.header.target = w;
    m.header.code = code;
    m.context = &c;
    return OMSendMessage(&m.header);
  }
  Point Global(ObjectID w, Point local) {
    // LocalToGlobal works on the current port, so the window's port must be set first. It stays
    // set afterwards.
    SetPort(GetWindowPtrFromId(w));
    LocalToGlobal(&local);
    return local;
  }
  /* A press at `from` dragged to `to` (local points), then released. */
  void Drag(ObjectID w, Point from, Point to) {
    // The whole gesture is queued before the window hears of it. The loop then takes only the
    // press off the queue, leaving the moves and release for the window to track while it handles
    // the click.
    display_->Drag(Global(w, from), Global(w, to), 4);
    EventRecord e{};
    while (WaitNextEvent(mDownMask, &e, 0, nullptr) && e.what != mouseDown) {
    }
    SendEvent(w, kWinClick, from);
  }
  void Click(ObjectID w, Point at) { Drag(w, at, at); }

  nbdisplay::HeadlessDisplay* display_ = nullptr;
  SInt16 programFile_ = 0;
  DataSetWindow* sheet_ = nullptr;
  ObjectID hints_ = 0;
  ObjectID doc_ = 0, ds_ = 0, expr_ = 0;
};

/* ---- series ---- */

class SeriesWindows : public FormulaWindows {
 protected:
  void SetUp() override {
    FormulaWindows::SetUp();
    // Both columns have four rows, so the data set starts at length 4, the figure the rows field
    // and the refusal cases rely on.
    a_ = AddColumn("a", kDoubleType, {1, 2, 3, 4});
    s_ = AddColumn("s", kDoubleType, {0, 0, 0, 0});
    // Counted after both columns are in, so extra columns made by a fill are numbered columns_ + 1
    // onwards.
    columns_ = GetDataSetColumnCount(ds_);
  }
  // The cast relies on the series record beginning with the common expression window record.
  SeriesWindowRecord* Series(ObjectID w) { return reinterpret_cast<SeriesWindowRecord*>(ExpressionWindowOf(w)); }
  /* Rows, columns and formula typed, then applied. */
  OMStatus Fill(ObjectID w, const std::string& rows, const std::string& columns, const std::string& formula) {
    // The window must be in its rows field on entry; two Tabs then lead through columns to the
    // formula. The checks are EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    ExpressionWindowRecord* r = ExpressionWindowOf(w);
    EXPECT_EQ(r->focus, nbseries::kRowsField);
    Type(r, rows);
    EXPECT_TRUE(Tab(w));
    Type(r, columns);
    EXPECT_TRUE(Tab(w));
    EXPECT_EQ(r->focus, 0);
    Type(r, formula);
    // The status of the apply is handed back so that callers can expect success or refusal.
    return OMSendSimpleMsg(w, kOMSave);
  }
  ObjectID a_ = 0, s_ = 0;
  SInt32 columns_ = 0;
};

TEST_F(SeriesWindows, FillingLengthensTheDataSetAndGivesEachExtraColumnItsOwnFormula) {
  const ObjectID w = Open(kTSeriesExpressionClass, kTSeriesWindowClass, s_);
  ASSERT_NE(w, 0u);
  ExpressionWindowRecord* r = ExpressionWindowOf(w);
  // The rows field takes the focus with the data set's length, selected.
  EXPECT_EQ(r->focus, nbseries::kRowsField);
  EXPECT_EQ(EditorText(r), "4");
  EXPECT_EQ(Selected(r), "4");
  // Three columns means s itself plus two extras. LinearSeries(10, 2) starts at 10 and steps by 2,
  // so six rows end at 10 + 5 * 2 = 20.
  EXPECT_EQ(Fill(w, "6", "3", "LinearSeries(10, 2)"), kOMDone);

  const std::vector<double> series = {10, 12, 14, 16, 18, 20};
  EXPECT_EQ(GetDataSetRowCount(ds_), 6);
  // Fatal, since the loop below asks for these two columns by number.
  ASSERT_EQ(GetDataSetColumnCount(ds_), columns_ + 2);
  EXPECT_EQ(Numbers(s_), series);
  std::vector<ObjectID> formulas = {expr_};
  for (SInt32 c = columns_ + 1; c <= columns_ + 2; ++c) {
    const ObjectID extra = GetDataSetColumnVariable(ds_, c);
    EXPECT_EQ(Numbers(extra), series) << c;
    UInt32 type = 0, appearance = 0;
    UInt8 flavor = 0;
    UInt16 digits = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(extra, &type, &flavor, &appearance, &digits, &category);
    EXPECT_EQ(type, UInt32(kDoubleType));
    const ObjectID own = GetVariablesDataSource(extra);
    EXPECT_TRUE(OMIsMemberOf(own, kTSeriesExpressionClass));
    EXPECT_EQ(StoredText(own), "LinearSeries(10, 2)");
    // Equal text alone would also pass if the columns shared one formula object, so each formula
    // is compared with all those seen before it, starting with the one from s.
    for (ObjectID seen : formulas) EXPECT_NE(own, seen);
    formulas.push_back(own);
  }
  // The apply closes the window.
  EXPECT_EQ(FindWindowObjectOfClass(kTSeriesWindowClass), 0u);
  // The untouched column keeps its rows and gains missing ones.
  EXPECT_EQ(Number(a_, 4), 4);
  EXPECT_TRUE(std::isnan(Number(a_, 5)));
}

TEST_F(SeriesWindows, EveryRandomColumnIsDrawnAfresh) {
  const ObjectID w = Open(kTRandomSeriesExpressionClass, kTRandomSeriesWindowClass, s_);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(ExpressionWindowOf(w)->expressionClass, kTRandomSeriesExpressionClass);
  EXPECT_EQ(Fill(w, "4", "3", "RandomUniform(0, 1)"), kOMDone);
  ASSERT_EQ(GetDataSetColumnCount(ds_), columns_ + 2);
  // All three columns come from the same formula text, so any two being equal would mean that
  // draws were copied instead of made again.
  const std::vector<double> first = Numbers(s_), second = Numbers(GetDataSetColumnVariable(ds_, columns_ + 1)),
                            third = Numbers(GetDataSetColumnVariable(ds_, columns_ + 2));
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_NE(first, third);
  for (const auto* column : {&first, &second, &third}) {
    for (double x : *column) EXPECT_TRUE(x >= 0 && x <= 1) << x;
  }
}

TEST_F(SeriesWindows, BadRowsOrColumnsAreRefusedWithTheFieldSelectedAndNothingChanged) {
  struct Case {
    const char* rows;
    const char* columns;
    SInt16 item;
    SInt32 field;
  };
  // Item 18 answers a readable number that is too small: 3 rows when the data set has 4, or 0
  // columns. Item 19 answers text that is no whole number, an empty field, and 99999 columns.
  const Case cases[] = {
      {"3", "1", 18, nbseries::kRowsField},  {"4", "0", 18, nbseries::kColumnsField},
      {"4", "x", 19, nbseries::kColumnsField}, {"", "1", 19, nbseries::kRowsField},
      {"4.5", "1", 19, nbseries::kRowsField}, {"4", "99999", 19, nbseries::kColumnsField},
  };
  const ObjectID w = Open(kTSeriesExpressionClass, kTSeriesWindowClass, s_);
  ASSERT_NE(w, 0u);
  ExpressionWindowRecord* r = ExpressionWindowOf(w);
  for (const Case& c : cases) {
    // A refusal leaves the window open with the focus on the offending field, while Fill expects
    // to begin in the rows field.
    FocusField(w, nbseries::kRowsField);
    EXPECT_NE(Fill(w, c.rows, c.columns, "LinearSeries(1, 1)"), kOMDone) << c.rows << "/" << c.columns;
    // Finding the message at position 0 is a prefix test, so the hints window may add more text
    // after it.
    EXPECT_EQ(HintsWindowText().rfind(ErrorText(c.item), 0), 0u) << c.rows << "/" << c.columns;
    EXPECT_EQ(r->focus, c.field);
    EXPECT_EQ(Selected(r), EditorText(r));
    EXPECT_EQ(GetDataSetRowCount(ds_), 4);
    EXPECT_EQ(GetDataSetColumnCount(ds_), columns_);
    EXPECT_EQ(Series(w)->extraCount, 0);
  }
  EXPECT_EQ(Numbers(s_), (std::vector<double>{0, 0, 0, 0}));
}

TEST_F(SeriesWindows, TabWalksTheFieldsAndShiftTabFromTheFormulaOnlyStepsPlaceholders) {
  const ObjectID w = Open(kTSeriesExpressionClass, kTSeriesWindowClass, s_);
  ASSERT_NE(w, 0u);
  ExpressionWindowRecord* r = ExpressionWindowOf(w);
  EXPECT_TRUE(Tab(w));
  EXPECT_EQ(r->focus, nbseries::kColumnsField);
  EXPECT_EQ(Selected(r), "1");
  EXPECT_EQ(OMSendSimpleMsg(w, kExprWinDrawExtra), kOMDone);
  EXPECT_TRUE(Tab(w, true));
  EXPECT_EQ(r->focus, nbseries::kRowsField);
  // Going backwards from the first field wraps to the formula. The formula has no placeholder yet,
  // so the next backward Tab finds nothing and the focus stays.
  EXPECT_TRUE(Tab(w, true));
  EXPECT_EQ(r->focus, 0);
  EXPECT_FALSE(Tab(w, true));
  EXPECT_EQ(r->focus, 0);
  // A function chosen while a number field has the focus goes into the formula.
  FocusField(w, nbseries::kColumnsField);
  Type(r, "2");
  unsigned char text[256];
  nbtest::SetPascal(text, "LinearSeries(1, 1)");
  ExprWinInsertTextMessage m{};
  m.header.target = w;
  m.header.code = kExprWinInsertText;
  m.text = text;
  m.isFunction = 1;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(r->focus, 0);
  EXPECT_EQ(EditorText(r), "LinearSeries(1, 1)");
  // The fields share one editor, so the typed 2 must have been saved to the window's own copy when
  // the focus moved to the formula. That copy is a handle with a separate length.
  EXPECT_EQ(std::string(*Series(w)->columnsText, size_t(Series(w)->columnsLength)), "2");
}

/* ---- missing-value recode ---- */

class MissingRecode : public FormulaWindows {
 protected:
  void SetUp() override {
    FormulaWindows::SetUp();
    // Rows 2 and 4 are missing; the known values 1 and 3 have the mean 2, which is what the filled
    // column is checked against.
    x_ = AddColumn("x", kDoubleType, {1, M, 3, M});
    r_ = AddColumn("r", kDoubleType, {0, 0, 0, 0});
  }
  ObjectID x_ = 0, r_ = 0;
};

TEST_F(MissingRecode, ANewRecodeOpensWithTheSkeletonAndItsPlaceholderSelected) {
  const ObjectID w = Open(kTRecodeMissingExpressionClass, kTRecodeMissingWindowClass, r_, x_);
  ASSERT_NE(w, 0u);
  ExpressionWindowRecord* r = ExpressionWindowOf(w);
  EXPECT_EQ(EditorText(r), "if IsMissing(x) then ? else x");
  const TERec& te = **r->editor;
  // The selection starts at offset 21, right after "then ", so typing or inserting replaces just
  // the question mark.
  EXPECT_EQ(te.selStart, SInt16(std::string("if IsMissing(x) then ").size()));
  EXPECT_EQ(Selected(r), "?");
  // A continuous source keeps the column summaries, not the columns.
  EXPECT_EQ(r->variablesTile, 0u);
  EXPECT_TRUE(EmptyRect(&r->variablesTileArea));

  // A column summary taken into the placeholder gets the source at once.
  ExprWinInsertObjectMessage m{};
  m.header.target = w;
  m.header.code = kExprWinInsertObject;
  m.object = FunctionNamed("Mean");
  ASSERT_NE(m.object, 0u);
  m.isFunction = 1;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(EditorText(r), "if IsMissing(x) then Mean(x, AllRows) else x");
  // The argument that was filled in is left selected, so it can be replaced by typing.
  EXPECT_EQ(Selected(r), "x");
  ASSERT_EQ(OMSendSimpleMsg(w, kOMSave), kOMDone) << HintsWindowText();
  EXPECT_EQ(Numbers(r_), (std::vector<double>{1, 2, 3, 2}));
}

TEST_F(MissingRecode, AColumnNameFillsNothingAndAStoredFormulaIsKept) {
  const std::string stored = "if IsMissing(x) then 0 else x";
  const ObjectID w = Open(kTRecodeMissingExpressionClass, kTRecodeMissingWindowClass, r_, x_, stored);
  ASSERT_NE(w, 0u);
  ExpressionWindowRecord* r = ExpressionWindowOf(w);
  EXPECT_EQ(EditorText(r), stored);
  // An insertion point at the very end, so the insert has no selection to replace and the stored
  // text must survive as a prefix.
  TESetSelect(SInt32(stored.size()), SInt32(stored.size()), r->editor);
  ExprWinInsertObjectMessage m{};
  m.header.target = w;
  m.header.code = kExprWinInsertObject;
  m.object = r_;
  m.isFunction = 0;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  const std::string after = EditorText(r);
  EXPECT_EQ(after.rfind(stored, 0), 0u) << after;
  EXPECT_EQ(after.back(), 'r') << after;
  // The name must arrive bare, not wrapped as the argument of a function.
  EXPECT_EQ(after.find("(r"), std::string::npos) << after;
}

TEST_F(MissingRecode, ANominalSourceOffersItsLevelsInsteadOfTheSummaries) {
  const ObjectID n = AddColumn("group", kDoubleType, {1, 2, M, 1}, 1);
  const ObjectID w = Open(kTRecodeMissingExpressionClass, kTRecodeMissingWindowClass, r_, n);
  ASSERT_NE(w, 0u);
  ExpressionWindowRecord* r = ExpressionWindowOf(w);
  // The reverse of a continuous source: here the function tile is absent and its area is empty.
  EXPECT_EQ(r->functionTile, 0u);
  EXPECT_TRUE(EmptyRect(&r->functionsTileArea));
  EXPECT_EQ(EditorText(r), "if IsMissing(group) then ? else group");
}

TEST_F(MissingRecode, ASourceOfTwoWordsIsQuotedInBothPlaces) {
  const ObjectID n = AddColumn("unit cost", kDoubleType, {1, M, 3, 4});
  const ObjectID w = Open(kTRecodeMissingExpressionClass, kTRecodeMissingWindowClass, r_, n);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(EditorText(ExpressionWindowOf(w)), "if IsMissing(\"unit cost\") then ? else \"unit cost\"");
}

/* ---- interval recode ---- */

class IntervalRecode : public FormulaWindows {
 protected:
  void SetUp() override {
    FormulaWindows::SetUp();
    ASSERT_EQ(CreateCategoryVariable(doc_, PStr("Bands"), 3, &bands_), noErr);
    const char* names[] = {"low", "mid", "high"};
    // Levels are numbered from 1, so low, mid and high are 1, 2 and 3 in every level list and
    // computed column below.
    for (SInt16 i = 0; i < 3; ++i) ASSERT_EQ(SetCategoryValueText(bands_, SInt16(i + 1), PStr(names[i])), noErr);
  }
  ObjectID OpenRecode(const std::vector<double>& values, const std::string& text = "") {
    score_ = AddColumn("score", kDoubleType, values);
    // The zeros only give the enum column as many rows as the source.
    band_ = AddColumn("band", kEnumType, std::vector<double>(values.size(), 0), 1, bands_);
    return Open(kTRecodeContinExpressionClass, kTRecodeContinWindowClass, band_, score_, text);
  }
  static RecodeContinWindowRecord* Recode(ObjectID w) {
    return reinterpret_cast<RecodeContinWindowRecord*>(ExpressionWindowOf(w));
  }
  // Each bound is the exclusive upper end of its interval and the last is infinite, so n intervals
  // have n - 1 cuts.
  static std::vector<double> Bounds(RecodeContinWindowRecord* r) {
    std::vector<double> b;
    for (SInt16 i = 0; i < r->intervalCount; ++i) b.push_back(nbrecode::Intervals(*r)[i].bound);
    return b;
  }
  static std::vector<UInt16> Levels(RecodeContinWindowRecord* r) {
    std::vector<UInt16> l;
    for (SInt16 i = 0; i < r->intervalCount; ++i) l.push_back(nbrecode::Intervals(*r)[i].level);
    return l;
  }
  /* The formula as the window wrote it (field 0 kept in the window's copy). */
  static std::string Formula(ObjectID w) {
    ExpressionWindowRecord* r = ExpressionWindowOf(w);
    // The focused field's text lives in the shared editor. The window's stored copy is used only
    // while another field has the focus.
    if (r->focus == 0) return EditorText(r);
    return std::string(*r->text, size_t(r->textLength));
  }
  void TypeCut(ObjectID w, const std::string& value) {
    RecodeContinWindowRecord* r = Recode(w);
    ASSERT_EQ(r->base.focus, nbrecode::kValueField);
    Type(&r->base, value);
    // Character 13 is Return, which enters the value. The status is not checked here; callers
    // judge acceptance by the bounds and the hints text.
    SendEvent(w, kWinKey, Point{0, 0}, 13);
  }
  /* Chooses level `level` in the pop-up of interval `index` (0-based). */
  void ChooseLevel(ObjectID w, SInt16 index, SInt16 level) {
    RecodeContinWindowRecord* r = Recode(w);
    const Rect label = nbrecode::Intervals(*r)[index].label;
    const Point at{SInt16(label.top + 2), SInt16(label.left + 5)};
    // Items are as high as the system font's lines; the current level opens
    // at the label.
    MenuHandle probe = NewMenu(999, PStr(""));
    // Two items give a menu two lines high, so half the measured height is the height of one.
    AppendMenu(probe, PStr("x;y"));
    CalcMenuSize(probe);
    const SInt16 h = SInt16((*probe)->menuHeight / 2);
    DisposeMenu(probe);
    const SInt16 current = SInt16(nbrecode::Intervals(*r)[index].level);
    // Aims at the middle of the wanted item, counted from the current one. Going from level 1 to
    // level 3 is two item heights down plus half a height.
    const Point item{SInt16(label.top + 1 + (level - current) * h + h / 2), SInt16(label.left + 20)};
    display_->MouseDown(Global(w, at));
    display_->MouseMove(Global(w, item));
    display_->MouseUp(Global(w, item));
    EventRecord e{};
    while (WaitNextEvent(mDownMask, &e, 0, nullptr) && e.what != mouseDown) {
    }
    SendEvent(w, kWinClick, at);
  }
  ObjectID bands_ = 0, score_ = 0, band_ = 0;
};

TEST_F(IntervalRecode, ANewRecodeIsOneIntervalWhoseFormulaIsItsLevel) {
  const ObjectID w = OpenRecode({0, 10, 20, 30, 40, 50});
  ASSERT_NE(w, 0u);
  RecodeContinWindowRecord* r = Recode(w);
  EXPECT_EQ(Bounds(r), std::vector<double>{kSeriesInf});
  EXPECT_EQ(Levels(r), std::vector<UInt16>{1});
  EXPECT_EQ(r->minimum, 0);
  EXPECT_EQ(r->maximum, 50);
  // With no cuts there is nothing to test, so the formula is the bare level name without an if.
  EXPECT_EQ(Formula(w), "low");
  EXPECT_EQ(r->base.focus, nbrecode::kValueField);
  EXPECT_EQ(r->base.clean, 0);
}

TEST_F(IntervalRecode, DragsTypedCutsAndALevelPopUpWriteTheChainAndComputeTheCategories) {
  const ObjectID w = OpenRecode({0, 10, 20, 30, 40, 50});
  ASSERT_NE(w, 0u);
  RecodeContinWindowRecord* r = Recode(w);
  const Rect s = r->scale;
  const SInt16 h = SInt16((s.left + s.right) / 2);
  // A press low on the scale adds a cut that is dragged up before release.
  const SInt16 pressed = SInt16(s.bottom - 20), released = SInt16(s.bottom - 40);
  Drag(w, Point{pressed, h}, Point{released, h});
  ASSERT_EQ(r->intervalCount, 2);
  // Values rise from the bottom of the scale. The column's minimum is 0, so the cut is the 40
  // pixels above the bottom times the value of one pixel, with no offset to add.
  EXPECT_DOUBLE_EQ(Bounds(r)[0], (s.bottom - released) * r->scaleFactor);
  EXPECT_EQ(Levels(r), (std::vector<UInt16>{1, 2}));
  EXPECT_EQ(r->selected, 1);
  EXPECT_EQ(r->base.focus, nbrecode::kValueField);
  // The selected cut takes a typed value.
  TypeCut(w, "20");
  EXPECT_EQ(Bounds(r), (std::vector<double>{20, kSeriesInf}));
  // A click above adds a second cut, which splits the upper interval.
  Click(w, Point{SInt16(s.top + 10), h});
  ASSERT_EQ(r->intervalCount, 3);
  EXPECT_EQ(r->selected, 2);
  EXPECT_EQ(Levels(r), (std::vector<UInt16>{1, 2, 3}));
  TypeCut(w, "35");
  EXPECT_EQ(Bounds(r), (std::vector<double>{20, 35, kSeriesInf}));
  EXPECT_EQ(Formula(w), "if score < 20\r then low\r else if score < 35\r then mid\r else high");
  // The lowest interval becomes "high" through its pop-up.
  ChooseLevel(w, 0, 3);
  EXPECT_EQ(Levels(r), (std::vector<UInt16>{3, 2, 3}));
  EXPECT_EQ(Formula(w), "if score < 20\r then high\r else if score < 35\r then mid\r else high");
  ASSERT_EQ(OMSendSimpleMsg(w, kOMSave), kOMDone) << HintsWindowText();
  // Bounds are exclusive: 0 and 10 fall below 20 and get high (3), 20 and 30 get mid (2), 40 and
  // 50 get high (3).
  EXPECT_EQ(Numbers(band_), (std::vector<double>{3, 3, 2, 2, 3, 3}));
}

TEST_F(IntervalRecode, TypedCutsOutsideTheirNeighboursOrNotValuesAreRefused) {
  const ObjectID w = OpenRecode({0, 10, 20, 30, 40, 50}, "if score < 20\r then low\r else high");
  ASSERT_NE(w, 0u);
  RecodeContinWindowRecord* r = Recode(w);
  EXPECT_EQ(Bounds(r), (std::vector<double>{20, kSeriesInf}));
  struct Case {
    const char* typed;
    SInt16 item;
  };
  // The column runs from 0 to 50, and a cut equal to either end is refused just like one outside,
  // so cuts must lie strictly between.
  for (const Case& c : {Case{"abc", 20}, Case{"50", 21}, Case{"0", 21}, Case{"-4", 21}}) {
    FocusField(w, nbrecode::kValueField);
    TypeCut(w, c.typed);
    EXPECT_EQ(HintsWindowText().rfind(ErrorText(c.item), 0), 0u) << c.typed;
    EXPECT_EQ(Bounds(r), (std::vector<double>{20, kSeriesInf})) << c.typed;
  }
  EXPECT_EQ(Levels(r), (std::vector<UInt16>{1, 3}));
  // With nothing selected a typed value is added and nothing stays selected;
  // the upper part of a split "high" wraps round to the first level.
  r->selected = 0;
  // 40 falls in the upper interval, whose level is 3. The lower part keeps 3 and the upper part
  // takes the next level, which after the last of three is 1.
  TypeCut(w, "40");
  EXPECT_EQ(Bounds(r), (std::vector<double>{20, 40, kSeriesInf}));
  EXPECT_EQ(Levels(r), (std::vector<UInt16>{1, 3, 1}));
  EXPECT_EQ(r->selected, 0);
  // Deleting the whole text of the selected cut deletes its interval; the
  // interval above takes its level.
  r->selected = 1;
  Type(&r->base, "20");
  TESetSelect(0, 32767, r->base.editor);
  // Character 8 is Backspace, sent with the whole text selected so that the field becomes empty.
  SendEvent(w, kWinKey, Point{0, 0}, 8);
  EXPECT_EQ(Bounds(r), (std::vector<double>{40, kSeriesInf}));
  EXPECT_EQ(Formula(w), "if score < 40\r then low\r else low");
}

TEST_F(IntervalRecode, AConstantColumnTakesNoCutsAndStillDrawsItsChain) {
  const ObjectID w =
      OpenRecode({0, 0, 0, 0}, "if score < 0\r then low\r else if score < 5\r then mid\r else high");
  ASSERT_NE(w, 0u);
  RecodeContinWindowRecord* r = Recode(w);
  EXPECT_EQ(r->minimum, 0);
  EXPECT_EQ(r->maximum, 0);
  // A column with no spread gives a scale of zero value per pixel, so a cut's row cannot come from
  // dividing by it. The rows are therefore checked to stay within the scale.
  EXPECT_EQ(r->scaleFactor, 0);
  EXPECT_EQ(Bounds(r), (std::vector<double>{0, 5, kSeriesInf}));
  for (SInt16 cut = 1; cut <= 2; ++cut) {
    const SInt16 row = nbrecode::CutRow(*r, cut);
    EXPECT_TRUE(row >= r->scale.top && row <= r->scale.bottom) << row;
  }
  const Rect s = r->scale;
  const SInt16 h = SInt16((s.left + s.right) / 2);
  Drag(w, Point{SInt16(s.bottom - 30), h}, Point{SInt16(s.top + 5), h});
  EXPECT_EQ(r->intervalCount, 3);
  r->selected = 0;
  FocusField(w, nbrecode::kValueField);
  TypeCut(w, "0");
  EXPECT_EQ(Bounds(r), (std::vector<double>{0, 5, kSeriesInf}));
  OMSendSimpleMsg(w, kExprWinDrawExtra);
  ASSERT_EQ(OMSendSimpleMsg(w, kOMSave), kOMDone);
  // 0 is not below the first bound of 0 but is below 5, so every row gets mid (2).
  EXPECT_EQ(Numbers(band_), (std::vector<double>{2, 2, 2, 2}));
}

TEST_F(IntervalRecode, EditingTheShownFormulaDoesNothingButCopy) {
  const ObjectID w = OpenRecode({0, 10, 20, 30, 40, 50}, "if score < 20\r then low\r else high");
  ASSERT_NE(w, 0u);
  RecodeContinWindowRecord* r = Recode(w);
  FocusField(w, 0);
  const std::string before = EditorText(&r->base);
  // Five characters are selected so that a cut, clear, paste or typed key would visibly change the
  // text if it were let through.
  TESetSelect(0, 5, r->base.editor);
  // The commands report success even though they change nothing, so only comparing the text can
  // show that they were ignored.
  for (SInt32 code : {kWinCut, kWinClear, kWinPaste}) EXPECT_EQ(OMSendSimpleMsg(w, code), kOMDone);
  SendEvent(w, kWinKey, Point{0, 0}, 'z');
  EXPECT_EQ(EditorText(&r->base), before);
}

}  // namespace
