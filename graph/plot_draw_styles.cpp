/*
** A plot's style records as the style attributes the style messages 536
** and 537 carry, so that the style palette shows a selected plot's look
** and restyles it. Several selected items report through one attributes
** record: the first "to" fills it, and "match" for each further item
** keeps only the fields they all share.
*/
#include "graph/plot_draw_internal.h"
#include "view_shapes.h"

namespace {

// With the pen colour bit these two make 0xC008. They are the top two bits of the sixteen, clear
// of the line and fill bits, so a marker's kind and size can share one mask with either.
constexpr UInt16 kStyleMarkerKind = 0x4000;
constexpr UInt16 kStyleMarkerSize = 0x8000;

// The pen colour bit is in all three masks, so a style made of two parts has a single colour field
// between them.
constexpr UInt16 kLineBits = kStylePenColor | kStylePenPattern | kStylePenWidth;
constexpr UInt16 kFillBits = kStylePenColor | kStyleFillPattern | kStylePenPattern | kStylePenWidth | kStyleFillColor;
constexpr UInt16 kSymbolBits = kStylePenColor | kStyleMarkerKind | kStyleMarkerSize;
static_assert(kLineBits == 0x00C8 && kFillBits == 0x02E8 && kSymbolBits == 0xC008);
// The two combined masks differ by 0x0020, the fill pattern: a connecting line borrows the fill
// colour but has no fill pattern.
static_assert((kSymbolBits | kStyleFillColor | kLineBits) == 0xC2C8 && (kSymbolBits | kFillBits) == 0xC2E8);

// The bits are added, not assigned, so a combined style can report its parts in turn: 0xC008 for
// the symbol, then 0x02E8 for the fill, gives 0xC2E8. The other two masks become copies of the
// result.
void AddBits(ItemStyleAttributes* a, UInt16 bits) {
  a->present = UInt16(a->present | bits);
  a->allHave = a->present;
  a->someHave = a->present;
}

bool Has(const ItemStyleAttributes* a, UInt16 bit) { return (a->present & bit) != 0; }

// A field that differs leaves "present" and "allHave" but stays in "someHave". No match function
// sets a bit again, so a field dropped for the second item stays dropped for the third, even if
// that one agrees.
void Unless(bool same, ItemStyleAttributes* a, UInt16 bit) {
  if (same) return;
  a->present = UInt16(a->present & ~bit);
  a->allHave = UInt16(a->allHave & ~bit);
}

}  // namespace

