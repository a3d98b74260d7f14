/*
** The access method's block reads: AccessReadRows and the reads of
** numbers, columns and row cells a block at a time, straight from the
** columns' storage where it holds the rows, and the number decoding they
** and the subset cells share (see access_methods_internal.h).
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "analysis_layer_hooks.h"
#include "busy_signals.h"
#include "data_types.h"
#include "foundation/finger_values.h"
#include "foundation/missing_values.h"
#include "data/data_access_internal.h"
#include "data/data_column_internal.h"
#include "om_classes.h"
#include "platform/little_endian.h"
#include "platform/memory/handle_span.h"
#include "platform/memory/memory.h"
#include "data/access_methods_internal.h"

namespace nbaccess {

/* GetContinuousValue's answer for a value the cursor holds. */
double ContinuousOf(const Finger& value) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  TransValue(&value, &f);
  if (IsMissing(&f)) return NAN;
  double x;
  std::memcpy(&x, f.value, sizeof x);
  return x;
}

/* A bitmap of included rows as the exclusion test reads it. */
bool ExcludedInBitmap(const HandleSpan& bitmap, SInt32 row) {
  const UInt8* byte = bitmap.At(size_t(row - 1) / 8);
  return byte != nullptr && (*byte & (0x80 >> ((row - 1) % 8))) == 0;
}

/*
** The common case of a block of numbers: rows of plain number columns
** that need no subset seek and no stacked level, excluded (if at all) by
** inclusion bitmaps. Such rows are read column by column straight from
** the columns' storage and bitmaps, each checked once for the block.
*/
/* Whether the rows (every row, or with a subset cell the cell's rows) of
   the access method can be read straight from the columns' storage. */
static bool ReadableDirectly(AccessHeader* h) {
  if (h->byLevel != 0) return false;
  const AccessEntry* e = AccessEntries(h);
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (e[i].kind != kAccessPlain || e[i].getter == nullptr || e[i].spanReader == nullptr) return false;
    if (h->exclusionState != kNoExclusion && h->inclusion == 0 && e[i].inclusion != 0 && e[i].bitmap == nullptr)
      return false;
  }
  return h->exclusionState == kNoExclusion || h->inclusion == 0 || h->bitmap != nullptr;
}

/* Extended and currency numbers are held as doubles and convert to a
   double as they stand. */
bool StoredAsDouble(UInt32 type) { return type == kDoubleType || type == kExtendedType || type == kCurrencyType; }

/* The types whose stored elements are read directly, each as
   GetContinuousValue converts it: its missing value (and a floating NaN or
   infinity) is NaN, any other value the number itself; a date is its
   unsigned count, 0 being the missing date; an enum's element is its level
   byte, whose number it is, 0 being the missing level; a long date has no
   number and is always missing. A text's element is an index into the
   column's strings (a plain block reads its rows through the getter,
   ReadTextNumbers); lists have no number. */
bool ReadsDirectly(const ColumnRowSpan& s) {
  switch (s.dataType) {
    case kDoubleType:
    case kExtendedType:
    case kCurrencyType:
    case kLongDateType: return s.width == 8;
    case kSingleType:
    case kLongType:
    case kDateType: return s.width == 4;
    case kShortType: return s.width == 2;
    case kEnumType: return s.width == 1;
    default: return false;
  }
}

/* Rows 0 .. rows - 1 of a column's storage as numbers into out. */
void DecodeNumbers(UInt32 type, const UInt8* column, SInt32 rows, double* out) {
  switch (type) {
    case kDoubleType:
    case kExtendedType:
    case kCurrencyType:
      for (SInt32 r = 0; r < rows; ++r) {
        const double x = StoredElement<double>(column + size_t(r) * 8);
        out[r] = std::isfinite(x) ? x : NAN;
      }
      break;
    case kSingleType:
      for (SInt32 r = 0; r < rows; ++r) {
        const float x = StoredElement<float>(column + size_t(r) * 4);
        out[r] = std::isfinite(x) ? double(x) : NAN;
      }
      break;
    case kLongType:
      for (SInt32 r = 0; r < rows; ++r) {
        const SInt32 x = StoredElement<SInt32>(column + size_t(r) * 4);
        out[r] = x == kMissingLong ? NAN : double(x);
      }
      break;
    case kShortType:
      for (SInt32 r = 0; r < rows; ++r) {
        const SInt16 x = StoredElement<SInt16>(column + size_t(r) * 2);
        out[r] = x == kMissingInt ? NAN : double(x);
      }
      break;
    case kDateType:
      for (SInt32 r = 0; r < rows; ++r) {
        const UInt32 x = StoredElement<UInt32>(column + size_t(r) * 4);
        out[r] = x == 0 ? NAN : double(x);
      }
      break;
    case kEnumType:
      for (SInt32 r = 0; r < rows; ++r) out[r] = column[r] == 0 ? NAN : double(column[r]);
      break;
    default:
      for (SInt32 r = 0; r < rows; ++r) out[r] = NAN;
      break;
  }
}

