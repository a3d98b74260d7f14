/*
** Reading the rows of a logistic calculation into memory. The access
** method is read once, a block of rows at a time with their nominal levels:
** excluded rows are skipped, rows missing a value are counted, and every
** used row becomes one matrix row (the response as its 0-based level
** index, then each independent variable as its value or its 0-based level
** index). The rows are then ordered by the independent values, column
** after column, and the response, so that the rows of one covariate
** pattern are adjacent for the goodness-of-fit pass: a least-significant-
** digit radix sort of the first independent value's bits, then each run of
** equal first values by comparison (an introsort, D. R. Musser, Software:
** Practice and Experience 1997, as the standard library gives it); the
** rows are then gathered in that order into the matrix the passes read,
** which lets every later pass read memory in sequence.
*/

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "busy_signals.h"
#include "logregress_model.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace logregress {

namespace {

constexpr SInt16 kResponseRole = 4;
constexpr SInt16 kIndependentRole = 3;

double* Elements(MatrixHandle m) { return reinterpret_cast<double*>(*m + kMatrixHeaderSize); }
SInt32* Ints(Handle h) { return reinterpret_cast<SInt32*>(*h); }

/* The rows' matrix, the block its rows are gathered into in the sorted
   order, and the sort keys are kept from one calculation for the next (a
   recalculation reads as many rows): a million rows take 72 MB, 72 MB and
   16 MB, and the first touch of fresh memory costs more than the passes
   over it. Resizing a kept block within what it holds moves
   nothing. */
Handle gKeptRows = nullptr;
Handle gKeptSortedRows = nullptr;
Handle gKeptKeys = nullptr;
constexpr Size kMostKeptBytes = Size(128) << 20;
/* The rep of the analysis whose calculation kept them last. */
Handle gKeptOwner = nullptr;

/* `bytes` uncleared bytes: the kept block resized, or a new one. */
Handle TakeBlock(Handle* kept, Size bytes) {
  Handle h = *kept;
  *kept = nullptr;
  if (h != nullptr) {
    const Size had = GetHandleSize(h);
    SetHandleSize(h, bytes);
    if (MemError() == noErr) {
      if (bytes > had && bytes >= Size(2) << 20) PlatformAdviseHugePages(*h, size_t(bytes));
      return h;
    }
    DisposeHandle(h);
  }
  h = NiceNewHandle(bytes);
  if (h != nullptr && bytes >= Size(2) << 20) PlatformAdviseHugePages(*h, size_t(bytes));
  return h;
}

/* Keeps the larger of a block and the one kept, disposing the other. */
void KeepBlock(Handle* kept, Handle h) {
  if (h == nullptr) return;
  HUnlock(h);
  if (GetHandleSize(h) > kMostKeptBytes || (*kept != nullptr && GetHandleSize(*kept) > GetHandleSize(h))) {
    DisposeHandle(h);
    return;
  }
  if (*kept != nullptr) DisposeHandle(*kept);
  *kept = h;
}

Size KeptBytes() {
  Size bytes = 0;
  for (Handle h : {gKeptRows, gKeptSortedRows, gKeptKeys}) bytes += h != nullptr ? GetHandleSize(h) : 0;
  return bytes;
}

/* Compares two data rows over columns [first, last): -1 at the first
   column where b is greater, 1 where a is not less than or equal to b. */
int CompareColumns(const double* a, const double* b, SInt32 first, SInt32 last) {
  for (SInt32 c = first; c < last; ++c) {
    if (b[c] > a[c]) return -1;
    if (!(a[c] <= b[c])) return 1;
  }
  return 0;
}

/* A stop seen while sorting unwinds the sort; it never leaves this file. */
struct SortStopped {};

/* A row's place in the sort: its first independent value beside its
   number, so that most comparisons are settled without reaching into the
   rows (which, a million of them in random order, costs a cache miss a
   comparison). */
struct SortKey {
  double first;
  SInt32 row;
};

/* Row a comes before row b: by the independent values column after
   column, then by the response. The stop is polled every so many
   comparisons, which keeps the poll's cost off a sort of millions of rows
   while a stop still takes effect at once to the eye. */
class RowOrder {
 public:
  RowOrder(const double* rows, SInt32 width) : rows_(rows), width_(width) {}
  bool operator()(const SortKey& a, const SortKey& b) {
    if ((++comparisons_ & (kPollComparisons - 1)) == 0 && StopComputation()) throw SortStopped{};
    if (b.first > a.first) return true;
    if (!(a.first <= b.first)) return false;
    const double* ra = rows_ + size_t(a.row) * size_t(width_);
    const double* rb = rows_ + size_t(b.row) * size_t(width_);
    const int variables = CompareColumns(ra, rb, 2, width_);
    return variables == -1 || (variables == 0 && CompareColumns(ra, rb, 0, 1) == -1);
  }

