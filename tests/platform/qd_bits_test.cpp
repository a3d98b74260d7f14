// CopyBits from 1-bit, indexed and 32-bit images, with modes, scaling, masks
// and overlap; ScrollRect with its erased strip and update region.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

using nbtest::PortMatches;

class QDBits : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(); ASSERT_NE(port_, nullptr); }
  void TearDown() override { nbtest::DisposeTestPort(port_); }
  GrafPtr port_ = nullptr;
};

std::string WithBlankRows(const std::string& top) {
  std::string s = top;
  while (std::count(s.begin(), s.end(), '\n') < 16) s += "................\n";
  return s;
}

struct ModeCase {
  int16_t mode;
  const char* row0;
  const char* row1;
};

TEST_F(QDBits, OneBitSourceUnderEachMode) {
  // Source rows ####.... and ..####..; destination columns 0..3 black.
  uint8_t bits[2] = {0xF0, 0x3C};
  BitMap src = {reinterpret_cast<Ptr>(bits), 1, {0, 0, 2, 8}};
  Rect srcRect = {0, 0, 2, 8}, dstRect = {0, 0, 2, 8};
  const ModeCase cases[] = {
      {srcCopy, "####............", "..####.........."},
      {srcOr, "####............", "######.........."},
      {srcXor, "................", "##..##.........."},
      {srcBic, "................", "##.............."},
      {notSrcCopy, "....####........", "##....##........"},
      {transparent, "####............", "######.........."},
  };
  Rect pre = {0, 0, 2, 4};
  for (const ModeCase& c : cases) {
    EraseRect(&port_->portRect);
    PaintRect(&pre);
    CopyBits(&src, &port_->portBits, &srcRect, &dstRect, c.mode, nullptr);
    EXPECT_TRUE(PortMatches(port_, WithBlankRows(std::string(c.row0) + "\n" + c.row1 + "\n")))
        << "mode " << c.mode;
  }
}

TEST_F(QDBits, ScalesNearestPixelAndHonoursTheMask) {
  uint8_t bits[2] = {0x80, 0x40};  // #. over .#
  BitMap src = {reinterpret_cast<Ptr>(bits), 1, {0, 0, 2, 2}};
  Rect srcRect = {0, 0, 2, 2}, dstRect = {1, 1, 5, 5};
  CopyBits(&src, &port_->portBits, &srcRect, &dstRect, srcCopy, nullptr);
  RgnHandle mask = NewRgn();
  SetRectRgn(mask, 10, 0, 12, 16);  // only columns 10 and 11
  Rect wide = {0, 8, 4, 16};
  CopyBits(&src, &port_->portBits, &srcRect, &wide, srcCopy, mask);
  DisposeRgn(mask);
  // Scaled 2x2 into 8x4, each source pixel covers 4 columns and 2 rows;
  // the mask keeps columns 10 and 11 of the upper-left source pixel's block.
  EXPECT_TRUE(PortMatches(port_, WithBlankRows("..........##....\n"
                                               ".##.......##....\n"
                                               ".##.............\n"
                                               "...##...........\n"
                                               "...##...........\n")));
}

TEST_F(QDBits, OverlappingCopyWithinOnePortReadsTheOriginalPixels) {
  Rect pre = {0, 0, 16, 4};
  PaintRect(&pre);
  Rect srcRect = {0, 0, 16, 8}, dstRect = {0, 2, 16, 10};
  CopyBits(&port_->portBits, &port_->portBits, &srcRect, &dstRect, srcCopy, nullptr);
  std::string expected;
  for (int y = 0; y < 16; ++y) expected += "######..........\n";
  EXPECT_TRUE(PortMatches(port_, expected));
}

