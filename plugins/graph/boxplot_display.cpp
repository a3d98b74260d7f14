/*
** TBoxPlotCompDisplay: one cell box plot (view class 127) fed by three
** result variables of list 1: "Box Plot Var" (1), an object variable whose
** members hold each cell's statistics and outliers, "Box Plot Labels" (2),
** one label per box, and with split variables "Box Plot Legend" (3), one
** label per split group. The members are listed by split group, then
** variable, then grouping cell, the order in which the plot draws them.
*/
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_types.h"
#include "graphs.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/signalled_exit.h"
#include "plugins/common/string_variables.h"
#include "plugins/graph/graph_boxplot.h"
#include "plugins/graph/graph_shared.h"
#include "result_variables.h"
#include "string_store.h"
#include "variable_usage.h"
#include "variables.h"

namespace graph_boxplot {

using namespace nbplugin;

namespace {

// Data types passed to CreateResultVariable: object data for the variable that lists the members,
// text for labels and legend, values for the members themselves.
constexpr UInt32 kObjectData = 12, kTextData = 5, kValueData = 3;
constexpr UInt32 kMappedAppearance = 4;
constexpr UInt32 kGatherCellsOption = 1;
constexpr OMStatus kBuildStopped = 5;
constexpr SInt16 kUsageTexts = 7705;
constexpr SInt16 kUsageSplitBefore = 7, kUsageNoSplit = 10;
constexpr AnalysisStatus kNoResultsNote = 416;
enum : SInt16 { kTitleItem = 1, kTitleGroupsItem = 2, kYLabelItem = 3 };
// Positions in the kBoxVariableNames string list. The first three name result variables; the
// fourth is shared by every member.
enum : SInt16 { kNameValues = 1, kNameLabels = 2, kNameLegend = 3, kNameMember = 4 };

// Nil when the context has no rep or the rep holds no results at the moment. The fill routines
// treat nil as "no results" and clear the variable or leave it alone, so no caller has to test the
// rep again.
Handle Lent(const ADUpdateContext* u) { return u->rep == nullptr ? nullptr : RepOf(u->rep)->lentResults; }
VarUsage UsageOf(Handle rep) { return rep == nullptr ? nullptr : RepOf(rep)->usage; }

/* The variable's members (913): a copy of its id list, nil without one
   (the variable keeps its own handle). */
Handle MemberList(ObjectID variable) {
  VariableDataMessage m{};
  m.header.target = variable;
  m.header.code = kVarGetData;
  if (OMSendMessage(&m.header) != kOMDone || m.data == nullptr || *m.data == nullptr) return nullptr;
  // The handle in the message is the variable's own, so only the duplicate leaves this routine and
  // the caller must dispose it. A failed duplication gives nil, which callers can't tell from a
  // variable without members.
  Handle copy = m.data;
  return NiceHandToHand(m.data, &copy) == noErr ? copy : nullptr;
}

/* ---- The variables ---- */

void FillValues(ObjectID variable, Handle rep, Handle results) {
  if (results == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  // The header is copied by value, so its counts stay usable below even if a later call moves the
  // block behind the results handle.
  const BoxPlotResults head = *BoxResultsOf(results);
  /* Shape: split groups, variables, then the levels of each grouping
     variable. */
  std::vector<SInt32> upper{std::max<SInt32>(head.subsetCount, 1), head.varCount};
  // Two split groups, three variables and one grouping variable of four levels give the upper
  // bounds {2, 3, 4}, thus 24 members. The loop stops at the entries the handle really holds, even
  // if variableCount says more. Each bound is at least 1, so a level count of zero can't empty the
  // whole shape.
  if (head.groupInfo != nullptr) {
    const SubsetInfo& info = *reinterpret_cast<const SubsetInfo*>(*head.groupInfo);
    const Size held = info.entries == nullptr ? 0 : GetHandleSize(info.entries) / Size(sizeof(SubsetEntry));
    for (SInt16 i = 0; i < info.variableCount && Size(i) < held; ++i)
      upper.push_back(std::max<SInt32>(reinterpret_cast<const SubsetEntry*>(*info.entries)[i].levelCount, 1));
  }
  // Every dimension counts from 1. Both vectors must outlive the message below, which carries only
  // their addresses.
  std::vector<SInt32> lower(upper.size(), 1);
  VariableShapeAddressMessage shape{};
  shape.header.target = variable;
  shape.header.code = kVarSetShapeByAddress;
  shape.dimensionCount = SInt16(upper.size());
  shape.upper = upper.data();
  shape.lower = lower.data();
  OMSendMessage(&shape.header);
  (void)rep;
  const SInt32 cells = head.cellCount;
  if (cells < 1) {
    ClearAGVariable(variable);
    return;
  }
  // A temporary list of the cells' statistics handles in drawing order. Cleared memory means that
  // a slot the loops don't reach reads as nil.
  Handle handles = NiceNewHandleClear(Size(cells) * Size(sizeof(Handle)));
  if (handles == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  // The results number their cells with the variable running fastest, the members with the
  // grouping cell running fastest, so the list is a reordering. With one split group, two
  // variables and three grouping cells, c takes the values 1, 3, 5, 2, 4, 6.
  SInt32 k = 0;
  for (SInt32 s = 1; s <= std::max<SInt16>(head.subsetCount, 1) && k < cells; ++s)
    for (SInt32 v = 1; v <= head.varCount; ++v)
      for (SInt32 g = 1; g <= head.groupCount && k < cells; ++g) {
        const SInt32 c = ((s - 1) * head.groupCount + (g - 1)) * head.varCount + v;
        reinterpret_cast<Handle*>(*handles)[k++] = c <= cells ? BoxCellOf(results, c)->boxStats : nullptr;
      }
  UpdateObjectVar(variable, handles, SInt16(cells), 1, 0);
  // Only the list goes. The boxStats handles in it still belong to the cells and are freed by
  // FreeBoxPlotResults.
  DisposeHandle(handles);
}

// Writes one label per box, in one of three forms that depend on how many variables and grouping
// cells there are. Without results the labels are cleared only after a calculation; for other
// kinds of change the present labels stay.
void BoxFillLabels(ObjectID variable, Handle rep, Handle results, UInt32 kind) {
  if (results == nullptr) {
    if (kind == kUpdateAfterCalculation) ClearAGVariable(variable);
    return;
  }
  VarUsage usage = UsageOf(rep);
  SubsetInfoHandle groups = BoxResultsOf(results)->groupInfo;
  const SInt16 vars = CountUsage(usage, kRoleContinuous);
  const SInt32 groupCells = groups == nullptr ? 0 : reinterpret_cast<const SubsetInfo*>(*groups)->cellCount;
  // With several variables a label needs both names, so the variable and the grouping cell are
  // joined by a colon and a space. The separator is a Pascal string, hence the leading length of
  // 2.
  if (vars > 1) {
    const unsigned char separator[] = "\002: ";
    FillHeaderWithVarNCellNames(variable, usage, groups, kRoleContinuous, separator, 0, 0);
  } else if (groupCells < 2) {
    // One variable and fewer than two grouping cells make a single box per split group, and the
    // variable's name is enough to label it.
    Str255 name;
    GetVarNameForNthUsage(kRoleContinuous, 1, usage, name);
    FillStringVariable(variable, {PascalText(name)});
  } else {
    const unsigned char none[] = "\000";
    // With one variable and several grouping cells, no usage is passed. BoxSetYLabel shows the
    // variable's name on the axis in this case.
    FillHeaderWithVarNCellNames(variable, nullptr, groups, kRoleContinuous, none, 0, 0);
  }
}

// Writes one text per split group. The number of texts comes from the results, except on a rename,
// where it comes from the variable's present shape.
void BoxFillLegend(ObjectID variable, Handle rep, Handle results, UInt32 kind) {
  SInt32 n = 0;
  if (kind == kUpdateCosmetic) {
    VariableShapeMessage m{};
    m.header.target = variable;
    m.header.code = kVarGetShape;
    // A rename changes texts but not the number of groups, so the first dimension already stored
    // is enough and results aren't needed. If the shape can't be read, n stays 0 and the legend is
    // cleared below.
    if (OMSendMessage(&m.header) == kOMDone) n = m.upper[0];
  } else {
    n = results == nullptr ? 0 : BoxResultsOf(results)->subsetCount;
  }
  SubsetInfoHandle split = rep == nullptr ? nullptr : RepOf(rep)->subsetInfo;
  // Several groups can't be named without the split information, so the legend is cleared. A
  // single group without it passes and gets the fixed text for "no split".
  if (n <= 0 || (n > 1 && split == nullptr)) {
    ClearAGVariable(variable);
    return;
  }
  std::vector<std::string> texts;
  for (SInt32 i = 1; i <= n; ++i) {
    if (split == nullptr) {
      texts.push_back(ListItemText(kUsageTexts, kUsageNoSplit));
      continue;
    }
    Str255 name;
    GetCellName(split, i, 1, name);
    texts.push_back(PascalText(name));
  }
  FillStringVariable(variable, texts);
}

// Decides whether a change of the given kind touches this result variable. Kinds not listed leave
// it untouched, and BoxVariableCallback then does nothing.
bool VariableRefreshed(SInt16 type, const ADUpdateContext* u) {
  switch (u->changeKind) {
    case kUpdateCosmetic: {
      /* The framework's change notice names no role: every name may have
         changed. */
      if (u->privateData == 0) return type != kBoxValuesItem;
      const BoxRenameFlags f = *reinterpret_cast<const BoxRenameFlags*>(u->privateData);
      // Labels are built from variable and grouping names, the legend from split names. The box
      // values hold no names, so they are never rewritten for a rename.
      if (type == kBoxLabelsItem) return f.continuous || f.grouping;
      return type == kBoxLegendItem && f.split;
    }
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateAfterCalculation: {
      // Without private data in the context the variable is refreshed unconditionally. Otherwise
      // the result object is looked up, and a result that can't be reached also counts as a reason
      // to refresh.
      if (u->privateData == 0) return true;
      Handle data = u->displayData;
      const ObjectID result = data == nullptr ? 0 : reinterpret_cast<const AnalysisDisplayData*>(*data)->result;
      Handle resultData = result == 0 ? nullptr : OMGetObjectData(result);
      if (resultData == nullptr) return true;
      Handle priv = reinterpret_cast<const AnalysisResultData*>(*resultData)->privateData;
      // The first byte of the result's private data decides: zero, or no private data at all,
      // keeps the variable as it is.
      return priv != nullptr && *priv != nullptr && (*priv)[0] != 0;
    }
    default: return false;
  }
}

/* ---- The plot ---- */

bool TitleWanted(const ADUpdateContext* u) {
  // The title names the grouping and split variables, so it is rebuilt when one of those is
  // renamed or their number changes. A cosmetic change without flags may concern any name and also
  // counts.
  bool yes = false;
  switch (u->changeKind) {
    case kUpdateBuild:
    case kUpdateResynchronise:
    case kUpdateRefresh: yes = true; break;
    case kUpdateCosmetic:
      yes = u->privateData == 0;
      if (u->privateData != 0) {
        const BoxRenameFlags f = *reinterpret_cast<const BoxRenameFlags*>(u->privateData);
        yes = f.grouping || f.split;
      }
      break;
    case kUpdateNewVariables:
      if (u->privateData != 0) {
        const BoxVarChange c = *reinterpret_cast<const BoxVarChange*>(u->privateData);
        yes = c.groupCountChanged || c.splitCountChanged;
      }
      break;
    case kUpdateNewParameters:
    case kUpdateAfterCalculation:
    // These kinds leave at once and skip the catenation question below, which the remaining kinds
    // still ask even when yes is false.
    case kUpdateNumberFormat: return false;
    default: break;
  }
  return yes || ADNeedToUpdateTitleCatenation(SInt32(u->changeKind));
}

// Builds the title in pieces: the fixed text, then the grouping variables' names, then the split
// variables' names, each part added only if its role is in use.
void BoxSetTitle(ObjectID plot, VarUsage usage) {
  std::string title = ListItemText(kBoxTitles, kTitleItem);
  if (CountUsage(usage, kRoleNominal) > 0) {
    Str255 names;
    GetVarNameListForUsage(kRoleNominal, usage, names);
    title += ListItemText(kBoxTitles, kTitleGroupsItem) + PascalText(names);
  }
  if (CountUsage(usage, kRoleSplit) > 0) {
    Str255 names;
    GetVarNameListForUsage(kRoleSplit, usage, names);
    title += ListItemText(kUsageTexts, kUsageSplitBefore) + PascalText(names);
  }
  Str255 p;
  CopyToPascal(title, p);
  // The size passed counts the length byte as well, hence the + 1. The catenation is built only
  // after the title was stored, since it works on the plot that carries it.
  if (ParameterAddValue(plot, graph::kTitleKey, 1, UInt32(p[0]) + 1, p) == kOMDone) ADBuildTitleCatenation(usage, plot);
}

void BoxSetYLabel(ObjectID plot, VarUsage usage) {
  Str255 label;
  // The axis carries the variable's name only if there is exactly one variable and the boxes are
  // labelled by grouping. In the other cases BoxFillLabels can put variable names on the boxes,
  // and the axis takes the fixed text.
  if (CountUsage(usage, kRoleContinuous) == 1 && CountUsage(usage, kRoleNominal) > 0)
    GetVarNameForNthUsage(kRoleContinuous, 1, usage, label);
  else
    GetIndString(label, kBoxTitles, kYLabelItem);
  ParameterAddValue(plot, graph::kYLabelKey, 1, UInt32(label[0]) + 1, label);
}

/* ---- Build ---- */

struct Build {
  // State of one build, kept outside the lambda that RunInFailContext runs so that BoxEndBuild can
  // reach it from any depth.
  FailContext fail;
  Handle displayData;
  Handle rep;
  ObjectID display;
  AnalysisStatus status;
  // Owned by the build. BoxEndBuild disposes it on success and failure alike, and the loop
  // disposes it before starting another display.
  VarUsage usage;
  // Set once SignalStart has run, and handed to EndSignalledRoutine so that it knows whether there
  // is a start to match.
  bool signalled;
};

// The one way out of a running build, for success as well as failure. It doesn't return, so code
// after a failed check may rely on the check having passed.
[[noreturn]] void BoxEndBuild(Build& b, OMStatus status) {
  DisposeVarUsage(&b.usage);
  EndSignalledRoutine(b.fail, b.signalled, status);
}

// Returns the result variable of this type, creating and registering it only if the display has
// none. Building again therefore reuses the same variable instead of adding a second one.
ObjectID ResultVariable(Build& b, SInt16 type, UInt32 dataType, SInt16 nameItem) {
  ObjectID v = ADGetItemID(b.displayData, kADResultVariables, UInt16(type), 1, nullptr, 0);
  if (v != 0) return v;
  Str255 name;
  GetIndString(name, kBoxVariableNames, nameItem);
  v = CreateResultVariable(dataType, b.display, name, type == kBoxValuesItem ? 1 : 0);
  if (v == 0) BoxEndBuild(b, memFullErr);
  // Row-major order lets the last dimension run fastest, which matches the order in which
  // FillValues lists the statistics: split group, variable, grouping cell.
  if (type == kBoxValuesItem) MakeVariableRowMajor(v);
  const ADItem item{v, type, 1, 0};
  if (InsertADItem(b.display, kADResultVariables, &item) != kOMDone) BoxEndBuild(b, memFullErr);
  return v;
}

void Add(Build& b, ObjectID v, SInt16 role) {
  VarUsageEntry e{v, role, kMappedAppearance, 0};
  if (InsertOneVariableIntoUsage(&e, &b.usage) != noErr) BoxEndBuild(b, memFullErr);
}

}  // namespace

void BoxLegendName(StringPtr name) { GetIndString(name, kBoxVariableNames, kNameLegend); }

// Brings the member list to exactly one variable per cell. Existing members are kept by position:
// going from 4 to 6 cells keeps four and makes two, going from 6 to 4 disposes the last two.
OMStatus BoxMemberVariables(ObjectID display, Handle displayData, Handle results) {
  if (results == nullptr || displayData == nullptr) return kOMDone;
  const ObjectID values = ADGetItemID(displayData, kADResultVariables, kBoxValuesItem, 1, nullptr, 0);
  if (values == 0) return kOMDone;
  const SInt32 cells = BoxResultsOf(results)->cellCount;
  Handle old = MemberList(values);
  const SInt32 had = old == nullptr ? 0 : SInt32(GetHandleSize(old) / 4);
  /* A member lost on reading (an earlier save made members outside the
     view's document, and they read as none) is made again. */
  bool whole = true;
  for (SInt32 i = 0; i < had; ++i) whole = whole && reinterpret_cast<const ObjectID*>(*old)[i] != 0;
  // Nothing to do if the count fits and no member reads as zero. This also covers a variable
  // without members when there are no cells.
  if (had == cells && whole) {
    if (old != nullptr) DisposeHandle(old);
    return kOMDone;
  }
  // Room for at least one ID is requested even for zero cells, and the handle is cut to its true
  // size once filled.
  Handle ids = NiceNewHandleClear(Size(std::max<SInt32>(cells, 1)) * 4);
  if (ids == nullptr) {
    if (old != nullptr) DisposeHandle(old);
    return memFullErr;
  }
  Str255 name;
  GetIndString(name, kBoxVariableNames, kNameMember);
  for (SInt32 i = 0; i < cells; ++i) {
    ObjectID member = i < had ? reinterpret_cast<const ObjectID*>(*old)[i] : 0;
    /* Made in the display's document (the source names the document by
       its object), so that the view's file holds them. */
    if (member == 0) member = CreateResultVariable(kValueData, display, name, 1);
    reinterpret_cast<ObjectID*>(*ids)[i] = member;
  }
  // Members beyond the new cell count have no box any more and are disposed, since the new list no
  // longer mentions them.
  for (SInt32 i = cells; i < had; ++i) {
    ObjectID extra = reinterpret_cast<const ObjectID*>(*old)[i];
    if (extra != 0) OMDisposeObject(&extra);
  }
  // The old list is the copy made by MemberList, so it is disposed here; the variable's own handle
  // is replaced separately below.
  if (old != nullptr) DisposeHandle(old);
  SetHandleSize(ids, Size(cells) * 4);
  // On success the variable keeps the ids handle, so it is disposed here only if the replacement
  // failed.
  if (ReplaceVariableData(values, ids, 0) != kOMDone) DisposeHandle(ids);
  Adjust2DAGVarDimensions(values, cells, 0);
  return kOMDone;
}

// Refills one result variable from the results currently lent by the rep. Only item number 1
// exists for this display, and BuildBoxPlot calls this directly to fill new variables.
OMStatus BoxVariableCallback(const ADItem* item, const ADUpdateContext* u) {
  if (item->number != 1 || u->rep == nullptr || !VariableRefreshed(item->type, u)) return kOMDone;
  Handle results = Lent(u);
  switch (item->type) {
    case kBoxValuesItem: FillValues(item->object, u->rep, results); break;
    case kBoxLabelsItem: BoxFillLabels(item->object, u->rep, results, u->changeKind); break;
    case kBoxLegendItem: BoxFillLegend(item->object, u->rep, results, u->changeKind); break;
    default: break;
  }
  return kOMDone;
}

OMStatus BoxPlotCallback(const ADItem* item, const ADUpdateContext* u) {
  if (item->type != kBoxDisplay || u->rep == nullptr) return kOMDone;
  const UInt32 kind = u->changeKind;
  VarUsage usage = UsageOf(u->rep);
  if (TitleWanted(u)) BoxSetTitle(item->object, usage);
  if (kind == kUpdateCosmetic || kind == kUpdateNewVariables || kind == kUpdateResynchronise || kind == kUpdateRefresh) BoxSetYLabel(item->object, usage);
  if (kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh) {
    /* The statistics live in the members, which the plot does not follow:
       it reads them again, and its graph chooses its axes again, since a
       plot made before its first computation offered none. */
    SyncDisplayObject(item->object);
    const ObjectID graph = GetDisplayObjectInnardBelongsto(item->object);
    // A new layout is requested only if there are results to choose axes from.
    if (graph != 0 && Lent(u) != nullptr) OMSendSimpleMsg(graph, kGraphRelayoutNow);
    if (kind == kUpdateRefresh) RemoveVolatilesFromDisplayObject(item->object);
    Handle results = Lent(u);
    AnalysisStatus s = AnalysisStatus(u->resultStatus);
    // A status of zero without results still needs an explanation in the plot, so the "no results"
    // code stands in for it.
    if (results == nullptr && s == 0) s = kNoResultsNote;
    Str255 text;
    text[0] = 0;
    // The note is added only if the analysis supplies a text for the status; an empty answer
    // leaves the plot without one.
    if (s != 0 && GetAnalysisErrorString(RepOf(u->rep)->analysis, s, text) == kOMDone && text[0] != 0)
      AddNoteToDisplayObject(item->object, text, 1);
  }
  return kOMDone;
}

OMStatus BuildBoxPlot(OMMessage* msg) {
  DisplayBuildMessage& m = OMArgs<DisplayBuildMessage>(msg);
  Build b{};
  b.displayData = msg->data;
  b.rep = m.rep;
  b.display = msg->target;
  b.status = m.status;
  // These checks come before the fail context and SignalStart, so a plain return is enough and
  // there is nothing to unwind.
  if (b.displayData == nullptr || !ValidRep(b.rep)) return kAnalysisNotAnswered;
  return RunInFailContext(b.fail, [&] {
    SignalStart();
    b.signalled = true;
    if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) BoxEndBuild(b, kAnalysisNotAnswered);
    m.added = 0;
    // The count is limited to the 16-bit codes the handle really holds: a count of 5 with a handle
    // of 6 bytes reads three.
    const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
    bool announced = false;
    for (SInt32 i = 0; i < count; ++i) {
      if (reinterpret_cast<const SInt16*>(*m.displayTypes)[i] != kBoxDisplay) continue;
      // A display that already has its box plot is skipped, so a type listed twice, or a repeated
      // request, yields a single plot.
      if (ADGetItemID(b.displayData, kADViewDisplays, kBoxDisplay, 1, nullptr, 0) != 0) continue;
      if (StopComputation()) BoxEndBuild(b, kBuildStopped);
      if (!announced) {
        // The change is announced once, before the first variable is created, and not at all if no
        // plot has to be made.
        OMImChanging(reinterpret_cast<const AnalysisDisplayData*>(*b.displayData)->analysis, kChangeSavedOnly);
        announced = true;
      }
      DisposeVarUsage(&b.usage);
      Add(b, ResultVariable(b, kBoxValuesItem, kObjectData, kNameValues), kRoleBoxValues);
      Add(b, ResultVariable(b, kBoxLabelsItem, kTextData, kNameLabels), kRoleBoxLabels);
      if (CountUsage(UsageOf(b.rep), kRoleSplit) > 0)
        Add(b, ResultVariable(b, kBoxLegendItem, kTextData, kNameLegend), kRoleBoxLegend);
      Handle results = RepOf(b.rep)->lentResults;
      // The members must exist before the plot is created, because the plot gathers its values
      // from them.
      if (results != nullptr) BoxMemberVariables(b.display, b.displayData, results);
      ViewDisplayRequest q{};
      q.displayData = b.displayData;
      q.itemType = kBoxDisplay;
      q.itemNumber = 1;
      q.innardClass = kBoxShell.plotClasses[0];
      /* The plot gathers its values cell by cell from the members. */
      q.displayOption = kGatherCellsOption;
      q.view = m.view;
      q.analysis = reinterpret_cast<const AnalysisDisplayData*>(*b.displayData)->analysis;
      q.analysisDisplay = b.display;
      q.usage = b.usage;
      const ObjectID plot = CreateViewDisplay(&q);
      if (plot == 0) continue;
      m.added = 1;
      UpdateDisplayRequests(b.rep, kBoxDisplay, 1, 1);
      // The build kind makes VariableRefreshed accept every variable, so the new ones are filled
      // from the results at once.
      ADUpdateContext u{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
      for (SInt16 k = 1; k <= UsageCount(b.usage); ++k) {
        VarUsageEntry e{};
        if (!GetUsageEntry(b.usage, k, &e)) continue;
        const SInt16 type = e.role == kRoleBoxValues ? kBoxValuesItem : e.role == kRoleBoxLabels ? kBoxLabelsItem
                                                                                                   : kBoxLegendItem;
        const ADItem item{e.variable, type, 1, 0};
        BoxVariableCallback(&item, &u);
      }
      // The plot comes last: its callback synchronises it with the members, which the loop above
      // has just filled.
      const ADItem view{plot, kBoxDisplay, 1, 0};
      BoxPlotCallback(&view, &u);
    }
    BoxEndBuild(b, kOMDone);
  });
}

// Answers which result variables stand for the requested roles, either as a plain ID list or as a
// variable usage, depending on the message code. The answer stays nil on every failing path.
OMStatus BoxMapSpecs(OMMessage* msg) {
  VarSpecMapMessage& m = OMArgs<VarSpecMapMessage>(msg);
  m.answer = nullptr;
  if (m.item.type != kBoxDisplay) return kAnalysisNotAnswered;
  Handle data = msg->data;
  std::vector<SInt16> roles;
  if (m.count > 0 && m.specs != nullptr && *m.specs != nullptr) {
    const SInt32 n = SInt32(std::min<Size>(m.count, GetHandleSize(m.specs) / Size(sizeof(VarSpec))));
    for (SInt32 i = 0; i < n; ++i) roles.push_back(reinterpret_cast<const VarSpec*>(*m.specs)[i].role);
  } else {
    // Without specifications the answer covers the plot's own roles; the legend is included only
    // if its variable exists.
    roles = {kRoleBoxValues, kRoleBoxLabels};
    if (ADGetItemID(data, kADResultVariables, kBoxLegendItem, 1, nullptr, 0) != 0) roles.push_back(kRoleBoxLegend);
  }
  const bool ids = msg->code == kDisplayMapVarSpecToIDs;
  const SInt32 count = SInt32(roles.size());
  Handle answer = ids ? NiceNewHandleClear(Size(std::max<SInt32>(count, 1)) * 4) : NewVarUsage(SInt16(count));
  if (answer == nullptr) return memFullErr;
  for (SInt32 i = 0; i < count; ++i) {
    const SInt16 role = roles[size_t(i)];
    const SInt16 type = role == kRoleBoxValues ? kBoxValuesItem : role == kRoleBoxLabels ? kBoxLabelsItem
                        : role == kRoleBoxLegend ? kBoxLegendItem : 0;
    // An unknown role, or a variable that doesn't exist, gives the ID 0 in its place, so the
    // answer keeps the order and length of the roles.
    const ObjectID v = type == 0 ? 0 : ADGetItemID(data, kADResultVariables, UInt16(type), 1, nullptr, 0);
    if (ids) {
      reinterpret_cast<UInt32*>(*answer)[i] = v;
    } else {
      VarUsageEntry e{v, role, kMappedAppearance, 0};
      SetUsageEntry(answer, SInt16(i + 1), &e);
    }
  }
  if (ids) SetHandleSize(answer, Size(count) * 4);
  m.answer = answer;
  return kOMDone;
}

}  // namespace graph_boxplot
