/*
** The percentiles result: its stored form and the synchronisation of the
** number of percentile plots with the variables and cells after every
** computation.
**
** Stored form, after the result's inherited part: a presence byte; a
** 42-byte head (u32 tag 0x00010001, u32 double format 2, u8
** missingGroupRows, u8 0, i16 cellTotal, i16 variableTotal, i32
** recordTotal, 24 zero bytes); then per record a 22-byte head (i16 status,
** u32 valueCount, i16 percentileCount, u8 percentile values follow, u8 0,
** u32 stored value count, 8 zero bytes) followed by its percentile values
** and its sorted values.
**
** The reader trusts no count: recordTotal must be cellTotal x
** variableTotal, every array must fit the bytes left, a finished record
** must carry its percentiles and as many values as it counted; anything
** else is a damaged block (7). The display reads records by these counts.
*/
#include <algorithm>
#include <cstring>

#include "analysis.h"
#include "analysis_display.h"
#include "analysis_sets.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_percentiles.h"
#include "plugins/common/block_padding.h"
#include "plugins/common/display_rebuild.h"
#include "plugins/common/rep_access.h"

namespace basicstat_percentiles {

namespace {

using namespace nbplugin;

constexpr UInt32 kResultsVersion = 0x00010001;
constexpr UInt32 kHeadGap = 24;
constexpr UInt32 kRecordGap = 8;
constexpr UInt64 kRecordHeadBytes = 22;

UInt32 StoredValueCount(const PercentileRecord& r) {
  return r.sortedValues == nullptr || *r.sortedValues == nullptr ? 0
                                                                  : UInt32(GetHandleSize(r.sortedValues) / 8);
}

}  // namespace

OMStatus FlattenPercentileResults(Handle results, ObjectID stream, UInt32 mode) {
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(stream, context);
    const bool present = AnalysisResultsShouldFlatten(SInt32(mode)) && ValidHandle(results) &&
                         GetHandleSize(results) >= Size(sizeof(PercentileResults));
    w.U8(present ? 1 : 0);
    if (!present) return;
    const PercentileResults head = *PercResultsOf(results);
    /* Never past the records the block holds. */
    const SInt64 room = (GetHandleSize(results) - Size(sizeof(PercentileResults))) / Size(sizeof(PercentileRecord));
    const SInt32 total = SInt32(std::clamp<SInt64>(head.recordTotal, 0, room));
    w.U32(kResultsVersion);
    w.U32(UInt32(kStoredDoubleFormat));
    w.U8(head.missingGroupRows);
    w.U8(0);
    w.I16(head.cellTotal);
    w.I16(head.variableTotal);
    w.I32(total);
    nbplugin::WriteZeroBytes(w, kHeadGap);
    for (SInt32 i = 1; i <= total; ++i) {
      const PercentileRecord r = *PercRecordOf(results, i);
      const SInt16 held = r.percentileValues == nullptr || *r.percentileValues == nullptr
                              ? SInt16(-1)
                              : SInt16(std::min<Size>(r.percentileCount, GetHandleSize(r.percentileValues) / 8));
      const bool percentiles = held >= 0 && held == r.percentileCount;
      const UInt32 values = StoredValueCount(r);
      w.I16(r.status);
      w.U32(r.valueCount);
      w.I16(r.percentileCount);
      w.U8(percentiles ? 1 : 0);
      w.U8(0);
      w.U32(values);
      nbplugin::WriteZeroBytes(w, kRecordGap);
      if (percentiles && r.percentileCount > 0) w.Doubles(r.percentileValues, UInt32(r.percentileCount));
      if (values > 0) w.Doubles(r.sortedValues, values);
    }
  });
}

