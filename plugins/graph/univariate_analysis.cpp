/*
** TUniPlotComp and TUniPlotCompResult: the univariate plot's settings and
** their stored form, the variable check, the options dialog, its catalogue
** and outputs, its answers to new variables and settings, and the
** result's legend variables. The shared protocol is the skeleton's.
**
** Change records: kind 2 the eight bytes of UniVarChange; kind 3 three
** (lines on or per group switched, error kind or value changed, error
** source changed). A new error kind or value keeps the results: the plots
** recompute each cell's ends from its mean and sd, without a row pass.
** Renames (25) send four flags: [0] more than one variable, [1] a
** variable renamed, [2] and [3] a split variable renamed.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis_sets.h"
#include "analysis_support.h"
#include "hints.h"
#include "plugins/common/hint_levels.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/change_notice.h"
#include "plugins/common/rep_access.h"
#include "plugins/graph/graph_shared.h"
#include "plugins/graph/graph_univariate.h"
#include "result_variables.h"
#include "variable_usage.h"

namespace graph_univariate {

using namespace nbplugin;

namespace {

// Implements a plot analysis as overrides around a shared dispatcher: TUniPlotComp answers some
// messages itself and passes the rest to DispatchAnalysis with kUniPlotDesc, the table that names
// the routines here. Settings sit in a handle on the analysis record; the dialog edits a copy, and
// UniNewSettings compares old with new to choose between keeping and recalculating results.
// UniNewVariables adjusts the number of plots before it resyncs the results, because
// ResyncUniResult counts those plots to place the legends. Change records are heap blocks handed
// over in the message and released through kAnalysisFreeChangeData.
constexpr AnalysisStatus kStatusNoVariable = 431;
constexpr SInt16 kDisplayRequestSlots = 3;
constexpr UInt32 kReservedSettingsBytes = 16;
constexpr double kPercent = 100;
/* The level of the hint a refused field shows. */

UniPlotSettings* UniMutableSettings(Handle h) { return reinterpret_cast<UniPlotSettings*>(*h); }

// Compares only the field the chosen source uses, so a leftover value or variable from another
// source is no change. The paired less-than and greater-than tests treat a NaN as equal, where !=
// would report a change each time.
bool SourceDiffers(const UniPlotSettings& x, const UniPlotSettings& y) {
  if (x.errorSource != y.errorSource) return true;
  if (x.errorSource == kSourceConstant || x.errorSource == kSourceProportion)
    return x.errorSourceValue < y.errorSourceValue || x.errorSourceValue > y.errorSourceValue;
  return x.errorSource == kSourceVariable && x.errorVariable != y.errorVariable;
}

Boolean UniSettingsDiffer(Handle a, Handle b) {
  const UniPlotSettings x = *UniSettingsOf(a), y = *UniSettingsOf(b);
  return x.showErrorTerms != y.showErrorTerms || x.perSubset != y.perSubset || x.errorBarKind != y.errorBarKind ||
         x.errorBarValue < y.errorBarValue || x.errorBarValue > y.errorBarValue || SourceDiffers(x, y);
}

// Zero means ready. Split variables alone are not enough and give the same status the analysis
// starts with.
AnalysisStatus UniReadiness(Handle rep) {
  return CountUsage(RepOf(rep)->usage, kRoleValues) > 0 ? 0 : kStatusNoVariable;
}

/* ---- Options dialog ---- */

enum : SInt16 {
  // Each edit field's number is its radio button's plus one: 4 and 5, 6 and 7, 8 and 9.
  // UniEditOfRadio and the item - 1 lookups depend on these pairs, so they must be renumbered
  // together.
  kItemOK = 1,
  kItemLines = 3,
  kItemSe = 4,
  kItemSeValue = 5,
  kItemSd = 6,
  kItemSdValue = 7,
  kItemCi = 8,
  kItemCiLevel = 9,
  kItemWhole = 11,
  kItemPerSubset = 12,
};

// In dialog units: the level is a percentage here, though the settings store a fraction.
double UniDefaultOf(SInt16 editItem) { return editItem == kItemCiLevel ? 95.0 : 1.0; }
SInt16 UniEditOfRadio(SInt16 radio) { return SInt16(radio + 1); }
SInt16 UniRadioOfKind(SInt32 kind) { return kind == kErrorSe ? kItemSe : kind == kErrorT ? kItemCi : kItemSd; }

