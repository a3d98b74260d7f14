/*
** TLogisticRegrResult keeps a logistic result record, frees it, stores it
** with the view and answers parameter changes; TLRegResultCalc, reached by
** overriding the compute message, holds only the calculation.
**
** Stored form of the results, after the parent's block: a byte saying
** whether results follow, a 58-byte head (tag 0x00010001, the stored type
** of doubles and matrices, the two statuses, one byte per part present,
** 40 zero bytes), then the parts present in a fixed order. A record of a
** fit that did not converge is stored with its history alone. The reader
** checks every count against the bytes left and every label count against
** its matrix before it keeps anything; a block that disagrees is refused
** with 7 and nothing of it is kept.
*/
#include <cstring>

#include "analysis_display.h"
#include "data_access.h"
#include "logregress_model.h"
#include "logregress_results.h"
#include "logregress_classes.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "plugins/common/object_blocks.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"

namespace logregress {

using namespace nbplugin;

namespace {

// The writer puts this tag first and the reader hands the same constant to its version check, so a
// change here alters both sides together.
constexpr UInt32 kResultsVersion = 0x00010001;
// These bytes complete the head: 4 for the tag, 4 for the format, 2 for each status, 6 part bytes
// and 40 here make 58. The reader takes them off the stream without looking at their values.
constexpr UInt32 kReservedHeadBytes = 40;
// Must equal the number of names in the enum below and of handles in the writer's parts array; the
// reader sizes its array of part bytes by it.
constexpr UInt32 kPartCount = 6;
/* The order of the parts in the stored form and of their head bytes. */
enum : UInt32 { kPartSummary, kPartHistory, kPartCoefficients, kPartClassification, kPartModelTests, kPartTests };

// Gives a reference into the block, not a copy, so an assignment through it changes the stored
// record itself.
LogisticResultRecord& Record(Handle h) { return *RecordOf<LogisticResultRecord>(h); }

// Callers carry on without testing anything, so a bad status has to leave through the fail
// context's jump rather than return here.
void Check(FailContext& context, OMStatus status) {
  if (status != kOMDone) FailWithStatus(context, status);
}

/* ---- Writing ---- */

void WriteLabels(BlockWriter& w, Handle labels, SInt32 count) {
  // No count is stored with the labels: the reader takes it from the part's own P field, so count
  // must be that same P. A label takes 8 bytes, 2 + 2 + 4, in the field order that Reader::Labels
  // expects.
  for (SInt32 k = 0; k < count; ++k) {
    const ParameterLabel l = RecordOf<ParameterLabel>(labels)[k];
    w.I16(l.responseLevel);
    w.I16(l.variable);
    w.I32(l.level);
  }
}

// Integers go out through the block writer, doubles and matrices through the stream's flatten
// calls. The stored order is simply the order of the calls, so any reordering here must be matched
// in the Read functions.
struct Writer {
  BlockWriter& w;
  ObjectID stream;
  FailContext& context;
  void Extendeds(std::initializer_list<double> values) {
    // Writes each value in a call of its own, in list order; the reader takes them back with one
    // Extended call per value.
    for (double v : values) Check(context, FlattenExtendeds(stream, 1, &v, false));
  }
  void Matrix(MatrixHandle m) { Check(context, FlattenMatrix(stream, m, 0)); }
};

/* ---- Reading ---- */

Handle NewPart(FailContext& context, Size size) {
  // The block starts cleared, so a part whose reading breaks off half-way holds nil in the handle
  // fields not reached yet, and the clean-up does not meet stray values.
  Handle h = NiceNewHandleClear(size);
  if (h == nullptr) FailWithStatus(context, memFullErr);
  return h;
}

// The format comes from the record's head, not from this build's constant, so doubles and matrices
// are decoded in the type they were stored with.
struct Reader {
  BlockReader& r;
  ObjectID stream;
  FailContext& context;
  ExtFormat format;
  double Extended() {
    double v = 0;
    Check(context, UnflattenExtendedsGivenType(stream, 1, &v, format));
    return v;
  }
  /* A matrix of doubles with the shape expected (-1: any). */
  void Matrix(MatrixHandle* m, SInt64 rows, SInt64 columns) {
    // The matrix lands in the caller's field before its shape is checked. Callers therefore pass a
    // field of a part already hung on the record, so that a refused matrix is freed with it.
    Check(context, UnflattenMatrixGivenType(stream, m, format));
    r.Require(*m != nullptr && MatHeaderOf(*m)->elementType == kMatExtended &&
              MatHeaderOf(*m)->storageKind == kMatFull && (rows < 0 || MatRows(*m) == rows) &&
              (columns < 0 || MatColumns(*m) == columns));
  }
  Handle Labels(SInt32 count) {
    // Comes before the allocation, so a damaged count is refused before it can ask for a huge
    // block.
    r.NeedElements(count, sizeof(ParameterLabel));
    // Room for at least one label is requested, then the handle is cut to the exact size: a count
    // of 0 allocates 8 bytes and shrinks to 0, a count of 3 stays at 24.
    Handle h = NewPart(context, Size(count < 1 ? 1 : count) * Size(sizeof(ParameterLabel)));
    SetHandleSize(h, Size(count) * Size(sizeof(ParameterLabel)));
    // Until it is returned, the handle belongs to no record, so the clean-up in ReadResultRecord
    // cannot reach it; a failed read has to free it here before passing the jump on.
    try {
      for (SInt32 k = 0; k < count; ++k) {
        ParameterLabel l{};
        l.responseLevel = r.I16();
        l.variable = r.I16();
        l.level = r.I32();
        RecordOf<ParameterLabel>(h)[k] = l;
      }
    } catch (const FailJump&) {
      DisposeHandle(h);
      throw;
    }
    return h;
  }
};

// Like the other part readers, hangs the empty part on the record first, fills a local copy in the
// writer's order and stores that copy whole at the end.
void ReadSummary(Reader& in, Handle* part) {
  *part = NewPart(in.context, sizeof(LogisticSummary));
  LogisticSummary s{};
  s.logLikelihood = in.Extended();
  s.ll0 = in.Extended();
  s.rhoSquared = in.Extended();
  s.rowsUsed = in.r.I32();
  s.rowsMissing = in.r.I32();
  s.levels = in.r.I32();
  s.parameters = in.r.I32();
  s.valid = in.r.I16();
  *RecordOf<LogisticSummary>(*part) = s;
}

void ReadHistory(Reader& in, Handle* part) {
  *part = NewPart(in.context, sizeof(IterationHistory));
  IterationHistory h{};
  h.columns = in.r.I32();
  h.capacity = in.r.I32();
  h.P = in.r.I32();
  // Columns in use may be fewer than the columns allocated but not more. P is checked here too,
  // because the matrix shape and the label count below depend on it.
  in.r.Require(h.P >= 0 && h.columns >= 0 && h.columns <= h.capacity);
  // Read straight into the part, not into the local copy, so that a later failure still finds the
  // matrix to free. With P = 3 and a capacity of 20 it must be 4 by 20.
  in.Matrix(&RecordOf<IterationHistory>(*part)->matrix, SInt64(h.P) + 1, h.capacity);
  // Without this the assignment of the whole struct below would overwrite the part's matrix handle
  // with the local nil.
  h.matrix = RecordOf<IterationHistory>(*part)->matrix;
  h.valid = in.r.I16();
  *RecordOf<IterationHistory>(*part) = h;
  // Set after the struct assignment, which would otherwise replace the labels with the local
  // copy's nil.
  RecordOf<IterationHistory>(*part)->labels = in.Labels(h.P);
}

void ReadCoefficients(Reader& in, Handle* part) {
  *part = NewPart(in.context, sizeof(LogisticCoefTable));
  LogisticCoefTable t{};
  t.P = in.r.I32();
  in.r.Require(t.P >= 0);
  in.Matrix(&RecordOf<LogisticCoefTable>(*part)->matrix, t.P, kCoefColumns);
  // Taken over for the same reason as in ReadHistory: the local copy is about to replace the whole
  // part.
  t.matrix = RecordOf<LogisticCoefTable>(*part)->matrix;
  t.confidenceLevel = in.Extended();
  t.valid = in.r.I16();
  *RecordOf<LogisticCoefTable>(*part) = t;
  RecordOf<LogisticCoefTable>(*part)->labels = in.Labels(t.P);
}

void ReadClassification(Reader& in, Handle* part) {
  *part = NewPart(in.context, sizeof(ClassificationTable));
  ClassificationTable t{};
  t.L = in.r.I32();
  in.r.Require(t.L >= 0);
  t.overallPercent = in.Extended();
  // One column more than rows: with L = 3 the matrix must be 3 by 4.
  in.Matrix(&RecordOf<ClassificationTable>(*part)->matrix, t.L, SInt64(t.L) + 1);
  t.matrix = RecordOf<ClassificationTable>(*part)->matrix;
  t.valid = in.r.I16();
  *RecordOf<ClassificationTable>(*part) = t;
}

void ReadModelTests(Reader& in, Handle* part) {
  *part = NewPart(in.context, sizeof(LogisticModelTests));
  LogisticModelTests t{};
  for (auto& test : t.tests) {
    test.chiSquare = in.Extended();
    test.p = in.Extended();
  }
  // The degrees of freedom follow as a group after all the chi-square and p pairs, as the writer
  // puts them, so this cannot be merged into the loop above.
  for (auto& test : t.tests) test.df = in.r.I32();
  t.valid = in.r.I16();
  *RecordOf<LogisticModelTests>(*part) = t;
}

void ReadTests(Reader& in, Handle* part) {
  *part = NewPart(in.context, sizeof(PredictorTests));
  PredictorTests t{};
  t.m = in.r.I32();
  in.r.Require(t.m >= 0);
  in.Matrix(&RecordOf<PredictorTests>(*part)->matrix, t.m, 3);
  t.matrix = RecordOf<PredictorTests>(*part)->matrix;
  t.valid = in.r.I16();
  *RecordOf<PredictorTests>(*part) = t;
  // Each predictor number takes two bytes; the count is held against what is left in the stream
  // before memory is requested for it.
  in.r.NeedElements(t.m, 2);
  Handle numbers = NewPart(in.context, Size(t.m < 1 ? 1 : t.m) * 2);
  SetHandleSize(numbers, Size(t.m) * 2);
  // Hung on the part before it is filled, so a failed read in the loop needs no clean-up of its
  // own, unlike Labels.
  RecordOf<PredictorTests>(*part)->numbers = numbers;
  for (SInt32 k = 0; k < t.m; ++k) RecordOf<SInt16>(numbers)[k] = in.r.I16();
}

/* ---- Messages ---- */

OMStatus Flatten(FlattenMessage& m) {
  Handle data = m.header.data;
  return FlattenAfterParent(m, ValidResult(data), kAnalysisBadRep, 0, [&](BlockWriter& w, FailContext& context) {
    Handle record = ResultOf(data)->results;
    // Without a valid record, or in a mode that leaves results out, the single byte 0 is written
    // and the reader then makes no record.
    const bool present = record != nullptr && ValidHandle(record) && AnalysisResultsShouldFlatten(m.mode);
    w.U8(present ? 1 : 0);
    if (present) WriteResultRecord(w, m.stream, context, record);
  });
}

OMStatus Unflatten(UnflattenMessage& m) {
  // The parent's block comes first in the stream, so it must be read before this class's byte; the
  // result's data is looked at only afterwards.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle data = m.data;
  if (!ValidResult(data)) return kAnalysisBadRep;
  FailContext context;
  Handle record = nullptr;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    if (r.U8() != 0) record = ReadResultRecord(r, m.stream);
  });
  // The record is still nil here: ReadResultRecord frees what it had built before it jumps, so
  // only the result object itself remains to be dropped.
  if (status != kOMDone) {
    return DropUnmadeResult(m, status, DisposeResultParts);
  }
  if (record != nullptr && (m.merge != 0 || m.spare != 0)) {
    /* Results read for a merge are not kept: the analysis computes again. */
    DisposeResultParts(record);
    DisposeAndClear(&record);
    // Marks the result as having none, since its record has just been discarded.
    ResultOf(data)->status = kNoResults;
  }
  if (record != nullptr) ResultOf(data)->results = record;
  return kOMDone;
}

