/*
** The control charts' result records: freeing, the partial resets that
** follow a change of settings, and the stored forms.
**
** The stored forms are the fixed byte layouts documents have always held
** (a presence byte, a header of fixed size with the record's version, then
** the arrays the header announces, then the chart lines), written field by
** field in little-endian order. The readers trust nothing: every count is
** checked against the bytes the stream still holds before an array is
** made, and a block whose parts contradict each other (an array missing
** for a positive count, test flags without a test status of 0, a cusum
** status without its array, a computed chart whose varying line has no
** values) is refused with 7, because the displays index those arrays by
** the counts and statuses alone.
*/
#include "plugins/qc/qc_result_records.h"

#include "analysis.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "plugins/common/stored_blocks.h"

namespace qc {

using nbplugin::BlockReader;
using nbplugin::BlockWriter;
using nbplugin::FailContext;
using nbplugin::FailWithStatus;
using nbplugin::RunInFailContext;

namespace {

// Stored sizes of one array element, which differ from the sizes in memory because padding is
// written out explicitly. An individual point takes four doubles, a 16-bit level, two bytes and 8
// zero bytes: 32 + 2 + 2 + 8 = 44. NeedElements is given these sizes, so a change to an element
// loop must change its constant too.
constexpr UInt32 kIndividualPointBytes = 44;
constexpr UInt32 kSubgroupStatsBytes = 52;
constexpr UInt32 kCusumPointBytes = 26;
constexpr UInt32 kAttributePointBytes = 24;
constexpr UInt32 kIndividualsHeaderPad = 25;
constexpr UInt32 kSubgroupHeaderPad = 25;
constexpr UInt32 kAttributeHeaderPad = 24;

// Views a handle's block as a record, or gives nullptr when the handle is null, empty or smaller
// than the record. The pointer leads into the handle's own block, so it must not be used after the
// handle is disposed.
template <class Record>
Record* RecordOf(Handle h) {
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(Record))) return nullptr;
  return reinterpret_cast<Record*>(*h);
}

// Status 0 means the part was computed, so a merely zeroed status claims results that are not
// there. Parts without results need kPartNotComputed set explicitly.
bool Computed(SInt16 status) { return status == 0; }

void Zeros(BlockWriter& w, UInt32 n) {
  for (UInt32 i = 0; i < n; ++i) w.U8(0);
}
void Skip(BlockReader& r, UInt32 n) {
  for (UInt32 i = 0; i < n; ++i) r.U8();
}

// Callers use the result without testing it, so a failed allocation has to leave through the fail
// context. The count must already have been checked against the stream, since it is multiplied
// into a size here.
Handle NewArray(FailContext& context, SInt64 count, Size elementSize) {
  Handle h = NiceNewHandleClear(Size(count) * elementSize);
  if (h == nullptr) FailWithStatus(context, memFullErr);
  return h;
}

/* ---- Lines ---- */

void WriteLine(BlockWriter& w, const ChartLine& line, SInt32 n) {
  w.U8(line.constant);
  if (line.constant) {
    w.F64(line.value);
    return;
  }
  const bool values = line.perPoint != nullptr && n > 0;
  w.U8(values ? 1 : 0);
  if (values) w.Doubles(line.perPoint, UInt32(n));
}

/* A computed chart's varying line must bring its values. */
void ReadLine(BlockReader& r, ChartLine& line, SInt32 n, bool computed) {
  // The line is put into its empty state first, so that a failure in any later read leaves nothing
  // in it that disposal could mistake for an owned array.
  InitChartLine(line);
  line.constant = r.U8() != 0 ? 1 : 0;
  if (line.constant) {
    line.value = r.F64();
    return;
  }
  const bool values = r.U8() != 0;
  // Values may be absent only when the chart was not computed or has no points. With n = 20 and
  // status 0, a varying line whose presence byte is 0 is refused.
  r.Require(values || !computed || n == 0);
  if (values) line.perPoint = r.Doubles(UInt32(n), kExtFormatDouble);
}

void WriteLimits(BlockWriter& w, const ChartLimits& limits, SInt32 n) {
  w.I16(limits.status);
  WriteLine(w, limits.centre, n);
  WriteLine(w, limits.upper, n);
  WriteLine(w, limits.lower, n);
}

void ReadLimits(BlockReader& r, ChartLimits& limits, SInt32 n) {
  limits.status = r.I16();
  // The status precedes the lines in the stream because it decides whether ReadLine may accept a
  // varying line without values.
  const bool computed = Computed(limits.status);
  ReadLine(r, limits.centre, n, computed);
  ReadLine(r, limits.upper, n, computed);
  ReadLine(r, limits.lower, n, computed);
}

