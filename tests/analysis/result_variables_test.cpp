/*
** Result variables and the headers of results tables: the variables made
** for each data type and body kind, their shapes and marks, the table
** variable set entered into a display's list 1 (with a display class of
** the test's own that keeps its items), filling and emptying, number
** formats and records split into arrays.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_variables.h"
#include "om_changes.h"
#include "analysis_display.h"
#include "result_variables.h"
#include "support/pascal_text.h"
#include "tests/analysis/plain_object.h"
#include "tests/dataset/dataset_fixture.h"
#include "variable_usage.h"

namespace {

using nbtest::PStr;


/* A display that keeps list 1 in a vector: insert (1930), remove by
   object (1932) and look up by type and number (1935). */
std::vector<ADItem>& Items() {
  static std::vector<ADItem> items;
  return items;
}
// While this is set, inserting fails with memFullErr before anything is stored, which lets a test
// see how a half-finished set-up is undone.
bool& RefuseInserts() {
  static bool refuse = false;
  return refuse;
}

// Handles just the three list requests that table set-up needs. Inserted items are copied into the
// vector in order, removal looks at the object alone, and a lookup that finds nothing answers
// object 0, which tells the caller to make a new header.
OMStatus ListDisplay(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    case kADInsertItems: {
      const ADInsertMessage& a = OMArgs<ADInsertMessage>(m);
      if (RefuseInserts()) return memFullErr;
      for (SInt32 i = 0; i < a.count; ++i) Items().push_back(a.items[i]);
      return kOMDone;
    }
    case kADRemoveItems: {
      const ADRemoveMessage& a = OMArgs<ADRemoveMessage>(m);
      std::erase_if(Items(), [&](const ADItem& i) { return i.object == a.pattern.object; });
      return kOMDone;
    }
    case kADReturnItemID: {
      ADItemIDMessage& a = OMArgs<ADItemIDMessage>(m);
      a.object = 0;
      for (const ADItem& i : Items()) {
        if (i.type == a.type && i.number == a.number) a.object = i.object;
      }
      return kOMDone;
    }
    default: return kOMNotHandled;
  }
}

// Supplies a source object for the variables, the list-keeping display, and a data block that
// points to this display. The helpers read shapes, names and members back through messages, as
// other code would.
class ResultVariablesTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    probe_ = AddClass(antest::PlainObject, kTObjectClass, "TProbe", 'TPrb');
    // Both statics outlive a test, so items or a refusal left by an earlier one would change what
    // this one sees.
    Items().clear();
    RefuseInserts() = false;
    source_ = Keep(OMNewObject(probe_, 0));
    ASSERT_NE(source_, 0u);
    const ClassID c = AddClass(ListDisplay, kTObjectClass, "TListDisplay", 'TLsD');
    display_ = Keep(OMNewObject(c, 0));
    data_ = NewHandleClear(AnalysisDisplayDataSize(0));
    // Table set-up is given the data block and not the display, so the block has to name the
    // display that will receive the items.
    reinterpret_cast<AnalysisDisplayData*>(*data_)->display = display_;
  }
  void TearDown() override {
    DisposeHandle(data_);
    DataTest::TearDown();
  }

  // Packs the types as consecutive 2-byte values. The caller disposes the handle.
  static Handle Types(const std::vector<SInt16>& types) {
    Handle h = NewHandle(Size(types.size() * 2));
    std::memcpy(*h, types.data(), types.size() * 2);
    return h;
  }
  // Returns lower and upper bound for each dimension in turn. {1, 3, 1, 4} is three rows by four
  // columns, and {1, 0} is one dimension without rows.
  static std::vector<SInt32> Shape(ObjectID v) {
    VariableShapeMessage m{};
    m.header.target = v;
    m.header.code = kVarGetShape;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<SInt32> out;
    for (SInt16 d = 0; d < m.dimensionCount; ++d) {
      out.push_back(m.lower[d]);
      out.push_back(m.upper[d]);
    }
    return out;
  }
  static std::string Name(ObjectID v) {
    Str255 s;
    GetVariableName(v, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }
  // The data of a multi-variable is an array of 4-byte object numbers, one for each member. A
  // variable without data gives an empty vector.
  static std::vector<ObjectID> Members(ObjectID multi) {
    VariableDataMessage m{};
    m.header.target = multi;
    m.header.code = kVarGetData;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    const Size n = m.data == nullptr ? 0 : GetHandleSize(m.data) / 4;
    std::vector<ObjectID> out;
    for (Size i = 0; i < n; ++i) out.push_back(reinterpret_cast<const ObjectID*>(*m.data)[i]);
    return out;
  }
  // Registers a variable for clean-up but lets 0 through, so tests can check for a refused
  // creation themselves.
  ObjectID Made(ObjectID v) { return v == 0 ? 0 : Keep(v); }

  ClassID probe_ = 0;
  ObjectID source_ = 0;
  ObjectID display_ = 0;
  Handle data_ = nullptr;
};

