/*
** The lines an axis draws besides its own: reference lines parallel to it
** with their labels (632), the sides and lines of the graph's frame in an
** axis's pen, and dragging the axis away from the plot area (579).
**
** A drag only moves the axis across its own direction and never into the
** plot area; the offset it leaves is kept in axDragOffset, which every
** later placement of the line (620) adds, so a relayout keeps it.
*/
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rgb_colors.h"
#include "graph/axis_internal.h"
#include "numeric_helpers.h"
#include "view_set.h"
#include "platform/fixmath/fixmath.h"
#include "platform/fonts/fonts.h"
#include "view_set.h"

namespace {

using nbaxis::AxisOf;

constexpr SInt16 kLabelOffset = 3;
constexpr SInt16 kFrameTicks = 6;
constexpr SInt16 kFrameTickLength = 2;
constexpr SInt16 kDefaultOverhang = 4;
constexpr SInt16 kDefaultLabelSize = 9;

/* The box a label drawn at the pen would take (as DrawReferenceLabel
   draws it). */
Rect ReferenceLabelBox(ConstStr255Param text, bool horizontal, SInt16 ascent, SInt16 descent) {
  Point pen{};
  GetPen(&pen);
  const SInt16 width = StringWidth(text);
  if (horizontal) return Rect{SInt16(pen.v - ascent), pen.h, SInt16(pen.v + descent), SInt16(pen.h + width + kLabelOffset)};
  return Rect{SInt16(pen.v - width - kLabelOffset), SInt16(pen.h - ascent), pen.v, SInt16(pen.h + descent)};
}

bool CoversAny(const Rect& box, const Rect* avoid, SInt16 count) {
  Rect common{};
  for (SInt16 k = 0; k < count; ++k)
    if (SectRect(&box, &avoid[k], &common)) return true;
  return false;
}

/* Moves the pen so that the label's box covers none of the boxes to
   avoid, by the least distance along the side of the frame: the label
   may stand just before or just after each box, and the nearest of those
   places that is clear is taken, so a label stays as close to its line as
   the others allow. */
void ClearOfOtherLabels(ConstStr255Param text, bool horizontal, SInt16 ascent, SInt16 descent, const Rect* avoid,
                        SInt16 count) {
  const Rect box = ReferenceLabelBox(text, horizontal, ascent, descent);
  if (!CoversAny(box, avoid, count)) return;
  const SInt32 low = horizontal ? box.top : box.left, high = horizontal ? box.bottom : box.right;
  SInt32 best = 0;
  bool found = false;
  for (SInt16 k = 0; k < count; ++k) {
    const SInt32 before = (horizontal ? avoid[k].top : avoid[k].left) - high;
    const SInt32 after = (horizontal ? avoid[k].bottom : avoid[k].right) - low;
    for (SInt32 shift : {before, after}) {
      if (found && std::abs(shift) >= std::abs(best)) continue;
      Rect moved = box;
      if (horizontal) OffsetRect(&moved, 0, SInt16(shift));
      else OffsetRect(&moved, SInt16(shift), 0);
      if (CoversAny(moved, avoid, count)) continue;
      best = shift;
      found = true;
    }
  }
  if (!found) return;
  if (horizontal) Move(0, SInt16(best));
  else Move(SInt16(best), 0);
}

/* Draws a label at the pen, upright on a horizontal axis and turned a
   quarter on a vertical one; answers its box. */
Rect DrawReferenceLabel(ConstStr255Param text, bool horizontal, SInt16 ascent, SInt16 descent) {
  Point pen{};
  GetPen(&pen);
  const SInt16 width = StringWidth(text);
  if (horizontal) {
    const Rect box{SInt16(pen.v - ascent), pen.h, SInt16(pen.v + descent), SInt16(pen.h + width + kLabelOffset)};
    DrawString(text);
    return box;
  }
  const Rect box{SInt16(pen.v - width - kLabelOffset), SInt16(pen.h - ascent), pen.v, SInt16(pen.h + descent)};
  BeginRotatedText(text, 270);
  return box;
}

}  // namespace

