/*
** Undoing and redoing a view's ruler settings, restored flag and usage
** lists through its view set change, recorded once per transaction.
*/
#include <gtest/gtest.h>

#include <vector>

#include "om_changes.h"
#include "om_classes.h"
#include "om_tasks.h"
#include "app_shell.h"
#include "platform/events/events.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/fixmath/fixmath.h"
#include "platform/quickdraw/quickdraw.h"
#include "shell/resource_byte_order.h"
#include "support/pascal_text.h"
#include "tests/objects/streams_fixture.h"
#include "variable_usage.h"
#include "view_set.h"
#include "window_class.h"

namespace {

class ViewChangeTest : public omtest::StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(900, 700);
    InitWindows();
    enderClass_ = AddClass(EndModalRun, 0, "Modal run ender", 'TEnd');
    document_ = OMNewObject(kTDocumentClass, 0);
    object_ = OMNewObject(kTViewSetClass, document_);
    ASSERT_NE(object_, 0u);
    view_ = GetViewPtrFromId(object_);
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    for (ObjectID t : transactions_) {
      if (OMValidObjectID(t)) OMDisposeObject(&t);
    }
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    if (OMValidObjectID(object_)) OMDisposeObject(&object_);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    StreamsTest::TearDown();
  }
  ObjectID Begin() {
    ObjectID t = 0;
    EXPECT_EQ(OMBeginTransaction(nbtest::PStr("Edit"), &t), kOMDone);
    transactions_.push_back(t);
    return t;
  }
  ObjectID Undo(ObjectID t) {
    ObjectID redo = 0;
    EXPECT_EQ(OMUndoTransaction(t, &redo), kOMDone);
    transactions_.push_back(redo);
    return redo;
  }
  /* A holding area of one entry (role only: no variable to resolve). */
  static VarUsage Holding(SInt16 role) {
    VarUsage u = NewVarUsage(1);
    VarUsageEntry e{0, role, 4, 0};
    SetUsageEntry(u, 1, &e);
    return u;
  }
  static SInt16 HeldRole(const ViewRecord* view) {
    VarUsageEntry e{};
    return view->holdingUsage != nullptr && GetUsageEntry(view->holdingUsage, 1, &e) ? e.role : -1;
  }
  void Edit(UInt16 subdivisions, SInt16 zeroH, UInt8 flag, SInt16 role) {
    ASSERT_EQ(EmitViewSetChange(object_), kOMDone);
    view_->rulers.subdivisions = subdivisions;
    view_->rulers.zeroH = zeroH;
    view_->rulers.hRuler = Rect{1, 2, 3, SInt16(4 + zeroH)};
    view_->restoredFlag = flag;
    DisposeVarUsage(&view_->holdingUsage);
    view_->holdingUsage = Holding(role);
  }
  static OMStatus EndModalRun(OMMessage* m) {
    switch (m->code) {
      case kOMCreate: OMArgs<OMCreateMessage>(m).data = nullptr; return kOMDone;
      case kOMClassInitialize:
      case kOMClassDispose:
      case kOMInitializeData:
      case kOMDispose: return kOMDone;
      case 14: SetModalDone(); return kOMDone;
      default: return kOMNotHandled;
    }
  }
  ClassID enderClass_ = 0;
  nbdisplay::HeadlessDisplay* display_ = nullptr;
  ObjectID document_ = 0;
  ObjectID object_ = 0;
  ViewRecord* view_ = nullptr;
  std::vector<ObjectID> transactions_;
};

TEST_F(ViewChangeTest, UndoPutsBackTheSettingsFlagAndHoldingAreaAndRedoTheEdit) {
  DisposeVarUsage(&view_->holdingUsage);
  view_->holdingUsage = Holding(7);
  view_->rulers.subdivisions = 8;
  view_->rulers.zeroH = 0;
  view_->rulers.hRuler = Rect{1, 2, 3, 4};
  view_->restoredFlag = 1;
  ObjectID t = Begin();
  Edit(5, 30, 0, 9);
  Edit(3, 60, 0, 11);   // a second edit in the same transaction records nothing more
  ASSERT_EQ(OMEndTransaction(t), kOMDone);

  ObjectID redo = Undo(t);
  view_ = GetViewPtrFromId(object_);
  ASSERT_NE(view_, nullptr);
  EXPECT_EQ(view_->rulers.subdivisions, 8);
  EXPECT_EQ(view_->rulers.zeroH, 0);
  EXPECT_EQ(view_->rulers.hRuler.right, 4) << "the ruler rects come back too";
  EXPECT_EQ(view_->restoredFlag, 1);
  EXPECT_EQ(HeldRole(view_), 7);

  Undo(redo);
  EXPECT_EQ(view_->rulers.subdivisions, 3);
  EXPECT_EQ(view_->rulers.zeroH, 60);
  EXPECT_EQ(view_->rulers.hRuler.right, 64);
  EXPECT_EQ(view_->restoredFlag, 0);
  EXPECT_EQ(HeldRole(view_), 11);
}

TEST_F(ViewChangeTest, ANilUsageComesBackNilAndNothingIsRecordedOutsideATransaction) {
  ASSERT_EQ(EmitViewSetChange(object_), kOMDone);   // no transaction: nothing, no failure
  DisposeVarUsage(&view_->selectedUsage);
  view_->selectedUsage = nullptr;
  ObjectID t = Begin();
  ASSERT_EQ(EmitViewSetChange(object_), kOMDone);
  view_->selectedUsage = Holding(2);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  Undo(t);
  EXPECT_EQ(view_->selectedUsage, nullptr);
}

/* The dialog opens with the count selected: typed keys replace it, Return
   confirms; a count beyond 16 does not close the dialog, and the view keeps
   its count when it is dismissed. */
TEST_F(ViewChangeTest, TheRulerDialogSetsTheCountAndRefusesOneBeyondSixteen) {
  struct Case {
    const char* typed;
    UInt16 expected;
  } cases[] = {{"4", 4}, {"99", 8}};
  for (const Case& c : cases) {
    view_->rulers.subdivisions = 8;
    view_->rulers.unit = 0;
    ViewComputeRulers(view_);
    for (const char* k = c.typed; *k != 0; ++k) display_->Type(0, UInt8(*k));
    display_->Type(kKeyCodeReturn, '\r');
    /* Ends a run the keys did not end, when the queued input is used up. */
    ObjectID ender = OMNewObject(enderClass_, 0);
    AppendTaskToQueue(ender, 0);
    DoArrangeCommand(view_, 5);
    RemoveAllOfObjectsTasks(ender);
    OMDisposeObject(&ender);
    EXPECT_EQ(view_->rulers.subdivisions, c.expected) << c.typed;
    EXPECT_EQ(view_->rulers.unit, 0u);
    EXPECT_EQ(view_->rulers.gridStep, FixDiv(view_->rulers.pixelsPerUnit, Long2Fix(c.expected)));
  }
}

TEST_F(ViewChangeTest, AChangeOfAnObjectThatIsNoViewIsRefused) {
  ObjectID change = OMNewObject(kTViewSetChangeClass, 0);
  ASSERT_NE(change, 0u);
  ChangeInfoMessage set{};
  set.header.target = change;
  set.header.code = kChangeSet;
  set.object = document_;
  EXPECT_EQ(OMSendMessage(&set.header), -109);
  OMMessage validate{};
  validate.target = change;
  validate.code = kOMValidate;
  EXPECT_EQ(OMSendMessage(&validate), kOMNotHandled);
  OMDisposeObject(&change);
}

}  // namespace
