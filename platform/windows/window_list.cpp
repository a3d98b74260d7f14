/*
** The window list: creating and closing windows, their order, showing and
** hiding, and the activation bookkeeping that turns into activate events.
**
** Order changes never draw: the screen is composed from the list whenever
** it is shown. What they do change is which window is hilited and which
** windows are stored to get a deactivate and an activate event; a window
** that is closed is forgotten by both at once, so no event ever names a
** window that no longer exists.
*/
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/display/display.h"
#include "platform/events/events_internal.h"
#include "platform/memory/memory.h"
#include "platform/windows/shown_texts.h"
#include "platform/windows/wm_internal.h"

namespace nbwm {

WMState gWM;

namespace {

constexpr SInt16 kTitleFont = 0;
constexpr SInt16 kTitleSize = 12;

WindowPeek Peek(WindowPtr w) { return reinterpret_cast<WindowPeek>(w); }

/* The noted texts of the windows, and whether anyone reads them. */
std::map<WindowPtr, std::map<SInt16, PlatformShownText>> gShownTexts;
bool ShownTextsWanted() {
  static const bool wanted = [] {
    const char* folder = std::getenv("NUMBROOK_SCREEN_GEOMETRY");
    return folder != nullptr && folder[0] != 0;
  }();
  return wanted;
}

void Unlink(WindowPeek w) {
  PlatformNoteScreenChange();
  for (WindowPeek* link = &gWM.list; *link; link = &(*link)->nextWindow) {
    if (*link == w) {
      *link = w->nextWindow;
      w->nextWindow = nullptr;
      return;
    }
  }
}

/* Inserts behind `behind`: nil at the end, (WindowPeek)-1 at the front. */
void LinkBehind(WindowPeek w, WindowPeek behind) {
  PlatformNoteScreenChange();
  if (behind == reinterpret_cast<WindowPeek>(-1) || gWM.list == nullptr) {
    w->nextWindow = gWM.list;
    gWM.list = w;
    return;
  }
  WindowPeek at = gWM.list;
  while (at->nextWindow && at != behind) at = at->nextWindow;
  w->nextWindow = at->nextWindow;
  at->nextWindow = w;
}

bool InList(WindowPeek w) {
  for (WindowPeek p = gWM.list; p; p = p->nextWindow)
    if (p == w) return true;
  return false;
}

SInt16 TitleWidth(ConstStr255Param title) {
  if (title == nullptr || gWM.port == nullptr) return 0;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(gWM.port);
  SInt16 font = gWM.port->txFont, size = gWM.port->txSize;
  TextFont(kTitleFont);
  TextSize(kTitleSize);
  SInt16 width = StringWidth(title);
  TextFont(font);
  TextSize(size);
  SetPort(saved);
  return width;
}

StringHandle NewTitle(ConstStr255Param title) {
  Size length = title ? title[0] : 0;
  Handle h = NewHandle(length + 1);
  if (h == nullptr) return nullptr;
  (*h)[0] = char(length);
  if (length > 0) std::memcpy(*h + 1, title + 1, size_t(length));
  return reinterpret_cast<StringHandle>(h);
}

void FreeWindowParts(WindowPeek w) {
  DisposeRgn(w->strucRgn);
  DisposeRgn(w->contRgn);
  DisposeRgn(w->updateRgn);
  w->strucRgn = w->contRgn = w->updateRgn = nullptr;
  if (w->windowDefProc) DisposeHandle(w->windowDefProc);
  if (w->dataHandle) DisposeHandle(w->dataHandle);
  if (w->titleHandle) DisposeHandle(Handle(w->titleHandle));
  w->windowDefProc = w->dataHandle = nullptr;
  w->titleHandle = nullptr;
  CloseCPort(&w->port);
}

WindowPtr MakeWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                     SInt16 procID, WindowPtr behind, Boolean goAwayFlag, SInt32 refCon,
                     bool color) {
  if (bounds == nullptr || gWM.port == nullptr) return nullptr;
  SInt16 width = SInt16(bounds->right - bounds->left);
  SInt16 height = SInt16(bounds->bottom - bounds->top);
  if (width < 0 || height < 0) return nullptr;
  auto* w = static_cast<WindowPeek>(storage);
  bool ownStorage = w == nullptr;
  if (ownStorage) w = reinterpret_cast<WindowPeek>(NewPtrClear(sizeof(WindowRecord)));
  if (w == nullptr) return nullptr;
  std::memset(w, 0, sizeof *w);

  GrafPtr saved;
  GetPort(&saved);
  if (color)
    OpenCPort(&w->port);
  else
    OpenPort(&w->port);
  w->strucRgn = NewRgn();
  w->contRgn = NewRgn();
  w->updateRgn = NewRgn();
  w->windowDefProc = NewHandleClear(sizeof(WindowDefInfo));
  w->titleHandle = NewTitle(title);
  bool zoom = HasZoomBox(procID);
  if (zoom) w->dataHandle = NewHandleClear(sizeof(WStateData));
  bool ok = w->port.visRgn && w->port.clipRgn && w->strucRgn && w->contRgn && w->updateRgn &&
            w->windowDefProc && w->titleHandle && (!zoom || w->dataHandle) &&
            QDSetPortBuffer(&w->port, width, height) == noErr;
  if (!ok) {
    FreeWindowParts(w);
    if (ownStorage) DisposePtr(reinterpret_cast<Ptr>(w));
    SetPort(saved);
    return nullptr;
  }
  reinterpret_cast<WindowDefInfo*>(*w->windowDefProc)->procID = procID;
  w->port.globalOffset = Point{bounds->top, bounds->left};
  w->windowKind = userKind;
  w->goAwayFlag = goAwayFlag;
  w->spareFlag = zoom;
  w->refCon = refCon;
  w->titleWidth = TitleWidth(title);
  SetFrameRegions(w, *bounds);
  if (zoom) {
    auto* state = reinterpret_cast<WStatePtr>(*w->dataHandle);
    state->userState = *bounds;
    state->stdState = StandardState(procID);
  }
  LinkBehind(w, Peek(behind));
  /* The new port stays current, as opening a port makes it. */
  SetPort(&w->port);
  if (visible) ShowWindow(&w->port);
  return &w->port;
}

}  // namespace

