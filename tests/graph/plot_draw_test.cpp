/*
** Plot markers drawn as pixel pictures, the marker rectangle, the polygon
** cache, the caller's colours kept, bar outlines and styled lines; and the
** rules that pick pens, axis kinds and the markers, patterns and colours
** of a split variable's levels.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data_types.h"
#include "data_variables.h"
#include "finger.h"
#include "graphs.h"
#include "platform/memory/memory.h"
#include "plot_drawing.h"
#include "plots.h"
#include "support/qd_ascii.h"
#include "value_text.h"
#include "tests/dataset/dataset_fixture.h"
#include "variables.h"

namespace {

// Converts to 16.16 fixed point: 3.5 becomes 3.5 * 65536 = 229376. The cast drops any remaining
// fraction.
constexpr Fixed Fx(double v) { return Fixed(v * 65536.0); }
const RGBColor kBlack{0, 0, 0};
const RGBColor kRed{0xFFFF, 0, 0};
// Twelve rows of twelve pixels, the size of the port that PlotDraw::SetUp makes.
const char* const kBlank = R"(
  ............
  ............
  ............
  ............
  ............
  ............
  ............
  ............
  ............
  ............
  ............
  ............)";

bool SameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// The plot pen and its cached marker polygon outlive a single draw, so they are reset before and
// after each test. Otherwise a polygon cached by one test could be reused by the next and change
// what the cache test sees.
class PlotDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    // The drawing calls below name no port. They rely on this one being the current port, and the
    // checks read the pixels back from it.
    port_ = nbtest::NewTestPort(12, 12);
    ResetPlotPen();
  }
  void TearDown() override {
    ResetPlotPen();
    nbtest::DisposeTestPort(port_);
  }
  /* A black marker of a kind and size centred on (6, 6). */
  static Rect Marker(SInt32 kind, double size, UInt8 erase = 0) {
    // The size is half the marker's width, so a size of 3 centred on 6 covers rows and columns 3
    // to 8. The argument after erase is the kept pen flag; at 0 the style's own colour is used.
    const SymbolStyle style{kind, Fx(size), kBlack};
    Rect drawn;
    DrawPlotSymbol(Fx(6), Fx(6), erase, 0, &style, &drawn);
    return drawn;
  }
  GrafPtr port_ = nullptr;
};

TEST_F(PlotDraw, EachMarkerKindDrawsItsPicture) {
  struct Case {
    SInt32 kind;
    double size;
    const char* picture;
  };
  // Dots are white pixels and hash signs are drawn ones. The sizes are picked so that both pen
  // widths, the odd full size and the single pixel case each occur.
  const Case cases[] = {
      {kMarkerOpenSquare, 3.0, R"(
        ............
        ............
        ............
        ...######...
        ...#....#...
        ...#....#...
        ...#....#...
        ...#....#...
        ...######...
        ............
        ............
        ............)"},
      /* full 6: a 2-pixel pen, strokes of 4 from 2 in */
      {kMarkerPlus, 3.0, R"(
        ............
        ............
        ............
        .....##.....
        .....##.....
        ...######...
        ...######...
        .....##.....
        .....##.....
        ............
        ............
        ............)"},
      /* full 7 draws as 6 */
      {kMarkerPlus, 3.5, R"(
        ............
        ............
        ............
        .....##.....
        .....##.....
        ...######...
        ...######...
        .....##.....
        .....##.....
        ............
        ............
        ............)"},
      /* full 4: a 1-pixel pen, strokes of 2 */
      {kMarkerPlus, 2.0, R"(
        ............
        ............
        ............
        ............
        .....#......
        ....###.....
        .....#......
        ............
        ............
        ............
        ............
        ............)"},
      /* a 2-pixel pen moves the cross up and left by 1 */
      {kMarkerCross, 3.0, R"(
        ............
        ............
        ..##....##..
        ..###..###..
        ...######...
        ....####....
        ....####....
        ...######...
        ..###..###..
        ..##....##..
        ............
        ............)"},
      /* a 1-pixel pen runs one pixel past the corners */
      {kMarkerCross, 2.0, R"(
        ............
        ............
        ............
        .........#..
        ....#...#...
        .....#.#....
        ......#.....
        .....#.#....
        ....#...#...
        .........#..
        ............
        ............)"},
      /* polygons sit one pixel up and left of the rectangle */
      {kMarkerOpenTriangleUp, 3.0, R"(
        ............
        ............
        .....#......
        ....#.#.....
        ....#.#.....
        ...#...#....
        ...#...#....
        ..#######...
        ............
        ............
        ............
        ............)"},
      {kMarkerOpenDiamond, 3.0, R"(
        ............
        ............
        .....#......
        ....#.#.....
        ...#...#....
        ..#.....#...
        ...#...#....
        ....#.#.....
        .....#......
        ............
        ............
        ............)"},
      {kMarkerOpenTriangleDown, 3.0, R"(
        ............
        ............
        ..#######...
        ...#...#....
        ...#...#....
        ....#.#.....
        ....#.#.....
        .....#......
        ............
        ............
        ............
        ............)"},
      /* the bar is not moved with the diamond */
      {kMarkerBarredDiamond, 3.0, R"(
        ............
        ............
        .....#......
        ....#.#.....
        ...#...#....
        ..#######...
        ...#...#....
        ....#.#.....
        .....#......
        ............
        ............
        ............)"},
      {kMarkerCrossedSquare, 3.0, R"(
        ............
        ............
        ............
        ...######...
        ...##..##...
        ...#.##.#...
        ...#.##.#...
        ...##..##...
        ...######...
        ............
        ............
        ............)"},
      {kMarkerThickSquare, 3.0, R"(
        ............
        ............
        ............
        ...######...
        ...######...
        ...##..##...
        ...##..##...
        ...######...
        ...######...
        ............
        ............
        ............)"},
      {kMarkerFilledSquare, 2.0, R"(
        ............
        ............
        ............
        ............
        ....####....
        ....####....
        ....####....
        ....####....
        ............
        ............
        ............
        ............)"},
      /* size 0.5 is one pixel whatever the kind */
      {kMarkerOpenDiamond, 0.5, R"(
        ............
        ............
        ............
        ............
        ............
        ............
        ......#.....
        ............
        ............
        ............
        ............
        ............)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size);
    // The cases share one port, so without this the pixels of the previous marker would be
    // compared with the next picture.
    EraseRect(&port_->portRect);
    Marker(c.kind, c.size);
    EXPECT_TRUE(nbtest::PortMatches(port_, c.picture));
  }
}

