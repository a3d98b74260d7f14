/*
** Level maps: the sorted distinct values of a column with their row
** counts, built once per row set and kept until the column changes. A new
** level costs a binary search and one block move. A column of plain
** numbers is read from its storage a block at a time, its values gathered
** as they are met (found by a hash), then sorted: the same map byte for
** byte, without a binary search per row.
*/
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "data/data_column_internal.h"
#include "data/variable_internal.h"
#include "data_types.h"
#include "foundation/finger_values.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "message_texts.h"
#include "platform/resources/resource_manager.h"
#include "stored_finger.h"
#include "value_text.h"

namespace nbdata {

// BuildLevelMap leaves a column of another type without a map, and ReadLevelMap refuses a stored
// map of one.
bool TypeHasLevels(UInt32 type) {
  switch (type) {
    case kShortType:
    case kLongType:
    case kExtendedType:
    case kTextType:
    case kCurrencyType:
    case kDateType:
    case kSingleType:
    case kDoubleType:
    case kLongDateType:
    case kEnumType: return true;
    default: return false;
  }
}

namespace {

constexpr UInt32 kMapVersion = 0x00010001;
constexpr UInt32 kMapHeaderSize = 44;
constexpr OMStatus kWrongVersion = 7;

/* An 'enum' map holds head entries only; value maps go through FindEntryAddress. */
UInt8* EntryAt(Handle map, SInt32 n, SInt32 entrySize) { return reinterpret_cast<UInt8*>(*map) + Size(n) * entrySize; }
UInt8* ValueEntryAt(Handle map, SInt32 n, UInt32 type) { return reinterpret_cast<UInt8*>(FindEntryAddress(map, SInt16(n), type)); }

/* The value of entry n as a Finger of the column's type; a text level is
   read from its first row into `text`, which the Finger then points at. */
void EntryValue(const VariableRecord& v, Handle map, SInt32 n, Finger* f, Str255 text) {
  ClearFinger(f);
  MimicRecord(v, f);
  const UInt8* at = ValueEntryAt(map, n, v.dataType) + kLevelMapHeadSize;
  if (v.dataType == kTextType) {
    // The text starts empty and stays so when the row, its element or its string cannot be found,
    // so a lost level reads as an empty string.
    text[0] = 0;
    UInt32 row = nble::GetU32(at);
    const SInt32 one = SInt32(row);
    UInt32 position = ElementPosition(v, 1, &one);
    if (position != 0 && v.data != nullptr && v.textStore != nullptr) {
      UInt32 index;
      // The column's data holds a 4-byte index into the text store for each element. Positions
      // count from 1 and 0 means no such element, hence the test above and the subtraction here.
      std::memcpy(&index, *v.data + Size(position - 1) * 4, 4);
      if (index != 0 && SSValidIndex(v.textStore, index)) SSGetString(v.textStore, index, text);
    }
    PointFingerAtString(f, text);
    MimicRecord(v, f);
    return;
  }
  std::memcpy(f->value, at, size_t(VariableElementWidth(v.dataType)));
}

/* The binary search over entries 1 .. count, `compare` answering the
   value's order against entry k (-1, 0, 1). */
template <class Compare>
SInt16 SearchEntries(SInt16 count, UInt16* insertion, Compare compare) {
  // The caller must pass a count of at least 1: with none the loop would not run, and c, still 0,
  // would report a match at entry 1.
  SInt32 low = 1, high = count, mid = 1;
  SInt16 c = 0;
  while (high >= low) {
    mid = (low + high) / 2;
    c = compare(mid);
    // When c is 0 both bounds move past mid, which ends the loop with mid on the match. For
    // entries 10, 20, 30 and value 25: mid 2 gives 1, so low is 3; mid 3 gives -1, so high is 2
    // and the loop ends.
    if (c != 1) high = mid - 1;
    if (c != -1) low = mid + 1;
  }
  if (c == 0) return SInt16(mid);
  // The new value belongs before the last entry compared if it is smaller and after it if larger.
  // In the trace above 25 goes in at 3, while 35 ends on entry 3 with c at 1 and goes in at 4.
  if (insertion) *insertion = UInt16(c == -1 ? mid : mid + 1);
  return -1;
}

/* A present number of the column's own type against the entries' values
   read in place: what CompareFingers answers for two such Fingers. */
template <class T>
SInt16 SearchNumber(const Finger* value, SInt16 count, Handle map, SInt32 entrySize, UInt16* insertion) {
  T x;
  // Values are copied out rather than read through a cast pointer, because entries follow one
  // another without regard to alignment.
  std::memcpy(&x, value->value, sizeof x);
  return SearchEntries(count, insertion, [&](SInt32 k) {
    T entry;
    std::memcpy(&entry, EntryAt(map, k, entrySize) + kLevelMapHeadSize, sizeof entry);
    return SInt16((x > entry) - (x < entry));
  });
}

SInt16 Search(const VariableRecord& v, const Finger* value, SInt16 count, Handle map, UInt16* insertion) {
  // An empty map takes its first value at entry 1, since entry 0 is kept for missing values.
  // SearchEntries depends on this test.
  if (count < 1 || map == nullptr) {
    if (insertion) *insertion = 1;
    return -1;
  }
  const SInt32 size = MapEntrySize(v.dataType);
  // The quick comparison needs the same type on both sides and a present value. Everything else,
  // text and long dates included, goes through Fingers and CompareFingers.
  if (value->type == v.dataType && !IsMissing(value)) {
    switch (v.dataType) {
      case kShortType: return SearchNumber<SInt16>(value, count, map, size, insertion);
      case kLongType: return SearchNumber<SInt32>(value, count, map, size, insertion);
      case kDateType: return SearchNumber<UInt32>(value, count, map, size, insertion);
      case kExtendedType:
      case kCurrencyType:
      case kDoubleType: return SearchNumber<double>(value, count, map, size, insertion);
      case kSingleType: return SearchNumber<float>(value, count, map, size, insertion);
      default: break;
    }
  }
  Finger entry;
  Str255 text;
  return SearchEntries(count, insertion, [&](SInt32 k) {
    EntryValue(v, map, k, &entry, text);
    return CompareFingers(value, &entry);
  });
}

/* A finger holding the value of a row, without allocating for text. */
bool RowValue(const VariableRecord& v, SInt32 row, Finger* f, Str255 text) {
  ClearFinger(f);
  MimicRecord(v, f);
  // Types other than text are read by ReadElement. A false answer means the row could not be read,
  // and BuildValueMap ends its pass there.
  if (v.dataType != kTextType) return ReadElement(v, UInt32(row), f) == kOMDone;
  const UInt32 position = ElementPosition(v, 1, &row);
  if (position == 0 || v.data == nullptr) return false;
  UInt32 index;
  std::memcpy(&index, *v.data + Size(position - 1) * 4, 4);
  text[0] = 0;
  if (index != 0 && v.textStore != nullptr && SSValidIndex(v.textStore, index)) SSGetString(v.textStore, index, text);
  PointFingerAtString(f, text);
  MimicRecord(v, f);
  // An empty string counts as missing, so it goes to entry 0 and does not make a level of its own.
  if (text[0] == 0) ReturnMissing(f);
  return true;
}

// Hands the map over to the column, which owns it from here on; the caller must not dispose it.
// The included rows and all rows have separate slots, counts and stale flags.
void StoreMap(Handle column, bool included, Handle map, SInt16 count, UInt8 stale) {
  DataVariableRecord* c = Column(column);
  Handle& slot = included ? c->includedMap : c->allMap;
  // The former map is freed unless it is the very handle being stored, which would otherwise be
  // freed while still in use.
  if (slot != nullptr && slot != map) DisposeHandle(slot);
  slot = map;
  (included ? c->includedLevelCount : c->allLevelCount) = count;
  (included ? c->includedMapOutOfDate : c->allMapOutOfDate) = stale;
}

/* Rows read from storage at a time by the number pass. */
constexpr SInt32 kNumberMapBlockRows = 1024;

/* The distinct values of a number column as they are first met, found by
   a hash of the value (0 for -0, which equals it) with the rows of each. */
template <class T>
class LevelsMet {
 public:
  struct Level {
    T value;  /* the first one met */
    UInt32 rows;
  };
  /* The level of x, made when new; nil past the most a map holds. */
  Level* Find(T x) {
    const UInt64 key = Key(x);
    // Growing before the probe keeps the slots at most half full, so the walk below is sure to
    // meet an empty slot and stop. With 64 slots the table doubles on the first call after 32
    // levels are held.
    if (slots_.empty() || (levels_.size() + 1) * 2 > slots_.size()) Grow();
    for (size_t at = Hash(key);; at = (at + 1) & (slots_.size() - 1)) {
      const SInt32 k = slots_[at];
      if (k == 0) {
        // The limit is tested only when x proves new, so values already held are still found when
        // the table is full.
        if (levels_.size() >= size_t(kMaxLevels)) return nullptr;
        levels_.push_back({x, 0});
        slots_[at] = SInt32(levels_.size());
        return &levels_.back();
      }
      // Different values can land on the same slot, so the value itself decides and the walk goes
      // on to the next slot if it differs.
      if (levels_[size_t(k - 1)].value == x) return &levels_[size_t(k - 1)];
    }
  }
  std::vector<Level>& levels() { return levels_; }

