/*
** Drawing a text item's styled block without TextEdit: upright with
** DrawText line by line, turned by quarter turns with rotated GDI fonts
** about the box centre; the double frame of a text being edited, and the
** live refit while the user types, which redraws the strip a shrinking box
** uncovers at once. Also the text export's conversion to Windows text.
*/
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "rgb_colors.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "platform/big_endian.h"
#include "platform/events/events.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/system/clock.h"
#include "platform/text/charsets.h"
#include "text_fitting.h"
#include "view_items_gdi.h"
#include "view_text.h"

namespace {

constexpr SInt16 kTextBegin = 150;
constexpr SInt16 kTextEnd = 151;
// Corner of a one-pixel clip far outside the screen, used to let TextEdit work without showing
// anything.
constexpr SInt16 kOffScreen = -32000;
constexpr UInt8 kCR = 13;
constexpr UInt8 kLF = 10;

// A stretch of one line, from `from` up to but not including `to`, in a single style. A line
// crossing a style change has several pieces.
struct Piece {
  SInt32 from;
  SInt32 to;
  SInt16 font;
  SInt16 size;
  UInt8 face;
  RGBColor color;
};

/* A checked block read into the pieces of each line, with the line
   offsets and baselines of the layout. */
struct Layout {
  SInt16 justification = 0;
  std::string text;
  // This and the two vectors below run in parallel, one entry per line. An empty line has no
  // pieces but still has an offset and a baseline.
  std::vector<std::vector<Piece>> lines;
  std::vector<SInt16> offsets;
  std::vector<SInt16> baselines;
};

SInt16 StyleFont(const UInt8* s) { return nble::GetI16(s + 6); }

// Breaks nothing anew: the stored line starts and heights are placed into `r`, even when its width
// is not the one they were made for. A null or malformed block gives false, and the callers then
// draw nothing.
bool LayOut(Handle block, const Rect& r, Layout* out) {
  TextBlockLayout l{};
  if (block == nullptr || TextBlockCheck(block, &l) != noErr) return false;
  const UInt8* b = reinterpret_cast<const UInt8*>(*block);
  out->justification = l.justification;
  out->text.assign(reinterpret_cast<const char*>(b + l.textAt), size_t(l.length));
  const SInt16 just = OnScreenJustification(l.justification);
  // A block without lines is treated as one line reaching to the end of the text; the height
  // table's closing entry supplies its height and ascent.
  const SInt16 lines = std::max<SInt16>(l.lines, 1);
  // Kept from line to line, since line starts never go backwards; each line resumes the search at
  // the run where the last one ended.
  SInt16 run = 0;
  SInt32 baseline = r.top;
  SInt16 previousAscent = 0, previousHeight = 0;
  for (SInt16 line = 0; line < lines; ++line) {
    const SInt32 from = nble::GetI16(b + l.lineStartsAt + size_t(line) * 2);
    const SInt32 to = line + 1 < l.lines ? nble::GetI16(b + l.lineStartsAt + size_t(line + 1) * 2) : l.length;
    const SInt16 height = nble::GetI16(b + l.lineHeightsAt + size_t(line) * 4);
    const SInt16 ascent = nble::GetI16(b + l.lineHeightsAt + size_t(line) * 4 + 2);
    // Goes back to the top of the previous line, down by its height, then down to the new
    // baseline. From top 10, a line of height 16 and ascent 12 sits at 22; a next line with ascent
    // 15 sits at 22 - 12 + 16 + 15 = 41.
    baseline = line == 0 ? r.top + ascent : baseline - previousAscent + previousHeight + ascent;
    previousAscent = ascent;
    previousHeight = height;
    std::vector<Piece> pieces;
    for (SInt32 at = from; at < to;) {
      while (run + 1 < l.runs && nble::GetI16(b + kTextBlockHeaderSize + size_t(run + 1) * 4) <= at) ++run;
      // The loop above has moved past every run that starts at or before `at`, so this end lies
      // beyond it and the piece is never empty. That is what makes the outer loop finish.
      const SInt32 runEnd =
          run + 1 < l.runs ? nble::GetI16(b + kTextBlockHeaderSize + size_t(run + 1) * 4) : SInt32(l.length);
      const SInt16 index = nble::GetI16(b + kTextBlockHeaderSize + size_t(run) * 4 + 2);
      const UInt8* s = b + l.stylesAt + size_t(index) * kTextBlockStyleSize;
      Piece p{at, std::min(to, runEnd), StyleFont(s), nble::GetI16(s + 10), s[8],
              RGBColor{nble::GetU16(s + 12), nble::GetU16(s + 14), nble::GetU16(s + 16)}};
      pieces.push_back(p);
      at = p.to;
    }
    const SInt16 width = TextBlockLineWidth(block, line);
    // Negative when the stored line is wider than the box; TextLineOffset copes with that.
    const SInt16 slack = SInt16((r.right - r.left) - width);
    out->lines.push_back(std::move(pieces));
    out->offsets.push_back(TextLineOffset(just, slack, line == 0));
    out->baselines.push_back(SInt16(std::clamp<SInt32>(baseline, -32768, 32767)));
  }
  return true;
}

void UsePiece(const Piece& p, bool fontOnly) {
  // Going into a metafile, font and size are first set to other values, so that the piece's own
  // size counts as a change even after a piece of the same size. The rotated path passes
  // `fontOnly` and leaves out the size step.
  if (win32::GdiSwappedKind() == win32::kSwapWmf) {
    TextFont(1);
    if (!fontOnly) TextSize(SInt16(p.size + 1));
  }
  TextFont(p.font);
  TextSize(p.size);
  TextFace(p.face);
  SetForeRGB(&p.color);
}

// One pixel off each side: 100 to 200 becomes 101 to 199. This takes up the two pixels
// TextNaturalRect adds, so the widest line of a freely fitted box has no slack.
Rect Narrowed(const Rect& r) { return Rect{r.top, SInt16(r.left + 1), r.bottom, SInt16(r.right - 1)}; }

}  // namespace

