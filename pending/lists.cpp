/*
** The list control stand-in (pending/lists.h): lines of a fixed height from
** the top of the rectangle, one selection, the selected line inverted.
*/
#include "pending/lists.h"

#include "platform/events/events.h"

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
}
