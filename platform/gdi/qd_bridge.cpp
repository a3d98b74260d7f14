/*
** Which device context each port draws into, the text binding of a port's
** font to it, Windows fonts for Macintosh fonts, and the special brush.
**
** The special brush works through the port's bottleneck procedures: while
** it is on, the current port's shape procedures turn paint and fill into a
** paint with the brush's pattern (solid, or the hatch cell), its colour and
** the DC's background, in patOr when the DC's background mode is
** transparent; every other verb goes to the procedures the port had.
**
** A metafile DC swapped into a port takes the port's drawing the same way:
** its shape, line and text procedures become GDI calls on that DC (frames
** with an inside-frame pen of the pen's width, paint and fill with a solid
** brush of the foreground colour or the special brush, erase with the
** background colour), and nothing lands on the port until it is swapped
** back.
*/
#include "platform/gdi/qd_bridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/fonts/fonts.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/qd_internal.h"
#include "platform/text/charsets.h"

namespace nbgdi {

namespace {

using namespace win32;

struct Binding {
  GrafPtr port = nullptr;
  HDC own = nullptr;
  HDC swapped = nullptr;
  int kind = kSwapNone;
  HFONT bound = nullptr;
  /* Fonts a saved DC state still held when they were replaced. */
  std::vector<HFONT> retired;
};

std::vector<Binding>& Bindings() {
  static std::vector<Binding> bindings;
  return bindings;
}

Binding* Find(GrafPtr port, bool make) {
  if (port == nullptr) return nullptr;
  auto& all = Bindings();
  for (Binding& b : all)
    if (b.port == port) return &b;
  if (!make) return nullptr;
  all.push_back(Binding{});
  all.back().port = port;
  return &all.back();
}

HDC DrawingDC(Binding* b) {
  if (b == nullptr) return nullptr;
  if (b->swapped != nullptr) return b->swapped;
  if (b->own == nullptr) b->own = GdiCreatePortDC(b->port);
  return b->own;
}

void Retire(Binding* b, HFONT font) {
  if (font != nullptr && !DeleteObject(font)) b->retired.push_back(font);
  std::erase_if(b->retired, [](HFONT f) { return DeleteObject(f) != 0; });
}

constexpr Pattern kBlack = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

struct SpecialBrush {
  bool on = false;
  LOGBRUSH brush = {};
  HBRUSH made = nullptr;
  GrafPtr port = nullptr;
  QDProcsPtr previous = nullptr;
  QDProcs procs = {};
};

SpecialBrush& Special() {
  static SpecialBrush special;
  return special;
}

/* The procedures the port had, the standard ones where it had none. */
QDProcs Previous() {
  QDProcs p = {StdText, StdLine, StdRect, StdRRect, StdOval, StdArc, StdPoly,
               StdRgn,  StdBits, StdComment, StdTxMeas, StdGetPic, StdPutPic};
  const QDProcs* had = Special().previous;
  if (had == nullptr) return p;
  auto keep = [](auto mine, auto fallback) { return mine ? mine : fallback; };
  return {keep(had->textProc, p.textProc),       keep(had->lineProc, p.lineProc),
          keep(had->rectProc, p.rectProc),       keep(had->rRectProc, p.rRectProc),
          keep(had->ovalProc, p.ovalProc),       keep(had->arcProc, p.arcProc),
          keep(had->polyProc, p.polyProc),       keep(had->rgnProc, p.rgnProc),
          keep(had->bitsProc, p.bitsProc),       keep(had->commentProc, p.commentProc),
          keep(had->txMeasProc, p.txMeasProc),   keep(had->getPicProc, p.getPicProc),
          keep(had->putPicProc, p.putPicProc)};
}

/* Runs `draw` with the verb it should use: the brush's paint for paint
   and fill, the verb itself otherwise. */
template <typename Draw>
void WithBrush(GrafVerb verb, Draw draw) {
  GrafPtr port = qd.thePort;
  const SpecialBrush& sb = Special();
  if (port == nullptr || port != sb.port || (verb != kPaint && verb != kFill)) {
    draw(verb);
    return;
  }
  if (sb.brush.lbStyle == BS_NULL) return;
  bool hatched = sb.brush.lbStyle == BS_HATCHED;
  int bkMode = OPAQUE;
  COLORREF bkColor = RGB(255, 255, 255);
  if (Binding* b = Find(port, false); b != nullptr && DrawingDC(b) != nullptr) {
    bkMode = DrawingDC(b)->s.bkMode;
    bkColor = DrawingDC(b)->s.bkColor;
  }
  Pattern pat = port->pnPat;
  int16_t mode = port->pnMode;
  RGBColor fg = port->rgbFgColor, bg = port->rgbBkColor;
  port->pnPat = hatched ? HatchPattern(int(sb.brush.lbHatch)) : kBlack;
  port->pnMode = hatched && bkMode == TRANSPARENT ? patOr : patCopy;
  COLORREF c = sb.brush.lbColor;
  port->rgbFgColor = {uint16_t(GetRValue(c) * 257), uint16_t(GetGValue(c) * 257), uint16_t(GetBValue(c) * 257)};
  port->rgbBkColor = {uint16_t(GetRValue(bkColor) * 257), uint16_t(GetGValue(bkColor) * 257),
                      uint16_t(GetBValue(bkColor) * 257)};
  draw(kPaint);
  port->pnPat = pat;
  port->pnMode = mode;
  port->rgbFgColor = fg;
  port->rgbBkColor = bg;
}

void BrushRect(GrafVerb verb, const Rect* r) {
  WithBrush(verb, [&](GrafVerb v) { Previous().rectProc(v, r); });
}
void BrushRRect(GrafVerb verb, const Rect* r, int16_t w, int16_t h) {
  WithBrush(verb, [&](GrafVerb v) { Previous().rRectProc(v, r, w, h); });
}
void BrushOval(GrafVerb verb, const Rect* r) {
  WithBrush(verb, [&](GrafVerb v) { Previous().ovalProc(v, r); });
}
void BrushArc(GrafVerb verb, const Rect* r, int16_t start, int16_t angle) {
  WithBrush(verb, [&](GrafVerb v) { Previous().arcProc(v, r, start, angle); });
}
void BrushPoly(GrafVerb verb, PolyHandle poly) {
  WithBrush(verb, [&](GrafVerb v) { Previous().polyProc(v, poly); });
}
void BrushRgn(GrafVerb verb, RgnHandle rgn) {
  WithBrush(verb, [&](GrafVerb v) { Previous().rgnProc(v, rgn); });
}

void SpecialOff() {
  SpecialBrush& sb = Special();
  if (sb.port != nullptr && sb.port->grafProcs == &sb.procs) sb.port->grafProcs = sb.previous;
  sb.on = false;
  sb.port = nullptr;
  sb.previous = nullptr;
}


/* ---- Drawing of a port with a metafile DC swapped in ---- */

QDProcs gSwapProcs;
/* Ports whose procedures the swap replaced, with what they had. */
struct Swapped {
  GrafPtr port;
  QDProcsPtr had;
};
std::vector<Swapped>& SwappedPorts() {
  static std::vector<Swapped> ports;
  return ports;
}

HDC SwapTarget() {
  Binding* b = Find(qd.thePort, false);
  return b ? b->swapped : nullptr;
}

/* Selects the pen and brush for a verb into dc, runs `draw`, and puts the
   DC's own objects back. Invert has no metafile form and is left out. */
template <typename Draw>
void SwapShape(GrafVerb verb, Draw draw) {
  GrafPtr port = qd.thePort;
  HDC dc = SwapTarget();
  if (dc == nullptr || verb == kInvert) return;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  const SpecialBrush& sb = Special();
  if (verb == kFrame) {
    if (port->pnSize.h <= 0 || port->pnSize.v <= 0 || port->pnVis < 0) return;
    pen = CreatePen(PS_INSIDEFRAME, port->pnSize.h, WPALRGB(&port->rgbFgColor));
  } else if (verb == kErase) {
    brush = CreateSolidBrush(WPALRGB(&port->rgbBkColor));
  } else if (sb.on && sb.port == port) {
    brush = CreateBrushIndirect(&sb.brush);
  } else {
    brush = CreateSolidBrush(WPALRGB(&port->rgbFgColor));
  }
  HGDIOBJ oldPen = SelectObject(dc, pen ? pen : GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, brush ? brush : GetStockObject(NULL_BRUSH));
  draw(dc);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  if (pen) DeleteObject(pen);
  if (brush) DeleteObject(brush);
}

/* The point at QuickDraw angle `deg` (clockwise from 12 o'clock) on a
   radial of the box's centre, far enough out to give the direction. */
POINT Radial(const Rect* r, int deg) {
  constexpr double kPi = 3.14159265358979323846;
  double cx = (r->left + r->right) / 2.0, cy = (r->top + r->bottom) / 2.0;
  double a = deg * kPi / 180.0;
  return {LONG(std::lround(cx + 1000.0 * std::sin(a))), LONG(std::lround(cy - 1000.0 * std::cos(a)))};
}

void SwapRect(GrafVerb verb, const Rect* r) {
  if (SwapTarget() == nullptr) return StdRect(verb, r);
  SwapShape(verb, [&](HDC dc) { Rectangle(dc, r->left, r->top, r->right, r->bottom); });
}
void SwapRRect(GrafVerb verb, const Rect* r, int16_t w, int16_t h) {
  if (SwapTarget() == nullptr) return StdRRect(verb, r, w, h);
  SwapShape(verb, [&](HDC dc) { RoundRect(dc, r->left, r->top, r->right, r->bottom, w, h); });
}
void SwapOval(GrafVerb verb, const Rect* r) {
  if (SwapTarget() == nullptr) return StdOval(verb, r);
  SwapShape(verb, [&](HDC dc) { Ellipse(dc, r->left, r->top, r->right, r->bottom); });
}
void SwapArc(GrafVerb verb, const Rect* r, int16_t start, int16_t angle) {
  if (SwapTarget() == nullptr) return StdArc(verb, r, start, angle);
  if (angle == 0) return;
  /* Clockwise from start by angle is counter-clockwise from its far end. */
  int from = angle > 0 ? start + angle : start, to = angle > 0 ? start : start + angle;
  if (angle >= 360 || angle <= -360) {
    SwapOval(verb, r);
    return;
  }
  SwapShape(verb, [&](HDC dc) {
    POINT a = Radial(r, from), b = Radial(r, to);
    if (verb == kFrame)
      Arc(dc, r->left, r->top, r->right, r->bottom, a.x, a.y, b.x, b.y);
    else
      Pie(dc, r->left, r->top, r->right, r->bottom, a.x, a.y, b.x, b.y);
  });
}
void SwapPoly(GrafVerb verb, PolyHandle poly) {
  if (SwapTarget() == nullptr) return StdPoly(verb, poly);
  if (poly == nullptr || *poly == nullptr) return;
  Size bytes = GetHandleSize(reinterpret_cast<Handle>(poly));
  int32_t n = (std::min<int32_t>((*poly)->polySize, int32_t(bytes)) - 10) / 4;
  if (n < 2) return;
  std::vector<POINT> pts(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) pts[size_t(i)] = {(*poly)->polyPoints[i].h, (*poly)->polyPoints[i].v};
  SwapShape(verb, [&](HDC dc) {
    if (verb == kFrame)
      Polyline(dc, pts.data(), n);
    else
      win32::Polygon(dc, pts.data(), n);
  });
}
void SwapRgn(GrafVerb verb, RgnHandle rgn) {
  if (SwapTarget() == nullptr) return StdRgn(verb, rgn);
  /* Only rectangular regions have a GDI shape of their own here. */
  if (rgn == nullptr || *rgn == nullptr || (*rgn)->rgnSize > 10) return;
  SwapRect(verb, &(*rgn)->rgnBBox);
}
void SwapLine(Point to) {
  if (SwapTarget() == nullptr) return StdLine(to);
  GrafPtr port = qd.thePort;
  HDC dc = SwapTarget();
  if (dc == nullptr || port->pnSize.h <= 0 || port->pnSize.v <= 0 || port->pnVis < 0) return;
  HPEN pen = CreatePen(PS_SOLID, port->pnSize.h, WPALRGB(&port->rgbFgColor));
  HGDIOBJ old = SelectObject(dc, pen ? pen : GetStockObject(BLACK_PEN));
  MoveToEx(dc, port->pnLoc.h, port->pnLoc.v, nullptr);
  LineTo(dc, to.h, to.v);
  SelectObject(dc, old);
  if (pen) DeleteObject(pen);
}
void SwapText(int16_t byteCount, const void* text, Point numer, Point denom) {
  if (SwapTarget() == nullptr) return StdText(byteCount, text, numer, denom);
  GrafPtr port = qd.thePort;
  HDC dc = SwapTarget();
  if (dc == nullptr || text == nullptr || byteCount <= 0) return;
  int16_t width = StdTxMeas(byteCount, text, &numer, &denom, nullptr);
  if (port->pnVis >= 0) {
    std::vector<char> ansi(static_cast<const char*>(text), static_cast<const char*>(text) + byteCount);
    ASI_MacToAnsiBuf(ansi.data(), ansi.data(), byteCount, kASIPlainText);
    LOGFONTA lf;
    HFONT font = MacFont2LogFont(port->txFont, port->txFace, port->txSize, &lf) == noErr ? CreateFontIndirectA(&lf)
                                                                                          : nullptr;
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, WPALRGB(&port->rgbFgColor));
    SetBkMode(dc, TRANSPARENT);
    UINT align = SetTextAlign(dc, TA_BASELINE);
    TextOutA(dc, port->pnLoc.h, port->pnLoc.v, ansi.data(), byteCount);
    SetTextAlign(dc, align);
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
  }
  port->pnLoc.h = int16_t(port->pnLoc.h + width);
}

/* Swapped in: the port's shape, line and text procedures draw into the DC.
   A special brush set and cleared across a swap can leave these installed
   after swapping back; without a swapped DC they draw as standard. */
void SwapProcsOn(GrafPtr port) {
  for (const Swapped& s : SwappedPorts())
    if (s.port == port) return;
  SwappedPorts().push_back({port, port->grafProcs});
  QDProcs base = {StdText, StdLine, StdRect, StdRRect, StdOval, StdArc, StdPoly,
                  StdRgn,  StdBits, StdComment, StdTxMeas, StdGetPic, StdPutPic};
  if (port->grafProcs) {
    base.commentProc = port->grafProcs->commentProc ? port->grafProcs->commentProc : StdComment;
    base.txMeasProc = port->grafProcs->txMeasProc ? port->grafProcs->txMeasProc : StdTxMeas;
  }
  gSwapProcs = {SwapText, SwapLine, SwapRect, SwapRRect, SwapOval, SwapArc, SwapPoly,
                SwapRgn,  base.bitsProc, base.commentProc, base.txMeasProc, base.getPicProc, base.putPicProc};
  port->grafProcs = &gSwapProcs;
}

void SwapProcsOff(GrafPtr port) {
  auto& all = SwappedPorts();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->port != port) continue;
    if (port->grafProcs == &gSwapProcs) port->grafProcs = it->had;
    all.erase(it);
    return;
  }
}
}  // namespace

}  // namespace nbgdi

