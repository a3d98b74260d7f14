/*
** The display class of the analysis of variance: it builds the tables and
** interaction plots the analysis requests, as many of each type as the
** design gives (a table per dependent, a means table per effect, a
** comparison table per factor and dependent), refills their variables
** after every calculation and change, sets each view display's title,
** formats and notes, describes its items to the result browser, maps the
** variable specifications of a view item, and forgets view displays the
** user deletes. Every number comes from the record the result lends for
** the refresh; the display keeps nothing of its own.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "analysis_sets.h"
#include "busy_signals.h"
#include "innards.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/anova/anova_display.h"
#include "plugins/common/display_notes.h"
#include "plugins/common/display_rebuild.h"
#include "plugins/common/rep_access.h"
#include "result_variables.h"
#include "string_store.h"
#include "variable_usage.h"

namespace anova {

using namespace nbplugin;

namespace {

// The display type itself is the item number in this list: BuildOne names a table with item
// `type`, and DescribeItem starts its text with it. Renumbering a type therefore changes its name,
// and item 18, the words before an effect's label, must stay clear of the type numbers, which run
// to 17 here.
constexpr SInt16 kTableNamesList = 10910;
constexpr SInt16 kDescriptionEffect = 18, kDescriptionEnd = 14;
constexpr SInt16 kPerComparisonItem = 16, kPerComparisonEnd = 13;
constexpr ClassID kBarPlotClass = kTCellBarPlotClass, kLinePlotClass = kTCellLinePlotClass;
constexpr Size kBuildSlotBytes = 30;
// BuildOne fails with this when the user stops the computation. SyncAnovaOutputs passes only this
// build status on and turns the others into kOMDone, so the value must stay distinct from the
// other failures of a build.
constexpr OMStatus kBuildStopped = 5;

/* Statuses of the notes. */
enum : AnalysisStatus {
  kNoteNoRecord = 416,
  kNoteNoData = 417,
  kNoteCoefRepeated = 517,
  kNoteOneDependent = 518,
  kNoteNoFactor = 519,
  kNoteUnequalSizes = 520,
  kNoteWithin = 521,
  kNoteDFBelowTable = 522,
  kNoteNoTable = 523,
  kNoteNoComparisons = 524,
  kNoteNoMatrix = 402,
};

// Points into the handle's block, so the pointer holds only while that block stays where it is.
// Callers read one field through it at once and ask again next time instead of keeping it.
AnalysisDisplayData* DisplayOf(Handle data) { return reinterpret_cast<AnalysisDisplayData*>(*data); }

bool IsPlot(SInt16 type) { return type == kTypeBarPlot || type == kTypeLinePlot; }
// A closed range, 11 to 17: the coefficient table (10) is outside it. A new type numbered within
// the range would take the comparison paths in filling, notes, descriptions and deletion.
bool IsComparison(SInt16 type) { return type >= kTypeFirstComparison && type <= kTypeNewmanKeuls; }

ClassID ViewClass(SInt16 type) {
  return type == kTypeBarPlot ? kBarPlotClass : type == kTypeLinePlot ? kLinePlotClass : kTableViewClass;
}

/* ---- Build (1928) ---- */

struct Build {
  const AnalysisClassDesc* desc;
  Handle displayData;
  Handle rep;
  AnalysisStatus status;
  // One request serves the whole build. BuildDisplays sets the fields that stay the same, and
  // BuildOne overwrites the item type, number, view class, display option and pending count for
  // each item.
  ViewDisplayRequest request;
  VarUsage usage;
  Handle slots;
  // View displays made in this build gather here and enter the display's own list in one insertion
  // at the end. Until then a search for an existing item must look in both places, which is why
  // BuildOne hands this list to ADGetItemID. Nil when at most one display is wanted.
  Handle pending;
  SInt16 pendingCount;
  // Set once the change has been announced, so that a build announces it once, before its first
  // new display, and a build that finds everything present announces nothing.
  bool announced;
};

/* Which header variables of a table this build made. */
struct NewHeaders {
  bool rows = true, columns = true;
};