// The caller must have confirmed with HasArray that the array holds n points, as nothing is
// checked here. Each point takes three doubles, the signal byte and a zero byte, 26 bytes in all.
void WriteCusum(BlockWriter& w, Handle cusum, SInt32 n) {
  const CusumPoint* c = reinterpret_cast<const CusumPoint*>(*cusum);
  for (SInt32 i = 0; i < n; ++i) {
    w.F64(c[i].z);
    w.F64(c[i].upperSum);
    w.F64(c[i].lowerSum);
    w.U8(c[i].signal);
    w.U8(0);
  }
}

/* The arrays are made into the record's field before they are filled,
   so that a failure part way frees them with the record. */
void ReadCusum(BlockReader& r, SInt32 n, Handle* into) {
  // The check comes before the allocation so that a damaged count cannot ask for a huge array: n =
  // 1000 needs 26,000 bytes still in the stream.
  r.NeedElements(n, kCusumPointBytes);
  *into = NewArray(r.Context(), n, sizeof(CusumPoint));
  for (SInt32 i = 0; i < n; ++i) {
    CusumPoint p{};
    p.z = r.F64();
    p.upperSum = r.F64();
    p.lowerSum = r.F64();
    p.signal = r.U8();
    r.U8();
    reinterpret_cast<CusumPoint*>(**into)[i] = p;
  }
}

// One byte per point, copied as a block. With n = 0 an empty array is still made, so the handle is
// present whenever the test status is 0.
void ReadFlags(BlockReader& r, SInt32 n, Handle* into) {
  r.NeedElements(n, 1);
  *into = NewArray(r.Context(), n, 1);
  if (n > 0) r.Bytes(**into, UInt32(n));
}

// Compares in 64 bits so that a large n times the element size does not overflow. A block larger
// than needed passes, and with n = 0 any non-empty handle passes, even of size 0, which lets a
// computed but empty test result keep its presence byte.
bool HasArray(Handle h, SInt64 n, Size elementSize) {
  return h != nullptr && *h != nullptr && SInt64(GetHandleSize(h)) >= n * SInt64(elementSize);
}

/* The presence byte, then the block when there is a record. */
OMStatus WriteWithPresence(ObjectID stream, Handle record, void (*block)(BlockWriter&, Handle)) {
  // A failure raised anywhere inside the block writer ends the lambda and comes back as the
  // returned status. A null record leaves a single 0 byte in the stream.
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(stream, context);
    w.U8(record != nullptr ? 1 : 0);
    if (record != nullptr) block(w, record);
  });
}

/* Leaves a record only when the whole block was read. */
OMStatus ReadWithPresence(ObjectID stream, Handle* record, Handle (*block)(BlockReader&, ExtFormat)) {
  *record = nullptr;
  FailContext context;
  // Stays null when the presence byte is 0, so the caller then gets kOMDone with no record. It
  // also stays null when the block reader fails, because that function frees its own partial
  // record before passing the failure on.
  Handle h = nullptr;
  const OMStatus status = RunInFailContext(context, [&] {
    BlockReader r(stream, context);
    if (r.U8() != 0) h = block(r, kExtFormatDouble);
  });
  if (status == kOMDone) *record = h;
  return status;
}

// The cleared block gives null handles throughout, so the record can be disposed of at any moment
// after this.
Handle NewRecord(FailContext& context, Size size) {
  Handle h = NiceNewHandleClear(size);
  if (h == nullptr) FailWithStatus(context, memFullErr);
  return h;
}

// Fills ten consecutive doubles starting at cp, so CapabilityIndices must keep its indices as one
// unbroken run of doubles beginning with that field. Adding an index means raising the 10.
void MissingCapability(CapabilityIndices& c) {
  double* v = &c.cp;
  for (int i = 0; i < 10; ++i) v[i] = ReturnMissingDouble();
}

}  // namespace

/* ---- Records ---- */

IndividualsResults* IndividualsOf(Handle record) { return RecordOf<IndividualsResults>(record); }
SubgroupResults* SubgroupsOf(Handle record) { return RecordOf<SubgroupResults>(record); }
AttributeResults* AttributesOf(Handle record) { return RecordOf<AttributeResults>(record); }

// Overwrites perPoint without disposing of it, so this is only for a line that owns nothing yet.
// Use FreeChartLine for a line that may hold values.
void InitChartLine(ChartLine& line) {
  line.constant = 0;
  line.value = 0;
  line.perPoint = nullptr;
}

