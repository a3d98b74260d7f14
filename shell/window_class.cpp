/*
** The window class: the default answer of every window object to the
** window protocol, and the calls that reach a window through its object.
** Every default that needs the window asks the target for it with 427
** first, so a subclass that keeps a larger record still answers with its
** own window; without one the message ends with "not handled".
**
** Closing is the one long path: ask (unless busy), save when told to, end
** the window's open transaction, then hand the close to the document inside
** a non-undoable transaction (none while quitting, when nothing is undone
** any more), and dispose the window object.
*/
#include "application_object.h"
#include "hints.h"
#include "shell/shell_classes.h"
#include "window_class.h"
#include "window_class.h"

#include <algorithm>
#include <cstring>

#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "app_shell.h"
#include "om_transactions.h"
#include "platform/controls/controls.h"
#include "platform/cursors/cursors.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/text/charsets.h"
#include "shell/open_documents_internal.h"
#include "shell/window_class_internal.h"
#include "window_layer.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kDefaultInset = 10;
constexpr SInt16 kStaggerStep = 10;
constexpr SInt16 kStaggerSmallScreen = 7, kStaggerLargeScreen = 28;
constexpr SInt16 kMinimumWidth = 60, kMinimumHeight = 60;
constexpr SInt16 kFallbackMinimum = 50;
constexpr SInt16 kMaximumSize = 32767;
constexpr SInt16 kScrollBarWidth = 16;
constexpr SInt16 kNewStripWidth = 15;
constexpr SInt16 kSaveItem = 1, kCancelItem = 2;
constexpr SInt16 kCloseWhileQuittingAlert = 610;
constexpr SInt16 kCloseAlert = 620;
constexpr SInt16 kCloseForAutomationAlert = 632;
constexpr OMStatus kNothingToAnswer = 6;
constexpr SInt16 kDividerGone = -1;
constexpr SInt16 kDragSlop = 20;
constexpr SInt16 kDividerGap = 2;
constexpr SInt16 kReleasedOutside = -32768;
constexpr SInt16 kMarginLeft = 16;
constexpr SInt16 kFileMenu = 1, kEditMenu = 3, kWindowsMenu = 9;
constexpr SInt16 kEditClipboardItem = 17;

/* The class state of TWindow (one per run). */
struct WindowClassState {
  Rect defaultRect = {0, 0, 0, 0};
  Point stagger = {0, 0};
};
WindowClassState gState;

struct ObjectMessage {
  OMMessage header;
  ObjectID object;
};

WindowPtr WindowOf(OMMessage* m) {
  WinGetWindowMessage q{};
  q.header.target = m->target;
  q.header.code = kWinGetWindow;
  if (OMSendMessage(&q.header) != kOMDone) return nullptr;
  return q.window;
}

Rect ClientArea() {
  Rect area;
  ClientAreaMacRect(&area);
  return area;
}

OMStatus ClassInitialize(OMClassInitMessage& m) {
  ComputeDefaultWindowRect();
  LoadReadableTypesCache();
  m.classData = reinterpret_cast<uintptr_t>(&gState);
  m.hasClassData = 1;
  return kOMDone;
}

bool AskedToSave(OMMessage* m) {
  WinBusyMessage busy{};
  busy.header.target = m->target;
  busy.header.code = kWinBusy;
  if (OMSendMessage(&busy.header) == kOMDone && busy.busy != 0) return false;
  WinByteMessage needs{};
  needs.header.target = m->target;
  needs.header.code = kWinNeedsSaving;
  return OMSendMessage(&needs.header) == kOMDone && needs.answer != 0;
}