/* The number of a value the cursor or a subset cell holds, as DecodeNumbers
   takes it from storage: an enum's level byte stands at its own place. */
double NumberOfValue(const Finger& f) {
  double x = NAN;
  DecodeNumbers(f.type, f.type == kEnumType ? f.value + kLevelByte : f.value, 1, &x);
  return x;
}

/* DecodeNumbers for the listed rows of a column whose storage begins at
   row `first`: out[r] is row rows[r]'s number. */
static void DecodeListedNumbers(UInt32 type, const UInt8* column, SInt32 first, const SInt32* rows, SInt32 count,
                         double* out) {
  auto each = [&](auto decode, size_t width) {
    for (SInt32 r = 0; r < count; ++r) out[r] = decode(column + size_t(rows[r] - first) * width);
  };
  switch (type) {
    case kDoubleType:
    case kExtendedType:
    case kCurrencyType:
      each([](const UInt8* at) { const double x = StoredElement<double>(at); return std::isfinite(x) ? x : NAN; }, 8);
      break;
    case kSingleType:
      each([](const UInt8* at) { const float x = StoredElement<float>(at); return std::isfinite(x) ? double(x) : NAN; },
           4);
      break;
    case kLongType:
      each([](const UInt8* at) { const SInt32 x = StoredElement<SInt32>(at); return x == kMissingLong ? NAN : double(x); },
           4);
      break;
    case kShortType:
      each([](const UInt8* at) { const SInt16 x = StoredElement<SInt16>(at); return x == kMissingInt ? NAN : double(x); },
           2);
      break;
    case kDateType:
      each([](const UInt8* at) { const UInt32 x = StoredElement<UInt32>(at); return x == 0 ? NAN : double(x); }, 4);
      break;
    case kEnumType: each([](const UInt8* at) { return *at == 0 ? NAN : double(*at); }, 1); break;
    default:
      for (SInt32 r = 0; r < count; ++r) out[r] = NAN;
      break;
  }
}

/* The numbers of `rows` rows of a text column from `first` on, each as
   GetContinuousValue converts the row's text, and with `flags` the
   missing flag of each row, which for a text is an absent text, not one
   without a number. A text's element is an index into the column's
   strings, so each row is read through the getter; the other columns of
   the block are still read from storage. False when the getter fails. */
static bool ReadTextNumbers(const AccessEntry& e, SInt32 first, SInt32 rows, double* out, UInt8* flags) {
  for (SInt32 r = 0; r < rows; ++r) {
    Finger f = e.value;
    f.owns = 0;
    if (e.getter(e.context, first + r, &f) != kOMDone) return false;
    out[r] = ContinuousOf(f);
    if (flags != nullptr && IsMissing(&f)) flags[r] |= kAccessRowMissing;
    if (FingerOwnsData(&f)) DisposeFinger(&f);
  }
  return true;
}

/* Up to `count` rows on from the cursor read directly (see above); 0 when
   the next rows cannot be, and the caller then steps the usual way. */
/* Where a block read puts the value of row r, index k: values[r * row + k *
   column], rows one after another (row = n, column = 1) or columns one
   after another (row = 1, column = the block's rows). */
struct BlockLayout {
  size_t row;
  size_t column;
};

