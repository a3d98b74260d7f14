/*
** The Font Manager and the glyph source behind QuickDraw text. Classic font
** names and numbers map to installed families through fontconfig; glyphs
** come from FreeType at 72 logical pixels per inch, rendered 1-bit with
** hinting, and every advance is a whole pixel. Drawing and measuring read
** the same cached strike, which is why the pen always moves by TextWidth.
**
** Text is Mac Roman; the Symbol font reads its bytes through the Symbol
** encoding instead. A byte whose character the font lacks has no ink and
** no width.
*/
#ifndef NB_PLATFORM_FONTS_H
#define NB_PLATFORM_FONTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace nbfont {

enum : int16_t {
  kSystemFont = 0,
  kApplFont = 1,
  kNewYork = 2,
  kGeneva = 3,
  kMonaco = 4,
  kTimes = 20,
  kHelvetica = 21,
  kCourier = 22,
  kSymbol = 23,
  kSmallSystemFont = -3,
};

struct Glyph {
  int16_t advance = 0;
  int16_t left = 0;   /* ink origin relative to the pen */
  int16_t top = 0;    /* rows of ink above the baseline */
  int16_t width = 0;
  int16_t height = 0;
  int32_t pitch = 0;  /* bytes per row of `bits` */
  std::vector<uint8_t> bits; /* 1 bit a pixel, most significant bit leftmost */
};

/* One font, face and size: metrics and the 256 glyphs of its byte values.
   Metrics and every advance are there from the start; a glyph's ink is
   rendered the first time StrikeGlyph is asked for it, since a large styled
   strike costs seconds to render whole and measuring needs none of it. */
struct Strike {
  int16_t ascent = 0;
  int16_t descent = 0;
  int16_t widMax = 0;
  int16_t leading = 0;
  int16_t fontNumber = 0;
  int16_t style = 0;
  int16_t size = 0;
  mutable bool inked[256] = {};
  mutable Glyph glyphs[256];
};

/* The strike of a font number, face bits and size (0 = the default 12);
   null when no installed family answers for it. */
const Strike* GetStrike(int16_t fontNum, int16_t face, int16_t size);

/* A glyph of the strike with its ink, rendered on first use. */
const Glyph& StrikeGlyph(const Strike* strike, uint8_t byte);

/* The Unicode character a font shows for a byte (0 when none). */
char32_t CharacterOf(int16_t fontNum, uint8_t byte);

/* The Unicode character of a byte of the Symbol font (0 when none). */
char32_t SymbolToUnicode(uint8_t byte);

/* The names the Font Manager knows, in font-number order, for font menus. */
std::vector<std::string> KnownFontNames();

}  // namespace nbfont

extern "C" {

void InitFonts(void);
void GetFNum(ConstStr255Param name, int16_t* familyID);
void GetFontName(int16_t familyID, Str255 name);
Boolean RealFont(int16_t fontNum, int16_t size);
int16_t GetDefFontSize(void);
int16_t GetAppFont(void);
int16_t LMGetApFontID(void);
int16_t LMGetSysFontFam(void);
void LMSetSysFontFam(int16_t value);

}  // extern "C"

#endif
