/*
** TPlottedLine (class 133, parent TPlot) and TPlottedStraightLine (134):
** lines an analysis draws over a graph. A plotted line draws nothing
** itself: it computes pixel geometry and keeps it in ordinary drawing
** items of the view (a line item for a straight line on linear axes, one
** polygon per continuous piece of a sampled line or curve), owned by the
** plot; the base forwards the item protocol to them. Recomputation is lazy:
** the graph sends 665 after changes, and a line not marked `drawn`
** computes its pieces again.
**
** Invariant: `segments` holds only items this line made; every path that
** replaces pieces disposes the ones it drops, and disposing the line
** disposes them all.
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graph/graph_classes.h"
#include "graph/graph_internal.h"
#include "graph/innard_internal.h"
#include "graph/plot_chart_internal.h"
#include "graph/plot_curve_internal.h"
#include "graph_reactions.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_selections.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"
#include "view_shapes.h"
#include "view_text.h"
#include "view_set.h"

namespace nbcurve {

namespace {

constexpr UInt16 kStyleLineEnds = 0x100;
// Pascal strings: the first byte counts the characters that follow, here 21.
const unsigned char kSaturation[] = "\x15" "lineOrCurveSaturation";

}  // namespace

// Accepts any record at least as large as a plotted line's, so it serves straight lines too. The
// pointer leads into a relocatable block, so callers fetch it again after allocating memory or
// sending messages.
PlottedLineData* LineOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(PlottedLineData))
             ? nullptr
             : reinterpret_cast<PlottedLineData*>(*h);
}

PlottedStraightLineData* StraightOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(PlottedStraightLineData))
             ? nullptr
             : reinterpret_cast<PlottedStraightLineData*>(*h);
}

// Returns a copy of the ids, so callers can send messages or change the list while they loop. A
// list still waiting to be resolved gives no ids, because its numbers come from a stored stream
// and do not yet name live objects.
std::vector<ObjectID> Segments(ObjectID self) {
  std::vector<ObjectID> out;
  const PlottedLineData* d = LineOf(OMGetObjectData(self));
  if (d == nullptr || !d->line.segmentsResolved || d->line.segments == nullptr || *d->line.segments == nullptr)
    return out;
  const Size n = GetHandleSize(d->line.segments) / 4;
  for (Size i = 0; i < n; ++i) out.push_back(reinterpret_cast<const ObjectID*>(*d->line.segments)[i]);
  return out;
}

// Leaves an empty, resolved list, ready for AppendSegment. Ids that are 0 or whose object has gone
// are skipped.
void DisposeSegments(ObjectID self) {
  for (ObjectID item : Segments(self)) {
    if (item == 0 || !OMObjectIsReallyHere(item)) continue;
    // Cuts the item's ties to view and owner before it is disposed, so neither is still linked to
    // it at that moment.
    ViewItemSetViewAndOwner(item, 0, 0);
    OMDisposeObject(&item);
  }
  // Fetched only now, since disposing items may have moved the record.
  PlottedLineData* d = LineOf(OMGetObjectData(self));
  if (d != nullptr && d->line.segments != nullptr) {
    DisposeHandle(d->line.segments);
    d->line.segments = nullptr;
  }
  if (d != nullptr) d->line.segmentsResolved = 1;
}

// Hands the item over to the line. On false the list does not hold it, and the caller must dispose
// it itself, as ComputeStraight does.
bool AppendSegment(ObjectID self, ObjectID item) {
  PlottedLineData* d = LineOf(OMGetObjectData(self));
  if (d == nullptr) return false;
  // Unresolved numbers cannot be mixed with live ids, so such a list is dropped and a new one
  // begun.
  if (!d->line.segmentsResolved) {
    if (d->line.segments != nullptr) DisposeHandle(d->line.segments);
    d->line.segments = nullptr;
    d->line.segmentsResolved = 1;
  }
  if (d->line.segments == nullptr && (d->line.segments = NewHandle(0)) == nullptr) return false;
  const Size size = GetHandleSize(d->line.segments);
  SetHandleSize(d->line.segments, size + 4);
  // SetHandleSize returns no status, so failure shows only in MemError, which must be asked at
  // once.
  if (MemError() != noErr) return false;
  // Growing the list may have moved the record. The new id goes at the old end: a list of two ids
  // grows from 8 to 12 bytes and takes the third at offset 8.
  d = LineOf(OMGetObjectData(self));
  std::memcpy(*d->line.segments + size, &item, 4);
  return true;
}

// Returns 0 for no points or no memory. A new item belongs to no list until AppendSegment takes
// it.
ObjectID NewPolygonPiece(ObjectID self, const Piece& points) {
  const PlottedLineData* d = LineOf(OMGetObjectData(self));
  if (d == nullptr || points.empty()) return 0;
  // Read before NewHandle, which may move the record that d points into.
  const ObjectID view = d->base.innard.item.view;
  Handle h = NewHandle(Size(points.size() * sizeof(Point)));
  if (h == nullptr) return 0;
  std::memcpy(*h, points.data(), points.size() * sizeof(Point));
  const ObjectID item = ViewNewPolygonItem(view, self, h);
  DisposeHandle(h);
  return item;
}

// Clears the style before asking, so a false answer never leaves an earlier item's attributes in
// it.
bool ReadItemStyle(ObjectID item, ItemStyleAttributes* style) {
  *style = ItemStyleAttributes{};
  ItemStyleMessage m{};
  m.header.target = item;
  m.header.code = kItemGetStyle;
  m.style = style;
  m.allParts = 1;
  return item != 0 && OMObjectIsReallyHere(item) && OMSendMessage(&m.header) == kOMDone;
}

void ApplyItemStyle(ObjectID item, ItemStyleAttributes* style) {
  ItemStyleMessage m{};
  m.header.target = item;
  m.header.code = kItemSetStyle;
  m.style = style;
  m.allParts = 1;
  if (item != 0 && OMObjectIsReallyHere(item)) OMSendMessage(&m.header);
}

// The message goes to the line itself, and LineSetStyle passes it on to the pieces. A new piece
// must therefore be in the list before this is called, or the pattern misses it. Without the
// parameter the style stays as it is.
void ApplySaturationPattern(ObjectID self) {
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  SInt16 saturation = 0;
  if (d == nullptr || !PlotParamShort(d->innard.parameters, kSaturation, &saturation)) return;
  ItemStyleAttributes style{};
  style.present = style.allHave = style.someHave = kStylePenPattern;
  style.penPattern = PatternForSaturation(saturation);
  ItemStyleMessage m{};
  m.header.target = self;
  m.header.code = kItemSetStyle;
  m.style = &style;
  OMSendMessage(&m.header);
}

SInt32 StepCountForAxis(ObjectID axis) {
  return CurveStepCount(GetItemBounds(axis));
}

// Does the work only for a line that is not marked `drawn`. The result of `compute` becomes the
// new mark, so a failed computation is tried again at the next update, though the message itself
// is answered as done.
OMStatus Recompute(OMMessage* message, bool (*compute)(ObjectID self)) {
  const ObjectID self = message->target;
  const PlottedLineData* d = LineOf(message->data);
  if (d == nullptr) return kOMNotHandled;
  if (d->line.drawn) return kOMDone;
  // The change is announced only when the sender has not marked the line as touched. A refusal
  // stops here, before any piece is altered.
  if (OMArgs<PlottedLineUpdateMessage>(message).touched == 0) {
    const OMStatus status = OMImChanging(self, kChangeSavedOnly);
    if (status != kOMDone) return status;
  }
  const bool drawn = compute(self);
  // The computation creates and changes items, so the earlier pointer can no longer be relied on.
  PlottedLineData* after = LineOf(OMGetObjectData(self));
  if (after != nullptr) after->line.drawn = drawn ? 1 : 0;
  return kOMDone;
}

}  // namespace nbcurve

namespace {

using namespace nbcurve;

// The tag fills bytes 0 to 3 and the `drawn` mark byte 4; the rest is written as zero.
constexpr UInt32 kLineBlockSize = 14;
// After the tag come the slope at byte 4, the intercept at 8 and the mark for known parameters at
// 12.
constexpr UInt32 kStraightBlockSize = 22;
constexpr SInt16 kStraightNameItem = 16;
constexpr SInt16 kTextsList = 20105;
constexpr SInt16 kLineLabelItem = 2;
constexpr UInt32 kLineKind = 3;
constexpr UInt16 kStyleNotForLines = 0x200 | 0x100 | 0x20;  /* fill colour, line ends, fill pattern */
const unsigned char kSlope[] = "\x09" "lineSlope";
const unsigned char kIntercept[] = "\x0d" "lineIntercept";

