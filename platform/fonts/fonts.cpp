/*
** Font Manager: classic font names and numbers, their installed families
** found through fontconfig, and strikes of 1-bit glyphs rendered by
** FreeType at 72 logical pixels per inch.
**
** Font 1 (the application font) and the small system font stand for Geneva;
** an unknown number falls back to the application font so that text is
** never lost. Bold and italic pick the family's own bold and italic faces;
** outline and shadow are drawn from the plain glyph (its one-pixel ring, and
** the ring again one pixel down and right) and widen each advance by one and
** two pixels. Strikes are built on first use and kept for the process, with
** their advances but not their ink: each glyph is rendered when it is first
** drawn. The glyph cache is not shared between threads (drawing happens on
** one).
*/
#include "platform/fonts/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "platform/text/macroman.h"
#include "platform/text/pascal.h"

namespace nbfont {

namespace {

constexpr int16_t kDefaultSize = 12;
constexpr int16_t kMaxSize = 1000;
constexpr int kDpi = 72;
constexpr int16_t kBoldBit = 1, kItalicBit = 2, kOutlineBit = 8, kShadowBit = 16;

struct FontEntry {
  int16_t number;
  const char* name;
  const char* family;
};

/* The classic names, their numbers, and the installed family each shows as.
   Kept in docs/platform.md as well. */
constexpr FontEntry kFonts[] = {
    {kSystemFont, "Chicago", "DejaVu Sans"},
    {kNewYork, "New York", "DejaVu Serif"},
    {kGeneva, "Geneva", "DejaVu Sans"},
    {kMonaco, "Monaco", "DejaVu Sans Mono"},
    {kTimes, "Times", "Liberation Serif"},
    {kHelvetica, "Helvetica", "Liberation Sans"},
    {kCourier, "Courier", "Liberation Mono"},
    {kSymbol, "Symbol", "DejaVu Sans"},
};


const FontEntry& EntryOf(int16_t fontNum) {
  if (fontNum == kApplFont || fontNum == kSmallSystemFont) fontNum = kGeneva;
  for (const FontEntry& e : kFonts)
    if (e.number == fontNum) return e;
  return EntryOf(kGeneva);
}

class Library {
 public:
  ~Library() {
    faces_.clear();
    if (library_) FT_Done_FreeType(library_);
    /* fontconfig keeps its configuration and caches until told to let go. */
    if (fontconfigStarted_) FcFini();
  }

  FT_Face Face(const char* family, bool isBold, bool isItalic) {
    auto key = std::make_tuple(std::string(family), isBold, isItalic);
    auto it = faces_.find(key);
    if (it != faces_.end()) return it->second.get();
    FT_Face face = Open(family, isBold, isItalic);
    faces_.emplace(key, FacePtr(face));
    return face;
  }

 private:
  struct FaceDeleter {
    void operator()(FT_Face f) const {
      if (f) FT_Done_Face(f);
    }
  };
  using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

  FT_Face Open(const char* family, bool isBold, bool isItalic) {
    if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) return nullptr;
    if (!fontconfigStarted_ && !FcInit()) return nullptr;
    fontconfigStarted_ = true;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, isBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, isItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FT_Face face = nullptr;
    if (match) {
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (FT_New_Face(library_, reinterpret_cast<const char*>(file), index, &face) != 0)
          face = nullptr;
      }
      FcPatternDestroy(match);
    }
    return face;
  }

  FT_Library library_ = nullptr;
  bool fontconfigStarted_ = false;
  std::map<std::tuple<std::string, bool, bool>, FacePtr> faces_;
};

Library& TheLibrary() {
  static Library library;
  return library;
}

/* Grows a glyph's ink into its outline or shadow: the pixels next to ink
   that are not ink, plus for shadow that ring again one pixel down-right. */
