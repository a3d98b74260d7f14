/*
** TLegendPair (class 112): one legend entry, a sample and a label side by
** side, bound to (plot, entry number); and TLegendSymbol (class 113), the
** sample drawn in the entry's style.
*/
#include <algorithm>
#include <cstring>

#include "graph/graph_internal.h"
#include "graph/legend_internal.h"
#include "innards.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "view_text.h"

namespace {

using namespace nbgraph;

/* The line sample (the level style kinds name the others). */
constexpr UInt32 kLevelLineStyle = 3;
/* The style mask bit of a marker's size. */
constexpr UInt16 kStyleSymbolSize = 0x8000;
/* The item type of a plot's marker texts. */
constexpr UInt16 kMarkerTextItem = 10;

// The pointer leads into a handle's relocatable block, so the code below calls this again after
// sending messages or creating objects instead of keeping an old pointer.
LegendPairRecord* PairOf(Handle data) { return RecordAs<LegendPairRecord>(data); }
LegendSymbolRecord* SymbolOf(Handle data) { return RecordAs<LegendSymbolRecord>(data); }

/* ---- Samples ---- */

UInt32 SampleKind(const LegendStyleEntry& s) {
  // The kind sits in the first four bytes of the entry. Copying the bytes out avoids reading the
  // byte array through a wider type, which alignment and aliasing rules forbid.
  UInt32 kind;
  std::memcpy(&kind, s.bytes, sizeof kind);
  return kind;
}

/* The integer part of the marker size of a style that starts with a
   SymbolStyle (kind, Fixed size, colour). */
SInt16 MarkerSize(const LegendStyleEntry& s) {
  // The SymbolStyle starts at byte 4, after the entry's kind, so its size is at byte 8. A Fixed
  // has 16 fraction bits and the shift drops them: 7.75 gives 7.
  Fixed size;
  std::memcpy(&size, s.bytes + 8, sizeof size);
  return SInt16(size >> 16);
}

/* The sample's width and height. */
Point SampleSize(const LegendStyleEntry& s) {
  // The marker size is read before the kind is known. For kinds without a marker these bytes
  // belong to another style, and the default case ignores the result.
  const SInt16 m = MarkerSize(s);
  switch (SampleKind(s)) {
    case 2: {
      // A marker takes twice its size, with 12 as the floor: size 5 gives 12 x 12, size 9 gives 18
      // x 18.
      const SInt16 side = std::max<SInt16>(12, SInt16(2 * m));
      return Point{side, side};
    }
    case 4: {
      // A marker on a line is 8 wider than high, so the line shows on both sides. Point takes the
      // vertical part first: size 9 gives 18 high and 26 wide.
      const SInt16 h = std::max<SInt16>(12, SInt16(2 * m));
      return Point{h, SInt16(h + 8)};
    }
    case 5: {
      // The extra 10 leaves box visible around the marker: size 5 gives 20 x 20, and size 1 gives
      // exactly the floor of 12.
      const SInt16 side = std::max<SInt16>(12, SInt16(2 * m + 10));
      return Point{side, side};
    }
    default: return Point{12, 12};
  }
}

/* Sizes the symbol to its sample; answers whether the bounds changed. */
bool FitSample(Handle data) {
  // The data must hold a symbol record, and the caller must have announced the change already,
  // because this writes the record directly. The top-left corner stays where it is; the right and
  // bottom edges move.
  LegendSymbolRecord* r = SymbolOf(data);
  const Point size = SampleSize(r->sample);
  Rect& b = r->item.bounds;
  const Rect fitted{b.top, b.left, SInt16(b.top + size.v), SInt16(b.left + size.h)};
  if (std::memcmp(&fitted, &b, sizeof(Rect)) == 0) return false;
  b = fitted;
  // The stored extent belongs to the old bounds, so it is marked stale. A true answer tells the
  // caller to have it recomputed.
  r->item.extentValid = 0;
  return true;
}

// `at` is a byte offset into the whole entry, counting the four bytes of the kind.
RGBColor ColorAt(const LegendStyleEntry& s, UInt32 at) {
  RGBColor c;
  std::memcpy(&c, s.bytes + at, sizeof c);
  return c;
}

// `at` is where the FillStyle starts in the entry: 4 when it stands alone, 18 when a SymbolStyle
// comes before it. The fields follow at +0, +6, +8, +12 and +18.
void DrawBox(const Rect& r, const LegendStyleEntry& s, UInt32 at) {
  /* FillStyle: pen colour, pen pattern, pen width, fill colour, fill
     pattern (2-byte packing). */
  Fixed width;
  std::memcpy(&width, s.bytes + at + 8, sizeof width);
  SInt16 fill;
  std::memcpy(&fill, s.bytes + at + 18, sizeof fill);
  // Rounds the Fixed width to whole pixels: 1.5 gives 2. A thin but nonzero width such as 0.25
  // would round to 0 and is raised to 1, so the frame still shows. Width 0 keeps a zero pen, with
  // which FrameRect draws nothing.
  const SInt16 pixels = width == 0 ? 0 : std::max<SInt16>(1, SInt16((width + 0x8000) >> 16));
  PenSize(pixels, pixels);
  // The fill goes first so that the frame is drawn over its edge. Pattern 0 means no fill, and the
  // interior is left as it was.
  if (fill != 0) {
    const RGBColor fc = ColorAt(s, at + 12);
    RGBForeColor(&fc);
    PaintRect(&r);
  }
  const RGBColor pc = ColorAt(s, at);
  RGBForeColor(&pc);
  FrameRect(&r);
}

// Draws the sample in layers: the box or line first, then the marker on top of it. Combined kinds
// hold a SymbolStyle at byte 4 and their second style 14 bytes later, at byte 18; single kinds
// hold their one style at byte 4.
void DrawSample(const Rect& b, const LegendStyleEntry& s) {
  PenState saved;
  GetPenState(&saved);
  // PenState does not include the foreground colour, so the colour is saved and restored
  // separately.
  RGBColor fore;
  GetForeColor(&fore);
  const Point centre{SInt16((b.top + b.bottom) / 2), SInt16((b.left + b.right) / 2)};
  const UInt32 kind = SampleKind(s);
  if (kind == 1) DrawBox(b, s, 4);
  if (kind == 5) DrawBox(b, s, 4 + 14);
  if (kind == 3 || kind == 4) {
    const RGBColor lc = ColorAt(s, kind == 3 ? 4 : 4 + 14);
    RGBForeColor(&lc);
    MoveTo(b.left, centre.v);
    LineTo(b.right, centre.v);
  }
  if (kind == 2 || kind == 4 || kind == 5) {
    // Byte 12 is the marker's colour: 4 for the entry's kind, then 8 for the symbol's own kind and
    // size.
    const RGBColor mc = ColorAt(s, 12);
    RGBForeColor(&mc);
    SymbolStyle symbol;
    std::memcpy(&symbol, s.bytes + 4, sizeof symbol);
    Rect drawn;
    // The centre becomes Fixed by multiplication, not by a left shift, so negative coordinates are
    // handled too.
    DrawPlotSymbol(Fixed(centre.h) * 65536, Fixed(centre.v) * 65536, 0, 1, &symbol, &drawn);
  }
  RGBForeColor(&fore);
  SetPenState(&saved);
}

/* ---- Pairs ---- */

/* Symbol left, label 8 to its right, both centred on one row. */
void LayOutPair(Handle data, ObjectID self) {
  // Positions both parts from the pair's stored top-left, then derives the pair's bounds from
  // them. With the pair at top 100, left 40, a symbol 12 high and 20 wide and a label 16 high and
  // 50 wide, the row height is 16 and its middle 108. The symbol goes to (102, 40), the label to
  // (100, 68), and the bounds become top 100, left 40, bottom 117, right 118. While a part is
  // missing, nothing moves.
  LegendPairRecord* r = PairOf(data);
  if (r == nullptr || r->symbol == 0 || r->label == 0) return;
  const ObjectID symbol = r->symbol, label = r->label;
  const Rect pair = r->composite.item.bounds;
  const Rect s = ViewItemGetRect(symbol, kItemGetBounds);
  const Rect l = ViewItemGetRect(label, kItemGetBounds);
  const SInt16 sh = SInt16(s.bottom - s.top), sw = SInt16(s.right - s.left);
  const SInt16 lh = SInt16(l.bottom - l.top), lw = SInt16(l.right - l.left);
  const SInt16 h = std::max(sh, lh);
  const SInt16 mid = SInt16(pair.top + (h >> 1));
  ViewItemMoveTopLeftTo(symbol, pair.left, SInt16(mid - (sh >> 1)));
  const SInt16 labelLeft = SInt16(pair.left + sw + 8);
  ViewItemMoveTopLeftTo(label, labelLeft, SInt16(mid - (lh >> 1)));
  const Rect bounds{pair.top, pair.left, SInt16(pair.top + h + 1), SInt16(labelLeft + lw)};
  Rect extent = bounds;
  InsetRect(&extent, -3, -3);
  r = PairOf(data);
  // An unchanged layout stops here, so repeated calls do not announce an edit that changes
  // nothing.
  if (std::memcmp(&bounds, &r->composite.item.bounds, sizeof(Rect)) == 0 &&
      std::memcmp(&extent, &r->composite.item.extent, sizeof(Rect)) == 0)
    return;
  if (OMImChanging(self, kChangeOtherEdit) != kOMDone) return;
  r = PairOf(data);
  r->composite.item.bounds = bounds;
  r->composite.item.extent = extent;
  r->composite.item.extentValid = 1;
}

// Brings the pair in line with its plot: asks the plot for the style and label of the entry,
// creates whichever parts are still missing, hands them the answers and lays the row out again. It
// can be repeated, since existing parts are updated in place.
OMStatus RefreshPair(Handle data, ObjectID self) {
  LegendPairRecord* r = PairOf(data);
  if (r == nullptr) return kOMNotHandled;
  LegendStyleEntry entry{};
  Str255 label = {0};
  PlotLegendEntryMessage m{};
  m.header.target = r->plot;
  m.header.code = kPlotLegendEntry;
  m.entry = r->entryIndex;
  m.style = &entry;
  m.label = label;
  OMStatus status = OMSendMessage(&m.header);
  // A plot that does not answer ends the refresh before a part is created or altered.
  if (status != kOMDone) return status;
  r = PairOf(data);
  if (r->symbol == 0) {
    ObjectID symbol = OMNewObject(kTLegendSymbolClass, OMGetObjectDocument(self));
    if (symbol == 0) return memFullErr;
    ViewItemSetViewAndOwner(symbol, ViewItemGetView(self), self);
    // Recorded at once, so if creating the label fails below, the next refresh finds this symbol
    // and does not create a second one.
    if ((r = PairOf(data)) != nullptr) r->symbol = symbol;
  }
  // Sent to new and existing symbols alike; the symbol itself ignores a sample equal to the one it
  // holds.
  LegendSampleMessage sample{};
  sample.header.target = PairOf(data)->symbol;
  sample.header.code = kLegendSymbolSetSample;
  sample.sample = &entry;
  OMSendMessage(&sample.header);
  r = PairOf(data);
  if (r->label == 0) {
    const ObjectID item = ViewNewPlainTextItem(ViewItemGetView(self), self, label);
    if (item == 0) return memFullErr;
    if ((r = PairOf(data)) != nullptr) r->label = item;
  } else {
    ViewItemSetTextString(r->label, label);
  }
  LayOutPair(data, self);
  ViewItemRecomputeAndInval(self);
  return kOMDone;
}

// Works the other way round from LayOutPair: the parts stay put and the pair's bounds are taken
// from where they are now. It answers kItemComputeExtent and stores the result without announcing
// a change.
OMStatus PairExtent(Handle data) {
  LegendPairRecord* r = PairOf(data);
  if (r == nullptr) return kOMDone;
  // This far-off rectangle stands for "no part found yet". If it is still there after both unions,
  // the stored bounds are kept and just the extent is derived from them.
  Rect bounds{-32000, -32000, -31999, -31999};
  const ObjectID symbol = r->symbol, label = r->label;
  if (symbol != 0) UnionIgnoringEmpty(&bounds, ViewItemGetRect(symbol, kItemGetBounds));
  if (label != 0) UnionIgnoringEmpty(&bounds, ViewItemGetRect(label, kItemGetBounds));
  r = PairOf(data);
  if (!RectIsEmptyMark(bounds)) r->composite.item.bounds = bounds;
  Rect extent = r->composite.item.bounds;
  InsetRect(&extent, -3, -3);
  r->composite.item.extent = extent;
  r->composite.item.extentValid = 1;
  return kOMDone;
}

bool HasPart(Handle list, ObjectID part) {
  for (UInt32 i = 0; i < ListCount(list); ++i)
    if (ListAt(list, i) == part) return true;
  return false;
}

/* A restyled label whose plot takes its marker texts from a variable
   (item type 10) changes what the plot draws: its display redraws. */
void RedrawPlotWithMarkerTexts(ObjectID plot) {
  DisplaySourceMessage block{};
  block.header.target = plot;
  block.header.code = kInnardGetBlock;
  // A pair without a plot, or a plot that does not give its source block, leaves nothing to
  // redraw.
  if (plot == 0 || OMSendMessage(&block.header) != kOMDone) return;
  const DisplayItemRef spec{block.source.analysis, block.source.itemType, block.source.itemNumber};
  if (VarSpecVariableHasData(kMarkerTextItem, block.source.analysisDisplay, &spec) != 1) return;
  DisplayObjectIdMessage display{};
  display.header.target = plot;
  display.header.code = kInnardGetDisplayObject;
  if (OMSendMessage(&display.header) == kOMDone && display.object != 0) InvalItemInterior(display.object);
}

/* 537: the whole pair restyles its label and its sample (the sample
   without the text colour); a sub-selection is restyled by the composite.
   Whenever the sample took part, the plot restyles the entry. */
OMStatus RestylePair(OMMessage* m) {
  LegendPairRecord* r = PairOf(m->data);
  if (r == nullptr) return kOMNotHandled;
  auto& a = OMArgs<ItemStyleMessage>(m);
  // The ids and the entry number are copied out now, because the messages below may move the
  // record.
  const ObjectID label = r->label, symbol = r->symbol, plot = r->plot;
  const SInt16 entry = r->entryIndex;
  // A copy of the selection as it was when the message came, so the test after the inherited call
  // does not depend on what that call does to the composite's list. It is disposed below.
  Handle selected = ListCopy(r->composite.selected);
  bool symbolTookPart = false;
  if (ListCount(selected) == 0) {
    if (label != 0) OMForwardMessage(m, label);
    if (symbol != 0 && a.style != nullptr) {
      const UInt16 present = a.style->present;
      // The pen colour bit is masked out for the symbol alone and put back right after, so the
      // plot further down receives the mask as it stood before.
      a.style->present = UInt16(present & ~kStylePenColor);
      OMForwardMessage(m, symbol);
      a.style->present = present;
      symbolTookPart = true;
    }
  } else {
    OMInheritMessage(m);
    symbolTookPart = symbol != 0 && HasPart(selected, symbol);
    // Here just the label was restyled, so the entry's style in the plot stays as it is, but
    // marker texts drawn by the plot may still need a redraw.
    if (!symbolTookPart) RedrawPlotWithMarkerTexts(plot);
  }
  if (selected != nullptr) DisposeHandle(selected);
  if (symbolTookPart && plot != 0 && a.style != nullptr) {
    PlotEntryStyleMessage toPlot{};
    toPlot.header.target = plot;
    toPlot.header.code = kItemSetStyle;
    toPlot.style = a.style;
    toPlot.entry = entry;
    OMSendMessage(&toPlot.header);
  }
  // A new font or marker size can change the size of a part, so the row is centred and spaced
  // again.
  LayOutPair(m->data, m->target);
  return kOMDone;
}

/* ---- The sample's style (536, 537) through its kind's converters ---- */

template <typename Style>
Style StyleIn(const LegendStyleEntry& s) {
  // The style follows the 4-byte kind, and the assertion keeps the copy within the entry's bytes
  // for whichever style type is used.
  static_assert(sizeof(Style) <= kLegendStyleEntrySize - 4);
  Style style;
  std::memcpy(&style, s.bytes + 4, sizeof style);
  return style;
}
template <typename Style>
void PutStyle(LegendStyleEntry* s, const Style& style) {
  std::memcpy(s->bytes + 4, &style, sizeof style);
}

// Selects the converter by the entry's kind. An unknown kind leaves the attributes as the caller
// set them up.
void SampleToAttributes(const LegendStyleEntry& s, ItemStyleAttributes* a) {
  switch (SampleKind(s)) {
    case kLevelFillStyle: {
      const FillStyle f = StyleIn<FillStyle>(s);
      FillStyleToAttributes(&f, a);
      break;
    }
    case kLevelSymbolStyle: {
      const SymbolStyle y = StyleIn<SymbolStyle>(s);
      SymbolStyleToAttributes(&y, a);
      break;
    }
    case kLevelLineStyle: {
      const LineStyle l = StyleIn<LineStyle>(s);
      LineStyleToAttributes(&l, a);
      break;
    }
    case kLevelSymbolLineStyle: {
      const SymbolLineStyle y = StyleIn<SymbolLineStyle>(s);
      SymbolLineStyleToAttributes(&y, a);
      break;
    }
    case kLevelSymbolFillStyle: {
      const SymbolFillStyle y = StyleIn<SymbolFillStyle>(s);
      SymbolFillStyleToAttributes(&y, a);
      break;
    }
    default: break;
  }
}

// Reads the current style, lets the converter change it and writes it back, so what the converter
// leaves alone survives. The kind itself cannot change here, as PutStyle writes from byte 4 on.
void SampleFromAttributes(LegendStyleEntry* s, const ItemStyleAttributes* a) {
  switch (SampleKind(*s)) {
    case kLevelFillStyle: {
      FillStyle f = StyleIn<FillStyle>(*s);
      FillStyleFromAttributes(&f, a);
      PutStyle(s, f);
      break;
    }
    case kLevelSymbolStyle: {
      SymbolStyle y = StyleIn<SymbolStyle>(*s);
      SymbolStyleFromAttributes(&y, a);
      PutStyle(s, y);
      break;
    }
    case kLevelLineStyle: {
      LineStyle l = StyleIn<LineStyle>(*s);
      LineStyleFromAttributes(&l, a);
      PutStyle(s, l);
      break;
    }
    case kLevelSymbolLineStyle: {
      SymbolLineStyle y = StyleIn<SymbolLineStyle>(*s);
      SymbolLineStyleFromAttributes(&y, a);
      PutStyle(s, y);
      break;
    }
    case kLevelSymbolFillStyle: {
      SymbolFillStyle y = StyleIn<SymbolFillStyle>(*s);
      SymbolFillStyleFromAttributes(&y, a);
      PutStyle(s, y);
      break;
    }
    default: break;
  }
}

OMStatus SymbolGetStyle(ItemStyleMessage& m) {
  LegendSymbolRecord* r = SymbolOf(m.header.data);
  if (r == nullptr || m.style == nullptr) return kOMNotHandled;
  const LegendStyleEntry sample = r->sample;
  SampleToAttributes(sample, m.style);
  return kOMDone;
}

OMStatus SymbolSetStyle(ItemStyleMessage& m) {
  const ObjectID self = m.header.target;
  if (SymbolOf(m.header.data) == nullptr || m.style == nullptr) return kOMNotHandled;
  // A refused announcement leaves the sample as it was, yet the message counts as handled.
  if (OMImChanging(self, kChangeSavedOnly) != kOMDone) return kOMDone;
  // Invalidates the area of the old sample before the bounds can change.
  ViewItemInvalidate(self);
  // The data is fetched from the object again, since the announcement may have replaced or moved
  // what the message carried.
  LegendSymbolRecord* r = SymbolOf(OMGetObjectData(self));
  if (r == nullptr) return kOMNotHandled;
  LegendStyleEntry sample = r->sample;
  SampleFromAttributes(&sample, m.style);
  r->sample = sample;
  const UInt32 kind = SampleKind(sample);
  const bool marker = kind == kLevelSymbolStyle || kind == kLevelSymbolLineStyle || kind == kLevelSymbolFillStyle;
  // The order of the tests matters, because FitSample changes the bounds. It runs just for a
  // marker kind whose size was part of the restyling. A plain marker going from size 6 to 9 grows
  // from 12 to 18 and needs a new extent; from 4 to 6 it stays at 12 and a redraw is enough.
  if (marker && (m.style->present & kStyleSymbolSize) != 0 && FitSample(OMGetObjectData(self)))
    ViewItemRecomputeAndInval(self);
  else ViewItemInvalidate(self);
  return kOMDone;
}

// Shared by both classes; `parts` is true for the pair, which owns two objects. The inherited
// disposal runs first and the record's handle is freed last, since the part ids are read from it
// in between.
OMStatus DisposeRecord(OMMessage* m, bool parts) {
  const OMStatus status = OMInheritMessage(m);
  if (status == kOMDone && parts) {
    if (LegendPairRecord* r = PairOf(m->data)) {
      ObjectID symbol = r->symbol, label = r->label;
      // The links are cleared before the parts go, so a message reaching the pair during their
      // disposal finds no part to work on.
      r->symbol = r->label = 0;
      if (symbol != 0 && OMObjectIsReallyHere(symbol)) OMDisposeObject(&symbol);
      if (label != 0 && OMObjectIsReallyHere(label)) OMDisposeObject(&label);
    }
  }
  if (m->data != nullptr) DisposeHandle(m->data);
  // The handle is gone by now in either case. The pair reports success whatever the inherited call
  // answered, while the symbol passes that status on.
  return parts ? kOMDone : status;
}

}  // namespace

