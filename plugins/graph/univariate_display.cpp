/*
** TUniPlotCompDisplay: the univariate plots. For each requested plot type
** one graph holds one plot per continuous variable (item number n for the
** n-th); each plot draws the variable's own values, not a result
** variable. With split variables a legend variable of the same number
** names the groups; with lines, each plot carries three horizontal lines
** per cell it shows (mean, upper and lower end) as named parameters.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_column.h"
#include "data_types.h"
#include "finger.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "pascal_strings.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/display_notes.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/signalled_exit.h"
#include "plugins/graph/graph_shared.h"
#include "plugins/graph/graph_univariate.h"
#include "result_variables.h"
#include "value_text.h"
#include "variable_usage.h"

namespace graph_univariate {

using namespace nbplugin;

namespace {

// The title list is read with the plot type itself as item number, so its items must stay in the
// order of the type numbers.
constexpr SInt16 kTitleTexts = 15003;
constexpr SInt16 kPlotTexts = 15006;
constexpr SInt16 kLegendNames = 15008;
constexpr SInt16 kSplitTexts = 7705;
constexpr SInt16 kSplitByItem = 7;
constexpr AnalysisStatus kNoResultsNote = 416;
constexpr AnalysisStatus kNominalNote = 503;
// Title, axis labels and the constant error terms are single values and sit under id 1. The line
// parameters number their own ids from 1 upwards.
constexpr SInt32 kParameterIdOne = 1;
constexpr UInt32 kMappedAppearance = 4;
// Status a build ends with when StopComputation asks it to stop. Plots made up to then are not
// taken back here.
constexpr OMStatus kBuildStopped = 5;
constexpr SInt32 kValueTextWidth = 250;
// The mean line gets the stronger saturation, so that it stands out from the two end lines.
constexpr SInt16 kMeanSaturation = 50;
constexpr SInt16 kEndSaturation = 12;

/* The roles of a plot's variables. */
enum : SInt16 { kPlotValues = 5003, kPlotErrors = 5004, kPlotLegend = 5006 };

/* Items of STR# 15006. */
enum : SInt16 {
  kTextXAxis = 1,
  kTextYAxis = 2,
  kTextMean = 3,
  kTextSd = 4,
  kTextSe = 5,
  kTextLowerLimit = 6,
  kTextUpperLimit = 7,
  kTextPlus = 8,
  kTextMinus = 9,
  kTextOpen = 10,
  kTextBetween = 11,
  kTextClose = 12,
};

// Pascal strings: the first byte is the length and must match the text, here 0x13 = 19 characters.
// Change both together.
const unsigned char kLineValueKey[] = "\x13" "horizontalLineValue";
const unsigned char kLineSaturationKey[] = "\x18" "horizontalLineSaturation";
const unsigned char kLineLabelKey[] = "\x13" "horizontalLineLabel";
// The length byte has to be a literal of its own. Written in one piece, the c after it would be
// read as a further hex digit of the escape.
const unsigned char kConstantErrorKey[] = "\x11" "constantErrorTerm";
const unsigned char kProportionErrorKey[] = "\x17" "constantErrorProportion";

// What the routines below need to know of one rep, gathered once per message. The settings are a
// copy, but usage and results are the rep's own handles and are not to be disposed of through the
// frame.
struct Frame {
  Handle rep;
  VarUsage usage;
  UniPlotSettings settings;
  Handle results; /* nil when there are none */
  SInt16 varCount;
  bool split;
  bool computed;
};

// Fails only when there is no rep or it has no settings. Missing or malformed results leave
// f->results nil and still count as success, so callers have to test that field themselves.
bool UniMakeFrame(Handle rep, Frame* f) {
  if (rep == nullptr || *rep == nullptr || RepOf(rep)->parameters == nullptr) return false;
  f->rep = rep;
  f->usage = RepOf(rep)->usage;
  f->settings = *UniSettingsOf(RepOf(rep)->parameters);
  f->varCount = CountUsage(f->usage, kRoleValues);
  f->split = CountUsage(f->usage, kRoleSplitBy) > 0;
  Handle r = RepOf(rep)->lentResults;
  // The order of the tests matters: the block must be large enough for the fixed part before
  // cellCount may be read, and cellCount must be sensible before it is used to work out the full
  // size.
  f->results = r != nullptr && *r != nullptr && GetHandleSize(r) >= Size(sizeof(UniPlotResults)) &&
                       UniResultsOf(r)->cellCount >= 0 &&
                       GetHandleSize(r) >= UniResultsSize(UniResultsOf(r)->cellCount)
                   ? r
                   : nullptr;
  return true;
}