static SInt32 ReadDirectly(AccessHeader* h, bool fromFirst, SInt32 count, SInt16 n, const SInt16* indexes, double* values,
                    BlockLayout layout, UInt8* flags, bool askedOnly) {
  /* Plain rows never wrap into a second level: the observation is the row. */
  if (!fromFirst && (h->observation != h->row || h->level != 1)) return 0;
  const SInt32 start = fromFirst ? 1 : h->row + 1;
  SInt32 want = std::min({count, h->observationCount - start + 1, h->rowCount - start + 1});
  if (want <= 0) return 0;
  AccessEntry* e = AccessEntries(h);
  std::vector<ColumnRowSpan> spans(size_t(h->entryCount));
  std::vector<UInt8> texts(size_t(h->entryCount), 0);
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    ColumnRowSpan& s = spans[size_t(i)];
    if (e[i].spanReader(e[i].context, start, want, &s) != noErr) return 0;
    if (s.dataType == kTextType && e[i].value.type == kTextType) {
      texts[size_t(i)] = 1;
      continue;
    }
    if (!ReadsDirectly(s) || (s.count > 0 && s.values == nullptr)) return 0;
    /* Rows past the variable's end read missing; a row inside it that the
       storage does not hold is left to the getter. */
    const SInt32 inside = std::clamp(e[i].rowCount - start + 1, 0, want);
    if (s.count < inside) want = s.count;
  }
  if (want <= 0) return 0;
  std::fill(flags, flags + want, UInt8(0));
  if (h->exclusionState != kNoExclusion) {
    std::vector<HandleSpan> bitmaps;
    if (h->inclusion != 0) {
      bitmaps.emplace_back(h->bitmap, 1);
    } else {
      for (SInt16 i = 0; i < h->entryCount; ++i)
        if (e[i].inclusion != 0) bitmaps.emplace_back(e[i].bitmap, 1);
    }
    for (const HandleSpan& bitmap : bitmaps)
      for (SInt32 r = 0; r < want; ++r)
        if (ExcludedInBitmap(bitmap, start + r)) flags[r] |= kAccessRowExcluded;
  }
  /* Each column's numbers once, NaN for missing: the row's flag from all
     of them, the values asked for copied out (a column read straight into
     its place when the caller wants columns). The scratch is kept from one
     block to the next and never cleared: every number in it is written
     before it is read. A read of the asked columns only leaves the others
     undecoded and the missing flag unset. */
  constexpr size_t kKeptNumbers = size_t(1) << 20;
  thread_local std::vector<double> kept;
  std::vector<double> once;
  const size_t need = size_t(want) * size_t(h->entryCount);
  std::vector<double>& numbers = need <= kKeptNumbers ? kept : once;
  if (numbers.size() < need) numbers.resize(need);
  std::vector<SInt16> placed(size_t(h->entryCount), 0);
  if (layout.row == 1)
    for (SInt16 k = 0; k < n; ++k)
      if (placed[size_t(indexes[k] - 1)] == 0) placed[size_t(indexes[k] - 1)] = SInt16(k + 1);
  std::vector<UInt8> asked(askedOnly ? size_t(h->entryCount) : 0, 0);
  for (SInt16 k = 0; askedOnly && k < n; ++k) asked[size_t(indexes[k] - 1)] = 1;
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (askedOnly && asked[size_t(i)] == 0) continue;
    double* column = placed[size_t(i)] != 0 ? values + size_t(placed[size_t(i)] - 1) * layout.column
                                            : numbers.data() + size_t(i) * size_t(want);
    const SInt32 inside = std::clamp(e[i].rowCount - start + 1, 0, want);
    std::fill(column + inside, column + want, NAN);
    if (texts[size_t(i)] != 0) {
      if (!ReadTextNumbers(e[i], start, inside, column, askedOnly ? nullptr : flags)) return 0;
      for (SInt32 r = inside; !askedOnly && r < want; ++r) flags[r] |= kAccessRowMissing;
      continue;
    }
    DecodeNumbers(spans[size_t(i)].dataType, spans[size_t(i)].values, inside, column);
    for (SInt32 r = 0; !askedOnly && r < want; ++r)
      if (std::isnan(column[r])) flags[r] |= kAccessRowMissing;
  }
  for (SInt16 k = 0; k < n; ++k) {
    const SInt16 entry = indexes[k] - 1;
    if (placed[size_t(entry)] == k + 1) continue;
    const double* column = placed[size_t(entry)] != 0
                               ? values + size_t(placed[size_t(entry)] - 1) * layout.column
                               : numbers.data() + size_t(entry) * size_t(want);
    for (SInt32 r = 0; r < want; ++r) values[size_t(r) * layout.row + size_t(k) * layout.column] = column[r];
  }
  /* The cursor as stepping would leave it, each entry holding the last
     row's value as its reader gives it. */
  h->row = h->observation = start + want - 1;
  h->level = 1;
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    ReleaseEntryValue(&e[i].value);
    if (h->row > e[i].rowCount) ReturnMissing(&e[i].value);
    else (void)e[i].getter(e[i].context, h->row, &e[i].value);
  }
  return want;
}