/* A table's three variables; true when made or found. Headers of a
   comparison table are refilled only when this build made them. The
   comparison tables share their headers in two different pairs (the
   Tukey-Kramer table has the row labels of Fisher's and the column heads
   of Dunnett's), so each header is asked after on its own. */
bool SetUpTable(Build& b, SInt16 type, SInt16 number, NewHeaders* headers) {
  const TableItems* t = TableOf(type);
  if (t == nullptr) return false;
  // Must be asked before SetUpTableVars runs: afterwards both headers exist, each would look old,
  // and a new comparison table would keep empty headings.
  auto absent = [&](SInt16 itemType) {
    return ADGetItemID(b.displayData, kADResultVariables, UInt16(itemType), UInt16(number), nullptr, 0) == 0;
  };
  headers->rows = absent(t->rows);
  headers->columns = absent(t->columns);
  TableVarsRequest q{};
  q.bodyType = t->body;
  q.bodyNumber = number;
  q.rows = 1;
  q.columns = type == kTypeMeans ? kMeansColumns : 1;
  GetIndString(q.name, kTableNamesList, type);
  q.rowMajor = 1;
  q.rowHeaderType = t->rows;
  q.rowHeaderNumber = number;
  q.columnHeaderType = t->columns;
  q.columnHeaderNumber = number;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kDoubleType;
  q.dataVariable = 1;
  return SetUpTableVars(&q, b.request.analysisDisplay, b.usage, nullptr, b.displayData) == kOMDone;
}