/* The computed flag of the analysis's first result. */
bool Computed(Handle rep) {
  const ObjectID result = AnalysisRepResults(RepOf(rep))[0].result;
  Handle data = result == 0 ? nullptr : OMGetObjectData(result);
  if (data == nullptr) return false;
  Handle flag = reinterpret_cast<const AnalysisResultData*>(*data)->privateData;
  // The flag is the first byte of the result's private data. An absent or empty block counts as
  // not computed.
  return flag != nullptr && *flag != nullptr && GetHandleSize(flag) >= 1 && (*flag)[0] != 0;
}

/* ---- Legend variables ---- */

void UniFillLegend(const Frame& f, ObjectID variable, SInt16 n) {
  // A Pascal string of two characters, colon and space, to go between variable and group name.
  const unsigned char separator[] = "\x02: ";
  // With one variable the header is filled without a usage. With several, the n-th variable is put
  // into a usage of its own, so that the legend of plot n speaks of that variable and no other.
  if (f.varCount == 1) {
    FillHeaderWithVarNCellNames(variable, nullptr, RepOf(f.rep)->subsetInfo, 0, separator, 0, 0);
    return;
  }
  const SInt16 index = n >= 1 && n <= f.varCount ? FindNthUsageIndex(kRoleValues, n, f.usage) : SInt16(0);
  VarUsageEntry e{};
  // Usage indices start at 1, so 0 means not found. A legend whose variable is gone is emptied
  // rather than left with old names.
  if (index < 1 || !GetUsageEntry(f.usage, index, &e)) {
    ClearAGVariable(variable);
    return;
  }
  VarUsage one = NewVarUsage(1);
  if (one == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  SetUsageEntry(one, 1, &e);
  FillHeaderWithVarNCellNames(variable, one, RepOf(f.rep)->subsetInfo, kRoleValues, separator, 0, 0);
  DisposeVarUsage(&one);
}

// Decides whether a change calls for new legend texts. The argument is read as a flag record for
// cosmetic changes alone; there bytes 0 and 1 together, or byte 3 by itself, bring a refill.
bool LegendRefills(UInt32 kind, uintptr_t argument) {
  const UInt8* flags = reinterpret_cast<const UInt8*>(argument);
  switch (kind) {
    case kUpdateCosmetic: return flags != nullptr && ((flags[0] && flags[1]) || flags[3]);
    case kUpdateBuild:
    case kUpdateAfterCalculation:
    case kUpdateRefresh: return true;
    default: return false;
  }
}

/* ---- Reference lines ---- */

void UniAppendNumber(Str255 s, double v, const NumberInfo& info) {
  // Appends v to s by way of a Finger, the form AltMString turns into text. The double's bytes are
  // copied unchanged into the finger's value, which is why its type must be set to kExtendedType.
  Finger f{};
  ClearFinger(&f);
  f.type = kExtendedType;
  f.digits = SInt16(info.format);
  f.flavor = 1;
  std::memcpy(f.value, &v, sizeof v);
  Str255 t;
  AltMString(t, &f, f.digits, kValueTextWidth, info.spare != 0);
  MyConCat(s, t);
}

// Appends to what s already holds, so s needs a valid length byte beforehand. Callers set s[0] to
// 0 to start a text.
void AppendText(Str255 s, SInt16 item) {
  Str255 t;
  GetIndString(t, kPlotTexts, item);
  MyConCat(s, t);
}

/* The error term's value as the plot's number format shows it, with its
   unit. */
void ValueText(const Frame& f, ObjectID plot, Str255 out) {
  /* The format is the graph's: the display object that holds the plot. */
  NumberInfo info{kNumberFormatGeneral, 0, 0};
  // A plot that belongs to no graph yields 0, and then the plot's own format is asked for.
  const ObjectID graph = GetDisplayObjectInnardBelongsto(plot);
  GetADItemNumberInfo(graph != 0 ? graph : plot, kGraphFormatClass, &info);
  out[0] = 0;
  const SInt32 kind = f.settings.errorBarKind;
  // For kErrorT the value is a fraction and is shown as a percentage: 0.95 appears as 95. The
  // other kinds show the value as it is, followed by a unit for kErrorSd and kErrorSe.
  UniAppendNumber(out, kind == kErrorT ? f.settings.errorBarValue * 100 : f.settings.errorBarValue, info);
  if (kind == kErrorSd) AppendText(out, kTextSd);
  if (kind == kErrorSe) AppendText(out, kTextSe);
}

/* " (variable, group)", or nothing with one variable over the whole sample. */
void Suffix(const Frame& f, SInt16 n, SInt32 subset, bool perSubset, Str255 out) {
  out[0] = 0;
  if (f.varCount <= 1 && !perSubset) return;
  AppendText(out, kTextOpen);
  if (f.varCount > 1) {
    Str255 name;
    GetVarNameForNthUsage(kRoleValues, n, f.usage, name);
    MyConCat(out, name);
  }
  if (perSubset) {
    if (f.varCount > 1) AppendText(out, kTextBetween);
    // Cleared first, because without subset information GetCellName is not called and an empty
    // name is appended.
    Str255 name{};
    SubsetInfoHandle info = RepOf(f.rep)->subsetInfo;
    if (info != nullptr) GetCellName(info, subset, 0, name);
    MyConCat(out, name);
  }
  AppendText(out, kTextClose);
}

// Value, saturation and label of a line share one id, so the three sets have to be emptied
// together.
void RemoveLines(ObjectID plot) {
  ParameterRemoveAllValues(plot, kLineValueKey);
  ParameterRemoveAllValues(plot, kLineSaturationKey);
  ParameterRemoveAllValues(plot, kLineLabelKey);
}

/* Plot n's lines: three per cell it shows. Cells beyond the results (a
   plot the analysis is about to drop) give none. */
void SetLines(const Frame& f, ObjectID plot, SInt16 n, UInt32 kind) {
  const UniPlotResults head = *UniResultsOf(f.results);
  // Lines per group need results laid out per group: with 3 groups and 2 variables there must be 6
  // cells. If the counts do not fit, the plot gets a single set of lines, read from the first
  // cells.
  const bool perSubset = f.settings.perSubset && RepOf(f.rep)->subsetInfo != nullptr &&
                         head.cellCount == SInt32(head.subsetCount) * head.varCount;
  const SInt32 k = perSubset ? head.subsetCount : 1;
  const SInt32 v = head.varCount;
  if (n < 1 || n > v) {
    RemoveLines(plot);
    return;
  }
  Str255 value;
  ValueText(f, plot, value);
  const bool t = f.settings.errorBarKind == kErrorT;
  for (SInt32 i = 1; i <= k; ++i) {
    // Variables run fastest in the cells. With v = 3 variables, plot n = 2 finds its groups 1, 2
    // and 3 in cells 2, 5 and 8.
    const SInt32 c = n + (i - 1) * v;
    if (c > head.cellCount) break;
    UniPlotCell* cell = UniCellAt(f.results, c);
    // New settings move the ends without a new calculation: they are worked out again and stored
    // in the results' cell. For other kinds of change the stored ends are used as they stand.
    if (kind == kUpdateNewParameters) SetUniCellEnds(cell, f.settings.errorBarKind, f.settings.errorBarValue);
    Str255 suffix;
    Suffix(f, n, i, perSubset, suffix);
    Str255 labels[3];
    labels[0][0] = 0;
    AppendText(labels[0], kTextMean);
    // Side 1 is the upper end and side 2 the lower, which must match the order mean, upper, lower
    // in values below.
    for (int side = 1; side <= 2; ++side) {
      Str255& l = labels[side];
      l[0] = 0;
      const bool upper = side == 1;
      // For kErrorT the number comes before the limit text; otherwise a plus or minus text comes
      // before the number and its unit.
      if (t) {
        MyConCat(l, value);
        AppendText(l, upper ? kTextUpperLimit : kTextLowerLimit);
      } else {
        AppendText(l, upper ? kTextPlus : kTextMinus);
        MyConCat(l, value);
      }
    }
    const double values[3] = {cell->mean, cell->upper, cell->lower};
    const SInt16 saturations[3] = {kMeanSaturation, kEndSaturation, kEndSaturation};
    for (int j = 0; j < 3; ++j) {
      MyConCat(labels[j], suffix);
      // Each line has a fixed id: for the second group (i = 2) the upper end (j = 1) gets 3 * 1 +
      // 1 + 1 = 5. A missing value therefore leaves a gap in the ids and does not shift the other
      // lines.
      const SInt32 id = SInt32(3 * (i - 1) + j + 1);
      if (IsMissingExtended(values[j])) {
        /* A group without values, or the ends of one value: no line. */
        ParameterRemove(plot, kLineValueKey, id);
        ParameterRemove(plot, kLineSaturationKey, id);
        ParameterRemove(plot, kLineLabelKey, id);
        continue;
      }
      // A cosmetic change touches names only, so values and saturations stay and just the label is
      // written again.
      if (kind != kUpdateCosmetic) {
        ParameterAddValue(plot, kLineValueKey, id, sizeof values[j], &values[j]);
        ParameterAddValue(plot, kLineSaturationKey, id, sizeof saturations[j], &saturations[j]);
      }
      // The size is the length byte plus the characters it counts; the unused rest of the Str255
      // is not stored.
      ParameterAddValue(plot, kLineLabelKey, id, labels[j][0] + 1u, labels[j]);
    }
  }
}

// Tells whether a change concerns the lines. For kUpdateNewParameters it answers true only when
// there is a flag record, and UniPlotCallback relies on this when it reads flags[0] afterwards.
// After a calculation the lines change only if the result is marked as computed.
bool LinesChange(UInt32 kind, const UInt8* flags, bool computed) {
  switch (kind) {
    case kUpdateCosmetic: return flags != nullptr && ((flags[0] && flags[1]) || flags[3]);
    case kUpdateNewParameters: return flags != nullptr && (flags[0] || flags[1]);
    case kUpdateAfterCalculation: return computed;
    case kUpdateBuild:
    case kUpdateNumberFormat:
    case kUpdateRefresh: return true;
    default: return false;
  }
}

/* ---- Titles and labels ---- */

void UniSetTitle(const Frame& f, ObjectID plot, SInt16 type) {
  // Builds the title by appending: the text for the plot type, then with split variables the split
  // text and the list of their names. It starts empty for that reason.
  Str255 title{};
  AppendItem(title, kTitleTexts, type);
  if (f.split) {
    AppendItem(title, kSplitTexts, kSplitByItem);
    Str255 names;
    GetVarNameListForUsage(kRoleSplitBy, f.usage, names);
    Append(title, names);
  }
  ParameterAddValue(plot, graph::kTitleKey, kParameterIdOne, title[0] + 1u, title);
  ADBuildTitleCatenation(f.usage, plot);
}

// This text depends on neither variables nor settings, so the callback sets it at build and
// refresh alone.
void SetXLabel(ObjectID plot) {
  Str255 label;
  GetIndString(label, kPlotTexts, kTextXAxis);
  ParameterAddValue(plot, graph::kXLabelKey, kParameterIdOne, label[0] + 1u, label);
}

// A single variable names the axis itself. Several variables share the axis, so a general text
// from the list is used.
void UniSetYLabel(const Frame& f, ObjectID plot) {
  Str255 label;
  if (f.varCount == 1) GetVarNameForNthUsage(kRoleValues, 1, f.usage, label);
  else GetIndString(label, kPlotTexts, kTextYAxis);
  ParameterAddValue(plot, graph::kYLabelKey, kParameterIdOne, label[0] + 1u, label);
}

// Stores the error value under the key that fits its source. For any other source nothing is
// written; an error variable reaches the plot through its usage in PlotUsage instead.
void SetErrorSource(const Frame& f, ObjectID plot) {
  const double v = f.settings.errorSourceValue;
  if (f.settings.errorSource == kSourceConstant) ParameterAddValue(plot, kConstantErrorKey, kParameterIdOne, sizeof v, &v);
  if (f.settings.errorSource == kSourceProportion)
    ParameterAddValue(plot, kProportionErrorKey, kParameterIdOne, sizeof v, &v);
}

/* ---- Dependencies of a plot whose variable changed ---- */

void UniFollow(ObjectID plot, ObjectID was, ObjectID now) {
  // Moves the plot's dependency from one object to another. 0 on either side means there is none,
  // so this also serves to add or to drop one.
  if (was == now) return;
  if (was != 0) OMRemoveDependency(was, plot);
  if (now != 0) OMMakeDependent(now, plot);
}

// Finds out what plot n depends on now, works out what it should depend on under the current
// usage, and moves the dependencies that differ.
void FollowVariables(const Frame& f, Handle displayData, ObjectID plot, SInt16 n) {
  UInt32 count = 0;
  Handle list = nullptr;
  OMReturnObjectPredecessors(plot, &count, &list);
  ObjectID data = 0, inclusion = 0, legend = 0;
  if (list != nullptr) {
    // Goes by the smaller of the reported count and what the block really holds, so the loop
    // cannot read past its end.
    const UInt32 held = std::min<UInt32>(count, UInt32(GetHandleSize(list) / Size(sizeof(ObjectID))));
    for (UInt32 i = 0; i < held; ++i) {
      const ObjectID p = reinterpret_cast<const ObjectID*>(*list)[i];
      const ClassID c = OMGetObjectClass(p);
      UInt16 type = 0, number = 0, inList = 0;
      // Data and inclusion variables are told by their class. The legend has no such class test
      // and is recognised by its entry among the display's result variables.
      if (c == kTDataVariableClass) data = p;
      else if (c == kTInclusionVariableClass) inclusion = p;
      else if (ADIdentifyItem(displayData, kADResultVariables, p, &type, &number, &inList) == kOMDone &&
               type == kItemLegend)
        legend = p;
    }
    DisposeHandle(list);
  }
  // A plot whose number exceeds the variable count wants no variable. All three wanted objects but
  // the legend are then 0, and the old dependencies are removed.
  const ObjectID wantData = n <= f.varCount ? FindNthUsageID(kRoleValues, n, f.usage) : 0;
  const ObjectID wantInclusion = wantData == 0 ? 0 : GetInclusionVariable(wantData);
  const ObjectID wantLegend = ADGetItemID(displayData, kADResultVariables, kItemLegend, UInt16(n), nullptr, 0);
  UniFollow(plot, data, wantData);
  UniFollow(plot, inclusion, wantInclusion);
  UniFollow(plot, legend, wantLegend);
  if (data != wantData) SyncDisplayObject(plot);
}

void DropVariableDependencies(ObjectID plot) {
  UInt32 count = 0;
  Handle list = nullptr;
  OMReturnObjectPredecessors(plot, &count, &list);
  if (list == nullptr) return;
  // The variables are collected first and released after the walk, so that the list of
  // predecessors is done with before the dependencies change.
  std::vector<ObjectID> drop;
  const UInt32 held = std::min<UInt32>(count, UInt32(GetHandleSize(list) / Size(sizeof(ObjectID))));
  for (UInt32 i = 0; i < held; ++i) {
    const ObjectID p = reinterpret_cast<const ObjectID*>(*list)[i];
    const ClassID c = OMGetObjectClass(p);
    if (c >= kTVariableClass && c <= kTClumpVariableClass) drop.push_back(p);
  }
  DisposeHandle(list);
  for (ObjectID p : drop) OMRemoveDependency(p, plot);
  if (!drop.empty()) SyncDisplayObject(plot);
}

/* ---- Build (1928) ---- */

struct Build {
  FailContext fail;
  VarUsage usage = nullptr;
  bool signalled = false;
};

// The one way out of a build, for success as well as failure. It frees the current usage and does
// not return, so the code after a failed check can rely on the check having passed.
[[noreturn]] void UniEndBuild(Build& b, OMStatus status) {
  DisposeVarUsage(&b.usage);
  EndSignalledRoutine(b.fail, b.signalled, status);
}

/* Plot n's variables: the n-th continuous variable, its legend, the
   error-term variable. */
void PlotUsage(Build& b, const Frame& f, Handle displayData, SInt16 n) {
  // The previous plot's usage goes first, so b.usage never mixes the variables of two plots. The
  // last one is freed by UniEndBuild.
  DisposeVarUsage(&b.usage);
  auto add = [&](ObjectID v, SInt16 role) {
    VarUsageEntry e{v, role, kMappedAppearance, 0};
    if (InsertOneVariableIntoUsage(&e, &b.usage) != noErr) UniEndBuild(b, memFullErr);
  };
  add(FindNthUsageID(kRoleValues, n, f.usage), kPlotValues);
  // The legend is looked up, not made, so it must exist before this runs. That is why the build
  // creates the legends ahead of the plots.
  if (f.split) add(ADGetItemID(displayData, kADResultVariables, kItemLegend, UInt16(n), nullptr, 0), kPlotLegend);
  if (f.settings.errorSource == kSourceVariable) add(f.settings.errorVariable, kPlotErrors);
}

// Creates what is missing and leaves existing legends and plots alone, so a repeated build adds
// only the gaps. m.added turns 1 once a plot has been made.
OMStatus UniBuildOutputs(DisplayBuildMessage& m) {
  Build b{};
  Handle data = m.header.data;
  const ObjectID display = m.header.target;
  OMStatus status = RunInFailContext(b.fail, [&] {
    SignalStart();
    // Set directly after SignalStart, since the exit passes it on to EndSignalledRoutine.
    b.signalled = true;
    m.added = 0;
    if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) UniEndBuild(b, kAnalysisNotAnswered);
    Frame f{};
    if (!UniMakeFrame(m.rep, &f)) UniEndBuild(b, kAnalysisNotAnswered);
    // Without a variable there is still one plot per type.
    const SInt16 plots = std::max<SInt16>(f.varCount, 1);
    if (f.split) {
      for (SInt16 n = 1; n <= plots; ++n) {
        ObjectID legend = ADGetItemID(data, kADResultVariables, kItemLegend, UInt16(n), nullptr, 0);
        if (legend != 0) continue;
        legend = MakeUniLegend(display, n);
        if (legend == 0) UniEndBuild(b, memFullErr);
        UniFillLegend(f, legend, n);
      }
    }
    // A type takes two bytes, so the block's size limits the count when the message claims more.
    const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
    bool announced = false;
    for (SInt32 i = 0; i < count; ++i) {
      const SInt16 type = reinterpret_cast<const SInt16*>(*m.displayTypes)[i];
      if (type < kTypePoints || type > kTypeBars) continue;
      if (ADCountItems(data, kADViewDisplays, type) == UInt32(plots)) continue;
      // The display is told of the change once, and only when some type really lacks plots.
      if (!announced) {
        OMImChanging(display, kChangeSavedOnly);
        announced = true;
      }
      ObjectID graph = 0;
      for (SInt16 n = 1; n <= plots; ++n) {
        if (StopComputation()) UniEndBuild(b, kBuildStopped);
        const ObjectID existing = ADGetItemID(data, kADViewDisplays, UInt16(type), UInt16(n), nullptr, 0);
        if (existing != 0) {
          // The first plot found or made is handed to the later ones as existingInnard, so that
          // the plots of a type share a graph.
          if (graph == 0) graph = existing;
          continue;
        }
        PlotUsage(b, f, data, n);
        ViewDisplayRequest r{};
        r.displayData = data;
        r.itemType = type;
        r.itemNumber = n;
        r.innardClass = UniViewClass(type);
        r.view = m.view;
        r.existingInnard = graph;
        r.displayOption = 2;
        r.displayFlag = 1;
        r.analysis = graph::DisplayDataOf(data)->analysis;
        r.analysisDisplay = display;
        r.usage = b.usage;
        const ObjectID plot = CreateViewDisplay(&r);
        // A plot that cannot be made is skipped and the build goes on with the next number.
        if (plot == 0) continue;
        const ObjectID variable = FindNthUsageID(kRoleValues, n, f.usage);
        const ObjectID inclusion = variable == 0 ? 0 : GetInclusionVariable(variable);
        // The usage names values, legend and error variable but not the inclusion variable, so
        // this dependency has to be added separately.
        if (inclusion != 0) OMMakeDependent(inclusion, plot);
        if (graph == 0) graph = plot;
        m.added = 1;
        UpdateDisplayRequests(f.rep, type, 1, 1);
        SetErrorSource(f, plot);
        // The new plot gets its title, labels, lines and note from the same callback that serves
        // later updates. There is no flag record (0), which the paths for kUpdateBuild do not
        // need.
        ADUpdateContext u{data, f.rep, UInt16(m.status), kUpdateBuild, 0};
        const ADItem item{plot, type, n, 0};
        UniPlotCallback(&item, &u);
      }
    }
    UniEndBuild(b, kOMDone);
  });
  return status;
}

