/*
** TCellPlot (class 124): the base of the plots that show one summary per
** cell of a result variable (bars, needles, boxes, lines, points). It is
** abstract: a direct create is refused, and the concrete classes make the
** record and pass create on.
**
** The cells lie along the category axis (x) and their values along the
** value axis (y); with exchanged axes only the screen coordinates swap, so
** every mapping below asks the x axis for a cell's place and the y axis
** for a value. The cell values come from the plot data gathering in one
** pass; this file holds the data bounds, the item's bounds rectangle, the
** drawing pass and its error bars, and the dispatcher.
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app_shell.h"
#include "data_types.h"
#include "graph/graph_classes.h"
#include "graph/plot_cell_internal.h"
#include "graph/plot_internal.h"
#include "message_texts.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"
#include "view_set.h"

namespace nbcell {

namespace {

// Tag in the first four bytes of a stored cell block, written little-endian. The base class and
// the concrete classes use the same tag, and a reader that checks it answers kOMWrongRecordVersion
// on a mismatch.
constexpr UInt32 kCellBlockTag = 0x00010001;
constexpr UInt32 kCellBlockSize = 24;
constexpr SInt16 kPlotNames = 20103;
constexpr SInt16 kCellPlotName = 8;
/* Axis kinds a plot with data asks for: categories in x, values in y. */
constexpr UInt32 kCategoryAxisKind = 7;

DisplayItemRef SpecOf(const CellPlotData* d, ObjectID self) {
  return DisplayItemRef{self, d->innard.itemType, d->innard.itemNumber};
}

// Pascal strings whose first byte is the length, 17 and 7 characters. The literal is split after
// the length because a hex escape takes in every hex digit that follows, and the c of
// "constantErrorTerm" would become part of the number.
const unsigned char kConstantErrorKey[] = "\x11" "constantErrorTerm";
const unsigned char kReferenceKey[] = "\x07" "plRefLn";

/* Whether the plot's own answer to 661 asks for zero in the range. */
bool IncludesZero(ObjectID self) {
  // Sent as a message so that a subclass's answer counts; a plot that does not answer is treated
  // as not asking for zero.
  ItemByteMessage m{};
  m.header.target = self;
  m.header.code = kPlotIncludesZero;
  return OMSendMessage(&m.header) == kOMDone && m.value != 0;
}

Boolean WidenCell(UInt32, Handle, Handle values, void* context) {
  CellWidenBySpan(static_cast<CellBoundsPass*>(context), values);
  return true;
}

/* The intersection of the current clip and `r`; the old clip in `saved`. */
RgnHandle ClipTo(const Rect& r) {
  // Both regions are allocated before the clip is touched, so on failure the clip is unchanged and
  // the result is null, which RestoreClip accepts. Otherwise the caller owns the returned region
  // and must hand it to RestoreClip, which also disposes of it.
  RgnHandle saved = NewRgn();
  RgnHandle area = NewRgn();
  if (saved == nullptr || area == nullptr) {
    if (saved != nullptr) DisposeRgn(saved);
    if (area != nullptr) DisposeRgn(area);
    return nullptr;
  }
  GetClip(saved);
  RectRgn(area, &r);
  SectRgn(saved, area, area);
  SetClip(area);
  DisposeRgn(area);
  return saved;
}

void RestoreClip(RgnHandle saved) {
  if (saved == nullptr) return;
  SetClip(saved);
  DisposeRgn(saved);
}

bool DrawingToPaper() {
  GrafPtr port = nullptr;
  GetPort(&port);
  // A port that is recording a picture has a non-null picSave and is treated like a printer.
  return PrintingInProgress() || (port != nullptr && port->picSave != nullptr);
}

bool HasLegendVariableRows(const CellPlotData* d, ObjectID self) {
  const DisplayItemRef spec = SpecOf(d, self);
  const ObjectID legend = GetVarSpecVariable(kCellLegendItem, d->innard.analysisDisplay, &spec);
  return legend != 0 && GetVariableRowCount(legend) >= 1;
}

/* ---- Messages ---- */

