/*
** Text import: delimited text becomes new data columns.
**
** One engine (ImportTextStream) serves the file import and the paste. The
** scan gathers, per column, counts of texts, missing fields, dates and
** currency amounts, the range of small whole numbers, the largest count of
** decimals and up to 255 distinct texts; from those it decides each
** column's type, makes category columns for nominal columns (a column whose
** levels are all among another's shares that one's category column) and
** creates the columns. The scan also keeps what the quick readers made of
** each field and the texts that may still be needed, so the storing pass
** fills each column's data block from those, without reading the input
** again; only when a column's type needs a text the scan let go does the
** storing pass read the stream a second time and parse every field once
** more. Each data block is handed to its column whole: a million-row
** column costs no message per row.
**
** Values that do not read as their column's type are left missing and
** counted; the count is shown once at the end of an import, so no value is
** lost without a word. On any failure every column and category column made
** so far is disposed: the caller receives all columns or none.
**
** Plain numbers are read by the quick readers of text_import_reader.cpp;
** they accept exactly the texts the general value parser takes as numbers
** in the forms they handle and give the same values (correctly rounded), so
** everything else goes through DoStatEdits.
*/
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "busy_signals.h"
#include "formula_tokenizer.h"
#include "foundation/finger_values.h"
#include "platform/numerics/numtext.h"
#include "data/text_import_internal.h"
#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "pending/clipboard.h"
#include "layer_hooks.h"
#include "platform/intl/compare.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/pascal.h"
#include "string_store.h"
#include "value_text.h"
#include "variables.h"

using nbtext_import::FieldReader;
using nbtext_import::ImportField;

