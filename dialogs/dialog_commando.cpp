/*
** TDialogCommando, the class of every Cmdo dialog (built-in class 13, a
** window class). The dispatcher is a table of contents: the lifecycle, the
** window protocol turned into item passes and handler events, and the
** dialog's own messages 700 to 717. The handler fills, checks and closes
** the dialog; without one, every event is answered true except a button
** hit, so a bare dialog still closes on any button.
**
** The dialog record is a fixed block (the window lives inside it), so the
** object's data handle holds only its address.
*/
#include <cstring>
#include <new>

#include "analysis.h"
#include "browser_messages.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_streams.h"
#include "app_shell.h"
#include "window_class.h"
#include "window_layer.h"
#include "platform/resources/resource_manager.h"
#include "platform/cursors/cursors.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/win32/event_glue.h"
#include "platform/windows/windows.h"
#include "dialogs/dialog_internal.h"
#include "dialogs/dialogs_classes.h"

// Messages enter at TDialogCommando, which handles creation and disposal itself and sorts the rest
// by code into dialog messages, window messages, foreign messages offered to the handler, and
// inherited ones. Clicks and keys run through item passes; a push button they yield goes to
// PressButton, which checks the fields, asks the handler and ends in CloseStep. The ending item
// stays in the dialog's state, where RunModal reads it after its event loop. Build must make the
// window before the other dialog messages are accepted. The remembered position is one global for
// the class, loaded at class initialisation and saved on disposal.
extern Point gRememberedDialogPosition;

namespace {

// Compared with the record's templateKind on disposal; a dialog of this kind leaves the remembered
// position alone.
constexpr SInt16 kPlainModalFrame = 1;
constexpr UInt8 kReturn = 13, kEnter = 3, kEscape = 0x1B;

/* Window messages that carry the loop's event record. */
struct WindowEventMessage {
  OMMessage header;
  EventContext* context;
};
struct WindowAnswerMessage {
  OMMessage header;
  UInt8 answer;
};

// Two steps lead to the record: the object's data is a handle, and its block holds the record's
// address. Answers nil while the object has no data, so callers must test the result.
CmdoDialogRecord* RecordOf(OMMessage* m) {
  if (m->data == nullptr || *m->data == nullptr) return nullptr;
  return *reinterpret_cast<CmdoDialogRecord**>(*m->data);
}

// Switches to the dialog's port for one block and puts the caller's port back on every way out,
// early returns included. Before the window is made the current port stays as it is. The
// destructor uses only the saved port, never the record.
class PortScope {
 public:
  explicit PortScope(CmdoDialogRecord* d) {
    GetPort(&saved_);
    if (d->windowMade) SetPort(DialogWindow(d));
  }
  ~PortScope() { SetPort(saved_); }

