/*
** Alerts: the 'ALRT' and 'DITL' readers, the alert window and its modal
** loop. The loop takes events with WaitNextEvent, offers each to the
** caller's filter first, and otherwise handles clicks in the alert's
** enabled items, Return and Enter (the default item), Escape on an alert
** with one button (that button) and the alert's own
** updates; other windows' updates are left alone (the event layer offers
** them again only after a null event, so the loop never spins on them).
** With nobody there to answer (nbdisplay::NobodyToAnswer) the alert is
** answered at its first wait instead of waiting for ever.
**
** Stages follow the classic rule: the same alert shown again in a row goes
** one stage further, up to the fourth; any other alert starts again at the
** first.
*/
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/display/headless.h"
#include "platform/memory/memory.h"
#include "platform/resources/native_fields.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"

namespace {

using nbres::NativeI16;

constexpr size_t kAlrtBytes = 12;
constexpr size_t kDitlItemHeader = 14; /* reserved 4, rect 8, type 1, length 1 */
constexpr SInt16 kMaxAlertStage = 3;
constexpr SInt16 kSystemFont = 0;
constexpr SInt16 kSystemSize = 12;
constexpr Rect kIconRect = {10, 20, 42, 52};
constexpr SInt16 kDefaultRing = 4; /* the default button's outline, outside it */
constexpr UInt32 kFlashTicks = 6;
constexpr UInt32 kLoopSleep = 6;
constexpr char kReturn = 13, kEnter = 3, kEscape = 27;

struct Item {
  Rect box;
  UInt8 type;
  std::string data; /* texts substituted; ids as two bytes */
  ControlHandle control = nullptr;
};

struct AlertState {
  DialogPtr dialog = nullptr;
  std::vector<Item> items;
};

std::array<std::string, 4> gParams;
SInt16 gLastAlertID = 0;
SInt16 gStage = -1;
AlertState* gFront = nullptr;

std::string Substitute(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      out += gParams[size_t(text[i + 1] - '0')];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out.size() > 255 ? out.substr(0, 255) : out;
}

bool ReadItems(Handle ditl, std::vector<Item>* items) {
  Size size = GetHandleSize(ditl);
  if (size < 2) return false;
  const UInt8* p = reinterpret_cast<const UInt8*>(*ditl);
  SInt32 count = SInt32(NativeI16(p)) + 1;
  size_t at = 2;
  for (SInt32 i = 0; i < count; ++i) {
    if (at + kDitlItemHeader > size_t(size)) return false;
    Item item;
    item.box = {NativeI16(p + at + 4), NativeI16(p + at + 6), NativeI16(p + at + 8),
                NativeI16(p + at + 10)};
    item.type = p[at + 12];
    size_t length = p[at + 13];
    at += kDitlItemHeader;
    if (at + length > size_t(size)) return false;
    item.data.assign(reinterpret_cast<const char*>(p + at), length);
    at += length + (length & 1);
    SInt16 kind = item.type & ~itemDisable;
    if (kind == statText || kind == editText) item.data = Substitute(item.data);
    items->push_back(std::move(item));
  }
  return true;
}

/* Greedy word wrap inside the box, breaking at spaces and at Return. */
void DrawWrapped(const std::string& text, const Rect& box) {
  FontInfo fi;
  GetFontInfo(&fi);
  SInt16 lineHeight = SInt16(fi.ascent + fi.descent + fi.leading);
  SInt16 width = SInt16(box.right - box.left);
  SInt16 v = SInt16(box.top + fi.ascent);
  size_t start = 0;
  while (start < text.size() && v - fi.ascent < box.bottom) {
    size_t end = start, lastBreak = std::string::npos;
    while (end < text.size() && text[end] != kReturn) {
      if (TextWidth(text.data(), SInt16(start), SInt16(end - start + 1)) > width) break;
      if (text[end] == ' ') lastBreak = end;
      ++end;
    }
    if (end < text.size() && text[end] != kReturn && lastBreak != std::string::npos) end = lastBreak + 1;
    if (end == start) ++end; /* a character wider than the box still advances */
    MoveTo(box.left, v);
    DrawText(text.data(), SInt16(start), SInt16(end - start));
    start = end < text.size() && text[end] == kReturn ? end + 1 : end;
    v = SInt16(v + lineHeight);
  }
}

void DrawAlert(AlertState& state, SInt16 icon) {
  DialogPtr d = state.dialog;
  SetPort(d);
  TextFont(kSystemFont);
  TextSize(kSystemSize);
  EraseRect(&d->portRect);
  if (icon >= 0)
    if (Handle h = GetResource('ICON', icon)) PlotIcon(&kIconRect, h);
  for (Item& item : state.items) {
    switch (item.type & ~itemDisable) {
      case statText:
      case editText:
        DrawWrapped(item.data, item.box);
        break;
      case iconItem:
        if (item.data.size() >= 2)
          if (Handle h = GetResource('ICON', NativeI16(reinterpret_cast<const UInt8*>(item.data.data()))))
            PlotIcon(&item.box, h);
        break;
      case picItem:
        if (item.data.size() >= 2)
          if (PicHandle pic = GetPicture(NativeI16(reinterpret_cast<const UInt8*>(item.data.data()))))
            DrawPicture(pic, &item.box);
        break;
      default:
        break;
    }
  }
  DrawControls(d);
  SInt16 def = reinterpret_cast<DialogPeek>(d)->aDefItem;
  if (def >= 1 && size_t(def) <= state.items.size() && state.items[size_t(def - 1)].control != nullptr) {
    Rect ring = state.items[size_t(def - 1)].box;
    InsetRect(&ring, -kDefaultRing, -kDefaultRing);
    PenSize(3, 3);
    FrameRoundRect(&ring, 16, 16);
    PenNormal();
  }
}

void MakeControls(AlertState& state) {
  for (Item& item : state.items) {
    SInt16 kind = item.type & ~itemDisable;
    if ((kind & ~3) != ctrlItem) continue;
    Str255 title;
    title[0] = UInt8(std::min<size_t>(item.data.size(), 255));
    std::memcpy(title + 1, item.data.data(), title[0]);
    SInt16 sub = kind & 3;
    if (sub == resCtrl) {
      if (item.data.size() >= 2) {
        item.control = GetNewControl(NativeI16(reinterpret_cast<const UInt8*>(item.data.data())), state.dialog);
        if (item.control != nullptr) MoveControl(item.control, item.box.left, item.box.top);
      }
    } else {
      item.control = NewControl(state.dialog, &item.box, title, true, 0, 0, 1, sub, 0);
    }
  }
}

/* The enabled item under a local point, 0 when none. */
SInt16 ItemAt(const AlertState& state, Point pt) {
  for (size_t i = 0; i < state.items.size(); ++i)
    if (!(state.items[i].type & itemDisable) && PtInRect(pt, &state.items[i].box)) return SInt16(i + 1);
  return 0;
}

/* The item of the alert's only enabled push button; 0 when it has none or
   several (Escape then has no answer to give). */
SInt16 OnlyButton(const AlertState& state) {
  SInt16 found = 0;
  for (size_t i = 0; i < state.items.size(); ++i) {
    if ((state.items[i].type & ~itemDisable) != (ctrlItem | btnCtrl) || (state.items[i].type & itemDisable)) continue;
    if (found != 0) return 0;
    found = SInt16(i + 1);
  }
  return found;
}

void Flash(ControlHandle control) {
  if (control == nullptr) return;
  HiliteControl(control, inButton);
  UInt32 until = TickCount() + kFlashTicks;
  while (TickCount() < until) {
  }
  HiliteControl(control, 0);
}

SInt16 HandleClick(AlertState& state, EventRecord& e) {
  WindowPtr hit = nullptr;
  if (FindWindow(e.where, &hit) != inContent || hit != state.dialog) {
    SysBeep(1);
    return 0;
  }
  Point pt = e.where;
  GlobalToLocal(&pt);
  SInt16 item = ItemAt(state, pt);
  if (item == 0) return 0;
  ControlHandle control = state.items[size_t(item - 1)].control;
  if (control == nullptr) return item;
  return TrackControl(control, pt, nullptr) != kControlNoPart ? item : 0;
}

/* The answer of an alert nobody is there to answer: Cancel, the button
   the filter takes Escape for (it knows the Cancel button by its title);
   without one, -1, the answer of an alert that was never shown, rather
   than any button standing for a choice nobody made. */
SInt16 NobodysAnswer(const AlertState& state, ModalFilterProcPtr filter, const EventRecord& idle) {
  constexpr UInt32 kEscapeKeyCode = 0x35;
  if (filter == nullptr) return -1;
  EventRecord escape = idle;
  escape.what = keyDown;
  escape.message = (kEscapeKeyCode << 8) | UInt32(UInt8(kEscape));
  escape.modifiers = 0;
  SInt16 itemHit = -1;
  return filter(state.dialog, &escape, &itemHit) && itemHit > 0 ? itemHit : SInt16(-1);
}

SInt16 RunAlert(SInt16 alertID, ModalFilterProcPtr filter, SInt16 icon) {
  Handle alrt = GetResource('ALRT', alertID);
  if (alrt == nullptr || GetHandleSize(alrt) < Size(kAlrtBytes)) return -1;
  const UInt8* a = reinterpret_cast<const UInt8*>(*alrt);
  Rect bounds = {NativeI16(a), NativeI16(a + 2), NativeI16(a + 4), NativeI16(a + 6)};
  SInt16 ditlID = NativeI16(a + 8);
  UInt16 stages = UInt16(NativeI16(a + 10));
  gStage = alertID == gLastAlertID ? SInt16(std::min<SInt16>(SInt16(gStage + 1), kMaxAlertStage)) : 0;
  gLastAlertID = alertID;
  UInt16 nibble = UInt16((stages >> (4 * gStage)) & 0xF);
  for (UInt16 beeps = nibble & 3; beeps > 0; --beeps) SysBeep(1);
  if (!(nibble & 4)) return -1;

  Handle ditl = GetResource('DITL', ditlID);
  if (ditl == nullptr) return -1;
  AlertState state;
  if (!ReadItems(ditl, &state.items)) return -1;

  DialogPeek record = reinterpret_cast<DialogPeek>(NewPtrClear(sizeof(DialogRecord)));
  if (record == nullptr) return -1;
  GrafPtr savedPort = nullptr;
  GetPort(&savedPort);
  DialogPtr d = NewCWindow(record, &bounds, reinterpret_cast<ConstStr255Param>("\0"), false, dBoxProc,
                           reinterpret_cast<WindowPtr>(-1), false, 0);
  if (d == nullptr) {
    DisposePtr(reinterpret_cast<Ptr>(record));
    return -1;
  }
  record->window.windowKind = dialogKind;
  record->aDefItem = (nibble & 8) ? 2 : 1;
  record->editField = -1;
  state.dialog = d;
  AlertState* outer = gFront;
  gFront = &state;
  MakeControls(state);
  ShowWindow(d);
  DrawAlert(state, icon);

  SInt16 answer = 0;
  while (answer <= 0) {
    EventRecord e;
    WaitNextEvent(everyEvent, &e, kLoopSleep, nullptr);
    SInt16 itemHit = -1;
    if (filter != nullptr && filter(d, &e, &itemHit)) {
      if (itemHit > 0) answer = itemHit;
      continue;
    }
    if (e.what == nullEvent && nbdisplay::NobodyToAnswer()) {
      answer = NobodysAnswer(state, filter, e);
      break;
    }
    switch (e.what) {
      case mouseDown:
        SetPort(d);
        answer = HandleClick(state, e);
        break;
      case keyDown:
      case autoKey: {
        char ch = char(e.message & charCodeMask);
        if (ch == kReturn || ch == kEnter) {
          answer = record->aDefItem;
          if (size_t(answer) <= state.items.size()) Flash(state.items[size_t(answer - 1)].control);
        } else if (ch == kEscape) {
          /* A notice with one button has nothing to cancel: Escape
             acknowledges it as Return would. With several buttons only
             the filter's Cancel answers Escape. */
          answer = OnlyButton(state);
          if (answer > 0) Flash(state.items[size_t(answer - 1)].control);
        }
        break;
      }
      case updateEvt:
        if (reinterpret_cast<WindowPtr>(e.message) == d) {
          BeginUpdate(d);
          DrawAlert(state, icon);
          EndUpdate(d);
        }
        break;
      default:
        break;
    }
  }
  gFront = outer;
  KillControls(d);
  CloseWindow(d);
  DisposePtr(reinterpret_cast<Ptr>(record));
  SetPort(savedPort);
  return answer;
}

}  // namespace