/* ---- Variable specifications (1939, 1940) ---- */

OMStatus UniMapSpecs(VarSpecMapMessage& m) {
  m.answer = nullptr;
  if (m.item.type < kTypePoints || m.item.type > kTypeBars) return kAnalysisNotAnswered;
  Handle data = m.header.data;
  const ObjectID analysis = graph::DisplayDataOf(data)->analysis;
  Handle parameters = nullptr;
  VarUsage usage = nullptr;
  SubsetInfoHandle subsets = nullptr;
  if (GetAnalysisInfo(analysis, &parameters, &usage, &subsets) != kOMDone || parameters == nullptr)
    return kAnalysisNotAnswered;
  const UniPlotSettings s = *UniSettingsOf(parameters);
  // These are the roles PlotUsage gives a plot, under the same conditions; keep the two in step.
  std::vector<SInt16> fallback = {kPlotValues};
  if (CountUsage(usage, kRoleSplitBy) > 0) fallback.push_back(kPlotLegend);
  if (s.errorSource == kSourceVariable) fallback.push_back(kPlotErrors);
  const std::vector<SInt16> roles = RequestedRoles(m, fallback);
  const SInt16 n = m.item.number;
  std::vector<ObjectID> ids;
  for (SInt16 role : roles) {
    ObjectID v = 0;
    if (role == kPlotValues) {
      v = FindNthUsageID(kRoleValues, n, usage);
      // A variable that is no longer really there is answered as 0.
      if (v != 0 && !OMObjectIsReallyHere(v)) v = 0;
    } else if (role == kPlotErrors) {
      v = s.errorSource == kSourceVariable ? s.errorVariable : 0;
    } else if (role == kPlotLegend) {
      v = ADGetItemID(data, kADResultVariables, kItemLegend, UInt16(n), nullptr, 0);
    }
    // One id is added per role, 0 for an unknown one, so both lists stay parallel.
    ids.push_back(v);
  }
  return AnswerMappedVariables(&m.header, roles, ids);
}

}  // namespace

