// Drawing costs what the port's clip costs, not what the shape's size costs,
// and the pixels inside the clip are those of the whole shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

constexpr int16_t kSmall = 64;
constexpr int16_t kLarge = 240;
/* Generous enough for the sanitizer's Debug build; the fault took a minute. */
constexpr double kBudgetSeconds = 1.0;

double SecondsToRun(const std::function<void()>& draw) {
  auto start = std::chrono::steady_clock::now();
  draw();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/*
** 70 bytes: an extended version 2 picture whose frame is the 64 x 64 port
** and which paints the wedge from 0 to 135 degrees of an oval 60000 pixels
** wide and 64000 high, centred on the port's top-left corner. Inside the
** port the wedge holds the pixels whose centre (h, v) has 16 h > 15 v (no
** centre lies on that edge).
*/
const std::vector<uint8_t> kHugeArcPicture = {
    0x00, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x40,  // size, frame
    0x00, 0x11, 0x02, 0xFF,                                      // version 2
    0x0C, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00,  // header
    0x00, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,
    0x00, 0x40, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x0A, 0x83, 0x00, 0x83, 0x00, 0x7D, 0x00,  // clip: the whole plane
    0x7D, 0x00,
    0x00, 0x61, 0x83, 0x00, 0x8A, 0xD0, 0x7D, 0x00, 0x75, 0x30,  // PaintArc
    0x00, 0x00, 0x00, 0x87,
    0x00, 0x00,                                                  // NOP
    0x00, 0xFF,                                                  // end
};

class QDClipCost : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(kSmall, kSmall); ASSERT_NE(port_, nullptr); }
  void TearDown() override { nbtest::DisposeTestPort(port_); }
  GrafPtr port_ = nullptr;
};

TEST_F(QDClipCost, HugeArcPictureDrawsOnlyWhatThePortShows) {
  ASSERT_EQ(kHugeArcPicture.size(), 70u);
  Handle h = NewHandle(Size(kHugeArcPicture.size()));
  std::memcpy(*h, kHugeArcPicture.data(), kHugeArcPicture.size());
  PicHandle pic = reinterpret_cast<PicHandle>(h);
  /* Stored big-endian; in memory the header is native. */
  (**pic).picSize = 70;
  (**pic).picFrame = Rect{0, 0, kSmall, kSmall};
  Rect frame = {0, 0, kSmall, kSmall};
  double seconds = SecondsToRun([&] { DrawPicture(pic, &frame); });
  EXPECT_EQ(QDError(), noErr);
  EXPECT_LT(seconds, kBudgetSeconds);
  std::string expected;
  for (int v = 0; v < kSmall; ++v)
    for (int x = 0; x <= kSmall; ++x) expected += x == kSmall ? '\n' : (2 * x + 1) * 16 > (2 * v + 1) * 15 ? '#' : '.';
  EXPECT_TRUE(nbtest::PortMatches(port_, expected));
  KillPicture(pic);
}

struct Scene {
  const char* name;
  std::function<void()> draw;
};

RgnHandle DiamondRegion(int16_t reach) {
  RgnHandle rgn = NewRgn();
  OpenRgn();
  MoveTo(0, int16_t(-reach));
  LineTo(reach, 0);
  LineTo(0, reach);
  LineTo(int16_t(-reach), 0);
  LineTo(0, int16_t(-reach));
  CloseRgn(rgn);
  return rgn;
}

PolyHandle Star(int16_t reach) {
  PolyHandle poly = OpenPoly();
  MoveTo(int16_t(-reach), int16_t(-reach / 3));
  LineTo(reach, int16_t(reach / 2));
  LineTo(int16_t(-reach / 4), reach);
  LineTo(int16_t(reach / 5), int16_t(-reach));
  LineTo(int16_t(-reach), int16_t(-reach / 3));
  ClosePoly();
  return poly;
}

