/*
** TAxis (class 104, parent TViewItem): the base of every axis. It keeps
** the axis line, the label text style and the value-to-pixel mapping, and
** answers the parts of the axis protocol (620-647) every axis shares:
** placing the line, pixel range, orientation, the linear mapping function,
** margins, the graph, the pen, the framed flag and the end inset.
**
** Invariants: every change of the record is announced first (OMImChanging,
** kind 0) and not made when that is refused, so an open transaction can
** record the axis for undo. The record lives in a relocatable handle, so
** handlers fetch it again after every message they send.
*/
#include <cstdio>
#include <cstring>

#include "graph/axis_internal.h"
#include "graph/graph_classes.h"
#include "message_texts.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "pascal_strings.h"
#include "platform/fixmath/fixmath.h"
#include "platform/fonts/fonts.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"
#include "view_shapes.h"
#include "view_text.h"

namespace nbaxis {

void SetLabelFont(const AxisTextStyle& style) {
  TextFont(style.font);
  TextFace(style.face);
  TextSize(style.size);
}

SInt16 LabelAscent(const AxisTextStyle& style) {
  SetLabelFont(style);
  FontInfo info{};
  GetFontInfo(&info);
  return info.ascent;
}

bool ItemRect(ObjectID item, SInt32 code, Rect* rect) {
  ItemRectMessage q{};
  q.header.target = item;
  q.header.code = code;
  if (item == 0 || !OMObjectIsReallyHere(item) || OMSendMessage(&q.header) != kOMDone) return false;
  *rect = q.rect;
  return true;
}

OMStatus SendSelf(OMMessage& header, ObjectID self, SInt32 code) {
  header.target = self;
  header.code = code;
  return OMSendMessage(&header);
}

OMStatus AnswerName(OMMessage* message, SInt16 item, const char* first, const char* second) {
  constexpr SInt16 kNameList = 20103;
  auto& m = OMArgs<OMGetNameMessage>(message);
  Str255 text{};
  GetIndString(text, kNameList, item);
  Str255 r1{}, r2{};
  r1[0] = UInt8(std::min<size_t>(255, std::strlen(first)));
  std::memcpy(r1 + 1, first, r1[0]);
  r2[0] = UInt8(std::min<size_t>(255, std::strlen(second)));
  std::memcpy(r2 + 1, second, r2[0]);
  ParamTextInPlace(text, r1, r2, nullptr, nullptr);
  if (m.text != nullptr) std::memcpy(m.text, text + 1, text[0]);
  m.length = text[0];
  return kOMDone;
}

OMStatus CreateRecord(OMMessage* message, Size size, void (*defaults)(Handle)) {
  auto& m = OMArgs<OMCreateMessage>(message);
  m.data = NewHandleClear(size);
  if (m.data == nullptr) return memFullErr;
  defaults(m.data);
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) {
    OMSetObjectData(message->target, nullptr);
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

OMStatus InitialiseRecord(OMMessage* message, void (*defaults)(Handle)) {
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  defaults(OMArgs<OMCreateMessage>(message).data);
  return kOMDone;
}

OMStatus AnswerMapping(AxisMappingMessage& m, bool logarithmic, AxisValueToPixelProc mapping) {
  if (!logarithmic) return OMInheritMessage(&m.header);
  m.context = m.header.data;
  m.function = mapping;
  return kOMDone;
}

OMStatus AnswerMapValue(AxisMapValueMessage& m, bool logarithmic, AxisValueToPixelProc mapping) {
  if (!logarithmic) return OMInheritMessage(&m.header);
  m.pixel = mapping(m.header.data, m.value, nullptr);
  return kOMDone;
}

void WidenForLabels(Handle h, Rect* r, SInt16 halfLower, SInt16 halfUpper, SInt16 widest) {
  const AxisData* d = AxisOf(h);
  if (d == nullptr) return;
  const bool horizontal = AxisIsHorizontal(h);
  const bool perpendicular = AxisLabelsPerpendicular(horizontal, &d->axis.axValueStyle);
  const SInt32 side = d->axis.axLabelSide;
  if (horizontal && !perpendicular) {
    r->left = SInt16(r->left - halfLower);
    r->right = SInt16(r->right + halfUpper);
  } else if (horizontal && side == 1) {
    r->bottom = SInt16(r->bottom + widest);
  } else if (!horizontal && !perpendicular) {
    r->top = SInt16(r->top - halfUpper);
    r->bottom = SInt16(r->bottom + halfLower);
  } else if (!horizontal && side == 0) {
    r->left = SInt16(r->left - widest);
  }
}

}  // namespace nbaxis

namespace {

using nbaxis::AxisOf;
using nbaxis::kAxisChangeKind;

constexpr UInt16 kStyleAnyAxisBits = 0x12DF;
constexpr UInt16 kStyleFontBits = 0x0207;
constexpr UInt16 kGetStyleBits = 0x32DF;
constexpr SInt16 kDefaultLabelSize = 9;
constexpr SInt16 kDefaultLabelGap = 4;
constexpr SInt16 kMaxFontNumber = 255;
constexpr SInt16 kMaxLabelSize = 128;
constexpr SInt16 kExtentGrowth = 2;

void SetDefaults(AxisRecord& a) {
  a = AxisRecord{};
  a.axValueStyle.font = LMGetApFontID();
  a.axValueStyle.size = kDefaultLabelSize;
  a.axValueStyle.alignment = -1;
  const RGBColor black{0, 0, 0};
  MakeLineStyle(&black, Fixed(1) << 16, 1, &a.axLine);
  a.axLabelGap = kDefaultLabelGap;
}

void Defaults(Handle h) {
  if (AxisData* d = AxisOf(h)) SetDefaults(d->axis);
}

OMStatus Dispose(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  Handle data = OMGetObjectData(message->target);
  if (data != nullptr) {
    OMSetObjectData(message->target, nullptr);
    DisposeHandle(data);
  }
  return kOMDone;
}

OMStatus Validate(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  const AxisData* d = AxisOf(OMGetObjectData(m.header.target));
  if (m.valid == 0 || d == nullptr) return kOMDone;
  m.valid = 0;
  const AxisTextStyle& s = d->axis.axValueStyle;
  if (s.font >= 0 && s.font <= kMaxFontNumber && s.size < kMaxLabelSize && s.alignment >= -1 &&
      s.alignment <= 1 && s.angle >= 0 && s.angle <= 359 && s.angle % 90 == 0)
    m.valid = 1;
  return kOMDone;
}

OMStatus Name(OMMessage* message) {
  const AxisData* d = AxisOf(message->data);
  if (d == nullptr) return kOMNotHandled;
  char start[64], end[64];
  PointToDebugText(start, d->axis.axStart);
  PointToDebugText(end, d->axis.axEnd);
  return nbaxis::AnswerName(message, 1, start, end);
}

/* 501: labels and line start in the view's current colour. */
OMStatus Attach(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  AxisData* d = AxisOf(OMGetObjectData(message->target));
  if (d == nullptr || d->item.view == 0) return kOMDone;
  const ViewRecord* view = GetViewPtrFromId(d->item.view);
  if (view == nullptr) return kOMDone;
  d->axis.axValueStyle.font = view->textFont;
  d->axis.axValueStyle.face = view->textFace;
  d->axis.axValueStyle.size = view->textSize;
  d->axis.axValueStyle.color = view->penColor;
  MakeLineStyle(&view->penColor, view->penWidth, view->penPattern, &d->axis.axLine);
  return kOMDone;
}

OMStatus SetBounds(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  OMMessage recompute{};
  return nbaxis::SendSelf(recompute, message->target, kAxisRecomputeMapping);
}

OMStatus AnswerByte(OMMessage* message, UInt8 value) {
  OMArgs<ItemByteMessage>(message).value = value;
  return kOMDone;
}

OMStatus GetStyle(ItemStyleMessage& m) {
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const AxisData* d = AxisOf(OMGetObjectData(m.header.target));
  if (d == nullptr || m.style == nullptr) return kOMDone;
  ItemStyleAttributes& s = *m.style;
  s.present |= kGetStyleBits;
  s.allHave = s.someHave = s.present;
  const AxisRecord& a = d->axis;
  s.font = a.axValueStyle.font;
  s.face = a.axValueStyle.face;
  s.size = a.axValueStyle.size;
  /* The text colour travels in the fill colour's slot (0x0200), the pen
     colour in the colour slot (0x0008). */
  s.fillColor = a.axValueStyle.color;
  s.justification = a.axValueStyle.alignment;
  s.rotation = a.axValueStyle.angle;
  s.color = a.axLine.color;
  s.penPattern = a.axLine.pattern;
  s.penWidth = a.axLine.width;
  return kOMDone;
}

void InvalFramed(ObjectID self) {
  const AxisData* d = AxisOf(OMGetObjectData(self));
  if (d != nullptr && d->item.view != 0) AxisInvalFramedRect(d->item.view, self);
}

/* 537: label font, face, size, alignment, angle and colour, then the pen. */
OMStatus SetStyle(ItemStyleMessage& m) {
  const ObjectID self = m.header.target;
  if (m.style == nullptr || AxisOf(m.header.data) == nullptr) return kOMDone;
  const ItemStyleAttributes s = *m.style;
  if ((s.present & kStyleAnyAxisBits) == 0) return kOMDone;
  if (OMImChanging(self, kAxisChangeKind) != kOMDone) return kOMDone;
  ViewItemInvalidate(self);
  InvalFramed(self);
  AxisData* d = AxisOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  AxisRecord& a = d->axis;
  if (s.present & 0x0001) a.axValueStyle.font = s.font;
  if (s.present & 0x0004) a.axValueStyle.size = s.size;
  if (s.present & 0x0002) a.axValueStyle.face = s.face;
  if (s.present & 0x0010) a.axValueStyle.alignment = s.justification;
  if (s.present & kStyleRotateBy) {
    a.axValueStyle.angle = NormalizeDegrees(SInt16(a.axValueStyle.angle + s.rotateBy));
    a.axAngleChanged = 1;
  }
  if (s.present & 0x0200) a.axValueStyle.color = s.fillColor;
  const ObjectID graph = a.axGraph;
  if (s.present & kStyleFontBits && graph != 0 && OMObjectIsReallyHere(graph)) {
    OMMessage notice{};
    nbaxis::SendSelf(notice, graph, kGraphAxisStyleChanged);
    d = AxisOf(OMGetObjectData(self));
    if (d == nullptr) return kOMDone;
  }
  AxisRecord& b = d->axis;
  if (s.present & 0x0040) b.axLine.pattern = s.penPattern;
  if (s.present & 0x0080) b.axLine.width = s.penWidth;
  if (s.present & 0x0008) {
    b.axLine.color = s.color;
    if (graph != 0 && OMObjectIsReallyHere(graph)) InvalItemInterior(graph);
  }
  ViewItemRecomputeAndInval(self);
  InvalFramed(self);
  return kOMDone;
}

/* 544 and 639: the line, its pen growing down (horizontal) or right. */
OMStatus DrawLine(OMMessage* message) {
  const AxisData* d = AxisOf(message->data);
  if (d == nullptr) return kOMDone;
  const AxisRecord a = d->axis;
  PenState saved;
  PushLineStyle(&a.axLine, &saved);
  const SInt16 w = PenWidthPixels(a.axLine.width);
  if (AxisIsHorizontal(message->data)) PenSize(1, w);
  else PenSize(w, 1);
  MoveTo(a.axStart.h, a.axStart.v);
  LineTo(a.axEnd.h, a.axEnd.v);
  SetPenState(&saved);
  return kOMDone;
}

OMStatus DrawHandles(OMMessage* message) {
  const ObjectID self = message->target;
  ViewItemRecord* item = reinterpret_cast<ViewItemRecord*>(AxisOf(message->data));
  if (item == nullptr) return kOMDone;
  ViewItemEnsureExtent(self, item);
  const AxisData* d = AxisOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  PenState saved;
  GetPenState(&saved);
  const bool locked = (d->item.flags & kItemLocked) != 0;
  PenPat(locked ? &qd.ltGray : &qd.gray);
  PenSize(locked ? 2 : 1, locked ? 2 : 1);
  FrameRect(&d->item.extent);
  SetPenState(&saved);
  return kOMDone;
}

/* 628: how far line, ticks and labels reach beyond the line's box. */
OMStatus Margins(AxisRectMessage& m) {
  const AxisData* d = AxisOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  const AxisRecord a = d->axis;
  const bool horizontal = AxisIsHorizontal(m.header.data);
  nbaxis::SetLabelFont(a.axValueStyle);
  FontInfo info{};
  GetFontInfo(&info);
  const SInt16 t = SInt16(info.ascent + info.descent);
  const SInt16 p = SInt16(Fix2Long(a.axLine.width));
  const SInt16 h = SInt16(p >> 1);
  const SInt16 g = a.axLabelGap;
  const bool perpendicular = AxisLabelsPerpendicular(horizontal, &a.axValueStyle);
  Rect r{0, 0, 0, 0};
  if (horizontal) {
    if (perpendicular) {
      r.left = SInt16(-(t >> 1));
      r.right = SInt16(t >> 1);
      r.bottom = SInt16(g + p);
    } else if (a.axLabelSide == 1) {
      r.bottom = SInt16(g + p + t);
      r.right = h;
    }
  } else {
    if (a.axLabelSide == 0 && !perpendicular) {
      r.left = SInt16(-(g + p + t));
      r.bottom = h;
    } else if (perpendicular) {
      r.top = SInt16(-(t >> 1));
      r.bottom = SInt16(t >> 1);
      if (a.axLabelSide == 0) r.left = SInt16(-(g + p));
    }
    r.right = p;
  }
  r.left = SInt16(r.left + a.axDragOffset.h);
  r.bottom = SInt16(r.bottom + a.axDragOffset.v);
  m.rect = r;
  return kOMDone;
}

/* 577: bounds from the line and the margins; extent 2 pixels larger. */
OMStatus ComputeExtent(OMMessage* message) {
  const ObjectID self = message->target;
  AxisRectMessage q{};
  const OMStatus status = nbaxis::SendSelf(q.header, self, kAxisGetMargins);
  if (status != kOMDone) return status;
  AxisData* d = AxisOf(OMGetObjectData(self));
  if (d == nullptr) return kOMNotHandled;
  const AxisRecord& a = d->axis;
  const bool horizontal = AxisIsHorizontal(OMGetObjectData(self));
  const Point first = horizontal ? a.axStart : a.axEnd;
  const Point last = horizontal ? a.axEnd : a.axStart;
  const Rect bounds{SInt16(first.v + q.rect.top), SInt16(first.h + q.rect.left), SInt16(last.v + q.rect.bottom),
                    SInt16(last.h + q.rect.right)};
  if (!EqualRect(&bounds, &d->item.bounds) && OMImChanging(self, kAxisChangeKind) == kOMDone) {
    d = AxisOf(OMGetObjectData(self));
    if (d == nullptr) return kOMNotHandled;
    d->item.bounds = bounds;
    d->item.extent = bounds;
    InsetRect(&d->item.extent, -kExtentGrowth, -kExtentGrowth);
  }
  d = AxisOf(OMGetObjectData(self));
  if (d != nullptr) d->item.extentValid = 1;
  return kOMDone;
}

/* 548-550: kinds 0 and 4 move the line with the bounds. */
OMStatus ApplyMapping(ItemMappingMessage& m) {
  const ObjectID self = m.header.target;
  AxisData* d = AxisOf(m.header.data);
  if (d == nullptr) return kOMDone;
  if (m.mapping.kind != 0 && m.mapping.kind != 4) return kOMDone;
  const Rect mapped = MappingMapRect(&m.mapping, &d->item.bounds);
  if (EqualRect(&mapped, &d->item.bounds) || EmitViewItemMoveChange(self) != kOMDone) return kOMDone;
  ViewItemInvalidate(self);
  d = AxisOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  SetRectFromPoints(&d->item.bounds, Point{mapped.top, mapped.left}, Point{mapped.bottom, mapped.right});
  d->axis.axStart = MappingMapPoint(&m.mapping, d->axis.axStart);
  d->axis.axEnd = MappingMapPoint(&m.mapping, d->axis.axEnd);
  d->item.extent = d->item.bounds;
  InsetRect(&d->item.extent, -kExtentGrowth, -kExtentGrowth);
  d->item.extentValid = 1;
  ViewItemInvalidate(self);
  return kOMDone;
}

/* 620. */
OMStatus SetLine(AxisLineMessage& m) {
  const ObjectID self = m.header.target;
  AxisData* d = AxisOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  const Point offset = d->axis.axDragOffset;
  const Point start{SInt16(m.start.v + offset.v), SInt16(m.start.h + offset.h)};
  const Point end{SInt16(m.end.v + offset.v), SInt16(m.end.h + offset.h)};
  const AxisRecord& a = d->axis;
  if (EqualPt(start, a.axStart) && EqualPt(end, a.axEnd) && m.labelSide == a.axLabelSide) return kOMDone;
  if (OMImChanging(self, kAxisChangeKind) != kOMDone) return kOMDone;
  d = AxisOf(OMGetObjectData(self));
  if (d == nullptr) return kOMNotHandled;
  d->axis.axStart = start;
  d->axis.axEnd = end;
  d->axis.axLabelSide = m.labelSide;
  d->item.extentValid = 0;
  return kOMDone;
}

OMStatus PixelRange(AxisPairMessage& m) {
  const AxisData* d = AxisOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  const bool horizontal = AxisIsHorizontal(m.header.data);
  m.first = horizontal ? d->axis.axStart.h : d->axis.axStart.v;
  m.second = horizontal ? d->axis.axEnd.h : d->axis.axEnd.v;
  return kOMDone;
}

OMStatus Mapping(AxisMappingMessage& m) {
  if (AxisOf(m.header.data) == nullptr) return kOMNotHandled;
  m.context = m.header.data;
  m.function = AxisLinearValueToPixel;
  return kOMDone;
}

OMStatus MapValue(AxisMapValueMessage& m) {
  if (AxisOf(m.header.data) == nullptr) return kOMNotHandled;
  m.pixel = AxisLinearValueToPixel(m.header.data, m.value, nullptr);
  return kOMDone;
}

OMStatus SetGraph(AxisGraphMessage& m) {
  AxisData* d = AxisOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  d->axis.axGraph = m.graph;
  return kOMDone;
}

OMStatus PushPen(AxisPenMessage& m) {
  const AxisData* d = AxisOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  const LineStyle line = d->axis.axLine;
  PushLineStyle(&line, &m.saved);
  return kOMDone;
}

/* 636: the old and the new framed strips are invalidated. */
OMStatus SetFramedFlag(AxisByteMessage& m) {
  const ObjectID self = m.header.target;
  AxisData* d = AxisOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  if (m.value != d->axis.axFramed && OMImChanging(self, kAxisChangeKind) != kOMDone) return kOMDone;
  for (int pass = 0; pass < 2; ++pass) {
    d = AxisOf(OMGetObjectData(self));
    if (d == nullptr) return kOMNotHandled;
    if (pass == 1) d->axis.axFramed = m.value;
    if (d->axis.axFramed != 1) continue;
    const ObjectID view = d->item.view;
    AxisRectMessage area{};
    const OMStatus status = nbaxis::SendSelf(area.header, self, kAxisGetFramedArea);
    if (status != kOMDone) return status;
    ViewRecord* v = GetViewPtrFromId(view);
    if (v != nullptr) ViewInvalRect(v, &area.rect);
  }
  return kOMDone;
}

OMStatus SetEndInset(AxisPairMessage& m) {
  const ObjectID self = m.header.target;
  AxisData* d = AxisOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  if (m.first == d->axis.axEndInset) return kOMDone;
  const OMStatus status = OMImChanging(self, kAxisChangeKind);
  if (status != kOMDone) return status;
  d = AxisOf(OMGetObjectData(self));
  if (d != nullptr) d->axis.axEndInset = m.first;
  return kOMDone;
}

/* 644 at the base: the parameter locks through 643, the range through 621. */
OMStatus FitWithLocks(AxisRangeLocksMessage& m) {
  const ObjectID self = m.header.target;
  AxisPairMessage locks{};
  locks.first = m.lowerParamLocked;
  locks.second = m.upperParamLocked;
  nbaxis::SendSelf(locks.header, self, kAxisSetParamLocks);
  AxisRangeMessage fit{};
  fit.lower = m.lower;
  fit.upper = m.upper;
  fit.dataMin = m.dataMin;
  fit.dataMax = m.dataMax;
  fit.lowerLocked = m.lowerLocked;
  fit.upperLocked = m.upperLocked;
  fit.axisVariable = m.axisVariable;
  fit.barAxis = m.barAxis;
  fit.scaleUnits = m.scaleUnits;
  nbaxis::SendSelf(fit.header, self, kAxisFitRange);
  return kOMDone;
}

OMStatus GiveSettings(AxisSettingsMessage& m) {
  std::memset(m.settings, 0, 8);
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus TAxis(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMInitializeData: return nbaxis::InitialiseRecord(message, Defaults);
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return nbaxis::FlattenAxis(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return nbaxis::UnflattenAxis(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kOMGetName: return Name(message);
    case kItemAttach: return Attach(message);
    case kItemSetBounds: return SetBounds(message);
    case kItemCopyAsPicture: return AnswerByte(message, 1);
    case kItemHasOptions: return AnswerByte(message, 1);
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw:
    case kAxisDrawLineOnly: return DrawLine(message);
    case kItemDrawHandles: return DrawHandles(message);
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return ApplyMapping(OMArgs<ItemMappingMessage>(message));
    case kItemComputeExtent: return ComputeExtent(message);
    case kItemDrag: return nbaxis::DragAxis(OMArgs<ItemClickMessage>(message));
    case kAxisDrawReferenceLine: return nbaxis::DrawReferenceLine(OMArgs<AxisReferenceLineMessage>(message));
    case kItemAnchorRect:
      OMArgs<ItemRectMessage>(message).rect = ViewItemGetRect(message->target, kItemGetExtent2);
      return kOMDone;
    case kAxisSetLine: return SetLine(OMArgs<AxisLineMessage>(message));
    case kAxisFitRange:
    case kAxisGetBounds:
    case kAxisRefresh:
    case kAxisBeforeEqualize: return kOMDone;
    case kAxisGetPixelRange: return PixelRange(OMArgs<AxisPairMessage>(message));
    case kAxisIsHorizontalQuery:
      OMArgs<AxisByteMessage>(message).value = AxisIsHorizontal(message->data) ? 1 : 0;
      return kOMDone;
    case kAxisGetMapping: return Mapping(OMArgs<AxisMappingMessage>(message));
    case kAxisGetMargins: return Margins(OMArgs<AxisRectMessage>(message));
    case kAxisSetGraph: return SetGraph(OMArgs<AxisGraphMessage>(message));
    case kAxisGetUnitWidth: OMArgs<AxisPairMessage>(message).first = 0; return kOMDone;
    case kAxisMapValue: return MapValue(OMArgs<AxisMapValueMessage>(message));
    case kAxisPushPen: return PushPen(OMArgs<AxisPenMessage>(message));
    case kAxisSetFramedFlag: return SetFramedFlag(OMArgs<AxisByteMessage>(message));
    case kAxisIsLogarithmic: OMArgs<AxisByteMessage>(message).value = 0; return kOMDone;
    case kAxisGetParamLocks: {
      auto& m = OMArgs<AxisPairMessage>(message);
      m.first = m.second = 0;
      return kOMDone;
    }
    case kAxisFitRangeWithLocks: return FitWithLocks(OMArgs<AxisRangeLocksMessage>(message));
    case kAxisSetEndInsetMessage: return SetEndInset(OMArgs<AxisPairMessage>(message));
    case kAxisTakeSettings: return kOMDone;
    case kAxisGiveSettings: return GiveSettings(OMArgs<AxisSettingsMessage>(message));
    case kAxisGetTitlePoint:
    case kAxisDrawTicks:
    case kAxisGetTickOverhangs:
    case kAxisRecomputeMapping:
    case kAxisGetFramedArea:
    case kAxisSetParamLocks:
    case kAxisDrawCategoryLine:
    case kAxisGetDimensions: return kOMNotHandled;
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