/* The save question; false when the close is cancelled. */
bool AskAndSave(WinCloseMessage& m, WindowPtr window) {
  SelectObjectWindow(m.header.target);
  UpdateWindowNow(window);
  Str255 name;
  OMGetNameString(m.header.target, name);
  const unsigned char empty[1] = {0};
  ParamText(name, empty, empty, empty);
  SInt16 alert = m.forAutomationUpdate != 0 ? kCloseForAutomationAlert
                 : m.quitting != 0          ? kCloseWhileQuittingAlert
                                            : kCloseAlert;
  SInt16 answer = WLCautionAlert(alert, nullptr);
  if (answer == kSaveItem) {
    if (LMGetCurActivate() == window) LMSetCurActivate(nullptr);
    ActivateWindowObject(window, kTrue);
    if (OMSendSimpleMsg(m.header.target, kOMSave) != kOMDone) return false;
  } else if (answer == kCancelItem && alert != kCloseForAutomationAlert) {
    /* Under the automation update the second button goes on without
       saving; only the ordinary questions can be cancelled. */
    return false;
  }
  return true;
}

OMStatus Close(WinCloseMessage& m) {
  m.cancelled = 0;
  WindowPtr window = WindowOf(&m.header);
  if (AskedToSave(&m.header) && !AskAndSave(m, window)) {
    m.cancelled = 1;
    return kOMDone;
  }
  ObjectID self = m.header.target;
  EndWindowTransaction(self);
  ObjectID transaction = 0;
  if (m.quitting == 0) {
    SetCursor(&WatchCursor);
    if (OMBeginTransaction(kNonUndoableTransactionName, &transaction) == kOMDone) {
      OMSendSimpleMsg(transaction, kTranMakeNotUndoable);
    } else {
      transaction = 0;
    }
  }
  OMStatus result = kOMDone;
  ObjectID document = OMGetObjectDocument(self);
  if (document != 0) {
    ObjectMessage closing{};
    closing.header.target = document;
    closing.header.code = kDocDisposeSelf;
    closing.object = self;
    result = OMSendMessage(&closing.header);
  }
  if (OMValidObjectID(self)) OMDisposeObject(&self);
  if (transaction != 0) {
    OMEndTransaction(transaction);
    if (OMValidObjectID(transaction)) OMDisposeObject(&transaction);
  }
  return result;
}

OMStatus Update(OMMessage* m) {
  WindowPtr window = WindowOf(m);
  if (window == nullptr) return kOMNotHandled;
  BeginUpdate(window);
  DrawControls(window);
  EndUpdate(window);
  return kOMDone;
}

void EraseAndInvalStrips(const Rect& port, SInt16 width) {
  Rect right = {-1, static_cast<SInt16>(port.right - width), port.bottom, port.right};
  Rect bottom = {static_cast<SInt16>(port.bottom - width), -1, port.bottom, port.right};
  EraseRect(&right);
  InvalRect(&right);
  EraseRect(&bottom);
  InvalRect(&bottom);
}

OMStatus Grow(OMMessage* m, const EventRecord* event) {
  WindowPtr window = WindowOf(m);
  if (window == nullptr) return kOMNotHandled;
  WinSizeMessage size{};
  size.header.target = m->target;
  size.header.code = kWinMinimumSize;
  if (OMSendMessage(&size.header) != kOMDone) size.width = size.height = kFallbackMinimum;
  Rect limits = {size.height, size.width, kMaximumSize, kMaximumSize};
  SInt32 grown = GrowWindow(window, event->where, &limits);
  if (grown == 0) return kOMDone;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  SetOrigin(0, 0);
  ClipRect(&window->portRect);
  EraseAndInvalStrips(window->portRect, kScrollBarWidth);
  SizeWindow(window, static_cast<SInt16>(grown & 0xFFFF), static_cast<SInt16>(static_cast<UInt32>(grown) >> 16), kTrue);
  EraseAndInvalStrips(window->portRect, kNewStripWidth);
  ClipRect(&window->portRect);
  SetPort(saved);
  return NotifyWindowResized(m->target);
}

