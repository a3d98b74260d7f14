/*
** The analyses of a view: which analyses the user works on (those behind
** the selected display objects, or the kinds chosen in the view's browser
** when no display is selected), their common command list and their
** variable roles as the variable browser asks for them, variables dropped
** on the view, and the calculation switch that pauses and resumes every
** analysis of the view together.
**
** Variables dropped with no analysis selected wait in the view's holding
** area (view_holding_area.cpp). Every assignment runs in one window
** transaction, so Undo takes it back; a refused assignment answers 3 and
** leaves nothing half done: the transaction is aborted after a cancel and
** drawing, suspended for the assignment, always resumes.
**
** The lists exchanged with the analyses (38-byte command entries, 4-byte
** role entries) are built by plug-ins too; every count they answer is held
** to the bytes their handle really has before an entry is read.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "analysis_sets.h"
#include "browser_messages.h"
#include "hints.h"
#include "modifier_keys.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "view_services.h"
#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"
#include "view/view_edit_internal.h"
#include "view_set.h"
#include "window_transactions.h"

using nbviewedit::EndTextEditing;

namespace {

// ViewAssignVariables takes the name of its transaction from this string list: item 2 for an
// assignment, item 13 when the first entry of the usage names a removal.
constexpr SInt16 kTransactionNames = 1116;
constexpr SInt16 kAssignName = 2;
constexpr SInt16 kRemoveName = 13;
constexpr SInt16 kRemoveRole = -1;         /* 0xFFFF */
constexpr SInt16 kRemoveDisposedRole = -2; /* 0xFFFE */
constexpr OMStatus kRefused = 3;
constexpr UInt8 kCloneModifiers = 4 | 8;   /* both bits give every variable to a clone */
constexpr SInt16 kSeparatorId = -1;
// A separator has no balloon item of its own number, since its id is -1. ViewCommandBalloon turns
// it into 12, which still lies within the range 1 to 12 that the view answers itself.
constexpr SInt16 kSeparatorBalloonItem = 12;
constexpr SInt16 kLastOwnBalloonItem = 12;
constexpr SInt16 kCommandBalloons = 1136;
constexpr UInt32 kCommandListKind = 1;
constexpr SInt32 kCommandBalloonQuery = 1034;

/* 1034 to an analysis or its class: the balloon text of a command. */
struct CommandBalloonMessage {
  // The header has to stay first: the record is sent as a pointer to it. Senders clear the record,
  // so a list still 0 afterwards means that no balloon was named.
  OMMessage header;
  SInt16 command;
  SInt16 list; /* out */
  SInt16 item; /* out */
};

bool ValidView(const ViewRecord* view) { return view != nullptr && view->signature == kViewSignature; }

// Copies the ids out and leaves the handle to its owner, so callers may send further messages or
// dispose of it while they walk the result. A count of 10 on a handle with room for 3 ids gives 3;
// a nil handle or a count of 0 or less gives none.
std::vector<ObjectID> IdsOf(Handle h, SInt64 count) {
  std::vector<ObjectID> out;
  if (h == nullptr || *h == nullptr || count <= 0) return out;
  const SInt64 held = GetHandleSize(h) / Size(sizeof(ObjectID));
  out.resize(size_t(std::min(count, held)));
  if (!out.empty()) std::memcpy(out.data(), *h, out.size() * sizeof(ObjectID));
  return out;
}

/* A new handle holding the ids; nil for none or without memory. */
Handle HandleOf(const std::vector<ObjectID>& ids) {
  // Nil stands both for an empty list and for a failed allocation. A caller that must tell them
  // apart tests the vector first.
  if (ids.empty()) return nullptr;
  Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
  if (h != nullptr) std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
  return h;
}

// Keeps the order of first appearance and drops 0, which names no object.
void AppendOnce(std::vector<ObjectID>* list, ObjectID id) {
  if (id != 0 && std::find(list->begin(), list->end(), id) == list->end()) list->push_back(id);
}

