/*
** Reading the rows of a logistic calculation into memory. The access
** method is walked once: excluded rows are skipped, rows missing a value
** are counted, and every used row becomes one matrix row (the response as
** its 0-based level index, then each independent variable as its value or
** its 0-based level index). The rows are then ordered by the independent
** values, column after column, and the response, so that the rows of one
** covariate pattern are adjacent for the goodness-of-fit pass (an
** introsort, D. R. Musser, Software: Practice and Experience 1997, as the
** standard library gives it); the order is kept in a handle, and the
** matrix's rows are moved into that order in place, which lets every later
** pass read memory in sequence.
*/
#include <algorithm>
#include <cstring>

#include "busy_signals.h"
#include "logistic_model.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace logregress {

namespace {

constexpr SInt16 kResponseRole = 4;
constexpr SInt16 kIndependentRole = 3;
constexpr UInt32 kNominalAppearance = 1;

double* Elements(MatrixHandle m) { return reinterpret_cast<double*>(*m + kMatrixHeaderSize); }
SInt32* Ints(Handle h) { return reinterpret_cast<SInt32*>(*h); }

/* A full matrix of doubles, uncleared: every row is written before it is
   read. The library's constructor clears element by element, which on a
   million rows costs more than the whole fit. */
MatrixHandle NewRowsMatrix(SInt32 rows, SInt32 columns) {
  MatrixHandle m = NiceNewHandle(kMatrixHeaderSize + Size(rows) * Size(columns) * 8);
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
    case kLoadNoMemory: return 402;
    case kLoadNoRows: return 404;
    case kLoadStopped: return 401;
    default: return 416;
  }
}

void FreeLogisticData(LogisticData* data) {
  KillMatrix(&data->data);
  DisposeAndClear(&data->rowOrder);
  DisposeAndClear(&data->levelCounts);
  /* The sorted rows are the matrix's own. */
  data->sorted = nullptr;
}

namespace {

/* Puts the matrix's rows in the sorted order in place, following the
   permutation's cycles with one spare row, so that every later pass reads
   memory in sequence without a second copy of the rows (a million rows of
   fresh memory cost more to touch than a pass over them). The row order
   keeps saying which row of the reading order each position holds. */
bool PermuteRows(LogisticData* data) {
  const SInt32 n = data->rowsUsed, width = data->variableCount;
  const size_t rowBytes = size_t(width) * 8;
  auto* spare = reinterpret_cast<double*>(NiceNewPtr(Size(rowBytes)));
  auto* done = reinterpret_cast<UInt8*>(NiceNewPtrClear(Size(n < 1 ? 1 : n)));
  if (spare == nullptr || done == nullptr) {
    if (spare != nullptr) DisposePtr(reinterpret_cast<Ptr>(spare));
    if (done != nullptr) DisposePtr(reinterpret_cast<Ptr>(done));
    return false;
  }
  HLock(data->data);
  double* rows = Elements(data->data);
  const SInt32* order = Ints(data->rowOrder);
  for (SInt32 start = 0; start < n; ++start) {
    if (done[start] || order[start] == start) {
      done[start] = 1;
      continue;
    }
    /* Position p takes the row that stood at order[p]. */
    std::memcpy(spare, rows + size_t(start) * size_t(width), rowBytes);
    SInt32 p = start;
    while (order[p] != start) {
      std::memcpy(rows + size_t(p) * size_t(width), rows + size_t(order[p]) * size_t(width), rowBytes);
      done[p] = 1;
      p = order[p];
    }
    std::memcpy(rows + size_t(p) * size_t(width), spare, rowBytes);
    done[p] = 1;
  }
  data->sorted = rows;
  DisposePtr(reinterpret_cast<Ptr>(spare));
  DisposePtr(reinterpret_cast<Ptr>(done));
  return true;
}

}  // namespace

SInt16 SortLogisticData(LogisticData* data) {
  const SInt32 n = data->rowsUsed;
  const SInt32 width = data->variableCount;
  data->rowOrder = NiceNewHandleClear(Size(n) * 4);
  if (data->rowOrder == nullptr) return kLoadNoMemory;
  auto* keys = reinterpret_cast<SortKey*>(NiceNewPtr(Size(n < 1 ? 1 : n) * Size(sizeof(SortKey))));
  if (keys == nullptr) return kLoadNoMemory;
  const double* rows = Elements(data->data);
  /* With no independent variable every row compares by its response alone. */
  for (SInt32 p = 0; p < n; ++p) keys[p] = SortKey{width > 1 ? rows[size_t(p) * size_t(width) + 1] : 0.0, p};
  SInt16 result = kLoadDone;
  try {
    std::sort(keys, keys + n, RowOrder(rows, width));
  } catch (const SortStopped&) {
    result = kLoadStopped;
  }
  SInt32* order = Ints(data->rowOrder);
  for (SInt32 p = 0; p < n; ++p) order[p] = keys[p].row;
  DisposePtr(reinterpret_cast<Ptr>(keys));
  if (result != kLoadDone) return result;
  return PermuteRows(data) ? kLoadDone : kLoadNoMemory;
}

namespace {

SInt16 ReadRows(LogisticData* data, AccessMethod am, SInt16* index) {
  const SInt32 width = data->variableCount;
  data->levelCounts = NiceNewHandleClear(Size(width) * 4);
  if (data->levelCounts == nullptr) return kLoadNoMemory;
  index[0] = ReturnVarAccessIndex(am, kResponseRole, 1);
  Ints(data->levelCounts)[0] = ReturnNumLevels(am, index[0], 1);
  for (SInt32 j = 1; j < width; ++j) {
    index[j] = ReturnVarAccessIndex(am, kIndependentRole, SInt16(j));
    Ints(data->levelCounts)[j] =
        GetVarAppearanceFromAccess(am, index[j]) == kNominalAppearance ? ReturnNumLevels(am, index[j], 1) : -1;
  }
  const SInt32 n = ReturnAccessObsCount(am);
  if (n < 1) return kLoadNoRows;
  data->data = NewRowsMatrix(n, width);
  if (data->data == nullptr) return kLoadNoMemory;
  SInt32 used = 0;
  for (Boolean more = AccessFirstRow(am); more && used < n; more = AccessNextRow(am)) {
    if (StopComputation()) return kLoadStopped;
    if (IsCurrentRowExcluded(am)) continue;
    if (IsAnyOfRowMissing(am)) {
      ++data->rowsMissing;
      continue;
    }
    double* row = Elements(data->data) + size_t(used) * size_t(width);
    const SInt32* levels = Ints(data->levelCounts);
    row[0] = double(ReturnNominalLevel(am, index[0]) - 1);
    for (SInt32 j = 1; j < width; ++j)
      row[j] = levels[j] == -1 ? ReturnContinuousValue(am, index[j]) : double(ReturnNominalLevel(am, index[j]) - 1);
    ++used;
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