OMStatus AdjustMenus(OMMessage* m) {
  WindowPtr window = WindowOf(m);
  bool modal = window != nullptr && WLWindowIsModal(window);
  auto setMenu = [](SInt16 id, bool on) {
    MenuHandle menu = GetMenuHandle(id);
    if (menu == nullptr) return;
    if (on) EnableItem(menu, 0);
    else DisableItem(menu, 0);
  };
  auto setItem = [](SInt16 id, SInt16 item, bool on) {
    MenuHandle menu = GetMenuHandle(id);
    if (menu == nullptr) return;
    if (on) EnableItem(menu, item);
    else DisableItem(menu, item);
  };
  setMenu(kFileMenu, true);
  if (!modal) {
    setItem(kFileMenu, 1, true);
    setMenu(2, true);
    setMenu(kEditMenu, true);
    UpdateUndoMenuItem(m->target);
    setItem(kEditMenu, kEditClipboardItem, true);
    setMenu(5, true);
  } else {
    setMenu(2, false);
    setMenu(kEditMenu, true);
    setItem(kEditMenu, kEditClipboardItem, false);
    for (SInt16 id = 5; id <= 8; ++id) setMenu(id, false);
  }
  EnableWholeMenu(kWindowsMenu);
  CheckWindowsMenuItems();
  InvalMenuBar(kFalse);
  return kOMDone;
}

OMStatus Resized(OMMessage* m) {
  WindowPtr window = WindowOf(m);
  if (window == nullptr) return kOMNotHandled;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  InvalRect(&window->portRect);
  EraseRect(&window->portRect);
  SetPort(saved);
  return kOMDone;
}

OMStatus Show(OMMessage* m) {
  WindowPtr window = WindowOf(m);
  if (window == nullptr) return kOMNotHandled;
  SetWindowsMenuRebuild();
  WLShowWindow(window);
  return kOMDone;
}

OMStatus WithWindow(OMMessage* m, void (*action)(WindowPtr)) {
  WindowPtr window = WindowOf(m);
  if (window == nullptr) return kOMNotHandled;
  action(window);
  return kOMDone;
}

OMStatus DividerDrag(WinDividerDragMessage& m) {
  WindowPtr window = WindowOf(&m.header);
  if (window == nullptr) return kOMNotHandled;
  auto* click = static_cast<const EventContext*>(m.click);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  RgnHandle savedClip = NewRgn();
  GetClip(savedClip);
  ClipRect(&window->portRect);
  m.result = DividerDragResult(m, click->local, click->doubleClick != 0);
  if (m.result != m.current && m.result != kDividerGone) {
    Rect below = window->portRect;
    below.top = m.dragArea.top;
    InvalRect(&below);
  }
  SetClip(savedClip);
  DisposeRgn(savedClip);
  SetPort(saved);
  return kOMDone;
}

OMStatus Note(WinNoteMessage& m) {
  if (m.note == nullptr) return kOMNotHandled;
  /* Converted in a copy: the caller's note stays as it was. */
  char text[256];
  char converted[256];
  size_t length = m.note[0];
  std::memcpy(text, m.note + 1, length);
  long n = ASI_MacToAnsiBuf(text, converted, static_cast<long>(length), 0);
  if (n < 0) n = 0;
  converted[std::min<size_t>(static_cast<size_t>(n), sizeof converted - 1)] = 0;
  SetStatusText(converted);
  return kOMDone;
}

OMStatus Stagger(WinPointMessage& m) {
  m.where = gState.stagger;
  gState.stagger.h = static_cast<SInt16>(gState.stagger.h + kStaggerStep);
  gState.stagger.v = static_cast<SInt16>(gState.stagger.v + kStaggerStep);
  return kOMDone;
}

OMStatus Visible(WinByteMessage& m) {
  WindowPtr window = WindowOf(&m.header);
  if (window == nullptr) return kOMNotHandled;
  m.answer = reinterpret_cast<WindowPeek>(window)->visible;
  return kOMDone;
}

OMStatus MinimumSize(WinSizeMessage& m) {
  m.width = kMinimumWidth;
  m.height = kMinimumHeight;
  return kOMDone;
}

OMStatus DocumentChanged(OMMessage* m) {
  ObjectID stream = 0;
  OMStatus status = GetDocumentsDataStream(OMGetObjectDocument(m->target), &stream);
  if (status != kOMDone) return status;
  return StreamContentsChanged(stream);
}

