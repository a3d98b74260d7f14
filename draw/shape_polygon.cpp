/*
** TPolygon (class 92): a polyline or closed polygon through a list of
** vertices, made by clicking vertex after vertex, or by graphs through a
** point list (506). In the view's reshape mode its vertices are dragged,
** inserted and deleted, and it is opened at an edge or closed at an end.
** A smooth polygon brackets its drawing with the picture comments that let
** a picture reader draw a smooth curve through its points.
**
** The point list is stored field by field after the 18-byte block: the
** list's byte size, then its size word, bounding box and vertices. A
** stored list whose size word does not equal its byte size, whose size is
** not 10 + 4 per vertex, or which runs past the stream, is refused before
** anything is copied.
*/
#include <cstddef>
#include <vector>

#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "rgb_colors.h"
#include "om_changes.h"
#include "platform/events/events.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/system/clock.h"
#include "view_items_gdi.h"
#include "window_transactions.h"

namespace {

constexpr UInt32 kRubberWaitTicks = 1;

using namespace nbshape;

constexpr SInt32 kPolyHeaderSize = 10;
constexpr SInt32 kPointSize = 4;
// The list's size word is a signed 16-bit number. The largest size of the form 10 + 4n that fits
// is 32766, which gives 8189 vertices.
constexpr SInt32 kLargestPolySize = 32766;
constexpr UInt16 kPolyMask = kStyleFillColor | kStyleFillPattern;
constexpr SInt16 kVertexEditName = 10;
// These bits are combined into the first byte of the PolySmooth data; a filled, closed polygon
// gives 0x80 + 0x40 + 0x20 = 0xE0.
constexpr UInt8 kSmoothOn = 0x80;
constexpr UInt8 kSmoothFilled = 0x40;
constexpr UInt8 kSmoothClosed = 0x20;
// Compared with the top byte of an operating system event's message, which tells suspend and
// resume from mouse-moved events.
constexpr UInt32 kSuspendResume = 1;

PolygonRecord* PolyOf(Handle h) { return nbdraw::RecordAs<PolygonRecord>(h); }

// Returns a copy, so callers can change it or keep it while the record's own list moves or is
// replaced.
std::vector<Point> VerticesOf(PolyHandle poly) {
  std::vector<Point> v;
  const SInt32 n = PolygonPointCount(poly);
  for (SInt32 i = 0; i < n; ++i) v.push_back((*poly)->polyPoints[i]);
  return v;
}

/* Replaces the record's list by one of `v`; false when it cannot be made. */
bool StoreVertices(Handle data, const std::vector<Point>& v) {
  // The new list is made before the old one is killed, so a failure changes nothing. The record
  // pointer is fetched after the allocation, which can move memory. After success, a PolyHandle
  // taken from the record earlier is no longer valid.
  PolyHandle fresh = NewPolygonOf(v.data(), SInt32(v.size()));
  if (fresh == nullptr) return false;
  PolygonRecord* r = PolyOf(data);
  if (r->points != nullptr) KillPoly(r->points);
  r->points = fresh;
  return true;
}

/* ---- Lifecycle and stored block ---- */

void ClearPolygon(Handle data) {
  // The arrowheads are not set here; Attach takes them from the view.
  PolygonRecord* r = PolyOf(data);
  r->closed = 0;
  r->smooth = 0;
  r->points = nullptr;
}

OMStatus Clone(OMCloneMessage& m) {
  PolygonRecord* r = PolyOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  Handle copy = m.header.data;
  if (HandToHand(&copy) != noErr) return kOMNotHandled;
  Handle points = reinterpret_cast<Handle>(PolyOf(m.header.data)->points);
  // The copied record still names the source's list. Without a list of its own, disposing of one
  // polygon would free the vertices of the other. If the list cannot be copied, only the record
  // copy is discarded.
  if (points != nullptr && HandToHand(&points) != noErr) {
    DisposeHandle(copy);
    return kOMNotHandled;
  }
  PolyOf(copy)->points = reinterpret_cast<PolyHandle>(points);
  m.newData = copy;
  return OMInheritMessage(&m.header);
}

OMStatus Dispose(OMMessage* message) {
  if (PolygonRecord* r = PolyOf(message->data)) {
    if (r->points != nullptr) KillPoly(r->points);
    r->points = nullptr;
  }
  return OMInheritMessage(message);
}

OMStatus WritePoints(ObjectID stream, PolyHandle poly) {
  const SInt32 n = PolygonPointCount(poly);
  // A missing list and an empty one are both stored as a lone zero size, which ReadPoints turns
  // back into a null list.
  if (poly == nullptr || n == 0) return WriteU32ToStream(stream, 0);
  // A triangle takes 10 + 4 * 3 = 22 bytes, so 26 are written with the leading size. In each
  // vertex the vertical coordinate comes first, and ReadPoints relies on that order.
  const UInt32 size = UInt32(kPolyHeaderSize + kPointSize * n);
  std::vector<UInt8> bytes(4 + size);
  nble::PutU32(bytes.data(), size);
  UInt8* p = bytes.data() + 4;
  const Rect box = (*poly)->polyBBox;
  nble::PutI16(p, SInt16(size));
  nble::PutI16(p + 2, box.top);
  nble::PutI16(p + 4, box.left);
  nble::PutI16(p + 6, box.bottom);
  nble::PutI16(p + 8, box.right);
  for (SInt32 i = 0; i < n; ++i) {
    nble::PutI16(p + kPolyHeaderSize + kPointSize * i, (*poly)->polyPoints[i].v);
    nble::PutI16(p + kPolyHeaderSize + kPointSize * i + 2, (*poly)->polyPoints[i].h);
  }
  return DataStreamWrite(stream, bytes.data(), UInt32(bytes.size()));
}

OMStatus ReadPoints(ObjectID stream, PolyHandle* out) {
  *out = nullptr;
  UInt32 size = 0;
  OMStatus status = ReadU32FromStream(stream, &size);
  if (status != kOMDone || size == 0) return status;
  // A size of 22 leaves 12 bytes after the header, or three vertices. A size of 24 leaves 14,
  // which is no whole number of vertices, and is refused.
  if (size < UInt32(kPolyHeaderSize) || size > UInt32(kLargestPolySize) || (size - kPolyHeaderSize) % kPointSize != 0) {
    return kOMTableDamaged;
  }
  if (StreamCheckBytesLeft(stream, size) != kOMDone) return kOMTableDamaged;
  std::vector<UInt8> bytes(size);
  status = DataStreamRead(stream, bytes.data(), size);
  if (status != kOMDone) return status;
  // The size is stored twice, and both values must agree before the bytes are taken as vertices.
  if (nble::GetI16(bytes.data()) != SInt16(size)) return kOMTableDamaged;
  const SInt32 n = SInt32((size - kPolyHeaderSize) / kPointSize);
  std::vector<Point> v(static_cast<size_t>(n));
  for (SInt32 i = 0; i < n; ++i) {
    v[size_t(i)] = Point{nble::GetI16(bytes.data() + kPolyHeaderSize + kPointSize * i),
                         nble::GetI16(bytes.data() + kPolyHeaderSize + kPointSize * i + 2)};
  }
  // The list is built directly in a cleared handle and given to the caller only when complete. Its
  // box is taken as stored; ComputeExtent works it out again from the vertices.
  Handle h = NewHandleClear(Size(size));
  if (h == nullptr) return memFullErr;
  auto poly = reinterpret_cast<PolyHandle>(h);
  (*poly)->polySize = SInt16(size);
  (*poly)->polyBBox = Rect{nble::GetI16(bytes.data() + 2), nble::GetI16(bytes.data() + 4),
                           nble::GetI16(bytes.data() + 6), nble::GetI16(bytes.data() + 8)};
  for (SInt32 i = 0; i < n; ++i) (*poly)->polyPoints[i] = v[size_t(i)];
  *out = poly;
  return kOMDone;
}

OMStatus Flatten(FlattenMessage& m) {
  PolygonRecord* r = PolyOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  // The callbacks work from this copy, because a pointer into the record could go stale if memory
  // moves during the writing.
  const PolygonRecord p = *r;
  const ObjectID stream = m.stream;
  return WriteBlock(
      m, kPolygonBlockSize,
      [&](UInt8* b) {
        // Arrowheads lie at offset 4, closed at 8 and smooth at 9; Unflatten reads the same
        // offsets, so the two must change together.
        nble::PutU32(b + 4, p.arrowheads);
        b[8] = p.closed;
        b[9] = p.smooth;
      },
      [&] { return WritePoints(stream, p.points); });
}

OMStatus Unflatten(UnflattenMessage& m) {
  const ObjectID stream = m.stream;
  return ReadBlock(m, sizeof(PolygonRecord), kPolygonBlockSize, [stream](Handle data, const UInt8* b) {
    PolyHandle points = nullptr;
    // The vertices are read before any field is set, so damaged data leaves the polygon as it was.
    OMStatus status = ReadPoints(stream, &points);
    if (status != kOMDone) return status;
    PolygonRecord* r = PolyOf(data);
    if (r->points != nullptr) KillPoly(r->points);
    r->arrowheads = nble::GetU32(b + 4);
    r->closed = b[8];
    r->smooth = b[9];
    r->points = points;
    return kOMDone;
  });
}

OMStatus Attach(OMMessage* message) {
  // The inherited attach runs first, and the view is looked up from the record afterwards. A
  // polygon whose view is not found keeps the arrowheads it had.
  OMStatus status = OMInheritMessage(message);
  PolygonRecord* r = PolyOf(message->data);
  if (status != kOMDone || r == nullptr) return status;
  if (ViewRecord* view = nbitemview::GetViewPtrFromId(r->shape.item.view)) r->arrowheads = view->arrowheads;
  return kOMDone;
}

OMStatus SetVertices(ItemHandleMessage& m) {
  if (m.handle == nullptr || PolyOf(m.header.data) == nullptr) return kOMUsageError;
  OMStatus status = OMImChanging(m.header.target, kChangeKindPlace);
  if (status != kOMDone) return status;
  // The handle is a bare array of points without a header. Its size gives the count, and bytes
  // left over are ignored: 14 bytes make three vertices.
  const SInt32 n = SInt32(GetHandleSize(m.handle) / kPointSize);
  if (n > (kLargestPolySize - kPolyHeaderSize) / kPointSize) return kOMUsageError;
  // The points are copied out before StoreVertices allocates, since that could move the block
  // behind `*m.handle`. The polygon does not take over the handle.
  std::vector<Point> v(reinterpret_cast<Point*>(*m.handle), reinterpret_cast<Point*>(*m.handle) + n);
  if (!StoreVertices(m.header.data, v)) return memFullErr;
  OMSendSimpleMsg(m.header.target, kItemComputeExtent);
  return kOMDone;
}

OMStatus SetSmooth(OMMessage* message) {
  PolygonRecord* r = PolyOf(message->data);
  if (r == nullptr) return nilHandleErr;
  // This message only turns smoothing on. A polygon that is already smooth answers at once,
  // without announcing a change.
  if (r->smooth != 0) return kOMDone;
  OMStatus status = OMImChanging(message->target, kChangeKindEdit);
  if (status != kOMDone) return status;
  PolyOf(message->data)->smooth = 1;
  return kOMDone;
}

/* ---- Drawing and style ---- */

OMStatus Draw(OMMessage* message) {
  PolygonRecord* r = PolyOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const PolygonRecord poly = *r;
  if (poly.points == nullptr) return kOMDone;
  const ShapeStyle& s = poly.shape.style;
  const SInt16 p = PenPixels(s);
  UsePen(s);
  // A QuickDraw pen hangs below and to the right of its point, so the outline is moved up and left
  // by half the pen to centre the line; a pen of 5 moves it by 2.
  const SInt16 k = SInt16(p / 2);
  // This shifts the polygon's own vertices, not a copy. Each path from here on must reach the
  // opposite OffsetPoly below, or the shape would creep with every drawing.
  OffsetPoly(poly.points, SInt16(-k), SInt16(-k));
  PenSize(p, p);
  Handle smoothing = nullptr;
  if (poly.smooth != 0) {
    PicComment(PolyBegin, 0, nullptr);
    if (poly.closed != 0) PicComment(PolyClose, 0, nullptr);
    // Only the first of the four bytes is set; the others stay zero from NewHandleClear. If there
    // is no memory for it, the comment is left out and drawing continues.
    smoothing = NewHandleClear(4);
    if (smoothing != nullptr) {
      **smoothing = char(kSmoothOn | (s.shFill != 0 ? kSmoothFilled : 0) | (poly.closed != 0 ? kSmoothClosed : 0));
      PicComment(PolySmooth, 4, smoothing);
    }
    RgnHandle clip = NewRgn();
    if (clip != nullptr) {
      GetClip(clip);
      // With an empty clip the outline leaves no mark on the port, but a picture being recorded
      // still receives its lines for the smooth curve. The saved clip is put back directly
      // afterwards.
      const Rect nothing{0, 0, 0, 0};
      ClipRect(&nothing);
      FramePolygonPoints(poly.points, poly.closed != 0);
      SetClip(clip);
      DisposeRgn(clip);
    }
  }
  if (s.shFill != 0) {
    SetForeRGB(&s.fillColor);
    GdiFillPolyWithPattern(&s.fillColor, s.shFill, poly.points);
    // The fill has changed the foreground colour, and the frame drawn below needs the pen's colour
    // again.
    SetForeRGB(&s.penColor);
  }
  // Tells a reader that has drawn the curve to pass over the straight outline that follows; a
  // reader that ignores picture comments draws that outline instead.
  if (poly.smooth != 0) PicComment(PolyIgnore, 0, nullptr);
  if (p > 0) FramePolygonPoints(poly.points, poly.closed != 0);
  OffsetPoly(poly.points, k, k);
  if (poly.smooth != 0) {
    PicComment(PolyEnd, 0, nullptr);
    if (smoothing != nullptr) DisposeHandle(smoothing);
  }
  return kOMDone;
}

OMStatus GetStyle(ItemStyleMessage& m) {
  PolygonRecord* r = PolyOf(m.header.data);
  // A missing record does not stop the answer; it reports no arrowheads.
  const UInt32 heads = r == nullptr ? 0 : r->arrowheads;
  return AnswerStyleBits(m, kPolyMask, &heads);
}

// The shared TakeArrowheads finds the field by its offset, so this must keep naming the polygon's
// own arrowheads member.
OMStatus SetStyle(ItemStyleMessage& m) { return TakeArrowheads(m, offsetof(PolygonRecord, arrowheads), true); }

OMStatus ComputeExtent(OMMessage* message) {
  PolygonRecord* r = PolyOf(message->data);
  if (r == nullptr) return nilHandleErr;
  // Without vertices there is no box to take, so the bounds and extent stay as they are.
  if (r->points == nullptr || PolygonPointCount(r->points) == 0) return kOMDone;
  PolygonRecomputeBox(r->points);
  const Rect box = (*r->points)->polyBBox;
  const SInt16 p = PenPixels(r->shape.style);
  // With a pen of 3 the margin is (3 + 4) / 2 + 1 = 4. A box of 10, 10, 50, 60 gives an extent of
  // 6, 6, 57, 67, since the bottom and right also gain the pen's width.
  const SInt16 grow = SInt16((p + 4) / 2 + 1);
  Rect extent = box;
  InsetRect(&extent, SInt16(-grow), SInt16(-grow));
  extent.right = SInt16(extent.right + p);
  extent.bottom = SInt16(extent.bottom + p);
  r->shape.item.bounds = box;
  r->shape.item.extent = extent;
  r->shape.item.extentValid = 1;
  return kOMDone;
}

OMStatus PreparePen(OMMessage*) {
  PenPat(&qd.black);
  PenMode(patXor);
  return kOMDone;
}

bool InReshapeMode(const PolygonRecord& p) {
  return nbitemview::ViewGetSingleSelectionMode(nbitemview::GetViewPtrFromId(p.shape.item.view)) != 0;
}

OMStatus DrawHandles(OMMessage* message) {
  PolygonRecord* r = PolyOf(message->data);
  if (r == nullptr) return nilHandleErr;
  // Outside reshape mode the inherited handles are drawn. In it, each vertex gets its own square,
  // the same square VertexUnder tests, so what is seen is what can be hit.
  if (!InReshapeMode(*r)) return OMInheritMessage(message);
  PenPat((r->shape.item.flags & kItemLocked) != 0 ? &qd.gray : &qd.black);
  for (const Point& v : VerticesOf(r->points)) {
    const Rect square = ItemHandleSquare(v);
    PaintRect(&square);
  }
  return kOMDone;
}

/* ---- Hits ---- */

/* Even-odd rule, as the region an outline traces is filled. */
bool InsideOutline(const std::vector<Point>& v, Point p) {
  bool inside = false;
  const size_t n = v.size();
  // `j` trails `i` and starts at the last vertex, so the edge back to the first is counted even
  // for an open polygon. With no vertices the loop does not run.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    // An edge counts only when its ends lie on different sides of the point's height. A vertex
    // shared by two edges is therefore not counted twice, and a level edge never reaches the
    // division below.
    if ((v[i].v > p.v) != (v[j].v > p.v)) {
      // For an edge from h 0, v 0 to h 20, v 10 and a point at v 5, x is 10: a point at h 4 flips
      // the state, one at h 12 does not.
      const double x = v[i].h + double(p.v - v[i].v) * (v[j].h - v[i].h) / double(v[j].v - v[i].v);
      if (p.h < x) inside = !inside;
    }
  }
  return inside;
}

