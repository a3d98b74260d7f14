/*
** Cell plots: the value bounds with error terms and references, the axes
** they ask for, the abstract classes, the stored blocks, the change
** reaction, and the drawing of bars, needles, lines and points read back
** from the port's pixels at the places the plot's own axes give.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graph_test_plot.h"
#include "om_changes.h"
#include "plot_cell_fixture.h"
#include "result_variables.h"
#include "platform/resources/resource_manager.h"
#include "support/pascal_text.h"
#include "support/test_paths.h"

namespace plottest {
namespace {

/* ---- Bounds ---- */

TEST_F(CellPlotTest, BoundsWidenByErrorTermsAndReachTheReference) {
  // The ranges follow from value and term. A constant of 1.5 on 2 and 5 gives 2 - 1.5 = 0.5 and 5
  // + 1.5 = 6.5. With two variables the first lowers and the second raises: 2 - 1 = 1 and 5 + 4 =
  // 9. For bars and needles the reference joins the range before the term widens it, so a needle
  // from 6 to 3 with a term of 1 covers 2..7.
  struct Case {
    const char* what;
    ClassID cls;
    std::vector<double> values;
    std::vector<std::vector<double>> errors;
    double constant;     /* NaN: none */
    double reference;    /* NaN: no "plRefLn" */
    // A cell with a missing entry falls back to the plot's reference: 8 with its own 5 and 1 with
    // the plot's -1 together span -1..8.
    std::vector<double> references;  /* the reference variable; empty none */
    float lower, upper;
  } cases[] = {
      {"constant 1.5", kTCellPointPlotClass, {2, 5}, {}, 1.5, kMissing, {}, 0.5f, 6.5f},
      {"one error variable", kTCellPointPlotClass, {2, 5}, {{1, 3}}, kMissing, kMissing, {}, 1, 8},
      {"two: lower by the first, upper by the second", kTCellLinePlotClass, {2, 5}, {{1, 3}, {2, 4}}, kMissing,
       kMissing, {}, 1, 9},
      {"a term that is not finite leaves its side", kTCellPointPlotClass, {2, 5}, {{kMissing, 3}}, kMissing,
       kMissing, {}, 2, 8},
      {"missing and infinite cells take no part", kTCellPointPlotClass, {kMissing, 4, INFINITY, 6}, {}, kMissing,
       kMissing, {}, 4, 6},
      {"the constant wins over three variables", kTCellPointPlotClass, {2, 5}, {{1, 1}, {1, 1}, {1, 1}}, 1,
       kMissing, {}, 1, 6},
      {"bars from 10 to 12 and 14", kTCellBarPlotClass, {12, 14}, {}, kMissing, 10, {}, 10, 14},
      {"bars up and down from 0", kTCellBarPlotClass, {3, -2}, {}, kMissing, kMissing, {}, -2, 3},
      {"a needle's error widens beyond its reference", kTCellNeedlePlotClass, {3}, {{1}}, kMissing, 6, {}, 2, 7},
      {"a cell's own reference, else the plot's", kTCellNeedlePlotClass, {8, 1}, {}, kMissing, -1, {5, kMissing},
       -1, 8},
      {"the point plot has no reference", kTCellPointPlotClass, {12, 14}, {}, kMissing, 10, {}, 12, 14},
  };
  for (const Case& k : cases) {
    // The output comes first because NewCellPlot gives it to the plot as its source and lays out
    // the graph. The parameters follow, since they belong to the new plot, and both must be in
    // place before YBounds recomputes.
    Show(k.values, k.errors, k.references);
    const ObjectID plot = NewCellPlot(k.cls);
    // NaN in the table means that the key is not written at all, so the plot's behaviour without
    // the parameter is what gets tested.
    if (!std::isnan(k.constant)) SetDouble(plot, "constantErrorTerm", k.constant);
    if (!std::isnan(k.reference)) SetDouble(plot, "plRefLn", k.reference);
    const PlotAxisBounds y = YBounds(plot);
    EXPECT_FLOAT_EQ(y.lower, k.lower) << k.what;
    EXPECT_FLOAT_EQ(y.upper, k.upper) << k.what;
    // A lower bound above the upper one is the reset state. The cells contribute values to the y
    // bounds only, so the x bounds must still be in that state after the recompute.
    EXPECT_GT(Data(plot).plot.xBounds.lower, Data(plot).plot.xBounds.upper) << k.what << ": x stays reset";
  }
}

