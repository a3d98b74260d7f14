/*
** The Hints window: one floating window for the whole program, with four
** text slots (alert, error, balloon, informational). Everything lives in
** one class block made at class initialisation, so the hint calls are
** class messages that work whether or not the window object exists; a
** hint of a kind allowed to open the window makes the object on demand.
**
** Each slot keeps its text for a few further hints: every refresh ages the
** other kinds and drops a text whose counter reaches zero. The refresh that
** a hint causes does not age that hint's own kind, and its counter is set
** after the refresh, so an informational hint survives two further hints
** and alert and error hints one.
*/
#include "hints.h"

#include "application_object.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "app_shell.h"
#include "layer_hooks.h"
#include "dialog_hooks.h"
#include "memory_wrappers.h"
#include "platform/controls/controls.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/fonts/fonts.h"
#include "platform/intl/script.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/textedit/textedit.h"
#include "platform/windows/shown_texts.h"
#include "shell/shell_classes.h"
#include "string_store.h"
#include "shell/window_class_internal.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

constexpr SInt16 kKinds = 4;
constexpr SInt16 kLifetimes[kKinds] = {2, 2, 0, 3};
constexpr SInt16 kHintAlertID = 601;
constexpr SInt16 kWindowRectID = 1600;
constexpr SInt16 kFloaterProcID = 2050;
constexpr SInt16 kScrollBarProcID = 16;
constexpr SInt16 kScrollBarWidth = 16;
constexpr SInt16 kBottomGap = 50, kTopGap = 3, kTextInset = 3;
constexpr SInt16 kDefaultSize = 8;
constexpr SInt32 kBrowsedObjectChanged = 1725;
constexpr OMStatus kAlreadyExists = 3;
constexpr unsigned char kHintsPreferenceName[] = "\x04HINT";
constexpr unsigned char kReturn = 13;
constexpr OSErr kUserCancelled = 5;

struct HintPreferences {
  UInt8 opens[kKinds]; /* by kind: a hint of that kind opens the window */
  UInt8 beepOnError;
  UInt8 alertsToWindow;
  UInt8 wished;
  SInt16 font;
  SInt16 size;
};

struct HintsBlock {
  WindowPtr window;
  UInt8 shown;
  TEHandle text;
  ControlHandle scrollBar;
  SInt16 font;
  SInt16 size;
  ObjectID object;
  HintPreferences preferences;
  StringStore store;
  UInt32 slots[kKinds];
  SInt16 counters[kKinds];
};

HintsBlock* gBlock = nullptr;

HintPreferences DefaultPreferences() {
  HintPreferences p{};
  p.opens[kAlertHint] = 1;
  p.opens[kErrorHint] = 1;
  p.wished = 1;
  p.font = GetAppFont();
  p.size = kDefaultSize;
  return p;
}

/* The stored record's fields after its version and checksum. */
HintPreferences ReadPreferences(const UInt8* b) {
  HintPreferences p{};
  for (SInt16 k = 0; k < kKinds; ++k) p.opens[k] = b[8 + k];
  p.beepOnError = b[12];
  p.alertsToWindow = b[13];
  p.wished = b[14];
  p.font = nble::GetI16(b + 16);
  p.size = nble::GetI16(b + 18);
  return p;
}

void LoadPreferences(HintsBlock& block) {
  block.preferences = DefaultPreferences();
  Handle record = nullptr;
  if (GetNamedPreference(kHintsPreferenceName, kHintPreferencesVersion, &record) == kOMDone && record != nullptr) {
    if (size_t(GetHandleSize(record)) >= kHintPreferencesBytes) {
      HintPreferences stored = ReadPreferences(reinterpret_cast<const UInt8*>(*record));
      if (stored.size >= 1 && stored.size <= 255) block.preferences = stored;
    }
    DisposeHandle(record);
  }
  block.font = block.preferences.font;
  block.size = block.preferences.size;
}

bool MultipleScripts() { return GetScriptManagerVariable(smEnabled) > 1; }

void AdjustScrollBar(HintsBlock& b) {
  if (b.scrollBar == nullptr || b.text == nullptr) return;
  TERec& te = **b.text;
  SInt32 height = TEGetHeight(te.nLines, 1, b.text);
  SInt32 view = te.viewRect.bottom - te.viewRect.top;
  SInt32 lineHeight = std::max<SInt32>(1, te.lineHeight);
  SInt32 extra = height > view ? (height - view + lineHeight - 1) / lineHeight : 0;
  SetControlMaximum(b.scrollBar, static_cast<SInt16>(std::max<SInt32>(1, std::min<SInt32>(extra, 32767))));
  SetControlValue(b.scrollBar, 0);
}