struct DialogState {
  UniPlotSettings* settings;
};

void UniDialogOpening(ObjectID dialog, void* context) {
  UniPlotSettings& s = *static_cast<DialogState*>(context)->settings;
  DlgSetCheckBox(dialog, kItemLines, s.showErrorTerms ? 1 : 0);
  // A kind outside the range from kErrorSd to kErrorT still needs a button set: the standard
  // deviation one is chosen and all three fields show their defaults.
  const bool known = s.errorBarKind >= kErrorSd && s.errorBarKind <= kErrorT;
  const SInt16 radio = known ? UniRadioOfKind(s.errorBarKind) : SInt16(kItemSd);
  DlgSetRadioButton(dialog, radio);
  if (s.errorBarKind == kErrorT) s.errorBarValue *= kPercent;
  for (SInt16 edit : {kItemSeValue, kItemSdValue, kItemCiLevel}) {
    const bool current = known && edit == UniEditOfRadio(radio);
    SetUserEnteredDouble(dialog, edit, current ? s.errorBarValue : UniDefaultOf(edit));
  }
  DlgSelectEditText(dialog, UniEditOfRadio(radio));
  DlgSetRadioButton(dialog, s.perSubset ? kItemPerSubset : kItemWhole);
}

// Keeps buttons and fields in step. A hit in field 9 turns on button 8; a hit on a button selects
// its field and reads the number there into errorBarValue, or the default if none can be read.
// UniDialogClosing starts from that value.
void UniDialogItemHit(ObjectID dialog, SInt16 item, void* context) {
  UniPlotSettings& s = *static_cast<DialogState*>(context)->settings;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (item == kItemSeValue || item == kItemSdValue || item == kItemCiLevel) {
    if (!DlgGetRadioButton(state, SInt16(item - 1))) DlgSetRadioButton(dialog, SInt16(item - 1));
    return;
  }
  if (item != kItemSe && item != kItemSd && item != kItemCi) return;
  const SInt16 edit = UniEditOfRadio(item);
  DlgSelectEditText(dialog, edit);
  double v = 0;
  s.errorBarValue = GetUserEnteredDouble(dialog, edit, &v) ? v : UniDefaultOf(edit);
}

// Returns 1 to let the field pass and 0 to refuse it. Only a field that was changed and whose
// button is on is tested, so a bad number under an unselected button does not hold up the dialog.
UInt8 UniDialogValidate(ObjectID dialog, SInt16 item, void*) {
  if (item != kItemSeValue && item != kItemSdValue && item != kItemCiLevel) return 1;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (!GetUserChangedText(state, item) || !DlgGetRadioButton(state, SInt16(item - 1))) return 1;
  double v = 0;
  const bool read = GetUserEnteredDouble(dialog, item, &v);
  // Written as !(v > 0) so that a NaN is refused too. A level of 100 is kept out because it would
  // be stored as 1, and UniErrorTerm would then ask for t at probability 1 - 1 = 0.
  const bool bad = !read || !(v > 0) || (item == kItemCiLevel && v >= kPercent);
  if (!bad) return 1;
  /* Statuses 500-502, one per field: items 1-3 of the status texts. */
  const SInt16 hintItem = item == kItemSeValue ? 1 : item == kItemSdValue ? 2 : 3;
  DisplayNonBalloonHintFromRes(kUniShell.statusTexts, hintItem, 'STR#', kAlertHint, nbplugin::kAlertLevelNote);
  return 0;
}