namespace win32 {

HDC ASI_GetCurrentDC() { return nbgdi::DrawingDC(nbgdi::Find(qd.thePort, true)); }

HDC ASI_SwaphDC(HDC dc, int kind) {
  nbgdi::Binding* b = nbgdi::Find(qd.thePort, true);
  if (b == nullptr) return nullptr;
  HDC before = nbgdi::DrawingDC(b);
  bool back = dc == nullptr || kind == kSwapNone;
  b->swapped = back ? nullptr : dc;
  b->kind = back ? int(kSwapNone) : kind;
  if (back)
    nbgdi::SwapProcsOff(qd.thePort);
  else
    nbgdi::SwapProcsOn(qd.thePort);
  return before;
}

int GdiSwappedKind() {
  nbgdi::Binding* b = nbgdi::Find(qd.thePort, false);
  return b ? b->kind : int(kSwapNone);
}

void GdiReleasePort(GrafPtr port) {
  if (port == nullptr) return;
  if (nbgdi::Special().port == port) nbgdi::SpecialOff();
  nbgdi::SwapProcsOff(port);
  auto& all = nbgdi::Bindings();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->port != port) continue;
    if (it->own) DeleteDC(it->own);
    nbgdi::Retire(&*it, it->bound);
    all.erase(it);
    return;
  }
}

