// Memory DCs and bitmaps: drawing into a bitmap, blitting it to a port and
// back (the off-screen metafile route), stretching, reading it as a DIB,
// and the refusals that keep a bitmap from being torn or freed while used.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

using namespace win32;
using nbtest::PortMatches;

// Draws into bitmaps selected in mem_, copies pixels between them and an 8 x 8 port through
// screen_, and compares the port with ASCII pictures in which # is ink. The fixture makes the port
// before the DCs and tears down in reverse, because screen_ draws into that port. A bitmap belongs
// to a DC from SelectObject until the previous object is selected back, and DeleteObject refuses
// it in between. That is why the tests keep the old handle and restore it before they delete the
// bitmap.
class GdiBitmaps : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nbtest::NewTestPort(8, 8);
    ASSERT_NE(port_, nullptr);
    screen_ = GdiCreatePortDC(port_);
    mem_ = CreateCompatibleDC(screen_);
    ASSERT_NE(screen_, nullptr);
    ASSERT_NE(mem_, nullptr);
  }
  void TearDown() override {
    DeleteDC(mem_);
    DeleteDC(screen_);
    nbtest::DisposeTestPort(port_);
  }
  // These start null because gtest still runs TearDown when an ASSERT ends SetUp early.
  GrafPtr port_ = nullptr;
  HDC screen_ = nullptr;
  HDC mem_ = nullptr;
};

// With the null pen only the brush's interior is painted: columns l to r - 1 and rows t to b - 1.
// So 0, 0, 2, 3 gives ink two pixels wide and three high. The previous pen and brush go back in,
// leaving the DC as it was.
void FillBlack(HDC dc, int l, int t, int r, int b) {
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, l, t, r, b);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

