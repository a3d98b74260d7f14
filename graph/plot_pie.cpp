/*
** TPieChart (class 132, parent TPlot): the values of the role-5003
** variable as the slices of a pie, in row order. Each slice is an ordinary
** arc item the pie creates, sizes, styles and keeps (slice k at position k
** of `slices`); a rebuild reuses the slices by position and reads each
** one's fill pattern and colour back, so a restyled slice keeps its style.
** The labels are the analysis's role-5005 variable, or else a text
** variable the pie writes itself from "leftMostEdge" and "constantWidth".
** The pie has no axes and asks for equal axes, so its area is square.
**
** Invariant: slices exist only for a positive total, and only for values
** present and not negative (nbpie::PieArcs); a pie without them frames the
** plain circle. Slices beyond the last one used go at each rebuild.
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis_display.h"
#include "data_column.h"
#include "data_types.h"
#include "finger.h"
#include "graph/graph_classes.h"
#include "graph/graph_internal.h"
#include "graph/innard_internal.h"
#include "graph/plot_chart_internal.h"
#include "graph/plot_draw_internal.h"
#include "graph/plot_pie_internal.h"
#include "index.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_selections.h"
#include "view_set.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "result_variables.h"
#include "string_store.h"
#include "variables.h"
#include "view_set.h"
#include "view_shapes.h"
#include "view_text.h"

namespace {

// The pie's own fields, kept behind the TPlot data in the same block. `slices` holds plain 4-byte
// object ids, so its handle size divided by 4 is the number of slices.
struct PieChartRecord {
  Handle slices;             /* IndexHandle of TArc items */
  // 1 while the pie writes its own label variable and must dispose of it; 0 while `legendVariable`
  // is the analysis's variable, which DisposeOwnedLegend leaves alone.
  UInt8 ownsLegendVariable;
  ObjectID legendVariable;
  /* 0 from reading a document's stored ids until they are resolved (22):
     until then the list names no objects of ours and is never acted on.
     A list read back by an undo names live objects. */
  UInt8 slicesResolved;
};
// The TPlot data must come first: code that knows just PlotData reads the same block through
// PlotDataOf.
struct PieChartData {
  PlotData base;
  PieChartRecord pie;
};

// The result points into a relocatable block. Callers fetch it again after sending messages or
// allocating, since either may move the block or take the data away. A block too small for the
// pie's fields gives nullptr.
PieChartData* PieOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(PieChartData))
             ? nullptr
             : reinterpret_cast<PieChartData*>(*h);
}

constexpr SInt16 kNameItem = 15;
constexpr UInt32 kBlockSize = 30;
constexpr SInt16 kTextsList = 20105;
constexpr SInt16 kSliceLabelItem = 1;
constexpr UInt16 kStyleSliceFill = 0x220;  /* fill colour and fill pattern */
// Taken out of `present` both when the pie reports a style and when it passes one to its slices.
constexpr UInt16 kStyleOwnerWord = 0x100;
// With 0, new slices differ by pattern and stay black; with 1 they differ by colour and stay
// plain. Another value varies both, because Rebuild tests for each of these two separately.
constexpr UInt32 kVaryPatternsOnly = 0;
constexpr UInt32 kVaryColorsOnly = 1;
constexpr SInt16 kPlainFillPattern = -1;
constexpr UInt32 kBoxKind = 1;
constexpr SInt16 kGraySaturation = 50;
// Pascal strings: the first byte is the length (0x18 = 24 characters). The length stands in a
// literal of its own because a hex escape runs on over hex digits: "\x0d" joined to
// "constantWidth" would swallow the c.
const unsigned char kLegendName[] = "\x18" "PieChart Legend variable";
const unsigned char kLeftEdge[] = "\x0c" "leftMostEdge";
const unsigned char kWidth[] = "\x0d" "constantWidth";

/* ---- The slice list ---- */

UInt32 SliceCount(Handle self) {
  // An unresolved list counts as empty, so code that goes through SliceCount, SliceAt or Slices
  // never sends a message to an id that is still a stored one.
  const PieChartData* d = PieOf(self);
  return d == nullptr || d->pie.slices == nullptr || !d->pie.slicesResolved
             ? 0
             : UInt32(GetHandleSize(d->pie.slices) / 4);
}

/* An unresolved list read from a document is dropped unused. */
void DropUnresolvedSlices(Handle self) {
  PieChartData* d = PieOf(self);
  if (d == nullptr || d->pie.slicesResolved) return;
  if (d->pie.slices != nullptr) DisposeHandle(d->pie.slices);
  d->pie.slices = nullptr;
  // Set even when there was no list; otherwise slices appended afterwards would go on counting as
  // none.
  d->pie.slicesResolved = 1;
}

