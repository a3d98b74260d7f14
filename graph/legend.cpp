/*
** TLegend (class 111): the framed box beside a graph that lists one pair
** (sample and label) per entry of its plots. The legend keeps its own copy
** of the graph's plot list (1550), rebuilds its pairs from the plots'
** entries (1551, and when it is drawn without pairs), lays them out in a
** column, two columns or a row, and remembers each entry's style in its
** `styles` list so the k-th entry keeps its style across rebuilds.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "graph/graph_internal.h"
#include "graph/legend_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_selections.h"
#include "view_set.h"
#include "view_shapes.h"
#include "view_text.h"

namespace {

using namespace nbgraph;

// The record lives in a relocatable handle, so a pointer taken here goes stale once a message is
// sent or memory is allocated. The code below copies what it needs into locals and calls this
// again after such steps.
LegendRecord* LegendOf(Handle data) { return RecordAs<LegendRecord>(data); }

// Overwrites the three list handles without releasing them, so it suits only a record that owns no
// lists yet, as in kOMInitializeData.
void ClearFields(LegendRecord* r) {
  r->anchorObject = 0;
  r->frame = 0;
  r->hasBorder = r->hasShadow = r->hasRoundCorners = 0;
  r->layout = 0;
  r->pairs = r->plots = r->styles = nullptr;
  r->anchor = AnchorRecord{};
}

/* ---- The styles list ---- */

bool GrowStyles(Handle styles, SInt16 capacity) {
  // A list that is already large enough is left alone: capacity never shrinks here, and only the
  // count says how many entries are in use.
  if (LegendStylesCapacity(styles) >= capacity) return true;
  SetHandleSize(styles, Size(kLegendStylesHeader + kLegendStyleEntrySize * UInt32(capacity)));
  if (MemError() != noErr) return false;
  auto* p = reinterpret_cast<SInt16*>(*styles);
  // The capacity is written only after the resize has succeeded. On failure the old capacity still
  // matches the old size, which LegendStylesFit requires to agree exactly.
  p[0] = capacity;
  return true;
}

// The count is the second 16-bit word of the header. It is not checked against the capacity, so
// callers grow the list first.
void SetStylesCount(Handle styles, SInt16 count) {
  if (styles != nullptr && *styles != nullptr) reinterpret_cast<SInt16*>(*styles)[1] = count;
}

// The index counts from 0 and is not checked. The pointer reaches into the handle's block, so it
// is good only until memory may move; callers store through it at once.
LegendStyleEntry* StyleAt(Handle styles, SInt16 i) {
  return reinterpret_cast<LegendStyleEntry*>(*styles + kLegendStylesHeader) + i;
}

// The cleared header reads as capacity 0 and count 0, which LegendStylesFit accepts as an empty
// list.
Handle NewStyles() {
  Handle h = NewHandleClear(Size(kLegendStylesHeader));
  return h;
}

// The pair writes its style through the pointer, so callers pass a local entry and not a place
// inside the styles handle, which could move while the message is handled.
OMStatus AskSample(ObjectID pair, LegendStyleEntry* sample) {
  LegendSampleMessage m{};
  m.header.target = pair;
  m.header.code = kLegendGetSample;
  m.sample = sample;
  return OMSendMessage(&m.header);
}