void PlatformParamText(SInt16 index, Str255 text) {
  if (text == nullptr) return;
  text[0] = 0;
  if (index < 0 || index > 3) return;
  const std::string& s = gParams[size_t(index)];
  text[0] = UInt8(s.size());
  std::memcpy(text + 1, s.data(), s.size());
}

DialogPtr PlatformFrontAlert(void) { return gFront != nullptr ? gFront->dialog : nullptr; }

extern "C" {

void InitDialogs(void*) { ResetAlertStage(); }

void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
               ConstStr255Param param3) {
  ConstStr255Param params[4] = {param0, param1, param2, param3};
  for (size_t i = 0; i < 4; ++i)
    if (params[i] != nullptr) gParams[i].assign(reinterpret_cast<const char*>(params[i] + 1), params[i][0]);
}

void ResetAlertStage(void) {
  gLastAlertID = 0;
  gStage = -1;
}

SInt16 Alert(SInt16 alertID, ModalFilterProcPtr filterProc) { return RunAlert(alertID, filterProc, -1); }
SInt16 StopAlert(SInt16 alertID, ModalFilterProcPtr filterProc) {
  return RunAlert(alertID, filterProc, kStopIcon);
}
SInt16 NoteAlert(SInt16 alertID, ModalFilterProcPtr filterProc) {
  return RunAlert(alertID, filterProc, kNoteIcon);
}
SInt16 CautionAlert(SInt16 alertID, ModalFilterProcPtr filterProc) {
  return RunAlert(alertID, filterProc, kCautionIcon);
}

