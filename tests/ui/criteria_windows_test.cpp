/*
** The criteria windows on a headless screen with the function library: a
** criteria built by choosing its parts (variables, relations, levels,
** intervals clicked on the range editor, connectives), Tab and Shift-Tab
** between the segments of its text, the three ways of applying it, and
** the complex criteria window. The range editor's arithmetic (merging,
** one value per relation, the view of a flat column) is also driven
** directly on its record.
*/
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_shell.h"
#include "data_access.h"
#include "data_column.h"
#include "data_variables.h"
#include "data_set.h"
#include "data_types.h"
#include "datasheet_window.h"
#include "expressions.h"
#include "formula_windows.h"
#include "hints.h"
#include "om_transactions.h"
#include "platform/controls/controls.h"
#include "platform/display/headless.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/recorded_alerts.h"
#include "support/test_paths.h"
#include "tests/dataset/dataset_fixture.h"
#include "ui/criteria_internal.h"
#include "browsers.h"
#include "list_control.h"
#include "om_classes.h"
#include "om_tasks.h"
#include "user_functions.h"
#include "variables.h"
#include "window_class.h"
#include "window_transactions.h"

namespace {

using nbtest::PStr;
using Iv = nbcrit::Interval;

constexpr double kInf = INFINITY;

/* ---- the range editor's arithmetic, on a record of its own ---- */

class RangeEditorArithmetic : public ::testing::Test {
 protected:
  void SetUp() override { InitDataTypeTable(); }
  void TearDown() override { DisposeDataTypeTable(); }
};

struct Editor {
  RangeEditorRecord r;
  Editor(UInt32 relation, std::vector<Iv> list) {
    RangeEditorSetUp(&r);
    r.relation = relation;
    nbcrit::SetIntervals(&r, list);
  }
  ~Editor() { RangeEditorDispose(&r); }
  std::vector<Iv> Now() const { return nbcrit::Intervals(&r); }
};

Iv Between(double lo, double hi, bool loIn = true, bool hiIn = true) {
  Iv v;
  v.low = lo;
  v.high = hi;
  v.lowIncluded = loIn;
  v.highIncluded = hiIn;
  return v;
}
Iv UpTo(double hi, bool in = true) {
  Iv v = Between(-kInf, hi, true, in);
  v.kind = kRangeUpperOnly;
  return v;
}
Iv From(double lo, bool in = true) {
  Iv v = Between(lo, kInf, in, true);
  v.kind = kRangeLowerOnly;
  return v;
}

std::string Show(const std::vector<Iv>& list) {
  std::string s;
  for (const Iv& v : list) {
    if (!s.empty()) s += " ";
    if (v.Missing()) {
      s += "?";
      continue;
    }
    s += v.lowIncluded ? "[" : "(";
    s += v.kind == kRangeUpperOnly ? "-inf" : std::to_string(int(v.low));
    s += ",";
    s += v.kind == kRangeLowerOnly ? "inf" : std::to_string(int(v.high));
    s += v.highIncluded ? "]" : ")";
  }
  return s;
}

TEST_F(RangeEditorArithmetic, MergingJoinsOverlapsAndTouchingEndsOnlyWhenOneIsIncluded) {
  struct Case {
    std::vector<Iv> in;
    const char* out;
    bool changed;
  };
  const double nan = NAN;
  const Case cases[] = {
      {{Between(1, 2), Between(2, 3, false, true)}, "[1,3]", true},
      {{Between(1, 2, true, false), Between(2, 3, false, true)}, "[1,2) (2,3]", false},
      {{Between(1, 2, true, false), Between(2, 3)}, "[1,3]", true},
      {{Between(1, 5), Between(2, 3, false, false)}, "[1,5]", true},
      {{Between(1, 2), Between(4, 6), Between(2, 4, false, false)}, "[1,6]", true},
      {{UpTo(3, false), Between(2, 8)}, "[-inf,8]", true},
      {{Between(1, 2), From(2, false)}, "[1,inf]", true},
      {{UpTo(1, false), From(1, false)}, "[-inf,1) (1,inf]", false},
      {{Between(nan, nan), Between(1, 2)}, "? [1,2]", false},
      {{Between(nan, nan), Between(nan, nan)}, "?", true},
  };
  for (const Case& c : cases) {
    Editor e(kRangeRelationElementOf, c.in);
    EXPECT_EQ(bool(RangeEditorMergeOverlaps(&e.r)), c.changed) << c.out;
    EXPECT_EQ(Show(e.Now()), c.out);
  }
}

TEST_F(RangeEditorArithmetic, NormalisingKeepsOneValueForEveryRelationButElementOf) {
  struct Case {
    UInt32 relation;
    std::vector<Iv> in;
    const char* out;
  };
  const Case cases[] = {
      {kRangeRelationLess, {Between(3, 7), Between(9, 10)}, "[3,3]"},
      {kRangeRelationEqual, {From(4, false)}, "(4,4]"},
      {kRangeRelationGreaterEqual, {UpTo(6, false)}, "[6,6)"},
      {kRangeRelationLessEqual, {Between(2, 2, false, false)}, "(2,2)"},
      {kRangeRelationElementOf, {Between(3, 7), Between(9, 10)}, "[3,7] [9,10]"},
  };
  for (const Case& c : cases) {
    Editor e(c.relation, c.in);
    RangeEditorNormalise(&e.r);
    EXPECT_EQ(Show(e.Now()), c.out) << c.relation;
  }
}

TEST_F(RangeEditorArithmetic, PixelsAndValuesOfWholeNumberAndFlatViews) {
  Editor e(kRangeRelationElementOf, {});
  e.r.strip = Rect{0, 10, 20, 110};
  e.r.type = kShortType;
  RangeEditorSetView(1, 10, &e.r);
  // Ten whole values over 100 pixels: ten pixels each, the value truncated.
  EXPECT_DOUBLE_EQ(e.r.scale, 0.1);
  EXPECT_DOUBLE_EQ(RangeEditorValueAt(&e.r, 19), 2);
  EXPECT_EQ(RangeEditorPixelOf(&e.r, 3, 10), 30);
  // An included high end covers the whole last value.
  EXPECT_EQ(RangeEditorEndPixel(&e.r, 3, 1, 10), 39);
  EXPECT_EQ(RangeEditorEndPixel(&e.r, 3, 0, 10), 30);
  EXPECT_EQ(RangeEditorValueAt(&e.r, kRangePlusInfinityPixel), kInf);
  EXPECT_EQ(RangeEditorValueAt(&e.r, kRangeMinusInfinityPixel), -kInf);
  // A view of no width has no scale; nothing divides by it.
  e.r.type = kExtendedType;
  RangeEditorSetView(0, 0, &e.r);
  EXPECT_EQ(e.r.scale, 0);
  EXPECT_EQ(RangeEditorPixelOf(&e.r, 5, 10), 10);
  EXPECT_EQ(RangeEditorValueAt(&e.r, 50), 0);
}

/* ---- the windows ---- */

class CriteriaWindows : public dstest::DataTest {
 protected:
  void SetUp() override {
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    programFile_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
    ASSERT_GT(programFile_, 0);
    DataTest::SetUp();
    UseResFile(programFile_);
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(1024, 768);
    InitWindows();
    InitMenus();
    if (MenuHandle windows = GetMenu(kWindowsMenu)) InsertMenu(windows, 0);
    TEInit();
    nbtest::RecordAlerts(1);
    hints_ = OMNewObject(kTHintsClass, 0);
    ASSERT_EQ(CreateExpressionCategory(), noErr);
    doc_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(doc_, kTDataSetClass, PStr("Survey"), &ds_), kOMDone);
    sheet_ = NewDataSetWindow(ds_, PStr("Survey"));
    ASSERT_NE(sheet_, nullptr);
    height_ = AddColumn("Height", kExtendedType, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    group_ = AddColumn("Group", kDoubleType, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1}, kAppearanceNominal);
    flat_ = AddColumn("Flat", kExtendedType, std::vector<double>(10, 5.0));
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    for (ClassID c : {kTCriteriaWindowClass, kTComplexCriteriaWindowClass}) {
      while (ObjectID w = FindWindowObjectOfClass(c)) OMDisposeObject(&w);
    }
    if (OMValidObjectID(hints_)) OMDisposeObject(&hints_);
    if (DataSetWindow* sheet = FindDataSetWindow(ds_)) DisposeDataSetWindow(&sheet);
    if (OMValidObjectID(doc_)) OMDisposeObject(&doc_);
    nbtest::StopRecordingAlerts();
    DataTest::TearDown();
    if (programFile_ > 0) CloseResFile(programFile_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
  }