OMStatus BoundsRect(Handle plot, ObjectID self) {
  CellPlotData* d = CellDataOf(plot);
  if (d == nullptr) return kOMNotHandled;
  ItemRectMessage q{};
  q.header.target = d->innard.display;
  q.header.code = kItemGetBounds;
  if (d->innard.display != 0) OMSendMessage(&q.header);
  Rect bounds = q.rect;
  // The graph's full rectangle is stored first, so an empty plot, or one whose drawing cannot be
  // prepared, still has valid bounds. The steps below only replace it once the narrower rectangle
  // is complete.
  d->innard.item.bounds = bounds;
  d->innard.item.extent = bounds;
  d->innard.item.extentValid = 1;
  if (CellPlotIsEmpty(plot, self)) return kOMDone;
  PlotDrawContext context{};
  if (!PlotBeginDrawing(plot, self, &context)) return kOMDone;
  d = CellDataOf(plot);
  const PlotAxisBounds y = d->plot.yBounds;
  // Bounds still at their reset values have lower above upper and cannot be mapped, so they do not
  // narrow the rectangle.
  if (y.lower <= y.upper) {
    const SInt16 lower = SInt16(FixRound(PlotMapValue(context.yMapContext, y.lower, context.yMap)));
    const SInt16 upper = SInt16(FixRound(PlotMapValue(context.yMapContext, y.upper, context.yMap)));
    // Screen coordinates grow downwards, so the lower value limits the bottom and the upper one
    // the top. In a graph from 20 to 300, a lower value at 280 and an upper one at 40 give a
    // rectangle from 40 to 280. With exchanged axes the values run from left to right instead.
    if (!context.axesExchanged) {
      bounds.bottom = std::min(bounds.bottom, lower);
      bounds.top = std::max(bounds.top, upper);
    } else {
      bounds.left = std::max(bounds.left, lower);
      bounds.right = std::min(bounds.right, upper);
    }
  }
  ObjectID xAxis = 0, yAxis = 0;
  PlotGetAxes(plot, &xAxis, &yAxis);
  if (xAxis != 0) {
    SInt16 first = 0, last = 0;
    AxisGetPixelRange(xAxis, &first, &last);
    // The category axis limits the other direction: left and right normally, bottom and top with
    // exchanged axes, where the first pixel is the bottom one.
    if (!context.axesExchanged) {
      bounds.left = std::max(bounds.left, first);
      bounds.right = std::min(bounds.right, last);
    } else {
      bounds.bottom = std::min(bounds.bottom, first);
      bounds.top = std::max(bounds.top, last);
    }
  }
  const Rect margin = PlotGetMargin(self);
  // The margin is added to each edge with its sign, so a margin that enlarges the rectangle has
  // negative top and left and positive bottom and right.
  bounds.top = SInt16(bounds.top + margin.top);
  bounds.left = SInt16(bounds.left + margin.left);
  bounds.bottom = SInt16(bounds.bottom + margin.bottom);
  bounds.right = SInt16(bounds.right + margin.right);
  d = CellDataOf(plot);
  d->innard.item.bounds = bounds;
  d->innard.item.extent = bounds;
  PlotEndDrawing(&context);
  return kOMDone;
}

OMStatus AxisKinds(OMMessage* m) {
  // An empty plot leaves the caller's kinds alone and so makes no demand on the axes.
  if (CellPlotIsEmpty(m->data, m->target)) return kOMDone;
  auto& a = OMArgs<PlotAxisKindsMessage>(m);
  a.kinds[0] = kCategoryAxisKind;
  a.kinds[1] = kAxisKindReal;
  return kOMDone;
}

OMStatus Unflatten(OMMessage* message) {
  auto& m = OMArgs<UnflattenMessage>(message);
  // A record passed in by a subclass belongs to that subclass; only one made here is disposed of
  // when reading fails.
  const bool made = m.data == nullptr;
  if (made && (m.data = NewHandleClear(Size(sizeof(CellPlotData)))) == nullptr) return memFullErr;
  // The inherited part comes before this block in the stream, matching the order in Flatten. The
  // block is read in full even though only its tag is used, so that the stream stands at the start
  // of what follows.
  OMStatus status = OMInheritMessage(message);
  UInt8 block[kCellBlockSize];
  if (status == kOMDone) status = DataStreamRead(m.stream, block, kCellBlockSize);
  if (status == kOMDone && nble::GetU32(block) != kCellBlockTag) status = kOMWrongRecordVersion;
  if (status != kOMDone && made && m.data != nullptr) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

OMStatus Flatten(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  UInt8 block[kCellBlockSize] = {0};
  nble::PutU32(block, kCellBlockTag);
  return DataStreamWrite(OMArgs<FlattenMessage>(message).stream, block, kCellBlockSize);
}

}  // namespace