/* The styles list after the pairs (rebuild, 537, 1552). */
void RefreshStyles(Handle data) {
  LegendRecord* r = LegendOf(data);
  if (r == nullptr) return;
  if (r->styles == nullptr && (r = LegendOf(data)) != nullptr) r->styles = NewStyles();
  r = LegendOf(data);
  if (r->styles == nullptr) return;
  // The walk uses a copy because each pair is sent a message, and the record's own list may change
  // or move meanwhile.
  Handle pairs = ListCopy(r->pairs);
  // The styles list counts in 16 bits, so the limit is applied before narrowing: 40000 pairs give
  // 32767 entries instead of a negative number.
  const SInt16 n = SInt16(std::min<UInt32>(ListCount(pairs), 0x7FFF));
  if (n >= 1) {
    if (GrowStyles(r->styles, n)) {
      // The count starts at 0 and rises only after each entry is stored, so code that reads the
      // list while a pair is being asked sees finished entries only.
      SetStylesCount(r->styles, 0);
      for (SInt16 i = 0; i < n; ++i) {
        LegendStyleEntry sample{};
        AskSample(ListAt(pairs, UInt32(i)), &sample);
        r = LegendOf(data);
        *StyleAt(r->styles, i) = sample;
        SetStylesCount(r->styles, SInt16(i + 1));
      }
    }
  } else {
    // Without pairs, a style can still be remembered when exactly one plot has entries. Plots
    // answering 0, 2 and 0 give found = 1, and entry 1 of the second plot is kept; with two such
    // plots nothing is stored.
    Handle plots = ListCopy(r->plots);
    ObjectID only = 0;
    int found = 0;
    for (UInt32 i = 0; i < ListCount(plots); ++i) {
      PlotEntryCountMessage m{};
      m.header.target = ListAt(plots, i);
      m.header.code = kPlotLegendEntryCount;
      if (OMSendMessage(&m.header) == kOMDone && m.count >= 1) {
        only = m.header.target;
        found += 1;
      }
    }
    if (plots != nullptr) DisposeHandle(plots);
    r = LegendOf(data);
    if (found == 1 && GrowStyles(r->styles, 1)) {
      LegendStyleEntry entry{};
      Str255 label = {0};
      PlotLegendEntryMessage m{};
      m.header.target = only;
      m.header.code = kPlotLegendEntry;
      m.entry = 1;
      m.style = &entry;
      // The entry message carries a label buffer as well as a style; the label is dropped here.
      m.label = label;
      OMSendMessage(&m.header);
      if ((r = LegendOf(data)) != nullptr) *StyleAt(r->styles, 0) = entry;
    }
  }
  if (pairs != nullptr) DisposeHandle(pairs);
}

/* ---- Layout ---- */

Rect ExtentOf(ObjectID item) { return RectOf(item, kItemGetExtent2); }

// Places the pairs one after another from the top left of the legend's bounds. Each pair is moved
// first and measured afterwards, because the next position is derived from where its extent then
// lies. Layout 1 is two columns, 2 is a row, and any other value is a single column.
void LayOut(Handle data, ObjectID self) {
  LegendRecord* r = LegendOf(data);
  if (r == nullptr) return;
  Handle pairs = ListCopy(r->pairs);
  const UInt32 layout = r->layout;
  const Rect bounds = r->composite.item.bounds;
  const UInt32 n = ListCount(pairs);
  SInt16 column = 0;
  // Finds the widest left-hand pair, taking positions 1, 3, 5 and so on. An odd last pair has no
  // neighbour to its right, so k < n leaves it out. With widths 40 and 50, column becomes 53 after
  // the gap is added, and right-hand pairs start 53 past the left edge of their neighbour's
  // extent.
  if (layout == 1)
    for (UInt32 k = 1; k < n; k += 2) {
      const Rect e = ExtentOf(ListAt(pairs, k - 1));
      column = std::max<SInt16>(column, SInt16(e.right - e.left));
    }
  column = SInt16(column + 3);
  // Point holds the vertical coordinate first, while ViewItemMoveTopLeftTo takes the horizontal
  // one first.
  Point at{bounds.top, bounds.left};
  for (UInt32 k = 1; k <= n; ++k) {
    const ObjectID pair = ListAt(pairs, k - 1);
    ViewItemMoveTopLeftTo(pair, at.h, at.v);
    if (k == n) break;
    const Rect e = ExtentOf(pair);
    switch (layout) {
      case 1:
        // After an odd pair the next one goes to its right on the same row. After an even pair a
        // new row starts at the left edge, below the bottom of the right-hand pair.
        if (k % 2 == 1) at = Point{at.v, SInt16(e.left + column)};
        else at = Point{e.bottom, bounds.left};
        break;
      case 2: at = Point{at.v, SInt16(e.right + 3)}; break;
      default: at = Point{e.bottom, at.h}; break;
    }
  }
  if (pairs != nullptr) DisposeHandle(pairs);
  if ((r = LegendOf(data)) == nullptr) return;
  // The pairs have moved, so the stored extent no longer holds; ComputeExtent marks it valid
  // again. The anchor object is told to drop its extent too.
  r->composite.item.extentValid = 0;
  const ObjectID anchor = r->anchorObject;
  (void)self;
  if (anchor != 0) OMSendSimpleMsg(anchor, kItemInvalidateExtent);
}