// Marks the extent as not valid as well, so the empty rectangle is not taken for a computed one.
void SetEmptyBounds(Handle h) {
  if (PlottedLineData* d = LineOf(h)) {
    d->base.innard.item.bounds = kEmptyMarkerRect;
    d->base.innard.item.extent = kEmptyMarkerRect;
    d->base.innard.item.extentValid = 0;
  }
}

/* ---- TPlottedLine ---- */

OMStatus LineCreate(OMMessage* message, Size size) {
  auto& m = OMArgs<OMCreateMessage>(message);
  const bool made = m.data == nullptr;
  if (made && (m.data = NewHandleClear(size)) == nullptr) return memFullErr;
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone && made) {
    // The object lets go of the record before it is disposed, so it never points at freed memory.
    // Only the level that made the record does this.
    OMSetObjectData(message->target, nullptr);
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

OMStatus LineInitialise(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return kOMDone;
  Handle h = OMGetObjectData(message->target);
  if (PlottedLineData* d = LineOf(h)) {
    // Overwrites the list handle without disposing it, so this may run only on a record that owns
    // no pieces yet.
    d->line = PlottedLineRecord{};
    // An empty new list counts as resolved; otherwise Segments would go on reporting nothing until
    // a resolve message came.
    d->line.segmentsResolved = 1;
  }
  SetEmptyBounds(h);
  return kOMDone;
}

OMStatus LineDispose(OMMessage* message) {
  // Must come before the parent's disposal, because the list of pieces is read from the object's
  // record.
  DisposeSegments(message->target);
  OMInheritMessage(message);
  return kOMDone;
}

// Writes the parent's part, then the block, then the ids of the pieces. LineUnflatten relies on
// this order.
OMStatus LineFlatten(FlattenMessage& m) {
  const ObjectID self = m.header.target;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const PlottedLineData* d = LineOf(OMGetObjectData(self));
  if (d == nullptr) return nilHandleErr;
  UInt8 block[kLineBlockSize] = {};
  nble::PutU32(block, kPlotBlockOldTag);
  block[4] = d->line.drawn;
  status = DataStreamWrite(m.stream, block, kLineBlockSize);
  if (status != kOMDone) return status;
  // Writing to the stream may move memory, so the record is fetched again.
  d = LineOf(OMGetObjectData(self));
  /* A list not resolved yet names no objects of ours: none is written. */
  const Handle segments = d == nullptr || !d->line.segmentsResolved ? nullptr : d->line.segments;
  const UInt32 count = segments == nullptr ? 0 : UInt32(GetHandleSize(segments) / 4);
  return WriteObjectListToStream(self, count, segments, m.stream);
}

// Reads what LineFlatten wrote. Until the ids are stored in the record the list belongs to this
// function, which disposes it if anything fails.
OMStatus LineUnflatten(UnflattenMessage& m) {
  UInt8 block[kLineBlockSize] = {};
  bool made = false;
  OMStatus status = nbchart::ReadBlock(m, Size(sizeof(PlottedLineData)), block, kLineBlockSize, &made);
  Handle list = nullptr;
  UInt32 count = 0;
  if (status == kOMDone) status = nbgraph::ReadCheckedIdList(m.stream, &count, &list);
  if (status == kOMDone) {
    // Needs no null test: ReadBlock has already checked that the record is large enough.
    PlottedLineData* d = LineOf(m.data);
    if (d->line.segments != nullptr) DisposeHandle(d->line.segments);
    d->line.segments = list;
    // Ids in an undo stream still name the same objects and can be used at once. Those from other
    // streams have to pass through LineResolve first.
    d->line.segmentsResolved = IsUndoStream(m.stream) ? 1 : 0;
    d->line.drawn = block[4];
    // The record owns the list from here on; clearing the variable keeps the cleanup below from
    // disposing it.
    list = nullptr;
  }
  if (list != nullptr) DisposeHandle(list);
  nbchart::EndRead(m, status, made);
  return status;
}

// Turns the stored ids into live ones before the parent resolves its own. If that fails the list
// stays unresolved, so Segments goes on reporting no pieces.
OMStatus LineResolve(OMMessage* message) {
  PlottedLineData* d = LineOf(message->data);
  if (d != nullptr && !d->line.segmentsResolved) {
    if (d->line.segments != nullptr &&
        ResolveIdList(UInt32(GetHandleSize(d->line.segments) / 4), d->line.segments) != kOMDone)
      return kOMNotHandled;
    // Resolving may have moved the record, so it is looked up again before the mark is set.
    if ((d = LineOf(message->data)) != nullptr) d->line.segmentsResolved = 1;
  }
  return OMInheritMessage(message);
}

/* 25: a change of the plot's parameters (or a notice without changes)
   makes the pieces stale; the whole display area is redrawn and taken as
   the line's bounds until the pieces are made again. */
bool ParameterChanged(ObjectID self, Handle enquirer, const unsigned char* const* keys, int keyCount) {
  // With no keys, any note about the plot's parameters is enough. With keys, a note counts only if
  // its change record can be read and names one of them.
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  if (d == nullptr) return false;
  const ObjectID parameters = d->innard.parameters;
  if (!IsAChangeEnquirer(enquirer) || parameters == 0) return false;
  const Size size = GetHandleSize(enquirer);
  const UInt32 count = nble::GetU32(reinterpret_cast<UInt8*>(*enquirer) + 4);
  const UInt32 held = UInt32((size - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote)));
  // Limited by what the enquirer's size can hold as well as by the count it states.
  for (UInt32 i = 0; i < std::min(count, held); ++i) {
    ChangeNote note;
    std::memcpy(&note, *enquirer + kChangeEnquirerHeaderSize + i * sizeof(ChangeNote), sizeof note);
    if (note.object != parameters) continue;
    if (keyCount == 0) return true;
    ParameterChangeRecord record{};
    if (note.change == 0 || GetParameterChangeRecord(note.change, &record) != kOMDone) continue;
    // The comparison includes the length byte, so a key must match as a whole: for lineSlope, 10
    // bytes are compared.
    for (int k = 0; k < keyCount; ++k)
      if (std::memcmp(record.key, keys[k], size_t(keys[k][0]) + 1) == 0) return true;
  }
  return false;
}