// Copies the controls back only on OK; after another way out the copy is not in stored form, and a
// t level in it may still be a percentage.
void UniDialogClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kItemOK) return;
  UniPlotSettings& s = *static_cast<DialogState*>(context)->settings;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  s.showErrorTerms = DlgGetCheckBox(state, kItemLines) ? 1 : 0;
  s.perSubset = s.showErrorTerms && DlgGetRadioButton(state, kItemPerSubset) ? 1 : 0;
  if (!s.showErrorTerms) {
    // Lines off stores one fixed kind and value; leftovers would make UniSettingsDiffer report a
    // change between settings that both draw no lines.
    s.errorBarKind = kErrorNone;
    s.errorBarValue = 0;
    return;
  }
  const SInt16 radio = GetGroupsSetButton(state, kItemSe);
  SInt16 edit = 0;
  if (radio == kItemSe) s.errorBarKind = kErrorSe, edit = kItemSeValue;
  else if (radio == kItemSd) s.errorBarKind = kErrorSd, edit = kItemSdValue;
  else if (radio == kItemCi) s.errorBarKind = kErrorT, edit = kItemCiLevel;
  if (edit == 0) return;
  /* An untouched field keeps the value the dialog opened with or a radio
     click read. */
  double v = s.errorBarValue;
  // An unusable number gives way to the field's default: 0 in the level field becomes 95, stored
  // as 0.95. The bounds match those in UniDialogValidate.
  if (!GetUserModifiedDouble(dialog, edit, &v) || !(v > 0) || (s.errorBarKind == kErrorT && v >= kPercent))
    v = UniDefaultOf(edit);
  s.errorBarValue = s.errorBarKind == kErrorT ? v / kPercent : v;
}

// Visits entry 0 even when resultCount is 0, so proc must accept zero for either ID. The entry is
// copied and the record looked up again each round, so no pointer into the handle is held while
// proc runs.
template <class Proc>
void ForEachEntry(Handle rep, Proc proc) {
  const SInt32 n = std::max<SInt16>(RepOf(rep)->resultCount, 1);
  for (SInt32 i = 0; i < n; ++i) {
    const AnalysisResultEntry e = AnalysisRepResults(RepOf(rep))[i];
    proc(e.result, e.display);
  }
}

// Compares the role counts before and after the change while the old usage is still in place. It
// adjusts the plots first, then the legends, and last leaves a record for the outputs.
OMStatus UniNewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage now = RepOf(rep)->usage;
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  const SInt16 s0 = CountUsage(now, kRoleSplitBy), v0 = CountUsage(now, kRoleValues);
  const SInt16 s1 = GetNewUsageCount(now, next, replace, kRoleSplitBy);
  const SInt16 v1 = GetNewUsageCount(now, next, replace, kRoleValues);
  UniVarChange record{};
  record.splitCountChanged = s0 != s1;
  record.splitPresenceChanged = (s0 > 0) != (s1 > 0);
  record.splitPresent = s1 > 0;
  record.oneVariableChanged = (v0 == 1) != (v1 == 1);
  // Set when the first variables arrive or the count falls, not when more join existing ones: 0 to
  // 2 and 3 to 2 set it, while 1 to 3 sets only oneVariableChanged.
  record.variablesGrewOrShrank = (v0 == 0 && v1 > 0) || v1 < v0;
  record.newVariableCount = v1;
  std::vector<SInt16> rebuild;
  if (v0 != v1) {
    // One plot of each requested type stays even with no variables, so going from 2 variables to 0
    // asks for 1 plot.
    const UInt16 wanted = UInt16(std::max<SInt16>(v1, 1));
    ForEachEntry(rep, [&](ObjectID, ObjectID display) {
      if (display == 0) return;
      for (SInt16 type = kTypePoints; type <= kTypeBars; ++type) {
        if (graph::RequestCountOf(rep, type) <= 0) continue;
        // A type whose plots could not be matched is noted once, however many displays report it,
        // because the list becomes the types to add.
        if (!SyncADItems(display, UInt16(type), wanted, kADViewDisplays) &&
            std::find(rebuild.begin(), rebuild.end(), type) == rebuild.end())
          rebuild.push_back(type);
      }
    });
  }
  // Must follow the plot adjustment, since the resync counts plots. The record is a local, so its
  // address may be used only during the call.
  if (record.splitPresenceChanged)
    ForEachEntry(rep, [&](ObjectID result, ObjectID) {
      if (result != 0) SyncResultForNewVars(result, rep, reinterpret_cast<uintptr_t>(&record));
    });
  /* The framework builds what it is asked to add once the new usage is in
     place. */
  SetReplyTypeList(&m.addTypes, &m.addCount, rebuild);
  // Swapping one variable for another leaves both counts equal and makes no record. The block is
  // allocated because the record must outlive this call.
  if (record.splitCountChanged || v0 != v1) {
    auto* copy = reinterpret_cast<UniVarChange*>(NiceNewPtrClear(sizeof(UniVarChange)));
    if (copy == nullptr) return memFullErr;
    *copy = record;
    m.changeData = reinterpret_cast<Ptr>(copy);
    m.updateOutputs = 1;
  }
  return kOMDone;
}

