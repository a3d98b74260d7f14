/*
** What a graph answers for its own parts as a composite: opening their
** settings (565), the style of its frame and axes (536, 537), balloons of
** its titles and frame (1515), text export (573), and the points where a
** further note (1405) and the display title (1412) go.
**
** The plot frame stands for the graph: selected, it is the graph's plot
** area, styled by its fill and by the pens of the first x and y axes, and
** its settings are the graph options.
*/
#include <algorithm>
#include <cstring>

#include "graph/graph_internal.h"
#include "hints.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_selections.h"
#include "om_streams.h"
#include "platform/resources/resource_manager.h"
#include "view_shapes.h"
#include "view_text.h"

namespace {

using namespace nbgraph;

constexpr SInt16 kSettingsHints = 20104;
constexpr SInt16 kSomeHaveNoSettings = 1;
constexpr SInt16 kNoneHasSettings = 2;
constexpr SInt16 kPartBalloons = 4800;
constexpr SInt16 kXTitleBalloon = 57, kYTitleBalloon = 58, kFrameBalloon = 59;
constexpr UInt16 kFrameFillBits = kStyleFillPattern | kStyleFillColor;
constexpr UInt16 kAxisPenBits = kStylePenColor | kStylePenPattern | kStylePenWidth;
constexpr UInt16 kStyleSize = 0x0004;
constexpr SInt16 kNoteGap = 2;

bool Selected(Handle selected, ObjectID part) {
  for (UInt32 i = 0; i < ListCount(selected); ++i)
    if (ListAt(selected, i) == part) return true;
  return false;
}

bool IsPlotOf(Handle data, ObjectID part) {
  GraphRecord* g = GraphRecordOf(data);
  return g != nullptr && part != 0 && Selected(g->display.innards, part);
}

OMStatus AskStyle(ObjectID item, ItemStyleAttributes* style) {
  *style = ItemStyleAttributes{};
  ItemStyleMessage m{};
  m.header.target = item;
  m.header.code = kItemGetStyle;
  m.style = style;
  return OMSendMessage(&m.header);
}

/* The frame's style: its fill, and the pens of the first axes (a pen
   attribute on which the two axes differ is left out of the mask). */
ItemStyleAttributes PlotFrameStyle(Handle data) {
  GraphRecord* g = GraphRecordOf(data);
  ItemStyleAttributes style{};
  if (g == nullptr) return style;
  const ObjectID frame = g->frame;
  const ObjectID x = FirstAxis(data, 0), y = FirstAxis(data, 1);
  AskStyle(frame, &style);
  style.present &= UInt16(~kAxisPenBits);
  ItemStyleAttributes pens[2];
  int count = 0;
  for (ObjectID axis : {x, y})
    if (axis != 0 && AskStyle(axis, &pens[count]) == kOMDone) ++count;
  if (count == 0) return style;
  const ItemStyleAttributes& a = pens[0];
  style.penPattern = a.penPattern;
  style.penWidth = a.penWidth;
  style.color = a.color;
  UInt16 pen = UInt16(a.present & kAxisPenBits);
  if (count == 2) {
    const ItemStyleAttributes& b = pens[1];
    if (a.penPattern != b.penPattern || (b.present & kStylePenPattern) == 0) pen &= UInt16(~kStylePenPattern);
    if (a.penWidth != b.penWidth || (b.present & kStylePenWidth) == 0) pen &= UInt16(~kStylePenWidth);
    if (std::memcmp(&a.color, &b.color, sizeof a.color) != 0 || (b.present & kStylePenColor) == 0)
      pen &= UInt16(~kStylePenColor);
  }
  style.present |= pen;
  return style;
}

/* The first part's record whole; each further part narrows what all have
   and widens what some have. */
void Merge(ItemStyleAttributes* into, const ItemStyleAttributes& part, bool first) {
  if (first) {
    *into = part;
    into->allHave = into->someHave = part.present;
    return;
  }
  into->allHave &= part.present;
  into->someHave |= part.present;
}

OMStatus SendStyle(ObjectID item, ItemStyleAttributes* style, UInt16 mask, UInt8 allParts) {
  if (item == 0) return kOMDone;
  const UInt16 caller = style->present;
  style->present = UInt16(caller & mask);
  ItemStyleMessage m{};
  m.header.target = item;
  m.header.code = kItemSetStyle;
  m.style = style;
  m.allParts = allParts;
  const OMStatus status = OMSendMessage(&m.header);
  style->present = caller;
  return status;
}

/* Entry `index` of the parts' balloon list, a new handle of its text. */
bool BalloonText(SInt16 index, Handle* text, SInt16* length) {
  *text = nullptr;
  *length = 0;
  Handle list = GetResource(kLongStringListType, kPartBalloons);
  if (list == nullptr) return false;
  const UInt8* found = nullptr;
  SInt32 n = 0;
  const bool has = FindLongStringEntry(reinterpret_cast<const UInt8*>(*list), size_t(GetHandleSize(list)), index, &found, &n);
  /* The offset is taken before allocating, which may move the list. */
  const size_t at = has ? size_t(found - reinterpret_cast<const UInt8*>(*list)) : 0;
  if (has && (*text = NewHandle(n)) != nullptr) {
    if (n > 0) std::memcpy(**text, *list + at, size_t(n));
    *length = SInt16(n);
  }
  ReleaseResource(list);
  return *text != nullptr;
}

SInt16 TextSize(ObjectID item) {
  ItemStyleAttributes s;
  if (item == 0 || AskStyle(item, &s) != kOMDone || (s.present & kStyleSize) == 0) return 0;
  return s.size;
}

SInt16 Gap(SInt16 textSize) { return std::max<SInt16>(kNoteGap, SInt16(textSize / 3)); }

SInt16 LowestBottom(SInt16 bottom, ObjectID item) {
  if (item == 0) return bottom;
  const Rect r = RectOf(item, kItemGetBounds);
  return RectIsEmptyMark(r) ? bottom : std::max(bottom, r.bottom);
}

}  // namespace

