/*
** The skeleton test plug-in: one analysis built on the plug-ins' shared
** class skeleton the way a real analysis is, with its texts in its
** companion resource file. It computes the count, mean and standard
** deviation of the included, non-missing rows of its role-1 variable
** (times the scale of its settings), keeps the values it used in an inner
** handle so that freeing and storing have something to walk, and shows
** them in one table per display type.
*/
#include <cmath>
#include <cstring>

#include "analysis.h"
#include "analysis_display.h"
#include "busy_signals.h"
#include "data_access.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/module_exports.h"
#include "result_variables.h"
#include "skeleton_fixture.h"
#include "variables.h"

namespace {

using namespace skeleton;
using namespace nbplugin;

/* The stop is polled once per this many rows. */
constexpr SInt32 kStopPollRows = 4096;
// Goes into kDesc beside the settings callbacks. ReadSettings ignores the version passed to it and
// knows one layout, the one WriteSettings produces.
constexpr UInt32 kSettingsVersion = 0x00010001;

// This and the two accessors below give a raw pointer into the handle's block and do not check for
// null. Callers copy the record out or dereference again after calls that may resize a block.
AnalysisRep* RepOf(Handle rep) { return reinterpret_cast<AnalysisRep*>(*rep); }
Settings* SettingsOf(Handle settings) { return reinterpret_cast<Settings*>(*settings); }
Results* ResultsOf(Handle results) { return reinterpret_cast<Results*>(*results); }

/* ---- Settings ---- */

Handle NewSettings() {
  // Clearing leaves the spread switch at 0, so just the nonzero defaults follow. The scale has to
  // be one of them, because Compute refuses a scale of 0.
  Handle h = NiceNewHandleClear(sizeof(Settings));
  if (h != nullptr) {
    SettingsOf(h)->scale = 1.0;
    SettingsOf(h)->inference.secondValue = 0.95;
  }
  return h;
}

// The fields have no tags: an 8-byte scale, the one-byte switch, then the inference parameters.
// ReadSettings must take them in the same order.
void WriteSettings(BlockWriter& w, Handle settings) {
  const Settings s = *SettingsOf(settings);
  w.F64(s.scale);
  w.U8(s.showSpread);
  WriteInferenceParameters(w, s.inference);
}

Handle ReadSettings(BlockReader& r, UInt32) {
  Settings s{};
  s.scale = r.F64();
  s.showSpread = r.U8();
  // The switch is stored as a byte but holds a yes or no, so a stored 2 does not meet the
  // requirement.
  r.Require(s.showSpread <= 1);
  s.inference = ReadInferenceParameters(r);
  // Allocated after the last read, so a read that fails part way leaves no handle behind. A null
  // return means memory was short.
  Handle h = NiceNewHandleClear(sizeof(Settings));
  if (h != nullptr) *SettingsOf(h) = s;
  return h;
}

Boolean SettingsDiffer(Handle a, Handle b) {
  const Settings x = *SettingsOf(a), y = *SettingsOf(b);
  InferenceParChangeInfo info{};
  GetInferenceParChangeInfo(&x.inference, &y.inference, &info, 0);
  return x.scale != y.scale || x.showSpread != y.showSpread || info.firstSwitch || info.secondSwitch ||
         info.firstValue || info.secondValue || info.code;
}

AnalysisStatus Readiness(Handle rep) {
  return CountUsage(RepOf(rep)->usage, kRoleContinuous) > 0 ? 0 : kAnalysisNeedsVariables;
}

/* The next options dialog's scripted answer (tests drive no modal dialog). */
struct ScriptedDialog {
  // True while an answer is waiting; OptionsDialog resets it when it takes the answer.
  bool set;
  UInt8 accept;
  double scale;
};
// The static starts zeroed, so no answer is waiting until a kScriptDialogMessage stores one.
ScriptedDialog& Script() {
  static ScriptedDialog script{};
  return script;
}

// Returns whether the settings in copy are to be used. A waiting scripted answer takes the place
// of the dialog.
Boolean OptionsDialog(Handle, Handle copy) {
  if (!Script().set) {
    /* The fixture carries no dialog layout: when none can be built the
       settings stay as they are, as an OK without changes would leave
       them. */
    const DialogRoutines routines{};
    Boolean accepted = false;
    const OMStatus status = RunOptionsDialog(SInt16(kBase + 2), routines, &accepted);
    // The accepted flag counts only when the dialog ran to kOMDone. Any other status is answered
    // as an OK.
    return status != kOMDone || accepted;
  }
  // Cleared before the answer is looked at, so a scripted refusal is used up too and cannot reach
  // the next dialog.
  Script().set = false;
  if (!Script().accept) return false;
  SettingsOf(copy)->scale = Script().scale;
  return true;
}

/* 1021 kind 3: a new scale recalculates; a new spread switch only
   updates the tables. */
OMStatus NewSettingsReaction(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  // With no old or no new settings there is nothing to compare, and the message's flags stay as
  // they came.
  if (next == nullptr || RepOf(rep)->parameters == nullptr) return kOMDone;
  const Settings old = *SettingsOf(RepOf(rep)->parameters), now = *SettingsOf(next);
  // Scale 1 to 2 sets both flags. Switch 0 to 1 at the same scale gives recalculate 0 and
  // updateOutputs 1. A change in the inference parameters alone sets neither, as Compute does not
  // read them.
  m.recalculate = old.scale != now.scale ? 1 : 0;
  m.updateOutputs = m.recalculate || old.showSpread != now.showSpread ? 1 : 0;
  if (m.recalculate) TossAllResults(rep);
  return kOMDone;
}

/* ---- Outputs ---- */

const OutputMapping kOutputs[] = {
    {kOutputOrdinary, kSummaryID, 1},
    {kOutputOrdinary, kMeanID, 2},
    {kOutputSpecialFirst, kHeadingID, 1},
};
const CatalogueEntry kOrdinaryGroups[] = {{0, kHeadingID, kBase + 1, 1, 0}};
const CatalogueEntry kOrdinaryOutputs[] = {
    {kHeadingID, kSummaryID, kOutputNames, 1, 1},
    {kHeadingID, kMeanID, kOutputNames, 2, 0},
};
const CatalogueEntry kFirstOutputs[] = {{0, kHeadingID, kBase + 1, 1, 1}};
// Each count is written by hand before its array, so adding a group or an output means changing
// the number here as well.
const CatalogueKind kCatalogue[] = {
    {kOutputOrdinary, 1, kOrdinaryGroups, 2, kOrdinaryOutputs},
    {kOutputSpecialFirst, 0, nullptr, 1, kFirstOutputs},
};
const OutputDescription kDescriptions[] = {
    {kOutputOrdinary, kSummaryID, kOutputHelp, 1},
    {kOutputOrdinary, kMeanID, kOutputHelp, 2},
    {kOutputSpecialFirst, kHeadingID, kOutputHelp, 1},
};

/* ---- Computation ---- */

void FreeResults(Handle results) { DisposeAndClear(&ResultsOf(results)->values); }

/* Grows the values handle by one value, failing the computation when
   memory is short. */
void Append(ComputeContext& c, SInt32 count, double value) {
  // count is the number of values already held: with 2 held, the block grows to 24 bytes and the
  // new value lands at index 2. The write relies on FailComputation not returning, and it
  // dereferences the handle again because resizing may move the block.
  Handle values = ResultsOf(c.results)->values;
  if (NiceSetHandleSize(values, Size(count + 1) * 8) != noErr) FailComputation(c, kAnalysisNoMemory);
  reinterpret_cast<double*>(*values)[count] = value;
}

// Works in two passes: the first stores the scaled values and sums them, the second takes squared
// deviations from the finished mean. Failures leave through FailComputation, so nothing after such
// a call runs.
void Compute(ComputeContext& c) {
  const Settings s = *SettingsOf(RepOf(c.rep)->parameters);
  if (s.scale == 0) FailComputation(c, kZeroScale);
  // The record may still hold the values of an earlier calculation, which would be lost once the
  // new handle replaces them.
  DisposeAndClear(&ResultsOf(c.results)->values);
  Handle values = NiceNewHandle(0);
  if (values == nullptr) FailComputation(c, kAnalysisNoMemory);
  // Stored in the record before the row loop, so that FreeResults can reach the handle if a stop
  // or a memory failure ends the loop early.
  ResultsOf(c.results)->values = values;
  SetAnalysisNote(SInt16(kBase + 1), 1);
  AccessMethod am = RepOf(c.rep)->accessMethod;
  const SInt16 index = ReturnVarAccessIndex(am, kRoleContinuous, 1);
  SInt32 count = 0, visited = 0;
  double sum = 0;
  for (Boolean more = AccessFirstRow(am); more; more = AccessNextRow(am)) {
    // visited also counts the rows skipped below, so the poll comes at rows 4096, 8192 and so on
    // even when none of them is used.
    if (++visited % kStopPollRows == 0 && StopComputation()) FailComputation(c, kAnalysisStopped);
    if (IsCurrentRowExcluded(am) || IsAnyOfRowMissing(am)) continue;
    const double x = s.scale * ReturnContinuousValue(am, index);
    Append(c, count, x);
    sum += x;
    ++count;
  }
  // Also keeps the division by count below from meeting zero.
  if (count == 0) FailComputation(c, kAnalysisTooFewRows);
  SetAnalysisNote(SInt16(kBase + 1), 1);
  const double mean = sum / count;
  double ss = 0;
  for (SInt32 i = 0; i < count; ++i) {
    const double d = reinterpret_cast<const double*>(*ResultsOf(c.results)->values)[i] - mean;
    ss += d * d;
  }
  Results* r = ResultsOf(c.results);
  r->count = count;
  r->mean = mean;
  // Divides by count - 1: values 2, 4 and 6 have mean 4 and ss 8, giving sqrt(8 / 2) = 2. One
  // value has no spread, so the result is NAN.
  r->sd = count > 1 ? std::sqrt(ss / (count - 1)) : NAN;
}

// The count goes first because ReadResults needs it to know how many values follow.
void WriteResults(BlockWriter& w, Handle results) {
  const Results r = *ResultsOf(results);
  w.I32(r.count);
  w.F64(r.mean);
  w.F64(r.sd);
  w.Doubles(r.values, UInt32(r.count));
}

Handle ReadResults(BlockReader& r, ExtFormat format) {
  Results v{};
  v.count = r.I32();
  // The count comes from the stream, so it passes this check, at 8 bytes a value, before it sizes
  // the read below.
  r.NeedElements(v.count, 8);
  v.mean = r.F64();
  v.sd = r.F64();
  Handle h = NiceNewHandleClear(sizeof(Results));
  if (h == nullptr) FailWithStatus(r.Context(), memFullErr);
  Handle values = nullptr;
  // Reading the values can throw while h is known only here, so it is disposed of before the
  // failure travels on.
  try {
    values = r.Doubles(UInt32(v.count), format);
  } catch (const FailJump&) {
    DisposeHandle(h);
    throw;
  }
  // The record now owns the values handle, and FreeResults releases it.
  v.values = values;
  *ResultsOf(h) = v;
  return h;
}

/* ---- Display ---- */

ClassID ViewClass(SInt16) { return kTableViewClass; }

// Describes a one-row table: three columns for display type 1, one for type 2. The body variable
// is numbered by the display type and the header by kHeaderTypeOffset plus that type; FillVariable
// and MappedVariable depend on this numbering.
Boolean SetUpVariables(BuildContext& c, SInt16 type) {
  TableVarsRequest q{};
  q.bodyType = type;
  q.bodyNumber = 1;
  q.rows = 1;
  q.columns = type == 1 ? 3 : 1;
  GetIndString(q.name, kOutputNames, type);
  q.rowMajor = 1;
  q.columnHeaderType = SInt16(kHeaderTypeOffset + type);
  q.columnHeaderNumber = 1;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kDoubleType;
  q.dataVariable = 1;
  return SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
}

OMStatus FillVariable(const ADItem* item, const ADUpdateContext* u) {
  if (item->type > kHeaderTypeOffset) {
    if (u->changeKind == 1) {
      // The summary table takes column names 1 to 3; the mean table takes name 2 alone, as both
      // first and last.
      const SInt16 last = item->type == kHeaderTypeOffset + 1 ? 3 : 1;
      FillHeaderWithIndStrings(item->object, kColumnNames, item->type == kHeaderTypeOffset + 1 ? 1 : 2,
                               SInt16(item->type == kHeaderTypeOffset + 1 ? last : 2), nullptr, kHeaderNoExtra);
    }
    return kOMDone;
  }
  // The results are borrowed from the analysis, so they are not disposed of here.
  Handle results = u->rep == nullptr ? nullptr : RepOf(u->rep)->lentResults;
  if (results == nullptr || u->resultStatus != 0) {
    ClearAGVariable(item->object);
    return kOMDone;
  }
  const Results r = *ResultsOf(results);
  const double summary[3] = {double(r.count), r.mean, r.sd};
  const double mean[1] = {r.mean};
  /* Clearing emptied the table's shape; new data does not bring it back. */
  Handle sizes = NewHandle(2 * sizeof(SInt16));
  if (sizes == nullptr) return memFullErr;
  reinterpret_cast<SInt16*>(*sizes)[0] = 1;
  // Rows, then columns. Their product must match the doubles copied below: 1 by 3 for the summary,
  // 1 by 1 for the mean.
  reinterpret_cast<SInt16*>(*sizes)[1] = item->type == 1 ? 3 : 1;
  OMStatus status = AdjustAGVarDimensions(item->object, 2, sizes);
  DisposeHandle(sizes);
  if (status != kOMDone) return status;
  return item->type == 1 ? CopyDataToVariable(item->object, summary, sizeof summary)
                         : CopyDataToVariable(item->object, mean, sizeof mean);
}

// Answers -1 for a display type out of range and 0 for a part these tables do not have.
SInt16 MappedVariable(SInt16 displayType, SInt16 code) {
  if (displayType < 1 || displayType > kDisplayTypes) return -1;
  switch (code) {
    case kVarSpecTableBody: return displayType;
    case kVarSpecColumnHeader: return SInt16(kHeaderTypeOffset + displayType);
    default: return 0;
  }
}

// Filled by position, so the order must follow AnalysisClassDesc exactly. All three dispatchers
// below work from this one description.
const AnalysisClassDesc kDesc = {
    kAnalysisCode, kResultCode, kDisplayCode, kNameID,
    /* privateSize */ 2, /* countRowsPerCell */ 1, /* resultsPerCell */ 1, kDisplayTypes,
    kAnalysisNeedsVariables, /* rolesAlike */ 1, kItemDescriptions,
    NewSettings, WriteSettings, ReadSettings, SettingsDiffer, {kSettingsVersion, 0},
    Readiness, OptionsDialog, {nullptr, NewSettingsReaction, nullptr},
    kOutputs, SInt32(sizeof kOutputs / sizeof kOutputs[0]),
    kCatalogue, SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    kDescriptions, SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    sizeof(Results), Compute, FreeResults, WriteResults, ReadResults, nullptr,
    ViewClass, SetUpVariables, FillVariable, nullptr, MappedVariable, 0,
};

/* ---- Dispatchers ---- */

/* 1029: a column the analysis made belongs to the data set of its
   variable. */
OMStatus ColumnDataSet(ColumnDataSetMessage& m) {
  VarUsage usage = RepOf(m.header.data)->usage;
  VarUsageEntry e{};
  // The first usage entry decides; without a usage or an entry the answer is 0.
  m.dataSet = usage != nullptr && GetUsageEntry(usage, 1, &e) ? ReturnVariablesDataSet(e.variable) : 0;
  return kOMDone;
}

// Answers two messages itself and leaves the rest to the shared skeleton.
OMStatus TSkeletonTest(OMMessage* m) {
  switch (m->code) {
    case kAnalysisColumnDataSet:
      if (m->data == nullptr) return kAnalysisNotAnswered;
      return ColumnDataSet(OMArgs<ColumnDataSetMessage>(m));
    case kScriptDialogMessage: {
      const auto& s = OMArgs<ScriptDialogMessage>(m);
      Script() = ScriptedDialog{true, s.accept, s.scale};
      return kOMDone;
    }
    default: return DispatchAnalysis(kDesc, m);
  }
}

OMStatus TSkeletonTestResult(OMMessage* m) { return DispatchResult(kDesc, m); }
OMStatus TSkeletonTestDisplay(OMMessage* m) { return DispatchDisplay(kDesc, m); }

// The class table and the export list both use these ordinals, which is how a class is matched to
// its dispatcher.
enum : uint16_t {
  kAnalysisOrdinal = kPluginOrdinalFirstDispatcher,
  kResultOrdinal,
  kDisplayOrdinal,
};

// Handed out below through a cast to ClassTable, so the count must stay first and agree with the
// number of entries.
const struct {
  uint16_t count;
  ClassTableEntry entries[3];
} kTable = {3,
            {{kAnalysisCode, kNameID, 0, 'ANLY', 1108, kAnalysisOrdinal},
             {kResultCode, kNameID + 1, 0, 'ANLR', 1108, kResultOrdinal},
             {kDisplayCode, kNameID + 2, 0, 'ANLD', 1108, kDisplayOrdinal}}};

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      {kAnalysisOrdinal, reinterpret_cast<void*>(&TSkeletonTest)},
      {kResultOrdinal, reinterpret_cast<void*>(&TSkeletonTestResult)},
      {kDisplayOrdinal, reinterpret_cast<void*>(&TSkeletonTestDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