bool IsWindow(GrafPtr port) { return port && InList(Peek(port)); }

void Deactivate(WindowPtr w) {
  if (w == nullptr) return;
  HiliteWindow(w, kFalse);
  gWM.curDeactive = w;
  if (gWM.curActivate == w) gWM.curActivate = nullptr;
}

void Activate(WindowPtr w) {
  if (w == nullptr) return;
  HiliteWindow(w, kTrue);
  gWM.curActivate = w;
  if (gWM.curDeactive == w) gWM.curDeactive = nullptr;
}

bool PendingActivate(EventRecord* evt, bool take) {
  WindowPtr* slot = gWM.curDeactive ? &gWM.curDeactive : gWM.curActivate ? &gWM.curActivate : nullptr;
  if (slot == nullptr) return false;
  evt->what = activateEvt;
  evt->message = reinterpret_cast<uintptr_t>(*slot);
  evt->modifiers = slot == &gWM.curActivate ? activeFlag : 0;
  if (take) *slot = nullptr;
  return true;
}

void* NextUpdateWindow(std::vector<void*>* skip) {
  skip->erase(std::remove_if(skip->begin(), skip->end(),
                             [](void* p) {
                               auto* w = static_cast<WindowPeek>(p);
                               return !InList(w) || EmptyRgn(w->updateRgn);
                             }),
              skip->end());
  for (WindowPeek w = gWM.list; w; w = w->nextWindow) {
    if (!w->visible || EmptyRgn(w->updateRgn)) continue;
    if (std::find(skip->begin(), skip->end(), static_cast<void*>(w)) != skip->end()) continue;
    return w;
  }
  return nullptr;
}

}  // namespace nbwm

using namespace nbwm;

void PlatformSetMenuBarHeight(SInt16 height) {
  gWM.menuBarHeight = std::max<SInt16>(height, 0);
  if (gWM.port == nullptr || gWM.gray == nullptr) return;
  Rect desk = gWM.port->portRect;
  desk.top = gWM.menuBarHeight;
  RectRgn(gWM.gray, &desk);
}

SInt16 PlatformMenuBarHeight(void) { return gWM.menuBarHeight; }

void PlatformSetScreenOverlay(ScreenOverlayProc overlay) { gWM.overlay = overlay; }

ScreenOverlayProc PlatformScreenOverlay(void) { return gWM.overlay; }