// Decides how much earlier work survives. Turning lines off or switching them between whole and
// per group tosses the results; a new kind or value with lines staying on keeps them. Going from 1
// to 2 standard errors leaves recalculate at 0 and gives flags 0, 1, 0.
OMStatus UniNewSettings(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  Handle current = RepOf(rep)->parameters;
  if (next == nullptr || current == nullptr) return kOMDone;
  const UniPlotSettings o = *UniSettingsOf(current), n = *UniSettingsOf(next);
  m.recalculate = 0;
  if (n.showErrorTerms) {
    if (!o.showErrorTerms) {
      /* The lines need a computation; the plots draw them after it. */
      m.recalculate = 1;
      // The change is announced before the status is written, as in UniCalculationState. Neither
      // changeData nor updateOutputs is set on this path.
      OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
      RepOf(rep)->status = kAnalysisNoResults;
      return kOMDone;
    }
    if (o.perSubset != n.perSubset) {
      m.recalculate = 1;
      TossAllResults(rep);
    }
  } else {
    m.recalculate = 1;
    if (o.showErrorTerms) TossAllResults(rep);
  }
  UInt8 flags[3] = {};
  // One change can set several flags: turning off lines of 1 sd in the dialog also resets the
  // value from 1 to 0, so flags[0] and flags[1] are both 1.
  flags[0] = o.showErrorTerms != n.showErrorTerms || o.perSubset != n.perSubset;
  flags[1] = o.errorBarKind != n.errorBarKind || o.errorBarValue < n.errorBarValue || o.errorBarValue > n.errorBarValue;
  flags[2] = SourceDiffers(o, n);
  if (flags[0] || flags[1] || flags[2]) {
    Ptr copy = NiceNewPtrClear(sizeof flags);
    if (copy == nullptr) return memFullErr;
    std::memcpy(copy, flags, sizeof flags);
    m.changeData = copy;
    m.updateOutputs = 1;
  }
  return kOMDone;
}

// Cuts each display back to one plot per requested type and no legend variables. Types without a
// request are skipped, as syncing them to 1 could add an unwanted plot.
OMStatus UniToss(Handle rep, ChangeKindMessage&) {
  ForEachEntry(rep, [&](ObjectID, ObjectID display) {
    if (display == 0) return;
    for (SInt16 type = kTypePoints; type <= kTypeBars; ++type)
      if (graph::RequestCountOf(rep, type) > 0) SyncADItems(display, UInt16(type), 1, kADViewDisplays);
    DisposeOneADType(display, kItemLegend, kADResultVariables);
  });
  return kOMDone;
}

/* ---- Outputs and catalogue ---- */

constexpr SInt16 kNames = 15002;
constexpr SInt16 kDescriptionsList = 15004;

// Ties each output code to the plot type it yields; a code offered in kCatalogue needs its row
// here.
const OutputMapping kOutputs[] = {
    {kOutputOrdinary, 50050, kTypePoints},     {kOutputOrdinary, 50100, kTypeLines},
    {kOutputOrdinary, 50150, kTypeBars},       {kOutputSpecialSecond, 1050, kTypePoints},
    {kOutputSpecialSecond, 1100, kTypeLines},  {kOutputSpecialSecond, 1150, kTypeBars},
    {kOutputSpecialFirst, 3050, kTypePoints},
};
const CatalogueEntry kOrdinaryGroups[] = {{0, 50000, kNames, 1, 0}};
const CatalogueEntry kOrdinaryOutputs[] = {
    {50000, 50050, kNames, 2, 1}, {50000, 50100, kNames, 3, 0}, {50000, 50150, kNames, 4, 0}};
