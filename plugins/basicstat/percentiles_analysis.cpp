/*
** The percentiles analysis ('PERC'), its result ('PERR') and display
** ('PERD'): the settings and their stored form, the variable rules
** (continuous variables and split variables; role 2 is refused), the
** catalogue and outputs, the options dialog, and the reactions to new
** variables, new settings and changed data.
**
** The options dialog changes only the reference-line switch: the list of
** percentiles keeps what it was made or read with, and everything that
** walks it reads its count, never the block's size.
*/
#include <cstring>

#include "analysis.h"
#include "analysis_display.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/basicstat/basicstat_percentiles.h"
#include "plugins/common/change_notice.h"
#include "plugins/common/output_requests.h"
#include "plugins/common/percentile_settings.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"
#include "plugins/common/analysis_rep.h"
#include "variable_usage.h"

namespace basicstat_percentiles {

namespace {

using namespace nbplugin;

constexpr UInt32 kSettingsVersion = 0x00010001;
constexpr UInt32 kOrdinaryBase = 3000;
constexpr UInt32 kSecondBase = 6000;
// Output ids are a base plus 50 times the display type: 3050 is the table, 3100 the plots, and
// 6100 the plots again under the second kind. DisplayTypeOf and OutputHelp divide by this step, so
// new ids in the catalogue must keep to it.
constexpr UInt32 kOutputStep = 50;
// The one private byte is cleared when ComputePercentiles starts and set to 1 when a computation
// finishes or fails; it stays 0 when existing results are kept.
constexpr SInt16 kPrivateBytes = 1;
constexpr SInt16 kLinesCheckBox = 3;
constexpr SInt16 kItemOK = 1;
constexpr UInt32 kVarRefused = 1;
/* A new analysis's status: no variable yet. */
constexpr AnalysisStatus kInitialStatus = 425;

/* ---- Settings ---- */

/* The skeleton's settings hooks stay unused: the block is written and
   read by the shared percentile-list routines (7 and 8 below). */
void WriteUnused(BlockWriter&, Handle) {}
Handle ReadUnused(BlockReader&, UInt32) { return nullptr; }

// The counts are compared before the entries because the loop below walks both lists to the count
// of the first.
Boolean SettingsDiffer(Handle a, Handle b) {
  if (ShowPercentileLinesOf(a) != ShowPercentileLinesOf(b)) return true;
  const SInt16 count = PercentileCountOf(a);
  if (count != PercentileCountOf(b)) return true;
  // A NaN equals nothing, so a list holding one differs even from its own copy.
  for (SInt16 j = 0; j < count; ++j)
    if (!(PercentileAt(a, j) == PercentileAt(b, j))) return true;
  return false;
}

// The inherited part goes to the stream first and the percentile list after it; UnflattenSettings
// reads in the same order, so the two must change together.
OMStatus FlattenSettings(FlattenMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  return nbplugin::FlattenPercentileSettings(m.stream, RepOf(rep)->parameters);
}

// The rep is taken from the message only after the inherited handler has run, and is checked then.
// A failed read of the list hands the half-read analysis to DropUnmadeAnalysis together with the
// status.
OMStatus UnflattenSettings(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  Handle settings = nullptr;
  status = nbplugin::UnflattenPercentileSettings(m.stream, &settings);
  if (status != kOMDone) return DropUnmadeAnalysis(m, status);
  // The block the rep already holds is disposed before its only reference is overwritten. The new
  // one was read into a local first, so a failed read never reaches this point.
  DisposeAndClear(&RepOf(rep)->parameters);
  RepOf(rep)->parameters = settings;
  return kOMDone;
}

// Split variables alone do not make the analysis ready: at least one continuous variable is
// needed.
AnalysisStatus PercReadiness(Handle rep) {
  return CountUsage(RepOf(rep)->usage, kRoleContinuous) > 0 ? 0 : kAnalysisNeedsVariables;
}

/* ---- Variables (1001) ---- */

OMStatus PercCheckVariables(OMMessage* msg) {
  // The inherited handler runs first, because the loop below looks only at entries already tagged
  // as accepted. Nominal entries are then retagged in place, and the acceptance is worked out from
  // what is left.
  OMStatus status = OMInheritMessage(msg);
  CheckVariablesMessage& m = OMArgs<CheckVariablesMessage>(msg);
  if (status != kOMDone || !ValidRep(msg->data)) return status;
  VarUsage offered = m.accepted;
  if (offered == nullptr || UsageCount(offered) < 1) {
    m.acceptance = kAcceptNone;
    return kOMDone;
  }
  // A removal is accepted whole, without looking at roles.
  if (OffersRemoval(offered)) {
    m.acceptance = kAcceptAll;
    return kOMDone;
  }
  SInt16 counted = 0, looked = 0;
  for (SInt16 i = 1; i <= UsageCount(offered); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(offered, i, &e) || e.tag != kVarAccepted) continue;
    ++looked;
    if (e.role == kRoleNominal) {
      e.tag = kVarRefused;
      SetUsageEntry(offered, i, &e);
      continue;
    }
    ++counted;
  }
  // With three accepted entries of which one is nominal, looked is 3 and counted 2, which gives
  // kAcceptSome. With no entry left, counted is 0 and the offer is refused without the final
  // checks; otherwise their verdict replaces this one.
  UInt32 verdict = counted == 0 ? kAcceptNone : counted == looked ? kAcceptAll : kAcceptSome;
  if (verdict != kAcceptNone) verdict = DoFinalVarChecks(offered, RepOf(msg->data)->usage);
  m.acceptance = verdict;
  return kOMDone;
}

/* ---- Outputs ---- */

/* The display type an output id of a kind names, 0 none. */
SInt16 DisplayTypeOf(SInt16 kind, UInt32 id) {
  // The test against the base keeps the unsigned subtraction from wrapping. For the ordinary kind,
  // 3050 gives q = 1 and 3100 gives q = 2, while the group's own id 3000 gives 0 and names no
  // display. For the second kind only 6100 to 6149 give a type.
  const UInt32 base = kind == kOutputOrdinary ? kOrdinaryBase : kind == kOutputSpecialSecond ? kSecondBase : 0;
  if (base == 0 || id < base) return 0;
  const UInt32 q = (id - base) / kOutputStep;
  if (kind == kOutputOrdinary && (q == 1 || q == 2)) return SInt16(q);
  if (kind == kOutputSpecialSecond && q == 2) return kPercPlot;
  return 0;
}

// The message's outputID holds the output kind here, not a single id. An unknown kind is answered
// with an empty list rather than an error.
OMStatus PercOutputsWanted(OutputsOfRequestMessage& m) {
  const SInt16 kind = m.outputID;
  if (kind != kOutputOrdinary && kind != kOutputSpecialSecond) {
    m.displayCount = 0;
    m.displayTypes = nullptr;
    return kOMDone;
  }
  return AnswerOutputTypes(m, [kind](UInt32 id) { return DisplayTypeOf(kind, id); });
}

OMStatus OutputHelp(OutputHelpMessage& m) {
  const UInt32 base = m.outputID == kOutputOrdinary ? kOrdinaryBase : m.outputID == kOutputSpecialSecond ? kSecondBase : 0;
  m.listID = 0;
  m.item = 0;
  if (base == 0 || m.key < base) return kAnalysisNotAnswered;
  const UInt32 q = (m.key - base) / kOutputStep;
  // Help items run one ahead of the display type because item 1 belongs to the group: 3000 gives
  // item 1, 3050 item 2 and 3100 item 3. The plots under 6100 share item 3.
  if ((m.outputID == kOutputOrdinary && q <= 2) || (m.outputID == kOutputSpecialSecond && q == 2)) {
    m.listID = kPercHelp;
    m.item = SInt16(q + 1);
    return kOMDone;
  }
  return kAnalysisNotAnswered;
}

const CatalogueEntry kOrdinaryGroups[] = {{0, kOrdinaryBase, kPercNames, 1, 0}};
const CatalogueEntry kOrdinaryOutputs[] = {
    {kOrdinaryBase, 3050, kPercOutputNames, 1, 1},
    {kOrdinaryBase, 3100, kPercOutputNames, 2, 1},
};
const CatalogueEntry kSecondOutputs[] = {{0, 6100, kPercOutputNames, 2, 1}};
// The group and output counts are written by hand and must follow the lengths of the arrays beside
// them.
const CatalogueKind kCatalogue[] = {
    {kOutputOrdinary, 1, kOrdinaryGroups, 2, kOrdinaryOutputs},
    {kOutputSpecialSecond, 0, nullptr, 1, kSecondOutputs},
};

/* ---- Options dialog ---- */

void DialogOpening(ObjectID dialog, void* context) {
  DlgSetCheckBox(dialog, kLinesCheckBox, ShowPercentileLinesOf(*static_cast<Handle*>(context)));
}

// Only byte 0, the line switch, is written, and only on OK. The count and the percentiles in the
// rest of the block stay as they were copied.
void DialogClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kItemOK) return;
  Handle copy = *static_cast<Handle*>(context);
  if (copy == nullptr || *copy == nullptr || GetHandleSize(copy) < 1) return;
  (*copy)[0] = char(DlgGetCheckBox(GetCmdoDialogStateHdl(dialog), kLinesCheckBox) ? 1 : 0);
}

