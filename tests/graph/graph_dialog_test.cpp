/*
** The settings dialogs of graphs and legends, driven through their steps:
** Apply changes the graph at once and Cancel takes it back, OK leaves one
** undo step (none when nothing changed), lengths in the size fields'
** units, the defaults dialog's palettes; and what the graph answers for
** its frame and axes as parts: their style, the note point and the text
** export.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graphs.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/exported_text.h"
#include "support/test_paths.h"
#include "tests/support/qd_ascii.h"
#include "tests/draw/shape_fixture.h"
#include "tests/graph/graph_test_plot.h"
#include "dialogs/dialog_template.h"

namespace drawtest {
namespace {

using graphplot::Range;

// Top, left, bottom, right: 200 wide and 100 high.
constexpr Rect kDialogPlotArea{20, 30, 120, 230};

// Drives the dialogs' state functions directly, with no window: Begin reads the values, Take hands
// over edited ones, Apply puts them into the graph, and Finish ends with OK (true) or Cancel
// (false). Each test starts from a freshly laid out graph.
class GraphDialogTest : public graphplot::GraphPlotTest {
 protected:
  void SetUp() override {
    GraphPlotTest::SetUp();
    graph_ = NewLaidOutGraph(Range(0, 10), Range(-5, 5), kDialogPlotArea);
  }
  // These two hide the base class's versions, which take the graph as a parameter, so the base has
  // to be named in the call.
  GraphRecord& Graph() { return GraphPlotTest::Graph(graph_); }
  ObjectID Axis(int d) { return GraphPlotTest::Axis(graph_, d); }
  // The graph's present values with seven of them changed. They are read through a second state
  // that is begun and cancelled at once, which must leave no trace, because the tests call this
  // while their own state is open.
  GraphOptionValues Edited() {
    GraphOptionsState probe;
    EXPECT_EQ(GraphOptionsBegin(&probe, graph_), kOMDone);
    GraphOptionValues v = probe.values;
    EXPECT_EQ(GraphOptionsFinish(&probe, false), kOMDone);
    v.width = 150;
    v.height = 90;
    v.frameKind = 0;
    v.axesExchanged = 1;
    v.decimals = 5;
    v.numberOption = 1;
    v.legendShown = 1;
    return v;
  }
  // The values a new graph of this fixture has, compared after a cancel or an undo. Each field
  // that Edited changes is covered, and legendChosen too, which the dialog sets along with
  // legendShown.
  void ExpectAsBefore() {
    const GraphRecord& g = Graph();
    EXPECT_EQ(g.display.composite.item.bounds, kDialogPlotArea);
    EXPECT_EQ(g.frameKind, 2u);
    EXPECT_EQ(g.axesExchanged, 0);
    EXPECT_EQ(g.display.numberInfo.format, 3);
    EXPECT_EQ(g.display.numberInfo.spare, 0);
    EXPECT_EQ(g.legendShown, 0);
    EXPECT_EQ(g.legendChosen, 0);
  }

  ObjectID graph_ = 0;
};

TEST_F(GraphDialogTest, ApplyChangesTheGraphAndCancelTakesItBack) {
  GraphOptionsState s;
  ASSERT_EQ(GraphOptionsBegin(&s, graph_), kOMDone);
  const GraphOptionValues v = Edited();
  // Taking values only marks them as pending; the graph changes at Apply, which clears the mark.
  GraphOptionsTake(&s, &v);
  EXPECT_EQ(s.pending, 1);
  ASSERT_EQ(GraphApplyOptions(&s), kOMDone);
  EXPECT_EQ(s.pending, 0);
  const GraphRecord& g = Graph();
  // The top left corner stays put: 30 + 150 = 180 on the right and 20 + 90 = 110 at the bottom.
  EXPECT_EQ(g.display.composite.item.bounds, (Rect{20, 30, 110, 180}));
  EXPECT_EQ(g.frameKind, 0u);
  EXPECT_EQ(g.axesExchanged, 1);
  EXPECT_EQ(g.display.numberInfo.format, 5);
  EXPECT_EQ(g.display.numberInfo.spare, 1);
  EXPECT_EQ(g.legendShown, 1);
  /* The exchanged y axis lies along the new bottom. */
  EXPECT_EQ(reinterpret_cast<const RealAxisData*>(*OMGetObjectData(Axis(1)))->axis.axStart, (Point{110, 30}));

  // Cancel comes after an Apply here, so it has to restore the graph itself and not merely drop
  // pending values.
  ASSERT_EQ(GraphOptionsFinish(&s, false), kOMDone);
  EXPECT_EQ(s.cancelled, 1);
  ExpectAsBefore();
  // Neither an open transaction nor an undo step in the document may be left behind.
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  EXPECT_EQ(DocumentTransaction(document_), 0u);
}

