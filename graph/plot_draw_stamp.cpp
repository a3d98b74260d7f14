/*
** Plot symbols copied as pixels. A scatter plot of a million rows draws
** tens of thousands of identical symbols, and building each one's shape
** and clipping it costs far more than writing its few pixels. The stamp
** learns what DrawPlotSymbol leaves: it draws the symbol once into a small
** off-screen port, over black and again over white. A pixel the two
** drawings leave as they found it is not touched; one they set to the same
** value is copied with that value; anything else (a pixel that depends on
** what lay under it) makes the symbol unfit, and it is drawn as always.
**
** Shapes depend only on the integer marker rectangle and are drawn in
** solid pens and brushes, so the learnt pixels hold at every position.
** A copy is made only where drawing goes straight into the port's pixels
** (no picture, region or polygon being recorded, no replaced bottlenecks,
** not printing, a visible pen) and both the visible and the clip region
** are rectangles; the copy is clipped to them exactly as shapes are. The
** learnt pixels lie inside the marker rectangle, so a symbol whose
** rectangle is not visible copies nothing, as it draws nothing.
*/
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "app_shell.h"
#include "graph/plot_draw_internal.h"
#include "platform/fixmath/fixmath.h"
#include "view_set.h"

namespace nbplot {

namespace {

constexpr Fixed kHalfPixel = 0x8000;
constexpr SInt16 kMargin = 8;       /* room around the rectangle to see a symbol stray */
constexpr SInt16 kLargest = 64;     /* larger symbols are drawn as always */
constexpr UInt32 kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
constexpr Point kPenUnmoved{-32000, -32000};

/* A run of pixels of one value in a row of the marker rectangle. */
struct Run {
  SInt16 row, left, right;
  UInt32 value;
};

struct Stamp {
  bool made = false;
  bool usable = false;
  SymbolStyle style{};
  bool erase = false;
  std::vector<Run> runs;
  bool penMoves = false;
  Point pen{};   /* where the symbol leaves the pen, from the rectangle's corner */
};

Stamp& TheStamp() {
  static Stamp stamp;
  return stamp;
}

/* The port's pixels and the rectangle drawing may reach in them, when a
   shape would be painted straight into them with rectangular clipping. */
bool DirectPort(GrafPtr port, Rect* reach) {
  if (port == nullptr || port->grafProcs != nullptr || port->picSave != nullptr || port->rgnSave != nullptr ||
      port->polySave != nullptr || port->pnVis < 0)
    return false;
  const BitMap& bits = port->portBits;
  if (bits.baseAddr == nullptr || (bits.rowBytes & kPortBitsFlag) != kPortBitsFlag) return false;
  if (port->visRgn == nullptr || *port->visRgn == nullptr || port->clipRgn == nullptr || *port->clipRgn == nullptr)
    return false;
  const Region& vis = **port->visRgn;
  const Region& clip = **port->clipRgn;
  if (vis.rgnSize != 10 || clip.rgnSize != 10) return false;
  if (!SectRect(&bits.bounds, &vis.rgnBBox, reach) || !SectRect(reach, &clip.rgnBBox, reach)) *reach = Rect{0, 0, 0, 0};
  return true;
}

/* Draws the symbol with its rectangle's corner at (kMargin, kMargin) in a
   port filled with `ground`; the pixels, or empty when it cannot. */
std::vector<UInt32> DrawnOver(UInt32 ground, Fixed h, Fixed v, bool erase, const SymbolStyle& style, SInt16 width,
                              SInt16 height, Point* pen) {
  const Rect bounds{0, 0, SInt16(height + 2 * kMargin), SInt16(width + 2 * kMargin)};
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || world == nullptr) return {};
  const SInt32 pitch = (world->portBits.rowBytes & kRowBytesMask) / 4;
  auto* pixels = reinterpret_cast<UInt32*>(world->portBits.baseAddr);
  const SInt32 columns = bounds.right, rows = bounds.bottom;
  for (SInt32 y = 0; y < rows; ++y)
    for (SInt32 x = 0; x < columns; ++x) pixels[y * pitch + x] = ground;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(world);
  MoveTo(kPenUnmoved.h, kPenUnmoved.v);
  DrawPlotSymbol(h, v, erase ? 1 : 0, 0, &style, nullptr);
  GetPen(pen);
  SetPort(saved);
  std::vector<UInt32> drawn;
  drawn.reserve(size_t(columns * rows));
  for (SInt32 y = 0; y < rows; ++y)
    for (SInt32 x = 0; x < columns; ++x) drawn.push_back(pixels[y * pitch + x]);
  DisposeGWorld(world);
  return drawn;
}

/* Learns the symbol drawn at (h, v) whose marker rectangle is `r`. */
void Learn(Stamp* s, Fixed h, Fixed v, const Rect& r) {
  s->usable = false;
  const SInt16 width = SInt16(r.right - r.left), height = SInt16(r.bottom - r.top);
  if (width <= 0 || height <= 0 || width > kLargest || height > kLargest) return;
  /* Whole pixels moved keep the rounding of the position and so the shape.
     A symbol near the edge of the Fixed range has a rectangle pressed
     against the edge of the plane, whose move would leave the range: it
     teaches nothing. */
  const SInt64 h64 = SInt64(h) + SInt64(kMargin - r.left) * 65536, v64 = SInt64(v) + SInt64(kMargin - r.top) * 65536;
  constexpr SInt64 kLeast = std::numeric_limits<Fixed>::min(), kMost = std::numeric_limits<Fixed>::max();
  if (h64 < kLeast || h64 > kMost || v64 < kLeast || v64 > kMost) return;
  const Fixed h2 = Fixed(h64), v2 = Fixed(v64);
  const Rect moved = PlotMarkerRect(h2, v2, s->style.size);
  if (moved.left != kMargin || moved.top != kMargin || moved.right != kMargin + width ||
      moved.bottom != kMargin + height)
    return;
  Point penA{}, penB{};
  const std::vector<UInt32> a = DrawnOver(kBlack, h2, v2, s->erase, s->style, width, height, &penA);
  const std::vector<UInt32> b = DrawnOver(kWhite, h2, v2, s->erase, s->style, width, height, &penB);
  const SInt32 columns = width + 2 * kMargin, rows = height + 2 * kMargin;
  if (a.size() != size_t(columns * rows) || b.size() != a.size() || penA.h != penB.h || penA.v != penB.v) return;
  std::vector<Run> runs;
  for (SInt32 y = 0; y < rows; ++y) {
    for (SInt32 x = 0; x < columns; ++x) {
      const size_t i = size_t(y * columns + x);
      if (a[i] == kBlack && b[i] == kWhite) continue;
      if (a[i] != b[i]) return;   /* depends on the ground */
      if (x < kMargin || y < kMargin || x >= kMargin + width || y >= kMargin + height) return;
      const SInt16 row = SInt16(y - kMargin), column = SInt16(x - kMargin);
      if (!runs.empty() && runs.back().row == row && runs.back().right == column && runs.back().value == a[i])
        runs.back().right = SInt16(column + 1);
      else runs.push_back(Run{row, column, SInt16(column + 1), a[i]});
    }
  }
  if (runs.empty()) return;   /* nothing seen: no drawing context, say */
  s->runs = std::move(runs);
  s->penMoves = penA.h != kPenUnmoved.h || penA.v != kPenUnmoved.v;
  s->pen = Point{SInt16(penA.v - kMargin), SInt16(penA.h - kMargin)};
  s->usable = true;
}

/* RoundFixed of a sum that may leave 32 bits: a value plotted near the
   largest doubles reaches here as the largest Fixed. */
SInt16 RoundWide(SInt64 x) {
  return RoundFixed(Fixed(std::clamp<SInt64>(x, std::numeric_limits<Fixed>::min(), std::numeric_limits<Fixed>::max())));
}

}  // namespace

