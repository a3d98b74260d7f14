/*
** A results table as an analysis display asks for it, in a real view
** window on the headless screen: the request for view class 102 puts a
** table with its grid on the view's page, the grid fills from the result
** variables and draws at the event loop's update, an edited value lays it
** out again and redraws it, Undo brings the old layout and picture back,
** and the document saved and opened again holds the same table.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "app_shell.h"
#include "display_objects.h"
#include "finger.h"
#include "innards.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/little_endian.h"
#include "platform/quickdraw/quickdraw.h"
#include "results_table.h"
#include "support/pascal_text.h"
#include "support/qd_ascii.h"
#include "tests/view/view_output_world.h"
#include "tests/view/view_window_fixture.h"
#include "variable_usage.h"
#include "variables.h"
#include "view_text.h"
#include "window_transactions.h"

namespace {

using viewout::Entries;
using viewout::StoredBytes;

constexpr SInt16 kTableRows = 3, kTableColumns = 2;

class TableInViewTest : public viewtest::ViewWindowsTest {
 protected:
  void SetUp() override {
    ViewWindowsTest::SetUp();
    static const unsigned char kName[] = "\013TableOutput";
    outputClass_ = viewout::InstallEntryOutput(registry_, 'TVOu', kName);
    output_ = OMNewObject(outputClass_, document_);
    view_ = NewView();
    ASSERT_NE(view_, nullptr);
    /* The result variables as a display makes them: shaped, not filled. */
    body_ = NewVariable(kTVariableClass, kDoubleType, 0);
    VariableShapeMessage shape{};
    shape.header.target = body_;
    shape.header.code = kVarSetShape;
    shape.dimensionCount = 2;
    shape.lower[0] = shape.lower[1] = 1;
    shape.upper[0] = kTableRows;
    shape.upper[1] = kTableColumns;
    ASSERT_EQ(OMSendMessage(&shape.header), kOMDone);
    rowLabels_ = NewVariable(kTDataVariableClass, kTextType, 0);
    columnLabels_ = NewVariable(kTDataVariableClass, kTextType, 0);
    Entries() = {{kVarSpecRowHeader, 1, rowLabels_},
                 {kVarSpecColumnHeader, 1, columnLabels_},
                 {kVarSpecTableBody, 1, body_}};
  }
  void TearDown() override {
    Entries().clear();
    ViewWindowsTest::TearDown();
  }

  ObjectID NewVariable(ClassID c, UInt32 type, UInt16 digits) {
    const ObjectID v = OMNewObject(c, document_);
    EXPECT_NE(v, 0u);
    SetVariableAttributeFields(v, type, 0, kAppearanceContinuous, digits, 0);
    return v;
  }
  static void SetCell(ObjectID body, SInt16 r, SInt16 c, double x) {
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    std::memcpy(f.value, &x, sizeof x);
    const UInt32 index[4] = {UInt32(r), UInt32(c), 0, 0};
    EXPECT_EQ(SendVariableSetValue(body, &f, 2, index), kOMDone);
  }
  static void SetLabels(ObjectID v, const std::vector<std::string>& texts) {
    ASSERT_EQ(SetVariableRowCount(v, SInt32(texts.size())), kOMDone);
    for (size_t i = 0; i < texts.size(); ++i) {
      Str255 s;
      nbtest::SetPascal(s, texts[i].c_str());
      Finger f;
      ClearFinger(&f);
      PointFingerAtString(&f, s);
      const UInt32 index[4] = {UInt32(i + 1), 0, 0, 0};
      EXPECT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
    }
  }

  /* What the display does for a table of its item (type 1, number 1):
     view class 102 in the view, shown variables listed in the usage. */
  ObjectID RequestTable() {
    VarUsage usage = NewVarUsage(3);
    SInt16 i = 1;
    for (const viewout::Entry& e : Entries()) {
      const VarUsageEntry u{e.variable, e.type, kUsageOwnAppearance, 0};
      SetUsageEntry(usage, i++, &u);
    }
    ViewDisplayRequest r{};
    r.displayData = OMGetObjectData(output_);
    r.itemType = 1;
    r.itemNumber = 1;
    r.innardClass = kTSpreadSheetClass;
    r.view = view_->viewObject;
    r.displayOption = kGatherCells;
    r.analysisDisplay = output_;
    r.usage = usage;
    const ObjectID grid = CreateViewDisplay(&r);
    DisposeVarUsage(&usage);
    return grid;
  }

  /* The analysis fills its results inside one transaction, its numbers
     with the digits of the table's number format. */
  void Fill(ObjectID grid) {
    NumberInfo format{};
    GetADItemNumberInfo(GetDisplayObjectInnardBelongsto(grid), kTTableClass, &format);
    ObjectID t = 0;
    ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
    SetVariableAttributeFields(body_, kDoubleType, format.option, kAppearanceContinuous, format.format, 0);
    for (SInt16 r = 1; r <= kTableRows; ++r)
      for (SInt16 c = 1; c <= kTableColumns; ++c) SetCell(body_, r, c, r * 10.0 + c + 0.25);
    SetLabels(rowLabels_, {"First", "Second", "Third"});
    SetLabels(columnLabels_, {"Mean", "Count"});
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
  }

  /* The program's event loop until nothing waits: activate and update
     events draw the view. */
  void Settle() {
    EventContext context{};
    Point lastClick{-1, -1};
    EventRecord waiting{};
    for (int turn = 0; turn < 50; ++turn) {
      DoAnEvent(&context, &lastClick);
      if (context.event.what == nullEvent && !EventAvail(everyEvent, &waiting)) return;
    }
    ADD_FAILURE() << "the event loop never became idle";
  }

  static SpreadSheetRecord& Grid(ObjectID grid) { return *SpreadSheetOf(OMGetObjectData(grid)); }
  static std::vector<SInt16> Sizes(Handle h) {
    if (h == nullptr) return {};
    const auto* p = reinterpret_cast<const SInt16*>(*h);
    return std::vector<SInt16>(p, p + GetHandleSize(h) / 2);
  }
  static std::string CellText(ObjectID grid, SInt16 r, SInt16 c) {
    Finger f;
    ClearFinger(&f);
    const UInt32 index[2] = {UInt32(r), UInt32(c)};
    EXPECT_EQ(SendVariableGetValue(Grid(grid).bodyVariable, &f, 2, index), kOMDone);
    Str255 text;
    SpreadSheetCellText(OMGetObjectData(grid), r, c, kTableWidthLimit, &f, text);
    DisposeFinger(&f);
    return nbtest::Text(text);
  }
  /* A text's width in the grid's font, in the view's port. */
  SInt16 Width(ObjectID grid, const std::string& text) const {
    SetPort(view_->port);
    const SpreadSheetRecord& g = Grid(grid);
    TextFont(g.textFont);
    TextSize(g.textSize);
    TextFace(g.textFace);
    return StringWidth(nbtest::PStr(text));
  }

  /* Where body cell (r, c) lies (view coordinates), with a gap of 1 after
     every band, column and row. */
  static Rect CellRect(ObjectID grid, SInt16 r, SInt16 c) {
    const SpreadSheetRecord& g = Grid(grid);
    const std::vector<SInt16> across = Sizes(g.columnSizes), down = Sizes(g.rowSizes);
    const Rect b = g.innard.item.bounds;
    SInt16 left = SInt16(b.left + 1), top = SInt16(b.top + 1);
    for (SInt16 k = 0; k < c; ++k)
      if (across[size_t(k)] != 0) left = SInt16(left + across[size_t(k)] + 1);
    for (SInt16 k = 0; k < r; ++k)
      if (down[size_t(k)] != 0) top = SInt16(top + down[size_t(k)] + 1);
    return Rect{top, left, SInt16(top + down[size_t(r)]), SInt16(left + across[size_t(c)])};
  }
  /* The pixels of a view rectangle in the window, row by row. */
  std::vector<uint32_t> Pixels(Rect r) const {
    ViewToWindowRect(view_, &r);
    std::vector<uint32_t> out;
    for (SInt16 v = r.top; v < r.bottom; ++v)
      for (SInt16 h = r.left; h < r.right; ++h) out.push_back(nbtest::PortPixel(view_->port, h, v) & 0xFFFFFFu);
    return out;
  }
  int Ink(const Rect& r) const {
    const std::vector<uint32_t> p = Pixels(r);
    return int(std::count_if(p.begin(), p.end(), [](uint32_t x) { return x != 0xFFFFFFu; }));
  }
  /* The grid's extent with a margin: what a redraw can change. */
  static Rect Around(ObjectID grid) {
    Rect e = ViewItemGetRect(grid, kInnardDisplayExtent);
    InsetRect(&e, -20, -20);
    return e;
  }

  /* The view's document given the file `leaf` and saved as the Save
     command saves it. */
  OMStatus SaveView(ObjectID view, const std::string& leaf) {
    FSSpec spec = Spec(leaf);
    ObjectID stream = 0;
    const ObjectID document = OMGetObjectDocument(view);
    OMStatus status = CreateDataFileStream(&spec, 'NUMB', 'DOBJ', document, &stream);
    if (status == kOMDone) status = OpenStream(stream);
    if (status == kOMDone) status = SetDocumentsDataStream(document, stream);
    if (status == kOMDone) status = OMSendSimpleMsg(view, kOMSave);
    return status;
  }
  /* Each object of the document by its index there; the stream of its
     file is not one of its stored objects. */
  static std::map<UInt32, ObjectID> ByIndex(ObjectID document) {
    std::map<UInt32, ObjectID> out;
    UInt32 count = 0;
    Handle list = nullptr;
    OMGetObjectsInDocument(document, &count, &list);
    ObjectID file = 0;
    GetDocumentsDataStream(document, &file);
    for (UInt32 i = 0; i < count; ++i) {
      const ObjectID o = reinterpret_cast<const ObjectID*>(*list)[i];
      if (o != file) out[OMGetObjectIndex(o)] = o;
    }
    if (list != nullptr) DisposeHandle(list);
    return out;
  }
  /* Where two stored forms differ (their length when they do not), a
     reference to an object of the first document standing for the object
     of the same index in the second; -1 when they are the same. */
  static long FirstDifference(const std::vector<UInt8>& a, const std::vector<UInt8>& b,
                              const std::map<UInt32, ObjectID>& before, const std::map<UInt32, ObjectID>& after) {
    std::map<ObjectID, ObjectID> counterpart;
    for (const auto& [index, object] : before)
      if (after.count(index) != 0) counterpart[object] = after.at(index);
    if (a.size() != b.size()) return long(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size();) {
      if (i + 4 <= a.size()) {
        const auto it = counterpart.find(nble::GetU32(&a[i]));
        if (it != counterpart.end() && nble::GetU32(&b[i]) == it->second) {
          i += 4;
          continue;
        }
      }
      if (a[i] != b[i]) return long(i);
      ++i;
    }
    return -1;
  }

  ClassID outputClass_ = 0;
  ObjectID output_ = 0, body_ = 0, rowLabels_ = 0, columnLabels_ = 0;
  ViewRecord* view_ = nullptr;
};