  /* Whether the Windows menu, rebuilt, has an item with the title. */
  static bool WindowsMenuLists(ConstStr255Param title) {
    MenuHandle menu = GetMenuHandle(kWindowsMenu);
    if (menu == nullptr) return false;
    for (SInt16 item = 1; item <= CountMItems(menu); ++item) {
      Str255 text;
      GetMenuItemText(menu, item, text);
      if (text[0] == title[0] && std::memcmp(text + 1, title + 1, title[0]) == 0) return true;
    }
    return false;
  }

  ObjectID AddColumn(const char* name, UInt32 type, const std::vector<double>& values,
                     UInt32 appearance = kAppearanceContinuous) {
    ObjectID v = OMNewObject(kTDataVariableClass, doc_);
    SetVariableAttributeFields(v, type, 0, appearance, 0, 0);
    OMSetNameString(v, PStr(name));
    EXPECT_EQ(SetVariableRowCount(v, SInt32(values.size())), kOMDone);
    for (size_t i = 0; i < values.size(); ++i) SetNumber(v, SInt32(i + 1), values[i]);
    Handle one = NewHandle(sizeof(ObjectID));
    std::memcpy(*one, &v, sizeof v);
    EXPECT_EQ(TackVariablesOntoDataSet(ds_, 1, one, -2), kOMDone);
    DisposeHandle(one);
    if (GetDataSetRowCount(ds_) < SInt32(values.size())) SetDataSetRowCount(ds_, SInt32(values.size()));
    return v;
  }