OMStatus LineChangeNotice(OMMessage* message) {
  const ObjectID self = message->target;
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(message).enquirer;
  // A notice without an enquirer always makes the pieces stale; one with an enquirer must mention
  // the plot's parameters.
  if (enquirer != nullptr && !ParameterChanged(self, enquirer, nullptr, 0)) return kOMDone;
  // Announced before the record is altered; a refusal leaves line and pieces untouched.
  const OMStatus status = OMImChanging(self, kChangeOtherEdit);
  if (status != kOMDone) return status;
  PlottedLineData* d = LineOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  d->line.drawn = 0;
  Rect area{};
  if (nbchart::DisplayBounds(d->base.innard.display, &area)) {
    if (ViewRecord* v = GetViewPtrFromId(d->base.innard.item.view)) ViewInvalRect(v, &area);
    // Marking the view for redrawing may move the record, so the pointer is renewed. ItemsRect
    // answers with these bounds while the line has no pieces.
    if ((d = LineOf(OMGetObjectData(self))) != nullptr) {
      d->base.innard.item.bounds = area;
      d->base.innard.item.extent = area;
    }
  }
  return kOMDone;
}

// `size` must be the full size of the actual message structure, as that many bytes are copied for
// each piece; a smaller one would cut off arguments. Every piece gets its own copy with its own
// target, so its answer does not alter the sender's message. Nothing is forwarded if the parent
// fails.
OMStatus ForwardAfterParent(OMMessage* message, size_t size) {
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  for (ObjectID item : Segments(message->target)) {
    if (item == 0 || !OMObjectIsReallyHere(item)) continue;
    std::vector<UInt8> copy(reinterpret_cast<const UInt8*>(message), reinterpret_cast<const UInt8*>(message) + size);
    auto* m = reinterpret_cast<OMMessage*>(copy.data());
    m->target = item;
    OMSendMessage(m);
  }
  return status;
}