// An item that does not answer the flag test counts as unlocked, so it stays in the selection.
bool IsLocked(ObjectID item) {
  ItemByteMessage m{};
  m.header.target = item;
  m.header.code = kItemTestFlags;
  m.value = kItemLocked;
  return OMSendMessage(&m.header) == kOMDone && m.result != 0;
}

/* A copy of the view's selection (1451, which the view hands to its page
   composite). */
std::vector<ObjectID> SelectedItems(ObjectID view) {
  ItemWordMessage m{};
  m.header.target = view;
  m.header.code = kComSelectedCopy;
  if (OMSendMessage(&m.header) != kOMDone) return {};
  // The answer is a handle carried in the message's value. It is a copy made for the asker, so it
  // is disposed of here once the ids are out; its size alone gives the count.
  Handle h = reinterpret_cast<Handle>(m.value);
  std::vector<ObjectID> items = IdsOf(h, h == nullptr ? 0 : GetHandleSize(h) / Size(sizeof(ObjectID)));
  if (h != nullptr) DisposeHandle(h);
  return items;
}

/* The sources of a kind (analyses 49, innards 100) an object names. */
void AppendSources(ObjectID object, ClassID kind, std::vector<ObjectID>* out, bool once) {
  // A lone source comes back in `single`, and any other count in `list`. With `once` a source
  // already in `out` is skipped; without it repeats stay, which the pairing of displays with
  // analyses relies on. The list is disposed of in either case.
  UInt16 count = 0;
  ObjectID single = 0;
  Handle list = nullptr;
  if (GetDisplaySourceList(object, kind, &count, &single, &list) != kOMDone) return;
  if (count == 1) {
    if (once) AppendOnce(out, single);
    else if (single != 0) out->push_back(single);
  } else {
    for (ObjectID id : IdsOf(list, count)) {
      if (once) AppendOnce(out, id);
      else if (id != 0) out->push_back(id);
    }
  }
  if (list != nullptr) DisposeHandle(list);
}

// Several displays can come from one analysis, which is listed once: items with the sources 7, 7
// and 9 give 7, 9. With includeLocked false, a locked item contributes nothing, but its analysis
// still appears if an unlocked item names it too.
std::vector<ObjectID> SelectedAnalyses(ObjectID view, bool includeLocked) {
  std::vector<ObjectID> analyses;
  for (ObjectID item : SelectedItems(view)) {
    if (!includeLocked && IsLocked(item)) continue;
    AppendSources(item, kTAnalysisClass, &analyses, true);
  }
  return analyses;
}

/* The kinds chosen in the view's browser (1309 to its analysis set). */
std::vector<ObjectID> ChosenClasses(ObjectID view) {
  const ViewRecord* record = GetViewPtrFromId(view);
  if (record == nullptr || record->analysisSet == 0) return {};
  AnalysisSetListMessage m{};
  m.header.target = record->analysisSet;
  m.header.code = kSetSelectedClasses;
  std::vector<ObjectID> classes;
  // The ids are taken only from a successful answer, but a list handed back is disposed of
  // whatever the status.
  if (OMSendMessage(&m.header) == kOMDone) classes = IdsOf(m.list, m.count);
  if (m.list != nullptr) DisposeHandle(m.list);
  return classes;
}

/* What the user works on: analyses (objects), else kinds (classes). */
struct Targets {
  std::vector<ObjectID> ids;
  bool classes = false;
};

// Locked items count here, as asking about an analysis does not change it. When neither analyses
// nor kinds are chosen, `ids` is empty with `classes` true, and the callers then answer the
// default lists.
Targets TargetsOf(ObjectID view) {
  Targets t;
  t.ids = SelectedAnalyses(view, true);
  if (t.ids.empty()) {
    t.ids = ChosenClasses(view);
    t.classes = true;
  }
  return t;
}

