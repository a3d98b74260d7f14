// TextEdit: line starts that match the widths drawing uses, keys and
// clicks on the selection, and the styled tables (runs, styles, line
// heights, style scrap) kept consistent and round-tripped byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/scrap/clipboard.h"
#include "platform/scrap/scrap.h"
#include "platform/textedit/textedit.h"
#include "support/wm_fixture.h"

namespace {

using nbtest::At;

class TextEdit : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    window_ = MakeWindow({100, 100, 300, 400});
    SetPort(window_);
    TextFont(3);
    TextSize(12);
    TEInit();
  }
  TEHandle Make(bool styled, SInt16 width = 120, const std::string& text = {}) {
    Rect r = {10, 10, 190, SInt16(10 + width)};
    TEHandle h = styled ? TEStyleNew(&r, &r) : TENew(&r, &r);
    EXPECT_NE(h, nullptr);
    TESetText(text.data(), SInt32(text.size()), h);
    made_.push_back(h);
    return h;
  }
  void TearDown() override {
    for (TEHandle h : made_) TEDispose(h);
    HeadlessScreen::TearDown();
  }
  static std::string Text(TEHandle h) { return std::string(*(*h)->hText, size_t((*h)->teLength)); }
  static std::vector<SInt16> Starts(TEHandle h) {
    return std::vector<SInt16>((*h)->lineStarts, (*h)->lineStarts + (*h)->nLines + 1);
  }
  static std::vector<StyleRun> Runs(TEHandle h) {
    TEStyleHandle s = TEGetStyleHandle(h);
    return std::vector<StyleRun>((*s)->runs, (*s)->runs + (*s)->nRuns + 1);
  }
  WindowPtr window_ = nullptr;
  std::vector<TEHandle> made_;
};

TEST_F(TextEdit, LinesBreakAfterTheLastSpaceThatFits) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  TEHandle h = Make(false, 100, text);
  std::vector<SInt16> starts = Starts(h);
  ASSERT_GE(starts.size(), 3u);
  EXPECT_EQ(starts.back(), SInt16(text.size()));
  for (size_t line = 0; line + 1 < starts.size(); ++line) {
    SInt16 from = starts[line], to = starts[line + 1];
    SInt16 visible = to;
    while (visible > from && text[size_t(visible - 1)] == ' ') --visible;
    EXPECT_LE(TextWidth(text.data(), from, SInt16(visible - from)), 100) << "line " << line;
    if (line + 2 < starts.size()) {
      // The next word would not have fitted on this line.
      SInt16 next = to;
      while (next < SInt16(text.size()) && text[size_t(next)] != ' ') ++next;
      EXPECT_GT(TextWidth(text.data(), from, SInt16(next - from)), 100) << "line " << line;
      EXPECT_EQ(text[size_t(to - 1)], ' ');
    }
  }
}

TEST_F(TextEdit, ReturnsAndNoWrapDecideTheLines) {
  struct Case {
    std::string text;
    SInt16 crOnly;
    std::vector<SInt16> starts;
  } cases[] = {
      {"ab\rcd\r", 0, {0, 3, 6, 6}},
      {"", 0, {0}},
      {"a very long line that would wrap at one hundred pixels", -1, {0, 54}},
  };
  for (const Case& c : cases) {
    TEHandle h = Make(false, 100);
    (*h)->crOnly = c.crOnly;
    TESetText(c.text.data(), SInt32(c.text.size()), h);
    EXPECT_EQ(Starts(h), c.starts) << c.text;
  }
}

TEST_F(TextEdit, KeysEditAroundTheSelection) {
  TEHandle h = Make(false, 200, "abcdef");
  TESetSelect(2, 4, h);
  TEKey('X', h);
  EXPECT_EQ(Text(h), "abXef");
  TEKey(8, h);
  TEKey(8, h);
  EXPECT_EQ(Text(h), "aef");
  TEKey(29, h);
  TEKey('Z', h);
  EXPECT_EQ(Text(h), "aeZf");
  TESetSelect(0, 32767, h);
  EXPECT_EQ((*h)->selEnd, 4);
  const char more[] = "12";
  TESetSelect(1, 1, h);
  TEInsert(more, 2, h);
  EXPECT_EQ(Text(h), "a12eZf");
  EXPECT_EQ((*h)->selStart, 3);
}

