/*
** Plot data gathering: rows in steps with exclusion and subset cells, a
** stop, cells of N-dimensional variables in odometer order, the refusals,
** and the lookups of the variables behind an output.
*/
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "busy_signals.h"
#include "graph_fixture.h"
#include "result_variables.h"
#include "support/pascal_text.h"
#include "variables.h"

namespace graphtest {
namespace {

/* What a callback saw. */
struct Seen1 {
  // Counted from 1. It stays 1 when the rows are not split and when a cell walk is run without
  // pass cell.
  UInt32 cell;
  // One level or index per dimension, each counted from 1. Empty when the gatherer passes no
  // detail handle.
  std::vector<SInt16> detail;
  // Numbers only. Texts go to Log::texts, so a position here matches a column only while no text
  // column stands before it.
  std::vector<double> values;
};

// Reaches Note through the context pointer. Both limits are compared with the number of rows
// already logged, so the default of -1 never matches and the gather runs to its own end.
struct Log {
  std::vector<Seen1> rows;
  SInt32 stopAfter = -1;     /* ask for a stop after this many records */
  SInt32 refuseAfter = -1;   /* answer 0 after this many */
  std::vector<std::string> texts;
};

// A missing value becomes NAN, so a test can tell it from a true 0 with std::isnan.
double AsDouble(const Finger& f) {
  if (IsMissing(&f)) return NAN;
  double x = 0;
  ConvertType(&f, &x);
  return x;
}

// The callback handed to the gatherers. It copies what it needs out of the two handles, because
// the tests read the log only after the gather has ended. A nonzero answer asks for the next
// record and 0 ends the gather.
Boolean Note(UInt32 cell, Handle detail, Handle values, void* context) {
  auto* log = static_cast<Log*>(context);
  Seen1 s{cell, {}, {}};
  if (detail != nullptr) {
    const auto* d = reinterpret_cast<const SInt16*>(*detail);
    // The handle's size is in bytes and a level takes two, so a handle of 4 bytes yields two
    // levels.
    s.detail.assign(d, d + GetHandleSize(detail) / 2);
  }
  const auto* f = reinterpret_cast<const Finger*>(*values);
  // The number of values is taken from the handle's size, so the same callback serves one column,
  // three columns, or a column joined by its split variables.
  for (Size i = 0; i < GetHandleSize(values) / Size(sizeof(Finger)); ++i) {
    if (f[i].type == kTextType) {
      StringPtr text = nullptr;
      // A text value holds the address of a Pascal string, not its characters, so the pointer is
      // copied out first.
      std::memcpy(&text, f[i].value, sizeof text);
      // The first byte is the length and the characters follow it. A null pointer is logged as an
      // empty text.
      log->texts.emplace_back(text == nullptr ? "" : std::string(reinterpret_cast<const char*>(text + 1), text[0]));
    } else {
      s.values.push_back(AsDouble(f[i]));
    }
  }
  // The record is logged before the limits are tested, so the one that reaches a limit counts too:
  // stopAfter = 3 leaves three rows in the log.
  log->rows.push_back(s);
  const SInt32 n = SInt32(log->rows.size());
  // This only asks for a stop. The callback still answers nonzero for the same record, so it is
  // the gatherer that must notice the request and end the step.
  if (n == log->stopAfter) RequestComputationAbort();
  return n != log->refuseAfter;
}

using PlotData = GraphTest;

// Four steps of 50 could deliver 200 records, but only 120 rows are included, so the steps report
// 50, 50, 20 and 0. An excluded row uses up none of a step's 50.
TEST_F(PlotData, RowsComeInStepsOf50And50And20AndExcludedRowsAreNotCounted) {
  /* 130 rows, every 13th excluded: 120 included rows. */
  std::vector<double> keep(130, 1), a(130), b(130), c(130);
  // The values of a for the included rows, in order. As a is the row index plus 1, each value also
  // tells which row a record came from.
  std::vector<double> expectedA;
  for (int i = 0; i < 130; ++i) {
    a[i] = i + 1;
    b[i] = (i + 1) * 0.5;
    // Missing at rows 0, 7, 14 and so on, independently of the exclusion. Row 7 is missing in c
    // but included, so it must still arrive as a record.
    c[i] = i % 7 == 0 ? dstest::kMissing : 100 - i;
    if ((i + 1) % 13 == 0) keep[i] = 0;
    else expectedA.push_back(a[i]);
  }
  ASSERT_EQ(expectedA.size(), 120u);
  ObjectID inclusion = Column(kShortType, keep);
  std::vector<ObjectID> columns = {Column(kDoubleType, a), Column(kDoubleType, b), Column(kDoubleType, c)};
  for (ObjectID v : columns) ASSERT_EQ(DataVariableSetInclusionVariable(v, inclusion), noErr);
  ShowColumns(columns);

  // The last field is the split flag. It is 0, so although begin is called with 1 as its second
  // argument, every record keeps cell 1 and has no detail.
  const GatherRequest request{analysis_, output_, 5003, 1, kGatherRows, 0};
  GatherState state = nullptr;
  ASSERT_EQ(GatherRowsBegin(&request, 1, 0, 0, nullptr, frame_, kGatherValues, &state), kOMDone);
  EXPECT_EQ(Seen().lastItem.object, frame_);
  Log log;
  std::vector<UInt32> counts;
  for (int step = 0; step < 4; ++step) {
    // Starts at a value no step can report, so a step that leaves the count unwritten fails the
    // comparison. The fourth step must write 0.
    UInt32 n = 99;
    ASSERT_EQ(GatherRowsStep(&request, 50, state, Note, &log, &n), kOMDone);
    counts.push_back(n);
  }
  GatherRowsEnd(&state);
  EXPECT_EQ(state, nullptr);
  EXPECT_EQ(counts, (std::vector<UInt32>{50, 50, 20, 0}));
  ASSERT_EQ(log.rows.size(), 120u);
  for (size_t i = 0; i < 120; ++i) {
    const Seen1& s = log.rows[i];
    EXPECT_EQ(s.cell, 1u);
    EXPECT_TRUE(s.detail.empty());
    ASSERT_EQ(s.values.size(), 3u);
    EXPECT_EQ(s.values[0], expectedA[i]);
    EXPECT_EQ(s.values[1], expectedA[i] * 0.5);
    // Back from the value to the row index: a value of 8 is row 7, and 7 % 7 is 0, so its third
    // value must be missing.
    const int row = int(expectedA[i]) - 1;
    if (row % 7 == 0) EXPECT_TRUE(std::isnan(s.values[2])) << row;
    else EXPECT_EQ(s.values[2], 100 - row);
  }
}

// The request's split flag and the caller's argument must both be 1. If either is 0 the same six
// rows arrive as cell 1, without detail.
TEST_F(PlotData, SplitRowsFallIntoTheAnalysissSubsetCellsOnlyWhenTheRequestAndTheCallerAllowIt) {
  ObjectID y = Column(kDoubleType, {10, 11, 12, 13, 14, 15});
  const SInt16 levelsA[6] = {1, 3, 2, 3, 1, 2};   // 3 levels
  const SInt16 levelsB[6] = {2, 1, 1, 2, 1, 2};   // 2 levels, numbered fastest
  ObjectID a = Column(kShortType, {1, 3, 2, 3, 1, 2});
  ObjectID b = Column(kShortType, {2, 1, 1, 2, 1, 2});
  ShowColumns({y});
  // Two object ids of 4 bytes each, in the order that sets the numbering: the last one listed runs
  // fastest.
  Handle ids = NewHandle(8);
  const ObjectID split[2] = {a, b};
  std::memcpy(*ids, split, 8);
  OSErr status = -1;
  Seen().subsets = CreateSubsetInfo(2, ids, &status);
  DisposeHandle(ids);
  ASSERT_EQ(status, noErr);

  struct Case {
    UInt8 requestSplit, callerAllows;
    bool splits;
  } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}};
  for (const Case& k : cases) {
    const GatherRequest request{analysis_, output_, 5003, 1, kGatherRows, k.requestSplit};
    Log log;
    GatherPlotData(&request, k.callerAllows, 0, 0, nullptr, frame_, kGatherValues, &log, Note);
    ASSERT_EQ(log.rows.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      const Seen1& s = log.rows[i];
      // Holds in all three cases: splitting gives the rows cell numbers but does not reorder them.
      EXPECT_EQ(s.values.front(), 10.0 + double(i));
      if (!k.splits) {
        EXPECT_EQ(s.cell, 1u);
        EXPECT_TRUE(s.detail.empty());
        continue;
      }
      const SInt16 la = levelsA[i];
      const SInt16 lb = levelsB[i];
      // With two levels in b, row 0 (levels 1 and 2) is cell (1 - 1) * 2 + 2 = 2, and row 1
      // (levels 3 and 1) is cell (3 - 1) * 2 + 1 = 5.
      EXPECT_EQ(s.cell, UInt32((la - 1) * 2 + lb)) << i;
      EXPECT_EQ(s.detail, (std::vector<SInt16>{la, lb})) << i;
      ASSERT_EQ(s.values.size(), 3u) << "the split variables join the values";
    }
  }
  // Unsplit rows form one cell, and split rows 3 * 2 = 6. The cell mode and mode 3 answer 0 even
  // with the split flag set.
  struct CountCase {
    UInt32 mode;
    UInt8 split;
    UInt32 cells;
  } counts[] = {{kGatherCells, 1, 0}, {kGatherRows, 0, 1}, {kGatherRows, 1, 6}, {3, 1, 0}};
  for (const CountCase& k : counts) {
    const GatherRequest request{analysis_, output_, 5003, 1, k.mode, k.split};
    EXPECT_EQ(GatherCellCount(&request), k.cells) << k.mode << " " << int(k.split);
  }
  DisposeSubsetInfo(&Seen().subsets);
  const GatherRequest request{analysis_, output_, 5003, 1, kGatherRows, 1};
  EXPECT_EQ(GatherCellCount(&request), 1u) << "an analysis without subsets";
}

