/*
** TextEdit records: text, styles, layout, drawing and editing.
**
** Edits of a styled record go through one path: the runs are expanded to a
** style per character, the edit is made on text and styles together, and
** the runs and the style table are rebuilt (styles in order of first use,
** each with its use count). A record whose tables were copied in from a
** document is therefore left byte for byte as it came until it is edited.
**
** Layout: a line holds as many characters as fit the destination width,
** broken after the last space that fits (or at the width when a word is
** longer than the line), and always after Return; crOnly < 0 breaks only at
** Return. Widths are the rasterizer's own advances, so TECalText's line
** starts are exactly where drawing breaks.
**
** Costs: an edit of a plain record changes its text in place and lays out
** only the lines about the edit; drawing, hit-testing and the caret measure
** only the lines they touch. A key typed into a long text therefore costs
** about what it costs in a short one.
*/
#include "platform/textedit/textedit.h"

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
#include "platform/textedit/textedit_internal.h"

namespace nbtextedit {

TEStyleHandle StyleOf(TEHandle h) { return reinterpret_cast<TEStyleHandle>((*h)->styleHandle); }

std::string TextOf(TEHandle h) {
  if ((*h)->hText == nullptr) return {};
  size_t n = std::min<size_t>(size_t(std::max<SInt16>((*h)->teLength, 0)), size_t(GetHandleSize((*h)->hText)));
  return std::string(*(*h)->hText, n);
}

/* The text where it lies, for measuring and drawing, which move no
   memory; valid until the text handle is resized. */
static std::string_view TextView(TEHandle h) {
  if ((*h)->hText == nullptr || *(*h)->hText == nullptr) return {};
  size_t n = std::min<size_t>(size_t(std::max<SInt16>((*h)->teLength, 0)), size_t(GetHandleSize((*h)->hText)));
  return std::string_view(*(*h)->hText, n);
}

/* Binds a style to the record's port; the caller restores the port state. */
static void UseStyle(const Style& s) {
  TextFont(s.font);
  TextFace(s.face);
  TextSize(s.size);
}

void Metrics(const Style& s, SInt16* height, SInt16* ascent) {
  UseStyle(s);
  FontInfo fi;
  GetFontInfo(&fi);
  *ascent = fi.ascent;
  *height = SInt16(fi.ascent + fi.descent + fi.leading);
}

static Style PlainStyle(TEHandle h) {
  Style s;
  s.font = (*h)->txFont;
  s.face = UInt8((*h)->txFace);
  s.size = (*h)->txSize;
  return s;
}

const STElement* Table(TEStyleHandle sh) { return reinterpret_cast<const STElement*>(*(*sh)->styleTab); }

static Style FromElement(const STElement& e) {
  Style s;
  s.font = e.stFont;
  s.face = e.stFace;
  s.size = e.stSize;
  s.color = e.stColor;
  return s;
}

/* The style of every character (and one more for the end). */
std::vector<Style> PerChar(TEHandle h) {
  size_t n = size_t(std::max<SInt16>((*h)->teLength, 0));
  TEStyleHandle sh = StyleOf(h);
  if (sh == nullptr) return std::vector<Style>(n, PlainStyle(h));
  std::vector<Style> out(n, Style{});
  SInt16 nStyles = (*sh)->nStyles;
  size_t tableCount = size_t(GetHandleSize((*sh)->styleTab)) / sizeof(STElement);
  for (SInt16 r = 0; r < (*sh)->nRuns; ++r) {
    StyleRun run = (*sh)->runs[r];
    SInt16 end = (*sh)->runs[r + 1].startChar;
    if (run.styleIndex < 0 || run.styleIndex >= nStyles || size_t(run.styleIndex) >= tableCount) continue;
    Style s = FromElement(Table(sh)[run.styleIndex]);
    for (SInt32 i = std::max<SInt16>(run.startChar, 0); i < std::min<SInt32>(end, SInt32(n)); ++i) out[size_t(i)] = s;
  }
  return out;
}

Style FirstStyle(TEHandle h) {
  TEStyleHandle sh = StyleOf(h);
  if (sh == nullptr) return PlainStyle(h);
  if ((*sh)->nStyles > 0 && GetHandleSize((*sh)->styleTab) >= Size(sizeof(STElement)))
    return FromElement(Table(sh)[(*sh)->runs[0].styleIndex < 0 ? 0 : (*sh)->runs[0].styleIndex]);
  return Style{};
}

/* Rebuilds the runs and the style table from a style per character. */
bool StoreStyles(TEHandle h, const std::vector<Style>& styles, const Style& emptyStyle) {
  TEStyleHandle sh = StyleOf(h);
  if (sh == nullptr) return true;
  std::vector<Style> table;
  std::vector<SInt16> counts;
  std::vector<StyleRun> runs;
  auto indexOf = [&](const Style& s) {
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i] == s) return SInt16(i);
    table.push_back(s);
    counts.push_back(0);
    return SInt16(table.size() - 1);
  };
  for (size_t i = 0; i < styles.size(); ++i) {
    if (i == 0 || !(styles[i] == styles[i - 1])) {
      SInt16 index = indexOf(styles[i]);
      runs.push_back({SInt16(i), index});
      ++counts[size_t(index)];
    }
  }
  if (runs.empty()) {
    runs.push_back({0, indexOf(emptyStyle)});
    counts[0] = 1;
  }
  runs.push_back({SInt16(styles.size() + 1), -1});
  SetHandleSize(reinterpret_cast<Handle>(sh), Size(offsetof(TEStyleRec, runs) + runs.size() * sizeof(StyleRun)));
  if (MemError() != noErr) return false;
  SetHandleSize((*sh)->styleTab, Size(table.size() * sizeof(STElement)));
  if (MemError() != noErr) return false;
  (*sh)->nRuns = SInt16(runs.size() - 1);
  (*sh)->nStyles = SInt16(table.size());
  std::memcpy((*sh)->runs, runs.data(), runs.size() * sizeof(StyleRun));
  STElement* out = reinterpret_cast<STElement*>(*(*sh)->styleTab);
  for (size_t i = 0; i < table.size(); ++i) {
    STElement e = {};
    e.stCount = counts[i];
    Metrics(table[i], &e.stHeight, &e.stAscent);
    e.stFont = table[i].font;
    e.stFace = table[i].face;
    e.stSize = table[i].size;
    e.stColor = table[i].color;
    out[i] = e;
  }
  return true;
}

