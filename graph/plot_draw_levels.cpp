/*
** Styles for the levels of a split variable. Level l's style is kept in
** the innard's index table under the key l, so a level keeps its look
** across redraws and a legend rebuild; a level the table does not know
** starts from level 1's style (the base) or, for level 1, from the
** default style, and then gets the next marker or fill pattern and the
** next colour not yet used, as the graph class's variation mode says.
**
** The graph class settings are read at fixed offsets of their handle,
** every read checked against the handle's size; without settings the
** defaults are a plain black style.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "data_variables.h"
#include "graph/plot_draw_internal.h"
#include "graphs.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "view_set.h"

namespace {

/* The settings bytes the series defaults need. */
constexpr Size kSettingsNeeded = Size(kGraphSetVariation) + 4;

// Any value other than these two varies both marker or pattern and colour, since Vary tests for
// each of them separately.
constexpr UInt32 kVaryMarkersOnly = 0;
constexpr UInt32 kVaryColorsOnly = 1;
// Not the same as 0, which DrawBarOutline takes as no fill at all.
constexpr SInt16 kPlainFillPattern = -1;
constexpr Fixed kDefaultCapWidth = 2 << 16;

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// What the series defaults offer to choose from. The marker size 0x00038000 is 3.5 in fixed point,
// which DrawPlotSymbol turns into a full size of 7.
struct Series {
  SInt16 patterns[kSeriesCount] = {};
  UInt32 kinds[kSeriesCount] = {};
  RGBColor colors[kSeriesCount] = {};
  Fixed markerSize = 0x00038000;
  UInt32 variation = kVaryColorsOnly;
};

// Fills in the plain defaults first, so that missing or short settings still give a complete
// series.
Series ReadSeries() {
  Series s;
  for (int i = 0; i < kSeriesCount; ++i) {
    s.patterns[i] = kPlainFillPattern;
    s.kinds[i] = UInt32(kMarkerFilledCircle);
    s.colors[i] = kBlack;
  }
  Handle h = GraphGetClassSettings();
  // This one test covers the reads below. A field that ends beyond the variation would need a
  // larger kSettingsNeeded.
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < kSettingsNeeded) return s;
  /* The settings hold their fields as little-endian bytes. */
  const UInt8* at = reinterpret_cast<const UInt8*>(*h);
  // Patterns take 2 bytes, symbols 4 and colours 6, being three 16-bit parts; colour 2 thus starts
  // 12 bytes into its array. The pointer leads straight into the handle's block, so nothing in
  // this loop may move memory.
  for (int i = 0; i < kSeriesCount; ++i) {
    s.patterns[i] = nble::GetI16(at + kGraphSetPatterns + 2 * i);
    s.kinds[i] = nble::GetU32(at + kGraphSetSymbols + 4 * i);
    const UInt8* c = at + kGraphSetColors + 6 * i;
    s.colors[i] = RGBColor{nble::GetU16(c), nble::GetU16(c + 2), nble::GetU16(c + 4)};
  }
  s.markerSize = Fixed(nble::GetI32(at + kGraphSetSymbolSize));
  s.variation = nble::GetU32(at + kGraphSetVariation);
  return s;
}

struct ViewPen {
  RGBColor penColor = kBlack;
  Fixed penWidth = 1 << 16;
  SInt16 penPattern = 1;
  RGBColor fillColor = kWhite;
};

// View 0, or one that is not found, gives the defaults of ViewPen: a black pen of width 1 and a
// white fill.
ViewPen ReadViewPen(ObjectID view) {
  ViewPen pen;
  const ViewRecord* v = view != 0 ? GetViewPtrFromId(view) : nullptr;
  if (v == nullptr) return pen;
  pen.penColor = v->penColor;
  pen.penWidth = v->penWidth;
  pen.penPattern = v->penPattern;
  pen.fillColor = v->fillColor;
  return pen;
}

