/*
** TBiPlotCompDisplay, the scatter plot's display: per requested plot kind
** (points or lines) one graph holding a scatter plot per (x, y) pair, each
** joined by the fitted items of every cell of its pair (regression line,
** mean-response bands, slope lines through the centroid, or a fitted
** curve), with titles, axis labels, legends and notes.
**
** Item numbers: a scatter plot is numbered by its pair, a fitted item by
** its cell c = (g - 1) x pairs + p, as the results number their cells.
** Every plot of a kind after the first names the first in its request, so
** all of them share one graph; fitted items name their scatter plot.
** List 1 holds one legend variable per pair while split variables are
** used; its strings (one per group) label the groups in the legend.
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
#include "memory_wrappers.h"
#include "message_texts.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/display_notes.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/common/signalled_exit.h"
#include "plugins/graph/graph_biplot.h"
#include "plugins/graph/graph_shared.h"
#include "probability.h"
#include "result_variables.h"
#include "string_store.h"
#include "value_text.h"
#include "variable_usage.h"

namespace graph_biplot {

using namespace nbplugin;

namespace {

// Resource ids of the string lists, followed by the fixed settings given to new items. Every text
// the display shows, apart from names, numbers and line breaks, comes from these lists or from the
// analysis error texts.
constexpr SInt16 kDisplayTexts = 15103;
constexpr SInt16 kLegendNameList = 15106;
constexpr SInt16 kSplitTexts = 7705;
constexpr SInt16 kSplitByItem = 7;
// Stored in every usage entry made here, both for a new scatter plot and for an answered usage
// request.
constexpr UInt32 kMappedAppearance = 4;
// Status a build ends with when StopComputation answers true between two items.
constexpr OMStatus kBuildStopped = 5;
constexpr SInt16 kTitleOf = 99;
constexpr SInt16 kNumberDigits = 4;
// Bands and slope lines are drawn at half the saturation of fitted curves. The regression line
// gets no saturation parameter at all.
constexpr SInt16 kBandSaturation = 50;
constexpr SInt16 kCurveSaturation = 100;
constexpr SInt16 kCurveStep = 10;
// Shown when a fit is chosen but there are no results and no status of its own explains why.
constexpr AnalysisStatus kStatusNoResultsNote = 416;
constexpr SInt32 kParameterIdOne = 1;

/* Items of STR# 15103. */
enum : SInt16 {
  // Items 1 and 2 have no name here because BiPlotSetTitle uses the plot type itself as the item
  // number for them.
  kTextManyX = 3,
  kTextManyY = 4,
  kTextLevelSuffix = 5,
  kTextVersus = 6,
  kTextGroupSeparator = 7,
  kTextEquals = 8,
  kTextPlus = 9,
  kTextMinus = 10,
  kTextTimes = 11,
  kTextRSquared = 12,
  kTextGroupEquation = 13,
  kTextSpanPrefix = 14,
  kTextSpline = 15,
  kTextLoess = 16,
  kTextThreeSpan = 17,
  kTextRegression = 18,
};

// Pascal strings: the first byte is the length, so changing a key's text means recounting it, as
// with 9 for lineSlope and 13 (0x0d) for lineIntercept. SetLine must store and remove under the
// same keys.
const unsigned char kSlopeKey[] = "\x09" "lineSlope";
const unsigned char kInterceptKey[] = "\x0d" "lineIntercept";
const unsigned char kSaturationKey[] = "\x15" "lineOrCurveSaturation";
/* The key is "stepF" followed by a zero byte: six characters. */
const unsigned char kStepKey[] = "\x06" "stepF\0";

using nbplugin::Append;
using nbplugin::AppendItem;
// Appends v to the Pascal string s in fixed notation with at most four digits. The equation note
// uses this, while numbers in the title follow the plot's own format instead.
void BiPlotAppendNumber(Str255 s, double v) {
  Finger f{};
  ClearFinger(&f);
  f.type = kDoubleType;
  f.flavor = kFlavorFixedTrimmed;
  f.digits = kNumberDigits;
  ExtendedToInternal(&f, v);
  Str255 t;
  AltMString(t, &f, f.digits, 255, false);
  Append(s, t);
}

/* A number of the title in the plot's own number format (its graph's
   class default when it has none). */
void AppendFormattedNumber(Str255 s, double v, ObjectID plot) {
  // A general format with no digits is preset, so the fields hold defined values before the plot's
  // format is asked for.
  NumberInfo info{kNumberFormatGeneral, 0, 0};
  GetADItemNumberInfo(plot, kTitleOf, &info);
  Finger f{};
  ClearFinger(&f);
  f.type = kDoubleType;
  f.flavor = kFlavorFixedTrimmed;
  f.digits = SInt16(info.format);
  ExtendedToInternal(&f, v);
  Str255 t;
  AltMString(t, &f, f.digits, 255, info.spare != 0);
  Append(s, t);
}

/* What a callback or build knows of the analysis. */
struct Frame {
  // The fields are read afresh from the analysis on each callback or build and are not kept
  // between them. The usage and results still belong to the analysis, so nothing here disposes of
  // them.
  Handle rep;
  VarUsage usage;
  SInt16 xCount, yCount, pairs;
  bool split;
  // Groups of the split variables, or 1 when there is no split, so that it can serve as a
  // multiplier.
  SInt32 groups;
  // Fits per pair: the group count when each group is fitted separately, otherwise 1. Pairs times
  // fits is the full number of items of one fitted type.
  SInt32 fits;
  BiPlotSettings settings;
  // Null until a computation has left results, so it has to be tested before use.
  Handle results;
};