Rect PlotMarkerRect(Fixed h, Fixed v, Fixed size) {
  if (size == kHalfPixel) {
    const SInt16 right = RoundWide(SInt64(kHalfPixel) + h), bottom = RoundWide(SInt64(kHalfPixel) + v);
    return Rect{SInt16(bottom - 1), SInt16(right - 1), bottom, right};
  }
  const SInt16 half = RoundFixed(size), full = RoundWide(2 * SInt64(size));
  const SInt16 right = SInt16(RoundFixed(h) + half), bottom = SInt16(RoundFixed(v) + half);
  return Rect{SInt16(bottom - full), SInt16(right - full), bottom, right};
}

bool StampPlotSymbol(Fixed h, Fixed v, UInt8 erase, const SymbolStyle& style) {
  /* Polygon kinds build the shared polygon with the pen, so where they
     leave the pen depends on what was drawn before: they are drawn. */
  if (style.size == 0 || IsMarkerPolygonKind(style.kind) || (erase != 0 && !IsFilledMarkerKind(style.kind))) return false;
  GrafPtr port = nullptr;
  GetPort(&port);
  Rect reach{};
  if (!DirectPort(port, &reach) || PrintingInProgress()) return false;
  Stamp& s = TheStamp();
  const bool eraseFlag = erase != 0;
  if (!s.made || std::memcmp(&s.style, &style, sizeof style) != 0 || s.erase != eraseFlag) {
    /* A symbol out of sight draws nothing to learn from, and one far off
       the plane has a rectangle pressed against its edge: the stamp is
       learnt from the next one in sight. */
    const Rect r = PlotMarkerRect(h, v, style.size);
    Rect seen{};
    if (!SectRect(&r, &reach, &seen)) return false;
    s = Stamp{};
    s.made = true;
    s.style = style;
    s.erase = eraseFlag;
    Learn(&s, h, v, PlotMarkerRect(h, v, style.size));
    GetPort(&port);
    if (!s.usable || !DirectPort(port, &reach)) return false;
  }
  if (!s.usable) return false;
  const Rect r = PlotMarkerRect(h, v, style.size);
  /* DrawPlotSymbol leaves the pen normal. */
  PenNormal();
  const BitMap& bits = port->portBits;
  const SInt32 pitch = (bits.rowBytes & kRowBytesMask) / 4;
  auto* pixels = reinterpret_cast<UInt32*>(bits.baseAddr);
  for (const Run& run : s.runs) {
    const SInt32 y = r.top + run.row;
    if (y < reach.top || y >= reach.bottom) continue;
    const SInt32 left = std::max<SInt32>(r.left + run.left, reach.left);
    const SInt32 right = std::min<SInt32>(r.left + run.right, reach.right);
    if (left >= right) continue;
    UInt32* row = pixels + size_t(y - bits.bounds.top) * size_t(pitch);
    std::fill(row + (left - bits.bounds.left), row + (right - bits.bounds.left), run.value);
  }
  /* A symbol out of sight is not drawn and so leaves the pen alone. */
  if (s.penMoves && RectIsVisible(&r)) MoveTo(SInt16(r.left + s.pen.h), SInt16(r.top + s.pen.v));
  return true;
}

void ForgetPlotSymbolStamp() { TheStamp() = Stamp{}; }

}  // namespace nbplot