// A marker label is a number drawn with its own decimals, or a text drawn
// as it stands (a control chart writes the tests a point failed, "1, 3");
// a missing value draws nothing.
TEST(PlotMarkerLabels, NumbersAndTextsAreDrawnAndMissingValuesAreNot) {
  // The first byte is the length of the text, 4. The literal is in two parts because a hex escape
  // takes in all hex digits after it, and the 1 that follows would become part of the length.
  static const unsigned char kFailed[] = "\x04" "1, 3";
  Finger text;
  ClearFinger(&text);
  text.type = kTextType;
  // The value field holds the address of the text, so the characters must outlive the Finger. They
  // are static for that reason.
  const unsigned char* pointer = kFailed;
  std::memcpy(text.value, &pointer, sizeof pointer);
  Finger number;
  ClearFinger(&number);
  number.type = kDoubleType;
  const double seven = 7;
  std::memcpy(number.value, &seven, sizeof seven);
  // A missing text keeps the text type and has a null pointer in place of the address.
  Finger missingText = text;
  const unsigned char* none = nullptr;
  std::memcpy(missingText.value, &none, sizeof none);
  struct Case {
    const char* what;
    Finger label;
    bool drawn;
  } cases[] = {{"a text", text, true}, {"a number", number, true}, {"a missing text", missingText, false}};
  for (const Case& c : cases) {
    // A new port for each case, so black pixels can only come from the label of that case.
    GrafPtr port = nbtest::NewTestPort(40, 20);
    Handle values = NewHandle(Size(sizeof(Finger)));
    ASSERT_NE(values, nullptr);
    std::memcpy(*values, &c.label, sizeof c.label);
    PlotDrawContext context{};
    // Columns count from 1, so this picks the first and only value in the handle.
    context.markerColumn = 1;
    PlotDrawMarkerString(2, 15, values, &context, 1);
    // Looks for a single black pixel anywhere in the port. The mask leaves out the top byte of the
    // pixel and compares the three colour bytes.
    bool any = false;
    for (SInt16 v = 0; v < 20; ++v)
      for (SInt16 h = 0; h < 40; ++h) any = any || (nbtest::PortPixel(port, h, v) & 0xFFFFFF) == 0;
    EXPECT_EQ(any, c.drawn) << c.what << nbtest::PortAscii(port);
    PlotEndDrawing(&context);
    DisposeHandle(values);
    nbtest::DisposeTestPort(port);
  }
}

/* Thousands of labelled points: a label that would cover one drawn before
   it in the pass is left out, one clear of them is drawn, and a new pass
   starts with no label taken. */
TEST(PlotMarkerLabels, ALabelOverAnEarlierOneIsLeftOut) {
  static const unsigned char kFailed[] = "\x04" "1, 3";
  Finger text;
  ClearFinger(&text);
  text.type = kTextType;
  const unsigned char* pointer = kFailed;
  std::memcpy(text.value, &pointer, sizeof pointer);
  GrafPtr port = nbtest::NewTestPort(80, 20);
  Handle values = NewHandle(Size(sizeof(Finger)));
  ASSERT_NE(values, nullptr);
  std::memcpy(*values, &text, sizeof text);
  // Counts the black pixels from a given column to the right edge. A count is needed here, since
  // asking whether there is any black pixel could not tell one label from two overlapping ones.
  auto darkFrom = [&](SInt16 left) {
    int n = 0;
    for (SInt16 v = 0; v < 20; ++v)
      for (SInt16 h = left; h < 80; ++h) n += (nbtest::PortPixel(port, h, v) & 0xFFFFFF) == 0;
    return n;
  };
  PlotDrawContext context{};
  context.markerColumn = 1;
  PlotDrawMarkerString(2, 15, values, &context, 1);
  const int first = darkFrom(0);
  ASSERT_GT(first, 0) << nbtest::PortAscii(port);
  // Six pixels to the right of the first label and on the same line, so the two would overlap. Had
  // it been drawn, its shifted characters would have changed the count.
  PlotDrawMarkerString(8, 15, values, &context, 1);
  EXPECT_EQ(darkFrom(0), first) << "a label over the first was drawn" << nbtest::PortAscii(port);
  PlotDrawMarkerString(50, 15, values, &context, 1);
  EXPECT_GT(darkFrom(50), 0) << "a label clear of the first was left out" << nbtest::PortAscii(port);
  // Ends the pass, which forgets the places already taken. The port is erased as well, so the
  // pixels counted next belong to the new pass, where the label refused at 8 is now drawn.
  PlotEndDrawing(&context);
  EraseRect(&port->portRect);
  PlotDrawMarkerString(8, 15, values, &context, 1);
  EXPECT_GT(darkFrom(0), 0) << "a new pass kept the old pass's labels" << nbtest::PortAscii(port);
  PlotEndDrawing(&context);
  DisposeHandle(values);
  nbtest::DisposeTestPort(port);
}

