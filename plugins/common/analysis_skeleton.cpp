/*
** The shared answers of the analysis, result and display classes. Every
** handler validates the object's data handle before it touches a field
** (3 when the framework rejects it); a handler that reads or writes a
** stored block, computes or builds runs in its own fail context, so a
** failure deep inside frees what the handler made and comes back here as
** a status.
*/
#include "plugins/common/analysis_skeleton.h"

#include <algorithm>
#include <cstring>

#include "busy_signals.h"
#include "data_access.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/common/object_blocks.h"
#include "plugins/common/output_requests.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"
#include "plugins/common/signalled_exit.h"
#include "string_store.h"
#include "variable_usage.h"

namespace nbplugin {

namespace {

// Answers the messages of the analysis, result and display classes from one descriptor, whose
// codes, tables and callbacks hold what differs between plug-ins. The three dispatchers at the end
// switch on the message code, recast the message and call a handler above; codes they do not list
// go to the parent class. The analysis's rep carries the settings, while the result keeps the
// computed values and lends them to the rep during a computation. The display builds its view
// displays by type and maps variable specs to result variables. Compute and Build keep their
// working handles in a context outside the fail context's body, so the handles can still be
// reached after a failure.
constexpr SInt16 kNameItem = 1;
constexpr UInt32 kNoAppearanceNominal = 1;
/* The roles' names (STR# 7707) tell role 2 as role 1. */
constexpr SInt16 kRoleNamedAsFirst = 2;
constexpr Size kBuildSlotBytes = 30;
/* The default item list of 1939/1940: body, row and column header. */
constexpr SInt16 kDefaultSpecs[] = {kVarSpecTableBody, kVarSpecRowHeader, kVarSpecColumnHeader};
constexpr UInt32 kMappedAppearance = 4;
constexpr OMStatus kBuildStopped = 5;

// Status texts are read from the list at this base; the analysis's own name is item 1 of the list
// after it.
SInt16 Base(const AnalysisClassDesc& d) { return ResourceBase(d.nameID); }

/* ---- Analysis ---- */

OMStatus InitialiseAnalysis(const AnalysisClassDesc& d, ObjectID analysis, Handle rep,
                            const AnalysisInitRecord* init) {
  OMStatus status = InitAnalysisRep(rep, analysis, OMLookupClassName(d.resultCode), OMLookupClassName(d.displayCode),
                                    d.privateSize, d.countRowsPerCell, d.resultsPerCell, d.displayTypeCount, init);
  if (status != kOMDone) return status;
  // The settings come after the rep's own fields, so a failure here leaves an initialised rep for
  // CreateAnalysisRep to toss.
  Handle settings = d.newSettings();
  if (settings == nullptr) return memFullErr;
  RepOf(rep)->parameters = settings;
  RepOf(rep)->status = d.initialStatus;
  return kOMDone;
}

// The descriptor can be captured by reference because CreateAnalysisRep runs the initialiser
// before it returns.
OMStatus Create(const AnalysisClassDesc& d, OMCreateMessage& m) {
  return CreateAnalysisRep(m, [&d](ObjectID analysis, Handle rep, const AnalysisInitRecord* init) {
    return InitialiseAnalysis(d, analysis, rep, init);
  });
}

// Runs the same set-up as creation on a rep that already exists, without an init record.
OMStatus InitialiseData(const AnalysisClassDesc& d, OMMessage* m) {
  if (!ValidRep(m->data)) return kAnalysisNotAnswered;
  return InitialiseAnalysis(d, m->target, m->data, nullptr);
}

OMStatus FlattenSettings(const AnalysisClassDesc& d, FlattenMessage& m) {
  Handle rep = m.header.data;
  return FlattenAfterParent(m, ValidRep(rep), kAnalysisNotAnswered, 0, [&](BlockWriter& w, FailContext&) {
    // The first listed version is the one written; it precedes the settings because the reader
    // needs it to choose how to read them.
    w.U32(d.settingsVersions[0]);
    d.writeSettings(w, RepOf(rep)->parameters);
  });
}

OMStatus UnflattenSettings(const AnalysisClassDesc& d, UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  // The parent's unflatten supplies the rep, so the handle is taken only after the inherited call
  // has succeeded.
  Handle rep = m.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  FailContext context;
  // Declared outside the fail context so that the handle outlives it; the rep keeps its old
  // parameters until the whole block has been read.
  Handle settings = nullptr;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    const UInt32 version = r.Version(d.settingsVersions, 2);
    settings = d.readSettings(r, version);
    if (settings == nullptr) FailWithStatus(context, memFullErr);
  });
  // The parent has already made the rep, so a failure in this block must free it too; the
  // message's data is nil afterwards.
  if (status != kOMDone) return DropUnmadeAnalysis(m, status);
  DisposeAndClear(&RepOf(rep)->parameters);
  RepOf(rep)->parameters = settings;
  return kOMDone;
}

