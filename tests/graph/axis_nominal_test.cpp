/*
** The nominal axis: the spacing of levels from a simple and from a
** multi-dimensional source, column widths and the columns' interval, the
** ticks drawn at the levels, validation, and the stored block with its
** level counts (exactly as many as the count says, a damaged count
** refused).
*/
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "category_axes_fixture.h"
#include "finger.h"
#include "platform/fixmath/fixmath.h"
#include "plots.h"
#include "variables.h"
#include "platform/little_endian.h"
#include "result_variables.h"
#include "support/pascal_text.h"

namespace graphtest {
namespace {

// Checks how an axis turns an analysis result into levels and places them along its line. A test
// puts variables into the fixture's shared output, creates an axis and sends it a source block;
// the axis then derives its level counts, one per dimension. Positions, widths, extents and
// drawing are asked for by message and compared with numbers worked out from an axis usually 400
// pixels long. The output has to be filled before the source is sent. The storage tests write an
// axis to bytes, alter them and read them into a new object.
class CategoryAxes : public CategoryAxisTest {
 protected:
  /* Gives the axis the fixture's output as its source (1427). */
  static OMStatus TakeSource(ObjectID axis, const DisplaySourceRecord& block, ObjectID plot) {
    AxisSettingsMessage m{};
    m.header.target = axis;
    m.header.code = kAxisTakeSettings;
    // Copies as many bytes as the message's settings field holds, so that field must not be larger
    // than the source record.
    std::memcpy(m.settings, &block, sizeof m.settings);
    m.source = plot;
    return OMSendMessage(&m.header);
  }

  static NominalAxisData& Data(ObjectID axis) { return *reinterpret_cast<NominalAxisData*>(*OMGetObjectData(axis)); }

  // Asks the axis for its mapping function and context, then calls the function directly. The key
  // holds one level number per dimension, counted from 1, and travels in a handle as 16-bit
  // integers; the plain value argument is 0.
  static double Position(ObjectID axis, const std::vector<SInt16>& key) {
    AxisMappingMessage m{};
    m.header.target = axis;
    m.header.code = kAxisGetMapping;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    Handle h = NewHandle(Size(key.size() * 2));
    std::memcpy(*h, key.data(), key.size() * 2);
    const Fixed pixel = m.function(m.context, 0, reinterpret_cast<SInt16* const*>(h));
    DisposeHandle(h);
    // Fixed carries 16 fraction bits, so half pixels survive: 7176192 / 65536 is 109.5.
    return double(pixel) / 65536.0;
  }

  // Serves both queries that answer with two shorts; for the unit width the callers use only the
  // first.
  static std::pair<SInt16, SInt16> Pair(ObjectID axis, SInt32 code) {
    AxisPairMessage m{};
    m.header.target = axis;
    m.header.code = code;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return {m.first, m.second};
  }

  /* A simple source: four values (5003) named by four texts (5005). */
  ObjectID SimpleAxis(Point start, Point end, SInt32 tickKind = 1) {
    Seen().output = {{5003, 1, Column(kDoubleType, {3, 1, 4, 1}), 1},
                     {5005, 1, TextColumn({"alpha", "beta", "gamma", "delta"}), 1}};
    ObjectID axis = NewAxis(kTNominalAxisClass, start, end, 1);
    // Set before the source is sent, so any layout done on taking it already sees the tick kind,
    // which changes the spacing.
    Data(axis).nominal.nomTickAttributes.placement = tickKind;
    EXPECT_EQ(TakeSource(axis, Block(5003, 1, kGatherRows, 0), frame_), kOMDone);
    return axis;
  }