TEST_F(GraphDialogTest, OKLeavesOneUndoStepAndOKWithoutAChangeNone) {
  GraphOptionsState s;
  ASSERT_EQ(GraphOptionsBegin(&s, graph_), kOMDone);
  ASSERT_EQ(GraphOptionsFinish(&s, true), kOMDone);
  EXPECT_EQ(s.cancelled, 0);
  EXPECT_EQ(DocumentTransaction(document_), 0u);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);

  /* Values changed and changed back store nothing. */
  ASSERT_EQ(GraphOptionsBegin(&s, graph_), kOMDone);
  const GraphOptionValues original = s.values, edited = Edited();
  GraphOptionsTake(&s, &edited);
  GraphOptionsTake(&s, &original);
  // The mark stays set after the values are back where they began, so it cannot decide whether an
  // undo step is stored; Finish still has to find that nothing differs.
  EXPECT_EQ(s.touched, 1);
  ASSERT_EQ(GraphOptionsFinish(&s, true), kOMDone);
  EXPECT_EQ(DocumentTransaction(document_), 0u);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);

  /* Values still pending at OK are applied by it; the legend shown by the
     user counts as chosen. */
  ASSERT_EQ(GraphOptionsBegin(&s, graph_), kOMDone);
  const GraphOptionValues v = Edited();
  GraphOptionsTake(&s, &v);
  // No Apply was called, so Finish has to apply the pending values before it closes the step.
  ASSERT_EQ(GraphOptionsFinish(&s, true), kOMDone);
  EXPECT_EQ(Graph().frameKind, 0u);
  EXPECT_EQ(Graph().legendShown, 1);
  EXPECT_EQ(Graph().legendChosen, 1);
  const ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  // One undo takes back all the edited values together, so they were stored as a single step.
  ExpectAsBefore();
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(GraphDialogTest, LegendOptionsApplyAtOnceCancelRestoresOKLeavesOneStep) {
  const ObjectID legend = Graph().legend;
  ASSERT_NE(legend, 0u);
  auto record = [&]() { return *reinterpret_cast<LegendRecord*>(*OMGetObjectData(legend)); };
  LegendOptionsState s;
  ASSERT_EQ(LegendOptionsBegin(&s, legend), kOMDone);
  // Taking the values the state already holds must not count as a change.
  const LegendOptionValues same = s.values;
  LegendOptionsTake(&s, &same);
  EXPECT_EQ(s.changed, 0);
  // The legend's frame takes its rounding from the view, so the view is given corner ovals of 10
  // first. The numbers are 16.16 fixed point, hence the shift.
  view_->cornerOvalHeight = view_->cornerOvalWidth = 10 << 16;
  // The last value is the layout; 2 is what the third choice of the dialog's pop-up stores.
  LegendOptionValues v{1, 1, 1, 2};
  LegendOptionsTake(&s, &v);
  EXPECT_EQ(s.unapplied, 1);
  ASSERT_EQ(LegendOptionsApply(&s), kOMDone);
  EXPECT_EQ(record().hasBorder, 1);
  EXPECT_EQ(record().hasShadow, 1);
  EXPECT_EQ(record().layout, 2u);
  /* The frame: outlined, with a shadow and the view's rounded corners. */
  ASSERT_NE(record().frame, 0u);
  const LegendFrameRecord& frame = *reinterpret_cast<LegendFrameRecord*>(*OMGetObjectData(record().frame));
  EXPECT_EQ(frame.shadow, 1);
  EXPECT_EQ(Fixed(frame.round.cornerOvalHeight), 10 << 16);
  // A border that is switched on is a line of width 1 in fixed point.
  EXPECT_EQ(Fixed(frame.round.shape.style.shBorder), 1 << 16);
  ASSERT_EQ(LegendOptionsFinish(&s, false), kOMDone);
  EXPECT_EQ(record().hasBorder, 0);
  EXPECT_EQ(record().layout, 0u);
  EXPECT_EQ(DocumentTransaction(document_), 0u);

  // The same state is begun again after its Finish. This time the values go straight from Take to
  // OK, so Finish applies them.
  ASSERT_EQ(LegendOptionsBegin(&s, legend), kOMDone);
  LegendOptionsTake(&s, &v);
  ASSERT_EQ(LegendOptionsFinish(&s, true), kOMDone);
  EXPECT_EQ(record().layout, 2u);
  const ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(record().layout, 0u);
  if (redo != 0) OMDisposeObject(&redo);
}

