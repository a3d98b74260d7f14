/*
** The drawing-size dialog's page grid (the smallest counts the items allow,
** clicks turned into counts, a grid smaller than its cells) and the pattern
** grid pop-up's items.
*/
#include <gtest/gtest.h>

#include "tests/view/view_events_fixture.h"

namespace viewtest {
namespace {

// Checks how a click in a page grid or a pattern grid becomes a count or an item number. The
// drawing-size tests take a record from the live view, lay it out in a rectangle, turn points into
// page counts and apply the result to the view. The pattern-grid test needs no view and passes its
// rectangles and points straight in.
class ViewDialogsTest : public ViewEventsTest {
 protected:
  // Reads the view as it stands at the call, so take the record after the items and page count are
  // set up. EXPECT is used because gtest's ASSERT macros need a function returning void.
  DrawingSizeRecord Record() {
    DrawingSizeRecord r{};
    EXPECT_TRUE(DrawingSizeInit(view_, &r));
    return r;
  }
};

TEST_F(ViewDialogsTest, TheItemsSetTheSmallestDrawingSize) {
  SInt16 w = 0, h = 0;
  ViewPageSize(view_, &w, &h);
  ASSERT_TRUE(ViewSetPageCount(view_, 4, 2));
  // Page 3 across starts two page widths from the left edge, hence the 2 * w; the view itself is
  // set to 4 by 2 pages, so minimum and starting counts differ.
  const SInt16 left = view_->drawingArea.left, top = view_->drawingArea.top;
  // Reaches into the third page across and the first page down.
  Shape(Rect{SInt16(top + 10), SInt16(left + 2 * w + 5), SInt16(top + 40), SInt16(left + 2 * w + 50)});
  DrawingSizeRecord r = Record();
  EXPECT_EQ(r.minAcross, 3);
  EXPECT_EQ(r.minDown, 1);
  EXPECT_EQ(r.startAcross, 4);
  EXPECT_EQ(r.startDown, 2);
  EXPECT_GE(r.maxAcross, 4);
  const Rect item{0, 0, 200, 300};
  // The layout fills in gridRect and the cell size, which the points below are built from.
  DrawingSizeLayout(&r, &item);
  ASSERT_GE(r.cellWidth, 1);
  SInt16 across = 0, down = 0;
  DrawingSizeCountsAt(&r, Point{r.gridRect.top, r.gridRect.left}, &across, &down);
  EXPECT_EQ(across, 3) << "never below the items' pages";
  EXPECT_EQ(down, 1);
  DrawingSizeCountsAt(&r, Point{SInt16(r.gridRect.top - 50), SInt16(r.gridRect.left - 50)}, &across, &down);
  EXPECT_EQ(across, 3) << "above and left of the grid: the minimum";
  EXPECT_EQ(down, 1);
  DrawingSizeCountsAt(&r, Point{SInt16(r.gridRect.bottom + 90), SInt16(r.gridRect.right + 90)}, &across, &down);
  EXPECT_EQ(across, r.maxAcross) << "beyond the grid: the maximum";
  EXPECT_EQ(down, r.maxDown);
  // One pixel past four cells across and one cell down lies in column 5, row 2; the grid may end
  // before column 5, hence the min.
  DrawingSizeCountsAt(&r, Point{SInt16(r.gridRect.top + r.cellHeight + 1), SInt16(r.gridRect.left + 4 * r.cellWidth + 1)},
                      &across, &down);
  EXPECT_EQ(across, std::min<SInt16>(5, r.maxAcross));
  EXPECT_EQ(down, 2);

  r.across = 3;
  r.down = 1;
  EXPECT_TRUE(DrawingSizeApply(&r));
  EXPECT_EQ(ViewPagesAcross(view_), 3);
  EXPECT_EQ(ViewPagesDown(view_), 1);
  // A fresh record starts from the 3 by 1 just applied, so it holds no change.
  r = Record();
  EXPECT_FALSE(DrawingSizeApply(&r)) << "unchanged counts leave the drawing area";
  EXPECT_EQ(ViewPagesAcross(view_), 3);
}

TEST_F(ViewDialogsTest, AGridSmallerThanItsCellsStillCountsPages) {
  DrawingSizeRecord r = Record();
  const Rect tiny{10, 10, 12, 12};   // 2 pixels for many pages
  DrawingSizeLayout(&r, &tiny);
  EXPECT_EQ(r.cellWidth, 1);
  EXPECT_EQ(r.cellHeight, 1);
  SInt16 across = 0, down = 0;
  DrawingSizeCountsAt(&r, Point{11, 11}, &across, &down);
  EXPECT_GE(across, r.minAcross);
  EXPECT_LE(across, r.maxAcross);
  DrawingSizeRecord zero = r;
  zero.cellWidth = 0;
  zero.cellHeight = 0;
  DrawingSizeCountsAt(&zero, Point{11, 11}, &across, &down);
  EXPECT_GE(down, zero.minDown);
}

TEST(PatternGridTest, ItemsUnderThePoint) {
  // Cells are 24 high and 36 wide, numbered row by row from 1. In the four-column grid, point
  // (194, 242) is 94 down and 142 across: row 3, column 3 from zero, so 3 * 4 + 3 + 1 = 16.
  const Rect pen{100, 100, SInt16(100 + 4 * 24 - 1), SInt16(100 + 4 * 36 - 1)};
  const Rect fill{100, 100, SInt16(100 + 3 * 24 - 1), SInt16(100 + 3 * 36 - 1)};
  const struct {
    SInt16 menu;
    const Rect* rect;
    Point at;
    SInt16 item;
  } cases[] = {
      {19, &pen, Point{100, 100}, 1},     {19, &pen, Point{100, 136}, 2},
      {19, &pen, Point{124, 100}, 5},     {19, &pen, Point{194, 242}, 16},
      {14, &fill, Point{100, 100}, 1},    {14, &fill, Point{124, 136}, 5},
      {14, &fill, Point{170, 206}, 9},    {19, &pen, Point{99, 100}, 0},
      {14, &fill, Point{100, 300}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PatternGridItemAt(c.menu, c.rect, c.at), c.item) << c.menu << " at " << c.at.v << "," << c.at.h;
  }
  // Every point of each menu answers an item within its range.
  for (const auto& [menu, rect, last] : {std::tuple{SInt16(19), &pen, 16}, std::tuple{SInt16(14), &fill, 9}}) {
    int highest = 0;
    for (SInt16 v = rect->top; v < rect->bottom; ++v)
      for (SInt16 h = rect->left; h < rect->right; ++h) highest = std::max<int>(highest, PatternGridItemAt(menu, rect, Point{v, h}));
    // Equality catches both an answer past the last item and a last item that no point reaches.
    EXPECT_EQ(highest, last) << "menu " << menu;
  }
}

}  // namespace
}  // namespace viewtest