 private:
  static constexpr UInt32 kPollComparisons = 4096;
  const double* rows_;
  SInt32 width_;
  UInt32 comparisons_ = 0;
};

}  // namespace

SInt16 LogisticLoadStatus(SInt16 result) {
  switch (result) {
    case kLoadDone: return 0;
    case kLoadNoMemory: return kOMComputationOutOfMemory;
    case kLoadNoRows: return 404;
    case kLoadStopped: return kOMStoppedByUser;
    default: return 416;
  }
}

MatrixHandle NewLogisticRows(SInt32 rows, SInt32 columns) {
  MatrixHandle m = TakeBlock(&gKeptRows, kMatrixHeaderSize + Size(rows) * Size(columns) * 8);
  if (m == nullptr) return nullptr;
  std::memset(*m, 0, size_t(kMatrixHeaderSize));
  MatrixHeader* h = MatHeaderOf(m);
  h->elementType = kMatExtended;
  h->storageKind = kMatFull;
  h->elementWidth = 8;
  h->rows = UInt32(rows);
  h->columns = UInt32(columns);
  return m;
}

void FreeLogisticData(LogisticData* data) {
  KeepBlock(&gKeptRows, data->data);
  data->data = nullptr;
  DisposeAndClear(&data->levelCounts);
  /* The sorted rows are the matrix's own. */
  data->sorted = nullptr;
}

namespace {

/* Gathers the rows in the sorted order into a second block, which then
   becomes the matrix (the first is kept for the next calculation): each
   row's place is known from its key, so the reads are independent and
   the memory system overlaps them, where following the permutation's
   cycles waits for one row after another. `target` is a block the size of
   the matrix. */
void GatherRows(LogisticData* data, const SortKey* keys, MatrixHandle target) {
  const SInt32 n = data->rowsUsed, width = data->variableCount;
  const size_t rowBytes = size_t(width) * 8;
  std::memcpy(*target, *data->data, size_t(kMatrixHeaderSize));
  const double* from = Elements(data->data);
  double* to = Elements(target);
  constexpr SInt32 kAhead = 16;
  for (SInt32 p = 0; p < n; ++p) {
    if (p + kAhead < n) {
      const char* ahead = reinterpret_cast<const char*>(from + size_t(keys[p + kAhead].row) * size_t(width));
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + rowBytes - 1);
    }
    std::memcpy(to + size_t(p) * size_t(width), from + size_t(keys[p].row) * size_t(width), rowBytes);
  }
  KeepBlock(&gKeptSortedRows, data->data);
  data->data = target;
  HLock(data->data);
  data->sorted = to;
}

/* Puts the matrix's rows in the sorted order in place, following the
   permutation's cycles with one spare row, when there is no room for a
   second block: every later pass then reads memory in sequence. A position
   already holding its row is marked by its key naming it. */
