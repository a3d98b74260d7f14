/*
** TPlottedCurve (class 135) and TPlottedNominalCurve (136), both below
** TPlottedLine: curves an analysis supplies as an evaluator (1060, released
** with 1061), sampled into polygon pieces: y = f(x) over the x axis's
** bounds, or y = f(t) across the levels of a category x axis.
**
** Invariant of a recomputation: the first old piece is kept (with its
** style) until new pieces exist, so a curve that cannot be sampled any
** more keeps showing its last shape; every other old piece goes first. The
** class code of the result behind the curve stays loaded and the
** evaluator's context stays held only while the sampling runs.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graph/graph_classes.h"
#include "graph/plot_chart_internal.h"
#include "graph/plot_curve_internal.h"
#include "graph_reactions.h"
#include "om_classes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/memory/memory.h"
#include "view_shapes.h"
#include "view_text.h"

namespace {

using namespace nbcurve;

constexpr SInt16 kCurveNameItem = 23;
constexpr SInt16 kCategoryCurveNameItem = 24;
constexpr UInt32 kCategoryAxisKind = 7;
constexpr SInt16 kMaxCategoryDimensions = 3;
const unsigned char kStepF[] = "\x05" "stepF";
const unsigned char kNoSmooth[] = "\x06" "noSmth";

/* The evaluator of the analysis behind the curve, held for one sampling. */
class Evaluator {
 public:
  explicit Evaluator(ObjectID self) : self_(self) {
    const PlotData* d = PlotDataOf(OMGetObjectData(self));
    if (d == nullptr || d->innard.analysisDisplay == 0) return;
    display_ = d->innard.analysisDisplay;
    type_ = d->innard.itemType;
    number_ = d->innard.itemNumber;
    UInt16 count = 0;
    ObjectID source = 0;
    Handle list = nullptr;
    const OMStatus status = GetDisplaySourceList(display_, kTAnalysisResultClass, &count, &source, &list);
    if (list != nullptr) DisposeHandle(list);
    if (status != kOMDone || count != 1 || source == 0) return;
    /* The evaluator lives in the code of the result's class. */
    LoadClassCodeResource(OMGetObjectClass(source), &code_);
    codeLoaded_ = true;
    CurveRequestMessage m{};
    m.header.target = display_;
    m.header.code = kResultCurveRequest;
    m.plot = self;
    m.itemType = type_;
    m.itemNumber = number_;
    if (OMSendMessage(&m.header) != kOMDone || !m.given || m.evaluator == nullptr) return;
    function_ = m.evaluator;
    context_ = m.context;
  }
  ~Evaluator() {
    if (function_ != nullptr) {
      CurveReleaseMessage m{};
      m.header.target = display_;
      m.header.code = kResultCurveRelease;
      m.first = self_;
      const SInt16 item[2] = {type_, number_};
      std::memcpy(&m.second, item, sizeof item);
      m.block = context_;
      OMSendMessage(&m.header);
    }
    if (codeLoaded_) ReleaseClassCodeResource(&code_);
  }
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  CurveEvaluatorProc function() const { return function_; }
  Ptr context() const { return context_; }

 private:
  ObjectID self_ = 0, display_ = 0;
  SInt16 type_ = 0, number_ = 0;
  ClassCodeConnection code_{};
  bool codeLoaded_ = false;
  CurveEvaluatorProc function_ = nullptr;
  Ptr context_ = nullptr;
};

/* Steps 1 and 8 around a sampling: the first old piece is remembered and
   the others go; afterwards the new pieces are styled, or the remembered
   one comes back when nothing new was made. */
class Rebuild {
 public:
  explicit Rebuild(ObjectID self) : self_(self) {
    std::vector<ObjectID> old = Segments(self);
    if (old.empty()) return;
    remembered_ = old.front();
    haveStyle_ = ReadItemStyle(remembered_, &style_);
    PlottedLineData* d = LineOf(OMGetObjectData(self));
    if (d != nullptr && d->line.segments != nullptr) {
      DisposeHandle(d->line.segments);
      d->line.segments = nullptr;
    }
    for (size_t i = 1; i < old.size(); ++i) {
      ObjectID item = old[i];
      if (item == 0 || !OMObjectIsReallyHere(item)) continue;
      ViewItemSetViewAndOwner(item, 0, 0);
      OMDisposeObject(&item);
    }
  }

