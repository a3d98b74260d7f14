/*
** TFactor, the factor analysis's class: its settings and their 60-byte
** stored form, the variables it takes (role 1 analysis variables, role 8
** split-by; role 2 is refused), its readiness, its seven outputs and their
** display types, and its catalogue. What every analysis answers alike goes
** to the shared class skeleton through kFactorDesc.
*/
#include <cstring>

#include "data_set.h"
#include "memory_wrappers.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/common/change_notice.h"
#include "plugins/common/rep_access.h"
#include "plugins/factor/factor_classes.h"
#include "variable_usage.h"
#include "variables.h"

namespace factor {

using namespace nbplugin;

namespace {

// Answers the messages sent to a factor analysis. TFactor routes a fixed set of codes to the
// handlers here and hands the rest to DispatchAnalysis with kFactorDesc, whose function pointers
// lead back into the plug-in. The handlers share the FactorSettings in the rep's parameters
// handle, above all its two data set ids: Clone clears them, Flatten turns them into stored ids,
// and Unflatten followed by Resolve turns those back into live ones. Output ids, the display type
// table and the catalogue all rest on the same numbering, 13000 + 50 k for output k.
constexpr UInt32 kGroupID = 13000;
constexpr UInt32 kOutputStep = 50;
constexpr SInt16 kOutputCount = 7;
constexpr ClassID kGeneratedDataSetClass = kTAGDataSetClass;
/* Item descriptions of 1756 (the display's items). */
constexpr SInt16 kItemDescriptions = 11308;

/* The display types of output k (13000 + 50 k), in order. */
struct OutputTypes {
  SInt16 count;
  SInt16 types[7];
};
// Entry 0 is an empty filler so that output k indexes the table directly. Types 1 to 20 appear
// once each; the two data set columns, 23 and 24, depend on the settings and are appended by
// OutputsWanted instead.
constexpr OutputTypes kOutputTypes[kOutputCount + 1] = {
    {0, {}},
    {6, {1, 2, 3, 4, 5, 6}},
    {7, {7, 8, 9, 10, 11, 12, 13}},
    {3, {14, 15, 16}},
    {1, {17}},
    {1, {18}},
    {1, {19}},
    {1, {20}},
};

// The division drops the remainder: 13150 gives 3, and so does 13199, while the heading's own id
// 13000 gives 0. Ids outside the catalogue can give a negative or too large index, so callers
// check the range before using it.
SInt32 OutputIndex(UInt32 id) { return (SInt32(id) - SInt32(kGroupID)) / SInt32(kOutputStep); }

/* ---- Settings ---- */

Boolean SettingsDiffer(Handle a, Handle b) {
  // Compares field by field because the struct has padding after factorCount and
  // saveCorrelationMatrix, whose bytes would make a memory comparison unreliable. A new setting
  // has to be added to this list, or a change to it alone would count as no difference.
  const FactorSettings x = *SettingsOf(a), y = *SettingsOf(b);
  return x.inputKind != y.inputKind || x.matrixObservationCount != y.matrixObservationCount ||
         x.extractionMethod != y.extractionMethod || x.priorCommunality != y.priorCommunality ||
         x.factorCountRule != y.factorCountRule || x.factorCount != y.factorCount || x.rotation != y.rotation ||
         x.saveCorrelationMatrix != y.saveCorrelationMatrix || x.matrixDataSet != y.matrixDataSet ||
         x.scoreKind != y.scoreKind || x.scoreDataSet != y.scoreDataSet;
}

// Three analysis variables are the minimum: none gives 508, which is also the descriptor's initial
// status, one gives 426, two give 425, and three or more count as ready.
AnalysisStatus Readiness(Handle rep) {
  const SInt16 v = CountUsage(RepOf(rep)->usage, kRoleAnalysis);
  if (v == 0) return kFactorNeedsVariables;
  if (v == 1) return 426;
  if (v == 2) return 425;
  return kAnalysisComputed;
}

/* ---- Catalogue ---- */

const CatalogueEntry kGroups[] = {{0, kGroupID, kNoteList, kNoteName, 0}};
// Each key must stay 13000 + 50 k with k in the order of kOutputTypes, because OutputIndex
// recovers k from the id by arithmetic and does not search this table.
const CatalogueEntry kOutputs[] = {
    {kGroupID, kGroupID + 50, kOutputNameList, 1, 1},  {kGroupID, kGroupID + 100, kOutputNameList, 2, 0},
    {kGroupID, kGroupID + 150, kOutputNameList, 3, 0}, {kGroupID, kGroupID + 200, kOutputNameList, 4, 0},
    {kGroupID, kGroupID + 250, kOutputNameList, 5, 0}, {kGroupID, kGroupID + 300, kOutputNameList, 6, 0},
    {kGroupID, kGroupID + 350, kOutputNameList, 7, 0}};
const CatalogueKind kCatalogue[] = {{kOutputOrdinary, 1, kGroups, kOutputCount, kOutputs}};

/* ---- Messages ---- */

OMStatus Clone(OMCloneMessage& m) {
  if (!ValidRep(m.header.data)) return kAnalysisNotAnswered;
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || m.newData == nullptr || RepOf(m.newData)->parameters == nullptr) return status;
  Handle settings = RepOf(m.newData)->parameters;
  SettingsOf(settings)->scoreDataSet = 0;
  SettingsOf(settings)->matrixDataSet = 0;
  if (SettingsOf(settings)->saveCorrelationMatrix) {
    Str255 name;
    GetIndString(name, kLabelList, kMatrixDataSetNameItem);
    ObjectID dataSet = 0;
    // A data set that cannot be made leaves the id at 0, and the clone still succeeds without one.
    if (CreateNewDataSet(OMGetObjectDocument(m.newObject), kGeneratedDataSetClass, name, &dataSet) != kOMDone)
      dataSet = 0;
    // Goes through the handles again instead of keeping a pointer from before, since creating the
    // data set may allocate and move relocatable blocks.
    SettingsOf(RepOf(m.newData)->parameters)->matrixDataSet = dataSet;
  }
  return kOMDone;
}


/* 1020: the correlation matrix's data set takes its name and shows its
   window once the analysis is in a set. An analysis read from an older
   document leaves the rest to the framework, which applies its variables
   again; otherwise the score columns, which a saved view keeps apart from
   the data set, go back into the first analysis variable's data set. */
OMStatus Reestablish(OMMessage* m) {
  Handle rep = m->data;
  if (!ValidRep(rep) || RepOf(rep)->parameters == nullptr) return OMInheritMessage(m);
  const ObjectID matrix = SettingsOf(RepOf(rep)->parameters)->matrixDataSet;
  // The stored id may name an object that is not present, so it is tested before anything is sent
  // to it.
  if (matrix != 0 && OMObjectIsReallyHere(matrix)) {
    Str255 name;
    GetIndString(name, kLabelList, kMatrixDataSetNameItem);
    OMSetNameString(matrix, name);
    OMSendSimpleMsg(matrix, kOMApplicationStart);
  }
  if (RepOf(rep)->status == kAnalysisToReestablish) return OMInheritMessage(m);
  const VarUsage usage = RepOf(rep)->usage;
  const ObjectID first = usage == nullptr ? 0 : FindNthUsageID(kRoleAnalysis, 1, usage);
  // Without an analysis variable there is no data set to attach to, and without requested score
  // columns there is nothing to attach.
  if (first == 0 || !DisplayIsRequested(&RepOf(rep)->requests, kTypeScoreColumns)) return kOMDone;
  const ObjectID scores = ReturnVariablesDataSet(first);
  if (scores == 0) return kOMDone;
  // Recorded before the displays are told, so that FactorColumnDataSet already names the new data
  // set if a column's home is asked for meanwhile.
  SettingsOf(RepOf(rep)->parameters)->scoreDataSet = scores;
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    const ObjectID display = AnalysisRepResults(RepOf(rep))[i].display;
    if (display == 0) continue;
    ColumnDataSetMessage d{};
    d.header.target = display;
    d.header.code = kAnalysisReestablish;
    // In this message the column field carries the id of the data set that receives the columns,
    // not the id of a column.
    d.column = scores;
    OMSendMessage(&d.header);
  }
  return kOMDone;
}