TEST_F(TextEdit, DoubleClickSelectsAWordAndOffsetsMatchPoints) {
  TEHandle h = Make(false, 250, "alpha beta gamma");
  Point p = TEGetPoint(8, h);
  EXPECT_EQ(TEGetOffset(p, h), 8);
  TEClick(p, false, h);
  EXPECT_EQ((*h)->selStart, 8);
  TEClick(p, false, h);
  EXPECT_EQ((*h)->selStart, 6);
  EXPECT_EQ((*h)->selEnd, 10);
  EXPECT_EQ(TEGetHeight(1, 1, h), (*h)->lineHeight);
}

/* Two clicks on one word are a double click by the times the clicks
   happened, not by when they are handled: the script's clock is apart
   from the wall clock, so each pair is handled at once whatever its gap. */
TEST_F(TextEdit, ADoubleClickGoesByTheTimesTheClicksHappened) {
  const struct {
    UInt32 gap;
    SInt16 selStart, selEnd;
  } cases[] = {{GetDblTime() / 3, 6, 10}, {GetDblTime() + 30, 8, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap);
    TEHandle h = Make(false, 250, "alpha beta gamma");
    Point p = TEGetPoint(8, h);
    Point global = p;
    LocalToGlobal(&global);
    display_->Click(global);
    display_->Pause(c.gap);
    display_->Click(global);
    for (int click = 0; click < 2; ++click) {
      EventRecord e = Next(mDownMask);
      ASSERT_EQ(e.what, mouseDown);
      TEClick(p, false, h);
    }
    Drain();
    EXPECT_EQ((*h)->selStart, c.selStart);
    EXPECT_EQ((*h)->selEnd, c.selEnd);
  }
}

TEST_F(TextEdit, SetStyleSplitsRunsAndToggleJoinsThem) {
  TEHandle h = Make(true, 250, "Hello world");
  EXPECT_EQ((*h)->lineHeight, -1);
  TextStyle bold = {0, UInt8(::bold), 0, 0, {}};
  TESetSelect(0, 5, h);
  TESetStyle(doFace, &bold, false, h);
  std::vector<StyleRun> runs = Runs(h);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].startChar, 0);
  EXPECT_EQ(runs[1].startChar, 5);
  EXPECT_EQ(runs[2].startChar, 12) << "the closing run starts at N + 1";
  EXPECT_EQ(runs[2].styleIndex, -1);
  TEStyleHandle s = TEGetStyleHandle(h);
  ASSERT_EQ((*s)->nStyles, 2);
  EXPECT_EQ(reinterpret_cast<STElement*>(*(*s)->styleTab)[runs[0].styleIndex].stFace, ::bold);
  EXPECT_EQ(reinterpret_cast<STElement*>(*(*s)->styleTab)[0].stCount, 1);

  SInt16 mode = doAll;
  TextStyle got;
  EXPECT_TRUE(TEContinuousStyle(&mode, &got, h));
  TESetSelect(3, 8, h);
  mode = doFont | doFace | doSize;
  EXPECT_FALSE(TEContinuousStyle(&mode, &got, h));
  EXPECT_EQ(mode, doFont | doSize);

  TESetSelect(0, 5, h);
  TESetStyle(doToggle, &bold, false, h);
  EXPECT_EQ((*TEGetStyleHandle(h))->nRuns, 1) << "toggling a face every character has removes it";
}

TEST_F(TextEdit, TypedTextTakesTheNullStyle) {
  TEHandle h = Make(true, 250, "ab");
  TESetSelect(1, 1, h);
  TextStyle italicStyle = {0, UInt8(italic), 0, 0, {}};
  TESetStyle(doFace, &italicStyle, false, h);
  TEKey('x', h);
  TEKey('y', h);
  TextStyle got;
  TEGetStyle(1, &got, nullptr, nullptr, h);
  EXPECT_EQ(got.tsFace, italic);
  TEGetStyle(2, &got, nullptr, nullptr, h);
  EXPECT_EQ(got.tsFace, italic) << "later keys keep the style at the insertion point";
  TEGetStyle(3, &got, nullptr, nullptr, h);
  EXPECT_EQ(got.tsFace, normal);
}

