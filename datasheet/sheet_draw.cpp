/*
** Drawing the sheet: one pane at a time, only the cells under the area
** asked for, so a redraw after scrolling costs the visible cells whatever
** the sheet's size. Every step that changes the colours sets black on white
** again. Grid lines run on the right and bottom edge of every cell; a
** cell's text rectangle stays inside them.
*/
#include <algorithm>
#include <cstring>

#include "datasheet_draw.h"
#include "draw_helpers.h"
#include "platform/intl/script.h"
#include "platform/resources/resource_manager.h"
#include "text_fitting.h"

// Each channel is 16 bits, so 0xFFFF is full intensity and the three greys lie a quarter, a half
// and three quarters of the way up.
const RGBColor kSheetBlack{0, 0, 0};
const RGBColor kSheetWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kSheetLightGrey{0xC000, 0xC000, 0xC000};
const RGBColor kSheetMiddleGrey{0x8000, 0x8000, 0x8000};
const RGBColor kSheetDarkGrey{0x4000, 0x4000, 0x4000};

namespace {

// Rows -10000 to -9996, five in all, get a pop-up icon in their label, and the grid line under the
// last of them is drawn in dark grey.
constexpr SInt32 kLastPopUpRow = -9996;
// These two bounds match the limits that ResetDataSetPanes gives row range 4; a change in one
// place needs the same change in the other.
constexpr SInt32 kFirstAttributeRowLabel = -10000;
constexpr SInt32 kLastAttributeRowLabel = -9984;
constexpr SInt16 kAttributeLabels = 1015;

// Text, lines and pattern fills take whatever colours the port holds, so any step that sets
// another colour calls this before the next step draws.
void BlackOnWhite() {
  RGBForeColor(&kSheetBlack);
  RGBBackColor(&kSheetWhite);
}

// The pen marks its end point too, so the line stops at h + length - 1: h 10 with length 5 covers
// 10 to 14. A length of zero or less must return early, or LineTo would run backwards. The sum is
// 64-bit so that it cannot overflow before the clamp.
void HLine(SInt32 h, SInt32 v, SInt32 length) {
  if (length <= 0) return;
  MoveTo(ClampCoordinate(h), ClampCoordinate(v));
  LineTo(ClampCoordinate(SInt64(h) + length - 1), ClampCoordinate(v));
}

void VLine(SInt32 h, SInt32 v, SInt32 length) {
  if (length <= 0) return;
  MoveTo(ClampCoordinate(h), ClampCoordinate(v));
  LineTo(ClampCoordinate(h), ClampCoordinate(SInt64(v) + length - 1));
}

// Only the vertical position changes. With top 50, bottom 87, a line height of 13 and no leading,
// the top becomes (137 - 13) >> 1 = 62, then 61, and the bottom 74. The extra pixel upwards
// offsets the spacing HeaderLineHeight adds below a font that has no leading.
Rect CentreLineInRect(Rect r, SInt16 lineHeight, const FontInfo& f) {
  r.top = SInt16((r.top + r.bottom - lineHeight) >> 1);
  if (f.leading == 0) --r.top;
  r.bottom = SInt16(r.top + lineHeight);
  return r;
}

/* The grey of the input row and column: light grey pattern in dark grey. */
void FillInputCell(const Rect& r) {
  RGBForeColor(&kSheetDarkGrey);
  FillRect(&r, &qd.ltGray);
  BlackOnWhite();
}

// Lives for one DrawDataSetPane call and holds references, so the geometry and the source must
// outlast it. The font metrics are read once, which means the port's font must be set before the
// call and stay the same throughout.
struct PaneState {
  const SheetGeometry& g;
  const SheetSource& src;
  SInt16 pane;
  const SheetPane& p;
  const SheetRange& cr;
  const SheetRange& rr;
  FontInfo font;
};

// Draws the names of one heading level across a compact. Dividing the member count by the level
// counts down to this depth gives the columns under each name: 12 columns with level counts 2 and
// 3 give spans of 6 at depth 1 and 2 at depth 2.
void DrawCompactLevelLine(const PaneState& s, SInt32 firstDrawn, SInt32 lastDrawn, const SheetCompact& k, SInt16 depth,
                          const Rect& band, SInt64 x0) {
  SInt32 members = k.last - k.first + 1;
  for (SInt16 d = 1; d <= depth; ++d) members /= std::max<SInt16>(s.src.LevelCount(k.first, d), 1);
  // A span below 1 would keep the loop from advancing.
  const SInt32 span = std::max<SInt32>(members, 1);
  SInt64 x = x0;
  // The walk starts at the compact's first column even if that is scrolled away, because x is
  // built up from the widths of the groups before it.
  for (SInt32 c = k.first; c <= k.last; c += span) {
    const SInt32 end = std::min(c + span - 1, k.last);
    SInt64 xr = x;
    for (SInt32 i = c; i <= end; ++i) xr += ColumnWidthFromEdges(s.g, i);
    // A group counts as drawn if it starts in the drawn columns, ends in them, or reaches past
    // them on both sides.
    const bool drawn = (c >= firstDrawn && c <= lastDrawn) || (end >= firstDrawn && end <= lastDrawn) ||
                       (c < firstDrawn && end > lastDrawn);
    if (drawn) {
      Str255 name;
      s.src.LevelName(c, depth, name);
      Rect r{band.top, ClampCoordinate(x + 1), band.bottom, ClampCoordinate(xr)};
      if (s.font.leading == 0) OffsetRect(&r, 0, -1);
      DrawFittedTextInRect(name, r, 1);
      VLine(SInt32(xr - 1), band.top, band.bottom - band.top);
    }
    x = xr;
  }
}

// Second pass over the header, for the lines above the deepest level. With depth 2, textBottom 80
// and line height 14, y is 52 and then 66: the compact's name goes above 52, the level 1 names
// between 52 and 66, and DrawColumnHeaders has already put the level 2 names between 66 and 80.
void DrawCompactHeaders(const PaneState& s, SInt32 first, SInt32 last, SInt16 top, SInt16 textBottom, SInt16 lineHeight) {
  // Turns an edge in the table into a window coordinate. If column 3 is first with 10 pixels
  // hidden, edges[2] is 160 and the cells start at 50, the shift is 120 and column 3 starts at 40,
  // ten pixels under the clip.
  const SInt64 shift = s.g.edges.empty() ? 0
                                         : s.g.edges[size_t(std::max(s.cr.firstShown - 1, 0))] + s.cr.firstHidden -
                                               s.p.cells.left;
  auto xOf = [&](SInt32 columnEdge) { return s.g.edges[size_t(std::clamp<SInt32>(columnEdge, 0, s.g.columnCount))] - shift; };
  for (SInt32 c = first; c <= last;) {
    SheetCompact k;
    if (!s.src.ColumnCompact(c, &k)) {
      ++c;
      continue;
    }
    const SInt64 x0 = xOf(k.first - 1), x1 = xOf(k.last);
    // The rule covers just the drawn columns, but the names are placed over the full width x0 to
    // x1, so they keep their place over the compact as it scrolls and are cut by the clip.
    const SInt64 from = xOf(c - 1) - 1, to = xOf(std::min(k.last, last));
    for (SInt16 i = 0; i < k.depth; ++i) {
      const SInt16 y = SInt16(textBottom - (k.depth - i) * lineHeight);
      HLine(SInt32(from), y, SInt32(to - from));
      if (i == 0) {
        Str255 name;
        s.src.CompactName(c, name);
        const Rect box{top, ClampCoordinate(x0), y, ClampCoordinate(x1 - 1)};
        DrawFittedTextInRect(name, CentreLineInRect(box, lineHeight, s.font), 1);
        VLine(SInt32(x1 - 1), top, y - top);
      } else {
        DrawCompactLevelLine(s, c, last, k, i, Rect{SInt16(y - lineHeight), ClampCoordinate(x0), y, ClampCoordinate(x1 - 1)},
                             x0);
      }
    }
    // Skips the rest of this compact, whose columns were all handled above.
    c = k.last + 1;
  }
}

// Draws each column's name and its right grid line, which runs in one stroke through header and
// cells. In a pane without a header the height counts as 0, so the same code draws the lines over
// the cells alone.
void DrawColumnHeaders(const PaneState& s, SInt32 first, SInt32 last, SInt16 v, SInt16 h, bool drawNames) {
  const SInt16 headerHeight = s.p.hasColumnHeader ? s.g.headerHeight : 0;
  if (!s.p.hasColumnHeader) drawNames = false;
  const SInt32 gridLength = (s.p.cells.bottom - s.p.cells.top) + headerHeight;
  const SInt16 bottom = SInt16(v + headerHeight);
  // Keeps text above the two-pixel rule drawn at bottom - 2.
  const SInt16 textBottom = SInt16(bottom - 3);
  const SInt16 lineHeight = HeaderLineHeight(s.font);
  const SInt32 columns = s.src.ColumnCount();
  if (first < 1 || first > columns) return;
  SInt16 lineTop = v;
  SheetCompact k;
  // When the first drawn column lies inside a compact, the line at its left must not cut through
  // names shared with the column before it. The line climbs one heading line for each level, from
  // the deepest up, at which the member level is 1. At depth 3 with member levels 2, 1, 1 the
  // count is 3.
  if (drawNames && s.src.ColumnCompact(first, &k) && first != k.first) {
    SInt16 count = 1;
    for (SInt16 d = k.depth; d >= 1 && s.src.MemberLevel(first, d) == 1; --d) ++count;
    lineTop = SInt16(textBottom - count * lineHeight - (count == k.depth + 1 ? 1 : 0));
  }
  // Taking lineTop - v off the length leaves the lower end where it would be for a full line.
  VLine(h - 1, lineTop, gridLength - (lineTop - v));
  bool anyCompact = false;
  SInt64 left = h;
  for (SInt32 c = first; c <= last && c <= columns; ++c) {
    const SInt64 right = left + ColumnWidthFromEdges(s.g, c);
    SInt16 start = v;
    if (drawNames) {
      Str255 name;
      if (s.src.ColumnCompact(c, &k)) {
        anyCompact = true;
        s.src.LevelName(c, k.depth, name);
        DrawFittedTextInRect(name, Rect{SInt16(textBottom - lineHeight), ClampCoordinate(left + 1), textBottom,
                                        ClampCoordinate(right)},
                             1);
        // Inside a compact the separator rises only beside the deepest names; DrawCompactLevelLine
        // draws the ones between wider groups.
        start = SInt16(textBottom - lineHeight);
      } else {
        s.src.ColumnName(c, name);
        const Rect box{v, ClampCoordinate(left + 1), textBottom, ClampCoordinate(right)};
        DrawFittedTextInRect(name, CentreLineInRect(box, lineHeight, s.font), 1);
      }
    }
    VLine(SInt32(right - 1), start, gridLength - (start - v));
    left = right;
  }
  if (s.p.hasColumnHeader) {
    const SInt32 length = (s.p.cells.right - s.p.cells.left) + s.cr.firstHidden + (s.p.hasRowNumbers ? s.g.rowNumberWidth : 0);
    // The pen hangs below its position, so a height of 2 at bottom - 2 fills the header's last two
    // pixel rows.
    PenSize(1, 2);
    HLine(s.p.pane.left, bottom - 2, length);
    PenSize(1, 1);
  }
  if (anyCompact) DrawCompactHeaders(s, first, last, v, textBottom, lineHeight);
}

// Leaves text as a Pascal string: item 1 for row -10000, item 17 for row -9984, empty for other
// negative rows, and decimal digits for the rest.
void RowLabel(const PaneState& s, SInt32 row, StringPtr text) {
  text[0] = 0;
  if (row < 0) {
    /* STR# 1015 item r + 10001 labels attribute row r. */
    if (row >= kFirstAttributeRowLabel && row <= kLastAttributeRowLabel) GetIndString(text, kAttributeLabels, SInt16(row + 10001));
    return;
  }
  (void)s;
  char digits[16];
  SInt32 n = row, len = 0;
  // Digits come out lowest first and are reversed below. Testing at the end of the loop lets row 0
  // give one digit; the largest SInt32 needs ten of the sixteen places.
  do {
    digits[len++] = char('0' + n % 10);
    n /= 10;
  } while (n > 0);
  text[0] = UInt8(len);
  for (SInt32 i = 0; i < len; ++i) text[1 + i] = UInt8(digits[len - 1 - i]);
}

// Draws the labels and the bottom grid line of each row, which spans label and cells in one
// stroke. The line at v - 1 closes the top of the first row.
void DrawRowNumbers(const PaneState& s, SInt32 first, SInt32 last, SInt16 v, SInt16 h, bool drawLabels) {
  const SInt16 width = s.p.hasRowNumbers ? s.g.rowNumberWidth : 0;
  if (!s.p.hasRowNumbers) drawLabels = false;
  const SInt32 gridWidth = (s.p.cells.right - s.p.cells.left) + width + s.cr.firstHidden;
  HLine(h, v - 1, gridWidth);
  const SInt16 rowHeight = s.g.rowHeight;
  SInt64 top = v;
  for (SInt32 row = first; row <= last; ++row) {
    const SInt64 bottom = top + rowHeight;
    if (drawLabels) {
      Rect label{ClampCoordinate(top), h, ClampCoordinate(bottom - 1), SInt16(h + width - 1)};
      // The test for a positive row matters: attribute row -9984 equals its range's maximum and
      // would otherwise be filled as the input row.
      if (row > 0 && row >= s.rr.maximum) {
        FillInputCell(label);
      } else {
        Str255 text;
        if (row >= kFirstAttributeRowLabel && row <= kLastPopUpRow) DrawPopUpIcon(label);
        RowLabel(s, row, text);
        InsetRect(&label, 4, 0);
        // Only the label's text turns grey, so the colours are restored before the grid line is
        // drawn.
        const bool excluded = row > 0 && s.src.RowExcluded(row);
        if (excluded) RGBForeColor(&kSheetMiddleGrey);
        DrawTextInRect(text, label, -1);
        if (excluded) BlackOnWhite();
      }
    }
    if (row == kLastPopUpRow) RGBForeColor(&kSheetDarkGrey);
    HLine(h, SInt32(bottom - 1), gridWidth);
    if (row == kLastPopUpRow) BlackOnWhite();
    top = bottom;
  }
  if (s.p.hasRowNumbers) {
    PenSize(2, 1);
    VLine(width - 2 + s.p.pane.left, s.p.header.bottom,
          (s.p.cells.bottom - s.p.cells.top) + (s.p.hasColumnHeader ? s.g.headerHeight : 0));
    PenSize(1, 1);
  }
}

// Draws text only, since the header and row number passes have already drawn the grid. Squeezing
// to the column width less 7 keeps the text, which starts 5 pixels in, clear of the right grid
// line.
void DrawAttributeCells(const PaneState& s, SInt32 c0, SInt32 r0, SInt32 c1, SInt32 r1, SInt16 v, SInt16 h) {
  SInt64 left = h;
  const SInt32 columns = s.src.ColumnCount();
  for (SInt32 c = c0; c <= c1 && c <= columns; ++c) {
    const SInt64 right = left + ColumnWidthFromEdges(s.g, c);
    SInt64 top = v;
    for (SInt32 row = r0; row <= r1; ++row) {
      const SInt64 bottom = top + s.g.rowHeight;
      Str255 text;
      s.src.AttributeText(c, row, text);
      SqueezeString(text, ClampCoordinate(right - left - 7));
      DrawTextInRect(text, Rect{ClampCoordinate(top), ClampCoordinate(left + 5), ClampCoordinate(bottom - 1),
                                ClampCoordinate(right - 1)},
                     0);
      top = bottom;
    }
    left = right;
  }
}

// Goes column by column so that the source's BeginColumn and EndColumn enclose all reads from one
// column. Keep the two paired: an early exit between them would leave a column open.
void DrawDataCells(const PaneState& s, SInt32 c0, SInt32 r0, SInt32 c1, SInt32 r1, SInt16 v, SInt16 h) {
  SInt64 left = h;
  const SInt32 columns = s.src.ColumnCount();
  for (SInt32 c = c0; c <= c1 && c <= columns; ++c) {
    const SInt64 width = ColumnWidthFromEdges(s.g, c);
    const SInt64 right = left + width;
    // The last column counted by the source is the input column; it is filled, and the source is
    // not asked for its contents.
    const bool inputColumn = c == columns;
    if (!inputColumn) s.src.BeginColumn(c);
    SInt64 top = v;
    for (SInt32 row = r0; row <= r1; ++row) {
      const SInt64 bottom = top + s.g.rowHeight;
      // Stopping one pixel short at the bottom and right keeps fills off the grid lines already
      // drawn.
      const Rect cell{ClampCoordinate(top), ClampCoordinate(left), ClampCoordinate(bottom - 1), ClampCoordinate(right - 1)};
      if (inputColumn || row >= s.rr.maximum) {
        FillInputCell(cell);
      } else {
        Str255 text;
        bool leftJustified = false;
        if (s.src.CellText(c, row, text, &leftJustified)) {
          SqueezeString(text, ClampCoordinate(width - 7));
          if (leftJustified) {
            DrawTextInRect(text, Rect{cell.top, SInt16(cell.left + 5), cell.bottom, cell.right}, 0);
          } else {
            // Text ends 5 pixels inside the column edge: a column from 100 to 180 has cell.right
            // 179, and the text ends at 175. Left-justified text starts 5 pixels in, at 105.
            DrawTextInRect(text, Rect{cell.top, cell.left, cell.bottom, SInt16(cell.right + 1 - 5)}, -1);
          }
        }
      }
      top = bottom;
    }
    if (!inputColumn) s.src.EndColumn(c);
    left = right;
  }
}

}  // namespace

