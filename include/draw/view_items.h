/*
** The view item protocol: the record every drawable object of a view starts
** with, the message records of the item codes (500-591) and of the composite
** codes (1450-1527), the undo record of a move, and the interface functions
** that composites, anchoring and arc geometry export.
**
** Byte positions in message records are the order of the fields below; a
** sender fills one struct per code and nothing relies on absolute offsets.
** Stored blocks (items, move changes, anchors, composites) are little-endian,
** as every document record, and are written field by field.
*/
#ifndef NB_INCLUDE_VIEW_ITEMS_H
#define NB_INCLUDE_VIEW_ITEMS_H

#include "om.h"
#include "platform/quickdraw/quickdraw.h"

/* ---- The item record ---- */

struct ViewItemRecord {
  ObjectID view;        /* viView: the TViewSet object, 0 none */
  ObjectID owner;       /* the composite holding the item */
  Rect bounds;
  Rect extent;
  SInt16 rotatedBy;     /* viRotatedBy: 0, 90, 180, 270 */
  UInt8 flags;
  UInt8 extentValid;
};

enum : UInt8 {
  kItemSelected = 0x01,
  kItemLocked = 0x02,
  kItemMadeByUser = 0x04,
  kItemVolatileNote = 0x08,
  kItemMadeWithTextTool = 0x10,
  kItemPlacedByUser = 0x20,
  kItemWrapsText = 0x40,
};

/* A composite's record: the item record, then the parts selected now (a
   handle of ObjectIDs in the order they were selected, nil when none). */
struct CompositeRecord {
  ViewItemRecord item;
  Handle selected;
};

/* The stored block of a view item: 50 bytes. */
constexpr UInt32 kViewItemBlockSize = 50;
constexpr UInt32 kViewItemBlockTag = 0x00010001;

/* A mapping of rectangles (kinds 0 and 4 map, 1-3 carry other meanings). */
struct ItemMapping {
  SInt32 kind;
  Rect source;
  Rect destination;
};

/* The style record of messages 536 and 537 (2-byte packing). */
#pragma pack(push, 2)
struct ItemStyleAttributes {
  UInt16 present;
  UInt16 allHave;
  UInt16 someHave;
  SInt16 font;
  UInt8 face;
  UInt8 filler;
  SInt16 size;
  RGBColor color;
  SInt16 justification;
  SInt16 fillPattern;
  SInt16 penPattern;
  Fixed penWidth;
  UInt32 lineEnds;
  RGBColor fillColor;
  RGBColor secondColor;
  Fixed cornerOvalWidth;
  Fixed cornerOvalHeight;
  UInt32 cornerKind;
  SInt16 rotateBy;
  SInt16 rotation;
  UInt32 plotSymbol;
  UInt32 plotSymbolSize;
};
#pragma pack(pop)

enum : UInt16 {
  kStyleRotateBy = 0x1000,
  kStyleRotation = 0x2000,
};

