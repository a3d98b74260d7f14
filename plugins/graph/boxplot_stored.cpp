/*
** The box plot's stored results, after the result's inherited part: a
** presence byte; a 42-byte head (u32 tag 0x00010001, u32 double format 2,
** i16 subsetCount, i16 groupCount, i16 varCount, i32 cellCount, zeros);
** the grouping subset information; then per cell a 22-byte block (i16
** status, i32 outlierCount, u32 statistics count, u32 value count, zeros)
** followed by its statistics and values.
**
** The reader trusts no count: cellCount must be the product of the three
** counts, a finished cell must hold 7 + outlierCount statistics, and every
** array must fit the bytes left; anything else is a damaged block (7).
** The display reads the cells by these counts.
*/
#include <algorithm>
#include <cstring>

#include "analysis.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_boxplot.h"

namespace graph_boxplot {

namespace {

using namespace nbplugin;

constexpr UInt32 kResultsVersion = 0x00010001;
constexpr UInt32 kHeadGap = 24;
constexpr UInt32 kCellGap = 8;
constexpr UInt64 kCellBlockBytes = 22;

UInt32 DoublesIn(Handle h) { return h == nullptr || *h == nullptr ? 0 : UInt32(GetHandleSize(h) / 8); }

}  // namespace

OMStatus FlattenBoxPlotResults(Handle results, ObjectID owner, ObjectID stream, UInt32 mode) {
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(stream, context);
    const bool present = AnalysisResultsShouldFlatten(SInt32(mode)) && ValidHandle(results) &&
                         GetHandleSize(results) >= Size(sizeof(BoxPlotResults));
    w.U8(present ? 1 : 0);
    if (!present) return;
    const BoxPlotResults head = *BoxResultsOf(results);
    const SInt64 room = (GetHandleSize(results) - Size(sizeof(BoxPlotResults))) / Size(sizeof(BoxCell));
    const SInt32 cells = SInt32(std::clamp<SInt64>(head.cellCount, 0, room));
    w.U32(kResultsVersion);
    w.U32(UInt32(kStoredDoubleFormat));
    w.I16(head.subsetCount);
    w.I16(head.groupCount);
    w.I16(head.varCount);
    w.I32(cells);
    for (UInt32 i = 0; i < kHeadGap; ++i) w.U8(0);
    const OMStatus status = FlattenSubsetInfo(owner, stream, head.groupInfo);
    if (status != kOMDone) FailWithStatus(context, status);
    for (SInt32 c = 1; c <= cells; ++c) {
      const BoxCell cell = *BoxCellOf(results, c);
      const UInt32 stats = DoublesIn(cell.boxStats), values = DoublesIn(cell.values);
      w.I16(cell.status);
      w.I32(cell.outlierCount);
      w.U32(stats);
      w.U32(values);
      for (UInt32 i = 0; i < kCellGap; ++i) w.U8(0);
      if (stats > 0) w.Doubles(cell.boxStats, stats);
      if (values > 0) w.Doubles(cell.values, values);
    }
  });
}

OMStatus UnflattenBoxPlotResults(Handle* results, ObjectID stream) {
  *results = nullptr;
  Handle block = nullptr;
  FailContext context;
  const OMStatus status = RunInFailContext(context, [&] {
    BlockReader r(stream, context);
    if (r.U8() == 0) return;
    r.Version({kResultsVersion});
    const ExtFormat format = r.I32();
    BoxPlotResults head{};
    head.subsetCount = r.I16();
    head.groupCount = r.I16();
    head.varCount = r.I16();
    head.cellCount = r.I32();
    for (UInt32 i = 0; i < kHeadGap; ++i) r.U8();
    r.Require(head.subsetCount >= 0 && head.groupCount >= 1 && head.varCount >= 0 &&
              SInt64(head.cellCount) == SInt64(head.subsetCount) * head.groupCount * head.varCount);
    SubsetInfoHandle info = nullptr;
    const OMStatus read = UnflattenSubsetInfo(stream, &info);
    if (read != kOMDone) FailWithStatus(context, read);
    block = NiceNewHandleClear(BoxPlotResultsSize(0));
    if (block == nullptr) {
      DisposeSubsetInfo(&info);
      FailWithStatus(context, memFullErr);
    }
    BoxResultsOf(block)->groupInfo = info;
    r.NeedElements(head.cellCount, kCellBlockBytes);
    if (NiceSetHandleSize(block, BoxPlotResultsSize(head.cellCount)) != noErr) FailWithStatus(context, memFullErr);
    std::memset(*block + sizeof(BoxPlotResults), 0, size_t(head.cellCount) * sizeof(BoxCell));
    BoxPlotResults* h = BoxResultsOf(block);
    h->subsetCount = head.subsetCount;
    h->groupCount = head.groupCount;
    h->varCount = head.varCount;
    /* Counted up as cells are read, so a failure frees only those. */
    h->cellCount = 0;
    for (SInt32 c = 1; c <= head.cellCount; ++c) {
      BoxCell cell{};
      cell.status = r.I16();
      cell.outlierCount = r.I32();
      const UInt32 stats = r.U32(), values = r.U32();
      for (UInt32 i = 0; i < kCellGap; ++i) r.U8();
      r.Require(cell.outlierCount >= 0);
      r.Require(stats == 0 || SInt64(stats) == SInt64(kBoxFixedCount) + cell.outlierCount);
      r.Require(cell.status != 0 || stats > 0);
      BoxResultsOf(block)->cellCount = c;
      BoxCellOf(block, c)->status = cell.status;
      BoxCellOf(block, c)->outlierCount = cell.outlierCount;
      if (stats > 0) {
        r.NeedElements(stats, 8);
        BoxCellOf(block, c)->boxStats = r.Doubles(stats, format);
      }
      if (values > 0) {
        r.NeedElements(values, 8);
        BoxCellOf(block, c)->values = r.Doubles(values, format);
      }
    }
  });
  if (status != kOMDone) {
    FreeBoxPlotResults(block);
    DisposeAndClear(&block);
    return status;
  }
  *results = block;
  return kOMDone;
}

}  // namespace graph_boxplot
