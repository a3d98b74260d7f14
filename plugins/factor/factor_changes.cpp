/*
** How the factor analysis keeps its data set columns and the outputs it
** requests in step with new variables (1021 kind 2), new settings (kind 3)
** and the loss of all its variables (kind 6). Score columns are written
** only for a usage without split-by variables and without compacts: a
** score row must be a row of the data set the columns go to.
*/
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "data_access.h"
#include "data_set.h"
#include "hints.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/factor/factor_classes.h"
#include "variable_usage.h"
#include "variables.h"

namespace factor {

using namespace nbplugin;

namespace {

// Adjusts an analysis's displays and data sets when its variables or settings change. The change
// handlers compare the old state with the proposed one, alter existing display items through
// ForEachDisplay, and leave the rest to the framework through the add and drop type lists of the
// reply. NoSplit decides whether score columns can exist, and scoreDataSet in the settings records
// where they are, so the columns and that id have to change together. FactorColumnDataSet answers
// from the ids kept up here.
constexpr SInt16 kHintNoScores = 8;
constexpr AnalysisStatus kAnalysisMissingOutputs = 400;

// A missing usage counts as unsplit, since it has neither split-by variables nor compacts.
bool NoSplit(VarUsage usage) {
  if (usage == nullptr) return true;
  if (CountUsage(usage, kRoleSplitBy) > 0) return false;
  return FirstCompactInUsage(usage) == 0;
}

// The count is taken once, but the result array is fetched again on each pass because the callback
// may move memory. Results without a display are skipped.
template <typename Each>
void ForEachDisplay(Handle rep, Each each) {
  const SInt16 n = RepOf(rep)->resultCount;
  for (SInt16 i = 0; i < n; ++i) {
    const ObjectID display = AnalysisRepResults(RepOf(rep))[i].display;
    if (display != 0) each(display);
  }
}

void Reply(ChangeKindMessage& m, const std::vector<SInt16>& add, const std::vector<SInt16>& drop) {
  SetReplyTypeList(&m.addTypes, &m.addCount, add);
  SetReplyTypeList(&m.dropTypes, &m.dropCount, drop);
}

/* Takes the type-24 columns out of the data set that holds them and puts
   them into another one (none: they are only taken out). */
void MoveScoreColumns(Handle rep, ObjectID to) {
  FactorSettings* s = SettingsOf(RepOf(rep)->parameters);
  const ObjectID from = s->scoreDataSet;
  // Also covers the case where both are 0 and there is nothing to take out.
  if (from == to) return;
  ForEachDisplay(rep, [&](ObjectID display) {
    // Column items are numbered from 1, and the first id of 0 ends the list, so the number of
    // columns need not be known.
    for (UInt16 q = 1;; ++q) {
      const ObjectID column = ReturnADItemID(display, kTypeScoreColumns, q, kADCalculatedVariables);
      if (column == 0) break;
      if (from != 0) DSRemoveOneVariable(from, column, 0);
      if (to != 0) {
        SetCalcVarWidth(column, to);
        TackOneVariableOntoDataSet(to, column);
      }
    }
  });
  // Fetches the settings afresh, because the pointer taken at the top may be stale after the calls
  // above.
  SettingsOf(RepOf(rep)->parameters)->scoreDataSet = to;
}

}  // namespace

// Runs while the rep still holds the old usage: v and s are the present counts of analysis and
// split-by variables, v2 and s2 the counts the proposal would give.
OMStatus FactorNewVariables(Handle rep, ChangeKindMessage& m) {
  m.changeData = nullptr;
  m.updateOutputs = 0;
  m.recalculate = 1;
  m.addCount = 0;
  m.addTypes = nullptr;
  std::vector<SInt16> add;
  VarUsage proposal = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  VarUsage usage = RepOf(rep)->usage;
  const SInt16 v = usage == nullptr ? 0 : CountUsage(usage, kRoleAnalysis);
  const SInt16 v2 = GetNewUsageCount(usage, proposal, replace, kRoleAnalysis);
  const SInt16 s = usage == nullptr ? 0 : CountUsage(usage, kRoleSplitBy);
  const SInt16 s2 = GetNewUsageCount(usage, proposal, replace, kRoleSplitBy);
  m.updateOutputs = v2 != v ? 1 : 0;
  // The reply is sent on this path too, so both type lists are filled in, here as empty.
  if (RepOf(rep)->parameters == nullptr || (v2 == v && s2 == s)) {
    Reply(m, add, {});
    return kOMDone;
  }
  const FactorSettings settings = *SettingsOf(RepOf(rep)->parameters);
  if (settings.scoreKind != kNoScores) {
    VarUsage copy = nullptr;
    // The proposal is applied to a copy, because the checks below need the usage as it will be
    // while the rep's own must stay unchanged here. The copy is disposed after the checks, even
    // when accepting fails.
    if (usage != nullptr && NiceHandToHand(usage, &copy) == noErr && AcceptVariables(proposal, &copy, replace) == noErr) {
      const bool before = NoSplit(usage), after = NoSplit(copy);
      const ObjectID first = FindNthUsageID(kRoleAnalysis, 1, copy);
      if (before && after) {
        // The columns live in the data set of the first analysis variable, so they move only when
        // a different variable comes first; with none left they are just taken out.
        if (v2 != v && first != FindNthUsageID(kRoleAnalysis, 1, usage))
          MoveScoreColumns(rep, first == 0 ? 0 : ReturnVariablesDataSet(first));
      } else if (!before && after) {
        // No score columns are standing in this case, so it is enough to note their future data
        // set and ask for the type if it is not requested yet.
        if (first != 0) SettingsOf(RepOf(rep)->parameters)->scoreDataSet = ReturnVariablesDataSet(first);
        if (!DisplayIsRequested(&RepOf(rep)->requests, kTypeScoreColumns)) add.push_back(kTypeScoreColumns);
      } else if (before && !after) {
        // Scores become impossible: the user is told, the existing columns are disposed and the id
        // is cleared, so that it does not name a data set without score columns.
        DisplayNonBalloonHintFromRes(kStatusList, kHintNoScores, 'STR#', kInformationalHint, 0);
        if (DisplayIsRequested(&RepOf(rep)->requests, kTypeScoreColumns))
          ForEachDisplay(rep, [](ObjectID d) { DisposeOneADType(d, kTypeScoreColumns, kADCalculatedVariables); });
        SettingsOf(RepOf(rep)->parameters)->scoreDataSet = 0;
      }
    }
    if (copy != nullptr) DisposeVarUsage(&copy);
  }
  if (v2 != v) {
    // Going from 4 variables to 1 enters here, from 4 to 2 does not. Each requested loading plot
    // type is then cut back to a single item.
    if (v > 1 && v2 < 2) {
      for (SInt16 type = 17; type <= 19; ++type)
        if (DisplayIsRequested(&RepOf(rep)->requests, type))
          ForEachDisplay(rep, [&](ObjectID d) { SyncADItems(d, UInt16(type), 1, kADViewDisplays); });
    }
    if (settings.saveCorrelationMatrix) {
      bool short_ = false;
      // The matrix has one column per analysis variable. If a display cannot be brought to v2
      // columns, the type goes on the add list instead.
      ForEachDisplay(rep, [&](ObjectID d) {
        if (!SyncADItems(d, kTypeMatrixColumns, UInt16(v2), kADCalculatedVariables)) short_ = true;
      });
      if (short_) add.push_back(kTypeMatrixColumns);
    }
    const ObjectID matrix = settings.matrixDataSet;
    // The matrix is square, so its rows follow the variable count just as its columns do.
    if (matrix != 0 && OMObjectIsReallyHere(matrix) && GetDataSetRowCount(matrix) != v2) SetDataSetRowCount(matrix, v2);
  }
  Reply(m, add, {});
  return kOMDone;
}

OMStatus FactorNewSettings(Handle rep, ChangeKindMessage& m) {
  m.changeData = nullptr;
  m.updateOutputs = 0;
  m.recalculate = 1;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  Handle incoming = m.argument == nullptr ? nullptr : m.argument->value;
  Handle current = RepOf(rep)->parameters;
  // With either settings block absent there is nothing to compare, so the results are discarded
  // and the reply stays empty.
  if (incoming == nullptr || *incoming == nullptr || current == nullptr) {
    TossAllResults(rep);
    return kOMDone;
  }
  const FactorSettings now = *SettingsOf(current), next = *SettingsOf(incoming);
  const DisplayRequestBlock* requests = &RepOf(rep)->requests;
  std::vector<SInt16> add, drop;
  // Both column types are checked against the new settings. An unwanted matrix type goes on the
  // drop list, while score columns are disposed on the spot.
  for (SInt16 type : {kTypeMatrixColumns, kTypeScoreColumns}) {
    const bool requested = DisplayIsRequested(requests, type);
    const bool wanted = type == kTypeMatrixColumns ? next.saveCorrelationMatrix != 0 : next.scoreKind != kNoScores;
    if (!requested && wanted) {
      add.push_back(type);
    } else if (requested && !wanted) {
      if (type == kTypeMatrixColumns)
        drop.push_back(type);
      else
        ForEachDisplay(rep, [](ObjectID d) { DisposeOneADType(d, kTypeScoreColumns, kADCalculatedVariables); });
    }
  }
  // Only a switch between no rotation and some rotation counts; going from varimax to equamax
  // leaves the outputs as they are.
  if (DisplayIsRequested(requests, kTypeObliqueScores) && ((next.rotation == kNoRotation) != (now.rotation == kNoRotation)))
    m.updateOutputs = 1;
  if (now.scoreKind == kNoScores && next.scoreKind != kNoScores && !NoSplit(RepOf(rep)->usage))
    DisplayNonBalloonHintFromRes(kStatusList, kHintNoScores, 'STR#', kInformationalHint, 0);
  // Naming the type in both lists replaces the columns, so that they are made again for the newly
  // chosen data set.
  if (DisplayIsRequested(requests, kTypeScoreColumns) && next.scoreKind != kNoScores &&
      next.scoreDataSet != now.scoreDataSet) {
    add.push_back(kTypeScoreColumns);
    drop.push_back(kTypeScoreColumns);
  }
  // The matrix saving and score settings are left out on purpose, as they change what is output
  // but not the solution.
  const bool sameCalculation = now.inputKind == next.inputKind &&
                               now.matrixObservationCount == next.matrixObservationCount &&
                               now.extractionMethod == next.extractionMethod &&
                               now.priorCommunality == next.priorCommunality &&
                               now.factorCountRule == next.factorCountRule && now.factorCount == next.factorCount &&
                               now.rotation == next.rotation;
  if (sameCalculation) {
    /* The solution stands; the next calculation only fills what the new
       outputs need (the scores). */
    if (!add.empty()) {
      // The change is announced before the status is altered.
      OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
      RepOf(rep)->status = kAnalysisMissingOutputs;
    }
  } else {
    TossAllResults(rep);
  }
  Reply(m, add, drop);
  return kOMDone;
}

// Empties the matrix data set to no columns and no rows but does not dispose it, so it can be
// filled again when variables return.
OMStatus FactorVariablesGone(Handle rep, ChangeKindMessage&) {
  if (RepOf(rep)->parameters == nullptr) return kOMDone;
  const FactorSettings s = *SettingsOf(RepOf(rep)->parameters);
  if (s.saveCorrelationMatrix)
    ForEachDisplay(rep, [](ObjectID d) { SyncADItems(d, kTypeMatrixColumns, 0, kADCalculatedVariables); });
  if (s.matrixDataSet != 0 && OMObjectIsReallyHere(s.matrixDataSet) && GetDataSetRowCount(s.matrixDataSet) > 0)
    SetDataSetRowCount(s.matrixDataSet, 0);
  // A target of 0 takes the score columns out of their data set without placing them elsewhere,
  // and leaves scoreDataSet at 0.
  if (s.scoreKind != kNoScores && s.scoreDataSet != 0) MoveScoreColumns(rep, 0);
  return kOMDone;
}

/* 1029: the first display that holds the column names its data set. */
OMStatus FactorColumnDataSet(Handle rep, ColumnDataSetMessage& m) {
  m.dataSet = 0;
  if (RepOf(rep)->parameters == nullptr) return kOMDone;
  bool found = false;
  ForEachDisplay(rep, [&](ObjectID display) {
    // ForEachDisplay cannot be stopped early, so once a display has matched, the remaining calls
    // return at once.
    if (found) return;
    Handle data = OMGetObjectData(display);
    UInt16 type = 0, number = 0, list = 0;
    if (data == nullptr || ADIdentifyItem(data, kADCalculatedVariables, m.column, &type, &number, &list) != kOMDone ||
        list != kADCalculatedVariables)
      return;
    found = true;
    const FactorSettings s = *SettingsOf(RepOf(rep)->parameters);
    // A calculated column of any other type answers 0, the same as a column that was not found.
    m.dataSet = type == kTypeMatrixColumns ? s.matrixDataSet : type == kTypeScoreColumns ? s.scoreDataSet : 0;
  });
  return kOMDone;
}

}  // namespace factor
