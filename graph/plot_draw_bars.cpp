/*
** Error bars. A bar record holds positions along the bar's direction; a
** plot whose axes are exchanged hands the same record, so the bar turns
** with the axes: the centre's coordinates swap and the bar runs the other
** way. Only the last pair of positions is drawn, with its caps; inner
** pairs get none. Pens wider than one pixel are moved up and left by half
** their even part so that the stroke is centred on its positions.
*/
#include "plot_drawing.h"

#include <algorithm>

#include "view_shapes.h"

namespace {

struct Segment {
  bool horizontal;   /* on the screen */
  SInt16 across;     /* v of a horizontal bar, h of a vertical one */
  SInt16 start;
  SInt16 end;
};

/* The clip rectangle's extent along and across a bar. */
void Extents(const Rect& clip, bool horizontal, SInt16* alongLow, SInt16* alongHigh, SInt16* acrossLow,
             SInt16* acrossHigh) {
  *alongLow = horizontal ? clip.left : clip.top;
  *alongHigh = horizontal ? clip.right : clip.bottom;
  *acrossLow = horizontal ? clip.top : clip.left;
  *acrossHigh = horizontal ? clip.bottom : clip.right;
}

/* Clamps the bar to the rectangle; false when nothing of it is inside. */
bool ClipErrorBar(Segment* s, const Rect& clip) {
  SInt16 lo, hi, acrossLo, acrossHi;
  Extents(clip, s->horizontal, &lo, &hi, &acrossLo, &acrossHi);
  if (s->across < acrossLo || s->across >= acrossHi) return false;
  const SInt16 a = std::min(s->start, s->end), b = std::max(s->start, s->end);
  if (b < lo || a > hi) return false;
  s->start = std::clamp(s->start, lo, hi);
  s->end = std::clamp(s->end, lo, hi);
  return true;
}

void Stroke(bool horizontal, SInt16 across, SInt16 from, SInt16 to, SInt16 p) {
  if (horizontal) {
    MoveTo(SInt16(from - p), SInt16(across - p));
    LineTo(SInt16(to - p), SInt16(across - p));
  } else {
    MoveTo(SInt16(across - p), SInt16(from - p));
    LineTo(SInt16(across - p), SInt16(to - p));
  }
}

}  // namespace

extern "C" {

void DrawErrorBar(const ErrorBarStyle* style, const ErrorBarPoints* points, UInt8 keepPen, UInt8 exchangeAxes,
                  UInt8 below, const Rect* clip, Rect* bounds) {
  if (bounds != nullptr) *bounds = kEmptyMarkerRect;
  if (points->count < 1 || points->count > kMaxErrorBarPairs) return;
  RGBColor savedFore{};
  GetForeColor(&savedFore);
  PenState savedPen;
  if (!keepPen) PushLineStyle(&style->line, &savedPen);
  const SInt16 p = SInt16((PenWidthPixels(style->line.width) & ~1) / 2);
  const SInt16 c = SInt16(PenWidthPixels(style->capWidth) + 2 * p);

  const SInt16 h = exchangeAxes ? points->v : points->h;
  const SInt16 v = exchangeAxes ? points->h : points->v;
  Segment s{(points->horizontal != 0) != (exchangeAxes != 0), 0, 0, 0};
  s.across = s.horizontal ? v : h;
  const SInt16 centre = s.horizontal ? h : v;
  const ErrorBarPair& last = points->pairs[points->count - 1];
  const bool startCap = (below ? style->capSecond : style->capFirst) != 0;
  const bool endCap = (below ? style->capFirst : style->capSecond) != 0;
  s.start = startCap ? last.first : centre;
  s.end = endCap ? last.second : centre;

  if (ClipErrorBar(&s, *clip)) {
    Stroke(s.horizontal, s.across, s.start, s.end, p);
    if (bounds != nullptr) {
      const SInt16 lo = std::min(s.start, s.end), hi = std::max(s.start, s.end);
      const SInt16 outAcross = SInt16(c + p);
      *bounds = s.horizontal ? Rect{SInt16(s.across - outAcross), SInt16(lo - p), SInt16(s.across + outAcross),
                                    SInt16(hi + p)}
                             : Rect{SInt16(lo - p), SInt16(s.across - outAcross), SInt16(hi + p),
                                    SInt16(s.across + outAcross)};
    }
    SInt16 low, high, acrossLo, acrossHi;
    Extents(*clip, s.horizontal, &low, &high, &acrossLo, &acrossHi);
    const auto cap = [&](SInt16 at) {
      if (at <= low || at >= high) return;
      Stroke(!s.horizontal, at, SInt16(s.across - c), SInt16(s.across + c), p);
    };
    if (startCap) cap(s.start);
    if (endCap) cap(s.end);
  }
  RGBForeColor(&savedFore);
}

}  // extern "C"