void FreeChartLine(ChartLine& line) {
  if (line.perPoint != nullptr) DisposeAndClear(&line.perPoint);
  InitChartLine(line);
}

// For limits that own no arrays yet. The readers need it after copying a zeroed header, whose
// status of 0 would otherwise pass for computed limits.
void InitChartLimits(ChartLimits& limits) {
  limits.status = kPartNotComputed;
  InitChartLine(limits.centre);
  InitChartLine(limits.upper);
  InitChartLine(limits.lower);
}

// The counterpart of InitChartLimits for limits in use: frees the per-point arrays and then marks
// the part not computed, so status and arrays never disagree afterwards.
void ResetChartLimits(ChartLimits& limits) {
  FreeChartLine(limits.centre);
  FreeChartLine(limits.upper);
  FreeChartLine(limits.lower);
  limits.status = kPartNotComputed;
}

// Like InitChartLimits, this drops the handles without freeing them, so the chart must not own
// flags or values when it is called.
void InitAttributeChart(AttributeChart& chart) {
  chart.status = kPartNotComputed;
  chart.testStatus = kPartNotComputed;
  chart.testFlags = nullptr;
  InitChartLine(chart.centre);
  InitChartLine(chart.upper);
  InitChartLine(chart.lower);
}

// Empties the record but keeps its handle. The limits are marked not computed, while testStatus
// and cusumStatus keep their old values, so the record must be disposed of or refilled afterwards.
void DisposeIndividualsContents(Handle record) {
  IndividualsResults* r = IndividualsOf(record);
  if (r == nullptr) return;
  DisposeAndClear(&r->points);
  DisposeAndClear(&r->testFlags);
  DisposeAndClear(&r->cusum);
  ResetChartLimits(r->individualsLimits);
  ResetChartLimits(r->rangeLimits);
}

void DisposeSubgroupContents(Handle record) {
  SubgroupResults* r = SubgroupsOf(record);
  if (r == nullptr) return;
  DisposeAndClear(&r->subgroups);
  DisposeAndClear(&r->testFlags);
  DisposeAndClear(&r->cusum);
  ResetChartLimits(r->meanLimits);
  ResetChartLimits(r->rangeLimits);
  ResetChartLimits(r->sdLimits);
}

// Frees what both charts own but leaves their status and testStatus as they were, so the record is
// not fit for display until it is refilled.
void DisposeAttributeContents(Handle record) {
  AttributeResults* r = AttributesOf(record);
  if (r == nullptr) return;
  DisposeAndClear(&r->points);
  for (AttributeChart& c : r->charts) {
    DisposeAndClear(&c.testFlags);
    FreeChartLine(c.centre);
    FreeChartLine(c.upper);
    FreeChartLine(c.lower);
  }
}

// Contents go before the handle, because the arrays can only be reached through the record. A null
// handle is accepted, which the reader relies on when it fails before the record was made.
void DisposeIndividualsResults(Handle* record) {
  if (*record == nullptr) return;
  DisposeIndividualsContents(*record);
  DisposeAndClear(record);
}

void DisposeSubgroupResults(Handle* record) {
  if (*record == nullptr) return;
  DisposeSubgroupContents(*record);
  DisposeAndClear(record);
}

void DisposeAttributeResults(Handle* record) {
  if (*record == nullptr) return;
  DisposeAttributeContents(*record);
  DisposeAndClear(record);
}

/* ---- Resets ---- */

namespace {

// A null flag array, or an index past its end, counts as a part that did not change.
bool FlagAt(const UInt8* flags, Size count, Size i) { return flags != nullptr && i < count && flags[i] != 0; }

// Flags and status have to change together: the readers refuse a block in which flags are present
// without a test status of 0, or the other way round.
void ResetTests(Handle& flags, SInt16& status) {
  DisposeAndClear(&flags);
  status = kPartNotComputed;
}

void ResetCusum(Handle& cusum, SInt16& status) {
  DisposeAndClear(&cusum);
  status = kPartNotComputed;
}

}  // namespace