/* ---- Shared operations ---- */

/* Cells per series from the level counts: the first dimension's count
   with one dimension, else the product of the others (the gathering runs
   the last dimension fastest). A dimension without levels gives 0: there
   are no cells to join. */
SInt16 CellsPerSeries(const SInt16* counts, SInt16 dimensions) {
  if (dimensions < 1) return 0;
  if (dimensions == 1) return std::max<SInt16>(counts[0], 0);
  SInt32 product = 1;
  for (SInt16 d = 1; d < dimensions; ++d) {
    if (counts[d] <= 0) return 0;
    // Capping at each step keeps the next product within an SInt32, since 32767 times 32767 still
    // fits. As an example, counts of 3, 4 and 5 give 4 * 5 = 20 cells per series, and 300, 300 and
    // 300 give 32767.
    product = std::min<SInt32>(product * counts[d], 0x7FFF);
  }
  return SInt16(product);
}


bool CellFingerValue(const Finger& f, double* x) { return nbplotbase::FiniteNumber(f, x); }

// Positions count from 1, as CellRequestList reports them, so position 0, meaning not requested,
// is answered with false. A position past the end or a value that is not a finite number also
// gives false.
bool CellValueAt(Handle values, SInt16 position, double* x) {
  if (values == nullptr || position < 1) return false;
  const Size count = GetHandleSize(values) / Size(sizeof(Finger));
  if (position > count) return false;
  return CellFingerValue(reinterpret_cast<const Finger*>(*values)[position - 1], x);
}

SInt16 CellErrorVariableCount(Handle plot, ObjectID self) {
  const CellPlotData* d = CellDataOf(plot);
  if (d == nullptr) return 0;
  const DisplayItemRef spec = SpecOf(d, self);
  return SInt16(std::min<SInt32>(CountVarSpecRole(kCellErrorItem, d->innard.analysisDisplay, &spec), 0x7FFF));
}

// Builds the list of variables to gather and tells where the optional ones land; a position of 0
// means not requested. The value is at 1 and the error variables follow from 2. With two error
// variables, a reference and markers, a reference plot has the reference at 4 and the markers at
// 5, while other plots have the markers at 4 and the reference at 5. The caller disposes of the
// returned handle.
Handle CellRequestList(Handle plot, ObjectID self, bool referencePlot, SInt16* count, SInt16* markerColumn,
                       SInt16* referencePosition) {
  *count = 0;
  *markerColumn = 0;
  *referencePosition = 0;
  const CellPlotData* d = CellDataOf(plot);
  if (d == nullptr) return nullptr;
  const DisplayItemRef spec = SpecOf(d, self);
  const ObjectID display = d->innard.analysisDisplay;
  const SInt16 k = CellErrorVariableCount(plot, self);
  const bool markers = VarSpecVariableHasData(kCellMarkerItem, display, &spec) != 0;
  const bool references = VarSpecVariableHasData(kCellReferenceItem, display, &spec) != 0;
  std::vector<VarSpec> pairs;
  pairs.push_back({kCellValueItem, 1});
  for (SInt16 i = 1; i <= k; ++i) pairs.push_back({kCellErrorItem, i});
  if (referencePlot) {
    if (references) {
      pairs.push_back({kCellReferenceItem, 1});
      *referencePosition = SInt16(pairs.size());
    }
    if (markers) {
      pairs.push_back({kCellMarkerItem, 1});
      *markerColumn = SInt16(pairs.size());
    }
  } else if (markers) {
    pairs.push_back({kCellMarkerItem, 1});
    *markerColumn = SInt16(pairs.size());
    if (references) {
      pairs.push_back({kCellReferenceItem, 1});
      *referencePosition = SInt16(pairs.size());
    }
  }
  Handle list = NewHandle(Size(pairs.size() * sizeof(VarSpec)));
  if (list == nullptr) return nullptr;
  std::memcpy(*list, pairs.data(), pairs.size() * sizeof(VarSpec));
  *count = SInt16(pairs.size());
  return list;
}

