/*
** The headers of results tables and the decorations of outputs: the
** header fillers with their extra string, corner cells, the missing-value
** note under a view display and the "Title" parameter that names the rows
** an analysis left out.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_display.h"
#include "data_set.h"
#include "data_variables.h"
#include "om_changes.h"
#include "platform/resources/resource_manager.h"
#include "result_variables.h"
#include "support/pascal_text.h"
#include "tests/analysis/plain_object.h"
#include "tests/dataset/dataset_fixture.h"
#include "variable_usage.h"

namespace {

using nbtest::PStr;

/* The notes probes were given as display objects, in order. */
std::vector<std::vector<unsigned char>>& Notes() {
  static std::vector<std::vector<unsigned char>> notes;
  return notes;
}

/* A plain object for references: data sources, views, tiles; as a display
   object it keeps the notes it is given. */
OMStatus Probe(OMMessage* m) {
  switch (m->code) {
    case kDisplayObjectAddNote: {
      const auto& note = OMArgs<DisplayNoteMessage>(m);
      Notes().emplace_back(note.text + 1, note.text + 1 + note.text[0]);
      return kOMDone;
    }
    default: return antest::PlainObject(m);
  }
}


class HeadersTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    probe_ = AddClass(Probe, kTObjectClass, "TProbe", 'TPrb');
    Notes().clear();
    source_ = Keep(OMNewObject(probe_, 0));
    ASSERT_NE(source_, 0u);
  }
  void TearDown() override {
    Notes().clear();
    DataTest::TearDown();
  }
  /* Every string of a header, from its lower bound (0 with a corner). */
  static std::vector<std::string> Strings(ObjectID header) {
    VariableShapeMessage m{};
    m.header.target = header;
    m.header.code = kVarGetShape;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<std::string> out;
    if (m.dimensionCount < 1) return out;
    for (SInt32 r = m.lower[0]; r <= m.upper[0]; ++r) out.push_back(Text(header, r));
    return out;
  }
  ObjectID TextHeader() { return Keep(CreateResultVariable(kTextType, source_, PStr("h"), 0)); }

  ClassID probe_ = 0;
  ObjectID source_ = 0;
};

TEST_F(HeadersTest, HeaderFillers) {
  const ObjectID h = TextHeader();
  Str255 t7700;
  GetIndString(t7700, 7700, 3);
  const std::string item3(reinterpret_cast<const char*>(t7700 + 1), t7700[0]);
  FillHeaderWithIndStrings(h, 7700, 3, 5, PStr("Extra"), kHeaderExtraFirst);
  std::vector<std::string> s = Strings(h);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0], "Extra");
  EXPECT_EQ(s[1], item3);

  FillHeaderWithIncrementingString(h, PStr("B"), 1, 3, PStr("All"), kHeaderExtraLast);
  EXPECT_EQ(Strings(h), (std::vector<std::string>{"B1", "B2", "B3", "All"}));

  const ObjectID x = Column(kDoubleType, {1});
  const ObjectID y = Column(kDoubleType, {2});
  SetVariableName(x, PStr("Height"));
  SetVariableName(y, PStr("Weight"));
  VarUsage u = NewVarUsage(2);
  VarUsageEntry e{x, 1, kUsageOwnAppearance, 0};
  SetUsageEntry(u, 1, &e);
  e.variable = y;
  SetUsageEntry(u, 2, &e);
  FillHeaderWithVarNames(h, u, 1, nullptr, kHeaderNoExtra);
  EXPECT_EQ(Strings(h), (std::vector<std::string>{"Height", "Weight"}));
  FillHeaderWithVarNCellNames(h, u, nullptr, 1, PStr(": "), 0, 1);
  EXPECT_EQ(Strings(h), (std::vector<std::string>{"Height", "Weight"}));
  /* A role with no entries and no extra string empties the header. */
  FillHeaderWithVarNames(h, u, 2, nullptr, kHeaderNoExtra);
  EXPECT_EQ(GetVariableRowCount(h), 0);
  FillHeaderWithIndStrings(h, 0, 1, 3, nullptr, kHeaderNoExtra);
  EXPECT_EQ(GetVariableRowCount(h), 0);
  DisposeVarUsage(&u);
}

TEST_F(HeadersTest, CornerCellIsAddedOnceAndItsTextReplaced) {
  const ObjectID h = TextHeader();
  FillHeaderWithIncrementingString(h, PStr("Row "), 1, 2, nullptr, kHeaderNoExtra);
  SetCommonTableHeader(h, PStr("Corner"));
  EXPECT_EQ(Strings(h), (std::vector<std::string>{"Corner", "Row 1", "Row 2"}));
  SetCommonTableHeader(h, PStr("Again"));
  EXPECT_EQ(Strings(h), (std::vector<std::string>{"Again", "Row 1", "Row 2"}));
}