const CatalogueEntry kSecondGroups[] = {{0, 1000, kNames, 1, 0}};
const CatalogueEntry kSecondOutputs[] = {{1000, 1050, kNames, 2, 1}, {1000, 1100, kNames, 3, 0}, {1000, 1150, kNames, 4, 0}};
const CatalogueEntry kFirstOutputs[] = {{0, 3050, kNames, 5, 1}};
// The counts 1 and 3 are typed by hand beside each array, unlike the sizeof counts in
// kUniPlotDesc, so a new array entry means raising its count here.
const CatalogueKind kCatalogue[] = {
    {kOutputOrdinary, 1, kOrdinaryGroups, 3, kOrdinaryOutputs},
    {kOutputSpecialFirst, 0, nullptr, 1, kFirstOutputs},
    {kOutputSpecialSecond, 1, kSecondGroups, 3, kSecondOutputs},
};
// The same four texts serve each kind: item 1 for the base code, items 2 to 4 for the codes 50,
// 100 and 150 above it.
const OutputDescription kDescriptions[] = {
    {kOutputOrdinary, 50000, kDescriptionsList, 1},     {kOutputOrdinary, 50050, kDescriptionsList, 2},
    {kOutputOrdinary, 50100, kDescriptionsList, 3},     {kOutputOrdinary, 50150, kDescriptionsList, 4},
    {kOutputSpecialFirst, 3000, kDescriptionsList, 1},  {kOutputSpecialFirst, 3050, kDescriptionsList, 2},
    {kOutputSpecialFirst, 3100, kDescriptionsList, 3},  {kOutputSpecialFirst, 3150, kDescriptionsList, 4},
    {kOutputSpecialSecond, 1000, kDescriptionsList, 1}, {kOutputSpecialSecond, 1050, kDescriptionsList, 2},
    {kOutputSpecialSecond, 1100, kDescriptionsList, 3}, {kOutputSpecialSecond, 1150, kDescriptionsList, 4},
};

/* ---- Variable check (1001) ---- */

OMStatus UniCheckVariables(CheckVariablesMessage& m) {
  // Starts from a refusal, so an early exit such as an empty list or a failed copy accepts
  // nothing.
  m.accepted = nullptr;
  m.acceptance = kAcceptNone;
  m.copied = 0;
  if (m.usage == nullptr || UsageCount(m.usage) < 1) return kOMDone;
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  const ObjectID analysis = m.header.target;
  const ObjectID document = OMGetObjectDocument(analysis);
  VarUsage current = RepOf(rep)->usage;
  VarUsageEntry first{};
  GetUsageEntry(m.usage, 1, &first);
  VarUsage list = m.usage;
  // The sign of the first entry's role decides for the whole list. Removals are tagged in the
  // sender's own list, additions in a copy because their roles may be rewritten.
  if (first.role < 0) {
    /* A removal: each entry as the framework judges it. */
    for (SInt16 i = 1; i <= UsageCount(list); ++i) {
      VarUsageEntry e{};
      GetUsageEntry(list, i, &e);
      e.tag = VarOKForAnalysis(&e, current, analysis, document);
      SetUsageEntry(list, i, &e);
    }
  } else {
    list = CopyVarUsage(m.usage);
    if (list == nullptr) return kOMDone;
    m.copied = 1;
    bool moved = false;
    for (SInt16 i = 1; i <= UsageCount(list); ++i) {
      VarUsageEntry e{};
      GetUsageEntry(list, i, &e);
      UInt32 verdict = VarOKForAnalysis(&e, current, analysis, document);
      if (verdict == kVarAccepted) {
        // Only entries accepted so far are looked at further. A split variable must be nominal; a
        // role other than split or values is turned into values instead of being refused.
        if (e.role == kRoleSplitBy) {
          if (GetVarAppearanceFromUsage(list, i) != kAppearanceNominal) verdict = kVarWrongAppearance;
        } else if (e.role != kRoleValues) {
          e.role = kRoleValues;
          moved = true;
        }
      }
      e.tag = verdict;
      SetUsageEntry(list, i, &e);
    }
    // Sorting waits for the loop to end, because moving entries earlier would upset the index used
    // to read and write back each one.
    if (moved) SortUsage(list);
  }
  m.accepted = list;
  SInt16 accepted = 0;
  for (SInt16 i = 1; i <= UsageCount(list); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(list, i, &e);
    if (e.tag == kVarAccepted) ++accepted;
  }
  // Two accepted entries out of three give kAcceptSome. DoFinalVarChecks then replaces a partial
  // or full acceptance, but a refusal stands.
  m.acceptance = accepted == 0 ? kAcceptNone : accepted == UsageCount(list) ? kAcceptAll : kAcceptSome;
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(list, current);
  return kOMDone;
}

/* ---- Stored settings: the error-term variable is a reference ---- */