/* The hints shown, for the screen geometry tests of the real window read
   (the text is not an item anyone else can read). */
void NoteShownText(HintsBlock& b) {
  if (b.window == nullptr || b.text == nullptr) return;
  const TERec& te = **b.text;
  const std::string text(*te.hText, *te.hText + std::max<SInt16>(0, te.teLength));
  PlatformNoteShownText(b.window, 1, te.viewRect, text);
}

/* `age` false redraws the slots without counting a further hint. */
void RefreshText(HintsBlock& b, SInt16 exceptKind, bool age = true) {
  if (b.window == nullptr || b.text == nullptr) return;
  SInt32 savedScript = 0;
  bool scripts = MultipleScripts();
  if (scripts) savedScript = GetScriptManagerVariable(smKeyScript);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(b.window);
  TextFont(b.font);
  TextSize(b.size);
  EraseRect(&(**b.text).viewRect);
  TESetText("", 0, b.text);
  bool any = false;
  for (SInt16 k = 0; k < kKinds; ++k) {
    if (age && k != exceptKind && b.counters[k] > 0 && --b.counters[k] == 0) SSDisposeWString(b.store, &b.slots[k]);
    if (b.slots[k] == 0) continue;
    Ptr w = SSGetWPtrToString(b.store, b.slots[k]);
    if (w == nullptr) continue;
    SInt16 length = 0;
    std::memcpy(&length, w, sizeof length);
    /* An empty text (a caller clearing its kind, as a formula window does
       after a good Apply) holds the slot but shows nothing: it must not
       put the breaks of a text before the next one. */
    if (length <= 0) continue;
    if (any) {
      const unsigned char breaks[2] = {kReturn, kReturn};
      TEInsert(breaks, 2, b.text);
    }
    /* Copied out first: inserting may move the store's block. */
    std::string text(w + sizeof length, w + sizeof length + std::max<SInt16>(0, length));
    TEInsert(text.data(), static_cast<SInt32>(text.size()), b.text);
    any = true;
  }
  TERec& te = **b.text;
  te.destRect = te.viewRect;
  TECalText(b.text);
  TESetSelect(0, 0, b.text);
  AdjustScrollBar(b);
  NoteShownText(b);
  InvalRect(&b.window->portRect);
  SetPort(saved);
  if (scripts) KeyScript(static_cast<SInt16>(savedScript));
}

void Layout(HintsBlock& b) {
  if (b.window == nullptr) return;
  const Rect& port = b.window->portRect;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(b.window);
  if (b.scrollBar != nullptr) {
    MoveControl(b.scrollBar, static_cast<SInt16>(port.right - kScrollBarWidth + 1), static_cast<SInt16>(port.top - 1));
    SizeControl(b.scrollBar, kScrollBarWidth, static_cast<SInt16>(port.bottom - kScrollBarWidth + 3));
  }
  Rect text = port;
  text.left = static_cast<SInt16>(text.left + kTextInset);
  text.right = static_cast<SInt16>(text.right - (MultipleScripts() ? 2 * kScrollBarWidth : kScrollBarWidth));
  if (text.right <= text.left) text.right = static_cast<SInt16>(text.left + 1);
  if (b.text != nullptr) {
    (**b.text).destRect = text;
    (**b.text).viewRect = text;
    TECalText(b.text);
    AdjustScrollBar(b);
    NoteShownText(b);
  }
  InvalRect(&port);
  SetPort(saved);
}