// The dialog edits the caller's copy through the context pointer. False comes back both when the
// dialog could not run and when it was not accepted.
Boolean OptionsDialog(Handle, Handle copy) {
  DialogRoutines routines{DialogOpening, nullptr, DialogClosing, nullptr, &copy};
  Boolean accepted = false;
  if (RunOptionsDialog(kPercDialog, routines, &accepted) != kOMDone) return false;
  return accepted;
}

/* ---- Changes (1021) ---- */

void ClearLists(ChangeKindMessage& m) {
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
}

// Compares the usage the rep has now with the one it is about to get, so it must run while the rep
// still holds the old usage. The outcome travels to the display as a PercentileUsageChange, which
// decides whether the titles and the y label are rewritten.
OMStatus PercNewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  VarUsage current = RepOf(rep)->usage;
  const SInt16 before = CountUsage(current, kRoleContinuous);
  const SInt16 after = GetNewUsageCount(current, next, replace, kRoleContinuous);
  PercentileUsageChange change{};
  // True only when the count moves to or from exactly one: 1 to 2 and 0 to 1 count, 2 to 3 does
  // not. The y label shows the variable's name only for a single variable.
  change.singleVariableChanged = (after == 1) != (before == 1);
  change.singleVariable = after == 1;
  /* A usage that loses every variable keeps only the first plot: the
     next computation fails and asks for one plot with its note. */
  if (before > 0 && after == 0 && DisplayIsRequested(&RepOf(rep)->requests, kPercPlot)) {
    for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
      const ObjectID display = AnalysisRepResults(RepOf(rep))[i].display;
      if (display != 0) SyncADItems(display, kPercPlot, 1, kADViewDisplays);
    }
  }
  change.splitCountChanged =
      GetNewUsageCount(current, next, replace, kRoleSplit) != CountUsage(current, kRoleSplit);
  m.changeData = nullptr;
  m.updateOutputs = change.singleVariableChanged || change.splitCountChanged;
  if (m.updateOutputs) {
    // The record is copied to the heap because the local one ends with this call. If that
    // allocation fails, changeData stays nil, which PercTitleWanted and YLabelWanted take as no
    // change of their own.
    Ptr copy = NiceNewPtr(sizeof change);
    if (copy != nullptr) std::memcpy(copy, &change, sizeof change);
    m.changeData = copy;
  }
  m.recalculate = 1;
  return kOMDone;
}

