/*
** The analysis set's browser side: the set (class 52) as the controller
** of its view's analysis browser tile, and the output catalogues that all
** sets share.
**
** The set class lies in the analysis layer; this file answers its tile
** messages (1302, 1309 and the tile's notices) through the hooks the set
** calls, installed when the library loads. The catalogues are class data:
** one per output group, read from the preferences file or asked of the
** analysis classes the first time the group is shown in any view, and
** written back at quit when they were asked of the classes.
**
** Invariants: the tile's outline is a copy of the current group's
** catalogue outline, so every line's reference is an item index of that
** catalogue; the sets' data are looked up again after every message sent,
** since a message may move or dispose them.
*/
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "analysis_browser.h"
#include "analysis_display.h"
#include "analysis_sets.h"
#include "browsers.h"
#include "busy_signals.h"
#include "hints.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_preferences.h"
#include "om_transactions.h"
#include "view_services.h"
#include "view_set.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "string_store.h"
#include "text_fitting.h"
#include "ui/browser_internal.h"
#include "variable_usage.h"
#include "view_items.h"
#include "window_transactions.h"

namespace {

using nbbrowse::SendTo;

constexpr SInt16 kBrowserStrings = 1112;
constexpr SInt16 kButtonTitle = 8;
constexpr SInt16 kGroupTitle = 9;
constexpr SInt16 kOrderTitle = 11;
// The order names are items 12 and 13 of the string list; ConfigurePopUps reads this item and the
// next, so the two names must stay adjacent.
constexpr SInt16 kOrderFirstItem = 12;
constexpr SInt16 kHelpStrings = 1113;
constexpr SInt16 kHelpButton = 1;
constexpr SInt16 kHelpGroupPopUp = 2;
constexpr SInt16 kHelpOrderPopUp = 3;
constexpr SInt16 kHelpNoItem = 4;
constexpr SInt16 kTransactionStrings = 1116;
constexpr SInt16 kAddOutputsName = 1;

constexpr UInt16 kAddCommand = 1;
constexpr SInt16 kButtonHeight = 22;
constexpr UInt32 kButtonStyle = 5;
constexpr SInt16 kGroupPopUp = 1;
// The pop-up numbers are the 1-based places in the table that ConfigurePopUps hands to the tile.
// Swapping the rows there means swapping these too.
constexpr SInt16 kOrderPopUp = 2;
constexpr SInt16 kByKey = 1;
// The order values double as item numbers of the second pop-up: ConfigurePopUps passes the set's
// order as the chosen item, and a pop-up notice's item goes straight to SetSortOrder. They must
// therefore follow the sequence of the order strings.
constexpr SInt16 kByName = 2;
/* Modifier code of a press that skips the options dialog of a new analysis. */
constexpr UInt8 kSkipOptions = kTileControlCode;

/* Help parts of the tile's notice. */
constexpr UInt32 kHelpPartButtons = 1;
constexpr UInt32 kHelpPartPopUps = 2;
constexpr UInt32 kHelpPartList = 3;

/* ---- The catalogues ---- */

struct GroupCatalogue {
  AnalysisCatalogue c{};
  // True once c holds a usable catalogue; an entry that vector growth created for a lower group
  // stays false until that group is shown.
  bool loaded = false;
  // True while c was asked of the classes and has not yet been written to the preferences file.
  bool changed = false;
};

// Group g lies at index g - 1. Growing the vector moves its entries, so a GroupCatalogue pointer
// must not be kept across a LoadedCatalogue call for a higher group; the handles inside the
// entries stay the same.
std::vector<GroupCatalogue>& Catalogues() {
  static std::vector<GroupCatalogue> all;
  return all;
}

/* Group g's catalogue, read from the preferences file or asked of the
   classes; nil when it cannot be had. */
GroupCatalogue* LoadedCatalogue(SInt16 g) {
  SInt16 outputID = 0;
  if (g < 1 || !GetAnalysisKind(g, &outputID, nullptr)) return nullptr;
  std::vector<GroupCatalogue>& all = Catalogues();
  // Showing group 4 first makes four entries, of which three stay blank and unloaded.
  if (all.size() < size_t(g)) all.resize(size_t(g));
  GroupCatalogue& e = all[size_t(g) - 1];
  if (e.loaded) return &e;
  /* A cached block of another group is as good as damaged. */
  if (ReadCachedCatalogue(g, &e.c) == noErr && e.c.outputID == outputID) {
    e.loaded = true;
    e.changed = false;
    return &e;
  }
  // On failure the partly built catalogue is released and the entry stays unloaded, so the next
  // attempt to show the group starts again.
  if (BuildAnalysisCatalogue(outputID, &e.c) != noErr) {
    DisposeAnalysisCatalogue(&e.c);
    return nullptr;
  }
  e.loaded = e.changed = true;
  return &e;
}

// Indices count from 1, and 0 stands for a line without an item. The result points into the items
// handle's block, so use it before anything that may move memory.
const AnalysisCatalogueItem* ItemOf(const GroupCatalogue* g, UInt32 index) {
  if (g == nullptr || index < 1 || SInt32(index) > g->c.itemCount) return nullptr;
  return &reinterpret_cast<const AnalysisCatalogueItem*>(*g->c.items)[index - 1];
}

OMStatus SaveCatalogues(Boolean* wrote) {
  *wrote = false;
  // Without an open preferences file there is nowhere to write, which counts as success with
  // nothing written.
  if (PreferencesRefNum <= 0) return kOMDone;
  std::vector<GroupCatalogue>& all = Catalogues();
  for (size_t k = 0; k < all.size(); ++k) {
    GroupCatalogue& e = all[k];
    if (!e.loaded || !e.changed) continue;
    Str255 name;
    if (!GetAnalysisKind(SInt16(k + 1), nullptr, name)) continue;
    // The first failed write ends the walk. The mark is cleared after a successful write, so the
    // failed group and those after it stay marked and a later call tries them again.
    const OSErr err = WriteCachedCatalogue(SInt16(k + 1), name, &e.c);
    if (err != noErr) return err;
    e.changed = false;
    *wrote = true;
  }
  return kOMDone;
}

void DisposeCatalogues() {
  for (GroupCatalogue& e : Catalogues()) DisposeAnalysisCatalogue(&e.c);
  // With the vector empty, the size test in CurrentCatalogue answers nil for every set, even
  // though the sets still hold their group numbers.
  Catalogues().clear();
}

/* ---- The set's data ---- */

AnalysisSetData* SetData(ObjectID set) {
  // The result points into the set's data handle and goes stale with the next message, so callers
  // fetch it again. The size test keeps a block that is too short from being read as set data.
  Handle h = set != 0 ? OMGetObjectData(set) : nullptr;
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(AnalysisSetData))) return nullptr;
  return reinterpret_cast<AnalysisSetData*>(*h);
}

