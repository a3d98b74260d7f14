/*
** The commands of a data set window with its menus: which Edit and Data
** items the window enables, the select-all and size commands, the
** criteria pop-up's items, and printing the sheet to PDF (pages, page
** ranges, copies, the attribute rows of a split sheet, the text on the
** pages, and a cancelled job).
*/
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_shell.h"
#include "data_access.h"
#include "data_set.h"
#include "datasheet_commands.h"
#include "datasheet_window.h"
#include "expressions.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "datasheet_editing.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/fonts/fonts.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/menus/menus.h"
#include "platform/printing/printing.h"
#include "platform/quickdraw/quickdraw.h"
#include "shell/resource_byte_order.h"
#include "support/recorded_alerts.h"
#include "support/temp_folder.h"
#include "tests/dataset/dataset_fixture.h"
#include "window_layer.h"
#include "window_transactions.h"
#include "support/pascal_text.h"

namespace {

using nbtest::PStr;


bool Enabled(SInt16 menu, SInt16 item) {
  MenuHandle m = GetMenuHandle(menu);
  return m != nullptr && ((*m)->enableFlags & (SInt32(1) << item)) != 0;
}

std::string ItemText(SInt16 menu, SInt16 item) {
  Str255 text;
  text[0] = 0;
  if (MenuHandle m = GetMenuHandle(menu)) GetMenuItemText(m, item, text);
  return nbtest::Text(text);
}

class SheetWindowCommands : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    InitGraf(&qd.thePort);
    nbdisplay::UseHeadless(800, 600);
    InitWindows();
    for (SInt16 id : {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 21}) {
      if (GetMenuHandle(id) == nullptr) {
        if (MenuHandle m = GetMenu(id)) InsertMenu(m, id > 9 ? hierMenu : 0);
      }
    }
    nbtest::RecordAlerts(1);
    document_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_EQ(CreateNewDataSet(document_, kTDataSetClass, PStr("Survey"), &dataSet_), kOMDone);
    AddColumns(3, 8);
    w_ = NewDataSetWindow(dataSet_, PStr("Survey"));
    ASSERT_NE(w_, nullptr);
    ShowWindow(w_->port);
    SelectWindow(w_->port);
    DataSetUpdate(w_);
  }
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    PlatformSetPrintDialogAnswer(true);
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ForgetWindowUndo(dataSet_);
    if (DataSetWindow* w = FindDataSetWindow(dataSet_)) DisposeDataSetWindow(&w);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    DataTest::TearDown();
  }
  void AddColumns(SInt32 columns, SInt32 rows) {
    Handle ids = NewHandle(Size(columns) * Size(sizeof(ObjectID)));
    for (SInt32 c = 0; c < columns; ++c) {
      std::vector<double> values;
      for (SInt32 r = 1; r <= rows; ++r) values.push_back(r * 10 + c + 1);
      const ObjectID v = Column(kDoubleType, values);
      std::string name = "Col" + std::string(1, char('A' + c));
      SetVariableName(v, PStr(name));
      reinterpret_cast<ObjectID*>(*ids)[c] = v;
    }
    ASSERT_EQ(TackVariablesOntoDataSet(dataSet_, columns, ids, -2), kOMDone);
    DisposeHandle(ids);
  }
  void SelectCell() {
    const ObjectID selection = OMNewObject(kTDataSelectionClass, document_);
    const CellRange range{2, 1, 2, 1};
    ASSERT_EQ(SelectionAddRange(selection, &range), kOMDone);
    ASSERT_EQ(SetDataSetSelection(dataSet_, selection), kOMDone);
  }
  /* Prints with the given job fields; answers the sheets written. */
  SInt32 Print(SInt16 first, SInt16 last, SInt16 copies) {
    THPrint h = reinterpret_cast<THPrint>(NewHandleClear(sizeof(TPrint)));
    PrintDefault(h);
    (**h).prJob.iFstPage = first;
    (**h).prJob.iLstPage = last;
    (**h).prJob.iCopies = copies;
    std::memcpy(ReturnDataSetPtr(dataSet_)->printRecord, *h, sizeof(TPrint));
    DisposeHandle(reinterpret_cast<Handle>(h));
    EXPECT_TRUE(DataSetPrint(w_));
    return PlatformPrintedSheets();
  }
  std::string PdfText(const std::string& pdf) {
    const std::string txt = pdf + ".txt";
    const std::string command = "pdftotext -layout '" + pdf + "' '" + txt + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return "";
    std::ifstream in(txt);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(txt.c_str());
    return s.str();
  }

  ObjectID document_ = 0, dataSet_ = 0;
  DataSetWindow* w_ = nullptr;
};