TEST_F(TableInViewTest, TheRequestPutsATableWithItsGridOnThePageWhichFillsAndDrawsFromTheResults) {
  const ObjectID grid = RequestTable();
  ASSERT_NE(grid, 0u);
  EXPECT_EQ(OMGetObjectClass(grid), kTSpreadSheetClass);
  const ObjectID table = GetDisplayObjectInnardBelongsto(grid);
  ASSERT_EQ(OMGetObjectClass(table), kTTableClass);
  const std::vector<ObjectID> items = Items(view_);
  EXPECT_NE(std::find(items.begin(), items.end(), table), items.end()) << "the table is not on the view's page";
  EXPECT_EQ(ViewItemGetView(grid), view_->viewObject);
  DisplayObjectIdMessage first{};
  first.header.target = table;
  first.header.code = kDisplayObjectGetInnard;
  ASSERT_EQ(OMSendMessage(&first.header), kOMDone);
  EXPECT_EQ(first.object, grid);
  EXPECT_EQ(ADGetItemID(OMGetObjectData(output_), kADViewDisplays, 1, 1, nullptr, 0), grid)
      << "not among the display's view displays";

  /* Nothing is filled yet: the grid is empty and has no sizes. */
  Settle();
  EXPECT_EQ(Grid(grid).columnSizes, nullptr);

  Fill(grid);
  const SpreadSheetRecord& g = Grid(grid);
  EXPECT_EQ(g.bodyVariable, body_);
  EXPECT_EQ(g.rowLabelVariable, rowLabels_);
  EXPECT_EQ(g.columnLabelVariable, columnLabels_);
  ASSERT_EQ(g.rowCount, kTableRows);
  ASSERT_EQ(g.columnCount, kTableColumns);
  const std::string texts[kTableRows][kTableColumns] = {{"11.250", "12.250"}, {"21.250", "22.250"}, {"31.250", "32.250"}};
  for (SInt16 r = 1; r <= kTableRows; ++r)
    for (SInt16 c = 1; c <= kTableColumns; ++c) EXPECT_EQ(CellText(grid, r, c), texts[r - 1][c - 1]) << r << ", " << c;

  /* Columns as wide as their widest text + 10 (a column label's
     min(216, w + 10) + 5), the left band as its widest label + 15. */
  const std::vector<SInt16> across = Sizes(g.columnSizes), down = Sizes(g.rowSizes);
  ASSERT_EQ(across.size(), size_t(kTableColumns + 1));
  ASSERT_EQ(down.size(), size_t(kTableRows + 1));
  EXPECT_EQ(across[0], Width(grid, "Second") + 15);
  EXPECT_EQ(across[1], std::max(Width(grid, "31.250") + 10, Width(grid, "Mean") + 15));
  EXPECT_EQ(across[2], std::max(Width(grid, "32.250") + 10, Width(grid, "Count") + 15));
  const Rect b = g.innard.item.bounds;
  EXPECT_EQ(b.right - b.left, 1 + (across[0] + 1) + (across[1] + 1) + (across[2] + 1));
  EXPECT_EQ(b.bottom - b.top, 1 + (down[0] + 1) + (down[1] + 1) + (down[2] + 1) + (down[3] + 1));

  /* The update the change asked for draws every cell and label. */
  Settle();
  for (SInt16 r = 1; r <= kTableRows; ++r)
    for (SInt16 c = 1; c <= kTableColumns; ++c) EXPECT_GT(Ink(CellRect(grid, r, c)), 10) << "cell " << r << ", " << c;
  for (SInt16 r = 1; r <= kTableRows; ++r) EXPECT_GT(Ink(CellRect(grid, r, 0)), 10) << "row label " << r;
  for (SInt16 c = 1; c <= kTableColumns; ++c) EXPECT_GT(Ink(CellRect(grid, 0, c)), 10) << "column label " << c;
}

