// Pen model, patterns, transfer modes, origins and clipping, checked against
// pictures drawn by hand from the documented QuickDraw rules.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

using nbtest::PortMatches;

class QDDrawing : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(); ASSERT_NE(port_, nullptr); }
  void TearDown() override { nbtest::DisposeTestPort(port_); }
  GrafPtr port_ = nullptr;
};

constexpr char kBlankRows[] = "................\n";

std::string Rows(std::initializer_list<const char*> top) {
  std::string s;
  int n = 0;
  for (const char* row : top) {
    s += *row ? row : "................";
    s += '\n';
    ++n;
  }
  for (; n < 16; ++n) s += kBlankRows;
  return s;
}

TEST_F(QDDrawing, FrameRectLiesInsideWithWidePen) {
  Rect r = {2, 2, 6, 7};
  PenSize(2, 1);
  FrameRect(&r);
  EXPECT_TRUE(PortMatches(port_, Rows({"................",
                                       "................",
                                       "..#####.........",
                                       "..##.##.........",
                                       "..##.##.........",
                                       "..#####........."})));
}

TEST_F(QDDrawing, FrameRectWithTallPenAndARectTooSmallForIt) {
  // A 2 x 3 pen: sides two pixels wide, top and bottom three rows high. The
  // second rectangle (3 x 4) has no inside left and is painted whole.
  PenSize(2, 3);
  Rect r = {1, 1, 9, 8}, small = {10, 10, 14, 13};
  FrameRect(&r);
  FrameRect(&small);
  EXPECT_TRUE(PortMatches(port_, Rows({"",
                                       ".#######........",
                                       ".#######........",
                                       ".#######........",
                                       ".##...##........",
                                       ".##...##........",
                                       ".#######........",
                                       ".#######........",
                                       ".#######........",
                                       "",
                                       "..........###...",
                                       "..........###...",
                                       "..........###...",
                                       "..........###..."})));
}

TEST_F(QDDrawing, LineCoversUnionOfPenRectangles) {
  MoveTo(1, 0);
  LineTo(6, 0);  // one-pixel pen: columns 1..6 of row 0
  PenSize(3, 2);
  MoveTo(8, 1);
  LineTo(10, 3);  // corners (8,1) (9,2) (10,3), each pen 3 wide and 2 high
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 10);
  EXPECT_EQ(pen.v, 3);
  EXPECT_TRUE(PortMatches(port_, Rows({".######.........",
                                       "........###.....",
                                       "........####....",
                                       ".........####...",
                                       "..........###..."})));
}

TEST_F(QDDrawing, HiddenPenDrawsNothingButStillMoves) {
  HidePen();
  HidePen();
  ShowPen();  // still hidden: the counter is -1
  MoveTo(0, 0);
  LineTo(15, 15);
  Rect r = {0, 0, 16, 16};
  PaintRect(&r);
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 15);
  EXPECT_EQ(pen.v, 15);
  EXPECT_TRUE(PortMatches(port_, Rows({})));
  ShowPen();
  Line(-15, 0);
  EXPECT_TRUE(PortMatches(port_, Rows({"", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                                       "################"})));
}

TEST_F(QDDrawing, PatternsStayAlignedToTheBufferWhenTheOriginMoves) {
  Pattern pat;
  StuffHex(&pat, reinterpret_cast<const unsigned char*>("\x10" "AA55AA55AA55AA55"));
  SetOrigin(3, 2);
  FillRect(&port_->portRect, &pat);
  std::string checker;
  for (int y = 0; y < 16; ++y) checker += y % 2 ? ".#.#.#.#.#.#.#.#\n" : "#.#.#.#.#.#.#.#.\n";
  EXPECT_TRUE(PortMatches(port_, checker));
  // Local (3, 2) is now the buffer's top-left pixel.
  Rect local = {2, 3, 4, 7};
  EraseRect(&local);
  Point pt = {2, 3};
  LocalToGlobal(&pt);
  EXPECT_EQ(pt.h, 0);
  EXPECT_EQ(pt.v, 0);
  port_->globalOffset = Point{100, 40};  // a window placed at (40, 100)
  pt = Point{2, 3};
  LocalToGlobal(&pt);
  EXPECT_EQ(pt.h, 40);
  EXPECT_EQ(pt.v, 100);
  GlobalToLocal(&pt);
  EXPECT_EQ(pt.h, 3);
  EXPECT_EQ(pt.v, 2);
  std::string expected = checker;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) expected[size_t(y * 17 + x)] = '.';
  EXPECT_TRUE(PortMatches(port_, expected));
}

TEST_F(QDDrawing, ClipRegionStaysPutWhenTheOriginMoves) {
  Rect clip = {0, 0, 16, 16};
  ClipRect(&clip);
  SetOrigin(8, 0);
  EXPECT_EQ(port_->portRect.left, 8);
  EXPECT_EQ((**port_->visRgn).rgnBBox.left, 8);
  EXPECT_EQ((**port_->clipRgn).rgnBBox.left, 0);
  PaintRect(&port_->portRect);  // local 8..24 meets the clip in 8..16: buffer 0..7
  std::string expected;
  for (int y = 0; y < 16; ++y) expected += "########........\n";
  EXPECT_TRUE(PortMatches(port_, expected));
}

struct DrawModeCase {
  int16_t mode;
  const char* evenRow;  // pattern row all ones
  const char* oddRow;   // pattern row all zeros
};