// Fills the variables that the set-up step left in b.usage, then runs the view display callback.
// That order matters: the callback's notes ask whether the body variable has data, so a callback
// run before the filling would report an empty table.
void FillNewDisplay(Build& b, ObjectID viewDisplay, SInt16 type, SInt16 number, const NewHeaders& headers,
                    bool plotMade) {
  ADUpdateContext u{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
  for (SInt16 i = 1; i <= UsageCount(b.usage); ++i) {
    VarUsageEntry e{};
    UInt16 t = 0, n = 0, list = 0;
    if (!GetUsageEntry(b.usage, i, &e) ||
        ADIdentifyItem(b.displayData, kADResultVariables, e.variable, &t, &n, &list) != kOMDone)
      continue;
    const TableItems* table = TableOf(type);
    // Example: a comparison table that found its row labels but made its column heads has
    // headers.rows false and headers.columns true, so the row labels are skipped while the column
    // heads and the body are filled.
    const bool oldRows = table != nullptr && SInt16(t) == table->rows && !headers.rows;
    const bool oldColumns = table != nullptr && SInt16(t) == table->columns && !headers.columns;
    // Only comparison tables skip old headers; the headers of another table are filled again even
    // when they were already there.
    if (IsComparison(type) && (oldRows || oldColumns)) continue;
    /* A plot's variables shared with the other plot of its number are
       already filled. */
    if (IsPlot(type) && !plotMade) continue;
    const ADItem item{e.variable, SInt16(t), SInt16(n), 0};
    FillAnovaVariable(&item, &u);
  }
  const ADItem item{viewDisplay, type, number, 0};
  b.desc->viewDisplayCallback(&item, &u);
}

// Makes one item unless it exists, in the order the steps need: look for it, announce the change,
// make or find its variables, create the view display over them, then fill. If the variables or
// the view display cannot be made, the item is passed over quietly and the build goes on with the
// next.
void BuildOne(Build& b, SInt16 type, SInt16 number, FailContext& fail) {
  // A stop ends the whole run in BuildDisplays, not just this item; what was created before it is
  // still entered in the list there.
  if (StopComputation()) FailWithStatus(fail, kBuildStopped);
  // This makes a build repeatable: a type named twice in the message, or an item left from an
  // earlier build, ends here without a second copy.
  if (ADGetItemID(b.displayData, kADViewDisplays, UInt16(type), UInt16(number), b.pending, b.pendingCount) != 0) return;
  if (!b.announced) {
    OMImChanging(b.request.analysisDisplay, kChangeSavedOnly);
    b.announced = true;
  }
  b.request.itemType = type;
  b.request.itemNumber = number;
  b.request.innardClass = ViewClass(type);
  /* The plots gather their data cell by cell from the shaped values. */
  b.request.displayOption = IsPlot(type) ? UInt32(kGatherCells) : 0u;
  // The count goes out with the request and is taken back after CreateViewDisplay, which may have
  // added to the pending list. Without both copies the next item would be handed a stale count.
  b.request.pendingCount3 = b.pendingCount;
  NewHeaders headers;
  bool plotMade = false;
  if (IsPlot(type)) {
    const AnovaSettings* s = SettingsOfRep(b.rep);
    // Error bars are asked for only when there are settings and their kind is not 0.
    if (!SetUpPlotVariables(b.request.analysisDisplay, b.request.analysisDisplay, s != nullptr && s->errorBarKind != 0,
                            number, b.usage, &plotMade))
      return;
  } else if (!SetUpTable(b, type, number, &headers)) {
    return;
  }
  const ObjectID viewDisplay = CreateViewDisplay(&b.request);
  if (viewDisplay == 0) return;
  b.pendingCount = b.request.pendingCount3;
  UpdateDisplayRequests(b.rep, type, 1, 1);
  FillNewDisplay(b, viewDisplay, type, number, headers, plotMade);
}

// Answers a build message in two passes over the requested types: the first adds up how many items
// the design gives, to size the pending list, and the second makes them one by one. A message
// without types, or a rep without parameters, is not answered, and m.added is then left as it
// came.
OMStatus BuildDisplays(const AnalysisClassDesc& d, DisplayBuildMessage& m) {
  if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) return kAnalysisNotAnswered;
  if (m.rep == nullptr || RepOf(m.rep)->parameters == nullptr) return kAnalysisNotAnswered;
  m.added = 0;
  // The types are two bytes each, so the handle's size bounds the count: a message claiming 5
  // types with a 6-byte handle is read as 3.
  const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
  const AnovaOutputCounts counts = OutputCountsOf(RepOf(m.rep)->usage, *SettingsOf(RepOf(m.rep)->parameters));
  // An upper bound, since items that already exist are counted too. It is 64 bits wide because it
  // sums 32-bit counts over several types.
  SInt64 wanted = 0;
  for (SInt32 i = 0; i < count; ++i)
    wanted += OutputCountOfType(counts, reinterpret_cast<const SInt16*>(*m.displayTypes)[i]);
  Build b{};
  b.desc = &d;
  b.displayData = m.header.data;
  b.rep = m.rep;
  b.status = m.status;
  b.request.displayData = m.header.data;
  b.request.view = m.view;
  b.request.analysis = DisplayOf(m.header.data)->analysis;
  b.request.analysisDisplay = m.header.target;
  FailContext fail;
  SignalStart();
  // A failure inside leaves through the fail context and comes back here as a status, so the
  // disposals and SignalEnd below run on success and failure alike. A return placed between
  // SignalStart and SignalEnd would leave the signal on.
  OMStatus status = RunInFailContext(fail, [&] {
    b.usage = NewVarUsage(4);
    b.slots = NiceNewHandleClear(kBuildSlotBytes * 4);
    if (wanted > 1) b.pending = NiceNewHandleClear(Size(std::min<SInt64>(wanted, 0x7FFF)) * Size(sizeof(ADItem)));
    if (b.usage == nullptr || b.slots == nullptr || (wanted > 1 && b.pending == nullptr)) FailWithStatus(fail, memFullErr);
    b.request.usage = b.usage;
    b.request.pendingList3 = b.pending;
    for (SInt32 i = 0; i < count; ++i) {
      const SInt16 type = reinterpret_cast<const SInt16*>(*m.displayTypes)[i];
      const SInt32 n = OutputCountOfType(counts, type);
      // Items are numbered from 1 and the number is an SInt16, so a count of 40000 would build 1
      // to 32767. The 32-bit counter can pass that limit and end the loop instead of wrapping.
      for (SInt32 k = 1; k <= n && k <= 0x7FFF; ++k) {
        const SInt16 before = b.pendingCount;
        const UInt32 items = ADCountItems(b.displayData, kADViewDisplays, kADAnyValue);
        BuildOne(b, type, SInt16(k), fail);
        // A new display shows in the pending count when there is a pending list, and otherwise in
        // the display's own list, so both are compared. An item that was already there changes
        // neither and leaves m.added alone.
        if (b.pendingCount > before || ADCountItems(b.displayData, kADViewDisplays, kADAnyValue) > items) m.added = 1;
      }
    }
    if (b.pending != nullptr && b.pendingCount > 0)
      ADInsertItems(b.displayData, kADViewDisplays, b.pendingCount, reinterpret_cast<const ADItem*>(*b.pending));
  });
  // After a failure or stop the displays already made still exist. Entering them keeps the list
  // true: if the fourth of ten is stopped, three are entered, and the next build finds them
  // instead of making them again.
  if (status != kOMDone && b.pending != nullptr && b.pendingCount > 0)
    ADInsertItems(b.displayData, kADViewDisplays, b.pendingCount, reinterpret_cast<const ADItem*>(*b.pending));
  DisposeVarUsage(&b.usage);
  DisposeAndClear(&b.slots);
  DisposeAndClear(&b.pending);
  SignalEnd();
  return status;
}

