/*
** The styled text block: the one handle in which a text item keeps its text,
** style runs and line layout, stored in documents and undo streams as it is.
**
** Every operation goes through a checked image of the block (BlockImage):
** reading a block checks each count, offset and index against the handle
** before anything is copied (TextBlockCheck), and writing lays the tables
** out afresh in the stored order, so a block we write always passes the
** check. The tables are the styled TextEdit record's own, so a block saved
** from a record and loaded back gives the same bytes.
*/
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "item_geometry.h"
#include "item_view_services.h"
#include "memory_wrappers.h"
#include "platform/intl/script.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/windows/windows.h"
#include "text_fitting.h"
#include "view_text.h"

namespace {

constexpr UInt8 kReturn = 13;
// A run table holds one entry more than there are runs. That closing entry carries this index
// instead of a style, and its start bounds the last real run.
constexpr SInt16 kRunEnd = -1;
constexpr short kScriptsEnabled = 4; /* GetScriptManagerVariable selector */
// Added to both rectangles alike, so the record draws far to the right while its width, and with
// it the line breaking, stays the same.
constexpr SInt16 kHideOffset = 32000;
// Used twice by TextNaturalRect: as the layout width when the caller fixes none, and as the extra
// height that gives the trial layout room.
constexpr SInt16 kNoWidthLimit = 5000;
constexpr SInt16 kDrawingAreaInset = 8;
// Applies before the two pixels of side room are added, so an empty text of free width comes out
// 22 wide.
constexpr SInt16 kMinNaturalWidth = 20;

// A block copied out of its handle. No counts are kept: Encode derives them from the vector sizes,
// so `runs` must include its closing entry, and `starts` and `heights` must have the same length.
struct BlockImage {
  SInt16 justification = 0;
  SInt16 width = 0;
  SInt16 height = 0;
  std::vector<StyleRun> runs; /* R + 1 */
  std::vector<SInt16> starts; /* L + 1 */
  std::vector<LHElement> heights; /* L + 1 */
  std::vector<STElement> styles;
  std::string text;
};

// The pointer holds only while the block stays where it is; take it again after anything that can
// resize or move the handle.
const UInt8* Bytes(Handle h) { return reinterpret_cast<const UInt8*>(*h); }

// The caller must have ruled out a null handle and a null master pointer. With header size H, one
// run and one line, the run table takes 8 bytes, the line starts 4 and the heights 8, so the block
// must give H+8 for the line starts, H+12 for the heights and H+20 for the styles.
bool CheckLayout(Handle block, TextBlockLayout* out) {
  const Size size = GetHandleSize(block);
  if (size < kTextBlockHeaderSize) return false;
  const UInt8* b = Bytes(block);
  TextBlockLayout l{};
  l.justification = nble::GetI16(b + kTBJust);
  l.runs = nble::GetI16(b + kTBRuns);
  l.styles = nble::GetI16(b + kTBStyles);
  l.lines = nble::GetI16(b + kTBLines);
  l.length = nble::GetI16(b + kTBLength);
  l.width = nble::GetI16(b + kTBWidth);
  l.height = nble::GetI16(b + kTBHeight);
  l.lineStartsAt = nble::GetU32(b + kTBLineStartsAt);
  l.lineHeightsAt = nble::GetU32(b + kTBLineHeightsAt);
  l.stylesAt = nble::GetU32(b + kTBStylesAt);
  l.textAt = nble::GetU32(b + kTBTextAt);
  // A block may have no lines, and its start and height tables then still hold one entry each. It
  // can't lack a run or a style, which lets readers use the first of each without asking.
  if (l.runs < 1 || l.styles < 1 || l.lines < 0 || l.length < 0) return false;
  /* Each table must start where the one before it ends; 64-bit sums cannot
     wrap with these 16- and 32-bit terms. */
  const uint64_t runsEnd = kTextBlockHeaderSize + uint64_t(l.runs + 1) * 4;
  const uint64_t startsEnd = uint64_t(l.lineStartsAt) + uint64_t(l.lines + 1) * 2;
  const uint64_t heightsEnd = uint64_t(l.lineHeightsAt) + uint64_t(l.lines + 1) * 4;
  const uint64_t stylesEnd = uint64_t(l.stylesAt) + uint64_t(l.styles) * kTextBlockStyleSize;
  const uint64_t textEnd = uint64_t(l.textAt) + uint64_t(l.length);
  // This has to pass before the loops below, because it proves that the tables they read lie
  // inside the handle. The text may end before the handle does; extra bytes at the end are
  // accepted.
  if (l.lineStartsAt != runsEnd || l.lineHeightsAt != startsEnd || l.stylesAt != heightsEnd ||
      l.textAt != stylesEnd || textEnd > uint64_t(size))
    return false;
  /* Runs start at 0 and in order, each naming a style of the table; the
     closing entry's start is past the text and its index is -1. */
  SInt16 previous = 0;
  // Only a step backwards is refused. Two runs may share a start, which makes the first of them
  // empty, and a run may start right at the end of the text; readers must cope with runs of no
  // characters.
  for (SInt16 r = 0; r < l.runs; ++r) {
    const SInt16 index = nble::GetI16(b + kTextBlockHeaderSize + size_t(r) * 4 + 2);
    const SInt16 first = nble::GetI16(b + kTextBlockHeaderSize + size_t(r) * 4);
    if (index < 0 || index >= l.styles || first < previous || first > l.length || (r == 0 && first != 0))
      return false;
    previous = first;
  }
  SInt16 lineBefore = 0;
  // Runs to `l.lines` inclusive, so the closing start is checked along with the starts of the
  // lines.
  for (SInt16 i = 0; i <= l.lines; ++i) {
    const SInt16 start = nble::GetI16(b + l.lineStartsAt + size_t(i) * 2);
    if (start < lineBefore || start > l.length) return false;
    lineBefore = start;
  }
  // Written on success only; after a failure the caller's layout is as it was.
  if (out != nullptr) *out = l;
  return true;
}

// Reads each field at its own byte offset, so the result doesn't depend on how the compiler lays
// out STElement. Byte 9 is padding: it is not read, and the field for it is set to zero.
STElement GetStyle(const UInt8* p) {
  STElement e{};
  e.stCount = nble::GetI16(p);
  e.stHeight = nble::GetI16(p + 2);
  e.stAscent = nble::GetI16(p + 4);
  e.stFont = nble::GetI16(p + 6);
  e.stFace = p[8];
  e.filler = 0;
  e.stSize = nble::GetI16(p + 10);
  e.stColor.red = nble::GetU16(p + 12);
  e.stColor.green = nble::GetU16(p + 14);
  e.stColor.blue = nble::GetU16(p + 16);
  return e;
}

// The mirror of GetStyle; the offsets in the two must change together. The padding byte is written
// as zero so that equal styles give equal bytes.
void PutStyle(UInt8* p, const STElement& e) {
  nble::PutI16(p, e.stCount);
  nble::PutI16(p + 2, e.stHeight);
  nble::PutI16(p + 4, e.stAscent);
  nble::PutI16(p + 6, e.stFont);
  p[8] = e.stFace;
  p[9] = 0;
  nble::PutI16(p + 10, e.stSize);
  nble::PutU16(p + 12, e.stColor.red);
  nble::PutU16(p + 14, e.stColor.green);
  nble::PutU16(p + 16, e.stColor.blue);
}

// Copies everything out of the handle, so callers may afterwards resize the block or call routines
// that move memory. On success there are at least two run entries, one line start, one height and
// one style; on failure the image is untouched.
bool Decode(Handle block, BlockImage* image) {
  TextBlockLayout l{};
  if (block == nullptr || *block == nullptr || !CheckLayout(block, &l)) return false;
  const UInt8* b = Bytes(block);
  image->justification = l.justification;
  image->width = l.width;
  image->height = l.height;
  image->runs.resize(size_t(l.runs) + 1);
  for (size_t r = 0; r < image->runs.size(); ++r)
    image->runs[r] = {nble::GetI16(b + kTextBlockHeaderSize + r * 4), nble::GetI16(b + kTextBlockHeaderSize + r * 4 + 2)};
  image->starts.resize(size_t(l.lines) + 1);
  for (size_t i = 0; i < image->starts.size(); ++i) image->starts[i] = nble::GetI16(b + l.lineStartsAt + i * 2);
  image->heights.resize(size_t(l.lines) + 1);
  for (size_t i = 0; i < image->heights.size(); ++i)
    image->heights[i] = {nble::GetI16(b + l.lineHeightsAt + i * 4), nble::GetI16(b + l.lineHeightsAt + i * 4 + 2)};
  image->styles.resize(size_t(l.styles));
  for (size_t s = 0; s < image->styles.size(); ++s)
    image->styles[s] = GetStyle(b + l.stylesAt + s * kTextBlockStyleSize);
  image->text.assign(reinterpret_cast<const char*>(b + l.textAt), size_t(l.length));
  return true;
}

// Must add up to exactly what Encode writes. For one run, one line and five characters that is the
// header, 8 bytes of runs, 4 of starts, 8 of heights, one style and 5 of text.
Size EncodedSize(const BlockImage& image) {
  return kTextBlockHeaderSize + Size(image.runs.size()) * 4 + Size(image.starts.size()) * 2 +
         Size(image.heights.size()) * 4 + Size(image.styles.size()) * kTextBlockStyleSize + Size(image.text.size());
}

/* Writes the image into `block`, resized to fit; the block is untouched
   when the resize fails. */
OSErr Encode(const BlockImage& image, Handle block) {
  // Comes before the pointer is taken, since resizing may move the block. The old contents are
  // overwritten whole, so the image must not depend on them any more.
  SetHandleSize(block, EncodedSize(image));
  if (MemError() != noErr) return memFullErr;
  UInt8* b = reinterpret_cast<UInt8*>(*block);
  nble::PutI16(b + kTBJust, image.justification);
  nble::PutI16(b + kTBRuns, SInt16(image.runs.size() - 1));
  nble::PutI16(b + kTBStyles, SInt16(image.styles.size()));
  nble::PutI16(b + kTBLines, SInt16(image.starts.size() - 1));
  // The length is stored in 16 bits; the routines that build an image bound their text before it
  // gets here.
  nble::PutI16(b + kTBLength, SInt16(image.text.size()));
  nble::PutI16(b + kTBWidth, image.width);
  nble::PutI16(b + kTBHeight, image.height);
  // `at` runs through the block, and each table's offset is recorded as the place where the
  // previous table stopped. That is the very equality CheckLayout tests, so the tables must be
  // written in this order without gaps.
  size_t at = kTextBlockHeaderSize;
  for (const StyleRun& run : image.runs) {
    nble::PutI16(b + at, run.startChar);
    nble::PutI16(b + at + 2, run.styleIndex);
    at += 4;
  }
  nble::PutU32(b + kTBLineStartsAt, UInt32(at));
  for (SInt16 start : image.starts) {
    nble::PutI16(b + at, start);
    at += 2;
  }
  nble::PutU32(b + kTBLineHeightsAt, UInt32(at));
  for (const LHElement& lh : image.heights) {
    nble::PutI16(b + at, lh.lhHeight);
    nble::PutI16(b + at + 2, lh.lhAscent);
    at += 4;
  }
  nble::PutU32(b + kTBStylesAt, UInt32(at));
  for (const STElement& style : image.styles) {
    PutStyle(b + at, style);
    at += kTextBlockStyleSize;
  }
  nble::PutU32(b + kTBTextAt, UInt32(at));
  if (!image.text.empty()) std::memcpy(b + at, image.text.data(), image.text.size());
  return noErr;
}

// The caller owns the result. Null means that memory ran out, either for the handle or for its
// contents, and nothing is left allocated.
Handle NewEncoded(const BlockImage& image) {
  Handle block = NewHandle(0);
  if (block == nullptr) return nullptr;
  if (Encode(image, block) != noErr) {
    DisposeHandle(block);
    return nullptr;
  }
  return block;
}

/* The port's text state, put back when the scope ends. */
class SavedPortText {
 public:
  SavedPortText() {
    GetPort(&port_);
    /* A text set while no window draws (a graph's title renamed from a
       closing dialog) is measured in the window manager's port. */
    if (port_ == nullptr) {
      GrafPtr screen = nullptr;
      GetWMgrPort(&screen);
      SetPort(screen);
    }
    // Read after the port is settled, so the values belong to the port that the measuring will
    // use.
    font_ = qd.thePort->txFont;
    face_ = qd.thePort->txFace;
    size_ = qd.thePort->txSize;
  }
  ~SavedPortText() {
    // The port goes back first because the three calls below act on whichever port is current, and
    // a scope may have switched it, as TextNaturalRect does.
    if (port_ != nullptr) SetPort(port_);
    TextFont(font_);
    TextFace(face_);
    TextSize(size_);
    // Without a port at the start, the saved values came from the window manager's port, so they
    // are put back before the current port is cleared again.
    if (port_ == nullptr) SetPort(nullptr);
  }
  SavedPortText(const SavedPortText&) = delete;
  SavedPortText& operator=(const SavedPortText&) = delete;

