/*
** Fuzz target for the stored blocks of analyses and results: the fuzzed
** bytes are read as an analysis and as a result (through their classes,
** as a document read does, and once more as an undo record), and as each
** stored form plug-ins keep their values in: an F-test record, a matrix,
** an N-dimensional cell array and subset information.
**
** What must hold: every read either fails with nothing left behind or
** gives a record whose counts fit the blocks they index: the result list
** fits its handle, the request counts are one per display type, the
** farthest cell of an array lies inside its block, every cell map entry
** names a cell that exists; and what was read can be stored again.
*/
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "analysis.h"
#include "analysis_support.h"
#include "fuzz_objects.h"
#include "om_tasks.h"

namespace {

using nbfuzz::Check;
using nbfuzz::Rewind;

void CheckSubset(SubsetInfoHandle h) {
  if (h == nullptr) return;
  const SubsetInfo s = *reinterpret_cast<SubsetInfo*>(*h);
  Check(s.variableCount >= 1 && s.cellCount >= 1 && s.nonEmptyCount >= 0 && s.nonEmptyCount <= s.cellCount);
  Check(GetHandleSize(s.entries) >= Size(s.variableCount) * Size(sizeof(SubsetEntry)));
  Handle levels = NewHandleClear(Size(s.variableCount) * 2);
  Check(levels != nullptr);
  for (SInt32 cell = 1; cell <= s.cellCount && cell <= 4096; ++cell) {
    GetCellLevels(h, cell, levels);
    const SInt32 back = GetCellFromLevels(h, levels);
    Check(back >= 0 && back <= s.cellCount);
    const SInt32 nonEmpty = GetNonEmptyCellIndex(cell, h);
    Check(nonEmpty >= 0 && nonEmpty <= s.nonEmptyCount);
  }
  for (SInt32 n = 1; n <= s.nonEmptyCount && n <= 4096; ++n) {
    const SInt32 cell = GetCellIndexFromNonEmpty(n, h);
    Check(cell >= 0 && cell <= s.cellCount);
  }
  DisposeHandle(levels);
}

/* The object of the class read from the start of the stream, or 0. */
ObjectID ReadAs(ClassID c, ObjectID stream, UInt32 mode) {
  Rewind(stream);
  ObjectID o = nbfuzz::NewObjectId();
  UnflattenMessage u{};
  u.stream = stream;
  u.mode = mode;
  return OMUnFlatten(c, o, &u) == kOMDone ? o : 0;
}

void ReadAnalysis(ObjectID stream, UInt32 mode) {
  ObjectID o = ReadAs(kTAnalysisClass, stream, mode);
  if (o == 0) return;
  Handle rep = OMGetObjectData(o);
  Check(SetUpCurrentAnalysis(rep, nullptr));
  const AnalysisRep r = *reinterpret_cast<AnalysisRep*>(*rep);
  Check(r.resultCount >= 0 && GetHandleSize(rep) >= AnalysisRepSize(r.resultCount));
  Check(r.requests.displayTypeCount >= 0);
  Check(r.requests.requestCounts == nullptr ||
        GetHandleSize(r.requests.requestCounts) == Size(r.requests.displayTypeCount) * 4);
  CheckSubset(r.subsetInfo);
  nbfuzz::StoreAgainAndDispose(&o);
}

void ReadResult(ObjectID stream, UInt32 mode) {
  ObjectID o = ReadAs(kTAnalysisResultClass, stream, mode);
  if (o == 0) return;
  Handle data = OMGetObjectData(o);
  Check(SetUpCurrentResult(data, nullptr));
  const AnalysisResultData d = *reinterpret_cast<AnalysisResultData*>(*data);
  if (d.cell != nullptr) {
    const auto* head = reinterpret_cast<const CellDescHead*>(*d.cell);
    Check(head->count >= 0 &&
          GetHandleSize(d.cell) >= Size(sizeof(CellDescHead) + size_t(head->count) * sizeof(CellDescEntry)));
  }
  nbfuzz::StoreAgainAndDispose(&o);
}

void ReadValues(ObjectID stream) {
  Rewind(stream);
  FRecord f{};
  (void)UnflattenFRecord(stream, &f);

  Rewind(stream);
  MatrixHandle m = nullptr;
  if (UnflattenMatrix(stream, &m) == kOMDone) {
    const MatrixHeader h = *MatHeaderOf(m);
    Check(UInt64(GetHandleSize(m)) >= UInt64(kMatrixHeaderSize) +
                                          UInt64(h.elementWidth) * MatStoredElementCount(h.storageKind, h.rows, h.columns));
    ObjectID again = nbfuzz::NewMemoryStream();
    Check(FlattenMatrix(again, m, 1) == kOMDone);
    KillMatrix(&m);
  }
  Check(m == nullptr);

  Rewind(stream);
  NDimArray a;
  if (UnflattenNDimArray(stream, &a, 8, nullptr) == kOMDone) {
    if (a.cells != nullptr && a.dimensionCount > 0) {
      Handle last = NewHandleClear(Size(a.dimensionCount) * 2);
      Check(last != nullptr);
      for (SInt16 d = 0; d < a.dimensionCount; ++d) {
        reinterpret_cast<SInt16*>(*last)[d] = reinterpret_cast<const SInt16*>(*a.levelCounts)[d];
      }
      const char* cell = static_cast<const char*>(FindCell(&a, last));
      Check(cell >= *a.cells && cell + a.cellSize <= *a.cells + GetHandleSize(a.cells));
      DisposeHandle(last);
    }
    ObjectID again = nbfuzz::NewMemoryStream();
    Check(FlattenNDimArray(again, &a, nullptr) == kOMDone);
    DiposeNDimArray(&a, nullptr);
  }

  Rewind(stream);
  SubsetInfoHandle s = nullptr;
  if (UnflattenSubsetInfo(stream, &s) == kOMDone) {
    CheckSubset(s);
    ObjectID again = nbfuzz::NewMemoryStream();
    Check(FlattenSubsetInfo(again, again, s) == kOMDone);
    DisposeSubsetInfo(&s);
  }
  Check(s == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nbfuzz::ObjectWorld world;
  ObjectID stream = nbfuzz::InputStream(data, size);
  for (UInt32 mode : {0u, 1u}) {
    ReadAnalysis(stream, mode);
    ReadResult(stream, mode);
  }
  ReadValues(stream);
  ClearTaskQueue();
  nbfuzz::DisposeAllStreams();
  return 0;
}