SInt32 VertexUnder(const std::vector<Point>& v, Point p) {
  // Where squares overlap, the vertex with the lowest index wins.
  for (size_t i = 0; i < v.size(); ++i) {
    const Rect square = ItemHandleSquare(v[i]);
    if (PtInRect(p, &square)) return SInt32(i);
  }
  return -1;
}

OMStatus Hit(ItemPointMessage& m) {
  m.value = kHitNothing;
  PolygonRecord* r = PolyOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const bool visible = ItemVisible(m.header.target);
  // Fetched again, because ItemVisible is called with the item's ID and may have let the record
  // move.
  r = PolyOf(m.header.data);
  const PolygonRecord poly = *r;
  if (poly.points == nullptr) return kOMDone;
  const std::vector<Point> v = VerticesOf(poly.points);
  if (visible) {
    // Handles are tested before the shape, and only on a visible item. In reshape mode they are
    // the vertices, otherwise the handles of the bounds.
    if (InReshapeMode(poly) ? VertexUnder(v, m.point) >= 0 : ShapeHitHandle(poly.shape.item.bounds, m.point)) {
      m.value = kHitHandle;
      return kOMDone;
    }
  }
  const SInt16 w = RoundedWidth(poly.shape.style);
  // A filled shape is hit anywhere inside, open or not, but needs at least three vertices to have
  // an inside. Otherwise the point must lie on the outline within the pen's width.
  if ((poly.shape.style.shFill != 0 && v.size() > 2 && InsideOutline(v, m.point)) ||
      PolygonHitTest(m.point, poly.points, poly.closed != 0, w) >= 0) {
    m.value = kHitInside;
  }
  return kOMDone;
}

