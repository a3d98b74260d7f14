// Rectangle and point arithmetic, and QuickDraw angles.
#include <gtest/gtest.h>

#include "platform/quickdraw/quickdraw.h"

namespace {

Rect R(int16_t top, int16_t left, int16_t bottom, int16_t right) { return Rect{top, left, bottom, right}; }
bool Same(const Rect& a, Rect b) { return EqualRect(&a, &b); }

TEST(QDGeometry, RectangleOperations) {
  Rect a = R(0, 0, 10, 10), b = R(5, 5, 15, 20), c = R(20, 20, 30, 30), out;
  EXPECT_TRUE(SectRect(&a, &b, &out));
  EXPECT_TRUE(Same(out, R(5, 5, 10, 10)));
  EXPECT_FALSE(SectRect(&a, &c, &out));
  EXPECT_TRUE(Same(out, R(0, 0, 0, 0)));
  UnionRect(&a, &b, &out);
  EXPECT_TRUE(Same(out, R(0, 0, 15, 20)));
  Rect g = a;
  InsetRect(&g, -2, -3);
  EXPECT_TRUE(Same(g, R(-3, -2, 13, 12)));
  InsetRect(&g, 8, 1);  // narrower than nothing: the empty rectangle
  EXPECT_TRUE(Same(g, R(0, 0, 0, 0)));
  OffsetRect(&a, 3, -1);
  EXPECT_TRUE(Same(a, R(-1, 3, 9, 13)));
  Rect flat = R(5, 5, 5, 9);
  EXPECT_TRUE(EmptyRect(&flat));
  Rect set;
  SetRect(&set, 1, 2, 3, 4);  // left, top, right, bottom
  EXPECT_TRUE(Same(set, R(2, 1, 4, 3)));
}

TEST(QDGeometry, PointInRectExcludesRightAndBottomEdges) {
  Rect r = R(2, 2, 5, 5);
  struct Case { int16_t h, v; bool inside; } cases[] = {
      {2, 2, true}, {4, 4, true}, {5, 4, false}, {4, 5, false}, {1, 3, false}};
  for (const Case& c : cases) EXPECT_EQ(PtInRect(Point{c.v, c.h}, &r), c.inside) << c.h << "," << c.v;
}

TEST(QDGeometry, PointArithmeticAndPt2Rect) {
  Point p, q;
  SetPt(&p, 3, 4);
  SetPt(&q, 10, 1);
  AddPt(p, &q);
  EXPECT_TRUE(EqualPt(q, Point{5, 13}));
  SubPt(p, &q);
  EXPECT_TRUE(EqualPt(q, Point{1, 10}));
  Rect r;
  Pt2Rect(Point{9, 1}, Point{2, 7}, &r);
  EXPECT_TRUE(Same(r, R(2, 1, 9, 7)));
}

TEST(QDGeometry, AnglesFollowTheRectanglesProportions) {
  // 200 wide, 100 high: the corners sit at the diagonals whatever the shape.
  Rect r = R(0, 0, 100, 200);
  struct Case { int16_t h, v, angle; } cases[] = {
      {100, 0, 0},   {200, 0, 45},   {200, 50, 90},  {200, 100, 135},
      {100, 100, 180}, {0, 100, 225}, {0, 50, 270},  {0, 0, 315},
      {150, 0, 27},  // offsets 50/200 across, 50/100 up: atan2(0.25, 0.5) = 26.57
  };
  for (const Case& c : cases) {
    int16_t angle = -1;
    PtToAngle(&r, Point{c.v, c.h}, &angle);
    EXPECT_EQ(angle, c.angle) << c.h << "," << c.v;
  }
}

}  // namespace

namespace {

TEST(QDDevices, OneActiveDirectMainScreenAtTheScreenBounds) {
  InitGraf(&qd.thePort);
  GDHandle main = GetMainDevice();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(GetDeviceList(), main);
  EXPECT_EQ(GetNextDevice(main), nullptr);
  EXPECT_TRUE(TestDeviceAttribute(main, screenActive));
  EXPECT_TRUE(TestDeviceAttribute(main, mainScreen));
  EXPECT_EQ((**(**main).gdPMap).pixelSize, 32);
  EXPECT_EQ((**main).gdRect.right, qd.screenBits.bounds.right);
  Rect off = {-50, -50, -10, -10}, on = {10, 10, 20, 20};
  EXPECT_EQ(GetMaxDevice(&off), nullptr);
  EXPECT_EQ(GetMaxDevice(&on), main);
  RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF}, black = {0, 0, 0}, nearWhite = {0xFFFF, 0xFFFF, 0xFEFF};
  EXPECT_NE(Color2Index(&white), Color2Index(&black));
  EXPECT_NE(Color2Index(&nearWhite), Color2Index(&white));
  EXPECT_EQ(Color2Index(&white), 0xFFFFFF);
}

TEST(QDDevices, TheMainScreenDepthIsWhatTheDeviceReports) {
  InitGraf(&qd.thePort);
  EXPECT_EQ(MainScreenDepth(), 32);
  ASSERT_TRUE(PlatformSetMainScreenDepth(8));
  EXPECT_EQ(MainScreenDepth(), 8);
  EXPECT_EQ((**(**GetMainDevice()).gdPMap).pixelSize, 8);
  EXPECT_FALSE(PlatformSetMainScreenDepth(24)) << "no screen has 24-bit pixels";
  EXPECT_FALSE(PlatformSetMainScreenDepth(0));
  EXPECT_EQ(MainScreenDepth(), 8) << "a refused depth changes nothing";
  ASSERT_TRUE(PlatformSetMainScreenDepth(32));
}

}  // namespace
