/*
** The view update routine of the chart displays (UpdateChartView): what a
** graph or table shows besides its data. Everything is stored in the view
** display itself, as named parameters, cell formats and notes, which the
** graph and table classes read when they lay out and draw, and which are
** stored with the view. A value stored again under the same key and id
** replaces the old one, so only what may have to disappear is removed:
** the other of a line's value and variable, the zone lines, the cusum's
** lower line, the reference line, the marker column when tests go off,
** and marker texts beyond the current count.
**
** Which update kind refreshes what is decided by the *NeedUpdate routines,
** one per kind of decoration.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis.h"
#include "foundation/missing_values.h"
#include "om_changes.h"
#include "pascal_strings.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "plugins/qc/qc_display.h"
#include "variable_usage.h"

namespace qc {

namespace {

// Turns one update message for a chart view into stored parameters, cell formats and notes.
// UpdateChartView checks the item, asks the decision routines which decorations the update kind
// touches, and calls the matching setters. These read the limits and test flags through StateOf,
// which gives the different result layouts one shape, and take cusum lines and options from the
// settings. Control lines use ids 1 to 3 and sigma zones ids 4 to 9 under shared keys, so neither
// overwrites the other. Notes come last, because one of them depends on which marker texts the
// table accepted.
constexpr SInt16 kUpperSignalText = 5;
constexpr SInt16 kLowerSignalText = 6;
constexpr SInt16 kLineTexts = 17010;
// Items 1 to 3 of the same list are the line names, picked by line id, so the joiner must stay
// behind them at item 4.
constexpr SInt16 kLineValueJoiner = 4;
constexpr SInt16 kZoneTexts = 17011;
constexpr SInt16 kAxisWithoutLabels = 3;
constexpr SInt16 kCentreSaturation = 100;
constexpr SInt16 kLimitSaturation = 50;
constexpr SInt16 kZoneSaturation = 12;
// These values are stored in the view as the position of a zone label, so changing them would
// alter the meaning of views already saved.
constexpr SInt32 kZoneAbove = 1;
constexpr SInt32 kZoneBelow = 2;
constexpr AnalysisStatus kLimitCrossed = 524;
constexpr AnalysisStatus kCusumMissingRows = 525;
constexpr AnalysisStatus kRangeProbabilityTooSmall = 518;
constexpr AnalysisStatus kDefinitionsTestsOff = 512;
constexpr AnalysisStatus kDefinitionsNoTests = 513;
constexpr SInt16 kMarkerTextsMissing = 526;
constexpr double kSmallestRangeProbability = 0.0002;
constexpr SInt16 kLargestRangeSpan = 100;

// The keys are Pascal strings whose first byte must equal the length of the name. The length is a
// separate literal because a hex escape takes in following hex digits: joined to ColumnFooter, the
// escape would swallow the C.
const unsigned char kXAxisKey[] = "\x0A" "xAxisLabel";
const unsigned char kYAxisKey[] = "\x0A" "yAxisLabel";
const unsigned char kLineValueKey[] = "\x13" "horizontalLineValue";
const unsigned char kLineVariableKey[] = "\x07" "hLineVU";
const unsigned char kSaturationKey[] = "\x18" "horizontalLineSaturation";
const unsigned char kLineLabelKey[] = "\x13" "horizontalLineLabel";
const unsigned char kPreLabelKey[] = "\x0D" "hLinePreLabel";
const unsigned char kPreLabelPosKey[] = "\x10" "hLinePreLabelPos";
const unsigned char kReferenceKey[] = "\x07" "plRefLn";
const unsigned char kFooterKey[] = "\x0C" "ColumnFooter";
const unsigned char kMarkerKey[] = "\x0D" "MarkerStrings";

/* The 8-byte cell formats of the tables: u32 kind, i16 decimals, i16 flavor. */
struct CellFormatBytes {
  UInt8 bytes[8];
};
// The fields are copied bytewise in native byte order to offsets 0, 4 and 6, which fills the 8
// bytes without depending on how a compiler would lay out a struct.
CellFormatBytes MakeFormat(UInt32 kind, SInt16 decimals, SInt16 flavor) {
  CellFormatBytes f{};
  std::memcpy(f.bytes, &kind, 4);
  std::memcpy(f.bytes + 4, &decimals, 2);
  std::memcpy(f.bytes + 6, &flavor, 2);
  return f;
}
const CellFormatBytes kCountFormat = MakeFormat(2, 0, 2);
const CellFormatBytes kMarkerFormat = MakeFormat(5, 0, 0);

/* One chart of a result, as the view routine reads it. */
struct ChartState {
  bool have = false;           /* a results handle is held */
  SInt16 status = kPartNotComputed;
  // Centre, upper and lower line, in the order of the control line ids 1 to 3. They point into the
  // results and are not copies, so they must not be kept longer than the results stay in place.
  const ChartLine* lines[3] = {nullptr, nullptr, nullptr};
  SInt16 testStatus = kPartNotComputed;
  Handle testFlags = nullptr;
  UInt8 crossed = 0;
  SInt32 n = 0;
};