OMStatus UniWriteSettingsBlock(FlattenMessage& m) {
  // The inherited write goes first, and its failure ends the message before any settings are
  // written. The writer reports failures through the context, hence the RunInFailContext wrapper.
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(m.stream, context, m.header.target);
    w.U32(kUniSettingsVersion);
    WriteUniSettings(w, RepOf(rep)->parameters);
  });
}

// Lets the shared dispatcher read first, then marks the record by its status, which is how
// UniReestablish recognises it later.
OMStatus UniReadSettingsBlock(OMMessage* m) {
  const OMStatus status = DispatchAnalysis(kUniPlotDesc, m);
  auto& u = OMArgs<UnflattenMessage>(m);
  /* Results of another form are not read; the plots are refreshed and
     the analysis calculated again (1020). */
  if (status == kOMDone && ValidRep(u.data) && u.spare != 0 && u.merge == 0)
    RepOf(u.data)->status = kStatusResultsNotRead;
  return status;
}

// The settings are read with a reference to the error variable, which is resolved in place once
// the inherited step has succeeded. Other sources have nothing to resolve.
OMStatus ResolveErrorVariable(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone || !ValidRep(m->data)) return status;
  Handle settings = RepOf(m->data)->parameters;
  if (settings == nullptr) return kOMDone;
  UniPlotSettings* s = UniMutableSettings(settings);
  if (s->errorSource == kSourceVariable && s->errorVariable != 0) SimpleResolutionWErr(&s->errorVariable);
  return kOMDone;
}

// Handles only records marked kStatusResultsNotRead; others take the inherited path. It syncs plot
// 1 of each type in the first entry, then changes the status, so a second call no longer takes
// this branch.
OMStatus UniReestablish(OMMessage* m) {
  Handle rep = m->data;
  if (!ValidRep(rep) || RepOf(rep)->status != kStatusResultsNotRead) return OMInheritMessage(m);
  const ObjectID display = AnalysisRepResults(RepOf(rep))[0].display;
  Handle data = display == 0 ? nullptr : OMGetObjectData(display);
  for (SInt16 type = kTypePoints; type <= kTypeBars && data != nullptr; ++type) {
    const ObjectID object = ADGetItemID(data, kADViewDisplays, UInt16(type), 1, nullptr, 0);
    if (object != 0) SyncDisplayObject(object);
  }
  RepOf(rep)->status = kAnalysisNoResults;
  return kOMDone;
}

struct ForwardState {
  CalculationStateMessage* message;
};

// Sends each plot its own copy, since the target is rewritten per item and the original must stay
// unchanged.
OMStatus UniForwardToItem(const ADItem* item, uintptr_t refCon) {
  auto* s = reinterpret_cast<ForwardState*>(refCon);
  CalculationStateMessage f = *s->message;
  f.header.target = item->object;
  OMForwardMessage(&f.header, item->object);
  return kOMDone;
}

OMStatus UniCalculationState(CalculationStateMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  if (m.state == RepOf(rep)->calculationState) return kOMDone;
  const OMStatus status = OMImChanging(m.header.target, kChangeSavedOnly);
  RepOf(rep)->calculationState = m.state;
  const bool noSplit = CountUsage(RepOf(rep)->usage, kRoleSplitBy) == 0;
  const bool lines = UniSettingsOf(RepOf(rep)->parameters)->showErrorTerms != 0;
  const AnalysisStatus st = RepOf(rep)->status;
  // The plots hear only of a nonzero state, and only when nothing is left to wait for: the status
  // is 0, or the analysis is postponed with neither split nor lines, where ComputeUniPlot would
  // make no results anyway.
  if (m.state != 0 && (st == 0 || (st == kAnalysisPostponed && noSplit && !lines))) {
    ForwardState f{&m};
    ForEachEntry(rep, [&](ObjectID, ObjectID display) {
      if (display != 0) DoForEachADItem(display, kADViewDisplays, UniForwardToItem, reinterpret_cast<uintptr_t>(&f));
    });
  }
  return status;
}

/* ---- Change notice (25): which roles' variables were renamed ---- */

void UniRenameFlags(SInt16 role, UInt8* flags) {
  // Flags are only raised here, so several renames in one notice add up; flags[0] depends on the
  // whole usage and waits for UniRenameFinish.
  if (role == kRoleValues) flags[1] = 1;
  if (role == kRoleSplitBy) flags[2] = flags[3] = 1;
}

