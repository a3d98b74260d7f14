/*
** The plot base's shared operations: the axes and their value-to-pixel
** functions, the drawing context a subclass fills once per pass, the
** entries' appearance records in the innard's index table, marker labels,
** and the bounds read from the data's summaries and from named parameters.
**
** Mapping goes through the function an axis hands out (627), called once
** per value, never a message per value: a pass over a million rows must
** stay within a few tens of milliseconds. The appearance records of all
** entries are read into one handle per pass for the same reason.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "data_column.h"
#include "data_variables.h"
#include "rgb_colors.h"
#include "finger.h"
#include "om_classes.h"
#include "graph/plot_internal.h"
#include "om_changes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "value_text.h"
#include "variables.h"
#include "view_set.h"

using namespace nbplotbase;

namespace {

constexpr SInt16 kMarkerTextSize = 9;
constexpr SInt32 kMarkerTextWidth = 32765;
// Just under the largest float, about 3.4028e38, so a double whose magnitude is below this limit
// converts to float without overflowing.
constexpr float kFloatLimit = 3.4e38f;
constexpr UInt32 kSymbolSizeOffset = 4;   /* the Fixed size in every marker record */

DisplayItemRef SpecOf(ObjectID self, const PlotData* d) {
  return DisplayItemRef{self, d->innard.itemType, d->innard.itemNumber};
}

/* The index table's width of one value, so that a look-up never writes
   past the buffer given. */
SInt32 IndexValueWidth(ObjectID index) {
  // An index of 0 or one that does not answer gives width 0, which LookUpEntry and StoreEntry both
  // turn into paramErr before allocating anything.
  IndexWordMessage m{};
  return index != 0 && Send(m.header, index, kIndexGetValueWidth) == kOMDone ? m.value : 0;
}

/* Looks up an entry's record: `size` bytes into `record`. */
OSErr LookUpEntry(ObjectID index, SInt32 entry, void* record, UInt32 size) {
  // The look-up goes into a temporary buffer as wide as the larger of the index's width and
  // `size`, so neither the look-up nor the copy runs past its end. With width 12 and size 16,
  // bytes 12 to 15 of the record come back as zeros. On failure `record` is left untouched.
  const SInt32 width = IndexValueWidth(index);
  if (width < 1) return paramErr;
  std::vector<UInt8> value(size_t(std::max<SInt32>(width, SInt32(size))), 0);
  // The index is keyed by the entry number as four bytes in a handle, and StoreEntry builds the
  // same key. This function owns the handle and disposes of it whether or not the look-up
  // succeeds.
  Handle key = NewHandle(sizeof(SInt32));
  if (key == nullptr) return memFullErr;
  std::memcpy(*key, &entry, sizeof entry);
  const OSErr status = LookUpDBVarIndex(index, key, value.data());
  DisposeHandle(key);
  if (status == noErr) std::memcpy(record, value.data(), size);
  return status;
}

OSErr StoreEntry(ObjectID index, SInt32 entry, const void* record, UInt32 size) {
  // The value handed to the index covers its full width: where the width exceeds `size`, the bytes
  // after the record are stored as zeros.
  const SInt32 width = IndexValueWidth(index);
  if (width < 1) return paramErr;
  std::vector<UInt8> value(size_t(std::max<SInt32>(width, SInt32(size))), 0);
  std::memcpy(value.data(), record, size);
  Handle key = NewHandle(sizeof(SInt32));
  if (key == nullptr) return memFullErr;
  std::memcpy(*key, &entry, sizeof entry);
  const OSErr status = InsertIntoDBVarIndex(index, key, value.data());
  DisposeHandle(key);
  return status;
}

UInt32 RecordSizeOf(ObjectID self) {
  SInt16 keyWidth = 0;
  // Starts at 0 so that a set-up call that fills in nothing yields size 0, which
  // PlotLoadRowRecords and PlotSymbolMargin test for.
  UInt32 size = 0;
  InnardGetIndexSetUp(self, &keyWidth, &size);
  return size;
}

/* The view's text defaults: the application font, 9 point, plain, black
   without a view. */
PlotTextStyle GetViewTextDefaults(ObjectID view) {
  PlotTextStyle s{LMGetApFontID(), 0, kMarkerTextSize, RGBColor{0, 0, 0}};
  const ViewRecord* v = view != 0 ? GetViewPtrFromId(view) : nullptr;
  if (v != nullptr) s = PlotTextStyle{v->textFont, v->textFace, v->textSize, v->textColor};
  return s;
}

