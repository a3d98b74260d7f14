/*
** Plotted lines and curves: the refinement tolerance, adaptive steps,
** pieces split by missing values and by leaving the plot area, a range of
** zero width, the category curve's sub-steps, and a straight line sampled
** over a logarithmic axis.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graph/plot_curve_internal.h"
#include "graph_reactions.h"
#include "om_changes.h"
#include "platform/fixmath/fixmath.h"
#include "support/pascal_text.h"
#include "tests/graph/plot_fixture.h"
#include "view_shapes.h"

namespace {

using nbcurve::Piece;

const Rect kArea{0, 0, 480, 480};

/* x to h = 40 + 100 x, y to v = 300 - 10 y. */
nbcurve::FixedPoint Linear(double x, double y) { return {X2Fix(40 + 100 * x), X2Fix(300 - 10 * y)}; }

double Square(double x, Ptr) { return x * x; }
double Identity(double x, Ptr) { return x; }
double Constant(double, Ptr) { return 7; }
double GapBetween3And5(double x, Ptr) { return x > 3 && x < 5 ? NAN : x; }
double InfiniteBetween3And5(double x, Ptr) { return x > 3 && x < 5 ? INFINITY : x; }

TEST(CurveSampling, ToleranceComesFromStepFInThousandthsWithinItsBounds) {
  struct Case {
    bool present;
    SInt16 stepF;
    double tolerance;
  } cases[] = {{true, 5, 0.01}, {true, 2000, 1.0}, {false, 5, 1.0}, {true, 20, 0.02}, {true, -3, 0.01}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(nbcurve::CurveTolerance(c.present, c.stepF), c.tolerance) << c.stepF;
  EXPECT_EQ(nbcurve::CurveStepCount(Rect{0, 0, 20, 300}), 60);
  EXPECT_EQ(nbcurve::CurveStepCount(Rect{0, 0, 20, 30}), 10);
}

TEST(CurveSampling, StepsHalveWhereTheMidpointLeavesTheChord) {
  /* x squared over [0, 4] in steps of 1: on the first step the midpoint
     lies 0.25 off a chord rising 1. A tolerance of 1 accepts it; one of
     0.01 halves the step three times, to an eighth. */
  struct Case {
    double tolerance;
    SInt16 second;  /* h of the second point */
  } cases[] = {{1.0, 140}, {0.01, 53}};
  for (const Case& c : cases) {
    SInt32 evaluations = 0;
    const auto pieces = nbcurve::SampleCurve(Square, nullptr, 0, 4, 4, c.tolerance, Linear, kArea, &evaluations);
    ASSERT_EQ(pieces.size(), 1u) << c.tolerance;
    ASSERT_GE(pieces[0].size(), 2u);
    EXPECT_EQ(pieces[0][0].h, 40);
    EXPECT_EQ(pieces[0][0].v, 300);
    EXPECT_EQ(pieces[0][1].h, c.second) << c.tolerance;
  }
  /* A straight line is never refined: one value at the end of each step
     and one at its middle, 5 steps (x = 0 ... 4 all start one). */
  SInt32 evaluations = 0;
  const auto pieces = nbcurve::SampleCurve(Identity, nullptr, 0, 4, 4, 0.01, Linear, kArea, &evaluations);
  EXPECT_EQ(evaluations, 1 + 5 * 2);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].size(), 5u) << "the last segment's end is not appended";
}

TEST(CurveSampling, MissingOrInfiniteValuesSplitTheCurveIntoTwoPieces) {
  for (auto f : {GapBetween3And5, InfiniteBetween3And5}) {
    const auto pieces = nbcurve::SampleCurve(f, nullptr, 0, 10, 10, 1.0, [](double x, double y) {
      return nbcurve::FixedPoint{X2Fix(10 + 40 * x), X2Fix(400 - 30 * y)};
    }, kArea, nullptr);
    ASSERT_EQ(pieces.size(), 2u);
    for (const Point& p : pieces[0]) EXPECT_LE(p.h, 10 + 40 * 3);
    for (const Point& p : pieces[1]) EXPECT_GE(p.h, 10 + 40 * 5);
    EXPECT_EQ(pieces[0].front().h, 10);
    EXPECT_EQ(pieces[1].back().h, 10 + 40 * 10);
  }
}