void StyleFrame(Handle data) {
  LegendRecord* r = LegendOf(data);
  if (r == nullptr || r->frame == 0) return;
  const ObjectID frame = r->frame;
  ItemStyleAttributes style{};
  // Only the pen width and the corners are named as present. Both are supplied even when the
  // option is off: the width is then 0 and the ovals stay 0, which clears an earlier border or
  // rounding.
  style.present = kStylePenWidth | kStyleCorner;
  style.penWidth = r->hasBorder ? 0x00010000 : 0;
  /* Rounded corners are the view's rounded-rectangle corners, as ovals. */
  if (r->hasRoundCorners) {
    if (const ViewRecord* view = GetViewPtrFromId(ViewItemGetView(frame))) {
      style.cornerOvalHeight = view->cornerOvalHeight;
      style.cornerOvalWidth = view->cornerOvalWidth;
    }
  }
  ItemStyleMessage m{};
  m.header.target = frame;
  m.header.code = kItemSetStyle;
  m.style = &style;
  m.allParts = 1;
  OMSendMessage(&m.header);
  ItemByteMessage shadow{};
  shadow.header.target = frame;
  shadow.header.code = kItemSetShadow;
  shadow.value = r->hasShadow;
  OMSendMessage(&shadow.header);
}

/* 577: the union of the pairs' bounds, the frame round them. */
OMStatus ComputeExtent(Handle data, ObjectID self) {
  LegendRecord* r = LegendOf(data);
  if (r == nullptr) return kOMDone;
  Handle pairs = ListCopy(r->pairs);
  Rect bounds{-32000, -32000, -31999, -31999};
  for (UInt32 i = 0; i < ListCount(pairs); ++i) UnionIgnoringEmpty(&bounds, RectOf(ListAt(pairs, i), kItemGetBounds));
  if (pairs != nullptr) DisposeHandle(pairs);
  r = LegendOf(data);
  // With no pair to measure, the union is still the empty mark, and the item's present bounds
  // serve as the starting point instead.
  if (RectIsEmptyMark(bounds)) bounds = r->composite.item.bounds;
  r->composite.item.bounds = bounds;
  // The frame is made on demand, here, when there is none or the remembered object has gone. It is
  // styled at once from the legend's border, shadow and corner flags.
  if (r->frame == 0 || !OMObjectIsReallyHere(r->frame)) {
    ObjectID frame = OMNewObject(kTLegendFrameClass, OMGetObjectDocument(self));
    if (frame != 0) {
      OMImChanging(self, kChangeEdit);
      ViewItemSetViewAndOwner(frame, ViewItemGetView(self), self);
      if ((r = LegendOf(data)) != nullptr) r->frame = frame;
      StyleFrame(data);
    }
  }
  r = LegendOf(data);
  Rect extent = bounds;
  if (r->frame != 0) {
    Rect framed = bounds;
    // A negative inset enlarges: bounds from 20 to 90 across give a frame from 16 to 94. Without a
    // border the legend's extent then runs from 17 to 93; with one, the frame's own bounds and
    // extent are taken over.
    InsetRect(&framed, -4, -4);
    const ObjectID frame = r->frame;
    ViewItemSetBounds(frame, &framed);
    r = LegendOf(data);
    if (r->hasBorder) {
      r->composite.item.bounds = RectOf(frame, kItemGetBounds);
      extent = RectOf(frame, kItemGetExtent2);
      r = LegendOf(data);
    }
  }
  InsetRect(&extent, -3, -3);
  r->composite.item.extent = extent;
  r->composite.item.extentValid = 1;
  return kOMDone;
}