TEST_F(SheetWindowCommands, WithoutASelectionOnlyTheWholeMenuItemsAreEnabled) {
  DataSetAdjustMenus(dataSet_);
  for (SInt16 item = 3; item <= 11; ++item) EXPECT_FALSE(Enabled(3, item)) << item;
  EXPECT_FALSE(Enabled(3, 15));
  EXPECT_TRUE(Enabled(3, 13));
  EXPECT_TRUE(Enabled(3, 14));
  EXPECT_EQ(ItemText(3, 13), "Select All Columns");
  EXPECT_EQ(ItemText(3, 14), "Select All Rows");
  EXPECT_EQ(ItemText(3, 7), "Delete");
  EXPECT_EQ(ItemText(2, 4), "Close \"Survey\"");
  EXPECT_TRUE(Enabled(8, 0));
  EXPECT_FALSE(Enabled(8, 1));
  EXPECT_FALSE(Enabled(8, 2));
  EXPECT_TRUE(Enabled(8, 5));
  EXPECT_FALSE(Enabled(7, 0));
  EXPECT_TRUE(Enabled(6, 0));
}

TEST_F(SheetWindowCommands, TheEditItemsFollowTheSelectionsAnswers) {
  /* A cell, whole rows and whole columns answer the four permissions
     differently; the menu must follow the table of the Edit items with
     the clipboard empty (nothing to paste). */
  SelectCell();
  std::vector<std::array<bool, 4>> seen;
  for (SInt16 selectAll : {SInt16(0), SInt16(14), SInt16(13)}) {
    if (selectAll != 0) {
      ASSERT_EQ(DataSetDoEditCommand(dataSet_, selectAll), kOMDone);
    }
    const ObjectID selection = GetDataSetSelection(dataSet_);
    ASSERT_NE(selection, 0u);
    const bool e = SelectionCanEdit(selection), c = SelectionCanCopy(selection);
    const bool d = SelectionCanDelete(selection), rows = SelectionCanChangeInclusion(selection);
    seen.push_back({e, c, d, rows});
    DataSetAdjustMenus(dataSet_);
    EXPECT_EQ(Enabled(3, 3), (e || d) && c) << selectAll;
    EXPECT_EQ(Enabled(3, 4), c) << selectAll;
    EXPECT_FALSE(Enabled(3, 5)) << selectAll;
    EXPECT_EQ(Enabled(3, 6), e && c) << selectAll;
    EXPECT_EQ(Enabled(3, 7), d) << selectAll;
    EXPECT_FALSE(Enabled(3, 11)) << selectAll;
    EXPECT_TRUE(Enabled(3, 15)) << selectAll;
    EXPECT_EQ(Enabled(8, 1), rows) << selectAll;
    EXPECT_EQ(Enabled(8, 2), rows) << selectAll;
  }
  /* Whole rows may change inclusion and be deleted; a single cell may not. */
  EXPECT_FALSE(seen[0][2]);
  EXPECT_FALSE(seen[0][3]);
  EXPECT_TRUE(seen[1][2]);
  EXPECT_TRUE(seen[1][3]);
}