OMStatus PercChangeKind(OMMessage* msg) {
  Handle rep = msg->data;
  ChangeKindMessage& m = OMArgs<ChangeKindMessage>(msg);
  switch (m.kind) {
    case kUpdateNewVariables: {
      if (!ValidRep(rep)) return kAnalysisNotAnswered;
      const ChangeReactions reactions{PercNewVariables, nullptr, nullptr};
      // The lists are cleared before and after the shared handler, so the answer names no display
      // types to add or drop.
      ClearLists(m);
      HandleChangeKind(rep, m, reactions);
      ClearLists(m);
      m.rep = rep;
      return kOMDone;
    }
    // New settings redraw without recalculating: the dialog can change only the line switch, so
    // the computed percentiles still hold.
    case kUpdateNewParameters:
      if (!ValidRep(rep)) return kAnalysisNotAnswered;
      ClearLists(m);
      m.changeData = nullptr;
      m.updateOutputs = 1;
      m.recalculate = 0;
      m.rep = rep;
      return kOMDone;
    case kUpdateResynchronise:
      OMInheritMessage(msg);
      return kOMDone;
    default: return kAnalysisNotAnswered;
  }
}

// A continuous variable's change raises byte 0, a split variable's change bytes 2 and 3; other
// roles leave all four bytes as they were.
void PercRenameFlags(SInt16 role, UInt8 flags[4]) {
  if (role == kRoleContinuous) flags[0] = 1;
  if (role == kRoleSplit) flags[2] = flags[3] = 1;
}

