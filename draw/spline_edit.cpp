/*
** Curve editing: the operations that change a curve's chain of nodes
** (append, move and remove the last node while a spline is placed; insert,
** delete, open and close while it is reshaped; copy) and what each does to
** the neighbouring tangents and cached polygons.
**
** The invariant every operation keeps: an open curve's first.previous and
** last.next are nil, a closed curve's close the ring. Operations that a
** user's click makes on an item announce the change first (ItemMayChange),
** so the caller's transaction can undo them; a refusal changes nothing.
*/
#include <algorithm>
#include <cmath>

#include "item_geometry.h"
#include "item_view_services.h"
#include "modifier_keys.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/windows/windows.h"
#include "view_text.h"

namespace {

// Splices n between s and the node that followed it. A nil next means s was the open end, so n
// ends the chain; on a ring next is set and the old neighbour's back link is repaired too.
void LinkAfter(CurveNodeHandle s, CurveNodeHandle n) {
  CurveNodeHandle m = (*s)->next;
  (*n)->next = m;
  (*n)->previous = s;
  if (m != nullptr) (*m)->previous = n;
  (*s)->next = n;
}

// An empty total is replaced rather than joined, so a running area that starts as {0, 0, 0, 0}
// does not stretch to take in the coordinate origin.
void GrowBy(Rect* total, const Rect& r) {
  if (EmptyRect(total))
    *total = r;
  else
    UnionRect(total, &r, total);
}

}  // namespace

