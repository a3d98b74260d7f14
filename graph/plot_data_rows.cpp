/*
** Row gathering (mode 2): an access method over the variables of an
** output walks the rows; every included row (and, when the rows are split,
** every row that falls into a cell of the analysis's subsets) goes to a
** callback with its values or with the access method itself. A gathering
** can be advanced a number of rows at a time from idle time: the cursor
** stays on the last row handed out and the next step moves on from there.
**
** The access method is prepared only while a step runs, so the data may
** change between steps. Values are copied into one Finger array kept by the
** state, so a row of numbers allocates nothing; a row's owned texts and
** lists are released after its callback.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "graph/plot_data_internal.h"
#include "analysis.h"
#include "busy_signals.h"
#include "finger.h"
#include "variable_usage.h"

namespace {

using nbgather::kRowStateTag;
using nbgather::RowGatherRecord;

/* The role under which split variables join the usage. */
constexpr SInt16 kSplitRole = 8;

RowGatherRecord* RowsOf(Handle h) { return nbgather::StateOf<RowGatherRecord>(h, kRowStateTag); }

void DisposeIf(Handle* h) {
  if (*h != nullptr) DisposeHandle(*h);
  *h = nullptr;
}

/* Releases every value that owns a text or a list. Checking each row, not
   only while the row before owned something, keeps a text column whose
   first rows are missing from leaking the texts of later rows. */
void ReleaseOwned(RowGatherRecord* s) {
  if (s->values == nullptr) return;
  auto* values = reinterpret_cast<Finger*>(*s->values);
  for (SInt16 i = 0; i < s->variableCount; ++i) {
    if (FingerOwnsData(&values[i])) DisposeFinger(&values[i]);
  }
}

void DisposeRows(Handle state) {
  RowGatherRecord* s = RowsOf(state);
  if (s == nullptr) return;
  if (s->busy) SignalEnd();
  TrashAccessMethod(&s->access);
  ReleaseOwned(s);
  DisposeIf(&s->levels);
  DisposeIf(&s->values);
  DisposeIf(&s->splitPositions);
  DisposeHandle(state);
}

const SubsetEntry* SplitEntries(SubsetInfoHandle subsets, SInt16* count) {
  const auto* info = reinterpret_cast<const SubsetInfo*>(*subsets);
  *count = info->entries == nullptr ? 0 : std::max<SInt16>(info->variableCount, 0);
  if (*count > 0 && GetHandleSize(info->entries) < Size(*count) * Size(sizeof(SubsetEntry))) *count = 0;
  return *count == 0 ? nullptr : reinterpret_cast<const SubsetEntry*>(*info->entries);
}

/* The split variables join the usage with their own appearance. */
OMStatus AddSplitVariables(SubsetInfoHandle subsets, VarUsage* usage) {
  SInt16 n = 0;
  const SubsetEntry* entries = SplitEntries(subsets, &n);
  for (SInt16 i = 0; i < n; ++i) {
    const VarUsageEntry e{entries[i].variable, kSplitRole, kUsageOwnAppearance, 0};
    const OSErr status = InsertOneVariableIntoUsage(&e, usage);
    if (status != noErr) return status;
    entries = SplitEntries(subsets, &n);
  }
  return kOMDone;
}

/* The access index of each split variable, in the subsets' order, which
   is the order GetRowSubsetCell reads them in. */
OMStatus FindSplitPositions(Handle state) {
  RowGatherRecord* s = RowsOf(state);
  SInt16 n = 0;
  SplitEntries(s->subsets, &n);
  Handle levels = NewHandleClear(Size(n) * 2);
  Handle positions = levels == nullptr ? nullptr : NewHandleClear(Size(n) * 2);
  if (positions == nullptr) {
    if (levels != nullptr) DisposeHandle(levels);
    return memFullErr;
  }
  s = RowsOf(state);
  s->levels = levels;
  s->splitPositions = positions;
  const SubsetEntry* entries = SplitEntries(s->subsets, &n);
  for (SInt16 i = 0; i < n; ++i)
    reinterpret_cast<SInt16*>(*positions)[i] = FindAccessVarIndex(s->access, entries[i].variable);
  return kOMDone;
}