/* ---- Mappings and tracking ---- */

OMStatus ApplyMapping(ItemMappingMessage& m) {
  const SInt32 kind = m.mapping.kind;
  // Other kinds are turned down before the inherited class sees them, so the bounds cannot change
  // without the vertices.
  if (kind != 0 && kind != 2 && kind != 4) return kOMNotHandled;
  PolygonRecord* r = PolyOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  r = PolyOf(m.header.data);
  // Kinds 0 and 4 move the vertices from the source rectangle to the destination. For kind 2 the
  // inherited class does all the mapping. The inherited call comes first, so its failure leaves
  // the vertices where they were.
  if ((kind == 0 || kind == 4) && m.changed != 0 && r->points != nullptr) {
    PolygonMapPoints(r->points, m.mapping.source, m.mapping.destination);
  }
  RecomputeAndInval(m.header.target);
  return kOMDone;
}

OMStatus Drag(ItemClickMessage& m) {
  PolygonRecord* r = PolyOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  // Tracking runs on a copy of the record and leaves the vertices unchanged. They move when the
  // answered mapping comes back to ApplyMapping.
  const PolygonRecord poly = *r;
  DragOutline(m, poly.points, poly.closed != 0, poly.shape);
  return kOMDone;
}

OMStatus Resize(ItemClickMessage& m) {
  PolygonRecord* r = PolyOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const PolygonRecord poly = *r;
  ResizeOutline(m, poly.points, poly.closed != 0, poly.shape);
  return kOMDone;
}

