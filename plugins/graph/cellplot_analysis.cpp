/*
** TCellPlotComp and TCellPlotCompResult: the cell plot's settings and their
** stored form, the options dialog, its catalogue and outputs, its answers
** to new variables and settings, and the result's resync of the optional
** legend and error variables. The shared protocol is the skeleton's.
**
** Change records: kind 2 five flags (split presence changed, split now,
** "one variable with groups" changed, group count changed, split count
** changed), kind 3 three (sums, error kind, error values to recompute).
** The cell statistics do not depend on the settings, so new settings only
** redraw.
*/
#include <cstring>

#include "analysis_support.h"
#include "hints.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/rep_access.h"
#include "plugins/graph/graph_cellplot.h"
#include "plugins/graph/graph_shared.h"
#include "result_variables.h"
#include "variable_usage.h"

namespace graph_cellplot {

using namespace nbplugin;

namespace {

constexpr AnalysisStatus kStatusNoVariable = 425;
constexpr SInt16 kDisplayRequestSlots = 3;
constexpr UInt32 kReservedSettingsBytes = 16;
// The dialog shows a confidence level as a percentage while the settings keep a fraction, so 95 on
// screen is 0.95 in storage.
constexpr double kPercent = 100;

CellPlotSettings* CellMutableSettings(Handle h) { return reinterpret_cast<CellPlotSettings*>(*h); }

// The bar values are tested with less-than and greater-than, so a NaN on either side counts as no
// difference.
Boolean CellSettingsDiffer(Handle a, Handle b) {
  const CellPlotSettings x = *CellSettingsOf(a), y = *CellSettingsOf(b);
  return x.showSums != y.showSums || x.errorBarKind != y.errorBarKind || x.errorBarValue < y.errorBarValue ||
         x.errorBarValue > y.errorBarValue;
}

// One variable in the values role is enough to run, and 0 means ready. Grouping and split
// variables are optional, so they are not looked at here.
AnalysisStatus CellReadiness(Handle rep) {
  return CountUsage(RepOf(rep)->usage, kRoleValues) > 0 ? 0 : kStatusNoVariable;
}

/* ---- Options dialog ---- */

enum : SInt16 {
  // The three edit fields lie exactly three items after their radio buttons: 7 to 10, 8 to 11, 9
  // to 12. CellEditOfRadio and the item - 3 expressions below depend on that spacing, so the two
  // groups must be renumbered together.
  kItemOK = 1,
  kItemMeans = 4,
  kItemSums = 5,
  kItemErrorBars = 6,
  kItemSe = 7,
  kItemSd = 8,
  kItemCi = 9,
  kItemSeValue = 10,
  kItemSdValue = 11,
  kItemCiLevel = 12,
};

double CellDefaultOf(SInt16 editItem) { return editItem == kItemCiLevel ? 95.0 : 1.0; }
SInt16 CellEditOfRadio(SInt16 radio) { return SInt16(radio + 3); }
// Kinds other than kErrorSd and kErrorT, kErrorNone included, fall to the first radio button, so
// the group has a button set even while error bars are off.
SInt16 CellRadioOfKind(SInt32 kind) { return kind == kErrorSd ? kItemSd : kind == kErrorT ? kItemCi : kItemSe; }

struct DialogState {
  CellPlotSettings* settings;
};

// Fills the dialog from the settings copy and turns a stored level into a percentage in that same
// copy, 0.95 into 95. Until CellDialogClosing, errorBarValue is therefore in screen units. Closing
// with OK divides it back; a close without OK leaves it unconverted.
void CellDialogOpening(ObjectID dialog, void* context) {
  CellPlotSettings& s = *static_cast<DialogState*>(context)->settings;
  DlgSetRadioButton(dialog, s.showSums ? kItemSums : kItemMeans);
  const SInt16 radio = CellRadioOfKind(s.errorBarKind);
  DlgSetRadioButton(dialog, radio);
  DlgSetCheckBox(dialog, kItemErrorBars, s.errorBarKind >= kErrorSd && s.errorBarKind <= kErrorT ? 1 : 0);
  if (s.errorBarKind == kErrorT) s.errorBarValue *= kPercent;
  for (SInt16 edit : {kItemSeValue, kItemSdValue, kItemCiLevel}) {
    // Just the field of the active kind shows the stored value, and the others start at their
    // defaults. With kErrorT at 0.95 the fields read 1, 1 and 95.
    const bool current = s.errorBarKind != kErrorNone && edit == CellEditOfRadio(radio);
    SetUserEnteredDouble(dialog, edit, current ? s.errorBarValue : CellDefaultOf(edit));
  }
  DlgSelectEditText(dialog, s.errorBarKind == kErrorNone ? SInt16(kItemSeValue) : CellEditOfRadio(radio));
}

void CellDialogItemHit(ObjectID dialog, SInt16 item, void* context) {
  CellPlotSettings& s = *static_cast<DialogState*>(context)->settings;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  // A hit in an edit field also turns on its radio button, so typing a value picks the kind.
  if (item >= kItemSeValue && item <= kItemCiLevel) {
    if (!DlgGetRadioButton(state, SInt16(item - 3))) DlgSetRadioButton(dialog, SInt16(item - 3));
    return;
  }
  if (item < kItemSe || item > kItemCi) return;
  const SInt16 edit = CellEditOfRadio(item);
  DlgSelectEditText(dialog, edit);
  double v = 0;
  // The newly chosen field supplies the working value, or its default if the text does not read as
  // a number, so the former kind's value is not carried over.
  s.errorBarValue = GetUserEnteredDouble(dialog, edit, &v) ? v : CellDefaultOf(edit);
}

// Returns 1 to accept the field and 0 to refuse it. Text is tested only if the user changed it and
// its radio button is on, so a bad entry in an unused field blocks nothing; CellDialogClosing does
// not read such fields.
UInt8 CellDialogValidate(ObjectID dialog, SInt16 item, void*) {
  if (item < kItemSeValue || item > kItemCiLevel) return 1;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (!GetUserChangedText(state, item) || !DlgGetRadioButton(state, SInt16(item - 3))) return 1;
  double v = 0;
  const bool read = GetUserEnteredDouble(dialog, item, &v);
  // The form !(v > 0) refuses a NaN along with zero and negatives. A level must also stay below
  // 100: 99.9 passes, 100 does not.
  const bool bad = !read || !(v > 0) || (item == kItemCiLevel && v >= kPercent);
  if (!bad) return 1;
  /* Statuses 500-502: items 1-3 of the status texts. */
  Str255 hint;
  GetIndString(hint, kCellShell.statusTexts, SInt16(item - kItemSeValue + 1));
  // hint is a Pascal string: its first byte is the length and the text follows.
  DisplayErrorHint(hint[0], hint + 1);
  return 0;
}

void CellDialogClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kItemOK) return;
  CellPlotSettings& s = *static_cast<DialogState*>(context)->settings;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  s.showSums = DlgGetRadioButton(state, kItemSums) ? 1 : 0;
  // Sums carry no error bars, so choosing them clears the kind and value even if the check box is
  // on.
  if (!DlgGetCheckBox(state, kItemErrorBars) || s.showSums) {
    s.errorBarKind = kErrorNone;
    s.errorBarValue = 0;
    return;
  }
  const SInt16 radio = GetGroupsSetButton(state, kItemSe);
  if (radio < kItemSe || radio > kItemCi) {
    s.errorBarKind = kErrorNone;
    s.errorBarValue = 0;
    return;
  }
  s.errorBarKind = radio == kItemSe ? kErrorSe : radio == kItemSd ? kErrorSd : kErrorT;
  const SInt16 edit = CellEditOfRadio(radio);
  double v = s.errorBarValue;
  if (!GetUserModifiedDouble(dialog, edit, &v) && v == s.errorBarValue) v = s.errorBarValue;
  // Validation skips unchanged text, so the number is tested again before it is stored. A level of
  // 120 would give way to the default 95 and be stored as 0.95.
  if (!(v > 0) || (s.errorBarKind == kErrorT && v >= kPercent)) v = CellDefaultOf(edit);
  s.errorBarValue = s.errorBarKind == kErrorT ? v / kPercent : v;
}

