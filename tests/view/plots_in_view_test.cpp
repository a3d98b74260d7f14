/*
** Every plot class in a graph on a real view's page, over a few hundred
** rows: the row and bivariate plots spread a pass over idle turns of at
** most kPlotRowsPerStep rows while the event loop answers input, plots
** take an edited value and a reference line into their bounds, their
** stored record reads back, and a view with a graph of each kind shows
** through SDL under Xvfb as on the headless screen.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "display_objects.h"
#include "finger.h"
#include "fuzz/fuzz_objects.h"
#include "graphs.h"
#include "innards.h"
#include "om_changes.h"
#include "om_tasks.h"
#include "platform/display/sdl_display.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/intl/intl_resources.h"
#include "plot_drawing.h"
#include "plots.h"
#include "support/pascal_text.h"
#include "support/xvfb_server.h"
#include "tests/view/view_window_fixture.h"
#include "tests/view/view_output_world.h"
#include "tests/view/view_screen_support.h"
#include "variable_usage.h"
#include "variables.h"
#include "view_text.h"

namespace {

using viewout::Entries;
using viewout::StoredBytes;

constexpr SInt32 kRows = 300;

bool IsCellPlot(ClassID c) { return c >= kTCellBarPlotClass && c <= kTCellNeedlePlotClass; }

void SetValue(ObjectID v, SInt32 row, double x) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  std::memcpy(f.value, &x, sizeof x);
  const UInt32 index[4] = {UInt32(row), 0, 0, 0};
  EXPECT_EQ(SendVariableSetValue(v, &f, 1, index), kOMDone);
}

/* A column of numbers, kept in `keep` for disposal. */
ObjectID NewColumn(const std::vector<double>& values, std::vector<ObjectID>& keep) {
  ObjectID v = OMNewObject(kTDataVariableClass, 0);
  EXPECT_NE(v, 0u);
  keep.push_back(v);
  SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
  EXPECT_EQ(SetVariableRowCount(v, SInt32(values.size())), kOMDone);
  for (size_t i = 0; i < values.size(); ++i) SetValue(v, SInt32(i + 1), values[i]);
  return v;
}

/* A graph on the view's page holding a plot of `plotClass` over the
   output's rows (cells for the cell plots), laid out; answers the plot. */
ObjectID PlacePlot(ObjectID document, const ViewRecord* view, ObjectID output, ClassID plotClass, Rect bounds,
                   ObjectID* graph) {
  *graph = OMNewObject(kTGraphClass, document);
  EXPECT_NE(*graph, 0u);
  ItemIdsMessage attach{};
  attach.header.target = *graph;
  attach.header.code = kItemAttach;
  attach.first = view->viewObject;
  attach.second = view->pageComposite;
  EXPECT_EQ(OMSendMessage(&attach.header), kOMDone);
  ComPartMessage add{};
  add.header.target = view->pageComposite;
  add.header.code = kComAddItem;
  add.part = *graph;
  EXPECT_EQ(OMSendMessage(&add.header), kOMDone);
  DisplaySourceMessage create{};
  create.header.target = *graph;
  create.header.code = kDisplayObjectCreateInnard;
  create.innardClass = plotClass;
  EXPECT_EQ(OMSendMessage(&create.header), kOMDone);
  DisplayObjectIdMessage last{};
  last.header.target = *graph;
  last.header.code = kDisplayObjectGetInnard;
  EXPECT_EQ(OMSendMessage(&last.header), kOMDone);
  const ObjectID plot = last.object;
  if (plot == 0) return 0;
  ViewItemSetBounds(*graph, &bounds);
  ViewItemSetBounds(plot, &bounds);
  DisplaySourceMessage source{};
  source.header.target = plot;
  source.header.code = kInnardTakeSource;
  source.source = DisplaySourceRecord{0, output, 1, 1, IsCellPlot(plotClass) ? kGatherCells : kGatherRows, 0, 0};
  EXPECT_EQ(OMSendMessage(&source.header), kOMDone);
  OMSendSimpleMsg(plot, kDisplayObjectSync);
  OMSendSimpleMsg(*graph, kDisplayObjectSync);
  OMSendSimpleMsg(*graph, kGraphRelayoutNow);
  return plot;
}