/* The pair of (plot, entry), or 0 with its position. */
ObjectID FindPair(Handle pairs, ObjectID plot, SInt16 entry, UInt32* position) {
  // The pairs hold their own keys, so each is asked in turn. A pair that does not answer is passed
  // over, and the position, counted from 0, is written only on a match.
  for (UInt32 i = 0; i < ListCount(pairs); ++i) {
    LegendPairKeyMessage m{};
    m.header.target = ListAt(pairs, i);
    m.header.code = kLegendPairGetKey;
    if (OMSendMessage(&m.header) == kOMDone && m.plot == plot && m.entry == entry) {
      *position = i;
      return m.header.target;
    }
  }
  return 0;
}

/* The rebuild (1551 with the visibility decision, or at drawing time). */
OMStatus Rebuild(Handle data, ObjectID self, bool drawing) {
  LegendRecord* r = LegendOf(data);
  if (r == nullptr) return kOMNotHandled;
  if (r->styles == nullptr) {
    Handle styles = NewStyles();
    if (styles == nullptr) return memFullErr;
    if ((r = LegendOf(data)) == nullptr) return kOMNotHandled;
    r->styles = styles;
  }
  // The old styles count as gone before the plots are asked. The same tally goes to each plot in
  // turn and is read only at the end, for the visibility decision.
  SetStylesCount(r->styles, 0);
  LegendTally tally{};
  OMSendSimpleMsg(self, kItemInvalidate);
  r = LegendOf(data);
  Handle plots = ListCopy(r->plots);
  const UInt32 plotCount = ListCount(plots);
  // One flag per existing pair, by position. If the pairs are (A,1), (A,2), (B,1) and plot A now
  // has one entry, the flags end as true, false, true and the middle pair is removed.
  std::vector<bool> marked(ListCount(r->pairs), false);
  OMStatus status = kOMDone;
  for (UInt32 p = 0; p < plotCount && status == kOMDone; ++p) {
    const ObjectID plot = ListAt(plots, p);
    PlotLegendEntriesMessage list{};
    list.header.target = plot;
    list.header.code = kPlotLegendEntries;
    list.tally = &tally;
    list.styles = LegendOf(data)->styles;
    status = OMSendMessage(&list.header);
    if (status != kOMDone) break;
    const SInt32 n = list.count;
    // A single plot with a single entry gets no pair unless the legend is being drawn. Skipping it
    // also leaves a pair from an earlier rebuild unmarked, so that pair is removed below.
    if (!(plotCount > 1 || n > 1 || drawing)) continue;
    for (SInt32 i = 1; i <= n && i <= 0x7FFF && status == kOMDone; ++i) {
      UInt32 position = 0;
      ObjectID pair = FindPair(LegendOf(data)->pairs, plot, SInt16(i), &position);
      if (pair == 0) {
        pair = OMNewObject(kTLegendPairClass, OMGetObjectDocument(self));
        if (pair == 0) {
          status = memFullErr;
          break;
        }
        ViewItemSetViewAndOwner(pair, ViewItemGetView(self), self);
        LegendPairKeyMessage key{};
        key.header.target = pair;
        key.header.code = kLegendPairSetKey;
        key.plot = plot;
        key.entry = SInt16(i);
        OMSendMessage(&key.header);
        r = LegendOf(data);
        // Until it is in the list the new pair is known only to this local variable, so it is
        // disposed of when the append fails.
        if (!ListAppend(&r->pairs, pair)) {
          OMDisposeObject(&pair);
          status = memFullErr;
          break;
        }
        position = ListCount(LegendOf(data)->pairs) - 1;
      }
      status = OMSendSimpleMsg(pair, kLegendPairRefresh);
      // A pair appended during this rebuild lies past the flags made at the start, so the flags
      // grow with the list.
      if (position >= marked.size()) marked.resize(position + 1, false);
      marked[position] = true;
    }
  }
  if (plots != nullptr) DisposeHandle(plots);
  // After a failure the flags are incomplete, and removing unmarked pairs would take away those of
  // plots not yet asked.
  if (status != kOMDone) return status;
  /* Pairs no plot entry asked for go, last first. */
  for (UInt32 k = UInt32(marked.size()); k-- > 0;) {
    if (marked[k]) continue;
    r = LegendOf(data);
    ObjectID pair = ListAt(r->pairs, k);
    if (pair == 0) continue;
    CompositeDeselectPart(self, pair);
    r = LegendOf(data);
    auto* ids = reinterpret_cast<ObjectID*>(*r->pairs);
    const UInt32 n = ListCount(r->pairs);
    std::memmove(ids + k, ids + k + 1, (n - k - 1) * sizeof(ObjectID));
    SetHandleSize(r->pairs, Size((n - 1) * sizeof(ObjectID)));
    if (n == 1) {
      // An emptied list is kept as nil, not as a handle of length 0.
      DisposeHandle(r->pairs);
      r->pairs = nullptr;
    }
    OMDisposeObject(&pair);
  }
  // The order matters: styles are read from the final set of pairs, the layout places that set,
  // and only then is the legend positioned against its anchor.
  RefreshStyles(data);
  LayOut(data, self);
  if ((r = LegendOf(data)) != nullptr) {
    const AnchorRecord anchor = r->anchor;
    if (anchor.anchoredTo != 0) AnchorPlaceItem(self, &anchor);
  }
  // A rebuild at drawing time stops here, so drawing never asks the graph to show or hide the
  // legend.
  if (drawing) return kOMDone;
  r = LegendOf(data);
  const ObjectID graph = r->anchorObject;
  ItemByteMessage chosen{};
  chosen.header.target = graph;
  chosen.header.code = kGraphLegendChosen;
  // The graph is asked whether a choice about the legend has been made; a nonzero answer leaves
  // visibility alone. Otherwise the tally decides: counts of 1 and 1 hide the legend, a count of 2
  // for any kind shows it.
  if (graph == 0 || OMSendMessage(&chosen.header) != kOMDone || chosen.value == 0) {
    const bool several = std::any_of(std::begin(tally.kindCounts), std::end(tally.kindCounts),
                                     [](SInt16 c) { return c > 1; });
    if (graph != 0) OMSendSimpleMsg(graph, several ? kGraphShowLegend : kGraphHideLegend);
  }
  return kOMDone;
}

