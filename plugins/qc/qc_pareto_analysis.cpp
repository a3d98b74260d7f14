/*
** The Pareto chart's analysis class and the three dispatchers. What the
** shared skeleton answers alike for every analysis (creation, stored
** settings, readiness, the calculation and the stored results, the
** refresh of one view) goes through it; the Pareto chart answers its own
** variable check, outputs, change kinds, status texts and catalogue.
**
** Stored settings (after the framework's block): u32 tag 0x00010001, the
** six flags one byte each, 16 zero bytes: 26 bytes.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis.h"
#include "analysis_browser.h"
#include "cmdo_dialogs.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_rep.h"
#include "plugins/common/change_notice.h"
#include "plugins/common/rep_access.h"
#include "plugins/qc/qc_classes.h"
#include "plugins/qc/qc_pareto.h"
#include "string_store.h"
#include "variable_usage.h"

namespace qc {

namespace {

using namespace nbplugin;

// Answers the messages of the Pareto analysis, result and display classes: each dispatcher picks
// out the codes with an answer of their own and passes the rest to the shared skeleton, driven by
// kDesc. The settings handle ties the parts together. The options dialog edits a copy, NewSettings
// compares old and new flags to add, drop or update outputs, and MapParetoOutputs turns chosen
// catalogue keys into display types under the same flags. For a while a seventh byte may follow
// the six flags, carrying a table request from the dialog to the next outputs request.
constexpr UInt32 kSettingsVersion = 0x00010001;
constexpr UInt32 kPadding = 16;
// Entry keys lie 50 apart above the base of their output kind: with base 75000 the bar chart is
// 75050 and the table 75100.
constexpr UInt32 kOutputStep = 50;
constexpr SInt16 kParetoRoleCount = kRoleContinuous;
constexpr SInt16 kRoleCategory = kRoleNominal;

/* ---- Settings ---- */

void WriteSettings(BlockWriter& w, Handle settings) {
  // A local copy, so that nothing points into the handle's block while the writer runs.
  // ReadSettings takes the flags in this same order, which must stay as it is for stored settings
  // to read back.
  const ParetoSettings s = *ParetoSettingsOf(settings);
  for (UInt8 flag : {s.barsShowCounts, s.showCumulativeCurve, s.tableCounts, s.tablePercents, s.tableCumulativeCounts,
                     s.tableCumulativePercents})
    w.U8(flag);
  const UInt8 zero[kPadding] = {};
  w.Bytes(zero, kPadding);
}

// The version is not looked at, as kDesc lists a single one. The padding is read and dropped to
// leave the reader at the end of the stored settings; a null result means out of memory.
Handle ReadSettings(BlockReader& r, UInt32) {
  ParetoSettings s{};
  s.barsShowCounts = r.U8();
  s.showCumulativeCurve = r.U8();
  s.tableCounts = r.U8();
  s.tablePercents = r.U8();
  s.tableCumulativeCounts = r.U8();
  s.tableCumulativePercents = r.U8();
  UInt8 zero[kPadding];
  r.Bytes(zero, kPadding);
  Handle h = NiceNewHandleClear(sizeof(ParetoSettings));
  if (h != nullptr) *ParetoSettingsOf(h) = s;
  return h;
}

Boolean SettingsDiffer(Handle a, Handle b) {
  // Only the six flags are compared, so the extra byte at kTableAskedByte does not make two
  // settings differ.
  return std::memcmp(*a, *b, sizeof(ParetoSettings)) != 0;
}

AnalysisStatus ParetoReadiness(Handle rep) {
  return CountUsage(RepOf(rep)->usage, kRoleCategory) < 1 ? kParetoNeedsCategory : 0;
}

/* ---- Options dialog ---- */

enum : SInt16 {
  // The table's boxes are not in the struct's order: cumulative counts is item 9, ahead of
  // percents at 10, so pair them by name and not by position.
  kItemOK = 1, kItemCounts = 4, kItemPercents = 5, kItemCurve = 6,
  kItemTableCounts = 8, kItemTableCumulativeCounts = 9, kItemTablePercents = 10, kItemTableCumulativePercents = 11,
};