  /* Cells of a 3 x 2 result: three levels of dimension 1 within each of
     two groups of dimension 2. */
  ObjectID GridAxis(Point start, Point end) {
    Str255 name;
    nbtest::SetPascal(name, "cells");
    ObjectID grid = Keep(Create2DAGVariable(kDoubleType, 3, 2, 0, name, 1, 0));
    // Only the two groups of dimension 2 get names here; the cells of dimension 1 have none.
    Seen().output = {{5003, 1, grid, 1}, {5005, 1, TextColumn({"left", "right"}), 1}};
    ObjectID axis = NewAxis(kTNominalAxisClass, start, end, 1);
    EXPECT_EQ(TakeSource(axis, Block(5003, 1, kGatherCells, 0), frame_), kOMDone);
    return axis;
  }

  static std::string OwnBlock(const std::string& stored, SInt16 dims) {
    // The axis's own block stands last in the stored bytes: a fixed part followed by two bytes for
    // each dimension count. Too short an input gives an empty string, since the subtraction would
    // otherwise wrap around and substr would throw.
    const size_t size = kNominalAxisBlockSize + 2 * size_t(dims);
    return stored.size() < size ? std::string() : stored.substr(stored.size() - size);
  }

};

TEST_F(CategoryAxes, LevelsOfASimpleSourceSitInsideAMarginAndSeparatorsLeaveAFreeSlot) {
  const Point left{300, 40}, right{300, 440};
  // Kind 1 spreads the levels over 0.87 of 400 pixels: 348 / 4 = 87 apart, a margin of (400 - 348)
  // / 2 = 26, and the first level at 26 + 43.5 = 69.5. Kind 5 divides by one more than the level
  // count: 400 / 5 = 80, which puts the levels at 80, 160, 240 and 320.
  struct Case {
    SInt32 kind;
    bool vertical;
    double first, last;
  } cases[] = {
      {1, false, 40 + 69.5, 40 + 330.5},  /* margin 26, 87 apart */
      {5, false, 40 + 80.0, 40 + 320.0},  /* a free slot at each end */
      {1, true, 440 - 69.5, 440 - 330.5}, /* upward */
  };
  for (const Case& c : cases) {
    // The vertical axis starts at its lower end, v 440, so positions are subtracted from the start
    // instead of added.
    ObjectID axis = c.vertical ? SimpleAxis(Point{440, 40}, Point{40, 40}, c.kind) : SimpleAxis(left, right, c.kind);
    EXPECT_EQ(Data(axis).nominal.nomNumDimensions, 1);
    // The source values are 3, 1, 4, 1. The repeated 1 still counts, since a level is a row and
    // not a distinct value.
    EXPECT_EQ(reinterpret_cast<SInt16*>(*Data(axis).nominal.nomDimSet)[0], 4);
    EXPECT_DOUBLE_EQ(Position(axis, {1}), c.first) << c.kind;
    EXPECT_DOUBLE_EQ(Position(axis, {4}), c.last) << c.kind;
    OMDisposeObject(&axis);
  }
}

TEST_F(CategoryAxes, CellsOfTwoDimensionsNestInsideTheirGroups) {
  ObjectID axis = GridAxis(Point{300, 40}, Point{300, 440});
  const NominalAxisRecord& n = Data(axis).nominal;
  ASSERT_EQ(n.nomNumDimensions, 2);
  EXPECT_EQ(reinterpret_cast<SInt16*>(*n.nomDimSet)[0], 3);
  EXPECT_EQ(reinterpret_cast<SInt16*>(*n.nomDimSet)[1], 2);
  EXPECT_FLOAT_EQ(n.nomColumnWidthFraction, 1.0f) << "dimension 1 has several levels";
  /* Two groups of 200 pixels; three cells 200 x 0.87 / 3 = 58 apart. */
  struct Case {
    // A level of -1 leaves dimension 1 open and gives the centre of the group. Group 1 covers 40
    // to 240; its cells begin after a margin of 13, so cell 1 is centred at 40 + 13 + 29 = 82 and
    // the next ones at 140 and 198.
    std::vector<SInt16> key;
    double at;
  } cases[] = {{{-1, 1}, 140}, {{-1, 2}, 340}, {{1, 1}, 82}, {{2, 1}, 140}, {{3, 1}, 198}, {{3, 2}, 398}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Position(axis, c.key), c.at) << c.key[0] << "," << c.key[1];
  EXPECT_EQ(Pair(axis, kAxisGetUnitWidth).first, 58);
  /* From cell (1, 1) to cell (3, 2), widened by half a column each side. */
  EXPECT_EQ(Pair(axis, kAxisGetPixelRange), std::make_pair(SInt16(82 - 29), SInt16(398 + 29)));
  SInt16 count = 0;
  Handle counts = nullptr;
  EXPECT_EQ(AxisGetDimensions(axis, &count, &counts), kOMDone);
  EXPECT_EQ(count, 2);
  // The handle returned is the axis's own, not a copy, so the caller must not dispose of it.
  EXPECT_EQ(counts, n.nomDimSet);
  OMDisposeObject(&axis);
}

TEST_F(CategoryAxes, ColumnWidthOfASimpleSourceIsItsShareOfTheLevelDistance) {
  ObjectID axis = SimpleAxis(Point{300, 40}, Point{300, 440});
  /* Levels 1 and 2 at 109.5 and 196.5 round to 110 and 197: 87 x 0.87. */
  EXPECT_EQ(Pair(axis, kAxisGetUnitWidth).first, 76);
  // The column width 76 is 75.69 rounded. Half of it, 38, is added outside the rounded first and
  // last levels, 110 and 371.
  EXPECT_EQ(Pair(axis, kAxisGetPixelRange), std::make_pair(SInt16(110 - 38), SInt16(371 + 38)));
  /* A single cell takes its share of the whole axis. */
  reinterpret_cast<SInt16*>(*Data(axis).nominal.nomDimSet)[0] = 1;
  // With the count changed in place to 1, the axis answers anew without taking its source again:
  // 400 x 0.87 = 348, centred at 240.
  EXPECT_EQ(Pair(axis, kAxisGetUnitWidth).first, 348);
  EXPECT_EQ(Pair(axis, kAxisGetPixelRange), std::make_pair(SInt16(240 - 174), SInt16(240 + 174)));
  OMDisposeObject(&axis);
}

TEST_F(CategoryAxes, TicksStandAtTheLevelsAndSeparatorsBetweenThem) {
  for (SInt32 kind : {1, 5}) {
    const Rect all{0, 0, 480, 480};
    // Clears what the previous kind drew, whose ticks would otherwise show up as unexpected ink.
    EraseRect(&all);
    ObjectID axis = SimpleAxis(Point{300, 40}, Point{300, 440}, kind);
    Data(axis).nominal.nomTickAttributes.length = 6;
    OMMessage draw{};
    draw.target = axis;
    draw.code = kItemDraw;
    ASSERT_EQ(OMSendMessage(&draw), kOMDone);
    // Row 304 lies four pixels below the axis line at 300, within the tick length of 6, so the
    // line itself is not counted.
    auto ink = [&](int h) { return Ink(h, 304); };
    /* Kind 1 at 110, 197, 284, 371; kind 5 between 120 ... 360, 80 apart. */
    const std::vector<int> ticks = kind == 1 ? std::vector<int>{110, 197, 284, 371}
                                             : std::vector<int>{80, 160, 240, 320, 400};
    // Separators stand half a slot from the levels: with levels at 120, 200, 280 and 360 they fall
    // at 80, 160, 240, 320 and 400, one more than there are levels.
    for (int h : ticks) EXPECT_TRUE(ink(h)) << "kind " << kind << " at " << h;
    for (int h = 41; h < 440; ++h) {
      bool expected = false;
      // Allows a pixel on either side of a tick, for its width and for rounding.
      for (int t : ticks) expected = expected || std::abs(h - t) <= 1;
      if (!expected) {
        EXPECT_FALSE(ink(h)) << "kind " << kind << " at " << h;
      }
    }
    OMDisposeObject(&axis);
  }
}

TEST_F(CategoryAxes, ValidationChecksEachFieldInItsRange) {
  ObjectID axis = SimpleAxis(Point{300, 40}, Point{300, 440});
  // Most rows change one field to a value beyond its range, some just past the limit: a fill of
  // 1.0 passes and 1.01 does not. NaN has its own row because it compares false with any limit.
  struct Case {
    const char* what;
    void (*change)(NominalAxisRecord&);
    UInt8 valid;
  } cases[] = {
      {"defaults", [](NominalAxisRecord&) {}, 1},
      {"fill 1.0", [](NominalAxisRecord& n) { n.nomFillFraction = 1.0f; }, 1},
      {"fill 1.01", [](NominalAxisRecord& n) { n.nomFillFraction = 1.01f; }, 0},
      {"fill NaN", [](NominalAxisRecord& n) { n.nomFillFraction = NAN; }, 0},
      {"column width -0.1", [](NominalAxisRecord& n) { n.nomColumnWidthFraction = -0.1f; }, 0},
      {"tick kind 6", [](NominalAxisRecord& n) { n.nomTickAttributes.placement = 6; }, 0},
      {"tick length 72", [](NominalAxisRecord& n) { n.nomTickAttributes.length = 72; }, 0},
      {"stagger 0", [](NominalAxisRecord& n) { n.nomStagger = 0; }, 0},
      {"every 20", [](NominalAxisRecord& n) { n.nomShowEvery = 20; }, 0},
      {"order 3", [](NominalAxisRecord& n) { n.nomOrder = 3; }, 0},
      {"grid 2", [](NominalAxisRecord& n) { n.nomGridPlacement = 2; }, 1},
      {"dimensions 21", [](NominalAxisRecord& n) { n.nomNumDimensions = 21; }, 0},
  };
  const NominalAxisRecord kept = Data(axis).nominal;
  for (const Case& c : cases) {
    // Starts from the kept record again, so a refusal can come only from the field this row
    // changes.
    Data(axis).nominal = kept;
    c.change(Data(axis).nominal);
    OMValidateMessage v{};
    v.header.target = axis;
    v.header.code = kOMValidate;
    // The answer starts as valid and the axis has to clear it, so the refused rows also show that
    // the check ran.
    v.valid = 1;
    EXPECT_EQ(OMSendMessage(&v.header), kOMDone);
    EXPECT_EQ(v.valid, c.valid) << c.what;
  }
  // The last row left a count of 21 beside a handle made for one dimension; the true record goes
  // back before the axis is disposed of.
  Data(axis).nominal = kept;
  OMDisposeObject(&axis);
}

TEST_F(CategoryAxes, StoredBlockReadsBackWithItsCounts) {
  ObjectID axis = GridAxis(Point{300, 40}, Point{300, 440});
  Data(axis).nominal.nomStagger = 2;
  const std::string stored = Stored(axis);
  const std::string own = OwnBlock(stored, 2);
  ASSERT_FALSE(own.empty());
  // Offsets are within the axis's own block: the stagger at 30, the number of dimensions at 64,
  // the display's id at 70, and the counts from 98 on, two bytes apart.
  const auto* b = reinterpret_cast<const UInt8*>(own.data());
  EXPECT_EQ(nble::GetU32(b), kAxisBlockTag);
  EXPECT_EQ(nble::GetI16(b + 30), 2);
  EXPECT_EQ(nble::GetI16(b + 64), 2);
  EXPECT_EQ(nble::GetU32(b + 70), output_) << "the display's stored id";
  EXPECT_EQ(nble::GetI16(b + 98), 3);
  EXPECT_EQ(nble::GetI16(b + 100), 2);

  ObjectID copy = OMNewObject(kTNominalAxisClass, document_);
  // Reads into a newly made axis that never took a source, so what is checked below can come only
  // from the stored bytes.
  ASSERT_EQ(Read(copy, stored), kOMDone);
  const NominalAxisRecord& n = Data(copy).nominal;
  EXPECT_EQ(n.nomStagger, 2);
  EXPECT_EQ(n.nomSourceInfo.analysisDisplay, output_);
  EXPECT_EQ(n.nomSourceInfo.analysis, analysis_);
  EXPECT_EQ(n.nomMainPlot, frame_);
  ASSERT_EQ(n.nomNumDimensions, 2);
  // Two dimensions of two bytes; the handle must be exactly as long as the count says.
  ASSERT_EQ(GetHandleSize(n.nomDimSet), 4);
  EXPECT_EQ(reinterpret_cast<SInt16*>(*n.nomDimSet)[1], 2);
  OMDisposeObject(&copy);
  OMDisposeObject(&axis);
}

TEST_F(CategoryAxes, CountsWrittenAlwaysMatchTheCountAndDamagedCountsAreRefused) {
  ObjectID axis = SimpleAxis(Point{300, 40}, Point{300, 440});
  const size_t withOne = Stored(axis).size();
  /* The handle gone while the count says 3: three zero entries. */
  DisposeHandle(Data(axis).nominal.nomDimSet);
  // The pointer is cleared with the handle, so neither the writer nor the later disposal touches
  // the freed block.
  Data(axis).nominal.nomDimSet = nullptr;
  Data(axis).nominal.nomNumDimensions = 3;
  const std::string stored = Stored(axis);
  // Three counts instead of one add two entries of two bytes, hence 4.
  ASSERT_EQ(stored.size(), withOne + 4);
  const std::string own = OwnBlock(stored, 3);
  EXPECT_EQ(nble::GetI16(reinterpret_cast<const UInt8*>(own.data()) + 64), 3);
  EXPECT_EQ(own.substr(98), std::string(6, '\0'));

  // Where the dimension count lies in the whole stored stream, ahead of which stand the bytes of
  // the other blocks.
  const size_t at = stored.size() - own.size() + 64;
  struct Case {
    SInt16 count;
    OMStatus status;
  } cases[] = {{21, kOMWrongRecordVersion}, {-1, kOMWrongRecordVersion}, {0, kOMDone}, {3, kOMDone}};
  for (const Case& c : cases) {
    // For a count of 0 the six bytes of counts are cut off, so the stream ends where the count
    // says it does. The other rows keep them.
    std::string bytes = c.count == 0 ? stored.substr(0, stored.size() - 6) : stored;
    nble::PutI16(reinterpret_cast<UInt8*>(bytes.data()) + at, c.count);
    ObjectID copy = OMNewObject(kTNominalAxisClass, document_);
    EXPECT_EQ(Read(copy, bytes), c.status) << c.count;
    const NominalAxisRecord& n = Data(copy).nominal;
    if (c.status == kOMDone) {
      EXPECT_EQ(n.nomNumDimensions, c.count);
      // A count of 0 still gives a handle, of size 0; a null one is the mark of a refused block.
      ASSERT_NE(n.nomDimSet, nullptr);
      EXPECT_EQ(GetHandleSize(n.nomDimSet), Size(2 * c.count));
    } else {
      // A refused count must leave no trace in the record: a number of dimensions without a handle
      // to match would mislead later readers.
      EXPECT_EQ(n.nomNumDimensions, 0);
      EXPECT_EQ(n.nomDimSet, nullptr);
    }
    OMDisposeObject(&copy);
  }
  std::string wrong = stored;
  // Alters only the tag at the start of the own block. The counts remain good, so the refusal
  // comes from the version.
  nble::PutU32(reinterpret_cast<UInt8*>(wrong.data()) + (stored.size() - own.size()), 0x00010002);
  ObjectID copy = OMNewObject(kTNominalAxisClass, document_);
  EXPECT_EQ(Read(copy, wrong), kOMWrongRecordVersion);
  OMDisposeObject(&copy);
  OMDisposeObject(&axis);
}

TEST_F(CategoryAxes, CrowdedLabelsTurnUnlessStaggeredOrSetByTheUser) {
  // Only the first row turns the labels. Staggering keeps them level, and so does an angle the
  // user has set, even though the names are as crowded.
  struct Case {
    SInt16 stagger;
    UInt8 userAngle;
    SInt16 angle;
  } cases[] = {{1, 0, 270}, {2, 0, 0}, {1, 1, 0}};
  for (const Case& c : cases) {
    Seen().output = {{5003, 1, Column(kDoubleType, {1, 2, 3, 4}), 1},
                     {5005, 1, TextColumn({"a very long first level name", "a very long second level name",
                                           "a very long third level name", "a very long fourth level name"}),
                      1}};
    ObjectID axis = NewAxis(kTNominalAxisClass, Point{300, 40}, Point{300, 440}, 1);
    // Both settings must be in place before the source is sent, since the angle is decided while
    // the axis takes it.
    Data(axis).nominal.nomStagger = c.stagger;
    Data(axis).axis.axAngleChanged = c.userAngle;
    ASSERT_EQ(TakeSource(axis, Block(5003, 1, kGatherRows, 0), frame_), kOMDone);
    EXPECT_EQ(Data(axis).axis.axValueStyle.angle, c.angle) << c.stagger << " " << int(c.userAngle);
    OMDisposeObject(&axis);
  }
}

/* Crowded labels stand across the axis, so its extent takes the widest
   of all names, wherever it lies: a long name among hundreds of short ones
   deepens the extent by the difference of their widths. */
TEST_F(CategoryAxes, TurnedLabelsWidenTheExtentByTheWidestNameAnywhere) {
  // Builds an axis of 400 levels and returns the lower edge of its margins. Levels are 348 / 400 =
  // 0.87 pixels apart, so even names of one digit are crowded and turn.
  auto bottom = [&](const std::string& middle) {
    std::vector<double> values;
    std::vector<std::string> names;
    for (int i = 1; i <= 400; ++i) {
      values.push_back(i);
      // Level 200 is neither first nor last, so measuring only the names at the ends would miss
      // the long one.
      names.push_back(i == 200 ? middle : std::to_string(i));
    }
    Seen().output = {{5003, 1, Column(kDoubleType, values), 1}, {5005, 1, TextColumn(names), 1}};
    ObjectID axis = NewAxis(kTNominalAxisClass, Point{300, 40}, Point{300, 440}, 1);
    EXPECT_EQ(TakeSource(axis, Block(5003, 1, kGatherRows, 0), frame_), kOMDone);
    // The comparison rests on this angle: only labels standing across the axis turn their width
    // into depth.
    EXPECT_EQ(Data(axis).axis.axValueStyle.angle, 270);
    AxisRectMessage m{};
    m.header.target = axis;
    m.header.code = kAxisGetMargins;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    OMDisposeObject(&axis);
    return int(m.rect.bottom);
  };
  // The plain run uses the name level 200 would have anyway, so the two axes differ in a single
  // label.
  const int plain = bottom("200"), deep = bottom("a much longer name than all the others");
  EXPECT_GT(deep - plain, 100);
}

/* A one-dimensional variable of four cells: 2, missing, 6, 8. */
OMStatus FourCells(OMMessage* m) {
  // The bounds are static because the shape message hands out pointers to them, which are read
  // after this function has returned.
  static const SInt32 upper[1] = {4};
  static const SInt32 lower[1] = {1};
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate:
    case kVarPrep:
    case kVarUnprep: return kOMDone;
    case kVarGetShapeByAddress: {
      auto& a = OMArgs<VariableShapeAddressMessage>(m);
      a.dimensionCount = 1;
      a.upper = upper;
      a.lower = lower;
      return kOMDone;
    }
    case kVarGetValueAt: {
      auto& a = OMArgs<VariableValueAtMessage>(m);
      // Cells are numbered from 1 to 4 in a single dimension; any other index is turned down
      // before it can reach the table.
      if (a.indexCount != 1 || a.indexes[0] < 1 || a.indexes[0] > 4) return kOMNotHandled;
      ClearFinger(a.value);
      a.value->type = kDoubleType;
      const double values[4] = {2, NAN, 6, 8};
      std::memcpy(a.value->value, &values[a.indexes[0] - 1], sizeof(double));
      // The NaN cell is marked missing after its bytes are written, so the reader sees a missing
      // value and not just an odd number.
      if (std::isnan(values[a.indexes[0] - 1])) ReturnMissing(a.value);
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

TEST_F(CategoryAxes, AReferenceLineCrossesEachLevelsBandAtItsValue) {
  Seen().frameBounds = Rect{40, 40, 300, 440};
  ObjectID axis = SimpleAxis(Point{300, 40}, Point{300, 440});
  ObjectID values = NewAxis(kTRealAxisClass, Point{300, 40}, Point{40, 40}, 0);
  AxisRangeMessage fit{};
  fit.header.target = values;
  fit.header.code = kAxisFitRange;
  fit.lower = fit.dataMin = 0;
  fit.upper = fit.dataMax = 10;
  // Both bounds are locked, so the fit has to keep 0..10 instead of choosing rounder limits.
  fit.lowerLocked = fit.upperLocked = 1;
  ASSERT_EQ(OMSendMessage(&fit.header), kOMDone);
  ObjectID cells = OMNewObject(AddClass(FourCells, kTObjectClass, "FourCells", 'T4Cl'), document_);
  // Asks the value axis where a value lies, so the checks below follow its own mapping and not a
  // fixed row.
  auto pixelOf = [&](float v) {
    AxisMappingMessage q{};
    q.header.target = values;
    q.header.code = kAxisGetMapping;
    EXPECT_EQ(OMSendMessage(&q.header), kOMDone);
    return int(FixRound(q.function(q.context, v, nullptr)));
  };
  // A Pascal string: the length byte 3, then the three letters.
  unsigned char label[] = "\x03ref";
  AxisCategoryLineMessage m{};
  m.header.target = axis;
  m.header.code = kAxisDrawCategoryLine;
  m.otherAxis = values;
  m.variable = cells;
  m.saturation = 100;
  m.label = label;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  /* Levels 87 apart at 109.5, 196.5, 283.5, 370.5: segments 87 wide. */
  EXPECT_TRUE(Ink(110, pixelOf(2)));
  // Level 1's segment runs from 66 to 153, so column 80 shows that the line spans the band and is
  // not a mark at its centre.
  EXPECT_TRUE(Ink(80, pixelOf(2)));
  EXPECT_FALSE(Ink(197, pixelOf(2)));
  // 4 lies midway between the neighbours 2 and 6, where a line joined across the gap would pass.
  EXPECT_FALSE(Ink(197, pixelOf(4))) << "a missing value draws nothing";
  EXPECT_TRUE(Ink(284, pixelOf(6)));
  EXPECT_TRUE(Ink(371, pixelOf(8)));
  // The segment for 6 ends at 327, so level 4 carries ink at 8 only.
  EXPECT_FALSE(Ink(371, pixelOf(6)));
  EXPECT_GT(m.textBox.left, 440) << "the label stands beyond the axis's end";

  /* A variable of another shape is refused and draws nothing. */
  reinterpret_cast<SInt16*>(*Data(axis).nominal.nomDimSet)[0] = 3;
  // The same message is sent again; only the axis's level count is now 3, while the variable still
  // reports four cells.
  EXPECT_EQ(OMSendMessage(&m.header), kOMNotHandled);
  OMDisposeObject(&cells);
  OMDisposeObject(&values);
  OMDisposeObject(&axis);
}

}  // namespace
}  // namespace graphtest