ObjectID TileOf(ObjectID set) {
  const AnalysisSetData* s = SetData(set);
  return s != nullptr ? s->browserTile : 0;
}

// This does not load anything. A set may name a group whose catalogue is not yet in memory, for
// instance just after a document read, and then gets nil until MakeGroupCurrent has loaded it.
GroupCatalogue* CurrentCatalogue(ObjectID set) {
  const AnalysisSetData* s = SetData(set);
  if (s == nullptr || s->currentGroup < 1 || size_t(s->currentGroup) > Catalogues().size()) return nullptr;
  GroupCatalogue* g = &Catalogues()[size_t(s->currentGroup) - 1];
  return g->loaded ? g : nullptr;
}

/* ---- Group and order ---- */

OMStatus SetSortOrder(ObjectID set, SInt16 order) {
  AnalysisSetData* s = SetData(set);
  if (s == nullptr || (order != kByKey && order != kByName)) return kOMNotHandled;
  // The recorded order is trusted to be the one the tile shows, so whoever gives the tile a fresh
  // outline must first set the order back to by key.
  if (s->sortOrder == order) return kOMDone;
  GroupCatalogue* g = CurrentCatalogue(set);
  if (g == nullptr || s->browserTile == 0) return kOMNotHandled;
  // The tile sorts its own copy of the outline. The catalogue keeps its key order, and the
  // references still name the same items after the sort.
  TileSortMessage m{};
  m.less = order == kByKey ? CatalogueKeyLess : CatalogueNameLess;
  m.data = &g->c;
  const OMStatus status = SendTo(s->browserTile, kTileSort, m);
  // The order is recorded once the tile has really sorted, through set data looked up anew because
  // the message may have moved it.
  if (status == kOMDone && (s = SetData(set)) != nullptr) s->sortOrder = order;
  return status;
}

OMStatus MakeGroupCurrent(ObjectID set, SInt16 group) {
  AnalysisSetData* s = SetData(set);
  if (s == nullptr) return kOMNotHandled;
  if (group < 1 || group > AnalysisKindCount()) return kOMNotHandled;
  // The early return needs the catalogue as well as the number: a matching group without a loaded
  // catalogue still has to be loaded and sent.
  if (s->currentGroup == group && CurrentCatalogue(set) != nullptr) return kOMDone;
  GroupCatalogue* g = LoadedCatalogue(group);
  if (g == nullptr || (s = SetData(set)) == nullptr) return kOMNotHandled;
  // The group changes before the outline is sent, so that a draw or text notice arriving meanwhile
  // is answered from the catalogue the new lines refer to.
  s->currentGroup = group;
  const SInt16 noted = s->sortOrder;
  /* The catalogue's outline is in key order. */
  s->sortOrder = kByKey;
  const ObjectID tile = s->browserTile;
  if (tile != 0) {
    TileHierarchyMessage m{};
    m.hierarchy = g->c.outline;
    // Not adopted: the outline stays the catalogue's property, since other sets' tiles are given
    // the same one.
    m.adopt = 0;
    const OMStatus status = SendTo(tile, kTileSetHierarchy, m);
    if (status != kOMDone) return status;
  }
  // The fresh outline is by key. If the set was by name (2), sortOrder is 1 by now, so
  // SetSortOrder does not take its early return and sorts the new outline.
  return noted == kByName ? SetSortOrder(set, noted) : OMStatus(kOMDone);
}

