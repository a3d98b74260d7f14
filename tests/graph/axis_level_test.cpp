/*
** The level axis: levels of a category variable spread over the whole
** axis (with and without separators), level number 0 and NaN, a variable
** without levels, ticks and the turning of crowded labels, and the stored
** block.
*/
#include <cmath>
#include <string>
#include <vector>

#include "category_axes_fixture.h"
#include "platform/little_endian.h"

namespace graphtest {
namespace {

class LevelAxes : public CategoryAxisTest {
 protected:
  static LevelAxisData& Data(ObjectID axis) { return *reinterpret_cast<LevelAxisData*>(*OMGetObjectData(axis)); }

  /* A horizontal axis from h 40 to 440 at v 300 showing `variable`. */
  ObjectID LevelAxis(ObjectID variable, SInt32 tickKind = 1) {
    ObjectID axis = NewAxis(kTLevelAxisClass, Point{300, 40}, Point{300, 440}, 1);
    Data(axis).nominal.nomTickAttributes.placement = tickKind;
    EXPECT_EQ(AxisFitRange(axis, 0, 0, 0, 0, 0, 0, variable, 0), kOMDone);
    return axis;
  }

  static double Pixel(ObjectID axis, float level) {
    AxisMappingMessage m{};
    m.header.target = axis;
    m.header.code = kAxisGetMapping;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return double(m.function(m.context, level, nullptr)) / 65536.0;
  }

  static SInt16 UnitWidth(ObjectID axis) {
    AxisPairMessage m{};
    m.header.target = axis;
    m.header.code = kAxisGetUnitWidth;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.first;
  }

