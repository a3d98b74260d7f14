/*
** The drawing palette's geometry and picture: the layout computed from the
** number of tool icons, the part under a point, and the drawing of cells,
** style rows and colour swatches. The same drawing serves the window's
** update, the palette menu and the redraw after a style change, so it
** takes the state it shows as arguments and never asks the window.
**
** A row's label is enabled when its field bit is in the third mask word of
** the style (some selected item, or the current tool, has the field); its
** sample is drawn only when the bit is in the first (one common value).
*/
#include <algorithm>

#include "application_object.h"
#include "draw_helpers.h"
#include "draw_palette.h"
#include "platform/fonts/fonts.h"
#include "platform/resources/resource_manager.h"
#include "plot_drawing.h"
#include "ui/draw_palette_internal.h"
#include "view_items_gdi.h"
#include "view_shapes.h"

namespace {

// One pixel more than the cell size, which leaves a gap of one pixel between neighbouring cells.
constexpr SInt16 kCellPitch = 25;
constexpr SInt16 kCellSize = 24;
constexpr SInt16 kRowHeight = 19;
constexpr SInt16 kRowLeft = 40;
constexpr SInt16 kRowRight = 77;
// Two swatches and their insets would need 8 + 24 + 24 + 8 = 64, so in 52 the pen and fill
// swatches overlap by 12 vertically.
constexpr SInt16 kFrameHeight = 52;
constexpr SInt16 kSwatchHeight = 24;
constexpr SInt16 kSwatchWidth = 44;
constexpr SInt16 kSwatchInset = 8;
constexpr SInt16 kLabelLeft = 5;
// The same resource that draw_palette.cpp counts for the layout; the two constants have to stay
// equal, or the rows would not fit the icons drawn.
constexpr SInt16 kToolIcons = 144;
constexpr SInt16 kToggleIcons = 146;
constexpr SInt16 kArrangePicture = 1104;
constexpr SInt16 kPenPatterns = 128;
constexpr SInt16 kRowLabels = 1103;
constexpr SInt16 kColourNames = 610;
constexpr SInt16 kFillMenu = 18;
constexpr SInt16 kSymbolSampleSize = 5;
// 8.0 as a Fixed number.
constexpr UInt32 kLargestSampleHalfWidth = 8 << 16;
constexpr UInt16 kMidGrey = 0x8000;

Rect MakeRect(SInt16 top, SInt16 left, SInt16 bottom, SInt16 right) { return Rect{top, left, bottom, right}; }

// True from 65536 colours on. Below that, colours are shown by name and disabled parts are dimmed
// with a pattern instead of grey.
bool DeepScreen() { return GetColorCount() >= 0x10000; }

RGBColor Black() { return RGBColor{0, 0, 0}; }
RGBColor White() { return RGBColor{0xFFFF, 0xFFFF, 0xFFFF}; }

/* ---- Samples ---- */

void EraseWhite(const Rect& box) {
  // Leaves the port with a white background and a black foreground for the sample that follows;
  // DrawStyle sets the face colour again after the row.
  const RGBColor white = White(), black = Black();
  SetBackRGB(&white);
  EraseRect(&box);
  SetForeRGB(&black);
}

void CentredText(ConstStr255Param text, const Rect& box) {
  FontInfo info;
  GetFontInfo(&info);
  const SInt16 width = StringWidth(text);
  // The baseline is placed so that ascent and descent together are centred: in a box from 0 to 20
  // with ascent 9 and descent 3 it falls at (0 + 20 + 9 - 3) / 2 = 13. The font has to be set
  // beforehand.
  MoveTo(SInt16((box.left + box.right - width) / 2), SInt16((box.top + box.bottom + info.ascent - info.descent) / 2));
  DrawString(text);
}

void FillSample(const Rect& box, SInt16 code) {
  EraseWhite(box);
  // Code 0 has no pattern to draw, so the text of the fill menu's first item is shown. If the menu
  // is missing or empty the box stays white.
  if (code == 0) {
    Str255 text{0};
    if (MenuHandle menu = GetMenuHandle(kFillMenu); menu != nullptr && CountMItems(menu) >= 1)
      GetMenuItemText(menu, 1, text);
    CentredText(text, box);
    return;
  }
  const RGBColor black = Black();
  GdiFillRectWithPattern(&black, code, &box);
}

void PenPatternSample(const Rect& box, SInt16 index) {
  EraseWhite(box);
  Pattern pattern;
  GetIndPattern(&pattern, kPenPatterns, index);
  FillRect(&box, &pattern);
}

void WidthSample(const Rect& box, Fixed width) {
  EraseWhite(box);
  const SInt16 middle = SInt16((box.top + box.bottom) / 2);
  const SInt16 pixels = PenWidthPixels(width);
  // A width that comes to 0 pixels would draw nothing, so it is shown as a dashed line one pixel
  // high.
  if (pixels == 0) {
    const Pattern dashed = {{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}};
    PenPat(&dashed);
    PenSize(1, 1);
  } else {
    PenSize(1, pixels);
  }
  // The pen hangs below its position, so the line starts half its height above the middle: 4
  // pixels around a middle of 10 start at 8 and cover 8 to 11.
  MoveTo(SInt16(box.left + 4), SInt16(middle - std::max<SInt16>(pixels, 1) / 2));
  LineTo(SInt16(box.right - 5), SInt16(middle - std::max<SInt16>(pixels, 1) / 2));
  // The pattern and size set above would otherwise carry over into the frames and samples drawn
  // next.
  PenNormal();
}

/* A filled head from the end point E: E moved 1 toward the line, then
   (-8, -4), (-1, 0), (0, 9), (10, -5); mirrored at the left end. */
void Arrowhead(Point end, SInt16 direction) {
  // While the polygon is open the lines are recorded, not drawn. For a right end at h 60, v 10 the
  // points are (59, 10), (51, 6), (50, 6), (50, 15) and (60, 10). The direction mirrors only the
  // horizontal steps, so both heads have the same vertical shape.
  PolyHandle poly = OpenPoly();
  SInt16 h = SInt16(end.h - direction), v = end.v;
  MoveTo(h, v);
  const SInt16 steps[4][2] = {{-8, -4}, {-1, 0}, {0, 9}, {10, -5}};
  for (const auto& s : steps) {
    h = SInt16(h + s[0] * direction);
    v = SInt16(v + s[1]);
    LineTo(h, v);
  }
  ClosePoly();
  if (poly != nullptr) {
    PaintPoly(poly);
    KillPoly(poly);
  }
}

void ArrowSample(const Rect& box, UInt32 ends) {
  EraseWhite(box);
  const SInt16 middle = SInt16((box.top + box.bottom) / 2);
  const Point left{middle, SInt16(box.left + 5)}, right{middle, SInt16(box.right - 6)};
  MoveTo(left.h, left.v);
  LineTo(right.h, right.v);
  // Bit 0 puts a head at the right end and bit 1 at the left: 3 gives both, 0 a plain line.
  if ((ends & 1) != 0) Arrowhead(right, 1);
  if ((ends & 2) != 0) Arrowhead(left, -1);
}

void SymbolSample(const Rect& box, UInt32 kind, UInt32 size, bool sizeRow) {
  EraseWhite(box);
  const Point centre{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)};
  // Size 0 has no symbol to show, so the size row draws a small circle with a slash through it.
  if (sizeRow && size == 0) {
    Rect circle = MakeRect(SInt16(centre.v - 3), SInt16(centre.h - 3), SInt16(centre.v + 4), SInt16(centre.h + 4));
    FrameOval(&circle);
    MoveTo(SInt16(centre.h - 4), SInt16(centre.v + 4));
    LineTo(SInt16(centre.h + 4), SInt16(centre.v - 4));
    return;
  }
  /* Sizes are Fixed half-widths; the size row's sample is kept within the row. */
  const Fixed half = sizeRow ? Fixed(std::min<UInt32>(size, kLargestSampleHalfWidth)) : Fixed(kSymbolSampleSize * 0x8000);
  // The size row shows sizes on symbol 1, whatever the style's symbol is, with half-widths above
  // 8.0 cut to 8.0. The symbol row shows the style's own symbol at the fixed half-width 5 *
  // 0x8000, which is 2.5.
  const SymbolStyle style{SInt32(sizeRow ? 1 : kind), half, RGBColor{0, 0, 0}};
  Rect drawn;
  DrawPlotSymbol(Fixed(centre.h) << 16, Fixed(centre.v) << 16, 0, 1, &style, &drawn);
}

