/*
** Undoing and redoing a change of a view's item list keeps the page
** composite's placement records naming the objects they named: the records
** go into the undo stream with the composite, and their objects must be
** found again when it is read back.
*/
#include <gtest/gtest.h>

#include <vector>

#include "platform/little_endian.h"
#include "support/pascal_text.h"
#include "support/transaction_log.h"
#include "tests/view/view_window_fixture.h"

namespace {

constexpr size_t kPlacementBytes = 16;

class ViewPageUndoTest : public viewtest::ViewWindowsTest {
 protected:
  void TearDown() override {
    DropTransactions();
    ViewWindowsTest::TearDown();
  }
  void DropTransactions() { log_.DisposeAll(); }
  ObjectID Begin() { return log_.Begin(); }
  /* Undoing a redo transaction redoes. */
  ObjectID Undo(ObjectID t) { return log_.Undo(t); }
  /* One record per object, each with its own rect and words, so a record
     that lost its object or its tail shows. */
  static std::vector<UInt8> Records(const std::vector<ObjectID>& objects) {
    std::vector<UInt8> bytes(objects.size() * kPlacementBytes);
    for (size_t i = 0; i < objects.size(); ++i) {
      UInt8* r = bytes.data() + i * kPlacementBytes;
      nble::PutU32(r, objects[i]);
      for (size_t k = 4; k < kPlacementBytes; ++k) r[k] = UInt8(0x10 * (i + 1) + k);
    }
    return bytes;
  }
  /* The objects the records name, in order. */
  static std::vector<ObjectID> Named(const std::vector<UInt8>& records) {
    std::vector<ObjectID> ids;
    for (size_t at = 0; at + kPlacementBytes <= records.size(); at += kPlacementBytes) {
      ids.push_back(nble::GetU32(records.data() + at));
    }
    return ids;
  }
  nbtest::TransactionLog log_;
};

/* Each undoable change of the item list writes the composite, placements
   and all, into the undo stream; Undo reads it back, and Redo reads back
   what Undo wrote in turn. */
TEST_F(ViewPageUndoTest, PlacementsKeepTheirObjectsThroughUndoAndRedo) {
  enum class Change { kAdd, kRemove, kBringToFront };
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {
      {"adding an item", Change::kAdd},
      {"removing an item", Change::kRemove},
      {"bringing an item to the front", Change::kBringToFront},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewRecord* view = NewView();
    ASSERT_NE(view, nullptr);
    const ObjectID page = view->pageComposite;
    const ObjectID first = Shape(view, Rect{10, 10, 50, 80});
    const ObjectID second = Shape(view, Rect{100, 10, 140, 80});
    Select(first);
    const std::vector<UInt8> records = Records({first, second});
    ViewPagePlacementsForTesting(page, &records);

    const ObjectID t = Begin();
    switch (c.change) {
      case Change::kAdd: Shape(view, Rect{300, 300, 340, 360}); break;
      case Change::kRemove: {
        ComPartMessage m{};
        m.header.target = page;
        m.header.code = kComRemoveItem;
        m.part = second;
        ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
        break;
      }
      case Change::kBringToFront: ASSERT_EQ(OMSendSimpleMsg(page, kViewBringToFront), kOMDone); break;
    }
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
    ASSERT_EQ(ViewPagePlacementsForTesting(page), records) << "the change itself leaves the placements alone";

    const ObjectID redo = Undo(t);
    EXPECT_EQ(Named(ViewPagePlacementsForTesting(page)), Named(records)) << "after Undo";
    EXPECT_EQ(ViewPagePlacementsForTesting(page), records) << "after Undo";
    Undo(redo);
    EXPECT_EQ(Named(ViewPagePlacementsForTesting(page)), Named(records)) << "after Redo";
    EXPECT_EQ(ViewPagePlacementsForTesting(page), records) << "after Redo";
    DropTransactions();
  }
}

/* Each Arrange command's stacking order goes back with Undo and comes
   again with Redo; the middle one of three items is the one moved, so
   every command changes the order. */
TEST_F(ViewPageUndoTest, StackingOrderFollowsUndoAndRedoOfEachArrangeCommand) {
  struct Case {
    const char* name;
    SInt32 code;
    int front, middle, back; /* the order after the command, front first */
  };
  /* Items 0, 1, 2 are made back to front: 2 is in front, 1 selected. */
  const Case cases[] = {
      {"Bring to Front", kViewBringToFront, 1, 2, 0},
      {"Send to Back", kViewSendToBack, 2, 0, 1},
      {"Bring Forward", kViewBringForward, 1, 2, 0},
      {"Send Backward", kViewSendBackward, 2, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewRecord* view = NewView();
    ASSERT_NE(view, nullptr);
    const ObjectID page = view->pageComposite;
    const ObjectID made[3] = {Shape(view, Rect{10, 10, 50, 80}), Shape(view, Rect{20, 20, 60, 90}),
                              Shape(view, Rect{30, 30, 70, 100})};
    const std::vector<ObjectID> before = Items(view);
    ASSERT_EQ(before, (std::vector<ObjectID>{made[2], made[1], made[0]}));
    Select(made[1]);
    const std::vector<ObjectID> after = {made[c.front], made[c.middle], made[c.back]};

    const ObjectID t = Begin();
    ASSERT_EQ(OMSendSimpleMsg(page, c.code), kOMDone);
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
    EXPECT_EQ(Items(view), after) << "the command itself";

    const ObjectID redo = Undo(t);
    EXPECT_EQ(Items(view), before) << "after Undo";
    Undo(redo);
    EXPECT_EQ(Items(view), after) << "after Redo";
    DropTransactions();
  }
}

}  // namespace