  /* A new criteria of the data set with its window, as the data set
     window's command makes one. */
  ObjectID OpenNew() {
    EXPECT_EQ(NewCriteriaWithWindow(ds_, &criteria_), kOMDone);
    window_ = FindWindowObjectOfClass(kTCriteriaWindowClass);
    EXPECT_NE(CriteriaWindowOf(window_), nullptr);
    return window_;
  }
  CriteriaWindowRecord* W() { return CriteriaWindowOf(window_); }
  ExpressionWindowRecord* B() { return &W()->base; }

  std::string Text() {
    const TERec& te = **B()->editor;
    return std::string(*te.hText, size_t(te.teLength));
  }
  std::string Selected() {
    const TERec& te = **B()->editor;
    return std::string(*te.hText + te.selStart, size_t(te.selEnd - te.selStart));
  }
  void Type(const std::string& text) {
    TESetSelect(0, 32767, B()->editor);
    TEDelete(B()->editor);
    TEInsert(text.data(), SInt32(text.size()), B()->editor);
  }
  void Focus(SInt32 field) {
    ExprWinFocusMessage m{};
    m.header.target = window_;
    m.header.code = kExprWinFocusField;
    m.field = UInt32(field);
    OMSendMessage(&m.header);
  }
  void Caret(SInt32 at) { TESetSelect(at, at, B()->editor); }

  /* A formula text typed whole, then cut again as the keys leave it. */
  void Formula(const std::string& text, SInt32 caret) {
    if (B()->focus != 0) Focus(0);
    Type(text);
    Caret(caret);
    CriteriaSegmentAction(W(), kCriteriaReparse, nullptr, nullptr);
    CriteriaSegmentAction(W(), kCriteriaLocate, nullptr, nullptr);
    Idle();
  }
  void Name(const std::string& name) {
    if (B()->focus != kCriteriaNameField) Focus(kCriteriaNameField);
    Type(name);
  }

  OMStatus SendEvent(SInt32 code, EventContext& c) {
    WindowEventMessage m{};
    m.header.target = window_;
    m.header.code = code;
    m.context = &c;
    return OMSendMessage(&m.header);
  }
  OMStatus Key(UInt8 ch, bool shift = false) {
    EventContext c{};
    c.event.what = keyDown;
    c.event.message = ch;
    c.event.when = (when_ += 100);
    c.character = ch;
    c.shift = shift;
    return SendEvent(kWinKey, c);
  }
  OMStatus Idle() {
    EventContext c{};
    c.event.what = nullEvent;
    c.local = Point{-100, -100};
    return SendEvent(kWinAdjustCursor, c);
  }
  Point Global(Point local) {
    SetPort(GetWindowPtrFromId(window_));
    LocalToGlobal(&local);
    return local;
  }
  /* A press at `from` dragged to `to` (local points), then released. */
  OMStatus Drag(Point from, Point to) {
    display_->Drag(Global(from), Global(to), 4);
    EventRecord e{};
    while (WaitNextEvent(mDownMask, &e, 0, nullptr) && e.what != mouseDown) {
    }
    EventContext c{};
    c.event = e;
    c.local = from;
    return SendEvent(kWinClick, c);
  }
  OMStatus Click(Point at) { return Drag(at, at); }
  /* A press that leaves the window before it is released. */
  OMStatus DragOut(Point from) {
    display_->MouseDown(Global(from));
    display_->MouseMove(Global(Point{from.v, SInt16(from.h + 30)}));
    display_->MouseMove(Point{-5, -5});
    display_->MouseUp(Point{-5, -5});
    EventRecord e{};
    while (WaitNextEvent(mDownMask, &e, 0, nullptr) && e.what != mouseDown) {
    }
    EventContext c{};
    c.event = e;
    c.local = from;
    return SendEvent(kWinClick, c);
  }
  /* The local point of a value on the strip. */
  Point At(double value) {
    const RangeEditorRecord& r = W()->range;
    return Point{SInt16((r.strip.top + r.strip.bottom) / 2), RangeEditorPixelOf(&r, value, r.strip.left)};
  }

  /* A choice from the lists: a variable, or a function of a set by name. */
  OMStatus Choose(ObjectID object, bool function) {
    ExprWinInsertObjectMessage m{};
    m.header.target = window_;
    m.header.code = kExprWinInsertObject;
    m.object = object;
    m.isFunction = function ? 1 : 0;
    return OMSendMessage(&m.header);
  }
  static ObjectID InSet(ObjectID set, const char* name) {
    Str255 n;
    nbtest::SetPascal(n, name);
    ResolveNameMessage m{};
    m.header.target = set;
    m.header.code = kOMResolvePath;
    m.length = n[0];
    m.name = n + 1;
    m.exact = 1;
    return OMSendMessage(&m.header) == kOMDone && m.kind == kNameFound ? m.object : 0;
  }
  /* Relations are found by their spelling, as signs are no words of a set. */
  static ObjectID Spelled(const char* spelling) {
    AllFunctionsMessage all{};
    all.header.code = kAllFunctionsMessage;
    if (OMSendMessageToClass(&all.header, kTUserFunctionClass) != kOMDone || all.functions == nullptr) return 0;
    ObjectID found = 0;
    for (UInt32 i = 0; i < all.count && found == 0; ++i) {
      const ObjectID f = reinterpret_cast<const ObjectID*>(*all.functions)[i];
      if (nbcrit::PatternText(f) == spelling) found = f;
    }
    DisposeHandle(all.functions);
    return found;
  }
  OMStatus ChooseRelation(const char* name) { return Choose(Spelled(name), true); }
  OMStatus ChooseConnective(const char* name) { return Choose(InSet(W()->connectiveSet, name), true); }