OMStatus DescribeVariable(const AnalysisClassDesc& d, DescribeVariableUseMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  VarUsage usage = RepOf(rep)->usage;
  // Usage entries are numbered from 1, so a missing usage is given index 0 and falls out at the
  // test below.
  const SInt16 index = usage == nullptr ? 0 : LocateVarInUsage(m.variable, usage);
  VarUsageEntry e{};
  if (index < 1 || !GetUsageEntry(usage, index, &e)) return kAnalysisNotAnswered;
  // The bit is added to whatever flags the message already has: 2 for the nominal case, 1 for any
  // other appearance.
  m.flags |= GetVarAppearanceFromUsage(usage, index) == kNoAppearanceNominal ? 2 : 1;
  const SInt16 role = e.role == kRoleNamedAsFirst ? 1 : e.role;
  // Both texts are made in the message's string store and answered as indexes into it, not as
  // text.
  m.stringIndex = SSNewStringFromRes(m.store, kAnalysisRoleUseNamesList, role);
  m.extra = SSNewStringFromRes(m.store, SInt16(Base(d) + 1), kNameItem);
  return kOMDone;
}

OMStatus Readiness(const AnalysisClassDesc& d, ReadinessMessage& m) {
  if (!ValidRep(m.header.data)) return kAnalysisNotAnswered;
  m.status = d.readiness(m.header.data);
  return kOMDone;
}

OMStatus OptionsDialog(const AnalysisClassDesc& d, OptionsDialogMessage& m) {
  // Without a dialog of its own the analysis leaves the message to its parent, before the rep is
  // even checked.
  if (d.optionsDialog == nullptr) return OMInheritMessage(&m.header);
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  if (!d.optionsDialog(rep, m.parameters)) {
    // On cancel the edited parameters are freed and set to nil, so the caller is not left holding
    // a stale handle.
    DisposeAndClear(&m.parameters);
    return kAnalysisCancelled;
  }
  // Only the comparison is made here; the rep keeps its own parameters and the edited ones stay in
  // the message.
  m.changed = d.settingsDiffer(m.parameters, RepOf(rep)->parameters) ? 1 : 0;
  return kOMDone;
}

OMStatus OutputsWanted(const AnalysisClassDesc& d, OutputsOfRequestMessage& m) {
  const SInt16 kind = m.outputID;
  // Looks up the display type for one output id under the requested kind; the first matching row
  // wins and 0 means that no row matches.
  return AnswerOutputTypes(m, [&d, kind](UInt32 id) {
    for (SInt32 k = 0; k < d.outputCount; ++k)
      if (d.outputs[k].kind == kind && d.outputs[k].outputID == id) return d.outputs[k].displayType;
    return SInt16(0);
  });
}

const CatalogueKind* KindOf(const AnalysisClassDesc& d, SInt16 kind) {
  for (SInt32 i = 0; i < d.catalogueKindCount; ++i)
    if (d.catalogue[i].kind == kind) return &d.catalogue[i];
  return nullptr;
}