/* Names of analysis variables and of split-by variables are refreshed
   apart: the first flag renames the correlation-matrix columns and the
   tables' variable labels, the second the split-by part of the titles. */
void RenameFlags(SInt16 role, UInt8 flags[4]) {
  // Flags are only set here, not cleared, so calls for several renamed variables add up. Any other
  // role leaves the four bytes as they were.
  if (role == kRoleAnalysis) flags[kNamesAnalysis] = 1;
  if (role == kRoleSplitBy) flags[kNamesSplitBy] = 1;
}

// The matrix data set belongs to the analysis and goes with it; the score data set holds the
// user's variables and is left alone. This runs before the inherited disposal, while the settings
// can still be read.
OMStatus Dispose(OMMessage* m) {
  if (ValidRep(m->data) && RepOf(m->data)->parameters != nullptr) {
    ObjectID dataSet = SettingsOf(RepOf(m->data)->parameters)->matrixDataSet;
    if (dataSet != 0 && OMObjectIsReallyHere(dataSet)) OMDisposeObject(&dataSet);
    // Clears the stored id so that nothing running during the inherited disposal finds a data set
    // that is gone.
    SettingsOf(RepOf(m->data)->parameters)->matrixDataSet = 0;
  }
  return OMInheritMessage(m);
}

