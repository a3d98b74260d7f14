/*
** THistogram (class 131, parent TPlot): bars from counts an analysis has
** already computed, one per value of the role-5003 variable in row order,
** side by side. The bins come either from the named parameters
** "leftMostEdge" and "constantWidth" (a numeric x axis) or, when the
** analysis gives bin labels (role 5005), from the category bands of the
** nominal x axis. All bars share one FillStyle, kept under key 1 of the
** plot's index table and shown by one legend entry.
**
** A missing value draws no bar but still takes its bin, so the bars after
** it stand over their own bins. The bin edges accumulate in double
** precision so that many narrow bins do not drift.
*/
#include <cmath>
#include <cstring>

#include <algorithm>

#include "app_shell.h"
#include "finger.h"
#include "graph/graph_classes.h"
#include "graph/plot_chart_internal.h"
#include "om_changes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "variables.h"
#include "view_set.h"
#include "view_shapes.h"
#include "view_text.h"

namespace {

constexpr SInt32 kStyleKey = 1;
constexpr SInt16 kNameItem = 12;
constexpr UInt32 kBlockSize = 24;
constexpr UInt32 kBoxKind = 1;
constexpr SInt16 kValueRole = kPlotItemValues;
constexpr SInt16 kLabelRole = kPlotItemCellNames;
constexpr SInt16 kRescaleRole = 5007;
constexpr UInt32 kNominalAxisKind = 7;

// Pascal strings: the first byte is the length, 12 for "leftMostEdge". The literals are split
// after it because a hex escape takes every hex digit that follows: "\x0d" joined to
// "constantWidth" would swallow the c.
const unsigned char kLeftEdge[] = "\x0c" "leftMostEdge";
const unsigned char kWidth[] = "\x0d" "constantWidth";
const unsigned char kXLabel[] = "\x0a" "xAxisLabel";

DisplayItemRef SpecOf(ObjectID self, const PlotData& d) {
  return DisplayItemRef{self, d.innard.itemType, d.innard.itemNumber};
}

// Zero means that the plot has no data or no analysis, or that no variable was found. Callers test
// the label role against zero to choose between category bands and numeric bins.
ObjectID RoleVariable(ObjectID self, SInt16 role) {
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  if (d == nullptr || d->innard.analysisDisplay == 0) return 0;
  const DisplayItemRef spec = SpecOf(self, *d);
  return GetVarSpecVariable(UInt16(role), d->innard.analysisDisplay, &spec);
}

bool Empty(ObjectID self) {
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  return d == nullptr || d->innard.analysisDisplay == 0 ||
         !InnardVariableHasData(OMGetObjectData(self), self, kValueRole);
}

/* Both bin parameters, or false. */
bool BinParameters(ObjectID self, double* left, double* width) {
  // The width is looked up only if the left edge was found, so after false neither output may be
  // used.
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  return d != nullptr && PlotParamDouble(d->innard.parameters, kLeftEdge, left) &&
         PlotParamDouble(d->innard.parameters, kWidth, width);
}

ObjectID IndexTable(ObjectID self) {
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  return d == nullptr ? 0 : d->innard.indexTable;
}

// The key is a two-byte handle holding the level number. The caller owns it and must dispose of
// it; it is null when memory runs out.
Handle LevelKey(SInt16 level) {
  Handle key = NewHandle(sizeof level);
  if (key != nullptr) std::memcpy(*key, &level, sizeof level);
  return key;
}

/* The x pixel of a category level (label mode). */
Fixed LevelPixel(const PlotDrawContext& c, SInt16 level) {
  Handle key = LevelKey(level);
  // Without memory for the key the level maps to pixel 0.
  if (key == nullptr) return 0;
  const Fixed pixel = PlotMapLevel(c.xMapContext, key, c.xMap);
  DisposeHandle(key);
  return pixel;
}

/* ---- Drawing (650) ---- */

struct BarPass {
  // One BarPass lives through a whole Draw call. DrawValue gets it as its refcon and moves the
  // running edge and start pixel on by one bin per row.
  PlotDrawContext context;
  FillStyle style;
  SInt16 halfPen;
  // The pixel of value 0, the side shared by all bars.
  Fixed base;
  bool labelMode;
  double edge;       /* parameter mode: the running left edge */
  double width;
  Fixed left;        /* the bin's start pixel */
  Fixed step;        /* label mode: the band width */
  Rect area;
};

// Start and end lie along the bins, value and base along the counts. With start 10, end 20, base
// 100 and value 40 the rectangle (top, left, bottom, right) is 40, 10, 100, 20; with exchanged
// axes it is 10, 100, 20, 40, which the next step sorts into 10, 40, 20, 100.
void DrawBar(BarPass& p, Fixed start, Fixed end, Fixed value) {
  Rect bar = p.context.axesExchanged
                 ? Rect{FixRound(start), FixRound(p.base), FixRound(end), FixRound(value)}
                 : Rect{FixRound(value), FixRound(start), FixRound(p.base), FixRound(end)};
  Rect normal{};
  // A value below zero, or an axis running the other way, gives a rectangle with its sides
  // swapped. It must be put in order before SectRect, which would take it for empty.
  Pt2Rect(Point{bar.top, bar.left}, Point{bar.bottom, bar.right}, &normal);
  Rect inside{};
  // A bar wholly outside the plot area, or one without height because its value is 0, is neither
  // drawn nor marked.
  if (!SectRect(&normal, &p.area, &inside)) return;
  DrawBarOutline(normal, &p.style, p.context.axesExchanged, 1, 0, 0, p.halfPen);
  // Only the part inside the plot area is marked, though the outline is given the whole bar.
  if (p.context.markHitMap) HitMapMarkRect(&inside, &p.context.hitMap);
}

// Called by GatherPlotData with one value at a time. The right edge is worked out before the value
// is looked at, because the bin is used up whether or not a bar appears.
Boolean DrawValue(UInt32, Handle, Handle values, void* refcon) {
  auto& p = *static_cast<BarPass*>(refcon);
  Fixed right;
  if (p.labelMode) {
    right = p.left + p.step;
  } else {
    // From edge 0 and width 2.5 the right edges are 2.5, 5 and 7.5. The sum stays in double and is
    // narrowed to float only for the mapping, so rounding to float never feeds into the next bin.
    p.edge += p.width;
    right = PlotMapValue(p.context.xMapContext, float(p.edge), p.context.xMap);
  }
  if (values != nullptr && *values != nullptr && GetHandleSize(values) >= Size(sizeof(Finger))) {
    const Finger& f = *reinterpret_cast<const Finger*>(*values);
    // Starting from NaN makes a missing value, which skips the conversion, fail the finite test
    // below; an infinite value fails it too.
    double x = NAN;
    if (!IsMissing(&f)) ConvertType(&f, &x);
    if (std::isfinite(x)) {
      const Fixed top = PlotMapValue(p.context.yMapContext, float(x), p.context.yMap);
      DrawBar(p, p.left, right, top);
    }
  }
  // This stands outside the test for a value, so a row without a bar still moves the start.
  // Neighbouring bars share the same edge pixel, leaving no gap from rounding.
  p.left = right;
  return true;
}

// Sets up a BarPass, lets GatherPlotData call DrawValue for the bars, then keeps the hit map and
// draws the reference lines. Once PlotBeginDrawing has succeeded, each way out must go through
// PlotEndDrawing.
OMStatus Draw(OMMessage* message) {
  const ObjectID self = message->target;
  Handle plot = OMGetObjectData(self);
  if (Empty(self)) return kOMDone;
  BarPass p{};
  if (!PlotBeginDrawing(plot, self, &p.context)) return kOMDone;
  const ObjectID index = IndexTable(self);
  if (!nbchart::LookUpKey(index, kStyleKey, &p.style, sizeof p.style)) {
    PlotEndDrawing(&p.context);
    return kOMDone;
  }
  // The halving drops the remainder: a pen of 3 pixels gives 1, and a pen of 1 pixel gives 0.
  p.halfPen = SInt16(PenWidthPixels(p.style.penWidth) / 2);
  p.base = PlotMapValue(p.context.yMapContext, 0.0f, p.context.yMap);
  p.area = p.context.plotArea;
  p.labelMode = RoleVariable(self, kLabelRole) != 0;
  if (p.labelMode) {
    // The distance between levels 0 and 1 is the band width, and the first bar starts half a band
    // past level 0. With pixels 30 and 50 the step is 20 and the first bar runs from 40 to 60,
    // centred on level 1.
    const Fixed p0 = LevelPixel(p.context, 0), p1 = LevelPixel(p.context, 1);
    p.step = p1 - p0;
    p.left = p0 + p.step / 2;
  } else {
    // This test comes before the pen and clip are changed, so ending the drawing is all the
    // clean-up this exit needs.
    if (!BinParameters(self, &p.edge, &p.width)) {
      PlotEndDrawing(&p.context);
      return kOMDone;
    }
    p.left = PlotMapValue(p.context.xMapContext, float(p.edge), p.context.xMap);
  }
  const FrameStyle frame{p.style.penColor, p.style.penPattern, p.style.penWidth};
  PenState savedPen;
  // ApplyFrameStyle changes the pen's size and pattern, so the state has to be saved before it.
  GetPenState(&savedPen);
  ApplyFrameStyle(&frame);

  GrafPtr port = nullptr;
  GetPort(&port);
  RgnHandle savedClip = nullptr;
  const PlotData* d = PlotDataOf(plot);
  Rect bounds{};
  // The clip is narrowed to the display only when drawing to the screen: not while printing, and
  // not while the port is recording a picture.
  if (!PrintingInProgress() && port != nullptr && port->picSave == nullptr && d != nullptr &&
      nbchart::DisplayBounds(d->innard.display, &bounds)) {
    savedClip = NewRgn();
    RgnHandle clip = NewRgn();
    if (savedClip != nullptr && clip != nullptr) {
      GetClip(savedClip);
      RectRgn(clip, &bounds);
      // Intersecting with the old clip means the bars can never reach beyond what the port already
      // allowed.
      SectRgn(clip, savedClip, clip);
      SetClip(clip);
    }
    // SetClip copies the region into the port, so this one can be released at once.
    if (clip != nullptr) DisposeRgn(clip);
  }

  GatherRequest request{};
  Handle pairs = NewHandle(Size(sizeof(VarSpec)));
  // The request names a single variable, the first of the value role. Without memory for it, or
  // without a gather request, no bars are drawn but the steps below still run.
  if (pairs != nullptr && InnardGatherRequest(plot, &request)) {
    *reinterpret_cast<VarSpec*>(*pairs) = VarSpec{kValueRole, 1};
    GatherPlotData(&request, 0, 0, 1, pairs, self, kGatherValues, &p, DrawValue);
  }
  if (pairs != nullptr) DisposeHandle(pairs);

  if (savedClip != nullptr) {
    SetClip(savedClip);
    DisposeRgn(savedClip);
  }
  SetPenState(&savedPen);
  // The plot's data is looked up again, because a pointer into a handle may not outlast calls that
  // allocate memory.
  PlotData* after = PlotDataOf(OMGetObjectData(self));
  // A hit map already marked valid is kept; this drawing's map is stored only when there is none.
  if (after != nullptr && !after->plot.hitMapValid) {
    after->plot.hitMap = p.context.hitMap;
    after->plot.hitMapValid = 1;
  }
  // Reference lines come after the bars and so lie over them, once the pen has been put back.
  PlotDrawReferenceLines(OMGetObjectData(self), self);
  PlotEndDrawing(&p.context);
  return kOMDone;
}

/* ---- Bounds and extent ---- */

OMStatus ComputeBounds(OMMessage* message) {
  const ObjectID self = message->target;
  Handle plot = OMGetObjectData(self);
  // Clearing comes before the test for data, so a plot that has lost its data does not keep its
  // old bounds.
  PlotData* d = PlotClearBounds(plot);
  if (d == nullptr) return kOMDone;
  if (Empty(self)) return kOMDone;
  float minimum = kPlotBoundsResetLower, maximum = kPlotBoundsResetUpper;
  SInt32 count = 0;  /* values present, not bins */
  Boolean missing = false;
  const OMStatus status = PlotVariableRange(plot, self, kValueRole, &minimum, &maximum, &count, &missing);
  d = PlotDataOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  if (status == kOMDone) {
    // Bars stand on the pixel of value 0, so the axis starts there and not at the smallest count:
    // counts of 40, 55 and 70 give bounds of 0 to 70.
    d->plot.yBounds.lower = 0;
    d->plot.yBounds.upper = maximum;
  }
  double left = 0, width = 0;
  // With bin labels, or without both parameters, the x bounds stay as PlotClearBounds left them.
  if (RoleVariable(self, kLabelRole) == 0 && BinParameters(self, &left, &width)) {
    /* Every value takes its bin, a missing one too, so the bins run over
       all rows: the summary's count of values present would leave the
       last bars outside the axis. */
    const SInt32 bins = std::max<SInt32>(GetVariableRowCount(RoleVariable(self, kValueRole)), 0);
    d = PlotDataOf(OMGetObjectData(self));
    if (d == nullptr) return kOMDone;
    d->plot.xBounds.lower = float(left);
    // A left edge of 10, a width of 5 and four rows give bounds of 10 to 30.
    d->plot.xBounds.upper = float(left + double(bins) * width);
  }
  PlotReadAxisLocks(OMGetObjectData(self));
  return kOMDone;
}

// Starts from the display's bounds and replaces them with the span of the bars as far as that can
// be mapped. The item is changed only if the result differs.
OMStatus ComputeExtent(OMMessage* message) {
  const ObjectID self = message->target;
  Handle plot = OMGetObjectData(self);
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return kOMDone;
  // Set before the work, so that it also holds when the display has no bounds and the method
  // returns early.
  d->innard.item.extentValid = 1;
  Rect bounds{};
  if (!nbchart::DisplayBounds(d->innard.display, &bounds)) return kOMDone;
  Rect wanted = bounds;
  PlotDrawContext c{};
  if (!Empty(self) && PlotBeginDrawing(plot, self, &c)) {
    d = PlotDataOf(OMGetObjectData(self));
    const float top = d == nullptr ? 0 : d->plot.yBounds.upper;
    const SInt16 v0 = FixRound(PlotMapValue(c.yMapContext, 0, c.yMap));
    const SInt16 v1 = FixRound(PlotMapValue(c.yMapContext, top, c.yMap));
    SInt16 b0 = 0, b1 = 0;
    bool haveBins = false;
    if (RoleVariable(self, kLabelRole) != 0) {
      const Fixed p0 = LevelPixel(c, 0), p1 = LevelPixel(c, 1);
      // The same half-band start as in Draw; the two must agree or the extent would not cover the
      // bars.
      const Fixed start = p0 + (p1 - p0) / 2;
      const SInt32 n = std::max<SInt32>(GetVariableRowCount(RoleVariable(self, kLabelRole)), 0);
      b0 = FixRound(start);
      // Pixels 30 and 50 with three labels give a span from 40 to 100. The product is formed in
      // floating point because many bands could exceed the range of a Fixed.
      b1 = FixRound(X2Fix(Fix2X(start) + double(n) * Fix2X(p1 - p0)));
      haveBins = true;
    } else if (d != nullptr && d->plot.xBounds.upper >= d->plot.xBounds.lower) {
      // Reached only when the upper bound is not below the lower one. Otherwise there are no bins
      // to map and the display's own sides are kept along that axis.
      b0 = FixRound(PlotMapValue(c.xMapContext, d->plot.xBounds.lower, c.xMap));
      b1 = FixRound(PlotMapValue(c.xMapContext, d->plot.xBounds.upper, c.xMap));
      haveBins = true;
    }
    // With exchanged axes the counts run across and the bins run down. The smaller pixel goes to
    // the left or top in either case, since an axis may map larger values to smaller pixels.
    if (c.axesExchanged) {
      wanted.left = std::min(v0, v1);
      wanted.right = std::max(v0, v1);
      if (haveBins) {
        wanted.top = std::min(b0, b1);
        wanted.bottom = std::max(b0, b1);
      }
    } else {
      wanted.top = std::min(v0, v1);
      wanted.bottom = std::max(v0, v1);
      if (haveBins) {
        wanted.left = std::min(b0, b1);
        wanted.right = std::max(b0, b1);
      }
    }
    PlotEndDrawing(&c);
  }
  d = PlotDataOf(OMGetObjectData(self));
  // OMImChanging must agree before the item is written to. The data is then fetched again, as that
  // call may have moved it.
  if (d != nullptr && !EqualRect(&wanted, &d->innard.item.bounds) && OMImChanging(self, kChangeSavedOnly) == kOMDone) {
    d = PlotDataOf(OMGetObjectData(self));
    if (d != nullptr) {
      d->innard.item.bounds = wanted;
      d->innard.item.extent = wanted;
    }
  }
  // The parent is called last, so that it sees the new bounds; its status is the answer.
  return OMInheritMessage(message);
}

/* ---- Styles and legend ---- */

OMStatus Attach(OMMessage* message) {
  const ObjectID self = message->target;
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  // The inherited attach has to come first, since the index table is expected to exist by now;
  // without one there is nowhere to keep the style.
  if (d == nullptr || d->innard.indexTable == 0) return kOMNotHandled;
  FillStyle style{};
  DefaultFillStyle(d->innard.item.view, &style);
  // Draw gives up when key 1 has no style, so a newly attached plot needs this default before it
  // can show bars.
  const OSErr stored = nbchart::StoreKey(d->innard.indexTable, kStyleKey, &style, sizeof style);
  return stored == noErr ? kOMDone : OMStatus(stored);
}

// A failed inherited call or a null style record still answers done, with nothing added to the
// record.
OMStatus GetStyle(ItemStyleMessage& m) {
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || m.style == nullptr) return kOMDone;
  FillStyle style{};
  if (nbchart::LookUpKey(IndexTable(m.header.target), kStyleKey, &style, sizeof style))
    FillStyleToAttributes(&style, m.style);
  return kOMDone;
}

