/*
** The descriptive statistics' result: the stored form of its results and
** how a change of variables or settings invalidates only what it touches.
**
** Stored form (after the shared head of tag, double format and presence
** byte): u8 momentsDone, shapeDone, orderDone, missingGroupRows; u16
** contStatus, nominalStatus; i16 cellTotal, contVarCount, nominalVarCount;
** i32 contRecordTotal, nominalRecordTotal; 24 zero bytes. Then each
** continuous record (i16 status, u8 x 3 blocks present, u8 0, u32 values
** that follow, 16 zero bytes, then its blocks: moments as i32 count, i32
** missing count, 12 doubles and 16 zero bytes; shape as 2 doubles and 16
** zero bytes; order as 5 doubles and 16 zero bytes; then the values), and
** each nominal record (i16 status, i16 levels present, i32 count, i32
** missing count, i16 mode level, u32 level counts that follow, 16 zero
** bytes, then the counts). The reader takes a block only when its record
** totals are cellTotal times its variable counts (or 0) and every count
** fits the bytes left, so the tables never index past a record array.
*/
#include <cmath>
#include <cstring>

#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_descriptive.h"
#include "plugins/common/block_padding.h"
#include "plugins/common/rep_access.h"

namespace basicstat_descriptive {

using nbplugin::ResultOf;

namespace {

using nbplugin::BlockReader;
using nbplugin::BlockWriter;
using nbplugin::FailJump;
using nbplugin::FailWithStatus;

constexpr UInt32 kHeadPadding = 24;
constexpr UInt32 kRecordPadding = 16;
constexpr SInt32 kMomentDoubles = 12;
constexpr UInt64 kMinContRecordBytes = 26;
constexpr UInt64 kMinNominalRecordBytes = 34;

void WriteMoments(BlockWriter& w, const MomentBlock& m) {
  w.I32(m.count);
  w.I32(m.missingCount);
  const double v[kMomentDoubles] = {m.mean, m.sd,    m.se,      m.variance, m.maximum, m.minimum,
                                    m.range, m.cv, m.geoMean, m.harmMean, m.sum,     m.sumSquares};
  for (double x : v) w.F64(x);
  nbplugin::WriteZeroBytes(w, kRecordPadding);
}

MomentBlock ReadMoments(BlockReader& r) {
  MomentBlock m{};
  m.count = r.I32();
  m.missingCount = r.I32();
  r.Require(m.count >= 0 && m.missingCount >= 0);
  double* v[kMomentDoubles] = {&m.mean, &m.sd,    &m.se,      &m.variance, &m.maximum, &m.minimum,
                               &m.range, &m.cv, &m.geoMean, &m.harmMean, &m.sum,     &m.sumSquares};
  for (double* x : v) *x = r.F64();
  nbplugin::SkipBytes(r, kRecordPadding);
  return m;
}

void WriteContRecord(BlockWriter& w, const ContStatsRecord& rec) {
  const SInt32 values = rec.values == nullptr ? 0 : SInt32(GetHandleSize(rec.values) / 8);
  w.I16(rec.status);
  w.U8(rec.moments != nullptr);
  w.U8(rec.shape != nullptr);
  w.U8(rec.order != nullptr);
  w.U8(0);
  w.U32(UInt32(values));
  nbplugin::WriteZeroBytes(w, kRecordPadding);
  if (rec.moments != nullptr) WriteMoments(w, *reinterpret_cast<const MomentBlock*>(*rec.moments));
  if (rec.shape != nullptr) {
    const ShapeBlock s = *reinterpret_cast<const ShapeBlock*>(*rec.shape);
    w.F64(s.skewness);
    w.F64(s.kurtosis);
    nbplugin::WriteZeroBytes(w, kRecordPadding);
  }
  if (rec.order != nullptr) {
    const OrderBlock o = *reinterpret_cast<const OrderBlock*>(*rec.order);
    for (double x : {o.median, o.iqr, o.mode, o.trimmedMean, o.mad}) w.F64(x);
    nbplugin::WriteZeroBytes(w, kRecordPadding);
  }
  if (values > 0) w.Doubles(rec.values, UInt32(values));
}

template <class T>
Handle NewBlock(BlockReader& r, const T& value) {
  Handle h = NiceNewHandleClear(sizeof(T));
  if (h == nullptr) FailWithStatus(r.Context(), memFullErr);
  *reinterpret_cast<T*>(*h) = value;
  return h;
}

/* Reads one record into rec, which the caller's results already own, so a
   failure part way frees what was read. */
void ReadContRecord(BlockReader& r, ContStatsRecord& rec, ExtFormat format) {
  rec.status = r.I16();
  const UInt8 hasMoments = r.U8(), hasShape = r.U8(), hasOrder = r.U8();
  r.U8();
  const UInt32 values = r.U32();
  nbplugin::SkipBytes(r, kRecordPadding);
  r.Require(hasMoments <= 1 && hasShape <= 1 && hasOrder <= 1);
  if (hasMoments) rec.moments = NewBlock(r, ReadMoments(r));
  if (hasShape) {
    ShapeBlock s{};
    s.skewness = r.F64();
    s.kurtosis = r.F64();
    nbplugin::SkipBytes(r, kRecordPadding);
    rec.shape = NewBlock(r, s);
  }
  if (hasOrder) {
    OrderBlock o{};
    for (double* x : {&o.median, &o.iqr, &o.mode, &o.trimmedMean, &o.mad}) *x = r.F64();
    nbplugin::SkipBytes(r, kRecordPadding);
    rec.order = NewBlock(r, o);
  }
  if (values > 0) {
    r.NeedElements(SInt64(values), 8);
    rec.values = r.Doubles(values, format);
  }
}

void WriteNominalRecord(BlockWriter& w, const NominalStatsRecord& rec) {
  const SInt32 counts = rec.levelCounts == nullptr ? 0 : SInt32(GetHandleSize(rec.levelCounts) / 4);
  w.I16(rec.status);
  w.I16(rec.levels);
  w.I32(rec.count);
  w.I32(rec.missingCount);
  w.I16(rec.modeLevel);
  w.U32(UInt32(counts));
  nbplugin::WriteZeroBytes(w, kRecordPadding);
  for (SInt32 i = 0; i < counts; ++i) w.I32(reinterpret_cast<const SInt32*>(*rec.levelCounts)[i]);
}

void ReadNominalRecord(BlockReader& r, NominalStatsRecord& rec) {
  rec.status = r.I16();
  rec.levels = r.I16();
  rec.count = r.I32();
  rec.missingCount = r.I32();
  rec.modeLevel = r.I16();
  const UInt32 counts = r.U32();
  nbplugin::SkipBytes(r, kRecordPadding);
  r.Require(rec.levels >= 0 && rec.count >= 0 && rec.missingCount >= 0 && rec.modeLevel >= 0);
  if (counts > 0) {
    r.NeedElements(SInt64(counts), 4);
    rec.levelCounts = NiceNewHandleClear(Size(counts) * 4);
    if (rec.levelCounts == nullptr) FailWithStatus(r.Context(), memFullErr);
    for (UInt32 i = 0; i < counts; ++i) reinterpret_cast<SInt32*>(*rec.levelCounts)[i] = r.I32();
  }
}

/* ---- Resync ---- */

void FreeContArray(DescStatsResults& r) {
  for (SInt32 i = 0; r.contRecords != nullptr && i < SInt32(GetHandleSize(r.contRecords) / Size(sizeof(ContStatsRecord)));
       ++i) {
    ContStatsRecord& rec = ContRecords(r.contRecords)[i];
    DisposeAndClear(&rec.moments);
    DisposeAndClear(&rec.shape);
    DisposeAndClear(&rec.order);
    DisposeAndClear(&rec.values);
  }
  DisposeAndClear(&r.contRecords);
}

OMStatus ResyncDescStatsForVariables(Handle data, const UInt8* changed) {
  Handle results = ResultOf(data)->results;
  if (results == nullptr || changed == nullptr || OMImChanging(ResultOf(data)->result, kChangeSavedOnly) != kOMDone) return kOMDone;
  DescStatsResults& r = *ResultsOf(results);
  if (changed[0]) {
    FreeContArray(r);
    r.contStatus = kAnalysisNoResults;
    r.shapeDone = 0;
    r.orderDone = 0;
  }
  if (changed[1]) {
    for (SInt32 i = 0;
         r.nominalRecords != nullptr && i < SInt32(GetHandleSize(r.nominalRecords) / Size(sizeof(NominalStatsRecord)));
         ++i)
      DisposeAndClear(&NominalRecords(r.nominalRecords)[i].levelCounts);
    DisposeAndClear(&r.nominalRecords);
    r.nominalStatus = kAnalysisNoResults;
  }
  r.momentsDone = 0;
  return kOMDone;
}

void AdjustForDivisor(DescStatsResults& r, ContStatsRecord& rec, UInt8 divideByN) {
  if (rec.moments == nullptr) {
    r.contStatus = kAnalysisNoResults;
    return;
  }
  MomentBlock& m = *reinterpret_cast<MomentBlock*>(*rec.moments);
  const SInt32 n = m.count;
  if (n < 1) return;
  if (n == 1) {
    /* One value has no spread with the n divisor and no estimate of it
       with n - 1; a factor of 0 or 1/0 would say otherwise. */
    const double v = divideByN ? 0.0 : ReturnMissingDouble();
    m.variance = m.sd = m.se = v;
    m.cv = v / m.mean;
    return;
  }
  RescaleForDivisor(m, divideByN ? double(n - 1) / n : double(n) / (n - 1));
}

void AdjustDescStatsForParameters(DescStatsResults& r, bool trim, bool divisor, UInt8 divideByN) {
  for (SInt32 i = 0; r.contRecords != nullptr && i < r.contRecordTotal; ++i) {
    ContStatsRecord& rec = ContRecords(r.contRecords)[i];
    if (trim) {
      r.orderDone = 0;
      r.contStatus = kAnalysisNoResults;
      DisposeAndClear(&rec.order);
    }
    if (divisor) AdjustForDivisor(r, rec, divideByN);
  }
}

OMStatus ResyncDescStatsForParameters(Handle data, DescParChange* change) {
  Handle results = ResultOf(data)->results;
  if (results == nullptr || change == nullptr || change->settings == nullptr ||
      OMImChanging(ResultOf(data)->result, kChangeSavedOnly) != kOMDone)
    return kOMDone;
  const DescStatsSettings next = *SettingsOf(change->settings);
  DescStatsResults& r = *ResultsOf(results);
  if (!change->grouping) {
    const bool orders = change->trimChanged || change->orderWidened;
    if (orders || change->divisorChanged)
      AdjustDescStatsForParameters(r, orders, change->divisorChanged, next.divideByN);
  } else if (!(next.statMask & kOrderMask) || r.orderDone) {
    AdjustDescStatsForParameters(r, false, change->divisorChanged, next.divideByN);
  } else {
    TossAnalysisResult(ResultOf(data)->result);
    change->trimChanged = 1;
    return kOMDone;
  }
  if (change->statMaskFromZero || change->newPassNeeded) r.contStatus = kAnalysisNoResults;
  if (change->nominalMaskFromZero) r.nominalStatus = kAnalysisNoResults;
  if (change->statMaskFromZero || change->nominalMaskFromZero) r.momentsDone = 0;
  return kOMDone;
}

}  // namespace

void FlattenDescStatsResults(BlockWriter& w, Handle results) {
  const DescStatsResults r = *ResultsOf(results);
  w.U8(r.momentsDone);
  w.U8(r.shapeDone);
  w.U8(r.orderDone);
  w.U8(r.missingGroupRows);
  w.U16(r.contStatus);
  w.U16(r.nominalStatus);
  w.I16(r.cellTotal);
  w.I16(r.contVarCount);
  w.I16(r.nominalVarCount);
  const SInt32 contTotal = r.contRecords == nullptr ? 0 : r.contRecordTotal;
  const SInt32 nominalTotal = r.nominalRecords == nullptr ? 0 : r.nominalRecordTotal;
  w.I32(contTotal);
  w.I32(nominalTotal);
  nbplugin::WriteZeroBytes(w, kHeadPadding);
  for (SInt32 i = 0; i < contTotal; ++i) WriteContRecord(w, ContRecords(r.contRecords)[i]);
  for (SInt32 i = 0; i < nominalTotal; ++i) WriteNominalRecord(w, NominalRecords(r.nominalRecords)[i]);
}

Handle UnflattenDescStatsResults(BlockReader& r, ExtFormat format) {
  r.Require(format == nbplugin::kStoredDoubleFormat);
  DescStatsResults head{};
  head.momentsDone = r.U8();
  head.shapeDone = r.U8();
  head.orderDone = r.U8();
  head.missingGroupRows = r.U8();
  head.contStatus = r.U16();
  head.nominalStatus = r.U16();
  head.cellTotal = r.I16();
  head.contVarCount = r.I16();
  head.nominalVarCount = r.I16();
  head.contRecordTotal = r.I32();
  head.nominalRecordTotal = r.I32();
  nbplugin::SkipBytes(r, kHeadPadding);
  r.Require(head.cellTotal >= 1 && head.contVarCount >= 0 && head.nominalVarCount >= 0);
  r.Require(head.contRecordTotal == 0 || head.contRecordTotal == SInt32(head.cellTotal) * head.contVarCount);
  r.Require(head.nominalRecordTotal == 0 ||
            head.nominalRecordTotal == SInt32(head.cellTotal) * head.nominalVarCount);
  r.NeedElements(head.contRecordTotal, kMinContRecordBytes);
  r.NeedElements(SInt64(head.contRecordTotal) + head.nominalRecordTotal, 1);
  Handle results = NiceNewHandleClear(sizeof(DescStatsResults));
  if (results == nullptr) FailWithStatus(r.Context(), memFullErr);
  *ResultsOf(results) = head;
  ResultsOf(results)->contRecords = nullptr;
  ResultsOf(results)->nominalRecords = nullptr;
  try {
    if (head.contRecordTotal > 0) {
      Handle h = NiceNewHandleClear(Size(head.contRecordTotal) * Size(sizeof(ContStatsRecord)));
      if (h == nullptr) FailWithStatus(r.Context(), memFullErr);
      ResultsOf(results)->contRecords = h;
      for (SInt32 i = 0; i < head.contRecordTotal; ++i) ReadContRecord(r, ContRecords(h)[i], format);
    }
    if (head.nominalRecordTotal > 0) {
      r.NeedElements(head.nominalRecordTotal, kMinNominalRecordBytes);
      Handle h = NiceNewHandleClear(Size(head.nominalRecordTotal) * Size(sizeof(NominalStatsRecord)));
      if (h == nullptr) FailWithStatus(r.Context(), memFullErr);
      ResultsOf(results)->nominalRecords = h;
      for (SInt32 i = 0; i < head.nominalRecordTotal; ++i) ReadNominalRecord(r, NominalRecords(h)[i]);
    }
  } catch (const FailJump&) {
    FreeDescStatsResults(results);
    DisposeHandle(results);
    throw;
  }
  return results;
}

OMStatus ResyncDescStats(Handle resultData, UInt32 kind, uintptr_t argument, Handle) {
  switch (kind) {
    case kUpdateNewVariables: return ResyncDescStatsForVariables(resultData, reinterpret_cast<const UInt8*>(argument));
    case kUpdateNewParameters: return ResyncDescStatsForParameters(resultData, reinterpret_cast<DescParChange*>(argument));
    default: return kOMDone;
  }
}

}  // namespace basicstat_descriptive
