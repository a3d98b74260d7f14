/*
** Drawing helpers of the Windows-style look: the saved state of a port,
** the program's colour tables and the palette lookup, and the bevels,
** raised and pressed boxes, text buttons and size box. Every frame routine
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
#include "rgb_colors.h"
#include "text_fitting.h"
#include "dialogs/custom_internal.h"

namespace {

// The dark outer edge of a raised bevel and the dark inner edge of a sunken one.
const RGBColor kBlack = {0, 0, 0};
constexpr SInt32 kColorQuickDrawVersion = 0x100;
// Serves two tests: GetAppColorTable compares the screen's colour count with it, and
// FindNearestPaletteIndex refuses tables with fewer entries.
constexpr SInt32 kFewColors = 16;

// A failed Gestalt call counts as having colour; only an answered version below 0x100 sends
// GetAppColorTable down its two-colour path.
bool HasColorQuickDraw() {
  SInt32 version = 0;
  return Gestalt(gestaltQuickdrawVersion, &version) != noErr || version >= kColorQuickDrawVersion;
}

GrafPtr CurrentPort() {
  GrafPtr port = nullptr;
  GetPort(&port);
  return port;
}

}  // namespace

extern "C" {

// The pen hangs below and to the right of its position, so the far edges are drawn at right - 1
// and bottom - 1 to stay inside the rectangle. For top 0, left 0, bottom 10, right 20 the lines
// lie at x 0 and 19 and at y 0 and 9. The foreground colour is put back; the pen position is not.
void DrawBevel(const Rect* rect, const RGBColor* topLeft, const RGBColor* bottomRight) {
  PenNormal();
  RGBColor saved;
  GetForeColor(&saved);
  RGBForeColor(topLeft);
  MoveTo(rect->left, rect->top);
  LineTo(SInt16(rect->right - 1), rect->top);
  MoveTo(rect->left, rect->top);
  LineTo(rect->left, SInt16(rect->bottom - 1));
  // Drawn second, so this colour owns the top-right and bottom-left corner pixels that both
  // strokes touch.
  RGBForeColor(bottomRight);
  MoveTo(SInt16(rect->right - 1), SInt16(rect->bottom - 1));
  LineTo(SInt16(rect->right - 1), rect->top);
  MoveTo(SInt16(rect->right - 1), SInt16(rect->bottom - 1));
  LineTo(rect->left, SInt16(rect->bottom - 1));
  RGBForeColor(&saved);
}

// The inner bevel swaps the colours of the outer one, so a shadow line and a highlight line lie
// side by side on every edge and read as a groove.
void DrawEtchedFrame(const Rect* rect) {
  DrawBevel(rect, &sysShadowRGB, &sysHighlightRGB);
  Rect inner = *rect;
  InsetRect(&inner, 1, 1);
  DrawBevel(&inner, &sysHighlightRGB, &sysShadowRGB);
}

// Light falls from the top left: highlight then face there, black then shadow at the bottom right.
// The two rings make the frame two pixels thick, which EraseInFace counts on.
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

// The inset of 2 spares both bevel rings. EraseRect paints with the port's background, so the face
// colour is set as background for the call and the old one put back.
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

// Pt2Rect accepts the two corners in either order. The outset by 1 puts the frame around the area
// rather than over its edge: corners (10,10) and (20,30) give a frame rectangle from (9,9) to
// (21,31).
void DrawSunkenFrameAround(Point p1, Point p2) {
  Rect r;
  Pt2Rect(p1, p2, &r);
  InsetRect(&r, -1, -1);
  DrawBevel(&r, &sysShadowRGB, &sysHighlightRGB);
}

/* The text band is centred on the rectangle's vertical middle. */
static void DrawButtonText(ConstStr255Param text, const Rect* rect, SInt16 height, SInt16 shift) {
  Rect band = *rect;
  // The + 1 rounds an odd sum up. Top 10, bottom 31 and height 12 give 42 / 2 - 6 = 15, so the
  // band runs from 15 to 27; a shift of 1 makes it 16 to 28.
  band.top = SInt16((rect->top + rect->bottom + 1) / 2 - height / 2 + shift);
  band.bottom = SInt16(band.top + height);
  band.left = SInt16(band.left + shift);
  band.right = SInt16(band.right + shift);
  RGBColor saved;
  GetForeColor(&saved);
  RGBForeColor(&sysButtonTextRGB);
  // srcOr adds only the glyph pixels, leaving the erased face visible between them. The mode stays
  // set afterwards; only the foreground colour is restored.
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
  // The height leaves out the leading that the raised button counts, and the shift of 1 moves the
  // text right and down with the pressed look.
  DrawButtonText(text, rect, SInt16(info.ascent + info.descent), 1);
}