/* Messages without arguments the pieces answer in place of the line (no
   inheritance). */
OMStatus ForwardOnly(OMMessage* message) {
  for (ObjectID item : Segments(message->target))
    if (item != 0 && OMObjectIsReallyHere(item)) OMSendSimpleMsg(item, message->code);
  return kOMDone;
}

// Asks the pieces in list order and stops at the first that is hit inside. Any other answer counts
// as a miss, and the status is always done.
OMStatus FirstHit(ItemPointMessage& m) {
  const UInt32 code = UInt32(m.header.code);
  m.value = kHitNothing;
  for (ObjectID item : Segments(m.header.target)) {
    if (item == 0 || !OMObjectIsReallyHere(item)) continue;
    ItemPointMessage q{};
    q.header.target = item;
    q.header.code = SInt32(code);
    q.point = m.point;
    if (OMSendMessage(&q.header) == kOMDone && q.value == kHitInside) {
      m.value = kHitInside;
      break;
    }
  }
  return kOMDone;
}

// Serves three rectangle messages by passing on the code it was asked with, so each piece gives
// the same kind of rectangle.
OMStatus ItemsRect(ItemRectMessage& m) {
  Rect all = kEmptyMarkerRect;
  bool any = false;
  for (ObjectID item : Segments(m.header.target)) {
    ItemRectMessage q{};
    q.header.target = item;
    q.header.code = m.header.code;
    if (item == 0 || !OMObjectIsReallyHere(item) || OMSendMessage(&q.header) != kOMDone) continue;
    // The first answer replaces the starting rectangle, which would otherwise become part of the
    // union.
    if (!any) all = q.rect;
    else UnionRect(&all, &q.rect, &all);
    any = true;
  }
  if (!any) {
    // With no piece answering, the line falls back on its own stored bounds, which
    // LineChangeNotice sets to the display area.
    const PlottedLineData* d = LineOf(m.header.data);
    all = d == nullptr ? kEmptyMarkerRect : d->base.innard.item.bounds;
  }
  m.rect = all;
  return kOMDone;
}

