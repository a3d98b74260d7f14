/*
** TNPSurvResult: the result of one subset cell of the distribution-free
** survival analysis. The computation, the toss and the disposal are the
** shared skeleton's over this plug-in's hooks; this file writes and reads
** the record after the survival result head, drops the tests when only
** their settings changed, and answers the record to a value query.
**
** Stored form after the head (processor byte order): a 74-byte block
** (u32 version, u32 float format, i16 G, i16 S, i32 leaf cells, i32 cells,
** i16 integer columns, u32 their set, i16 N, i32 tests, i32 pairs, i32
** integer values, u8 quantiles present, u8 product-limit quantiles, 32
** zero bytes), then 7 doubles, the cells, the tests, the pairs, the
** integer values and the quantile records. A reader trusts no count: the
** cells must be (G+1)(S+1) or what an absent variable leaves of it, the
** leaf cells G·S, the pairs T·G·S, the per-case values rows by columns,
** and every section must fit the stream, else the block is refused with 7.
*/
#include <cstring>

#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/common/object_blocks.h"
#include "plugins/common/rep_access.h"
#include "plugins/survival/survival_classes.h"

namespace survival {

namespace {

using namespace nbplugin;



void NPSurvFlatten(BlockWriter& w, Handle record) {
  const NPSurvResultRecord r = *NPRecordOf(record);
  const SInt32 tests = r.tests == nullptr ? 0 : SInt32(GetHandleSize(r.tests) / Size(sizeof(ChiSquareTest)));
  const SInt32 pairs = r.pairs == nullptr ? 0 : SInt32(GetHandleSize(r.pairs) / Size(sizeof(ObservedExpectedPair)));
  const SInt32 ints = r.intValues == nullptr ? 0 : SInt32(GetHandleSize(r.intValues) / 4);
  const bool quantiles = r.quantiles != nullptr;
  const bool productLimit = quantiles && r.leafCells > 0 &&
                            GetHandleSize(r.quantiles) == Size(r.leafCells) * Size(sizeof(PLQuantileRecord));
  w.U32(kSurvBlockVersion);
  w.U32(UInt32(kStoredDoubleFormat));
  w.I16(r.G), w.I16(r.S);
  w.I32(r.leafCells), w.I32(r.cellCount);
  w.I16(r.intColumnCount);
  w.U32(r.intColumnSet);
  w.I16(r.N);
  w.I32(tests), w.I32(pairs), w.I32(ints);
  w.U8(quantiles ? 1 : 0), w.U8(productLimit ? 1 : 0);
  const UInt8 zero[kReservedBytes] = {};
  w.Bytes(zero, kReservedBytes);
  for (double v : {r.width, r.smallestTime, r.largestTime, r.smallestSurvival, r.largestSurvivalBelowOne,
                   r.largestHazard, r.largestDensity})
    w.F64(v);
  FlattenGroupRecords(w, CellsOf(record), r.cellCount);
  if (tests > 0) FlattenCodedPairs(w, reinterpret_cast<const ChiSquareTest*>(*r.tests), tests);
  for (SInt32 i = 0; i < pairs; ++i) {
    const ObservedExpectedPair p = reinterpret_cast<const ObservedExpectedPair*>(*r.pairs)[i];
    w.F64(p.observed), w.F64(p.expected);
  }
  for (SInt32 i = 0; i < ints; ++i) w.I32(reinterpret_cast<const SInt32*>(*r.intValues)[i]);
  if (quantiles) {
    for (SInt32 k = 0; k < r.leafCells; ++k) {
      if (productLimit) {
        const PLQuantileRecord q = reinterpret_cast<const PLQuantileRecord*>(*r.quantiles)[k];
        for (int i = 0; i < 3; ++i) w.F64(q.time[i][0]), w.F64(q.time[i][1]);
        w.F64(q.mean), w.F64(q.seMean);
        w.U8(q.lastCensored), w.U8(0);
      } else {
        const LTQuantileRecord q = reinterpret_cast<const LTQuantileRecord*>(*r.quantiles)[k];
        for (int i = 0; i < 3; ++i) w.F64(q.time[i][0]), w.F64(q.time[i][1]);
      }
    }
  }
}

Handle NewFilled(BlockReader& r, SInt64 count, UInt64 storedSize, Size memorySize) {
  r.NeedElements(count, storedSize);
  Handle h = NiceNewHandleClear(Size(count) * memorySize);
  if (h == nullptr) FailWithStatus(r.Context(), memFullErr);
  return h;
}

/* Reads the rest of a record whose head the parent read; the record grows
   to hold the cells. Fails through the reader's context. */
void NPSurvUnflatten(BlockReader& r, Handle* field) {
  Handle record = *field;
  r.Version({kSurvBlockVersion});
  const ExtFormat format = ExtFormat(r.I32());
  const SInt16 G = r.I16(), S = r.I16();
  const SInt32 leafCells = r.I32(), cells = r.I32();
  const SInt16 intColumns = r.I16();
  const UInt32 intSet = r.U32();
  const SInt16 N = r.I16();
  const SInt32 tests = r.I32(), pairs = r.I32(), ints = r.I32();
  const UInt8 quantiles = r.U8(), productLimit = r.U8();
  UInt8 pad[kReservedBytes];
  r.Bytes(pad, kReservedBytes);
  /* The counts must agree with one another before anything is read by them. */
  r.Require(G >= 1 && S >= 1 && SInt64(leafCells) == SInt64(G) * S);
  const SInt64 strataFactor = G >= 2 ? G + 1 : 1, groupFactor = S >= 2 ? S + 1 : 1;
  r.Require(SInt64(cells) == strataFactor * groupFactor);
  r.Require(tests >= 0 && tests <= 5 && pairs >= 0 && ints >= 0 && N >= 0 && intColumns >= 0);
  r.Require(pairs == 0 || SInt64(pairs) == SInt64(tests) * leafCells);
  r.Require(intColumns == __builtin_popcount(intSet));
  const SurvResultHeader head = *reinterpret_cast<const SurvResultHeader*>(*record);
  const SInt64 rows = head.rows == nullptr
                          ? 0
                          : SInt64(GetHandleSize(head.rows) / Size(sizeof(SurvivalRowRecord)));
  const SInt64 values = head.values == nullptr ? 0 : SInt64(GetHandleSize(head.values) / 8);
  r.Require(head.columnCount == __builtin_popcount(head.columnSet));
  /* The estimates' rows: one per observation, or N + 1 per leaf cell. */
  if (values > 0) {
    const bool perObservation = values == rows * head.columnCount;
    const bool perInterval = values == (SInt64(N) + 1) * leafCells * head.columnCount;
    r.Require(head.columnCount > 0 && (perObservation || perInterval));
    if (ints > 0)
      r.Require(SInt64(ints) * head.columnCount == values * intColumns);
  } else if (ints > 0) {
    r.Require(intColumns > 0 && (ints == rows * intColumns || ints == (SInt64(N) + 1) * leafCells * intColumns));
  }
  r.NeedElements(cells, 28);
  SetHandleSize(record, NPRecordSize(cells));
  if (MemError() != noErr) FailWithStatus(r.Context(), memFullErr);
  std::memset(*record + sizeof(SurvResultHeader), 0, size_t(NPRecordSize(cells)) - sizeof(SurvResultHeader));
  NPSurvResultRecord* out = NPRecordOf(record);
  out->G = G, out->S = S, out->leafCells = leafCells, out->cellCount = cells;
  out->intColumnCount = intColumns, out->intColumnSet = intSet, out->N = N;
  double extremes[7];
  for (double& v : extremes) v = ReadStoredDouble(r, format);
  out = NPRecordOf(record);
  out->width = extremes[0], out->smallestTime = extremes[1], out->largestTime = extremes[2];
  out->smallestSurvival = extremes[3], out->largestSurvivalBelowOne = extremes[4];
  out->largestHazard = extremes[5], out->largestDensity = extremes[6];
  std::vector<SurvGroupCounts> counts(static_cast<size_t>(cells));
  UnflattenGroupRecords(r, counts.data(), cells, format);
  std::memcpy(CellsOf(record), counts.data(), counts.size() * sizeof(SurvGroupCounts));
  /* The observations are the runs of the leaf cells. */
  SInt64 usable = 0;
  for (SInt32 k = 0; k < leafCells; ++k) usable += CellsOf(record)[LeafCellIndex(record, k)].usable;
  r.Require(usable == rows && counts[0].usable == rows);
  if (tests > 0) {
    Handle h = NewFilled(r, tests, 20, sizeof(ChiSquareTest));
    NPRecordOf(record)->tests = h;
    std::vector<ChiSquareTest> t(static_cast<size_t>(tests));
    UnflattenCodedPairs(r, t.data(), tests, format);
    std::memcpy(*h, t.data(), t.size() * sizeof(ChiSquareTest));
  }
  if (pairs > 0) {
    Handle h = NewFilled(r, pairs, 16, sizeof(ObservedExpectedPair));
    NPRecordOf(record)->pairs = h;
    for (SInt32 i = 0; i < pairs; ++i) {
      ObservedExpectedPair p{};
      p.observed = ReadStoredDouble(r, format);
      p.expected = ReadStoredDouble(r, format);
      reinterpret_cast<ObservedExpectedPair*>(*h)[i] = p;
    }
  }
  if (ints > 0) {
    Handle h = NewFilled(r, ints, 4, 4);
    NPRecordOf(record)->intValues = h;
    for (SInt32 i = 0; i < ints; ++i) reinterpret_cast<SInt32*>(*h)[i] = r.I32();
  }
  if (quantiles) {
    const Size each = productLimit ? sizeof(PLQuantileRecord) : sizeof(LTQuantileRecord);
    Handle h = NewFilled(r, leafCells, productLimit ? 66 : 48, each);
    NPRecordOf(record)->quantiles = h;
    for (SInt32 k = 0; k < leafCells; ++k) {
      if (productLimit) {
        PLQuantileRecord q{};
        for (int i = 0; i < 3; ++i) q.time[i][0] = ReadStoredDouble(r, format), q.time[i][1] = ReadStoredDouble(r, format);
        q.mean = ReadStoredDouble(r, format);
        q.seMean = ReadStoredDouble(r, format);
        q.lastCensored = r.U8() != 0 ? 1 : 0;
        r.U8();
        reinterpret_cast<PLQuantileRecord*>(*h)[k] = q;
      } else {
        LTQuantileRecord q{};
        for (int i = 0; i < 3; ++i) q.time[i][0] = ReadStoredDouble(r, format), q.time[i][1] = ReadStoredDouble(r, format);
        reinterpret_cast<LTQuantileRecord*>(*h)[k] = q;
      }
    }
  }
}

/* A change of the tests' settings drops the tests and their pairs; the
   next computation makes them again and keeps the rest. */
OMStatus NPSurvDropTests(Handle data, const UInt8* flag) {
  Handle record = ResultDataOf(data)->results;
  if (flag == nullptr || record == nullptr || *record == nullptr) return kOMDone;
  if (OMImChanging(ResultDataOf(data)->result, kChangeSavedOnly) != kOMDone) return kOMDone;
  if (*flag) {
    DisposePackedHandle(&NPRecordOf(record)->tests);
    DisposePackedHandle(&NPRecordOf(record)->pairs);
  }
  return kOMDone;
}

OMStatus NPSurvSyncAfterCalculation(Handle, Handle data) { return NPSurvSyncDisplayItems(data); }

/* The record's stored form, its reading and its parts. */
const SurvivalResultBlock kNPResultBlock = {NPSurvFlatten, NPSurvUnflatten, DisposeNPSurvResultRecord};

}  // namespace

OMStatus TNPSurvResult(OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return FlattenSurvivalResult(OMArgs<FlattenMessage>(m), kNPResultBlock);
    case kOMUnflatten: return UnflattenSurvivalResult(OMArgs<UnflattenMessage>(m), kNPResultBlock);
    case kOMClassNotice: return kAnalysisNotAnswered;
    case kResultValue: return AnswerResultValue(m);
    case kResultResynchronise: {
      if (!ValidResult(m->data)) return kAnalysisBadRep;
      return ResyncSurvivalResult(m->data, OMArgs<ResultResynchroniseMessage>(m), NPSurvDropTests, NPSurvSyncAfterCalculation);
    }
    default: return DispatchResult(NPDescription(), m);
  }
}

}  // namespace survival