TEST(CurveSampling, LeavingTheAreaClosesThePieceAtTheEdge) {
  /* y = x climbs out through the top (v 0) at x = 30. */
  const auto pieces = nbcurve::SampleCurve(Identity, nullptr, 0, 40, 40, 1.0, [](double x, double y) {
    return nbcurve::FixedPoint{X2Fix(10 * x), X2Fix(300 - 10 * y)};
  }, kArea, nullptr);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].back().v, 0);
  EXPECT_EQ(pieces[0].back().h, 300);
}

TEST(CurveSampling, ARangeOfNoWidthSamplesNothing) {
  struct Case {
    double lo, hi;
  } cases[] = {{2, 2}, {5, 1}, {NAN, 1}, {0, INFINITY}};
  for (const Case& c : cases) {
    SInt32 evaluations = -1;
    EXPECT_TRUE(nbcurve::SampleCurve(Identity, nullptr, c.lo, c.hi, 10, 1.0, Linear, kArea, &evaluations).empty());
    EXPECT_LE(evaluations, 1);
    EXPECT_TRUE(nbcurve::SampleStraightLine(1, 0, float(c.lo), float(c.hi), 10, Linear, kArea).empty());
  }
}

TEST(CurveSampling, ACategoryCurveTakesWholeSubStepsPerLevel) {
  /* Four levels 100 pixels apart, N = 40: 10 sub-steps per level and one
     more on the last, 41 evaluations after the first. */
  SInt32 evaluations = 0;
  const auto pixel = [](SInt32 k) { return 100.0 * k; };
  const auto mapY = [](double y) { return X2Fix(300 - y); };
  auto pieces =
      nbcurve::SampleCategoryCurve(Constant, nullptr, 4, pixel, 100, 40, mapY, false, kArea, &evaluations);
  EXPECT_EQ(evaluations, 1 + 41);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].front().h, 50) << "level 1's band starts half a band before it";
  EXPECT_EQ(pieces[0].front().v, 293);
  EXPECT_EQ(pieces[0].size(), 41u);
  EXPECT_EQ(pieces[0].back().h, 450) << "the start of the last segment, which ends at 460";

  /* N below the level count: one sub-step per level at least. */
  nbcurve::SampleCategoryCurve(Constant, nullptr, 30, pixel, 10, 5, mapY, false, kArea, &evaluations);
  EXPECT_EQ(evaluations, 1 + 31);

  /* Exchanged axes: the level runs up the vertical axis. */
  pieces = nbcurve::SampleCategoryCurve(Constant, nullptr, 2, [](SInt32 k) { return 400.0 - 100 * k; }, -100, 10,
                                        [](double y) { return X2Fix(20 + y); }, true, kArea, nullptr);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].front().h, 27);
  EXPECT_EQ(pieces[0].front().v, 350);
}

TEST(CurveSampling, AStraightLineOverALogarithmicAxisBecomesAPolyline) {
  /* y = x on a logarithmic x axis (decades 100 pixels apart) and a linear
     y axis: a curve in pixels. */
  const auto logX = [](double x, double y) {
    return nbcurve::FixedPoint{X2Fix(40 + 100 * std::log10(x)), X2Fix(400 - 0.3 * y)};
  };
  const Piece p = nbcurve::SampleStraightLine(1, 0, 1, 1000, 60, logX, kArea);
  ASSERT_GT(p.size(), 3u);
  EXPECT_LE(p.size(), 62u);
  EXPECT_EQ(p.front().h, 40);
  EXPECT_EQ(p.front().v, 400);
  /* Not on the chord from the first point to the last. */
  const Point mid = p[p.size() / 2];
  const double t = double(mid.h - p.front().h) / (p.back().h - p.front().h);
  EXPECT_GT(std::fabs(mid.v - (p.front().v + t * (p.back().v - p.front().v))), 20);
}

}  // namespace

