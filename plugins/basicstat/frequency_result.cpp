/*
** The frequency distribution's result: the stored form of its counts, how
** a change of variables or settings keeps them in step, and the normal
** curves' function.
**
** Stored form (after the shared head of tag, double format and presence
** byte): the counted variable as a document-relative id, i16 accessIndex,
** i16 cellCount, u8 countsDone, derivedDone, unsplitRows, isNominal,
** standardizedDone, standardizedDerivedDone, cells present, standardized
** present, 24 zero bytes. A continuous variable's cells: {i16 n, 8 zero},
** width, start, tolerance; per cell {i16 status, u32 inCount, u8 counts,
** u8 expected, 8 zero}, mean, sd, maximum, minimum, shift, u32 valueCount,
** n + 1 u32 counts, n + 1 doubles expected. Standardized cells: 8 zero
** bytes; per cell {i16 status, u32 inCount, i16 m, u8 counts, 9 zero},
** width, start, tolerance, m + 1 u32 counts. A nominal variable's cells:
** {i16 L, 8 zero}; per cell {i16 status, u32 total, u8 counts, 9 zero},
** L + 1 u32 counts. The reader refuses (7) a cell count below 1, more
** cells than the stream can hold, and counts of intervals, levels or
** standardized intervals below 0, so no array is read or indexed past its
** end.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis_display.h"
#include "analysis_sets.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plotted_lines.h"
#include "plugins/basicstat/basicstat_frequency.h"
#include "plugins/common/block_padding.h"
#include "plugins/common/rep_access.h"
#include "probability.h"
#include "result_variables.h"
#include "variable_usage.h"

namespace basicstat_frequency {

using nbplugin::RepOf;
using nbplugin::ResultOf;
using nbplugin::ValidResult;

namespace {

using nbplugin::BlockReader;
using nbplugin::BlockWriter;
using nbplugin::FailJump;
using nbplugin::FailWithStatus;

constexpr UInt32 kHeadPadding = 24;
constexpr double kPercent = 100.0;
constexpr UInt32 kTextDataType = 5;
constexpr SInt16 kMaxCellNumber = 32767;

void WriteU32s(BlockWriter& w, Handle h, SInt32 n) {
  for (SInt32 i = 0; i < n; ++i) w.U32(Counts(h)[i]);
}
Handle ReadU32s(BlockReader& r, SInt32 n) {
  r.NeedElements(n, 4);
  Handle h = NiceNewHandleClear(Size(n) * 4);
  if (h == nullptr) FailWithStatus(r.Context(), memFullErr);
  for (SInt32 i = 0; i < n; ++i) Counts(h)[i] = r.U32();
  return h;
}

bool HoldsU32s(Handle h, SInt32 n) { return h != nullptr && GetHandleSize(h) >= Size(n) * 4; }
bool HoldsDoubles(Handle h, SInt32 n) { return h != nullptr && GetHandleSize(h) >= Size(n) * 8; }

void WriteIntervalCells(BlockWriter& w, const FreqDistResults& r) {
  const IntervalHeader h = *IHeader(r.cells);
  const SInt32 n = h.intervalCount;
  w.I16(h.intervalCount);
  nbplugin::WriteZeroBytes(w, 8);
  w.F64(h.width);
  w.F64(h.start);
  w.F64(h.tolerance);
  for (SInt32 i = 0; i < r.cellCount; ++i) {
    const IntervalCell c = ICells(r.cells)[i];
    const bool counts = HoldsU32s(c.counts, n + 1), expected = HoldsDoubles(c.expected, n + 1);
    w.I16(c.status);
    w.U32(c.inCount);
    w.U8(counts);
    w.U8(expected);
    nbplugin::WriteZeroBytes(w, 8);
    for (double x : {c.mean, c.sd, c.maximum, c.minimum, c.shift}) w.F64(x);
    w.U32(c.valueCount);
    if (counts) WriteU32s(w, c.counts, n + 1);
    if (expected) w.Doubles(c.expected, UInt32(n + 1));
  }
}

void WriteStandardizedCells(BlockWriter& w, const FreqDistResults& r) {
  nbplugin::WriteZeroBytes(w, 8);
  for (SInt32 i = 0; i < r.cellCount; ++i) {
    const StandardizedCell s = SCells(r.standardized)[i];
    const bool counts = s.intervalCount >= 1 && HoldsU32s(s.counts, s.intervalCount + 1);
    w.I16(s.status);
    w.U32(s.inCount);
    w.I16(s.intervalCount);
    w.U8(counts);
    nbplugin::WriteZeroBytes(w, 9);
    w.F64(s.width);
    w.F64(s.start);
    w.F64(s.tolerance);
    if (counts) WriteU32s(w, s.counts, s.intervalCount + 1);
  }
}

void WriteLevelCells(BlockWriter& w, const FreqDistResults& r) {
  const SInt32 levels = LHeader(r.cells)->levelCount;
  w.I16(SInt16(levels));
  nbplugin::WriteZeroBytes(w, 8);
  for (SInt32 i = 0; i < r.cellCount; ++i) {
    const LevelCell c = LCells(r.cells)[i];
    const bool counts = HoldsU32s(c.counts, levels + 1);
    w.I16(c.status);
    w.U32(c.total);
    w.U8(counts);
    nbplugin::WriteZeroBytes(w, 9);
    if (counts) WriteU32s(w, c.counts, levels + 1);
  }
}

/* The cells are read into a record the caller owns, so a failure part way
   frees what was read with the rest. */