/* The style of each character, read without copying for a plain record
   (one style throughout); a styled record's runs are expanded once. */
class CharStyles {
 public:
  explicit CharStyles(TEHandle h) : styled_(StyleOf(h) != nullptr), plain_(PlainStyle(h)) {
    if (styled_) per_ = PerChar(h);
  }
  const Style& At(size_t i) const { return styled_ ? per_[i] : plain_; }

 private:
  bool styled_;
  Style plain_;
  std::vector<Style> per_;
};

/* Advances of single characters, each measured once per style in one
   pass: the rasterizer's advance of a character depends only on its style,
   so a line is measured without asking the rasterizer for each of its
   characters again. Measuring sets the port's text style; the caller's
   PortText puts it back. */
class Widths {
 public:
  SInt16 Of(const Style& s, char c) {
    if (c == kReturn) return 0;
    Table* table = nullptr;
    for (Table& t : tables_)
      if (t.style == s) table = &t;
    if (table == nullptr) {
      tables_.push_back(Table{s, {}});
      table = &tables_.back();
      table->width.fill(-1);
    }
    SInt16& w = table->width[UInt8(c)];
    if (w < 0) {
      UseStyle(s);
      w = TextWidth(&c, 0, 1);
    }
    return w;
  }

 private:
  struct Table {
    Style style;
    std::array<SInt16, 256> width;
  };
  std::deque<Table> tables_;
};

static SInt16 LineWidth(std::string_view text, const CharStyles& styles, Widths& widths, SInt32 from, SInt32 to) {
  SInt32 w = 0;
  for (SInt32 i = from; i < to; ++i) w += widths.Of(styles.At(size_t(i)), text[size_t(i)]);
  return SInt16(std::min<SInt32>(w, 32767));
}

/* Where the line that starts at `start` ends (the next line's start): as
   many characters as fit the width, broken after the last space that fits
   (spaces at the edge hang past it) or at the width when a word is longer
   than the line, and always after Return. */
static size_t LineEnd(std::string_view text, const CharStyles& styles, Widths& widths, size_t start, SInt32 width,
               bool wrap) {
  size_t i = start, lastSpace = std::string::npos;
  SInt32 w = 0;
  while (i < text.size()) {
    if (text[i] == kReturn) return i + 1;
    const SInt16 advance = widths.Of(styles.At(i), text[i]);
    if (wrap && w + advance > width && i > start) {
      if (text[i] == ' ') {
        while (i < text.size() && text[i] == ' ') ++i;
      } else if (lastSpace != std::string::npos) {
        i = lastSpace + 1;
      }
      return i;
    }
    if (text[i] == ' ') lastSpace = i;
    w += advance;
    ++i;
  }
  return i;
}

/* What a plain record's line starts were computed with: an edit lays out
   again only the lines about it while these still hold. */