OMStatus CatalogueCount(const AnalysisClassDesc& d, OutputItemCountMessage& m, bool groups) {
  // A kind that is absent from the catalogue is not answered at all, which differs from a listed
  // kind whose count is 0.
  const CatalogueKind* k = KindOf(d, m.outputID);
  if (k == nullptr) return kAnalysisNotAnswered;
  m.count = groups ? k->groupCount : k->outputCount;
  return kOMDone;
}

OMStatus CatalogueItem(const AnalysisClassDesc& d, OutputItemMessage& m, bool groups) {
  const CatalogueKind* k = KindOf(d, m.outputID);
  if (k == nullptr) return kAnalysisNotAnswered;
  const SInt16 count = groups ? k->groupCount : k->outputCount;
  const CatalogueEntry* entries = groups ? k->groups : k->outputs;
  /* Any index below 2 names the first entry. */
  const SInt32 i = m.index < 2 ? 0 : m.index - 1;
  // Index 3 becomes position 2; with three entries, index 4 becomes position 3 and is out of
  // range. AnswerNotHandled returns false, so such an index ends as not answered.
  if (count < 1 || i >= count) return AnswerNotHandled(m.outputID, m.index, &m) ? kOMDone : kAnalysisNotAnswered;
  const CatalogueEntry& e = entries[i];
  m.parentKey = e.parent;
  m.key = e.outputID;
  GetIndString(m.name, e.nameList, e.nameItem);
  m.selectable = e.flag;
  return kOMDone;
}

OMStatus OutputHelp(const AnalysisClassDesc& d, OutputHelpMessage& m) {
  for (SInt32 i = 0; i < d.descriptionCount; ++i) {
    const OutputDescription& o = d.descriptions[i];
    if (o.kind == m.outputID && o.outputID == m.key) {
      m.listID = o.list;
      m.item = o.item;
      return kOMDone;
    }
  }
  // List and item are zeroed when nothing matches, so the message does not keep values from an
  // earlier question.
  m.listID = 0;
  m.item = 0;
  return kAnalysisNotAnswered;
}

OMStatus RoleSummary(const AnalysisClassDesc& d, RoleSummaryMessage& m) {
  // The parent fills in the role entries first; the code below only adjusts what it left.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || !d.rolesAlike || m.entries == nullptr || *m.entries == nullptr) return status;
  // Both the count and the handle's real size must cover two entries before the second is touched.
  // With roles alike, it then shows the first one's key letter.
  if (m.count >= 2 && GetHandleSize(m.entries) >= Size(2 * sizeof(RoleKeyEntry))) {
    auto* e = reinterpret_cast<RoleKeyEntry*>(*m.entries);
    e[1].keyLetter = e[0].keyLetter;
  }
  return status;
}

/* ---- Result ---- */

void FreeResultsHandle(const AnalysisClassDesc& d, Handle* results) {
  if (*results == nullptr) return;
  // The callback frees what the results hold and needs the handle still intact, so it runs before
  // the handle itself is disposed of.
  if (d.freeResults != nullptr) d.freeResults(*results);
  DisposeAndClear(results);
}

OMStatus DisposeResult(const AnalysisClassDesc& d, OMMessage* m) {
  if (!ValidResult(m->data)) return kAnalysisNotAnswered;
  Handle results = ResultOf(m->data)->results;
  // Only the contents are freed here, and before the parent runs; the handle itself stays in the
  // result when the message is passed on.
  if (results != nullptr && d.freeResults != nullptr) d.freeResults(results);
  return OMInheritMessage(m);
}

OMStatus FlattenResults(const AnalysisClassDesc& d, FlattenMessage& m) {
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(m.stream, context, m.header.target);
    // UnflattenResults reads in this same order: version, number format, presence byte, then the
    // values if the byte is 1.
    w.U32(kPluginBlockVersion);
    w.I32(kStoredDoubleFormat);
    /* The block is always there, so a reader knows where it ends; the
       values only when the framework keeps results in this kind of
       stream. */
    Handle results = ResultOf(data)->results;
    const UInt8 present = results != nullptr && AnalysisResultsShouldFlatten(m.mode) ? 1 : 0;
    w.U8(present);
    if (present) d.writeResults(w, results);
  });
}

