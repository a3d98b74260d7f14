/*
** The corner dialog's edit of a rounded rectangle: presets in ruler units,
** Apply changing the item at once, OK leaving one step to undo, Cancel
** leaving the old corners and nothing to undo.
*/
#include "draw/shape_internal.h"
#include "om_documents.h"
#include "shape_fixture.h"

namespace drawtest {
namespace {

using CornerDialog = ShapeTest;

// A value of 0.1875 becoming 13.5 pixels means 72 pixels to the unit, and sizes are 16.16 fixed,
// so 13.5 is 0x000D8000. One value sets both height and width. The session is finished with false,
// the Cancel path, though nothing was applied.
TEST_F(CornerDialog, PresetsAreRulerUnitsAtThePixelsPerUnit) {
  ObjectID round = NewShape(kTRoundRectClass, Rect{0, 0, 50, 50});
  nbshape::CornerSession s;
  ASSERT_EQ(nbshape::CornerSessionBegin(&s, round), kOMDone);
  EXPECT_DOUBLE_EQ(nbshape::CornerPresetValue(0, 3), 0.1875);
  EXPECT_DOUBLE_EQ(nbshape::CornerPresetValue(1, 7), 1.5);
  nbshape::CornerSessionTake(&s, nbshape::CornerPresetValue(0, 3), true, false);
  EXPECT_EQ(s.height, 0x000D8000);   // 13.5 pixels
  EXPECT_EQ(s.width, 0x000D8000);
  EXPECT_TRUE(s.unapplied);
  nbshape::CornerSessionTake(&s, 0, false, true);   // unreadable: size 0, rounded ends
  EXPECT_EQ(s.height, 0);
  EXPECT_EQ(s.kind, 1u);
  ASSERT_EQ(nbshape::CornerSessionFinish(&s, false), kOMDone);
}

TEST_F(CornerDialog, ApplyRedrawsAtOnceAndCancelLeavesNothingToUndo) {
  ObjectID round = NewShape(kTRoundRectClass, Rect{0, 0, 50, 50});
  nbshape::CornerSession s;
  ASSERT_EQ(nbshape::CornerSessionBegin(&s, round), kOMDone);
  nbshape::CornerSessionTake(&s, nbshape::CornerPresetValue(0, 3), true, false);
  // Making the shape may have invalidated the view already, so the list is emptied to let only the
  // redraw caused by Apply count.
  view_->invalidated.clear();
  ASSERT_EQ(nbshape::CornerSessionApply(&s), kOMDone);
  EXPECT_EQ(Record<RoundRectRecord>(round).cornerOvalHeight, 0x000D8000);
  EXPECT_FALSE(view_->invalidated.empty());
  EXPECT_FALSE(s.unapplied);
  // Apply has already changed the record, so Cancel must bring back the old height of 0, and must
  // leave neither an open transaction nor one for the document to undo.
  ASSERT_EQ(nbshape::CornerSessionFinish(&s, false), kOMDone);
  EXPECT_EQ(Record<RoundRectRecord>(round).cornerOvalHeight, 0);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  EXPECT_EQ(DocumentTransaction(document_), 0u);
}

TEST_F(CornerDialog, OKLeavesOneUndoAndOKWithoutChangeLeavesNone) {
  ObjectID round = NewShape(kTRoundRectClass, Rect{0, 0, 50, 50});
  nbshape::CornerSession s;
  // No value is taken between Begin and Finish, so OK has nothing to record and its transaction
  // must not stay behind.
  ASSERT_EQ(nbshape::CornerSessionBegin(&s, round), kOMDone);
  ASSERT_EQ(nbshape::CornerSessionFinish(&s, true), kOMDone);
  EXPECT_EQ(DocumentTransaction(document_), 0u);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);

  ASSERT_EQ(nbshape::CornerSessionBegin(&s, round), kOMDone);
  // 0.25 of a unit is 18 pixels, and the last argument asks for rounded ends. Apply is not called,
  // so the record changes only when Finish is told OK.
  nbshape::CornerSessionTake(&s, 0.25, true, true);
  ASSERT_EQ(nbshape::CornerSessionFinish(&s, true), kOMDone);   // applied by OK
  EXPECT_EQ(Record<RoundRectRecord>(round).cornerOvalHeight, 18 << 16);
  EXPECT_EQ(Record<RoundRectRecord>(round).cornerKind, 1u);
  ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  // Size and kind were changed together, so one undo must restore both. Undoing hands back a redo
  // transaction that the test has to dispose of.
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Record<RoundRectRecord>(round).cornerOvalHeight, 0);
  EXPECT_EQ(Record<RoundRectRecord>(round).cornerKind, 0u);
  OMDisposeObject(&redo);
}

}  // namespace
}  // namespace drawtest