struct LayoutBasis {
  SInt32 width;
  bool wrap;
  Style style;
  GrafPtr port;
  bool operator==(const LayoutBasis& o) const {
    return width == o.width && wrap == o.wrap && style == o.style && port == o.port;
  }
};
std::unordered_map<TEHandle, LayoutBasis> gLaidOut;

/* The lines the last layout of a record changed: from `first` to `last`
   (-1: to the end). A key typed redraws only those. */
struct ChangedLines {
  TEHandle record = nullptr;
  SInt32 first = 0, last = -1;
};
ChangedLines gChanged;

static LayoutBasis BasisOf(TEHandle h) {
  return LayoutBasis{(*h)->destRect.right - (*h)->destRect.left, (*h)->crOnly >= 0, PlainStyle(h), (*h)->inPort};
}

/* Stores the line starts (nLines + 1 of them) in the record. */
static bool StoreStarts(TEHandle h, const std::vector<SInt16>& starts) {
  SetHandleSize(reinterpret_cast<Handle>(h), Size(offsetof(TERec, lineStarts) + starts.size() * sizeof(SInt16)));
  if (MemError() != noErr) return false;
  (*h)->nLines = SInt16(starts.size() - 1);
  std::memcpy((*h)->lineStarts, starts.data(), starts.size() * sizeof(SInt16));
  return true;
}

void Layout(TEHandle h) {
  PortText port(h);
  std::string_view text = TextView(h);
  const CharStyles styles(h);
  Widths widths;
  const SInt32 width = (*h)->destRect.right - (*h)->destRect.left;
  const bool wrap = (*h)->crOnly >= 0;
  std::vector<SInt16> starts = {0};
  for (size_t i = 0; i < text.size();) {
    i = LineEnd(text, styles, widths, i, width, wrap);
    starts.push_back(SInt16(i));
  }
  /* A final Return opens an empty last line. */
  if (!text.empty() && text.back() == kReturn) starts.push_back(SInt16(text.size()));
  gChanged = ChangedLines{h, 0, -1};
  if (!StoreStarts(h, starts)) return;
  const SInt16 nLines = (*h)->nLines;
  TEStyleHandle sh = StyleOf(h);
  if (sh == nullptr) {
    gLaidOut[h] = BasisOf(h);
    return;
  }
  std::vector<LHElement> lh;
  for (SInt16 line = 0; line < std::max<SInt16>(nLines, 1); ++line) {
    SInt16 from = starts[size_t(line)], to = line + 1 < SInt16(starts.size()) ? starts[size_t(line + 1)] : from;
    SInt16 ascent = 0, descent = 0;
    for (SInt16 c = from; c < std::max<SInt16>(to, SInt16(from + 1)); ++c) {
      Style s = c < SInt16(text.size()) ? styles.At(size_t(c)) : (text.empty() ? FirstStyle(h) : styles.At(text.size() - 1));
      SInt16 height = 0, a = 0;
      Metrics(s, &height, &a);
      ascent = std::max(ascent, a);
      descent = std::max<SInt16>(descent, SInt16(height - a));
    }
    lh.push_back({SInt16(ascent + descent), ascent});
  }
  SetHandleSize((*sh)->lhTab, Size(lh.size() * sizeof(LHElement)));
  if (MemError() == noErr) std::memcpy(*(*sh)->lhTab, lh.data(), lh.size() * sizeof(LHElement));
}

/* After an edit of a plain record that replaced what stood before it with
   `added` characters from `at` (`delta` the change of length), lays out
   again only from two lines before the edit (a line's break may look at
   the first character of the line after next) until a line starts, past
   the edit, where one started before it: from there the text and so its
   lines are the old ones, moved by `delta`. A record laid out on another
   basis is laid out whole. */