OMStatus UnflattenResults(const AnalysisClassDesc& d, UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle data = m.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  FailContext context;
  Handle results = nullptr;
  // Tells two failures with the same status apart: an unknown version tag, where the result is
  // dropped, and a bad value met after the tag, where the result is kept without its values.
  bool tagRead = false;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context, m.header.target);
    r.Version({kPluginBlockVersion});
    tagRead = true;
    const ExtFormat format = r.I32();
    const UInt8 present = r.U8();
    if (present) {
      results = d.readResults(r, format);
      if (results == nullptr) FailWithStatus(context, memFullErr);
    }
  });
  // Either field set means that the stored values are not wanted. They are still read in full
  // above, so that the stream ends up past the block.
  const bool discard = m.merge != 0 || m.spare != 0;
  if (status == kAnalysisBadVersion && tagRead) {
    /* A damaged results block is dropped: the result reads as having no
       results and computes again. */
    ResultOf(data)->status = kAnalysisNoResults;
    return kOMDone;
  }
  // The parent has already made the result, so any other failure must take it apart as well.
  if (status != kOMDone) return DropUnmadeResult(m, status);
  if (discard || results == nullptr) {
    FreeResultsHandle(d, &results);
    // A block that simply held no values leaves the status as the parent read it; only a discard
    // resets it.
    if (discard) ResultOf(data)->status = kAnalysisNoResults;
    return kOMDone;
  }
  ResultOf(data)->results = results;
  return kOMDone;
}

