/*
** TAnalysis (class 49), the base of every analysis class: its dispatcher,
** the answers that need only the representation, the display requests, the
** queued tasks, re-establishing after loading, the class messages that
** create an analysis in a view, and the senders the program and plug-ins
** call. Variable answers live in analysis_vars.cpp, calculation in
** analysis_calc.cpp.
**
** Every answer that reads the data checks it first with
** SetUpCurrentAnalysis and answers -109 when it is not valid; sends inside
** an answer may move the handle, so the record is found again after each.
*/
#include <cstring>

#include "analysis/analysis_classes.h"
#include "analysis_display.h"
#include "analysis_sets.h"
#include "analysis.h"
#include "analysis/analysis_internal.h"
#include "analysis/analysis_stored.h"
#include "busy_signals.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_tasks.h"
#include "view_services.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "string_store.h"
#include "variables.h"

using nbanalysis::Rep;

namespace {

/* A lifecycle notice every object answers with 0. */

/* The base output kinds of 1356 and 1357. */
constexpr SInt16 kBaseOutputKinds = 3;
// Looked up by kind minus one, so the order must agree with the strings of the output kind names
// list, which are fetched by the same kind number.
constexpr UInt32 kBaseOutputIDs[kBaseOutputKinds] = {1, 101, 201};

/* The item list in which a display keeps its view displays: list 3, the
   innards of its tables and graphs (a table's sheet, a graph's plot). */
constexpr UInt16 kViewDisplayList = 3;

bool Valid(OMMessage* m) { return SetUpCurrentAnalysis(m->data, nullptr); }

// The copy is handed over through newData and belongs to the new object from then on; the original
// is left alone.
OMStatus Clone(OMCloneMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  Handle copy = nbanalysis::CloneRep(m.header.data, m.newObject);
  if (copy == nullptr) return memFullErr;
  m.newData = copy;
  return kOMDone;
}

// What the representation holds is tossed before its own block is freed. Data that does not pass
// the check is not freed, but the object's link to it is cleared in both cases.
OMStatus Dispose(OMMessage* m) {
  if (m->data != nullptr && Valid(m)) {
    TossAnalysisRep(m->data);
    DisposeHandle(m->data);
  }
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

OMStatus Validate(OMValidateMessage& m) {
  m.valid = 1;
  return kOMDone;
}

OMStatus DescribeVariableUse(DescribeVariableUseMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  VarUsage usage = Rep(m.header.data)->usage;
  SInt16 at = LocateVarInUsage(m.variable, usage);
  // Positions in a usage start at 1, so anything lower means that this analysis does not use the
  // variable.
  if (at < 1) return kOMNotHandled;
  VarUsageEntry e{};
  GetUsageEntry(usage, at, &e);
  // Adds to the flags already in the message: 2 when the variable appears as nominal, 1 otherwise.
  m.flags |= GetVarAppearance(&e) == kAppearanceNominal ? 2 : 1;
  // A role of 0 or less has no name in the list and gives string index 0.
  m.stringIndex = e.role > 0 ? SSNewStringFromRes(m.store, kAnalysisRoleUseNamesList, e.role) : 0;
  m.extra = 0;
  return kOMDone;
}

OMStatus RoleDescriptions(RoleDescriptionsMessage& m) {
  return nbviews::DefaultRoleDescriptions(&m.count, &m.descriptions);
}

OMStatus RoleSummary(RoleSummaryMessage& m) {
  OMStatus status = nbviews::DefaultRoleSummary(&m.count, &m.entries);
  m.answered = status == kOMDone ? 1 : 0;
  return status;
}

// Lends out the representation's own handle. Invalid data is answered with a null handle and
// kOMDone, unlike most answers here.
OMStatus Parameters(AnalysisParametersMessage& m) {
  m.parameters = Valid(&m.header) ? Rep(m.header.data)->parameters : nullptr;
  return kOMDone;
}

OMStatus SetParameters(AnalysisParametersMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  OMStatus status = OMImChanging(m.header.target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  Handle copy = nullptr;
  // The copy is made before the old parameters are freed, so a memory shortage leaves the old ones
  // in force, and a caller may even pass the handle the analysis already holds.
  if (m.parameters != nullptr && NiceHandToHand(m.parameters, &copy) != noErr) return memFullErr;
  // The record is found again because copying the handle may have moved it.
  Handle old = Rep(m.header.data)->parameters;
  Rep(m.header.data)->parameters = copy;
  if (old != nullptr) DisposeHandle(old);
  return kOMDone;
}

// Decides from the output id alone; the list of ids that comes with the message plays no part in
// the base answer.
OMStatus SpecialOutput(SpecialOutputMessage& m) {
  m.special = m.outputID == kOutputSpecialFirst || m.outputID == kOutputSpecialSecond ? 1 : 0;
  return kOMDone;
}

OMStatus UpdateAllOutputs(UpdateAllOutputsMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  Handle rep = m.header.data;
  for (SInt32 i = 0; i < nbanalysis::ResultCount(rep); ++i) {
    ObjectID result = nbanalysis::Result(rep, i).result;
    if (result != 0) UpdateOutputs(result, m.kind, m.argument, rep);
  }
  return kOMDone;
}

/* 1015 and 1016: the same display build request to every result. */
OMStatus RequestDisplaysOfResults(RequestDisplaysMessage& m, SInt32 code) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  // Only building is announced as a change and can be refused here; removing goes straight to the
  // results.
  if (code == kDisplayBuild) {
    OMStatus status = OMImChanging(m.header.target, kChangeEdit);
    if (status != kOMDone) return status;
  }
  m.added = 0;
  Handle rep = m.header.data;
  for (SInt32 i = 0; i < nbanalysis::ResultCount(rep); ++i) {
    ObjectID result = nbanalysis::Result(rep, i).result;
    if (result == 0) continue;
    DisplayBuildMessage b{};
    b.header.target = result;
    b.header.code = code;
    b.rep = rep;
    b.view = m.view;
    b.count = m.count;
    b.displayTypes = m.displayTypes;
    OMStatus status = OMSendMessage(&b.header);
    // A cancelled build ends the round at once. Results asked earlier keep the displays they were
    // given, and added tells whether there were some.
    if (code == kDisplayBuild && status == kOMCancelled) return kOMCancelled;
    // One result that added a display is enough; later results without one do not clear the flag.
    if (status == kOMDone && b.added) m.added = 1;
  }
  return kOMDone;
}

OMStatus RequestedDisplays(RequestedDisplaysMessage& m) {
  // Cleared before the check, so a caller that disposes of the list after a failure does not meet
  // an old handle.
  m.count = 0;
  m.displayTypes = nullptr;
  if (!Valid(&m.header)) return kAnalysisBadRep;
  return nbanalysis::RequestedDisplays(m.header.data, &m.count, &m.displayTypes);
}

OMStatus RequestCount(RequestCountMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  OMStatus status = OMImChanging(m.header.target, kChangeEdit);
  if (status != kOMDone) return status;
  UpdateDisplayRequests(m.header.data, m.displayType, m.add, m.viewFlag);
  return kOMDone;
}

OMStatus RequestCountOfType(RequestCountOfTypeMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  AnalysisRep* r = Rep(m.header.data);
  Handle counts = r->requests.requestCounts;
  // The type must lie in the counted range and the block must really hold its 4-byte entry: type 3
  // needs at least 12 bytes and reads index 2.
  if (counts == nullptr || m.displayType < 1 || m.displayType > r->requests.displayTypeCount ||
      GetHandleSize(counts) < static_cast<Size>(m.displayType) * 4)
    return kOMNotHandled;
  m.count = reinterpret_cast<SInt32*>(*counts)[m.displayType - 1];
  return kOMDone;
}

OMStatus FreeChangeData(FreeChangeDataMessage& m) {
  if (m.changeData != nullptr) DisposePtr(m.changeData);
  return kOMDone;
}

OMStatus DataSource(DataSourceMessage& m) {
  m.count = 0;
  m.source = 0;
  m.sources = nullptr;
  if (!Valid(&m.header)) return kAnalysisBadRep;
  // Answers only when asked for an analysis as source. The single source goes into the message
  // itself and the list handle stays null.
  if (m.sourceClass != kTAnalysisClass) return kOMNotHandled;
  m.count = 1;
  m.source = m.header.target;
  return kOMDone;
}

OMStatus GetSet(AnalysisSetMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  m.analysisSet = Rep(m.header.data)->analysisSet;
  return kOMDone;
}

// Just stores the id: no change is announced and neither the old nor the new set is told, so the
// sender must keep the sets' own lists in step.
OMStatus SetSet(AnalysisSetMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  Rep(m.header.data)->analysisSet = m.analysisSet;
  return kOMDone;
}

OMStatus Subsets(AnalysisSubsetMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  m.subsetInfo = Rep(m.header.data)->subsetInfo;
  return kOMDone;
}

// The three handles are the representation's own, not copies. The caller must not dispose of them,
// nor keep them past a change of variables or parameters.
OMStatus Info(AnalysisInfoMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  AnalysisRep* r = Rep(m.header.data);
  m.parameters = r->parameters;
  m.usage = r->usage;
  m.subsetInfo = r->subsetInfo;
  return kOMDone;
}

OMStatus ColumnDataSet(ColumnDataSetMessage& m) {
  m.dataSet = 0;
  return kOMDone;
}

OMStatus NumberFormat(NumberFormatMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  Handle rep = m.header.data;
  m.rep = rep;
  for (SInt32 i = 0; i < nbanalysis::ResultCount(rep); ++i) {
    AnalysisResultEntry e = nbanalysis::Result(rep, i);
    // The first result that owns the display answers, and its answer is final. The representation
    // is put into the message beforehand so that the result need not look for it.
    if (e.result != 0 && e.display == m.display) return OMForwardMessage(&m.header, e.result);
  }
  return kOMNotHandled;
}

/* The plug-in's callback takes the display and the view display's innard. */
struct ViewDisplayWalk {
  ObjectID display;
  AnalysisViewDisplayProc proc;
  uintptr_t refCon;
  OMStatus status;
};

OMStatus CallViewDisplayProc(const ADItem* item, uintptr_t refCon) {
  auto* walk = reinterpret_cast<ViewDisplayWalk*>(refCon);
  // Once the callback has failed it is not called again, even if the walk should go on to further
  // items.
  if (walk->status == kOMDone) walk->status = walk->proc(walk->display, item->object, walk->refCon);
  return walk->status;
}

OMStatus ForEachViewDisplay(ForEachViewDisplayMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  Handle rep = m.header.data;
  for (SInt32 i = 0; i < nbanalysis::ResultCount(rep); ++i) {
    ObjectID display = nbanalysis::Result(rep, i).display;
    if (display == 0) continue;
    ViewDisplayWalk walk{display, m.proc, m.refCon, kOMDone};
    DoForEachADItem(display, kViewDisplayList, CallViewDisplayProc, reinterpret_cast<uintptr_t>(&walk));
    // A failure in one display also ends the round over the remaining results and becomes the
    // answer.
    if (walk.status != kOMDone) return walk.status;
  }
  return kOMDone;
}

OMStatus GetCalculationStateAnswer(CalculationStateMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  m.state = Rep(m.header.data)->calculationState;
  return kOMDone;
}

OMStatus ForwardToViewDisplay(const ADItem* item, uintptr_t refCon) {
  auto* original = reinterpret_cast<CalculationStateMessage*>(refCon);
  // Each item gets a fresh copy, so what one writes into the message reaches neither the next item
  // nor the original sender.
  CalculationStateMessage copy = *original;
  return OMForwardMessage(&copy.header, item->object);
}

OMStatus SetCalculationStateAnswer(CalculationStateMessage& m) {
  if (!Valid(&m.header)) return kAnalysisBadRep;
  // Setting the state it already has is no change, so nothing is announced or forwarded.
  if (Rep(m.header.data)->calculationState == m.state) return kOMDone;
  OMStatus status = OMImChanging(m.header.target, kChangeEdit);
  if (status != kOMDone) return status;
  Rep(m.header.data)->calculationState = m.state;
  // The view displays hear of the new state only when it is not 0 and the analysis is not computed
  // yet.
  if (m.state != 0 && Rep(m.header.data)->status != kAnalysisComputed) {
    Handle rep = m.header.data;
    for (SInt32 i = 0; i < nbanalysis::ResultCount(rep); ++i) {
      ObjectID display = nbanalysis::Result(rep, i).display;
      if (display != 0)
        DoForEachADItem(display, kViewDisplayList, ForwardToViewDisplay, reinterpret_cast<uintptr_t>(&m));
    }
  }
  return kOMDone;
}

/* 1023: an analysis no view shows any more leaves its set and goes. */
OMStatus LeaveWhenNotShown(ObjectID analysis) {
  Handle rep = OMGetObjectData(analysis);
  if (!SetUpCurrentAnalysis(rep, nullptr)) return kAnalysisBadRep;
  if (Rep(rep)->requests.viewTotal >= 1) return kOMDone;
  ObjectID set = Rep(rep)->analysisSet;
  // The set must let go of the analysis while it still exists; otherwise the set would keep the id
  // of a disposed object.
  if (set != 0) {
    AnalysisSetObjectMessage m{};
    m.header.target = set;
    m.header.code = kAnalysisSetRemoveAnalysis;
    m.object = analysis;
    OMSendMessage(&m.header);
  }
  ObjectID gone = analysis;
  // The object and its data are gone after this, so callers return the answer without touching the
  // message's data again.
  OMDisposeObject(&gone);
  return kOMDone;
}

OMStatus RunTask(OMRunTaskMessage& m) {
  ObjectID analysis = m.header.target;
  // The same task is waiting on the queue again, so this run is skipped and the later one does the
  // work for both.
  if (IsTaskOnQueue(analysis, m.parameter)) return kOMDone;
  switch (m.parameter) {
    case kAnalysisTaskCalculate: {
      Handle rep = m.header.data;
      if (!Valid(&m.header)) return kAnalysisBadRep;
      // An analysis that no view shows and that is queued to leave its set is not worth computing;
      // the other task will dispose of it.
      if (IsTaskOnQueue(analysis, kAnalysisTaskLeaveUnshown) && Rep(rep)->requests.viewTotal < 1) return kOMDone;
      return OMSendSimpleMsg(analysis, kAnalysisCalculate);
    }
    case kAnalysisTaskLeaveUnshown: return LeaveWhenNotShown(analysis);
    default: return kOMNotHandled;
  }
}

/* 1020: after a document was read with its read flag. */
OMStatus Reestablish(OMMessage* m) {
  if (!Valid(m)) return kAnalysisBadRep;
  ObjectID analysis = m->target;
  Handle rep = m->data;
  // Only an analysis marked while loading is rebuilt, so sending the message to others does no
  // harm.
  if (Rep(rep)->status != kAnalysisToReestablish) return kOMDone;
  // A usage without entries is dropped here, which leaves no copy and skips the step that gives
  // the variables back.
  if (Rep(rep)->usage != nullptr && UsageCount(Rep(rep)->usage) < 1) DisposeVarUsage(&Rep(rep)->usage);
  VarUsage copy = Rep(rep)->usage != nullptr ? CopyVarUsage(Rep(rep)->usage) : nullptr;
  // The copy must exist before the dependencies and the usage are taken down, as it is the only
  // record of the variables afterwards.
  if (Rep(rep)->usage != nullptr && copy == nullptr) return memFullErr;
  VarUsage usage = Rep(rep)->usage;
  for (SInt16 i = 1; i <= UsageCount(usage); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(usage, i, &e);
    // The dependencies go along with the old usage, since the variables are given to the analysis
    // anew from the copy at the end.
    if (e.variable != 0) OMRemoveDependency(e.variable, analysis);
  }
  DisposeVarUsage(&Rep(rep)->usage);
  if (Rep(rep)->subsetInfo != nullptr) DisposeSubsetInfo(&Rep(rep)->subsetInfo);
  OMStatus status = kOMDone;
  // At this point the usage and the subset info are gone, so the results are rebuilt without the
  // old split variables; those come back with the copy.
  if (Rep(rep)->resultsPerCell) {
    status = nbanalysis::RebuildCellResults(analysis);
  } else {
    ChangeKindMessage k{};
    k.header.target = analysis;
    k.header.code = kAnalysisChangeKind;
    k.kind = kUpdateResynchronise;
    OMSendMessage(&k.header);
    // The answer may bring lists of display types. They are not used here, but the sender has to
    // free them.
    if (k.addTypes != nullptr) DisposeHandle(k.addTypes);
    if (k.dropTypes != nullptr) DisposeHandle(k.dropTypes);
    rep = OMGetObjectData(analysis);
    for (SInt32 i = 0; i < nbanalysis::ResultCount(rep); ++i) {
      ObjectID result = nbanalysis::Result(rep, i).result;
      if (result != 0) UpdateOutputs(result, kUpdateResynchronise, 0, rep);
      // A stop skips the remaining outputs only; the variables are still given back below.
      if (StopComputation()) break;
    }
  }
  if (copy != nullptr) {
    OMStatus used = UseTheseVarsAndClone(analysis, copy, 0, 0);
    DisposeVarUsage(&copy);
    // A failure of the rebuild outranks the outcome of giving the variables back.
    if (status == kOMDone) status = used;
  }
  return status;
}

/* ---- Class messages ---- */

OMStatus OutputKindCount(OutputKindCountMessage& m) {
  m.count = kBaseOutputKinds;
  return kOMDone;
}

OMStatus OutputKind(OutputKindMessage& m) {
  m.outputID = 0;
  m.name[0] = 0;
  // Kinds run from 1 to 3. Outside that range the id 0 and the empty name set above go back with
  // the refusal.
  if (m.kind < 1 || m.kind > kBaseOutputKinds) return kOMNotHandled;
  // Kind 3 reads index 2 and gives 201; its name is the third string of the list.
  m.outputID = kBaseOutputIDs[m.kind - 1];
  GetIndString(m.name, kAnalysisOutputKindNamesList, m.kind);
  return kOMDone;
}

// The way out of CreateInView for success and failure: it closes the progress note, disposes of an
// analysis nobody has taken, and turns the status into an alert and an answer.
OMStatus EndCreation(CreateAnalysisInViewMessage& m, ObjectID analysis, bool handedOver, OMStatus status) {
  nbanalysis::IdleNote();
  if (status == kOMDone) return kOMDone;
  // handedOver says that the set has taken the analysis; disposing of it here would leave the set
  // with a dead id.
  if (analysis != 0 && !handedOver && !m.cancelled) OMDisposeObject(&analysis);
  // A stop was the user's own choice, so it ends without an alert.
  if (status == kAnalysisStopped) return kOMCancelled;
  Str255 text;
  GetNKAErrorString(status, text);
  // A status without a text of its own falls back on the general message, so the alert is not
  // empty.
  if (text[0] == 0) GetNKAErrorString(kAnalysisCannotCreate, text);
  // The string carries its length in the first byte, so the characters start one further on.
  nbanalysis::AlertHint(text[0], text + 1);
  return kOMNotHandled;
}

OMStatus CreateInView(CreateAnalysisInViewMessage& m) {
  nbanalysis::Note(kNoteCreatingAnalysis);
  m.endedEarly = m.cancelled = m.stopped = 0;
  // The new analysis starts in the calculation state of its set, so one added to a postponed set
  // does not begin to compute by itself.
  CalculationState state = GetCalculationState(m.analysisSet);
  AnalysisInitRecord init{m.analysisSet, state};
  ObjectID analysis = OMNewObjectWithInitialization(m.analysisClass, OMGetObjectDocument(m.analysisSet),
                                                    reinterpret_cast<uintptr_t>(&init));
  if (analysis == 0) return EndCreation(m, 0, false, kAnalysisCannotCreate);
  UInt8 special = 0;
  if (AdjustParsForSpecialOutput(analysis, m.outputID, m.count, m.outputIDs, &special) != kOMDone)
    return EndCreation(m, analysis, false, kAnalysisCannotCreate);
  // Special outputs set their own parameters, so the options dialog is left out for them.
  if (m.askOptions && !special) {
    OMStatus status = DoAnalysisParametersDialog(analysis, 0, 0, 0);
    if (status == kOMCancelled) m.endedEarly = m.cancelled = 1;
    // A dialog that failed is treated as stopped as well, but only a real cancel sets the two
    // flags for the sender.
    if (status != kOMDone) return EndCreation(m, analysis, false, kAnalysisStopped);
  }
  bool variablesGiven = m.usage != nullptr && UsageCount(m.usage) > 0;
  ObjectID view = ReturnCompanionView(m.analysisSet);
  // Displays are requested before the variables arrive, so that the calculation these may start
  // already has results with displays to fill.
  if (m.count >= 1 && m.outputIDs != nullptr) {
    UInt8 added = 0;
    OMStatus status = RequestOutputs(analysis, view, m.outputID, m.count, m.outputIDs, variablesGiven ? 0 : 1, 0,
                                     &added);
    if (status == kOMCancelled) {
      m.endedEarly = m.cancelled = 1;
      return EndCreation(m, analysis, false, kAnalysisStopped);
    }
    // An analysis that shows nothing would be of no use in the view, so it is given up while the
    // set does not know it yet.
    if (status != kOMDone || !added) return EndCreation(m, analysis, false, kAnalysisNoOutputRequested);
  }
  // From here on the analysis belongs to the set, and the later exits pass true for handedOver.
  TakeNewAnalysis(m.analysisSet, analysis);
  if (variablesGiven) {
    OMStatus status = UseTheseVarsAndClone(analysis, m.usage, 0, 1);
    // Both cases end creation early but keep the analysis; cancelled and stopped let the sender
    // tell them apart.
    if (status == kOMCancelled || status == kAnalysisUserStopped) {
      m.endedEarly = 1;
      m.cancelled = status == kOMCancelled;
      m.stopped = status == kAnalysisUserStopped;
      return EndCreation(m, analysis, true, kAnalysisStopped);
    }
    nbanalysis::ConfigureBrowserFor(view);
  }
  // Other failures of the variables do not undo the creation: the analysis stays in the set.
  return EndCreation(m, analysis, true, kOMDone);
}

}  // namespace

extern "C" {

// Derived analysis classes pass on what they do not answer themselves, so the cases here are the
// defaults they share. Codes not listed go on to the inherited class.
OMStatus TAnalysis(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMTaskRemoved: return kOMDone;
    case kOMCreate:
    // The base makes no data of its own; a concrete class has to answer creation and
    // initialisation.
    case kOMInitializeData: return kOMNotHandled;
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(m));
    case kOMDispose: return Dispose(m);
    case kOMFlatten: return FlattenAnalysisBlock(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenAnalysisBlock(OMArgs<UnflattenMessage>(m));
    case kOMResolveStoredIds: return ResolveAnalysisBlock(OMArgs<ResolveIdentifiersMessage>(m));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(m));
    case kOMRunTask: return RunTask(OMArgs<OMRunTaskMessage>(m));
    case kOMClassNotice: return kOMNotHandled;
    case kAnalysisDescribeVariable: return DescribeVariableUse(OMArgs<DescribeVariableUseMessage>(m));
    case kOMChangeNotice: return nbanalysis::ChangeNotice(OMArgs<OMChangeNoticeMessage>(m));
    case kAnalysisRoleDescriptions: return RoleDescriptions(OMArgs<RoleDescriptionsMessage>(m));
    case kAnalysisCheckVariables: return nbanalysis::CheckVariables(OMArgs<CheckVariablesMessage>(m));
    case kAnalysisAcceptVariables: return nbanalysis::AcceptVariablesAnswer(OMArgs<AcceptVariablesMessage>(m));
    // Ready by default, so Prepare goes on to the access method unless a derived class puts a
    // reason into status.
    case kAnalysisReadiness: OMArgs<ReadinessMessage>(m).status = 0; return kOMDone;
    case kAnalysisGetUsage:
      if (!Valid(m)) return kAnalysisBadRep;
      OMArgs<AnalysisUsageMessage>(m).usage = Rep(m->data)->usage;
      return kOMDone;
    case kAnalysisRejectedVariables: return nbanalysis::RejectedVariables(OMArgs<RejectedVariablesMessage>(m));
    case kAnalysisGetParameters: return Parameters(OMArgs<AnalysisParametersMessage>(m));
    case kAnalysisOptionsDialog: return kOMNotHandled;
    case kAnalysisSetParameters: return SetParameters(OMArgs<AnalysisParametersMessage>(m));
    case kAnalysisSpecialOutput: return SpecialOutput(OMArgs<SpecialOutputMessage>(m));
    case kAnalysisCalculate: return nbanalysis::Calculate(m);
    case kAnalysisTossResults:
      if (!Valid(m)) return kAnalysisBadRep;
      TossAllResults(m->data);
      return kOMDone;
    case kAnalysisUpdateAllOutputs: return UpdateAllOutputs(OMArgs<UpdateAllOutputsMessage>(m));
    case kAnalysisOutputsOfRequest: return kOMNotHandled;
    case kAnalysisRequestDisplays: return RequestDisplaysOfResults(OMArgs<RequestDisplaysMessage>(m), kDisplayBuild);
    case kAnalysisUnrequestDisplays:
      // Shares the code for building; the remove code passed here decides that no change is
      // announced and that a cancel does not end the round.
      return RequestDisplaysOfResults(OMArgs<RequestDisplaysMessage>(m), kDisplayRemove);
    case kAnalysisRequestedDisplays: return RequestedDisplays(OMArgs<RequestedDisplaysMessage>(m));
    case kAnalysisRequestCount: return RequestCount(OMArgs<RequestCountMessage>(m));
    case kAnalysisRequestCountOfType: return RequestCountOfType(OMArgs<RequestCountOfTypeMessage>(m));
    case kAnalysisReestablish: return Reestablish(m);
    case kAnalysisChangeKind: return nbanalysis::ChangeKind(OMArgs<ChangeKindMessage>(m));
    case kAnalysisFreeChangeData: return FreeChangeData(OMArgs<FreeChangeDataMessage>(m));
    case kAnalysisLeaveUnshown: return LeaveWhenNotShown(m->target);
    case kAnalysisDataSource: return DataSource(OMArgs<DataSourceMessage>(m));
    case kAnalysisGetSet: return GetSet(OMArgs<AnalysisSetMessage>(m));
    case kAnalysisSetSet: return SetSet(OMArgs<AnalysisSetMessage>(m));
    case kAnalysisGetSubsetInfo: return Subsets(OMArgs<AnalysisSubsetMessage>(m));
    case kAnalysisGetInfo: return Info(OMArgs<AnalysisInfoMessage>(m));
    case kAnalysisColumnDataSet: return ColumnDataSet(OMArgs<ColumnDataSetMessage>(m));
    // Calculate ignores this answer; the note is an opening for derived classes to prepare
    // themselves.
    case kAnalysisPreCalculationNote: return kOMNotHandled;
    case kAnalysisStatusText: return nbanalysis::StatusText(OMArgs<StatusTextMessage>(m));
    case kAnalysisNumberFormat: return NumberFormat(OMArgs<NumberFormatMessage>(m));
    case kAnalysisForEachViewDisplay: return ForEachViewDisplay(OMArgs<ForEachViewDisplayMessage>(m));
    case kAnalysisGetCalculationState: return GetCalculationStateAnswer(OMArgs<CalculationStateMessage>(m));
    case kAnalysisSetCalculationState: return SetCalculationStateAnswer(OMArgs<CalculationStateMessage>(m));
    case kAnalysisRoleSummary: return RoleSummary(OMArgs<RoleSummaryMessage>(m));
    case kAnalysisHasOutputGroup:
    case kAnalysisHeadingCount:
    case kAnalysisHeading:
    case kAnalysisEntryCount:
    case kAnalysisEntry:
    case kAnalysisOutputHelp:
    case kAnalysisReservedQuery:
      // These queries end here with a refusal and are not passed on to the inherited class.
      return kOMNotHandled;
    case kAnalysisCreateInView: return CreateInView(OMArgs<CreateAnalysisInViewMessage>(m));
    case kAnalysisOutputKindCount: return OutputKindCount(OMArgs<OutputKindCountMessage>(m));
    case kAnalysisOutputKind: return OutputKind(OMArgs<OutputKindMessage>(m));
    default: return OMInheritMessage(m);
  }
}