// A failed message gives width 0, which AssignLevelStyles then refuses as too small for any style.
SInt32 IndexValueWidth(ObjectID index) {
  IndexWordMessage m{};
  m.header.target = index;
  m.header.code = kIndexGetValueWidth;
  return OMSendMessage(&m.header) == kOMDone ? m.value : 0;
}

/* What one style kind needs of the shared loop. */
template <typename Style>
struct LevelKind;

// For fills, used points to the 6-byte pattern set, not to the 32-bit marker mask of the symbol
// kinds.
template <>
struct LevelKind<FillStyle> {
  static constexpr UInt32 kKind = kLevelFillStyle;
  static void Default(ObjectID view, FillStyle* s) { DefaultFillStyle(view, s); }
  static void Vary(FillStyle* s, void* used, UsedColorList* colors, const Series& series) {
    if (series.variation != kVaryColorsOnly) s->fillPattern = NextFreeFillPattern(static_cast<UInt8*>(used), series.patterns);
    // Levels told apart by colour alone all get the plain pattern, whatever pattern their base
    // had.
    if (series.variation == kVaryColorsOnly) s->fillPattern = kPlainFillPattern;
    if (series.variation != kVaryMarkersOnly) NextFreeColor(&s->fillColor, colors, series.colors);
  }
  static void MarkUsed(const FillStyle& s, void* used, UsedColorList* colors) {
    nbplot::MarkPatternUsed(static_cast<UInt8*>(used), s.fillPattern);
    ColorListAdd(colors, &s.fillColor);
  }
};

// These overloads find the marker part of each style, so that one SymbolKind template serves all
// three.
SymbolStyle& SymbolOf(SymbolStyle& s) { return s; }
SymbolStyle& SymbolOf(SymbolLineStyle& s) { return s.symbol; }
SymbolStyle& SymbolOf(SymbolFillStyle& s) { return s.symbol; }
const SymbolStyle& SymbolOf(const SymbolStyle& s) { return s; }
const SymbolStyle& SymbolOf(const SymbolLineStyle& s) { return s.symbol; }
const SymbolStyle& SymbolOf(const SymbolFillStyle& s) { return s.symbol; }

template <typename Style, UInt32 Kind, void (*Make)(ObjectID, Style*)>
struct SymbolKind {
  static constexpr UInt32 kKind = Kind;
  static void Default(ObjectID view, Style* s) { Make(view, s); }
  // Changes the marker and its colour only. The line or fill part of a combined style stays as the
  // base gave it.
  static void Vary(Style* s, void* used, UsedColorList* colors, const Series& series) {
    SymbolStyle& symbol = SymbolOf(*s);
    if (series.variation != kVaryColorsOnly)
      symbol.kind = SInt32(NextFreeSymbolKind(static_cast<UInt32*>(used), series.kinds));
    if (series.variation != kVaryMarkersOnly) NextFreeColor(&symbol.color, colors, series.colors);
  }
  // Each kind takes one bit: kind 5 sets bit 5, which is 32. The mask with 31 keeps the shift
  // within the word, so kinds 32 apart would share a bit.
  static void MarkUsed(const Style& s, void* used, UsedColorList* colors) {
    const SymbolStyle& symbol = SymbolOf(s);
    *static_cast<UInt32*>(used) |= 1u << (UInt32(symbol.kind) & 31);
    ColorListAdd(colors, &symbol.color);
  }
};

template <>
struct LevelKind<SymbolStyle> : SymbolKind<SymbolStyle, kLevelSymbolStyle, DefaultSymbolStyle> {};
template <>
struct LevelKind<SymbolLineStyle> : SymbolKind<SymbolLineStyle, kLevelSymbolLineStyle, DefaultSymbolLineStyle> {};
template <>
struct LevelKind<SymbolFillStyle> : SymbolKind<SymbolFillStyle, kLevelSymbolFillStyle, DefaultSymbolFillStyle> {};