/* ---- Creation by clicking ---- */

struct Rubber {
  // The corners clicked so far. It must not be empty, since the band starts from the last one and
  // closes at the first.
  std::vector<Point> fixed;
  Point loose;
  // Whether the band on the screen includes the closing line. It must match what was drawn,
  // because the band is erased by drawing it again.
  bool closingShown;
};

// Drawn in XOR mode, so a second call with the same state removes the band. Change `loose` or
// `closingShown` only between an erasing call and a drawing one.
void DrawRubber(const Rubber& r) {
  const Point last = r.fixed.back();
  MoveTo(last.h, last.v);
  LineTo(r.loose.h, r.loose.v);
  if (r.closingShown) LineTo(r.fixed.front().h, r.fixed.front().v);
}

/* The view scrolls only while the pointer is off its visible part (in the
   band around the content). */
bool MayScroll(const ViewRecord* view, Point pointer) {
  return view != nullptr && !PtInRect(pointer, &view->visibleRect);
}

/* One scroll step toward the pointer; the view sets its port up again, so
   the band's pen and colour are put back. */
bool ScrollOneStep(ViewRecord* view, Point pointer) {
  PenState pen;
  GetPenState(&pen);
  RGBColor fore;
  GetForeColor(&fore);
  if (!nbitemview::ViewAutoScrollToward(view, pointer)) return false;
  SetPenState(&pen);
  RGBForeColor(&fore);
  return true;
}