// Returns a state with have false when there is nothing to read: no results, no chart group, or
// the cusum group, whose lines come from the settings. Once have is true the three line pointers
// are set, and callers rely on that when they use them without a null test.
ChartState StateOf(ChartFamily family, SInt16 group, Handle results) {
  ChartState c;
  const DisplayFamily& f = DisplayFamilyOf(family);
  if (results == nullptr || group < 1 || group == f.cusumGroup) return c;
  auto take = [&c](SInt16 status, const ChartLine& a, const ChartLine& b, const ChartLine& d) {
    c.status = status;
    c.lines[0] = &a;
    c.lines[1] = &b;
    c.lines[2] = &d;
  };
  if (IsAttributeChart(family)) {
    const AttributeResults* r = AttributesOf(results);
    // An attribute family has two charts, so a higher group would index past the charts array.
    if (r == nullptr || group > 2) return c;
    const AttributeChart& ch = r->charts[group - 1];
    take(ch.status, ch.centre, ch.upper, ch.lower);
    c.testStatus = ch.testStatus;
    c.testFlags = ch.testFlags;
    c.crossed = r->limitCrossed[group - 1];
    c.n = r->pointCount;
  } else if (family == kChartIndividual) {
    const IndividualsResults* r = IndividualsOf(results);
    if (r == nullptr) return c;
    const ChartLimits& l = group == 1 ? r->individualsLimits : r->rangeLimits;
    take(l.status, l.centre, l.upper, l.lower);
    // The individuals family holds one set of test results, which is handed out for the range
    // chart too. Callers must decide from the group whether the tests apply.
    c.testStatus = r->testStatus;
    c.testFlags = r->testFlags;
    c.crossed = group == 1 ? r->individualsLimitCrossed : r->rangeLimitCrossed;
    c.n = r->pointCount;
  } else {
    const SubgroupResults* r = SubgroupsOf(results);
    if (r == nullptr) return c;
    // Group 1 is the mean chart and group 2 the range chart; what remains is taken as the standard
    // deviation chart.
    const ChartLimits& l = group == 1 ? r->meanLimits : group == 2 ? r->rangeLimits : r->sdLimits;
    take(l.status, l.centre, l.upper, l.lower);
    c.testStatus = r->testStatus;
    c.testFlags = r->testFlags;
    c.crossed = group == 1 ? r->meanLimitCrossed : group == 2 ? r->rangeLimitCrossed : r->sdLimitCrossed;
    c.n = r->subgroupCount;
  }
  c.have = true;
  return c;
}

// Gives null for an invalid rep, for one without results and for an empty handle, so callers need
// a single null test. The handle is lent: nothing here disposes of it.
Handle ResultsOfRep(Handle rep) {
  if (!ValidRep(rep)) return nullptr;
  Handle h = RepOf(rep)->lentResults;
  return h == nullptr || *h == nullptr ? nullptr : h;
}



// Reads the argument as an array of change flags, one byte per entry. A null array counts as
// nothing changed. The index is not checked, so the sender's array must reach the highest entry
// asked for, which is 26 for a cusum table.
bool Entry(uintptr_t argument, int i) {
  const UInt8* e = ArgumentBytes(argument);
  return e != nullptr && e[i] != 0;
}

/* The graphs of a chart that may show sigma zones. */
bool ZoneChart(const DisplayFamily& f, SInt16 group) {
  return IsAttributeChart(f.family) ? group == 1 || group == 2 : group == 1;
}

/* The results tables whose last column lists the failed tests, and the
   chart whose flags they list. */
bool MarkerTable(const DisplayFamily& f, SInt16 output) {
  return output == 5 || (IsAttributeChart(f.family) && output == 10);
}
// Output 10 of an attribute family lists the flags of chart 2; the other marker tables list those
// of chart 1.
SInt16 FlagChartOf(const DisplayFamily& f, SInt16 output) {
  return IsAttributeChart(f.family) && output == 10 ? 2 : 1;
}
SInt16 MarkerColumn(ChartFamily family) { return family == kChartIndividual ? 5 : 6; }
SInt16 SignalColumn(ChartFamily family) { return family == kChartIndividual ? 4 : 5; }

// The size includes the length byte, so a text of 3 characters is stored as 4 bytes. TextHeld
// compares against the same size.
OMStatus StoreText(ObjectID store, const unsigned char* key, SInt32 id, ConstStr255Param text) {
  return ParameterAddValue(store, key, id, UInt32(text[0]) + 1, text);
}
/* Whether the store already holds exactly this text: a refill after one
   value changed leaves nearly every marker text as it was, and storing it
   again would only record a replacement for Undo. */
bool TextHeld(ObjectID store, const unsigned char* key, SInt32 id, ConstStr255Param text) {
  unsigned char held[256];
  UInt32 size = sizeof held;
  // The sizes are compared before the bytes, so a longer held text cannot match on its beginning:
  // 12 is not taken for 1.
  return ParameterFindValueForThisID(store, key, id, &size, held) == kOMDone && size == UInt32(text[0]) + 1 &&
         std::memcmp(held, text, size) == 0;
}
void StoreDouble(ObjectID store, const unsigned char* key, SInt32 id, double value) {
  ParameterAddValue(store, key, id, sizeof value, &value);
}
void StoreShort(ObjectID store, const unsigned char* key, SInt32 id, SInt16 value) {
  ParameterAddValue(store, key, id, sizeof value, &value);
}