/* ---- Attaching a tile ---- */

std::vector<UInt8> Bytes(ConstStr255Param s) { return std::vector<UInt8>(s + 1, s + 1 + s[0]); }

MenuHandle PopUpMenu(SInt16 titleItem, const std::vector<std::vector<UInt8>>& items) {
  Str255 title;
  GetIndString(title, kBrowserStrings, titleItem);
  return nbbrowse::NewPopUpMenu(title, items);
}

/* The two pop-ups: output groups and orders, showing the set's choices. */
OMStatus ConfigurePopUps(ObjectID set, ObjectID tile) {
  const AnalysisSetData* s = SetData(set);
  const SInt16 n = AnalysisKindCount();
  if (s == nullptr || n < 0) return kOMNotHandled;
  std::vector<std::vector<UInt8>> groups;
  // ApplyPopUps and the pop-up notice use item numbers of this menu as group numbers, so group k
  // must stand at place k.
  for (SInt16 k = 1; k <= n; ++k) {
    Str255 name;
    if (GetAnalysisKind(k, nullptr, name)) groups.push_back(Bytes(name));
  }
  std::vector<std::vector<UInt8>> orders;
  for (SInt16 i = kOrderFirstItem; i <= kOrderFirstItem + 1; ++i) {
    Str255 text;
    GetIndString(text, kBrowserStrings, i);
    orders.push_back(Bytes(text));
  }
  // A number outside the menu falls back to the first item. A set with group 0 thus shows item 1,
  // and ApplyPopUps then makes group 1 current.
  const UInt16 group = s->currentGroup >= 1 && s->currentGroup <= n ? UInt16(s->currentGroup) : 1;
  const UInt16 order = s->sortOrder == kByKey || s->sortOrder == kByName ? UInt16(s->sortOrder) : 1;
  MenuHandle menus[2] = {PopUpMenu(kGroupTitle, groups), PopUpMenu(kOrderTitle, orders)};
  // Both menus are needed before the table is made. If one menu or the table is missing, the menus
  // that were made are released here and the tile is left as it was.
  Handle table = menus[0] != nullptr && menus[1] != nullptr ? NewHandle(2 * Size(sizeof(BrowserTilePopUp))) : nullptr;
  if (table == nullptr) {
    for (MenuHandle menu : menus)
      if (menu != nullptr) DisposeMenu(menu);
    return kOMNotHandled;
  }
  const BrowserTilePopUp popUps[2] = {{menus[0], nullptr, group}, {menus[1], nullptr, order}};
  std::memcpy(*table, popUps, sizeof popUps);
  return BrowserTileConfigurePopUps(tile, 2, table) == kOMDone ? kOMDone : OMStatus(kOMNotHandled);
}

OMStatus ConfigureButton(ObjectID tile) {
  // Cleared memory gives the fields that are not set below a defined zero.
  Handle table = NewHandleClear(sizeof(BrowserTileButton));
  if (table == nullptr) return kOMNotHandled;
  auto* b = reinterpret_cast<BrowserTileButton*>(*table);
  Str255 title;
  GetIndString(title, kBrowserStrings, kButtonTitle);
  // The title field takes at most 31 characters after its length byte, so a string of 40 is cut to
  // 31.
  b->title[0] = std::min<UInt8>(title[0], 31);
  std::memcpy(b->title + 1, title + 1, b->title[0]);
  b->command = kAddCommand;
  b->doubleClickCode = 0;
  return BrowserTileConfigureButtons(tile, 1, table, kButtonHeight, kButtonStyle) == kOMDone
             ? kOMDone
             : OMStatus(kOMNotHandled);
}

/* The group and order the tile's pop-ups show become the set's. */
OMStatus ApplyPopUps(ObjectID set, ObjectID tile) {
  // The group is applied before the order: SetSortOrder needs the current catalogue, and a new
  // group puts the outline back in key order. Both results are dropped, so line tracking is turned
  // on even when a group could not be shown.
  const SInt16 group = SInt16(ReturnCurrentPopUpItem(tile, kGroupPopUp));
  const SInt16 order = SInt16(ReturnCurrentPopUpItem(tile, kOrderPopUp));
  (void)MakeGroupCurrent(set, group);
  (void)SetSortOrder(set, order);
  return TurnBrowserTileLineTrackingOn(tile);
}