// The two tests are independent, not an if/else, because a range starts inverted: from minimum 5
// and maximum -5, the value 2 must set both ends. A NaN fails both comparisons and changes
// nothing.
void Widen(float* minimum, float* maximum, float v) {
  if (v < *minimum) *minimum = v;
  if (v > *maximum) *maximum = v;
}

}  // namespace

extern "C" {

/* ---- Bounds ---- */

void PlotResetBounds(PlotAxisBounds pair[2]) {
  // Each record is replaced whole, lock flags included, so locks set by PlotReadAxisLocks do not
  // survive a reset and have to be read again after it.
  for (int i = 0; i < 2; ++i) {
    pair[i] = PlotAxisBounds{};
    pair[i].lower = kPlotBoundsResetLower;
    pair[i].upper = kPlotBoundsResetUpper;
  }
}

// Puts both axes back to the reset range and returns the plot's data, or null when there is none.
// The pointer leads into the plot's own data, so callers must fetch it again after calls that may
// move memory.
PlotData* PlotClearBounds(Handle plot) {
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return nullptr;
  PlotAxisBounds pair[2];
  PlotResetBounds(pair);
  d->plot.xBounds = pair[0];
  d->plot.yBounds = pair[1];
  return d;
}

// Widens the caller's range by a summary's stored minimum and maximum, read in the data's own
// type. An absent summary or one with a count below 1 leaves the range as it was, since its minMax
// would mean nothing.
void WidenRangeByUnivariates(const UnivariateBlock* u, UInt32 dataType, float* minimum, float* maximum) {
  if (u == nullptr || u->count < 1) return;
  // The minimum lies at the start of minMax and the maximum right behind it, each as wide as the
  // type: for SInt16, bytes 0-1 and 2-3. Copying the bytes out avoids depending on their
  // alignment.
  auto take = [&]<class T>(T) {
    T low, high;
    std::memcpy(&low, u->minMax, sizeof low);
    std::memcpy(&high, u->minMax + sizeof low, sizeof high);
    Widen(minimum, maximum, float(low));
    Widen(minimum, maximum, float(high));
  };
  // Extended and currency summaries are also read as doubles. Infinities and NaN are passed over,
  // and the limited form drops magnitudes at or above kFloatLimit too. Each end is judged by
  // itself, so one may widen the range while the other is skipped.
  auto takeDouble = [&](bool limited) {
    double low, high;
    std::memcpy(&low, u->minMax, sizeof low);
    std::memcpy(&high, u->minMax + sizeof low, sizeof high);
    for (double v : {low, high}) {
      if (std::isfinite(v) && (!limited || std::fabs(v) < double(kFloatLimit))) Widen(minimum, maximum, float(v));
    }
  };
  switch (dataType) {
    case kShortType: take(SInt16()); break;
    case kLongType: take(SInt32()); break;
    case kExtendedType:
    case kCurrencyType: takeDouble(true); break;
    case kEnumType: take(SInt8()); break;
    case kDateType: take(UInt32()); break;
    case kSingleType: take(float()); break;
    case kDoubleType: takeDouble(false); break;
    // These types set the range to 0..0 instead of widening it, so whatever the caller had
    // gathered before is replaced.
    case kNullType:
    case kLongDateType: *minimum = *maximum = 0; break;
    default: break;
  }
}

// An axis counts as locked only if its flag is stored as exactly one nonzero byte. Each bound is
// then an 8-byte double read on its own, so a locked axis with just a lower bound has that end
// fixed and the other left free.
void PlotReadAxisLocks(Handle plot) {
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return;
  const ObjectID store = d->innard.parameters;
  struct Axis {
    const char* locked;
    const char* lower;
    const char* upper;
    // A pointer to member picks the x or y bounds, which lets one loop serve both axes.
    PlotAxisBounds PlotRecord::*bounds;
  };
  static const Axis kAxes[2] = {{"xAxisLocked", "xAxisLowerBound", "xAxisUpperBound", &PlotRecord::xBounds},
                                {"yAxisLocked", "yAxisLowerBound", "yAxisUpperBound", &PlotRecord::yBounds}};
  for (const Axis& a : kAxes) {
    UInt8 locked = 0;
    if (!PlotParamFirstExact(store, PKey(a.locked), 1, &locked) || locked == 0) continue;
    double value = 0;
    if (PlotParamFirstExact(store, PKey(a.lower), 8, &value)) {
      // The plot's data is fetched anew after the parameter read, because that call may move
      // memory and leave the earlier pointer stale.
      if ((d = PlotDataOf(plot)) == nullptr) return;
      (d->plot.*a.bounds).lower = float(value);
      (d->plot.*a.bounds).lowerLocked = 1;
    }
    if (PlotParamFirstExact(store, PKey(a.upper), 8, &value)) {
      if ((d = PlotDataOf(plot)) == nullptr) return;
      (d->plot.*a.bounds).upper = float(value);
      (d->plot.*a.bounds).upperLocked = 1;
    }
  }
}

/* The finite numeric values of a VU line's variable, over the included
   rows, widen [min, max]. */
struct RangeWidening {
  // Points at the caller's own range, so that the row callback, which receives only an untyped
  // context, can widen it in place.
  float* minimum;
  float* maximum;
};

// Called by GatherPlotData with a row's values, of which the first Finger is the line variable's.
// An absent, missing, non-numeric or non-finite value is passed over, and the result is true
// either way.
static Boolean WidenByRow(UInt32, Handle, Handle values, void* context) {
  const auto* w = static_cast<RangeWidening*>(context);
  double x = 0;
  if (values != nullptr && GetHandleSize(values) >= Size(sizeof(Finger)) &&
      FiniteNumber(*reinterpret_cast<const Finger*>(*values), &x))
    Widen(w->minimum, w->maximum, float(x));
  return true;
}

static void WidenByLineVariable(Handle plot, ObjectID self, const RefLineSpec& line, float* minimum,
                                float* maximum) {
  GatherRequest request{};
  if (!InnardGatherRequest(plot, &request)) return;
  /* A plot of an analysis's cells (a control chart's limits per point)
     reads its line the way it reads its values; others read rows. */
  if (request.mode != kGatherCells) request.mode = kGatherRows;
  request.split = 0;
  // The gather is asked for a single variable, the line's own, given as a list of one VarSpec. The
  // handle belongs to this function and is released once the gather returns.
  Handle pairs = NewHandle(Size(sizeof(VarSpec)));
  if (pairs == nullptr) return;
  *reinterpret_cast<VarSpec*>(*pairs) = VarSpec{line.itemType, line.itemNumber};
  RangeWidening w{minimum, maximum};
  GatherPlotData(&request, 0, 0, 1, pairs, self, kGatherValues, &w, WidenByRow);
  DisposeHandle(pairs);
}

// Starts from the reset range and not from the caller's, so the result covers the reference lines
// alone. The reset range is inverted: if no line gives a usable value, the maximum stays below the
// minimum and the function returns false.
Boolean PlotRefLineRange(Handle plot, ObjectID self, Boolean horizontal, float* minimum, float* maximum) {
  *minimum = kPlotBoundsResetLower;
  *maximum = kPlotBoundsResetUpper;
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return false;
  for (const RefLineSpec& line : RefLines(d->innard.parameters, horizontal ? kHorizontalLines : kVerticalLines)) {
    if (!line.atVariable) {
      // A NaN fails this comparison as well, so it is dropped together with values too large for a
      // float.
      if (std::fabs(line.value) < double(kFloatLimit)) Widen(minimum, maximum, float(line.value));
    } else {
      WidenByLineVariable(plot, self, line, minimum, maximum);
    }
  }
  return *maximum >= *minimum;
}

// Unlike PlotRefLineRange, this widens the range it is given, so a caller can run it over several
// variables in turn. When it returns kOMNotHandled the range is unchanged and the count is 0.
OMStatus PlotVariableRange(Handle plot, ObjectID self, SInt16 itemType, float* minimum, float* maximum,
                           SInt32* count, Boolean* hasMissing) {
  *count = 0;
  *hasMissing = false;
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return kOMNotHandled;
  const DisplayItemRef spec = SpecOf(self, d);
  ObjectID variable = GetVarSpecVariable(UInt16(itemType), d->innard.analysisDisplay, &spec);
  if (variable == 0) return kOMNotHandled;
  /* A clump variable is judged by its compact. */
  if (const ObjectID compact = ReturnVariablesCompact(variable); compact != 0) variable = compact;
  Handle h = GetVariablesUnivariates(variable);
  if (h == nullptr || GetHandleSize(h) < Size(sizeof(UnivariateStats))) return kOMNotHandled;
  UnivariateStats stats;
  // The summary is copied out of its handle before use, so nothing below depends on the handle
  // staying in place. The size check above keeps the copy within the handle.
  std::memcpy(&stats, *h, sizeof stats);
  WidenRangeByUnivariates(&stats.included, stats.dataType, minimum, maximum);
  *count = stats.included.count;
  *hasMissing = stats.included.missingCount > 0;
  // The result is done even when no value was included. The range is then unchanged, so callers
  // need the count to tell the cases apart.
  return kOMDone;
}

/* ---- Axes and mapping ---- */

void PlotGetAxes(Handle plot, ObjectID* xAxis, ObjectID* yAxis) {
  *xAxis = *yAxis = 0;
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr || d->innard.display == 0) return;
  // The graph's ID is copied out first because the messages sent in the loop may move the plot's
  // data. Dimension 0 is x and 1 is y, and an axis that is not found stays 0.
  const ObjectID graph = d->innard.display;
  for (UInt32 dimension = 0; dimension < 2; ++dimension) {
    GraphDimensionMessage m{};
    m.dimension = dimension;
    const ObjectID axis = Send(m.header, graph, kGraphFirstAxis) == kOMDone ? m.axis : 0;
    (dimension == 0 ? *xAxis : *yAxis) = axis;
  }
}