bool PermuteRows(LogisticData* data, SortKey* keys) {
  const SInt32 n = data->rowsUsed, width = data->variableCount;
  const size_t rowBytes = size_t(width) * 8;
  auto* spare = reinterpret_cast<double*>(NiceNewPtr(Size(rowBytes)));
  if (spare == nullptr) return false;
  HLock(data->data);
  double* rows = Elements(data->data);
  for (SInt32 start = 0; start < n; ++start) {
    if (keys[start].row == start) continue;
    /* Position p takes the row that stood at keys[p].row. */
    std::memcpy(spare, rows + size_t(start) * size_t(width), rowBytes);
    SInt32 p = start;
    while (keys[p].row != start) {
      const SInt32 from = keys[p].row;
      std::memcpy(rows + size_t(p) * size_t(width), rows + size_t(from) * size_t(width), rowBytes);
      keys[p].row = p;
      p = from;
    }
    std::memcpy(rows + size_t(p) * size_t(width), spare, rowBytes);
    keys[p].row = p;
  }
  data->sorted = rows;
  DisposePtr(reinterpret_cast<Ptr>(spare));
  return true;
}

}  // namespace

namespace {

/* The radix sort's digits: six of eleven bits cover a double's 64. */
constexpr int kDigitBits = 11;
constexpr int kDigits = 6;
constexpr SInt32 kBuckets = SInt32(1) << kDigitBits;

/* A double's bits as an unsigned number that orders as the doubles do
   (negative numbers have every bit turned, positive ones their sign). */
UInt64 OrderedBits(double v) {
  UInt64 u;
  std::memcpy(&u, &v, 8);
  return (u >> 63) != 0 ? ~u : u | (UInt64(1) << 63);
}

/* Sorts the keys by their first value, least significant digit first,
   each digit's pass stable; a digit every key shares is skipped. The
   answer lies in `keys` or in `spare`: *sorted says which. Answers false
   when stopped. */
bool RadixSortKeys(SortKey* keys, SortKey* spare, SInt32* counts, SInt32 n, SortKey** sorted) {
  std::memset(counts, 0, sizeof(SInt32) * kDigits * kBuckets);
  for (SInt32 p = 0; p < n; ++p) {
    const UInt64 bits = OrderedBits(keys[p].first);
    for (int d = 0; d < kDigits; ++d) ++counts[d * kBuckets + SInt32((bits >> (d * kDigitBits)) & (kBuckets - 1))];
  }
  SortKey* from = keys;
  SortKey* to = spare;
  const UInt64 firstBits = n > 0 ? OrderedBits(keys[0].first) : 0;
  for (int d = 0; d < kDigits; ++d) {
    SInt32* c = counts + d * kBuckets;
    const int shift = d * kDigitBits;
    if (n == 0 || c[(firstBits >> shift) & (kBuckets - 1)] == n) continue;
    if (StopComputation()) return false;
    SInt32 start = 0;
    for (SInt32 b = 0; b < kBuckets; ++b) {
      const SInt32 here = c[b];
      c[b] = start;
      start += here;
    }
    for (SInt32 p = 0; p < n; ++p) to[c[(OrderedBits(from[p].first) >> shift) & (kBuckets - 1)]++] = from[p];
    std::swap(from, to);
  }
  *sorted = from;
  return true;
}

}  // namespace

