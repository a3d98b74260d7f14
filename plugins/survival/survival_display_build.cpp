/*
** The display work both survival analyses share (survival_display_build.h).
*/
#include "plugins/survival/survival_display_build.h"

#include <algorithm>
#include <cstring>

#include "analysis_sets.h"
#include "busy_signals.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "plots.h"
#include "plugins/common/rep_access.h"
#include "plugins/survival/survival_classes.h"
#include "result_variables.h"
#include "variable_usage.h"

namespace survival {

using namespace nbplugin;

// Releases the handles and the busy signal before FailWithStatus, because that call does not come
// back and nothing after it would run. The record handle is not among those released here.
void EndBuild(SurvivalBuild& b, OMStatus status) {
  DisposeVarUsage(&b.usage);
  DisposeAndClear(&b.scratch);
  if (b.signalled) {
    SignalEnd();
    b.signalled = false;
  }
  FailWithStatus(b.fail, status);
}

void PrepareBuild(SurvivalBuild& b, ObjectID view) {
  b.usage = NewVarUsage(3);
  b.scratch = NiceNewHandleClear(3 * Size(sizeof(ADItem)));
  if (b.usage == nullptr || b.scratch == nullptr) EndBuild(b, memFullErr);
  // Copied out of the block by value, so the lines below hold no pointer into a handle that may
  // move.
  const AnalysisDisplayData dd = *reinterpret_cast<const AnalysisDisplayData*>(*b.displayData);
  b.request.displayData = b.displayData;
  b.request.view = view;
  b.request.analysis = dd.analysis;
  b.request.analysisDisplay = b.display;
  b.request.usage = b.usage;
  b.request.scratchItems = b.scratch;
}

// BuildTableOutputs calls this only once it meets a table that has to be made, so a pass that
// finds every table present sends no change message.
void AnnounceBuild(SurvivalBuild& b) {
  if (b.announced) return;
  OMImChanging(b.display, kChangeSavedOnly);
  b.announced = true;
}

void FillNewOutput(SurvivalBuild& b, ObjectID made, SInt16 type, SInt16 number, bool fillSecond, ADUpdateProc fill,
                   ADUpdateProc update) {
  const ADUpdateContext u{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
  // Usage entries count from 1. Empty entries, and variables that the display's result list does
  // not hold, are passed over; the rest are filled under the type and number the list gives them.
  for (SInt16 i = 1; i <= UsageCount(b.usage); ++i) {
    if (i == 2 && !fillSecond) continue;
    VarUsageEntry e{};
    if (!GetUsageEntry(b.usage, i, &e) || e.variable == 0) continue;
    UInt16 t = 0, n = 0, list = 0;
    if (ADIdentifyItem(b.displayData, kADResultVariables, e.variable, &t, &n, &list) != kOMDone) continue;
    const ADItem item{e.variable, SInt16(t), SInt16(n), 0};
    fill(&item, &u);
  }
  // The output itself comes last, so its update finds its variables already filled.
  const ADItem view{made, type, number, 0};
  update(&view, &u);
}

OMStatus AnswerDisplayBuild(OMMessage* msg, bool (*usable)(Handle rep), SurvivalBuild& b,
                            const std::function<OMStatus(const std::vector<SInt16>& types, ObjectID view)>& run) {
  DisplayBuildMessage& m = OMArgs<DisplayBuildMessage>(msg);
  // Cleared ahead of the checks, so a build turned away below also reports nothing added.
  m.added = 0;
  if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) return kAnalysisNotAnswered;
  if (msg->data == nullptr || m.rep == nullptr || !usable(m.rep)) return kAnalysisNotAnswered;
  // The count is held to what the handle really contains at two bytes a type: a count of 5 with a
  // 6-byte handle reads 3 types.
  const SInt32 count = SInt32(std::min<Size>(Size(m.count), GetHandleSize(m.displayTypes) / 2));
  const std::vector<SInt16> types(reinterpret_cast<const SInt16*>(*m.displayTypes),
                                  reinterpret_cast<const SInt16*>(*m.displayTypes) + count);
  b.displayData = msg->data;
  b.rep = m.rep;
  b.display = msg->target;
  b.status = m.status;
  const OMStatus status = run(types, m.view);
  // `run` reports through `b`, so it must set `added` on this same build state and not on a copy.
  if (b.added) {
    m.added = 1;
    RepOf(m.rep)->status = kAnalysisNoResults;
  }
  return status;
}

void BuildTableOutputs(SurvivalBuild& b, SInt16 type, SInt32 count, UInt32 displayOption,
                       const std::function<void(SInt16 number)>& variables, ADUpdateProc fill, ADUpdateProc update) {
  for (SInt32 k = 1; k <= count; ++k) {
    // Only gaps are filled: with `count` 3 and table 2 already listed, tables 1 and 3 are made.
    if (ADGetItemID(b.displayData, kADViewDisplays, UInt16(type), UInt16(k), nullptr, 0) != 0) continue;
    AnnounceBuild(b);
    b.request.itemType = type;
    b.request.itemNumber = SInt16(k);
    b.request.innardClass = kTableViewClass;
    b.request.existingInnard = 0;
    b.request.displayOption = displayOption;
    // Set again for each table, as the build's usage handle can have been replaced since the last
    // request. `variables` then runs before the view is created, because the view is made from
    // this request.
    b.request.usage = b.usage;
    variables(SInt16(k));
    const ObjectID made = CreateViewDisplay(&b.request);
    if (made == 0) EndBuild(b, kAnalysisNotAnswered);
    UpdateDisplayRequests(b.rep, type, 1, 1);
    FillNewOutput(b, made, type, SInt16(k), true, fill, update);
    // Set table by table, so if the third creation fails the state still tells that earlier ones
    // were made.
    b.added = true;
  }
}

void UsePlotVariables(SurvivalBuild& b, const ObjectID ids[2], const SInt16 roles[2]) {
  // The old usage goes first, and the request still holds that disposed handle until the last line
  // here points it at the new one. No view may be created in between.
  DisposeVarUsage(&b.usage);
  b.usage = NewVarUsage(2);
  if (b.usage == nullptr) EndBuild(b, memFullErr);
  for (int i = 0; i < 2; ++i) {
    const VarUsageEntry e{ids[i], roles[i], kMappedAppearance, 0};
    SetUsageEntry(b.usage, SInt16(i + 1), &e);
  }
  b.request.usage = b.usage;
}

void StoreSummaryColumns(ObjectID variable, const std::vector<SurvGroupCounts>& rows) {
  const SInt32 n = SInt32(rows.size());
  // A row takes 28 bytes, the sum of the column widths below (five of 4 and one of 8), so 10 rows
  // ask for 10 * 28 + 24 = 304.
  if (n == 0 || MinMemCheck(Size(n) * 28 + 24)) {
    ClearAGVariable(variable);
    return;
  }
  // Cleared memory matters: when a column allocation fails, the slots not reached read null and
  // the cleanup at the end skips them.
  Handle list = NiceNewHandleClear(6 * Size(sizeof(Handle)));
  if (list == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const Size widths[6] = {4, 4, 4, 8, 4, 4};
  bool ok = true;
  for (int k = 0; ok && k < 6; ++k) {
    // The column is allocated before `*list` is dereferenced, since an allocation may move the
    // list's block.
    Handle h = NiceNewHandleClear(Size(n) * widths[k]);
    ok = h != nullptr;
    if (ok) reinterpret_cast<Handle*>(*list)[k] = h;
  }
  if (ok) {
    for (SInt32 i = 0; i < n; ++i) {
      const SurvGroupCounts c = rows[size_t(i)];
      const SInt32 ints[5] = {c.usable, c.failures, c.censored, c.missing, c.invalid};
      // The integer counts go to columns 0, 1, 2, 4 and 5; column 3 is the 8-byte percentage,
      // copied separately.
      const int slots[5] = {0, 1, 2, 4, 5};
      for (int j = 0; j < 5; ++j)
        std::memcpy(*reinterpret_cast<Handle*>(*list)[slots[j]] + Size(i) * 4, &ints[j], 4);
      std::memcpy(*reinterpret_cast<Handle*>(*list)[3] + Size(i) * 8, &c.percentCensored, 8);
    }
    /* The shape first: a cleared variable keeps no shape of its own. */
    const SInt32 upper[4] = {n, 6, 0, 0};
    const SInt32 lower[4] = {1, 1, 1, 1};
    VariableShapeAddressMessage shape{};
    shape.header.target = variable;
    shape.header.code = kVarSetShapeByAddress;
    shape.dimensionCount = 2;
    shape.upper = upper;
    shape.lower = lower;
    ok = OMSendMessage(&shape.header) == kOMDone;
  }
  if (ok) {
    // After the update only the list of handles is disposed. The six columns are left alone,
    // unlike on the failure path below.
    UpdateObjectVar(variable, list, 6, 0, 0);
    DisposeHandle(list);
    return;
  }
  // Reached when a column could not be allocated or the shape was refused. Columns go before the
  // list, which holds the only references to them.
  for (int k = 0; k < 6; ++k) {
    Handle h = reinterpret_cast<Handle*>(*list)[k];
    if (h != nullptr) DisposeHandle(h);
  }
  DisposeHandle(list);
  ClearAGVariable(variable);
}

void StyleSurvivalCurve(ObjectID plot, ItemStyleAttributes style) {
  ItemStyleMessage m{};
  m.header.target = plot;
  m.header.code = kItemSetStyle;
  // Points at this function's own copy of the style, which lasts only until the function returns.
  m.style = &style;
  m.allParts = 0;
  OMSendMessage(&m.header);
  const ObjectID graph = GetDisplayObjectInnardBelongsto(plot);
  /* Hidden parts too: a graph of one curve hides its legend, which still
     remembers the curve's first look and hands it back when a second
     stratum shows the legend again. */
  Handle parts = graph == 0 ? nullptr : ComGetComponentList(graph, true);
  if (parts == nullptr) return;
  const Size n = *parts == nullptr ? 0 : GetHandleSize(parts) / Size(sizeof(ObjectID));
  for (Size i = 0; i < n; ++i) {
    const ObjectID part = reinterpret_cast<const ObjectID*>(*parts)[i];
    // The first legend found is refreshed and the search stops there; the component list is
    // disposed either way.
    if (OMIsMemberOf(part, kTLegendClass)) {
      OMSendSimpleMsg(part, kLegendRefreshStyles);
      break;
    }
  }
  DisposeHandle(parts);
}

// The call fills three results and only the usage is passed on; it starts null, so null comes back
// if the call leaves it unset.
VarUsage UsageOfDisplayAnalysis(Handle displayData) {
  const ObjectID analysis = reinterpret_cast<const AnalysisDisplayData*>(*displayData)->analysis;
  Handle parameters = nullptr;
  VarUsage usage = nullptr;
  SubsetInfoHandle subsets = nullptr;
  GetAnalysisInfo(analysis, &parameters, &usage, &subsets);
  return usage;
}

// Must hold before ForEachDisposedOutput is called, which dereferences the enquirer without
// checking it.
bool DisplayHearsNotice(const OMChangeNoticeMessage& m) {
  Handle data = m.header.data;
  return data != nullptr && *data != nullptr && m.enquirer != nullptr && IsAChangeEnquirer(m.enquirer);
}

void ForEachDisposedOutput(OMChangeNoticeMessage& m, const std::function<void(UInt16 type, UInt16 list)>& visit) {
  Handle data = m.header.data;
  const Size room = (GetHandleSize(m.enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  // The header's second word gives the number of notes, capped by how many fit in the handle: 10
  // claimed with room for 4 reads 4.
  const UInt32 count = std::min<UInt32>(reinterpret_cast<const UInt32*>(*m.enquirer)[1], UInt32(room));
  for (UInt32 i = 0; i < count; ++i) {
    ChangeNote note;
    // Each note is copied out through a fresh dereference, because the removal and `visit` may
    // move the block between passes.
    std::memcpy(&note, *m.enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
    if (note.kind != SInt32(kChangeDisposed)) continue;
    UInt16 type = 0, number = 0, list = 0;
    // Type and list are looked up while the object is still listed; after the removal below they
    // could not be found for `visit`.
    if (ADIdentifyItem(data, kADAllLists, note.object, &type, &number, &list) != kOMDone ||
        (list != kADCalculatedVariables && list != kADViewDisplays))
      continue;
    const ADItem pattern{note.object, SInt16(type), SInt16(number), 0};
    ADRemoveItems(data, SInt16(list), &pattern, kADMatchObject, 0);
    visit(type, list);
  }
}

}  // namespace survival