TEST_F(TableInViewTest, AnEditedValueLaysTheGridOutAndRedrawsItAndUndoBringsTheOldOneBack) {
  const ObjectID grid = RequestTable();
  ASSERT_NE(grid, 0u);
  Fill(grid);
  Settle();
  const std::vector<SInt16> acrossBefore = Sizes(Grid(grid).columnSizes);
  const std::vector<SInt16> downBefore = Sizes(Grid(grid).rowSizes);
  const Rect boundsBefore = Grid(grid).innard.item.bounds;
  ASSERT_EQ(acrossBefore.size(), size_t(kTableColumns + 1));
  /* Room for the wider grid the edit makes. */
  Rect area = Around(grid);
  area.right = SInt16(area.right + 200);
  const std::vector<uint32_t> pixelsBefore = Pixels(area);
  const Rect secondColumnBefore = CellRect(grid, 2, 2);

  /* The user's edit of a result value, as the program makes it. */
  static const unsigned char kEdit[] = "\012Edit Value";
  view_->invalidated.clear();
  ASSERT_EQ(BeginWindowTransaction(view_->viewObject, kEdit), kOMDone);
  SetCell(body_, 2, 1, 12345678.5);
  EndWindowTransaction(view_->viewObject);   // the document has no file to mark changed

  const std::string wide = CellText(grid, 2, 1);
  EXPECT_EQ(wide, "12345678.500");
  const std::vector<SInt16> across = Sizes(Grid(grid).columnSizes);
  ASSERT_EQ(across.size(), size_t(kTableColumns + 1));
  EXPECT_EQ(across[1], Width(grid, wide) + 10) << "the column does not follow its widest value";
  EXPECT_EQ(across[2], acrossBefore[2]);
  const Rect bounds = Grid(grid).innard.item.bounds;
  EXPECT_EQ(bounds.right - bounds.left, boundsBefore.right - boundsBefore.left + across[1] - acrossBefore[1]);
  /* The old and the new extent are asked to be drawn again. */
  const Rect extent = ViewItemGetRect(grid, kInnardDisplayExtent);
  bool covered = false;
  for (const Rect& r : view_->invalidated) {
    Rect both{};
    UnionRect(&r, &extent, &both);
    covered = covered || both == r;
  }
  EXPECT_TRUE(covered) << "the new extent " << extent << " was not invalidated";

  /* The update draws the second column where it now lies. */
  Settle();
  const Rect secondColumn = CellRect(grid, 2, 2);
  EXPECT_EQ(secondColumn.left - secondColumnBefore.left, across[1] - acrossBefore[1]);
  EXPECT_GT(Ink(secondColumn), 10);
  EXPECT_GT(Ink(CellRect(grid, 2, 1)), Ink(CellRect(grid, 1, 1)));
  EXPECT_NE(Pixels(area), pixelsBefore);

  /* Undo: the old value, the old layout, the old picture. */
  UndoWindowTransaction(view_->viewObject);
  EXPECT_EQ(CellText(grid, 2, 1), "21.250");
  EXPECT_EQ(Sizes(Grid(grid).columnSizes), acrossBefore);
  EXPECT_EQ(Sizes(Grid(grid).rowSizes), downBefore);
  EXPECT_EQ(Grid(grid).innard.item.bounds, boundsBefore);
  Settle();
  EXPECT_EQ(Pixels(area), pixelsBefore) << "the undone edit left pixels behind";
}