void XformXY(LONG*, LONG*) {}

namespace {
/* A window's port may be given a drawing context by any text or shape
   drawn through the bridge; closing the port releases it. */
[[maybe_unused]] const bool gReleasesClosedPorts = [] {
  QDSetPortClosingHook(GdiReleasePort);
  return true;
}();
}  // namespace

void XformUpdate() {}

void GetXformPenSize(LONG* width, LONG* height) {
  GrafPtr port = qd.thePort;
  if (width) *width = port ? port->pnSize.h : 0;
  if (height) *height = port ? port->pnSize.v : 0;
}

COLORREF WPALRGB(const RGBColor* color) {
  if (color == nullptr) return 0;
  return RGB(BYTE(color->red >> 8), BYTE(color->green >> 8), BYTE(color->blue >> 8));
}

BOOL SetTextAttributes(int kind) {
  GrafPtr port = qd.thePort;
  nbgdi::Binding* b = nbgdi::Find(port, true);
  HDC dc = nbgdi::DrawingDC(b);
  if (kind != 1 || dc == nullptr) return 0;
  LOGFONTA lf;
  if (MacFont2LogFont(port->txFont, port->txFace, port->txSize, &lf) != noErr) return 0;
  HFONT font = CreateFontIndirectA(&lf);
  if (font == nullptr) return 0;
  MetaSelectObject(dc, font);
  HFONT old = b->bound;
  b->bound = font;
  nbgdi::Retire(b, old);
  return 1;
}