void ReadIntervalCells(BlockReader& r, FreqDistResults& res) {
  const SInt16 n = r.I16();
  nbplugin::SkipBytes(r, 8);
  r.Require(n >= 1);
  IntervalHeader h{n, 0, 0, 0};
  h.width = r.F64();
  h.start = r.F64();
  h.tolerance = r.F64();
  r.NeedElements(res.cellCount, 16 + 5 * 8 + 4);
  res.cells = NiceNewHandleClear(IntervalCellsBytes(res.cellCount));
  if (res.cells == nullptr) FailWithStatus(r.Context(), memFullErr);
  *IHeader(res.cells) = h;
  for (SInt32 i = 0; i < res.cellCount; ++i) {
    IntervalCell c{};
    c.status = r.I16();
    c.inCount = r.U32();
    const UInt8 counts = r.U8(), expected = r.U8();
    nbplugin::SkipBytes(r, 8);
    for (double* x : {&c.mean, &c.sd, &c.maximum, &c.minimum, &c.shift}) *x = r.F64();
    c.valueCount = r.U32();
    ICells(res.cells)[i] = c;
    if (counts) {
      Handle h2 = ReadU32s(r, n + 1);
      ICells(res.cells)[i].counts = h2;
    }
    if (expected) {
      Handle e = r.Doubles(UInt32(n + 1), kExtFormatDouble);
      ICells(res.cells)[i].expected = e;
    }
  }
}

void ReadStandardizedCells(BlockReader& r, FreqDistResults& res) {
  nbplugin::SkipBytes(r, 8);
  r.NeedElements(res.cellCount, 18 + 3 * 8);
  res.standardized = NiceNewHandleClear(Size(res.cellCount) * Size(sizeof(StandardizedCell)));
  if (res.standardized == nullptr) FailWithStatus(r.Context(), memFullErr);
  for (SInt32 i = 0; i < res.cellCount; ++i) {
    StandardizedCell s{};
    s.status = r.I16();
    s.inCount = r.U32();
    s.intervalCount = r.I16();
    const UInt8 counts = r.U8();
    nbplugin::SkipBytes(r, 9);
    r.Require(s.intervalCount >= 0 && (!counts || s.intervalCount >= 1));
    s.width = r.F64();
    s.start = r.F64();
    s.tolerance = r.F64();
    SCells(res.standardized)[i] = s;
    if (counts) {
      Handle h = ReadU32s(r, s.intervalCount + 1);
      SCells(res.standardized)[i].counts = h;
    }
  }
}

