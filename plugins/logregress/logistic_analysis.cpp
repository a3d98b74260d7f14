/*
** TLogisticRegr, the logistic regression analysis: one nominal response
** (role 4), any number of independent variables (role 3, continuous or
** nominal), split-by variables (role 8, nominal); the iteration limit and
** the optional columns of the coefficient table in its settings. What every
** analysis answers alike goes through the plug-ins' class skeleton; the
** handlers here are those whose answers are this analysis's own: its role
** lists, its variable checks, readiness, the reaction to changed
** variables, settings and data, the options dialog and its catalogue.
**
** A changed iteration limit or changed variables throw the results away;
** a changed confidence level only makes the results recompute their
** limits; the two column switches only refill the coefficient table.
*/
#include <cstring>

#include "analysis_display.h"
#include "cmdo_dialogs.h"
#include "hints.h"
#include "plugins/common/hint_levels.h"
#include "kept_memory.h"
#include "logregress_model.h"
#include "om_messages.h"
#include "logregress_results.h"
#include "logregress_classes.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/usage_checks.h"
#include "string_store.h"
#include "variable_usage.h"

namespace logregress {

using namespace nbplugin;

namespace {

constexpr UInt32 kNominal = 1;
constexpr UInt32 kSettingsVersion = 0x00010001;
// Written as zeros and read past again. The number is part of the stored layout, so changing it
// would misplace whatever follows the settings.
constexpr UInt32 kReservedSettingsBytes = 40;
constexpr UInt32 kGroupID = 18000;
// Output k has the id 18000 + 50 * k. OutputsWanted and OutputHelp divide by this step to get back
// to k, so the ids in kOutputs have to keep it.
constexpr UInt32 kOutputStep = 50;
// One help item for the group itself and one for each of the six outputs.
constexpr SInt16 kOutputHelpItems = 7;
/* An object of this class is a data set's row inclusion variable. */
constexpr ClassID kInclusionClass = kTInclusionVariableClass;
// Change kinds as they arrive in a ChangeNote.
constexpr UInt32 kChangeDisposed = 4;
constexpr UInt32 kChangeRenamed = 2;
constexpr UInt32 kChangeValues = 3;
constexpr AnalysisStatus kNoVariablesToCompute = 423;

/* ---- Settings ---- */

Handle NewSettings() {
  // The initialiser goes by the order of the struct's fields. Both column switches start off.
  // Without memory the result is nil.
  Handle h = NiceNewHandleClear(sizeof(LogisticSettings));
  if (h != nullptr) *SettingsOf(h) = LogisticSettings{0, kDefaultConfidenceLevel, 0, kDefaultIterationLimit};
  return h;
}

// The order and widths here are the stored format: 4 bytes, two of 1, 8 and the reserved 40, 54 in
// all. ReadSettings must take them in the same order.
void WriteSettings(BlockWriter& w, Handle settings) {
  const LogisticSettings s = *SettingsOf(settings);
  w.I32(s.iterationLimit);
  w.U8(s.showPartialR);
  w.U8(s.showLimits);
  w.F64(s.confidenceLevel);
  const UInt8 reserved[kReservedSettingsBytes] = {};
  w.Bytes(reserved, kReservedSettingsBytes);
}

// The block is read completely before the handle is allocated, so the reader stands behind the
// settings even when memory runs out. The version is not looked at: one layout serves all.
Handle ReadSettings(BlockReader& r, UInt32) {
  LogisticSettings s{};
  s.iterationLimit = r.I32();
  s.showPartialR = r.U8();
  s.showLimits = r.U8();
  s.confidenceLevel = r.F64();
  UInt8 reserved[kReservedSettingsBytes];
  r.Bytes(reserved, kReservedSettingsBytes);
  Handle h = NiceNewHandleClear(sizeof(LogisticSettings));
  if (h != nullptr) *SettingsOf(h) = s;
  return h;
}

// Compares field by field, so padding bytes in the struct have no say. Two nil handles are alike;
// one nil handle differs from settings. A new field has to be added here, or changes to it go
// unnoticed.
Boolean SettingsDiffer(Handle a, Handle b) {
  if (a == nullptr || b == nullptr) return a != b;
  const LogisticSettings x = *SettingsOf(a), y = *SettingsOf(b);
  return x.showLimits != y.showLimits || x.confidenceLevel != y.confidenceLevel ||
         x.showPartialR != y.showPartialR || x.iterationLimit != y.iterationLimit;
}

// 0 means ready: exactly one response and at least one independent variable. With one response
// alone the predictors are missing; with another number of responses the answer depends on whether
// there are independent variables.
AnalysisStatus Readiness(Handle rep) {
  VarUsage usage = RepOf(rep)->usage;
  const SInt16 R = usage == nullptr ? 0 : CountUsage(usage, kRoleResponse);
  const SInt16 I = usage == nullptr ? 0 : CountUsage(usage, kRoleIndependent);
  if (R == 1) return I > 0 ? 0 : kStatusNoPredictors;
  return I == 0 ? kStatusNoResponseOrPredictors : kStatusWrongResponseCount;
}

/* ---- Options dialog ---- */

enum : SInt16 { kItemOK = 1, kItemPartialR = 5, kItemLimits = 6, kItemLevel = 7, kItemIterations = 8 };

struct DialogState {
  // Points straight into the handle's block, so it holds only while OptionsDialog keeps that block
  // locked.
  LogisticSettings* settings;  /* the copy, locked while the dialog runs */
};

void ShowHint(SInt16 status) {
  // Hint statuses start at 500 and list items at 1: status 500 shows item 1.
  DisplayNonBalloonHintFromRes(kStatusList, SInt16(status - 499), 'STR#', kAlertHint, nbplugin::kAlertLevelNote);
}

void Opening(ObjectID dialog, void* context) {
  const LogisticSettings& s = *static_cast<DialogState*>(context)->settings;
  DlgSetCheckBox(dialog, kItemPartialR, s.showPartialR);
  DlgSetCheckBox(dialog, kItemLimits, s.showLimits);
  SetUserEnteredDouble(dialog, kItemLevel, s.confidenceLevel);
  SetUserEnteredLong(dialog, kItemIterations, s.iterationLimit);
  // The cursor starts in the level field if the limits are shown, otherwise in the iteration
  // field.
  DlgSelectEditText(dialog, s.showLimits ? kItemLevel : kItemIterations);
}

// Keeps checkbox and level field together: switching the limits on moves to the level, and typing
// a level switches the limits on. Switching them off leaves the typed level in place.
void ItemHit(ObjectID dialog, SInt16 item, void*) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (item == kItemLimits && DlgGetCheckBox(state, kItemLimits)) DlgSelectEditText(dialog, kItemLevel);
  if (item == kItemLevel && GetUserChangedText(state, kItemLevel) && !DlgGetCheckBox(state, kItemLimits))
    DlgSetCheckBox(dialog, kItemLimits, 1);
}

// Returns 1 to accept a field. Fields the user has not changed pass without a look at their value.
// A level must lie strictly between 0 and 100, so 95 passes and 100 does not; the iteration limit
// runs from 1 to kMostIterations inclusive.
UInt8 Validate(ObjectID dialog, SInt16 item, void*) {
  if (item != kItemLevel && item != kItemIterations) return 1;
  if (!GetUserChangedText(GetCmdoDialogStateHdl(dialog), item)) return 1;
  if (item == kItemLevel) {
    double value = 0;
    if (GetUserEnteredDouble(dialog, item, &value) && value > 0.0 && value < 100.0) return 1;
    ShowHint(kStatusBadLevelHint);
    return 0;
  }
  SInt32 value = 0;
  if (GetUserEnteredLong(dialog, item, &value) && value >= 1 && value <= kMostIterations) return 1;
  ShowHint(kStatusBadLimitHint);
  return 0;
}

// Writes the dialog's items into the settings copy, for OK alone; after another item the copy
// keeps its old values.
void Closing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kItemOK) return;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  LogisticSettings& s = *static_cast<DialogState*>(context)->settings;
  s.showPartialR = DlgGetCheckBox(state, kItemPartialR) ? 1 : 0;
  s.showLimits = DlgGetCheckBox(state, kItemLimits) ? 1 : 0;
  double level = 0;
  // An unreadable level does no harm while the limits are off, so the old one stays. With the
  // limits on a usable level is needed, and the default steps in.
  if (GetUserEnteredDouble(dialog, kItemLevel, &level))
    s.confidenceLevel = level;
  else if (s.showLimits)
    s.confidenceLevel = kDefaultConfidenceLevel;
  SInt32 limit = 0;
  s.iterationLimit = GetUserEnteredLong(dialog, kItemIterations, &limit) ? limit : kUnreadableIterationLimit;
}

