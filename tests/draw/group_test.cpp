/*
** Groups in a real view: Group and Ungroup with their undo, the members'
** order, hit tests between members, moves, clones (analysis outputs become
** pictures), the stored form with a damaged member count, and moving a
** nested group into another document.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis.h"
#include "fuzz/fuzz_objects.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "support/pascal_text.h"
#include "platform/display/headless.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "shell/resource_byte_order.h"
#include "support/test_classes.h"
#include "tests/objects/streams_fixture.h"
#include "view_groups.h"
#include "view_set.h"
#include "window_transactions.h"

namespace {

// Rect fields run top, left, bottom, right, and so do the literals in these tests: Rect{20, 120,
// 60, 160} is a 40 by 40 square whose left edge is at 120.
bool Same(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

constexpr ObjectID kTableSource = 77;

/* A table as far as groups care: an item copied as a picture (521), whose
   extent reaches 10 pixels beyond its bounds, with one source. */
OMStatus TestTable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return nbtest::CreateTestViewItem(m);
    // The answer 1 is what puts a picture in this item's place when a group holding it is cloned;
    // without it the clone test would have nothing to tell the two kinds of member apart.
    case kItemCopyAsPicture: OMArgs<ItemByteMessage>(m).value = 1; return kOMDone;
    case kAnalysisDataSource: {
      // A lone source goes into the source field. A group that gathers several answers them in the
      // sources handle and leaves source 0, as the last test checks.
      auto& a = OMArgs<DataSourceMessage>(m);
      a.count = 1;
      a.source = kTableSource;
      return kOMDone;
    }
    case kItemComputeExtent: {
      auto* r = reinterpret_cast<ViewItemRecord*>(*m->data);
      r->extent = r->bounds;
      // A negative inset grows the rectangle: bounds {100, 100, 140, 200} give the extent {90, 90,
      // 150, 210}, the numbers the clone test expects as the picture's bounds.
      InsetRect(&r->extent, -10, -10);
      r->extentValid = 1;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

// Each test gets one document with one view set in it. Items are put on the view's page composite
// by NewItem, and the tests then work through messages and the view calls, reading results back
// with Items, Members and AskRect.
class GroupTest : public omtest::StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    // The converter is set for the whole process, so TearDown clears it again for the tests that
    // follow.
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    // QuickDraw comes first, then the headless display, then the window manager; the view set is
    // made only when all three are up.
    InitGraf(&qd.thePort);
    nbdisplay::UseHeadless(900, 700);
    InitWindows();
    table_ = AddClass(TestTable, kTViewItemClass, "TestTable", 'TTBL');
    document_ = OMNewObject(kTDocumentClass, 0);
    viewObject_ = OMNewObject(kTViewSetClass, document_);
    view_ = GetViewPtrFromId(viewObject_);
    // A fatal failure here makes the test framework skip the test body, so the tests can use view_
    // without checking it.
    ASSERT_NE(view_, nullptr);
  }
  // Pending transactions go first, while the view and document they refer to still exist, then the
  // view, then its document. The loop ends only because disposing the top transaction takes it off
  // the top.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    if (OMValidObjectID(viewObject_)) OMDisposeObject(&viewObject_);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    StreamsTest::TearDown();
  }
  // Makes an item, attaches it, gives it bounds and then adds it to the page. Each new item lands
  // in front of the earlier ones, so creation order is back to front. The checks are not fatal: an
  // id comes back even if a step failed.
  ObjectID NewItem(Rect bounds, ClassID cls = kTRectangleClass) {
    ObjectID item = OMNewObject(cls, document_);
    EXPECT_NE(item, 0u);
    ItemIdsMessage attach{};
    attach.header.target = item;
    attach.header.code = kItemAttach;
    // Attaching names the view object first and the owning composite second. kItemGetOwner later
    // answers that owner in its own first field, so the two uses of the message differ.
    attach.first = viewObject_;
    attach.second = view_->pageComposite;
    EXPECT_EQ(OMSendMessage(&attach.header), kOMDone);
    ItemRectMessage set{};
    set.header.target = item;
    set.header.code = kItemSetBounds;
    set.rect = bounds;
    EXPECT_EQ(OMSendMessage(&set.header), kOMDone);
    ComPartMessage add{};
    add.header.target = view_->pageComposite;
    add.header.code = kComAddItem;
    add.part = item;
    EXPECT_EQ(OMSendMessage(&add.header), kOMDone);
    return item;
  }
  // A fatal assertion leaves only the function it stands in: a failed selection is reported, but
  // the calling test runs on.
  static void Select(ObjectID item) { ASSERT_EQ(OMSendSimpleMsg(item, kItemSelect), kOMDone); }
  /* The view's items, front first. */
  std::vector<ObjectID> Items() const { return Ids(ComGetComponentList(view_->pageComposite, true)); }
  std::vector<ObjectID> SelectedItems() const {
    ItemWordMessage m{};
    m.header.target = view_->pageComposite;
    m.header.code = kComSelectedCopy;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    // The handle arrives in a word-sized field and has to be cast back; Ids then disposes it, so
    // m.value must not be used afterwards.
    return Ids(reinterpret_cast<Handle>(m.value));
  }
  // Takes over the handle: the ids are copied out and the handle is disposed. Null gives an empty
  // list. Pass only handles the caller owns, not one that still belongs to an object's record.
  static std::vector<ObjectID> Ids(Handle h) {
    std::vector<ObjectID> out;
    if (h == nullptr) return out;
    const size_t n = size_t(GetHandleSize(h)) / sizeof(ObjectID);
    for (size_t i = 0; i < n; ++i) out.push_back(reinterpret_cast<ObjectID*>(*h)[i]);
    DisposeHandle(h);
    return out;
  }
  // Reads the group's record directly and leaves the members handle with the group, which is why
  // it does not go through Ids. The order is front first, and a null handle counts as no members.
  static std::vector<ObjectID> Members(ObjectID group) {
    const GroupRecord* g = reinterpret_cast<const GroupRecord*>(*OMGetObjectData(group));
    std::vector<ObjectID> out;
    if (g->members == nullptr) return out;
    for (UInt32 i = 0; i < UInt32(GetHandleSize(g->members) / 4); ++i)
      out.push_back(reinterpret_cast<ObjectID*>(*g->members)[i]);
    return out;
  }
  static Rect AskRect(ObjectID item, SInt32 code) {
    ItemRectMessage m{};
    m.header.target = item;
    m.header.code = code;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.rect;
  }
  // Takes the horizontal coordinate first, while Point is built with the vertical one first.
  static UInt32 Hit(ObjectID item, SInt16 h, SInt16 v) {
    ItemPointMessage m{};
    m.header.target = item;
    m.header.code = kItemHitTest;
    m.point = Point{v, h};
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.value;
  }
  /* Two rectangles side by side, grouped; answers the group. */
  ObjectID GroupTwo(ObjectID* a = nullptr, ObjectID* b = nullptr) {
    const ObjectID left = NewItem(Rect{20, 20, 60, 60});
    const ObjectID right = NewItem(Rect{20, 120, 60, 160});
    Select(left);
    Select(right);
    GroupSelectedItems(view_);
    if (a != nullptr) *a = left;
    if (b != nullptr) *b = right;
    const std::vector<ObjectID> items = Items();
    // Grouping must leave exactly one item, so this works only on a page that was empty before.
    // Any other count answers 0, which the callers turn into a fatal failure.
    return items.size() == 1 ? items[0] : 0;
  }
  std::string Stored(ObjectID object) {
    ObjectID stream = nbfuzz::NewMemoryStream();
    FlattenMessage f{};
    f.header.target = object;
    f.header.code = kOMFlatten;
    f.stream = stream;
    EXPECT_EQ(OMSendMessage(&f.header), kOMDone);
    // The position after writing is the number of bytes written, so it has to be asked for before
    // the rewind.
    StreamLongMessage position{};
    position.header.target = stream;
    position.header.code = kFileGetPosition;
    OMSendMessage(&position.header);
    nbfuzz::Rewind(stream);
    std::string bytes(size_t(position.value), '\0');
    EXPECT_EQ(DataStreamRead(stream, bytes.data(), UInt32(bytes.size())), kOMDone);
    return bytes;
  }
  // Reads stored bytes into an object that already exists, and returns the status unchecked so
  // that the damaged forms can be tested for their error.
  static OMStatus Read(ObjectID object, const std::string& bytes) {
    ObjectID stream = nbfuzz::InputStream(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    nbfuzz::Rewind(stream);
    UnflattenMessage u{};
    u.header.target = object;
    u.header.code = kOMUnflatten;
    u.stream = stream;
    u.data = OMGetObjectData(object);
    return OMSendMessage(&u.header);
  }

  ClassID table_ = 0;
  ObjectID document_ = 0;
  ObjectID viewObject_ = 0;
  // Found from viewObject_ in SetUp and not released on its own.
  ViewRecord* view_ = nullptr;
};

