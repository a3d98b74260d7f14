/*
** View displays: tables and graphs made in a view for a display, joined
** to an existing graph or collected in a pending list, the uses they count
** on result variables, and displays requested, given up and refreshed as
** their analysis recalculates.
*/
#include <vector>
#include <gtest/gtest.h>

#include "view_text.h"
#include "analysis_display.h"
#include "graph_reactions.h"
#include "graphs.h"
#include "innards.h"
#include "om_tasks.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace antest;

// Adds two helpers to the shared fixture, which supplies the view, the analysis and its display.
// The tests fill in a request, hand it to the creation functions and then look at the object made,
// the display's item lists and the analysis's counts.
class ViewDisplayTest : public DisplayTestBase {
 protected:
  // Starts from a zeroed block, so the existing innard, usage list, pending list, scratch items
  // and display option are all empty unless a test sets them afterwards.
  ViewDisplayRequest Request(ClassID innardClass, SInt16 type, SInt16 number) const {
    ViewDisplayRequest r{};
    r.displayData = OMGetObjectData(display_);
    r.itemType = type;
    r.itemNumber = number;
    r.innardClass = innardClass;
    r.view = view_;
    r.analysis = a_;
    r.analysisDisplay = display_;
    return r;
  }
  // Builds a type list with a single entry. The caller disposes the handle.
  static Handle Types(SInt16 type) {
    Handle h = NewHandle(sizeof(SInt16));
    *reinterpret_cast<SInt16*>(*h) = type;
    return h;
  }

};

TEST_F(ViewDisplayTest, TablesAndGraphsAreMadeWithTheirInnards) {
  // Pairs each innard class with the class of the object expected to hold it.
  const struct {
    ClassID innard;
    ClassID object;
  } cases[] = {{kTSpreadSheetClass, kTTableClass}, {kTBiPointPlotClass, kTGraphClass}};
  // Each case gets its own number, 1 for the table and 2 for the plot, because the lookup below
  // finds an innard by type and number within one list.
  SInt16 number = 1;
  for (const auto& c : cases) {
    ViewDisplayRequest r = Request(c.innard, 1, number++);
    r.displayOption = 77;
    // The answer is the innard, not the table or graph around it. The enclosing object has to be
    // asked for separately.
    ObjectID innard = CreateViewDisplay(&r);
    ASSERT_NE(innard, 0u);
    EXPECT_EQ(OMGetObjectClass(innard), c.innard);
    EXPECT_EQ(OMGetObjectClass(GetDisplayObjectInnardBelongsto(innard)), c.object);
    /* The innard keeps the block it was attached with. */
    DisplaySourceMessage block{};
    block.header.target = innard;
    block.header.code = kInnardGetBlock;
    ASSERT_EQ(OMSendMessage(&block.header), kOMDone);
    EXPECT_EQ(block.source.analysisDisplay, display_);
    EXPECT_EQ(block.source.itemNumber, r.itemNumber);
    EXPECT_EQ(ReturnADItemID(display_, 1, UInt16(r.itemNumber), kADViewDisplays), innard);
    if (c.object == kTGraphClass) {
      /* The plot keeps the display option it was given. */
      EXPECT_EQ(block.source.displayOption, 77u);
      /* Entering list 3 synchronised the plot, which marked the graph's
         layout out of date; the graph catches up from its sources. */
      const ObjectID graph = GetDisplayObjectInnardBelongsto(innard);
      EXPECT_EQ(GraphRecordOf(OMGetObjectData(graph))->layoutCurrent, 0);
      OMSendSimpleMsg(graph, kGraphCalculationSwitch);
      EXPECT_EQ(GraphRecordOf(OMGetObjectData(graph))->layoutCurrent, 1);
    }
  }
  // Everything but the view is valid here, so the refusal can come only from the missing view.
  ViewDisplayRequest noView = Request(kTSpreadSheetClass, 1, 9);
  noView.view = 0;
  EXPECT_EQ(CreateViewDisplay(&noView), 0u);
}

/* Displays added one after another go to free places of the page rather
   than on top of each other. */
TEST_F(ViewDisplayTest, NewDisplaysTakeFreePlaces) {
  // Makes a table, a plot and another table, then compares the pairs 1-2, 1-3 and 2-3. SectRect
  // answers true only for a non-empty intersection, so places that merely share an edge still
  // pass.
  std::vector<Rect> placed;
  for (SInt16 number = 1; number <= 3; ++number) {
    ViewDisplayRequest r = Request(number == 2 ? kTBiPointPlotClass : kTSpreadSheetClass, 1, number);
    const ObjectID innard = CreateViewDisplay(&r);
    ASSERT_NE(innard, 0u);
    placed.push_back(ViewItemGetRect(GetDisplayObjectInnardBelongsto(innard), kItemGetExtent2));
  }
  for (size_t i = 0; i < placed.size(); ++i)
    for (size_t j = i + 1; j < placed.size(); ++j) {
      Rect both{};
      EXPECT_FALSE(SectRect(&placed[i], &placed[j], &both)) << i << " and " << j;
    }
}

