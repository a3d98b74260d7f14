/*
** Device contexts: the state a DC carries (mapping, colours, modes, the
** selected objects, the current position), its save stack, and the
** logical-to-device mapping. On a recording DC every state change is also
** written as its metafile record, so that playing the metafile rebuilds the
** same state.
*/
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "platform/gdi/gdi_internal.h"

namespace nbgdi {

namespace {

// Keeps the drawing state of each DC and turns logical coordinates into device pixels for the
// drawing calls. A setter checks its arguments, changes dc->s and hands the matching record to
// WmfRecord; the mapping setters leave the record out while flattening is on, because
// RecordedPoint then yields points that are already mapped. SaveDC pushes a copy of the whole
// state and RestoreDC brings one back, so a field added to DcState is saved without further code.
// GdiCreatePortDC enters a DC in LiveDCs and DeleteDC takes it out; ObjectInUse searches that list
// for selected objects.
thread_local win32::DWORD gLastError = 0;
/* Wider pens than any port is tall only cost time. */
constexpr double kMaxPenWidth = 4096;

constexpr uint16_t kSetBkColor = 0x0201, kSetBkMode = 0x0102, kSetMapMode = 0x0103, kSetRop2 = 0x0104,
                   kSetTextAlign = 0x012E, kSetTextColor = 0x0209, kSetViewportOrg = 0x020D,
                   kSetViewportExt = 0x020E, kOffsetWindowOrg = 0x020F, kScaleWindowExt = 0x0410,
                   kSaveDC = 0x001E, kRestoreDC = 0x0127;

// The clamp comes before the cast because converting a double beyond the range of LONG is
// undefined; 3e9 becomes 2147483647.
win32::LONG Clamp32(double d) {
  return win32::LONG(std::fmax(double(std::numeric_limits<win32::LONG>::min()),
                               std::fmin(double(std::numeric_limits<win32::LONG>::max()), d)));
}

/* (v - org) * num / den + base, rounded half away from zero. */
win32::LONG Scale(win32::LONG v, win32::LONG org, win32::LONG num, win32::LONG den, win32::LONG base) {
  // A zero extent cannot be divided by, so every coordinate then lands on the base.
  if (den == 0) return base;
  // The subtraction runs in 64 bits since v - org can leave the 32-bit range. With v 150, org 100,
  // num 96, den 1440 and base 10 the quotient is 3.33, which rounds to 3 and gives 13.
  double d = double(int64_t(v) - org) * double(num) / double(den);
  d = std::round(d) + double(base);
  d = std::fmax(double(std::numeric_limits<win32::LONG>::min()),
                std::fmin(double(std::numeric_limits<win32::LONG>::max()), d));
  return win32::LONG(d);
}

// The low word goes first: 0x00FF8040 is written as 0x8040, then 0x00FF.
std::vector<uint16_t> Color(win32::COLORREF c) { return {uint16_t(c), uint16_t(c >> 16)}; }

}  // namespace

// Only null is caught here; a handle must not be used again after DeleteDC.
bool ValidDC(win32::HDC dc) {
  if (dc == nullptr) SetLastErrorCode(win32::ERROR_INVALID_HANDLE);
  return dc != nullptr;
}

void SetLastErrorCode(win32::DWORD code) { gLastError = code; }

std::vector<win32::HDC>& LiveDCs() {
  static std::vector<win32::HDC> dcs;
  return dcs;
}

// Saved states count too, since a later RestoreDC would bring their pointers back. The pen, brush
// and font of a recording DC do not count, but its bitmap does, so the bitmap is tested before the
// recorder is looked at.
bool ObjectInUse(const GdiObject* obj) {
  auto holds = [obj](const DcState& s) { return s.pen == obj || s.brush == obj || s.font == obj; };
  for (win32::HDC dc : LiveDCs()) {
    if (dc->bitmap == obj) return true;
    if (dc->recorder != nullptr) continue;
    if (holds(dc->s) || std::any_of(dc->saved.begin(), dc->saved.end(), holds)) return true;
  }
  return false;
}

// Maps in two stages: window to viewport, then the outer transform that PlayEnhMetaFile sets.
// MM_TEXT uses a ratio of 1 to 1 whatever extents are stored.
win32::POINT ToDevice(const DcState& s, win32::LONG x, win32::LONG y) {
  win32::POINT p;
  if (s.mapMode == win32::MM_TEXT)
    p = {Scale(x, s.windowOrg.x, 1, 1, s.viewportOrg.x), Scale(y, s.windowOrg.y, 1, 1, s.viewportOrg.y)};
  else
    p = {Scale(x, s.windowOrg.x, s.viewportExt.cx, s.windowExt.cx, s.viewportOrg.x),
         Scale(y, s.windowOrg.y, s.viewportExt.cy, s.windowExt.cy, s.viewportOrg.y)};
  if (s.outerScaleX == 1 && s.outerScaleY == 1 && s.outerX == 0 && s.outerY == 0) return p;
  return {Clamp32(std::round(p.x * s.outerScaleX + s.outerX)), Clamp32(std::round(p.y * s.outerScaleY + s.outerY))};
}

win32::POINT RecordedPoint(win32::HDC dc, win32::LONG x, win32::LONG y) {
  return dc->s.flattening ? ToDevice(dc->s, x, y) : win32::POINT{x, y};
}

// Only the horizontal ratios scale the width, first the mapping's and then the outer transform's.
// A pen of 30 with extents of 96 over 1440 comes out as 2; a width of 0 ends as 1, so a stroke has
// at least one pixel.
int32_t PenWidth(const DcState& s) {
  int32_t w = s.pen ? s.pen->pen.lopnWidth.x : 1;
  if (s.mapMode != win32::MM_TEXT && s.windowExt.cx != 0)
    w = int32_t(std::min(kMaxPenWidth, std::round(std::fabs(double(w) * s.viewportExt.cx / s.windowExt.cx))));
  w = int32_t(std::min(kMaxPenWidth, std::round(double(w) * std::fabs(s.outerScaleX))));
  return std::max(1, w);
}

// Record parameters hold 16 bits. Saturating keeps the sign where a plain cast would wrap: 40000
// becomes 32767 and not -25536.
uint16_t Word(win32::LONG v) {
  return uint16_t(int16_t(std::max<win32::LONG>(INT16_MIN, std::min<win32::LONG>(INT16_MAX, v))));
}

}  // namespace nbgdi