/* A message to an analysis, or to its class when `classes`. */
OMStatus SendTo(OMMessage* m, ObjectID target, bool classes) {
  if (!classes) {
    m->target = target;
    return OMSendMessage(m);
  }
  // A class has no object to address, so the target is cleared and the id from `ids` is passed as
  // the class id instead.
  m->target = 0;
  return OMSendMessageToClass(m, ClassID(target));
}

/* ---- Default lists ---- */

UInt8 KeyLetter(SInt16 role) {
  // String lists count from 1, so a role below 1 has no key. The string is a Pascal string: byte 0
  // is its length and byte 1 its first letter, and an empty one gives 0.
  if (role < 1) return 0;
  Str255 key;
  GetIndString(key, kAnalysisRoleKeysList, role);
  return key[0] > 0 ? key[1] : 0;
}

// The role id and the item of its name are separate numbers: the name comes from nameItem, the key
// letter from id.
struct DefaultCommand {
  SInt16 id;
  SInt16 nameItem;
  UInt8 kind;
};
constexpr DefaultCommand kDefaultCommands[] = {{kRoleContinuous, 1, 0}, {kRoleRemove, 12, 3}, {kRoleSplit, 8, 1}};
// The markers cover the nominal role as well, which has no command of its own among the defaults:
// four markers against three commands.
constexpr SInt16 kDefaultRoles[] = {kRoleContinuous, kRoleNominal, kRoleRemove, kRoleSplit};

/* ---- Command lists ---- */

struct CommandList {
  std::vector<RoleDescription> entries;
};

/* The list an analysis (or class) answers to 1000, its count held to its
   handle; false when it answers none. */
bool AskCommands(ObjectID target, bool classes, CommandList* out) {
  RoleDescriptionsMessage m{};
  m.header.code = kAnalysisRoleDescriptions;
  const OMStatus status = SendTo(&m.header, target, classes);
  bool ok = false;
  if (status == kOMDone && m.descriptions != nullptr && *m.descriptions != nullptr && m.count > 0) {
    // The entries that fit in the handle limit the count. A handle too small for one whole entry
    // gives n = 0 and counts as no answer, so a list reported as found has at least one entry.
    const Size held = GetHandleSize(m.descriptions) / Size(sizeof(RoleDescription));
    const size_t n = size_t(std::min<Size>(m.count, held));
    out->entries.resize(n);
    if (n > 0) std::memcpy(out->entries.data(), *m.descriptions, n * sizeof(RoleDescription));
    ok = n > 0;
  }
  if (m.descriptions != nullptr) DisposeHandle(m.descriptions);
  return ok;
}

/* Lists agree when their ids agree over the shorter length. */
bool SameIds(const CommandList& a, const CommandList& b) {
  // Ids 1, 12, 8 agree with 1, 12 but not with 1, 8. Names, keys and kinds are not compared.
  const size_t n = std::min(a.entries.size(), b.entries.size());
  for (size_t i = 0; i < n; ++i)
    if (a.entries[i].role != b.entries[i].role) return false;
  return true;
}

/* The common list of the targets: the longest when all agree, else none. */
bool CommonCommands(const Targets& t, CommandList* common) {
  // `common` is the longest list so far and the earlier ones match its beginning, so comparing
  // each new list with it alone is enough. Between lists of equal length the first stays, and with
  // it its names and key letters. One target without a list ends the search, even if the others
  // agree.
  bool any = false;
  for (ObjectID target : t.ids) {
    CommandList list;
    if (!AskCommands(target, t.classes, &list)) return false;
    if (any && !SameIds(*common, list)) return false;
    if (!any || list.entries.size() > common->entries.size()) *common = list;
    any = true;
  }
  return any;
}

/* The command ids in list order, the view's answer to 1750. */
OMStatus CommandHandle(ObjectID view, SInt16* count, Handle* entries) {
  *count = 0;
  *entries = nullptr;
  // When the targets have no common list the default one is answered, with its own status.
  // Otherwise the caller receives a new handle and has to dispose of it.
  CommandList common;
  if (!CommonCommands(TargetsOf(view), &common)) return DefaultRoleDescriptions(count, entries);
  *entries = NewHandle(Size(common.entries.size() * sizeof(RoleDescription)));
  if (*entries == nullptr) return memFullErr;
  std::memcpy(**entries, common.entries.data(), common.entries.size() * sizeof(RoleDescription));
  *count = SInt16(common.entries.size());
  return kOMDone;
}