OMStatus TossResults(const AnalysisClassDesc& d, OMMessage* m) {
  Handle data = m->data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  // With nothing to toss the object is not announced as changing.
  if (ResultOf(data)->results == nullptr) return kOMDone;
  // The change is announced before anything is freed, so a refusal leaves the result as it was.
  OMStatus status = OMImChanging(m->target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  Handle results = ResultOf(data)->results;
  FreeResultsHandle(d, &results);
  ResultOf(data)->results = nullptr;
  ResultOf(data)->status = kAnalysisNoResults;
  return kOMDone;
}

OMStatus Compute(const AnalysisClassDesc& d, ResultComputeMessage& m) {
  OMStatus status = BeginResultCompute(m);
  if (status != kOMDone) return status;
  Handle data = m.header.data;
  Handle rep = m.rep;
  // Kept outside the fail context's body, so that c.results can be handed back below even when the
  // computation breaks off.
  ComputeContext c{};
  c.desc = &d;
  c.rep = rep;
  c.privateData = ResultOf(data)->privateData;
  c.results = ResultOf(data)->results;
  /* The results are lent to the rep for the computation. */
  ResultOf(data)->results = nullptr;
  RepOf(rep)->lentResults = c.results;
  status = RunInFailContext(c.fail, [&] {
    SetAnalysisNote(kAnalysisNotesList, kNoteComputing);
    // The private data is reused between computations, so it is zeroed to keep values of the last
    // run out of this one.
    if (c.privateData != nullptr) std::memset(*c.privateData, 0, size_t(GetHandleSize(c.privateData)));
    // Results left from an earlier run are passed on as they are; a cleared handle is made only
    // when there is none, and madeResults tells the computation which case it has.
    if (c.results == nullptr) {
      c.results = NiceNewHandleClear(d.resultsSize);
      if (c.results == nullptr) FailComputation(c, kAnalysisNoMemory);
      c.madeResults = true;
      RepOf(rep)->lentResults = c.results;
    }
    d.compute(c);
  });
  // The result takes its handle back however the run ended. After FailComputation this is nil,
  // because the values were freed there.
  ResultOf(data)->results = c.results;
  ResultOf(data)->status = status;
  // A failed run may have freed the handle this still points to, so the loan must end before the
  // rep is used again.
  RepOf(rep)->lentResults = nullptr;
  // A failed computation is reported here and in the result's status, while the message itself is
  // still answered as done unless the user stopped it.
  m.status = status;
  /* A user stop is the framework's cue to stop the other results. */
  return status == kAnalysisStopped ? kAnalysisStopped : kOMDone;
}

OMStatus Resync(const AnalysisClassDesc& d, ResultResynchroniseMessage& m) {
  // An analysis without this callback has nothing to bring into step, so the message counts as
  // done.
  if (d.resync == nullptr) return kOMDone;
  if (!ValidResult(m.header.data)) return kAnalysisNotAnswered;
  return d.resync(m.header.data, m.kind, m.argument, m.rep);
}

/* ---- Display ---- */

void DisposeBuildHandles(BuildContext& c) {
  DisposeVarUsage(&c.usage);
  DisposeAndClear(&c.slots);
  DisposeAndClear(&c.pending);
}

ClassID ViewClassOf(const AnalysisClassDesc& d, SInt16 type) {
  return d.viewClass == nullptr ? kTableViewClass : d.viewClass(type);
}

void BuildOne(BuildContext& c, SInt16 type) {
  const AnalysisClassDesc& d = *c.desc;
  // Checked before each type, so a stop takes effect between displays; EndDisplayBuild frees the
  // working handles on the way out.
  if (StopComputation()) EndDisplayBuild(c, kBuildStopped);
  // A type that already has a view display is skipped, so asking for it again adds no second one.
  if (ADGetItemID(c.displayData, kADViewDisplays, UInt16(type), 1, nullptr, 0) != 0) return;
  // The change is announced once per build, at the first type that has no display yet; a build
  // that finds them all present announces nothing.
  if (!c.announced) {
    OMImChanging(c.request.analysisDisplay, kChangeSavedOnly);
    c.announced = true;
  }
  c.request.itemType = type;
  c.request.innardClass = ViewClassOf(d, type);
  // The running count goes into the request and is read back after the call, because a new display
  // may be put in the pending list instead of being inserted at once.
  c.request.pendingCount3 = c.pendingCount;
  // The callback can decline a type by returning false, and the build goes on with the next one.
  if (d.setUpVariables != nullptr && !d.setUpVariables(c, type)) return;
  const ObjectID viewDisplay = CreateViewDisplay(&c.request);
  if (viewDisplay == 0) return;
  c.pendingCount = c.request.pendingCount3;
  UpdateDisplayRequests(c.rep, type, 1, 1);
  ADUpdateContext u{c.displayData, c.rep, UInt16(c.status), kUpdateBuild, 0};
  // Usage entries count from 1. The loop is skipped when there is no usage.
  for (SInt16 i = 1; c.usage != nullptr && i <= UsageCount(c.usage); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(c.usage, i, &e) || d.variableCallback == nullptr) continue;
    UInt16 t = 0, n = 0, list = 0;
    // A variable that the display does not list among its result variables is passed over, since
    // there would be no type and number to give the callback.
    if (ADIdentifyItem(c.displayData, kADResultVariables, e.variable, &t, &n, &list) != kOMDone) continue;
    const ADItem item{e.variable, SInt16(t), SInt16(n), 0};
    d.variableCallback(&item, &u);
  }
  if (d.viewDisplayCallback != nullptr) {
    const ADItem item{viewDisplay, type, 1, 0};
    d.viewDisplayCallback(&item, &u);
  }
}

