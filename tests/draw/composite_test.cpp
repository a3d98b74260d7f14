/*
** Composites: walks (also when the callback removes the part it is given),
** front-first hit tests, back-to-front drawing, the selection chain's
** merge rules, clear/cut/copy/duplicate, the extent, and the stored form.
*/
#include "draw_fixture.h"

namespace drawtest {
namespace {

using Composite = DrawTest;

// Sends composites their messages and compares part ids, selection flags, rects and stored bytes
// with fixed expectations. The walk tests pass a log through the callback's untyped data pointer,
// and the callback's result decides whether a stopping walk goes on. Other tests read the outcome
// through the fixture's queries or through Seen(), which collects draws and view notices. Creation
// order matters: a newly added part goes in front, while a selection list keeps the order of
// selecting.
struct WalkLog {
  ObjectID composite;
  std::vector<ObjectID> seen;
  bool removeEach;
};

// The result is 0, so even a walk with stopAtNonZero set runs to its end. With removeEach the part
// leaves the selection list while that list is being walked.
SInt16 NoteAndMaybeRemove(ObjectID part, void* data) {
  auto* log = static_cast<WalkLog*>(data);
  log->seen.push_back(part);
  if (log->removeEach) CompositeDeselectPart(log->composite, part);
  return 0;
}

// Gives the part's id as the non-zero result once the log holds two entries, so the log must be
// empty when the walk begins. The id has to fit SInt16 for the caller to recognise it.
SInt16 StopAtSecond(ObjectID part, void* data) {
  auto* log = static_cast<WalkLog*>(data);
  log->seen.push_back(part);
  return log->seen.size() == 2 ? SInt16(part) : SInt16(0);
}

// With `own` set the walk covers the selected parts instead of the full part list. The returned
// status doubles as the channel for a callback's non-zero result.
OMStatus Walk(ObjectID composite, UInt8 own, UInt8 hidden, UInt8 stop, UInt8 back, ComWalkProc proc, void* data) {
  ComWalkMessage m{};
  m.header.target = composite;
  m.header.code = kComWalk;
  m.ownList = own;
  m.includeHidden = hidden;
  m.stopAtNonZero = stop;
  m.backwards = back;
  m.callback = proc;
  m.data = data;
  return OMSendMessage(&m.header);
}

TEST_F(Composite, WalksRunFrontFirstBackwardsAndStopOnRequest) {
  ObjectID a = NewItem(Rect{0, 0, 10, 10});
  ObjectID b = NewItem(Rect{0, 0, 10, 10});
  ObjectID c = NewItem(Rect{0, 0, 10, 10});
  WalkLog log{page_, {}, false};
  ASSERT_EQ(ComDoToEachComponent(page_, false, NoteAndMaybeRemove, &log), kOMDone);
  EXPECT_EQ(log.seen, (std::vector<ObjectID>{c, b, a}));   // the last added is in front
  log.seen.clear();
  ASSERT_EQ(Walk(page_, 0, 0, 0, 1, NoteAndMaybeRemove, &log), kOMDone);
  EXPECT_EQ(log.seen, (std::vector<ObjectID>{a, b, c}));
  log.seen.clear();
  // The walk visits c, then b, where the callback returns b's id; that value comes back as the
  // walk's own status.
  EXPECT_EQ(Walk(page_, 0, 0, 1, 0, StopAtSecond, &log), OMStatus(b));
  EXPECT_EQ(Walk(page_, 1, 1, 0, 0, NoteAndMaybeRemove, &log), kOMUsageError);
  EXPECT_EQ(Walk(page_, 1, 0, 0, 0, NoteAndMaybeRemove, &log), nilHandleErr);   // no selected parts
}

// If the walk stepped an index over the shrinking list, removing the part at 0 would move the next
// one into its place and index 1 would pass over it. Four items make such a gap show in the log.
TEST_F(Composite, AForwardWalkWhoseCallbackRemovesThePartSkipsNoOther) {
  std::vector<ObjectID> items;
  for (int i = 0; i < 4; ++i) items.push_back(NewItem(Rect{0, 0, 10, 10}));
  for (ObjectID item : items) ASSERT_EQ(OMSendSimpleMsg(item, kItemSelect), kOMDone);
  ASSERT_EQ(SelectedParts(page_).size(), 4u);
  WalkLog log{page_, {}, true};
  ASSERT_EQ(Walk(page_, 1, 0, 0, 0, NoteAndMaybeRemove, &log), kOMDone);
  EXPECT_EQ(log.seen, items);   // every part visited once, in the order selected
  EXPECT_TRUE(SelectedParts(page_).empty());
}

TEST_F(Composite, HitTestsFindTheFrontmostPartAndDrawingRunsBackToFront) {
  ObjectID back = NewItem(Rect{0, 0, 100, 100});
  ObjectID front = NewItem(Rect{20, 20, 60, 60});
  EXPECT_EQ(ComFindItemAtPoint(page_, Point{40, 40}, nullptr), front);
  EXPECT_EQ(ComFindItemAtPoint(page_, Point{80, 80}, nullptr), back);
  EXPECT_EQ(ComFindItemAtPoint(page_, Point{300, 300}, nullptr), 0u);
  EXPECT_EQ(Hit(page_, 80, 80), kHitInside);
  EXPECT_EQ(Hit(page_, 300, 300), kHitNothing);   // outside the composite's extent
  ASSERT_EQ(OMSendSimpleMsg(page_, kItemDraw), kOMDone);
  EXPECT_EQ(Seen().drawn, (std::vector<ObjectID>{back, front}));
}

TEST_F(Composite, AnEmptyCompositeDrawsNothingAndFallsBackToItsOwnBounds) {
  ObjectID empty = OMNewObject(kTViewSetItemCompositeClass, document_);
  // The message is sent by hand without the kComAddItem that Attach would add, so the composite
  // learns its view and owner but is not put in the page's part list here.
  ItemIdsMessage attach{};
  attach.header.target = empty;
  attach.header.code = kItemAttach;
  attach.first = viewObject_;
  attach.second = page_;
  ASSERT_EQ(OMSendMessage(&attach.header), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(empty, kItemDraw), kOMDone);
  EXPECT_TRUE(Seen().drawn.empty());
  EXPECT_EQ(Extent(empty), (Rect{-3, -3, 3, 3}));   // no parts: its (empty) bounds grown by 3
}

TEST_F(Composite, SelectionChainsFromAPartUpToThePageComposite) {
  ObjectID group = NewComposite();
  ObjectID inner = NewItem(Rect{10, 10, 20, 20}, group);
  ASSERT_EQ(OMSendSimpleMsg(inner, kItemSelect), kOMDone);
  EXPECT_TRUE(Selected(group));
  EXPECT_EQ(SelectedParts(group), std::vector<ObjectID>{inner});
  EXPECT_EQ(SelectedParts(page_), std::vector<ObjectID>{group});
  EXPECT_TRUE(Selected(page_));
}

// The steps build on one another, so their order is part of the test. Step 2 starts from {b} and
// appends a, step 3 takes b out and leaves {a}, and step 5 keeps the marquee's {a, b} and appends
// c.
TEST_F(Composite, ClickToggleAndMarqueeMergeTheSelection) {
  ObjectID a = NewItem(Rect{0, 0, 10, 10});
  ObjectID b = NewItem(Rect{20, 20, 30, 30});
  ObjectID c = NewItem(Rect{100, 100, 110, 110});
  struct Step {
    Rect rect;
    bool toggle;
    std::vector<ObjectID> selected;
  };
  const Step steps[] = {
      {{5, 5, 5, 5}, false, {a}},          // a click selects the part hit
      {{25, 25, 25, 25}, false, {b}},      // another click replaces it
      {{5, 5, 5, 5}, true, {b, a}},        // with the toggle it is added
      {{25, 25, 25, 25}, true, {a}},       // and toggled off again
      {{-5, -5, 40, 40}, false, {a, b}},   // a marquee selects what it encloses
      {{90, 90, 120, 120}, true, {a, b, c}},
      {{50, 50, 50, 50}, false, {}},       // a click on nothing clears
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << "step " << (&s - steps));
    SelectByRect(page_, s.rect, s.toggle);
    EXPECT_EQ(SelectedParts(page_), s.selected) << s.rect;
    for (ObjectID item : {a, b, c}) {
      const bool listed = std::find(s.selected.begin(), s.selected.end(), item) != s.selected.end();
      EXPECT_EQ(Selected(item), listed) << s.rect << " item " << item;
    }
  }
  EXPECT_FALSE(Selected(page_));
  ASSERT_FALSE(Seen().notices.empty());
  EXPECT_EQ(Seen().notices.back().code, kItemPartLeft);
}

TEST_F(Composite, ClickingTheOnlySelectedPartAgainChangesNothing) {
  ObjectID a = NewItem(Rect{0, 0, 10, 10});
  SelectByRect(page_, Rect{5, 5, 5, 5});
  // Drops the notices of the first click, so that an empty log afterwards speaks for the second
  // click alone.
  Seen().notices.clear();
  EXPECT_FALSE(SelectByRect(page_, Rect{5, 5, 5, 5}));
  EXPECT_EQ(SelectedParts(page_), std::vector<ObjectID>{a});
  EXPECT_TRUE(Seen().notices.empty());
}

TEST_F(Composite, ClearDeletesTheSelectedPartsAndDeselectsTheComposite) {
  ObjectID a = NewItem(Rect{0, 0, 10, 10});
  ObjectID b = NewItem(Rect{20, 20, 30, 30});
  ASSERT_EQ(OMSendSimpleMsg(a, kItemSelect), kOMDone);
  ItemWordMessage clear{};
  clear.header.target = page_;
  clear.header.code = kItemClear;
  ASSERT_EQ(OMSendMessage(&clear.header), kOMDone);
  EXPECT_EQ(clear.value, 1u);
  EXPECT_FALSE(OMValidObjectID(a));
  EXPECT_TRUE(OMValidObjectID(b));
  EXPECT_FALSE(Selected(page_));
  EXPECT_EQ(Seen().notices.back().code, kItemPartLeft);
}

TEST_F(Composite, CutCopyAndDuplicateMakeCopiesOfTheSelectedParts) {
  TestAppClipboard clipboard;
  ObjectID a = NewItem(Rect{0, 0, 10, 10});
  ASSERT_EQ(OMSendSimpleMsg(a, kItemSelect), kOMDone);
  // One message serves three commands with its code changed in between. The selection outlives
  // copy and duplicate, which is why the cut at the end still finds a.
  ItemWordMessage m{};
  m.header.target = page_;
  m.header.code = kItemCopy;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.value, 1u);
  std::vector<ObjectID> copies = clipboard.Objects();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0], a);
  EXPECT_EQ(Bounds(copies[0]), (Rect{0, 0, 10, 10}));
  EXPECT_TRUE(OMValidObjectID(a));

  m.header.code = kItemDuplicate;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // For duplicate the reply word carries a handle of new ids instead of a count, and the test
  // disposes it.
  Handle made = reinterpret_cast<Handle>(m.value);
  ASSERT_EQ(Ids(made).size(), 1u);
  EXPECT_EQ(OMGetObjectDocument(Ids(made)[0]), document_);
  DisposeHandle(made);

  m.header.code = kItemCut;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.value, 1u);
  EXPECT_FALSE(OMValidObjectID(a));
  EXPECT_EQ(clipboard.Objects().size(), 1u);
}

