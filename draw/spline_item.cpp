/*
** TSpline (class 94): a smooth curve through points the user places one by
** one with the spline tool, open or closed, framed with the shape's pen and
** filled when the shape has a fill. Its shape is a SplineCurve; moving and
** resizing show the whole curve as it goes and map the curve with the
** bounds, and the stored block after the shape's is the curve's block
** (draw/spline_store.cpp).
**
** Creation runs legs: each click fixes the moving node and adds the next;
** a double click ends an open spline, a click within 3 pixels of the first
** point a closed one, and the moving node is then removed, so the spline
** keeps exactly the points clicked.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "rgb_colors.h"
#include "om_changes.h"
#include "platform/events/events.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/system/clock.h"
#include "view_items_gdi.h"
#include "view_text.h"
#include "window_transactions.h"

namespace {

// Answers the messages sent to a spline item: TSpline picks a handler by message code, and what
// has no case goes to the inherited behaviour. The item's record holds the curve handle and the
// arrowheads and owns the curve, so cloning copies it, disposing frees it, and loading or setting
// points builds a new curve before the old one goes. The curve is the source of the geometry:
// handlers that alter it have bounds and extent worked out from it again by ComputeExtent.
// Clicking builds a curve node by node, and Reshape edits the nodes later.
constexpr UInt32 kRubberWaitTicks = 1;

using namespace nbshape;

constexpr UInt16 kSplineMask = kStyleFillColor | kStyleFillPattern;
constexpr UInt16 kStylePenWidth = 0x0080;
constexpr UInt16 kStyleArrowheads = 0x0100;
constexpr UInt32 kSuspendResume = 1;
constexpr SInt16 kCurveBegin = 163;
constexpr SInt16 kCurveEnd = 161;

// The pointer leads into a relocatable block, so it is good only until something moves memory.
// Handlers therefore fetch it again after such calls or work from a copy of the record.
SplineRecord* SplineOf(Handle h) { return nbdraw::RecordAs<SplineRecord>(h); }

bool InReshapeMode(const SplineRecord& s) {
  return nbitemview::ViewGetSingleSelectionMode(nbitemview::GetViewPtrFromId(s.shape.item.view)) != 0;
}

/* ---- Lifecycle and stored block ---- */

void ClearSpline(Handle data) {
  // The curve field is overwritten without disposing of anything, so this suits only a record that
  // owns no curve yet.
  SplineRecord* r = SplineOf(data);
  r->arrowheads = 0;
  r->curve = nullptr;
}

// HandToHand copies the record's bytes alone, which leaves the copy pointing at the original's
// curve. The curve is then copied as well, or both items would dispose of the same one.
OMStatus Clone(OMCloneMessage& m) {
  SplineRecord* r = SplineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  Handle copy = m.header.data;
  if (HandToHand(&copy) != noErr) return kOMNotHandled;
  SplineCurveHandle curve = SplineOf(m.header.data)->curve;
  SplineCurveHandle curveCopy = nullptr;
  if (curve != nullptr && (curveCopy = CopyCurve(curve)) == nullptr) {
    // Only the record's block is freed here: the curve handle inside it still belongs to the
    // original.
    DisposeHandle(copy);
    return kOMNotHandled;
  }
  SplineOf(copy)->curve = curveCopy;
  m.newData = copy;
  return kOMDone;
}

OMStatus Dispose(OMMessage* message) {
  if (SplineRecord* r = SplineOf(message->data)) {
    if (OMObjectIsReallyHere(r->shape.item.view)) {
      // The extent is brought up to date while the curve still exists, so that the area
      // invalidated is the one the spline covers. The record is fetched again after the call.
      ViewItemEnsureExtent(message->target, &r->shape.item);
      r = SplineOf(message->data);
      nbitemview::ViewInvalRect(nbitemview::GetViewPtrFromId(r->shape.item.view), &r->shape.item.extent);
    }
    r = SplineOf(message->data);
    DisposeCurveSegments(r->curve);
    // The field is cleared before the message is passed on, so the inherited handling never meets
    // a handle to a freed curve.
    r->curve = nullptr;
  }
  return OMInheritMessage(message);
}