static void LayoutAfterEdit(TEHandle h, SInt32 at, SInt32 added, SInt32 delta) {
  auto known = gLaidOut.find(h);
  if (StyleOf(h) != nullptr || known == gLaidOut.end() || !(known->second == BasisOf(h)) || (*h)->nLines < 1) {
    Layout(h);
    return;
  }
  const std::vector<SInt16> old((*h)->lineStarts, (*h)->lineStarts + (*h)->nLines + 1);
  const SInt32 oldLength = SInt32((*h)->teLength) - delta;
  if (old.back() != oldLength && !(old.size() >= 2 && old[old.size() - 2] == oldLength)) {
    Layout(h);
    return;
  }
  PortText port(h);
  const std::string_view text = TextView(h);
  const CharStyles styles(h);
  Widths widths;
  const SInt32 width = known->second.width;
  const bool wrap = known->second.wrap;
  /* The old line that held `at`, and two before it. */
  const SInt32 editLine = SInt32(std::upper_bound(old.begin() + 1, old.end(), at) - old.begin()) - 1;
  const size_t first = size_t(std::max<SInt32>(0, std::min<SInt32>(editLine, SInt32(old.size()) - 2) - 2));
  std::vector<SInt16> starts(old.begin(), old.begin() + SInt32(first) + 1);
  const SInt32 editEnd = at + added;
  bool rejoined = false;
  SInt32 rejoinLine = -1;
  for (size_t i = size_t(starts.back()); i < text.size() && !rejoined;) {
    i = LineEnd(text, styles, widths, i, width, wrap);
    starts.push_back(SInt16(i));
    if (SInt32(i) < editEnd || i >= text.size()) continue;
    const SInt32 before = SInt32(i) - delta;
    auto same = std::lower_bound(old.begin() + SInt32(first), old.end(), before);
    if (same != old.end() && *same == before && before < oldLength) {
      rejoinLine = SInt32(starts.size()) - 1;
      for (auto rest = same + 1; rest != old.end(); ++rest) starts.push_back(SInt16(*rest + delta));
      rejoined = true;
    }
  }
  if (!rejoined && !text.empty() && text.back() == kReturn) starts.push_back(SInt16(text.size()));
  /* Lines wholly before the edit that start and end where they did are
     as they were; with as many lines as before, so are the lines from the
     one where the layout rejoined the old. */
  SInt32 changed = SInt32(first);
  const SInt32 common = SInt32(std::min(starts.size(), old.size()));
  while (changed + 1 < common && starts[size_t(changed + 1)] == old[size_t(changed + 1)] &&
         starts[size_t(changed + 1)] <= at)
    ++changed;
  const bool sameCount = starts.size() == old.size();
  gChanged = ChangedLines{h, changed, rejoined && sameCount ? rejoinLine - 1 : -1};
  StoreStarts(h, starts);
}

SInt16 LineOf(TEHandle h, SInt16 offset) {
  const SInt16 n = (*h)->nLines;
  if (n <= 0) return 0;
  const SInt16* starts = (*h)->lineStarts;
  const SInt16 line = SInt16(std::upper_bound(starts + 1, starts + n + 1, offset) - (starts + 1));
  return line < n ? line : SInt16(n - 1);
}

static bool PerLineHeights(TEHandle h) { return StyleOf(h) != nullptr && (*h)->lineHeight < 0; }

void LineMetrics(TEHandle h, SInt16 line, SInt16* height, SInt16* ascent) {
  TEStyleHandle sh = StyleOf(h);
  if (sh != nullptr && (*h)->lineHeight < 0 && GetHandleSize((*sh)->lhTab) >= Size((line + 1) * sizeof(LHElement))) {
    const LHElement& e = reinterpret_cast<const LHElement*>(*(*sh)->lhTab)[line];
    *height = e.lhHeight;
    *ascent = e.lhAscent;
    return;
  }
  *height = (*h)->lineHeight;
  *ascent = (*h)->fontAscent;
}

static SInt32 LineTop(TEHandle h, SInt16 line) {
  SInt32 v = (*h)->destRect.top;
  if (!PerLineHeights(h)) return v + SInt32(std::max<SInt16>(line, 0)) * (*h)->lineHeight;
  for (SInt16 l = 0; l < line; ++l) {
    SInt16 height = 0, ascent = 0;
    LineMetrics(h, l, &height, &ascent);
    v += height;
  }
  return v;
}

static SInt16 LineLeft(TEHandle h, SInt16 line, std::string_view text, const CharStyles& styles, Widths& widths) {
  SInt16 from = (*h)->lineStarts[line], to = (*h)->lineStarts[line + 1];
  SInt32 room = (*h)->destRect.right - (*h)->destRect.left;
  switch ((*h)->just) {
    case teCenter:
      return SInt16((*h)->destRect.left + (room - LineWidth(text, styles, widths, from, to)) / 2);
    case teFlushRight:
      return SInt16((*h)->destRect.right - LineWidth(text, styles, widths, from, to));
    default:
      return (*h)->destRect.left;
  }
}

/* A plain record's edit: the text is changed where it lies and only the
   lines about the edit are laid out again, so that typing into a long
   text costs no more than into a short one. */