/* ReadDirectly for the rows of a subset cell: the next rows of the cell
   (found once from the split columns' storage, as stepping finds them)
   read straight from storage, up to `count` of them and as far as one
   span of each column reaches; 0 when the cell has no rows left or they
   cannot be read so, and the caller then steps the usual way (which also
   leaves the cursor at the end as stepping does). */
static SInt32 ReadCellDirectly(AccessHeader* h, bool fromFirst, SInt32 count, SInt16 n, const SInt16* indexes,
                        double* values, BlockLayout layout, UInt8* flags) {
  if (!fromFirst && (h->observation != h->row || h->level != 1)) return 0;
  const SInt32 from = fromFirst ? 1 : h->row + 1;
  if (from > h->rowCount || count <= 0) return 0;
  const SInt32 firstRow = NextMatchingRow(h, from);
  if (firstRow <= 0 || firstRow > h->rowCount || h->cellRows == nullptr) return 0;
  const auto* rows = reinterpret_cast<const SInt32*>(*h->cellRows);
  const SInt32 at = h->cellRowNext - 1;
  if (at < 0 || at >= h->cellRowCount || rows[at] != firstRow) return 0;
  SInt32 want = std::min(count, h->cellRowCount - at);
  const SInt32 lastWanted = rows[at + want - 1];
  AccessEntry* e = AccessEntries(h);
  std::vector<ColumnRowSpan> spans(size_t(h->entryCount));
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    ColumnRowSpan& s = spans[size_t(i)];
    const SInt32 inside = std::clamp(e[i].rowCount - firstRow + 1, 0, lastWanted - firstRow + 1);
    if (inside == 0) continue;
    if (e[i].spanReader(e[i].context, firstRow, inside, &s) != noErr || !ReadsDirectly(s) || s.count < 1 ||
        s.values == nullptr)
      return 0;
    /* A shorter span ends the block where it ends. */
    if (s.count < inside) want = std::min(want, SInt32(std::upper_bound(rows + at, rows + at + want,
                                                                        firstRow + s.count - 1) - (rows + at)));
  }
  if (want <= 0) return 0;
  std::fill(flags, flags + want, UInt8(0));
  if (h->exclusionState != kNoExclusion) {
    std::vector<HandleSpan> bitmaps;
    if (h->inclusion != 0) {
      bitmaps.emplace_back(h->bitmap, 1);
    } else {
      for (SInt16 i = 0; i < h->entryCount; ++i)
        if (e[i].inclusion != 0) bitmaps.emplace_back(e[i].bitmap, 1);
    }
    for (const HandleSpan& bitmap : bitmaps)
      for (SInt32 r = 0; r < want; ++r)
        if (ExcludedInBitmap(bitmap, rows[at + r])) flags[r] |= kAccessRowExcluded;
  }
  /* Each entry's value of each row (NaN past its column's end or missing);
     the row is missing when any entry is, and the values asked for are
     copied out. */
  /* A split column that no value is asked of holds the cell's number on
     every row of the cell: it is neither read nor missing. */
  std::vector<UInt8> skipped(size_t(h->entryCount), 0);
  {
    const auto* head = reinterpret_cast<const SubsetCellHead*>(*h->subsetCell);
    const auto* cells = reinterpret_cast<const SubsetCellEntry*>(head + 1);
    for (SInt16 c = 0; c < head->count; ++c) {
      const SInt16 index = cells[c].accessIndex;
      const double level = NumberOfValue(cells[c].level);
      if (index >= 1 && index <= h->entryCount && !std::isnan(level) &&
          std::find(indexes, indexes + n, index) == indexes + n)
        skipped[size_t(index - 1)] = 1;
    }
  }
  std::vector<double> x(static_cast<size_t>(want));
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    if (skipped[size_t(i)]) continue;
    const ColumnRowSpan& s = spans[size_t(i)];
    const SInt32 inside = SInt32(std::upper_bound(rows + at, rows + at + want, e[i].rowCount) - (rows + at));
    DecodeListedNumbers(s.dataType, s.values, firstRow, rows + at, inside, x.data());
    std::fill(x.begin() + inside, x.end(), NAN);
    for (SInt32 r = 0; r < want; ++r)
      if (std::isnan(x[size_t(r)])) flags[r] |= kAccessRowMissing;
    for (SInt16 k = 0; k < n; ++k) {
      if (indexes[k] != i + 1) continue;
      for (SInt32 r = 0; r < want; ++r) values[size_t(r) * layout.row + size_t(k) * layout.column] = x[size_t(r)];
    }
  }
  h->row = h->observation = rows[at + want - 1];
  h->level = 1;
  h->cellRowNext = at + want;
  for (SInt16 i = 0; i < h->entryCount; ++i) {
    ReleaseEntryValue(&e[i].value);
    if (h->row > e[i].rowCount) ReturnMissing(&e[i].value);
    else (void)e[i].getter(e[i].context, h->row, &e[i].value);
  }
  return want;
}