// A null third argument tells the axis function to map the number; PlotMapLevel passes the level's
// handle there and a dummy value of 0.
Fixed PlotMapValue(Handle context, float value, AxisValueToPixelProc map) { return map(context, value, nullptr); }

Fixed PlotMapLevel(Handle context, Handle level, AxisValueToPixelProc map) {
  return map(context, 0, reinterpret_cast<SInt16* const*>(level));
}

// Maps one value, rounds it to a whole pixel and folds it into one coordinate only: `a` when the
// axes are exchanged, otherwise `b`. With a combine function that keeps the larger, a `b` of 40
// and a pixel of 52 leave 52.
void PlotMapToPoint(float value, Handle context, AxisValueToPixelProc map, Boolean exchanged, SInt16* a,
                    PlotCombineProc combineA, SInt16* b, PlotCombineProc combineB) {
  const SInt16 pixel = FixRound(map(context, value, nullptr));
  if (exchanged) *a = combineA(*a, pixel);
  else *b = combineB(*b, pixel);
}

Boolean PlotAxesAreLinear(Handle plot) {
  ObjectID x = 0, y = 0;
  PlotGetAxes(plot, &x, &y);
  // Only a definite answer of 1 makes an axis logarithmic. A missing axis, or one that does not
  // answer, counts as linear.
  for (ObjectID axis : {x, y}) {
    AxisByteMessage m{};
    if (axis != 0 && Send(m.header, axis, kAxisIsLogarithmic) == kOMDone && m.value == 1) return false;
  }
  return true;
}