/* ---- Swatches ---- */

void Swatch(const Rect& area, const RGBColor& colour, bool frame) {
  if (DeepScreen()) {
    SetForeRGB(&colour);
    PaintRect(&area);
  } else {
    EraseRect(&area);
    // The top bit of each component picks one of eight names: red adds 1, green 2, blue 4,
    // counting from 1. Full red with full green and no blue gives 1 + 1 + 2 = 4.
    const SInt16 index = SInt16(1 + ((colour.red & 0x8000) ? 1 : 0) + ((colour.green & 0x8000) ? 2 : 0) +
                                ((colour.blue & 0x8000) ? 4 : 0));
    Str255 name;
    GetIndString(name, kColourNames, index);
    const RGBColor black = Black();
    SetForeRGB(&black);
    // The frame's name goes to its bottom left, because the other two swatches are drawn over its
    // middle.
    if (frame) {
      FontInfo info;
      GetFontInfo(&info);
      MoveTo(SInt16(area.left + 5), SInt16(area.bottom - 3 - info.descent));
      DrawString(name);
    } else {
      CentredText(name, area);
    }
  }
  const RGBColor black = Black();
  SetForeRGB(&black);
  FrameRect(&area);
  Rect inner = area;
  InsetRect(&inner, 1, 1);
  DrawEtchedFrame(&inner);
}