OMStatus Dispose(OMMessage* m) {
  const OMStatus status = OMInheritMessage(m);
  if (status == kOMDone) {
    if (LegendRecord* r = LegendOf(m->data)) {
      ObjectID frame = r->frame;
      Handle pairs = r->pairs, plots = r->plots, styles = r->styles;
      // The fields are cleared before the parts are disposed of, so a message that reaches the
      // legend meanwhile finds no frame and no lists. The locals own them from here.
      r->frame = 0;
      r->pairs = r->plots = r->styles = nullptr;
      if (frame != 0 && OMObjectIsReallyHere(frame)) OMDisposeObject(&frame);
      for (UInt32 i = 0; i < ListCount(pairs); ++i) {
        ObjectID pair = ListAt(pairs, i);
        if (pair != 0 && OMObjectIsReallyHere(pair)) OMDisposeObject(&pair);
      }
      for (Handle h : {pairs, plots, styles})
        if (h != nullptr) DisposeHandle(h);
    }
  }
  if (m->data != nullptr) DisposeHandle(m->data);
  return kOMDone;
}

// The caller keeps its handle; the legend stores a copy. The copy is made before the old list is
// released, so running out of memory leaves the old list in place. Nil clears the list. The pairs
// stay as they are until a rebuild.
OMStatus SetPlots(Handle data, ObjectID self, Handle plots) {
  const OMStatus status = OMImChanging(self, kChangeSavedOnly);
  if (status != kOMDone) return status;
  Handle copy = nullptr;
  if (plots != nullptr && *plots != nullptr) {
    copy = ListCopy(plots);
    if (copy == nullptr) return memFullErr;
  }
  LegendRecord* r = LegendOf(data);
  if (r == nullptr) {
    if (copy != nullptr) DisposeHandle(copy);
    return kOMNotHandled;
  }
  if (r->plots != nullptr) DisposeHandle(r->plots);
  r->plots = copy;
  return kOMDone;
}

