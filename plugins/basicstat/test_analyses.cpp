/*
** The analysis classes of one-sample tests, paired comparison and
** unpaired comparison. The three share their settings block (two shown
** bytes and two InferenceParameters records), its stored form (66 bytes:
** tag, the two bytes, the two 22-byte records, 16 zero bytes), the
** options dialog, the parameter change that tells the results whether
** only their tests or only the tables' labels must change, and the change
** notice that passes name flags to the displays. They differ in their
** variable rules, readiness, resource numbers and dialog checks, which
** TestAnalysisKind carries.
**
** A parameter change that cannot get its change record refuses the new
** settings (memory status): the results then keep tests that match the
** settings and labels they are shown under.
*/
#include "plugins/basicstat/basicstat_test_analyses.h"
#include "plugins/common/change_notes.h"
#include "plugins/common/rep_access.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hints.h"
#include "plugins/common/hint_levels.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "string_store.h"
#include "variable_usage.h"

namespace basicstat {

using namespace nbplugin;

namespace {

constexpr UInt32 kOldUnpairedVersion = 0x00010001;
// Two shown bytes, two 22-byte records and this padding make 62 bytes, and the 4-byte tag brings
// the stored form to 66. Writer and reader share the constant, so changing it breaks blocks
// already stored.
constexpr UInt32 kSettingsPadBytes = 16;
/* Statuses of an analysis whose variables are missing. */
constexpr AnalysisStatus kNoVariableYet = 425;
constexpr AnalysisStatus kNoVariableAtAll = 426;
constexpr AnalysisStatus kUnpairedNoVariables = 430;
constexpr AnalysisStatus kUnpairedNoContinuous = 424;
constexpr AnalysisStatus kUnpairedNoGrouping = 427;
constexpr UInt32 kRefusedByAnalysis = 3;

// Builds a record with the interval off, tails code 0 and a level of 0.95. Levels are kept as
// fractions; only the dialog holds them in percent.
InferenceParameters Pars(UInt8 test, double value) { return InferenceParameters{test, 0, value, 0.95, 0}; }

bool Positive(double v) { return v > 0.0; }
bool OpenUnit(double v) { return v > -1.0 && v < 1.0; }

}  // namespace

// The first family starts shown with its test on, the second hidden with its test off. The last
// three masks count bits from 0 where the remarks count flags from 1: 0x06 has bits 1 and 2 set,
// so ChangeNotice fills flags[1] and flags[2].
const TestAnalysisKind kOneSampleKind = {
    401, 2, kPluginBlockVersion, {1, 0, Pars(1, 0.0), Pars(0, 1.0)}, 4050, 5000, 500, 501, 502, Positive, 1.0,
    /* role 1 sets flag 1; role 8 flags 2 and 3 */ 0x01, 0x00, 0x06};
const TestAnalysisKind kPairedKind = {
    501, 2, kPluginBlockVersion, {1, 0, Pars(1, 0.0), Pars(0, 0.0)}, 5050, 6000, 500, 501, 502, OpenUnit, 0.0,
    0x01, 0x00, 0x06};
// This kind's tag 0x00010002 differs from kOldUnpairedVersion, which marks the older blocks. The
// address of this object also serves as the test for the unpaired rules, so pass the constant
// itself and not a copy.
const TestAnalysisKind kUnpairedKind = {
    601, 3, 0x00010002, {1, 0, Pars(1, 0.0), Pars(0, 1.0)}, 6050, 7000, 501, 502, 503, Positive, 1.0,
    /* role 1 flag 1; role 2 flags 2 and 3; role 8 flags 4 and 5 */ 0x01, 0x06, 0x18};

TestSettings* SettingsOf(Handle settings) { return reinterpret_cast<TestSettings*>(*settings); }
const TestSettings& RepSettings(Handle rep) { return *SettingsOf(RepOf(rep)->parameters); }

/* ---- Settings ---- */

static Handle TestNewSettings(const TestAnalysisKind& k) {
  Handle h = NiceNewHandleClear(sizeof(TestSettings));
  if (h != nullptr) *SettingsOf(h) = k.defaults;
  return h;
}
Handle NewOneSampleSettings() { return TestNewSettings(kOneSampleKind); }
Handle NewPairedSettings() { return TestNewSettings(kPairedKind); }
Handle NewUnpairedSettings() { return TestNewSettings(kUnpairedKind); }

void WriteTestSettings(BlockWriter& w, Handle settings) {
  const TestSettings s = *SettingsOf(settings);
  w.U8(s.firstShown);
  w.U8(s.secondShown);
  WriteInferenceParameters(w, s.first);
  WriteInferenceParameters(w, s.second);
  const UInt8 pad[kSettingsPadBytes] = {};
  w.Bytes(pad, kSettingsPadBytes);
}

/* Set while a block of the older unpaired tag is being read (the one-
   sample and paired blocks' own tag), so the unpaired dispatcher can mark
   the analysis as without results once the block is in; it lives for one
   unflatten message. */
static bool& ReadOldUnpairedBlock() {
  static bool read = false;
  return read;
}

Handle ReadTestSettings(BlockReader& r, UInt32 version) {
  // All fields go into a local before the handle is made, so the stream has passed the whole
  // block, padding included, even when the result is null for want of memory.
  TestSettings s{};
  s.firstShown = r.U8();
  s.secondShown = r.U8();
  s.first = ReadInferenceParameters(r);
  s.second = ReadInferenceParameters(r);
  UInt8 pad[kSettingsPadBytes];
  r.Bytes(pad, kSettingsPadBytes);
  Handle h = NiceNewHandleClear(sizeof(TestSettings));
  if (h != nullptr) *SettingsOf(h) = s;
  // Set for whichever kind is being read; DispatchTestAnalysis acts on it for the unpaired kind
  // alone, because the same tag is the regular one for the other two.
  ReadOldUnpairedBlock() = version == kOldUnpairedVersion;
  return h;
}

// Compares values exactly, without a tolerance: a level of 0.95 against 0.950001 counts as a
// change, and NaN differs even from itself.
static bool ParsDiffer(const InferenceParameters& a, const InferenceParameters& b) {
  return a.firstSwitch != b.firstSwitch || a.secondSwitch != b.secondSwitch || a.firstValue != b.firstValue ||
         a.secondValue != b.secondValue || a.code != b.code;
}

Boolean TestSettingsDiffer(Handle a, Handle b) {
  const TestSettings& x = *SettingsOf(a);
  const TestSettings& y = *SettingsOf(b);
  return x.firstShown != y.firstShown || x.secondShown != y.secondShown || ParsDiffer(x.first, y.first) ||
         ParsDiffer(x.second, y.second);
}

/* ---- Options dialog ---- */

namespace {

/* Items of the dialog: per family a test box, its value, an interval
   box, its level in percent and the tails pop-up (item = tails + 1). */
struct FamilyItems {
  SInt16 testBox, value, intervalBox, level, tails;
};
constexpr FamilyItems kFamilies[2] = {{5, 6, 7, 8, 9}, {12, 13, 14, 15, 16}};
constexpr double kPercent = 100.0;
constexpr double kDefaultPercent = 95.0;

DialogState* StateOf(void* context) { return static_cast<DialogState*>(context); }

void TestOpening(ObjectID dialog, void* context) {
  DialogState* s = StateOf(context);
  TestSettings* t = SettingsOf(s->copy);
  // Turns both levels into percent in the copy itself: 0.95 becomes 95. TestClosing divides by 100
  // again, but only when the dialog closes with item 1, so after any other close the copy still
  // holds percent and must not be used as settings.
  t->first.secondValue *= kPercent;
  t->second.secondValue *= kPercent;
  const InferenceParameters* pars[2] = {&t->first, &t->second};
  SInt16 focus = 0;
  for (int f = 0; f < 2; ++f) {
    const FamilyItems& i = kFamilies[f];
    DlgSetCheckBox(dialog, i.testBox, pars[f]->firstSwitch);
    SetUserEnteredDouble(dialog, i.value, pars[f]->firstValue);
    DlgSetCheckBox(dialog, i.intervalBox, pars[f]->secondSwitch);
    SetUserEnteredDouble(dialog, i.level, pars[f]->secondValue);
    DlgSetPopUp(dialog, i.tails, SInt16(pars[f]->code + 1));
    // The first ticked box decides which field gets the cursor, in the order test, interval, then
    // the second family. A focus of 0 means nothing is chosen yet, and if it stays so no field is
    // selected.
    if (focus == 0 && pars[f]->firstSwitch) focus = i.value;
    if (focus == 0 && pars[f]->secondSwitch) focus = i.level;
  }
  if (focus != 0) DlgSelectEditText(dialog, focus);
}

void TestItemHit(ObjectID dialog, SInt16 item, void*) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  for (const FamilyItems& i : kFamilies) {
    const SInt16 boxes[2] = {i.testBox, i.intervalBox};
    const SInt16 texts[2] = {i.value, i.level};
    for (int k = 0; k < 2; ++k) {
      // Typing into a field switches its box on; the second check works the other way and moves
      // the cursor to the field of a box that was just ticked.
      if (item == texts[k] && GetUserChangedText(state, item) && !DlgGetCheckBox(state, boxes[k]))
        DlgSetCheckBox(dialog, boxes[k], 1);
      if (item == boxes[k] && DlgGetCheckBox(state, boxes[k])) DlgSelectEditText(dialog, texts[k]);
    }
  }
}

void ReadFamily(ObjectID dialog, CmdoDialogState state, const FamilyItems& i, double fallback,
                InferenceParameters* p, UInt8* shown) {
  p->firstSwitch = DlgGetCheckBox(state, i.testBox) ? 1 : 0;
  double v = 0.0;
  // An untouched field is not read back, so the value in the copy stays exact instead of passing
  // through its text. With the box off the old value stays too.
  if (p->firstSwitch && GetUserChangedText(state, i.value))
    p->firstValue = GetUserModifiedDouble(dialog, i.value, &v) ? v : fallback;
  p->secondSwitch = DlgGetCheckBox(state, i.intervalBox) ? 1 : 0;
  if (p->secondSwitch && GetUserChangedText(state, i.level))
    p->secondValue = GetUserModifiedDouble(dialog, i.level, &v) ? v : kDefaultPercent;
  // Runs whether or not the level was edited, because TestOpening multiplied it in either case: 95
  // goes back to 0.95.
  p->secondValue /= kPercent;
  p->code = UInt32(DlgGetPopUp(state, i.tails) - 1);
  *shown = p->firstSwitch || p->secondSwitch ? 1 : 0;
}

void TestClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != 1) return;
  DialogState* s = StateOf(context);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  TestSettings t = *SettingsOf(s->copy);
  ReadFamily(dialog, state, kFamilies[0], 0.0, &t.first, &t.firstShown);
  ReadFamily(dialog, state, kFamilies[1], s->kind->secondFallback, &t.second, &t.secondShown);
  *SettingsOf(s->copy) = t;
}

