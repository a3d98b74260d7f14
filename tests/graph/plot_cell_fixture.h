/*
** Fixture of the cell plot tests: the plot fixture's graph with a cell
** plot gathering by cells, columns standing for the cell values, error
** terms and references, change notices that name a change object, and a
** drawing pass into the test port read back as pixels at the places that
** the plot's own axes map cells and values to.
*/
#ifndef NB_TESTS_GRAPH_PLOT_CELL_FIXTURE_H
#define NB_TESTS_GRAPH_PLOT_CELL_FIXTURE_H

#include <cstring>
#include <vector>

#include "graph/plot_cell_internal.h"
#include "platform/fixmath/fixmath.h"
#include "plot_fixture.h"
#include "support/pascal_text.h"
#include "support/qd_ascii.h"

namespace plottest {

constexpr ClassID kConcreteClasses[] = {kTCellBarPlotClass, kTCellBoxPlotClass, kTCellLinePlotClass,
                                        kTCellPointPlotClass, kTCellNeedlePlotClass};

/* The port's pixels after a pass. */
struct Pixels {
  GrafPtr port = nullptr;
  std::vector<uint32_t> pixels;
  static constexpr SInt16 kSize = 400;
  uint32_t At(SInt16 h, SInt16 v) const {
    return h < 0 || v < 0 || h >= kSize || v >= kSize ? 0xFFFFFFFFu : pixels[size_t(v) * kSize + size_t(h)];
  }
  static bool White(uint32_t p) { return (p & 0xFFFFFF) == 0xFFFFFF; }
  bool Inked(SInt16 h, SInt16 v) const { return !White(At(h, v)); }
  int InkIn(SInt16 left, SInt16 right, SInt16 top, SInt16 bottom) const {
    int n = 0;
    for (SInt16 v = std::min(top, bottom); v <= std::max(top, bottom); ++v)
      for (SInt16 h = left; h <= right; ++h) n += Inked(h, v) ? 1 : 0;
    return n;
  }
};

/* A pass over axes of the test's own: cell i at h = 50 + 40 i, value x at
   v = 200 - 10 x, categories 20 pixels wide, the port as the plot area. */
inline Fixed TestCategoryMap(Handle, float, SInt16* const* level) {
  return level == nullptr ? 0 : Long2Fix(50 + 40 * (*level)[0]);
}
inline Fixed TestValueMap(Handle, float value, SInt16* const*) { return X2Fix(200.0 - 10.0 * double(value)); }
constexpr SInt16 kTestCategoryWidth = 20;
inline SInt16 CellH(int index) { return SInt16(50 + 40 * index); }
inline SInt16 ValueV(double value) { return SInt16(std::lround(200.0 - 10.0 * value)); }

/* One cell handed to a step: its level indices and values (NaN missing;
   an object's id when `object` is set). */
struct TestCell {
  std::vector<SInt16> levels;
  std::vector<double> values;
  ObjectID object = 0;
};

class CellPlotTest : public PlotTest {
 protected:
  /* The output: cell values (5003), error terms (5004, 1..), and a
     reference per cell (5011) when given. */
  void Show(const std::vector<double>& values, const std::vector<std::vector<double>>& errors = {},
            const std::vector<double>& references = {}) {
    World().output.clear();
    if (!values.empty()) World().output.push_back({5003, 1, Column(values)});
    for (size_t i = 0; i < errors.size(); ++i) World().output.push_back({5004, SInt16(i + 1), Column(errors[i])});
    if (!references.empty()) World().output.push_back({5011, 1, Column(references)});
  }

  /* A graph with a cell plot of `cls` over the output, gathering by
     cells, laid out. */
  ObjectID NewCellPlot(ClassID cls) {
    const ObjectID plot = NewPlot(cls);
    DisplaySourceMessage source{};
    source.header.target = plot;
    source.header.code = kInnardTakeSource;
    source.source = DisplaySourceRecord{0, output_, 1, 1, kGatherCells, 0, 0};
    EXPECT_EQ(OMSendMessage(&source.header), kOMDone);
    Relayout();
    return plot;
  }

  void SetDouble(ObjectID plot, const char* key, double value) {
    ASSERT_EQ(PlotParamAddDouble(Parameters(plot), nbtest::PStr(key).bytes, 1, value), noErr);
  }

  static PlotAxisBounds YBounds(ObjectID plot) {
    EXPECT_EQ(OMSendSimpleMsg(plot, kPlotRecomputeBounds), kOMDone);
    return Data(plot).plot.yBounds;
  }

