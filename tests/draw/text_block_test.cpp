// The styled text block: built from text with its line starts and metrics,
// round-tripped through styled TextEdit byte for byte, appended with style
// sharing and the length limit, and damaged blocks refused before copying.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "support/wm_fixture.h"
#include "view_text.h"

// EXPECT_EQ on vectors of runs needs this comparison. The library templates find it through the
// namespace of StyleRun, so it cannot move into the unnamed namespace below.
static bool operator==(const StyleRun& a, const StyleRun& b) {
  return a.startChar == b.startChar && a.styleIndex == b.styleIndex;
}

namespace {

// FromText and Metrics both use this font and size. They have to agree, or the widths measured in
// the tests would not match those in the blocks.
constexpr SInt16 kFont = 3, kSize = 12;
const RGBColor kBlack = {0, 0, 0};
const RGBColor kRed = {0xFFFF, 0, 0};

// Fixture for styled text blocks. Record and Keep note the records and blocks a test makes, and
// TearDown disposes of them, so a test must not dispose of a noted handle itself.
class TextBlock : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    window_ = MakeWindow({100, 100, 300, 400});
    // TextEdit records and the QuickDraw text calls work on the current port, so the window's port
    // is set before any of them is used.
    SetPort(window_);
    TEInit();
  }
  void TearDown() override {
    // The records and blocks go before the base class takes its screen down.
    for (TEHandle h : records_) TEDispose(h);
    for (Handle h : blocks_) DisposeHandle(h);
    HeadlessScreen::TearDown();
  }
  TEHandle Record(SInt16 width = 200) {
    Rect r = {10, 10, 190, SInt16(10 + width)};
    TEHandle h = TEStyleNew(&r, &r);
    records_.push_back(h);
    return h;
  }
  // Takes over the handle and returns it, so it can be wrapped around the call that makes a block.
  // A nil handle is passed through for the test to check and is not noted.
  Handle Keep(Handle h) {
    if (h != nullptr) blocks_.push_back(h);
    return h;
  }
  Handle FromText(const std::string& text, const RGBColor& color = kBlack, UInt8 face = 0) {
    return Keep(TextBlockFromText(text.data(), SInt32(text.size()), kFont, kSize, face, &color, 0));
  }
  static std::vector<UInt8> Bytes(Handle h) {
    return std::vector<UInt8>(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
  }
  static TextBlockLayout Layout(Handle h) {
    TextBlockLayout l{};
    // An ASSERT cannot be used in a function that returns a value, so a refused block is reported
    // here and the test goes on.
    EXPECT_EQ(TextBlockCheck(h, &l), noErr);
    return l;
  }
  static std::vector<SInt16> Starts(Handle h) {
    TextBlockLayout l = Layout(h);
    std::vector<SInt16> out;
    // There is one more entry than there are lines, because the last one holds the end of the
    // text: "abc" has one line and the starts 0 and 3.
    for (SInt16 i = 0; i <= l.lines; ++i) out.push_back(nble::GetI16(*h + l.lineStartsAt + 2 * i));
    return out;
  }
  static std::vector<StyleRun> Runs(Handle h) {
    TextBlockLayout l = Layout(h);
    std::vector<StyleRun> out;
    // The runs start at byte 30 with four bytes each, the first character and then the style
    // index. One closing entry follows them, with index -1 and a start one past the text's length:
    // 5 for "abcd".
    for (SInt16 r = 0; r <= l.runs; ++r)
      out.push_back({nble::GetI16(*h + 30 + 4 * r), nble::GetI16(*h + 30 + 4 * r + 2)});
    return out;
  }
  static std::string Text(Handle h) {
    TextBlockLayout l = Layout(h);
    return std::string(*h + l.textAt, size_t(l.length));
  }
  // Besides answering the metrics this leaves the font, size and face set in the port. The tests
  // rely on that when they call TextWidth afterwards.
  FontInfo Metrics() {
    TextFont(kFont);
    TextSize(kSize);
    TextFace(0);
    FontInfo fi{};
    GetFontInfo(&fi);
    return fi;
  }
  WindowPtr window_ = nullptr;
  std::vector<TEHandle> records_;
  std::vector<Handle> blocks_;
};

