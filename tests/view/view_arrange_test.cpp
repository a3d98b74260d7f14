/*
** Arranging a view's items without overlaps: locked and non-taking items
** stay and are flowed around, page breaks are not crossed needlessly, the
** order by position and by analysis, one undoable step, a short heap, and
** the dialog's settings in inches and centimetres.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "cmdo_dialogs.h"
#include "platform/fixmath/fixmath.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/textedit/textedit.h"
#include "view_groups.h"
#include "tests/view/view_events_fixture.h"
#include "tests/view/view_output_world.h"

namespace viewtest {
namespace {

/* Items that take part in the arrangement (as tables and graphs do) and
   name the analysis they show. */
std::map<ObjectID, ObjectID>& SourceOf() {
  // Outlives a single test, so SetUp empties it. An item without an entry names no analysis.
  static std::map<ObjectID, ObjectID> sources;
  return sources;
}

// Answers only the two questions arranging asks of an output item and leaves the rest to the
// rectangle class, so these items are placed, moved and undone like ordinary shapes.
OMStatus SourcedItem(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kItemHasAnalysisOutput: OMArgs<ItemByteMessage>(m).value = 1; return kOMDone;
    case kAnalysisDataSource: {
      auto& a = OMArgs<DataSourceMessage>(m);
      // Uses find rather than the index operator, so asking about an item does not add it to the
      // map.
      const auto found = SourceOf().find(m->target);
      a.count = found == SourceOf().end() ? 0 : 1;
      a.source = found == SourceOf().end() ? 0 : found->second;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

OMStatus TestAnalysis(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    default: return OMInheritMessage(m);
  }
}

class ViewArrangeTest : public ViewEventsTest {
 protected:
  void SetUp() override {
    ViewEventsTest::SetUp();
    SourceOf().clear();
    // A Pascal string: the octal 012 is the length byte, 10, for the ten letters that follow.
    static const unsigned char kItemName[] = "\012TestSource";
    sourced_ = OMAddClass(registry_, SourcedItem, kTRectangleClass, 'ASrc', kItemName);
    ASSERT_EQ(OMInitializeClass(sourced_), kOMDone);
    /* The free-spot search steps down one pixel at a time. */
    view_->rulers.gridStep = Fixed(1) << 16;
    // The tests derive page breaks and columns from the measured page size, so they do not depend
    // on a particular paper.
    ViewPageSize(view_, &pageWidth_, &pageHeight_);
    area_ = view_->drawingArea;
  }

  // Builds the Pascal name from a C string: the length goes in the first byte and the terminator
  // is not copied. The name must fit in 255 characters. It matters to the tests, as arranging by
  // analysis orders by class name.
  ClassID AnalysisClass(UInt32 code, const char* name) {
    Str255 pascal;
    pascal[0] = UInt8(std::strlen(name));
    std::memcpy(pascal + 1, name, pascal[0]);
    const ClassID c = OMAddClass(registry_, TestAnalysis, kTObjectClass, code, pascal);
    EXPECT_EQ(OMInitializeClass(c), kOMDone);
    return c;
  }
  /* An item that takes part, at `bounds` from the drawing area's top-left,
     showing `analysis` (0: none). */
  ObjectID Output(Rect bounds, ObjectID analysis = 0) {
    // The rectangle is the helper's own copy, so the caller's stays relative to the drawing area.
    OffsetRect(&bounds, area_.left, area_.top);
    const ObjectID item = Shape(bounds, sourced_);
    if (analysis != 0) SourceOf()[item] = analysis;
    return item;
  }
  /* An item that stays: a locked one that would take part, or a shape,
     which never takes part. */
  ObjectID Still(Rect bounds, bool locked) {
    ObjectID item = 0;
    if (locked) {
      // A locked item is made as one that would otherwise take part, so only the lock can be what
      // keeps it in place.
      item = Output(bounds);
    } else {
      OffsetRect(&bounds, area_.left, area_.top);
      item = Shape(bounds);
    }
    if (locked) {
      ItemByteMessage m{};
      m.header.target = item;
      m.header.code = kItemSetFlags;
      m.value = kItemLocked;
      EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    }
    return item;
  }
  // Turns the item's extent back into coordinates from the drawing area's top-left, the reverse of
  // the shift in Output and Still. Positions are compared by extent, not by bounds, as the spacing
  // is measured from it.
  Rect Extent(ObjectID item) const {
    Rect r = ViewItemGetRect(item, kItemGetExtent2);
    OffsetRect(&r, SInt16(-area_.left), SInt16(-area_.top));
    return r;
  }
  /* The items from the top of the first page column down. */
  std::vector<ObjectID> TopDown(std::vector<ObjectID> items) const {
    // Compares tops only, so the order means something only for items in one page column with
    // different tops.
    std::sort(items.begin(), items.end(), [&](ObjectID a, ObjectID b) { return Extent(a).top < Extent(b).top; });
    return items;
  }
  static ArrangeSettings Settings(SInt32 method = kArrangeByPosition, UInt8 pageBreaks = 1) {
    return ArrangeSettings{method, kSpacing, kSpacing, pageBreaks, 0};
  }

  // In pixels: a quarter inch at 72 pixels to the inch.
  static constexpr SInt16 kSpacing = 18;
  ClassID sourced_ = 0;
  SInt16 pageWidth_ = 0, pageHeight_ = 0;
  Rect area_{};
};

TEST_F(ViewArrangeTest, ItemsFlowAroundALockedTableInOneUndoableStep) {
  // The locked item spans both movable items' width, so neither fits beside it. If extents match
  // bounds, the first goes to 250 + 18 = 268 and ends at 368, and the second starts at 386 and
  // ends at 446, well above the shape at 600.
  const ObjectID locked = Still(Rect{50, 20, 250, 700}, true);
  const ObjectID shape = Still(Rect{600, 400, 650, 700}, false);
  const ObjectID first = Output(Rect{400, 20, 500, 320});
  /* A results table takes part as the stand-ins do. */
  viewout::OutputWorld world(registry_, view_);
  // NewTable is given view coordinates directly, so the drawing area's origin is added here by
  // hand.
  const ObjectID second = world.NewTable(Rect{SInt16(area_.top + 500), SInt16(area_.left + 30), SInt16(area_.top + 560),
                                               SInt16(area_.left + 330)}, 2, 2);
  const Rect lockedAt = Extent(locked), shapeAt = Extent(shape), firstAt = Extent(first), secondAt = Extent(second);
  const ArrangeSettings s = Settings();
  ASSERT_EQ(ViewArrangeItems(view_, &s), kOMDone);

  EXPECT_EQ(Extent(locked), lockedAt);
  EXPECT_EQ(Extent(shape), shapeAt) << "an item that does not take part stays";
  const Rect a = Extent(first), b = Extent(second);
  EXPECT_EQ(a.top, lockedAt.bottom + kSpacing) << "below the locked table and its spacing";
  EXPECT_EQ(a.left, firstAt.left);
  EXPECT_EQ(b.top, a.bottom + kSpacing);
  EXPECT_EQ(b.left, secondAt.left) << "its place within the page width is kept";
  for (const Rect& r : {a, b}) {
    Rect overlap;
    EXPECT_FALSE(SectRect(&r, &shapeAt, &overlap)) << r;
    EXPECT_FALSE(SectRect(&r, &lockedAt, &overlap)) << r;
  }

  Undo();
  EXPECT_EQ(Extent(first), firstAt);
}

TEST_F(ViewArrangeTest, AnItemIsNotStartedJustAboveAPageBreakUnlessBreaksAreAllowed) {
  // One page across and two down, so there is a page below the break to move to.
  ASSERT_TRUE(ViewSetPageCount(view_, 1, 2));
  struct Case {
    UInt8 allowPageBreaks;
    SInt16 top;
  };
  /* The fixed item's spacing ends 10 pixels above the first page break. */
  const Case cases[] = {{1, SInt16(pageHeight_ - 10)}, {0, pageHeight_}};
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.allowPageBreaks));
    const ObjectID still = Still(Rect{0, 20, 100, 600}, true);
    Rect bounds = ViewItemGetRect(still, kItemGetBounds);
    // Moves the extent's bottom to 28 pixels above the break: 10 to be left over and 18 of
    // spacing. Adding the difference to the bounds keeps whatever gap lies between bounds and
    // extent.
    bounds.bottom = SInt16(bounds.bottom + pageHeight_ - 10 - kSpacing - Extent(still).bottom);
    ASSERT_EQ(ViewItemSetBounds(still, &bounds), kOMDone);
    // 100 pixels high, so starting 10 above the break would leave 90 below it. With breaks allowed
    // it starts there; without, it moves down to the top of the second page.
    const ObjectID item = Output(Rect{0, 100, 100, 300});
    const ArrangeSettings s = Settings(kArrangeByPosition, k.allowPageBreaks);
    ASSERT_EQ(ViewArrangeItems(view_, &s), kOMDone);
    EXPECT_EQ(Extent(item).top, k.top);
    // Both items must go, or they would stand in the way of the next case.
    for (ObjectID o : {still, item}) ComDeletePart(view_->pageComposite, o);
  }
}