UInt8 Refuse(const TestAnalysisKind& k, AnalysisStatus status) {
  // The hint string is the status less 499, so 500 takes string 1 and 503 string 4. The 0 returned
  // makes TestValidate refuse the entry.
  DisplayNonBalloonHintFromRes(Base(k), SInt16(status - 499), 'STR#', kAlertHint, nbplugin::kAlertLevelNote);
  return 0;
}

UInt8 TestValidate(ObjectID dialog, SInt16 item, void* context) {
  const TestAnalysisKind& k = *StateOf(context)->kind;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  // A field left as it was is accepted without a check, and so, further down, is one whose box is
  // off, since ReadFamily does not read its text.
  if (!GetUserChangedText(state, item)) return 1;
  double v = 0.0;
  const bool readable = GetUserEnteredDouble(dialog, item, &v) && std::isfinite(v);
  for (const FamilyItems& i : kFamilies) {
    // The level is still in percent here and must lie strictly between 0 and 100, so 0 and 100 are
    // both refused.
    if (item == i.level && DlgGetCheckBox(state, i.intervalBox) && (!readable || v <= 0.0 || v >= kPercent))
      return Refuse(k, k.badLevel);
  }
  if (item == kFamilies[0].value && DlgGetCheckBox(state, kFamilies[0].testBox) && !readable)
    return Refuse(k, k.badFirstValue);
  if (item == kFamilies[1].value && DlgGetCheckBox(state, kFamilies[1].testBox) &&
      (!readable || !k.secondValueOK(v)))
    return Refuse(k, k.badSecondValue);
  return 1;
}

