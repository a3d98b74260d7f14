/*
** Fixture of the plot tests: a graph on a view's page holding a plot of a
** class under test, an output that maps the plot's (item type, item
** number) pairs to columns a test made (an analysis display's 1939 and
** 1940), and helpers to run a drawing pass the way the view's idle turns
** do, one 14 at a time.
*/
#ifndef NB_TESTS_GRAPH_PLOT_FIXTURE_H
#define NB_TESTS_GRAPH_PLOT_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data_types.h"
#include "graphs.h"
#include "om_classes.h"
#include "platform/resources/resource_manager.h"
#include "plots.h"
#include "support/qd_ascii.h"
#include "support/test_paths.h"
#include "tests/draw/display_fixture.h"
#include "tests/graph/graph_fixture.h"
#include "variable_usage.h"
#include "variables.h"

namespace plottest {

constexpr double kMissing = NAN;

struct OutputEntry {
  SInt16 type;
  SInt16 number;
  ObjectID variable;
};

struct PlotWorld {
  std::vector<OutputEntry> output;
};

inline PlotWorld& World() {
  static PlotWorld w;
  return w;
}

/* The analysis display: answers which variables stand behind item pairs
   (the graph tests' output, each variable in the role of its item type). */
inline OMStatus PlotOutput(OMMessage* m) {
  graphtest::Seen().output.clear();
  for (const OutputEntry& e : World().output) graphtest::Seen().output.push_back({e.type, e.number, e.variable, e.type});
  return graphtest::TestOutput(m);
}

class PlotTest : public drawtest::DisplayTestBase {
 protected:
  void SetUp() override {
    DisplayTestBase::SetUp();
    InitDataTypeTable();
    World() = PlotWorld{};
    outputClass_ = AddClass(PlotOutput, kTObjectClass, "PlotOutput", 'POut');
    output_ = OMNewObject(outputClass_, document_);
    /* The program's texts (names, legend texts, notes). */
    programFile_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
  }
  void TearDown() override {
    if (programFile_ > 0) CloseResFile(programFile_);
    for (ObjectID v : columns_) {
      ObjectID id = v;
      if (OMObjectIsReallyHere(id)) OMDisposeObject(&id);
    }
    DisplayTestBase::TearDown();
  }

  /* A column of doubles (NaN missing). */
  ObjectID Column(const std::vector<double>& values, UInt32 appearance = kAppearanceContinuous) {
    ObjectID v = OMNewObject(kTDataVariableClass, 0);
    EXPECT_NE(v, 0u);
    columns_.push_back(v);
    SetVariableAttributeFields(v, kDoubleType, 0, appearance, 2, 0);
    EXPECT_EQ(SetVariableRowCount(v, SInt32(values.size())), kOMDone);
    for (size_t i = 0; i < values.size(); ++i) {
      Finger f;
      ClearFinger(&f);
      f.type = kDoubleType;
      std::memcpy(f.value, &values[i], 8);
      if (std::isnan(values[i])) ReturnMissing(&f);
      const UInt32 index[4] = {UInt32(i + 1), 0, 0, 0};
      EXPECT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
    }
    return v;
  }

  /* A graph of `area` holding a plot of `plotClass` that draws the
     output's variables by rows; the graph laid out. */
  ObjectID NewPlot(ClassID plotClass, Rect area = Rect{20, 30, 220, 230}) {
    graph_ = NewDisplay(kTGraphClass, plotClass, area);
    DisplayObjectIdMessage last{};
    last.header.target = graph_;
    last.header.code = kDisplayObjectGetInnard;
    EXPECT_EQ(OMSendMessage(&last.header), kOMDone);
    const ObjectID plot = last.object;
    DisplaySourceMessage source{};
    source.header.target = plot;
    source.header.code = kInnardTakeSource;
    source.source = DisplaySourceRecord{0, output_, 1, 1, kGatherRows, 0, 0};
    EXPECT_EQ(OMSendMessage(&source.header), kOMDone);
    plot_ = plot;
    Relayout();
    return plot;
  }
  /* The plot's bounds again (1408), then the graph's parts. */
  void Relayout() const {
    OMSendSimpleMsg(plot_, kDisplayObjectSync);
    OMSendSimpleMsg(graph_, kDisplayObjectSync);
    OMSendSimpleMsg(graph_, kGraphRelayoutNow);
  }

  static PlotData& Data(ObjectID plot) { return *PlotDataOf(OMGetObjectData(plot)); }