class PlotsInViewTest : public viewtest::ViewWindowsTest {
 protected:
  void SetUp() override {
    ViewWindowsTest::SetUp();
    static const unsigned char kName[] = "\012PlotOutput";
    outputClass_ = viewout::InstallEntryOutput(registry_, 'PVOu', kName);
    output_ = OMNewObject(outputClass_, document_);
    view_ = NewView();
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    Entries().clear();
    for (ObjectID v : columns_)
      if (OMObjectIsReallyHere(v)) OMDisposeObject(&v);
    ViewWindowsTest::TearDown();
  }

  ObjectID Column(const std::vector<double>& values) { return NewColumn(values, columns_); }
  ObjectID NewPlot(ClassID plotClass, Rect bounds) {
    return PlacePlot(document_, view_, output_, plotClass, bounds, &graph_);
  }

  static PlotData& Data(ObjectID plot) { return *PlotDataOf(OMGetObjectData(plot)); }

  /* Starts a pass and runs its idle steps; answers the number of steps,
     or -1 when the pass did not end. `afterStep` sees every step. */
  template <typename F>
  static int DrawAll(ObjectID plot, F afterStep) {
    EXPECT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
    int steps = 0;
    while (Data(plot).plot.drawDone == 0) {
      if (steps > 10 * kRows) return -1;
      EXPECT_EQ(OMSendSimpleMsg(plot, kOMRunTask), kOMDone);
      ++steps;
      afterStep(plot);
    }
    return steps;
  }
  static int DrawAll(ObjectID plot) {
    return DrawAll(plot, [](ObjectID) {});
  }