void DialogOpening(ObjectID dialog, void* context) {
  const ParetoSettings& s = *static_cast<const ParetoSettings*>(context);
  DlgSetRadioButton(dialog, s.barsShowCounts ? kItemCounts : kItemPercents);
  DlgSetCheckBox(dialog, kItemCurve, s.showCumulativeCurve);
  DlgSetCheckBox(dialog, kItemTableCounts, s.tableCounts);
  DlgSetCheckBox(dialog, kItemTableCumulativeCounts, s.tableCumulativeCounts);
  DlgSetCheckBox(dialog, kItemTablePercents, s.tablePercents);
  DlgSetCheckBox(dialog, kItemTableCumulativePercents, s.tableCumulativePercents);
}

void DialogClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kItemOK) return;
  ParetoSettings& s = *static_cast<ParetoSettings*>(context);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  auto on = [&](SInt16 i) { return UInt8(DlgGetCheckBox(state, i) != 0 ? 1 : 0); };
  s.barsShowCounts = DlgGetRadioButton(state, kItemCounts) ? 1 : 0;
  s.showCumulativeCurve = on(kItemCurve);
  s.tableCounts = on(kItemTableCounts);
  s.tableCumulativeCounts = on(kItemTableCumulativeCounts);
  s.tablePercents = on(kItemTablePercents);
  s.tableCumulativePercents = on(kItemTableCumulativePercents);
}

/* The byte after the six flags, held only in memory: the dialog of an
   analysis being made was given table columns, so the outputs asked for
   next bring the table as well. */
constexpr Size kTableAskedByte = sizeof(ParetoSettings);

bool NothingRequested(Handle rep) {
  if (!ValidRep(rep)) return false;
  const DisplayRequestBlock* requests = &RepOf(rep)->requests;
  return !DisplayIsRequested(requests, kParetoBars) && !DisplayIsRequested(requests, kParetoTable) &&
         !DisplayIsRequested(requests, kParetoCurve);
}

Boolean RunParetoOptionsDialog(Handle rep, Handle copy) {
  if (copy == nullptr || GetHandleSize(copy) < Size(sizeof(ParetoSettings))) return false;
  const ParetoSettings before = *ParetoSettingsOf(copy);
  // The dialog works on a local, so the handle's block may move while it runs and is written only
  // after an accept.
  ParetoSettings work = before;
  DialogRoutines routines{DialogOpening, nullptr, DialogClosing, nullptr, &work};
  Boolean accepted = false;
  RunOptionsDialog(kParetoDialog, routines, &accepted);
  if (!accepted) return false;
  *ParetoSettingsOf(copy) = work;
  /* An analysis shown later (its outputs are asked for after this dialog)
     has no table a column change could bring; the flag asks for it. */
  const bool columns = work.tableCounts || work.tablePercents || work.tableCumulativeCounts ||
                       work.tableCumulativePercents;
  // Three things must hold together: some column is on, the columns changed, and no output has
  // been requested yet. Changing only the curve, or clearing all columns, leaves the handle at its
  // size.
  if (columns && CompareParetoSettings(before, work).tableChanged && NothingRequested(rep)) {
    // Growing from 6 to 7 bytes can fail; the settings are then still accepted and only the table
    // request is lost. The block may move as it grows, so *copy is read again afterwards.
    SetHandleSize(copy, kTableAskedByte + 1);
    if (MemError() == noErr) reinterpret_cast<UInt8*>(*copy)[kTableAskedByte] = 1;
  }
  return true;
}

/* ---- Variables (1001) ---- */

