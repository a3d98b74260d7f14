/*
** The answers both survival analyses give alike (survival_analyses.h).
*/
#include "plugins/survival/survival_analyses.h"

#include <algorithm>

#include "data_set.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/usage_checks.h"
#include "plugins/survival/survival_classes.h"
#include "string_store.h"
#include "variable_usage.h"
#include "variables.h"

namespace survival {

using namespace nbplugin;

namespace {

// Judges the variables proposed to a survival analysis and gives the smaller answers both analyses
// share. CheckSurvivalVariables tags a removal in place and an addition on a copy, hands roles it
// has no rule for to the caller's OwnRoleRule, and sums the tags up in one verdict. The two walks
// at the end go through the results listed in a rep and pass over those without usable data.
bool RoleOfOtherAnalyses(SInt16 role) {
  return std::find(std::begin(kRolesRefused), std::end(kRolesRefused), role) != std::end(kRolesRefused);
}

}  // namespace

OMStatus CheckSurvivalVariables(CheckVariablesMessage& m, bool finalCheckOfRemoval, const OwnRoleRule& own) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  m.accepted = nullptr;
  m.copied = 0;
  m.acceptance = kAcceptNone;
  VarUsage proposed = m.usage;
  if (proposed == nullptr || UsageCount(proposed) < 1) return kOMDone;
  const VarUsage current = RepOf(rep)->usage;
  const ObjectID analysis = m.header.target;
  const ObjectID document = OMGetObjectDocument(analysis);
  // A removal is tagged in the caller's own list, so accepted is that same handle and copied stays
  // 0. Only an addition hands back a new handle, marked by copied = 1.
  if (OffersRemoval(proposed)) {
    TagRemovedVariables(proposed, current, analysis, document);
    m.accepted = proposed;
    m.acceptance = UsageVerdict(proposed);
    if (finalCheckOfRemoval && m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(proposed, current);
    return kOMDone;
  }
  VarUsage copy = nullptr;
  if (NiceHandToHand(proposed, &copy) != noErr || copy == nullptr) return kOMDone;
  m.accepted = copy;
  m.copied = 1;
  auto count = [&](SInt16 role) -> SInt16 { return current == nullptr ? 0 : CountUsage(current, role); };
  // Counting starts from the variables already in use. With one time variable assigned, the first
  // one proposed makes times 2 and is tagged kVarToClone; with none assigned, the first passes and
  // a second is tagged.
  SInt16 times = count(kRoleTime), censors = count(kRoleCensor);
  bool changed = false;
  for (SInt16 i = 1; i <= UsageCount(copy); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(copy, i, &e)) continue;
    e.tag = VarOKForAnalysis(&e, current, analysis, document);
    if (e.tag == kVarAccepted) {
      const bool nominal = GetVarAppearanceFromUsage(copy, i) == 1;
      const bool continuous = GetVarAppearanceFromUsage(copy, i) == 0;
      if (e.role == kRoleCensor) {
        if (!nominal) e.tag = kVarWrongAppearance;
        else if (++censors > 1) e.tag = kVarToClone;
      } else if (e.role == kRoleTime || e.role == kRoleDependent) {
        if (!continuous) {
          e.tag = kVarWrongAppearance;
        } else {
          if (e.role != kRoleTime) e.role = kRoleTime, changed = true;
          if (++times > 1) e.tag = kVarToClone;
        }
      } else if (RoleOfOtherAnalyses(e.role)) {
        e.tag = kVarRefusedByPlugin;
      } else if (e.role == kRoleSplitBy) {
        if (!nominal) e.tag = kVarWrongAppearance;
      } else if (own(e, nominal)) {
        changed = true;
      }
    }
    SetUsageEntry(copy, i, &e);
  }
  // Sorting waits until the loop is over, because the loop reads and writes entries by index and a
  // sort could move them under it.
  if (changed) SortUsage(copy);
  m.acceptance = UsageVerdict(copy);
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(copy, current);
  return kOMDone;
}

OMStatus SurvivalStatusText(StatusTextMessage& m, SInt16 ownList) {
  m.extra = 0;
  // Items count from 1: status 500 gives item 1 and 549 item 50 of kSurvStatusList, while 550
  // starts again at item 1 of ownList.
  if (m.status >= 500 && m.status <= 549) {
    GetIndString(m.text, kSurvStatusList, SInt16(m.status - 499));
    return kOMDone;
  }
  if (m.status >= 550 && m.status <= 599) {
    GetIndString(m.text, ownList, SInt16(m.status - 549));
    return kOMDone;
  }
  if (m.status >= 400 && m.status <= 499) {
    GetNKAErrorString(m.status, m.text);
    return kOMDone;
  }
  return 4;
}

OMStatus DescribeSurvivalVariable(OMMessage* m, SInt16 namesList) {
  // The inherited answer comes first because DescribeRole sets extra to 0 and would wipe out a
  // name stored before it.
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  DescribeVariableUseMessage& d = OMArgs<DescribeVariableUseMessage>(m);
  d.extra = SSNewStringFromRes(d.store, namesList, 1);
  return kOMDone;
}

OMStatus NewResultsDataSet(ObjectID document, SInt16 list, SInt16 item, ObjectID* dataSet) {
  Str255 name;
  GetIndString(name, list, item);
  *dataSet = 0;
  return CreateNewDataSet(document, kTAGDataSetClass, name, dataSet);
}

void ReopenResultsDataSet(ObjectID dataSet, SInt16 list, SInt16 item) {
  Str255 name;
  GetIndString(name, list, item);
  OMSetNameString(dataSet, name);
  OMSendSimpleMsg(dataSet, kOMApplicationStart);
}

OMStatus CalculateThen(OMMessage* m, void (*after)(Handle rep)) {
  if (!ValidRep(m->data)) return kAnalysisBadRep;
  const OMStatus status = OMInheritMessage(m);
  // The rep is fetched again after the calculation instead of reusing m->data, and is checked
  // again before `after` sees it.
  Handle rep = OMGetObjectData(m->target);
  if (status == kOMDone && rep != nullptr && ValidRep(rep)) after(rep);
  return status;
}

void ForEachResultRecord(Handle rep, Size minSize, const std::function<void(Handle record)>& visit) {
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
    Handle data = result == 0 ? nullptr : OMGetObjectData(result);
    Handle record = data == nullptr ? nullptr : reinterpret_cast<const AnalysisResultData*>(*data)->results;
    // Records shorter than minSize are skipped, so visit can read a structure of that size from
    // each one it gets. The rep is dereferenced anew on every turn, so no pointer into it is held
    // while visit runs.
    if (record == nullptr || *record == nullptr || GetHandleSize(record) < minSize) continue;
    visit(record);
  }
}

void ForEachResultDisplay(Handle rep, const std::function<bool(Handle displayData)>& visit) {
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
    Handle data = result == 0 ? nullptr : OMGetObjectData(result);
    if (data == nullptr) continue;
    const ObjectID display = reinterpret_cast<const AnalysisResultData*>(*data)->display;
    Handle displayData = display == 0 ? nullptr : OMGetObjectData(display);
    // A result without a display, or whose display has no data, is passed over and does not end
    // the walk.
    if (displayData == nullptr) continue;
    if (visit(displayData)) return;
  }
}

}  // namespace survival