namespace nbgraph {

/* 1509: an axis alone is dragged by itself (2); a plot, or an axis among
   several parts, moves the graph's contents (3). A press on the title, the
   frame or the empty plot area, which the parent classes leave without a
   way to move, moves the contents too: the graph is grabbed there as a
   table is grabbed anywhere. */
OMStatus GraphDragChoice(ItemWordMessage& m) {
  GraphRecord* g = GraphRecordOf(m.header.data);
  if (g == nullptr) return OMInheritMessage(&m.header);
  Handle selected = g->display.composite.selected;
  const UInt32 n = ListCount(selected);
  bool axis = false, plot = false;
  for (UInt32 i = 0; i < n; ++i) {
    const ObjectID part = ListAt(selected, i);
    axis = axis || (g->xAxes != nullptr && Selected(g->xAxes, part)) ||
           (g->yAxes != nullptr && Selected(g->yAxes, part));
    plot = plot || IsPlotOf(m.header.data, part);
  }
  if (n == 1 && axis) {
    m.value = 2;
    return kOMDone;
  }
  if (plot || (n > 1 && axis)) {
    m.value = 3;
    return kOMDone;
  }
  m.value = 0;
  const OMStatus status = OMInheritMessage(&m.header);
  if (m.value == 0) m.value = 3;
  return status;
}

/* 1510: the selected part is dragged as itself (579); a move it reports
   is applied here, marks the part as placed by the user and takes the
   title of its dimension along. */
OMStatus GraphDragPart(ItemClickMessage& m) {
  GraphRecord* g = GraphRecordOf(m.header.data);
  if (g == nullptr) return kOMNotHandled;
  if (ListCount(g->display.composite.selected) == 0) {
    m.changed = 0;
    return kOMDone;
  }
  const ObjectID part = ListAt(g->display.composite.selected, 0);
  const bool xAxis = g->xAxes != nullptr && Selected(g->xAxes, part);
  ItemClickMessage drag = m;
  drag.header.code = kItemDrag;
  drag.changed = 0;
  const OMStatus status = OMForwardMessage(&drag.header, part);
  if (status == kOMDone && drag.changed != 0) {
    ViewItemApplyMapping(part, &drag.mapping);
    ViewItemMarkUserPlaced(part);
    /* The record may have moved while the part was dragged. */
    g = GraphRecordOf(m.header.data);
    const ObjectID title = g == nullptr ? 0 : xAxis ? g->xAxisTitle : g->yAxisTitle;
    if (title != 0) ViewItemApplyMapping(title, &drag.mapping);
  }
  m.mapping = drag.mapping;
  m.changed = 0;
  return kOMDone;
}

/* 565: each selected part with settings opens them; the frame stands for
   the graph and opens its options. */
OMStatus GraphOpenSettings(ItemByteMessage& m) {
  const ObjectID self = m.header.target;
  GraphRecord* g = GraphRecordOf(m.header.data);
  if (g == nullptr) return kOMNotHandled;
  Handle selected = ListCopy(g->display.composite.selected);
  const ObjectID frame = g->frame;
  UInt8 cancelled = 0;
  UInt32 with = 0, without = 0;
  bool frameSelected = false;
  for (UInt32 i = 0; i < ListCount(selected) && cancelled == 0; ++i) {
    const ObjectID part = ListAt(selected, i);
    if (part == frame) {
      frameSelected = true;
      continue;
    }
    ItemByteMessage has{};
    has.header.target = part;
    has.header.code = kItemHasOptions;
    if (OMSendMessage(&has.header) != kOMDone || has.value != 1) {
      ++without;
      continue;
    }
    ++with;
    ItemByteMessage open{};
    open.header.target = part;
    open.header.code = kItemOptions;
    OMSendMessage(&open.header);
    cancelled = open.value;
  }
  if (selected != nullptr) DisposeHandle(selected);
  if (frameSelected && cancelled == 0) {
    ++with;
    ItemByteMessage own{};
    own.header.target = self;
    own.header.code = kComOwnOptions;
    OMSendMessage(&own.header);
    cancelled = own.value;
  }
  m.value = cancelled;
  if (cancelled == 0 && (with == 0 || without > 0)) {
    Str255 text;
    GetIndString(text, kSettingsHints, with == 0 ? kNoneHasSettings : kSomeHaveNoSettings);
    if (text[0] != 0) DisplayAlertHint(text[0], text + 1);
  }
  return kOMDone;
}

OMStatus GraphGetStyle(ItemStyleMessage& m) {
  GraphRecord* g = GraphRecordOf(m.header.data);
  if (g == nullptr || g->frame == 0 || !Selected(g->display.composite.selected, g->frame))
    return OMInheritMessage(&m.header);
  Handle selected = ListCopy(g->display.composite.selected);
  const ObjectID frame = g->frame;
  bool first = true;
  for (UInt32 i = 0; i < ListCount(selected); ++i) {
    const ObjectID part = ListAt(selected, i);
    ItemStyleAttributes s{};
    if (part == frame) s = PlotFrameStyle(m.header.data);
    else if (AskStyle(part, &s) != kOMDone) continue;
    Merge(m.style, s, first);
    first = false;
  }
  if (selected != nullptr) DisposeHandle(selected);
  return kOMDone;
}

OMStatus GraphSetStyle(ItemStyleMessage& m) {
  const ObjectID self = m.header.target;
  OMImChanging(self, kChangeSavedOnly);
  GraphRecord* g = GraphRecordOf(OMGetObjectData(self));
  if (g == nullptr) return kOMNotHandled;
  const bool passThrough = m.allParts != 0;
  const ObjectID frame = g->frame, legend = g->legend;
  Handle selected = ListCopy(g->display.composite.selected);
  bool plotSelected = false;
  for (UInt32 i = 0; i < ListCount(selected); ++i) plotSelected = plotSelected || IsPlotOf(OMGetObjectData(self), ListAt(selected, i));
  if (!passThrough && frame != 0 && Selected(selected, frame)) {
    for (UInt32 i = 0; i < ListCount(selected); ++i) {
      const ObjectID part = ListAt(selected, i);
      if (part != frame) {
        SendStyle(part, m.style, 0xFFFF, m.allParts);
        continue;
      }
      SendStyle(frame, m.style, kFrameFillBits, m.allParts);
      SendStyle(FirstAxis(OMGetObjectData(self), 0), m.style, kAxisPenBits, m.allParts);
      SendStyle(FirstAxis(OMGetObjectData(self), 1), m.style, kAxisPenBits, m.allParts);
    }
  } else {
    OMInheritMessage(&m.header);
  }
  if (selected != nullptr) DisposeHandle(selected);
  if (!passThrough && legend != 0 && plotSelected && OMObjectIsReallyHere(legend))
    OMSendSimpleMsg(legend, kLegendRefreshStyles);
  OMSendSimpleMsg(self, kComPlaceParts);
  return kOMDone;
}

OMStatus GraphPartBalloon(ItemBalloonMessage& m) {
  GraphRecord* g = GraphRecordOf(m.header.data);
  SInt16 entry = 0;
  if (g != nullptr && m.part != 0) {
    if (m.part == g->xAxisTitle) entry = kXTitleBalloon;
    else if (m.part == g->yAxisTitle) entry = kYTitleBalloon;
    else if (m.part == g->frame) entry = kFrameBalloon;
  }
  if (entry == 0) return OMInheritMessage(&m.header);
  m.rect = RectOf(m.part, kItemGetBounds);
  Handle text = nullptr;
  SInt16 length = 0;
  m.found = BalloonText(entry, &text, &length) ? 1 : 0;
  m.text = text;
  m.length = length;
  return kOMDone;
}

/* 573: the display title when shown, then each note, a line each. */
OMStatus GraphExportText(ItemExportTextMessage& m) {
  GraphRecord* g = GraphRecordOf(m.header.data);
  if (g == nullptr) return kOMNotHandled;
  Handle parts = NewHandle(0);
  if (parts == nullptr) return memFullErr;
  if (g->display.title != 0 && g->display.titleShown != 0 && !ListAppend(&parts, g->display.title)) {
    DisposeHandle(parts);
    return memFullErr;
  }
  g = GraphRecordOf(m.header.data);
  for (SInt16 i = 0; g != nullptr && i < g->display.noteCount; ++i) {
    if (g->display.notes == nullptr || GetHandleSize(g->display.notes) < Size((i + 1) * sizeof(DisplayNoteEntry))) break;
    const ObjectID note = reinterpret_cast<const DisplayNoteEntry*>(*g->display.notes)[i].note;
    if (!ListAppend(&parts, note)) {
      DisposeHandle(parts);
      return memFullErr;
    }
    g = GraphRecordOf(m.header.data);
  }
  static const char kLineEnd[2] = {13, 10};
  OMStatus status = kOMDone;
  for (UInt32 i = 0; i < ListCount(parts) && status == kOMDone; ++i) {
    ItemExportTextMessage part{};
    part.header.target = ListAt(parts, i);
    part.header.code = kItemExportText;
    part.stream = m.stream;
    status = OMSendMessage(&part.header);
    if (status == kOMDone) status = DataStreamWrite(m.stream, kLineEnd, sizeof kLineEnd);
  }
  DisposeHandle(parts);
  return status;
}

/* 1405: below the plots, the shown axes and titles, the shown legend and
   title. */
Point GraphNotePoint(Handle data) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return Point{0, 0};
  const Rect bounds = g->display.composite.item.bounds;
  SInt16 bottom = bounds.bottom;
  Handle plots = PlotsOf(data);
  for (UInt32 i = 0; i < ListCount(plots); ++i) bottom = LowestBottom(bottom, ListAt(plots, i));
  if (plots != nullptr) DisposeHandle(plots);
  for (int d = 0; d < 2; ++d) {
    g = GraphRecordOf(data);
    Handle axes = ListCopy(d == 0 ? g->xAxes : g->yAxes);
    const bool shown = axes != nullptr && (d == 0 ? g->xAxisHidden : g->yAxisHidden) == 0;
    const ObjectID title = d == 0 ? g->xAxisTitle : g->yAxisTitle;
    if (shown) {
      for (UInt32 i = 0; i < ListCount(axes); ++i) bottom = LowestBottom(bottom, ListAt(axes, i));
      bottom = LowestBottom(bottom, title);
    } else if (d == 0) {
      bottom = std::max<SInt16>(bottom, SInt16(bounds.bottom + 2));
    }
    if (axes != nullptr) DisposeHandle(axes);
  }
  g = GraphRecordOf(data);
  if (g->legendShown) bottom = LowestBottom(bottom, g->legend);
  g = GraphRecordOf(data);
  if (g->display.titleShown) bottom = LowestBottom(bottom, g->display.title);
  g = GraphRecordOf(data);
  SInt16 size = 0;
  if (g->display.noteCount >= 2 && g->display.notes != nullptr &&
      GetHandleSize(g->display.notes) >= Size(sizeof(DisplayNoteEntry)))
    size = TextSize(reinterpret_cast<const DisplayNoteEntry*>(*g->display.notes)[0].note);
  return Point{SInt16(bottom + Gap(size)), bounds.left};
}

/* 1412: above the anchor rectangle's top-left corner. */
Point GraphTitlePoint(Handle data, ObjectID graph) {
  GraphRecord* g = GraphRecordOf(data);
  if (g == nullptr) return Point{0, 0};
  const ObjectID title = g->display.title;
  const Rect anchor = GraphAnchorRect(data, graph);
  return Point{SInt16(anchor.top - Gap(TextSize(title))), anchor.left};
}

}  // namespace nbgraph