OMStatus SetBounds(OMMessage* m) {
  LegendRecord* r = LegendOf(m->data);
  const Rect& want = OMArgs<ItemRectMessage>(m).rect;
  // Unchanged bounds end here, without a redraw.
  if (r != nullptr && std::memcmp(&r->composite.item.bounds, &want, sizeof(Rect)) == 0) return kOMDone;
  if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
  if ((r = LegendOf(m->data)) != nullptr && r->frame != 0) {
    // The frame keeps the same distance of 4 from the bounds as in ComputeExtent.
    Rect framed = r->composite.item.bounds;
    InsetRect(&framed, -4, -4);
    ViewItemSetBounds(r->frame, &framed);
  }
  ViewItemRecomputeAndInval(m->target);
  return kOMDone;
}

OMStatus Mapping(OMMessage* m) {
  const ItemMapping mapping = OMArgs<ItemMappingMessage>(m).mapping;
  OMInheritMessage(m);
  // `changed` is read after the parent has handled the message, while the mapping was copied
  // before it.
  if (OMArgs<ItemMappingMessage>(m).changed == 0 || (mapping.kind != 0 && mapping.kind != 4)) return kOMDone;
  // Only a difference in width or height counts as a resize. A box 100 by 50 that lands elsewhere
  // at 100 by 50 has merely moved.
  const bool resized = mapping.source.right - mapping.source.left != mapping.destination.right - mapping.destination.left ||
                       mapping.source.bottom - mapping.source.top != mapping.destination.bottom - mapping.destination.top;
  LegendRecord* r = LegendOf(m->data);
  if (r == nullptr) return kOMDone;
  if (resized) {
    const AnchorRecord anchor = r->anchor;
    // A resized legend goes back to its anchor, and its pairs are laid out afresh except under
    // undo.
    if (anchor.anchoredTo != 0) AnchorPlaceItem(m->target, &anchor);
    if (m->code != kItemMapByUndo) LayOut(m->data, m->target);
  } else if (m->code != kItemMapByContainer) {
    // A move by the user or by undo sets a new relation to the anchor, computed from the new
    // position. A move by the container keeps the stored one.
    AnchorRecord anchor = r->anchor;
    AnchorComputeSide(m->target, &anchor);
    if ((r = LegendOf(m->data)) != nullptr) r->anchor = anchor;
  }
  ViewItemRecomputeAndInval(m->target);
  return kOMDone;
}

