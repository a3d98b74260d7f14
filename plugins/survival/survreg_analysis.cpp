/*
** TRMSurv, the survival regression analysis: its model record in the
** analysis's parameters (a deep copy wherever the framework would share
** the record's lists), the roles it takes and how it checks them, its
** readiness, its output catalogue and requests, which displays its
** settings make available, and how changes of variables and settings
** reach its results. The shared skeleton answers creation, the catalogue's
** entries and the computation's plumbing.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis_browser.h"
#include "analysis_display.h"
#include "data_access.h"
#include "data_set.h"
#include "hints.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/common/object_blocks.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/usage_checks.h"
#include "plugins/survival/survival_analyses.h"
#include "plugins/survival/survival_reg_result.h"
#include "string_store.h"
#include "variable_usage.h"
#include "variables.h"

namespace survival {

namespace {

using namespace nbplugin;

// Start of the output ids of each catalogue kind. Rows follow in steps of 50, so OutputsWanted and
// OutputHelp find the row by subtracting the base and dividing.
constexpr UInt32 kCatalogueBaseOrdinary = 16000;
constexpr UInt32 kCatalogueBaseSurvival = 2000;
// The first message hands out a deep copy of the settings, which the asker owns; the second
// releases such a copy together with its lists.
constexpr SInt32 kCopySettingsMessage = 10103;
constexpr SInt32 kDisposeSettingsMessage = 10104;
enum : SInt16 { kNoSavedColumnsHint = 24 };

// The size test matters as much as the nil test: a block that holds just the common settings is
// too short to be read as the full record.
bool HasSettings(Handle rep) {
  Handle p = RepOf(rep)->parameters;
  return p != nullptr && *p != nullptr && GetHandleSize(p) >= Size(sizeof(SurvRegSettings));
}
// A copy of the fields only. The list handles in it are still those of the record, so the copy
// must not be released and is good only while the record keeps its lists.
SurvRegSettings SettingsCopy(Handle settings) { return *RMSettingsOf(settings); }

/* ---- The model record in a handle ---- */

Handle NewSurvRegSettings() {
  Handle h = NiceNewHandleClear(sizeof(SurvRegSettings));
  if (h == nullptr) return nullptr;
  *RMSettingsOf(h) = DefaultSurvRegSettings(GetSurvPrefExpandedOptions(kRMSurvCode));
  return h;
}

/* A deep copy of a record handle: nil when memory is short. */
Handle CopySurvRegSettings(Handle from) {
  // A source that is nil or too short also gives nil, so callers take any nil as a failed copy.
  if (from == nullptr || *from == nullptr || GetHandleSize(from) < Size(sizeof(SurvRegSettings))) return nullptr;
  Handle h = NiceNewHandleClear(sizeof(SurvRegSettings));
  if (h == nullptr) return nullptr;
  // The source is held in a local, not by a pointer into the handle, because the list copies
  // allocate memory and the block may move meanwhile.
  const SurvRegSettings source = SettingsCopy(from);
  SurvRegSettings copy = source;
  CopySurvRegLists(source, &copy);
  *RMSettingsOf(h) = copy;
  return h;
}

// The lists go first, since their handles are known only from the block. A block too short for the
// record is disposed of without looking for lists in it. The caller's handle is nil afterwards.
void ReleaseSettings(Handle* h) {
  if (*h == nullptr) return;
  if (*(*h) != nullptr && GetHandleSize(*h) >= Size(sizeof(SurvRegSettings))) ReleaseSurvRegSettingsParts(RMSettingsOf(*h));
  DisposeAndClear(h);
}

// The extra data set belongs to the analysis and goes with it. The data set in calcDataSetId is
// the one the time variable lives in, so it is not disposed of here.
void DisposeExtraDataSet(Handle settings) {
  ObjectID dataSet = RMSettingsOf(settings)->extraDataSetId;
  if (dataSet != 0) OMDisposeObject(&dataSet);
  RMSettingsOf(settings)->extraDataSetId = 0;
}

Boolean SettingsDiffer(Handle a, Handle b) { return SurvRegSettingsDiffer(SettingsCopy(a), SettingsCopy(b)); }

// Writes the record after the parent's part. The settings are checked inside the fail context, so
// an analysis without a full record ends the write with a status instead of storing an empty
// block.
OMStatus FlattenSettings(FlattenMessage& m) {
  Handle rep = m.header.data;
  const ObjectID owner = m.header.target;
  return FlattenAfterParent(m, ValidRep(rep), kAnalysisBadRep, owner, [&](BlockWriter& w, FailContext& context) {
    if (!HasSettings(rep)) FailWithStatus(context, kAnalysisBadRep);
    FlattenSurvRegSettings(w, SettingsCopy(RepOf(rep)->parameters), m.mode);
  });
}

// Reads into a local record and stores it in the handle only when the whole block has been read
// and the handle has grown to the full size. Up to then the lists belong to the local record,
// which is why a failure releases them from there.
OMStatus UnflattenSettings(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (!ValidRep(rep) || RepOf(rep)->parameters == nullptr) return kAnalysisBadRep;
  Handle settings = RepOf(rep)->parameters;
  SurvRegSettings s{};
  // After the parent's read the handle starts with the common settings. They are taken over now
  // because storing the full record at the end overwrites them.
  s.common = *reinterpret_cast<const SurvivalCommonSettings*>(*settings);
  FailContext context;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context, m.header.target);
    UnflattenSurvRegSettings(r, m.mode, &s);
  });
  if (status == kOMDone) {
    SetHandleSize(settings, sizeof(SurvRegSettings));
    if (MemError() != noErr) status = memFullErr;
  }
  if (status != kOMDone) {
    /* The parameters go, and with them the analysis the parents read: no
       object is made of it. */
    ReleaseSurvRegSettingsParts(&s);
    DisposeAndClear(&RepOf(rep)->parameters);
    return DropUnmadeAnalysis(m, status);
  }
  *RMSettingsOf(settings) = s;
  return kOMDone;
}

/* Start values name variables by stored id: an entry whose variable is
   gone is dropped. */
void ResolveStartValues(SurvRegSettings* s) {
  // Only kind 2 carries a list of start values. Entries are resolved and closed up in place, so no
  // second list is needed and their order is kept.
  if (s->startKind != 2 || s->startCount <= 0 || s->startValues == nullptr) return;
  // The handle has the last word on the count: with startCount 5 and 42 bytes, 42 / 14 gives 3
  // entries to look at.
  const SInt32 n = SInt32(std::min<Size>(s->startCount, GetHandleSize(s->startValues) / Size(kStartValueBytes)));
  SInt32 kept = 0;
  for (SInt32 i = 0; i < n; ++i) {
    ObjectID v = 0;
    // Entries are packed at 14 bytes, so the second id starts at byte 14, which is not a multiple
    // of 4. Copying the bytes avoids a misaligned read.
    std::memcpy(&v, *s->startValues + i * kStartValueBytes, 4);
    if (v == 0 || SimpleResolutionWErr(&v) != kOMDone || v == 0) continue;
    // kept never exceeds i, so entries move towards the front. If the second of three is gone, the
    // third moves from byte 28 to byte 14. While nothing has been dropped, source and target are
    // the same bytes, which memmove allows and memcpy does not.
    std::memmove(*s->startValues + kept * kStartValueBytes, *s->startValues + i * kStartValueBytes, kStartValueBytes);
    // The moved entry still holds the stored id; the resolved one replaces it.
    std::memcpy(*s->startValues + kept * kStartValueBytes, &v, 4);
    ++kept;
  }
  s->startCount = SInt16(kept);
  if (kept == 0) {
    DisposeAndClear(&s->startValues);
    // Kind 2 without a list would break the record's rule, so the kind falls back to 1.
    s->startKind = 1;
  } else {
    SetHandleSize(s->startValues, Size(kept) * Size(kStartValueBytes));
  }
}

/* Test sets name variables by stored id: a set with a member that is gone
   is dropped whole; with none left the record has no test sets. */