OMStatus CheckParetoVariables(OMMessage* msg) {
  // The inherited check runs first; the offered list and its tags are looked at only once it has
  // succeeded.
  OMStatus status = OMInheritMessage(msg);
  CheckVariablesMessage& m = OMArgs<CheckVariablesMessage>(msg);
  if (status != kOMDone) return status;
  if (!ValidRep(msg->data)) return kAnalysisNotAnswered;
  VarUsage offered = m.accepted;
  if (offered == nullptr || UsageCount(offered) < 1) {
    m.acceptance = kAcceptNone;
    return kOMDone;
  }
  if (OffersRemoval(offered)) {
    m.acceptance = kAcceptAll;
    return kOMDone;
  }
  VarUsage current = RepOf(msg->data)->usage;
  // Counting starts from the variables already held, so an offer is measured against the places
  // still free.
  SInt16 counts = CountUsage(current, kParetoRoleCount), categories = CountUsage(current, kRoleCategory);
  SInt16 usable = 0, total = 0;
  for (SInt16 i = 1; i <= UsageCount(offered); ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(offered, i, &e) || e.tag != kVarAccepted) continue;
    ++total;
    SInt16* taken = e.role == kParetoRoleCount ? &counts : e.role == kRoleCategory ? &categories : nullptr;
    // Each of the two roles has one place. With no category held and two nominal variables
    // offered, the first raises the count to 1 and is usable, the second raises it to 2 and is
    // tagged kVarToClone; 1 usable of 2 gives kAcceptSome. For other roles taken is null and no
    // limit applies here.
    if (taken != nullptr && ++*taken > 1) {
      e.tag = kVarToClone;
      SetUsageEntry(offered, i, &e);
      continue;
    }
    ++usable;
  }
  UInt32 verdict = usable == 0 ? kAcceptNone : usable == total ? kAcceptAll : kAcceptSome;
  if (verdict != kAcceptNone) verdict = DoFinalVarChecks(offered, current);
  m.acceptance = verdict;
  return kOMDone;
}

/* ---- Change kinds (1021) ---- */

Ptr CopyOut(const void* record, size_t bytes) {
  // The records passed in are locals of the change functions, so the message needs a heap copy;
  // when the allocation fails, changeData is null.
  Ptr p = NiceNewPtr(Size(bytes));
  if (p != nullptr) std::memcpy(p, record, bytes);
  return p;
}

OMStatus ParetoNewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  VarUsage current = RepOf(rep)->usage;
  m.addCount = 0;
  m.addTypes = nullptr;
  m.updateOutputs = 1;
  m.recalculate = 1;
  ParetoUsageCount c{};
  // The flags compare numbers of variables, not the variables themselves: if one category gives
  // way to another and the count stays 1, c.category is 0. The recalculation does not depend on
  // them and is requested in either case.
  c.category = GetNewUsageCount(current, next, replace, kRoleCategory) != CountUsage(current, kRoleCategory);
  c.count = GetNewUsageCount(current, next, replace, kParetoRoleCount) != CountUsage(current, kParetoRoleCount);
  c.splitCount = GetNewUsageCount(current, next, replace, kRoleSplit);
  c.split = c.splitCount != CountUsage(current, kRoleSplit);
  m.changeData = CopyOut(&c, sizeof c);
  return kOMDone;
}

OMStatus NewSettings(Handle rep, ChangeKindMessage& m) {
  m.changeData = nullptr;
  m.updateOutputs = 0;
  m.recalculate = 0;
  m.addCount = m.dropCount = 0;
  m.addTypes = m.dropTypes = nullptr;
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  // The message already holds the answers for no change, so missing or short settings can simply
  // end here.
  if (next == nullptr || RepOf(rep)->parameters == nullptr || GetHandleSize(next) < Size(sizeof(ParetoSettings)))
    return kOMDone;
  const ParetoSettings old = *ParetoSettingsOf(RepOf(rep)->parameters), now = *ParetoSettingsOf(next);
  const ParetoSettingsChange c = CompareParetoSettings(old, now);
  const DisplayRequestBlock* requests = &RepOf(rep)->requests;
  const bool bars = DisplayIsRequested(requests, kParetoBars), table = DisplayIsRequested(requests, kParetoTable);
  std::vector<SInt16> add, drop;
  // The curve lies over the bars, so without them its flag changes no output. As curveChanged is
  // set, old off means now on: the curve is added if it is not yet requested, and in the opposite
  // case dropped if it is.
  if (bars && c.curveChanged) {
    const bool curveShown = DisplayIsRequested(requests, kParetoCurve);
    if (!old.showCumulativeCurve && !curveShown) add.push_back(kParetoCurve);
    if (old.showCumulativeCurve && curveShown) drop.push_back(kParetoCurve);
  }
  /* Columns newly asked of a table that is not shown bring the table: the
     options would otherwise change nothing the user can see. */
  const bool columns = now.tableCounts || now.tablePercents || now.tableCumulativeCounts || now.tableCumulativePercents;
  if (!table && c.tableChanged && columns) add.push_back(kParetoTable);
  const auto list = [](const std::vector<SInt16>& types, SInt16* count, Handle* out) {
    if (types.empty()) return;
    Handle h = NiceNewHandle(Size(types.size() * sizeof(SInt16)));
    // Count and handle are set together after the allocation, so a failure leaves 0 and null and
    // not a count without a list.
    if (h == nullptr) return;
    std::copy(types.begin(), types.end(), reinterpret_cast<SInt16*>(*h));
    *count = SInt16(types.size());
    *out = h;
  };
  list(add, &m.addCount, &m.addTypes);
  list(drop, &m.dropCount, &m.dropTypes);
  // Only outputs already requested need an update. With the table hidden and tableCounts turned
  // on, add holds kParetoTable and addCount is 1, while updateOutputs stays 0 unless the bars or
  // the curve changed too. No settings change sets recalculate, because the flags only choose what
  // is shown.
  if ((bars && (c.barsChanged || c.curveChanged)) || (table && c.tableChanged)) {
    m.updateOutputs = 1;
    m.changeData = CopyOut(&c, sizeof c);
  }
  return kOMDone;
}

