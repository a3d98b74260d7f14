/*
** Fuzz target for formula text as a user types it for a column: the input
** is the text, compiled for a column of a data set that has a number
** column a, a text column t and three rows, with the function library of
** the plug-in folder (the class installation loads it), and evaluated into
** the column when it compiles.
**
** What must hold: compiling ends with success or with an error whose range
** lies inside the text (or marks the whole text); a compiled formula
** evaluates without reading freed memory (the sanitizer build's part) and
** leaves the column its three rows; the formula goes without a trace.
*/
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "data_set.h"
#include "data_types.h"
#include "expressions.h"
#include "formula_engine.h"
#include "fuzz_objects.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "value_text.h"
#include "variables.h"

namespace {

using nbfuzz::Check;

constexpr SInt32 kRows = 3;
/* Longer texts only repeat what shorter ones reach, more slowly. */
constexpr size_t kLongestText = 4096;

ObjectID NewColumn(ObjectID document, const char* name, UInt32 type) {
  ObjectID v = OMNewObject(kTDataVariableClass, document);
  Check(v != 0);
  SetVariableAttributeFields(v, type, 0, kAppearanceContinuous, 2, 0);
  Str255 pname;
  pname[0] = UInt8(std::strlen(name));
  std::memcpy(pname + 1, name, pname[0]);
  OMSetNameString(v, pname);
  Check(SetVariableRowCount(v, kRows) == kOMDone);
  return v;
}

void Put(ObjectID v, SInt32 row, Finger* f) {
  const UInt32 index[4] = {UInt32(row), 0, 0, 0};
  Check(SendVariableSetValue(v, f, 1, index) == kOMDone);
}

struct FormulaWorld {
  FormulaWorld() {
    document = OMNewObject(kTDocumentClass, 0);
    Check(document != 0 && CreateNewDataSet(document, kTDataSetClass, nullptr, &dataSet) == kOMDone);
    const ObjectID a = NewColumn(document, "a", kDoubleType);
    const ObjectID t = NewColumn(document, "t", kTextType);
    result = NewColumn(document, "r", kDoubleType);
    const double numbers[kRows] = {1.5, -2, 1e300};
    const char* texts[kRows] = {"Oslo", "", "a b"};
    for (SInt32 row = 1; row <= kRows; ++row) {
      Finger f;
      ClearFinger(&f);
      f.type = kDoubleType;
      std::memcpy(f.value, &numbers[row - 1], 8);
      Put(a, row, &f);
      Str255 s;
      s[0] = UInt8(std::strlen(texts[row - 1]));
      std::memcpy(s + 1, texts[row - 1], s[0]);
      ClearFinger(&f);
      PointFingerAtString(&f, s);
      Put(t, row, &f);
    }
    Handle ids = NewHandle(3 * Size(sizeof(ObjectID)));
    Check(ids != nullptr);
    const ObjectID columns[3] = {a, t, result};
    std::memcpy(*ids, columns, sizeof columns);
    Check(TackVariablesOntoDataSet(dataSet, 3, ids, -2) == kOMDone);
    DisposeHandle(ids);
  }
  nbfuzz::ObjectWorld objects;
  ObjectID document = 0, dataSet = 0, result = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FormulaWorld world;
  if (size > kLongestText) return 0;
  ObjectID formula = OMNewObject(kTGenericExpressionClass, world.document);
  Check(formula != 0);
  if (ExpressionSetText(formula, UInt32(size), data) == kOMDone) {
    ExpressionCompileMessage c{};
    c.header.target = formula;
    c.header.code = kExprCompile;
    c.owner = world.dataSet;
    c.variable = world.result;
    const OMStatus status = OMSendMessage(&c.header);
    if (status == kOMDone && c.errorCode == 0) {
      ExpressionEvaluateMessage e{};
      e.header.target = formula;
      e.header.code = kExprEvaluate;
      e.variable = world.result;
      (void)OMSendMessage(&e.header);
      Check(GetVariableRowCount(world.result) == kRows);
    } else if (c.errorCode != 0) {
      Check(c.errorStart <= c.errorEnd);
      Check(c.errorStart <= size && (c.errorEnd <= size || c.errorEnd == 32767));
    }
  }
  OMDisposeObject(&formula);
  return 0;
}