// Works on the copy and says whether it is to be used: true only if the dialog ran properly and
// was accepted. The lock state is saved and put back rather than simply unlocked, in case the
// caller had locked the handle already.
Boolean OptionsDialog(Handle, Handle copy) {
  const SInt8 state = HGetState(copy);
  HLock(copy);
  DialogState context{SettingsOf(copy)};
  const DialogRoutines routines{Opening, ItemHit, Closing, Validate, &context};
  Boolean accepted = false;
  const OMStatus status = RunOptionsDialog(kOptionsDialog, routines, &accepted);
  HSetState(copy, state);
  return status == kOMDone && accepted;
}

/* ---- Change kinds (1021) ---- */

Ptr NewChangeRecord(const void* bytes, Size size) {
  // The callers' records are local variables, so a copy goes into the message to outlive the
  // handler. Nil means no memory, and callers have to allow for that.
  Ptr p = NiceNewPtr(size);
  if (p != nullptr) std::memcpy(p, bytes, size_t(size));
  return p;
}

// Compares how many variables each role has now and would have afterwards, not which ones.
// Exchanging one independent variable for another keeps the count and sets no flag. Without an
// argument the request counts as replacing everything by nothing.
OMStatus NewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage current = RepOf(rep)->usage;
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 1 : m.argument->replace;
  VariablesChange change{};
  change.independentsChanged =
      CountUsage(current, kRoleIndependent) != GetNewUsageCount(current, next, replace, kRoleIndependent);
  change.responseChanged = CountUsage(current, kRoleResponse) != GetNewUsageCount(current, next, replace, kRoleResponse);
  if (change.independentsChanged || change.responseChanged) {
    m.updateOutputs = 1;
    m.changeData = NewChangeRecord(&change, sizeof change);
  }
  return kOMDone;
}