 private:
  GrafPtr port_ = nullptr;
  int16_t font_ = 0, face_ = 0, size_ = 0;
};

// Leaves the font, size and face set in the current port. TextBlockFromText relies on that to
// measure its lines, and the caller needs a SavedPortText around the call. Ascent 12, descent 3
// and leading 1 give a line height of 16; a null colour gives black.
STElement OneStyle(SInt16 font, SInt16 size, UInt8 face, const RGBColor* color, FontInfo* info) {
  TextFont(font);
  TextSize(size);
  TextFace(face);
  GetFontInfo(info);
  STElement e{};
  e.stCount = 1;
  e.stHeight = SInt16(info->ascent + info->descent + info->leading);
  e.stAscent = info->ascent;
  e.stFont = font;
  e.stFace = face;
  e.stSize = size;
  if (color != nullptr) e.stColor = *color;
  return e;
}

// Compares what the user sees. Use count, height and ascent are left out, so the same look
// measured at another time still matches.
bool SameLook(const STElement& a, const STElement& b) {
  return a.stFont == b.stFont && a.stSize == b.stSize && a.stFace == b.stFace && a.stColor.red == b.stColor.red &&
         a.stColor.green == b.stColor.green && a.stColor.blue == b.stColor.blue;
}

/* Width of text[from, to) measured run by run with each run's style. */
SInt32 MeasureRuns(const BlockImage& image, SInt32 from, SInt32 to) {
  // Sets the port's font as it goes, so callers hold a SavedPortText. With runs starting at 0 and
  // 4 and a closing entry at 11, the range 2 to 7 is measured as 2 to 4 in the first style and 4
  // to 7 in the second.
  SInt32 width = 0;
  size_t run = 0;
  while (run + 1 < image.runs.size() && image.runs[run + 1].startChar <= from) ++run;
  SInt32 at = from;
  while (at < to && run + 1 < image.runs.size()) {
    const SInt32 runEnd = std::min<SInt32>(image.runs[run + 1].startChar, to);
    // An empty run shares its start with the next one and is passed over without a font change.
    if (runEnd > at) {
      const STElement& s = image.styles[size_t(image.runs[run].styleIndex)];
      TextFont(s.stFont);
      TextSize(s.stSize);
      TextFace(s.stFace);
      width += TextWidth(image.text.data(), SInt16(at), SInt16(runEnd - at));
      at = runEnd;
    }
    ++run;
  }
  return width;
}

// Holds a too large value at the limit: 40000 becomes 32767, where a plain cast would wrap to a
// negative number.
SInt16 Clamp16(SInt32 v) { return SInt16(std::clamp<SInt32>(v, -32768, 32767)); }

}  // namespace