SInt16 SortLogisticData(LogisticData* data) {
  const SInt32 n = data->rowsUsed;
  const SInt32 width = data->variableCount;
  const Size keyBytes = Size(n < 1 ? 1 : n) * Size(sizeof(SortKey));
  Handle keyBlock = TakeBlock(&gKeptKeys, keyBytes);
  if (keyBlock == nullptr) return kLoadNoMemory;
  HLock(keyBlock);
  auto* keys = reinterpret_cast<SortKey*>(*keyBlock);
  const double* rows = Elements(data->data);
  /* With no independent variable every row compares by its response
     alone. A negative zero becomes a positive one: the two compare equal,
     and the radix sort orders by bits. */
  for (SInt32 p = 0; p < n; ++p) keys[p] = SortKey{width > 1 ? rows[size_t(p) * size_t(width) + 1] + 0.0 : 0.0, p};
  /* The block the rows will be gathered into; until then the radix sort
     uses it for its second array of keys (a row takes 8 bytes a variable,
     a key 16), so a first calculation touches no more fresh memory. */
  MatrixHandle target = TakeBlock(&gKeptSortedRows, GetHandleSize(data->data));
  if (target != nullptr) HLock(target);
  auto* counts = reinterpret_cast<SInt32*>(NiceNewPtr(Size(sizeof(SInt32)) * kDigits * kBuckets));
  const bool radix = target != nullptr && counts != nullptr &&
                     GetHandleSize(target) - Size(kMatrixHeaderSize) >= Size(n) * Size(sizeof(SortKey));
  SInt16 result = kLoadDone;
  /* The first values by the radix sort, then each run of equal first
     values by comparison of the rest; without room for the second key
     array, all by comparison. */
  try {
    if (radix) {
      auto* spare = reinterpret_cast<SortKey*>(*target + kMatrixHeaderSize);
      SortKey* sorted = keys;
      if (!RadixSortKeys(keys, spare, counts, n, &sorted)) throw SortStopped{};
      if (sorted != keys) std::memcpy(keys, sorted, size_t(n) * sizeof(SortKey));
      for (SInt32 start = 0; start < n;) {
        SInt32 end = start + 1;
        while (end < n && keys[end].first == keys[start].first) ++end;
        if (end - start > 1) std::sort(keys + start, keys + end, RowOrder(rows, width));
        start = end;
      }
    } else {
      std::sort(keys, keys + n, RowOrder(rows, width));
    }
  } catch (const SortStopped&) {
    result = kLoadStopped;
  }
  if (counts != nullptr) DisposePtr(reinterpret_cast<Ptr>(counts));
  if (result == kLoadDone && target != nullptr) {
    GatherRows(data, keys, target);
  } else {
    KeepBlock(&gKeptSortedRows, target);
    if (result == kLoadDone && !PermuteRows(data, keys)) result = kLoadNoMemory;
  }
  KeepBlock(&gKeptKeys, keyBlock);
  return result;
}