OMStatus Toss(Handle, ChangeKindMessage&) { return kOMDone; }

// The same three functions stand in kDesc.changes. TQCPareto answers the change kinds through this
// table, so the two lists should be kept alike.
const ChangeReactions kReactions = {ParetoNewVariables, NewSettings, Toss};

/* 1021: kinds 2 (new variables), 3 (new settings) and 6 (toss); any other 3. */
OMStatus ParetoChangeNotice(Handle rep, ChangeKindMessage& m) {
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  return HandleChangeKind(rep, m, kReactions);
}

/* ---- Status texts (1031) ---- */

OMStatus ParetoStatusText(StatusTextMessage& m) {
  m.extra = 0;
  if (m.status >= 400 && m.status <= 499) {
    GetNKAErrorString(m.status, m.text);
  } else if (m.status >= 500 && m.status <= 549) {
    // List items count from 1: status 500 is item 1 of this list, and in the next branch 550 is
    // item 1 and 599 is item 50. The chart's own kParetoNeedsCategory, 427, falls in the range
    // above.
    GetIndString(m.text, kCommonStatusTexts, SInt16(m.status - 499));
  } else if (m.status >= 550 && m.status <= 599) {
    GetIndString(m.text, kParetoBase, SInt16(m.status - 549));
  } else {
    return kAnalysisNotAnswered;
  }
  return kOMDone;
}

/* ---- Catalogue ---- */

UInt32 ParetoCatalogueBase(SInt16 kind) {
  // 0 marks an output kind the Pareto chart does not offer; callers test for it before they
  // calculate with keys.
  return kind == kOutputOrdinary ? 75000 : kind == kOutputSpecialSecond ? 25000 : kind == kQCOutputKind ? 5000 : 0;
}