extern "C" OSErr TextBlockCheck(Handle block, TextBlockLayout* layout) {
  // A missing or purged handle is told apart from a malformed block, which gives paramErr.
  // `layout` may be null when only the verdict is wanted.
  if (block == nullptr || *block == nullptr) return nilHandleErr;
  return CheckLayout(block, layout) ? OSErr(noErr) : OSErr(paramErr);
}

// Replaces the whole content of `block`, which the caller must have allocated. All of the record
// is copied into the image first, so a failed resize in Encode leaves both the record and the old
// block as they were.
extern "C" OSErr TextBlockFromTE(TEHandle te, Handle block) {
  TEStyleHandle sh = te == nullptr ? nullptr : TEGetStyleHandle(te);
  if (sh == nullptr) return kTextNoStyleRecord;
  if (block == nullptr) return nilHandleErr;
  BlockImage image;
  image.justification = (*te)->just;
  image.width = SInt16((*te)->destRect.right - (*te)->destRect.left);
  const SInt16 runs = (*sh)->nRuns, styles = (*sh)->nStyles, lines = (*te)->nLines, length = (*te)->teLength;
  image.runs.assign((*sh)->runs, (*sh)->runs + runs + 1);
  image.starts.assign((*te)->lineStarts, (*te)->lineStarts + lines + 1);
  // The count comes from the table's real size, not from the number of lines. With three lines and
  // three heights, the fourth entry the block needs repeats the third; an empty table gives zeros.
  const size_t lhCount = size_t(GetHandleSize((*sh)->lhTab)) / sizeof(LHElement);
  const LHElement* lh = reinterpret_cast<const LHElement*>(*(*sh)->lhTab);
  SInt32 height = 0;
  for (SInt16 i = 0; i <= lines; ++i) {
    /* TextEdit keeps one height per line; the block keeps one more. */
    LHElement e = lhCount == 0 ? LHElement{0, 0} : lh[std::min<size_t>(size_t(i), lhCount - 1)];
    image.heights.push_back(e);
    // Only real lines add to the height; the extra closing entry would count the last line twice.
    if (i < lines) height += e.lhHeight;
  }
  image.height = Clamp16(height);
  const STElement* table = reinterpret_cast<const STElement*>(*(*sh)->styleTab);
  const size_t tableCount = size_t(GetHandleSize((*sh)->styleTab)) / sizeof(STElement);
  // Limited to what the table really holds, so a style count larger than the table can't read past
  // its end.
  image.styles.assign(table, table + std::min<size_t>(size_t(std::max<SInt16>(styles, 0)), tableCount));
  for (STElement& s : image.styles) s.filler = 0;
  image.text.assign(*(*te)->hText, size_t(std::max<SInt16>(length, 0)));
  return Encode(image, block);
}

