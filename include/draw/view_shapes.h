/*
** The drawn shapes of a view: the shape base (class 85) with its pen and
** fill style, rectangles and ovals, rounded rectangles and legend frames,
** lines, arcs, polygons, pictures and picture text holders.
**
** Records are the item record followed by each class's fields in the
** documented order; they live in relocatable handles. Stored blocks are
** little-endian, each written after the parent's block, field by field.
*/
#ifndef NB_INCLUDE_VIEW_SHAPES_H
#define NB_INCLUDE_VIEW_SHAPES_H

#include "om.h"
#include "platform/quickdraw/quickdraw.h"
#include "view_items.h"

/* ---- Records ---- */

struct ShapeStyle {
  RGBColor penColor;
  SInt16 shPen;      /* pattern of 'PAT#' 128 */
  Fixed shBorder;    /* pen width in points */
  RGBColor fillColor;
  SInt16 shFill;     /* fill code: 0 none, -8 background */
};

struct ShapeRecord {
  ViewItemRecord item;
  ShapeStyle style;
};

struct RoundRectRecord {
  ShapeRecord shape;
  Fixed cornerOvalHeight;
  Fixed cornerOvalWidth;
  UInt32 cornerKind;   /* 0 corner ovals, 1 rounded ends */
};

struct LegendFrameRecord {
  RoundRectRecord round;
  UInt8 shadow;
};

struct LineRecord {
  ShapeRecord shape;
  Point first;    /* where the creating drag was released */
  Point second;   /* where it started */
  UInt32 arrowheads;
};

struct ArcRecord {
  ShapeRecord shape;
  UInt32 arrowheads;   /* 2 at the start end, 1 at the far end */
  SInt16 startAngle;
  SInt16 arcExtent;
};

struct PolygonRecord {
  ShapeRecord shape;
  UInt32 arrowheads;
  UInt8 closed;
  PolyHandle points;
  UInt8 smooth;
};

struct PictureRecord {
  ShapeRecord shape;
  PicHandle picture;
};

struct PictureTextRecord {
  PictureRecord picture;
  Handle text;
};

/* ---- Constants ---- */

constexpr UInt32 kShapeBlockTag = 0x00010001;
constexpr UInt32 kShapeBlockSize = 40;
constexpr UInt32 kRoundRectBlockSize = 24;
constexpr UInt32 kLegendFrameBlockSize = 14;
constexpr UInt32 kLineBlockSize = 24;
constexpr UInt32 kArcBlockSize = 20;
constexpr UInt32 kPolygonBlockSize = 18;
constexpr UInt32 kPictureBlockSize = 20;

constexpr SInt16 kShapePatternList = 128;

/* Style mask bits of ItemStyleAttributes. */
enum : UInt16 {
  kStylePenColor = 0x0008,
  kStyleFillPattern = 0x0020,
  kStylePenPattern = 0x0040,
  kStylePenWidth = 0x0080,
  kStyleArrowheads = 0x0100,
  kStyleFillColor = 0x0200,
  kStyleCorner = 0x0800,
};

enum : SInt32 {
  kItemSetContent = 506,      /* picture, vertices */
  kItemSetText = 508,
  kItemGetPicture = 522,
  kItemGetText = 523,
  kItemHasText = 533,
  kItemHasSettings = 535,
  kItemExportText = 573,
  kItemSetSmooth = 586,
  kItemSetAngles = 587,
  kItemSetShadow = 588,
};

/* 506, 508 {handle in}; 522, 523 {handle out}. */
struct ItemHandleMessage {
  OMMessage header;
  Handle handle;
};

/* 573 {stream}. */
struct ItemExportTextMessage {
  OMMessage header;
  ObjectID stream;
};

/* 587 {start, extent}. */
struct ItemAnglesMessage {
  OMMessage header;
  SInt16 start;
  SInt16 extent;
};

extern "C" {

/* 0 for a width of 0, else the larger of 1 and the rounded width. */
SInt16 PenWidthPixels(Fixed width);
/* A number a drawing can place: for the floating types zero, normal or
   subnormal (an infinity too when allowed), for any other type a value
   that is not missing. */
UInt8 FingerIsFiniteNumber(const struct Finger* f, UInt8 infinitiesAllowed);
/* The angles of an arc whose rect is turned inside out by a mapping. */
void ArcMirrorAngles(const Rect* rect, SInt16* start, SInt16* extent);
/* The arc tool's ellipse and angles for a drag from `anchor` to `mouse`. */
void ArcFromDrag(Point anchor, Point mouse, Rect* bounds, SInt16* start, SInt16* extent);
/* The rect enclosing the drawn part of an arc (its frame). */
Rect ArcFrameOf(const ArcRecord* arc);

}  // extern "C"

#endif