OMStatus CatalogueMessage(OMMessage* msg) {
  switch (msg->code) {
    case kAnalysisHeadingCount:
    case kAnalysisEntryCount: {
      auto& m = OMArgs<OutputItemCountMessage>(msg);
      const UInt32 base = ParetoCatalogueBase(m.outputID);
      if (base == 0) return kAnalysisNotAnswered;
      const bool second = m.outputID == kOutputSpecialSecond;
      m.count = msg->code == kAnalysisHeadingCount ? (second ? 0 : 1) : (second ? 1 : 2);
      return kOMDone;
    }
    case kAnalysisHeading:
    case kAnalysisEntry: {
      auto& m = OMArgs<OutputItemMessage>(msg);
      const UInt32 base = ParetoCatalogueBase(m.outputID);
      if (base == 0) return kAnalysisNotAnswered;
      const bool second = m.outputID == kOutputSpecialSecond;
      if (msg->code == kAnalysisHeading) {
        if (second || m.index > 1) return kAnalysisNotAnswered;
        m.parentKey = 0;
        m.key = base;
        GetIndString(m.name, kParetoCatalogue, 1);
        m.selectable = 0;
        return kOMDone;
      }
      // For index 0 of the second special kind only parentKey is set; key and name stay as they
      // came.
      if (second && m.index == 0) {
        m.parentKey = 0;
        return kOMDone;
      }
      const SInt16 entry = m.index < 1 ? 1 : m.index;
      if (entry > (second ? 1 : 2)) return kAnalysisNotAnswered;
      m.parentKey = second ? 0 : base;
      m.key = base + kOutputStep * UInt32(entry);
      GetIndString(m.name, kParetoCatalogue, SInt16(entry + 1));
      m.selectable = entry == 1 ? 1 : 0;
      return kOMDone;
    }
    default: {
      auto& m = OMArgs<OutputHelpMessage>(msg);
      const UInt32 base = ParetoCatalogueBase(m.outputID);
      m.listID = 0;
      m.item = 0;
      if (base == 0 || m.key < base) return kAnalysisNotAnswered;
      // 0 is the heading, 1 the bar chart, 2 the table. Key 75100 gives 100 / 50 = 2 and help item
      // 3; the division rounds down, so 75075 counts as the bar chart. The second special kind has
      // the bar chart alone, hence its n must be 1.
      const UInt32 n = (m.key - base) / kOutputStep;
      if (n > 2 || (m.outputID == kOutputSpecialSecond && n != 1)) return kAnalysisNotAnswered;
      m.listID = kParetoHelp;
      m.item = SInt16(n + 1);
      return kOMDone;
    }
  }
}

/* 21: the framework's description, then the analysis's name. */
OMStatus DescribeVariable(OMMessage* msg) {
  OMStatus status = OMInheritMessage(msg);
  if (status != kOMDone) return status;
  auto& m = OMArgs<DescribeVariableUseMessage>(msg);
  m.extra = SSNewStringFromRes(m.store, kParetoNames, 1);
  return kOMDone;
}

// The indices follow the bytes of ParetoUsageNote: 0 and 2 are its category bytes, 1 the count, 3
// and 4 the split. The struct and these numbers must change together.
void UsageNoteFlags(SInt16 role, UInt8* flags) {
  if (role == kParetoRoleCount) flags[1] = 1;
  if (role == kRoleCategory) flags[0] = flags[2] = 1;
  if (role == kRoleSplit) flags[3] = flags[4] = 1;
}

ClassID ViewClass(SInt16 type) {
  return type == kParetoBars ? 131 : type == kParetoCurve ? 136 : kTableViewClass;
}

// The outputs and catalogue tables are null because TQCPareto answers those messages itself,
// before DispatchAnalysis is reached.
const AnalysisClassDesc kDesc = {
    .analysisCode = kParetoCode,
    .resultCode = kParetoResultCode,
    .displayCode = kParetoDisplayCode,
    .nameID = kParetoNameID,
    .privateSize = 1, /* the computed flag */
    .countRowsPerCell = 0,
    .resultsPerCell = 1,
    .displayTypeCount = 3,
    .initialStatus = kParetoNeedsCategory,
    .rolesAlike = 0,
    .itemDescriptionList = kParetoItemHelp,
    .newSettings = NewParetoSettings,
    .writeSettings = WriteSettings,
    .readSettings = ReadSettings,
    .settingsDiffer = SettingsDiffer,
    .settingsVersions = {kSettingsVersion, 0},
    .readiness = ParetoReadiness,
    .optionsDialog = RunParetoOptionsDialog,
    .changes = {.newVariables = ParetoNewVariables, .newSettings = NewSettings, .toss = Toss},
    .outputs = nullptr,
    .outputCount = 0,
    .catalogue = nullptr,
    .catalogueKindCount = 0,
    .descriptions = nullptr,
    .descriptionCount = 0,
    .resultsSize = sizeof(ParetoResults),
    .compute = ComputePareto,
    .freeResults = FreeParetoResults,
    .writeResults = WriteParetoResults,
    .readResults = ReadParetoResults,
    .resync = nullptr,
    .viewClass = ViewClass,
    .setUpVariables = nullptr,
    .variableCallback = FillParetoItem,
    .viewDisplayCallback = ParetoViewUpdate,
    .mappedVariable = nullptr,
    .mapItemNumber = 0,
};

}  // namespace