// Enum, range and any types are refused. The floating types start with 3 digits and the rest with
// 0, and text has an appearance of its own. All are marked as generated by an analysis and start
// without rows.
TEST_F(ResultVariablesTest, ResultVariablesByDataType) {
  struct Case {
    UInt32 type;
    bool made;
    UInt32 appearance;
    UInt16 digits;
  };
  const Case cases[] = {{kShortType, true, 0, 0},  {kLongType, true, 0, 0},   {kExtendedType, true, 0, 3},
                        {kTextType, true, 1, 0},   {kObjectType, true, 0, 0}, {kSingleType, true, 0, 3},
                        {kDoubleType, true, 0, 3}, {kEnumType, false, 0, 0},  {kRangeType, false, 0, 0},
                        {kAnyType, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The flag chooses between the plain and the data variable class; everything else is expected
    // to be the same for both.
    for (UInt8 dataVariable : {0, 1}) {
      const ObjectID v = Made(CreateResultVariable(c.type, source_, PStr("r"), dataVariable));
      ASSERT_EQ(v != 0, c.made);
      if (v == 0) continue;
      EXPECT_EQ(OMGetObjectClass(v), dataVariable ? kTDataVariableClass : kTVariableClass);
      EXPECT_EQ(GetVariableDataType(v), c.type);
      EXPECT_EQ(GetVariableAppearance(v), c.appearance);
      EXPECT_EQ(GetVariablesCalcState(v), kAnalysisGeneratedState);
      EXPECT_EQ(GetVariablesDataSource(v), source_);
      VariableAttributes a{};
      qimGetVariableAttributes(v, &a);
      EXPECT_EQ(a.digits, c.digits);
      EXPECT_EQ(Shape(v), (std::vector<SInt32>{1, 0}));
      EXPECT_EQ(GetVariableRowCount(v), 0);
    }
  }
}

TEST_F(ResultVariablesTest, TwoDimensionalMatrixAndRecordShapes) {
  const ObjectID twoD = Made(Create2DAGVariable(kDoubleType, 3, 4, source_, PStr("t"), 1, 0));
  ASSERT_NE(twoD, 0u);
  EXPECT_EQ(Shape(twoD), (std::vector<SInt32>{1, 3, 1, 4}));
  const ObjectID matrix = Made(CreateMatrixVariable(kExtendedType, 0, 2, 2, source_, PStr("m"), 0));
  ASSERT_NE(matrix, 0u);
  EXPECT_EQ(OMGetObjectClass(matrix), kTMatrixVariableClass);
  // The arguments match the successful call above except for the type, so it is double that the
  // matrix refuses.
  EXPECT_EQ(CreateMatrixVariable(kDoubleType, 0, 2, 2, source_, PStr("m"), 0), 0u);
  Handle types = Types({kShortType, kDoubleType, kLongType});
  // Three fields laid out down give three rows by one column; laid out across, with the flag 0,
  // they give one row by three columns.
  const ObjectID down = Made(CreateRecordVariable(3, types, 1, source_, PStr("d"), 0));
  const ObjectID across = Made(CreateRecordVariable(3, types, 0, source_, PStr("a"), 0));
  ASSERT_NE(down, 0u);
  ASSERT_NE(across, 0u);
  EXPECT_EQ(Shape(down), (std::vector<SInt32>{1, 3, 1, 1}));
  EXPECT_EQ(Shape(across), (std::vector<SInt32>{1, 1, 1, 3}));
  // A record needs at least one field and a list of types.
  EXPECT_EQ(CreateRecordVariable(0, types, 1, source_, PStr("d"), 0), 0u);
  EXPECT_EQ(CreateRecordVariable(3, nullptr, 1, source_, PStr("d"), 0), 0u);
  DisposeHandle(types);
}

/* An analysis clears its table while it has no results, then sets the
   table's shape again before copying new values in: a data variable of two
   dimensions must take that shape as a plain one does. */
TEST_F(ResultVariablesTest, ClearedTablesTakeTheirShapeAgain) {
  for (UInt8 dataVariable : {0, 1}) {
    SCOPED_TRACE(int(dataVariable));
    const ObjectID table = Made(Create2DAGVariable(kDoubleType, 1, 3, source_, PStr("t"), 1, dataVariable));
    ASSERT_NE(table, 0u);
    ClearAGVariable(table);
    // Clearing keeps both dimensions and their lower bounds of 1 and sets the upper bounds to 0,
    // so the table is still two-dimensional but empty.
    EXPECT_EQ(Shape(table), (std::vector<SInt32>{1, 0, 1, 0}));
    Handle sizes = NewHandle(2 * sizeof(SInt16));
    // One row by three columns, the same shape the table was created with. It takes exactly the
    // three values copied in below.
    reinterpret_cast<SInt16*>(*sizes)[0] = 1;
    reinterpret_cast<SInt16*>(*sizes)[1] = 3;
    EXPECT_EQ(AdjustAGVarDimensions(table, 2, sizes), kOMDone);
    DisposeHandle(sizes);
    const double values[3] = {3, 2.5, 0.5};
    EXPECT_EQ(CopyDataToVariable(table, values, sizeof values), kOMDone);
    EXPECT_EQ(Shape(table), (std::vector<SInt32>{1, 1, 1, 3}));
    EXPECT_TRUE(DoesVariableHaveData(table));
  }
}

TEST_F(ResultVariablesTest, MultiVariableMembersAndRefusals) {
  Handle types = Types({kDoubleType, kLongType, kShortType});
  EXPECT_EQ(CreateMultiVariable(3, types, 0, 5, 2, source_, PStr("m"), 0), 0u);   /* n must be the columns */
  EXPECT_EQ(CreateMultiVariable(3, types, 1, 2, 3, source_, PStr("m"), 0), 0u);   /* n must be the rows */
  // The third argument is the orientation, and 2 is neither of the two allowed. The type count
  // agrees with both rows and columns, so that is the sole reason to refuse.
  EXPECT_EQ(CreateMultiVariable(3, types, 2, 3, 3, source_, PStr("m"), 0), 0u);
  Handle text = Types({kTextType});
  // The counts fit here, one type for one column, so the refusal comes from the text type.
  EXPECT_EQ(CreateMultiVariable(1, text, 0, 4, 1, source_, PStr("m"), 0), 0u);
  DisposeHandle(text);
  // Three types for three columns. Each member takes its own type in the order listed.
  const ObjectID multi = Made(CreateMultiVariable(3, types, 0, 4, 3, source_, PStr("m"), 0));
  ASSERT_NE(multi, 0u);
  const std::vector<ObjectID> members = Members(multi);
  ASSERT_EQ(members.size(), 3u);
  const UInt32 expected[] = {kDoubleType, kLongType, kShortType};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(Name(members[k]), "subvar " + std::to_string(k + 1));
    EXPECT_EQ(GetVariableDataType(members[k]), expected[k]);
    EXPECT_EQ(GetVariablesCalcState(members[k]), kAnalysisGeneratedState);
    // Although four rows were asked for, the members hold no rows until data is copied in.
    EXPECT_EQ(GetVariableRowCount(members[k]), 0);
  }
  DisposeHandle(types);
}

