// Regions as true pixel sets: algebra with the destination among the
// sources, point and rectangle tests, recorded outlines, memory failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

using nbtest::PortMatches;

std::string RegionBlank() {
  std::string s;
  for (int i = 0; i < 16; ++i) s += "................\n";
  return s;
}

class QDRegions : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(); ASSERT_NE(port_, nullptr); }
  void TearDown() override {
    PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
    nbtest::DisposeTestPort(port_);
  }
  RgnHandle RectRegion(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    RgnHandle r = NewRgn();
    SetRectRgn(r, left, top, right, bottom);
    return r;
  }
  GrafPtr port_ = nullptr;
};

enum class Op { kUnion, kSect, kDiff, kXor };

struct AlgebraCase {
  Op op;
  const char* picture;
};

TEST_F(QDRegions, AlgebraWritesIntoOneOfItsSources) {
  // A = rows 1..6, columns 1..6; B = rows 4..9, columns 4..10.
  const AlgebraCase cases[] = {
      {Op::kUnion,
       "................\n"
       ".######.........\n"
       ".######.........\n"
       ".######.........\n"
       ".#########......\n"
       ".#########......\n"
       ".#########......\n"
       "....######......\n"
       "....######......\n"
       "....######......\n"},
      {Op::kSect,
       "................\n"
       "................\n"
       "................\n"
       "................\n"
       "....###.........\n"
       "....###.........\n"
       "....###.........\n"},
      {Op::kDiff,
       "................\n"
       ".######.........\n"
       ".######.........\n"
       ".######.........\n"
       ".###............\n"
       ".###............\n"
       ".###............\n"},
      {Op::kXor,
       "................\n"
       ".######.........\n"
       ".######.........\n"
       ".######.........\n"
       ".###...###......\n"
       ".###...###......\n"
       ".###...###......\n"
       "....######......\n"
       "....######......\n"
       "....######......\n"},
  };
  for (const AlgebraCase& c : cases) {
    EraseRect(&port_->portRect);
    RgnHandle a = RectRegion(1, 1, 7, 7), b = RectRegion(4, 4, 10, 10);
    switch (c.op) {
      case Op::kUnion: UnionRgn(a, b, a); break;
      case Op::kSect: SectRgn(a, b, a); break;
      case Op::kDiff: DiffRgn(a, b, a); break;
      case Op::kXor: XorRgn(a, b, a); break;
    }
    PaintRgn(a);
    std::string expected = c.picture;
    while (std::count(expected.begin(), expected.end(), '\n') < 16) expected += "................\n";
    EXPECT_TRUE(PortMatches(port_, expected)) << int(c.op);
    DisposeRgn(a);
    DisposeRgn(b);
  }
}

TEST_F(QDRegions, SelectionOfSeparateRangesIsATruePixelSet) {
  RgnHandle sel = RectRegion(0, 0, 3, 4);
  RgnHandle other = RectRegion(8, 10, 12, 16);
  UnionRgn(sel, other, sel);
  Rect bbox = (**sel).rgnBBox;
  EXPECT_EQ(bbox.top, 0);
  EXPECT_EQ(bbox.left, 0);
  EXPECT_EQ(bbox.bottom, 12);
  EXPECT_EQ(bbox.right, 16);
  EXPECT_NE((**sel).rgnSize, 10);
  EXPECT_TRUE(PtInRgn(Point{2, 3}, sel));
  EXPECT_TRUE(PtInRgn(Point{11, 15}, sel));
  EXPECT_FALSE(PtInRgn(Point{5, 5}, sel));  // in the bounding box, not the set
  EXPECT_FALSE(PtInRgn(Point{3, 0}, sel));  // bottom edge excluded
  Rect gap = {3, 4, 8, 10}, touching = {2, 3, 9, 11};
  EXPECT_FALSE(RectInRgn(&gap, sel));
  EXPECT_TRUE(RectInRgn(&touching, sel));
  OffsetRgn(sel, 1, 2);
  EXPECT_TRUE(PtInRgn(Point{4, 4}, sel));
  EXPECT_FALSE(PtInRgn(Point{1, 1}, sel));
  DisposeRgn(sel);
  DisposeRgn(other);
}

TEST_F(QDRegions, EqualSetsCompareEqualWhateverTheirHistory) {
  RgnHandle left = RectRegion(0, 0, 8, 4), right = RectRegion(0, 4, 8, 9);
  RgnHandle whole = RectRegion(0, 0, 8, 9);
  UnionRgn(left, right, left);
  EXPECT_TRUE(EqualRgn(left, whole));
  EXPECT_EQ((**left).rgnSize, 10);  // merged back into a rectangle
  RgnHandle copy = NewRgn();
  CopyRgn(left, copy);
  XorRgn(copy, whole, copy);
  EXPECT_TRUE(EmptyRgn(copy));
  EXPECT_EQ((**copy).rgnBBox.right, 0);
  DisposeRgn(left);
  DisposeRgn(right);
  DisposeRgn(whole);
  DisposeRgn(copy);
}