// SplineBlockWrite builds the complete block in memory, and it then goes out in two parts, header
// and nodes. With 3 nodes the block is 20 + 3 * 24 = 92 bytes, so rest is 72.
OMStatus Flatten(FlattenMessage& m) {
  SplineRecord* r = SplineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  Handle block = nullptr;
  const OSErr made = SplineBlockWrite(r->curve, r->arrowheads, &block);
  if (made != noErr) return made;
  const ObjectID stream = m.stream;
  const UInt32 rest = UInt32(GetHandleSize(block)) - UInt32(kSplineBlockHeaderSize);
  // The block stays locked because both callbacks read through *block while stream calls are under
  // way.
  HLock(block);
  // The copy starts at byte 4, so the tag in the first four bytes is not filled in by this
  // callback.
  const OMStatus status = WriteBlock(
      m, kSplineBlockHeaderSize, [&](UInt8* b) { std::memcpy(b + 4, *block + 4, kSplineBlockHeaderSize - 4); },
      [&] { return rest == 0 ? OMStatus(kOMDone) : DataStreamWrite(stream, *block + kSplineBlockHeaderSize, rest); });
  DisposeHandle(block);
  return status;
}

OMStatus Unflatten(UnflattenMessage& m) {
  const ObjectID stream = m.stream;
  return ReadBlock(m, sizeof(SplineRecord), kSplineBlockHeaderSize, [stream](Handle data, const UInt8* b) {
    const SInt16 n = nble::GetI16(b + 18);
    if (n < 0) return OMStatus(kOMTableDamaged);
    const UInt32 rest = UInt32(n) * kSplineNodeRecordSize;
    SInt32 at = 0, length = 0;
    // The node count is held against what the stream still has before memory is reserved for it. A
    // count of 3 needs 72 bytes; at position 150 of a 200-byte stream only 50 remain, so the block
    // is refused. Testing length < at first keeps the subtraction from going negative.
    if (ReturnStreamPosition(stream, &at) != kOMDone || ReturnStreamLength(stream, &length) != kOMDone || at < 0 ||
        length < at || rest > UInt32(length - at))
      return OMStatus(kOMTableDamaged);
    // Header and nodes are joined again because SplineBlockRead expects one continuous block.
    std::vector<UInt8> bytes(b, b + kSplineBlockHeaderSize);
    bytes.resize(kSplineBlockHeaderSize + rest);
    if (rest > 0) {
      const OMStatus status = DataStreamRead(stream, bytes.data() + kSplineBlockHeaderSize, rest);
      if (status != kOMDone) return status;
    }
    SplineCurveHandle curve = nullptr;
    UInt32 arrowheads = 0;
    // The pen width is not part of the curve's block and comes from the shape's style, which must
    // be in place by now. Arrowheads go to a local variable, since a pointer into the record could
    // go stale during the call.
    const OSErr read = SplineBlockRead(bytes.data(), Size(bytes.size()), RoundedWidth(SplineOf(data)->shape.style),
                                       &arrowheads, &curve, nullptr);
    if (read != noErr) return OMStatus(read);
    SplineRecord* r = SplineOf(data);
    // The old curve is given up only once the new one has been read whole, so a failed read leaves
    // the record as it was.
    DisposeCurveSegments(r->curve);
    r->curve = curve;
    r->arrowheads = arrowheads;
    return OMStatus(kOMDone);
  });
}

/* ---- Points, style, drawing ---- */

OMStatus SetPoints(ItemHandleMessage& m) {
  if (m.handle == nullptr || SplineOf(m.header.data) == nullptr) return kOMUsageError;
  OMStatus status = OMImChanging(m.header.target, kChangeKindPlace);
  if (status != kOMDone) return status;
  SplineCurveHandle curve = NewCurve(1);
  if (curve == nullptr) return memFullErr;
  // A Point takes 4 bytes and the division drops a remainder: a handle of 14 bytes gives 3 points.
  const Size n = GetHandleSize(m.handle) / Size(sizeof(Point));
  for (Size i = 0; i < n; ++i) {
    // The point is copied out and the handle dereferenced anew on each pass, because appending a
    // node can move memory.
    const Point p = reinterpret_cast<const Point*>(*m.handle)[i];
    CurveAppendPoint(curve, p.h, p.v);
  }
  SplineRecord* r = SplineOf(m.header.data);
  DisposeCurveSegments(r->curve);
  r->curve = curve;
  OMSendSimpleMsg(m.header.target, kItemComputeExtent);
  return kOMDone;
}

OMStatus GetStyle(ItemStyleMessage& m) {
  SplineRecord* r = SplineOf(m.header.data);
  const UInt32 heads = r == nullptr ? 0 : r->arrowheads;
  return AnswerStyleBits(m, kSplineMask, &heads);
}