 private:
  GrafPtr saved_;
};

/* The remembered position is kept in the preferences file as the first
   point of 'RECT' 128, in the processor's order once read (the resource
   byte-order conversion turns it on the way in and out). */
constexpr ResType kPositionType = 'RECT';
constexpr SInt16 kPositionID = 128;
// Four 16-bit numbers, the size of a whole rectangle, although only the first two are read back.
constexpr Size kPositionSize = 8;

/* The preferences file's record of the position; nil when there is none. */
Handle StoredPosition() {
  if (PreferencesFileObject == 0) return nullptr;
  ResourceByIDMessage get{};
  get.header.target = PreferencesFileObject;
  get.header.code = kResourceFileGetByID;
  get.type = kPositionType;
  get.id = kPositionID;
  if (OMSendMessage(&get.header) != kOMDone || get.resource == nullptr || *get.resource == nullptr) return nullptr;
  return get.resource;
}

OMStatus ClassInitialise(OMMessage* m) {
  // These values stand when there is no preferences file, no record in it, or a record shorter
  // than 8 bytes.
  gRememberedDialogPosition = {-32000, -32000};
  if (Handle stored = StoredPosition()) {
    if (GetHandleSize(stored) >= kPositionSize) {
      const SInt16* f = reinterpret_cast<const SInt16*>(*stored);
      // The vertical coordinate comes first, matching the order StoreRememberedPosition writes.
      gRememberedDialogPosition = Point{f[0], f[1]};
    }
    ReleaseResource(stored);
  }
  OMArgs<OMClassInitMessage>(m).hasClassData = 1;
  return kOMDone;
}

/* The next run opens its first dialog where this one closed: the position
   goes into the preferences file whenever it changes. */
void StoreRememberedPosition(Point position) {
  if (PreferencesFileObject == 0) return;
  Handle stored = StoredPosition();
  // A record that is too short is grown before anything is written, since the four stores below
  // need all 8 bytes. If it can't grow, the old record is left as it was.
  if (stored != nullptr && GetHandleSize(stored) < kPositionSize) {
    SetHandleSize(stored, kPositionSize);
    if (MemError() != noErr) return;
  }
  // Only one of the two handles is ever set: the record already in the file, or a new block to be
  // added to it.
  Handle fresh = stored == nullptr ? NewHandleClear(kPositionSize) : nullptr;
  Handle h = stored != nullptr ? stored : fresh;
  if (h == nullptr) return;
  SInt16* f = reinterpret_cast<SInt16*>(*h);
  f[0] = position.v;
  f[1] = position.h;
  // The point is repeated as the bottom right corner, so the record is an empty rectangle. A
  // window 120 down and 200 across is kept as 120, 200, 120, 200.
  f[2] = position.v;
  f[3] = position.h;
  if (stored != nullptr) {
    // An existing record is only marked as changed; adding it again would be wrong, as it already
    // belongs to the file.
    ChangedResource(stored);
    return;
  }
  ResourceAddMessage add{};
  add.header.target = PreferencesFileObject;
  add.header.code = kResourceFileAdd;
  add.contents = fresh;
  add.type = kPositionType;
  add.id = kPositionID;
  // The new block is freed here only when the file did not take it.
  if (OMSendMessage(&add.header) != kOMDone) DisposeHandle(fresh);
}

OMStatus Create(OMMessage* m) {
  Handle h = NewHandle(sizeof(CmdoDialogRecord*));
  if (h == nullptr) return kOMNotHandled;
  CmdoDialogRecord* d = new (std::nothrow) CmdoDialogRecord;
  CmdoDialogStateRecord* s = d != nullptr ? new (std::nothrow) CmdoDialogStateRecord : nullptr;
  // Covers a failure of either allocation, because the state is not tried when the record failed.
  // Deleting a nil record does nothing, so one cleanup path serves both.
  if (s == nullptr) {
    delete d;
    DisposeHandle(h);
    return kOMNotHandled;
  }
  // The record is made without clearing its memory, so the window block is zeroed before anything
  // can look at it.
  std::memset(&d->window, 0, sizeof d->window);
  d->state = s;
  // The record keeps its own object's ID so that later steps can dispose the object or send it
  // messages.
  d->self = m->target;
  *reinterpret_cast<CmdoDialogRecord**>(*h) = d;
  OMArgs<OMCreateMessage>(m).data = h;
  return kOMDone;
}

/* The button ends the dialog unless the handler keeps it open. */
void CloseStep(CmdoDialogRecord* d, SInt16 button, UInt8 answer) {
  // Noted even when the dialog stays open. It is set after the handler has answered, so the
  // button's number replaces whatever the handler left there.
  d->state->endingItem = button;
  if (answer) return;
  if (WLWindowIsModal(DialogWindow(d))) {
    // A modal dialog only stops the loop here. The object must outlive it, because RunModal still
    // reads the ending item from the state.
    SetModalDone();
  } else {
    // Disposing the object deletes the record, so the ID is copied out first, and no caller may
    // touch the record after this returns.
    ObjectID self = d->self;
    OMDisposeObject(&self);
  }
}

void PressButton(CmdoDialogRecord* d, SInt16 button) {
  CmdoItem* item = ItemAt(d, button);
  if (item == nullptr) return;
  // A cancelling button skips the field check, so a dialog with a bad entry can still be left. For
  // other buttons a failed check stops here: the handler is not told and the dialog stays open.
  if (item->cancel || button == d->state->cancelButton || ValidateFields(d)) {
    CloseStep(d, button, CallHandler(d, kCmdoButtonHit, button));
  }
}

// Takes the dialog apart in dependency order. The position is read while the window still exists,
// the handler hears of the end while items and state are intact, and the window is closed before
// the record that contains it is deleted. A half-built dialog without a window passes through as
// well.
OMStatus Dispose(OMMessage* m) {
  CmdoDialogRecord* d = RecordOf(m);
  if (d != nullptr) {
    if (d->windowMade) {
      WindowPtr w = DialogWindow(d);
      bool modal = WLWindowIsModal(w);
      ASI_EnableWindowsEx(w, 1, 1, 1);
      if (modal && d->templateKind != kPlainModalFrame) {
        Rect port = w->portRect;
        GrafPtr saved;
        GetPort(&saved);
        SetPort(w);
        // The port's top left corner is in local coordinates, so it is converted with the dialog's
        // port current to get a screen position that means the same in the next run.
        Point topLeft = {port.top, port.left};
        LocalToGlobal(&topLeft);
        SetPort(saved);
        // An unmoved dialog writes nothing to the preferences file.
        if (topLeft.h != gRememberedDialogPosition.h || topLeft.v != gRememberedDialogPosition.v) {
          gRememberedDialogPosition = topLeft;
          StoreRememberedPosition(topLeft);
        }
      }
    }
    CallHandler(d, kCmdoDisposing, 0);
    DisposeItemsPass(d);
    CommitUndo(d);
    if (d->state->te != nullptr) TEDispose(d->state->te);
    if (d->windowMade) WLCloseWindow(DialogWindow(d));
    delete d->state;
    delete d;
  }
  if (m->data != nullptr) DisposeHandle(m->data);
  return kOMDone;
}

OMStatus Validate(OMMessage* m) {
  CmdoDialogRecord* d = RecordOf(m);
  bool ok = d != nullptr && d->state != nullptr;
  if (ok) {
    CmdoDialogStateRecord* s = d->state;
    // Zero is allowed and stands for no item. With 12 items, 0 to 12 pass and 13 or -1 fails.
    auto inRange = [&](SInt16 n) { return n >= 0 && n <= s->itemCount; };
    ok = inRange(s->owner) && inRange(s->focus) && inRange(s->defaultButton) && inRange(s->cancelButton) &&
         d->undo.kind >= 0 && d->undo.kind <= 8;
  }
  OMArgs<OMValidateMessage>(m).valid = ok ? 1 : 0;
  return kOMDone;
}

/* The text an item is named by, and the rectangle it answers with; false
   for an item that is never named (rules). */
bool NamedArea(const CmdoItem& item, bool* byText, Rect* area) {
  *byText = false;
  *area = item.rect;
  switch (item.kind) {
    case kCmdoRule: return false;
    case kCmdoPushButton:
      // The control's own rectangle is used when there is one, as that is where the button really
      // is.
      if (item.control != nullptr) *area = (**item.control).contrlRect;
      *byText = true;
      return true;
    case kCmdoCheckBox:
    case kCmdoRadioButton:
    case kCmdoEditText:
    case kCmdoStaticText:
    case kCmdoPopUpMenu:
    case kCmdoIconPopUp:
    case kCmdoList:
    case kCmdoComboBox: *byText = true; return true;
    case kCmdoEditTextMenu:
      // The field and its menu button count as one area.
      UnionRect(&item.rect, &item.menuButton, area);
      *byText = true;
      return true;
    case kCmdoGroupBox:
      *area = GroupTitleRect(item);
      *byText = true;
      return true;
    case kCmdoToggle:
      // A toggle that is on occupies a different rectangle from one that is off.
      if (item.value != 0) *area = item.rectOn;
      return true;
    // Other kinds can be found by number only, since byText stays false.
    default: return true;
  }
}

// Finds a visible item by its number or title and answers its rectangle in screen coordinates. The
// status is kOMDone even when nothing matches; the caller tells a hit by answerKind 2, while a
// miss leaves it 0 and the rectangle empty.
OMStatus ResolveName(OMMessage* m, CmdoDialogRecord* d) {
  CmdoResolveNameMessage& a = OMArgs<CmdoResolveNameMessage>(m);
  a.answer1 = 0;
  a.answerKind = 0;
  a.answer3 = 0;
  if (a.rect == nullptr) return kOMDone;
  *a.rect = Rect{0, 0, 0, 0};
  if (a.wanted == 0 || a.name == nullptr || a.length < 0 || !d->windowMade) return kOMDone;
  PortScope port(d);
  // The first match in item order wins, whether by number or title. If item 2 is titled "7",
  // asking for "7" finds item 2 and never reaches item 7.
  for (SInt16 n = 1; n <= d->state->itemCount; ++n) {
    const CmdoItem& item = *ItemAt(d, n);
    bool byText = false;
    Rect area;
    if ((item.behavior & kCmdoVisible) == 0 || !NamedArea(item, &byText, &area)) continue;
    Str255 number;
    NumToString(n, number);
    // The number is a Pascal string: its first byte is the length and the digits start one byte
    // later.
    bool match = IUMagIDString(a.name, number + 1, a.length, number[0]) == 0 ||
                 (byText && IUMagIDString(a.name, item.title.data(), a.length, SInt16(item.title.size())) == 0);
    if (!match) continue;
    LocalRectToGlobal(DialogWindow(d), &area);
    *a.rect = area;
    a.answerKind = 2;
    return kOMDone;
  }
  return kOMDone;
}

OMStatus Build(OMMessage* m, CmdoDialogRecord* d) {
  CmdoBuildMessage& args = OMArgs<CmdoBuildMessage>(m);
  if (d->windowMade) return kOMNotHandled;  // built once: the window lives in the record
  d->handler = args.handler;
  if (!BuildCmdoDialog(d, SInt16(args.number), args.userData, &d->templateKind)) return kOMNotHandled;
  d->number = SInt16(args.number);
  if (!CallHandler(d, kCmdoBuilt, 0) || !CallHandler(d, kCmdoResized, 0)) {
    // The handler refused, so the whole object goes, and the record with it. The ID is copied
    // first, and nothing may use the record after the disposal.
    ObjectID self = d->self;
    OMDisposeObject(&self);
    return kOMNotHandled;
  }
  // Rules and combo boxes are settled before the window is shown, so it first appears in its final
  // state.
  ApplyAllRules(d);
  ConvertCombos(d);
  ShowObjectWindow(d->self);
  return kOMDone;
}

OMStatus RunModal(OMMessage* m, CmdoDialogRecord* d) {
  WindowPtr w = DialogWindow(d);
  ASI_EnableWindowsEx(w, 0, 0, 1);
  // Must be set before the loop starts, because kWinIsModal answers from it and CloseStep chooses
  // its way of closing by that. Nothing here clears it, so Dispose still sees a modal dialog and
  // saves its position.
  d->runningModally = true;
  HiliteMenu(0);
  EventContext context{};
  RunEventLoop(&context);
  // The number of the closing button, or -1 when the window was closed by kWinClose.
  OMArgs<CmdoItemMessage>(m).item = d->state->endingItem;
  return kOMDone;
}

OMStatus Click(OMMessage* m, CmdoDialogRecord* d) {
  EventContext* context = OMArgs<WindowEventMessage>(m).context;
  if (context == nullptr) return kOMNotHandled;
  SetPort(DialogWindow(d));
  // Cleared so that a number left by an earlier button press can't pass for this click's hit.
  d->state->endingItem = 0;
  if (d->growBox) {
    const Rect grow = GetGrowBoxRect(DialogWindow(d));
    if (PtInRect(context->local, &grow)) {
      WindowEventMessage g{};
      g.header.target = d->self;
      g.header.code = kWinGrow;
      g.context = context;
      // The grow box is tested before the handler sees the click. The message goes through the
      // object again, and as WindowMessage has no case for it, the inherited class does the
      // sizing.
      return OMSendMessage(&g.header);
    }
  }
  // When the handler answers 0 it has dealt with the click itself, and the item it left in
  // endingItem, if any, is treated as the one hit.
  SInt16 hit = CallHandler(d, kCmdoMouseDown, reinterpret_cast<intptr_t>(context)) ? ClickPass(d, context)
                                                                                    : d->state->endingItem;
  CmdoItem* item = ItemAt(d, hit);
  if (item != nullptr && item->kind == kCmdoPushButton) {
    // The record may be gone after this call, so nothing below uses it.
    PressButton(d, hit);
  } else if (hit != 0) {
    CallHandler(d, kCmdoItemHit, hit);
  }
  return kOMDone;
}

// Cancel and default keys are tried first, then the handler, then the items. Without a cancel
// button, Escape goes on as an ordinary key, and so do Return and Enter without a default button.
OMStatus Key(OMMessage* m, CmdoDialogRecord* d) {
  EventContext* context = OMArgs<WindowEventMessage>(m).context;
  if (context == nullptr) return kOMNotHandled;
  SetPort(DialogWindow(d));
  CmdoDialogStateRecord* s = d->state;
  UInt8 ch = UInt8(context->event.message & charCodeMask);
  bool cancelKey = IsCancelKeyEvent(&context->event) || ch == kEscape;
  SInt16 button = 0;
  if (cancelKey && s->cancelButton != 0) {
    button = s->cancelButton;
  } else if ((ch == kReturn || ch == kEnter) && s->defaultButton != 0) {
    button = s->defaultButton;
  }
  if (button != 0) {
    CmdoItem* item = ItemAt(d, button);
    // Only an active control, with a highlight of 0, can be pressed. For a dimmed one the key is
    // still used up, and neither the handler nor a field sees it.
    if (item != nullptr && item->control != nullptr && (**item->control).contrlHilite == 0) {
      FlashButton(item->control);
      PressButton(d, button);
    }
    return kOMDone;
  }
  if (!CallHandler(d, kCmdoKeyDown, reinterpret_cast<intptr_t>(context))) return kOMDone;
  SInt16 pressed = KeyPass(d, context);
  if (pressed == 0) {
    // The key pressed no button, so the item with the focus is reported as hit.
    CallHandler(d, kCmdoItemHit, s->focus);
  } else {
    FlashButton(ItemAt(d, pressed)->control);
    PressButton(d, pressed);
  }
  return kOMDone;
}

OMStatus Update(OMMessage* m, CmdoDialogRecord* d) {
  WindowPtr w = DialogWindow(d);
  PortScope port(d);
  // EndUpdate must follow on every path, or the window would keep asking to be redrawn. That is
  // why a handler answering 0 skips the drawing but does not return early.
  BeginUpdate(w);
  RGBBackColor(&sysFaceRGB);
  EraseRect(&w->portRect);
  intptr_t arg = reinterpret_cast<intptr_t>(m);
  if (CallHandler(d, kCmdoUpdateBegins, arg)) {
    DrawControls(w);
    DrawItems(d);
    CallHandler(d, kCmdoItemsDrawn, arg);
    if (d->growBox) DrawWindowGrowBox(w);
  }
  EndUpdate(w);
  return kOMDone;
}

OMStatus Activate(OMMessage* m, CmdoDialogRecord* d) {
  PortScope port(d);
  ApplyAllRules(d);
  EventContext* context = OMArgs<WindowEventMessage>(m).context;
  if (!CallHandler(d, kCmdoActivate, reinterpret_cast<intptr_t>(context))) return kOMDone;
  // A message without an event record counts as an activation.
  bool active = context == nullptr || (context->event.modifiers & activeFlag) != 0;
  if (d->state->te != nullptr) active ? TEActivate(d->state->te) : TEDeactivate(d->state->te);
  if (active) AdjustMenus();
  return kOMDone;
}

OMStatus CursorTime(OMMessage* m, CmdoDialogRecord* d) {
  EventContext* context = OMArgs<WindowEventMessage>(m).context;
  if (!CallHandler(d, kCmdoCursor, reinterpret_cast<intptr_t>(context))) return kOMDone;
  CmdoItem* focus = ItemAt(d, d->state->focus);
  // The caret blinks only for an enabled focus item that is not a combo box.
  if (focus != nullptr && (focus->behavior & kCmdoEnabled) != 0 && focus->kind != kCmdoComboBox &&
      d->state->te != nullptr) {
    TEIdle(d->state->te);
  }
  PortScope port(d);
  // The arrow is the fallback when no item claims the cursor or the mouse position is unknown.
  if (context == nullptr || !CursorPass(d, context->local)) InitCursor();
  return kOMDone;
}

OMStatus Balloon(OMMessage* m, CmdoDialogRecord* d) {
  EventContext* context = OMArgs<WindowEventMessage>(m).context;
  // The handler is asked even without an event record; only the item pass needs the mouse
  // position.
  if (!CallHandler(d, kCmdoBalloon, reinterpret_cast<intptr_t>(context)) || context == nullptr) return kOMDone;
  PortScope port(d);
  BalloonPass(d, context->local);
  return kOMDone;
}

OMStatus MenuCommand(OMMessage* m, CmdoDialogRecord* d) {
  // For this message the context field carries the menu command itself, not a pointer, so it must
  // not be dereferenced.
  intptr_t command = reinterpret_cast<intptr_t>(OMArgs<WindowEventMessage>(m).context);
  if (!CallHandler(d, kCmdoMenuCommand, command)) {
    // An answer of 0 means the handler took the command. It is then told of a hit on item 0, and
    // the inherited class does not see the command.
    CallHandler(d, kCmdoItemHit, 0);
    return kOMDone;
  }
  return OMInheritMessage(m);
}

bool IsForeignCode(SInt32 code) {
  return code == kAnalysisGetUsage || code == kGrazerSetSource ||
         (code >= kBrowseRequest && code <= kBrowseUseVariables) ||
         (code >= kTileBrowserOpenNotice && code <= kTileWillDrawNotice) || code == kTileLineTextNotice ||
         code == kGrazerDropVariable;
}

OMStatus DialogMessage(OMMessage* m, CmdoDialogRecord* d) {
  PortScope port(d);
  switch (m->code) {
    case kCmdoRunModal: return RunModal(m, d);
    case kCmdoSetRadio: TurnRadioOn(d, OMArgs<CmdoItemMessage>(m).item); break;
    case kCmdoSetCheck: SetCheck(d, OMArgs<CmdoItemValueMessage>(m).item, OMArgs<CmdoItemValueMessage>(m).value); break;
    case kCmdoSetPopUp: SetPopUp(d, OMArgs<CmdoPopUpMessage>(m).item, OMArgs<CmdoPopUpMessage>(m).menuItem); break;
    case kCmdoFocus:
    case kCmdoActivateItem: FocusItem(d, OMArgs<CmdoItemMessage>(m).item); break;
    case kCmdoReplaceRange: {
      CmdoReplaceMessage& a = OMArgs<CmdoReplaceMessage>(m);
      if (d->state->te == nullptr || a.characters == nullptr) return kOMNotHandled;
      // Selecting, deleting and inserting replaces the range: in "Hello", start 1, end 3 and the
      // text "a" give "Halo". The menu and rules follow because the text has changed.
      TESetSelect(a.start, a.end, d->state->te);
      TEDelete(d->state->te);
      TEInsert(a.characters, a.length, d->state->te);
      UpdateEditMenu(d);
      ApplyAllRules(d);
      break;
    }
    case kCmdoGetText: {
      CmdoTextMessage& a = OMArgs<CmdoTextMessage>(m);
      GetFieldText(d, a.item, &a.length, &a.text);
      break;
    }
    case kCmdoEnable:
    case kCmdoDisable: {
      CmdoItemValueMessage& a = OMArgs<CmdoItemValueMessage>(m);
      // Both messages share this call, and the message code decides which way the item goes.
      SetEnableState(d, a.item, m->code == kCmdoEnable, true, a.value != 0);
      break;
    }
    case kCmdoSelectRange:
      if (d->state->te == nullptr) return kOMNotHandled;
      TESetSelect(OMArgs<CmdoSelectMessage>(m).start, OMArgs<CmdoSelectMessage>(m).end, d->state->te);
      UpdateEditMenu(d);
      break;
    case kCmdoGetState: OMArgs<CmdoStateMessage>(m).state = StateHandle(d); break;
    case kCmdoAddGrowBox: d->growBox = 1; break;
    case kCmdoSetDefault: SetDefaultButton(d, OMArgs<CmdoItemMessage>(m).item); break;
    case kCmdoApplyRules: ApplyAllRules(d); break;
    case kCmdoSetText: {
      CmdoTextMessage& a = OMArgs<CmdoTextMessage>(m);
      SetFieldText(d, a.item, a.length, a.characters);
      break;
    }
    case kCmdoGetNumber: OMArgs<CmdoItemMessage>(m).item = d->number; break;
    default: return OMInheritMessage(m);
  }
  return kOMDone;
}

OMStatus WindowMessage(OMMessage* m, CmdoDialogRecord* d) {
  switch (m->code) {
    case kWinClose:
      // Item numbers start at 1, so -1 can't be mistaken for a button.
      d->state->endingItem = -1;
      SetModalDone();
      return kOMDone;
    case kWinCut:
    case kWinCopy:
    case kWinPaste:
    case kWinClear: EditCommand(d, m->code); return kOMDone;
    case kWinActivate: return Activate(m, d);
    case kWinUpdate: return Update(m, d);
    case kWinAdjustMenus:
      SetUpDialogMenus(d);
      CallHandler(d, kCmdoMenusSet, reinterpret_cast<intptr_t>(m));
      return kOMDone;
    case kWinMenuCommand: return MenuCommand(m, d);
    case kWinClick: return Click(m, d);
    case kWinKey: return Key(m, d);
    case kWinAdjustCursor: return CursorTime(m, d);
    case kWinCommit: CommitUndo(d); return kOMDone;
    case kWinUndo: {
      PortScope port(d);
      UndoEdit(d);
      return kOMDone;
    }
    case kWinResized: CallHandler(d, kCmdoResized, reinterpret_cast<intptr_t>(m)); return kOMDone;
    case kWinPointHelp: return Balloon(m, d);
    case kWinMinimumSize:
      // An answer of 0 leaves the question to the inherited class; any other answer ends it here.
      return CallHandler(d, kCmdoMinimumSize, reinterpret_cast<intptr_t>(m)) ? kOMDone : OMInheritMessage(m);
    /* Only a dialog run modally counts as modal: the window layer asks this
       to decide whether a closing button ends the nested loop or disposes a
       modeless dialog. */
    case kWinIsModal: OMArgs<WindowAnswerMessage>(m).answer = d->runningModally ? 1 : 0; return kOMDone;
    default: return OMInheritMessage(m);
  }
}

}  // namespace

