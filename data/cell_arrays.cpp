/*
** N-dimensional cell arrays: one cleared block with byte strides fixed at
** build time, so finding a row's cell is a sum of k products.
*/
#include <cstring>

#include "busy_signals.h"
#include "data/data_access_internal.h"
#include "platform/memory/memory.h"

namespace {

// Nulls the field after disposal, so a second call does nothing.
void DisposeH(Handle* h) {
  if (*h != nullptr) DisposeHandle(*h);
  *h = nullptr;
}

// d counts from 0, and the result leaves out the margin at index 0.
SInt16 LevelsAt(const NDimArray* a, SInt16 d) { return reinterpret_cast<const SInt16*>(*a->levelCounts)[d]; }

/* Odometer over the non-margin dimensions (index 0), last fastest, from
   *dimension back: *dimension ends at the one that moved, -1 when every
   one wrapped. */
void GoToNextCell(const NDimArray* a, Handle indexes, SInt16* dimension) {
  auto* idx = reinterpret_cast<SInt16*>(*indexes);
  SInt16 d = *dimension;
  for (; d >= 0; --d) {
    // A 0 marks a margin dimension, which must stay put. With counts 2 and 3, (1,3) becomes (2,1)
    // and *dimension ends at 0.
    if (idx[d] == 0) continue;
    if (++idx[d] <= LevelsAt(a, d)) break;
    idx[d] = 1;
  }
  *dimension = d;
}

/* Margins: for every set of margin dimensions in increasing mask order,
   each margin cell gathers the cells of its first margin dimension. */
OSErr BuildMargins(NDimCalc* calc) {
  NDimArray* a = calc->array;
  SInt16 k = a->dimensionCount;
  Handle work = NewHandleClear(Size(k * sizeof(SInt16)));
  if (work == nullptr) return kAccessNoMemory;
  OSErr status = noErr;
  // Increasing order guarantees that the cells gathered are ready. For two dimensions, mask 1
  // fills (0,j) from (i,j), mask 2 fills (i,0), and mask 3 fills (0,0) from the (i,0) cells made
  // just before. Dropping the lowest bit of a mask gives a smaller mask, so this holds for more
  // dimensions too.
  for (UInt32 mask = 1; mask < (1u << k) && status == noErr; ++mask) {
    auto* idx = reinterpret_cast<SInt16*>(*work);
    SInt16 first = -1;
    for (SInt16 d = 0; d < k; ++d) {
      Boolean margin = (mask >> d) & 1u;
      idx[d] = margin ? 0 : 1;
      if (margin && first < 0) first = d;
    }
    for (;;) {
      // Taken while the first margin dimension is still 0; the loop below moves that index to
      // reach the source cells.
      auto* marginCell = static_cast<UInt8*>(FindCell(a, work));
      for (SInt16 v = 1; v <= LevelsAt(a, first) && status == noErr; ++v) {
        idx[first] = v;
        status = calc->buildMargins(calc, FindCell(a, work), marginCell);
      }
      // Must go back to 0 before the step, or GoToNextCell would advance it as an ordinary
      // dimension.
      idx[first] = 0;
      if (status != noErr) break;
      if (StopComputation()) {
        status = kAccessStopped;
        break;
      }
      SInt16 d = SInt16(k - 1);
      GoToNextCell(a, work, &d);
      if (d < 0) break;
    }
  }
  DisposeHandle(work);
  return status;
}

}  // namespace

extern "C" {

// Overwrites without freeing, so it is for new structures or ones whose handles are already
// disposed.
void InitNDimArray(NDimArray* array) { std::memset(array, 0, sizeof *array); }

// Calls disposeCell on every cell, margins included, before the block goes. After a build that
// failed early it also meets cells initCell never reached, so it has to accept cells that are all
// zero. The array ends up empty and can be disposed again.
void DiposeNDimArray(NDimArray* array, NDimDisposeProc disposeCell) {
  if (array->cells != nullptr && disposeCell != nullptr) {
    for (SInt32 i = 0; i < array->totalCells; ++i) disposeCell(array, *array->cells + Size(i) * array->cellSize);
  }
  DisposeH(&array->cells);
  DisposeH(&array->levelCounts);
  DisposeH(&array->strides);
  InitNDimArray(array);
}

// Strides are in bytes and index 0 is the margin. With 8-byte cells and counts 2 and 3 the strides
// are 32 and 8, so (2,1) lies at 64 + 8 = 72. Indexes are not checked, and the pointer lasts only
// while the cell block stays where it is.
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
    // The first dimension never wraps: with counts 2 and 3, (2,3) becomes (3,1). A caller sees the
    // end when index 0 passes its count. Zeros are stepped like other values here, unlike in
    // GoToNextCell.
    if (++idx[d] <= LevelsAt(array, d) || d == 0) return;
    idx[d] = 1;
  }
}

