/*
** The variable browsers: TGrazer (class 9, the abstract base),
** TVariableGrazer (65) and TMapVarGrazer (67, a browser inside a dialog
** that lets the dialog decide on line presses).
**
** A browser keeps its list current by itself: it depends on the listed
** object and on every variable it lists, collects the objects named by
** change notices, and rebuilds in one idle task after a burst of changes.
** Every refresh runs the same steps (source check, browse request,
** candidates, listed object, pop-ups, list, role markers); any failure
** clears the list so nothing stale stays on screen.
**
** Stored form (little-endian, 72 bytes then the flagged variables' stored
** references): version, source, listed object, tile, window object,
** floating, hidden, offers-a-choice, zero, mode, view pop-up, view choice,
** source pop-up, its item count, flagged count, 32 zero bytes. Candidates,
** items, role markers and changed objects are rebuilt by the first refresh.
*/
#include <algorithm>
#include <cstring>

#include "application_object.h"
#include "browsers.h"
#include "hints.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_selections.h"
#include "om_tasks.h"
#include "om_transactions.h"
#include "platform/events/events.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "stored_finger.h"
#include "data_column.h"
#include "app_shell.h"
#include "ui/browser_internal.h"
#include "ui/ui_classes.h"
#include "window_class.h"
#include "window_layer.h"
#include "view_front_target.h"