/* Makes the window in the class block; false when it cannot be made. */
bool MakeWindow(HintsBlock& b, ObjectID object) {
  ComputeDefaultWindowRect();
  Rect area = DefaultWindowRect();
  Rect bounds = {0, 0, 120, 300};
  if (Handle r = GetResource('RECT', kWindowRectID); r != nullptr && GetHandleSize(r) >= Size(sizeof(Rect))) {
    std::memcpy(&bounds, *r, sizeof bounds);
  }
  SInt16 dh = static_cast<SInt16>((area.left + area.right) / 2 - bounds.right / 2);
  SInt16 dv = static_cast<SInt16>(std::max<SInt32>(area.bottom - kBottomGap - bounds.bottom, area.top + kTopGap));
  OffsetRect(&bounds, dh, dv);
  Str255 title;
  OMGetNameOfClass(kTHintsClass, true, title);
  WindowPtr window = nullptr;
  if (WLNewWindow(&window, nullptr, &bounds, title, kFalse, kFloaterProcID, kWLInFront, kTrue,
                  static_cast<SInt32>(object)) != noErr || window == nullptr) {
    return false;
  }
  b.window = window;
  b.font = b.preferences.font;
  b.size = b.preferences.size;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  TextFont(b.font);
  TextSize(b.size);
  b.text = TEStyleNew(&window->portRect, &window->portRect);
  Rect bar = {0, 0, 10, kScrollBarWidth};
  b.scrollBar = NewControl(window, &bar, nullptr, kTrue, 0, 0, 1, kScrollBarProcID, 0);
  SetPort(saved);
  Layout(b);
  b.shown = 0;
  return true;
}

void DisposeWindowParts(HintsBlock& b) {
  if (b.text != nullptr) TEDispose(b.text);
  b.text = nullptr;
  b.scrollBar = nullptr;
  if (b.window != nullptr) WLDisposeWindow(b.window);
  b.window = nullptr;
  if (b.object != 0 && ApplicationHintsObject() == b.object) RememberHintsObject(0);
  b.object = 0;
  b.shown = 0;
}

void OpenWindow(HintsBlock& b) {
  if (b.object == 0 || !OMValidObjectID(b.object)) {
    b.object = 0;
    /* A new window is made hidden; the hint that opens it shows it. */
    ObjectID made = OMNewObject(kTHintsClass, 0);
    if (made != 0) ShowObjectWindow(made);
  } else if (b.shown == 0) {
    ShowObjectWindow(b.object);
  }
}

bool WindowShowing(const HintsBlock& b) { return b.object != 0 && b.window != nullptr && b.shown != 0; }

OMStatus TakeHint(SInt16 kind, SInt32 length, const unsigned char* text) {
  if (gBlock == nullptr) return kOMDone;
  HintsBlock& b = *gBlock;
  if (length < 0 || (length > 0 && text == nullptr)) length = 0;
  bool sameAsBalloon = b.slots[kBalloonHint] != 0 &&
                       SSRelStringAndWString(b.store, b.slots[kBalloonHint], length, text) == 0;
  if (length > 0 && b.preferences.opens[kind] != 0 && !(kind == kBalloonHint && sameAsBalloon)) OpenWindow(b);
  if (sameAsBalloon) return kOMDone;
  SSReplaceString(b.store, &b.slots[kind], length, text);
  if (WindowShowing(b)) {
    RefreshText(b, kind);
    b.counters[kind] = kLifetimes[kind];
    if (kind == kErrorHint && b.preferences.beepOnError != 0) SysBeep(3);
  }
  return kOMDone;
}

void AlertBox(SInt32 length, const unsigned char* text, UInt32 level) {
  if (text == nullptr || length <= 0 || level == 0) return;
  Str255 param;
  param[0] = static_cast<unsigned char>(std::min<SInt32>(length, 255));
  std::memcpy(param + 1, text, param[0]);
  const unsigned char empty[1] = {0};
  ParamText(param, empty, empty, empty);
  /* Through the layer's alert, which the window layer answers, so that
     whoever stands in for the user (a test) sees hint alerts as any other. */
  if (level == 1) nbhooks::CautionAlert(kHintAlertID);
  else if (level == 2) nbhooks::NoteAlert(kHintAlertID);
  else nbhooks::StopAlert(kHintAlertID);
}

OMStatus Alert(HintTextMessage& m) {
  if (gBlock == nullptr) return kOMDone;
  if (gBlock->preferences.alertsToWindow != 0) return TakeHint(kAlertHint, m.length, m.text);
  AlertBox(m.length, m.text, m.level);
  return kOMDone;
}

OMStatus Clear() {
  if (gBlock == nullptr) return kOMDone;
  HintsBlock& b = *gBlock;
  StringStore fresh = SSCreate();
  if (fresh == nullptr) return memFullErr;
  SSDispose(&b.store);
  b.store = fresh;
  std::fill(std::begin(b.slots), std::end(b.slots), 0u);
  std::fill(std::begin(b.counters), std::end(b.counters), SInt16(0));
  if (WindowShowing(b)) RefreshText(b, -1);
  return kOMDone;
}