// The inherited handler stores the style first; what follows concerns only the pen width and
// arrowheads, which the spline keeps for itself too. A style with neither bit present ends here.
OMStatus SetStyle(ItemStyleMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || m.style == nullptr) return status;
  const UInt16 present = m.style->present;
  if ((present & (kStylePenWidth | kStyleArrowheads)) == 0) return kOMDone;
  if (OMImChanging(m.header.target, kChangeKindEdit) != kOMDone) return kOMDone;
  SplineRecord* r = SplineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  if ((present & kStylePenWidth) != 0 && r->curve != nullptr) {
    (*r->curve)->penWidth = FixRound(m.style->penWidth);
    // The curve holds its own rounded pen width beside the style's, so its nodes are invalidated
    // once the new width is in.
    CurveForEachNode(r->curve, [](CurveNodeHandle n, void*) { CurveNodeInvalidate(n, 0); }, nullptr);
  }
  if ((present & kStyleArrowheads) != 0) r->arrowheads = m.style->lineEnds;
  RecomputeAndInval(m.header.target);
  return kOMDone;
}

OMStatus Draw(OMMessage* message) {
  SplineRecord* r = SplineOf(message->data);
  if (r == nullptr) return nilHandleErr;
  // A copy of the record is used from here on, as the drawing calls below may move the original.
  const SplineRecord s = *r;
  if (s.curve == nullptr) return kOMDone;
  // The region stays null without a fill or when none could be made, and then only the line is
  // drawn.
  RgnHandle region = s.shape.style.shFill != 0 ? CurveRegion(s.curve) : nullptr;
  UsePen(s.shape.style);
  const SInt16 p = PenPixels(s.shape.style);
  PenSize(p, p);
  if (region != nullptr) {
    SetForeRGB(&s.shape.style.fillColor);
    GdiFillRgnWithPattern(&s.shape.style.fillColor, s.shape.style.shFill, region);
    DisposeRgn(region);
    // Filling changed the foreground colour, so the pen's colour is put back before the curve is
    // drawn over the fill.
    SetForeRGB(&s.shape.style.penColor);
  }
  PicComment(kCurveBegin, 0, nullptr);
  DrawCurve(s.curve, 0);
  PicComment(kCurveEnd, 0, nullptr);
  return kOMDone;
}

// Derives both rectangles from the curve. With a 1-pixel pen m is ((1 + 4) >> 1) + 1 = 3, so a
// curve reaching from 10 to 50 across gets an extent from 7 to 54, the right side being 50 + 3 +
// 1, and bounds from 11 to 49. A curve without nodes leaves the rectangles and extentValid
// untouched.
OMStatus ComputeExtent(OMMessage* message) {
  SplineRecord* r = SplineOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const SInt16 p = PenPixels(r->shape.style);
  const SInt16 m = SInt16(((p + 4) >> 1) + 1);
  if (r->curve == nullptr || (*r->curve)->first == nullptr) return kOMDone;
  const SplineRecord s = *r;
  Rect bounds = CurveBounds(s.curve);
  Rect extent = bounds;
  InsetRect(&extent, SInt16(-m), SInt16(-m));
  InsetRect(&bounds, p, p);
  CurveNodeHandle current = (*s.curve)->current;
  // Tangent handles can stick out beyond the curve, so while they may show they are added to the
  // extent.
  if (InReshapeMode(s) && current != nullptr) {
    const Point c = CurveNodeIntPoint(current);
    if ((*current)->next != nullptr) {
      const Rect h = TangentHandleRect(c, (*current)->outAngle, (*current)->outScale);
      UnionRect(&extent, &h, &extent);
    }
    // The angle at which a segment arrives is kept in the node where it starts, so the incoming
    // handle is found through the previous node and turned round to point back along the segment.
    if (CurveNodeHandle prev = (*current)->previous) {
      const Rect h = TangentHandleRect(c, OppositeAngle((*prev)->inAngle), (*prev)->inScale);
      UnionRect(&extent, &h, &extent);
    }
  }
  extent.right = SInt16(extent.right + p);
  extent.bottom = SInt16(extent.bottom + p);
  r = SplineOf(message->data);
  r->shape.item.bounds = bounds;
  r->shape.item.extent = extent;
  r->shape.item.extentValid = 1;
  return kOMDone;
}

// In patXor mode, painting the same pixels twice restores them, so marks can be removed by drawing
// them again. DrawHandles sets only the pattern in reshape mode and leaves the mode to this
// message.
OMStatus PreparePen(OMMessage*) {
  PenPat(&qd.black);
  PenMode(patXor);
  return kOMDone;
}

