/*
** The axes: the nice scale, fitting real, integer and data row axes to
** their data (locks, logarithmic scales, include-zero), the value-to-pixel
** mappings, the tick lists and labels they draw from, the label skip,
** validation, names, the interface functions' fallbacks and the stored
** blocks.
*/
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graph_axes.h"
#include "graph_fixture.h"
#include "view_set.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "support/qd_ascii.h"
#include "support/string_lists.h"

namespace graphtest {
namespace {

/* What a tick spy saw of the last tick list (626). */
struct SeenTick {
  // Window position of the tick, h first. Point and Rect literals in these tests run the other
  // way: Point{v, h} and Rect{top, left, bottom, right}.
  SInt16 h, v;
  std::string label;
};
// The spy is a plain class function with no object of its own to store into, so what it saw lives
// in this static list. SetUp empties it, and each caught tick list replaces the one before, so a
// test sees only its latest Draw.
std::vector<SeenTick>& SeenTicks() {
  static std::vector<SeenTick> ticks;
  return ticks;
}

/* Catches the tick list before the numeric axis draws it. */
OMStatus TickSpy(OMMessage* m) {
  // Answering kOMDone without inheriting stops the message here, so a spied axis hands over its
  // ticks but does not draw them through this message.
  if (m->code == kAxisDrawTicks) {
    auto& a = OMArgs<AxisTickListMessage>(m);
    SeenTicks().clear();
    // ticks is a handle, so it takes one dereference to reach the entries. Each label is a Pascal
    // string: byte 0 holds the length and the text starts at byte 1.
    const auto* t = reinterpret_cast<const AxisTickEntry*>(*a.ticks);
    for (SInt16 i = 0; i < a.count; ++i)
      SeenTicks().push_back({t[i].h, t[i].v, std::string(reinterpret_cast<const char*>(t[i].label + 1), t[i].label[0])});
    return kOMDone;
  }
  // The two class messages concern the spy class itself and end here. Everything else goes to the
  // axis class above it, so fitting, mapping and tick building are the real ones.
  return m->code == kOMClassInitialize || m->code == kOMClassDispose ? kOMDone : OMInheritMessage(m);
}

/* A graph that answers its bounds and takes new ones. */
Rect& GraphBounds() {
  // Stands in for the graph's own storage: a test places the graph by writing here and reads here
  // what an axis has made of its bounds.
  static Rect r{};
  return r;
}
// The least a graph must answer for an axis to work with it. Creation is answered without
// inheriting, and set bounds come back unchanged on the next get.
OMStatus TestGraph(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    case kItemGetBounds: OMArgs<ItemRectMessage>(m).rect = GraphBounds(); return kOMDone;
    case kItemSetBounds: GraphBounds() = OMArgs<ItemRectMessage>(m).rect; return kOMDone;
    default: return OMInheritMessage(m);
  }
}

// Gives each test a graph with known bounds, spy subclasses of the real and integer axes, and a
// port of its own. Tests with a spy class check the tick list; tests with the plain classes check
// stored data or pixels.
class Axes : public GraphTest {
 protected:
  void SetUp() override {
    // Must come first: document_, which owns the graph and the axes made later, comes from the
    // base fixture.
    GraphTest::SetUp();
    SeenTicks().clear();
    // Top 10, left 50, bottom 200, right 170. Reset for each test because the rectangle is static
    // and a data row axis may change it.
    GraphBounds() = Rect{10, 50, 200, 170};
    realSpy_ = AddClass(TickSpy, kTRealAxisClass, "RealSpy", 'RSpy');
    integerSpy_ = AddClass(TickSpy, kTIntegerAxisClass, "IntegerSpy", 'ISpy');
    graphClass_ = AddClass(TestGraph, kTObjectClass, "TestGraph", 'TGra');
    graph_ = OMNewObject(graphClass_, document_);
    /* An empty alert text shows nothing (a shown alert waits for a key). */
    nbtest::SetIndString(20101, 1, "");
    /* Labels are measured in the current port. */
    InitGraf(&qd.thePort);
    // Saved before the test's own port becomes current, so that TearDown has something to go back
    // to.
    GetPort(&savedPort_);
    const Rect bounds{0, 0, 400, 400};
    // A failed assertion leaves SetUp at once, yet TearDown still runs. port_ is then still null,
    // hence the test for null there.
    ASSERT_EQ(NewGWorld(&port_, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetPort(port_);
  }
  void TearDown() override {
    // The old port comes back before the world is disposed of, so the current port never points at
    // freed memory.
    SetPort(savedPort_);
    if (port_ != nullptr) DisposeGWorld(port_);
    nbtest::ForgetIndStrings();
    GraphTest::TearDown();
  }

  // Makes an axis in the document and ties it to the test graph. It has no line yet: callers set
  // one before they rely on pixels. The checks are EXPECTs because ASSERT cannot be used in a
  // function that returns a value.
  ObjectID NewAxis(ClassID c) {
    ObjectID axis = OMNewObject(c, document_);
    EXPECT_NE(axis, 0u);
    AxisGraphMessage g{};
    g.header.target = axis;
    g.header.code = kAxisSetGraph;
    g.graph = graph_;
    EXPECT_EQ(OMSendMessage(&g.header), kOMDone);
    return axis;
  }

  /* A horizontal axis `length` pixels long from h 40, labels below. */
  ObjectID HorizontalAxis(ClassID c, SInt16 length = 300) {
    // With the default length the line runs from h 40 to h 340 at v 100, the numbers many tests
    // below check against.
    ObjectID axis = NewAxis(c);
    EXPECT_EQ(AxisSetLine(axis, Point{100, 40}, Point{100, SInt16(40 + length)}, 1), kOMDone);
    return axis;
  }

  // The reference points into the block behind the object's handle, so it holds only while that
  // block stays where it is. The same axis can be read as AxisData, NumericAxisData or its full
  // type, since the wider types begin with the narrower ones.
  template <typename T>
  static T& Data(ObjectID axis) {
    return *reinterpret_cast<T*>(*OMGetObjectData(axis));
  }

  // Asks for exactly the data's range as bounds. The zeroed message leaves both user locks and
  // scale units off, so the axis is free to widen the range.
  static void Fit(ObjectID axis, double dataMin, double dataMax) {
    AxisRangeMessage m{};
    m.header.target = axis;
    m.header.code = kAxisFitRange;
    m.lower = m.dataMin = dataMin;
    m.upper = m.dataMax = dataMax;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  }

  static void Draw(ObjectID axis) {
    OMMessage m{};
    m.target = axis;
    m.code = kItemDraw;
    EXPECT_EQ(OMSendMessage(&m), kOMDone);
  }

  ClassID realSpy_ = 0, integerSpy_ = 0, graphClass_ = 0;
  ObjectID graph_ = 0;
  GrafPtr savedPort_ = nullptr;
  GWorldPtr port_ = nullptr;
};

// Bounds end up a whole step beyond the data where there is a spread: 0 to 100 with step 20 gives
// -20 and 120. The pixels per step then decide the minor count: 300 / 7 is about 43 and gives 4,
// 200 / 10 is 20 and gives 2, 40 / 7 is about 6 and gives 1.
TEST(AxisNiceScale, StepsBoundsAndMinorCounts) {
  struct Case {
    float low, high;
    SInt16 length;
    float lower, upper, step;
    SInt16 minor;
  } cases[] = {
      {0, 100, 300, -20, 120, 20, 4},       /* 7 intervals of 43 px: 4 minors, not 10 */
      {0, 1, 300, -0.2f, 1.2f, 0.2f, 4},
      {0, 0, 200, -10, 10, 2, 2},           /* all data 0: a margin of 10; 20 px a step */
      {5, 5, 300, 4.9f, 5.1f, 0.02f, 2},    /* all equal: a fiftieth of the value */
      {0, 100, 40, -20, 120, 20, 1},        /* majors 6 px apart: no minor ticks */
      {3, 2, 300, 3, 3, 1, 1},              /* high below low */
  };
  for (const Case& c : cases) {
    float lower = 0, upper = 0, step = 0;
    SInt16 minor = 0;
    AxisNiceLinearScale(c.low, c.high, c.length, &lower, &upper, &step, &minor);
    SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
    // The bounds are single precision, where 0.2 and 1.2 have no exact form, so they are compared
    // within a tolerance.
    EXPECT_NEAR(lower, c.lower, 1e-5);
    EXPECT_NEAR(upper, c.upper, 1e-5);
    EXPECT_NEAR(step, c.step, 1e-6);
    EXPECT_EQ(minor, c.minor);
  }
}

// On a logarithmic axis the bounds are exponents of ten, rounded outward to whole decades. For
// 0.05 to 0.5 the logarithms are about -1.3 and -0.3, which gives -2 and 0.
TEST_F(Axes, RealAxisFitsLinearAndLogarithmicRanges) {
  struct Case {
    double dataMin, dataMax;
    SInt32 scale;
    float lower, upper, step;
    SInt16 minor, digits;
  } cases[] = {
      {0, 1, 0, -0.2f, 1.2f, 0.2f, 4, 2},
      {0, 100, 0, -20, 120, 20, 4, 2},
      {5, 5, 0, 4.9f, 5.1f, 0.02f, 2, 2},
      {0, 0.001, 0, -0.0002f, 0.0012f, 0.0002f, 4, 4},  /* digits rise with the step */
      {2, 50, 1, 0, 2, 1, 9, 2},                         /* exponents: 1 to 100 */
      {0.05, 0.5, 1, -2, 0, 1, 9, 2},
  };
  for (const Case& c : cases) {
    ObjectID axis = HorizontalAxis(kTRealAxisClass);
    // Set before the fit, which reads the scale to choose between plain values and exponents.
    Data<RealAxisData>(axis).real.raScale = c.scale;
    Fit(axis, c.dataMin, c.dataMax);
    const RealAxisData d = Data<RealAxisData>(axis);
    SCOPED_TRACE(std::to_string(c.dataMin) + ".." + std::to_string(c.dataMax));
    EXPECT_EQ(d.real.raScale, c.scale);
    EXPECT_NEAR(d.real.raLower, c.lower, 1e-5);
    EXPECT_NEAR(d.real.raUpper, c.upper, 1e-5);
    EXPECT_NEAR(d.real.raMajorStep, c.step, 1e-7);
    EXPECT_EQ(d.numeric.numNumMinorPerMajor, c.minor);
    EXPECT_EQ(d.real.raLabelDigits, c.digits);
    /* The mapping spans the line: the lower bound at its start, the upper
       at its end. */
    EXPECT_NEAR(d.axis.axPixelOffset + d.axis.axPixelScale * d.real.raLower, 40, 1e-3);
    // Pixel = offset + scale x bound. For 0 to 100 the bounds span 140 units over 300 pixels, so
    // the scale is about 2.143 and the offset about 82.86: -20 lands on 40 and 120 on 340.
    EXPECT_NEAR(d.axis.axPixelOffset + d.axis.axPixelScale * d.real.raUpper, 340, 1e-3);
    OMDisposeObject(&axis);
  }
}

TEST_F(Axes, LogarithmicAxisOverNonPositiveDataTurnsLinearForGood) {
  ObjectID axis = HorizontalAxis(kTRealAxisClass);
  Data<RealAxisData>(axis).real.raScale = 1;
  // Zero has no logarithm, so the fit clears raScale in the axis data itself. The upper bound of
  // 120 is a value on the linear scale, not an exponent.
  Fit(axis, 0, 100);
  EXPECT_EQ(Data<RealAxisData>(axis).real.raScale, 0);
  EXPECT_FLOAT_EQ(Data<RealAxisData>(axis).real.raUpper, 120);
  // This data alone would suit a logarithmic scale, as the 2 to 50 row of the previous test shows.
  // The cleared flag is what keeps it linear.
  Fit(axis, 2, 50);
  EXPECT_EQ(Data<RealAxisData>(axis).real.raScale, 0) << "it stays linear";
  AxisByteMessage q{};
  q.header.target = axis;
  q.header.code = kAxisIsLogarithmic;
  OMSendMessage(&q.header);
  EXPECT_EQ(q.value, 0);
}

TEST_F(Axes, RealAxisLocksAndIncludeZero) {
  ObjectID axis = HorizontalAxis(kTRealAxisClass);
  // Include-zero stretches the data from 3..7 to 0..7 before the nice scale is sought. With a step
  // of 1 on either side that gives -1 and 8.
  Data<RealAxisData>(axis).numeric.numIncludeZero = 1;
  Fit(axis, 3, 7);
  EXPECT_FLOAT_EQ(Data<RealAxisData>(axis).real.raLower, -1) << "the raw range starts at 0";
  EXPECT_FLOAT_EQ(Data<RealAxisData>(axis).real.raUpper, 8);

  /* A user-locked lower bound stays as asked; 622 reports it and the lock. */
  EXPECT_EQ(AxisFitRange(axis, 2.5f, 7, 3, 7, 1, 0, 0, 0), kOMDone);
  // Include-zero is still on here, so the 2.5 also shows that a user lock outranks it.
  float lower = 0, upper = 0;
  UInt8 lowerLocked = 0, upperLocked = 0;
  AxisGetBounds(axis, &lower, &upper, &lowerLocked, &upperLocked);
  EXPECT_FLOAT_EQ(lower, 2.5f);
  EXPECT_EQ(lowerLocked, 1);
  EXPECT_EQ(upperLocked, 0);

  /* 644: a parameter lock keeps the bound and is stored; 621 then keeps
     the parameter-locked bound without being told. */
  EXPECT_EQ(AxisFitRangeWithLocks(axis, 0, 50, 0, 10, 0, 0, 0, 1, 0, 0), kOMDone);
  EXPECT_FLOAT_EQ(Data<RealAxisData>(axis).real.raUpper, 50);
  EXPECT_EQ(Data<RealAxisData>(axis).numeric.numUpperParamLocked, 1);
  // The message carries no locks and the data ends at 10, so an upper bound of 50 can only come
  // from the stored parameter lock.
  Fit(axis, 0, 10);
  EXPECT_FLOAT_EQ(Data<RealAxisData>(axis).real.raUpper, 50);
  // Both start at 9, a value no lock has, so a call that leaves them unwritten cannot pass.
  UInt8 paramLower = 9, paramUpper = 9;
  EXPECT_EQ(AxisGetParameterLocks(axis, &paramLower, &paramUpper), kOMDone);
  EXPECT_EQ(paramLower, 0);
  EXPECT_EQ(paramUpper, 1);
}

TEST_F(Axes, TicksAndLabelsOfARealAxis) {
  ObjectID axis = HorizontalAxis(realSpy_, 320);
  RealAxisData& d = Data<RealAxisData>(axis);
  // The fields are written straight into the data, past the fit. Nothing has updated the pixel
  // scale for them, so the mapping has to be recomputed before drawing.
  d.real.raLower = -0.3f;
  d.real.raUpper = 0.5f;
  d.real.raMajorStep = 0.1f;
  d.real.raLabelDigits = 1;
  OMMessage remap{};
  remap.target = axis;
  remap.code = kAxisRecomputeMapping;
  OMSendMessage(&remap);
  Draw(axis);
  ASSERT_EQ(SeenTicks().size(), 9u);
  // The expected text is made by formatting an exact zero with the axis's own flavor and digits. A
  // tiny remainder from the single precision sum must not show up as a sign or as other digits.
  Str255 zero{};
  Finger format{};
  format.type = kSingleType;
  format.digits = 1;
  format.flavor = Data<RealAxisData>(axis).real.raLabelFlavor;
  FormatPlotNumber(0.0f, 0, &format, zero);
  EXPECT_EQ(SeenTicks()[3].label, std::string(reinterpret_cast<const char*>(zero + 1), zero[0]))
      << "-0.3 + 3 x 0.1 in single precision reads as 0";
  // Eight steps share 320 pixels, 40 each: tick 0 is at 40, tick 4 at 40 + 160 = 200 and tick 8 at
  // 360.
  EXPECT_EQ(SeenTicks()[0].h, 40);
  EXPECT_EQ(SeenTicks()[8].h, 360);
  EXPECT_EQ(SeenTicks()[4].h, 200);
  for (const SeenTick& t : SeenTicks()) EXPECT_EQ(t.v, 100);
}

TEST_F(Axes, MajorAndMinorTicksAreDrawnBelowTheLine) {
  GrafPtr port = nbtest::NewTestPort(60, 20);
  // The plain class and not the spy, because here the ticks have to reach the port.
  ObjectID axis = NewAxis(kTRealAxisClass);
  ASSERT_EQ(AxisSetLine(axis, Point{5, 10}, Point{5, 50}, 1), kOMDone);
  RealAxisData& d = Data<RealAxisData>(axis);
  d.real.raLower = 0;
  d.real.raUpper = 4;
  d.real.raMajorStep = 1;
  // The count is the number of parts a major step is cut into, not the number of extra ticks: 2
  // parts of a 10 pixel step give one minor tick, halfway, at 15, 25, 35 and 45.
  d.numeric.numNumMinorPerMajor = 2;
  OMMessage remap{};
  remap.target = axis;
  remap.code = kAxisRecomputeMapping;
  OMSendMessage(&remap);
  Draw(axis);
  // The corner lies outside the axis, whose line starts at h 10, v 5, so it serves as the
  // background colour to compare with.
  const uint32_t white = nbtest::PortPixel(port, 0, 0);
  auto ink = [&](int h, int v) { return nbtest::PortPixel(port, SInt16(h), SInt16(v)) != white; };
  for (int h = 10; h <= 50; ++h) EXPECT_TRUE(ink(h, 5)) << "the line at " << h;
  for (int h : {10, 20, 30, 40, 50}) {
    EXPECT_TRUE(ink(h, 8)) << "major tick " << h;
    EXPECT_FALSE(ink(h, 10)) << "4 pixels long";
  }
  for (int h : {15, 25, 35, 45}) {
    EXPECT_TRUE(ink(h, 6)) << "minor tick " << h;
    EXPECT_FALSE(ink(h, 8)) << "2 pixels long";
  }
  EXPECT_FALSE(ink(12, 7)) << "nothing between ticks";
  EXPECT_FALSE(ink(30, 4)) << "nothing above the line";
  nbtest::DisposeTestPort(port);
  // The small port has just been disposed of, so the fixture's port is made current again.
  SetPort(port_);
}

TEST_F(Axes, LogarithmicMappingFunction) {
  ObjectID axis = HorizontalAxis(kTRealAxisClass, 200);
  Data<RealAxisData>(axis).real.raScale = 1;
  Fit(axis, 2, 50);  /* exponents 0..2 over 200 pixels */
  // The axis answers with a function and a context to pass back to it, so a caller can map many
  // values without a message for each. Results are 16.16 fixed point, hence the shifts by 16.
  AxisMappingMessage q{};
  q.header.target = axis;
  q.header.code = kAxisGetMapping;
  ASSERT_EQ(OMSendMessage(&q.header), kOMDone);
  ASSERT_NE(q.function, nullptr);
  // The logarithm of 100 is 2, the upper exponent, so it maps to the line's end at 40 + 200. A
  // value of 10 falls halfway, at 140.
  EXPECT_EQ(q.function(q.context, 100.0f, nullptr), 240 << 16);
  EXPECT_EQ(q.function(q.context, 10.0f, nullptr), 140 << 16);
  EXPECT_EQ(q.function(q.context, 0.0f, nullptr), 40 << 16) << "values of 0 or below go to the line's start";
  EXPECT_EQ(q.function(q.context, NAN, nullptr), 40 << 16);
  SInt16 one = 1;
  SInt16* pointer = &one;
  // The logarithm of 1 is 0, which maps to the start at 40. Had the float 99 been used, the result
  // would lie just short of 240.
  EXPECT_EQ(q.function(q.context, 99.0f, &pointer), 40 << 16) << "the i16 is the value when given";
  AxisBoundsMessage b{};
  b.header.target = axis;
  b.header.code = kAxisGetBounds;
  OMSendMessage(&b.header);
  // Asked for bounds, the axis turns its exponents back into values: 0 becomes 1 and 2 becomes
  // 100.
  EXPECT_DOUBLE_EQ(b.lower, 1);
  EXPECT_DOUBLE_EQ(b.upper, 100);
}

TEST_F(Axes, VerticalLinearMappingGrowsUpward) {
  ObjectID axis = NewAxis(kTRealAxisClass);
  // The start is the lower end on screen, v 300, and the lower bound belongs to the start. That is
  // what makes values grow upward although v grows downward.
  ASSERT_EQ(AxisSetLine(axis, Point{300, 40}, Point{20, 40}, 0), kOMDone);
  EXPECT_EQ(AxisPixelLength(OMGetObjectData(axis)), 280);
  EXPECT_FALSE(AxisIsHorizontal(OMGetObjectData(axis)));
  Fit(axis, 0, 100);
  const Handle h = OMGetObjectData(axis);
  // The fit gives -20 to 120, 140 units over 280 pixels, so 2 pixels a unit. The value 50 is 70
  // units above the lower bound: 300 - 140 = 160.
  EXPECT_EQ(AxisLinearValueToPixel(h, -20, nullptr), 300 << 16);
  EXPECT_EQ(AxisLinearValueToPixel(h, 120, nullptr), 20 << 16);
  EXPECT_EQ(AxisLinearValueToPixel(h, 50, nullptr), 160 << 16);
}

TEST_F(Axes, IntegerAxisTicksAndLogarithmicLabels) {
  ObjectID axis = HorizontalAxis(integerSpy_, 200);
  // No fit comes first, so this draws a new integer axis's own range: 0 to 100 in steps of 10, 20
  // pixels apart.
  Draw(axis);
  ASSERT_EQ(SeenTicks().size(), 11u);
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(SeenTicks()[i].label, std::to_string(10 * i));
  EXPECT_EQ(SeenTicks()[10].h, 240);

  IntegerAxisData& d = Data<IntegerAxisData>(axis);
  // From here the bounds count decades: 0 to 3 with width 1 gives four ticks, labelled with the
  // powers of ten and not with the exponents.
  d.integer.iaScale = 1;
  d.integer.iaLower = 0;
  d.integer.iaUpper = 3;
  d.integer.iaMajorWidth = 1;
  Draw(axis);
  ASSERT_EQ(SeenTicks().size(), 4u);
  const char* expected[] = {"1", "10", "100", "1000"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(SeenTicks()[i].label, expected[i]);
  // Equal gaps show that each decade takes the same room on the line.
  EXPECT_EQ(SeenTicks()[1].h - SeenTicks()[0].h, SeenTicks()[3].h - SeenTicks()[2].h);
}

// Without scale units a free bound goes one width beyond the data, so 0 to 50 becomes -10 to 60.
// With them the stored width is kept and the bounds only round outward: 2.5 to 7.5 becomes 2 to 8,
// and as 6 is less than a width of 10 the upper bound moves on to 12.
TEST_F(Axes, IntegerAxisFitting) {
  struct Case {
    double lower, upper;
    UInt8 lowerLocked, upperLocked, scaleUnits;
    SInt32 storedWidth;
    SInt32 expectLower, expectUpper, expectWidth;
  } cases[] = {
      {0, 100, 0, 0, 0, 10, 0, 100, 10},   /* the bounds asked for are held: no change */
      {0, 50, 0, 0, 0, 10, -10, 60, 10},
      {2.5, 7.5, 0, 0, 1, 10, 2, 12, 10},  /* scale units: 2 and 8, kept one width apart */
      {2.5, 7.5, 0, 0, 1, 3, 2, 8, 3},
      {3.4, 100, 1, 0, 0, 10, 3, 120, 20},  /* a locked bound is rounded */
      {5, 3, 1, 1, 0, 10, 5, 6, 1},         /* locked reversed bounds: one width apart */
      {2.5, 7.5, 0, 0, 1, 0, 2, 8, 1},      /* a stored width below 1 never divides */
      {2.5, 7.5, 0, 0, 1, -4, 2, 8, 1},
  };
  for (const Case& c : cases) {
    ObjectID axis = HorizontalAxis(kTIntegerAxisClass);
    // Set before the fit, since with scale units the width is taken from the axis and not worked
    // out anew.
    Data<IntegerAxisData>(axis).integer.iaMajorWidth = c.storedWidth;
    Data<IntegerAxisData>(axis).numeric.numNumMinorPerMajor = 3;
    AxisRangeMessage m{};
    m.header.target = axis;
    m.header.code = kAxisFitRange;
    m.lower = m.dataMin = c.lower;
    m.upper = m.dataMax = c.upper;
    m.lowerLocked = c.lowerLocked;
    m.upperLocked = c.upperLocked;
    m.scaleUnits = c.scaleUnits;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    const IntegerAxisData d = Data<IntegerAxisData>(axis);
    SCOPED_TRACE(std::to_string(c.lower) + ".." + std::to_string(c.upper));
    EXPECT_EQ(d.integer.iaLower, c.expectLower);
    EXPECT_EQ(d.integer.iaUpper, c.expectUpper);
    EXPECT_EQ(d.integer.iaMajorWidth, c.expectWidth);
    // Widened to 64 bits so that the difference of two 32-bit bounds cannot overflow. The rule
    // itself is that at least one whole major width fits between the bounds.
    EXPECT_GE(SInt64(d.integer.iaUpper) - d.integer.iaLower, d.integer.iaMajorWidth);
    if (c.scaleUnits) {
      EXPECT_EQ(d.numeric.numNumMinorPerMajor, 3) << "scale units keep the minor count";
    }
    // Equal bounds would leave a range of 0 to divide the line's pixels by, and the scale would
    // not be finite.
    EXPECT_TRUE(std::isfinite(d.axis.axPixelScale));
    OMDisposeObject(&axis);
  }
}

// The width is written without a fit, so drawing itself has to cope with it. A step of 0 would
// never get from 0 to 4; taken as 1 it gives the five ticks 0 to 4.
TEST_F(Axes, StoredWidthBelowOneDrawsAsWidthOne) {
  ObjectID axis = HorizontalAxis(integerSpy_, 200);
  Data<IntegerAxisData>(axis).integer.iaMajorWidth = 0;
  Data<IntegerAxisData>(axis).integer.iaUpper = 4;
  Draw(axis);
  EXPECT_EQ(SeenTicks().size(), 5u);
}

TEST_F(Axes, DataRowAxisGivesWholePixelsPerRowAndResizesTheGraph) {
  ObjectID axis = NewAxis(kTDataRowAxisClass);
  EXPECT_EQ(Data<DataRowAxisData>(axis).axis.axEndInset, 7);
  EXPECT_EQ(Data<DataRowAxisData>(axis).dataRow.drShowTicksAndValues, 0);
  // The line is 109 pixels long. An inset of 7 at each end leaves 95 for 10 rows, which is 9.5 a
  // row.
  ASSERT_EQ(AxisSetLine(axis, Point{100, 50}, Point{100, 159}, 1), kOMDone);
  EXPECT_EQ(AxisFitRange(axis, 0, 10, 0, 10, 0, 0, 0, 1), kOMDone);
  const DataRowAxisData d = Data<DataRowAxisData>(axis);
  EXPECT_EQ(d.integer.iaLower, 0);
  EXPECT_EQ(d.integer.iaUpper, 10);
  EXPECT_DOUBLE_EQ(d.axis.axPixelScale, 10) << "9.5 pixels a row become 10";
  // Row 0 sits one inset past the line's start: 50 + 7.
  EXPECT_DOUBLE_EQ(d.axis.axPixelOffset, 57);
  // 50 + 7 + 10 x 10 + 7, in place of the 170 set by SetUp: the graph's edge is moved to suit the
  // rounded row width.
  EXPECT_EQ(GraphBounds().right, 164);

  /* Without whole pixels the scale stays fractional. */
  EXPECT_EQ(AxisFitRange(axis, 3, 10, 3, 10, 0, 0, 0, 0), kOMDone);
  EXPECT_EQ(Data<DataRowAxisData>(axis).integer.iaLower, 0) << "a data row axis starts at 0";
  // Again 95 / 10, so the earlier fit with whole pixels has not lengthened the line that the axis
  // works from.
  EXPECT_DOUBLE_EQ(Data<DataRowAxisData>(axis).axis.axPixelScale, 9.5);
}

// A new data row axis has its ticks and values hidden, so its margins are just 6 pixels to either
// side of the line. The title point is 3 pixels below the line, halfway between h 50 and 250.
TEST_F(Axes, DataRowAxisWithHiddenTicksKeepsToItsLine) {
  ObjectID axis = NewAxis(kTDataRowAxisClass);
  ASSERT_EQ(AxisSetLine(axis, Point{100, 50}, Point{100, 250}, 1), kOMDone);
  AxisRectMessage m{};
  m.header.target = axis;
  m.header.code = kAxisGetMargins;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.rect.top, -6);
  EXPECT_EQ(m.rect.bottom, 6);
  EXPECT_EQ(AxisGetTitlePoint(axis).v, 103);
  EXPECT_EQ(AxisGetTitlePoint(axis).h, 150);
}

TEST_F(Axes, LabelSkipKeepsShownLabelsApart) {
  ObjectID axis = HorizontalAxis(kTRealAxisClass, 100);
  RealAxisData& d = Data<RealAxisData>(axis);
  // Eleven labels of 1000 to 2000 stand only 10 pixels apart on this line, too close for all to be
  // shown.
  d.real.raLower = 1000;
  d.real.raUpper = 2000;
  d.real.raMajorStep = 100;
  d.real.raLabelDigits = 3;
  d.axis.axPixelScale = 0;   /* a new scale recomputes the skip */
  OMMessage remap{};
  remap.target = axis;
  remap.code = kAxisRecomputeMapping;
  OMSendMessage(&remap);
  const SInt16 skip = Data<RealAxisData>(axis).numeric.numLabelSkip;
  EXPECT_GT(skip, 1);
  // A skip below 11 leaves at least two of the eleven labels showing.
  EXPECT_LT(skip, 11);
  /* Every shown pair keeps apart: their centres are skip x 10 pixels apart,
     more than a label's width. */
  Str255 label{};
  Finger format{};
  format.type = kSingleType;
  format.digits = 3;
  format.flavor = Data<RealAxisData>(axis).real.raLabelFlavor;
  FormatPlotNumber(2000.0f, 0, &format, label);
  // StringWidth measures in the current port's font and size, so these must be the axis's own or
  // the width would not match the one behind the skip.
  TextFont(Data<RealAxisData>(axis).axis.axValueStyle.font);
  TextSize(Data<RealAxisData>(axis).axis.axValueStyle.size);
  const SInt16 width = StringWidth(label);
  // Half a width, rounded down, is counted on each side of a centre, plus a gap of 4. A width of
  // 31, for instance, needs 15 x 2 + 4 = 34 pixels and so a skip of 4.
  EXPECT_GE(skip * 10, width / 2 * 2 + 4);
  EXPECT_LT((skip - 1) * 10, width / 2 * 2 + 4) << "the smallest skip that fits";
}

TEST_F(Axes, StyleRotatesLabelsAndSetsTextAndPenColours) {
  ObjectID axis = HorizontalAxis(kTRealAxisClass);
  auto setStyle = [&](const ItemStyleAttributes& style) {
    ItemStyleAttributes copy = style;
    ItemStyleMessage m{};
    m.header.target = axis;
    m.header.code = kItemSetStyle;
    m.style = &copy;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  };
  ItemStyleAttributes rotate{};
  rotate.present = kStyleRotateBy;
  rotate.rotateBy = 90;
  // Four quarter turns add up to 360, which must wrap to 0. The changed flag stays set even though
  // the angle is back where it began.
  for (int i = 0; i < 4; ++i) setStyle(rotate);
  EXPECT_EQ(Data<AxisData>(axis).axis.axValueStyle.angle, 0);
  EXPECT_EQ(Data<AxisData>(axis).axis.axAngleChanged, 1);
  rotate.rotateBy = -90;
  // A turn below 0 wraps as well: 0 - 90 is stored as 270.
  setStyle(rotate);
  EXPECT_EQ(Data<AxisData>(axis).axis.axValueStyle.angle, 270);

  ItemStyleAttributes colours{};
  colours.present = 0x0200 | 0x0008;
  colours.fillColor = RGBColor{0xFFFF, 0, 0};
  colours.color = RGBColor{0, 0, 0xFFFF};
  // One message carries both colours: fillColor goes to the labels' text, color to the line and on
  // to the tick pens.
  setStyle(colours);
  const RealAxisData d = Data<RealAxisData>(axis);
  EXPECT_EQ(d.axis.axValueStyle.color.red, 0xFFFF) << "text colour";
  EXPECT_EQ(d.axis.axLine.color.blue, 0xFFFF) << "pen colour";
  EXPECT_EQ(d.numeric.numMajorTicks.pen.color.blue, 0xFFFF) << "ticks follow the line";

  ItemStyleAttributes got{};
  ItemStyleMessage g{};
  g.header.target = axis;
  g.header.code = kItemGetStyle;
  g.style = &got;
  ASSERT_EQ(OMSendMessage(&g.header), kOMDone);
  // Masked, so that the axis may report further attributes without failing the test.
  EXPECT_EQ(got.present & 0x32DF, 0x32DF);
  EXPECT_EQ(got.fillColor.red, 0xFFFF);
  EXPECT_EQ(got.color.blue, 0xFFFF);
  // Setting turns by an amount, while getting reports the resulting angle.
  EXPECT_EQ(got.rotation, 270);
}

TEST_F(Axes, ValidationOfTheRealAxis) {
  ObjectID axis = HorizontalAxis(kTRealAxisClass);
  OMValidateMessage v{};
  v.header.target = axis;
  v.header.code = kOMValidate;
  v.valid = 1;
  EXPECT_EQ(OMSendMessage(&v.header), kOMDone);
  EXPECT_EQ(v.valid, 1);
  Data<RealAxisData>(axis).real.raMajorStep = 5;  /* larger than the range */
  // Set to 1 again, so that the 0 checked below must come from this second call.
  v.valid = 1;
  OMSendMessage(&v.header);
  EXPECT_EQ(v.valid, 0);
}

TEST_F(Axes, NamesCarryTheBounds) {
  nbtest::SetIndString(20103, 17, "Real ^0 to ^1");
  ObjectID axis = HorizontalAxis(kTRealAxisClass);
  // The name comes back as plain bytes with the length in the message, not as a Pascal string, so
  // the text is read from its first byte.
  unsigned char text[256] = {};
  OMGetNameMessage m{};
  m.header.target = axis;
  m.header.code = kOMGetName;
  m.text = text;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // ^0 and ^1 are replaced by the lower and upper bound. The axis has not been fitted, so these
  // are the bounds of a new one.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), m.length), "Real 0.000 to 1.000");
}

TEST_F(Axes, InterfaceFallbacksWhenRefused) {
  float lower = 0, upper = 0;
  UInt8 lowerLocked = 1, upperLocked = 1;
  // There is no object 0 to answer. The fallback is an inside-out range, lower far above upper, so
  // taking the minimum and maximum with any ordinary range gives that range. The locks start at 1
  // to show that they are cleared.
  AxisGetBounds(0, &lower, &upper, &lowerLocked, &upperLocked);
  EXPECT_FLOAT_EQ(lower, 3.4e38f);
  EXPECT_FLOAT_EQ(upper, -3.4e38f);
  EXPECT_EQ(lowerLocked + upperLocked, 0);
  ObjectID axis = HorizontalAxis(kTRealAxisClass);
  Fit(axis, 0, 100);
  // The fit has put the bounds at -20 and 120, and the test for being in range leaves out the
  // bound itself.
  EXPECT_FALSE(AxisValueInRange(axis, -20)) << "bounds are outside";
  EXPECT_TRUE(AxisValueInRange(axis, 0));
  EXPECT_FALSE(AxisValueInRange(axis, NAN));
  SInt16 start = 0, end = 0;
  AxisGetPixelRange(axis, &start, &end);
  EXPECT_EQ(start, 40);
  EXPECT_EQ(end, 340);
}

TEST_F(Axes, UnifiedRangesCoverBoth) {
  ObjectID first = HorizontalAxis(kTRealAxisClass);
  ObjectID second = HorizontalAxis(kTRealAxisClass);
  Fit(first, 0, 1);
  Fit(second, 0, 100);
  // The two start from -0.2 to 1.2 and -20 to 120. Both end with the smaller lower and the larger
  // upper bound.
  AxisUnifyRanges(first, second);
  float lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
  AxisGetRange(first, &lo1, &hi1);
  AxisGetRange(second, &lo2, &hi2);
  EXPECT_FLOAT_EQ(lo1, -20);
  EXPECT_FLOAT_EQ(hi1, 120);
  EXPECT_FLOAT_EQ(lo2, -20);
  EXPECT_FLOAT_EQ(hi2, 120);
}

TEST_F(Axes, DraggingMovesTheAxisAwayFromThePlotOnly) {
  // track holds the mouse positions in order, as {v, h}, the first being where the button went
  // down. dragOffset is the last position less the first, kept only across the axis and only away
  // from the plot: from h 40 to 25 gives -15.
  struct Case {
    bool horizontal;
    std::vector<Point> track;
    UInt8 changed;
    Point dragOffset;
  } cases[] = {
      {false, {{150, 40}, {150, 30}, {150, 25}}, 1, {0, -15}},  /* left, away from the plot */
      {false, {{150, 40}, {150, 60}}, 0, {0, 0}},               /* never into the plot */
      {true, {{100, 150}, {90, 150}}, 0, {0, 0}},               /* a horizontal axis not upward */
      {true, {{100, 150}, {110, 150}, {95, 150}}, 0, {0, 0}},   /* down and back: no offset left */
      {true, {{100, 150}, {112, 170}}, 1, {12, 0}},             /* only across: h stays */
  };
  for (const Case& c : cases) {
    ObjectID axis = NewAxis(kTRealAxisClass);
    const Point start = c.horizontal ? Point{100, 40} : Point{250, 40};
    const Point end = c.horizontal ? Point{100, 340} : Point{20, 40};
    ASSERT_EQ(AxisSetLine(axis, start, end, c.horizontal ? 1 : 0), kOMDone);
    // The item's bounds lie on the label side of the line: below a horizontal axis, to the left of
    // a vertical one.
    Data<AxisData>(axis).item.bounds = c.horizontal ? Rect{100, 40, 115, 340} : Rect{20, 20, 250, 40};
    // Has to be in place before the drag message, which follows the mouse until the script ends.
    ViewScriptMouseForTesting(c.track);
    ItemClickMessage m{};
    m.header.target = axis;
    m.header.code = kItemDrag;
    m.point = c.track.front();
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.changed, c.changed);
    EXPECT_EQ(Data<AxisData>(axis).axis.axDragOffset.v, c.dragOffset.v);
    EXPECT_EQ(Data<AxisData>(axis).axis.axDragOffset.h, c.dragOffset.h);
    /* A later layout keeps the offset. */
    ASSERT_EQ(AxisSetLine(axis, start, end, c.horizontal ? 1 : 0), kOMDone);
    // Laying out passes the undragged line again, and the axis adds its stored offset to it.
    EXPECT_EQ(Data<AxisData>(axis).axis.axStart.h, start.h + c.dragOffset.h);
    EXPECT_EQ(Data<AxisData>(axis).axis.axStart.v, start.v + c.dragOffset.v);
    OMDisposeObject(&axis);
  }
}

TEST_F(Axes, ReferenceLinesStayInsideTheGraph) {
  ObjectID axis = HorizontalAxis(kTRealAxisClass);
  ObjectID other = NewAxis(kTRealAxisClass);
  const unsigned char label[] = "\x04Mean";
  struct Case {
    // The graph spans v 10 to 200, so a line at 150 falls inside and one at 300 does not.
    SInt16 position;
    SInt16 saturation;
    bool drawn;
  } cases[] = {{150, 50, true}, {300, 50, false} /* below the graph */, {150, 0, false}};
  for (const Case& c : cases) {
    AxisReferenceLineMessage m{};
    m.header.target = axis;
    m.header.code = kAxisDrawReferenceLine;
    m.otherAxis = other;
    m.position = Long2Fix(c.position);
    m.saturation = c.saturation;
    m.startLabel = label;
    m.startLabelPosition = 1;
    // Odd values filled in beforehand tell three outcomes apart: left still 2 means the message
    // did nothing, kEmptyCoordinate means it ran without placing a label, and anything else is the
    // label's real box.
    m.textBox = Rect{1, 2, 3, 4};
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    if (c.saturation <= 0) {
      EXPECT_EQ(m.textBox.left, 2) << "nothing at all happens";
    } else if (c.drawn) {
      // The axis line starts at h 40 but the graph only at 50, so the label is placed from 50,
      // with 3 pixels between.
      EXPECT_EQ(m.textBox.left, 50 + 0 + 3) << "clipped to the graph, past the plot-side ticks (none)";
      EXPECT_GT(m.textBox.right, m.textBox.left);
    } else {
      EXPECT_EQ(m.textBox.left, kEmptyCoordinate);
    }
  }
}

/* End labels of lines close together stand one beside the other along the
   frame, each as near its line as the boxes it must avoid allow. */
TEST_F(Axes, EndLabelsGiveWayToTheBoxesTheyMustAvoid) {
  ObjectID axis = HorizontalAxis(kTRealAxisClass);
  ObjectID other = NewAxis(kTRealAxisClass);
  // Written as two literals because A is a hex digit: joined, the escape would swallow it and
  // there would be no length byte of 1 before the letter.
  const unsigned char label[] = "\x01" "A";
  auto draw = [&](SInt16 position, const std::vector<Rect>& avoid) {
    AxisReferenceLineMessage m{};
    m.header.target = axis;
    m.header.code = kAxisDrawReferenceLine;
    m.otherAxis = other;
    m.position = Long2Fix(position);
    m.saturation = 100;
    m.endLabel = label;
    // The message only points at the caller's boxes, so they must live until the send returns. No
    // boxes means a null pointer with a count of 0.
    m.avoid = avoid.empty() ? nullptr : avoid.data();
    m.avoidCount = SInt16(avoid.size());
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.textBox;
  };
  const Rect first = draw(150, {});
  ASSERT_GT(first.bottom, first.top);
  EXPECT_EQ(draw(150, {Rect{0, 0, 1, 1}}), first) << "a box out of the way moves nothing";
  const Rect below = draw(152, {first});
  Rect common{};
  // SectRect reports false when the rectangles merely share an edge, so labels may touch but not
  // overlap.
  EXPECT_FALSE(SectRect(&below, &first, &common));
  EXPECT_EQ(below.top, first.bottom) << "just after the box met, the nearer side for a line below it";
  // This line is 2 pixels above the first one. The space after the first box is already taken by
  // the second, so the label goes before it.
  const Rect above = draw(148, {first, below});
  EXPECT_FALSE(SectRect(&above, &first, &common));
  EXPECT_FALSE(SectRect(&above, &below, &common));
  EXPECT_EQ(above.bottom, first.top) << "just before it, where nothing else stands";
  OMDisposeObject(&axis);
  OMDisposeObject(&other);
}

/* ---- Stored blocks ---- */

TEST_F(Axes, StoredBlocksReadBackAsWritten) {
  // Sizes are sums of the blocks in stream order: 50 bytes ahead of the axis block, then 84 for
  // the axis and 64 for the numeric part, then what the class adds. The real axis comes to 244,
  // the integer axis to 240 and the data row axis, which adds 16 to the integer axis, to 256.
  struct Case {
    ClassID c;
    size_t size;
  } cases[] = {
      {kTRealAxisClass, 50 + 84 + 64 + 46},
      {kTIntegerAxisClass, 50 + 84 + 64 + 42},
      {kTDataRowAxisClass, 50 + 84 + 64 + 42 + 16},
  };
  for (const Case& c : cases) {
    ObjectID axis = HorizontalAxis(c.c);
    Fit(axis, 0, 37);
    // Values a new axis would not have by itself, so a field dropped in writing or reading shows
    // up as a difference.
    NumericAxisData& n = Data<NumericAxisData>(axis);
    n.numeric.numLabelSkip = 3;
    n.axis.axFramed = 1;
    n.axis.axValueStyle.angle = 90;
    const std::string bytes = Stored(axis);
    ASSERT_EQ(bytes.size(), c.size);
    ObjectID copy = OMNewObject(c.c, document_);
    ASSERT_EQ(Read(copy, bytes), kOMDone);
    /* The label font goes through the font table, which this stream has not:
       everything else comes back byte for byte. */
    Data<NumericAxisData>(copy).axis.axValueStyle.font = n.axis.axValueStyle.font;
    // Compared by storing the copy again and not by its memory, which may hold things that are
    // never stored.
    EXPECT_EQ(Stored(copy), bytes);
    OMDisposeObject(&copy);
    OMDisposeObject(&axis);
  }
}

TEST_F(Axes, DamagedStoredBlocksAreRefused) {
  ObjectID axis = HorizontalAxis(kTRealAxisClass);
  const std::string bytes = Stored(axis);
  struct Case {
    size_t tagAt;  /* 0: no tag change */
    size_t keep;
    OMStatus expected;
  } cases[] = {
      {50, bytes.size(), kOMWrongRecordVersion},             /* the axis block */
      {50 + 84, bytes.size(), kOMWrongRecordVersion},        /* the numeric block */
      {50 + 84 + 64, bytes.size(), kOMWrongRecordVersion},   /* the real block */
      {0, bytes.size() - 1, eofErr},                         /* short by one byte */
  };
  for (const Case& c : cases) {
    std::string damaged = bytes.substr(0, c.keep);
    // Each block opens with a tag of its own. Only one is overwritten per case, so the blocks
    // before it still read well and the refusal comes from the block meant.
    if (c.tagAt != 0) nble::PutU32(damaged.data() + c.tagAt, 0x00010002);
    ObjectID fresh = nbfuzz::NewObjectId();
    ObjectID stream = nbfuzz::InputStream(reinterpret_cast<const UInt8*>(damaged.data()), damaged.size());
    nbfuzz::Rewind(stream);
    UnflattenMessage u{};
    u.stream = stream;
    // Called directly and not through the Read helper, so that the data handle in the message can
    // be looked at after a failure.
    EXPECT_EQ(OMUnFlatten(kTRealAxisClass, fresh, &u), c.expected);
    EXPECT_EQ(u.data, nullptr) << "no handle is left behind";
    OMDisposeObject(&stream);
  }
}

TEST_F(Axes, DocumentReadDropsAParameterLockUnderAUserLock) {
  ObjectID axis = HorizontalAxis(kTRealAxisClass);
  NumericAxisData& n = Data<NumericAxisData>(axis);
  // The upper bound gets both locks and the lower one only the parameter lock. The copy must lose
  // just the upper parameter lock, which shows that reading drops it because of the user lock and
  // not in general.
  n.numeric.numUpperLocked = n.numeric.numUpperParamLocked = 1;
  n.numeric.numLowerParamLocked = 1;
  const std::string bytes = Stored(axis);
  ObjectID copy = OMNewObject(kTRealAxisClass, document_);
  ASSERT_EQ(Read(copy, bytes), kOMDone);
  EXPECT_EQ(Data<NumericAxisData>(copy).numeric.numUpperParamLocked, 0);
  EXPECT_EQ(Data<NumericAxisData>(copy).numeric.numLowerParamLocked, 1);
}

}  // namespace
}  // namespace graphtest