// Size 3 covers columns 3 to 8. The filled circle is checked only at one pixel inside it and at
// column 2, just outside its rectangle.
TEST_F(PlotDraw, CirclesStayInsideTheMarkerRectangle) {
  Marker(kMarkerOpenCircle, 3.0);
  EXPECT_TRUE(nbtest::PortMatches(port_, R"(
    ............
    ............
    ............
    ....####....
    ...##..##...
    ...#....#...
    ...#....#...
    ...##..##...
    ....####....
    ............
    ............
    ............)"));
  EraseRect(&port_->portRect);
  Marker(kMarkerFilledCircle, 3.0);
  EXPECT_EQ(nbtest::PortPixel(port_, 5, 5) & 0xFFFFFF, 0u) << nbtest::PortAscii(port_);
  EXPECT_EQ(nbtest::PortPixel(port_, 2, 5) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(PlotDraw, TheMarkerRectangleAndWhatDrawsNothing) {
  const SymbolStyle three{kMarkerOpenSquare, Fx(3.0), kBlack};
  Rect r;
  DrawPlotSymbol(Fx(100.0), Fx(50.0), 0, 0, &three, &r);
  // Rect lists top, left, bottom, right, whereas the drawing call takes the horizontal position
  // first: 50 - 3, 100 - 3, 50 + 3, 100 + 3.
  EXPECT_TRUE(SameRect(r, Rect{47, 97, 53, 103}));
  const SymbolStyle pixel{kMarkerOpenSquare, Fx(0.5), kBlack};
  DrawPlotSymbol(Fx(100.0), Fx(50.0), 0, 0, &pixel, &r);
  // Size 0.5 gives a rectangle one pixel wide that starts at the centre itself instead of half a
  // size before it.
  EXPECT_TRUE(SameRect(r, Rect{50, 100, 51, 101}));

  // A zero size, the kind for no marker, and 17, one above the highest kind in the series further
  // down. The two draws above lie outside the 12 by 12 port, so it is still blank at this point.
  for (const SymbolStyle& nothing : {SymbolStyle{kMarkerFilledSquare, 0, kBlack},
                                     SymbolStyle{kMarkerNone, Fx(3.0), kBlack}, SymbolStyle{17, Fx(3.0), kBlack}}) {
    DrawPlotSymbol(Fx(6), Fx(6), 0, 0, &nothing, &r);
    EXPECT_TRUE(nbtest::PortMatches(port_, kBlank)) << nothing.kind;
  }
}

// The port is painted black first, so a white pixel can only come from erasing. Size 2 covers 4 to
// 7: (4, 4) lies on the frame and (5, 5) inside it. Without the flag the inside keeps its black.
TEST_F(PlotDraw, EraseClearsTheInsideOfOpenMarkersOnly) {
  PaintRect(&port_->portRect);
  Marker(kMarkerOpenSquare, 2.0, 1);
  EXPECT_EQ(nbtest::PortPixel(port_, 5, 5) & 0xFFFFFF, 0xFFFFFFu);   // erased inside
  EXPECT_EQ(nbtest::PortPixel(port_, 4, 4) & 0xFFFFFF, 0u);          // the frame
  PaintRect(&port_->portRect);
  Marker(kMarkerOpenSquare, 2.0, 0);
  EXPECT_EQ(nbtest::PortPixel(port_, 5, 5) & 0xFFFFFF, 0u);
}

TEST_F(PlotDraw, TheStyleColourIsUsedAndTheCallersColoursComeBack) {
  RGBForeColor(&kBlack);
  const SymbolStyle red{kMarkerFilledSquare, Fx(2.0), kRed};
  Rect r;
  DrawPlotSymbol(Fx(6), Fx(6), 0, 0, &red, &r);
  EXPECT_EQ(nbtest::PortPixel(port_, 5, 5) & 0xFFFFFF, 0xFF0000u);
  RGBColor fore{};
  GetForeColor(&fore);
  EXPECT_EQ(fore.red, 0);
  // A kept pen draws in the caller's colour.
  EraseRect(&port_->portRect);
  // The fourth argument is now 1, which keeps the caller's pen: the style still says red, but the
  // pixel comes out in the black set at the top.
  DrawPlotSymbol(Fx(6), Fx(6), 0, 1, &red, &r);
  EXPECT_EQ(nbtest::PortPixel(port_, 5, 5) & 0xFFFFFF, 0u);
}

// The cache holds one polygon, known by its kind and full size. A marker that matches both only
// moves the polygon to its own place; a change in either builds it anew, and ResetPlotPen drops
// it.
TEST_F(PlotDraw, PolygonMarkersReuseTheCachedPolygonUntilKindOrSizeChanges) {
  PolyHandle first = nullptr, again = nullptr;
  SInt16 full = 0;
  SInt32 kind = 0;
  Marker(kMarkerOpenTriangleUp, 3.0);
  PlotMarkerCacheState(&first, &full, &kind);
  ASSERT_NE(first, nullptr);
  // The cache keeps the full width, twice the size in the style: 2 * 3.0 = 6.
  EXPECT_EQ(full, 6);
  EXPECT_EQ(kind, kMarkerOpenTriangleUp);
  // A second triangle elsewhere moves the same polygon.
  EraseRect(&port_->portRect);
  const SymbolStyle style{kMarkerOpenTriangleUp, Fx(3.0), kBlack};
  Rect r;
  DrawPlotSymbol(Fx(5), Fx(5), 0, 0, &style, &r);
  PlotMarkerCacheState(&again, &full, &kind);
  // The same handle as before, although this triangle is centred on (5, 5) and not on (6, 6).
  EXPECT_EQ(again, first);
  // In the picture of this marker the apex is at column 5, row 2, so a centre moved by one each
  // way puts it at column 4, row 1.
  EXPECT_EQ(nbtest::PortPixel(port_, 4, 1) & 0xFFFFFF, 0u) << nbtest::PortAscii(port_);   // apex moved by (-1, -1)
  // A diamond after them is built anew and drawn as a diamond.
  EraseRect(&port_->portRect);
  Marker(kMarkerOpenDiamond, 3.0);
  PlotMarkerCacheState(&again, &full, &kind);
  EXPECT_EQ(kind, kMarkerOpenDiamond);
  EXPECT_EQ(nbtest::PortPixel(port_, 2, 5) & 0xFFFFFF, 0u) << nbtest::PortAscii(port_);   // its left corner
  // So is one of another size.
  Marker(kMarkerOpenDiamond, 2.0);
  PlotMarkerCacheState(&again, &full, &kind);
  EXPECT_EQ(full, 4);
  // After the reset there is no polygon to reuse, and the state reports a null handle.
  ResetPlotPen();
  PlotMarkerCacheState(&again, &full, &kind);
  EXPECT_EQ(again, nullptr);
}

// The open side is the one the bar stands on. An upright bar is open at the bottom, or at the top
// when the far side flag is set; a horizontal one is open at the left. The close flag draws all
// four sides.
TEST_F(PlotDraw, BarOutlinesLeaveTheBaseSideOpen) {
  struct Case {
    UInt8 horizontal;
    UInt8 farSide;
    UInt8 close;
    const char* picture;
  };
  const Case cases[] = {
      {0, 0, 0, R"(
        ............
        ............
        ............
        ..########..
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ............)"},
      {0, 1, 0, R"(
        ............
        ............
        ............
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ..########..
        ............)"},
      {1, 0, 0, R"(
        ............
        ............
        ............
        ..########..
        .........#..
        .........#..
        .........#..
        .........#..
        .........#..
        .........#..
        ..########..
        ............)"},
      {0, 0, 1, R"(
        ............
        ............
        ............
        ..########..
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ..#......#..
        ..########..
        ............)"},
  };
  const FillStyle style{kBlack, 1, Fx(1.0), kBlack, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.horizontal) << int(c.farSide) << int(c.close));
    EraseRect(&port_->portRect);
    // The lines run on the rectangle's own coordinates, its bottom and right included: rows 3 to
    // 10 and columns 2 to 9, which makes eight pixels each way rather than seven.
    DrawBarOutline(Rect{3, 2, 10, 9}, &style, c.horizontal, 0, c.farSide, c.close, 0);
    EXPECT_TRUE(nbtest::PortMatches(port_, c.picture));
  }
}

TEST_F(PlotDraw, StyledLinesAreCentredOnTheirPoints) {
  const LineStyle thick{kBlack, Fx(3.0), 1};
  // Both heights round to row 6, so the line is level; cutting off the fraction of 5.6 would have
  // put its start on row 5. The pen of 3 is moved back by 1, so it covers rows 5 to 7 and columns
  // 1 to 9.
  DrawStyledLine(Fx(2), Fx(5.6), Fx(8), Fx(6.2), &thick);
  EXPECT_TRUE(nbtest::PortMatches(port_, R"(
    ............
    ............
    ............
    ............
    ............
    .#########..
    .#########..
    .#########..
    ............
    ............
    ............
    ............)"));
}

// Each bar is centred on (6, 6) with two pairs of ends. Only the last pair, 2 and 9, shows in the
// pictures; the first, 0 and 11, would reach the edges of the port. The caps reach 2 pixels to
// either side, from 4 to 8.
TEST_F(PlotDraw, ErrorBarsSpanTheLastPairWithCapsInsideThePlot) {
  struct Case {
    UInt8 capFirst, capSecond, below, exchange;
    Rect clip;
    const char* picture;
  };
  const Rect all{0, 0, 12, 12};
  const Case cases[] = {
      {1, 1, 0, 0, all, R"(
        ............
        ............
        ....#####...
        ......#.....
        ......#.....
        ......#.....
        ......#.....
        ......#.....
        ......#.....
        ....#####...
        ............
        ............)"},
      /* without the second end the bar stops at the centre */
      {1, 0, 0, 0, all, R"(
        ............
        ............
        ....#####...
        ......#.....
        ......#.....
        ......#.....
        ......#.....
        ............
        ............
        ............
        ............
        ............)"},
      /* below: the first end's flag decides the second position */
      {1, 0, 1, 0, all, R"(
        ............
        ............
        ............
        ............
        ............
        ............
        ......#.....
        ......#.....
        ......#.....
        ....#####...
        ............
        ............)"},
      /* clipped at the plot's top: no cap on the edge */
      {1, 1, 0, 0, Rect{4, 0, 12, 12}, R"(
        ............
        ............
        ............
        ............
        ......#.....
        ......#.....
        ......#.....
        ......#.....
        ......#.....
        ....#####...
        ............
        ............)"},
      /* exchanged axes lay the bar across */
      {1, 1, 0, 1, all, R"(
        ............
        ............
        ............
        ............
        ..#......#..
        ..#......#..
        ..########..
        ..#......#..
        ..#......#..
        ............
        ............
        ............)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.capFirst) << int(c.capSecond) << int(c.below) << int(c.exchange));
    EraseRect(&port_->portRect);
    // The last two fields say which ends exist. Each drives both the cap and the half of the bar
    // that leads to it.
    const ErrorBarStyle style{LineStyle{kBlack, Fx(1.0), 1}, Fx(2.0), c.capFirst, c.capSecond};
    const ErrorBarPoints points{6, 6, 0, 0, 2, {{0, 11}, {2, 9}}};
    Rect drawn;
    DrawErrorBar(&style, &points, 0, c.exchange, c.below, &c.clip, &drawn);
    EXPECT_TRUE(nbtest::PortMatches(port_, c.picture));
  }
  // Outside the plot nothing is drawn and the rectangle is the empty one.
  EraseRect(&port_->portRect);
  const ErrorBarStyle style{LineStyle{kBlack, Fx(1.0), 1}, Fx(2.0), 1, 1};
  const ErrorBarPoints points{6, 6, 0, 0, 1, {{2, 9}}};
  // The plot now starts at column 8 and the bar stands at 6, so all of it falls outside.
  const Rect right{0, 8, 12, 12};
  Rect drawn;
  DrawErrorBar(&style, &points, 0, 0, 0, &right, &drawn);
  EXPECT_TRUE(SameRect(drawn, kEmptyMarkerRect));
  EXPECT_TRUE(nbtest::PortMatches(port_, kBlank));
  // With no pair at all there are no ends to draw, and the caller again gets the empty rectangle.
  const ErrorBarPoints none{6, 6, 0, 0, 0, {}};
  DrawErrorBar(&style, &none, 0, 0, 0, &right, &drawn);
  EXPECT_TRUE(SameRect(drawn, kEmptyMarkerRect));
}