// `slack` is the box width less the line width. Centred, 5 gives 2, or 3 on the first line; -5
// gives -3, where a division would give -2. Flush right, 5 gives 5, or 7 on the first line. Any
// other justification starts at the left edge.
extern "C" SInt16 TextLineOffset(SInt16 justification, SInt16 slack, Boolean firstLine) {
  /* Halves towards minus infinity, as an arithmetic shift gives. */
  if (justification == teFlushRight) return SInt16(slack + (firstLine ? 2 : 0));
  if (justification == teCenter) return SInt16((slack >> 1) + (firstLine ? 1 : 0));
  return 0;
}

extern "C" void TextBeginComment(SInt16 angle, SInt16 justification) {
  UInt8 record[6] = {};
  record[0] = justification == teCenter ? 2 : justification == teFlushRight ? 3 : 1;
  record[1] = 0;
  // The angle is stored high byte first, as picture data is.
  nbbe::PutI16(record + 2, angle);
  record[4] = 1;
  record[5] = 0;
  Handle data = NewHandle(sizeof record);
  // When memory is short the comment is left out silently, and the text that follows is drawn
  // without it.
  if (data == nullptr) return;
  std::copy(record, record + sizeof record, reinterpret_cast<UInt8*>(*data));
  PicComment(kTextBegin, SInt16(sizeof record), data);
  DisposeHandle(data);
}

// Sets the pen once per line; DrawText moves it on, so the pieces of a line must be drawn in
// order. The port keeps the font and colour of the last piece, so a caller that needs its own must
// save them.
extern "C" void TextBlockDrawUpright(Handle block, const Rect* r) {
  const Rect d = Narrowed(*r);
  Layout layout;
  if (!LayOut(block, d, &layout)) return;
  for (size_t line = 0; line < layout.lines.size(); ++line) {
    MoveTo(SInt16(d.left + layout.offsets[line]), layout.baselines[line]);
    for (const Piece& p : layout.lines[line]) {
      UsePiece(p, false);
      DrawText(layout.text.data(), SInt16(p.from), SInt16(p.to - p.from));
    }
  }
}