OMStatus ClassInitialize(OMClassInitMessage& m) {
  m.hasClassData = 1;
  m.offersPreferences = 1;
  if (gBlock != nullptr) return kOMDone;
  auto* block = reinterpret_cast<HintsBlock*>(NewPtrClear(sizeof(HintsBlock)));
  if (block == nullptr) return kOMDone;
  block->store = SSCreate();
  if (block->store == nullptr) {
    DisposePtr(reinterpret_cast<Ptr>(block));
    return kOMDone;
  }
  LoadPreferences(*block);
  gBlock = block;
  m.classData = reinterpret_cast<uintptr_t>(block);
  return kOMDone;
}

void ClassDispose() {
  if (gBlock == nullptr) return;
  DisposeWindowParts(*gBlock);
  SSDispose(&gBlock->store);
  DisposePtr(reinterpret_cast<Ptr>(gBlock));
  gBlock = nullptr;
}

/* The record in its stored form, sealed, as a new handle (nil without
   memory). */
Handle StoredPreferences(const HintPreferences& p) {
  Handle record = NewHandleClear(static_cast<Size>(kHintPreferencesBytes));
  if (record == nullptr) return nullptr;
  auto* b = reinterpret_cast<UInt8*>(*record);
  for (SInt16 k = 0; k < kKinds; ++k) b[8 + k] = p.opens[k];
  b[12] = p.beepOnError;
  b[13] = p.alertsToWindow;
  b[14] = p.wished;
  nble::PutI16(b + 16, p.font);
  nble::PutI16(b + 18, p.size);
  if (SealNamedPreference(record, kHintPreferencesVersion) != kOMDone) {
    DisposeHandle(record);
    return nullptr;
  }
  return record;
}

void UseTextFont(HintsBlock& b, SInt16 font, SInt16 size) {
  b.font = font;
  b.size = size;
  if (b.window == nullptr || b.text == nullptr) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(b.window);
  TextFont(font);
  TextSize(size);
  (**b.text).txFont = font;
  (**b.text).txSize = size;
  TESetSelect(0, 32767, b.text);
  TextStyle style{};
  style.tsFont = font;
  style.tsSize = size;
  TESetStyle(doFont | doSize, &style, kFalse, b.text);
  SetPort(saved);
  RefreshText(b, -1, false);
}

/* Writes the record to the preferences file, in place of the one there. */
OMStatus SavePreferences(const HintPreferences& p) {
  Handle record = StoredPreferences(p);
  if (record == nullptr) return memFullErr;
  return AddUniqueResource(PreferencesFileObject, &record, kPreferenceType, kHintsPreferenceName, 0);
}

/* The settings panel (226): what the user confirms is put in force and
   written to the preferences file; a cancelled panel changes nothing. */
OMStatus SettingsPanel() {
  if (gBlock == nullptr) return kOMDone;
  HintPreferences& p = gBlock->preferences;
  HintSettings s{};
  s.balloonsOpen = p.opens[kBalloonHint];
  s.notesOpen = p.opens[kInformationalHint];
  s.wished = p.wished;
  s.beepOnError = p.beepOnError;
  s.alertsToWindow = p.alertsToWindow;
  s.font = p.font;
  s.size = p.size;
  const OSErr status = nbhooks::HintSettingsDialog(&s);
  if (status != noErr || gBlock == nullptr) return status == kUserCancelled ? kOMDone : OMStatus(status);
  HintPreferences& q = gBlock->preferences;
  q.opens[kBalloonHint] = s.balloonsOpen != 0;
  q.opens[kInformationalHint] = s.notesOpen != 0;
  q.wished = s.wished != 0;
  q.beepOnError = s.beepOnError != 0;
  q.alertsToWindow = s.alertsToWindow != 0;
  /* The dialog checks the size; a hook that did not is not trusted. */
  if (s.size >= 1 && s.size <= 255) {
    if (s.font != q.font || s.size != q.size) UseTextFont(*gBlock, s.font, s.size);
    q.font = s.font;
    q.size = s.size;
  }
  return SavePreferences(q);
}