/* The count formats of one results table (kind 1, and again after the
   tests are switched off): column 1 of each (c/u, p/np, subgroup) and the
   plotted counts of the c or np chart. */
void StoreCountFormats(const DisplayFamily& f, ObjectID table, SInt16 output) {
  if (f.family == kChartIndividual) return;
  SetSpreadSheetCellFormatting(table, kCountFormat.bytes, kAnyRow, 1);
  // Plotted counts are in output 5 for the c chart and output 10 for the np chart. The 0 for other
  // families matches no output, as UpdateChartView lets through types from 1 up.
  const SInt16 countTable = f.family == kChartCU ? 5 : f.family == kChartPNP ? 10 : 0;
  if (output == countTable) SetSpreadSheetCellFormatting(table, kCountFormat.bytes, kAnyRow, 2);
}

// The answer comes back in the id field of the message. A failure gives a count of 0 together with
// its status, so the caller can tell an empty store from one that could not be counted.
OMStatus CountParameterValues(ObjectID store, const unsigned char* key, SInt32* count) {
  ParameterMessage m{};
  m.header.target = store;
  m.header.code = kParameterCount;
  std::memcpy(m.key, key, size_t(key[0]) + 1);
  const OMStatus status = OMSendMessage(&m.header);
  *count = status == kOMDone ? m.id : 0;
  return status;
}

// Picks one note by precedence: the chart's own status, then the tests' status if tests are on,
// then a crossed limit. That no test failed is worth a note only in a results table that labels
// failures; elsewhere that status is passed over and the crossed limit still gets its turn.
AnalysisStatus TestsNote(const ChartState& c, const QCCommonSettings* s, bool resultsTable) {
  if (c.status != 0) return c.status;
  if (s != nullptr && TestsAreOn(*s)) {
    if (c.testStatus == kPartNothingToReport) {
      if (resultsTable && s->tests.labelFailures) return c.testStatus;
    } else if (c.testStatus != 0) {
      return c.testStatus;
    }
  }
  return c.crossed ? kLimitCrossed : 0;
}

}  // namespace

/* ---- Decisions ---- */

Boolean AxisLabelNeedsUpdate(ChartFamily family, SInt16 output, UInt32 kind, uintptr_t argument, bool yAxis) {
  if (!IsChartGraph(DisplayFamilyOf(family), output)) return false;
  switch (kind) {
    case kUpdateCosmetic:
    case kUpdateNewVariables:
      // The y axis depends on entry 0. The x axis depends on entry 2 for attribute charts and
      // entry 1 for the others, so a change to one variable leaves the other axis label alone.
      return yAxis ? Entry(argument, 0) : Entry(argument, IsAttributeChart(family) ? 2 : 1);
    case kUpdateBuild:
    case kUpdateResynchronise:
    case kUpdateRefresh: return true;
    default: return false;
  }
}

Boolean ControlLinesNeedUpdate(ChartFamily family, SInt16 output, UInt32 kind, uintptr_t) {
  if (!IsChartGraph(DisplayFamilyOf(family), output)) return false;
  // The number format counts here because the label of a constant line contains its formatted
  // value. The zone and reference lines store no formatted number and so ignore that kind.
  return kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateNumberFormat ||
         kind == kUpdateRefresh;
}

Boolean SigmaZonesNeedUpdate(ChartFamily family, SInt16 output, UInt32 kind, uintptr_t argument) {
  if (!IsChartGraph(DisplayFamilyOf(family), output)) return false;
  // A parameter change redraws the zones only when entry 1 is set; it must be tested first, since
  // the kinds listed below need no entry.
  if (kind == kUpdateNewParameters) return Entry(argument, 1);
  return kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh;
}

Boolean ReferenceLineNeedsUpdate(ChartFamily family, SInt16 output, UInt32 kind, uintptr_t) {
  if (!IsChartGraph(DisplayFamilyOf(family), output)) return false;
  return kind == kUpdateBuild || kind == kUpdateAfterCalculation;
}

Boolean TableMarksNeedUpdate(ChartFamily family, SInt16 output, UInt32 kind, uintptr_t argument) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  if (!IsResultsTable(f, output)) return false;
  const bool cusumTable = IsCusumOutput(f, output);
  switch (kind) {
    // The cusum table is filled at build and refresh but not after a calculation, because its two
    // signal texts are fixed and do not depend on the results.
    case kUpdateBuild: return MarkerTable(f, output) || cusumTable;
    case kUpdateNewParameters: return Entry(argument, 11) && MarkerTable(f, output);
    case kUpdateAfterCalculation: return MarkerTable(f, output);
    case kUpdateRefresh: return true;
    default: return false;
  }
}

/* ---- Setters ---- */

