// The QuickDraw-to-GDI bridge: the DC a port draws into and swapping a
// metafile DC in, the port's font bound as a Windows font (and recorded),
// Windows fonts for Macintosh fonts, colours, and the special brush with
// which QuickDraw fills paint the same pixels as the GDI brush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/fonts/fonts.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/win32/system_calls.h"
#include "gdi_fixture.h"
#include "support/qd_ascii.h"

namespace {

using namespace win32;

// Issues QuickDraw calls on the current port and checks which GDI DC receives them.
// ASI_GetCurrentDC gives the port's own DC until ASI_SwaphDC puts a metafile DC in its place; text
// binding and drawing then go to the recording until the swap is undone. The port's font is set
// first, SetTextAttributes binds it, and only then is the HFONT read. Special brushes apply to
// fills between SetUseSpecialBrush with a LOGBRUSH and the same call with null. A port that was
// given a DC goes through GdiReleasePort before it is disposed of.
int16_t Geneva() {
  Str255 name = "\x06Geneva";
  int16_t family = 0;
  GetFNum(name, &family);
  return family;
}

class GdiBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nbtest::NewTestPort(16, 16);
    ASSERT_NE(port_, nullptr);
  }
  void TearDown() override {
    GdiReleasePort(port_);
    nbtest::DisposeTestPort(port_);
  }
  GrafPtr port_ = nullptr;
};

TEST_F(GdiBridge, SwappingAMetafileDcInAndBack) {
  HDC own = ASI_GetCurrentDC();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(ASI_GetCurrentDC(), own);
  HDC rec = CreateMetaFileA(nullptr);
  // The swap returns the DC that was current until now, which lets a caller put it back later.
  EXPECT_EQ(ASI_SwaphDC(rec, kSwapWmf), own);
  EXPECT_EQ(ASI_GetCurrentDC(), rec);
  EXPECT_EQ(GdiSwappedKind(), kSwapWmf);
  // Null with kSwapNone brings the port's own DC back; passing the saved handle, as other tests
  // do, has the same result.
  EXPECT_EQ(ASI_SwaphDC(nullptr, kSwapNone), rec);
  EXPECT_EQ(ASI_GetCurrentDC(), own);
  EXPECT_EQ(GdiSwappedKind(), kSwapNone);
  DeleteMetaFile(CloseMetaFile(rec));
  // Another port has a DC of its own.
  GrafPtr other = nbtest::NewTestPort(4, 4);
  // NewTestPort has made the new port current, so this asks for that port's DC. For the same
  // reason port_ is made current again at the end.
  EXPECT_NE(ASI_GetCurrentDC(), own);
  GdiReleasePort(other);
  nbtest::DisposeTestPort(other);
  SetPort(port_);
}

TEST_F(GdiBridge, MacFontsBecomeWindowsFontRecords) {
  int16_t family = Geneva();
  LOGFONTA lf;
  ASSERT_EQ(MacFont2LogFont(family, bold | italic, 10, &lf), noErr);
  // A negative lfHeight is GDI's way of giving the character height rather than the cell height,
  // so size 10 becomes -10.
  EXPECT_EQ(lf.lfHeight, -10);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 0);
  EXPECT_EQ(lf.lfEscapement, 0);
  EXPECT_EQ(lf.lfCharSet, ANSI_CHARSET);
  EXPECT_STREQ(lf.lfFaceName, "Geneva");
  // Size 0 stands for the default font size, while a negative size is refused below.
  ASSERT_EQ(MacFont2LogFont(family, underline, 0, &lf), noErr);
  EXPECT_EQ(lf.lfHeight, -GetDefFontSize());
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfUnderline, 1);
  EXPECT_TRUE(LoadEnumLogFont(family, 0, 12, &lf));
  EXPECT_NE(MacFont2LogFont(family, 0, 12, nullptr), noErr);
  EXPECT_NE(MacFont2LogFont(family, 0, -1, &lf), noErr);
}