OMStatus AttachTile(ObjectID set, ObjectID tile) {
  AnalysisSetData* s = SetData(set);
  if (s == nullptr || tile == 0) return kOMNotHandled;
  // The tile is noted first because MakeGroupCurrent and SetSortOrder, reached through
  // ApplyPopUps, find it in the set's data and not through a parameter.
  s->browserTile = tile;
  if (BrowserTileAssignController(tile, set, 0) != kOMDone) return kOMNotHandled;
  if (ConfigureButton(tile) != kOMDone) return kOMNotHandled;
  if (ConfigurePopUps(set, tile) != kOMDone) return kOMNotHandled;
  (void)ApplyPopUps(set, tile);
  return kOMDone;
}

/* After a document read the stored group and order are shown again. */
OMStatus RebuildPopUps(ObjectID set) {
  const ObjectID tile = TileOf(set);
  // A set without a living tile has nothing to show again, which is no error.
  if (tile == 0 || !OMObjectIsReallyHere(tile)) return kOMDone;
  AnalysisSetData* s = SetData(set);
  // Both choices are copied out now, because they are overwritten below before being applied
  // again.
  const SInt16 group = s->currentGroup;
  const SInt16 order = s->sortOrder;
  if (ConfigurePopUps(set, tile) != kOMDone) return kOMNotHandled;
  if ((s = SetData(set)) == nullptr) return kOMNotHandled;
  /* The tile holds no outline yet: the group is made current anew. */
  s->currentGroup = 0;
  // For a stored group 3 and order 2, group 0 makes MakeGroupCurrent send group 3's outline, and
  // order 1 makes SetSortOrder see a difference and sort it by name.
  s->sortOrder = kByKey;
  (void)MakeGroupCurrent(set, group);
  (void)SetSortOrder(set, order);
  return TurnBrowserTileLineTrackingOn(tile);
}

/* ---- The tile's state ---- */

/* The tile's pop-up items and selected lines, copied. */
struct Choices {
  std::vector<UInt16> items;
  std::vector<SInt32> lines;
};

bool AskChoices(ObjectID tile, Choices* out) {
  TileChoicesMessage m{};
  if (SendTo(tile, kTileCurrentChoices, m) != kOMDone) return false;
  // The count is cut to what the handle really holds, two bytes an item: a count of 3 with a
  // 4-byte handle gives 2. The lines below are treated alike at four bytes each.
  const SInt16 popUps = m.items != nullptr ? SInt16(std::min<Size>(m.popUpCount, GetHandleSize(m.items) / 2)) : 0;
  for (SInt16 i = 0; i < popUps; ++i) out->items.push_back(reinterpret_cast<const UInt16*>(*m.items)[i]);
  const SInt32 lines = m.lines != nullptr ? SInt32(std::min<Size>(m.lineCount, GetHandleSize(m.lines) / 4)) : 0;
  for (SInt32 i = 0; i < lines; ++i) out->lines.push_back(SInt32(reinterpret_cast<const UInt32*>(*m.lines)[i]));
  // A set made flag means the handles were created for this request and are the asker's to
  // release; otherwise they are left alone.
  if (m.made) {
    if (m.items != nullptr) DisposeHandle(m.items);
    if (m.lines != nullptr) DisposeHandle(m.lines);
  }
  return true;
}

/* The item indices of tile lines, 0 for a line without an item. */
std::vector<SInt32> ItemsOfLines(ObjectID tile, const std::vector<SInt32>& lines) {
  // An empty result stands for no lines as well as for a failed lookup; SelectedClasses answers
  // both with an empty list.
  std::vector<SInt32> out;
  HierarchicalList outline = nullptr;
  if (lines.empty() || ReturnCurrentHierarchy(tile, &outline) != kOMDone || outline == nullptr) return out;
  Handle h = NewHandle(Size(lines.size() * sizeof(SInt32)));
  if (h == nullptr) return out;
  std::memcpy(*h, lines.data(), lines.size() * sizeof(SInt32));
  Handle refcons = nullptr;
  if (ExtractRefConsFromSelection(outline, SInt32(lines.size()), h, &refcons) == noErr && refcons != nullptr) {
    const Size n = GetHandleSize(refcons) / 4;
    for (Size i = 0; i < n; ++i) out.push_back(SInt32(reinterpret_cast<const UInt32*>(*refcons)[i]));
    DisposeHandle(refcons);
  }
  DisposeHandle(h);
  return out;
}

