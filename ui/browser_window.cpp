/*
** The browser tile window (class 66): a floating window holding exactly
** one browser tile, passing it the window's events; and the functions that
** make and wire the floating and embedded variable browsers and configure
** a browser by message.
**
** Every creation step is checked; the first failure disposes what was made
** so far (the browser with its window or tile) and leaves the out-argument
** 0, so a half-wired browser is never left registered.
*/
#include <cstring>
#include <initializer_list>
#include <vector>

#include "analysis.h"
#include "app_shell.h"
#include "application_object.h"
#include "browsers.h"
#include "data_set.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/windows/windows.h"
#include "ui/browser_internal.h"
#include "ui/ui_classes.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

constexpr SInt16 kWindowRectID = 5300;
constexpr SInt16 kFloatingWindowProc = 2050;
// Width and height of the variable browser on screens of at most 512 by 384, followed by the size
// for larger ones.
constexpr SInt16 kSmallScreenWidth = 120;
constexpr SInt16 kSmallScreenHeight = 200;
constexpr SInt16 kWidth = 150;
constexpr SInt16 kHeight = 270;
// Distances from the right and top edges of the client area, used by PlaceVariableBrowserWindow.
constexpr SInt16 kRightGap = 30;
constexpr SInt16 kTopGap = 100;

// The registered variable browser, or 0. The object may be disposed elsewhere, so read it through
// VariableBrowser, which drops a dead id.
ObjectID gVariableBrowser = 0;

// The window object's own data, allocated with new. The object's data handle holds just the
// pointer, and Dispose deletes the record together with the window and the tile.
struct TileWindowRecord {
  WindowPtr window = nullptr;
  ObjectID tile = 0;
};

TileWindowRecord* RecordOf(Handle data) {
  // Null before Create has set the data and after Dispose has cleared the pointer, so callers have
  // to test the answer.
  if (data == nullptr || *data == nullptr) return nullptr;
  return *reinterpret_cast<TileWindowRecord**>(*data);
}

void FitTile(TileWindowRecord* r) {
  if (r->window == nullptr || r->tile == 0) return;
  Rect port = r->window->portRect;
  // The tile gets the window's port rectangle moved to the origin: top 10, left 5, bottom 280,
  // right 155 becomes 0, 0, 270, 150.
  OffsetRect(&port, SInt16(-port.left), SInt16(-port.top));
  BrowserTileSetRect(r->tile, &port);
}

// Makes the record, the window and the tile in that order. Each failure undoes the earlier steps,
// and the object gets its data only at the end, so a failed creation leaves no half-built record
// behind.
OMStatus Create(OMMessage* m) {
  auto* r = new (std::nothrow) TileWindowRecord;
  Handle h = r == nullptr ? nullptr : NewHandleClear(sizeof(TileWindowRecord*));
  if (h == nullptr) {
    delete r;
    return kOMNotHandled;
  }
  Rect bounds = {0, 0, 0, 0};
  // Without a usable resource the bounds stay empty. The variable browser gets its size later,
  // from PlaceVariableBrowserWindow.
  if (Handle rect = GetResource('RECT', kWindowRectID); rect != nullptr && GetHandleSize(rect) >= Size(sizeof(Rect))) {
    std::memcpy(&bounds, *rect, sizeof bounds);
  }
  const unsigned char empty[1] = {0};
  // The last argument is this object's id, kept as the window's reference.
  // ConfigureAllFloatingBrowsers finds the object again through it.
  if (WLNewWindow(&r->window, nullptr, &bounds, empty, false, kFloatingWindowProc, kWLInFront, true,
                  SInt32(m->target)) != noErr || r->window == nullptr) {
    DisposeHandle(h);
    delete r;
    return kOMNotHandled;
  }
  r->tile = OMNewObject(kTBrowserTileClass, 0);
  if (r->tile == 0) {
    WLDisposeWindow(r->window);
    DisposeHandle(h);
    delete r;
    return kOMNotHandled;
  }
  BrowserTileAssignWindow(r->tile, r->window);
  TurnBrowserTileLineTrackingOn(r->tile);
  ConfigureBrowserTileList(r->tile, true, true, true);
  FitTile(r);
  *reinterpret_cast<TileWindowRecord**>(*h) = r;
  OMArgs<OMCreateMessage>(m).data = h;
  return kOMDone;
}