OMStatus LocationCheck(OMMessage* m) {
  WindowPtr window = WindowOf(m);
  if (window == nullptr) return kOMNotHandled;
  Rect content = (**reinterpret_cast<WindowPeek>(window)->contRgn).rgnBBox;
  ConstrainRectToScreen(&content);
  MoveWindow(window, content.left, content.top, kFalse);
  return kOMDone;
}

OMStatus GetName(OMGetNameMessage& m) {
  WindowPtr window = WindowOf(&m.header);
  if (window == nullptr || !WLValidWindow(window)) return kOMNotHandled;
  Str255 title;
  GetWTitle(window, title);
  m.length = title[0];
  std::memcpy(m.text, title + 1, title[0]);
  return kOMDone;
}

OMStatus SetName(OMSetNameMessage& m) {
  WindowPtr window = WindowOf(&m.header);
  if (window == nullptr || !WLValidWindow(window)) return kOMNotHandled;
  Str255 title;
  title[0] = static_cast<unsigned char>(std::min<UInt32>(m.length, 255));
  std::memcpy(title + 1, m.text, title[0]);
  SetWTitle(window, title);
  return kOMDone;
}

OMStatus Answer(WinByteMessage& m, UInt8 value) {
  m.answer = value;
  return kOMDone;
}

}  // namespace

SInt16 DividerDragResult(const WinDividerDragMessage& m, Point mouse, bool doubleClick) {
  if (doubleClick) return m.alternate == m.current ? kDividerGone : m.alternate;
  SInt16 at = m.current > 0 ? m.current : mouse.h;
  RgnHandle outline = NewRgn();
  Rect left = {m.dragArea.top, at, m.dragArea.bottom, static_cast<SInt16>(at + 1)};
  Rect right = {m.dragArea.top, static_cast<SInt16>(at + 1 + kDividerGap), m.dragArea.bottom,
                static_cast<SInt16>(at + 2 + kDividerGap)};
  RgnHandle second = NewRgn();
  RectRgn(outline, &left);
  RectRgn(second, &right);
  UnionRgn(outline, second, outline);
  DisposeRgn(second);
  Rect slop = m.dragArea;
  InsetRect(&slop, -kDragSlop, -kDragSlop);
  SInt32 offset = DragGrayRgn(outline, mouse, &m.dragArea, &slop, hAxisOnly, nullptr);
  DisposeRgn(outline);
  SInt16 dv = static_cast<SInt16>(static_cast<UInt32>(offset) >> 16);
  SInt16 dh = static_cast<SInt16>(offset & 0xFFFF);
  if ((dv == kReleasedOutside && dh == kReleasedOutside) || dh == 0) return m.current;
  return DividerPosition(m.current, dh, m.minimum);
}

SInt16 DividerPosition(SInt16 current, SInt16 offset, SInt16 minimum) {
  SInt32 position = current + offset;
  if (position < minimum / 2) return kDividerGone;
  if (position < minimum) return minimum;
  return static_cast<SInt16>(position);
}

void ConstrainRectToScreen(Rect* rect) {
  Rect area = ClientArea();
  SInt16 width = static_cast<SInt16>(std::min(rect->right - rect->left, area.right - area.left));
  SInt16 height = static_cast<SInt16>(std::min(rect->bottom - rect->top, area.bottom - area.top));
  rect->right = static_cast<SInt16>(rect->left + width);
  rect->bottom = static_cast<SInt16>(rect->top + height);
  bool inside = rect->left >= area.left && rect->left <= area.right && rect->top >= area.top && rect->top <= area.bottom;
  if (inside) return;
  Point origin = {0, 0};
  LocalToGlobal(&origin);
  OffsetRect(rect, static_cast<SInt16>(origin.h - rect->left), static_cast<SInt16>(origin.v - rect->top));
}