TEST(PlotStyles, StylesTravelThroughStyleAttributes) {
  const SymbolFillStyle bar{SymbolStyle{kMarkerOpenDiamond, Fx(2.5), kRed},
                            FillStyle{kRed, 2, Fx(1.0), RGBColor{0, 0, 0xFFFF}, -3}};
  ItemStyleAttributes a{};
  SymbolFillStyleToAttributes(&bar, &a);
  // One bit for each attribute the style carries. As the checks below show, 0x0008 is the pen
  // colour, 0x4000 the marker kind, 0x8000 the marker size and 0x0020 the fill pattern.
  EXPECT_EQ(a.present, 0xC2E8);
  EXPECT_EQ(a.allHave, 0xC2E8);
  EXPECT_EQ(a.plotSymbol, UInt32(kMarkerOpenDiamond));
  EXPECT_EQ(a.fillPattern, -3);

  // A second item with another fill pattern and marker size.
  SymbolFillStyle other = bar;
  other.fill.fillPattern = -5;
  other.symbol.size = Fx(3.5);
  // Merges a second item into attributes already filled from the first. Where the two differ the
  // bit is cleared, here for fill pattern and marker size, which leaves 0x42C8.
  SymbolFillStyleMatchAttributes(&other, &a);
  EXPECT_EQ(a.present, 0xC2E8 & ~(0x0020 | 0x8000));

  // Setting the pen colour sets the marker's and the fill's pen colour.
  ItemStyleAttributes set{};
  // Only the attributes named in this mask are applied. The size and the fill pattern in set are 0
  // but not named, so the restyled item must keep 2.5 and -3.
  set.present = 0x0008 | 0x4000;
  set.color = kBlack;
  set.plotSymbol = kMarkerPlus;
  SymbolFillStyle restyled = bar;
  SymbolFillStyleFromAttributes(&restyled, &set);
  EXPECT_EQ(restyled.symbol.color.red, 0);
  EXPECT_EQ(restyled.fill.penColor.red, 0);
  EXPECT_EQ(restyled.symbol.kind, kMarkerPlus);
  EXPECT_EQ(restyled.symbol.size, Fx(2.5));   // not in the mask: kept
  EXPECT_EQ(restyled.fill.fillPattern, -3);

  // A symbol line's line colour travels as the fill colour.
  const SymbolLineStyle line{SymbolStyle{kMarkerPlus, Fx(1.5), kBlack}, kRed, Fx(2.0), 3};
  ItemStyleAttributes b{};
  SymbolLineStyleToAttributes(&line, &b);
  // The mask of the bar without 0x0020, as a symbol line has no fill pattern.
  EXPECT_EQ(b.present, 0xC2C8);
  // The pen colour is already taken by the marker, which is black here, so the line's red needs
  // the second colour field.
  EXPECT_EQ(b.fillColor.red, 0xFFFF);
  EXPECT_EQ(b.color.red, 0);
  LineStyle plain{kBlack, Fx(1.0), 1};
  ItemStyleAttributes c{};
  LineStyleToAttributes(&plain, &c);
  EXPECT_EQ(c.present, 0x00C8);
}