/* ---- Message codes ---- */
enum : SInt32 {
  kItemWindowMessage = 437,
  kItemCreateByDrag = 500,
  kItemAttach = 501,
  kItemSetOwner = 502,
  kItemGetOwner = 503,
  kItemSetView = 504,
  kItemSetBounds = 505,
  kItemPlaceByPoint = 510,
  kItemInvalidateExtent = 511,
  kItemIsVisible = 512,
  kItemHitTest = 513,
  kItemHandleAt = 514,
  kItemEnclosedBy = 515,
  kItemGetExtent = 516,
  kItemGetBounds = 517,
  kItemGetExtent2 = 518,
  kItemGetView = 519,
  kItemCopyAsPicture = 521,
  kItemBalloonHelp = 527,
  kItemIsTopLevel = 528,
  kItemMinimumSize = 529,
  kItemAcceptsText = 531,
  kItemIsEditingText = 532,
  kItemHasOptions = 534,
  kItemGetStyle = 536,
  kItemSetStyle = 537,
  kItemTestFlags = 538,
  kItemSetFlags = 539,
  kItemClearFlags = 540,
  kItemGetFlags = 541,
  kItemPartDeselected = 542,
  kItemNeedsDrawing = 543,
  kItemDraw = 544,
  kItemInvalidate = 545,
  kItemDrawHandles = 546,
  kItemInvalidateHandles = 547,
  kItemMapByUser = 548,
  kItemMapByContainer = 549,
  kItemMapByUndo = 550,
  kItemClick = 551,
  kItemReservedAfterClick = 552,  /* carries nothing: answered with nothing */
  kItemNudge = 553,
  kItemTextToolClick = 555,
  kItemCursor = 557,
  kItemHideForText = 559,
  kItemSelect = 560,
  kItemSelectByRect = 561,
  kItemClearSelectedFlag = 562,
  kItemDeselect = 563,
  kItemOptions = 565,
  kItemOptionsAgain = 566,
  kItemClear = 568,
  kItemCut = 569,
  kItemCopy = 570,
  kItemDuplicate = 572,
  kItemForwardToOwner1 = 575,
  kItemForwardToOwner2 = 576,
  kItemComputeExtent = 577,
  kItemPreparePen = 578,
  kItemDrag = 579,
  kItemHandlesMouse = 580,
  kItemResize = 581,
  kItemReshape = 582,
  kItemAnchorTo = 583,
  kItemAnchorRect = 584,
  kItemPlaceAtAnchor = 585,
  kItemSelectAll = 590,
  kItemCollectSelected = 1450,
  kComSelectedCopy = 1451,
  kComHasSelected = 1452,
  kItemPartLeft = 1456,
  kItemPartSelected = 1457,
  kItemSelectionChanged = 1474,
  kComPartList = 1500,
  kComPartCount = 1501,
  kComFirstSelected = 1502,
  kComSelectedCount = 1503,
  kComIsSelected = 1504,
  kComForgetSelection = 1505,
  kComDrawOver = 1506,
  kComOwnOptions = 1507,
  kComInnard = 1508,
  kComDragChoice = 1509,
  kComDragOther = 1510,
  kComMayDelete = 1511,
  kComDeletePart = 1512,
  kViewCompositeQuery = 1476,  /* whether an item is a composite: 0 */
  kComAnswersNo = 1513,    /* answered 0 */
  kComRefused = 1514,      /* refused */
  kComPartBalloon = 1515,
  kComExtraArea = 1516,
  kComForwardClicks = 1518,
  kComWalk = 1519,
  kComLastSelected = 1520,
  kComAddItem = 1525,
  kComRemoveItem = 1526,
};

/* Hit parts (513). */
enum : UInt32 { kHitNothing = 0, kHitHandle = 1, kHitInside = 2 };

/* ---- Message records ---- */

/* 501 {view, owner}; 502/503 {owner}; 504 {view}; 519 {view out};
   1456, 1457, 542 {part}; 583 {anchor}. */
struct ItemIdsMessage {
  OMMessage header;
  ObjectID first;
  ObjectID second;
};

/* 505 in; 515 in with +28 out; 516, 517, 518, 584, 1516 out; 561 in with
   +28 toggle and +29 changed out. */
struct ItemRectMessage {
  OMMessage header;
  Rect rect;
  UInt8 flag;
  UInt8 changed;
};

/* 510 {reference point 0-7, point}. */
struct ItemPlaceMessage {
  OMMessage header;
  SInt32 reference;
  Point point;
};

/* 513 {point, part out}; 514 {point, handle out, found out}; 531, 557
   {point, answer out in the low byte of `value`}. */
struct ItemPointMessage {
  OMMessage header;
  Point point;
  UInt32 value;
  UInt8 found;
};

/* One-byte questions and masks: 512, 520, 521, 528, 532, 533-535, 543,
   541, 546 {answer or argument}; 538 {mask, flags AND mask out}. */
struct ItemByteMessage {
  OMMessage header;
  UInt8 value;
  UInt8 result;
};

/* One-word answers: 526, 572 (the result handle), 568-570 (low byte), 1451,
   1501-1503, 1508, 1509, 1520. */
struct ItemWordMessage {
  OMMessage header;
  uintptr_t value;
};

/* 529 {smallest size out}. */
struct ItemSizeMessage {
  OMMessage header;
  Point size;
};

/* 536, 537 {style record, all parts (537 to composites)}. */
struct ItemStyleMessage {
  OMMessage header;
  ItemStyleAttributes* style;
  UInt8 allParts;
};

/* 548, 549, 550, 553 {mapping, changed out}. */
struct ItemMappingMessage {
  OMMessage header;
  ItemMapping mapping;
  UInt8 changed;
};

/* 551 and the tracking codes 579-582 that re-use the record. */
struct ItemClickMessage {
  OMMessage header;
  Point point;
  UInt8 optionKey;
  UInt8 commandKey;
  UInt8 outlineGiven;   /* 580 answers "handled" here */
  Rect outline;
  UInt32 handle;
  UInt8 changed;
  ItemMapping mapping;
};

/* 1450 {count, ids, the handle is new}. */
struct ItemCollectMessage {
  OMMessage header;
  UInt32 count;
  Handle ids;
  UInt8 isNew;
};

/* 1500 {include hidden, list out}. */
struct ComPartListMessage {
  OMMessage header;
  UInt8 includeHidden;
  Handle list;
};