void ComputeDefaultWindowRect() {
  Rect area = ClientArea();
  gState.defaultRect = {static_cast<SInt16>(area.top + GetMBarHeight() + kDefaultInset),
                        static_cast<SInt16>(area.left + kDefaultInset),
                        static_cast<SInt16>(area.bottom - kDefaultInset),
                        static_cast<SInt16>(area.right - kDefaultInset)};
  gState.stagger = {gState.defaultRect.top, gState.defaultRect.left};
  if (!ScreenIsAtMost512x384()) {
    SInt16 step = ScreenIsAtMost640x480() ? kStaggerSmallScreen : kStaggerLargeScreen;
    gState.stagger.h = static_cast<SInt16>(gState.stagger.h + step);
  }
}

Rect DefaultWindowRect() { return gState.defaultRect; }

Boolean ScreenIsAtMost512x384() {
  Rect area = ClientArea();
  return area.right - area.left < 513 && area.bottom - area.top < 385;
}

Boolean ScreenIsAtMost640x480() {
  Rect area = ClientArea();
  return area.right - area.left < 641 && area.bottom - area.top < 481;
}

OMStatus NotifyWindowResized(ObjectID object) { return OMSendSimpleMsg(object, kWinResized); }

Boolean IsObjectWindowVisible(ObjectID object) {
  WinByteMessage m{};
  m.header.target = object;
  m.header.code = kWinIsVisible;
  return OMSendMessage(&m.header) == kOMDone && m.answer != 0;
}

ObjectID FindWindowObjectOfClass(ClassID classID) {
  for (WindowPeek w = reinterpret_cast<WindowPeek>(FrontWindow()); w != nullptr; w = w->nextWindow) {
    ObjectID object = ObjectID(w->refCon);
    if (object != 0 && OMValidObjectID(object) && OMIsMemberOf(object, classID)) return object;
  }
  return 0;
}

OMStatus CloseWindowOrObject(WindowPtr window, bool direct) {
  if (direct) {
    WLCloseWindow(window);
    return kOMDone;
  }
  return CloseObjectWindow(GetWindowObjectID(window));
}

Rect GetGrowBoxRect(WindowPtr window) {
  if (window == nullptr) return Rect{0, 0, 0, 0};
  const Rect& port = window->portRect;
  return Rect{static_cast<SInt16>(port.bottom - kScrollBarWidth), static_cast<SInt16>(port.right - kScrollBarWidth),
              port.bottom, port.right};
}

Boolean RectLeftPastMargin(const Rect* rect) { return rect->left > kMarginLeft; }

extern "C" {

OMStatus TWindow(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize: return ClassInitialize(OMArgs<OMClassInitMessage>(message));
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMObjectAcknowledge:
      return kOMDone;
    case kOMCreate:
      OMArgs<OMCreateMessage>(message).data = nullptr;
      return kOMNotHandled;
    case kOMInitializeData:
    case kOMClone:
    case kOMDispose:
    case kOMFlatten:
    case kOMUnflatten:
    case kOMResolveStoredIds:
      return kOMNotHandled;
    case kOMValidate:
      OMArgs<OMValidateMessage>(message).valid = 1;
      return kOMDone;
    case kOMGetName: return GetName(OMArgs<OMGetNameMessage>(message));
    case kOMSetName: return SetName(OMArgs<OMSetNameMessage>(message));
    case kWinClose: return Close(OMArgs<WinCloseMessage>(message));
    case kWinActivate: return SelectObjectWindow(message->target);
    case kWinUpdate: return Update(message);
    case kWinGrow: {
      auto* record = static_cast<const EventContext*>(OMArgs<WinEventMessage>(message).context);
      return record == nullptr ? kOMNotHandled : Grow(message, &record->event);
    }
    case kWinAdjustMenus: return AdjustMenus(message);
    case kWinAdjustCursor:
      InitCursor();
      return kOMDone;
    case kWinUndo:
      UndoWindowTransaction(message->target);
      return kOMDone;
    case kWinResized: return Resized(message);
    case kWinShow: return Show(message);
    case kWinHide: return WithWindow(message, WLHideWindow);
    case kWinSelect: return WithWindow(message, WLSelectWindow);
    case kWinGetWindow:
      OMArgs<WinGetWindowMessage>(message).window = reinterpret_cast<WindowPtr>(message->data);
      return kOMDone;
    case kWinDividerDrag: return DividerDrag(OMArgs<WinDividerDragMessage>(message));
    case kWinNote: return Note(OMArgs<WinNoteMessage>(message));
    case kWinSavedRect:
    case kWinPointHelp:
      return kOMNotHandled;
    case kWinStaggerPosition: return Stagger(OMArgs<WinPointMessage>(message));
    case kWinIsVisible: return Visible(OMArgs<WinByteMessage>(message));
    case kWinMinimumSize: return MinimumSize(OMArgs<WinSizeMessage>(message));
    case kWinDocumentChanged: return DocumentChanged(message);
    case kWinNeedsSaving:
    case kWinSavedNotice:
      return kNothingToAnswer;
    case kWinSpareFlagQuery:
    case kWinIsModal:
      return Answer(OMArgs<WinByteMessage>(message), 0);
    case kWinBusy:
      OMArgs<WinBusyMessage>(message).busy = 0;
      return kOMDone;
    case kWinListedInWindowsMenu: return Visible(OMArgs<WinByteMessage>(message));
    case kWinCurrentSelection:
      OMArgs<WinCurrentSelectionMessage>(message).answer = 0;
      return kOMDone;
    case kWinLocationCheck: return LocationCheck(message);
    default: return OMInheritMessage(message);
  }
}