OMStatus CreateByClicking(ItemPointMessage& m) {
  PolygonRecord* r = PolyOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  /* Every corner, the first one too, lies on the view's grid when the
     view snaps to it. */
  ViewRecord* view = nbitemview::GetViewPtrFromId(r->shape.item.view);
  Point click = m.point;
  nbitemview::ViewSnapPointToGrid(view, &click);
  r->shape.item.bounds = Rect{click.v, click.h, click.v, click.h};
  const PolygonRecord poly = *r;
  // Storing the single corner first means that a lack of memory is found before any drawing or
  // waiting begins.
  if (!StoreVertices(m.header.data, {click})) return kOMNotHandled;
  PenState saved;
  GetPenState(&saved);
  // A shape with a pen of 0 still gets a visible band.
  const SInt16 size = std::max<SInt16>(1, PenPixels(poly.shape.style));
  PenSize(size, size);
  SetForeRGB(&poly.shape.style.penColor);
  PenMode(patXor);
  PenPat(&qd.black);
  Rubber rubber{{click}, click, false};
  /* Double clicks compare event times, so the first click's time comes
     from the event clock too: it need not run with the tick count (a
     scripted display's clock moves only with its script). */
  EventRecord now{};
  EventAvail(0, &now);
  UInt32 previousTime = now.when;
  Point previous = click;
  bool done = false;
  bool resend = false;
  EventRecord suspend{};
  while (!done) {
    // Each round starts a band of no length at the newest corner and draws it, so the first erase
    // below has something to remove.
    rubber.loose = rubber.fixed.back();
    DrawRubber(rubber);
    EventRecord event{};
    for (;;) {
      /* A tick's wait between looks at the mouse: the rubber band follows
         it as closely, without keeping a processor busy. */
      const bool got = WaitNextEvent(mDownMask | osMask, &event, kRubberWaitTicks, nullptr);
      Point mouse;
      GetMouse(&mouse);
      // A click counts where it was made, not where the mouse has gone since. The event's position
      // is global and needs converting, while GetMouse already answers in local coordinates.
      if (got) mouse = event.where, GlobalToLocal(&mouse);
      // The unsnapped position is kept for the scroll test, since snapping could carry it across
      // the edge of the visible part.
      const Point pointer = mouse;
      nbitemview::ViewSnapPointToGrid(view, &mouse);
      mouse = ConstrainPoint(mouse, rubber.fixed.back());
      const UInt16 modifiers = got ? event.modifiers : 0;
      /* The band is taken away before the view scrolls and drawn again
         after, so no piece of it is left in what the scroll uncovers. */
      const bool mayScroll = !got && MayScroll(view, pointer);
      const bool closing = (modifiers & optionKey) != 0 || PointsNear3(mouse, rubber.fixed.front());
      if (mouse.h != rubber.loose.h || mouse.v != rubber.loose.v || closing != rubber.closingShown || mayScroll) {
        DrawRubber(rubber);
        if (mayScroll && ScrollOneStep(view, pointer)) {
          /* The pointer now lies elsewhere in the scrolled view. */
          GetMouse(&mouse);
          nbitemview::ViewSnapPointToGrid(view, &mouse);
          mouse = ConstrainPoint(mouse, rubber.fixed.back());
        }
        rubber.loose = mouse;
        // Worked out again, because scrolling may have changed which corner the pointer is near.
        rubber.closingShown = (modifiers & optionKey) != 0 || PointsNear3(mouse, rubber.fixed.front());
        DrawRubber(rubber);
      }
      if (got) break;
    }
    if (event.what == osEvt && (event.message >> 24) == kSuspendResume) {
      suspend = event;
      // Switching away ends the polygon with the corners placed so far. The event is posted again
      // once the item is complete, so that the program still receives it.
      resend = true;
      done = true;
      break;
    }
    if (event.what != mouseDown) continue;
    const Point at = rubber.loose;
    const bool doubleClick = IsDoubleClickAt(event.when, previousTime, at, previous);
    // At least two corners are required, or a second click close to the first would end the
    // polygon at one point.
    const bool nearFirst = rubber.fixed.size() > 1 && PointsNear3(at, rubber.fixed.front());
    previousTime = event.when;
    previous = at;
    if (doubleClick || nearFirst) {
      // The finishing click adds no corner. Clicks at A, B, C and then near A store A, B, C
      // closed; a double click at C stores the same three, left open unless Option is held or C
      // lies near A.
      DrawRubber(rubber);
      done = true;
    } else {
      // The band is not erased here, so its last line stays on the screen as the edge just fixed.
      rubber.fixed.push_back(at);
    }
  }
  SetPenState(&saved);
  if (!StoreVertices(m.header.data, rubber.fixed)) return memFullErr;
  r = PolyOf(m.header.data);
  r->closed = rubber.closingShown ? 1 : 0;
  r->shape.item.flags = kItemPlacedByUser | kItemMadeByUser;
  RecomputeAndInval(m.header.target);
  if (resend) PostEvent(suspend.what, suspend.message);
  return kOMDone;
}