TEST_F(TextBlock, PlainTextGivesOneLinePerReturnStartingAtItsReturn) {
  std::string manyLines;
  for (int i = 0; i < 300; ++i) manyLines += "x\r";
  std::vector<SInt16> manyStarts = {0};
  // Return number i stands at 1 + 2 * i, and its line starts there: 1, 3 and so on up to 599. With
  // the leading 0 and the closing 600 that makes 302 entries for 301 lines.
  for (int i = 0; i < 300; ++i) manyStarts.push_back(SInt16(1 + 2 * i));
  manyStarts.push_back(600);
  struct Case {
    std::string text;
    std::vector<SInt16> starts;
  } cases[] = {
      {"abc", {0, 3}},
      {"ab\rcd", {0, 2, 5}},
      {"", {0, 0}},
      {"\r", {0, 0, 1}},
      {manyLines, manyStarts},
  };
  const FontInfo fi = Metrics();
  const SInt16 h = SInt16(fi.ascent + fi.descent + fi.leading);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 10));
    Handle block = FromText(c.text);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Starts(block), c.starts);
    TextBlockLayout l = Layout(block);
    EXPECT_EQ(l.runs, 1);
    EXPECT_EQ(l.styles, 1);
    // The closing entry is no line, hence the minus one. The last line's leading does not count
    // either, so one line is just ascent plus descent high.
    EXPECT_EQ(l.height, h * SInt16(c.starts.size() - 1) - fi.leading);
    EXPECT_EQ(Text(block), c.text);
  }
  Handle one = FromText("abc");
  EXPECT_EQ(Layout(one).width, TextWidth("abc", 0, 3));
  Handle two = FromText("ab\rcd");
  /* The second line is measured over its CR. */
  Metrics();
  // Three bytes are measured from offset 2, so the return counts toward the second line's width.
  // The font was set again just before, so both sides measure alike.
  EXPECT_EQ(TextBlockLineWidth(two, 1), TextWidth("\rcd", 0, 3));
  EXPECT_EQ(TextBlockLineWidth(two, 0), TextWidth("ab", 0, 2));
  EXPECT_EQ(TextBlockLineWidth(two, 2), 0);
}

TEST_F(TextBlock, UnlaidHandleIsSixtyEightBytesLongerThanItsText) {
  Handle text = NewHandle(5);
  std::memcpy(*text, "hello", 5);
  Handle block = Keep(NewStyledTextHandle(text, 5, kFont, kSize, 1, &kRed, teCenter));
  // The text handle goes before the block is examined, so the block has to hold its own copy of
  // the characters.
  DisposeHandle(text);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GetHandleSize(block), 5 + 68);
  EXPECT_EQ(Starts(block), (std::vector<SInt16>{0, 5}));
  SInt16 font = 0, size = 0, just = 0;
  UInt8 face = 0;
  RGBColor color{};
  TextBlockFirstStyle(block, &font, &size, &face, &color, &just);
  EXPECT_EQ(font, kFont);
  EXPECT_EQ(size, kSize);
  EXPECT_EQ(face, 1);
  EXPECT_EQ(color.red, 0xFFFF);
  EXPECT_EQ(just, teCenter);
}

TEST_F(TextBlock, RoundTripsThroughTextEditByteForByte) {
  /* One run (laid out again on loading) and several runs (copied). */
  for (bool styled : {false, true}) {
    SCOPED_TRACE(styled);
    // The second record below gets the same width of 80, since the saved bytes include line starts
    // that depend on it.
    TEHandle te = Record(80);
    const std::string text = "The quick brown fox\rjumps over the lazy dog";
    TEInsert(text.data(), SInt32(text.size()), te);
    if (styled) {
      // Characters 4 up to 9 are "quick". Styling them splits the text into three runs: before,
      // within and after the word.
      TESetSelect(4, 9, te);
      TextStyle bold{kFont, 1, 0, 18, kRed};
      TESetStyle(doAll, &bold, false, te);
    }
    Handle saved = Keep(NewHandle(0));
    ASSERT_EQ(TextBlockFromTE(te, saved), noErr);
    EXPECT_EQ(Layout(saved).runs, styled ? 3 : 1);
    EXPECT_EQ(Text(saved), text);
    TEHandle other = Record(80);
    ASSERT_EQ(TextBlockToTE(other, saved), noErr);
    Handle again = Keep(NewHandle(0));
    ASSERT_EQ(TextBlockFromTE(other, again), noErr);
    EXPECT_EQ(Bytes(again), Bytes(saved));
  }
}