OMStatus BeginRows(const GatherRequest& request, UInt8 splitAllowed, SInt16 pairCount, Handle pairs,
                   ObjectID specObject, Handle state, VarUsage* usage) {
  const DisplayItemRef spec{specObject, request.itemType, request.itemNumber};
  OMStatus status = MapVarSpecToVarUsage(request.analysisDisplay, UInt16(std::max<SInt16>(pairCount, 0)), pairs,
                                         &spec, usage);
  if (status != kOMDone) return status;
  if (*usage == nullptr) return memFullErr;
  SubsetInfoHandle subsets = request.split ? GetSubsetInfo(request.analysis) : nullptr;
  if (subsets != nullptr && *subsets == nullptr) subsets = nullptr;
  RowsOf(state)->subsets = subsets;
  RowsOf(state)->split = splitAllowed && subsets != nullptr ? 1 : 0;
  if (RowsOf(state)->split) {
    status = AddSplitVariables(subsets, usage);
    if (status != kOMDone) return status;
  }
  AccessMethod access = nullptr;
  if (CreateAccessMethod(*usage, 0, RowsOf(state)->busy, &access) != noErr && access != nullptr)
    TrashAccessMethod(&access);
  if (access == nullptr) return memFullErr;
  RowGatherRecord* s = RowsOf(state);
  s->access = access;
  s->first = 1;
  s->variableCount = UsageCount(*usage);
  if (s->valueKind == kGatherValues) {
    Handle values = NewHandleClear(Size(s->variableCount) * Size(sizeof(Finger)));
    if (values == nullptr) return memFullErr;
    RowsOf(state)->values = values;
    for (SInt16 i = 0; i < s->variableCount; ++i) ClearFinger(&reinterpret_cast<Finger*>(*values)[i]);
  }
  if (RowsOf(state)->split) return FindSplitPositions(state);
  return kOMDone;
}

/* Whether the current row is taken, and its cell. `splitCount` (the
   number of split variables) and `mayExclude` (whether the access method
   has any exclusion to test) are read once per step. */
bool TakeRow(RowGatherRecord* s, SInt16 splitCount, bool mayExclude, SInt32* cell) {
  *cell = 1;
  if (mayExclude && IsCurrentRowExcluded(s->access)) return false;
  if (!s->split) return true;
  if (!GetRowSubsetCell(s->subsets, s->access, s->splitPositions, cell, s->levels) || *cell < 1) return false;
  /* With one split variable the level is the cell and is not filled in. */
  if (splitCount == 1) reinterpret_cast<SInt16*>(*s->levels)[0] = SInt16(*cell);
  return true;
}

/* Hands the current row to the callback; its answer. */
bool HandOut(RowGatherRecord* s, SInt32 cell, GatherCallback callback, void* context) {
  const UInt32 cellNumber = s->split ? UInt32(cell) : 1;
  Handle detail = s->split ? s->levels : nullptr;
  if (s->valueKind == kGatherAccessMethod) return callback(cellNumber, detail, s->access, context);
  auto* values = reinterpret_cast<Finger*>(*s->values);
  CopyAccessedValues(s->access, s->variableCount, values);
  const bool more = callback(cellNumber, detail, s->values, context);
  ReleaseOwned(s);
  return more;
}

/* Rows read from the access method at a time when nothing needs the
   cursor between rows. */
constexpr SInt32 kBlockRows = 64;

/* Hands out rows read in blocks: for a gathering that neither splits nor
   excludes rows and is not watched by the busy signal, nothing looks at
   the cursor between rows, so the rows' values can be read ahead. The
   rows handed out, or -1 when the access method cannot read so (nothing
   read; the caller steps row by row). */
SInt32 HandOutBlocks(RowGatherRecord* s, SInt32 limit, GatherCallback callback, void* context) {
  const SInt16 n = s->variableCount;
  std::vector<Finger> rows(size_t(kBlockRows) * size_t(std::max<SInt16>(n, 1)));
  auto* values = reinterpret_cast<Finger*>(*s->values);
  SInt32 taken = 0;
  while (s->finished == 0) {
    const SInt32 want = limit > 0 ? std::min(kBlockRows, limit - taken) : kBlockRows;
    if (want <= 0) break;
    const SInt32 got = AccessReadRows(s->access, s->first, want, n, rows.data());
    if (got < 0) return taken == 0 ? -1 : taken;
    s->first = 0;
    SInt32 r = 0;
    while (r < got) {
      std::memcpy(values, &rows[size_t(r) * size_t(n)], size_t(n) * sizeof(Finger));
      ++r;
      ++taken;
      const bool more = callback(1, nullptr, s->values, context);
      ReleaseOwned(s);
      if (!more) {
        s->finished = 1;
        break;
      }
    }
    /* Rows read but not handed out give back what they own. */
    for (size_t i = size_t(r) * size_t(n); i < size_t(got) * size_t(n); ++i)
      if (FingerOwnsData(&rows[i])) DisposeFinger(&rows[i]);
    if (got < want) s->finished = 1;
  }
  return taken;
}

}  // namespace