OMStatus LineGetStyle(ItemStyleMessage& m) {
  if (m.style == nullptr) return kOMDone;
  const PlottedLineData* d = LineOf(m.header.data);
  if (d != nullptr && d->line.segments != nullptr) ViewGatherSelectionStyle(d->line.segments, m.style);
  // Fill and line ends are hidden from the sender even if a piece reports them, and both summary
  // fields are made to agree with what is left.
  m.style->present = UInt16(m.style->present & ~kStyleNotForLines);
  m.style->allHave = m.style->someHave = m.style->present;
  return kOMDone;
}

// Removes the parts that do not apply to a line before the pieces see them. The caller's mask is
// put back afterwards, because the same structure may be used for further items.
OMStatus LineSetStyle(ItemStyleMessage& m) {
  if (m.style == nullptr) return kOMDone;
  const UInt16 kept = m.style->present;
  m.style->present = UInt16(kept & ~kStyleNotForLines);
  for (ObjectID item : Segments(m.header.target)) ApplyItemStyle(item, m.style);
  m.style->present = kept;
  return kOMDone;
}

OMStatus LineMapping(OMMessage* message) {
  const ObjectID self = message->target;
  OMInheritMessage(message);
  const ItemMapping mapping = OMArgs<ItemMappingMessage>(message).mapping;
  // A change of size alters the geometry, so the pieces are left to be computed again. Otherwise
  // they are mapped along with the line and stay valid.
  if (MappingChangesSize(&mapping)) {
    if (PlottedLineData* d = LineOf(OMGetObjectData(self))) d->line.drawn = 0;
    return kOMDone;
  }
  for (ObjectID item : Segments(self)) {
    if (item == 0 || !OMObjectIsReallyHere(item)) continue;
    // Each piece works on its own copy, so whatever it writes there does not reach the next one.
    ItemMappingMessage copy = OMArgs<ItemMappingMessage>(message);
    copy.header.target = item;
    OMSendMessage(&copy.header);
  }
  return kOMDone;
}

