/*
** TContTable, the contingency table analysis: the data layout (raw rows,
** rows weighted by a count, or a typed-in table), which optional tables
** the view asked for (they decide which per-cell arrays a calculation
** makes), and whether the Fisher exact test runs. The shared protocol goes
** through the plug-ins' skeleton; the variable check by layout, the
** outputs, the stored settings and the change kinds are this class's own.
*/
#include <cstring>

#include "hints.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/crosstab/crosstab.h"

namespace crosstab {

namespace {

using namespace nbplugin;

// Readiness answers these while variables are still missing; its 0 means the analysis can be
// calculated.
constexpr AnalysisStatus kNeedsGrouping = 429, kNeedsSecondGrouping = 427, kNeedsCount = 430, kNeedsCountFirst = 424;
constexpr AnalysisStatus kNoTableColumn = 426, kOneTableColumn = 425;
// Flatten writes this many zero bytes after the flags and Unflatten reads as many, so changing the
// number alone would break the reading of stored analyses.
constexpr UInt32 kStoredZeroBytes = 16;
constexpr SInt16 kDisabledHintItem = 3;

// The three layout buttons must stay consecutive and in layout order, because DialogOpening finds
// the button by adding the layout to kItemRaw: layout 1 gives item 5.
enum : SInt16 { kItemRaw = 4, kItemWeighted = 5, kItemTable = 6, kItemFisher = 7 };

CrossTabSettings* SettingsOf(Handle h) { return reinterpret_cast<CrossTabSettings*>(*h); }

// The cleared block is itself the default: layout 0, no optional tables, and the Fisher test on,
// since noFisher is 0.
Handle NewSettings() { return NiceNewHandleClear(sizeof(CrossTabSettings)); }

// Compares field by field, so padding bytes cannot make equal settings differ. A new setting has
// to be added here as well as in Flatten and Unflatten.
bool SameSettings(const CrossTabSettings& x, const CrossTabSettings& y) {
  return x.layout == y.layout && x.totalPercentages == y.totalPercentages &&
         x.rowColumnPercentages == y.rowColumnPercentages && x.expected == y.expected &&
         x.residuals == y.residuals && x.contributions == y.contributions && x.noFisher == y.noFisher;
}
Boolean SettingsDiffer(Handle a, Handle b) { return !SameSettings(*SettingsOf(a), *SettingsOf(b)); }

// Picks the status from how many variables hold each role under the current layout. Group counts
// above 2 are clamped to 2 to stay within the three-entry tables.
AnalysisStatus Readiness(Handle rep) {
  VarUsage u = RepOf(rep)->usage;
  const SInt16 counts = CountUsage(u, kRoleContinuous), groups = CountUsage(u, kRoleNominal);
  const AnalysisStatus byGroups[3] = {kNeedsGrouping, kNeedsSecondGrouping, 0};
  switch (SettingsOf(RepOf(rep)->parameters)->layout) {
    case kLayoutRaw: return byGroups[groups < 2 ? groups : 2];
    case kLayoutWeighted:
      // A missing count is reported ahead of a missing grouping: one grouping and no count gives
      // kNeedsCount, while one count and one grouping falls through to kNeedsSecondGrouping.
      if (counts == 0) {
        const AnalysisStatus withoutCount[3] = {kNoGroupingForCounts, kNeedsCount, kNeedsCountFirst};
        return withoutCount[groups < 2 ? groups : 2];
      }
      return byGroups[groups < 2 ? groups : 2];
    // Each count variable is one column of the typed-in table, so two are the least that make a
    // table.
    default: return counts == 0 ? kNoTableColumn : counts == 1 ? kOneTableColumn : AnalysisStatus(0);
  }
}

/* ---- Options dialog ---- */

struct DialogContext {
  // The settings being edited: DialogOpening fills the items from this handle and DialogClosing
  // writes the choices back into it, so the analysis's own parameters stay untouched meanwhile.
  Handle copy;
  VarUsage usage;
};

void DialogOpening(ObjectID dialog, void* context) {
  const DialogContext& c = *static_cast<DialogContext*>(context);
  const CrossTabSettings s = *SettingsOf(c.copy);
  // A layout outside 0 to 2 shows as the first button, so no item beyond the three is addressed.
  DlgSetRadioButton(dialog, SInt16(kItemRaw + (s.layout >= 0 && s.layout <= 2 ? s.layout : 0)));
  DlgSetCheckBox(dialog, kItemFisher, s.noFisher ? 0 : 1);
  const SInt16 counts = CountUsage(c.usage, kRoleContinuous), groups = CountUsage(c.usage, kRoleNominal);
  bool disabled = false;
  // The disabled buttons mirror CheckVariables: raw takes no count variable, weighted takes one,
  // and a typed-in table takes no grouping. Variables already in place therefore rule layouts out.
  if (counts > 0) {
    SetCmdoItemDisabled(dialog, kItemRaw);
    disabled = true;
  }
  // No need to set the flag here, since more than one count has already set it above.
  if (counts > 1) SetCmdoItemDisabled(dialog, kItemWeighted);
  if (groups > 0) {
    SetCmdoItemDisabled(dialog, kItemTable);
    disabled = true;
  }
  if (disabled) DisplayNonBalloonHintFromRes(kErrorTexts, kDisabledHintItem, 'STR#', kInformationalHint, 0);
}

void DialogClosing(ObjectID dialog, SInt16 item, void* context) {
  // Closing through any item but 1 leaves the copy as it was.
  if (item != 1) return;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  CrossTabSettings& s = *SettingsOf(static_cast<DialogContext*>(context)->copy);
  const SInt16 set = GetGroupsSetButton(state, kItemRaw);
  s.layout = set == kItemRaw ? kLayoutRaw : set == kItemWeighted ? kLayoutWeighted : kLayoutTable;
  // The box says to run the test and the setting says not to, so the value is inverted here and in
  // DialogOpening.
  s.noFisher = DlgGetCheckBox(state, kItemFisher) ? 0 : 1;
}

Boolean OptionsDialog(Handle rep, Handle copy) {
  DialogContext context{copy, RepOf(rep)->usage};
  const DialogRoutines routines{DialogOpening, nullptr, DialogClosing, nullptr, &context};
  Boolean accepted = false;
  // True needs both a dialog that ran without error and an accepted answer.
  return RunOptionsDialog(kDialogID, routines, &accepted) == kOMDone && accepted;
}

/* ---- Change kinds ---- */

OMStatus Everything(Handle, ChangeKindMessage& m) {
  m.updateOutputs = 1;
  m.recalculate = 1;
  return kOMDone;
}

// Does the least work a settings change needs: a new layout discards everything, turning Fisher on
// recalculates, turning it off only refreshes the outputs.
OMStatus NewSettingsReaction(Handle rep, ChangeKindMessage& m) {
  // Clearing the whole answer first lets each early return below mean that nothing has to be done.
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  m.changeData = nullptr;
  m.updateOutputs = m.recalculate = 0;
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  if (next == nullptr || RepOf(rep)->parameters == nullptr) return kOMDone;
  // Both are copied by value, so the calls below cannot disturb them by moving or replacing the
  // blocks.
  const CrossTabSettings old = *SettingsOf(RepOf(rep)->parameters), now = *SettingsOf(next);
  if (old.layout != now.layout) {
    // The counts themselves depend on the layout, so no part of the old outcome can be reused.
    TossAllResults(rep);
    m.recalculate = 1;
    return kOMDone;
  }
  if (old.noFisher == now.noFisher) return kOMDone;
  if (!now.noFisher) {
    // The results are not tossed: when Calculate is given an existing outcome it adds the Fisher
    // probability and any missing arrays without counting the rows again.
    m.recalculate = 1;
    // Only a status of 0 is replaced; one that reports a missing variable has to stay.
    if (RepOf(rep)->status == 0) RepOf(rep)->status = kAnalysisNoResults;
    return kOMDone;
  }
  if (RepOf(rep)->status != 0) return kOMDone;
  m.updateOutputs = 1;
  const SInt16 count = RepOf(rep)->resultCount;
  for (SInt16 i = 0; i < count; ++i) {
    // The results array is fetched anew on each pass, because the sync call may move memory. Empty
    // slots hold 0 and are skipped.
    const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
    if (result != 0) SyncResultForNewPars(result, rep, kUpdateNewParameters);
  }
  return kOMDone;
}

/* ---- Catalogue ---- */

constexpr UInt32 OutputOf(SInt16 type) { return kOutputBase + kOutputStep * UInt32(type); }

// kOutputBase equals OutputOf(0), so the group heading and the entries below share one numbering.
const CatalogueEntry kGroups[] = {{0, kOutputBase, kNotes, 1, 0}};
const CatalogueEntry kOutputs[] = {
    {kOutputBase, OutputOf(1), kOutputNames, 1, 1}, {kOutputBase, OutputOf(2), kOutputNames, 2, 1},
    {kOutputBase, OutputOf(3), kOutputNames, 3, 0}, {kOutputBase, OutputOf(4), kOutputNames, 4, 0},
    {kOutputBase, OutputOf(5), kOutputNames, 5, 0}, {kOutputBase, OutputOf(6), kOutputNames, 6, 0},
    {kOutputBase, OutputOf(7), kOutputNames, 7, 0},
};
const CatalogueKind kCatalogue[] = {{kOutputOrdinary, 1, kGroups, kDisplayTypes, kOutputs}};
// The help item is the type plus one, because type 0, the group itself, has a text too: type 7
// uses item 8.
const OutputDescription kDescriptions[] = {
    {kOutputOrdinary, OutputOf(0), kOutputHelp, 1}, {kOutputOrdinary, OutputOf(1), kOutputHelp, 2},
    {kOutputOrdinary, OutputOf(2), kOutputHelp, 3}, {kOutputOrdinary, OutputOf(3), kOutputHelp, 4},
    {kOutputOrdinary, OutputOf(4), kOutputHelp, 5}, {kOutputOrdinary, OutputOf(5), kOutputHelp, 6},
    {kOutputOrdinary, OutputOf(6), kOutputHelp, 7}, {kOutputOrdinary, OutputOf(7), kOutputHelp, 8},
};
const OutputMapping kMappings[] = {
    {kOutputOrdinary, OutputOf(1), 1}, {kOutputOrdinary, OutputOf(2), 2}, {kOutputOrdinary, OutputOf(3), 3},
    {kOutputOrdinary, OutputOf(4), 4}, {kOutputOrdinary, OutputOf(5), 5}, {kOutputOrdinary, OutputOf(6), 6},
    {kOutputOrdinary, OutputOf(7), 7},
};

// Settings are stored by Flatten and Unflatten here, so the read and write hooks stay null. The
// initial status is what Readiness answers for the raw layout without variables.
const AnalysisClassDesc kDesc = {
    .analysisCode = kAnalysisCode,
    .resultCode = kResultCode,
    .displayCode = kDisplayCode,
    .nameID = kNameID,
    .privateSize = kPrivateFlags,
    .countRowsPerCell = 0,
    .resultsPerCell = 1,
    .displayTypeCount = kDisplayTypes,
    .initialStatus = kNeedsGrouping,
    .rolesAlike = 0,
    .itemDescriptionList = kItemDescriptions,
    .newSettings = NewSettings,
    .writeSettings = nullptr,
    .readSettings = nullptr,
    .settingsDiffer = SettingsDiffer,
    .settingsVersions = {kSettingsVersion, 0},
    .readiness = Readiness,
    .optionsDialog = OptionsDialog,
    .changes = {.newVariables = Everything, .newSettings = NewSettingsReaction, .toss = Everything},
    .outputs = kMappings,
    .outputCount = SInt32(sizeof kMappings / sizeof kMappings[0]),
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = kDescriptions,
    .descriptionCount = SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    .resultsSize = sizeof(CrossTabOutcome),
    .compute = nullptr,
    .freeResults = nullptr,
    .writeResults = nullptr,
    .readResults = nullptr,
    .resync = nullptr,
    .viewClass = nullptr,
    .setUpVariables = nullptr,
    .variableCallback = nullptr,
    .viewDisplayCallback = nullptr,
    .mappedVariable = nullptr,
    .mapItemNumber = 0,
};

/* ---- Messages ---- */

OMStatus Flatten(FlattenMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  // The inherited part goes to the stream first; Unflatten reads in the same order.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  if (RepOf(rep)->parameters == nullptr) return kAnalysisNotAnswered;
  const CrossTabSettings s = *SettingsOf(RepOf(rep)->parameters);
  FailContext context;
  return RunInFailContext(context, [&] {
    BlockWriter w(m.stream, context);
    // The order is version, layout, six flags, zeros. Unflatten reads exactly this sequence, so
    // any change needs a new version and matching code there.
    w.U32(kSettingsVersion);
    w.I32(s.layout);
    const UInt8 flags[6] = {s.totalPercentages, s.rowColumnPercentages, s.expected,
                            s.residuals,        s.contributions,        s.noFisher};
    w.Bytes(flags, sizeof flags);
    const UInt8 zeros[kStoredZeroBytes] = {};
    w.Bytes(zeros, sizeof zeros);
  });
}

// Reads into a local struct and touches the analysis's parameters only once the whole block has
// been read and the new handle exists.
OMStatus Unflatten(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  FailContext context;
  CrossTabSettings s{};
  UInt32 version = 0;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    // All three versions share one layout of fields; they differ only in the status set at the
    // end.
    version = r.Version({kSettingsFirstVersion, 0x00010002, kSettingsVersion});
    s.layout = r.I32();
    r.Require(s.layout >= kLayoutRaw && s.layout <= kLayoutTable);
    UInt8 flags[6];
    r.Bytes(flags, sizeof flags);
    // The flags must be 0 or 1.
    for (UInt8 b : flags) r.Require(b <= 1);
    s.totalPercentages = flags[0];
    s.rowColumnPercentages = flags[1];
    s.expected = flags[2];
    s.residuals = flags[3];
    s.contributions = flags[4];
    s.noFisher = flags[5];
    UInt8 zeros[kStoredZeroBytes];
    // Read only to move the stream past them; their values are not looked at.
    r.Bytes(zeros, sizeof zeros);
  });
  Handle settings = status == kOMDone ? NiceNewHandleClear(sizeof(CrossTabSettings)) : nullptr;
  if (status == kOMDone && settings == nullptr) status = memFullErr;
  if (status != kOMDone) return DropUnmadeAnalysis(m, status);
  *SettingsOf(settings) = s;
  // The old handle is released before the analysis takes ownership of the new one.
  DisposeAndClear(&RepOf(rep)->parameters);
  RepOf(rep)->parameters = settings;
  // Settings from an older version are kept, but the analysis is marked as having no results.
  if (version != kSettingsVersion) RepOf(rep)->status = kAnalysisNoResults;
  return kOMDone;
}

