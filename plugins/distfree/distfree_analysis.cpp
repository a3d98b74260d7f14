/*
** TDistfree, the analysis of the ten distribution-free tests: its
** settings (the test kind and the one-sample sign test's hypothesized
** median), which variables each test takes, when it is ready, the options
** dialog that chooses the test, which tables belong to the chosen test,
** and how changes of variables, names and settings reach its results.
**
** Everything the analysis answers like every other plug-in analysis goes
** to the shared skeleton; this file keeps what is particular to it. The
** settings block keeps its stored form: a 30-byte block whose older
** version 0x00010001 is still read (a runs test stored that way is
** calculated afresh, its old record being another shape).
*/
#include <cmath>
#include <algorithm>
#include <cstring>

#include "cmdo_dialogs.h"
#include "hints.h"
#include "plugins/common/hint_levels.h"
#include "kept_memory.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/common/rep_access.h"
#include "plugins/distfree/distfree_classes.h"

namespace distfree {

namespace {

using namespace nbplugin;

constexpr UInt32 kSettingsVersion = 0x00010002;
constexpr UInt32 kOldSettingsVersion = 0x00010001;
constexpr UInt32 kSettingsPadBytes = 16;
constexpr AnalysisStatus kNeedVariables = 424;
constexpr AnalysisStatus kFriedmanHasOne = 426;
constexpr AnalysisStatus kFriedmanHasTwo = 425;
constexpr AnalysisStatus kNeedGrouping = 428;
/* A notice's names-changed flags (update kind 0): the test variables, the
   grouping variable (twice: its name and its levels), the split-by
   variables. */
constexpr int kNameFlags = 4;

Settings* SettingsOf(Handle h) { return reinterpret_cast<Settings*>(*h); }

/* ---- Settings ---- */

Handle NewSettingsWith(SInt16 kind, double median) {
  Handle h = NiceNewHandleClear(sizeof(Settings));
  if (h != nullptr) *SettingsOf(h) = Settings{kind, median};
  return h;
}

Handle NewSettings() { return NewSettingsWith(kOneSampleSign, 0.0); }

void WriteSettings(BlockWriter& w, Handle settings) {
  const Settings s = *SettingsOf(settings);
  w.I16(s.kind);
  w.F64(s.median);
  const UInt8 zero[kSettingsPadBytes] = {};
  w.Bytes(zero, kSettingsPadBytes);
}

Handle ReadSettingsBlock(BlockReader& r) {
  const SInt16 kind = r.I16();
  const double median = r.F64();
  UInt8 pad[kSettingsPadBytes];
  r.Bytes(pad, kSettingsPadBytes);
  r.Require(kind >= kOneSampleSign && kind <= kFriedman);
  return NewSettingsWith(kind, median);
}

Handle ReadSettings(BlockReader& r, UInt32) { return ReadSettingsBlock(r); }

bool SameDouble(double a, double b) { return !std::isnan(a) && !std::isnan(b) && a == b; }

Boolean SettingsDiffer(Handle a, Handle b) {
  const Settings x = *SettingsOf(a), y = *SettingsOf(b);
  return x.kind != y.kind || !SameDouble(x.median, y.median);
}

/* ---- Readiness ---- */

AnalysisStatus Readiness(Handle rep) {
  const VarUsage u = RepOf(rep)->usage;
  const SInt16 tests = u == nullptr ? 0 : CountUsage(u, kRoleContinuous);
  const SInt16 groups = u == nullptr ? 0 : CountUsage(u, kRoleNominal);
  switch (SettingsOf(RepOf(rep)->parameters)->kind) {
    case kOneSampleSign: return tests == 1 ? 0 : kNeedVariables;
    case kMannWhitney:
    case kKolmogorovSmirnov:
    case kRuns:
      if (tests == 0) return groups == 0 ? AnalysisStatus(kNeedTwoSampleVariables) : kNeedVariables;
      return groups == 0 ? kNeedGrouping : 0;
    case kKruskalWallis:
      if (tests == 0) return groups == 0 ? AnalysisStatus(kNeedKSampleVariables) : kNeedVariables;
      return groups == 0 ? kNeedKSampleGroups : 0;
    case kFriedman:
      if (tests == 0) return kNeedFriedmanVariables;
      if (tests == 1) return kFriedmanHasOne;
      return tests == 2 ? kFriedmanHasTwo : 0;
    default:
      if (tests == 0) return kNeedPairedVariables;
      return tests == 1 ? kNeedVariables : 0;
  }
}

/* ---- Role check (1001) ---- */

/* The tag one new entry gets: kind decides how many test and grouping
   variables fit; split-by variables always do. */
UInt32 RoleTag(SInt16 kind, SInt16 role, SInt16& tests, SInt16& groups) {
  if (role == kRoleSplit) return kVarAccepted;
  const bool test = role == kRoleContinuous;
  switch (kind) {
    case kOneSampleSign:
      if (!test) return kVarWrongAppearance;
      return ++tests > 1 ? kVarToClone : kVarAccepted;
    case kMannWhitney:
    case kKolmogorovSmirnov:
    case kRuns:
    case kKruskalWallis:
      if (test) return ++tests > 1 ? kVarToClone : kVarAccepted;
      return ++groups > 1 ? kVarToClone : kVarAccepted;
    case kFriedman: return test ? kVarAccepted : kVarWrongAppearance;
    default:
      if (!test) return kVarWrongAppearance;
      return ++tests > 2 ? kVarToClone : kVarAccepted;
  }
}

OMStatus CheckVariables(CheckVariablesMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  Handle rep = m.header.data;
  if (status != kOMDone || !ValidRep(rep)) return status;
  VarUsage u = m.accepted;
  if (u == nullptr || UsageCount(u) < 1) {
    m.acceptance = kAcceptNone;
    return kOMDone;
  }
  /* A removal keeps the framework's verdict. */
  if (OffersRemoval(u)) return kOMDone;
  const VarUsage current = RepOf(rep)->usage;
  SInt16 tests = current == nullptr ? 0 : CountUsage(current, kRoleContinuous);
  SInt16 groups = current == nullptr ? 0 : CountUsage(current, kRoleNominal);
  const SInt16 kind = SettingsOf(RepOf(rep)->parameters)->kind;
  for (SInt16 i = 1; i <= UsageCount(u); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(u, i, &e) || e.tag != kVarAccepted) continue;
    e.tag = RoleTag(kind, e.role, tests, groups);
    SetUsageEntry(u, i, &e);
  }
  m.acceptance = UsageVerdict(u);
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(u, current);
  return kOMDone;
}

/* ---- Outputs (1014) ---- */

OMStatus OutputsWanted(Handle rep, OutputsOfRequestMessage& m) {
  m.displayCount = 0;
  m.displayTypes = nullptr;
  if (m.count < 1 || m.outputItems == nullptr || *m.outputItems == nullptr || m.outputID != kOutputOrdinary)
    return kOMDone;
  const Size ids = std::min<Size>(m.count, GetHandleSize(m.outputItems) / 4);
  bool asked = false;
  for (Size i = 0; i < ids; ++i) asked = asked || reinterpret_cast<const UInt32*>(*m.outputItems)[i] == kTestTablesOutput;
  if (!asked) return kOMDone;
  Handle types = NiceNewHandleClear(kDisplayTypeCount * 2);
  if (types == nullptr) return kOMDone;
  const SInt16 kind = SettingsOf(RepOf(rep)->parameters)->kind;
  SInt16 found = 0;
  for (SInt16 t = 1; t <= kDisplayTypeCount; ++t)
    if (KindOfDisplayType(t) == kind) reinterpret_cast<SInt16*>(*types)[found++] = t;
  SetHandleSize(types, Size(found) * 2);
  m.displayCount = found;
  m.displayTypes = types;
  return kOMDone;
}

/* ---- Change kinds (1021) ---- */

OMStatus NewVariablesReaction(Handle rep, ChangeKindMessage& m) {
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  const VarUsage current = RepOf(rep)->usage;
  const SInt16 now = current == nullptr ? 0 : CountUsage(current, kRoleSplit);
  m.updateOutputs = GetNewUsageCount(current, next, replace, kRoleSplit) == now ? 1 : 0;
  return kOMDone;
}

/* A handle of the display types of one side of a change of test, or nil
   when there is none. */
Handle TypeList(Handle rep, SInt16 kind, bool wanted, SInt16* count) {
  *count = 0;
  Handle list = NiceNewHandleClear(kDisplayTypeCount * 2);
  if (list == nullptr) return nullptr;
  for (SInt16 t = 1; t <= kDisplayTypeCount; ++t) {
    const bool requested = DisplayIsRequested(&RepOf(rep)->requests, t);
    const bool belongs = KindOfDisplayType(t) == kind;
    if (wanted ? belongs && !requested : requested && !belongs) reinterpret_cast<SInt16*>(*list)[(*count)++] = t;
  }
  if (*count == 0) {
    DisposeHandle(list);
    return nullptr;
  }
  SetHandleSize(list, Size(*count) * 2);
  return list;
}

OMStatus NewSettingsReaction(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  if (next == nullptr || *next == nullptr || RepOf(rep)->parameters == nullptr) return kOMDone;
  const SInt16 kind = SettingsOf(next)->kind;
  m.updateOutputs = kind == SettingsOf(RepOf(rep)->parameters)->kind ? 1 : 0;
  if (!m.updateOutputs) {
    m.addTypes = TypeList(rep, kind, true, &m.addCount);
    m.dropTypes = TypeList(rep, kind, false, &m.dropCount);
  }
  m.changeData = nullptr;
  m.recalculate = 1;
  TossAllResults(rep);
  return kOMDone;
}

/* ---- Change notice (25) ---- */

void UpdateResultsForNames(ObjectID analysis, Handle rep, const UInt8* flags) {
  const SInt16 results = RepOf(rep)->resultCount;
  for (SInt16 i = 0; i < results; ++i) {
    const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
    if (result != 0) UpdateOutputs(result, kUpdateCosmetic, reinterpret_cast<uintptr_t>(flags), rep);
    rep = OMGetObjectData(analysis);
    if (!ValidRep(rep)) return;
  }
}

/* Names that changed reach the tables with what changed (update kind 0
   with four flags), so a table refreshes only the rows that name it; the
   rest of the notice (a recalculation, removed variables) is the
   framework's, whose own kind-0 update carries no flags and changes no
   row. */
OMStatus ChangeNotice(OMChangeNoticeMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep) || m.enquirer == nullptr || !IsAChangeEnquirer(m.enquirer))
    return kAnalysisNotAnswered;
  if (RepOf(rep)->usage == nullptr) return kAnalysisNotAnswered;
  const Size room = (GetHandleSize(m.enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  const UInt32 count = std::min<UInt32>(reinterpret_cast<const UInt32*>(*m.enquirer)[1], UInt32(room));
  bool names = false;
  UInt8 flags[kNameFlags] = {};
  for (UInt32 i = 0; i < count; ++i) {
    ChangeNote note;
    std::memcpy(&note, *m.enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
    if (note.kind != SInt32(kChangeEdit)) continue;
    if (OMIsMemberOf(note.object, kTInclusionVariableClass)) {
      names = true;
      continue;
    }
    const SInt16 index = LocateVarInUsage(note.object, RepOf(rep)->usage);
    VarUsageEntry e{};
    if (index < 1 || !GetUsageEntry(RepOf(rep)->usage, index, &e)) continue;
    names = true;
    if (e.role == kRoleContinuous) flags[0] = 1;
    if (e.role == kRoleNominal) flags[1] = flags[2] = 1;
    if (e.role == kRoleSplit) flags[3] = 1;
  }
  if (names) UpdateResultsForNames(m.header.target, rep, flags);
  return OMInheritMessage(&m.header);
}

/* ---- Stored settings (8) ---- */

/* The settings block after TAnalysis's part. The shared skeleton reads the
   current form; an old block is read here because a runs test stored in
   it must be calculated afresh when a document (not an undo) is read. */
OMStatus UnflattenSettings(UnflattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle rep = m.data;
  if (!ValidRep(rep)) return kAnalysisBadRep;
  FailContext context;
  Handle settings = nullptr;
  UInt32 version = 0;
  status = RunInFailContext(context, [&] {
    BlockReader r(m.stream, context);
    version = r.Version({kSettingsVersion, kOldSettingsVersion});
    settings = ReadSettingsBlock(r);
    if (settings == nullptr) FailWithStatus(context, memFullErr);
  });
  if (status != kOMDone) return status;
  DisposeAndClear(&RepOf(rep)->parameters);
  RepOf(rep)->parameters = settings;
  if (version == kOldSettingsVersion && SettingsOf(settings)->kind == kRuns && m.mode == 0)
    RepOf(rep)->status = kAnalysisNoResults;
  return kOMDone;
}

/* ---- Catalogue help (1358) ---- */

constexpr UInt32 kOutputIdBase = 11000;
constexpr UInt32 kOutputIdBlock = 50;

OMStatus OutputHelp(OutputHelpMessage& m) {
  if (m.outputID == kOutputOrdinary && m.key >= kOutputIdBase && (m.key - kOutputIdBase) / kOutputIdBlock == 1) {
    m.listID = kCatalogueHelpList;
    m.item = 1;
    return kOMDone;
  }
  m.listID = 0;
  m.item = 0;
  return kAnalysisNotAnswered;
}

/* ---- Options dialog (1007) ---- */

enum : SInt16 {
  kItemOK = 1,
  kRadioOneSample = 3,
  kEditMedian = 4,
  kRadioTwoSample = 5,
  kPopUpTwoSample = 6,
  kRadioPaired = 7,
  kPopUpPaired = 8,
  kRadioKSample = 9,
  kRadioFriedman = 10,
};

struct DialogContext {
  Handle copy;
  VarUsage usage;
};

void Opening(ObjectID dialog, void* data) {
  const DialogContext& c = *static_cast<DialogContext*>(data);
  const Settings s = *SettingsOf(c.copy);
  switch (s.kind) {
    case kOneSampleSign:
      DlgSetRadioButton(dialog, kRadioOneSample);
      SetUserEnteredDouble(dialog, kEditMedian, s.median);
      break;
    case kMannWhitney:
    case kKolmogorovSmirnov:
    case kRuns:
      DlgSetRadioButton(dialog, kRadioTwoSample);
      DlgSetPopUp(dialog, kPopUpTwoSample, SInt16(s.kind - kMannWhitney + 1));
      break;
    case kKruskalWallis: DlgSetRadioButton(dialog, kRadioKSample); break;
    case kFriedman: DlgSetRadioButton(dialog, kRadioFriedman); break;
    default:
      DlgSetRadioButton(dialog, kRadioPaired);
      DlgSetPopUp(dialog, kPopUpPaired, SInt16(s.kind - kSignedRank + 1));
      break;
  }
  DlgSelectEditText(dialog, kEditMedian);
  bool disabled = false;
  const auto disable = [&](SInt16 item) {
    SetCmdoItemDisabled(dialog, item);
    disabled = true;
  };
  if (c.usage != nullptr && CountUsage(c.usage, kRoleNominal) > 0) {
    for (SInt16 item : {kRadioOneSample, kEditMedian, kRadioPaired, kRadioFriedman}) disable(item);
  }
  const SInt16 tests = c.usage == nullptr ? 0 : CountUsage(c.usage, kRoleContinuous);
  if (tests > 1) {
    for (SInt16 item : {kRadioOneSample, kEditMedian, kRadioTwoSample, kRadioKSample}) disable(item);
    if (tests > 2) disable(kRadioPaired);
  }
  if (disabled) DisplayNonBalloonHintFromRes(kStatusList, kHintSomeTestsOff, 'STR#', kInformationalHint, 0);
  /* A test the variables rule out is not left chosen: OK would add an
     analysis that can show nothing. The first test they allow is taken. */
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  const SInt16 chosen = GetGroupsSetButton(state, kRadioOneSample);
  if (chosen != 0 && !DlgGetEnableState(state, chosen)) {
    for (SInt16 radio : {kRadioTwoSample, kRadioPaired, kRadioFriedman, kRadioKSample, kRadioOneSample}) {
      if (!DlgGetEnableState(state, radio)) continue;
      DlgSetRadioButton(dialog, radio);
      break;
    }
  }
}

/* Typing a median or choosing from a test's pop-up chooses that test. */
void ItemHit(ObjectID dialog, SInt16 item, void*) {
  SInt16 radio = 0;
  switch (item) {
    case kEditMedian: radio = kRadioOneSample; break;
    case kPopUpTwoSample: radio = kRadioTwoSample; break;
    case kPopUpPaired: radio = kRadioPaired; break;
    default: return;
  }
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (DlgGetEnableState(state, radio) && !DlgGetRadioButton(state, radio)) DlgSetRadioButton(dialog, radio);
}

UInt8 Validate(ObjectID dialog, SInt16 item, void*) {
  if (item != kEditMedian) return 1;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  double value = 0;
  if (DlgGetRadioButton(state, kRadioOneSample) && GetUserChangedText(state, kEditMedian) &&
      !GetUserEnteredDouble(dialog, kEditMedian, &value)) {
    DisplayNonBalloonHintFromRes(kStatusList, kHintNotANumber, 'STR#', kAlertHint, nbplugin::kAlertLevelNote);
    return 0;
  }
  return 1;
}

void Closing(ObjectID dialog, SInt16 item, void* data) {
  if (item != kItemOK) return;
  const DialogContext& c = *static_cast<DialogContext*>(data);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  Settings s = *SettingsOf(c.copy);
  switch (GetGroupsSetButton(state, kRadioOneSample)) {
    case kRadioOneSample: {
      double median = 0;
      s.kind = kOneSampleSign;
      s.median = GetUserModifiedDouble(dialog, kEditMedian, &median) ? median : 0.0;
      break;
    }
    case kRadioTwoSample: s.kind = SInt16(kMannWhitney + std::clamp<SInt16>(DlgGetPopUp(state, kPopUpTwoSample), 1, 3) - 1); break;
    case kRadioPaired: s.kind = SInt16(kSignedRank + std::clamp<SInt16>(DlgGetPopUp(state, kPopUpPaired), 1, 4) - 1); break;
    case kRadioKSample: s.kind = kKruskalWallis; break;
    default: s.kind = kFriedman; break;
  }
  *SettingsOf(c.copy) = s;
}

Boolean OptionsDialog(Handle rep, Handle copy) {
  DialogContext context{copy, RepOf(rep)->usage};
  const DialogRoutines routines{Opening, ItemHit, Closing, Validate, &context};
  Boolean accepted = false;
  /* Without its layout in the companion file the dialog cannot be built;
     the settings then stay as they are, as an OK without changes leaves
     them, so the analysis can still be added. */
  const OMStatus status = RunOptionsDialog(kOptionsDialog, routines, &accepted);
  return status != kOMDone || accepted;
}

}  // namespace

SInt16 KindOfDisplayType(SInt16 type) {
  static const SInt16 kKinds[kDisplayTypeCount] = {1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 9, 9, 10, 10};
  return type >= 1 && type <= kDisplayTypeCount ? kKinds[type - 1] : 0;
}

/* ---- The description the skeleton works from ---- */

const nbplugin::CatalogueEntry kCatalogueOutputs[] = {{0, kTestTablesOutput, kNameList, 1, 1}};
const nbplugin::CatalogueKind kCatalogue[] = {{kOutputOrdinary, 0, nullptr, 1, kCatalogueOutputs}};

const nbplugin::AnalysisClassDesc& Description() {
  static const nbplugin::AnalysisClassDesc desc = {
      .analysisCode = kAnalysisCode,
      .resultCode = kResultCode,
      .displayCode = kDisplayCode,
      .nameID = kNameID,
      .privateSize = 1,
      .countRowsPerCell = 1,
      .resultsPerCell = 1,
      .displayTypeCount = kDisplayTypeCount,
      .initialStatus = kNeedVariables,
      .rolesAlike = 0,
      .itemDescriptionList = kItemDescriptionList,
      .newSettings = NewSettings,
      .writeSettings = WriteSettings,
      .readSettings = ReadSettings,
      .settingsDiffer = SettingsDiffer,
      .settingsVersions = {kSettingsVersion, kOldSettingsVersion},
      .readiness = Readiness,
      .optionsDialog = OptionsDialog,
      .changes = {.newVariables = NewVariablesReaction, .newSettings = NewSettingsReaction, .toss = nullptr},
      .outputs = nullptr,
      .outputCount = 0,
      .catalogue = kCatalogue,
      .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
      .descriptions = nullptr,
      .descriptionCount = 0,
      .resultsSize = sizeof(DistfreeResults),
      .compute = ComputeHook,
      .freeResults = FreeResultsHook,
      .writeResults = nullptr,
      .readResults = nullptr,
      .resync = nullptr,
      .viewClass = nullptr,
      .setUpVariables = SetUpTableVariables,
      .variableCallback = FillVariable,
      .viewDisplayCallback = FillTable,
      .mappedVariable = MappedVariable,
      .mapItemNumber = 0,
  };
  return desc;
}

OMStatus TDistfree(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: {
      AddKeptMemory(KeptSortSpace);
      const OMStatus status = DispatchAnalysis(Description(), m);
      /* The holder is this module's code: the class must hear class
         dispose, which only classes with class data do, so that the holder
         goes before the module is unloaded. */
      OMArgs<OMClassInitMessage>(m).hasClassData = 1;
      return status;
    }
    case kOMClassDispose:
      RemoveKeptMemory(KeptSortSpace);
      ReleaseSortSpace(nullptr);
      return DispatchAnalysis(Description(), m);
    case kOMDispose:
      if (m->data != nullptr) ReleaseSortSpace(m->data);
      return DispatchAnalysis(Description(), m);
    case kOMUnflatten: return UnflattenSettings(OMArgs<UnflattenMessage>(m));
    case kOMChangeNotice: return ChangeNotice(OMArgs<OMChangeNoticeMessage>(m));
    case kAnalysisCheckVariables: return CheckVariables(OMArgs<CheckVariablesMessage>(m));
    case kAnalysisOutputsOfRequest:
      if (!ValidRep(m->data)) return kAnalysisNotAnswered;
      return OutputsWanted(m->data, OMArgs<OutputsOfRequestMessage>(m));
    case kAnalysisOutputHelp: return OutputHelp(OMArgs<OutputHelpMessage>(m));
    default: return DispatchAnalysis(Description(), m);
  }
}

}  // namespace distfree