/* The rows of a block read: the numbers as AccessReadContinuousRows reads
   them, and `stepped(r)` called while the cursor stands on row r of the
   block whenever that row was stepped to rather than read from storage
   (only rows stepped to when `mayReadStorage` is false). With `askedOnly`
   the flags say only whether a row is excluded. */
template <class Stepped>
SInt32 ReadNumberRows(AccessMethod am, Boolean first, SInt32 count, SInt16 n, const SInt16* indexes, double* values,
                      BlockLayout layout, UInt8* flags, bool askedOnly, bool mayReadStorage, Stepped&& stepped) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || count < 0 || n < 0) return -1;
  if (count > 0 && (flags == nullptr || (n > 0 && (indexes == nullptr || values == nullptr)))) return -1;
  for (SInt16 k = 0; k < n; ++k)
    if (indexes[k] < 1 || indexes[k] > h->entryCount) return -1;
  const SInt8 state = HGetState(am);
  HLock(am);
  bool direct = mayReadStorage && ReadableDirectly(h);
  bool onlyGetters = true;
  for (SInt16 i = 0; i < h->entryCount; ++i) onlyGetters = onlyGetters && AccessEntries(h)[i].getter != nullptr;
  std::vector<RowsSpan> spans(onlyGetters && !direct ? size_t(h->entryCount) : 0);
  for (RowsSpan& span : spans) span.wanted = count;
  RowsSpan* spanned = spans.empty() ? nullptr : spans.data();
  SInt32 read = 0;
  bool started = !first;
  while (read < count) {
    if (direct) {
      const SInt32 got =
          h->subsetCell != nullptr
              ? ReadCellDirectly(h, !started, count - read, n, indexes, values + size_t(read) * layout.row, layout,
                                 flags + read)
              : ReadDirectly(h, !started, count - read, n, indexes, values + size_t(read) * layout.row, layout,
                             flags + read, askedOnly);
      if (got > 0) {
        for (SInt32 r = read; askedOnly && r < read + got; ++r) flags[r] &= UInt8(~kAccessRowMissing);
        read += got;
        started = true;
        continue;
      }
      /* What follows (the end, or a row only the getter reads) is stepped. */
      direct = false;
    }
    if (!(started ? NextRow(h, spanned) : FirstRow(h, spanned))) break;
    started = true;
    flags[read] =
        UInt8((RowExcluded(h) ? kAccessRowExcluded : 0) | (!askedOnly && RowMissing(h) ? kAccessRowMissing : 0));
    const AccessEntry* e = AccessEntries(h);
    for (SInt16 k = 0; k < n; ++k)
      values[size_t(read) * layout.row + size_t(k) * layout.column] = ContinuousOf(e[indexes[k] - 1].value);
    stepped(read);
    ++read;
  }
  HSetState(am, state);
  return read;
}

/* The level GetNominalLevel answers for one entry, from its level map
   fetched once for a block instead of a message and a search of the map
   per row. A number column's levels are its sorted distinct numbers, so a
   number read from storage is looked up among them; an enum column's level
   is a table entry of its stored byte; anything else asks the usual way. */