TEST_F(QDRegions, RecordedOutlinesFillByTheEvenOddRule) {
  RgnHandle ring = NewRgn();
  OpenRgn();
  Rect outer = {2, 2, 14, 14}, inner = {5, 5, 11, 11};
  FrameRect(&outer);
  FrameRect(&inner);
  CloseRgn(ring);
  EXPECT_TRUE(PortMatches(port_, RegionBlank()));  // the pen was hidden while recording
  PaintRgn(ring);
  EXPECT_TRUE(PortMatches(port_,
                          "................\n"
                          "................\n"
                          "..############..\n"
                          "..############..\n"
                          "..############..\n"
                          "..###......###..\n"
                          "..###......###..\n"
                          "..###......###..\n"
                          "..###......###..\n"
                          "..###......###..\n"
                          "..###......###..\n"
                          "..############..\n"
                          "..############..\n"
                          "..############..\n"
                          "................\n"
                          "................\n"));
  DisposeRgn(ring);
}

TEST_F(QDRegions, RecordedLinesCloseIntoATriangle) {
  RgnHandle tri = NewRgn();
  OpenRgn();
  MoveTo(2, 2);
  LineTo(10, 2);
  LineTo(2, 10);
  LineTo(2, 2);
  CloseRgn(tri);
  PaintRgn(tri);
  // Pixel centres left of the hypotenuse h + v = 12.
  EXPECT_TRUE(PortMatches(port_,
                          "................\n"
                          "................\n"
                          "..#######.......\n"
                          "..######........\n"
                          "..#####.........\n"
                          "..####..........\n"
                          "..###...........\n"
                          "..##............\n"
                          "..#.............\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"));
  DisposeRgn(tri);
}

TEST_F(QDRegions, InvertRegionTogglesOldAndNewSelection) {
  RgnHandle oldSel = RectRegion(1, 1, 5, 5), newSel = RectRegion(3, 3, 7, 7);
  InvertRgn(oldSel);
  RgnHandle change = NewRgn();
  XorRgn(oldSel, newSel, change);
  InvertRgn(change);  // now exactly the new selection is inverted
  EraseRgn(newSel);
  EXPECT_TRUE(PortMatches(port_, RegionBlank()));
  DisposeRgn(oldSel);
  DisposeRgn(newSel);
  DisposeRgn(change);
}

TEST_F(QDRegions, InvertingATwoRectangleRegionFlipsExactlyItsPixels) {
  // Left half black; the region joins rows 1-3 x columns 2-5 with rows 3-5
  // x columns 5-10.
  Rect left = {0, 0, 16, 8};
  PaintRect(&left);
  RgnHandle a = RectRegion(1, 2, 4, 6), b = RectRegion(3, 5, 6, 11);
  UnionRgn(a, b, a);
  EXPECT_EQ((**a).rgnBBox.top, 1);
  EXPECT_EQ((**a).rgnBBox.left, 2);
  EXPECT_EQ((**a).rgnBBox.bottom, 6);
  EXPECT_EQ((**a).rgnBBox.right, 11);
  InvertRgn(a);
  std::string expected = "########........\n"
                         "##....##........\n"
                         "##....##........\n"
                         "##......###.....\n"
                         "#####...###.....\n"
                         "#####...###.....\n";
  for (int y = 6; y < 16; ++y) expected += "########........\n";
  EXPECT_TRUE(PortMatches(port_, expected));
  InvertRgn(a);
  std::string halves;
  for (int y = 0; y < 16; ++y) halves += "########........\n";
  EXPECT_TRUE(PortMatches(port_, halves));
  DisposeRgn(a);
  DisposeRgn(b);
}

TEST_F(QDRegions, FailedGrowthLeavesTheRegionEmptyWithMemFull) {
  RgnHandle a = RectRegion(0, 0, 4, 4), b = RectRegion(6, 6, 9, 9), dst = NewRgn();
  PlatformSetAllocationLimit(PlatformBytesInUse());
  UnionRgn(a, b, dst);
  PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
  EXPECT_EQ(QDError(), memFullErr);
  EXPECT_TRUE(EmptyRgn(dst));
  DisposeRgn(a);
  DisposeRgn(b);
  DisposeRgn(dst);
}

}  // namespace