// Fills the frame from the analysis data and answers false, leaving the frame unfilled, when the
// data or its parameters are absent. Callers must then stop, since the other helpers rely on the
// usage and on pairs, which they divide by.
bool BiPlotMakeFrame(Handle rep, Frame* f) {
  if (rep == nullptr || *rep == nullptr || RepOf(rep)->parameters == nullptr) return false;
  f->rep = rep;
  f->usage = RepOf(rep)->usage;
  f->xCount = CountUsage(f->usage, kRoleX);
  f->yCount = CountUsage(f->usage, kRoleY);
  f->pairs = PairCountOf(f->xCount, f->yCount);
  f->split = CountUsage(f->usage, kRoleSplit) > 0;
  SubsetInfoHandle subsets = RepOf(rep)->subsetInfo;
  // A split whose subsets are not yet known, or which has no cells, counts as one group, so that
  // groups never falls below 1.
  f->groups = f->split && subsets != nullptr ? std::max<SInt32>(SubsetCellCount(subsets), 1) : 1;
  f->settings = *SettingsOf(RepOf(rep)->parameters);
  // Separate fits need all three: a split, a chosen fit and the per-group setting. A split alone
  // still gives one fit over all groups.
  const bool perGroup = f->split && f->settings.fitKind != kFitNone && f->settings.perGroup;
  f->fits = perGroup ? f->groups : 1;
  f->results = RepOf(rep)->lentResults;
  return true;
}

/* The x and y variables of pair p. */
void PairVariables(const Frame& f, SInt16 p, ObjectID* x, ObjectID* y) {
  // The pair number is turned into a position among the x variables and one among the y variables.
  // The same mapping is used in FollowPair for the old counts, and the two must agree or a plot
  // would drop the wrong variables.
  SInt16 i = 1, j = 1;
  MapIndexToVarProduct(kPairMatchedOrAll, f.xCount, f.yCount, p, &i, &j);
  *x = FindNthUsageID(kRoleX, i, f.usage);
  *y = FindNthUsageID(kRoleY, j, f.usage);
}

// A missing variable gives an empty name, so the result can always be appended.
void NameOf(ObjectID v, Str255 name) {
  name[0] = 0;
  if (v != 0) OMGetNameString(v, name);
}

bool IsScatter(SInt16 type) { return type == kTypePoints || type == kTypeLines; }
/* The pair of a cell number. */
SInt16 PairOfCell(const Frame& f, SInt16 cell) { return SInt16((cell - 1) % f.pairs + 1); }
// With 3 pairs, cell 5 gives group (5 - 1) / 3 + 1 = 2 and pair (5 - 1) % 3 + 1 = 2, and back
// again (2 - 1) x 3 + 2 = 5.
SInt32 GroupOfCell(const Frame& f, SInt16 cell) { return (cell - 1) / f.pairs + 1; }

// Answers null when there are no results or when they hold no such cell, for example when an
// item's number exceeds the cell count of the results at hand. Callers treat null as no fit.
const BiPlotCell* ResultCell(const Frame& f, SInt16 cell) {
  if (f.results == nullptr || *f.results == nullptr || cell < 1 || cell > ResultsOf(f.results)->cellCount)
    return nullptr;
  return CellOf(f.results, cell);
}

// The analysis is asked for its own wording of the status first, and the general error text serves
// when it has none. The note is volatile, so RemoveVolatileNotes takes it away before the next set
// is added.
void AddNote(ObjectID item, AnalysisStatus status) {
  Str255 text;
  const ObjectID analysis = GetObjectsAnalysis(item);
  if (GetAnalysisErrorString(analysis, status, text) != kOMDone) GetNKAErrorString(status, text);
  AddNoteToDisplayObject(item, text, kVolatileNote);
}

void RemoveVolatileNotes(ObjectID item) { OMSendSimpleMsg(item, kDisplayRemoveVolatile); }

/* ---- Dependencies of a plot whose pair changed ---- */

void BiPlotFollow(ObjectID plot, ObjectID was, ObjectID now, bool* changed) {
  // Moves one dependency of the plot from one variable to another, with 0 meaning none on either
  // side. The flag is only ever set, never cleared, so one flag can gather the outcome of several
  // calls.
  if (was == now) return;
  if (was != 0) OMRemoveDependency(was, plot);
  if (now != 0) OMMakeDependent(now, plot);
  *changed = true;
}

/* After new x or y counts the plot numbered p shows another pair: it stops
   depending on the old pair's variables and their inclusion variables and
   depends on the new ones. An analysis that had no variables at all keeps
   no old usage: its plot, made empty when the analysis was added, had no
   pair, and must now follow and measure the one it is given. */
