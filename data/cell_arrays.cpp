/*
** N-dimensional cell arrays: one cleared block with byte strides fixed at
** build time, so finding a row's cell is a sum of k products.
*/
#include <cstring>

#include "busy_signals.h"
#include "data/data_access_internal.h"
#include "platform/memory/memory.h"

namespace {

void DisposeH(Handle* h) {
  if (*h != nullptr) DisposeHandle(*h);
  *h = nullptr;
}

SInt16 LevelsAt(const NDimArray* a, SInt16 d) { return reinterpret_cast<const SInt16*>(*a->levelCounts)[d]; }

/* Margins: for every set of margin dimensions in increasing mask order,
   each margin cell gathers the cells of its first margin dimension. */
OSErr BuildMargins(NDimCalc* calc) {
  NDimArray* a = calc->array;
  SInt16 k = a->dimensionCount;
  Handle work = NewHandleClear(Size(k * sizeof(SInt16)));
  if (work == nullptr) return kAccessNoMemory;
  OSErr status = noErr;
  for (UInt32 mask = 1; mask < (1u << k) && status == noErr; ++mask) {
    auto* idx = reinterpret_cast<SInt16*>(*work);
    SInt16 first = -1;
    for (SInt16 d = 0; d < k; ++d) {
      Boolean margin = (mask >> d) & 1u;
      idx[d] = margin ? 0 : 1;
      if (margin && first < 0) first = d;
    }
    for (;;) {
      auto* marginCell = static_cast<UInt8*>(FindCell(a, work));
      for (SInt16 v = 1; v <= LevelsAt(a, first) && status == noErr; ++v) {
        idx[first] = v;
        status = calc->buildMargins(calc, FindCell(a, work), marginCell);
      }
      idx[first] = 0;
      if (status != noErr) break;
      if (StopComputation()) {
        status = kAccessStopped;
        break;
      }
      /* Odometer over the non-margin dimensions, last fastest. */
      SInt16 d = k - 1;
      for (; d >= 0; --d) {
        if (idx[d] == 0) continue;
        if (++idx[d] <= LevelsAt(a, d)) break;
        idx[d] = 1;
      }
      if (d < 0) break;
    }
  }
  DisposeHandle(work);
  return status;
}

}  // namespace

extern "C" {

void InitNDimArray(NDimArray* array) { std::memset(array, 0, sizeof *array); }

void DiposeNDimArray(NDimArray* array, NDimDisposeProc disposeCell) {
  if (array->cells != nullptr && disposeCell != nullptr) {
    for (SInt32 i = 0; i < array->totalCells; ++i) disposeCell(array, *array->cells + Size(i) * array->cellSize);
  }
  DisposeH(&array->cells);
  DisposeH(&array->levelCounts);
  DisposeH(&array->strides);
  InitNDimArray(array);
}

void* FindCell(const NDimArray* array, Handle indexes) {
  if (array->cells == nullptr || indexes == nullptr) return nullptr;
  const auto* idx = reinterpret_cast<const SInt16*>(*indexes);
  const auto* stride = reinterpret_cast<const SInt32*>(*array->strides);
  Size at = 0;
  for (SInt16 d = 0; d < array->dimensionCount; ++d) at += Size(stride[d]) * idx[d];
  return *array->cells + at;
}

void AltGoToNextCell(const NDimArray* array, Handle indexes) {
  auto* idx = reinterpret_cast<SInt16*>(*indexes);
  for (SInt16 d = SInt16(array->dimensionCount - 1); d >= 0; --d) {
    if (++idx[d] <= LevelsAt(array, d) || d == 0) return;
    idx[d] = 1;
  }
}

OSErr BuildNDimArray(NDimCalc* calc) {
  NDimArray* a = calc->array;
  SInt16 k = calc->dimensionCount;
  if (a == nullptr || k < 1 || calc->cellSize < 1 || calc->accessIndexes == nullptr ||
      GetHandleSize(calc->accessIndexes) < Size(k * sizeof(SInt16)) || calc->addRow == nullptr)
    return paramErr;
  InitNDimArray(a);
  a->dimensionCount = k;
  a->cellSize = calc->cellSize;
  Handle work = NewHandleClear(Size(k * sizeof(SInt16)));
  a->levelCounts = NewHandleClear(Size(k * sizeof(SInt16)));
  a->strides = NewHandleClear(Size(k * sizeof(SInt32)));
  OSErr status = noErr;
  if (work == nullptr || a->levelCounts == nullptr || a->strides == nullptr) status = kAccessNoMemory;
  if (status == noErr) {
    const auto* access = reinterpret_cast<const SInt16*>(*calc->accessIndexes);
    auto* levels = reinterpret_cast<SInt16*>(*a->levelCounts);
    auto* strides = reinterpret_cast<SInt32*>(*a->strides);
    SInt64 stride = calc->cellSize, inner = 1;
    for (SInt16 d = SInt16(k - 1); d >= 0; --d) {
      levels[d] = ReturnNumLevels(calc->accessMethod, access[d], kIncludedRows);
      strides[d] = SInt32(stride);
      stride *= levels[d] + 1;
      inner *= levels[d];
      if (stride > 0x7FFFFFFF) status = kAccessNoMemory;
    }
    if (inner == 1) status = kAccessOneLevel;
    if (inner == 0) status = kAccessTooFewRows;
    a->innerCells = SInt32(inner);
    a->totalCells = SInt32(stride / calc->cellSize);
  }
  if (status == noErr) {
    a->cells = NewHandleClear(Size(a->totalCells) * calc->cellSize);
    if (a->cells == nullptr) status = kAccessNoMemory;
  }
  if (status == noErr && calc->initCell != nullptr) {
    for (SInt32 i = 0; i < a->totalCells && status == noErr; ++i) {
      status = calc->initCell(calc, *a->cells + Size(i) * a->cellSize);
      if (status == noErr && StopComputation()) status = kAccessStopped;
    }
  }
  if (status == noErr) {
    const auto* access = reinterpret_cast<const SInt16*>(*calc->accessIndexes);
    auto* idx = reinterpret_cast<SInt16*>(*work);
    AccessMethod am = calc->accessMethod;
    for (Boolean more = AccessFirstRow(am); more && status == noErr; more = AccessNextRow(am)) {
      if (IsCurrentRowExcluded(am)) continue;
      if (calc->keepMissing == 0 && IsAnyOfRowMissing(am)) {
        ++a->rowsSkipped;
        continue;
      }
      ++a->rowsUsed;
      for (SInt16 d = 0; d < k; ++d) {
        SInt16 level;
        GetNominalLevel(am, access[d], &level);
        idx[d] = level <= LevelsAt(a, d) ? level : 0;
      }
      status = calc->addRow(calc, FindCell(a, work));
      if (status == noErr && StopComputation()) status = kAccessStopped;
    }
    if (status == noErr && a->rowTotal < 2) status = kAccessTooFewRows;
  }
  if (status == noErr && calc->buildMargins != nullptr) status = BuildMargins(calc);
  if (work != nullptr) DisposeHandle(work);
  if (status != noErr) DiposeNDimArray(a, calc->disposeCell);
  return status;
}

}  // extern "C"