namespace plottest {
namespace {

/* What the analysis behind a curve was asked. */
struct CurveLog {
  int requests = 0;
  int releases = 0;
  Ptr releasedContext = nullptr;
};
CurveLog& Curves() {
  static CurveLog log;
  return log;
}

char gContext;

int gEvaluations = 0;

double GapInTheMiddle(double x, Ptr context) {
  ++gEvaluations;
  EXPECT_EQ(context, &gContext);
  return x > 0.3 && x < 0.6 ? NAN : x;
}

/* An analysis display whose one result supplies GapInTheMiddle. */
OMStatus CurveOutput(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kAnalysisDataSource: {
      auto& a = OMArgs<DataSourceMessage>(m);
      a.count = 1;
      a.source = m->target;
      return kOMDone;
    }
    case kResultCurveRequest: {
      auto& a = OMArgs<CurveRequestMessage>(m);
      Curves().requests += 1;
      a.evaluator = GapInTheMiddle;
      a.context = &gContext;
      a.given = 1;
      return kOMDone;
    }
    case kResultCurveRelease:
      Curves().releases += 1;
      Curves().releasedContext = OMArgs<CurveReleaseMessage>(m).block;
      return kOMDone;
    default: return OMInheritMessage(m);
  }
}

class PlottedLines : public PlotTest {
 protected:
  void SetUp() override {
    PlotTest::SetUp();
    Curves() = CurveLog{};
  }
  void SetDouble(ObjectID plot, const char* key, double x) {
    Str255 k;
    nbtest::SetPascal(k, key);
    ASSERT_EQ(ParameterAddValue(Parameters(plot), k, 1, sizeof x, &x), kOMDone);
  }
  static void Update(ObjectID plot) {
    PlottedLineUpdateMessage m{};
    m.header.target = plot;
    m.header.code = kPlottedLineUpdate;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  static RealAxisData& Axis(ObjectID plot, int dimension) {
    ObjectID x = 0, y = 0;
    PlotGetAxes(OMGetObjectData(plot), &x, &y);
    return *reinterpret_cast<RealAxisData*>(*OMGetObjectData(dimension == 0 ? x : y));
  }
  static void Remap(ObjectID plot, int dimension) {
    ObjectID x = 0, y = 0;
    PlotGetAxes(OMGetObjectData(plot), &x, &y);
    OMSendSimpleMsg(dimension == 0 ? x : y, kAxisRecomputeMapping);
  }
  static std::vector<ObjectID> Pieces(ObjectID plot) {
    return nbcurve::Segments(plot);
  }
};

TEST_F(PlottedLines, AStraightLineIsOneLineItemAndBecomesAPolygonOnALogarithmicAxis) {
  const ObjectID line = NewPlot(kTPlottedStraightLineClass);
  SetDouble(line, "lineSlope", 1);
  SetDouble(line, "lineIntercept", 0);
  Relayout();
  for (int dimension : {0, 1}) {
    RealAxisData& a = Axis(line, dimension);
    a.real.raLower = 0;
    a.real.raUpper = 1;
    Remap(line, dimension);
  }
  Update(line);
  std::vector<ObjectID> pieces = Pieces(line);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(OMGetObjectClass(pieces[0]), ObjectID(kTLineClass));
  ItemStyleAttributes red{};
  red.present = red.allHave = red.someHave = 0x08 | 0x40;
  red.color = RGBColor{0xFFFF, 0, 0};
  red.penPattern = 6;
  ItemStyleMessage set{};
  set.header.target = line;
  set.header.code = kItemSetStyle;
  set.style = &red;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);