/* The builders differ in their dimensions and in how a row finds its
   cells; the allocation, the walk and the clean-up are shared. */
enum BuildKind { kBuildN, kBuildOneWay, kBuild2Way };

static OSErr Build(NDimCalc* calc, BuildKind kind) {
  NDimArray* a = calc->array;
  SInt16 k = kind == kBuildN ? calc->dimensionCount : kind == kBuildOneWay ? 1 : 2;
  if (a == nullptr || k < 1 || calc->cellSize < 1 || calc->addRow == nullptr || AccessHead(calc->accessMethod) == nullptr)
    return paramErr;
  // A two-way table takes its dimensions from the rows and variables of the access method, so only
  // the other kinds need accessIndexes, with one entry per dimension.
  if (kind != kBuild2Way &&
      (calc->accessIndexes == nullptr || GetHandleSize(calc->accessIndexes) < Size(k * sizeof(SInt16))))
    return paramErr;
  AccessMethod am = calc->accessMethod;
  // The array is emptied before anything is allocated, so the clean-up at the end meets only null
  // or valid handles. The parameter errors above return before this and leave the array untouched.
  InitNDimArray(a);
  a->dimensionCount = k;
  a->cellSize = calc->cellSize;
  Handle work = NewHandleClear(Size(k * sizeof(SInt16)));
  a->levelCounts = NewHandleClear(Size(k * sizeof(SInt16)));
  a->strides = NewHandleClear(Size(k * sizeof(SInt32)));
  OSErr status = noErr;
  if (work == nullptr || a->levelCounts == nullptr || a->strides == nullptr) status = kAccessNoMemory;
  SInt16 variables = 0;
  if (status == noErr) {
    auto* levels = reinterpret_cast<SInt16*>(*a->levelCounts);
    auto* strides = reinterpret_cast<SInt32*>(*a->strides);
    if (kind == kBuild2Way) {
      SInt32 rows = ReturnAccessRowCount(am);
      variables = ReturnAccessUsageCount(am, 1);
      // Held within 16 bits so that the sizes below can still be computed; the build is refused
      // two lines further on.
      levels[0] = SInt16(rows > 32767 ? 32767 : rows);
      levels[1] = variables;
      if (rows > 32767) status = kAccessNoMemory;
    } else {
      const auto* access = reinterpret_cast<const SInt16*>(*calc->accessIndexes);
      for (SInt16 d = 0; d < k; ++d) levels[d] = ReturnNumLevels(am, access[d], kIncludedRows);
    }
    SInt64 stride = calc->cellSize, inner = 1;
    for (SInt16 d = SInt16(k - 1); d >= 0; --d) {
      strides[d] = SInt32(stride);
      // Each dimension has one extra place for its margin, while inner counts real levels only.
      // Counts 2 and 3 give 6 inner cells and 3 * 4 = 12 in total.
      stride *= levels[d] + 1;
      inner *= levels[d];
      if (stride > 0x7FFFFFFF) status = kAccessNoMemory;
    }
    // One inner cell means that no dimension has a second level; 0 means that some dimension has
    // no level at all.
    if (status == noErr && inner == 1) status = kAccessOneLevel;
    if (status == noErr && inner == 0) status = kAccessTooFewRows;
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
    auto* idx = reinterpret_cast<SInt16*>(*work);
    for (Boolean more = AccessFirstRow(am); more && status == noErr; more = AccessNextRow(am)) {
      if (IsCurrentRowExcluded(am)) continue;
      if (calc->keepMissing == 0 && IsAnyOfRowMissing(am)) {
        ++a->rowsSkipped;
        continue;
      }
      ++a->rowsUsed;
      if (kind == kBuild2Way) {
        // Counts the rows used, not the row's number in the data, so excluded and skipped rows
        // leave no gaps.
        idx[0] = SInt16(a->rowsUsed);
        // The test on rowsUsed keeps the index inside the levels allocated for the row dimension.
        for (SInt16 v = 1; v <= variables && status == noErr && a->rowsUsed <= LevelsAt(a, 0); ++v) {
          idx[1] = v;
          status = calc->addRow(calc, FindCell(a, work));
        }
      } else {
        const auto* access = reinterpret_cast<const SInt16*>(*calc->accessIndexes);
        for (SInt16 d = 0; d < k; ++d) {
          SInt16 level;
          GetNominalLevel(am, access[d], &level);
          // A level above the number counted goes to index 0, which keeps the address inside the
          // block.
          idx[d] = level <= LevelsAt(a, d) ? level : 0;
        }
        status = calc->addRow(calc, FindCell(a, work));
      }
      if (status == noErr && StopComputation()) status = kAccessStopped;
    }
    // rowTotal and emptyCells start at 0 and are not counted in this function, so the callbacks
    // have to keep them. If nothing raises rowTotal, the build ends as kAccessTooFewRows.
    if (status == noErr && a->rowTotal < 2) status = kAccessTooFewRows;
    if (status == noErr && kind == kBuildOneWay && a->innerCells - a->emptyCells < 2) status = kAccessOneLevel;
    if (status == noErr && kind == kBuild2Way) {
      // Fewer rows may be used than were allowed for. With 10 rows, 3 variables and 7 rows used,
      // there are 21 inner cells and the block shrinks from 44 cells to 32.
      SInt32 used = a->rowsUsed < LevelsAt(a, 0) ? a->rowsUsed : LevelsAt(a, 0);
      a->innerCells = used * variables;
      if (a->innerCells < 2) status = a->innerCells < 1 ? kAccessTooFewRows : kAccessOneLevel;
      if (status == noErr && used < LevelsAt(a, 0)) {
        /* The row dimension is the outer one, so rows 0..used stay put. */
        reinterpret_cast<SInt16*>(*a->levelCounts)[0] = SInt16(used);
        a->totalCells = (used + 1) * (variables + 1);
        SetHandleSize(a->cells, Size(a->totalCells) * a->cellSize);
      }
    }
  }
  // Comes after the table has been cut to the rows used, so the margins do not gather rows that
  // were never filled.
  if (status == noErr && calc->buildMargins != nullptr) status = BuildMargins(calc);
  if (work != nullptr) DisposeHandle(work);
  // A failed build leaves an empty array, so the caller has no cells to dispose.
  if (status != noErr) DiposeNDimArray(a, calc->disposeCell);
  return status;
}