extern "C" {

// Expects a node that is in no chain, since both of its links are overwritten. Tangents are left
// alone; callers that want them recomputed follow with CurveRetangentAroundLast.
void CurveAppendNode(SplineCurveHandle curve, CurveNodeHandle node) {
  if (curve == nullptr || node == nullptr) return;
  CurveNodeHandle last = (*curve)->last;
  // The first node of a closed curve links to itself, so the ring rule holds from one node on.
  if (last == nullptr) {
    (*curve)->first = node;
    (*curve)->last = node;
    (*node)->previous = (*curve)->closed ? node : nullptr;
    (*node)->next = (*curve)->closed ? node : nullptr;
    return;
  }
  (*last)->next = node;
  (*node)->previous = last;
  (*curve)->last = node;
  if ((*curve)->closed) {
    (*node)->next = (*curve)->first;
    (*(*curve)->first)->previous = node;
  } else {
    (*node)->next = nullptr;
  }
}

// Recomputes the tangents that depend on where the last node is. In an open chain A, B, C that
// means A and B; C has no leaving segment, so its tangents are skipped and it is just invalidated.
// In a closed curve the last node and the one it leads to are recomputed as well.
void CurveRetangentAroundLast(SplineCurveHandle curve) {
  CurveNodeHandle last = curve == nullptr ? nullptr : (*curve)->last;
  if (last == nullptr) return;
  CurveNodeHandle prev = (*last)->previous;
  if (prev != nullptr) {
    CurveNodeHandle before = (*prev)->previous;
    // In a closed curve of two nodes, the node before prev is last again, and next equals prev.
    // This test and the one on next keep those nodes from being recomputed twice.
    if (before != nullptr && before != last) CurveNodeAutoTangents(before);
    CurveNodeAutoTangents(prev);
  }
  CurveNodeHandle next = (*last)->next;
  if (next != nullptr) {
    CurveNodeAutoTangents(last);
    if (next != prev) CurveNodeAutoTangents(next);
  }
  CurveNodeInvalidate(last, 1);
}

void CurveAppendPoint(SplineCurveHandle curve, SInt16 h, SInt16 v) {
  CurveNodeHandle node = NewCurveNode(h, v);
  if (node == nullptr) return;
  CurveAppendNode(curve, node);
  CurveRetangentAroundLast(curve);
}

// The stored tangents are the point of this path, so it does not retangent: automatic tangents
// would overwrite the values just read from the record. The record must not be nil.
void CurveAppendNodeRecord(SplineCurveHandle curve, const SplineNodeRecord* record) {
  CurveNodeHandle node = NewCurveNode(0, 0);
  if (node == nullptr) return;
  (*node)->h = record->h;
  (*node)->v = record->v;
  (*node)->outAngle = record->outAngle;
  (*node)->inAngle = record->inAngle;
  (*node)->outScale = record->outScale;
  (*node)->inScale = record->inScale;
  CurveAppendNode(curve, node);
}

void CurveMoveLastNode(SplineCurveHandle curve, SInt16 h, SInt16 v) {
  if (curve == nullptr || (*curve)->last == nullptr) return;
  CurveNodeSetPosition((*curve)->last, h, v, 1);
  CurveRetangentAroundLast(curve);
}

void CurveRemoveLastNode(SplineCurveHandle curve) {
  CurveNodeHandle last = curve == nullptr ? nullptr : (*curve)->last;
  if (last == nullptr) return;
  CurveNodeHandle prev = (*last)->previous, next = (*last)->next;
  // The current node must be dropped before the handle is disposed, or the curve would keep a
  // dangling reference.
  if ((*curve)->current == last) (*curve)->current = nullptr;
  if (last == (*curve)->first) {
    (*curve)->first = nullptr;
    (*curve)->last = nullptr;
    DisposeCurveNode(last);
    return;
  }
  // Joining the two neighbours covers both kinds of curve. Removing B from a ring of A and B has
  // prev and next both A, so A ends up linked to itself; in an open chain next is nil and prev
  // becomes the open end.
  if (prev != nullptr) (*prev)->next = next;
  if (next != nullptr) (*next)->previous = prev;
  (*curve)->last = prev;
  DisposeCurveNode(last);
  CurveRetangentAroundLast(curve);
}

// Changes the flag and the two end links together. With recompute zero the existing tangents stay
// and the polygons are merely invalidated, which is how CurveOpenAt and CurveCloseAt keep the
// shape the user drew.
void CurveSetClosed(SplineCurveHandle curve, UInt8 closed, UInt8 recompute) {
  if (curve == nullptr) return;
  (*curve)->closed = closed ? 1 : 0;
  CurveNodeHandle first = (*curve)->first, last = (*curve)->last;
  // An empty curve just records the flag; CurveAppendNode reads it later to link the first node.
  if (first == nullptr) return;
  (*last)->next = closed ? first : nullptr;
  (*first)->previous = closed ? last : nullptr;
  // The list is built after relinking, so the previous of a lone node in a closed curve is the
  // node itself. With two nodes, the third entry is the first node again and the loop skips it.
  CurveNodeHandle touched[3] = {first, last, (*last)->previous};
  for (int i = 0; i < 3; ++i) {
    CurveNodeHandle n = touched[i];
    if (n == nullptr || (i == 2 && n == first)) continue;
    if (recompute) CurveNodeAutoTangents(n);
    CurveNodeInvalidate(n, 0);
  }
}

// Gathers the screen area that an insertion after s can alter: the handles at s, its segment and
// the following one. The caller owns the returned region and must dispose of it. If the scratch
// region can't be made, the result covers the handles alone.
static RgnHandle InsertionArea(CurveNodeHandle s, SInt16 w) {
  RgnHandle area = CurveNodeHandlesAreaRgn(s);
  if (area == nullptr) return nullptr;
  RgnHandle r = NewRgn();
  if (r != nullptr) {
    Rect b = CurveSegmentBounds(s, w);
    RectRgn(r, &b);
    UnionRgn(area, r, area);
    if ((*s)->next != nullptr) {
      b = CurveSegmentBounds((*s)->next, w);
      RectRgn(r, &b);
      UnionRgn(area, r, area);
    }
    DisposeRgn(r);
  }
  return area;
}

CurveNodeHandle CurveInsertNodeAfter(CurveNodeHandle s, Point p, SInt16 penWidth) {
  // The area is invalidated twice, here for the old drawing and again after linking for the new
  // one, because the bounds come from the nodes as they stand at the time of the call.
  RgnHandle area = InsertionArea(s, penWidth);
  if (area != nullptr) {
    InvalRgn(area);
    DisposeRgn(area);
  }
  CurveNodeHandle n = NewCurveNode(p.h, p.v);
  if (n == nullptr) return nullptr;
  Fixed scale = kFixedOne, angle = 0;
  // The tangent must be taken while s still leads to its old next node; once n is linked, the
  // segment from s ends at p.
  SegmentTangentAtPoint(s, p, &angle, &scale);
  // A node's out values describe how its segment leaves, and its in values how that same segment
  // arrives at the next node. So n has to take over the in values of s before s receives the
  // tangent at p, and the path then runs through p in one direction.
  LinkAfter(s, n);
  (*n)->outScale = scale;
  (*n)->outAngle = angle;
  /* The new segment to the old next node arrives as the old segment did. */
  (*n)->inScale = (*s)->inScale;
  (*n)->inAngle = (*s)->inAngle;
  (*s)->inScale = scale;
  (*s)->inAngle = angle;
  CurveNodeInvalidate(n, 1);
  area = InsertionArea(s, penWidth);
  if (area != nullptr) {
    RgnHandle r = NewRgn();
    if (r != nullptr) {
      const Rect b = CurveSegmentBounds(n, penWidth);
      RectRgn(r, &b);
      UnionRgn(area, r, area);
      DisposeRgn(r);
    }
    InvalRgn(area);
    DisposeRgn(area);
  }
  return n;
}

// Unlinks and disposes of n, and reports the area of the old segments in rect, which may be nil.
// The change is not announced here, so a caller acting for an item must have done that already.
void CurveDeleteNode(SplineCurveHandle curve, CurveNodeHandle n, Rect* rect) {
  const SInt16 w = (*curve)->penWidth;
  CurveNodeHandle r = (*n)->previous, m = (*n)->next;
  Rect area = {0, 0, 0, 0};
  // The old segments are measured and invalidated before any link changes. In a small ring r and m
  // can be the same node, which merely adds the same area twice.
  for (CurveNodeHandle x : {n, r, m}) {
    if (x == nullptr) continue;
    InvalCurveSegment(x, w);
    GrowBy(&area, CurveSegmentBounds(x, w));
  }
  CurveNodeInvalidate(n, 1);
  // The segment from r now ends where the segment from n ended, so it takes over those arrival
  // values. Deleting B from A, B, C leaves A with its own leaving tangent and B's arrival at C.
  if (r != nullptr) {
    (*r)->next = m;
    (*r)->inScale = (*n)->inScale;
    (*r)->inAngle = (*n)->inAngle;
  }
  if (m != nullptr) (*m)->previous = r;
  // In a ring of one, both neighbours are n itself. The ends must then become nil rather than
  // point at the node about to be disposed of.
  if ((*curve)->first == n) (*curve)->first = (m == n ? nullptr : m);
  if ((*curve)->last == n) (*curve)->last = (r == n ? nullptr : r);
  if ((*curve)->current == n) (*curve)->current = nullptr;
  if ((*curve)->first == nullptr || (*curve)->last == nullptr) {
    (*curve)->first = (*curve)->last = nullptr;
  } else {
    if (r != nullptr && r != n) InvalCurveSegment(r, w);
    if (m != nullptr && m != n) InvalCurveSegment(m, w);
  }
  DisposeCurveNode(n);
  if (rect != nullptr) *rect = area;
}

SplineCurveHandle CopyCurve(SplineCurveHandle curve) {
  if (curve == nullptr) return nullptr;
  SplineCurveHandle copy = NewCurve((*curve)->penWidth);
  if (copy == nullptr) return nullptr;
  (*copy)->closed = (*curve)->closed;
  CurveNodeHandle first = (*curve)->first;
  for (CurveNodeHandle node = first; node != nullptr;) {
    CurveNodeHandle made = NewCurveNode(0, 0);
    if (made == nullptr) {
      DisposeCurveSegments(copy);
      return nullptr;
    }
    // The values are copied whole, then the cached polygon and the links are cleared, so that the
    // copy neither shares the original's polygon nor points into its chain. The closed flag was
    // set beforehand, so CurveAppendNode keeps the ring joined at each step.
    CurveNode values = **node;
    values.polygon = nullptr;
    values.polygonValid = 0;
    values.previous = values.next = nullptr;
    **made = values;
    CurveAppendNode(copy, made);
    node = (*node)->next;
    // A closed curve has no nil next, so coming back to the first node is what ends the loop.
    if (node == first) break;
  }
  return copy;
}

// Item 0 stands for a curve with no item to announce, and its change is allowed at once. For other
// items, anything but kOMDone is a refusal, and the caller must stop before touching the curve.
UInt8 ItemMayChange(ObjectID item) { return item == 0 || OMImChanging(item, kChangeSavedOnly) == kOMDone; }

static void InvalSegmentAndHandles(CurveNodeHandle node, SInt16 w) {
  if (node == nullptr) return;
  InvalCurveSegment(node, w);
  InvalCurveNodeHandles(node);
}

// Cuts the ring at the clicked segment by making s the last node and its successor the first. A
// click between B and C in the ring A, B, C gives the open chain C, A, B.
UInt8 CurveOpenAt(ObjectID item, SplineCurveHandle curve, Point p) {
  if (curve == nullptr || !(*curve)->closed) return 0;
  CurveNodeHandle s = CurveFindSegmentAt(curve, p);
  // The announcement comes after the hit test, so a click that misses does not mark the item as
  // changing.
  if (s == nullptr || !ItemMayChange(item)) return 0;
  const SInt16 w = (*curve)->penWidth;
  // This has to precede the relinking: once the curve is open, the segment from s to its old next
  // node no longer exists to be measured.
  InvalSegmentAndHandles(s, w);
  InvalSegmentAndHandles((*s)->next, w);
  InvalSegmentAndHandles((*s)->previous, w);
  (*curve)->first = (*s)->next;
  (*curve)->last = s;
  CurveSetClosed(curve, 0, 0);
  InvalCurveSegment(s, w);
  if ((*s)->previous != nullptr) InvalCurveSegment((*s)->previous, w);
  return 1;
}

UInt8 CurveCloseAt(ObjectID item, SplineCurveHandle curve, Point p) {
  if (curve == nullptr || (*curve)->closed || (*curve)->first == nullptr) return 0;
  CurveNodeHandle first = (*curve)->first, last = (*curve)->last;
  const Point a = CurveNodeIntPoint(first), b = CurveNodeIntPoint(last);
  // Each end accepts a 5 by 5 pixel square. For an end at h = 100 the rectangle runs from 98 to
  // 103, and PtInRect leaves out the right edge, so 98 to 102 count as hits.
  const Rect fa = {SInt16(a.v - 2), SInt16(a.h - 2), SInt16(a.v + 3), SInt16(a.h + 3)};
  const Rect fb = {SInt16(b.v - 2), SInt16(b.h - 2), SInt16(b.v + 3), SInt16(b.h + 3)};
  if (!PtInRect(p, &fa) && !PtInRect(p, &fb)) return 0;
  if (!ItemMayChange(item)) return 0;
  const SInt16 w = (*curve)->penWidth;
  InvalSegmentAndHandles(first, w);
  InvalSegmentAndHandles(last, w);
  InvalSegmentAndHandles((*last)->previous, w);
  CurveSetClosed(curve, 1, 0);
  /* The closing segment reaches the first node along its leaving direction. */
  (*last)->inAngle = (*first)->outAngle;
  // CurveSetClosed invalidated this node before its arrival angle changed, so it is invalidated
  // again now that the angle is final.
  CurveNodeInvalidate(last, 1);
  InvalCurveSegment(first, w);
  InvalCurveSegment(last, w);
  if ((*last)->previous != nullptr) InvalCurveSegment((*last)->previous, w);
  return 1;
}

// The rect is just cleared here; CurveOpenAt and CurveCloseAt invalidate the areas they change
// themselves.
UInt8 CurveToggleClosedAt(ObjectID item, SplineCurveHandle curve, Point p, Rect* rect) {
  if (rect != nullptr) *rect = Rect{0, 0, 0, 0};
  if (curve == nullptr) return 0;
  return (*curve)->closed ? CurveOpenAt(item, curve, p) : CurveCloseAt(item, curve, p);
}

UInt8 CurveInsertPointAt(ObjectID item, SplineCurveHandle curve, Point p, CurveNodeHandle* node, Rect* rect) {
  if (rect != nullptr) *rect = Rect{0, 0, 0, 0};
  if (node != nullptr) *node = nullptr;
  if (curve == nullptr) return 0;
  CurveNodeHandle s = CurveFindSegmentAt(curve, p);
  // A click on an existing node is turned away, so no second node lands on top of it. The
  // announcement is tested last, once an insertion is certain to be tried.
  if (s == nullptr || CurveFindNodeAt(curve, p) != nullptr || !ItemMayChange(item)) return 0;
  const SInt16 w = (*curve)->penWidth;
  Rect area = CurveSegmentBounds(s, w);
  CurveNodeHandle made = CurveInsertNodeAfter(s, p, w);
  if (made != nullptr) GrowBy(&area, CurveSegmentBounds(made, w));
  // A result of 1 with a nil node means the change was announced but no node could be allocated.
  if (node != nullptr) *node = made;
  if (rect != nullptr) *rect = area;
  return 1;
}

}  // extern "C"