OMStatus SelectedClasses(ObjectID set, AnalysisSetListMessage& m) {
  m.count = 0;
  m.list = nullptr;
  const ObjectID tile = TileOf(set);
  Choices choices;
  if (tile == 0 || !AskChoices(tile, &choices) || choices.items.empty()) return kOMNotHandled;
  // No selected lines gives success with a nil list, while selected lines without items give an
  // empty handle. Test the count before reading the list.
  if (choices.lines.empty()) return kOMDone;
  const GroupCatalogue* g = CurrentCatalogue(set);
  std::vector<ClassID> classes;
  for (SInt32 index : ItemsOfLines(tile, choices.lines)) {
    const AnalysisCatalogueItem* item = ItemOf(g, UInt32(index));
    if (item == nullptr) continue;
    // Each class is listed once, in the order it is first met: items of classes A, B, A give A, B.
    if (std::find(classes.begin(), classes.end(), item->analysisClass) == classes.end())
      classes.push_back(item->analysisClass);
  }
  m.list = NewHandle(Size(classes.size() * sizeof(ClassID)));
  if (m.list == nullptr) return memFullErr;
  if (!classes.empty()) std::memcpy(*m.list, classes.data(), classes.size() * sizeof(ClassID));
  m.count = SInt32(classes.size());
  return kOMDone;
}

/* ---- Adding the selected outputs ---- */

struct Output {
  ClassID analysisClass;
  UInt32 key;
};

/* What one walk over the runs has found out. */
struct Walk {
  ObjectID set = 0;
  ObjectID view = 0;
  ObjectID tile = 0;
  SInt16 outputID = 0;
  UInt8 modifiers = 0;
  // Set when a selected entry has entries below it; AddRun then sorts the keys of each run instead
  // of keeping the selection's order.
  bool headings = false;
  std::vector<ObjectID> analyses;   /* selected in the view */
  VarUsage usage = nullptr;         /* built for the first new analysis */
  bool usageBuilt = false;
  bool cancelled = false;
  // Three different endings: cancelled undoes the current run and ends the walk, stop ends the
  // walk but keeps what the current run added, and stopped makes the view begin its busy state
  // once the walk is over.
  bool stop = false;
  bool stopped = false;
};

// The list is taken by value, so sorting leaves the caller's order alone. Nil means no memory; an
// empty list still gives a handle.
Handle KeysHandle(std::vector<UInt32> keys, bool sorted) {
  if (sorted) std::sort(keys.begin(), keys.end());
  Handle h = NewHandle(Size(keys.size() * sizeof(UInt32)));
  if (h != nullptr && !keys.empty()) std::memcpy(*h, keys.data(), keys.size() * sizeof(UInt32));
  return h;
}

/* The usages of the selected analyses merged; without any, the view's
   holding area. */
void BuildUsage(Walk& w) {
  // Set before the attempt, so a failed NewVarUsage is not repeated for each run; new analyses
  // then get a nil usage.
  w.usageBuilt = true;
  w.usage = NewVarUsage(0);
  if (w.usage == nullptr) return;
  for (ObjectID a : w.analyses) {
    VarUsage u = GetAnalysisVariables(a);
    if (u != nullptr) MergeVariableUsages(&w.usage, u);
  }
  if (!w.analyses.empty()) return;
  VarUsage held = ReturnHoldingAreaVariables(w.view);
  if (held != nullptr) {
    // The holding area's usage is released here after merging, unlike those of the analyses above,
    // which are only read.
    MergeVariableUsages(&w.usage, held);
    DisposeVarUsage(&held);
  }
}

/* The run's outputs asked of the selected analyses of its class. */
void RequestFromSelected(Walk& w, const std::vector<ObjectID>& targets, Handle keys, SInt16 count) {
  for (ObjectID a : targets) {
    UInt8 added = 0;
    // A cancel and a stop are kept apart because AddRun treats them differently: after a cancel it
    // aborts the transaction, after a stop it closes it normally. Either way the remaining targets
    // are not asked.
    if (RequestOutputs(a, w.view, w.outputID, count, keys, 1, 1, &added) == kOMCancelled) w.cancelled = true;
    if (w.cancelled || StopComputation()) {
      w.stop = !w.cancelled;
      return;
    }
  }
}

void CreateNew(Walk& w, ClassID c, Handle keys, SInt16 count) {
  // The usage is built when the first run needs a new analysis, then shared by later runs.
  // AddSelectedOutputs releases it after the last one.
  if (!w.usageBuilt) BuildUsage(w);
  CreateAnalysisInViewMessage m{};
  m.header.target = w.tile;
  m.header.code = kAnalysisCreateInView;
  m.outputID = w.outputID;
  m.analysisClass = c;
  m.analysisSet = w.set;
  m.usage = w.usage;
  m.count = count;
  m.outputIDs = keys;
  m.askOptions = (w.modifiers & kSkipOptions) == 0 ? 1 : 0;
  (void)OMSendMessageToClass(&m.header, c);
  // The outcome is read from the message's fields and not from the send's status, which is
  // dropped.
  if (m.cancelled) w.cancelled = true;
  if (m.stopped) w.stopped = true;
  if (m.endedEarly || StopComputation()) w.stop = true;
}