OMStatus Create(OMCreateMessage& m) {
  if (gBlock == nullptr) return memFullErr;
  HintsBlock& b = *gBlock;
  if (b.object != 0 && OMValidObjectID(b.object)) {
    ShowObjectWindow(b.object);
    SelectObjectWindow(b.object);
    return kAlreadyExists;
  }
  if (!MakeWindow(b, m.header.target)) return memFullErr;
  b.object = m.header.target;
  RememberHintsObject(b.object);
  m.data = reinterpret_cast<Handle>(gBlock);
  return kOMDone;
}

OMStatus Validate(OMValidateMessage& m) {
  const HintsBlock* b = gBlock;
  m.valid = b != nullptr && (reinterpret_cast<uintptr_t>(b) & 1) == 0 && b->text != nullptr &&
            ValidHandle(reinterpret_cast<Handle>(b->text)) && b->size >= 1 && b->size <= 255 &&
            SSValidate(b->store);
  return kOMDone;
}

OMStatus Update(HintsBlock& b) {
  if (b.window == nullptr) return kOMNotHandled;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(b.window);
  BeginUpdate(b.window);
  ClipRect(&b.window->portRect);
  EraseRect(&b.window->portRect);
  TextFont(b.font);
  TextSize(b.size);
  DrawControls(b.window);
  if (b.text != nullptr) TEUpdate(&b.window->portRect, b.text);
  DrawWindowGrowBox(b.window);
  Rect box = GetGrowBoxRect(b.window);
  OffsetRect(&box, 1, 1);
  FrameRect(&box);
  EndUpdate(b.window);
  SetPort(saved);
  return kOMDone;
}

void ScrollText(ControlHandle control, SInt16 part) {
  if (gBlock == nullptr || gBlock->text == nullptr || part == 0) return;
  HintsBlock& b = *gBlock;
  SInt16 old = GetControlValue(control);
  SInt16 value = old;
  SInt16 page = static_cast<SInt16>(std::max(1, ((**b.text).viewRect.bottom - (**b.text).viewRect.top) /
                                                    std::max<SInt16>(1, (**b.text).lineHeight) - 1));
  switch (part) {
    case inUpButton: --value; break;
    case inDownButton: ++value; break;
    case inPageUp: value = static_cast<SInt16>(value - page); break;
    case inPageDown: value = static_cast<SInt16>(value + page); break;
    default: break;
  }
  SetControlValue(control, value);
  value = GetControlValue(control);
  TEScroll(0, static_cast<SInt16>((old - value) * (**b.text).lineHeight), b.text);
}

OMStatus Click(HintsBlock& b, WinEventMessage& m) {
  auto* loop = static_cast<const EventContext*>(m.context);
  if (b.window == nullptr || b.text == nullptr || loop == nullptr) return kOMNotHandled;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(b.window);
  Point where = loop->event.where;
  GlobalToLocal(&where);
  ControlHandle control = nullptr;
  SInt16 part = FindControl(where, b.window, &control);
  if (control == b.scrollBar && control != nullptr) {
    SInt16 old = GetControlValue(control);
    if (part == inThumb) {
      TrackControl(control, where, nullptr);
      TEScroll(0, static_cast<SInt16>((old - GetControlValue(control)) * (**b.text).lineHeight), b.text);
    } else {
      TrackControl(control, where, ScrollText);
    }
  }
  SetPort(saved);
  return kOMDone;
}

OMStatus Show(OMMessage* m, HintsBlock& b) {
  UInt8 wasShown = b.shown;
  OMStatus status = OMInheritMessage(m);
  if (wasShown == 0) RefreshText(b, -1);
  b.shown = 1;
  return status;
}

HintsBlock* ObjectBlock(OMMessage* m) {
  return reinterpret_cast<HintsBlock*>(m->data) == gBlock && gBlock != nullptr ? gBlock : nullptr;
}