/* ---- Dragging a node or one of its tangent handles ---- */

namespace {

// The distance from node to handle that equals a scale of 1.0; a handle dragged 60 pixels away
// gives 2.0.
constexpr Fixed kHandleReachFixed = 30 * kFixedOne;

enum class DragKind { kNode, kOut, kIn };

// State shared by the erase and move callbacks during one drag. nodePoint stays at the starting
// position, from which handle angles are measured, and offset is the angle from the dragged handle
// to the opposite one.
struct NodeDrag {
  CurveNodeHandle node;
  Point nodePoint;
  SInt16 penWidth;
  DragKind kind;
  Fixed offset;
  bool erased;        /* the drawing as it was has been painted away */
  RGBColor savedColour;
  PenState savedPen;
};

Rect Square(Point p) { return Rect{SInt16(p.v - 2), SInt16(p.h - 2), SInt16(p.v + 3), SInt16(p.h + 3)}; }

/* The first erase paints the node's handles and segments as they stand in
   the background colour; the drawings that follow are XOR, so drawing a
   thing twice removes it. */
void BeginEraseDrawing(NodeDrag* d) {
  GetForeColor(&d->savedColour);
  // The pen saved here is already in XOR mode, set by CurveNodeTrack, so restoring it in
  // EndEraseDrawing is what switches later drawing to XOR.
  GetPenState(&d->savedPen);
  RGBColor background;
  GetBackColor(&background);
  RGBForeColor(&background);
  PenMode(patCopy);
  DrawCurveNodeHandles(d->node);
}

void EndEraseDrawing(NodeDrag* d) {
  RGBForeColor(&d->savedColour);
  SetPenState(&d->savedPen);
  d->erased = true;
}

void HandleLine(CurveNodeHandle node, Point to) {
  const Point at = CurveNodeIntPoint(node);
  PenSize(1, 1);
  MoveTo(at.h, at.v);
  LineTo(to.h, to.v);
}

void DrawOutHandleLine(CurveNodeHandle node) {
  if ((*node)->next == nullptr) return;
  HandleLine(node, TangentHandlePoint(CurveNodeIntPoint(node), (*node)->outAngle, (*node)->outScale));
}

void DrawInHandleLine(CurveNodeHandle node) {
  CurveNodeHandle prev = (*node)->previous;
  if (prev == nullptr) return;
  // The arrival angle follows the direction of travel, so it is reversed to place the handle on
  // the side the curve comes from.
  HandleLine(node, TangentHandlePoint(CurveNodeIntPoint(node), OppositeAngle((*prev)->inAngle), (*prev)->inScale));
}

/* The previous node's segment and its incoming handle line at the node. */
void DrawInSide(NodeDrag* d) {
  CurveNodeHandle prev = (*d->node)->previous;
  if (prev == nullptr) return;
  DrawCurveSegment(prev, d->penWidth);
  DrawInHandleLine(d->node);
}

/* The node's own segment and its outgoing handle line. */
void DrawOutSide(NodeDrag* d) {
  if ((*d->node)->next == nullptr) return;
  DrawCurveSegment(d->node, d->penWidth);
  DrawOutHandleLine(d->node);
}

// Draws the parts that the drag changes, from the node's current values. The first call paints
// them away in the background colour; later calls repeat the XOR drawing to remove it, so they
// must run before the node's values change.
void EraseDrag(void* arg) {
  NodeDrag* d = static_cast<NodeDrag*>(arg);
  const bool first = !d->erased;
  if (first) BeginEraseDrawing(d);
  const bool option = IsOptionKeyDown();
  switch (d->kind) {
    case DragKind::kNode:
      if (CurveNodeHandle prev = (*d->node)->previous) DrawCurveSegment(prev, d->penWidth);
      DrawCurveSegment(d->node, d->penWidth);
      if (first) EndEraseDrawing(d);
      break;
    case DragKind::kOut:
      if (!option) DrawInSide(d);
      DrawOutSide(d);
      if (first) EndEraseDrawing(d);
      /* Held by Option, the other handle stays shown as it is. */
      if (first && option) DrawInHandleLine(d->node);
      break;
    case DragKind::kIn:
      if (!option) DrawOutSide(d);
      DrawInSide(d);
      if (first) EndEraseDrawing(d);
      if (first && option) DrawOutHandleLine(d->node);
      break;
  }
}

void MoveDrag(Point q, void* arg) {
  NodeDrag* d = static_cast<NodeDrag*>(arg);
  // The original drawing must be gone before the first move alters the node, because erasing draws
  // from the node's current values.
  if (!d->erased) EraseDrag(d);
  CurveNodeHandle node = d->node, prev = (*node)->previous;
  const SInt32 dh = q.h - d->nodePoint.h, dv = q.v - d->nodePoint.v;
  // The squares are formed in double because a 32-bit product could overflow on large distances. A
  // drag by 18 across and 24 down is 30 pixels long and gives a scale of 1.0.
  const Fixed scale = FixDiv(X2Fix(std::sqrt(double(dh) * dh + double(dv) * dv)), kHandleReachFixed);
  const bool option = IsOptionKeyDown();
  switch (d->kind) {
    case DragKind::kNode:
      /* The tangents stay: only the two segments meeting here change. */
      CurveNodeSetPosition(node, q.h, q.v, 1);
      if (prev != nullptr) DrawCurveSegment(prev, d->penWidth);
      DrawCurveSegment(node, d->penWidth);
      break;
    case DragKind::kOut: {
      const Fixed angle = FixATan2(dh, dv);
      CurveNodeSetOutTangent(node, scale, angle);
      if (prev != nullptr) {
        /* Both handles turn together unless Option holds the other. */
        if (option) {
          // While Option is held the offset is measured afresh, so when the key is released both
          // handles turn together from their new relation instead of jumping back to the old one.
          d->offset = (*prev)->inAngle - angle;
        } else {
          CurveNodeSetInTangent(prev, (*prev)->inScale, d->offset + angle);
          DrawInSide(d);
        }
      }
      DrawOutSide(d);
      break;
    }
    case DragKind::kIn: {
      // Half a turn converts the handle's direction into the direction of travel. A handle
      // straight to the left gives pi, and adding pi makes a full turn, so the curve arrives
      // heading right. prev can't be nil here, as CurveNodeTrack picks this kind just when there
      // is a previous node.
      const Fixed angle = FixATan2(dh, dv) + kFixedPi;
      CurveNodeSetInTangent(prev, scale, angle);
      if (option) {
        d->offset = (*node)->outAngle - angle;
      } else if ((*node)->next != nullptr) {
        CurveNodeSetOutTangent(node, (*node)->outScale, d->offset + angle);
        DrawOutSide(d);
      }
      DrawInSide(d);
      break;
    }
  }
}

Point ConstrainDrag(Point point, Point anchor, void*) { return ConstrainPoint(point, anchor); }

// Includes the previous node's segment and handles, because that segment ends at this node and
// moves with it.
Rect CurveNodeEditArea(CurveNodeHandle node, SInt16 w) {
  Rect area = CurveSegmentBounds(node, w);
  RgnHandle handles = CurveNodeHandlesAreaRgn(node);
  if (handles != nullptr) {
    GrowBy(&area, (*handles)->rgnBBox);
    DisposeRgn(handles);
  }
  if (CurveNodeHandle prev = (*node)->previous) {
    GrowBy(&area, CurveSegmentBounds(prev, w));
    RgnHandle more = CurveNodeHandlesAreaRgn(prev);
    if (more != nullptr) {
      GrowBy(&area, (*more)->rgnBBox);
      DisposeRgn(more);
    }
  }
  return area;
}

}  // namespace

