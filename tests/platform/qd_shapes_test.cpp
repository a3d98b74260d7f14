// Ovals, round rectangles, arcs, wedges and polygons. Curved shapes are
// checked by their properties; polygons by hand-drawn pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

using nbtest::PortMatches;

constexpr int16_t kSize = 64;

class QDShapes : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(kSize, kSize); ASSERT_NE(port_, nullptr); }
  void TearDown() override { nbtest::DisposeTestPort(port_); }

  /* The black pixels after drawing on a fresh white port. */
  std::vector<bool> Draw(const std::function<void()>& draw) {
    EraseRect(&port_->portRect);
    PenNormal();
    draw();
    std::vector<bool> ink(size_t(kSize) * kSize);
    for (int16_t v = 0; v < kSize; ++v)
      for (int16_t h = 0; h < kSize; ++h)
        ink[size_t(v) * kSize + size_t(h)] = (nbtest::PortPixel(port_, h, v) & 0xFFFFFF) == 0;
    return ink;
  }
  static bool At(const std::vector<bool>& ink, int h, int v) { return ink[size_t(v) * kSize + size_t(h)]; }

  GrafPtr port_ = nullptr;
};

const Rect kRects[] = {{4, 4, 20, 20}, {3, 5, 12, 20}, {10, 10, 22, 17}, {0, 0, 5, 1},
                       {30, 30, 32, 32}, {2, 3, 19, 43}, {20, 7, 61, 14}};

/* Symmetric about both axes of r, inside r, touching all four sides. */
void ExpectInscribed(const std::vector<bool>& ink, const Rect& r, const char* what) {
  bool top = false, bottom = false, left = false, right = false;
  for (int v = 0; v < kSize; ++v)
    for (int h = 0; h < kSize; ++h) {
      bool on = ink[size_t(v) * kSize + size_t(h)];
      if (!on) continue;
      ASSERT_TRUE(h >= r.left && h < r.right && v >= r.top && v < r.bottom) << what << " outside at " << h << "," << v;
      int mh = r.left + r.right - 1 - h, mv = r.top + r.bottom - 1 - v;
      EXPECT_TRUE(ink[size_t(v) * kSize + size_t(mh)]) << what << " not mirrored across at " << h << "," << v;
      EXPECT_TRUE(ink[size_t(mv) * kSize + size_t(h)]) << what << " not mirrored down at " << h << "," << v;
      top |= v == r.top;
      bottom |= v == r.bottom - 1;
      left |= h == r.left;
      right |= h == r.right - 1;
    }
  EXPECT_TRUE(top && bottom && left && right) << what << " does not touch every side";
}

void ExpectSubset(const std::vector<bool>& part, const std::vector<bool>& whole, const char* what) {
  for (size_t i = 0; i < part.size(); ++i)
    if (part[i]) {
      ASSERT_TRUE(whole[i]) << what << " outside its paint at pixel " << i;
    }
}

TEST_F(QDShapes, OvalsAreSymmetricInscribedAndFramedInside) {
  for (const Rect& r : kRects) {
    auto paint = Draw([&] { PaintOval(&r); });
    ExpectInscribed(paint, r, "oval");
    auto frame = Draw([&] { FrameOval(&r); });
    ExpectInscribed(frame, r, "oval frame");
    ExpectSubset(frame, paint, "oval frame");
    auto thick = Draw([&] { PenSize(3, 2); FrameOval(&r); });
    ExpectSubset(thick, paint, "thick oval frame");
    auto filled = Draw([&] { FillOval(&r, &qd.black); });
    EXPECT_EQ(filled, paint);
  }
}

TEST_F(QDShapes, RoundRectanglesAreSymmetricAndReduceToRectangles) {
  for (const Rect& r : kRects) {
    auto paint = Draw([&] { PaintRoundRect(&r, 8, 6); });
    ExpectInscribed(paint, r, "round rect");
    ExpectSubset(Draw([&] { PenSize(2, 2); FrameRoundRect(&r, 8, 6); }), paint, "round rect frame");
    EXPECT_EQ(Draw([&] { PaintRoundRect(&r, 0, 0); }), Draw([&] { PaintRect(&r); }));
  }
  // An oval as wide and high as the rectangle makes the oval itself.
  Rect r = {4, 4, 20, 30};
  EXPECT_EQ(Draw([&] { PaintRoundRect(&r, 26, 16); }), Draw([&] { PaintOval(&r); }));
  // Corners are cut, sides are straight.
  auto rr = Draw([&] { PaintRoundRect(&r, 8, 8); });
  EXPECT_FALSE(At(rr, 4, 4));
  EXPECT_TRUE(At(rr, 4, 12));
  EXPECT_TRUE(At(rr, 17, 4));
}

struct WedgeCase {
  int16_t start, arc;
};