TEST_F(CellPlotTest, WithoutAnyFiniteCellOrWithThreeErrorVariablesTheBoundsStayReset) {
  // Missing cells are skipped, so nothing narrows the reset bounds and lower stays above upper.
  Show({kMissing, kMissing});
  ObjectID plot = NewCellPlot(kTCellPointPlotClass);
  EXPECT_GT(YBounds(plot).lower, YBounds(plot).upper);
  // Three error variables without a constant make even the finite cells 2 and 5 drop out. With a
  // constant term the same three variables are ignored and the bounds are computed, as a case in
  // the table above shows.
  Show({2, 5}, {{1, 1}, {1, 1}, {1, 1}});
  plot = NewCellPlot(kTCellPointPlotClass);
  const PlotAxisBounds y = YBounds(plot);
  EXPECT_EQ(y.lower, kPlotBoundsResetLower);
  EXPECT_EQ(y.upper, kPlotBoundsResetUpper);
}

TEST_F(CellPlotTest, AxisLocksApplyAfterTheCells) {
  Show({2, 5});
  const ObjectID plot = NewCellPlot(kTCellPointPlotClass);
  // The lock is switched on but only the upper bound gets a value, so the lower end must still
  // come from the cells. The expected range is 2..100, with the lock flag set on the upper side
  // alone.
  ASSERT_EQ(PlotParamAddBoolean(Parameters(plot), nbtest::PStr("yAxisLocked").bytes, 1, true), noErr);
  SetDouble(plot, "yAxisUpperBound", 100);
  const PlotAxisBounds y = YBounds(plot);
  EXPECT_FLOAT_EQ(y.lower, 2);
  EXPECT_FLOAT_EQ(y.upper, 100);
  EXPECT_EQ(y.upperLocked, 1);
  EXPECT_EQ(y.lowerLocked, 0);
}

/* ---- Classes, axes, emptiness ---- */

TEST_F(CellPlotTest, TheAbstractClassesRefuseCreateAndPlotsWithDataAskForCategoryAndRealAxes) {
  // Creation reports refusal by returning 0 instead of an object id.
  for (ClassID abstract : {ClassID(kTCellPlotClass), ClassID(kTCellRefPlotClass)})
    EXPECT_EQ(OMNewObject(abstract, document_), 0u) << abstract;

  Show({1, 2, 3});
  // The same three cells serve every concrete class, since the answers about axes and data must
  // not depend on which of the classes is asked.
  for (ClassID cls : kConcreteClasses) {
    const ObjectID plot = NewCellPlot(cls);
    PlotAxisKindsMessage kinds{};
    kinds.header.target = plot;
    kinds.header.code = kPlotAxisKinds;
    ASSERT_EQ(OMSendMessage(&kinds.header), kOMDone);
    EXPECT_EQ(kinds.kinds[0], 7u) << cls;
    EXPECT_EQ(kinds.kinds[1], UInt32(kAxisKindReal)) << cls;
    EXPECT_EQ(AskByte(plot, kPlotHasNoData), 0) << cls;
  }

  Show({});
  const ObjectID empty = NewCellPlot(kTCellBarPlotClass);
  PlotAxisKindsMessage kinds{};
  kinds.header.target = empty;
  kinds.header.code = kPlotAxisKinds;
  // A marker value put in before sending: if it is still there afterwards, the plot handled the
  // message without writing an axis kind.
  kinds.kinds[0] = 99;
  ASSERT_EQ(OMSendMessage(&kinds.header), kOMDone);
  EXPECT_EQ(kinds.kinds[0], 99u) << "an empty plot asks for no axis";
  EXPECT_EQ(AskByte(empty, kPlotHasNoData), 1);
  EXPECT_GT(YBounds(empty).lower, YBounds(empty).upper);
}