// Picks the tallest mark that leaves 2 pixels of the label's height free. A label 17 high has room
// for 15 and gets icon 4; one 14 high has room for 12, so the height falls from 15 to 11 and gives
// icon 2. With room for fewer than 9 nothing is drawn.
void DrawPopUpIcon(const Rect& label) {
  /* Marks 9, 11, 13 and 15 pixels high are icons 1 to 4 (6 to 9 mirrored). */
  const SInt16 room = SInt16(label.bottom - label.top - 2);
  SInt16 height = 15;
  while (height > room && height >= 9) height = SInt16(height - 2);
  if (height < 9) return;
  const bool rightToLeft = GetSysDirection() == -1;
  const SInt16 icon = SInt16((height - 7) / 2 + (rightToLeft ? 5 : 0));
  Rect box;
  // The box is a full 16 by 16 icon, but it is placed by the height of the mark, so that the mark
  // is what ends up centred.
  box.top = SInt16((label.top + label.bottom) / 2 - height / 2);
  box.left = rightToLeft ? SInt16(label.right - 2 - 16) : SInt16(label.left + 2);
  box.bottom = SInt16(box.top + 16);
  box.right = SInt16(box.left + 16);
  PlotNSICN(kPopUpArrowSICN, icon, &box, false, srcOr);
}