UInt8 PlotAxesAreEqual(ObjectID self) { return AskByte(self, kPlotWantsEqualAxes); }

Boolean GraphAxesIncludeLines(ObjectID graph) { return AskByte(graph, kGraphRangeIncludesRefLines) != 0; }

/* ---- Drawing context ---- */

SInt16 PlotRowCount(ObjectID self) {
  PlotEntryCountMessage m{};
  if (Send(m.header, self, kPlotLegendEntryCount) != kOMDone) return 0;
  // The count is held within SInt16, the type used for entry numbers: -1 becomes 0 and 40000
  // becomes 32767.
  return SInt16(std::clamp<SInt32>(m.count, 0, 32767));
}

// Reads the records of all entries into one handle, entry e at offset (e - 1) * size, so entry 3
// of 12-byte records starts at byte 24. It is all or nothing: one failed look-up gives null. The
// caller owns the handle, and within a pass PlotEndDrawing disposes of it.
Handle PlotLoadRowRecords(ObjectID indexTable, ObjectID self) {
  const SInt16 count = PlotRowCount(self);
  const UInt32 size = RecordSizeOf(self);
  if (count < 1 || size < 1 || indexTable == 0) return nullptr;
  Handle records = NewHandleClear(Size(count) * Size(size));
  if (records == nullptr) return nullptr;
  // Records pass through this buffer because LookUpEntry allocates and could move the handle. A
  // pointer into `records` is therefore formed only after the look-up has returned.
  std::vector<UInt8> record(size);
  for (SInt16 entry = 1; entry <= count; ++entry) {
    if (LookUpEntry(indexTable, entry, record.data(), size) != noErr) {
      DisposeHandle(records);
      return nullptr;
    }
    std::memcpy(*records + Size(entry - 1) * Size(size), record.data(), size);
  }
  return records;
}

// `recordSize` must be the size the records were loaded with, or the offsets go wrong. Entries
// count from 1: with three 12-byte records, entry 4 would need 48 of 36 bytes and gives null. The
// result points into an unlocked handle, so it holds only until memory may move.
const void* PlotRowRecord(const PlotDrawContext* context, UInt32 entry, UInt32 recordSize) {
  Handle h = context->rowRecords;
  if (h == nullptr || *h == nullptr || entry < 1 || recordSize < 1) return nullptr;
  if (Size(entry) * Size(recordSize) > GetHandleSize(h)) return nullptr;
  return *h + Size(entry - 1) * Size(recordSize);
}