static void ReplacePlain(TEHandle h, SInt16 a, SInt16 b, const std::string& insert) {
  const SInt32 length = (*h)->teLength;
  const size_t room = size_t(kMaxText) - size_t(length - (b - a));
  const SInt32 added = SInt32(std::min(insert.size(), room));
  const SInt32 delta = added - (b - a);
  Handle text = (*h)->hText;
  if (delta > 0) {
    SetHandleSize(text, Size(length + delta));
    if (MemError() != noErr) return;
  }
  std::memmove(*text + a + added, *text + b, size_t(length - b));
  if (added > 0) std::memcpy(*text + a, insert.data(), size_t(added));
  if (GetHandleSize(text) != Size(length + delta)) SetHandleSize(text, Size(length + delta));
  (*h)->teLength = SInt16(length + delta);
  (*h)->selStart = (*h)->selEnd = SInt16(a + added);
  LayoutAfterEdit(h, a, added, delta);
}

void ReplaceSelection(TEHandle h, const std::string& insert, const std::vector<Style>* insertStyles) {
  if (StyleOf(h) == nullptr && (*h)->hText != nullptr &&
      GetHandleSize((*h)->hText) >= Size(std::max<SInt16>((*h)->teLength, 0))) {
    const SInt16 length = std::max<SInt16>((*h)->teLength, 0);
    const SInt16 a = std::clamp<SInt16>((*h)->selStart, 0, length);
    ReplacePlain(h, a, std::clamp<SInt16>((*h)->selEnd, a, length), insert);
    return;
  }
  std::string text = TextOf(h);
  std::vector<Style> styles = PerChar(h);
  SInt16 a = std::clamp<SInt16>((*h)->selStart, 0, SInt16(text.size()));
  SInt16 b = std::clamp<SInt16>((*h)->selEnd, a, SInt16(text.size()));
  size_t room = size_t(kMaxText) - (text.size() - size_t(b - a));
  std::string add = insert.substr(0, std::min(insert.size(), room));
  Style typed = a > 0 ? styles[size_t(a - 1)] : (styles.empty() ? FirstStyle(h) : styles[0]);
  TEStyleHandle sh = StyleOf(h);
  if (sh != nullptr && (*sh)->nullStyle != nullptr && GetHandleSize((*sh)->nullStyle) >= Size(sizeof(TextStyle)) &&
      insertStyles == nullptr) {
    const TextStyle& ts = *reinterpret_cast<const TextStyle*>(*(*sh)->nullStyle);
    typed.font = ts.tsFont;
    typed.face = ts.tsFace;
    typed.size = ts.tsSize;
    typed.color = ts.tsColor;
    DisposeHandle((*sh)->nullStyle);
    (*sh)->nullStyle = nullptr;
  }
  text.replace(size_t(a), size_t(b - a), add);
  std::vector<Style> added = insertStyles != nullptr ? *insertStyles : std::vector<Style>(add.size(), typed);
  added.resize(add.size(), typed);
  Style emptyStyle = styles.empty() ? typed : styles[0];
  styles.erase(styles.begin() + a, styles.begin() + b);
  styles.insert(styles.begin() + a, added.begin(), added.end());
  SetHandleSize((*h)->hText, Size(text.size()));
  if (MemError() != noErr) return;
  std::memcpy(*(*h)->hText, text.data(), text.size());
  (*h)->teLength = SInt16(text.size());
  {
    PortText port(h);
    StoreStyles(h, styles, emptyStyle);
  }
  (*h)->selStart = (*h)->selEnd = SInt16(a + add.size());
  Layout(h);
}

void Redraw(TEHandle h) { TEUpdate(&(*h)->viewRect, h); }

/* After a key's edit: only the lines the edit laid out anew, when the last
   layout was this record's; everything otherwise. */
void RedrawChanged(TEHandle h) {
  if (gChanged.record != h) {
    Redraw(h);
    return;
  }
  const SInt16 nLines = (*h)->nLines;
  Rect rows = (*h)->viewRect;
  rows.top = SInt16(std::clamp<SInt32>(LineTop(h, SInt16(std::min<SInt32>(gChanged.first, nLines))), -32767, 32767));
  if (gChanged.last >= 0 && gChanged.last + 1 <= nLines)
    rows.bottom = SInt16(std::clamp<SInt32>(LineTop(h, SInt16(gChanged.last + 1)), -32767, 32767));
  Rect area;
  if (SectRect(&rows, &(*h)->viewRect, &area)) TEUpdate(&area, h);
}