// `i` counts from 0. Past the end the answer is 0, which Rebuild takes as the sign to make a new
// slice.
ObjectID SliceAt(ObjectID self, UInt32 i) {
  Handle h = OMGetObjectData(self);
  if (i >= SliceCount(h)) return 0;
  return reinterpret_cast<const ObjectID*>(*PieOf(h)->pie.slices)[i];
}

// A copy of the ids, so that a loop sending messages to slices does not depend on the list's
// handle, which may move or change size meanwhile.
std::vector<ObjectID> Slices(ObjectID self) {
  std::vector<ObjectID> out;
  const UInt32 n = SliceCount(OMGetObjectData(self));
  for (UInt32 i = 0; i < n; ++i) out.push_back(SliceAt(self, i));
  return out;
}

/* Keeps the first `keep` slices; the others are disposed. */
void TrimSlices(ObjectID self, UInt32 keep) {
  // `keep` must not exceed the number of slices: SetHandleSize below would then lengthen the list
  // with ids nobody wrote. Rebuild keeps to this by counting a slice after AppendSlice has
  // accepted it.
  DropUnresolvedSlices(OMGetObjectData(self));
  std::vector<ObjectID> all = Slices(self);
  for (size_t i = all.size(); i > keep; --i) {
    ObjectID slice = all[i - 1];
    if (slice != 0 && OMObjectIsReallyHere(slice)) {
      // The slice is taken out of its view and from its owner before it is disposed of, so that
      // neither is left with the id of a dead item.
      ViewItemSetViewAndOwner(slice, 0, 0);
      OMDisposeObject(&slice);
    }
  }
  PieChartData* d = PieOf(OMGetObjectData(self));
  if (d == nullptr || d->pie.slices == nullptr) return;
  if (keep == 0) {
    DisposeHandle(d->pie.slices);
    d->pie.slices = nullptr;
  } else {
    SetHandleSize(d->pie.slices, Size(keep) * 4);
  }
}

// A slice already listed stays where it is and counts as success, so Rebuild can call this for
// reused and new slices alike. False means there was no data or no memory, and the list keeps its
// old length.
bool AppendSlice(ObjectID self, ObjectID slice) {
  DropUnresolvedSlices(OMGetObjectData(self));
  PieChartData* d = PieOf(OMGetObjectData(self));
  if (d == nullptr) return false;
  for (ObjectID s : Slices(self))
    if (s == slice) return true;
  if (d->pie.slices == nullptr) {
    d->pie.slices = NewHandle(0);
    if (d->pie.slices == nullptr) return false;
  }
  const Size size = GetHandleSize(d->pie.slices);
  SetHandleSize(d->pie.slices, size + 4);
  if (MemError() != noErr) return false;
  // Growing the list may move memory, so the pointer is fetched again. With three slices `size` is
  // 12: the list grows to 16 bytes and the new id goes in at offset 12.
  d = PieOf(OMGetObjectData(self));
  std::memcpy(*d->pie.slices + size, &slice, 4);
  return true;
}

/* ---- Messages to slices ---- */

OMStatus SendStyle(ObjectID slice, ItemStyleAttributes* style, SInt32 code) {
  ItemStyleMessage m{};
  m.header.target = slice;
  m.header.code = code;
  m.style = style;
  m.allParts = 1;
  return OMSendMessage(&m.header);
}

void SetAngles(ObjectID slice, SInt16 start, SInt16 extent) {
  ItemAnglesMessage m{};
  m.header.target = slice;
  m.header.code = kItemSetAngles;
  m.start = start;
  m.extent = extent;
  OMSendMessage(&m.header);
}

void SetBoundsOf(ObjectID item, const Rect& r) {
  ItemRectMessage m{};
  m.header.target = item;
  m.header.code = kItemSetBounds;
  m.rect = r;
  OMSendMessage(&m.header);
}

/* ---- Rebuilding the slices (653) ---- */

struct SeriesLists {
  SInt16 patterns[kSeriesCount];
  RGBColor colors[kSeriesCount];
  UInt32 variation = kVaryColorsOnly;
};

// Without usable class settings the series are plain black with variation by colour. The stored
// numbers are little-endian: patterns lie 2 bytes apart and colours 6, so the colour of series 2
// starts 12 bytes into the colour table, with green at 14 and blue at 16.
SeriesLists ReadSeries() {
  SeriesLists s{};
  for (int i = 0; i < kSeriesCount; ++i) {
    s.patterns[i] = kPlainFillPattern;
    s.colors[i] = RGBColor{0, 0, 0};
  }
  Handle h = GraphGetClassSettings();
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(kGraphSetVariation + 4)) return s;
  const UInt8* at = reinterpret_cast<const UInt8*>(*h);
  for (int i = 0; i < kSeriesCount; ++i) {
    s.patterns[i] = nble::GetI16(at + kGraphSetPatterns + 2 * i);
    const UInt8* c = at + kGraphSetColors + 6 * i;
    s.colors[i] = RGBColor{nble::GetU16(c), nble::GetU16(c + 2), nble::GetU16(c + 4)};
  }
  s.variation = nble::GetU32(at + kGraphSetVariation);
  return s;
}

