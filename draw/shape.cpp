/*
** TShape (class 85): the base of every item drawn with a pen and a fill.
** It adds the ShapeStyle to the item record, answers the style messages
** (536, 537), takes the view's style on attachment (501), grows the extent
** by the pen, and stores its style as a 40-byte block after the item's.
**
** The helpers every shape class shares live here too: the stored-block
** reader and writer (each block is read whole before a field is stored,
** so a short stream leaves the record as it was), the pen set-up and the
** box shapes' creation by dragging.
*/
#include <cmath>
#include <cstring>

#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "draw/view_items_internal.h"
#include "data_types.h"
#include "rgb_colors.h"
#include "finger.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "window_transactions.h"

namespace nbshape {

// Gives 0 for a zero width and at least 1 for any other, so a thin pen still shows; RoundedWidth
// below can give 0 for the same pen.
SInt16 PenPixels(const ShapeStyle& style) { return PenWidthPixels(style.shBorder); }

// Plain rounding with no minimum: a width of 0.25 (0x00004000) gives 0 here but 1 from PenPixels.
// ComputeExtent can use it because its fixed margin leaves room for that pixel.
SInt16 RoundedWidth(const ShapeStyle& style) { return FixRound(style.shBorder); }

// Sets pattern and colour only. The pen size is left to the caller, as ShapeCreateByDragging does
// with PenSize before calling this.
void UsePen(const ShapeStyle& style) {
  Pattern pattern = qd.black;
  GetIndPattern(&pattern, kShapePatternList, style.shPen);
  PenPat(&pattern);
  SetForeRGB(&style.penColor);
}

// QuickDraw leaves a rect's right and bottom edges out, so both grow by one before the frame is
// pushed out by half the pen. Bounds of 10,10,20,20 with a pen of 3 give 9,9,22,22: the pen then
// covers 9 to 11 and 19 to 21, centred on the bounds' edges. A pen of 1 only gets the extra pixel.
Rect FrameRectOf(const Rect& bounds, SInt16 penPixels) {
  Rect f = bounds;
  ++f.right;
  ++f.bottom;
  const SInt16 h = SInt16(penPixels / 2);
  InsetRect(&f, SInt16(-h), SInt16(-h));
  return f;
}

bool ShapeHitHandle(const Rect& bounds, Point p) {
  UInt32 handle = 0;
  return nbdraw::HandleUnder(bounds, p, &handle);
}

// The inherited answer comes first, so the bits are added to those already in present, and both
// allHave and someHave are then reset to the whole set. A null arrowheads leaves lineEnds as it
// was.
OMStatus AnswerStyleBits(ItemStyleMessage& m, UInt16 bits, const UInt32* arrowheads) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || m.style == nullptr) return status;
  m.style->present |= bits;
  m.style->allHave = m.style->present;
  m.style->someHave = m.style->present;
  if (arrowheads != nullptr) m.style->lineEnds = *arrowheads;
  return kOMDone;
}

// The offset is where the calling class keeps its 32-bit arrowhead value in its own record. The
// value is stored only when the style carries the arrowhead bit, OMImChanging agrees and the
// record is long enough to hold four bytes there.
OMStatus TakeArrowheads(ItemStyleMessage& m, size_t offset, bool thenRecompute) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || m.style == nullptr) return status;
  const bool asked = (m.style->present & kStyleArrowheads) != 0;
  if (asked && OMImChanging(m.header.target, kChangeKindEdit) == kOMDone) {
    Handle data = m.header.data;
    if (data != nullptr && GetHandleSize(data) >= Size(offset + sizeof(UInt32))) {
      std::memcpy(*data + offset, &m.style->lineEnds, sizeof(UInt32));
    }
  }
  // This runs whenever arrowheads were asked for, even if the change was refused. thenRecompute
  // forces it for callers that need it whatever the style held.
  if (thenRecompute || asked) RecomputeAndInval(m.header.target);
  return kOMDone;
}

bool ItemVisible(ObjectID item) {
  ItemByteMessage m{};
  m.header.target = item;
  m.header.code = kItemIsVisible;
  return OMSendMessage(&m.header) == kOMDone && m.value != 0;
}

// The order matters: the extent is recomputed first, so that the invalidation is sent with the new
// extent in place.
void RecomputeAndInval(ObjectID item) {
  OMSendSimpleMsg(item, kItemComputeExtent);
  OMSendSimpleMsg(item, kItemInvalidate);
}

SInt16 BeginNamedWindowTransaction(ObjectID view, SInt16 index) {
  Str255 name;
  GetIndString(name, kTransactionNames, index);
  return BeginWindowTransaction(view, name);
}