/* Saved with its document (the view its root), the document closed and
   opened again as the Open command opens it: the table and its grid store
   the same bytes as before (each reference naming the read object of the
   same index), show the same cells, and draw the same pixels at the
   opened view's update. */
TEST_F(TableInViewTest, ColumnsAddedWhileNoPortIsCurrentAreMeasuredInTheViewsPort) {
  /* An options dialog that adds columns to a shown table has closed by
     the time the results change: no port is current then. */
  const ObjectID grid = RequestTable();
  ASSERT_NE(grid, 0u);
  Fill(grid);
  Settle();
  const std::vector<SInt16> downBefore = Sizes(Grid(grid).rowSizes);
  ASSERT_EQ(downBefore.size(), size_t(kTableRows + 1));
  ASSERT_GT(downBefore[1], 8);

  SetPort(nullptr);
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  VariableShapeMessage shape{};
  shape.header.target = body_;
  shape.header.code = kVarSetShape;
  shape.dimensionCount = 2;
  shape.lower[0] = shape.lower[1] = 1;
  shape.upper[0] = kTableRows;
  shape.upper[1] = kTableColumns + 2;
  ASSERT_EQ(OMSendMessage(&shape.header), kOMDone);
  for (SInt16 r = 1; r <= kTableRows; ++r)
    for (SInt16 c = 1; c <= kTableColumns + 2; ++c) SetCell(body_, r, c, r * 10.0 + c + 0.25);
  SetLabels(columnLabels_, {"Mean", "Count", "Lower", "Upper"});
  ASSERT_EQ(OMEndTransaction(t), kOMDone);

  ASSERT_EQ(Grid(grid).columnCount, kTableColumns + 2);
  EXPECT_EQ(Sizes(Grid(grid).rowSizes), downBefore) << "the rows were measured without a font";
  const std::vector<SInt16> across = Sizes(Grid(grid).columnSizes);
  ASSERT_EQ(across.size(), size_t(kTableColumns + 3));
  for (SInt16 c = 1; c <= kTableColumns + 2; ++c)
    EXPECT_GE(across[size_t(c)], Width(grid, CellText(grid, 1, c)) + 10) << "column " << c;
}