/* A number format for the bin labels, and whether the alternate form of
   the values is asked for. */
struct LabelFormat {
  Finger pattern;
  UInt8 alternate;
};

/* The labels take the number format of the pie's own display (its graph,
   which the graph options set); a pie outside a graph takes the graph
   class's format, and without class settings the general one. */
LabelFormat LabelFormatOf(ObjectID self) {
  LabelFormat f{};
  ClearFinger(&f.pattern);
  f.pattern.type = kSingleType;
  NumberInfo info{kNumberFormatGeneral, 0, 0};
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  const ObjectID display = d == nullptr ? 0 : d->innard.display;
  // `info` already holds the general format, so a display that is absent or gives no answer,
  // together with missing class settings, still leaves a usable format.
  if (display == 0 || GetDisplayObjectNumberInfo(display, &info) != kOMDone) {
    Handle h = GraphGetClassSettings();
    if (h != nullptr && *h != nullptr && GetHandleSize(h) >= Size(kGraphSettingsSize)) {
      const UInt8* s = reinterpret_cast<const UInt8*>(*h);
      info = NumberInfo{nble::GetU16(s + kGraphSetDecimals), UInt8(nble::GetU16(s + kGraphSetFlavor)),
                        s[kGraphSetAlternate]};
    }
  }
  f.pattern.digits = SInt16(info.format);
  f.pattern.flavor = SInt16(info.option);
  f.alternate = info.spare;
  return f;
}

struct Gathered {
  std::vector<double> values;
};

// Adds one entry for each call, NaN for a missing or unreadable value. Skipping such a row would
// shift the later ones and break the match between rows and `arcs`.
Boolean TakeValue(UInt32, Handle, Handle values, void* refcon) {
  auto& g = *static_cast<Gathered*>(refcon);
  double x = NAN;
  if (values != nullptr && *values != nullptr && GetHandleSize(values) >= Size(sizeof(Finger))) {
    const Finger& f = *reinterpret_cast<const Finger*>(*values);
    if (!IsMissing(&f)) ConvertType(&f, &x);
  }
  g.values.push_back(x);
  return true;
}

// Answers 0 when the plot has no analysis; Rebuild then takes the labels as its own to write.
ObjectID RoleVariable(ObjectID self, SInt16 role) {
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  if (d == nullptr || d->innard.analysisDisplay == 0) return 0;
  const DisplayItemRef spec{self, d->innard.itemType, d->innard.itemNumber};
  return GetVarSpecVariable(UInt16(role), d->innard.analysisDisplay, &spec);
}

// The total comes from the variable's stored summary rather than from adding up the gathered
// values. NaN means there is no summary; it is not a positive total, so no slices come of it.
double SummaryTotal(ObjectID variable) {
  if (const ObjectID compact = ReturnVariablesCompact(variable); compact != 0) variable = compact;
  Handle h = GetVariablesUnivariates(variable);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(UnivariateStats))) return NAN;
  UnivariateStats stats;
  std::memcpy(&stats, *h, sizeof stats);
  // The sum is narrowed to single precision and widened again, so the shares are taken of the
  // rounded total: a sum of 0.1 comes back as about 0.1000000015.
  return double(float(stats.included.sum));
}

void DisposeOwnedLegend(ObjectID self) {
  PieChartData* d = PieOf(OMGetObjectData(self));
  if (d == nullptr || !d->pie.ownsLegendVariable || d->pie.legendVariable == 0) return;
  ObjectID variable = d->pie.legendVariable;
  // The field is cleared before the disposal, so that code running during it does not find the
  // dying variable through the pie. The ownership flag stays set, and a later rebuild makes a new
  // variable.
  d->pie.legendVariable = 0;
  if (OMObjectIsReallyHere(variable)) OMDisposeObject(&variable);
}

/* The label of bin k (from 1) over [lower, lower + width). */
void BinLabel(double left, double width, SInt32 k, const LabelFormat& format, Str255 label) {
  // With left 10, width 5 and k 3, lower is 10 + 2 * 5 = 20 and upper is 25. The two formatted
  // numbers are then filled into the label text from the string list.
  const double lower = left + double(k - 1) * width;
  const double upper = lower + width;
  Str255 a{}, b{};
  FormatPlotNumber(float(lower), format.alternate, &format.pattern, a);
  FormatPlotNumber(float(upper), format.alternate, &format.pattern, b);
  GetIndString(label, kTextsList, kSliceLabelItem);
  ParamTextInPlace(label, a, b, nullptr, nullptr);
}