TEST_F(QDBits, ColourSourcesAndTransparentMode) {
  // A 4-bit icon row: index 1 black, index 0 white, index 2 red.
  Handle table = NewHandleClear(sizeof(ColorTable) + 2 * sizeof(ColorSpec));
  ColorTable* ct = reinterpret_cast<ColorTable*>(*table);
  ct->ctSize = 2;
  ColorSpec* specs = ct->ctTable;
  specs[0].rgb = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  specs[1].rgb = RGBColor{0, 0, 0};
  specs[2].rgb = RGBColor{0xFFFF, 0, 0};
  uint8_t pixels[2] = {0x10, 0x21};  // 1 0 2 1
  PixMap pm = {};
  pm.baseAddr = reinterpret_cast<Ptr>(pixels);
  pm.rowBytes = int16_t(kPixMapFlag | 2);
  pm.bounds = Rect{0, 0, 1, 4};
  pm.pixelSize = 4;
  pm.pmTable = reinterpret_cast<CTabHandle>(table);
  Rect all = {0, 0, 16, 16};
  PaintRect(&all);
  Rect srcRect = {0, 0, 1, 4}, dstRect = {0, 0, 1, 4};
  CopyBits(reinterpret_cast<BitMap*>(&pm), &port_->portBits, &srcRect, &dstRect, transparent, nullptr);
  // White (the background colour) is left out; black and red are copied.
  EXPECT_EQ(nbtest::PortPixel(port_, 0, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(nbtest::PortPixel(port_, 1, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(nbtest::PortPixel(port_, 2, 0) & 0xFFFFFF, 0xFF0000u);
  Rect row1 = {1, 0, 2, 4};
  CopyBits(reinterpret_cast<BitMap*>(&pm), &port_->portBits, &srcRect, &row1, srcCopy, nullptr);
  EXPECT_EQ(nbtest::PortPixel(port_, 1, 1) & 0xFFFFFF, 0xFFFFFFu);
  DisposeHandle(table);

  // From one 32-bit port into another.
  GWorldPtr other = nullptr;
  Rect bounds = {0, 0, 4, 4};
  ASSERT_EQ(NewGWorld(&other, 32, &bounds, nullptr, nullptr, 0), noErr);
  SetPort(other);
  Rect dot = {1, 1, 2, 2};
  PaintRect(&dot);
  SetPort(port_);
  EraseRect(&all);
  Rect to = {8, 8, 12, 12};
  CopyBits(&other->portBits, &port_->portBits, &bounds, &to, srcCopy, nullptr);
  DisposeGWorld(other);
  EXPECT_EQ(nbtest::PortPixel(port_, 9, 9) & 0xFFFFFF, 0u);
  EXPECT_EQ(nbtest::PortPixel(port_, 8, 8) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(QDBits, ScrollRectMovesErasesAndReportsTheStrip) {
  Rect bar = {0, 1, 8, 2}, line = {6, 0, 7, 8}, outside = {0, 8, 1, 9}, far = {12, 12, 13, 13};
  PaintRect(&bar);
  PaintRect(&line);
  PaintRect(&outside);
  PaintRect(&far);
  Rect area = {0, 0, 8, 8};
  RgnHandle update = NewRgn();
  ScrollRect(&area, 2, 1, update);
  EXPECT_TRUE(PortMatches(port_, WithBlankRows("........#.......\n"
                                               "...#............\n"
                                               "...#............\n"
                                               "...#............\n"
                                               "...#............\n"
                                               "...#............\n"
                                               "...#............\n"
                                               "..######........\n"
                                               "................\n"
                                               "................\n"
                                               "................\n"
                                               "................\n"
                                               "............#...\n")));
  RgnHandle strip = NewRgn(), left = NewRgn();
  SetRectRgn(strip, 0, 0, 8, 1);
  SetRectRgn(left, 0, 0, 2, 8);
  UnionRgn(strip, left, strip);
  EXPECT_TRUE(EqualRgn(update, strip));
  DisposeRgn(update);
  DisposeRgn(strip);
  DisposeRgn(left);
}

TEST_F(QDBits, PlotIconScalesTheIconIntoItsRectangle) {
  Handle icon = NewHandleClear(128);
  for (int row = 0; row < 16; ++row) (*icon)[row * 4] = char(0xFF);  // upper-left 8 x 16 block
  Rect half = {0, 0, 16, 16};
  PlotIcon(&half, icon);
  std::string expected;
  for (int y = 0; y < 16; ++y) expected += y < 8 ? "####............\n" : "................\n";
  EXPECT_TRUE(PortMatches(port_, expected));
  SetHandleSize(icon, 100);  // too short to be an icon: nothing drawn
  EraseRect(&port_->portRect);
  PlotIcon(&half, icon);
  EXPECT_EQ(nbtest::PortPixel(port_, 0, 0), 0xFFFFFFFFu);
  DisposeHandle(icon);
}

}  // namespace