// Checks both directions of the conversion between drawing units and the unit of a size field,
// then rounding and the inputs that are refused.
TEST(GraphLengths, UnitsOfTheSizeFields) {
  struct Case {
    SInt16 unit;
    SInt32 drawingUnits;
    double shown;
  };
  // 288 drawing units at 96 to the inch are 3 inches, and 3 * 2.54 = 7.62 in unit 2. Unit 3 is 12
  // drawing units long, so 288 / 12 = 24, and unit 4 is the drawing unit itself.
  const Case cases[] = {{1, 288, 3.0}, {2, 288, 7.62}, {3, 288, 24.0}, {4, 288, 288.0}, {1, 192, 2.0}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(GraphLengthInUnit(c.drawingUnits, c.unit), c.shown) << c.unit;
    EXPECT_EQ(GraphLengthFromUnit(c.shown, c.unit), c.drawingUnits) << c.unit;
  }
  EXPECT_EQ(GraphLengthFromUnit(2.504, 1), 240);   // 240.4 + 0.5, truncated
  // 2.51 * 96 = 240.96, and with the half added 241.46, which is cut to 241. Cutting without the
  // half would give 240.
  EXPECT_EQ(GraphLengthFromUnit(2.51, 1), 241);
  EXPECT_EQ(GraphLengthFromUnit(std::nan(""), 1), -1);
  // -1 marks a length that cannot be used. 1e9 would still fit in an SInt32, so the limit is
  // tighter than the range of the type.
  EXPECT_EQ(GraphLengthFromUnit(1e9, 4), -1);
}