/* 1001: the roles each layout takes. */
OMStatus CheckVariables(CheckVariablesMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  VarUsage u = m.accepted;
  if (status != kOMDone || u == nullptr || UsageCount(u) < 1) return status;
  // An offer to remove variables is accepted whole, since the role limits matter only for
  // additions.
  if (OffersRemoval(u)) {
    m.acceptance = kAcceptAll;
    return kOMDone;
  }
  Handle rep = m.header.data;
  const SInt32 layout = SettingsOf(RepOf(rep)->parameters)->layout;
  // The tallies start from what the analysis already holds and grow with each accepted entry, so
  // the limits cover both. With one grouping in place and two offered, the first is taken and the
  // second gets kVarToClone.
  SInt16 counts = CountUsage(RepOf(rep)->usage, kRoleContinuous);
  SInt16 groups = CountUsage(RepOf(rep)->usage, kRoleNominal);
  SInt16 accepted = 0;
  for (SInt16 i = 1; i <= UsageCount(u); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(u, i, &e);
    // Entries the inherited check turned down keep their tag and do not count as accepted.
    if (e.tag != kVarAccepted) continue;
    UInt32 tag = kVarAccepted;
    if (e.role == kRoleSplit) {
      tag = kVarAccepted;
    } else if (e.role == kRoleContinuous) {
      if (layout == kLayoutRaw) tag = kVarWrongAppearance;
      else if (layout == kLayoutWeighted && counts >= 1) tag = kVarToClone;
      else ++counts;
    } else if (e.role == kRoleNominal) {
      if (layout == kLayoutTable) tag = kVarWrongAppearance;
      else if (groups >= 2) tag = kVarToClone;
      else ++groups;
    } else {
      tag = kVarWrongAppearance;
    }
    if (tag != kVarAccepted) {
      e.tag = tag;
      SetUsageEntry(u, i, &e);
    } else {
      ++accepted;
    }
  }
  m.acceptance = accepted == 0 ? kAcceptNone : accepted == UsageCount(u) ? kAcceptAll : kAcceptSome;
  // The final checks may replace the answer, but only when at least one entry was accepted.
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(u, RepOf(rep)->usage);
  return kOMDone;
}

