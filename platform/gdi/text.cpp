/*
** TextOutA: text in the selected font drawn through QuickDraw's FreeType
** text, so that GDI text measures and looks like the port's own. The run is
** drawn upright into a scratch off-screen world and its ink turned by the
** font's escapement (tenths of a degree, counter-clockwise, rounded to the
** nearest quarter turn, the only angles the program asks for) about the
** start of the baseline, then painted in the text colour.
*/
#include <algorithm>
#include <cstring>

#include "platform/fonts/fonts.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/quickdraw/qd_internal.h"

namespace nbgdi {

namespace {

using namespace win32;

constexpr uint16_t kTextOut = 0x0521;
constexpr int kMaxTextBytes = 255;
constexpr uint32_t kWhite = 0x00FFFFFF;
/* The upright run is drawn whole before turning; these bound its scratch
   buffer so that a run's cost stays small whatever a metafile asks for. */
constexpr int32_t kMaxRunWidth = 4096, kMaxRunHeight = 1024, kMaxFontSize = 512;

void UseFont(const LOGFONTA& f) {
  Str255 name;
  size_t n = strnlen(f.lfFaceName, LF_FACESIZE - 1);
  name[0] = uint8_t(n);
  std::memcpy(name + 1, f.lfFaceName, n);
  int16_t family = 0;
  GetFNum(name, &family);
  TextFont(family);
  int32_t size = f.lfHeight < 0 ? -f.lfHeight : f.lfHeight;
  TextSize(int16_t(std::clamp<int32_t>(size == 0 ? 12 : size, 1, kMaxFontSize)));
  TextFace(int16_t((f.lfWeight >= 600 ? bold : 0) | (f.lfItalic ? italic : 0) | (f.lfUnderline ? underline : 0)));
}

/* Quarter turns counter-clockwise for an escapement. */
int QuarterTurns(LONG escapement) {
  LONG e = ((escapement % 3600) + 3600) % 3600;
  return int(((e + 450) / 900) % 4);
}

/* Where the upright pixel (dx, dy) from the baseline start lands. */
void Turn(int turns, int32_t dx, int32_t dy, int32_t* x, int32_t* y) {
  switch (turns) {
    case 1: *x = dy, *y = -dx - 1; break;
    case 2: *x = -dx - 1, *y = -dy - 1; break;
    case 3: *x = -dy - 1, *y = dx; break;
    default: *x = dx, *y = dy; break;
  }
}

/* A one-pixel scratch world made current with the font; the caller's port
   is kept in `saved` for giving back. */
GWorldPtr OpenScratch(const LOGFONTA& font, GrafPtr* saved) {
  GetPort(saved);
  GWorldPtr scratch = nullptr;
  Rect one = {0, 0, 1, 1};
  if (NewGWorld(&scratch, 32, &one, nullptr, nullptr, 0) != noErr || scratch == nullptr) return nullptr;
  SetPort(scratch);
  UseFont(font);
  return scratch;
}

bool DrawRun(HDC dc, POINT origin, const char* text, int count, int32_t* advance) {
  const LOGFONTA& f = dc->s.font->font;
  GrafPtr target = dc->port, saved;
  GWorldPtr scratch = OpenScratch(f, &saved);
  if (scratch == nullptr) return false;
  FontInfo info;
  GetFontInfo(&info);
  int32_t width = TextWidth(text, 0, int16_t(count)), height = info.ascent + info.descent;
  *advance = width;
  bool fits = width <= kMaxRunWidth && height <= kMaxRunHeight;
  if (width <= 0 || height <= 0 || !fits || QDSetPortBuffer(scratch, int16_t(width), int16_t(height)) != noErr) {
    DisposeGWorld(scratch);
    SetPort(saved);
    return width <= 0 || height <= 0;
  }
  MoveTo(0, info.ascent);
  DrawText(text, 0, int16_t(count));
  UINT align = dc->s.textAlign;
  int32_t baseline = (align & TA_BASELINE) == TA_BASELINE ? 0 : (align & TA_BOTTOM) ? -info.descent : info.ascent;
  int32_t shift = (align & TA_CENTER) == TA_CENTER ? -width / 2 : (align & TA_RIGHT) ? -width : 0;
  int turns = QuarterTurns(f.lfEscapement);
  /* The turned box and its ink as a 1-bit mask. */
  int32_t x0, y0, x1, y1;
  Turn(turns, shift, -info.ascent + baseline, &x0, &y0);
  Turn(turns, shift + width - 1, info.descent - 1 + baseline, &x1, &y1);
  int32_t left = std::min(x0, x1), top = std::min(y0, y1);
  int32_t boxW = std::abs(x1 - x0) + 1, boxH = std::abs(y1 - y0) + 1, pitch = (boxW + 7) / 8;
  std::vector<uint8_t> ink(size_t(pitch) * size_t(boxH), 0), ground(ink.size(), 0xFF);
  int32_t sw, sh, sp;
  const uint32_t* px = nbqd::PortPixels(scratch, &sw, &sh, &sp);
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) {
      if ((px[size_t(j) * size_t(sp) + size_t(i)] & kWhite) == kWhite) continue;
      int32_t x, y;
      Turn(turns, shift + i, j - info.ascent + baseline, &x, &y);
      x -= left;
      y -= top;
      ink[size_t(y) * size_t(pitch) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  DisposeGWorld(scratch);
  SetPort(saved);
  RGBColor fg = target->rgbFgColor, bg = target->rgbBkColor;
  nbqd::SpanSet clip = nbqd::PortClip(target);
  auto rgb = [](COLORREF c) {
    return RGBColor{uint16_t(GetRValue(c) * 257), uint16_t(GetGValue(c) * 257), uint16_t(GetBValue(c) * 257)};
  };
  if (dc->s.bkMode == OPAQUE) {
    target->rgbFgColor = rgb(dc->s.bkColor);
    nbqd::PaintMask(target, clip, origin.x + left, origin.y + top, boxW, boxH, ground.data(), pitch, srcOr);
  }
  target->rgbFgColor = rgb(dc->s.textColor);
  nbqd::PaintMask(target, clip, origin.x + left, origin.y + top, boxW, boxH, ink.data(), pitch, srcOr);
  target->rgbFgColor = fg;
  target->rgbBkColor = bg;
  return true;
}

}  // namespace

std::vector<int32_t> CharAdvances(const LOGFONTA& font, const char* text, int count) {
  std::vector<int32_t> advances(size_t(std::max(count, 0)), 0);
  GrafPtr saved;
  GWorldPtr scratch = OpenScratch(font, &saved);
  if (scratch == nullptr) return advances;
  for (int i = 0; i < count; ++i) advances[size_t(i)] = CharWidth(uint8_t(text[i]));
  DisposeGWorld(scratch);
  SetPort(saved);
  return advances;
}

}  // namespace nbgdi

namespace win32 {

BOOL TextOutA(HDC dc, int x, int y, const char* text, int count) {
  if (!nbgdi::ValidDC(dc)) return 0;
  if (text == nullptr || count < 0 || count > nbgdi::kMaxTextBytes) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool updateCP = (dc->s.textAlign & TA_UPDATECP) != 0;
  if (updateCP) x = dc->s.position.x, y = dc->s.position.y;
  if (dc->recorder) {
    std::vector<uint16_t> params = {uint16_t(count)};
    for (int i = 0; i < count; i += 2)
      params.push_back(uint16_t(uint8_t(text[i]) | (i + 1 < count ? uint8_t(text[i + 1]) << 8 : 0)));
    const POINT at = nbgdi::RecordedPoint(dc, x, y);
    params.push_back(nbgdi::Word(at.y));
    params.push_back(nbgdi::Word(at.x));
    nbgdi::WmfRecord(dc, nbgdi::kTextOut, params);
    return 1;
  }
  if (count == 0 || dc->s.font == nullptr) return 1;
  int32_t advance = 0;
  if (!nbgdi::DrawRun(dc, nbgdi::ToDevice(dc->s, x, y), text, count, &advance)) {
    nbgdi::SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (updateCP) {
    /* The advance is in device units; the position is logical. */
    const nbgdi::DcState& s = dc->s;
    LONG logical = s.mapMode == MM_TEXT || s.viewportExt.cx == 0 ? advance
                                                                  : LONG(int64_t(advance) * s.windowExt.cx / s.viewportExt.cx);
    dc->s.position.x = x + logical;
  }
  return 1;
}

}  // namespace win32