OMStatus Dispose(OMMessage* m) {
  if (TileWindowRecord* r = RecordOf(m->data)) {
    // The tile goes before the window it draws in. It is checked first because it may already have
    // been disposed elsewhere.
    if (r->tile != 0 && OMValidObjectID(r->tile)) OMDisposeObject(&r->tile);
    if (r->window != nullptr) WLDisposeWindow(r->window);
    *reinterpret_cast<TileWindowRecord**>(*m->data) = nullptr;
    delete r;
  }
  if (m->data != nullptr) DisposeHandle(m->data);
  // The handle is gone by now, so the object must not keep pointing at it.
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

ObjectID Controller(TileWindowRecord* r) {
  // Stays 0 when there is no tile or the tile names no controller. Callers take 0 as "no browser
  // attached".
  ObjectID c = 0;
  if (r->tile != 0) BrowserTileTellController(r->tile, &c);
  return c;
}

OMStatus Update(TileWindowRecord* r) {
  // The caller's port is put back at the end. Between BeginUpdate and EndUpdate drawing is limited
  // to the part that needs it, and BeginUpdate empties the update region, without which the update
  // event would come again and again.
  GrafPtr saved;
  GetPort(&saved);
  SetPort(r->window);
  BeginUpdate(r->window);
  ClipRect(&r->window->portRect);
  EraseRect(&r->window->portRect);
  DrawBrowserTile(r->tile);
  EndUpdate(r->window);
  SetPort(saved);
  return kOMDone;
}

OMStatus WindowMessage(OMMessage* m, TileWindowRecord* r) {
  switch (m->code) {
    case kWinGetWindow: OMArgs<WinGetWindowMessage>(m).window = r->window; return kOMDone;
    case kWinClose: {
      // Closing hides the browser through its controller and disposes nothing, so the same browser
      // can be shown again. Without a controller the close is simply answered as done.
      const ObjectID c = Controller(r);
      return c == 0 ? OMStatus(kOMDone) : nbbrowse::Send(c, kGrazerHide);
    }
    case kWinActivate: {
      const auto* c = static_cast<const EventContext*>(OMArgs<WinEventMessage>(m).context);
      // Only the activating half of the event matters; a deactivation is answered as done and
      // changes nothing in the tile.
      if (c != nullptr && (c->event.modifiers & activeFlag) != 0) ActivateBrowserTile(r->tile);
      return kOMDone;
    }
    case kWinUpdate: return Update(r);
    case kWinClick: return MouseOnBrowserTile(r->tile, static_cast<EventContext*>(OMArgs<WinEventMessage>(m).context));
    case kWinResized: FitTile(r); return kOMDone;
    case kWinShow: {
      // The browser hears of the showing first, then the inherited handling shows the window. The
      // browser's own answer does not stop that.
      const ObjectID c = Controller(r);
      if (c != 0) nbbrowse::Send(c, kGrazerShow);
      return OMInheritMessage(m);
    }
    case kWinListedInWindowsMenu: OMArgs<WinByteMessage>(m).answer = 0; return kOMDone;
    default: return OMInheritMessage(m);
  }
}


/* The analysis layer lies below: an analysis made with variables points the
   floating browser at its view through this, in place when the library loads. */
[[maybe_unused]] const bool gAnalysisHookInstalled = [] {
  InstallAnalysisBrowserHook(ConfigureVariableBrowser);
  return true;
}();
}  // namespace

