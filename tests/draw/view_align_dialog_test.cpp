/*
** The align dialog: its choice pop-ups follow the modes, OK moves the
** view's selected items in one undoable step, Cancel moves nothing, and
** the preview draws the four sample shapes arranged by the choices.
*/
#include <gtest/gtest.h>

#include <string>

#include "om_documents.h"
#include "om_transactions.h"
#include "view_set.h"
#include "platform/display/headless.h"
#include "platform/memory/memory.h"
#include "support/qd_ascii.h"
#include "draw_fixture.h"
#include "tests/ui/program_dialog_fixture.h"
#include "view_text.h"
#include "window_transactions.h"

namespace {

using nbtest::PStr;

class AlignDialog : public nbtest::ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    const ClassID viewClass = OMAddClass(registry_, drawtest::TestView, kTObjectClass, 'TAVW', PStr("Align view").bytes);
    ASSERT_NE(viewClass, 0u);
    ASSERT_EQ(OMInitializeClass(viewClass), kOMDone);
    document_ = OMNewObject(kTDocumentClass, 0);
    view_ = OMNewObject(viewClass, document_);
    record_ = ViewAttachForTesting(view_);
    ASSERT_NE(record_, nullptr);
    /* Left edges 10, 50 and 200. */
    for (const Rect& r : {Rect{0, 10, 10, 30}, Rect{20, 50, 30, 60}, Rect{40, 200, 50, 240}}) {
      items_.push_back(NewSelectedShape(r));
    }
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ForgetWindowUndo(view_);
    ViewResetForTesting();
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    ProgramDialogs::TearDown();
    /* The other tests of this program post their events to a display of
       their own. */
    FlushEvents(everyEvent, 0);
    nbdisplay::UseHeadless();
  }

  ObjectID NewSelectedShape(Rect bounds) {
    ObjectID item = OMNewObject(kTRectangleClass, document_);
    EXPECT_NE(item, 0u);
    EXPECT_EQ(ViewItemAttach(item, view_, record_->pageComposite), kOMDone);
    ComPartMessage add{};
    add.header.target = record_->pageComposite;
    add.header.code = kComAddItem;
    add.part = item;
    EXPECT_EQ(OMSendMessage(&add.header), kOMDone);
    EXPECT_EQ(ViewItemSetBounds(item, &bounds), kOMDone);
    EXPECT_EQ(OMSendSimpleMsg(item, kItemSelect), kOMDone);
    return item;
  }
  /* What a user's choice in a pop-up does: the value, then the item hit. */
  void Choose(ObjectID d, SInt16 item, SInt16 entry) {
    ASSERT_EQ(DlgSetPopUp(d, item, entry), kOMDone);
    AlignDialogHandler(kCmdoItemHit, item, State(d), d);
  }
  SInt16 Entries(ObjectID d, SInt16 item) {
    MenuHandle menu = (*State(d))->items[size_t(item - 1)].menu;
    return menu == nullptr ? SInt16(-1) : CountMItems(menu);
  }
  std::string Entry(ObjectID d, SInt16 item, SInt16 entry) {
    Str255 text;
    GetMenuItemText((*State(d))->items[size_t(item - 1)].menu, entry, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  SInt16 Left(size_t i) { return ViewItemGetRect(items_[i], kItemGetBounds).left; }

  ObjectID document_ = 0, view_ = 0;
  ViewRecord* record_ = nullptr;
  std::vector<ObjectID> items_;
};

TEST_F(AlignDialog, ChoicesFollowTheModeAndOKDistributesInOneUndoableStep) {
  Script({[&](ObjectID d) {
    /* Both modes start at none, both choice pop-ups empty and disabled. */
    for (SInt16 choice : {SInt16(4), SInt16(6)}) {
      EXPECT_EQ(Entries(d, choice), 0);
      EXPECT_EQ(DlgGetEnableState(State(d), choice), 0);
    }
    Choose(d, 5, 3);  /* horizontally: align */
    EXPECT_EQ(Entries(d, 6), 3);
    EXPECT_EQ(DlgGetEnableState(State(d), 6), 1);
    Choose(d, 6, 3);  /* right edges */
    EXPECT_EQ(DlgGetPopUp(State(d), 6), 3);
    Choose(d, 5, 2);  /* distribute: four choices, the first chosen again */
    EXPECT_EQ(Entries(d, 6), 4);
    EXPECT_EQ(DlgGetPopUp(State(d), 6), 1);
    EXPECT_EQ(Entry(d, 6, 1), "Left edges");
    EXPECT_EQ(Entry(d, 6, 4), "Equal gaps");
    EXPECT_EQ(Entries(d, 4), 0);  /* the vertical pop-up is untouched */
    Type("\r");
  }});
  DoAlignItemsDialog(record_);
  EXPECT_EQ(Left(0), 10);
  EXPECT_EQ(Left(1), 105);
  EXPECT_EQ(Left(2), 200);
  ObjectID t = 0;
  ASSERT_EQ(GetDocumentsTransaction(document_, &t), kOMDone);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Left(1), 50);
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(AlignDialog, CancelOrOKWithBothModesNoneMovesNothing) {
  struct Case {
    const char* what;
    SInt16 mode;
    const char* key;
  };
  const Case cases[] = {{"cancelled", 2, "\x1b"}, {"none chosen", 1, "\r"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Script({[&](ObjectID d) {
      Choose(d, 3, k.mode);
      Choose(d, 5, k.mode);
      Type(k.key);
    }});
    DoAlignItemsDialog(record_);
    EXPECT_EQ(Left(1), 50);
    EXPECT_EQ(OMReturnTopTransaction(), 0u);
    ObjectID t = 0;
    ASSERT_EQ(GetDocumentsTransaction(document_, &t), kOMDone);
    EXPECT_EQ(t, 0u);
  }
}

TEST(AlignPreview, SamplesAtTheirPlacesUntilArranged) {
  GrafPtr port = nbtest::NewTestPort(110, 110);
  const Rect frame = {5, 5, 106, 106};
  const uint32_t white = nbtest::PortPixel(port, 0, 0);
  /* A point of the preview, from the frame's top-left corner. */
  auto black = [&](SInt16 h, SInt16 v) { return nbtest::PortPixel(port, SInt16(5 + h), SInt16(5 + v)) != white; };

  const AlignSettings none = {kAlignModeNone, 0, kAlignModeNone, 0};
  DrawAlignPreview(&frame, &none);
  EXPECT_TRUE(black(14, 65));   /* the rect's right edge, (0, 55, 15, 75) */
  EXPECT_TRUE(black(85, 19));   /* the rounded rect's bottom edge, (70, 0, 100, 20) */
  EXPECT_FALSE(black(15, 19));

  EraseRect(&port->portRect);
  const AlignSettings left = {kAlignModeAlign, kAlignNearEdges, kAlignModeNone, 0};
  DrawAlignPreview(&frame, &left);
  EXPECT_TRUE(black(15, 19));   /* the rounded rect moved to the left edge */
  EXPECT_FALSE(black(85, 19));
  nbtest::DisposeTestPort(port);
}

}  // namespace