// Naming an existing innard makes the new line go into that innard's graph instead of a graph of
// its own. The graph then holds two innards, and the display lists both as separate view displays.
TEST_F(ViewDisplayTest, APlotJoinsTheGraphOfAnExistingInnard) {
  ViewDisplayRequest first = Request(kTBiPointPlotClass, 2, 1);
  ObjectID plot = CreateViewDisplay(&first);
  ObjectID graph = GetDisplayObjectInnardBelongsto(plot);
  ViewDisplayRequest line = Request(kTPlottedStraightLineClass, 2, 2);
  line.existingInnard = plot;
  ObjectID added = CreateLineOrCurveDisplay(&line);
  ASSERT_NE(added, 0u);
  EXPECT_EQ(GetDisplayObjectInnardBelongsto(added), graph);
  EXPECT_EQ(TestDisplayObjectOf(graph)->innards.size(), 2u);
  EXPECT_EQ(CountADItems(display_, kADViewDisplays, kADAnyValue), 2u);
  // The class number just below the straight line's is not accepted as a line or curve. The count
  // checked afterwards shows that the refusal leaves the display's list as it was.
  ViewDisplayRequest notALine = Request(kTPlottedStraightLineClass - 1, 2, 3);
  EXPECT_EQ(CreateLineOrCurveDisplay(&notALine), 0u);
  EXPECT_EQ(CountADItems(display_, kADViewDisplays, kADAnyValue), 2u);
}

// With a pending list in the request, the new item goes there and the display's own view list
// stays empty. The uses of the result variables are counted all the same, straight on the
// display's items.
TEST_F(ViewDisplayTest, PendingListCollectsTheItemAndUsesAreCounted) {
  ObjectID v[3];
  VarUsage usage = NewVarUsage(3);
  for (SInt16 i = 0; i < 3; ++i) {
    v[i] = Column(kDoubleType, {1});
    // The variables enter with a use count of 0, so what is read at the end comes from the two
    // displays alone.
    const ADItem item{v[i], 1, SInt16(i + 1), 0};
    ASSERT_EQ(InsertADItem(display_, kADResultVariables, &item), kOMDone);
    VarUsageEntry e{v[i], 5000, 4, 0};
    SetUsageEntry(usage, SInt16(i + 1), &e);
  }
  // Runs once without and once with a scratch block supplied by the caller; both must give the
  // same outcome. The second display takes number 2.
  for (bool scratch : {false, true}) {
    ViewDisplayRequest r = Request(kTSpreadSheetClass, 1, scratch ? 2 : 1);
    r.usage = usage;
    // A fresh list with room for two items and a count of 0 is made in each round, so the innard
    // is expected in slot 0 both times.
    r.pendingList3 = NewHandleClear(2 * sizeof(ADItem));
    r.pendingCount3 = 0;
    if (scratch) r.scratchItems = NewHandleClear(3 * sizeof(ADItem));
    ObjectID innard = CreateViewDisplay(&r);
    ASSERT_NE(innard, 0u);
    EXPECT_EQ(r.pendingCount3, 1);
    EXPECT_EQ(reinterpret_cast<ADItem*>(*r.pendingList3)[0].object, innard);
    EXPECT_EQ(CountADItems(display_, kADViewDisplays, kADAnyValue), 0u);
    DisposeHandle(r.pendingList3);
    if (r.scratchItems != nullptr) DisposeHandle(r.scratchItems);
  }
  // Two displays were made with the same usage list, so each variable goes from 0 to 1 to 2.
  for (SInt16 i = 0; i < 3; ++i) EXPECT_EQ(GetADItemUseCount(display_, kADResultVariables, 1, SInt16(i + 1)), 2);
  DisposeVarUsage(&usage);
}