bool CellPlotIsEmpty(Handle plot, ObjectID self) {
  const CellPlotData* d = CellDataOf(plot);
  return d == nullptr || d->innard.analysisDisplay == 0 || InnardVariableHasData(plot, self, kCellValueItem) == 0;
}

void CellPlotGatherCells(Handle plot, ObjectID self, bool referencePlot, void* context, GatherCallback callback) {
  // Each early return here means the callback is never called, so callers must set up their
  // context to be meaningful without any cell.
  if (CellPlotIsEmpty(plot, self)) return;
  GatherRequest request{};
  if (!InnardGatherRequest(plot, &request)) return;
  SInt16 count = 0, markerColumn = 0, referencePosition = 0;
  Handle list = CellRequestList(plot, self, referencePlot, &count, &markerColumn, &referencePosition);
  if (list == nullptr) return;
  // The list is needed until the gathering returns and is disposed of only after that.
  GatherPlotData(&request, 1, 0, count, list, self, kGatherValues, context, callback);
  DisposeHandle(list);
}

bool CellConstantError(Handle plot, double* value) {
  double c = 0;
  // When the parameter is absent, value is left as it was, so callers test the result and not the
  // number.
  if (InnardFindParamType8(plot, kConstantErrorKey, &c) != kOMDone) return false;
  *value = c;
  return true;
}

// Without a stored parameter the reference is 0, so bars, for instance, would start from zero.
double CellReferenceValue(Handle plot) {
  double r = 0;
  return InnardFindParamType8(plot, kReferenceKey, &r) == kOMDone ? r : 0.0;
}

ObjectID CellPlotView(ObjectID self) {
  const CellPlotData* d = CellDataOf(OMGetObjectData(self));
  return d == nullptr ? 0 : d->innard.item.view;
}

void CellWidenBySpan(CellBoundsPass* pass, Handle values) {
  double v = 0;
  // A cell without a value adds nothing, even if it has an error or a reference value.
  if (!CellValueAt(values, 1, &v)) return;
  const float value = float(v);
  float a = value, b = value;
  // A reference plot draws from the reference to the value, so both ends must fit. A cell whose
  // own reference is missing falls back to the common one: value 10 and reference 4 give the span
  // 4 to 10.
  if (pass->referencePlot) {
    double r = pass->reference;
    if (pass->referencePosition > 0 && !CellValueAt(values, pass->referencePosition, &r)) r = pass->reference;
    a = std::min(value, float(r));
    b = std::max(value, float(r));
  }
  double e1 = 0, e2 = 0;
  if (pass->hasConstant) {
    a = float(a - pass->constant);
    b = float(b + pass->constant);
  } else if (pass->errorCount == 1) {
    // One error variable counts in both directions, so value 10 with error 2 gives 8 to 12. If the
    // error is missing, the value alone still widens the range.
    if (CellValueAt(values, 2, &e1)) {
      a = float(a - e1);
      b = float(b + e1);
    }
  } else if (pass->errorCount == 2) {
    if (CellValueAt(values, 2, &e1)) a = float(a - e1);
    if (CellValueAt(values, 3, &e2)) b = float(b + e2);
  }
  pass->low = std::min(pass->low, a);
  pass->high = std::max(pass->high, b);
}

void CellPlotStoreBounds(Handle plot, ObjectID self, float low, float high, bool includeZero) {
  CellPlotData* d = CellDataOf(plot);
  if (d == nullptr) return;
  // Lines are merged before the test of high against low, so their range takes part in deciding
  // whether there is anything to store.
  if (GraphAxesIncludeLines(d->innard.display)) {
    float min = kPlotBoundsResetLower, max = kPlotBoundsResetUpper;
    if (PlotRefLineRange(plot, self, true, &min, &max) && max >= min) {
      low = std::min(low, min);
      high = std::max(high, max);
    }
  }
  d = CellDataOf(plot);
  // A range with high below low is not stored, and the reset bounds stay. Asking for zero only
  // ever extends the range: 3 to 8 becomes 0 to 8, and -5 to -2 becomes -5 to 0.
  if (high >= low) {
    d->plot.yBounds.lower = includeZero ? std::min(0.0f, low) : low;
    d->plot.yBounds.upper = includeZero ? std::max(0.0f, high) : high;
  }
  PlotReadAxisLocks(plot);
}