// With orientation 0 the members are columns, with 1 they are rows. The arrays have 4 and 7
// values, and the dimension along the members must grow to the longer one: 7 by 2 in the first
// case, 2 by 7 in the second.
TEST_F(ResultVariablesTest, UpdateObjectVarResizesByOrientation) {
  for (UInt32 orientation : {0u, 1u}) {
    SCOPED_TRACE(orientation);
    Handle types = Types({kDoubleType, kDoubleType});
    const ObjectID multi = Made(
        CreateMultiVariable(2, types, orientation, orientation == 0 ? 1 : 2, orientation == 0 ? 2 : 1, source_,
                            PStr("m"), 0));
    DisposeHandle(types);
    ASSERT_NE(multi, 0u);
    // The data is an array of handles, one per member: 32 bytes for four doubles and 56 for seven.
    Handle data = NewHandle(2 * Size(sizeof(Handle)));
    const std::vector<double> a{1, 2, 3, 4}, b{5, 6, 7, 8, 9, 10, 11};
    Handle ha = NewHandle(32), hb = NewHandle(56);
    std::memcpy(*ha, a.data(), 32);
    std::memcpy(*hb, b.data(), 56);
    reinterpret_cast<Handle*>(*data)[0] = ha;
    reinterpret_cast<Handle*>(*data)[1] = hb;
    UpdateObjectVar(multi, data, 2, 0, 1);
    // Only the outer array is disposed here. The two inner handles were given up with the update
    // and must not be used again.
    DisposeHandle(data);
    EXPECT_EQ(Numbers(Members(multi)[1]), b);
    EXPECT_EQ(Shape(multi), orientation == 0 ? (std::vector<SInt32>{1, 7, 1, 2}) : (std::vector<SInt32>{1, 2, 1, 7}));
  }
}