 private:
  static UInt64 Key(T x) {
    // -0 and 0 are equal but have different bits, and without this they would hash to different
    // slots and become two levels.
    if (x == T(0)) x = T(0);
    // The key is cleared first because a narrow T fills only part of its 8 bytes.
    UInt64 key = 0;
    std::memcpy(&key, &x, sizeof x);
    return key;
  }
  // Keeps the top bits of the product, as many as the table size needs: with 64 slots shift_ is
  // 58, which leaves 6 bits, or 0 to 63.
  size_t Hash(UInt64 key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  void Grow() {
    // The size must stay a power of two, as the mask in the probes and the bit count for shift_
    // both depend on it.
    const size_t size = slots_.empty() ? 64 : slots_.size() * 2;
    shift_ = 64 - std::countr_zero(size);
    slots_.assign(size, 0);
    for (size_t k = 0; k < levels_.size(); ++k) {
      // A new shift_ changes where each level belongs, so all are placed again. They are known to
      // be distinct, so finding an empty slot is enough and no values are compared.
      size_t at = Hash(Key(levels_[k].value));
      while (slots_[at] != 0) at = (at + 1) & (size - 1);
      slots_[at] = SInt32(k + 1);
    }
  }
  std::vector<Level> levels_;
  std::vector<SInt32> slots_; /* 1 + the index of a level, 0 for none */
  int shift_ = 64;
};

/* The value map of a column stored as elements of type T (missing as
   `isMissing` says) into `map`, whose missing entry is made: what the row
   pass below makes, where each new value is put in its place among the
   levels with the count of levels met so far. Here the levels are first
   gathered as they are met, then sorted and written: the same entries.
   False when the map cannot be made (too many levels, no memory): `map`
   is then disposed. */
template <class T, class IsMissingT>
bool CountNumberLevels(Handle column, bool included, Handle map, SInt16* levelCount, IsMissingT isMissing) {
  // This refers into the column's block, so what is needed from it is taken before the loop, where
  // the inclusion test could let the block move.
  const VariableRecord& v0 = Column(column)->variable;
  const SInt32 size = MapEntrySize(v0.dataType);
  const ObjectID inclusion = included ? Column(column)->inclusion : 0;
  /* A row the storage does not hold ends the pass, as a failed read ends the row pass. */
  const SInt32 rows = SInt32(std::min<SInt64>(v0.dimensionCount == 1 ? v0.upper[0] : 0,
                                              SInt64(ElementSpan(v0).count())));
  LevelsMet<T> met;
  UInt32 missing = 0;
  typename LevelsMet<T>::Level* last = nullptr;
  T raw[kNumberMapBlockRows];
  bool in[kNumberMapBlockRows];
  // The last block is cut to the rows left: 2500 rows are read as 1024, 1024 and 452.
  for (SInt32 first = 0; first < rows; first += kNumberMapBlockRows) {
    const SInt32 n = std::min(kNumberMapBlockRows, rows - first);
    for (SInt32 r = 0; r < n; ++r) in[r] = inclusion == 0 || RowIncluded(inclusion, first + r + 1);
    /* Taken after the inclusion test, which may send a message. */
    const UInt8* at = ElementSpan(Column(column)->variable).Run(size_t(first), size_t(n));
    if (at == nullptr) break;
    // The block is copied out so the counting below works on local memory, and the elements need
    // not be aligned for T.
    std::memcpy(raw, at, size_t(n) * sizeof(T));
    for (SInt32 r = 0; r < n; ++r) {
      // A row left out counts nowhere, not even among the missing.
      if (!in[r]) continue;
      const T x = raw[r];
      if (isMissing(x)) {
        ++missing;
        continue;
      }
      /* Runs of one value are common (sorted or grouped data). The pointer
         stays good: the levels grow only by Find. */
      if (last == nullptr || !(last->value == x)) {
        last = met.Find(x);
        if (last == nullptr) {
          // The map was passed in to be filled, and on failure it is disposed here so the caller
          // has nothing left to free.
          DisposeHandle(map);
          return false;
        }
      }
      ++last->rows;
    }
  }
  std::vector<typename LevelsMet<T>::Level>& levels = met.levels();
  const SInt32 count = SInt32(levels.size());
  // One entry more than the levels, for the missing values at entry 0.
  if (NiceSetHandleSize(map, Size(count + 1) * size) != noErr) {
    DisposeHandle(map);
    return false;
  }
  UInt8* head = EntryAt(map, 0, size);
  // The row count sits at byte 2 of an entry's head, after the 2-byte level number.
  nble::PutU32(head + 2, nble::GetU32(head + 2) + missing);
  /* Entry k: the order in which its value was met, its rows, the value as
     a Finger holds it (the element, then zeros). */
  std::vector<SInt32> order(static_cast<size_t>(count));
  for (SInt32 k = 0; k < count; ++k) order[size_t(k)] = k;
  // Indices are sorted rather than the levels, so the order of meeting is not lost. Rows 30, 10,
  // 30, 20 are met as 30, 10, 20 and sort to the order 1, 2, 0. The entries are then 10 (met 2, 1
  // row), 20 (met 3, 1 row) and 30 (met 1, 2 rows).
  std::sort(order.begin(), order.end(),
            [&](SInt32 a, SInt32 b) { return levels[size_t(a)].value < levels[size_t(b)].value; });
  for (SInt32 k = 1; k <= count; ++k) {
    const SInt32 metAt = order[size_t(k - 1)];
    UInt8* entry = EntryAt(map, k, size);
    nble::PutU16(entry, UInt16(metAt + 1));
    nble::PutU32(entry + 2, levels[size_t(metAt)].rows);
    // An entry may have more room than the element fills; the rest is zeroed so that equal columns
    // give equal bytes.
    std::memset(entry + kLevelMapHeadSize, 0, size_t(size - kLevelMapHeadSize));
    std::memcpy(entry + kLevelMapHeadSize, &levels[size_t(metAt)].value, sizeof(T));
  }
  *levelCount = SInt16(count);
  return true;
}

/* The number pass for the column's type when its storage holds elements
   of that type's width: false leaves the column to the row pass. */
bool NumberMap(Handle column, bool included, Handle map) {
  const VariableRecord& v = Column(column)->variable;
  const size_t width = ElementSpan(v).width();
  SInt16 count = 0;
  auto run = [&]<class T>(T, auto isMissing, bool* made) {
    // Elements stored at another width cannot be copied as T, and an entry must have room for one.
    // Refusing here leaves the map untouched for the row pass.
    if (width != sizeof(T) || size_t(MapEntrySize(v.dataType) - kLevelMapHeadSize) < sizeof(T)) return false;
    *made = CountNumberLevels<T>(column, included, map, &count, isMissing);
    return true;
  };
  bool made = false;
  bool read = false;
  switch (v.dataType) {
    case kShortType: read = run(SInt16(), [](SInt16 x) { return IsMissingInt(x) != 0; }, &made); break;
    case kLongType: read = run(SInt32(), [](SInt32 x) { return IsMissingLong(x) != 0; }, &made); break;
    // A date of 0 is a missing date.
    case kDateType: read = run(UInt32(), [](UInt32 x) { return x == 0; }, &made); break;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType: read = run(double(), [](double x) { return IsMissingDouble(x) != 0; }, &made); break;
    case kSingleType: read = run(float(), [](float x) { return IsMissingSingle(x) != 0; }, &made); break;
    default: return false;
  }
  if (!read) return false;
  // On failure the map is already disposed, so an empty slot is stored and marked stale, which
  // lets a later BuildLevelMap try again.
  StoreMap(column, included, made ? map : nullptr, made ? count : 0, made ? 0 : 1);
  // True means the work is settled, not that a map was made. The caller must stop here, since its
  // map handle now belongs to the column or is gone.
  return true;
}

// Builds the map with entry 0 for missing values and the levels sorted from entry 1. NumberMap is
// tried first; the row pass below serves text, long dates and numbers stored at another width.
void BuildValueMap(Handle column, bool included) {
  const VariableRecord& v0 = Column(column)->variable;
  const SInt32 size = MapEntrySize(v0.dataType);
  Handle map = NiceNewHandleClear(size);
  if (map == nullptr) {
    StoreMap(column, included, nullptr, 0, 0);
    return;
  }
  {
    Finger missing;
    ClearFinger(&missing);
    missing.type = v0.dataType;
    ReturnMissing(&missing);
    // Entry 0 carries the type's own missing value. For text an entry holds a row number, and
    // entry 0 keeps the cleared 0, which is no row.
    if (v0.dataType != kTextType) std::memcpy(*map + kLevelMapHeadSize, missing.value, size_t(size - kLevelMapHeadSize));
  }
  if (NumberMap(column, included, map)) return;
  const ObjectID inclusion = included ? Column(column)->inclusion : 0;
  const SInt32 rows = v0.dimensionCount == 1 ? v0.upper[0] : 0;
  SInt16 count = 0;
  Finger f;
  Str255 text;
  for (SInt32 row = 1; row <= rows; ++row) {
    // The record is looked up again for each row, because the inclusion test may send a message
    // and the column's block may move meanwhile.
    const VariableRecord& v = Column(column)->variable;
    if (!RowValue(v, row, &f, text)) break;
    // The row is read before its inclusion is tested, so an unreadable row ends the pass even if
    // it would have been left out.
    if (inclusion != 0 && !RowIncluded(inclusion, row)) continue;
    if (IsMissing(&f)) {
      UInt8* head = ValueEntryAt(map, 0, v.dataType);
      nble::PutU32(head + 2, nble::GetU32(head + 2) + 1);
      continue;
    }
    UInt16 insertion = 1;
    SInt16 k = Search(v, &f, count, map, &insertion);
    if (k > 0) {
      UInt8* head = ValueEntryAt(map, k, v.dataType);
      nble::PutU32(head + 2, nble::GetU32(head + 2) + 1);
      continue;
    }
    // Room is needed for entry 0, the present levels and the new one: with 3 levels that is 5
    // entries.
    if (count >= kMaxLevels || NiceSetHandleSize(map, Size(count + 2) * size) != noErr) {
      DisposeHandle(map);
      StoreMap(column, included, nullptr, 0, 1);
      return;
    }
    ++count;
    UInt8* at = ValueEntryAt(map, insertion, v.dataType);
    // Opens a gap at the insertion point. With the count just raised to 4 and insertion at 2, the
    // two entries at 2 and 3 move to 3 and 4.
    std::memmove(at + size, at, size_t(count - insertion) * size_t(size));
    // The level's number is the count of levels so far, so the entries keep the order of meeting
    // although they lie sorted by value.
    nble::PutU16(at, UInt16(count));
    nble::PutU32(at + 2, 1);
    if (v.dataType == kTextType) {
      // A text level stores the first row that holds it, and EntryValue reads the string back
      // through that row. The map is therefore good only while the column's rows stay as they are.
      nble::PutU32(at + kLevelMapHeadSize, UInt32(row));
    } else {
      std::memcpy(at + kLevelMapHeadSize, f.value, size_t(size - kLevelMapHeadSize));
    }
  }
  StoreMap(column, included, map, count, 0);
}

// An enum map is indexed by the level byte itself, so there is no search and an unused byte keeps
// an entry with 0 rows. The category's row count sets the first size; without a category there are
// entries for all 256 bytes.
void BuildEnumMap(Handle column, bool included) {
  const VariableRecord& v0 = Column(column)->variable;
  SInt32 top = v0.category != 0 ? GetVariableRowCount(v0.category) : 255;
  if (top < 0) top = 0;
  if (top > 255) {
    StoreMap(column, included, nullptr, 0, 0);
    return;
  }
  Handle map = NiceNewHandleClear(Size(top + 1) * kLevelMapHeadSize);
  if (map == nullptr) {
    StoreMap(column, included, nullptr, 0, 0);
    return;
  }
  const ObjectID inclusion = included ? Column(column)->inclusion : 0;
  const SInt32 rows = v0.dimensionCount == 1 ? v0.upper[0] : 0;
  for (SInt32 row = 1; row <= rows; ++row) {
    const VariableRecord& v = Column(column)->variable;
    // Enum data is one byte per row, so the handle's size is the number of rows held; a row past
    // it ends the count.
    if (v.data == nullptr || Size(row) > GetHandleSize(v.data)) break;
    if (inclusion != 0 && !RowIncluded(inclusion, row)) continue;
    const SInt32 level = reinterpret_cast<const UInt8*>(*v.data)[row - 1];
    // The data can hold a byte beyond the category's rows, and the map is then extended to reach
    // it.
    if (level > top) {
      if (NiceSetHandleSize(map, Size(level + 1) * kLevelMapHeadSize) != noErr) {
        DisposeHandle(map);
        StoreMap(column, included, nullptr, 0, 0);
        return;
      }
      // The added entries must start at zero before rows are counted in them. Going from top 3 to
      // level 5 clears entries 4 and 5.
      std::memset(*map + Size(top + 1) * kLevelMapHeadSize, 0, size_t(level - top) * kLevelMapHeadSize);
      top = level;
    }
    UInt8* head = EntryAt(map, level, kLevelMapHeadSize);
    nble::PutU32(head + 2, nble::GetU32(head + 2) + 1);
  }
  SInt16 n = 0;
  // Bytes that have rows are numbered 1, 2, 3 in rising order: if 2, 5 and 9 are used, they get 1,
  // 2 and 3. The others keep 0. Byte 0 has its rows counted but gets no number.
  for (SInt32 level = 1; level <= top; ++level) {
    UInt8* head = EntryAt(map, level, kLevelMapHeadSize);
    if (nble::GetU32(head + 2) != 0) nble::PutU16(head, UInt16(++n));
  }
  StoreMap(column, included, map, n, 0);
}

// Asks the variable for its map by message. The handle still belongs to the column, so callers
// only read it, and it can be null even when the answer is true.
bool MapOf(ObjectID variable, SInt32 rowSet, SInt16* count, Handle* map) {
  LevelMapMessage m{};
  m.header.target = variable;
  m.header.code = kColGetLevelMap;
  m.included = rowSet == kIncludedRows ? 1 : 0;
  if (OMSendMessage(&m.header) != kOMDone) return false;
  *count = m.levelCount;
  *map = m.map;
  return true;
}

}  // namespace

void BuildLevelMap(ObjectID variable, Handle column, bool included) {
  const UInt8 stale = included ? Column(column)->includedMapOutOfDate : Column(column)->allMapOutOfDate;
  // A map that is not stale is left alone, which makes repeated calls cheap. The builders clear or
  // set the flag through StoreMap.
  if (!stale) return;
  const UInt32 type = Column(column)->variable.dataType;
  if (!TypeHasLevels(type)) return;
  if (!PrepVariableForAccess(variable)) return;
  if (type == kEnumType) {
    BuildEnumMap(column, included);
  } else {
    BuildValueMap(column, included);
  }
  // Balances the successful PrepVariableForAccess above; the returns before that point have
  // nothing to undo.
  UnprepVariableForAccess(variable);
}

OMStatus WriteLevelMap(ObjectID stream, Handle column, bool included) {
  const DataVariableRecord* c = Column(column);
  const Handle map = included ? c->includedMap : c->allMap;
  const UInt8 stale = included ? c->includedMapOutOfDate : c->allMapOutOfDate;
  const bool present = map != nullptr && !stale;
  UInt8 b[kMapHeaderSize] = {};
  nble::PutU32(b, kMapVersion);
  // A missing or stale map is written as a header with this byte at 1 and length 0, and no entries
  // follow. ReadLevelMap then leaves the column to build its map anew.
  b[4] = present ? 0 : 1;
  nble::PutU32(b + 6, c->variable.dataType);
  nble::PutU32(b + 10, kExtFormatDouble);
  nble::PutU32(b + 16, UInt32(SInt32(included ? c->includedLevelCount : c->allLevelCount)));
  const UInt32 length = present ? UInt32(GetHandleSize(map)) : 0;
  nble::PutU32(b + 20, length);
  OMStatus status = DataStreamWrite(stream, b, sizeof b);
  if (status == kOMDone && length > 0) {
    // Locked because the block is written through a bare pointer, which would go wrong if the
    // block moved during the write.
    HLock(map);
    status = DataStreamWrite(stream, *map, length);
    HUnlock(map);
  }
  return status;
}

OMStatus ReadLevelMap(ObjectID stream, Handle column, bool included) {
  // The old map is dropped and the slot marked stale first, so each early return below leaves a
  // column without a map that can be built again.
  StoreMap(column, included, nullptr, 0, 1);
  UInt8 b[kMapHeaderSize];
  OMStatus status = DataStreamRead(stream, b, sizeof b);
  if (status != kOMDone) return status;
  if (nble::GetU32(b) != kMapVersion) return kWrongVersion;
  const UInt8 stale = b[4];
  const UInt32 type = Column(column)->variable.dataType != 0 ? Column(column)->variable.dataType : nble::GetU32(b + 6);
  const UInt32 storedType = nble::GetU32(b + 6);
  const ExtFormat format = ExtFormat(nble::GetU32(b + 10));
  const SInt32 count = nble::GetI32(b + 16);
  const UInt32 length = nble::GetU32(b + 20);
  if (length == 0) return kOMDone;
  (void)type;
  /* The entries must hold exactly the levels the header counts. */
  if (count < 0 || count > kMaxLevels || !TypeHasLevels(storedType)) return kOMWrongRecordVersion;
  const bool floating = storedType == kExtendedType || storedType == kCurrencyType;
  Handle map = nullptr;
  if (storedType == kEnumType) {
    // An enum map has an entry for each byte up to its top, at most 256, and some may have no
    // rows. Its length is therefore checked to be at least the numbered levels plus entry 0, not
    // exactly that.
    if (length % kLevelMapHeadSize != 0 || length / kLevelMapHeadSize > 256 ||
        SInt32(length / kLevelMapHeadSize) < count + 1) {
      return kOMWrongRecordVersion;
    }
  } else if (floating && format != kExtFormatDouble) {
    const SInt16 width = GetExtSize(format);
    // Stored numbers in another floating format have their own width, so the length is checked
    // against that width. The product is taken in 64 bits so it cannot wrap round to a matching
    // length.
    if (width <= 0 || UInt64(length) != UInt64(count + 1) * UInt64(kLevelMapHeadSize + width)) {
      return kOMWrongRecordVersion;
    }
  } else if (UInt64(length) != UInt64(count + 1) * UInt64(MapEntrySize(storedType))) {
    return kOMWrongRecordVersion;
  }
  Handle raw = NiceNewHandle(Size(length));
  if (raw == nullptr) return kOMNoMemory;
  if ((status = DataStreamRead(stream, *raw, length)) != kOMDone) {
    // The raw block is not yet the column's, so each failure from here on must dispose it.
    DisposeHandle(raw);
    return status;
  }
  if (floating && format != kExtFormatDouble) {
    const SInt16 width = GetExtSize(format);
    // Converted entries hold an 8-byte double after the head, so their size differs from the
    // stored one and a second block is needed.
    map = NiceNewHandle(Size(count + 1) * (kLevelMapHeadSize + 8));
    if (map == nullptr) {
      DisposeHandle(raw);
      return kOMNoMemory;
    }
    for (SInt32 i = 0; i <= count; ++i) {
      const UInt8* from = reinterpret_cast<const UInt8*>(*raw) + Size(i) * (kLevelMapHeadSize + width);
      UInt8* to = reinterpret_cast<UInt8*>(*map) + Size(i) * (kLevelMapHeadSize + 8);
      // The level number and row count are carried over as they are; only the value after them
      // changes format.
      std::memcpy(to, from, kLevelMapHeadSize);
      ConvertExtendedTypes(format, from + kLevelMapHeadSize, kExtFormatDouble, to + kLevelMapHeadSize);
    }
    DisposeHandle(raw);
  } else {
    map = raw;
  }
  // The stale flag comes from the stored header, so a map saved as out of date is still rebuilt
  // when next asked for.
  StoreMap(column, included, map, SInt16(count), stale);
  return kOMDone;
}

}  // namespace nbdata

using namespace nbdata;

extern "C" {

/* Value maps only: an 'enum' map's entries are its head entries alone. */
Ptr FindEntryAddress(Handle map, SInt16 n, UInt32 dataType) { return *map + Size(n) * MapEntrySize(dataType); }

SInt16 FindMapEntry(ObjectID variable, const Finger* value, SInt16 count, Handle map, UInt16* insertionPoint) {
  Handle h = OMGetObjectData(variable);
  // The object's class is tested before its data is read as a column record. Another object gets
  // the answer for an empty map: not found, insert at 1.
  if (h == nullptr || !OMIsMemberOf(variable, kTDataVariableClass)) {
    if (insertionPoint) *insertionPoint = 1;
    return -1;
  }
  return Search(Column(h)->variable, value, count, map, insertionPoint);
}

// True when the variable answers the level map message. The map itself may still be null, which is
// why OrdValue and UnOrdValue test it separately.
Boolean IsNominal(ObjectID variable, SInt32 rowSet) {
  SInt16 count = 0;
  Handle map = nullptr;
  return MapOf(variable, rowSet, &count, &map);
}

// Gives a value's level, counted from 1 in sorted order, or 0 when it has none. UnOrdValue goes
// the other way.
SInt16 OrdValue(ObjectID variable, const Finger* value, SInt32 rowSet) {
  SInt16 count = 0;
  Handle map = nullptr;
  if (!MapOf(variable, rowSet, &count, &map) || map == nullptr) return 0;
  const VariableRecord& v = Column(OMGetObjectData(variable))->variable;
  if (v.dataType == kEnumType) {
    const UInt8 level = value->value[kLevelByte];
    // A byte past the end of the map has no entry, and the test keeps the read below inside the
    // block.
    if (Size(level + 1) * kLevelMapHeadSize > GetHandleSize(map)) return 0;
    // The number was given by BuildEnumMap and is 0 for a byte without rows, which already means
    // no level.
    return SInt16(nble::GetU16(EntryAt(map, level, kLevelMapHeadSize)));
  }
  SInt16 k = Search(v, value, count, map, nullptr);
  return k < 0 ? 0 : k;
}

void UnOrdValue(ObjectID variable, SInt32 level, SInt32 rowSet, Finger* result) {
  FingerMimic(result, variable);
  // The result is made missing before anything is looked up, so each early return leaves a missing
  // value of the variable's type.
  ReturnMissing(result);
  SInt16 count = 0;
  Handle map = nullptr;
  if (!MapOf(variable, rowSet, &count, &map) || map == nullptr || level < 1 || level > count) return;
  const VariableRecord& v = Column(OMGetObjectData(variable))->variable;
  if (v.dataType == kEnumType) {
    const SInt32 entries = SInt32(GetHandleSize(map) / kLevelMapHeadSize);
    SInt32 seen = 0;
    for (SInt32 byte = 1; byte < entries; ++byte) {
      // Counts the used bytes until the wanted level is reached: with 2, 5 and 9 in use, level 2
      // gives 5. Byte 0 is skipped, as it is when the levels are numbered.
      if (nble::GetU32(EntryAt(map, byte, kLevelMapHeadSize) + 2) != 0 && ++seen == level) {
        result->value[kLevelByte] = UInt8(byte);
        return;
      }
    }
    return;
  }
  // Value maps are sorted, so the level is itself the entry number. A text entry holds a row, and
  // the string is fetched from there.
  const UInt8* at = ValueEntryAt(map, level, v.dataType) + kLevelMapHeadSize;
  if (v.dataType == kTextType) {
    (void)GetValue(result, variable, nble::GetU32(at), 0, nullptr);
    return;
  }
  std::memcpy(result->value, at, size_t(VariableElementWidth(v.dataType)));
}

void ReturnLevelName(ObjectID variable, SInt32 rowSet, SInt32 level, StringPtr text) {
  Finger f;
  ClearFinger(&f);
  if (IsNominal(variable, rowSet)) {
    UnOrdValue(variable, level, rowSet, &f);
  } else {
    // A variable without levels still gives a name: that of a missing value of its type.
    FingerMimic(&f, variable);
    ReturnMissing(&f);
  }
  MString(text, &f, f.digits, 1000);
  DisposeFinger(&f);
}

SInt16 GetVariableNumLevels(ObjectID variable, UInt8 includedOnly) {
  SInt16 count = 0;
  Handle map = nullptr;
  // 0 means either no levels or no map; IsNominal tells a variable that does not answer from one
  // with nothing to count.
  return MapOf(variable, includedOnly ? kIncludedRows : kAllRows, &count, &map) ? count : 0;
}

OSErr MakeCategoryFromLevels(ObjectID variable, SInt32 rowSet, ObjectID* category) {
  constexpr OSErr kNotNominal = 103;
  constexpr OSErr kTooManyLevels = 104;
  constexpr SInt16 kNameStrings = 602;
  constexpr SInt16 kLevelTextItem = 3;
  constexpr SInt16 kCategoryNameItem = 4;
  constexpr Size kReserve = 40960;
  *category = 0;
  if (MinMemCheck(kReserve)) return memFullErr;
  if (!IsNominal(variable, rowSet)) return kNotNominal;
  const SInt16 n = GetVariableNumLevels(variable, rowSet == kIncludedRows ? 1 : 0);
  // A level of an enum column is a single byte with 0 left out of the numbering, which leaves 255
  // usable levels.
  if (n > 255) return kTooManyLevels;
  PrepVariableForAccess(variable);
  Str255 name, title;
  OMGetNameString(variable, name);
  GetIndString(title, kNameStrings, kCategoryNameItem);
  ParamTextInPlace(title, name, nullptr, nullptr, nullptr);
  ObjectID made = 0;
  OSErr err = CreateCategoryVariable(OMGetObjectDocument(variable), title, n, &made);
  const UInt32 type = GetVariableDataType(variable);
  // The category's rows are filled in level order, so row k holds the name of level k. The loop
  // ends at the first error.
  for (SInt16 k = 1; err == noErr && k <= n; ++k) {
    Str255 text;
    ReturnLevelName(variable, rowSet, k, text);
    // Names made from numbers and dates are set into a pattern from the string resources; text and
    // enum names are used as they are.
    if (type != kEnumType && type != kTextType) {
      Str255 pattern;
      GetIndString(pattern, kNameStrings, kLevelTextItem);
      ParamTextInPlace(pattern, text, nullptr, nullptr, nullptr);
      // The first byte of the string is its length, so one byte more than the length is copied.
      std::memcpy(text, pattern, size_t(pattern[0]) + 1);
    }
    err = SetValueFromText(made, k, text, 1);
  }
  // Access is released before the error is looked at, so both ways out leave it balanced.
  UnprepVariableForAccess(variable);
  if (err != noErr) {
    // A partly filled category is removed, and the caller's id stays 0 as it was set at the start.
    if (made != 0) OMDisposeObject(&made);
    return err;
  }
  *category = made;
  return noErr;
}
}
