/*
** TBoxPlotComp and TBoxPlotCompResult, the box plot's analysis and result
** classes: no settings and no options, the catalogue and outputs, the
** reactions to new variables (the change record that says which titles
** and labels to renew, and the legend variable that follows the split
** variables) and to removal, and the stored results.
*/
#include <cstring>

#include "analysis.h"
#include "analysis_display.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/common/output_requests.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"
#include "plugins/graph/graph_boxplot.h"
#include "result_variables.h"
#include "variable_usage.h"

namespace graph_boxplot {

using namespace nbplugin;

namespace {

// These constants feed both Initialise and kBoxDesc, so a record set up here and the descriptor's
// account of it agree.
constexpr AnalysisStatus kInitialStatus = 425;
constexpr UInt16 kPrivateBytes = 1;
constexpr SInt16 kDisplaySlots = 1;
constexpr UInt32 kTextType = 5;

/* ---- Creation: no settings block ---- */

OMStatus Initialise(ObjectID analysis, Handle rep, const AnalysisInitRecord* init) {
  // The record must be laid out by InitAnalysisRep before its status can be set; on failure the
  // record is left alone and the error goes back to the caller. A null init is passed when the
  // data is initialised again without a creation message.
  const OMStatus status = InitAnalysisRep(rep, analysis, OMLookupClassName(kBoxShell.resultCode),
                                          OMLookupClassName(kBoxShell.displayCode), kPrivateBytes, 0, 0,
                                          kDisplaySlots, init);
  if (status != kOMDone) return status;
  RepOf(rep)->status = kInitialStatus;
  return kOMDone;
}

OMStatus Create(OMCreateMessage& m) { return CreateAnalysisRep(m, Initialise); }

/* The skeleton's settings hooks: the box plot has none. */
Handle NoSettings() { return nullptr; }
void WriteNothing(BlockWriter&, Handle) {}
Handle ReadNothing(BlockReader&, UInt32) { return nullptr; }
// With no settings block there is nothing to compare, so a settings comparison can never report a
// change.
Boolean NeverDiffer(Handle, Handle) { return false; }
// One continuous variable is enough; grouping and split variables are optional and are not
// checked.
AnalysisStatus BoxReadiness(Handle rep) {
  return CountUsage(RepOf(rep)->usage, kRoleContinuous) > 0 ? 0 : kAnalysisNeedsVariables;
}

/* ---- Outputs ---- */

OMStatus OutputsWanted(OutputsOfRequestMessage& m) {
  const SInt16 kind = m.outputID;
  // The kind is captured by value and each requested id is mapped with it. Any display type other
  // than the box display becomes 0, so no other graph type is offered.
  return AnswerOutputTypes(m, [kind](UInt32 id) {
    const SInt16 type = GraphDisplayTypeOfOutput(kBoxShell, kind, id, 1);
    return type == kBoxDisplay ? type : SInt16(0);
  });
}

// The numbers 53050 and 5050 appear again in kDescriptions, paired with the same output kinds;
// change them in both places.
const CatalogueEntry kOrdinaryOutputs[] = {{0, 53050, kBoxOutputNames, 1, 1}};
const CatalogueEntry kSecondOutputs[] = {{0, 5050, kBoxOutputNames, 1, 1}};
const CatalogueKind kCatalogue[] = {
    {kOutputOrdinary, 0, nullptr, 1, kOrdinaryOutputs},
    {kOutputSpecialSecond, 0, nullptr, 1, kSecondOutputs},
};
const OutputDescription kDescriptions[] = {
    {kOutputOrdinary, 53050, kBoxHelp, 1},
    {kOutputSpecialSecond, 5050, kBoxHelp, 1},
};

/* ---- Changes (1021) ---- */

OMStatus BoxNewVariables(Handle rep, ChangeKindMessage& m) {
  // Compares the variable counts per role before and after the change. A message without an
  // argument counts as no new usage and no replacement.
  VarUsage now = RepOf(rep)->usage;
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  const SInt16 old1 = CountUsage(now, kRoleContinuous), old2 = CountUsage(now, kRoleNominal),
               old8 = CountUsage(now, kRoleSplit);
  const SInt16 new1 = GetNewUsageCount(now, next, replace, kRoleContinuous);
  const SInt16 new2 = GetNewUsageCount(now, next, replace, kRoleNominal);
  const SInt16 new8 = GetNewUsageCount(now, next, replace, kRoleSplit);
  BoxVarChange record{};
  record.splitPresenceChanged = (old8 > 0) != (new8 > 0);
  record.splitPresent = new8 > 0;
  // True when the state "exactly one variable, with groups" is entered or left. Going from 2
  // variables and 1 grouping variable to 1 and 1 sets it although groupCountChanged stays false.
  record.oneVariableWithGroupsChanged = (old1 == 1 && old2 > 0) != (new1 == 1 && new2 > 0);
  record.groupCountChanged = old2 != new2;
  record.splitCountChanged = old8 != new8;
  // Only gaining the first split variable or losing the last one matters to the legend; going from
  // 1 to 2 does not. The record's address travels as an integer that Resync casts back, and it is
  // valid only until this function returns.
  if (record.splitPresenceChanged)
    for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
      // The result array is reached through the handle again on each turn, because the
      // synchronising call may create or dispose of objects and so move the block.
      const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
      if (result != 0) SyncResultForNewVars(result, rep, reinterpret_cast<uintptr_t>(&record));
    }
  m.changeData = nullptr;
  m.updateOutputs = 0;
  // splitPresenceChanged needs no test here: if presence differs, the split counts differ too.
  if (record.oneVariableWithGroupsChanged || record.groupCountChanged || record.splitCountChanged) {
    // The record is on the stack, so the message gets a heap copy that outlives this call. If the
    // copy cannot be allocated, changeData is null while updateOutputs is still 1, so a reader of
    // the record must accept null.
    Ptr copy = NiceNewPtr(sizeof record);
    if (copy != nullptr) std::memcpy(copy, &record, sizeof record);
    m.changeData = copy;
    m.updateOutputs = 1;
  }
  m.addCount = 0;
  m.addTypes = nullptr;
  return kOMDone;
}

// Removes the box display from each result that has a display object; results whose display is 0
// are skipped.
OMStatus BoxRemoval(Handle rep, ChangeKindMessage&) {
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    const ObjectID display = AnalysisRepResults(RepOf(rep))[i].display;
    if (display != 0) DisposeOneADItem(display, kBoxDisplay, 1, kADViewDisplays);
  }
  return kOMDone;
}