TEST_F(QDShapes, WedgeEdgesLieOnTheAnglesPtToAngleGives) {
  const Rect r = {2, 2, 62, 42};  // 40 wide, 60 high: angles are proportional
  const WedgeCase cases[] = {{0, 90}, {45, 90}, {300, 120}, {10, 200}, {200, -70}};
  const Rect doubled = {4, 4, 124, 84};
  auto oval = Draw([&] { PaintOval(&r); });
  for (const WedgeCase& c : cases) {
    auto wedge = Draw([&] { PaintArc(&r, c.start, c.arc); });
    int lo = c.arc >= 0 ? c.start : c.start + c.arc, span = std::abs(c.arc);
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) {
        if (!At(oval, h, v)) {
          EXPECT_FALSE(At(wedge, h, v));
          continue;
        }
        // The pixel centre's angle: PtToAngle on the rectangle doubled, at the
        // doubled centre, is exact up to its rounding to whole degrees.
        int16_t angle;
        PtToAngle(&doubled, Point{int16_t(2 * v + 1), int16_t(2 * h + 1)}, &angle);
        int d = ((angle - lo) % 360 + 360) % 360;
        const int kRounding = 1;
        if (std::min(d, 360 - d) <= kRounding || std::abs(d - span) <= kRounding) continue;
        EXPECT_EQ(At(wedge, h, v), d < span) << c.start << "+" << c.arc << " at " << h << "," << v;
      }
  }
}

TEST_F(QDShapes, WedgesPartitionTheOvalAndArcsFrameInside) {
  const Rect r = {5, 5, 40, 33};
  auto oval = Draw([&] { PaintOval(&r); });
  // Drawn by XOR, two complementary wedges cancel wherever they overlap.
  auto halves = Draw([&] {
    PenMode(patXor);
    PaintArc(&r, 30, 100);
    PaintArc(&r, 130, 260);
  });
  EXPECT_EQ(halves, oval);
  EXPECT_EQ(Draw([&] { PaintArc(&r, 0, 360); }), oval);
  EXPECT_EQ(Draw([&] { PaintArc(&r, 120, -90); }), Draw([&] { PaintArc(&r, 30, 90); }));
  auto ring = Draw([&] { FrameOval(&r); });
  ExpectSubset(Draw([&] { FrameArc(&r, 45, 135); }), ring, "arc");
  ExpectSubset(Draw([&] { FillArc(&r, 45, 135, &qd.gray); }), oval, "filled arc");
}

class QDPolygons : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(); ASSERT_NE(port_, nullptr); }
  void TearDown() override { nbtest::DisposeTestPort(port_); }
  GrafPtr port_ = nullptr;
};

PolyHandle Square(bool closed) {
  PolyHandle poly = OpenPoly();
  MoveTo(2, 2);
  LineTo(12, 2);
  LineTo(12, 12);
  LineTo(2, 12);
  if (closed) LineTo(2, 2);
  ClosePoly();
  return poly;
}

TEST_F(QDPolygons, RecordedPointsSizeAndBoundingBox) {
  PolyHandle poly = Square(true);
  EXPECT_EQ((**poly).polySize, 10 + 4 * 5);
  EXPECT_EQ((**poly).polyBBox.left, 2);
  EXPECT_EQ((**poly).polyBBox.bottom, 12);
  // Recording drew nothing.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(nbtest::PortPixel(port_, int16_t(x), int16_t(y)), 0xFFFFFFFFu);
  OffsetPoly(poly, 3, -1);
  const Point* pts = (**poly).polyPoints;
  EXPECT_EQ(pts[2].h, 15);
  EXPECT_EQ(pts[2].v, 11);
  EXPECT_EQ((**poly).polyBBox.top, 1);
  EXPECT_EQ((**poly).polyBBox.right, 15);
  KillPoly(poly);
}

TEST_F(QDPolygons, PaintFillsTheInteriorAndFrameHangsBelowRight) {
  PolyHandle poly = Square(true);
  PaintPoly(poly);
  std::string painted;
  for (int y = 0; y < 16; ++y) painted += (y >= 2 && y < 12) ? "..##########....\n" : "................\n";
  EXPECT_TRUE(PortMatches(port_, painted));
  EraseRect(&port_->portRect);
  FramePoly(poly);
  // Lines between grid points: the pen hangs right and below, so the frame
  // reaches column and row 12.
  std::string framed;
  for (int y = 0; y < 16; ++y)
    framed += (y == 2 || y == 12) ? "..###########...\n"
              : (y > 2 && y < 12) ? "..#.........#...\n"
                                  : "................\n";
  EXPECT_TRUE(PortMatches(port_, framed));
  KillPoly(poly);
}

TEST_F(QDPolygons, OpenPolylineIsNotClosedWhenFramed) {
  PolyHandle poly = Square(false);
  FramePoly(poly);
  std::string framed;
  for (int y = 0; y < 16; ++y)
    framed += y == 2 ? "..###########...\n"
              : y == 12 ? "..###########...\n"
              : (y > 2 && y < 12) ? "............#...\n"
                                  : "................\n";
  EXPECT_TRUE(PortMatches(port_, framed));
  KillPoly(poly);
}

}  // namespace