extern "C" void TextBlockDrawRotated(Handle block, const Rect* r, SInt16 angle) {
  // GDI counts tenths of a degree counterclockwise, so 90 here, a clockwise turn, becomes -900 and
  // 270 becomes 900. Angles other than these three draw nothing.
  const SInt32 escapement = angle == 90 ? -900 : angle == 180 ? 1800 : angle == 270 ? 900 : 0;
  if (escapement == 0) return;
  Rect d = Narrowed(*r);
  // A quarter-turned box is first turned back, so that the lines are laid out along the text's own
  // direction. The starting point of each line is then rotated about the box centre below.
  if (angle == 90) RotateRectQuarterTurn(&d, -90);
  if (angle == 270) RotateRectQuarterTurn(&d, 90);
  Layout layout;
  if (!LayOut(block, d, &layout)) return;
  win32::HDC dc = win32::ASI_GetCurrentDC();
  if (dc == nullptr) return;
  // Set back to 0 at the end. The early returns stand before this line, so none of them leaves the
  // device context changed.
  SetTextAlignment(dc, 1);
  RotationRecord rotation{};
  rotation.angle = double(escapement);
  rotation.centre = Point{SInt16((d.top + d.bottom) / 2), SInt16((d.left + d.right) / 2)};
  GrafPtr port = nullptr;
  GetPort(&port);
  for (size_t line = 0; line < layout.lines.size(); ++line) {
    rotation.point = Point{layout.baselines[line], SInt16(d.left + layout.offsets[line])};
    RotatePointAboutCentre(&rotation);
    // Only the start of the line is positioned; the pieces after the first carry on from where the
    // output before them stopped.
    win32::MoveToEx(dc, rotation.result.h, rotation.result.v, nullptr);
    for (const Piece& p : layout.lines[line]) {
      UsePiece(p, true);
      BeginBoundTextOutput();
      SelectRotatedTextFont(dc, layout.text.data() + p.from, p.to - p.from, escapement, port);
    }
  }
  if (port != nullptr) {
    const UInt8 face = UInt8(port->txFace);
    // Set to a different value and back, so the face ends as it was but both calls are real
    // changes for the port after rotated fonts were selected into the device context.
    TextFace(UInt8(~face));
    TextFace(face);
  }
  SetTextAlignment(dc, 0);
}

extern "C" void TextBlockDraw(Handle block, const Rect* r, SInt16 angle) {
  if (angle == 0) {
    TextBlockDrawUpright(block, r);
  } else {
    TextBlockDrawRotated(block, r, angle);
  }
}

// Erases the box before framing it, so text inside has to be drawn afterwards or be kept out by
// the clip. The second line lies two pixels inside the first.
extern "C" void TextEditFrameDraw(const Rect* frame) {
  PenSize(1, 1);
  ForeColor(IsBackColorBlack() ? whiteColor : blackColor);
  EraseRect(frame);
  FrameRect(frame);
  Rect inner = *frame;
  InsetRect(&inner, 2, 2);
  FrameRect(&inner);
}

// `old` must be a copy and not point into the record, whose rectangles are overwritten before the
// comparison. With `fixedWidth` the old width is kept and only the height follows the text.
// Nothing is redrawn when the box stays the same.
extern "C" Rect TextEditRefit(ViewRecord* view, TEHandle te, const Rect* old, Boolean fixedWidth) {
  const Fixed width = fixedWidth ? Long2Fix(old->right - old->left) : 0;
  Rect now = TextNaturalRect(view, te, width);
  (*te)->destRect = now;
  (*te)->viewRect = now;
  if (!EqualRect(&now, old)) TextEditFrameUpdate(view, old, &now);
  return now;
}

