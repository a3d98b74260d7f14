/*
** The shared steps of the test computations and the result class's
** stored block. A results block is written as one byte (1 when values
** follow) and then the analysis's own head and records; a reader that
** meets another version tag or counts that do not fit the stream refuses
** the block with 7 and nothing it made is kept.
*/
#include "plugins/basicstat/basicstat_test_stages.h"

#include <cmath>
#include <cstring>

#include "busy_signals.h"
#include "data_column.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"

namespace basicstat {

using namespace nbplugin;

namespace {

SubsetInfo* Info(SubsetInfoHandle h) { return reinterpret_cast<SubsetInfo*>(*h); }

}  // namespace

// Makes the subset information on first use and keeps it in the analysis, but links it to the
// access method on each call.
SInt32 LinkCells(ComputeContext& c) {
  AnalysisRep* rep = RepOf(c.rep);
  if (rep->subsetInfo == nullptr) {
    OSErr status = 0;
    SubsetInfoHandle info = CreateSubsetInfoFromAccessUsage(rep->accessMethod, kRoleSplit, &status);
    if (status != 0 || info == nullptr) FailComputation(c, status != 0 ? status : kAnalysisNoMemory);
    RepOf(c.rep)->subsetInfo = info;
  }
  // Fetched again because creating the subset information may have moved the block that rep
  // pointed into.
  rep = RepOf(c.rep);
  const OSErr status = LinkSubsetInfoAndAccessMethod(rep->subsetInfo, rep->accessMethod, 0, 0, 0, 0);
  if (status != 0) FailComputation(c, status);
  const SInt32 cells = Info(RepOf(c.rep)->subsetInfo)->cellCount;
  if (cells > kMaxCells) FailComputation(c, kAnalysisTooManyCells);
  return cells;
}

SInt32 DropEmptyCells(ComputeContext& c, SInt32 cells, CellArray* arrays, int arrayCount, int judged,
                      const std::function<bool(const UInt8* group)>& nonEmpty) {
  SubsetInfoHandle info = RepOf(c.rep)->subsetInfo;
  DisposeAndClear(&Info(info)->nonEmptyToCell);
  DisposeAndClear(&Info(info)->cellToNonEmpty);
  Handle toCell = NiceNewHandleClear(Size(cells) * 4);
  Handle toNonEmpty = NiceNewHandleClear(Size(cells) * 4);
  if (toCell == nullptr || toNonEmpty == nullptr) {
    DisposeAndClear(&toCell);
    DisposeAndClear(&toNonEmpty);
    FailComputation(c, kAnalysisNoMemory);
  }
  // Group 0 of each array is neither judged nor moved; cells start at group 1. With 3 cells and
  // cell 2 empty, cell 3 slides to group 2, toCell becomes {1, 3}, toNonEmpty {1, 0, 2}, and the
  // function returns 3, group 0 included.
  SInt32 kept = 0;
  for (SInt32 s = 1; s <= cells; ++s) {
    /* The group of cell s now sits at position kept + 1. */
    const CellArray& j = arrays[judged];
    const UInt8* group = reinterpret_cast<const UInt8*>(*j.handle) + j.offset + Size(kept + 1) * j.groupBytes;
    if (nonEmpty(group)) {
      ++kept;
      reinterpret_cast<SInt32*>(*toCell)[kept - 1] = s;
      reinterpret_cast<SInt32*>(*toNonEmpty)[s - 1] = kept;
    } else {
      for (int a = 0; a < arrayCount; ++a) {
        UInt8* base = reinterpret_cast<UInt8*>(*arrays[a].handle) + arrays[a].offset;
        const Size g = arrays[a].groupBytes;
        // Closes the gap by moving the cells not yet judged down one place. All arrays shift
        // alike, so that a group number means the same cell in each.
        std::memmove(base + Size(kept + 1) * g, base + Size(kept + 2) * g, Size(cells - s) * g);
      }
    }
    // Until they are stored in the subset information the two maps belong to this function, so a
    // failing exit has to free them first.
    if (StopComputation()) {
      DisposeAndClear(&toCell);
      DisposeAndClear(&toNonEmpty);
      FailComputation(c, kAnalysisStopped);
    }
  }
  if (kept == 0) {
    DisposeAndClear(&toCell);
    DisposeAndClear(&toNonEmpty);
    FailComputation(c, kAnalysisTooFewRows);
  }
  Info(info)->nonEmptyCount = kept;
  // The maps are stored only when a cell was dropped. With none dropped both stay null and the
  // cell numbers stand unchanged, while nonEmptyCount is set either way.
  if (kept < cells) {
    SetHandleSize(toCell, Size(kept) * 4);
    Info(info)->nonEmptyToCell = toCell;
    Info(info)->cellToNonEmpty = toNonEmpty;
    for (int a = 0; a < arrayCount; ++a)
      SetHandleSize(arrays[a].handle, arrays[a].offset + Size(kept + 1) * arrays[a].groupBytes);
  } else {
    DisposeAndClear(&toCell);
    DisposeAndClear(&toNonEmpty);
  }
  return kept + 1;
}

void StopNow(ComputeContext& c) {
  if (StopComputation()) FailComputation(c, kAnalysisStopped);
}

void MarkChanged(ComputeContext& c) {
  // Byte 0 of the private data is the mark; a missing or empty handle is passed over.
  if (c.privateData != nullptr && GetHandleSize(c.privateData) >= 1) **c.privateData = 1;
}

Handle CachedMeans(ComputeContext& c, SInt16 v) {
  // One slot is made even for v of 0. The block is cleared, so a variable without usable stored
  // statistics keeps a shift of 0. The caller receives the handle and has to free it.
  Handle shifts = NiceNewHandleClear(Size(v < 1 ? 1 : v) * 8);
  if (shifts == nullptr) FailComputation(c, kAnalysisNoMemory);
  AccessMethod am = RepOf(c.rep)->accessMethod;
  const SInt16 first = ReturnVarAccessIndex(am, kRoleContinuous, 1);
  for (SInt16 k = 0; k < v; ++k) {
    Handle stats = GetVariablesUnivariates(ReturnAccessVarID(am, SInt16(first + k)));
    if (stats != nullptr && GetHandleSize(stats) >= Size(sizeof(UnivariateStats))) {
      const UnivariateBlock& b = reinterpret_cast<const UnivariateStats*>(*stats)->included;
      if (b.count > 0 && std::isfinite(b.mean)) reinterpret_cast<double*>(*shifts)[k] = b.mean;
    }
  }
  return shifts;
}

void ReadDoubles(BlockReader& r, ExtFormat format, double* values, UInt32 n) {
  if (format == kExtFormatDouble) {
    for (UInt32 i = 0; i < n; ++i) values[i] = r.F64();
    return;
  }
  // Other number forms come back as a handle of doubles, which is this function's to free; values
  // must have room for n of them.
  Handle h = r.Doubles(n, format);
  std::memcpy(values, *h, size_t(n) * 8);
  DisposeHandle(h);
}

/* ---- The result class ---- */

namespace {

OMStatus Flatten(const AnalysisClassDesc& d, FlattenMessage& m) { return FlattenPresentResults(m, d.writeResults); }

OMStatus Unflatten(const AnalysisClassDesc& d, UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle data = m.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  FailContext context;
  Handle results = nullptr;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    // A leading 0 byte means no values follow, so results stays null without an error; a null from
    // the reader after any other byte counts as lack of memory.
    if (r.U8() != 0) {
      results = d.readResults(r, kExtFormatDouble);
      if (results == nullptr) FailWithStatus(context, memFullErr);
    }
  });
  if (status == kAnalysisNoResults) {
    /* A block of an older version: its values are not read. */
    ResultOf(data)->status = kAnalysisNoResults;
    return kOMDone;
  }
  if (status != kOMDone) return DropUnmadeResult(m, status);
  /* Results of another byte order or number form, or that the reader is
     told to leave, are not kept: the result computes again. */
  if (m.merge != 0 || m.spare != 0 || results == nullptr) {
    if (results != nullptr) {
      // freeResults works on the block itself, so it has to run before the handle is disposed.
      if (d.freeResults != nullptr) d.freeResults(results);
      DisposeHandle(results);
    }
    // Absent values alone leave the status as it was read.
    if (m.merge != 0 || m.spare != 0) ResultOf(data)->status = kAnalysisNoResults;
    return kOMDone;
  }
  ResultOf(data)->results = results;
  return kOMDone;
}

}  // namespace

OMStatus TestResultResync(Handle data, UInt32 kind, uintptr_t, Handle) {
  if (kind != kUpdateNewParameters) return kOMDone;
  Handle results = ResultOf(data)->results;
  if (results == nullptr) return kOMDone;
  const OMStatus status = OMImChanging(ResultOf(data)->result, kChangeSavedOnly);
  // Clears the tests' flag and nothing else, so the rest of the results block is kept. The cast
  // needs StageFlags at the very start of that block. If the change cannot be announced, the flag
  // stays as it was and the error goes back.
  if (status == kOMDone) reinterpret_cast<StageFlags*>(*results)->testsDone = 0;
  return status;
}

OMStatus DispatchTestResult(const AnalysisClassDesc& d, OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return Flatten(d, OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return Unflatten(d, OMArgs<UnflattenMessage>(m));
    default: return DispatchResult(d, m);
  }
}

}  // namespace basicstat