TEST_F(PlotDraw, NumberLabelsStayWithin20Characters) {
  struct Case {
    UInt32 type;
    SInt16 flavor;
    SInt16 digits;
    float value;
    const char* text;
  };
  // A null text stands for any text that is not empty. In fixed form 1e24 needs 25 digits, more
  // than the 20 allowed, so some other form must come out. Fixed numbers below 1 have no leading
  // zero, and the short and text types give an empty label.
  const Case cases[] = {
      {kDoubleType, kFlavorFixed, 2, 2.5f, "2.50"},
      {kSingleType, kFlavorFixed, 2, -0.5f, "-.50"},
      {kExtendedType, kFlavorFixedTrimmed, 2, 1e24f, nullptr},   // too long in fixed form
      {kShortType, kFlavorFixed, 2, 3.0f, ""},
      {kTextType, kFlavorFixed, 2, 3.0f, ""},
  };
  for (const Case& c : cases) {
    Finger pattern{};
    pattern.type = c.type;
    pattern.flavor = c.flavor;
    pattern.digits = c.digits;
    Str255 text;
    FormatPlotNumber(c.value, 0, &pattern, text);
    const std::string got(reinterpret_cast<const char*>(text + 1), text[0]);
    if (c.text != nullptr) {
      EXPECT_EQ(got, c.text) << c.type;
    } else {
      EXPECT_GT(got.size(), 0u);
    }
    EXPECT_LE(text[0], 20);
    // The pattern belongs to the caller. Changing the form for a number that is too long must not
    // alter the flavor stored in it.
    EXPECT_EQ(pattern.flavor, c.flavor);
  }
}

TEST(PlotPens, SaturationPicksThePattern) {
  // The limits belong to the upper step: 25 already gives pattern 6 and 75 gives pattern 1. A
  // negative saturation is treated like 0.
  const struct {
    SInt16 percent;
    SInt16 pattern;
  } cases[] = {{0, 9}, {24, 9}, {25, 6}, {74, 6}, {75, 1}, {100, 1}, {-5, 9}};
  for (const auto& c : cases) EXPECT_EQ(PatternForSaturation(c.percent), c.pattern) << c.percent;
}

/* The program's resources are open: the pens come from its pattern list. */
class PlotPenPatterns : public dstest::DataTest {
 protected:
  struct Coverage {
    // Counted within one line at a time and then taken over all lines, so a gap never runs on from
    // one line into the next.
    int longestGap = 0;        /* the longest run of unset pixels along any line */
    size_t covered = 0;        /* pixels the solid lines set, all lines together */
    size_t shown = 0;          /* pixels the patterned lines set */
  };
  /* Bands one pixel wide drawn with the pen of `saturation` around the
     circle every `step` degrees, each at every phase of the pattern's 8 by
     8 grid (shift 0 to 7 puts the centre on each row and each column), and
     compared pixel by pixel, along each line, with the same line drawn
     solid. */
  static Coverage Measure(SInt16 saturation, int step = 3) {
    // With a shift of 7 the end of a line can reach 45 + 7 + 40 = 92, beyond the port. The solid
    // and the patterned line are cut off alike, so this adds no gap.
    constexpr SInt16 kSize = 90, kCentre = 45, kHalf = 40;
    GrafPtr port = nbtest::NewTestPort(kSize, kSize);
    const Rect all{0, 0, kSize, kSize};
    Coverage c;
    // Half a circle is enough, because each line runs to both sides of its centre. Steps of 3
    // degrees give 60 slopes at 8 phases, 480 lines; a step of 90 leaves only the horizontal and
    // the vertical ones.
    for (int degrees = 0; degrees < 180; degrees += step) {
      for (SInt16 shift = 0; shift < 8; ++shift) {
        const double t = degrees * M_PI / 180;
        const SInt16 dh = SInt16(std::lround(kHalf * std::cos(t))), dv = SInt16(std::lround(kHalf * std::sin(t)));
        // The rows move by shift * 3 % 8, that is 0, 3, 6, 1, 4, 7, 2, 5. Eight shifts thus reach
        // every row and every column of the pattern once, without trying all 64 pairs.
        const SInt16 h = SInt16(kCentre + shift), v = SInt16(kCentre + shift * 3 % 8);
        /* The pixels drawn, each by where it lies along the line. */
        auto draw = [&](bool solid) {
          EraseRect(&all);
          // The two drawings differ in the pen alone. The ends are the same, so every patterned
          // pixel has a counterpart in the solid line.
          if (solid) PenNormal();
          else SetPenSaturation(saturation);
          MoveTo(SInt16(h - dh), SInt16(v + dv));
          LineTo(SInt16(h + dh), SInt16(v - dv));
          PenNormal();
          // A pixel is stored as its offset from the centre multiplied into the line's direction,
          // which grows from one end to the other. On a horizontal line with dh = 40, neighbouring
          // pixels are 40 apart.
          std::vector<long> along;
          for (SInt16 y = 0; y < kSize; ++y)
            for (SInt16 x = 0; x < kSize; ++x)
              if ((nbtest::PortPixel(port, x, y) & 0xFFFFFFu) != 0xFFFFFFu)
                along.push_back(long(x - h) * dh - long(y - v) * dv);
          // Both later uses need this order: the binary search, and the walk along the line that
          // counts neighbouring gaps.
          std::sort(along.begin(), along.end());
          return along;
        };
        const std::vector<long> line = draw(true), shown = draw(false);
        c.covered += line.size();
        c.shown += shown.size();
        int gap = 0;
        // Walks the solid line from end to end. A pixel the pattern also set puts the gap back to
        // 0, and one it left out makes it longer by 1.
        for (long p : line) {
          gap = std::binary_search(shown.begin(), shown.end(), p) ? 0 : gap + 1;
          c.longestGap = std::max(c.longestGap, gap);
        }
      }
    }
    nbtest::DisposeTestPort(port);
    return c;
  }
};