extern "C" void TextEditFrameUpdate(ViewRecord* view, const Rect* old, const Rect* now) {
  if (view == nullptr) return;
  Rect inside;
  // True unless the old box lies wholly inside the new one, so a box that only moved counts as
  // shrunk too: it also uncovers something.
  const bool shrank = !(SectRect(old, now, &inside) && EqualRect(&inside, old));
  Rect a = *old, b = *now;
  InsetRect(&a, -4, -4);
  InsetRect(&b, -4, -4);
  /* The strip is what lies within 4 pixels of the difference of the two
     boxes, inside their union: the union less their common part shrunk by 4. */
  RgnHandle ra = NewRgn(), rb = NewRgn(), both = NewRgn(), common = NewRgn(), strip = NewRgn();
  RectRgn(ra, &a);
  RectRgn(rb, &b);
  UnionRgn(ra, rb, both);
  Rect shared;
  if (SectRect(&a, &b, &shared)) {
    // For a width going from 0..100 to 0..90, the widened boxes span -4..104 and -4..94 and their
    // common part, shrunk, is 0..90. The strip then holds 90..104 on the right and a border of 4
    // pixels elsewhere.
    InsetRect(&shared, 4, 4);
    if (!EmptyRect(&shared)) RectRgn(common, &shared);
  }
  DiffRgn(both, common, strip);
  RgnHandle content = NewRgn();
  RectRgn(content, &view->contentRect);
  SectRgn(strip, content, strip);
  if (shrank) {
    const Rect area = (*strip)->rgnBBox;
    nbitemview::ViewInvalRect(view, &area);
    RgnHandle saved = NewRgn();
    GetClip(saved);
    ClipRect(&view->contentRect);
    EraseRgn(strip);
    // The caller must be inside the drawing bracket: it is closed for the rulers, which are drawn
    // outside it, and opened again for the items.
    nbitemview::ViewEndDrawing(view);
    nbitemview::DrawViewRulers(view);
    nbitemview::ViewBeginDrawing(view);
    struct Walk {
      static SInt16 Draw(ObjectID part, void*) {
        ItemByteMessage need{};
        // A part is skipped only when it answers the message and sets the value to 0. One that
        // doesn't handle the message leaves the 1 in place and is drawn.
        need.header.target = part;
        need.header.code = kItemNeedsDrawing;
        need.value = 1;
        if (OMSendMessage(&need.header) == kOMDone && need.value == 0) return 0;
        OMSendSimpleMsg(part, kItemDraw);
        return 0;
      }
    };
    if (view->pageComposite != 0) ComDoToEachComponent(view->pageComposite, false, &Walk::Draw, nullptr);
    // Comes after the items so that the edited box lies on top of them. The clip is the whole
    // content here, so the inside of the box is erased as well.
    TextEditFrameDraw(&b);
    SetClip(saved);
    DisposeRgn(saved);
    nbitemview::ViewNotifyContentChanged(view);
  } else {
    RgnHandle saved = NewRgn();
    GetClip(saved);
    // A box that only grew uncovers nothing, so just the frame is needed. Clipping to the strip
    // keeps the erase in TextEditFrameDraw away from the text already showing.
    SetClip(strip);
    TextEditFrameDraw(&b);
    SetClip(saved);
    DisposeRgn(saved);
  }
  DisposeRgn(ra);
  DisposeRgn(rb);
  DisposeRgn(both);
  DisposeRgn(common);
  DisposeRgn(strip);
  DisposeRgn(content);
}