namespace {

/* The import's texts. */
constexpr SInt16 kImportTexts = 1008;
constexpr SInt16 kCategoryNameItem = 13;
constexpr SInt16 kDataSetNameItem = 17;
constexpr SInt16 kColumnNameItem = 20;
constexpr SInt16 kUnreadValuesItem = 21;

constexpr SInt16 kUnsetFlavor = 255;
constexpr SInt16 kMaxDisplayDigits = 9;
constexpr SInt16 kDefaultCurrencyFormat = 2;
constexpr UInt32 kMaxTextLevels = 255;
constexpr SInt16 kShortStart = 32767;
constexpr SInt16 kShortEnd = -32767;
constexpr SInt32 kShortLimit = 32767;
constexpr SInt16 kMaxLevelStart = 6;
constexpr SInt32 kMaxLevelSpan = 256;
constexpr SInt32 kRowsBetweenPolls = 4096;
constexpr SInt32 kRowsBetweenReviews = 65536;
/* Where new columns go in a data set: in order, before its input column. */
constexpr SInt32 kBeforeInputColumn = -2;

/* The order in which a field's type is tried. */
constexpr UInt32 kTypeOrder[] = {kShortType, kLongType, kExtendedType, kCurrencyType, kDateType};
constexpr int kTypeCount = 5;

SInt32 gUnreadValues = 0;

TextImportOptions FileDefaults() {
  TextImportOptions o{};
  o.textsNotLevels = 1;
  o.namesLine = 1;
  return o;
}

TextImportOptions gImportOptions = FileDefaults();

/*
** A large block filled once from start to end (a column's data, a text
** heap) asks the kernel for huge pages: with 4 KB pages the first touch of
** every page costs a fault, which on a loaded or virtual machine was the
** largest part of a big import. Only advice: nothing changes if refused.
*/
void AdviseLargeBlock(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

/*
** What the scan keeps of a column's fields, so that the values are stored
** without reading the input a second time: one record per row, in row
** order, of a kind byte, the value a quick reader gave (4 bytes for a whole
** number, 8 for a real) and the field's text when it may still be needed.
** A field that is neither empty, missing, nor a quick number always keeps
** its text; a quick number keeps it only while the column may still become
** a text column. When a column's final type needs a text the scan did not
** keep (or memory for the records ran out), the values are read from the
** input again instead.
*/
enum : UInt8 {
  kKeptNothing = 0, /* empty or a missing-value text: stays missing */
  kKeptWhole = 1,   /* a quick whole number */
  kKeptReal = 2,    /* a quick decimal number */
  kKeptOther = 3,   /* anything else */
  kKeptKindMask = 0x7F,
  kKeptText = 0x80, /* the field's text follows */
};

/* The longest record: kind, a real, a text with its length byte. */
constexpr size_t kLongestKeptRecord = 1 + 8 + 256;

/*
** The records in chunks of a few megabytes that never move: a growing
** array would copy (and fault in) everything it held at every doubling.
*/
class KeptRecords {
 public:
  KeptRecords() = default;
  KeptRecords(KeptRecords&& other) noexcept { *this = std::move(other); }
  KeptRecords& operator=(KeptRecords&& other) noexcept {
    if (this != &other) {
      Clear();
      chunks_.swap(other.chunks_);
      size_ = other.size_;
      rows_ = other.rows_;
      failed_ = other.failed_;
      keepTexts_ = other.keepTexts_;
      other.size_ = other.rows_ = 0;
    }
    return *this;
  }
  KeptRecords(const KeptRecords&) = delete;
  KeptRecords& operator=(const KeptRecords&) = delete;
  ~KeptRecords() { Clear(); }

  void Clear() {
    for (UInt8* c : chunks_) std::free(c);
    chunks_.clear();
    size_ = 0;
    rows_ = 0;
  }
  /* Appends a row's record; false (and the records unusable) without memory. */
  bool Append(const UInt8* bytes, size_t n) {
    if (failed_) return false;
    if (!WriteAt(size_, bytes, n)) {
      failed_ = true;
      Clear();
      return false;
    }
    size_ += n;
    ++rows_;
    return true;
  }
  /* Copies n bytes from position at (inside what was appended). */
  void ReadAt(size_t at, UInt8* out, size_t n) const {
    while (n > 0) {
      const size_t in = at % kChunkBytes;
      const size_t take = std::min(n, kChunkBytes - in);
      std::memcpy(out, chunks_[at / kChunkBytes] + in, take);
      out += take;
      at += take;
      n -= take;
    }
  }
  /* Writes over the records from position at, growing as needed. */
  bool WriteAt(size_t at, const UInt8* bytes, size_t n) {
    while (n > 0) {
      if (at / kChunkBytes >= chunks_.size()) {
        /* Aligned to huge pages and advised as a large block. */
        auto* chunk = static_cast<UInt8*>(std::aligned_alloc(kChunkAlign, kChunkBytes));
        if (chunk == nullptr) return false;
        AdviseLargeBlock(chunk, kChunkBytes);
        chunks_.push_back(chunk);
      }
      const size_t in = at % kChunkBytes;
      const size_t take = std::min(n, kChunkBytes - in);
      std::memcpy(chunks_[at / kChunkBytes] + in, bytes, take);
      bytes += take;
      at += take;
      n -= take;
    }
    return true;
  }
  /* Keeps the first n bytes (of the same rows). */
  void Shrink(size_t n) {
    size_ = n;
    const size_t chunks = (n + kChunkBytes - 1) / kChunkBytes;
    while (chunks_.size() > chunks) {
      std::free(chunks_.back());
      chunks_.pop_back();
    }
  }
  size_t Size() const { return size_; }
  /* The bytes from at when n of them lie inside one chunk, else nil. */
  const UInt8* Whole(size_t at, size_t n) const {
    const size_t in = at % kChunkBytes;
    return in + n <= kChunkBytes && at / kChunkBytes < chunks_.size() ? chunks_[at / kChunkBytes] + in : nullptr;
  }
  size_t Rows() const { return rows_; }
  bool Failed() const { return failed_; }
  bool KeepTexts() const { return keepTexts_; }
  void StopKeepingTexts() { keepTexts_ = false; }

 private:
  static constexpr size_t kChunkBytes = size_t(4) << 20;
  static constexpr size_t kChunkAlign = size_t(2) << 20;
  std::vector<UInt8*> chunks_;
  size_t size_ = 0;
  size_t rows_ = 0;
  bool failed_ = false;
  bool keepTexts_ = true;
};

/* One record read back; text points at the kept text (or into copy when
   the record crosses a chunk's end), nil when none was kept. */
struct KeptField {
  UInt8 kind = kKeptNothing;
  double number = 0;
  const UInt8* text = nullptr;
  size_t size = 1; /* bytes of the record */
  UInt8 copy[kLongestKeptRecord];
};

void ReadKept(const KeptRecords& k, size_t at, KeptField* f) {
  const UInt8* p = k.Whole(at, kLongestKeptRecord);
  if (p == nullptr) {
    k.ReadAt(at, f->copy, std::min(kLongestKeptRecord, k.Size() - at));
    p = f->copy;
  }
  f->size = 1;
  f->text = nullptr;
  f->number = 0;
  f->kind = p[0];
  const UInt8 base = f->kind & kKeptKindMask;
  if (base == kKeptWhole) {
    SInt32 v;
    std::memcpy(&v, p + 1, sizeof v);
    f->number = v;
    f->size += sizeof v;
  } else if (base == kKeptReal) {
    std::memcpy(&f->number, p + 1, sizeof f->number);
    f->size += sizeof f->number;
  }
  if ((f->kind & kKeptText) != 0) {
    f->text = p + f->size;
    f->size += size_t(f->text[0]) + 1;
  }
}

struct ImportColumn {
  UInt32 name = 0; /* in the import's store, 0 for none */
  UInt32 type = kShortType;
  SInt16 flavor = kUnsetFlavor;
  SInt16 format = 0;
  ObjectID category = 0;
  SInt32 sharesWith = 0; /* 1-based */
  UInt32 levelCount = 0;
  Handle levelList = nullptr;
  bool numbersAsLevels = false;
  bool noMoreLevels = false;
  bool allTextsDistinct = true;
  SInt16 minimum = kShortStart;
  SInt16 maximum = kShortEnd;
  UInt32 texts = 0;
  UInt32 missing = 0;
  UInt32 filled = 0;     /* fields with characters, and their characters: */
  UInt64 filledBytes = 0; /* the sizes a text column's store is planned for */
  UInt32 dates = 0;
  SInt16 dateFlavor = kUnsetFlavor;
  UInt32 currencies = 0;
  SInt16 currencyFlavor = kUnsetFlavor;
  std::unordered_set<std::string> seen; /* the level texts, for a quick repeat check */
  KeptRecords kept;
};

/* What one field reads as while scanning. */
struct FieldType {
  UInt32 type = kNoneType; /* none: a text */
  bool missing = false;
  SInt16 flavor = 0;
  SInt16 decimals = 0;
  SInt32 whole = 0; /* the value of a 'shor' */
  bool missingText = false; /* one of the missing-value texts */
  UInt8 quick = kKeptOther; /* kKeptWhole (whole) or kKeptReal (real) when a quick reader took it */
  double real = 0;
};

struct ColumnBlock;

class Importer {
 public:
  Importer(ObjectID stream, TextImportOptions* options, bool fromWindows)
      : stream_(stream), options_(*options), reader_(stream, *options, fromWindows) {}
  ~Importer() { Release(false); }

  OMStatus Run(SInt32* count, Handle* columns);
  SInt32 Unread() const { return unread_; }

 private:
  OMStatus Scan();
  OMStatus ReadNames(bool* names);
  void AddColumns(SInt32 upTo);
  void Record(ImportColumn& c, const ImportField& f);
  FieldType Classify(const UInt8* text, UInt32 presentType, SInt16 presentFlavor) const;
  void DecideTypes();
  void CheckNamesLine();
  OMStatus MakeCategories();
  OMStatus MakeColumns();
  OMStatus StoreValues();
  void Keep(ImportColumn& c, const ImportField& f, const FieldType* t);
  void ReviewKeptTexts();
  bool KeptEnough() const;
  OMStatus StoreField(ColumnBlock& b, UInt8* at, const UInt8* text);
  OMStatus StoreKept(std::vector<ColumnBlock>& blocks);
  bool IsMissingText(const UInt8* text) const;
  std::vector<std::string> Levels(const ImportColumn& c) const;
  void DefaultName(SInt32 column, StringPtr name) const;
  void Release(bool keepMade);

  ObjectID stream_;
  TextImportOptions options_;
  FieldReader reader_;
  ObjectID document_ = 0;
  StringStore store_ = nullptr;
  std::vector<ImportColumn> columns_;
  SInt32 rows_ = 0;
  bool namesLine_ = false;
  std::vector<ObjectID> categories_;
  std::vector<ObjectID> made_;
  Str255 missingTexts_[2];
  UInt8 decimalChar_ = '.';
  /* The characters the integer and real parsers can take; a text with any
     other cannot be one of those numbers. Empty (all false) when the texts
     are normalized first, as then any text may still become a number. */
  bool numberChars_[256] = {};
  bool numberCharsKnown_ = false;
  SInt32 unread_ = 0;
  /* The scan's rows are the rows stored: false once the names line turns
     out to be data, which the scan did not keep. */
  bool keptRows_ = true;
};

bool EqualIgnoringCase(const UInt8* a, const UInt8* b) { return EqualString(a, b, kFalse, kFalse); }

std::string AsString(const UInt8* text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

bool IsIntegerText(const UInt8* text) {
  int i = 1;
  if (i <= text[0] && (text[i] == '+' || text[i] == '-')) ++i;
  if (i > text[0]) return false;
  for (; i <= text[0]; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

bool Stopped() { return StopComputation(); }

bool Importer::IsMissingText(const UInt8* text) const {
  for (const Str255& m : missingTexts_) {
    if (m[0] > 0 && m[0] == text[0] && EqualIgnoringCase(text, m)) return true;
  }
  return false;
}

FieldType Importer::Classify(const UInt8* text, UInt32 presentType, SInt16 presentFlavor) const {
  FieldType r;
  int start = 0;
  while (start < kTypeCount - 1 && kTypeOrder[start] != presentType) ++start;
  if (IsMissingText(text)) {
    r.type = kTypeOrder[start];
    r.missing = true;
    r.missingText = true;
    return r;
  }
  /* Numbers, dates and amounts all hold digits; a word is a text at once. */
  if (!nbtext_import::HasDigit(text)) return r;
  const bool integerText = IsIntegerText(text);
  SInt32 whole = 0;
  if (start <= 1 && nbtext_import::QuickInteger(text, &whole)) {
    r.type = start == 0 && whole >= -kShortLimit && whole <= kShortLimit ? kShortType : kLongType;
    r.whole = whole;
    r.quick = kKeptWhole;
    return r;
  }
  double real = 0;
  SInt16 decimals = 0;
  if (start <= 2 && !(start <= 1 && integerText) && nbtext_import::QuickReal(text, decimalChar_, &real, &decimals) &&
      !IsMissingDouble(real)) {
    r.type = kExtendedType;
    r.decimals = decimals;
    r.quick = kKeptReal;
    r.real = real;
    return r;
  }
  /* The general parser's integer and real readers reject a text holding a
     character outside their alphabet: those tries are skipped. */
  if (numberCharsKnown_ && start <= 2) {
    bool possible = true;
    for (int i = 1; i <= text[0] && possible; ++i) possible = numberChars_[text[i]];
    if (!possible) start = 3;
  }
  for (int k = start; k < kTypeCount; ++k) {
    const UInt32 type = kTypeOrder[k];
    Finger f;
    ClearFinger(&f);
    f.flavor = type == presentType && presentFlavor != kUnsetFlavor ? presentFlavor : GetDefaultFlavor(type);
    const SInt16 parsed = DoStatEdits(text, type, 0, &f);
    if (parsed == kValueRead) {
      r.type = type;
      r.missing = IsMissing(&f);
      r.flavor = f.flavor;
      if (type == kShortType && !r.missing) {
        SInt16 v;
        std::memcpy(&v, f.value, sizeof v);
        r.whole = v;
      }
      r.decimals = type == kCurrencyType ? f.digits : CountDecimalDigits(text);
      DisposeFinger(&f);
      return r;
    }
    DisposeFinger(&f);
  }
  return r;
}

void Importer::AddColumns(SInt32 upTo) {
  while (SInt32(columns_.size()) < upTo) {
    columns_.emplace_back();
    columns_.back().missing = UInt32(rows_);
  }
}

void Importer::Record(ImportColumn& c, const ImportField& f) {
  if (f.text[0] == 0) {
    ++c.missing;
    Keep(c, f, nullptr);
    return;
  }
  ++c.filled;
  c.filledBytes += f.text[0];
  const FieldType t = Classify(f.text, c.type, c.flavor);
  Keep(c, f, &t);
  if (t.type == kNoneType) {
    if (options_.textsNotLevels) c.noMoreLevels = true;
    ++c.texts;
    if (c.noMoreLevels) return;
    std::string key = AsString(f.text);
    if (c.seen.count(key) != 0) {
      c.allTextsDistinct = false;
      return;
    }
    Boolean duplicate = kFalse;
    if (SSAddToSortedStringList(f.text, store_, &c.levelCount, &c.levelList, &duplicate) != noErr) {
      c.noMoreLevels = true;
      SSDisposeStringList(store_, &c.levelCount, &c.levelList);
      c.seen.clear();
      return;
    }
    if (duplicate) {
      c.allTextsDistinct = false;
      return;
    }
    c.seen.insert(std::move(key));
    if (c.levelCount > kMaxTextLevels) {
      SSDisposeStringList(store_, &c.levelCount, &c.levelList);
      c.seen.clear();
      c.noMoreLevels = true;
    }
    return;
  }
  switch (t.type) {
    case kShortType:
    case kLongType:
      if (c.type != t.type) {
        c.type = t.type;
        c.flavor = GetDefaultFlavor(t.type);
      }
      break;
    case kExtendedType: {
      c.flavor = GetDefaultFlavor(kExtendedType);
      const SInt16 digits = std::min<SInt16>(t.decimals, kMaxDisplayDigits);
      c.format = std::max(c.format, digits);
      if (c.type < kExtendedType) c.type = kExtendedType;
      break;
    }
    case kCurrencyType:
      if (t.missing) break;
      ++c.currencies;
      if (c.currencyFlavor == kUnsetFlavor) {
        c.currencyFlavor = t.flavor;
        c.format = std::min<SInt16>(t.decimals, kMaxDisplayDigits);
      } else if (t.flavor != c.currencyFlavor) {
        c.currencyFlavor = GetDefaultFlavor(kCurrencyType);
        c.format = kDefaultCurrencyFormat;
      }
      break;
    case kDateType:
      if (t.missing) break;
      ++c.dates;
      if (c.dateFlavor == kUnsetFlavor) c.dateFlavor = t.flavor;
      break;
    default:
      break;
  }
  if (t.missing) {
    ++c.missing;
  } else if (c.type == kShortType && t.type == kShortType) {
    c.minimum = std::min<SInt16>(c.minimum, SInt16(t.whole));
    c.maximum = std::max<SInt16>(c.maximum, SInt16(t.whole));
  }
}

void Importer::Keep(ImportColumn& c, const ImportField& f, const FieldType* t) {
  KeptRecords& k = c.kept;
  if (k.Failed()) return;
  const UInt8 nothing = kKeptNothing;
  while (k.Rows() < size_t(rows_)) {
    if (!k.Append(&nothing, 1)) return;
  }
  UInt8 record[kLongestKeptRecord];
  size_t n = 1;
  UInt8 kind = kKeptNothing;
  if (t != nullptr && !t->missingText) {
    kind = t->quick;
    /* "-0" reads as the whole number 0 but as the real -0. */
    if (kind == kKeptWhole && t->whole == 0 && f.text[1] == '-') kind = kKeptOther;
    if (kind == kKeptWhole) {
      std::memcpy(record + n, &t->whole, sizeof t->whole);
      n += sizeof t->whole;
    } else if (kind == kKeptReal) {
      std::memcpy(record + n, &t->real, sizeof t->real);
      n += sizeof t->real;
    }
    if (kind == kKeptOther || k.KeepTexts()) {
      kind |= kKeptText;
      std::memcpy(record + n, f.text, size_t(f.text[0]) + 1);
      n += size_t(f.text[0]) + 1;
    }
  }
  record[0] = kind;
  k.Append(record, n);
}

/* A column that reads as numbers stops keeping the texts of its quick
   numbers (those of its other fields stay): were it to end as a text
   column after all, its values are read from the input again. The records
   are rewritten in place, each no longer than it was. */
void Importer::ReviewKeptTexts() {
  constexpr UInt64 kNumbersPerText = 8;
  for (ImportColumn& c : columns_) {
    KeptRecords& k = c.kept;
    if (k.Failed() || !k.KeepTexts() || UInt64(c.texts) * kNumbersPerText >= UInt64(c.filled - c.texts)) continue;
    k.StopKeepingTexts();
    size_t from = 0, to = 0;
    UInt8 record[kLongestKeptRecord];
    KeptField f;
    while (from < k.Size()) {
      ReadKept(k, from, &f);
      k.ReadAt(from, record, f.size);
      size_t n = f.size;
      const UInt8 base = f.kind & kKeptKindMask;
      if (f.text != nullptr && base != kKeptOther) {
        record[0] = base;
        n -= size_t(f.text[0]) + 1;
      }
      k.WriteAt(to, record, n);
      from += f.size;
      to += n;
    }
    k.Shrink(to);
  }
}

OMStatus Importer::ReadNames(bool* names) {
  *names = false;
  std::vector<std::string> fields;
  ImportField f;
  for (;;) {
    OMStatus status = reader_.Next(&f);
    if (status == eofErr) break;
    if (status != noErr) return status;
    const FieldType t = Classify(f.text, kShortType, kUnsetFlavor);
    if (t.type != kNoneType && !t.missing) {
      return reader_.Rewind();
    }
    fields.push_back(AsString(f.text));
    if (f.rowEnd) break;
  }
  if (fields.empty()) return reader_.Rewind();
  AddColumns(SInt32(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].empty()) continue;
    Str255 name;
    CopyCStringToPascal(fields[i].c_str(), name);
    if ((columns_[i].name = SSNewPString(store_, name)) == 0) return memFullErr;
  }
  *names = true;
  return noErr;
}

OMStatus Importer::Scan() {
  ImportField f;
  SInt32 lastColumn = 0;
  for (;;) {
    OMStatus status = reader_.Next(&f);
    if (status == eofErr) break;
    if (status != noErr) return status;
    AddColumns(f.column);
    Record(columns_[size_t(f.column - 1)], f);
    lastColumn = f.column;
    if (f.rowEnd) {
      ++rows_;
      for (size_t k = size_t(lastColumn); k < columns_.size(); ++k) ++columns_[k].missing;
      lastColumn = 0;
      if (rows_ % kRowsBetweenPolls == 0) {
        if (rows_ % kRowsBetweenReviews == 0 || rows_ == kRowsBetweenPolls) ReviewKeptTexts();
        if (Stopped()) return kTextTransferStopped;
      }
    }
  }
  return noErr;
}

void Importer::DecideTypes() {
  for (ImportColumn& c : columns_) {
    const SInt64 r = rows_, t = c.texts, m = c.missing;
    const SInt64 n = r - t - m;
    if (t < n && (!options_.strictTyping || t == 0)) {
      SSDisposeStringList(store_, &c.levelCount, &c.levelList);
      c.seen.clear();
      if (options_.numbersAsLevels && c.type == kShortType && c.minimum >= 0 && c.minimum <= kMaxLevelStart &&
          SInt32(c.maximum) - c.minimum + 1 < kMaxLevelSpan) {
        c.type = kEnumType;
        c.numbersAsLevels = true;
        c.flavor = GetDefaultFlavor(kEnumType);
        c.format = 0;
        continue;
      }
      const SInt64 half = (r - m) / 2;
      if (SInt64(c.dates) > half) {
        c.type = kDateType;
        c.flavor = c.dateFlavor;
      } else if (SInt64(c.currencies) > half) {
        c.type = kCurrencyType;
        c.flavor = c.currencyFlavor;
      }
    } else if (c.levelCount > 0 && !c.noMoreLevels && !c.allTextsDistinct && (!options_.strictTyping || n < 1)) {
      c.type = kEnumType;
      c.flavor = GetDefaultFlavor(kEnumType);
      c.format = 0;
    } else {
      c.type = kTextType;
      c.flavor = GetDefaultFlavor(kTextType);
      c.format = 0;
      SSDisposeStringList(store_, &c.levelCount, &c.levelList);
      c.seen.clear();
    }
    if (c.flavor == kUnsetFlavor) c.flavor = GetDefaultFlavor(c.type);
  }
}

std::vector<std::string> Importer::Levels(const ImportColumn& c) const {
  std::vector<std::string> out;
  for (UInt32 i = 0; c.levelList != nullptr && i < c.levelCount; ++i) {
    UInt32 k;
    std::memcpy(&k, *c.levelList + size_t(i) * 4, 4);
    Str255 s;
    SSGetString(store_, k, s);
    out.push_back(AsString(s));
  }
  return out;
}

void Importer::CheckNamesLine() {
  if (!namesLine_) return;
  for (const ImportColumn& c : columns_) {
    if (c.type != kEnumType && c.type != kTextType) return;
  }
  for (const ImportColumn& c : columns_) {
    if (c.type != kEnumType || c.name == 0 || c.numbersAsLevels) continue;
    Str255 name;
    SSGetString(store_, c.name, name);
    if (!SSIsInStringList(name, store_, c.levelCount, c.levelList)) return;
  }
  /* The first line is data after all. */
  ++rows_;
  namesLine_ = false;
  keptRows_ = false;
  for (ImportColumn& c : columns_) {
    if (c.name == 0) continue;
    Str255 name;
    SSGetString(store_, c.name, name);
    ++c.filled;
    c.filledBytes += name[0];
    SSDisposeWString(store_, &c.name);
    c.name = 0;
  }
}

void Importer::DefaultName(SInt32 column, StringPtr name) const {
  Str255 number;
  NumToString(column, number);
  GetIndString(name, kImportTexts, kColumnNameItem);
  if (name[0] > 0) ParamTextInPlace(name, number, nullptr, nullptr, nullptr);
}

OMStatus Importer::MakeCategories() {
  /* Text-level columns from the fewest levels; the larger lends. */
  std::vector<size_t> order;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].type == kEnumType && !columns_[i].numbersAsLevels) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return columns_[a].levelCount < columns_[b].levelCount; });
  std::vector<std::vector<std::string>> levels(columns_.size());
  for (size_t i : order) levels[i] = Levels(columns_[i]);
  for (size_t hi = order.size(); hi-- > 0;) {
    ImportColumn& lender = columns_[order[hi]];
    if (lender.sharesWith != 0) continue;
    const auto& big = levels[order[hi]];
    for (size_t lo = 0; lo < hi; ++lo) {
      ImportColumn& c = columns_[order[lo]];
      if (c.sharesWith != 0) continue;
      const auto& small = levels[order[lo]];
      if (std::includes(big.begin(), big.end(), small.begin(), small.end()) ||
          std::all_of(small.begin(), small.end(),
                      [&big](const std::string& s) { return std::find(big.begin(), big.end(), s) != big.end(); })) {
        c.sharesWith = SInt32(order[hi] + 1);
      }
    }
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    ImportColumn& c = columns_[i];
    if (c.type != kEnumType || c.sharesWith != 0) continue;
    const SInt32 count = c.numbersAsLevels ? SInt32(c.maximum) - c.minimum + 1 : SInt32(c.levelCount);
    if (count < 1) return kTextImportNoText;
    Str255 columnName, name;
    if (c.name != 0) {
      SSGetString(store_, c.name, columnName);
    } else {
      DefaultName(SInt32(i + 1), columnName);
    }
    GetIndString(name, kImportTexts, kCategoryNameItem);
    if (name[0] > 0) {
      ParamTextInPlace(name, columnName, nullptr, nullptr, nullptr);
    } else {
      std::memcpy(name, columnName, size_t(columnName[0]) + 1);
    }
    ObjectID category = 0;
    OSErr err = CreateCategoryVariable(document_, name, SInt16(count), &category);
    if (err != noErr) return err;
    categories_.push_back(category);
    c.category = category;
    for (SInt32 level = 1; level <= count; ++level) {
      Str255 text;
      if (c.numbersAsLevels) {
        MakeDefaultLevelName(SInt16(level), text);
      } else {
        CopyCStringToPascal(levels[i][size_t(level - 1)].c_str(), text);
      }
      if ((err = SetCategoryValueText(category, SInt16(level), text)) != noErr) return err;
    }
  }
  for (ImportColumn& c : columns_) {
    if (c.sharesWith != 0) c.category = columns_[size_t(c.sharesWith - 1)].category;
  }
  return noErr;
}