// The stop is asked for during the third of 40 records. That step ends as cancelled after counting
// the third record, and the next one is cancelled without calling Note, so its count is 0 and the
// log keeps three rows.
TEST_F(PlotData, AStopWhileBusyAnswers5AndTheNextStepAnswers5AtOnce) {
  std::vector<double> x(40);
  for (int i = 0; i < 40; ++i) x[i] = i;
  ShowColumns({Column(kDoubleType, x)});
  const GatherRequest request{analysis_, output_, 5003, 1, kGatherRows, 0};
  GatherState state = nullptr;
  ASSERT_EQ(GatherRowsBegin(&request, 0, 1, 0, nullptr, frame_, kGatherValues, &state), kOMDone);
  Log log;
  log.stopAfter = 3;
  UInt32 n = 0;
  EXPECT_EQ(GatherRowsStep(&request, 50, state, Note, &log, &n), kOMCancelled);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(GatherRowsStep(&request, 50, state, Note, &log, &n), kOMCancelled);
  EXPECT_EQ(n, 0u);
  GatherRowsEnd(&state);
  EXPECT_EQ(log.rows.size(), 3u);
}

// The first name is empty on purpose: the column must be treated as text because of its type, not
// because of what its first row holds.
TEST_F(PlotData, ValueKind1HandsOutTheAccessMethodAndTextsArriveWhateverTheFirstRowHeld) {
  ObjectID names = TextColumn({"", "alpha", "beta", "gamma"});
  ObjectID x = Column(kDoubleType, {1, 2, 3, 4});
  ShowColumns({names, x});
  const GatherRequest request{analysis_, output_, 5003, 1, kGatherRows, 0};
  Log log;
  GatherPlotData(&request, 0, 0, 0, nullptr, frame_, kGatherValues, &log, Note);
  EXPECT_EQ(log.texts, (std::vector<std::string>{"", "alpha", "beta", "gamma"}));

  struct Sum {
    double total = 0;
  } sum;
  // Without captures the lambda converts to a plain callback pointer, so the total has to travel
  // through the context argument.
  auto add = [](UInt32, Handle, Handle access, void* context) -> Boolean {
    // Column 2 of the access method is x, so the sum over the four rows is 1 + 2 + 3 + 4 = 10.
    static_cast<Sum*>(context)->total += ReturnContinuousValue(access, 2);
    return 1;
  };
  GatherPlotData(&request, 0, 0, 0, nullptr, frame_, kGatherAccessMethod, &sum, add);
  EXPECT_EQ(sum.total, 10.0);

  GatherState state = nullptr;
  EXPECT_EQ(GatherRowsBegin(&request, 0, 0, 0, nullptr, frame_, 2, &state), kOMNotHandled);
  EXPECT_EQ(state, nullptr);
  // A step without a state is refused, and the count pointer may be null as well.
  EXPECT_EQ(GatherRowsStep(&request, 5, nullptr, Note, &log, nullptr), kOMNotHandled);
}

