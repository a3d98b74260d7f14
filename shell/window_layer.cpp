/*
** The window layer keeps three layers in the Toolbox's single window list:
** floaters (kind 9) always lie in front of document windows (kind 8), and
** modal dialogs in front of everything. The invariant every call keeps:
** walking the list from its head, the leading run holds the floaters (a
** modal dialog may sit before them), then the document windows follow.
** The front document window is the first visible non-floater from
** FrontWindow on; it is the one that looks active, and the floaters look
** active with it unless a modal dialog is in front.
**
** Deactivation and suspension nest independently: each acts on its first
** level only and undoes when its depth falls back to 0, so callers pair
** them. The alert wrappers step out of the way of both (floaters
** suspended, a progress window hidden) and restore them afterwards.
*/
#include "platform/events/events.h"
#include "window_layer.h"

#include <cstring>

#include "layer_hooks.h"
#include "window_hooks.h"
#include "modifier_keys.h"
#include "om_classes.h"
#include "app_shell.h"
#include "platform/menus/menus.h"
#include "platform/cursors/cursors.h"
#include "platform/memory/memory.h"
#include "platform/process/process.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/gestalt.h"
#include "platform/win32/event_glue.h"
#include "shell/window_layer_internal.h"
#include "thermometer.h"
#include "window_class.h"

