/*
** Enhanced metafiles (EMF) and their conversion to and from Windows
** metafiles. An EMF recording DC records as a metafile DC does; closing it
** translates the records one for one into their enhanced counterparts
** behind the 88-byte header, and playing or converting back translates the
** other way, so one player serves both formats. Enhanced bits handed in are
** checked end to end first (header size and signature, every record's size
** against the bytes left, the end record), and each translation checks that
** a record holds the fields it reads.
**
** Logical units of a recording are reference-device pixels (the screen, 96
** per inch); the frame, in hundredths of a millimetre, is what a player maps
** onto its destination rectangle. A metafile's own mapping records stay
** inside that frame because the player composes them with an outer
** transform instead of replacing the caller's mapping. Played into a
** recording, the picture is recorded already placed, since a Windows
** metafile's records cannot carry that outer transform.
**
** Handles: metafile slot i is enhanced handle i + 1 (handle 0 is the
** metafile itself); stock objects in enhanced bits from other programs
** (0x80000000 | index) become create records in a free slot.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "platform/gdi/gdi_internal.h"
#include "platform/little_endian.h"

namespace nbgdi {

namespace {

using namespace win32;

/* Reference device: a 1024 x 768 screen at 96 pixels per inch. */
constexpr LONG kRefWidthPx = 1024, kRefHeightPx = 768, kRefWidthMm = 271, kRefHeightMm = 203;
// An inch is 2540 hundredths of a millimetre or 96 pixels, so one pixel is about 26.46 frame
// units.
constexpr double kHimetricPerInch = 2540.0, kPixelsPerInch = 96.0;

// Records begin right behind this header. Metafile sizes are counted in 16-bit words, enhanced
// sizes in bytes.
constexpr size_t kWmfHeaderBytes = 18;
constexpr uint32_t kEmfHeaderBytes = 88;
constexpr uint32_t kEmfVersion = 0x10000;
constexpr uint32_t kStockBit = 0x80000000u;

// These values are stored in the bits, so they cannot be renumbered. A type without a case in
// TranslateToWmf is dropped there.
enum : uint32_t {
  EMR_HEADER = 1, EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10, EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18, EMR_SETROP2 = 20,
  EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_MOVETOEX = 27,
  EMR_SCALEWINDOWEXTEX = 32, EMR_SAVEDC = 33, EMR_RESTOREDC = 34, EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44,
  EMR_ARC = 45, EMR_PIE = 47, EMR_LINETO = 54, EMR_EXTCREATEFONTINDIRECTW = 82, EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84,
  EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87,
};