void SetChartAxisLabel(ChartFamily family, const ADItem& view, VarUsage usage, bool yAxis) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  if (!IsChartGraph(f, view.type)) return;
  Str255 text, name;
  text[0] = 0;
  if (!yAxis) {
    // A nominal variable names the x axis. Without one, a subgroup chart takes the alternative
    // name lookup and the other families a fixed text from their axis list.
    if (CountUsage(usage, kRoleNominal) > 0) GetVarNameForNthUsage(kRoleNominal, 1, usage, text);
    else if (family == kChartSubgroup) AltGetVarNameForNthUsage(kRoleNominal, 1, usage, text);
    else GetIndString(text, f.axisList, kAxisWithoutLabels);
    StoreText(view.object, kXAxisKey, 1, text);
    return;
  }
  const SInt16 group = ChartGroupOf(f, view.type);
  SInt16 prefix = 0;
  switch (family) {
    case kChartCU: prefix = group; break;
    // The axis list holds the p and np texts in the opposite order to the chart groups, hence
    // group 1 takes item 2 and group 2 item 1.
    case kChartPNP: prefix = group == 1 ? 2 : 1; break;
    // Group 1 gives prefix 0, which leaves the text empty: the individuals chart is labelled with
    // the bare variable name, while the range chart gets item 1 in front of it.
    case kChartIndividual: prefix = SInt16(group - 1); break;
    default: prefix = group; break;
  }
  if (prefix > 0) GetIndString(text, f.axisList, prefix);
  AltGetVarNameForNthUsage(kRoleContinuous, 1, usage, name);
  MyConCat(text, name);
  StoreText(view.object, kYAxisKey, 1, text);
}

// Stores one line, id 1 for the centre, 2 for the upper and 3 for the lower. A line is held either
// as a number or as a reference to a variable, and the form not in use is removed so that a
// leftover from an earlier calculation cannot compete with it.
void SetControlLine(ChartFamily family, const ADItem& view, SInt16 id, Handle rep) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  Handle results = ResultsOfRep(rep);
  if (!IsChartGraph(f, view.type) || results == nullptr || id < 1 || id > 3) return;
  const ObjectID store = view.object;
  const SInt16 group = ChartGroupOf(f, view.type);
  const SInt16 saturation = id == 1 ? kCentreSaturation : kLimitSaturation;
  if (group == f.cusumGroup) {
    const QCVariableSettings* v = VariableOf(SettingsOfRep(rep));
    if (v == nullptr) return;
    const CusumSettings c = v->cusumSettings;
    // The lower cusum line is optional, so its value must be taken away when the setting is off;
    // otherwise a line stored earlier would stay in the view.
    if (id == 3 && !c.lowerBelowZero) {
      ParameterRemove(store, kLineValueKey, 3);
      return;
    }
    // Cusum lines are symmetric about zero: a decision interval of 5 gives 0, 5 and -5 for ids 1,
    // 2 and 3.
    const double value = id == 1 ? 0.0 : id == 2 ? c.decisionInterval : -c.decisionInterval;
    StoreDouble(store, kLineValueKey, id, value);
    StoreShort(store, kSaturationKey, id, saturation);
    return;
  }
  const ChartState c = StateOf(family, group, results);
  if (!c.have) return;
  // The line is copied out of the results before the store and text calls below, so the rest does
  // not depend on the block staying where it is.
  const ChartLine line = *c.lines[id - 1];
  Str255 label, number;
  GetIndString(label, kLineTexts, id);
  if (line.constant) {
    ParameterRemove(store, kLineVariableKey, id);
    StoreDouble(store, kLineValueKey, id, line.value);
    // The format is preset to general, so the label has a defined format even if the lookup leaves
    // it untouched.
    NumberInfo format{kNumberFormatGeneral, 0, 0};
    GetADItemNumberInfo(store, kGraphFormatClass, &format);
    GetIndString(number, kLineTexts, kLineValueJoiner);
    MyConCat(label, number);
    FormatDisplayNumber(line.value, format, number);
    MyConCat(label, number);
  } else {
    // A line that varies from point to point has no single value, so the view gets the role of the
    // variable holding it, and the label remains the bare line name.
    ParameterRemove(store, kLineValueKey, id);
    const SInt16 roles[3] = {kRoleCentreLine, kRoleUpperLimit, kRoleLowerLimit};
    const SInt16 spec[2] = {roles[id - 1], 1};
    ParameterAddValue(store, kLineVariableKey, id, sizeof spec, spec);
  }
  StoreShort(store, kSaturationKey, id, saturation);
  StoreText(store, kLineLabelKey, id, label);
}