  bool ButtonsOn() {
    Idle();
    const bool apply = (**B()->applyButton).contrlHilite == 0;
    EXPECT_EQ(apply, (**W()->selectButton).contrlHilite == 0);
    EXPECT_EQ(apply, (**W()->compileButton).contrlHilite == 0);
    return apply;
  }

  std::vector<bool> Included() {
    ObjectID inclusion = 0;
    EXPECT_EQ(EnsureDataSetHasAnIncludeVar(ds_, &inclusion), noErr);
    Handle bitmap = GetInclusionBitmap(inclusion);
    std::vector<bool> rows;
    for (SInt32 row = 1; row <= 10; ++row) rows.push_back(!IsRowExcludedByInclusion(inclusion, bitmap, row));
    return rows;
  }
  static std::vector<bool> Rows(std::initializer_list<int> on) {
    std::vector<bool> rows(10, false);
    for (int r : on) rows[size_t(r - 1)] = true;
    return rows;
  }
  std::string SegmentKinds() {
    std::string s;
    for (const CriteriaSegment& seg : nbcrit::Segments(W())) s += char('0' + seg.kind);
    return s;
  }

  nbdisplay::HeadlessDisplay* display_ = nullptr;
  SInt16 programFile_ = 0;
  DataSetWindow* sheet_ = nullptr;
  ObjectID hints_ = 0, doc_ = 0, ds_ = 0, criteria_ = 0, window_ = 0;
  ObjectID height_ = 0, group_ = 0, flat_ = 0;
  UInt32 when_ = 1000;
};

TEST_F(CriteriaWindows, ACriteriaIsBuiltByChoosingItsPartsAndEachChoiceIsFormulaText) {
  OpenNew();
  // The window opens with the name focused and nothing to apply.
  EXPECT_EQ(B()->focus, kCriteriaNameField);
  EXPECT_EQ(B()->expressionClass, kTCriteriaClass);
  EXPECT_FALSE(ButtonsOn());
  Name("Tall");
  ASSERT_EQ(Key(9), kOMDone);  // Tab from the name into the formula
  ASSERT_EQ(B()->focus, 0);
  EXPECT_EQ(W()->mode, UInt32(kCriteriaSegmentVariable));

  // Each choice is selected in the text; Tab moves on to what comes next.
  ASSERT_EQ(Choose(height_, false), kOMDone);
  EXPECT_EQ(Text(), "Height");
  EXPECT_EQ(Selected(), "Height");
  EXPECT_FALSE(ButtonsOn());  // ends in a variable
  ASSERT_EQ(Key(9), kOMDone);
  EXPECT_EQ(W()->mode, UInt32(kCriteriaSegmentRelation));

  ASSERT_EQ(ChooseRelation(">="), kOMDone);
  EXPECT_EQ(Text(), "Height >=");
  ASSERT_EQ(Key(9), kOMDone);
  EXPECT_EQ(W()->mode, UInt32(kCriteriaSegmentRange));
  EXPECT_EQ(W()->range.relation, UInt32(kRangeRelationGreaterEqual));
  EXPECT_FALSE(ButtonsOn());  // ends in a relation

  // The range editor shows the column's range; a click there is the value.
  EXPECT_DOUBLE_EQ(W()->range.viewLow, 1);
  EXPECT_DOUBLE_EQ(W()->range.viewHigh, 10);
  ASSERT_EQ(Click(At(7)), kOMDone);
  EXPECT_EQ(Text(), "Height >= 7");
  EXPECT_EQ(SegmentKinds(), "123");
  EXPECT_TRUE(ButtonsOn());

  // Tab from the value goes to the place after the text, which wants a
  // connective; choosing one leaves the criteria incomplete again.
  Caret(SInt32(Text().size()) - 1);
  ASSERT_EQ(Key(9), kOMDone);
  EXPECT_EQ(W()->mode, UInt32(kCriteriaSegmentConnective));
  ASSERT_EQ(ChooseConnective("OR"), kOMDone);
  EXPECT_EQ(Text(), "Height >= 7 OR");
  ASSERT_EQ(Key(9), kOMDone);
  EXPECT_EQ(W()->mode, UInt32(kCriteriaSegmentVariable));
  EXPECT_FALSE(ButtonsOn());  // ends in a connective

  // A nominal variable's value is a set of levels.
  ASSERT_EQ(Choose(group_, false), kOMDone);
  ASSERT_EQ(Key(9), kOMDone);
  ASSERT_EQ(ChooseRelation("ElementOf"), kOMDone);
  ASSERT_EQ(Key(9), kOMDone);
  EXPECT_EQ(W()->mode, UInt32(kCriteriaSegmentLevels));
  const SInt16 levels[2] = {1, 3};
  CriteriaWriteBackLevels(W(), 2, levels);
  EXPECT_EQ(Text(), "Height >= 7 OR Group ElementOf {1,3}");
  EXPECT_EQ(SegmentKinds(), "1235124");
  EXPECT_TRUE(ButtonsOn());

  // The text compiles: applying makes it the active criteria.
  ASSERT_EQ(OMSendSimpleMsg(window_, kOMSave), kOMDone);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), criteria_);
  EXPECT_EQ(Included(), Rows({1, 3, 4, 6, 7, 8, 9, 10}));
}