void UniRenameFinish(Handle rep, UInt8* flags) { flags[0] = CountUsage(RepOf(rep)->usage, kRoleValues) > 1 ? 1 : 0; }

}  // namespace

/* ---- Options dialog ---- */

Boolean UniOptionsDialog(Handle, Handle copy) {
  // DialogState keeps a raw pointer into the copy while the dialog runs, so the handle must stay
  // locked until RunOptionsDialog returns.
  HLock(copy);
  DialogState state{UniMutableSettings(copy)};
  const DialogRoutines routines{UniDialogOpening, UniDialogItemHit, UniDialogClosing, UniDialogValidate, &state};
  Boolean accepted = false;
  const OMStatus status = RunOptionsDialog(kUniShell.optionsDialog, routines, &accepted);
  HUnlock(copy);
  return status == kOMDone && accepted;
}

/* ---- Settings ---- */

Handle NewUniSettings() { return NiceNewHandleClear(sizeof(UniPlotSettings)); }

// Field order and sizes must match ReadUniSettings. The last slot is written even for a source
// that uses no value, so the reader always has something to take there.
void WriteUniSettings(BlockWriter& w, Handle settings) {
  if (settings == nullptr || *settings == nullptr) FailWithStatus(w.Context(), nilHandleErr);
  const UniPlotSettings s = *UniSettingsOf(settings);
  const UInt8 zero[kReservedSettingsBytes] = {};
  w.Bytes(zero, kReservedSettingsBytes);
  w.U8(s.showErrorTerms);
  w.U8(s.perSubset);
  w.I32(s.errorBarKind);
  w.F64(s.errorBarValue);
  w.I32(s.errorSource);
  if (s.errorSource == kSourceConstant || s.errorSource == kSourceProportion) {
    w.F64(s.errorSourceValue);
  } else if (s.errorSource == kSourceVariable) {
    w.ObjectReference(s.errorVariable);
    w.U32(0);
  } else {
    w.F64(0);
  }
}

Handle ReadUniSettings(BlockReader& r, UInt32) {
  UniPlotSettings s{};
  UInt8 reserved[kReservedSettingsBytes];
  r.Bytes(reserved, kReservedSettingsBytes);
  s.showErrorTerms = r.U8();
  s.perSubset = r.U8();
  s.errorBarKind = r.I32();
  s.errorBarValue = r.F64();
  s.errorSource = r.I32();
  if (s.errorSource == kSourceConstant || s.errorSource == kSourceProportion) {
    s.errorSourceValue = r.F64();
  } else if (s.errorSource == kSourceVariable) {
    s.errorVariable = r.ObjectReference();
    r.U32();
  } else {
    r.F64();
  }
  // Brings lines-off settings to the form UniDialogClosing stores, so a kind or value left in the
  // stream does not later look like a change.
  if (!s.showErrorTerms) {
    s.perSubset = 0;
    s.errorBarKind = kErrorNone;
    s.errorBarValue = 0;
  }
  // Allocated after the last read, so a failed read leaves no handle behind. The caller gets null
  // when memory runs out.
  Handle h = NewUniSettings();
  if (h != nullptr) *UniMutableSettings(h) = s;
  return h;
}

/* ---- Result: the legend variables follow the split variables ---- */