/* ---- Notes ---- */

AnalysisStatus ComparisonNote(const AnovaResultRecord* r, SInt16 type, SInt16 number) {
  // Finds why a comparison table has nothing to show, from the general to the particular: no
  // tables at all, no factor to compare, no table of this number, the status of this procedure,
  // and last an empty matrix. The first reason found wins; 0 means the table can be shown.
  if (r == nullptr || r->comparisonTables == nullptr) return kNoteNoData;
  const DesignHandle c = r->designContext;
  if (c != nullptr && NominalFactorCount(c) == 0 && WithinCount(c) == 0) return kNoteNoComparisons;
  if (number < 1 || number > r->comparisonCount) return kNoteNoMatrix;
  const ComparisonTable& t = Items<ComparisonTable>(r->comparisonTables)[number - 1];
  // Turns a procedure's stored status into a note: 4 gives the note passed for degrees of freedom
  // below the table, 5 the caller's own note. Any other value gives 0, so the matrix check below
  // decides.
  auto map = [](SInt32 status, SInt32 four, SInt32 five) -> AnalysisStatus {
    if (status == four) return kNoteDFBelowTable;
    if (status == 5) return five;
    return 0;
  };
  AnalysisStatus s = 0;
  switch (type) {
    case kTypeDunnett: s = map(t.dunnettStatus, 4, kNoteNoTable); break;
    case kTypeTukey: s = map(t.tukeyStatus, 4, kNoteNoTable); break;
    case kTypeGamesHowell:
      s = t.gamesHowellStatus == 3 ? kNoteWithin : t.gamesHowellStatus == 5 ? kNoteNoTable : 0;
      break;
    case kTypeNewmanKeuls:
      s = t.newmanKeulsStatus == 2 ? kNoteUnequalSizes : t.newmanKeulsStatus == 5 ? kNoteNoTable : 0;
      break;
    default: break;
  }
  if (s != 0) return s;
  // Dunnett's results have a matrix of their own; the other procedures read their columns from the
  // one matrix of pairs.
  const MatrixHandle m = type == kTypeDunnett ? t.dunnett : t.pairs;
  if (m == nullptr || MatHeaderOf(m)->rows < 1) return kNoteNoMatrix;
  return 0;
}