TEST_F(TableInViewTest, TheTableIsSavedWithItsDocumentAndOpensAgainIdentical) {
  const ObjectID grid = RequestTable();
  ASSERT_NE(grid, 0u);
  Fill(grid);
  Settle();
  const ObjectID table = GetDisplayObjectInnardBelongsto(grid);
  const UInt32 tableIndex = OMGetObjectIndex(table), gridIndex = OMGetObjectIndex(grid);
  const UInt32 bodyIndex = OMGetObjectIndex(body_);
  const std::vector<UInt8> tableBytes = StoredBytes(table), gridBytes = StoredBytes(grid);
  ASSERT_FALSE(tableBytes.empty());
  ASSERT_FALSE(gridBytes.empty());
  std::string texts[kTableRows][kTableColumns];
  for (SInt16 r = 1; r <= kTableRows; ++r)
    for (SInt16 c = 1; c <= kTableColumns; ++c) texts[r - 1][c - 1] = CellText(grid, r, c);
  const std::map<UInt32, ObjectID> before = ByIndex(document_);
  const Rect area = Around(grid);
  const std::vector<uint32_t> pixels = Pixels(area);
  ASSERT_EQ(SaveView(view_->viewObject, "Results"), kOMDone);
  /* Closed as its window closes: the device context its drawing made
     goes first, then the view with its window, then the document. */
  win32::GdiReleasePort(view_->port);
  ObjectID shown = view_->viewObject;
  OMDisposeObject(&shown);
  view_ = nullptr;
  OMDisposeObject(&document_);

  FileOpenRecord record{};
  record.spec = Spec("Results");
  OMOpenDocumentMessage open{};
  open.header.target = OMGetDefaultDocument();
  open.header.code = kOMOpenDocument;
  open.record = &record;
  ASSERT_EQ(OMSendMessage(&open.header), kOMDone);
  document_ = record.document;
  ASSERT_NE(document_, 0u);
  DocumentWordMessage root{};
  root.header.target = document_;
  root.header.code = kDocGetRoot;
  ASSERT_EQ(OMSendMessage(&root.header), kOMDone);
  views_.push_back(root.value);
  view_ = GetViewPtrFromId(root.value);
  ASSERT_NE(view_, nullptr);
  ASSERT_NE(view_->port, nullptr) << "the opened view has no window";
  const ObjectID readTable = FindObjectByDocIndex(document_, tableIndex);
  const ObjectID readGrid = FindObjectByDocIndex(document_, gridIndex);
  ASSERT_EQ(OMGetObjectClass(readTable), kTTableClass);
  ASSERT_EQ(OMGetObjectClass(readGrid), kTSpreadSheetClass);
  EXPECT_EQ(GetDisplayObjectInnardBelongsto(readGrid), readTable);
  const std::vector<ObjectID> items = Items(view_);
  EXPECT_NE(std::find(items.begin(), items.end(), readTable), items.end()) << "the table is not on the page";
  EXPECT_EQ(Grid(readGrid).bodyVariable, FindObjectByDocIndex(document_, bodyIndex));

  const std::map<UInt32, ObjectID> after = ByIndex(document_);
  EXPECT_EQ(FirstDifference(tableBytes, StoredBytes(readTable), before, after), -1)
      << "the table reads back differently";
  EXPECT_EQ(FirstDifference(gridBytes, StoredBytes(readGrid), before, after), -1)
      << "the grid reads back differently";
  for (SInt16 r = 1; r <= kTableRows; ++r)
    for (SInt16 c = 1; c <= kTableColumns; ++c) EXPECT_EQ(CellText(readGrid, r, c), texts[r - 1][c - 1]);

  Settle();
  EXPECT_EQ(Pixels(area), pixels) << "the opened table draws differently";
}

}  // namespace