OMStatus CellPlotComputeBounds(Handle plot, ObjectID self, bool referencePlot) {
  CellPlotData* d = CellDataOf(plot);
  if (d == nullptr) return kOMDone;
  // PlotResetBounds works on a pair, x and then y, as in PlotInitRecord. Passing the address of
  // xBounds therefore relies on yBounds following it directly in the record.
  PlotResetBounds(&d->plot.xBounds);
  if (CellPlotIsEmpty(plot, self)) return kOMDone;
  const bool zero = IncludesZero(self);
  CellBoundsPass pass;
  pass.referencePlot = referencePlot;
  pass.hasConstant = CellConstantError(plot, &pass.constant);
  const SInt16 k = CellErrorVariableCount(plot, self);
  // A constant error replaces the error variables, so their number no longer matters. With more
  // than two error variables nothing is gathered and the bounds stay reset; CellPlotDraw applies
  // the same limit.
  pass.errorCount = pass.hasConstant ? 0 : k;
  if (pass.errorCount < 0 || pass.errorCount > 2) return kOMDone;
  if (referencePlot) {
    pass.reference = CellReferenceValue(plot);
    SInt16 count = 0, markerColumn = 0;
    // This list is made only to learn the position of the reference and is disposed of at once.
    // CellPlotGatherCells builds its own, and the flag must be the same in both calls for the
    // position to fit the gathered values.
    Handle list = CellRequestList(plot, self, true, &count, &markerColumn, &pass.referencePosition);
    if (list == nullptr) return kOMDone;
    DisposeHandle(list);
  }
  CellPlotGatherCells(plot, self, referencePlot, &pass, WidenCell);
  CellPlotStoreBounds(plot, self, pass.low, pass.high, zero);
  return kOMDone;
}

SInt16 CellRow(const CellPlotDrawState* state, Handle levels) {
  // Without a legend variable all cells share row 1; otherwise the row is the level of the first
  // dimension.
  if (!state->legendPresent || levels == nullptr || GetHandleSize(levels) < Size(sizeof(SInt16))) return 1;
  return reinterpret_cast<const SInt16*>(*levels)[0];
}

const void* CellRowRecord(const CellPlotDrawState* state, SInt16 row, UInt32 size) {
  return row < 1 ? nullptr : PlotRowRecord(&state->context, UInt32(row), size);
}

Fixed CellCategoryPosition(const CellPlotDrawState* state, Handle levels) {
  return PlotMapLevel(state->context.xMapContext, levels, state->context.xMap);
}

Fixed CellValuePosition(const CellPlotDrawState* state, double value) {
  return PlotMapValue(state->context.yMapContext, float(value), state->context.yMap);
}

void CellMarkHit(CellPlotDrawState* state, const Rect& r) {
  if (state->context.markHitMap && r.top != kEmptyMarkerRect.top) HitMapMarkRect(&r, &state->context.hitMap);
}

bool CellPlotErrorBar(SInt16 h, SInt16 v, Handle values, CellPlotDrawState* state, const RGBColor& color,
                      UInt8 below, Rect* touched) {
  *touched = kEmptyMarkerRect;
  // The bar is kept in the drawing state and filled again for each cell, so its fields are set
  // before anything is tested.
  ErrorBarPoints& bar = state->errorBar;
  bar.h = h;
  bar.v = v;
  bar.horizontal = 0;
  bar.count = state->errorTermCount;
  if (bar.count < 1 || bar.count > 2) return false;
  double value = 0;
  if (!CellValueAt(values, 1, &value)) return false;
  // All ends are worked out before anything is drawn, so a missing term gives no bar at all rather
  // than part of one, and touched keeps the empty marker. For value 10 and error 2, first is the
  // position of 12 and second that of 8.
  for (SInt16 t = 1; t <= bar.count; ++t) {
    double e = 0;
    if (state->hasConstantError) {
      e = t * state->constantError;
    } else if (!CellValueAt(values, SInt16(t + 1), &e)) {
      return false;
    }
    bar.pairs[t - 1].first = SInt16(FixRound(CellValuePosition(state, value + e)));
    bar.pairs[t - 1].second = SInt16(FixRound(CellValuePosition(state, value - e)));
  }
  state->errorBarStyle.line.color = color;
  DrawErrorBar(&state->errorBarStyle, &bar, 0, state->context.axesExchanged, below, &state->context.plotArea,
               touched);
  return true;
}