class LevelFinder {
 public:
  LevelFinder(AccessMethod am, SInt16 index) : am_(am), index_(index) {
    const AccessEntry* e = AccessEntryAt(am, index);
    if (e == nullptr) {
      mode_ = kNone;
      return;
    }
    if (e->kind != kAccessPlain) return;
    LevelMapMessage m{};
    m.header.target = e->variable;
    m.header.code = kColGetLevelMap;
    m.included = 1;
    if (OMSendMessage(&m.header) != kOMDone || m.map == nullptr) {
      mode_ = kNone;
      return;
    }
    type_ = GetVariableDataType(e->variable);
    const HandleSpan map(m.map, 1);
    if (type_ == kEnumType) {
      byByte_.assign(256, 0);
      for (size_t byte = 0; byte < byByte_.size(); ++byte) {
        const UInt8* at = map.Run(byte * kLevelMapHeadSize, kLevelMapHeadSize);
        if (at != nullptr) byByte_[byte] = SInt16(nble::GetU16(at));
      }
      mode_ = kEnum;
      return;
    }
    if (!StoredAsDouble(type_) && type_ != kSingleType && type_ != kLongType && type_ != kShortType &&
        type_ != kDateType)
      return;
    const size_t entry = size_t(nbdata::MapEntrySize(type_));
    const size_t count = size_t(std::max<SInt16>(m.levelCount, 0));
    const UInt8* entries = map.Run(0, (count + 1) * entry);
    if (entries == nullptr) return;
    keys_.resize(count);
    for (size_t k = 0; k < count; ++k)
      DecodeNumbers(type_, entries + (k + 1) * entry + kLevelMapHeadSize, 1, &keys_[k]);
    /* The search below needs what the map promises: ascending numbers. */
    for (size_t k = 0; k < count; ++k)
      if (std::isnan(keys_[k]) || (k > 0 && !(keys_[k - 1] < keys_[k]))) return;
    mode_ = kNumbers;
  }

  /* Whether a row read from storage has its level from its number alone
     (an enum's number is its level byte). */
  bool FromNumbers() const { return mode_ != kAsk; }

  SInt16 OfNumber(double x) const {
    if (mode_ == kNone || mode_ == kAsk || std::isnan(x)) return 0;
    if (mode_ == kEnum) return byByte_[size_t(x)];
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), x);
    return at != keys_.end() && *at == x ? SInt16(at - keys_.begin() + 1) : 0;
  }

  /* The level of the row the cursor stands on. */
  SInt16 OfCurrent() const {
    if (mode_ == kNone) return 0;
    const AccessEntry* e = AccessEntryAt(am_, index_);
    if (e == nullptr || IsMissing(&e->value)) return 0;
    if (mode_ == kEnum) return byByte_[e->value.value[kLevelByte]];
    /* A value of another type than the column's is compared by the map's
       own rules. */
    if (mode_ == kNumbers && e->value.type == type_) return OfNumber(ContinuousOf(e->value));
    SInt16 level = 0;
    GetNominalLevel(am_, index_, &level);
    return level;
  }

 private:
  enum Mode { kNone, kNumbers, kEnum, kAsk };
  AccessMethod am_;
  SInt16 index_;
  Mode mode_ = kAsk;
  UInt32 type_ = 0;
  std::vector<double> keys_;
  std::vector<SInt16> byByte_;
};

/* The cell IdentifyRowSubset answers from a row's split levels. */
class CellFinder {
 public:
  explicit CellFinder(SubsetInfoHandle info, UInt8 asNonEmpty) : info_(info), asNonEmpty_(asNonEmpty != 0) {
    const auto* s = reinterpret_cast<const SubsetInfo*>(*info);
    const HandleSpan entries(s->entries, sizeof(SubsetEntry));
    for (SInt16 i = 0; i < s->variableCount; ++i) {
      SubsetEntry e{};
      if (const UInt8* at = entries.At(size_t(i))) std::memcpy(&e, at, sizeof e);
      split_.push_back(e);
    }
    /* One variable's cell is its level, never renumbered. */
    if (split_.size() == 1) asNonEmpty_ = false;
    if (asNonEmpty_ && s->cellCount <= kTabledCells)
      for (SInt32 cell = 0; cell <= s->cellCount; ++cell)
        nonEmpty_.push_back(cell == 0 ? 0 : GetNonEmptyCellIndex(cell, info));
  }

  size_t SplitCount() const { return split_.size(); }
  SInt16 AccessIndex(size_t i) const { return split_[i].accessIndex; }

  SInt32 Of(const SInt16* levels) const {
    if (split_.size() == 1) return levels[0];
    SInt32 cell = 1;
    for (size_t i = 0; i < split_.size(); ++i) {
      if (levels[i] < 1 || levels[i] > split_[i].levelCount) return 0;
      cell += (levels[i] - 1) * split_[i].stride;
    }
    if (!asNonEmpty_) return cell;
    return nonEmpty_.empty() ? GetNonEmptyCellIndex(cell, info_) : nonEmpty_[size_t(cell)];
  }