void ResolveTestSets(SurvRegSettings* s) {
  // The sizes say how the flat list of variables is divided: sizes {2, 3} give positions 0 to 1
  // and 2 to 4. The sets that survive are gathered in vectors and written back at the end.
  if (s->testSetCount < 1 || s->testSetSizes == nullptr || s->testSetVars == nullptr) return;
  const SInt32 sets = std::min<SInt32>(s->testSetCount, SInt32(GetHandleSize(s->testSetSizes) / 2));
  const SInt32 ids = SInt32(GetHandleSize(s->testSetVars) / 4);
  std::vector<SInt16> sizes;
  std::vector<ObjectID> vars;
  SInt32 at = 0;
  for (SInt32 k = 0; k < sets; ++k) {
    const SInt16 size = reinterpret_cast<const SInt16*>(*s->testSetSizes)[k];
    std::vector<ObjectID> members;
    // A set of size zero or less is dropped like one with a lost member.
    bool whole = size > 0;
    // The position advances over every member even when the set is already lost; leaving early
    // would make the next set start among this one's variables.
    for (SInt16 j = 0; j < size; ++j, ++at) {
      // A position past the end of the list reads as variable 0, which drops the set.
      ObjectID v = at < ids ? reinterpret_cast<const ObjectID*>(*s->testSetVars)[at] : 0;
      if (v == 0 || SimpleResolutionWErr(&v) != kOMDone || v == 0) whole = false;
      members.push_back(v);
    }
    if (!whole) continue;
    sizes.push_back(size);
    vars.insert(vars.end(), members.begin(), members.end());
  }
  if (sizes.empty()) {
    DisposeAndClear(&s->testSetSizes);
    DisposeAndClear(&s->testSetVars);
    s->testSetCount = 0;
    // The low three bits are the test kinds that ChangeTestSets looks at. Without sets they must
    // be off, or the settings would still ask for tests.
    s->testKinds &= UInt8(~0x07);
    return;
  }
  s->testSetCount = SInt16(sizes.size());
  // Both lists can only stay the same or shrink, since what is kept comes from what was there, so
  // the copies below fit.
  SetHandleSize(s->testSetSizes, Size(sizes.size()) * 2);
  SetHandleSize(s->testSetVars, Size(vars.size()) * 4);
  std::memcpy(*s->testSetSizes, sizes.data(), sizes.size() * 2);
  std::memcpy(*s->testSetVars, vars.data(), vars.size() * 4);
}

// The parent resolves its own ids first. A data set that cannot be resolved refuses the whole
// message, while a lost variable only costs the start value or test set that names it.
OMStatus ResolveSurvRegSettings(OMMessage* m) {
  const OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  Handle rep = OMGetObjectData(m->target);
  if (rep == nullptr || !ValidRep(rep) || !HasSettings(rep)) return kOMDone;
  Handle settings = RepOf(rep)->parameters;
  for (int k = 0; k < 2; ++k) {
    // Turn 0 handles the extra data set, turn 1 that of the saved columns. The id is resolved in a
    // local and written back through a fresh look at the handle.
    ObjectID id = k == 0 ? RMSettingsOf(settings)->extraDataSetId : RMSettingsOf(settings)->calcDataSetId;
    if (id == 0) continue;
    if (SimpleResolutionWErr(&id) != kOMDone) return kAnalysisNotAnswered;
    if (k == 0) RMSettingsOf(settings)->extraDataSetId = id;
    else RMSettingsOf(settings)->calcDataSetId = id;
  }
  ResolveStartValues(RMSettingsOf(settings));
  ResolveTestSets(RMSettingsOf(settings));
  return kOMDone;
}

/* ---- Readiness, roles ---- */

AnalysisStatus Readiness(Handle rep) {
  // Answers 0 when the analysis can run, otherwise a status that tells which pieces are missing.
  // Only the proportional hazards model insists on a covariate; with a time variable, a parametric
  // model is ready without one. A missing censor variable does not hold anything up by itself.
  // Time alone with proportional hazards gives kRMNoCovariateTimeOnly.
  const VarUsage u = RepOf(rep)->usage;
  auto count = [u](SInt16 role) { return u == nullptr ? 0 : CountUsage(u, role); };
  const bool time = count(kRoleTime) > 0, censor = count(kRoleCensor) > 0;
  const bool bare = HasSettings(rep) && RMSettingsOf(RepOf(rep)->parameters)->model == kPropHazards &&
                    count(kRoleForced) + count(kRoleCandidate) == 0;
  if (!time) {
    if (!censor) return bare ? AnalysisStatus(kRMNoCovariate) : AnalysisStatus(kNoTimeNoCensor);
    return bare ? AnalysisStatus(kRMNoCovariateCensorOnly) : AnalysisStatus(kNoTimeWithCensor);
  }
  if (!bare) return 0;
  return censor ? kRMNoCovariateTimeCensor : kRMNoCovariateTimeOnly;
}

// One table answers both the role descriptions and the role keys, so the two cannot disagree about
// which roles exist.
const RoleLine kRMRoles[] = {
    {kSurvRoleNamesList, 1, kRoleTime, kSurvRoleNamesList, 5, 1, 0},
    {kSurvRoleNamesList, 2, kRoleCensor, kSurvRoleNamesList, 6, 1, 1},
    {kSurvRoleNamesList, 4, kRoleCandidate, kAnalysisRoleKeysList, 3, 1, 2},
    {kSurvRoleNamesList, 3, kRoleStratum, kSurvRoleNamesList, 7, 1, 0},
    {kAnalysisRoleNamesList, 12, kRoleRemove, 0, 0, 1, 3},
    {kAnalysisRoleNamesList, 8, kRoleSplitBy, kAnalysisRoleKeysList, 8, 1, 0},
    {kAnalysisRoleNamesList, 9, kRoleForced, kAnalysisRoleKeysList, 9, 1, 0},
};
constexpr SInt16 kRMRoleCount = SInt16(sizeof kRMRoles / sizeof kRMRoles[0]);

OMStatus RoleDescriptions(RoleDescriptionsMessage& m) { return AnswerRoleDescriptions(m, kRMRoles, kRMRoleCount); }

OMStatus RoleKeys(RoleSummaryMessage& m) { return AnswerRoleKeys(m, kRMRoles, kRMRoleCount); }

/* A stratum only for the proportional hazards model; any role of no
   survival meaning is taken as a candidate covariate's. */
OMStatus CheckVariables(CheckVariablesMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  const VarUsage current = RepOf(rep)->usage;
  // Counting starts from the strata already in use. With one in place, the first new stratum makes
  // the count 2 and is tagged kVarToClone; with none, the first passes and the second is tagged.
  SInt16 strata = current == nullptr ? 0 : CountUsage(current, kRoleStratum);
  // Without a full record the model is taken to be proportional hazards, so a stratum is not
  // refused for lack of settings.
  const bool proportional = !HasSettings(rep) || RMSettingsOf(RepOf(rep)->parameters)->model == kPropHazards;
  // The callback answers true only where it rewrote the role. Strata get a tag at most, and
  // covariates already in a proper role pass untouched.
  return CheckSurvivalVariables(m, true, [&](VarUsageEntry& e, bool nominal) {
    if (e.role == kRoleStratum) {
      if (!nominal) e.tag = kVarWrongAppearance;
      else if (!proportional) e.tag = kVarRefusedByPlugin;
      else if (++strata > 1) e.tag = kVarToClone;
      return false;
    }
    if (e.role == kRoleCandidate || e.role == kRoleForced) return false;
    e.role = kRoleCandidate;
    return true;
  });
}

/* ---- Saved columns ---- */

/* Saved columns need every row in one data set: no split variable, and a
   time variable (when there is one) that is not compact. */
bool SavedColumnsPossible(VarUsage u) {
  if (u != nullptr && CountUsage(u, kRoleSplitBy) > 0) return false;
  const ObjectID time = u == nullptr ? 0 : FindNthUsageID(kRoleTime, 1, u);
  return time == 0 || !ItsACompact(time);
}

// The display of the first result, or 0 when there is no result or no data behind it. Callers take
// 0 to mean that there are no columns to work on.
ObjectID FirstDisplay(Handle rep) {
  if (RepOf(rep)->resultCount < 1) return 0;
  const ObjectID result = AnalysisRepResults(RepOf(rep))[0].result;
  Handle data = result == 0 ? nullptr : OMGetObjectData(result);
  return data == nullptr ? 0 : reinterpret_cast<const AnalysisResultData*>(*data)->display;
}

// refCon carries the address of the caller's vector. Items of other types, and saved columns
// without an object yet, are passed over.
OMStatus CollectSavedColumn(const ADItem* item, uintptr_t refCon) {
  if (item->type >= kRMFirstSavedColumn && item->type <= kRMLastSavedColumn && item->object != 0)
    reinterpret_cast<std::vector<ObjectID>*>(refCon)->push_back(item->object);
  return kOMDone;
}

/* The saved columns follow the data set of `variable` (none: they are
   detached): each leaves the data set that held them and joins the new
   one with its width. */
