/*
** The drawing layer's direct GDI calls, on the device context of the
** current port: circles whose pen stays inside the shape, pattern fills
** with solid and hatch brushes, text rotated with a cached font, the font
** dialog, and the code page of a Macintosh font.
**
** Two caches live here, one of each for the program: the circle pen and
** brush (made once per distinct mode, width and colour, so a plot of many
** symbols costs one pen and one brush) and the rotated font (made once per
** distinct font and escapement). The shell deletes both at exit.
*/
#include "view_items_gdi.h"

#include <cmath>
#include <cstring>

#include "app_shell.h"
#include "memory_wrappers.h"
#include "platform/choosers/font_dialog.h"
#include "platform/fonts/fonts.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/intl/script.h"
#include "platform/text/charsets.h"
#include "platform/win32/session.h"
#include "view_items_metafiles.h"

using namespace win32;

namespace {

// Turns drawing requests into GDI calls: circles, pattern fills, rotated text and the font dialog.
// The pattern fills share FillWithPattern, which lends a brush from GdiBrushForPattern to the
// platform around one QuickDraw call. Circles and rotated text keep their GDI objects in one
// shared record and replace them only when the key or font record differs. Both put the earlier
// objects back into the device context before returning, so that a cached object is not still
// selected there when it is later deleted.
constexpr SInt16 kBackgroundFill = -8;
constexpr SInt16 kPatternCycle = 8;
// Indexed by the reduced code without its sign. Entries 0 and 1 are not read, because
// GdiBrushForPattern handles no fill and solid fill before it comes here.
constexpr int kHatchOfCode[8] = {0, 0, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS, HS_HORIZONTAL, HS_FDIAGONAL, HS_VERTICAL};
constexpr long kStackTextLimit = 1024;
constexpr short kCharsetFlags = 3;
constexpr BYTE kDoubleByteCharsets = 128;
constexpr SInt16 kJapaneseCodePage = 932;
constexpr SInt16 kWindowsCodePage = 1252;
constexpr SInt16 kMacCodePage = 10000;
constexpr SInt16 kMacCharsSetting = 24;
constexpr LONG kBoldWeight = 700;
constexpr DWORD kFontDialogFlags = CF_SCREENFONTS | CF_EFFECTS | CF_FORCEFONTEXIST | CF_TTONLY | CF_ENABLEHOOK;

// Everything the cached pen and brush are made from. The defaulted comparison covers each member,
// so anything new that affects the two objects has to become a member too, or a stale pair would
// be reused.
struct CircleKey {
  SInt16 mode;
  int penStyle;
  int penWidth;
  COLORREF penColor;
  UINT brushStyle;
  COLORREF brushColor;
  uintptr_t brushHatch;
  bool operator==(const CircleKey&) const = default;
};

struct Caches {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  CircleKey key{};
  // Tells whether the key describes live objects; a zeroed key alone could not be told from a real
  // one.
  bool keyed = false;
  HFONT rotated = nullptr;
  LOGFONTA rotatedRecord{};
};

// The record is a function static, so it is ready at the first call whatever the order of static
// initialisation.
Caches& Cache() {
  static Caches caches;
  return caches;
}

void DropCircleObjects() {
  Caches& c = Cache();
  if (c.pen != nullptr) DeleteObject(c.pen);
  if (c.brush != nullptr) DeleteObject(c.brush);
  c.pen = c.brush = nullptr;
  c.keyed = false;
}

// Compared field by field, with the face name as a string, because the bytes after the name's
// terminator may differ between equal fonts.
bool LogFontsEqual(const LOGFONTA& a, const LOGFONTA& b) {
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
         std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

/* Hands the brush to the platform in place of the pattern for one call. */
template <typename Draw>
OSErr FillWithPattern(const RGBColor* color, SInt16 code, Draw draw) {
  LOGBRUSH brush{};
  // A code that means no fill draws nothing and still counts as success.
  if (!GdiBrushForPattern(color, code, &brush)) return noErr;
  SetUseSpecialBrush(&brush, 1, 1);
  draw();
  if (DidCreateSpecialBrush()) ClearCurBrush(1);
  // The platform was given the address of a local record, so it is withdrawn before this function
  // returns.
  SetUseSpecialBrush(nullptr, 0, 0);
  return noErr;
}

}  // namespace

extern "C" {

Boolean GdiBrushForPattern(const RGBColor* color, SInt16 code, LOGBRUSH* brush) {
  // The sign is dropped and codes repeat every 8, except that -8 itself means the background
  // colour. So 10 and -10 both become -2, the backward diagonal hatch, while 8 becomes 0 and fills
  // nothing.
  const SInt16 reduced = code == kBackgroundFill ? kBackgroundFill : SInt16(-(std::abs(int(code)) % kPatternCycle));
  if (reduced == 0) return false;
  if (reduced == kBackgroundFill) {
    RGBColor back;
    GetBackColor(&back);
    *brush = LOGBRUSH{BS_SOLID, WPALRGB(&back), 0};
  } else if (reduced == -1) {
    *brush = LOGBRUSH{BS_SOLID, WPALRGB(color), 0};
  } else {
    *brush = LOGBRUSH{BS_HATCHED, WPALRGB(color), uintptr_t(kHatchOfCode[-reduced])};
  }
  return true;
}

void GdiFrameOvalOrPie(const Rect* r, const RGBColor* color, SInt16 mode, SInt16 penWidth) {
  HDC dc = ASI_GetCurrentDC();
  if (dc == nullptr) return;
  /* A printer's device units are not the screen's: the pen is as wide as
     the port's pen becomes on the device. */
  if (PrintingInProgress() && penWidth != 0) {
    PenSize(penWidth, penWidth);
    LONG width = penWidth, height = penWidth;
    GetXformPenSize(&width, &height);
    // The converted width goes into the key, so a circle of the same nominal width gets a new pen
    // when the device needs a different one.
    penWidth = SInt16(width);
  }
  const COLORREF colour = WPALRGB(color);
  const bool filled = mode == kCircleFilled || mode == kCircleRightHalfFilled;
  // Frame-only modes carry a null brush style in the key, and no brush is created for them.
  const CircleKey wanted{mode, PS_INSIDEFRAME, penWidth, colour, filled ? BS_SOLID : BS_NULL, colour, 0};
  Caches& c = Cache();
  if (!c.keyed || !(c.key == wanted)) {
    DropCircleObjects();
    c.pen = CreatePen(PS_INSIDEFRAME, penWidth, colour);
    if (filled && c.pen != nullptr) {
      const LOGBRUSH brush{BS_SOLID, colour, 0};
      c.brush = CreateBrushIndirect(&brush);
    }
    // If either object is missing, both are dropped and nothing is drawn. The cache is then
    // unkeyed, so the next call tries again.
    if (c.pen == nullptr || (filled && c.brush == nullptr)) {
      DropCircleObjects();
      return;
    }
    c.key = wanted;
    c.keyed = true;
  }
  const bool winMetafile = IsRecordingWinMetafile();
  HGDIOBJ oldPen = MetaSelectObject(dc, c.pen);
  // Only the fully filled mode fills the ellipse. The half-filled one gets the null brush here,
  // and its right half is painted by the pie below.
  HGDIOBJ oldBrush = MetaSelectObject(dc, mode == kCircleFilled ? c.brush : GetStockObject(NULL_BRUSH));
  const int oldMix = GetROP2(dc);
  // While a Windows metafile is recorded the copy mode is set whatever the context reports, and it
  // is not set back afterwards.
  const bool mixChanged = oldMix != R2_COPYPEN || winMetafile;
  if (mixChanged) SetROP2(dc, R2_COPYPEN);
  LONG left = r->left, top = r->top, right = r->right, bottom = r->bottom;
  XformXY(&left, &top);
  XformXY(&right, &bottom);
  Ellipse(dc, left, top, right, bottom);
  if (mode == kCircleRightHalfFilled && c.brush != nullptr) {
    HGDIOBJ previous = MetaSelectObject(dc, c.brush);
    // With left 10 and right 20 the middle is 16. GDI draws a pie counterclockwise by default, so
    // going from below the bottom to above the top covers the right half. In a metafile the end
    // point is x 15 at the top edge itself.
    const LONG middle = (left + right) / 2 + 1;
    const LONG endX = winMetafile ? right - (right - left) / 2 : middle;
    const LONG endY = winMetafile ? top : top - 1;
    Pie(dc, left, top, right, bottom, middle, bottom + 1, endX, endY);
    MetaSelectObject(dc, previous);
  }
  // The cached pen and brush must leave the context here, since a later call with another key
  // deletes them.
  MetaSelectObject(dc, oldPen);
  MetaSelectObject(dc, oldBrush);
  if (mixChanged && !winMetafile) SetROP2(dc, oldMix);
}

OSErr GdiFillRectWithPattern(const RGBColor* color, SInt16 code, const Rect* r) {
  return FillWithPattern(color, code, [&] { FillRect(r, &qd.black); });
}

OSErr GdiFillRoundRectWithPattern(const RGBColor* color, SInt16 code, const Rect* r, SInt16 ovalWidth, SInt16 ovalHeight) {
  return FillWithPattern(color, code, [&] { FillRoundRect(r, ovalWidth, ovalHeight, &qd.black); });
}

OSErr GdiPaintOvalWithPattern(const RGBColor* color, SInt16 code, const Rect* r) {
  return FillWithPattern(color, code, [&] { PaintOval(r); });
}

OSErr GdiFillOvalWithPattern(const RGBColor* color, SInt16 code, const Rect* r) {
  return FillWithPattern(color, code, [&] { FillOval(r, &qd.black); });
}

OSErr GdiPaintArcWithPattern(const RGBColor* color, SInt16 code, const Rect* r, SInt16 start, SInt16 arc) {
  return FillWithPattern(color, code, [&] { PaintArc(r, start, arc); });
}

OSErr GdiFillRgnWithPattern(const RGBColor* color, SInt16 code, RgnHandle rgn) {
  return FillWithPattern(color, code, [&] { FillRgn(rgn, &qd.black); });
}

OSErr GdiFillPolyWithPattern(const RGBColor* color, SInt16 code, PolyHandle poly) {
  return FillWithPattern(color, code, [&] { FillPoly(poly, &qd.black); });
}

OSErr GdiFillArcWithPattern(const RGBColor* color, SInt16 code, const Rect* r, SInt16 start, SInt16 arc) {
  return FillWithPattern(color, code, [&] { FillArc(r, start, arc, &qd.black); });
}

OSErr BeginBoundTextOutput(void) {
  XformUpdate();
  SetTextAttributes(1);
  return noErr;
}

// Draws the text as well as selecting the font. The escapement is in tenths of a degree, as GDI
// counts it, and is part of the record compared with the cached one, so each change of angle makes
// a new font.
OSErr SelectRotatedTextFont(HDC dc, const char* text, SInt32 length, SInt32 escapement, GrafPtr) {
  LOGFONTA wanted{};
  if (ASI_GetBindTextAttributesHFONT(&wanted) == nullptr) return OSErr(GetLastError());
  wanted.lfEscapement = escapement;
  wanted.lfQuality = PROOF_QUALITY;
  Caches& c = Cache();
  if (c.rotated != nullptr && !LogFontsEqual(c.rotatedRecord, wanted)) DeleteRotatedTextFont();
  HGDIOBJ previous = nullptr;
  if (c.rotated == nullptr) {
    c.rotated = CreateFontIndirectA(&wanted);
    if (c.rotated == nullptr) return OSErr(GetLastError());
    // Recorded only after the font exists, so the record describes the live font.
    c.rotatedRecord = wanted;
    previous = SelectObject(dc, c.rotated);
  } else {
    previous = MetaSelectObject(dc, c.rotated);
  }
  SetBkMode(dc, TRANSPARENT);
  OSErr status = noErr;
  if (!TextOutMacChars(dc, 0, 0, text, length)) status = OSErr(GetLastError());
  // Put back whether or not the text was drawn; the cache keeps the font for the next call.
  MetaSelectObject(dc, previous);
  return status;
}

/* Macintosh characters to the Windows set (CR and LF dropped), in a buffer
   of twice the length: on the stack below 1024 bytes, else allocated. */
BOOL TextOutMacChars(HDC dc, int x, int y, const char* text, SInt32 length) {
  if (length <= 0) return TextOutA(dc, x, y, text, 0);
  const long bytes = long(length) * 2;
  char onStack[kStackTextLimit];
  char* buffer = onStack;
  Ptr allocated = nullptr;
  // 511 characters need 1022 bytes and fit on the stack; 512 need 1024 and are allocated.
  if (bytes >= kStackTextLimit) {
    allocated = NiceNewPtr(Size(bytes));
    if (allocated == nullptr) return false;
    buffer = allocated;
  }
  const long converted = ASI_MacToAnsiBuf(text, buffer, length, kCharsetFlags);
  const BOOL drawn = TextOutA(dc, x, y, buffer, int(converted));
  if (allocated != nullptr) DisposePtr(allocated);
  return drawn;
}

// Turns the point about the centre by an angle in tenths of a degree. With centre 100, 100, point
// h 110, v 100 and angle 900, dx is 10 and dy 0, which gives h 100, v 90: counterclockwise on a
// screen whose v grows downwards.
void RotatePointAboutCentre(RotationRecord* r) {
  // An angle of -1 says that sine and cosine are already worked out. A caller can turn many points
  // with one record and must set the angle again only to change it.
  if (r->angle != -1) {
    const double radians = r->angle * 3.14159265359 / 1800;
    r->sine = std::sin(radians);
    r->cosine = std::cos(radians);
    r->angle = -1;
  }
  r->dx = r->point.h - r->centre.h;
  r->dy = r->point.v - r->centre.v;
  r->result.h = SInt16(std::trunc(r->cosine * r->dx + r->dy * r->sine + r->centre.h + 0.5));
  r->result.v = SInt16(std::trunc(r->dy * r->cosine + r->centre.v - r->dx * r->sine + 0.5));
}

// Drops the circle pen and brush only; the rotated font has its own call below.
OSErr DeleteCachedGdiObjects(void) {
  DropCircleObjects();
  return noErr;
}

void DeleteRotatedTextFont(void) {
  Caches& c = Cache();
  if (c.rotated != nullptr) DeleteObject(c.rotated);
  c.rotated = nullptr;
  c.rotatedRecord.lfFaceName[0] = '\0';
}

// Lends the handles without giving them up: the cache still owns them and deletes them when the
// key or font changes. Each pointer may be null.
void GdiCachedObjects(HPEN* pen, HBRUSH* brush, HFONT* rotatedFont) {
  if (pen != nullptr) *pen = Cache().pen;
  if (brush != nullptr) *brush = Cache().brush;
  if (rotatedFont != nullptr) *rotatedFont = Cache().rotated;
}

Boolean ChooseFontWithDialog(FontStyleRecord* style, GrafPtr port, UInt32 flags) {
  // The port is set first because the dialog call below takes its device context from the current
  // port.
  if (port != nullptr) SetPort(port);
  (void)BeginBoundTextOutput();
  Str255 name = {0};
  // Switched on around the dialog and off again on both outcomes, so the two calls stay paired.
  NestImmediateWindowUpdates(kTrue);
  const Boolean chosen = ChooseFontDialog(style, name, ASI_GetCurrentDC(), flags);
  NestImmediateWindowUpdates(kFalse);
  return chosen;
}

// Returns what SetTextAlign returns, the earlier alignment, so a caller can restore it.
UINT SetTextAlignment(HDC dc, UInt8 updatePosition) {
  return SetTextAlign(dc, TA_BASELINE | (updatePosition != 0 ? TA_UPDATECP : TA_NOUPDATECP));
}

Boolean ChooseFontDialog(FontStyleRecord* style, StringPtr name, HDC dc, UInt32 flags) {
  LOGFONTA font{};
  bool initial = false;
  // Bit 0x01 starts the dialog from the given style; otherwise the font selected in the device
  // context is used, if there is one. Where neither yields a font the dialog is not told to
  // initialise from the record.
  if ((flags & 0x01) != 0) {
    initial = LoadEnumLogFont(style->font, style->face, style->size, &font) != 0;
  } else if (dc != nullptr) {
    initial = GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font) == int(sizeof font);
  }
  CHOOSEFONTA cf{};
  cf.lStructSize = kChooseFontStatedSize;
  cf.lpLogFont = &font;
  cf.Flags = kFontDialogFlags | (initial ? CF_INITTOLOGFONTSTRUCT : 0);
  // The same flags travel to the hook, which reads the bits from 0x02 to 0x80 to hide or disable
  // controls.
  cf.lCustData = LPARAM(flags);
  cf.lpfnHook = ChooseFontHook;
  cf.nFontType = SCREEN_FONTTYPE;
  name[0] = 0;
  // On cancel or failure the style is untouched and the name is empty.
  if (!ChooseFontA(&cf)) return false;
  ASI_CopyCtoP(font.lfFaceName, name);
  int16_t number = 0;
  // The chosen face name is turned into a font number and the name is read back from that number,
  // so the two agree.
  GetFNum(name, &number);
  GetFontName(number, name);
  style->font = number;
  // A weight of 700 or more counts as bold.
  style->face = UInt8((font.lfWeight >= kBoldWeight ? bold : 0) | (font.lfItalic ? italic : 0) |
                      (font.lfUnderline ? underline : 0));
  // The dialog reports tenths of a point, and the division drops the fraction: 125 becomes 12.
  style->size = SInt16(cf.iPointSize / 10);
  return true;
}

}  // extern "C"

/* The data sets' code page of a font (the data layer reaches it through
   the drawing hooks). */
extern "C" OSErr DataSetCodePageFont(SInt16 font, SInt16 size, SInt16* codePage) {
  *codePage = 0;
  LOGFONTA logical{};
  OSErr status = MacFont2LogFont(font, 0, size, &logical);
  if (status != noErr) return status;
  // On a Japanese system the font's character set decides: 128 and above gives 932, anything lower
  // 1252. Elsewhere the font plays no part beyond the lookup having to succeed, and a setting
  // chooses between 10000 and 1252.
  if (GetScriptManagerVariable(smSysScript) == smJapanese) {
    *codePage = logical.lfCharSet >= kDoubleByteCharsets ? kJapaneseCodePage : kWindowsCodePage;
  } else {
    *codePage = ASI_SystemValue(0, kMacCharsSetting, 0) != 0 ? kMacCodePage : kWindowsCodePage;
  }
  return noErr;
}