/* One run of outputs of one class, in its own undoable transaction. */
OMStatus AddRun(Walk& w, ClassID c, const std::vector<UInt32>& keyList, ConstStr255Param name, bool first) {
  const OMStatus began = BeginWindowTransaction(w.view, name);
  if (began != kOMDone) return began;
  // Done once for the whole command, inside the first run's transaction.
  if (first) (void)ViewSendToViewObject(w.view, kViewSelectedToViewObject);
  Handle keys = KeysHandle(keyList, w.headings && keyList.size() > 1);
  if (keys == nullptr) {
    (void)EndWindowTransaction(w.view);
    return memFullErr;
  }
  const SInt16 count = SInt16(keyList.size());
  std::vector<ObjectID> targets;
  for (ObjectID a : w.analyses) {
    // The selection was noted before the first run, so an analysis may be gone by now and is
    // checked before its class is asked.
    if (OMObjectIsReallyHere(a) && OMGetObjectClass(a) == c) targets.push_back(a);
  }
  // Selected analyses of the run's class all get the outputs, and a new analysis is made only
  // without any. With one of class A and one of class B selected, a run of class A goes to the
  // first alone, and a run of class C creates a new analysis.
  if (!targets.empty()) {
    RequestFromSelected(w, targets, keys, count);
  } else {
    CreateNew(w, c, keys, count);
  }
  DisposeHandle(keys);
  if (w.cancelled) {
    // Only this run is taken back; earlier runs have closed their own transactions and stay.
    OMAbortTheTransaction(1);
    ForgetWindowUndo(w.view);
  } else {
    (void)EndWindowTransaction(w.view);
  }
  return kOMDone;
}

/* The outputs the selected items stand for, as (class, key) in order. */
std::vector<Output> SelectedOutputs(const GroupCatalogue* g, const std::vector<SInt32>& selected, bool* headings) {
  std::vector<Output> out;
  *headings = false;
  const HierarchicalRecord* r = *g->c.outline;
  for (SInt32 index : selected) {
    // Index 0 is a line without an item and is not looked up. Entries count from 1, hence the
    // entry - 1 below.
    const SInt16 entry = index >= 1 ? FindThisRefconsElement(g->c.outline, UInt32(index)) : 0;
    if (entry >= 1 && entry <= r->entryCount &&
        reinterpret_cast<const HierarchicalEntry*>(*r->entries)[entry - 1].childCount > 0) {
      *headings = true;
    }
  }
  Handle items = nullptr;
  SInt32 n = 0;
  // Expansion can change the number of items, so the loop below runs to the returned n and not to
  // the number selected.
  if (ExpandCatalogueSelection(&g->c, SInt32(selected.size()), selected.data(), &items, &n) != noErr ||
      items == nullptr) {
    return out;
  }
  for (SInt32 i = 0; i < n; ++i) {
    const AnalysisCatalogueItem* item = ItemOf(g, UInt32(reinterpret_cast<const SInt32*>(*items)[i]));
    // An item of class 0 has no analysis class to ask, so it yields no output.
    if (item != nullptr && item->analysisClass != 0) out.push_back({item->analysisClass, item->key});
  }
  DisposeHandle(items);
  return out;
}

std::vector<ObjectID> SelectedAnalyses(ObjectID view) {
  std::vector<ObjectID> out;
  SInt32 count = 0;
  Handle h = nullptr;
  if (DetermineSelectedAnalyses(view, 0, &count, &h) == kOMDone && h != nullptr) {
    count = SInt32(std::min<Size>(count, GetHandleSize(h) / Size(sizeof(ObjectID))));
    for (SInt32 i = 0; i < count; ++i) out.push_back(reinterpret_cast<const ObjectID*>(*h)[i]);
  }
  // The handle is released outside the test, so one that comes with a failure status is released
  // too.
  if (h != nullptr) DisposeHandle(h);
  return out;
}