OMStatus ChangeKind(OMMessage* msg) {
  ChangeKindMessage& m = OMArgs<ChangeKindMessage>(msg);
  // Other kinds are declined before the message is touched. The output fields are then cleared
  // because BoxNewVariables sets the add fields but never the drop fields, which would otherwise
  // keep whatever the sender left there.
  if (m.kind != kUpdateNewVariables && m.kind != kUpdateResynchronise) return kAnalysisNotAnswered;
  if (!ValidRep(msg->data)) return kAnalysisNotAnswered;
  m.changeData = nullptr;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  return HandleChangeKind(msg->data, m, ChangeReactions{BoxNewVariables, nullptr, BoxRemoval});
}

/* ---- Result ---- */

ObjectID DisplayOfResult(Handle resultData) {
  return reinterpret_cast<const AnalysisResultData*>(*resultData)->display;
}

/* 1058 kind 2: the legend variable follows the split variables. */
void FollowSplit(Handle resultData, const BoxVarChange& change) {
  // Looking up the existing legend item first makes this repeatable: a second call with the split
  // still present adds no duplicate, and one with it absent and no legend does nothing.
  if (!change.splitPresenceChanged) return;
  const ObjectID display = DisplayOfResult(resultData);
  if (display == 0) return;
  const ObjectID legend = ReturnADItemID(display, kBoxLegendItem, 1, kADResultVariables);
  if (change.splitPresent && legend == 0) {
    Str255 name;
    BoxLegendName(name);
    const ObjectID made = CreateResultVariable(kTextType, display, name, 0);
    if (made == 0) return;
    const ObjectID plot = ReturnADItemID(display, kBoxDisplay, 1, kADViewDisplays);
    // The legend variable is made dependent on the plot only if the display already holds one; it
    // is added to the display either way.
    if (plot != 0) OMMakeDependent(made, plot);
    const ADItem item{made, kBoxLegendItem, 1, 0};
    // Stored under the same item type and number 1 that the lookup and the disposal above use; a
    // different number would leave the variable unfindable.
    InsertADItem(display, kADResultVariables, &item);
  } else if (!change.splitPresent && legend != 0) {
    DisposeOneADItem(display, kBoxLegendItem, 1, kADResultVariables);
  }
}

