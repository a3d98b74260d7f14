// The general change classes: names, grazers, specific kinds and the
// clipboard's content, each undone by reading it back in undo mode.
#include "change_fixture.h"
#include "support/app_clipboard.h"

namespace omtest {
namespace {

using nbtest::PStr;

TEST_F(ChangeTest, UndoingANameChangeGivesTheOldNameBack) {
  ObjectID a = NewCell();
  ASSERT_EQ(OMSetNameString(a, PStr("Before")), kOMDone);
  ObjectID t = Begin("Rename");
  ASSERT_EQ(EmitNameChange(a), kOMDone);
  ASSERT_EQ(OMSetNameString(a, PStr("After")), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  Str255 name;
  OMGetNameLength(a, name);
  EXPECT_EQ(nbtest::Text(name), "Before");
  OMDisposeObject(&t);
  OMDisposeObject(&redo);
}

TEST_F(ChangeTest, AGrazerNotifiesItsObjectOnlyWhenItIsReadBackForUndo) {
  ObjectID browser = NewCell();
  ObjectID t = Begin();
  ChangeInitRecord init{browser, kChangeOtherEdit, kChangeNeverSnapshot};
  ObjectID grazer = OMNewObjectWithInitialization(kTChangeGrazerClass, 0, reinterpret_cast<uintptr_t>(&init));
  ASSERT_EQ(OMEmitChangeWithInfo(grazer, browser, kChangeOtherEdit, kChangeNeverSnapshot), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_TRUE(Cells().notified.empty());
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Cells().notified, std::vector<ObjectID>{browser});
  EXPECT_EQ(Cells().greatest, std::vector<UInt32>{0});  // no enquirer comes with it
  OMDisposeObject(&t);
  OMDisposeObject(&redo);
}

/* A criteria window's variable browser closes with the window; undoing the
   apply that made the criteria active must still give the rest back. */
TEST_F(ChangeTest, AGrazerWhoseBrowserIsGoneDoesNotStopTheUndo) {
  ObjectID browser = NewCell();
  ObjectID a = NewCell(1);
  ObjectID t = Begin();
  ChangeInitRecord init{browser, kChangeOtherEdit, kChangeNeverSnapshot};
  ObjectID grazer = OMNewObjectWithInitialization(kTChangeGrazerClass, 0, reinterpret_cast<uintptr_t>(&init));
  ASSERT_EQ(OMEmitChangeWithInfo(grazer, browser, kChangeOtherEdit, kChangeNeverSnapshot), kOMDone);
  SetCell(a, 5);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  OMDisposeObject(&browser);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(CellValue(a), 1);
  OMDisposeObject(&t);
  OMDisposeObject(&redo);
}

TEST_F(ChangeTest, ASpecificChangeNamesTheClassOfItsObjectAndItsKind) {
  ObjectID a = NewCell();
  ObjectID change = OMNewObject(kTSpecificChangeClass, 0);
  SpecificChangeMessage get{};
  get.header.target = change;
  get.header.code = kSpecificChangeGetKind;
  ASSERT_EQ(OMSendMessage(&get.header), kOMDone);
  EXPECT_EQ(get.first, 0u);  // '????' names no class
  EXPECT_EQ(get.kindCode, kSpecificChangeUnknownKind);
  ChangeInfoMessage set{};
  set.header.target = change;
  set.header.code = kChangeSet;
  set.object = a;
  set.kind = kChangeOtherEdit;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  ASSERT_EQ(SetSpecificChangeKind(change, 'Mine'), kOMDone);
  ASSERT_EQ(OMSendMessage(&get.header), kOMDone);
  EXPECT_EQ(get.first, cell_);
  EXPECT_EQ(get.kindCode, UInt32('Mine'));
  ObjectID who = 0;
  UInt32 kind = 0;
  EXPECT_EQ(GetWhoChanged(change, &who), kOMDone);
  EXPECT_EQ(GetChangesKinds(change, &kind), kOMDone);
  EXPECT_EQ(who, a);
  EXPECT_EQ(kind, kChangeOtherEdit);
  set.object = 54321;
  EXPECT_EQ(OMSendMessage(&set.header), kOMInvalidObject);
  OMDisposeObject(&change);
  EXPECT_EQ(GetWhoChanged(change, &who), kOMInvalidObject);
  EXPECT_EQ(who, 0u);
}

TEST_F(ChangeTest, UndoingAClipboardChangeGivesTheClipboardItsObjectsBack) {
  nbtest::TestAppClipboard app;
  const ObjectID clipboard = app.Object();
  ObjectID a = NewCell(), b = NewCell();
  auto content = [](std::vector<ObjectID> ids) {
    Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
    std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
    return h;
  };
  ClipboardData held{kClipboardHoldsObjects, cell_, 2, content({a, b})};
  ASSERT_EQ(ClipboardSetContent(clipboard, &held), kOMDone);
  ObjectID t = Begin("Copy");
  ObjectID change = OMNewObject(kTClipboardChangeClass, 0);
  ChangeInfoMessage set{};
  set.header.target = change;
  set.header.code = kChangeSet;
  set.object = clipboard;
  set.kind = kChangeOtherEdit;
  set.flag = kChangeNeverSnapshot;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  ASSERT_EQ(SetSpecificChangeKind(change, kClipboardChangeKindCode), kOMDone);
  ASSERT_EQ(OMEmitChangeWithInfo(change, clipboard, kChangeOtherEdit, kChangeNeverSnapshot), kOMDone);
  /* The clipboard lets go of its list, keeping the objects, and takes
     another; the change noted the first once. */
  ClipboardReleaseContent(clipboard, kTrue);
  ClipboardData other{kClipboardHoldsObjects, cell_, 1, content({NewCell()})};
  ASSERT_EQ(ClipboardSetContent(clipboard, &other), kOMDone);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  ClipboardData now{};
  ASSERT_EQ(ClipboardGetContentDescriptor(clipboard, &now), kOMDone);
  EXPECT_EQ(now.kind, kClipboardHoldsObjects);
  EXPECT_EQ(now.classID, cell_);
  ASSERT_EQ(now.count, 2u);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*now.ids)[0], a);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*now.ids)[1], b);
  OMDisposeObject(&t);
  OMDisposeObject(&redo);
}

}  // namespace
}  // namespace omtest