// Only marks the line as stale; the geometry is made again at the next update. If the change is
// refused, the parent does not get the message either.
OMStatus LineAxesChanged(OMMessage* message) {
  const OMStatus status = OMImChanging(message->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  if (PlottedLineData* d = LineOf(OMGetObjectData(message->target))) d->line.drawn = 0;
  return OMInheritMessage(message);
}

// Takes the style from the first piece. Without pieces, or without room for a style, the message
// is answered but left unchanged.
OMStatus LineLegendEntry(PlotLegendEntryMessage& m) {
  const std::vector<ObjectID> items = Segments(m.header.target);
  if (items.empty() || m.style == nullptr) return kOMDone;
  ItemStyleAttributes attributes{};
  ReadItemStyle(items.front(), &attributes);
  LineStyle style{};
  LineStyleFromAttributes(&style, &attributes);
  // Clears the whole entry first, so the bytes behind the style are zero. The kind comes first,
  // then the line style directly after it.
  std::memset(m.style->bytes, 0, sizeof m.style->bytes);
  std::memcpy(m.style->bytes, &kLineKind, sizeof kLineKind);
  std::memcpy(m.style->bytes + sizeof kLineKind, &style, sizeof style);
  if (m.label != nullptr) GetIndString(m.label, kTextsList, kLineLabelItem);
  return kOMDone;
}

/* ---- TPlottedStraightLine ---- */

void ReadParameters(ObjectID self) {
  PlottedStraightLineData* d = StraightOf(OMGetObjectData(self));
  if (d == nullptr) return;
  double slope = 0, intercept = 0;
  const ObjectID parameters = d->base.innard.parameters;
  // Both numbers are needed. If either is missing the line counts as having none, and the old
  // slope and intercept stay in the record unused.
  const bool have = PlotParamDouble(parameters, kSlope, &slope) && PlotParamDouble(parameters, kIntercept, &intercept);
  // Fetched again because reading the parameters may have moved the record.
  if ((d = StraightOf(OMGetObjectData(self))) == nullptr) return;
  d->straight.haveParameters = have ? 1 : 0;
  if (have) {
    d->straight.slope = float(slope);
    d->straight.intercept = float(intercept);
  }
  d->line.drawn = 0;
}

// Each value goes through the map of its own axis; only the order of the results changes when the
// axes are exchanged.
FixedPoint MapPair(const PlotDrawContext& c, double x, double y) {
  const Fixed a = PlotMapValue(c.xMapContext, float(x), c.xMap);
  const Fixed b = PlotMapValue(c.yMapContext, float(y), c.yMap);
  return c.axesExchanged ? FixedPoint{b, a} : FixedPoint{a, b};
}

/* Drops a first piece of another class, keeping its style. */
bool DropForeignFirst(ObjectID self, ClassID wanted, ItemStyleAttributes* kept) {
  // Looks at the first piece only, but disposes all of them when its class is not the wanted one.
  // True means that `kept` holds a style for the replacement; false means either that nothing was
  // dropped or that the old style could not be read.
  const std::vector<ObjectID> items = Segments(self);
  if (items.empty() || OMGetObjectClass(items.front()) == wanted) return false;
  const bool read = ReadItemStyle(items.front(), kept);
  DisposeSegments(self);
  return read;
}

// A style saved from the replaced piece wins over the saturation parameter, so switching between
// linear and other axes keeps the look of the line.
void StyleNewPiece(ObjectID self, ObjectID item, bool haveKept, ItemStyleAttributes* kept) {
  if (haveKept) ApplyItemStyle(item, kept);
  else ApplySaturationPattern(self);
}

// Makes or updates the one piece of a straight line. Linear axes need only a line item between two
// end points; on other axes the line may bend, so it is sampled into a polygon. An existing piece
// of the right class is changed in place, which keeps its style. False leaves the line marked as
// not drawn.
bool ComputeStraight(ObjectID self) {
  Handle plot = OMGetObjectData(self);
  const PlottedStraightLineData* d = StraightOf(plot);
  if (d == nullptr || !d->straight.haveParameters) return false;
  // Copied out now, as the calls below may move the record.
  const float slope = d->straight.slope, intercept = d->straight.intercept;
  const ObjectID view = d->base.innard.item.view;
  ItemStyleAttributes kept{};
  if (PlotAxesAreLinear(plot)) {
    Point p1{}, p2{};
    // Leaves before any piece is touched, so an existing one stays in the list.
    if (!PlotLineEndPoints(plot, self, slope, intercept, &p1, &p2)) return false;
    const bool haveKept = DropForeignFirst(self, kTLineClass, &kept);
    const std::vector<ObjectID> items = Segments(self);
    if (items.empty()) {
      const ObjectID item = ViewNewLineItem(view, self, p1, p2);
      if (item == 0) return false;
      /* A line of a graph never takes the view's arrowheads. */
      ItemStyleAttributes ends{};
      ends.present = ends.allHave = ends.someHave = kStyleLineEnds;
      ApplyItemStyle(item, &ends);
      // An item that the list could not take has no other owner, so it is disposed here.
      if (!AppendSegment(self, item)) {
        ObjectID gone = item;
        OMDisposeObject(&gone);
        return false;
      }
      // Comes after the append, because the saturation pattern reaches the piece through the list.
      StyleNewPiece(self, item, haveKept, &kept);
    } else {
      ItemRectMessage m{};
      m.header.target = items.front();
      m.header.code = kItemSetBounds;
      // Carries the two end points and is deliberately not sorted: p1 at v 90, h 10 and p2 at v
      // 20, h 200 give a top of 90 and a bottom of 20. Sorting would lose which diagonal the line
      // follows.
      m.rect = Rect{p1.v, p1.h, p2.v, p2.h};
      OMSendMessage(&m.header);
    }
    return true;
  }
  PlotDrawContext c{};
  // Supplies the maps and the plot area used for sampling, so all points must be computed before
  // PlotEndDrawing closes the context.
  if (!PlotBeginDrawing(plot, self, &c)) return false;
  ObjectID xAxis = 0, yAxis = 0;
  PlotGetAxes(plot, &xAxis, &yAxis);
  float lo = 0, hi = 0;
  AxisGetRange(xAxis, &lo, &hi);
  const Piece points = SampleStraightLine(slope, intercept, lo, hi, StepCountForAxis(xAxis),
                                          [&](double x, double y) { return MapPair(c, x, y); }, c.plotArea);
  PlotEndDrawing(&c);
  // No visible point is a finished result when there is no piece. With an old piece in the list
  // the answer is false, and StraightDraw then does not show it.
  if (points.empty()) return Segments(self).empty();
  const bool haveKept = DropForeignFirst(self, kTPolygonClass, &kept);
  const std::vector<ObjectID> items = Segments(self);
  if (items.empty()) {
    const ObjectID item = NewPolygonPiece(self, points);
    if (item == 0) return false;
    if (!AppendSegment(self, item)) {
      ObjectID gone = item;
      OMDisposeObject(&gone);
      return false;
    }
    StyleNewPiece(self, item, haveKept, &kept);
  } else {
    Handle h = NewHandle(Size(points.size() * sizeof(Point)));
    if (h == nullptr) return false;
    std::memcpy(*h, points.data(), points.size() * sizeof(Point));
    // Replaces only the points of the existing polygon, so its style survives. The temporary
    // handle is disposed after the message returns.
    ItemHandleMessage m{};
    m.header.target = items.front();
    m.header.code = kItemSetContent;
    m.handle = h;
    OMSendMessage(&m.header);
    DisposeHandle(h);
  }
  return true;
}

// Follows the parent's data in the stream. The two floats are stored through their bits in a fixed
// byte order, as in the bar plot's block.
OMStatus StraightFlatten(FlattenMessage& m) {
  const ObjectID self = m.header.target;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const PlottedStraightLineData* d = StraightOf(OMGetObjectData(self));
  if (d == nullptr) return nilHandleErr;
  UInt8 block[kStraightBlockSize] = {};
  nble::PutU32(block, kPlotBlockOldTag);
  UInt32 bits = 0;
  std::memcpy(&bits, &d->straight.slope, 4);
  nble::PutU32(block + 4, bits);
  std::memcpy(&bits, &d->straight.intercept, 4);
  nble::PutU32(block + 8, bits);
  block[12] = d->straight.haveParameters;
  return DataStreamWrite(m.stream, block, kStraightBlockSize);
}

// ReadBlock makes the larger record before it inherits, so LineUnflatten finds one present and
// does not make its own smaller one. If reading fails, this level is also the one that disposes
// it.
OMStatus StraightUnflatten(UnflattenMessage& m) {
  UInt8 block[kStraightBlockSize] = {};
  bool made = false;
  const OMStatus status =
      nbchart::ReadBlock(m, Size(sizeof(PlottedStraightLineData)), block, kStraightBlockSize, &made);
  if (status == kOMDone) {
    PlottedStraightLineData* d = StraightOf(m.data);
    UInt32 bits = nble::GetU32(block + 4);
    std::memcpy(&d->straight.slope, &bits, 4);
    bits = nble::GetU32(block + 8);
    std::memcpy(&d->straight.intercept, &bits, 4);
    d->straight.haveParameters = block[12];
    d->straight.spare = 0;
  }
  nbchart::EndRead(m, status, made);
  return status;
}

// The parent marks the line as stale on any parameter change. Slope and intercept are read again
// only when a note names one of them.
OMStatus StraightChangeNotice(OMMessage* message) {
  const ObjectID self = message->target;
  const OMStatus status = OMInheritMessage(message);
  static const unsigned char* const keys[] = {kSlope, kIntercept};
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(message).enquirer;
  if (enquirer != nullptr && ParameterChanged(self, enquirer, keys, 2)) ReadParameters(self);
  return status;
}

// Reads the parameters afresh, so the answer does not depend on an earlier notice. It also marks
// the line as stale. Without both numbers the kinds in the message stay as they came.
OMStatus StraightAxisKinds(PlotAxisKindsMessage& m) {
  ReadParameters(m.header.target);
  const PlottedStraightLineData* d = StraightOf(OMGetObjectData(m.header.target));
  if (d == nullptr || !d->straight.haveParameters) return kOMDone;
  m.kinds[0] = m.kinds[1] = kAxisKindReal;
  return kOMDone;
}

// Draws only what is up to date: a stale piece stays hidden until the next update. The first item
// is enough, since ComputeStraight keeps a single piece.
OMStatus StraightDraw(OMMessage* message) {
  const PlottedLineData* d = LineOf(message->data);
  const std::vector<ObjectID> items = Segments(message->target);
  if (d != nullptr && d->line.drawn && !items.empty()) OMSendSimpleMsg(items.front(), kItemDraw);
  return kOMDone;
}

// Turns every failure of the parent into the one answer kOMNotHandled.
OMStatus StraightValidate(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  return kOMDone;
}

}  // namespace

