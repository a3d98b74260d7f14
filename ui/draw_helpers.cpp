/*
** Colour and 3D-frame helpers the program draws with: the system colour set
** read from the host's colours, RGB setters, and the bevels, raised and
** pressed boxes of the Windows-style look. Every routine draws into the
** current port with a 1-pixel pen and leaves the pen normal.
*/
#include "cmdo_dialogs.h"

#include "platform/quickdraw/quickdraw.h"
#include "platform/win32/system_calls.h"

RGBColor sysHighlightRGB = {0xFFFF, 0xFFFF, 0xFFFF};
RGBColor sysFaceRGB = {0xC0C0, 0xC0C0, 0xC0C0};
RGBColor sysShadowRGB = {0x8080, 0x8080, 0x8080};
RGBColor sysButtonTextRGB = {0, 0, 0};
RGBColor sysWindowRGB = {0xFFFF, 0xFFFF, 0xFFFF};
RGBColor sysWindowTextRGB = {0, 0, 0};
RGBColor sysGrayTextRGB = {0x8080, 0x8080, 0x8080};

namespace {

const RGBColor kBlack = {0, 0, 0};
constexpr int kGrayTextDarkening = 64;

/* Each 8-bit channel c becomes c * 257, c in both bytes. */
RGBColor FromColorRef(UInt32 ref, int darken = 0) {
  auto channel = [&](int shift) {
    int c = int((ref >> shift) & 0xFF) - darken;
    if (c < 0) c = 0;
    return UInt16(c * 257);
  };
  return RGBColor{channel(0), channel(8), channel(16)};
}

}  // namespace

extern "C" {

void ReadSystem3DColors(void) {
  sysHighlightRGB = FromColorRef(win32::GetSysColor(win32::COLOR_BTNHIGHLIGHT));
  sysFaceRGB = FromColorRef(win32::GetSysColor(win32::COLOR_BTNFACE));
  sysShadowRGB = FromColorRef(win32::GetSysColor(win32::COLOR_BTNSHADOW));
  sysButtonTextRGB = FromColorRef(win32::GetSysColor(win32::COLOR_BTNTEXT));
  sysWindowRGB = FromColorRef(win32::GetSysColor(win32::COLOR_WINDOW));
  sysWindowTextRGB = FromColorRef(win32::GetSysColor(win32::COLOR_WINDOWTEXT));
  UInt32 gray = win32::GetSysColor(win32::COLOR_GRAYTEXT);
  UInt32 face = win32::GetSysColor(win32::COLOR_BTNFACE);
  /* Gray text the same as the face would vanish: darken the face instead. */
  sysGrayTextRGB = gray == face ? FromColorRef(face, kGrayTextDarkening) : FromColorRef(gray);
}

void SetForeRGB(const RGBColor* rgb) { RGBForeColor(rgb); }
void SetBackRGB(const RGBColor* rgb) { RGBBackColor(rgb); }

Boolean EqualRGB(const RGBColor* a, const RGBColor* b) {
  return a->red == b->red && a->green == b->green && a->blue == b->blue;
}

void DrawBevel(const Rect* rect, const RGBColor* topLeft, const RGBColor* bottomRight) {
  PenNormal();
  RGBColor saved;
  GetForeColor(&saved);
  RGBForeColor(topLeft);
  MoveTo(rect->left, rect->top);
  LineTo(SInt16(rect->right - 1), rect->top);
  MoveTo(rect->left, rect->top);
  LineTo(rect->left, SInt16(rect->bottom - 1));
  RGBForeColor(bottomRight);
  MoveTo(SInt16(rect->right - 1), SInt16(rect->bottom - 1));
  LineTo(SInt16(rect->right - 1), rect->top);
  MoveTo(SInt16(rect->right - 1), SInt16(rect->bottom - 1));
  LineTo(rect->left, SInt16(rect->bottom - 1));
  RGBForeColor(&saved);
}

void DrawEtchedFrame(const Rect* rect) {
  DrawBevel(rect, &sysShadowRGB, &sysHighlightRGB);
  Rect inner = *rect;
  InsetRect(&inner, 1, 1);
  DrawBevel(&inner, &sysHighlightRGB, &sysShadowRGB);
}

void DrawRaisedBevel(const Rect* rect) {
  DrawBevel(rect, &sysHighlightRGB, &kBlack);
  Rect inner = *rect;
  InsetRect(&inner, 1, 1);
  DrawBevel(&inner, &sysFaceRGB, &sysShadowRGB);
}

void DrawSunkenBevel(const Rect* rect) {
  DrawBevel(rect, &sysShadowRGB, &sysHighlightRGB);
  Rect inner = *rect;
  InsetRect(&inner, 1, 1);
  DrawBevel(&inner, &kBlack, &sysFaceRGB);
}

static void EraseInFace(const Rect* rect) {
  Rect inner = *rect;
  InsetRect(&inner, 2, 2);
  RGBColor saved;
  GetBackColor(&saved);
  RGBBackColor(&sysFaceRGB);
  EraseRect(&inner);
  RGBBackColor(&saved);
}

void DrawRaisedBox(const Rect* rect) {
  DrawRaisedBevel(rect);
  EraseInFace(rect);
}

void DrawPressedBox(const Rect* rect) {
  DrawSunkenBevel(rect);
  EraseInFace(rect);
}
}