/* ---- Assignment ---- */

/* The roles 0xFFFE and 0xFFFF of the first entry name a removal. */
bool RemovesVariables(VarUsage usage) {
  // Only the first entry is looked at, so it decides the name for the whole usage. A usage without
  // a first entry is no removal.
  VarUsageEntry first{};
  return GetUsageEntry(usage, 1, &first) && (first.role == kRemoveRole || first.role == kRemoveDisposedRole);
}

// Both a cancel and a user stop end the loop and answer 3. The two flags tell them apart for
// ViewAssignVariables, which undoes the work after a cancel but keeps it after a stop.
OMStatus AssignToAnalyses(const std::vector<ObjectID>& analyses, VarUsage usage, UInt8 modifiers,
                          bool* cancelled, bool* paused) {
  // Both modifier bits are needed: 4 | 8 is 12, so modifiers of 4 or 8 alone give 0, while 12 or
  // 13 give 1.
  const UInt8 allToClone = (modifiers & kCloneModifiers) == kCloneModifiers ? 1 : 0;
  for (ObjectID analysis : analyses) {
    const OMStatus status = UseTheseVarsAndClone(analysis, usage, allToClone, 0);
    if (status == kAnalysisCancelled) *cancelled = true;
    if (status == kAnalysisUserStopped) *paused = true;
    if (*cancelled || *paused) return kRefused;
  }
  return kOMDone;
}

OMStatus AssignToHoldingArea(ObjectID view, VarUsage usage) {
  // The change is announced before the holding area is touched; if that fails, the variables are
  // not put there. Either failure becomes the 3 that callers expect.
  if (EmitViewSetChange(view) != kOMDone) return kRefused;
  return ViewUpdateHoldingArea(view, usage) == kOMDone ? OMStatus(kOMDone) : kRefused;
}

}  // namespace