void FollowPair(const Frame& f, ObjectID plot, SInt16 p, const VarChangeRecord& record) {
  if (!record.xyCountChanged) return;
  // Zero positions stand for no old pair. They remain zero when no old usage was kept, and the old
  // variables then come out as 0, so nothing is removed and the new ones are simply added.
  SInt16 i = 0, j = 0;
  if (record.oldUsage != nullptr) MapIndexToVarProduct(kPairMatchedOrAll, record.oldX, record.oldY, p, &i, &j);
  const ObjectID oldX = i == 0 ? 0 : FindNthUsageID(kRoleX, i, record.oldUsage);
  const ObjectID oldY = j == 0 ? 0 : FindNthUsageID(kRoleY, j, record.oldUsage);
  ObjectID newX = 0, newY = 0;
  PairVariables(f, p, &newX, &newY);
  bool changed = false;
  BiPlotFollow(plot, oldX, newX, &changed);
  BiPlotFollow(plot, oldY, newY, &changed);
  const bool swapped = oldX == newY && oldY == newX;
  // When x and y have merely changed places, the pair has the same two inclusion variables as
  // before, so those dependencies can stay as they are.
  if (!swapped) {
    auto inclusion = [](ObjectID v) { return v == 0 ? ObjectID(0) : GetInclusionVariable(v); };
    BiPlotFollow(plot, inclusion(oldX), inclusion(newX), &changed);
    // If x and y share one inclusion variable both before and after, the call above has already
    // moved the plot from the old one to the new one.
    if (inclusion(oldY) != inclusion(oldX) || inclusion(newY) != inclusion(newX))
      BiPlotFollow(plot, inclusion(oldY), inclusion(newY), &changed);
  }
  if (changed) SyncDisplayObject(plot);
}

/* ---- Title, labels, legend usage ---- */

void BiPlotSetTitle(const Frame& f, ObjectID plot, SInt16 type) {
  Str255 title{};
  // The plot type doubles as the item number of the opening words, so points and lines each have
  // their own.
  AppendItem(title, kDisplayTexts, type);
  // Indexed by the fit kind, so the order must match the kinds from kFitRegression to
  // kFitThreeSpan. The leading 0 is a filler for the kind without a fit, which the range test
  // below keeps out.
  const SInt16 fitItems[] = {0, kTextRegression, kTextSpline, kTextLoess, kTextThreeSpan};
  if (f.settings.fitKind >= kFitRegression && f.settings.fitKind <= kFitThreeSpan)
    AppendItem(title, kDisplayTexts, fitItems[f.settings.fitKind]);
  if (f.settings.fitKind == kFitLoess) {
    // A Pascal string of one character, a carriage return, which starts a new title line for the
    // span.
    const unsigned char cr[] = "\x01\r";
    Append(title, cr);
    AppendItem(title, kDisplayTexts, kTextSpanPrefix);
    // The span is held as a fraction and shown as a percentage: 0.5 appears as 50.
    AppendFormattedNumber(title, f.settings.loessSpan * 100, plot);
  }
  if (f.split) {
    AppendItem(title, kSplitTexts, kSplitByItem);
    Str255 names;
    GetVarNameListForUsage(kRoleSplit, f.usage, names);
    Append(title, names);
  }
  // The confidence level is named only when something drawn depends on it, which means a
  // regression with mean bands or slope bands. A level of 0.95 is shown as 95.
  if (f.settings.fitKind == kFitRegression && (f.settings.meanBands || f.settings.slopeBands)) {
    const unsigned char cr[] = "\x01\r";
    Append(title, cr);
    AppendFormattedNumber(title, f.settings.confidenceLevel * 100, plot);
    AppendItem(title, kDisplayTexts, kTextLevelSuffix);
  }
  /* The data sets and subsets the plot draws from follow, as in every
     other output's title. */
  if (ParameterAddValue(plot, graph::kTitleKey, kParameterIdOne, title[0] + 1u, title) == kOMDone)
    ADBuildTitleCatenation(f.usage, plot);
}

void ScatterContent(const Frame& f, ObjectID plot, SInt16 pair) {
  // All pairs of a kind share one graph and so one pair of axes, which the first pair labels for
  // all. An axis with a single variable takes its name, and one with several takes a general text,
  // as no one name would be right.
  if (pair == 1) {
    Str255 x, y;
    ObjectID xv = 0, yv = 0;
    PairVariables(f, 1, &xv, &yv);
    if (f.xCount == 1) NameOf(xv, x);
    else GetIndString(x, kDisplayTexts, kTextManyX);
    if (f.yCount == 1) NameOf(yv, y);
    else GetIndString(y, kDisplayTexts, kTextManyY);
    // The stored size is the text's length plus one for the length byte.
    ParameterAddValue(plot, graph::kXLabelKey, kParameterIdOne, x[0] + 1u, x);
    ParameterAddValue(plot, graph::kYLabelKey, kParameterIdOne, y[0] + 1u, y);
  }
  // The pair number is the parameter id here, so each plot in the shared graph keeps its own
  // legend usage. A legend kind of 0 removes the entry, so that none remains from earlier variable
  // counts.
  const SInt16 legend = LegendKind(f.xCount, f.yCount);
  if (legend != 0)
    ParameterAddValue(plot, graph::kLegendUsageKey, pair, sizeof legend, &legend);
  else
    ParameterRemove(plot, graph::kLegendUsageKey, pair);
}

/* ---- Fitted items ---- */