/* ---- Senders ---- */

VarUsage GetAnalysisVariables(ObjectID analysis) {
  AnalysisUsageMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisGetUsage;
  return OMSendMessage(&m.header) == kOMDone ? m.usage : nullptr;
}

Handle ReturnAnalysisParameters(ObjectID analysis) {
  AnalysisParametersMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisGetParameters;
  return OMSendMessage(&m.header) == kOMDone ? m.parameters : nullptr;
}

// The handle is lent, and a rebuild or toss of the results disposes of it, so it must be fetched
// again after either.
SubsetInfoHandle GetSubsetInfo(ObjectID analysis) {
  AnalysisSubsetMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisGetSubsetInfo;
  return OMSendMessage(&m.header) == kOMDone ? m.subsetInfo : nullptr;
}

OMStatus GetAnalysisInfo(ObjectID analysis, Handle* parameters, VarUsage* usage, SubsetInfoHandle* subsetInfo) {
  AnalysisInfoMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisGetInfo;
  OMStatus status = OMSendMessage(&m.header);
  // The three outputs are written on failure too, as nulls, so callers need not clear them
  // beforehand.
  bool ok = status == kOMDone;
  *parameters = ok ? m.parameters : nullptr;
  *usage = ok ? m.usage : nullptr;
  *subsetInfo = ok ? m.subsetInfo : nullptr;
  return status;
}

