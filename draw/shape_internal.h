/*
** What the shape classes share inside draw/: their records, the pen and
** fill set-up, the frame rect, handle hits, creation by dragging, the
** stored-block helper every subclass reads and writes its block through,
** and the geometry of the view's helpers (near a segment, in an arc wedge,
** polygon edges, mapping points) that the shapes' hit tests follow.
*/
#ifndef NB_DRAW_SHAPE_INTERNAL_H
#define NB_DRAW_SHAPE_INTERNAL_H

#include <functional>

#include "draw/item_support.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "view_shapes.h"

namespace nbshape {

using nbdraw::kChangeKindEdit;
using nbdraw::kChangeKindPlace;
constexpr SInt16 kTransactionNames = 1116;
constexpr SInt16 kNearTolerance = 3;

inline ShapeRecord* ShapeOf(Handle h) { return nbdraw::RecordAs<ShapeRecord>(h); }

/* The pen pixels of the style. */
SInt16 PenPixels(const ShapeStyle& style);
/* shBorder rounded to the nearest integer (may be 0). */
SInt16 RoundedWidth(const ShapeStyle& style);
/* Pen pattern shPen of 'PAT#' 128 and the pen colour as foreground. */
void UsePen(const ShapeStyle& style);
/* The bounds with right and bottom one larger, grown by p / 2. */
Rect FrameRectOf(const Rect& bounds, SInt16 penPixels);
/* Whether the point lies in one of the eight handle squares grown by 1. */
bool ShapeHitHandle(const Rect& bounds, Point p);
/* 536 after the parents: adds `bits` to the mask, copies it into both
   combining words, and the arrowheads when given. */
OMStatus AnswerStyleBits(ItemStyleMessage& m, UInt16 bits, const UInt32* arrowheads);
/* 537 after the parents: with the arrowhead bit, and when the change is
   allowed, the u32 at `offset` of the record takes the arrowheads; then
   577 and 545 when `thenRecompute` or the bit was set. */
OMStatus TakeArrowheads(ItemStyleMessage& m, size_t offset, bool thenRecompute);
/* 512: the item's extent meets the visible area. */
bool ItemVisible(ObjectID item);
/* Sends a plain message; 577 then 545. */
void RecomputeAndInval(ObjectID item);
/* Begins the view's window transaction named by STR# 1116 item `index`. */
SInt16 BeginNamedWindowTransaction(ObjectID view, SInt16 index);

/* Creation by dragging for box shapes: the feedback frames a rect with a
   pen size. */
typedef void (*BoxFeedbackProc)(const Rect& r, SInt16 penSize, void* arg);
OMStatus ShapeCreateByDragging(ObjectID item, Handle data, Point click, BoxFeedbackProc feedback, void* arg);

/* The rect a handle gives when it is dragged to p, the opposite sides
   staying; it may be turned inside out. */
Rect ResizedPair(const Rect& start, SInt32 handle, Point p);

/* 579 and 581 of a shape whose outline is a polygon: the whole outline
   follows the mouse as the feedback, and the message answers the mapping
   of the bounds (draw/shape_outline_tracking.cpp). */
void DragOutline(ItemClickMessage& m, PolyHandle outline, bool closed, const ShapeRecord& shape);
void ResizeOutline(ItemClickMessage& m, PolyHandle outline, bool closed, const ShapeRecord& shape);

/* Reads or writes a subclass's block after the parent's. `size` bytes with
   the tag at 0; `fill` writes the fields after the tag, `take` stores them
   (the record is the object's), `after` writes or reads what follows. */
OMStatus WriteBlock(FlattenMessage& m, UInt32 size, const std::function<void(UInt8*)>& fill,
                    const std::function<OMStatus()>& after = nullptr);
OMStatus ReadBlock(UnflattenMessage& m, size_t recordSize, UInt32 size,
                   const std::function<OMStatus(Handle data, const UInt8* block)>& take);
/* Message 3 or 4 of a subclass: its record made when none is, the parents
   first, then `init` on success. */
OMStatus CreateOrInitialise(OMMessage* message, size_t recordSize, const std::function<void(Handle)>& init);

/* The corner dialog of a rounded rectangle ('DCmd' 20050); *cancelled
   is set when the user cancelled. */
OMStatus RunCornerDialog(ObjectID item, bool* cancelled);

/* The dialog's edit of one item: a working copy of its corners inside one
   transaction. Take reads the size in ruler units (0 when unreadable) and
   the kind; Apply changes the item now; Finish ends (OK) or undoes. */
struct CornerSession {
  ObjectID item = 0;
  ObjectID transaction = 0;
  Fixed height = 0;
  Fixed width = 0;
  UInt32 kind = 0;
  bool unapplied = false;
  bool applied = false;
  bool changed = false;
  UInt32 unitKind = 0;
  Fixed pixelsPerUnit = 0;
};
OMStatus CornerSessionBegin(CornerSession* s, ObjectID item);
/* Preset `index` (1-7) of the unit kind, in units. */
double CornerPresetValue(UInt32 unitKind, int index);
void CornerSessionTake(CornerSession* s, double units, bool readable, bool roundedEnds);
OMStatus CornerSessionApply(CornerSession* s);
OMStatus CornerSessionFinish(CornerSession* s, bool ok);

/* ---- Geometry ---- */

bool PointNearSegment(Point p, Point a, Point b, SInt16 tolerance);
/* 2 outside, 1 on the band about the curve, 0 inside the wedge. */
SInt16 PtInArcWedge(const Rect& oval, SInt16 start, SInt16 extent, Point p);
/* The first edge within max(3, tolerance) of the point, -1 when none. */
SInt32 PolygonHitTest(Point p, PolyHandle poly, bool closed, SInt16 tolerance);
void PolygonMapPoints(PolyHandle poly, const Rect& source, const Rect& destination);
void FramePolygonPoints(PolyHandle poly, bool closed);
/* Bounding box of the vertices. */
void PolygonRecomputeBox(PolyHandle poly);
SInt32 PolygonPointCount(PolyHandle poly);
PolyHandle NewPolygonOf(const Point* points, SInt32 count);
bool PointsNear3(Point a, Point b);
/* A click at p within the double-click time of, and 3 pixels from, the
   earlier click (given first). */
bool IsDoubleClickAt(UInt32 time, UInt32 previousTime, Point p, Point previous);

}  // namespace nbshape

#endif
