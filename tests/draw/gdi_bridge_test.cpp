/*
** The GDI bridge: pattern codes to brushes and fills, circles with their
** cached pen and brush, the cached rotated font, rotated points and the
** code page of a font, and turned text drawn from the pen.
*/
#include <gtest/gtest.h>

#include <string>

#include "item_geometry.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/win32/session.h"
#include "support/qd_ascii.h"
#include "view_items_gdi.h"

namespace {

using namespace win32;

constexpr RGBColor kRed{0xFFFF, 0, 0};

class GdiBridge : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(32, 32); }
  void TearDown() override {
    DeleteCachedGdiObjects();
    DeleteRotatedTextFont();
    GdiReleasePort(port_);   // the bridge made the port a device context
    nbtest::DisposeTestPort(port_);
  }
  UInt32 Pixel(int16_t h, int16_t v) { return nbtest::PortPixel(port_, h, v) & 0xFFFFFF; }
  GrafPtr port_ = nullptr;
};

TEST_F(GdiBridge, PatternCodesChooseTheBrush) {
  struct Case {
    SInt16 code;
    bool fills;
    UINT style;
    uintptr_t hatch;
  };
  const Case cases[] = {{0, false, 0, 0},          {8, false, 0, 0},           {1, true, BS_SOLID, 0},
                        {9, true, BS_SOLID, 0},    {2, true, BS_HATCHED, HS_BDIAGONAL},
                        {-3, true, BS_HATCHED, HS_CROSS}, {15, true, BS_HATCHED, HS_VERTICAL}};
  for (const Case& c : cases) {
    LOGBRUSH brush{};
    EXPECT_EQ(GdiBrushForPattern(&kRed, c.code, &brush), c.fills) << c.code;
    if (!c.fills) continue;
    EXPECT_EQ(brush.lbStyle, c.style) << c.code;
    EXPECT_EQ(brush.lbHatch, c.hatch) << c.code;
    EXPECT_EQ(brush.lbColor, RGB(255, 0, 0)) << c.code;
  }
  const RGBColor back{0, 0xFFFF, 0};
  RGBBackColor(&back);
  LOGBRUSH brush{};
  ASSERT_TRUE(GdiBrushForPattern(&kRed, -8, &brush));
  EXPECT_EQ(brush.lbColor, RGB(0, 255, 0));   // the background, whatever the colour given
}

TEST_F(GdiBridge, FillsPaintWithTheBrushOrNothing) {
  const Rect r{4, 4, 12, 12};
  ASSERT_EQ(GdiFillRectWithPattern(&kRed, 8, &r), noErr);
  EXPECT_EQ(Pixel(8, 8), 0xFFFFFFu);
  ASSERT_EQ(GdiFillRectWithPattern(&kRed, 9, &r), noErr);
  const UInt32 red = Pixel(8, 8);
  EXPECT_NE(red, 0xFFFFFFu);
  EXPECT_NE(red, 0u);
  const RGBColor back{0, 0, 0xFFFF};
  RGBBackColor(&back);
  const Rect other{16, 16, 24, 24};
  ASSERT_EQ(GdiFillRectWithPattern(&kRed, -8, &other), noErr);
  EXPECT_NE(Pixel(20, 20), red);
  EXPECT_NE(Pixel(20, 20), 0xFFFFFFu);
}

TEST_F(GdiBridge, CirclesReuseThePenAndBrushUntilTheKeyChanges) {
  const Rect r{2, 2, 22, 22};
  GdiFrameOvalOrPie(&r, &kRed, kCircleFilled, 1);
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  GdiCachedObjects(&pen, &brush, nullptr);
  ASSERT_NE(pen, nullptr);
  ASSERT_NE(brush, nullptr);
  GdiFrameOvalOrPie(&r, &kRed, kCircleFilled, 1);
  HPEN again = nullptr;
  HBRUSH againBrush = nullptr;
  GdiCachedObjects(&again, &againBrush, nullptr);
  EXPECT_EQ(again, pen);
  EXPECT_EQ(againBrush, brush);
  const RGBColor blue{0, 0, 0xFFFF};
  GdiFrameOvalOrPie(&r, &blue, kCircleFilled, 1);
  GdiCachedObjects(&again, &againBrush, nullptr);
  LOGPEN logical{};
  ASSERT_GT(GetObjectA(again, sizeof logical, &logical), 0);
  EXPECT_EQ(logical.lopnColor, RGB(0, 0, 255));
  EXPECT_EQ(logical.lopnStyle, UINT(PS_INSIDEFRAME));
  GdiFrameOvalOrPie(&r, &blue, kCircleOutline, 1);
  GdiCachedObjects(nullptr, &againBrush, nullptr);
  EXPECT_EQ(againBrush, nullptr);   // an outline needs no brush
}

TEST_F(GdiBridge, AHalfFilledCircleFillsItsRightHalf) {
  const Rect r{2, 2, 26, 26};
  const RGBColor black{0, 0, 0};
  GdiFrameOvalOrPie(&r, &black, kCircleRightHalfFilled, 1);
  EXPECT_EQ(Pixel(20, 14), 0u) << nbtest::PortAscii(port_);
  EXPECT_EQ(Pixel(8, 14), 0xFFFFFFu) << nbtest::PortAscii(port_);
  EXPECT_EQ(Pixel(2, 14), 0u);   // the outline all round
}