TEST_F(GdiBitmaps, DrawingInABitmapBlitsToThePortAndBack) {
  HBITMAP bm = CreateCompatibleBitmap(screen_, 4, 3);
  ASSERT_NE(bm, nullptr);
  HGDIOBJ old = SelectObject(mem_, bm);
  ASSERT_NE(old, nullptr);
  FillBlack(mem_, 0, 0, 2, 3);
  // The bitmap's ink in columns 0 and 1 lands in port columns 3 and 4, rows 2 to 4.
  EXPECT_TRUE(BitBlt(screen_, 3, 2, 4, 3, mem_, 0, 0, SRCCOPY));
  EXPECT_TRUE(PortMatches(port_, R"(
    ........
    ........
    ...##...
    ...##...
    ...##...
    ........
    ........
    ........)"));
  // Screen to bitmap: the area around (4, 1) comes into the bitmap's (0, 0).
  EXPECT_TRUE(BitBlt(mem_, 0, 0, 4, 3, screen_, 4, 1, SRCCOPY));
  // The copy read port rows 1 to 3 from column 4 on. Row 1 was blank there, so bitmap pixel (0, 0)
  // lost its earlier ink, while (0, 1) and (0, 2) took the ink of rows 2 and 3. Written back at
  // row 5, they show in rows 6 and 7.
  EXPECT_TRUE(BitBlt(screen_, 0, 5, 4, 3, mem_, 0, 0, SRCCOPY));
  EXPECT_TRUE(PortMatches(port_, R"(
    ........
    ........
    ...##...
    ...##...
    ...##...
    ........
    #.......
    #.......)"));
  EXPECT_EQ(SelectObject(mem_, old), bm);
  EXPECT_TRUE(DeleteObject(bm));
}

TEST_F(GdiBitmaps, StretchBltScalesAndTheClipBoundsTheCopy) {
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 2, 2);
  HGDIOBJ old = SelectObject(mem_, bm);
  FillBlack(mem_, 0, 0, 1, 1);
  FillBlack(mem_, 1, 1, 2, 2);
  RgnHandle clip = NewRgn();
  // The clip ends above row 6, so the lower right block, which would fill rows 4 to 7, shows only
  // rows 4 and 5.
  SetRectRgn(clip, 0, 0, 8, 6);
  SetClip(clip);
  // SetClip copies the region into the port, so the handle can go at once.
  DisposeRgn(clip);
  EXPECT_TRUE(StretchBlt(screen_, 0, 0, 8, 8, mem_, 0, 0, 2, 2, SRCCOPY));
  EXPECT_TRUE(PortMatches(port_, R"(
    ####....
    ####....
    ####....
    ####....
    ....####
    ....####
    ........
    ........)"));
  // Far larger than the port: only the clip's pixels are visited.
  EXPECT_TRUE(StretchBlt(screen_, 0, 0, 30000, 30000, mem_, 0, 0, 2, 2, SRCCOPY));
  // Each source pixel now covers 15000 port pixels a side, so all 8 x 6 clipped pixels come from
  // the black source pixel (0, 0).
  EXPECT_TRUE(PortMatches(port_, R"(
    ########
    ########
    ########
    ########
    ########
    ########
    ........
    ........)"));
  ClipRect(&port_->portRect);
  SelectObject(mem_, old);
  DeleteObject(bm);
}

TEST_F(GdiBitmaps, TheDestinationMappingPlacesTheCopy) {
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 2, 2);
  HGDIOBJ old = SelectObject(mem_, bm);
  FillBlack(mem_, 0, 0, 2, 2);
  // The viewport origin moves the destination's logical (0, 0) to pixel (5, 1); the source
  // coordinates belong to mem_ and do not move.
  SetViewportOrgEx(screen_, 5, 1, nullptr);
  EXPECT_TRUE(BitBlt(screen_, 0, 0, 2, 2, mem_, 0, 0, SRCCOPY));
  EXPECT_TRUE(PortMatches(port_, R"(
    ........
    .....##.
    .....##.
    ........
    ........
    ........
    ........
    ........)"));
  SelectObject(mem_, old);
  DeleteObject(bm);
}

TEST_F(GdiBitmaps, GetDIBitsGivesBottomUpPaddedRows) {
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 3, 2);
  HGDIOBJ old = SelectObject(mem_, bm);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldBrush = SelectObject(mem_, red);
  SelectObject(mem_, GetStockObject(NULL_PEN));
  Rectangle(mem_, 0, 0, 1, 1);  // top-left red
  SelectObject(mem_, oldBrush);
  DeleteObject(red);
  // Deselect first: GetDIBits expects a bitmap that no DC holds.
  SelectObject(mem_, old);

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 3;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  // With null bits the call only fills in the header, including biSizeImage.
  ASSERT_NE(GetDIBits(screen_, bm, 0, 2, nullptr, &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.bmiHeader.biSizeImage, 24u);  // two rows of 9 bytes padded to 12
  // The 0xAA filler shows that the padding bytes are really written as zero, not skipped.
  std::vector<uint8_t> bits(24, 0xAA);
  EXPECT_EQ(GetDIBits(screen_, bm, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2);
  const std::vector<uint8_t> expect = {
      255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0,  // bottom row first
      0,   0,   255, 255, 255, 255, 255, 255, 255, 0, 0, 0,  // blue, green, red
  };
  EXPECT_EQ(bits, expect);
  // Start past the end, a different width, or a format we do not write.
  EXPECT_EQ(GetDIBits(screen_, bm, 2, 1, bits.data(), &info, DIB_RGB_COLORS), 0);
  BITMAPINFO wrong = info;
  wrong.bmiHeader.biWidth = 4;
  EXPECT_EQ(GetDIBits(screen_, bm, 0, 2, bits.data(), &wrong, DIB_RGB_COLORS), 0);
  wrong = info;
  wrong.bmiHeader.biBitCount = 8;
  EXPECT_EQ(GetDIBits(screen_, bm, 0, 2, bits.data(), &wrong, DIB_RGB_COLORS), 0);

  BITMAP desc = {};
  EXPECT_EQ(GetObjectA(bm, sizeof desc, &desc), int(sizeof desc));
  EXPECT_EQ(desc.bmWidth, 3);
  EXPECT_EQ(desc.bmHeight, 2);
  EXPECT_EQ(desc.bmBitsPixel, 32);
  DeleteObject(bm);
}

TEST_F(GdiBitmaps, RefusalsKeepBitmapsWhole) {
  struct Size {
    int w, h;
  };
  for (Size s : {Size{0, 4}, Size{4, -1}, Size{kMaxBitmapSide + 1, 1}, Size{8192, 8192}})
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, s.w, s.h), nullptr) << s.w << " x " << s.h;
  // Read once after the loop, so this is the error left by the last size, 8192 x 8192.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  HBITMAP bm = CreateCompatibleBitmap(nullptr, 2, 2);
  HGDIOBJ old = SelectObject(mem_, bm);
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bm), nullptr);  // one DC at a time
  EXPECT_EQ(SelectObject(screen_, bm), nullptr);  // only memory DCs hold bitmaps
  EXPECT_FALSE(DeleteObject(bm));                 // still selected
  EXPECT_FALSE(BitBlt(screen_, 0, 0, 2, 2, mem_, 0, 0, 0x00EE0086));  // not SRCCOPY
  HDC rec = CreateMetaFileA(nullptr);
  EXPECT_FALSE(BitBlt(rec, 0, 0, 2, 2, mem_, 0, 0, SRCCOPY));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // CloseMetaFile ends the recording DC, so rec needs no DeleteDC; the metafile it returns is the
  // caller's to delete.
  DeleteMetaFile(CloseMetaFile(rec));
  SelectObject(mem_, old);
  EXPECT_TRUE(DeleteObject(bm));
  DeleteDC(other);
}

}  // namespace