// Settles who supplies the labels, gathers the values in one go, turns them into arcs, then walks
// the arcs reusing or making one slice for each. Surplus slices are trimmed at the end, once the
// number in use is known.
OMStatus Rebuild(OMMessage* message) {
  const ObjectID self = message->target;
  Handle plot = OMGetObjectData(self);
  PieChartData* d = PieOf(plot);
  if (d == nullptr) return kOMDone;
  const ObjectID labels = RoleVariable(self, kPlotItemCellNames);
  const bool owns = labels == 0;
  const bool wasOwned = d->pie.ownsLegendVariable != 0;
  // This must come before the flag is changed below: DisposeOwnedLegend acts on the flag, and with
  // it already 0 the pie's old label variable would stay behind.
  if (!owns && wasOwned) DisposeOwnedLegend(self);
  if ((d = PieOf(OMGetObjectData(self))) == nullptr) return kOMDone;
  d->pie.ownsLegendVariable = owns ? 1 : 0;
  const bool empty =
      d->base.innard.analysisDisplay == 0 || !InnardVariableHasData(OMGetObjectData(self), self, kPlotItemValues);
  if (empty) {
    TrimSlices(self, 0);
    DisposeOwnedLegend(self);
    return kOMDone;
  }
  const double total = SummaryTotal(RoleVariable(self, kPlotItemValues));
  double left = 0, width = 0;
  if (!owns) {
    d->pie.legendVariable = labels;
  } else {
    const ObjectID parameters = d->base.innard.parameters;
    // Without both bin parameters no labels can be written, and the rebuild ends here with the
    // slices as they were.
    if (!PlotParamDouble(parameters, kLeftEdge, &left) || !PlotParamDouble(parameters, kWidth, &width))
      return kOMDone;
    if ((d = PieOf(OMGetObjectData(self))) == nullptr) return kOMDone;
    if (d->pie.legendVariable == 0) {
      const ObjectID made = CreateResultVariable(kTextType, self, kLegendName, 0);
      if (made == 0) return kOMDone;
      if ((d = PieOf(OMGetObjectData(self))) == nullptr) return kOMDone;
      d->pie.legendVariable = made;
    }
  }

  // Unlike the stepped drawing pass, this gathers the rows in a single call, for one variable. If
  // no request can be made the list stays empty.
  Gathered gathered;
  GatherRequest request{};
  Handle pairs = NewHandle(Size(sizeof(VarSpec)));
  if (pairs == nullptr) return kOMDone;
  *reinterpret_cast<VarSpec*>(*pairs) = VarSpec{kPlotItemValues, 1};
  if (InnardGatherRequest(OMGetObjectData(self), &request))
    GatherPlotData(&request, 0, 0, 1, pairs, self, kGatherValues, &gathered, TakeValue);
  DisposeHandle(pairs);
  // One entry for each gathered row, in row order; an entry without a value is a row that gets no
  // slice.
  const std::vector<std::optional<nbpie::PieArc>> arcs = nbpie::PieArcs(gathered.values, total);

  const SeriesLists series = ReadSeries();
  UInt8 patternsGiven[6] = {};
  UsedColorList colors{};
  const LabelFormat format = LabelFormatOf(self);
  // If the store cannot be made, the slices are still built and just the label texts are left out.
  StringStore store = owns ? SSCreate() : nullptr;
  std::vector<UInt32> labelIndices;
  d = PieOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  const ObjectID view = d->base.innard.item.view;
  const Rect bounds = d->base.innard.item.bounds;
  // Counts the slices in use, not the rows. For the values 5, missing, 3, rows 0 and 2 take slices
  // 0 and 1.
  UInt32 k = 0;
  for (size_t row = 0; row < arcs.size(); ++row) {
    if (!arcs[row]) continue;
    ObjectID slice = SliceAt(self, k);
    ItemStyleAttributes style{};
    if (slice != 0 && OMObjectIsReallyHere(slice)) {
      // A reused slice gives its present style, which is put back below, so a fill the user has
      // changed survives the rebuild.
      SendStyle(slice, &style, kItemGetStyle);
    } else {
      slice = OMNewObject(kTArcClass, OMGetObjectDocument(self));
      if (slice == 0) break;
      // The view is both view and owner of the slice; PassToSlices keeps it so when the view
      // changes.
      ViewItemSetViewAndOwner(slice, view, view);
      SetBoundsOf(slice, bounds);
      // A new slice takes the first pattern and colour not yet given out in this rebuild. What
      // does not vary stays plain or black.
      style.fillPattern = series.variation == kVaryColorsOnly
                              ? kPlainFillPattern
                              : NextFreeFillPattern(patternsGiven, series.patterns);
      style.fillColor = RGBColor{0, 0, 0};
      if (series.variation != kVaryPatternsOnly) NextFreeColor(&style.fillColor, &colors, series.colors);
    }
    SetAngles(slice, arcs[row]->start, arcs[row]->arc);
    // The masks name the fill pattern and fill colour alone, the two fields filled in here; the
    // rest of `apply` is zero and must not reach the slice as a style.
    ItemStyleAttributes apply{};
    apply.present = apply.allHave = apply.someHave = kStyleSliceFill;
    apply.fillPattern = style.fillPattern;
    apply.fillColor = style.fillColor;
    SendStyle(slice, &apply, kItemSetStyle);
    // Reused slices are recorded too, so that a new slice after them does not repeat a fill they
    // already show.
    nbplot::MarkPatternUsed(patternsGiven, style.fillPattern);
    ColorListAdd(&colors, &style.fillColor);
    if (owns && store != nullptr) {
      Str255 label{};
      BinLabel(left, width, SInt32(k + 1), format, label);
      // The store takes a length and the first character, hence label[0] and label + 1 of the
      // Pascal string. The index it returns is the label variable's entry for this slice.
      labelIndices.push_back(SSNewWString(store, label[0], label + 1));
    }
    if (!AppendSlice(self, slice)) break;
    ++k;
  }
  if (owns && store != nullptr) {
    d = PieOf(OMGetObjectData(self));
    const ObjectID variable = d == nullptr ? 0 : d->pie.legendVariable;
    Handle indices = NewHandle(Size(labelIndices.size() * 4));
    bool taken = false;
    if (variable != 0 && indices != nullptr) {
      if (!labelIndices.empty()) std::memcpy(*indices, labelIndices.data(), labelIndices.size() * 4);
      /* On success the variable keeps the indices and the store. */
      taken = ReplaceStringVariableData(variable, indices, store, 0) == kOMDone;
    }
    // If the variable did not take them, the indices and the store still belong to this function
    // and are released here.
    if (!taken) {
      if (indices != nullptr) DisposeHandle(indices);
      SSDispose(&store);
    }
  }
  // This runs after an early break as well, so slices from an earlier, larger pie never remain
  // behind the k in use.
  TrimSlices(self, k);
  // With no slices left the pie's own labels go too, which makes the legend empty.
  if (k == 0 && owns) DisposeOwnedLegend(self);
  return kOMDone;
}