extern "C" {

/* ---- Selected analyses ---- */

OMStatus DetermineSelectedAnalyses(ObjectID view, UInt8 includeLocked, SInt32* count, Handle* analyses) {
  *count = 0;
  *analyses = nullptr;
  const std::vector<ObjectID> found = SelectedAnalyses(view, includeLocked != 0);
  // An empty selection is a success with count 0 and a nil handle, and is settled before HandleOf
  // so that nil afterwards can only mean lack of memory.
  if (found.empty()) return kOMDone;
  *analyses = HandleOf(found);
  if (*analyses == nullptr) return memFullErr;
  *count = SInt32(found.size());
  return kOMDone;
}

OMStatus DetermineSelectedAnalysesOrClasses(ObjectID view, UInt8 includeLocked, SInt32* count, Handle* analyses,
                                            Handle* classes) {
  *classes = nullptr;
  const OMStatus status = DetermineSelectedAnalyses(view, includeLocked, count, analyses);
  // At most one of the two handles is set, and `count` belongs to that one. The caller tells
  // objects from classes by which handle is not nil. includeLocked has no bearing on the classes.
  if (status != kOMDone || *count > 0) return status;
  const std::vector<ObjectID> chosen = ChosenClasses(view);
  if (chosen.empty()) return kOMDone;
  *classes = HandleOf(chosen);
  if (*classes == nullptr) return memFullErr;
  *count = SInt32(chosen.size());
  return kOMDone;
}

OMStatus GetDisplayAnalysisPairs(ObjectID view, SInt32* count, Handle* analyses, Handle* displays) {
  *count = 0;
  *analyses = nullptr;
  *displays = nullptr;
  ItemCollectMessage m{};
  m.header.target = view;
  m.header.code = kItemCollectSelected;
  const OMStatus status = OMSendMessage(&m.header);
  if (status != kOMDone) {
    // The ids belong to the receiver only when isNew is set; otherwise the handle is someone
    // else's and must be left alone, here and after the successful read below.
    if (m.isNew && m.ids != nullptr) DisposeHandle(m.ids);
    return status;
  }
  std::vector<ObjectID> shown;
  // Repeats are kept, so the two lists run in step: entry i of `analyses` is the analysis behind
  // entry i of `displays`. An analysis with two displays appears twice.
  for (ObjectID object : IdsOf(m.ids, m.count)) AppendSources(object, kTInnardClass, &shown, false);
  if (m.isNew && m.ids != nullptr) DisposeHandle(m.ids);
  std::vector<ObjectID> behind;
  behind.reserve(shown.size());
  for (ObjectID display : shown) behind.push_back(GetObjectsAnalysis(display));
  Handle a = HandleOf(behind);
  Handle d = HandleOf(shown);
  // Nothing selected also ends here with 1, because HandleOf answers nil for an empty list.
  // Whichever handle was made is released, and the outputs stay nil with count 0.
  if (a == nullptr || d == nullptr) {
    if (a != nullptr) DisposeHandle(a);
    if (d != nullptr) DisposeHandle(d);
    return 1;
  }
  *analyses = a;
  *displays = d;
  *count = SInt32(shown.size());
  return kOMDone;
}

/* ---- Default lists ---- */

OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions) {
  constexpr size_t n = sizeof kDefaultCommands / sizeof kDefaultCommands[0];
  *count = 0;
  *descriptions = NewHandleClear(Size(n * sizeof(RoleDescription)));
  if (*descriptions == nullptr) return memFullErr;
  auto* d = reinterpret_cast<RoleDescription*>(**descriptions);
  for (const DefaultCommand& c : kDefaultCommands) {
    Str255 name;
    GetIndString(name, kAnalysisRoleNamesList, c.nameItem);
    // The name field takes a length byte and up to 31 characters. A name of 40 is cut to 31, and
    // the copy below then moves 32 bytes; the rest of the field is already zero.
    if (name[0] > 31) name[0] = 31;
    std::memcpy(d->name, name, name[0] + 1u);
    d->role = c.id;
    d->keyLetter = KeyLetter(c.id);
    d->shown = 1;
    d->kind = c.kind;
    ++d;
  }
  *count = SInt16(n);
  return kOMDone;
}

OMStatus DefaultRoleSummary(SInt16* count, Handle* entries) {
  constexpr size_t n = sizeof kDefaultRoles / sizeof kDefaultRoles[0];
  *count = 0;
  *entries = NewHandleClear(Size(n * sizeof(RoleKeyEntry)));
  if (*entries == nullptr) return memFullErr;
  auto* e = reinterpret_cast<RoleKeyEntry*>(**entries);
  for (SInt16 role : kDefaultRoles) *e++ = RoleKeyEntry{role, KeyLetter(role), 0};
  *count = SInt16(n);
  return kOMDone;
}

/* ---- View messages ---- */

OMStatus ViewSelectedUsage(OMMessage* message) {
  auto& m = OMArgs<AnalysisUsageMessage>(message);
  m.usage = nullptr;
  ViewRecord* view = GetViewPtrFromId(message->target);
  if (view == nullptr) return kOMNotHandled;
  VarUsage merged = nullptr;
  for (ObjectID analysis : SelectedAnalyses(message->target, true)) {
    VarUsage usage = GetAnalysisVariables(analysis);
    // Analyses without variables are passed over, so a selection made up of such analyses ends
    // with the holding area's usage, as if nothing were selected.
    if (UsageCount(usage) <= 0) continue;
    if (merged == nullptr) {
      // The first usage is copied because it belongs to its analysis; the later ones are merged
      // into the copy.
      merged = CopyVarUsage(usage);
      if (merged == nullptr) return memFullErr;
    } else {
      MergeVariableUsages(&merged, usage);
    }
  }
  if (merged == nullptr) {
    m.usage = view->holdingUsage;
    return kOMDone;
  }
  // The view owns the merged usage and keeps it until the next merge replaces it. The asker must
  // not dispose of it, nor hold on to it past another request.
  if (view->selectedUsage != nullptr) DisposeVarUsage(&view->selectedUsage);
  view->selectedUsage = merged;
  m.usage = merged;
  return kOMDone;
}

