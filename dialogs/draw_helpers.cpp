/*
** Colour and 3D-frame helpers the program draws with: the system colour set
** read from the host's colours, RGB setters and readers that also work on a
** machine without colour QuickDraw (through the eight classic colours), the
** saved state of a port, colour counts of screens, the program's colour
** tables and the palette lookup, and the bevels, raised and pressed boxes,
** text buttons and size box of the Windows-style look. Every frame routine
** draws into the current port with a 1-pixel pen and leaves the pen normal.
*/
#include "draw_helpers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "om_preferences.h"
#include "om_streams.h"
#include "om_flatten.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/gestalt.h"
#include "platform/win32/system_calls.h"
#include "platform/windows/windows.h"
#include "text_fitting.h"
#include "dialogs/custom_internal.h"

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

bool HasColorQuickDraw() {
  SInt32 version = 0;
  return Gestalt(gestaltQuickdrawVersion, &version) != noErr || version >= kColorQuickDrawVersion;
}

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

void DrawSunkenFrameAround(Point p1, Point p2) {
  Rect r;
  Pt2Rect(p1, p2, &r);
  InsetRect(&r, -1, -1);
  DrawBevel(&r, &sysShadowRGB, &sysHighlightRGB);
}

/* The text band is centred on the rectangle's vertical middle. */
static void DrawButtonText(ConstStr255Param text, const Rect* rect, SInt16 height, SInt16 shift) {
  Rect band = *rect;
  band.top = SInt16((rect->top + rect->bottom + 1) / 2 - height / 2 + shift);
  band.bottom = SInt16(band.top + height);
  band.left = SInt16(band.left + shift);
  band.right = SInt16(band.right + shift);
  RGBColor saved;
  GetForeColor(&saved);
  RGBForeColor(&sysButtonTextRGB);
  TextMode(srcOr);
  DrawFittedText(text, &band, kJustCenter);
  RGBForeColor(&saved);
}

void DrawRaisedTextButton(ConstStr255Param text, const Rect* rect) {
  DrawRaisedBox(rect);
  FontInfo info;
  GetFontInfo(&info);
  DrawButtonText(text, rect, SInt16(info.ascent + info.descent + info.leading), 0);
}

void DrawPressedTextButton(ConstStr255Param text, const Rect* rect) {
  DrawPressedBox(rect);
  FontInfo info;
  GetFontInfo(&info);
  DrawButtonText(text, rect, SInt16(info.ascent + info.descent), 1);
}

void DrawSizeBox3D(const Rect* rect, Boolean active) {
  PortState state;
  SavePortState(&state);
  const SInt16 width = GetScrollBarWidth();
  Rect box = {SInt16(rect->bottom - width), SInt16(rect->right - width), rect->bottom, rect->right};
  GrafPtr port = CurrentPort();
  Rect visible;
  if (port != nullptr && port->visRgn != nullptr && SectRect(&box, &(**port->visRgn).rgnBBox, &visible)) {
    RGBBackColor(&sysFaceRGB);
    EraseRect(&box);
    if (active) {
      const SInt16 right = SInt16(rect->right - 2), bottom = SInt16(rect->bottom - 2);
      struct Stroke { SInt16 d; bool light; };
      static constexpr Stroke kGrip[] = {{1, false}, {2, false}, {3, true},  {5, false}, {6, false},
                                         {7, true},  {9, false}, {10, false}, {11, true}};
      PenNormal();
      for (const Stroke& s : kGrip) {
        RGBForeColor(s.light ? &sysHighlightRGB : &sysShadowRGB);
        MoveTo(SInt16(right - s.d), bottom);
        LineTo(right, SInt16(bottom - s.d));
      }
    }
  }
  RestorePortState(&state);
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

SInt16 GetScrollBarWidth(void) { return SInt16(win32::GetSystemMetrics(win32::SM_CXVSCROLL)); }

void GetPortOriginCorner(Point* corner) {
  GrafPtr port = CurrentPort();
  *corner = port != nullptr ? Point{port->portRect.top, port->portRect.left} : Point{0, 0};
}

void SavePortState(PortState* state) {
  GrafPtr port = CurrentPort();
  state->port = port;
  state->clip = nullptr;
  if (port == nullptr) return;
  state->txFont = port->txFont;
  state->txSize = port->txSize;
  state->txFace = port->txFace;
  state->txMode = port->txMode;
  GetPenState(&state->pen);
  GetPortOriginCorner(&state->origin);
  state->clip = NewRgn();
  if (state->clip != nullptr) GetClip(state->clip);
  GetForeRGB(&state->fore);
  GetBackRGB(&state->back);
}

void RestorePortState(PortState* state) {
  if (state->port == nullptr) return;
  SetPort(state->port);
  TextFont(state->txFont);
  TextSize(state->txSize);
  TextFace(state->txFace);
  TextMode(state->txMode);
  SetPenState(&state->pen);
  SetOrigin(state->origin.h, state->origin.v);
  if (state->clip != nullptr) {
    SetClip(state->clip);
    DisposeRgn(state->clip);
    state->clip = nullptr;
  }
  SetForeRGB(&state->fore);
  SetBackRGB(&state->back);
}

void ResetPortToAppFont(void) {
  TextFont(LMGetApFontID());
  TextSize(9);
  TextFace(0);
  TextMode(srcOr);
  PenNormal();
  SetForeRGB(&sysButtonTextRGB);
  SetBackRGB(&sysFaceRGB);
}

CTabHandle GetAppColorTable(void) {
  const SInt32 colors = HasColorQuickDraw() ? GetColorCount() : 2;
  const SInt16 id = colors > kFewColors ? kFirstAppColorTable : colors == kFewColors ? 2 : kLastAppColorTable;
  return reinterpret_cast<CTabHandle>(GetResource(kAppColorTableType, id));
}

CTabHandle GetLibraryColorTable(SInt16 id) {
  const SInt16 file = StreamReturnRefNum(ApplicationResourceFileObject);
  if (file <= 0) return nullptr;
  const SInt16 saved = CurResFile();
  UseResFile(file);
  Handle table = Get1Resource(kAppColorTableType, id);
  UseResFile(saved);
  return reinterpret_cast<CTabHandle>(table);
}

}  // extern "C"