TEST(GraphDefaultsPalettes, CellsAndPicksKeepTheSeriesDistinct) {
  const Rect item{100, 50, 134, 380};   // 330 wide: cells of 18 every 20
  // Cells start 4 inside the item and follow every 20: cell n begins at 54 + 20 * (n - 1), so cell
  // 16 at 354, and each is 18 wide.
  EXPECT_EQ(GraphPaletteCell(&item, 1), (Rect{104, 54, 130, 72}));
  EXPECT_EQ(GraphPaletteCell(&item, 16), (Rect{104, 354, 130, 372}));
  struct Hit {
    Point at;
    int cell;
  };
  // Points are given as v, h. Cell 1 covers 54 to 72 across, so 71 hits it, 73 falls in the gap
  // and 74 starts cell 2. The others lie above the cells, in the last cell, and beyond either end;
  // 0 means no cell.
  const Hit hits[] = {{{110, 54}, 1},  {{110, 71}, 1}, {{110, 73}, 0},  {{110, 74}, 2},
                      {{103, 60}, 0},  {{110, 371}, 16}, {{110, 380}, 0}, {{110, 40}, 0}};
  for (const Hit& h : hits) EXPECT_EQ(GraphPaletteCellAt(&item, h.at), h.cell) << h.at;

  GraphDefaultsState s{};
  GraphDefaultClassSettings(s.settings);
  // Series count from 1 and each symbol takes four bytes, so series 3 is read 8 bytes into the
  // table.
  auto symbol = [&](int cell) { return nble::GetU32(s.settings + kGraphSetSymbols + 4 * (cell - 1)); };
  const UInt32 third = symbol(3), seventh = symbol(7);
  // Picking a symbol that another series holds swaps the two, so no symbol is lost or used twice.
  GraphDefaultsPickSymbol(&s, 3, seventh);
  EXPECT_EQ(symbol(3), seventh);
  EXPECT_EQ(symbol(7), third);
  GraphDefaultsPickSymbol(&s, 2, 0);   // held by none of 1-15: swaps with 16
  EXPECT_EQ(symbol(2), 0u);
  // Series 2 held symbol 1 before the pick, and the swap moves it to series 16.
  EXPECT_EQ(symbol(16), 1u);
  const RGBColor red{0xFFFF, 0, 0};
  const RGBColor before = {nble::GetU16(s.settings + kGraphSetColors), nble::GetU16(s.settings + kGraphSetColors + 2),
                           nble::GetU16(s.settings + kGraphSetColors + 4)};
  GraphDefaultsPickColor(&s, 1, &red);
  // Red goes to series 1 first and then to series 5. Afterwards the red component of series 1 is
  // back at its starting value, so the two do not share the colour.
  GraphDefaultsPickColor(&s, 5, &red);
  // A colour is three 16-bit components, 6 bytes, so series 5 starts at 6 * 4 = 24.
  EXPECT_EQ(nble::GetU16(s.settings + kGraphSetColors + 6 * 4), 0xFFFF);
  EXPECT_EQ(nble::GetU16(s.settings + kGraphSetColors), before.red);
  GraphDefaultsPickPattern(&s, 4, 3);
  EXPECT_EQ(nble::GetI16(s.settings + kGraphSetPatterns + 2 * 3), -2);
}

/* A pattern cell whose series has no fill pattern shows the program's
   "no pattern" mark: a picture that fits the cell and draws a ring struck
   through. */
TEST(GraphDefaultsPalettes, TheNoPatternMarkFitsAPaletteCellAndDrawsARingStruckThrough) {
  // The converter has to be in place before resources are read from the file. It is taken out
  // again at the end, so that later tests do not inherit it.
  ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
  const SInt16 file = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
  ASSERT_GT(file, 0);
  PicHandle pic = GetPicture(20103);
  ASSERT_NE(pic, nullptr);
  const Rect frame = (*pic)->picFrame;
  const Rect item{100, 50, 134, 380};
  const Rect cell = GraphPaletteCell(&item, 1);
  // The cell is 18 wide and 26 high, and the picture has to fit at its own size.
  EXPECT_LE(frame.right - frame.left, cell.right - cell.left);
  EXPECT_LE(frame.bottom - frame.top, cell.bottom - cell.top);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  GrafPtr port = nbtest::NewTestPort(20, 20);
  SetPort(port);
  EraseRect(&port->portRect);
  // Drawn into its own frame, the picture is not scaled, so the pixel positions below are the
  // picture's own.
  DrawPicture(pic, &frame);
  // The mask drops the top byte of the pixel, so a pixel is dark when its three colour bytes are
  // all zero.
  auto dark = [&](SInt16 h, SInt16 v) { return (nbtest::PortPixel(port, h, v) & 0xFFFFFFu) == 0; };
  EXPECT_TRUE(dark(5, 1)) << "the ring's top";
  EXPECT_TRUE(dark(1, 5)) << "the ring's left side";
  EXPECT_TRUE(dark(5, 6)) << "the stroke across the middle";
  EXPECT_FALSE(dark(5, 5)) << "beside the stroke";
  EXPECT_FALSE(dark(0, 0)) << "outside the ring";
  EXPECT_FALSE(dark(15, 15)) << "outside the frame";
  // The earlier port is made current again before the test port goes, so the current port never
  // points to a disposed one.
  SetPort(saved);
  nbtest::DisposeTestPort(port);
  CloseResFile(file);
  ASI_SetResourceByteOrder(nullptr, nullptr);
}