Boolean RunDialog(const TestAnalysisKind& k, Handle copy) {
  // The state lives in this stack frame and the routines table is copied to point at it, so both
  // are valid only until this function returns.
  DialogState state{&k, copy};
  DialogRoutines routines = kTestDialogRoutines;
  routines.context = &state;
  Boolean accepted = false;
  RunOptionsDialog(SInt16(Base(k) + 2), routines, &accepted);
  return accepted;
}

}  // namespace

const DialogRoutines kTestDialogRoutines = {TestOpening, TestItemHit, TestClosing, TestValidate, nullptr};

Boolean OneSampleDialog(Handle, Handle copy) { return RunDialog(kOneSampleKind, copy); }
Boolean PairedDialog(Handle, Handle copy) { return RunDialog(kPairedKind, copy); }
Boolean UnpairedDialog(Handle, Handle copy) { return RunDialog(kUnpairedKind, copy); }

/* ---- Change kinds (1021) ---- */

OMStatus OneSampleNewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage usage = RepOf(rep)->usage;
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  // Counts are compared, not the variables: an exchange that leaves the number of split variables
  // as it was answers 0.
  m.updateOutputs = GetNewUsageCount(usage, next, replace, kRoleSplit) == CountUsage(usage, kRoleSplit) ? 0 : 1;
  return kOMDone;
}