void MoveSavedColumns(Handle rep, ObjectID display, ObjectID variable) {
  const ObjectID to = variable == 0 ? 0 : ReturnVariablesDataSet(variable);
  const ObjectID from = RMSettingsOf(RepOf(rep)->parameters)->calcDataSetId;
  // Nothing to do when the columns are already there. This includes both being 0, when they are
  // already detached.
  if (to == from) return;
  std::vector<ObjectID> columns;
  // The columns are listed before any of them moves, and the same list then serves the removal and
  // the joining.
  if (display != 0) DoForEachADItem(display, kADCalculatedVariables, CollectSavedColumn, reinterpret_cast<uintptr_t>(&columns));
  for (ObjectID column : columns)
    if (from != 0) DSRemoveOneVariable(from, column, 0);
  // Recorded even when there are no columns yet, so that columns made later know their data set.
  RMSettingsOf(RepOf(rep)->parameters)->calcDataSetId = to;
  for (ObjectID column : columns) {
    // With no target the columns stay out of any data set, which is how SurvRegResultsReset
    // detaches them.
    if (to == 0) break;
    SetCalcVarWidth(column, to);
    TackOneVariableOntoDataSet(to, column);
  }
}

/* ---- Outputs ---- */

UInt32 CatalogueBase(SInt16 kind) {
  // Base 0 stands for an unknown kind; both callers check for it before using it as an offset.
  return kind == kOutputOrdinary ? kCatalogueBaseOrdinary : kind == kSurvivalKind ? kCatalogueBaseSurvival : 0;
}

bool Requested(Handle rep, SInt16 type) { return DisplayIsRequested(&RepOf(rep)->requests, type) != 0; }

/* The display types a request or a change asks for. */
struct TypeList : DisplayTypeSet {
  TypeList() : DisplayTypeSet(kRMDisplayTypes) {}
};

// Turns the chosen catalogue ids into display types, then adds those the settings call for and the
// analysis does not show yet. TypeList collects them from both sources.
OMStatus OutputsWanted(Handle rep, OutputsOfRequestMessage& m) {
  // The reply is made empty first, so each early return below is a valid answer of no displays.
  m.displayCount = 0;
  m.displayTypes = nullptr;
  const UInt32 base = CatalogueBase(m.outputID);
  if (m.count < 1 || m.outputItems == nullptr || *m.outputItems == nullptr || base == 0 || !HasSettings(rep))
    return kOMDone;
  TypeList types;
  Handle settings = RepOf(rep)->parameters;
  const SurvRegSettings s = SettingsCopy(settings);
  // Stepwise selection brings its summary along whichever outputs were picked.
  if (s.stepMethod != 0) types.Put(kRMStepwiseSummary);
  const Size ids = std::min<Size>(m.count, GetHandleSize(m.outputItems) / 4);
  for (Size i = 0; i < ids; ++i) {
    const UInt32 id = reinterpret_cast<const UInt32*>(*m.outputItems)[i];
    // An id below the base would wrap round in the unsigned subtraction below.
    if (id < base) continue;
    const UInt32 q = (id - base) / 50;
    // The second group's heading takes the place at 400, so the outputs after it are one step
    // ahead of their entry number. With base 2000, id 2350 gives q = 7 and entry 7, and id 2450
    // gives q = 9 and entry 8, the iteration history.
    const UInt32 entry = q < 8 ? q : q - 1;
    switch (entry) {
      case 1: types.Put(kRMCaseSummary), types.Put(kRMGlobalTests); break;
      case 2:
        if (s.stepMethod != 0) types.Put(kRMStepEstimates), types.Put(kRMTermsNotIn);
        else types.Put(kRMEstimates);
        break;
      case 3: types.Put(kRMRiskRatios); break;
      case 4: types.Put(kRMFittedSurvival); break;
      case 5: types.Put(kRMSurvivalPlot); break;
      case 6: types.Put(kRMCumHazardPlot); break;
      case 7: types.Put(kRMLogCumHazardPlot); break;
      case 8: types.Put(kRMIterationHistory); break;
      case 9: types.Put(kRMCorrelations); break;
      case 10: types.Put(kRMCovariances); break;
      case 11:
        types.Put(kRMMartingalePlot);
        if (s.model == kPropHazards) types.Put(kRMDeviancePlot);
        break;
      case 12: types.Put(kRMProbabilityPlot); break;
      default: break;
    }
  }
  for (SInt16 t = 1; t <= kRMDisplayTypes; ++t)
    if (SurvRegOutputValid(t, settings) && !Requested(rep, t)) types.Put(t);
  m.displayTypes = NewDisplayTypeList(types.Types());
  // The count follows the list: if the list could not be made, the reply claims no types.
  m.displayCount = m.displayTypes == nullptr ? 0 : types.Count();
  return kOMDone;
}

// The catalogue has 14 rows, 2 headings and 12 outputs, and one help string for each. Key 16450
// with base 16000 gives 450 / 50 = 9, so item 10.
OMStatus OutputHelp(OutputHelpMessage& m) {
  m.listID = 0;
  m.item = 0;
  const UInt32 base = CatalogueBase(m.outputID);
  if (base == 0 || m.key < base || (m.key - base) / 50 >= 14) return kAnalysisNotAnswered;
  m.listID = kRMCatalogueHelp;
  // Items in a string list count from 1, rows from 0.
  m.item = SInt16((m.key - base) / 50 + 1);
  return kOMDone;
}

/* ---- Changes ---- */


bool FitOptionsChanged(const SurvRegSettings& a, const SurvRegSettings& b) {
  // True when something that goes into the fit itself differs, so the estimates have to be
  // computed again. SameDouble keeps a NaN that stayed a NaN from counting as a change.
  if (!SameDouble(a.convergence, b.convergence) || a.maxIterations != b.maxIterations ||
      !SameDouble(a.singularity, b.singularity))
    return true;
  // The lead settings matter to parametric models only. Looking at the old model is enough,
  // because a change of model already forces a full recalculation in SurvRegParametersChanged.
  if (a.model != kPropHazards) {
    for (int i = 0; i < 3; ++i)
      if (a.leadMode[i] != b.leadMode[i] || (a.leadMode[i] != 0 && !SameDouble(a.leadValue[i], b.leadValue[i])))
        return true;
    if (a.leadFlag != b.leadFlag) return true;
  }
  if (a.startKind != b.startKind || a.startFlag != b.startFlag || a.startCount != b.startCount) return true;
  // The counts and kinds are equal by now, so a's stand for both.
  if (a.startKind == 2 && a.startCount > 0) {
    // With a list missing, the two are the same only if both are missing.
    if (a.startValues == nullptr || b.startValues == nullptr) return a.startValues != b.startValues;
    const Size n = Size(a.startCount) * kStartValueBytes;
    // A list shorter than its count cannot be compared over the full length, so it is taken as
    // changed.
    if (GetHandleSize(a.startValues) < n || GetHandleSize(b.startValues) < n) return true;
    return std::memcmp(*a.startValues, *b.startValues, size_t(n)) != 0;
  }
  return false;
}

// Compares the raw lists, so order matters: the same sets in another order count as different.
// Lengths are compared before contents, which keeps each memcmp within both handles.
bool TestSetsDiffer(const SurvRegSettings& a, const SurvRegSettings& b) {
  if (a.testSetCount != b.testSetCount) return true;
  auto bytes = [](Handle h) { return h == nullptr ? Size(0) : GetHandleSize(h); };
  if (bytes(a.testSetVars) != bytes(b.testSetVars) || bytes(a.testSetSizes) != bytes(b.testSetSizes)) return true;
  if (a.testSetVars != nullptr && std::memcmp(*a.testSetVars, *b.testSetVars, size_t(bytes(a.testSetVars))) != 0)
    return true;
  return a.testSetSizes != nullptr &&
         std::memcmp(*a.testSetSizes, *b.testSetSizes, size_t(bytes(a.testSetSizes))) != 0;
}

/* The per-row computations a settings block needs (bits 1 to 11). */
UInt32 SurvRegCaseOutputsNeeded(Handle rep, const SurvRegSettings& s) {
  // The mask is kept while saving is switched off, so it counts only together with the mode.
  const UInt32 mask = s.common.savedMode != 0 ? s.common.savedMask : 0;
  // Bit k is the k-th saved column, the same numbering as in SurvRegOutputValid.
  auto bit = [mask](int k) { return (mask & (1u << k)) != 0; };
  const bool proportional = s.model == kPropHazards;
  UInt32 need = 0;
  // Three columns come from one computation and share its bit. Bits 2, 4 and 6 are missing here
  // because they need the product-limit estimates, which SurvRegNeedsProductLimit looks after.
  if (bit(1) || bit(3) || bit(5)) need |= 0x2;
  // For proportional hazards the deviance plot needs this computation as well as its own below.
  if (bit(7) || Requested(rep, kRMMartingalePlot) || (Requested(rep, kRMDeviancePlot) && proportional)) need |= 0x80;
  if (bit(8)) need |= 0x100;
  if (bit(9) || Requested(rep, kRMMartingalePlot)) need |= 0x200;
  if (proportional && (bit(10) || Requested(rep, kRMDeviancePlot))) need |= 0x400;
  if (proportional && bit(11)) need |= 0x800;
  return need;
}