/* 1015 and 1016: the flag bytes follow the requests of the view. */
OMStatus Requests(RequestDisplaysMessage& m, UInt8 on) {
  OMStatus status = OMInheritMessage(&m.header);
  Handle rep = m.header.data;
  if (!ValidRep(rep) || RepOf(rep)->parameters == nullptr || m.displayTypes == nullptr || *m.displayTypes == nullptr)
    return status;
  // The list holds 2-byte types, so the count is capped by the handle's size: 6 bytes allow three
  // entries even if the message says five.
  const Size count = std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2);
  for (Size i = 0; i < count; ++i) {
    // Only flags change here; AddCellArrays makes the arrays at the next calculation.
    CrossTabSettings& s = *SettingsOf(RepOf(rep)->parameters);
    switch (reinterpret_cast<const SInt16*>(*m.displayTypes)[i]) {
      // The two percentage flags call for no per-cell array; AddCellArrays looks only at the three
      // set below.
      case 3: s.rowColumnPercentages = on; break;
      case 4: s.totalPercentages = on; break;
      case 5: s.expected = on; break;
      case 6: s.residuals = on; break;
      case 7: s.contributions = on; break;
      default: break;
    }
  }
  return status;
}

}  // namespace

OMStatus AnalysisDispatch(OMMessage* m) {
  switch (m->code) {
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(m));
    case kAnalysisCheckVariables: return CheckVariables(OMArgs<CheckVariablesMessage>(m));
    // Both requests share one handler; the last argument is the value stored in the flag.
    case kAnalysisRequestDisplays: return Requests(OMArgs<RequestDisplaysMessage>(m), 1);
    case kAnalysisUnrequestDisplays: return Requests(OMArgs<RequestDisplaysMessage>(m), 0);
    default: return DispatchAnalysis(kDesc, m);
  }
}

}  // namespace crosstab