OMStatus UnpairedNewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage usage = RepOf(rep)->usage;
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  m.updateOutputs = 0;
  for (SInt16 role : {kRoleSplit, kRoleNominal, kRoleContinuous})
    if (GetNewUsageCount(usage, next, replace, role) != CountUsage(usage, role)) m.updateOutputs = 1;
  return kOMDone;
}

// Fills the change record for one family. A family hidden under the new settings is not compared,
// so edits to its values are left out; the last argument is 1 when the family was hidden and is
// now shown.
static void Family(const InferenceParameters& now, const InferenceParameters& next, UInt8 nowShown, UInt8 nextShown,
                   InferenceParChangeInfo* info) {
  if (!nextShown) {
    InitInferenceParChangeInfo(info, 0);
    return;
  }
  GetInferenceParChangeInfo(&now, &next, info, nowShown ? 0 : 1);
}

/* Which tables the new settings want: type 1 and 2 by their shown bytes,
   type 3 (the group table) always. */
static bool Wanted(const TestSettings& s, SInt16 type) {
  return type == 1 ? s.firstShown != 0 : type == 2 ? s.secondShown != 0 : true;
}

static OMStatus NewSettingsChange(const TestAnalysisKind& k, Handle rep, ChangeKindMessage& m) {
  m.changeData = nullptr;
  m.updateOutputs = m.recalculate = 0;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  if (next == nullptr || RepOf(rep)->parameters == nullptr) return kOMDone;
  /* Without room for the change record the settings are refused, so no
     table keeps tests made under other settings. */
  if (MinMemCheck(Size(sizeof(TestChangeInfo)) + 2)) return memFullErr;
  // The record and both lists are allocated before the analysis is touched. If one is missing the
  // others are freed, and the refusal leaves status and results as they were. The lists have room
  // for all display types, two bytes each.
  Ptr record = NiceNewPtr(sizeof(TestChangeInfo));
  Handle add = NiceNewHandleClear(Size(k.displayTypes) * 2);
  Handle drop = NiceNewHandleClear(Size(k.displayTypes) * 2);
  if (record == nullptr || add == nullptr || drop == nullptr) {
    if (record != nullptr) DisposePtr(record);
    DisposeAndClear(&add);
    DisposeAndClear(&drop);
    return memFullErr;
  }
  const TestSettings now = RepSettings(rep), want = *SettingsOf(next);
  // Compares the tables already requested with those wanted. Switching on the second family of a
  // one-sample analysis finds type 2 wanted but not requested, so the add list becomes {2} with
  // count 1. Type 3 is wanted in any case and so cannot reach the drop list.
  for (SInt16 type = 1; type <= k.displayTypes; ++type) {
    const bool requested = DisplayIsRequested(&RepOf(rep)->requests, type);
    if (!requested && Wanted(want, type)) reinterpret_cast<SInt16*>(*add)[m.addCount++] = type;
    if (requested && !Wanted(want, type)) reinterpret_cast<SInt16*>(*drop)[m.dropCount++] = type;
  }
  TestChangeInfo info{};
  Family(now.first, want.first, now.firstShown, want.firstShown, &info.first);
  Family(now.second, want.second, now.secondShown, want.secondShown, &info.second);
  // A changed test value, level or tails code needs new tests; a changed switch needs new labels
  // only. Recalculation implies an update, so a level going from 0.95 to 0.99 sets both answers,
  // while a lone switch change sets updateOutputs alone.
  const auto tests = [](const InferenceParChangeInfo& i) { return i.firstValue || i.secondValue || i.code; };
  const auto labels = [](const InferenceParChangeInfo& i) { return i.firstSwitch || i.secondSwitch; };
  m.recalculate = tests(info.first) || tests(info.second) ? 1 : 0;
  m.updateOutputs = m.recalculate || labels(info.first) || labels(info.second) ? 1 : 0;
  if (m.recalculate) {
    OMImChanging(RepOf(rep)->analysis, kChangeSavedOnly);
    RepOf(rep)->status = kAnalysisNoResults;
    for (SInt16 i = 0; i < RepOf(rep)->resultCount; ++i) {
      // The list is fetched afresh on each turn, so it does not matter if the sync call moves the
      // block; slots holding 0 are passed over.
      const ObjectID result = AnalysisRepResults(RepOf(rep))[i].result;
      if (result != 0) SyncResultForNewPars(result, rep, 0);
    }
  }
  // Ownership splits here: with an update due the record goes out in changeData, otherwise it is
  // freed and changeData stays null.
  if (m.updateOutputs) {
    std::memcpy(record, &info, sizeof info);
    m.changeData = record;
  } else {
    DisposePtr(record);
  }
  // An empty list goes back as a null handle, and a filled one is cut to its count, so one type
  // leaves two bytes. Both lists then leave with the message.
  if (m.addCount == 0) DisposeAndClear(&add); else SetHandleSize(add, Size(m.addCount) * 2);
  if (m.dropCount == 0) DisposeAndClear(&drop); else SetHandleSize(drop, Size(m.dropCount) * 2);
  m.addTypes = add;
  m.dropTypes = drop;
  return kOMDone;
}

