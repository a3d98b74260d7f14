/*
** Text, curves and the drawing tools of views: the styled text block that
** text items store and draw from, the curve engine of splines, the item
** interface functions through which the rest of the program reaches view
** items, and the arithmetic of align and distribute.
**
** A styled text block is one handle: a 30-byte header, then the style runs,
** line starts, line heights, styles and text, every number little-endian as
** documents store it. The header gives the offset of every table but the
** first. Blocks reach us from documents and undo streams, so every operation
** that copies out of a block checks it first (TextBlockCheck) and refuses a
** damaged one; no block grows past kTextBlockMaxLength characters, the
** largest length its i16 fields can count.
*/
#ifndef NB_INCLUDE_VIEW_TEXT_H
#define NB_INCLUDE_VIEW_TEXT_H

#include <string>

#include "om.h"
#include "platform/fixmath/fixmath.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/textedit/textedit.h"
#include "view_items.h"
#include "view_shapes.h"

struct ViewRecord;
struct CmdoDialogStateRecord;

/* ---- Styled text block ---- */

constexpr Size kTextBlockHeaderSize = 30;
constexpr Size kTextBlockStyleSize = 18;
constexpr SInt32 kTextBlockMaxLength = 32767;
/* A TextEdit record made without a style record. */
constexpr OSErr kTextNoStyleRecord = -9999;

/* The header fields, by byte position. */
enum : Size {
  kTBJust = 0,
  kTBRuns = 2,
  kTBStyles = 4,
  kTBLines = 6,
  kTBLength = 8,
  kTBWidth = 10,
  kTBHeight = 12,
  kTBLineStartsAt = 14,
  kTBLineHeightsAt = 18,
  kTBStylesAt = 22,
  kTBTextAt = 26,
};

/* The header and tables of a checked block, as byte positions into it. */
struct TextBlockLayout {
  SInt16 justification;
  SInt16 runs;   /* R: R + 1 entries, the last {N + 1, -1} */
  SInt16 styles; /* S */
  SInt16 lines;  /* L: L + 1 line starts and line heights */
  SInt16 length; /* N */
  SInt16 width;
  SInt16 height;
  UInt32 lineStartsAt;
  UInt32 lineHeightsAt;
  UInt32 stylesAt;
  UInt32 textAt;
};

extern "C" {
/* noErr when the block is whole: counts not negative, at least one run and
   one style, offsets in order and inside the handle, tables of the sizes
   the counts give, run style indexes below S; else paramErr (nilHandleErr
   for nil). Fills `layout` when given and the block is whole. */
OSErr TextBlockCheck(Handle block, TextBlockLayout* layout);

OSErr TextBlockFromTE(TEHandle te, Handle block);
OSErr TextBlockToTE(TEHandle te, Handle block);
Handle TextBlockFromText(const void* text, SInt32 length, SInt16 font, SInt16 size, UInt8 face,
                         const RGBColor* color, SInt16 justification);
Handle NewStyledTextHandle(Handle text, SInt32 length, SInt16 font, SInt16 size, UInt8 face,
                           const RGBColor* color, SInt16 justification);
Handle TextBlockFromScrap(Handle text, SInt32 length, StScrpHandle scrap);
/* Appends the source's text and styles to the target. A nil source does
   nothing; a damaged block or a result longer than kTextBlockMaxLength is
   refused (paramErr), a failed allocation gives memFullErr; the target is
   then as it was. */
OSErr TextBlockAppend(Handle target, Handle source);
Boolean TextBlockEquals(Handle block, SInt32 length, const void* text);
void TextBlockFirstStyle(Handle block, SInt16* font, SInt16* size, UInt8* face, RGBColor* color,
                         SInt16* justification);
SInt16 TextBlockLineWidth(Handle block, SInt16 line);
Rect TextNaturalRect(ViewRecord* view, TEHandle te, Fixed fixedWidth);
}

/* ---- Curves ---- */

struct CurveNode;
typedef CurveNode* CurveNodePtr;
typedef CurveNodePtr* CurveNodeHandle;