/* 1504, 1511 {part, answer}; 1512, 1525, 1526 {part}. */
struct ComPartMessage {
  OMMessage header;
  ObjectID part;
  UInt8 answer;
};

/* 527 {point, rect, length, text, found}; 1515 adds the part first. */
struct ItemBalloonMessage {
  OMMessage header;
  ObjectID part;
  Point point;
  Rect rect;
  SInt16 length;
  Handle text;
  UInt8 found;
};

typedef SInt16 (*ComWalkProc)(ObjectID part, void* data);

/* 1519 walk. */
struct ComWalkMessage {
  OMMessage header;
  UInt8 ownList;
  UInt8 includeHidden;
  UInt8 stopAtNonZero;
  UInt8 backwards;
  ComWalkProc callback;
  void* data;
};

/* ---- Anchoring ---- */

#pragma pack(push, 2)
struct AnchorRecord {
  ObjectID anchoredTo;      /* ancObjectAnchoredTo */
  UInt32 side;              /* 0 top, 1 right, 2 bottom, 3 left */
  float proportion;         /* ancProportionAlongSide */
  UInt32 reference;         /* reference point of the anchored extent */
  SInt16 distance;          /* ancAnchorDistance */
};
#pragma pack(pop)

constexpr UInt32 kAnchorBlockSize = 30;

/* ---- The undo record of a move ---- */

constexpr UInt32 kMoveChangeBlockSize = 12;

extern "C" {

/* Records the item's bounds in the open transaction (nothing when none is
   open or it already records a change of kind 3 of the item). */
OMStatus EmitViewItemMoveChange(ObjectID item);

/* Reference point 0-7 of a rect, clockwise from the top-left corner. */
Point RectReferencePoint(const Rect* r, SInt32 number);
/* Moves `r` so that its reference point `number` lies on `point`. */
void MoveRectToRefPoint(Rect* r, SInt32 number, Point point);
/* The eight handle points; far-off points stand for hidden handles. */
void ItemHandlePoints(const Rect* r, Point points[8]);
/* The 5 by 5 square painted for a handle point (hit tests grow it by 1). */
Rect ItemHandleSquare(Point p);
/* End-handle squares of a line-like item with pen size `size`; answers how
   many to draw (1 when the ends coincide). */
SInt16 ItemEndHandleRects(Point p0, Point p1, SInt16 size, Rect squares[2]);

/* Composites. */
Handle ComGetComponentList(ObjectID composite, Boolean includeHidden);
OMStatus ComDeletePart(ObjectID composite, ObjectID part);
OMStatus CompositeDeselectPart(ObjectID composite, ObjectID part);
OMStatus ComDoToEachComponent(ObjectID composite, Boolean includeHidden, ComWalkProc callback, void* data);
/* Sends `message` to `item` (its target set to the item): how an
   attribute command hands one message to each selected item. */
OMStatus SendMessageToComponent(ObjectID item, OMMessage* message);
ObjectID ComGetInnard(ObjectID composite);
ObjectID ComFindItemAtPoint(ObjectID composite, Point point, UInt32* part);

/* Anchoring. */
void AnchorComputeSide(ObjectID item, AnchorRecord* anchor);
void AnchorPlaceItem(ObjectID item, const AnchorRecord* anchor);
Boolean AnchorRecordIsValid(const AnchorRecord* anchor);
Boolean AnchorValidate(const AnchorRecord* anchor);
OMStatus AnchorRecordFlatten(ObjectID stream, ObjectID writer, const AnchorRecord* anchor);
OMStatus AnchorRecordUnflatten(ObjectID stream, ObjectID object, AnchorRecord* anchor);
OMStatus ViewItemAnchorTo(ObjectID item, ObjectID anchor);

/* Arc and arrowhead geometry. */
SInt16 AngleNormalise(SInt16 angle);
Boolean AngleWithinSweep(SInt16 angle, SInt16 start, SInt16 sweep);
void ArcBounds(const Rect* oval, SInt16 start, SInt16 sweep, Boolean includeCentre, Point* centre, Rect* bounds);
void ArcLineForEmptyRect(const Rect* oval, SInt16 start, SInt16 sweep);
void ArcFrameWithArrowheads(const Rect* oval, SInt16 start, SInt16 sweep, SInt16 penSize, SInt16 radii, UInt8 ends);
PolyHandle ArrowheadPolygon(Point* tip, Point other, SInt16 penSize);
void FrameOutlineRect(const Rect* r, SInt16 penSize);

/* Attaches an item to a view and an owner (501). */
OMStatus ViewItemAttach(ObjectID item, ObjectID view, ObjectID owner);
}  // extern "C"

#endif