extern "C" {

// Most item messages go to the pieces through the Forward functions or loops over Segments.
OMStatus TPlottedLine(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return LineCreate(message, Size(sizeof(PlottedLineData)));
    case kOMInitializeData: return LineInitialise(message);
    case kOMDispose: return LineDispose(message);
    case kOMFlatten: return LineFlatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return LineUnflatten(OMArgs<UnflattenMessage>(message));
    case kOMResolveStoredIds: return LineResolve(message);
    case kOMChangeNotice: return LineChangeNotice(message);
    case kItemAttach: return ForwardAfterParent(message, sizeof(ItemIdsMessage));
    case kItemSetOwner:
    case kItemSetView: return ForwardAfterParent(message, sizeof(ItemIdsMessage));
    case kItemHitTest: return FirstHit(OMArgs<ItemPointMessage>(message));
    case kItemGetBounds:
    case kItemGetExtent2:
    case kItemGetExtent: return ItemsRect(OMArgs<ItemRectMessage>(message));
    case kItemGetStyle: return LineGetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return LineSetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return LineMapping(message);
    case kItemInvalidate:
    case kItemComputeExtent: return ForwardOnly(message);
    case kGraphAxesChanged: return LineAxesChanged(message);
    // Answered without inheriting and without touching the message, so a plotted line adds nothing
    // to the axis range.
    case kPlotAxisBounds:
    case kDisplayObjectSync: return kOMDone;
    // The line reports no legend entries of its own, yet it still describes its style when asked
    // for an entry directly.
    case kPlotLegendEntryCount: OMArgs<PlotEntryCountMessage>(message).count = 0; return kOMDone;
    case kPlotLegendEntries: OMArgs<PlotLegendEntriesMessage>(message).count = 0; return kOMDone;
    case kPlotLegendEntry: return LineLegendEntry(OMArgs<PlotLegendEntryMessage>(message));
    default: return OMInheritMessage(message);
  }
}

OMStatus TPlottedStraightLine(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    // The size of the full straight-line record is given here, so the parent's create message
    // finds it already made.
    case kOMCreate: return LineCreate(message, Size(sizeof(PlottedStraightLineData)));
    case kOMInitializeData: {
      const OMStatus status = OMInheritMessage(message);
      // The parent has set up the shared part by now; only the fields added by this class are
      // cleared.
      if (PlottedStraightLineData* d = StraightOf(OMGetObjectData(message->target))) d->straight = {};
      return status;
    }
    case kOMFlatten: return StraightFlatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return StraightUnflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return StraightValidate(OMArgs<OMValidateMessage>(message));
    case kOMGetName: return nbchart::AnswerPlotName(message, kStraightNameItem);
    case kOMChangeNotice: return StraightChangeNotice(message);
    case kPlotDraw: return StraightDraw(message);
    case kPlotAxisKinds: return StraightAxisKinds(OMArgs<PlotAxisKindsMessage>(message));
    // Only this class supplies a computation for the update message; the plotted line's own
    // dispatch passes it to its parent.
    case kPlottedLineUpdate: return Recompute(message, ComputeStraight);
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