OMStatus Importer::MakeColumns() {
  const SInt32 upper[1] = {rows_};
  const SInt32 lower[1] = {1};
  for (size_t i = 0; i < columns_.size(); ++i) {
    const ImportColumn& c = columns_[i];
    VariableCreateInfo info{};
    if (c.name != 0) {
      SSGetString(store_, c.name, info.name);
    } else {
      DefaultName(SInt32(i + 1), info.name);
    }
    info.dataType = c.type;
    info.flavor = UInt8(c.flavor);
    info.appearance = c.type == kEnumType || c.type == kTextType ? kAppearanceNominal : kAppearanceContinuous;
    info.storageOrder = kColumnMajor;
    info.category = c.category;
    info.digits = UInt16(c.format);
    info.dimensionCount = 1;
    info.upper = upper;
    info.lower = lower;
    ObjectID v = OMNewObjectWithInitialization(kTDataVariableClass, document_, reinterpret_cast<uintptr_t>(&info));
    if (v == 0) return memFullErr;
    made_.push_back(v);
    if ((i + 1) % 64 == 0 && Stopped()) return kTextTransferStopped;
  }
  return noErr;
}

/*
** The texts of a text column, laid out as a string store's heap (blocks of
** a slack byte, a zero byte, a 16-bit length and the characters, each at
** least 6 bytes and of even size) with its slot table, in a handle sized
** once for the strings the scan counted; the store then takes the heap
** over as it is. Adding a million strings one by one costs the store a walk
** of its free list each, and a copy of the heap would touch every page of a
** large column twice.
*/
class TextBlockBuilder {
 public:
  TextBlockBuilder() = default;
  TextBlockBuilder(const TextBlockBuilder&) = delete;
  TextBlockBuilder& operator=(const TextBlockBuilder&) = delete;
  ~TextBlockBuilder() {
    if (heap_ != nullptr) DisposeHandle(heap_);
  }
  /* Room for the strings the scan counted; false when it cannot be had. */
  bool Reserve(UInt32 strings, UInt64 bytes) {
    planned_ = strings;
    capacity_ = std::min<UInt64>(bytes + UInt64(strings) * (kBlockOverhead + 1) + kMinBlockSize, kMaxHeapBytes);
    heap_ = NewHandle(Size(capacity_));
    if (heap_ == nullptr) return false;
    AdviseLargeBlock(*heap_, size_t(capacity_));
    slots_.resize(size_t(strings) * 4);
    return true;
  }
  /* The slot of a new string, 0 beyond the strings planned or the room. */
  UInt32 Add(const UInt8* text) {
    const UInt32 n = text[0];
    const UInt32 size = (std::max(n + kBlockOverhead, kMinBlockSize) + 1) & ~UInt32(1);
    if (used_ >= planned_ || heap_ == nullptr || capacity_ - heapUsed_ < size) return 0;
    UInt8* head = reinterpret_cast<UInt8*>(*heap_) + heapUsed_;
    head[0] = UInt8(size - kBlockOverhead - n);
    head[1] = 0;
    head[2] = UInt8(n & 0xFF);
    head[3] = UInt8(n >> 8);
    std::memcpy(head + kBlockOverhead, text + 1, n);
    std::memset(head + kBlockOverhead + n, 0, size - kBlockOverhead - n);
    nble::PutU32(&slots_[size_t(used_) * 4], UInt32(heapUsed_));
    heapUsed_ += size;
    return ++used_;
  }
  OSErr Make(StringStore* store) {
    const OSErr err = SSAdoptHeap(&heap_, UInt32(heapUsed_), slots_.data(), used_, store);
    std::vector<UInt8>().swap(slots_);
    return err;
  }