// Permission to change comes first, and a refusal is returned before anything is touched. The
// stored style is read, altered only in the fields marked present, and written back whole.
OMStatus SetStyle(ItemStyleMessage& m) {
  const ObjectID self = m.header.target;
  const OMStatus status = OMImChanging(self, kChangeOtherEdit);
  if (status != kOMDone) return status;
  ViewItemInvalidate(self);
  FillStyle style{};
  const ObjectID index = IndexTable(self);
  if (m.style == nullptr || !nbchart::LookUpKey(index, kStyleKey, &style, sizeof style)) return kOMDone;
  FillStyleFromAttributes(&style, m.style);
  if (nbchart::StoreKey(index, kStyleKey, &style, sizeof style) != noErr) return kOMDone;
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  // The bars are painted within the display, so its interior has to be redrawn as well as the plot
  // item.
  if (d != nullptr && d->innard.display != 0) InvalItemInterior(d->innard.display);
  return kOMDone;
}

// Entry 0 is the x axis and entry 1 the y axis. The y kind follows the value variable's type, so
// currency values get a currency axis. Without data both entries are left alone.
OMStatus AxisKinds(PlotAxisKindsMessage& m) {
  const ObjectID self = m.header.target;
  if (Empty(self)) return kOMDone;
  m.kinds[0] = RoleVariable(self, kLabelRole) != 0 ? kNominalAxisKind : UInt32(kAxisKindReal);
  m.kinds[1] = AxisKindForVariable(RoleVariable(self, kValueRole));
  return kOMDone;
}