// A null block empties the record. A block that fails the check changes nothing. The stored width
// and height are not used, and the record's rectangles keep their values, so a caller that wants
// the box to follow must set it.
extern "C" OSErr TextBlockToTE(TEHandle te, Handle block) {
  if (te == nullptr) return paramErr;
  if (block == nullptr) {
    TESetText(nullptr, 0, te);
    return noErr;
  }
  TEStyleHandle sh = TEGetStyleHandle(te);
  if (sh == nullptr) return kTextNoStyleRecord;
  BlockImage image;
  if (!Decode(block, &image)) return paramErr;
  const SInt16 n = SInt16(image.text.size());
  // Two entries mean one run and the closing one. Such a text is typed into the record afresh and
  // breaks to the record's present width; a text with several runs takes the stored line tables as
  // they are.
  if (image.runs.size() == 2) {
    /* Lay the text out for the record's own rectangle, out of sight. */
    const Rect dest = (*te)->destRect, view = (*te)->viewRect;
    OffsetRect(&(*te)->destRect, kHideOffset, 0);
    OffsetRect(&(*te)->viewRect, kHideOffset, 0);
    TESetText(nullptr, 0, te);
    const STElement& s = image.styles[size_t(image.runs[0].styleIndex)];
    TextStyle style{s.stFont, s.stFace, 0, s.stSize, s.stColor};
    // With an empty selection the style is kept for the next insertion, so it has to be set before
    // TEInsert.
    TESetSelect(0, 0, te);
    TESetStyle(doAll, &style, false, te);
    TESetAlignment(image.justification, te);
    TEInsert(image.text.data(), n, te);
    TECalText(te);
    (*te)->destRect = dest;
    (*te)->viewRect = view;
    return noErr;
  }
  /* Grow every table first and shrink only once all have grown, so that a
     failed allocation leaves the record's counts within its tables. */
  const size_t lines = image.starts.size() - 1;
  // The line starts live at the end of the record itself, with four spare entries after the
  // closing one. Three lines need 4 + 4 = 8 entries, and the spare ones are zeroed below.
  struct Table {
    Handle h;
    Size need;
  } tables[] = {
      {reinterpret_cast<Handle>(te), Size(offsetof(TERec, lineStarts) + (lines + 1 + 4) * sizeof(SInt16))},
      {reinterpret_cast<Handle>(sh), Size(offsetof(TEStyleRec, runs) + image.runs.size() * sizeof(StyleRun))},
      {(*sh)->styleTab, Size(image.styles.size() * sizeof(STElement))},
      {(*sh)->lhTab, Size(image.heights.size() * sizeof(LHElement))},
      {(*te)->hText, Size(n)},
  };
  for (const Table& t : tables) {
    if (GetHandleSize(t.h) >= t.need) continue;
    SetHandleSize(t.h, t.need);
    if (MemError() != noErr) return memFullErr;
  }
  // Taken only after all tables have grown, because growing can move the record and leave an
  // earlier reference pointing at its old place.
  TERec& r = **te;
  // In a styled record -1 here and in the ascent means that each line takes its own values from
  // the line height table.
  r.lineHeight = -1;
  r.fontAscent = -1;
  // This path leaves the whole text selected; callers that want another selection set it
  // afterwards, as TextEditKey does.
  r.selStart = 0;
  r.selEnd = n;
  r.active = 0;
  r.just = image.justification;
  r.teLength = n;
  r.nLines = SInt16(lines);
  // Cleared with the click position so that a click made in the former text is not paired with the
  // next one as a double click.
  r.clickTime = 0;
  r.clickStuff = 0;
  r.clickLoc = Point{0, 0};
  std::memcpy(r.lineStarts, image.starts.data(), image.starts.size() * sizeof(SInt16));
  std::memset(r.lineStarts + image.starts.size(), 0, 4 * sizeof(SInt16));
  (*sh)->nRuns = SInt16(image.runs.size() - 1);
  (*sh)->nStyles = SInt16(image.styles.size());
  std::memcpy((*sh)->runs, image.runs.data(), image.runs.size() * sizeof(StyleRun));
  std::memcpy(*(*sh)->styleTab, image.styles.data(), image.styles.size() * sizeof(STElement));
  std::memcpy(*(*sh)->lhTab, image.heights.data(), image.heights.size() * sizeof(LHElement));
  if (n > 0) std::memcpy(*(*te)->hText, image.text.data(), size_t(n));
  for (const Table& t : tables)
    if (GetHandleSize(t.h) > t.need) SetHandleSize(t.h, t.need);
  return noErr;
}