void CellPlotDraw(Handle plot, ObjectID self, bool referencePlot, CellPrepareProc prepare, GatherCallback cellStep,
                  void* extra) {
  CellPlotDrawState state{};
  state.self = self;
  state.plot = plot;
  state.extra = extra;
  state.referencePlot = referencePlot ? 1 : 0;
  bool prepared = false;
  // The loop runs once and exists so that a break from any failed step reaches the common end,
  // where the reference lines are drawn and the context is closed. A return in the middle would
  // leave the context open.
  do {
    if (CellPlotIsEmpty(plot, self)) break;
    if (!PlotBeginDrawing(plot, self, &state.context)) break;
    prepared = true;
    ObjectID xAxis = 0, yAxis = 0;
    PlotGetAxes(plot, &xAxis, &yAxis);
    state.categoryWidth = xAxis != 0 ? AxisGetUnitWidth(xAxis) : 0;

    state.hasConstantError = CellConstantError(plot, &state.constantError) ? 1 : 0;
    const SInt16 k = CellErrorVariableCount(plot, self);
    // A constant error counts as a single term whatever the number of error variables.
    state.errorTermCount = state.hasConstantError ? 1 : k;
    if (state.errorTermCount < 0 || state.errorTermCount > 2) break;
    if (state.errorTermCount > 0) {
      state.errorBar.count = state.errorTermCount;
      state.errorBar.horizontal = 0;
      DefaultErrorBarStyle(CellPlotView(self), &state.errorBarStyle);
    }

    // The reference is mapped once here and the cell steps take it from the state.
    const double reference = CellReferenceValue(plot);
    state.referenceFixed = CellValuePosition(&state, reference);
    state.referencePixel = SInt16(FixRound(state.referenceFixed));
    float lower = 0, upper = 0;
    if (yAxis != 0) {
      AxisGetRange(yAxis, &lower, &upper);
      // The lower end is excluded and the upper included: on an axis from 0 to 10 a reference of 0
      // is not in range, while 10 is.
      state.referenceInRange = lower < float(reference) && !(upper < float(reference)) ? 1 : 0;
    }
    SInt16 count = 0;
    // As in CellPlotComputeBounds, the list itself is not kept; the call fills in the marker
    // column and the reference position that the cell step needs.
    Handle list = CellRequestList(plot, self, referencePlot, &count, &state.context.markerColumn,
                                  &state.referencePosition);
    if (list == nullptr) break;
    DisposeHandle(list);

    const CellPlotData* d = CellDataOf(plot);
    if (d == nullptr) break;
    state.legendPresent = HasLegendVariableRows(d, self) ? 1 : 0;
    const DisplayItemRef spec = SpecOf(d, self);
    Handle levelCounts = nullptr;
    if (GetVarSpecVariableDims(kCellValueItem, d->innard.analysisDisplay, &spec, &state.dimensionCount,
                               &levelCounts) != kOMDone ||
        levelCounts == nullptr || state.dimensionCount < 1) {
      if (levelCounts != nullptr) DisposeHandle(levelCounts);
      break;
    }
    state.cellsPerSeries = CellsPerSeries(reinterpret_cast<const SInt16*>(*levelCounts), state.dimensionCount);
    // prepare runs after the fields above are set and before the first cell. The level counts are
    // disposed of right after it, so it must copy what it wants to keep.
    if (prepare != nullptr) prepare(&state, levelCounts);
    DisposeHandle(levelCounts);

    // Reference plots are clipped to the plot area everywhere, the others only on screen. On paper
    // or in a picture the latter draw with the clip they find, and saved is null.
    RgnHandle saved = referencePlot || !DrawingToPaper() ? ClipTo(state.context.plotArea) : nullptr;
    CellPlotGatherCells(plot, self, referencePlot, &state, cellStep);
    RestoreClip(saved);
    CellPlotData* after = CellDataOf(plot);
    // A stored hit map that is still valid is kept; the one collected during this drawing replaces
    // it only when it was marked stale.
    if (after != nullptr && !after->plot.hitMapValid) {
      after->plot.hitMap = state.context.hitMap;
      after->plot.hitMapValid = 1;
    }
    // Values that a cell step kept for the next cell are released here. Fingers that own data must
    // be disposed of one by one first, because disposing of the handle frees only the array.
    if (state.previousValues != nullptr) {
      Finger* kept = reinterpret_cast<Finger*>(*state.previousValues);
      const Size n = GetHandleSize(state.previousValues) / Size(sizeof(Finger));
      for (Size i = 0; i < n; ++i)
        if (FingerOwnsData(&kept[i])) DisposeFinger(&kept[i]);
      DisposeHandle(state.previousValues);
      state.previousValues = nullptr;
    }
  } while (false);
  // Reference lines are drawn even when the plot is empty or a step above failed, and before
  // PlotEndDrawing closes the context.
  PlotDrawReferenceLines(plot, self);
  if (prepared) PlotEndDrawing(&state.context);
}