/* Whether a settings block needs the product-limit estimates. */
bool SurvRegNeedsProductLimit(Handle rep, const SurvRegSettings& s) {
  const VarUsage u = RepOf(rep)->usage;
  const bool split = u != nullptr && CountUsage(u, kRoleSplitBy) > 0;
  const UInt32 mask = s.common.savedMode != 0 ? s.common.savedMask : 0;
  // A split variable rules out saved columns, so their mask bits then ask for nothing.
  if (!split && (mask & ((1u << 2) | (1u << 4) | (1u << 6))) != 0) return true;
  // The option alone needs no estimates; there must also be a place to show them, the extra data
  // set or the fitted table. The plots below follow the same rule.
  if (s.tableProductLimit && (s.extraDataSet || Requested(rep, kRMFittedSurvival))) return true;
  return s.plotProductLimit && (Requested(rep, kRMSurvivalPlot) || Requested(rep, kRMCumHazardPlot) ||
                                Requested(rep, kRMLogCumHazardPlot));
}

/* Each display keeps only its first `count` items of a type; a display
   that does not end with exactly that many asks for the type again. */
void KeepItems(Handle rep, SInt16 type, UInt16 count, TypeList* add) {
  // Goes over the display of each result. The type is asked for once at most, however many
  // displays fall short, because a type list holds types and not displays.
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
    Handle data = result == 0 ? nullptr : OMGetObjectData(result);
    const ObjectID display = data == nullptr ? 0 : reinterpret_cast<const AnalysisResultData*>(*data)->display;
    if (display != 0 && !SyncADItems(display, UInt16(type), count, kADViewDisplays)) add->Put(type);
  }
}

/* What a settings change from a to b touches, as the change record the
   result and the display read; the recalculation bits are set later. */
void DescribeSettingsChange(const SurvRegSettings& a, const SurvRegSettings& b, UInt8 c[kRMChangeCount]) {
  // Going from one parametric model to another sets the model flag but not the class flag; the
  // latter needs proportional hazards on one side.
  c[kRMChangeModel] = a.model != b.model;
  c[kRMChangeModelClass] = (a.model == kPropHazards) != (b.model == kPropHazards);
  c[kRMChangeConfidence] = !SameDouble(a.confidence, b.confidence);
  c[kRMChangeStepwiseSwitched] = (a.stepMethod == 0) != (b.stepMethod == 0);
  // Set only when selection is on both before and after. Switching it on or off has its own flag,
  // and the entry and removal limits mean nothing without it.
  c[kRMChangeStepwise] = a.stepMethod != 0 && b.stepMethod != 0 &&
                       (a.stepMethod != b.stepMethod || !SameDouble(a.pEnter, b.pEnter) ||
                        !SameDouble(a.pRemove, b.pRemove));
  c[kRMChangeMask] = a.common.savedMask != b.common.savedMask;
  c[kRMChangeProductLimitTable] = a.tableProductLimit != b.tableProductLimit;
}

/* Saved columns by the saved-result mode; when the variables cannot have
   saved columns, those asked for are taken back with a hint. */
void ChangeSavedColumns(Handle rep, Handle next, const SurvRegSettings& a, const SurvRegSettings& b,
                        UInt8 c[kRMChangeCount], TypeList& add, TypeList& drop) {
  // Three cases: saving switched on adds the valid columns, switched off drops those present, and
  // a changed mask under continued saving does both column by column. Validity is judged by the
  // new settings, presence by the analysis.
  const bool savedBefore = a.common.savedMode != 0, savedAfter = b.common.savedMode != 0;
  for (SInt16 t = kRMFirstSavedColumn; t <= kRMLastSavedColumn; ++t) {
    const bool valid = SurvRegOutputValid(t, next) != 0;
    if (!savedBefore && savedAfter && valid) add.Put(t);
    if (savedBefore && !savedAfter && Requested(rep, t)) drop.Put(t);
    if (savedBefore && savedAfter && c[kRMChangeMask]) {
      if (valid && !Requested(rep, t)) add.Put(t);
      if (!valid && Requested(rep, t)) drop.Put(t);
    }
  }
  bool savedAsked = false;
  for (SInt16 t = kRMFirstSavedColumn; t <= kRMLastSavedColumn; ++t) savedAsked = savedAsked || add.Has(t);
  // The hint is for columns that are about to be added; dropping columns needs no suitable
  // variables.
  if (!savedAsked || SavedColumnsPossible(RepOf(rep)->usage)) return;
  DisplayNonBalloonHintFromRes(kRMStatusList, kNoSavedColumnsHint, 'STR#', kInformationalHint, 0);
  TypeList kept;
  // The list is built again without the saved columns, which leaves the other additions in place.
  for (const SInt16 t : add.Types())
    if (t < kRMFirstSavedColumn || t > kRMLastSavedColumn) kept.Put(t);
  add = kept;
  // With the mask flag off, SurvRegParametersChanged does not recalculate for columns that will
  // not be made.
  c[kRMChangeMask] = 0;
}

/* Stepwise selection switched on or off: the step tables replace the
   single estimates table, or the other way round. */
void ChangeStepwise(Handle rep, const SurvRegSettings& b, TypeList& add, TypeList& drop) {
  if (b.stepMethod != 0) {
    add.Put(kRMStepwiseSummary);
    // The step tables come in only where the estimates table was shown; otherwise only the summary
    // is added.
    if (Requested(rep, kRMEstimates)) drop.Put(kRMEstimates), add.Put(kRMStepEstimates), add.Put(kRMTermsNotIn);
    return;
  }
  for (SInt16 t : {kRMStepwiseSummary, kRMStepEstimates, kRMTermsNotIn})
    if (Requested(rep, t)) drop.Put(t);
  // Requested looks at the analysis, not at the drop list, so the step tables still count as
  // present here although they were just put down for removal.
  if (Requested(rep, kRMStepEstimates) || Requested(rep, kRMTermsNotIn)) add.Put(kRMEstimates);
  // These outputs can have several items under stepwise selection; a single fit has use for one.
  for (SInt16 t : {kRMGlobalTests, kRMIterationHistory, kRMCorrelations, kRMCovariances})
    if (Requested(rep, t)) KeepItems(rep, t, 1, &add);
}

/* The extra data set's columns come and go with it, and follow the
   product-limit table while it stays. */
void ChangeExtraDataSet(Handle rep, Handle next, const SurvRegSettings& a, const SurvRegSettings& b,
                        bool productLimitTableChanged, TypeList& add, TypeList& drop) {
  const VarUsage usage = RepOf(rep)->usage;
  const bool grouped = usage != nullptr && CountUsage(usage, kRoleStratum) > 0;
  if (b.extraDataSet && !a.extraDataSet) {
    // The group column is added by hand because SurvRegOutputValid answers false for it: it
    // depends on the variables, not on the settings. For the same reason the loop below starts at
    // the time column, while the one that removes columns starts at the group.
    if (grouped) add.Put(kRMExtraGroup);
    for (SInt16 t = kRMExtraTime; t <= kRMExtraProductLimitLogCumHazard; ++t)
      if (SurvRegOutputValid(t, next)) add.Put(t);
  } else if (!b.extraDataSet && a.extraDataSet) {
    for (SInt16 t = kRMExtraGroup; t <= kRMExtraProductLimitLogCumHazard; ++t)
      if (Requested(rep, t)) drop.Put(t);
  } else if (b.extraDataSet && productLimitTableChanged) {
    // Only the product-limit columns change validity here. The others are valid and already
    // present, so the loop leaves them alone.
    for (SInt16 t = kRMExtraTime; t <= kRMExtraProductLimitLogCumHazard; ++t) {
      const bool valid = SurvRegOutputValid(t, next) != 0;
      if (valid && !Requested(rep, t)) add.Put(t);
      if (!valid && Requested(rep, t)) drop.Put(t);
    }
  }
}