 private:
  static constexpr UInt32 kBlockOverhead = 4;
  static constexpr UInt32 kMinBlockSize = 6;
  static constexpr UInt64 kMaxHeapBytes = 0x3F000000;
  UInt32 planned_ = 0;
  UInt32 used_ = 0;
  UInt64 capacity_ = 0;
  UInt64 heapUsed_ = 0;
  Handle heap_ = nullptr;
  std::vector<UInt8> slots_;
};

/* One column's data block while the values are stored. */
struct ColumnBlock {
  UInt32 type = 0;
  SInt16 width = 0;
  SInt16 flavor = 0;
  Handle data = nullptr;
  StringStore text = nullptr;
  TextBlockBuilder texts;
  bool numbersAsLevels = false;
  SInt16 minimum = 0;
  SInt32 levelSpan = 0;
  ObjectID category = 0;
  std::unordered_map<std::string, UInt8> levels;
  UInt8 missing[kMaxValueWidth] = {}; /* the type's missing value */

  void FillMissing(size_t from, size_t to) {
    UInt8* at = reinterpret_cast<UInt8*>(*data);
    if (type == kEnumType || type == kTextType) {
      std::memset(at + from * size_t(width), 0, (to - from) * size_t(width));
    } else {
      for (size_t r = from; r < to; ++r) std::memcpy(at + r * size_t(width), missing, size_t(width));
    }
  }
};