/* ---- Result ---- */

void WriteResultsUnused(BlockWriter&, Handle) {}
Handle ReadResultsUnused(BlockReader&, ExtFormat) { return nullptr; }

// Plots are matched to the results only after a calculation; other kinds of change are answered as
// done without touching them.
OMStatus Resync(Handle resultData, UInt32 kind, uintptr_t, Handle rep) {
  if (kind != kUpdateAfterCalculation) return kOMDone;
  const AnalysisResultData& d = *reinterpret_cast<const AnalysisResultData*>(*resultData);
  return SyncPercentilePlots(rep, resultData, d.status);
}

OMStatus FlattenResults(FlattenMessage& m) {
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const Handle results = reinterpret_cast<const AnalysisResultData*>(*data)->results;
  return FlattenPercentileResults(results, m.stream, m.mode);
}

OMStatus UnflattenResults(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle data = m.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  Handle results = nullptr;
  status = UnflattenPercentileResults(&results, m.stream);
  if (status != kOMDone) return DropUnmadeResult(m, status);
  // The stored results are read even when they are to be dropped, so that the stream is left past
  // them. The inner arrays go first, since the block holds the only handles to them, and the
  // status then says that there are no results.
  if (m.merge != 0 || m.spare != 0) {
    FreePercentileResults(results);
    DisposeAndClear(&results);
    reinterpret_cast<AnalysisResultData*>(*data)->status = kAnalysisNoResults;
    return kOMDone;
  }
  reinterpret_cast<AnalysisResultData*>(*data)->results = results;
  return kOMDone;
}

ClassID PercViewClass(SInt16 type) { return type == kPercPlot ? 122 : kTableViewClass; }

// Codes 3 and 4 are the display's x and y roles. An unknown code gives 0 and an unknown type -1;
// MapSpecs treats both as no variable.
SInt16 MappedVariable(SInt16 type, SInt16 code) {
  if (type == kPercTable) {
    if (code == 0) return 0;
    return code == kVarSpecTableBody ? kPercBodyItem : code == kVarSpecRowHeader ? kPercRowHeaderItem
           : code == kVarSpecColumnHeader ? kPercColumnHeaderItem : 0;
  }
  if (type == kPercPlot) return code == 3 ? kPercPlotXItem : code == 4 ? kPercPlotYItem : 0;
  return -1;
}

}  // namespace