extern "C" OMStatus TBrowserTileWindow(OMMessage* m) {
  // These codes are answered before the record is looked up, because they may arrive when no
  // record exists yet. Everything after the switch can rely on a record.
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
      return kOMDone;
    case kOMCreate: return Create(m);
    case kOMInitializeData: return kOMNotHandled;
    case kOMDispose: return Dispose(m);
    case kOMFlatten:
    case kOMUnflatten:
    case kOMApplicationStart:
    case kOMResolveStoredIds:
      return 6;
    default: break;
  }
  TileWindowRecord* r = RecordOf(m->data);
  if (r == nullptr) return kOMNotHandled;
  const SInt32 code = m->code;
  if (code == kOMValidate) {
    // Window and tile must both be alive. The flag in the message and the returned status say the
    // same thing.
    const bool valid = WLValidWindow(r->window) && OMValidObjectID(r->tile);
    OMArgs<OMValidateMessage>(m).valid = valid ? 1 : 0;
    return valid ? OMStatus(kOMDone) : OMStatus(kOMNotHandled);
  }
  if (code == kOMResolvePath || code == kWinPointHelp) return OMForwardMessage(m, r->tile);
  if (code == kTileWindowGetTile) {
    OMArgs<GrazerObjectMessage>(m).object = r->tile;
    return kOMDone;
  }
  if (code == kTileWindowSetTile) {
    // Just the id changes, and the former tile is not disposed here. From now on Dispose takes the
    // new tile down with the window.
    r->tile = OMArgs<GrazerObjectMessage>(m).object;
    return kOMDone;
  }
  if (nbbrowse::IsBrowserCode(code)) {
    // Browser messages sent to the window go on to the controller of its tile, so a sender that
    // knows only the window still reaches the browser.
    const ObjectID c = Controller(r);
    return c == 0 ? OMStatus(kOMNotHandled) : OMForwardMessage(m, c);
  }
  if (code >= kWinFirstCode && code <= kWinLastCode) return WindowMessage(m, r);
  return OMInheritMessage(m);
}

namespace {

using nbbrowse::SendTo;

// The object field also carries class ids, as in GrazerAddSourceClass and GrazerSetOption2180.
OMStatus SendObject(ObjectID target, SInt32 code, ObjectID object) {
  GrazerObjectMessage m{};
  m.object = object;
  return SendTo(target, code, m);
}

void DisposeAll(ObjectID* browser, ObjectID other) {
  // The browser goes first. Disposing it may take the other object along, so that one is checked
  // for validity just before its own turn.
  if (*browser != 0 && OMValidObjectID(*browser)) OMDisposeObject(browser);
  if (other != 0 && OMValidObjectID(other)) OMDisposeObject(&other);
  *browser = 0;
}

// Makes a browser and a tile inside a window that already exists. Each step runs only while the
// status is still kOMDone, so the first failure skips the rest and reaches the cleanup with its
// own status.
OMStatus AttachEmbedded(WindowPtr window, ObjectID* browser, ClassID browserClass, ClassID sourceClass,
                        std::initializer_list<ClassID> listed, UInt32 mode, bool activateAfter) {
  *browser = 0;
  ObjectID b = OMNewObject(browserClass, 0);
  if (b == 0) return memFullErr;
  OMStatus s = GrazerAddSourceClass(b, sourceClass);
  for (ClassID c : listed) {
    if (s == kOMDone) s = GrazerSetOption2180(b, c);
  }
  if (s == kOMDone) s = GrazerSetOption2183(b, mode);
  ObjectID tile = 0;
  if (s == kOMDone) {
    tile = OMNewObject(kTBrowserTileClass, 0);
    if (tile == 0) s = memFullErr;
  }
  // The tile starts out hidden and is activated as the last step, when its controller and source
  // are in place.
  if (s == kOMDone && activateAfter) s = BrowserTileSetActivation(tile, kTileHidden);
  if (s == kOMDone) s = BrowserTileAssignWindow(tile, window);
  if (s == kOMDone) s = ConfigureBrowserTileList(tile, false, false, false);
  // The browser gets the tile before the tile gets its controller. From this step on the browser's
  // record names the tile, which is what the cleanup below tests.
  if (s == kOMDone) s = GrazerSetWindowAndTile(b, GetWindowObjectID(window), tile, false);
  if (s == kOMDone) s = BrowserTileAssignController(tile, b, 0);
  if (s == kOMDone) s = TurnBrowserTileLineTrackingOn(tile);
  if (s == kOMDone) s = HideBrowserTileButtons(tile);
  // The host window itself is the source, and it has to belong to a class accepted above through
  // GrazerAddSourceClass.
  if (s == kOMDone) s = GrazerSetSource(b, GetWindowObjectID(window));
  if (s == kOMDone && activateAfter) s = ActivateBrowserTile(tile);
  if (s != kOMDone) {
    /* The browser owns the tile only once it was given it. */
    nbbrowse::GrazerRecord* g = nbbrowse::GrazerOf(b);
    const bool owned = g != nullptr && g->tile == tile;
    // If a step before the hand-over failed, the tile is passed along and disposed separately.
    // After it, 0 is passed and the browser answers for its tile.
    DisposeAll(&b, owned ? 0 : tile);
    return s;
  }
  *browser = b;
  return kOMDone;
}

}  // namespace