Boolean CellOptionsDialog(Handle, Handle copy) {
  // state keeps a raw pointer into the copy while the dialog runs, so the handle must stay locked
  // until RunOptionsDialog returns.
  HLock(copy);
  DialogState state{CellMutableSettings(copy)};
  const DialogRoutines routines{CellDialogOpening, CellDialogItemHit, CellDialogClosing, CellDialogValidate, &state};
  Boolean accepted = false;
  const OMStatus status = RunOptionsDialog(kCellShell.optionsDialog, routines, &accepted);
  HUnlock(copy);
  return status == kOMDone && accepted;
}

/* ---- Changes (1021) ---- */

template <class Proc>
void ForEachResult(Handle rep, Proc proc) {
  // The count is raised to at least 1, so the first entry is visited even when resultCount is 0.
  // Callers therefore test the ids they receive for 0.
  const SInt32 n = RepOf(rep)->resultCount < 1 ? 1 : RepOf(rep)->resultCount;
  for (SInt32 i = 0; i < n; ++i) {
    // The entry is copied and the handle dereferenced again on each pass, because proc may move
    // memory.
    const AnalysisResultEntry e = AnalysisRepResults(RepOf(rep))[i];
    proc(e.result, e.display);
  }
}

// Works out the role counts before and after the change and reduces them to five flags. These go
// two ways: a heap copy travels with the message as change data, and the local array is handed to
// the results for ResyncCellResult.
OMStatus CellNewVariables(Handle rep, ChangeKindMessage& m) {
  VarUsage now = RepOf(rep)->usage;
  VarUsage next = m.argument == nullptr ? nullptr : m.argument->value;
  const UInt8 replace = m.argument == nullptr ? 0 : m.argument->replace;
  const SInt16 s0 = CountUsage(now, kRoleSplitBy), g0 = CountUsage(now, kRoleGroups), v0 = CountUsage(now, kRoleValues);
  const SInt16 s1 = GetNewUsageCount(now, next, replace, kRoleSplitBy);
  const SInt16 g1 = GetNewUsageCount(now, next, replace, kRoleGroups);
  const SInt16 v1 = GetNewUsageCount(now, next, replace, kRoleValues);
  UInt8 flags[5] = {};
  flags[0] = (s0 > 0) != (s1 > 0);
  flags[1] = s1 > 0;
  // Going from one to two variables in a grouped plot sets this flag although the group count is
  // unchanged. Without groups the same step sets no flag at all, and no change data is made.
  flags[2] = (v0 == 1 && g0 >= 1) != (v1 == 1 && g1 >= 1);
  flags[3] = g0 != g1;
  flags[4] = s0 != s1;
  // flags[0] needs no test here: if split presence changed, the split count changed too, so
  // flags[4] is set.
  if (flags[4] || flags[3] || flags[2]) {
    Ptr copy = NiceNewPtrClear(sizeof flags);
    if (copy == nullptr) return memFullErr;
    std::memcpy(copy, flags, sizeof flags);
    m.changeData = copy;
    m.updateOutputs = 1;
  }
  // The results receive the address of the local array, so it must be used before this function
  // returns. ResyncCellResult reads it at once and keeps no pointer to it.
  if (flags[0])
    ForEachResult(rep, [&](ObjectID result, ObjectID) {
      if (result != 0) SyncResultForNewVars(result, rep, reinterpret_cast<uintptr_t>(flags));
    });
  return kOMDone;
}