// Tests the node's square first, then the outgoing and the incoming handle, so the node wins where
// they overlap. Returns 0 if nothing was hit or the change was refused, and 1 otherwise, even when
// the mouse did not move.
extern "C" UInt8 CurveNodeTrack(ObjectID item, ViewRecord* view, CurveNodeHandle node, Point p, UInt8 command,
                                UInt8 option, SInt16 penWidth, CurveNodeHandle* toDelete, Rect* rect) {
  if (toDelete != nullptr) *toDelete = nullptr;
  if (rect != nullptr) *rect = Rect{0, 0, 0, 0};
  const Point at = CurveNodeIntPoint(node);
  NodeDrag drag{};
  drag.node = node;
  drag.nodePoint = at;
  drag.penWidth = penWidth;
  drag.kind = DragKind::kNode;
  CurveNodeHandle prev = (*node)->previous;
  const Rect own = Square(at);
  const Rect outSquare = TangentHandleRect(at, (*node)->outAngle, (*node)->outScale);
  const Rect inSquare = prev != nullptr ? TangentHandleRect(at, OppositeAngle((*prev)->inAngle), (*prev)->inScale)
                                        : Rect{0, 0, 0, 0};
  bool taken = false;
  if (PtInRect(p, &own)) {
    if (!ItemMayChange(item)) return 0;
    // An Option click without Command deletes nothing here: the node is handed back through
    // toDelete for the caller to remove. With Command also down, the node is dragged instead.
    if (option && !command) {
      if (toDelete != nullptr) *toDelete = node;
      return 1;
    }
    taken = true;
  } else if ((*node)->next != nullptr && PtInRect(p, &outSquare)) {
    if (!ItemMayChange(item)) return 0;
    drag.kind = DragKind::kOut;
    // With an arrival angle of 0.5 and a leaving angle of 0.2 the offset is 0.3; turning the
    // outgoing handle to 1.0 then sets the arrival angle to 1.3.
    if (prev != nullptr) drag.offset = (*prev)->inAngle - (*node)->outAngle;
    taken = true;
  } else if (prev != nullptr &&
             PtInRect(p, &inSquare)) {
    if (!ItemMayChange(item)) return 0;
    drag.kind = DragKind::kIn;
    drag.offset = (*node)->outAngle - (*prev)->inAngle;
    taken = true;
  }
  if (!taken) return 0;
  // Measured before tracking, since the drag changes the node itself and the old extent could not
  // be recovered afterwards.
  const Rect before = CurveNodeEditArea(node, penWidth);
  PenState saved;
  GetPenState(&saved);
  PenMode(patXor);
  PenPat(&qd.black);
  /* The last feedback stays drawn: the area is invalidated below and
     redrawn by the next update. */
  const Point final =
      nbitemview::TrackDragItem(view, p, EraseDrag, MoveDrag, ConstrainDrag, false, nullptr, &drag, &drag, nullptr);
  SetPenState(&saved);
  // If the drag ends where it began, nothing is invalidated and rect stays empty. Otherwise the
  // old and new extents are joined, so the update clears the former drawing as well as the
  // feedback.
  if (final.h != p.h || final.v != p.v) {
    Rect area = before;
    GrowBy(&area, CurveNodeEditArea(node, penWidth));
    InvalRect(&area);
    if (rect != nullptr) *rect = area;
  }
  return 1;
}