enum : uint16_t {
  kSaveDC = 0x001E, kSetBkMode = 0x0102, kSetMapMode = 0x0103, kSetRop2 = 0x0104, kRestoreDC = 0x0127,
  kSelectObject = 0x012D, kSetTextAlign = 0x012E, kDeleteObject = 0x01F0, kSetBkColor = 0x0201,
  kSetTextColor = 0x0209, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E, kOffsetWindowOrg = 0x020F, kLineTo = 0x0213, kMoveTo = 0x0214, kPolygon = 0x0324,
  kPolyline = 0x0325, kEllipse = 0x0418, kScaleWindowExt = 0x0410, kRectangle = 0x041B, kTextOut = 0x0521,
  kRoundRect = 0x061C, kArc = 0x0817, kPie = 0x081A, kCreatePen = 0x02FA, kCreateFont = 0x02FB,
  kCreateBrush = 0x02FC,
};

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
LONG Round(double v) { return LONG(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

/* ---- Writing enhanced records. ---- */

struct EmfWriter {
  std::vector<uint8_t> out;
  // Counts the records in out. The header is not among them, so WmfBitsToEnh adds one; code that
  // appends to out directly has to raise the count itself.
  uint32_t records = 0;
  // A record is its type, its size in bytes and its 32-bit fields, and the size covers the first 8
  // bytes as well: two fields make 16. Sizes are thus multiples of 4, as EmfCheck demands.
  void Record(uint32_t type, std::initializer_list<int32_t> fields) {
    nble::AppendU32(&out, type);
    nble::AppendU32(&out, uint32_t(8 + 4 * fields.size()));
    for (int32_t f : fields) nble::AppendI32(&out, f);
    ++records;
  }
};


/* The window origin through saves and restores, so that an offset record
   can be written as the absolute origin enhanced metafiles know. */
struct OriginTracker {
  POINT org = {0, 0};
  std::vector<POINT> saved;
  void Save() { saved.push_back(org); }
  // Uses the same level arithmetic as RestoreDC, so the tracked origin stays in step with the one
  // a player has. A level outside the stack leaves the origin and the stack alone.
  void Restore(int16_t which) {
    int depth = int(saved.size());
    int target = which < 0 ? depth + which + 1 : which;
    if (target < 1 || target > depth) return;
    org = saved[size_t(target - 1)];
    saved.resize(size_t(target - 1));
  }
};

/* Grows a logical bounding box over the drawing, for a frame not given. */
struct Extent {
  // The box starts inside out, so that the first Add sets all four sides. A single point at (5, 7)
  // gives left and right 5, which does not count as empty.
  LONG left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  void Add(LONG x, LONG y) {
    left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  }
  bool Empty() const { return right < left; }
};

// The input is a count and then x, y pairs, x first, unlike the reversed order of most metafile
// records. The caller has checked that all the pairs are there. Two passes are needed because the
// bounds come before the points in the output.
void WritePoly(EmfWriter& w, uint32_t type, const RecordWords& a, Extent* ext) {
  size_t count = a.U(0);
  LONG l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
  for (size_t i = 0; i < count; ++i) {
    LONG x = a.I(1 + 2 * i), y = a.I(2 + 2 * i);
    l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
    ext->Add(x, y);
  }
  nble::AppendU32(&w.out, type);
  // The fixed part is 8 bytes of type and size, 16 of bounds and 4 of count; a triangle makes 40
  // bytes.
  nble::AppendU32(&w.out, uint32_t(28 + 4 * count));
  for (LONG v : {l, t, r, b}) nble::AppendI32(&w.out, v);
  nble::AppendU32(&w.out, uint32_t(count));
  for (size_t i = 0; i < count; ++i) {
    nble::AppendI16(&w.out, a.I(1 + 2 * i));
    nble::AppendI16(&w.out, a.I(2 + 2 * i));
  }
  ++w.records;
}

// The metafile record holds five words, eight single bytes at offset 10 and the face name from
// offset 18. The enhanced one widens the five words to 32 bits, copies the eight bytes and widens
// the name to 16-bit units. The caller guarantees the first nine words.
void WriteFont(EmfWriter& w, uint32_t handle, const RecordWords& a) {
  nble::AppendU32(&w.out, EMR_EXTCREATEFONTINDIRECTW);
  // 8 bytes of type and size, 4 of handle, then 20 of numbers, 8 of flags and 64 of name.
  nble::AppendU32(&w.out, 104);
  nble::AppendU32(&w.out, handle);
  for (size_t i = 0; i < 5; ++i) nble::AppendI32(&w.out, a.I(i));
  for (size_t i = 0; i < 8; ++i) w.out.push_back(a.p[10 + i]);
  // The name may be shorter than the full field, since the record can end early. The cap leaves
  // room so that the last unit written is always zero.
  size_t faceBytes = std::min<size_t>((a.n - 9) * 2, LF_FACESIZE - 1);
  const uint8_t* face = a.p + 18;
  bool ended = false;
  for (size_t i = 0; i < size_t(LF_FACESIZE); ++i) {
    uint8_t c = (i < faceBytes && !ended) ? face[i] : 0;
    // Once a zero is met the rest is blanked, so leftover bytes behind the name do not get into
    // the output.
    ended |= c == 0;
    nble::AppendU16(&w.out, c); /* Windows-1252 below 0x80 is the same in UTF-16 */
  }
  ++w.records;
}

// The text lies between the count and the reference point, so the place of the point depends on
// the length: with 5 characters, words 1 to 3 hold text, word 4 is y and word 5 is x. Only that
// point enters the extent, not the width of the text.
void WriteText(EmfWriter& w, const RecordWords& a, const LOGFONTA* font, Extent* ext) {
  size_t count = a.U(0), textWords = (count + 1) / 2;
  LONG y = a.I(1 + textWords), x = a.I(2 + textWords);
  ext->Add(x, y);
  const char* text = reinterpret_cast<const char*>(a.p + 2);
  // Enhanced text carries an advance for each character. The metafile record read here supplies
  // none, so they are worked out from the font last selected; without one they are zeros.
  std::vector<int32_t> dx =
      font ? CharAdvances(*font, text, int(count)) : std::vector<int32_t>(count, 0);
  // The text is padded to a multiple of 4 to keep the advances aligned: 5 characters take 8 bytes,
  // the advances start at 84 and the record is 104 bytes long.
  size_t padded = (count + 3) / 4 * 4;
  uint32_t offString = 76, offDx = uint32_t(offString + padded);
  nble::AppendU32(&w.out, EMR_EXTTEXTOUTA);
  nble::AppendU32(&w.out, uint32_t(offDx + 4 * count));
  for (LONG v : {0, 0, -1, -1}) nble::AppendI32(&w.out, v); /* bounds not computed */
  nble::AppendU32(&w.out, 1);                               /* GM_COMPATIBLE */
  nble::AppendU32(&w.out, 0);
  nble::AppendU32(&w.out, 0);
  nble::AppendI32(&w.out, x);
  nble::AppendI32(&w.out, y);
  nble::AppendU32(&w.out, uint32_t(count));
  nble::AppendU32(&w.out, offString);
  nble::AppendU32(&w.out, 0);
  for (LONG v : {0, 0, -1, -1}) nble::AppendI32(&w.out, v);
  nble::AppendU32(&w.out, offDx);
  for (size_t i = 0; i < padded; ++i) w.out.push_back(i < count ? uint8_t(text[i]) : 0);
  for (int32_t d : dx) nble::AppendI32(&w.out, d);
  ++w.records;
}

/* Lowest free slot of a table, growing it. */
size_t TakeSlot(std::vector<bool>* used) {
  auto at = std::find(used->begin(), used->end(), false);
  size_t slot = size_t(at - used->begin());
  if (at == used->end()) used->push_back(true);
  else *at = true;
  return slot;
}

/* The metafile records (already checked) as enhanced records. */
bool TranslateToEmf(const std::vector<uint8_t>& wmf, EmfWriter& w, uint16_t* handles, Extent* ext) {
  OriginTracker origin;
  std::vector<bool> used;
  std::map<size_t, LOGFONTA> fonts;
  // Points into fonts. A std::map leaves its elements in place when others come or go, so the
  // pointer holds until its own entry is erased.
  const LOGFONTA* font = nullptr;
  size_t at = kWmfHeaderBytes;
  while (at + 6 <= wmf.size()) {
    size_t bytes = size_t(nble::GetU32(wmf.data() + at)) * 2;
    uint16_t function = nble::GetU16(wmf.data() + at + 4);
    if (function == 0) break;
    // The record's own size and function take three words, so this needs a size of at least 3,
    // which must have been checked before the call.
    RecordWords a = {wmf.data() + at + 6, bytes / 2 - 3};
    at += bytes;
    auto need = [&](size_t k) { return a.Has(k); };
    switch (function) {
      case kSaveDC: origin.Save(), w.Record(EMR_SAVEDC, {}); break;
      case kRestoreDC:
        if (!need(1)) return false;
        origin.Restore(a.I(0));
        w.Record(EMR_RESTOREDC, {a.I(0)});
        break;
      case kSetBkMode: if (!need(1)) return false; w.Record(EMR_SETBKMODE, {a.U(0)}); break;
      case kSetMapMode: if (!need(1)) return false; w.Record(EMR_SETMAPMODE, {a.U(0)}); break;
      case kSetRop2: if (!need(1)) return false; w.Record(EMR_SETROP2, {a.U(0)}); break;
      case kSetTextAlign: if (!need(1)) return false; w.Record(EMR_SETTEXTALIGN, {a.U(0)}); break;
      case kSetBkColor: if (!need(2)) return false; w.Record(EMR_SETBKCOLOR, {int32_t(a.U32(0))}); break;
      case kSetTextColor: if (!need(2)) return false; w.Record(EMR_SETTEXTCOLOR, {int32_t(a.U32(0))}); break;
      // Metafile parameters run backwards compared with enhanced fields: index 1 is x and index 0
      // is y. The boxes and arcs below are reversed the same way, the left edge being the last
      // word.
      case kSetWindowOrg:
        if (!need(2)) return false;
        origin.org = {a.I(1), a.I(0)};
        w.Record(EMR_SETWINDOWORGEX, {a.I(1), a.I(0)});
        break;
      case kOffsetWindowOrg:
        if (!need(2)) return false;
        // With the origin at (100, 50), an offset of (-20, 10) is written as the absolute origin
        // (80, 60).
        origin.org.x += a.I(1), origin.org.y += a.I(0);
        w.Record(EMR_SETWINDOWORGEX, {origin.org.x, origin.org.y});
        break;
      case kSetWindowExt: if (!need(2)) return false; w.Record(EMR_SETWINDOWEXTEX, {a.I(1), a.I(0)}); break;
      case kSetViewportOrg: if (!need(2)) return false; w.Record(EMR_SETVIEWPORTORGEX, {a.I(1), a.I(0)}); break;
      case kSetViewportExt: if (!need(2)) return false; w.Record(EMR_SETVIEWPORTEXTEX, {a.I(1), a.I(0)}); break;
      case kScaleWindowExt:
        if (!need(4)) return false;
        w.Record(EMR_SCALEWINDOWEXTEX, {a.I(3), a.I(2), a.I(1), a.I(0)});
        break;
      case kMoveTo: if (!need(2)) return false; w.Record(EMR_MOVETOEX, {a.I(1), a.I(0)}); ext->Add(a.I(1), a.I(0)); break;
      case kLineTo: if (!need(2)) return false; w.Record(EMR_LINETO, {a.I(1), a.I(0)}); ext->Add(a.I(1), a.I(0)); break;
      case kRectangle:
      case kEllipse:
        if (!need(4)) return false;
        w.Record(function == kRectangle ? EMR_RECTANGLE : EMR_ELLIPSE, {a.I(3), a.I(2), a.I(1), a.I(0)});
        ext->Add(a.I(3), a.I(2)), ext->Add(a.I(1), a.I(0));
        break;
      case kRoundRect:
        if (!need(6)) return false;
        w.Record(EMR_ROUNDRECT, {a.I(5), a.I(4), a.I(3), a.I(2), a.I(1), a.I(0)});
        // Words 0 and 1 are the size of the corners and not a point, so only the box enters the
        // extent.
        ext->Add(a.I(5), a.I(4)), ext->Add(a.I(3), a.I(2));
        break;
      case kArc:
      case kPie:
        if (!need(8)) return false;
        w.Record(function == kArc ? EMR_ARC : EMR_PIE,
                 {a.I(7), a.I(6), a.I(5), a.I(4), a.I(3), a.I(2), a.I(1), a.I(0)});
        // Words 0 to 3 are the ends of the two radials. They only give directions and may lie far
        // from the curve, so they are kept out of the extent.
        ext->Add(a.I(7), a.I(6)), ext->Add(a.I(5), a.I(4));
        break;
      case kPolygon:
      case kPolyline:
        // The first test has to pass before the count may be read; 3 points then need 7 words.
        if (!need(1) || !need(1 + 2 * size_t(a.U(0)))) return false;
        WritePoly(w, function == kPolygon ? EMR_POLYGON16 : EMR_POLYLINE16, a, ext);
        break;
      case kTextOut:
        // The count, the text rounded up to whole words, then y and x: 5 characters need 6 words.
        if (!need(1) || !need(1 + (size_t(a.U(0)) + 1) / 2 + 2)) return false;
        WriteText(w, a, font, ext);
        break;
      case kCreatePen: {
        if (!need(5)) return false;
        size_t slot = TakeSlot(&used);
        // Handles start at 1, hence slot + 1. The width is taken from word 1, and the y part of
        // the pen size is written as 0.
        w.Record(EMR_CREATEPEN, {int32_t(slot + 1), a.U(0), a.I(1), 0, int32_t(a.U32(3))});
        break;
      }
      case kCreateBrush: {
        if (!need(4)) return false;
        size_t slot = TakeSlot(&used);
        w.Record(EMR_CREATEBRUSHINDIRECT, {int32_t(slot + 1), a.U(0), int32_t(a.U32(1)), a.U(3)});
        break;
      }
      case kCreateFont: {
        if (!need(9)) return false;
        size_t slot = TakeSlot(&used);
        LOGFONTA f{};
        f.lfHeight = a.I(0), f.lfWidth = a.I(1), f.lfEscapement = a.I(2), f.lfWeight = a.I(4);
        f.lfItalic = a.p[10], f.lfUnderline = a.p[11];
        // The copy stops one byte short of the field, and f was zeroed, so the name stays
        // terminated even when the record's name has no closing zero.
        size_t faceBytes = std::min<size_t>((a.n - 9) * 2, LF_FACESIZE - 1);
        std::memcpy(f.lfFaceName, a.p + 18, faceBytes);
        fonts[slot] = f;
        WriteFont(w, uint32_t(slot + 1), a);
        break;
      }
      case kSelectObject:
        // The slot must be occupied at this point in the record stream; one that was never filled,
        // or was emptied by a delete, fails the whole translation.
        if (!need(1) || a.U(0) >= used.size() || !used[a.U(0)]) return false;
        // Selecting a pen or a brush leaves the current font as it was.
        if (fonts.count(a.U(0))) font = &fonts[a.U(0)];
        w.Record(EMR_SELECTOBJECT, {int32_t(a.U(0)) + 1});
        break;
      case kDeleteObject:
        if (!need(1) || a.U(0) >= used.size() || !used[a.U(0)]) return false;
        used[a.U(0)] = false;
        // Cleared before the erase, which would leave the pointer dangling.
        if (fonts.count(a.U(0)) && font == &fonts[a.U(0)]) font = nullptr;
        fonts.erase(a.U(0));
        w.Record(EMR_DELETEOBJECT, {int32_t(a.U(0)) + 1});
        break;
      default: break; /* palettes and records the program never writes */
    }
  }
  // Handle 0 counts as well, so 3 slots give 4 handles. The header stores the number in 16 bits,
  // which sets the limit.
  if (used.size() + 1 > UINT16_MAX) return false;
  *handles = uint16_t(used.size() + 1);
  return true;
}

/* ---- Reading enhanced records. ---- */

struct WmfWriter {
  std::vector<uint8_t> out;
  // In words, the unit the metafile header uses for its longest record.
  uint32_t longest = 0;
  std::vector<bool> used;
  // Highest table size reached. Deleted slots stay in it, because a player needs a table big
  // enough for the busiest moment.
  size_t slotsUsed = 0;
  // For signed numbers: Word clamps each one to 16 bits. The size is in words and includes the
  // three of size and function, so two parameters make 5.
  void Record(uint16_t function, std::initializer_list<int32_t> params) {
    nble::AppendU32(&out, uint32_t(3 + params.size()));
    nble::AppendU16(&out, function);
    for (int32_t p : params) nble::AppendU16(&out, Word(p));
    longest = std::max(longest, uint32_t(3 + params.size()));
  }
  // For values that already are words. A colour half such as 0xFFFF has to come this way, as
  // Record would clamp it to 0x7FFF.
  void Raw(uint16_t function, const std::vector<uint16_t>& params) {
    nble::AppendU32(&out, uint32_t(3 + params.size()));
    nble::AppendU16(&out, function);
    for (uint16_t p : params) nble::AppendU16(&out, p);
    longest = std::max(longest, uint32_t(3 + params.size()));
  }
  size_t Take() {
    size_t slot = TakeSlot(&used);
    slotsUsed = std::max(slotsUsed, used.size());
    return slot;
  }
};

struct EmfRecord {
  const uint8_t* p; /* the whole record, type and size included */
  size_t size;
  // Counts 32-bit fields behind the 8 bytes of type and size. F and U do not test their index, so
  // a Has that covers it must come first.
  bool Has(size_t fields) const { return size >= 8 + 4 * fields; }
  int32_t F(size_t i) const { return nble::GetI32(p + 8 + 4 * i); }
  uint32_t U(size_t i) const { return nble::GetU32(p + 8 + 4 * i); }
};

/* The stock object an enhanced handle names, as a create record. */
bool WriteStock(WmfWriter& w, uint32_t index, size_t* slot) {
  // Without the top bit the handle is the stock index: 0x80000007 asks for object 7.
  HGDIOBJ obj = GetStockObject(int(index & ~kStockBit));
  GdiObject* o = ObjectOf(obj);
  if (o == nullptr) return false;
  *slot = w.Take();
  // Each branch writes the parameters in the order of the metafile record, the low word of a
  // colour first. The pen is one unit wide and the brush has no hatch.
  if (o->kind == ObjKind::kPen)
    w.Raw(kCreatePen, {uint16_t(o->pen.lopnStyle), 1, 0, uint16_t(o->pen.lopnColor), uint16_t(o->pen.lopnColor >> 16)});
  else if (o->kind == ObjKind::kBrush)
    w.Raw(kCreateBrush, {uint16_t(o->brush.lbStyle), uint16_t(o->brush.lbColor), uint16_t(o->brush.lbColor >> 16), 0});
  else {
    std::vector<uint16_t> params = {Word(o->font.lfHeight), 0, 0, 0, Word(o->font.lfWeight), 0, 0, 0, 0};
    // n includes the closing zero. A name of 6 letters gives n = 7 and takes 4 words, two
    // characters in each and the last one filled up with zero.
    size_t n = strnlen(o->font.lfFaceName, LF_FACESIZE - 1) + 1;
    for (size_t i = 0; i < n; i += 2)
      params.push_back(uint16_t(uint8_t(o->font.lfFaceName[i]) | (i + 1 < n ? uint8_t(o->font.lfFaceName[i + 1]) << 8 : 0)));
    w.Raw(kCreateFont, params);
  }
  return true;
}

/* Text of either width; UTF-16 characters beyond Latin-1 become '?'. */
bool TranslateText(WmfWriter& w, const EmfRecord& r, bool wide) {
  constexpr size_t kFixed = 76;
  if (r.size < kFixed) return false;
  LONG x = nble::GetI32(r.p + 36), y = nble::GetI32(r.p + 40);
  uint32_t count = nble::GetU32(r.p + 44), offString = nble::GetU32(r.p + 48);
  size_t unit = wide ? 2 : 1;
  // The offset is compared with the size before it is subtracted, as the difference would wrap
  // otherwise, and dividing the room avoids multiplying an unchecked count. In a record of 100
  // bytes with the text at 76, 12 wide characters fit.
  if (count > 255 || offString > r.size || count > (r.size - offString) / unit) return false;
  std::vector<uint8_t> text(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t c = wide ? nble::GetU16(r.p + offString + 2 * i) : r.p[offString + i];
    text[i] = c < 0x100 ? uint8_t(c) : uint8_t('?');
  }
  // The earlier character takes the low byte and an odd count leaves the last high byte zero: ABC
  // is stored as 3, 0x4241, 0x0043.
  std::vector<uint16_t> params = {uint16_t(count)};
  for (uint32_t i = 0; i < count; i += 2)
    params.push_back(uint16_t(text[i] | (i + 1 < count ? text[i + 1] << 8 : 0)));
  params.push_back(Word(y));
  params.push_back(Word(x));
  w.Raw(kTextOut, params);
  return true;
}

// The reverse of WriteFont. The new slot is entered under the enhanced handle, so the caller has
// to make sure first that the handle is not in use.
bool TranslateFont(WmfWriter& w, const EmfRecord& r, std::map<uint32_t, size_t>* slots) {
  constexpr size_t kLogFontW = 92, kAt = 12;
  // 104 bytes take in the handle and the whole font structure, so the fixed offsets read below all
  // lie within the record.
  if (r.size < kAt + kLogFontW) return false;
  const uint8_t* f = r.p + kAt;
  std::vector<uint16_t> params;
  for (size_t i = 0; i < 5; ++i) params.push_back(Word(nble::GetI32(f + 4 * i)));
  // Two bytes to a word, low byte first, which leaves the eight bytes in their old order once
  // written.
  for (size_t i = 0; i < 8; i += 2) params.push_back(uint16_t(f[20 + i] | (f[21 + i] << 8)));
  std::vector<uint8_t> face;
  // Stops after 31 characters, so that the name with its closing zero fits the field of 32.
  for (size_t i = 0; i < size_t(LF_FACESIZE - 1); ++i) {
    uint16_t c = nble::GetU16(f + 28 + 2 * i);
    if (c == 0) break;
    face.push_back(c < 0x100 ? uint8_t(c) : uint8_t('?'));
  }
  face.push_back(0);
  for (size_t i = 0; i < face.size(); i += 2)
    params.push_back(uint16_t(face[i] | (i + 1 < face.size() ? face[i + 1] << 8 : 0)));
  size_t slot = w.Take();
  (*slots)[r.U(0)] = slot;
  w.Raw(kCreateFont, params);
  return true;
}

bool TranslatePoly(WmfWriter& w, const EmfRecord& r, uint16_t function) {
  // Five fields are 28 bytes, so the subtraction of 28 below cannot wrap.
  if (!r.Has(5)) return false;
  uint32_t count = r.U(4);
  // The count is measured against the bytes the record has: 3 points need 40. One point makes no
  // line, and the upper limit keeps the count positive as a signed word.
  if (count < 2 || count > INT16_MAX || count > (r.size - 28) / 4) return false;
  std::vector<uint16_t> params = {uint16_t(count)};
  for (uint32_t i = 0; i < count; ++i) {
    // The points are 16 bits wide in both formats and are copied unchanged, x first. The bounds in
    // front of them have no place in a metafile record and are left out.
    params.push_back(nble::GetU16(r.p + 28 + 4 * i));
    params.push_back(nble::GetU16(r.p + 30 + 4 * i));
  }
  w.Raw(function, params);
  return true;
}

/* Enhanced records (already checked) as metafile records. */
bool TranslateToWmf(const uint8_t* emf, size_t bytes, WmfWriter& w) {
  std::map<uint32_t, size_t> slots; /* enhanced handle -> metafile slot */
  size_t at = nble::GetU32(emf + 4);
  while (at + 8 <= bytes) {
    EmfRecord r = {emf + at, nble::GetU32(emf + at + 4)};
    uint32_t type = nble::GetU32(emf + at);
    // EmfCheck has made sure that the size is at least 8 and within the bits, so the walk moves
    // forward and r stays inside.
    at += r.size;
    if (type == EMR_EOF) return true;
    auto take = [&](size_t n) { return r.Has(n); };
    switch (type) {
      case EMR_SAVEDC: w.Record(kSaveDC, {}); break;
      case EMR_RESTOREDC: if (!take(1)) return false; w.Record(kRestoreDC, {r.F(0)}); break;
      case EMR_SETBKMODE: if (!take(1)) return false; w.Record(kSetBkMode, {r.F(0)}); break;
      case EMR_SETMAPMODE: if (!take(1)) return false; w.Record(kSetMapMode, {r.F(0)}); break;
      case EMR_SETROP2: if (!take(1)) return false; w.Record(kSetRop2, {r.F(0)}); break;
      case EMR_SETTEXTALIGN: if (!take(1)) return false; w.Record(kSetTextAlign, {r.F(0)}); break;
      case EMR_SETBKCOLOR:
      case EMR_SETTEXTCOLOR:
        if (!take(1)) return false;
        w.Raw(type == EMR_SETBKCOLOR ? kSetBkColor : kSetTextColor, {uint16_t(r.U(0)), uint16_t(r.U(0) >> 16)});
        break;
      case EMR_SETWINDOWORGEX: if (!take(2)) return false; w.Record(kSetWindowOrg, {r.F(1), r.F(0)}); break;
      case EMR_SETWINDOWEXTEX: if (!take(2)) return false; w.Record(kSetWindowExt, {r.F(1), r.F(0)}); break;
      case EMR_SETVIEWPORTORGEX: if (!take(2)) return false; w.Record(kSetViewportOrg, {r.F(1), r.F(0)}); break;
      case EMR_SETVIEWPORTEXTEX: if (!take(2)) return false; w.Record(kSetViewportExt, {r.F(1), r.F(0)}); break;
      case EMR_SCALEWINDOWEXTEX:
        if (!take(4)) return false;
        w.Record(kScaleWindowExt, {r.F(3), r.F(2), r.F(1), r.F(0)});
        break;
      case EMR_MOVETOEX: if (!take(2)) return false; w.Record(kMoveTo, {r.F(1), r.F(0)}); break;
      case EMR_LINETO: if (!take(2)) return false; w.Record(kLineTo, {r.F(1), r.F(0)}); break;
      case EMR_RECTANGLE:
      case EMR_ELLIPSE:
        if (!take(4)) return false;
        w.Record(type == EMR_RECTANGLE ? kRectangle : kEllipse, {r.F(3), r.F(2), r.F(1), r.F(0)});
        break;
      case EMR_ROUNDRECT:
        if (!take(6)) return false;
        w.Record(kRoundRect, {r.F(5), r.F(4), r.F(3), r.F(2), r.F(1), r.F(0)});
        break;
      case EMR_ARC:
      case EMR_PIE:
        if (!take(8)) return false;
        w.Record(type == EMR_ARC ? kArc : kPie, {r.F(7), r.F(6), r.F(5), r.F(4), r.F(3), r.F(2), r.F(1), r.F(0)});
        break;
      case EMR_POLYGON16: if (!TranslatePoly(w, r, kPolygon)) return false; break;
      case EMR_POLYLINE16: if (!TranslatePoly(w, r, kPolyline)) return false; break;
      case EMR_EXTTEXTOUTA: if (!TranslateText(w, r, false)) return false; break;
      case EMR_EXTTEXTOUTW: if (!TranslateText(w, r, true)) return false; break;
      case EMR_CREATEPEN: {
        // A handle still in use is refused, since replacing its entry would lose the slot it had
        // and leave that slot taken.
        if (!take(5) || slots.count(r.U(0))) return false;
        slots[r.U(0)] = w.Take();
        // Metafile pens keep x and y sizes; only x is carried over, clamped to 16 bits.
        w.Raw(kCreatePen, {uint16_t(r.U(1)), Word(r.F(2)), 0, uint16_t(r.U(4)), uint16_t(r.U(4) >> 16)});
        break;
      }
      case EMR_CREATEBRUSHINDIRECT: {
        if (!take(4) || slots.count(r.U(0))) return false;
        slots[r.U(0)] = w.Take();
        w.Raw(kCreateBrush, {uint16_t(r.U(1)), uint16_t(r.U(2)), uint16_t(r.U(2) >> 16), uint16_t(r.U(3))});
        break;
      }
      case EMR_EXTCREATEFONTINDIRECTW:
        if (!take(1) || slots.count(r.U(0)) || !TranslateFont(w, r, &slots)) return false;
        break;
      case EMR_SELECTOBJECT: {
        if (!take(1)) return false;
        auto found = slots.find(r.U(0));
        // Stock objects are used without a create record, so one is made at the first selection.
        // An ordinary handle that was never created gets no such help and fails below.
        if (found == slots.end() && (r.U(0) & kStockBit)) {
          /* Made once and kept: the slot stays taken while it may be selected. */
          size_t slot;
          if (!WriteStock(w, r.U(0), &slot)) return false;
          found = slots.emplace(r.U(0), slot).first;
        }
        // After the stock case, a handle still without a slot was not created earlier in the
        // records.
        if (found == slots.end()) return false;
        w.Record(kSelectObject, {int32_t(found->second)});
        break;
      }
      case EMR_DELETEOBJECT: {
        if (!take(1)) return false;
        auto found = slots.find(r.U(0));
        if (found == slots.end() || (r.U(0) & kStockBit)) return false;
        // The slot is free for the next create record, just as it will be when the metafile is
        // played. The number is read from the entry before the erase.
        w.used[found->second] = false;
        w.Record(kDeleteObject, {int32_t(found->second)});
        slots.erase(found);
        break;
      }
      default: break;
    }
  }
  return false;
}

// Every function that reads enhanced bits by offset relies on this check having passed, or on the
// bits having been built by WmfBitsToEnh. It proves the frame of the data only; whether a record
// is long enough for its fields is left to the translation.
bool EmfCheck(const uint8_t* bits, size_t bytes) {
  if (bits == nullptr || bytes < kEmfHeaderBytes || nble::GetU32(bits) != EMR_HEADER) return false;
  uint32_t headerSize = nble::GetU32(bits + 4), total = nble::GetU32(bits + 48);
  if (headerSize < kEmfHeaderBytes || headerSize % 4 || headerSize > bytes || nble::GetU32(bits + 40) != ENHMETA_SIGNATURE)
    return false;
  // The length in the header must equal the length given, so trailing bytes are refused as well as
  // missing ones.
  if (total != bytes) return false;
  uint32_t nDescription = nble::GetU32(bits + 60), offDescription = nble::GetU32(bits + 64);
  /* A description follows the fixed fields and stays within the header record. */
  if (nDescription != 0 && (offDescription < kEmfHeaderBytes || offDescription > headerSize ||
                            nDescription > (headerSize - offDescription) / 2))
    return false;
  size_t at = headerSize;
  // at never passes bytes, as each step is tested against what is left, so the difference does not
  // wrap.
  while (bytes - at >= 8) {
    uint32_t size = nble::GetU32(bits + at + 4);
    // A size below 8 could not hold its own type and size, and a size of 0 would keep the loop on
    // the same record for ever.
    if (size < 8 || size % 4 || size > bytes - at) return false;
    // The end record has to reach exactly to the last byte; one in the middle fails the check.
    if (nble::GetU32(bits + at) == EMR_EOF) return at + size == bytes;
    at += size;
  }
  return false;
}

// Takes over the bytes without checking them; callers pass bits that were checked or built here.
// The handle belongs to the caller until DeleteEnhMetaFile.
HENHMETAFILE NewEnh(std::vector<uint8_t>&& bits) {
  HENHMETAFILE emf = new (std::nothrow) HENHMETAFILE__;
  if (emf == nullptr) {
    SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  emf->bits = std::move(bits);
  return emf;
}

/* Enhanced bits for checked metafile bits and a frame (null: the drawing's
   extent). */
HENHMETAFILE WmfBitsToEnh(const std::vector<uint8_t>& wmf, const RECT* frame) {
  EmfWriter w;
  uint16_t handles = 1;
  Extent ext;
  if (!TranslateToEmf(wmf, w, &handles, &ext)) {
    SetLastErrorCode(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The end record has 20 bytes: no palette entries, the offset 16 and its own size repeated as
  // the last field. It goes through w so that the length and the count below include it.
  w.Record(EMR_EOF, {0, 16, 20});
  RECT himetric;
  // A given frame is used as it stands. Otherwise the extent of the drawing is converted, its
  // logical units being taken as reference pixels; a recording that draws nothing gets a frame of
  // zeros.
  if (frame != nullptr) {
    himetric = *frame;
  } else if (ext.Empty()) {
    himetric = {0, 0, 0, 0};
  } else {
    himetric = {GdiPixelsToHimetric(ext.left), GdiPixelsToHimetric(ext.top), GdiPixelsToHimetric(ext.right),
                GdiPixelsToHimetric(ext.bottom)};
  }
  std::vector<uint8_t> bits;
  nble::AppendU32(&bits, EMR_HEADER);
  nble::AppendU32(&bits, kEmfHeaderBytes);
  // The bounds are the frame converted to pixels rather than a measurement of their own; a frame
  // of 2540 by 5080 gives 96 by 192.
  for (LONG v : {GdiHimetricToPixels(himetric.left), GdiHimetricToPixels(himetric.top),
                 GdiHimetricToPixels(himetric.right), GdiHimetricToPixels(himetric.bottom)})
    nble::AppendI32(&bits, v);
  for (LONG v : {himetric.left, himetric.top, himetric.right, himetric.bottom}) nble::AppendI32(&bits, v);
  nble::AppendU32(&bits, ENHMETA_SIGNATURE);
  nble::AppendU32(&bits, kEmfVersion);
  nble::AppendU32(&bits, uint32_t(kEmfHeaderBytes + w.out.size()));
  // One more for the header, which was not written through w.
  nble::AppendU32(&bits, w.records + 1);
  nble::AppendU16(&bits, handles);
  nble::AppendU16(&bits, 0);
  for (uint32_t v : {0u, 0u, 0u}) nble::AppendU32(&bits, v); /* no description, no palette */
  for (LONG v : {kRefWidthPx, kRefHeightPx, kRefWidthMm, kRefHeightMm}) nble::AppendI32(&bits, v);
  bits.insert(bits.end(), w.out.begin(), w.out.end());
  return NewEnh(std::move(bits));
}

/* Metafile bits for enhanced bits, optionally behind an anisotropic mapping
   of the frame. */
bool EnhToWmfBits(const HENHMETAFILE emf, bool anisotropic, std::vector<uint8_t>* out) {
  WmfWriter w;
  const uint8_t* b = emf->bits.data();
  if (anisotropic) {
    LONG l = GdiHimetricToPixels(nble::GetI32(b + 24)), t = GdiHimetricToPixels(nble::GetI32(b + 28));
    LONG r = GdiHimetricToPixels(nble::GetI32(b + 32)), btm = GdiHimetricToPixels(nble::GetI32(b + 36));
    // These come before the picture's own records, so any mapping the picture sets later takes
    // their place.
    w.Record(kSetMapMode, {MM_ANISOTROPIC});
    w.Record(kSetWindowOrg, {t, l});
    // At least 1 each way, because SetWindowExtEx refuses a zero extent and would leave the old
    // one in force.
    w.Record(kSetWindowExt, {std::max<LONG>(1, btm - t), std::max<LONG>(1, r - l)});
  }
  if (!TranslateToWmf(b, emf->bits.size(), w) || w.slotsUsed > UINT16_MAX) return false;
  // Function 0 ends a metafile; TranslateToEmf stops at the same mark.
  w.Record(0, {});
  *out = WmfHeader(w.out.size(), uint16_t(w.slotsUsed), std::max<uint32_t>(w.longest, 3));
  out->insert(out->end(), w.out.begin(), w.out.end());
  return true;
}

}  // namespace

}  // namespace nbgdi

namespace win32 {

// One pixel gives 26 units and 26 units give 0.98, which rounds back to 1. The rounding error is
// far below half a pixel, so pixels survive the trip to frame units and back.
LONG GdiPixelsToHimetric(LONG pixels) { return nbgdi::Round(double(pixels) * nbgdi::kHimetricPerInch / nbgdi::kPixelsPerInch); }
LONG GdiHimetricToPixels(LONG himetric) { return nbgdi::Round(double(himetric) * nbgdi::kPixelsPerInch / nbgdi::kHimetricPerInch); }

HDC CreateEnhMetaFileA(HDC, LPCSTR fileName, const RECT* frame, LPCSTR) {
  // Recording goes to memory only: a file name yields no DC and ERROR_INVALID_PARAMETER. If
  // CreateMetaFileA itself fails, the error code is left as it is.
  HDC dc = fileName == nullptr ? CreateMetaFileA(nullptr) : nullptr;
  if (dc == nullptr) {
    if (fileName != nullptr) nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  dc->recorder->enhanced = true;
  // Without a frame, right and bottom are put before left and top. CloseEnhMetaFile takes that as
  // the sign to use the extent of the drawing.
  if (frame != nullptr) dc->recorder->frame = *frame;
  else dc->recorder->frame = {0, 0, -1, -1};
  return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC dc) {
  // A plain metafile recording is refused, so a DC must be closed by the call that matches the one
  // that made it.
  if (!nbgdi::ValidDC(dc) || dc->recorder == nullptr || !dc->recorder->enhanced) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The frame is copied out first, because the DC is not touched again after CloseMetaFile.
  RECT frame = dc->recorder->frame;
  bool given = frame.right >= frame.left && frame.bottom >= frame.top;
  HMETAFILE wmf = CloseMetaFile(dc);
  if (wmf == nullptr) return nullptr;
  HENHMETAFILE emf = nbgdi::WmfBitsToEnh(wmf->bits, given ? &frame : nullptr);
  // The intermediate metafile is released whether or not the conversion worked.
  DeleteMetaFile(wmf);
  return emf;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf) {
  if (emf == nullptr) return 0;
  delete emf;
  return 1;
}

HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE emf, LPCSTR fileName) {
  if (emf == nullptr || fileName != nullptr) {
    nbgdi::SetLastErrorCode(emf == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The copy has bits of its own, so either handle can be deleted without harm to the other.
  return SetEnhMetaFileBits(UINT(emf->bits.size()), emf->bits.data());
}

UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT bytes, BYTE* buffer) {
  if (emf == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_HANDLE);
    return 0;
  }
  return nbgdi::CopyBitsOut(emf->bits, bytes, buffer);
}

UINT GetEnhMetaFileHeader(HENHMETAFILE emf, UINT bytes, ENHMETAHEADER* header) {
  if (emf == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_HANDLE);
    return 0;
  }
  // A null header asks for the size needed, which is also the return value after a successful
  // fill.
  if (header == nullptr) return sizeof(ENHMETAHEADER);
  if (bytes < sizeof(ENHMETAHEADER)) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The fields are read one at a time as little-endian values, so neither the alignment of the
  // buffer nor the byte order of the machine matters. The fixed 88 bytes are present in any handle
  // NewEnh was given.
  const uint8_t* b = emf->bits.data();
  ENHMETAHEADER h{};
  h.iType = nble::GetU32(b);
  h.nSize = nble::GetU32(b + 4);
  h.rclBounds = {nble::GetI32(b + 8), nble::GetI32(b + 12), nble::GetI32(b + 16), nble::GetI32(b + 20)};
  h.rclFrame = {nble::GetI32(b + 24), nble::GetI32(b + 28), nble::GetI32(b + 32), nble::GetI32(b + 36)};
  h.dSignature = nble::GetU32(b + 40);
  h.nVersion = nble::GetU32(b + 44);
  h.nBytes = nble::GetU32(b + 48);
  h.nRecords = nble::GetU32(b + 52);
  h.nHandles = nble::GetU16(b + 56);
  h.sReserved = nble::GetU16(b + 58);
  h.nDescription = nble::GetU32(b + 60);
  h.offDescription = nble::GetU32(b + 64);
  h.nPalEntries = nble::GetU32(b + 68);
  h.szlDevice = {nble::GetI32(b + 72), nble::GetI32(b + 76)};
  h.szlMillimeters = {nble::GetI32(b + 80), nble::GetI32(b + 84)};
  *header = h;
  return sizeof(ENHMETAHEADER);
}

HENHMETAFILE SetEnhMetaFileBits(UINT bytes, const BYTE* bits) {
  // Null and short input fail here, before anything is copied.
  if (!nbgdi::EmfCheck(bits, bytes)) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_DATA);
    return nullptr;
  }
  // NewEnh reports its own failure, but the vector holding the copy throws when memory runs out;
  // the exception is turned into an error code here.
  try {
    return nbgdi::NewEnh(std::vector<uint8_t>(bits, bits + bytes));
  } catch (const std::bad_alloc&) {
    nbgdi::SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

// Translates the picture to a temporary metafile and plays that under an outer transform which
// takes the frame onto rect. A rectangle with its sides swapped gives a negative scale and so a
// mirrored picture.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE emf, const RECT* rect) {
  if (!nbgdi::ValidDC(dc) || emf == nullptr || rect == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ENHMETAHEADER h;
  GetEnhMetaFileHeader(emf, sizeof h, &h);
  // The origin and size of the frame in reference pixels, the unit of the picture's records.
  LONG fl = GdiHimetricToPixels(h.rclFrame.left), ft = GdiHimetricToPixels(h.rclFrame.top);
  LONG fw = GdiHimetricToPixels(h.rclFrame.right) - fl, fh = GdiHimetricToPixels(h.rclFrame.bottom) - ft;
  std::vector<uint8_t> bits;
  HMETAFILE wmf = nullptr;
  // No anisotropic mapping is put in front, since the outer transform set below does the scaling.
  if (!nbgdi::EnhToWmfBits(emf, false, &bits) ||
      (wmf = SetMetaFileBitsEx(UINT(bits.size()), bits.data())) == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_DATA);
    return 0;
  }
  // Tested after the translation, so broken records fail even when the frame is empty, and before
  // the divisions by fw and fh.
  if (fw <= 0 || fh <= 0) {
    DeleteMetaFile(wmf);
    return 1; /* an empty frame shows nothing */
  }
  /* A recording DC places the picture in its own logical units: the
     recording's players map those as they map the rest of it. */
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  // The rectangle is given in the caller's logical units, so it has to be mapped before the
  // mapping is reset below. LPtoDP also applies an outer transform already in force, which lets
  // one picture be played inside another on a port DC.
  if (dc->recorder == nullptr) LPtoDP(dc, corners, 2);
  // The level is kept as an absolute number, so the RestoreDC below returns to this state even if
  // the picture leaves saves of its own open.
  int saved = SaveDC(dc);
  /* Inside the saved state: the picture's own mapping starts afresh and the
     outer transform takes its frame onto the rectangle. */
  nbgdi::DcState& s = dc->s;
  // Set before the player runs, so that the drawing calls record mapped points and the mapping
  // setters record nothing. RestoreDC brings the old value back with the rest of the state.
  s.flattening = dc->recorder != nullptr;
  s.mapMode = MM_TEXT;
  s.windowOrg = s.viewportOrg = {0, 0};
  s.windowExt = s.viewportExt = {1, 1};
  // For a frame from pixel 10 to 106 and a rectangle from 100 to 292, the scale is 192 / 96 = 2
  // and outerX is 100 - 10 * 2 = 80. Pixel 10 then lands on 100 and pixel 106 on 292.
  s.outerScaleX = double(corners[1].x - corners[0].x) / fw;
  s.outerScaleY = double(corners[1].y - corners[0].y) / fh;
  s.outerX = corners[0].x - fl * s.outerScaleX;
  s.outerY = corners[0].y - ft * s.outerScaleY;
  BOOL ok = PlayMetaFile(dc, wmf);
  RestoreDC(dc, saved);
  DeleteMetaFile(wmf);
  return ok;
}

UINT GetWinMetaFileBits(HENHMETAFILE emf, UINT bytes, BYTE* buffer, int mapMode, HDC) {
  if (emf == nullptr) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::vector<uint8_t> bits;
  // Only MM_ANISOTROPIC puts a mapping of the frame in front of the records; with any other mode
  // they are returned with just the mapping they contain.
  if (!nbgdi::EnhToWmfBits(emf, mapMode == MM_ANISOTROPIC, &bits)) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_DATA);
    return 0;
  }
  return nbgdi::CopyBitsOut(bits, bytes, buffer);
}

HENHMETAFILE SetWinMetaFileBits(UINT bytes, const BYTE* bits, HDC, const METAFILEPICT* picture) {
  uint16_t objects;
  // The translation walks the records by their own sizes, so they must be checked before it
  // starts.
  if (bits == nullptr || !nbgdi::WmfCheck(bits, bytes, &objects)) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::vector<uint8_t> wmf(bits, bits + bytes);
  // The picture's extents serve as the frame only if both are positive. Zero or negative ones,
  // like a missing picture, leave the frame to the extent of the drawing.
  if (picture != nullptr && picture->xExt > 0 && picture->yExt > 0) {
    RECT frame = {0, 0, picture->xExt, picture->yExt};
    return nbgdi::WmfBitsToEnh(wmf, &frame);
  }
  return nbgdi::WmfBitsToEnh(wmf, nullptr);
}

}  // namespace win32