namespace nbbrowse {

/* Wires a floating browser to its tile window; the window's title is the
   string given. */
OMStatus WireFloating(ObjectID browser, ObjectID window, SInt16 titleList) {
  Str255 title;
  GetIndString(title, titleList, nbbrowse::kBrowserTitle);
  WindowPtr w = GetWindowPtrFromId(window);
  // Nothing is disposed here on failure: browser and window stay with the caller, which knows how
  // far the wiring came.
  if (w == nullptr) return kOMNotHandled;
  SetWTitle(w, title);
  ObjectID tile = 0;
  OMStatus s = GetBrowserWindowObject(window, &tile);
  // A window that answers but has no tile counts as a failure, since there would be nothing to
  // wire.
  if (s == kOMDone && tile == 0) s = kOMNotHandled;
  if (s == kOMDone) s = GrazerSetWindowAndTile(browser, window, tile, true);
  if (s == kOMDone) s = BrowserTileAssignController(tile, browser, 0);
  if (s == kOMDone) s = BrowserTileAssignWindow(tile, w);
  return s;
}

}  // namespace nbbrowse

extern "C" {

ObjectID VariableBrowser(void) {
  // A dead id is replaced by 0, so callers need to test only for 0.
  if (gVariableBrowser != 0 && !OMValidObjectID(gVariableBrowser)) gVariableBrowser = 0;
  return gVariableBrowser;
}

void SetVariableBrowser(ObjectID browser) { gVariableBrowser = browser; }

OMStatus CreateVariableBrowser(ObjectID* browser) {
  *browser = 0;
  ObjectID b = OMNewObject(kTVariableGrazerClass, 0);
  if (b == 0) return memFullErr;
  // Data sets and view sets are both accepted as sources, but only the data set class is added to
  // the listed classes.
  OMStatus s = GrazerAddSourceClass(b, kTDataSetClass);
  if (s == kOMDone) s = GrazerAddSourceClass(b, kTViewSetClass);
  if (s == kOMDone) s = GrazerSetOption2180(b, kTDataSetClass);
  if (s == kOMDone) s = GrazerSetOption2183(b, kGrazerVariables);
  ObjectID window = 0;
  if (s == kOMDone) {
    window = OMNewObject(kTBrowserTileWindowClass, 0);
    if (window == 0) s = memFullErr;
  }
  if (s == kOMDone) s = nbbrowse::WireFloating(b, window, nbbrowse::kBrowserStrings);
  if (s == kOMDone) s = PlaceVariableBrowserWindow(b);
  if (s != kOMDone) {
    nbbrowse::GrazerRecord* g = nbbrowse::GrazerOf(b);
    // The browser owns the window only once its record names it as a floating one. If the wiring
    // failed before that, the window has to be disposed separately.
    const bool owned = g != nullptr && g->windowObject == window && g->floating;
    DisposeAll(&b, owned ? 0 : window);
    return s;
  }
  // Registered after the last step has succeeded, so VariableBrowser does not hand out a browser
  // that is still being wired.
  gVariableBrowser = b;
  *browser = b;
  return kOMDone;
}

OMStatus PlaceVariableBrowserWindow(ObjectID browser) {
  ObjectID window = 0;
  OMStatus s = GrazerGetWindow(browser, &window);
  WindowPtr w = s == kOMDone ? GetWindowPtrFromId(window) : nullptr;
  // A failed request keeps its own status. A request that succeeded but led to no window becomes
  // kOMNotHandled.
  if (w == nullptr) return s == kOMDone ? OMStatus(kOMNotHandled) : s;
  const bool small = ScreenIsAtMost512x384();
  const SInt16 width = small ? kSmallScreenWidth : kWidth;
  const SInt16 height = small ? kSmallScreenHeight : kHeight;
  SizeWindow(w, width, height, true);
  Rect area;
  ClientAreaMacRect(&area);
  // With a client area ending at 1024 and starting at top 0, the larger window goes to 1024 - 30 -
  // 150 = 844 and down to 100.
  MoveWindow(w, SInt16(area.right - kRightGap - width), SInt16(area.top + kTopGap), false);
  // The tile keeps its old rectangle until the window object hears of the new size, so the notice
  // has to follow SizeWindow.
  return NotifyWindowResized(window);
}

OMStatus AttachVariableBrowserToWindow(WindowPtr window, ObjectID* browser) {
  // Expression windows are both accepted and listed here beside the data sets, and the tile is
  // activated once it is wired.
  return AttachEmbedded(window, browser, kTVariableGrazerClass, kTExpressionWindowClass,
                        {kTDataSetClass, kTExpressionWindowClass}, kGrazerEmbeddedAndLevels, true);
}

OMStatus AttachVariableBrowserToDialog(WindowPtr window, ObjectID* browser) {
  // A dialog is accepted as source but not listed, and the activation of its tile is not touched
  // here.
  return AttachEmbedded(window, browser, kTVariableGrazerClass, kTDialogCommandoClass, {kTDataSetClass},
                        kGrazerEmbedded, false);
}

OMStatus ToggleBrowserWindow(ObjectID browser) {
  ObjectID window = 0;
  // A failed request leaves the window 0. That counts as not visible, so the browser is asked to
  // show itself.
  GrazerGetWindow(browser, &window);
  const bool visible = window != 0 && IsObjectWindowVisible(window);
  return nbbrowse::Send(browser, visible ? kGrazerHide : kGrazerShow);
}

OMStatus GetBrowserWindowObject(ObjectID windowObject, ObjectID* tile) {
  GrazerObjectMessage m{};
  // The answer is the tile that the window holds, not a window. It is 0 when the message fails.
  const OMStatus s = SendTo(windowObject, kTileWindowGetTile, m);
  *tile = s == kOMDone ? m.object : 0;
  return s;
}

OMStatus GrazerSetSource(ObjectID browser, ObjectID object) { return SendObject(browser, kGrazerSetSource, object); }
// This sends kGrazerRefreshNow, a different message from the one GrazerSetSource sends.
OMStatus GrazerSetWindowSource(ObjectID browser, ObjectID window) { return SendObject(browser, kGrazerRefreshNow, window); }
/* The same message under the name the browser's senders export it by. */
OMStatus GrazerRefreshNow(ObjectID browser, ObjectID object) { return GrazerSetWindowSource(browser, object); }
OMStatus GrazerStartDrags(ObjectID browser) { return nbbrowse::Send(browser, kGrazerStartDrags); }
OMStatus GrazerSetOption2180(ObjectID browser, ClassID classID) {
  return SendObject(browser, kGrazerAddListedClass, classID);
}

OMStatus GrazerSetOption2183(ObjectID browser, UInt32 mode) {
  GrazerModeMessage m{};
  m.mode = mode;
  return SendTo(browser, kGrazerSetMode, m);
}

OMStatus GrazerAddSourceClass(ObjectID browser, ClassID classID) {
  return SendObject(browser, kGrazerAddSourceClass, classID);
}

OMStatus GrazerGetSourceClasses(ObjectID browser, UInt32* count, Handle* classes) {
  GrazerListMessage m{};
  const OMStatus s = SendTo(browser, kGrazerSourceClasses, m);
  *count = s == kOMDone ? m.count : 0;
  *classes = s == kOMDone ? m.list : nullptr;
  return s;
}

OMStatus GrazerGetWindow(ObjectID browser, ObjectID* window) {
  GrazerObjectMessage m{};
  const OMStatus s = SendTo(browser, kGrazerGetWindow, m);
  *window = s == kOMDone ? m.object : 0;
  return s;
}

OMStatus GrazerSetWindow(ObjectID browser, ObjectID window, Boolean floating) {
  GrazerWindowMessage m{};
  m.window = window;
  m.floating = floating ? 1 : 0;
  return SendTo(browser, kGrazerSetWindow, m);
}

OMStatus GrazerSetTile(ObjectID browser, ObjectID tile) { return SendObject(browser, kGrazerSetTile, tile); }

OMStatus GrazerSetWindowAndTile(ObjectID browser, ObjectID window, ObjectID tile, Boolean floating) {
  // The window comes first, and a failure there leaves the tile unset. The ownership tests after a
  // failed wiring look at what was set up to that point.
  const OMStatus s = GrazerSetWindow(browser, window, floating);
  return s == kOMDone ? GrazerSetTile(browser, tile) : s;
}

OMStatus GrazerUnselectAll(ObjectID browser) { return nbbrowse::Send(browser, kGrazerUnselectAll); }

OMStatus GrazerSelectVariable(ObjectID browser, ObjectID variable, SInt16 level) {
  GrazerLineMessage m{};
  m.variable = variable;
  m.level = level;
  return SendTo(browser, kGrazerSelectLine, m);
}

ObjectID GrazerGetLineVariable(ObjectID browser, SInt16 line) {
  GrazerLineMessage m{};
  m.line = line;
  return SendTo(browser, kGrazerLineVariable, m) == kOMDone ? m.variable : 0;
}

OMStatus ConfigureVariableBrowser(ObjectID object) {
  const ObjectID b = VariableBrowser();
  return b == 0 ? OMStatus(kOMInvalidObject) : GrazerSetSource(b, object);
}

OMStatus ConfigureAllFloatingBrowsers(ObjectID object) {
  // The windows are collected first and told afterwards, because a browser may show, hide or
  // dispose windows while it handles the message, and that would change the list under the walk.
  std::vector<ObjectID> floaters;
  /* From the head of the list, not from the front window: a browser that
     hid its window before a source it does not accept (a formula window)
     lies in front of every visible window and must still hear of the data
     set or view that comes to the front after it, to show itself again. */
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    const ObjectID o = ObjectID(w->refCon);
    /* The drawing palette follows the front window too: shown over a
       view, hidden over anything else. */
    if (o == 0 || !OMValidObjectID(o)) continue;
    if (OMIsMemberOf(o, kTBrowserTileWindowClass) || OMIsMemberOf(o, kTDrawPaletteClass)) floaters.push_back(o);
  }
  OMStatus result = kOMDone;
  for (ObjectID o : floaters) {
    // An object collected above may have been disposed by a message sent to an earlier one.
    if (!OMValidObjectID(o)) continue;
    const OMStatus s = SendObject(o, kGrazerSetSource, object);
    // The first failure is what the caller gets, but the remaining windows are still told.
    if (result == kOMDone && s != kOMDone) result = s;
  }
  return result;
}