extern "C" {

// Message handler of the pair. It deals itself with the key, the refresh, the layout and the
// ownership of the two parts; codes not listed go to the inherited handler.
OMStatus TLegendPair(OMMessage* m) {
  const ObjectID self = m->target;
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case kOMItemAcknowledge: return kOMDone;
    case kOMCreate: return CreateRecordThenInherit<LegendPairRecord>(m);
    // Zero ids mean "no plot" and "no part yet"; RefreshPair relies on this to decide what to
    // create.
    case kOMInitializeData: {
      const OMStatus status = OMInheritMessage(m);
      if (LegendPairRecord* r = PairOf(OMArgs<OMCreateMessage>(m).data); status == kOMDone && r != nullptr)
        r->plot = r->symbol = r->label = 0;
      return kOMDone;
    }
    case kOMClone: return kOMNotHandled;
    case kOMDispose: return DisposeRecord(m, true);
    case kOMFlatten: return LegendPairFlatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return LegendPairUnflatten(m);
    // Zero ids pass, as a pair may lack parts. A nonzero id that names no valid object makes the
    // pair invalid, and a negative inherited result is not turned back.
    case kOMValidate: {
      auto& v = OMArgs<OMValidateMessage>(m);
      if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
      LegendPairRecord* r = PairOf(m->data);
      if (v.valid != 0)
        for (ObjectID id : {r != nullptr ? r->plot : 0, r != nullptr ? r->symbol : 0, r != nullptr ? r->label : 0})
          if (id != 0 && !OMValidObjectID(id)) v.valid = 0;
      return v.valid != 0 ? kOMDone : kOMNotHandled;
    }
    case kItemSetBounds: {
      LegendPairRecord* r = PairOf(m->data);
      const Rect& want = OMArgs<ItemRectMessage>(m).rect;
      // The position is taken from the request, but the size is not: with both parts present,
      // LayOutPair replaces it with the size of the row. For the parts of its example, a request
      // for top 200, left 50, bottom 400, right 400 ends as 200, 50, 217, 128.
      if (r == nullptr || std::memcmp(&want, &r->composite.item.bounds, sizeof(Rect)) == 0) return kOMDone;
      if (OMImChanging(self, kChangeOtherEdit) != kOMDone) return kOMDone;
      r = PairOf(m->data);
      /* The parts move with the pair's top-left. */
      r->composite.item.bounds = want;
      LayOutPair(m->data, self);
      return kOMDone;
    }
    case kItemCopyAsPicture: return AnswerByte(m, 1);
    case kItemSetStyle: return RestylePair(m);
    // Drops the link to a part that is leaving, so the pair does not address it later. The next
    // refresh creates a replacement. The composite then does its own work.
    case kItemPartDeselected: {
      const ObjectID part = OMArgs<ItemIdsMessage>(m).first;
      if (LegendPairRecord* r = PairOf(m->data)) {
        if (r->label == part) r->label = 0;
        if (r->symbol == part) r->symbol = 0;
      }
      return OMInheritMessage(m);
    }
    case kItemComputeExtent: return PairExtent(m->data);
    case kComPartList: {
      auto& a = OMArgs<ComPartListMessage>(m);
      // If the inherited call fails, its list is not used and the pair starts from an empty one.
      if (OMInheritMessage(m) != kOMDone) a.list = nullptr;
      LegendPairRecord* r = PairOf(m->data);
      if (r == nullptr) return kOMDone;
      const ObjectID symbol = r->symbol, label = r->label;
      Handle list = a.list;
      if (symbol != 0) ListAppend(&list, symbol);
      if (label != 0) ListAppend(&list, label);
      // ListAppend takes the handle by address, so the resulting handle has to be stored back in
      // the message.
      a.list = list;
      return kOMDone;
    }
    case kComDrawOver: return OMSendSimpleMsg(self, kItemComputeExtent);
    // Answered here without passing them on, so the composite's own handling of these codes does
    // not run for a pair.
    case kComOwnOptions:
    case kComDeletePart: return kOMDone;
    case kComDragChoice: OMArgs<ItemWordMessage>(m).value = 3; return kOMDone;
    case kComMayDelete: OMArgs<ComPartMessage>(m).answer = 0; return kOMDone;
    // Stores the binding and nothing else. The sample and label keep showing the former entry
    // until kLegendPairRefresh is sent.
    case kLegendPairSetKey:
      if (LegendPairRecord* r = PairOf(m->data)) {
        r->plot = OMArgs<LegendPairKeyMessage>(m).plot;
        r->entryIndex = OMArgs<LegendPairKeyMessage>(m).entry;
      }
      return kOMDone;
    case kLegendPairGetKey:
      if (LegendPairRecord* r = PairOf(m->data)) {
        OMArgs<LegendPairKeyMessage>(m).plot = r->plot;
        OMArgs<LegendPairKeyMessage>(m).entry = r->entryIndex;
      }
      return kOMDone;
    // The sample is kept in the symbol's record, not in the pair's, so the question is forwarded.
    // Before the first refresh there is no symbol to answer it.
    case kLegendGetSample: {
      LegendPairRecord* r = PairOf(m->data);
      return r == nullptr || r->symbol == 0 ? kOMNotHandled : OMForwardMessage(m, r->symbol);
    }
    case kLegendPairRefresh: return RefreshPair(m->data, self);
    default: return OMInheritMessage(m);
  }
}

