/*
** TCorrCovResult: runs the correlation calculation on its outcome, drops
** the outcome or only its confidence limits, and writes the outcome into a
** document and reads it back.
**
** Stored form after the framework's result block (processor byte order):
** a present byte; then a 20-byte head (version, float format 2, partial
** status, p, n, rows skipped), the determinant test (i32 df and three
** doubles), a mask of the matrices present (bit 0 pair counts, 1
** correlations, 2 covariances, 3 partials, 4 tests, 5 lower and 6 upper
** limits), six reserved words and the matrices in bit order. The reader
** checks every matrix against p before it keeps it.
**
** The first reserved word carries the count of values missing in the
** skipped rows, which the note shows; the others are zero. Writers that
** leave it zero, and readers that pass over it, keep working: a zero
** read back makes the note count the skipped rows, as those writers meant.
*/
#include <cstdint>
#include <cstring>

#include "analysis.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/class_desc.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"
#include "plugins/corrcov/corrcov.h"

namespace corrcov {

namespace {

using namespace nbplugin;

constexpr int kMatrixCount = 7;
constexpr int kZeroWords = 6;
constexpr int kStoredDoubles = 3;

/* The matrices in the order of the mask's bits. */
MatrixHandle* MatrixSlot(CorrCovOutcome& o, int bit) {
  MatrixHandle* slots[kMatrixCount] = {&o.pairCounts, &o.correlations, &o.covariances, &o.partials,
                                       &o.tests,      &o.lower,        &o.upper};
  return slots[bit];
}

void FreeOutcome(Handle outcome) { DisposeOutcomeMatrices(outcome); }

const AnalysisClassDesc& ResultDesc() {
  static const AnalysisClassDesc desc = [] {
    AnalysisClassDesc d = DescOfClasses(kAnalysisCode, kResultCode, kDisplayCode, kNameID);
    d.resultsSize = sizeof(CorrCovOutcome);
    d.freeResults = FreeOutcome;
    return d;
  }();
  return desc;
}

OMStatus FlattenResult(FlattenMessage& m) {
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle outcome = ResultOf(data)->results;
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(m.stream, context);
    const UInt8 present = AnalysisResultsShouldFlatten(m.mode) && outcome != nullptr && *outcome != nullptr;
    w.U8(present);
    if (!present) return;
    const CorrCovOutcome o = *OutcomeOf(outcome);
    w.U32(kResultsVersion);
    w.U32(UInt32(kExtFormatDouble));
    w.I16(o.partialStatus);
    w.I16(o.p);
    w.I32(o.n);
    w.I32(o.skipped);
    w.I32(o.determinantDF);
    const double values[kStoredDoubles] = {o.determinant, o.determinantChiSquare, o.determinantProbability};
    context.status = FlattenExtendeds(m.stream, kStoredDoubles, values, false);
    JumpOnStreamError(context);
    CorrCovOutcome copy = o;
    UInt32 mask = 0;
    for (int bit = 0; bit < kMatrixCount; ++bit)
      if (*MatrixSlot(copy, bit) != nullptr) mask |= 1u << bit;
    w.U32(mask);
    w.U32(UInt32(o.missingValues > 0 ? o.missingValues : 0));
    for (int i = 1; i < kZeroWords; ++i) w.U32(0);
    for (int bit = 0; bit < kMatrixCount; ++bit) {
      if ((mask & (1u << bit)) == 0) continue;
      context.status = FlattenMatrix(m.stream, *MatrixSlot(copy, bit), 0);
      JumpOnStreamError(context);
    }
  });
}

/* A stored matrix must be the p x p double matrix the tables expect. */
bool MatrixFits(MatrixHandle m, SInt16 p) {
  if (m == nullptr || GetHandleSize(m) < kMatrixHeaderSize) return false;
  const MatrixHeader& h = *MatHeaderOf(m);
  return h.elementType == kMatExtended && h.rows == UInt32(p) && h.columns == UInt32(p);
}