// Builds one text style per entry, taken from the label beside that entry in the legend. Null is
// returned when the plot has no marker label data, and MarkerStyle then falls back on its own
// default.
Handle PlotLoadLegendFonts(Handle plot, SInt16 count, ObjectID self) {
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr || count < 1 || !InnardVariableHasData(plot, self, kPlotItemMarkerLabels)) return nullptr;
  const PlotTextStyle defaults = GetViewTextDefaults(d->innard.item.view);
  Handle fonts = NewHandle(Size(count) * Size(sizeof(PlotTextStyle)));
  if (fonts == nullptr) return nullptr;
  // Every entry gets the view's style first, so those without a usable legend label still have
  // one.
  for (SInt16 i = 0; i < count; ++i) reinterpret_cast<PlotTextStyle*>(*fonts)[i] = defaults;
  const GraphRecord* g = d->innard.display != 0 ? GraphRecordOf(OMGetObjectData(d->innard.display)) : nullptr;
  const ObjectID legend = g != nullptr ? g->legend : 0;
  // The legend's ID is checked for validity and its data for size before being read as a
  // LegendRecord. Without a legend or its pairs, the defaults are returned as they are.
  const LegendRecord* l = legend != 0 && OMValidObjectID(legend) && OMGetObjectData(legend) != nullptr &&
                                  GetHandleSize(OMGetObjectData(legend)) >= Size(sizeof(LegendRecord))
                              ? reinterpret_cast<const LegendRecord*>(*OMGetObjectData(legend))
                              : nullptr;
  if (l == nullptr || l->pairs == nullptr) return fonts;
  // The pair list is copied because the messages sent in the loop could move or change the
  // legend's own handle.
  std::vector<ObjectID> pairs(size_t(GetHandleSize(l->pairs)) / sizeof(ObjectID));
  std::memcpy(pairs.data(), *l->pairs, pairs.size() * sizeof(ObjectID));
  for (ObjectID pair : pairs) {
    LegendPairKeyMessage key{};
    // A legend can also hold pairs of other plots, and these are skipped. An entry number outside
    // 1..count would write beyond the font table, so it is refused next.
    if (Send(key.header, pair, kLegendPairGetKey) != kOMDone || key.plot != self) continue;
    if (key.entry < 1 || key.entry > count) continue;
    Handle pd = OMGetObjectData(pair);
    if (pd == nullptr || GetHandleSize(pd) < Size(sizeof(LegendPairRecord))) continue;
    const ObjectID text = reinterpret_cast<const LegendPairRecord*>(*pd)->label;
    if (text == 0 || !OMIsMemberOf(text, kTTextClass)) continue;
    ItemStyleAttributes style{};
    ItemStyleMessage s{};
    s.style = &style;
    if (Send(s.header, text, kItemGetStyle) != kOMDone) continue;
    // The font table is dereferenced only here, after the messages of this round, since it may
    // have moved in the meantime.
    reinterpret_cast<PlotTextStyle*>(*fonts)[key.entry - 1] =
        PlotTextStyle{style.font, SInt16(style.face), style.size, style.color};
  }
  return fonts;
}

// Fills the context for one pass, to be closed with PlotEndDrawing. When it returns false, nothing
// has been allocated and the context's handle fields have not been set, so only a successful start
// may be paired with the end call.
Boolean PlotBeginDrawing(Handle plot, ObjectID self, PlotDrawContext* context) {
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr || context == nullptr) return false;
  ObjectID x = 0, y = 0;
  PlotGetAxes(plot, &x, &y);
  AxisMappingMessage mx{}, my{};
  // An axis that fails to answer has its message cleared, which leaves a null function and makes
  // the test below refuse the pass.
  if (x == 0 || Send(mx.header, x, kAxisGetMapping) != kOMDone) mx = AxisMappingMessage{};
  if (y == 0 || Send(my.header, y, kAxisGetMapping) != kOMDone) my = AxisMappingMessage{};
  context->xMapContext = mx.context;
  context->xMap = mx.function;
  context->yMapContext = my.context;
  context->yMap = my.function;
  if (context->xMap == nullptr || context->yMap == nullptr) return false;
  if ((d = PlotDataOf(plot)) == nullptr) return false;
  const ObjectID graph = d->innard.display;
  context->axesExchanged = GraphAxesExchanged(graph);
  Rect area{0, 0, 0, 0};
  AskRect(graph, kItemGetBounds, &area);
  context->plotArea = area;
  if ((d = PlotDataOf(plot)) == nullptr) return false;
  // The hit map is rebuilt only when the plot's copy is no longer valid. It is then cleared to the
  // plot area and markHitMap tells the drawing code to mark it in this pass.
  if (!d->plot.hitMapValid) {
    HitMapClear(&context->hitMap, &area);
    context->markHitMap = 1;
  } else {
    context->markHitMap = 0;
  }
  const ObjectID indexTable = d->innard.indexTable;
  // Null records do not stop the pass: PlotRowRecord answers null for each entry then, and the
  // drawing code has to allow for that.
  context->rowRecords = PlotLoadRowRecords(indexTable, self);
  context->drawState = -1;
  // Column 0 means no marker labels. PlotDrawMarkerString draws nothing until the subclass sets a
  // column, counted from 1.
  context->markerColumn = 0;
  context->legendFonts = PlotLoadLegendFonts(plot, PlotRowCount(self), self);
  // No label has claimed space yet; ClaimLabelBox creates the list with the first label drawn.
  context->labelBoxes = nullptr;
  return true;
}