namespace win32 {

using nbgdi::ValidDC;
using nbgdi::Word;
using nbgdi::WmfRecord;

DWORD GetLastError() { return nbgdi::gLastError; }

// The port is borrowed: DeleteDC frees the DC but leaves the port alone. Stock objects fill the
// selection so that a new DC has a pen, a brush and a font at once.
HDC GdiCreatePortDC(GrafPtr port) {
  if (port == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HDC dc = new (std::nothrow) HDC__;
  if (dc == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  dc->port = port;
  dc->s.pen = nbgdi::ObjectOf(GetStockObject(BLACK_PEN));
  dc->s.brush = nbgdi::ObjectOf(GetStockObject(WHITE_BRUSH));
  dc->s.font = nbgdi::ObjectOf(GetStockObject(SYSTEM_FONT));
  nbgdi::LiveDCs().push_back(dc);
  return dc;
}

BOOL DeleteDC(HDC dc) {
  if (!ValidDC(dc)) return 0;
  auto& live = nbgdi::LiveDCs();
  // Taken off the list before the orphans are deleted, so that ObjectInUse no longer finds this
  // DC's selections.
  live.erase(std::remove(live.begin(), live.end(), dc), live.end());
  for (HGDIOBJ obj : dc->orphans) DeleteObject(obj);
  delete dc->recorder;
  delete dc;
  return 1;
}

// Returns the new depth, which RestoreDC accepts as an absolute level; 0 means failure.
int SaveDC(HDC dc) {
  if (!ValidDC(dc)) return 0;
  dc->saved.push_back(dc->s);
  WmfRecord(dc, nbgdi::kSaveDC, {});
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  if (!ValidDC(dc)) return 0;
  int depth = int(dc->saved.size());
  // A negative value counts back from the top: at depth 3, -1 means level 3 and -3 means level 1.
  // A positive value is the level itself.
  int target = saved < 0 ? depth + saved + 1 : saved;
  if (target <= int(dc->saveFloor) || target > depth) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  dc->s = dc->saved[size_t(target - 1)];
  // The restored level is dropped together with those above it, so each save can be restored once.
  dc->saved.resize(size_t(target - 1));
  /* Recorded relative to the top: a player saves states of its own before
     it plays, so an absolute depth would name another state there. */
  WmfRecord(dc, nbgdi::kRestoreDC, {Word(-(depth - target + 1))});
  return 1;
}

int SetMapMode(HDC dc, int mode) {
  if (!ValidDC(dc) || (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)) return 0;
  int old = dc->s.mapMode;
  dc->s.mapMode = mode;
  if (!dc->s.flattening) WmfRecord(dc, nbgdi::kSetMapMode, {uint16_t(mode)});
  return old;
}

int GetMapMode(HDC dc) { return ValidDC(dc) ? dc->s.mapMode : 0; }

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
  if (!ValidDC(dc)) return 0;
  if (old) *old = dc->s.windowOrg;
  dc->s.windowOrg = {x, y};
  // Metafile parameters are stored in reverse, y before x.
  if (!dc->s.flattening) WmfRecord(dc, META_SETWINDOWORG, {Word(y), Word(x)});
  return 1;
}

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) {
  if (!ValidDC(dc)) return 0;
  if (old) *old = dc->s.windowExt;
  // A zero extent is refused only after the old value has been handed out.
  if (x == 0 || y == 0) return 0;
  /* MM_TEXT ignores extents; a recording keeps them for whoever plays it. */
  if (dc->s.mapMode == MM_TEXT && dc->recorder == nullptr) return 1;
  dc->s.windowExt = {x, y};
  if (!dc->s.flattening) WmfRecord(dc, META_SETWINDOWEXT, {Word(y), Word(x)});
  return 1;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  if (!ValidDC(dc)) return 0;
  if (old) *old = dc->s.viewportOrg;
  dc->s.viewportOrg = {x, y};
  if (!dc->s.flattening) WmfRecord(dc, nbgdi::kSetViewportOrg, {Word(y), Word(x)});
  return 1;
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) {
  if (!ValidDC(dc)) return 0;
  if (old) *old = dc->s.viewportExt;
  if (x == 0 || y == 0) return 0;
  /* MM_TEXT ignores extents; a recording keeps them for whoever plays it. */
  if (dc->s.mapMode == MM_TEXT && dc->recorder == nullptr) return 1;
  dc->s.viewportExt = {x, y};
  if (!dc->s.flattening) WmfRecord(dc, nbgdi::kSetViewportExt, {Word(y), Word(x)});
  return 1;
}

BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old) {
  if (!ValidDC(dc)) return 0;
  if (old) *old = dc->s.windowOrg;
  dc->s.windowOrg.x += dx;
  dc->s.windowOrg.y += dy;
  if (!dc->s.flattening) WmfRecord(dc, nbgdi::kOffsetWindowOrg, {Word(dy), Word(dx)});
  return 1;
}