void DrawSample(SInt16 area, const Rect& box, const ItemStyleAttributes& s) {
  switch (area) {
    case kPaletteFillPattern: FillSample(box, s.fillPattern); break;
    case kPalettePenPattern: PenPatternSample(box, s.penPattern); break;
    case kPaletteLineWidth: WidthSample(box, s.penWidth); break;
    case kPaletteArrowheads: ArrowSample(box, s.lineEnds); break;
    case kPaletteSymbol: SymbolSample(box, s.plotSymbol, s.plotSymbolSize, false); break;
    case kPaletteSymbolSize: SymbolSample(box, s.plotSymbol, s.plotSymbolSize, true); break;
    // The colour areas have no sample here; DrawStyle draws them with Swatch.
    default: break;
  }
}

}  // namespace

// Maps a style area to its bit in the style's mask words. Cells and the arrange row give 0, so a
// mask test on them fails; callers treat those parts separately.
UInt16 DrawPaletteFieldBit(SInt16 area) {
  switch (area) {
    case kPaletteFillPattern: return kStyleFillPattern;
    case kPalettePenPattern: return kStylePenPattern;
    case kPaletteLineWidth: return kStylePenWidth;
    case kPaletteArrowheads: return kStyleArrowheads;
    case kPaletteSymbol: return 0x4000;
    case kPaletteSymbolSize: return 0x8000;
    case kPalettePenColour: return kStylePenColor;
    case kPaletteFillColour: return kStyleFillColor;
    case kPaletteColourFrame: return 0x0400;
    default: return 0;
  }
}

extern "C" void DrawPaletteComputeLayout(SInt16 icons, DrawPaletteLayout* layout) {
  *layout = DrawPaletteLayout{};
  // Three icons to a row, rounded up: 12 icons give 4 rows, 10 also give 4. Taking at least one
  // icon keeps one row when the resource is missing.
  const SInt16 rows = SInt16((std::max<SInt16>(icons, 1) - 1) / 3 + 1);
  Rect* p = layout->parts;
  for (SInt16 k = 0; k < kPaletteCells; ++k) {
    // The cells after 8 sit 2 pixels lower, apart from the tools: cell 4 has its top at 27, cell 9
    // at 3 * 25 + 2 + 2 = 79. All the cells get rectangles, whatever the icon count; only what
    // lies below moves with the rows.
    const SInt16 top = SInt16((k / 3) * kCellPitch + 2 + (k > 8 ? 2 : 0));
    const SInt16 left = SInt16((k % 3) * kCellPitch + 2);
    p[k] = MakeRect(top, left, SInt16(top + kCellSize), SInt16(left + kCellSize));
  }
  const SInt16 arrangeTop = SInt16(rows * kCellPitch + 5);
  p[kPaletteArrange] = MakeRect(arrangeTop, 2, SInt16(arrangeTop + kRowHeight), kRowRight);
  for (SInt16 a = kPaletteFillPattern; a <= kPaletteSymbolSize; ++a) {
    // Overlaps the part before by one pixel so that the two share a border, which means the areas
    // have to be computed in order. With 4 rows the arrange row runs from 105 to 124 and the next
    // from 123 to 142.
    const SInt16 top = SInt16(p[a - 1].bottom - 1);
    // Only the sample to the right of the label is the part; a click on the label hits nothing.
    p[a] = MakeRect(top, kRowLeft, SInt16(top + kRowHeight), kRowRight);
  }
  const SInt16 frameTop = SInt16(p[kPaletteSymbolSize].bottom + 2);
  const Rect frame = MakeRect(frameTop, 1, SInt16(frameTop + kFrameHeight), kRowRight);
  p[kPaletteColourFrame] = frame;
  p[kPalettePenColour] = MakeRect(SInt16(frame.top + kSwatchInset), SInt16(frame.left + kSwatchInset),
                                  SInt16(frame.top + kSwatchInset + kSwatchHeight),
                                  SInt16(frame.left + kSwatchInset + kSwatchWidth));
  p[kPaletteFillColour] = MakeRect(SInt16(frame.bottom - kSwatchInset - kSwatchHeight),
                                   SInt16(frame.right - kSwatchInset - kSwatchWidth),
                                   SInt16(frame.bottom - kSwatchInset), SInt16(frame.right - kSwatchInset));
  // The height follows the rows: with 4 rows of icons the frame ends at 286 and the content at
  // 288.
  layout->content = MakeRect(0, 0, SInt16(frame.bottom + 2), kPaletteWidth);
}