namespace {

constexpr SInt16 kNoWindowKind = 0;
constexpr SInt16 kModalVariant = 1;
constexpr SInt16 kMovableModalVariant = 5;
constexpr SInt16 kLastModalFrameVariant = 3;
constexpr SInt16 kFloaterProcID = 5;
// The comparison with this ID is strict, so 2064 itself passes through MapProcID unchanged and
// 2065 is the first one turned into the floater ID.
constexpr SInt16 kFirstMappedProcID = 2064;
// Bit 8, the Event Manager's mask for activate events.
constexpr UInt16 kActivateEventMask = 256;
constexpr SInt16 kDragTopMargin = 4;
// DragGrayRgn answers 0x80008000 when the button is released outside the slop rectangle; this is
// that value's high word read as a signed 16-bit number.
constexpr SInt16 kDragReleasedOutsideOffset = -32768;
constexpr SInt16 kFirstRecentredAlert = 129;
constexpr SInt16 kNotAllowedToInteract = -1;

/* The layer's state: one instance for the process. */
struct LayerState {
  // Counts calls still open. Work is done only on the step from 0 to 1 and again when the count is
  // back at 0, so a call without its partner leaves the layer stuck in one state.
  SInt32 deactivationDepth = 0;
  SInt32 suspensionDepth = 0;
  Handle remembered = nullptr; /* the floaters visible at the suspension */
  // Number of window pointers stored in remembered. It rises only when an append succeeds, so it
  // can be used as the bound when reading the handle.
  SInt32 rememberedCount = 0;
};
LayerState gLayer;

WindowPeek Peek(WindowPtr w) { return reinterpret_cast<WindowPeek>(w); }
WindowPtr AsPtr(WindowPeek w) { return reinterpret_cast<WindowPtr>(w); }
WindowPeek Head() { return LMGetWindowList(); }
bool IsFloater(WindowPeek w) { return w != nullptr && w->windowKind == kWLFloaterLayer; }

// Both the kind and the variant must match: a modeless dialog has the dialog kind but another
// variant, and is treated as an ordinary non-floater.
bool IsModalDialog(WindowPtr w) {
  if (w == nullptr || Peek(w)->windowKind != kWLDialogLayer) return false;
  SInt16 variant = GetWVariant(w);
  return variant == kModalVariant || variant == kMovableModalVariant;
}

// Walks the whole list instead of stopping at the first non-floater, because a modal dialog may
// lie ahead of the floaters. The answer is the window to send documents behind; nil means there
// are no floaters and no such step is needed.
WindowPeek LastFloater() {
  WindowPeek last = nullptr;
  for (WindowPeek w = Head(); w != nullptr; w = w->nextWindow)
    if (IsFloater(w)) last = w;
  return last;
}

/* True when a lies in front of b in the list (b may be nil: the end). */
bool InFrontOf(WindowPeek a, WindowPeek b) {
  for (WindowPeek w = Head(); w != nullptr; w = w->nextWindow) {
    // a is tested before b, so a window counts as in front of itself. With b nil the second test
    // cannot match, and the answer is simply whether a is in the list.
    if (w == a) return true;
    if (w == b) return false;
  }
  return false;
}

// Keeps overwriting found until the window is reached, so the last visible one before it wins. Nil
// means nothing visible lies ahead.
WindowPeek NearestVisibleInFront(WindowPeek window) {
  WindowPeek found = nullptr;
  for (WindowPeek w = Head(); w != nullptr && w != window; w = w->nextWindow)
    if (w->visible) found = w;
  return found;
}

WindowPeek NearestVisibleBehind(WindowPeek window) {
  for (WindowPeek w = window->nextWindow; w != nullptr; w = w->nextWindow)
    if (w->visible) return w;
  return nullptr;
}

// Gestalt reports 0 for original black and white QuickDraw, so any other answer allows the colour
// window calls. A failed query counts as no colour.
bool HasColorQuickDraw() {
  SInt32 answer = 0;
  return Gestalt(gestaltQuickdrawVersion, &answer) == noErr && answer != 0;
}

// Highlights the window at once and drops the activate events already queued, so that stale ones
// do not arrive after the change. With nil only the pending activation is cleared.
void Activate(WindowPtr w) {
  if (w != nullptr) {
    HiliteWindow(w, kTrue);
    FlushEvents(kActivateEventMask, 0);
  }
  LMSetCurActivate(w);
}

void Deactivate(WindowPtr w) {
  if (w != nullptr) HiliteWindow(w, kFalse);
  LMSetCurDeactive(w);
}

// The three special IDs are replaced before the range test. 2069 becomes 21 and stays 21, whereas
// without its own case it would exceed 2064 and become floater ID 5, as 2070 does. 2050 becomes
// 2058, which is below the limit and is kept.
SInt16 MapProcID(SInt16 procID) {
  if (procID == 2050) procID = 2058;
  else if (procID == 2052) procID = 2048;
  else if (procID == 2069) procID = 21;
  return procID > kFirstMappedProcID ? kFloaterProcID : procID;
}

// Expects an ID that has been through MapProcID, since the mapped IDs arrive here as 5. ID 21 has
// variant 5 too but is not a floater: the whole ID is compared, not its low four bits.
bool MakesFloater(SInt16 procID) {
  return (procID >= kFloatingWindowFirstProcID && procID <= kFloatingWindowLastProcID) || procID == kFloaterProcID;
}

/* Puts a non-floater that ended up in front of the floaters back behind
   them; a dialog is brought to the very front instead. */
void RepairLayer(WindowPtr w) {
  WindowPtr first = WLFirstFloatingWindow();
  if (first == nullptr || w == nullptr || IsFloater(Peek(w))) return;
  // The window lies ahead of the first floater. A document is moved directly behind the last
  // floater; a dialog may stay where it is. Behind the floaters it is the other way round:
  // documents are in place and a dialog is raised.
  if (!InFrontOf(Peek(first), Peek(w))) {
    if (Peek(w)->windowKind != kWLDialogLayer) WLSendBehind(w, AsPtr(LastFloater()));
    return;
  }
  if (Peek(w)->windowKind == kWLDialogLayer) BringToFront(w);
}

// Covers the visible windows from the front up to and including the front document window, which
// are the ones that look active together. Without a front document window nothing is done, even if
// floaters are visible. The action must not reorder the list, as the walk goes on from the same
// window.
void ForEachActiveWindow(void (*action)(WindowPtr)) {
  WindowPtr frontDocument = WLFrontNonFloatingWindow();
  if (frontDocument == nullptr) return;
  for (WindowPeek w = Peek(FrontWindow()); w != nullptr; w = w->nextWindow) {
    if (w->visible) action(AsPtr(w));
    if (AsPtr(w) == frontDocument) break;
  }
}

// Any Process Manager error answers false, so the program is then treated as being in front.
bool ProgramIsInBackground() {
  ProcessSerialNumber front{}, current{};
  Boolean same = kTrue;
  if (GetFrontProcess(&front) != noErr || GetCurrentProcess(&current) != noErr) return false;
  if (SameProcess(&front, &current, &same) != noErr) return false;
  return same == kFalse;
}

/* An 'ALRT' above 128 is recentred over the main frame in place: its
   first eight bytes are the rectangle, top, left, bottom, right. */
void RecentreAlert(SInt16 alertID) {
  // Alerts numbered 128 and below keep the position in their resource.
  if (alertID < kFirstRecentredAlert) return;
  Handle alrt = GetResource('ALRT', alertID);
  if (alrt == nullptr || GetHandleSize(alrt) < Size(sizeof(Rect))) return;
  Rect box;
  std::memcpy(&box, *alrt, sizeof box);
  CenterRectOnFrame(&box);
  // The handle is dereferenced again here, after CenterRectOnFrame, so a block that moved in
  // between is still written correctly. Only the copy in memory changes; the resource is not
  // marked as changed.
  std::memcpy(*alrt, &box, sizeof box);
}

// Converts only the letters a to z; accented characters come back as they are, so they match only
// in the same case.
char Capital(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

bool SameTitleIgnoringCase(ConstStr255Param a, ConstStr255Param b) {
  // Pascal strings: byte 0 is the length, so unequal lengths end the comparison early and the
  // characters run from 1 to a[0].
  if (a[0] != b[0]) return false;
  for (int i = 1; i <= a[0]; ++i)
    if (Capital(a[i]) != Capital(b[i])) return false;
  return true;
}

/* An enabled push button (item type 4) whose control is active. */
ControlHandle ActiveButton(DialogPtr dialog, SInt16 item) {
  constexpr SInt16 kButtonItem = 4;
  constexpr SInt16 kItemDisabled = 128;
  SInt16 type = 0;
  Handle handle = nullptr;
  Rect box;
  GetDialogItem(dialog, item, &type, &handle, &box);
  // The type holds the kind in its low bits and 128 as the disabled flag: 4 is accepted, 132 (128
  // + 4) is a disabled button and 5 is a check box. Only after this test may the handle be treated
  // as a control.
  if ((type & kItemDisabled) != 0 || (type & ~kItemDisabled) != kButtonItem || handle == nullptr) return nullptr;
  ControlHandle control = reinterpret_cast<ControlHandle>(handle);
  // A control highlight of 0 means active; 255, the dimmed state, is refused along with the other
  // part codes.
  return (**control).contrlHilite == 0 ? control : nullptr;
}

// Dialog items count from 1, so 0 can stand for no match. The first active button with the title
// wins.
SInt16 ButtonTitled(DialogPtr dialog, ConstStr255Param wanted) {
  for (SInt16 item = 1; item <= CountDITL(dialog); ++item) {
    ControlHandle control = ActiveButton(dialog, item);
    if (control == nullptr) continue;
    Str255 title;
    GetControlTitle(control, title);
    if (SameTitleIgnoringCase(title, wanted)) return item;
  }
  return 0;
}

/* The one active button whose title starts with the key; 0 when none or
   several do. */
SInt16 ButtonStartingWith(DialogPtr dialog, SInt16 from, char key) {
  SInt16 found = 0;
  // The search begins at from, so a button before it neither matches nor makes a later match
  // ambiguous. Values below 1 start at the first item.
  for (SInt16 item = from < 1 ? 1 : from; item <= CountDITL(dialog); ++item) {
    ControlHandle control = ActiveButton(dialog, item);
    if (control == nullptr) continue;
    Str255 title;
    GetControlTitle(control, title);
    if (title[0] == 0 || Capital(title[1]) != key) continue;
    // A second match makes the key ambiguous, and no button is chosen rather than the first one.
    if (found != 0) return 0;
    found = item;
  }
  return found;
}

// The four Toolbox alert calls share this signature, which lets RunAlert serve them all.
typedef SInt16 (*ToolboxAlert)(SInt16, ModalFilterProcPtr);

// Common body of the alert wrappers: prepare the windows, run the Toolbox alert, then restore
// them. When interaction is not allowed it answers -1 before anything has been changed, so there
// is nothing to undo.
SInt16 RunAlert(ToolboxAlert show, SInt16 alertID, ModalFilterProcPtr filter) {
  if (!MayInteractWithUser()) return kNotAllowedToInteract;
  ObjectID progress = 0;
  // A progress window counts only when it is the front document window. Its object ID is kept
  // rather than its pointer, so it can be checked for validity after the alert.
  ObjectID frontObject = GetWindowObjectID(WLFrontNonFloatingWindow());
  if (frontObject != 0 && OMIsMemberOf(frontObject, kTThermometerClass)) {
    HideObjectWindow(frontObject);
    progress = frontObject;
  }
  InitCursor();
  RecentreAlert(alertID);
  // Nil asks for the program's default filter, while kWLNoFilter asks for none and becomes the nil
  // that makes the Toolbox use its own standard filter.
  if (filter == nullptr) filter = DefaultAlertFilter;
  else if (filter == kWLNoFilter) filter = nullptr;
  // Both depths go up here and come down in reverse order after the alert. An alert run from
  // inside another only deepens the counts and leaves the windows' look to the outer one.
  WLDeactivateFloatersAndFirstDocumentWindow();
  WLSuspendFloatingWindows();
  // Noted before the alert runs, because afterwards another window may be in front; WLValidWindow
  // then checks that this one still exists.
  WindowPtr modal = FrontWindowIsModal() ? WLFrontNonFloatingWindow() : nullptr;

  SInt16 item = show(alertID, filter);

  WLResumeFloatingWindows();
  WLActivateFloatersAndFirstDocumentWindow();
  // The object may have been disposed of while the alert was up, so its ID is tested before the
  // window is shown again.
  if (progress != 0 && OMValidObjectID(progress)) {
    ShowObjectWindow(progress);
    ThermometerGetRecordMessage m{};
    m.header.target = progress;
    m.header.code = kThermometerGetRecord;
    if (OMSendMessage(&m.header) == kOMDone && m.record != nullptr) ThermometerChangedValues(m.record, 1, 1, 1);
  }
  /* Selected through the layer: the plain selection would lift the modal
     dialog above the floaters, and a dialog it opens next, made behind
     the floaters, would then come up hidden behind it. */
  if (modal != nullptr && WLValidWindow(modal)) {
    WLSelectWindow(modal);
    ASI_EnableWindowsEx(modal, 0, 0, 1);
  }
  return item;
}

// Turns the hook's letter into a wrapper call; an unlisted letter gives the plain alert. The nil
// filter selects the default one in RunAlert.
SInt16 HookAlert(char kind, SInt16 alertID) {
  switch (kind) {
    case 's':
      return WLStopAlert(alertID, nullptr);
    case 'c':
      return WLCautionAlert(alertID, nullptr);
    case 'n':
      return WLNoteAlert(alertID, nullptr);
    default:
      return WLPlainAlert(alertID, nullptr);
  }
}

void HookSelectObjectWindow(UInt32 object) { SelectObjectWindow(object); }

bool InstallWindowLayer() {
  const WindowLayerHooks hooks = {HookAlert};
  InstallWindowLayerHooks(&hooks);
  const ObjectWindowHooks windows = {WLFrontNonFloatingWindow, WLFirstVisibleFloatingWindow, HookSelectObjectWindow};
  InstallObjectWindowHooks(&windows);
  return true;
}

// Exists for its initialiser, which installs the hooks during static initialisation, with no
// explicit call from start-up. Static initialisers in other source files must not count on the
// hooks, as the order between files is not fixed.
const bool gWindowLayerInstalled = InstallWindowLayer();

}  // namespace

// Answers true to end the alert with the item in *itemHit, or false to leave the event to the
// Dialog Manager. Return and Enter, the cancel keys and the first letters of button titles each
// set the item in their own way, then share the flash at the end.
Boolean WLDefaultAlertFilter(DialogPtr dialog, EventRecord* event, SInt16* itemHit) {
  constexpr char kReturn = 13, kEnter = 3, kEscape = 27;
  constexpr SInt16 kCancelTitleList = 1001, kCancelTitleIndex = 3;
  if (event->what != keyDown) {
    // For update and activate events the message is the window concerned. Those for this dialog
    // are left to the Dialog Manager; other events are offered to the background handler first.
    if (reinterpret_cast<DialogPtr>(event->message) != dialog) HandleBackgroundEventInModal(dialog, event);
    return kFalse;
  }
  char key = static_cast<char>(event->message & charCodeMask);
  if (key == kReturn || key == kEnter) {
    // -1 stands for no item set yet and becomes item 1; an item already in *itemHit is kept as the
    // one to press.
    if (*itemHit == -1) *itemHit = 1;
  } else if (IsCancelKeyEvent(event) || key == kEscape) {
    Str255 cancel;
    // The cancel button is found by its title from the string list, not by a fixed item number, so
    // it may sit anywhere in the dialog. An empty title selects nothing.
    GetIndString(cancel, kCancelTitleList, kCancelTitleIndex);
    *itemHit = cancel[0] == 0 ? 0 : ButtonTitled(dialog, cancel);
  } else {
    *itemHit = ButtonStartingWith(dialog, *itemHit, Capital(static_cast<unsigned char>(key)));
  }
  // No button matched: the key is passed on and the alert stays up.
  if (*itemHit <= 0) return kFalse;
  SInt16 type = 0;
  Handle handle = nullptr;
  Rect box;
  GetDialogItem(dialog, *itemHit, &type, &handle, &box);
  FlashButton(reinterpret_cast<ControlHandle>(handle));
  return kTrue;
}

// Setting nil makes alerts called with a nil filter run with the Toolbox's standard one, since
// RunAlert passes the value on as it is.
void WLSetDefaultAlertFilter(ModalFilterProcPtr filter) { DefaultAlertFilter = filter; }

SInt16 WLPlainAlert(SInt16 alertID, ModalFilterProcPtr filter) { return RunAlert(Alert, alertID, filter); }

// Drops both depths to 0 without undoing anything on screen, so it must not be called between a
// suspend or deactivate call and its partner. The handle goes first, because the assignment
// overwrites the only reference to it.
void WLResetLayerState() {
  if (gLayer.remembered != nullptr) DisposeHandle(gLayer.remembered);
  gLayer = LayerState{};
  DefaultAlertFilter = WLDefaultAlertFilter;
}

extern "C" {

/* Set before start-up installs it, so that tests that never run program
   start still filter their alerts. */
ModalFilterProcPtr DefaultAlertFilter = WLDefaultAlertFilter;

void InstallDefaultAlertFilter(void) { DefaultAlertFilter = WLDefaultAlertFilter; }

// Creates a window in its proper layer. The ID is mapped first, as the layer rules depend on the
// mapped value; on any error *window stays nil.
SInt16 WLNewWindow(WindowPtr* window, void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                   SInt16 procID, WindowPtr behind, Boolean goAwayFlag, SInt32 refCon) {
  *window = nullptr;
  procID = MapProcID(procID);
  bool floater = MakesFloater(procID);
  if (floater) {
    // A floater may go to the very front or behind another floater. Nil, the back of the list, is
    // refused as well.
    if (behind != kWLInFront && !IsFloater(Peek(behind))) return kWLBreaksLayers;
  } else {
    SInt16 variant = procID & 15;
    // Variants 1 to 3 are the fixed modal frames and must open at the very front. The movable
    // modal 21 has variant 5 (21 & 15), so it takes the document path and opens behind the last
    // floater.
    if (variant >= kModalVariant && variant <= kLastModalFrameVariant) {
      if (behind != kWLInFront) return kWLBreaksLayers;
    } else if (behind == kWLInFront) {
      WindowPeek last = LastFloater();
      if (last != nullptr) behind = AsPtr(last);
    }
  }
  void* record = storage;
  // A record allocated here is also freed here if creation fails; storage handed in remains the
  // caller's.
  if (record == nullptr) {
    record = NewPtrClear(sizeof(WindowRecord));
    if (record == nullptr) return kWLNoMemory;
  }
  // Created invisible whatever was asked, so that the kind can be set and WLShowWindow can work
  // out position and highlighting before anything is drawn.
  WindowPtr made = HasColorQuickDraw() ? NewCWindow(record, bounds, title, kFalse, procID, behind, goAwayFlag, refCon)
                                       : NewWindow(record, bounds, title, kFalse, procID, behind, goAwayFlag, refCon);
  if (made == nullptr) {
    if (storage == nullptr) DisposePtr(static_cast<::Ptr>(record));
    return kWLNoMemory;
  }
  // Must come before WLShowWindow, which tells floaters from documents by this field.
  if (floater) Peek(made)->windowKind = kWLFloaterLayer;
  *window = made;
  if (visible) WLShowWindow(made);
  return noErr;
}

// Builds the window from its resource, which also decides whether it is visible. Unlike
// WLNewWindow it maps no ID and does not set the floater kind; a request for the front ends up
// behind the last floater, if there is one.
SInt16 WLGetNewWindow(WindowPtr* window, SInt16 windowID, void* storage, WindowPtr behind) {
  *window = nullptr;
  void* record = storage;
  if (record == nullptr) {
    record = NewPtrClear(sizeof(WindowRecord));
    if (record == nullptr) return kWLNoMemory;
  }
  WindowPtr made = HasColorQuickDraw() ? GetNewCWindow(windowID, record, behind) : GetNewWindow(windowID, record, behind);
  if (made == nullptr) {
    if (storage == nullptr) DisposePtr(static_cast<::Ptr>(record));
    return kWLNoMemory;
  }
  if (behind == kWLInFront) {
    WindowPeek last = LastFloater();
    if (last != nullptr) SendBehind(made, AsPtr(last));
    else BringToFront(made);
  }
  *window = made;
  return noErr;
}

void WLDisposeWindow(WindowPtr window) {
  if (window == nullptr) return;
  // Hiding goes through the layer first, so that the next document window is activated and a modal
  // window gives back the floaters while this window can still be examined.
  if (Peek(window)->visible) WLHideWindow(window);
  CloseWindow(window);
  // The record is freed as a pointer block, so it must be one allocated by NewPtr; windows in
  // other storage belong to WLCloseWindow, which leaves the record to the caller.
  DisposePtr(reinterpret_cast<::Ptr>(window));
}

void WLCloseWindow(WindowPtr window) {
  if (window == nullptr) return;
  if (Peek(window)->visible) WLHideWindow(window);
  CloseWindow(window);
  SetWindowsMenuRebuild();
}

void WLShowWindow(WindowPtr window) {
  if (window == nullptr || Peek(window)->visible) return;
  WindowPeek w = Peek(window);
  bool hilite = false;
  if (IsFloater(w)) {
    WindowPtr frontDocument = WLFrontNonFloatingWindow();
    // A floater comes up looking active unless a modal dialog is frontmost.
    hilite = !(frontDocument != nullptr && frontDocument == FrontWindow() && IsModalDialog(frontDocument));
    w->hilited = hilite ? kTrue : kFalse;
  } else {
    // The window is put into its layer first, because the neighbours looked up next depend on its
    // place in the list.
    RepairLayer(window);
    WindowPeek behind = NearestVisibleBehind(w);
    if (behind != nullptr && !IsFloater(behind)) {
      ObjectID behindObject = ObjectID(behind->refCon);
      if (behindObject != 0 && OMValidObjectID(behindObject) && OMIsMemberOf(behindObject, kTThermometerClass)) {
        // A progress window keeps its place in front: the new window goes behind it, and the
        // search for the window in front, made afterwards, then finds the progress window.
        WLSendBehind(window, AsPtr(behind));
      } else {
        Deactivate(AsPtr(behind));
      }
    }
    WindowPeek inFront = NearestVisibleInFront(w);
    // Active when nothing visible lies ahead or the nearest such window is of another kind. A
    // document (8) behind floaters (9) is highlighted; one behind another document is not.
    hilite = inFront == nullptr || inFront->windowKind != w->windowKind;
    w->hilited = hilite ? kTrue : kFalse;
  }
  // ShowHide neither changes highlighting nor posts activate events, which is why hilited is set
  // before it and the activation after it.
  ShowHide(window, kTrue);
  if (hilite) LMSetCurActivate(window);
}

void WLHideWindow(WindowPtr window) {
  if (window == nullptr || !Peek(window)->visible) return;
  // This and the two values after it are read before hiding; afterwards the front document window
  // would already be the next one.
  WindowPtr frontDocument = WLFrontNonFloatingWindow();
  WindowPeek behind = NearestVisibleBehind(Peek(window));
  const bool modalInFront = window == frontDocument && WLWindowIsModal(window);
  ShowHide(window, kFalse);
  Peek(window)->visible = kFalse;
  if (window == frontDocument && behind != nullptr) Activate(WLFrontNonFloatingWindow());
  /* A modal window that goes gives back what it took: the floaters' look
     and the menus. No activate event need follow (no document window may
     lie behind it, or the pointer rests on a floater), so both are set
     here rather than left to the next window's activation. */
  if (modalInFront) {
    for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow)
      if (IsFloater(w) && w->visible && !w->hilited) HiliteWindow(AsPtr(w), kTrue);
    AdjustMenus();
  }
}

void WLSelectWindow(WindowPtr window) {
  if (window == nullptr) return;
  if (IsFloater(Peek(window))) {
    // Raising a floater leaves the active document window alone.
    if (window != FrontWindow()) BringToFront(window);
    return;
  }
  WindowPtr frontDocument = WLFrontNonFloatingWindow();
  if (window == frontDocument) return;
  if (frontDocument != nullptr && WLWindowIsModal(frontDocument)) {
    // While a modal window is in front, the chosen window is placed directly behind it and is not
    // activated.
    SendBehind(window, frontDocument);
    return;
  }
  WindowPeek last = LastFloater();
  if (last == nullptr) {
    // With no floaters the Toolbox's own selection is enough. With floaters it would lift the
    // window above them, so the steps below deactivate, reorder and activate by hand.
    SelectWindow(window);
    return;
  }
  Deactivate(frontDocument);
  SendBehind(window, AsPtr(last));
  Activate(window);
}

void WLDragWindow(WindowPtr window, Point start, const Rect* limit) {
  if (window == nullptr || !WaitMouseUp()) return;
  Rect bounds = *limit;
  SInt16 top = static_cast<SInt16>(GetMBarHeight() + kDragTopMargin);
  // Keeps the drag below the menu bar: with a bar 20 pixels high the top limit is at least 24. The
  // caller's rectangle is copied, not changed.
  if (bounds.top < top) bounds.top = top;
  // Read before the drag, so letting go of the key during it makes no difference.
  bool command = IsCommandKeyDown() != kFalse;

  GrafPtr saved = nullptr;
  GetPort(&saved);
  GrafPtr wmPort = nullptr;
  GetWMgrPort(&wmPort);
  SetPort(wmPort);
  RgnHandle savedClip = NewRgn();
  GetClip(savedClip);
  SetClip(GetGrayRgn());
  if (command) {
    // With Command the window keeps its place, so the outline is clipped by the windows in front
    // of it. Otherwise a document is about to be selected, and its outline is clipped only by what
    // lies above the front document window; a floater's is not clipped.
    ClipAbove(Peek(window));
  } else if (!IsFloater(Peek(window))) {
    WindowPtr frontDocument = WLFrontNonFloatingWindow();
    if (frontDocument != nullptr) ClipAbove(Peek(frontDocument));
  }
  RgnHandle outline = NewRgn();
  // The drag works on a copy, so the window's own structure region is left untouched.
  CopyRgn(Peek(window)->strucRgn, outline);
  SInt32 offset = DragGrayRgn(outline, start, &bounds, &bounds, noConstraint, nullptr);
  DisposeRgn(outline);
  SetClip(savedClip);
  DisposeRgn(savedClip);
  SetPort(saved);

  // The high word is the vertical offset and the low word the horizontal: 0x000A0014 moves the
  // window 10 down and 20 right. The signed casts keep moves up and left negative.
  SInt16 dv = static_cast<SInt16>(static_cast<UInt32>(offset) >> 16);
  SInt16 dh = static_cast<SInt16>(offset & 0xFFFF);
  if (dv == kDragReleasedOutsideOffset) return;
  const Rect& content = (**Peek(window)->contRgn).rgnBBox;
  // The window is moved without being brought forward; the selection after it, skipped for
  // Command, changes the order within the layer rules.
  MoveWindow(window, static_cast<SInt16>(content.left + dh), static_cast<SInt16>(content.top + dv), kFalse);
  if (!command) WLSelectWindow(window);
}

// Nil for behind sends the window to the back of the list. Only the order changes: neither the
// layers nor the highlighting is looked after here.
void WLSendBehind(WindowPtr window, WindowPtr behind) {
  if (window == nullptr || window == behind) return;
  SendBehind(window, behind);
}

// Anything visible that is not a floater qualifies, so a modal dialog in front is the answer while
// it is up.
WindowPtr WLFrontNonFloatingWindow(void) {
  for (WindowPeek w = Peek(FrontWindow()); w != nullptr; w = w->nextWindow)
    if (w->visible && !IsFloater(w)) return AsPtr(w);
  return nullptr;
}

// Hidden floaters count here, unlike in WLFirstVisibleFloatingWindow, because they hold their
// place in the list as well.
WindowPtr WLFirstFloatingWindow(void) {
  for (WindowPeek w = Head(); w != nullptr; w = w->nextWindow)
    if (IsFloater(w)) return AsPtr(w);
  return nullptr;
}

WindowPtr WLFirstVisibleFloatingWindow(void) {
  for (WindowPeek w = Peek(FrontWindow()); w != nullptr; w = w->nextWindow)
    if (IsFloater(w) && w->visible) return AsPtr(w);
  return nullptr;
}

SInt16 WLGetWindowLayer(WindowPtr window) { return window == nullptr ? kNoWindowKind : Peek(window)->windowKind; }

void WLSetWindowLayer(WindowPtr window, SInt16 layer) {
  if (window == nullptr) return;
  bool visible = Peek(window)->visible != kFalse;
  // A visible window is hidden under its old kind and shown under the new one, so both steps apply
  // the highlighting rules of the right layer.
  if (visible) WLHideWindow(window);
  Peek(window)->windowKind = layer;
  if (visible) WLShowWindow(window);
}

// A dialog is judged by its variant. Other windows are asked through their object, and one without
// a valid object, or whose object does not handle the message, is not modal.
Boolean WLWindowIsModal(WindowPtr window) {
  if (window == nullptr) return kFalse;
  if (IsModalDialog(window)) return kTrue;
  ObjectID object = GetWindowObjectID(window);
  if (object == 0 || !OMValidObjectID(object)) return kFalse;
  WinByteMessage m{};
  m.header.target = object;
  m.header.code = kWinIsModal;
  return OMSendMessage(&m.header) == kOMDone && m.answer != 0;
}

Boolean WLWindowIsAFloater(WindowPtr window) { return IsFloater(Peek(window)); }

Boolean WLValidWindow(WindowPtr window) {
  if (window == nullptr) return kFalse;
  // Only compares pointers and does not read through window, so it may be asked about a window
  // that has since been disposed of.
  for (WindowPeek w = Head(); w != nullptr; w = w->nextWindow)
    if (w == Peek(window)) return kTrue;
  return kFalse;
}

void WLDeactivateFloatersAndFirstDocumentWindow(void) {
  if (++gLayer.deactivationDepth != 1) return;
  ForEachActiveWindow(Deactivate);
}

void WLActivateFloatersAndFirstDocumentWindow(void) {
  if (--gLayer.deactivationDepth > 0) return;
  // Behind another program the windows must not look active. This opens a suspension level of its
  // own, which a later WLResumeFloatingWindows has to close.
  if (ProgramIsInBackground()) {
    WLSuspendFloatingWindows();
    return;
  }
  ForEachActiveWindow(Activate);
  WindowPtr front = FrontWindow();
  if (front != nullptr && !IsFloater(Peek(front))) RepairLayer(front);
}

void WLSuspendFloatingWindows(void) {
  if (++gLayer.suspensionDepth != 1) return;
  if (gLayer.remembered != nullptr) DisposeHandle(gLayer.remembered);
  gLayer.remembered = nullptr;
  gLayer.rememberedCount = 0;
  // The level is counted even when no floater heads the list, so the matching resume still
  // balances.
  if (!IsFloater(Head())) return;
  gLayer.remembered = NewHandle(0);
  for (WindowPeek w = Head(); IsFloater(w); w = w->nextWindow) {
    if (!w->visible) continue;
    if (gLayer.remembered != nullptr) {
      WindowPtr entry = AsPtr(w);
      // Appends the window pointer itself. A floater that could not be recorded is still dimmed
      // below, but will not be highlighted on resuming.
      if (PtrAndHand(&entry, gLayer.remembered, sizeof entry) == noErr) ++gLayer.rememberedCount;
    }
    HiliteWindow(AsPtr(w), kFalse);
  }
  WindowPtr frontDocument = WLFrontNonFloatingWindow();
  if (frontDocument != nullptr) ActivateWindowObject(frontDocument, kFalse);
}

void WLResumeFloatingWindows(void) {
  if (--gLayer.suspensionDepth > 0) return;
  if (IsFloater(Head()) && gLayer.remembered != nullptr) {
    const WindowPtr* remembered = reinterpret_cast<const WindowPtr*>(*gLayer.remembered);
    // Walks the floaters that exist now and looks each up in the remembered list. One closed in
    // the meantime is therefore not touched, and one opened since is not highlighted here.
    for (WindowPeek w = Head(); IsFloater(w); w = w->nextWindow) {
      for (SInt32 i = 0; i < gLayer.rememberedCount; ++i) {
        if (remembered[i] == AsPtr(w)) {
          HiliteWindow(AsPtr(w), kTrue);
          break;
        }
      }
    }
    WindowPtr frontDocument = WLFrontNonFloatingWindow();
    if (frontDocument != nullptr) Activate(frontDocument);
  }
  gLayer.rememberedCount = 0;
  if (gLayer.remembered != nullptr) DisposeHandle(gLayer.remembered);
  gLayer.remembered = nullptr;
}

SInt16 WLStopAlert(SInt16 alertID, ModalFilterProcPtr filter) { return RunAlert(StopAlert, alertID, filter); }
SInt16 WLNoteAlert(SInt16 alertID, ModalFilterProcPtr filter) { return RunAlert(NoteAlert, alertID, filter); }
SInt16 WLCautionAlert(SInt16 alertID, ModalFilterProcPtr filter) { return RunAlert(CautionAlert, alertID, filter); }
}
