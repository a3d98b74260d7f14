/*
** Pens of plots: line and frame styles, and the pen of a saturation. The
** pen patterns are items of the plot pattern list 'PAT#' 128; an item the
** list lacks leaves the solid pattern, so a line is never drawn with
** whatever pattern the port held before.
*/
#include "graph/plot_draw_internal.h"
#include "platform/resources/resource_manager.h"
#include "view_shapes.h"

namespace {

/* Saturation bounds (percent) of the three reference line pens. */
constexpr SInt16 kFullSaturation = 75;
constexpr SInt16 kHalfSaturation = 25;
constexpr SInt16 kFullPattern = 1;
constexpr SInt16 kHalfPattern = 6;
constexpr SInt16 kLightPattern = 9;

void SetPlotPen(SInt16 pixels, SInt16 item, const RGBColor* colour) {
  PenSize(pixels, pixels);
  const Pattern pattern = nbplot::PlotPattern(item);
  PenPat(&pattern);
  RGBForeColor(colour);
}

}  // namespace

namespace nbplot {

Pattern PlotPattern(SInt16 item) {
  Pattern pattern = qd.black;
  GetIndPattern(&pattern, kPlotPatternList, item);
  return pattern;
}

bool SameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace nbplot

extern "C" {

void PushLineStyle(const LineStyle* style, PenState* saved) {
  GetPenState(saved);
  SetPlotPen(PenWidthPixels(style->width), style->pattern, &style->color);
}

void ApplyFrameStyle(const FrameStyle* style) {
  SetPlotPen(PenWidthPixels(style->width), style->pattern, &style->color);
}

SInt16 PatternForSaturation(SInt16 percent) {
  if (percent >= kFullSaturation) return kFullPattern;
  if (percent >= kHalfSaturation) return kHalfPattern;
  return kLightPattern;
}

void SetPenSaturation(SInt16 percent) {
  PenNormal();
  const Pattern pattern = nbplot::PlotPattern(PatternForSaturation(percent));
  PenPat(&pattern);
}

void MakeLineStyle(const RGBColor* color, Fixed width, SInt16 pattern, LineStyle* style) {
  style->color = *color;
  style->width = width;
  style->pattern = pattern;
}

Boolean LineStyleWidthIsValid(const LineStyle* style) {
  return style->width > 0 && style->width < kMaxLineStyleWidth;
}

}  // extern "C"