OMStatus ReadOutcome(ObjectID stream, Handle* out) {
  FailContext context;
  Handle outcome = nullptr;
  const OMStatus status = RunInFailContext(context, [&] {
    BlockReader r(stream, context);
    const UInt8 present = r.U8();
    if (!present) return;
    r.Version({kResultsVersion});
    const ExtFormat format = ExtFormat(r.U32());
    CorrCovOutcome o{};
    o.partialStatus = r.I16();
    o.p = r.I16();
    r.Require(o.p >= 1);
    o.n = r.I32();
    o.skipped = r.I32();
    o.determinantDF = r.I32();
    double values[kStoredDoubles] = {};
    context.status = UnflattenExtendedsGivenType(stream, kStoredDoubles, values, format);
    JumpOnStreamError(context);
    o.determinant = values[0];
    o.determinantChiSquare = values[1];
    o.determinantProbability = values[2];
    const UInt32 mask = r.U32();
    r.Require(mask < (1u << kMatrixCount));
    const UInt32 missingValues = r.U32();
    /* Each skipped row misses at least one value: a smaller count is none. */
    o.missingValues = missingValues >= UInt32(o.skipped) && missingValues <= UInt32(INT32_MAX) ? SInt32(missingValues) : 0;
    for (int i = 1; i < kZeroWords; ++i) (void)r.U32();
    outcome = NiceNewHandleClear(sizeof(CorrCovOutcome));
    if (outcome == nullptr) FailWithStatus(context, memFullErr);
    *OutcomeOf(outcome) = o;
    for (int bit = 0; bit < kMatrixCount; ++bit) {
      if ((mask & (1u << bit)) == 0) continue;
      MatrixHandle matrix = nullptr;
      context.status = UnflattenMatrixGivenType(stream, &matrix, format);
      if (context.status == kOMDone && !MatrixFits(matrix, o.p)) context.status = kAnalysisBadVersion;
      if (context.status != kOMDone) KillMatrix(&matrix);
      JumpOnStreamErrorFreeingResults(context, &outcome, FreeOutcome);
      *MatrixSlot(*OutcomeOf(outcome), bit) = matrix;
    }
  });
  if (status != kOMDone && outcome != nullptr) {
    FreeOutcome(outcome);
    DisposeHandle(outcome);
    outcome = nullptr;
  }
  *out = outcome;
  return status;
}

OMStatus UnflattenResult(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle data = m.data;
  if (m.merge != 0 || m.spare != 0) {
    /* Written on another kind of machine: the result computes again. */
    if (ValidResult(data)) ResultOf(data)->status = kAnalysisNoResults;
    return kOMDone;
  }
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  Handle outcome = nullptr;
  status = ReadOutcome(m.stream, &outcome);
  if (status != kOMDone) return DropUnmadeResult(m, status);
  if (outcome != nullptr) ResultOf(data)->results = outcome;
  return kOMDone;
}

/* 1058 kind 3: a new confidence level; only the limits go. */
OMStatus Resync(ResultResynchroniseMessage& m) {
  Handle data = m.header.data;
  if (m.kind != kUpdateNewParameters) return kOMDone;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  Handle outcome = ResultOf(data)->results;
  if (outcome == nullptr) return kOMDone;
  OMImChanging(m.header.target, kChangeSavedOnly);
  KillMatrix(&OutcomeOf(outcome)->lower);
  KillMatrix(&OutcomeOf(outcome)->upper);
  return kOMDone;
}

}  // namespace

OMStatus ResultDispatch(OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return FlattenResult(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenResult(OMArgs<UnflattenMessage>(m));
    case kResultCompute: return ComputeWithLentResults(OMArgs<ResultComputeMessage>(m), Calculate);
    case kResultResynchronise: return Resync(OMArgs<ResultResynchroniseMessage>(m));
    default: return DispatchResult(ResultDesc(), m);
  }
}

}  // namespace corrcov