TEST_F(CriteriaWindows, TabAndShiftTabWalkTheSegmentsAndThePlaceAfterTheText) {
  OpenNew();
  Formula("Height < 4 AND Flat = 5", 0);
  ASSERT_EQ(SegmentKinds(), "1235123");
  struct Step {
    bool back;
    const char* selected;
    UInt32 mode;
  };
  // From the caret at 0: forward through every segment, the empty place
  // after the text, round to the first; then backward, where the first
  // segment goes to the place after the text.
  const Step steps[] = {
      {false, "<", kCriteriaSegmentRelation},  {false, "4", kCriteriaSegmentRange},
      {false, "AND", kCriteriaSegmentConnective}, {false, "Flat", kCriteriaSegmentVariable},
      {false, "=", kCriteriaSegmentRelation},  {false, "5", kCriteriaSegmentRange},
      {false, "", kCriteriaSegmentConnective}, {false, "Height", kCriteriaSegmentVariable},
      {true, "", kCriteriaSegmentConnective},  {true, "5", kCriteriaSegmentRange},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(Key(9, s.back), kOMDone);
    EXPECT_EQ(Selected(), s.selected);
    EXPECT_EQ(W()->mode, s.mode) << s.selected;
  }
  // An unknown variable runs to the end of the text and offers the variables.
  Formula("Weight < 4", 8);
  EXPECT_EQ(SegmentKinds(), "1");
  EXPECT_EQ(W()->mode, UInt32(kCriteriaSegmentVariable));
  EXPECT_FALSE(ButtonsOn());
}

TEST_F(CriteriaWindows, ValuesOfTheTextFillTheEditorsAndAreCutToTheRelation) {
  OpenNew();
  // An equality keeps one level even when the text names two.
  Formula("Group = {1,2}", 9);
  EXPECT_EQ(W()->mode, UInt32(kCriteriaSegmentLevels));
  EXPECT_EQ(Text(), "Group = 1");
  // Choosing no level for element-of writes the empty set.
  Formula("Group ElementOf 2", 16);
  EXPECT_EQ(W()->mode, UInt32(kCriteriaSegmentLevels));
  CriteriaWriteBackLevels(W(), 0, nullptr);
  EXPECT_EQ(Text(), "Group ElementOf {}");
  // A braced value of a continuous variable opens the range editor, which
  // joins what touches.
  Formula("Height ElementOf {[1:2],(2:3],[5:6)}", 17);
  EXPECT_EQ(W()->mode, UInt32(kCriteriaSegmentRange));
  EXPECT_EQ(Text(), "Height ElementOf {[1:3],[5:6)}");
  Formula("Height ElementOf {[1:2),(2:3]}", 17);
  EXPECT_EQ(Text(), "Height ElementOf {[1:2),(2:3]}");
  EXPECT_EQ(nbcrit::Intervals(&W()->range).size(), 2u);
}

/* The function the function tile shows selected, 0 with none or several. */
ObjectID SelectedFunction(ObjectID tile) {
  UInt16 count = 0;
  Handle lines = nullptr;
  if (tile == 0 || ReturnCurrentListSelection(tile, &count, &lines) != kOMDone || lines == nullptr) return 0;
  ObjectID f = 0;
  HierarchicalList h = nullptr;
  if (count == 1 && GetHandleSize(lines) >= Size(sizeof(UInt32)) && ReturnCurrentHierarchy(tile, &h) == kOMDone &&
      h != nullptr) {
    HierarchicalEntry e{};
    GetHierarchicalEntrysInfo(h, SInt16(reinterpret_cast<const UInt32*>(*lines)[0]), &e);
    f = ObjectID(e.refcon);
  }
  DisposeHandle(lines);
  return f;
}