extern "C" {

void LineStyleToAttributes(const LineStyle* style, ItemStyleAttributes* a) {
  AddBits(a, kLineBits);
  a->color = style->color;
  a->penPattern = style->pattern;
  a->penWidth = style->width;
}

// Fields whose bit is clear keep the style's own value, so a change of colour alone leaves pattern
// and width as they were.
void LineStyleFromAttributes(LineStyle* style, const ItemStyleAttributes* a) {
  if (Has(a, kStylePenColor)) style->color = a->color;
  if (Has(a, kStylePenPattern)) style->pattern = a->penPattern;
  if (Has(a, kStylePenWidth)) style->width = a->penWidth;
}

void FillStyleToAttributes(const FillStyle* style, ItemStyleAttributes* a) {
  AddBits(a, kFillBits);
  a->color = style->penColor;
  a->penPattern = style->penPattern;
  a->penWidth = style->penWidth;
  a->fillColor = style->fillColor;
  a->fillPattern = style->fillPattern;
}

void FillStyleFromAttributes(FillStyle* style, const ItemStyleAttributes* a) {
  if (Has(a, kStylePenColor)) style->penColor = a->color;
  if (Has(a, kStylePenPattern)) style->penPattern = a->penPattern;
  if (Has(a, kStylePenWidth)) style->penWidth = a->penWidth;
  if (Has(a, kStyleFillColor)) style->fillColor = a->fillColor;
  if (Has(a, kStyleFillPattern)) style->fillPattern = a->fillPattern;
}

// Compares with the values the first item's "to" call wrote, which must therefore come first; the
// values themselves are not altered here.
void FillStyleMatchAttributes(const FillStyle* style, ItemStyleAttributes* a) {
  Unless(nbplot::SameColor(a->color, style->penColor), a, kStylePenColor);
  Unless(a->penPattern == style->penPattern, a, kStylePenPattern);
  Unless(a->penWidth == style->penWidth, a, kStylePenWidth);
  Unless(nbplot::SameColor(a->fillColor, style->fillColor), a, kStyleFillColor);
  Unless(a->fillPattern == style->fillPattern, a, kStyleFillPattern);
}

// Kind and size travel as unsigned 32-bit numbers and are cast back in SymbolStyleFromAttributes;
// the match below casts the same way before it compares.
void SymbolStyleToAttributes(const SymbolStyle* style, ItemStyleAttributes* a) {
  AddBits(a, kSymbolBits);
  a->color = style->color;
  a->plotSymbol = UInt32(style->kind);
  a->plotSymbolSize = UInt32(style->size);
}

void SymbolStyleFromAttributes(SymbolStyle* style, const ItemStyleAttributes* a) {
  if (Has(a, kStylePenColor)) style->color = a->color;
  if (Has(a, kStyleMarkerKind)) style->kind = SInt32(a->plotSymbol);
  if (Has(a, kStyleMarkerSize)) style->size = Fixed(a->plotSymbolSize);
}

void SymbolStyleMatchAttributes(const SymbolStyle* style, ItemStyleAttributes* a) {
  Unless(nbplot::SameColor(a->color, style->color), a, kStylePenColor);
  Unless(a->plotSymbol == UInt32(style->kind), a, kStyleMarkerKind);
  Unless(a->plotSymbolSize == UInt32(style->size), a, kStyleMarkerSize);
}

/* The connecting line's colour travels as the fill colour, since the pen
   colour is the marker's. */
void SymbolLineStyleToAttributes(const SymbolLineStyle* style, ItemStyleAttributes* a) {
  SymbolStyleToAttributes(&style->symbol, a);
  AddBits(a, kStyleFillColor | kStylePenPattern | kStylePenWidth);
  a->fillColor = style->lineColor;
  a->penPattern = style->linePattern;
  a->penWidth = style->lineWidth;
}

void SymbolLineStyleFromAttributes(SymbolLineStyle* style, const ItemStyleAttributes* a) {
  SymbolStyleFromAttributes(&style->symbol, a);
  if (Has(a, kStyleFillColor)) style->lineColor = a->fillColor;
  if (Has(a, kStylePenPattern)) style->linePattern = a->penPattern;
  if (Has(a, kStylePenWidth)) style->lineWidth = a->penWidth;
}

// The line colour must be compared with the fill colour field, where the "to" function put it.
void SymbolLineStyleMatchAttributes(const SymbolLineStyle* style, ItemStyleAttributes* a) {
  SymbolStyleMatchAttributes(&style->symbol, a);
  Unless(nbplot::SameColor(a->fillColor, style->lineColor), a, kStyleFillColor);
  Unless(a->penPattern == style->linePattern, a, kStylePenPattern);
  Unless(a->penWidth == style->lineWidth, a, kStylePenWidth);
}

// Both parts write the one colour field. The fill goes second, so the record ends up with the
// fill's pen colour.
void SymbolFillStyleToAttributes(const SymbolFillStyle* style, ItemStyleAttributes* a) {
  SymbolStyleToAttributes(&style->symbol, a);
  FillStyleToAttributes(&style->fill, a);
}

// Both parts read the one colour field, so a new pen colour is given to the marker and to the
// fill's outline alike.
void SymbolFillStyleFromAttributes(SymbolFillStyle* style, const ItemStyleAttributes* a) {
  SymbolStyleFromAttributes(&style->symbol, a);
  FillStyleFromAttributes(&style->fill, a);
}

// The colour stays present only if it equals both the marker's colour and the fill's pen colour.
void SymbolFillStyleMatchAttributes(const SymbolFillStyle* style, ItemStyleAttributes* a) {
  SymbolStyleMatchAttributes(&style->symbol, a);
  FillStyleMatchAttributes(&style->fill, a);
}

}  // extern "C"