/* ---- Other handlers ---- */

void ClearPie(Handle h) {
  // Resets the pie's part of the block and leaves the TPlot part to the inherited handler. The
  // flag must be set to 1 because a zeroed record would read as an unresolved list.
  if (PieChartData* d = PieOf(h)) {
    d->pie = PieChartRecord{};
    d->pie.slicesResolved = 1;
  }
}

OMStatus Create(OMMessage* message) {
  auto& m = OMArgs<OMCreateMessage>(message);
  // Data supplied by the sender is used as it is. A failure of the parent disposes of the block
  // just if it was made here, after the object has let go of it.
  const bool made = m.data == nullptr;
  if (made && (m.data = NewHandleClear(Size(sizeof(PieChartData)))) == nullptr) return memFullErr;
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) {
    if (made) {
      OMSetObjectData(message->target, nullptr);
      DisposeHandle(m.data);
      m.data = nullptr;
    }
    return status;
  }
  ClearPie(m.data);
  return kOMDone;
}

OMStatus Dispose(OMMessage* message) {
  const ObjectID self = message->target;
  // Both helpers read the pie's data, so they must run before the parent's disposal.
  TrimSlices(self, 0);
  DisposeOwnedLegend(self);
  return OMInheritMessage(message);
}

// The parent's verdict comes first, and the pie can turn it to invalid but never back to valid. No
// slice list and no label variable are both acceptable.
OMStatus Validate(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  const PieChartData* d = PieOf(OMGetObjectData(m.header.target));
  if (m.valid == 0 || d == nullptr) return kOMDone;
  const bool slices = d->pie.slices == nullptr || IdListAllValid(d->pie.slices);
  m.valid = slices && OMValidOrNoObject(d->pie.legendVariable) ? 1 : 0;
  return kOMDone;
}

/* 502 and 504: the slices follow; a slice belongs to the view, so after
   a new view (504) it is also given that view as its owner (502). */
OMStatus PassToSlices(OMMessage* message) {
  // The parent goes first; if it refuses, the slices keep their old view and owner, and the pie
  // and its slices stay together.
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  const ObjectID self = message->target;
  const ObjectID value = OMArgs<ItemIdsMessage>(message).first;
  for (ObjectID slice : Slices(self)) {
    if (slice == 0 || !OMObjectIsReallyHere(slice)) continue;
    ItemIdsMessage copy{};
    copy.header.target = slice;
    copy.header.code = message->code;
    copy.first = value;
    OMSendMessage(&copy.header);
    if (message->code == kItemSetView) {
      copy = ItemIdsMessage{};
      copy.header.target = slice;
      copy.header.code = kItemSetOwner;
      copy.first = value;
      OMSendMessage(&copy.header);
    }
  }
  return status;
}