/* One table per test set: more sets ask for more, fewer keep the first. */
void ChangeTestSets(Handle rep, const SurvRegSettings& a, const SurvRegSettings& b, UInt8 c[kRMChangeCount],
                    TypeList& add, TypeList& drop) {
  // Tests count as on when any of the three kind bits is set.
  const bool testsBefore = (a.testKinds & 7) != 0, testsAfter = (b.testKinds & 7) != 0;
  if (testsBefore && testsAfter) {
    c[kRMChangeTestKinds] = (a.testKinds & 7) != (b.testKinds & 7);
    c[kRMChangeTestSets] = TestSetsDiffer(a, b);
    // From 2 to 3 sets the type is asked for again; from 3 to 2 the first two tables of each
    // display are kept. The lower limit of 0 keeps a negative count from turning into a huge
    // unsigned one.
    if (b.testSetCount > a.testSetCount) add.Put(kRMTestSets);
    else if (b.testSetCount < a.testSetCount)
      KeepItems(rep, kRMTestSets, UInt16(std::max<SInt16>(b.testSetCount, 0)), &add);
  } else if (testsAfter) {
    add.Put(kRMTestSets);
  } else if (testsBefore && Requested(rep, kRMTestSets)) {
    drop.Put(kRMTestSets);
  }
}

/* Marks and product-limit overlays follow their options. */
void ChangeOverlays(Handle rep, const SurvRegSettings& a, const SurvRegSettings& b, TypeList& add, TypeList& drop) {
  // Marks are drawn on the survival plot, so without that plot there is nothing to add or drop.
  if (Requested(rep, kRMSurvivalPlot)) {
    if (a.common.failureMarks != b.common.failureMarks) (b.common.failureMarks ? add : drop).Put(kRMFailureMarks);
    if (a.common.censorMarks != b.common.censorMarks) (b.common.censorMarks ? add : drop).Put(kRMCensorMarks);
  }
  if (a.plotProductLimit == b.plotProductLimit) return;
  // The three plots have consecutive types, and the overlay of each lies a fixed distance above
  // it. An overlay is added where its plot is shown and dropped where the overlay itself is.
  for (SInt16 plot = kRMSurvivalPlot; plot <= kRMLogCumHazardPlot; ++plot) {
    const SInt16 overlay = SInt16(plot + kRMOverlayOffset);
    if (b.plotProductLimit && Requested(rep, plot)) add.Put(overlay);
    if (!b.plotProductLimit && Requested(rep, overlay)) drop.Put(overlay);
  }
}

/* Results a change leaves stale: all of them, or the tests and the
   product-limit estimates the results hold. */
void TossStaleResults(Handle rep, bool full, bool recalculate, bool tests, bool lostProductLimit) {
  // A new fit makes everything obsolete. Otherwise the records stay and only the parts named by
  // the flags are given up.
  if (full) {
    TossAllResults(rep);
    return;
  }
  if (!recalculate && !lostProductLimit) return;
  // The status asks for a calculation although the fitted results are still held; the change
  // called for more outputs, not for a new fit.
  if (recalculate) RepOf(rep)->status = kAnalysisNoResults;
  if (!tests && !lostProductLimit) return;
  // Byte 0 stands for the tests, byte 1 for the product-limit estimates. The pair lives on the
  // stack, so it is valid only during the calls below.
  UInt8 flags[2] = {UInt8(tests ? 1 : 0), UInt8(lostProductLimit ? 1 : 0)};
  for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
    const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
    if (result != 0) SyncResultForNewPars(result, rep, reinterpret_cast<uintptr_t>(flags));
  }
}

/* A settings change: which displays come and go, whether the outputs are
   refilled, the post-fit outputs made again or everything recalculated. */
OMStatus SurvRegParametersChanged(Handle rep, ChangeKindMessage& m) {
  // Compares the present settings a with the proposed b and fills the reply: types to add and
  // drop, whether to refresh or recalculate, and a change record. The Change functions collect the
  // types; the record c passes between them and ends up in the reply.
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  // The reply starts out as no change, so an early return leaves nothing undefined for the caller.
  m.changeData = nullptr;
  m.updateOutputs = m.recalculate = 0;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  if (next == nullptr || *next == nullptr || GetHandleSize(next) < Size(sizeof(SurvRegSettings)) || !HasSettings(rep))
    return kOMDone;
  TypeList add, drop;
  // Must come before the copies are taken, so that b has the data sets as adjusted.
  AdjustRegressionDataSets(next, rep);
  const SurvRegSettings a = SettingsCopy(RepOf(rep)->parameters), b = SettingsCopy(next);
  UInt8 c[kRMChangeCount] = {};
  DescribeSettingsChange(a, b, c);
  const bool productLimitTableChanged = c[kRMChangeProductLimitTable] != 0;
  ChangeSavedColumns(rep, next, a, b, c, add, drop);
  if (c[kRMChangeStepwiseSwitched]) ChangeStepwise(rep, b, add, drop);
  /* The fitted curve comes with a parametric model's survival plot. */
  if (c[kRMChangeModelClass] && Requested(rep, kRMSurvivalPlot)) {
    if (b.model != kPropHazards) add.Put(kRMFittedCurve);
    else if (Requested(rep, kRMFittedCurve)) drop.Put(kRMFittedCurve);
  }
  ChangeExtraDataSet(rep, next, a, b, productLimitTableChanged, add, drop);
  ChangeTestSets(rep, a, b, c, add, drop);

  /* Recalculation: everything, or the post-fit outputs the new settings
     need that the old did not. */
  const bool full = c[kRMChangeModel] || c[kRMChangeStepwiseSwitched] || c[kRMChangeStepwise] || a.logTime != b.logTime ||
                    FitOptionsChanged(a, b);
  const bool tests = c[kRMChangeTestKinds] || c[kRMChangeTestSets];
  const bool productLimitBefore = SurvRegNeedsProductLimit(rep, a), productLimitAfter = SurvRegNeedsProductLimit(rep, b);
  bool recalculate = full;
  if (!full) {
    // Only computations new to b count. If a needed 0x002 and b needs 0x082, the difference is
    // 0x080 and a recalculation follows; going the other way leaves 0 and the results stay.
    const UInt32 newOutputs = c[kRMChangeMask] ? SurvRegCaseOutputsNeeded(rep, b) & ~SurvRegCaseOutputsNeeded(rep, a) : 0;
    // 0xFFE covers bits 1 to 11, the range SurvRegCaseOutputsNeeded can set. Product-limit
    // estimates call for work only when they become necessary, not when they cease to be.
    recalculate = (newOutputs & 0xFFE) != 0 || tests || (productLimitAfter && !productLimitBefore);
  }
  // Past this point the flag is about refreshing the fitted table, so it counts only if that table
  // is shown. The extra data set's columns were settled above with the unreduced value.
  c[kRMChangeProductLimitTable] = c[kRMChangeProductLimitTable] && Requested(rep, kRMFittedSurvival);
  m.recalculate = recalculate ? 1 : 0;
  m.updateOutputs = recalculate || c[kRMChangeConfidence] || c[kRMChangeProductLimitTable] ? 1 : 0;
  if (m.updateOutputs) c[kRMChangeRecalculate] = m.recalculate;

  ChangeOverlays(rep, a, b, add, drop);
  // The change record goes with the reply when outputs are to be refreshed. If it cannot be
  // allocated, changeData stays nil and the change goes ahead.
  if (m.updateOutputs) {
    Ptr record = NiceNewPtrClear(kRMChangeCount);
    if (record != nullptr) std::memcpy(record, c, kRMChangeCount);
    m.changeData = record;
  }
  TossStaleResults(rep, full, recalculate, tests, productLimitBefore && !productLimitAfter);
  // New displays need data to fill them, even if the change by itself called for no calculation.
  // The change is announced, the status reset and a recalculation asked for.
  if (add.Count() > 0 && !m.recalculate) {
    OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
    RepOf(rep)->status = kAnalysisNoResults;
    m.recalculate = 1;
  }
  SetReplyTypeList(&m.addTypes, &m.addCount, add.Types());
  SetReplyTypeList(&m.dropTypes, &m.dropCount, drop.Types());
  return kOMDone;
}

/* Keeps the test sets whose members all remain covariates of the new
   usage list (none with at most one covariate left); true when any went. */
