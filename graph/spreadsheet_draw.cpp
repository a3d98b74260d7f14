/*
** The grid's drawing (544) and its text (573). Both walk the displayed rows
** and columns over the size arrays the layout made; a draw that finds them
** missing lays the grid out first and draws the crossed empty frame when
** there is still nothing to show.
**
** Row notes are placed by the row number they carry, on the screen and in
** the text alike; a note whose row is not one of the grid's rows is left
** out rather than read past the size array.
*/
#include <algorithm>
#include <string>
#include <vector>

#include "finger.h"
#include "graph/spreadsheet_internal.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "text_fitting.h"
#include "view_set.h"

namespace nbsheet {
namespace {

// The row is counted from 1 along the table's own rows, also when the grid is shown transposed.
// The text is a copy, so the list does not depend on the record staying in place.
struct Note {
  SInt16 row;
  Str255 text;
};

/* The "RowString" notes whose row lies in 1..rowCount, in list order. */
std::vector<Note> NotesOf(Handle data, SInt16 rowCount) {
  std::vector<Note> notes;
  Note n{};
  // The list ends at the first index for which RowNote fails. The limit of 32767 keeps the 16-bit
  // counter from overflowing.
  for (SInt16 i = 1; i < 32767 && RowNote(data, i, &n.row, n.text); ++i)
    if (n.row >= 1 && n.row <= rowCount) notes.push_back(n);
  return notes;
}

// The frame and its two diagonals. The right and bottom ends are drawn 1 short because the
// QuickDraw pen hangs below and to the right of its point.
void DrawEmpty(const Rect& b) {
  PenNormal();
  FrameRect(&b);
  MoveTo(b.left, b.top);
  LineTo(SInt16(b.right - 1), SInt16(b.bottom - 1));
  MoveTo(SInt16(b.right - 1), b.top);
  LineTo(b.left, SInt16(b.bottom - 1));
}

// Kind 1 is a single line, kind 2 a double one, and any other kind draws nothing. The pen is gap
// thick: with a gap of 2 at position 100, the double rule covers 98 to 99 and 101 to 102, leaving
// one pixel open between.
void RuleAt(UInt8 kind, bool horizontal, SInt16 at, SInt16 from, SInt16 to, SInt16 gap) {
  const auto line = [&](SInt16 p) {
    if (horizontal) {
      MoveTo(from, p);
      LineTo(to, p);
    } else {
      MoveTo(p, from);
      LineTo(p, to);
    }
  };
  if (kind == 1) {
    line(at);
  } else if (kind == 2) {
    line(SInt16(at - gap));
    line(SInt16(at + 1));
  }
}

/* One direction's rules: `sizes` are the sizes along the direction the
   rules separate; `other` the sizes they run across. */
void DrawRules(const UInt8* rules, bool horizontal, const SInt16* sizes, SInt16 count, bool footer,
               const SInt16* other, SInt16 otherCount, bool otherFooter, const Rect& b, SInt16 gap) {
  std::vector<TableRuleLine> lines(size_t(count) + 2);
  const SInt16 origin = horizontal ? b.top : b.left;
  // Horizontal rules use the bytes from 0 and vertical ones those from 8. In each half the first
  // four are for the label band and the next four for the body, so ruleByte 2 reads bytes 2 and 6
  // horizontally, 10 and 14 vertically.
  const UInt8 base = horizontal ? 0 : 8;
  const SInt16 made = SpreadSheetRuleLines(sizes, count, gap, footer, origin, 0, lines.data());
  const SInt16 start = horizontal ? b.left : b.top;
  const SInt16 end = horizontal ? b.right : b.bottom;
  const SInt16 band = other[0];
  for (SInt16 i = 0; i < made; ++i) {
    const TableRuleLine& l = lines[size_t(i)];
    // Entry 0 is the size of the label band. When it is 0 there is no band and this first piece of
    // the rule is left out.
    if (band > 0) RuleAt(rules[base + l.ruleByte], horizontal, l.position, start, SInt16(start + band), gap);
    SInt32 stop = end - gap;
    // The rule stops before the footer, whose size is the last entry. With an end of 300, a gap of
    // 1 and a footer of 20, it stops at 278.
    if (otherFooter) stop -= gap + other[otherCount];
    RuleAt(rules[base + 4 + l.ruleByte], horizontal, l.position, SInt16(start + band + gap), SInt16(stop), gap);
  }
}

// Centres a line of text between top and bottom, then goes up by the descent and one pixel. A line
// height of 12 in 100 to 120 with a descent of 3 gives (232 >> 1) - 4 = 112.
SInt16 Baseline(SInt16 lineHeight, SInt16 top, SInt16 bottom, SInt16 descent) {
  return SInt16(((lineHeight + top + bottom) >> 1) - (descent + 1));
}

// An empty piece counts as written without touching the stream, so empty labels and cells need no
// test by the callers.
OMStatus Write(ObjectID stream, const void* bytes, UInt32 count) {
  return count == 0 ? kOMDone : DataStreamWrite(stream, bytes, count);
}

// Byte 0 of a Pascal string is its length; it sets the count and is not written itself.
OMStatus WriteText(ObjectID stream, ConstStr255Param text) { return Write(stream, text + 1, text[0]); }

}  // namespace
}  // namespace nbsheet