namespace {

// State shared by the three tracking callbacks. The anchor stays at the click, dragged is the last
// constrained point, and shown is the box last drawn, which has to stay unchanged until it has
// been erased.
struct DragFeedback {
  Point anchor;
  Point dragged;
  Rect shown;
  SInt16 penSize;
  BoxFeedbackProc feedback;
  void* arg;
};

// The pen is in patXor mode during the drag, so drawing the same box a second time removes it.
// That works only with the very rect and pen size DrawBox used.
void EraseBox(void* arg) {
  auto* d = static_cast<DragFeedback*>(arg);
  d->feedback(d->shown, d->penSize, d->arg);
}

// The tracker's rect is ignored; the box is rebuilt from the anchor and the point that
// ConstrainAndKeep stored, then kept in shown for the next erase.
void DrawBox(const Rect*, void* arg) {
  auto* d = static_cast<DragFeedback*>(arg);
  d->shown = RectFromPointPair(d->anchor, d->dragged);
  d->feedback(d->shown, d->penSize, d->arg);
}

/* The dragged corner is taken where the constraint leaves it, so the pair
   may lie either way of the anchor whatever rect the tracker answers. */
Point ConstrainAndKeep(Point p, Point anchor, void* arg) {
  auto* d = static_cast<DragFeedback*>(arg);
  d->dragged = ConstrainPoint(p, anchor);
  return d->dragged;
}

}  // namespace

// The record serves as both input and result: its style and view are copied out before tracking,
// and the final box is written back afterwards. The feedback procedure gets arg passed through
// untouched.
OMStatus ShapeCreateByDragging(ObjectID item, Handle data, Point click, BoxFeedbackProc feedback, void* arg) {
  ShapeRecord* r = ShapeOf(data);
  if (r == nullptr) return nilHandleErr;
  r->item.bounds = Rect{click.v, click.h, click.v, click.h};
  const ShapeStyle style = r->style;
  const ObjectID viewId = r->item.view;
  // A shape with no border would give a pen of 0 and an invisible outline while dragging, hence
  // the minimum of 1.
  const SInt16 size = std::max<SInt16>(1, PenPixels(style));
  PenState saved;
  GetPenState(&saved);
  PenSize(size, size);
  UsePen(style);
  PenMode(patXor);
  DragFeedback d{click, click, Rect{click.v, click.h, click.v, click.h}, size, feedback, arg};
  const Rect start = d.shown;
  nbitemview::TrackResizeItem(nbitemview::GetViewPtrFromId(viewId), click, 4, &start, EraseBox, DrawBox,
                              ConstrainAndKeep, 0, &start, Point{0, 0}, &d, &d, &d);
  SetPenState(&saved);
  // Tracking runs callbacks and can move or resize handles, so the earlier pointer is not reused.
  r = ShapeOf(data);
  if (r == nullptr) return nilHandleErr;
  r->item.bounds = RectFromPointPair(click, d.dragged);
  r->item.flags = kItemPlacedByUser | kItemMadeByUser;
  // The cached extent still belongs to the old bounds; ComputeExtent sets the flag again once it
  // has worked out the new one.
  r->item.extentValid = 0;
  RecomputeAndInval(item);
  return kOMDone;
}

// Handles run clockwise from the top left: 0 is top left, 2 top right, 4 bottom right, 6 bottom
// left, and the odd ones are the side middles. Corners move two edges, sides one. The result is
// not put in order: with left at 10, dragging handle 3 to h = 5 gives a right of 5, less than
// left.
Rect ResizedPair(const Rect& start, SInt32 handle, Point p) {
  Rect r = start;
  if (handle == 0 || handle == 1 || handle == 2) r.top = p.v;
  if (handle == 4 || handle == 5 || handle == 6) r.bottom = p.v;
  if (handle == 6 || handle == 7 || handle == 0) r.left = p.h;
  if (handle == 2 || handle == 3 || handle == 4) r.right = p.h;
  return r;
}

// The inherited part is written before the block, and ReadBlock relies on that order. The block
// starts zeroed, so bytes that fill does not set are stored as zeros. The size may be smaller than
// kShapeBlockSize but never larger, and fill must leave the tag in the first four bytes alone. The
// optional after writes whatever follows the block.
OMStatus WriteBlock(FlattenMessage& m, UInt32 size, const std::function<void(UInt8*)>& fill,
                    const std::function<OMStatus()>& after) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  UInt8 block[kShapeBlockSize] = {};
  nble::PutU32(block, kShapeBlockTag);
  fill(block);
  status = DataStreamWrite(m.stream, block, size);
  if (status == kOMDone && after) status = after();
  return status;
}