TEST_F(CriteriaWindows, RelationAndConnectiveSegmentsSelectTheirLineInTheFunctionTile) {
  OpenNew();
  /* The tile lists the set of the segment's kind itself: all its
     functions, flat (they share one heading). */
  Formula("Height < 4 AND Flat >= 5", 7);
  ASSERT_EQ(W()->mode, UInt32(kCriteriaSegmentRelation));
  HierarchicalList h = nullptr;
  ASSERT_EQ(ReturnCurrentHierarchy(B()->functionTile, &h), kOMDone);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(ValidHeadingCount(h), 0);
  // A relation is listed once, by its first spelling.
  EXPECT_GT(FindThisRefconsElement(h, Spelled("=>")), 0);
  EXPECT_EQ(FindThisRefconsElement(h, Spelled(">=")), 0);
  EXPECT_EQ(FindThisRefconsElement(h, InSet(W()->connectiveSet, "AND")), 0);
  struct Case {
    SInt32 caret;
    UInt32 mode;
    const char* relation;   /* the listed spelling, or nullptr */
    const char* connective; /* its name in the set, or nullptr */
  } cases[] = {
      {7, kCriteriaSegmentRelation, "<", nullptr},
      {11, kCriteriaSegmentConnective, nullptr, "AND"},
      {20, kCriteriaSegmentRelation, "=>", nullptr},  // the text's ">=" is a second spelling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caret);
    Formula("Height < 4 AND Flat >= 5", c.caret);
    ASSERT_EQ(W()->mode, c.mode);
    const ObjectID expected = c.relation != nullptr ? Spelled(c.relation) : InSet(W()->connectiveSet, c.connective);
    ASSERT_NE(expected, 0u);
    EXPECT_EQ(SelectedFunction(B()->functionTile), expected);
  }
  // A connective the set does not know leaves nothing selected.
  Formula("Height < 4 XYZZY Flat", 11);
  ASSERT_EQ(W()->mode, UInt32(kCriteriaSegmentConnective));
  EXPECT_EQ(SelectedFunction(B()->functionTile), 0u);
}

/* Loading the range editor queues the window's idle task once; in front and
   in range mode the task comes back after running; the window's going
   takes it off the queue. */
TEST_F(CriteriaWindows, TheRangeEditorKeepsItsIdleTaskQueuedWhileInFront) {
  OpenNew();
  SelectWindow(GetWindowPtrFromId(window_));
  auto queued = [this] {
    UInt32 n = 0;
    for (UInt32 i = 1; i <= GetTaskCount(); ++i) {
      ObjectID o = 0;
      UInt32 parameter = 0;
      GetTaskEntry(i, &o, &parameter);
      if (o == window_) ++n;
    }
    return n;
  };
  Formula("Height < 4", 0);
  EXPECT_EQ(queued(), 0u);
  Formula("Height < 4", 9);
  ASSERT_EQ(W()->mode, UInt32(kCriteriaSegmentRange));
  Formula("Height < 5", 9);
  EXPECT_EQ(queued(), 1u);
  ExecuteThisTask(GetObjectsTaskQueueEntry(window_));
  EXPECT_EQ(queued(), 1u);
  // Out of range mode the task ends after its next run.
  Formula("Height < 5", 0);
  ASSERT_NE(W()->mode, UInt32(kCriteriaSegmentRange));
  ExecuteThisTask(GetObjectsTaskQueueEntry(window_));
  EXPECT_EQ(queued(), 0u);
  Formula("Height < 5", 9);
  EXPECT_EQ(queued(), 1u);
  OMDisposeObject(&window_);
  UInt32 left = 0;
  for (UInt32 i = 1; i <= GetTaskCount(); ++i) {
    ObjectID o = 0;
    UInt32 parameter = 0;
    GetTaskEntry(i, &o, &parameter);
    if (o != 0 && !OMValidObjectID(o)) ++left;
  }
  EXPECT_EQ(left, 0u);
}

TEST_F(CriteriaWindows, TheRangeEditorFollowsClicksDragsAndDoubleClicks) {
  OpenNew();
  // A real column whose values are all 5 is shown from 4.75 to 5.25.
  Formula("Flat ElementOf ", 15);
  ASSERT_EQ(W()->mode, UInt32(kCriteriaSegmentRange));
  EXPECT_DOUBLE_EQ(W()->range.viewLow, 4.75);
  EXPECT_DOUBLE_EQ(W()->range.viewHigh, 5.25);

  Formula("Height < ", 9);
  ASSERT_EQ(W()->mode, UInt32(kCriteriaSegmentRange));
  RangeEditorRecord& r = W()->range;
  // The end buttons follow the relation: below a value, the high end is
  // open and cannot be included; the set button handed over to its partner.
  struct Radio {
    ControlHandle control;
    bool enabled, set;
  };
  for (const Radio& radio : {Radio{W()->lowIncluded, true, true}, Radio{W()->lowOpen, false, false},
                             Radio{W()->highIncluded, false, false}, Radio{W()->highOpen, true, true}}) {
    EXPECT_EQ((**radio.control).contrlHilite == 0, radio.enabled);
    EXPECT_EQ(GetControlValue(radio.control) != 0, radio.set);
  }
  // A less-than relation keeps one value: a second click replaces the first.
  ASSERT_EQ(Click(At(3)), kOMDone);
  ASSERT_EQ(Click(At(8)), kOMDone);
  EXPECT_EQ(nbcrit::Intervals(&r).size(), 1u);
  EXPECT_EQ(Text(), "Height < 8");
  // Its bar runs from minus infinity, and the centre label says so.
  Str255 text;
  RangeEditorValueText(&r, 1, kRangeMinusInfinityPixel, At(8).h, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "-\xB0:8");
  RangeEditorValueText(&r, 1, At(2).h, kRangePlusInfinityPixel, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "2:\xB0");

  // Element-of: a drag makes an interval, a second one that overlaps joins it.
  Formula("Height ElementOf ", 17);
  ASSERT_EQ(Drag(At(2), At(4)), kOMDone);
  EXPECT_EQ(Text(), "Height ElementOf {[2:4]}");
  ASSERT_EQ(Drag(At(6), At(8)), kOMDone);
  EXPECT_EQ(Text(), "Height ElementOf {[2:4],[6:8]}");
  ASSERT_EQ(Drag(At(3), At(7)), kOMDone);  // inside the first bar: moves it
  EXPECT_EQ(nbcrit::Intervals(&r).size(), 1u);
  // Backspace removes the selected interval.
  ASSERT_EQ(Key(8), kOMDone);
  EXPECT_EQ(Text(), "Height ElementOf {}");

  // A press that leaves the window changes nothing.
  ASSERT_EQ(DragOut(At(5)), kOMDone);
  EXPECT_EQ(Text(), "Height ElementOf {}");

  // Dragging the high label narrows the view; a double click on a label
  // brings the whole data range back.
  const Point label{SInt16((r.highLabel.top + r.highLabel.bottom) / 2), SInt16(r.highLabel.right - 3)};
  ASSERT_EQ(DragOut(label), kOMDone);  // released outside: the view stays
  EXPECT_DOUBLE_EQ(r.viewHigh, 10);
  r.lastClick = 0;  // the next press comes later than a double click would
  ASSERT_EQ(Drag(label, Point{label.v, SInt16(label.h - 100)}), kOMDone);
  EXPECT_LT(r.viewHigh, 10);
  ASSERT_EQ(Click(label), kOMDone);
  ASSERT_EQ(Click(label), kOMDone);
  EXPECT_DOUBLE_EQ(r.viewLow, 1);
  EXPECT_DOUBLE_EQ(r.viewHigh, 10);
}