// Drops only the parts whose settings changed and keeps the points. The flags stand for
// individuals limits, tests, range limits, cusum and capability, in that order. The tests also go
// with the individuals limits: 1,0,0,0,0 drops both, while 0,1,0,0,0 drops the tests alone.
void ResyncIndividualsResults(Handle record, const UInt8* flags, Size flagCount) {
  IndividualsResults* r = IndividualsOf(record);
  if (r == nullptr) return;
  if (FlagAt(flags, flagCount, 0)) ResetChartLimits(r->individualsLimits);
  if (FlagAt(flags, flagCount, 0) || FlagAt(flags, flagCount, 1)) ResetTests(r->testFlags, r->testStatus);
  if (FlagAt(flags, flagCount, 2)) ResetChartLimits(r->rangeLimits);
  if (FlagAt(flags, flagCount, 3)) ResetCusum(r->cusum, r->cusumStatus);
  if (FlagAt(flags, flagCount, 4)) r->capabilityStatus = kPartNotComputed;
}

// Works as for individuals, with the standard deviation limits inserted at index 3, which moves
// the cusum to 4 and capability to 5. Here the tests go with the mean limits.
void ResyncSubgroupResults(Handle record, const UInt8* flags, Size flagCount) {
  SubgroupResults* r = SubgroupsOf(record);
  if (r == nullptr) return;
  if (FlagAt(flags, flagCount, 0)) ResetChartLimits(r->meanLimits);
  if (FlagAt(flags, flagCount, 0) || FlagAt(flags, flagCount, 1)) ResetTests(r->testFlags, r->testStatus);
  if (FlagAt(flags, flagCount, 2)) ResetChartLimits(r->rangeLimits);
  if (FlagAt(flags, flagCount, 3)) ResetChartLimits(r->sdLimits);
  if (FlagAt(flags, flagCount, 4)) ResetCusum(r->cusum, r->cusumStatus);
  if (FlagAt(flags, flagCount, 5)) r->capabilityStatus = kPartNotComputed;
}

// Charts are numbered from 1, and any other number than 1 or 2 is ignored. The tests are dropped
// in both modes; the status and the three lines only when fully is set.
void ResetAttributeChart(AttributeResults& r, SInt16 chart, bool fully) {
  if (chart < 1 || chart > 2) return;
  AttributeChart& c = r.charts[chart - 1];
  ResetTests(c.testFlags, c.testStatus);
  if (!fully) return;
  c.status = kPartNotComputed;
  FreeChartLine(c.centre);
  FreeChartLine(c.upper);
  FreeChartLine(c.lower);
}

// Flags 0 and 1 each stand for a whole chart, and flag 2 for the tests of both. With 0,1,1 the
// first chart loses only its tests and the second loses everything.
void ResyncAttributeResults(Handle record, const UInt8* flags, Size flagCount) {
  AttributeResults* r = AttributesOf(record);
  if (r == nullptr) return;
  const bool tests = FlagAt(flags, flagCount, 2);
  for (SInt16 chart = 1; chart <= 2; ++chart) {
    const bool fully = FlagAt(flags, flagCount, Size(chart - 1));
    if (fully || tests) ResetAttributeChart(*r, chart, fully);
  }
}

/* ---- The result classes' share ---- */

Size ResultsRecordBytes(ChartFamily family) {
  switch (family) {
    case kChartIndividual: return sizeof(IndividualsResults);
    case kChartSubgroup: return sizeof(SubgroupResults);
    default: return sizeof(AttributeResults);
  }
}

// Answers only the notice of new parameters. The argument is then taken as a pointer to one byte
// per part, and must cover the family's parts count, because that count, not a length from the
// caller, bounds the reads.
OMStatus ResyncChartResult(ChartFamily family, Handle resultData, UInt32 kind, uintptr_t argument, Handle rep) {
  if (kind != kUpdateNewParameters || resultData == nullptr || *resultData == nullptr ||
      GetHandleSize(resultData) < Size(sizeof(AnalysisResultData)))
    return kOMDone;
  // A copy, so that the result id and the record handle stay usable whatever the calls below do to
  // the block they came from.
  const AnalysisResultData data = *reinterpret_cast<const AnalysisResultData*>(*resultData);
  // Without a record there are no parts to reset, so the analysis itself is marked as having no
  // results, provided its rep is large enough to hold the status.
  if (data.results == nullptr) {
    if (rep != nullptr && *rep != nullptr && GetHandleSize(rep) >= Size(sizeof(AnalysisRep)))
      reinterpret_cast<AnalysisRep*>(*rep)->status = kAnalysisNoResults;
    return kOMDone;
  }
  // The change is announced before the record is touched. If that is refused, the record stays as
  // it was and the notice still counts as handled.
  if (OMImChanging(data.result, kChangeSavedOnly) != kOMDone) return kOMDone;
  const UInt8* flags = reinterpret_cast<const UInt8*>(argument);
  switch (family) {
    case kChartIndividual: ResyncIndividualsResults(data.results, flags, kIndividualsPartsBytes); break;
    case kChartSubgroup: ResyncSubgroupResults(data.results, flags, kSubgroupPartsBytes); break;
    default: ResyncAttributeResults(data.results, flags, kAttributePartsBytes);
  }
  return kOMDone;
}