// The walk takes the larger extent in each dimension: 2 rows, and 3 columns because p has 3 while
// q has 2. That makes six cells, which steps of 4 deliver as 4, 2 and 0.
TEST_F(PlotData, CellsAreWalkedLastDimensionFastestOverTheLargestExtents) {
  /* Two 2 x 3 variables, one 2 x 2: the walk covers 2 x 3 cells. */
  Str255 name;
  nbtest::SetPascal(name, "cells");
  ObjectID p = Keep(Create2DAGVariable(kDoubleType, 2, 3, 0, name, 1, 0));
  ObjectID q = Keep(Create2DAGVariable(kDoubleType, 2, 2, 0, name, 1, 0));
  ASSERT_NE(p, 0u);
  ASSERT_NE(q, 0u);
  const double six[6] = {11, 12, 13, 21, 22, 23};
  // The test does not assume in which order p stores the six numbers. It asks p for each cell
  // through at() and compares the walk with those answers.
  ASSERT_EQ(CopyDataToVariable(p, six, sizeof six), kOMDone);
  ASSERT_EQ(CopyDataToVariable(q, six, 4 * sizeof(double)), kOMDone);
  /* What p holds at (r, c), asked of p itself. */
  auto at = [&](SInt16 r, SInt16 c) {
    Finger f;
    ClearFinger(&f);
    const UInt32 index[4] = {UInt32(r), UInt32(c), 0, 0};
    EXPECT_EQ(SendVariableGetValue(p, &f, 2, index), kOMDone);
    return AsDouble(f);
  };
  Seen().output = {{5003, 1, p, 1}, {5004, 1, q, 1}};
  const GatherRequest request{analysis_, output_, 5003, 1, kGatherCells, 0};
  GatherState state = nullptr;
  ASSERT_EQ(GatherCellsBegin(&request, 1, 0, 0, nullptr, frame_, kGatherValues, &state), kOMDone);
  Log log;
  std::vector<UInt32> counts;
  for (int step = 0; step < 3; ++step) {
    UInt32 n = 0;
    ASSERT_EQ(GatherCellsStep(&request, 4, state, Note, &log, &n), kOMDone);
    counts.push_back(n);
  }
  GatherCellsEnd(&state);
  EXPECT_EQ(counts, (std::vector<UInt32>{4, 2, 0}));
  const std::vector<std::pair<SInt16, SInt16>> order = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}};
  ASSERT_EQ(log.rows.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const Seen1& s = log.rows[i];
    // The number runs with the walk, so cell (2, 1) is (2 - 1) * 3 + 1 = 4.
    EXPECT_EQ(s.cell, UInt32(i + 1));
    EXPECT_EQ(s.detail, (std::vector<SInt16>{order[i].first, order[i].second}));
    // Only p's value is compared. q has no third column, yet the cells (1, 3) and (2, 3) must
    // still be delivered, because p answers for them.
    EXPECT_EQ(s.values[0], at(order[i].first, order[i].second));
  }

  /* Without pass cell every cell is 1 with no detail; a 0 answer stops. */
  Log quiet;
  quiet.refuseAfter = 2;
  GatherPlotData(&request, 0, 0, 0, nullptr, frame_, kGatherValues, &quiet, Note);
  ASSERT_EQ(quiet.rows.size(), 2u);
  EXPECT_EQ(quiet.rows[1].cell, 1u);
  EXPECT_TRUE(quiet.rows[1].detail.empty());

  /* Refusals: another value kind before anything is made, and variables
     that disagree on their dimensions. */
  EXPECT_EQ(GatherCellsBegin(&request, 1, 0, 0, nullptr, frame_, kGatherAccessMethod, &state), kOMNotHandled);
  EXPECT_EQ(state, nullptr);
  // A column with one dimension joins the two variables with two, so there is no common walk and
  // begin leaves no state behind.
  Seen().output.push_back({5008, 1, Column(kDoubleType, {1, 2}), 1});
  EXPECT_EQ(GatherCellsBegin(&request, 1, 1, 0, nullptr, frame_, kGatherValues, &state), kOMNotHandled);
  EXPECT_EQ(state, nullptr);
}