TEST_F(GroupTest, GroupMakesOneSelectedItemAndUndoPutsTheItemsBack) {
  const ObjectID back = NewItem(Rect{20, 20, 60, 60});
  const ObjectID middle = NewItem(Rect{100, 100, 140, 150});
  const ObjectID front = NewItem(Rect{20, 120, 60, 160});
  Select(front);
  Select(back);
  GroupSelectedItems(view_);
  const std::vector<ObjectID> items = Items();
  ASSERT_EQ(items.size(), 2u);
  const ObjectID group = items[0];   // on top
  EXPECT_EQ(OMGetObjectClass(group), kTGroupClass);
  EXPECT_EQ(items[1], middle);
  EXPECT_EQ(Members(group), (std::vector<ObjectID>{front, back}));   // view order, not selection order
  EXPECT_EQ(SelectedItems(), std::vector<ObjectID>{group});
  // A group's extent is the union of its members' extents, not of their bounds. UnionRect may
  // write to one of its sources, so expected serves as both.
  Rect expected = AskRect(back, kItemGetExtent2);
  const Rect frontExtent = AskRect(front, kItemGetExtent2);
  UnionRect(&expected, &frontExtent, &expected);
  EXPECT_TRUE(Same(AskRect(group, kItemGetExtent2), expected));
  // The group's bounds are that same union drawn in by kGroupHandleInset on each side.
  InsetRect(&expected, kGroupHandleInset, kGroupHandleInset);
  EXPECT_TRUE(Same(AskRect(group, kItemGetBounds), expected));
  EXPECT_TRUE(ViewSelectionHasGroup(view_));

  UndoWindowTransaction(viewObject_);
  // The undo has to put back the places in the list as well as the items: middle, which was never
  // grouped, must lie between the other two again.
  EXPECT_EQ(Items(), (std::vector<ObjectID>{front, middle, back}));
  EXPECT_FALSE(OMValidObjectID(group));
}