OMStatus CellNewSettings(Handle rep, ChangeKindMessage& m) {
  Handle next = m.argument == nullptr ? nullptr : m.argument->value;
  Handle current = RepOf(rep)->parameters;
  if (next == nullptr || current == nullptr) return kOMDone;
  const CellPlotSettings o = *CellSettingsOf(current), n = *CellSettingsOf(next);
  UInt8 flags[3] = {};
  flags[0] = o.showSums != n.showSums;
  flags[1] = o.errorBarKind != n.errorBarKind;
  // A new kind needs error values unless it is kErrorNone; an unchanged kind needs them only if
  // its value moved. Going from kErrorSe 1 to kErrorSe 2 gives flags 0, 0, 1, and from kErrorSe to
  // kErrorNone gives 0, 1, 0.
  flags[2] = flags[1] ? n.errorBarKind != kErrorNone
                      : n.errorBarKind != kErrorNone && o.errorBarValue != n.errorBarValue;
  m.recalculate = 0;
  if (flags[0] || flags[1] || flags[2]) {
    Ptr copy = NiceNewPtrClear(sizeof flags);
    if (copy == nullptr) return memFullErr;
    std::memcpy(copy, flags, sizeof flags);
    m.changeData = copy;
    m.updateOutputs = 1;
  }
  // Only a change of kind can add or remove the error variable. In that case flags[2] says whether
  // the new kind has error bars, which is how ResyncCellResult reads it.
  if (flags[1])
    ForEachResult(rep, [&](ObjectID result, ObjectID) {
      if (result != 0) SyncResultForNewPars(result, rep, reinterpret_cast<uintptr_t>(flags));
    });
  return kOMDone;
}

OMStatus CellToss(Handle rep, ChangeKindMessage&) {
  ForEachResult(rep, [&](ObjectID, ObjectID display) {
    if (display != 0) DisposeOneADItem(display, kItemLegend, 1, kADResultVariables);
  });
  return kOMDone;
}

