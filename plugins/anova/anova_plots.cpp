/*
** The interaction plots of an analysis of variance: the cell means of one
** effect for one dependent, as bars or lines, with optional error bars.
** The bar plot and the line plot of the same number share four result
** variables: the values (the series outermost, then the groups along the
** axis), the labels of the groups, the labels of the series (the legend)
** and the error bars' half widths, shaped like the values. Plot n shows
** the effect of means table n.
**
** The series of a between-subjects effect are the levels of the term's
** last factor, its groups the combinations of the other factors; a
** within-subject effect has one series whose groups are the within
** levels; an effect of a between term by a within term has a series per
** between cell. The plot classes read the shape of the values variable,
** so every variable is emptied rather than left with a count that does
** not match it.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "data_types.h"
#include "analysis_support.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/anova/anova_display.h"
#include "plugins/common/string_variables.h"
#include "probability.h"
#include "result_variables.h"
#include "string_store.h"
#include "variable_usage.h"
#include "variables.h"

namespace anova {

namespace {

constexpr SInt16 kPlotNamesList = 10909, kYAxisItem = 1, kXAxisItem = 2;
constexpr SInt32 kMaxPlotDimensions = 4;

struct PlotVariable {
  SInt16 itemType, role;
  UInt32 dataType;
  const char* name;
};
constexpr PlotVariable kPlotVariables[] = {
    {kItemPlotValues, kRolePlotValues, kDoubleType, "Interaction Plot Values"},
    {kItemPlotLabels, kRolePlotLabels, kTextType, "Interaction Plot Labels"},
    {kItemPlotLegend, kRolePlotLegend, kTextType, "Interaction Plot Legend"},
    {kItemPlotError, kRolePlotError, kDoubleType, "Interaction Plot Error"},
};

void PascalOf(const char* text, Str255 out) {
  out[0] = UInt8(std::strlen(text));
  std::memcpy(out + 1, text, out[0]);
}

ObjectID MakePlotVariable(const PlotVariable& p, ObjectID source) {
  Str255 name;
  PascalOf(p.name, name);
  /* The numbers are an array variable, row-major, that takes up to four
     dimensions; the texts a plain text variable. */
  if (p.dataType == kDoubleType) return Create2DAGVariable(p.dataType, 1, 1, source, name, 1, 1);
  return CreateResultVariable(p.dataType, source, name, 0);
}

void SetUsageCount(VarUsage u, SInt16 n) { std::memcpy(*u, &n, 2); }

/* The nominal factors of a between term, in factor order. */
std::vector<SInt32> TermFactors(DesignHandle c, SInt32 t) {
  std::vector<SInt32> factors;
  for (SInt32 f = 0; f < FactorCount(c); ++f)
    if (((TermMask(c, t) >> f) & 1u) && !FactorIsContinuous(c, f)) factors.push_back(f);
  return factors;
}

std::vector<SInt32> WithinFactors(DesignHandle c, SInt32 u) {
  std::vector<SInt32> factors;
  for (SInt32 w = 0; w < WithinCount(c); ++w)
    if (WithinTermContains(c, u, w)) factors.push_back(w);
  return factors;
}

/* What a plot shows: its effect, the cells in plot order and the shape. */
struct PlotLayout {
  AnovaEffect effect;
  const AnovaCellTable* cells;
  std::vector<std::vector<SInt32>> order;   /* cell indices, plot order */
  std::vector<SInt32> extents;
  std::vector<Text> labels, legend;
};

/* Walks the cells of a template with NextCellIndices. */
template <class F>
void Walk(const AnovaCellTable* t, const SInt32* start, SInt32 dims, F f) {
  SInt32 idx[kMaxCellDimensions];
  std::memcpy(idx, start, sizeof(SInt32) * size_t(dims));
  do {
    f(idx);
  } while (NextCellIndices(t, idx));
}