namespace {

/* Rows are read this many at a time: the block read hands each row's
   numbers and nominal levels at once, without a message per value. */
constexpr SInt32 kReadBlockRows = 1024;

/* The block read's buffers: the continuous variables' numbers, each row's
   flags and the nominal variables' levels (the response's first). */
struct ReadBlock {
  double* values = nullptr;
  UInt8* flags = nullptr;
  SInt16* levels = nullptr;
  SInt16* numberIndex = nullptr;
  SInt16* levelIndex = nullptr;
  ~ReadBlock() {
    for (Ptr p : {reinterpret_cast<Ptr>(values), reinterpret_cast<Ptr>(flags), reinterpret_cast<Ptr>(levels),
                  reinterpret_cast<Ptr>(numberIndex), reinterpret_cast<Ptr>(levelIndex)})
      if (p != nullptr) DisposePtr(p);
  }
};

SInt16 ReadRows(LogisticData* data, AccessMethod am, SInt16* index) {
  const SInt32 width = data->variableCount;
  data->levelCounts = NiceNewHandleClear(Size(width) * 4);
  if (data->levelCounts == nullptr) return kLoadNoMemory;
  index[0] = ReturnVarAccessIndex(am, kResponseRole, 1);
  Ints(data->levelCounts)[0] = ReturnNumLevels(am, index[0], 1);
  for (SInt32 j = 1; j < width; ++j) {
    index[j] = ReturnVarAccessIndex(am, kIndependentRole, SInt16(j));
    Ints(data->levelCounts)[j] =
        GetVarAppearanceFromAccess(am, index[j]) == kAppearanceNominal ? ReturnNumLevels(am, index[j], 1) : -1;
  }
  const SInt32 n = ReturnAccessObsCount(am);
  if (n < 1) return kLoadNoRows;
  ReadBlock block;
  block.numberIndex = reinterpret_cast<SInt16*>(NiceNewPtr(Size(width) * 2));
  block.levelIndex = reinterpret_cast<SInt16*>(NiceNewPtr(Size(width) * 2));
  if (block.numberIndex == nullptr || block.levelIndex == nullptr) return kLoadNoMemory;
  /* The response and the nominal variables are read as levels, the
     others as numbers, each in the order of the matrix's columns. */
  const SInt32* counts = Ints(data->levelCounts);
  SInt16 numbers = 0, leveled = 0;
  for (SInt32 j = 0; j < width; ++j) {
    if (j > 0 && counts[j] == -1)
      block.numberIndex[numbers++] = index[j];
    else
      block.levelIndex[leveled++] = index[j];
  }
  block.values = reinterpret_cast<double*>(NiceNewPtr(Size(kReadBlockRows) * Size(numbers < 1 ? 1 : numbers) * 8));
  block.flags = reinterpret_cast<UInt8*>(NiceNewPtr(Size(kReadBlockRows)));
  block.levels = reinterpret_cast<SInt16*>(NiceNewPtr(Size(kReadBlockRows) * Size(leveled) * 2));
  if (block.values == nullptr || block.flags == nullptr || block.levels == nullptr) return kLoadNoMemory;
  data->data = NewLogisticRows(n, width);
  if (data->data == nullptr) return kLoadNoMemory;
  double* out = Elements(data->data);
  SInt32 used = 0;
  for (Boolean first = kTrue; used < n; first = kFalse) {
    if (StopComputation()) return kLoadStopped;
    const SInt32 read = AccessReadRowCells(am, first, kReadBlockRows, numbers, block.numberIndex, block.values,
                                           block.flags, nullptr, 0, nullptr, leveled, block.levelIndex, block.levels);
    if (read < 0) return kLoadMatrixError;
    for (SInt32 r = 0; r < read && used < n; ++r) {
      if (block.flags[r] & kAccessRowExcluded) continue;
      if (block.flags[r] & kAccessRowMissing) {
        ++data->rowsMissing;
        continue;
      }
      const double* number = block.values + size_t(r) * size_t(numbers);
      const SInt16* level = block.levels + size_t(r) * size_t(leveled);
      double* row = out + size_t(used) * size_t(width);
      for (SInt32 j = 0; j < width; ++j)
        row[j] = j > 0 && counts[j] == -1 ? *number++ : double(*level++ - 1);
      ++used;
    }
    if (read < kReadBlockRows) break;
  }
  data->rowsUsed = used;
  if (used == 0) return kLoadNoRows;
  if (used < n) {
    /* Rows are stored one after the other: the used ones are the block's
       beginning. */
    MatHeaderOf(data->data)->rows = UInt32(used);
    SetHandleSize(data->data, kMatrixHeaderSize + Size(used) * Size(width) * 8);
  }
  return SortLogisticData(data);
}

}  // namespace

void ClaimKeptLogisticBlocks(Handle rep) { gKeptOwner = KeptBytes() > 0 ? rep : nullptr; }

void ReleaseKeptLogisticBlocks(Handle rep) {
  if (rep != nullptr && rep != gKeptOwner) return;
  for (Handle* kept : {&gKeptRows, &gKeptSortedRows, &gKeptKeys}) DisposeAndClear(kept);
  gKeptOwner = nullptr;
}

size_t KeptLogisticBlocks(Boolean release) {
  const size_t bytes = size_t(KeptBytes());
  if (release) ReleaseKeptLogisticBlocks(nullptr);
  return bytes;
}

SInt16 LoadLogisticData(LogisticData* data, AccessMethod am) {
  *data = LogisticData{};
  data->variableCount = UInt16(ReturnAccessUsageCount(am, kIndependentRole) + 1);
  /* The access index of each variable, response first. */
  auto* index = reinterpret_cast<SInt16*>(NiceNewPtr(Size(data->variableCount) * 2));
  const SInt16 result = index == nullptr ? kLoadNoMemory : ReadRows(data, am, index);
  if (index != nullptr) DisposePtr(reinterpret_cast<Ptr>(index));
  if (result != kLoadDone) FreeLogisticData(data);
  return result;
}

}  // namespace logregress