// The outermost class allocates the record at its own full size; an ancestor reached through the
// inherited call then finds m.data set and reads into it. take sees the block only after the read
// and the tag check have succeeded.
OMStatus ReadBlock(UnflattenMessage& m, size_t recordSize, UInt32 size,
                   const std::function<OMStatus(Handle data, const UInt8* block)>& take) {
  bool made = false;
  if (m.data == nullptr) {
    m.data = NewHandleClear(Size(recordSize));
    if (m.data == nullptr) return memFullErr;
    made = true;
  } else if (GetHandleSize(m.data) < Size(recordSize)) {
    return nilHandleErr;
  }
  OMStatus status = OMInheritMessage(&m.header);
  UInt8 block[kShapeBlockSize] = {};
  if (status == kOMDone) status = DataStreamRead(m.stream, block, size);
  if (status == kOMDone && nble::GetU32(block) != kShapeBlockTag) status = kOMWrongRecordVersion;
  if (status == kOMDone) status = take(m.data, block);
  // Only the level that made the record frees it. An ancestor that fails just returns its status,
  // and a record supplied by the caller is left in place.
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

// Only kOMCreate allocates, and only if no subclass has done so already; kOMInitializeData works
// on the record it is given. The init runs after the inherited handler, so a subclass's values are
// set after its ancestors'.
OMStatus CreateOrInitialise(OMMessage* message, size_t recordSize, const std::function<void(Handle)>& init) {
  auto& m = OMArgs<OMCreateMessage>(message);
  bool made = false;
  if (message->code == kOMCreate && m.data == nullptr) {
    m.data = NewHandleClear(Size(recordSize));
    if (m.data == nullptr) return memFullErr;
    made = true;
  }
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) {
    if (made) {
      DisposeHandle(m.data);
      m.data = nullptr;
    }
    return status;
  }
  if (m.data != nullptr && GetHandleSize(m.data) >= Size(recordSize)) init(m.data);
  return kOMDone;
}

}  // namespace nbshape

// Zero means no pen and stays 0. Any other width gives at least one pixel: 0.25 rounds to 0 and is
// raised to 1, while 2.5 gives 3.
extern "C" SInt16 PenWidthPixels(Fixed width) {
  if (width == 0) return 0;
  return std::max<SInt16>(1, FixRound(width));
}

// Types other than the four floating ones count as finite unless the value is missing. Among
// floating values a NaN answers 0, and an infinity answers 1 only when the caller allows it.
extern "C" UInt8 FingerIsFiniteNumber(const Finger* f, UInt8 infinitiesAllowed) {
  const bool floating =
      f->type == kExtendedType || f->type == kCurrencyType || f->type == kDoubleType || f->type == kSingleType;
  if (!floating) return IsMissing(f) ? 0 : 1;
  double x = 0;
  ConvertType(f, &x);
  switch (std::fpclassify(x)) {
    case FP_ZERO:
    case FP_NORMAL:
    case FP_SUBNORMAL: return 1;
    case FP_INFINITE: return infinitiesAllowed != 0 ? 1 : 0;
    default: return 0;
  }
}