Handle NewParetoSettings(void) {
  Handle h = NiceNewHandleClear(sizeof(ParetoSettings));
  if (h == nullptr) return nullptr;
  ParetoSettings& s = *ParetoSettingsOf(h);
  s.barsShowCounts = 1;
  s.showCumulativeCurve = 1;
  s.tableCounts = 1;
  s.tableCumulativeCounts = 1;
  return h;
}

ParetoSettingsChange CompareParetoSettings(const ParetoSettings& old, const ParetoSettings& now) {
  ParetoSettingsChange c{};
  c.barsChanged = old.barsShowCounts != now.barsShowCounts;
  c.curveChanged = old.showCumulativeCurve != now.showCumulativeCurve;
  c.tableChanged = old.tableCounts != now.tableCounts || old.tablePercents != now.tablePercents ||
                   old.tableCumulativeCounts != now.tableCumulativeCounts ||
                   old.tableCumulativePercents != now.tableCumulativePercents;
  return c;
}

void MapParetoOutputs(const ParetoSettings& s, SInt16 kind, SInt16 count, Handle ids, SInt16* typeCount,
                      Handle* types) {
  *typeCount = 0;
  *types = nullptr;
  const UInt32 base = ParetoCatalogueBase(kind);
  if (count < 1 || ids == nullptr || *ids == nullptr || base == 0) return;
  // The handle's size caps the count: with a count of 5 and 12 bytes, n is 3 and nothing past the
  // block is read.
  const SInt32 n = SInt32(std::min<Size>(count, GetHandleSize(ids) / 4));
  // Room for two types of two bytes per id, because a bar chart can bring the curve with it.
  Handle out = NiceNewHandleClear(Size(n) * 2 * 2);
  if (out == nullptr) return;
  SInt16 found = 0;
  for (SInt32 i = 0; i < n; ++i) {
    const UInt32 id = reinterpret_cast<const UInt32*>(*ids)[i];
    if (id < base) continue;
    // With base 75000 and the curve on, ids 75050 and 75100 give q 1 and 2, hence bars, curve and
    // table: found is 3 and the handle shrinks from 8 bytes to 6. An id that matches no output is
    // skipped.
    const UInt32 q = (id - base) / kOutputStep;
    SInt16 type = 0;
    if (q == 1) type = kParetoBars;
    if (q == 2 && kind != kOutputSpecialSecond) type = kParetoTable;
    if (type == 0) continue;
    reinterpret_cast<SInt16*>(*out)[found++] = type;
    if (type == kParetoBars && s.showCumulativeCurve) reinterpret_cast<SInt16*>(*out)[found++] = kParetoCurve;
  }
  SetHandleSize(out, Size(found) * 2);
  *typeCount = found;
  *types = out;
}

namespace {

/* The table appended to the output types of a request that lacks it. */
void AddTableType(SInt16* count, Handle* types) {
  // MapParetoOutputs leaves null when it was given no ids, so the table may have to start a list
  // of its own.
  if (*types == nullptr) {
    *types = NiceNewHandle(Size(sizeof(SInt16)));
    if (*types == nullptr) return;
    *count = 0;
  }
  SInt16* t = reinterpret_cast<SInt16*>(**types);
  if (std::find(t, t + *count, kParetoTable) != t + *count) return;
  SetHandleSize(*types, Size(*count + 1) * Size(sizeof(SInt16)));
  // If the handle cannot grow, list and count stay as they were. Otherwise it is dereferenced anew
  // below, since t may point to the block's old place.
  if (MemError() != noErr) return;
  reinterpret_cast<SInt16*>(**types)[(*count)++] = kParetoTable;
}

/* 3: a new representation made current before anything is put in it;
   a representation that cannot be made is out of memory. */
OMStatus CreatePareto(OMCreateMessage& m) {
  return CreateAnalysisRep(m, [](ObjectID analysis, Handle rep, const AnalysisInitRecord* init) {
    return CreateParetoAnalysis(rep, analysis, init);
  });
}

}  // namespace