OMStatus ResyncUniResult(Handle resultData, UInt32 kind, uintptr_t argument, Handle) {
  // Acts only when split variables appeared or disappeared; going from one split variable to two
  // leaves the legends alone.
  if (kind != kUpdateNewVariables || argument == 0) return kOMDone;
  const UniVarChange& record = *reinterpret_cast<const UniVarChange*>(argument);
  if (!record.splitPresenceChanged) return kOMDone;
  const ObjectID display = reinterpret_cast<const AnalysisResultData*>(*resultData)->display;
  Handle data = display == 0 ? nullptr : OMGetObjectData(display);
  if (data == nullptr) return kOMDone;
  if (!record.splitPresent) return DisposeOneADType(display, kItemLegend, kADResultVariables);
  UInt32 plots = 0;
  for (SInt16 t = kTypePoints; t <= kTypeBars; ++t) plots = std::max(plots, ADCountItems(data, kADViewDisplays, t));
  UInt32 seen = 0;
  // Plot numbers may have gaps, so the loop runs until it has met as many numbers as the fullest
  // type has plots. With points 1 and 3, plots is 2: number 2 is passed over and the loop ends
  // after 3. The bound keeps n within UInt16.
  for (UInt32 n = 1; seen < plots && n <= 0xFFFF; ++n) {
    // Fetched anew each round because MakeUniLegend works on the same display, so an earlier data
    // handle is not relied on.
    data = OMGetObjectData(display);
    bool any = false;
    for (SInt16 t = kTypePoints; t <= kTypeBars && !any; ++t)
      any = ADGetItemID(data, kADViewDisplays, UInt16(t), UInt16(n), nullptr, 0) != 0;
    if (!any) continue;
    ++seen;
    // An existing legend is kept, so a repeated resync adds no duplicate.
    if (ADGetItemID(data, kADResultVariables, kItemLegend, UInt16(n), nullptr, 0) != 0) continue;
    if (MakeUniLegend(display, SInt16(n)) == 0) return memFullErr;
  }
  return kOMDone;
}

// The table both dispatchers work from. The private size of 1 is the single byte ComputeUniPlot
// sets, and the initial status is the one UniReadiness returns while no variable is assigned.
extern const AnalysisClassDesc kUniPlotDesc = {
    .analysisCode = kUniShell.analysisCode,
    .resultCode = kUniShell.resultCode,
    .displayCode = kUniShell.displayCode,
    .nameID = kUniShell.nameID,
    .privateSize = 1,
    .countRowsPerCell = 0,
    .resultsPerCell = 0,
    .displayTypeCount = kDisplayRequestSlots,
    .initialStatus = kStatusNoVariable,
    .rolesAlike = 0,
    .itemDescriptionList = kUniShell.itemDescriptions,
    .newSettings = NewUniSettings,
    .writeSettings = WriteUniSettings,
    .readSettings = ReadUniSettings,
    .settingsDiffer = UniSettingsDiffer,
    .settingsVersions = {kUniSettingsVersion, 0},
    .readiness = UniReadiness,
    .optionsDialog = UniOptionsDialog,
    .changes = {.newVariables = UniNewVariables, .newSettings = UniNewSettings, .toss = UniToss},
    .outputs = kOutputs,
    .outputCount = SInt32(sizeof kOutputs / sizeof kOutputs[0]),
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = kDescriptions,
    .descriptionCount = SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    .resultsSize = sizeof(UniPlotResults),
    .compute = ComputeUniPlot,
    .freeResults = nullptr,
    .writeResults = WriteUniResults,
    .readResults = ReadUniResults,
    .resync = ResyncUniResult,
    .viewClass = UniViewClass,
    .setUpVariables = nullptr,
    .variableCallback = UniLegendCallback,
    .viewDisplayCallback = UniPlotCallback,
    .mappedVariable = nullptr,
    .mapItemNumber = 0,
};

// The flatten, unflatten and resolve handlers call the inherited or shared handling themselves and
// add their step to it. A new case that does neither replaces the standard answer entirely.
OMStatus TUniPlotComp(OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return UniWriteSettingsBlock(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UniReadSettingsBlock(m);
    case kOMResolveStoredIds: return ResolveErrorVariable(m);
    case kAnalysisCheckVariables: return UniCheckVariables(OMArgs<CheckVariablesMessage>(m));
    case kOMChangeNotice: return RenameAwareChangeNotice(OMArgs<OMChangeNoticeMessage>(m), UniRenameFlags, UniRenameFinish);
    case kAnalysisReestablish: return UniReestablish(m);
    case kAnalysisFreeChangeData: return graph::FreePlainChangeData(OMArgs<FreeChangeDataMessage>(m));
    case kAnalysisSetCalculationState: return UniCalculationState(OMArgs<CalculationStateMessage>(m));
    default: return DispatchAnalysis(kUniPlotDesc, m);
  }
}

// The class notice is reported as not answered instead of reaching DispatchResult.
OMStatus TUniPlotCompResult(OMMessage* m) {
  switch (m->code) {
    case kOMClassNotice: return kAnalysisNotAnswered;
    default: return DispatchResult(kUniPlotDesc, m);
  }
}

}  // namespace graph_univariate