/* ---- Vertex editing ---- */

Rect AreaAbout(const std::vector<Point>& v, SInt32 i, bool closed, SInt16 p) {
  const SInt32 n = SInt32(v.size());
  // Starts as an empty box at vertex `i`, which must be a valid index, and grows to include both
  // neighbours: changing one vertex alters only the two edges that meet there.
  Rect area{v[size_t(i)].v, v[size_t(i)].h, v[size_t(i)].v, v[size_t(i)].h};
  auto add = [&](SInt32 j) {
    if (j < 0 || j >= n) return;
    const Rect one{v[size_t(j)].v, v[size_t(j)].h, v[size_t(j)].v, v[size_t(j)].h};
    area.top = std::min(area.top, one.top), area.left = std::min(area.left, one.left);
    area.bottom = std::max(area.bottom, one.bottom), area.right = std::max(area.right, one.right);
  };
  // At the ends of a closed polygon the neighbour wraps round. For an open one -1 is passed, which
  // `add` ignores.
  add(i > 0 ? i - 1 : (closed ? n - 1 : -1));
  add(i + 1 < n ? i + 1 : (closed ? 0 : -1));
  const SInt16 k = SInt16(p / 2 + 1);
  InsetRect(&area, SInt16(-k), SInt16(-k));
  return area;
}