void Stylize(Glyph* g, bool withShadow) {
  int32_t extra = withShadow ? 3 : 2;
  int32_t w = g->width + extra, h = g->height + extra;
  std::vector<uint8_t> ink(size_t(w) * size_t(h), 0), ring(ink.size(), 0);
  for (int32_t y = 0; y < g->height; ++y)
    for (int32_t x = 0; x < g->width; ++x)
      if ((g->bits[size_t(y) * size_t(g->pitch) + size_t(x >> 3)] >> (7 - (x & 7))) & 1)
        ink[size_t(y + 1) * size_t(w) + size_t(x + 1)] = 1;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (ink[size_t(y) * size_t(w) + size_t(x)]) continue;
      bool near = false;
      for (int32_t dy = -1; dy <= 1 && !near; ++dy)
        for (int32_t dx = -1; dx <= 1 && !near; ++dx) {
          int32_t nx = x + dx, ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < w && ny < h && ink[size_t(ny) * size_t(w) + size_t(nx)])
            near = true;
        }
      ring[size_t(y) * size_t(w) + size_t(x)] = near;
    }
  if (withShadow) {
    for (int32_t y = h - 1; y >= 1; --y)
      for (int32_t x = w - 1; x >= 1; --x)
        if (ring[size_t(y - 1) * size_t(w) + size_t(x - 1)] == 1 && !ink[size_t(y) * size_t(w) + size_t(x)])
          ring[size_t(y) * size_t(w) + size_t(x)] |= 2;
  }
  g->pitch = (w + 7) / 8;
  g->bits.assign(size_t(g->pitch) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (ring[size_t(y) * size_t(w) + size_t(x)])
        g->bits[size_t(y) * size_t(g->pitch) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
  g->width = int16_t(w);
  g->height = int16_t(h);
  g->left = int16_t(g->left - 1);
  g->top = int16_t(g->top + 1);
  g->advance = int16_t(g->advance + (withShadow ? 2 : 1));
}

/* The advance a glyph will have once rendered: the hinted outline's, widened
   as Stylize widens it. Loading without rendering costs little at any size. */
int16_t GlyphAdvance(FT_Face face, char32_t ch, int16_t style) {
  if (ch == 0) return 0;
  FT_UInt index = FT_Get_Char_Index(face, FT_ULong(ch));
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) return 0;
  const int16_t advance = int16_t((face->glyph->advance.x + 32) >> 6);
  if (style & kShadowBit) return int16_t(advance + 2);
  if (style & kOutlineBit) return int16_t(advance + 1);
  return advance;
}

void LoadGlyph(FT_Face face, char32_t ch, int16_t style, Glyph* g) {
  if (ch == 0) return;
  FT_UInt index = FT_Get_Char_Index(face, FT_ULong(ch));
  if (index == 0) return;
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return;
  FT_GlyphSlot slot = face->glyph;
  g->advance = int16_t((slot->advance.x + 32) >> 6);
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.width > 0 && bm.rows > 0) {
    g->left = int16_t(slot->bitmap_left);
    g->top = int16_t(slot->bitmap_top);
    g->width = int16_t(bm.width);
    g->height = int16_t(bm.rows);
    int32_t stride = std::abs(bm.pitch);
    g->pitch = int32_t((bm.width + 7) / 8);
    g->bits.resize(size_t(g->pitch) * bm.rows);
    for (unsigned y = 0; y < bm.rows; ++y)
      std::memcpy(&g->bits[size_t(y) * size_t(g->pitch)], bm.buffer + size_t(y) * size_t(stride),
                  size_t(g->pitch));
  }
  if (style & (kOutlineBit | kShadowBit)) Stylize(g, style & kShadowBit);
}

}  // namespace

char32_t CharacterOf(int16_t fontNum, uint8_t byte) {
  if (EntryOf(fontNum).number == kSymbol) return SymbolToUnicode(byte);
  if (byte < 0x20 || byte == 0x7F) return 0;
  return nbtext::MacRomanToUnicode(byte);
}