  /* Notice 25 naming one object, its change object and kind. */
  static OMStatus NoticeWithChange(ObjectID target, ObjectID object, ObjectID change, SInt32 kind) {
    Handle e = NewHandleClear(kChangeEnquirerHeaderSize + Size(sizeof(ChangeNote)));
    reinterpret_cast<UInt32*>(*e)[0] = kChangeEnquirerTag;
    reinterpret_cast<UInt32*>(*e)[1] = 1;
    ChangeNote* note = reinterpret_cast<ChangeNote*>(*e + kChangeEnquirerHeaderSize);
    note->object = object;
    note->change = change;
    note->kind = kind;
    OMChangeNoticeMessage m{};
    m.header.target = target;
    m.header.code = kOMChangeNotice;
    m.enquirer = e;
    const OMStatus status = OMSendMessage(&m.header);
    DisposeHandle(e);
    return status;
  }

  /* A white port, one pass (650), the pixels. */
  Pixels Draw(ObjectID plot) {
    SetPort(port_);
    const Rect all{0, 0, Pixels::kSize, Pixels::kSize};
    EraseRect(&all);
    PenNormal();
    EXPECT_EQ(OMSendSimpleMsg(plot, kPlotDraw), kOMDone);
    Pixels p;
    p.port = port_;
    p.pixels.resize(size_t(Pixels::kSize) * Pixels::kSize);
    for (SInt16 v = 0; v < Pixels::kSize; ++v)
      for (SInt16 h = 0; h < Pixels::kSize; ++h) p.pixels[size_t(v) * Pixels::kSize + size_t(h)] = nbtest::PortPixel(port_, h, v);
    return p;
  }

  /* A pass state over the test axes for the plot's record. */
  static nbcell::CellPlotDrawState TestPass(ObjectID plot) {
    nbcell::CellPlotDrawState s{};
    s.self = plot;
    s.plot = OMGetObjectData(plot);
    s.context.plotArea = Rect{0, 0, 300, 300};
    s.context.xMap = TestCategoryMap;
    s.context.yMap = TestValueMap;
    s.categoryWidth = kTestCategoryWidth;
    s.referenceFixed = TestValueMap(nullptr, 0, nullptr);
    s.referencePixel = ValueV(0);
    s.referenceInRange = 1;
    s.cellsPerSeries = 1;
    s.dimensionCount = 1;
    DefaultErrorBarStyle(0, &s.errorBarStyle);
    return s;
  }

  /* A white port, the cells through `step` in order, the pixels. */
  Pixels RunCells(nbcell::CellPlotDrawState* s, GatherCallback step, const std::vector<TestCell>& cells) {
    SetPort(port_);
    const Rect all{0, 0, Pixels::kSize, Pixels::kSize};
    EraseRect(&all);
    PenNormal();
    UInt32 number = 0;
    for (const TestCell& c : cells) {
      Handle levels = NewHandle(Size(c.levels.size() * sizeof(SInt16)));
      std::memcpy(*levels, c.levels.data(), c.levels.size() * sizeof(SInt16));
      Handle values = NewHandleClear(Size((c.values.size() + (c.object != 0 ? 1 : 0)) * sizeof(Finger)));
      Finger* f = reinterpret_cast<Finger*>(*values);
      size_t at = 0;
      if (c.object != 0) {
        ClearFinger(&f[0]);
        f[0].type = kObjectType;
        std::memcpy(f[0].value, &c.object, sizeof c.object);
        at = 1;
      }
      for (double v : c.values) {
        ClearFinger(&f[at]);
        f[at].type = kDoubleType;
        std::memcpy(f[at].value, &v, sizeof v);
        if (std::isnan(v)) ReturnMissing(&f[at]);
        ++at;
      }
      EXPECT_TRUE(step(++number, levels, values, s));
      DisposeHandle(levels);
      DisposeHandle(values);
    }
    if (s->previousValues != nullptr) {
      DisposeHandle(s->previousValues);
      s->previousValues = nullptr;
    }
    Pixels p;
    p.port = port_;
    p.pixels.resize(size_t(Pixels::kSize) * Pixels::kSize);
    for (SInt16 v = 0; v < Pixels::kSize; ++v)
      for (SInt16 h = 0; h < Pixels::kSize; ++h)
        p.pixels[size_t(v) * Pixels::kSize + size_t(h)] = nbtest::PortPixel(port_, h, v);
    return p;
  }

};

}  // namespace plottest

#endif