OMStatus AnchorTo(OMMessage* m) {
  const ObjectID object = OMArgs<ItemIdsMessage>(m).first;
  const OMStatus status = OMImChanging(m->target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  LegendRecord* r = LegendOf(m->data);
  if (r == nullptr) return kOMNotHandled;
  r->anchorObject = object;
  r->anchor.anchoredTo = object;
  // The side is computed on a local copy and stored afterwards through a fresh pointer, since the
  // record may move during the call.
  AnchorRecord anchor = r->anchor;
  AnchorComputeSide(m->target, &anchor);
  if ((r = LegendOf(m->data)) != nullptr) r->anchor = anchor;
  return kOMDone;
}

OMStatus PlaceAt(OMMessage* m) {
  const auto& a = OMArgs<ItemPlaceMessage>(m);
  LegendRecord* r = LegendOf(m->data);
  if (r == nullptr) return kOMNotHandled;
  const Rect old = r->composite.item.bounds;
  Rect moved = old;
  MoveRectToRefPoint(&moved, a.reference, a.point);
  // A placement that changes nothing returns before a change is announced.
  if (std::memcmp(&moved, &old, sizeof(Rect)) == 0) return kOMDone;
  if (OMImChanging(m->target, kChangeOtherEdit) != kOMDone) return kOMDone;
  // The old area is invalidated while the legend still lies there; Mapping invalidates again after
  // the move. Sending the container code keeps the stored anchor relation.
  OMSendSimpleMsg(m->target, kItemInvalidate);
  ItemMappingMessage map{};
  map.header.target = m->target;
  map.header.code = kItemMapByContainer;
  map.mapping = ItemMapping{0, old, moved};
  OMSendMessage(&map.header);
  return kOMDone;
}

OMStatus PartList(ComPartListMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) {
    m.list = nullptr;
    return kOMDone;
  }
  LegendRecord* r = LegendOf(m.header.data);
  if (r == nullptr) return kOMDone;
  Handle pairs = ListCopy(r->pairs);
  const ObjectID frame = r->frame;
  // Appending may replace the handle, so the work is done on a local that is written back at the
  // end. The pairs follow the parent's parts and the frame comes last.
  Handle list = m.list;
  for (UInt32 i = 0; i < ListCount(pairs); ++i)
    if (ListAt(pairs, i) != 0) ListAppend(&list, ListAt(pairs, i));
  if (frame != 0) ListAppend(&list, frame);
  if (pairs != nullptr) DisposeHandle(pairs);
  m.list = list;
  return kOMDone;
}

}  // namespace

namespace nbgraph {

void LegendLayOut(Handle data, ObjectID legend) { LayOut(data, legend); }
void LegendStyleFrame(Handle data) { StyleFrame(data); }

}  // namespace nbgraph