ObjectID GetVariableBrowserSource(void) {
  const ObjectID b = VariableBrowser();
  GrazerObjectMessage m{};
  return b != 0 && SendTo(b, kGrazerGetListed, m) == kOMDone ? m.object : 0;
}

OMStatus TellMeYourVariables(ObjectID object, UInt32* count, Handle* variables) {
  *count = 0;
  *variables = nullptr;
  DSTellVariablesMessage m{};
  m.mode = 2;
  const OMStatus s = SendTo(object, kBrowseTellVariables, m);
  if (s != kOMDone) return s;
  Handle list = m.ids;
  // When exists is 0 the caller gets a copy, and the answering object's own handle is left alone.
  // If the copy fails the status is still kOMDone, with a null handle and count 0, so callers
  // should test the handle.
  if (list != nullptr && m.exists == 0 && HandToHand(&list) != noErr) list = nullptr;
  *variables = list;
  *count = list == nullptr ? 0 : UInt32(m.count);
  return kOMDone;
}

Boolean GrazerIsHidden(ObjectID browser) {
  GrazerFlagMessage m{};
  // A browser that does not answer counts as not hidden.
  return SendTo(browser, kGrazerIsHidden, m) == kOMDone && m.flag != 0;
}

}  // extern "C"

namespace {

/* The program start lies in the shell, below the browsers. */
[[maybe_unused]] const bool gStartupBrowsersInstalled = [] {
  StartupBrowserHooks hooks{CreateVariableBrowser, CreateResultsBrowser};
  InstallStartupBrowserHooks(&hooks);
  return true;
}();

}  // namespace