// Works out the distance of one sigma on a chart. Zones are straight lines, so it returns false
// unless the centre is constant and, for attribute and subgroup charts, the sample sizes are
// equal. The two outputs are written only on success; callers must not use them after false.
bool SigmaZoneSpacing(ChartFamily family, SInt16 group, Handle rep, double* centre, double* sigma) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  Handle results = ResultsOfRep(rep);
  const QCCommonSettings* s = CommonOf(SettingsOfRep(rep));
  if (s == nullptr || !s->showSigmaZones || results == nullptr || !ZoneChart(f, group)) return false;
  const ChartState c = StateOf(family, group, results);
  if (!c.have || c.status != 0 || c.lines[0] == nullptr || !c.lines[0]->constant) return false;
  double spacing = 0;
  if (IsAttributeChart(family)) {
    const AttributeResults* r = AttributesOf(results);
    if (!r->equalSizes || r->pointCount < 1) return false;
    // The handle must hold at least one whole record before the first point is read. As the sizes
    // are equal, that point's size stands for the rest.
    const AttributePoint* points = r->points == nullptr || *r->points == nullptr ||
                                           GetHandleSize(r->points) < Size(sizeof(AttributePoint))
                                       ? nullptr
                                       : reinterpret_cast<const AttributePoint*>(*r->points);
    if (points == nullptr) return false;
    const double n = points[0].size;
    const double bar = r->centre;
    // The chart of counts is group 1 for c and u but group 2 for p and np. The distinction matters
    // because the stored centre is per unit on both charts, and a count chart needs it scaled by
    // the size.
    const bool counts = family == kChartCU ? group == 1 : group == 2;
    // With size 4 and a centre of 9 per unit, the c chart gets the root of 36, which is 6, and the
    // u chart the root of 9/4, which is 1.5.
    if (family == kChartCU) spacing = counts ? std::sqrt(n * bar) : std::sqrt(bar / n);
    else spacing = counts ? std::sqrt(n * bar * (1 - bar)) : std::sqrt(bar * (1 - bar) / n);
  } else if (family == kChartIndividual) {
    // Single values are plotted, so sigma is used as it is, without division by a sample size.
    spacing = IndividualsOf(results)->sigma;
  } else {
    const SubgroupResults* r = SubgroupsOf(results);
    if (!r->equalSizes || r->subgroupCount < 1 || r->subgroups == nullptr || *r->subgroups == nullptr ||
        GetHandleSize(r->subgroups) < Size(sizeof(SubgroupStats)))
      return false;
    // Means spread less than single values: sigma 6 with subgroups of 4 gives 3. A count of 0
    // makes the division infinite, which the test below rejects.
    spacing = r->sigma / std::sqrt(double(reinterpret_cast<const SubgroupStats*>(*r->subgroups)[0].count));
  }
  /* An empty first sample or a missing sigma has no zones to draw. */
  if (!std::isfinite(spacing) || !std::isfinite(c.lines[0]->value)) return false;
  *centre = c.lines[0]->value;
  *sigma = spacing;
  return true;
}

void SetSigmaZoneLines(ChartFamily family, const ADItem& view, Handle rep) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  if (!IsChartGraph(f, view.type)) return;
  const ObjectID store = view.object;
  double centre = 0, sigma = 0;
  // When zones are off or cannot be computed, the six ids lose their four parameters, so zones
  // from an earlier state do not outlive a change of settings or data.
  if (!SigmaZoneSpacing(family, ChartGroupOf(f, view.type), rep, &centre, &sigma)) {
    for (SInt32 id = 4; id <= 9; ++id) {
      ParameterRemove(store, kLineValueKey, id);
      ParameterRemove(store, kSaturationKey, id);
      ParameterRemove(store, kPreLabelKey, id);
      ParameterRemove(store, kPreLabelPosKey, id);
    }
    return;
  }
  for (SInt16 k = 1; k <= 3; ++k) {
    /* The whole buffer is stored: it starts zeroed so the document holds
       no stray memory and saves the same bytes every time. */
    Str255 label;
    std::memset(label, 0, sizeof label);
    GetIndString(label, kZoneTexts, k);
    for (const SInt32 side : {kZoneAbove, kZoneBelow}) {
      // Even ids lie above the centre and odd ones below, starting after the three control lines.
      // With centre 10 and sigma 2, k = 1 stores 12 under id 4 and 8 under id 5, and k = 3 stores
      // 16 under id 8 and 4 under id 9.
      const SInt32 id = side == kZoneAbove ? 2 * k + 2 : 2 * k + 3;
      const double value = side == kZoneAbove ? centre + k * sigma : centre - k * sigma;
      StoreDouble(store, kLineValueKey, id, value);
      StoreShort(store, kSaturationKey, id, kZoneSaturation);
      ParameterAddValue(store, kPreLabelKey, id, sizeof label, label);
      ParameterAddValue(store, kPreLabelPosKey, id, sizeof side, &side);
    }
  }
}

void SetChartReferenceLine(ChartFamily family, const ADItem& view, Handle rep) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  Handle results = ResultsOfRep(rep);
  const SInt16 group = ChartGroupOf(f, view.type);
  if (!IsChartGraph(f, view.type) || group == f.cusumGroup || results == nullptr) return;
  const ChartState c = StateOf(family, group, results);
  // The reference line is the centre as a single number, so a failed calculation or a varying
  // centre removes it. The have test must come first, because the line pointers are null without
  // it.
  if (c.have && c.status == 0 && c.lines[0]->constant) StoreDouble(view.object, kReferenceKey, 1, c.lines[0]->value);
  else ParameterRemove(view.object, kReferenceKey, 1);
}