TEST_F(PlotPenPatterns, ThinLinesInTheMediumPenShowAlongTheirWholeLengthAtEverySlope) {
  /* The bands of fitted lines (saturation 50): no run of more than 8
     unset pixels whatever the slope or phase, and lighter than solid. */
  const Coverage medium = Measure(50);
  EXPECT_LE(medium.longestGap, 8);
  EXPECT_LT(medium.shown, medium.covered * 3 / 4) << "the medium pen is as dark as the solid one";
}

TEST_F(PlotPenPatterns, ThinLinesInTheLightPenShowOnEveryRowAndColumnAndAtEverySlope) {
  /* Reference lines below saturation 25. A horizontal line on any row and
     a vertical one on any column keep a dot at least every 8 pixels (a
     pattern with an empty row leaves such a line invisible); lines of
     every other slope keep one at least every 16, twice the medium pen's
     spacing; and the light pen stays lighter than the medium one. */
  const Coverage level = Measure(10, 90);
  EXPECT_LE(level.longestGap, 8);
  const Coverage light = Measure(10);
  EXPECT_LE(light.longestGap, 16);
  // Measured over the same slopes and phases as the light pen, so the two pixel counts can be
  // compared directly.
  const Coverage medium = Measure(50);
  EXPECT_LT(light.shown, medium.shown * 3 / 4);
}

TEST(PlotPens, LineWidthsAreValidStrictlyBetween0And16) {
  // The limits themselves are refused. In fixed point 15.99 is 1047920, just below the 1048576 of
  // a width of 16, so it still passes.
  const struct {
    double width;
    bool valid;
  } cases[] = {{0.0, false}, {0.25, true}, {15.99, true}, {16.0, false}, {-1.0, false}};
  for (const auto& c : cases) {
    LineStyle s;
    MakeLineStyle(&kBlack, Fx(c.width), 1, &s);
    EXPECT_EQ(LineStyleWidthIsValid(&s) != 0, c.valid) << c.width;
  }
}

TEST(AxisKinds, CombiningTwoPlotsKinds) {
  // Kind 0 gives way to the other plot's kind. Two equal kinds usually stay, but 8 with 8 becomes
  // 6, and 6 with 8 gives 6 in either order. Pairs that do not fit, such as 7 with 6, and kinds
  // out of range on either side give 0.
  const struct {
    UInt32 a, b, combined;
  } cases[] = {{6, 8, 6}, {8, 6, 6}, {4, 4, 4}, {8, 8, 6}, {0, 5, 5}, {7, 6, 0}, {1, 8, 8}, {7, 7, 7},
               {2, 3, 6}, {5, 4, 6}, {9, 2, 0}, {UInt32(-1), 6, 0}, {6, 9, 0}};
  for (const auto& c : cases) EXPECT_EQ(CombineAxisKinds(c.a, c.b), c.combined) << c.a << ", " << c.b;
}