TEST_F(TextBlock, RecordsWithoutStylesAndNilBlocks) {
  Rect r = {0, 0, 100, 100};
  // TENew makes a record without style information. Saving from it and loading into it are both
  // refused with the same error.
  TEHandle plain = TENew(&r, &r);
  records_.push_back(plain);
  Handle block = Keep(NewHandle(0));
  EXPECT_EQ(TextBlockFromTE(plain, block), kTextNoStyleRecord);
  EXPECT_EQ(TextBlockToTE(plain, FromText("a")), kTextNoStyleRecord);
  TEHandle te = Record();
  TEInsert("abc", 3, te);
  // A nil block stands for no text: loading it succeeds and empties the record.
  EXPECT_EQ(TextBlockToTE(te, nullptr), noErr);
  EXPECT_EQ((*te)->teLength, 0);
  EXPECT_FALSE(TextBlockEquals(nullptr, 0, ""));
  EXPECT_TRUE(TextBlockEquals(FromText("abc"), 3, "abc"));
  EXPECT_FALSE(TextBlockEquals(FromText("abc"), 3, "abd"));
  // The lengths must agree as well, so a matching beginning is not enough.
  EXPECT_FALSE(TextBlockEquals(FromText("abc"), 2, "ab"));
}

TEST_F(TextBlock, AppendSharesEqualStylesAndMergesTheJoiningRun) {
  Handle target = FromText("ab");
  ASSERT_EQ(TextBlockAppend(target, FromText("cd")), noErr);
  EXPECT_EQ(Text(target), "abcd");
  EXPECT_EQ(Layout(target).styles, 1);
  // Both texts have the same style, so one run from 0 covers all four characters, and the closing
  // entry starts at 4 + 1 = 5.
  EXPECT_EQ(Runs(target), (std::vector<StyleRun>{{0, 0}, {5, -1}}));

  ASSERT_EQ(TextBlockAppend(target, FromText("ef", kRed)), noErr);
  EXPECT_EQ(Layout(target).styles, 2);
  // The red style is new and takes index 1. Its run starts at 4, where the old text ended, and the
  // closing entry moves to 6 + 1 = 7.
  EXPECT_EQ(Runs(target), (std::vector<StyleRun>{{0, 0}, {4, 1}, {7, -1}}));
  /* The line layout stays the target's until it is laid out again. */
  EXPECT_EQ(Starts(target), (std::vector<SInt16>{0, 2}));
  EXPECT_EQ(TextBlockAppend(target, nullptr), noErr);
}

TEST_F(TextBlock, AppendPastTheLengthLimitLeavesTheTargetAsItWas) {
  std::string big(32000, 'x');
  Handle target = FromText(big);
  Handle source = FromText(std::string(800, 'y'));
  const std::vector<UInt8> before = Bytes(target);
  // 32000 + 800 is 32800, past the limit of 32767. The bytes are compared with a copy taken
  // before, so even a partial change would show.
  EXPECT_EQ(TextBlockAppend(target, source), paramErr);
  EXPECT_EQ(Bytes(target), before);
  // 32000 + 767 is exactly 32767, which is still allowed.
  EXPECT_EQ(TextBlockAppend(target, FromText(std::string(767, 'y'))), noErr);
  EXPECT_EQ(Layout(target).length, 32767);
}