bool PruneTestSets(Handle rep, VarUsage after, SInt16 covariates) {
  // Works like ResolveTestSets, but judges members by their role in the coming usage list. It
  // edits the analysis's present settings directly.
  SurvRegSettings* s = RMSettingsOf(RepOf(rep)->parameters);
  const SInt32 sets = s->testSetSizes == nullptr ? 0 : std::min<SInt32>(s->testSetCount, SInt32(GetHandleSize(s->testSetSizes) / 2));
  const SInt32 ids = s->testSetVars == nullptr ? 0 : SInt32(GetHandleSize(s->testSetVars) / 4);
  std::vector<SInt16> sizes;
  std::vector<ObjectID> vars;
  SInt32 at = 0;
  // With one covariate or none the loop does not run, so no set is kept and the code below clears
  // them.
  for (SInt32 k = 0; k < sets && covariates > 1; ++k) {
    const SInt16 size = reinterpret_cast<const SInt16*>(*s->testSetSizes)[k];
    std::vector<ObjectID> members;
    bool kept = true;
    // The position moves on over lost members too, so that the next set starts at its own
    // variables.
    for (SInt16 j = 0; j < size; ++j, ++at) {
      const ObjectID v = at < ids ? reinterpret_cast<const ObjectID*>(*s->testSetVars)[at] : 0;
      const SInt16 i = LocateVarInUsage(v, after);
      VarUsageEntry e{};
      if (v == 0 || i < 1 || !GetUsageEntry(after, i, &e) || (e.role != kRoleForced && e.role != kRoleCandidate))
        kept = false;
      members.push_back(v);
    }
    if (!kept) continue;
    sizes.push_back(size);
    vars.insert(vars.end(), members.begin(), members.end());
  }
  // Nothing was lost, so the record is left untouched and no change is announced. Beyond this
  // point the change is announced before the record is edited.
  if (SInt32(sizes.size()) == s->testSetCount) return false;
  OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
  // Taken again after the announcement, because a pointer into a handle's block is no longer good
  // once the block has moved.
  s = RMSettingsOf(RepOf(rep)->parameters);
  if (sizes.empty()) {
    DisposeAndClear(&s->testSetSizes);
    DisposeAndClear(&s->testSetVars);
    s->testSetCount = 0;
    s->testKinds &= UInt8(~0x07);
    return true;
  }
  s->testSetCount = SInt16(sizes.size());
  SetHandleSize(s->testSetSizes, Size(sizes.size()) * 2);
  SetHandleSize(s->testSetVars, Size(vars.size()) * 4);
  std::memcpy(*s->testSetSizes, sizes.data(), sizes.size() * 2);
  std::memcpy(*s->testSetVars, vars.data(), vars.size() * 4);
  return true;
}

/* New variables: the change record says whether the stratum variable
   went and whether the number of covariates changed; with at most one
   covariate left the test sets go. */
OMStatus SurvRegVariablesChanged(Handle rep, ChangeKindMessage& m) {
  // Replies to a change of variables while the analysis still has its old usage list. Counts are
  // predicted from old and new lists together; the saved columns and test sets need the coming
  // list itself. Some effects go into the reply, others are carried out here on the settings and
  // the data sets.
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  const VarUsage current = RepOf(rep)->usage;
  m.addCount = 0;
  m.addTypes = nullptr;
  m.updateOutputs = 1;
  if (!HasSettings(rep)) return kOMDone;
  const SInt16 oldStrata = current == nullptr ? 0 : CountUsage(current, kRoleStratum);
  const SInt16 oldCovariates =
      current == nullptr ? 0 : SInt16(CountUsage(current, kRoleForced) + CountUsage(current, kRoleCandidate));
  const SInt16 strata = GetNewUsageCount(current, next, replace, kRoleStratum);
  const SInt16 covariates = SInt16(GetNewUsageCount(current, next, replace, kRoleForced) +
                                   GetNewUsageCount(current, next, replace, kRoleCandidate));
  // More covariates cannot harm a test set, so pruning is considered only when their number falls.
  const bool pruning = covariates < oldCovariates && RMSettingsOf(RepOf(rep)->parameters)->testSetCount > 0;
  const bool saving = RMSettingsOf(RepOf(rep)->parameters)->common.savedMode != 0;
  /* The usage list as it will be: a failing copy leaves the reply empty. */
  VarUsage after = nullptr;
  if (pruning || saving) {
    // AcceptVariables changes the list it is given, so it works on a copy and the analysis keeps
    // its own.
    if (current != nullptr && (NiceHandToHand(current, &after) != noErr || after == nullptr)) return kOMDone;
    if (AcceptVariables(next, &after, replace) != noErr) {
      DisposeVarUsage(&after);
      return kOMDone;
    }
  }
  TypeList add, drop;
  // The table is dropped only if sets were lost and none is left; with some remaining it stays.
  if (pruning && PruneTestSets(rep, after, covariates) && !SurvRegOutputValid(kRMTestSets, RepOf(rep)->parameters) &&
      Requested(rep, kRMTestSets))
    drop.Put(kRMTestSets);
  /* The extra data set's group column follows the stratum variable. */
  if (RMSettingsOf(RepOf(rep)->parameters)->extraDataSet) {
    // The settings cannot tell whether the group column is due, so the predicted number of strata
    // decides.
    if (strata > 0 && !Requested(rep, kRMExtraGroup)) add.Put(kRMExtraGroup);
    if (strata == 0 && Requested(rep, kRMExtraGroup)) drop.Put(kRMExtraGroup);
  }
  if (saving) {
    const ObjectID oldTime = current == nullptr ? 0 : FindNthUsageID(kRoleTime, 1, current);
    const ObjectID newTime = after == nullptr ? 0 : FindNthUsageID(kRoleTime, 1, after);
    const bool before = SavedColumnsPossible(current), now = SavedColumnsPossible(after);
    // Three cases: possible before and now, the columns follow a changed time variable; newly
    // possible, those the mask asks for are added; no longer possible, they are removed with a
    // hint. Possible neither before nor now needs no action.
    if (before && now && oldTime != newTime) {
      MoveSavedColumns(rep, FirstDisplay(rep), newTime);
    } else if (!before && now) {
      // Set at once, so the columns being added have a data set to join.
      if (newTime != 0) RMSettingsOf(RepOf(rep)->parameters)->calcDataSetId = ReturnVariablesDataSet(newTime);
      for (SInt16 t = kRMFirstSavedColumn; t <= kRMLastSavedColumn; ++t)
        if (SurvRegOutputValid(t, RepOf(rep)->parameters) && !Requested(rep, t)) add.Put(t);
    } else if (before && !now) {
      DisplayNonBalloonHintFromRes(kRMStatusList, kNoSavedColumnsHint, 'STR#', kInformationalHint, 0);
      const ObjectID display = FirstDisplay(rep);
      // These columns are disposed of on the spot rather than through the drop list, and the data
      // set is forgotten right after.
      for (SInt16 t = kRMFirstSavedColumn; t <= kRMLastSavedColumn; ++t)
        if (Requested(rep, t) && display != 0) DisposeOneADType(display, UInt16(t), kADCalculatedVariables);
      RMSettingsOf(RepOf(rep)->parameters)->calcDataSetId = 0;
    }
  }
  DisposeVarUsage(&after);
  const bool strataGone = oldStrata > 0 && strata == 0;
  // Byte 0 says that the stratum variable went, byte 1 that the number of covariates changed.
  // Exchanging one covariate for another leaves the number alone and gives no record for it.
  if (strataGone || covariates != oldCovariates) {
    Ptr record = NiceNewPtrClear(2);
    if (record != nullptr) {
      record[0] = strataGone ? 1 : 0;
      record[1] = covariates != oldCovariates ? 1 : 0;
    }
    m.changeData = record;
  }
  SetReplyTypeList(&m.addTypes, &m.addCount, add.Types());
  SetReplyTypeList(&m.dropTypes, &m.dropCount, drop.Types());
  return kOMDone;
}

/* The results were tossed: the extra data set holds no rows, and the
   saved columns leave their data set until the next calculation. */
OMStatus SurvRegResultsReset(Handle rep, ChangeKindMessage&) {
  if (!HasSettings(rep)) return kOMDone;
  const ObjectID dataSet = RMSettingsOf(RepOf(rep)->parameters)->extraDataSetId;
  // An already empty data set is not touched again.
  if (RMSettingsOf(RepOf(rep)->parameters)->extraDataSet && dataSet != 0 && GetDataSetRowCount(dataSet) > 0)
    SetDataSetRowCount(dataSet, 0);
  // Variable 0 tells MoveSavedColumns to detach the columns, which also sets calcDataSetId to 0.
  if (RMSettingsOf(RepOf(rep)->parameters)->common.savedMode != 0 &&
      RMSettingsOf(RepOf(rep)->parameters)->calcDataSetId != 0)
    MoveSavedColumns(rep, FirstDisplay(rep), 0);
  return kOMDone;
}

// Finds which display holds the column and answers with the data set for its type. A column that
// is not found, or is of neither range, leaves the answer 0.
OMStatus ColumnDataSet(Handle rep, ColumnDataSetMessage& m) {
  m.dataSet = 0;
  if (!HasSettings(rep)) return kOMDone;
  ForEachResultDisplay(rep, [&](Handle displayData) {
    UInt16 type = 0, number = 0, list = 0;
    if (ADIdentifyItem(displayData, kADCalculatedVariables, m.column, &type, &number, &list) != kOMDone) return false;
    const SurvRegSettings s = SettingsCopy(RepOf(rep)->parameters);
    if (type >= kRMFirstSavedColumn && type <= kRMLastSavedColumn) m.dataSet = s.calcDataSetId;
    else if (type >= kRMExtraGroup && type <= kRMExtraProductLimitLogCumHazard) m.dataSet = s.extraDataSetId;
    return true;
  });
  return kOMDone;
}