ClassID UniViewClass(SInt16 type) {
  // Types count from 1 and the table from 0, hence the - 1. A type outside the range has class 0.
  return type >= kTypePoints && type <= kTypeBars ? kUniShell.plotClasses[type - 1] : 0;
}

// Makes the legend variable for one plot number, ties the plots of that number that already exist
// to it, and enters it in the display's list with their count. Returns 0 on failure. Plots built
// later get their tie through their usage.
ObjectID MakeUniLegend(ObjectID display, SInt16 number) {
  Str255 name;
  GetIndString(name, kLegendNames, 1);
  const ObjectID v = CreateResultVariable(kTextType, display, name, 0);
  if (v == 0) return 0;
  Handle data = OMGetObjectData(display);
  SInt16 plots = 0;
  for (SInt16 t = kTypePoints; t <= kTypeBars; ++t) {
    const ObjectID plot = data == nullptr ? 0 : ADGetItemID(data, kADViewDisplays, UInt16(t), UInt16(number), nullptr, 0);
    if (plot == 0) continue;
    OMMakeDependent(v, plot);
    ++plots;
  }
  const ADItem item{v, kItemLegend, number, plots};
  if (InsertADItem(display, kADResultVariables, &item) != kOMDone) return 0;
  return v;
}

OMStatus UniLegendCallback(const ADItem* item, const ADUpdateContext* u) {
  if (item->type != kItemLegend) return kOMDone;
  Frame f{};
  if (!UniMakeFrame(u->rep, &f)) return kOMDone;
  if (LegendRefills(u->changeKind, u->privateData)) UniFillLegend(f, item->object, item->number);
  return kOMDone;
}

