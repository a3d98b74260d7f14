// Text through the Font Manager: measuring equals drawing, metrics, font
// names, Mac Roman and Symbol lookup, text modes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "support/pascal_text.h"
#include "platform/fonts/fonts.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/qd_ascii.h"

namespace {

class QDText : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(200, 60); ASSERT_NE(port_, nullptr); }
  void TearDown() override { nbtest::DisposeTestPort(port_); }

  int CountInk(const Rect& r) {
    int n = 0;
    for (int16_t v = r.top; v < r.bottom; ++v)
      for (int16_t h = r.left; h < r.right; ++h) n += (nbtest::PortPixel(port_, h, v) & 0xFFFFFF) == 0;
    return n;
  }
  GrafPtr port_ = nullptr;
};

TEST_F(QDText, PenAdvanceEqualsTextWidthForEveryByte) {
  const int16_t sizes[] = {9, 12, 24};
  const int16_t faces[] = {normal, bold, italic | underline, outline, shadow};
  const int16_t fonts[] = {nbfont::kGeneva, nbfont::kTimes};
  for (int16_t font : fonts)
    for (int16_t size : sizes)
      for (int16_t face : faces) {
        TextFont(font);
        TextSize(size);
        TextFace(face);
        unsigned char all[256];
        int sum = 0;
        for (int b = 0; b < 256; ++b) {
          unsigned char s[2] = {1, uint8_t(b)};
          MoveTo(10, 40);
          DrawString(s);
          Point pen;
          GetPen(&pen);
          ASSERT_EQ(pen.h - 10, StringWidth(s)) << "byte " << b << " size " << size << " face " << face;
          ASSERT_EQ(CharWidth(int16_t(b)), StringWidth(s));
          sum += CharWidth(int16_t(b));
          all[b] = uint8_t(b);
        }
        MoveTo(-3000, 40);
        DrawText(all, 0, 256);
        Point pen;
        GetPen(&pen);
        EXPECT_EQ(pen.h + 3000, TextWidth(all, 0, 256));
        EXPECT_EQ(TextWidth(all, 0, 256), sum);
        EXPECT_GT(CharWidth('W'), CharWidth('.')) << "font " << font;
      }
}

/* Measuring renders no glyph: the largest shadowed strike answers its
   metrics and widths at once (rendering its 256 glyphs took seconds), and
   the glyphs drawn later have their ink and the advance measured. */
TEST_F(QDText, LargeStyledStrikesMeasureWithoutRenderingTheirGlyphs) {
  TextFont(nbfont::kTimes);
  TextSize(1000);
  TextFace(outline | shadow);
  const auto started = std::chrono::steady_clock::now();
  FontInfo info{};
  GetFontInfo(&info);
  const unsigned char text[] = "\x03Wig";
  const int16_t width = StringWidth(text);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_LT(seconds, 5.0);
  EXPECT_GT(info.ascent, 500);
  EXPECT_GT(width, 1000);
  TextSize(40);
  const int16_t small = StringWidth(text);
  MoveTo(5, 45);
  DrawString(text);
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h - 5, small);
  EXPECT_GT(CountInk(Rect{0, 0, 60, 200}), 50);
}

TEST_F(QDText, MetricsAndFaces) {
  TextFont(nbfont::kHelvetica);
  TextSize(12);
  FontInfo info;
  GetFontInfo(&info);
  // At 72 pixels per inch a 12-point em is 12 pixels high.
  EXPECT_GE(info.ascent + info.descent, 12);
  EXPECT_LE(info.ascent + info.descent, 16);
  EXPECT_GT(info.ascent, info.descent);
  EXPECT_GE(info.widMax, CharWidth('W'));
  EXPECT_GE(info.leading, 0);
  TextSize(24);
  FontInfo big;
  GetFontInfo(&big);
  EXPECT_GE(big.ascent, 2 * info.ascent - 1);
  TextFace(shadow);
  int16_t shadowed = CharWidth('H');
  TextFace(normal);
  EXPECT_EQ(shadowed, CharWidth('H') + 2);
  TextFace(bold);
  EXPECT_GE(CharWidth('H'), CharWidth('i'));
}