TEST_F(ResultVariablesTest, CopyingAndClearingTouchOnlyGeneratedVariables) {
  const ObjectID v = Made(CreateResultVariable(kDoubleType, source_, PStr("r"), 0));
  const double values[] = {1.5, -2, 4};
  ASSERT_EQ(CopyDataToVariable(v, values, sizeof values), kOMDone);
  EXPECT_EQ(Numbers(v), (std::vector<double>{1.5, -2, 4}));
  ClearAGVariable(v);
  EXPECT_EQ(GetVariableRowCount(v), 0);
  // An ordinary column is not marked as generated by an analysis, so clearing must leave its
  // values in place.
  const ObjectID column = Column(kDoubleType, {1, 2});
  ClearAGVariable(column);
  EXPECT_EQ(Numbers(column), (std::vector<double>{1, 2}));

  Handle types = Types({kDoubleType, kDoubleType});
  const ObjectID multi = Made(CreateMultiVariable(2, types, 0, 2, 2, source_, PStr("m"), 0));
  DisposeHandle(types);
  // 16 bytes are the first two doubles, so one member has data for the clearing to remove.
  ASSERT_EQ(CopyDataToVariable(Members(multi)[0], values, 16), kOMDone);
  ClearAGVariable(multi);
  /* The members stay, empty; the shape keeps its lower bounds. */
  ASSERT_EQ(Members(multi).size(), 2u);
  EXPECT_EQ(GetVariableRowCount(Members(multi)[0]), 0);
  EXPECT_EQ(Shape(multi), (std::vector<SInt32>{1, 0, 1, 0}));
}