struct CurveNode {
  Fixed h;
  Fixed v;
  Fixed outAngle;
  Fixed inAngle;
  Fixed outScale;
  Fixed inScale;
  PolyHandle polygon;
  UInt8 polygonValid;
  CurveNodeHandle previous;
  CurveNodeHandle next;
};

struct SplineCurve {
  CurveNodeHandle first;
  CurveNodeHandle last;
  UInt8 closed;
  SInt16 penWidth;
  CurveNodeHandle current;
};
typedef SplineCurve* SplineCurvePtr;
typedef SplineCurvePtr* SplineCurveHandle;

struct CurveFixedPoint {
  Fixed h;
  Fixed v;
};

struct SegmentCoefficients {
  SInt16 originH;
  SInt16 originV;
  Fixed x[4];
  Fixed y[4];
};

typedef void (*CurveNodeProc)(CurveNodeHandle node, void* data);
typedef Boolean (*CurveNodePredicate)(CurveNodeHandle node, void* data);

extern "C" {
CurveNodeHandle NewCurveNode(SInt16 h, SInt16 v);
void DisposeCurveNode(CurveNodeHandle node);
SplineCurveHandle NewCurve(SInt16 penWidth);
void DisposeCurveSegments(SplineCurveHandle curve);
Point CurveNodeIntPoint(CurveNodeHandle node);
void CurveNodeSetPosition(CurveNodeHandle node, double h, double v, UInt8 withNeighbours);
void CurveNodeSetOutTangent(CurveNodeHandle node, Fixed scale, Fixed angle);
void CurveNodeSetInTangent(CurveNodeHandle node, Fixed scale, Fixed angle);
void CurveNodeAutoTangents(CurveNodeHandle node);
void CurveNodeInvalidate(CurveNodeHandle node, UInt8 withNeighbours);
void CurveForEachNode(SplineCurveHandle curve, CurveNodeProc routine, void* data);
CurveNodeHandle CurveFindNode(SplineCurveHandle curve, CurveNodePredicate predicate, void* data);
SInt16 CurveCountNodes(SplineCurveHandle curve);

Fixed AutoTangentAngle(const CurveFixedPoint* p0, const CurveFixedPoint* p1, const CurveFixedPoint* p2);
SegmentCoefficients CurveSegmentCoefficients(CurveNodeHandle node);
void CurveNodeBuildPolygon(CurveNodeHandle node);
void DrawCurveSegment(CurveNodeHandle node, SInt16 penWidth);
void DrawCurve(SplineCurveHandle curve, UInt8 thin);
/* The preview while a curve is placed, in the current pen mode, at least
   one pixel wide: the segments the last (moving) node shapes; the one no
   later point can change; the first node's. */
void DrawCurveTail(SplineCurveHandle curve);
void DrawCurveSettledSegment(SplineCurveHandle curve);
void DrawCurveFirstSegment(SplineCurveHandle curve);
Rect CurveSegmentBounds(CurveNodeHandle node, SInt16 penWidth);
Rect CurveBounds(SplineCurveHandle curve);
PolyHandle CurveToPolygon(SplineCurveHandle curve);
Fract SegmentNearestParameter(Point p, CurveNodeHandle node);
void SegmentTangentAtPoint(CurveNodeHandle node, Point p, Fixed* angle, Fixed* scale);
Point TangentHandlePoint(Point p, Fixed angle, Fixed scale);
/* The angle pointing the other way (plus or minus pi, whichever cannot
   overflow), for any angle a stored curve holds. */
Fixed OppositeAngle(Fixed angle);
Rect TangentHandleRect(Point p, Fixed angle, Fixed scale);
RgnHandle CurveRegion(SplineCurveHandle curve);
RgnHandle CurveNodeHandlesRgn(CurveNodeHandle node);
RgnHandle CurveNodeHandlesAreaRgn(CurveNodeHandle node);
void DrawCurveNodeHandles(CurveNodeHandle node);
void InvalCurveSegment(CurveNodeHandle node, SInt16 penWidth);
void InvalCurveNodeHandles(CurveNodeHandle node);
UInt8 CurveSegmentHit(CurveNodeHandle node, Point q, SInt16 penWidth);
CurveNodeHandle CurveFindSegmentAt(SplineCurveHandle curve, Point q);
UInt8 CurveNodeHandleHit(CurveNodeHandle node, Point q);
CurveNodeHandle CurveFindNodeAt(SplineCurveHandle curve, Point q);
UInt8 CurveHit(SplineCurveHandle curve, Point q, UInt8 filled);
void PaintCurveNodeMarks(SplineCurveHandle curve, CurveNodeHandle skip);
/* Maps positions and tangent directions from `source` to `destination`.
   An axis along which the source has no extent keeps scale 1 (its
   positions are moved by the destination's offset only). */
void MapCurve(SplineCurveHandle curve, const Rect* source, const Rect* destination);
Fixed MapTangentAngle(Fixed scale, Fixed angle, Fixed fx, Fixed fy);
}