OMStatus ViewUsesDataSet(OMMessage* message) {
  auto& m = OMArgs<ViewUsesDataSetMessage>(message);
  m.uses = 0;
  const ViewRecord* view = GetViewPtrFromId(message->target);
  if (view == nullptr || view->analysisSet == 0) return kOMNotHandled;
  AnalysisSetListMessage members{};
  members.header.target = view->analysisSet;
  members.header.code = kSetMembers;
  const OMStatus status = OMSendMessage(&members.header);
  if (status != kOMDone) return status;
  /* 1310 answers the set's own handle: read, never disposed. */
  for (ObjectID analysis : IdsOf(members.list, members.count)) {
    VarUsage usage = GetAnalysisVariables(analysis);
    const SInt16 n = UsageCount(usage);
    // Usage entries count from 1. Both loops stop at the first variable from the data set asked
    // about.
    for (SInt16 i = 1; i <= n && m.uses == 0; ++i) {
      VarUsageEntry e{};
      if (GetUsageEntry(usage, i, &e) && e.variable != 0 && GetVariablesDataSource(e.variable) == m.dataSet)
        m.uses = 1;
    }
    if (m.uses != 0) break;
  }
  return kOMDone;
}

OMStatus ViewCommandList(OMMessage* message) {
  auto& m = OMArgs<BrowseRequestMessage>(message);
  m.offersChoice = 1;
  m.listed = 0;
  m.buttonCount = 0;
  m.buttons = nullptr;
  m.made = 0;
  const OMStatus status = CommandHandle(message->target, &m.buttonCount, &m.buttons);
  // `made` tells the asker that the handle was created for it. It follows the handle and not the
  // status, and is 0 when there is none.
  m.made = m.buttons != nullptr ? 1 : 0;
  return status;
}

OMStatus ViewRoleList(OMMessage* message) {
  auto& m = OMArgs<BrowseRoleMarkersMessage>(message);
  m.count = 0;
  m.markers = nullptr;
  m.made = 0;
  const Targets t = TargetsOf(message->target);
  // Unlike the command list, the roles need no agreement: they are gathered from the targets that
  // answer. Roles 1, 4 from one and 4, 2 from the next give 1, 4, 2, and a repeated role keeps the
  // key letter met first.
  std::vector<RoleKeyEntry> roles;
  for (ObjectID target : t.ids) {
    RoleSummaryMessage ask{};
    ask.header.code = kAnalysisRoleSummary;
    const OMStatus status = SendTo(&ask.header, target, t.classes);
    if (status == kOMDone && ask.entries != nullptr && *ask.entries != nullptr && ask.count > 0) {
      const Size held = GetHandleSize(ask.entries) / Size(sizeof(RoleKeyEntry));
      const auto* e = reinterpret_cast<const RoleKeyEntry*>(*ask.entries);
      for (Size i = 0; i < std::min<Size>(ask.count, held); ++i) {
        const bool seen = std::any_of(roles.begin(), roles.end(), [&](const RoleKeyEntry& r) { return r.role == e[i].role; });
        if (!seen) roles.push_back(e[i]);
      }
    }
    // The handle is disposed of only when `answered` is set; otherwise it is not this function's
    // to release.
    if (ask.answered != 0 && ask.entries != nullptr) DisposeHandle(ask.entries);
  }
  if (roles.empty()) {
    const OMStatus status = DefaultRoleSummary(&m.count, &m.markers);
    m.made = m.markers != nullptr ? 1 : 0;
    return status;
  }
  m.markers = NewHandle(Size(roles.size() * sizeof(RoleKeyEntry)));
  if (m.markers == nullptr) return memFullErr;
  std::memcpy(*m.markers, roles.data(), roles.size() * sizeof(RoleKeyEntry));
  m.count = SInt16(roles.size());
  m.made = 1;
  return kOMDone;
}