// Shared by EraseEdges and MoveVertex through their `arg`. The vertices are a working copy, so the
// polygon keeps its own list until Reshape stores the result.
struct VertexTrack {
  std::vector<Point> v;
  SInt32 index;
  bool closed;
  bool announced;
  // Set when the item does not allow the change; from then on the vertex stays put, and Reshape
  // stores nothing.
  bool refused;
  ObjectID item;
  SInt16 half;
};

void DrawEdgesOf(const VertexTrack& t) {
  const SInt32 n = SInt32(t.v.size());
  const Point at = t.v[size_t(t.index)];
  auto edge = [&](SInt32 j) {
    if (j < 0 || j >= n) return;
    // Shifted by half the pen, as Draw does, so that the XOR lines fall on the edges already on
    // the screen.
    MoveTo(SInt16(at.h - t.half), SInt16(at.v - t.half));
    LineTo(SInt16(t.v[size_t(j)].h - t.half), SInt16(t.v[size_t(j)].v - t.half));
  };
  edge(t.index > 0 ? t.index - 1 : (t.closed ? n - 1 : -1));
  edge(t.index + 1 < n ? t.index + 1 : (t.closed ? 0 : -1));
}

void EraseEdges(void* arg) { DrawEdgesOf(*static_cast<VertexTrack*>(arg)); }

void MoveVertex(Point p, void* arg) {
  auto* t = static_cast<VertexTrack*>(arg);
  // Permission is asked once, on the first step, and not again for each movement.
  if (!t->announced) {
    t->announced = true;
    t->refused = OMImChanging(t->item, kChangeKindEdit) != kOMDone;
    if (!t->refused) DrawEdgesOf(*t);
  }
  if (t->refused) return;
  t->v[size_t(t->index)] = p;
  DrawEdgesOf(*t);
}