// Picks the single note a view display gets. A failed calculation's own status comes before
// everything, then a missing record, then the comparison's reasons, and only then whether the body
// variable holds data.
AnalysisStatus NoteStatus(const ADItem* item, const ADUpdateContext* u) {
  if (u->resultStatus != 0) return AnalysisStatus(u->resultStatus);
  const AnovaResultRecord* r = LentRecord(u->rep);
  if (r == nullptr) return kNoteNoRecord;
  if (IsComparison(item->type)) {
    const AnalysisStatus s = ComparisonNote(r, item->type, item->number);
    if (s != 0) return s;
  }
  const TableItems* t = TableOf(item->type);
  const SInt16 bodyType = IsPlot(item->type) ? kItemPlotValues : t != nullptr ? t->body : 0;
  const ObjectID body =
      bodyType == 0 ? 0 : ADGetItemID(u->displayData, kADResultVariables, UInt16(bodyType), UInt16(item->number), nullptr, 0);
  const DesignHandle c = r->designContext;
  const bool noFactor = c != nullptr && NominalFactorCount(c) == 0 && WithinCount(c) == 0;
  if (body == 0 || !DoesVariableHaveData(body)) {
    const AnovaSettings* s = SettingsOfRep(u->rep);
    const bool repeated = s != nullptr && s->repeatedMeasures == 1;
    if ((item->type == kTypeMeans || IsPlot(item->type)) && noFactor) return kNoteNoFactor;
    if (item->type == kTypeCoef && repeated) return kNoteCoefRepeated;
    // Role 4 is the dependent role: a design that is not repeated and has exactly one dependent
    // has no multivariate tests, which says more than the general note of no data.
    if (item->type == kTypeMultivariate && !repeated && CountUsage(UsageOfRep(u->rep), 4) == 1) return kNoteOneDependent;
    return kNoteNoData;
  }
  // Reached when the body does hold data: a means table or plot of a design without nominal or
  // within factors gets this note all the same.
  if ((item->type == kTypeMeans || IsPlot(item->type)) && noFactor) return kNoteNoFactor;
  return 0;
}

/* The Bonferroni/Dunn table's per-comparison level: alpha / pairs. */
void AddPerComparisonNote(ObjectID table, const ADUpdateContext* u, SInt16 number) {
  const AnovaResultRecord* r = LentRecord(u->rep);
  const AnovaSettings* s = SettingsOfRep(u->rep);
  if (r == nullptr || s == nullptr || number < 1 || number > r->comparisonCount) return;
  const SInt32 pairs = Items<ComparisonTable>(r->comparisonTables)[number - 1].pairCount;
  // The pairs of k levels number k(k - 1)/2, so two levels give 1 pair, whose level is alpha
  // itself and needs no note, while three levels give 3 and get one.
  if (pairs <= 2) return;
  /* Four decimals without the leading zero, as the tables show levels. */
  char buffer[32];
  // Example: alpha 5 percent over 6 pairs is 5 / 6 / 100 = 0.00833, printed as 0.0083 and shown as
  // .0083.
  std::snprintf(buffer, sizeof buffer, "%.4f", s->alphaPercent / pairs / 100.0);
  const char* level = buffer[0] == '0' ? buffer + 1 : buffer;
  Text text = Item(kStatusList, kPerComparisonItem) +
              Text(reinterpret_cast<const unsigned char*>(level), reinterpret_cast<const unsigned char*>(level) + std::strlen(level)) +
              Item(kLabelList, kPerComparisonEnd);
  Str255 note{};
  ToPascal(text, note);
  // Volatile, so that the next refresh which writes notes removes it first; otherwise levels of
  // earlier settings would pile up under the table.
  AddNoteToDisplayObject(table, note, kVolatileNote);
}

// A status note shuts out the per-comparison note: a table with nothing to show does not state a
// level.
void AddNotes(const ADItem* item, const ADUpdateContext* u) {
  const AnalysisStatus status = NoteStatus(item, u);
  if (status != 0) {
    AddStatusNote(item->object, DisplayOf(u->displayData)->analysis, status);
    return;
  }
  if (item->type == kTypeBonferroni) AddPerComparisonNote(item->object, u, item->number);
}

/* ---- Refresh of a view display ---- */

OMStatus SetUpViewDisplay(const ADItem* item, const ADUpdateContext* u) {
  // Runs at a build and at later updates, and u->changeKind decides how much is done: the title is
  // set for every kind, a table's formats too, while axis labels, the bar plot's anchor and the
  // notes wait for the kinds named below. A type out of range or a missing rep is left alone
  // without an error.
  if (item->type < 1 || item->type > kDisplayTypeCount || u->rep == nullptr) return kOMDone;
  const UInt32 kind = u->changeKind;
  SetAnovaTitle(item, u);
  if (IsPlot(item->type)) {
    if (kind == kUpdateBuild || kind == kUpdateRefresh) SetPlotAxisLabels(item->object);
    if (item->type == kTypeBarPlot && (kind == kUpdateBuild || kind == kUpdateAfterCalculation) && u->resultStatus == 0 && LentRecord(u->rep) != nullptr)
      AnchorBarPlot(item, u);
  } else {
    SetAnovaTableFormats(item, u);
  }
  // The Bonferroni table's notes are renewed at every kind of change, since its level is worked
  // out from the settings' alpha and would go stale when only the settings change.
  const bool notes = kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh || item->type == kTypeBonferroni;
  if (!notes) return kOMDone;
  /* A recalculation's notes replace the ones before it. */
  if (kind != kUpdateBuild) RemoveVolatilesFromDisplayObject(item->object);
  AddNotes(item, u);
  return kOMDone;
}

