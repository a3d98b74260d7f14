// GDI shapes on a port: the same pixels as QuickDraw's shapes where callers
// rely on it (plot symbols, swatches), hatches by hand-drawn pictures, the
// mapping modes, and drawing whose cost follows the clip.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

using namespace win32;
using nbtest::PortMatches;

// Each test starts on a blank 16 by 16 port. A test that needs another size calls Close and then
// Open itself.
class GdiShapes : public ::testing::Test {
 protected:
  void SetUp() override { Open(16, 16); }
  void TearDown() override { Close(); }
  void Open(int16_t w, int16_t h) {
    port_ = nbtest::NewTestPort(w, h);
    ASSERT_NE(port_, nullptr);
    dc_ = GdiCreatePortDC(port_);
    ASSERT_NE(dc_, nullptr);
  }
  // Clears both pointers after freeing, so TearDown can call it again after a test has closed the
  // port, or after an Open that failed halfway.
  void Close() {
    if (dc_) DeleteDC(dc_);
    if (port_) nbtest::DisposeTestPort(port_);
    dc_ = nullptr;
    port_ = nullptr;
  }
  /* The picture QuickDraw draws for the same shape on a fresh port. */
  std::string QuickDrawAscii(const std::function<void()>& draw) {
    // Erased before drawing so that nothing earlier gets into the picture, and again afterwards
    // because the GDI version is drawn on the same port.
    EraseRect(&port_->portRect);
    // Undoes the pen size an earlier case may have set.
    PenNormal();
    draw();
    std::string ascii = nbtest::PortAscii(port_);
    EraseRect(&port_->portRect);
    return ascii;
  }

  GrafPtr port_ = nullptr;
  HDC dc_ = nullptr;
};

TEST_F(GdiShapes, CirclesAndPiesAgreeWithQuickDraw) {
  // A QuickDraw Rect lists top, left, bottom, right, so this one spans columns 2 to 14 and rows 1
  // to 14.
  const Rect r = {1, 2, 14, 14}; // centre column 8, so the radials below are vertical
  struct Case {
    const char* what;
    std::function<void(HDC)> gdi;
    std::function<void()> qd;
  };
  const Case cases[] = {
      {"inside-frame pen, null brush",
       [&](HDC dc) {
         // An inside-frame pen keeps its full width within the box, as FrameOval does with its
         // pen, so the two can match pixel for pixel.
         HPEN pen = CreatePen(PS_INSIDEFRAME, 2, 0);
         HGDIOBJ oldPen = SelectObject(dc, pen);
         HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
         Ellipse(dc, r.left, r.top, r.right, r.bottom);
         // The pen has to leave the DC before DeleteObject, which refuses a selected pen.
         SelectObject(dc, oldPen);
         SelectObject(dc, oldBrush);
         EXPECT_TRUE(DeleteObject(pen));
       },
       [&] {
         PenSize(2, 2);
         FrameOval(&r);
       }},
      {"solid brush, null pen",
       [&](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         Ellipse(dc, r.left, r.top, r.right, r.bottom);
       },
       [&] { PaintOval(&r); }},
      {"pie from the lower radial to the upper one is the right half",
       [&](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         // GDI runs counterclockwise from the first radial, (8,16) below the centre, to the
         // second, (8,0) above it, which sweeps the right side. QuickDraw covers the same half
         // clockwise from the top, from 0 through 180 degrees.
         Pie(dc, r.left, r.top, r.right, r.bottom, 8, 16, 8, 0);
       },
       [&] { PaintArc(&r, 0, 180); }},
  };
  for (const Case& c : cases) {
    std::string expected = QuickDrawAscii(c.qd);
    // A new DC for each case, because some cases leave their pen and brush selected.
    HDC dc = GdiCreatePortDC(port_);
    c.gdi(dc);
    DeleteDC(dc);
    EXPECT_TRUE(PortMatches(port_, expected)) << c.what;
    EraseRect(&port_->portRect);
  }
}