void SetLine(ObjectID item, bool have, double slope, double intercept) {
  // Without a fit both parameters are removed rather than set to 0, because a stored zero slope
  // and intercept would describe a real line along the x axis.
  if (!have) {
    ParameterRemove(item, kSlopeKey, kParameterIdOne);
    ParameterRemove(item, kInterceptKey, kParameterIdOne);
    return;
  }
  ParameterAddValue(item, kSlopeKey, kParameterIdOne, sizeof slope, &slope);
  ParameterAddValue(item, kInterceptKey, kParameterIdOne, sizeof intercept, &intercept);
}

// Writes the fit as y name, intercept, sign, slope, x name and R squared. The sign is a separate
// text, so the slope is written without one: intercept 3 and slope -2 give 3, the minus text and
// then 2.
void EquationNote(const Frame& f, ObjectID item, SInt16 cell, const BiPlotCell& c) {
  ObjectID xv = 0, yv = 0;
  PairVariables(f, PairOfCell(f, cell), &xv, &yv);
  Str255 x, y, eq{};
  NameOf(xv, x);
  NameOf(yv, y);
  Append(eq, y);
  AppendItem(eq, kDisplayTexts, kTextEquals);
  BiPlotAppendNumber(eq, c.intercept);
  AppendItem(eq, kDisplayTexts, c.slope >= 0 ? kTextPlus : kTextMinus);
  BiPlotAppendNumber(eq, std::fabs(c.slope));
  AppendItem(eq, kDisplayTexts, kTextTimes);
  Append(eq, x);
  AppendItem(eq, kDisplayTexts, kTextRSquared);
  BiPlotAppendNumber(eq, c.rSquared);
  // With several fits in one graph the bare equations could not be told apart, so the group's name
  // and the equation are set into a template as its first and second parameters.
  if (f.fits > 1 && RepOf(f.rep)->subsetInfo != nullptr) {
    Str255 group, note;
    GetCellName(RepOf(f.rep)->subsetInfo, GroupOfCell(f, cell), 0, group);
    GetIndString(note, kDisplayTexts, kTextGroupEquation);
    ParamTextInPlace(note, group, eq, nullptr, nullptr);
    AddNoteToDisplayObject(item, note, kVolatileNote);
    return;
  }
  AddNoteToDisplayObject(item, eq, kVolatileNote);
}

void FittedContent(const Frame& f, ObjectID item, SInt16 type, SInt16 cell, UInt32 kind) {
  const BiPlotCell* c = ResultCell(f, cell);
  // A cell with no residual degrees of freedom gives neither a line nor an equation, even though
  // its record exists.
  const bool have = c != nullptr && c->df >= 1;
  if (type == kTypeLinePoints || type == kTypeLineLines) {
    if ((kind == kUpdateCosmetic || kind == kUpdateNumberFormat || kind == kUpdateRefresh) && cell == 1) RemoveVolatileNotes(item);
    SetLine(item, have, have ? c->slope : 0, have ? c->intercept : 0);
    if (have) EquationNote(f, item, cell, *c);
    return;
  }
  if (type >= kTypeSlopeLowPoints && type <= kTypeSlopeHighLines) {
    if (!have) {
      SetLine(item, false, 0, 0);
      return;
    }
    // A confidence level of 0.95 asks for t at 0.05 with the cell's degrees of freedom. The test
    // above guarantees at least 1 of them.
    const double t = QuickReturnT(1 - f.settings.confidenceLevel, c->df);
    const bool upper = type == kTypeSlopeHighPoints || type == kTypeSlopeHighLines;
    // The limit lines pass through the centroid. With slope 2, standard error 0.5 and t = 2 the
    // slopes are 3 and 1; for means (4, 10) the intercepts are 10 - 12 = -2 and 10 - 4 = 6, and
    // both lines give 10 at x = 4.
    const double b = upper ? c->slope + t * c->slopeSe : c->slope - t * c->slopeSe;
    SetLine(item, true, b, c->meanY - c->meanX * b);
    return;
  }
  // Mean-response bands and fitted curves are not straight, so they have no slope or intercept to
  // store and their curve is updated instead.
  UpdatePlottedCurve(item);
}

/* ---- Legend variables ---- */