// The order of writing is the inherited part first and the settings record after it; Unflatten
// reads in that same order, so the two must change together.
OMStatus Flatten(FlattenMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle settings = RepOf(rep)->parameters;
  if (settings == nullptr || *settings == nullptr) return kAnalysisNotAnswered;
  // Works on a copy, since flattening ids and writing to the stream may move the settings block.
  const FactorSettings s = *SettingsOf(settings);
  UInt32 matrixStored = 0, scoreStored = 0;
  if (s.matrixDataSet != 0) {
    // The ids are flattened before the record is packed because the record contains the stored
    // numbers this returns.
    status = FlattenObjectId(m.stream, m.header.target, s.matrixDataSet, &matrixStored);
    if (status != kOMDone) return status;
  }
  /* Mode 0 stores no score data set: the columns attach again after
     reading. */
  if (s.scoreDataSet != 0 && m.mode != 0) {
    status = FlattenObjectId(m.stream, m.header.target, s.scoreDataSet, &scoreStored);
    if (status != kOMDone) return status;
  }
  UInt8 record[kStoredSettingsBytes];
  PackFactorSettings(s, matrixStored, scoreStored, record);
  return DataStreamWrite(m.stream, record, UInt32(kStoredSettingsBytes));
}

OMStatus Unflatten(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  // Releases any settings the rep already has, as a new handle takes their place at the end.
  DisposeAndClear(&RepOf(rep)->parameters);
  UInt8 record[kStoredSettingsBytes];
  status = DataStreamRead(m.stream, record, UInt32(kStoredSettingsBytes));
  FactorSettings s{};
  UInt32 matrixStored = 0, scoreStored = 0;
  // Each step runs only if the one before succeeded, so a short read, an unknown version tag and a
  // failed allocation all end in the one failure exit below.
  if (status == kOMDone && !UnpackFactorSettings(record, &s, &matrixStored, &scoreStored))
    status = kAnalysisBadVersion;
  Handle settings = nullptr;
  if (status == kOMDone) {
    settings = NiceNewHandleClear(sizeof(FactorSettings));
    if (settings == nullptr) status = memFullErr;
  }
  if (status != kOMDone) {
    return DropUnmadeAnalysis(m, status);
  }
  s.matrixDataSet = matrixStored == 0 ? 0 : UnflattenObjectId(m.stream, &matrixStored);
  // Mirrors Flatten: mode 0 stores no score data set, so a stored id is ignored there, and
  // Reestablish finds the data set again from the first analysis variable.
  s.scoreDataSet = m.mode == 0 || scoreStored == 0 ? 0 : UnflattenObjectId(m.stream, &scoreStored);
  *SettingsOf(settings) = s;
  // Attached last, so the rep does not point at settings that are only partly filled in.
  RepOf(rep)->parameters = settings;
  return kOMDone;
}

// Second half of reading: the ids Unflatten put into the settings are resolved here, the matrix
// first. An id of 0 means no data set and is skipped.
OMStatus Resolve(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone || !ValidRep(m->data) || RepOf(m->data)->parameters == nullptr) return status;
  ObjectID matrixDataSet = SettingsOf(RepOf(m->data)->parameters)->matrixDataSet;
  if (matrixDataSet != 0) {
    status = SimpleResolutionWErr(&matrixDataSet);
    // Stored before the status is looked at, so the settings hold whatever the resolution left in
    // the id even when it fails.
    SettingsOf(RepOf(m->data)->parameters)->matrixDataSet = matrixDataSet;
    if (status != kOMDone) return status;
  }
  ObjectID scoreDataSet = SettingsOf(RepOf(m->data)->parameters)->scoreDataSet;
  if (scoreDataSet != 0) {
    status = SimpleResolutionWErr(&scoreDataSet);
    SettingsOf(RepOf(m->data)->parameters)->scoreDataSet = scoreDataSet;
  }
  return status;
}