OMStatus UnflattenPercentileResults(Handle* results, ObjectID stream) {
  *results = nullptr;
  Handle block = nullptr;
  FailContext context;
  const OMStatus status = RunInFailContext(context, [&] {
    BlockReader r(stream, context);
    if (r.U8() == 0) return;
    r.Version({kResultsVersion});
    const ExtFormat format = r.I32();
    const UInt8 missingGroupRows = r.U8();
    r.U8();
    const SInt16 cellTotal = r.I16();
    const SInt16 variableTotal = r.I16();
    const SInt32 recordTotal = r.I32();
    nbplugin::SkipBytes(r, kHeadGap);
    r.Require(cellTotal >= 1 && variableTotal >= 0 && recordTotal == SInt32(cellTotal) * variableTotal);
    r.NeedElements(recordTotal, kRecordHeadBytes);
    block = NiceNewHandleClear(PercentileResultsSize(recordTotal));
    if (block == nullptr) FailWithStatus(context, memFullErr);
    PercentileResults* head = PercResultsOf(block);
    head->missingGroupRows = missingGroupRows;
    head->cellTotal = cellTotal;
    head->variableTotal = variableTotal;
    /* Counted up as records are read, so a failure frees only those. */
    head->recordTotal = 0;
    for (SInt32 i = 1; i <= recordTotal; ++i) {
      PercentileRecord rec{};
      rec.status = r.I16();
      rec.valueCount = r.U32();
      rec.percentileCount = r.I16();
      const UInt8 percentiles = r.U8();
      r.U8();
      const UInt32 values = r.U32();
      nbplugin::SkipBytes(r, kRecordGap);
      r.Require(rec.percentileCount >= 0 && (rec.status == 0 || rec.status == kRecordNoValues));
      r.Require(rec.status != 0 || (percentiles == 1 && values == rec.valueCount && values > 0));
      r.Require(rec.status == 0 || values == 0);
      PercResultsOf(block)->recordTotal = i;
      if (percentiles == 1) {
        r.NeedElements(rec.percentileCount, 8);
        PercRecordOf(block, i)->percentileValues = r.Doubles(UInt32(rec.percentileCount), format);
      }
      if (values > 0) {
        r.NeedElements(values, 8);
        PercRecordOf(block, i)->sortedValues = r.Doubles(values, format);
      }
      PercentileRecord* held = PercRecordOf(block, i);
      held->status = rec.status;
      held->valueCount = rec.valueCount;
      held->percentileCount = rec.percentileCount;
    }
  });
  if (status != kOMDone) {
    FreePercentileResults(block);
    DisposeAndClear(&block);
    return status;
  }
  *results = block;
  return kOMDone;
}

SInt16 PercentilePlotCount(Handle results, AnalysisStatus status) {
  if (results == nullptr || *results == nullptr || status != 0) return 1;
  const PercentileResults& r = *PercResultsOf(results);
  const SInt32 plots = r.cellTotal < 2 ? r.variableTotal : SInt32(r.cellTotal - 1) * r.variableTotal;
  return SInt16(std::clamp<SInt32>(plots, 1, 32767));
}

SInt32 PercentilePlotRecord(Handle results, SInt16 k) {
  if (results == nullptr || *results == nullptr) return 0;
  const PercentileResults& r = *PercResultsOf(results);
  const SInt32 record = r.cellTotal < 2 ? k : r.variableTotal + k;
  return record >= 1 && record <= r.recordTotal ? record : 0;
}

double PercentilePlotPosition(SInt32 i, SInt32 n) {
  if (i < 1 || i > n) return ReturnMissingExtended();
  return (100.0 * i - 50.0) / n;
}

OMStatus SyncPercentilePlots(Handle rep, Handle resultData, AnalysisStatus status) {
  if (!DisplayIsRequested(&RepOf(rep)->requests, kPercPlot)) return kOMDone;
  const AnalysisResultData d = *reinterpret_cast<const AnalysisResultData*>(*resultData);
  if (d.display == 0) return kOMDone;
  const SInt16 wanted = PercentilePlotCount(d.results, status);
  if (SyncADItems(d.display, kPercPlot, UInt16(wanted), kADViewDisplays) != 0) return kOMDone;
  Handle types = NiceNewHandle(2);
  if (types == nullptr) return kOMDone;
  const SInt16 type = kPercPlot;
  std::memcpy(*types, &type, sizeof type);
  const OMStatus answer = nbplugin::RebuildWithLentResults(d.display, rep, d.results, status, types, 1);
  return answer == kBuildStopped ? kBuildStopped : kOMDone;
}

}  // namespace basicstat_percentiles
