/*
** TContTableResult: runs the contingency table calculation on its outcome,
** drops it, blanks the Fisher probability when the test is turned off, and
** writes the outcome into a document and reads it back.
**
** Stored form after the framework's result block (processor byte order):
** a present byte; a 52-byte head (version, float format 2, the four flag
** bytes, which of the three records follow, the element counts of the
** expected counts, residuals and contributions, zeros); the count table;
** the records present, each followed by 16 zero bytes; the arrays present.
** The reader checks the table's extents and every array's count against
** r x c before it keeps anything: the display walks them by those extents.
*/
#include <cmath>
#include <cstring>

#include "analysis.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/class_desc.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"
#include "plugins/crosstab/crosstab.h"

namespace crosstab {

namespace {

using namespace nbplugin;

// Computes, stores and restores the outcome of the contingency table behind ResultDispatch. A
// compute message runs Calculate through the framework, which lends it the results. FlattenResult
// and ReadOutcome are a pair: they must handle the same fields in the same order, after the
// inherited message has dealt with the framework's own block. ReadOutcome builds a separate
// outcome and frees it whole on failure, so UnflattenResult attaches nothing half read. Resync
// changes one stored value in place.
constexpr UInt32 kRecordPadBytes = 16;
constexpr UInt32 kHeadZeroBytes = 24;
constexpr UInt32 kTwoWayDoubles = 6, kTwoByTwoDoubles = 3;

// Disposes what the outcome holds but not the outcome's own block; ReadOutcome disposes that
// itself after calling this.
void FreeOutcome(Handle outcome) { DisposeOutcomeParts(outcome); }

const AnalysisClassDesc& ResultDesc() {
  static const AnalysisClassDesc desc = [] {
    AnalysisClassDesc d = DescOfClasses(kAnalysisCode, kResultCode, kDisplayCode, kNameID);
    d.resultsSize = sizeof(CrossTabOutcome);
    d.freeResults = FreeOutcome;
    return d;
  }();
  return desc;
}

// An array of doubles has 8 bytes an element, so 48 bytes give 6. An absent array gives 0, which
// the reader takes as nothing to read.
UInt32 Elements(Handle h) { return h == nullptr ? 0 : UInt32(GetHandleSize(h) / 8); }

void Pad(BlockWriter& w) {
  const UInt8 zeros[kRecordPadBytes] = {};
  w.Bytes(zeros, sizeof zeros);
}

OMStatus FlattenResult(FlattenMessage& m) {
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  // The inherited part goes first because UnflattenResult also inherits before it reads; swapping
  // either one would put reader and writer out of step.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle outcome = ResultOf(data)->results;
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(m.stream, context);
    const UInt8 present = AnalysisResultsShouldFlatten(m.mode) && outcome != nullptr && *outcome != nullptr &&
                          OutcomeOf(outcome)->counts.cells != nullptr;
    w.U8(present);
    if (!present) return;
    // A copy of the struct keeps the part handles at hand even if the outcome's block moves during
    // the writing.
    CrossTabOutcome o = *OutcomeOf(outcome);
    w.U32(kResultsVersion);
    w.U32(UInt32(kExtFormatDouble));
    // Bytes 0 to 3 are the outcome's flags and 4 to 6 tell which records follow. The reader tests
    // byte 4 + k for record k, so the order here must be the order of writing below.
    const UInt8 flags[8] = {o.negative, o.zeroExpected, o.twoWay, o.twoByTwo,
                            UInt8(o.summary != nullptr), UInt8(o.twoWayRecord != nullptr),
                            UInt8(o.twoByTwoRecord != nullptr), 0};
    w.Bytes(flags, sizeof flags);
    w.I32(SInt32(Elements(o.expected)));
    w.I32(SInt32(Elements(o.residuals)));
    w.I32(SInt32(Elements(o.contributions)));
    // Brings the head to its full size: 4 + 4 + 8 + 12 + 24 = 52 bytes.
    const UInt8 zeros[kHeadZeroBytes] = {};
    w.Bytes(zeros, sizeof zeros);
    context.status = FlattenNDimArray(m.stream, &o.counts, nullptr);
    JumpOnStreamError(context);
    if (o.summary != nullptr) {
      const Summary s = *reinterpret_cast<const Summary*>(*o.summary);
      w.I32(s.skipped);
      w.I32(s.df);
      Pad(w);
    }
    if (o.twoWayRecord != nullptr) {
      const TwoWay t = *reinterpret_cast<const TwoWay*>(*o.twoWayRecord);
      // The reader copies these doubles straight into the record, so they must be listed in the
      // order of the fields in TwoWay.
      const double v[kTwoWayDoubles] = {t.chiSquare, t.chiSquareP, t.gSquare, t.gSquareP, t.contingency, t.cramerV};
      context.status = FlattenExtendeds(m.stream, kTwoWayDoubles, v, false);
      JumpOnStreamError(context);
      Pad(w);
    }
    if (o.twoByTwoRecord != nullptr) {
      const TwoByTwo t = *reinterpret_cast<const TwoByTwo*>(*o.twoByTwoRecord);
      const double v[kTwoByTwoDoubles] = {t.corrected, t.correctedP, t.fisherP};
      context.status = FlattenExtendeds(m.stream, kTwoByTwoDoubles, v, false);
      JumpOnStreamError(context);
      Pad(w);
    }
    // The same order as the three element counts in the head; a null array was counted as 0 there
    // and writes nothing here.
    for (Handle h : {o.expected, o.residuals, o.contributions}) {
      if (h == nullptr) continue;
      context.status = FlattenExtendedArray(m.stream, Elements(h), h, false);
      JumpOnStreamError(context);
    }
  });
}