/* ---- Individuals block ---- */

void WriteIndividualsBlock(BlockWriter& w, Handle record) {
  const IndividualsResults* r = IndividualsOf(record);
  if (r == nullptr) return;
  const SInt32 n = r->pointCount;
  // The presence bytes follow the arrays actually held, not the statuses, so the element loops
  // below never run past an array that is missing or too short.
  const bool points = HasArray(r->points, n, sizeof(IndividualPoint));
  const bool flags = HasArray(r->testFlags, n, 1);
  const bool cusum = HasArray(r->cusum, n, sizeof(CusumPoint));
  w.U32(kIndividualsBlockVersion);
  w.F64(r->sigmaMultiplier);
  w.F64(r->limitProbability);
  w.F64(r->sigma);
  w.F64(r->mean);
  w.F64(r->meanRange);
  w.I32(r->validCount);
  w.I32(r->missingCount);
  w.F64(r->standardDeviation);
  w.I32(n);
  Zeros(w, 8);
  w.I16(r->testStatus);
  w.I16(r->cusumStatus);
  w.U8(r->individualsLimitCrossed);
  w.U8(r->rangeLimitCrossed);
  w.U8(points ? 1 : 0);
  w.U8(flags ? 1 : 0);
  w.U8(cusum ? 1 : 0);
  Zeros(w, kIndividualsHeaderPad);
  if (points) {
    for (SInt32 i = 0; i < n; ++i) {
      const IndividualPoint p = reinterpret_cast<const IndividualPoint*>(*r->points)[i];
      w.F64(p.value);
      w.F64(p.windowMin);
      w.F64(p.windowMax);
      w.F64(p.movingRange);
      w.I16(p.labelLevel);
      w.U8(p.valid);
      w.U8(p.fullWindow);
      Zeros(w, 8);
    }
  }
  if (flags && n > 0) w.Bytes(*r->testFlags, UInt32(n));
  if (cusum) WriteCusum(w, r->cusum, n);
  WriteLimits(w, r->individualsLimits, n);
  WriteLimits(w, r->rangeLimits, n);
}

// With store off, or with a handle too small to be a record, only the 0 presence byte is written,
// and reading it back gives no record.
OMStatus WriteIndividualsResults(ObjectID stream, Handle record, bool store) {
  return WriteWithPresence(stream, store && IndividualsOf(record) != nullptr ? record : nullptr, WriteIndividualsBlock);
}

// Reads the header into a local, checks it, makes the record, then fills its arrays and lines. The
// format argument is there only to fit the signature ReadWithPresence calls.
Handle ReadIndividualsBlock(BlockReader& r, ExtFormat) {
  Handle h = nullptr;
  /* The record read so far goes with a failure. */
  try {
    r.Version({kIndividualsBlockVersion});
    IndividualsResults head{};
    head.sigmaMultiplier = r.F64();
    head.limitProbability = r.F64();
    head.sigma = r.F64();
    head.mean = r.F64();
    head.meanRange = r.F64();
    head.validCount = r.I32();
    head.missingCount = r.I32();
    head.standardDeviation = r.F64();
    head.pointCount = r.I32();
    Skip(r, 8);
    head.testStatus = r.I16();
    head.cusumStatus = r.I16();
    head.individualsLimitCrossed = r.U8();
    head.rangeLimitCrossed = r.U8();
    // The declarators are initialised from left to right, so the three bytes are taken in the
    // order they were written.
    const bool points = r.U8() != 0, flags = r.U8() != 0, cusum = r.U8() != 0;
    Skip(r, kIndividualsHeaderPad);
    const SInt32 n = head.pointCount;
    // Counts are signed in the stream, so negatives are refused before n is used as a size or a
    // loop bound.
    r.Require(n >= 0 && head.validCount >= 0 && head.missingCount >= 0);
    r.Require(points || n == 0);
    // Must agree both ways: flags without a computed test are refused just like a computed test
    // without flags.
    r.Require(flags == Computed(head.testStatus));
    // Checked one way only: a computed cusum needs its array, but an array whose status says
    // otherwise is still accepted and read.
    r.Require(cusum || !CusumComputed(head.cusumStatus));
    h = NewRecord(r.Context(), sizeof(IndividualsResults));
    IndividualsResults& rec = *IndividualsOf(h);
    // Has to come before the Init calls, because the copy would overwrite what they set. The
    // header's handles are all null, so the record owns nothing at this point.
    rec = head;
    InitChartLimits(rec.individualsLimits);
    InitChartLimits(rec.rangeLimits);
    // Capability has no place in the stored form, so a record read back must not claim it, and its
    // indices are set to missing rather than left at zero.
    rec.capabilityStatus = kPartNotComputed;
    MissingCapability(rec.capability);
    if (points) {
      r.NeedElements(n, kIndividualPointBytes);
      rec.points = NewArray(r.Context(), n, sizeof(IndividualPoint));
      for (SInt32 i = 0; i < n; ++i) {
        IndividualPoint p{};
        p.value = r.F64();
        p.windowMin = r.F64();
        p.windowMax = r.F64();
        p.movingRange = r.F64();
        p.labelLevel = r.I16();
        p.valid = r.U8();
        p.fullWindow = r.U8();
        Skip(r, 8);
        reinterpret_cast<IndividualPoint*>(*rec.points)[i] = p;
      }
    }
    if (flags) ReadFlags(r, n, &rec.testFlags);
    if (cusum) ReadCusum(r, n, &rec.cusum);
    // The limits come last because their varying lines are n doubles long and need the count
    // already checked.
    ReadLimits(r, rec.individualsLimits, n);
    ReadLimits(r, rec.rangeLimits, n);
  } catch (const nbplugin::FailJump&) {
    // Frees whatever was attached to the record so far; h is still null if the header was refused.
    // The rethrow lets the surrounding fail context turn the failure into a status.
    DisposeIndividualsResults(&h);
    throw;
  }
  return h;
}

