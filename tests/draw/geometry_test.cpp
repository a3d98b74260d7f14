/*
** Anchored items following their anchor, the anchor record's validation
** and stored form, and the arc and arrowhead geometry.
*/
#include <cmath>
#include <cstring>

#include "data_types.h"
#include "draw_fixture.h"
#include "finger.h"
#include "view_shapes.h"
#include "support/qd_ascii.h"

namespace drawtest {
namespace {

using Anchoring = DrawTest;

// Rect lists top, left, bottom, right, and the extent is the bounds grown by 1 on each side. The
// note's left extent, 149, lies 49 along the anchor's top of 200, a proportion of 0.245. Once the
// anchor has moved 20 right, 120 + 0.245 * 200 = 169, and the bounds begin 1 further in, at 170.
TEST_F(Anchoring, AnItemAboveItsAnchorFollowsItWhenTheAnchorMoves) {
  ObjectID anchor = NewItem(Rect{100, 100, 200, 300});
  ObjectID note = NewItem(Rect{70, 150, 90, 250});
  AnchorRecord record{anchor, 0, 0, 0, 0};
  AnchorComputeSide(note, &record);
  EXPECT_EQ(record.side, 0u);
  EXPECT_EQ(record.reference, 6u);
  EXPECT_LT(record.distance, 0);
  EXPECT_EQ(record.distance, 91 - 100);   // bottom of the extent (90 + 1) above the top
  EXPECT_FLOAT_EQ(record.proportion, (149.0f - 100.0f) / 200.0f);
  EXPECT_EQ(Map(anchor, Rect{100, 100, 200, 300}, Rect{100, 120, 200, 320}), 1);
  AnchorPlaceItem(note, &record);
  EXPECT_EQ(Bounds(note), (Rect{70, 170, 90, 270}));
  Seen().notices.clear();
  AnchorPlaceItem(note, &record);   // already in place: no mapping
  EXPECT_EQ(Bounds(note), (Rect{70, 170, 90, 270}));
}

// Both gaps are 0, as the corner's extent ends at the anchor's top, 100, and begins at its right,
// 200. The record starts with 9s so that a side left unwritten would show.
TEST_F(Anchoring, EqualGapsChooseTheEarlierSideAndAZeroLengthSideStoresProportionZero) {
  ObjectID anchor = NewItem(Rect{100, 100, 200, 200});
  ObjectID corner = NewItem(Rect{81, 201, 99, 219});   // extent 80..100 above, 200..220 right
  AnchorRecord record{anchor, 9, 0.5f, 9, 9};
  AnchorComputeSide(corner, &record);
  EXPECT_EQ(record.side, 0u);
  // The proportion would be divided by a width of 0; it is stored as 0 instead, which still
  // validates where a NaN would not.
  ObjectID flat = NewItem(Rect{100, 100, 300, 100});    // bounds with no width
  ObjectID above = NewItem(Rect{70, 90, 90, 110});
  AnchorRecord side{flat, 0, 0.5f, 0, 0};
  AnchorComputeSide(above, &side);
  EXPECT_EQ(side.side, 0u);
  EXPECT_EQ(side.proportion, 0.0f);
  EXPECT_TRUE(AnchorRecordIsValid(&side));
}

// Proportions 0 and 1 and distances of 499 either way are valid, 500 is not. NaN is neither below
// 0 nor above 1, so a check that rejects just those two would let it pass.
TEST_F(Anchoring, ValidationLimitsAndTheStoredRecordReadsBack) {
  struct Case {
    float proportion;
    SInt16 distance;
    bool valid;
  };
  const Case cases[] = {{1.0f, -499, true}, {0.0f, 499, true}, {1.01f, 0, false},
                        {-0.1f, 0, false},  {NAN, 0, false},   {0.5f, 500, false}};
  for (const Case& c : cases) {
    AnchorRecord r{0, 2, c.proportion, 0, c.distance};
    EXPECT_EQ(AnchorRecordIsValid(&r), c.valid) << c.proportion << " " << c.distance;
  }
  // The proportion and distance are in range, and side 0 with reference 6 is what
  // AnchorComputeSide gives above. The item number is what fails; item 0 passed.
  AnchorRecord r{123456, 0, 0.25f, 6, -12};
  EXPECT_FALSE(AnchorRecordIsValid(&r));

  AnchorRecord stored{0, 3, 0.75f, 3, -42};
  ObjectID stream = nbfuzz::NewMemoryStream();
  ASSERT_EQ(AnchorRecordFlatten(stream, 0, &stored), kOMDone);
  const std::string bytes = Contents(stream);
  ASSERT_EQ(bytes.size(), kAnchorBlockSize);
  // Fields are stored low byte first: 0.75f is 0x3F400000 and -42 is 0xFFD6. The explicit lengths
  // keep the zero bytes in the expected strings.
  EXPECT_EQ(bytes.substr(8, 4), std::string("\x03\x00\x00\x00", 4));
  EXPECT_EQ(bytes.substr(12, 4), std::string("\x00\x00\x40\x3F", 4));   // 0.75f
  EXPECT_EQ(bytes.substr(20, 2), std::string("\xD6\xFF", 2));
  nbfuzz::Rewind(stream);
  AnchorRecord back{};
  ASSERT_EQ(AnchorRecordUnflatten(stream, 0, &back), kOMDone);
  EXPECT_EQ(back.side, 3u);
  EXPECT_EQ(back.proportion, 0.75f);
  EXPECT_EQ(back.distance, -42);
  std::string bad = bytes;
  bad[0] = 0;
  ObjectID damaged = nbfuzz::InputStream(reinterpret_cast<const UInt8*>(bad.data()), bad.size());
  nbfuzz::Rewind(damaged);
  EXPECT_EQ(AnchorRecordUnflatten(damaged, 0, &back), kOMWrongRecordVersion);
}

TEST(DrawNumbers, FiniteNumbersByTypeWithInfinitiesOnRequest) {
  // Builds a finger holding x at the width of the given type. NaN stands for a missing value and
  // is taken first, since converting it to SInt32 is undefined.
  auto of = [](UInt32 type, double x) {
    Finger f;
    ClearFinger(&f);
    f.type = type;
    if (std::isnan(x)) {
      ReturnMissing(&f);
    } else if (type == kSingleType) {
      const float v = float(x);
      std::memcpy(f.value, &v, sizeof v);
    } else if (type == kLongType) {
      const SInt32 v = SInt32(x);
      std::memcpy(f.value, &v, sizeof v);
    } else {
      std::memcpy(f.value, &x, sizeof x);
    }
    return f;
  };
  // tiny is the smallest positive double, and 1e-40 lies below the normal range of a float; both
  // are subnormal and must still count as finite.
  const double inf = HUGE_VAL, missing = NAN, tiny = 4.9e-324;
  struct Case {
    UInt32 type;
    double x;
    UInt8 strict, lenient;
  } cases[] = {
      {kDoubleType, 0, 1, 1},    {kDoubleType, 2.5, 1, 1},     {kDoubleType, tiny, 1, 1},
      {kDoubleType, inf, 0, 1},  {kDoubleType, -inf, 0, 1},    {kDoubleType, missing, 0, 0},
      {kSingleType, 1e-40, 1, 1}, {kSingleType, inf, 0, 1},    {kLongType, 7, 1, 1},
      {kLongType, missing, 0, 0},
  };
  for (const Case& c : cases) {
    const Finger f = of(c.type, c.x);
    EXPECT_EQ(FingerIsFiniteNumber(&f, 0), c.strict) << c.type << " " << c.x;
    EXPECT_EQ(FingerIsFiniteNumber(&f, 1), c.lenient) << c.type << " " << c.x;
  }
}

// Results run from 0 to 360 with both ends possible: 360 stays, -360 gives 0 and 725 - 720 gives
// 5. A sweep may pass 360, as 350 by 20 reaches 370 and so contains 0, or run backwards, as 90 by
// -90 covers 90 down to 0.
TEST(ArcGeometry, AngleNormaliseAndSweeps) {
  struct Case {
    SInt16 in, out;
  };
  for (const Case c : {Case{361, 1}, Case{-90, 270}, Case{360, 360}, Case{0, 0}, Case{-360, 0}, Case{725, 5}}) {
    EXPECT_EQ(AngleNormalise(c.in), c.out) << c.in;
  }
  EXPECT_TRUE(AngleWithinSweep(0, 350, 20));
  EXPECT_FALSE(AngleWithinSweep(180, 350, 20));
  EXPECT_TRUE(AngleWithinSweep(45, 90, -90));
  EXPECT_FALSE(AngleWithinSweep(135, 90, -90));
}

TEST(ArcGeometry, ArcBoundsReachOnlyTheSidesTheArcPasses) {
  const Rect oval{0, 0, 100, 200};
  Rect bounds;
  Point centre;
  ArcBounds(&oval, 90, 90, false, &centre, &bounds);   // 3 o'clock to 6 o'clock
  EXPECT_EQ(centre.h, 100);
  EXPECT_EQ(centre.v, 50);
  EXPECT_EQ(bounds.right, 200);
  EXPECT_EQ(bounds.bottom, 100);
  EXPECT_EQ(bounds.top, 50);
  EXPECT_EQ(bounds.left, 100);
  ArcBounds(&oval, 350, 20, false, &centre, &bounds);
  EXPECT_EQ(bounds.top, 0);
  EXPECT_EQ(bounds.bottom, 50);   // pulled down to the centre
}

// The barbs are L long, at 25 degrees to the line. For pen 1, L is 10: they reach back 10 cos 25,
// about 9, and the tip returns two thirds of that, 6, from 50 to 44. A line drawn to the new tip
// then ends inside the head.
TEST(ArcGeometry, ArrowheadBarbsGrowWithThePenAndTheTipMovesBack) {
  GrafPtr port = nbtest::NewTestPort(64, 64);
  struct Case {
    SInt16 pen;
    double barb;
  };
  for (const Case c : {Case{1, 10}, Case{2, 12}, Case{5, 20}}) {
    Point tip{0, 0};
    tip.h = 50;
    tip.v = 10;
    const Point from{10, 10};   // a horizontal line drawn to the right
    PolyHandle poly = ArrowheadPolygon(&tip, from, c.pen);
    ASSERT_NE(poly, nullptr);
    const Rect box = (**poly).polyBBox;
    const SInt16 hang = SInt16(c.pen >> 1);
    const double reach = (50 + hang) - box.left;   // the barbs run back by L cos 25
    EXPECT_NEAR(reach, c.barb * std::cos(25 * M_PI / 180), 1.0) << c.pen;
    EXPECT_NEAR(box.bottom - box.top, 2 * c.barb * std::sin(25 * M_PI / 180), 1.5) << c.pen;
    EXPECT_EQ(tip.v, 10);
    EXPECT_EQ(tip.h, SInt16(50 - std::lround(c.barb * std::cos(25 * M_PI / 180) * 2 / 3))) << c.pen;
    KillPoly(poly);
  }
  // With both points equal the line has no direction, so no polygon is made and the tip stays put.
  Point same{10, 10};
  EXPECT_EQ(ArrowheadPolygon(&same, Point{10, 10}, 2), nullptr);
  EXPECT_EQ(same.h, 10);
  nbtest::DisposeTestPort(port);
}

TEST(ArcGeometry, ArrowheadsShortenTheFramedArc) {
  GrafPtr port = nbtest::NewTestPort(64, 64);
  const Rect oval{4, 4, 60, 60};
  ArcFrameWithArrowheads(&oval, 0, 90, 1, 0, 0x03);
  EXPECT_NE(nbtest::PortAscii(port).find('#'), std::string::npos);
  EXPECT_EQ(nbtest::PortPixel(port, 40, 3) & 0xFFFFFF, 0u);    // the head at 12 o'clock
  EXPECT_EQ(nbtest::PortPixel(port, 58, 29) & 0xFFFFFF, 0u);   // the head at 3 o'clock
  EXPECT_EQ(nbtest::PortPixel(port, 32, 4) & 0xFFFFFF, 0xFFFFFFu);   // the arc gives way to the head
  nbtest::DisposeTestPort(port);
  GrafPtr flat = nbtest::NewTestPort(16, 16);
  // Top equals bottom, so there is no oval to follow; the last argument, 0, asks for no heads,
  // unlike the 0x03 above.
  const Rect line{2, 2, 2, 12};
  ArcFrameWithArrowheads(&line, 90, 90, 1, 0, 0);
  EXPECT_EQ(nbtest::PortPixel(flat, 9, 2) & 0xFFFFFF, 0u);   // drawn as the diagonal of its bounds
  nbtest::DisposeTestPort(flat);
}

}  // namespace
}  // namespace drawtest