using namespace nbsheet;

extern "C" {

void SpreadSheetDraw(ObjectID grid, Handle data) {
  SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr) return;
  // The font has to be set before the measuring below, since GetFontInfo reports on the port's
  // current font.
  UseTextFont(*r);
  RGBForeColor(&r->textColor);
  RGBBackColor(&r->backColor);
  const SInt16 lineHeight = LineHeight();
  FontInfo info{};
  GetFontInfo(&info);
  const SInt16 gap = Gap(*r);
  if (HasData(*r) && (Sizes(r->columnSizes, r->columnCount) == nullptr || Sizes(r->rowSizes, r->rowCount) == nullptr)) {
    SpreadSheetLayout(grid, data, 0);
    // The layout may move the record and set a font of its own, so both are fetched and set again.
    r = SpreadSheetOf(data);
    UseTextFont(*r);
  }
  const Axes axes = AxesOf(*r);
  const SInt16* across = Sizes(axes.across, axes.acrossCount);
  const SInt16* down = Sizes(axes.down, axes.downCount);
  const Rect b = r->innard.item.bounds;
  if (!HasData(*r) || across == nullptr || down == nullptr) {
    DrawEmpty(b);
    return;
  }
  // Everything below works from this copy, because r may go stale as soon as a drawing call moves
  // memory.
  const SpreadSheetRecord g = *r;
  /* Copies: drawing may move the handles. */
  const std::vector<SInt16> acrossSizes(across, across + axes.acrossCount + 1);
  const std::vector<SInt16> downSizes(down, down + axes.downCount + 1);
  // Notes are placed by table rows, but downSizes holds the column sizes when the grid is
  // transposed, so the row sizes are kept separately.
  const std::vector<SInt16> rowSizes(Sizes(g.rowSizes, g.rowCount), Sizes(g.rowSizes, g.rowCount) + g.rowCount + 1);
  const bool transposed = g.transposed != 0;
  // The first cell lies past one gap and, if there is a label band, past the band and another gap.
  // A left edge of 10, a gap of 1 and a band of 50 give 62; without the band it is 11.
  const SInt16 firstLeft = SInt16(b.left + gap + (acrossSizes[0] != 0 ? acrossSizes[0] + gap : 0));
  const SInt16 firstTop = SInt16(b.top + gap + (downSizes[0] != 0 ? downSizes[0] + gap : 0));

  /* Body cells. */
  if (PrepVariableForAccess(g.bodyVariable)) {
    const CellFormats formats(g);
    Finger value;
    Str255 text;
    /* A row none of whose area is visible has no visible cell: one test
       spares a test of each of its cells. */
    SInt32 bodyRight = firstLeft;
    for (SInt16 column = 1; column <= axes.acrossCount; ++column) bodyRight += acrossSizes[size_t(column)] + gap;
    // The width is summed in 32 bits and capped, so a very wide grid does not wrap to a negative
    // edge and fail the visibility test.
    const SInt16 rowRight = SInt16(std::min<SInt32>(bodyRight + 5, 32767));
    SInt16 top = firstTop;
    for (SInt16 row = 1; row <= axes.downCount; ++row) {
      const SInt16 bottom = SInt16(top + downSizes[size_t(row)]);
      // Centres the text line in the row: a height of 20 with a line of 12 gives 4. A row lower
      // than the line gets 0, not a negative inset.
      const SInt16 inset = SInt16(std::max(0, (bottom - top - lineHeight)) >> 1);
      const Rect rowRect{top, firstLeft, bottom, rowRight};
      if (!RectIsVisible(&rowRect)) {
        top = SInt16(bottom + gap);
        continue;
      }
      SInt16 left = firstLeft;
      for (SInt16 column = 1; column <= axes.acrossCount; ++column) {
        // The 10 taken off here are the margins, 5 on each side, and are added again when left
        // moves on. A cell at 62 with size 60 and gap 1 has text from 67 to 117, and the next cell
        // starts at 123.
        const SInt16 right = SInt16(left + acrossSizes[size_t(column)] - 10);
        const Rect textRect{SInt16(top + inset), SInt16(left + 5), SInt16(bottom - inset), SInt16(right + 5)};
        // The displayed position is turned back into the body's own row and column, which is what
        // the value and the cell format are looked up by.
        const SInt16 i = transposed ? column : row;
        const SInt16 j = transposed ? row : column;
        if (RectIsVisible(&textRect) && BodyValue(g.bodyVariable, i, j, &value)) {
          SpreadSheetGetCellFormat(formats, data, i, j, right - left + 1, &value, text);
          // The type is read before the value is disposed. Text goes to the left of the cell,
          // other values to the right.
          const bool isText = value.type == kTextType;
          DisposeFinger(&value);
          if (text[0] != 0) DrawJustifiedString(text, &textRect, isText ? kJustLeft : kJustRight);
        }
        left = SInt16(right + 10 + gap);
      }
      top = SInt16(bottom + gap);
    }
    // Balances the preparation above, so the loops must not be left by a return. When the
    // preparation fails, the cells are skipped and the rest is still drawn.
    UnprepVariableForAccess(g.bodyVariable);
  }

  /* Row notes, always placed along the row sizes. */
  for (const auto& note : NotesOf(data, g.rowCount)) {
    SInt32 y0 = gap;
    // Adds up the band and the rows before the note's own. With a gap of 1, a band of 15 and rows
    // of 12, a note on row 2 starts 30 below the top. The box lies to the right of the grid's
    // bounds.
    for (SInt16 e = 0; e < note.row; ++e) y0 += rowSizes[size_t(e)] + gap;
    Rect box{SInt16(b.top + y0), SInt16(b.right + gap + 5), SInt16(b.top + y0 + rowSizes[size_t(note.row)]),
             SInt16(b.right + gap + StringWidth(note.text) + 10)};
    const SInt16 inset = SInt16(std::max(0, box.bottom - box.top - lineHeight) >> 1);
    box.top = SInt16(box.top + inset);
    box.bottom = SInt16(box.bottom - inset);
    DrawJustifiedString(note.text, &box, kJustLeft);
  }

  /* Labels: the top band's run across, the left band's down. */
  const ObjectID topLabels = transposed ? g.rowLabelVariable : g.columnLabelVariable;
  const ObjectID leftLabels = transposed ? g.columnLabelVariable : g.rowLabelVariable;
  Str255 text;
  if (topLabels != 0 && downSizes[0] > 0) {
    // Labels beyond the displayed columns are ignored, and columns beyond the last label stay
    // blank.
    const SInt32 count = std::min<SInt32>(LabelCount(topLabels), axes.acrossCount);
    SInt16 left = firstLeft;
    for (SInt16 k = 1; k <= count; ++k) {
      const Rect box{SInt16(b.top + gap), left, SInt16(b.top + gap + downSizes[0]),
                     SInt16(left + acrossSizes[size_t(k)] - 10)};
      const Rect wide{box.top, box.left, box.bottom, SInt16(box.right + 10)};
      if (RectIsVisible(&wide)) {
        LabelText(topLabels, k, text);
        SqueezeString(text, SInt16(box.right - box.left));
        // The label ends 5 past the box, on the same edge as the right-aligned values in the cells
        // below it.
        MoveTo(SInt16(box.right + 5 - StringWidth(text)), Baseline(lineHeight, box.top, box.bottom, info.descent));
        DrawString(text);
      }
      left = SInt16(box.right + 10 + gap);
    }
  }
  if (leftLabels != 0 && acrossSizes[0] > 0) {
    const SInt32 count = std::min<SInt32>(LabelCount(leftLabels), axes.downCount);
    SInt16 top = firstTop;
    for (SInt16 k = 1; k <= count; ++k) {
      const Rect box{top, SInt16(b.left + gap), SInt16(top + downSizes[size_t(k)]),
                     SInt16(b.left + gap + acrossSizes[0] - 10)};
      const Rect wide{box.top, box.left, box.bottom, SInt16(box.right + 10)};
      if (RectIsVisible(&wide)) {
        LabelText(leftLabels, k, text);
        SqueezeString(text, SInt16(box.right - box.left));
        MoveTo(SInt16(box.left + 5), Baseline(lineHeight, box.top, box.bottom, info.descent));
        DrawString(text);
      }
      top = SInt16(box.bottom + gap);
    }
  }

  /* Rules. */
  PenNormal();
  // The pen is as thick as the gap, so a single rule fills the space between two cells.
  PenSize(gap, gap);
  Pattern pattern{};
  GetIndPattern(&pattern, 128, g.linePattern);
  PenPat(&pattern);
  RGBForeColor(&g.lineColor);
  const bool rowFooter = Footer(data, true);
  const bool columnFooter = Footer(data, false);
  // Footers are asked for by table rows and columns, but the rules run by displayed direction, so
  // transposing swaps the two.
  const bool downFooter = transposed ? columnFooter : rowFooter;
  const bool acrossFooter = transposed ? rowFooter : columnFooter;
  DrawRules(g.rules, true, downSizes.data(), axes.downCount, downFooter, acrossSizes.data(), axes.acrossCount,
            acrossFooter, b, gap);
  DrawRules(g.rules, false, acrossSizes.data(), axes.acrossCount, acrossFooter, downSizes.data(), axes.downCount,
            downFooter, b, gap);
  PenNormal();
}