/* One field's text stored as its column's type; a text that does not
   read as that type is left missing and counted. */
OMStatus Importer::StoreField(ColumnBlock& b, UInt8* at, const UInt8* text) {
  bool stored = false;
  SInt32 whole = 0;
  double real = 0;
  SInt16 decimals = 0;
  switch (b.type) {
    case kShortType:
      if (nbtext_import::QuickInteger(text, &whole) && whole >= -kShortLimit && whole <= kShortLimit) {
        const SInt16 v = SInt16(whole);
        std::memcpy(at, &v, sizeof v);
        stored = true;
      }
      break;
    case kLongType:
      if (nbtext_import::QuickInteger(text, &whole)) {
        std::memcpy(at, &whole, sizeof whole);
        stored = true;
      }
      break;
    case kExtendedType:
      if (nbtext_import::QuickReal(text, decimalChar_, &real, &decimals) && !IsMissingDouble(real)) {
        std::memcpy(at, &real, sizeof real);
        stored = true;
      }
      break;
    case kTextType: {
      const UInt32 k = b.texts.Add(text);
      std::memcpy(at, &k, sizeof k);
      if (k == 0) return memFullErr;
      stored = true;
      break;
    }
    case kEnumType:
      if (b.numbersAsLevels) {
        Finger v;
        ClearFinger(&v);
        if (DoStatEdits(text, kShortType, 0, &v) == kValueRead) {
          SInt16 number;
          std::memcpy(&number, v.value, sizeof number);
          const SInt32 level = SInt32(number) - b.minimum + 1;
          if (IsMissing(&v)) {
            stored = true;
          } else if (level >= 1 && level <= b.levelSpan) {
            at[0] = UInt8(level);
            stored = true;
          }
        }
      } else {
        auto found = b.levels.find(AsString(text));
        if (found != b.levels.end()) {
          at[0] = found->second;
          stored = true;
        }
      }
      break;
    default:
      break;
  }
  if (!stored) {
    Finger v;
    ClearFinger(&v);
    v.flavor = b.flavor;
    const ObjectID owner = b.type == kEnumType && !b.numbersAsLevels ? b.category : 0;
    if (!b.numbersAsLevels && DoStatEdits(text, b.type, owner, &v) == kValueRead) {
      if (b.type == kEnumType) {
        at[0] = IsMissing(&v) ? 0 : v.value[kLevelByte];
      } else {
        std::memcpy(at, v.value, size_t(b.width));
      }
    } else {
      ++unread_;
    }
    DisposeFinger(&v);
  }
  return noErr;
}