/* 1001: the framework's check, then role 2 refused. */
OMStatus CheckVariables(CheckVariablesMessage& m) {
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  // The handle inside the message is edited in place, so the entry tags changed below are part of
  // the answer.
  VarUsage u = m.accepted;
  if (u == nullptr || UsageCount(u) < 1) {
    m.acceptance = kAcceptNone;
    return kOMDone;
  }
  // An offer to remove variables is accepted whole, without looking at roles.
  if (OffersRemoval(u)) {
    m.acceptance = kAcceptAll;
    return kOMDone;
  }
  SInt16 accepted = 0;
  for (SInt16 i = 1; i <= UsageCount(u); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(u, i, &e);
    // Entries the inherited check has already turned down keep their tag and do not count as
    // accepted.
    if (e.tag != kVarAccepted) continue;
    if (e.role == kRoleRefused) {
      e.tag = kVarWrongAppearance;
      SetUsageEntry(u, i, &e);
    } else {
      ++accepted;
    }
  }
  // With three entries of which one has role 2, accepted is 2 and the answer is kAcceptSome. The
  // comparison uses the full count, so entries refused earlier also prevent kAcceptAll.
  m.acceptance = accepted == 0 ? kAcceptNone : accepted == UsageCount(u) ? kAcceptAll : kAcceptSome;
  // The last check needs the analysis's present usage and may replace the answer just worked out;
  // it is skipped when nothing was accepted or there is no valid rep.
  if (m.acceptance != kAcceptNone && ValidRep(m.header.data))
    m.acceptance = DoFinalVarChecks(u, RepOf(m.header.data)->usage);
  return kOMDone;
}

/* 1014: each requested output's display types, then the data set columns
   the settings ask for; never more than the 24 entries of the reply. */
OMStatus OutputsWanted(OutputsOfRequestMessage& m) {
  // The empty reply is set first, so each early exit below answers with no outputs.
  m.displayCount = 0;
  m.displayTypes = nullptr;
  if (m.count < 1 || m.outputItems == nullptr || *m.outputItems == nullptr || m.outputID != kOutputOrdinary)
    return kOMDone;
  if (!ValidRep(m.header.data) || RepOf(m.header.data)->parameters == nullptr) return kOMDone;
  const FactorSettings s = *SettingsOf(RepOf(m.header.data)->parameters);
  // Made for the full 24 two-byte entries and trimmed at the end. The handle leaves with the reply
  // and is not released here.
  Handle types = NiceNewHandleClear(Size(kDisplayTypes) * 2);
  if (types == nullptr) return kOMDone;
  SInt16 n = 0;
  auto append = [&](SInt16 type) {
    // The seven outputs and both columns need 22 entries, but a request that repeats an output
    // could ask for more; the surplus is dropped.
    if (n < kDisplayTypes) reinterpret_cast<SInt16*>(*types)[n++] = type;
  };
  // Ids are four bytes each. The loop stops at the smaller of the handle's real size and the
  // stated count, so a count that is too large does not read past the block.
  const Size ids = GetHandleSize(m.outputItems) / 4;
  for (Size i = 0; i < ids && i < Size(m.count); ++i) {
    const SInt32 k = OutputIndex(reinterpret_cast<const UInt32*>(*m.outputItems)[i]);
    if (k < 1 || k > kOutputCount) continue;
    for (SInt16 t = 0; t < kOutputTypes[k].count; ++t) append(kOutputTypes[k].types[t]);
  }
  if (s.saveCorrelationMatrix) append(kTypeMatrixColumns);
  if (s.scoreKind != kNoScores) append(kTypeScoreColumns);
  // A request for 13100 with the matrix saved yields types 7 to 13 and 23: eight entries, so the
  // handle shrinks to 16 bytes.
  if (n < kDisplayTypes) SetHandleSize(types, Size(n) * 2);
  m.displayCount = n;
  m.displayTypes = types;
  return kOMDone;
}

/* 1354: an output of kind 1; an index of 0 or less names only the
   heading. */