 private:
  static constexpr SInt32 kTabledCells = 1 << 16;
  SubsetInfoHandle info_;
  bool asNonEmpty_;
  std::vector<SubsetEntry> split_;
  std::vector<SInt32> nonEmpty_;
};

}  // namespace nbaccess

using namespace nbaccess;

extern "C" {

/* The record is looked up once for the whole block, locked meanwhile, and
   a column that hands out its rows' storage is read from it: after one
   row read through the getter gives the value's header (the column's
   type, digits, owner and flavour), a later row of the same block held in
   the storage is that header with the row's element, which is all the
   getter makes of a number. */
SInt32 AccessReadRows(AccessMethod am, Boolean first, SInt32 count, SInt16 n, Finger* out) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || count < 0 || n < 1 || n > h->entryCount || (count > 0 && out == nullptr)) return -1;
  const SInt8 flags = HGetState(am);
  HLock(am);
  /* Storage is read only while every entry reads through its column's
     getter, which only reads: nothing then resizes a column meanwhile. */
  bool onlyGetters = true;
  for (SInt16 i = 0; i < h->entryCount; ++i) onlyGetters = onlyGetters && AccessEntries(h)[i].getter != nullptr;
  std::vector<RowsSpan> spans(onlyGetters ? size_t(h->entryCount) : 0);
  for (RowsSpan& span : spans) span.wanted = count;
  RowsSpan* spanned = spans.empty() ? nullptr : spans.data();
  SInt32 read = 0;
  /* The row whose first n values stand only in `out`, -1 for none. Those
     values are the caller's: the entries take copies of their own, so
     that neither side frees what the other still holds. */
  SInt32 pending = -1;
  auto settle = [&] {
    if (pending < 0) return;
    AccessEntry* e = AccessEntries(h);
    for (SInt16 i = 0; i < n; ++i) {
      ReleaseEntryValue(&e[i].value);
      CopyFinger(&out[size_t(pending) * size_t(n) + size_t(i)], &e[i].value);
    }
    pending = -1;
  };
  for (; read < count; ++read) {
    Finger* row = &out[size_t(read) * size_t(n)];
    if (read > 0 && spanned != nullptr && NextRowFromStorage(h, spanned, n, row)) {
      pending = read;
      continue;
    }
    settle();
    if (!(first && read == 0 ? FirstRow(h, spanned) : NextRow(h, spanned))) break;
    const AccessEntry* e = AccessEntries(h);
    for (SInt16 i = 0; i < n; ++i) CopyFinger(&e[i].value, &row[i]);
  }
  settle();
  HSetState(am, flags);
  return read;
}

SInt32 AccessReadContinuousRows(AccessMethod am, Boolean first, SInt32 count, SInt16 n, const SInt16* indexes,
                                double* values, UInt8* flags) {
  return ReadNumberRows(am, first, count, n, indexes, values, BlockLayout{size_t(std::max<SInt16>(n, 0)), 1}, flags,
                        false, true, [](SInt32) {});
}

SInt32 AccessReadContinuousColumns(AccessMethod am, Boolean first, SInt32 count, SInt16 n, const SInt16* indexes,
                                   double* values, UInt8* flags) {
  return ReadNumberRows(am, first, count, n, indexes, values, BlockLayout{1, size_t(std::max<SInt32>(count, 0))},
                        flags, false, true, [](SInt32) {});
}

SInt32 AccessReadAskedColumns(AccessMethod am, Boolean first, SInt32 count, SInt16 n, const SInt16* indexes,
                              double* values, UInt8* flags) {
  return ReadNumberRows(am, first, count, n, indexes, values, BlockLayout{1, size_t(std::max<SInt32>(count, 0))},
                        flags, true, true, [](SInt32) {});
}

namespace {

/* The block buffers of AccessReadRowCells, kept from one call to the next:
   allocated and freed at every block, they made the allocator hand their
   pages back to the system and fault them in again, which cost more than
   the read itself. A nested call (none is expected) uses buffers of its own. */
struct RowCellScratch {
  std::vector<double> block;
  std::vector<SInt16> rowLevels;
  std::vector<UInt8> stepped;
  bool busy = false;
};
thread_local RowCellScratch gRowCellScratch;

class ScratchLease {
 public:
  ScratchLease() : scratch_(gRowCellScratch.busy ? own_ : gRowCellScratch) { scratch_.busy = true; }
  ~ScratchLease() { scratch_.busy = false; }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  RowCellScratch& operator*() { return scratch_; }

 private:
  RowCellScratch own_;
  RowCellScratch& scratch_;
};

}  // namespace