/* The stored form of one node: the six values of CurveNode, in order. */
struct SplineNodeRecord {
  Fixed h;
  Fixed v;
  Fixed outAngle;
  Fixed inAngle;
  Fixed outScale;
  Fixed inScale;
};

/* A spline's stored block: u32 tag, u32 arrowheads, u8 closed, 9 reserved
   bytes (written as zeros), i16 node count n, then n 24-byte node records,
   little-endian. */
constexpr Size kSplineBlockHeaderSize = 20;
constexpr Size kSplineNodeRecordSize = 24;
constexpr UInt32 kSplineBlockTag = 0x00010001;

extern "C" {
void CurveAppendNode(SplineCurveHandle curve, CurveNodeHandle node);
void CurveAppendPoint(SplineCurveHandle curve, SInt16 h, SInt16 v);
void CurveAppendNodeRecord(SplineCurveHandle curve, const SplineNodeRecord* record);
void CurveRetangentAroundLast(SplineCurveHandle curve);
void CurveMoveLastNode(SplineCurveHandle curve, SInt16 h, SInt16 v);
void CurveRemoveLastNode(SplineCurveHandle curve);
void CurveSetClosed(SplineCurveHandle curve, UInt8 closed, UInt8 recompute);
CurveNodeHandle CurveInsertNodeAfter(CurveNodeHandle s, Point p, SInt16 penWidth);
void CurveDeleteNode(SplineCurveHandle curve, CurveNodeHandle node, Rect* rect);
SplineCurveHandle CopyCurve(SplineCurveHandle curve);
/* Announces a change of kind 0; true when it may go ahead (item 0: yes). */
UInt8 ItemMayChange(ObjectID item);
UInt8 CurveOpenAt(ObjectID item, SplineCurveHandle curve, Point p);
UInt8 CurveCloseAt(ObjectID item, SplineCurveHandle curve, Point p);
UInt8 CurveToggleClosedAt(ObjectID item, SplineCurveHandle curve, Point p, Rect* rect);
UInt8 CurveInsertPointAt(ObjectID item, SplineCurveHandle curve, Point p, CurveNodeHandle* node, Rect* rect);
/* A click at p on the node or one of its tangent handles, tracked with the
   view's drag tracker: an Option click on the node hands it back for
   deletion; otherwise the node or the handle is dragged (the other handle
   turning with it unless Option is held). Answers whether the click was
   taken; `rect` receives the area invalidated after a move. */
UInt8 CurveNodeTrack(ObjectID item, ViewRecord* view, CurveNodeHandle node, Point p, UInt8 command, UInt8 option,
                     SInt16 penWidth, CurveNodeHandle* toDelete, Rect* rect);

/* The block of a curve in a new handle (memFullErr when it cannot be
   made; paramErr past 32,767 nodes). */
OSErr SplineBlockWrite(SplineCurveHandle curve, UInt32 arrowheads, Handle* block);
/* Reads a block of `size` bytes into a new curve of the given pen width:
   807 for a wrong tag, paramErr for a negative node count or one the bytes
   cannot hold, memFullErr when memory runs out (nothing is then kept).
   `used` receives the bytes the block took. */
OSErr SplineBlockRead(const UInt8* bytes, Size size, SInt16 penWidth, UInt32* arrowheads, SplineCurveHandle* curve,
                      Size* used);
}

/* TSpline's record: the shape's, then the arrowheads it keeps for the
   style and its curve (nil until the first point is placed). */