/* An edit reaches the tables with the roles it touches (flag 0 a name
   beside the covariates', 1 a covariate's, 2 the stratum, 3 the split);
   the words of a text censor variable recalculate instead. */
bool SurvRegRenameRule(const VarUsageEntry* e, ObjectID object, UInt8* flags, UInt32* greatest) {
  // No entry means an inclusion variable: the outputs are refreshed with no flag set on its
  // account.
  if (e == nullptr) return true;
  if (e->role == kRoleCensor) {
    const UInt32 type = GetVariableDataType(object);
    // The words decide which levels are censored, as GetCensorLevelSets shows, so editing them can
    // change the results and not just the labels.
    if (type == kEnumType || type == kTextType) *greatest = ReturnGreatestChange(*greatest, kChangeOtherEdit);
  } else if (e->role == kRoleForced || e->role == kRoleCandidate) {
    flags[1] = 1;
  } else {
    // Stratum and split variables set their own flag in addition to flag 0: an edited stratum
    // gives flags 0 and 2.
    flags[0] = 1;
    if (e->role == kRoleStratum) flags[2] = 1;
    if (e->role == kRoleSplitBy) flags[3] = 1;
  }
  return true;
}

/* After a calculation the extra data set holds, for the largest result,
   its failures and one row per stratum. */
void SurvRegAfterCalculate(Handle rep) {
  // Sizes the extra data set to the result that needs most rows. With 12 failures and a G of 2 in
  // one result, and 7 and 3 in another, it gets max(14, 10) = 14 rows. A result without failures
  // asks for none, so the data set may end up empty.
  if (!HasSettings(rep)) return;
  const ObjectID dataSet = RMSettingsOf(RepOf(rep)->parameters)->extraDataSetId;
  if (dataSet == 0) return;
  SInt32 largest = 0;
  ForEachResultRecord(rep, Size(sizeof(SurvRegResultRecord)), [&](Handle record) {
    const SInt32 failures = RMStrataOf(record)[0].failures;
    if (failures > 0) largest = std::max(largest, failures + RMRecordOf(record)->G);
  });
  // The row count is set only when it differs, which spares the data set a change when a
  // recalculation keeps the size.
  if (GetDataSetRowCount(dataSet) != largest) SetDataSetRowCount(dataSet, largest);
}

/* A document recalculated after loading: with fewer than two candidate
   covariates its test sets cannot stand. */
void CheckTestSetsAfterLoad(Handle rep) {
  // Test sets that are not on display are left as they are.
  if (!Requested(rep, kRMTestSets)) return;
  const VarUsage u = RepOf(rep)->usage;
  if (u != nullptr && CountUsage(u, kRoleCandidate) >= 2) return;
  SurvRegSettings* s = RMSettingsOf(RepOf(rep)->parameters);
  // Each disposal may move memory, so the pointer into the record is taken again after it.
  DisposeAndClear(&s->testSetSizes);
  s = RMSettingsOf(RepOf(rep)->parameters);
  DisposeAndClear(&s->testSetVars);
  s = RMSettingsOf(RepOf(rep)->parameters);
  s->testSetCount = 0;
  s->testKinds &= UInt8(~0x07);
}

/* The options protocol: the model dialog runs on the framework's copy. */
OMStatus OptionsDialog(OMMessage* m, bool isNew) {
  // Serves both new and existing analyses; isNew is passed on to the dialog. The analysis's own
  // settings are only read here: the edited ones travel back in the message and are installed by a
  // later one.
  OptionsDialogMessage& o = OMArgs<OptionsDialogMessage>(m);
  Handle rep = m->data;
  if (!ValidRep(rep) || !HasSettings(rep)) return kAnalysisBadRep;
  if (o.parameters == nullptr || GetHandleSize(o.parameters) < Size(sizeof(SurvRegSettings))) return kAnalysisBadRep;
  if (!RunRegressionModelDialog(o.parameters, rep, RepOf(rep)->usage, isNew)) {
    // A cancelled dialog gives up the framework's copy and leaves nil in the message, so it cannot
    // be installed by mistake.
    DisposeAndClear(&o.parameters);
    return kAnalysisCancelled;
  }
  o.changed = SettingsDiffer(RepOf(rep)->parameters, o.parameters) ? 1 : 0;
  return kOMDone;
}

/* 1008: the deep copy is made first; the old record goes only once the
   new one is in hand, so a failed copy leaves the analysis as it was. */
OMStatus InstallSettings(OMMessage* m) {
  AnalysisParametersMessage& p = OMArgs<AnalysisParametersMessage>(m);
  Handle rep = m->data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  Handle copy = CopySurvRegSettings(p.parameters);
  if (copy == nullptr) return memFullErr;
  // Looked up again by object, since the announcement and the copy above may have changed where
  // the data is.
  rep = OMGetObjectData(m->target);
  Handle old = RepOf(rep)->parameters;
  RepOf(rep)->parameters = copy;
  ReleaseSettings(&old);
  return kOMDone;
}

OMStatus Clone(OMMessage* m) {
  if (!ValidRep(m->data) || !HasSettings(m->data)) return kAnalysisBadRep;
  OMCloneMessage& c = OMArgs<OMCloneMessage>(m);
  const OMStatus status = OMInheritMessage(m);
  // Without new data there is no clone to complete, so the parent's answer is passed on.
  if (status != kOMDone || c.newData == nullptr || !ValidRep(c.newData)) return status;
  /* The framework copied the record's block; its lists and data sets are
     the clone's own. */
  Handle source = RepOf(m->data)->parameters;
  Handle copy = CopySurvRegSettings(source);
  if (copy == nullptr) {
    Handle shallow = RepOf(c.newData)->parameters;
    // The framework's block holds the same list handles as the source. It is taken out of the
    // clone and disposed of as a bare block, before the clone's rep is tossed, so that the
    // source's lists are not freed.
    RepOf(c.newData)->parameters = nullptr;
    if (shallow != nullptr) DisposeHandle(shallow);
    TossAnalysisRep(c.newData);
    DisposeHandle(c.newData);
    c.newData = nullptr;
    return memFullErr;
  }
  // Disposing of an analysis disposes of its extra data set. Two analyses with the same id would
  // both do so, hence the clone starts with none and gets its own below. Its saved columns have no
  // data set yet either.
  RMSettingsOf(copy)->calcDataSetId = 0;
  RMSettingsOf(copy)->extraDataSetId = 0;
  if (RMSettingsOf(copy)->extraDataSet) {
    ObjectID dataSet = 0;
    // If the data set cannot be made, the id stays 0 and the clone is still valid; the users of
    // the id check for 0.
    if (NewResultsDataSet(OMGetObjectDocument(c.newObject), kRMBodyNames, kExtraDataSetName, &dataSet) == kOMDone)
      RMSettingsOf(copy)->extraDataSetId = dataSet;
  }
  Handle shallow = RepOf(c.newData)->parameters;
  RepOf(c.newData)->parameters = copy;
  // A bare disposal again, not ReleaseSettings: the lists in this block are the source's.
  if (shallow != nullptr) DisposeHandle(shallow);
  return status;
}

/* ---- Catalogue ---- */

#define RM_CATALOGUE(B)                                                                                   \
  {{0, B, kRMNamesList, 1, 0}, {B, B + 400, kSurvNamesList, 6, 0}},                                       \
  {                                                                                                       \
    {B, B + 50, kRMNamesList, 2, 1}, {B, B + 100, kRMNamesList, 3, 1}, {B, B + 150, kRMNamesList, 4, 0},   \
        {B, B + 200, kSurvNamesList, 2, 0}, {B, B + 250, kSurvNamesList, 3, 1},                           \
        {B, B + 300, kSurvNamesList, 4, 0}, {B, B + 350, kSurvNamesList, 5, 0},                           \
        {B + 400, B + 450, kRMNamesList, 5, 0}, {B + 400, B + 500, kRMNamesList, 6, 0},                   \
        {B + 400, B + 550, kRMNamesList, 7, 0}, {B + 400, B + 600, kRMNamesList, 8, 1},                   \
        {B + 400, B + 650, kRMNamesList, 9, 1}                                                            \
  }