// Fills the marker column. The cusum table gets two fixed texts; the other tables get one text per
// failed point, numbered without gaps. The update kind matters: formats and footer are set at
// build or on a parameter change, while the texts are also refilled after a calculation or
// refresh.
void SetTableMarks(ChartFamily family, const ADItem& view, Handle rep, UInt32 kind) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  const ObjectID table = view.object;
  const SInt16 output = view.type;
  if (!IsResultsTable(f, output)) return;
  const UInt8 footer = 1;
  if (IsCusumOutput(f, output)) {
    SetSpreadSheetCellFormatting(table, kMarkerFormat.bytes, kAnyRow, SignalColumn(family));
    ParameterAddValue(table, kFooterKey, 1, 1, &footer);
    Str255 text;
    GetIndString(text, kCusumTexts, kUpperSignalText);
    StoreText(table, kMarkerKey, 1, text);
    GetIndString(text, kCusumTexts, kLowerSignalText);
    StoreText(table, kMarkerKey, 2, text);
    return;
  }
  const QCCommonSettings* s = CommonOf(SettingsOfRep(rep));
  if (s == nullptr) return;
  if (!TestsAreOn(*s)) {
    // A table built with tests off has no marks to take away. Only a parameter change can mean
    // that the tests have just been switched off.
    if (kind != kUpdateNewParameters) return;
    // Clearing drops the table's cell formats as a whole, the count formats among them, so those
    // must be stored again afterwards and not before.
    ClearSpreadSheetCellFormatting(table);
    StoreCountFormats(f, table, output);
    ParameterRemove(table, kFooterKey, 1);
    ParameterRemoveAllValues(table, kMarkerKey);
    return;
  }
  if (kind == kUpdateBuild || kind == kUpdateNewParameters) {
    SetSpreadSheetCellFormatting(table, kMarkerFormat.bytes, kAnyRow, MarkerColumn(family));
    ParameterAddValue(table, kFooterKey, 1, 1, &footer);
  }
  const ChartState c = StateOf(family, FlagChartOf(f, output), ResultsOfRep(rep));
  const SInt32 n = std::max<SInt32>(c.n, 0);
  // There is one flag byte per point, so the handle must hold at least n bytes before the loop may
  // read it.
  const bool flagsHeld = c.testFlags != nullptr && *c.testFlags != nullptr && GetHandleSize(c.testFlags) >= Size(n);
  if (!c.have || c.testStatus != 0 || !flagsHeld) {
    // Without usable flags the old texts would describe points of an earlier calculation, so they
    // are removed.
    ParameterRemoveAllValues(table, kMarkerKey);
    return;
  }
  SInt32 old = 0;
  // If the old texts cannot be counted, the trimming loop at the end would not know how far to go.
  // They are removed at once instead, and old stays 0.
  if (CountParameterValues(table, kMarkerKey, &old) != kOMDone) {
    old = 0;
    ParameterRemoveAllValues(table, kMarkerKey);
  }
  SInt32 m = 0;
  Str255 text;
  // Points without a failure take no id, so m counts failed points and not rows. Flags 0, 1, 0, 4
  // give id 1 to the second point and id 2 to the fourth.
  for (SInt32 i = 0; i < n; ++i) {
    // The handle is dereferenced afresh for each point, so the read stays right if storing a text
    // moves the block.
    const UInt8 flags = reinterpret_cast<const UInt8*>(*c.testFlags)[i];
    if (flags == 0) continue;
    // Attribute charts have 4 tests to name, the other families 8.
    FormatViolationCodes(flags, IsAttributeChart(family) ? 4 : 8, text);
    /* The table's store holds 65,535 values in all: once it refuses a
       text it refuses every later one, so the walk ends there and the
       table's note (MarkerTextsStatus) says that later points show no
       test numbers. */
    if (!TextHeld(table, kMarkerKey, m + 1, text) && StoreText(table, kMarkerKey, m + 1, text) != kOMDone) break;
    ++m;
  }
  // Removes what the new run did not cover: with 5 old texts and 3 new ones, ids 4 and 5 go. After
  // an early stop this also takes out old texts from the refused id on, which would otherwise
  // stand beside the wrong points.
  for (SInt32 id = m + 1; id <= old; ++id) ParameterRemove(table, kMarkerKey, id);
}