void PlotEndDrawing(PlotDrawContext* context) {
  if (context == nullptr) return;
  if (context->rowRecords != nullptr) DisposeHandle(context->rowRecords);
  if (context->legendFonts != nullptr) DisposeHandle(context->legendFonts);
  if (context->labelBoxes != nullptr) DisposeHandle(context->labelBoxes);
  // Clearing the fields makes a second call harmless, as each handle is disposed of only when it
  // is not null.
  context->rowRecords = context->legendFonts = context->labelBoxes = nullptr;
}

/* ---- Entries ---- */

OMStatus PlotForEachRowRecord(Handle plot, ObjectID self, void* buffer, PlotEntryProc callback, void* refcon) {
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return nilHandleErr;
  const ObjectID index = d->innard.indexTable;
  const UInt32 size = RecordSizeOf(self);
  const SInt16 count = PlotRowCount(self);
  for (SInt16 entry = 1; entry <= count; ++entry) {
    const OSErr status = LookUpEntry(index, entry, buffer, size);
    if (status != noErr) return status;
    callback(entry, refcon);
  }
  return kOMDone;
}

OMStatus PlotUpdateRowRecords(Handle plot, ObjectID self, SInt16 entry, void* buffer, PlotEntryChangeProc callback,
                              void* refcon) {
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return nilHandleErr;
  const ObjectID index = d->innard.indexTable;
  const ObjectID graph = d->innard.display;
  // The change is announced before any record is touched, and a refusal ends the call with nothing
  // altered.
  OMStatus status = OMImChanging(self, kChangeSavedOnly);
  if (status != kOMDone) return status;
  const UInt32 size = RecordSizeOf(self);
  // Entry 0 stands for all entries; another number updates that one alone.
  const SInt16 first = entry != 0 ? entry : 1, last = entry != 0 ? entry : PlotRowCount(self);
  for (SInt16 e = first; e <= last && status == kOMDone; ++e) {
    status = LookUpEntry(index, e, buffer, size);
    if (status != kOMDone) break;
    // The callback edits the record in the shared buffer and StoreEntry writes it back. A failure
    // stops the loop, but entries already stored keep their new values.
    callback(refcon);
    status = StoreEntry(index, e, buffer, size);
  }
  // The graph is redrawn even after a failure, since some records may have changed by then.
  if (graph != 0) InvalItemInterior(graph);
  return status;
}

OMStatus PlotGetRowEntry(Handle plot, ObjectID self, SInt16 entry, StringPtr label, void* buffer) {
  if (label != nullptr) label[0] = 0;
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return nilHandleErr;
  const ObjectID index = d->innard.indexTable;
  const DisplayItemRef spec = SpecOf(self, d);
  const ObjectID legend = GetVarSpecVariable(UInt16(kPlotItemLegend), d->innard.analysisDisplay, &spec);
  // The returned status concerns the record alone. A label that cannot be read just stays empty,
  // as it was set at the start.
  const OSErr status = LookUpEntry(index, entry, buffer, RecordSizeOf(self));
  if (label != nullptr && legend != 0 && GetVariableDataType(legend) == kTextType) {
    Finger f{};
    if (GetValue(&f, legend, UInt32(entry), 0, nullptr) == noErr && !IsMissing(&f)) GetValueAsText(legend, entry, label);
    // The value was fetched only to test for missing, but it may own data, so it is released
    // whether or not a label was made.
    if (FingerOwnsData(&f)) DisposeFinger(&f);
  }
  return status;
}

