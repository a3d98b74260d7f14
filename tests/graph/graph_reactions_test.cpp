/*
** Graph change reactions: a graph whose plots are disposed rebuilds its
** legend and layout and goes with its last plot; while its view is busy,
** two notices cause one reaction and the calculation switch (1304) catches
** up. The plots count what the reactions ask of them: 651 once per
** relayout, 658 once per equal-axes and titles step.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "graph_reactions.h"
#include "graphs.h"
#include "om_classes.h"
#include "tests/draw/display_fixture.h"

namespace drawtest {
namespace {

constexpr Rect kPlotBounds{50, 50, 150, 200};

struct Asked {
  int kinds = 0;
  int equal = 0;
};
std::map<ObjectID, Asked>& AskedOf() {
  static std::map<ObjectID, Asked> asked;
  return asked;
}
Asked Total() {
  Asked t;
  for (const auto& [plot, a] : AskedOf()) {
    t.kinds += a.kinds;
    t.equal += a.equal;
  }
  return t;
}

/* The display fixture's innard that also answers the plot questions a
   reaction asks: no axes wanted, no equal axes. */
OMStatus CountingPlot(OMMessage* m) {
  switch (m->code) {
    case kPlotAxisKinds: AskedOf()[m->target].kinds += 1; return kOMDone;
    case kPlotWantsEqualAxes: AskedOf()[m->target].equal += 1; return kOMDone;
    default: return TestInnard(m);
  }
}

class GraphReactionTest : public DisplayTestBase {
 protected:
  void SetUp() override {
    DisplayTestBase::SetUp();
    AskedOf().clear();
    plotClass_ = AddClass(CountingPlot, innardClass_, "CountingPlot", 'TCPl');
  }
  ObjectID NewGraph() { return NewDisplay(kTGraphClass, plotClass_, kPlotBounds); }
  static GraphRecord& Graph(ObjectID graph) { return *GraphRecordOf(OMGetObjectData(graph)); }
  static ObjectID Plot(ObjectID graph, UInt32 i) {
    return reinterpret_cast<ObjectID*>(*Graph(graph).display.innards)[i];
  }
  static UInt32 PlotCount(ObjectID graph) {
    Handle plots = Graph(graph).display.innards;
    return plots == nullptr ? 0 : UInt32(GetHandleSize(plots) / Size(sizeof(ObjectID)));
  }
  static UInt32 LegendPlotCount(ObjectID graph) {
    const LegendRecord& l = *reinterpret_cast<LegendRecord*>(*OMGetObjectData(Graph(graph).legend));
    return l.plots == nullptr ? 0 : UInt32(GetHandleSize(l.plots) / Size(sizeof(ObjectID)));
  }
  static bool AllCurrent(ObjectID graph) {
    const GraphRecord& g = Graph(graph);
    return g.layoutCurrent && g.legendCurrent && g.axisScalesCurrent && g.equalAxesCurrent;
  }
  /* How many times the rect was invalidated. */
  int Invals(Rect interior) const {
    return int(std::count_if(view_->invalidated.begin(), view_->invalidated.end(), [&](const Rect& r) {
      return r.top == interior.top && r.left == interior.left && r.bottom == interior.bottom &&
             r.right == interior.right;
    }));
  }
  ClassID plotClass_ = 0;
};

TEST_F(GraphReactionTest, DisposingOneOfTwoPlotsRebuildsLegendAndLayoutAndTheLastTakesTheGraph) {
  ObjectID graph = NewGraph();
  AddInnard(graph, plotClass_, kPlotBounds);
  ASSERT_EQ(PlotCount(graph), 2u);
  EXPECT_EQ(LegendPlotCount(graph), 2u);
  const ObjectID first = Plot(graph, 0), second = Plot(graph, 1);
  ASSERT_EQ(AddNote(first, "From the first plot."), kOMDone);
  ASSERT_EQ(GraphRefresh(OMGetObjectData(graph), graph), kOMDone);
  AskedOf().clear();

  ASSERT_EQ(DisposeAndNotice(graph, first), kOMDone);
  EXPECT_EQ(PlotCount(graph), 1u);
  EXPECT_EQ(Plot(graph, 0), second);
  EXPECT_TRUE(Notes(graph).empty());   // its note went with it
  EXPECT_EQ(LegendPlotCount(graph), 1u);
  EXPECT_EQ(Total().kinds, 1);   // one relayout
  EXPECT_EQ(Total().equal, 1);   // one titles step
  EXPECT_TRUE(AllCurrent(graph));
  EXPECT_EQ(Graph(graph).changeDeferred, 0);

  ASSERT_EQ(DisposeAndNotice(graph, second), kOMDone);
  EXPECT_FALSE(OMObjectIsReallyHere(graph));
}

TEST_F(GraphReactionTest, WhileTheViewIsBusyTwoNoticesCauseOneReactionAndTheSwitchCatchesUp) {
  ObjectID graph = NewGraph();
  const ObjectID plot = Plot(graph, 0);
  ASSERT_EQ(GraphRefresh(OMGetObjectData(graph), graph), kOMDone);
  AskedOf().clear();
  view_->calcOff = 1;
  for (int notice = 0; notice < 2; ++notice) {
    Graph(graph).layoutCurrent = 0;   // what the graph does when its data change
    ASSERT_EQ(Notice(graph, {{plot, kChangeEdit}}), kOMDone);
    EXPECT_EQ(Total().kinds, 1) << notice;
    EXPECT_EQ(Graph(graph).changeDeferred, 1) << notice;
  }
  EXPECT_EQ(Graph(graph).layoutCurrent, 0);

  view_->calcOff = 0;
  ASSERT_EQ(OMSendSimpleMsg(graph, kGraphCalculationSwitch), kOMDone);
  EXPECT_EQ(Total().kinds, 2);
  EXPECT_EQ(Total().equal, 0);   // only the layout was out of date
  EXPECT_TRUE(AllCurrent(graph));
  EXPECT_EQ(Graph(graph).changeDeferred, 0);
  /* Up to date, the switch has nothing left to do. */
  ASSERT_EQ(OMSendSimpleMsg(graph, kGraphCalculationSwitch), kOMDone);
  EXPECT_EQ(Total().kinds, 2);
  /* A view busy drawing is busy too; a refresh redoes every part. */
  view_->drawingNesting = 1;
  EXPECT_FALSE(ViewIsIdle(viewObject_));
  view_->drawingNesting = 0;
  Rect interior = Bounds(graph);
  InsetRect(&interior, 1, 1);
  const int invalsBefore = Invals(interior);
  ASSERT_EQ(OMSendSimpleMsg(graph, kDisplayObjectSync), kOMDone);
  EXPECT_EQ(Total().kinds, 3);
  EXPECT_EQ(Total().equal, 1);
  EXPECT_EQ(Invals(interior), invalsBefore + 1);
}

}  // namespace
}  // namespace drawtest
