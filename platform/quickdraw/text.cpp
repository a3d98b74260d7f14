/*
** Text in ports: the port's font, face, size and mode, drawing at the pen
** (baseline at pnLoc.v) and measuring, both through the bottlenecks.
**
** Drawing and measuring sum the same whole-pixel advances of the same
** strike, so the pen always moves by exactly TextWidth of what was drawn,
** whether the pen is shown or hidden. Under srcCopy the cell behind the
** text (advance wide, ascent to descent high) is first filled with the
** background; the other modes touch only the glyphs' ink. Underline is a
** one-pixel line one pixel below the baseline across the advance.
*/
#include <algorithm>
#include <cstring>

#include "platform/fonts/fonts.h"
#include "platform/quickdraw/qd_internal.h"

namespace nbqd {

namespace {

/* The strike of the port's text attributes under a picture's scaling. */
const nbfont::Strike* PortStrike(GrafPtr port, Point numer, Point denom) {
  int32_t size = port->txSize <= 0 ? GetDefFontSize() : port->txSize;
  if (numer.v != denom.v && denom.v > 0 && numer.v > 0)
    size = std::max<int32_t>(1, (size * numer.v + denom.v / 2) / denom.v);
  return nbfont::GetStrike(port->txFont, port->txFace, int16_t(std::min<int32_t>(size, INT16_MAX)));
}

int32_t WidthOf(const nbfont::Strike* strike, const uint8_t* text, int32_t count) {
  int32_t width = 0;
  if (strike == nullptr) return 0;
  for (int32_t i = 0; i < count; ++i) width += strike->glyphs[text[i]].advance;
  return width;
}

void DrawGlyphs(GrafPtr port, const nbfont::Strike* strike, const uint8_t* text, int32_t count,
                int32_t width) {
  static const Pattern kSolid = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  static const Pattern kEmpty = {{0, 0, 0, 0, 0, 0, 0, 0}};
  int32_t h = port->pnLoc.h, v = port->pnLoc.v;
  int mode = port->txMode;
  if ((mode & 7) == srcCopy && mode != transparent) {
    SpanSet cell;
    cell.AddRect(h, v - strike->ascent, h + width, v + strike->descent);
    PaintSpans(port, cell, (mode & 4) ? kSolid : kEmpty, patCopy);
    mode = (mode & 4) ? notSrcOr : srcOr;
  }
  SpanSet clip = PortClip(port);
  if (clip.Empty()) return;
  int32_t x = h;
  for (int32_t i = 0; i < count; ++i) {
    const nbfont::Glyph& g = nbfont::StrikeGlyph(strike, text[i]);
    if (!g.bits.empty())
      PaintMask(port, clip, x + g.left, v - g.top, g.width, g.height, g.bits.data(), g.pitch, mode);
    x += g.advance;
  }
  if ((port->txFace & underline) && width > 0) {
    std::vector<uint8_t> line(size_t((width + 7) / 8), 0xFF);
    PaintMask(port, clip, h, v + 1, width, 1, line.data(), int32_t(line.size()), mode);
  }
}

}  // namespace

}  // namespace nbqd

using namespace nbqd;

extern "C" {

void TextFont(int16_t font) {
  if (GrafPtr port = qd.thePort) port->txFont = font;
}

void TextFace(int16_t face) {
  if (GrafPtr port = qd.thePort) port->txFace = face;
}

void TextMode(int16_t mode) {
  if (GrafPtr port = qd.thePort) port->txMode = mode;
}

void TextSize(int16_t size) {
  if (GrafPtr port = qd.thePort) port->txSize = size;
}

void BindTextAttributes(void) {}

void StdText(int16_t byteCount, const void* textBuf, Point numer, Point denom) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || textBuf == nullptr || byteCount <= 0) return;
  if (PicRecording(port)) PicRecordText(port, byteCount, textBuf, numer, denom);
  const nbfont::Strike* strike = PortStrike(port, numer, denom);
  if (strike == nullptr) return;
  const auto* text = static_cast<const uint8_t*>(textBuf);
  int32_t width = WidthOf(strike, text, byteCount);
  if (port->pnVis >= 0) DrawGlyphs(port, strike, text, byteCount, width);
  port->pnLoc.h = int16_t(port->pnLoc.h + width);
}

int16_t StdTxMeas(int16_t byteCount, const void* textAddr, Point* numer, Point* denom,
                  FontInfo* info) {
  GrafPtr port = qd.thePort;
  if (port == nullptr) return 0;
  Point one = {1, 1};
  const nbfont::Strike* strike = PortStrike(port, numer ? *numer : one, denom ? *denom : one);
  if (info) {
    *info = FontInfo{0, 0, 0, 0};
    if (strike) *info = FontInfo{strike->ascent, strike->descent, strike->widMax, strike->leading};
  }
  if (textAddr == nullptr || byteCount <= 0) return 0;
  int32_t width = WidthOf(strike, static_cast<const uint8_t*>(textAddr), byteCount);
  return int16_t(std::min<int32_t>(width, INT16_MAX));
}

void DrawText(const void* textBuf, int16_t firstByte, int16_t byteCount) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || textBuf == nullptr || byteCount <= 0 || firstByte < 0) return;
  QDProcs* procs = PortProcs(port);
  Point one = {1, 1};
  (procs->textProc ? procs->textProc : StdText)(
      byteCount, static_cast<const uint8_t*>(textBuf) + firstByte, one, one);
}

void DrawString(ConstStr255Param s) {
  if (s) DrawText(s + 1, 0, s[0]);
}

void DrawChar(int16_t ch) {
  uint8_t byte = uint8_t(ch);
  DrawText(&byte, 0, 1);
}

int16_t TextWidth(const void* textBuf, int16_t firstByte, int16_t byteCount) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || textBuf == nullptr || byteCount <= 0 || firstByte < 0) return 0;
  QDProcs* procs = PortProcs(port);
  Point numer = {1, 1}, denom = {1, 1};
  FontInfo info;
  return (procs->txMeasProc ? procs->txMeasProc : StdTxMeas)(
      byteCount, static_cast<const uint8_t*>(textBuf) + firstByte, &numer, &denom, &info);
}

int16_t StringWidth(ConstStr255Param s) { return s ? TextWidth(s + 1, 0, s[0]) : 0; }

int16_t CharWidth(int16_t ch) {
  uint8_t byte = uint8_t(ch);
  return TextWidth(&byte, 0, 1);
}

void GetFontInfo(FontInfo* info) {
  if (info == nullptr) return;
  Point numer = {1, 1}, denom = {1, 1};
  StdTxMeas(0, nullptr, &numer, &denom, info);
}

}  // extern "C"