TEST_F(GroupTest, OneSelectedItemIsNotGrouped) {
  const ObjectID only = NewItem(Rect{20, 20, 60, 60});
  Select(only);
  GroupSelectedItems(view_);
  EXPECT_EQ(Items(), std::vector<ObjectID>{only});
  EXPECT_FALSE(ViewSelectionHasGroup(view_));
}

TEST_F(GroupTest, UngroupRestoresMembersAndUndoRestoresTheGroup) {
  ObjectID a = 0, b = 0;
  const ObjectID group = GroupTwo(&a, &b);
  ASSERT_NE(group, 0u);
  // Taken before ungrouping, because the list goes away with the group's record.
  const std::vector<ObjectID> members = Members(group);   // front first
  UngroupSelectedItems(view_);
  EXPECT_FALSE(OMValidObjectID(group));
  EXPECT_EQ(Items(), members);
  const std::vector<ObjectID> selected = SelectedItems();
  EXPECT_EQ(selected.size(), 2u);
  // Being back in the page's list is not enough; each member must also name the page, not the
  // disposed group, as its owner.
  for (ObjectID m : members) {
    ItemIdsMessage owner{};
    owner.header.target = m;
    owner.header.code = kItemGetOwner;
    ASSERT_EQ(OMSendMessage(&owner.header), kOMDone);
    EXPECT_EQ(owner.first, view_->pageComposite);
  }

  UndoWindowTransaction(viewObject_);
  const std::vector<ObjectID> items = Items();   // a group disposed in a transaction returns under a fresh id
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(OMGetObjectClass(items[0]), kTGroupClass);
  // The members were not disposed, so they keep their ids and can be compared, unlike the group's.
  EXPECT_EQ(Members(items[0]), members);
}