OMStatus ObjectMessage(OMMessage* message) {
  HintsBlock* b = ObjectBlock(message);
  if (b == nullptr) return OMInheritMessage(message);
  switch (message->code) {
    case kOMDispose:
      DisposeWindowParts(*b);
      return kOMDone;
    case kWinClose:
      if (b->window != nullptr) WLHideWindow(b->window);
      b->shown = 0;
      /* A user who closes the window does not want it back at the next
         start; the settings panel's check box brings it back. Windows
         closed because the program quits keep the choice as it was. */
      if (OMArgs<WinCloseMessage>(message).quitting == 0 && b->preferences.wished != 0) {
        b->preferences.wished = 0;
        SavePreferences(b->preferences);
      }
      return kOMDone;
    case kWinActivate:
      if (b->window != nullptr && reinterpret_cast<WindowPeek>(b->window)->hilited != 0) {
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(b->window);
        InvalRect(&b->window->portRect);
        SetPort(saved);
        InitCursor();
      }
      return kOMDone;
    case kWinUpdate: return Update(*b);
    case kWinClick: return Click(*b, OMArgs<WinEventMessage>(message));
    case kWinResized:
      Layout(*b);
      return kOMDone;
    case kWinShow: return Show(message, *b);
    case kWinHide:
      b->shown = 0;
      return OMInheritMessage(message);
    case kWinGetWindow:
      OMArgs<WinGetWindowMessage>(message).window = b->window;
      return kOMDone;
    case kWinListedInWindowsMenu:
      OMArgs<WinByteMessage>(message).answer = 0;
      return kOMDone;
    case kBrowsedObjectChanged: {
      struct BrowsedMessage {
        OMMessage header;
        ObjectID browsed;
      };
      if (OMArgs<BrowsedMessage>(message).browsed == 0) HideObjectWindow(message->target);
      return kOMDone;
    }
    default: return OMInheritMessage(message);
  }
}

void SendHint(SInt32 code, SInt32 length, const unsigned char* text, UInt32 level) {
  HintTextMessage m{};
  m.header.code = code;
  m.length = length;
  m.text = text;
  m.level = level;
  OMSendMessageToClass(&m.header, kTHintsClass);
}

/* The text of a resource entry, copied out of the resource. */
bool ResourceText(SInt16 id, SInt16 index, ResType type, std::string* text) {
  if (type == 'STR#') {
    Str255 s;
    GetIndString(s, id, index);
    text->assign(reinterpret_cast<const char*>(s + 1), s[0]);
    return true;
  }
  Handle h = GetResource(type, id);
  if (h == nullptr) return false;
  size_t size = size_t(GetHandleSize(h));
  const auto* bytes = reinterpret_cast<const UInt8*>(*h);
  if (type == 'STR ') {
    if (size == 0) return false;
    text->assign(reinterpret_cast<const char*>(bytes + 1), std::min<size_t>(bytes[0], size - 1));
    return true;
  }
  const UInt8* entry = nullptr;
  SInt32 length = 0;
  if (!FindLongStringEntry(bytes, size, index, &entry, &length)) return false;
  text->assign(reinterpret_cast<const char*>(entry), size_t(length));
  return true;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

bool FindLongStringEntry(const UInt8* bytes, size_t size, SInt16 index, const UInt8** text, SInt32* length) {
  if (bytes == nullptr || size < 2) return false;
  SInt16 count = 0;
  std::memcpy(&count, bytes, sizeof count);
  SInt16 wanted = index == 0 ? 1 : index;
  if (wanted < 1 || wanted > count) return false;
  size_t at = 2;
  for (SInt16 i = 1; i <= wanted; ++i) {
    if (size - at < 2) return false;
    SInt16 n = 0;
    std::memcpy(&n, bytes + at, sizeof n);
    at += 2;
    if (n < 0 || size - at < size_t(n)) return false;
    if (i == wanted) {
      *text = bytes + at;
      *length = n;
      return true;
    }
    at += size_t(n) + (size_t(n) & 1);
    if (at > size) return false;
  }
  return false;
}

std::string HintsWindowText() {
  if (gBlock == nullptr || gBlock->text == nullptr) return std::string();
  const TERec& te = **gBlock->text;
  return te.hText == nullptr ? std::string() : std::string(*te.hText, size_t(te.teLength));
}

Boolean HintsWindowShowing() {
  return gBlock != nullptr && gBlock->window != nullptr && gBlock->shown != 0 &&
         reinterpret_cast<WindowPeek>(gBlock->window)->visible != 0;
}

void ToggleHintsWindow() {
  if (gBlock == nullptr) return;
  if (HintsWindowShowing()) {
    HideObjectWindow(gBlock->object);
    return;
  }
  OpenWindow(*gBlock);
  if (gBlock->object != 0) SelectObjectWindow(gBlock->object);
}

void DisplayAlertHintWithLevel(SInt32 length, const unsigned char* text, UInt32 level) {
  SendHint(kHintAlert, length, text, level);
}

void ClearAllHints() {
  OMMessage m{};
  m.code = kHintClearAll;
  OMSendMessageToClass(&m, kTHintsClass);
}

Boolean HintsWished() {
  HintsWishedMessage m{};
  m.header.code = kHintsWished;
  return OMSendMessageToClass(&m.header, kTHintsClass) == kOMDone && m.wished != 0;
}

extern "C" {

OMStatus THints(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize: return ClassInitialize(OMArgs<OMClassInitMessage>(message));
    case kOMClassDispose:
      ClassDispose();
      return kOMDone;
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(message));
    case kOMInitializeData: return kOMNotHandled;
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kHintBalloon: {
      auto& m = OMArgs<BalloonHintMessage>(message);
      return TakeHint(kBalloonHint, m.length, m.text);
    }
    case kHintInformational: {
      auto& m = OMArgs<HintTextMessage>(message);
      return TakeHint(kInformationalHint, m.length, m.text);
    }
    case kHintError: {
      auto& m = OMArgs<HintTextMessage>(message);
      return TakeHint(kErrorHint, m.length, m.text);
    }
    case kHintAlert: return Alert(OMArgs<HintTextMessage>(message));
    case kHintClearAll: return Clear();
    case kOMListPreferencePanels:
      OMArgs<OMPreferencePanelsMessage>(message).single = 1;
      return kOMDone;
    case kOMShowPreferencePanel: return SettingsPanel();
    case kHintsWished:
      OMArgs<HintsWishedMessage>(message).wished = gBlock != nullptr ? gBlock->preferences.wished : 0;
      return kOMDone;
    case kHintKindWanted: {
      auto& m = OMArgs<HintKindWantedMessage>(message);
      m.wanted = 0;
      if (gBlock != nullptr && m.kind >= 0 && m.kind < kKinds) {
        m.wanted = (gBlock->shown != 0 || gBlock->preferences.opens[m.kind] != 0) ? 1 : 0;
      }
      return kOMDone;
    }
    default: return ObjectMessage(message);
  }
}