OMStatus AddSelectedOutputs(ObjectID set, const TileButtonNotice& n) {
  const AnalysisSetData* s = SetData(set);
  // A notice from a tile other than the set's own is refused, as its lines need not refer to this
  // set's current catalogue.
  if (s == nullptr || n.tile == 0 || n.tile != s->browserTile) return kOMNotHandled;
  Walk w;
  // What the walk needs of the set is copied now, since s goes stale with the first message sent
  // below.
  w.set = set;
  w.view = s->view;
  w.tile = n.tile;
  w.modifiers = n.modifiers;
  Choices choices;
  if (!AskChoices(n.tile, &choices) || choices.items.empty() || choices.lines.empty()) return kOMDone;
  /* The lines name items of the catalogue the tile shows, which is the
     current group's even should pop-up 1 show another. */
  const SInt16 group = SetData(set) != nullptr ? SetData(set)->currentGroup : 0;
  const GroupCatalogue* g = CurrentCatalogue(set);
  if (g == nullptr || !GetAnalysisKind(group, &w.outputID, nullptr)) return kOMDone;
  const std::vector<Output> outputs = SelectedOutputs(g, ItemsOfLines(n.tile, choices.lines), &w.headings);
  if (outputs.empty()) return kOMDone;
  // Noted once, before anything is added, so an analysis created by one run does not become a
  // target of a later one.
  w.analyses = SelectedAnalyses(w.view);

  // From here to the end there is no early return: the suspended drawing and the started signal
  // each need their counterpart below, so failures travel in status.
  ViewSuspendDrawing(w.view);
  (void)ViewSendToSelectedItem(w.view, kItemSelectedByBrowser);
  Str255 name;
  GetIndString(name, kTransactionStrings, kAddOutputsName);
  SignalStart();
  OMStatus status = kOMDone;
  // Only neighbours of one class form a run. Outputs A1, A2, B5, A3 give three runs: A with 1 and
  // 2, B with 5, A with 3. The inner loop advances the position, so this loop has no step of its
  // own.
  for (size_t at = 0; at < outputs.size() && status == kOMDone && !w.cancelled && !w.stop;) {
    const ClassID c = outputs[at].analysisClass;
    std::vector<UInt32> keys;
    const bool first = at == 0;
    for (; at < outputs.size() && outputs[at].analysisClass == c; ++at) keys.push_back(outputs[at].key);
    status = AddRun(w, c, keys, name, first);
  }
  if (w.usage != nullptr) DisposeVarUsage(&w.usage);
  if (w.stopped) ViewBeginBusy(w.view);
  SignalEnd();
  (void)ViewScrollItemIntoView(w.view, 0);
  ViewResumeDrawing(w.view);
  ViewFlushPendingInval(w.view);
  return status;
}

/* ---- Notices ---- */

void ItemName(ObjectID set, UInt32 reference, StringPtr text) {
  // The text is emptied first, so a line without an item or name yields an empty string, which the
  // draw notice skips.
  text[0] = 0;
  const GroupCatalogue* g = CurrentCatalogue(set);
  const AnalysisCatalogueItem* item = ItemOf(g, reference);
  if (item != nullptr && item->name != 0) SSGetString(g->c.names, item->name, text);
}

/* Selects or deselects the selectable entries below line l, through
   selectable sub-headings only; then, without selected display objects in
   the view, the floating browser shows the view's variables. */
OMStatus SelectBelow(ObjectID set, SInt16 line, bool select) {
  const ObjectID tile = TileOf(set);
  HierarchicalList h = nullptr;
  const GroupCatalogue* g = CurrentCatalogue(set);
  if (tile != 0 && ReturnCurrentHierarchy(tile, &h) == kOMDone && h != nullptr && g != nullptr) {
    const SInt16 entry = GetLinesElement(h, line);
    // The entries are reached through both handles anew each time, because the outline calls in
    // between may move memory.
    const auto entries = [h]() { return reinterpret_cast<const HierarchicalEntry*>(*(*h)->entries); };
    // A closed heading, or an entry with nothing below it, changes no selection; the variable
    // browser step further down still runs.
    if (entry >= 1 && entries()[entry - 1].open && entries()[entry - 1].childCount > 0) {
      // Lines are gathered before the first one is changed, so the messages to the tile cannot
      // disturb the walk over the outline.
      std::vector<SInt16> lines;
      SInt16 first = 0, last = 0;
      FirstNLastElementsThisSubtree(h, entry, &first, &last);
      SInt16 blockedBelow = SHRT_MAX;
      for (SInt16 e = SInt16(entry + 1); e >= 1 && e <= last; ++e) {
        const HierarchicalEntry child = entries()[e - 1];
        // An unselectable entry at depth 2 sets the limit to 2, so the entries at depth 3 and
        // deeper that follow are skipped. The next entry at depth 2 lifts the limit and is tested
        // itself.
        if (child.depth > blockedBelow) continue;
        blockedBelow = SHRT_MAX;
        const AnalysisCatalogueItem* item = ItemOf(g, child.refcon);
        if (item == nullptr || !item->selectable) {
          blockedBelow = child.depth;
          continue;
        }
        const SInt16 at = GetElementsLineNo(h, e);
        // Entries without a line number in the tile are left out, as there is no line to select.
        if (at > 0) lines.push_back(at);
      }
      for (SInt16 at : lines) {
        select ? (void)SelectThisBrowserTileLine(tile, UInt16(at)) : (void)UnselectThisBrowserTileLine(tile, UInt16(at));
      }
    }
  }
  const AnalysisSetData* s = SetData(set);
  const ObjectID view = s != nullptr ? s->view : 0;
  ItemWordMessage q{};
  q.header.target = view;
  q.header.code = kComSelectedCopy;
  if (view != 0 && OMSendMessage(&q.header) == kOMDone && q.value != 0) {
    // Only the presence of selected objects matters, so the returned copy is released unread.
    DisposeHandle(reinterpret_cast<Handle>(q.value));
  } else if (view != 0) {
    (void)ConfigureVariableBrowser(view);
  }
  return kOMDone;
}