namespace {

using namespace nbshape;

constexpr Fixed kMaxBorder = 0x00140000;   /* 20.0, not included */
constexpr SInt16 kMaxPatternCode = 255;
constexpr SInt16 kBackgroundFill = -8;
// Only the pen attributes are marked as present here. GetStyle fills in the fill values as well,
// but a class that wants them reported has to add the bits, for which AnswerStyleBits can serve.
constexpr UInt16 kShapeGetMask = kStylePenColor | kStylePenPattern | kStylePenWidth;

// The width 0x00010000 is 1.0 in 16.16 fixed point. ShapeOf needs no null check, because
// CreateOrInitialise tests the record's size before calling this.
void SetDefaults(Handle data) {
  ShapeRecord* r = ShapeOf(data);
  r->style.penColor = RGBColor{0, 0, 0};
  r->style.shPen = 1;
  r->style.shBorder = 0x00010000;
  r->style.fillColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  r->style.shFill = 0;
}

// The record is freed last, since the inherited handler still works on it; if that handler fails,
// the record is kept.
OMStatus Dispose(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  if (message->data != nullptr) DisposeHandle(message->data);
  return kOMDone;
}

void PutRGB(UInt8* p, const RGBColor& c) {
  nble::PutU16(p, c.red);
  nble::PutU16(p + 2, c.green);
  nble::PutU16(p + 4, c.blue);
}

RGBColor GetRGB(const UInt8* p) { return RGBColor{nble::GetU16(p), nble::GetU16(p + 2), nble::GetU16(p + 4)}; }

// After the tag come the pen colour at 4, pen pattern at 10, width at 12, fill colour at 16 and
// fill pattern at 22; the rest stays zero. Unflatten must use the same offsets. The style is
// copied first because the inherited handler runs before the fill callback.
OMStatus Flatten(FlattenMessage& m) {
  ShapeRecord* r = ShapeOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const ShapeStyle s = r->style;
  return WriteBlock(m, kShapeBlockSize, [&](UInt8* b) {
    PutRGB(b + 4, s.penColor);
    nble::PutI16(b + 10, s.shPen);
    nble::PutI32(b + 12, s.shBorder);
    PutRGB(b + 16, s.fillColor);
    nble::PutI16(b + 22, s.shFill);
  });
}

OMStatus Unflatten(UnflattenMessage& m) {
  return ReadBlock(m, sizeof(ShapeRecord), kShapeBlockSize, [](Handle data, const UInt8* b) {
    ShapeStyle& s = ShapeOf(data)->style;
    s.penColor = GetRGB(b + 4);
    s.shPen = nble::GetI16(b + 10);
    s.shBorder = nble::GetI32(b + 12);
    s.fillColor = GetRGB(b + 16);
    s.shFill = nble::GetI16(b + 22);
    return kOMDone;
  });
}

/* A legend frame is filled with the background colour (-8) by design, so
   that code is a valid fill of legend frames, and of nothing else. */
bool BackgroundFillAllowed(ObjectID object, SInt16 fill) {
  const ClassID c = OMGetObjectClass(object);
  return fill == kBackgroundFill && (c == kTLegendFrameClass || OMIsSubclass(c, kTLegendFrameClass));
}

/* The reason of a failed check travels with the verdict and is not shown. */
OMStatus Validate(OMValidateMessage& m) {
  // The verdict is cleared before the checks and set again only at the end, so every early return
  // leaves the object marked invalid.
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  if (m.valid == 0) return kOMNotHandled;
  m.valid = 0;
  ShapeRecord* r = ShapeOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  const ShapeStyle s = r->style;
  if (s.shPen < 0 || s.shPen > kMaxPatternCode) return kOMNotHandled;
  // The width runs from 0 up to but not including 20.0: 0x0013FFFF passes and 0x00140000 fails.
  if (s.shBorder < 0 || s.shBorder >= kMaxBorder) return kOMNotHandled;
  if ((s.shFill < 0 || s.shFill > kMaxPatternCode) && !BackgroundFillAllowed(m.header.target, s.shFill)) {
    return kOMNotHandled;
  }
  m.valid = 1;
  return kOMDone;
}

// Replaces the defaults from SetDefaults with the view's current style. If the view or the record
// cannot be found, the style stays as it is and the attachment still succeeds.
OMStatus Attach(ItemIdsMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  ViewRecord* view = nbitemview::GetViewPtrFromId(m.first);
  ShapeRecord* r = ShapeOf(m.header.data);
  if (view == nullptr || r == nullptr) return kOMDone;
  r->style.shFill = view->fillPattern;
  r->style.shPen = view->penPattern;
  r->style.shBorder = view->penWidth;
  r->style.penColor = view->penColor;
  r->style.fillColor = view->fillColor;
  return kOMDone;
}

OMStatus GetStyle(ItemStyleMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  ShapeRecord* r = ShapeOf(m.header.data);
  if (r == nullptr || m.style == nullptr) return nilHandleErr;
  m.style->present |= kShapeGetMask;
  m.style->allHave = m.style->present;
  m.style->color = r->style.penColor;
  m.style->penPattern = r->style.shPen;
  m.style->penWidth = r->style.shBorder;
  m.style->fillPattern = r->style.shFill;
  m.style->fillColor = r->style.fillColor;
  return kOMDone;
}

// Fields are compared one by one, so any padding between them cannot make equal styles look
// different.
bool SameStyle(const ShapeStyle& a, const ShapeStyle& b) {
  return std::memcmp(&a.penColor, &b.penColor, sizeof(RGBColor)) == 0 && a.shPen == b.shPen &&
         a.shBorder == b.shBorder && std::memcmp(&a.fillColor, &b.fillColor, sizeof(RGBColor)) == 0 &&
         a.shFill == b.shFill;
}

// Answers kOMDone on every path, even when nothing was changed. The new style is built on a copy,
// so setting values the shape already has announces no change and redraws nothing.
OMStatus SetStyle(ItemStyleMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone || m.style == nullptr) return kOMDone;
  ShapeRecord* r = ShapeOf(m.header.data);
  if (r == nullptr) return kOMDone;
  const ItemStyleAttributes& a = *m.style;
  ShapeStyle next = r->style;
  if ((a.present & kStylePenPattern) != 0) next.shPen = a.penPattern;
  if ((a.present & kStylePenWidth) != 0) next.shBorder = a.penWidth;
  if ((a.present & kStylePenColor) != 0) next.penColor = a.color;
  if ((a.present & kStyleFillPattern) != 0) next.shFill = a.fillPattern;
  if ((a.present & kStyleFillColor) != 0) next.fillColor = a.fillColor;
  if (SameStyle(next, r->style)) return kOMDone;
  if (OMImChanging(m.header.target, kChangeKindEdit) != kOMDone) return kOMDone;
  // The old area must be invalidated before the style is replaced: when a pen shrinks from 10 to
  // 1, the new extent no longer covers the outer pixels of the old outline.
  OMSendSimpleMsg(m.header.target, kItemInvalidate);
  r = ShapeOf(m.header.data);
  if (r == nullptr) return kOMDone;
  r->style = next;
  RecomputeAndInval(m.header.target);
  return kOMDone;
}