/* Entries a stored table really holds: its count, bounded by its size. */
static SInt32 TableEntries(CTabHandle table) {
  if (table == nullptr || *table == nullptr) return 0;
  return StoredColorTableEntries(*table, size_t(GetHandleSize(reinterpret_cast<Handle>(table))));
}

SInt32 StoredColorTableEntries(const void* bytes, size_t size) {
  const size_t header = offsetof(ColorTable, ctTable);
  if (bytes == nullptr || size < header) return 0;
  SInt16 stated = 0;
  std::memcpy(&stated, static_cast<const char*>(bytes) + offsetof(ColorTable, ctSize), sizeof stated);
  const size_t held = (size - header) / sizeof(ColorSpec);
  return SInt32(std::min<size_t>(held, size_t(std::max<SInt32>(SInt32(stated) + 1, 0))));
}

extern "C" {

void GetPaletteRGB(RGBColor* rgb, SInt16 entry) {
  CTabHandle table = GetAppColorTable();
  if (entry >= 1 && entry <= TableEntries(table)) *rgb = (**table).ctTable[entry - 1].rgb;
}

SInt16 FindNearestPaletteIndex(const RGBColor* rgb) {
  CTabHandle table = GetAppColorTable();
  const SInt32 count = TableEntries(table);
  if (count < kFewColors) return 0;
  SInt16 best = 0;
  SInt32 bestDistance = 0x10000;
  for (SInt32 i = 0; i < count; ++i) {
    const RGBColor& c = (**table).ctTable[i].rgb;
    const SInt32 distance = std::max({std::abs(SInt32(c.red) - rgb->red), std::abs(SInt32(c.green) - rgb->green),
                                      std::abs(SInt32(c.blue) - rgb->blue)});
    if (distance == 0) return SInt16(i);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = SInt16(i);
    }
  }
  return best;
}

void ColorInvertRect(const Rect* rect) { InvertRect(rect); }
void ColorInvertRgn(RgnHandle rgn) { InvertRgn(rgn); }
void ColorInvertRoundRect(const Rect* rect, SInt16 w, SInt16 h) { InvertRoundRect(rect, w, h); }

void ClipToRectInCurrentClip(const Rect* rect) {
  RgnHandle clip = NewRgn(), area = NewRgn();
  if (clip != nullptr && area != nullptr) {
    GetClip(clip);
    RectRgn(area, rect);
    SectRgn(clip, area, clip);
    SetClip(clip);
  }
  if (clip != nullptr) DisposeRgn(clip);
  if (area != nullptr) DisposeRgn(area);
}

void DisposeRgnAndClear(RgnHandle* rgn) {
  if (*rgn != nullptr) DisposeRgn(*rgn);
  *rgn = nullptr;
}

void CopyWindowUpdateRgn(WindowPtr window, RgnHandle rgn) {
  WindowPeek peek = reinterpret_cast<WindowPeek>(window);
  if (peek != nullptr && peek->updateRgn != nullptr && rgn != nullptr) CopyRgn(peek->updateRgn, rgn);
}

void NoOpDrawHook(void) {}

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