OMStatus OneSampleNewSettings(Handle rep, ChangeKindMessage& m) { return NewSettingsChange(kOneSampleKind, rep, m); }
OMStatus PairedNewSettings(Handle rep, ChangeKindMessage& m) { return NewSettingsChange(kPairedKind, rep, m); }
OMStatus UnpairedNewSettings(Handle rep, ChangeKindMessage& m) { return NewSettingsChange(kUnpairedKind, rep, m); }

/* ---- Messages beyond the skeleton ---- */

namespace {

/* 1001: the parent's checks first, then the analysis's own rules. */
OMStatus TestCheckVariables(const TestAnalysisKind& k, CheckVariablesMessage& m) {
  // The parent's refusals stand: the loop below skips entries that do not carry kVarAccepted.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  VarUsage offered = m.accepted != nullptr ? m.accepted : m.usage;
  const SInt16 n = offered == nullptr ? 0 : UsageCount(offered);
  if (n < 1) {
    m.acceptance = kAcceptNone;
    return kOMDone;
  }
  if (OffersRemoval(offered)) {
    m.acceptance = kAcceptAll;
    return kOMDone;
  }
  VarUsage usage = RepOf(m.header.data)->usage;
  // Counting starts from the variables already in use, so the limits cover old and new together:
  // with one continuous variable in place, the next one offered to the unpaired analysis makes 2
  // and is refused.
  SInt16 continuous = CountUsage(usage, kRoleContinuous), grouping = CountUsage(usage, kRoleNominal);
  SInt16 counted = 0;
  for (SInt16 i = 1; i <= n; ++i) {
    VarUsageEntry e{};
    GetUsageEntry(offered, i, &e);
    if (e.tag != kVarAccepted) continue;
    // Kinds are told apart by address. One-sample and paired tests take no grouping variable, so
    // nominal entries are turned away.
    if (&k != &kUnpairedKind) {
      if (e.role == kRoleNominal) e.tag = kVarWrongAppearance;
    } else if (e.role == kRoleContinuous && ++continuous > 1) {
      e.tag = kRefusedByAnalysis;
    } else if (e.role == kRoleNominal && ++grouping > 1) {
      e.tag = kRefusedByAnalysis;
    }
    SetUsageEntry(offered, i, &e);
    if (e.tag == kVarAccepted) ++counted;
  }
  // Entries refused earlier count in n but not in counted, so 2 good ones out of 3 give
  // kAcceptSome. The final check below can still change the answer unless it is already none.
  m.acceptance = counted == 0 ? kAcceptNone : counted == n ? kAcceptAll : kAcceptSome;
  if (m.acceptance != kAcceptNone) m.acceptance = DoFinalVarChecks(offered, usage);
  return kOMDone;
}

OMStatus TestReadiness(const TestAnalysisKind& k, ReadinessMessage& m) {
  if (&k == &kOneSampleKind) return OMInheritMessage(&m.header);
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  VarUsage usage = RepOf(rep)->usage;
  const SInt16 c1 = CountUsage(usage, kRoleContinuous), c2 = CountUsage(usage, kRoleNominal);
  if (&k == &kPairedKind) {
    m.status = c1 == 0 ? kNoVariableAtAll : c1 == 1 ? kNoVariableYet : 0;
  } else {
    // Both missing is tested first; otherwise an empty analysis would be told only that its
    // continuous variable is missing. 0 means that nothing is missing.
    m.status = c1 < 1 && c2 < 1 ? kUnpairedNoVariables : c1 < 1 ? kUnpairedNoContinuous : c2 < 1 ? kUnpairedNoGrouping : 0;
  }
  return kOMDone;
}

bool HasID(Handle ids, SInt16 count, UInt32 wanted) {
  if (count < 1 || ids == nullptr || *ids == nullptr) return false;
  // The count given is capped by the ids the handle can hold: a 12-byte handle yields 3 even if
  // count says 5.
  const Size n = std::min<Size>(count, GetHandleSize(ids) / 4);
  for (Size i = 0; i < n; ++i)
    if (reinterpret_cast<const UInt32*>(*ids)[i] == wanted) return true;
  return false;
}

/* 1014: the tables the settings call for, once, when the request names
   the analysis's output of that kind. */
OMStatus TestOutputsWanted(const TestAnalysisKind& k, OutputsOfRequestMessage& m) {
  m.displayCount = 0;
  m.displayTypes = nullptr;
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  // Any other output number gives 0, which stands for no output and ends the request with no
  // displays.
  const UInt32 wanted = m.outputID == kOutputOrdinary ? k.ordinaryOutput
                        : m.outputID == kOutputSpecialFirst ? k.specialOutput : 0;
  if (wanted == 0 || !HasID(m.outputItems, m.count, wanted)) return kOMDone;
  Handle types = NiceNewHandleClear(Size(k.displayTypes) * 2);
  if (types == nullptr) return kOMDone;
  const TestSettings& s = RepSettings(rep);
  SInt16 count = 0;
  for (SInt16 type = 1; type <= k.displayTypes; ++type)
    if (Wanted(s, type)) reinterpret_cast<SInt16*>(*types)[count++] = type;
  SetHandleSize(types, Size(count) * 2);
  m.displayCount = count;
  m.displayTypes = types;
  return kOMDone;
}

/* 1010: the special output is the first family's default test alone. */
OMStatus SpecialOutput(const TestAnalysisKind& k, SpecialOutputMessage& m) {
  m.special = 0;
  Handle rep = m.header.data;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  if (m.outputID != kOutputSpecialFirst || !HasID(m.outputIDs, m.count, k.specialOutput)) return kOMDone;
  // Writes straight into the analysis's settings. The second family is only hidden, so its value,
  // level and tails remain for later.
  TestSettings* s = SettingsOf(RepOf(rep)->parameters);
  s->firstShown = 1;
  s->first = k.defaults.first;
  s->secondShown = 0;
  m.special = 1;
  return kOMDone;
}

/* 25: as the framework's notice, but a renamed variable tells the
   displays which names changed. */
OMStatus ChangeNotice(const TestAnalysisKind& k, OMChangeNoticeMessage& m) {
  Handle rep = m.header.data;
  if (!ValidRep(rep) || !IsAChangeEnquirer(m.enquirer))
    return kAnalysisNotAnswered;
  if (RepOf(rep)->usage == nullptr) return kOMDone;
  const ObjectID analysis = m.header.target;
  UInt8 flagBits = 0;
  UsageChanges c = ReadUsageChanges(m.enquirer, rep, [&](const VarUsageEntry& e) {
    flagBits |= e.role == kRoleContinuous ? k.role1Flags : e.role == kRoleNominal ? k.role2Flags
                : e.role == kRoleSplit ? k.role8Flags : 0;
  });
  if (c.edited) {
    UInt8 flags[kNameFlagCount] = {};
    // Bit f becomes flags[f]: a split variable of the unpaired analysis brings 0x18, which sets
    // flags[3] and flags[4].
    for (int f = 0; f < kNameFlagCount; ++f) flags[f] = (flagBits >> f) & 1;
    UpdateOutputsForRenames(rep, flags);
  }
  FollowDataChanges(analysis, c.greatest, &c.removal);
  return kOMDone;
}

}  // namespace

