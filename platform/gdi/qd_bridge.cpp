/*
** Which device context each port draws into, the text binding of a port's
** font to it, Windows fonts for Macintosh fonts, and the special brush.
**
** The special brush works through the port's bottleneck procedures: while
** it is on, the current port's shape procedures turn paint and fill into a
** paint with the brush's pattern (solid, or the hatch cell), its colour and
** the DC's background, in patOr when the DC's background mode is
** transparent; every other verb goes to the procedures the port had.
*/
#include "platform/gdi/qd_bridge.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fonts/fonts.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/quickdraw/qd_internal.h"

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
  return before;
}

int GdiSwappedKind() {
  nbgdi::Binding* b = nbgdi::Find(qd.thePort, false);
  return b ? b->kind : int(kSwapNone);
}

void GdiReleasePort(GrafPtr port) {
  if (port == nullptr) return;
  if (nbgdi::Special().port == port) nbgdi::SpecialOff();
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