struct SplineRecord {
  ShapeRecord shape;
  UInt32 arrowheads;
  SplineCurveHandle curve;
};

/* ---- Item interface ---- */

/* Codes of text items and of the page composite's arrangement. */
enum : SInt32 {
  kItemEditHasText = 520,
  kItemSelectedOutputCount = 526,
  kItemUpdateEditMenu = 564,
  kItemSelectAllText = 567,
  kItemSizeChanged = 574,
  kItemTakeTextString = 589,
  kItemTakeTextChars = 591,
  kViewSelectAll = 1454,
  kComGatherAtEnd = 1468,   /* bring to front */
  kComGatherAtStart = 1469, /* send to back */
  kComSwapTowardEnd = 1470,
  kComSwapTowardStart = 1471,
};

/* 589 {length-prefixed text}. */
struct ItemTextStringMessage {
  OMMessage header;
  ConstStr255Param text;
};
/* 591 {length, characters}. */
struct ItemTextCharsMessage {
  OMMessage header;
  SInt16 length;
  const char* text;
};

extern "C" {
void ViewItemPlaceAt(ObjectID item, SInt32 reference, Point point);
void ViewItemEnsureExtent(ObjectID item, ViewItemRecord* record);
OMStatus ViewItemInvalidate(ObjectID item);
OMStatus ViewItemRecomputeExtent(ObjectID item);
OMStatus ViewItemRecomputeAndInval(ObjectID item);
UInt8 ViewItemHandleAtPoint(ObjectID item, Point point, SInt32* handle);
Rect ViewItemGetRect(ObjectID item, SInt32 code);
/* 517 (the empty rect when it fails) and 1517 (place the parts anew, as
   a graph does after its axes' ticks changed). */
Rect GetItemBounds(ObjectID item);
OMStatus SendAxisRebuild(ObjectID object);
OMStatus ViewItemSetBounds(ObjectID item, const Rect* bounds);
void ViewItemMoveTo(ObjectID item, Point topLeft);
ObjectID ViewItemGetView(ObjectID item);
ObjectID ViewItemGetOwner(ObjectID item);
OMStatus ViewItemSetContent(ObjectID item, Handle h);
OMStatus ViewItemSetText(ObjectID item, Handle h);
OMStatus ViewItemSetTextString(ObjectID item, ConstStr255Param text);
OMStatus ViewItemSend591(ObjectID item, const char* text, SInt16 length);
OMStatus ViewItemSetRotation(ObjectID item, SInt16 angle);
void ViewItemSendWithByte(ObjectID item, UInt8 value, SInt32 code);
UInt8 ViewItemAskByte(ObjectID item, SInt32 code);
UInt8 ViewItemTestFlags(ObjectID item, UInt8 mask);
UInt8 ViewItemIsLocked(ObjectID item);
UInt8 ViewItemAcceptsTextAt(ObjectID item, Point point);
UInt8 ViewItemHasOptions(ObjectID item);
UInt8 ViewItemHasText(ObjectID item);
UInt8 ViewItemEditHasText(ObjectID item);
UInt8 ViewItemQuery532(ObjectID item);
UInt8 ViewItemIsVisible(ObjectID item);
UInt8 ViewItemCopiesAsPicture(ObjectID item);
UInt8 ViewItemUpdateEditMenu(ObjectID item);
UInt8 ViewItemSelectAllText(ObjectID item);
UInt8 ViewItemEnclosedBy(ObjectID item, const Rect* rect);
/* 0 without sending anything for a locked item; else the changed byte. */
UInt8 ViewItemClick(ObjectID item, Point point, UInt8 option, UInt8 command, UInt8 outlineGiven, const Rect* outline,
                    ItemMapping* mapping);
OMStatus ViewItemApplyMapping(ObjectID item, const ItemMapping* mapping);
OMStatus ViewItemAttach(ObjectID item, ObjectID view, ObjectID owner);
void ViewItemSetViewAndOwner(ObjectID item, ObjectID view, ObjectID owner);
void ComPartLeaves(ObjectID composite, ObjectID part);
void ViewItemNoteSelectionChanged(ObjectID object);
void ViewItemMarkUserPlaced(ObjectID item);
void ViewItemShowHandles(ObjectID item, UInt8 show);
void ViewItemMoveTopLeftTo(ObjectID item, SInt16 h, SInt16 v);
OMStatus ComDoToEach(ObjectID composite, UInt8 ownList, UInt8 includeHidden, UInt8 stop, ComWalkProc callback,
                     void* data);
OMStatus ComDoToEachBackwards(ObjectID composite, UInt8 ownList, UInt8 includeHidden, UInt8 stop,
                              ComWalkProc callback, void* data);
Handle ViewListItems(ObjectID view);
Handle ViewGetItemList(ObjectID view);
UInt32 ViewGetItemCount(ObjectID view);
UInt32 ViewGetSelectionCount(ObjectID view);
ObjectID ViewGetSelectedItem(ObjectID view);
ObjectID ViewGetLastSelectedItem(ObjectID view);
Handle ViewGetSelectionCopy(ObjectID view);
OMStatus ViewAddItem(ObjectID view, ObjectID item);
void ViewRemoveItem(ObjectID view, ObjectID item);
void ViewDeleteItem(ObjectID view, ObjectID item);
void ViewItemSelectTop(ObjectID item);
ObjectID ViewGetPageComposite(ObjectID view);
UInt8 ViewItemExtentVisible(ObjectID item, ViewItemRecord* record);
void ViewItemInvalHandles(ObjectID item);
OMStatus ViewItemTellOwner(ObjectID item, ObjectID object, UInt8 dropTasks);
OMStatus ViewItemNoteBusy(ObjectID item, ObjectID object);
OMStatus ViewItemQueueDeferredDraw(ObjectID item, ObjectID object);
/* 546 in pattern XOR inside the view's drawing bracket, when visible. */
void ViewItemDrawSelection(ObjectID item, UInt8 show);
/* The union of the parts' rects of `code` (517 or 518); empty for none. */
Rect ComUnionOfComponentRects(ObjectID composite, SInt32 code);
void ComMoveComponentsTo(ObjectID composite, SInt16 h, SInt16 v);
UInt32 ViewSelectedOutputCount(ObjectID view);
void ViewSelectAllItems(ObjectID view);
void ViewDisposeItem(ObjectID view, ObjectID item);
OMStatus ViewItemSend574(ObjectID view, ObjectID item, Point offset, const Rect* before, const Rect* after);

/* The item a drawing tool makes by its creation drag (0 for tools without
   an item, or when the drag fails: the item is then disposed). */
ObjectID ViewCreateShapeForTool(ObjectID view, ObjectID owner, SInt16 tool, Point point);
ObjectID ViewNewItemWithContent(ObjectID view, ObjectID owner, ClassID cls, Handle content);
ObjectID ViewNewPolygonItem(ObjectID view, ObjectID owner, Handle points);
ObjectID ViewNewLineItem(ObjectID view, ObjectID owner, Point from, Point to);
ObjectID ViewNewTextItem(ObjectID view, ObjectID owner, Handle text);
ObjectID ViewNewAnchoredTextItem(ObjectID view, ObjectID owner, ConstStr255Param text);
ObjectID ViewNewPlainTextItem(ObjectID view, ObjectID owner, ConstStr255Param text);
ObjectID ViewFindItemAt(ObjectID view, Point point, UInt32* part);
void ViewSelectionLockState(ObjectID view, UInt8* anyLocked, UInt8* anyUnlocked);
OMStatus ViewArrangeSelection(ObjectID view, SInt16 menuItem);

Fixed LineWidthForMenuItem(SInt16 item);
SInt16 MenuItemForLineWidth(Fixed width);
SInt32 ArrangeCodeForMenuItem(SInt16 item);
/* Reorders `items` (n ObjectIDs) for 1468-1471, moving the entries found in
   `selected`; invalidates (545) each moved entry. */
void ArrangeItemList(Handle selected, Handle items, SInt32 code);
/* The text style record that text styles are checked against. */
struct ItemTextStyle {
  SInt16 font;
  UInt8 face;
  UInt8 filler;
  SInt16 size;
  RGBColor color;
  SInt16 justification;
  SInt16 rotation;
};
Boolean TextStyleIsValid(const ItemTextStyle* style);
void ItemListApplyMapping(Handle items, UInt32 count, const ItemMapping* mapping);
OMStatus ViewMoveItemsInTransaction(ObjectID view, UInt32 count, Handle items, const ItemMapping* mapping);
}