ObjectID GetAnalysisSet(ObjectID analysis) {
  AnalysisSetMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisGetSet;
  return OMSendMessage(&m.header) == kOMDone ? m.analysisSet : 0;
}

ObjectID GetAnalysisView(ObjectID analysis) {
  ObjectID set = GetAnalysisSet(analysis);
  return set != 0 ? ReturnCompanionView(set) : 0;
}

ObjectID GetObjectsAnalysis(ObjectID object) {
  UInt16 count = 0;
  ObjectID source = 0;
  Handle list = nullptr;
  GetDisplaySourceList(object, kTAnalysisClass, &count, &source, &list);
  // The list comes with the answer even though only the single source is wanted, and it is freed
  // here.
  if (list != nullptr) DisposeHandle(list);
  // Exactly one source gives an answer. An object that draws on two analyses belongs to neither
  // and gives 0.
  return count == 1 ? source : 0;
}

// Goes back two steps, from the variable to its source and from there to that object's source,
// then asks for the analysis behind it. A missing step gives 0.
ObjectID GetVariablesAnalysis(ObjectID variable) {
  ObjectID source = GetVariablesDataSource(variable);
  if (source == 0) return 0;
  ObjectID further = GetVariablesDataSource(source);
  return further != 0 ? GetObjectsAnalysis(further) : 0;
}

CalculationState GetCalculationState(ObjectID object) {
  CalculationStateMessage m{};
  m.header.target = object;
  m.header.code = kAnalysisGetCalculationState;
  // A failed send looks the same as state 0, which Calculate treats as postponed.
  return OMSendMessage(&m.header) == kOMDone ? m.state : 0;
}

// The answer is dropped, so a caller that must know whether the change was accepted has to read
// the state back.
void SetCalculationState(ObjectID object, CalculationState state, UInt8 spare) {
  CalculationStateMessage m{};
  m.header.target = object;
  m.header.code = kAnalysisSetCalculationState;
  m.state = state;
  m.spare = spare;
  OMSendMessage(&m.header);
}

OMStatus AdjustParsForSpecialOutput(ObjectID analysis, SInt16 outputID, SInt16 count, Handle outputIDs,
                                    UInt8* special) {
  SpecialOutputMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisSpecialOutput;
  m.outputID = outputID;
  m.count = count;
  m.outputIDs = outputIDs;
  OMStatus status = OMSendMessage(&m.header);
  // special is written only on success, so the caller must give it a starting value, as
  // CreateInView does.
  if (status == kOMDone && special != nullptr) *special = m.special;
  return status;
}

}  // extern "C"