void BiPlotFillLegend(const Frame& f, ObjectID variable, SInt16 pair) {
  // Gives the pair's legend variable one string per group, in group order. Without a split, or
  // when memory runs out, the variable is emptied so that no old labels remain.
  SubsetInfoHandle subsets = RepOf(f.rep)->subsetInfo;
  if (!f.split || subsets == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  ObjectID xv = 0, yv = 0;
  PairVariables(f, pair, &xv, &yv);
  Str255 prefix{};
  // Only what differs between pairs is named. With one x and two y variables an entry is the y
  // name, the separator and the group; with one of each it is the group alone.
  if (f.yCount >= 2) NameOf(yv, prefix);
  if (f.xCount >= 2) {
    if (prefix[0] > 0) AppendItem(prefix, kDisplayTexts, kTextVersus);
    Str255 x;
    NameOf(xv, x);
    Append(prefix, x);
  }
  const SInt32 groups = SubsetCellCount(subsets);
  if (prefix[0] > 0 && groups > 0) AppendItem(prefix, kDisplayTexts, kTextGroupSeparator);
  StringStore store = SSCreate();
  // Room for at least one four-byte index is requested, so that having no groups does not lead to
  // a zero-size block.
  Handle indices = NiceNewHandleClear(Size(std::max<SInt32>(groups, 1)) * 4);
  if (store == nullptr || indices == nullptr) {
    if (store != nullptr) SSDispose(&store);
    DisposeAndClear(&indices);
    ClearAGVariable(variable);
    return;
  }
  for (SInt32 g = 1; g <= groups; ++g) {
    Str255 text, name;
    // Each entry starts from a fresh copy of the prefix, length byte included; appending to the
    // prefix itself would pile up the names of earlier groups.
    std::memcpy(text, prefix, prefix[0] + 1u);
    GetCellName(subsets, g, 0, name);
    Append(text, name);
    reinterpret_cast<UInt32*>(*indices)[g - 1] = SSNewPString(store, text);
  }
  /* The variable takes the indices and the strings; they stay ours only
     when it refuses them. */
  if (ReplaceStringVariableData(variable, indices, store, 0) != kOMDone) {
    SSDispose(&store);
    DisposeAndClear(&indices);
    ClearAGVariable(variable);
  }
}

/* ---- Build (1928) ---- */

struct Build {
  // State of one build, shared by all its steps so that BiPlotEndBuild can clean up from any
  // depth.
  FailContext fail;
  Handle displayData;
  ObjectID display;
  ObjectID analysis;
  ObjectID view;
  Frame frame;
  // Owned by the build and remade for each new plot; BiPlotEndBuild disposes of the last one.
  VarUsage pairUsage;
  // Set once the analysis has been told that it is changing, so that a build of many plots
  // announces it once.
  bool announced;
  bool signalled;
  // Becomes 1 with the first plot or fitted item made and is handed back even when the build ends
  // early.
  UInt8 added;
  std::vector<SInt16> families;  /* the requested fitted types */
};

// The one way out of a build, for success as well as for failure and stopping. It does not return:
// control goes back to RunInFailContext, so the pair's usage must be released first.
[[noreturn]] void BiPlotEndBuild(Build& b, OMStatus status) {
  DisposeVarUsage(&b.pairUsage);
  EndSignalledRoutine(b.fail, b.signalled, status);
}

// Gives a new item its content through the same callback that serves later updates, so both paths
// agree. The cosmetic kind makes a scatter plot set its title, labels and legend without adding
// status notes.
void RunPlotCallback(Build& b, ObjectID object, SInt16 type, SInt16 number) {
  ADUpdateContext u{b.displayData, b.frame.rep, 0, kUpdateCosmetic, 0};
  const ADItem item{object, type, number, 0};
  BiPlotPlotCallback(&item, &u);
}

// Tells whether a fitted type goes with the points plot (kind 1) or the lines plot (kind 2).
// Scatter types themselves come before kTypeLinePoints and match neither.
bool FamilyFor(SInt16 type, SInt16 kind) {
  if (type < kTypeLinePoints) return false;
  if (type <= kTypeLineLines) return (type - kTypeLinePoints) == kind - 1;
  // Bands and slope lines come in low and high couples, two types for points and then two for
  // lines. Offset 5 gives 5 / 2 = 2, which is even and so belongs to points; offset 6 gives 3 and
  // belongs to lines.
  if (type <= kTypeSlopeHighLines) return ((type - kTypeBandLowPoints) / 2) % 2 == kind - 1;
  // From the spline types on, points and lines simply alternate.
  return (type - kTypeSplinePoints) % 2 == kind - 1;
}

// Adds the requested fitted items that one scatter plot still lacks, one per fit of its pair.
// Items already present are left alone, so it can be run on old plots as well as new ones.
void AddFitted(Build& b, SInt16 pair, SInt16 kind, ObjectID plot) {
  const Frame& f = b.frame;
  for (SInt16 type : b.families) {
    if (!FamilyFor(type, kind)) continue;
    // A type with all its items is passed over without looking up each cell: 3 pairs with 2 fits
    // are complete at 6.
    if (ADCountItems(b.displayData, kADViewDisplays, type) >= UInt32(f.pairs) * UInt32(f.fits)) continue;
    for (SInt32 g = 1; g <= f.fits; ++g) {
      // With 3 pairs, the second fit of pair 1 is cell 1 + 1 x 3 = 4, the number under which
      // ResultCell later finds its results.
      const SInt16 cell = SInt16(pair + (g - 1) * f.pairs);
      if (ADGetItemID(b.displayData, kADViewDisplays, UInt16(type), UInt16(cell), nullptr, 0) != 0) continue;
      if (StopComputation()) BiPlotEndBuild(b, kBuildStopped);
      ViewDisplayRequest r{};
      r.displayData = b.displayData;
      r.itemType = type;
      r.itemNumber = cell;
      // Only the regression line and the slope limits are straight. The mean-response bands need
      // the curve class.
      const bool straight = type == kTypeLinePoints || type == kTypeLineLines ||
                            (type >= kTypeSlopeLowPoints && type <= kTypeSlopeHighLines);
      r.innardClass = straight ? kStraightLineViewClass : kCurveViewClass;
      r.view = b.view;
      // Names the scatter plot the item belongs to, which places it in that plot's graph.
      r.existingInnard = plot;
      r.analysis = b.analysis;
      r.analysisDisplay = b.display;
      const ObjectID item = CreateLineOrCurveDisplay(&r);
      if (item == 0) BiPlotEndBuild(b, memFullErr);
      b.added = 1;
      const bool band = type >= kTypeBandLowPoints && type <= kTypeSlopeHighLines;
      const bool curve = type >= kTypeSplinePoints;
      if (band || curve) {
        const SInt16 saturation = band ? kBandSaturation : kCurveSaturation;
        ParameterAddValue(item, kSaturationKey, kParameterIdOne, sizeof saturation, &saturation);
      }
      if (curve) {
        const SInt16 step = kCurveStep;
        ParameterAddValue(item, kStepKey, kParameterIdOne, sizeof step, &step);
      }
      UpdateDisplayRequests(f.rep, type, 1, 1);
      RunPlotCallback(b, item, type, cell);
    }
  }
}

/* The usage of pair p's scatter plot. */
void PairUsage(Build& b, SInt16 p) {
  const Frame& f = b.frame;
  // The previous pair's usage is released before the new one is begun, so only one exists at a
  // time.
  DisposeVarUsage(&b.pairUsage);
  ObjectID x = 0, y = 0;
  PairVariables(f, p, &x, &y);
  auto add = [&](ObjectID v, SInt16 role) {
    if (v == 0) return;
    VarUsageEntry e{v, role, kMappedAppearance, 0};
    if (InsertOneVariableIntoUsage(&e, &b.pairUsage) != noErr) BiPlotEndBuild(b, memFullErr);
  };
  add(x, kRoleX);
  add(y, kRoleY);
  // The legend variable has to exist by now, which is why MakeLegends runs before the plots are
  // built; a missing one would be left out of the usage.
  if (f.split) add(ADGetItemID(b.displayData, kADResultVariables, kLegendItemType, UInt16(p), nullptr, 0), kRoleLegend);
  if (f.settings.xErrorSpec.kind == kErrorVariable) add(f.settings.xErrorSpec.variable, kRoleXError);
  if (f.settings.yErrorSpec.kind == kErrorVariable) add(f.settings.yErrorSpec.variable, kRoleYError);
}

void MakeLegends(Build& b) {
  const Frame& f = b.frame;
  if (!f.split) return;
  Str255 name;
  LegendVariableName(name);
  for (SInt16 p = 1; p <= f.pairs; ++p) {
    // Pairs that already have a legend variable keep it, so a later build adds variables only for
    // new pairs.
    if (ADGetItemID(b.displayData, kADResultVariables, kLegendItemType, UInt16(p), nullptr, 0) != 0) continue;
    const ObjectID legend = CreateResultVariable(kTextType, b.display, name, 0);
    if (legend == 0) BiPlotEndBuild(b, memFullErr);
    // Filled before it is entered among the display's result variables, so it is never listed
    // without its labels.
    BiPlotFillLegend(f, legend, p);
    const ADItem item{legend, kLegendItemType, p, 0};
    if (InsertADItem(b.display, kADResultVariables, &item) != kOMDone) BiPlotEndBuild(b, memFullErr);
  }
}

void BuildKind(Build& b, SInt16 kind) {
  const Frame& f = b.frame;
  ObjectID first = 0;
  for (SInt16 p = 1; p <= f.pairs; ++p) {
    const ObjectID existing = ADGetItemID(b.displayData, kADViewDisplays, UInt16(kind), UInt16(p), nullptr, 0);
    if (existing != 0) {
      // An existing plot can also be the first, so plots added later join its graph instead of
      // opening another.
      if (first == 0) first = existing;
      AddFitted(b, p, kind, existing);
      continue;
    }
    if (StopComputation()) BiPlotEndBuild(b, kBuildStopped);
    if (!b.announced) {
      OMImChanging(b.analysis, kChangeSavedOnly);
      b.announced = true;
    }
    PairUsage(b, p);
    ViewDisplayRequest r{};
    r.displayData = b.displayData;
    r.itemType = kind;
    r.itemNumber = p;
    r.innardClass = kBiPlotShell.plotClasses[kind - 1];
    r.view = b.view;
    // Still 0 for the very first plot, which therefore gets a graph of its own; the later ones
    // name that first plot.
    r.existingInnard = first;
    /* The plot walks the data rows, split into the analysis's groups when
       there are any, so that each group takes its own legend entry's
       marker and colour. */
    r.displayOption = 2;
    r.displayFlag = 1;
    r.analysis = b.analysis;
    r.analysisDisplay = b.display;
    r.usage = b.pairUsage;
    const ObjectID plot = CreateViewDisplay(&r);
    if (plot == 0) BiPlotEndBuild(b, memFullErr);
    if (first == 0) first = plot;
    ObjectID x = 0, y = 0;
    PairVariables(f, p, &x, &y);
    // The plot must also follow the inclusion variables, because a change in which rows are
    // included alters what it shows. When x and y share one, a single dependency is made.
    const ObjectID ix = x == 0 ? 0 : GetInclusionVariable(x), iy = y == 0 ? 0 : GetInclusionVariable(y);
    if (ix != 0) OMMakeDependent(ix, plot);
    if (iy != 0 && iy != ix) OMMakeDependent(iy, plot);
    b.added = 1;
    UpdateDisplayRequests(f.rep, kind, 1, 1);
    RunPlotCallback(b, plot, kind, p);
    AddFitted(b, p, kind, plot);
  }
}

SInt32 RequestCountOf(Handle rep, SInt16 type) {
  Handle counts = RepOf(rep)->requests.requestCounts;
  // Entries take four bytes, with type n at index n - 1, so type 3 needs at least 12 bytes. A list
  // too short for the type counts as no request.
  if (counts == nullptr || type < 1 || GetHandleSize(counts) < Size(type) * 4) return 0;
  return reinterpret_cast<const SInt32*>(*counts)[type - 1];
}

OMStatus BiPlotBuildOutputs(DisplayBuildMessage& m) {
  Build b{};
  b.displayData = m.header.data;
  b.display = m.header.target;
  b.view = m.view;
  OMStatus status = RunInFailContext(b.fail, [&] {
    // Signalling starts before the first possible exit, and the flag tells BiPlotEndBuild that it
    // has to be ended again.
    SignalStart();
    b.signalled = true;
    m.added = 0;
    if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) BiPlotEndBuild(b, kAnalysisNotAnswered);
    if (!BiPlotMakeFrame(m.rep, &b.frame)) BiPlotEndBuild(b, kAnalysisNotAnswered);
    b.analysis = graph::DisplayDataOf(b.displayData)->analysis;
    // The stated count is limited to the two-byte entries the handle really holds: 10 bytes allow
    // 5 types whatever the message says.
    const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
    // Indexed directly by the plot type, with entry 0 unused.
    bool kinds[3] = {false, false, false};
    for (SInt32 i = 0; i < count; ++i) {
      const SInt16 type = reinterpret_cast<const SInt16*>(*m.displayTypes)[i];
      if (IsScatter(type)) kinds[type] = true;
      else if (type > kTypeLines && type <= kBiPlotDisplayTypes) b.families.push_back(type);
    }
    MakeLegends(b);
    bool rebuilt = false;
    /* Plots made after a computation get the fitted items its results
       call for: no later computation will ask for them. */
    const bool computed = b.frame.results != nullptr && m.status == 0;
    // All fitted types must be gathered before the first plot is built, because AddFitted reads
    // the list as each plot is made.
    for (SInt16 kind : {kTypePoints, kTypeLines})
      if (kinds[kind] && computed) BiPlotFittedTypes(b.frame.settings, kind, b.families);
    for (SInt16 kind : {kTypePoints, kTypeLines}) {
      if (!kinds[kind]) continue;
      rebuilt = true;
      BuildKind(b, kind);
    }
    // Reached when only fitted types were asked for. No scatter plot is made then; the items are
    // added to the existing plots of each kind that still has a request count.
    if (!b.families.empty() && !rebuilt) {
      for (SInt16 kind : {kTypePoints, kTypeLines}) {
        if (RequestCountOf(b.frame.rep, kind) <= 0) continue;
        for (SInt16 p = 1; p <= b.frame.pairs; ++p) {
          const ObjectID plot = ADGetItemID(b.displayData, kADViewDisplays, UInt16(kind), UInt16(p), nullptr, 0);
          if (plot != 0) AddFitted(b, p, kind, plot);
        }
      }
    }
    BiPlotEndBuild(b, kOMDone);
  });
  m.added = b.added;
  return status;
}