// Must map the slices before the parent stores the new bounds, because the old ones are the source
// of the mapping. Going from (0, 0, 100, 100) to (0, 0, 200, 200) doubles each slice along with
// the pie. Unchanged bounds send the slices nothing.
OMStatus SetBounds(ItemRectMessage& m) {
  const ObjectID self = m.header.target;
  const PieChartData* d = PieOf(m.header.data);
  if (d != nullptr && !EqualRect(&m.rect, &d->base.innard.item.bounds)) {
    ItemMapping mapping{};
    mapping.kind = 0;
    mapping.source = d->base.innard.item.bounds;
    mapping.destination = m.rect;
    for (ObjectID slice : Slices(self)) {
      ItemMappingMessage map{};
      map.header.target = slice;
      map.header.code = kItemMapByUser;
      map.mapping = mapping;
      if (slice != 0 && OMObjectIsReallyHere(slice)) OMSendMessage(&map.header);
    }
  }
  return OMInheritMessage(&m.header);
}

OMStatus Mapping(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  for (ObjectID slice : Slices(message->target)) {
    if (slice == 0 || !OMObjectIsReallyHere(slice)) continue;
    // Each slice gets a fresh copy of the original message, so an answer one slice writes into it
    // cannot affect the next. The caller sees the parent's status, whatever the slices return.
    auto copy = OMArgs<ItemMappingMessage>(message);
    copy.header.target = slice;
    OMSendMessage(&copy.header);
  }
  return status;
}

// The bounds are a quick first test; a hit needs a slice that reports the point inside it. The
// corners of the square around the circle therefore miss, and a pie without slices cannot be hit.
OMStatus HitTest(ItemPointMessage& m) {
  m.value = kHitNothing;
  const PieChartData* d = PieOf(m.header.data);
  if (d == nullptr || !PtInRect(m.point, &d->base.innard.item.bounds)) return kOMDone;
  for (ObjectID slice : Slices(m.header.target)) {
    ItemPointMessage q{};
    q.header.target = slice;
    q.header.code = kItemHitTest;
    q.point = m.point;
    if (slice != 0 && OMObjectIsReallyHere(slice) && OMSendMessage(&q.header) == kOMDone && q.value == kHitInside) {
      m.value = kHitInside;
      break;
    }
  }
  return kOMDone;
}

OMStatus GetStyle(ItemStyleMessage& m) {
  if (m.style == nullptr) return kOMDone;
  const PieChartData* d = PieOf(m.header.data);
  if (d == nullptr || d->pie.slices == nullptr) return kOMDone;
  ViewGatherSelectionStyle(d->pie.slices, m.style);
  m.style->present = UInt16(m.style->present & ~kStyleOwnerWord);
  // The three masks are made equal, so a property on which the slices differ is reported like one
  // they share. Without slices the caller's style is left as it came.
  m.style->allHave = m.style->someHave = m.style->present;
  return kOMDone;
}

/* 537: +24 the slice (0 every slice). */
struct PieStyleMessage {
  OMMessage header;
  ItemStyleAttributes* style;
  SInt16 slice;
};

// Slices are numbered from 1 here, with 0 for the whole pie: slice 2 is all[1]. A negative number
// or one past the last slice changes nothing.
OMStatus SetStyle(PieStyleMessage& m) {
  if (m.style == nullptr) return kOMDone;
  const std::vector<ObjectID> all = Slices(m.header.target);
  if (m.slice < 0 || size_t(m.slice) > all.size()) return kOMDone;
  const UInt16 kept = m.style->present;
  // The caller's own style record is passed on, so its mask is changed for the sending and put
  // back afterwards: 0x320 goes out as 0x220 and returns as 0x320.
  m.style->present = UInt16(kept & ~kStyleOwnerWord);
  for (size_t i = 0; i < all.size(); ++i)
    if (m.slice == 0 || size_t(m.slice) == i + 1) SendStyle(all[i], m.style, kItemSetStyle);
  m.style->present = kept;
  return kOMDone;
}

OMStatus SelectionMarks(OMMessage* message) {
  const ObjectID self = message->target;
  const PieChartData* d = PieOf(message->data);
  if (d == nullptr) return kOMDone;
  if (!d->base.innard.item.extentValid) OMSendSimpleMsg(self, kItemComputeExtent);
  if ((d = PieOf(OMGetObjectData(self))) == nullptr) return kOMDone;
  Rect frame = d->base.innard.item.bounds;
  // A negative inset grows the rectangle, so edges at 10 and 50 become 9 and 51 and the grey frame
  // lies just outside the pie.
  InsetRect(&frame, -1, -1);
  PenState saved;
  GetPenState(&saved);
  PenSize(1, 1);
  SetPenSaturation(kGraySaturation);
  FrameRect(&frame);
  SetPenState(&saved);
  return kOMDone;
}