// Negative justification means right, zero left and positive centred. The baseline comes from the
// bottom alone: bottom 74 with descent 3 and no leading puts it at 71. Nothing is shortened here,
// so callers squeeze long text first.
void DrawTextInRect(ConstStr255Param text, const Rect& r, SInt16 justification) {
  FontInfo f;
  GetFontInfo(&f);
  const SInt16 width = StringWidth(text);
  SInt16 x = r.left;
  if (justification < 0) x = SInt16(r.right - width);
  if (justification > 0) x = SInt16(r.left + ((r.right - r.left - width) >> 1));
  MoveTo(x, SInt16(r.bottom - f.descent - f.leading));
  DrawString(text);
}

void DrawFittedTextInRect(ConstStr255Param text, const Rect& r, SInt16 justification) {
  Str255 copy;
  // SqueezeString works on the string it is given, and the caller's text is const, so a copy is
  // fitted. The length byte plus at most 255 characters fills a Str255 exactly.
  std::memcpy(copy, text, size_t(text[0]) + 1);
  SqueezeString(copy, SInt16(r.right - r.left));
  DrawTextInRect(copy, r, justification);
}

// Clips to the pane, turns the area into a span of cells, then draws the grey past the sheet, the
// headers, the row numbers and the cells in that order. The grid lines come with the headers, so
// they must be drawn even if only cells are asked for. fillEmpty governs the painting of the grey
// only.
void DrawDataSetPane(const SheetGeometry& g, const SheetSource& source, SInt16 pane, const Rect& area, bool fillEmpty) {
  if (pane < 1 || pane > 4) return;
  const SheetPane& p = g.panes[pane - 1];
  Rect cut;
  if (!p.shown || !SectRect(&area, &p.pane, &cut)) return;
  PaneState s{g, source, pane, p, g.ranges[PaneColumnRange(pane) - 1], g.ranges[PaneRowRange(pane) - 1], {}};
  GetFontInfo(&s.font);
  BlackOnWhite();
  PenNormal();
  // From here on the port's clip is changed and regions are allocated, so control must reach the
  // restore and the disposals at the end.
  RgnHandle saved = NewRgn();
  GetClip(saved);
  RgnHandle clip = NewRgn();
  RectRgn(clip, &p.pane);
  // Cutting with the caller's clip means a pane can narrow the drawing but not widen it.
  SectRgn(clip, saved, clip);
  SetClip(clip);

  if (p.hasColumnHeader && p.hasRowNumbers) {
    // A pen of 2 by 2 hangs right and down, hence the - 2 that keeps both strokes inside the
    // corner box.
    PenSize(2, 2);
    const Rect& k = g.cornerBox;
    MoveTo(k.left, SInt16(p.header.bottom - 2));
    LineTo(SInt16(k.right - 2), SInt16(p.header.bottom - 2));
    LineTo(SInt16(k.right - 2), p.header.top);
    PenSize(1, 1);
  }

  /* The cells under the area, with 0 (a strip) read as "before". */
  Rect inner = cut;
  // One pixel off each side stops an area that just touches a neighbouring cell from redrawing it;
  // an area one pixel wide or high is left alone so it does not vanish.
  if (inner.right - inner.left > 1) InsetRect(&inner, 1, 0);
  if (inner.bottom - inner.top > 1) InsetRect(&inner, 0, 1);
  SInt32 c0, r0, c1, r1;
  PaneCellAtPoint(g, pane, Point{inner.top, inner.left}, &c0, &r0);
  PaneCellAtPoint(g, pane, Point{SInt16(inner.bottom - 1), SInt16(inner.right - 1)}, &c1, &r1);
  if (c0 == 0) c0 = kBeforeFirstItem;
  if (r0 == 0) r0 = kBeforeFirstItem;
  if (c1 == 0) c1 = kBeforeFirstItem;
  if (r1 == 0) r1 = kBeforeFirstItem;
  // Both ends lying off the same side means the area misses the cells, as when only the header
  // needs drawing. This must be tested before the markers are replaced by real cell numbers below.
  const bool noCells = (c0 == c1 && (c0 == kBeforeFirstItem || c0 == kAfterLastItem)) ||
                       (r0 == r1 && (r0 == kBeforeFirstItem || r0 == kAfterLastItem));
  if (c0 == kBeforeFirstItem) c0 = s.cr.firstShown;
  if (c1 == kAfterLastItem || c1 == kBeforeFirstItem) c1 = s.cr.lastShown;
  if (r0 == kBeforeFirstItem) r0 = s.rr.firstShown;
  if (r1 == kAfterLastItem || r1 == kBeforeFirstItem) r1 = s.rr.lastShown;
  if (c0 == kAfterLastItem) c0 = s.cr.lastShown;
  if (r0 == kAfterLastItem) r0 = s.rr.lastShown;

  RgnHandle empty = NewRgn();
  EmptyPaneArea(g, pane, empty);
  if (fillEmpty && !EmptyRgn(empty)) {
    RGBForeColor(&kSheetMiddleGrey);
    PaintRgn(empty);
    BlackOnWhite();
  }
  RgnHandle drawable = NewRgn();
  RgnHandle strip = NewRgn();

  // PaneCellRect includes the grid line left of and above the cell; the inset moves to the cell's
  // own first pixel, from which the passes below measure.
  Rect origin = PaneCellRect(g, pane, c0, r0);
  InsetRect(&origin, 1, 1);
  /* Headers and row numbers draw over a strip and the cells, never over
     the grey past the sheet. */
  auto clipToStrip = [&](const Rect& stripRect) {
    Rect area;
    UnionRect(&stripRect, &p.cells, &area);
    RectRgn(drawable, &area);
    DiffRgn(drawable, empty, drawable);
    SectRgn(drawable, clip, drawable);
    SetClip(drawable);
  };
  Rect meets;
  clipToStrip(p.header);
  DrawColumnHeaders(s, c0, c1, p.header.top, origin.left, SectRect(&p.header, &cut, &meets) != 0);
  clipToStrip(p.rowNumbers);
  DrawRowNumbers(s, r0, r1, origin.top, p.rowNumbers.left, SectRect(&p.rowNumbers, &cut, &meets) != 0);

  if (!noCells) {
    // The cells get a clip of their own so that a partly scrolled first row or column cannot run
    // into the strips.
    RectRgn(strip, &p.cells);
    SectRgn(strip, clip, strip);
    SetClip(strip);
    if (r0 < 0) {
      DrawAttributeCells(s, c0, r0, c1, r1, origin.top, origin.left);
    } else {
      DrawDataCells(s, c0, r0, c1, r1, origin.top, origin.left);
    }
  }
  SetClip(saved);
  DisposeRgn(strip);
  DisposeRgn(drawable);
  DisposeRgn(empty);
  DisposeRgn(clip);
  DisposeRgn(saved);
  BlackOnWhite();
}