OMStatus DispatchTestAnalysis(const TestAnalysisKind& k, const AnalysisClassDesc& d, OMMessage* m) {
  switch (m->code) {
    case kOMChangeNotice: return ChangeNotice(k, OMArgs<OMChangeNoticeMessage>(m));
    case kAnalysisCheckVariables: return TestCheckVariables(k, OMArgs<CheckVariablesMessage>(m));
    case kAnalysisReadiness: return TestReadiness(k, OMArgs<ReadinessMessage>(m));
    case kAnalysisSpecialOutput: return SpecialOutput(k, OMArgs<SpecialOutputMessage>(m));
    case kAnalysisOutputsOfRequest: return TestOutputsWanted(k, OMArgs<OutputsOfRequestMessage>(m));
    case kOMUnflatten: {
      // Cleared before the read, so a mark left by another block cannot count here, and again
      // afterwards, so it does not outlast the message.
      ReadOldUnpairedBlock() = false;
      const OMStatus status = DispatchAnalysis(d, m);
      auto& u = OMArgs<UnflattenMessage>(m);
      /* An older unpaired block read from a document has no results to
         go with it; read for Undo it keeps its status. */
      if (status == kOMDone && &k == &kUnpairedKind && ReadOldUnpairedBlock() && u.mode == 0 && u.data != nullptr)
        RepOf(u.data)->status = kAnalysisNoResults;
      ReadOldUnpairedBlock() = false;
      return status;
    }
    default: return DispatchAnalysis(d, m);
  }
}

}  // namespace basicstat