SInt32 AccessReadRowCells(AccessMethod am, Boolean first, SInt32 count, SInt16 n, const SInt16* indexes,
                          double* values, UInt8* flags, SubsetInfoHandle info, UInt8 asNonEmpty, SInt32* cells,
                          SInt16 m, const SInt16* levelIndexes, SInt16* levels) {
  AccessHeader* h = AccessHead(am);
  if (h == nullptr || count < 0 || n < 0 || m < 0) return -1;
  if (info != nullptr && (GetHandleSize(info) < Size(sizeof(SubsetInfo)) || (count > 0 && cells == nullptr)))
    return -1;
  if (n > 0 && (indexes == nullptr || (count > 0 && values == nullptr))) return -1;
  if (m > 0 && (levelIndexes == nullptr || (count > 0 && levels == nullptr))) return -1;
  for (SInt16 k = 0; k < m; ++k)
    if (levelIndexes[k] < 1 || levelIndexes[k] > h->entryCount) return -1;
  /* The entries whose levels are asked for (the split variables' first),
     each once, read beside the numbers. */
  std::vector<SInt16> leveled;
  auto slotOf = [&](SInt16 index) {
    const auto at = std::find(leveled.begin(), leveled.end(), index);
    if (at != leveled.end()) return size_t(at - leveled.begin());
    leveled.push_back(index);
    return leveled.size() - 1;
  };
  std::optional<CellFinder> cellFinder;
  std::vector<size_t> splitSlots, askedSlots;
  if (info != nullptr) {
    cellFinder.emplace(info, asNonEmpty);
    for (size_t i = 0; i < cellFinder->SplitCount(); ++i) splitSlots.push_back(slotOf(cellFinder->AccessIndex(i)));
  }
  for (SInt16 k = 0; k < m; ++k) askedSlots.push_back(slotOf(levelIndexes[k]));
  std::vector<LevelFinder> finders;
  bool fromNumbers = true;
  for (SInt16 index : leveled) {
    finders.emplace_back(am, index);
    fromNumbers = fromNumbers && finders.back().FromNumbers();
  }
  /* An entry out of range has no level (its finder answers 0): the first
     entry's number stands in its place. */
  std::vector<SInt16> numbered(indexes, indexes + n);
  std::vector<size_t> numberedSlot(leveled.size(), 0);
  for (size_t j = 0; j < leveled.size(); ++j) {
    numberedSlot[j] = numbered.size();
    numbered.push_back(leveled[j] >= 1 && leveled[j] <= h->entryCount ? leveled[j] : SInt16(1));
  }
  const size_t width = numbered.size();
  ScratchLease lease;
  std::vector<double>& block = (*lease).block;
  std::vector<SInt16>& rowLevels = (*lease).rowLevels;
  std::vector<UInt8>& stepped = (*lease).stepped;
  block.assign(size_t(count) * width, 0.0);
  rowLevels.assign(size_t(count) * leveled.size(), 0);
  stepped.assign(size_t(count), 0);
  const SInt32 read = ReadNumberRows(am, first, count, SInt16(width), numbered.data(), block.data(),
                                     BlockLayout{size_t(width), 1}, flags, false, fromNumbers, [&](SInt32 r) {
                                       stepped[size_t(r)] = 1;
                                       for (size_t j = 0; j < leveled.size(); ++j)
                                         rowLevels[size_t(r) * leveled.size() + j] = finders[j].OfCurrent();
                                     });
  if (read < 0) return read;
  std::vector<SInt16> split(splitSlots.size());
  for (SInt32 r = 0; r < read; ++r) {
    /* Through data(): a read of no numbers or no levels has empty rows. */
    const double* row = block.data() + size_t(r) * width;
    SInt16* own = rowLevels.data() + size_t(r) * leveled.size();
    if (!stepped[size_t(r)])
      for (size_t j = 0; j < leveled.size(); ++j) own[j] = finders[j].OfNumber(row[numberedSlot[j]]);
    if (n > 0) std::copy(row, row + n, values + size_t(r) * size_t(n));
    for (size_t i = 0; i < splitSlots.size(); ++i) split[i] = own[splitSlots[i]];
    if (cellFinder) cells[r] = cellFinder->Of(split.data());
    for (SInt16 k = 0; k < m; ++k) levels[size_t(r) * size_t(m) + size_t(k)] = own[askedSlots[size_t(k)]];
  }
  return read;
}
}  // extern "C"