OMStatus Resync(Handle resultData, UInt32 kind, uintptr_t argument, Handle rep) {
  if (kind == kUpdateNewVariables) {
    // The argument must be the address of a live BoxVarChange, as BoxNewVariables passes it; 0
    // means there is nothing to follow.
    if (argument != 0) FollowSplit(resultData, *reinterpret_cast<const BoxVarChange*>(argument));
    return kOMDone;
  }
  if (kind == kUpdateNewParameters) return kAnalysisNotAnswered;
  if (kind != kUpdateAfterCalculation) return kOMDone;
  const ObjectID display = DisplayOfResult(resultData);
  Handle results = reinterpret_cast<const AnalysisResultData*>(*resultData)->results;
  if (display == 0 || results == nullptr) return kOMDone;
  // The result's handle is lent to the analysis record while the member variables are made, then
  // the former value is put back. A return between the two assignments would leave the record
  // holding a handle that belongs to the result.
  Handle lent = RepOf(rep)->lentResults;
  RepOf(rep)->lentResults = results;
  BoxMemberVariables(display, OMGetObjectData(display), results);
  RepOf(rep)->lentResults = lent;
  return kOMDone;
}

OMStatus FlattenResults(FlattenMessage& m) {
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  // The parent writes its part first and the box plot block follows; UnflattenResults reads in the
  // same order, so the two must change together.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  return FlattenBoxPlotResults(reinterpret_cast<const AnalysisResultData*>(*data)->results, m.header.target,
                               m.stream, m.mode);
}

OMStatus UnflattenResults(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  // The data handle is fetched and checked only after the parent has run. The results are attached
  // once they have been read completely; on failure the half-made result goes to DropUnmadeResult
  // along with the status.
  Handle data = m.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  Handle results = nullptr;
  status = UnflattenBoxPlotResults(&results, m.stream);
  if (status != kOMDone) return DropUnmadeResult(m, status);
  reinterpret_cast<AnalysisResultData*>(*data)->results = results;
  return kOMDone;
}

OMStatus ResolveReferences(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone || !ValidResult(m->data)) return status;
  Handle results = reinterpret_cast<const AnalysisResultData*>(*m->data)->results;
  // Only the split subset information is passed on for resolving, and a result without it is
  // already complete.
  if (results != nullptr && BoxResultsOf(results)->groupInfo != nullptr)
    return SubsetInfoResolveReferences(BoxResultsOf(results)->groupInfo);
  return kOMDone;
}

// These two only fill the descriptor's slots: TBoxPlotCompResult handles flattening and
// unflattening itself before DispatchResult is reached.
void WriteResultsUnused(BlockWriter&, Handle) {}
Handle ReadResultsUnused(BlockReader&, ExtFormat) { return nullptr; }
ClassID BoxViewClass(SInt16) { return kBoxShell.plotClasses[0]; }

}  // namespace