TEST_F(QDText, FontNamesAndNumbers) {
  struct Case { const char* name; int16_t number; } cases[] = {
      {"Chicago", 0}, {"New York", 2}, {"Geneva", 3}, {"Monaco", 4}, {"Times", 20},
      {"Helvetica", 21}, {"Courier", 22}, {"Symbol", 23}};
  for (const Case& c : cases) {
    Str255 name;
    nbtest::SetPascal(name, c.name);
    int16_t num = -1;
    GetFNum(name, &num);
    EXPECT_EQ(num, c.number) << c.name;
    Str255 back;
    GetFontName(c.number, back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back + 1), back[0]), c.name);
    EXPECT_TRUE(RealFont(c.number, 10));
  }
  int16_t num = -1;
  GetFNum(reinterpret_cast<const unsigned char*>("\x07" "Nowhere"), &num);
  EXPECT_EQ(num, 0);
  Str255 app;
  GetFontName(1, app);  // the application font
  EXPECT_EQ(std::string(reinterpret_cast<char*>(app + 1), app[0]), "Geneva");
  EXPECT_EQ(GetDefFontSize(), 12);
}

TEST_F(QDText, MacRomanAndSymbolLookup) {
  EXPECT_EQ(nbfont::CharacterOf(nbfont::kGeneva, 0xC9), U'\u2026');  // ellipsis
  EXPECT_EQ(nbfont::CharacterOf(nbfont::kGeneva, 'a'), U'a');
  EXPECT_EQ(nbfont::CharacterOf(nbfont::kSymbol, 'a'), U'\u03B1');  // alpha
  EXPECT_EQ(nbfont::CharacterOf(nbfont::kSymbol, 'S'), U'\u03A3');  // capital sigma
  EXPECT_EQ(nbfont::CharacterOf(nbfont::kSymbol, 0xB3), U'\u2265');  // greater or equal
  TextFont(nbfont::kGeneva);
  TextSize(12);
  EXPECT_GT(CharWidth(0xC9), 0);
  EXPECT_EQ(CharWidth(0x0D), 0);  // no glyph, no width
  TextFont(nbfont::kSymbol);
  EXPECT_GT(CharWidth('a'), 0);
}

TEST_F(QDText, DrawsAtTheBaselineInTheTextMode) {
  TextFont(nbfont::kGeneva);
  TextSize(24);
  FontInfo info;
  GetFontInfo(&info);
  const unsigned char* text = reinterpret_cast<const unsigned char*>("\x02" "HI");
  int16_t width = StringWidth(text);
  MoveTo(20, 40);
  DrawString(text);
  Rect cell = {int16_t(40 - info.ascent), 20, int16_t(40 + info.descent), int16_t(20 + width)};
  int ink = CountInk(cell);
  EXPECT_GT(ink, 20);
  EXPECT_EQ(CountInk(port_->portRect), ink);  // nothing outside the cell
  Rect below = {40, 0, 60, 200};
  EXPECT_EQ(CountInk(below), 0);  // capitals sit on the baseline
  // srcXor twice restores; srcCopy clears the cell behind the text.
  TextMode(srcXor);
  MoveTo(20, 40);
  DrawString(text);
  EXPECT_EQ(CountInk(port_->portRect), 0);
  PaintRect(&port_->portRect);
  TextMode(srcCopy);
  MoveTo(20, 40);
  DrawString(reinterpret_cast<const unsigned char*>("\x02" "  "));
  int16_t spaces = StringWidth(reinterpret_cast<const unsigned char*>("\x02" "  "));
  Rect erased = {int16_t(40 - info.ascent), 20, int16_t(40 + info.descent), int16_t(20 + spaces)};
  EXPECT_EQ(CountInk(erased), 0);
  EXPECT_EQ(CountInk(port_->portRect), 200 * 60 - (erased.bottom - erased.top) * spaces);
}

TEST_F(QDText, HiddenPenTextMovesWithoutDrawing) {
  TextSize(12);
  HidePen();
  MoveTo(5, 20);
  DrawString(reinterpret_cast<const unsigned char*>("\x05" "Hello"));
  ShowPen();
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 5 + StringWidth(reinterpret_cast<const unsigned char*>("\x05" "Hello")));
  EXPECT_EQ(CountInk(port_->portRect), 0);
}

}  // namespace