/* The stored entry at a 1-based position when it holds this kind. */
template <typename Style>
bool StoredEntry(Handle list, SInt16 position, Style* style) {
  LevelStyleListHeader header;
  std::memcpy(&header, *list, sizeof header);
  // Position 1 lies directly behind the header and position 3 two entries further on. CountUse
  // gives positions from 1 up, so the offset never falls inside the header.
  const Size at = Size(sizeof header) + Size(sizeof(LevelStyleEntry)) * (position - 1);
  // The stored count alone is not enough: the handle must also be long enough to hold the whole
  // entry.
  if (position > header.storedCount || at + Size(sizeof(LevelStyleEntry)) > GetHandleSize(list)) return false;
  LevelStyleEntry entry;
  std::memcpy(&entry, *list + at, sizeof entry);
  // An entry of another style kind counts as not stored, and the caller's style is left untouched.
  if (entry.kind != LevelKind<Style>::kKind) return false;
  std::memcpy(style, entry.style, sizeof *style);
  return true;
}

/* Increments the used count; false when the list is not a list. */
bool CountUse(Handle list, SInt16* position) {
  if (list == nullptr || *list == nullptr || GetHandleSize(list) < Size(sizeof(LevelStyleListHeader))) return false;
  LevelStyleListHeader header;
  std::memcpy(&header, *list, sizeof header);
  // A negative count starts again from 0. The count lives in the list, so a later call goes on
  // where the last one stopped: with 3 used, the next level gets position 4. It rises even if no
  // entry is stored at that position.
  header.usedCount = SInt16(std::max<SInt16>(header.usedCount, 0) + 1);
  std::memcpy(*list, &header, sizeof header);
  *position = header.usedCount;
  return true;
}

template <typename Style>
OSErr AssignLevelStyles(ObjectID view, SInt16 n, ObjectID index, void* used, UsedColorList* colors, Handle list) {
  // The used set and the colour list belong to the caller and carry over from call to call, so
  // several groups of levels can avoid each other's looks.
  if (used == nullptr || colors == nullptr) return paramErr;
  const SInt32 width = IndexValueWidth(index);
  // The value buffer is as wide as the index's values. A narrower one could not take the style
  // copied into it below; in a wider one the remaining bytes stay zero.
  if (width < SInt32(sizeof(Style))) return paramErr;
  const Series series = ReadSeries();
  std::vector<UInt8> value(size_t(width), 0);
  Handle key = NewHandle(sizeof(SInt32));
  if (key == nullptr) return memFullErr;
  Style base{};
  OSErr result = noErr;
  // With n of 0 or less no level is handled and the result is noErr.
  for (SInt32 level = 1; level <= n; ++level) {
    Style style{};
    SInt16 position = 0;
    // Called once for every level, before the index is looked at, so that levels and list
    // positions stay in step.
    const bool listed = CountUse(list, &position);
    std::memcpy(*key, &level, sizeof level);
    // A stored entry wins over the index and is taken as it stands, without Vary. From level 1 it
    // also becomes the base for the levels after it.
    if (listed && StoredEntry(list, position, &style)) {
      if (level == 1) base = style;
    } else {
      std::fill(value.begin(), value.end(), 0);
      if (LookUpDBVarIndex(index, key, value.data()) != noErr) {
        if (level == 1) LevelKind<Style>::Default(view, &base);
        // A copy, so that Vary changes this level's style and leaves the base as it is for the
        // next ones.
        style = base;
      } else {
        std::memcpy(&style, value.data(), sizeof style);
        if (level == 1) base = style;
      }
      LevelKind<Style>::Vary(&style, used, colors, series);
    }
    std::fill(value.begin(), value.end(), 0);
    std::memcpy(value.data(), &style, sizeof style);
    // Styles from the list are written as well, which brings the index into line with the list. On
    // failure the levels already written stay in the index, and the break still leads to the
    // disposal of the key.
    if (InsertIntoDBVarIndex(index, key, value.data()) != noErr) {
      result = ioErr;
      break;
    }
    // Must come before the next level is handled, since its search for a free marker, pattern or
    // colour relies on these marks. List entries are marked too, so varied levels keep clear of
    // them.
    LevelKind<Style>::MarkUsed(style, used, colors);
  }
  DisposeHandle(key);
  return result;
}

}  // namespace

