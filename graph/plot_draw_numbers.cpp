/*
** Numbers for axis and reference line labels. A label is at most 20
** characters; a fixed-point text that would be longer is written in
** scientific form instead, so that a large value is not shown cut off
** as a different number.
*/
#include "plot_drawing.h"

#include <cstring>

#include "data_types.h"
#include "value_text.h"

namespace {

constexpr SInt16 kLabelCharacters = 20;

void CutTo(StringPtr text, const Str255 full) {
  const UInt8 n = full[0] > kLabelCharacters ? UInt8(kLabelCharacters) : full[0];
  text[0] = n;
  std::memcpy(text + 1, full + 1, n);
}

}  // namespace

extern "C" {

void FormatPlotNumber(float value, UInt8 alternate, const Finger* pattern, StringPtr text) {
  text[0] = 0;
  Finger f = *pattern;
  f.owner = 0;
  f.owns = 0;
  switch (f.type) {
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
    case kSingleType: ExtendedToInternal(&f, double(value)); break;
    default: return;
  }
  FontInfo font;
  GetFontInfo(&font);
  const SInt32 width = SInt32(kLabelCharacters) * font.widMax;
  Str255 full;
  AltMString(full, &f, f.digits, width, alternate);
  CutTo(text, full);
  if (full[0] <= kLabelCharacters) return;
  if (f.flavor == kFlavorFixed || f.flavor == kFlavorFixedTrimmed || f.flavor == kFlavorFixedSmall) {
    f.flavor = kFlavorScientific;
    AltMString(full, &f, f.digits, width, alternate);
    CutTo(text, full);
  }
}

}  // extern "C"