// Compares old and new settings and answers which work follows. If nothing differs, the outputs
// are left alone and no record is made.
OMStatus NewSettingsReaction(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  Handle old = RepOf(rep)->parameters;
  if (next == nullptr || old == nullptr) return kOMDone;
  const LogisticSettings a = *SettingsOf(old), b = *SettingsOf(next);
  SettingsChange change{};
  change.limitsChanged = a.showLimits != b.showLimits;
  change.levelChanged = a.confidenceLevel != b.confidenceLevel;
  change.partialRChanged = a.showPartialR != b.showPartialR;
  change.iterationsChanged = a.iterationLimit != b.iterationLimit;
  change.confidenceLevel = b.confidenceLevel;
  if (change.iterationsChanged) {
    // Results reached under another iteration limit are of no use, so they go before the
    // recalculation is asked for.
    TossAllResults(rep);
    m.recalculate = 1;
  } else {
    m.recalculate = change.levelChanged;
  }
  const bool any = change.limitsChanged || change.levelChanged || change.partialRChanged || change.iterationsChanged;
  if (any) {
    m.updateOutputs = 1;
    m.changeData = NewChangeRecord(&change, sizeof change);
  }
  // The existing results are told of the new level through the change record, so this has to wait
  // until the record exists. After a changed iteration limit there is nothing to tell, as the
  // results have been tossed.
  if (!change.iterationsChanged && change.levelChanged && m.changeData != nullptr) {
    const SInt16 count = RepOf(rep)->resultCount;
    for (SInt16 i = 0; i < count; ++i) {
      const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
      if (result != 0) SyncResultForNewPars(result, rep, reinterpret_cast<uintptr_t>(m.changeData));
    }
  }
  return kOMDone;
}

OMStatus ChangeKind(Handle rep, ChangeKindMessage& m) {
  // New settings go straight to the handler here and not through HandleChangeKind, so the answer
  // fields must be cleared first. Otherwise values from the caller could pass for an answer.
  if (m.kind == kUpdateNewParameters) {
    m.changeData = nullptr;
    m.addCount = m.dropCount = 0;
    m.addTypes = m.dropTypes = nullptr;
    m.updateOutputs = m.recalculate = 0;
    m.rep = rep;
    return NewSettingsReaction(rep, m);
  }
  const OMStatus status = HandleChangeKind(rep, m, kLogisticDesc.changes);
  /* Kind 2 answers "update outputs" only when the role counts changed. */
  if (status == kOMDone && m.kind == kUpdateNewVariables && m.changeData == nullptr) m.updateOutputs = 0;
  return status;
}