// Draws at once from the slices the last rebuild left and does not call the parent, so the values
// are not gathered again for drawing. The first slice that fails ends the drawing with its status.
OMStatus Draw(OMMessage* message) {
  const ObjectID self = message->target;
  const std::vector<ObjectID> all = Slices(self);
  for (ObjectID slice : all) {
    if (slice == 0 || !OMObjectIsReallyHere(slice)) continue;
    const OMStatus status = OMSendSimpleMsg(slice, kItemDraw);
    if (status != kOMDone) return status;
  }
  if (all.empty()) {
    const PieChartData* d = PieOf(OMGetObjectData(self));
    if (d == nullptr) return kOMDone;
    const Rect oval = d->base.innard.item.bounds;
    PenState saved;
    GetPenState(&saved);
    // The circle is drawn with a normal pen whatever was set before, and the caller's pen is
    // restored after it.
    PenNormal();
    FrameOval(&oval);
    SetPenState(&saved);
  }
  return kOMDone;
}

SInt32 LegendRows(ObjectID self) {
  const PieChartData* d = PieOf(OMGetObjectData(self));
  if (d == nullptr || d->pie.legendVariable == 0) return 0;
  // Capped at 32767 because LegendEntries adds the count to a 16-bit tally.
  return std::clamp<SInt32>(GetVariableRowCount(d->pie.legendVariable), 0, 32767);
}

OMStatus LegendEntries(PlotLegendEntriesMessage& m) {
  m.count = LegendRows(m.header.target);
  if (m.tally != nullptr) m.tally->kindCounts[0] = SInt16(m.tally->kindCounts[0] + m.count);
  return kOMDone;
}

OMStatus LegendEntry(PlotLegendEntryMessage& m) {
  // Legend entries count from 1 and slices from 0: entry 1 shows slice 0. An entry below 1 or past
  // the last slice leaves the message untouched.
  const ObjectID slice = m.entry >= 1 ? SliceAt(m.header.target, UInt32(m.entry - 1)) : 0;
  if (slice == 0 || m.style == nullptr) return kOMDone;
  ItemStyleAttributes attributes{};
  SendStyle(slice, &attributes, kItemGetStyle);
  FillStyle style{};
  FillStyleFromAttributes(&style, &attributes);
  std::memset(m.style->bytes, 0, sizeof m.style->bytes);
  // The style is a 4-byte kind followed directly by the fill style; the bytes after them stay zero
  // from the memset.
  std::memcpy(m.style->bytes, &kBoxKind, sizeof kBoxKind);
  std::memcpy(m.style->bytes + sizeof kBoxKind, &style, sizeof style);
  if (m.label == nullptr) return kOMDone;
  // The label starts empty and stays so when the label variable is absent or does not hold text.
  m.label[0] = 0;
  const PieChartData* d = PieOf(OMGetObjectData(m.header.target));
  const ObjectID variable = d == nullptr ? 0 : d->pie.legendVariable;
  VariableAttributes attributes2{};
  if (variable != 0) qimGetVariableAttributes(variable, &attributes2);
  if (variable != 0 && (attributes2.dataType == kTextType || attributes2.dataType == kCompileMeType)) {
    Str255 text{};
    // A Pascal string is copied with its length byte: 5 characters take 6 bytes.
    if (GetValueAsText(variable, m.entry, text) == noErr) std::memcpy(m.label, text, size_t(text[0]) + 1);
  }
  return kOMDone;
}

/* ---- Stored block: tag, owns 4, 0, the label variable's stored id 6, 20
   zeros; then the slices as an object list. ---- */

OMStatus Flatten(FlattenMessage& m) {
  // Writes the parent's part, the 30-byte block and the slice list in that order, the order in
  // which Unflatten must find them.
  const ObjectID self = m.header.target;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const PieChartData* d = PieOf(OMGetObjectData(self));
  if (d == nullptr) return nilHandleErr;
  const PieChartRecord pie = d->pie;
  UInt8 block[kBlockSize] = {};
  nble::PutU32(block, kPlotBlockOldTag);
  block[4] = pie.ownsLegendVariable;
  nble::PutU32(block + 6, nbinnard::StoredIdOrNone(self, m.stream, pie.legendVariable));
  status = DataStreamWrite(m.stream, block, kBlockSize);
  if (status != kOMDone) return status;
  return WriteObjectListToStream(self, SliceCount(OMGetObjectData(self)), PieOf(OMGetObjectData(self))->pie.slices,
                                 m.stream);
}