// The key is typed once unseen to learn the new box, the frame is refitted, the typing is undone
// unseen, and the key is typed again in view, so TextEdit draws it in the right box. The order of
// the clip changes carries all of this.
extern "C" void TextEditKey(ViewRecord* view, UInt8 character, TEHandle te, Boolean fixedWidth) {
  const bool severalScripts = TextSeveralScripts();
  if (severalScripts) {
    /* A lead byte goes in as it is; its trail byte does the refit. A byte
       typed right after a lead is that lead's trail, whatever it would be
       on its own. */
    const SInt16 at = (*te)->selStart;
    // True when the caret has no selection and the byte before it is a lead byte still waiting for
    // its second half.
    const bool trail = at == (*te)->selEnd && at > 0 && TextEditCharByte(te, SInt16(at - 1)) == -1;
    const char typed = char(character);
    if (!trail && TextCharByteInFont(TextInsertionFont(te), &typed, 0) == -1) {
      TEKey(character, te);
      return;
    }
  }
  RgnHandle saved = NewRgn();
  GetClip(saved);
  const Rect offScreen = {kOffScreen, kOffScreen, SInt16(kOffScreen + 1), SInt16(kOffScreen + 1)};
  ClipRect(&offScreen);
  // Taken before the first typing; the refit needs the box as it is on screen now.
  const Rect old = (*te)->destRect;
  const SInt16 start = (*te)->selStart, end = (*te)->selEnd;
  Handle backup = nullptr;
  // Typing over a selection destroys the selected text, so a block of the whole text is kept for
  // undoing it. Without a selection backspaces are enough.
  if (start != end) {
    backup = NewHandle(0);
    if (backup != nullptr && TextBlockFromTE(te, backup) != noErr) {
      DisposeHandle(backup);
      backup = nullptr;
    }
  }
  TEKey(character, te);
  // Opened for the refit alone, which has to draw the frame; the undo that follows runs hidden
  // again. Without a view there is nothing to draw and the clip stays closed.
  if (view != nullptr) ClipRect(&view->windowArea);
  TextEditRefit(view, te, &old, fixedWidth);
  ClipRect(&offScreen);
  if (backup != nullptr) {
    TextBlockToTE(te, backup);
    DisposeHandle(backup);
    // TextBlockToTE doesn't bring back the selection, and the second typing must replace the same
    // characters as the first.
    TESetSelect(start, end, te);
    SetClip(saved);
    TEKey(character, te);
  } else {
    /* Undone invisibly and typed again: with two-byte scripts the whole
       character the key completed, so that its bytes go in together. */
    std::string typed(1, char(character));
    const SInt16 last = SInt16((*te)->selEnd - 1);
    if (severalScripts && last >= 0 && (*te)->hText != nullptr) {
      // Steps back from the byte before the caret to the start of its character. With a two-byte
      // character at 5 and 6, `last` is 6 and `first` becomes 5, so both bytes are kept for
      // retyping.
      SInt16 first = last;
      while (first > 0 && TextEditCharByte(te, first) == 1) --first;
      typed.assign(*(*te)->hText + first, size_t(last - first + 1));
    }
    for (size_t i = 0; i < typed.size(); ++i) TEKey(8, te);
    // With only a caret the retyping is seen directly. With a selection whose backup failed, it
    // stays hidden and the old box is updated as a whole afterwards.
    if (start == end) SetClip(saved);
    for (char c : typed) TEKey(UInt8(c), te);
    if (start != end) {
      SetClip(saved);
      TEUpdate(&old, te);
    }
  }
  DisposeRgn(saved);
  TextEditShowCaret(view, te);
}

namespace {

constexpr SInt16 kCaretMargin = 6;

/* How far to move the visible span [seenLo, seenHi) so that it holds
   [lo, hi) with the margin, staying inside [areaLo, areaHi). */
SInt32 ShowShift(SInt32 lo, SInt32 hi, SInt32 seenLo, SInt32 seenHi, SInt32 areaLo, SInt32 areaHi) {
  // Seeing 0..100 in an area of 0..300, a caret at 120..121 gives 121 + 6 - 100 = 27.
  SInt32 d = 0;
  if (hi + kCaretMargin > seenHi) d = hi + kCaretMargin - seenHi;
  // Tested second, so the near edge wins when the span doesn't fit: for 10..200 seen through
  // 0..100 the first test gives 106, and this one brings it back to 4.
  if (lo - kCaretMargin < seenLo + d) d = lo - kCaretMargin - seenLo;
  // Clamping needs its lower bound not above its upper one, which holds just when the area is at
  // least as large as the visible span. In a smaller area the shift is left unlimited.
  if (areaHi - areaLo >= seenHi - seenLo) d = std::clamp(d, areaLo - seenLo, areaHi - seenHi);
  return d;
}

}  // namespace