OMStatus DrawHandles(OMMessage* message) {
  SplineRecord* r = SplineOf(message->data);
  if (r == nullptr) return nilHandleErr;
  if (!InReshapeMode(*r) || r->curve == nullptr) return OMInheritMessage(message);
  const SplineRecord s = *r;
  PenPat((s.shape.item.flags & kItemLocked) != 0 ? &qd.gray : &qd.black);
  PaintCurveNodeMarks(s.curve, (*s.curve)->current);
  if ((*s.curve)->current != nullptr) DrawCurveNodeHandles((*s.curve)->current);
  return kOMDone;
}

// Tests from the most specific target to the least: tangent handles and nodes in reshape mode,
// then the shape's own handles, then the curve. A node lying under a shape handle is thus reported
// through the curve first.
OMStatus Hit(ItemPointMessage& m) {
  m.value = kHitNothing;
  SplineRecord* r = SplineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const SplineRecord s = *r;
  if (ItemVisible(m.header.target) && InReshapeMode(s) && s.curve != nullptr) {
    CurveNodeHandle current = (*s.curve)->current;
    RgnHandle handles = current != nullptr ? CurveNodeHandlesRgn(current) : nullptr;
    const bool onHandles = handles != nullptr && PtInRgn(m.point, handles);
    if (handles != nullptr) DisposeRgn(handles);
    if (onHandles || CurveFindNodeAt(s.curve, m.point) != nullptr) {
      m.value = kHitHandle;
      return kOMDone;
    }
  }
  if (ShapeHitHandle(s.shape.item.bounds, m.point)) {
    m.value = kHitHandle;
    return kOMDone;
  }
  Rect within = s.shape.item.bounds;
  // A negative inset enlarges the rectangle. This cheap test spares CurveHit for points well away
  // from the bounds.
  InsetRect(&within, SInt16(-(kNearTolerance + 1)), SInt16(-(kNearTolerance + 1)));
  if (s.curve != nullptr && PtInRect(m.point, &within) && CurveHit(s.curve, m.point, s.shape.style.shFill != 0))
    m.value = kHitInside;
  return kOMDone;
}

// The inherited handler runs first; then kinds 0 and 4 map the curve's nodes from source to
// destination. Kind 3 leaves the nodes alone and still answers done, while other kinds answer not
// handled. In each of these cases the extent is recomputed, so the bounds end up following the
// curve.
OMStatus ApplyMapping(ItemMappingMessage& m) {
  const SInt32 kind = m.mapping.kind;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  SplineRecord* r = SplineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  if ((kind == 0 || kind == 4) && r->curve != nullptr) {
    MapCurve(r->curve, &m.mapping.source, &m.mapping.destination);
  } else if (kind != 3 && kind != 0 && kind != 4) {
    RecomputeAndInval(m.header.target);
    return kOMNotHandled;
  }
  RecomputeAndInval(m.header.target);
  return kOMDone;
}

/* 579 and 581: the whole curve follows the mouse; a curve that cannot
   be made into a polygon shows the bounds as every shape does. */
OMStatus TrackWholeCurve(OMMessage* message, bool resize) {
  SplineRecord* r = SplineOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const SplineRecord spline = *r;
  // The polygon belongs to this function and is killed after tracking. The curve itself is not
  // altered here.
  PolyHandle outline = spline.curve != nullptr ? CurveToPolygon(spline.curve) : nullptr;
  if (outline == nullptr) return OMInheritMessage(message);
  ItemClickMessage& m = OMArgs<ItemClickMessage>(message);
  if (resize) {
    ResizeOutline(m, outline, false, spline.shape);
  } else {
    DragOutline(m, outline, false, spline.shape);
  }
  KillPoly(outline);
  return kOMDone;
}

/* ---- Reshaping ---- */

constexpr SInt16 kReshapeName = 10;

// Must run before a node is deleted or the curve rebuilt, as current could otherwise refer to a
// node that is gone. The handles are invalidated while the node is still known.
void ClearCurrentNode(SplineCurveHandle curve) {
  CurveNodeHandle current = (*curve)->current;
  if (current == nullptr) return;
  InvalCurveNodeHandles(current);
  (*curve)->current = nullptr;
}