TEST_F(SheetWindowCommands, SelectAllColumnsAndRowsReplaceTheSelection) {
  SelectCell();
  struct Case {
    SInt16 item;
    bool columns;
  } cases[] = {{13, true}, {14, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(DataSetDoEditCommand(dataSet_, c.item), kOMDone);
    const ObjectID selection = GetDataSetSelection(dataSet_);
    ASSERT_NE(selection, 0u);
    EXPECT_EQ(SelectionHasWholeColumns(selection) != 0, c.columns) << c.item;
    EXPECT_EQ(SelectionHasWholeRows(selection) != 0, !c.columns) << c.item;
  }
}

TEST_F(SheetWindowCommands, TheSizeMenuLaysTheSheetOutAgain) {
  const SInt16 before = w_->g.rowHeight;
  /* The size menu's item 6 is 24 points. */
  ASSERT_EQ(DataSetDoCommand(dataSet_, 11, 6), kOMDone);
  EXPECT_EQ(ReturnDataSetPtr(dataSet_)->size, 24);
  EXPECT_EQ(w_->size, 24);
  EXPECT_GT(w_->g.rowHeight, before);
}

TEST_F(SheetWindowCommands, TheFontMenuTheSizeDialogAndTheFontDialogSetTheSheetsFont) {
  constexpr SInt16 kFontMenu = 10, kSizeMenu = 11;
  MenuHandle fonts = GetMenuHandle(kFontMenu);
  MenuHandle sizes = GetMenuHandle(kSizeMenu);
  ASSERT_NE(fonts, nullptr);
  ASSERT_NE(sizes, nullptr);
  if (CountMItems(fonts) == 0) AppendResMenu(fonts, 'sfnt');
  ASSERT_GE(CountMItems(fonts), 2);
  Str255 name;
  GetMenuItemText(fonts, 2, name);
  int16_t chosen = 0;
  GetFNum(name, &chosen);
  ASSERT_EQ(DataSetDoCommand(dataSet_, kFontMenu, 2), kOMDone);
  EXPECT_EQ(w_->font, chosen);
  EXPECT_EQ(ReturnDataSetPtr(dataSet_)->font, chosen);
  SInt16 mark = 0;
  GetItemMark(fonts, 2, &mark);
  EXPECT_NE(mark, 0) << "the font menu marks the chosen font";

  /* The size menu's last item asks for a size in its dialog, which starts
     from the sheet's size with the whole text selected: a cancel, a size a
     port cannot take, or a text that is no number changes nothing. */
  constexpr UInt8 kReturnKey = 0x24, kEscapeKey = 0x35;
  auto* display = static_cast<nbdisplay::HeadlessDisplay*>(nbdisplay::Current());
  ASSERT_NE(display, nullptr);
  auto drain = [] {
    EventRecord left;
    for (int guard = 0; guard < 100 && GetNextEvent(everyEvent, &left); ++guard) {
    }
  };
  ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder); /* the dialog's template */
  const SInt16 ask = CountMItems(sizes);
  const SInt16 size = w_->size;
  struct Case {
    const char* typed;
    bool cancel;
    SInt16 expected;
  } cases[] = {{"", true, size}, {"300", false, size}, {"17", false, 17}};
  for (const Case& c : cases) {
    drain();
    for (const char* k = c.typed; *k != 0; ++k) display->Type(0, UInt8(*k));
    if (c.cancel) {
      display->Type(kEscapeKey, 27);
    } else {
      display->Type(kReturnKey, 13);
    }
    ASSERT_EQ(DataSetDoCommand(dataSet_, kSizeMenu, ask), kOMDone);
    EXPECT_EQ(w_->size, c.expected) << "typed " << c.typed;
    EXPECT_EQ(ReturnDataSetPtr(dataSet_)->size, c.expected) << "typed " << c.typed;
  }
  GetItemMark(sizes, ask, &mark);
  EXPECT_NE(mark, 0) << "a size the menu lacks marks its last item";
  /* OK over the size shown as it was keeps it. */
  drain();
  display->Type(kReturnKey, 13);
  ASSERT_EQ(DataSetDoCommand(dataSet_, kSizeMenu, ask), kOMDone);
  EXPECT_EQ(w_->size, 17);
  ASI_SetResourceByteOrder(nullptr, nullptr);

  /* The font dialog (text format menu, item 4) starts from the sheet's own
     font: cancelled it changes nothing, taken at once it keeps font and
     size (from its first family at 12 points it would change both). */
  display->Type(kEscapeKey, 27);
  ASSERT_EQ(DataSetDoCommand(dataSet_, 5, 4), kOMDone);
  EXPECT_EQ(w_->size, 17);
  EventRecord drained;
  for (int guard = 0; guard < 100 && GetNextEvent(everyEvent, &drained); ++guard) {
  }
  display->Type(kReturnKey, 13);
  ASSERT_EQ(DataSetDoCommand(dataSet_, 5, 4), kOMDone);
  EXPECT_EQ(w_->size, 17);
  EXPECT_EQ(ReturnDataSetPtr(dataSet_)->size, 17);
  EXPECT_EQ(w_->font, chosen);
  win32::GdiReleasePort(w_->port);  // the dialog's start made the port a device context
}

TEST_F(SheetWindowCommands, ThePopUpListsTheFixedItemsThenTheCriteriaByName) {
  const char* name = "x";
  ObjectID zeta = NewComplexCriteriaFromText(document_, PStr("zeta"), 1, name);
  ObjectID alpha = NewComplexCriteriaFromText(document_, PStr("alpha"), 1, name);
  ASSERT_EQ(AddCriteriaToDataSet(dataSet_, zeta), noErr);
  ASSERT_EQ(AddCriteriaToDataSet(dataSet_, alpha), noErr);
  RefreshCriteriaPopUp(w_, true);
  MenuHandle menu = GetMenuHandle(kCriteriaMenu);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(CountMItems(menu), 5);
  EXPECT_EQ(ItemText(kCriteriaMenu, 4), "Criteria alpha");
  EXPECT_EQ(ItemText(kCriteriaMenu, 5), "Criteria zeta");
  /* Without compiled code a criteria cannot be chosen. */
  EXPECT_FALSE(Enabled(kCriteriaMenu, 4));
  ASSERT_NE(w_->criteriaControl, nullptr);
  EXPECT_EQ(ASI_GetComboBoxSelect(w_->criteriaControl), kNoCriteriaItem);
}