OMStatus TInspector(OMMessage* message) {
  if (message->code == kOMClassInitialize || message->code == kOMClassDispose) return kOMDone;
  return OMInheritMessage(message);
}

ObjectID GetWindowObjectID(WindowPtr window) { return window == nullptr ? 0 : ObjectID(GetWRefCon(window)); }

WindowPtr GetWindowPtrFromId(ObjectID object) {
  if (object == 0 || !OMValidObjectID(object)) return nullptr;
  WinGetWindowMessage m{};
  m.header.target = object;
  m.header.code = kWinGetWindow;
  return OMSendMessage(&m.header) == kOMDone ? m.window : nullptr;
}

OMStatus ShowObjectWindow(ObjectID object) { return OMSendSimpleMsg(object, kWinShow); }
OMStatus HideObjectWindow(ObjectID object) { return OMSendSimpleMsg(object, kWinHide); }
OMStatus SelectObjectWindow(ObjectID object) { return OMSendSimpleMsg(object, kWinSelect); }

OMStatus CloseObjectWindow(ObjectID object) {
  WinCloseMessage m{};
  m.header.target = object;
  m.header.code = kWinClose;
  return OMSendMessage(&m.header);
}

void CenterWindow(WindowPtr window) {
  if (window == nullptr) return;
  Rect content = (**reinterpret_cast<WindowPeek>(window)->contRgn).rgnBBox;
  CenterRectOnFrame(&content);
  MoveWindow(window, content.left, content.top, kFalse);
}

void CommitOperation(WindowPtr window) {
  ObjectID object = GetWindowObjectID(window);
  if (object != 0) OMSendSimpleMsg(object, kWinCommit);
}
}

namespace {

constexpr SInt32 kDialogHelpNumber = 717;
constexpr RGBColor kFaceColor = {0xC0C0, 0xC0C0, 0xC0C0};
constexpr RGBColor kShadowColor = {0x8080, 0x8080, 0x8080};
constexpr RGBColor kHighlightColor = {0xFFFF, 0xFFFF, 0xFFFF};

struct HelpNumberMessage {
  OMMessage header;
  SInt32 help; /* out */
};

}  // namespace

OMStatus SelectAndUpdateObjectWindow(ObjectID object) {
  OMStatus status = SelectObjectWindow(object);
  WindowPtr window = GetWindowPtrFromId(object);
  if (window != nullptr) ActivateWindowObject(window, kTrue);
  return status;
}