OMStatus Reshape(ItemClickMessage& m) {
  PolygonRecord* r = PolyOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const PolygonRecord poly = *r;
  if (poly.points == nullptr) return OMInheritMessage(&m.header);
  const ObjectID view = poly.shape.item.view;
  ViewRecord* viewRecord = nbitemview::GetViewPtrFromId(view);
  // Groups the whole edit under one name. If nothing comes of the click, the transaction is ended
  // and its undo forgotten below.
  const bool transaction = BeginNamedWindowTransaction(view, kVertexEditName) == noErr;
  const SInt16 p = PenPixels(poly.shape.style);
  // An outline with a pen of 0 can still be hit within one pixel.
  const SInt16 tolerance = std::max<SInt16>(1, p);
  std::vector<Point> v = VerticesOf(poly.points);
  const bool closed = poly.closed != 0;
  const SInt32 vertex = VertexUnder(v, m.point);
  bool edited = false;
  Rect area{};
  // Tested last in each condition, so the item announces a change only when the click has found
  // something to edit.
  auto allowed = [&] { return OMImChanging(m.header.target, kChangeKindEdit) == kOMDone; };
  if (m.optionKey != 0 && m.commandKey != 0) {
    if (closed) {
      const SInt32 edge = PolygonHitTest(m.point, poly.points, true, tolerance);
      if (edge >= 0 && allowed()) {
        area = AreaAbout(v, edge, true, p);
        std::vector<Point> rotated;
        const SInt32 n = SInt32(v.size());
        // Opening at an edge puts the gap there: the list starts at the edge's end and finishes at
        // its start. For A, B, C, D opened at edge 1, between B and C, it becomes C, D, A, B.
        for (SInt32 i = 1; i <= n; ++i) rotated.push_back(v[size_t((edge + i) % n)]);
        if (StoreVertices(m.header.data, rotated)) {
          PolyOf(m.header.data)->closed = 0;
          edited = true;
        }
      }
    } else if ((vertex == 0 || vertex == SInt32(v.size()) - 1) && allowed()) {
      // The polygon is still open, but `true` is passed so that the area takes in the new closing
      // edge.
      area = AreaAbout(v, vertex, true, p);
      PolyOf(m.header.data)->closed = 1;
      edited = true;
    }
  } else if (m.optionKey != 0) {
    if (vertex >= 0) {
      // The last remaining vertex cannot be deleted. The area is taken before the erase, while the
      // index still names the vertex and its neighbours.
      if (v.size() > 1 && allowed()) {
        area = AreaAbout(v, vertex, closed, p);
        v.erase(v.begin() + vertex);
        edited = StoreVertices(m.header.data, v);
      }
    } else {
      const SInt32 edge = PolygonHitTest(m.point, poly.points, closed, tolerance);
      if (edge >= 0 && allowed()) {
        // The new vertex goes after the edge's start: a click on edge 1 inserts at index 2. On the
        // closing edge that is the end of the list.
        v.insert(v.begin() + edge + 1, m.point);
        area = AreaAbout(v, edge + 1, closed, p);
        edited = StoreVertices(m.header.data, v);
      }
    }
  }
  if (!edited && m.optionKey == 0 && vertex >= 0) {
    VertexTrack t{v, vertex, closed, false, false, m.header.target, SInt16(p / 2)};
    const nbitemview::TrackingPort port(viewRecord);
    PenState saved;
    GetPenState(&saved);
    PenMode(patXor);
    PenPat(&qd.black);
    // XOR painting takes the handle squares off the screen for the drag; the second loop puts them
    // back at the vertices that are finally in force.
    for (const Point& at : v) {
      const Rect square = ItemHandleSquare(at);
      PaintRect(&square);
    }
    PenSize(std::max<SInt16>(1, p), std::max<SInt16>(1, p));
    const Point last = nbitemview::TrackDragItem(viewRecord, m.point, EraseEdges, MoveVertex, ViewConstrainCallback, 0,
                                                 nullptr, &t, &t, nullptr);
    // Nothing is stored unless the vertex ended away from the click; a refused change or a return
    // to the start counts as no edit.
    if (t.announced && !t.refused && (last.h != m.point.h || last.v != m.point.v)) {
      area = AreaAbout(v, vertex, closed, p);
      const Rect after = AreaAbout(t.v, vertex, closed, p);
      // Both the old and the new position need redrawing, so the two areas are joined.
      UnionRect(&area, &after, &area);
      edited = StoreVertices(m.header.data, t.v);
    }
    PenPat(&qd.black);
    for (const Point& at : edited ? t.v : v) {
      const Rect square = ItemHandleSquare(at);
      PaintRect(&square);
    }
    SetPenState(&saved);
  }
  if (!edited) {
    // Ending the transaction alone would leave an empty step to undo, so it is forgotten as well.
    // The click then goes to the inherited class.
    if (transaction) {
      EndWindowTransaction(view);
      ForgetWindowUndo(view);
    }
    return OMInheritMessage(&m.header);
  }
  nbitemview::ViewInvalRect(viewRecord, &area);
  // Sent before the transaction ends, so the new bounds belong to the same step as the vertices.
  OMSendSimpleMsg(m.header.target, kItemComputeExtent);
  // The vertices are already stored, so no mapping is reported for the caller to apply.
  m.changed = 0;
  if (transaction) EndWindowTransaction(view);
  return kOMDone;
}

}  // namespace

extern "C" OMStatus TPolygon(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMValidate:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(PolygonRecord), ClearPolygon);
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kItemCreateByDrag: return CreateByClicking(OMArgs<ItemPointMessage>(message));
    case kItemAttach: return Attach(message);
    case kItemSetContent: return SetVertices(OMArgs<ItemHandleMessage>(message));
    case kItemHitTest: return Hit(OMArgs<ItemPointMessage>(message));
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw: return Draw(message);
    case kItemDrawHandles: return DrawHandles(message);
    // The user, a container and undo all move the vertices the same way; ApplyMapping goes by the
    // mapping's kind, not by the message.
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return ApplyMapping(OMArgs<ItemMappingMessage>(message));
    case kItemComputeExtent: return ComputeExtent(message);
    case kItemPreparePen: return PreparePen(message);
    case kItemDrag: return Drag(OMArgs<ItemClickMessage>(message));
    case kItemResize: return Resize(OMArgs<ItemClickMessage>(message));
    case kItemReshape: return Reshape(OMArgs<ItemClickMessage>(message));
    case kItemSetSmooth: return SetSmooth(message);
    default: return OMInheritMessage(message);
  }
}