  /* The y axis turns logarithmic over 0.01 .. 1. */
  RealAxisData& y = Axis(line, 1);
  y.real.raScale = 1;
  y.real.raLogBase = 10;
  y.real.raLower = -2;
  y.real.raUpper = 0;
  Remap(line, 1);
  ASSERT_EQ(OMSendSimpleMsg(line, kGraphAxesChanged), kOMDone);
  Update(line);
  pieces = Pieces(line);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(OMGetObjectClass(pieces[0]), ObjectID(kTPolygonClass));
  ItemStyleAttributes kept{};
  ASSERT_TRUE(nbcurve::ReadItemStyle(pieces[0], &kept));
  EXPECT_EQ(kept.color.red, 0xFFFF);
  EXPECT_EQ(kept.color.green, 0);
  EXPECT_EQ(kept.penPattern, 6);
}

TEST_F(PlottedLines, ACurveWithNoValuesOnAnIntervalIsDrawnAsTwoPiecesAndReleasesItsEvaluator) {
  output_ = OMNewObject(AddClass(CurveOutput, outputClass_, "CurveOutput", 'CvOu'), document_);
  const ObjectID curve = NewPlot(kTPlottedCurveClass);
  Relayout();
  const int asked = Curves().requests;
  EXPECT_EQ(Curves().releases, asked) << "every evaluator asked for is released";
  RealAxisData& x = Axis(curve, 0);
  x.real.raLower = 0;
  x.real.raUpper = 1;
  Remap(curve, 0);
  Update(curve);
  const std::vector<ObjectID> pieces = Pieces(curve);
  ASSERT_EQ(pieces.size(), 2u);
  for (ObjectID p : pieces) EXPECT_EQ(OMGetObjectClass(p), ObjectID(kTPolygonClass));
  EXPECT_EQ(Curves().releases, Curves().requests);
  EXPECT_EQ(Curves().releasedContext, &gContext);
  EXPECT_EQ(nbcurve::LineOf(OMGetObjectData(curve))->line.drawn, 1);

  /* An x range of zero width samples nothing; the first old piece stays. */
  ASSERT_EQ(OMSendSimpleMsg(curve, kGraphAxesChanged), kOMDone);
  Axis(curve, 0).real.raUpper = 0;
  Update(curve);
  ASSERT_EQ(Pieces(curve).size(), 1u);
  EXPECT_EQ(Pieces(curve)[0], pieces[0]);
  EXPECT_EQ(Curves().releases, Curves().requests);
}

TEST_F(PlottedLines, ACategoryCurveRunsAcrossTheLevelsOfTheCategoryAxis) {
  output_ = OMNewObject(AddClass(CurveOutput, outputClass_, "CurveOutput", 'CvOu'), document_);
  World().output = {{kPlotItemValues, 1, Column({1, 2, 3, 4})}, {kPlotItemCellNames, 1, Column({1, 2, 3, 4})}};
  const ObjectID curve = NewPlot(kTPlottedNominalCurveClass);
  Relayout();
  ObjectID x = 0, y = 0;
  PlotGetAxes(OMGetObjectData(curve), &x, &y);
  ASSERT_EQ(OMGetObjectClass(x), ObjectID(kTNominalAxisClass));
  SInt16 dims = 0;
  Handle counts = nullptr;
  ASSERT_EQ(AxisGetDimensions(x, &dims, &counts), kOMDone);
  ASSERT_EQ(dims, 1);
  ASSERT_EQ(reinterpret_cast<SInt16*>(*counts)[0], 4);
  Axis(curve, 1).real.raLower = -1;
  Axis(curve, 1).real.raUpper = 2;
  Remap(curve, 1);
  ASSERT_EQ(OMSendSimpleMsg(curve, kGraphAxesChanged), kOMDone);
  gEvaluations = 0;
  Update(curve);
  /* t runs from 1 past 5 across four levels with whole sub-steps per
     level; the gap (0.3, 0.6) lies before t = 1, so one piece. */
  const std::vector<ObjectID> pieces = Pieces(curve);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(OMGetObjectClass(pieces[0]), ObjectID(kTPolygonClass));
  EXPECT_GE(gEvaluations, 1 + 4 * 10 + 1);
  EXPECT_EQ((gEvaluations - 2) % 4, 0) << "the same number of sub-steps for every level";
  EXPECT_EQ(Curves().releases, Curves().requests);
}

}  // namespace
}  // namespace plottest