// Lines break at CRs only; nothing is wrapped. For "ab", CR, "cd" the starts are 0, 2 and 5, which
// makes two lines. An empty text is allowed, even with a null pointer, and gives one line from 0
// to 0.
extern "C" Handle TextBlockFromText(const void* text, SInt32 length, SInt16 font, SInt16 size, UInt8 face,
                                    const RGBColor* color, SInt16 justification) {
  if (length < 0 || length > kTextBlockMaxLength || (length > 0 && text == nullptr)) return nullptr;
  const char* chars = static_cast<const char*>(text);
  const bool multiScript = GetScriptManagerVariable(kScriptsEnabled) > 1;
  BlockImage image;
  image.starts.push_back(0);
  for (SInt32 i = 0; i < length; ++i) {
    if (UInt8(chars[i]) != kReturn) continue;
    // In a two-byte script the value 13 can be half of a character; only a byte that stands alone
    // ends a line.
    if (multiScript && CharByte(const_cast<Ptr>(chars), short(i)) != 0) continue;
    /* Each line after the first begins with the CR that ends the one
       before it: the layout the block's readers measure. */
    image.starts.push_back(SInt16(i));
  }
  image.starts.push_back(SInt16(length));
  const SInt32 lines = SInt32(image.starts.size()) - 1;
  // The 8 is the two run entries of four bytes each, the one run and its closing entry.
  const Size blockSize = kTextBlockHeaderSize + 8 + (lines + 1) * 2 + (lines + 1) * 4 + kTextBlockStyleSize + length;
  if (MinMemCheck(blockSize)) return nullptr; /* true: memory is short */
  SavedPortText saved;
  FontInfo info{};
  image.styles.push_back(OneStyle(font, size, face, color, &info));
  const SInt16 lineHeight = image.styles[0].stHeight;
  image.justification = justification;
  // The closing run starts one past the end of the text: 6 for five characters.
  image.runs = {{0, 0}, {SInt16(length + 1), kRunEnd}};
  image.heights.assign(size_t(lines) + 1, LHElement{lineHeight, info.ascent});
  SInt32 widest = 0;
  for (SInt32 line = 0; line < lines; ++line) {
    const SInt16 from = image.starts[size_t(line)], to = image.starts[size_t(line) + 1];
    // Measured in the font that OneStyle has just left in the port. From the second line on, the
    // range includes the CR at its front.
    widest = std::max<SInt32>(widest, TextWidth(chars, from, SInt16(to - from)));
  }
  image.width = Clamp16(widest);
  // The leading below the last line is not part of the box: three lines of 16 with a leading of 1
  // give 47.
  image.height = Clamp16(SInt32(lineHeight) * lines - info.leading);
  image.text.assign(chars, size_t(length));
  return NewEncoded(image);
}

