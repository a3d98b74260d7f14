/*
** Fitting texts to a width and drawing them justified in a rectangle.
**
** A fitted text always keeps at least one character of what it started
** with, followed by the ellipsis. Widths and drawing use the current port
** and its font.
*/
#include "text_fitting.h"

#include <algorithm>
#include <cstring>

#include "pascal_strings.h"
#include "platform/intl/script.h"
#include "platform/quickdraw/quickdraw.h"
#include "menu_helpers.h"

namespace {

// Shortens Pascal strings and raw text until they fit beside a shared ellipsis, and places strings
// in a rectangle by their justification. DrawFittedText copies its text to one static buffer,
// squeezes it there and draws it; the dimmed variant takes the same path. The ellipsis is shared
// state, so SetEllipsisText affects every later squeeze.
constexpr UInt8 kEllipsisLimit = 3;
constexpr UInt16 kDimComponent = 0x8000;
constexpr SInt16 kDirectColourDepth = 16;
constexpr short kRightToLeft = -1;

Str255 gEllipsis = {3, '.', '.', '.'};
Str255 gFittedText;  /* the buffer DrawFittedText squeezes in */

}  // namespace

extern "C" {

// A null argument gives an empty ellipsis, so texts are then cut with nothing to mark it.
void SetEllipsisText(ConstStr255Param ellipsis) {
  const UInt8 n = ellipsis == nullptr ? 0 : std::min<UInt8>(ellipsis[0], kEllipsisLimit);
  gEllipsis[0] = n;
  if (n > 0) std::memcpy(gEllipsis + 1, ellipsis + 1, n);
}

// Returns the bytes to keep and reports their width without the ellipsis, which is not added here.
// Ten 6-pixel characters with width 50 and a 9-pixel ellipsis shrink from 60 to 36, the first
// width not above 41, so 6 are kept.
SInt16 SqueezeText(const void* text, UInt32 length, SInt16 width, SInt16* outWidth) {
  const auto* bytes = static_cast<const UInt8*>(text);
  const SInt16 n16 = SInt16(std::min<UInt32>(length, 32767));
  SInt32 w = TextWidth(text, 0, n16);
  SInt32 count = n16;
  if (w > width) {
    const SInt32 e = StringWidth(gEllipsis);
    while (w > width - e && count >= 2) {
      --count;
      w -= CharWidth(bytes[count]);
    }
  }
  if (outWidth != nullptr) *outWidth = SInt16(w);
  return SInt16(count);
}

SInt16 SqueezeString(StringPtr s, SInt16 width) {
  const SInt16 w = StringWidth(s);
  if (w <= width) return w;
  const SInt16 e = StringWidth(gEllipsis);
  while (s[0] > 1 && StringWidth(s) > width - e) --s[0];
  MyConCat(s, gEllipsis);
  return s[0];
}

SInt16 OnScreenJustification(SInt16 justification) {
  if (GetSysDirection() == kRightToLeft) {
    if (justification == kJustLeft) return kJustRight;
    if (justification == kJustRight) return kJustLeft;
  }
  return justification;
}

void DrawJustifiedString(ConstStr255Param s, const Rect* r, SInt16 justification) {
  SInt16 h = r->left;
  switch (OnScreenJustification(justification)) {
    case kJustRight:
      h = SInt16(r->right - StringWidth(s));
      break;
    case kJustCenter:
      h = SInt16(r->left + ((r->right - r->left - StringWidth(s)) >> 1));
      break;
    default:
      break;
  }
  FontInfo info;
  GetFontInfo(&info);
  // The baseline leaves room for the descent and one pixel more: bottom 20 with descent 3 gives
  // 16.
  MoveTo(h, SInt16(r->bottom - info.descent - 1));
  DrawString(s);
}

void DrawFittedText(ConstStr255Param s, const Rect* r, SInt16 justification) {
  // The copy keeps the caller's string whole; a string already in the buffer needs none.
  if (s != gFittedText) std::memcpy(gFittedText, s, size_t(s[0]) + 1);
  SqueezeString(gFittedText, SInt16(r->right - r->left));
  DrawJustifiedString(gFittedText, r, justification);
}

void DrawFittedTextDimmed(ConstStr255Param s, const Rect* r, SInt16 justification) {
  if (MainScreenDepth() >= kDirectColourDepth) {
    RGBColor saved;
    GetForeColor(&saved);
    const RGBColor gray = {kDimComponent, kDimComponent, kDimComponent};
    RGBForeColor(&gray);
    DrawFittedText(s, r, justification);
    RGBForeColor(&saved);
    return;
  }
  DrawFittedText(s, r, justification);
  PenState pen;
  GetPenState(&pen);
  PenPat(&qd.gray);
  // patBic clears the pixels under the pattern's black ones, thinning the text just drawn along
  // with anything else inside the rectangle.
  PenMode(patBic);
  PaintRect(r);
  SetPenState(&pen);
}

}  // extern "C"