// The styles of `length` pasted characters from a style scrap: each element
// styles the characters from its start to the next element's. A damaged
// or missing scrap answers no styles (the text then takes the typed style).
std::vector<Style> ScrapStyles(StScrpHandle hST, SInt32 length) {
  std::vector<Style> styles;
  if (hST == nullptr || length <= 0 || GetHandleSize(hST) < Size(kStScrpHeader)) return styles;
  SInt16 count = 0;
  std::memcpy(&count, *hST, sizeof count);
  size_t have = (size_t(GetHandleSize(hST)) - kStScrpHeader) / sizeof(ScrpSTElement);
  std::vector<ScrpSTElement> elements(std::min(size_t(std::max<SInt16>(count, 0)), have));
  if (elements.empty()) return styles;
  std::memcpy(elements.data(), *hST + kStScrpHeader, elements.size() * sizeof(ScrpSTElement));
  styles.assign(size_t(length), Style{});
  for (const ScrpSTElement& e : elements) {
    Style s;
    s.font = e.scrpFont;
    s.face = e.scrpFace;
    s.size = e.scrpSize;
    s.color = e.scrpColor;
    SInt32 from = std::clamp<SInt32>(e.scrpStartChar, 0, length);
    for (SInt32 i = from; i < length; ++i) styles[size_t(i)] = s;
  }
  return styles;
}

Point MouseLocal(TEHandle h) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  if ((*h)->inPort != nullptr) SetPort((*h)->inPort);
  Point pt;
  GetMouse(&pt);
  SetPort(saved);
  return pt;
}

static TEHandle MakeRecord(const Rect* destRect, const Rect* viewRect) {
  TEHandle h = reinterpret_cast<TEHandle>(NewHandleClear(sizeof(TERec)));
  if (h == nullptr) return nullptr;
  Handle text = NewHandle(0);
  if (text == nullptr) {
    DisposeHandle(reinterpret_cast<Handle>(h));
    return nullptr;
  }
  TEPtr t = *h;
  t->destRect = *destRect;
  t->viewRect = *viewRect;
  t->hText = text;
  GetPort(&t->inPort);
  t->txFont = qd.thePort->txFont;
  t->txFace = qd.thePort->txFace;
  t->txMode = qd.thePort->txMode;
  t->txSize = qd.thePort->txSize == 0 ? SInt16(12) : qd.thePort->txSize;
  FontInfo fi;
  GetFontInfo(&fi);
  t->fontAscent = fi.ascent;
  t->lineHeight = SInt16(fi.ascent + fi.descent + fi.leading);
  t->caretTime = SInt32(kCaretTicks);
  return h;
}

static bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || UInt8(c) >= 0x80;
}

SInt16 WordStart(const std::string& text, SInt16 at) {
  while (at > 0 && IsWordChar(text[size_t(at - 1)])) --at;
  return at;
}

SInt16 WordEnd(const std::string& text, SInt16 at) {
  while (at < SInt16(text.size()) && IsWordChar(text[size_t(at)])) ++at;
  return at;
}

// Scrolls the least that brings the character at `offset` (its whole line)
// inside the view rectangle.
void ShowOffset(TEHandle h, SInt16 offset) {
  Point p = TEGetPoint(offset, h);
  SInt16 height = 0, ascent = 0;
  LineMetrics(h, LineOf(h, offset), &height, &ascent);
  const Rect v = (*h)->viewRect;
  SInt32 top = p.v - ascent, bottom = top + height, dv = 0, dh = 0;
  if (bottom > v.bottom) dv = v.bottom - bottom;
  if (top + dv < v.top) dv = v.top - top;
  if (p.h < v.left) dh = v.left - p.h;
  else if (p.h > v.right) dh = v.right - p.h;
  if (dh != 0 || dv != 0) TEScroll(SInt16(dh), SInt16(dv), h);
}

}  // namespace nbtextedit

using namespace nbtextedit;