/* ---- Messages of the analysis ---- */

OMStatus RoleDescriptions(RoleDescriptionsMessage& m) {
  struct Role {
    SInt16 nameItem, role;
    UInt8 kind;
  };
  // The order is that of the answer, and RoleSummary lists the same roles in the same order; a new
  // role belongs in both.
  static const Role kRoles[] = {{3, kRoleIndependent, 0}, {4, kRoleResponse, 2}, {12, kRoleRemove, 3}, {8, kRoleSplitBy, 1}};
  constexpr SInt16 kCount = SInt16(sizeof kRoles / sizeof kRoles[0]);
  // The count stays 0 until the block is filled, so a failed allocation reads as an answer without
  // roles.
  m.count = 0;
  m.descriptions = NiceNewHandleClear(Size(kCount) * Size(sizeof(RoleDescription)));
  if (m.descriptions == nullptr) return kOMDone;
  for (SInt16 i = 0; i < kCount; ++i) {
    RoleDescription d{};
    Str255 name;
    GetIndString(name, kAnalysisRoleNamesList, kRoles[i].nameItem);
    // A name is cut to 31 characters after the length byte. The record starts cleared, so the
    // bytes behind a shorter name are 0.
    const UInt8 length = name[0] > 31 ? 31 : name[0];
    d.name[0] = length;
    std::memcpy(d.name + 1, name + 1, length);
    d.role = kRoles[i].role;
    Str255 key;
    key[0] = 0;
    if (kRoles[i].role > 0) GetIndString(key, kAnalysisRoleKeysList, kRoles[i].role);
    d.keyLetter = key[0] > 0 ? key[1] : 0;
    d.shown = 1;
    d.kind = kRoles[i].kind;
    reinterpret_cast<RoleDescription*>(*m.descriptions)[i] = d;
  }
  m.count = kCount;
  return kOMDone;
}

OMStatus RoleSummary(RoleSummaryMessage& m) {
  static const SInt16 kRoles[] = {kRoleIndependent, kRoleResponse, kRoleRemove, kRoleSplitBy};
  constexpr SInt16 kCount = SInt16(sizeof kRoles / sizeof kRoles[0]);
  m.count = 0;
  // Set before the allocation, so the message counts as answered even when memory is short.
  m.answered = 1;
  m.entries = NiceNewHandleClear(Size(kCount) * Size(sizeof(RoleKeyEntry)));
  if (m.entries == nullptr) return kOMDone;
  for (SInt16 i = 0; i < kCount; ++i) {
    Str255 key;
    key[0] = 0;
    /* The removal role has no item in the key list. */
    if (kRoles[i] > 0) GetIndString(key, kAnalysisRoleKeysList, kRoles[i]);
    reinterpret_cast<RoleKeyEntry*>(*m.entries)[i] = RoleKeyEntry{kRoles[i], UInt8(key[0] > 0 ? key[1] : 0), 0};
  }
  m.count = kCount;
  return kOMDone;
}