extern "C" {

OMStatus GatherRowsBegin(const GatherRequest* request, UInt8 splitAllowed, UInt8 busy, SInt16 pairCount,
                         Handle pairs, ObjectID specObject, UInt32 valueKind, GatherState* state) {
  if (state == nullptr) return kOMNotHandled;
  *state = nullptr;
  if (request == nullptr || (valueKind != kGatherValues && valueKind != kGatherAccessMethod)) return kOMNotHandled;
  Handle h = NewHandleClear(Size(sizeof(RowGatherRecord)));
  if (h == nullptr) return memFullErr;
  auto* s = reinterpret_cast<RowGatherRecord*>(*h);
  s->tag = kRowStateTag;
  s->valueKind = valueKind;
  if (busy) {
    SignalStart();
    s->busy = 1;
  }
  VarUsage usage = nullptr;
  const OMStatus status = BeginRows(*request, splitAllowed, pairCount, pairs, specObject, h, &usage);
  if (usage != nullptr) DisposeVarUsage(&usage);
  if (status != kOMDone) {
    DisposeRows(h);
    return status;
  }
  UnPrepAccessMethod(RowsOf(h)->access);
  *state = h;
  return kOMDone;
}

OMStatus GatherRowsStep(const GatherRequest*, SInt32 limit, GatherState state, GatherCallback callback,
                        void* context, UInt32* count) {
  if (count != nullptr) *count = 0;
  RowGatherRecord* s = RowsOf(state);
  if (s == nullptr || callback == nullptr) return kOMNotHandled;
  if (s->busy && StopComputation()) return kOMCancelled;
  if (limit == 0 || s->finished) return kOMDone;
  /* The record is looked up once a step, not once a row: locked, it stays
     where it is while the rows' callbacks run. */
  const SInt8 stateFlags = HGetState(state);
  HLock(state);
  SInt16 splitCount = 0;
  if (s->split) SplitEntries(s->subsets, &splitCount);
  const bool mayExclude = ReturnAMExclusionState(s->access) != kNoExclusion;
  PrepAccessMethod(s->access);
  if (!s->split && !mayExclude && !s->busy && s->values != nullptr && s->variableCount > 0) {
    HLock(s->values);
    const SInt32 handed = HandOutBlocks(s, limit, callback, context);
    HUnlock(s->values);
    if (handed >= 0) {
      UnPrepAccessMethod(s->access);
      HSetState(state, stateFlags);
      if (count != nullptr) *count = UInt32(handed);
      return kOMDone;
    }
  }
  bool more = s->first ? AccessFirstRow(s->access) : AccessNextRow(s->access);
  s->first = 0;
  bool stopped = false;
  UInt32 taken = 0;
  if (s->values != nullptr) HLock(s->values);
  while (more) {
    SInt32 cell = 1;
    if (TakeRow(s, splitCount, mayExclude, &cell)) {
      taken += 1;
      if (!HandOut(s, cell, callback, context)) {
        s->finished = 1;
        break;
      }
      if (limit > 0 && taken >= UInt32(limit)) break;
    }
    if (s->busy && StopComputation()) {
      stopped = true;
      break;
    }
    more = AccessNextRow(s->access);
  }
  if (!more) s->finished = 1;
  if (s->values != nullptr) HUnlock(s->values);
  UnPrepAccessMethod(s->access);
  HSetState(state, stateFlags);
  if (count != nullptr) *count = taken;
  return stopped ? kOMCancelled : kOMDone;
}

OMStatus GatherRowsEnd(GatherState* state) {
  if (state == nullptr) return kOMDone;
  DisposeRows(*state);
  *state = nullptr;
  return kOMDone;
}

}  // extern "C"