// Unlike TextBlockFromText this looks for no CRs and measures no text: the whole text is one line,
// and the stored width and height stay zero. The text is copied, and its handle remains the
// caller's.
extern "C" Handle NewStyledTextHandle(Handle text, SInt32 length, SInt16 font, SInt16 size, UInt8 face,
                                      const RGBColor* color, SInt16 justification) {
  if (length < 0 || length > kTextBlockMaxLength) return nullptr;
  if (length > 0 && (text == nullptr || *text == nullptr || GetHandleSize(text) < length)) return nullptr;
  SavedPortText saved;
  FontInfo info{};
  BlockImage image;
  image.styles.push_back(OneStyle(font, size, face, color, &info));
  image.justification = justification;
  image.runs = {{0, 0}, {SInt16(length + 1), kRunEnd}};
  image.starts = {0, SInt16(length)};
  image.heights.assign(2, LHElement{image.styles[0].stHeight, info.ascent});
  if (length > 0) image.text.assign(*text, size_t(length));
  return NewEncoded(image);
}

// Lets TextEdit merge text and style scrap in a temporary record and saves that record as a block.
// The record's rectangles are empty, so the line tables are not those of any real box. The text
// handle is not disposed of.
extern "C" Handle TextBlockFromScrap(Handle text, SInt32 length, StScrpHandle scrap) {
  if (length < 0 || length > kTextBlockMaxLength) return nullptr;
  if (length > 0 && (text == nullptr || *text == nullptr || GetHandleSize(text) < length)) return nullptr;
  const Rect empty = {0, 0, 0, 0};
  TEHandle te = TEStyleNew(&empty, &empty);
  if (te == nullptr) return nullptr;
  // TEStyleInsert is given a bare pointer into the handle and allocates memory as it works, so the
  // text must not move meanwhile.
  HLock(text);
  TEStyleInsert(length > 0 ? *text : nullptr, length, scrap, te);
  HUnlock(text);
  Handle block = NewHandle(0);
  if (block != nullptr && TextBlockFromTE(te, block) != noErr) {
    DisposeHandle(block);
    block = nullptr;
  }
  TEDispose(te);
  return block;
}

