/*
** Reading the rows of a logistic calculation into memory. The access
** method is walked once: excluded rows are skipped, rows missing a value
** are counted, and every used row becomes one matrix row (the response as
** its 0-based level index, then each independent variable as its value or
** its 0-based level index). The rows are then ordered by the independent
** values, column after column, and the response, so that the rows of one
** covariate pattern are adjacent for the goodness-of-fit pass; the order is
** kept in a handle and the rows are also copied in that order, which lets
** every later pass read memory in sequence.
*/
#include <cstring>

#include "busy_signals.h"
#include "index.h"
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

SInt16 MatrixLoadCode() {
  switch (MatError()) {
    case kMatNoError: return kLoadDone;
    case kMatNoMemory: return kLoadNoMemory;
    case kMatStopped: return kLoadStopped;
    default: return kLoadMatrixError;
  }
}

struct SortContext {
  const double* rows;
  const SInt32* order;  /* read afresh: the handle does not move while sorting */
  Handle orderHandle;
  SInt32 width;
};

/* -1, 0 or 1 over columns [first, last) of two data rows: -1 at the first
   column where b is greater, 1 where a is not less than or equal to b
   (so a NaN, which no data row holds, would not loop the sort). */
int CompareColumns(const double* a, const double* b, SInt32 first, SInt32 last) {
  for (SInt32 c = first; c < last; ++c) {
    if (b[c] > a[c]) return -1;
    if (!(a[c] <= b[c])) return 1;
  }
  return 0;
}

void CompareDataRows(const SortContext& s, SInt32 a, SInt32 b, int* variables, int* response) {
  const SInt32* order = reinterpret_cast<const SInt32*>(*s.orderHandle);
  const double* ra = s.rows + size_t(order[a]) * size_t(s.width);
  const double* rb = s.rows + size_t(order[b]) * size_t(s.width);
  *variables = CompareColumns(ra, rb, 1, s.width);
  *response = CompareColumns(ra, rb, 0, 1);
}

Boolean RowLess(SortRecord* record, SInt32 i, SInt32 j) {
  if (StopComputation()) {
    record->stop = 1;
    return false;
  }
  const auto& s = *static_cast<const SortContext*>(record->context);
  int variables = 0, response = 0;
  CompareDataRows(s, i - 1, j - 1, &variables, &response);
  return variables == -1 || (variables == 0 && response == -1);
}

void RowSwap(SortRecord* record, SInt32 i, SInt32 j) {
  const auto& s = *static_cast<const SortContext*>(record->context);
  SInt32* order = Ints(s.orderHandle);
  const SInt32 t = order[i - 1];
  order[i - 1] = order[j - 1];
  order[j - 1] = t;
}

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
  if (data->sorted != nullptr) DisposePtr(reinterpret_cast<Ptr>(data->sorted));
  data->sorted = nullptr;
}

SInt16 SortLogisticData(LogisticData* data) {
  const SInt32 n = data->rowsUsed;
  const SInt32 width = data->variableCount;
  data->rowOrder = NiceNewHandleClear(Size(n) * 4);
  if (data->rowOrder == nullptr) return kLoadNoMemory;
  for (SInt32 p = 0; p < n; ++p) Ints(data->rowOrder)[p] = p;
  SortContext context{Elements(data->data), nullptr, data->rowOrder, width};
  SortRecord record{n, RowLess, RowSwap, &context, 0};
  if (QuickSort(&record) != 0) return kLoadStopped;
  data->sorted = reinterpret_cast<double*>(NiceNewPtr(Size(n) * Size(width) * 8));
  if (data->sorted == nullptr) return kLoadNoMemory;
  const double* rows = Elements(data->data);
  const SInt32* order = Ints(data->rowOrder);
  for (SInt32 p = 0; p < n; ++p)
    std::memcpy(data->sorted + size_t(p) * size_t(width), rows + size_t(order[p]) * size_t(width),
                size_t(width) * 8);
  return kLoadDone;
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
  data->data = NewSizedMatrix(kMatExtended, kMatFull, UInt32(n), UInt32(width));
  if (data->data == nullptr) return MatrixLoadCode() == kLoadDone ? kLoadMatrixError : MatrixLoadCode();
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
    ExtractSubMatrix(data->data, &data->data, 1, 1, used, width);
    if (MatError() != kMatNoError) return MatrixLoadCode();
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
