/*
** The test analysis plug-in, loaded from a plug-in folder like the real
** ones: an analysis class (parent 'ANLY') that takes one continuous
** variable and split variables, a result class (parent 'ANLR') that
** computes the mean and count of the variable's included, non-missing rows
** of its cell, and a display class (parent 'ANLD') that builds a table or a graph
** per display type and records what it is told. Everything else is inherited from the framework.
*/
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "busy_signals.h"
#include "data_access.h"
#include "om_classes.h"
#include "meancount.h"
#include "platform/memory/memory.h"
#include "plugins/common/module_exports.h"

namespace {

using namespace meancount;

/* The stop is polled once per this many rows. */
constexpr SInt32 kStopPollRows = 4096;

// The pointer leads into a block that may move, so take it afresh after a call that can allocate
// memory.
AnalysisRep* RepOf(Handle rep) { return reinterpret_cast<AnalysisRep*>(*rep); }

// Builds the rep completely before handing it over in m.data. On a failure everything made so far
// is released and m.data is left alone.
OMStatus CreateAnalysis(OMCreateMessage& m) {
  Handle rep = NewHandleClear(AnalysisRepSize(1));
  if (rep == nullptr) return memFullErr;
  auto* init = reinterpret_cast<const AnalysisInitRecord*>(m.initArg);
  OMStatus status = InitAnalysisRep(rep, m.header.target, OMLookupClassName(kResultCode),
                                    OMLookupClassName(kDisplayCode), kPrivateSize, 1, 1, kDisplayTypes, init);
  // Parameters are allocated only if the rep was initialized, so a null handle stands for either
  // failure; status tells them apart below.
  Handle parameters = status == kOMDone ? NewHandleClear(sizeof(Parameters)) : nullptr;
  if (parameters == nullptr) {
    TossAnalysisRep(rep);
    DisposeHandle(rep);
    if (status == kOMDone) status = memFullErr;
    return status;
  }
  // The cleared block already means no stop cell, so only the scale needs a value; 1.0 leaves the
  // mean as it is.
  reinterpret_cast<Parameters*>(*parameters)->scale = 1.0;
  RepOf(rep)->parameters = parameters;
  // A new analysis has no columns, so it starts with the status Readiness would give it.
  RepOf(rep)->status = kNeedsVariable;
  m.data = rep;
  return kOMDone;
}

OMStatus Readiness(ReadinessMessage& m) {
  VarUsage usage = RepOf(m.header.data)->usage;
  m.status = CountUsage(usage, kRoleContinuous) > 0 ? 0 : kNeedsVariable;
  return kOMDone;
}

OMStatus StatusText(StatusTextMessage& m) {
  if (m.status != kNeedsVariable) return OMInheritMessage(&m.header);
  static const char kText[] = "Assign a variable to compute its mean.";
  // sizeof counts the closing zero, which a length-prefixed string does not store: 39 bytes give a
  // length of 38.
  m.text[0] = sizeof kText - 1;
  std::memcpy(m.text + 1, kText, sizeof kText - 1);
  return kOMDone;
}

OMStatus OutputsOfRequest(OutputsOfRequestMessage& m) {
  // Answers successfully without filling in any display types.
  if (m.outputID == kOutputWithoutDisplay) return kOMDone;
  m.displayCount = 1;
  m.displayTypes = NewHandle(2);
  if (m.displayTypes == nullptr) return memFullErr;
  *reinterpret_cast<SInt16*>(*m.displayTypes) = m.outputID == 2 ? 2 : 1;
  return kOMDone;
}

// Class set-up and the note before a calculation need no work here and are simply acknowledged;
// messages not listed go to the parent class.
OMStatus AnalysisDispatcher(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return CreateAnalysis(OMArgs<OMCreateMessage>(m));
    case kAnalysisReadiness: return Readiness(OMArgs<ReadinessMessage>(m));
    case kAnalysisStatusText: return StatusText(OMArgs<StatusTextMessage>(m));
    case kAnalysisOutputsOfRequest: return OutputsOfRequest(OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisPreCalculationNote: return kOMDone;
    default: return OMInheritMessage(m);
  }
}

/* ---- Result ---- */

SInt32 CellNumber(Handle data) {
  // A result without a cell description counts as cell 1, so a stop cell of 1 also stops an
  // analysis without split variables.
  CellDesc cell = reinterpret_cast<AnalysisResultData*>(*data)->cell;
  return cell == nullptr ? 1 : SInt32(reinterpret_cast<CellDescHead*>(*cell)->cell);
}

OMStatus Compute(ResultComputeMessage& m) {
  Handle data = m.header.data;
  AnalysisRep* rep = RepOf(m.rep);
  const auto* parameters = reinterpret_cast<const Parameters*>(*rep->parameters);
  // Checked before reading, so a stopped cell keeps the values it had. A stop cell of 0 turns this
  // off.
  if (parameters->stopAtCell != 0 && parameters->stopAtCell == CellNumber(data)) return kAnalysisStopped;
  AccessMethod am = rep->accessMethod;
  SInt16 index = ReturnVarAccessIndex(am, kRoleContinuous, 1);
  /* Read in blocks, as the statistics plug-ins read, so the benchmark of a
     recalculation times the framework rather than a message per row. */
  constexpr SInt32 kBlock = 2048;
  std::vector<double> values(kBlock);
  std::vector<UInt8> flags(kBlock);
  double sum = 0;
  SInt32 count = 0, visited = 0;
  // got starts at kBlock to enter the loop, and a short block ends it: 5000 rows are read as 2048,
  // 2048 and 904. With exactly 4096 rows a third read returns 0 and ends it.
  for (SInt32 got = kBlock; got == kBlock; visited += got) {
    // Polls when the coming block reaches the next multiple of 4096. With blocks of 2048 that is
    // at visited = 2048, 6144 and so on, thus before every second block.
    if (visited / kStopPollRows != (visited + kBlock) / kStopPollRows && StopComputation()) return kAnalysisStopped;
    // The second argument is true for the first block only, to start at the first row; later calls
    // carry on from there.
    got = AccessReadContinuousRows(am, visited == 0, kBlock, 1, &index, values.data(), flags.data());
    if (got < 0) return paramErr;
    for (SInt32 r = 0; r < got; ++r) {
      // A nonzero flag marks a row that does not count, so it enters neither the sum nor the
      // count.
      if (flags[size_t(r)] != 0) continue;
      sum += values[size_t(r)];
      ++count;
    }
  }
  auto* d = reinterpret_cast<AnalysisResultData*>(*data);
  // An existing block is reused, so computations goes on counting over recalculations; a new block
  // starts from zero.
  if (d->results == nullptr) {
    Handle values = NewHandleClear(sizeof(Values));
    if (values == nullptr) return memFullErr;
    reinterpret_cast<AnalysisResultData*>(*data)->results = values;
  }
  // Taken again because the allocation above may have moved the result's block.
  d = reinterpret_cast<AnalysisResultData*>(*data);
  auto* v = reinterpret_cast<Values*>(*d->results);
  // Without a counted row the mean is NAN, which avoids dividing by zero, and the status below
  // reports too few rows. The message itself still succeeds.
  v->mean = count > 0 ? parameters->scale * sum / count : NAN;
  v->count = count;
  v->computations += 1;
  d->status = count > 0 ? kAnalysisComputed : kAnalysisTooFewRows;
  m.status = d->status;
  return kOMDone;
}

OMStatus ResultDispatcher(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kResultCompute: return Compute(OMArgs<ResultComputeMessage>(m));
    default: return OMInheritMessage(m);
  }
}