TEST_F(TextBlock, DamagedBlocksAreRefusedBeforeAnythingIsCopied) {
  struct Case {
    const char* what;
    size_t at;
    int bytes;  /* 2 or 4 */
    int32_t value;
  } cases[] = {
      {"negative run count", kTBRuns, 2, -1},
      {"no runs", kTBRuns, 2, 0},
      {"negative line count", kTBLines, 2, -3},
      {"negative length", kTBLength, 2, -1},
      {"length past the handle", kTBLength, 2, 400},
      {"style count larger than its table", kTBStyles, 2, 5},
      {"line starts out of order", kTBLineStartsAt, 4, 1000},
      {"text offset past the handle", kTBTextAt, 4, 0x7FFFFFF0},
      {"style index at the style count", 30 + 2, 2, 1},
      {"negative style index", 30 + 2, 2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a new block, so it is refused for that one fault and not for an earlier
    // one.
    Handle block = FromText("ab\rcd");
    UInt8* b = reinterpret_cast<UInt8*>(*block);
    if (c.bytes == 2)
      nble::PutI16(b + c.at, int16_t(c.value));
    else
      nble::PutU32(b + c.at, uint32_t(c.value));
    EXPECT_EQ(TextBlockCheck(block, nullptr), paramErr);
    TEHandle te = Record();
    TEInsert("keep", 4, te);
    EXPECT_EQ(TextBlockToTE(te, block), paramErr);
    // The record still holds the four characters of "keep", so the block is checked before the old
    // text is taken out.
    EXPECT_EQ((*te)->teLength, 4);
    Handle target = FromText("t");
    const std::vector<UInt8> before = Bytes(target);
    EXPECT_EQ(TextBlockAppend(target, block), paramErr);
    EXPECT_EQ(Bytes(target), before);
    // The line width has no error to return, so a refused block answers 0.
    EXPECT_EQ(TextBlockLineWidth(block, 0), 0);
  }
  // The style runs start at byte 30, so 20 bytes cannot even hold the fields before them.
  Handle shortBlock = Keep(NewHandle(20));
  EXPECT_EQ(TextBlockCheck(shortBlock, nullptr), paramErr);
  EXPECT_EQ(TextBlockCheck(nullptr, nullptr), nilHandleErr);
}

TEST_F(TextBlock, NaturalRectKeepsTheEdgeItsJustificationNames) {
  struct Case {
    SInt16 just;
    bool keepsLeft, keepsRight;
  } cases[] = {{teFlushDefault, true, false}, {teFlushRight, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.just);
    TEHandle te = Record(200);
    TESetAlignment(c.just, te);
    TEInsert("ab", 2, te);
    // The rectangle is remembered before measuring, to show which edge stays in place and that the
    // record itself is not changed.
    const Rect entry = (*te)->destRect;
    Rect r = TextNaturalRect(nullptr, te, 0);
    EXPECT_EQ(r.top, entry.top);
    EXPECT_EQ(r.right - r.left, 20 + 2);  /* "ab" is narrower than the least width */
    if (c.keepsLeft) {
      EXPECT_EQ(r.left, entry.left);
    }
    if (c.keepsRight) {
      EXPECT_EQ(r.right, entry.right);
    }
    // TextNaturalRect answers the rectangle it worked out and leaves the right edge of the
    // record's own one alone.
    EXPECT_EQ((*te)->destRect.right, entry.right);
    // A return at the end opens another line, so the natural height must grow although no visible
    // character was added.
    TEInsert("\r", 1, te);
    Rect taller = TextNaturalRect(nullptr, te, 0);
    EXPECT_GT(taller.bottom - taller.top, r.bottom - r.top);
  }
}

TEST_F(TextBlock, StyledTextIsDrawnFromThePointItsFirstCharacterTakes) {
  const std::string text = "Wide";
  const Rect r = {20, 20, 60, 220};
  // Cleared first, so that ink found at the end comes from the texts placed below.
  EraseRect(&window_->portRect);
  const Point left = StyledTextCharPoint(text.data(), SInt32(text.size()), nullptr, &r, teFlushLeft);
  const Point centred = StyledTextCharPoint(text.data(), SInt32(text.size()), nullptr, &r, teCenter);
  const Point right = StyledTextCharPoint(text.data(), SInt32(text.size()), nullptr, &r, teFlushRight);
  EXPECT_LE(left.h, 2) << "relative to the rect's left edge";
  // The rectangle is 200 wide and the word short, so centring shifts it by about half of the free
  // width and flush right by all of it. Steps of more than 40 hold without exact font widths.
  EXPECT_GT(centred.h, left.h + 40);
  EXPECT_GT(right.h, centred.h + 40);
  EXPECT_EQ(centred.v, left.v);
  /* The last one drawn, flush right, is still there. */
  const Rect content = ContentOf(window_);
  int ink = 0;
  // Looks for black in the last 40 columns, on alternate rows. The display counts from the
  // screen's corner, so the window's content origin is added to the local coordinates.
  for (SInt16 v = r.top; v < r.bottom; v = SInt16(v + 2))
    for (SInt16 h = SInt16(r.right - 40); h < r.right; ++h)
      if ((display_->Pixel(SInt16(content.left + h), SInt16(content.top + v)) & 0xFFFFFFu) == 0) ++ink;
  EXPECT_GT(ink, 0) << "the text stays drawn";
}

}  // namespace
