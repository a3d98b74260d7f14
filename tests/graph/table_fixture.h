/*
** Fixture of the results table tests: a grid attached to the graph
** fixture's frame with its body and label variables behind the test
** output, a port to measure text in, and helpers to lay it out, read its
** sizes and export it.
*/
#ifndef NB_TESTS_GRAPH_TABLE_FIXTURE_H
#define NB_TESTS_GRAPH_TABLE_FIXTURE_H

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graph_fixture.h"
#include "results_table.h"
#include "support/exported_text.h"
#include "support/pascal_text.h"
#include "support/qd_ascii.h"
#include "view_shapes.h"

namespace graphtest {

class TableTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    port_ = nbtest::NewTestPort(400, 400);
    grid_ = OMNewObject(kTSpreadSheetClass, document_);
    ASSERT_NE(grid_, 0u);
    ASSERT_EQ(Attach(grid_, frame_, Block(1, 1, kGatherCells, 0)), kOMDone);
  }
  void TearDown() override {
    if (OMValidObjectID(grid_)) OMDisposeObject(&grid_);
    nbtest::DisposeTestPort(port_);
    GraphTest::TearDown();
  }

  /* A rows x columns body of doubles, value(r, c); NaN = missing. */
  template <typename F>
  ObjectID Body(SInt16 rows, SInt16 columns, F value) {
    ObjectID v = Keep(OMNewObject(kTVariableClass, 0));
    EXPECT_NE(v, 0u);
    SetVariableAttributeFields(v, kDoubleType, 0, kAppearanceContinuous, 2, 0);
    VariableShapeMessage shape{};
    shape.header.target = v;
    shape.header.code = kVarSetShape;
    shape.dimensionCount = 2;
    shape.upper[0] = rows;
    shape.upper[1] = columns;
    shape.lower[0] = shape.lower[1] = 1;
    EXPECT_EQ(OMSendMessage(&shape.header), kOMDone);
    for (SInt16 r = 1; r <= rows; ++r)
      for (SInt16 c = 1; c <= columns; ++c) SetCell(v, r, c, value(r, c));
    return v;
  }
  static void SetCell(ObjectID v, SInt16 r, SInt16 c, double x) {
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    std::memcpy(f.value, &x, 8);
    if (std::isnan(x)) ReturnMissing(&f);
    const UInt32 index[4] = {UInt32(r), UInt32(c), 0, 0};
    EXPECT_EQ(SendVariableSetValue(v, &f, 2, index), kOMDone);
  }

  /* The output answers the grid's roles: body, row labels, column labels. */
  void Show(ObjectID body, ObjectID rowLabels = 0, ObjectID columnLabels = 0) {
    Seen().output.clear();
    if (rowLabels != 0) Seen().output.push_back({kVarSpecRowHeader, 1, rowLabels, 1});
    if (columnLabels != 0) Seen().output.push_back({kVarSpecColumnHeader, 1, columnLabels, 1});
    Seen().output.push_back({kVarSpecTableBody, 1, body, 1});
  }

  /* What a change of the variables does: map, recount, lay out. */
  void Lay(UInt8 forced = 0) {
    Handle data = OMGetObjectData(grid_);
    SpreadSheetMapVariables(grid_, data);
    SpreadSheetRecount(data);
    SpreadSheetLayout(grid_, data, forced);
  }

  SpreadSheetRecord& Grid() const { return *SpreadSheetOf(OMGetObjectData(grid_)); }
  static std::vector<SInt16> SizesOf(Handle h) {
    if (h == nullptr) return {};
    const auto* p = reinterpret_cast<const SInt16*>(*h);
    return std::vector<SInt16>(p, p + GetHandleSize(h) / 2);
  }

  /* Each value under its own id, so that values of one key add up. */
  OMStatus AddParam(const char* key, const void* value, UInt32 length) {
    ParameterMessage m{};
    m.header.target = grid_;
    m.header.code = kParameterAdd;
    nbtest::SetPascal(m.key, key);
    m.id = ++parameterId_;
    m.length = length;
    m.value = const_cast<void*>(value);
    return OMSendMessage(&m.header);
  }
  void AddRowNote(SInt16 row, const char* text) {
    UInt8 value[258] = {};
    std::memcpy(value, &row, 2);
    nbtest::SetPascal(value + 2, text);
    ASSERT_EQ(AddParam("RowString", value, sizeof value), kOMDone);
  }

  static std::string Exported(ObjectID object) { return nbtest::ExportedText(object); }

  /* The text the grid shows for body cell (r, c). */
  std::string CellText(SInt16 r, SInt16 c) const {
    Finger f;
    ClearFinger(&f);
    const UInt32 index[2] = {UInt32(r), UInt32(c)};
    EXPECT_EQ(SendVariableGetValue(Grid().bodyVariable, &f, 2, index), kOMDone);
    Str255 text;
    SpreadSheetCellText(OMGetObjectData(grid_), r, c, kTableWidthLimit, &f, text);
    DisposeFinger(&f);
    return nbtest::Text(text);
  }

  GrafPtr port_ = nullptr;
  SInt32 parameterId_ = 0;
  ObjectID grid_ = 0;
};

}  // namespace graphtest

#endif