HFONT ASI_GetBindTextAttributesHFONT(LOGFONTA* font) {
  nbgdi::Binding* b = nbgdi::Find(qd.thePort, false);
  if (b == nullptr || b->bound == nullptr) return nullptr;
  if (font) GetObjectA(b->bound, sizeof(LOGFONTA), font);
  return b->bound;
}

HGDIOBJ MetaSelectObject(HDC dc, HGDIOBJ obj) { return SelectObject(dc, obj); }

OSErr MacFont2LogFont(int16_t fontNum, int16_t face, int16_t size, LOGFONTA* font) {
  if (font == nullptr || size < 0) return paramErr;
  Str255 name;
  name[0] = 0;
  GetFontName(fontNum, name);
  if (name[0] == 0) return paramErr;
  std::memset(font, 0, sizeof *font);
  font->lfHeight = -(size == 0 ? GetDefFontSize() : size);
  font->lfWeight = (face & bold) ? FW_BOLD : FW_NORMAL;
  font->lfItalic = (face & italic) ? 1 : 0;
  font->lfUnderline = (face & underline) ? 1 : 0;
  size_t n = std::min<size_t>(name[0], LF_FACESIZE - 1);
  std::memcpy(font->lfFaceName, name + 1, n);
  /* Font numbers 16384-16895 are the Japanese script's. */
  if (fontNum >= 16384 && fontNum < 16896)
    font->lfCharSet = SHIFTJIS_CHARSET;
  else if (std::strcmp(font->lfFaceName, "Symbol") == 0)
    font->lfCharSet = SYMBOL_CHARSET;
  else
    font->lfCharSet = ANSI_CHARSET;
  return noErr;
}

