/*
** The stored form of a result's RegrResults: a presence byte, a 56-byte
** header, the moments, then one record per step (a 58-byte step header,
** its statistics, coefficient records by kind and the per-row arrays it
** holds). Numbers are little-endian doubles on writing and are read in
** the number format the header names.
*/
#include <cstring>

#include "memory_wrappers.h"
#include "om_flatten.h"
#include "plugins/common/fail_context.h"
#include "plugins/common/stored_blocks.h"
#include "plugins/regress/regress_engine.h"
#include "platform/memory/memory.h"

namespace regress {

using namespace nbplugin;

namespace {

constexpr UInt32 kResultsVersion = 0x00010002;
constexpr UInt32 kOldResultsVersion = 0x00010001;
// The fields before the padding take 32 bytes (4 + 4 + 3 x 2 + 3 x 4 + 2 x 2 + 2), so 24 zeros
// bring the header to 56. A new field must come out of this count, or all that follows shifts.
constexpr UInt32 kResultsReserved = 24;
// Here the fields take 25 bytes: six 16-bit numbers, two 32-bit lengths and five flags. With 33
// more that makes 58, the figure UnflattenRegrResults passes to NeedElements.
constexpr UInt32 kStepReserved = 33;
constexpr int kArrays = 5;

UInt32 Length(Handle h) { return h == nullptr ? 0 : UInt32(GetHandleSize(h) / Size(sizeof(double))); }

// The index, 0 to 4, is part of the stored layout: flags and array data go out in this order.
// Arrays 0 to 2 share the length m and arrays 3 and 4 the length v, hence the tests on a < 3.
Handle* StepArray(RegrStep& step, int which) {
  Handle* arrays[kArrays] = {&step.residuals, &step.predicted, &step.predictedMissing, &step.dependentValues,
                             &step.independentValues};
  return arrays[which];
}

void Zeros(BlockWriter& w, UInt32 count) {
  for (UInt32 i = 0; i < count; ++i) w.U8(0);
}

// The step comes in as a copy, so its fields stay put even if the block of steps moves during
// writing. The lengths are checked before the step's first byte; a bad coefficient kind is found
// later, with part of the step already written.
void WriteStep(BlockWriter& w, FailContext& context, RegrStep step, SInt16 p) {
  const UInt32 c = step.coefficients == nullptr ? 0 : UInt32(GetHandleSize(step.coefficients) / Size(sizeof(RegrCoef)));
  /* A record of more or fewer terms could not be read back. */
  if (c != 0 && c != UInt32(p) + 1) FailWithStatus(context, kAnalysisNotAnswered);
  // The first non-zero length among arrays 0 to 2 becomes m, so an absent residuals array does not
  // hide the others: lengths 0, 120, 120 give 120.
  UInt32 m = 0, v = 0;
  for (int a = 0; a < 3 && m == 0; ++a) m = Length(*StepArray(step, a));
  v = step.dependentValues != nullptr ? Length(step.dependentValues) : Length(step.independentValues);
  /* The arrays that share a length must have it, or the writer would read
     past the shorter one. */
  for (int a = 0; a < kArrays; ++a) {
    Handle h = *StepArray(step, a);
    if (h != nullptr && Length(h) != (a < 3 ? m : v)) FailWithStatus(context, kAnalysisNotAnswered);
  }
  w.U16(step.status);
  w.I16(step.entered);
  w.I16(step.removed);
  w.I16(step.inModel);
  w.I16(step.notInModel);
  w.I16(SInt16(c));
  w.U32(m);
  w.U32(v);
  for (int a = 0; a < kArrays; ++a) w.U8(*StepArray(step, a) != nullptr ? 1 : 0);
  Zeros(w, kStepReserved);

  w.I32(step.rowsUsed);
  w.I32(step.rowsMissing);
  for (double x : {step.r, step.rSquared, step.adjustedRSquared, step.rmsResidual}) w.F64(x);
  for (const FRecord& f : step.anova) {
    w.U32(f.state);
    w.I32(f.degreesOfFreedom);
    for (double x : {f.sumOfSquares, f.meanSquare, f.f, f.pValue}) w.F64(x);
  }
  w.U32(step.nonNegativeCount);
  w.U32(step.negativeCount);
  for (double x : {step.successiveDifferences, step.durbinWatson, step.autocorrelation}) w.F64(x);
  // Record 0 is the intercept, records 1 to p the terms. The kind goes first because it decides
  // the size: 20 bytes for kCoefOut, 64 for kCoefIn, 36 for the other kinds. ReadStep branches on
  // the same tests, so the two must change together.
  for (UInt32 k = 0; k < c; ++k) {
    const RegrCoef r = CoefsOf(step.coefficients)[k];
    if (r.kind > kCoefForced) FailWithStatus(context, kAnalysisNotAnswered);
    w.U32(r.kind);
    if (r.kind != kCoefOut) {
      for (double x : {r.coefficient, r.standardError, r.standardized}) w.F64(x);
    }
    if (r.kind == kCoefOut) {
      w.F64(r.partialCorrelation);
      w.F64(r.fToEnter);
    } else if (r.kind == kCoefIn) {
      for (double x : {r.t, r.pValue, r.lower, r.upper}) w.F64(x);
      w.U32(r.limitState);
    } else {
      w.F64(r.fToRemove);
    }
  }
  for (int a = 0; a < kArrays; ++a) {
    Handle h = *StepArray(step, a);
    if (h != nullptr) w.Doubles(h, a < 3 ? m : v);
  }
}

/* Reads n numbers stored in `format`. */
void ReadNumbers(BlockReader& r, ObjectID stream, ExtFormat format, double* out, UInt32 n) {
  // Doubles come through the reader; extended numbers are taken from the stream directly, after a
  // check that enough bytes are left: four 80-bit numbers need 40.
  if (format == kExtFormatDouble) {
    for (UInt32 i = 0; i < n; ++i) out[i] = r.F64();
    return;
  }
  r.NeedElements(n, format == kExtFormat80 ? 10 : 12);
  FailContext& context = r.Context();
  context.status = UnflattenExtendedsGivenType(stream, n, out, format);
  JumpOnStreamError(context);
}

// Callers rely on the clearing: handle fields in a new block read as null until filled, so a
// failure halfway leaves nothing undefined to dispose of.
Handle NewCleared(FailContext& context, Size bytes) {
  Handle h = NiceNewHandleClear(bytes);
  if (h == nullptr) FailWithStatus(context, memFullErr);
  return h;
}

void ReadStep(BlockReader& r, ObjectID stream, ExtFormat format, Handle steps, SInt32 s, SInt16 p) {
  FailContext& context = r.Context();
  RegrStep step{};
  step.status = r.U16();
  step.entered = r.I16();
  step.removed = r.I16();
  step.inModel = r.I16();
  step.notInModel = r.I16();
  // The count is signed, and the test below refuses negative values along with wrong ones: with p
  // = 3 it accepts 0 and 4.
  const SInt16 c = r.I16();
  const UInt32 m = r.U32();
  const UInt32 v = r.U32();
  UInt8 present[kArrays];
  for (UInt8& flag : present) flag = r.U8();
  UInt8 reserved[kStepReserved];
  r.Bytes(reserved, kStepReserved);
  /* The coefficients are one per term and the intercept, or none; a
     length belongs to an array that is there. */
  r.Require(c == 0 || c == p + 1);
  // A flag without a length is refused as well as a length without a flag, so an array marked
  // present has at least one number.
  r.Require((m != 0) == (present[0] || present[1] || present[2]));
  r.Require((v != 0) == (present[3] || present[4]));

  step.rowsUsed = r.I32();
  step.rowsMissing = r.I32();
  double four[4];
  ReadNumbers(r, stream, format, four, 4);
  step.r = four[0], step.rSquared = four[1], step.adjustedRSquared = four[2], step.rmsResidual = four[3];
  for (FRecord& f : step.anova) {
    f.state = r.U32();
    f.degreesOfFreedom = r.I32();
    ReadNumbers(r, stream, format, four, 4);
    f.sumOfSquares = four[0], f.meanSquare = four[1], f.f = four[2], f.pValue = four[3];
  }
  step.nonNegativeCount = r.U32();
  step.negativeCount = r.U32();
  ReadNumbers(r, stream, format, four, 3);
  step.successiveDifferences = four[0], step.durbinWatson = four[1], step.autocorrelation = four[2];
  /* From here on the step owns handles: keep it in the array at once so a
     failure frees them with the rest. */
  StepsOf(steps)[s] = step;
  if (c > 0) {
    Handle coefficients = NewCleared(context, Size(c) * Size(sizeof(RegrCoef)));
    // The handle goes into the step before any record is read, so a failure in the loop still
    // finds it there. StepsOf(steps) is evaluated again after the allocation instead of being kept
    // in a pointer.
    StepsOf(steps)[s].coefficients = coefficients;
    for (SInt16 k = 0; k < c; ++k) {
      RegrCoef e{};
      e.kind = r.U32();
      if (e.kind > kCoefForced) FailWithStatus(context, kAnalysisNotAnswered);
      if (e.kind != kCoefOut) {
        ReadNumbers(r, stream, format, four, 3);
        e.coefficient = four[0], e.standardError = four[1], e.standardized = four[2];
      }
      if (e.kind == kCoefOut) {
        ReadNumbers(r, stream, format, four, 2);
        e.partialCorrelation = four[0], e.fToEnter = four[1];
      } else if (e.kind == kCoefIn) {
        ReadNumbers(r, stream, format, four, 4);
        e.t = four[0], e.pValue = four[1], e.lower = four[2], e.upper = four[3];
        e.limitState = r.U32();
      } else {
        ReadNumbers(r, stream, format, four, 1);
        e.fToRemove = four[0];
      }
      // Fields that this kind does not store stay zero from e{}.
      CoefsOf(coefficients)[k] = e;
    }
  }
  for (int a = 0; a < kArrays; ++a) {
    if (!present[a]) continue;
    Handle h = r.Doubles(a < 3 ? m : v, format);
    *StepArray(StepsOf(steps)[s], a) = h;
  }
}

}  // namespace

// Absent results, or a mode that AnalysisResultsShouldFlatten turns down, store a single zero
// byte. Otherwise both handles are checked for size before the header is begun.
OMStatus FlattenRegrResults(Handle results, ObjectID stream, UInt32 mode) {
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(stream, context);
    const bool present = results != nullptr && *results != nullptr && AnalysisResultsShouldFlatten(mode);
    w.U8(present ? 1 : 0);
    if (!present) return;
    const RegrResults h = *ResultsOf(results);
    const bool moments = h.moments != nullptr;
    const bool steps = h.steps != nullptr;
    // The moments are 2 x (termCount + 1) doubles, 8 for three terms. A longer handle is accepted
    // and its tail left out.
    if (moments && Length(h.moments) < UInt32(2 * (h.termCount + 1))) FailWithStatus(context, kAnalysisNotAnswered);
    if (steps && GetHandleSize(h.steps) < Size(h.lastStep + 1) * Size(sizeof(RegrStep)))
      FailWithStatus(context, kAnalysisNotAnswered);
    w.U32(kResultsVersion);
    w.U32(UInt32(kExtFormatDouble));
    w.I16(h.status);
    w.I16(h.stepwiseStatus);
    w.I16(h.termCount);
    w.I32(h.rowsUsed);
    w.I32(h.rowsMissing);
    w.I32(h.lastStep);
    w.I16(h.numberInModel);
    w.I16(h.forcedCount);
    w.U8(moments ? 1 : 0);
    w.U8(steps ? 1 : 0);
    Zeros(w, kResultsReserved);
    if (moments) w.Doubles(h.moments, UInt32(2 * (h.termCount + 1)));
    if (steps) {
      for (SInt32 s = 0; s <= h.lastStep; ++s) WriteStep(w, context, StepsOf(h.steps)[s], h.termCount);
    }
  });
}