// A null source is a success that changes nothing, and on an error the target keeps its old
// content. Only text, runs and styles grow. The line tables and the box size stay the target's;
// readers take the last line to the end of the text, so the added text falls into that line.
extern "C" OSErr TextBlockAppend(Handle target, Handle source) {
  if (source == nullptr) return noErr;
  BlockImage t, s;
  if (!Decode(target, &t) || !Decode(source, &s)) return paramErr;
  const SInt32 n = SInt32(t.text.size());
  if (n + SInt32(s.text.size()) > kTextBlockMaxLength) return paramErr;
  // Turns a style index of the source into one of the target. With source styles A, B and target
  // style B, A is added as index 1 and B is found at 0, so the map is 1, 0.
  std::vector<SInt16> map;
  for (const STElement& style : s.styles) {
    size_t index = 0;
    while (index < t.styles.size() && !SameLook(t.styles[index], style)) ++index;
    if (index == t.styles.size()) t.styles.push_back(style);
    map.push_back(SInt16(index));
  }
  // Source runs move up by the target's length: a run at 4 behind ten characters starts at 14. The
  // source's closing run is left out, since a new one is made for the joined text.
  std::vector<StyleRun> mapped;
  for (size_t r = 0; r + 1 < s.runs.size(); ++r)
    mapped.push_back({SInt16(s.runs[r].startChar + n), map[size_t(s.runs[r].styleIndex)]});
  t.runs.pop_back(); /* the closing run */
  size_t from = 0;
  // When the text goes on in the style the target ends with, the first added run is dropped and
  // the target's last run simply reaches further. Comparing indices is enough because equal looks
  // were mapped to one entry.
  if (!mapped.empty() && !t.runs.empty() && t.runs.back().styleIndex == mapped[0].styleIndex) from = 1;
  t.runs.insert(t.runs.end(), mapped.begin() + SInt32(from), mapped.end());
  t.text += s.text;
  t.runs.push_back({SInt16(t.text.size() + 1), kRunEnd});
  return Encode(t, target);
}

// Compares characters only, not styles or layout. A null or malformed block equals nothing, not
// even an empty text; with length zero `text` is not read and may be null.
extern "C" Boolean TextBlockEquals(Handle block, SInt32 length, const void* text) {
  TextBlockLayout l{};
  if (block == nullptr || *block == nullptr || !CheckLayout(block, &l) || l.length != length) return false;
  return length == 0 || std::memcmp(Bytes(block) + l.textAt, text, size_t(length)) == 0;
}

