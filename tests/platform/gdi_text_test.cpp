// Text through a DC: the escapement turns the run about the start of its
// baseline, so each quarter turn's ink box is the upright box turned.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/win32/win32_types.h"
#include "support/qd_ascii.h"

namespace {

using namespace win32;

constexpr int16_t kTextSide = 96;
// The middle of the port, which leaves 48 pixels for the run in whichever direction it is turned.
constexpr int kOrigin = 48;

struct Box {
  // Starts inside out, so the first inked pixel sets all four edges, and a box that met no ink
  // still has right below left.
  int left = kTextSide, top = kTextSide, right = -1, bottom = -1; /* half-open */
  bool Empty() const { return right < left; }
};

// Counts every pixel that is not pure white, so partly shaded glyph edges belong to the box.
Box InkBox(GrafPtr port) {
  Box b;
  for (int16_t v = 0; v < kTextSide; ++v)
    for (int16_t h = 0; h < kTextSide; ++h)
      if ((nbtest::PortPixel(port, h, v) & 0xFFFFFF) != 0xFFFFFF) {
        b.left = std::min<int>(b.left, h);
        b.top = std::min<int>(b.top, v);
        b.right = std::max<int>(b.right, h + 1);
        b.bottom = std::max<int>(b.bottom, v + 1);
      }
  return b;
}

// Erases the port and builds a fresh DC and font for each call, so the box returned holds only
// this run's ink.
Box Draw(GrafPtr port, LONG escapement, UINT align) {
  EraseRect(&port->portRect);
  HDC dc = GdiCreatePortDC(port);
  LOGFONTA lf = {};
  lf.lfHeight = 14;
  lf.lfWeight = FW_NORMAL;
  // Measured in tenths of a degree, counterclockwise.
  lf.lfEscapement = escapement;
  lf.lfQuality = PROOF_QUALITY;
  std::strcpy(lf.lfFaceName, "Geneva");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, align);
  EXPECT_TRUE(TextOutA(dc, kOrigin, kOrigin, "Rg", 2));
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return InkBox(port);
}

TEST(GdiText, EscapementTurnsAboutTheBaselineStart) {
  GrafPtr port = nbtest::NewTestPort(kTextSide, kTextSide);
  ASSERT_NE(port, nullptr);
  Box up = Draw(port, 0, TA_BASELINE);
  ASSERT_FALSE(up.Empty());
  EXPECT_GE(up.left, kOrigin) << "the run starts at the origin";
  EXPECT_LT(up.top, kOrigin) << "capitals stand above the baseline";
  EXPECT_GT(up.bottom, kOrigin) << "the g descends below it";
  /* The upright box relative to the origin. */
  int l = up.left - kOrigin, t = up.top - kOrigin, r = up.right - kOrigin, b = up.bottom - kOrigin;
  struct Case {
    LONG escapement;
    int left, top, right, bottom;
  };
  // A quarter turn counterclockwise takes (x, y) to (y, -x). An upright box of left 1, top -10,
  // right 17, bottom 3 becomes left -10, top -17, right 3, bottom -1. The last case, -900, must
  // equal 2700.
  const Case cases[] = {
      {900, t, -r, b, -l},    /* reads upwards */
      {1800, -r, -b, -l, -t}, /* upside down, to the left */
      {2700, -b, l, -t, r},   /* reads downwards */
      {-900, -b, l, -t, r},
  };
  for (const Case& c : cases) {
    Box turned = Draw(port, c.escapement, TA_BASELINE);
    EXPECT_EQ(turned.left - kOrigin, c.left) << c.escapement;
    EXPECT_EQ(turned.top - kOrigin, c.top) << c.escapement;
    EXPECT_EQ(turned.right - kOrigin, c.right) << c.escapement;
    EXPECT_EQ(turned.bottom - kOrigin, c.bottom) << c.escapement;
  }
  /* Top alignment hangs the run below the point. */
  Box top = Draw(port, 0, TA_TOP);
  EXPECT_GE(top.top, kOrigin);
  // Alignment only shifts the run vertically, so its ink width stays the same.
  EXPECT_EQ(top.right - top.left, up.right - up.left);
  nbtest::DisposeTestPort(port);
}

TEST(GdiText, UpdateCpDrawsAtAndAdvancesTheCurrentPosition) {
  GrafPtr port = nbtest::NewTestPort(kTextSide, kTextSide);
  ASSERT_NE(port, nullptr);
  HDC dc = GdiCreatePortDC(port);
  SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
  MoveToEx(dc, 10, 40, nullptr);
  // With TA_UPDATECP the run starts at the current position (10,40), and the point (70,70) passed
  // here is ignored.
  EXPECT_TRUE(TextOutA(dc, 70, 70, "ab", 2));
  POINT after;
  // MoveToEx hands back the position it replaces, which shows where the text left it.
  MoveToEx(dc, 0, 0, &after);
  EXPECT_GT(after.x, 10);
  EXPECT_EQ(after.y, 40);
  Box ink = InkBox(port);
  EXPECT_GE(ink.left, 10);
  // Allows the ink to pass the advance by one pixel.
  EXPECT_LE(ink.right, after.x + 1);
  EXPECT_FALSE(TextOutA(dc, 0, 0, nullptr, 1));
  DeleteDC(dc);
  nbtest::DisposeTestPort(port);
}

}  // namespace