/* ---- Item descriptions (1756) ---- */

OMStatus DescribeItem(const AnalysisClassDesc& d, Handle data, ItemDescriptionMessage& m) {
  // The framework's description comes first and stands whenever a step below gives up, which is
  // why each early return answers kOMDone. The rest only replaces it with one that names the
  // effect.
  GetADItemDescription(data, d.analysisCode, kTableNamesList, 1, &m);
  const SInt16 type = m.item.type;
  if (m.store == nullptr || type < 1 || type > kDisplayTypeCount) return kOMDone;
  const bool effectual = type == kTypeMeans || IsPlot(type) || type == kTypeMultivariate || IsComparison(type);
  if (!effectual) return kOMDone;
  const ObjectID analysis = DisplayOf(data)->analysis;
  Handle settings = ReturnAnalysisParameters(analysis);
  AnovaRecordMessage ask{};
  ask.header.code = kAnovaRecordMessage;
  ask.header.target = DisplayOf(data)->result;
  // The record is asked from the result by message, because no rep comes with a description
  // request.
  if (settings == nullptr || *settings == nullptr || OMSendMessage(&ask.header) != kOMDone || ask.record == nullptr)
    return kOMDone;
  const AnovaResultRecord& r = *Rec(ask.record);
  const VarUsage usage = GetAnalysisVariables(analysis);
  Text label;
  bool found = false;
  // Multivariate and comparison tables use the item number directly as a 1-based index into the
  // record's tables; means tables and plots have theirs found by FindMeansEffect. A number beyond
  // the record keeps the general description.
  if (type == kTypeMultivariate && m.item.number >= 1 && m.item.number <= r.multivariateCount) {
    label = EffectLabel(usage, r.designContext, Items<MultivariateTestTable>(r.multivariateTables)[m.item.number - 1].tag);
    found = true;
  } else if (IsComparison(type) && m.item.number >= 1 && m.item.number <= r.comparisonCount) {
    const ComparisonTable& t = Items<ComparisonTable>(r.comparisonTables)[m.item.number - 1];
    label = EffectLabel(usage, r.designContext, AnovaRowTag{t.kind, t.term, t.withinTerm});
    found = true;
  } else if (type == kTypeMeans || IsPlot(type)) {
    AnovaEffect e{};
    if (FindMeansEffect(r, *SettingsOf(settings), m.item.number, &e)) {
      label = EffectLabel(usage, r.designContext, e.tag);
      found = true;
    }
  }
  if (!found) return kOMDone;
  const Text text = Item(kTableNamesList, type) + Item(kTableNamesList, kDescriptionEffect) + label +
                    Item(kLabelList, kDescriptionEnd);
  const UInt32 k = SSNewWString(m.store, SInt32(text.size()), text.data());
  if (k != 0) m.description = k;
  return kOMDone;
}

/* ---- Mapping (1939, 1940) ---- */

SInt16 MappedVariable(SInt16 displayType, SInt16 code) {
  if (displayType < 1 || displayType > kDisplayTypeCount) return -1;
  if (IsPlot(displayType)) {
    switch (code) {
      case kRolePlotValues: return kItemPlotValues;
      case kRolePlotLabels: return kItemPlotLabels;
      case kRolePlotLegend: return kItemPlotLegend;
      case kRolePlotError: return kItemPlotError;
      default: return 0;
    }
  }
  const TableItems* t = TableOf(displayType);
  if (t == nullptr) return 0;
  switch (code) {
    case kVarSpecTableBody: return t->body;
    case kVarSpecRowHeader: return t->rows;
    case kVarSpecColumnHeader: return t->columns;
    default: return 0;
  }
}