TEST_F(GdiBridge, TextAttributesBindThePortFontAndRecordIt) {
  // Nothing has been bound yet, so there is no font to return.
  EXPECT_EQ(ASI_GetBindTextAttributesHFONT(nullptr), nullptr);
  int16_t family = Geneva();
  TextFont(family);
  TextSize(18);
  TextFace(bold);
  HDC rec = CreateMetaFileA(nullptr);
  HDC own = ASI_SwaphDC(rec, kSwapWmf);
  ASSERT_TRUE(SetTextAttributes(1));
  LOGFONTA lf;
  HFONT bound = ASI_GetBindTextAttributesHFONT(&lf);
  ASSERT_NE(bound, nullptr);
  EXPECT_EQ(lf.lfHeight, -18);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, "Geneva");
  // The font is selected into the swapped recording DC, not into the port's own.
  EXPECT_EQ(GetCurrentObject(rec, OBJ_FONT), bound);
  ASI_SwaphDC(own, kSwapNone);
  HMETAFILE mf = CloseMetaFile(rec);
  std::vector<uint8_t> bits = nbtest::WmfBitsOf(mf);
  // The recording holds a CreateFontIndirect (0x02FB) naming the face.
  bool created = false;
  // The 18-byte file header comes first. Each record then starts with its size in 16-bit words,
  // low bytes first, followed by a 16-bit function number: six bytes before the parameters.
  for (size_t at = 18; at + 6 <= bits.size();) {
    size_t words = size_t(bits[at]) | size_t(bits[at + 1]) << 8 | size_t(bits[at + 2]) << 16;
    uint16_t fn = uint16_t(bits[at + 4] | bits[at + 5] << 8);
    // The face name follows 18 bytes of numeric font fields: five 16-bit values and eight single
    // bytes.
    if (fn == 0x02FB) created = std::string(reinterpret_cast<const char*>(&bits[at + 6 + 18]), 6) == "Geneva";
    // A record of size zero would keep the walk on the same spot forever.
    if (words == 0) break;
    at += words * 2;
  }
  EXPECT_TRUE(created);
  DeleteMetaFile(mf);
  // Binding again on the port's own DC replaces the font.
  TextFace(italic);
  ASSERT_TRUE(SetTextAttributes(1));
  ASI_GetBindTextAttributesHFONT(&lf);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  // Passing null asks for the handle alone, without a font record.
  EXPECT_EQ(GetCurrentObject(ASI_GetCurrentDC(), OBJ_FONT), ASI_GetBindTextAttributesHFONT(nullptr));
  EXPECT_FALSE(SetTextAttributes(2));
}