// Returns true only when it scrolled. Coordinates read from the window before such a call are then
// out of date.
extern "C" Boolean TextScrollViewToShow(ViewRecord* view, const Rect* r) {
  if (view == nullptr || r == nullptr) return false;
  const Rect seen = view->visibleRect, area = view->drawingArea;
  const SInt32 dh = ShowShift(r->left, r->right, seen.left, seen.right, area.left, area.right);
  const SInt32 dv = ShowShift(r->top, r->bottom, seen.top, seen.bottom, area.top, area.bottom);
  if (dh == 0 && dv == 0) return false;
  nbitemview::ViewScrollBy(view, SInt16(std::clamp<SInt32>(dh, -32767, 32767)),
                           SInt16(std::clamp<SInt32>(dv, -32767, 32767)));
  Point mark{r->top, r->left};
  nbitemview::ViewToWindowPoint(view, &mark);
  nbitemview::ViewTrackRulerMarks(view, mark);
  // Inside a drawing bracket the port was set up for the old scroll position and has to be set up
  // again before more is drawn; TextEditTrackClick scrolls in that state.
  if (view->drawingNesting > 0) nbitemview::ViewSetUpPort(view);
  return true;
}

// Draws the text through a temporary record in the current port and returns where its first
// character stands, relative to the top left of `r`. The point is 0,0 when `r` is null or no
// record can be made. The port's size and face stay changed.
extern "C" Point StyledTextCharPoint(const void* text, SInt32 length, StScrpHandle styles, const Rect* r,
                                     SInt16 justification) {
  constexpr SInt16 kUnstyledSize = 9, kOrMode = 1;
  Point at{0, 0};
  if (r == nullptr) return at;
  TextSize(kUnstyledSize);
  TextFace(0);
  TEHandle te = TEStyleNew(r, r);
  if (te == nullptr) return at;
  (*te)->txMode = kOrMode;
  TESetSelect(0, 0, te);
  TESetAlignment(justification, te);
  /* The record may change the scrap it is given; the caller's stays whole. */
  Handle copy = reinterpret_cast<Handle>(styles);
  // HandToHand puts a duplicate in `copy`. If that fails the text goes in without a scrap, in the
  // plain size set above.
  if (copy != nullptr && HandToHand(&copy) != noErr) copy = nullptr;
  TEStyleInsert(text, length, reinterpret_cast<StScrpHandle>(copy), te);
  if (copy != nullptr) DisposeHandle(copy);
  at = TEGetPoint(0, te);
  at.h = SInt16(at.h - r->left);
  at.v = SInt16(at.v - r->top);
  TEDispose(te);
  return at;
}

/* The window layer's name for the same drawing; the start point is not
   wanted there. */
extern "C" void DrawStyledText(const void* text, SInt32 length, StScrpHandle styles, const Rect* r,
                               SInt16 justification) {
  (void)StyledTextCharPoint(text, length, styles, r, justification);
}

extern "C" Boolean TextEditShowCaret(ViewRecord* view, TEHandle te) {
  if (view == nullptr || te == nullptr) return false;
  const SInt16 at = (*te)->selStart;
  const Point p = TEGetPoint(at, te);
  TextStyle style{};
  SInt16 height = 0, ascent = 0;
  TEGetStyle(at, &style, &height, &ascent, te);
  // The point's v is taken as the baseline: at 40, with ascent 12 and height 16, the caret spans
  // 28 to 44. The height is at least 1 so that the rectangle is never empty.
  const SInt16 top = SInt16(p.v - ascent);
  const Rect caret = {top, p.h, SInt16(top + std::max<SInt16>(height, 1)), SInt16(p.h + 1)};
  return TextScrollViewToShow(view, &caret);
}