OMStatus ReadIndividualsResults(ObjectID stream, Handle* record) { return ReadWithPresence(stream, record, ReadIndividualsBlock); }

/* ---- Subgroup block ---- */

void WriteSubgroupBlock(BlockWriter& w, Handle record) {
  const SubgroupResults* r = SubgroupsOf(record);
  if (r == nullptr) return;
  const SInt32 n = r->subgroupCount;
  const bool groups = HasArray(r->subgroups, n, sizeof(SubgroupStats));
  const bool flags = HasArray(r->testFlags, n, 1);
  const bool cusum = HasArray(r->cusum, n, sizeof(CusumPoint));
  w.U32(kSubgroupBlockVersion);
  w.F64(r->sigmaMultiplier);
  w.F64(r->limitProbability);
  w.F64(r->sigma);
  w.F64(r->grandMean);
  w.F64(r->expectedRange);
  w.F64(r->expectedSD);
  w.I16(r->nonEmptyCount);
  w.I32(r->validCount);
  w.I32(r->missingCount);
  w.F64(r->standardDeviation);
  w.I32(r->subgroupSize);
  // The count is stored in 16 bits, unlike the 32-bit point counts of the other two blocks, so
  // this form holds at most 32,767 subgroups.
  w.I16(r->subgroupCount);
  Zeros(w, 8);
  w.I16(r->testStatus);
  w.I16(r->cusumStatus);
  w.U8(r->equalSizes);
  w.U8(r->meanLimitCrossed);
  w.U8(r->rangeLimitCrossed);
  w.U8(r->sdLimitCrossed);
  w.U8(groups ? 1 : 0);
  w.U8(flags ? 1 : 0);
  w.U8(cusum ? 1 : 0);
  Zeros(w, kSubgroupHeaderPad);
  if (groups) {
    for (SInt32 i = 0; i < n; ++i) {
      const SubgroupStats g = reinterpret_cast<const SubgroupStats*>(*r->subgroups)[i];
      w.F64(g.mean);
      w.F64(g.sd);
      w.F64(g.min);
      w.F64(g.max);
      w.F64(g.range);
      w.I32(g.count);
      w.I16(g.level);
      Zeros(w, 6);
    }
  }
  if (flags && n > 0) w.Bytes(*r->testFlags, UInt32(n));
  if (cusum) WriteCusum(w, r->cusum, n);
  WriteLimits(w, r->meanLimits, n);
  WriteLimits(w, r->rangeLimits, n);
  WriteLimits(w, r->sdLimits, n);
}

OMStatus WriteSubgroupResults(ObjectID stream, Handle record, bool store) {
  return WriteWithPresence(stream, store && SubgroupsOf(record) != nullptr ? record : nullptr, WriteSubgroupBlock);
}