TEST_F(TextEdit, StyleScrapRoundTripsTheTablesByteForByte) {
  TEHandle a = Make(true, 250, "small BIG small");
  TextStyle big = {0, 0, 0, 24, {0xFFFF, 0, 0}};
  TESetSelect(6, 9, a);
  TESetStyle(doSize | doColor, &big, false, a);
  TESetSelect(0, 32767, a);
  Handle scrap = TEGetStyleScrapHandle(a);
  ASSERT_NE(scrap, nullptr);
  SInt16 count = 0;
  std::memcpy(&count, *scrap, 2);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(GetHandleSize(scrap), Size(kStScrpHeader + 3 * sizeof(ScrpSTElement)));

  TEHandle b = Make(true, 250);
  TEStyleInsert(*(*a)->hText, (*a)->teLength, scrap, b);
  DisposeHandle(scrap);
  TEStyleHandle sa = TEGetStyleHandle(a), sb = TEGetStyleHandle(b);
  ASSERT_EQ((*sa)->nRuns, (*sb)->nRuns);
  EXPECT_EQ(std::memcmp((*sa)->runs, (*sb)->runs, size_t((*sa)->nRuns + 1) * sizeof(StyleRun)), 0);
  ASSERT_EQ(GetHandleSize((*sa)->styleTab), GetHandleSize((*sb)->styleTab));
  EXPECT_EQ(std::memcmp(*(*sa)->styleTab, *(*sb)->styleTab, size_t(GetHandleSize((*sa)->styleTab))), 0);
  ASSERT_EQ(GetHandleSize((*sa)->lhTab), GetHandleSize((*sb)->lhTab));
  EXPECT_EQ(std::memcmp(*(*sa)->lhTab, *(*sb)->lhTab, size_t(GetHandleSize((*sa)->lhTab))), 0);
  EXPECT_EQ(Starts(a), Starts(b));
  // The big run makes its line taller than a line of small text.
  const LHElement* lh = reinterpret_cast<const LHElement*>(*(*sa)->lhTab);
  EXPECT_GT(lh[0].lhHeight, 20);
}

TEST_F(TextEdit, UpdateDrawsTheTextWhereTheLinesSay) {
  TEHandle h = Make(false, 200, "MMMM");
  TEUpdate(&(*h)->viewRect, h);
  Point base = TEGetPoint(0, h);
  bool ink = false;
  for (SInt16 x = base.h; x < TEGetPoint(4, h).h; ++x) {
    Point g = At(x, SInt16(base.v - 3));
    LocalToGlobal(&g);
    ink = ink || display_->Pixel(g.h, g.v) == nbtest::kBlackPixel;
  }
  EXPECT_TRUE(ink);
}

// Keeps each scrap type's bytes as they are under a registered format of
// its own, the way the program's converter carries private types.
SInt32 RawConverter(UInt16 op, win32::UINT format, win32::HDC, Handle dest, ResType type, const void* source,
                    SInt32* length) {
  win32::UINT mine = win32::RegisterClipboardFormatA(type == 'TEXT' ? "test TEXT" : "test styl");
  if (op == kScrapExport) {
    Handle h = NewHandle(*length);
    std::memcpy(*h, source, size_t(*length));
    return win32::SetClipboardData(mine, h) != nullptr;
  }
  if (op == kScrapImport) {
    *length = noTypeErr;
    Handle data = format == mine ? static_cast<Handle>(win32::GetClipboardData(format)) : nullptr;
    if (data == nullptr) return 0;
    *length = SInt32(GetHandleSize(data));
    if (dest != nullptr) {
      SetHandleSize(dest, *length);
      std::memcpy(*dest, *data, size_t(*length));
    }
    return 1;
  }
  return 0;
}

class TextEditScrap : public TextEdit {
 protected:
  void SetUp() override {
    TextEdit::SetUp();
    nbclip::Install(std::make_unique<nbclip::HeadlessClipboard>());
    PlatformSetScrapConverter(RawConverter);
  }
  void TearDown() override {
    PlatformSetScrapConverter(nullptr);
    TextEdit::TearDown();
  }
};