OMStatus LegendEntries(PlotLegendEntriesMessage& m) {
  m.count = 1;
  // Without a tally only the count is answered and no style is assigned.
  if (m.tally == nullptr) return kOMDone;
  m.tally->kindCounts[0] = SInt16(m.tally->kindCounts[0] + 1);
  const PlotData* d = PlotDataOf(m.header.data);
  if (d == nullptr) return kOMDone;
  AssignLevelFillStyles(d->innard.item.view, 1, d->innard.indexTable, m.tally->patternsGiven,
                        &m.tally->histogramColors, m.styles);
  return kOMDone;
}

OMStatus LegendEntry(PlotLegendEntryMessage& m) {
  FillStyle style{};
  // The entry number serves directly as the key of the index table, so entry 1 finds the bars'
  // shared style.
  if (m.style == nullptr || !nbchart::LookUpKey(IndexTable(m.header.target), m.entry, &style, sizeof style))
    return kOMDone;
  // The record is cleared first so that no stale bytes follow the style. The kind takes the first
  // four bytes and the FillStyle starts at offset 4.
  std::memset(m.style->bytes, 0, sizeof m.style->bytes);
  std::memcpy(m.style->bytes, &kBoxKind, sizeof kBoxKind);
  std::memcpy(m.style->bytes + sizeof kBoxKind, &style, sizeof style);
  if (m.label != nullptr) {
    Str255 text{};
    const PlotData* d = PlotDataOf(m.header.data);
    if (d == nullptr || !PlotParamText(d->innard.parameters, kXLabel, 0, text)) text[0] = 0;
    // Copies the length byte and the characters, so "Age" takes four bytes. With no label text
    // just the zero length byte is copied, giving an empty string.
    std::memcpy(m.label, text, size_t(text[0]) + 1);
  }
  return kOMDone;
}