void ReadLevelCells(BlockReader& r, FreqDistResults& res) {
  const SInt16 levels = r.I16();
  nbplugin::SkipBytes(r, 8);
  r.Require(levels >= 1);
  r.NeedElements(res.cellCount, 16);
  res.cells = NiceNewHandleClear(LevelCellsBytes(res.cellCount));
  if (res.cells == nullptr) FailWithStatus(r.Context(), memFullErr);
  LHeader(res.cells)->levelCount = levels;
  for (SInt32 i = 0; i < res.cellCount; ++i) {
    LevelCell c{};
    c.status = r.I16();
    c.total = r.U32();
    const UInt8 counts = r.U8();
    nbplugin::SkipBytes(r, 9);
    LCells(res.cells)[i] = c;
    if (counts) {
      Handle h = ReadU32s(r, levels + 1);
      LCells(res.cells)[i].counts = h;
    }
  }
}

/* ---- Resync ---- */

void ForEachCounts(FreqDistResults& r, void (*each)(Handle counts, SInt16 n)) {
  if (r.cells == nullptr) return;
  if (r.isNominal) {
    for (SInt32 i = 0; i < r.cellCount; ++i) each(LCells(r.cells)[i].counts, LHeader(r.cells)->levelCount);
    return;
  }
  for (SInt32 i = 0; i < r.cellCount; ++i) each(ICells(r.cells)[i].counts, IHeader(r.cells)->intervalCount);
  for (SInt32 i = 0; r.standardized != nullptr && i < r.cellCount; ++i)
    each(SCells(r.standardized)[i].counts, SCells(r.standardized)[i].intervalCount);
}

OMStatus ResyncForSettings(Handle data, Handle rep, const FreqParChange* change) {
  Handle results = ResultOf(data)->results;
  if (results == nullptr || change == nullptr || rep == nullptr) return kOMDone;
  if (OMImChanging(ResultOf(data)->result, kChangeSavedOnly) != kOMDone) return kOMDone;
  const FreqDistSettings now = *SettingsOf(RepOf(rep)->parameters);
  FreqDistResults& r = *ResultsOf(results);
  if (change->cumulationChanged && now.nonCumulative == 0) ForEachCounts(r, UncumulateCounts);
  if (change->normalFitChanged && now.normalFit && !r.isNominal && r.cells != nullptr)
    for (SInt32 i = 0; i < r.cellCount; ++i) DisposeAndClear(&ICells(r.cells)[i].expected);
  if (change->refinish) {
    r.derivedDone = 0;
    if (r.standardized != nullptr) {
      r.standardizedDerivedDone = 0;
      for (SInt32 i = 0; i < r.cellCount; ++i) SCells(r.standardized)[i].status = kAnalysisNoResults;
    }
  }
  return kOMDone;
}

OMStatus ResyncAfterCalculation(Handle data, Handle rep) {
  Handle results = ResultOf(data)->results;
  if (results == nullptr || ResultOf(data)->status != 0 || CountUsage(RepOf(rep)->usage, kRoleSplit) == 0)
    return kOMDone;
  const SInt16 n = SInt16(std::max<SInt32>(ResultsOf(results)->cellCount - 1, 1));
  return SyncFreqDisplays(rep, ResultOf(data)->result, n, true);
}

/* The counted variable became nominal: the table gets a row header of
   level names, and each histogram and pie chart number its label
   variable, while the interval geometry goes. Continuous again: both go. */