// Writes a line of labels and then one line for each displayed row, with tabs between the fields.
// Unlike the drawing it makes no layout; the size arrays serve just to tell whether there is a
// left label band.
OMStatus SpreadSheetExportText(Handle data, ObjectID grid, ObjectID stream) {
  (void)grid;
  const SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr || !HasData(*r)) return kOMDone;
  const SpreadSheetRecord g = *r;
  const Axes axes = AxesOf(g);
  const SInt16* across = Sizes(axes.across, axes.acrossCount);
  const bool transposed = g.transposed != 0;
  const ObjectID topLabels = transposed ? g.rowLabelVariable : g.columnLabelVariable;
  const ObjectID leftLabels = transposed ? g.columnLabelVariable : g.rowLabelVariable;
  static const char kTab = '\t';
  static const char kLineEnd[2] = {13, 10};
  const std::vector<Note> notes = NotesOf(data, g.rowCount);
  OMStatus status = kOMDone;
  Str255 text;

  if (topLabels != 0) {
    const SInt32 count = LabelCount(topLabels);
    // The leading tab stands for the corner above the left labels, so that the column labels line
    // up with their values.
    if (count > 0 && across != nullptr && across[0] >= 1) status = Write(stream, &kTab, 1);
    for (SInt32 k = 1; k <= count && status == kOMDone; ++k) {
      LabelText(topLabels, k, text);
      status = WriteText(stream, text);
      if (status == kOMDone) status = k == count ? Write(stream, kLineEnd, 2) : Write(stream, &kTab, 1);
    }
  }

  const SInt32 leftCount = LabelCount(leftLabels);
  if (status == kOMDone && PrepVariableForAccess(g.bodyVariable)) {
    const CellFormats formats(g);
    Finger value;
    for (SInt16 row = 1; row <= axes.downCount && status == kOMDone; ++row) {
      if (leftLabels != 0 && row <= leftCount) {
        LabelText(leftLabels, row, text);
        status = WriteText(stream, text);
        if (status == kOMDone) status = Write(stream, &kTab, 1);
      }
      for (SInt16 column = 1; column <= axes.acrossCount && status == kOMDone; ++column) {
        const SInt16 i = transposed ? column : row;
        const SInt16 j = transposed ? row : column;
        // Cleared for each cell, so a value that cannot be read becomes an empty field and the
        // cells after it keep their columns.
        text[0] = 0;
        if (BodyValue(g.bodyVariable, i, j, &value)) {
          // Formatted to the general width limit and not to the column's drawn width, so a narrow
          // column on the screen does not shorten the text.
          SpreadSheetGetCellFormat(formats, data, i, j, kTableWidthLimit, &value, text);
          DisposeFinger(&value);
        }
        status = WriteText(stream, text);
        if (status == kOMDone && column < axes.acrossCount) status = Write(stream, &kTab, 1);
      }
      // A note follows the last cell of its row, on the same line. When the grid is transposed a
      // displayed row is a table column, so the notes wait until after the body.
      if (!transposed)
        for (const auto& note : notes)
          if (status == kOMDone && note.row == row && note.text[0] != 0) {
            status = Write(stream, &kTab, 1);
            if (status == kOMDone) status = WriteText(stream, note.text);
          }
      if (status == kOMDone) status = Write(stream, kLineEnd, 2);
    }
    // A failed write ends the loops through status and not by a return, so this call is still
    // reached.
    UnprepVariableForAccess(g.bodyVariable);
  }

  // Transposed, the notes come after the whole table in order of their rows, each led by a tab.
  if (transposed)
    for (SInt16 row = 1; row <= g.rowCount && status == kOMDone; ++row)
      for (const auto& note : notes)
        if (status == kOMDone && note.row == row && note.text[0] != 0) {
          status = Write(stream, &kTab, 1);
          if (status == kOMDone) status = WriteText(stream, note.text);
        }
  return status;
}

}  // extern "C"
