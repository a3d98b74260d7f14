/*
** The ready-made list fillings: the object list grouped by document under
** unselectable headings and sorted by name, the value list growing and
** shrinking by line, and the row list sized by its variable.
*/
#include <gtest/gtest.h>

#include <string>

#include "list_control.h"
#include "om_classes.h"
#include "variables.h"
#include "platform/display/headless.h"
#include "support/pascal_text.h"
#include "tests/objects/om_fixture.h"
#include "tests/ui/named_objects.h"

namespace {

using listtest::Names;

// Gives a test a window on the headless screen with an empty list that has no line procedure, and
// two classes with the same superclass, so that a filling can be seen to take objects of one class
// and leave those of the other. Make puts names into the shared Names() table, from which the
// objects answer; the table outlives a test, so TearDown clears it.
class Panels : public omtest::InstalledTest {
 protected:
  void SetUp() override {
    InstalledTest::SetUp();
    InitGraf(&qd.thePort);
    nbdisplay::UseHeadless(640, 480);
    InitWindows();
    const Rect frame = {100, 100, 400, 500};
    window_ = NewCWindow(nullptr, &frame, nbtest::PStr("Panels"), true, documentProc,
                         reinterpret_cast<WindowPtr>(-1), false, 0);
    SetPort(window_);
    const Rect outer = {10, 10, 210, 150};
    InitList(&list_, window_, &outer, 0, nullptr);
    named_ = AddClass(listtest::NamedObjects, kTObjectClass, "Named", 'Nmd1');
    other_ = AddClass(listtest::NamedObjects, kTObjectClass, "Other", 'Nmd2');
  }
  void TearDown() override {
    // The list was set up in window_, so it is cleaned up while that window still exists.
    CleanUpList(&list_);
    while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);
    Names().clear();
    InstalledTest::TearDown();
  }
  ObjectID Make(ClassID c, ObjectID document, const char* name) {
    ObjectID o = OMNewObject(c, document);
    Names()[o] = name;
    return o;
  }
  std::string Text(SInt16 n) {
    Str255 t;
    ListGetText(&list_, n, t);
    return std::string(reinterpret_cast<char*>(t + 1), t[0]);
  }
  WindowPtr window_ = nullptr;
  ListRecord list_{};
  ClassID named_ = 0;
  ClassID other_ = 0;
};

TEST_F(Panels, ObjectListGroupsByDocumentUnderUnselectableHeadings) {
  const ObjectID docA = OMNewObject(kTDocumentClass, 0);
  const ObjectID docB = OMNewObject(kTDocumentClass, 0);
  Make(named_, docA, "pear");
  const ObjectID apple = Make(named_, docA, "Apple");
  Make(other_, docA, "not listed");
  Make(named_, docB, "quince");
  ASSERT_EQ(ObjectListFill(&list_, 0, named_, true), noErr);
  ASSERT_EQ(list_.lineCount, 5);
  /* Documents without a file are nameless, so either may come first. */
  const SInt16 a = ObjectListFindLine(&list_, docA);
  const SInt16 b = ObjectListFindLine(&list_, docB);
  ASSERT_TRUE((a == 1 && b == 4) || (b == 1 && a == 3)) << a << " " << b;
  EXPECT_EQ(Text(SInt16(a + 1)), "Apple");
  EXPECT_EQ(Text(SInt16(a + 2)), "pear");
  EXPECT_EQ(Text(SInt16(b + 1)), "quince");
  for (SInt16 n = 1; n <= 5; ++n) EXPECT_EQ(IsLineSelectable(&list_, n), n != a && n != b) << n;
  EXPECT_FALSE(list_.multiple);
  ObjectListSelectObject(&list_, apple);
  EXPECT_EQ(ListFirstSelected(&list_), a + 1);
  EXPECT_EQ(ObjectListSelectedRefcon(&list_), apple);
  EXPECT_EQ(ObjectListFindLine(&list_, 12345), 0);
  // Selecting a heading is refused and leaves the old selection, the apple's line, in place.
  SetListSelection(&list_, b);
  EXPECT_EQ(ListFirstSelected(&list_), a + 1);
  DrawList(&list_);
  EXPECT_EQ(ObjectListDispose(&list_), noErr);
  EXPECT_EQ(list_.clientRef, 0u);
}

TEST_F(Panels, ObjectListOfAClassNobodyHoldsIsEmpty) {
  Make(other_, OMNewObject(kTDocumentClass, 0), "x");
  // An empty filling is reported as an error, and nothing stays attached to the list.
  EXPECT_EQ(ObjectListFill(&list_, 0, named_, true), memFullErr);
  EXPECT_EQ(list_.lineCount, 0);
  EXPECT_EQ(list_.clientRef, 0u);
}

TEST_F(Panels, ValueListGrowsAndShrinksByLine) {
  ASSERT_EQ(ValueListInit(&list_), noErr);
  const ObjectID a = Make(named_, 0, "alpha");
  const ObjectID b = Make(named_, 0, "beta");
  // A zero value is accepted without error but adds no line.
  EXPECT_EQ(ValueListAppend(&list_, 0), noErr);
  EXPECT_EQ(list_.lineCount, 0);
  ValueListAppend(&list_, a);
  ValueListAppend(&list_, b);
  ValueListAppend(&list_, a);
  EXPECT_EQ(list_.lineCount, 3);
  EXPECT_EQ(Text(2), "beta");
  // Lines count from 1, so with three lines both 0 and 4 are refused with 3.
  EXPECT_EQ(ValueListRemoveLine(&list_, 0), 3);
  EXPECT_EQ(ValueListRemoveLine(&list_, 4), 3);
  EXPECT_EQ(ValueListRemoveLine(&list_, 1), noErr);
  EXPECT_EQ(list_.lineCount, 2);
  EXPECT_EQ(ValueListGetValue(&list_, 1), b);
  EXPECT_EQ(ValueListGetValue(&list_, 2), a);
  EXPECT_EQ(ValueListGetValue(&list_, 3), 0u);
  DrawList(&list_);
}

TEST_F(Panels, RowListHasALinePerRow) {
  ObjectID variable = OMNewObject(kTDataVariableClass, 0);
  ASSERT_NE(variable, 0u);
  SetVariableAttributeFields(variable, kDoubleType, 0, kAppearanceContinuous, 2, 0);
  ASSERT_EQ(SetVariableRowCount(variable, 7), kOMDone);
  ASSERT_EQ(RowListInit(&list_, variable), noErr);
  EXPECT_EQ(list_.lineCount, 7);
  // The list's reference is the variable itself.
  EXPECT_EQ(list_.clientRef, variable);
  // A line past the last row reads as empty text.
  EXPECT_EQ(Text(8), "");
  DrawList(&list_);
  OMDisposeObject(&variable);
}

}  // namespace