namespace {

constexpr int kGrid = 40;
using PixelSet = std::vector<bool>;

struct RandomShapes {
  uint32_t seed;
  int16_t Next(int range) {
    seed = seed * 1664525u + 1013904223u;
    return int16_t((seed >> 8) % uint32_t(range));
  }
  /* A region and the same pixels as a plain set, from a few random rects
     combined by random operations. */
  RgnHandle Make(PixelSet* set) {
    RgnHandle rgn = NewRgn();
    set->assign(kGrid * kGrid, false);
    for (int n = 0; n < 4; ++n) {
      int16_t l = Next(kGrid), t = Next(kGrid);
      int16_t r = int16_t(l + 1 + Next(kGrid - l)), b = int16_t(t + 1 + Next(kGrid - t));
      RgnHandle piece = NewRgn();
      SetRectRgn(piece, l, t, r, b);
      int op = n == 0 ? 0 : Next(3);
      for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) {
          std::vector<bool>::reference px = (*set)[size_t(y * kGrid + x)];
          px = op == 0 ? true : op == 1 ? !px : false;
        }
      if (op == 0) UnionRgn(rgn, piece, rgn);
      else if (op == 1) XorRgn(rgn, piece, rgn);
      else DiffRgn(rgn, piece, rgn);
      DisposeRgn(piece);
    }
    return rgn;
  }
};

void ExpectSameSet(RgnHandle rgn, const PixelSet& set, int round) {
  int top = kGrid, left = kGrid, bottom = 0, right = 0;
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      bool in = set[size_t(y * kGrid + x)];
      ASSERT_EQ(bool(PtInRgn(Point{int16_t(y), int16_t(x)}, rgn)), in) << "round " << round << " at " << x << "," << y;
      if (in) {
        top = std::min(top, y);
        left = std::min(left, x);
        bottom = std::max(bottom, y + 1);
        right = std::max(right, x + 1);
      }
    }
  Rect box = (**rgn).rgnBBox;
  if (top == kGrid) {
    EXPECT_TRUE(EmptyRgn(rgn));
    return;
  }
  EXPECT_EQ(box.top, top);
  EXPECT_EQ(box.left, left);
  EXPECT_EQ(box.bottom, bottom);
  EXPECT_EQ(box.right, right);
}

TEST(QDRegionAlgebra, MatchesPlainPixelSetsOnRandomShapes) {
  GrafPtr port = nbtest::NewTestPort(kGrid, kGrid);
  ASSERT_NE(port, nullptr);
  Rect frame = {0, 0, kGrid, kGrid};
  RandomShapes rnd{2024};
  for (int round = 0; round < 60; ++round) {
    PixelSet a, b;
    RgnHandle ra = rnd.Make(&a), rb = rnd.Make(&b);
    ExpectSameSet(ra, a, round);
    const int op = round % 4;
    PixelSet want(a.size());
    for (size_t i = 0; i < a.size(); ++i)
      want[i] = op == 0 ? (a[i] && b[i]) : op == 1 ? (a[i] || b[i]) : op == 2 ? (a[i] && !b[i]) : (a[i] != b[i]);
    RgnHandle out = NewRgn();
    switch (op) {
      case 0: SectRgn(ra, rb, out); break;
      case 1: UnionRgn(ra, rb, out); break;
      case 2: DiffRgn(ra, rb, out); break;
      case 3: XorRgn(ra, rb, out); break;
    }
    ExpectSameSet(out, want, round);
    // The same set built another way compares equal: (a - b) + (a & b) == a.
    RgnHandle diff = NewRgn(), both = NewRgn();
    DiffRgn(ra, rb, diff);
    SectRgn(ra, rb, both);
    UnionRgn(diff, both, diff);
    EXPECT_TRUE(EqualRgn(diff, ra)) << "round " << round;
    // A region survives the picture form: recorded, played, same pixels.
    EraseRect(&frame);
    PaintRgn(out);
    std::string direct = nbtest::PortAscii(port);
    PicHandle pic = OpenPicture(&frame);
    PaintRgn(out);
    ClosePicture();
    EraseRect(&frame);
    DrawPicture(pic, &frame);
    KillPicture(pic);
    EXPECT_EQ(nbtest::PortAscii(port), direct) << "round " << round;
    Rect probe = {int16_t(rnd.Next(kGrid)), int16_t(rnd.Next(kGrid)), 0, 0};
    probe.bottom = int16_t(probe.top + 1 + rnd.Next(6));
    probe.right = int16_t(probe.left + 1 + rnd.Next(6));
    bool meets = false;
    for (int y = probe.top; y < std::min<int>(probe.bottom, kGrid); ++y)
      for (int x = probe.left; x < std::min<int>(probe.right, kGrid); ++x) meets |= a[size_t(y * kGrid + x)];
    EXPECT_EQ(bool(RectInRgn(&probe, ra)), meets) << "round " << round;
    for (RgnHandle h : {ra, rb, out, diff, both}) DisposeRgn(h);
  }
  nbtest::DisposeTestPort(port);
}

}  // namespace