// Tags each offered variable with whether and how this analysis can use it, then sums the tags up
// in m.acceptance. An empty offer gets kAcceptNone.
OMStatus CheckVariables(CheckVariablesMessage& m) {
  m.accepted = nullptr;
  m.acceptance = kAcceptNone;
  m.copied = 0;
  if (m.usage == nullptr || UsageCount(m.usage) < 1) return kOMDone;
  if (!ValidRep(m.header.data)) return kAnalysisBadRep;
  const ObjectID analysis = m.header.target, document = OMGetObjectDocument(analysis);
  VarUsage current = RepOf(m.header.data)->usage;
  if (OffersRemoval(m.usage)) {
    // A removal is tagged in the caller's own usage and copied stays 0. Otherwise a copy is tagged
    // and copied is 1, which tells the caller that m.accepted is a handle apart from its own.
    m.accepted = m.usage;
    TagRemovedVariables(m.usage, current, analysis, document);
  } else {
    VarUsage copy = CopyVarUsage(m.usage);
    if (copy == nullptr) return kOMDone;
    m.accepted = copy;
    m.copied = 1;
    // Counting starts with the responses already in the analysis. If there is one and a nominal
    // variable is offered as response, the count reaches 2 and that variable is tagged
    // kVarToClone.
    SInt16 responses = current == nullptr ? 0 : CountUsage(current, kRoleResponse);
    bool rolesChanged = false;
    for (SInt16 i = 1; i <= UsageCount(copy); ++i) {
      VarUsageEntry e{};
      GetUsageEntry(copy, i, &e);
      e.tag = VarOKForAnalysis(&e, current, analysis, document);
      // The checks for role and appearance apply only to variables that passed the general test,
      // so an earlier refusal keeps its own tag.
      if (e.tag == kVarAccepted) {
        const bool nominal = GetVarAppearance(&e) == kNominal;
        if (e.role == kRoleSplitBy) {
          if (!nominal) e.tag = kVarWrongAppearance;
        } else {
          SInt16 role = e.role;
          // Roles this analysis does not have are mapped to its own: 6 becomes the response, while
          // 1, 2, 5, 7 and those above 8 become independent variables. 3 and 4 stay as they are,
          // and split-by was dealt with above.
          if (role < 3 || role == 5 || role == 7 || role > 8) role = kRoleIndependent;
          if (role == 6) role = kRoleResponse;
          rolesChanged = rolesChanged || role != e.role;
          e.role = role;
          if (role == kRoleResponse) {
            if (!nominal)
              e.tag = kVarWrongAppearance;
            else if (++responses >= 2)
              e.tag = kVarToClone;
          }
        }
      }
      SetUsageEntry(copy, i, &e);
    }
    // Changed roles can upset the order of the usage, so it is sorted again, after the loop so
    // that the indices hold while it runs.
    if (rolesChanged) SortUsage(copy);
  }
  m.acceptance = UsageVerdict(m.accepted);
  // The final check can still change the verdict, so it comes last and is left out when nothing is
  // acceptable anyway.
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(m.accepted, current);
  return kOMDone;
}

OMStatus DescribeVariable(DescribeVariableUseMessage& m) {
  // The inherited answer has to come first, as this adds its string to the message that answer
  // filled in. A failure there is passed on.
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  m.stringIndex = SSNewStringFromRes(m.store, kNameList, 1);
  return kOMDone;
}

// Turns the chosen catalogue items into display types. Other kinds of output and empty requests
// give an empty list.
OMStatus OutputsWanted(OutputsOfRequestMessage& m) {
  m.displayCount = 0;
  m.displayTypes = nullptr;
  if (m.outputID != kOutputOrdinary || m.count < 1 || m.outputItems == nullptr || *m.outputItems == nullptr)
    return kOMDone;
  // Sized for the case that every item counts, at two bytes a type. displayCount tells how many
  // entries are in use.
  Handle types = NiceNewHandleClear(Size(m.count) * 2);
  if (types == nullptr) return kOMDone;
  const SInt32 ids = SInt32(GetHandleSize(m.outputItems) / 4 < m.count ? GetHandleSize(m.outputItems) / 4 : m.count);
  SInt16 kept = 0;
  for (SInt32 i = 0; i < ids; ++i) {
    const SInt32 id = reinterpret_cast<const SInt32*>(*m.outputItems)[i];
    // 18150 gives 150 / 50 = 3. The group's own id 18000 gives 0 and is dropped by the range test,
    // as is a type above kDisplayTypes.
    const SInt32 k = (id - SInt32(kGroupID)) / SInt32(kOutputStep);
    if (k >= 1 && k <= kDisplayTypes) reinterpret_cast<SInt16*>(*types)[kept++] = SInt16(k);
  }
  m.displayCount = kept;
  m.displayTypes = types;
  return kOMDone;
}

OMStatus OutputHelp(OutputHelpMessage& m) {
  m.listID = 0;
  m.item = 0;
  if (m.outputID != kOutputOrdinary) return kAnalysisNotAnswered;
  // The group takes the first help item: 18000 gives 1, 18050 gives 2 and 18300 gives 7.
  const SInt32 item = (SInt32(m.key) - SInt32(kGroupID)) / SInt32(kOutputStep) + 1;
  if (item < 1 || item > kOutputHelpItems) return kAnalysisNotAnswered;
  m.listID = kOutputHelpList;
  m.item = SInt16(item);
  return kOMDone;
}

/* ---- Change notice (25) ---- */