// Follows the same course as ReadIndividualsBlock, including the release of a partial record on
// failure.
Handle ReadSubgroupBlock(BlockReader& r, ExtFormat) {
  Handle h = nullptr;
  /* The record read so far goes with a failure. */
  try {
    r.Version({kSubgroupBlockVersion});
    SubgroupResults head{};
    head.sigmaMultiplier = r.F64();
    head.limitProbability = r.F64();
    head.sigma = r.F64();
    head.grandMean = r.F64();
    head.expectedRange = r.F64();
    head.expectedSD = r.F64();
    head.nonEmptyCount = r.I16();
    head.validCount = r.I32();
    head.missingCount = r.I32();
    head.standardDeviation = r.F64();
    head.subgroupSize = r.I32();
    head.subgroupCount = r.I16();
    Skip(r, 8);
    head.testStatus = r.I16();
    head.cusumStatus = r.I16();
    head.equalSizes = r.U8();
    head.meanLimitCrossed = r.U8();
    head.rangeLimitCrossed = r.U8();
    head.sdLimitCrossed = r.U8();
    const bool groups = r.U8() != 0, flags = r.U8() != 0, cusum = r.U8() != 0;
    Skip(r, kSubgroupHeaderPad);
    const SInt32 n = head.subgroupCount;
    // Non-empty subgroups are a subset of all subgroups, so 6 non-empty out of 5 is refused, as is
    // any negative count or size.
    r.Require(n >= 0 && head.nonEmptyCount >= 0 && head.nonEmptyCount <= n && head.validCount >= 0 &&
              head.missingCount >= 0 && head.subgroupSize >= 0);
    r.Require(groups || n == 0);
    r.Require(flags == Computed(head.testStatus));
    r.Require(cusum || !CusumComputed(head.cusumStatus));
    h = NewRecord(r.Context(), sizeof(SubgroupResults));
    SubgroupResults& rec = *SubgroupsOf(h);
    // Copied before the limits are initialised, since the zeroed header would otherwise reset
    // their statuses to 0, which means computed.
    rec = head;
    InitChartLimits(rec.meanLimits);
    InitChartLimits(rec.rangeLimits);
    InitChartLimits(rec.sdLimits);
    rec.capabilityStatus = kPartNotComputed;
    MissingCapability(rec.capability);
    if (groups) {
      r.NeedElements(n, kSubgroupStatsBytes);
      rec.subgroups = NewArray(r.Context(), n, sizeof(SubgroupStats));
      for (SInt32 i = 0; i < n; ++i) {
        SubgroupStats g{};
        g.mean = r.F64();
        g.sd = r.F64();
        g.min = r.F64();
        g.max = r.F64();
        g.range = r.F64();
        g.count = r.I32();
        g.level = r.I16();
        // Checked per element, when the record and its array already exist; a refusal here is
        // cleaned up by the catch below.
        r.Require(g.count >= 0 && g.level >= 0);
        Skip(r, 6);
        reinterpret_cast<SubgroupStats*>(*rec.subgroups)[i] = g;
      }
    }
    if (flags) ReadFlags(r, n, &rec.testFlags);
    if (cusum) ReadCusum(r, n, &rec.cusum);
    ReadLimits(r, rec.meanLimits, n);
    ReadLimits(r, rec.rangeLimits, n);
    ReadLimits(r, rec.sdLimits, n);
  } catch (const nbplugin::FailJump&) {
    DisposeSubgroupResults(&h);
    throw;
  }
  return h;
}

OMStatus ReadSubgroupResults(ObjectID stream, Handle* record) { return ReadWithPresence(stream, record, ReadSubgroupBlock); }

/* ---- Attribute block ---- */

