/*
** Small pieces the item classes share: reference and handle points of a
** rectangle, the senders of the frequent item messages, the XOR handle flip
** and tracking outline, and the reader of 'Wst#' text lists.
*/
#include "draw/item_support.h"

#include <cstring>

#include "draw/view_items_internal.h"
#include "hints.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr SInt16 kHiddenHandle = -32000;
constexpr int kHandleHideSpan = 10;

SInt16 Middle(SInt16 a, SInt16 b) { return SInt16((int(a) + int(b)) >> 1); }

}  // namespace

extern "C" Point RectReferencePoint(const Rect* r, SInt32 number) {
  switch (number) {
    case 0: return Point{r->top, r->left};
    case 1: return Point{r->top, Middle(r->left, r->right)};
    case 2: return Point{r->top, r->right};
    case 3: return Point{Middle(r->top, r->bottom), r->right};
    case 4: return Point{r->bottom, r->right};
    case 5: return Point{r->bottom, Middle(r->left, r->right)};
    case 6: return Point{r->bottom, r->left};
    default: return Point{Middle(r->top, r->bottom), r->left};
  }
}

extern "C" void MoveRectToRefPoint(Rect* r, SInt32 number, Point point) {
  const Point at = RectReferencePoint(r, number);
  OffsetRect(r, SInt16(point.h - at.h), SInt16(point.v - at.v));
}

/* Narrow or flat rects hide their middle handles far outside any view. */
extern "C" void ItemHandlePoints(const Rect* r, Point points[8]) {
  for (SInt32 i = 0; i < 8; ++i) points[i] = RectReferencePoint(r, i);
  if (r->right - r->left <= kHandleHideSpan) points[1].h = points[5].h = kHiddenHandle;
  if (r->bottom - r->top <= kHandleHideSpan) points[3].v = points[7].v = kHiddenHandle;
}

extern "C" Rect ItemHandleSquare(Point p) {
  return Rect{SInt16(p.v - 2), SInt16(p.h - 2), SInt16(p.v + 3), SInt16(p.h + 3)};
}

/* A square of side s on each end; below 4 it becomes a 4 by 4 square moved
   up-left, otherwise it is cut to its 4 by 4 corner facing away from the
   other end. The tests for p1 use > where p0's use >=. */
extern "C" SInt16 ItemEndHandleRects(Point p0, Point p1, SInt16 size, Rect squares[2]) {
  const Point ends[2] = {p0, p1};
  for (int i = 0; i < 2; ++i) {
    const Point p = ends[i];
    const Point other = ends[1 - i];
    const SInt16 half = SInt16(size >> 1);
    Rect s{SInt16(p.v - half), SInt16(p.h - half), SInt16(p.v - half + size), SInt16(p.h - half + size)};
    if (size < 4) {
      const SInt16 shift = SInt16((4 - size) / 2);
      s = Rect{SInt16(s.top - shift), SInt16(s.left - shift), SInt16(s.top - shift + 4), SInt16(s.left - shift + 4)};
    } else {
      const bool keepLeft = i == 0 ? other.h >= p.h : other.h > p.h;
      const bool keepTop = i == 0 ? other.v >= p.v : other.v > p.v;
      if (keepLeft) s.right = SInt16(s.left + 4);
      else s.left = SInt16(s.right - 4);
      if (keepTop) s.bottom = SInt16(s.top + 4);
      else s.top = SInt16(s.bottom - 4);
    }
    squares[i] = s;
  }
  return p0.h == p1.h && p0.v == p1.v ? 1 : 2;
}

namespace nbdraw {

Rect AskRect(ObjectID item, SInt32 code) {
  ItemRectMessage m{};
  m.header.target = item;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone ? m.rect : Rect{0, 0, 0, 0};
}

void EnsureExtent(ObjectID item) {
  ViewItemRecord* r = ItemOf(OMGetObjectData(item));
  if (r != nullptr && r->extentValid == 0) OMSendSimpleMsg(item, kItemComputeExtent);
}

OMStatus SendMapping(ObjectID item, SInt32 code, const ItemMapping& mapping, UInt8* changed) {
  ItemMappingMessage m{};
  m.header.target = item;
  m.header.code = code;
  m.mapping = mapping;
  OMStatus status = OMSendMessage(&m.header);
  if (changed != nullptr) *changed = m.changed;
  return status;
}

OMStatus SendPart(ObjectID target, SInt32 code, ObjectID part) {
  ItemIdsMessage m{};
  m.header.target = target;
  m.header.code = code;
  m.first = part;
  return OMSendMessage(&m.header);
}

void FlipHandles(ObjectID item) {
  ViewItemRecord* r = ItemOf(OMGetObjectData(item));
  if (r == nullptr) return;
  ViewRecord* view = nbitemview::GetViewPtrFromId(r->view);
  nbitemview::ViewBeginDrawing(view);
  ItemByteMessage visible{};
  visible.header.target = item;
  visible.header.code = kItemIsVisible;
  if (OMSendMessage(&visible.header) == kOMDone && visible.value != 0) {
    PenState saved;
    GetPenState(&saved);
    PenMode(patXor);
    ItemByteMessage draw{};
    draw.header.target = item;
    draw.header.code = kItemDrawHandles;
    draw.value = 1;
    OMSendMessage(&draw.header);
    SetPenState(&saved);
  }
  nbitemview::ViewEndDrawing(view);
}

void FrameTrackingOutline(const Rect& outline) {
  Rect r;
  SetRectFromPoints(&r, Point{outline.top, outline.left}, Point{outline.bottom, outline.right});
  ++r.right;
  ++r.bottom;
  FrameRect(&r);
}

/* The loader hands 'Wst#' lists over in the processor's order, so the
   entry is found by the same reader the rest of the program uses. */
bool WstListEntry(SInt16 listId, SInt16 index, Handle* text, SInt16* length) {
  *text = nullptr;
  *length = 0;
  if (index < 1) return false;
  Handle list = GetResource(kLongStringListType, listId);
  if (list == nullptr) return false;
  const UInt8* found = nullptr;
  SInt32 n = 0;
  const bool has = FindLongStringEntry(reinterpret_cast<const UInt8*>(*list), size_t(GetHandleSize(list)), index, &found, &n);
  /* The offset is taken before allocating, which may move the list. */
  const size_t at = has ? size_t(found - reinterpret_cast<const UInt8*>(*list)) : 0;
  if (has) {
    Handle copy = NewHandle(n);
    if (copy != nullptr) {
      if (n > 0) std::memcpy(*copy, *list + at, size_t(n));
      *text = copy;
      *length = SInt16(n);
    }
  }
  ReleaseResource(list);
  return *text != nullptr;
}

OMStatus AnswerNoStyle(ItemStyleMessage& m) {
  if (m.style == nullptr) return kOMUsageError;
  m.style->present = 0;
  m.style->allHave = 0;
  m.style->someHave = 0;
  return kOMDone;
}

}  // namespace nbdraw