/* ---- Display ---- */

std::map<ObjectID, DisplayLog>& Logs() {
  // Map entries stay in place while others come and go, so the address given out for
  // kDisplayLogMessage holds until that display is disposed.
  static std::map<ObjectID, DisplayLog> logs;
  return logs;
}

// Passed to UpdateADItems as a callback; it finds the display through the context and counts one
// refresh in its log.
OMStatus RefreshViewDisplay(const ADItem*, const ADUpdateContext* context) {
  Logs()[reinterpret_cast<AnalysisDisplayData*>(*context->displayData)->display].viewRefreshes += 1;
  return kOMDone;
}

SInt16 TypeAt(Handle types, SInt32 i) { return reinterpret_cast<SInt16*>(*types)[i]; }
SInt32 TypeCount(const DisplayBuildMessage& m) {
  if (m.displayTypes == nullptr || m.count < 1) return 0;
  // Two bytes per type. The count is cut to what the handle holds, so a count of 5 with a 6-byte
  // handle gives 3.
  SInt32 room = SInt32(GetHandleSize(m.displayTypes) / 2);
  return m.count < room ? m.count : room;
}

OMStatus BuildDisplays(DisplayBuildMessage& m) {
  Logs()[m.header.target].builds += 1;
  // Stays 0 unless a request is counted or a view display is built; types outside the range are
  // passed over.
  m.added = 0;
  Handle data = m.header.data;
  const AnalysisDisplayData* d = reinterpret_cast<AnalysisDisplayData*>(*data);
  for (SInt32 i = 0; i < TypeCount(m); ++i) {
    SInt16 type = TypeAt(m.displayTypes, i);
    if (type < 1 || type > kDisplayTypes) continue;
    // Without a view the type is just requested, with the view flag 0, and nothing is created.
    if (m.view == 0) {
      UpdateDisplayRequests(m.rep, type, 1, 0);
      m.added = 1;
      continue;
    }
    // An existing view display of this type is left as it is, so asking twice neither duplicates
    // it nor counts the request again.
    if (ADGetItemID(data, kADViewDisplays, UInt16(type), 1, nullptr, 0) != 0) continue;
    ViewDisplayRequest r{};
    r.displayData = data;
    r.itemType = type;
    r.itemNumber = 1;
    r.innardClass = type == 1 ? kTSpreadSheetClass : kTBiPointPlotClass;
    r.view = m.view;
    r.analysis = d->analysis;
    r.analysisDisplay = m.header.target;
    // A display that could not be created is skipped before its request is counted, and the
    // remaining types are still tried.
    if (CreateViewDisplay(&r) == 0) continue;
    UpdateDisplayRequests(m.rep, type, 1, 1);
    m.added = 1;
  }
  return kOMDone;
}