OMStatus IndexSetUp(InnardIndexSetUpMessage& m) {
  m.keyWidth = 1;
  // This must match the size passed to LookUpKey and StoreKey, which is that of a FillStyle
  // throughout.
  m.recordSize = sizeof(FillStyle);
  return kOMDone;
}

/* ---- Stored block: the tag and 20 zeros ---- */

OMStatus Flatten(FlattenMessage& m) {
  // The inherited data goes into the stream ahead of this block, and a failure there stops the
  // writing.
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  UInt8 block[kBlockSize] = {};
  nble::PutU32(block, kPlotBlockOldTag);
  return DataStreamWrite(m.stream, block, kBlockSize);
}

OMStatus Unflatten(UnflattenMessage& m) {
  UInt8 block[kBlockSize] = {};
  bool made = false;
  const OMStatus status = nbchart::ReadBlock(m, Size(sizeof(PlotData)), block, kBlockSize, &made);
  // EndRead is called whether or not the block could be read, and is told both the status and what
  // ReadBlock reported in "made".
  nbchart::EndRead(m, status, made);
  return status;
}

const nbchart::ChangeRules& Rules() {
  using namespace nbchart;
  // Built once and shared by all histograms. Each parameter or role names the parts a change
  // affects: new values touch marks and axes, because the bounds depend on the largest value,
  // while bin labels touch only the marks.
  static const ChangeRules rules{
      {{"Title", kChartLabels},
       {"xAxisLabel", kChartLabels},
       {"yAxisLabel", kChartLabels},
       {"LegendUsage", kChartLegend},
       {"xAxisLocked", kChartAxes},
       {"xAxisLowerBound", kChartAxes},
       {"xAxisUpperBound", kChartAxes},
       {"yAxisLocked", kChartAxes},
       {"yAxisLowerBound", kChartAxes},
       {"yAxisUpperBound", kChartAxes},
       {"leftMostEdge", kChartAxes},
       {"constantWidth", kChartAxes}},
      {{kValueRole, kChartMarks | kChartAxes},
       {kLabelRole, kChartMarks},
       {kPlotItemLegend, kChartLegend},
       {kRescaleRole, kChartAxes}},
      kPlotItemLegend,
      {kChartAxes, kChartLegend, kChartMarks, kChartLabels}};
  return rules;
}

}  // namespace

extern "C" {

// Codes not listed go to the parent class. Of the listed ones, Flatten, Attach, GetStyle and
// ComputeExtent call the parent themselves, at the point where they need its work.
OMStatus THistogram(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMGetName: return nbchart::AnswerPlotName(message, kNameItem);
    case kOMChangeNotice: return nbchart::HandleChangeNotice(message, Rules());
    case kItemAttach: return Attach(message);
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemComputeExtent: return ComputeExtent(message);
    case kPlotDraw: return Draw(message);
    case kPlotAxisKinds: return AxisKinds(OMArgs<PlotAxisKindsMessage>(message));
    case kPlotRecomputeBounds: return ComputeBounds(message);
    // Must agree with the count LegendEntries gives.
    case kPlotLegendEntryCount: OMArgs<PlotEntryCountMessage>(message).count = 1; return kOMDone;
    case kPlotLegendEntries: return LegendEntries(OMArgs<PlotLegendEntriesMessage>(message));
    case kPlotLegendEntry: return LegendEntry(OMArgs<PlotLegendEntryMessage>(message));
    case kInnardIndexSetUp: return IndexSetUp(OMArgs<InnardIndexSetUpMessage>(message));
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