// Filled by the macro once for each base, so both kinds offer the same rows under different ids.
// The first group opens at the base, the second at base + 400.
struct CatalogueTables {
  CatalogueEntry groups[2];
  CatalogueEntry outputs[12];
};
const CatalogueTables kOrdinary = {RM_CATALOGUE(kCatalogueBaseOrdinary)};
const CatalogueTables kSurvival = {RM_CATALOGUE(kCatalogueBaseSurvival)};
// The counts 2 and 12 must agree with the array sizes in CatalogueTables. A row added to the macro
// also changes the entry numbers in OutputsWanted and the limit in OutputHelp.
const CatalogueKind kRMCatalogue[] = {{kOutputOrdinary, 2, kOrdinary.groups, 12, kOrdinary.outputs},
                                    {kSurvivalKind, 2, kSurvival.groups, 12, kSurvival.outputs}};

}  // namespace

// Answers for the types that follow from the settings alone: test sets, saved columns and the
// extra data set's columns. Ordinary tables and plots give false because they are shown on
// request, not by a setting; so does the extra group column, which depends on the stratum
// variable.
Boolean SurvRegOutputValid(SInt16 type, Handle settings) {
  if (settings == nullptr || *settings == nullptr || GetHandleSize(settings) < Size(sizeof(SurvRegSettings)))
    return false;
  const SurvRegSettings s = SettingsCopy(settings);
  if (type == kRMTestSets) return s.testSetCount >= 1 && s.testSetSizes != nullptr && s.testSetVars != nullptr;
  // The first saved column belongs to mask bit 1, so bit 0 is not used by any column.
  if (type >= kRMFirstSavedColumn && type <= kRMLastSavedColumn)
    return s.common.savedMode != 0 && s.common.savedMask != 0 &&
           (s.common.savedMask & (1u << (type - kRMFirstSavedColumn + 1))) != 0;
  if (type == kRMExtraTime || type == kRMExtraFitted || type == kRMExtraFittedCumHazard ||
      type == kRMExtraFittedLogCumHazard)
    return s.extraDataSet != 0;
  if (type == kRMExtraProductLimit || type == kRMExtraProductLimitCumHazard || type == kRMExtraProductLimitLogCumHazard)
    return s.extraDataSet != 0 && s.tableProductLimit != 0;
  return false;
}

// What the shared skeleton needs to know about this analysis, built at the first call and kept.
// The entries for writing and reading settings and for the options dialog are nil because TRMSurv
// answers those messages itself.
const AnalysisClassDesc& RMDescription() {
  static const AnalysisClassDesc desc = {
      .analysisCode = kRMSurvCode,
      .resultCode = kRMSurvResultCode,
      .displayCode = kRMSurvDisplayCode,
      .nameID = kRMSurvNameID,
      .privateSize = kRMOutputFlagCount, /* the ten output flags */
      .countRowsPerCell = 1,
      .resultsPerCell = 1,
      .displayTypeCount = kRMDisplayTypes,
      .initialStatus = kRMNoCovariate,
      .rolesAlike = 0,
      .itemDescriptionList = kRMBodyNames,
      .newSettings = NewSurvRegSettings,
      .writeSettings = nullptr,
      .readSettings = nullptr,
      .settingsDiffer = SettingsDiffer,
      .settingsVersions = {kSurvRegBlockVersion, 0},
      .readiness = Readiness,
      .optionsDialog = nullptr,
      .changes = {.newVariables = SurvRegVariablesChanged,
                  .newSettings = SurvRegParametersChanged,
                  .toss = SurvRegResultsReset},
      .outputs = nullptr,
      .outputCount = 0,
      .catalogue = kRMCatalogue,
      .catalogueKindCount = SInt32(sizeof kRMCatalogue / sizeof kRMCatalogue[0]),
      .descriptions = nullptr,
      .descriptionCount = 0,
      .resultsSize = sizeof(SurvRegResultRecord),
      .compute = ComputeSurvRegression,
      .freeResults = DisposeSurvRegResult,
      .writeResults = nullptr,
      .readResults = nullptr,
      .resync = nullptr,
      .viewClass = nullptr,
      .setUpVariables = RMSetUpVariables,
      .variableCallback = RMFillVariable,
      .viewDisplayCallback = RMFillTable,
      .mappedVariable = RMMappedVariable,
      .mapItemNumber = 0,
  };
  return desc;
}

// The class's message handler. Messages that touch the record's lists or data sets are answered
// here, since the skeleton knows nothing of either; the rest goes to DispatchAnalysis with the
// description above.
OMStatus TRMSurv(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMClone: return Clone(m);
    case kOMDispose: {
      Handle rep = m->data;
      // The data set and the lists must go while the record that names them still exists, so the
      // parent's disposal comes last.
      if (ValidRep(rep) && HasSettings(rep)) {
        DisposeExtraDataSet(RepOf(rep)->parameters);
        ReleaseSurvRegSettingsParts(RMSettingsOf(RepOf(rep)->parameters));
      }
      return OMInheritMessage(m);
    }
    case kOMFlatten: return FlattenSettings(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenSettings(OMArgs<UnflattenMessage>(m));
    case kOMResolveStoredIds: return ResolveSurvRegSettings(m);
    case kAnalysisDescribeVariable: return DescribeSurvivalVariable(m, kRMNamesList);
    case kOMChangeNotice: return SurvivalChangeNotice(OMArgs<OMChangeNoticeMessage>(m), SurvRegRenameRule);
    case kAnalysisRoleDescriptions: return RoleDescriptions(OMArgs<RoleDescriptionsMessage>(m));
    case kAnalysisRoleSummary: return RoleKeys(OMArgs<RoleSummaryMessage>(m));
    case kAnalysisCheckVariables: return CheckVariables(OMArgs<CheckVariablesMessage>(m));
    case kAnalysisReadiness:
      if (!ValidRep(m->data)) return kAnalysisBadRep;
      return DispatchAnalysis(RMDescription(), m);
    case kAnalysisOptionsDialog: return OptionsDialog(m, false);
    case kOptionsNewAnalysis: return OptionsDialog(m, true);
    case kAnalysisSetParameters: return InstallSettings(m);
    case kAnalysisReservedQuery: return kAnalysisNotAnswered;
    // The extra data set is sized after the calculation, when the number of failures is known.
    case kAnalysisCalculate: return CalculateThen(m, SurvRegAfterCalculate);
    case kAnalysisOutputsOfRequest:
      if (!ValidRep(m->data)) return kAnalysisBadRep;
      return OutputsWanted(m->data, OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisChangeKind:
      if (!ValidRep(m->data)) return kAnalysisBadRep;
      return DispatchAnalysis(RMDescription(), m);
    case kAnalysisColumnDataSet:
      if (!ValidRep(m->data)) return kAnalysisBadRep;
      return ColumnDataSet(m->data, OMArgs<ColumnDataSetMessage>(m));
    case kAnalysisReestablish: {
      Handle rep = m->data;
      // The test sets are checked only for a document waiting to be recalculated, whereas the
      // extra data set is reopened whenever there is one. Both come before the skeleton's own
      // work, which then finds the settings in order.
      if (ValidRep(rep) && HasSettings(rep) && RepOf(rep)->status == kAnalysisToReestablish) CheckTestSetsAfterLoad(rep);
      if (ValidRep(rep) && HasSettings(rep) && RMSettingsOf(RepOf(rep)->parameters)->extraDataSetId != 0) {
        ReopenResultsDataSet(RMSettingsOf(RepOf(rep)->parameters)->extraDataSetId, kRMBodyNames, kExtraDataSetName);
      }
      return DispatchAnalysis(RMDescription(), m);
    }
    case kAnalysisPreCalculationNote: SetAnalysisNote(kRMNotesList, 1); return kOMDone;
    case kAnalysisStatusText: return SurvivalStatusText(OMArgs<StatusTextMessage>(m), kRMStatusList);
    case kAnalysisOutputKindCount: return kAnalysisNotAnswered;
    case kAnalysisOutputHelp: return OutputHelp(OMArgs<OutputHelpMessage>(m));
    case kCopySettingsMessage: {
      SettingsCopyMessage& s = OMArgs<SettingsCopyMessage>(m);
      if (!ValidRep(m->data) || !HasSettings(m->data)) return kAnalysisBadRep;
      // The copy belongs to the asker, who returns it with the message below.
      s.settings = CopySurvRegSettings(RepOf(m->data)->parameters);
      return s.settings == nullptr ? OMStatus(memFullErr) : OMStatus(kOMDone);
    }
    // Takes the lists along with the block; a nil handle is let pass.
    case kDisposeSettingsMessage: ReleaseSettings(&OMArgs<SettingsCopyMessage>(m).settings); return kOMDone;
    default: return DispatchAnalysis(RMDescription(), m);
  }
}

}  // namespace survival