  /* The plot's axis bounds as its graph asks for them. */
  static void AxisBounds(ObjectID plot, PlotAxisBounds pair[2]) {
    PlotResetBounds(pair);
    PlotAxisBoundsMessage m{};
    m.header.target = plot;
    m.header.code = kPlotAxisBounds;
    m.bounds = pair;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  static float Highest(ObjectID plot) {
    PlotAxisBounds pair[2];
    AxisBounds(plot, pair);
    return std::max(pair[0].upper, pair[1].upper);
  }
  static ObjectID Parameters(ObjectID plot) {
    /* The store is made by the first parameter message. */
    ParameterMessage m{};
    m.header.target = plot;
    m.header.code = kParameterCount;
    OMSendMessage(&m.header);
    return Data(plot).innard.parameters;
  }
  /* The stored form read over an object. */
  static OMStatus ReadBytes(ObjectID object, const std::vector<UInt8>& bytes) {
    ObjectID in = nbfuzz::InputStream(bytes.data(), bytes.size());
    nbfuzz::Rewind(in);
    UnflattenMessage u{};
    u.header.target = object;
    u.header.code = kOMUnflatten;
    u.stream = in;
    u.data = OMGetObjectData(object);
    const OMStatus status = OMSendMessage(&u.header);
    OMDisposeObject(&in);
    return status;
  }

  ClassID outputClass_ = 0;
  ObjectID output_ = 0, graph_ = 0;
  ViewRecord* view_ = nullptr;
  std::vector<ObjectID> columns_;
};

std::vector<double> Ramp(double from, double step) {
  std::vector<double> v(size_t(kRows), 0.0);
  for (size_t i = 0; i < v.size(); ++i) v[i] = from + step * double(i % 37);
  return v;
}

constexpr ClassID kPlotClasses[] = {
    kTUniPointPlotClass,   kTUniLinePlotClass,  kTUniBarPlotClass,     kTBiPointPlotClass,
    kTBiLinePlotClass,     kTCellBarPlotClass,  kTCellBoxPlotClass,    kTCellLinePlotClass,
    kTCellPointPlotClass,  kTCellNeedlePlotClass, kTHistogramClass,    kTPieChartClass,
    kTPlottedStraightLineClass, kTPlottedCurveClass, kTPlottedNominalCurveClass};

bool IsRowPlot(ClassID c) { return c >= kTUniPointPlotClass && c <= kTUniBarPlotClass; }
/* The row and bivariate plots spread a pass over idle turns; cell plots,
   histograms, pies and plotted lines draw at once on 650. */
bool DrawsInIdleSteps(ClassID c) { return IsRowPlot(c) || c == kTBiPointPlotClass || c == kTBiLinePlotClass; }

TEST_F(PlotsInViewTest, EveryPlotClassDrawsInAGraphOfTheViewInStepsOfAtMostFiftyRows) {
  const ObjectID values = Column(Ramp(1, 0.5));
  const ObjectID x = Column(Ramp(0, 1));
  const ObjectID names = Column(Ramp(1, 1));
  Entries() = {{kPlotItemValues, 1, values}, {kPlotItemX, 1, x}, {kPlotItemY, 1, values},
               {kPlotItemCellNames, 1, names}};
  SInt16 top = 10;
  for (ClassID c : kPlotClasses) {
    SCOPED_TRACE(testing::Message() << "plot class " << c);
    const ObjectID plot = NewPlot(c, Rect{top, 10, SInt16(top + 120), 210});
    ASSERT_NE(plot, 0u);
    top = SInt16(top + 4);
    EXPECT_EQ(OMGetObjectClass(plot), c);
    EXPECT_EQ(GetDisplayObjectInnardBelongsto(plot), graph_);
    const std::vector<ObjectID> items = Items(view_);
    EXPECT_NE(std::find(items.begin(), items.end(), graph_), items.end());

    UInt32 drawn = 0;
    bool stepTooLong = false;
    const int steps = DrawAll(plot, [&](ObjectID p) {
      if (!IsRowPlot(c)) return;
      const RowPlotCache* cache = RowPlotCacheOf(Data(p).plot.drawCache);
      if (cache == nullptr) return;
      if (cache->rowCounter > drawn + UInt32(kPlotRowsPerStep)) stepTooLong = true;
      drawn = cache->rowCounter;
    });
    ASSERT_GE(steps, 0) << "the pass never ended";
    EXPECT_FALSE(stepTooLong);
    if (DrawsInIdleSteps(c)) {
      EXPECT_EQ(Data(plot).plot.drawnCompletely, 1);
      EXPECT_GE(steps, kRows / kPlotRowsPerStep) << "the rows were not spread over idle turns";
    }
    if (IsRowPlot(c)) {
      EXPECT_EQ(drawn, UInt32(kRows));
    }
  }
}

/* The program's event loop: an idle event draws one step of at most
   kPlotRowsPerStep rows, a key between two steps is answered (an arrow
   nudges a selected shape) while the plot still has rows to draw, and the
   pass then runs to its end. */
TEST_F(PlotsInViewTest, TheEventLoopAnswersAKeyBetweenTwoStepsOfAPass) {
  const ObjectID values = Column(Ramp(1, 0.5));
  Entries() = {{kPlotItemValues, 1, values}};
  const ObjectID shape = Shape(view_, Rect{300, 300, 340, 360});
  Select(shape);
  view_->rulers.snapToGrid = 0;
  const ObjectID plot = NewPlot(kTUniLinePlotClass, Rect{10, 10, 130, 210});
  ASSERT_NE(plot, 0u);
  EventContext context{};
  Point lastClick{-1, -1};
  auto drawn = [&]() -> UInt32 {
    const RowPlotCache* cache = RowPlotCacheOf(Data(plot).plot.drawCache);
    return cache == nullptr ? 0 : cache->rowCounter;
  };
  /* The new window's activate and update events (the update draws the
     graph and runs its pass while no input waits). */
  EventRecord waiting{};
  for (int turn = 0; turn < 20; ++turn) {
    DoAnEvent(&context, &lastClick);
    if (context.event.what == nullEvent && !EventAvail(everyEvent, &waiting)) break;
  }
  ASSERT_EQ(Data(plot).plot.drawDone, 1);

  ASSERT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
  ASSERT_TRUE(IsThereATaskOnQueue());
  DoAnEvent(&context, &lastClick);
  ASSERT_EQ(context.event.what, nullEvent);
  EXPECT_EQ(drawn(), UInt32(kPlotRowsPerStep)) << "one idle event, one step";
  ASSERT_EQ(Data(plot).plot.drawDone, 0);

  constexpr UInt8 kRightArrow = 29;
  display_->KeyDown(0x7C, kRightArrow);
  display_->KeyUp(0x7C, kRightArrow);
  for (int turn = 0; turn < 4 && Bounds(shape).left == 300; ++turn) DoAnEvent(&context, &lastClick);
  EXPECT_EQ(Bounds(shape), (Rect{300, 301, 340, 361})) << "the key was not answered";
  EXPECT_EQ(Data(plot).plot.drawDone, 0) << "the pass ended before the key was answered";
  EXPECT_LT(drawn(), UInt32(kRows));

  for (int turn = 0; turn < 100 && Data(plot).plot.drawDone == 0; ++turn) {
    const UInt32 before = drawn();
    DoAnEvent(&context, &lastClick);
    if (context.event.what == nullEvent) {
      EXPECT_LE(drawn(), before + UInt32(kPlotRowsPerStep)) << "an idle event drew more than one step";
    }
  }
  EXPECT_EQ(Data(plot).plot.drawDone, 1);
  EXPECT_EQ(Data(plot).plot.drawnCompletely, 1);
  EXPECT_EQ(drawn(), UInt32(kRows));
}

/* What the analysis display does when a plotted value is edited or a named
   parameter changes: the plot is synchronised (1408) and takes its bounds
   again. Then the plot is stored and read back over a plot of its class. */
TEST_F(PlotsInViewTest, PlotsFollowEditedValuesAndReferenceLinesAndReadBackTheirRecord) {
  const ObjectID values = Column(Ramp(1, 0.5));
  const ObjectID x = Column(Ramp(0, 1));
  const ObjectID names = Column(Ramp(1, 1));
  Entries() = {{kPlotItemValues, 1, values}, {kPlotItemX, 1, x}, {kPlotItemY, 1, values},
               {kPlotItemCellNames, 1, names}};
  const std::vector<ClassID> valued = {kTUniPointPlotClass, kTUniLinePlotClass, kTUniBarPlotClass,
                                       kTBiPointPlotClass,  kTBiLinePlotClass,  kTCellBarPlotClass,
                                       kTCellLinePlotClass, kTCellPointPlotClass, kTCellNeedlePlotClass,
                                       kTHistogramClass};
  for (ClassID c : valued) {
    SCOPED_TRACE(testing::Message() << "plot class " << c);
    SetValue(values, 7, 1.0);
    const ObjectID plot = NewPlot(c, Rect{10, 10, 130, 210});
    ASSERT_NE(plot, 0u);
    ASSERT_GE(DrawAll(plot), 0);
    EXPECT_LT(Highest(plot), 1000.0f);

    SetValue(values, 7, 1000.0);
    ASSERT_EQ(OMSendSimpleMsg(plot, kDisplayObjectSync), kOMDone);
    EXPECT_GE(Highest(plot), 1000.0f) << "the edited value is not within the bounds";
    EXPECT_GE(DrawAll(plot), 0);

    if (c != kTHistogramClass) {
      /* The graph's option that its ranges take in the reference lines. */
      GraphRecordOf(OMGetObjectData(graph_))->rangeIncludesRefLines = 1;
      ASSERT_EQ(PlotParamAddDouble(Parameters(plot), nbtest::PStr("horizontalLineValue").bytes, 1, 2000.0), noErr);
      ASSERT_EQ(OMSendSimpleMsg(plot, kDisplayObjectSync), kOMDone);
      EXPECT_GE(Highest(plot), 2000.0f) << "the reference line is not within the bounds";
    }

    const PlotRecord& r = Data(plot).plot;
    const std::vector<UInt8> bytes = StoredBytes(plot);
    ASSERT_FALSE(bytes.empty());
    const ObjectID copy = NewPlot(c, Rect{140, 10, 260, 210});
    ASSERT_NE(copy, 0u);
    ASSERT_EQ(ReadBytes(copy, bytes), kOMDone);
    const PlotRecord& read = Data(copy).plot;
    EXPECT_EQ(read.xBounds.lower, r.xBounds.lower);
    EXPECT_EQ(read.xBounds.upper, r.xBounds.upper);
    EXPECT_EQ(read.yBounds.lower, r.yBounds.lower);
    EXPECT_EQ(read.yBounds.upper, r.yBounds.upper);
    EXPECT_EQ(read.drawnCompletely, r.drawnCompletely);
    EXPECT_EQ(read.drawCache, nullptr);
    /* The copy draws again over the same output. */
    EXPECT_GE(DrawAll(copy), 0);
    if (DrawsInIdleSteps(c)) {
      EXPECT_EQ(Data(copy).plot.drawnCompletely, 1);
    }
  }
}

/* ---- On the screen ---- */

constexpr int16_t kScreenWidth = 800, kScreenHeight = 600;

/* A view with one graph of each plot class, shown through SDL on a private
   Xvfb server, matches its headless rendering pixel for pixel. */
class PlotsOnScreenTest : public omtest::StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(kScreenWidth, kScreenHeight);
    InitWindows();
    static const unsigned char kName[] = "\012PlotOutput";
    outputClass_ = viewout::InstallEntryOutput(registry_, 'PVOu', kName);
    document_ = OMNewObject(kTDocumentClass, 0);
    output_ = OMNewObject(outputClass_, document_);
    const ObjectID values = NewColumn(Ramp(1, 0.5), columns_);
    Entries() = {{kPlotItemValues, 1, values},
                 {kPlotItemX, 1, NewColumn(Ramp(0, 1), columns_)},
                 {kPlotItemY, 1, values},
                 {kPlotItemCellNames, 1, NewColumn(Ramp(1, 1), columns_)}};
  }
  void TearDown() override {
    CloseView();
    Entries().clear();
    for (ObjectID v : columns_)
      if (OMObjectIsReallyHere(v)) OMDisposeObject(&v);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    DeleteCachedGdiObjects();
    DeleteRotatedTextFont();
    ASI_SetResourceByteOrder(nullptr, nullptr);
    StreamsTest::TearDown();
  }
  /* The graphs in five columns, at one place and size in both renderings,
     every plot's pass drawn to its end. */
  ViewRecord* ShowView() {
    ResetViewStagger();
    view_ = OMNewObject(kTViewSetClass, document_);
    ViewRecord* view = GetViewPtrFromId(view_);
    if (view == nullptr || view->port == nullptr) return nullptr;
    MoveWindow(view->port, 20, 40, false);
    ViewResize(view, 700, 520);
    int i = 0;
    for (ClassID c : kPlotClasses) {
      const SInt16 left = SInt16(8 + (i % 5) * 120), top = SInt16(8 + (i / 5) * 130);
      ObjectID graph = 0;
      const ObjectID plot = PlacePlot(document_, view, output_, c, Rect{top, left, SInt16(top + 120), SInt16(left + 112)}, &graph);
      if (plot == 0) return nullptr;
      plots_.emplace_back(c, plot);
      ++i;
    }
    ShowWindow(view->port);
    ViewUpdate(view);
    /* The idle events that follow: the passes run to their ends. */
    for (int turn = 0; turn < 1000 && IsThereATaskOnQueue(); ++turn) ExecuteNextTask();
    for (const auto& [c, plot] : plots_) {
      if (DrawsInIdleSteps(c)) {
        EXPECT_EQ(PlotDataOf(OMGetObjectData(plot))->plot.drawnCompletely, 1) << "plot class " << c;
      }
    }
    plots_.clear();
    return view;
  }
  void CloseView() { viewtest::CloseShownView(&view_); }
  nbdisplay::HeadlessDisplay* display_ = nullptr;
  ClassID outputClass_ = 0;
  ObjectID document_ = 0, output_ = 0, view_ = 0;
  std::vector<ObjectID> columns_;
  std::vector<std::pair<ClassID, ObjectID>> plots_;
};