void AdjustForNominal(ObjectID display) {
  const ObjectID table = ReturnADItemID(display, kFreqTable, 1, kADViewDisplays);
  if (table != 0 && ReturnADItemID(display, kRowHeaderItem, 1, kADResultVariables) == 0) {
    Str255 name;
    GetIndString(name, kFreqVariableNames, kRowHeaderName);
    const ObjectID v = CreateResultVariable(kTextDataType, display, name, 0);
    if (v != 0) {
      const ADItem item{v, kRowHeaderItem, 1, 1};
      InsertADItem(display, kADResultVariables, &item);
      OMMakeDependent(v, table);
    }
  }
  const UInt32 graphs = std::max(CountADItems(display, kADViewDisplays, kHistogram),
                                 CountADItems(display, kADViewDisplays, kPieChart));
  UInt32 found = 0;
  for (SInt16 j = 1; found < graphs && j < kMaxCellNumber; ++j) {
    const ObjectID histogram = ReturnADItemID(display, kHistogram, UInt16(j), kADViewDisplays);
    const ObjectID pie = ReturnADItemID(display, kPieChart, UInt16(j), kADViewDisplays);
    if (histogram == 0 && pie == 0) continue;
    ++found;
    if (histogram != 0) {
      ParameterRemove(histogram, kLeftEdgeKey, 1);
      ParameterRemove(histogram, kWidthKey, 1);
    }
    if (ReturnADItemID(display, kLabelsItem, UInt16(j), kADResultVariables) != 0) continue;
    Str255 name;
    GetIndString(name, kFreqVariableNames, kPlotLabelsName);
    const ObjectID v = CreateResultVariable(kTextDataType, display, name, 0);
    if (v == 0) continue;
    SInt16 uses = 0;
    for (ObjectID graph : {histogram, pie})
      if (graph != 0) {
        OMMakeDependent(v, graph);
        ++uses;
      }
    const ADItem item{v, kLabelsItem, j, uses};
    InsertADItem(display, kADResultVariables, &item);
  }
}

OMStatus ResyncForVariables(Handle data, Handle rep, const FreqVarChange* change) {
  if (change == nullptr) return kOMDone;
  if (change->splitChanged && change->newSplitCount == 0) SyncFreqDisplays(rep, ResultOf(data)->result, 1, false);
  if (change->wasContinuous == change->willBeNominal) {
    const ObjectID display = ResultOf(data)->display;
    if (change->willBeNominal) {
      AdjustForNominal(display);
    } else {
      DisposeOneADItem(display, kRowHeaderItem, 1, kADResultVariables);
      DisposeOneADType(display, kLabelsItem, kADResultVariables);
    }
  }
  return kOMDone;
}

/* ---- Curves ---- */

struct CurveContext {
  ObjectID display;
  SInt16 type;
  SInt16 number;
  Handle parameters;
  Handle results;
  SInt16 cell;
};

}  // namespace

void FlattenFreqDistResults(BlockWriter& w, Handle results) {
  const FreqDistResults r = *ResultsOf(results);
  const bool nominal = r.isNominal;
  const bool hasStandardized = !nominal && r.standardized != nullptr;
  w.ObjectReference(r.variable);
  w.I16(r.accessIndex);
  w.I16(r.cellCount);
  w.U8(r.countsDone);
  w.U8(r.derivedDone);
  w.U8(r.unsplitRows);
  w.U8(r.isNominal);
  w.U8(nominal ? 0 : r.standardizedDone);
  w.U8(nominal ? 0 : r.standardizedDerivedDone);
  w.U8(r.cells != nullptr);
  w.U8(hasStandardized);
  nbplugin::WriteZeroBytes(w, kHeadPadding);
  if (r.cells != nullptr) {
    if (nominal) WriteLevelCells(w, r);
    else WriteIntervalCells(w, r);
  }
  if (hasStandardized) WriteStandardizedCells(w, r);
}

Handle UnflattenFreqDistResults(BlockReader& r, ExtFormat) {
  FreqDistResults head{};
  head.variable = r.ObjectReference();
  head.accessIndex = r.I16();
  head.cellCount = r.I16();
  head.countsDone = r.U8();
  head.derivedDone = r.U8();
  head.unsplitRows = r.U8();
  head.isNominal = r.U8();
  head.standardizedDone = r.U8();
  head.standardizedDerivedDone = r.U8();
  const UInt8 hasCells = r.U8(), hasStandardized = r.U8();
  nbplugin::SkipBytes(r, kHeadPadding);
  r.Require(head.cellCount >= 1 && head.isNominal <= 1 && !(head.isNominal && hasStandardized));
  Handle results = NiceNewHandleClear(sizeof(FreqDistResults));
  if (results == nullptr) FailWithStatus(r.Context(), memFullErr);
  *ResultsOf(results) = head;
  try {
    if (hasCells) {
      if (head.isNominal) ReadLevelCells(r, *ResultsOf(results));
      else ReadIntervalCells(r, *ResultsOf(results));
    }
    if (hasStandardized) ReadStandardizedCells(r, *ResultsOf(results));
  } catch (const FailJump&) {
    FreeFreqDistResults(results);
    DisposeHandle(results);
    throw;
  }
  return results;
}