/* ---- Names, validation, creation, stored blocks ---- */

OMStatus CellPlotName(OMMessage* message, SInt16 item) {
  auto& m = OMArgs<OMGetNameMessage>(message);
  const CellPlotData* d = CellDataOf(message->data);
  Str255 name;
  GetIndString(name, kPlotNames, item);
  // The number is built as a Pascal string: digits start at the second byte and the first receives
  // the length. The room is enough for an unsigned long of 64 bits, which has at most 20 digits.
  unsigned char number[32];
  const int n = std::snprintf(reinterpret_cast<char*>(number + 1), sizeof number - 1, "%lu",
                              static_cast<unsigned long>(d != nullptr ? d->innard.display : 0));
  number[0] = UInt8(std::max(n, 0));
  ParamTextInPlace(name, number, nullptr, nullptr, nullptr);
  // The name is returned without a length byte or terminator. A caller that passes no text buffer
  // gets the length alone.
  m.length = name[0];
  if (m.text != nullptr) std::memcpy(m.text, name + 1, name[0]);
  return kOMDone;
}

OMStatus CellPlotValidate(OMMessage* message) {
  // Any inherited failure is reported as kOMNotHandled, so callers do not see the original status.
  if (OMInheritMessage(message) != kOMDone) return kOMNotHandled;
  return kOMDone;
}

OMStatus CellPlotCreate(OMMessage* message, Size recordSize, void (*initialise)(Handle data)) {
  Handle* data = &OMArgs<OMCreateMessage>(message).data;
  const bool made = *data == nullptr;
  // The record must exist before create is passed on, because TCellPlot refuses a create without
  // one. Its size is that of the concrete class, so the parents work in a block that already has
  // room for the subclass fields.
  if (made && (*data = NewHandleClear(recordSize)) == nullptr) return memFullErr;
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) {
    if (made) {
      DisposeHandle(*data);
      *data = nullptr;
    }
    return status;
  }
  // The class's own defaults are set after the inherited create, so they win over what the parents
  // put in the record.
  if (initialise != nullptr) initialise(*data);
  return kOMDone;
}

OMStatus CellPlotInitialise(OMMessage* message, void (*initialise)(Handle data)) {
  const OMStatus status = OMInheritMessage(message);
  if (status == kOMDone && initialise != nullptr) initialise(OMArgs<OMCreateMessage>(message).data);
  return status;
}

OMStatus CellPlotFlatten(OMMessage* message, UInt32 size, void (*write)(Handle data, UInt8* block)) {
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  // The block starts zeroed, so bytes that write does not fill are stored as 0. The tag is in
  // place before write is called, so write must leave the first four bytes alone and stay within
  // size.
  std::vector<UInt8> block(size, 0);
  nble::PutU32(block.data(), kCellBlockTag);
  if (write != nullptr) write(message->data, block.data());
  return DataStreamWrite(OMArgs<FlattenMessage>(message).stream, block.data(), size);
}