void WriteAttributeBlock(BlockWriter& w, Handle record) {
  const AttributeResults* r = AttributesOf(record);
  if (r == nullptr) return;
  const SInt32 n = r->pointCount;
  const bool points = HasArray(r->points, n, sizeof(AttributePoint));
  w.U32(kAttributeBlockVersion);
  w.F64(r->sigmaMultiplier);
  w.F64(r->limitProbability);
  w.F64(r->centre);
  w.I32(r->nonEmptyCount);
  w.I32(r->totalSize);
  w.I32(r->missingRows);
  w.I32(r->invalidRows);
  w.I32(n);
  Zeros(w, 8);
  w.U8(r->equalSizes);
  w.U8(r->limitCrossed[0]);
  w.U8(r->limitCrossed[1]);
  w.U8(r->reserved);
  w.U8(points ? 1 : 0);
  // A filler byte that the reader passes over; it must stay, or everything after it shifts by one.
  w.U8(0);
  Zeros(w, kAttributeHeaderPad);
  if (points) {
    for (SInt32 i = 0; i < n; ++i) {
      const AttributePoint p = reinterpret_cast<const AttributePoint*>(*r->points)[i];
      w.I32(p.size);
      w.I32(p.count);
      w.F64(p.rate);
      w.I16(p.level);
      Zeros(w, 6);
    }
  }
  for (const AttributeChart& c : r->charts) {
    // Tested for each chart against the shared point count, so one chart can have its tests stored
    // while the other has none.
    const bool flags = HasArray(c.testFlags, n, 1);
    w.I16(c.status);
    w.I16(c.testStatus);
    w.U8(flags ? 1 : 0);
    w.U8(0);
    if (flags && n > 0) w.Bytes(*c.testFlags, UInt32(n));
    WriteLine(w, c.centre, n);
    WriteLine(w, c.upper, n);
    WriteLine(w, c.lower, n);
  }
}

OMStatus WriteAttributeResults(ObjectID stream, Handle record, bool store) {
  return WriteWithPresence(stream, store && AttributesOf(record) != nullptr ? record : nullptr, WriteAttributeBlock);
}

// Fills the header, then the points, then the two charts in turn. A failure in the second chart
// also frees what the first already read.
Handle ReadAttributeBlock(BlockReader& r, ExtFormat) {
  Handle h = nullptr;
  /* The record read so far goes with a failure. */
  try {
    r.Version({kAttributeBlockVersion});
    AttributeResults head{};
    head.sigmaMultiplier = r.F64();
    head.limitProbability = r.F64();
    head.centre = r.F64();
    head.nonEmptyCount = r.I32();
    head.totalSize = r.I32();
    head.missingRows = r.I32();
    head.invalidRows = r.I32();
    head.pointCount = r.I32();
    Skip(r, 8);
    head.equalSizes = r.U8();
    head.limitCrossed[0] = r.U8();
    head.limitCrossed[1] = r.U8();
    head.reserved = r.U8();
    const bool points = r.U8() != 0;
    r.U8();
    Skip(r, kAttributeHeaderPad);
    const SInt32 n = head.pointCount;
    // The non-empty count cannot exceed the number of points, and no count may be negative. The
    // charts' own statuses are checked later, as each one is read.
    r.Require(n >= 0 && head.nonEmptyCount >= 0 && head.nonEmptyCount <= n && head.totalSize >= 0 &&
              head.missingRows >= 0 && head.invalidRows >= 0);
    r.Require(points || n == 0);
    h = NewRecord(r.Context(), sizeof(AttributeResults));
    AttributeResults& rec = *AttributesOf(h);
    rec = head;
    // Both charts are set before either is read, so that if the first fails, the second holds null
    // handles and a status of not computed.
    InitAttributeChart(rec.charts[0]);
    InitAttributeChart(rec.charts[1]);
    if (points) {
      r.NeedElements(n, kAttributePointBytes);
      rec.points = NewArray(r.Context(), n, sizeof(AttributePoint));
      for (SInt32 i = 0; i < n; ++i) {
        AttributePoint p{};
        p.size = r.I32();
        p.count = r.I32();
        p.rate = r.F64();
        p.level = r.I16();
        // Negative levels are refused here, while size, count and rate are taken as stored.
        r.Require(p.level >= 0);
        Skip(r, 6);
        reinterpret_cast<AttributePoint*>(*rec.points)[i] = p;
      }
    }
    for (AttributeChart& c : rec.charts) {
      c.status = r.I16();
      c.testStatus = r.I16();
      const bool flags = r.U8() != 0;
      r.U8();
      // The same two-way rule as in the other blocks, applied to each chart: flags are present
      // exactly when that chart's test status is 0.
      r.Require(flags == Computed(c.testStatus));
      if (flags) ReadFlags(r, n, &c.testFlags);
      // One status governs all three lines of the chart. If it is 0 and n is positive, each
      // varying line must bring its values.
      const bool computed = Computed(c.status);
      ReadLine(r, c.centre, n, computed);
      ReadLine(r, c.upper, n, computed);
      ReadLine(r, c.lower, n, computed);
    }
  } catch (const nbplugin::FailJump&) {
    DisposeAttributeResults(&h);
    throw;
  }
  return h;
}

OMStatus ReadAttributeResults(ObjectID stream, Handle* record) { return ReadWithPresence(stream, record, ReadAttributeBlock); }

}  // namespace qc