extern "C" {

void InitWindows(void) {
  nbdisplay::Display* display = nbdisplay::Current();
  if (gWM.port) {
    CloseCPort(gWM.port);
    DisposePtr(reinterpret_cast<Ptr>(gWM.port));
  }
  if (gWM.gray) DisposeRgn(gWM.gray);
  if (gWM.outline) DisposeRgn(gWM.outline);
  if (gWM.outlineClip) DisposeRgn(gWM.outlineClip);
  SInt16 menuBar = gWM.menuBarHeight;
  ScreenOverlayProc overlay = gWM.overlay;
  /* Windows of an earlier session belong to their callers; they are only
     forgotten here. */
  gWM = WMState();
  gWM.menuBarHeight = menuBar;
  gWM.overlay = overlay;
  nbevents::ResetEventState();

  Rect screen = display->Bounds();
  qd.screenBits.bounds = screen;
  gWM.port = reinterpret_cast<GrafPtr>(NewPtrClear(sizeof(GrafPort)));
  if (gWM.port == nullptr) return;
  OpenCPort(gWM.port);
  if (QDSetPortBuffer(gWM.port, SInt16(screen.right - screen.left),
                      SInt16(screen.bottom - screen.top)) != noErr) {
    CloseCPort(gWM.port);
    DisposePtr(reinterpret_cast<Ptr>(gWM.port));
    gWM.port = nullptr;
    return;
  }
  gWM.gray = NewRgn();
  PlatformSetMenuBarHeight(menuBar);
  display->SetScreen(gWM.port, ComposeScreen);
  InstallScrollInvalidation();
  SetPort(gWM.port);
}

void GetWMgrPort(GrafPtr* wPort) {
  if (wPort) *wPort = gWM.port;
}

void GetCWMgrPort(CGrafPtr* wMgrCPort) {
  if (wMgrCPort) *wMgrCPort = gWM.port;
}

RgnHandle GetGrayRgn(void) { return gWM.gray; }

WindowPtr NewWindow(void* wStorage, const Rect* boundsRect, ConstStr255Param title,
                    Boolean visible, SInt16 procID, WindowPtr behind, Boolean goAwayFlag,
                    SInt32 refCon) {
  return MakeWindow(wStorage, boundsRect, title, visible, procID, behind, goAwayFlag, refCon,
                    false);
}

WindowPtr NewCWindow(void* wStorage, const Rect* boundsRect, ConstStr255Param title,
                     Boolean visible, SInt16 procID, WindowPtr behind, Boolean goAwayFlag,
                     SInt32 refCon) {
  return MakeWindow(wStorage, boundsRect, title, visible, procID, behind, goAwayFlag, refCon,
                    true);
}

void CloseWindow(WindowPtr theWindow) {
  WindowPeek w = Peek(theWindow);
  if (!InList(w)) return;
  HideWindow(theWindow);
  if (gWM.curActivate == theWindow) gWM.curActivate = nullptr;
  if (gWM.curDeactive == theWindow) gWM.curDeactive = nullptr;
  if (gWM.pressedWindow == w) gWM.pressedWindow = nullptr;
  Unlink(w);
  gShownTexts.erase(theWindow);
  nbevents::ForgetUpdateOffer(w);
  FreeWindowParts(w);
  /* A closed window must not stay the port everything draws into. */
  if (qd.thePort == theWindow) SetPort(gWM.port);
}

void DisposeWindow(WindowPtr theWindow) {
  if (!InList(Peek(theWindow))) return;
  CloseWindow(theWindow);
  DisposePtr(reinterpret_cast<Ptr>(theWindow));
}

void ShowHide(WindowPtr theWindow, Boolean showFlag) {
  WindowPeek w = Peek(theWindow);
  if (!InList(w) || bool(w->visible) == bool(showFlag)) return;
  w->visible = showFlag ? kTrue : kFalse;
  PlatformNoteScreenChange();
  /* A window coming into view has everything to draw. */
  if (showFlag) UnionRgn(w->updateRgn, w->contRgn, w->updateRgn);
}

void ShowWindow(WindowPtr theWindow) {
  WindowPeek w = Peek(theWindow);
  if (!InList(w) || w->visible) return;
  ShowHide(theWindow, kTrue);
  if (FrontWindow() != theWindow) return;
  for (WindowPeek p = w->nextWindow; p; p = p->nextWindow) {
    if (!p->visible) continue;
    if (p->hilited) Deactivate(&p->port);
    break;
  }
  Activate(theWindow);
}

void HideWindow(WindowPtr theWindow) {
  WindowPeek w = Peek(theWindow);
  if (!InList(w) || !w->visible) return;
  bool wasFront = FrontWindow() == theWindow;
  ShowHide(theWindow, kFalse);
  if (!wasFront) return;
  Deactivate(theWindow);
  Activate(FrontWindow());
}

void HiliteWindow(WindowPtr theWindow, Boolean fHilite) {
  WindowPeek w = Peek(theWindow);
  if (!InList(w) || bool(w->hilited) == bool(fHilite)) return;
  w->hilited = fHilite ? kTrue : kFalse;
  PlatformNoteScreenChange();
}

void SelectWindow(WindowPtr theWindow) {
  WindowPeek w = Peek(theWindow);
  if (!InList(w)) return;
  WindowPtr old = FrontWindow();
  if (old != theWindow) Deactivate(old);
  BringToFront(theWindow);
  if (old != theWindow) Activate(theWindow);
}

void BringToFront(WindowPtr theWindow) {
  WindowPeek w = Peek(theWindow);
  if (!InList(w) || gWM.list == w) return;
  Unlink(w);
  LinkBehind(w, reinterpret_cast<WindowPeek>(-1));
}

void SendBehind(WindowPtr theWindow, WindowPtr behindWindow) {
  WindowPeek w = Peek(theWindow);
  WindowPeek behind = Peek(behindWindow);
  if (!InList(w) || w == behind || (behind && !InList(behind))) return;
  bool wasFront = FrontWindow() == theWindow;
  Unlink(w);
  LinkBehind(w, behind);
  WindowPtr front = FrontWindow();
  if (wasFront && front != theWindow) {
    Deactivate(theWindow);
    Activate(front);
  }
}

WindowPtr FrontWindow(void) {
  for (WindowPeek w = gWM.list; w; w = w->nextWindow)
    if (w->visible) return &w->port;
  return nullptr;
}

void SetWRefCon(WindowPtr theWindow, SInt32 data) {
  if (theWindow) Peek(theWindow)->refCon = data;
}

SInt32 GetWRefCon(WindowPtr theWindow) { return theWindow ? Peek(theWindow)->refCon : 0; }

void SetWTitle(WindowPtr theWindow, ConstStr255Param title) {
  WindowPeek w = Peek(theWindow);
  if (w == nullptr) return;
  StringHandle copy = NewTitle(title);
  if (copy == nullptr) return; /* the old title stays rather than none */
  if (w->titleHandle) DisposeHandle(Handle(w->titleHandle));
  w->titleHandle = copy;
  w->titleWidth = TitleWidth(title);
  /* A modal frame gains or loses its title bar with its title. */
  if (w->contRgn != nullptr && w->strucRgn != nullptr) SetFrameRegions(w, ContentRect(w));
  PlatformNoteScreenChange();
}

void GetWTitle(WindowPtr theWindow, Str255 title) {
  if (title == nullptr) return;
  title[0] = 0;
  WindowPeek w = Peek(theWindow);
  if (w == nullptr || w->titleHandle == nullptr) return;
  std::memcpy(title, *w->titleHandle, size_t((*w->titleHandle)[0]) + 1);
}

WindowPeek LMGetWindowList(void) { return gWM.list; }
WindowPtr LMGetCurActivate(void) { return gWM.curActivate; }
void LMSetCurActivate(WindowPtr window) { gWM.curActivate = window; }
WindowPtr LMGetCurDeactive(void) { return gWM.curDeactive; }
void LMSetCurDeactive(WindowPtr window) { gWM.curDeactive = window; }

}  // extern "C"