class SheetPrinting : public SheetWindowCommands {
 protected:
  void SetUp() override {
    SheetWindowCommands::SetUp();
    pdf_ = folder_.path() + "/sheet.pdf";
    PlatformSetPrintOutput(pdf_.c_str());
    PlatformSetPrintDialogAnswer(true);
  }
  void TearDown() override {
    PlatformSetPrintOutput("");
    SheetWindowCommands::TearDown();
  }
  nbtest::TempFolder folder_;
  std::string pdf_;
};

TEST_F(SheetPrinting, PagesRangesAndCopies) {
  AddColumns(2, 200); /* tall enough for several pages */
  const SInt32 all = Print(1, 9999, 1);
  ASSERT_GE(all, 3);
  EXPECT_EQ(Print(2, 3, 1), 2);
  EXPECT_EQ(Print(1, 9999, 2), 2 * all);
  /* Each copy's pages count from 1 again. */
  EXPECT_EQ(Print(2, 3, 3), 6);
  EXPECT_EQ(nbtest::AlertCount(), 0);
}

/* The floating windows are put aside around both print dialogs and the
   job, and come back whichever way the command ends (confirmed or
   cancelled). */
TEST_F(SheetPrinting, FloatingWindowsComeBackAfterEachPrintCommand) {
  WindowPtr floater = nullptr;
  const Rect bounds = {40, 600, 140, 760};
  ASSERT_EQ(WLNewWindow(&floater, nullptr, &bounds, PStr("Floater").bytes, false, 0, kWLInFront, false, 0), 0);
  WLSetWindowLayer(floater, kWLFloaterLayer);
  WLShowWindow(floater);
  WLSelectWindow(w_->port);
  auto* peek = reinterpret_cast<WindowPeek>(floater);
  ASSERT_TRUE(peek->hilited);
  struct Case {
    const char* what;
    bool setup, confirm, writable;
  } cases[] = {
      {"page setup confirmed", true, true, true}, {"page setup cancelled", true, false, true},
      {"print confirmed", false, true, true},     {"print cancelled", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlatformSetPrintDialogAnswer(c.confirm);
    PlatformSetPrintOutput(c.writable ? pdf_.c_str() : "");
    if (c.setup) {
      EXPECT_EQ(DataSetPageSetup(w_), c.confirm);
    } else {
      EXPECT_EQ(DataSetPrint(w_), c.confirm);
    }
    EXPECT_TRUE(peek->hilited);
    EXPECT_TRUE(reinterpret_cast<WindowPeek>(w_->port)->hilited);
  }
  /* Suspending once more still puts the floater aside: the command left
     no suspension open. */
  WLSuspendFloatingWindows();
  EXPECT_FALSE(peek->hilited);
  WLResumeFloatingWindows();
  EXPECT_TRUE(peek->hilited);
  WLDisposeWindow(floater);
}

TEST_F(SheetPrinting, ThePagesCarryHeadersAndValuesAndASplitSheetItsAttributesFirst) {
  /* A new data set opens with its attribute rows shown: take them away. */
  SetSplits(w_, 0, 0);
  ASSERT_EQ(w_->g.horizontalSplit, 0);
  ASSERT_EQ(Print(1, 9999, 1), 1);
  const std::string text = PdfText(pdf_);
  if (text.empty()) GTEST_SKIP() << "pdftotext is not available";
  EXPECT_NE(text.find("ColA"), std::string::npos);
  EXPECT_NE(text.find("ColC"), std::string::npos);
  EXPECT_NE(text.find("83"), std::string::npos) << "row 8 of column C";
  EXPECT_EQ(text.find("Type"), std::string::npos);

  /* New windows are staggered down the screen: make room for the split
     whatever the tests before made. */
  ResizeDataSetWindow(w_, 500, 400);
  SetSplits(w_, 0, 60);
  ASSERT_GT(w_->g.horizontalSplit, 0);
  const SInt32 sheets = Print(1, 9999, 1);
  EXPECT_EQ(sheets, 2);
  const std::string split = PdfText(pdf_);
  const size_t attributes = split.find("Type");
  ASSERT_NE(attributes, std::string::npos);
  EXPECT_LT(attributes, split.find("83"));
}

TEST_F(SheetPrinting, ACancelledJobDialogPrintsNothingAndShowsNothing) {
  PlatformSetPrintDialogAnswer(false);
  std::remove(pdf_.c_str());
  EXPECT_FALSE(DataSetPrint(w_));
  EXPECT_EQ(nbtest::AlertCount(), 0);
  EXPECT_FALSE(nbtest::DiskEntryExists(pdf_));
}

}  // namespace