OMStatus CreateParetoAnalysis(Handle rep, ObjectID analysis, const AnalysisInitRecord* init) {
  const OMStatus status = InitAnalysisRep(rep, analysis, OMLookupClassName(kParetoResultCode),
                                          OMLookupClassName(kParetoDisplayCode), kDesc.privateSize,
                                          kDesc.countRowsPerCell, kDesc.resultsPerCell, kDesc.displayTypeCount, init);
  if (status != kOMDone) return status;
  Handle settings = NewParetoSettings();
  if (settings == nullptr) return memFullErr;
  RepOf(rep)->parameters = settings;
  // Set here because InitAnalysisRep is not passed a status; ParetoReadiness gives the same value
  // until a category is chosen.
  RepOf(rep)->status = kParetoNeedsCategory;
  return kOMDone;
}

OMStatus TQCPareto(OMMessage* m) {
  switch (m->code) {
    case kOMCreate: return CreatePareto(OMArgs<OMCreateMessage>(m));
    case kOMInitializeData:
      return ValidRep(m->data) ? CreateParetoAnalysis(m->data, m->target, nullptr) : kAnalysisNotAnswered;
    case kOMChangeNotice: return RenameAwareChangeNotice(OMArgs<OMChangeNoticeMessage>(m), UsageNoteFlags, nullptr);
    case kAnalysisDescribeVariable: return DescribeVariable(m);
    case kAnalysisCheckVariables: return CheckParetoVariables(m);
    case kAnalysisOutputsOfRequest: {
      auto& o = OMArgs<OutputsOfRequestMessage>(m);
      o.displayCount = 0;
      o.displayTypes = nullptr;
      if (!ValidRep(m->data) || RepOf(m->data)->parameters == nullptr) return kAnalysisNotAnswered;
      Handle settings = RepOf(m->data)->parameters;
      MapParetoOutputs(*ParetoSettingsOf(settings), o.outputID, o.count, o.outputItems, &o.displayCount,
                       &o.displayTypes);
      // The extra byte serves one request: it adds the table and is then cut off, so that the next
      // request follows its ids alone. This has to come after MapParetoOutputs, whose list it
      // extends.
      if (GetHandleSize(settings) > Size(kTableAskedByte)) {
        if (reinterpret_cast<const UInt8*>(*settings)[kTableAskedByte] != 0) AddTableType(&o.displayCount, &o.displayTypes);
        SetHandleSize(settings, Size(kTableAskedByte));
      }
      return kOMDone;
    }
    case kAnalysisChangeKind: return ParetoChangeNotice(m->data, OMArgs<ChangeKindMessage>(m));
    case kAnalysisStatusText: return ParetoStatusText(OMArgs<StatusTextMessage>(m));
    case kAnalysisOutputKindCount: return kAnalysisNotAnswered;
    case kAnalysisHeadingCount:
    case kAnalysisHeading:
    case kAnalysisEntryCount:
    case kAnalysisEntry:
    case kAnalysisOutputHelp: return CatalogueMessage(m);
    default: return DispatchAnalysis(kDesc, m);
  }
}

OMStatus TQCParetoResult(OMMessage* m) {
  switch (m->code) {
    // Only the curve messages are singled out; computing, freeing and storing the results reach
    // ComputePareto and its companions through kDesc.
    case kResultCurveRequest: return ParetoCurveRequest(m);
    case kResultCurveRelease: return ParetoCurveRelease(m);
    default: return DispatchResult(kDesc, m);
  }
}

OMStatus TQCParetoDisplay(OMMessage* m) {
  switch (m->code) {
    case kDisplayBuild: return BuildParetoDisplays(m);
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return MapParetoVarSpecs(m);
    case kDisplayDescribeItem:
      GetADItemDescription(m->data, kParetoCode, kParetoItemHelp, 1, &OMArgs<ItemDescriptionMessage>(m));
      return kOMDone;
    default: return DispatchDisplay(kDesc, m);
  }
}

}  // namespace qc
