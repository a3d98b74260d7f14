/*
** Text export: columns written as rows of delimited text, one line per
** row and one field per column, from a data set saved as text or from
** columns copied to the clipboard.
**
** A field that holds its own separator, a tab, a straight double quote or
** a line end, or that starts or ends with a space, is written between double
** quotes with its quotes doubled, which is how the text import (and any
** spreadsheet) reads it back whole and untrimmed.
**
** Export is how data leaves the program, so a number loses nothing: a real
** is written with at least its column's decimals and with as many more as
** the shortest text that reads back as the same double needs (in the
** exponent form when the fixed one would be long), an amount with the
** digits it holds, a moment with its whole year, and -0 keeps its sign. A
** file is written in UTF-8, the character set of text files on the hosts
** the program runs on; a block whose fields held no character above 127
** as they were laid out goes to the file without being read again. The
** rows are gathered in a block of 256 KB and written with one stream call
** per block; values come from spans of 4,096 rows of each column when the
** column offers them (else through its row reader), so the cost per cell
** is the formatting of its value. The number cells of 128 rows are laid
** out a column at a time (the work of one cell then overlaps the next's)
** and the rows gathered from them. Where every column is read from spans
** without the formatter (an imported file's columns), the rows are laid
** out on up to four threads and written in order here, a chunk of 4,096
** rows in one write; the bytes are those of one thread.
*/
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "busy_signals.h"
#include "foundation/finger_values.h"
#include "foundation/missing_values.h"
#include "platform/numerics/numtext.h"
#include "data/data_set_files_internal.h"
#include "data/text_scan_internal.h"
#include "data_column.h"
#include "data_set.h"
#include "formula_tokenizer.h"
#include "layer_hooks.h"
#include "dialog_hooks.h"
#include "message_texts.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "pascal_strings.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"
#include "platform/text/macroman.h"
#include "string_store.h"
#include "text_transfer.h"
#include "thread_pool.h"
#include "value_text.h"
#include "variables.h"
#include "data/text_export_internal.h"