TEST(AxisKinds, AVariablesKindByAppearanceThenDataType) {
  // The appearance is looked at first: nominal gives 8 for a number and a text alike, and not
  // analysed or none gives 0. For a continuous variable the type decides, and enumerations and
  // texts still end up as 8.
  const struct {
    UInt32 type, appearance, kind;
  } cases[] = {
      {kShortType, kAppearanceContinuous, 6}, {kLongType, kAppearanceContinuous, 6},
      {kExtendedType, kAppearanceContinuous, 6},
      {kSingleType, kAppearanceContinuous, 6}, {kDoubleType, kAppearanceContinuous, 6},   // not left without an axis
      {kEnumType, kAppearanceContinuous, 8},  {kTextType, kAppearanceContinuous, 8},
      {kCurrencyType, kAppearanceContinuous, 5}, {kDateType, kAppearanceContinuous, 4},
      {kLongDateType, kAppearanceContinuous, 0}, {kNoneType, kAppearanceContinuous, 0},
      {kDoubleType, kAppearanceNominal, 8},   {kTextType, kAppearanceNominal, 8},
      {kDoubleType, kAppearanceNotAnalysed, 0}, {kDoubleType, kAppearanceNone, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AxisKindForTypeAndAppearance(c.type, c.appearance), c.kind) << c.type << " / " << c.appearance;
}

class AxisKindOfColumns : public dstest::DataTest {};

TEST_F(AxisKindOfColumns, ReadsTheColumnsTypeAndAppearance) {
  const ObjectID single = Column(kSingleType, {1.5, 2.5});
  const ObjectID doubles = Column(kDoubleType, {1.5, 2.5});
  EXPECT_EQ(AxisKindForVariable(single), 6u);
  EXPECT_EQ(AxisKindForVariable(doubles), 6u);
  UInt32 type = 0, appearance = 0;
  UInt8 flavor = 0;
  UInt16 digits = 0;
  ObjectID category = 0;
  // The setter takes all the fields at once, so they are read first and written back with only the
  // appearance changed.
  GetVariableAttributeFields(doubles, &type, &flavor, &appearance, &digits, &category);
  SetVariableAttributeFields(doubles, type, flavor, kAppearanceNominal, digits, category);
  EXPECT_EQ(AxisKindForVariable(doubles), 8u);
  // No variable at all has no axis kind, and is not an error.
  EXPECT_EQ(AxisKindForVariable(0), 0u);
}

/* Sixteen series like the graph class's defaults. */
struct Series {
  // Each of the kinds 1 to 16 occurs once, so no marker repeats until all sixteen are used.
  UInt32 kinds[kSeriesCount] = {7, 1, 9, 3, 15, 14, 10, 4, 8, 2, 5, 6, 16, 13, 12, 11};
  // Only eight different patterns, each listed twice. A run of levels therefore repeats its
  // patterns after eight, sooner than its markers.
  SInt16 patterns[kSeriesCount] = {-4, -2, -6, -1, -3, -5, -7, -8, -4, -2, -6, -1, -3, -5, -7, -8};
  RGBColor colors[kSeriesCount];
  Series() {
    // The green part differs in every entry as well as the red, so no two colours of the series
    // compare equal.
    for (int i = 0; i < kSeriesCount; ++i) colors[i] = RGBColor{UInt16(i * 1000), UInt16(0x100 + i), 0};
  }
};

TEST(LevelRules, SeventeenLevelsRepeatMarkersAndColoursAfterSixteen) {
  const Series s;
  // One bit for each marker kind. Picking a kind does not mark it: the caller sets the bit and
  // adds the colour to the list, as the loop does.
  UInt32 used = 0;
  UsedColorList colors{};
  UInt32 kinds[17];
  RGBColor picked[17];
  for (int level = 0; level < 17; ++level) {
    kinds[level] = NextFreeSymbolKind(&used, s.kinds);
    // The bit number is the kind itself, kept within the 32 bits of the word; kind 16 sets bit 16.
    used |= 1u << (kinds[level] & 31);
    NextFreeColor(&picked[level], &colors, s.colors);
    ColorListAdd(&colors, &picked[level]);
  }
  for (int level = 0; level < 16; ++level) {
    EXPECT_EQ(kinds[level], s.kinds[level]) << level;
    EXPECT_EQ(picked[level].red, s.colors[level].red) << level;
  }
  // After sixteen levels every kind is marked, so the seventeenth starts the series over from its
  // first entry.
  EXPECT_EQ(kinds[16], s.kinds[0]);
  EXPECT_EQ(picked[16].red, s.colors[0].red);
  EXPECT_EQ(colors.count, 1);   // the list restarted with the first colour
}

TEST(LevelRules, FillPatternsCountByAbsoluteValueAndSkipUsedOnes) {
  const Series s;
  // Pattern p sits in byte p / 8 under the bit 0x80 >> (p % 8). Pattern 4 is 0x08 in the first
  // byte, pattern 8 is 0x80 in the second, and the top bit of the first byte belongs to pattern 0.
  UInt8 used[6] = {};
  EXPECT_EQ(NextFreeFillPattern(used, s.patterns), -4);
  used[0] = 0x08;   // pattern 4 (most significant bit first)
  EXPECT_EQ(NextFreeFillPattern(used, s.patterns), -2);
  used[0] = 0x7E;   // 1 to 6
  // The first six entries of the series are 4, 2, 6, 1, 3 and 5 in absolute value, all used, so
  // the seventh is taken.
  EXPECT_EQ(NextFreeFillPattern(used, s.patterns), -7);
  used[0] = 0x7F;   // 1 to 7
  used[1] = 0x80;   // 8
  EXPECT_EQ(NextFreeFillPattern(used, s.patterns), -4);
  // The set comes back empty, without even the pattern just picked. Marking that one is left to
  // the caller.
  EXPECT_EQ(used[0], 0);   // all used: the set starts over
  // A zero entry ends the series early.
  SInt16 short_series[kSeriesCount] = {3, 5};
  UInt8 some[6] = {0x10, 0, 0, 0, 0, 0};   // 3
  EXPECT_EQ(NextFreeFillPattern(some, short_series), 5);
  some[0] = 0x14;   // 3 and 5
  EXPECT_EQ(NextFreeFillPattern(some, short_series), 3);
  EXPECT_EQ(some[0], 0);
}

TEST(LevelRules, ColourListAddsOnlyNewColoursAndSurvivesABadCount) {
  UsedColorList list{};
  ColorListAdd(&list, &kRed);
  // The same colour a second time leaves the count at 1, so the list fills only with colours that
  // differ.
  ColorListAdd(&list, &kRed);
  EXPECT_EQ(list.count, 1);
  EXPECT_TRUE(ColorListContains(&list, &kRed));
  EXPECT_FALSE(ColorListContains(&list, &kBlack));
  list.count = 400;   // damaged: read as full
  const RGBColor blue{0, 0, 0xFFFF};
  // A full list starts over with the new colour. A count beyond its end takes the same way, so
  // nothing is written at entry 400 and red is no longer found.
  ColorListAdd(&list, &blue);
  EXPECT_EQ(list.count, 1);
  EXPECT_TRUE(ColorListContains(&list, &blue));
  EXPECT_FALSE(ColorListContains(&list, &kRed));
}

TEST(LevelRules, LevelStyleListsGrowButNeverShrink) {
  // Just the 4-byte header, with no entries yet. Both of its counts start at 0.
  Handle list = NewHandleClear(4);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(SetLevelStyleListCount(list, 3), noErr);
  // An entry takes 38 bytes, so three of them and the header make 118.
  EXPECT_EQ(GetHandleSize(list), 4 + 38 * 3);
  LevelStyleListHeader header;
  std::memcpy(&header, *list, sizeof header);
  EXPECT_EQ(header.storedCount, 3);
  ASSERT_EQ(SetLevelStyleListCount(list, 2), noErr);
  // Asking for two entries leaves the room for three, so the third entry's style is not lost.
  EXPECT_EQ(GetHandleSize(list), 4 + 38 * 3);
  // A stored count the handle cannot hold is not believed.
  header.storedCount = 50;
  // Fifty entries would need 4 + 38 * 50 = 1904 bytes and the handle has 118. The next call goes
  // by the real size, stores 4 and puts the used count back to 0.
  header.usedCount = 7;
  std::memcpy(*list, &header, sizeof header);
  ASSERT_EQ(SetLevelStyleListCount(list, 4), noErr);
  EXPECT_EQ(GetHandleSize(list), 4 + 38 * 4);
  std::memcpy(&header, *list, sizeof header);
  EXPECT_EQ(header.storedCount, 4);
  EXPECT_EQ(header.usedCount, 0);
  // A null list and a negative count are refused before anything is resized.
  EXPECT_EQ(SetLevelStyleListCount(nullptr, 1), paramErr);
  EXPECT_EQ(SetLevelStyleListCount(list, -1), paramErr);
  DisposeHandle(list);
}

}  // namespace

namespace {

// These tests write to the settings of the graph class, which outlive a single test. The variation
// mode is therefore saved in SetUp and put back in TearDown. The expected markers and colours are
// read from the same settings rather than written into the tests.
class LevelStyles : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    settings_ = GraphGetClassSettings();
    ASSERT_NE(settings_, nullptr);
    std::memcpy(&savedVariation_, *settings_ + kVariationAt, sizeof savedVariation_);
  }
  void TearDown() override {
    std::memcpy(*settings_ + kVariationAt, &savedVariation_, sizeof savedVariation_);
    DataTest::TearDown();
  }
  // Mode 0 varies the markers only, 1 the colours only and 2 both, as the tests below show.
  void SetVariation(UInt32 mode) { std::memcpy(*settings_ + kVariationAt, &mode, sizeof mode); }
  UInt32 SeriesKind(int i) const {
    UInt32 k;
    // Sixteen kinds of 4 bytes fill the settings from 48 to 111. The sixteen colours of 6 bytes
    // follow at 112.
    std::memcpy(&k, *settings_ + 48 + 4 * i, sizeof k);
    return k;
  }
  RGBColor SeriesColor(int i) const {
    RGBColor c;
    std::memcpy(&c, *settings_ + 112 + 6 * i, sizeof c);
    return c;
  }
  // A table from a level number to a style. The width is the size of the stored style, and it must
  // be large enough for the kind of style that will be assigned.
  ObjectID NewIndex(SInt32 width) {
    const ObjectID index = Keep(OMNewObject(kTDBVarIndexClass, 0));
    EXPECT_EQ(SetUpDBVarIndex(index, 0, 1, width), kOMDone);
    return index;
  }
  static SymbolStyle Stored(ObjectID index, SInt32 level) {
    // The key is the level number itself, 4 bytes, counted from 1.
    Handle key = NewHandle(sizeof level);
    std::memcpy(*key, &level, sizeof level);
    SymbolStyle s{};
    EXPECT_EQ(LookUpDBVarIndex(index, key, &s), kOMDone) << level;
    DisposeHandle(key);
    return s;
  }
  static constexpr Size kVariationAt = 220;
  Handle settings_ = nullptr;
  UInt32 savedVariation_ = 0;
};