// Brings one plot up to date after a change, in a fixed order: dependencies, title and axis
// labels, lines, status note. Types that are not plots, and a rep without settings, are passed
// over as done.
OMStatus UniPlotCallback(const ADItem* item, const ADUpdateContext* u) {
  if (item->type < kTypePoints || item->type > kTypeBars) return kOMDone;
  Frame f{};
  if (!UniMakeFrame(u->rep, &f)) return kOMDone;
  const ObjectID plot = item->object;
  const SInt16 n = item->number;
  const UInt32 kind = u->changeKind;
  const UInt8* flags = reinterpret_cast<const UInt8*>(u->privateData);
  if (kind == kUpdateNewVariables && flags != nullptr && flags[4]) FollowVariables(f, u->displayData, plot, n);
  if (kind == kUpdateResynchronise) DropVariableDependencies(plot);
  // The plots of a type share a graph, so title and axis labels are set on the first plot alone.
  if (n == 1) {
    const bool title = (kind == kUpdateCosmetic && flags != nullptr && flags[2]) || kind == kUpdateBuild || kind == kUpdateResynchronise ||
                       kind == kUpdateRefresh || (kind == kUpdateNewVariables && flags != nullptr && flags[0]) ||
                       ADNeedToUpdateTitleCatenation(SInt32(kind));
    if (title) UniSetTitle(f, plot, item->type);
    if (kind == kUpdateBuild || kind == kUpdateRefresh) SetXLabel(plot);
    const bool yLabel = (kind == kUpdateCosmetic && flags != nullptr && flags[1] && !flags[0]) || kind == kUpdateBuild ||
                        kind == kUpdateResynchronise || kind == kUpdateRefresh || (kind == kUpdateNewVariables && flags != nullptr && flags[3]);
    if (yLabel) UniSetYLabel(f, plot);
  }
  const bool lines = f.settings.showErrorTerms != 0;
  const bool computed = Computed(f.rep);
  if (LinesChange(kind, flags, computed)) {
    // Old lines must go when their number shrinks. Going from 3 groups to the whole sample leaves
    // ids 4 to 9, which SetLines would not touch, so all are removed and the remaining ones set
    // anew.
    const bool offNow = kind == kUpdateNewParameters && flags[0] && (!lines || !f.settings.perSubset);
    const bool noResults = (kind == kUpdateAfterCalculation || kind == kUpdateNumberFormat) && lines && f.results == nullptr;
    if (offNow || noResults) RemoveLines(plot);
    // Results that report a nominal variable give no lines; the note below tells the user instead.
    if (lines && f.results != nullptr && !UniResultsOf(f.results)->hasNominalVariable) SetLines(f, plot, n, kind);
  }
  const bool linesOff = kind == kUpdateNewParameters && flags != nullptr && flags[0] && !lines;
  // The rest deals with the status note, which changes at build, after a calculation, at refresh
  // and when the lines are switched off.
  if (kind != kUpdateBuild && kind != kUpdateAfterCalculation && kind != kUpdateRefresh && !linesOff) return kOMDone;
  // Volatile content is removed before the note is added, not after, or the new note could go with
  // it.
  if (kind == kUpdateRefresh || linesOff) OMSendSimpleMsg(plot, kDisplayRemoveVolatile);
  AnalysisStatus note = 0;
  const AnalysisStatus status = AnalysisStatus(u->resultStatus);
  // With lines wanted, a status other than 0 comes first, then missing results, then a nominal
  // variable. Without lines only the status counts, since the plots draw the variables' own
  // values.
  if (lines) {
    if (f.results == nullptr || status != 0) note = status != 0 ? status : kNoResultsNote;
    else if (UniResultsOf(f.results)->hasNominalVariable) note = kNominalNote;
  } else {
    note = status;
  }
  AddStatusNote(plot, graph::DisplayDataOf(u->displayData)->analysis, note);
  return kOMDone;
}

// Building and variable specifications are answered here; other messages go to the shared
// dispatcher with this class's description.
OMStatus TUniPlotCompDisplay(OMMessage* m) {
  switch (m->code) {
    case kDisplayBuild: return UniBuildOutputs(OMArgs<DisplayBuildMessage>(m));
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return UniMapSpecs(OMArgs<VarSpecMapMessage>(m));
    default: return DispatchDisplay(kUniPlotDesc, m);
  }
}

}  // namespace graph_univariate