TEST_F(GdiBridge, TheRotatedFontIsMadeOncePerFontAndEscapement) {
  TextFont(0);
  TextSize(12);
  HDC dc = ASI_GetCurrentDC();
  ASSERT_EQ(BeginBoundTextOutput(), noErr);
  SetTextAlign(dc, 1);
  ASSERT_EQ(SelectRotatedTextFont(dc, "Ab", 2, 900, port_), noErr);
  HFONT first = nullptr;
  GdiCachedObjects(nullptr, nullptr, &first);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(SelectRotatedTextFont(dc, "Cd", 2, 900, port_), noErr);
  HFONT second = nullptr;
  GdiCachedObjects(nullptr, nullptr, &second);
  EXPECT_EQ(second, first);
  TextSize(18);
  ASSERT_EQ(BeginBoundTextOutput(), noErr);
  ASSERT_EQ(SelectRotatedTextFont(dc, "Ef", 2, 900, port_), noErr);
  HFONT third = nullptr;
  GdiCachedObjects(nullptr, nullptr, &third);
  LOGFONTA logical{};
  ASSERT_EQ(GetObjectA(third, sizeof logical, &logical), int(sizeof logical));
  EXPECT_EQ(logical.lfEscapement, 900);
  EXPECT_EQ(logical.lfHeight, -18);
  /* 600 bytes go through an allocated buffer; the line breaks are dropped,
     which leaves a text the context draws. */
  const std::string longText = std::string(590, '\r') + "0123456789";
  EXPECT_TRUE(TextOutMacChars(dc, 0, 0, longText.data(), SInt32(longText.size())));
}

/* Axis labels are turned a quarter and drawn one after another, each from
   its own pen position: each must stand beside its pen, not where the
   previous one ended. */
TEST(TurnedText, EachLabelStandsAtItsOwnPen) {
  GrafPtr port = nbtest::NewTestPort(120, 120);
  TextFont(0);
  TextSize(12);
  static const unsigned char kLabel[] = "\x04" "1001";
  const SInt16 width = StringWidth(kLabel);
  FontInfo info{};
  GetFontInfo(&info);
  struct Case {
    SInt16 h, v, angle;
  };
  /* Reading upward the text runs above the pen with its top to the left;
     reading downward it runs below with its top to the right. */
  const Case cases[] = {{20, 100, 270}, {60, 100, 270}, {100, 70, 270}, {20, 10, 90}, {80, 40, 90}};
  for (const Case& c : cases) {
    const Rect all{0, 0, 120, 120};
    EraseRect(&all);
    MoveTo(c.h, c.v);
    BeginRotatedText(kLabel, c.angle);
    const bool up = c.angle == 270;
    const int slack = 2;
    const int left = up ? c.h - info.ascent - slack : c.h - info.descent - slack;
    const int right = up ? c.h + info.descent + slack : c.h + info.ascent + slack;
    const int top = up ? c.v - width - slack : c.v - slack;
    const int bottom = up ? c.v + slack : c.v + width + slack;
    int inked = 0, astray = 0;
    for (int16_t v = 0; v < 120; ++v) {
      for (int16_t h = 0; h < 120; ++h) {
        if ((nbtest::PortPixel(port, h, v) & 0xFFFFFF) == 0xFFFFFF) continue;
        if (h >= left && h <= right && v >= top && v <= bottom) ++inked;
        else ++astray;
      }
    }
    EXPECT_GT(inked, 10) << c.h << "," << c.v << " " << c.angle << "\n" << nbtest::PortAscii(port);
    EXPECT_EQ(astray, 0) << c.h << "," << c.v << " " << c.angle << "\n" << nbtest::PortAscii(port);
  }
  DeleteRotatedTextFont();
  GdiReleasePort(port);
  nbtest::DisposeTestPort(port);
}

TEST(GdiGeometry, RotatedPointsReuseTheirSineAndCosine) {
  RotationRecord r{};
  r.angle = 900;   // a quarter turn, in tenths of a degree
  r.centre = Point{0, 0};
  r.point = Point{0, 10};
  RotatePointAboutCentre(&r);
  EXPECT_EQ(r.angle, -1);
  EXPECT_EQ(r.result.h, 0);
  EXPECT_EQ(r.result.v, -9);   // -10 + 0.5, truncated toward zero
  r.point = Point{10, 0};
  RotatePointAboutCentre(&r);
  EXPECT_EQ(r.result.h, 10);
  EXPECT_EQ(r.result.v, 0);
}

TEST(GdiGeometry, CodePageOfARomanFontFollowsTheMacCharactersSetting) {
  const intptr_t saved = ASI_SystemValue(kSystemValueRead, 24, 0);
  for (intptr_t setting : {intptr_t(0), intptr_t(1)}) {
    ASI_SystemValue(kSystemValueSet, 24, setting);
    SInt16 page = 0;
    ASSERT_EQ(DataSetCodePageFont(0, 12, &page), noErr);
    EXPECT_EQ(page, setting != 0 ? 10000 : 1252);
  }
  ASI_SystemValue(kSystemValueSet, 24, saved);
}

}  // namespace
