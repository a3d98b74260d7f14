/*
** Sorting rows by keys read once (see sort_keys.h).
**
** A key's values become doubles that order exactly as CompareFingers orders
** the values: numbers of every width convert to doubles without rounding,
** a level is its number, a text is its rank among the key's distinct texts,
** and a missing value is +infinity, which no present value reaches (an
** infinite real is itself missing). Two missing values are then equal, as
** CompareFingers has them. A descending key is negated, so every comparison
** is a plain `<` on numbers read from memory.
**
** The permutation is sorted with the steps of QuickSort (foundation/
** quick_sort.cpp): the same middle pivot, partition and order of parts.
** Rows that tie on every key thus end where the generic sort leaves them,
** and the result is the same permutation, only without a callback, a value
** read and a stop poll per comparison. Each entry carries its first key
** beside its row, so the comparisons that the first key decides read one
** array in order; later keys are read by row.
*/
#include "datasheet/sort_keys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "busy_signals.h"
#include "data_column.h"
#include "data_types.h"
#include "finger.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace nbsort {

namespace {

constexpr double kMissingKey = std::numeric_limits<double>::infinity();
/* Rows of partitioning between two stop polls. */
constexpr SInt64 kRowsBetweenPolls = SInt64(1) << 20;
constexpr int kMaxPendingParts = 32;
/* The 'enum' element is the level, which a Finger keeps in its second byte. */
constexpr size_t kEnumLevelByte = 1;

/* The number a value of `type` at `p` sorts by; false for a type that has
   none. `level` is where an 'enum' keeps its level number. */
bool NumberOf(UInt32 type, const UInt8* p, const UInt8* level, double* x) {
  switch (type) {
    case kDoubleType:
    case kExtendedType:
    case kCurrencyType: {
      double v;
      std::memcpy(&v, p, sizeof v);
      *x = IsMissingDouble(v) ? kMissingKey : v;
      return true;
    }
    case kSingleType: {
      float v;
      std::memcpy(&v, p, sizeof v);
      *x = IsMissingSingle(v) ? kMissingKey : double(v);
      return true;
    }
    case kShortType: {
      SInt16 v;
      std::memcpy(&v, p, sizeof v);
      *x = IsMissingInt(v) ? kMissingKey : double(v);
      return true;
    }
    case kLongType: {
      SInt32 v;
      std::memcpy(&v, p, sizeof v);
      *x = IsMissingLong(v) ? kMissingKey : double(v);
      return true;
    }
    case kDateType: {
      UInt32 v;
      std::memcpy(&v, p, sizeof v);
      *x = v == 0 ? kMissingKey : double(v);
      return true;
    }
    case kObjectType: {
      /* Present objects compare equal; only the missing one (0) differs. */
      UInt32 v;
      std::memcpy(&v, p, sizeof v);
      *x = v == 0 ? kMissingKey : 0.0;
      return true;
    }
    case kEnumType: *x = *level == 0 ? kMissingKey : double(*level); return true;
    /* Every long date reads as missing. */
    case kLongDateType: *x = kMissingKey; return true;
    default: return false;
  }
}

/* The bytes a type's value takes in a column (and at the start of a Finger's
   value), 0 for a type NumberOf does not take. */
size_t WidthOf(UInt32 type) {
  switch (type) {
    case kDoubleType:
    case kExtendedType:
    case kCurrencyType:
    case kLongDateType: return 8;
    case kSingleType:
    case kLongType:
    case kDateType:
    case kObjectType: return 4;
    case kShortType: return 2;
    case kEnumType: return 1;
    default: return 0;
  }
}

bool ReadSpan(const SortKeyAccess& access, SInt32 rows, KeyNumbers& out) {
  ColumnRowSpan span{};
  if (access.span(access.context, 1, rows, &span) != noErr) return false;
  if (span.dataType == kTextType) {
    if (access.ranks == nullptr) return false;
    for (SInt32 r = 0; r < rows; ++r) {
      const UInt32 rank = access.ranks[r];
      out[size_t(r)] = rank == kSortMissingRank ? kMissingKey : double(rank);
    }
    return true;
  }
  const size_t width = WidthOf(span.dataType);
  if (width == 0) return false;
  /* Rows past the values the column holds read as missing, as a read of
     one row answers them. */
  const SInt32 held = span.values == nullptr ? 0 : std::clamp<SInt32>(span.count, 0, rows);
  if (held > 0 && size_t(span.width) != width) return false;
  for (SInt32 r = 0; r < held; ++r) {
    const UInt8* p = span.values + size_t(r) * width;
    if (!NumberOf(span.dataType, p, p, &out[size_t(r)])) return false;
  }
  for (SInt32 r = held; r < rows; ++r) out[size_t(r)] = kMissingKey;
  return true;
}

/* Reads every row through the variable, as the comparison without a direct
   reader does; values of different types compare equal there, which no
   number says, so a key whose rows differ in type is refused. */
bool ReadThroughVariable(ObjectID variable, SInt32 rows, KeyNumbers& out) {
  UInt32 type = 0;
  for (SInt32 r = 1; r <= rows; ++r) {
    Finger f;
    ClearFinger(&f);
    (void)GetValue(&f, variable, UInt32(r), 0, nullptr);
    if (r == 1) type = f.type;
    const bool ok = f.type == type && WidthOf(f.type) > 0 &&
                    NumberOf(f.type, f.value, f.value + kEnumLevelByte, &out[size_t(r - 1)]);
    DisposeFinger(&f);
    if (!ok) return false;
  }
  return true;
}

struct Entry {
  double key;
  UInt32 row;
};

/* An entry whose first key is a whole number that orders as the key's
   number does (half the memory of an Entry, compared as integers). */
struct WholeEntry {
  UInt32 key;
  UInt32 row;
};

/* A first key's numbers that are all whole numbers within 2^31 - 2 of
   zero or infinite (ranks, levels, counts, and the missing value) go into
   entries as whole numbers: -infinity 0, x at x + 2^31, +infinity 2^32 - 1.
   The map keeps every `<` and every tie (-0 with +0) of the numbers, so the
   sort takes the same steps on them. */
constexpr double kLargestWhole = 2147483646.0; /* 2^31 - 2 */

bool AllWhole(const KeyNumbers& numbers) {
  for (const double x : numbers) {
    if (!std::isinf(x) && !(std::fabs(x) <= kLargestWhole && x == std::trunc(x))) return false;
  }
  return true;
}

inline UInt32 WholeKey(double x) {
  constexpr SInt64 kZeroAt = SInt64(1) << 31;
  if (std::isinf(x)) return x > 0 ? 0xFFFFFFFFu : 0u;
  return UInt32(SInt64(x) + kZeroAt);
}

/* Less by the first key, then by the later ones read by row. */
struct ByKeys {
  const double* const* later;
  size_t laterCount;
  template <typename E>
  bool operator()(const E& a, const E& b) const {
    if (a.key < b.key) return true;
    if (b.key < a.key) return false;
    for (size_t k = 0; k < laterCount; ++k) {
      const double x = later[k][a.row - 1], y = later[k][b.row - 1];
      if (x < y) return true;
      if (y < x) return false;
    }
    return false;
  }
};

struct ByFirstKey {
  template <typename E>
  bool operator()(const E& a, const E& b) const {
    return a.key < b.key;
  }
};

/* QuickSort's steps over the entries (positions 1..n at 0..n-1). The pivot
   stays the same entry while its position follows the swaps, so it is
   compared from a copy. */
template <typename E, typename Less>
bool HoareSort(E* e, SInt32 n, Less less) {
  if (n < 2) return true;
  struct Part {
    SInt32 left, right;
  } stack[kMaxPendingParts];
  int depth = 0;
  stack[depth++] = {1, n};
  /* The first poll comes before any work, as the generic sort's first
     comparison polls. */
  SInt64 sincePoll = kRowsBetweenPolls;
  while (depth > 0) {
    const Part part = stack[--depth];
    SInt32 left = part.left, right = part.right;
    while (left < right) {
      sincePoll += right - left;
      if (sincePoll >= kRowsBetweenPolls) {
        sincePoll = 0;
        if (StopComputation()) return false;
      }
      SInt32 i = left, j = right;
      SInt32 pivot = left + (right - left) / 2;
      const E x = e[pivot - 1];
      do {
        while (less(e[i - 1], x)) ++i;
        while (less(x, e[j - 1])) --j;
        if (i <= j) {
          if (i == pivot) {
            pivot = j;
          } else if (pivot == j) {
            pivot = i;
          }
          std::swap(e[i - 1], e[j - 1]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - left < right - i) {
        if (i < right) stack[depth++] = {i, right};
        right = j;
      } else {
        if (left < j) stack[depth++] = {left, j};
        left = i;
      }
    }
  }
  return true;
}

}  // namespace

bool ReadKeyNumbers(ObjectID variable, const SortKeyAccess& access, SInt32 rows, bool ascending, KeyNumbers* out) {
  try {
    out->assign(size_t(std::max<SInt32>(rows, 0)), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (rows < 1) return true;
  const bool read = access.span != nullptr ? ReadSpan(access, rows, *out) : ReadThroughVariable(variable, rows, *out);
  if (!read) return false;
  if (!ascending) {
    for (double& x : *out) x = -x;
  }
  return true;
}

namespace {

/* The sort over entries of type E, whose first key `keyOf` gives by row
   (from 0); the keys after the first are `keys` from `laterFrom` on. */
template <typename E, typename KeyOf>
SortOutcome SortEntries(const std::vector<KeyNumbers>& keys, size_t laterFrom, SInt32 rows, UInt32* permutation,
                        KeyOf keyOf) {
  std::vector<E> entries;
  std::vector<const double*> later;
  try {
    /* Fresh pages are asked for as huge pages before they are filled: the
       first touch of each 4 KB page costs more than the pass that fills
       it. */
    entries.reserve(size_t(rows));
    PlatformAdviseHugePages(entries.data(), entries.capacity() * sizeof(E));
    entries.resize(size_t(rows));
    for (size_t k = laterFrom; k < keys.size(); ++k) later.push_back(keys[k].data());
  } catch (const std::bad_alloc&) {
    return SortOutcome::kNoMemory;
  }
  for (SInt32 p = 0; p < rows; ++p) entries[size_t(p)] = E{keyOf(permutation[p] - 1), permutation[p]};
  const bool done = later.empty() ? HoareSort(entries.data(), rows, ByFirstKey{})
                                  : HoareSort(entries.data(), rows, ByKeys{later.data(), later.size()});
  if (!done) return SortOutcome::kStopped;
  for (SInt32 p = 0; p < rows; ++p) permutation[p] = entries[size_t(p)].row;
  return SortOutcome::kSorted;
}

}  // namespace

SortOutcome SortPermutation(const std::vector<KeyNumbers>& keys, SInt32 rows, UInt32* permutation) {
  if (rows < 2 || keys.empty()) return SortOutcome::kSorted;
  const KeyNumbers& first = keys.front();
  /* A first key of whole numbers (a text key's ranks, levels, counts)
     sorts in entries of half the size. */
  if (AllWhole(first)) {
    return SortEntries<WholeEntry>(keys, 1, rows, permutation, [&first](UInt32 r) { return WholeKey(first[r]); });
  }
  return SortEntries<Entry>(keys, 1, rows, permutation, [&first](UInt32 r) { return first[r]; });
}

SortOutcome SortPermutationByRanks(const std::vector<UInt32>& ranks, bool ascending, SInt32 rows,
                                   UInt32* permutation) {
  if (rows < 2) return SortOutcome::kSorted;
  if (ranks.size() < size_t(rows)) return SortOutcome::kNoMemory;
  /* ReadKeyNumbers makes a rank r the number r (-r descending) and a
     missing text +infinity (-infinity): WholeKey of those, without the
     numbers between. */
  const std::vector<KeyNumbers> none;
  if (ascending) {
    return SortEntries<WholeEntry>(none, 0, rows, permutation, [&ranks](UInt32 r) {
      return ranks[r] == kSortMissingRank ? WholeKey(kMissingKey) : WholeKey(double(ranks[r]));
    });
  }
  return SortEntries<WholeEntry>(none, 0, rows, permutation, [&ranks](UInt32 r) {
    return ranks[r] == kSortMissingRank ? WholeKey(-kMissingKey) : WholeKey(-double(ranks[r]));
  });
}

}  // namespace nbsort