OSErr BuildNDimArray(NDimCalc* calc) { return Build(calc, kBuildN); }
OSErr BuildOneWayIncidence(NDimCalc* calc) { return Build(calc, kBuildOneWay); }
OSErr Load2WayTable(NDimCalc* calc) { return Build(calc, kBuild2Way); }

// Takes 32-bit counts, not the 16-bit ones an NDimArray holds. Zeros stay put as margins. With
// counts 2 and 3, (1,3) becomes (2,1); (2,3) wraps to (1,1) and returns kFalse, which ends a walk.
Boolean Alt2GoToNextCell(Handle levelCounts, Handle indexes, SInt16 n) {
  if (n < 1 || levelCounts == nullptr || indexes == nullptr) return kFalse;
  const auto* counts = reinterpret_cast<const SInt32*>(*levelCounts);
  auto* idx = reinterpret_cast<SInt16*>(*indexes);
  for (SInt16 d = SInt16(n - 1); d >= 0; --d) {
    if (idx[d] == 0) continue;
    if (idx[d] < counts[d]) {
      ++idx[d];
      return kTrue;
    }
    idx[d] = 1;
  }
  return kFalse;
}

// The cells are disposed while calc still holds disposeCell, and the array must have been made
// with new. The final clearing drops the pointers either way, so a caller that keeps the array or
// the access method needs its own copy.
void DiposeNDimCalc(NDimCalc* calc, UInt8 trashAccessMethod, UInt8 disposeArray) {
  if (calc->accessIndexes != nullptr) DisposeHandle(calc->accessIndexes);
  if (trashAccessMethod) TrashAccessMethod(&calc->accessMethod);
  if (disposeArray && calc->array != nullptr) {
    DiposeNDimArray(calc->array, calc->disposeCell);
    delete calc->array;
  }
  std::memset(calc, 0, sizeof *calc);
}

}  // extern "C"