TEST_F(Composite, ExtentIgnoresParkedPartsAndFollowsMappings) {
  ObjectID group = NewComposite();
  NewItem(Rect{10, 10, 20, 20}, group);
  ObjectID parked = NewItem(Rect{-60, 10, 8, 20}, group);   // extent centre v = -26
  // The first item's 10..20 grows by 1 to the group's bounds 9..21 and by a further 3 to its
  // extent 6..24. The parked item, centred at (-60 + 8) / 2 = -26, leaves no trace in either.
  EXPECT_EQ(Extent(group), (Rect{6, 6, 24, 24}));
  EXPECT_EQ(Bounds(group), (Rect{9, 9, 21, 21}));
  ASSERT_EQ(SetBounds(parked, Rect{-58, 10, 8, 20}), kOMDone);   // centre v = -25 counts
  // The part was changed directly, so the group's extent is marked stale and computed again before
  // it is asked. The top is then -58 - 4 = -62.
  ASSERT_EQ(OMSendSimpleMsg(group, kItemInvalidateExtent), kOMDone);
  ASSERT_EQ(OMSendSimpleMsg(group, kItemComputeExtent), kOMDone);
  EXPECT_EQ(Extent(group).top, -62);
  const Rect bounds = Bounds(group);
  Rect moved = bounds;
  OffsetRect(&moved, 20, 0);
  // Mapping the bounds to a rect 20 further right takes the parked part's 10..20 to 30..40.
  EXPECT_EQ(Map(group, bounds, moved), 1);
  EXPECT_EQ(Bounds(parked), (Rect{-58, 30, 8, 40}));   // the parts move with it
}