TEST_F(GraphDialogTest, FrameStyleTakesTheFillAndTheAxesPensAndSetsThemApart) {
  const ObjectID frame = Graph().frame;
  ASSERT_NE(frame, 0u);
  // Style messages sent to the graph act on its selected part, so the frame has to be selected
  // first.
  ASSERT_EQ(OMSendSimpleMsg(frame, kItemSelect), kOMDone);
  ASSERT_TRUE(Graph().display.composite.selected != nullptr);
  ItemStyleAttributes set{};
  set.present = kStyleFillPattern | kStylePenWidth;
  set.fillPattern = 3;
  set.penWidth = 2 << 16;
  ItemStyleMessage m{};
  m.header.target = graph_;
  m.header.code = kItemSetStyle;
  m.style = &set;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // Part of the request goes to the axes and part to the frame, yet the caller's structure must
  // not come back with fewer attributes marked.
  EXPECT_EQ(UInt16(set.present), kStyleFillPattern | kStylePenWidth);   // the caller's mask comes back
  for (int d = 0; d < 2; ++d)
    EXPECT_EQ(Fixed(reinterpret_cast<const RealAxisData*>(*OMGetObjectData(Axis(d)))->axis.axLine.width), 2 << 16);

  ItemStyleAttributes got{};
  m.header.code = kItemGetStyle;
  m.style = &got;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(SInt16(got.fillPattern), 3);
  EXPECT_EQ(Fixed(got.penWidth), 2 << 16);
  EXPECT_NE(got.present & kStylePenWidth, 0);
  /* Axes of different widths leave the width out of the frame's style. */
  ItemStyleAttributes thin{};
  // Only the second axis becomes thinner, 1 against 2, so the axes no longer have one width to
  // report.
  thin.present = kStylePenWidth;
  thin.penWidth = 1 << 16;
  ItemStyleMessage one{};
  one.header.target = Axis(1);
  one.header.code = kItemSetStyle;
  one.style = &thin;
  ASSERT_EQ(OMSendMessage(&one.header), kOMDone);
  // The message still points to this structure, so it is cleared in place; bits left from the
  // first answer would otherwise hide a missing one.
  got = ItemStyleAttributes{};
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(got.present & kStylePenWidth, 0);
  EXPECT_NE(got.present & kStyleFillPattern, 0);
}

TEST_F(GraphDialogTest, NotesGoBelowTheShownAxesTheTitleAboveAndNotesAreExportedALineEach) {
  const Rect xAxis = ViewItemGetRect(Axis(0), kItemGetBounds);
  const Rect xTitle = ViewItemGetRect(Graph().xAxisTitle, kItemGetBounds);
  DisplayPointMessage p{};
  p.header.target = graph_;
  p.header.code = kDisplayNotePoint;
  ASSERT_EQ(OMSendMessage(&p.header), kOMDone);
  EXPECT_EQ(p.point.h, kDialogPlotArea.left);
  // Notes start 2 below whichever reaches further down, the x axis or its title.
  EXPECT_EQ(p.point.v, std::max<SInt16>(xAxis.bottom, xTitle.bottom) + 2);

  /* The display title stands above the anchor rectangle, 2 up without a
     title of its own. */
  p.header.code = kDisplayTitlePoint;
  ASSERT_EQ(OMSendMessage(&p.header), kOMDone);
  const Rect anchor = GraphAnchorRect(OMGetObjectData(graph_), graph_);
  // A point is v before h: 2 above the anchor's top, at its left edge.
  EXPECT_EQ(p.point, (Point{SInt16(anchor.top - 2), anchor.left}));

  ASSERT_EQ(AddNote(graph_, "First note"), kOMDone);
  ASSERT_EQ(AddNote(graph_, "Second note"), kOMDone);
  // Each note ends its own line with a carriage return and a line feed, the last one included.
  EXPECT_EQ(nbtest::ExportedText(graph_), "First note\r\nSecond note\r\n");
}

/* The program's layouts hold, at the numbers the dialogs use, items of the
   kinds they read. */