bool Layout(const AnovaResultRecord& r, const AnovaSettings& s, VarUsage usage, SInt16 number, PlotLayout* p) {
  if (!FindMeansEffect(r, s, number, &p->effect) || p->effect.cellCount < 1) return false;
  const DesignHandle c = r.designContext;
  const AnovaEffect& e = p->effect;
  p->cells = &Items<AnovaCellTable>(r.cellTables)[e.dependent];
  const SInt32 dims = e.dimensions;
  const SInt32 nominal = NominalFactorCount(c);
  auto labelOf = [&](const std::vector<SInt32>& varying, const SInt32* idx, bool within) {
    AnovaEffect only{};
    only.dimensions = dims;
    for (SInt32 d : varying) only.indices[within ? nominal + d : NominalRank(c, d)] = 1;
    return CellLabel(usage, c, only, idx);
  };
  if (e.tag.kind == kRowBetweenTerm) {
    const std::vector<SInt32> factors = TermFactors(c, e.tag.betweenTerm);
    if (factors.empty()) return false;
    const SInt32 last = factors.back();
    const SInt32 lastDim = NominalRank(c, last);
    const SInt32 lastLevels = FactorLevels(c, last);
    std::vector<SInt32> others(factors.begin(), factors.end() - 1);
    if (factors.size() == 1) {
      p->extents = {1, lastLevels};
    } else {
      p->extents.push_back(lastLevels);
      for (SInt32 f : others) p->extents.push_back(FactorLevels(c, f));
    }
    SInt32 inner[kMaxCellDimensions] = {};
    for (SInt32 f : others) inner[NominalRank(c, f)] = 1;
    for (SInt32 level = 1; level <= lastLevels; ++level) {
      SInt32 start[kMaxCellDimensions];
      std::memcpy(start, inner, sizeof start);
      start[lastDim] = level;
      if (others.empty()) {
        p->order.push_back(std::vector<SInt32>(start, start + dims));
      } else {
        /* The last factor held: walk the others with it fixed. */
        SInt32 idx[kMaxCellDimensions];
        std::memcpy(idx, start, sizeof idx);
        idx[lastDim] = 0;
        Walk(p->cells, idx, dims, [&](const SInt32* at) {
          std::vector<SInt32> cell(at, at + dims);
          cell[size_t(lastDim)] = level;
          p->order.push_back(cell);
        });
      }
    }
    if (others.empty()) {
      SInt32 idx[kMaxCellDimensions] = {};
      idx[lastDim] = 1;
      Walk(p->cells, idx, dims, [&](const SInt32* at) { p->labels.push_back(labelOf({last}, at, false)); });
    } else {
      Walk(p->cells, inner, dims, [&](const SInt32* at) { p->labels.push_back(labelOf(others, at, false)); });
      SInt32 idx[kMaxCellDimensions] = {};
      idx[lastDim] = 1;
      Walk(p->cells, idx, dims, [&](const SInt32* at) { p->legend.push_back(labelOf({last}, at, false)); });
    }
  } else {
    const std::vector<SInt32> within = WithinFactors(c, e.tag.withinTerm);
    SInt32 seriesCount = 1;
    if (e.tag.kind == kRowInteraction) seriesCount = TermCells(c, e.tag.betweenTerm);
    p->extents = {seriesCount, 1};
    for (SInt32 w : within) p->extents.push_back(std::max<SInt32>(1, WithinLevels(c, w)));
    Walk(p->cells, e.indices, dims, [&](const SInt32* at) { p->order.push_back(std::vector<SInt32>(at, at + dims)); });
    SInt32 idx[kMaxCellDimensions] = {};
    for (SInt32 w : within) idx[nominal + w] = 1;
    Walk(p->cells, idx, dims, [&](const SInt32* at) { p->labels.push_back(labelOf(within, at, true)); });
    if (e.tag.kind == kRowInteraction) {
      const std::vector<SInt32> between = TermFactors(c, e.tag.betweenTerm);
      SInt32 b[kMaxCellDimensions] = {};
      for (SInt32 f : between) b[NominalRank(c, f)] = 1;
      Walk(p->cells, b, dims, [&](const SInt32* at) { p->legend.push_back(labelOf(between, at, false)); });
    }
  }
  return SInt32(p->order.size()) == e.cellCount;
}

/* The values or error half widths in plot order, shaped; emptied when the
   count is not the effect's cell count or the shape cannot be set. */