// Collects the bands right of the last column and below the last row, each with its part of the
// header or row number strip. A band exists only where the range has reached its maximum and
// leaves room. The caller owns the region, which is emptied first.
void EmptyPaneArea(const SheetGeometry& g, SInt16 pane, RgnHandle result) {
  SetEmptyRgn(result);
  if (pane < 1 || pane > 4) return;
  const SheetPane& p = g.panes[pane - 1];
  const SheetRange& cr = g.ranges[PaneColumnRange(pane) - 1];
  const SheetRange& rr = g.ranges[PaneRowRange(pane) - 1];
  if (cr.lastShown < cr.maximum && rr.lastShown < rr.maximum) return;
  const Rect last = PaneCellRect(g, pane, cr.lastShown, rr.lastShown);
  RgnHandle part = NewRgn();
  if (cr.lastShown >= cr.maximum && last.right < p.cells.right) {
    // SetRectRgn takes left, top, right, bottom, unlike the order of a Rect.
    SetRectRgn(part, last.right, p.header.top, p.cells.right, p.cells.bottom);
    UnionRgn(result, part, result);
  }
  if (rr.lastShown >= rr.maximum && last.bottom < p.cells.bottom) {
    SetRectRgn(part, p.rowNumbers.left, last.bottom, p.cells.right, p.cells.bottom);
    UnionRgn(result, part, result);
  }
  DisposeRgn(part);
}

void FramePanes(const SheetGeometry& g) {
  if (g.verticalSplit == 0 && g.horizontalSplit == 0) return;
  for (const SheetPane& p : g.panes) {
    if (!p.shown) continue;
    Rect r = p.pane;
    // FrameRect draws inside its rectangle, so growing it by one puts the frame on the pixels just
    // around the pane, where the pane's clip protects it.
    InsetRect(&r, -1, -1);
    FrameRect(&r);
  }
}

// Erases and redraws the part of the content under the area. ClipRect replaces the port's clip
// instead of cutting it, so the saved clip is put back even if the area misses the content.
void DrawDataSetGrid(const SheetGeometry& g, const SheetSource& source, const Rect& area) {
  RgnHandle saved = NewRgn();
  GetClip(saved);
  ClipRect(&g.content);
  Rect cut;
  if (SectRect(&area, &g.content, &cut)) {
    BlackOnWhite();
    EraseRect(&cut);
    FramePanes(g);
    for (SInt16 pane = 1; pane <= 4; ++pane) DrawDataSetPane(g, source, pane, cut, true);
  }
  SetClip(saved);
  DisposeRgn(saved);
}