TEST_F(GroupTest, ALockedGroupCannotBeUngrouped) {
  const ObjectID group = GroupTwo();
  ASSERT_NE(group, 0u);
  ItemByteMessage lock{};
  lock.header.target = group;
  lock.header.code = kItemSetFlags;
  lock.value = kItemLocked;
  ASSERT_EQ(OMSendMessage(&lock.header), kOMDone);
  // The group is still selected, but a locked one does not count here, and the ungroup call below
  // must leave it alone as well.
  EXPECT_FALSE(ViewSelectionHasGroup(view_));
  UngroupSelectedItems(view_);
  EXPECT_TRUE(OMValidObjectID(group));
}

TEST_F(GroupTest, AClickBetweenMembersMissesTheGroup) {
  const ObjectID group = GroupTwo();
  ASSERT_NE(group, 0u);
  /* Unfilled rectangles are hit on their frames. */
  Point handles[8];
  const Rect bounds = AskRect(group, kItemGetBounds);
  ItemHandlePoints(&bounds, handles);
  // The members span 20 to 60 and 120 to 160 horizontally and 20 to 60 vertically, so h 90 falls
  // in the gap. A handle is hit even there, though no member lies under it.
  struct Case {
    SInt16 h, v;
    UInt32 part;
  } cases[] = {
      {20, 30, kHitInside},    // on the left member's frame
      {120, 30, kHitInside},   // on the right member's frame
      {90, 40, kHitNothing},   // between them, inside the group's bounds
      {handles[5].h, handles[5].v, kHitHandle},   // the bottom-middle handle, between the members
      {300, 300, kHitNothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hit(group, c.h, c.v), c.part) << "at " << c.h << "," << c.v;
  }
}

TEST_F(GroupTest, AMoveTakesTheMembersAlongAndUndoes) {
  ObjectID a = 0, b = 0;
  const ObjectID group = GroupTwo(&a, &b);
  ASSERT_NE(group, 0u);
  const Rect before = AskRect(group, kItemGetBounds);
  Rect after = before;
  OffsetRect(&after, 30, 10);
  // The move is sent inside an open window transaction, which gives the undo below one step to
  // take back.
  ASSERT_EQ(BeginWindowTransaction(viewObject_, nbtest::PStr("Move").bytes), kOMDone);
  ItemMappingMessage m{};
  m.header.target = group;
  m.header.code = kItemMapByUser;
  MappingInit(&m.mapping, &before, &after);
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.changed, 1);
  EndWindowTransaction(viewObject_);
  // OffsetRect takes the horizontal distance first: 30 across and 10 down turn {20, 20, 60, 60}
  // into {30, 50, 70, 90}.
  EXPECT_TRUE(Same(AskRect(a, kItemGetBounds), Rect{30, 50, 70, 90}));
  EXPECT_TRUE(Same(AskRect(b, kItemGetBounds), Rect{30, 150, 70, 190}));
  EXPECT_EQ(AskRect(group, kItemGetExtent2).left, AskRect(a, kItemGetExtent2).left);

  UndoWindowTransaction(viewObject_);
  EXPECT_TRUE(Same(AskRect(a, kItemGetBounds), Rect{20, 20, 60, 60}));
  EXPECT_TRUE(Same(AskRect(group, kItemGetBounds), before));
}

TEST_F(GroupTest, ACloneHoldsAPictureOfATableAndCopiesOfTheRest) {
  const ObjectID shape = NewItem(Rect{20, 20, 60, 60});
  const ObjectID table = NewItem(Rect{100, 100, 140, 200}, table_);
  Select(shape);
  Select(table);
  GroupSelectedItems(view_);
  const ObjectID group = Items().at(0);
  ASSERT_EQ(OMGetObjectClass(group), kTGroupClass);
  const ObjectID other = OMNewObject(kTDocumentClass, 0);
  ObjectID clone = OMCloneObject(group, other);
  ASSERT_NE(clone, 0u);
  // Read while the clone exists; the check after its disposal needs these ids, and the clone's
  // record is gone by then.
  const std::vector<ObjectID> copies = Members(clone);
  ASSERT_EQ(copies.size(), 2u);
  const std::vector<ObjectID> originals = Members(group);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NE(copies[i], originals[i]);
    EXPECT_EQ(OMGetObjectDocument(copies[i]), other);
    if (originals[i] == table) {
      // The copy's class is not checked for the table, only that its bounds are the original's
      // extent: 10 pixels more on every side than {100, 100, 140, 200}.
      EXPECT_TRUE(Same(AskRect(copies[i], kItemGetBounds), Rect{90, 90, 150, 210}))   // the table's extent
          << "the table is copied as a picture of what it shows";
    } else {
      EXPECT_EQ(OMGetObjectClass(copies[i]), kTRectangleClass);
    }
  }
  OMDisposeObject(&clone);
  for (ObjectID c : copies) EXPECT_TRUE(OMValidObjectID(c)) << "disposing a group leaves its members";
  ObjectID doc = other;
  OMDisposeObject(&doc);
}