OMStatus RemoveDisplays(DisplayBuildMessage& m) {
  Logs()[m.header.target].removals += 1;
  // Requests made without a view are withdrawn here; the parent class then handles the removal in
  // both cases.
  if (m.view == 0)
    for (SInt32 i = 0; i < TypeCount(m); ++i) UpdateDisplayRequests(m.rep, TypeAt(m.displayTypes, i), 0, 0);
  return OMInheritMessage(&m.header);
}

/* The result variables a view display shows (see meancount.h). */
OMStatus MapVariables(VarSpecMapMessage& m) {
  ADItem* items = nullptr;
  SInt32 count = 0;
  ADGetItemList(m.header.data, kADResultVariables, &items, &count);
  std::vector<ObjectID> shown;
  for (SInt32 i = 0; i < count; ++i)
    if (items[i].type == m.item.type && (items[i].number == m.item.number || items[i].number == kSharedVariable))
      shown.push_back(items[i].object);
  // The ids were gathered first, so the item list is no longer needed when this allocation
  // happens. No matches give an empty handle, not null, and the sender disposes it.
  m.answer = NewHandle(Size(shown.size() * sizeof(ObjectID)));
  if (m.answer == nullptr) return memFullErr;
  if (!shown.empty()) std::memcpy(*m.answer, shown.data(), shown.size() * sizeof(ObjectID));
  return kOMDone;
}

OMStatus DisplayDispatcher(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: {
      OMStatus status = OMInheritMessage(m);
      // The log starts only after the parent class has created the display, so a failed creation
      // leaves no entry.
      if (status == kOMDone) Logs()[m->target] = DisplayLog{};
      return status;
    }
    case kOMDispose: Logs().erase(m->target); return OMInheritMessage(m);
    case kDisplayLogMessage: OMArgs<DisplayLogMessage>(m).log = &Logs()[m->target]; return kOMDone;
    case kResultUpdateOutputs: {
      auto& u = OMArgs<UpdateOutputsMessage>(m);
      // The log is filled in before the items are updated, since RefreshViewDisplay adds to this
      // same entry during that call.
      DisplayLog& log = Logs()[m->target];
      log.updates += 1;
      log.lastKind = u.kind;
      log.lastStatus = u.status;
      log.lastArgument = u.argument;
      return UpdateADItems(m->data, u.rep, UInt16(u.status), u.kind, u.argument, nullptr, RefreshViewDisplay);
    }
    case kDisplayBuild: return BuildDisplays(OMArgs<DisplayBuildMessage>(m));
    case kDisplayRemove: return RemoveDisplays(OMArgs<DisplayBuildMessage>(m));
    case kDisplayMapVarSpecToIDs: return MapVariables(OMArgs<VarSpecMapMessage>(m));
    default: return OMInheritMessage(m);
  }
}

// These numbers join the class table to the export list: a class names its dispatcher by ordinal,
// and the lookup by ordinal returns the function. Both must use the same values.
enum : uint16_t {
  kAnalysisOrdinal = kPluginOrdinalFirstDispatcher,
  kResultOrdinal,
  kDisplayOrdinal,
};

// The count must match the number of entries that follow it, as the table is read through a
// ClassTable pointer that does not know the array's length.
const struct {
  uint16_t count;
  ClassTableEntry entries[3];
} kTable = {3,
            {{kAnalysisCode, 0, 0, 'ANLY', 0x100, kAnalysisOrdinal},
             {kResultCode, 0, 0, 'ANLR', 0x100, kResultOrdinal},
             {kDisplayCode, 0, 0, 'ANLD', 0x100, kDisplayOrdinal}}};

}  // namespace

// Gives out the address of a constant table, so the caller has nothing to release.
NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kAnalysisOrdinal, reinterpret_cast<void*>(&AnalysisDispatcher)},
      {kResultOrdinal, reinterpret_cast<void*>(&ResultDispatcher)},
      {kDisplayOrdinal, reinterpret_cast<void*>(&DisplayDispatcher)},
  };
  // The number of exports is derived from the array, so a new dispatcher needs only its own line
  // there.
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