namespace nbexport {

constexpr SInt16 kImportTexts = 1008;
constexpr SInt16 kExportProgressItem = 16;
constexpr SInt16 kWrapPatternItem = 18;
constexpr SInt32 kMaxTextWidth = 32765;
constexpr size_t kWriteBlock = 1 << 18;
/* Room past the block for the row that fills it. */
constexpr size_t kBlockSlack = 64 << 10;
constexpr SInt32 kRowsBetweenPolls = 1024;
constexpr UInt8 kQuoteChar = '"';
constexpr UInt8 kLastAsciiChar = 0x7F;

static TextExportOptions FileDefaults() {
  TextExportOptions o{};
  o.separator = kExportSeparatorTab;
  o.lineEnd = kExportLineEndCRLF;
  o.namesLine = 1;
  return o;
}

TextExportOptions gExportOptions = FileDefaults();

struct ExportColumn {
  ObjectID id = 0;
  UInt32 type = 0;
  UInt16 digits = 0;
  SInt32 rows = 0;
  ColumnValueReader reader = nullptr;
  Handle context = nullptr;
  ColumnSpanReader spanReader = nullptr;
  bool useSpan = false;
  bool direct = false; /* a number column whose span cells are read as their type */
  Finger model{};                      /* a span cell's fields but its value */
  /* An 'enum' span column's fields as written, by level byte, made when
     the byte is first met. */
  std::array<std::string, 256> levelFields;
  std::array<bool, 256> levelMade{};
};

/* Whether a text would lose a space at either end when read back. */
inline bool SpaceAtAnEnd(const UInt8* chars, size_t n) { return n > 0 && (chars[0] == ' ' || chars[n - 1] == ' '); }

/*
** A block of bytes that is not cleared when made or grown: the rows laid
** out in it are written over it before they are read, and a block of
** several hundred KB cleared for nothing costs page clearing twice.
*/
class ByteBlock {
 public:
  char* data() { return bytes_.get(); }
  const char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  /* `size` bytes from now on, the first `kept` of them those held now. */
  void Grow(size_t size, size_t kept) {
    std::unique_ptr<char[]> grown(new char[size]);
    if (kept > 0) std::memcpy(grown.get(), bytes_.get(), kept);
    bytes_ = std::move(grown);
    size_ = size;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

class RowWriter {
 public:
  /* A separator or line end: one or two characters. */
  struct Ending {
    char bytes[2] = {};
    size_t length = 0;
  };

  RowWriter(ObjectID stream, const TextExportOptions& options, bool convert)
      : stream_(stream), options_(options), convert_(convert) {
    if (convert_) {
      for (int c = 0x80; c < 0x100; ++c) {
        std::string utf8;
        nbtext::AppendUtf8(nbtext::MacRomanToUnicode(UInt8(c)), &utf8);
        utf8_[c - 0x80] = utf8;
      }
    }
    lineEnd_ = options.lineEnd == kExportLineEndCRLF ? "\r\n" : "\r";
    std::string separator;
    switch (options.separator) {
      case kExportSeparatorCommaSpace: separator = ", "; break;
      case kExportSeparatorLineEnd: separator = lineEnd_; break;
      case kExportSeparatorOwn:
        separator = std::string(1, char(options.ownSeparator)) + " ";
        break;
      default: separator = "\t"; break;
    }
    ends_[0] = MakeEnding(separator);
    ends_[1] = MakeEnding(lineEnd_);
    for (const Ending& e : ends_) {
      if (HasHighByte(e.bytes, e.length)) highAlways_ = true;
    }
    high_ = highAlways_;
    /* A tab always cuts a field when the text is read back; a space of a
       separator does not (the import trims it). */
    bool quoted[256] = {};
    for (char c : std::string("\r\n\t\"") + separator) {
      if (c != ' ') quoted[UInt8(c)] = true;
    }
    quoted_.Make(quoted);
    GetIndString(wrapPattern_, kImportTexts, kWrapPatternItem);
    out_.Grow(kWriteBlock + kBlockSlack, 0);
  }

  /* A writer that lays out rows as `model` does, with a block of its own
     of `room` bytes (a copy working on another thread). */
  RowWriter(const RowWriter& model, size_t room)
      : stream_(model.stream_),
        options_(model.options_),
        convert_(model.convert_),
        lineEnd_(model.lineEnd_),
        highAlways_(model.highAlways_),
        high_(model.highAlways_),
        quoted_(model.quoted_) {
    std::copy(std::begin(model.ends_), std::end(model.ends_), std::begin(ends_));
    std::copy(std::begin(model.utf8_), std::end(model.utf8_), std::begin(utf8_));
    std::memcpy(wrapPattern_, model.wrapPattern_, sizeof wrapPattern_);
    out_.Grow(room, 0);
  }
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  /* Numbers laid out in place (Cursor, MoveTo) hold a character above
     127: a decimal character of the local character set. */
  void NumbersHoldHighBytes() { highAlways_ = high_ = true; }

  /* Whether a field of these characters alone is written as it is. */
  bool Plain(const char* characters) const {
    for (const char* c = characters; *c != 0; ++c) {
      if (quoted_.Has(UInt8(*c))) return false;
    }
    return true;
  }

  /* A field's text as written: wrapped when asked, quoted when it must be.
     `text` is a whole Str255 (read in spans past its length). */
  void Field(const UInt8* text, bool wrap, bool last) {
    if (!wrap && quoted_.FindShort(text + 1, text + 1 + text[0], text + sizeof(Str255)) == text + 1 + text[0] &&
        !SpaceAtAnEnd(text + 1, text[0])) {
      AppendSpans(text, last);
      return;
    }
    const std::string value = Written(text, wrap);
    Append(value.data(), value.size(), last);
  }

  /* The characters a field of this text is written as, without the
     separator or line end behind it. */
  std::string Written(const UInt8* text, bool wrap) const {
    std::string value(reinterpret_cast<const char*>(text + 1), text[0]);
    if (!wrap && quoted_.Find(text + 1, text + 1 + text[0]) == text + 1 + text[0] && !SpaceAtAnEnd(text + 1, text[0])) {
      return value;
    }
    if (wrap) {
      const std::string escaped = Escaped(value);
      if (wrapPattern_[0] > 0) {
        Str255 pattern, inner;
        std::memcpy(pattern, wrapPattern_, size_t(wrapPattern_[0]) + 1);
        CopyCStringToPascal(escaped.c_str(), inner);
        ParamTextInPlace(pattern, inner, nullptr, nullptr, nullptr);
        value.assign(reinterpret_cast<const char*>(pattern + 1), pattern[0]);
      } else {
        value = "\"" + escaped + "\"";
      }
    }
    if (!wrap) value = "\"" + Escaped(value) + "\"";
    return value;
  }

  /* The same for characters that stand elsewhere (at most 255), of which
     16 bytes can be read up to `room`. */
  void Field(const UInt8* chars, size_t n, const UInt8* room, bool wrap, bool last) {
    if (!wrap && quoted_.FindShort(chars, chars + n, room) == chars + n && !SpaceAtAnEnd(chars, n)) {
      if (!high_) high_ = nbtext_scan::HasHighByteShort(chars, chars + n, room);
      AppendKnown(reinterpret_cast<const char*>(chars), n, last);
      return;
    }
    Str255 text;
    text[0] = UInt8(std::min<size_t>(n, 255));
    std::memcpy(text + 1, chars, text[0]);
    Field(text, wrap, last);
  }

  /* The characters of a Str255 known to need no quotes, with the separator
     or line end behind them: a short text goes in spans of a fixed size
     (the block keeps room for the last span's overrun, which the next
     field overwrites). */
  void AppendSpans(const UInt8* text, bool last) {
    const size_t n = text[0];
    using nbtext_scan::kCopySpan;
    if (n > nbtext_scan::kLongestSpannedCopy) return Append(reinterpret_cast<const char*>(text + 1), n, last);
    const Ending& after = ends_[last ? 1 : 0];
    Room(n + kCopySpan + sizeof after.bytes);
    if (!high_) high_ = HasHighByte(reinterpret_cast<const char*>(text + 1), n);
    char* at = out_.data() + used_;
    for (size_t i = 0; i < n; i += kCopySpan) std::memcpy(at + i, text + 1 + i, kCopySpan);
    std::memcpy(at + n, after.bytes, sizeof after.bytes);
    used_ += n + after.length;
  }

  /* Characters known to need no quotes, with the separator or line end
     behind them. */
  void Append(const char* bytes, size_t n, bool last) {
    if (!high_) high_ = HasHighByte(bytes, n);
    AppendKnown(bytes, n, last);
  }

  /* The same for characters whose bytes above 127 the caller has looked
     for itself. */
  void AppendKnown(const char* bytes, size_t n, bool last) {
    const Ending& after = ends_[last ? 1 : 0];
    Room(n + sizeof after.bytes);
    char* at = out_.data() + used_;
    nbtext_scan::CopyBytes(reinterpret_cast<UInt8*>(at), reinterpret_cast<const UInt8*>(bytes), n);
    std::memcpy(at + n, after.bytes, sizeof after.bytes);
    used_ += n + after.length;
  }

  /* For a caller that lays out several fields known to need no quotes in
     place, one after the other, keeping where it is in a local pointer
     rather than in the writer (whose fields each character written would
     make the compiler read again): where the block goes on, with room for
     n bytes; the end of the block; the ending a field is followed by; and
     MoveTo, which takes the bytes laid out up to `at`. */
  char* Cursor(size_t n) {
    Room(n);
    return out_.data() + used_;
  }
  const char* End() const { return out_.data() + out_.size(); }
  const Ending& EndingAfter(bool last) const { return ends_[last ? 1 : 0]; }
  void MoveTo(const char* at) { used_ = size_t(at - out_.data()); }

  /* The rows laid out here since the last Clear, for a writer that only
     lays them out (a copy working on another thread). */
  const char* Bytes() const { return out_.data(); }
  size_t Used() const { return used_; }
  /* Whether the rows laid out since the last Clear may hold a character
     above 127 (which the conversion to UTF-8 changes). */
  bool High() const { return high_; }
  void Clear() {
    used_ = 0;
    high_ = highAlways_;
  }
  OMStatus Flush(bool always) {
    if (used_ == 0 || (!always && used_ < kWriteBlock)) return noErr;
    const OMStatus status = Send(out_.data(), used_, high_);
    Clear();
    return status;
  }

  /* Whole rows laid out elsewhere, written after the block (flushed
     first) as the block is; `high` as High() answered for them. */
  OMStatus WriteLaid(const char* bytes, size_t n, bool high) {
    OMStatus status = Flush(true);
    if (status == noErr && n > 0) status = Send(bytes, n, high);
    return status;
  }

 private:
  /* Characters written to the stream, converted to UTF-8 for a file;
     bytes known to be plain ASCII (`high` false: most files' rows) are
     not looked at again. */
  OMStatus Send(const char* bytes, size_t n, bool mayBeHigh) {
    OMStatus status = noErr;
    const UInt8* block = reinterpret_cast<const UInt8*>(bytes);
    const UInt8* high = convert_ && mayBeHigh ? nbtext_scan::FirstHighByte(block, block + n) : block + n;
    if (high == block + n) {
      status = DataStreamWrite(stream_, bytes, UInt32(n));
    } else {
      /* The plain ASCII before the first other character goes as it is. */
      std::string& utf8 = converted_;
      utf8.assign(bytes, size_t(high - block));
      for (const UInt8* p = high; p < block + n; ++p) {
        if (*p < 0x80) {
          utf8.push_back(char(*p));
        } else {
          utf8 += utf8_[*p - 0x80];
        }
      }
      status = DataStreamWrite(stream_, utf8.data(), UInt32(utf8.size()));
    }
    return status;
  }

  static Ending MakeEnding(const std::string& s) {
    Ending e;
    e.length = std::min(s.size(), sizeof e.bytes);
    std::memcpy(e.bytes, s.data(), e.length);
    return e;
  }

  static std::string Escaped(const std::string& s) {
    std::string e;
    for (char c : s) {
      e += c;
      if (UInt8(c) == kQuoteChar) e += c;
    }
    return e;
  }

  /* A row wider than the block's slack grows it. */
  void Room(size_t n) {
    if (used_ + n > out_.size()) out_.Grow(std::max(out_.size() * 2, used_ + n), used_);
  }

  static bool HasHighByte(const char* bytes, size_t n) {
    const UInt8* from = reinterpret_cast<const UInt8*>(bytes);
    return nbtext_scan::FirstHighByte(from, from + n) != from + n;
  }

  ObjectID stream_;
  TextExportOptions options_;
  bool convert_; /* to UTF-8: a file, not the clipboard */
  std::string utf8_[128]; /* the UTF-8 of each character above 127 */
  std::string converted_;
  std::string lineEnd_;
  Ending ends_[2]; /* after a field, after a row's last */
  /* Whether every block holds characters above 127 (a separator or the
     numbers' decimal character is one), and whether this one may. */
  bool highAlways_ = false;
  bool high_ = false;
  Str255 wrapPattern_;
  nbtext_scan::ByteSet quoted_; /* the characters that make a field be quoted */
  /* The block of rows being written, flushed after the row that fills it. */
  ByteBlock out_;
  size_t used_ = 0;
};

static bool IsTextLike(UInt32 type) { return type == kTextType || type == kEnumType; }

/* Rows taken from each column's span at a time: the spans of ten columns
   stay in the cache while their rows are written. */
constexpr SInt32 kSpanRows = 4096;

/* The value of one cell read from the column's span, as its row reader
   would give it: false past the rows the span holds. */
static bool ReadFromSpan(const ExportColumn& c, const ColumnRowSpan& span, SInt32 index, Finger* f) {
  if (index >= span.count) return false;
  const UInt8* at = span.values + size_t(index) * size_t(span.width);
  std::memset(f->value, 0, sizeof f->value);
  if (c.type == kEnumType) {
    f->value[kLevelByte] = at[0];
  } else {
    std::memcpy(f->value, at, size_t(span.width));
  }
  return true;
}

/* Date flavors that show the whole date with a four-digit year, without
   and with the time to the second; the two written when a column's own
   flavor shows less (a two-digit year reads back in another century, or
   not at all). */
constexpr SInt16 kFirstWholeDateFlavor = 11, kLastWholeDateFlavor = 16;
constexpr SInt16 kFirstDateTimeFlavor = 19, kLastDateTimeFlavor = 26;
constexpr SInt16 kNameDateFlavor = 15, kNameDateTimeFlavor = 25;
constexpr SInt64 kSecondsPerDay = 86400;

/* The flavor a moment is written in: its own when that shows all of it. */
static SInt16 WholeDateFlavor(const Finger& f) {
  SInt64 seconds = 0;
  if (f.type == kDateType) {
    UInt32 s;
    std::memcpy(&s, f.value, sizeof s);
    seconds = s;
  } else {
    /* The high word first. */
    UInt32 high, low;
    std::memcpy(&high, f.value, sizeof high);
    std::memcpy(&low, f.value + sizeof high, sizeof low);
    seconds = SInt64((UInt64(high) << 32) | low);
  }
  const bool withTime = seconds % kSecondsPerDay != 0;
  const SInt16 own = f.flavor;
  if (own >= kFirstDateTimeFlavor && own <= kLastDateTimeFlavor) return own;
  if (!withTime && own >= kFirstWholeDateFlavor && own <= kLastWholeDateFlavor) return own;
  return withTime ? kNameDateTimeFlavor : kNameDateFlavor;
}

/* The text of a cell read as `f` (got: the reader's answer) and whether
   it is wrapped when written; `f` is a copy, as the formatter takes it. */
bool CellText(const ExportColumn& c, Finger f, OSErr got, const TextExportOptions& options,
              const UInt8* alternate, bool toNearest, UInt8 decimalChar, StringPtr text) {
  bool wrap = false;
  if (got != noErr || IsMissing(&f)) {
    if (c.type == kTextType || c.type == kCompileMeType) {
      text[0] = 0;
    } else {
      std::memcpy(text, alternate, size_t(alternate[0]) + 1);
    }
  } else if (c.type == kEnumType && options.levelNumbers) {
    NumToString(f.value[kLevelByte], text);
  } else if (c.type == kShortType || c.type == kLongType) {
    /* A whole number is its decimal digits, as the formatter gives it. */
    SInt32 v;
    if (c.type == kShortType) {
      SInt16 s;
      std::memcpy(&s, f.value, sizeof s);
      v = s;
    } else {
      std::memcpy(&v, f.value, sizeof v);
    }
    char* digits = reinterpret_cast<char*>(text + 1);
    text[0] = UInt8(std::to_chars(digits, digits + 254, v).ptr - digits);
  } else if (!RoundTripReal(f, SInt16(c.digits), decimalChar, toNearest, text)) {
    SInt16 digits = SInt16(c.digits);
    /* An amount with all the digits it holds. */
    if (c.type == kCurrencyType) {
      double amount;
      std::memcpy(&amount, f.value, sizeof amount);
      digits = std::max<SInt16>(digits, SInt16(RoundTripDecimals(std::fabs(amount), false)));
    }
    if (c.type == kDateType || c.type == kLongDateType) f.flavor = WholeDateFlavor(f);
    MString(text, &f, digits, kMaxTextWidth);
    wrap = options.wrapTexts != 0 && IsTextLike(c.type);
  }
  return wrap;
}

/* How a chunk's rows take one column's cells, worked out once for the
   chunk's spans rather than asked again at every cell. */
struct SpanCells {
  enum Kind : UInt8 {
    kGeneral, /* each cell read and laid out on its own */
    kTexts,   /* a text column's characters, read in place */
    kNumbers, /* a plain number column's cells, read as their type */
    kLevels,  /* an 'enum' column's level bytes */
  };
  Kind kind = kGeneral;
  bool last = false; /* the row's last field */
  /* The cells from the chunk's first that the span and the column hold:
     the cells past them take the general way (a missing cell). */
  SInt32 cells = 0;
  const UInt8* values = nullptr;
  size_t width = 0;
};

/*
** The number cells of a run of a chunk's rows, laid out a column at a time
** before the rows are gathered from them (LayNumbers): the cell of
** column i and chunk row k at Cell(i, k), its count of characters (as
** LayNumber answers) at Count(i, k). The rows of a run are few enough that
** their cells stay in the cache until they are gathered.
*/
constexpr SInt32 kRunRows = 128;
class NumberRun {
 public:
  /* The storage is not cleared: a cell is read only after it is laid out. */
  explicit NumberRun(size_t columns)
      : chars_(new char[columns * kColumnRoom]), counts_(new SInt8[columns * size_t(kRunRows)]) {}
  /* The cells of chunk rows first.. (rows of them) of the columns `plan`
     lays out as numbers. */
  void Make(const SpanCells* plan, const std::vector<ExportColumn>& columns, SInt32 first, SInt32 rows,
            bool toNearest, UInt8 decimalChar) {
    first_ = first;
    for (size_t i = 0; i < columns.size(); ++i) {
      const SpanCells& p = plan[i];
      if (p.kind != SpanCells::kNumbers) continue;
      const SInt32 cells = std::clamp<SInt32>(p.cells - first, 0, rows);
      const ExportColumn& c = columns[i];
      LayNumbers(c.type, p.values + size_t(first) * p.width, p.width, size_t(cells), c.model.flavor, SInt16(c.digits),
                 toNearest, decimalChar, &chars_[i * kColumnRoom], kLongestNumber, &counts_[i * size_t(kRunRows)]);
    }
  }
  const char* Cell(size_t column, SInt32 k) const {
    return &chars_[column * kColumnRoom + size_t(k - first_) * kLongestNumber];
  }
  int Count(size_t column, SInt32 k) const { return counts_[column * size_t(kRunRows) + size_t(k - first_)]; }

  /* The cells of one row, column by column. */
  struct Row {
    const char* cells;
    const SInt8* counts;
    const char* Cell(size_t column) const { return cells + column * kColumnRoom; }
    int Count(size_t column) const { return counts[column * size_t(kRunRows)]; }
  };
  Row RowOf(SInt32 k) const {
    return Row{&chars_[size_t(k - first_) * kLongestNumber], &counts_[size_t(k - first_)]};
  }

 private:
  /* A column's cells, and room past the last for what it writes beyond. */
  static constexpr size_t kColumnRoom = (size_t(kRunRows) + 1) * kLongestNumber;
  std::unique_ptr<char[]> chars_;
  std::unique_ptr<SInt8[]> counts_;
  SInt32 first_ = 0;
};

/* How the cells of a row are laid out, shared by the rows of one export. */
struct RowLayout {
  std::vector<ExportColumn>& columns;
  const TextExportOptions& options;
  const UInt8* alternate;
  UInt8 decimalChar;
  bool toNearest;
  bool plainNumbers;

  /* Each column's way for the rows first.. of these spans (as many spans
     as columns, `plan` as many entries). */
  void Plan(const ColumnRowSpan* spans, SInt32 first, SpanCells* plan) const {
    for (size_t i = 0; i < columns.size(); ++i) {
      const ExportColumn& c = columns[i];
      SpanCells& p = plan[i];
      p = SpanCells{};
      p.last = i + 1 == columns.size();
      p.values = spans[i].values;
      p.width = size_t(spans[i].width);
      p.cells = std::max<SInt32>(0, std::min(spans[i].count, c.rows - first + 1));
      if (c.useSpan && c.type == kTextType) {
        p.kind = SpanCells::kTexts;
      } else if (c.direct) {
        p.kind = SpanCells::kNumbers;
      } else if (c.useSpan && c.type == kEnumType) {
        p.kind = SpanCells::kLevels;
      }
    }
  }

  /* The run of number cells from chunk row k, of a chunk of `chunk` rows. */
  void MakeRun(const SpanCells* plan, SInt32 k, SInt32 chunk, NumberRun* run) const {
    run->Make(plan, columns, k, std::min(kRunRows, chunk - k), toNearest, decimalChar);
  }

  /*
  ** Row `row`, cell k of the spans, laid out in `writer`, each column the
  ** way `plan` (Plan for these spans) gives, its number cells from `run`
  ** (made for the run of rows k is in). `elsewhere`: on a thread other
  ** than the program's, where nothing shared may be written and neither
  ** the formatter nor the resources are reached: false, with the row
  ** partly laid out, where a cell would need them.
  */
  bool Lay(RowWriter& writer, const SpanCells* plan, const NumberRun& run, const ColumnRowSpan* spans,
           const SSReadingView* views, SInt32 k, SInt32 row, bool elsewhere) {
    Str255 text;
    /* Number cells go straight into the block through a local pointer while
       they follow each other; it is handed back before any other cell. */
    char* at = nullptr;
    const char* end = nullptr;
    /* What the loop reads at every cell, held here: a character written
       through a pointer might, for all the compiler knows, change it. */
    const RowWriter::Ending endings[2] = {writer.EndingAfter(false), writer.EndingAfter(true)};
    const size_t width = columns.size();
    const bool inPlace = plainNumbers;
    const NumberRun::Row numbers = run.RowOf(k);
    for (size_t i = 0; i < width; ++i) {
      const SpanCells& p = plan[i];
      if (p.kind == SpanCells::kNumbers && inPlace && k < p.cells && numbers.Count(i) > 0) {
        if (at == nullptr || end - at < SInt64(kNumberRoom)) {
          if (at != nullptr) writer.MoveTo(at);
          at = writer.Cursor(kNumberRoom);
          end = writer.End();
        }
        at = PutNumber(at, numbers.Cell(i), size_t(numbers.Count(i)), endings[p.last ? 1 : 0]);
        continue;
      }
      if (at != nullptr) {
        writer.MoveTo(at);
        at = nullptr;
      }
      switch (p.kind) {
        case SpanCells::kNumbers:
          if (k < p.cells && LayNumberCell(writer, p, run.Cell(i, k), run.Count(i, k))) continue;
          break;
        case SpanCells::kTexts:
          if (!LayTextCell(writer, p, views[i], k, elsewhere)) return false;
          continue;
        case SpanCells::kLevels:
          if (k < p.cells) {
            if (!LayLevelCell(writer, p, columns[i], spans[i], k, elsewhere)) return false;
            continue;
          }
          break;
        case SpanCells::kGeneral:
          break;
      }
      ExportColumn& c = columns[i];
      Finger f;
      OSErr got;
      if (c.useSpan) {
        f = c.model;
        got = row <= c.rows && ReadFromSpan(c, spans[i], k, &f) ? OSErr(noErr) : OSErr(kVarNoElement);
      } else {
        if (elsewhere) return false;
        ClearFinger(&f);
        got = row > c.rows ? OSErr(kVarNoElement)
                           : c.reader != nullptr ? OSErr(c.reader(c.context, row, &f))
                                                 : GetValue(&f, c.id, UInt32(row), 0, nullptr);
      }
      /* A cell that is there takes the formatter; a missing one its text. */
      if (elsewhere && got == noErr) return false;
      const bool wrap = CellText(c, f, got, options, alternate, toNearest, decimalChar, text);
      if (!c.useSpan) DisposeFinger(&f); /* a span cell owns nothing */
      writer.Field(text, wrap, p.last);
    }
    if (at != nullptr) writer.MoveTo(at);
    return true;
  }

 private:
  /* The room a number cell laid out in place takes: its characters, its
     first copy's overrun and its ending. */
  static constexpr size_t kNumberRoom = kLongestNumber + sizeof(RowWriter::Ending::bytes);
  /* Most numbers fit the first copy, of a fixed size. */
  static constexpr size_t kFirstNumberCopy = 32;

  /* A number cell of n characters at `chars` and its ending, put at `at`;
     where the next field goes. */
  static char* PutNumber(char* at, const char* chars, size_t n, const RowWriter::Ending& ending) {
    std::memcpy(at, chars, kFirstNumberCopy);
    if (n > kFirstNumberCopy) std::memcpy(at + kFirstNumberCopy, chars + kFirstNumberCopy, n - kFirstNumberCopy);
    std::memcpy(at + n, ending.bytes, sizeof ending.bytes);
    return at + n + ending.length;
  }

  /* A plain number column's cell laid out in its run (n characters at
     `chars`), copied to the block when it needs no quotes; false for a
     real left to the formatter. */
  bool LayNumberCell(RowWriter& writer, const SpanCells& p, const char* chars, int n) const {
    if (n < 0) return false;
    if (n == 0) {
      writer.Field(alternate, false, p.last);
    } else if (plainNumbers) {
      writer.MoveTo(PutNumber(writer.Cursor(kNumberRoom), chars, size_t(n), writer.EndingAfter(p.last)));
    } else {
      Str255 text;
      text[0] = UInt8(n);
      std::memcpy(text + 1, chars, size_t(n));
      writer.Field(text, false, p.last);
    }
    return true;
  }

  /* Cell k of a text column's span: its characters, at most 255 of them,
     which the formatter's width never squeezes; a cell past the span's is
     empty. False where it is wrapped away from this thread. */
  bool LayTextCell(RowWriter& writer, const SpanCells& p, const SSReadingView& view, SInt32 k, bool elsewhere) const {
    UInt32 slot = 0;
    if (k < p.cells) std::memcpy(&slot, p.values + size_t(k) * sizeof slot, sizeof slot);
    const UInt8* at = SSViewString(view, slot);
    /* Read in place, as SSGetString reads it: a 16-bit length at an even
       address, then the characters. */
    size_t n = 0;
    if (at != nullptr && (reinterpret_cast<uintptr_t>(at) & 1) == 0) {
      SInt16 length;
      std::memcpy(&length, at, sizeof length);
      n = size_t(std::clamp<int>(length, 0, 255));
    }
    /* An empty text is written wrapped only when it is one. */
    const bool wrap = SSViewHasSlot(view, slot) && options.wrapTexts != 0;
    /* A wrapped field is laid out from the wrap pattern's resource. */
    if (wrap && elsewhere) return false;
    static const UInt8 kNoCharacters[1] = {};
    const UInt8* chars = n > 0 ? at + sizeof(SInt16) : kNoCharacters;
    const UInt8* room = n > 0 ? view.heap + view.heapSize : chars + n;
    writer.Field(chars, n, room, wrap, p.last);
    return true;
  }

  /* Cell k of an 'enum' column's span: a level's field depends on its byte
     alone, made once (here: away from here it must have been made). */
  bool LayLevelCell(RowWriter& writer, const SpanCells& p, ExportColumn& c, const ColumnRowSpan& span, SInt32 k,
                    bool elsewhere) const {
    const UInt8 level = p.values[size_t(k) * p.width];
    if (!c.levelMade[level]) {
      if (elsewhere) return false;
      Finger f = c.model;
      ReadFromSpan(c, span, k, &f);
      Str255 text;
      const bool wrap = CellText(c, f, noErr, options, alternate, toNearest, decimalChar, text);
      c.levelFields[level] = writer.Written(text, wrap);
      c.levelMade[level] = true;
    }
    const std::string& field = c.levelFields[level];
    writer.Append(field.data(), field.size(), p.last);
    return true;
  }
};

/* Below this many rows an export stays on this thread. */
constexpr SInt32 kThreadedExportFrom = 4 * kSpanRows;
/* The threads that lay out rows at most, this one counted. */
constexpr unsigned kExportThreads = 4;
/* Chunks laid out per round, for each thread: their rows wait in memory
   until this thread writes them. One: the blocks of the rounds in flight
   then stay few enough to be in the processor's cache when they are
   written over and when the write reads them (with two, 24 blocks of
   about 650 KB, the export took about a tenth longer). */
constexpr unsigned kChunksPerThread = 1;
/* Rounds whose rows are in memory at once: one written while the threads
   lay out the next two. */
constexpr size_t kRoundsInFlight = 3;

SInt32 gThreadedExportFrom = kThreadedExportFrom;
unsigned gExportThreads = 0; /* 0: kExportThreads, or the processors if fewer */
std::atomic<UInt32> gThreadedExports{0};

/* The threads rows are laid out on: one where a column takes the formatter
   or its row reader (neither is known to be safe off this thread), or
   where wrapped texts take the wrap pattern. */
static unsigned ExportThreadsFor(const std::vector<ExportColumn>& columns, SInt32 rows, const TextExportOptions& options) {
  if (rows < gThreadedExportFrom) return 1;
  for (const ExportColumn& c : columns) {
    if (!c.useSpan) return 1;
    if (c.type == kTextType ? options.wrapTexts != 0 : !(c.direct || c.type == kEnumType)) return 1;
  }
  if (gExportThreads != 0) return gExportThreads;
  return nbpool::ThreadsUpTo(kExportThreads);
}

/* The spans of rows first.. (chunk rows) of each column, read here. */
static void ReadSpans(std::vector<ExportColumn>& columns, SInt32 first, SInt32 chunk, ColumnRowSpan* spans,
               SSReadingView* views) {
  for (size_t i = 0; i < columns.size(); ++i) {
    spans[i] = ColumnRowSpan{};
    if (columns[i].useSpan && columns[i].spanReader(columns[i].context, first, chunk, &spans[i]) != noErr) {
      spans[i] = ColumnRowSpan{};
    }
    /* Nothing touches a store while rows are written: its handle is
       checked once per span. */
    SSBeginReading(spans[i].texts, &views[i]);
  }
}

/* Whether the user stopped, asked after a row that ends a run of polls. */
static bool StoppedAfter(SInt32 row, nbdsf::FileProgress* progress) {
  return row % kRowsBetweenPolls == 0 && (progress != nullptr ? progress->SetValue(row) : StopComputation());
}

/* Rows first.. (chunk rows) laid out and written here, one at a time. */
static OMStatus WriteChunkHere(RowLayout& layout, RowWriter& writer, const ColumnRowSpan* spans,
                        const SSReadingView* views, SInt32 first, SInt32 chunk, nbdsf::FileProgress* progress) {
  OMStatus status = noErr;
  std::vector<SpanCells> plan(layout.columns.size());
  layout.Plan(spans, first, plan.data());
  NumberRun run(layout.columns.size());
  for (SInt32 k = 0; status == noErr && k < chunk; ++k) {
    const SInt32 row = first + k;
    if (k % kRunRows == 0) layout.MakeRun(plan.data(), k, chunk, &run);
    layout.Lay(writer, plan.data(), run, spans, views, k, row, false);
    status = writer.Flush(false);
    if (status == noErr && StoppedAfter(row, progress)) status = kTextTransferStopped;
  }
  return status;
}

/* The room a chunk's block starts with: rows of up to this many bytes
   fit without growing it (a grown block is copied, and the pages of both
   are new). What is not written is never touched, so never given pages. */
constexpr size_t kLaidRowRoom = 256;
constexpr size_t kLaidChunkRoom = size_t(kSpanRows) * kLaidRowRoom + kBlockSlack;

/* A chunk of rows laid out on another thread. */
struct LaidChunk {
  LaidChunk(const RowWriter& model, size_t columns) : rows(model, kLaidChunkRoom), run(columns) {}
  RowWriter rows;
  NumberRun run;
  /* Where the rows after which the user is asked end. */
  std::vector<size_t> polls;
  bool whole = false;
};

/* The chunks of one round: their spans, read here, and their rows. */
struct ExportRound {
  std::vector<ColumnRowSpan> spans;
  std::vector<SSReadingView> views;
  std::vector<std::unique_ptr<LaidChunk>> laid;
  SInt32 first = 1;
  size_t count = 0;
};

/*
** The rows written from chunks laid out on several threads, each into its
** own block; this thread reads the spans (their readers are not known to
** be safe elsewhere), makes the levels' fields the chunks meet, and writes
** the blocks in row order through the same block and polls as the rows
** laid out here, while the threads lay out the next two rounds: a thread
** done with its part of one round goes on with the next rather than wait
** for the round's slowest chunk. A round's spans and levels are made
** before it is offered, while the threads lay out earlier rounds: reading
** a span changes nothing, and a level's field is made (in its own place)
** before any thread meets its byte. A chunk a thread could not lay out is
** laid out here.
*/
static OMStatus WriteRowsOnThreads(RowLayout& layout, RowWriter& writer, SInt32 rows, unsigned threads,
                            nbdsf::FileProgress* progress) {
  std::vector<ExportColumn>& columns = layout.columns;
  const size_t width = columns.size();
  const size_t perRound = size_t(threads) * kChunksPerThread;
  ExportRound rounds[kRoundsInFlight];
  for (ExportRound& r : rounds) {
    r.spans.resize(perRound * width);
    r.views.resize(perRound * width);
    r.laid.reserve(perRound);
    for (size_t j = 0; j < perRound; ++j) r.laid.push_back(std::make_unique<LaidChunk>(writer, width));
  }
  ++gThreadedExports;
  const auto prepare = [&](ExportRound& r, SInt32 round) {
    r.first = round;
    r.count = std::min(perRound, size_t((rows - round) / kSpanRows + 1));
    for (size_t j = 0; j < r.count; ++j) {
      const SInt32 first = round + SInt32(j) * kSpanRows;
      const SInt32 chunk = std::min(kSpanRows, rows - first + 1);
      ColumnRowSpan* s = &r.spans[j * width];
      ReadSpans(columns, first, chunk, s, &r.views[j * width]);
      for (size_t i = 0; i < width; ++i) {
        ExportColumn& c = columns[i];
        if (c.type != kEnumType) continue;
        for (SInt32 k = 0; k < std::min(chunk, s[i].count) && first + k <= c.rows; ++k) {
          const UInt8 level = s[i].values[size_t(k) * size_t(s[i].width)];
          if (c.levelMade[level]) continue;
          Finger f = c.model;
          ReadFromSpan(c, s[i], k, &f);
          Str255 text;
          const bool wrap =
              CellText(c, f, noErr, layout.options, layout.alternate, layout.toNearest, layout.decimalChar, text);
          c.levelFields[level] = writer.Written(text, wrap);
          c.levelMade[level] = true;
        }
      }
    }
  };
  /* Chunk j of round r laid out, on whichever thread takes it. */
  const auto lay = [&](ExportRound& r, size_t j) {
    const SInt32 first = r.first + SInt32(j) * kSpanRows;
    const SInt32 chunk = std::min(kSpanRows, rows - first + 1);
    LaidChunk& to = *r.laid[j];
    to.rows.Clear();
    to.polls.clear();
    to.whole = true;
    try {
      std::vector<SpanCells> plan(width);
      layout.Plan(&r.spans[j * width], first, plan.data());
      for (SInt32 k = 0; k < chunk && to.whole; ++k) {
        if (k % kRunRows == 0) layout.MakeRun(plan.data(), k, chunk, &to.run);
        to.whole =
            layout.Lay(to.rows, plan.data(), to.run, &r.spans[j * width], &r.views[j * width], k, first + k, true);
        if ((first + k) % kRowsBetweenPolls == 0) to.polls.push_back(to.rows.Used());
      }
    } catch (const std::bad_alloc&) {
      to.whole = false;
    }
  };
  std::function<void(size_t)> tasks[kRoundsInFlight];
  for (size_t at = 0; at < kRoundsInFlight; ++at) tasks[at] = [&lay, &rounds, at](size_t j) { lay(rounds[at], j); };
  /* The rounds being laid out by the program's threads, which run in this
     thread's floating-point environment. */
  std::optional<nbpool::TaskSet> laying[kRoundsInFlight];
  const auto launch = [&](int at) { laying[at].emplace(threads, rounds[at].count, tasks[at]); };
  const auto write = [&](ExportRound& r) {
    OMStatus status = noErr;
    for (size_t j = 0; status == noErr && j < r.count; ++j) {
      const SInt32 first = r.first + SInt32(j) * kSpanRows;
      const SInt32 chunk = std::min(kSpanRows, rows - first + 1);
      const LaidChunk& from = *r.laid[j];
      if (!from.whole) {
        status = WriteChunkHere(layout, writer, &r.spans[j * width], &r.views[j * width], first, chunk, progress);
        continue;
      }
      /* The chunk goes in one write, or up to the row after which the user
         stopped (the same bytes as a write after each poll, in fewer
         calls: each costs the file's growth and the stream's messages). */
      size_t upTo = from.rows.Used();
      SInt32 pollRow = (first + kRowsBetweenPolls - 1) / kRowsBetweenPolls * kRowsBetweenPolls;
      for (const size_t end : from.polls) {
        if (StoppedAfter(pollRow, progress)) {
          upTo = end;
          status = kTextTransferStopped;
          break;
        }
        pollRow += kRowsBetweenPolls;
      }
      const OMStatus written = writer.WriteLaid(from.rows.Bytes(), upTo, from.rows.High());
      if (written != noErr) status = written;
    }
    return status;
  };
  /* The next round made and offered, in the place of the round written
     last; false when no rows are left. */
  SInt32 nextFirst = 1;
  size_t offered = 0;
  const auto offerNext = [&] {
    if (nextFirst > rows) return false;
    const size_t at = offered % kRoundsInFlight;
    prepare(rounds[at], nextFirst);
    launch(int(at));
    nextFirst = rounds[at].first + SInt32(rounds[at].count) * kSpanRows;
    ++offered;
    return true;
  };
  OMStatus status = noErr;
  /* All but one of the rounds' places are offered before the first is
     written; that one takes the round after, once the first is laid out. */
  for (size_t i = 0; i + 1 < kRoundsInFlight; ++i) offerNext();
  for (size_t written = 0; status == noErr && written < offered; ++written) {
    const size_t now = written % kRoundsInFlight;
    /* The chunks no thread has taken yet are laid out here. */
    (void)laying[now]->Finish();
    laying[now].reset();
    offerNext();
    status = write(rounds[now]);
  }
  /* A round still being laid out after a stop ends before its rows go. */
  for (auto& set : laying) set.reset();
  return status;
}

static OMStatus WriteRows(ObjectID stream, const std::vector<ObjectID>& ids, SInt32 rows, const TextExportOptions& options,
                   bool convert, nbdsf::FileProgress* progress = nullptr) {
  RowWriter writer(stream, options, convert);
  std::vector<ExportColumn> columns(ids.size());
  Str255 text;
  for (size_t i = 0; i < ids.size(); ++i) {
    ExportColumn& c = columns[i];
    c.id = ids[i];
    UInt8 flavor = 0;
    UInt32 appearance = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(c.id, &c.type, &flavor, &appearance, &c.digits, &category);
    c.rows = GetVariableRowCount(c.id);
    if (options.namesLine) {
      GetVariableName(c.id, text);
      writer.Field(text, options.wrapTexts != 0, i + 1 == ids.size());
    }
  }
  Str255 alternate;
  GetMissingValueText(alternate, kTrue);
  const UInt8 decimalChar = GetFormulaNumberFormat()->decimalChar;
  if (decimalChar > kLastAsciiChar) writer.NumbersHoldHighBytes();
  const bool toNearest = std::fegetround() == FE_TONEAREST;
  /* Numbers laid out here hold digits, a minus and the decimal character:
     when no separator is among them they are copied without a look. */
  const char numberChars[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', char(decimalChar), 0};
  const bool plainNumbers = writer.Plain(numberChars);
  for (ExportColumn& c : columns) {
    PrepVariableForAccess(c.id);
    FastAccessMessage m{};
    m.header.target = c.id;
    m.header.code = kColFastAccess;
    if (OMSendMessage(&m.header) == kOMDone && m.reader != nullptr) {
      c.reader = m.reader;
      c.context = m.context;
      c.spanReader = m.spanReader;
    }
    ClearFinger(&c.model);
    c.useSpan = false;
    const bool isText = c.type == kTextType;
    if (c.spanReader != nullptr && (isText || (c.rows > 0 && c.type != kCompileMeType))) {
      ColumnRowSpan probe{};
      c.useSpan = c.spanReader(c.context, 1, 0, &probe) == noErr;
    }
    if (c.useSpan && !isText) {
      /* The cells' Finger fields but the value, as the row reader sets them. */
      Finger f;
      ClearFinger(&f);
      c.reader(c.context, 1, &f);
      c.model = f;
      c.model.owns = 0;
      DisposeFinger(&f);
      /* Cells the loop reads as their type, skipping the Finger; only
         where the row reader gives that very type and width. */
      ColumnRowSpan probe{};
      c.direct = (c.type == kShortType || c.type == kLongType || c.type == kExtendedType) && c.model.type == c.type &&
                 c.spanReader(c.context, 1, 1, &probe) == noErr && probe.width == VariableElementWidth(c.type);
    }
  }
  RowLayout layout{columns, options, alternate, decimalChar, toNearest, plainNumbers};
  OMStatus status = noErr;
  const unsigned threads = ExportThreadsFor(columns, rows, options);
  if (threads > 1) {
    status = WriteRowsOnThreads(layout, writer, rows, threads, progress);
  } else {
    std::vector<ColumnRowSpan> spans(columns.size());
    std::vector<SSReadingView> views(columns.size());
    for (SInt32 first = 1; status == noErr && first <= rows; first += kSpanRows) {
      const SInt32 chunk = std::min(kSpanRows, rows - first + 1);
      ReadSpans(columns, first, chunk, spans.data(), views.data());
      status = WriteChunkHere(layout, writer, spans.data(), views.data(), first, chunk, progress);
    }
  }
  if (status == noErr) status = writer.Flush(true);
  /* The polls come every so many rows: the rows after the last poll are
     written too, and the bar shows them so. */
  if (status == noErr && progress != nullptr) (void)progress->SetValue(rows);
  for (ExportColumn& c : columns) UnprepVariableForAccess(c.id);
  return status;
}

static std::vector<ObjectID> IdsOf(SInt32 count, Handle columns) {
  std::vector<ObjectID> ids;
  if (columns == nullptr || count < 1 || GetHandleSize(columns) < Size(count) * Size(sizeof(ObjectID))) return ids;
  ids.resize(size_t(count));
  std::memcpy(ids.data(), *columns, size_t(count) * sizeof(ObjectID));
  return ids;
}

}  // namespace nbexport

using namespace nbexport;

namespace nbtext_export {

void SetExportThreads(unsigned threads, SInt32 minimumRows) {
  gExportThreads = std::min(threads, 64u);
  gThreadedExportFrom = minimumRows > 1 ? minimumRows : kThreadedExportFrom;
}

UInt32 ThreadedExports() { return gThreadedExports.load(); }

}  // namespace nbtext_export

extern "C" {

void InitTextExportOptions(void) { gExportOptions = FileDefaults(); }
void GetTextExportOptions(TextExportOptions* options) { *options = gExportOptions; }
void SetTextExportOptions(const TextExportOptions* options) { gExportOptions = *options; }

void GetClipboardExportOptions(TextExportOptions* options) {
  *options = TextExportOptions{};
  options->separator = kExportSeparatorTab;
  options->lineEnd = kExportLineEndCRLF;
}

OMStatus WriteTextRows(ObjectID stream, SInt32 count, Handle columns, SInt32 rows, const TextExportOptions* options,
                       Boolean convert) {
  if (options == nullptr || count < 0) return paramErr;
  const std::vector<ObjectID> ids = IdsOf(count, columns);
  if (SInt32(ids.size()) != count) return paramErr;
  SignalStart();
  OMStatus status = WriteRows(stream, ids, rows, *options, convert != 0);
  SignalEnd();
  return status;
}

OMStatus WriteColumnsAsText(ObjectID stream, SInt32 count, Handle columns) {
  const SInt32 rows = MaximumRowCount(count, columns);
  TextExportOptions options;
  GetClipboardExportOptions(&options);
  SignalPollingOff();
  OMStatus status = WriteTextRows(stream, count, columns, rows, &options, kFalse);
  SignalPollingOn();
  return status;
}

OMStatus ExportDataSetAsTextWithOptions(ObjectID dataSet, ObjectID stream, const TextExportOptions* options) {
  if (options == nullptr || ReturnDataSetPtr(dataSet) == nullptr) return paramErr;
  DSTellVariablesMessage m{};
  m.header.target = dataSet;
  m.header.code = kDSTellVariables;
  m.mode = 0;
  OMStatus status = OMSendMessage(&m.header);
  if (status != kOMDone) return status;
  /* The input column waiting for typing is no column of the data. */
  std::vector<ObjectID> ids;
  for (SInt32 i = 0; m.ids != nullptr && i < m.count; ++i) {
    const ObjectID v = reinterpret_cast<const ObjectID*>(*m.ids)[i];
    if (!ItsAnInputColumn(v)) ids.push_back(v);
  }
  if (m.ids != nullptr) DisposeHandle(m.ids);
  SInt32 rows = 0;
  for (ObjectID v : ids) rows = std::max(rows, GetVariableRowCount(v));
  /* A text file holds no checksum: the stream's running sum, which
     nobody reads here, is not kept. */
  StreamStopChecksum(stream);
  {
    /* A file of many rows takes a while: the user sees it go and can stop it. */
    nbdsf::FileProgress progress(kImportTexts, kExportProgressItem, rows);
    status = WriteRows(stream, ids, rows, *options, true, &progress);
  }
  if (status == noErr) {
    SInt32 position = 0;
    status = ReturnStreamPosition(stream, &position);
    if (status == noErr) status = SetFileEOF(stream, position);
  }
  if (status != noErr && status != kTextTransferStopped) {
    Str255 name;
    OMGetNameLength(stream, name);
    FileErrorAlert(name, SInt16(status), kTrue);
  }
  return status;
}

OMStatus ExportDataSetAsText(ObjectID dataSet, ObjectID stream) {
  TextExportOptions chosen = gExportOptions;
  const OSErr status = nbhooks::TextExportOptionsDialog(&chosen);
  if (status != noErr) return status;
  gExportOptions = chosen;
  return ExportDataSetAsTextWithOptions(dataSet, stream, &gExportOptions);
}
}