// A format given to a multi-variable is passed down to its members, here 5 digits and flavor 2 for
// both the double and the short one. A variable of object type is skipped and keeps its 0 digits.
TEST_F(ResultVariablesTest, NumberFormatReachesMembersButNotObjectVariables) {
  Handle types = Types({kDoubleType, kShortType});
  const ObjectID multi = Made(CreateMultiVariable(2, types, 0, 1, 2, source_, PStr("m"), 0));
  DisposeHandle(types);
  const NumberInfo fixed{5, 2, 0};
  UpdateAGVarAttributes(multi, &fixed);
  for (ObjectID member : Members(multi)) {
    VariableAttributes a{};
    qimGetVariableAttributes(member, &a);
    EXPECT_EQ(a.digits, 5);
    EXPECT_EQ(a.flavor, 2);
  }
  const ObjectID objects = Made(CreateResultVariable(kObjectType, source_, PStr("o"), 0));
  UpdateAGVarAttributes(objects, &fixed);
  VariableAttributes a{};
  qimGetVariableAttributes(objects, &a);
  EXPECT_EQ(a.digits, 0);
}

// Turns an array of records into one block per field, three shorts in 6 bytes and three doubles in
// 24. The caller owns the outer handle and each inner one and has to dispose them all.
TEST_F(ResultVariablesTest, RecordsSplitIntoOneArrayPerField) {
  /* Records of 12 bytes: 2 bytes of padding, an i16, a double. */
  std::vector<UInt8> records(36, 0);
  const SInt16 shorts[] = {7, -3, 12};
  const double doubles[] = {0.5, 1e10, -4};
  for (int r = 0; r < 3; ++r) {
    // Fields are copied byte by byte, since a double at offset 4 of a 12-byte record need not be
    // aligned.
    std::memcpy(records.data() + r * 12 + 2, &shorts[r], 2);
    std::memcpy(records.data() + r * 12 + 4, &doubles[r], 8);
  }
  Handle types = Types({kShortType, kDoubleType});
  // The number of fields each record really has. The second has one, so the 1e10 written into it
  // must not be copied.
  Handle perRecord = Types({2, 1, 2});
  Handle out = ConvertRecordsPtrIntoArrays(records.data(), 3, 12, 2, types, 2, perRecord);
  ASSERT_NE(out, nullptr);
  Handle s = reinterpret_cast<Handle*>(*out)[0];
  Handle d = reinterpret_cast<Handle*>(*out)[1];
  ASSERT_EQ(GetHandleSize(s), 6);
  ASSERT_EQ(GetHandleSize(d), 24);
  const auto* sv = reinterpret_cast<const SInt16*>(*s);
  const auto* dv = reinterpret_cast<const double*>(*d);
  EXPECT_EQ(std::vector<SInt16>(sv, sv + 3), (std::vector<SInt16>{7, -3, 12}));
  /* The second record has one field of its own: its double stays 0. */
  EXPECT_EQ(std::vector<double>(dv, dv + 3), (std::vector<double>{0.5, 0, -4}));
  DisposeHandle(s);
  DisposeHandle(d);
  DisposeHandle(out);
  Handle text = Types({kShortType, kTextType});
  // A text field makes the whole conversion fail, so no partial result comes back. Missing records
  // are refused in the same way.
  EXPECT_EQ(ConvertRecordsPtrIntoArrays(records.data(), 3, 12, 2, text, 2, nullptr), nullptr);
  EXPECT_EQ(ConvertRecordsIntoArrays(nullptr, 3, 12, 2, types, 2, nullptr), nullptr);
  DisposeHandle(text);
  DisposeHandle(types);
  DisposeHandle(perRecord);
}

// Describes a body of 2 by 3 doubles. A header type of 0 means no such header and gets number 0;
// any other type gets number 1. Two tables with the same column type therefore name the same
// header, which is what the sharing test needs.
TableVarsRequest TwoDTable(SInt16 number, SInt16 rowType, SInt16 columnType) {
  TableVarsRequest q{};
  q.bodyType = 1;
  q.bodyNumber = number;
  q.rows = 2;
  q.columns = 3;
  nbtest::SetPascal(q.name, "Body");
  q.rowHeaderType = rowType;
  q.rowHeaderNumber = rowType == 0 ? 0 : 1;
  q.columnHeaderType = columnType;
  q.columnHeaderNumber = columnType == 0 ? 0 : 1;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kDoubleType;
  return q;
}