TEST_F(QDDrawing, EveryPenModeCombinesPatternAndPixels) {
  // Destination: left half black. Pattern: even rows set, odd rows clear.
  const DrawModeCase cases[] = {
      {patCopy, "################", "................"},
      {patOr, "################", "########........"},
      {patXor, "........########", "########........"},
      {patBic, "................", "########........"},
      {notPatCopy, "................", "################"},
      {notPatOr, "########........", "################"},
      {notPatXor, "########........", "........########"},
      {notPatBic, "########........", "................"},
      {srcCopy, "################", "................"},
      {srcOr, "################", "########........"},
      {srcXor, "........########", "########........"},
      {srcBic, "................", "########........"},
  };
  Pattern stripes;
  StuffHex(&stripes, reinterpret_cast<const unsigned char*>("\x10" "FF00FF00FF00FF00"));
  Rect left = {0, 0, 16, 8};
  for (const DrawModeCase& c : cases) {
    EraseRect(&port_->portRect);
    PenNormal();
    PaintRect(&left);
    PenPat(&stripes);
    PenMode(c.mode);
    PaintRect(&port_->portRect);
    std::string expected;
    for (int y = 0; y < 16; ++y) expected += std::string(y % 2 ? c.oddRow : c.evenRow) + "\n";
    EXPECT_TRUE(PortMatches(port_, expected)) << "mode " << c.mode;
  }
}

TEST_F(QDDrawing, XorDrawnTwiceRestoresThePixels) {
  Rect r = {3, 3, 9, 12};
  PaintOval(&r);
  std::string before = nbtest::PortAscii(port_);
  PenMode(patXor);
  PenSize(2, 2);
  MoveTo(0, 0);
  LineTo(14, 11);
  Rect box = {1, 5, 14, 10};
  FrameRect(&box);
  InvertRect(&box);
  InvertRect(&box);
  FrameRect(&box);
  MoveTo(0, 0);
  LineTo(14, 11);
  EXPECT_EQ(nbtest::PortAscii(port_), before);
}

TEST_F(QDDrawing, PaintRectInPatXorTwiceRestoresThePixels) {
  // Left half black; the gray pattern (AA, 55, ...) sets even columns on even
  // rows and odd columns on odd rows, counted from the buffer's corner.
  Rect left = {0, 0, 16, 8}, r = {0, 4, 4, 12};
  PaintRect(&left);
  PenPat(&qd.gray);
  PenMode(patXor);
  PaintRect(&r);
  EXPECT_TRUE(PortMatches(port_, Rows({"####.#.##.#.....",
                                       "#####.#..#.#....",
                                       "####.#.##.#.....",
                                       "#####.#..#.#....",
                                       "########........", "########........",
                                       "########........", "########........",
                                       "########........", "########........",
                                       "########........", "########........",
                                       "########........", "########........",
                                       "########........", "########........"})));
  PaintRect(&r);
  std::string halves;
  for (int y = 0; y < 16; ++y) halves += "########........\n";
  EXPECT_TRUE(PortMatches(port_, halves));
}

TEST_F(QDDrawing, ColoursFillWithForeAndBackground) {
  RGBColor red = {0xFFFF, 0, 0}, blue = {0, 0, 0xFFFF};
  RGBForeColor(&red);
  RGBBackColor(&blue);
  Rect r = {0, 0, 2, 2};
  PaintRect(&r);
  Rect e = {0, 2, 2, 4};
  EraseRect(&e);
  EXPECT_EQ(nbtest::PortPixel(port_, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(nbtest::PortPixel(port_, 3, 1), 0xFF0000FFu);
  RGBColor got;
  GetForeColor(&got);
  EXPECT_EQ(got.red, 0xFFFF);
  ForeColor(greenColor);
  GetForeColor(&got);
  EXPECT_EQ(got.green, 0xFFFF);
  EXPECT_EQ(got.red, 0);
  PaintRect(&r);
  EXPECT_EQ(nbtest::PortPixel(port_, 1, 1), 0xFF00FF00u);
}

}  // namespace

namespace {

TEST(QDThinLines, ShortcutPicksTheSamePixelsAsTheGeneralPen) {
  GrafPtr port = nbtest::NewTestPort(40, 40);
  ASSERT_NE(port, nullptr);
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return int16_t(int((seed >> 16) % 50u) - 5);  // some ends fall outside the port
  };
  std::vector<std::array<int16_t, 4>> lines(200);
  for (auto& l : lines) l = {next(), next(), next(), next()};
  auto draw = [&] {
    EraseRect(&port->portRect);
    PenMode(patXor);
    for (const auto& l : lines) {
      MoveTo(l[0], l[1]);
      LineTo(l[2], l[3]);
    }
  };
  draw();  // rectangular clip: the one-pixel shortcut
  std::string shortcut = nbtest::PortAscii(port);
  RgnHandle clip = NewRgn(), far = NewRgn();
  SetRectRgn(clip, -100, -100, 100, 100);
  SetRectRgn(far, 200, 200, 201, 201);
  UnionRgn(clip, far, clip);  // same pixels, but not a rectangle
  SetClip(clip);
  draw();
  EXPECT_EQ(nbtest::PortAscii(port), shortcut);
  DisposeRgn(clip);
  DisposeRgn(far);
  nbtest::DisposeTestPort(port);
}

}  // namespace
