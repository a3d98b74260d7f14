/*
** Arranging the items of a view so that no two overlap.
**
** The items that take part (unlocked, answering 525 with a non-zero value)
** are sorted, by their reading position or grouped by the analysis they
** show, and stacked one below the other down the page columns with the
** chosen spacings; every other item keeps its place and, grown by the
** spacings, is part of the occupied region that the placement avoids. The
** placement itself is the view's free-spot search (view_pages.cpp), which
** new items use too.
**
** The working lists live in handles and the occupied region in a region so
** that a short heap ends the command with -108 and everything freed; the
** moves already made stay in the command's transaction, so Undo takes them
** back like any other.
*/
#include <algorithm>
#include <utility>

#include "analysis.h"
#include "index.h"
#include "menu_helpers.h"
#include "message_texts.h"
#include "om_classes.h"
#include "platform/cursors/cursors.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "view/view_events_internal.h"
#include "view_groups.h"
#include "view_set.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kArrangeItemsItem = 3;
constexpr SInt16 kWatchCursor = 4;
constexpr SInt16 kArrowTool = 0;

/* One arranged item. `rank` is its place in reading order; `earliest` the
   rank of the first item, in reading order, of the same analysis. */
struct Arranged {
  ObjectID item;
  Rect extent;
  SInt16 page;
  SInt32 index;
  SInt32 rank;
  ObjectID analysis;
  ClassID analysisClass;
  SInt32 earliest;
};

Arranged* Entries(Handle list) { return reinterpret_cast<Arranged*>(*list); }

SInt32 EntryCount(Handle list) { return list == nullptr ? 0 : SInt32(GetHandleSize(list) / sizeof(Arranged)); }

/* The reading order: page of the top-left corner, then top, then left;
   equal places keep the items list order, so the sort gives one answer. */
bool ReadsBefore(const Arranged& a, const Arranged& b) {
  if (a.page != b.page) return a.page < b.page;
  if (a.extent.top != b.extent.top) return a.extent.top < b.extent.top;
  if (a.extent.left != b.extent.left) return a.extent.left < b.extent.left;
  return a.index < b.index;
}

/* Items of one analysis stay in reading order; analyses come by the names
   of their classes, then by where their first item reads. */
bool GroupsBefore(const Arranged& a, const Arranged& b) {
  if (a.analysis == b.analysis) return a.rank < b.rank;
  const SInt16 names = OMCompareClassNames(a.analysisClass, b.analysisClass);
  if (names != 0) return names < 0;
  return a.earliest < b.earliest;
}

template <bool (*Before)(const Arranged&, const Arranged&)>
Boolean Less(SortRecord* record, SInt32 i, SInt32 j) {
  Arranged* e = Entries(static_cast<Handle>(record->context));
  return Before(e[i - 1], e[j - 1]);
}

void Swap(SortRecord* record, SInt32 i, SInt32 j) {
  Arranged* e = Entries(static_cast<Handle>(record->context));
  std::swap(e[i - 1], e[j - 1]);
}

void Sort(Handle list, SortLessProc less) {
  SortRecord record{EntryCount(list), less, Swap, list, 0};
  QuickSort(&record);
}

Rect Grown(Rect r, SInt16 h, SInt16 v) {
  InsetRect(&r, SInt16(-h), SInt16(-v));
  return r;
}

/* Adds the rect to the region; false when memory ran short. */
bool AddToRegion(RgnHandle region, const Rect& r) {
  RgnHandle piece = NewRgn();
  if (piece == nullptr) return false;
  RectRgn(piece, &r);
  UnionRgn(region, piece, region);
  const bool ok = QDError() == noErr;
  DisposeRgn(piece);
  return ok;
}

bool TakesPart(ObjectID item) {
  if (ViewItemTestFlags(item, kItemLocked) != 0) return false;
  ItemByteMessage m{};
  m.header.target = item;
  m.header.code = kItemHasAnalysisOutput;
  return OMSendMessage(&m.header) == kOMDone && m.value != 0;
}