TEST_F(Composite, StoredSelectionReadsBackAndACountBeyondTheDataIsRefused) {
  ObjectID group = NewComposite();
  ObjectID inner = NewItem(Rect{10, 10, 20, 20}, group);
  ASSERT_EQ(OMSendSimpleMsg(inner, kItemSelect), kOMDone);
  // The composite's 32 bytes follow the view item's block, and 4 bytes for the one selected id
  // close the stream. Byte 28 of the composite's block is the low byte of the count.
  const std::string stored = Stored(group);
  ASSERT_EQ(stored.size(), kViewItemBlockSize + 32 + 4);
  EXPECT_EQ(stored[kViewItemBlockSize + 28], 1);
  std::string damaged = stored;
  damaged[kViewItemBlockSize + 28] = 0x7F;   // 127 parts, 4 bytes of them
  // 127 ids would need 508 bytes. The refused read must also leave the target's selection empty,
  // not sized to the false count.
  ObjectID other = NewComposite();
  EXPECT_NE(Read(other, damaged), kOMDone);
  EXPECT_TRUE(SelectedParts(other).empty());
  std::string wrongTag = stored;
  wrongTag[kViewItemBlockSize] = 7;
  EXPECT_EQ(Read(other, wrongTag), kOMWrongRecordVersion);
}

}  // namespace
}  // namespace drawtest