BOOL ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old) {
  if (!ValidDC(dc)) return 0;
  if (old) *old = dc->s.windowExt;
  if (xDenom == 0 || yDenom == 0) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (dc->s.mapMode == MM_TEXT) return 1;
  // The product needs 64 bits. An extent of 1000 scaled by 3/2 gives 1500; 1 scaled by 1/2
  // truncates to 0 and is refused below, so no zero extent is stored.
  LONG cx = LONG(int64_t(dc->s.windowExt.cx) * xNum / xDenom);
  LONG cy = LONG(int64_t(dc->s.windowExt.cy) * yNum / yDenom);
  if (cx == 0 || cy == 0) return 0;
  dc->s.windowExt = {cx, cy};
  if (!dc->s.flattening) WmfRecord(dc, nbgdi::kScaleWindowExt, {Word(yDenom), Word(yNum), Word(xDenom), Word(xNum)});
  return 1;
}

BOOL LPtoDP(HDC dc, POINT* points, int count) {
  if (!ValidDC(dc) || points == nullptr || count < 0) return 0;
  for (int i = 0; i < count; ++i) points[i] = nbgdi::ToDevice(dc->s, points[i].x, points[i].y);
  return 1;
}

int SetBkMode(HDC dc, int mode) {
  if (!ValidDC(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->s.bkMode;
  dc->s.bkMode = mode;
  WmfRecord(dc, nbgdi::kSetBkMode, {uint16_t(mode)});
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  // Failure cannot be 0 here, because 0 is black and a valid old colour.
  if (!ValidDC(dc)) return 0xFFFFFFFF;
  COLORREF old = dc->s.bkColor;
  dc->s.bkColor = color;
  WmfRecord(dc, nbgdi::kSetBkColor, nbgdi::Color(color));
  return old;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!ValidDC(dc)) return 0xFFFFFFFF;
  COLORREF old = dc->s.textColor;
  dc->s.textColor = color;
  WmfRecord(dc, nbgdi::kSetTextColor, nbgdi::Color(color));
  return old;
}

int SetROP2(HDC dc, int mode) {
  if (!ValidDC(dc) || mode < R2_BLACK || mode > R2_WHITE) return 0;
  int old = dc->s.rop2;
  dc->s.rop2 = mode;
  WmfRecord(dc, nbgdi::kSetRop2, {uint16_t(mode)});
  return old;
}

int GetROP2(HDC dc) { return ValidDC(dc) ? dc->s.rop2 : 0; }

UINT SetTextAlign(HDC dc, UINT align) {
  if (!ValidDC(dc)) return 0xFFFFFFFF;
  UINT old = dc->s.textAlign;
  dc->s.textAlign = align;
  WmfRecord(dc, nbgdi::kSetTextAlign, {uint16_t(align)});
  return old;
}

}  // namespace win32