BOOL LoadEnumLogFont(int16_t fontNum, int16_t face, int16_t size, LOGFONTA* font) {
  return MacFont2LogFont(fontNum, face, size, font) == noErr;
}

void SetUseSpecialBrush(const LOGBRUSH* brush, int use, int create) {
  nbgdi::SpecialBrush& sb = nbgdi::Special();
  nbgdi::SpecialOff();
  if (use == 0 || brush == nullptr || qd.thePort == nullptr) return;
  if (brush->lbStyle > BS_HATCHED || (brush->lbStyle == BS_HATCHED && brush->lbHatch > uintptr_t(HS_DIAGCROSS)))
    return;
  sb.brush = *brush;
  if (create && sb.made == nullptr) sb.made = CreateBrushIndirect(brush);
  GrafPtr port = qd.thePort;
  sb.previous = port->grafProcs;
  sb.procs = nbgdi::Previous();
  sb.procs.rectProc = nbgdi::BrushRect;
  sb.procs.rRectProc = nbgdi::BrushRRect;
  sb.procs.ovalProc = nbgdi::BrushOval;
  sb.procs.arcProc = nbgdi::BrushArc;
  sb.procs.polyProc = nbgdi::BrushPoly;
  sb.procs.rgnProc = nbgdi::BrushRgn;
  port->grafProcs = &sb.procs;
  sb.port = port;
  sb.on = true;
}

BOOL DidCreateSpecialBrush() { return nbgdi::Special().made != nullptr; }

void ClearCurBrush(int which) {
  nbgdi::SpecialBrush& sb = nbgdi::Special();
  if (which != 1 || sb.made == nullptr) return;
  if (DeleteObject(sb.made)) sb.made = nullptr;
}

}  // namespace win32
