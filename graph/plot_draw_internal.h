/*
** What the plot drawing files share: the pen pattern of an item of the
** plot pattern list, colour equality, and the 48-bit set of used fill
** patterns (most significant bit of the first byte first).
*/
#ifndef NB_GRAPH_PLOT_DRAW_INTERNAL_H
#define NB_GRAPH_PLOT_DRAW_INTERNAL_H

#include "plot_drawing.h"

namespace nbplot {

/* The item's pattern; solid when the list lacks the item. */
Pattern PlotPattern(SInt16 item);
bool SameColor(const RGBColor& a, const RGBColor& b);
/* Patterns of 48 and above cannot be recorded: they count as used. */
bool PatternUsed(const UInt8 used[6], SInt16 pattern);
void MarkPatternUsed(UInt8 used[6], SInt16 pattern);

/* FixRound inline, for the per-row paths: the nearest whole number,
   halves up, capped at 32767 as FixRound caps it. */
inline SInt16 RoundFixed(Fixed x) {
  const SInt64 r = (SInt64(x) + 0x8000) >> 16;
  return SInt16(r > 32767 ? 32767 : r);
}
/* The filled kinds: they paint their whole shape in one colour and do
   not look at the erase flag (open kinds erase their inside), so drawing
   one changes the same pixels whatever lies under it. */
bool IsFilledMarkerKind(SInt32 kind);
/* Triangles and diamonds: drawn from the cached marker polygon. */
bool IsMarkerPolygonKind(SInt32 kind);
/* DrawStyledLine with the pattern of the style's item already looked up. */
void DrawStyledLineInPattern(Fixed startH, Fixed startV, Fixed endH, Fixed endV, const LineStyle& line,
                             const Pattern& pattern);
/* The rectangle DrawPlotSymbol gives a symbol of this size at (h, v). */
Rect PlotMarkerRect(Fixed h, Fixed v, Fixed size);
/* Leaves the pixels DrawPlotSymbol(h, v, erase, 0, &style, ...) would, by
   copying those it was seen to draw; false, having done nothing, when the
   symbol or the port needs the drawing itself. */
bool StampPlotSymbol(Fixed h, Fixed v, UInt8 erase, const SymbolStyle& style);
/* Drops what the stamp learnt (the end of a plot's drawing). */
void ForgetPlotSymbolStamp();

}  // namespace nbplot

#endif