void SetPortToObjectWindow(ObjectID object) {
  WindowPtr window = GetWindowPtrFromId(object);
  if (window != nullptr) SetPort(window);
}

void SetWindowRefConIfAny(WindowPtr window, SInt32 refCon) {
  if (window != nullptr) SetWRefCon(window, refCon);
}

Boolean WindowIsInStdState(WindowPtr window) {
  if (window == nullptr) return kFalse;
  auto* peek = reinterpret_cast<WindowPeek>(window);
  if (peek->spareFlag == 0 || peek->dataHandle == nullptr ||
      GetHandleSize(peek->dataHandle) < Size(sizeof(WStateData))) {
    return kFalse;
  }
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  Rect global = window->portRect;
  LocalToGlobal(reinterpret_cast<Point*>(&global.top));
  LocalToGlobal(reinterpret_cast<Point*>(&global.bottom));
  SetPort(saved);
  const Rect& standard = reinterpret_cast<const WStateData*>(*peek->dataHandle)->stdState;
  return EqualRect(&global, &standard);
}

void DrawWindowGrowBox(WindowPtr window) {
  if (window == nullptr) return;
  Rect box = GetGrowBoxRect(window);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  RGBColor fore;
  GetForeColor(&fore);
  RGBForeColor(&kFaceColor);
  PaintRect(&box);
  if (reinterpret_cast<WindowPeek>(window)->hilited != 0) {
    /* Three ridges across the corner, each a light and a dark line. */
    for (SInt16 i = 0; i < 3; ++i) {
      SInt16 inset = static_cast<SInt16>(3 + 4 * i);
      RGBForeColor(&kHighlightColor);
      MoveTo(static_cast<SInt16>(box.left + inset), static_cast<SInt16>(box.bottom - 2));
      LineTo(static_cast<SInt16>(box.right - 2), static_cast<SInt16>(box.top + inset));
      RGBForeColor(&kShadowColor);
      MoveTo(static_cast<SInt16>(box.left + inset + 1), static_cast<SInt16>(box.bottom - 2));
      LineTo(static_cast<SInt16>(box.right - 2), static_cast<SInt16>(box.top + inset + 1));
    }
  }
  RGBForeColor(&fore);
  SetPort(saved);
}

void RedrawWindowGrowBox(WindowPtr window) {
  if (window == nullptr) return;
  Rect box = GetGrowBoxRect(window);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  EraseRect(&box);
  SetPort(saved);
  DrawWindowGrowBox(window);
}

SInt32 GetFrontWindowHelpContext() {
  if (ImmediateUpdatesNested()) return 1;
  ObjectID object = GetWindowObjectID(WLFrontNonFloatingWindow());
  if (object == 0 || !OMValidObjectID(object)) return 1;
  ClassID classID = OMGetObjectClass(object);
  if (classID == 0) return 1;
  SInt32 help = 0;
  if (OMIsSubclass(classID, kTDialogCommandoClass)) {
    HelpNumberMessage m{};
    m.header.target = object;
    m.header.code = kDialogHelpNumber;
    if (OMSendMessage(&m.header) == kOMDone) help = m.help;
  }
  return static_cast<SInt32>((static_cast<UInt32>(classID) << 16) | (static_cast<UInt32>(help) & 0xFFFF));
}

void RedrawFrontWindows() {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  auto invalidate = [](WindowPtr window) {
    SetPort(window);
    InvalRect(&window->portRect);
  };
  if (WindowPtr front = WLFrontNonFloatingWindow(); front != nullptr) invalidate(front);
  for (WindowPeek w = reinterpret_cast<WindowPeek>(WLFirstVisibleFloatingWindow()); w != nullptr; w = w->nextWindow) {
    if (w->visible != 0 && WLWindowIsAFloater(reinterpret_cast<WindowPtr>(w))) invalidate(reinterpret_cast<WindowPtr>(w));
  }
  SetPort(saved);
}

/* The window procedures' name for the same invalidation. */
void InvalidateFrontWindows() { RedrawFrontWindows(); }