TEST(GraphDialogLayouts, ItemsStandWhereTheDialogsLookForThem) {
  ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
  const SInt16 file = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
  ASSERT_GT(file, 0);
  // The kind numbers as the layouts store them, limited to those the dialogs here read.
  constexpr SInt16 kButton = 1, kCheck = 2, kEdit = 4, kPopUp = 8, kEditMenu = 9, kUser = 13;
  struct Layout {
    SInt16 id;
    std::vector<std::pair<SInt16, SInt16>> items;   // item, kind
  };
  // Items that are not listed, such as 12 and 13 of the graph options, are not checked. An item
  // that is moved in a layout has to be moved here and in its dialog's code together.
  const Layout layouts[] = {
      {kGraphOptionsDCmd, {{1, kButton}, {2, kButton}, {3, kButton}, {4, kCheck}, {5, kCheck}, {6, kCheck},
                           {7, kEdit}, {8, kPopUp}, {9, kEdit}, {10, kPopUp}, {11, kPopUp}, {14, kPopUp},
                           {15, kCheck}, {16, kCheck}}},
      {kGraphDefaultsDCmd, {{1, kButton}, {2, kButton}, {3, kCheck}, {4, kEdit}, {5, kPopUp}, {6, kEdit},
                            {7, kPopUp}, {8, kPopUp}, {9, kPopUp}, {10, kPopUp}, {11, kPopUp}, {12, kPopUp},
                            {17, kUser}, {18, kUser}, {19, kUser}, {26, kPopUp}}},
      {kLegendOptionsDCmd, {{1, kButton}, {2, kButton}, {3, kButton}, {4, kCheck}, {5, kCheck}, {6, kCheck},
                            {7, kPopUp}}},
      {kRealAxisLongDCmd, {{1, kButton}, {2, kButton}, {3, kButton}, {4, kButton}, {5, kCheck}, {6, kCheck},
                           {7, kCheck}, {8, kCheck}, {9, kCheck}, {10, kEdit}, {11, kEdit}, {12, kEdit},
                           {13, kEdit}, {14, kEdit}, {15, kEdit}, {16, kPopUp}, {17, kPopUp}, {18, kEdit},
                           {19, kEdit}, {20, kPopUp}, {21, kPopUp}, {22, kPopUp}, {23, kPopUp}, {35, kCheck}}},
      {kRealAxisShortDCmd, {{1, kButton}, {2, kButton}, {3, kButton}, {4, kButton}, {5, kCheck}, {6, kEditMenu},
                            {7, kCheck}, {8, kCheck}, {9, kEdit}, {10, kEdit}, {11, kPopUp}, {12, kPopUp},
                            {13, kPopUp}, {14, kPopUp}, {18, kCheck}}},
      {kDataRowAxisDCmd, {{1, kButton}, {2, kButton}, {3, kButton}, {4, kCheck}}},
      {kNominalAxisDCmd, {{1, kButton}, {2, kButton}, {3, kButton}, {4, kCheck}, {5, kPopUp}, {6, kPopUp},
                          {7, kPopUp}}},
  };
  for (const Layout& l : layouts) {
    // Looks only in the current resource file, the one just opened, so a layout of the same number
    // in another open file cannot stand in.
    Handle h = Get1Resource('DCmd', l.id);
    ASSERT_NE(h, nullptr) << l.id;
    CmdoTemplate t;
    ASSERT_TRUE(ReadCmdoTemplate(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), &t)) << l.id;
    // The layout states its own number of items; a difference means that the reader lost its place
    // or stopped early.
    EXPECT_EQ(SInt16(t.items.size()), t.declaredCount) << l.id;
    for (const auto& [item, kind] : l.items) {
      // Item numbers count from 1, so the number may equal the size, and the index below is one
      // less.
      ASSERT_LE(size_t(item), t.items.size()) << l.id;
      EXPECT_EQ(t.items[size_t(item - 1)].kind, kind) << l.id << " item " << item;
    }
  }
  CloseResFile(file);
  ASI_SetResourceByteOrder(nullptr, nullptr);
}

}  // namespace
}  // namespace drawtest