OMStatus Build(const AnalysisClassDesc& d, DisplayBuildMessage& m) {
  BuildContext c{};
  c.desc = &d;
  c.displayData = m.header.data;
  c.rep = m.rep;
  c.status = m.status;
  OMStatus status = RunInFailContext(c.fail, [&] {
    SignalStart();
    // Set only after the signal has started, because EndDisplayBuild passes it on to say whether
    // there is one to end.
    c.signalled = true;
    if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr)
      EndDisplayBuild(c, kAnalysisNotAnswered);
    // Types are two bytes each, so the count is limited to what the handle holds: a count of 5
    // with a 6-byte handle gives 3.
    const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
    m.added = 0;
    // This points straight into the data handle, so the analysis is copied out before the
    // allocations below, which under Memory Manager rules may move the block.
    const AnalysisDisplayData* dd = reinterpret_cast<const AnalysisDisplayData*>(*c.displayData);
    c.request.displayData = c.displayData;
    c.request.itemNumber = 1;
    c.request.innardClass = kTableViewClass;
    c.request.view = m.view;
    c.request.analysis = dd->analysis;
    c.request.analysisDisplay = m.header.target;
    c.usage = NewVarUsage(3);
    c.slots = NiceNewHandleClear(kBuildSlotBytes);
    // A pending list has room for one item per requested type; a single type goes without one.
    if (count > 1) c.pending = NiceNewHandleClear(Size(count) * Size(sizeof(ADItem)));
    if (c.usage == nullptr || c.slots == nullptr || (count > 1 && c.pending == nullptr))
      EndDisplayBuild(c, memFullErr);
    c.request.usage = c.usage;
    c.request.pendingList3 = c.pending;
    for (SInt32 i = 0; i < count; ++i) {
      // Displays listed and displays pending are added together, so a new one counts either way: 2
      // listed and none pending, then 1 pending, is 3 against 2 and sets added.
      const SInt32 before = SInt32(ADCountItems(c.displayData, kADViewDisplays, kADAnyValue)) + c.pendingCount;
      // The type is fetched through the handle on each pass, since building a display can allocate
      // memory and move the list.
      BuildOne(c, reinterpret_cast<const SInt16*>(*m.displayTypes)[i]);
      const SInt32 after = SInt32(ADCountItems(c.displayData, kADViewDisplays, kADAnyValue)) + c.pendingCount;
      if (after > before) m.added = 1;
    }
    // Displays held back during the loop are entered together at the end; until then only the
    // pending list knows them.
    if (c.pending != nullptr && c.pendingCount > 0)
      ADInsertItems(c.displayData, kADViewDisplays, c.pendingCount, reinterpret_cast<const ADItem*>(*c.pending));
    // Success leaves by the same exit as failure, so the working handles are freed and the signal
    // is ended in both cases.
    EndDisplayBuild(c, kOMDone);
  });
  return status;
}

OMStatus MapSpecs(const AnalysisClassDesc& d, VarSpecMapMessage& m) {
  // Role 0 serves as a probe: a negative answer means that this display type has no mapping.
  if (d.mappedVariable == nullptr || d.mappedVariable(m.item.type, 0) < 0) return kAnalysisNotAnswered;
  m.answer = nullptr;
  MappingState s{&d, m.header.data, m.item.type, SInt16(m.header.code), nullptr, nullptr};
  SInt32 count = m.count;
  if (count < 1 || m.specs == nullptr || *m.specs == nullptr) {
    // A missing or empty list is replaced by the three default roles.
    count = SInt32(sizeof kDefaultSpecs / sizeof kDefaultSpecs[0]);
    s.specs = NiceNewHandleClear(Size(count) * Size(sizeof(VarSpec)));
    if (s.specs == nullptr) return memFullErr;
    for (SInt32 i = 0; i < count; ++i) reinterpret_cast<VarSpec*>(*s.specs)[i].role = kDefaultSpecs[i];
  } else {
    count = SInt32(std::min<Size>(count, GetHandleSize(m.specs) / Size(sizeof(VarSpec))));
    // The specs are copied because their ordinals are overwritten below, and the caller's list
    // must stay unchanged.
    if (NiceHandToHand(m.specs, &s.specs) != noErr) return memFullErr;
  }
  // A descriptor with a fixed item number overrides the item's own; the chosen number replaces the
  // ordinal in every spec.
  const SInt16 itemNumber = d.mapItemNumber != 0 ? d.mapItemNumber : m.item.number;
  for (SInt32 i = 0; i < count; ++i) reinterpret_cast<VarSpec*>(*s.specs)[i].ordinal = itemNumber;
  // The message code decides the form of the answer: four bytes per id, or a usage list with one
  // entry per spec.
  s.answer = m.header.code == kDisplayMapVarSpecToIDs ? NiceNewHandleClear(Size(count) * 4)
                                                      : NewVarUsage(SInt16(count));
  if (s.answer == nullptr) {
    DisposeAndClear(&s.specs);
    return memFullErr;
  }
  for (SInt32 i = 0; i < count; ++i) MapOneVarSpec(i, s);
  DisposeAndClear(&s.specs);
  // The answer now belongs to the message, while the working copy of the specs is already gone.
  m.answer = s.answer;
  return kOMDone;
}

}  // namespace