TEST_F(HeadersTest, MissingValueNote) {
  const ObjectID table = Keep(OMNewObject(probe_, 0));
  AddMissingNoteToDisplay(table, 0);
  AddMissingNoteToDisplay(0, 5);
  EXPECT_TRUE(Notes().empty());
  AddMissingNoteToDisplay(table, 12);
  AddMissingNoteToDisplay(table, 1);
  ASSERT_EQ(Notes().size(), 2u);
  const std::vector<unsigned char>& many = Notes()[0];
  ASSERT_GE(many.size(), 3u);
  EXPECT_EQ(many[0], '1');
  EXPECT_EQ(many[1], '2');
  Str255 one;
  GetNKAErrorString(433, one);
  EXPECT_EQ(Notes()[1], std::vector<unsigned char>(one + 1, one + 1 + one[0]));
}

TEST_F(HeadersTest, TitleNamesExcludedRowsAndGoesWhenAllRowsCount) {
  ObjectID ds = 0;
  const ObjectID doc = Keep(OMNewObject(kTDocumentClass, 0));
  ASSERT_EQ(CreateNewDataSet(doc, kTDataSetClass, PStr("Survey"), &ds), kOMDone);
  Keep(ds);
  const ObjectID inclusion = Keep(OMNewObject(kTInclusionVariableClass, 0));
  DSWordMessage set{};
  set.header.target = ds;
  set.header.code = kDSSetInclusion;
  set.word = inclusion;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  const ObjectID x = Column(kDoubleType, {1, 2, 3});
  Handle vars = NewHandle(4);
  *reinterpret_cast<ObjectID*>(*vars) = x;
  ASSERT_EQ(TackVariablesOntoDataSet(ds, 1, vars, 0), kOMDone);
  DisposeHandle(vars);
  const ObjectID store = Keep(OMNewObject(kTParameterClass, 0));
  VarUsage u = NewVarUsage(1);
  VarUsageEntry e{x, 1, kUsageOwnAppearance, 0};
  SetUsageEntry(u, 1, &e);
  ASSERT_EQ(ParameterAddValue(store, PStr("Title"), 2, 3, "old"), kOMDone);

  EXPECT_EQ(ADBuildTitleCatenation(nullptr, store), paramErr);
  UInt32 size = 0;
  EXPECT_NE(ParameterFindValueForThisID(store, PStr("Title"), 2, &size, nullptr), kOMDone);

  ASSERT_EQ(GetInclusionVariable(x), inclusion);
  (void)ADBuildTitleCatenation(u, store);
  EXPECT_NE(ParameterFindValueForThisID(store, PStr("Title"), 2, &size, nullptr), kOMDone);

  ObjectID selection = 0;
  ASSERT_EQ(SelectRowsWhereTrue(Column(kDoubleType, {0, 1, 0}), &selection), kOMDone);
  Keep(selection);
  ASSERT_EQ(SetSelectedRowsExcluded(selection, inclusion, 0), kOMDone);
  ASSERT_EQ(ADBuildTitleCatenation(u, store), kOMDone);
  char title[300] = {};
  size = sizeof title;
  ASSERT_EQ(ParameterFindValueForThisID(store, PStr("Title"), 2, &size, title), kOMDone);
  Str255 excludedText;
  GetIndString(excludedText, 7720, 5);
  /* The note goes on a line of its own below the output's own title. */
  EXPECT_EQ(std::string(title, size).rfind("\r" + std::string(reinterpret_cast<const char*>(excludedText + 1), excludedText[0]), 0),
            0u)
      << std::string(title, size);
  /* Every row counts again: the title goes. */
  ASSERT_EQ(IncludeAllRows(inclusion), kOMDone);
  (void)ADBuildTitleCatenation(u, store);
  EXPECT_NE(ParameterFindValueForThisID(store, PStr("Title"), 2, &size, nullptr), kOMDone);
  DisposeVarUsage(&u);
}

TEST(TitleUpdateTest, ChangeKindsThatRebuildTheTitle) {
  for (SInt32 kind = -2; kind <= 9; ++kind) {
    EXPECT_EQ(ADNeedToUpdateTitleCatenation(kind), kind == 0 || kind == 1 || kind == 4 || kind == 7) << kind;
  }
}

}  // namespace