// The margin is the largest symbol size on all four sides: sizes 5.0 and 7.6 round to 5 and 8 and
// give -8, -8, 8, 8. Entries that cannot be looked up are skipped, and without records the margin
// is zero.
Rect PlotSymbolMargin(Handle plot, ObjectID self) {
  const PlotData* d = PlotDataOf(plot);
  SInt16 s = 0;
  const UInt32 size = RecordSizeOf(self);
  // The record must reach past the Fixed at offset 4, so at least 8 bytes, before that field is
  // read.
  if (d != nullptr && size >= kSymbolSizeOffset + sizeof(Fixed)) {
    const ObjectID index = d->innard.indexTable;
    std::vector<UInt8> record(size);
    const SInt16 count = PlotRowCount(self);
    for (SInt16 entry = 1; entry <= count; ++entry) {
      if (LookUpEntry(index, entry, record.data(), size) != noErr) continue;
      Fixed symbolSize = 0;
      std::memcpy(&symbolSize, record.data() + kSymbolSizeOffset, sizeof symbolSize);
      s = std::max(s, FixRound(symbolSize));
    }
  }
  return Rect{SInt16(-s), SInt16(-s), s, s};
}

OMStatus PlotAddLegendSymbols(Handle plot, ObjectID self, UInt32 kind, LegendTally* tally, Handle styles,
                              SInt32* count) {
  *count = 0;
  const PlotData* d = PlotDataOf(plot);
  if (d == nullptr || tally == nullptr) return nilHandleErr;
  const ObjectID view = d->innard.item.view, index = d->innard.indexTable;
  const SInt16 n = PlotRowCount(self);
  *count = n;
  // Kinds run from 1 and the tally from 0, so the range test also guards the array. The tally and
  // *count are set before the styles are assigned, and stay set if that fails.
  if (kind >= 1 && kind <= 5) tally->kindCounts[kind - 1] = SInt16(tally->kindCounts[kind - 1] + n);
  switch (kind) {
    case kLevelFillStyle: return AssignLevelFillStyles(view, n, index, tally->patternsGiven, &tally->colors, styles);
    case kLevelSymbolStyle:
      return AssignLevelSymbolStyles(view, n, index, &tally->markersGiven, &tally->colors, styles);
    case kLevelSymbolLineStyle:
      return AssignLevelSymbolLineStyles(view, n, index, &tally->lineMarkersGiven, &tally->colors, styles);
    case kLevelSymbolFillStyle:
      return AssignLevelSymbolFillStyles(view, n, index, &tally->markersGiven, &tally->colors, styles);
    default: return paramErr;
  }
}

/* ---- Marker labels ---- */

static PlotTextStyle MarkerStyle(const PlotDrawContext* context, SInt16 entry) {
  Handle fonts = context->legendFonts;
  if (fonts != nullptr && entry >= 1 && Size(entry) * Size(sizeof(PlotTextStyle)) <= GetHandleSize(fonts))
    return reinterpret_cast<const PlotTextStyle*>(*fonts)[entry - 1];
  return PlotTextStyle{LMGetApFontID(), 0, kMarkerTextSize, RGBColor{0, 0, 0}};
}

// Leaves the entry's font, face and size set in the current port, so the caller can measure or
// draw with them straight away.
void PlotSetMarkerFont(const PlotDrawContext* context, SInt16 entry, SInt16* ascent, SInt16* descent) {
  const PlotTextStyle s = MarkerStyle(context, entry);
  TextFont(s.font);
  TextFace(UInt8(s.face));
  TextSize(s.size);
  FontInfo info{};
  GetFontInfo(&info);
  *ascent = info.ascent;
  *descent = info.descent;
}

/* Whether a label's box is clear of the labels drawn before it in the
   pass; a clear box is noted. When the list cannot grow the label is
   drawn unnoted. */
static bool ClaimLabelBox(PlotDrawContext* context, const Rect& box) {
  // A reference to the context's field, so a list created here is kept for the labels that follow
  // and disposed of by PlotEndDrawing.
  Handle& boxes = context->labelBoxes;
  const Size count = boxes == nullptr ? 0 : GetHandleSize(boxes) / Size(sizeof(Rect));
  for (Size i = 0; i < count; ++i) {
    const Rect& taken = reinterpret_cast<const Rect*>(*boxes)[i];
    // The comparisons are strict, so boxes that merely touch are clear: one ending at 50 and
    // another starting at 50 can both be drawn. Every earlier box is tested, so the cost grows
    // with the labels already drawn.
    if (box.left < taken.right && taken.left < box.right && box.top < taken.bottom && taken.top < box.bottom)
      return false;
  }
  if (boxes == nullptr) {
    boxes = NewHandle(Size(sizeof(Rect)));
    if (boxes == nullptr) return true;
  } else {
    SetHandleSize(boxes, (count + 1) * Size(sizeof(Rect)));
    if (MemError() != noErr) return true;
  }
  reinterpret_cast<Rect*>(*boxes)[count] = box;
  return true;
}