/* The arranged items with their extents, and everything else, grown by the
   spacings, in the occupied region. */
OMStatus Collect(ViewRecord* view, Handle items, const ArrangeSettings& s, Handle list, RgnHandle occupied) {
  const SInt32 count = SInt32(GetHandleSize(items) / sizeof(ObjectID));
  SInt32 taking = 0;
  for (SInt32 i = 0; i < count; ++i) {
    const ObjectID item = reinterpret_cast<ObjectID*>(*items)[i];
    const Rect extent = ViewItemGetRect(item, kItemGetExtent2);
    if (!TakesPart(item)) {
      if (!AddToRegion(occupied, Grown(extent, s.horizontalSpacing, s.verticalSpacing))) return memFullErr;
      continue;
    }
    SetHandleSize(list, Size(taking + 1) * Size(sizeof(Arranged)));
    if (MemError() != noErr) return memFullErr;
    Arranged& e = Entries(list)[taking];
    e = Arranged{item, extent, ViewPageIndexAtPoint(view, Point{extent.top, extent.left}), i, 0, 0, 0, 0};
    ++taking;
  }
  return kOMDone;
}

/* The single source analysis of an item, or 0. */
ObjectID SourceAnalysis(ObjectID item) {
  DataSourceMessage m{};
  m.header.target = item;
  m.header.code = kAnalysisDataSource;
  m.sourceClass = kTAnalysisClass;
  const OMStatus status = OMSendMessage(&m.header);
  if (m.sources != nullptr) DisposeHandle(m.sources);
  return status == kOMDone && m.count == 1 ? m.source : 0;
}

/* Ranks in reading order (the list is in reading order), then each item's
   analysis and the rank where that analysis first reads. */
void GroupByAnalysis(Handle list) {
  const SInt32 n = EntryCount(list);
  for (SInt32 i = 0; i < n; ++i) {
    Arranged& e = Entries(list)[i];
    e.rank = i;
    e.analysis = SourceAnalysis(e.item);
    e.analysisClass = e.analysis == 0 ? 0 : OMGetObjectClass(e.analysis);
    e.earliest = i;
    for (SInt32 j = 0; j < i; ++j) {
      if (Entries(list)[j].analysis == e.analysis) {
        e.earliest = Entries(list)[j].earliest;
        break;
      }
    }
  }
  Sort(list, Less<GroupsBefore>);
}

SInt32 ColumnLeft(const ViewRecord* view, SInt32 h, SInt16 pageWidth) {
  const SInt32 offset = std::max<SInt32>(0, h - view->drawingArea.left);
  return view->drawingArea.left + offset / pageWidth * pageWidth;
}

/* The first candidate: the extent in the page column of the previous
   rect's left edge, at the same place within its page width, its top at the
   previous rect's bottom. */
Rect FirstCandidate(const ViewRecord* view, const Rect& extent, const Rect& previous, SInt16 pageWidth) {
  const SInt32 inPage = (SInt32(extent.left) - view->drawingArea.left) % pageWidth;
  const SInt32 left = ColumnLeft(view, previous.left, pageWidth) + (inPage < 0 ? inPage + pageWidth : inPage);
  Rect r = extent;
  OffsetRect(&r, SInt16(left - extent.left), SInt16(SInt32(previous.bottom) - extent.top));
  ViewSnapRectToGrid(view, &r);
  return r;
}

/* The rect with its left edge the spacing right of its page column's. */
Rect AlignedLeft(const ViewRecord* view, Rect r, SInt16 spacing, SInt16 pageWidth) {
  const SInt32 left = ColumnLeft(view, r.left, pageWidth) + spacing;
  OffsetRect(&r, SInt16(left - r.left), 0);
  return r;
}

