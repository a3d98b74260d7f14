/*
** Plot symbols copied from a stamp must leave exactly the pixels, and the
** pen, that drawing them leaves: every kind, several sizes, both erase
** settings, over a speckled ground, partly outside the port and its clip.
** Ports the stamp cannot write straight into get no copy.
*/
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graph/plot_draw_internal.h"
#include "platform/memory/memory.h"
#include "plot_drawing.h"
#include "support/qd_ascii.h"

namespace {

constexpr SInt16 kSide = 40;

class PlotStamp : public ::testing::Test {
 protected:
  void SetUp() override {
    drawn_ = nbtest::NewTestPort(kSide, kSide);
    stamped_ = nbtest::NewTestPort(kSide, kSide);
    ResetPlotPen();
  }
  void TearDown() override {
    ResetPlotPen();
    nbtest::DisposeTestPort(stamped_);
    nbtest::DisposeTestPort(drawn_);
  }
  /* The same speckled ground and clip in both ports. */
  void Prepare(const Rect& clip) {
    for (GrafPtr port : {drawn_, stamped_}) {
      auto* pixels = reinterpret_cast<UInt32*>(port->portBits.baseAddr);
      const SInt32 pitch = (port->portBits.rowBytes & kRowBytesMask) / 4;
      for (SInt32 y = 0; y < kSide; ++y)
        for (SInt32 x = 0; x < kSide; ++x) pixels[y * pitch + x] = 0xFF000000u | UInt32((x * 7919 + y * 104729) % 0xFFFFFF);
      SetPort(port);
      ClipRect(&clip);
    }
  }
  static std::vector<UInt32> Pixels(GrafPtr port) {
    std::vector<UInt32> out;
    for (SInt16 v = 0; v < kSide; ++v)
      for (SInt16 h = 0; h < kSide; ++h) out.push_back(nbtest::PortPixel(port, h, v));
    return out;
  }
  GrafPtr drawn_ = nullptr;
  GrafPtr stamped_ = nullptr;
};

TEST_F(PlotStamp, StampedSymbolsLeaveThePixelsAndPenOfDrawnOnes) {
  const RGBColor colours[] = {{0x1234, 0xABCD, 0x5678}, {0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}};
  const Fixed sizes[] = {0x8000, 0x10000, 0x18000, 0x20000, 0x38000, 0x50000};
  int stamps = 0;
  for (SInt32 kind = 0; kind <= 17; ++kind) {
    for (Fixed size : sizes) {
      for (UInt8 erase : {UInt8(0), UInt8(1)}) {
        for (const RGBColor& colour : colours) {
          const SymbolStyle style{kind, size, colour};
          Prepare(Rect{3, 2, 35, 37});
          for (SInt32 step = 0; step < 30; ++step) {
            /* Fractional positions, some beyond the clip and the port. */
            const Fixed h = Fixed((step * 3 - 4) * 0x10000 + step * 0x2A3B);
            const Fixed v = Fixed(((step * 7) % 44 - 3) * 0x10000 + step * 0x1F07);
            SetPort(drawn_);
            MoveTo(5, 5);
            DrawPlotSymbol(h, v, erase, 0, &style, nullptr);
            SetPort(stamped_);
            MoveTo(5, 5);
            /* (Drawn polygons leave the pen where the shared polygon
               cache was built, so only copies are compared for it.) */
            if (!nbplot::StampPlotSymbol(h, v, erase, style)) {
              DrawPlotSymbol(h, v, erase, 0, &style, nullptr);
              continue;
            }
            ++stamps;
            ASSERT_EQ(drawn_->pnLoc.h, stamped_->pnLoc.h) << kind << " " << size << " " << int(erase);
            ASSERT_EQ(drawn_->pnLoc.v, stamped_->pnLoc.v) << kind << " " << size << " " << int(erase);
          }
          ASSERT_TRUE(Pixels(drawn_) == Pixels(stamped_)) << kind << " " << size << " " << int(erase);
        }
      }
    }
  }
  /* Most symbols are copied, not drawn. */
  EXPECT_GT(stamps, 4000);
}

TEST_F(PlotStamp, PortsThatMustSeeTheDrawingGetNoCopy) {
  const SymbolStyle style{kMarkerFilledCircle, 0x20000, {0, 0, 0}};
  Prepare(Rect{0, 0, kSide, kSide});
  SetPort(stamped_);
  EXPECT_TRUE(nbplot::StampPlotSymbol(Fixed(10 << 16), Fixed(10 << 16), 0, style));

  /* A clip that is not a rectangle. */
  RgnHandle two = NewRgn();
  RgnHandle second = NewRgn();
  SetRectRgn(two, 0, 0, 10, 10);
  SetRectRgn(second, 20, 20, 30, 30);
  UnionRgn(two, second, two);
  SetClip(two);
  EXPECT_FALSE(nbplot::StampPlotSymbol(Fixed(10 << 16), Fixed(10 << 16), 0, style));
  ClipRect(&stamped_->portRect);

  /* A region being recorded, and a hidden pen. */
  OpenRgn();
  EXPECT_FALSE(nbplot::StampPlotSymbol(Fixed(10 << 16), Fixed(10 << 16), 0, style));
  CloseRgn(second);
  HidePen();
  EXPECT_FALSE(nbplot::StampPlotSymbol(Fixed(10 << 16), Fixed(10 << 16), 0, style));
  ShowPen();

  /* An open symbol that erases its inside paints the port's background
     pattern, which the stamp does not know. */
  const SymbolStyle open{kMarkerOpenCircle, 0x20000, {0, 0, 0}};
  EXPECT_FALSE(nbplot::StampPlotSymbol(Fixed(10 << 16), Fixed(10 << 16), 1, open));
  DisposeRgn(two);
  DisposeRgn(second);
}

/* Symbols of values near the largest doubles reach the stamp at the edges
   of the Fixed range, the first of a style too: nothing overflows, nothing
   shows in the port, and the next symbol in sight is copied as it is
   drawn. */
TEST_F(PlotStamp, SymbolsFarOffThePlaneDrawNothingAndSpoilNothing) {
  const Fixed edges[] = {INT32_MIN, INT32_MIN + 0x7FFF, -0x7FFF8000, -0x7FFF0000, 0x7FFF0000, 0x7FFF8000, INT32_MAX};
  const Fixed sizes[] = {0x8000, 0x10000, 0x38000};
  for (Fixed size : sizes) {
    for (SInt32 kind : {SInt32(kMarkerFilledCircle), SInt32(kMarkerFilledSquare)}) {
      const SymbolStyle style{kind, size, {0x1234, 0xABCD, 0x5678}};
      Prepare(Rect{0, 0, kSide, kSide});
      const std::vector<UInt32> ground = Pixels(stamped_);
      SetPort(stamped_);
      for (Fixed h : edges) {
        for (Fixed v : {edges[0], Fixed(10 << 16), edges[6]}) {
          nbplot::ForgetPlotSymbolStamp();
          if (!nbplot::StampPlotSymbol(h, v, 0, style)) DrawPlotSymbol(h, v, 0, 0, &style, nullptr);
          if (!nbplot::StampPlotSymbol(v, h, 0, style)) DrawPlotSymbol(v, h, 0, 0, &style, nullptr);
        }
      }
      ASSERT_TRUE(Pixels(stamped_) == ground) << kind << " " << size;
      const Fixed h = Fixed(12 << 16) + 0x3A00, v = Fixed(20 << 16) + 0x9100;
      SetPort(drawn_);
      DrawPlotSymbol(h, v, 0, 0, &style, nullptr);
      SetPort(stamped_);
      EXPECT_TRUE(nbplot::StampPlotSymbol(h, v, 0, style)) << kind << " " << size;
      EXPECT_TRUE(Pixels(drawn_) == Pixels(stamped_)) << kind << " " << size;
    }
  }
}

/* A symbol at the edge of the Fixed range (a value near the largest
   doubles) gets the rectangle at the edge of the plane, not one wrapped to
   the other side. */
TEST(PlotMarker, RectsAtTheEdgeOfTheFixedRangeStayThere) {
  const Fixed half = 0x8000;
  const Rect small = nbplot::PlotMarkerRect(INT32_MAX, INT32_MAX, half);
  EXPECT_EQ(small.right, 32767);
  EXPECT_EQ(small.bottom, 32767);
  const Rect large = nbplot::PlotMarkerRect(INT32_MAX, INT32_MIN, INT32_MAX);
  EXPECT_EQ(large.top, -32768);
}

}  // namespace