void SelectNodeAt(SplineCurveHandle curve, Point p) {
  CurveNodeHandle node = CurveFindNodeAt(curve, p);
  // A click that finds no node keeps the current one. Reshape depends on this, since the click may
  // be on a tangent handle of that node.
  if (node == nullptr || node == (*curve)->current) return;
  if (CurveNodeHandle old = (*curve)->current) {
    InvalCurveNodeHandles(old);
    InvalCurveSegment(old, (*curve)->penWidth);
    if ((*old)->previous != nullptr) InvalCurveSegment((*old)->previous, (*curve)->penWidth);
  }
  InvalCurveNodeHandles(node);
  (*curve)->current = node;
}

// Option with command toggles closing at the point, and option alone inserts a node. If neither
// takes effect, the click can still track the current node or its handles, and failing that it
// goes to the inherited handler.
OMStatus Reshape(ItemClickMessage& m) {
  SplineRecord* r = SplineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const SplineRecord s = *r;
  if (s.curve == nullptr) return OMInheritMessage(&m.header);
  const ObjectID item = m.header.target;
  const bool began = BeginNamedWindowTransaction(s.shape.item.view, kReshapeName) == kOMDone;
  SplineCurveHandle curve = s.curve;
  const Point p = m.point;
  SelectNodeAt(curve, p);
  bool finished = false;
  Rect area;
  if (m.optionKey && m.commandKey) {
    if (CurveToggleClosedAt(item, curve, p, &area)) {
      ClearCurrentNode(curve);
      finished = true;
    }
  } else if (m.optionKey) {
    CurveNodeHandle made = nullptr;
    if (CurveInsertPointAt(item, curve, p, &made, &area) && made != nullptr) {
      ClearCurrentNode(curve);
      finished = true;
    }
  }
  CurveNodeHandle current = (*curve)->current;
  if (!finished && current != nullptr && CurveNodeHandleHit(current, p)) {
    CurveNodeHandle toDelete = nullptr;
    CurveNodeTrack(item, nbitemview::GetViewPtrFromId(s.shape.item.view), current, p, m.commandKey, m.optionKey,
                   PenPixels(s.shape.style), &toDelete, &area);
    // A spline keeps at least two nodes: one of 3 may lose a node, one of 2 may not. The current
    // node is cleared first because it may be the one deleted.
    if (toDelete != nullptr && CurveCountNodes(curve) > 2) {
      ClearCurrentNode(curve);
      CurveDeleteNode(curve, toDelete, &area);
    }
    finished = true;
  }
  if (!finished) {
    // Nothing was changed, so the transaction is closed and its undo forgotten before the
    // inherited handler takes the click; otherwise an empty undo step would remain.
    if (began) {
      EndWindowTransaction(s.shape.item.view);
      ForgetWindowUndo(s.shape.item.view);
    }
    return OMInheritMessage(&m.header);
  }
  // The extent is recomputed inside the transaction, before it ends.
  OMSendSimpleMsg(item, kItemComputeExtent);
  m.changed = 0;
  if (began) EndWindowTransaction(s.shape.item.view);
  return kOMDone;
}

/* ---- Creation by clicking ---- */