// The margin is half of the rounded pen plus 4, and one more. A width of 1.0 gives (1 + 4) / 2 + 1
// = 3, so bounds of 10,10,20,20 get an extent of 7,7,23,23.
OMStatus ComputeExtent(OMMessage* message) {
  ShapeRecord* r = ShapeOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const SInt16 grow = SInt16((RoundedWidth(r->style) + 4) / 2 + 1);
  r->item.extent = r->item.bounds;
  InsetRect(&r->item.extent, SInt16(-grow), SInt16(-grow));
  r->item.extentValid = 1;
  return kOMDone;
}

/* Unlike the item's handles, those of a line-like shape take its pen size,
   and the view's drawing bracket is not asked. */
OMStatus DrawHandles(OMMessage* message) {
  ShapeRecord* r = ShapeOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const Rect b = r->item.bounds;
  const bool locked = (r->item.flags & kItemLocked) != 0;
  ViewRecord* view = nbitemview::GetViewPtrFromId(r->item.view);
  // With no height or no width, the eight handles would fall on top of one another, so the shape
  // gets handles at its ends like a line.
  const bool flat = b.bottom == b.top || b.right == b.left;
  Rect squares[8];
  int count = 0;
  if (flat) {
    const SInt16 size = view != nullptr && view->drawingSuspended != 0 ? SInt16(1) : PenPixels(r->style);
    count = ItemEndHandleRects(Point{b.top, b.left}, Point{b.bottom, b.right}, size, squares);
  } else {
    Point points[8];
    ItemHandlePoints(&b, points);
    for (int i = 0; i < 8; ++i) squares[i] = ItemHandleSquare(points[i]);
    count = 8;
  }
  // While the view's drawing is suspended, the squares are invalidated instead of painted.
  if (view != nullptr && view->drawingSuspended != 0) {
    for (int i = 0; i < count; ++i) nbitemview::ViewInvalRect(view, &squares[i]);
    return kOMDone;
  }
  PenPat(locked ? &qd.gray : &qd.black);
  for (int i = 0; i < count; ++i) PaintRect(&squares[i]);
  return kOMDone;
}

// Asks the item itself which handle lies under the click, then sends the same message on as a
// resize with that handle, or as a drag if there is none. The code is put back to kItemReshape
// afterwards, so the sender finds its message under the code it sent.
OMStatus Reshape(ItemClickMessage& m) {
  ItemPointMessage handle{};
  handle.header.target = m.header.target;
  handle.header.code = kItemHandleAt;
  handle.point = m.point;
  const bool found = OMSendMessage(&handle.header) == kOMDone && handle.found != 0;
  if (found) m.handle = handle.value;
  m.header.code = found ? kItemResize : kItemDrag;
  OMStatus status = OMSendMessage(&m.header);
  m.header.code = kItemReshape;
  return status;
}

}  // namespace

// Messages without a case, kOMClone among them, go to the parent class. The class-level messages
// are answered here without being passed on.
extern "C" OMStatus TShape(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(ShapeRecord), SetDefaults);
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kItemAttach: return Attach(OMArgs<ItemIdsMessage>(message));
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDrawHandles: return DrawHandles(message);
    case kItemComputeExtent: return ComputeExtent(message);
    case kItemReshape: return Reshape(OMArgs<ItemClickMessage>(message));
    default: return OMInheritMessage(message);
  }
}