TEST_F(LevelStyles, SeventeenLevelsRepeatAfterTheSixteenSeries) {
  SetVariation(2);
  const ObjectID index = NewIndex(sizeof(SymbolStyle));
  UInt32 used = 0;
  UsedColorList colors{};
  // The first argument is the view and 0 means none, so default colours apply. The last is the
  // list of kept styles, null here, so every level gets a style from the series.
  ASSERT_EQ(AssignLevelSymbolStyles(0, 17, index, &used, &colors, nullptr), noErr);
  for (int level = 1; level <= 16; ++level) {
    const SymbolStyle s = Stored(index, level);
    EXPECT_EQ(UInt32(s.kind), SeriesKind(level - 1)) << level;
    EXPECT_EQ(s.color.red, SeriesColor(level - 1).red) << level;
    EXPECT_EQ(s.size, Fx(3.5));
  }
  const SymbolStyle seventeenth = Stored(index, 17);
  EXPECT_EQ(UInt32(seventeenth.kind), SeriesKind(0));
  EXPECT_EQ(seventeenth.color.red, SeriesColor(0).red);
}

TEST_F(LevelStyles, VariationModesAndKeptStyles) {
  // Colours only: every level keeps the default marker.
  SetVariation(1);
  const ObjectID index = NewIndex(sizeof(SymbolStyle));
  UInt32 used = 0;
  UsedColorList colors{};
  ASSERT_EQ(AssignLevelSymbolStyles(0, 3, index, &used, &colors, nullptr), noErr);
  // The third level still has the first marker of the series, while its colour is the third one.
  EXPECT_EQ(UInt32(Stored(index, 3).kind), SeriesKind(0));
  EXPECT_EQ(Stored(index, 3).color.red, SeriesColor(2).red);

  // Markers only: the colour stays the view's pen colour (black without a view).
  SetVariation(0);
  // A new table, and both used sets emptied. The assignment marks what it hands out, so sets left
  // over from the first part would make it start further on in the series.
  const ObjectID markers = NewIndex(sizeof(SymbolStyle));
  used = 0;
  colors = UsedColorList{};
  ASSERT_EQ(AssignLevelSymbolStyles(0, 3, markers, &used, &colors, nullptr), noErr);
  EXPECT_EQ(UInt32(Stored(markers, 2).kind), SeriesKind(1));
  EXPECT_EQ(Stored(markers, 2).color.red, 0);

  // A stored list entry of the same kind is taken as it is.
  Handle list = NewHandleClear(4);
  ASSERT_EQ(SetLevelStyleListCount(list, 1), noErr);
  // An entry is a tag for the kind of style, followed by the raw bytes of that style. The tag must
  // match the styles being assigned for the entry to be used.
  LevelStyleEntry entry{kLevelSymbolStyle, {}};
  const SymbolStyle mine{kMarkerCrossedSquare, Fx(5.5), kRed};
  std::memcpy(entry.style, &mine, sizeof mine);
  // The first entry starts right after the 4-byte header.
  std::memcpy(*list + 4, &entry, sizeof entry);
  const ObjectID kept = NewIndex(sizeof(SymbolStyle));
  used = 0;
  colors = UsedColorList{};
  // The list holds one style for two levels. Level 1 takes it unchanged, red crossed square
  // included.
  ASSERT_EQ(AssignLevelSymbolStyles(0, 2, kept, &used, &colors, list), noErr);
  EXPECT_EQ(Stored(kept, 1).kind, kMarkerCrossedSquare);
  EXPECT_EQ(Stored(kept, 1).size, Fx(5.5));
  EXPECT_EQ(Stored(kept, 2).size, Fx(5.5));   // level 2 starts from level 1's
  LevelStyleListHeader header;
  std::memcpy(&header, *list, sizeof header);
  // The count covers both levels, although only one entry was stored when the call was made.
  EXPECT_EQ(header.usedCount, 2);
  DisposeHandle(list);

  // A table whose values cannot hold the style is refused.
  EXPECT_EQ(AssignLevelSymbolStyles(0, 2, NewIndex(4), &used, &colors, nullptr), paramErr);
}

// Mode 2 moves through the patterns of the series, so level 2 gets the second one. Mode 1 varies
// colours alone and gives level 2 the plain pattern, -1.
TEST_F(LevelStyles, FillLevelsTakeTheNextPatternOrThePlainOne) {
  SetVariation(2);
  const ObjectID index = NewIndex(sizeof(FillStyle));
  UInt8 used[6] = {};
  UsedColorList colors{};
  ASSERT_EQ(AssignLevelFillStyles(0, 2, index, used, &colors, nullptr), noErr);
  Handle key = NewHandle(4);
  const SInt32 two = 2;
  std::memcpy(*key, &two, 4);
  FillStyle s{};
  ASSERT_EQ(LookUpDBVarIndex(index, key, &s), kOMDone);
  EXPECT_EQ(s.fillPattern, -2);   // the second series pattern
  SetVariation(1);
  const ObjectID plain = NewIndex(sizeof(FillStyle));
  // Cleared for the same reason as the colour list: the first call has marked its patterns here.
  std::memset(used, 0, sizeof used);
  colors = UsedColorList{};
  ASSERT_EQ(AssignLevelFillStyles(0, 2, plain, used, &colors, nullptr), noErr);
  ASSERT_EQ(LookUpDBVarIndex(plain, key, &s), kOMDone);
  EXPECT_EQ(s.fillPattern, -1);
  DisposeHandle(key);
}

}  // namespace