/* Whether a kept number goes straight into a column of the type: what
   the storing of its text would give without the general parser. */
bool TakesKeptNumber(UInt8 base, UInt32 type, double x) {
  switch (type) {
    case kShortType: return base == kKeptWhole && x >= -kShortLimit && x <= kShortLimit;
    case kLongType: return base == kKeptWhole;
    case kExtendedType: return base == kKeptWhole || base == kKeptReal;
    default: return false;
  }
}

/* Whether the scan kept what every column's type needs: the texts of all
   fields but the quick numbers that go straight into the column. */
bool Importer::KeptEnough() const {
  for (const ImportColumn& c : columns_) {
    const KeptRecords& k = c.kept;
    if (k.Failed()) return false;
    KeptField f;
    for (size_t at = 0; at < k.Size();) {
      ReadKept(k, at, &f);
      at += f.size;
      const UInt8 base = f.kind & kKeptKindMask;
      if (base == kKeptNothing || f.text != nullptr || TakesKeptNumber(base, c.type, f.number)) continue;
      return false;
    }
  }
  return true;
}

/* The values from what the scan kept, column by column, each column's
   records freed as soon as it is stored; every cell is written once. */
OMStatus Importer::StoreKept(std::vector<ColumnBlock>& blocks) {
  for (size_t i = 0; i < blocks.size(); ++i) {
    ColumnBlock& b = blocks[i];
    KeptRecords& k = columns_[i].kept;
    UInt8* data = reinterpret_cast<UInt8*>(*b.data);
    size_t at = 0;
    size_t r = 0;
    KeptField f;
    for (; r < size_t(rows_) && at < k.Size(); ++r) {
      ReadKept(k, at, &f);
      at += f.size;
      const UInt8 base = f.kind & kKeptKindMask;
      UInt8* cell = data + r * size_t(b.width);
      if (base == kKeptNothing) {
        b.FillMissing(r, r + 1);
      } else if (!TakesKeptNumber(base, b.type, f.number)) {
        if (f.text == nullptr) return paramErr; /* KeptEnough answered for every field */
        b.FillMissing(r, r + 1);
        const OMStatus status = StoreField(b, cell, f.text);
        if (status != noErr) return status;
      } else if (b.type == kShortType) {
        const SInt16 v = SInt16(f.number);
        std::memcpy(cell, &v, sizeof v);
      } else if (b.type == kLongType) {
        const SInt32 v = SInt32(f.number);
        std::memcpy(cell, &v, sizeof v);
      } else {
        std::memcpy(cell, &f.number, sizeof f.number);
      }
      if ((r + 1) % size_t(kRowsBetweenPolls) == 0 && Stopped()) return kTextTransferStopped;
    }
    /* Rows after the column's last field. */
    b.FillMissing(r, size_t(rows_));
    k.Clear();
  }
  return noErr;
}