// Answers a change of parameters without a new fit: at most the confidence limits are worked out
// again from the coefficients already held. Other kinds of update are accepted and ignored.
OMStatus Resync(ResultResynchroniseMessage& m) {
  Handle data = m.header.data;
  if (m.kind != kUpdateNewParameters) return kOMDone;
  if (!ValidResult(data)) return kAnalysisBadRep;
  Handle record = ResultOf(data)->results;
  if (record == nullptr) return kOMDone;
  // The change is announced before anything is modified, and a refusal leaves the table as it was.
  const OMStatus status = OMImChanging(m.header.target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  if (m.argument == 0) return kOMDone;
  SettingsChange change;
  // The argument carries the address of the settings change as a number; zero, meaning no details,
  // has returned above.
  std::memcpy(&change, reinterpret_cast<const void*>(m.argument), sizeof change);
  Handle coefficients = Record(record).coefficients;
  if (change.levelChanged && coefficients != nullptr) ComputeConfidenceLimits(coefficients, change.confidenceLevel);
  return kOMDone;
}

/* ---- The calculation ---- */

SInt16 LoadFromAccess(LogisticData* data, void* context) {
  // The untyped context is the access method that ComputeLogistic passes along with this function.
  return LoadLogisticData(data, static_cast<AccessMethod>(context));
}

OMStatus ComputeLogistic(Handle rep, Handle refreshFlags) {
  if (!ValidRep(rep)) return kAnalysisBadRep;
  UInt8 flags[2] = {0, 0};
  // Cleared before the run so that flags of an earlier calculation do not survive; the new ones
  // are copied in after it. A handle shorter than two bytes is left alone both times.
  if (refreshFlags != nullptr && GetHandleSize(refreshFlags) >= 2) std::memset(*refreshFlags, 0, 2);
  const bool testsWanted = DisplayIsRequested(&RepOf(rep)->requests, kTestsDisplay);
  // These defaults hold only when the rep has no parameters block.
  CalculationSettings settings{kDefaultConfidenceLevel, kDefaultIterationLimit};
  if (RepOf(rep)->parameters != nullptr) {
    settings.confidenceLevel = SettingsOf(RepOf(rep)->parameters)->confidenceLevel;
    settings.iterationLimit = SettingsOf(RepOf(rep)->parameters)->iterationLimit;
  }
  // The calculation gets the address of this local and may replace the handle, so the rep's field
  // is written back from it afterwards, whatever the status.
  Handle slot = RepOf(rep)->lentResults;
  const OMStatus status =
      RunLogisticCalculation(LoadFromAccess, RepOf(rep)->accessMethod, &slot, settings, testsWanted, flags);
  ClaimKeptLogisticBlocks(rep);
  RepOf(rep)->lentResults = slot;
  if (refreshFlags != nullptr && GetHandleSize(refreshFlags) >= 2) std::memcpy(*refreshFlags, flags, 2);
  return status;
}

OMStatus Compute(ResultComputeMessage& m) {
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisBadRep;
  OMStatus status = OMImChanging(m.header.target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  Handle rep = m.rep;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  // The old record is lent to the rep for the run and the result's own field is emptied, so the
  // two never both hold it once the loan is made. After the run the handle, possibly a different
  // one, moves back and the rep's field is cleared.
  RepOf(rep)->lentResults = ResultOf(data)->results;
  ResultOf(data)->results = nullptr;
  status = ComputeLogistic(rep, ResultOf(data)->privateData);
  ResultOf(data)->status = status;
  // A failed calculation is reported through this field and the result's status; the message
  // itself still answers kOMDone, except after a user stop.
  m.status = status;
  ResultOf(data)->results = RepOf(rep)->lentResults;
  RepOf(rep)->lentResults = nullptr;
  /* A user stop is the framework's cue to stop the other results. */
  return status == kAnalysisStopped ? kAnalysisStopped : kOMDone;
}

}  // namespace

void WriteResultRecord(BlockWriter& w, ObjectID stream, FailContext& context, Handle record) {
  const LogisticResultRecord r = Record(record);
  // Must follow the order of the part enum, because the reader uses those names to index the
  // presence bytes written from this array.
  const Handle parts[kPartCount] = {r.summary, r.history, r.coefficients, r.classification, r.modelTests, r.tests};
  w.U32(kResultsVersion);
  w.U32(UInt32(kStoredDoubleFormat));
  w.I16(r.status);
  w.I16(r.testsStatus);
  for (Handle part : parts) w.U8(part != nullptr ? 1 : 0);
  const UInt8 reserved[kReservedHeadBytes] = {};
  w.Bytes(reserved, kReservedHeadBytes);
  Writer out{w, stream, context};
  if (r.summary != nullptr) {
    const LogisticSummary s = *RecordOf<LogisticSummary>(r.summary);
    out.Extendeds({s.logLikelihood, s.ll0, s.rhoSquared});
    w.I32(s.rowsUsed);
    w.I32(s.rowsMissing);
    w.I32(s.levels);
    w.I32(s.parameters);
    w.I16(s.valid);
  }
  if (r.history != nullptr) {
    const IterationHistory h = *RecordOf<IterationHistory>(r.history);
    w.I32(h.columns);
    w.I32(h.capacity);
    w.I32(h.P);
    out.Matrix(h.matrix);
    w.I16(h.valid);
    WriteLabels(w, h.labels, h.P);
  }
  if (r.coefficients != nullptr) {
    const LogisticCoefTable t = *RecordOf<LogisticCoefTable>(r.coefficients);
    w.I32(t.P);
    out.Matrix(t.matrix);
    out.Extendeds({t.confidenceLevel});
    w.I16(t.valid);
    WriteLabels(w, t.labels, t.P);
  }
  if (r.classification != nullptr) {
    const ClassificationTable t = *RecordOf<ClassificationTable>(r.classification);
    w.I32(t.L);
    out.Extendeds({t.overallPercent});
    out.Matrix(t.matrix);
    w.I16(t.valid);
  }
  if (r.modelTests != nullptr) {
    const LogisticModelTests t = *RecordOf<LogisticModelTests>(r.modelTests);
    // All three pairs go out before the first degree of freedom; ReadModelTests relies on this
    // grouping.
    out.Extendeds({t.tests[0].chiSquare, t.tests[0].p, t.tests[1].chiSquare, t.tests[1].p, t.tests[2].chiSquare,
                   t.tests[2].p});
    for (const auto& test : t.tests) w.I32(test.df);
    w.I16(t.valid);
  }
  if (r.tests != nullptr) {
    const PredictorTests t = *RecordOf<PredictorTests>(r.tests);
    w.I32(t.m);
    out.Matrix(t.matrix);
    w.I16(t.valid);
    for (SInt32 k = 0; k < t.m; ++k) w.I16(RecordOf<SInt16>(t.numbers)[k]);
  }
}

Handle ReadResultRecord(BlockReader& r, ObjectID stream) {
  FailContext& context = r.Context();
  r.Version({kResultsVersion});
  const ExtFormat format = ExtFormat(r.I32());
  Handle record = NewPart(context, sizeof(LogisticResultRecord));
  try {
    Record(record).status = r.I16();
    Record(record).testsStatus = r.I16();
    UInt8 present[kPartCount];
    // Any value other than zero counts as present.
    for (auto& p : present) p = r.U8();
    UInt8 reserved[kReservedHeadBytes];
    r.Bytes(reserved, kReservedHeadBytes);
    Reader in{r, stream, context, format};
    /* Each part is hung on the record as soon as it is made, so a failure
       part-way frees it with the rest. */
    if (present[kPartSummary]) ReadSummary(in, &Record(record).summary);
    if (present[kPartHistory]) ReadHistory(in, &Record(record).history);
    if (present[kPartCoefficients]) ReadCoefficients(in, &Record(record).coefficients);
    if (present[kPartClassification]) ReadClassification(in, &Record(record).classification);
    if (present[kPartModelTests]) ReadModelTests(in, &Record(record).modelTests);
    if (present[kPartTests]) ReadTests(in, &Record(record).tests);
  } catch (const FailJump&) {
    // The parts go first, since they can be reached only through the record; the jump is then
    // passed on so that the caller's fail context receives the status.
    DisposeResultParts(record);
    DisposeHandle(record);
    throw;
  }
  return record;
}

OMStatus TLogisticRegrResult(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMDispose:
      if (!ValidResult(m->data)) return kAnalysisBadRep;
      // Done before the parent handles the message, while the record leading to the parts can
      // still be reached.
      if (ResultOf(m->data)->results != nullptr) DisposeResultParts(ResultOf(m->data)->results);
      return OMInheritMessage(m);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(m));
    case kOMClassNotice: return kAnalysisNotAnswered;
    // Hands the message to the class named by kCalcCode, whose Compute does the work; this class
    // has no calculation of its own.
    case kResultCompute: return OMOverride(m, OMLookupClassName(kCalcCode));
    case kResultResynchronise: return Resync(OMArgs<ResultResynchroniseMessage>(m));
    default: return DispatchResult(kLogisticDesc, m);
  }
}

// Beyond class set-up and disposal it answers the compute message alone and reports everything
// else as not answered.
OMStatus TLRegResultCalc(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kResultCompute: return Compute(OMArgs<ResultComputeMessage>(m));
    default: return kAnalysisNotAnswered;
  }
}

}  // namespace logregress