extern "C" {

void TEInit(void) {}

TEHandle TENew(const Rect* destRect, const Rect* viewRect) {
  if (destRect == nullptr || viewRect == nullptr || qd.thePort == nullptr) return nullptr;
  TEHandle h = MakeRecord(destRect, viewRect);
  if (h != nullptr) Layout(h);
  return h;
}

TEHandle TEStyleNew(const Rect* destRect, const Rect* viewRect) {
  if (destRect == nullptr || viewRect == nullptr || qd.thePort == nullptr) return nullptr;
  TEHandle h = MakeRecord(destRect, viewRect);
  if (h == nullptr) return nullptr;
  Handle sh = NewHandleClear(Size(offsetof(TEStyleRec, runs) + 2 * sizeof(StyleRun)));
  Handle tab = NewHandleClear(0);
  Handle lh = NewHandleClear(0);
  if (sh == nullptr || tab == nullptr || lh == nullptr) {
    DisposeHandle(sh);
    DisposeHandle(tab);
    DisposeHandle(lh);
    TEDispose(h);
    return nullptr;
  }
  TEStylePtr s = reinterpret_cast<TEStylePtr>(*sh);
  s->styleTab = tab;
  s->lhTab = lh;
  (*h)->styleHandle = sh;
  (*h)->lineHeight = -1;
  (*h)->fontAscent = -1;
  {
    PortText port(h);
    StoreStyles(h, {}, PlainStyle(h));
  }
  Layout(h);
  return h;
}

void TEDispose(TEHandle hTE) {
  if (hTE == nullptr) return;
  gLaidOut.erase(hTE);
  if (gChanged.record == hTE) gChanged = ChangedLines{};
  if (TEStyleHandle sh = StyleOf(hTE)) {
    DisposeHandle((*sh)->styleTab);
    DisposeHandle((*sh)->lhTab);
    DisposeHandle((*sh)->nullStyle);
    DisposeHandle(reinterpret_cast<Handle>(sh));
  }
  DisposeHandle((*hTE)->hText);
  DisposeHandle(reinterpret_cast<Handle>(hTE));
}

void TESetText(const void* text, SInt32 length, TEHandle hTE) {
  if (hTE == nullptr) return;
  std::vector<Style> keep = PerChar(hTE);
  Style first = keep.empty() ? FirstStyle(hTE) : keep[0];
  length = std::clamp<SInt32>(text == nullptr ? 0 : length, 0, kMaxText);
  SetHandleSize((*hTE)->hText, length);
  if (MemError() != noErr) return;
  if (length > 0) std::memcpy(*(*hTE)->hText, text, size_t(length));
  (*hTE)->teLength = SInt16(length);
  (*hTE)->selStart = (*hTE)->selEnd = SInt16(length);
  {
    PortText port(hTE);
    StoreStyles(hTE, std::vector<Style>(size_t(length), first), first);
  }
  Layout(hTE);
}

Handle TEGetText(TEHandle hTE) { return hTE == nullptr ? nullptr : (*hTE)->hText; }

void TECalText(TEHandle hTE) {
  if (hTE != nullptr) Layout(hTE);
}

void TEUpdate(const Rect* rUpdate, TEHandle hTE) {
  if (hTE == nullptr) return;
  PortText port(hTE);
  const std::string_view text = TextView(hTE);
  const CharStyles styles(hTE);
  Widths widths;
  Rect area = (*hTE)->viewRect;
  if (rUpdate != nullptr) SectRect(&area, rUpdate, &area);
  RgnHandle savedClip = NewRgn();
  GetClip(savedClip);
  RgnHandle clip = NewRgn();
  RectRgn(clip, &area);
  SectRgn(clip, savedClip, clip);
  SetClip(clip);
  EraseRect(&area);
  /* Only the lines in the area are measured and drawn. */
  SInt32 top = (*hTE)->destRect.top;
  for (SInt16 line = 0; line < (*hTE)->nLines; ++line) {
    SInt16 height = 0, ascent = 0;
    LineMetrics(hTE, line, &height, &ascent);
    if (top >= area.bottom) break;
    if (top + height <= area.top) {
      top += height;
      continue;
    }
    SInt16 h = LineLeft(hTE, line, text, styles, widths);
    MoveTo(h, SInt16(top + ascent));
    SInt16 from = (*hTE)->lineStarts[line], to = (*hTE)->lineStarts[line + 1];
    for (SInt16 c = from; c < to;) {
      SInt16 e = c;
      while (e < to && styles.At(size_t(e)) == styles.At(size_t(c)) && text[size_t(e)] != kReturn) ++e;
      if (e > c) {
        UseStyle(styles.At(size_t(c)));
        RGBForeColor(&styles.At(size_t(c)).color);
        DrawText(text.data(), c, SInt16(e - c));
      }
      c = e < to && text[size_t(e)] == kReturn ? SInt16(e + 1) : e;
    }
    top += height;
  }
  if ((*hTE)->active && (*hTE)->selStart < (*hTE)->selEnd) {
    const SInt16 firstLine = LineOf(hTE, (*hTE)->selStart), lastLine = LineOf(hTE, SInt16((*hTE)->selEnd - 1));
    SInt32 lineTop = LineTop(hTE, firstLine);
    for (SInt16 line = firstLine; line <= lastLine; ++line) {
      SInt16 height = 0, ascent = 0;
      LineMetrics(hTE, line, &height, &ascent);
      if (lineTop >= area.bottom) break;
      if (lineTop + height > area.top) {
        const SInt16 start = (*hTE)->lineStarts[line];
        SInt16 from = std::max(start, (*hTE)->selStart);
        SInt16 to = std::min((*hTE)->lineStarts[line + 1], (*hTE)->selEnd);
        SInt16 left = LineLeft(hTE, line, text, styles, widths);
        Rect r = {SInt16(lineTop), SInt16(left + LineWidth(text, styles, widths, start, from)),
                  SInt16(lineTop + height), SInt16(left + LineWidth(text, styles, widths, start, to))};
        InvertRect(&r);
      }
      lineTop += height;
    }
  }
  SetClip(savedClip);
  DisposeRgn(clip);
  DisposeRgn(savedClip);
}

void TETextBox(const void* text, SInt32 length, const Rect* box, SInt16 just) {
  if (box == nullptr || qd.thePort == nullptr) return;
  TEHandle h = TENew(box, box);
  if (h == nullptr) return;
  (*h)->just = just;
  TESetText(text, length, h);
  TEUpdate(box, h);
  TEDispose(h);
}

void TESetSelect(SInt32 selStart, SInt32 selEnd, TEHandle hTE) {
  if (hTE == nullptr) return;
  SInt16 n = (*hTE)->teLength;
  SInt16 a = SInt16(std::clamp<SInt32>(selStart, 0, n)), b = SInt16(std::clamp<SInt32>(selEnd, 0, n));
  (*hTE)->selStart = std::min(a, b);
  (*hTE)->selEnd = std::max(a, b);
  if ((*hTE)->active) Redraw(hTE);
}

void TEActivate(TEHandle hTE) {
  if (hTE == nullptr || (*hTE)->active) return;
  (*hTE)->active = 1;
  Redraw(hTE);
}

void TEDeactivate(TEHandle hTE) {
  if (hTE == nullptr || !(*hTE)->active) return;
  (*hTE)->active = 0;
  (*hTE)->caretState = 0;
  Redraw(hTE);
}

void TEIdle(TEHandle hTE) {
  if (hTE == nullptr || !(*hTE)->active || (*hTE)->selStart != (*hTE)->selEnd) return;
  UInt32 now = TickCount();
  if (now - UInt32((*hTE)->clickTime) < UInt32((*hTE)->caretTime) && (*hTE)->caretState != 0) return;
  (*hTE)->caretState = SInt16(!(*hTE)->caretState);
  Point p = TEGetPoint((*hTE)->selStart, hTE);
  SInt16 line = LineOf(hTE, (*hTE)->selStart);
  SInt16 height = 0, ascent = 0;
  LineMetrics(hTE, line, &height, &ascent);
  PortText port(hTE);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  PenMode(patXor);
  MoveTo(SInt16(p.h - 1), SInt16(p.v - ascent));
  LineTo(SInt16(p.h - 1), SInt16(p.v - ascent + height - 1));
  SetPenState(&pen);
}

SInt16 TEGetOffset(Point pt, TEHandle hTE) {
  if (hTE == nullptr || (*hTE)->nLines == 0) return 0;
  PortText port(hTE);
  const std::string_view text = TextView(hTE);
  const CharStyles styles(hTE);
  Widths widths;
  SInt16 line = 0;
  SInt32 nextTop = (*hTE)->destRect.top;
  for (;;) {
    SInt16 height = 0, ascent = 0;
    LineMetrics(hTE, line, &height, &ascent);
    nextTop += height;
    if (line + 1 >= (*hTE)->nLines || pt.v < nextTop) break;
    ++line;
  }
  SInt16 from = (*hTE)->lineStarts[line], to = (*hTE)->lineStarts[line + 1];
  if (to > from && text[size_t(to - 1)] == kReturn) --to;
  if (line == (*hTE)->nLines - 1 && (*hTE)->lineStarts[line + 1] == (*hTE)->teLength) to = (*hTE)->teLength;
  SInt32 x = LineLeft(hTE, line, text, styles, widths);
  for (SInt16 c = from; c < to; ++c) {
    const SInt16 advance = widths.Of(styles.At(size_t(c)), text[size_t(c)]);
    if (pt.h < x + advance / 2) return c;
    x += advance;
  }
  return to;
}

Point TEGetPoint(SInt16 offset, TEHandle hTE) {
  Point p = {0, 0};
  if (hTE == nullptr) return p;
  PortText port(hTE);
  const std::string_view text = TextView(hTE);
  const CharStyles styles(hTE);
  Widths widths;
  offset = std::clamp<SInt16>(offset, 0, (*hTE)->teLength);
  SInt16 line = LineOf(hTE, offset);
  SInt16 height = 0, ascent = 0;
  LineMetrics(hTE, line, &height, &ascent);
  p.v = SInt16(LineTop(hTE, line) + ascent);
  p.h = (*hTE)->nLines == 0 ? (*hTE)->destRect.left
                            : SInt16(LineLeft(hTE, line, text, styles, widths) +
                                     LineWidth(text, styles, widths, (*hTE)->lineStarts[line], offset));
  return p;
}

}  // extern "C"