// Takes the first entry of the style table, which the check guarantees to exist. With a null or
// malformed block the outputs are not written, so callers should preset them; each output may be
// null.
extern "C" void TextBlockFirstStyle(Handle block, SInt16* font, SInt16* size, UInt8* face, RGBColor* color,
                                    SInt16* justification) {
  TextBlockLayout l{};
  if (block == nullptr || *block == nullptr || !CheckLayout(block, &l)) return;
  const STElement s = GetStyle(Bytes(block) + l.stylesAt);
  if (font != nullptr) *font = s.stFont;
  if (size != nullptr) *size = s.stSize;
  if (face != nullptr) *face = s.stFace;
  if (color != nullptr) *color = s.stColor;
  if (justification != nullptr) *justification = l.justification;
}

extern "C" SInt16 TextBlockLineWidth(Handle block, SInt16 line) {
  BlockImage image;
  if (!Decode(block, &image) || line < 0 || size_t(line) + 1 >= image.starts.size()) return 0;
  const SInt32 n = SInt32(image.text.size());
  const SInt32 from = image.starts[size_t(line)];
  const SInt32 to = size_t(line) + 2 < image.starts.size() ? image.starts[size_t(line) + 1] : n;
  SavedPortText saved;
  return Clamp16(MeasureRuns(image, from, std::max(from, to)));
}

// Lays the record out in a roomy trial rectangle, measures the lines and builds a box from them.
// The record's rectangles are put back at the end, but its line breaks remain those of the trial,
// so the caller has to give it the final box.
extern "C" Rect TextNaturalRect(ViewRecord* view, TEHandle te, Fixed fixedWidth) {
  const Rect entry = te == nullptr ? Rect{0, 0, 0, 0} : (*te)->destRect;
  if (te == nullptr) return entry;
  SavedPortText saved;
  if (view != nullptr && view->port != nullptr) SetPort(view->port);
  const SInt16 limit = fixedWidth > 0 ? SInt16(Fix2Long(fixedWidth)) : kNoWidthLimit;
  Rect layout = entry;
  layout.right = Clamp16(SInt32(layout.left) + limit);
  layout.bottom = Clamp16(SInt32(layout.bottom) + kNoWidthLimit);
  if (view != nullptr) {
    // Text may not run wider than the view's drawing area less 8 pixels a side. With an area from
    // 0 to 600, a free layout starting at 100 ends at 592. When the two don't meet, the unclipped
    // layout is kept.
    Rect area = view->drawingArea;
    InsetRect(&area, kDrawingAreaInset, kDrawingAreaInset);
    Rect clipped;
    if (SectRect(&layout, &area, &clipped)) layout = clipped;
  }
  (*te)->destRect = layout;
  (*te)->viewRect = layout;
  TECalText(te);
  /* Measure from the record's own tables, as a saved block would hold them. */
  SInt32 widest = 0, height = 0;
  Handle block = NewHandle(0);
  BlockImage image;
  if (block != nullptr && TextBlockFromTE(te, block) == noErr && Decode(block, &image)) {
    const size_t lines = image.starts.size() - 1;
    for (size_t line = 0; line < lines; ++line) {
      const SInt32 from = image.starts[line];
      const SInt32 to = line + 1 < lines ? image.starts[line + 1] : SInt32(image.text.size());
      widest = std::max(widest, MeasureRuns(image, from, std::max(from, to)));
      height += image.heights[line].lhHeight;
    }
    if (image.text.empty()) height = image.heights[0].lhHeight;
    /* TextEdit already counts the empty line after a final CR. */
    if (image.heights.size() > 1) height = std::max<SInt32>(height, image.heights[1].lhHeight);
  }
  if (block != nullptr) DisposeHandle(block);
  widest = std::max<SInt32>(widest, kMinNaturalWidth);
  // A fixed width is taken as it is. Otherwise two pixels are added, one for each side, which
  // drawing takes off again.
  const SInt32 width = fixedWidth > 0 ? Fix2Long(fixedWidth) : widest + 2;
  Rect result = {entry.top, entry.left, Clamp16(entry.top + height), Clamp16(entry.left + width)};
  const SInt16 just = OnScreenJustification(image.justification);
  if (just == teCenter) {
    // A centred box grows about its middle: entry 100 to 200 with width 60 gives 120 to 180. A
    // flush right box keeps its right edge and others keep their left; the top stays put in each
    // case.
    const SInt32 centre = (entry.left + entry.right) / 2;
    result.left = Clamp16(centre - width / 2);
    result.right = Clamp16(result.left + width);
  } else if (just == teFlushRight) {
    result.right = entry.right;
    result.left = Clamp16(entry.right - width);
  }
  (*te)->destRect = entry;
  (*te)->viewRect = entry;
  return result;
}
