// A results table of 1,000 rows and 20 columns after one value changed:
// the grid counts its body again, lays itself out (every cell formatted and
// measured) and draws what an 800 x 600 window shows of it. The target is
// one frame at 60 Hz (16.7 ms) for the layout and the drawing together,
// the time reported for each change. The window's pixels are an
// off-screen port; the table's top-left corner is at the window's.
//
// Columns: doubles made in place, not the extended reals a text import makes
// (first_calculation_bench.cpp and BM_AccessBlockRead time imported columns).
#include <benchmark/benchmark.h>

#include <cstring>

#include "analysis_display.h"
#include "data_types.h"
#include "innards.h"
#include "om.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "results_table.h"
#include "row_pass.h"
#include "variables.h"

namespace {

constexpr SInt16 kRows = 1000;
constexpr SInt16 kColumns = 20;
constexpr SInt16 kWindowWidth = 800;
constexpr SInt16 kWindowHeight = 600;

ObjectID gBody = 0;

/* The analysis display of the benchmark: the body is its only variable. */
OMStatus BenchOutput(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    case kDisplayMapVarSpecToIDs: {
      auto& a = OMArgs<VarSpecMapMessage>(m);
      a.answer = NewHandleClear(Size(3 * sizeof(ObjectID)));
      if (a.answer != nullptr) reinterpret_cast<ObjectID*>(*a.answer)[2] = gBody;
      return kOMDone;
    }
    default: return kOMNotHandled;
  }
}

/* The table that holds the grid: it takes whatever the grid tells it. */
OMStatus BenchTable(OMMessage* m) {
  switch (m->code) {
    case kOMCreate: OMArgs<OMCreateMessage>(m).data = nullptr; return kOMDone;
    default: return kOMDone;
  }
}

void SetCell(ObjectID v, SInt16 r, SInt16 c, double x) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  std::memcpy(f.value, &x, sizeof x);
  const UInt32 index[4] = {UInt32(r), UInt32(c), 0, 0};
  SendVariableSetValue(v, &f, 2, index);
}

/* The benchmark's registry (bench/row_pass.h) with the grid, its table
   and its body. */
struct World : nbbench::BenchDataSet {
  World() {
    static const unsigned char kOutputName[] = "\x0b" "BenchOutput";
    static const unsigned char kTableName[] = "\x0a" "BenchTable";
    const ClassID outputClass = OMAddClass(registry, BenchOutput, kTObjectClass, 'BOut', kOutputName);
    const ClassID tableClass = OMAddClass(registry, BenchTable, kTObjectClass, 'BTab', kTableName);
    OMInitializeClass(outputClass);
    OMInitializeClass(tableClass);
    output = OMNewObject(outputClass, document);
    table = OMNewObject(tableClass, document);

    gBody = OMNewObject(kTVariableClass, 0);
    SetVariableAttributeFields(gBody, kDoubleType, 0, kAppearanceContinuous, 3, 0);
    VariableShapeMessage shape{};
    shape.header.target = gBody;
    shape.header.code = kVarSetShape;
    shape.dimensionCount = 2;
    shape.lower[0] = shape.lower[1] = 1;
    shape.upper[0] = kRows;
    shape.upper[1] = kColumns;
    OMSendMessage(&shape.header);
    for (SInt16 r = 1; r <= kRows; ++r)
      for (SInt16 c = 1; c <= kColumns; ++c) SetCell(gBody, r, c, r * 1.25 + c / 7.0);

    grid = OMNewObject(kTSpreadSheetClass, document);
    InnardAttachMessage attach{};
    attach.header.target = grid;
    attach.header.code = kInnardAttachToDisplay;
    attach.display = table;
    attach.block = DisplaySourceRecord{0, output, 1, 1, kGatherCells, 0, 0};
    OMSendMessage(&attach.header);

    InitGraf(&qd.thePort);
    Rect bounds{0, 0, kWindowHeight, kWindowWidth};
    NewGWorld(&window, 32, &bounds, nullptr, nullptr, 0);
  }
  ~World() {
    if (window != nullptr) DisposeGWorld(window);
    OMDisposeObject(&grid);
    OMDisposeObject(&gBody);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  ObjectID output = 0, table = 0, grid = 0;
  GWorldPtr window = nullptr;
};

void BM_TableLayoutAndDrawAfterOneChange(benchmark::State& state) {
  World w;
  if (w.window == nullptr) {
    state.SkipWithError("no off-screen port");
    return;
  }
  SetPort(w.window);
  Handle data = OMGetObjectData(w.grid);
  SpreadSheetMapVariables(w.grid, data);
  SpreadSheetRecount(data);
  SpreadSheetLayout(w.grid, data, 0);
  const SpreadSheetRecord* r = SpreadSheetOf(data);
  if (r == nullptr || r->rowCount != kRows || r->columnCount != kColumns || r->rowSizes == nullptr) {
    state.SkipWithError("the grid did not lay itself out");
    return;
  }
  double value = 0;
  for (auto _ : state) {
    SetCell(gBody, 500, 10, value += 1000.5);
    SpreadSheetMapVariables(w.grid, data);
    SpreadSheetRecount(data);
    SpreadSheetLayout(w.grid, data, 0);
    SetPort(w.window);
    SpreadSheetDraw(w.grid, data);
  }
  state.counters["cells"] = double(kRows) * kColumns;
}
BENCHMARK(BM_TableLayoutAndDrawAfterOneChange)->Unit(benchmark::kMillisecond);

}  // namespace