// Tells whether the store refused marker texts. It looks at what is stored in the view, so it must
// run after SetTableMarks and use the same conditions and the same flag chart.
SInt16 MarkerTextsStatus(ChartFamily family, const ADItem& view, Handle rep) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  const QCCommonSettings* s = CommonOf(SettingsOfRep(rep));
  if (!MarkerTable(f, view.type) || s == nullptr || !TestsAreOn(*s)) return 0;
  const ChartState c = StateOf(family, FlagChartOf(f, view.type), ResultsOfRep(rep));
  const SInt32 n = std::max<SInt32>(c.n, 0);
  if (!c.have || c.testStatus != 0 || c.testFlags == nullptr || *c.testFlags == nullptr ||
      GetHandleSize(c.testFlags) < Size(n))
    return 0;
  const UInt8* flags = reinterpret_cast<const UInt8*>(*c.testFlags);
  // The number of nonzero flags equals the highest id a complete fill hands out: 20 points with 17
  // zero flags make 3 failed points, so id 3 is looked up.
  const SInt32 failed = SInt32(n - std::count(flags, flags + n, UInt8(0)));
  /* The texts are stored in point order and the walk stops at the first
     the store refuses, so the last failed point's text is there only when
     all of them are. */
  UInt32 size = 0;
  // No buffer is passed because only the presence of the text matters. With no failed points there
  // is nothing to look up, and the result is 0.
  return failed > 0 && ParameterFindValueForThisID(view.object, kMarkerKey, failed, &size, nullptr) != kOMDone
             ? kMarkerTextsMissing
             : 0;
}

/* ---- Notes ---- */

SInt16 ViewDisplayStatus(ChartFamily family, Handle rep, SInt16 output) {
  // Chooses the note code for one output, 0 meaning no note. Plotted charts come first, then the
  // cusum, then the outputs without a chart group, and each branch returns its own answer.
  const DisplayFamily& f = DisplayFamilyOf(family);
  Handle results = ResultsOfRep(rep);
  Handle settings = SettingsOfRep(rep);
  const QCCommonSettings* s = CommonOf(settings);
  const SInt16 group = ChartGroupOf(f, output);
  const bool resultsTable = IsResultsTable(f, output);
  if (group != 0 && group != f.cusumGroup) {
    const ChartState c = StateOf(family, group, results);
    if (!c.have) return kNoResultsNote;
    // The range and standard deviation charts skip the tests' note, because the test status
    // StateOf hands out for them belongs to the first chart.
    const bool tested = group == 1 || IsAttributeChart(family);
    if (tested) return SInt16(TestsNote(c, s, resultsTable));
    if (c.status != 0) return c.status;
    const bool rangeChart = group == 2;
    if (rangeChart) {
      if (family == kChartIndividual) {
        const SInt16* span = SpanOf(settings);
        if (span != nullptr && *span > kLargestRangeSpan) return 551;
      } else if (SubgroupsOf(results)->subgroupSize > kLargestRangeSpan) {
        return 550;
      }
      // The probability matters only if at least one range limit is computed from it; with both
      // limits given by other means, a small value has no effect to warn about.
      if (s != nullptr && s->limitMethod == kLimitProbability && s->limitParameter < kSmallestRangeProbability &&
          (s->limitSpecs[1].upper.kind == kLimitComputed || s->limitSpecs[1].lower.kind == kLimitComputed))
        return kRangeProbabilityTooSmall;
    }
    return c.crossed ? kLimitCrossed : 0;
  }
  if (group != 0) {
    SInt16 status = kNoResultsNote;
    const QCVariableSettings* v = VariableOf(settings);
    const bool labelSignals = v != nullptr && v->cusumSettings.labelSignals != 0;
    if (family == kChartIndividual) {
      const IndividualsResults* r = IndividualsOf(results);
      if (r == nullptr) return kNoResultsNote;
      status = r->cusumStatus;
      // That there are no signals is worth saying only in a results table that labels them.
      // Otherwise the status becomes 0, which lets the missing rows note below come through.
      if (status == kPartNothingToReport && !(resultsTable && labelSignals)) status = 0;
      if (status == 0 && r->missingCount > 0) status = kCusumMissingRows;
    } else {
      const SubgroupResults* r = SubgroupsOf(results);
      if (r == nullptr) return kNoResultsNote;
      status = r->cusumStatus;
      if (status == kPartNothingToReport && !(resultsTable && labelSignals)) status = 0;
      // Subgroups that are counted but empty show up as a difference between the two counts: 20
      // subgroups with 19 not empty give the note.
      if (status == 0 && r->subgroupCount != r->nonEmptyCount) status = kCusumMissingRows;
    }
    return status;
  }
  if (output == f.summaryOutput) return 0;
  if (output == f.testDefinitionsOutput) {
    // Answered from the settings alone: tests switched off and tests on with none chosen get
    // different notes.
    if (s == nullptr || s->tests.testMode == kTestsNone) return kDefinitionsTestsOff;
    return s->tests.testBits == 0 ? kDefinitionsNoTests : 0;
  }
  // A capability output of 0 means that the family has none, so it must not be compared with the
  // output.
  if (f.capabilityOutput != 0 && output == f.capabilityOutput) {
    if (family == kChartIndividual) {
      const IndividualsResults* r = IndividualsOf(results);
      return r == nullptr ? kNoResultsNote : r->capabilityStatus;
    }
    const SubgroupResults* r = SubgroupsOf(results);
    return r == nullptr ? kNoResultsNote : r->capabilityStatus;
  }
  return kNoResultsNote;
}