/* ---- Align and distribute ---- */

/* The align dialog's choices, four u32 in this order. Modes: 0 none,
   1 distribute, 2 align; choices: 0 near edges (left, top), 1 centres,
   2 far edges (right, bottom), 3 equal gaps (distribute only). */
struct AlignSettings {
  UInt32 horizontalMode;
  UInt32 horizontalChoice;
  UInt32 verticalMode;
  UInt32 verticalChoice;
};

enum : UInt32 { kAlignModeNone = 0, kAlignModeDistribute = 1, kAlignModeAlign = 2 };
enum : UInt32 { kAlignNearEdges = 0, kAlignCentres = 1, kAlignFarEdges = 2, kAlignEqualGaps = 3 };

extern "C" {
/* Rearranges the rects in place, horizontally then vertically. */
void ArrangeRects(SInt32 count, Rect* rects, const AlignSettings* settings);
/* Moves the view's selected items as the settings say, in one window
   transaction; locked items count in the arrangement but stay. */
OMStatus AlignSelectedItems(ObjectID view, const AlignSettings* settings);
/* The align dialog ('DCmd' 1106) over the view's selection: OK aligns. */
void DoAlignItemsDialog(ViewRecord* view);
/* Runs the dialog modally: the settings it was closed with and the item
   that closed it (0 when it could not run). */
OMStatus RunAlignDialog(AlignSettings* settings, SInt16* endingItem);
/* The dialog's handler (a CmdoHandlerProc of cmdo_dialogs.h). */
UInt8 AlignDialogHandler(SInt16 event, intptr_t item, CmdoDialogStateRecord** state, ObjectID dialog);
/* The preview: `frame` in gray, the four sample shapes arranged inside. */
void DrawAlignPreview(const Rect* frame, const AlignSettings* settings);
}