/* ---- Outputs and catalogue ---- */

constexpr SInt16 kNames = 15202;
constexpr SInt16 kDescriptionsList = 15204;

// The three output kinds offer the same three types at the same offsets, 50 for points, 100 for
// lines and 150 for bars, above the bases 52000, 4000 and 8000.
const OutputMapping kOutputs[] = {
    {kOutputOrdinary, 52050, kTypePoints},     {kOutputOrdinary, 52100, kTypeLines},
    {kOutputOrdinary, 52150, kTypeBars},       {kOutputSpecialSecond, 4050, kTypePoints},
    {kOutputSpecialSecond, 4100, kTypeLines},  {kOutputSpecialSecond, 4150, kTypeBars},
    {kOutputSpecialFirst, 8050, kTypePoints},  {kOutputSpecialFirst, 8100, kTypeLines},
    {kOutputSpecialFirst, 8150, kTypeBars},
};
const CatalogueEntry kOrdinaryGroups[] = {{0, 52000, kNames, 1, 0}};
// The first number of these entries repeats the id of the group entry above, 52000, and must
// change with it.
const CatalogueEntry kOrdinaryOutputs[] = {
    {52000, 52050, kNames, 2, 0}, {52000, 52100, kNames, 3, 1}, {52000, 52150, kNames, 4, 0}};
const CatalogueEntry kSecondGroups[] = {{0, 4000, kNames, 1, 0}};
const CatalogueEntry kSecondOutputs[] = {{4000, 4050, kNames, 2, 0}, {4000, 4100, kNames, 3, 1}, {4000, 4150, kNames, 4, 0}};
const CatalogueEntry kFirstOutputs[] = {{0, 8100, kNames, 5, 0}};
// The counts beside the arrays are written by hand, so an entry added to an array above also needs
// its count raised here.
const CatalogueKind kCatalogue[] = {
    {kOutputOrdinary, 1, kOrdinaryGroups, 3, kOrdinaryOutputs},
    {kOutputSpecialFirst, 0, nullptr, 1, kFirstOutputs},
    {kOutputSpecialSecond, 1, kSecondGroups, 3, kSecondOutputs},
};
// The three kinds share the same four description texts, numbered 1 to 4 in the order base,
// points, lines, bars.
const OutputDescription kDescriptions[] = {
    {kOutputOrdinary, 52000, kDescriptionsList, 1},     {kOutputOrdinary, 52050, kDescriptionsList, 2},
    {kOutputOrdinary, 52100, kDescriptionsList, 3},     {kOutputOrdinary, 52150, kDescriptionsList, 4},
    {kOutputSpecialFirst, 8000, kDescriptionsList, 1},  {kOutputSpecialFirst, 8050, kDescriptionsList, 2},
    {kOutputSpecialFirst, 8100, kDescriptionsList, 3},  {kOutputSpecialFirst, 8150, kDescriptionsList, 4},
    {kOutputSpecialSecond, 4000, kDescriptionsList, 1}, {kOutputSpecialSecond, 4050, kDescriptionsList, 2},
    {kOutputSpecialSecond, 4100, kDescriptionsList, 3}, {kOutputSpecialSecond, 4150, kDescriptionsList, 4},
};

}  // namespace

/* ---- Settings ---- */

Handle NewCellSettings() { return NiceNewHandleClear(sizeof(CellPlotSettings)); }

// The record takes 30 bytes: two single bytes, a 4-byte kind, an 8-byte value and 16 reserved
// zeros. ReadCellSettings consumes the fields in this order, so both must change together.
void WriteCellSettings(BlockWriter& w, Handle settings) {
  if (settings == nullptr || *settings == nullptr) FailWithStatus(w.Context(), nilHandleErr);
  const CellPlotSettings s = *CellSettingsOf(settings);
  w.U8(s.showSums);
  w.U8(0);
  w.I32(s.errorBarKind);
  w.F64(s.errorBarValue);
  const UInt8 zero[kReservedSettingsBytes] = {};
  w.Bytes(zero, kReservedSettingsBytes);
}

Handle ReadCellSettings(BlockReader& r, UInt32) {
  CellPlotSettings s{};
  s.showSums = r.U8();
  r.U8();
  s.errorBarKind = r.I32();
  s.errorBarValue = r.F64();
  UInt8 reserved[kReservedSettingsBytes];
  r.Bytes(reserved, kReservedSettingsBytes);
  // The stored kind is later used to choose buttons and formulas, so values outside the known
  // range are rejected before a handle is made.
  r.Require(s.showSums <= 1 && s.errorBarKind >= kErrorNone && s.errorBarKind <= kErrorT);
  Handle h = NewCellSettings();
  // A failed allocation is passed on to the caller as a null handle.
  if (h != nullptr) *CellMutableSettings(h) = s;
  return h;
}