// Message handler of the sample. The record holds a copy of the entry's style, which changes
// either as a whole, through kLegendSymbolSetSample, or through style attributes, with
// kItemSetStyle.
OMStatus TLegendSymbol(OMMessage* m) {
  const ObjectID self = m->target;
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMValidate:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: {
      const OMStatus status = CreateRecordThenInherit<LegendSymbolRecord>(m);
      if (status == kOMDone)
        if (LegendSymbolRecord* r = SymbolOf(OMArgs<OMCreateMessage>(m).data)) {
          // Starts at 12 x 12, the size SampleSize gives a kind without a marker, until a sample
          // is set and fitted.
          r->item.bounds = Rect{0, 0, 12, 12};
          r->item.extentValid = 0;
        }
      return status;
    }
    case kOMDispose: return DisposeRecord(m, false);
    case kOMFlatten: return LegendSymbolFlatten(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return LegendSymbolUnflatten(m);
    // The whole rectangle counts as a hit, blank areas around the marker included. PtInRect leaves
    // out the bottom and right edges.
    case kItemHitTest: {
      auto& a = OMArgs<ItemPointMessage>(m);
      LegendSymbolRecord* r = SymbolOf(m->data);
      a.value = r != nullptr && PtInRect(a.point, &r->item.bounds) ? kHitInside : kHitNothing;
      return kOMDone;
    }
    case kItemCopyAsPicture: return AnswerByte(m, 1);
    case kItemGetStyle: return SymbolGetStyle(OMArgs<ItemStyleMessage>(m));
    case kItemSetStyle: return SymbolSetStyle(OMArgs<ItemStyleMessage>(m));
    case kItemDraw: {
      if (LegendSymbolRecord* r = SymbolOf(m->data)) {
        // Drawing works on copies, so it does not depend on the record's block staying in place.
        const Rect b = r->item.bounds;
        const LegendStyleEntry s = r->sample;
        DrawSample(b, s);
      }
      return kOMDone;
    }
    case kLegendSymbolSetSample: {
      LegendSymbolRecord* r = SymbolOf(m->data);
      const LegendStyleEntry* given = OMArgs<LegendSampleMessage>(m).sample;
      if (r == nullptr || given == nullptr) return kOMNotHandled;
      // An equal sample ends here, before the announcement, so refreshing an unchanged entry does
      // not mark the symbol as changed.
      if (std::memcmp(given, &r->sample, sizeof(LegendStyleEntry)) == 0) return kOMDone;
      const LegendStyleEntry copy = *given;
      if (OMImChanging(self, kChangeSavedOnly) != kOMDone) return kOMDone;
      SymbolOf(m->data)->sample = copy;
      // When the size stays the same, no redraw is requested here; RefreshPair invalidates the
      // whole pair after its layout.
      if (FitSample(m->data)) ViewItemRecomputeAndInval(self);
      return kOMDone;
    }
    // Copies the sample into the caller's buffer, so later changes to the record do not reach it.
    case kLegendGetSample: {
      LegendSymbolRecord* r = SymbolOf(m->data);
      LegendStyleEntry* out = OMArgs<LegendSampleMessage>(m).sample;
      if (r == nullptr || out == nullptr) return kOMNotHandled;
      *out = r->sample;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

}  // extern "C"