// A null *out with kOMDone means that no results were stored or that an old layout was set aside.
// In that last case alone status is written; otherwise it keeps the caller's value.
OMStatus UnflattenRegrResults(Handle* out, AnalysisStatus* status, ObjectID stream, UInt32 mode) {
  *out = nullptr;
  FailContext context;
  Handle results = nullptr;
  const OMStatus outcome = RunInFailContext(context, [&] {
    BlockReader r(stream, context);
    if (r.U8() == 0) return;
    const UInt32 version = r.Version({kResultsVersion, kOldResultsVersion});
    // This returns with the rest of the block unread. In other modes the old version is read by
    // the code below, in the same layout as the new one.
    if (version == kOldResultsVersion && mode == 0) {
      /* Results of the first layout are computed again in a document. */
      *status = kAnalysisNoResults;
      return;
    }
    const UInt32 format = r.U32();
    r.Require(format == kExtFormat80 || format == kExtFormat96 || format == kExtFormatDouble);
    RegrResults h{};
    h.status = r.I16();
    h.stepwiseStatus = r.I16();
    h.termCount = r.I16();
    h.rowsUsed = r.I32();
    h.rowsMissing = r.I32();
    h.lastStep = r.I32();
    h.numberInModel = r.I16();
    h.forcedCount = r.I16();
    const UInt8 moments = r.U8();
    const UInt8 steps = r.U8();
    UInt8 reserved[kResultsReserved];
    r.Bytes(reserved, kResultsReserved);
    r.Require(h.termCount >= 0 && h.lastStep >= 0);
    results = NewCleared(context, sizeof(RegrResults));
    *ResultsOf(results) = h;
    // termCount has 16 bits, so count is at most 2 x 32768 = 65536 and the block stays within 512
    // KB, even though it is made before NeedElements looks at the stream.
    const SInt32 count = 2 * (h.termCount + 1);
    if (moments) {
      Handle m = NewCleared(context, Size(count) * Size(sizeof(double)));
      ResultsOf(results)->moments = m;
      r.NeedElements(count, format == kExtFormatDouble ? 8 : format == kExtFormat80 ? 10 : 12);
      ReadNumbers(r, stream, ExtFormat(format), reinterpret_cast<double*>(*m), UInt32(count));
    }
    if (steps) {
      /* Each step takes at least its header: a damaged count is refused
         before its records are made. */
      r.NeedElements(SInt64(h.lastStep) + 1, 58);
      // The array joins the results before the first step is read: if step 3 fails, steps 0 to 2
      // can be freed and the later ones hold null handles.
      Handle s = NewCleared(context, Size(h.lastStep + 1) * Size(sizeof(RegrStep)));
      ResultsOf(results)->steps = s;
      for (SInt32 i = 0; i <= h.lastStep; ++i) ReadStep(r, stream, ExtFormat(format), s, i, h.termCount);
    }
  });
  // DisposeRegrResults deals with what the results hold, DisposeHandle with the block itself. A
  // failure before the block was made leaves results null.
  if (outcome != kOMDone) {
    if (results != nullptr) {
      DisposeRegrResults(results);
      DisposeHandle(results);
    }
    return outcome;
  }
  *out = results;
  return kOMDone;
}

}  // namespace regress
