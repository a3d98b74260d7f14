/*
** Colours as RGB values (rgb_colors.h). Without colour QuickDraw the
** current port keeps one of the eight classic colours, so every RGB value
** set is reduced to one and read back as its full or zero channels.
*/
#include "rgb_colors.h"

#include <algorithm>

#include "platform/system/gestalt.h"
#include "platform/win32/system_calls.h"
#include "platform/windows/windows.h"

RGBColor sysHighlightRGB = {0xFFFF, 0xFFFF, 0xFFFF};
RGBColor sysFaceRGB = {0xC0C0, 0xC0C0, 0xC0C0};
RGBColor sysShadowRGB = {0x8080, 0x8080, 0x8080};
RGBColor sysButtonTextRGB = {0, 0, 0};
RGBColor sysWindowRGB = {0xFFFF, 0xFFFF, 0xFFFF};
RGBColor sysWindowTextRGB = {0, 0, 0};
RGBColor sysGrayTextRGB = {0x8080, 0x8080, 0x8080};

namespace {

const RGBColor kBlack = {0, 0, 0};
const RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr int kGrayTextDarkening = 64;
constexpr UInt16 kHalfIntensity = 0x8000;
constexpr SInt32 kColorQuickDrawVersion = 0x100;
constexpr SInt32 kFewColors = 16;
constexpr int kDeepestCountedDepth = 24;

/* Indexed by red + 2 green + 4 blue, each channel 1 at half intensity or more. */
constexpr SInt32 kClassicColors[8] = {blackColor, redColor, greenColor, yellowColor,
                                      blueColor, magentaColor, cyanColor, whiteColor};
bool gClassicTable = false;

GrafPtr CurrentPort() {
  GrafPtr port = nullptr;
  GetPort(&port);
  return port;
}

/* Each 8-bit channel c becomes c * 257, c in both bytes. */
RGBColor FromColorRef(UInt32 ref, int darken = 0) {
  auto channel = [&](int shift) {
    int c = int((ref >> shift) & 0xFF) - darken;
    if (c < 0) c = 0;
    return UInt16(c * 257);
  };
  return RGBColor{channel(0), channel(8), channel(16)};
}

bool HasColorQuickDraw() {
  SInt32 version = 0;
  return Gestalt(gestaltQuickdrawVersion, &version) != noErr || version >= kColorQuickDrawVersion;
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

void SetForeRGB(const RGBColor* rgb) {
  if (!gClassicTable) {
    RGBForeColor(rgb);
  } else {
    ForeColor(ClassicColorOf(rgb));
  }
}

void SetBackRGB(const RGBColor* rgb) {
  if (!gClassicTable) {
    RGBBackColor(rgb);
  } else {
    BackColor(ClassicColorOf(rgb));
  }
}

void GetForeRGB(RGBColor* rgb) {
  GrafPtr port = CurrentPort();
  if (!gClassicTable) {
    GetForeColor(rgb);
  } else if (port != nullptr) {
    RGBOfClassicColor(port->fgColor, rgb);
  }
}

void GetBackRGB(RGBColor* rgb) {
  GrafPtr port = CurrentPort();
  if (!gClassicTable) {
    GetBackColor(rgb);
  } else if (port != nullptr) {
    RGBOfClassicColor(port->bkColor, rgb);
  }
}

void SaveColors(RGBColor saved[2]) {
  GetForeRGB(&saved[0]);
  GetBackRGB(&saved[1]);
}

void RestoreColors(const RGBColor saved[2]) {
  SetForeRGB(&saved[0]);
  SetBackRGB(&saved[1]);
}

/* The foreground query of the colour look-up answers black for every port. */
void ClearRGB(GrafPtr, RGBColor* rgb) { *rgb = kBlack; }

Boolean IsForeColorBlack(void) {
  GrafPtr port = CurrentPort();
  if (port == nullptr || !IsColorPort(port) || GetColorCount() < kFewColors) return kTrue;
  RGBColor fore;
  ClearRGB(port, &fore);
  return Color2Index(&fore) == Color2Index(&kBlack);
}

static Boolean BackColorIs(const RGBColor& wanted, SInt32 classic, Boolean withoutTable) {
  GrafPtr port = CurrentPort();
  if (port != nullptr && IsColorPort(port) && !gClassicTable) {
    RGBColor back;
    GetBackRGB(&back);
    return Color2Index(&back) == Color2Index(&wanted);
  }
  if (!gClassicTable || port == nullptr) return withoutTable;
  return port->bkColor == classic;
}

Boolean IsBackColorBlack(void) { return BackColorIs(kBlack, blackColor, kTrue); }
Boolean IsBackColorWhite(void) { return BackColorIs(kWhite, whiteColor, kFalse); }

void InitClassicColorTable(void) { gClassicTable = !HasColorQuickDraw(); }
void DisposeClassicColorTable(void) { gClassicTable = false; }

Boolean EqualRGB(const RGBColor* a, const RGBColor* b) {
  return a->red == b->red && a->green == b->green && a->blue == b->blue;
}

SInt32 GetGDeviceColorCount(const Rect* localRect) {
  if (!HasColorQuickDraw()) return 2;
  GDHandle device = GetMainDevice();
  if (localRect != nullptr) {
    Rect global = *localRect;
    Point tl = {global.top, global.left}, br = {global.bottom, global.right};
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    SetRect(&global, tl.h, tl.v, br.h, br.v);
    GDHandle max = GetMaxDevice(&global);
    if (max != nullptr) device = max;
  }
  if (device == nullptr || (**device).gdPMap == nullptr || *(**device).gdPMap == nullptr) return 2;
  const PixMap& map = **(**device).gdPMap;
  int depth = map.cmpSize * map.cmpCount;
  if (depth == 32) depth = 24;
  if (depth == 16) depth = 15;
  depth = std::clamp(depth, 1, kDeepestCountedDepth);
  return SInt32(1) << depth;
}

SInt32 GetColorCount(void) { return GetGDeviceColorCount(nullptr); }

}  // extern "C"

SInt32 ClassicColorOf(const RGBColor* rgb) {
  const int index = (rgb->red >= kHalfIntensity ? 1 : 0) + (rgb->green >= kHalfIntensity ? 2 : 0) +
                    (rgb->blue >= kHalfIntensity ? 4 : 0);
  return kClassicColors[index];
}

bool RGBOfClassicColor(SInt32 classic, RGBColor* rgb) {
  for (int i = 0; i < 8; ++i) {
    if (kClassicColors[i] != classic) continue;
    rgb->red = (i & 1) != 0 ? 0xFFFF : 0;
    rgb->green = (i & 2) != 0 ? 0xFFFF : 0;
    rgb->blue = (i & 4) != 0 ? 0xFFFF : 0;
    return true;
  }
  return false;
}