/* The table must be the two-way i32 array the display walks. */
bool TableFits(const NDimArray& a) {
  if (a.dimensionCount != 2 || a.cells == nullptr || a.levelCounts == nullptr || a.strides == nullptr) return false;
  const SInt32 r = RowsOf(a), c = ColumnsOf(a);
  const SInt32* stride = reinterpret_cast<const SInt32*>(*a.strides);
  // Index 0 holds the totals, so a row has c + 1 cells and there are r + 1 rows. For 2 x 3 the
  // strides must be 4 and 16, and the cells take at least 3 x 4 x 4 = 48 bytes.
  return r >= 1 && c >= 1 && stride[1] == SInt32(sizeof(SInt32)) && stride[0] == SInt32(sizeof(SInt32)) * (c + 1) &&
         GetHandleSize(a.cells) >= Size(r + 1) * (c + 1) * Size(sizeof(SInt32));
}

OMStatus ReadOutcome(ObjectID stream, Handle* out, bool* old) {
  FailContext context;
  // Declared outside the fail context so that the cleanup after it can still reach a partly filled
  // outcome.
  Handle outcome = nullptr;
  *old = false;
  const OMStatus status = RunInFailContext(context, [&] {
    BlockReader r(stream, context);
    // A result stored without an outcome ends here: the status is good and the outcome stays null.
    if (!r.U8()) return;
    const UInt32 version = r.Version({kResultsOldVersion, kResultsVersion});
    const ExtFormat format = ExtFormat(r.U32());
    UInt8 flags[8];
    r.Bytes(flags, sizeof flags);
    SInt32 counts[3];
    for (SInt32& n : counts) {
      n = r.I32();
      // A negative count is refused here, before the counts are compared as unsigned numbers
      // further down.
      r.Require(n >= 0);
    }
    UInt8 zeros[kHeadZeroBytes];
    r.Bytes(zeros, sizeof zeros);
    // Of the old version only the head is read; the caller then marks the result as having no
    // results, so that it is calculated again.
    if (version == kResultsOldVersion) {
      *old = true;
      return;
    }
    outcome = NiceNewHandleClear(sizeof(CrossTabOutcome));
    if (outcome == nullptr) FailWithStatus(context, memFullErr);
    OutcomeOf(outcome)->negative = flags[0];
    OutcomeOf(outcome)->zeroExpected = flags[1];
    OutcomeOf(outcome)->twoWay = flags[2];
    OutcomeOf(outcome)->twoByTwo = flags[3];
    NDimArray table{};
    context.status = UnflattenNDimArray(stream, &table, sizeof(SInt32), nullptr);
    if (context.status == kOMDone && !TableFits(table)) context.status = kAnalysisBadVersion;
    // The table is not yet part of the outcome, so FreeOutcome would miss it and it has to be
    // disposed here. It is attached only after it has passed TableFits.
    if (context.status != kOMDone) DiposeNDimArray(&table, nullptr);
    JumpOnStreamErrorFreeingResults(context, &outcome, FreeOutcome);
    OutcomeOf(outcome)->counts = table;
    const UInt32 cells = UInt32(RowsOf(table) * ColumnsOf(table));
    const bool twoByTwo = RowsOf(table) == 2 && ColumnsOf(table) == 2;
    // The flag makes the display show the two by two rows and labels, so it must agree with the
    // extents just read.
    if (flags[3] && !twoByTwo) FailWithStatus(context, kAnalysisBadVersion);
    const Size sizes[3] = {sizeof(Summary), sizeof(TwoWay), sizeof(TwoByTwo)};
    /* Slots are taken afresh after each allocation, which may move the
       outcome's block. */
    auto record = [&](int k) -> Handle& {
      CrossTabOutcome& o = *OutcomeOf(outcome);
      return k == 0 ? o.summary : k == 1 ? o.twoWayRecord : o.twoByTwoRecord;
    };
    auto array = [&](int k) -> Handle& {
      CrossTabOutcome& o = *OutcomeOf(outcome);
      return k == 0 ? o.expected : k == 1 ? o.residuals : o.contributions;
    };
    for (int k = 0; k < 3; ++k) {
      if (!flags[4 + k]) continue;
      if (k == 2 && !twoByTwo) FailWithStatus(context, kAnalysisBadVersion);
      Handle h = NiceNewHandleClear(sizes[k]);
      if (h == nullptr) FailWithStatus(context, memFullErr);
      // The record is attached before its values are read, so that a failure in the stream frees
      // it along with the outcome.
      record(k) = h;
      if (k == 0) {
        Summary s{};
        s.skipped = r.I32();
        s.df = r.I32();
        *reinterpret_cast<Summary*>(*record(k)) = s;
      } else {
        // Sized for the larger record; the two by two record uses the first three elements.
        double v[kTwoWayDoubles] = {};
        const UInt32 n = k == 1 ? kTwoWayDoubles : kTwoByTwoDoubles;
        context.status = UnflattenExtendedsGivenType(stream, n, v, format);
        JumpOnStreamError(context);
        std::memcpy(*record(k), v, n * sizeof(double));
      }
      UInt8 pad[kRecordPadBytes];
      r.Bytes(pad, sizeof pad);
    }
    for (int k = 0; k < 3; ++k) {
      if (counts[k] == 0) continue;
      // A full array has one value for each inner cell, so a 2 x 3 table needs 6. The display
      // indexes by the table's extents, and a shorter array would be read past its end.
      if (UInt32(counts[k]) != cells) FailWithStatus(context, kAnalysisBadVersion);
      Handle values = nullptr;
      context.status = UnflattenExtendedArrayGivenType(stream, UInt32(counts[k]), &values, format);
      JumpOnStreamError(context);
      array(k) = values;
    }
  });
  // Parts first, then the block that holds their handles; the other order would lose them.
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
    /* Written on another kind of machine: the table is counted again. */
    if (ValidResult(data)) ResultOf(data)->status = kAnalysisNoResults;
    return kOMDone;
  }
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  Handle outcome = nullptr;
  bool old = false;
  status = ReadOutcome(m.stream, &outcome, &old);
  if (status != kOMDone) return DropUnmadeResult(m, status);
  if (old) ResultOf(data)->status = kAnalysisNoResults;
  // With nothing stored, the results field is left alone and not overwritten with null.
  if (outcome != nullptr) ResultOf(data)->results = outcome;
  return kOMDone;
}

/* 1058 kind 3: the Fisher test was turned off. */
OMStatus Resync(ResultResynchroniseMessage& m) {
  if (m.kind != kUpdateNewParameters) return kOMDone;
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  Handle outcome = ResultOf(data)->results;
  // Only a two by two outcome has a Fisher probability, so without that record there is nothing to
  // blank.
  if (outcome == nullptr || OutcomeOf(outcome)->twoByTwoRecord == nullptr) return kOMDone;
  OMImChanging(m.header.target, kChangeSavedOnly);
  // The other statistics stay as calculated, so turning the test off needs no new calculation.
  reinterpret_cast<TwoByTwo*>(*OutcomeOf(outcome)->twoByTwoRecord)->fisherP = ReturnMissingExtended();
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

}  // namespace crosstab