/* ---- Shared routines ---- */

void FailComputation(ComputeContext& c, OMStatus status) {
  // Frees the values and clears c.results, which is how Compute comes to store nil rather than a
  // dead handle.
  FreeResultsHandle(*c.desc, &c.results);
  // Puts the analysis's name back in place of the computing note; this must come before the
  // failure, which leaves the computation.
  SetAnalysisNote(SInt16(Base(*c.desc) + 1), kNameItem);
  FailWithStatus(c.fail, status);
}

void EndDisplayBuild(BuildContext& c, OMStatus status) {
  // The handles go first because the routine below leaves the build, and nothing after it would
  // run.
  DisposeBuildHandles(c);
  EndSignalledRoutine(c.fail, c.signalled, status);
}

void MapOneVarSpec(SInt32 index, MappingState& s) {
  // Copied by value, so the spec stays good if a later call moves the handle.
  const VarSpec spec = reinterpret_cast<const VarSpec*>(*s.specs)[index];
  // A role mapped to 0 or less gets id 0 but still takes its place in the answer, so answers and
  // specs stay in step.
  const SInt16 number = s.desc->mappedVariable(s.displayType, spec.role);
  const ObjectID v =
      number > 0 ? ADGetItemID(s.displayData, kADResultVariables, UInt16(number), UInt16(spec.ordinal), nullptr, 0)
                 : 0;
  if (s.code == kDisplayMapVarSpecToIDs) {
    reinterpret_cast<UInt32*>(*s.answer)[index] = v;
  } else {
    VarUsageEntry e{v, spec.role, kMappedAppearance, 0};
    // Ids are stored from position 0 but usage entries from 1, so spec 0 fills entry 1.
    SetUsageEntry(s.answer, SInt16(index + 1), &e);
  }
}

// Declines every item, which turns an out-of-range catalogue index into a plain not-answered
// status.
Boolean AnswerNotHandled(SInt16, SInt16, OutputItemMessage*) { return false; }

Boolean AnswerCatalogueGroups(SInt16 kind, SInt16* count) {
  switch (kind) {
    case kOutputOrdinary: *count = 1; return true;
    case kOutputSpecialFirst: *count = 0; return true;
    case kOutputSpecialSecond: *count = 1; return true;
    default: return false;
  }
}

OMStatus AnswerStatusText(SInt16 base, StatusTextMessage& m) {
  m.extra = 0;
  if (m.status >= kAnalysisFirstPluginStatus && m.status <= kAnalysisLastPluginStatus) {
    // String list items count from 1, so status 500 reads item 1 and status 503 item 4.
    GetIndString(m.text, base, SInt16(m.status - 499));
    return kOMDone;
  }
  if (m.status >= kAnalysisFirstFrameworkStatus && m.status <= kAnalysisLastFrameworkStatus) {
    GetNKAErrorString(m.status, m.text);
    return kOMDone;
  }
  return kAnalysisNotAnswered;
}

