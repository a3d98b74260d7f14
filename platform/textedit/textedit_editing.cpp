/*
** TextEdit's editing calls: clicks and keys, deletion and insertion of
** plain and styled text, the clipboard, and the calls that set, ask and
** copy styles (see textedit_internal.h).
*/
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/events/events.h"
#include "platform/events/events_internal.h"
#include "platform/memory/memory.h"
#include "platform/scrap/scrap.h"
#include "platform/system/clock.h"
#include "platform/textedit/textedit.h"
#include "platform/textedit/textedit_internal.h"

using namespace nbtextedit;

extern "C" {

// Tests for a double click against the previous click's time and place, fixes an anchor, then
// tracks the mouse until release, moving only the end away from the anchor. The stored click time
// and place must be read before this click overwrites them, or each click would match itself.
void TEClick(Point pt, Boolean fExtend, TEHandle hTE) {
  if (hTE == nullptr) return;
  SInt16 offset = TEGetOffset(pt, hTE);
  /* The click is timed when it happened, as every other double click is:
     a click handled late (a slow redraw before it) must not lose its
     partner, nor one replayed from a script pair with the wall clock. */
  UInt32 now = 0;
  if (!nbevents::LastMouseDownTime(&now)) now = TickCount();
  // The unsigned subtraction stays right when the tick count wraps. Movement under 4 pixels on
  // each axis still pairs: 3 pixels off counts, 4 does not. An extending click never becomes a
  // double click.
  bool doubleClick = !fExtend && now - UInt32((*hTE)->clickTime) <= GetDblTime() &&
                     std::abs(pt.h - (*hTE)->clickLoc.h) < 4 && std::abs(pt.v - (*hTE)->clickLoc.v) < 4;
  (*hTE)->clickTime = SInt32(now);
  (*hTE)->clickLoc = pt;
  // The fixed end of a drag: the word first double-clicked, or the end of
  // the old selection away from the click when extending.
  SInt16 anchorStart = offset, anchorEnd = offset;
  if (doubleClick) {
    std::string text = TextOf(hTE);
    anchorStart = WordStart(text, offset);
    anchorEnd = WordEnd(text, offset);
    (*hTE)->clickStuff = anchorStart;
  } else if (fExtend) {
    // With 5 to 9 selected, extending to 3 anchors at 9 and gives 3 to 9, while extending to 12
    // anchors at 5 and gives 5 to 12. A click inside, at 7, also anchors at 5 and shortens the
    // selection to 5 to 7.
    anchorStart = anchorEnd = offset < (*hTE)->selStart ? (*hTE)->selEnd : (*hTE)->selStart;
  }
  // After a double click the selection grows by whole words and never loses the first one: with 4
  // to 8 anchored, dragging into a word at 10 to 14 selects 4 to 14. Otherwise it runs character
  // by character between anchor and mouse.
  auto selectTo = [&](SInt16 to) {
    SInt16 a = anchorStart, b = anchorEnd;
    if (doubleClick) {
      std::string text = TextOf(hTE);
      if (to < anchorStart) a = WordStart(text, to);
      if (to > anchorEnd) b = WordEnd(text, to);
    } else {
      a = std::min(anchorStart, to);
      b = std::max(anchorEnd, to);
    }
    // The drag loop calls this on every poll, so an unchanged range is skipped.
    if (a != (*hTE)->selStart || b != (*hTE)->selEnd) TESetSelect(a, b, hTE);
  };
  TESetSelect(anchorStart, anchorEnd, hTE);
  selectTo(offset);
  // Dragging follows the mouse until it is released; with automatic
  // scrolling on, a point past the view brings the character under it into
  // view, so holding the mouse beyond an edge scrolls a line per poll.
  while (WaitMouseUp()) {
    Point p = MouseLocal(hTE);
    SInt16 to = TEGetOffset(p, hTE);
    selectTo(to);
    if ((*hTE)->autoView && !PtInRect(p, &(*hTE)->viewRect)) ShowOffset(hTE, to);
  }
}

// Arrow keys only move the selection and return early; backspace and typed characters change the
// text and go on to the redraw at the end.
void TEKey(SInt16 key, TEHandle hTE) {
  if (hTE == nullptr) return;
  SInt16 a = (*hTE)->selStart, b = (*hTE)->selEnd;
  switch (key) {
    case kBackspace:
      // With only a caret, the selection is widened back by one character so that the same
      // replacement deletes it. At offset 0 the range stays empty and nothing is deleted.
      if (a == b && a > 0) (*hTE)->selStart = SInt16(a - 1);
      if ((*hTE)->selStart < (*hTE)->selEnd) ReplaceSelection(hTE, {}, nullptr);
      break;
    case kLeftArrow:
      // A range collapses to its near edge without moving further; only a bare caret steps by one.
      TESetSelect(a == b ? a - 1 : a, a == b ? a - 1 : a, hTE);
      return;
    case kRightArrow:
      TESetSelect(a == b ? b + 1 : b, a == b ? b + 1 : b, hTE);
      return;
    case kUpArrow:
    case kDownArrow: {
      Point p = TEGetPoint(b, hTE);
      SInt16 line = LineOf(hTE, b), height = 0, ascent = 0;
      LineMetrics(hTE, line, &height, &ascent);
      // Subtracting the ascent from the point gives the top of the line. With v 30, ascent 9 and
      // height 12 the top is 21, so up probes 20, just inside the line above, and down probes 33,
      // where the next line starts.
      p.v = SInt16(key == kUpArrow ? p.v - ascent - 1 : p.v - ascent + height);
      // Where no line lies above or below, the caret goes to the start or the end of the text.
      SInt16 to = (key == kUpArrow && line == 0) ? 0 : TEGetOffset(p, hTE);
      if (key == kDownArrow && line + 1 >= (*hTE)->nLines) to = (*hTE)->teLength;
      TESetSelect(to, to, hTE);
      return;
    }
    default:
      // Any other key, Return included, replaces the selection as one byte; the high byte of the
      // key is dropped.
      ReplaceSelection(hTE, std::string(1, char(key)), nullptr);
      break;
  }
  RedrawChanged(hTE);
}

void TEDelete(TEHandle hTE) {
  if (hTE == nullptr || (*hTE)->selStart >= (*hTE)->selEnd) return;
  ReplaceSelection(hTE, {}, nullptr);
  Redraw(hTE);
}

// Inserts before the selection and keeps the same characters selected. Collapsing selEnd onto
// selStart first keeps the replacement from deleting the selected text.
void TEInsert(const void* text, SInt32 length, TEHandle hTE) {
  if (hTE == nullptr || text == nullptr || length <= 0) return;
  SInt16 a = (*hTE)->selStart, b = (*hTE)->selEnd;
  (*hTE)->selEnd = a;
  ReplaceSelection(hTE, std::string(static_cast<const char*>(text), size_t(length)), nullptr);
  // The replacement leaves selStart after the new text, so its advance is the length added.
  // Inserting 4 characters before a selection of 3 to 5 moves it to 7 to 9.
  SInt16 added = SInt16((*hTE)->selStart - a);
  (*hTE)->selStart = SInt16(a + added);
  (*hTE)->selEnd = SInt16(b + added);
  Redraw(hTE);
}

// Works as TEInsert does, but gives the new text the scrap's styles. A plain record, or a scrap
// that yields no styles, passes null instead.
void TEStyleInsert(const void* text, SInt32 length, StScrpHandle hST, TEHandle hTE) {
  if (hTE == nullptr || text == nullptr || length <= 0) return;
  std::vector<Style> styles;
  if (StyleOf(hTE) != nullptr) styles = ScrapStyles(hST, length);
  SInt16 a = (*hTE)->selStart, b = (*hTE)->selEnd;
  (*hTE)->selEnd = a;
  ReplaceSelection(hTE, std::string(static_cast<const char*>(text), size_t(length)),
                   styles.empty() ? nullptr : &styles);
  SInt16 added = SInt16((*hTE)->selStart - a);
  (*hTE)->selStart = SInt16(a + added);
  (*hTE)->selEnd = SInt16(b + added);
  Redraw(hTE);
}

void TEPaste(TEHandle hTE) {
  if (hTE == nullptr) return;
  Handle text = NewHandle(0);
  if (text == nullptr) return;
  SInt32 offset = 0;
  SInt32 length = GetScrap(text, 'TEXT', &offset);
  // A missing or failed 'TEXT' leaves the selection alone, and the size check keeps the string
  // from reading past the handle.
  if (length > 0 && GetHandleSize(text) >= Size(length)) {
    std::vector<Style> styles;
    if (StyleOf(hTE) != nullptr) {
      if (Handle st = NewHandle(0)) {
        SInt32 stOffset = 0;
        if (GetScrap(st, 'styl', &stOffset) > 0) styles = ScrapStyles(st, length);
        DisposeHandle(st);
      }
    }
    ReplaceSelection(hTE, std::string(*text, size_t(length)), styles.empty() ? nullptr : &styles);
    Redraw(hTE);
  }
  DisposeHandle(text);
}

// Expands the runs to one style per character, changes the selected ones, then stores them and
// lays out again, since fonts and sizes alter line breaks. Plain records are left alone.
void TESetStyle(SInt16 mode, const TextStyle* newStyle, Boolean fRedraw, TEHandle hTE) {
  if (hTE == nullptr || newStyle == nullptr || StyleOf(hTE) == nullptr) return;
  std::vector<Style> styles = PerChar(hTE);
  SInt16 a = (*hTE)->selStart, b = (*hTE)->selEnd;
  auto apply = [&](Style& s, bool allHaveFace) {
    if (mode & doFont) s.font = newStyle->tsFont;
    if (mode & doFace) s.face = newStyle->tsFace;
    // Toggling removes the face bits only when every selected character has them, else adds them
    // to all: toggling 1 over faces 1 and 3 gives 0 and 2, over 1 and 0 gives 1 and 1.
    if (mode & doToggle) s.face = allHaveFace ? UInt8(s.face & ~newStyle->tsFace) : UInt8(s.face | newStyle->tsFace);
    if (mode & doSize) s.size = newStyle->tsSize;
    if (mode & addSize) s.size = SInt16(s.size + newStyle->tsSize);
    if (mode & doColor) s.color = newStyle->tsColor;
  };
  bool allHaveFace = a < b;
  // Must be settled before any style changes, because the toggle has to go the same way for the
  // whole selection.
  for (SInt16 i = a; i < b; ++i) allHaveFace = allHaveFace && (styles[size_t(i)].face & newStyle->tsFace) == newStyle->tsFace;
  if (a == b) {
    /* An empty selection sets the style the next typed text takes. */
    TEStyleHandle sh = StyleOf(hTE);
    // The base is the character before the caret, or the first one at offset 0. A pending
    // nullStyle overrides it, so successive calls add up: setting a face and then a size keeps
    // both.
    Style s = a > 0 ? styles[size_t(a - 1)] : (styles.empty() ? FirstStyle(hTE) : styles[0]);
    if ((*sh)->nullStyle != nullptr && GetHandleSize((*sh)->nullStyle) >= Size(sizeof(TextStyle))) {
      const TextStyle& ts = *reinterpret_cast<const TextStyle*>(*(*sh)->nullStyle);
      s = {ts.tsFont, ts.tsSize, ts.tsFace, ts.tsColor};
    }
    apply(s, (s.face & newStyle->tsFace) == newStyle->tsFace);
    if ((*sh)->nullStyle == nullptr) (*sh)->nullStyle = NewHandleClear(sizeof(TextStyle));
    if ((*sh)->nullStyle == nullptr) return;
    TextStyle ts = {s.font, s.face, 0, s.size, s.color};
    std::memcpy(*(*sh)->nullStyle, &ts, sizeof ts);
    return;
  }
  for (SInt16 i = a; i < b; ++i) apply(styles[size_t(i)], allHaveFace);
  {
    PortText port(hTE);
    StoreStyles(hTE, styles, styles.empty() ? FirstStyle(hTE) : styles[0]);
  }
  Layout(hTE);
  if (fRedraw) Redraw(hTE);
}

void TEGetStyle(SInt16 offset, TextStyle* theStyle, SInt16* lineHeight, SInt16* fontAscent, TEHandle hTE) {
  if (hTE == nullptr || theStyle == nullptr) return;
  std::vector<Style> styles = PerChar(hTE);
  // An offset at or past the end answers with the last character's style; empty text answers with
  // FirstStyle.
  Style s = styles.empty() ? FirstStyle(hTE) : styles[size_t(std::clamp<SInt16>(offset, 0, SInt16(styles.size() - 1)))];
  *theStyle = {s.font, s.face, 0, s.size, s.color};
  SInt16 line = LineOf(hTE, offset), height = 0, ascent = 0;
  LineMetrics(hTE, line, &height, &ascent);
  if (lineHeight != nullptr) *lineHeight = height;
  if (fontAscent != nullptr) *fontAscent = ascent;
}

// Clears from mode each attribute that varies over the selection and returns true only if none was
// cleared. Asking for font, face and size (7) over sizes 10 and 12 leaves 3 and returns false.
Boolean TEContinuousStyle(SInt16* mode, TextStyle* aStyle, TEHandle hTE) {
  if (hTE == nullptr || mode == nullptr || aStyle == nullptr) return false;
  std::vector<Style> styles = PerChar(hTE);
  SInt16 a = (*hTE)->selStart, b = (*hTE)->selEnd;
  if (a == b) {
    TEGetStyle(SInt16(a > 0 ? a - 1 : 0), aStyle, nullptr, nullptr, hTE);
    return true;
  }
  Style first = styles[size_t(a)];
  SInt16 continuous = *mode;
  UInt8 commonFace = first.face;
  for (SInt16 i = a; i < b; ++i) {
    const Style& s = styles[size_t(i)];
    if (s.font != first.font) continuous &= ~doFont;
    if (s.size != first.size) continuous &= ~doSize;
    if (!(s.color.red == first.color.red && s.color.green == first.color.green && s.color.blue == first.color.blue))
      continuous &= ~doColor;
    // Faces 1 and 3 report 1 in aStyle, though doFace is still cleared below because they differ.
    commonFace &= s.face;
  }
  *aStyle = {first.font, commonFace, 0, first.size, first.color};
  /* The face answers the attributes every character has; it is continuous
     when every character has exactly the same face. */
  bool sameFace = true;
  for (SInt16 i = a; i < b; ++i) sameFace = sameFace && styles[size_t(i)].face == first.face;
  if (!sameFace && (continuous & doFace)) continuous &= ~doFace;
  bool all = continuous == *mode;
  *mode = continuous;
  return all;
}

// Only stores the value; the caller must ask for any redraw.
void TESetAlignment(SInt16 just, TEHandle hTE) {
  if (hTE != nullptr) (*hTE)->just = just;
}

void TEAutoView(Boolean fAuto, TEHandle hTE) {
  if (hTE != nullptr) (*hTE)->autoView = fAuto ? 1 : 0;
}

// Moves the text's rectangle while viewRect stays put, so positive values shift the text right and
// down.
void TEScroll(SInt16 dh, SInt16 dv, TEHandle hTE) {
  if (hTE == nullptr) return;
  OffsetRect(&(*hTE)->destRect, dh, dv);
  Redraw(hTE);
}

// Lines count from 1 and both ends are included: 2 and 3, in either order, sum the entries at
// index 1 and 2. Out-of-range numbers are clamped, so at least one line is always measured.
SInt32 TEGetHeight(SInt32 endLine, SInt32 startLine, TEHandle hTE) {
  if (hTE == nullptr) return 0;
  SInt32 n = std::max<SInt16>((*hTE)->nLines, 1);
  if (startLine > endLine) std::swap(startLine, endLine);
  startLine = std::clamp<SInt32>(startLine, 1, n);
  endLine = std::clamp<SInt32>(endLine, 1, n);
  SInt32 total = 0;
  for (SInt32 line = startLine - 1; line < endLine; ++line) {
    SInt16 height = 0, ascent = 0;
    LineMetrics(hTE, SInt16(line), &height, &ascent);
    total += height;
  }
  return total;
}

TEStyleHandle TEGetStyleHandle(TEHandle hTE) { return hTE == nullptr ? nullptr : StyleOf(hTE); }

// Builds one element per stretch of equal style, with starts relative to the selection: 10 to 15
// with a change at 12 gives starts 0 and 2. An empty selection gives a count of 0. The caller
// disposes of the handle.
StScrpHandle TEGetStyleScrapHandle(TEHandle hTE) {
  if (hTE == nullptr || StyleOf(hTE) == nullptr) return nullptr;
  std::vector<Style> styles = PerChar(hTE);
  SInt16 a = (*hTE)->selStart, b = (*hTE)->selEnd;
  std::vector<ScrpSTElement> out;
  PortText port(hTE);
  for (SInt16 i = a; i < b; ++i) {
    if (i > a && styles[size_t(i)] == styles[size_t(i - 1)]) continue;
    const Style& s = styles[size_t(i)];
    ScrpSTElement e = {};
    e.scrpStartChar = i - a;
    Metrics(s, &e.scrpHeight, &e.scrpAscent);
    e.scrpFont = s.font;
    e.scrpFace = s.face;
    e.scrpSize = s.size;
    e.scrpColor = s.color;
    out.push_back(e);
  }
  Handle h = NewHandle(Size(kStScrpHeader + out.size() * sizeof(ScrpSTElement)));
  if (h == nullptr) return nullptr;
  SInt16 count = SInt16(out.size());
  std::memcpy(*h, &count, sizeof count);
  // Elements start at byte 2, where their 32-bit field is not aligned, so they are copied as
  // bytes.
  if (!out.empty()) std::memcpy(*h + kStScrpHeader, out.data(), out.size() * sizeof(ScrpSTElement));
  return h;
}

void TECopy(TEHandle hTE) {
  if (hTE == nullptr) return;
  std::string text = TextOf(hTE).substr(size_t((*hTE)->selStart), size_t((*hTE)->selEnd - (*hTE)->selStart));
  // Clearing first keeps an older 'styl' from being paired with this text when the record is
  // plain.
  ZeroScrap();
  PutScrap(SInt32(text.size()), 'TEXT', text.data());
  if (StScrpHandle st = TEGetStyleScrapHandle(hTE)) {
    PutScrap(SInt32(GetHandleSize(st)), 'styl', *st);
    DisposeHandle(st);
  }
}

// The copy must come first, since the deletion removes the selected text it reads.
void TECut(TEHandle hTE) {
  TECopy(hTE);
  TEDelete(hTE);
}

}  // extern "C"