void FillNumbers(ObjectID variable, const PlotLayout& p, const AnovaSettings& s, bool error) {
  std::vector<double> values;
  for (const std::vector<SInt32>& cell : p.order) {
    SInt32 n = 0;
    double mean = 0, sd = 0, se = 0;
    if (GetCellStatistics(p.cells, cell.data(), &n, &mean, &sd, &se) != 0) return ClearAGVariable(variable);
    if (!error) {
      values.push_back(mean);
      continue;
    }
    const double v = s.errorBarValue;
    double half = ReturnMissingExtended();
    if (n >= 2 && !IsMissingExtended(sd)) {
      switch (s.errorBarKind) {
        case 1: half = v * sd; break;
        case 2: half = v * se; break;
        case 3: half = QuickReturnT(1.0 - v, n - 1) * se; break;
        default: break;
      }
    }
    values.push_back(half);
  }
  const SInt32 dims = SInt32(p.extents.size());
  SInt64 product = 1;
  for (SInt32 e : p.extents) product *= e;
  if (dims > kMaxPlotDimensions || product != SInt64(values.size())) return ClearAGVariable(variable);
  Handle sizes = NewHandle(Size(dims) * 2);
  if (sizes == nullptr) return ClearAGVariable(variable);
  for (SInt32 d = 0; d < dims; ++d) reinterpret_cast<SInt16*>(*sizes)[d] = SInt16(std::min<SInt32>(p.extents[size_t(d)], 0x7FFF));
  const bool ok = AdjustAGVarDimensions(variable, UInt32(dims), sizes) == 0 &&
                  CopyDataToVariable(variable, values.data(), SInt32(values.size() * sizeof(double))) == kOMDone;
  DisposeHandle(sizes);
  if (!ok) ClearAGVariable(variable);
}

}  // namespace

bool SetUpPlotVariables(ObjectID display, ObjectID source, bool errorBars, SInt16 number, VarUsage usage,
                        bool* made) {
  *made = false;
  const SInt16 count = errorBars ? 4 : 3;
  SetHandleSize(usage, 2 + Size(count) * kUsageEntrySize);
  if (MemError() != noErr) return false;
  SetUsageCount(usage, 0);
  for (SInt16 i = 0; i < count; ++i) {
    const PlotVariable& p = kPlotVariables[i];
    ObjectID v = ReturnADItemID(display, UInt16(p.itemType), UInt16(number), kADResultVariables);
    if (v == 0) {
      v = MakePlotVariable(p, source);
      if (v == 0) return false;
      const ADItem item{v, p.itemType, number, 0};
      if (InsertADItem(display, kADResultVariables, &item) != kOMDone) {
        OMDisposeObject(&v);
        return false;
      }
      *made = true;
    }
    SetUsageCount(usage, SInt16(i + 1));
    VarUsageEntry e{};
    e.variable = v;
    e.role = p.role;
    SetUsageEntry(usage, SInt16(i + 1), &e);
  }
  return true;
}

void FillPlotVariable(const ADItem* item, const ADUpdateContext* u) {
  const AnovaResultRecord* r = LentRecord(u->rep);
  const AnovaSettings* s = SettingsOfRep(u->rep);
  PlotLayout p{};
  if (r == nullptr || s == nullptr || u->resultStatus != 0 || !Layout(*r, *s, UsageOfRep(u->rep), item->number, &p))
    return ClearAGVariable(item->object);
  switch (item->type) {
    case kItemPlotValues: FillNumbers(item->object, p, *s, false); break;
    case kItemPlotError:
      if (s->errorBarKind == 0) return ClearAGVariable(item->object);
      FillNumbers(item->object, p, *s, true);
      break;
    case kItemPlotLabels: nbplugin::FillStringVariableWide(item->object, p.labels); break;
    case kItemPlotLegend: nbplugin::FillStringVariableWide(item->object, p.legend); break;
    default: break;
  }
}

bool InteractionPlotShape(const AnovaResultRecord& r, const AnovaSettings& s, VarUsage usage, SInt16 number,
                          PlotShape* shape) {
  PlotLayout p{};
  if (!Layout(r, s, usage, number, &p)) return false;
  shape->extents = p.extents;
  shape->labels = p.labels;
  shape->legend = p.legend;
  shape->means.clear();
  for (const std::vector<SInt32>& cell : p.order) {
    SInt32 n = 0;
    double mean = 0, sd = 0, se = 0;
    GetCellStatistics(p.cells, cell.data(), &n, &mean, &sd, &se);
    shape->means.push_back(mean);
  }
  return true;
}