TEST_F(CriteriaWindows, AnEmptyNameStopsTheApplyAndPutsTheCaretIntoTheName) {
  OpenNew();
  Name("");
  Formula("Height > 5", 0);
  ASSERT_TRUE(ButtonsOn());
  const int alerts = nbtest::AlertCount();
  EXPECT_NE(OMSendSimpleMsg(window_, kOMSave), kOMDone);
  EXPECT_EQ(nbtest::AlertCount(), alerts + 1);
  EXPECT_EQ(B()->focus, kCriteriaNameField);
  EXPECT_FALSE(ExpressionHasCode(criteria_));
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u);
}

TEST_F(CriteriaWindows, MakingActiveIsUndoneAndSelectingRowsKeepsAnActiveCriteriaCurrent) {
  OpenNew();
  Name("Tall");
  Formula("Height > 7", 0);
  ASSERT_EQ(OMSendSimpleMsg(window_, kOMSave), kOMDone);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), criteria_);
  EXPECT_EQ(Included(), Rows({8, 9, 10}));
  UndoWindowTransaction(ds_);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u);
  EXPECT_EQ(Included(), std::vector<bool>(10, true));

  // Active again, then the select button with a changed formula: the rows
  // where it holds are selected and the inclusion follows the new text.
  ASSERT_EQ(OMSendSimpleMsg(window_, kOMSave), kOMDone);
  Formula("Height < 3", 0);
  const ControlHandle select = W()->selectButton;
  const Point middle{SInt16(((**select).contrlRect.top + (**select).contrlRect.bottom) / 2),
                     SInt16(((**select).contrlRect.left + (**select).contrlRect.right) / 2)};
  ASSERT_EQ(Click(middle), kOMDone);
  ASSERT_NE(CriteriaWindowOf(window_), nullptr);  // the select button keeps the window
  SInt32 count = 0;
  Handle ranges = nullptr;
  ASSERT_EQ(SelectionGetRanges(GetDataSetSelection(ds_), &count, &ranges), kOMDone);
  ASSERT_EQ(count, 1);
  const CellRange range = reinterpret_cast<const CellRange*>(*ranges)[0];
  DisposeHandle(ranges);
  EXPECT_EQ(range.top, 1);
  EXPECT_EQ(range.bottom, 2);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), criteria_);
  EXPECT_EQ(Included(), Rows({1, 2}));
  EXPECT_EQ(B()->resultColumn, GetInclusionVariable(height_));
}

TEST_F(CriteriaWindows, TheCompileButtonNamesAndCompilesWithoutTouchingTheRows) {
  OpenNew();
  Name("Short");
  Formula("Height <= 2", 0);
  const ControlHandle compile = W()->compileButton;
  const Point middle{SInt16(((**compile).contrlRect.top + (**compile).contrlRect.bottom) / 2),
                     SInt16(((**compile).contrlRect.left + (**compile).contrlRect.right) / 2)};
  EXPECT_EQ(Click(middle), 5);  // compiled, nothing evaluated
  EXPECT_TRUE(ExpressionHasCode(criteria_));
  Str255 name;
  OMGetNameString(criteria_, name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Short");
  /* The new title reaches the Windows menu. */
  Str255 title;
  GetWTitle(reinterpret_cast<WindowPtr>(&B()->window), title);
  EXPECT_NE(std::string(reinterpret_cast<char*>(title + 1), title[0]).find("Short"), std::string::npos);
  EXPECT_TRUE(WindowsMenuLists(title));
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), 0u);
  EXPECT_EQ(Included(), std::vector<bool>(10, true));
  EXPECT_NE(CriteriaWindowOf(window_), nullptr);
}