void DrawSizeBox3D(const Rect* rect, Boolean active) {
  PortState state;
  SavePortState(&state);
  const SInt16 width = GetScrollBarWidth();
  Rect box = {SInt16(rect->bottom - width), SInt16(rect->right - width), rect->bottom, rect->right};
  GrafPtr port = CurrentPort();
  Rect visible;
  // The test uses the bounding box of the visible region, so it only skips boxes that lie wholly
  // outside it. RestorePortState still runs then, because the saved state holds a region.
  if (port != nullptr && port->visRgn != nullptr && SectRect(&box, &(**port->visRgn).rgnBBox, &visible)) {
    RGBBackColor(&sysFaceRGB);
    EraseRect(&box);
    if (active) {
      const SInt16 right = SInt16(rect->right - 2), bottom = SInt16(rect->bottom - 2);
      // Each d is a diagonal's distance from the corner. With right 98 and bottom 78, d = 3 runs
      // from (95,78) to (98,75). Distances 4 and 8 are left out and stay in the face colour,
      // separating the three ridges.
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


SInt16 GetScrollBarWidth(void) { return SInt16(win32::GetSystemMetrics(win32::SM_CXVSCROLL)); }

void GetPortOriginCorner(Point* corner) {
  GrafPtr port = CurrentPort();
  *corner = port != nullptr ? Point{port->portRect.top, port->portRect.left} : Point{0, 0};
}

// Each call needs a matching RestorePortState, which disposes the clip region made here. Without a
// current port only port and clip are set, and the restore then does nothing.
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

// SetPort comes first because the calls after it act on the current port. A clip that could not be
// saved is null, and the port's clip is then left alone.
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

// More than 16 colours pick the first table, exactly 16 pick table 2, and fewer, such as 4, pick
// the last. The handle belongs to the Resource Manager, so callers must not dispose it.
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
  // Get1Resource looks only in the current resource file, hence the switch before it and the
  // switch back straight after.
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
  // The stored field is the entry count less one: 15 states 16 entries, but a block with room for
  // 10 yields 10. Widening before the + 1 keeps 32767 from overflowing, and a negative field gives
  // no entries.
  return SInt32(std::min<size_t>(held, size_t(std::max<SInt32>(SInt32(stated) + 1, 0))));
}

extern "C" {

// Entries count from 1 here, while FindNearestPaletteIndex returns an index from 0. An entry
// outside the table leaves *rgb as the caller set it.
void GetPaletteRGB(RGBColor* rgb, SInt16 entry) {
  CTabHandle table = GetAppColorTable();
  if (entry >= 1 && entry <= TableEntries(table)) *rgb = (**table).ctTable[entry - 1].rgb;
}

// The distance is the largest of the three channel differences, so 10, 300 and 20 count as 300. It
// is at most 65535, so the starting value 0x10000 lets the first entry win, and ties keep the
// earlier entry. A result of 0 means either the first entry or a table that is too short.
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

// The new clip is the overlap with the old one, so it can only shrink; a caller that needs the old
// clip back must save it first. If either region cannot be made, the clip stays as it was.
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

// Clearing the variable makes a second call harmless. The pointer to the variable itself must not
// be null.
void DisposeRgnAndClear(RgnHandle* rgn) {
  if (*rgn != nullptr) DisposeRgn(*rgn);
  *rgn = nullptr;
}

// The caller supplies an allocated region and keeps it; the window's own region is unchanged.
// Update regions are kept in global coordinates, so the copy is too.
void CopyWindowUpdateRgn(WindowPtr window, RgnHandle rgn) {
  WindowPeek peek = reinterpret_cast<WindowPeek>(window);
  if (peek != nullptr && peek->updateRgn != nullptr && rgn != nullptr) CopyRgn(peek->updateRgn, rgn);
}

void NoOpDrawHook(void) {}

}  // extern "C"