/* A plot's variables when the message names none: values, labels,
   legend, and the error bars when the plot has them. */
OMStatus MapPlotSpecs(const AnalysisClassDesc& d, VarSpecMapMessage& m) {
  // A message that brings its own specifications goes on unchanged; only an empty one is filled in
  // here.
  if (m.count >= 1 && m.specs != nullptr && *m.specs != nullptr) return DispatchDisplay(d, &m.header);
  const bool error = ADGetItemID(m.header.data, kADResultVariables, kItemPlotError, UInt16(m.item.number), nullptr, 0) != 0;
  // The error role must stay last: without error bars the count is 3 and simply cuts it off.
  const SInt16 roles[] = {kRolePlotValues, kRolePlotLabels, kRolePlotLegend, kRolePlotError};
  const SInt16 count = error ? 4 : 3;
  Handle specs = NiceNewHandleClear(Size(count) * Size(sizeof(VarSpec)));
  if (specs == nullptr) return memFullErr;
  for (SInt16 i = 0; i < count; ++i) reinterpret_cast<VarSpec*>(*specs)[i].role = roles[i];
  m.count = count;
  m.specs = specs;
  const OMStatus status = DispatchDisplay(d, &m.header);
  // The temporary specifications are taken out of the message before they are disposed, so the
  // sender gets back an empty list and not a handle to freed memory.
  m.specs = nullptr;
  m.count = 0;
  DisposeHandle(specs);
  return status;
}

/* ---- Deleted view displays (25) ---- */