namespace nbaxis {

/* 632. */
OMStatus DrawReferenceLine(AxisReferenceLineMessage& m) {
  const AxisData* d = AxisOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  if (m.saturation <= 0) return kOMDone;
  const AxisRecord a = d->axis;
  const bool horizontal = AxisIsHorizontal(m.header.data);
  m.textBox = Rect{kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate + 1, kEmptyCoordinate + 1};
  SetPenSaturation(m.saturation);
  RGBColor savedColor{};
  GetForeRGB(&savedColor);

  /* The other axis's label style and tick overhangs set the labels. */
  ItemStyleAttributes style{};
  ItemStyleMessage s{};
  s.style = &style;
  SInt16 font = LMGetApFontID(), size = kDefaultLabelSize;
  UInt8 face = 0;
  RGBColor textColor{0, 0, 0}, penColor{0, 0, 0};
  if (m.otherAxis != 0 && SendSelf(s.header, m.otherAxis, kItemGetStyle) == kOMDone) {
    font = style.font, face = style.face, size = style.size;
    textColor = style.fillColor, penColor = style.color;
  }
  AxisPairMessage over{};
  SInt16 plotSide = 0, labelSide = kDefaultOverhang;
  if (m.otherAxis != 0 && SendSelf(over.header, m.otherAxis, kAxisGetTickOverhangs) == kOMDone)
    plotSide = over.first, labelSide = over.second;

  Fixed x1, y1, x2, y2;
  if (horizontal) {
    x1 = Long2Fix(a.axStart.h), x2 = Long2Fix(a.axEnd.h), y1 = y2 = m.position;
  } else {
    y1 = Long2Fix(a.axStart.v), y2 = Long2Fix(a.axEnd.v), x1 = x2 = m.position;
  }
  Rect frame{};
  if (!ItemRect(a.axGraph, kItemGetBounds, &frame) || !ClipLineToRect(&x1, &y1, &x2, &y2, &frame)) {
    SetForeRGB(&savedColor);
    return kOMDone;
  }
  TextFont(font);
  TextFace(face);
  TextSize(size);
  FontInfo info{};
  GetFontInfo(&info);
  const SInt16 ascent = info.ascent, descent = info.descent;
  if (m.startLabel != nullptr) {
    MoveTo(FixRound(x1), FixRound(y1));
    SetForeRGB(&textColor);
    if (horizontal) {
      Move(SInt16(plotSide + kLabelOffset), 0);
      if (m.startLabelPosition == 1) Move(0, SInt16(ascent + 2));
      else if (m.startLabelPosition == 2) Move(0, SInt16(-(descent + 2)));
    } else {
      Move(0, SInt16(-(plotSide + kLabelOffset)));
      if (m.startLabelPosition == 1) Move(SInt16(-(descent + 2)), 0);
      else if (m.startLabelPosition == 2) Move(SInt16(ascent + 2), 0);
    }
    m.textBox = DrawReferenceLabel(m.startLabel, horizontal, ascent, descent);
  }
  SetForeRGB(&penColor);
  MoveTo(FixRound(x1), FixRound(y1));
  LineTo(FixRound(x2), FixRound(y2));
  if (m.endLabel != nullptr) {
    SetForeRGB(&textColor);
    if (horizontal) Move(SInt16(labelSide + kLabelOffset), SInt16((ascent - 1) >> 1));
    else Move(SInt16((ascent - 1) >> 1), SInt16(-(labelSide + kLabelOffset)));
    if (m.avoid != nullptr && m.avoidCount > 0)
      ClearOfOtherLabels(m.endLabel, horizontal, ascent, descent, m.avoid, m.avoidCount);
    const Rect box = DrawReferenceLabel(m.endLabel, horizontal, ascent, descent);
    m.textBox = UnionRectIgnoringEmpty(&m.textBox, &box);
  }
  SetForeRGB(&savedColor);
  return kOMDone;
}

/* ---- Dragging (579) ---- */

namespace {

struct DragState {
  Rect outline;
  Point start;
  Point offset;
  Point dragOffset;
  bool horizontal;
  bool moved;
};

void DragFeedback(void* arg) {
  auto* s = static_cast<DragState*>(arg);
  Rect r = s->outline;
  InsetRect(&r, -2, -2);
  OffsetRect(&r, s->offset.h, s->offset.v);
  PenState saved;
  GetPenState(&saved);
  PenMode(patXor);
  FrameRect(&r);
  SetPenState(&saved);
}

void DragMoved(Point p, void* arg) {
  auto* s = static_cast<DragState*>(arg);
  s->moved = true;
  s->offset = Point{SInt16(p.v - s->start.v), SInt16(p.h - s->start.h)};
  DragFeedback(arg);
}

/* Along the axis the mouse stays where it went down; across it the axis
   moves only away from the plot area, back at most to its laid-out place. */
Point DragConstrain(Point p, Point anchor, void* arg) {
  const auto* s = static_cast<const DragState*>(arg);
  if (s->horizontal) {
    p.h = anchor.h;
    p.v = std::max<SInt16>(p.v, SInt16(anchor.v - s->dragOffset.v));
  } else {
    p.v = anchor.v;
    p.h = std::min<SInt16>(p.h, SInt16(anchor.h - s->dragOffset.h));
  }
  return p;
}

}  // namespace

OMStatus DragAxis(ItemClickMessage& m) {
  const ObjectID self = m.header.target;
  const AxisData* d = AxisOf(m.header.data);
  m.changed = 0;
  if (d == nullptr) return kOMNotHandled;
  DragState s{d->item.bounds, m.point, Point{0, 0}, d->axis.axDragOffset, AxisIsHorizontal(m.header.data) != 0, false};
  ViewRecord* view = GetViewPtrFromId(d->item.view);
  Point last = TrackDragItem(view, m.point, DragFeedback, DragMoved, DragConstrain, false, &s.outline, &s, &s, &s);
  (void)last;
  if (!s.moved || (s.offset.h == 0 && s.offset.v == 0)) return kOMDone;
  Rect moved = s.outline;
  OffsetRect(&moved, s.offset.h, s.offset.v);
  MappingInit(&m.mapping, &s.outline, &moved);
  AxisData* w = AxisOf(OMGetObjectData(self));
  if (w == nullptr) return kOMNotHandled;
  w->axis.axDragOffset.h = SInt16(w->axis.axDragOffset.h + s.offset.h);
  w->axis.axDragOffset.v = SInt16(w->axis.axDragOffset.v + s.offset.v);
  m.changed = 1;
  return kOMDone;
}

}  // namespace nbaxis