TEST_F(GdiBridge, ColoursPenSizeAndDeviceFacts) {
  RGBColor c = {0xFF00, 0x8080, 0x0101};
  // Only the high byte of each 16-bit component survives: 0xFF00 gives 0xFF, 0x8080 gives 0x80 and
  // 0x0101 gives 0x01.
  EXPECT_EQ(WPALRGB(&c), RGB(0xFF, 0x80, 0x01));
  PenSize(3, 2);
  LONG w = 0, h = 0;
  GetXformPenSize(&w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  LONG x = -7, y = 40;
  XformUpdate();
  XformXY(&x, &y);
  EXPECT_EQ(x, -7);
  EXPECT_EQ(y, 40);
  // Device size and resolution agree with the himetric conversion.
  HDC dc = ASI_GetCurrentDC();
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  // Himetric units are hundredths of a millimetre, so adding 50 and dividing by 100 rounds to
  // whole millimetres: 96 pixels are 2540 units, which gives 25.
  EXPECT_EQ((GdiPixelsToHimetric(GetDeviceCaps(dc, HORZRES)) + 50) / 100, GetDeviceCaps(dc, HORZSIZE));
  EXPECT_EQ((GdiPixelsToHimetric(GetDeviceCaps(dc, VERTRES)) + 50) / 100, GetDeviceCaps(dc, VERTSIZE));
}

TEST_F(GdiBridge, SpecialBrushFillsQuickDrawShapesAsTheGdiBrushDoes) {
  HDC dc = ASI_GetCurrentDC();
  SetBkMode(dc, TRANSPARENT);
  for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
    SCOPED_TRACE(hatch);
    LOGBRUSH lb = {BS_HATCHED, RGB(0, 0, 0), uintptr_t(hatch)};
    HBRUSH brush = CreateBrushIndirect(&lb);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    // Both drawings start from an erased port, because a transparent hatch leaves its gaps
    // untouched and old ink would show through.
    EraseRect(&port_->portRect);
    Ellipse(dc, 1, 1, 15, 13);
    std::string gdi = nbtest::PortAscii(port_);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);

    EraseRect(&port_->portRect);
    SetUseSpecialBrush(&lb, 1, 1);
    EXPECT_TRUE(DidCreateSpecialBrush());
    // A QuickDraw Rect lists top, left, bottom, right, so this is the same box as the Ellipse
    // call's 1, 1, 15, 13.
    Rect r = {1, 1, 13, 15};
    // The black pattern passed here gives way to the special brush; otherwise the oval would come
    // out solid.
    FillOval(&r, &qd.black);
    ClearCurBrush(1);
    EXPECT_FALSE(DidCreateSpecialBrush());
    // ClearCurBrush resets the created flag, but this null call is what returns fills to their own
    // patterns.
    SetUseSpecialBrush(nullptr, 0, 0);
    EXPECT_EQ(nbtest::PortAscii(port_), gdi);
    // Off again: the pattern paints as usual.
    PaintOval(&r);
    EXPECT_EQ(nbtest::PortPixel(port_, 7, 7) & 0xFFFFFF, 0u);
  }
  // Transparent hatches leave what was under the gaps; a null brush paints nothing.
  PaintRect(&port_->portRect);
  // White lines on a black port make the hatch visible: within the 8 x 8 square only row 7 turns
  // white.
  LOGBRUSH lb = {BS_HATCHED, RGB(255, 255, 255), HS_HORIZONTAL};
  SetUseSpecialBrush(&lb, 1, 0);
  EXPECT_FALSE(DidCreateSpecialBrush());
  Rect r = {0, 0, 8, 8};
  PaintRect(&r);
  lb = {BS_NULL, 0, 0};
  SetUseSpecialBrush(&lb, 1, 0);
  // Had this fill painted, it would have blackened the white line in row 7 that the picture still
  // expects.
  FillRect(&port_->portRect, &qd.black);
  SetUseSpecialBrush(nullptr, 0, 0);
  EXPECT_TRUE(nbtest::PortMatches(port_, R"(
    ################
    ################
    ################
    ################
    ################
    ################
    ################
    ........########
    ################
    ################
    ################
    ################
    ################
    ################
    ################
    ################)"));
}

// What the port draws while a metafile DC is swapped in lands in the
// metafile only; played back, it gives the pixels of drawing directly.
TEST_F(GdiBridge, QuickDrawDrawingGoesToTheSwappedMetafile) {
  GrafPtr port = nbtest::NewTestPort(40, 24);
  ASSERT_NE(port, nullptr);
  int16_t family = Geneva();
  // The scene runs twice and has to give the same pixels both times, so it sets the pen, font and
  // position itself before using them.
  auto scene = [&] {
    PenSize(2, 2);
    Rect a = {1, 1, 11, 13};
    FrameRect(&a);
    Rect b = {3, 16, 13, 30};
    PaintOval(&b);
    Rect c = {14, 2, 22, 18};
    LOGBRUSH lb = {BS_HATCHED, RGB(0, 0, 0), HS_CROSS};
    SetUseSpecialBrush(&lb, 1, 0);
    FillRect(&c, &qd.black);
    SetUseSpecialBrush(nullptr, 0, 0);
    Rect d = {14, 24, 20, 40};
    PaintArc(&d, 90, 180);
    PenNormal();
    TextFont(family);
    TextSize(9);
    MoveTo(20, 22);
    Str255 hi = "\x02Hi";
    DrawString(hi);
  };
  scene();
  std::string direct = nbtest::PortAscii(port);
  // Makes sure there is real ink to compare, since two blank ports would match as well.
  ASSERT_GT(std::count(direct.begin(), direct.end(), '#'), 200);
  Point after = port->pnLoc;
  EraseRect(&port->portRect);

  HDC rec = CreateMetaFileA(nullptr);
  HDC own = ASI_SwaphDC(rec, kSwapWmf);
  scene();
  EXPECT_EQ(port->pnLoc.h, after.h);  // text still advances the pen
  EXPECT_EQ(ASI_SwaphDC(own, kSwapNone), rec);
  const std::string blank = nbtest::PortAscii(port);
  // The port was erased before recording, so any mark here would have leaked past the swapped DC.
  EXPECT_EQ(blank.find_first_of("#?"), std::string::npos) << blank;
  HMETAFILE mf = CloseMetaFile(rec);
  ASSERT_NE(mf, nullptr);
  ASSERT_TRUE(PlayMetaFile(ASI_GetCurrentDC(), mf));
  EXPECT_EQ(nbtest::PortAscii(port), direct);
  DeleteMetaFile(mf);
  // Brush and swap ended out of order still leave the port drawing.
  rec = CreateMetaFileA(nullptr);
  ASI_SwaphDC(rec, kSwapEmf);
  LOGBRUSH lb = {BS_SOLID, RGB(0, 0, 0), 0};
  SetUseSpecialBrush(&lb, 1, 0);
  // The swap ends while the special brush set under it is still on; the brush is switched off only
  // afterwards. The solid PaintRect then has to reach the port.
  ASI_SwaphDC(nullptr, kSwapNone);
  SetUseSpecialBrush(nullptr, 0, 0);
  EraseRect(&port->portRect);
  PaintRect(&port->portRect);
  EXPECT_EQ(nbtest::PortPixel(port, 5, 5) & 0xFFFFFF, 0u);
  DeleteMetaFile(CloseMetaFile(rec));
  GdiReleasePort(port);
  nbtest::DisposeTestPort(port);
  SetPort(port_);
}

}  // namespace