/* ---- Result: the legend and error variables follow the analysis ---- */

OMStatus ResyncCellResult(Handle resultData, UInt32 kind, uintptr_t argument, Handle) {
  // The meaning and length of the flags depend on kind: five bytes from CellNewVariables, three
  // from CellNewSettings. They must not be indexed before kind has been tested.
  if (argument == 0) return kOMDone;
  const UInt8* flags = reinterpret_cast<const UInt8*>(argument);
  const ObjectID display = reinterpret_cast<const AnalysisResultData*>(*resultData)->display;
  if (display == 0) return kOMDone;
  Handle data = OMGetObjectData(display);
  if (data == nullptr) return kOMDone;
  SInt16 itemType = 0;
  bool wanted = false;
  if (kind == kUpdateNewVariables && flags[0]) {
    itemType = kItemLegend;
    wanted = flags[1] != 0;
  } else if (kind == kUpdateNewParameters && flags[1]) {
    itemType = kItemErrors;
    wanted = flags[2] != 0;
  } else {
    return kOMDone;
  }
  // Looking for the item first makes the call repeatable: a present variable is not made twice,
  // and an absent one is not disposed of.
  const ObjectID existing = ADGetItemID(data, kADResultVariables, UInt16(itemType), 1, nullptr, 0);
  if (!wanted) {
    if (existing != 0) DisposeOneADItem(display, UInt16(itemType), 1, kADResultVariables);
    return kOMDone;
  }
  if (existing != 0) return kOMDone;
  if (MakeCellVariable(display, itemType) == 0) return memFullErr;
  return kOMDone;
}

// A const object at namespace scope is local to its file unless declared extern, hence the
// keyword. The one private byte asked for is the one ComputeCellPlot sets to 1 once it has
// results.
extern const AnalysisClassDesc kCellPlotDesc = {
    .analysisCode = kCellShell.analysisCode,
    .resultCode = kCellShell.resultCode,
    .displayCode = kCellShell.displayCode,
    .nameID = kCellShell.nameID,
    .privateSize = 1,
    .countRowsPerCell = 0,
    .resultsPerCell = 0,
    .displayTypeCount = kDisplayRequestSlots,
    .initialStatus = kStatusNoVariable,
    .rolesAlike = 0,
    .itemDescriptionList = kCellShell.itemDescriptions,
    .newSettings = NewCellSettings,
    .writeSettings = WriteCellSettings,
    .readSettings = ReadCellSettings,
    .settingsDiffer = CellSettingsDiffer,
    .settingsVersions = {kCellSettingsVersion, 0},
    .readiness = CellReadiness,
    .optionsDialog = CellOptionsDialog,
    .changes = {.newVariables = CellNewVariables, .newSettings = CellNewSettings, .toss = CellToss},
    .outputs = kOutputs,
    .outputCount = SInt32(sizeof kOutputs / sizeof kOutputs[0]),
    .catalogue = kCatalogue,
    .catalogueKindCount = SInt32(sizeof kCatalogue / sizeof kCatalogue[0]),
    .descriptions = kDescriptions,
    .descriptionCount = SInt32(sizeof kDescriptions / sizeof kDescriptions[0]),
    .resultsSize = sizeof(CellPlotResults),
    .compute = ComputeCellPlot,
    .freeResults = FreeCellResults,
    .writeResults = WriteCellResults,
    .readResults = ReadCellResults,
    .resync = ResyncCellResult,
    .viewClass = CellViewClass,
    .setUpVariables = nullptr,
    .variableCallback = CellVariableCallback,
    .viewDisplayCallback = CellPlotCallback,
    .mappedVariable = nullptr,
    .mapItemNumber = 0,
};

OMStatus TCellPlotComp(OMMessage* m) {
  switch (m->code) {
    // Change data from this class is a flat block of flags with no handles inside, so freeing the
    // block alone is enough.
    case kAnalysisFreeChangeData: return graph::FreePlainChangeData(OMArgs<FreeChangeDataMessage>(m));
    default: return DispatchAnalysis(kCellPlotDesc, m);
  }
}

OMStatus TCellPlotCompResult(OMMessage* m) { return DispatchResult(kCellPlotDesc, m); }

}  // namespace graph_cellplot