TEST_F(CellPlotTest, BarsMarkTheirCategoryAxisAsABarAxis) {
  Show({1, 2});
  for (ClassID cls : kConcreteClasses) {
    const ObjectID plot = NewCellPlot(cls);
    // The bar mark is read from the axis bounds, so they are recomputed first; entry 0 of the pair
    // is the category axis and entry 1 the value axis.
    OMSendSimpleMsg(plot, kPlotRecomputeBounds);
    PlotAxisBounds pair[2];
    Bounds(plot, pair);
    EXPECT_EQ(pair[0].barAxis, cls == kTCellBarPlotClass ? 1 : 0) << cls;
    EXPECT_EQ(pair[1].barAxis, 0) << cls;
  }
}

TEST_F(CellPlotTest, NamesComeFromTheListWithTheGraphsNumber) {
  // The names are looked up in the program's resource file, so it must be open before the plots
  // are asked and is closed after the last one.
  const SInt16 program = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
  ASSERT_GT(program, 0);
  Show({1});
  struct Case {
    ClassID cls;
    const char* prefix;
  } cases[] = {{kTCellBarPlotClass, "Cell bar plot"},   {kTCellBoxPlotClass, "Cell box plot"},
               {kTCellLinePlotClass, "Cell line plot"}, {kTCellNeedlePlotClass, "Cell needle plot"},
               {kTCellPointPlotClass, "Cell point plot"}};
  for (const Case& k : cases) {
    const ObjectID plot = NewCellPlot(k.cls);
    unsigned char text[256] = {0};
    OMGetNameMessage m{};
    m.header.target = plot;
    m.header.code = kOMGetName;
    m.text = text;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    // The text is taken from the start of the buffer and its length from the low byte of the
    // reply, so no length byte is expected in front of it.
    const std::string name(reinterpret_cast<const char*>(text), m.length & 0xFF);
    // The number is the graph's object id: for a graph with id 12 the bar plot answers "Cell bar
    // plot in graph 12".
    EXPECT_EQ(name, std::string(k.prefix) + " in graph " + std::to_string(graph_));
  }
  CloseResFile(program);
}

/* ---- Stored blocks ---- */