// The extern is needed because a const at namespace scope otherwise has internal linkage.
// resultsSize covers only the fixed part; the cells follow it in the same block, as
// BoxPlotResultsSize reckons.
extern const AnalysisClassDesc kBoxDesc = {
    .analysisCode = kBoxShell.analysisCode,
    .resultCode = kBoxShell.resultCode,
    .displayCode = kBoxShell.displayCode,
    .nameID = kBoxShell.nameID,
    .privateSize = kPrivateBytes,
    .countRowsPerCell = 0,
    .resultsPerCell = 0,
    .displayTypeCount = kDisplaySlots,
    .initialStatus = kInitialStatus,
    .rolesAlike = 0,
    .itemDescriptionList = kBoxShell.itemDescriptions,
    .newSettings = NoSettings,
    .writeSettings = WriteNothing,
    .readSettings = ReadNothing,
    .settingsDiffer = NeverDiffer,
    .settingsVersions = {0, 0},
    .readiness = BoxReadiness,
    .optionsDialog = nullptr,
    .changes = {.newVariables = BoxNewVariables, .newSettings = nullptr, .toss = BoxRemoval},
    .outputs = nullptr,
    .outputCount = 0,
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = kDescriptions,
    .descriptionCount = SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    .resultsSize = sizeof(BoxPlotResults),
    .compute = ComputeBoxPlot,
    .freeResults = FreeBoxPlotResults,
    .writeResults = WriteResultsUnused,
    .readResults = ReadResultsUnused,
    .resync = Resync,
    .viewClass = BoxViewClass,
    .setUpVariables = nullptr,
    .variableCallback = BoxVariableCallback,
    .viewDisplayCallback = BoxPlotCallback,
    .mappedVariable = nullptr,
    .mapItemNumber = 0,
};

// Messages the box plot treats specially are taken here and the rest go to the shared dispatcher
// with kBoxDesc. A case added here therefore overrides the descriptor's hook for that message.
OMStatus TBoxPlotComp(OMMessage* m) {
  switch (m->code) {
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(m));
    case kOMInitializeData:
      if (!ValidRep(m->data)) return kAnalysisNotAnswered;
      return Initialise(m->target, m->data, nullptr);
    /* No settings block: the analysis's stored form is its parent's. */
    case kOMFlatten:
    case kOMUnflatten:
    case kAnalysisCheckVariables:
    case kAnalysisReadiness:
    case kAnalysisRoleSummary: return OMInheritMessage(m);
    // There are no options or parameters to set, so these are declined outright instead of
    // reaching the dispatcher.
    case kAnalysisOptionsDialog:
    case kAnalysisSetParameters:
    case kAnalysisReservedQuery: return kAnalysisNotAnswered;
    case kAnalysisSpecialOutput: OMArgs<SpecialOutputMessage>(m).special = 1; return kOMDone;
    case kAnalysisOutputsOfRequest: return OutputsWanted(OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisChangeKind: return ChangeKind(m);
    default: return DispatchAnalysis(kBoxDesc, m);
  }
}

OMStatus TBoxPlotCompResult(OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return FlattenResults(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenResults(OMArgs<UnflattenMessage>(m));
    case kOMResolveStoredIds: return ResolveReferences(m);
    // Declined here, so neither the parent nor the shared dispatcher sees this notice.
    case kOMClassNotice: return kAnalysisNotAnswered;
    default: return DispatchResult(kBoxDesc, m);
  }
}

OMStatus TBoxPlotCompDisplay(OMMessage* m) {
  switch (m->code) {
    case kDisplayBuild: return BuildBoxPlot(m);
    // Both mapping messages share one handler, which receives the whole message and can tell them
    // apart by its code.
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return BoxMapSpecs(m);
    default: return DispatchDisplay(kBoxDesc, m);
  }
}

}  // namespace graph_boxplot