extern "C" SInt16 DrawPalettePartAt(const DrawPaletteLayout* layout, Point point) {
  if (layout == nullptr) return kPaletteNoPart;
  const Rect* p = layout->parts;
  // Above the arrange row only cells are tried, and from there on only areas, so a cell whose
  // rectangle reaches below that line cannot take an area's click.
  if (point.v < p[kPaletteArrange].top) {
    for (SInt16 k = 0; k < kPaletteCells; ++k)
      if (PtInRect(point, &p[k])) return k;
    return kPaletteNoPart;
  }
  // The first rectangle that contains the point wins. The swatches overlap and lie inside the
  // colour frame, so the order of their part numbers decides which one a click there belongs to.
  for (SInt16 a = kPaletteArrange; a < kPaletteParts; ++a)
    if (PtInRect(point, &p[a])) return a;
  return kPaletteNoPart;
}

namespace nbpalette {

void UsePaletteFont(bool active) {
  SInt16 font = 0, size = 0;
  GetAppFontAndSize(&font, &size);
  TextFont(font);
  TextSize(8);
  TextFace(0);
  // Grey text is used only where the screen can show it; otherwise the text keeps its full colour
  // and the callers dim it with a pattern.
  if (!active && DeepScreen()) {
    const RGBColor grey{kMidGrey, kMidGrey, kMidGrey};
    SetForeRGB(&grey);
  } else {
    SetForeRGB(&sysButtonTextRGB);
  }
  SetBackRGB(&sysFaceRGB);
  PenNormal();
}

void DrawCell(const DrawPaletteLayout& layout, SInt16 cell, bool pressed, bool toggleOn) {
  const Rect& r = layout.parts[cell];
  if (pressed) {
    DrawPressedBox(&r);
  } else {
    DrawRaisedBox(&r);
  }
  // A 16 by 16 icon centred in the 24 pixel cell. When pressed it moves one pixel right and down
  // along with the box.
  Rect icon = MakeRect(SInt16(r.top + 4), SInt16(r.left + 4), SInt16(r.top + 20), SInt16(r.left + 20));
  if (pressed) OffsetRect(&icon, 1, 1);
  SetForeRGB(&sysButtonTextRGB);
  // The last cell is the toggle, which has its own icons: the second when on, the first when off.
  // The other cells use icon cell + 1.
  if (cell == kPaletteCells - 1) {
    PlotNSICN(kToggleIcons, toggleOn ? 2 : 1, &icon, false, srcOr);
  } else {
    PlotNSICN(kToolIcons, SInt16(cell + 1), &icon, false, srcOr);
  }
}

void DrawStyle(const DrawPaletteLayout& layout, const ItemStyleAttributes* style, bool active) {
  const Rect* p = layout.parts;
  if (PicHandle picture = GetPicture(kArrangePicture)) {
    Rect frame = (**picture).picFrame;
    // The picture keeps its own size and is only moved, one pixel inside the arrange row's corner.
    OffsetRect(&frame, SInt16(p[kPaletteArrange].left + 1 - frame.left), SInt16(p[kPaletteArrange].top + 1 - frame.top));
    DrawPicture(picture, &frame);
  }
  Rect panel = MakeRect(p[kPaletteFillPattern].top, layout.content.left, p[kPaletteSymbolSize].bottom,
                        layout.content.right);
  SetBackRGB(&sysFaceRGB);
  EraseRect(&panel);
  DrawRaisedBevel(&panel);
  // Stands in for a nil style: its mask words are zero, so the labels are disabled and no sample
  // is drawn.
  const ItemStyleAttributes none{};
  const ItemStyleAttributes& s = style == nullptr ? none : *style;
  for (SInt16 a = kPaletteFillPattern; a <= kPaletteSymbolSize; ++a) {
    const Rect& row = p[a];
    const UInt16 bit = DrawPaletteFieldBit(a);
    const bool enabled = active && (s.someHave & bit) != 0;
    // The first row needs no line above it, since the panel's own bevel is there.
    if (a != kPaletteFillPattern) DrawSunkenFrameAround(Point{row.top, panel.left}, Point{row.top, panel.right});
    DrawSunkenFrameAround(Point{row.top, row.left}, Point{row.bottom, row.left});
    Str255 label;
    GetIndString(label, kRowLabels, SInt16(a - kPaletteFillPattern + 1));
    if (enabled || !DeepScreen()) {
      SetForeRGB(&sysButtonTextRGB);
    } else {
      const RGBColor grey{kMidGrey, kMidGrey, kMidGrey};
      SetForeRGB(&grey);
    }
    FontInfo info;
    GetFontInfo(&info);
    MoveTo(kLabelLeft, SInt16((row.top + row.bottom + info.ascent - info.descent) / 2));
    DrawString(label);
    // Without a usable grey the label is dimmed by clearing pixels through the gray pattern. This
    // is done before the sample and covers only the label's side of the row.
    if (!enabled && !DeepScreen()) {
      const Rect labelBox = MakeRect(row.top, panel.left, row.bottom, row.left);
      PenPat(&qd.gray);
      PenMode(patBic);
      PaintRect(&labelBox);
      PenNormal();
    }
    if (active && (s.present & bit) != 0) {
      Rect box = row;
      // The two pattern rows get a wider margin than the others, whose samples need the height.
      const SInt16 inset = a <= kPalettePenPattern ? 2 : 1;
      InsetRect(&box, inset, inset);
      DrawSample(a, box, s);
    }
    // The sample left a white background behind; the next row and its frames expect the face
    // colour.
    SetBackRGB(&sysFaceRGB);
  }
  /* The pen swatch lies over the fill swatch, both over the frame. */
  const RGBColor white = White();
  // A colour that the selection does not share is shown white, and so is every swatch when the
  // palette is inactive.
  Swatch(p[kPaletteColourFrame], active && (s.present & 0x0400) ? s.secondColor : white, true);
  Swatch(p[kPaletteFillColour], active && (s.present & kStyleFillColor) ? s.fillColor : white, false);
  Swatch(p[kPalettePenColour], active && (s.present & kStylePenColor) ? s.color : white, false);
  SetBackRGB(&sysFaceRGB);
}

void DrawPalette(const DrawPaletteLayout& layout, const PaletteLook& look) {
  UsePaletteFont(look.active);
  EraseRect(&layout.content);
  for (SInt16 k = 0; k < kPaletteCells; ++k) {
    // The current tool looks pressed only in an active and highlighted palette; in the other
    // states all the cells are raised.
    const bool pressed = look.active && look.highlighted && k == look.tool;
    DrawCell(layout, k, pressed, look.toggleOn);
  }
  DrawStyle(layout, look.active ? &look.style : nullptr, look.active);
  // On a screen with few colours the finished picture is dimmed as a whole, so this has to come
  // after the cells and the style.
  if (!look.active && !DeepScreen()) {
    PenPat(&qd.gray);
    PenMode(patBic);
    PaintRect(&layout.content);
    PenNormal();
  }
  // The cells, samples and swatches have changed the colours, so the port is left with the
  // palette's own font and colours.
  UsePaletteFont(look.active);
}

}  // namespace nbpalette