/* A one-dimensional variable of five cells that answers only the first
   two: the walk must end at the third. */
OMStatus ShortVariable(OMMessage* m) {
  // Static, because the shape message hands out the addresses of these bounds and the caller reads
  // them after this function has returned.
  static const SInt32 upper[1] = {5};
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
      // Cells 3 to 5 lie inside the shape reported above but get no answer, and that is what ends
      // the walk early.
      if (a.indexCount != 1 || a.indexes[0] > 2) return kOMNotHandled;
      ClearFinger(a.value);
      a.value->type = kDoubleType;
      // Cell 1 gives 1.5 and cell 2 gives 3.0, the value the test expects last.
      const double x = a.indexes[0] * 1.5;
      std::memcpy(a.value->value, &x, sizeof x);
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

TEST_F(PlotData, ACellNoVariableAnswersEndsTheWalk) {
  ObjectID v = OMNewObject(AddClass(ShortVariable, kTObjectClass, "ShortVariable", 'TShV'), document_);
  Seen().output = {{5003, 1, v, 1}};
  const GatherRequest request{analysis_, output_, 5003, 1, kGatherCells, 0};
  Log log;
  GatherPlotData(&request, 1, 0, 0, nullptr, frame_, kGatherValues, &log, Note);
  ASSERT_EQ(log.rows.size(), 2u);
  EXPECT_EQ(log.rows[1].cell, 2u);
  EXPECT_EQ(log.rows[1].values, (std::vector<double>{3.0}));
}

// Each output entry holds a type, a number, a variable and a role. Role 1 occurs twice and role 3
// once, which gives the counts below.
TEST_F(PlotData, LookupsFindTheVariablesBehindAnOutput) {
  Str255 name;
  nbtest::SetPascal(name, "grid");
  ObjectID grid = Keep(Create2DAGVariable(kDoubleType, 4, 3, 0, name, 1, 0));
  ObjectID empty = Column(kDoubleType, {});
  ObjectID full = Column(kDoubleType, {1, 2});
  Seen().output = {{5003, 1, full, 1}, {5004, 2, grid, 1}, {5006, 1, empty, 3}};
  const DisplayItemRef item{frame_, 5003, 1};
  EXPECT_EQ(CountVarSpecRole(1, output_, &item), 2);
  EXPECT_TRUE(HasVarSpecRole(3, output_, &item));
  EXPECT_FALSE(HasVarSpecRole(8, output_, &item));
  EXPECT_EQ(GetVarSpecVariable(5003, output_, &item), full);
  EXPECT_EQ(GetVarSpecItemVariable(5004, 2, output_, &item), grid);
  EXPECT_EQ(GetVarSpecVariable(5004, output_, &item), 0u) << "number 1 of type 5004 is not there";
  EXPECT_EQ(VarSpecVariableHasData(5003, output_, &item), 1);
  EXPECT_EQ(VarSpecVariableHasData(5009, output_, &item), 0);
  SInt16 count = 0;
  Handle extents = nullptr;
  EXPECT_EQ(GetVarSpecVariableDims(5009, output_, &item, &count, &extents), kOMNotHandled);
  // The lookup of the dimensions takes no number and finds number 1 only, so the grid is
  // renumbered before its extents of 4 and 3 can be read.
  Seen().output[1].number = 1;
  ASSERT_EQ(GetVarSpecVariableDims(5004, output_, &item, &count, &extents), kOMDone);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(reinterpret_cast<SInt16*>(*extents)[0], 4);
  EXPECT_EQ(reinterpret_cast<SInt16*>(*extents)[1], 3);
  // After a successful call the extents belong to the caller, who has to dispose of them.
  DisposeHandle(extents);

  /* Through an innard: its own item, the object the caller names. */
  ObjectID innard = NewInnard();
  ASSERT_EQ(Attach(innard, frame_, Block(5003, 1, kGatherRows, 0)), kOMDone);
  Str255 found;
  InnardGetVariableName(found, OMGetObjectData(innard), innard, 5003);
  Str255 expected;
  GetVariableName(full, expected);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(found + 1), found[0]),
            std::string(reinterpret_cast<char*>(expected + 1), expected[0]));
  EXPECT_EQ(InnardVariableHasData(OMGetObjectData(innard), innard, 5003), 1);
  // The item that was looked up names the innard passed in, not the frame it is attached to.
  EXPECT_EQ(Seen().lastItem.object, innard);
  GatherRequest request{};
  ASSERT_TRUE(InnardGatherRequest(OMGetObjectData(innard), &request));
  EXPECT_EQ(request.analysisDisplay, output_);
  EXPECT_EQ(request.mode, kGatherRows);

  /* A display that is gone answers nothing. */
  OMDisposeObject(&output_);
  // The innard and its data are still alive here. The lookups must answer 0 because the display is
  // gone, and likewise for an id of no object or a null data handle.
  EXPECT_EQ(CountVarSpecRole(1, output_, &item), 0);
  EXPECT_EQ(GetVarSpecVariable(5003, 0x7FFF00, &item), 0u);
  EXPECT_EQ(InnardVariableHasData(OMGetObjectData(innard), innard, 5003), 0);
  EXPECT_EQ(InnardVariableHasData(nullptr, innard, 5003), 0);
}

}  // namespace
}  // namespace graphtest
