/*
** Geometry of the drawing items: small routines on QuickDraw points and
** rects and on 16.16 Fixed numbers that the items, shapes, graphs and the
** view share to draw and hit-test, the mappings of item rects (message
** 548), the quarter turns of rects and strings that rulers and axes use, and
** the Shift constraint of a drag. They sit with the items, below the view,
** so that the items draw and track without calling up into the view.
*/
#ifndef NB_INCLUDE_ITEM_GEOMETRY_H
#define NB_INCLUDE_ITEM_GEOMETRY_H

#include "platform/fixmath/fixmath.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "view_items.h"

constexpr SInt16 kEmptyCoordinate = -32000;
/* The empty rect: unions treat a rect whose left is -32000 as absent. */
constexpr Rect kViewEmptyRect{kEmptyCoordinate, kEmptyCoordinate, -31999, -31999};

extern "C" {

/* ---- Geometry helpers ---- */

Point PtDelta(Point a, Point b);
Rect UnionRectIgnoringEmpty(const Rect* r1, const Rect* r2);
void SetRectFromPoints(Rect* rect, Point a, Point b);
Rect RectFromPointPair(Point a, Point b);
Boolean RectEnclosedBy(const Rect* rect, const Rect* outer);
Boolean RectInsideRect(const Rect* rect, const Rect* outer);
Rect CentredRect(const Rect* on, const Rect* sized);
void ConstrainDragPoint(const Rect* limit, Point* point, Point anchor, const Rect* rect);
Point OffsetPointByHalfPen(Point point, SInt16 penSize);
Boolean FixedPtInRect(Fixed h, Fixed v, const Rect* rect);
void FixedPointsToPoints(Fixed h1, Fixed v1, Fixed h2, Fixed v2, Point* p1, Point* p2);
Boolean ClipLineToRect(Fixed* x1, Fixed* y1, Fixed* x2, Fixed* y2, const Rect* rect);
Boolean PointNearLine(Point p, Point a, Point b, SInt16 tolerance);
Fract DegreesToFracRadians(SInt16 degrees);
void OvalPointAtAngle(const Rect* rect, SInt16 angle, Point* point);
/* Quarter turns of a rect about its centre (90 and 270 swap the sides). */
void RotateRectQuarterTurn(Rect* rect, SInt16 angle);
/* A string drawn at 0, 90, 180 or 270 degrees at the pen; other angles
   draw nothing. */
void BeginRotatedText(ConstStr255Param text, SInt16 angle);
/* The rotations text is drawn at, in degrees anticlockwise. */
enum : SInt16 { kTextUpright = 0, kTextQuarterTurn = 90, kTextHalfTurn = 180, kTextThreeQuarterTurn = 270 };

/* Mappings of item rects (message 548). */
void MappingInit(ItemMapping* mapping, const Rect* source, const Rect* destination);
void MappingInitDefault(ItemMapping* mapping);
Boolean MappingChangesSize(const ItemMapping* mapping);
Point MappingMapPoint(const ItemMapping* mapping, Point point);
Rect MappingMapRect(const ItemMapping* mapping, const Rect* rect);
SInt16 MapCoordinateRounded(SInt16 x, SInt16 a1, SInt16 a2, SInt16 b1, SInt16 b2);
Rect MapRectBetweenRects(const Rect* rect, const Rect* source, const Rect* destination);

/* With Shift held: a move at most half as steep as the other axis keeps
   to that axis, anything between is diagonal (the smaller delta on both
   axes, each with its own sign); forceDiagonal always makes it diagonal. */
void ConstrainDragDelta(Point* point, Point origin, Boolean forceDiagonal);
Point ConstrainPoint(Point point, Point anchor);
Point ViewConstrainCallback(Point point, Point anchor, void* arg);

}  // extern "C"

#endif