OMStatus CatalogueOutput(OutputItemMessage& m) {
  if (m.outputID != kOutputOrdinary) return kAnalysisNotAnswered;
  // Only parentKey is filled in for the heading; the key, name and selectable fields stay as the
  // caller left them.
  if (m.index <= 0) {
    m.parentKey = kGroupID;
    return kOMDone;
  }
  if (m.index > kOutputCount) return kAnalysisNotAnswered;
  m.parentKey = kGroupID;
  // The inverse of OutputIndex: index 3 gives 13150.
  m.key = kGroupID + kOutputStep * UInt32(m.index);
  GetIndString(m.name, kOutputNameList, m.index);
  m.selectable = m.index == 1 ? 1 : 0;
  return kOMDone;
}

/* 1358: the heading and each output have one description. */
OMStatus OutputHelp(OutputHelpMessage& m) {
  m.listID = 0;
  m.item = 0;
  if (m.outputID != kOutputOrdinary) return kAnalysisNotAnswered;
  const SInt32 k = OutputIndex(m.key);
  if (k < 0 || k > kOutputCount) return kAnalysisNotAnswered;
  m.listID = kOutputHelpList;
  // Item 1 describes the heading, so output k uses item k + 1; key 13350 is output 7 and gives
  // item 8.
  m.item = SInt16(k + 1);
  return kOMDone;
}

}  // namespace

// The settings reader and writer are null because TFactor's own Flatten and Unflatten store the
// settings, and compute is null because the calculation runs in classes of its own.
const AnalysisClassDesc kFactorDesc = {
    .analysisCode = kFactorCode,
    .resultCode = kFactorResultCode,
    .displayCode = kFactorDisplayCode,
    .nameID = kNameID,
    .privateSize = kPartsCount,
    .countRowsPerCell = 0,
    .resultsPerCell = 1,
    .displayTypeCount = kDisplayTypes,
    .initialStatus = kFactorNeedsVariables,
    .rolesAlike = 0,
    .itemDescriptionList = kItemDescriptions,
    .newSettings = NewFactorSettings,
    .writeSettings = nullptr,
    .readSettings = nullptr,
    .settingsDiffer = SettingsDiffer,
    .settingsVersions = {kSettingsVersion, 0},
    .readiness = Readiness,
    .optionsDialog = FactorOptionsDialog,
    .changes = {.newVariables = FactorNewVariables, .newSettings = FactorNewSettings, .toss = FactorVariablesGone},
    .outputs = nullptr,
    .outputCount = 0,
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = nullptr,
    .descriptionCount = 0,
    .resultsSize = sizeof(FactorResultRecord),
    .compute = nullptr,
    .freeResults = nullptr,
    .writeResults = nullptr,
    .readResults = nullptr,
    .resync = nullptr,
    .viewClass = FactorViewClass,
    .setUpVariables = SetUpFactorVariables,
    .variableCallback = FillFactorVariable,
    .viewDisplayCallback = TitleFactorTable,
    .mappedVariable = MappedFactorVariable,
    .mapItemNumber = 0,
};

// A code handled here does not reach DispatchAnalysis from this switch, so a handler that wants
// the inherited behaviour has to ask for it with OMInheritMessage.
OMStatus TFactor(OMMessage* m) {
  switch (m->code) {
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(m));
    case kOMDispose: return Dispose(m);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(m));
    case kOMResolveStoredIds: return Resolve(m);
    case kAnalysisCheckVariables: return CheckVariables(OMArgs<CheckVariablesMessage>(m));
    case kAnalysisOutputsOfRequest: return OutputsWanted(OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisEntry: return CatalogueOutput(OMArgs<OutputItemMessage>(m));
    case kAnalysisOutputHelp: return OutputHelp(OMArgs<OutputHelpMessage>(m));
    case kAnalysisReestablish: return Reestablish(m);
    case kOMChangeNotice:
      return nbplugin::RenameAwareChangeNotice(OMArgs<OMChangeNoticeMessage>(m), RenameFlags, nullptr);
    case kAnalysisColumnDataSet:
      // FactorColumnDataSet reads the rep without testing it, so the test has to be made here.
      if (!ValidRep(m->data)) return kAnalysisNotAnswered;
      return FactorColumnDataSet(m->data, OMArgs<ColumnDataSetMessage>(m));
    default: return DispatchAnalysis(kFactorDesc, m);
  }
}

}  // namespace factor