void DisplayBalloonHint(SInt32 length, const unsigned char* text, const Rect* hotRect, Point tip) {
  BalloonHintMessage m{};
  m.header.code = kHintBalloon;
  m.length = length;
  m.text = text;
  m.hotRect = hotRect;
  m.tip = tip;
  OMSendMessageToClass(&m.header, kTHintsClass);
}

void DisplayBalloonHintFromRes(SInt16 listID, SInt16 index, const Rect* hotRect, Point tip) {
  HintKindWantedMessage wanted{};
  wanted.header.code = kHintKindWanted;
  wanted.kind = kBalloonHint;
  if (OMSendMessageToClass(&wanted.header, kTHintsClass) != kOMDone || wanted.wanted == 0) return;
  std::string text;
  if (!ResourceText(listID, index, kLongStringListType, &text)) return;
  DisplayBalloonHint(static_cast<SInt32>(text.size()), Bytes(text), hotRect, tip);
}

void DisplayInformationalHint(SInt32 length, const unsigned char* text) {
  SendHint(kHintInformational, length, text, 0);
}

void DisplayErrorHint(SInt32 length, const unsigned char* text) { SendHint(kHintError, length, text, 0); }

void DisplayAlertHint(SInt32 length, const unsigned char* text) { SendHint(kHintAlert, length, text, 2); }

void DisplayInformationalHintFromRes(SInt16 listID, SInt16 index) {
  std::string text;
  if (!ResourceText(listID, index, kLongStringListType, &text)) return;
  DisplayInformationalHint(static_cast<SInt32>(text.size()), Bytes(text));
}

void DisplayNonBalloonHintFromRes(SInt16 resID, SInt16 index, ResType type, SInt16 kind, UInt32 level) {
  if (kind == kBalloonHint || kind < kAlertHint || kind > kInformationalHint) return;
  if (type != 'STR ' && type != 'STR#' && type != kLongStringListType) return;
  std::string text;
  if (!ResourceText(resID, index, type, &text) || text.empty()) return;
  SInt32 length = static_cast<SInt32>(text.size());
  if (kind == kAlertHint) DisplayAlertHintWithLevel(length, Bytes(text), level);
  else if (kind == kErrorHint) DisplayErrorHint(length, Bytes(text));
  else DisplayInformationalHint(length, Bytes(text));
}
}