OMStatus CellPlotUnflatten(OMMessage* message, Size recordSize, UInt32 size, bool checkTag,
                           void (*read)(Handle data, const UInt8* block)) {
  auto& m = OMArgs<UnflattenMessage>(message);
  const bool made = m.data == nullptr;
  if (made && (m.data = NewHandleClear(recordSize)) == nullptr) return memFullErr;
  OMStatus status = OMInheritMessage(message);
  std::vector<UInt8> block(size, 0);
  if (status == kOMDone) status = DataStreamRead(m.stream, block.data(), size);
  // Classes with checkTag false accept whatever the first four bytes hold.
  if (status == kOMDone && checkTag && nble::GetU32(block.data()) != kCellBlockTag) status = kOMWrongRecordVersion;
  // A record supplied from outside may be smaller than this class needs, so its size is tested
  // before read fills in fields.
  if (status == kOMDone && GetHandleSize(m.data) < recordSize) status = nilHandleErr;
  if (status == kOMDone && read != nullptr) read(m.data, block.data());
  if (status != kOMDone && made && m.data != nullptr) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

// Shared dispatcher of the concrete classes: what differs between them is in the leaf table, and
// messages without a case go on to the inherited handling. Null procedures for initialise, write,
// read and prepare are allowed and skip that step.
OMStatus CellLeafDispatch(OMMessage* m, const CellLeafClass& leaf) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return CellPlotCreate(m, leaf.recordSize, leaf.initialise);
    case kOMInitializeData: return CellPlotInitialise(m, leaf.initialise);
    case kOMFlatten: return CellPlotFlatten(m, leaf.blockSize, leaf.write);
    case kOMUnflatten: return CellPlotUnflatten(m, leaf.recordSize, leaf.blockSize, leaf.checkTag, leaf.read);
    case kOMValidate: return CellPlotValidate(m);
    case kOMGetName: return CellPlotName(m, leaf.nameItem);
    case kItemHasOptions:
      if (!leaf.hasDialog) return OMInheritMessage(m);
      OMArgs<ItemByteMessage>(m).value = 1;
      return kOMDone;
    case kItemOptions: {
      if (!leaf.hasDialog) return OMInheritMessage(m);
      // The value tells the caller whether the dialog was cancelled, separately from the status,
      // which reports errors.
      bool cancelled = false;
      const OMStatus status = RunCellPlotDialog(m->target, leaf.box, &cancelled);
      OMArgs<ItemByteMessage>(m).value = cancelled ? 1 : 0;
      return status;
    }
    case kItemGetStyle: return CellPlotGetStyle(m, leaf.styleSize, leaf.styleTo, leaf.styleMatch);
    case kItemSetStyle: return CellPlotSetStyle(m, leaf.styleSize, leaf.styleFrom);
    case kPlotDraw:
      CellPlotDraw(m->data, m->target, leaf.referencePlot, leaf.prepare, leaf.step, nullptr);
      return kOMDone;
    case kPlotLegendEntries: return CellPlotLegendEntries(m, leaf.styleKind);
    case kPlotLegendEntry: return CellPlotLegendEntry(m, leaf.styleKind, leaf.styleSize);
    case kPlotGetMargin:
      // Plots without symbols reaching past their position keep the inherited margin; BoundsRect
      // adds the answer to the rectangle.
      if (!leaf.symbolMargin) return OMInheritMessage(m);
      OMArgs<ItemRectMessage>(m).rect = PlotSymbolMargin(m->data, m->target);
      return kOMDone;
    case kInnardIndexSetUp: return CellAnswerIndexSetUp(m, leaf.styleSize);
    default: return OMInheritMessage(m);
  }
}

}  // namespace nbcell

using namespace nbcell;

extern "C" OMStatus TCellPlot(OMMessage* m) {
  const ObjectID self = m->target;
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    /* Abstract: only a subclass that made the record may pass create on. */
    case kOMCreate: return OMArgs<OMCreateMessage>(m).data == nullptr ? kOMNotHandled : OMInheritMessage(m);
    case kOMFlatten: return Flatten(m);
    case kOMUnflatten: return Unflatten(m);
    case kOMValidate: return CellPlotValidate(m);
    case kOMGetName: return CellPlotName(m, kCellPlotName);
    case kOMChangeNotice:
      return CellPlotReact(m->data, self, OMArgs<OMChangeNoticeMessage>(m).enquirer, kCellFamilyPlain);
    case kItemComputeExtent: {
      // The bounds must be brought up to date first, because the extent computed in TPlot is
      // derived from item.bounds.
      const OMStatus status = BoundsRect(m->data, self);
      return status == kOMDone ? OMInheritMessage(m) : status;
    }
    case kPlotAxisKinds: return AxisKinds(m);
    // The base has no reference of its own and asks for the bounds of the values and their errors
    // alone.
    case kPlotRecomputeBounds: return CellPlotComputeBounds(m->data, self, false);
    case kPlotHasNoData: {
      OMArgs<ItemByteMessage>(m).value = CellPlotIsEmpty(m->data, self) ? 1 : 0;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}