OMStatus ViewAssignVariables(OMMessage* message) {
  const auto& m = OMArgs<BrowseUseVariablesMessage>(message);
  const ObjectID self = message->target;
  ViewRecord* view = GetViewPtrFromId(self);
  // An empty usage is a success with nothing done, tested before the view so that no transaction
  // is opened for it.
  if (UsageCount(m.usage) <= 0) return kOMDone;
  if (view == nullptr) return kRefused;
  // Text editing ends before the transaction begins, so closing the editor is not part of what
  // this assignment's Undo takes back.
  EndTextEditing(view);
  Str255 name;
  GetIndString(name, kTransactionNames, RemovesVariables(m.usage) ? kRemoveName : kAssignName);
  if (BeginWindowTransaction(self, name) != 0) return kRefused;

  bool cancelled = false;
  bool paused = false;
  OMStatus status = kOMDone;
  // From here on there is no early return: the outcome is kept in `status`, so that drawing is
  // resumed and the pending areas are flushed on each path.
  ViewSuspendDrawing(self);
  const std::vector<ObjectID> analyses = SelectedAnalyses(self, true);
  if (!analyses.empty()) {
    status = AssignToAnalyses(analyses, m.usage, m.modifiers, &cancelled, &paused);
  } else {
    status = AssignToHoldingArea(self, m.usage);
  }
  if (cancelled) {
    // A cancel takes back what earlier analyses in the loop had already accepted, and the window's
    // undo is then forgotten because the transaction it would refer to is gone.
    OMAbortTheTransaction(1);
    ForgetWindowUndo(self);
  } else {
    // After a user stop the work so far is kept, although the answer is still 3. Calculation is
    // switched off inside the transaction, before it is closed.
    if (paused) ViewPauseCalculation(view);
    EndWindowTransaction(self);
    (void)ViewEditCommand(view, kViewEditShowSelection);
  }
  ViewResumeDrawing(self);
  ViewFlushPendingInval(self);
  return status;
}

OMStatus ViewCommandBalloon(OMMessage* message) {
  const auto& m = OMArgs<TileHelpNotice>(message);
  if (m.part != kCommandListKind || m.index < 1) return kRefused;
  SInt16 count = 0;
  Handle entries = nullptr;
  if (CommandHandle(message->target, &count, &entries) != kOMDone || entries == nullptr) return kRefused;
  const Size held = GetHandleSize(entries) / Size(sizeof(RoleDescription));
  SInt16 id = 0;
  // The index counts from 1 and is held to both the count and the handle. The id is read before
  // the handle is disposed of.
  const bool inList = m.index <= count && m.index <= held;
  if (inList) id = reinterpret_cast<const RoleDescription*>(*entries)[m.index - 1].role;
  DisposeHandle(entries);
  if (!inList) return kRefused;
  if (id == kSeparatorId) id = kSeparatorBalloonItem;
  SInt16 list = 0, item = 0;
  // Ids 1 to 12 are their own item in the view's list: id 8 gives list 1136, item 8. Another id,
  // say 20, is put to the targets in turn, and the first to name a list decides.
  if (id >= 1 && id <= kLastOwnBalloonItem) {
    list = kCommandBalloons;
    item = id;
  } else {
    const Targets t = TargetsOf(message->target);
    for (ObjectID target : t.ids) {
      CommandBalloonMessage ask{};
      ask.header.code = kCommandBalloonQuery;
      ask.command = id;
      if (SendTo(&ask.header, target, t.classes) == kOMDone && ask.list != 0) {
        list = ask.list;
        item = ask.item;
        break;
      }
    }
  }
  if (list == 0 || item < 1) return kRefused;
  DisplayBalloonHintFromRes(list, item, &m.rect, m.where);
  return kOMDone;
}