// Membership is checked before the data is read, because another class's handle would not hold a
// record address. Answers nil for such objects and for a dialog without data.
CmdoDialogRecord* DialogRecordOf(ObjectID dialog) {
  if (!OMIsMemberOf(dialog, kTDialogCommandoClass)) return nullptr;
  Handle h = OMGetObjectData(dialog);
  if (h == nullptr || *h == nullptr) return nullptr;
  return *reinterpret_cast<CmdoDialogRecord**>(*h);
}

// The third argument depends on the event: an item number, an event record, a message or a menu
// command. For most questions nonzero means carry on with the built-in work, but for a button hit
// 0 closes the dialog.
UInt8 CallHandler(CmdoDialogRecord* d, SInt16 event, intptr_t item) {
  if (d->handler == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  return d->handler(event, item, StateHandle(d), d->self);
}

extern "C" OMStatus TDialogCommando(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: return ClassInitialise(m);
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return Create(m);
    case kOMInitializeData:
    // Copying the data would copy only the record's address, leaving two objects to delete one
    // record, so cloning is refused.
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(m);
    case kOMValidate: return Validate(m);
    default: break;
  }
  CmdoDialogRecord* d = RecordOf(m);
  if (m->code == kOMResolvePath && d != nullptr) return ResolveName(m, d);
  // Everything below uses the record, so an object without one stops here: lifecycle codes go to
  // the inherited class and others are not handled.
  if (d == nullptr) return m->code < kOMLifecycleCodesEnd ? OMInheritMessage(m) : OMStatus(kOMNotHandled);
  if (m->code == kCmdoBuild) return Build(m, d);
  // Build is handled above because it is the one dialog message that works before the window
  // exists.
  if (m->code > kCmdoBuild && m->code <= kCmdoGetNumber) {
    if (!d->windowMade) return kOMNotHandled;
    return DialogMessage(m, d);
  }
  if (IsForeignCode(m->code)) {
    PortScope port(d);
    // The answer is turned round: a handler returning 0 has dealt with the message, and anything
    // else, or having no handler, reports it as not handled.
    return CallHandler(d, kCmdoForeignMessage, reinterpret_cast<intptr_t>(m)) ? kOMNotHandled : kOMDone;
  }
  /* The window lives inside the dialog record, not in the object's data as
     the window class expects, so the record answers for it. */
  if (m->code == kWinGetWindow) {
    OMArgs<WinGetWindowMessage>(m).window = d->windowMade ? DialogWindow(d) : nullptr;
    return d->windowMade ? kOMDone : kOMNotHandled;
  }
  // Window messages that arrive before Build has made the window go to the inherited class.
  if (m->code >= kWinFirstCode && m->code <= kWinLastCode && d->windowMade) return WindowMessage(m, d);
  return OMInheritMessage(m);
}