OMStatus CreateByClicking(ItemPointMessage& m) {
  SplineRecord* r = SplineOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Point start = m.point;
  r->shape.item.bounds = Rect{start.v, start.h, start.v, start.h};
  ViewRecord* view = nbitemview::GetViewPtrFromId(r->shape.item.view);
  const SInt16 width = view == nullptr ? SInt16(1) : FixRound(view->penWidth);
  SplineCurveHandle curve = NewCurve(width);
  if (curve == nullptr) return kOMDone;
  r = SplineOf(m.header.data);
  r->curve = curve;
  const ShapeStyle style = r->shape.style;
  // This first node stays fixed. Each leg then appends a moving node at the last click, so the
  // curve has two nodes during the first leg.
  CurveAppendPoint(curve, start.h, start.v);
  PenState saved;
  GetPenState(&saved);
  Point anchor = start, previousClick = start;
  UInt32 previousTime = 0;
  bool first = true, done = false, resend = false;
  EventRecord suspend{};
  while (!done) {
    PenMode(patXor);
    PenPat(&qd.black);
    CurveAppendPoint(curve, anchor.h, anchor.v);
    DrawCurveTail(curve);
    // Starting one pixel off the anchor makes a mouse resting exactly there count as moved on the
    // first look.
    Point lastMouse = {anchor.v, SInt16(anchor.h + 1)};
    EventRecord event{};
    for (;;) {
      /* A tick's wait between looks at the mouse: the rubber band follows
         it as closely, without keeping a processor busy. */
      const bool got = WaitNextEvent(mDownMask | osMask, &event, kRubberWaitTicks, nullptr);
      // A suspend or resume event ends creation as a finishing click would. It is kept and posted
      // again at the end, when the item is in order.
      if (got && event.what == osEvt && (event.message >> 24) == kSuspendResume) {
        suspend = event;
        resend = true;
        done = true;
        break;
      }
      Point mouse;
      GetMouse(&mouse);
      if (got) mouse = event.where, GlobalToLocal(&mouse);
      if (got && (event.modifiers & shiftKey) != 0) mouse = ConstrainPoint(mouse, anchor);
      const bool option = got && (event.modifiers & optionKey) != 0;
      // The count includes the moving node, so closing needs at least two fixed points.
      const bool near = PointsNear3(mouse, start) && CurveCountNodes(curve) > 2;
      const bool closed = (*curve)->closed != 0;
      // Tells whether the closed state must flip. Without option, an open curve near the start
      // gives near && !closed, so it closes; once the mouse leaves, closed && !near differs from
      // option, so it opens again. Staying near while closed changes nothing.
      const bool change = option != (closed && !near) || (near && !closed);
      const bool moved = mouse.h != lastMouse.h || mouse.v != lastMouse.v;
      if (moved || change) {
        // The tail is drawn in xor mode, so this erases it. It must happen before the node moves
        // or the curve closes, or the old pixels could not be matched.
        DrawCurveTail(curve);
        if (moved) {
          CurveMoveLastNode(curve, mouse.h, mouse.v);
          lastMouse = mouse;
        }
        if (change) {
          /* Beyond three nodes the first segment is no part of the tail,
             yet closing reshapes it. */
          const bool beyondTail = CurveCountNodes(curve) > 3;
          if (option && beyondTail) DrawCurveFirstSegment(curve);
          CurveSetClosed(curve, option || near, 1);
          if (!option && beyondTail) DrawCurveFirstSegment(curve);
        }
        DrawCurveTail(curve);
      }
      // Tested only after the moving node has taken the event's position, so the leg ends exactly
      // where the click fell.
      if (got && event.what == mouseDown) break;
    }
    // The xor tail is erased before the pen changes; then the segment that has settled is drawn
    // with the shape's real pen.
    DrawCurveTail(curve);
    SetPenState(&saved);
    UsePen(style);
    DrawCurveSettledSegment(curve);
    if (done) break;
    const Point at = lastMouse;
    // The first click of the loop has no earlier time to compare with, so it never counts as a
    // double click.
    const bool doubleClick = !first && IsDoubleClickAt(event.when, previousTime, at, previousClick);
    const bool closing = (*curve)->closed != 0;
    first = false;
    previousTime = event.when;
    previousClick = at;
    anchor = at;
    if (doubleClick || closing) done = true;
  }
  // Clicks at A and B with a second quick one at B leave A, B and the moving node, and removing
  // that leaves A and B. After a closing click or a suspend the moving node is equally surplus.
  CurveRemoveLastNode(curve);
  SetPenState(&saved);
  r = SplineOf(m.header.data);
  r->shape.item.flags = kItemPlacedByUser | kItemMadeByUser;
  RecomputeAndInval(m.header.target);
  if (resend) PostEvent(suspend.what, suspend.message);
  return kOMDone;
}

}  // namespace

// OMArgs views the message as the type named in each case, so that type must match what is sent
// with the code. The class-level messages are answered here without being inherited.
extern "C" OMStatus TSpline(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMValidate:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(SplineRecord), ClearSpline);
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    // Despite the code's name, creation goes click by click and returns only when the spline is
    // finished.
    case kItemCreateByDrag: return CreateByClicking(OMArgs<ItemPointMessage>(message));
    case kItemSetContent: return SetPoints(OMArgs<ItemHandleMessage>(message));
    case kItemHitTest: return Hit(OMArgs<ItemPointMessage>(message));
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw: return Draw(message);
    case kItemDrawHandles: return DrawHandles(message);
    // The three mapping messages share one handler, which goes by the mapping's kind rather than
    // the message code.
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return ApplyMapping(OMArgs<ItemMappingMessage>(message));
    case kItemComputeExtent: return ComputeExtent(message);
    case kItemPreparePen: return PreparePen(message);
    case kItemDrag: return TrackWholeCurve(message, false);
    case kItemResize: return TrackWholeCurve(message, true);
    case kItemReshape: return Reshape(OMArgs<ItemClickMessage>(message));
    default: return OMInheritMessage(message);
  }
}