OMStatus Unflatten(UnflattenMessage& m) {
  const ObjectID self = m.header.target;
  UInt8 block[kBlockSize] = {};
  bool made = false;
  OMStatus status = nbchart::ReadBlock(m, Size(sizeof(PieChartData)), block, kBlockSize, &made);
  // Block and list are both read before the pie's fields change, so a failed read of either leaves
  // the slices and the label variable as they were.
  Handle list = nullptr;
  UInt32 count = 0;
  if (status == kOMDone) status = nbgraph::ReadCheckedIdList(m.stream, &count, &list);
  if (status == kOMDone) {
    PieChartData* d = PieOf(m.data);
    if (d->pie.slices != nullptr) DisposeHandle(d->pie.slices);
    d->pie.slices = list;
    d->pie.slicesResolved = IsUndoStream(m.stream) ? 1 : 0;
    // The pie now holds the list; clearing the local keeps the clean-up below from disposing of
    // it.
    list = nullptr;
    d->pie.ownsLegendVariable = block[4];
    d->pie.legendVariable = nbinnard::LiveId(self, m.stream, nble::GetU32(block + 6));
  }
  if (list != nullptr) DisposeHandle(list);
  nbchart::EndRead(m, status, made);
  return status;
}

OMStatus ResolveIds(OMMessage* message) {
  PieChartData* d = PieOf(message->data);
  if (d != nullptr && !d->pie.slicesResolved) {
    if (d->pie.slices != nullptr) {
      ResolveIdListDropFailed(UInt32(GetHandleSize(d->pie.slices) / 4), d->pie.slices);
    }
    // Set after the ids have been resolved: from here on SliceCount sees the list and the slices
    // begin to get messages. It is set without a list as well.
    if ((d = PieOf(message->data)) != nullptr) d->pie.slicesResolved = 1;
  }
  return OMInheritMessage(message);
}

// Says which parts a change affects, by parameter name and by variable role: a new
// "constantWidth", for example, concerns both labels and legend. The table is built at the first
// call and kept.
const nbchart::ChangeRules& Rules() {
  using namespace nbchart;
  static const ChangeRules rules{
      {{"Title", kChartLabels}, {"leftMostEdge", kChartLabels | kChartLegend},
       {"constantWidth", kChartLabels | kChartLegend}},
      {{kPlotItemValues, kChartAxes}, {5007, kChartAxes}, {kPlotItemCellNames, kChartLegend}},
      kPlotItemCellNames,
      {kChartAxes, kChartLegend, kChartLabels}};
  return rules;
}

OMStatus AnswerWord(OMMessage* message, UInt32 value) {
  OMArgs<PlotEntryCountMessage>(message).count = SInt32(value);
  return kOMDone;
}

}  // namespace

extern "C" {

// Dispatches the pie's messages; codes not listed go to TPlot. Handlers that must add to the
// parent's work call OMInheritMessage themselves, the others replace it.
OMStatus TPieChart(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return Create(message);
    case kOMInitializeData: {
      const OMStatus status = OMInheritMessage(message);
      // The pie's fields are reset after the parent has succeeded, and the data is fetched anew
      // from the object because the parent may have replaced it.
      if (status == kOMDone) ClearPie(OMGetObjectData(message->target));
      return status;
    }
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kOMGetName: return nbchart::AnswerPlotName(message, kNameItem);
    case kOMResolveStoredIds: return ResolveIds(message);
    case kOMChangeNotice: return nbchart::HandleChangeNotice(message, Rules());
    case kItemSetOwner:
    case kItemSetView: return PassToSlices(message);
    case kItemSetBounds: return SetBounds(OMArgs<ItemRectMessage>(message));
    case kItemHitTest: return HitTest(OMArgs<ItemPointMessage>(message));
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<PieStyleMessage>(message));
    case kItemDrawHandles: return SelectionMarks(message);
    case kItemMapByUser:
    case kItemMapByContainer: return Mapping(message);
    case kPlotDraw: return Draw(message);
    // Axis kinds and bounds are answered without filling in anything and without asking the
    // parent, since the pie has no axes.
    case kPlotAxisKinds: return kOMDone;
    case kPlotAxisBounds: return kOMDone;
    case kPlotRecomputeBounds: return Rebuild(message);
    case kPlotLegendEntryCount: return AnswerWord(message, UInt32(LegendRows(message->target)));
    case kPlotLegendEntries: return LegendEntries(OMArgs<PlotLegendEntriesMessage>(message));
    case kPlotLegendEntry: return LegendEntry(OMArgs<PlotLegendEntryMessage>(message));
    case kPlotWantsEqualAxes:
    case kPlotTakesNoAxes: OMArgs<ItemByteMessage>(message).value = 1; return kOMDone;
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