TEST_F(CellPlotTest, EachClassWritesItsBlockAfterTheCellBlockAndReadsItBack) {
  Show({1});
  struct Case {
    ClassID cls;
    std::vector<UInt8> tail;   /* the class's own block */
    // False where the class accepts a foreign tag in its own block; the cell block's tag is
    // checked for all five classes.
    bool tagChecked;
  } cases[] = {
      {kTCellBarPlotClass, {1, 0, 1, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {kTCellBoxPlotClass, {1, 0, 1, 0, 0, 0, 0, 0x3F, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {kTCellLinePlotClass, {1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {kTCellPointPlotClass, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {kTCellNeedlePlotClass, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  // Shared by all the classes and expected directly in front of the class's own block.
  const std::vector<UInt8> cellBlock = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Case& k : cases) {
    const ObjectID plot = NewCellPlot(k.cls);
    std::vector<UInt8> bytes = graphplot::StoredBytes(plot);
    // Guards the subtractions below: the sizes are unsigned, so a record that is too short would
    // give a huge offset instead of a negative one.
    ASSERT_GE(bytes.size(), k.tail.size() + cellBlock.size()) << k.cls;
    // Offsets are counted from the end, because the class's block is the last thing written.
    // Whatever is stored ahead of the cell block may then change in length without disturbing this
    // test.
    const size_t own = bytes.size() - k.tail.size();
    EXPECT_EQ(std::vector<UInt8>(bytes.begin() + long(own), bytes.end()), k.tail) << k.cls;
    EXPECT_EQ(std::vector<UInt8>(bytes.begin() + long(own - cellBlock.size()), bytes.begin() + long(own)), cellBlock)
        << k.cls;

    /* A changed setting reads back into the record. */
    if (k.cls == kTCellLinePlotClass) bytes[own + 4] = 0;
    // Both flags are set to the opposite of their defaults, notches at offset 8 and outliers at
    // offset 9, so a read that left the record alone would be noticed.
    if (k.cls == kTCellBoxPlotClass) {
      bytes[own + 8] = 1;
      bytes[own + 9] = 0;
    }
    ASSERT_EQ(graphplot::ReadBytes(plot, bytes), kOMDone) << k.cls;
    // The handle is fetched after the read and dereferenced at each use, so the checks see the
    // record as it stands then.
    Handle h = OMGetObjectData(plot);
    if (k.cls == kTCellLinePlotClass) {
      EXPECT_EQ(reinterpret_cast<nbcell::CellLineData*>(*h)->joinCells, 0);
    }
    if (k.cls == kTCellBoxPlotClass) {
      EXPECT_EQ(reinterpret_cast<nbcell::CellBoxData*>(*h)->notched, 1);
      EXPECT_EQ(reinterpret_cast<nbcell::CellBoxData*>(*h)->showOutliers, 0);
    }

    /* Another tag: refused, except by the needle, which does not look. */
    bytes[own] = 2;
    EXPECT_EQ(graphplot::ReadBytes(plot, bytes), k.tagChecked ? kOMWrongRecordVersion : kOMDone) << k.cls;
    // The tag is put right again before the next byte is spoilt, so that each refusal has a single
    // cause.
    bytes[own] = 1;
    // The needle refuses this one too: it skips the check of its own tag but not that of the cell
    // block in front.
    bytes[own - cellBlock.size()] = 3;
    EXPECT_EQ(graphplot::ReadBytes(plot, bytes), kOMWrongRecordVersion) << k.cls << ": the cell block's tag";
    /* Cut short inside the class's block. */
    bytes[own - cellBlock.size()] = 1;
    // Both tags are valid again here, so the missing two bytes are the only reason to fail. Any
    // status other than done is accepted.
    bytes.resize(bytes.size() - 2);
    EXPECT_NE(graphplot::ReadBytes(plot, bytes), kOMDone) << k.cls;
  }
}

/* ---- Change reaction ---- */

TEST_F(CellPlotTest, ChangesRefreshWhatTheyAffect) {
  // A row changes either a parameter, named by its key, or an output variable, named by its item
  // type, and lists which of the four refresh flags must be set afterwards. The zeros matter as
  // much as the ones: a reference key rescales a bar plot but must leave a point plot alone.
  struct Case {
    const char* what;
    ClassID cls;
    const char* key;   /* nullptr: a variable change */
    SInt16 itemType;
    UInt8 axes, legend, marks, labels;
  } cases[] = {
      {"title", kTCellPointPlotClass, "TITLE", 0, 0, 0, 0, 1},
      {"legend usage", kTCellLinePlotClass, "LegendUsage", 0, 0, 1, 0, 0},
      {"error proportion, never read, still rescales", kTCellPointPlotClass, "constantErrorProportion", 0, 1, 0, 0,
       0},
      {"reference of a bar plot", kTCellBarPlotClass, "plRefLn", 0, 1, 0, 0, 0},
      {"reference of a point plot", kTCellPointPlotClass, "plRefLn", 0, 0, 0, 0, 0},
      {"a box has no error term", kTCellBoxPlotClass, "constantErrorTerm", 0, 0, 0, 0, 0},
      {"a key not listed", kTCellBarPlotClass, "somethingElse", 0, 0, 0, 0, 0},
      {"line value: labels", kTCellPointPlotClass, "horizontalLineValue", 0, 0, 0, 0, 1},
      {"cell values", kTCellPointPlotClass, nullptr, 5003, 1, 0, 1, 0},
      {"error terms", kTCellNeedlePlotClass, nullptr, 5004, 1, 0, 0, 0},
      {"legend texts", kTCellBoxPlotClass, nullptr, 5006, 0, 1, 0, 0},
      {"cell names", kTCellBarPlotClass, nullptr, 5005, 0, 0, 1, 0},
  };
  for (const Case& k : cases) {
    std::vector<std::vector<double>> errors;
    // The notice needs a variable of the tested type in the output, so error terms are added only
    // for the row that changes them.
    if (k.itemType == 5004) errors.push_back({1});
    Show({1}, errors);
    // Show clears the output and knows nothing of these two types, so their entry is added after
    // it and before the plot takes its source.
    if (k.itemType == 5005 || k.itemType == 5006) World().output.push_back({k.itemType, 1, Column({1})});
    const ObjectID plot = NewCellPlot(k.cls);
    ObjectID parameters = Parameters(plot);
    PlotRecord& r = Data(plot).plot;
    // Creating and laying out the plot may already have set the flags, so they are cleared to
    // leave only what the notice sets.
    r.axesRefreshed = r.legendRefreshed = r.marksRefreshed = r.labelsRefreshed = 0;
    if (k.key != nullptr) {
      // A parameter change is described by an object of its own that holds the key. It is filled
      // by message, named in the notice next to the parameters, and disposed of once the notice
      // has been handled.
      ObjectID change = OMNewObject(kTParameterChangeClass, 0);
      ParameterChangeMessage m{};
      m.header.target = change;
      m.header.code = kParameterChangeAdded;
      const nbtest::PStr key(k.key);
      // Copies the length byte along with the characters, 6 bytes for "TITLE".
      std::memcpy(m.key, key.bytes, size_t(key.bytes[0]) + 1);
      m.id = 1;
      ASSERT_EQ(OMSendMessage(&m.header), kOMDone) << k.what;
      EXPECT_EQ(NoticeWithChange(plot, parameters, change, 3), kOMDone) << k.what;
      OMDisposeObject(&change);
    } else {
      ObjectID variable = 0;
      for (const OutputEntry& e : World().output)
        if (e.type == k.itemType) variable = e.variable;
      // A variable change carries no change object, so the plot has only the variable itself to
      // tell which item was affected.
      EXPECT_EQ(NoticeWithChange(plot, variable, 0, 3), kOMDone) << k.what;
    }
    // Fetched again through the handle, because the record's block may have moved while the notice
    // was handled.
    const PlotRecord& after = Data(plot).plot;
    EXPECT_EQ(after.axesRefreshed, k.axes) << k.what;
    EXPECT_EQ(after.legendRefreshed, k.legend) << k.what;
    EXPECT_EQ(after.marksRefreshed, k.marks) << k.what;
    EXPECT_EQ(after.labelsRefreshed, k.labels) << k.what;
  }
}

/* ---- Drawing ---- */

TEST_F(CellPlotTest, SeriesAreTheFirstDimensionsLevelsOrTheProductOfTheOthersAndNeverDivideByZero) {
  // With one dimension its own count is the series length. With more, the first dimension is left
  // out and the rest are multiplied: {3, 2, 2} gives 2 * 2 = 4 and {2, 3} gives 3. A zero among
  // the counts that are used, or an empty list, gives 0.
  struct Case {
    std::vector<SInt16> counts;
    SInt16 perSeries;
  } cases[] = {{{4}, 4}, {{3, 2, 2}, 4}, {{2, 3}, 3}, {{0}, 0}, {{2, 0}, 0}, {{3, 0, 2}, 0}, {{}, 0}};
  for (const Case& k : cases)
    EXPECT_EQ(nbcell::CellsPerSeries(k.counts.data(), SInt16(k.counts.size())), k.perSeries) << k.counts.size();

  /* Joining off: one dimension joins nothing; with more, runs of the
     dimensions from the third on; a second dimension without levels
     leaves nothing to divide. */
  Show({1});
  const ObjectID plot = NewCellPlot(kTCellLinePlotClass);
  // Must be written before LinePrepare, which shortens the series according to this flag.
  reinterpret_cast<nbcell::CellLineData*>(*OMGetObjectData(plot))->joinCells = 0;
  // The starting lengths 5, 4, 3 and 0 become 1, 2, 1 and 0. For {3, 2, 2} the 4 cells are divided
  // by the second dimension's 2 levels, which leaves runs of 2; a length of 1 means that no cell
  // has a neighbour to join.
  struct Join {
    std::vector<SInt16> counts;
    SInt16 perSeries;
  } joins[] = {{{5}, 1}, {{3, 2, 2}, 2}, {{2, 3}, 1}, {{2, 0}, 0}};
  for (const Join& k : joins) {
    nbcell::CellPlotDrawState s = TestPass(plot);
    s.dimensionCount = SInt16(k.counts.size());
    // LinePrepare works from the dimension count and the full series length, so both have to be
    // filled in before it is called.
    s.cellsPerSeries = nbcell::CellsPerSeries(k.counts.data(), s.dimensionCount);
    Handle counts = NewHandle(Size(k.counts.size() * sizeof(SInt16)));
    std::memcpy(*counts, k.counts.data(), k.counts.size() * sizeof(SInt16));
    nbcell::LinePrepare(&s, counts);
    DisposeHandle(counts);
    EXPECT_EQ(s.cellsPerSeries, k.perSeries) << k.counts.size();
  }
  nbcell::CellPlotDrawState s = TestPass(plot);
  // A series length of 0 reaches the step itself here. It must not be used as a divisor, and the
  // cells must still get their markers at (90, 190) and (130, 180) with white between them.
  s.cellsPerSeries = 0;
  const Pixels p = RunCells(&s, nbcell::LineCell, {{{1, 1}, {1}}, {{2, 1}, {2}}});
  EXPECT_TRUE(p.Inked(CellH(1), ValueV(1)));
  EXPECT_TRUE(p.Inked(CellH(2), ValueV(2)));
  EXPECT_FALSE(p.Inked(SInt16((CellH(1) + CellH(2)) / 2), ValueV(1.5))) << "nothing joined";
}

TEST_F(CellPlotTest, BarsRiseFromTheReferenceOrHangBelowItWithTheirErrorBarsAwayFromIt) {
  Show({1});
  const ObjectID plot = NewCellPlot(kTCellBarPlotClass);
  nbcell::CellPlotDrawState s = TestPass(plot);
  // Tells the step that one error term follows the value, so {3, 1} reads as value 3 with term 1.
  s.errorTermCount = 1;
  // The prepare step runs once on the pass state before any cell is drawn with it.
  nbcell::BarPrepare(&s, nullptr);
  const Pixels p = RunCells(&s, nbcell::BarCell, {{{1}, {3, 1}}, {{2}, {-2, 1}}});
  // Half the category width of 20 gives left sides at 90 - 10 = 80 and 130 - 10 = 120. The sides
  // are probed rather than the centres, where the error bars run.
  const SInt16 left1 = SInt16(CellH(1) - kTestCategoryWidth / 2), left2 = SInt16(CellH(2) - kTestCategoryWidth / 2);
  EXPECT_TRUE(p.Inked(left1, ValueV(1.5))) << "the first bar's side between 0 and 3";
  EXPECT_FALSE(p.Inked(left1, ValueV(-1))) << "it does not reach below 0";
  EXPECT_FALSE(p.Inked(left1, ValueV(3.5)));
  EXPECT_TRUE(p.Inked(left2, ValueV(-1))) << "the second hangs from 0 to -2";
  EXPECT_FALSE(p.Inked(left2, ValueV(1)));
  // The term reaches from 3 to 4 for the rising bar and from -2 to -3 for the hanging one, so the
  // probes at 3.5 and -2.5 lie beyond the bars themselves.
  EXPECT_TRUE(p.Inked(CellH(1), ValueV(3.5))) << "the error bar above the rising bar";
  EXPECT_TRUE(p.Inked(CellH(2), ValueV(-2.5))) << "and below the hanging one";

  /* Exchanged axes: the bar grows along h from the reference. */
  nbcell::CellPlotDrawState x = TestPass(plot);
  x.context.axesExchanged = 1;
  const Pixels q = RunCells(&x, nbcell::BarCell, {{{1}, {3}}});
  // With the axes exchanged the category position is vertical, so the bar's near side is at v = 90
  // - 10 = 80 and values are read along h, 1.5 at h = 185.
  const SInt16 top = SInt16(CellH(1) - kTestCategoryWidth / 2);
  EXPECT_TRUE(q.Inked(ValueV(1.5), top)) << "a side of the horizontal bar";
  EXPECT_FALSE(q.Inked(ValueV(1.5), SInt16(top - 5)));
  // Everything from 20 pixels beyond the cell's centre downwards must be white, which an upright
  // bar drawn by mistake from the zero line at 200 would spoil.
  EXPECT_EQ(q.InkIn(0, 300, SInt16(CellH(1) + kTestCategoryWidth), 300), 0);
}

TEST_F(CellPlotTest, ANeedleRunsFromItsCellsReferenceAndAMissingReferenceDrawsNothing) {
  Show({1});
  const ObjectID plot = NewCellPlot(kTCellNeedlePlotClass);
  nbcell::CellPlotDrawState s = TestPass(plot);
  // Positions count from 1, so the second value of each cell is its own reference and takes the
  // place of the plot's reference at 0.
  s.referencePosition = 2;
  nbcell::NeedlePrepare(&s, nullptr);
  // Preparing a needle narrows the category from the 20 pixels of the pass to 1, which is why the
  // probe 3 pixels beside it must find no ink.
  EXPECT_EQ(s.categoryWidth, 1);
  // The first needle runs from 1 to 4, so 2.5 lies on it and 0.5 below it. The second cell has a
  // good value of 6 but no reference, and even its marker is left out.
  const Pixels p = RunCells(&s, nbcell::NeedleCell, {{{1}, {4, 1}}, {{2}, {6, kMissing}}});
  EXPECT_TRUE(p.Inked(CellH(1), ValueV(2.5))) << "the needle from the cell's reference 1";
  EXPECT_FALSE(p.Inked(CellH(1), ValueV(0.5))) << "not from the plot's reference";
  EXPECT_FALSE(p.Inked(SInt16(CellH(1) - 3), ValueV(2.5)));
  EXPECT_TRUE(p.Inked(CellH(1), ValueV(4))) << "the marker at its end";
  EXPECT_EQ(p.InkIn(SInt16(CellH(2) - 10), SInt16(CellH(2) + 10), 0, 300), 0) << "no reference, no mark";
}

TEST_F(CellPlotTest, LinesJoinTheCellsOfASeriesAndStopAtMissingCells) {
  Show({1});
  const ObjectID plot = NewCellPlot(kTCellLinePlotClass);
  nbcell::CellPlotDrawState s = TestPass(plot);
  // All five cells belong to one series, so the gap can come only from the missing third cell and
  // not from a series break.
  s.cellsPerSeries = 5;
  const std::vector<TestCell> cells = {{{1}, {1}}, {{2}, {2}}, {{3}, {kMissing}}, {{4}, {4}}, {{5}, {5}}};
  const auto between = [](int a, int b, double va, double vb) {
    // A Point lists v before h. The result is the middle of the segment between two neighbouring
    // cells: for cells 1 and 2 with values 1 and 2 it is h = 110, v = 185.
    return Point{SInt16((ValueV(va) + ValueV(vb)) / 2), SInt16((CellH(a) + CellH(b)) / 2)};
  };
  const Point joined = between(1, 2, 1, 2), after = between(4, 5, 4, 5);
  Pixels p = RunCells(&s, nbcell::LineCell, cells);
  EXPECT_TRUE(p.Inked(joined.h, joined.v));
  // The full height around the third cell is searched, so a line bridging cells 2 and 4 would be
  // found at whatever height it crossed.
  EXPECT_EQ(p.InkIn(SInt16(CellH(3) - 8), SInt16(CellH(3) + 8), 0, 300), 0) << "a missing cell breaks the line";
  EXPECT_TRUE(p.Inked(after.h, after.v)) << "and it starts again after it";
  EXPECT_TRUE(p.Inked(CellH(2), ValueV(2))) << "the marker before the gap";
  EXPECT_TRUE(p.Inked(CellH(5), ValueV(5))) << "the last marker";

  /* Two series of two: nothing runs from the first into the second. */
  nbcell::CellPlotDrawState two = TestPass(plot);
  // RunCells numbers the cells from 1, so cells 1 and 2 form the first series and cell 3 opens the
  // second. The middle between cells 2 and 3, at h = 150 and v = 175, must therefore stay white.
  two.cellsPerSeries = 2;
  p = RunCells(&two, nbcell::LineCell, {{{1}, {1}}, {{2}, {2}}, {{3}, {3}}, {{4}, {2}}});
  EXPECT_TRUE(p.Inked(joined.h, joined.v));
  const Point across = between(2, 3, 2, 3);
  EXPECT_FALSE(p.Inked(across.h, across.v));
  EXPECT_TRUE(p.Inked(CellH(3), ValueV(3)));
}

TEST_F(CellPlotTest, PointsDrawTheirMarkersWithErrorBarsOnBothSides) {
  Show({1});
  const ObjectID plot = NewCellPlot(kTCellPointPlotClass);
  nbcell::CellPlotDrawState s = TestPass(plot);
  s.errorTermCount = 1;
  // The second cell's bar covers 4 - 1.5 = 2.5 to 4 + 1.5 = 5.5, so 5.2 and 2.8 are on it and 6 is
  // past its end. The third cell has a term but no value, and the term alone must draw nothing.
  const Pixels p = RunCells(&s, nbcell::PointCell, {{{1}, {2, 1}}, {{2}, {4, 1.5}}, {{3}, {kMissing, 1}}});
  EXPECT_TRUE(p.Inked(CellH(1), ValueV(2)));
  EXPECT_TRUE(p.Inked(CellH(2), ValueV(5.2))) << "the error bar above";
  EXPECT_TRUE(p.Inked(CellH(2), ValueV(2.8))) << "and below";
  EXPECT_FALSE(p.Inked(CellH(2), ValueV(6)));
  // Halfway between the first two cells, where a joining line from 2 to 4 would pass.
  EXPECT_FALSE(p.Inked(SInt16((CellH(1) + CellH(2)) / 2), ValueV(3)));
  EXPECT_EQ(p.InkIn(SInt16(CellH(3) - 10), SInt16(CellH(3) + 10), 0, 300), 0);
}

TEST_F(CellPlotTest, APassOverAGraphDrawsEveryClassAndLeavesAValidHitMap) {
  Str255 name;
  nbtest::SetPascal(name, "cells");
  // Here the whole plot is drawn by its own message instead of single steps over test axes; Draw
  // itself checks that the message succeeds.
  for (ClassID cls : kConcreteClasses) {
    Show({2, 5}, {{1, 1}});
    const ObjectID plot = NewCellPlot(cls);
    Draw(plot);
    EXPECT_EQ(Data(plot).plot.hitMapValid, 1) << cls;
  }
  /* A two-dimensional value variable, one of whose dimensions has no
     levels. */
  const ObjectID values = Create2DAGVariable(kDoubleType, 2, 0, 0, name, 1, 0);
  ASSERT_NE(values, 0u);
  columns_.push_back(values);
  World().output = {{5003, 1, values}};
  const ObjectID plot = NewCellPlot(kTCellLinePlotClass);
  // Joining is switched off so that the pass takes the path that divides by the second dimension's
  // level count. The test asks only that the drawing completes and reports success.
  reinterpret_cast<nbcell::CellLineData*>(*OMGetObjectData(plot))->joinCells = 0;
  Draw(plot);
}

TEST_F(CellPlotTest, MarginsGrowWithTheLargestMarkerOfTheRows) {
  Show({1});
  for (ClassID cls : {ClassID(kTCellLinePlotClass), ClassID(kTCellPointPlotClass)}) {
    const ObjectID plot = NewCellPlot(cls);
    ItemRectMessage margin{};
    margin.header.target = plot;
    margin.header.code = kPlotGetMargin;
    ASSERT_EQ(OMSendMessage(&margin.header), kOMDone);
    // The expected margin is computed from the same record the message works on, so the test holds
    // whatever marker size the defaults give.
    const Rect expected = PlotSymbolMargin(OMGetObjectData(plot), plot);
    EXPECT_EQ(margin.rect.top, expected.top) << cls;
    EXPECT_EQ(margin.rect.bottom, expected.bottom) << cls;
  }
}

}  // namespace
}  // namespace plottest