// Several hooks are nil or stubs because TPercentiles and TPercentilesResult answer those messages
// themselves before the shared dispatch. The results size covers only the header; MakeRecords
// grows the block by the records.
const AnalysisClassDesc kPercDesc = {
    .analysisCode = kPercCode,
    .resultCode = kPercResultCode,
    .displayCode = kPercDisplayCode,
    .nameID = kPercNameID,
    .privateSize = kPrivateBytes,
    .countRowsPerCell = 0,
    .resultsPerCell = 0,
    .displayTypeCount = kPercDisplayTypes,
    .initialStatus = kInitialStatus,
    .rolesAlike = 0,
    .itemDescriptionList = kPercItemHelp,
    .newSettings = NewPercentileSettings,
    .writeSettings = WriteUnused,
    .readSettings = ReadUnused,
    .settingsDiffer = SettingsDiffer,
    .settingsVersions = {kSettingsVersion, 0},
    .readiness = PercReadiness,
    .optionsDialog = OptionsDialog,
    .changes = {.newVariables = nullptr, .newSettings = nullptr, .toss = nullptr},
    .outputs = nullptr,
    .outputCount = 0,
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = nullptr,
    .descriptionCount = 0,
    .resultsSize = sizeof(PercentileResults),
    .compute = ComputePercentiles,
    .freeResults = FreePercentileResults,
    .writeResults = WriteResultsUnused,
    .readResults = ReadResultsUnused,
    .resync = Resync,
    .viewClass = PercViewClass,
    .setUpVariables = nullptr,
    .variableCallback = UpdatePercentileVariable,
    .viewDisplayCallback = UpdatePercentileViewDisplay,
    .mappedVariable = MappedVariable,
    .mapItemNumber = 0,
};

}  // namespace basicstat_percentiles

extern "C" OMStatus TPercentiles(OMMessage* m) {
  using namespace basicstat_percentiles;
  switch (m->code) {
    case kOMFlatten: return FlattenSettings(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenSettings(OMArgs<UnflattenMessage>(m));
    case kOMChangeNotice:
      return nbplugin::RenameAwareChangeNotice(OMArgs<OMChangeNoticeMessage>(m), PercRenameFlags, nullptr);
    case kAnalysisCheckVariables: return PercCheckVariables(m);
    /* Readiness is the framework's analysis's answer. */
    case kAnalysisReadiness: return OMInheritMessage(m);
    case kAnalysisOutputsOfRequest: return PercOutputsWanted(OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisOutputHelp: return OutputHelp(OMArgs<OutputHelpMessage>(m));
    case kAnalysisChangeKind: return PercChangeKind(m);
    default: return nbplugin::DispatchAnalysis(kPercDesc, m);
  }
}

extern "C" OMStatus TPercentilesResult(OMMessage* m) {
  using namespace basicstat_percentiles;
  switch (m->code) {
    case kOMFlatten: return FlattenResults(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenResults(OMArgs<UnflattenMessage>(m));
    // Answered here so that the notice does not reach the shared dispatch.
    case kOMClassNotice: return kAnalysisNotAnswered;
    default: return nbplugin::DispatchResult(kPercDesc, m);
  }
}

extern "C" OMStatus TPercentilesDisplay(OMMessage* m) {
  using namespace basicstat_percentiles;
  switch (m->code) {
    case kDisplayBuild: return BuildPercentileOutputs(m);
    case kDisplayGraphQuery: return PercentileGraphQuery(m);
    default: {
      // The flag, not the status, tells whether the message was taken; when it is false the
      // returned status is ignored and the shared dispatch answers.
      bool handled = false;
      const OMStatus status = PercentileDisplayExtra(m, &handled);
      return handled ? status : nbplugin::DispatchDisplay(kPercDesc, m);
    }
  }
}