const Strike* GetStrike(int16_t fontNum, int16_t face, int16_t size) {
  static std::map<std::tuple<int16_t, int16_t, int16_t>, std::unique_ptr<Strike>> strikes;
  const FontEntry& entry = EntryOf(fontNum);
  if (size <= 0) size = kDefaultSize;
  size = std::min(size, kMaxSize);
  int16_t style = int16_t(face & (kBoldBit | kItalicBit | kOutlineBit | kShadowBit));
  auto key = std::make_tuple(entry.number, style, size);
  auto it = strikes.find(key);
  if (it != strikes.end()) return it->second.get();
  FT_Face ftFace = TheLibrary().Face(entry.family, style & kBoldBit, style & kItalicBit);
  if (ftFace == nullptr || FT_Set_Char_Size(ftFace, 0, FT_F26Dot6(size) * 64, kDpi, kDpi) != 0) {
    strikes.emplace(key, nullptr);
    return nullptr;
  }
  auto strike = std::make_unique<Strike>();
  const FT_Size_Metrics& m = ftFace->size->metrics;
  strike->ascent = int16_t((m.ascender + 63) >> 6);
  strike->descent = int16_t((-m.descender + 63) >> 6);
  int32_t height = int32_t((m.height + 63) >> 6);
  strike->leading = int16_t(std::max(0, height - strike->ascent - strike->descent));
  strike->fontNumber = entry.number;
  strike->style = style;
  strike->size = size;
  for (int c = 0; c < 256; ++c) {
    strike->glyphs[c].advance = GlyphAdvance(ftFace, CharacterOf(entry.number, uint8_t(c)), style);
    strike->widMax = std::max(strike->widMax, strike->glyphs[c].advance);
  }
  if (style & kShadowBit) strike->descent = int16_t(strike->descent + 2);
  else if (style & kOutlineBit) strike->descent = int16_t(strike->descent + 1);
  const Strike* result = strike.get();
  strikes.emplace(key, std::move(strike));
  return result;
}

const Glyph& StrikeGlyph(const Strike* strike, uint8_t byte) {
  Glyph& g = strike->glyphs[byte];
  if (strike->inked[byte]) return g;
  strike->inked[byte] = true;
  const int16_t advance = g.advance;
  const FontEntry& entry = EntryOf(strike->fontNumber);
  FT_Face ftFace = TheLibrary().Face(entry.family, strike->style & kBoldBit, strike->style & kItalicBit);
  if (ftFace == nullptr || FT_Set_Char_Size(ftFace, 0, FT_F26Dot6(strike->size) * 64, kDpi, kDpi) != 0) return g;
  LoadGlyph(ftFace, CharacterOf(strike->fontNumber, byte), strike->style, &g);
  /* Measuring already answered with this advance: it stays what was measured. */
  g.advance = advance;
  return g;
}

std::vector<std::string> KnownFontNames() {
  std::vector<std::string> names;
  for (const FontEntry& e : kFonts) names.emplace_back(e.name);
  return names;
}

}  // namespace nbfont

using namespace nbfont;

extern "C" {

void InitFonts(void) {}

void GetFNum(ConstStr255Param name, int16_t* familyID) {
  *familyID = 0;
  if (name == nullptr) return;
  std::string wanted(reinterpret_cast<const char*>(name + 1), name[0]);
  for (const FontEntry& e : kFonts) {
    std::string known = e.name;
    if (known.size() == wanted.size() &&
        std::equal(known.begin(), known.end(), wanted.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      *familyID = e.number;
      return;
    }
  }
}

void GetFontName(int16_t familyID, Str255 name) {
  name[0] = 0;
  if (familyID == kApplFont) familyID = kGeneva;
  for (const FontEntry& e : kFonts) {
    if (e.number != familyID) continue;
    CopyCStringToPascal(e.name, name);
    return;
  }
}

Boolean RealFont(int16_t fontNum, int16_t size) {
  Str255 name;
  GetFontName(fontNum, name);
  return name[0] > 0 && size > 0 && GetStrike(fontNum, 0, size) != nullptr;
}

int16_t GetDefFontSize(void) { return kDefaultSize; }
int16_t GetAppFont(void) { return kGeneva; }

}  // extern "C"