/* ---- Variable specifications (1939, 1940) ---- */

OMStatus BiPlotMapSpecs(VarSpecMapMessage& m) {
  // Cleared first, so that every early return leaves the caller without an answer to dispose of.
  m.answer = nullptr;
  if (!IsScatter(m.item.type)) return kAnalysisNotAnswered;
  Handle data = m.header.data;
  const ObjectID analysis = graph::DisplayDataOf(data)->analysis;
  Handle rep = analysis == 0 ? nullptr : OMGetObjectData(analysis);
  Frame f{};
  if (!BiPlotMakeFrame(rep, &f)) return kAnalysisNotAnswered;
  std::vector<SInt16> roles;
  if (m.count > 0 && m.specs != nullptr && *m.specs != nullptr) {
    // The count is limited to the whole records the handle holds, so the loop cannot read past its
    // end.
    const SInt32 n = SInt32(std::min<Size>(m.count, GetHandleSize(m.specs) / Size(sizeof(VarSpec))));
    for (SInt32 i = 0; i < n; ++i) roles.push_back(reinterpret_cast<const VarSpec*>(*m.specs)[i].role);
  } else {
    // With no specifications given, the answer covers the roles PairUsage gives a plot: x and y,
    // then the legend and error variables where they apply.
    roles = {kRoleX, kRoleY};
    if (f.split) roles.push_back(kRoleLegend);
    if (f.settings.xErrorSpec.kind == kErrorVariable) roles.push_back(kRoleXError);
    if (f.settings.yErrorSpec.kind == kErrorVariable) roles.push_back(kRoleYError);
  }
  const SInt16 pair = m.item.number;
  ObjectID x = 0, y = 0;
  PairVariables(f, pair, &x, &y);
  std::vector<ObjectID> ids;
  for (SInt16 role : roles) {
    ObjectID v = 0;
    switch (role) {
      case kRoleX: v = x; break;
      case kRoleY: v = y; break;
      case kRoleLegend: v = ADGetItemID(data, kADResultVariables, kLegendItemType, UInt16(pair), nullptr, 0); break;
      case kRoleXError: v = f.settings.xErrorSpec.kind == kErrorVariable ? f.settings.xErrorSpec.variable : 0; break;
      case kRoleYError: v = f.settings.yErrorSpec.kind == kErrorVariable ? f.settings.yErrorSpec.variable : 0; break;
      default: break;
    }
    // A variable that no longer exists is answered as 0 but keeps its place, since ids and roles
    // are matched by position.
    if (v != 0 && !OMObjectIsReallyHere(v)) v = 0;
    ids.push_back(v);
  }
  if (m.header.code == kDisplayMapVarSpecToIDs) {
    // At least one entry is allocated and the handle is then cut to its true size, so an empty
    // list still gives a valid handle, of size 0.
    Handle h = NiceNewHandleClear(Size(std::max<size_t>(ids.size(), 1) * 4));
    if (h == nullptr) return memFullErr;
    SetHandleSize(h, Size(ids.size() * 4));
    if (!ids.empty()) std::memcpy(*h, ids.data(), ids.size() * 4);
    m.answer = h;
    return kOMDone;
  }
  VarUsage usage = NewVarUsage(SInt16(ids.size()));
  if (usage == nullptr) return memFullErr;
  for (size_t i = 0; i < ids.size(); ++i) {
    VarUsageEntry e{ids[i], roles[i], kMappedAppearance, 0};
    // Usage positions start at 1 while the vectors start at 0.
    SetUsageEntry(usage, SInt16(i + 1), &e);
  }
  m.answer = usage;
  return kOMDone;
}

}  // namespace