TEST_F(GdiShapes, PieOutlineClosesTheWedgeWithinItsBox) {
  Pie(dc_, 2, 2, 14, 14, 8, 16, 8, 0);
  bool leftHalf = false, rightEdge = false;
  for (int16_t v = 0; v < 16; ++v)
    for (int16_t h = 0; h < 16; ++h) {
      bool ink = (nbtest::PortPixel(port_, h, v) & 0xFFFFFF) == 0;
      if (!ink) continue;
      EXPECT_TRUE(h >= 2 && h < 14 && v >= 2 && v < 14) << h << "," << v;
      // Column 7 is left out of the check, so ink right beside the centre line does not count as
      // the left half.
      leftHalf |= h < 7;
      // Column 13 is the last one inside the half-open box from 2 to 14, so the arc must reach the
      // full width.
      rightEdge |= h == 13;
    }
  EXPECT_FALSE(leftHalf);
  EXPECT_TRUE(rightEdge);
  /* The straight edge is stroked top to bottom along the centre column. */
  for (int16_t v = 2; v < 14; ++v) EXPECT_EQ(nbtest::PortPixel(port_, 8, v) & 0xFFFFFF, 0u) << v;
}

TEST_F(GdiShapes, HatchesPaintTheirCellsAlignedToTheBuffer) {
  Close();
  // At 8 by 8 the port holds exactly one hatch cell, so each picture below is the whole cell.
  Open(8, 8);
  struct Case {
    int hatch;
    const char* picture;
  };
  const Case cases[] = {
      {HS_HORIZONTAL, "........\n........\n........\n........\n........\n........\n........\n########"},
      {HS_VERTICAL, "....#...\n....#...\n....#...\n....#...\n....#...\n....#...\n....#...\n....#..."},
      {HS_FDIAGONAL, "#.......\n.#......\n..#.....\n...#....\n....#...\n.....#..\n......#.\n.......#"},
      {HS_BDIAGONAL, ".......#\n......#.\n.....#..\n....#...\n...#....\n..#.....\n.#......\n#......."},
      {HS_CROSS, "....#...\n....#...\n....#...\n....#...\n....#...\n....#...\n....#...\n########"},
      {HS_DIAGCROSS, "#......#\n.#....#.\n..#..#..\n...##...\n...##...\n..#..#..\n.#....#.\n#......#"},
  };
  // Leaves the gaps between the lines white. In opaque mode they would be filled with the
  // background colour.
  SetBkMode(dc_, TRANSPARENT);
  SelectObject(dc_, GetStockObject(NULL_PEN));
  for (const Case& c : cases) {
    EraseRect(&port_->portRect);
    LOGBRUSH lb = {BS_HATCHED, 0, uintptr_t(c.hatch)};
    HBRUSH brush = CreateBrushIndirect(&lb);
    ASSERT_NE(brush, nullptr);
    HGDIOBJ old = SelectObject(dc_, brush);
    Rectangle(dc_, 0, 0, 8, 8);
    // Puts the old brush back first, since a brush still selected could not be deleted.
    SelectObject(dc_, old);
    DeleteObject(brush);
    EXPECT_TRUE(PortMatches(port_, c.picture)) << "hatch " << c.hatch;
  }
}