namespace {

using nbbrowse::GrazerRecord;

constexpr UInt32 kGrazerVersion = 0x00010001;
// The fields in use end at byte 39 (the flagged count at 36 takes four bytes), and 32 zero bytes
// fill the block to 72.
constexpr UInt32 kStoredSize = 72;
/* More flagged variables than any data set holds columns is damage. */
constexpr UInt32 kMaxFlagged = 32767;
constexpr UInt32 kButtonStyle = 5;
constexpr SInt16 kBrowserHelpButtons = 1;
constexpr SInt16 kBrowserHelpSource = 2;
constexpr SInt16 kBrowserHelpView = 3;
constexpr SInt16 kBrowserHelpList = 4;
constexpr OMStatus kNoData = nilHandleErr;

// The object's handle holds just a pointer to the record. The record itself lives on the C++ heap,
// so a GrazerRecord* stays good when the handle's block moves. A null pointer in the handle means
// that the record has been disposed of.
GrazerRecord* RecordOf(Handle data) {
  if (data == nullptr || *data == nullptr) return nullptr;
  return *reinterpret_cast<GrazerRecord**>(*data);
}

bool Contains(const std::vector<ObjectID>& v, ObjectID id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// An object of 0 or one that is gone belongs to no class, and an empty class list accepts nothing.
// Refresh relies on both to replace a listed object that has vanished.
bool MemberOfAny(ObjectID object, const std::vector<ClassID>& classes) {
  if (object == 0 || !OMObjectIsReallyHere(object)) return false;
  for (ClassID c : classes) {
    if (OMIsMemberOf(object, c)) return true;
  }
  return false;
}

/* ---- Undo and queueing ---- */

OMStatus EmitGrazerChange(GrazerRecord* g) {
  // Nothing is emitted while the browser is hidden, outside a transaction, or when the transaction
  // already has this kind of change for the browser. A burst of refreshes in one transaction thus
  // adds one change.
  if (g->hidden || OMReturnTopTransaction() == 0 || OMTransactionHasChangeKind(g->self, kChangeOtherEdit)) return kOMDone;
  ChangeInitRecord init{g->self, kChangeOtherEdit, kChangeNeverSnapshot};
  ObjectID change = OMNewObjectWithInitialization(kTChangeGrazerClass, 0, reinterpret_cast<uintptr_t>(&init));
  if (change == 0) return kOMNoMemory;
  const OMStatus s = OMEmitChangeWithInfo(change, g->self, kChangeOtherEdit, kChangeNeverSnapshot);
  return s == kOMHarmlessRefusal ? kOMDone : s;
}

// Gives null for a browser without a window object and for one whose window object is gone, so
// callers need a single test.
WindowPtr BrowserWindow(GrazerRecord* g) {
  if (g->windowObject == 0 || !OMValidObjectID(g->windowObject)) return nullptr;
  return GetWindowPtrFromId(g->windowObject);
}

// An embedded browser returns at once: its window belongs to the view or dialog around it, and its
// queued tasks stay. For a floating one the pending refresh is dropped too, as it would show the
// window again.
void HideFloatingWindow(GrazerRecord* g) {
  if (!g->floating) return;
  if (g->windowObject != 0 && IsObjectWindowVisible(g->windowObject)) HideObjectWindow(g->windowObject);
  RemoveAllOfObjectsTasks(g->self);
}

/* ---- Clearing ---- */

void Clear(GrazerRecord* g) {
  nbbrowse::DropItemDependencies(g);
  // The dependency is removed while listed still holds the id that is needed to remove it.
  if (g->listed != 0 && OMValidObjectID(g->listed)) OMRemoveDependency(g->listed, g->self);
  g->listed = 0;
  g->source = 0;
  g->candidates.clear();
  g->items.clear();
  g->flagged.clear();
  g->changed.clear();
  if (g->tile != 0 && OMValidObjectID(g->tile)) {
    HierarchicalList empty = NewHierarchicalList();
    // On success the tile has taken over the empty hierarchy; on failure it still belongs here and
    // is tossed.
    if (empty != nullptr && SetCurrentHierarchy(g->tile, empty) != kOMDone) TossHierarchicalList(&empty);
  }
  HideFloatingWindow(g);
}

/* ---- Refresh ---- */

struct PortKeeper {
  // Refresh returns from more than one place and draws into the browser's window, so the caller's
  // port is put back by the destructor.
  PortKeeper() { GetPort(&saved); }
  ~PortKeeper() { SetPort(saved); }
  GrafPtr saved = nullptr;
};

// Asks the source what to list and which buttons to show, and passes the buttons to the tile. A
// status other than not handled stops the refresh, and Refresh then clears the browser.
OMStatus AskSource(GrazerRecord* g, ObjectID source) {
  BrowseRequestMessage q{};
  q.header.target = source;
  q.header.code = kBrowseRequest;
  OMStatus s = OMSendMessage(&q.header);
  if (s == kOMNotHandled) {
    /* A source that has no browse answer lists itself, without buttons. */
    q = BrowseRequestMessage{};
    q.listed = source;
    s = kOMDone;
  }
  if (s != kOMDone) return s;
  g->offersChoice = q.offersChoice;
  // A source that offers no choice dictates the listed object. When it names none, the present one
  // stays and Refresh checks it later.
  if (!q.offersChoice && q.listed != 0) nbbrowse::SetListed(g, q.listed);
  if (g->tile == 0) {
    // Without a tile there is nobody to adopt a table made for this request, so it is disposed of
    // here. A table with made unset still belongs to the source.
    if (q.made && q.buttons != nullptr) DisposeHandle(q.buttons);
    return kOMDone;
  }
  TileButtonsMessage b{};
  b.header.target = g->tile;
  b.header.code = kTileSetButtons;
  b.count = q.buttonCount;
  b.table = q.buttons;
  // Adoption moves the ownership of the table to the tile, but only if the message succeeds; the
  // failure case is handled after the call.
  b.adopt = q.made;
  b.height = 0;
  b.style = kButtonStyle;
  s = OMSendMessage(&b.header);
  if (s != kOMDone && q.made && q.buttons != nullptr) DisposeHandle(q.buttons);
  return s;
}

// Returns whether the candidates differ from the last time, so that the pop-ups are rebuilt only
// when needed. An object found under two listed classes is kept once, at its first place.
bool CollectCandidates(GrazerRecord* g) {
  std::vector<ObjectID> all;
  for (ClassID c : g->listedClasses) {
    UInt32 n = 0;
    Handle list = nullptr;
    AllObjectsOfClass(c, &n, &list);
    for (ObjectID id : nbbrowse::HandleToIds(list, n)) {
      if (!Contains(all, id)) all.push_back(id);
    }
    if (list != nullptr) DisposeHandle(list);
  }
  // The comparison includes the order, since a pop-up item is matched to a candidate by its
  // position.
  if (all == g->candidates) return false;
  g->candidates = all;
  return true;
}

// Walks the windows from front to back, skipping floaters such as a floating browser itself, and
// takes the first whose refCon is a candidate. The result is 0 if no candidate has a window.
ObjectID FrontCandidate(GrazerRecord* g) {
  for (WindowPeek w = reinterpret_cast<WindowPeek>(FrontWindow()); w != nullptr; w = w->nextWindow) {
    if (WLWindowIsAFloater(reinterpret_cast<WindowPtr>(w))) continue;
    const ObjectID o = ObjectID(w->refCon);
    if (o != 0 && Contains(g->candidates, o)) return o;
  }
  return 0;
}

// param is either the browser's own id, meaning keep the present source, or the id of a new
// source. Idle tasks and RefreshNow both come through here.
OMStatus Refresh(GrazerRecord* g, ObjectID param) {
  EmitGrazerChange(g);
  PortKeeper port;
  if (WindowPtr w = BrowserWindow(g)) {
    SetPort(w);
  } else {
    // A window id that no longer leads to a window is forgotten, so that later steps do not use
    // it.
    g->windowObject = 0;
  }
  const ObjectID source = param == g->self ? g->source : param;
  OMStatus s = kOMDone;
  if (source == 0 || !OMObjectIsReallyHere(source)) {
    // The class test below applies to a new source alone; the present one has passed it before and
    // just has to exist still.
    s = kGrazerNoSource;
  } else if (param != g->self && !MemberOfAny(source, g->sourceClasses)) {
    s = kGrazerSourceRefused;
  }
  if (s == kOMDone) {
    g->source = source;
    s = AskSource(g, source);
  }
  if (s == kOMDone) {
    const ObjectID listedBefore = g->listed;
    bool candidatesChanged = false;
    // Under a source with a fixed listed object the candidates are collected once and kept; with a
    // choice they are collected at each refresh, as data sets may have come or gone.
    if (g->offersChoice || g->candidates.empty()) candidatesChanged = CollectCandidates(g);
    // This catches a first refresh, a listed object that has been disposed of and one of a class
    // no longer accepted. The front candidate takes its place, or 0 if there is none.
    if (!MemberOfAny(g->listed, g->listedClasses)) nbbrowse::SetListed(g, FrontCandidate(g));
    /* A source that offers a choice after one that did not (a view after
       its data set) needs the source pop-up, and the other way round. */
    const bool choiceShownWrong = (g->offersChoice != 0) != (g->sourcePopUp != 0);
    // The last condition covers the first refresh under a source without a choice, where the view
    // pop-up has not been built yet though nothing else may have changed.
    if (candidatesChanged || g->listed != listedBefore || choiceShownWrong ||
        (!g->offersChoice && g->viewPopUp == 0)) {
      s = nbbrowse::RebuildPopUps(g);
    }
  }
  if (s == kOMDone) s = nbbrowse::RebuildForMode(g);
  if (s == kOMDone) {
    WindowPtr w = BrowserWindow(g);
    // An empty update region means that no redraw is pending, so the markers have to be drawn at
    // once.
    const bool immediate = w == nullptr || EmptyRgn(reinterpret_cast<WindowPeek>(w)->updateRgn);
    nbbrowse::RefreshRoleMarkers(g, immediate);
    g->changed.clear();
    // The floating window appears after the list has been built, so the user does not see it empty
    // or outdated.
    if (g->floating && !g->hidden && g->windowObject != 0 && !IsObjectWindowVisible(g->windowObject)) {
      ShowObjectWindow(g->windowObject);
      SelectObjectWindow(g->windowObject);
    }
    return kOMDone;
  }
  // Reached on any failed step. Clear also drops the source, so a later refresh that keeps the
  // source fails until a new one is set.
  Clear(g);
  return s;
}

/* ---- Notices ---- */

bool ShowsLevels(const GrazerRecord* g) {
  return g->mode == kGrazerVariablesAndLevels || g->mode == kGrazerEmbeddedAndLevels || g->mode == kGrazerLevels;
}

// Keeps changed sorted from high to low without duplicates. With 9 and 5 present, 7 goes in before
// the 5; a second 7 finds the first and is dropped.
void NoteChanged(GrazerRecord* g, ObjectID object) {
  auto at = std::lower_bound(g->changed.begin(), g->changed.end(), object, std::greater<ObjectID>());
  if (at == g->changed.end() || *at != object) g->changed.insert(at, object);
}

// Reads the changed objects out of an enquirer and queues one refresh for them all. A null
// enquirer, or a handle that is not one, takes the undo path.
OMStatus ChangeNotice(GrazerRecord* g, Handle enquirer) {
  if (enquirer == nullptr || !IsAChangeEnquirer(enquirer)) {
    /* Undoing a transaction that held the browser's change comes here:
       a visible browser refreshes. */
    if (g->hidden) return EmitGrazerChange(g);
    nbbrowse::QueueRefresh(g, g->self);
    return kOMDone;
  }
  const UInt32 count = nble::GetU32(*enquirer + 4);
  // The count in the header is limited by what the handle can hold: a count of 10 in a handle with
  // room for 3 notes reads 3.
  const Size room = (GetHandleSize(enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  bool added = false;
  for (UInt32 i = 0; i < count && Size(i) < room; ++i) {
    ChangeNote note;
    // The enquirer is dereferenced anew in each pass and the note copied out, because the calls in
    // the loop could move the handle's block.
    std::memcpy(&note, *enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
    // Edits of values change no line unless levels are listed, so typing into a column does not
    // rebuild a plain list of variables.
    if (!ShowsLevels(g) && note.change != 0 &&
        (OMIsMemberOf(note.change, kTVariableValueChangeClass) || OMIsMemberOf(note.change, kTDataVariableChangeClass))) {
      continue;
    }
    NoteChanged(g, note.object);
    added = true;
  }
  if (!added) return kOMDone;
  const ObjectID front = GetWindowObjectID(WLFrontNonFloatingWindow());
  // A floating browser waits while another window is in front. The objects noted above stay in
  // changed and are there for the next refresh.
  if (g->floating && g->source != 0 && OMObjectIsReallyHere(g->source) && g->source != front) return kOMDone;
  nbbrowse::QueueRefresh(g, g->self);
  return kOMDone;
}

/* A button press: the selected items go to the source as a usage list. */
OMStatus ButtonPressed(GrazerRecord* g, const TileButtonNotice& n) {
  UInt16 count = 0;
  Handle lines = nullptr;
  if (ReturnCurrentListSelection(g->tile, &count, &lines) != kOMDone || lines == nullptr) return kOMDone;
  HierarchicalList h = nullptr;
  ReturnCurrentHierarchy(g->tile, &h);
  Handle refs = nullptr;
  OMStatus s = h == nullptr ? OMStatus(kOMNotHandled) : ExtractRefConsFromSelection(h, count, lines, &refs);
  DisposeHandle(lines);
  if (s != kOMDone || refs == nullptr) return s;
  // The references are copied because their handle is disposed of next. The count comes from the
  // size: 12 bytes hold 3 references.
  std::vector<UInt32> picked(reinterpret_cast<UInt32*>(*refs),
                             reinterpret_cast<UInt32*>(*refs) + GetHandleSize(refs) / Size(sizeof(UInt32)));
  DisposeHandle(refs);
  // The list is made large enough for the whole selection. Items skipped below leave it partly
  // filled, and its count is corrected afterwards.
  VarUsage usage = NewVarUsage(SInt16(picked.size()));
  if (usage == nullptr) return memFullErr;
  SInt16 index = 0;
  for (UInt32 ref : picked) {
    // A reference is a position in items counted from 1, so 0 and values beyond the end name no
    // item.
    if (ref < 1 || ref > g->items.size()) continue;
    const GrazerItem item = g->items[ref - 1];
    VarUsageEntry e{};
    e.role = SInt16(n.command);
    if (item.kind == kGrazerItemVariable) {
      e.variable = item.variable;
      // A flagged variable is passed with appearance 1; others ask for their own appearance.
      e.appearance = item.flagged ? UInt32(1) : UInt32(kUsageOwnAppearance);
    } else if (item.kind == kGrazerItemLevel) {
      // A level is no object of its own, so a finger object pointing at it is made to stand in the
      // usage list. It lives until the source has answered.
      Finger f;
      ClearFinger(&f);
      UnOrdValue(item.variable, item.level, 1, &f);
      const ObjectID finger = OMNewObject(kTFingerClass, 0);
      if (finger != 0) SetFingerObjectValue(finger, &f);
      DisposeFinger(&f);
      if (finger == 0) continue;
      e.variable = finger;
      e.appearance = 1;
    } else {
      continue;
    }
    SetUsageEntry(usage, ++index, &e);
  }
  // The leading count is set to the entries really filled: with five items picked and two skipped,
  // index is 3 and the source sees three entries.
  nble::PutI16(*usage, index);
  BrowseUseVariablesMessage u{};
  u.header.target = g->source;
  u.header.code = kBrowseUseVariables;
  u.usage = usage;
  u.modifiers = n.modifiers;
  if (g->source != 0) OMSendMessage(&u.header);
  // Removes the finger objects made for levels; listed variables of other classes are left alone.
  // The validity test covers a finger that went away while the source was handling the message.
  for (SInt16 i = 1; i <= index; ++i) {
    VarUsageEntry e{};
    if (GetUsageEntry(usage, i, &e) && e.variable != 0 && OMValidObjectID(e.variable) &&
        OMGetObjectClass(e.variable) == kTFingerClass) {
      ObjectID f = e.variable;
      OMDisposeObject(&f);
    }
  }
  DisposeVarUsage(&usage);
  // View choice 4 needs the list rebuilt after a press. For the others the list stays and the role
  // markers alone are renewed.
  if (g->viewChoice == 4) return Refresh(g, g->self);
  nbbrowse::RefreshRoleMarkers(g, true);
  return kOMDone;
}

// The last item of the source pop-up opens another data set; the items before it are the
// candidates in order, so item 2 means candidates[1].
OMStatus ChooseSource(GrazerRecord* g, SInt16 item) {
  ObjectID choice = 0;
  if (item == g->sourceItemCount) {
    const ClassID c = g->listedClasses.empty() ? ClassID(kTDataSetClass) : g->listedClasses.front();
    Str255 prompt, name;
    GetIndString(prompt, nbbrowse::kBrowserStrings, nbbrowse::kOpenPrompt);
    GetClassDisplayName(c, name);
    ParamTextInPlace(prompt, name, nullptr, nullptr, nullptr);
    Boolean flag = false;
    /* A data set opened from a browser inside a view opens behind it. */
    if (!g->floating) SetFrontViewSearch();
    const ObjectID opened = DoOpenItem(c, prompt, nullptr, &flag);
    // Called for a floating browser as well, so that a search set for this opening does not affect
    // a later one.
    ClearFrontViewSearch();
    if (MemberOfAny(opened, g->listedClasses)) {
      choice = opened;
    } else if (opened != 0) {
      // What was opened may be a document and not itself something to list. The first object in it
      // that has a listed class and a window is taken.
      UInt32 n = 0;
      Handle list = nullptr;
      OMGetObjectsInDocument(opened, &n, &list);
      for (ObjectID o : nbbrowse::HandleToIds(list, n)) {
        if (MemberOfAny(o, g->listedClasses) && GetWindowPtrFromId(o) != nullptr) {
          choice = o;
          break;
        }
      }
      if (list != nullptr) DisposeHandle(list);
    }
  } else if (item >= 1 && size_t(item) <= g->candidates.size()) {
    choice = g->candidates[size_t(item) - 1];
  }
  // The flags belong to variables of the former listed object, so they are cleared before the new
  // one is listed.
  if (choice != 0 && choice != g->listed) {
    nbbrowse::SetListed(g, choice);
    g->flagged.clear();
    Refresh(g, g->self);
  }
  // The pop-up is set back to the object really listed. This matters when the opening was
  // cancelled, as the pop-up would otherwise go on showing the open item.
  const auto at = std::find(g->candidates.begin(), g->candidates.end(), g->listed);
  if (g->tile != 0 && g->sourcePopUp != 0 && at != g->candidates.end()) {
    SetCurrentPopUpItem(g->tile, g->sourcePopUp, SInt16(at - g->candidates.begin() + 1));
  }
  return kOMDone;
}

// The source gets the first say, and the browser's own hint is shown if the source does not handle
// the request. Parts without a hint are reported as not handled.
OMStatus Help(GrazerRecord* g, OMMessage* m) {
  if (g->source != 0 && OMObjectIsReallyHere(g->source)) {
    const OMStatus s = OMForwardMessage(m, g->source);
    if (s == kOMDone) return s;
  }
  const auto& n = OMArgs<TileHelpNotice>(m);
  SInt16 index = 0;
  if (n.part == 1) index = kBrowserHelpButtons;
  // A pop-up number of 0 means that the pop-up does not exist, so it must not match a notice whose
  // index is 0.
  if (n.part == 2 && n.index == g->sourcePopUp && g->sourcePopUp != 0) index = kBrowserHelpSource;
  if (n.part == 2 && n.index == g->viewPopUp && g->viewPopUp != 0) index = kBrowserHelpView;
  if (n.part == 3) index = kBrowserHelpList;
  if (index == 0) return kOMNotHandled;
  DisplayBalloonHintFromRes(nbbrowse::kBrowserStrings, index, &n.rect, n.where);
  return kOMDone;
}

/* The least drag: the pressed variable follows the mouse until it is let
   go; the window object is offered it there, and when it takes it the
   press selects nothing. A release over the browser itself, or a window
   object that does not take drops, leaves the press an ordinary one. */
void DragLine(GrazerRecord* g, TileLinePressNotice& n) {
  GrazerLineMessage q{};
  q.header.target = g->self;
  q.header.code = kGrazerLineVariable;
  q.line = n.line;
  // The browser asks itself for the line's variable. A level gives 0, so levels cannot be dragged.
  if (g->windowObject == 0 || OMSendMessage(&q.header) != kOMDone || q.variable == 0) return;
  // The offset counts from the line's corner: a line at top 40, left 10 with offset v 5, h 3 gives
  // the point v 45, h 13.
  Point at{SInt16(n.lineRect.top + n.offset.v), SInt16(n.lineRect.left + n.offset.h)};
  while (StillDown()) GetMouse(&at);
  // Read once more after the button is up, so the drop is offered at the release point even if the
  // loop never ran.
  GetMouse(&at);
  GrazerDropMessage drop{};
  drop.header.target = g->windowObject;
  drop.header.code = kGrazerDropVariable;
  drop.browser = g->self;
  drop.variable = q.variable;
  drop.where = at;
  if (OMSendMessage(&drop.header) == kOMDone && drop.taken != 0) n.answer = 0;
}

// Answers what the tile asks of its controller: drawing and naming lines, and reacting to buttons,
// pop-ups and presses. The reference of a line is the item's position in items counted from 1.
OMStatus ControllerNotice(GrazerRecord* g, OMMessage* m) {
  switch (m->code) {
    case kTileDrawLineNotice: {
      const auto& n = OMArgs<TileDrawLineNotice>(m);
      nbbrowse::DrawItem(g, n.reference, n.rect);
      return kOMDone;
    }
    case kTileButtonNotice: return ButtonPressed(g, OMArgs<TileButtonNotice>(m));
    case kTilePopUpNotice: {
      const auto& n = OMArgs<TilePopUpNotice>(m);
      // ChangeView and ChooseSource are told apart by the pop-up's number; the test for 0 keeps a
      // missing pop-up from matching.
      if (n.index != 0 && n.index == g->viewPopUp) return nbbrowse::ChangeView(g, n.item);
      if (n.index != 0 && n.index == g->sourcePopUp) return ChooseSource(g, n.item);
      return kOMNotHandled;
    }
    case kTileAssignedNotice: return kOMDone;
    case kHierRefconToStored:
    case kHierRefconFromStored: {
      // References are positions in items and not object ids, so they are the same in stored and
      // live form and need no translation.
      auto& r = OMArgs<HierRefconMessage>(m);
      r.translated = r.value;
      return kOMDone;
    }
    case kTileLinePressNotice:
    case kTileLineRangePressNotice:
      // Forwarding comes before dragging, so a browser with both settings leaves the press to its
      // dialog.
      if (g->forwardsPresses && g->windowObject != 0) return OMForwardMessage(m, g->windowObject);
      if (g->startsDrags && m->code == kTileLinePressNotice) DragLine(g, OMArgs<TileLinePressNotice>(m));
      return kOMDone;
    case kTileWillDrawNotice:
      // An embedded browser carries out its pending refresh just before the tile draws, so that no
      // outdated list is drawn. The parameter is read before the task is removed, because it may
      // name a new source.
      if (!g->floating && GetObjectsTaskQueueEntry(g->self) != 0) {
        UInt32 parameter = 0;
        ObjectID object = 0;
        GetTaskEntry(GetObjectsTaskQueueEntry(g->self), &object, &parameter);
        RemoveAllOfObjectsTasks(g->self);
        Refresh(g, parameter);
      }
      return kOMDone;
    case kTileHelpNotice: return Help(g, m);
    case kTileLineTextNotice: {
      const auto& n = OMArgs<TileLineTextNotice>(m);
      nbbrowse::ItemText(g, n.reference, n.text);
      return kOMDone;
    }
    default: return kOMNotHandled;
  }
}

/* ---- Browser messages ---- */

OMStatus SetSource(GrazerRecord* g, ObjectID object) {
  if (object == 0) {
    Clear(g);
    return kOMDone;
  }
  if (object == g->self || MemberOfAny(object, g->sourceClasses)) {
    nbbrowse::QueueRefresh(g, object);
    return kOMDone;
  }
  // An object that cannot be a source hides a floating browser but leaves its list in place; an
  // embedded browser does not react.
  HideFloatingWindow(g);
  return kOMDone;
}

// Clear drops the source as well, so a later Show starts from the front window and not from where
// the browser left off.
OMStatus Hide(GrazerRecord* g) {
  if (g->hidden) return kOMDone;
  Clear(g);
  g->hidden = 1;
  return kOMDone;
}

// The source is checked before anything is changed, so a refused call leaves the browser hidden.
OMStatus Show(GrazerRecord* g) {
  ObjectID source = g->source;
  if (source == 0) source = GetWindowObjectID(WLFrontNonFloatingWindow());
  if (source == 0 || !MemberOfAny(source, g->sourceClasses)) return kOMNotHandled;
  // Has to be reset before the refresh is queued: EmitGrazerChange skips hidden browsers, and
  // Refresh brings up the window of a visible one only.
  g->hidden = 0;
  nbbrowse::QueueRefresh(g, source);
  return kOMDone;
}

// Finds the list line of a variable, or of one of its levels when level is not 0. The item at
// index 2 has reference 3, and the hierarchy is searched for that 3. The result is 0 if there is
// no such line.
SInt16 LineOf(GrazerRecord* g, ObjectID variable, SInt16 level) {
  for (size_t i = 0; i < g->items.size(); ++i) {
    const GrazerItem& it = g->items[i];
    const bool match = level == 0 ? (it.kind == kGrazerItemVariable && it.variable == variable)
                                  : (it.kind == kGrazerItemLevel && it.variable == variable && it.level == level);
    if (!match) continue;
    HierarchicalList h = nullptr;
    if (ReturnCurrentHierarchy(g->tile, &h) != kOMDone || h == nullptr) return 0;
    nbbrowse::FreshIndex(h);
    const SInt16 entry = FindThisRefconsElement(h, UInt32(i + 1));
    return entry < 1 ? SInt16(0) : GetElementsLineNo(h, entry);
  }
  return 0;
}

// The list is moved to the selection when this line is the first one selected; adding to a
// selection leaves the view where it is.
OMStatus SelectLine(GrazerRecord* g, const GrazerLineMessage& m, bool select) {
  const SInt16 line = LineOf(g, m.variable, m.level);
  if (line < 1) return kOMNotHandled;
  if (!select) return UnselectThisBrowserTileLine(g->tile, UInt16(line));
  const bool none = ReturnListLineSelectedCount(g->tile) == 0;
  const OMStatus s = SelectThisBrowserTileLine(g->tile, UInt16(line));
  if (s == kOMDone && none) ShowBTListSelection(g->tile);
  return s;
}

// The way back from LineOf: from a visible line through its reference to the item. The pointer
// leads into items, so it must not be kept across a refresh or a clear.
const GrazerItem* ItemOnLine(GrazerRecord* g, SInt16 line) {
  HierarchicalList h = nullptr;
  if (g->tile == 0 || ReturnCurrentHierarchy(g->tile, &h) != kOMDone || h == nullptr) return nullptr;
  nbbrowse::FreshIndex(h);
  if (line < 1 || line > (*h)->lineCountVisible) return nullptr;
  HierarchicalEntry e{};
  GetHierarchicalEntrysInfo(h, line, &e);
  if (e.refcon < 1 || e.refcon > g->items.size()) return nullptr;
  return &g->items[e.refcon - 1];
}

// An empty class list gives a handle of size 0 and not null, so null can stand for lack of memory.
Handle ClassesHandle(const std::vector<ClassID>& v) {
  Handle h = NewHandle(Size(v.size() * sizeof(ClassID)));
  if (h != nullptr && !v.empty()) std::memcpy(*h, v.data(), v.size() * sizeof(ClassID));
  return h;
}

// Replies are written into the fields of the message itself. Changes of tile, window or mode queue
// a refresh and do not carry it out here.
OMStatus BrowserMessage(GrazerRecord* g, OMMessage* m) {
  switch (m->code) {
    case kGrazerSetSource: return SetSource(g, OMArgs<GrazerObjectMessage>(m).object);
    case kGrazerGetListed: OMArgs<GrazerObjectMessage>(m).object = g->listed; return kOMDone;
    case kGrazerHide: return Hide(g);
    case kGrazerShow: return Show(g);
    case kGrazerIsHidden: OMArgs<GrazerFlagMessage>(m).flag = g->hidden; return kOMDone;
    case kGrazerIsFloating: OMArgs<GrazerFlagMessage>(m).flag = g->floating; return kOMDone;
    case kGrazerGetTile: OMArgs<GrazerObjectMessage>(m).object = g->tile; return kOMDone;
    case kGrazerSetTile:
      g->tile = OMArgs<GrazerObjectMessage>(m).object;
      nbbrowse::QueueRefresh(g, g->self);
      return kOMDone;
    case kGrazerGetWindow: OMArgs<GrazerObjectMessage>(m).object = g->windowObject; return kOMDone;
    case kGrazerSetWindow: {
      const auto& w = OMArgs<GrazerWindowMessage>(m);
      g->windowObject = w.window;
      g->floating = w.floating;
      nbbrowse::QueueRefresh(g, g->self);
      return kOMDone;
    }
    case kGrazerListedClasses:
    case kGrazerSourceClasses: {
      auto& q = OMArgs<GrazerListMessage>(m);
      const auto& v = m->code == kGrazerListedClasses ? g->listedClasses : g->sourceClasses;
      q.count = UInt32(v.size());
      // The caller gets a copy of the class list, so changing it has no effect on the browser.
      q.list = ClassesHandle(v);
      if (q.list == nullptr) q.count = 0;
      return q.list == nullptr ? OMStatus(memFullErr) : OMStatus(kOMDone);
    }
    // The four changes to the class lists queue nothing; they take effect at the next refresh.
    case kGrazerAddListedClass: g->listedClasses.push_back(OMArgs<GrazerObjectMessage>(m).object); return kOMDone;
    case kGrazerAddSourceClass: g->sourceClasses.push_back(OMArgs<GrazerObjectMessage>(m).object); return kOMDone;
    case kGrazerClearListedClasses: g->listedClasses.clear(); return kOMDone;
    case kGrazerClearSourceClasses: g->sourceClasses.clear(); return kOMDone;
    case kGrazerGetMode: OMArgs<GrazerModeMessage>(m).mode = g->mode; return kOMDone;
    case kGrazerSetMode:
      g->mode = OMArgs<GrazerModeMessage>(m).mode;
      nbbrowse::QueueRefresh(g, g->self);
      return kOMDone;
    case kGrazerUnselectAll: return g->tile == 0 ? OMStatus(kOMDone) : UnselectAllBrowserTileLines(g->tile);
    case kGrazerSelectLine: return SelectLine(g, OMArgs<GrazerLineMessage>(m), true);
    case kGrazerUnselectLine: return SelectLine(g, OMArgs<GrazerLineMessage>(m), false);
    case kGrazerRefreshNow: return nbbrowse::RefreshNow(g, OMArgs<GrazerObjectMessage>(m).object);
    case kGrazerLineVariable: {
      auto& q = OMArgs<GrazerLineMessage>(m);
      const GrazerItem* it = ItemOnLine(g, q.line);
      // A line holding a level, or no item, answers 0. Callers learn about levels through
      // kGrazerLineLevel.
      q.variable = (it != nullptr && it->kind == kGrazerItemVariable) ? it->variable : 0;
      return kOMDone;
    }
    case kGrazerLineLevel: {
      auto& q = OMArgs<GrazerLineMessage>(m);
      const GrazerItem* it = ItemOnLine(g, q.line);
      const bool level = it != nullptr && it->kind == kGrazerItemLevel;
      q.variable = level ? it->variable : 0;
      q.level = level ? SInt16(it->level) : 0;
      return kOMDone;
    }
    case kGrazerClear: Clear(g); return kOMDone;
    case kGrazerStartDrags: g->startsDrags = true; return kOMDone;
    default: return kOMNotHandled;
  }
}

/* ---- Lifecycle ---- */

OMStatus Create(OMMessage* m) {
  auto* g = new (std::nothrow) GrazerRecord;
  if (g == nullptr) return memFullErr;
  // The handle is just large enough for the pointer to the record. If it cannot be made, the
  // record is deleted again so that nothing is left behind.
  Handle h = NewHandleClear(sizeof(GrazerRecord*));
  if (h == nullptr) {
    delete g;
    return memFullErr;
  }
  g->self = m->target;
  // Preference byte 1 decides whether a new browser starts hidden.
  g->hidden = GetAppPreferenceByte(1);
  *reinterpret_cast<GrazerRecord**>(*h) = g;
  OMArgs<OMCreateMessage>(m).data = h;
  return kOMDone;
}

// The ids needed later are copied first. The pointer in the handle is cleared before the tile and
// window are disposed of, so a message they send back during that time finds no record and is
// turned away. An embedded browser leaves its window alone.
OMStatus Dispose(OMMessage* m) {
  GrazerRecord* g = RecordOf(m->data);
  if (g != nullptr) {
    RemoveAllOfObjectsTasks(g->self);
    nbbrowse::DropItemDependencies(g);
    if (g->listed != 0 && OMValidObjectID(g->listed)) OMRemoveDependency(g->listed, g->self);
    ObjectID tile = g->tile;
    ObjectID window = g->windowObject;
    const bool floating = g->floating != 0;
    *reinterpret_cast<GrazerRecord**>(*m->data) = nullptr;
    delete g;
    if (tile != 0 && OMValidObjectID(tile)) OMDisposeObject(&tile);
    if (floating && window != 0 && OMValidObjectID(window)) OMDisposeObject(&window);
  }
  if (m->data != nullptr) DisposeHandle(m->data);
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

// An object that no longer exists is stored as 0, which reads back as no object.
UInt32 Stored(const FlattenMessage& m, ObjectID object) {
  UInt32 stored = 0;
  if (object != 0 && OMValidObjectID(object)) FlattenObjectId(m.stream, m.header.target, object, &stored);
  return stored;
}

OMStatus Write(GrazerRecord* g, FlattenMessage& m) {
  // Mode 1 stores nothing; the matching mode in Read keeps the existing record and queues a
  // refresh.
  if (m.mode == 1) return kOMDone;
  // The block starts out zeroed, so byte 23 and bytes 40 to 71 are written as 0.
  UInt8 b[kStoredSize] = {};
  nble::PutU32(b, kGrazerVersion);
  nble::PutU32(b + 4, Stored(m, g->source));
  nble::PutU32(b + 8, Stored(m, g->listed));
  nble::PutU32(b + 12, Stored(m, g->tile));
  nble::PutU32(b + 16, Stored(m, g->windowObject));
  b[20] = g->floating;
  b[21] = g->hidden;
  b[22] = g->offersChoice;
  nble::PutU32(b + 24, g->mode);
  nble::PutI16(b + 28, g->viewPopUp);
  nble::PutI16(b + 30, g->viewChoice);
  nble::PutI16(b + 32, g->sourcePopUp);
  nble::PutI16(b + 34, g->sourceItemCount);
  nble::PutU32(b + 36, UInt32(g->flagged.size()));
  OMStatus s = DataStreamWrite(m.stream, b, kStoredSize);
  // The flagged references follow the block only if there are some, and ReadInto decides by the
  // stored count whether to read them.
  if (s != kOMDone || g->flagged.empty()) return s;
  Handle ids = nbbrowse::IdsToHandle(g->flagged);
  if (ids == nullptr) return memFullErr;
  s = WriteOutObjectIndex(m.header.target, UInt32(g->flagged.size()), ids, m.stream);
  DisposeHandle(ids);
  return s;
}

// Version, mode, view choice and flagged count are checked before the record is filled. If a later
// step fails, Read deletes the half-filled record.
OMStatus ReadInto(GrazerRecord* g, UnflattenMessage& m) {
  UInt8 b[kStoredSize];
  OMStatus s = DataStreamRead(m.stream, b, kStoredSize);
  if (s != kOMDone) return s;
  if (nble::GetU32(b) != kGrazerVersion) return 7;
  const UInt32 mode = nble::GetU32(b + 24);
  const SInt16 viewChoice = nble::GetI16(b + 30);
  const UInt32 flagged = nble::GetU32(b + 36);
  if (mode < kGrazerVariables || mode > kGrazerLevels || viewChoice < 1 || viewChoice > 4 ||
      flagged > kMaxFlagged) {
    return kOMNotHandled;
  }
  UInt32 stored[4] = {nble::GetU32(b + 4), nble::GetU32(b + 8), nble::GetU32(b + 12), nble::GetU32(b + 16)};
  ObjectID* fields[4] = {&g->source, &g->listed, &g->tile, &g->windowObject};
  // The ids obtained here are not final: Resolve exchanges them for live ones when
  // kOMResolveStoredIds arrives.
  for (int i = 0; i < 4; ++i) *fields[i] = stored[i] == 0 ? 0 : UnflattenObjectId(m.stream, &stored[i]);
  g->floating = b[20];
  g->hidden = b[21];
  g->offersChoice = b[22];
  g->mode = mode;
  g->viewPopUp = nble::GetI16(b + 28);
  g->viewChoice = viewChoice;
  g->sourcePopUp = nble::GetI16(b + 32);
  g->sourceItemCount = nble::GetI16(b + 34);
  if (flagged == 0) return kOMDone;
  Handle ids = nullptr;
  s = ReadInObjectIndex(flagged, &ids, m.stream);
  if (s != kOMDone) {
    if (ids != nullptr) DisposeHandle(ids);
    return s;
  }
  g->flagged = nbbrowse::HandleToIds(ids, flagged);
  DisposeHandle(ids);
  return kOMDone;
}

// Mode 1 works on the living record, while other modes build a new one. The handle is made last,
// so a failed read has just the record to delete.
OMStatus Read(OMMessage* m) {
  auto& u = OMArgs<UnflattenMessage>(m);
  if (u.mode == 1) {
    GrazerRecord* g = RecordOf(m->data);
    if (g == nullptr) return kNoData;
    nbbrowse::QueueRefresh(g, g->self);
    u.data = m->data;
    return kOMDone;
  }
  auto* g = new (std::nothrow) GrazerRecord;
  if (g == nullptr) return memFullErr;
  g->self = m->target;
  OMStatus s = ReadInto(g, u);
  Handle h = s == kOMDone ? NewHandleClear(sizeof(GrazerRecord*)) : nullptr;
  if (s == kOMDone && h == nullptr) s = memFullErr;
  if (s != kOMDone) {
    delete g;
    return s;
  }
  *reinterpret_cast<GrazerRecord**>(*h) = g;
  u.data = h;
  return kOMDone;
}

// The source, listed object, tile and window must all be found if they were stored, or the browser
// is refused. A flagged variable that cannot be found is dropped, since losing a flag does no harm
// to the rest.
OMStatus Resolve(GrazerRecord* g) {
  ObjectID* fields[4] = {&g->source, &g->listed, &g->tile, &g->windowObject};
  for (ObjectID* f : fields) {
    if (*f == 0) continue;
    *f = SimpleResolution(*f);
    if (*f == 0) return kOMNotHandled;
  }
  for (ObjectID& f : g->flagged) f = SimpleResolution(f);
  std::erase(g->flagged, ObjectID(0));
  return kOMDone;
}

// An id of 0 is valid, as a browser may lack a source, listed object, tile or window.
OMStatus Validate(GrazerRecord* g, OMValidateMessage& m) {
  const ObjectID ids[4] = {g->source, g->listed, g->tile, g->windowObject};
  bool valid = true;
  for (ObjectID id : ids) valid = valid && (id == 0 || OMValidObjectID(id));
  m.valid = valid ? 1 : 0;
  return valid ? OMStatus(kOMDone) : OMStatus(kOMNotHandled);
}

// Codes that come before a record exists, or that end it, are handled first. The rest need the
// record and are sorted by code range to the tile, the window, the browser or the controller
// notices.
OMStatus VariableGrazer(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
      return kOMDone;
    case kOMCreate: return Create(m);
    case kOMInitializeData: return kOMNotHandled;
    case kOMClone:
    case kOMGetName:
    case kOMSetName:
      return 6;
    case kOMDispose: return Dispose(m);
    case kOMUnflatten: return Read(m);
    default: break;
  }
  GrazerRecord* g = RecordOf(m->data);
  if (g == nullptr) return kNoData;
  const SInt32 code = m->code;
  switch (code) {
    case kOMFlatten: return Write(g, OMArgs<FlattenMessage>(m));
    case kOMValidate: return Validate(g, OMArgs<OMValidateMessage>(m));
    // The parameter is the source given to QueueRefresh, or the browser's own id.
    case kOMRunTask: return Refresh(g, OMArgs<OMRunTaskMessage>(m).parameter);
    case kOMTaskRemoved: return kOMDone;
    case kOMApplicationStart: nbbrowse::QueueRefresh(g, g->self); return kOMDone;
    case kOMResolveStoredIds: return Resolve(g);
    case kOMChangeNotice: return ChangeNotice(g, OMArgs<OMChangeNoticeMessage>(m).enquirer);
    default: break;
  }
  /* Help (431) lies inside the window range but belongs to the tile. */
  if ((code >= kTileSetWindow && code <= kTileGetButtons) || code == kWinPointHelp) {
    return g->tile != 0 && OMValidObjectID(g->tile) ? OMForwardMessage(m, g->tile) : OMStatus(kOMNotHandled);
  }
  // The tile's codes are tested before this range, so help requests do not end up at the window.
  if (code >= kWinFirstCode && code <= kWinLastCode) {
    return g->windowObject != 0 && OMValidObjectID(g->windowObject) ? OMForwardMessage(m, g->windowObject)
                                                                      : OMStatus(kOMNotHandled);
  }
  if (nbbrowse::IsBrowserCode(code)) {
    return BrowserMessage(g, m);
  }
  if (code >= kTileDrawLineNotice && code <= kTileLineTextNotice) return ControllerNotice(g, m);
  // Remaining lifecycle codes count as done, while unknown later codes are reported as not
  // handled.
  if (code < kOMLifecycleCodesEnd) return kOMDone;
  return kOMNotHandled;
}

}  // namespace

namespace nbbrowse {

// Gives null for an id that is 0, invalid or not a variable browser, so callers may pass an
// unchecked id.
GrazerRecord* GrazerOf(ObjectID browser) {
  if (browser == 0 || !OMValidObjectID(browser) || !OMIsMemberOf(browser, kTVariableGrazerClass)) return nullptr;
  return RecordOf(OMGetObjectData(browser));
}

// The old dependency is given up before the new one is made. If the new one fails, listed stays 0,
// so a listed object is one whose changes reach the browser.
void SetListed(GrazerRecord* g, ObjectID object) {
  if (object == g->listed) return;
  if (g->listed != 0 && OMValidObjectID(g->listed)) OMRemoveDependency(g->listed, g->self);
  g->listed = 0;
  if (object != 0 && OMMakeDependent(object, g->self) == kOMDone) g->listed = object;
}

// Keeps at most one task queued. A plain refresh gives way to a waiting one, which may carry a new
// source: with source 12 waiting, the browser's own id changes nothing, while source 15 replaces
// the 12.
void QueueRefresh(GrazerRecord* g, ObjectID source) {
  if (source == g->self && GetObjectsTaskQueueEntry(g->self) != 0) return;
  RemoveAllOfObjectsTasks(g->self);
  AppendTaskToQueue(g->self, source);
  EmitGrazerChange(g);
}

OMStatus RefreshNow(GrazerRecord* g, ObjectID source) {
  const OMStatus s = Refresh(g, source);
  // Removed after the refresh and not before, so tasks queued while it ran go as well.
  RemoveAllOfObjectsTasks(g->self);
  return s;
}

}  // namespace nbbrowse

extern "C" {

// The abstract base has no record to hold a source and leaves setting one to its subclasses.
OMStatus TGrazer(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
      return kOMDone;
    case kGrazerSetSource: return kOMNotHandled;
    default: return OMInheritMessage(m);
  }
}

OMStatus TVariableGrazer(OMMessage* m) { return VariableGrazer(m); }

// Everything is inherited except one flag that sends line presses to the window object.
OMStatus TMapVarGrazer(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
      return kOMDone;
    case kOMCreate:
    case kOMUnflatten: {
      const OMStatus s = OMInheritMessage(m);
      if (s == kOMDone) {
        // The flag is set after the inherited call because the record is made there. It is not
        // part of the stored form, so it has to be set after reading as well as after creating.
        Handle h = m->code == kOMCreate ? OMArgs<OMCreateMessage>(m).data : OMArgs<UnflattenMessage>(m).data;
        if (GrazerRecord* g = RecordOf(h)) g->forwardsPresses = true;
      }
      return s;
    }
    default: return OMInheritMessage(m);
  }
}

}  // extern "C"
