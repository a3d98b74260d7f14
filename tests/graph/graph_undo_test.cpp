/*
** Undo of an edit to a graph in a real document: the parts the edit saved
** for undo (axes, plots) are read back from the transaction's stream, and
** every object they refer to (their graph, main plot, source, level or
** legend variable) must be the same object again, not "no object"; the
** items a pie or a plotted line draws with must still be theirs.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graph/axis_internal.h"
#include "graph/plot_curve_internal.h"
#include "graph_reactions.h"
#include "om_transactions.h"
#include "tests/graph/plot_cell_fixture.h"

namespace plottest {
namespace {

using References = std::map<std::string, ObjectID>;

std::vector<ObjectID> IdsOf(Handle h) {
  std::vector<ObjectID> ids;
  for (Size i = 0; h != nullptr && *h != nullptr && i < GetHandleSize(h) / Size(sizeof(ObjectID)); ++i)
    ids.push_back(reinterpret_cast<const ObjectID*>(*h)[i]);
  return ids;
}

class GraphUndoTest : public CellPlotTest {
 protected:
  /* Every reference the graph and its parts keep, named by whose it is. */
  static References Of(ObjectID graph) {
    References r;
    const GraphRecord g = *GraphRecordOf(OMGetObjectData(graph));
    r["graph frame"] = g.frame;
    r["graph legend"] = g.legend;
    const std::vector<ObjectID> plots = IdsOf(g.display.innards);
    for (size_t i = 0; i < plots.size(); ++i) {
      const std::string name = "plot " + std::to_string(i + 1);
      r[name] = plots[i];
      const PlotData& d = Data(plots[i]);
      r[name + " x variable"] = d.plot.xBounds.axisVariable;
      r[name + " y variable"] = d.plot.yBounds.axisVariable;
    }
    for (const auto& [dimension, list] : {std::pair{"x", g.xAxes}, std::pair{"y", g.yAxes}}) {
      const std::vector<ObjectID> axes = IdsOf(list);
      for (size_t i = 0; i < axes.size(); ++i) {
        const std::string name = std::string(dimension) + " axis " + std::to_string(i + 1);
        const ObjectID axis = axes[i];
        r[name] = axis;
        r[name + " graph"] = nbaxis::AxisOf(OMGetObjectData(axis))->axis.axGraph;
        const ClassID c = OMGetObjectClass(axis);
        if (c != kTNominalAxisClass && c != kTLevelAxisClass) continue;
        const NominalAxisRecord& n = nbaxis::NominalOf(OMGetObjectData(axis))->nominal;
        r[name + " main plot"] = n.nomMainPlot;
        r[name + " analysis display"] = n.nomSourceInfo.analysisDisplay;
        r[name + " analysis"] = n.nomSourceInfo.analysis;
        if (c == kTLevelAxisClass) r[name + " variable"] = nbaxis::LevelOf(OMGetObjectData(axis))->level.levVariable;
      }
    }
    if (g.legend != 0) {
      const LegendRecord& l = *reinterpret_cast<const LegendRecord*>(*OMGetObjectData(g.legend));
      r["legend anchor"] = l.anchorObject;
      r["legend frame"] = l.frame;
      r["legend anchored to"] = l.anchor.anchoredTo;
      const std::vector<ObjectID> pairs = IdsOf(l.pairs);
      for (size_t i = 0; i < pairs.size(); ++i) {
        const LegendPairRecord& p = *reinterpret_cast<const LegendPairRecord*>(*OMGetObjectData(pairs[i]));
        const std::string name = "legend pair " + std::to_string(i + 1);
        r[name + " plot"] = p.plot;
        r[name + " symbol"] = p.symbol;
        r[name + " label"] = p.label;
      }
    }
    return r;
  }

  /* What each axis's line and scale are: what the edits change; the
     scale as its stored single. */
  static std::vector<float> Scales(ObjectID graph) {
    const GraphRecord g = *GraphRecordOf(OMGetObjectData(graph));
    std::vector<float> out;
    for (Handle list : {g.xAxes, g.yAxes})
      for (ObjectID axis : IdsOf(list)) {
        const AxisRecord& a = nbaxis::AxisOf(OMGetObjectData(axis))->axis;
        out.insert(out.end(), {float(a.axStart.h), float(a.axStart.v), float(a.axEnd.h), float(a.axEnd.v),
                               float(a.axPixelOffset), float(a.axPixelScale)});
      }
    return out;
  }

  static SInt32 LegendEntries(ObjectID plot) {
    PlotEntryCountMessage m{};
    m.header.target = plot;
    m.header.code = kPlotLegendEntryCount;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.count;
  }

  /* `edit` inside a transaction, then its undo. */
  static void EditThenUndo(const std::function<void()>& edit) {
    ObjectID t = 0;
    ASSERT_EQ(OMBeginTransaction(nbtest::PStr("Edit").bytes, &t), kOMDone);
    edit();
    ASSERT_EQ(OMEndTransaction(t), kOMDone);
    ObjectID redo = 0;
    ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
    if (redo != 0) OMDisposeObject(&redo);
  }

  /* The user's edit of a plotted value, as the display passes it on: the
     plot takes its bounds again and the graph lays itself out. */
  void EditValue(ObjectID variable, double x) const {
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    std::memcpy(f.value, &x, sizeof x);
    const UInt32 index[4] = {2, 0, 0, 0};
    EXPECT_EQ(SendVariableSetValue(variable, &f, 1, index), kOMDone);
    Relayout();
  }
  /* The user's drag of the graph by (10, 20), wider by 40. */
  void MoveGraph() const {
    const Rect from = ViewItemGetRect(graph_, kItemGetBounds);
    const Rect to{SInt16(from.top + 20), SInt16(from.left + 10), SInt16(from.bottom + 20),
                  SInt16(from.right + 50)};
    EXPECT_EQ(Map(graph_, from, to), 1);
    Relayout();
  }
};