OMStatus ChangeNotice(OMMessage* m) {
  // Goes through all notes first and collects what they ask for, then acts once: relabelling at
  // most once, followed by either a recalculation or the removal of disposed variables.
  Handle rep = m->data;
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(m).enquirer;
  if (!ValidRep(rep) || enquirer == nullptr || !IsAChangeEnquirer(enquirer)) return kAnalysisNotAnswered;
  VarUsage usage = RepOf(rep)->usage;
  if (usage == nullptr) return kOMDone;
  UInt32 greatest = 0;
  VarUsage removals = nullptr;
  RelabelFlags flags{};
  // The second long of the enquirer is the number of notes; the notes themselves follow its
  // header.
  const UInt32 count = reinterpret_cast<const UInt32*>(*enquirer)[1];
  for (UInt32 i = 0; i < count; ++i) {
    const ChangeNote note =
        reinterpret_cast<const ChangeNote*>(*enquirer + kChangeEnquirerHeaderSize)[i];
    if (note.object == 0) continue;
    // The inclusion variable is not in the usage, so it must be caught before the lookup below
    // would pass it over. New values in it count like new values of a variable, since they change
    // which rows take part.
    if (OMGetObjectClass(note.object) == kInclusionClass) {
      if (UInt32(note.kind) == kChangeValues) greatest = ReturnGreatestChange(greatest, kChangeValues);
      if (UInt32(note.kind) == kChangeRenamed) flags.relabel = 1;
      continue;
    }
    const SInt16 index = LocateVarInUsage(note.object, usage);
    // Objects this analysis does not use are ignored.
    if (index < 1) continue;
    greatest = ReturnGreatestChange(greatest, UInt32(note.kind));
    VarUsageEntry e{};
    GetUsageEntry(usage, index, &e);
    if (UInt32(note.kind) == kChangeDisposed) {
      // Disposed variables are gathered as removal entries and taken out together after the loop,
      // so the usage being searched does not change meanwhile.
      const VarUsageEntry removal{note.object, kUsageRemoveB, kUsageOwnAppearance, 0};
      InsertOneVariableIntoUsage(&removal, &removals);
    } else if (UInt32(note.kind) == kChangeRenamed) {
      flags.relabel = 1;
      if (e.role == kRoleIndependent) flags.independents = 1;
      if (e.role == kRoleResponse) flags.response = 1;
      if (e.role == kRoleSplitBy) flags.splitBy = 1;
    }
  }
  // Outputs are relabelled before the results may be tossed below. The flags record is a local
  // variable, valid just for these calls.
  if (flags.relabel) {
    const SInt16 results = RepOf(rep)->resultCount;
    for (SInt16 i = 0; i < results; ++i) {
      const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
      if (result != 0) UpdateOutputs(result, kUpdateCosmetic, reinterpret_cast<uintptr_t>(&flags), rep);
    }
  }
  // An analysis with calculation state 0 and status 423 had no variables to compute with, so new
  // values do not start a calculation.
  if (greatest == kChangeValues &&
      (RepOf(rep)->calculationState != 0 || RepOf(rep)->status != kNoVariablesToCompute)) {
    TossAllResults(rep);
    CalculateAnalysis(m->target);
  } else if (greatest == kChangeDisposed && removals != nullptr) {
    VarUsage rejected = nullptr;
    UInt32 acceptance = 0;
    // The 0 asks for the entries to be applied to the present variables, not to replace them. The
    // usage of rejected variables is ours to dispose of.
    UseTheseVariables(m->target, removals, 0, &rejected, &acceptance);
    DisposeVarUsage(&rejected);
  }
  DisposeVarUsage(&removals);
  return kOMDone;
}

/* ---- Catalogue ---- */

const CatalogueEntry kGroups[] = {{0, kGroupID, kNameList, 1, 0}};
// The ids must rise by kOutputStep from the group's id, as display types are worked out from them.
const CatalogueEntry kOutputs[] = {
    {kGroupID, 18050, kOutputNameList, 1, 1}, {kGroupID, 18100, kOutputNameList, 2, 1},
    {kGroupID, 18150, kOutputNameList, 3, 0}, {kGroupID, 18200, kOutputNameList, 4, 0},
    {kGroupID, 18250, kOutputNameList, 5, 0}, {kGroupID, 18300, kOutputNameList, 6, 0},
};
// The counts 1 and 6 are given by hand and must follow the lengths of kGroups and kOutputs.
const CatalogueKind kCatalogue[] = {{kOutputOrdinary, 1, kGroups, 6, kOutputs}};

}  // namespace