void GetDialogItem(DialogPtr theDialog, SInt16 itemNo, SInt16* itemType, Handle* item, Rect* box) {
  if (itemType != nullptr) *itemType = 0;
  if (item != nullptr) *item = nullptr;
  if (box != nullptr) *box = Rect{0, 0, 0, 0};
  if (gFront == nullptr || theDialog != gFront->dialog || itemNo < 1 || size_t(itemNo) > gFront->items.size())
    return;
  const Item& it = gFront->items[size_t(itemNo - 1)];
  if (itemType != nullptr) *itemType = it.type;
  if (item != nullptr) *item = reinterpret_cast<Handle>(it.control);
  if (box != nullptr) *box = it.box;
}

void GetDialogItemText(DialogPtr theDialog, SInt16 itemNo, Str255 text) {
  if (text == nullptr) return;
  text[0] = 0;
  if (gFront == nullptr || theDialog != gFront->dialog || itemNo < 1 || size_t(itemNo) > gFront->items.size())
    return;
  const std::string& s = gFront->items[size_t(itemNo - 1)].data;
  text[0] = UInt8(std::min<size_t>(s.size(), 255));
  std::memcpy(text + 1, s.data(), text[0]);
}

SInt16 CountDITL(DialogPtr theDialog) {
  if (gFront == nullptr || theDialog != gFront->dialog) return 0;
  return SInt16(gFront->items.size());
}

}  // extern "C"