// Lists variable and role for each entry in order. Usage entries are numbered from 1.
std::vector<std::pair<ObjectID, SInt16>> Entries(VarUsage u) {
  std::vector<std::pair<ObjectID, SInt16>> out;
  for (SInt16 i = 1; i <= UsageCount(u); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(u, i, &e);
    out.emplace_back(e.variable, e.role);
  }
  return out;
}

// Sets up two tables with one column header between them. Roles 5000, 5001 and 5002 mark the body,
// the row header and the column header in the usage list. The items must enter the display's list
// whether or not a pending block is passed.
TEST_F(ResultVariablesTest, TableVariablesEnterListOneAndShareHeaders) {
  for (bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    // Without this the second round would find the column header of the first and make one
    // variable fewer.
    Items().clear();
    VarUsage u = NewVarUsage(3);
    Handle p = pending ? NewHandleClear(3 * Size(sizeof(ADItem))) : nullptr;
    // No row header is asked for, so the set-up makes two variables: the body and the column
    // header.
    const TableVarsRequest first = TwoDTable(1, 0, 7);
    ASSERT_EQ(SetUpTableVars(&first, source_, u, p, data_), kOMDone);
    ASSERT_EQ(Items().size(), 2u);
    const ObjectID body = Items()[0].object;
    const ObjectID columns = Items()[1].object;
    EXPECT_EQ(Entries(u), (std::vector<std::pair<ObjectID, SInt16>>{{body, 5000}, {columns, 5002}}));
    EXPECT_EQ(Shape(body), (std::vector<SInt32>{1, 2, 1, 3}));
    EXPECT_EQ(Name(columns), "Column Header");
    EXPECT_EQ(GetVariableDataType(columns), kTextType);

    /* A second table naming the same column header shares it. */
    const TableVarsRequest second = TwoDTable(2, 6, 7);
    ASSERT_EQ(SetUpTableVars(&second, source_, u, p, data_), kOMDone);
    ASSERT_EQ(Items().size(), 4u);
    const ObjectID rows = Items()[3].object;
    EXPECT_EQ(Name(rows), "Row Header");
    // The second set-up starts the usage list afresh: it holds the three variables of the second
    // table, not five entries from both.
    EXPECT_EQ(Entries(u), (std::vector<std::pair<ObjectID, SInt16>>{{Items()[2].object, 5000}, {rows, 5001},
                                                                     {columns, 5002}}));
    // The variables now belong to no one else in the test, so they are registered for disposal at
    // the end.
    for (const ADItem& i : Items()) Keep(i.object);
    DisposeVarUsage(&u);
    if (p != nullptr) DisposeHandle(p);
  }
}

TEST_F(ResultVariablesTest, FailedTableSetUpLeavesNothingBehind) {
  VarUsage u = NewVarUsage(3);
  const TableVarsRequest q = TwoDTable(1, 6, 7);
  // A usage list is required; without one the set-up refuses at once.
  EXPECT_EQ(SetUpTableVars(&q, source_, nullptr, nullptr, data_), kOMNotHandled);
  TableVarsRequest unknown = q;
  unknown.bodyKind = 9;
  EXPECT_EQ(SetUpTableVars(&unknown, source_, u, nullptr, data_), kOMNotHandled);
  UInt32 before = 0;
  Handle list = nullptr;
  // Counts the variables that exist before the failing call. The count is compared again
  // afterwards, and each call makes a list the test must dispose.
  OMCreateObjectList(kTVariableClass, &before, &list);
  DisposeHandle(list);
  // The arguments are now valid and the failure comes from the display refusing the items. The
  // caller sees "not handled" rather than the memory error, and variables already made are
  // disposed, so the object count, the item list and the usage list are all as before.
  RefuseInserts() = true;
  EXPECT_EQ(SetUpTableVars(&q, source_, u, nullptr, data_), kOMNotHandled);
  UInt32 after = 0;
  OMCreateObjectList(kTVariableClass, &after, &list);
  DisposeHandle(list);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(UsageCount(u), 0);
  DisposeVarUsage(&u);
}

}  // namespace