OMStatus Importer::StoreValues() {
  std::vector<ColumnBlock> blocks(columns_.size());
  auto release = [&blocks]() {
    for (ColumnBlock& b : blocks) {
      if (b.data != nullptr) DisposeHandle(b.data);
      if (b.text != nullptr) SSDispose(&b.text);
    }
  };
  for (size_t i = 0; i < columns_.size(); ++i) {
    const ImportColumn& c = columns_[i];
    ColumnBlock& b = blocks[i];
    b.type = c.type;
    b.width = VariableElementWidth(c.type);
    b.flavor = c.flavor;
    b.category = c.category;
    b.numbersAsLevels = c.numbersAsLevels;
    b.minimum = c.minimum;
    b.levelSpan = SInt32(c.maximum) - c.minimum + 1;
    b.data = NewHandle(Size(rows_) * b.width);
    if (b.data == nullptr) {
      release();
      return memFullErr;
    }
    Finger missing;
    ClearFinger(&missing);
    missing.type = c.type;
    ReturnMissing(&missing);
    std::memcpy(b.missing, missing.value, size_t(b.width));
    AdviseLargeBlock(*b.data, size_t(rows_) * size_t(b.width));
    if (c.type == kTextType && !b.texts.Reserve(c.filled, c.filledBytes)) {
      release();
      return memFullErr;
    }
    if (c.type == kEnumType && !c.numbersAsLevels) {
      const ImportColumn& lender = c.sharesWith != 0 ? columns_[size_t(c.sharesWith - 1)] : c;
      const std::vector<std::string> names = Levels(lender);
      for (size_t k = 0; k < names.size(); ++k) b.levels.emplace(names[k], UInt8(k + 1));
    }
  }

  OMStatus status = noErr;
  if (keptRows_ && KeptEnough()) {
    status = StoreKept(blocks);
  } else {
    for (ImportColumn& c : columns_) c.kept.Clear();
    for (ColumnBlock& b : blocks) b.FillMissing(0, size_t(rows_));
    status = reader_.Rewind();
    ImportField f;
    SInt32 row = 1;
    bool skipping = namesLine_;
    while (status == noErr) {
      status = reader_.Next(&f);
      if (status != noErr) break;
      if (skipping) {
        skipping = !f.rowEnd;
        continue;
      }
      if (row <= rows_ && f.column <= SInt32(blocks.size()) && f.text[0] > 0 && !IsMissingText(f.text)) {
        ColumnBlock& b = blocks[size_t(f.column - 1)];
        status = StoreField(b, reinterpret_cast<UInt8*>(*b.data) + size_t(row - 1) * size_t(b.width), f.text);
      }
      if (f.rowEnd) {
        ++row;
        if (row % kRowsBetweenPolls == 0 && Stopped()) status = kTextTransferStopped;
      }
    }
  }
  if (status == eofErr) status = noErr;
  for (size_t i = 0; status == noErr && i < blocks.size(); ++i) {
    if (blocks[i].type == kTextType) status = blocks[i].texts.Make(&blocks[i].text);
  }
  for (size_t i = 0; status == noErr && i < blocks.size(); ++i) {
    VariableDataMessage m{};
    m.header.target = made_[i];
    m.header.code = kVarReplaceData;
    m.data = blocks[i].data;
    m.textStore = blocks[i].text;
    m.copy = 0;
    status = OMSendMessage(&m.header);
    if (status == kOMDone) {
      blocks[i].data = nullptr;
      blocks[i].text = nullptr;
    }
  }
  release();
  return status;
}

void Importer::Release(bool keepMade) {
  for (ImportColumn& c : columns_) {
    if (store_ != nullptr) SSDisposeStringList(store_, &c.levelCount, &c.levelList);
  }
  columns_.clear();
  if (store_ != nullptr) SSDispose(&store_);
  if (!keepMade) {
    for (ObjectID v : made_) {
      if (OMObjectIsReallyHere(v)) OMDisposeObject(&v);
    }
    for (ObjectID v : categories_) {
      if (OMObjectIsReallyHere(v)) OMDisposeObject(&v);
    }
  }
  made_.clear();
  categories_.clear();
}

