/*
** Stored forms of the scatter plot: its 80-byte settings record and its
** results block. Both follow the parent class's block in the stream and
** are written field by field in the processor's byte order.
**
** Settings (after the u32 tag 0x00010002): fit kind (low byte), mean
** bands, slope bands, per group, the level at 8, the x error spec's kind at
** 28 and value at 32, the y error spec's at 52 and 56, the LOWESS span at
** 64; every other byte 0. A version-1 record (tag 0x00010001) holds a
** regression yes/no at 4 and no span. A variable of an error spec is
** stored as its document-relative id in the first 4 of its 8 bytes.
**
** Results (after the result's present byte): a 48-byte head (tag, float
** format, counts, centring flags), the centring constants when flagged,
** then per cell n, df, 8 zero bytes, the 15 doubles from slope to maxY,
** and from version 2 on the point count, three presence flags and each
** present array. Every count is checked against the others and against
** the bytes left before anything is allocated, so a damaged block fails
** with 7 and never reads or allocates out of bounds.
*/
#include <algorithm>
#include <cstring>

#include "analysis_support.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om.h"
#include "platform/memory/memory.h"
#include "plugins/common/block_padding.h"
#include "plugins/graph/graph_biplot.h"

namespace graph_biplot {

using nbplugin::BlockReader;
using nbplugin::BlockWriter;
using nbplugin::FailJump;
using nbplugin::FailWithStatus;

namespace {

constexpr UInt32 kResultsVersion2 = 0x00010002;
constexpr UInt32 kResultsVersion1 = 0x00010001;
constexpr SInt32 kStoredFloatFormat = 2;
constexpr UInt32 kHeadSpareBytes = 24;
constexpr UInt32 kSettingsGap = 12;
constexpr UInt32 kCellStoredDoubles = 15;
/* A cell's stored bytes before its arrays: n, df, 8 spare, 15 doubles,
   and from version 2 the point count and three flags. */
constexpr UInt64 kCellBytesV1 = 4 + 4 + 8 + 8 * kCellStoredDoubles;
constexpr UInt64 kCellBytesV2 = kCellBytesV1 + 4 + 3;

void WriteErrorSpec(BlockWriter& w, const ErrorSpec& e, ObjectID stream, ObjectID writer) {
  w.U32(e.kind);
  if (e.kind == kErrorVariable) {
    UInt32 stored = 0;
    if (e.variable != 0) FlattenObjectId(stream, writer, e.variable, &stored);
    w.U32(stored);
    w.U32(0);
  } else {
    w.F64(e.kind == kErrorConstant || e.kind == kErrorProportion ? e.value : 0);
  }
}

ErrorSpec ReadErrorSpec(BlockReader& r, ObjectID stream) {
  ErrorSpec e{};
  e.kind = r.U32();
  r.Require(e.kind <= kErrorVariable);
  if (e.kind == kErrorVariable) {
    UInt32 stored = r.U32();
    r.U32();
    e.variable = stored == 0 ? 0 : UnflattenObjectId(stream, &stored);
  } else {
    e.value = r.F64();
  }
  return e;
}

/* The 15 stored doubles of a cell in their stored order. */
double* CellDoubles(BiPlotCell* cell) { return &cell->slope; }
static_assert(offsetof(BiPlotCell, maxY) - offsetof(BiPlotCell, slope) == 8 * (kCellStoredDoubles - 1),
              "the cell's stored doubles lie together");

Handle ReadArray(BlockReader& r, SInt32 count, SInt32 format) {
  Handle h = r.Doubles(UInt32(count), format);
  if (h == nullptr) FailWithStatus(r.Context(), kAnalysisNoMemory);
  return h;
}

/* Cell `index` of the block; the block is dereferenced again after every
   allocation. */
void ReadCell(BlockReader& r, Handle block, SInt32 index, bool version2, SInt32 format) {
  const SInt32 n = r.I32();
  const SInt32 df = r.I32();
  nbplugin::SkipBytes(r, 8);
  Handle values = r.Doubles(kCellStoredDoubles, format);
  BiPlotCell* cell = CellOf(block, index);
  cell->n = n;
  cell->df = df;
  std::memcpy(CellDoubles(cell), *values, 8 * kCellStoredDoubles);
  DisposeHandle(values);
  if (!version2) return;
  const SInt32 points = r.I32();
  UInt8 flags[3];
  for (UInt8& f : flags) {
    f = r.U8();
    r.Require(f <= 1);
  }
  r.Require(points >= 0);
  r.NeedElements(SInt64(points) * (flags[0] + flags[1] + flags[2]), 8);
  CellOf(block, index)->pointCount = points;
  for (int k = 0; k < 3; ++k) {
    if (!flags[k]) continue;
    Handle h = ReadArray(r, points, format);
    cell = CellOf(block, index);
    (k == 0 ? cell->xValues : k == 1 ? cell->yValues : cell->curveData) = h;
  }
}

}  // namespace

/* ---- Settings ---- */

Handle NewBiPlotSettings() {
  Handle h = NiceNewHandleClear(sizeof(BiPlotSettings));
  if (h == nullptr) return nullptr;
  BiPlotSettings* s = reinterpret_cast<BiPlotSettings*>(*h);
  s->confidenceLevel = kDefaultConfidenceLevel;
  s->loessSpan = kDefaultLoessSpan;
  return h;
}

void WriteBiPlotSettings(BlockWriter& w, Handle settings, ObjectID stream, ObjectID writer) {
  const BiPlotSettings s = *SettingsOf(settings);
  w.U8(UInt8(s.fitKind & 0xFF));
  w.U8(s.meanBands);
  w.U8(s.slopeBands);
  w.U8(s.perGroup);
  w.F64(s.confidenceLevel);
  nbplugin::WriteZeroBytes(w, kSettingsGap);
  WriteErrorSpec(w, s.xErrorSpec, stream, writer);
  nbplugin::WriteZeroBytes(w, kSettingsGap);
  WriteErrorSpec(w, s.yErrorSpec, stream, writer);
  w.F64(s.loessSpan);
  nbplugin::WriteZeroBytes(w, 8);
}

Handle ReadBiPlotSettings(BlockReader& r, UInt32 version, ObjectID stream) {
  BiPlotSettings s{};
  const UInt8 fit = r.U8();
  s.meanBands = r.U8();
  s.slopeBands = r.U8();
  s.perGroup = r.U8();
  s.confidenceLevel = r.F64();
  nbplugin::SkipBytes(r, kSettingsGap);
  s.xErrorSpec = ReadErrorSpec(r, stream);
  nbplugin::SkipBytes(r, kSettingsGap);
  s.yErrorSpec = ReadErrorSpec(r, stream);
  s.loessSpan = r.F64();
  nbplugin::SkipBytes(r, 8);
  if (version == kSettingsVersion1) {
    s.fitKind = fit != 0 ? kFitRegression : kFitNone;
    s.loessSpan = kDefaultLoessSpan;
  } else {
    r.Require(fit <= kFitThreeSpan);
    s.fitKind = fit;
  }
  Handle h = NiceNewHandleClear(sizeof(BiPlotSettings));
  if (h != nullptr) *reinterpret_cast<BiPlotSettings*>(*h) = s;
  return h;
}

namespace {

bool ErrorSpecsDiffer(const ErrorSpec& a, const ErrorSpec& b) {
  if (a.kind != b.kind) return true;
  if (a.kind == kErrorConstant || a.kind == kErrorProportion) return a.value != b.value;
  if (a.kind == kErrorVariable) return a.variable != b.variable;
  return false;
}

}  // namespace

Boolean BiPlotSettingsDiffer(const BiPlotSettings& a, const BiPlotSettings& b) {
  if (a.fitKind != b.fitKind || a.perGroup != b.perGroup) return true;
  if (ErrorSpecsDiffer(a.xErrorSpec, b.xErrorSpec) || ErrorSpecsDiffer(a.yErrorSpec, b.yErrorSpec)) return true;
  if (b.fitKind == kFitRegression &&
      (a.meanBands != b.meanBands || a.slopeBands != b.slopeBands || a.confidenceLevel != b.confidenceLevel))
    return true;
  if (b.fitKind == kFitLoess && a.loessSpan != b.loessSpan) return true;
  return false;
}

/* ---- Results ---- */

void WriteBiPlotResults(BlockWriter& w, Handle results) {
  const BiPlotResults head = *ResultsOf(results);
  w.U32(kResultsVersion2);
  w.U32(kStoredFloatFormat);
  w.U8(head.nominalPairSeen);
  w.U8(0);
  w.I16(head.subsetCount);
  w.I16(head.xCount);
  w.I16(head.yCount);
  w.I16(head.pairCount);
  w.I32(head.cellCount);
  w.U8(head.xCentres != nullptr ? 1 : 0);
  w.U8(head.yCentres != nullptr ? 1 : 0);
  nbplugin::WriteZeroBytes(w, kHeadSpareBytes);
  if (head.xCentres != nullptr) w.Doubles(head.xCentres, UInt32(head.xCount));
  if (head.yCentres != nullptr) w.Doubles(head.yCentres, UInt32(head.yCount));
  for (SInt32 k = 1; k <= head.cellCount; ++k) {
    const BiPlotCell cell = *CellOf(results, k);
    w.I32(cell.n);
    w.I32(cell.df);
    nbplugin::WriteZeroBytes(w, 8);
    const double* d = &cell.slope;
    for (UInt32 i = 0; i < kCellStoredDoubles; ++i) w.F64(d[i]);
    w.I32(cell.pointCount);
    const Handle arrays[3] = {cell.xValues, cell.yValues, cell.curveData};
    for (Handle a : arrays) w.U8(a != nullptr ? 1 : 0);
    for (Handle a : arrays)
      if (a != nullptr) w.Doubles(a, UInt32(cell.pointCount));
  }
}

Handle ReadBiPlotResults(BlockReader& r) {
  const UInt32 version = r.Version({kResultsVersion2, kResultsVersion1});
  const SInt32 format = r.I32();
  BiPlotResults head{};
  head.nominalPairSeen = r.U8();
  r.U8();
  head.subsetCount = r.I16();
  head.xCount = r.I16();
  head.yCount = r.I16();
  head.pairCount = r.I16();
  head.cellCount = r.I32();
  const UInt8 xFlag = r.U8(), yFlag = r.U8();
  nbplugin::SkipBytes(r, kHeadSpareBytes);
  /* The counts must agree with each other before any is used. */
  r.Require(head.subsetCount >= 1 && head.xCount >= 0 && head.yCount >= 0 && xFlag <= 1 && yFlag <= 1);
  r.Require(head.pairCount == GetNumVarProducts(kPairMatchedOrAll, head.xCount, head.yCount));
  r.Require(head.cellCount == head.pairCount ||
            SInt64(head.cellCount) == SInt64(head.pairCount) * head.subsetCount);
  r.NeedElements(SInt64(xFlag) * head.xCount + SInt64(yFlag) * head.yCount, 8);
  r.NeedElements(head.cellCount, version == kResultsVersion2 ? kCellBytesV2 : kCellBytesV1);

  Handle block = NiceNewHandleClear(BiPlotResultsSize(head.cellCount));
  if (block == nullptr) FailWithStatus(r.Context(), memFullErr);
  try {
    if (xFlag) head.xCentres = ReadArray(r, head.xCount, format);
    *ResultsOf(block) = head;
    if (yFlag) ResultsOf(block)->yCentres = ReadArray(r, head.yCount, format);
    for (SInt32 k = 1; k <= head.cellCount; ++k)
      ReadCell(r, block, k, version == kResultsVersion2, format);
  } catch (const FailJump&) {
    if (ResultsOf(block)->xCentres == nullptr && head.xCentres != nullptr) DisposeHandle(head.xCentres);
    FreeBiPlotResults(block);
    DisposeHandle(block);
    throw;
  }
  return block;
}

}  // namespace graph_biplot