OMStatus ResyncFreqDist(Handle resultData, UInt32 kind, uintptr_t argument, Handle rep) {
  switch (kind) {
    case kUpdateNewVariables:
      return ResyncForVariables(resultData, rep, reinterpret_cast<const FreqVarChange*>(argument));
    case kUpdateNewParameters:
      return ResyncForSettings(resultData, rep, reinterpret_cast<const FreqParChange*>(argument));
    case kUpdateAfterCalculation: return ResyncAfterCalculation(resultData, rep);
    default: return kOMDone;
  }
}

OMStatus FreqResolveReferences(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone || !ValidResult(m->data)) return status;
  Handle results = ResultOf(m->data)->results;
  if (results == nullptr) return kOMDone;
  ObjectID variable = ResultsOf(results)->variable;
  if (variable == 0) return kOMDone;
  if (SimpleResolutionWErr(&variable) != kOMDone) return kAnalysisNotAnswered;
  ResultsOf(results)->variable = variable;
  return kOMDone;
}

double NormalCurveValue(double x, Ptr context) {
  double y = ReturnMissingDouble();
  const CurveContext* k = reinterpret_cast<const CurveContext*>(context);
  if (k == nullptr || k->results == nullptr || k->parameters == nullptr) return y;
  const FreqDistResults& r = *ResultsOf(k->results);
  const FreqDistSettings& s = *SettingsOf(k->parameters);
  if (r.isNominal || r.cells == nullptr || k->cell < 0 || k->cell >= r.cellCount) return y;
  const IntervalCell& c = ICells(r.cells)[k->cell];
  if (k->type == kNormalCurve) {
    const double w = IHeader(r.cells)->width;
    y = s.nonCumulative ? NormalDensity(x, c.mean, c.sd) * w : ComputeNormal((x - c.mean) / c.sd, 0);
  } else if (k->type == kStandardNormalCurve) {
    const double w = r.standardized != nullptr ? SCells(r.standardized)[k->cell].width : 1.0;
    y = s.nonCumulative ? StdNormalDensity(x) * w : ComputeNormal(x, 0);
  } else {
    return ReturnMissingDouble();
  }
  switch (s.plottedMeasure) {
    case 0: return y * c.valueCount;
    case 1: return y * kPercent;
    case 2: return y;
    default: return ReturnMissingDouble();
  }
}

OMStatus FreqCurveRequest(OMMessage* m) {
  CurveRequestMessage& q = OMArgs<CurveRequestMessage>(m);
  q.evaluator = nullptr;
  q.context = nullptr;
  q.given = 0;
  Handle data = m->data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  Handle results = ResultOf(data)->results;
  const ObjectID analysis = ResultOf(data)->analysis;
  Handle parameters = ReturnAnalysisParameters(analysis);
  if (results == nullptr || ResultsOf(results)->isNominal || parameters == nullptr) return kOMDone;
  Ptr block = NiceNewPtrClear(sizeof(CurveContext));
  if (block == nullptr) return kOMDone;
  CurveContext& k = *reinterpret_cast<CurveContext*>(block);
  k.display = q.plot;
  k.type = q.itemType;
  k.number = q.itemNumber;
  k.parameters = parameters;
  k.results = results;
  k.cell = GetSubsetInfo(analysis) != nullptr ? q.itemNumber : 0;
  q.evaluator = NormalCurveValue;
  q.context = block;
  q.given = 1;
  return kOMDone;
}

OMStatus FreqCurveRelease(OMMessage* m) {
  CurveReleaseMessage& r = OMArgs<CurveReleaseMessage>(m);
  if (r.block != nullptr) DisposePtr(r.block);
  r.block = nullptr;
  return kOMDone;
}

}  // namespace basicstat_frequency