// The pointer leads into a relocatable block and is good only until the block moves. Copy the
// struct out, as most callers here do, or lock the handle while using it.
LogisticSettings* SettingsOf(Handle settings) { return reinterpret_cast<LogisticSettings*>(*settings); }

// Answers the messages where this analysis differs and passes the rest to the shared dispatcher.
// Several cases do their own step and then dispatch as well, so that the common work is still
// done.
OMStatus TLogisticRegr(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: {
      AddKeptMemory(KeptLogisticBlocks);
      const OMStatus status = DispatchAnalysis(kLogisticDesc, m);
      /* The holder is this module's code: the class must hear class
         dispose, which only classes with class data do, so that the holder
         goes before the module is unloaded. */
      OMArgs<OMClassInitMessage>(m).hasClassData = 1;
      return status;
    }
    case kOMClassDispose:
      // The reverse of the initialisation: the holder is taken off the list first, then its blocks
      // are released, and the common dispose comes last.
      RemoveKeptMemory(KeptLogisticBlocks);
      ReleaseKeptLogisticBlocks(nullptr);
      return DispatchAnalysis(kLogisticDesc, m);
    case kOMDispose:
      // Comes ahead of the dispatch, while the rep is still there to say whose blocks are meant.
      if (m->data != nullptr) ReleaseKeptLogisticBlocks(m->data);
      return DispatchAnalysis(kLogisticDesc, m);
    case kAnalysisDescribeVariable: return DescribeVariable(OMArgs<DescribeVariableUseMessage>(m));
    case kOMChangeNotice: return ChangeNotice(m);
    case kAnalysisRoleDescriptions: return RoleDescriptions(OMArgs<RoleDescriptionsMessage>(m));
    case kAnalysisCheckVariables: return CheckVariables(OMArgs<CheckVariablesMessage>(m));
    case kAnalysisOutputsOfRequest: return OutputsWanted(OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisChangeKind:
      // ChangeKind and its handlers use the rep without testing it, so it is checked here.
      if (!ValidRep(m->data)) return kAnalysisBadRep;
      return ChangeKind(m->data, OMArgs<ChangeKindMessage>(m));
    case kAnalysisEntry:
      if (OMArgs<OutputItemMessage>(m).index < 1) return kAnalysisNotAnswered;
      return DispatchAnalysis(kLogisticDesc, m);
    case kAnalysisOutputHelp: return OutputHelp(OMArgs<OutputHelpMessage>(m));
    case kAnalysisRoleSummary: return RoleSummary(OMArgs<RoleSummaryMessage>(m));
    default: return DispatchAnalysis(kLogisticDesc, m);
  }
}

// The table from which the shared dispatcher serves this class. Designated initialisers must keep
// the order in which the fields are declared. initialStatus equals what Readiness answers for an
// analysis without variables, so a new one starts in agreement with it.
const AnalysisClassDesc kLogisticDesc = {
    .analysisCode = kAnalysisCode,
    .resultCode = kResultCode,
    .displayCode = kDisplayCode,
    .nameID = kNameID,
    .privateSize = 2, /* the two refresh flags */
    .countRowsPerCell = 1, /* framework flags, with resultsPerCell */
    .resultsPerCell = 1,
    .displayTypeCount = kDisplayTypes,
    .initialStatus = kStatusNoResponseOrPredictors,
    .rolesAlike = 0,
    .itemDescriptionList = kTableNameList,
    .newSettings = NewSettings,
    .writeSettings = WriteSettings,
    .readSettings = ReadSettings,
    .settingsDiffer = SettingsDiffer,
    .settingsVersions = {kSettingsVersion, 0},
    .readiness = Readiness,
    .optionsDialog = OptionsDialog,
    .changes = {.newVariables = NewVariables, .newSettings = NewSettingsReaction, .toss = nullptr},
    .outputs = nullptr,
    .outputCount = 0,
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = nullptr,
    .descriptionCount = 0,
    .resultsSize = sizeof(LogisticResultRecord),
    .compute = nullptr,
    .freeResults = DisposeResultParts,
    .writeResults = nullptr,
    .readResults = nullptr,
    .resync = nullptr,
    .viewClass = nullptr,
    .setUpVariables = SetUpLogisticTable,
    .variableCallback = UpdateLogisticVariable,
    .viewDisplayCallback = UpdateLogisticTable,
    .mappedVariable = MappedLogisticVariable,
    .mapItemNumber = 0,
};

}  // namespace logregress