OMStatus Importer::Run(SInt32* count, Handle* columns) {
  document_ = OMGetObjectDocument(stream_);
  GetMissingValueText(missingTexts_[0], kFalse);
  GetMissingValueText(missingTexts_[1], kTrue);
  decimalChar_ = nbtext_import::LocalDecimalChar();
  if (const FormulaNumberFormat* format = GetFormulaNumberFormat(); format->enabledScripts <= 1) {
    for (int c = '0'; c <= '9'; ++c) numberChars_[c] = true;
    for (UInt8 c : {'+', '-', '.', 'e', 'E', ' ', '\t'}) numberChars_[c] = true;
    numberChars_[format->decimalChar] = numberChars_[format->thousandsChar] = true;
    numberCharsKnown_ = true;
  }
  if ((store_ = SSCreate()) == nullptr) return memFullErr;
  OMStatus status = reader_.Rewind();
  if (status == noErr && options_.namesLine) status = ReadNames(&namesLine_);
  if (status == noErr && !namesLine_) {
    /* Names dropped: the first row is read again as data. */
    for (ImportColumn& c : columns_) SSDisposeStringList(store_, &c.levelCount, &c.levelList);
    columns_.clear();
  }
  if (status == noErr) status = Scan();
  if (status == noErr) {
    DecideTypes();
    CheckNamesLine();
    status = MakeCategories();
  }
  if (status == noErr) status = MakeColumns();
  if (status == noErr) status = StoreValues();
  Handle ids = nullptr;
  if (status == noErr) {
    ids = NewHandleClear(Size(made_.size() * sizeof(ObjectID)));
    if (ids == nullptr) {
      status = memFullErr;
    } else if (!made_.empty()) {
      std::memcpy(*ids, made_.data(), made_.size() * sizeof(ObjectID));
    }
  }
  if (status != noErr) return status;
  *count = SInt32(made_.size());
  *columns = ids;
  Release(true);
  return noErr;
}

/* The count of unread values, shown once. */
void ShowUnreadValues(SInt32 unread) {
  if (unread <= 0) return;
  Str255 text, number;
  GetIndString(text, kImportTexts, kUnreadValuesItem);
  if (text[0] == 0) return;
  NumToString(unread, number);
  ParamTextInPlace(text, number, nullptr, nullptr, nullptr);
  nbhooks::AlertHint(text[0], text + 1);
}

OMStatus RunImport(ObjectID stream, SInt32* count, Handle* columns, TextImportOptions* options, bool fromWindows) {
  *count = 0;
  *columns = nullptr;
  gUnreadValues = 0;
  SInt32 length = 0;
  OMStatus status = ReturnStreamLength(stream, &length);
  if (status != noErr) return status;
  options->inputLength = UInt32(length);
  SignalStart();
  {
    Importer importer(stream, options, fromWindows);
    status = importer.Run(count, columns);
    gUnreadValues = importer.Unread();
  }
  SignalEnd();
  return status;
}

}  // namespace

extern "C" {

void InitTextImportOptions(void) { gImportOptions = FileDefaults(); }
void GetTextImportOptions(TextImportOptions* options) { *options = gImportOptions; }
void SetTextImportOptions(const TextImportOptions* options) { gImportOptions = *options; }

void GetPasteImportOptions(TextImportOptions* options) {
  *options = TextImportOptions{};
  options->strictTyping = 1;
  options->textsNotLevels = 1;
}

SInt32 TextImportUnreadValues(void) { return gUnreadValues; }

OMStatus ImportTextStream(ObjectID stream, SInt32* count, Handle* columns, TextImportOptions* options) {
  if (count == nullptr || columns == nullptr || options == nullptr) return paramErr;
  OMStatus status = RunImport(stream, count, columns, options, false);
  if (status == noErr) ShowUnreadValues(gUnreadValues);
  return status;
}

OMStatus ImportTextFileWithOptions(ObjectID dataSet, const TextImportOptions* options) {
  if (options == nullptr || ReturnDataSetPtr(dataSet) == nullptr) return paramErr;
  ObjectID stream = 0;
  OMStatus status = GetDocumentsDataStream(OMGetObjectDocument(dataSet), &stream);
  if (status != noErr) return status;
  if (stream == 0) return paramErr;
  TextImportOptions running = *options;
  SInt32 count = 0;
  Handle columns = nullptr;
  status = RunImport(stream, &count, &columns, &running, true);
  if (status != noErr) return status;
  ShowUnreadValues(gUnreadValues);
  status = TackVariablesOntoDataSet(dataSet, count, columns, kBeforeInputColumn);
  if (status != noErr) {
    for (SInt32 i = 0; i < count; ++i) {
      ObjectID v = reinterpret_cast<ObjectID*>(*columns)[i];
      if (OMObjectIsReallyHere(v)) OMDisposeObject(&v);
    }
  }
  DisposeHandle(columns);
  return status;
}

/* The dialog edits a copy: a cancelled dialog leaves the program-wide
   options as they were. */
OMStatus ImportTextFile(ObjectID dataSet) {
  TextImportOptions chosen = gImportOptions;
  const OSErr status = nbhooks::TextImportOptionsDialog(&chosen);
  if (status != noErr) return status;
  gImportOptions = chosen;
  return ImportTextFileWithOptions(dataSet, &gImportOptions);
}

OMStatus ParseClipboardTextIntoVariables(ObjectID clipboard, SInt32* count, Handle* columns) {
  if (count == nullptr || columns == nullptr) return paramErr;
  *count = 0;
  *columns = nullptr;
  Handle text = nullptr;
  Boolean copy = kFalse;
  OMStatus status = ClipboardGetText(clipboard, &text, &copy);
  if (status != noErr || text == nullptr || GetHandleSize(text) == 0) {
    if (copy && text != nullptr) DisposeHandle(text);
    return kTextImportNoText;
  }
  ObjectID file = OMNewObject(kTMemoryFileClass, 0);
  ObjectID stream = file == 0 ? 0 : OMNewObject(kTStreamClass, 0);
  if (stream == 0) {
    if (file != 0) OMDisposeObject(&file);
    if (copy) DisposeHandle(text);
    return memFullErr;
  }
  status = MemoryFileAdoptHandle(file, text);
  if (status == noErr) status = StreamRedirect(stream, file);
  if (status == noErr) {
    TextImportOptions options;
    GetPasteImportOptions(&options);
    status = ImportTextStream(stream, count, columns, &options);
  }
  /* The text goes back to its owner before the memory file is disposed. */
  SInt32 length = 0;
  Handle back = nullptr;
  MemoryFileDetachHandle(file, &length, &back);
  OMDisposeObject(&stream);
  if (OMObjectIsReallyHere(file)) OMDisposeObject(&file);
  if (copy && back != nullptr) DisposeHandle(back);
  return status;
}
}