TEST_F(GroupTest, TheStoredFormReadsBackAndADamagedCountIsRefused) {
  const ObjectID group = GroupTwo();
  ASSERT_NE(group, 0u);
  const std::string bytes = Stored(group);
  // After the two fixed blocks come a four-byte count and two members of four bytes each.
  ASSERT_EQ(bytes.size(), kViewItemBlockSize + kGroupBlockSize + 4 + 8);
  EXPECT_EQ(nble::GetU32(reinterpret_cast<const UInt8*>(bytes.data()) + kViewItemBlockSize), kGroupBlockTag);

  ObjectID copy = OMNewObject(kTGroupClass, document_);
  ASSERT_EQ(Read(copy, bytes), kOMDone);
  EXPECT_EQ(Members(copy).size(), 2u);

  // The count sits right after the group block. 0x40000000 members of four bytes make 2^32 bytes,
  // which wraps to 0 in 32 bits, so a plain product would pass a size check. A count of 3 asks for
  // 12 bytes where 8 are left.
  struct Case {
    const char* what;
    size_t at;
    UInt32 value;
    OMStatus expected;
  } cases[] = {
      {"wrong tag", kViewItemBlockSize, 0x00020001, kOMWrongRecordVersion},
      {"count beyond the stream", kViewItemBlockSize + kGroupBlockSize, 0x40000000, eofErr},
      {"count one too many", kViewItemBlockSize + kGroupBlockSize, 3, eofErr},
  };
  for (const Case& c : cases) {
    std::string damaged = bytes;
    nble::PutU32(reinterpret_cast<UInt8*>(damaged.data()) + c.at, c.value);
    ObjectID target = OMNewObject(kTGroupClass, document_);
    EXPECT_EQ(Read(target, damaged), c.expected) << c.what;
    // A refused read must not leave a partly filled member list behind.
    EXPECT_TRUE(Members(target).empty()) << c.what;
    OMDisposeObject(&target);
  }
  OMDisposeObject(&copy);
}

TEST_F(GroupTest, ANestedGroupMovesIntoAnotherDocumentWithAllItsMembers) {
  ObjectID a = 0, b = 0;
  const ObjectID inner = GroupTwo(&a, &b);
  ASSERT_NE(inner, 0u);
  const ObjectID c = NewItem(Rect{200, 20, 240, 60});
  Select(inner);
  Select(c);
  GroupSelectedItems(view_);
  const ObjectID outer = Items().at(0);
  ASSERT_EQ(Members(outer).size(), 2u);
  ObjectID other = OMNewObject(kTDocumentClass, 0);
  // The outer group lists only inner and c; a and b are reached through inner, so the change of
  // document has to go down through nested groups.
  ASSERT_EQ(GroupSetDocument(outer, other), kOMDone);
  for (ObjectID o : {outer, inner, a, b, c}) EXPECT_EQ(OMGetObjectDocument(o), other);
  OMDisposeObject(&other);
}

TEST_F(GroupTest, TwoMembersWithTheSameSourceGiveItTwice) {
  const ObjectID shape = NewItem(Rect{200, 20, 240, 60});
  const ObjectID first = NewItem(Rect{20, 20, 60, 60}, table_);
  const ObjectID second = NewItem(Rect{20, 120, 60, 160}, table_);
  for (ObjectID item : {shape, first, second}) Select(item);
  GroupSelectedItems(view_);
  const ObjectID group = Items().at(0);
  DataSourceMessage m{};
  m.header.target = group;
  m.header.code = kAnalysisDataSource;
  m.sourceClass = kTDataSetClass;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.count, 2);   // the shape has none and is skipped
  EXPECT_EQ(m.source, 0u);
  // Equal sources are not merged: the list has one entry for each member that answered, so its
  // length agrees with count. Ids also disposes the handle the group answered.
  EXPECT_EQ(Ids(m.sources), (std::vector<ObjectID>{kTableSource, kTableSource}));
}

}  // namespace