void PlotDrawMarkerString(SInt16 h, SInt16 v, Handle values, PlotDrawContext* context, SInt16 entry) {
  const SInt16 column = context->markerColumn;
  if (column < 1 || values == nullptr || Size(column) * Size(sizeof(Finger)) > GetHandleSize(values)) return;
  // The Finger is copied out because the text calls below may move the values handle.
  Finger f = reinterpret_cast<const Finger*>(*values)[column - 1];
  /* A number is drawn as its own decimals give it; a text (a control
     chart's failed tests, "1, 3") as it stands. */
  double x = 0;
  if (f.type == kTextType ? IsMissing(&f) != 0 : !FiniteNumber(f, &x)) return;
  Str255 text{};
  AltMString(text, &f, f.digits, kMarkerTextWidth, false);
  if (text[0] == 0) return;
  RGBColor savedColor{};
  GetForeRGB(&savedColor);
  Point savedPen{};
  GetPen(&savedPen);
  const PlotTextStyle s = MarkerStyle(context, entry);
  TextFont(s.font);
  TextFace(UInt8(s.face));
  TextSize(s.size);
  FontInfo info{};
  GetFontInfo(&info);
  // The width depends on the font set above, so the order matters. For upright text at h 100, v 50
  // with width 30, ascent 9 and descent 2, the box runs from top 41, left 100 to bottom 52, right
  // 130.
  const SInt16 width = StringWidth(text);
  /* Turned text runs along the vertical; its box is taken on both sides
     of the point, which never lets two turned labels overlap. */
  const Rect box = context->axesExchanged
                       ? Rect{SInt16(v - width), SInt16(h - info.ascent), SInt16(v + width), SInt16(h + info.ascent)}
                       : Rect{SInt16(v - info.ascent), h, SInt16(v + info.descent), SInt16(h + width)};
  // Space is claimed before anything is drawn, so labels drawn earlier win and a later one that
  // overlaps them is left out.
  if (!ClaimLabelBox(context, box)) {
    MoveTo(savedPen.h, savedPen.v);
    return;
  }
  RGBColor color = s.color;
  RGBForeColor(&color);
  MoveTo(h, v);
  if (context->axesExchanged) BeginRotatedText(text, 270);
  else DrawString(text);
  RGBForeColor(&savedColor);
  MoveTo(savedPen.h, savedPen.v);
}

/* ---- Messages to the plot itself ---- */

void PlotGetAxisLabel(ObjectID self, SInt32 axis, StringPtr text) {
  // Emptied first, so a plot that does not answer yields an empty title and not stale text.
  text[0] = 0;
  PlotAxisTitleMessage m{};
  m.dimension = UInt32(axis);
  m.title = text;
  Send(m.header, self, kPlotAxisTitle);
}

Rect PlotGetMargin(ObjectID self) {
  ItemRectMessage m{};
  return Send(m.header, self, kPlotGetMargin) == kOMDone ? m.rect : kEmptyMarkerRect;
}

OMStatus PlotRecomputeBounds(ObjectID self) { return OMSendSimpleMsg(self, kPlotRecomputeBounds); }

void PlotDisplayQuery(ObjectID object, ObjectID axis, UInt32 dimension, SInt16* endInset, UInt8* noZeroLine) {
  PlotAxisInfoMessage m{};
  m.dimension = dimension;
  m.axis = axis;
  // With no object or no answer, both results are 0, whatever the message holds.
  const bool ok = object != 0 && Send(m.header, object, kPlotAxisInfo) == kOMDone;
  *endInset = ok ? m.endInset : 0;
  *noZeroLine = ok ? m.noZeroLine : 0;
}

Boolean PlotViewIsIdle(Handle plot) {
  const PlotData* d = PlotDataOf(plot);
  const ObjectID view = d != nullptr ? d->innard.item.view : 0;
  // A plot without data or without a view counts as idle, as there is no view to wait for.
  return view == 0 || ViewIsIdle(view);
}

}  // extern "C"

namespace nbplotbase {

/* A finite number in a Finger of a numeric type. */
bool FiniteNumber(const Finger& f, double* x) {
  /* Columns of doubles are the common case: their value is the number. */
  if (f.type == kDoubleType) {
    // *x is written here even if the result turns out false, so callers may use it only after a
    // true return.
    std::memcpy(x, f.value, sizeof *x);
    return !IsMissingDouble(*x) && std::isfinite(*x);   /* IsMissing's test for a double */
  }
  // The type is tested first, so only numeric values reach ConvertType.
  if (!FingerTypeIsNumeric(f.type) || IsMissing(&f)) return false;
  ConvertType(&f, x);
  return std::isfinite(*x);
}

}  // namespace nbplotbase