OMStatus Help(ObjectID set, const TileHelpNotice& n) {
  SInt16 list = kHelpStrings;
  SInt16 item = 0;
  switch (n.part) {
    case kHelpPartButtons: item = kHelpButton; break;
    case kHelpPartPopUps:
      if (n.index == kGroupPopUp) item = kHelpGroupPopUp;
      else if (n.index == kOrderPopUp) item = kHelpOrderPopUp;
      else return kOMNotHandled;
      break;
    case kHelpPartList: {
      // This stays the answer when the outline or group cannot be had, or when the line has no
      // item with a class.
      item = kHelpNoItem;
      HierarchicalList h = nullptr;
      const GroupCatalogue* g = CurrentCatalogue(set);
      const AnalysisSetData* s = SetData(set);
      SInt16 outputID = 0;
      if (s == nullptr || ReturnCurrentHierarchy(n.tile, &h) != kOMDone || h == nullptr ||
          !GetAnalysisKind(s->currentGroup, &outputID, nullptr)) {
        break;
      }
      // Zeroed so that, if the call fills nothing in, the reference is 0 and ItemOf finds no item.
      HierarchicalEntry e{};
      GetHierarchicalEntrysInfo(h, n.index, &e);
      const AnalysisCatalogueItem* found = ItemOf(g, e.refcon);
      if (found == nullptr || found->analysisClass == 0) break;
      OutputHelpMessage m{};
      m.header.code = kAnalysisOutputHelp;
      m.outputID = outputID;
      m.key = found->key;
      const bool answered = OMSendMessageToClass(&m.header, found->analysisClass) == kOMDone;
      // A class that does not answer leaves both numbers 0, and the test at the end then shows no
      // hint at all, unlike the line without an item.
      list = answered ? m.listID : 0;
      item = answered ? m.item : 0;
      break;
    }
    default: return kOMNotHandled;
  }
  if (list > 0 && item > 0) DisplayBalloonHintFromRes(list, item, &n.rect, n.where);
  return kOMDone;
}

OMStatus Message(OMMessage* m) {
  const ObjectID set = m->target;
  switch (m->code) {
    case kSetAttachTile: return AttachTile(set, OMArgs<AnalysisSetObjectMessage>(m).object);
    case kSetSelectedClasses: return SelectedClasses(set, OMArgs<AnalysisSetListMessage>(m));
    case kOMApplicationStart: return RebuildPopUps(set);
    case kTileDrawLineNotice: {
      const auto& n = OMArgs<TileDrawLineNotice>(m);
      Str255 name;
      ItemName(set, n.reference, name);
      if (name[0] > 0) DrawFittedText(name, &n.rect, 0);
      return kOMDone;
    }
    case kTileButtonNotice: return AddSelectedOutputs(set, OMArgs<TileButtonNotice>(m));
    case kTilePopUpNotice: {
      const auto& n = OMArgs<TilePopUpNotice>(m);
      if (n.index == kGroupPopUp) (void)MakeGroupCurrent(set, n.item);
      if (n.index == kOrderPopUp) (void)SetSortOrder(set, n.item);
      return kOMDone;
    }
    case kHierRefconToStored:
    case kHierRefconFromStored: {
      auto& n = OMArgs<HierRefconMessage>(m);
      // References are item indices and go into and out of storage unchanged, so both directions
      // share this answer.
      n.translated = n.value;
      return kOMDone;
    }
    case kTileLinePressNotice:
    case kTileLineRangePressNotice:
      // Both notices carry the same data; the first code selects the entries below the line, the
      // second deselects them.
      return SelectBelow(set, OMArgs<TileLinePressNotice>(m).line, m->code == kTileLinePressNotice);
    case kTileHelpNotice: return Help(set, OMArgs<TileHelpNotice>(m));
    case kTileLineTextNotice: {
      const auto& n = OMArgs<TileLineTextNotice>(m);
      if (n.text != nullptr) ItemName(set, n.reference, n.text);
      return kOMDone;
    }
    default: return kOMNotHandled;
  }
}

// The initialiser runs when the library loads, which is what installs the hooks. The value itself
// is not read, hence the attribute.
[[maybe_unused]] const bool gHooksInstalled = [] {
  const AnalysisBrowserHooks hooks{Message, SaveCatalogues, DisposeCatalogues};
  InstallAnalysisBrowserHooks(&hooks, nullptr);
  return true;
}();

}  // namespace