  /* Starts a pass (650) and runs its steps (14) until it is done; answers
     the number of steps. */
  static int DrawAll(ObjectID plot, int limit = 100000) {
    EXPECT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
    int steps = 0;
    while (Data(plot).plot.drawDone == 0 && steps < limit) {
      EXPECT_EQ(OMSendSimpleMsg(plot, kOMRunTask), kOMDone);
      ++steps;
    }
    return steps;
  }

  static UInt8 AskByte(ObjectID object, SInt32 code) {
    ItemByteMessage m{};
    m.header.target = object;
    m.header.code = code;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.value;
  }

  static void Bounds(ObjectID plot, PlotAxisBounds pair[2]) {
    PlotResetBounds(pair);
    PlotAxisBoundsMessage m{};
    m.header.target = plot;
    m.header.code = kPlotAxisBounds;
    m.bounds = pair;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  }

  /* The label of a legend entry (657); `kind` receives its symbol kind. */
  static std::string LegendLabel(ObjectID plot, SInt16 entry = 1, UInt32* kind = nullptr) {
    LegendStyleEntry style{};
    Str255 label{};
    PlotLegendEntryMessage m{};
    m.header.target = plot;
    m.header.code = kPlotLegendEntry;
    m.entry = entry;
    m.style = &style;
    m.label = label;
    OMSendMessage(&m.header);
    if (kind != nullptr) std::memcpy(kind, style.bytes, sizeof *kind);
    return std::string(reinterpret_cast<char*>(label + 1), label[0]);
  }

  ObjectID Parameters(ObjectID plot) {
    /* The store is made by the first parameter message. */
    ParameterMessage m{};
    m.header.target = plot;
    m.header.code = kParameterCount;
    OMSendMessage(&m.header);
    return Data(plot).innard.parameters;
  }

  /* Every pixel of the port, as bytes: pictures compared exactly, colours
     included. */
  std::string PortPixels() const {
    std::string out;
    const Rect& b = port_->portBits.bounds;
    for (SInt16 v = b.top; v < b.bottom; ++v)
      for (SInt16 h = b.left; h < b.right; ++h) {
        const UInt32 pixel = nbtest::PortPixel(port_, h, v);
        out.append(reinterpret_cast<const char*>(&pixel), sizeof pixel);
      }
    return out;
  }

  /* The picture of the given (x, y) axis values drawn in order with the
     primitives, one row at a time, over an erased port: symbols alone, or
     linked points with the last point's symbol drawn at the end, as a
     plot's pass must leave them. `hits`, when given, receives the hit map
     of the marks over the plot's frame. */
  std::string RowByRowPicture(ObjectID plot, const std::vector<std::pair<float, float>>& points, bool lines,
                              PlotHitMap* hits = nullptr) {
    if (hits != nullptr) HitMapClear(hits, &Data(plot).plot.hitMap.frame);
    auto mark = [&](const Rect& r) {
      if (hits != nullptr) HitMapMarkRect(&r, hits);
    };
    EraseRect(&port_->portRect);
    PlotDrawContext c{};
    EXPECT_TRUE(PlotBeginDrawing(OMGetObjectData(plot), plot, &c));
    SymbolLineStyle line{};
    DefaultSymbolLineStyle(0, &line);
    SymbolStyle point{};
    DefaultSymbolStyle(0, &point);
    ResetPlotPen();
    bool first = true;
    Fixed lastH = 0, lastV = 0;
    for (const auto& [x, y] : points) {
      const Fixed h = PlotMapValue(c.xMapContext, x, c.xMap);
      const Fixed v = PlotMapValue(c.yMapContext, y, c.yMap);
      Rect r{};
      if (!lines) {
        DrawPlotSymbol(h, v, 0, 0, &point, &r);
        mark(r);
      } else if (!first && DrawLinkedPoint(lastH, lastV, h, v, &line, &c.plotArea, &r)) {
        mark(r);
      }
      first = false;
      lastH = h, lastV = v;
    }
    if (lines && !first) {
      Rect r{};
      DrawPlotSymbol(lastH, lastV, 0, 0, &line.symbol, &r);
      if (PtInRect(Point{FixRound(lastV), FixRound(lastH)}, &c.plotArea)) mark(r);
    }
    PlotEndDrawing(&c);
    return PortPixels();
  }

  ClassID outputClass_ = 0;
  ObjectID output_ = 0, graph_ = 0, plot_ = 0;
  std::vector<ObjectID> columns_;
  SInt16 programFile_ = 0;
};

}  // namespace plottest

#endif