/* ---- The calculation switch ---- */

Boolean ViewCalculationIsOn(ObjectID view) {
  // A view that cannot be found counts as switched off.
  const ViewRecord* record = GetViewPtrFromId(view);
  return record != nullptr && record->calcOff == 0;
}

void ViewPauseCalculation(ViewRecord* view) {
  // A view already paused is left alone, so repeated pauses reach the analysis set once.
  if (!ValidView(view) || view->calcOff != 0) return;
  if (!ViewIsDrawing(view)) ViewRestorePort(view);
  if (view->calcCheckBox != nullptr) SetControlValue(view->calcCheckBox, 0);
  view->calcOff = 1;
  if (view->analysisSet != 0) SetCalculationState(view->analysisSet, 0, 0);
}

void ViewResumeCalculation(ViewRecord* view, Boolean commandKey, Boolean updateOutputs) {
  if (!ValidView(view) || view->calcOff == 0) return;
  // The flag and the analysis set are switched on before the refresh and recalculation are sent,
  // so those messages find calculation running. Without an analysis set, only the flag and the
  // check box change.
  view->calcOff = 0;
  if (view->analysisSet != 0) SetCalculationState(view->analysisSet, 1, commandKey ? 1 : 0);
  if (view->calcCheckBox != nullptr) SetControlValue(view->calcCheckBox, 1);
  if (view->analysisSet == 0) return;
  if (updateOutputs) {
    AnalysisSetUpdateMessage update{};
    update.header.target = view->analysisSet;
    update.header.code = kSetUpdateOutputs;
    update.kind = kUpdateRefresh;
    (void)OMSendMessage(&update.header);
  }
  AnalysisSetRecalculateMessage again{};
  again.header.target = view->analysisSet;
  again.header.code = kSetRecalculate;
  again.tossFirst = commandKey ? 1 : 0;
  (void)OMSendMessage(&again.header);
}

void ViewClickCalculationSwitch(ViewRecord* view, Point where) {
  if (!ValidView(view) || view->calcCheckBox == nullptr) return;
  if (view->port != nullptr) SetPort(view->port);
  // TrackControl answers 0 when the button is released outside the check box; nothing has changed
  // by then, and text editing goes on.
  if (TrackControl(view->calcCheckBox, where, nullptr) == 0) return;
  EndTextEditing(view);
  // The keys are read after tracking, so those held at the release count. Command becomes the
  // recalculation's tossFirst, and Option asks for the outputs to be refreshed first; neither
  // matters when pausing.
  const Boolean command = IsCommandKeyDown();
  const Boolean option = IsOptionKeyDown();
  // The switch is made even if the transaction cannot begin; `began` only keeps the end from being
  // called without a beginning.
  const bool began = BeginNonUndoableWindowTransaction(view->viewObject) == 0;
  if (view->calcOff != 0) {
    ViewResumeCalculation(view, command, option);
  } else {
    ViewPauseCalculation(view);
  }
  if (began) EndWindowTransaction(view->viewObject);
}

/* A calculation the user stopped pauses the view it shows in. */
void ViewBeginBusy(ObjectID view) { ViewPauseCalculation(GetViewPtrFromId(view)); }

/* An analysis about to be cloned tells the view's page composite that a
   display object leaves the selection. */
void ViewSend1456(ObjectID view, ObjectID object) {
  const ViewRecord* record = GetViewPtrFromId(view);
  // The view may still hold the id of a composite that no longer exists, so the id is checked
  // before anything is sent to it.
  if (record == nullptr || record->pageComposite == 0 || !OMValidObjectID(record->pageComposite)) return;
  ItemIdsMessage m{};
  m.header.target = record->pageComposite;
  m.header.code = kItemPartLeft;
  m.first = object;
  (void)OMSendMessage(&m.header);
}

}  // extern "C"