OMStatus ViewDisplaysDeleted(OMChangeNoticeMessage& m) {
  Handle data = m.header.data;
  if (data == nullptr || *data == nullptr || m.enquirer == nullptr || !IsAChangeEnquirer(m.enquirer))
    return kAnalysisBadRep;
  // The count in the enquirer's header is held to the number of whole notes that fit in the
  // handle, so the loop cannot read past its end.
  const Size room = (GetHandleSize(m.enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  const UInt32 count = std::min<UInt32>(reinterpret_cast<const UInt32*>(*m.enquirer)[1], UInt32(room));
  const ObjectID analysis = DisplayOf(data)->analysis;
  const bool hasSettings = ReturnAnalysisParameters(analysis) != nullptr;
  bool announced = false;
  for (UInt32 i = 0; i < count; ++i) {
    ChangeNote note;
    // Copied out so that the note needs no particular alignment and stays good if memory moves
    // during the calls below.
    std::memcpy(&note, *m.enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
    if (note.kind != SInt32(kChangeDisposed)) continue;
    UInt16 type = 0, number = 0, list = 0;
    if (ADIdentifyItem(data, kADViewDisplays, note.object, &type, &number, &list) != kOMDone || list != kADViewDisplays)
      continue;
    const ADItem pattern{note.object, SInt16(type), SInt16(number), 0};
    ADRemoveItems(data, kADViewDisplays, &pattern, kADMatchObject, 0);
    // When the last display of a comparison type goes, the analysis is told that it is changing,
    // at most once per notice however many displays were deleted.
    if (announced || !hasSettings || !IsComparison(SInt16(type))) continue;
    if (GetDisplayCount(analysis, type) < 1) {
      OMImChanging(analysis, kChangeSavedOnly);
      announced = true;
    }
  }
  /* The framework's display forgets its other lists' items. */
  return OMInheritMessage(&m.header);
}

/* 1058 to the result: after a change of settings, the plots' error
   variables follow the error bars; after a calculation, the multivariate
   tables, means tables and plots follow the design's counts. */
OMStatus Resync(Handle resultData, UInt32 kind, uintptr_t argument, Handle rep) {
  // The argument is a pointer to the settings change only for this kind, so it must not be read as
  // one for the others.
  if (kind == kUpdateNewParameters) return SyncErrorVariables(resultData, reinterpret_cast<const UInt8*>(argument));
  if (kind == kUpdateAfterCalculation) {
    const AnalysisResultData* r = reinterpret_cast<const AnalysisResultData*>(*resultData);
    return SyncAnovaOutputs(r->result, rep, r->status);
  }
  return kOMDone;
}

}  // namespace

// Brings the four types whose number follows the design into step after a calculation. Each
// requested type is first synchronised with its count, and those that still differ are sent as one
// build, which comes back to BuildDisplays. Example: 5 means tables due and 3 present, so numbers
// 4 and 5 are made and BuildOne passes over 1 to 3.
OMStatus SyncAnovaOutputs(ObjectID result, Handle rep, AnalysisStatus status) {
  if (status != 0 || rep == nullptr || RepOf(rep)->parameters == nullptr) return kOMDone;
  AnovaRecordMessage ask{};
  ask.header.target = result;
  ask.header.code = kAnovaRecordMessage;
  // Only the presence of a record matters here: the counts come from the rep's usage and settings,
  // but without a record there would be nothing to fill the new displays from.
  if (OMSendMessage(&ask.header) != kOMDone || ask.record == nullptr) return kOMDone;
  const DisplayRequestBlock* requests = &RepOf(rep)->requests;
  std::vector<SInt16> types;
  for (SInt16 t : {kTypeMultivariate, kTypeMeans, kTypeBarPlot, kTypeLinePlot})
    if (DisplayIsRequested(requests, t)) types.push_back(t);
  if (types.empty()) return kOMDone;
  const AnovaOutputCounts counts = OutputCountsOf(RepOf(rep)->usage, *SettingsOf(RepOf(rep)->parameters));
  Handle data = OMGetObjectData(result);
  const ObjectID display =
      data == nullptr || *data == nullptr ? 0 : reinterpret_cast<const AnalysisResultData*>(*data)->display;
  if (display == 0) return kOMDone;
  std::vector<SInt16> build;
  for (SInt16 t : types) {
    const SInt32 n = OutputCountOfType(counts, t);
    SyncADItems(display, UInt16(t), UInt16(std::min<SInt32>(n, 0xFFFF)), kADViewDisplays);
    if (SInt32(CountADItems(display, kADViewDisplays, UInt16(t))) != n) build.push_back(t);
  }
  if (build.empty()) return kOMDone;
  Handle list = NiceNewHandle(Size(build.size() * 2));
  if (list == nullptr) return memFullErr;
  std::memcpy(*list, build.data(), build.size() * 2);
  const OMStatus built = SendDisplayBuild(display, rep, status, list, SInt16(build.size()));
  return built == kBuildStopped ? built : kOMDone;
}

// Hands the framework the same two callbacks a build uses. FillNewDisplay reaches the view display
// callback through the description but calls FillAnovaVariable directly, so replacing
// variableCallback here alone would not change how new displays are filled.
void DescribeAnovaDisplay(AnalysisClassDesc& d) {
  d.resync = Resync;
  d.optionsDialog = AnovaOptionsDialog;
  d.settingsDiffer = AnovaSettingsDiffer;
  d.itemDescriptionList = kTableNamesList;
  d.viewClass = ViewClass;
  d.setUpVariables = nullptr;
  d.variableCallback = FillAnovaVariable;
  d.viewDisplayCallback = SetUpViewDisplay;
  d.mappedVariable = MappedVariable;
  d.mapItemNumber = 0;
}

// Takes the messages this class answers itself and passes the rest to the framework. MapPlotSpecs
// goes on to DispatchDisplay, not back to this routine, so a plot's message cannot circle.
OMStatus DispatchAnovaDisplay(const AnalysisClassDesc& d, OMMessage* m) {
  switch (m->code) {
    case kOMChangeNotice: return ViewDisplaysDeleted(OMArgs<OMChangeNoticeMessage>(m));
    case kDisplayBuild: return BuildDisplays(d, OMArgs<DisplayBuildMessage>(m));
    case kDisplayDescribeItem: return DescribeItem(d, m->data, OMArgs<ItemDescriptionMessage>(m));
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: {
      auto& a = OMArgs<VarSpecMapMessage>(m);
      if (IsPlot(a.item.type)) return MapPlotSpecs(d, a);
      return DispatchDisplay(d, m);
    }
    default: return DispatchDisplay(d, m);
  }
}

}  // namespace anova