/* ---- Text items ---- */

/* TText's record: the shape's, then its styled text block (nil for no
   text), the styled TextEdit record while it is being edited (else nil),
   and whether its editing runs inside a transaction that its own end of
   editing closes. */
struct TextRecord {
  ShapeRecord shape;
  Handle block;
  TEHandle edit;
  UInt8 editTransactionOpen;
};

/* TAnchorText's record: the text's, then where it is anchored. */
struct AnchorTextRecord {
  TextRecord text;
  AnchorRecord anchor;
};

/* The text item's block after the shape's: u32 tag, i16 selection start
   and end of the editing snapshot, 8 zero bytes; then the text block and
   the editing snapshot as sized handles (size 0 for none). The anchored
   text's block after that: u32 tag, 8 zero bytes, the anchor record. */
constexpr UInt32 kTextItemBlockSize = 16;
constexpr UInt32 kTextItemBlockTag = 0x00010001;
constexpr UInt32 kAnchorTextBlockSize = 12;

/* Codes of the text items beyond those above. */
enum : SInt32 {
  kItemAppendText = 507,
  kItemDisposeText = 509,
  kItemGetTextBlock = 522,
  kItemTextEquals = 524,
  kItemIdle = 554,
  kItemKey = 556,
  kItemBeginEditing = 558,
  kItemEndEditing = 559,
  kItemPaste = 571,
};

/* 524 {length, characters, answer out}. */
struct ItemTextEqualsMessage {
  OMMessage header;
  SInt32 length;
  const char* text;
  UInt8 equal;
};

/* 555 {point, extend}; 556 {character}; 558 {point}. */
struct ItemTextClickMessage {
  OMMessage header;
  Point point;
  UInt8 extend;
};
struct ItemKeyMessage {
  OMMessage header;
  UInt8 character;
};