void LegendVariableName(StringPtr name) { GetIndString(name, kLegendNameList, 1); }

OMStatus BiPlotLegendCallback(const ADItem* item, const ADUpdateContext* u) {
  if (item->type != kLegendItemType) return kOMDone;
  Frame f{};
  if (!BiPlotMakeFrame(u->rep, &f)) return kOMDone;
  const UInt32 kind = u->changeKind;
  // Group names and variable names can have altered in these kinds of update, so the strings are
  // made anew; other kinds leave the variable as it is.
  if (kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh || kind == kUpdateCosmetic)
    BiPlotFillLegend(f, item->object, item->number);
  return kOMDone;
}

// Brings one scatter plot or fitted item up to date for the given kind of change. Builds call it
// for new items and updates for existing ones, so it must work with or without results.
OMStatus BiPlotPlotCallback(const ADItem* item, const ADUpdateContext* u) {
  Frame f{};
  if (!BiPlotMakeFrame(u->rep, &f)) return kOMDone;
  const ObjectID object = item->object;
  const SInt16 type = item->type;
  const UInt32 kind = u->changeKind;
  const AnalysisStatus status = AnalysisStatus(u->resultStatus);
  const bool notes = kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh;
  /* Every item's notes live in its graph, and the first pair's plot is the
     first item of its graph that an update meets: the graph's notes are
     cleared there, once, before any item adds its own. */
  if (notes && IsScatter(type) && item->number == 1) RemoveVolatileNotes(object);
  if (IsScatter(type)) {
    // The change record travels in the private data and is read only for this kind of update.
    // Dependencies move first, so the title and labels below are set on a plot that already
    // follows its new pair.
    if (kind == kUpdateNewVariables && u->privateData != 0)
      FollowPair(f, object, item->number, *reinterpret_cast<const VarChangeRecord*>(u->privateData));
    if (kind == kUpdateResynchronise) {
      SyncDisplayObject(object);
      return kOMDone;
    }
    // The title belongs to the graph all pairs share, so only the first pair writes it.
    if (item->number == 1) BiPlotSetTitle(f, object, type);
    ScatterContent(f, object, item->number);
    if (notes) {
      // Without a fit, missing results are normal and only a real status is reported. With a fit,
      // missing results are reported as well, under the general note if the status is 0.
      if (f.settings.fitKind == kFitNone) {
        if (status != 0) AddNote(object, status);
      } else if (f.results == nullptr || status != 0) {
        AddNote(object, status != 0 ? status : kStatusNoResultsNote);
      }
    }
    // New parameters redraw the plot only after its title, labels and legend have been set.
    if (kind == kUpdateNewParameters) SyncDisplayObject(object);
    return kOMDone;
  }
  if (type > kBiPlotDisplayTypes) return kOMDone;
  FittedContent(f, object, type, item->number, kind);
  // Bands and slope lines are left out, so the nominal-pair note comes from the fitted line or
  // curve itself and is not repeated by its limits.
  const bool fittedCurve = type == kTypeLinePoints || type == kTypeLineLines || type >= kTypeSplinePoints;
  if (notes && fittedCurve && f.results != nullptr && ResultsOf(f.results)->nominalPairSeen)
    AddNote(object, kStatusNominalPair);
  return kOMDone;
}

// Building and variable mapping are particular to this display and are answered here; every other
// message takes the common path, driven by kBiPlotDesc.
OMStatus TBiPlotCompDisplay(OMMessage* m) {
  switch (m->code) {
    case kDisplayBuild: return BiPlotBuildOutputs(OMArgs<DisplayBuildMessage>(m));
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return BiPlotMapSpecs(OMArgs<VarSpecMapMessage>(m));
    default: return DispatchDisplay(kBiPlotDesc, m);
  }
}

}  // namespace graph_biplot