TEST_F(GdiShapes, OpaqueHatchPaintsTheBackgroundColourBetweenLines) {
  HBRUSH brush = CreateHatchBrush(HS_HORIZONTAL, RGB(0, 0, 0));
  SelectObject(dc_, brush);
  SelectObject(dc_, GetStockObject(NULL_PEN));
  // The background mode is not set in this test, so it relies on a new DC being opaque.
  SetBkColor(dc_, RGB(255, 0, 0));
  Rectangle(dc_, 0, 0, 4, 8);
  // Row 1 lies between the lines and row 7 is the line. RGB() keeps red in the low byte while the
  // port's pixel has it in the high one, so the red set above reads back as 0xFF0000.
  EXPECT_EQ(nbtest::PortPixel(port_, 1, 1) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(nbtest::PortPixel(port_, 1, 7) & 0xFFFFFF, 0u);
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST_F(GdiShapes, LinesLeaveOutTheirLastPixelAndFollowTheMapping) {
  MoveToEx(dc_, 1, 1, nullptr);
  // Inks columns 1 to 4 of row 1. The end point (5,1) is not drawn.
  LineTo(dc_, 5, 1);
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetWindowExtEx(dc_, 100, 100, nullptr);
  SetViewportExtEx(dc_, 10, 10, nullptr);
  // The viewport origin is in device pixels and is added after scaling: x = 40 * 10 / 100 + 2 = 6
  // and y = 20 * 10 / 100 + 3 = 5.
  SetViewportOrgEx(dc_, 2, 3, nullptr);
  SelectObject(dc_, GetStockObject(NULL_PEN));
  SelectObject(dc_, GetStockObject(BLACK_BRUSH));
  Rectangle(dc_, 0, 0, 40, 20); /* device (2, 3) - (6, 5) */
  EXPECT_TRUE(PortMatches(port_,
                          "................\n"
                          ".####...........\n"
                          "................\n"
                          "..####..........\n"
                          "..####..........\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................\n"
                          "................"));
}

// The shapes are 60000 units on a side and the port is 16 by 16. Work proportional to the shape
// instead of the visible part would overrun the time limit.
TEST_F(GdiShapes, HugeShapesCostWhatTheClipCosts) {
  SelectObject(dc_, GetStockObject(BLACK_BRUSH));
  HPEN pen = CreatePen(PS_INSIDEFRAME, 3, RGB(255, 0, 0));
  SelectObject(dc_, pen);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    Ellipse(dc_, -30000, -30000, 30000, 30000);
    Pie(dc_, -30000, -30000, 30000, 30000, 0, 30000, 0, -30000);
    RoundRect(dc_, -30000, -30000, 30000, 30000, 20000, 20000);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A loose limit for 60 shapes, meant to tell the two kinds of cost apart and not to measure
  // speed.
  EXPECT_LT(seconds, 2.0);
  /* The middle of the huge ellipse is brush, not pen. */
  EXPECT_EQ(nbtest::PortPixel(port_, 8, 8) & 0xFFFFFF, 0u);
  SelectObject(dc_, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

TEST_F(GdiShapes, ObjectsAndStateFollowTheRules) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(dc_, pen);
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), pen);
  EXPECT_FALSE(DeleteObject(pen)) << "a selected pen must not be freed under the DC";
  // The returned level is 1 for the first saved state. The state holds the custom pen and the
  // default mix mode, both changed next so that the restore has something to undo.
  int saved = SaveDC(dc_);
  SetROP2(dc_, R2_XORPEN);
  SelectObject(dc_, old);
  EXPECT_TRUE(RestoreDC(dc_, -1));
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(GetROP2(dc_), R2_COPYPEN);
  EXPECT_EQ(GetCurrentObject(dc_, OBJ_PEN), pen);
  // The only saved state was popped above, so a second restore must fail.
  EXPECT_FALSE(RestoreDC(dc_, -1));
  // The restore selected the custom pen again, so it must be swapped out once more before it can
  // be deleted.
  SelectObject(dc_, old);
  EXPECT_TRUE(DeleteObject(pen));
  LOGFONTA lf = {};
  lf.lfHeight = 12;
  lf.lfEscapement = 900;
  HFONT font = CreateFontIndirectA(&lf);
  LOGFONTA back = {};
  // The result is the size of the structure: five 4-byte fields, eight single bytes and a 32-byte
  // face name, 20 + 8 + 32 = 60.
  EXPECT_EQ(GetObjectA(font, sizeof back, &back), 60);
  EXPECT_EQ(back.lfEscapement, 900);
  DeleteObject(font);
  // The hatch styles run from 0 to 5, so 6 is the first invalid one.
  LOGBRUSH bad = {BS_HATCHED, 0, 6};
  EXPECT_EQ(CreateBrushIndirect(&bad), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