TEST_F(TextEditScrap, PasteReplacesTheSelectionWithTheScrapsStyledText) {
  TEHandle from = Make(true, 250, "small BIG small");
  TextStyle big = {0, UInt8(::bold), 0, 24, {0xFFFF, 0, 0}};
  TESetSelect(6, 9, from);
  TESetStyle(doFace | doSize | doColor, &big, false, from);
  TECopy(from);

  struct Case {
    bool styled;
    const char* before;
    SInt16 selStart, selEnd;
    const char* after;
  } cases[] = {
      {true, "x--y", 1, 3, "xBIGy"},
      {true, "", 0, 0, "BIG"},
      {false, "x--y", 1, 3, "xBIGy"},
  };
  for (const Case& c : cases) {
    TEHandle to = Make(c.styled, 250, c.before);
    TESetSelect(c.selStart, c.selEnd, to);
    TEPaste(to);
    EXPECT_EQ(Text(to), c.after) << c.before;
    EXPECT_EQ((*to)->selStart, c.selStart + 3);
    EXPECT_EQ((*to)->selEnd, c.selStart + 3);
    if (!c.styled) continue;
    for (SInt16 i = 0; i < SInt16(std::strlen(c.after)); ++i) {
      TextStyle got;
      TEGetStyle(i, &got, nullptr, nullptr, to);
      bool pasted = i >= c.selStart && i < c.selStart + 3;
      EXPECT_EQ(got.tsSize, pasted ? 24 : 12) << c.before << " at " << i;
      EXPECT_EQ(got.tsFace, pasted ? ::bold : 0) << c.before << " at " << i;
      EXPECT_EQ(got.tsColor.red, pasted ? 0xFFFF : 0) << c.before << " at " << i;
    }
  }
}

TEST_F(TextEditScrap, PasteWithoutStylesTakesTheTypedStyleAndAnEmptyScrapChangesNothing) {
  TEHandle h = Make(true, 250, "ab");
  TextStyle italicStyle = {0, UInt8(italic), 0, 0, {}};
  TESetSelect(0, 1, h);
  TESetStyle(doFace, &italicStyle, false, h);
  ZeroScrap();
  ASSERT_EQ(PutScrap(2, 'TEXT', "XY"), noErr);
  TESetSelect(1, 1, h);
  TEPaste(h);
  EXPECT_EQ(Text(h), "aXYb");
  TextStyle got;
  TEGetStyle(2, &got, nullptr, nullptr, h);
  EXPECT_EQ(got.tsFace, italic) << "the pasted text follows the character before it";

  ZeroScrap();
  TESetSelect(0, 32767, h);
  TEPaste(h);
  EXPECT_EQ(Text(h), "aXYb");
  EXPECT_EQ((*h)->selEnd, 4);
}

TEST_F(TextEdit, DraggingPastTheViewScrollsOnlyWithAutoView) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line" + std::to_string(i) + "\r";
  for (bool autoView : {false, true}) {
    Rect dest = {10, 10, 400, 150}, view = {10, 10, 70, 150};
    TEHandle h = TENew(&dest, &view);
    made_.push_back(h);
    TESetText(text.data(), SInt32(text.size()), h);
    TEAutoView(autoView, h);
    SInt16 visibleLines = SInt16((view.bottom - view.top) / (*h)->lineHeight);
    Point press = TEGetPoint(0, h), below = At(20, SInt16(view.bottom + 5));
    LocalToGlobal(&press);
    LocalToGlobal(&below);
    display_->MouseDown(press);
    for (int i = 0; i < 6; ++i) display_->MouseMove(below);
    display_->MouseUp(below);
    EventRecord e = Next(mDownMask);
    ASSERT_EQ(e.what, mouseDown);
    GlobalToLocal(&e.where);
    TEClick(e.where, false, h);
    Drain();
    EXPECT_EQ((*h)->selStart, 0) << autoView;
    SInt16 lastLine = SInt16(std::upper_bound((*h)->lineStarts, (*h)->lineStarts + (*h)->nLines, (*h)->selEnd) -
                             (*h)->lineStarts - 1);
    if (autoView) {
      EXPECT_LT((*h)->destRect.top, dest.top) << "the text scrolled up";
      EXPECT_EQ((dest.top - (*h)->destRect.top) % (*h)->lineHeight, 0) << "by whole lines";
      EXPECT_GT(lastLine, visibleLines) << "the selection follows past the first view";
      Point end = TEGetPoint((*h)->selEnd, h);
      EXPECT_LE(end.v, view.bottom) << "the selection's end is in view";
    } else {
      EXPECT_EQ((*h)->destRect.top, dest.top);
      EXPECT_EQ(lastLine, visibleLines) << "the line just below the view";
    }
    EXPECT_EQ((*h)->destRect.left, dest.left);
  }
}

}  // namespace