void MoveItem(ViewRecord* view, ObjectID item, const Rect& from, const Rect& to) {
  if (from.top == to.top && from.left == to.left) return;
  ViewInvalRect(view, &from);
  ViewInvalRect(view, &to);
  ItemMappingMessage m{};
  m.header.target = item;
  m.header.code = kItemMapByUser;
  MappingInit(&m.mapping, &from, &to);
  OMSendMessage(&m.header);
}

OMStatus Place(ViewRecord* view, Handle list, const ArrangeSettings& s, RgnHandle occupied) {
  SInt16 pageWidth, pageHeight;
  ViewPageSize(view, &pageWidth, &pageHeight);
  Rect previous{0, 0, 0, 0};
  for (SInt32 i = 0; i < EntryCount(list); ++i) {
    const Arranged e = Entries(list)[i];
    Rect candidate = FirstCandidate(view, e.extent, previous, pageWidth);
    /* Aligned before the search, so that the search clears the place the
       item takes: shifted left afterwards it could cover a locked item. */
    if (s.alignLeft != 0) candidate = AlignedLeft(view, candidate, s.horizontalSpacing, pageWidth);
    Rect taken = ViewFindFreeSpot(view, &candidate, occupied, s.allowPageBreaks != 0);
    if (s.alignLeft != 0) {
      const Rect aligned = AlignedLeft(view, taken, s.horizontalSpacing, pageWidth);
      if (!RectInRgn(&aligned, occupied)) taken = aligned;
    }
    MoveItem(view, e.item, e.extent, taken);
    if (!AddToRegion(occupied, Grown(taken, s.horizontalSpacing, s.verticalSpacing))) return memFullErr;
    previous = Grown(taken, 0, s.verticalSpacing);
  }
  return kOMDone;
}

OMStatus Arrange(ViewRecord* view, Handle items, const ArrangeSettings& s) {
  Handle list = NewHandle(0);
  RgnHandle occupied = NewRgn();
  OMStatus status = kOMDone;
  if (list == nullptr || occupied == nullptr) status = memFullErr;
  if (status == kOMDone) status = Collect(view, items, s, list, occupied);
  if (status == kOMDone) {
    Sort(list, Less<ReadsBefore>);
    if (s.method == kArrangeByAnalysis) GroupByAnalysis(list);
    ViewBeginDrawing(view);
    status = Place(view, list, s, occupied);
    ViewEndDrawing(view);
  }
  if (list != nullptr) DisposeHandle(list);
  if (occupied != nullptr) DisposeRgn(occupied);
  return status;
}

}  // namespace

extern "C" OMStatus ViewArrangeItems(ViewRecord* view, const ArrangeSettings* settings) {
  if (view == nullptr || view->signature != kViewSignature || settings == nullptr || view->pageComposite == 0) {
    return paramErr;
  }
  ComPartListMessage parts{};
  parts.header.target = view->pageComposite;
  parts.header.code = kComPartList;
  parts.includeHidden = 1;
  const OMStatus listed = OMSendMessage(&parts.header);
  Handle items = parts.list;
  if (listed != kOMDone || items == nullptr || GetHandleSize(items) == 0) {
    if (items != nullptr) DisposeHandle(items);
    return listed;
  }
  nbviewevents::ViewEndItemEditing(view);
  nbviewevents::SelectToolOnPalette(view, kArrowTool);
  Str255 name;
  GetMenuIDItemText(kViewArrangeMenu, kArrangeItemsItem, name);
  if (name[0] > 0) --name[0];
  const bool own = BeginWindowTransaction(view->viewObject, name) == noErr;
  nbviewevents::SetCursorById(kWatchCursor);
  if (view->port != nullptr) SetPort(view->port);
  OMStatus status = kOMDone;
  if (settings->method == kArrangeByPosition || settings->method == kArrangeByAnalysis) {
    status = Arrange(view, items, *settings);
  } else {
    SorryGuy();
  }
  DisposeHandle(items);
  ViewFitPageGridToItems(view);
  InitCursor();
  if (own) EndWindowTransaction(view->viewObject);
  return status;
}