TEST_F(ViewArrangeTest, TheOrderByPositionAndByAnalysis) {
  const ClassID alpha = AnalysisClass('AnAl', "Alpha analysis");
  const ClassID beta = AnalysisClass('AnBe', "Beta analysis");
  struct Case {
    const char* what;
    SInt32 method;
    ClassID graphAnalysis;
    std::vector<int> order;   /* 0, 1 the tables, 2 the graph */
  };
  const Case cases[] = {
      {"by position", kArrangeByPosition, beta, {0, 2, 1}},
      {"one analysis's tables together, in reading order", kArrangeByAnalysis, beta, {0, 1, 2}},
      {"the analysis of the earlier class name first", kArrangeByAnalysis, alpha, {2, 0, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Two pages across, since the second table starts 10 pixels into the second column.
    ASSERT_TRUE(ViewSetPageCount(view_, 2, 1));
    const ObjectID tablesOf = OMNewObject(beta, document_);
    const ObjectID graphOf = OMNewObject(k.graphAnalysis, document_);
    /* The second table reads last although its top is highest: it lies in
       the second page column. */
    const std::vector<ObjectID> items = {
        Output(Rect{100, 40, 200, 340}, tablesOf),
        Output(Rect{20, SInt16(pageWidth_ + 10), 120, SInt16(pageWidth_ + 310)}, tablesOf),
        Output(Rect{300, 40, 400, 340}, graphOf),
    };
    // By position the first column is read down before the second: table 0 at 100, the graph at
    // 300, then table 1. By analysis the tables stay together, and the graph comes before them
    // only when its class is Alpha.
    const ArrangeSettings s = Settings(k.method);
    ASSERT_EQ(ViewArrangeItems(view_, &s), kOMDone);
    std::vector<ObjectID> expected;
    for (int i : k.order) expected.push_back(items[size_t(i)]);
    EXPECT_EQ(TopDown(items), expected);
    for (ObjectID item : items) EXPECT_LT(Extent(item).left, pageWidth_) << "all in the first page column";
    for (ObjectID o : items) ComDeletePart(view_->pageComposite, o);
  }
}

TEST_F(ViewArrangeTest, AlignToTheLeftMarginUsesTheHorizontalSpacingAndStillAvoidsLockedItems) {
  const ObjectID item = Output(Rect{300, 400, 400, 500});
  ArrangeSettings s = Settings();
  s.alignLeft = 1;
  // Differs from the vertical spacing of 18, so mixing up the two would show.
  s.horizontalSpacing = 27;
  ASSERT_EQ(ViewArrangeItems(view_, &s), kOMDone);
  EXPECT_EQ(Extent(item).left, 27);
  // No vertical spacing is put above the first item.
  EXPECT_EQ(Extent(item).top, 0);

  /* Free where it stood, but not at the margin: it goes below the locked
     item rather than onto it. */
  const ObjectID locked = Still(Rect{0, 20, 100, 300}, true);
  const ObjectID other = Output(Rect{300, 400, 400, 500});
  // The earlier item now stands at the margin and would be arranged too, so it is removed to leave
  // only the locked one as an obstacle.
  ComDeletePart(view_->pageComposite, item);
  ASSERT_EQ(ViewArrangeItems(view_, &s), kOMDone);
  EXPECT_EQ(Extent(other).left, 27);
  // At the margin the item would cover 27 to 127 across, which meets the locked item's 20 to 300.
  // It therefore goes to 100 + 18 = 118.
  EXPECT_EQ(Extent(other).top, Extent(locked).bottom + kSpacing);
}

TEST_F(ViewArrangeTest, AShortHeapEndsTheCommandWithNothingLeftBehind) {
  const ObjectID still = Still(Rect{50, 20, 250, 700}, true);
  const ObjectID item = Output(Rect{400, 20, 500, 320});
  const Rect before = Extent(item);
  const ArrangeSettings s = Settings();
  // With the limit at what is already in use, the first request for more memory fails.
  PlatformSetAllocationLimit(PlatformBytesInUse());
  EXPECT_EQ(ViewArrangeItems(view_, &s), memFullErr);
  PlatformSetAllocationLimit(SIZE_MAX);
  EXPECT_EQ(Extent(item), before);
  /* Running out at any later point answers the same, never a crash. */
  OMStatus status = memFullErr;
  // Allows 64 bytes more on each turn, so the failure moves to later allocations until the command
  // succeeds. The loop stops at the first success, or at 64K, where the check after it fails.
  for (size_t extra = 0; status == memFullErr && extra < 64 * 1024; extra += 64) {
    PlatformSetAllocationLimit(PlatformBytesInUse() + extra);
    status = ViewArrangeItems(view_, &s);
    // Lifted before the assertion, so that the test's own allocations are not held to the limit.
    PlatformSetAllocationLimit(SIZE_MAX);
    ASSERT_TRUE(status == kOMDone || status == memFullErr) << status;
  }
  EXPECT_EQ(status, kOMDone);
  EXPECT_EQ(Extent(item).top, Extent(still).bottom + kSpacing);
}

TEST_F(ViewArrangeTest, TheDialogReadsSpacingsInTheRulerUnit) {
  // The dialog has pop-up menus and text fields, so both managers must be started before it is
  // made.
  InitMenus();
  TEInit();
  struct Case {
    UInt32 unit;
    double pixelsPerUnit;
    UInt8 pageBreaksShown;
    const char* unitName;
    SInt16 spacing;
  };
  // The spacing is what an untouched dialog gives: 18 pixels are a quarter of 72, and one
  // centimetre is about 28.35 pixels, which gives 28.
  const Case cases[] = {{0, 72.0, 1, "inches", 18}, {1, 72.0 / 2.54, 0, "cm", 28}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.unitName);
    view_->rulers.unit = k.unit;
    view_->rulers.pixelsPerUnit = X2Fix(k.pixelsPerUnit);
    view_->rulers.pageBreaksShown = k.pageBreaksShown;
    ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
    ASSERT_EQ(GetNewCmdoDialog(dialog, 1105, nullptr, 0), kOMDone);
    // Fills in the dialog from the view's rulers, so the unit, scale and page break setting must
    // be in place by now. Reading it back at once gives the defaults.
    ViewSetUpArrangeDialog(view_, dialog);
    ArrangeSettings s{};
    ViewReadArrangeDialog(view_, dialog, &s);
    // Dialog items are numbered from 1 and the vector from 0.
    for (SInt16 unit : {9, 10}) EXPECT_EQ((*GetCmdoDialogStateHdl(dialog))->items[size_t(unit - 1)].title, k.unitName);
    EXPECT_EQ(s.method, kArrangeByPosition);
    EXPECT_EQ(s.verticalSpacing, k.spacing);
    EXPECT_EQ(s.horizontalSpacing, k.spacing);
    EXPECT_EQ(s.allowPageBreaks, k.pageBreaksShown == 0 ? 1 : 0) << "breaks allowed where they are not shown";
    EXPECT_EQ(s.alignLeft, 0);

    DlgSetPopUp(dialog, 5, 2);
    // Half a unit in the horizontal field: 36 pixels in inches, and in centimetres 14.17, which
    // rounds to 14. The added 0.5 below does the rounding, as the cast cuts off the fraction.
    SetUserEnteredReal(dialog, 7, 0.5f);
    ViewReadArrangeDialog(view_, dialog, &s);
    EXPECT_EQ(s.method, kArrangeByAnalysis);
    EXPECT_EQ(s.horizontalSpacing, SInt16(k.pixelsPerUnit / 2 + 0.5));
    OMDisposeObject(&dialog);
  }
}

TEST_F(ViewArrangeTest, TheDialogArrangesOnlyWhenConfirmed) {
  InitMenus();
  TEInit();
  const ObjectID item = Output(Rect{300, 100, 400, 300});
  view_->rulers.unit = 0;
  view_->rulers.pixelsPerUnit = X2Fix(72.0);
  const SInt16 before = Extent(item).top;
  struct Case {
    UInt8 key;
    SInt16 top;
  };
  // The order matters: Escape has to leave the item where it was for the first check, and Return
  // then moves it to the top of the page.
  const Case cases[] = {{0x1B, before}, {'\r', 0}};   // Escape cancels, Return arranges
  for (const Case& k : cases) {
    SCOPED_TRACE(int(k.key));
    // The key is queued before the dialog opens, because the call below returns only once the
    // dialog has been closed.
    display_->Type(0, k.key);
    DoArrangeItemsDialog(view_);
    EXPECT_EQ(Extent(item).top, k.top);
  }
}

}  // namespace
}  // namespace viewtest