TEST_F(GraphUndoTest, AnUndoneEditLeavesEveryAxisAndPlotReferringToTheSameObjects) {
  struct Case {
    const char* name;
    ClassID plotClass;
    UInt32 appearance;
    bool byCells;
    double edited;
  };
  const Case cases[] = {
      /* a data row axis and a real axis */
      {"row plot", kTUniPointPlotClass, kAppearanceContinuous, false, 1000},
      /* two real axes */
      {"bivariate plot", kTBiPointPlotClass, kAppearanceContinuous, false, 1000},
      /* a level axis over the nominal values, a fourth level edited in */
      {"row plot of levels", kTUniPointPlotClass, kAppearanceNominal, false, 40},
      /* a nominal axis over the cells and an integer axis */
      {"cell plot", kTCellBarPlotClass, kAppearanceContinuous, true, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ObjectID values = Column({30, 10, 20, 10}, c.appearance);
    World().output = {{kPlotItemValues, 1, values}, {kPlotItemX, 1, Column({1, 2, 3, 4})},
                      {kPlotItemY, 1, values}};
    const ObjectID plot = c.byCells ? NewCellPlot(c.plotClass) : NewPlot(c.plotClass);
    ASSERT_NE(plot, 0u);
    const References before = Of(graph_);
    const std::vector<float> scales = Scales(graph_);
    ASSERT_FALSE(scales.empty());
    EditThenUndo([&] {
      EditValue(values, c.edited);
      EXPECT_NE(Scales(graph_), scales) << "the edit changed no axis";
    });
    EXPECT_EQ(Scales(graph_), scales) << "the undo did not read the axes back";
    EXPECT_EQ(Of(graph_), before);
  }
}

/* A document read from a file brings a plot's axis variables back as
   stored; the pie keeps the variable of its slice labels. Both stay with
   their plot through a drag of the graph and its undo. */
TEST_F(GraphUndoTest, AnUndoneDragLeavesThePlotsTheirVariables) {
  const ObjectID values = Column({30, 10, 20});
  const ObjectID labels = Column({1, 2, 3});
  World().output = {{kPlotItemValues, 1, values}, {kPlotItemCellNames, 1, labels}};

  const ObjectID pie = NewPlot(kTPieChartClass);
  GraphUpdateLegend(OMGetObjectData(graph_), graph_);
  ASSERT_EQ(LegendEntries(pie), 3);
  UInt32 firstKind = 0;
  LegendLabel(pie, 1, &firstKind);
  ASSERT_EQ(firstKind, 1u) << "the first slice's legend sample is not a box";
  References before = Of(graph_);
  EditThenUndo([&] { MoveGraph(); });
  EXPECT_EQ(LegendEntries(pie), 3) << "the pie lost its label variable";
  for (SInt16 entry = 1; entry <= 3; ++entry) {
    UInt32 kind = 0;
    LegendLabel(pie, entry, &kind);
    EXPECT_EQ(kind, 1u) << "slice " << entry << " is no longer the pie's";
  }
  EXPECT_EQ(Of(graph_), before);

  const ObjectID row = NewPlot(kTUniBarPlotClass);
  Data(row).plot.yBounds.axisVariable = values;
  before = Of(graph_);
  EditThenUndo([&] { MoveGraph(); });
  EXPECT_EQ(Of(graph_), before);
}

/* A plotted line keeps the item that draws it through a drag and its
   undo, so that its next redraw replaces that item instead of leaving it
   behind. */
TEST_F(GraphUndoTest, AnUndoneDragLeavesAPlottedLineItsPieces) {
  const ObjectID line = NewPlot(kTPlottedStraightLineClass);
  for (const auto& [key, x] : {std::pair{"lineSlope", 1.0}, std::pair{"lineIntercept", 0.0}})
    ASSERT_EQ(ParameterAddValue(Parameters(line), nbtest::PStr(key).bytes, 1, sizeof x, &x), kOMDone);
  Relayout();
  ObjectID axes[2] = {};
  PlotGetAxes(OMGetObjectData(line), &axes[0], &axes[1]);
  for (ObjectID axis : axes) {
    ASSERT_EQ(OMGetObjectClass(axis), ObjectID(kTRealAxisClass));
    RealAxisRecord& r = reinterpret_cast<RealAxisData*>(*OMGetObjectData(axis))->real;
    r.raLower = 0;
    r.raUpper = 1;
    OMSendSimpleMsg(axis, kAxisRecomputeMapping);
  }
  PlottedLineUpdateMessage update{};
  update.header.target = line;
  update.header.code = kPlottedLineUpdate;
  ASSERT_EQ(OMSendMessage(&update.header), kOMDone);
  const std::vector<ObjectID> pieces = nbcurve::Segments(line);
  ASSERT_EQ(pieces.size(), 1u);
  EditThenUndo([&] { MoveGraph(); });
  EXPECT_EQ(nbcurve::Segments(line), pieces);
}

}  // namespace
}  // namespace plottest