extern "C" void TextEditTrackClick(ViewRecord* view, TEHandle te, Point point, Boolean extend) {
  if (te == nullptr) return;
  const UInt32 now = TickCount();
  // The subtraction is unsigned, so it still gives the elapsed ticks after the counter wraps. A
  // click that extends the selection is never taken as a double click.
  const bool doubleClick = !extend && now - UInt32((*te)->clickTime) <= GetDblTime() &&
                           std::abs(point.h - (*te)->clickLoc.h) < 4 && std::abs(point.v - (*te)->clickLoc.v) < 4;
  /* Words of a double click are TextEdit's; so is everything without a
     view to scroll. */
  if (view == nullptr || doubleClick) {
    TEClick(point, extend, te);
    TextEditSnapSelection(te);
    return;
  }
  (*te)->clickTime = SInt32(now);
  (*te)->clickLoc = point;
  const SInt16 offset = TEGetOffset(point, te);
  // An extending click moves the nearer end only when it falls before the selection: with 5..9
  // selected, a click at 3 gives 3..9, while clicks at 7 and 12 keep 5 fixed and give 5..7 and
  // 5..12.
  const SInt16 anchor = !extend ? offset : offset < (*te)->selStart ? (*te)->selEnd : (*te)->selStart;
  auto selectTo = [&](SInt16 to) {
    const SInt16 a = std::min(anchor, to), b = std::max(anchor, to);
    // The loop below calls this without pause while the button is down, so an unchanged selection
    // is not set again.
    if (a != (*te)->selStart || b != (*te)->selEnd) TESetSelect(a, b, te);
  };
  selectTo(offset);
  /* Inside the drawing bracket the port's local coordinates are the
     view's, so the mouse compares with the visible rect as it is. */
  nbitemview::ViewBeginDrawing(view);
  while (WaitMouseUp()) {
    Point mouse;
    GetMouse(&mouse);
    // Runs on each turn of the loop, so holding the mouse still outside the visible part keeps the
    // view scrolling.
    if (!PtInRect(mouse, &view->visibleRect)) {
      const Rect spot = {mouse.v, mouse.h, SInt16(mouse.v + 1), SInt16(mouse.h + 1)};
      TextScrollViewToShow(view, &spot);
    }
    selectTo(TEGetOffset(mouse, te));
  }
  nbitemview::ViewEndDrawing(view);
  TextEditSnapSelection(te);
}

// The corner of the turned box where the upright text's top left comes to lie. A clockwise quarter
// turn brings it to the top right, a half turn to the bottom right.
extern "C" Point TextRotationAnchor(const Rect* r, SInt16 rotation) {
  switch (rotation) {
    case kTextQuarterTurn: return Point{r->top, r->right};
    case kTextHalfTurn: return Point{r->bottom, r->right};
    case kTextThreeQuarterTurn: return Point{r->bottom, r->left};
    default: return Point{r->top, r->left};
  }
}

// Moves the box without resizing it. Take the anchor before the size changes and pass it here
// afterwards, and the start of the text stays in place.
extern "C" void TextPlaceAtAnchor(Rect* r, SInt16 rotation, Point anchor) {
  const Point now = TextRotationAnchor(r, rotation);
  OffsetRect(r, SInt16(anchor.h - now.h), SInt16(anchor.v - now.v));
}

extern "C" Rect TextUnrotateRect(const Rect* r, SInt16 rotation) {
  Rect upright = *r;
  // A half turn covers the same rectangle, so only the quarter turns need work.
  if (rotation == 90 || rotation == 270) RotateRectQuarterTurn(&upright, 90);
  return upright;
}

// `destination` needs room for twice `length` and must not overlap the source. "a", CR, "b" grows
// from 3 to 4 bytes, while a CR already followed by LF is left alone. No terminator is written;
// the result is the byte count.
extern "C" SInt32 ConvertCRToCRLF(const char* source, SInt32 length, char* destination) {
  SInt32 n = 0;
  for (SInt32 i = 0; i < length; ++i) {
    destination[n++] = source[i];
    if (UInt8(source[i]) == kCR && (i + 1 >= length || UInt8(source[i + 1]) != kLF)) destination[n++] = char(kLF);
  }
  return n;
}

// No block and an empty text both succeed with an empty string. A malformed block gives paramErr,
// and `out` is cleared in that case too.
OSErr TextExportBytes(Handle block, std::string* out) {
  out->clear();
  TextBlockLayout l{};
  if (block == nullptr) return noErr;
  if (TextBlockCheck(block, &l) != noErr) return paramErr;
  if (l.length == 0) return noErr;
  /* The text stays in the program's character set, as every other item's
     export does: whoever takes it out of the program (the clipboard, a
     text file) converts it once. A lone CR per character at most doubles it. */
  std::string text(reinterpret_cast<const char*>(*block) + l.textAt, size_t(l.length));
  out->resize(size_t(l.length) * 2);
  out->resize(size_t(ConvertCRToCRLF(text.data(), l.length, out->data())));
  return noErr;
}