  /* A new piece from the points; false when it could not be made. */
  bool AddPiece(const Piece& points, bool smooth) {
    const ObjectID item = NewPolygonPiece(self_, points);
    if (item == 0) return false;
    if (smooth) {
      ItemByteMessage m{};
      m.header.target = item;
      m.header.code = kItemSetSmooth;
      m.value = 1;
      OMSendMessage(&m.header);
    }
    if (haveStyle_) ApplyItemStyle(item, &style_);
    if (!AppendSegment(self_, item)) {
      ObjectID gone = item;
      ViewItemSetViewAndOwner(gone, 0, 0);
      OMDisposeObject(&gone);
      return false;
    }
    return true;
  }

  bool Finish() {
    const bool drawn = !Segments(self_).empty();
    if (remembered_ == 0) {
      if (drawn) ApplySaturationPattern(self_);
    } else if (!drawn) {
      AppendSegment(self_, remembered_);
    } else if (OMObjectIsReallyHere(remembered_)) {
      ObjectID gone = remembered_;
      ViewItemSetViewAndOwner(gone, 0, 0);
      OMDisposeObject(&gone);
    }
    return drawn;
  }

 private:
  ObjectID self_;
  ObjectID remembered_ = 0;
  ItemStyleAttributes style_{};
  bool haveStyle_ = false;
};

bool Smoothed(ObjectID self) {
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  UInt8 noSmooth = 0;
  return d == nullptr || !PlotParamFirstExact(d->innard.parameters, kNoSmooth, 1, &noSmooth) || noSmooth == 0;
}

double Tolerance(ObjectID self) {
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  SInt16 stepF = 0;
  const bool present = d != nullptr && PlotParamShort(d->innard.parameters, kStepF, &stepF);
  return CurveTolerance(present, stepF);
}

bool ComputeCurve(ObjectID self) {
  Handle plot = OMGetObjectData(self);
  PlotDrawContext c{};
  const bool begun = PlotBeginDrawing(plot, self, &c);
  Rebuild rebuild(self);
  {
    Evaluator f(self);
    ObjectID xAxis = 0, yAxis = 0;
    PlotGetAxes(OMGetObjectData(self), &xAxis, &yAxis);
    float lo = 0, hi = 0;
    if (begun && f.function() != nullptr && AxisGetBoundsStatus(xAxis, &lo, &hi) == kOMDone) {
      const auto map = [&](double x, double y) {
        const Fixed a = PlotMapValue(c.xMapContext, float(x), c.xMap);
        const Fixed b = PlotMapValue(c.yMapContext, float(y), c.yMap);
        return c.axesExchanged ? FixedPoint{b, a} : FixedPoint{a, b};
      };
      const std::vector<Piece> pieces = SampleCurve(f.function(), f.context(), lo, hi, StepCountForAxis(xAxis),
                                                    Tolerance(self), map, c.plotArea, nullptr);
      const bool smooth = Smoothed(self);
      for (const Piece& piece : pieces)
        if (!rebuild.AddPiece(piece, smooth)) break;
    }
  }
  if (begun) PlotEndDrawing(&c);
  return rebuild.Finish();
}

/* The last dimension's level count of a category axis with 1 to 3
   dimensions, the others of one level at most; 0 for another shape. */
SInt32 CategoryLevels(ObjectID axis, SInt16* lastDimension) {
  SInt16 count = 0;
  Handle counts = nullptr;
  if (AxisGetDimensions(axis, &count, &counts) != kOMDone || count < 1 || count > kMaxCategoryDimensions ||
      counts == nullptr || *counts == nullptr || GetHandleSize(counts) < Size(count) * 2)
    return 0;
  const auto* c = reinterpret_cast<const SInt16*>(*counts);
  for (SInt16 i = 0; i + 1 < count; ++i)
    if (c[i] > 1) return 0;
  *lastDimension = count;
  return std::max<SInt32>(c[count - 1], 0);
}