void PlatformNoteShownText(WindowPtr window, SInt16 key, const Rect& local, const std::string& macRoman) {
  if (window == nullptr || !nbwm::ShownTextsWanted()) return;
  PlatformShownText& slot = nbwm::gShownTexts[window][key];
  if (slot.key == key && EqualRect(&slot.local, &local) && slot.text == macRoman) return;
  slot = PlatformShownText{key, local, macRoman};
  PlatformNoteScreenChange();
}

void PlatformNoteShownTexts(WindowPtr window, const std::vector<PlatformShownText>& texts) {
  if (window == nullptr || !nbwm::ShownTextsWanted()) return;
  std::map<SInt16, PlatformShownText> next;
  for (const PlatformShownText& t : texts) next[t.key] = t;
  std::map<SInt16, PlatformShownText>& slots = nbwm::gShownTexts[window];
  const auto same = [](const PlatformShownText& a, const PlatformShownText& b) {
    return a.key == b.key && EqualRect(&a.local, &b.local) && a.text == b.text;
  };
  if (std::equal(slots.begin(), slots.end(), next.begin(), next.end(),
                 [&](const auto& a, const auto& b) { return same(a.second, b.second); }))
    return;
  slots = std::move(next);
  PlatformNoteScreenChange();
}

std::vector<PlatformShownText> PlatformShownTexts(WindowPtr window) {
  std::vector<PlatformShownText> texts;
  const auto found = nbwm::gShownTexts.find(window);
  if (found == nbwm::gShownTexts.end()) return texts;
  for (const auto& [key, text] : found->second) texts.push_back(text);
  return texts;
}