extern "C" {

/* One side of the graph's frame in the axis's pen, with six short ticks
   (and six more on the far side when mirrored). */
void AxisDrawFrameSide(Point end, Point start, Boolean horizontalSide, Boolean mirrored, SInt16 frameSize,
                       ObjectID axis) {
  AxisPenMessage pen{};
  PenState saved;
  if (axis != 0 && nbaxis::SendSelf(pen.header, axis, kAxisPushPen) == kOMDone) {
    saved = pen.saved;
  } else {
    GetPenState(&saved);
    PenNormal();
  }
  MoveTo(start.h, start.v);
  LineTo(end.h, end.v);
  const float spacing = horizontalSide ? float(start.h - end.h) / 5 : float(start.v - end.v) / 5;
  for (int side = 0; side < (mirrored ? 2 : 1); ++side) {
    Point base = end;
    if (side == 1) {
      if (horizontalSide) base.v = SInt16(base.v - frameSize);
      else base.h = SInt16(base.h + frameSize);
    }
    const SInt16 sign = side == 0 ? 1 : -1;
    for (SInt16 i = 0; i < kFrameTicks; ++i) {
      const SInt16 along = SInt16(RoundToLong(i * spacing));
      if (horizontalSide) {
        MoveTo(SInt16(base.h + along), base.v);
        Line(0, SInt16(sign * kFrameTickLength));
      } else {
        MoveTo(base.h, SInt16(base.v + along));
        Line(SInt16(-sign * kFrameTickLength), 0);
      }
    }
  }
  SetPenState(&saved);
}

/* A line of the graph's frame in the axis's pen, starting past the axis
   line's own width. */
void AxisDrawFrameLine(Point end, Point start, ObjectID axis) {
  AxisPenMessage pen{};
  if (axis != 0 && nbaxis::SendSelf(pen.header, axis, kAxisPushPen) == kOMDone) {
    PenState now;
    GetPenState(&now);
    const SInt16 w = now.pnSize.h;
    if (start.v == end.v) {
      PenSize(1, w);
      MoveTo(SInt16(start.h + w), start.v);
    } else {
      PenSize(w, 1);
      MoveTo(start.h, SInt16(start.v + w - 1));
    }
    LineTo(end.h, end.v);
    SetPenState(&pen.saved);
    return;
  }
  PenState saved;
  GetPenState(&saved);
  PenNormal();
  MoveTo(start.h, start.v);
  LineTo(end.h, end.v);
  SetPenState(&saved);
}

}  // extern "C"