TEST_F(CriteriaWindows, ANewCriteriasWindowIsTitledByItsNameFromTheStart) {
  OpenNew();
  Str255 name, title;
  OMGetNameString(criteria_, name);
  ASSERT_GT(name[0], 0);
  GetWTitle(reinterpret_cast<WindowPtr>(&B()->window), title);
  EXPECT_NE(std::string(reinterpret_cast<char*>(title + 1), title[0])
                .find(std::string(reinterpret_cast<char*>(name + 1), name[0])),
            std::string::npos);
}

/* The apply buttons start from the formula window's narrower button: each
   holds its whole title, and none covers its neighbour. */
TEST_F(CriteriaWindows, TheApplyButtonsHoldTheirTitlesSideBySide) {
  OpenNew();
  SetPort(reinterpret_cast<WindowPtr>(&B()->window));
  TextFont(0);
  TextSize(12);
  TextFace(normal);
  std::vector<Rect> rects;
  for (ControlHandle c : {B()->applyButton, W()->selectButton, W()->compileButton}) {
    ASSERT_NE(c, nullptr);
    const Rect r = (**c).contrlRect;
    EXPECT_GT(r.right - r.left, StringWidth((**c).contrlTitle)) << nbtest::Text((**c).contrlTitle);
    rects.push_back(r);
  }
  for (size_t i = 1; i < rects.size(); ++i) EXPECT_LE(rects[i].right, rects[i - 1].left);
}

TEST_F(CriteriaWindows, AValidCriteriaWindowAnswersValid) {
  OpenNew();
  OMValidateMessage m{};
  m.header.target = window_;
  m.header.code = kOMValidate;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_NE(m.valid, 0);
  B()->expressionClass = kTComplexCriteriaClass;
  EXPECT_NE(OMSendMessage(&m.header), kOMDone);
  B()->expressionClass = kTCriteriaClass;
}

TEST_F(CriteriaWindows, TheComplexWindowAppliesFreeTextAsTheActiveCriteria) {
  const std::string text = "Height > 2 AND Height < 5";
  ObjectID c = NewComplexCriteriaFromText(doc_, PStr("Mid"), UInt32(text.size()), text.data());
  ASSERT_NE(c, 0u);
  ASSERT_EQ(AddCriteriaToDataSet(ds_, c), noErr);
  ASSERT_EQ(OpenCriteriaWindow(ds_, c, 0), kOMDone);
  window_ = FindWindowObjectOfClass(kTComplexCriteriaWindowClass);
  ExpressionWindowRecord* w = ExpressionWindowOf(window_);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->focus, kCriteriaNameField);
  EXPECT_EQ(w->expressionClass, kTComplexCriteriaClass);
  OMValidateMessage v{};
  v.header.target = window_;
  v.header.code = kOMValidate;
  EXPECT_EQ(OMSendMessage(&v.header), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(window_, kOMSave), kOMDone);
  EXPECT_EQ(GetDataSetActiveCriteria(ds_), c);
  EXPECT_EQ(Included(), Rows({3, 4}));
}

}  // namespace

namespace {

/* A text that is no criteria yet must not make the window ask to be drawn
   again each time it is drawn: the program would never rest. */
TEST_F(CriteriaWindows, DrawingAnUnfinishedTextLeavesNothingToRedraw) {
  OpenNew();
  for (const char* text : {"\"", "Height >", "q", "1", "Group = \"Oslo\""}) {
    SCOPED_TRACE(text);
    Formula(text, SInt32(std::strlen(text)));
    WindowPeek window = reinterpret_cast<WindowPeek>(GetWindowPtrFromId(window_));
    for (int pass = 0; pass < 3; ++pass) {
      Idle();
      OMSendSimpleMsg(window_, kWinUpdate);
    }
    Idle();
    EXPECT_TRUE(EmptyRgn(window->updateRgn)) << "still to redraw: " << (**window->updateRgn).rgnBBox.left << ","
                                             << (**window->updateRgn).rgnBBox.top << " "
                                             << (**window->updateRgn).rgnBBox.right << ","
                                             << (**window->updateRgn).rgnBBox.bottom;
  }
}

}  // namespace

namespace {

/* The criteria window shows one of its tiles at a time in the same place:
   activating the window must not bring back the hidden one, which would
   cover the variables under "Choose a variable" with function headings. */
TEST_F(CriteriaWindows, ActivationKeepsTheHiddenTileHidden) {
  OpenNew();
  Formula("", 0);
  ASSERT_EQ(W()->mode, UInt32(kCriteriaSegmentVariable));
  for (UInt8 active : {UInt8(0), UInt8(1)}) {
    EventContext c{};
    c.active = active;
    SendEvent(kWinActivate, c);
    EXPECT_EQ(BrowserTileReturnActivation(B()->functionTile), UInt32(kTileHidden)) << int(active);
    EXPECT_EQ(BrowserTileReturnActivation(B()->variablesTile), UInt32(active ? kTileActive : kTileInactive))
        << int(active);
  }
}

}  // namespace