// Follows one display through its life: requested, requested again without effect, refreshed when
// the analysis gets a variable, and removed. Giving it up disposes the innard, takes the display
// count from 1 to 0 and queues the analysis's leave-unshown task.
TEST_F(ViewDisplayTest, RequestedDisplaysFollowTheAnalysisAndGoWhenGivenUp) {
  ObjectID x = Column(kDoubleType, {1, 2, 3});
  Handle outputs = NewHandleClear(4);
  UInt8 added = 0;
  ASSERT_EQ(RequestOutputs(a_, view_, 1, 1, outputs, 0, 1, &added), kOMDone);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(GetDisplayCount(a_, 1), 1);
  ObjectID innard = ReturnADItemID(display_, 1, 1, kADViewDisplays);
  ASSERT_NE(innard, 0u);
  /* Asking again adds nothing and, asked to, says so. */
  ASSERT_EQ(RequestOutputs(a_, view_, 1, 1, outputs, 0, 1, &added), kOMDone);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(Shell().alertHints.size(), 1u);
  EXPECT_EQ(GetDisplayCount(a_, 1), 1);

  // The refresh count is noted before the variable is assigned and only has to grow, so the test
  // does not depend on how many refreshes one assignment causes.
  const SInt32 refreshed = DisplayLogOf(display_)->viewRefreshes;
  ASSERT_EQ(Assign(a_, Usage({{x, kRoleContinuous}})), kOMDone);
  EXPECT_GT(DisplayLogOf(display_)->viewRefreshes, refreshed);

  Handle types = Types(1);
  ASSERT_EQ(UnrequestDisplays(a_, view_, 1, types), kOMDone);
  DisposeHandle(types);
  EXPECT_FALSE(OMObjectIsReallyHere(innard));
  EXPECT_EQ(GetDisplayCount(a_, 1), 0);
  EXPECT_TRUE(IsTaskOnQueue(a_, kAnalysisTaskLeaveUnshown));
  DisposeHandle(outputs);
}

TEST_F(ViewDisplayTest, AnOutputWithoutDisplaysAddsNothing) {
  // Starts at 9 so that the 0 expected below must have been written by the call.
  UInt8 added = 9;
  ASSERT_EQ(RequestOutputs(a_, view_, meancount::kOutputWithoutDisplay, 0, nullptr, 1, 1, &added), kOMDone);
  EXPECT_EQ(added, 0);
  Str255 text;
  GetNKAErrorString(kAnalysisNoOutputAdded, text);
  ASSERT_EQ(Shell().alertHints.size(), 1u);
  // The text is a Pascal string: byte 0 holds the length and the characters start at byte 1.
  EXPECT_EQ(Shell().alertHints[0], std::string(reinterpret_cast<char*>(text + 1), text[0]));
  // The same request with the argument before the result pointer set to 0 adds no alert, so the
  // number of hints stays at 1.
  EXPECT_EQ(RequestOutputs(a_, view_, meancount::kOutputWithoutDisplay, 0, nullptr, 1, 0, &added), kOMDone);
  EXPECT_EQ(Shell().alertHints.size(), 1u);
}

// Two analyses put a plot into one graph, which must then report both as its sources. With more
// than one source the single-source field stays 0 and the sources come in a list that the caller
// disposes.
TEST_F(ViewDisplayTest, AGraphOfTwoAnalysesNamesBothAsSources) {
  ObjectID b = NewAnalysis();
  ObjectID otherDisplay = ResultAt(b, 0).display;
  ViewDisplayRequest first = Request(kTBiPointPlotClass, 2, 1);
  ObjectID plot = CreateViewDisplay(&first);
  // The copy keeps type 2 and number 1. That causes no clash, because the second request names the
  // other analysis's display, which has item lists of its own.
  ViewDisplayRequest second = first;
  second.displayData = OMGetObjectData(otherDisplay);
  second.analysis = b;
  second.analysisDisplay = otherDisplay;
  second.existingInnard = plot;
  ASSERT_NE(CreateViewDisplay(&second), 0u);
  UInt16 count = 0;
  ObjectID source = 0;
  Handle list = nullptr;
  ASSERT_EQ(GetDisplaySourceList(GetDisplayObjectInnardBelongsto(plot), kTAnalysisClass, &count, &source, &list),
            kOMDone);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(source, 0u);
  ASSERT_NE(list, nullptr);
  // The second analysis to join stands at index 1.
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*list)[1], b);
  DisposeHandle(list);
}

// The counts are indexed from type 1: type 1 has a count of 1 and type 2 a count of 0. Types 0 and
// 3 lie on either side of the two known types and must be answered with false rather than read
// from the block.
TEST(DisplayRequested, OnlyPositiveCountsOfKnownTypes) {
  Handle counts = NewHandleClear(2 * sizeof(SInt32));
  reinterpret_cast<SInt32*>(*counts)[0] = 1;
  const DisplayRequestBlock block{2, 0, 0, counts};
  const std::pair<SInt16, bool> cases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
  for (auto [type, requested] : cases) EXPECT_EQ(DisplayIsRequested(&block, type), requested) << type;
  // A block without a counts handle requests nothing, even for a type within its range.
  const DisplayRequestBlock none{2, 0, 0, nullptr};
  EXPECT_FALSE(DisplayIsRequested(&none, 1));
  DisposeHandle(counts);
}

}  // namespace