/* Every shape kind, with fat pens where they matter, large against a port. */
std::vector<Scene> Scenes(int16_t reach, int16_t pen) {
  Rect r = {int16_t(-reach), int16_t(-reach / 2), reach, int16_t(reach - 7)};
  return {
      {"PaintOval", [=] { PaintOval(&r); }},
      {"FrameOval", [=] { PenSize(pen, int16_t(pen / 2)); FrameOval(&r); }},
      {"PaintRoundRect", [=] { PaintRoundRect(&r, reach, int16_t(reach / 2)); }},
      {"FrameRoundRect", [=] { PenSize(pen, pen); FrameRoundRect(&r, reach, reach); }},
      {"PaintArc", [=] { PaintArc(&r, 20, 250); }},
      {"FrameArc", [=] { PenSize(int16_t(pen / 2), pen); FrameArc(&r, -30, 200); }},
      {"InvertArc", [=] { InvertArc(&r, 200, -100); }},
      {"FatLine", [=] { PenSize(pen, pen); MoveTo(int16_t(-reach), int16_t(-reach / 3)); LineTo(reach, reach); }},
      {"ThinLineThroughClip", [=] { MoveTo(int16_t(-reach), int16_t(-reach + 5)); LineTo(reach, reach); }},
      {"PaintPoly", [=] { PolyHandle p = Star(reach); PaintPoly(p); KillPoly(p); }},
      {"FramePoly", [=] { PolyHandle p = Star(reach); PenSize(pen, int16_t(pen / 3)); FramePoly(p); KillPoly(p); }},
      {"FrameRegion", [=] {
         /* A region's bytes bound its rows, so its reach stays modest. */
         RgnHandle g = DiamondRegion(std::min<int16_t>(reach, 1000));
         PenSize(pen, pen);
         StdRgn(kFrame, g); /* the region frame as a picture plays it */
         DisposeRgn(g);
       }},
      {"FrameRect", [=] { PenSize(pen, int16_t(pen + 1)); FrameRect(&r); }},
  };
}

TEST_F(QDClipCost, ShapesInsideASmallClipAreThePixelsOfTheWholeShape) {
  GrafPtr large = nbtest::NewTestPort(kLarge, kLarge);
  ASSERT_NE(large, nullptr);
  /* The small port sees the large one's window at (140, 130), across the
     shapes' lower right edges; a second pass adds a clip region that is not
     a rectangle. */
  constexpr int16_t kH = 140, kV = 130;
  for (bool oddClip : {false, true}) {
    for (const Scene& scene : Scenes(60, 5)) {
      SCOPED_TRACE(scene.name);
      SCOPED_TRACE(oddClip ? "odd clip" : "rect clip");
      SetPort(large);
      SetOrigin(-120, -120);
      EraseRect(&large->portRect);
      PenNormal();
      scene.draw();
      SetPort(port_);
      SetOrigin(int16_t(kH - 120), int16_t(kV - 120));
      RgnHandle clip = DiamondRegion(40);
      OffsetRgn(clip, int16_t(kH - 120 + kSmall / 2), int16_t(kV - 120 + kSmall / 2));
      EraseRect(&port_->portRect);
      if (oddClip) SetClip(clip);
      PenNormal();
      scene.draw();
      int ink = 0;
      for (int16_t v = 0; v < kSmall; ++v)
        for (int16_t h = 0; h < kSmall; ++h) {
          int16_t lh = int16_t(kH - 120 + h), lv = int16_t(kV - 120 + v);
          bool inClip = !oddClip || PtInRgn(Point{lv, lh}, clip);
          uint32_t want = inClip ? nbtest::PortPixel(large, lh, lv) : 0xFFFFFFFFu;
          ASSERT_EQ(nbtest::PortPixel(port_, lh, lv) & 0xFFFFFF, want & 0xFFFFFF) << "at " << h << "," << v;
          ink += (want & 0xFFFFFF) == 0;
        }
      /* The window must hold an edge of the shape to show anything. */
      EXPECT_GT(ink, 0);
      EXPECT_LT(ink, kSmall * kSmall);
      Rect wide = {-32767, -32767, 32767, 32767};
      ClipRect(&wide);
      DisposeRgn(clip);
      SetOrigin(0, 0);
      SetPort(large);
      SetOrigin(0, 0);
    }
  }
  SetPort(port_);
  nbtest::DisposeTestPort(large);
}

TEST_F(QDClipCost, HugeShapesWithFatPensDrawWithinTheBudget) {
  for (const Scene& scene : Scenes(30000, 4000)) {
    SCOPED_TRACE(scene.name);
    EraseRect(&port_->portRect);
    PenNormal();
    EXPECT_LT(SecondsToRun(scene.draw), kBudgetSeconds);
  }
  PenNormal();
}

}  // namespace