TEST_F(PlotsOnScreenTest, AGraphOfEachKindShowsThroughSdlAsOnTheHeadlessScreen) {
#if defined(__SANITIZE_ADDRESS__)
  /* As with the view's screen test: once the program has run over SDL, the
     leak checker's tracer can crash at exit after the test has passed; the
     normal build checks the rendering. */
  GTEST_SKIP() << "the leak checker's tracer crashes at exit here";
#endif
  if (!nbtest::StartXvfb()) GTEST_SKIP() << nbtest::XvfbSkipReason();
  /* The first view a process shows opens the hints window once; a view
     shown and closed first leaves both renderings without it. */
  ASSERT_NE(ShowView(), nullptr);
  CloseView();
  ASSERT_NE(ShowView(), nullptr);
  GrafPtr screen = display_->ComposedScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<uint32_t> expected = viewtest::ScreenPixels(screen, kScreenWidth, kScreenHeight);
  /* The plots drew something: the view is not one colour. */
  EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; }),
            1000);
  CloseView();

  EXPECT_EQ(viewtest::SdlPixelsDiffering(kScreenWidth, kScreenHeight, expected, [&] { return ShowView() != nullptr; },
                                          [&] { CloseView(); }),
            0u)
      << "pixels of the view that differ from the headless screen";
}

}  // namespace