extern "C" {

SInt16 LegendStylesCapacity(Handle styles) {
  if (styles == nullptr || *styles == nullptr || GetHandleSize(styles) < Size(kLegendStylesHeader)) return 0;
  return reinterpret_cast<const SInt16*>(*styles)[0];
}

SInt16 LegendStylesCount(Handle styles) {
  if (styles == nullptr || *styles == nullptr || GetHandleSize(styles) < Size(kLegendStylesHeader)) return 0;
  return reinterpret_cast<const SInt16*>(*styles)[1];
}

// Tests that the header and the block size agree exactly. Capacity 3 with count 2 fits if the
// block holds the header and three entries; count 4 does not. Negative values fail before the
// capacity is converted to unsigned.
Boolean LegendStylesFit(Handle styles) {
  if (styles == nullptr || *styles == nullptr || GetHandleSize(styles) < Size(kLegendStylesHeader)) return false;
  const SInt16 capacity = LegendStylesCapacity(styles), count = LegendStylesCount(styles);
  return capacity >= 0 && count >= 0 && count <= capacity &&
         GetHandleSize(styles) == Size(kLegendStylesHeader + kLegendStyleEntrySize * UInt32(capacity));
}

OMStatus TLegend(OMMessage* m) {
  const ObjectID self = m->target;
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case kOMItemAcknowledge: return kOMDone;
    case kOMCreate: {
      const OMStatus status = CreateRecordThenInherit<LegendRecord>(m);
      if (status == kOMDone)
        if (LegendRecord* r = LegendOf(OMArgs<OMCreateMessage>(m).data)) r->composite.item.bounds = Rect{0, 0, 0, 0};
      return status;
    }
    case kOMInitializeData: {
      const OMStatus status = OMInheritMessage(m);
      if (status == kOMDone)
        if (LegendRecord* r = LegendOf(OMArgs<OMCreateMessage>(m).data)) ClearFields(r);
      return kOMDone;
    }
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return Dispose(m);
    case kOMFlatten: return LegendFlatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return LegendUnflatten(m);
    case kOMValidate: {
      auto& v = OMArgs<OMValidateMessage>(m);
      if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
      LegendRecord* r = LegendOf(m->data);
      // The flag is only ever lowered: a record the parent found invalid stays invalid whatever
      // its anchor says.
      if (v.valid != 0) v.valid = r != nullptr && AnchorRecordIsValid(&r->anchor) ? 1 : 0;
      return v.valid != 0 ? kOMDone : kOMNotHandled;
    }
    case kItemSetBounds: return SetBounds(m);
    case kItemPlaceByPoint: return PlaceAt(m);
    case kItemCopyAsPicture:
    case kItemHasOptions: return AnswerByte(m, 1);
    case kItemGetStyle: OMInheritMessage(m); return kOMDone;
    case kItemSetStyle:
      OMInheritMessage(m);
      RefreshStyles(m->data);
      return kOMDone;
    case kItemPartDeselected: {
      const ObjectID part = OMArgs<ItemIdsMessage>(m).first;
      if (LegendRecord* r = LegendOf(m->data)) {
        // The legend forgets the part before the parent handles the message. With the frame field
        // at 0, the next ComputeExtent makes a new frame.
        if (r->frame == part) r->frame = 0;
        ListRemove(r->pairs, part);
      }
      return OMInheritMessage(m);
    }
    case kItemDraw: {
      LegendRecord* r = LegendOf(m->data);
      // Passing true gives even a lone entry its pair, so a legend that is drawn has something to
      // show.
      if (r != nullptr && ListCount(r->pairs) == 0) Rebuild(m->data, self, true);
      return OMInheritMessage(m);
    }
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return Mapping(m);
    // Nudging is answered as no change and is not passed to the parent.
    case kItemNudge: OMArgs<ItemMappingMessage>(m).changed = 0; return kOMDone;
    case kItemComputeExtent: return ComputeExtent(m->data, self);
    case kItemAnchorTo: return AnchorTo(m);
    case kItemPlaceAtAnchor: {
      LegendRecord* r = LegendOf(m->data);
      if (r != nullptr) {
        const AnchorRecord anchor = r->anchor;
        if (anchor.anchoredTo != 0) AnchorPlaceItem(self, &anchor);
      }
      return kOMDone;
    }
    case kComPartList: return PartList(OMArgs<ComPartListMessage>(m));
    case kComDrawOver: return OMSendSimpleMsg(self, kItemComputeExtent);
    case kComInnard: {
      LegendRecord* r = LegendOf(m->data);
      OMArgs<ItemWordMessage>(m).value = r != nullptr ? r->frame : 0;
      return kOMDone;
    }
    case kComOwnOptions: return AnswerByte(m, LegendOptionsDialog(self));
    case kComDragChoice: OMArgs<ItemWordMessage>(m).value = 3; return kOMDone;
    // Deletion of single parts is declined here, and the delete message below is accepted without
    // effect; pairs go through Rebuild instead.
    case kComMayDelete: OMArgs<ComPartMessage>(m).answer = 0; return kOMDone;
    case kComDeletePart: return kOMDone;
    case kLegendSetPlots: return SetPlots(m->data, self, OMArgs<LegendPlotsMessage>(m).plots);
    case kLegendRebuildEntries: return Rebuild(m->data, self, false);
    case kLegendRefreshStyles: {
      LegendRecord* r = LegendOf(m->data);
      if (r == nullptr) return kOMNotHandled;
      Handle pairs = ListCopy(r->pairs);
      OMStatus status = kOMDone;
      // Refreshing stops at the first pair that fails, yet the styles are still collected
      // afterwards and the failure is returned. Pairs are neither added, removed nor laid out
      // here.
      for (UInt32 i = 0; i < ListCount(pairs) && status == kOMDone; ++i)
        status = OMSendSimpleMsg(ListAt(pairs, i), kLegendPairRefresh);
      if (pairs != nullptr) DisposeHandle(pairs);
      RefreshStyles(m->data);
      return status;
    }
    default: return OMInheritMessage(m);
  }
}

}  // extern "C"