OMStatus DispatchAnalysis(const AnalysisClassDesc& d, OMMessage* m) {
  switch (m->code) {
    // Class-level messages are answered here and do not reach the parent.
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return Create(d, OMArgs<OMCreateMessage>(m));
    case kOMInitializeData: return InitialiseData(d, m);
    case kOMFlatten: return FlattenSettings(d, OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenSettings(d, OMArgs<UnflattenMessage>(m));
    case kAnalysisDescribeVariable: return DescribeVariable(d, OMArgs<DescribeVariableUseMessage>(m));
    case kAnalysisReadiness: return Readiness(d, OMArgs<ReadinessMessage>(m));
    case kAnalysisOptionsDialog: return OptionsDialog(d, OMArgs<OptionsDialogMessage>(m));
    case kAnalysisReservedQuery: return kAnalysisNotAnswered;
    case kAnalysisOutputsOfRequest: return OutputsWanted(d, OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisChangeKind:
      // HandleChangeKind is given the rep directly, so the check that other handlers make for
      // themselves is made here.
      if (!ValidRep(m->data)) return kAnalysisNotAnswered;
      return HandleChangeKind(m->data, OMArgs<ChangeKindMessage>(m), d.changes);
    case kAnalysisPreCalculationNote: SetAnalysisNote(SInt16(Base(d) + 1), kNameItem); return kOMDone;
    case kAnalysisStatusText: return AnswerStatusText(Base(d), OMArgs<StatusTextMessage>(m));
    case kAnalysisHasOutputGroup: return kOMDone;
    // Headings and entries share their routines; the last argument picks the catalogue's groups
    // when true and its outputs when false.
    case kAnalysisHeadingCount: return CatalogueCount(d, OMArgs<OutputItemCountMessage>(m), true);
    case kAnalysisHeading: return CatalogueItem(d, OMArgs<OutputItemMessage>(m), true);
    case kAnalysisEntryCount: return CatalogueCount(d, OMArgs<OutputItemCountMessage>(m), false);
    case kAnalysisEntry: return CatalogueItem(d, OMArgs<OutputItemMessage>(m), false);
    case kAnalysisOutputKindCount: return kAnalysisNotAnswered;
    case kAnalysisOutputHelp: return OutputHelp(d, OMArgs<OutputHelpMessage>(m));
    case kAnalysisRoleSummary: return RoleSummary(d, OMArgs<RoleSummaryMessage>(m));
    default: return OMInheritMessage(m);
  }
}

OMStatus DispatchResult(const AnalysisClassDesc& d, OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMClassNotice: return kAnalysisNotAnswered;
    case kOMDispose: return DisposeResult(d, m);
    case kOMFlatten: return FlattenResults(d, OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenResults(d, OMArgs<UnflattenMessage>(m));
    case kResultToss: return TossResults(d, m);
    case kResultCompute: return Compute(d, OMArgs<ResultComputeMessage>(m));
    case kResultResynchronise: return Resync(d, OMArgs<ResultResynchroniseMessage>(m));
    default: return OMInheritMessage(m);
  }
}

OMStatus DispatchDisplay(const AnalysisClassDesc& d, OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kAnalysisNumberFormat: {
      // The parent handles the new number format first, and the view display is refreshed only if
      // that succeeded.
      OMStatus status = OMInheritMessage(m);
      if (status != kOMDone) return status;
      return RefreshOneViewDisplay(m->data, OMArgs<NumberFormatMessage>(m), d.viewDisplayCallback);
    }
    case kResultUpdateOutputs: {
      auto& u = OMArgs<UpdateOutputsMessage>(m);
      return UpdateADItems(m->data, u.rep, UInt16(u.status), u.kind, u.argument, d.variableCallback,
                           d.viewDisplayCallback);
    }
    case kDisplayDescribeItem:
      GetADItemDescription(m->data, d.analysisCode, d.itemDescriptionList, 0, &OMArgs<ItemDescriptionMessage>(m));
      return kOMDone;
    case kDisplayBuild: return Build(d, OMArgs<DisplayBuildMessage>(m));
    // Both codes share one handler, which reads the code again from the message to decide between
    // ids and a usage list.
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return MapSpecs(d, OMArgs<VarSpecMapMessage>(m));
    default: return OMInheritMessage(m);
  }
}

}  // namespace nbplugin
