/*
** The list control stand-in (pending/lists.h): lines of a fixed height from
** the top of the rectangle, one selection, the selected line inverted.
*/
#include "pending/lists.h"

#include "platform/events/events.h"
#include "platform/intl/compare.h"
#include "platform/system/clock.h"

namespace {

UInt32 gLastClickTime = 0;
ListRecord* gLastClickList = nullptr;
SInt32 gLastClickLine = 0;

Rect LineRect(const ListRecord* list, SInt32 line) {
  Rect r = list->rect;
  r.top = SInt16(list->rect.top + 1 + (line - 1) * list->lineHeight);
  r.bottom = SInt16(r.top + list->lineHeight);
  r.left = SInt16(r.left + 1);
  r.right = SInt16(r.right - 1);
  return r;
}

}  // namespace

extern "C" {

void InitList(ListRecord* list, WindowPtr window, const Rect* rect, SInt32 lineCount, ListProc proc) {
  if (list == nullptr) return;
  *list = ListRecord{};
  list->window = window;
  list->rect = *rect;
  list->lineCount = lineCount;
  list->proc = proc;
}

void CleanUpList(ListRecord* list) {
  if (list == nullptr) return;
  if (list->proc != nullptr) list->proc(1, list, 0, nullptr, nullptr);
  list->lineCount = 0;
  list->selected = 0;
}

void DrawList(ListRecord* list) {
  if (list == nullptr) return;
  EraseRect(&list->rect);
  FrameRect(&list->rect);
  for (SInt32 n = 1; n <= list->lineCount; ++n) {
    Rect r = LineRect(list, n);
    if (r.bottom > list->rect.bottom) break;
    if (list->proc != nullptr) list->proc(5, list, n, &r, nullptr);
    if (n == list->selected && list->state == 3) InvertRect(&r);
  }
}

SInt32 ListFirstSelected(ListRecord* list) { return list == nullptr ? 0 : list->selected; }

void SetListSelection(ListRecord* list, SInt32 line) {
  if (list == nullptr || list->lineCount < 1) return;
  if (line < 1) line = 1;
  if (line > list->lineCount) line = list->lineCount;
  list->selected = line;
}

void SetListState(ListRecord* list, SInt16 state) {
  if (list != nullptr) list->state = state;
}

void FrameList(ListRecord* list) {
  if (list == nullptr) return;
  Rect r = list->rect;
  InsetRect(&r, -1, -1);
  FrameRect(&r);
}

void UnframeList(ListRecord* list) {
  if (list == nullptr) return;
  Rect r = list->rect;
  InsetRect(&r, -1, -1);
  PenPat(&qd.white);
  FrameRect(&r);
  PenNormal();
}

Boolean HitScrollList(ListRecord* list, Point pt, UInt32 when, Boolean* doubleClick) {
  if (doubleClick != nullptr) *doubleClick = kFalse;
  if (list == nullptr || !PtInRect(pt, &list->rect)) return kFalse;
  SInt32 line = (pt.v - list->rect.top - 1) / list->lineHeight + 1;
  if (line < 1 || line > list->lineCount) return kFalse;
  if (doubleClick != nullptr) {
    *doubleClick = gLastClickList == list && gLastClickLine == line &&
                   when - gLastClickTime <= GetDblTime();
  }
  gLastClickList = list;
  gLastClickLine = line;
  gLastClickTime = when;
  list->selected = line;
  return kTrue;
}

void ListDoStdKeys(ListRecord* list, UInt8 key, UInt32* lastKeyTicks, Str255 typed) {
  constexpr UInt8 kHome = 1, kEnd = 4, kBackspace = 8, kUp = 30, kDown = 31;
  constexpr UInt32 kTypingPause = 45;
  if (list == nullptr || lastKeyTicks == nullptr || typed == nullptr) return;
  const UInt32 now = TickCount();
  if (key == kHome || key == kEnd || key == kUp || key == kDown) {
    if (list->lineCount > 0) {
      if (key == kHome) list->selected = 1;
      if (key == kEnd) list->selected = list->lineCount;
      if (key == kUp && list->selected > 1) --list->selected;
      if (key == kDown && list->selected > 0 && list->selected < list->lineCount) ++list->selected;
    }
  } else if (key >= 32 || key == kBackspace) {
    if (now - *lastKeyTicks > kTypingPause) typed[0] = 0;
    if (key == kBackspace) {
      if (typed[0] > 0) --typed[0];
    } else if (typed[0] < 255) {
      typed[++typed[0]] = key;
    }
    for (SInt32 line = 1; typed[0] > 0 && line <= list->lineCount && list->proc != nullptr; ++line) {
      Str255 text = {0};
      list->proc(7, list, line, nullptr, text);
      if (text[0] > typed[0]) text[0] = typed[0];
      if (EqualString(text, typed, kFalse, kFalse)) {
        list->selected = line;
        break;
      }
    }
  }
  *lastKeyTicks = now;
}
}