bool ComputeCategoryCurve(ObjectID self) {
  Handle plot = OMGetObjectData(self);
  PlotDrawContext c{};
  const bool begun = PlotBeginDrawing(plot, self, &c);
  Rebuild rebuild(self);
  {
    Evaluator f(self);
    ObjectID xAxis = 0, yAxis = 0;
    PlotGetAxes(OMGetObjectData(self), &xAxis, &yAxis);
    SInt16 dims = 0;
    const SInt32 levels = CategoryLevels(xAxis, &dims);
    if (begun && f.function() != nullptr && levels >= 1) {
      /* The key of level k of the last dimension, the others at 1. */
      const auto levelPixel = [&](SInt32 k) {
        Handle key = NewHandle(Size(dims) * 2);
        if (key == nullptr) return 0.0;
        for (SInt16 i = 0; i < dims; ++i) reinterpret_cast<SInt16*>(*key)[i] = 1;
        reinterpret_cast<SInt16*>(*key)[dims - 1] = SInt16(std::min<SInt32>(k, 0x7FFF));
        const double pixel = Fix2X(PlotMapLevel(c.xMapContext, key, c.xMap));
        DisposeHandle(key);
        return pixel;
      };
      double band;
      if (levels >= 2) {
        band = levelPixel(2) - levelPixel(1);
      } else {
        SInt16 first = 0, second = 0;
        AxisGetPixelRange(xAxis, &first, &second);
        band = double(second - first);
      }
      if (c.axesExchanged) band = -std::fabs(band);
      const auto mapY = [&](double y) { return PlotMapValue(c.yMapContext, float(y), c.yMap); };
      const std::vector<Piece> pieces =
          SampleCategoryCurve(f.function(), f.context(), levels, levelPixel, band, StepCountForAxis(xAxis), mapY,
                              c.axesExchanged != 0, c.plotArea, nullptr);
      const bool smooth = Smoothed(self);
      for (const Piece& piece : pieces)
        if (!rebuild.AddPiece(piece, smooth)) break;
    }
  }
  if (begun) PlotEndDrawing(&c);
  return rebuild.Finish();
}

OMStatus DrawAll(OMMessage* message) {
  const PlottedLineData* d = LineOf(message->data);
  if (d == nullptr || !d->line.drawn) return kOMDone;
  for (ObjectID item : Segments(message->target))
    if (item != 0 && OMObjectIsReallyHere(item)) OMSendSimpleMsg(item, kItemDraw);
  return kOMDone;
}

OMStatus AxisKinds(PlotAxisKindsMessage& m, UInt32 xKind) {
  const Evaluator f(m.header.target);
  if (f.function() == nullptr) return kOMDone;
  m.kinds[0] = xKind;
  m.kinds[1] = kAxisKindReal;
  return kOMDone;
}

OMStatus Create(OMMessage* message, bool parentStatus) {
  auto& m = OMArgs<OMCreateMessage>(message);
  const bool made = m.data == nullptr;
  if (made && (m.data = NewHandleClear(Size(sizeof(PlottedLineData)))) == nullptr) return memFullErr;
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone && made) {
    OMSetObjectData(message->target, nullptr);
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  /* The curve answers 0 once its record is made; the category curve
     passes its parents' status on. */
  return parentStatus || made == false ? status : (status == memFullErr ? status : kOMDone);
}

OMStatus CurveDispatch(OMMessage* message, SInt16 nameItem, UInt32 xKind, bool (*compute)(ObjectID)) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return Create(message, xKind == kCategoryAxisKind);
    case kOMGetName: return nbchart::AnswerPlotName(message, nameItem);
    case kPlotDraw: return DrawAll(message);
    case kPlotAxisKinds: return AxisKinds(OMArgs<PlotAxisKindsMessage>(message), xKind);
    case kPlottedLineUpdate: return Recompute(message, compute);
    default: return OMInheritMessage(message);
  }
}

}  // namespace

extern "C" {

OMStatus TPlottedCurve(OMMessage* message) {
  return CurveDispatch(message, kCurveNameItem, kAxisKindReal, ComputeCurve);
}

OMStatus TPlottedNominalCurve(OMMessage* message) {
  return CurveDispatch(message, kCategoryCurveNameItem, kCategoryAxisKind, ComputeCategoryCurve);
}

}  // extern "C"
