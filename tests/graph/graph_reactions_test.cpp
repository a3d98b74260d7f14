/*
** Graph change reactions: a graph (the stand-in graph class over the real
** display object) whose plots are disposed rebuilds its legend and layout
** and goes with its last plot; while its view is busy, two notices cause
** one reaction and the calculation switch (1304) catches up.
*/
#include <gtest/gtest.h>

#include "graph_reactions.h"
#include "om_classes.h"
#include "pending/graphs.h"
#include "tests/draw/display_fixture.h"

namespace drawtest {
namespace {

constexpr Rect kPlotBounds{50, 50, 150, 200};

class GraphReactionTest : public DisplayTestBase {
 protected:
  void SetUp() override {
    DisplayTestBase::SetUp();
    PendingGraphCallsMade() = PendingGraphCalls{};
  }
  ObjectID NewGraph() { return NewDisplay(kTGraphClass, innardClass_, kPlotBounds); }
  static GraphRecord& Graph(ObjectID graph) { return *GraphRecordOf(OMGetObjectData(graph)); }
  static ObjectID Plot(ObjectID graph, UInt32 i) {
    return reinterpret_cast<ObjectID*>(*Graph(graph).display.innards)[i];
  }
  static UInt32 PlotCount(ObjectID graph) {
    Handle plots = Graph(graph).display.innards;
    return plots == nullptr ? 0 : UInt32(GetHandleSize(plots) / Size(sizeof(ObjectID)));
  }
  static bool AllCurrent(ObjectID graph) {
    const GraphRecord& g = Graph(graph);
    return g.layoutCurrent && g.legendCurrent && g.axisScalesCurrent && g.equalAxesCurrent;
  }
};

TEST_F(GraphReactionTest, DisposingOneOfTwoPlotsRebuildsLegendAndLayoutAndTheLastTakesTheGraph) {
  ObjectID graph = NewGraph();
  AddInnard(graph, innardClass_, kPlotBounds);
  ASSERT_EQ(PlotCount(graph), 2u);
  const ObjectID first = Plot(graph, 0), second = Plot(graph, 1);
  ASSERT_EQ(AddNote(first, "From the first plot."), kOMDone);
  ASSERT_EQ(GraphRefresh(OMGetObjectData(graph), graph), kOMDone);
  PendingGraphCallsMade() = PendingGraphCalls{};

  ASSERT_EQ(DisposeAndNotice(graph, first), kOMDone);
  EXPECT_EQ(PlotCount(graph), 1u);
  EXPECT_EQ(Plot(graph, 0), second);
  EXPECT_TRUE(Notes(graph).empty());   // its note went with it
  EXPECT_EQ(PendingGraphCallsMade().legendUpdates, 1);
  EXPECT_EQ(PendingGraphCallsMade().relayouts, 1);
  EXPECT_EQ(PendingGraphCallsMade().axisTitles, 1);
  EXPECT_TRUE(AllCurrent(graph));
  EXPECT_EQ(Graph(graph).changeDeferred, 0);

  ASSERT_EQ(DisposeAndNotice(graph, second), kOMDone);
  EXPECT_FALSE(OMObjectIsReallyHere(graph));
  EXPECT_EQ(PendingGraphCallsMade().legendUpdates, 1);
}

TEST_F(GraphReactionTest, WhileTheViewIsBusyTwoNoticesCauseOneReactionAndTheSwitchCatchesUp) {
  ObjectID graph = NewGraph();
  const ObjectID plot = Plot(graph, 0);
  view_->calcOff = 1;
  for (int notice = 0; notice < 2; ++notice) {
    Graph(graph).layoutCurrent = 0;   // what the graph does when its data change
    ASSERT_EQ(Notice(graph, {{plot, kChangeEdit}}), kOMDone);
    EXPECT_EQ(PendingGraphCallsMade().relayouts, 1) << notice;
    EXPECT_EQ(Graph(graph).changeDeferred, 1) << notice;
  }
  EXPECT_EQ(Graph(graph).layoutCurrent, 0);

  view_->calcOff = 0;
  ASSERT_EQ(OMSendSimpleMsg(graph, kGraphCalculationSwitch), kOMDone);
  EXPECT_EQ(PendingGraphCallsMade().relayouts, 2);
  EXPECT_EQ(PendingGraphCallsMade().legendUpdates, 0);   // no plot was removed
  EXPECT_TRUE(AllCurrent(graph));
  EXPECT_EQ(Graph(graph).changeDeferred, 0);
  /* Up to date, the switch has nothing left to do. */
  ASSERT_EQ(OMSendSimpleMsg(graph, kGraphCalculationSwitch), kOMDone);
  EXPECT_EQ(PendingGraphCallsMade().relayouts, 2);
  /* A view busy drawing is busy too; a refresh redoes every part. */
  view_->drawingNesting = 1;
  EXPECT_FALSE(ViewIsIdle(viewObject_));
  view_->drawingNesting = 0;
  ASSERT_EQ(OMSendSimpleMsg(graph, kDisplayObjectSync), kOMDone);
  EXPECT_EQ(PendingGraphCallsMade().relayouts, 3);
  EXPECT_EQ(PendingGraphCallsMade().interiorInvals, 3);
}

}  // namespace
}  // namespace drawtest