  static void Draw(ObjectID axis) {
    OMMessage m{};
    m.target = axis;
    m.code = kItemDraw;
    EXPECT_EQ(OMSendMessage(&m), kOMDone);
  }
};

TEST_F(LevelAxes, LevelsFillTheWholeAxis) {
  const ObjectID variable = TextColumn({"d", "b", "a", "c", "b"});
  struct Case {
    SInt32 kind;
    double level1, level4, zero;
    SInt16 width;
  } cases[] = {
      {1, 90, 390, 40, 100},  /* 100 apart, no margin; 0 maps like 0.5 */
      {5, 120, 360, 80, 80},  /* a free slot at each end */
  };
  for (const Case& c : cases) {
    ObjectID axis = LevelAxis(variable, c.kind);
    EXPECT_EQ(Data(axis).level.levVariable, variable);
    EXPECT_DOUBLE_EQ(Pixel(axis, 1), c.level1) << c.kind;
    EXPECT_DOUBLE_EQ(Pixel(axis, 4), c.level4) << c.kind;
    EXPECT_DOUBLE_EQ(Pixel(axis, 0), c.zero) << c.kind;
    EXPECT_DOUBLE_EQ(Pixel(axis, NAN), c.zero) << c.kind;
    EXPECT_EQ(UnitWidth(axis), c.width);
    SInt16 first = 0, second = 0;
    AxisGetPixelRange(axis, &first, &second);
    EXPECT_EQ(first, 40);
    EXPECT_EQ(second, 440);
    OMDisposeObject(&axis);
  }
}

TEST_F(LevelAxes, AVariableWithoutLevelsLaysOutNothingAndDrawsTheLineOnly) {
  for (ObjectID variable : {ObjectID(0), TextColumn({})}) {
    ObjectID axis = LevelAxis(variable);
    EXPECT_EQ(Data(axis).axis.axPixelScale, 0.0);
    EXPECT_TRUE(std::isfinite(Data(axis).axis.axPixelOffset));
    Draw(axis);
    EXPECT_TRUE(Ink(200, 300)) << "the line";
    for (int v = 301; v < 330; ++v) EXPECT_FALSE(Ink(200, v)) << v;
    OMDisposeObject(&axis);
  }
}

TEST_F(LevelAxes, TicksStandAtTheLevelsAndCrowdedLabelsTurnUnlessTheUserSetTheAngle) {
  ObjectID axis = LevelAxis(TextColumn({"a", "b", "c", "d"}));
  Data(axis).nominal.nomTickAttributes.length = 6;
  Draw(axis);
  for (int h : {90, 190, 290, 390}) EXPECT_TRUE(Ink(h, 304)) << h;
  for (int h : {140, 240, 340}) EXPECT_FALSE(Ink(h, 304)) << h;
  EXPECT_EQ(Data(axis).axis.axValueStyle.angle, 0);
  OMDisposeObject(&axis);

  const ObjectID wide = TextColumn({"a rather long first level name", "a rather long second level name",
                                    "a rather long third level name", "a rather long fourth level name"});
  axis = LevelAxis(wide);
  EXPECT_EQ(Data(axis).axis.axValueStyle.angle, 90);
  OMDisposeObject(&axis);

  axis = NewAxis(kTLevelAxisClass, Point{300, 40}, Point{300, 440}, 1);
  Data(axis).axis.axAngleChanged = 1;
  ASSERT_EQ(AxisFitRange(axis, 0, 0, 0, 0, 0, 0, wide, 0), kOMDone);
  EXPECT_EQ(Data(axis).axis.axValueStyle.angle, 0);
  OMDisposeObject(&axis);
}

/* An axis of thousands of levels (a control chart's observations) keeps
   its ticks only where they stand apart (at the thinned labels), not as a
   solid bar; with a few pixels a level every tick stays. */
TEST_F(LevelAxes, ThousandsOfLevelsThinTheirTicks) {
  struct Case {
    int levels;
    int leastTickPixels, mostTickPixels;
  } cases[] = {
      {2000, 3, 60},    /* 0.2 pixels a level: ticks only at the labels */
      {100, 90, 200},   /* 4 pixels a level: every tick */
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (int i = 1; i <= c.levels; ++i) names.push_back(std::to_string(100000 + i));
    ObjectID axis = LevelAxis(TextColumn(names));
    Data(axis).nominal.nomTickAttributes.length = 6;
    Draw(axis);
    int tickPixels = 0;
    for (int h = 40; h < 440; ++h) tickPixels += Ink(h, 304) ? 1 : 0;
    EXPECT_LE(tickPixels, c.mostTickPixels) << c.levels;
    EXPECT_GE(tickPixels, c.leastTickPixels) << c.levels;
    OMDisposeObject(&axis);
  }
}

TEST_F(LevelAxes, StoredBlockKeepsTheVariable) {
  const ObjectID variable = TextColumn({"x", "y"});
  ObjectID axis = LevelAxis(variable);
  const std::string stored = Stored(axis);
  ASSERT_GE(stored.size(), kLevelAxisBlockSize + kNominalAxisBlockSize);
  const std::string own = stored.substr(stored.size() - kLevelAxisBlockSize);
  EXPECT_EQ(nble::GetU32(reinterpret_cast<const UInt8*>(own.data()) + 8), variable);

  struct Case {
    UInt32 stored;
    ObjectID expected;
    OMStatus status;
    UInt32 tag;
  } cases[] = {{variable, variable, kOMDone, kAxisBlockTag},
               {0, 0, kOMDone, kAxisBlockTag},
               {variable, 0, kOMWrongRecordVersion, 0x00020001}};
  for (const Case& c : cases) {
    std::string bytes = stored;
    UInt8* b = reinterpret_cast<UInt8*>(bytes.data()) + bytes.size() - kLevelAxisBlockSize;
    nble::PutU32(b, c.tag);
    nble::PutU32(b + 8, c.stored);
    ObjectID copy = OMNewObject(kTLevelAxisClass, document_);
    EXPECT_EQ(Read(copy, bytes), c.status);
    EXPECT_EQ(Data(copy).level.levVariable, c.expected);
    OMDisposeObject(&copy);
  }
  ObjectID fresh = nbfuzz::NewObjectId();
  ObjectID stream = nbfuzz::InputStream(reinterpret_cast<const UInt8*>(stored.data()), stored.size());
  nbfuzz::Rewind(stream);
  UnflattenMessage u{};
  u.stream = stream;
  /* The readers make the record themselves when given none. */
  ASSERT_EQ(OMUnFlatten(kTLevelAxisClass, fresh, &u), kOMDone);
  EXPECT_GE(GetHandleSize(OMGetObjectData(fresh)), Size(sizeof(LevelAxisData)));
  OMDisposeObject(&fresh);
  OMDisposeObject(&stream);
  OMDisposeObject(&axis);
}

}  // namespace
}  // namespace graphtest