extern "C" {
/* Draws a block in `r` turned by 0, 90, 180 or 270 degrees. */
void TextBlockDraw(Handle block, const Rect* r, SInt16 angle);
void TextBlockDrawUpright(Handle block, const Rect* r);
void TextBlockDrawRotated(Handle block, const Rect* r, SInt16 angle);
/* The offset of a line from the left of the drawing rect (the first line
   of a centred or right-justified text gets its extra pixels). */
SInt16 TextLineOffset(SInt16 justification, SInt16 slack, Boolean firstLine);
/* Picture comment 150 for a text drawn at `angle`. */
void TextBeginComment(SInt16 angle, SInt16 justification);
/* Double frame of an edited text on the frame rect. */
void TextEditFrameDraw(const Rect* frame);
/* Draws a styled text laid out in `r` with a temporary TextEdit record
   (unstyled runs in 9-point plain); answers where its first character
   went, relative to the top-left of `r`. */
Point StyledTextCharPoint(const void* text, SInt32 length, StScrpHandle styles, const Rect* r, SInt16 justification);
void DrawStyledText(const void* text, SInt32 length, StScrpHandle styles, const Rect* r, SInt16 justification);
/* Fits the box of an edited text to its text; answers the new rect. */
Rect TextEditRefit(ViewRecord* view, TEHandle te, const Rect* old, Boolean fixedWidth);
/* Updates the view after an edited box changed from `old` to `now`. */
void TextEditFrameUpdate(ViewRecord* view, const Rect* old, const Rect* now);
/* Types one character into an edited text, fitting the box as it goes. */
void TextEditKey(ViewRecord* view, UInt8 character, TEHandle te, Boolean fixedWidth);
/* The corner of the bounds that holds the start of a text turned by
   `rotation`: 0 top-left, 90 top-right, 180 bottom-right, 270 bottom-left. */
Point TextRotationAnchor(const Rect* r, SInt16 rotation);
/* Moves `r` so that its rotation anchor lies at `anchor`. */
void TextPlaceAtAnchor(Rect* r, SInt16 rotation, Point anchor);
/* The rect turned upright about its centre. */
Rect TextUnrotateRect(const Rect* r, SInt16 rotation);
/* Every CR not followed by LF becomes CR LF; answers the new length.
   `destination` must hold 2 * length bytes. */
SInt32 ConvertCRToCRLF(const char* source, SInt32 length, char* destination);
}
/* ---- Two-byte scripts and the caret while a text is edited ---- */

/* What typing asks of the scripts: how many are enabled, and CharByte of
   the byte at `offset` of a text in a font (0 a one-byte character, -1 the
   lead and 1 the trail byte of a two-byte one), `text` being the start of
   the whole text. The Script Manager answers unless another is set. */
struct TextScriptProbe {
  long (*enabledScripts)(void);
  SInt16 (*charByte)(SInt16 font, const char* text, SInt16 offset);
};

extern "C" {
/* nil sets the Script Manager's answers back. */
void TextSetScriptProbe(const TextScriptProbe* probe);
Boolean TextSeveralScripts(void);
/* The font a typed character takes: the null style's when the selection
   is empty or starts the text, else the font of the character before it. */
SInt16 TextInsertionFont(TEHandle te);
SInt16 TextCharByteInFont(SInt16 font, const char* text, SInt16 offset);
/* CharByte of the record's byte at `offset` in its font; 0 with one
   script or outside the text. */
SInt16 TextEditCharByte(TEHandle te, SInt16 offset);
/* `offset`, or the nearest place before (after, when forward) that does
   not fall between the two bytes of a character. */
SInt16 TextEditCharBoundary(TEHandle te, SInt16 offset, Boolean forward);
/* Widens the selection so that neither end splits a character. */
void TextEditSnapSelection(TEHandle te);
/* Scrolls the view the least that shows `r` (view coordinates) inside its
   visible rect, staying within the drawing area; true when it scrolled
   (the ruler marks are then redrawn and a drawing bracket set up again). */
Boolean TextScrollViewToShow(ViewRecord* view, const Rect* r);
/* Scrolls the view to show the caret (the selection's start). */
Boolean TextEditShowCaret(ViewRecord* view, TEHandle te);
/* A click in an edited text: the selection follows the mouse while the
   button is held, the view scrolling when the mouse leaves it. */
void TextEditTrackClick(ViewRecord* view, TEHandle te, Point point, Boolean extend);
}

/* The text of a block as export writes it: Windows characters, CR LF. */
OSErr TextExportBytes(Handle block, std::string* out);

#endif