extern "C" {

void DefaultLineStyle(ObjectID view, LineStyle* style) {
  const ViewPen pen = ReadViewPen(view);
  MakeLineStyle(&pen.penColor, pen.penWidth, pen.penPattern, style);
}

// The outline comes from the view's pen, the fill colour from the view and the fill pattern from
// the first series entry.
void DefaultFillStyle(ObjectID view, FillStyle* style) {
  const ViewPen pen = ReadViewPen(view);
  const Series series = ReadSeries();
  *style = FillStyle{pen.penColor, pen.penPattern, pen.penWidth, pen.fillColor, series.patterns[0]};
}

// When only markers vary, the colour is the view's pen colour; otherwise it is the first series
// colour.
void DefaultSymbolStyle(ObjectID view, SymbolStyle* style) {
  const Series series = ReadSeries();
  const RGBColor color = series.variation != kVaryMarkersOnly ? series.colors[0] : ReadViewPen(view).penColor;
  *style = SymbolStyle{SInt32(series.kinds[0]), series.markerSize, color};
}

// The marker may take a series colour, but the line always follows the view's pen, so the two can
// differ.
void DefaultSymbolLineStyle(ObjectID view, SymbolLineStyle* style) {
  DefaultSymbolStyle(view, &style->symbol);
  LineStyle line;
  DefaultLineStyle(view, &line);
  style->lineColor = line.color;
  style->lineWidth = line.width;
  style->linePattern = line.pattern;
}

void DefaultSymbolFillStyle(ObjectID view, SymbolFillStyle* style) {
  DefaultSymbolStyle(view, &style->symbol);
  DefaultFillStyle(view, &style->fill);
}

// Both caps are on, with a cap width of 2.0 in fixed point.
void DefaultErrorBarStyle(ObjectID view, ErrorBarStyle* style) {
  DefaultLineStyle(view, &style->line);
  style->capWidth = kDefaultCapWidth;
  style->capFirst = 1;
  style->capSecond = 1;
}

// The shared template takes the used set as an untyped pointer. These typed entry points are what
// pairs each style with the right set: 6 bytes of patterns for fills, one 32-bit mask for markers.
OSErr AssignLevelFillStyles(ObjectID view, SInt16 n, ObjectID index, UInt8 usedPatterns[6], UsedColorList* colors,
                            Handle list) {
  return AssignLevelStyles<FillStyle>(view, n, index, usedPatterns, colors, list);
}

OSErr AssignLevelSymbolStyles(ObjectID view, SInt16 n, ObjectID index, UInt32* usedMarkers, UsedColorList* colors,
                              Handle list) {
  return AssignLevelStyles<SymbolStyle>(view, n, index, usedMarkers, colors, list);
}

OSErr AssignLevelSymbolLineStyles(ObjectID view, SInt16 n, ObjectID index, UInt32* usedMarkers,
                                  UsedColorList* colors, Handle list) {
  return AssignLevelStyles<SymbolLineStyle>(view, n, index, usedMarkers, colors, list);
}

// Takes the marker mask and no pattern set, because only the symbol part is varied here.
OSErr AssignLevelSymbolFillStyles(ObjectID view, SInt16 n, ObjectID index, UInt32* usedMarkers,
                                  UsedColorList* colors, Handle list) {
  return AssignLevelStyles<SymbolFillStyle>(view, n, index, usedMarkers, colors, list);
}

}  // extern "C"