/* Error bars switched on make an error variable for every plot number
   that has a bar or line plot, a predecessor of those plots; switched off,
   every error variable goes. */
OMStatus SyncErrorVariables(Handle resultData, const UInt8* change) {
  const AnalysisResultData* data = reinterpret_cast<const AnalysisResultData*>(*resultData);
  const ObjectID result = data->result, display = data->display;
  if (change == nullptr || display == 0) return kOMDone;
  if ((change[3] || change[4]) && data->results != nullptr) OMImChanging(result, kChangeSavedOnly);
  if (!change[1]) return kOMDone;
  if (!change[2]) return DisposeOneADType(display, kItemPlotError, kADResultVariables);
  const UInt32 n = std::max(CountADItems(display, kADViewDisplays, kTypeBarPlot),
                            CountADItems(display, kADViewDisplays, kTypeLinePlot));
  UInt32 seen = 0;
  for (SInt32 i = 1; seen < n && i <= 0x7FFF; ++i) {
    const ObjectID bars = ReturnADItemID(display, kTypeBarPlot, UInt16(i), kADViewDisplays);
    const ObjectID lines = ReturnADItemID(display, kTypeLinePlot, UInt16(i), kADViewDisplays);
    if (bars == 0 && lines == 0) continue;
    ++seen;
    if (ReturnADItemID(display, kItemPlotError, UInt16(i), kADResultVariables) != 0) continue;
    ObjectID error = MakePlotVariable(kPlotVariables[3], display);
    if (error == 0) return memFullErr;
    SInt16 uses = 0;
    for (ObjectID plot : {bars, lines}) {
      if (plot == 0) continue;
      OMMakeDependent(error, plot);
      ++uses;
    }
    const ADItem item{error, kItemPlotError, SInt16(i), uses};
    if (InsertADItem(display, kADResultVariables, &item) != kOMDone) {
      OMDisposeObject(&error);
      return memFullErr;
    }
  }
  return kOMDone;
}

void SetPlotAxisLabels(ObjectID plot) {
  static const unsigned char kXKey[] = "\x0AxAxisLabel";
  static const unsigned char kYKey[] = "\x0AyAxisLabel";
  Str255 x{}, y{};
  GetIndString(x, kPlotNamesList, kXAxisItem);
  GetIndString(y, kPlotNamesList, kYAxisItem);
  ParameterAddValue(plot, kXKey, 1, UInt32(x[0]) + 1, x);
  ParameterAddValue(plot, kYKey, 1, UInt32(y[0]) + 1, y);
}

void AnchorBarPlot(const ADItem* item, const ADUpdateContext* u) {
  const AnovaResultRecord* r = LentRecord(u->rep);
  const AnovaSettings* s = SettingsOfRep(u->rep);
  AnovaEffect e{};
  if (r == nullptr || s == nullptr || !FindMeansEffect(*r, *s, item->number, &e)) return;
  const AnovaCellTable& cells = Items<AnovaCellTable>(r->cellTables)[e.dependent];
  bool positive = false, negative = false;
  Walk(&cells, e.indices, e.dimensions, [&](const SInt32* at) {
    if (positive && negative) return;
    SInt32 n = 0;
    double mean = 0, sd = 0, se = 0;
    if (GetCellStatistics(&cells, at, &n, &mean, &sd, &se) != 0) return;
    positive = positive || mean > 0;
    negative = negative || mean < 0;
  });
  static const unsigned char locked[] = "\x0byAxisLocked";
  static const unsigned char kUpper[] = "\x0fyAxisUpperBound";
  static const unsigned char kLower[] = "\x0fyAxisLowerBound";
  if (positive && negative) {
    ParameterRemove(item->object, locked, 1);
    ParameterRemove(item->object, kUpper, 1);
    ParameterRemove(item->object, kLower, 1);
    return;
  }
  if (!positive && !negative) return;
  const UInt8 on = 1;
  const double zero = 0.0;
  ParameterAddValue(item->object, locked, 1, 1, &on);
  ParameterRemove(item->object, positive ? kUpper : kLower, 1);
  ParameterAddValue(item->object, positive ? kLower : kUpper, 1, sizeof zero, &zero);
}

}  // namespace anova