namespace {

// Adds up to two notes: one for the state of the output and one for missing marker texts. A
// calculation's own error status takes precedence over what the results say.
void AddStatusNote(ChartFamily family, const ADItem& view, const DisplayUpdateContext* u, bool refresh) {
  // On a refresh the volatile items are removed first, so that notes added earlier do not pile up
  // beside the new ones.
  if (refresh) RemoveVolatilesFromDisplayObject(view.object);
  Handle results = ResultsOfRep(u->rep);
  AnalysisStatus status;
  if (results == nullptr || u->resultStatus != 0) status = u->resultStatus != 0 ? u->resultStatus : kNoResultsNote;
  else status = ViewDisplayStatus(family, u->rep, view.type);
  SInt32 invalid = 0;
  // Invalid rows are mentioned only when nothing else needs the note, so a more serious status is
  // not replaced.
  if (status == 0 && results != nullptr && IsAttributeChart(family)) {
    if (const AttributeResults* r = AttributesOf(results)) invalid = r->invalidRows;
    // One invalid row and several have separate texts with adjacent codes: 3 invalid rows on a p
    // chart give 554, and that text gets the count joined to it below.
    const AnalysisStatus one = family == kChartCU ? 551 : 553;
    if (invalid == 1) status = one;
    else if (invalid > 1) status = AnalysisStatus(one + 1);
  }
  const AnalysisDisplayData* dd = reinterpret_cast<const AnalysisDisplayData*>(*u->displayData);
  Str255 text;
  text[0] = 0;
  if (status != 0 && GetAnalysisErrorString(dd->analysis, status, text) == kOMDone && text[0] != 0) {
    if (status == 552 || status == 554) {
      Str255 count;
      NumToString(invalid, count);
      ReverseConcat(text, count);
    }
    AddNoteToDisplayObject(view.object, text, 1);
  }
  /* Failed points whose tests the table cannot name get a note of their
     own, whatever else the table notes. */
  if (results == nullptr || u->resultStatus != 0) return;
  const SInt16 markers = MarkerTextsStatus(family, view, u->rep);
  text[0] = 0;
  if (markers != 0 && GetAnalysisErrorString(dd->analysis, markers, text) == kOMDone && text[0] != 0)
    AddNoteToDisplayObject(view.object, text, 1);
}

}  // namespace

/* ---- The routine ---- */

void UpdateChartView(ChartFamily family, const ADItem* item, const DisplayUpdateContext* u) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  if (item == nullptr || u == nullptr || item->number != 1 || item->type < 1 || item->type > f.lastOutput) return;
  if (u->displayData == nullptr || *u->displayData == nullptr) return;
  // The item is copied, so the setters work on a fixed type and object whatever happens to the
  // caller's record during the update.
  const ADItem view = *item;
  const SInt16 output = view.type;
  const UInt32 kind = u->changeKind;
  const uintptr_t argument = u->privateData;
  // An invalid rep becomes null here, before its usage is read. The view can still get its title,
  // and the note then says that there are no results.
  Handle rep = ValidRep(u->rep) ? u->rep : nullptr;
  VarUsage usage = rep != nullptr ? RepOf(rep)->usage : nullptr;
  Handle settings = SettingsOfRep(rep);

  if (ChartTitleNeedsUpdate(family, output, kind, argument)) {
    const ObjectID result = reinterpret_cast<const AnalysisDisplayData*>(*u->displayData)->result;
    BuildChartTitle(family, view, usage, settings, result == 0 ? nullptr : GetAnalysisResultCell(result));
  }
  for (const bool y : {true, false})
    if (AxisLabelNeedsUpdate(family, output, kind, argument, y)) SetChartAxisLabel(family, view, usage, y);

  if (IsChartGraph(f, output)) {
    if (ZoneChart(f, ChartGroupOf(f, output)) && SigmaZonesNeedUpdate(family, output, kind, argument))
      SetSigmaZoneLines(family, view, rep);
    for (SInt16 id = 1; id <= 3; ++id)
      if (ControlLinesNeedUpdate(family, output, kind, argument)) SetControlLine(family, view, id, rep);
    if (ReferenceLineNeedsUpdate(family, output, kind, argument)) SetChartReferenceLine(family, view, rep);
  }
  if (IsResultsTable(f, output)) {
    // The count formats go in at build, before the marks, and concern other columns than the
    // marker column, so neither step undoes the other.
    if (kind == kUpdateBuild) StoreCountFormats(f, view.object, output);
    if (TableMarksNeedUpdate(family, output, kind, argument)) SetTableMarks(family, view, rep, kind);
  }

  bool refresh = kind == kUpdateRefresh;
  if (kind == kUpdateNewParameters) {
    // A parameter change redoes the notes only through one entry, 14 for the marker tables and 26
    // for the cusum table. Other parameter changes leave the existing notes in place.
    if (output == 5 || (IsAttributeChart(family) && output == 10)) refresh = Entry(argument, 14);
    else if (IsResultsTable(f, output) && IsCusumOutput(f, output)) refresh = Entry(argument, 26);
  }
  // Must stay behind SetTableMarks: the note on missing marker texts looks for the last text that
  // call should have stored.
  if (refresh || kind == kUpdateBuild || kind == kUpdateAfterCalculation) AddStatusNote(family, view, u, refresh);
}

}  // namespace qc
