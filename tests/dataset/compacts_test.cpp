/*
** Making and splitting compacts in a data set: the member order, the
** clumps' levels, the names of split compacts, what is refused, and undo
** bringing the sheet back exactly.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_access.h"
#include "data_set.h"
#include "data_variables.h"
#include "datasheet_window.h"
#include "dialog_hooks.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "support/recorded_alerts.h"
#include "platform/memory/memory.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

using nbtest::PStr;

/* What the sheet shows of a column. */
struct ColumnLook {
  ObjectID id;
  std::string name;
  UInt32 type;
  std::vector<double> values;
  ObjectID compact;
  // Written out because missing values are NaN, which never equals itself. Two rows agree when
  // both are missing or both hold the same number. The sizes are compared first, so the loop can
  // index both vectors.
  bool operator==(const ColumnLook& o) const {
    if (id != o.id || name != o.name || type != o.type || compact != o.compact || values.size() != o.values.size())
      return false;
    for (size_t i = 0; i < values.size(); ++i) {
      if (std::isnan(values[i]) != std::isnan(o.values[i])) return false;
      if (!std::isnan(values[i]) && values[i] != o.values[i]) return false;
    }
    return true;
  }
};

class CompactsTest : public dstest::DataTest {
 protected:
  // The variables are added in order, so columns_[0] to columns_[5] stand at columns 1 to 6 of the
  // sheet. The two categories have 2 and 3 levels, one combination for each column.
  void SetUp() override {
    DataTest::SetUp();
    doc_ = Keep(OMNewObject(kTDocumentClass, 0));
    ASSERT_EQ(CreateNewDataSet(doc_, kTDataSetClass, PStr("Trials"), &ds_), kOMDone);
    /* Column p holds 10 p + r at row r, column 3 a missing row 2, column 4
       is a 'shor' column. */
    for (int p = 1; p <= 6; ++p) {
      std::vector<double> values{10.0 * p + 1, 10.0 * p + 2, 10.0 * p + 3};
      if (p == 3) values[1] = dstest::kMissing;
      ObjectID v = Column(p == 4 ? kShortType : kDoubleType, values);
      ASSERT_EQ(SetVariableName(v, PStr(("T" + std::to_string(p)).c_str())), noErr);
      ASSERT_EQ(TackOneVariableOntoDataSet(ds_, v), noErr);
      columns_.push_back(v);
    }
    outer_ = Category("Hand", {"Left", "Right"});
    inner_ = Category("Time", {"Early", "Mid", "Late"});
    nbtest::RecordAlerts(1);
  }
  // Transactions left on the stack go first, while the objects they refer to still exist; the base
  // class disposes of the kept objects after that.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    DataTest::TearDown();
  }

  // Level numbers count from 1, so the text at index i belongs to level i + 1.
  ObjectID Category(const char* name, const std::vector<const char*>& levels) {
    ObjectID c = 0;
    EXPECT_EQ(CreateCategoryVariable(doc_, PStr(name), SInt16(levels.size()), &c), noErr);
    for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(SetCategoryValueText(c, SInt16(i + 1), PStr(levels[i])), noErr);
    return Keep(c);
  }

  // The caller disposes of the handle. An empty list gives a handle of size 0, and the copy is
  // skipped because the vector's data pointer may be null.
  static Handle Ids(const std::vector<ObjectID>& ids) {
    Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
    if (!ids.empty()) std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
    return h;
  }

  static std::string Name(ObjectID v) {
    Str255 s;
    GetVariableName(v, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }

  std::vector<ColumnLook> Sheet() {
    std::vector<ColumnLook> out;
    // Columns count from 1, and the loop stops one short of the column count.
    for (SInt32 c = 1; c < GetDataSetColumnCount(ds_); ++c) {
      const ObjectID v = GetDataSetVariableAtColumn(ds_, c);
      // The name is the one the column answers at the moment, which inside a compact is composed
      // from the compact and its levels. Equal sheets therefore also mean equal membership.
      out.push_back({v, Name(v), GetVariableDataType(v), Numbers(v), GetVariablesCompact(v)});
    }
    return out;
  }

  /* A list the data set or compact keeps, as ids. */
  static std::vector<ObjectID> Listed(OSErr (*get)(ObjectID, SInt32*, Handle*), ObjectID of) {
    SInt32 n = 0;
    Handle list = nullptr;
    EXPECT_EQ(get(of, &n, &list), noErr);
    std::vector<ObjectID> out(static_cast<size_t>(n));
    if (n > 0) std::memcpy(out.data(), *list, size_t(n) * sizeof(ObjectID));
    // The data set's list is disposed of here. The members' list stays with the compact and must
    // not be.
    if (list != nullptr && get == GetDataSetCompactList) DisposeHandle(list);
    return out;
  }
  std::vector<ObjectID> CompactList() { return Listed(GetDataSetCompactList, ds_); }
  static std::vector<ObjectID> Members(ObjectID compact) { return Listed(GetCompactsMembers, compact); }

  std::vector<SInt32> SelectedColumns() {
    std::vector<SInt32> out;
    const ObjectID s = GetDataSetSelection(ds_);
    SInt32 n = 0;
    Handle ranges = nullptr;
    // No selection, or one whose ranges cannot be read, counts as no columns.
    if (s == 0 || SelectionGetRanges(s, &n, &ranges) != kOMDone) return out;
    for (SInt32 i = 0; i < n; ++i) {
      const CellRange r = reinterpret_cast<const CellRange*>(*ranges)[i];
      // A top and bottom of 0 mark a range of whole columns. A range from left 4 to right 6 is
      // spread out as 4, 5, 6.
      EXPECT_EQ(r.top, 0);
      EXPECT_EQ(r.bottom, 0);
      for (SInt32 c = r.left; c <= r.right; ++c) out.push_back(c);
    }
    return out;
  }

  // The data set, name and categories are all given, so the level order dialog is not needed. The
  // handles are disposed of here after the call, whether it succeeded or not.
  OSErr Make(const std::vector<ObjectID>& vars, const char* name, const std::vector<ObjectID>& categories) {
    Handle v = Ids(vars), c = Ids(categories);
    OSErr status = MakeCompact(ds_, SInt32(vars.size()), v, PStr(name), SInt16(categories.size()), c);
    DisposeHandle(v);
    DisposeHandle(c);
    return status;
  }

  OSErr Split(const std::vector<ObjectID>& compacts) {
    Handle h = Ids(compacts);
    OSErr status = SplitCompacts(ds_, SInt32(compacts.size()), h);
    DisposeHandle(h);
    return status;
  }

  /* Undoes the document's last command and forgets the redo. */
  void Undo() {
    ObjectID t = 0, redo = 0;
    ASSERT_EQ(GetDocumentsTransaction(doc_, &t), kOMDone);
    ASSERT_NE(t, 0u);
    ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
    // The redo becomes the document's last command, so calling this method a second time makes the
    // undone change again.
    ASSERT_EQ(SetDocumentsTransaction(doc_, redo), kOMDone);
  }

  ObjectID doc_ = 0, ds_ = 0, outer_ = 0, inner_ = 0;
  std::vector<ObjectID> columns_;
};

TEST_F(CompactsTest, AMemberIsNamedByTheCompactAndItsLevelAtEachDepth) {
  ASSERT_EQ(Make(columns_, "Grip", {outer_, inner_}), noErr);
  const std::vector<std::string> composed{"Grip Left Early",  "Grip Left Mid",  "Grip Left Late",
                                          "Grip Right Early", "Grip Right Mid", "Grip Right Late"};
  // The outer level turns slowest: counting from 0, member m has outer level m / 3 and inner level
  // m % 3. Member 4 is thus the second of each, Right and Mid.
  for (size_t m = 0; m < columns_.size(); ++m) EXPECT_EQ(Name(columns_[m]), composed[m]);

  /* Renaming the compact renames its members; split by the outer level,
     each half names its members by its own name and the inner level. */
  ASSERT_EQ(SetVariableName(CompactList()[0], PStr("Hold")), noErr);
  EXPECT_EQ(Name(columns_[4]), "Hold Right Mid");
  ASSERT_EQ(Split({CompactList()[0]}), noErr);
  EXPECT_EQ(Name(columns_[4]), "Hold Right Mid") << "the half is named Hold Right, the member Mid";
  EXPECT_EQ(Name(columns_[0]), "Hold Left Early");

  /* Outside any compact a column answers its own name again. */
  ASSERT_EQ(Split(CompactList()), noErr);
  EXPECT_EQ(Name(columns_[4]), "T5");
}

TEST_F(CompactsTest, MakeAndSplitGiveTheColumnsBackAndUndoRestoresEachStep) {
  // The look taken here is compared again after the undo and after both splits, ids included, so
  // the columns must come back as the same objects and not as copies.
  const std::vector<ColumnLook> before = Sheet();
  ASSERT_EQ(Make(columns_, "Grip", {outer_, inner_}), noErr);
  ASSERT_EQ(CompactList().size(), 1u);
  const ObjectID made = CompactList()[0];
  EXPECT_EQ(Name(made), "Grip");
  EXPECT_EQ(GetVariablesDepth(made), 2);
  EXPECT_EQ(Members(made), columns_);
  // Six members of three rows each.
  EXPECT_EQ(GetVariableRowCount(made), 18);
  EXPECT_EQ(Number(made, 7), 31) << "row 7 is member 3's row 1";
  EXPECT_TRUE(std::isnan(Number(made, 8))) << "member 3's missing row 2";
  // Column 5 is the second member of the second group of three, so it has level 2 at both depths.
  EXPECT_EQ(GetMembersLevelAtDepth(columns_[4], 1), 2);
  EXPECT_EQ(GetMembersLevelAtDepth(columns_[4], 2), 2);
  ObjectID outerClump = GetClumpAtThisDepth(made, 1), innerClump = GetClumpAtThisDepth(made, 2);
  EXPECT_EQ(Number(outerClump, 10), 2) << "observation 10 comes from member 4: Right";
  EXPECT_EQ(Number(innerClump, 10), 1) << "member 4 is Early";
  EXPECT_EQ(GetCategoryAtThisDepth(made, 2), inner_);
  // Compacts have negative column numbers, the first one -1, while plain columns count from 1.
  EXPECT_EQ(SelectedColumns(), (std::vector<SInt32>{-1})) << "the compact's column is selected";

  Undo();
  EXPECT_EQ(Sheet(), before);
  EXPECT_TRUE(CompactList().empty());
  Undo();  // the redo makes the compact again
  ASSERT_EQ(CompactList().size(), 1u);
  // The id is asked for again, and the steps below do not rely on `made` still naming the compact
  // after the undo and redo.
  const ObjectID grip = CompactList()[0];
  EXPECT_EQ(Members(grip), columns_);
  EXPECT_EQ(GetVariablesCompact(columns_[2]), grip);

  /* Depth 2 splits by its outer level into two compacts of depth 1. */
  outerClump = GetClumpAtThisDepth(grip, 1);
  innerClump = GetClumpAtThisDepth(grip, 2);
  ASSERT_EQ(Split({grip}), noErr);
  EXPECT_FALSE(ItsACompact(grip));
  EXPECT_FALSE(ItsAClump(outerClump));
  EXPECT_FALSE(ItsAClump(innerClump)) << "the new compacts have clones of it";
  const std::vector<ObjectID> halves = CompactList();
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(Name(halves[0]), "Grip Left");
  EXPECT_EQ(Name(halves[1]), "Grip Right");
  for (size_t g = 0; g < 2; ++g) {
    EXPECT_EQ(GetVariablesDepth(halves[g]), 1);
    // Half g holds the three columns from index 3 g on: 0 to 2 for Left, 3 to 5 for Right.
    EXPECT_EQ(Members(halves[g]), std::vector<ObjectID>(columns_.begin() + 3 * g, columns_.begin() + 3 * g + 3));
    const ObjectID clump = GetClumpAtThisDepth(halves[g], 1);
    EXPECT_EQ(GetClumpsCompact(clump), halves[g]);
    EXPECT_EQ(GetCategoryAtThisDepth(halves[g], 1), inner_);
    // With three rows a member, observations 7 to 9 belong to the third.
    EXPECT_EQ(Number(clump, 7), 3) << "observation 7 is the third member: Late";
  }
  EXPECT_EQ(SelectedColumns(), (std::vector<SInt32>{1, 2, 3, 4, 5, 6}));

  /* Depth 1 splits into plain columns: the sheet of the start. */
  ASSERT_EQ(Split(halves), noErr);
  EXPECT_EQ(Sheet(), before);
  EXPECT_TRUE(CompactList().empty());
  for (ObjectID h : halves) EXPECT_FALSE(ItsACompact(h));

  // Takes back only the second split, so the two halves return and not the first compact of depth
  // 2.
  Undo();
  const std::vector<ObjectID> back = CompactList();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(Name(back[1]), "Grip Right");
  EXPECT_EQ(Members(back[1]), std::vector<ObjectID>(columns_.begin() + 3, columns_.end()));
  EXPECT_EQ(GetVariablesCompact(columns_[5]), back[1]);
}

TEST_F(CompactsTest, CompactsOfCompactsNestUnderTheNewOuterDepth) {
  // Both compacts use the same inner category. The combined compact can then take it as depth 2,
  // with the new outer category's two levels telling the former compacts apart.
  ASSERT_EQ(Make({columns_[0], columns_[1], columns_[2]}, "A", {inner_}), noErr);
  ASSERT_EQ(Make({columns_[3], columns_[4], columns_[5]}, "B", {inner_}), noErr);
  const std::vector<ObjectID> two = CompactList();
  ASSERT_EQ(two.size(), 2u);
  // Noted now, because the old compact and its clump are gone once the two are joined.
  const ObjectID clumpA = GetClumpAtThisDepth(two[0], 1);
  ASSERT_EQ(Make(two, "Both", {outer_}), noErr);
  ASSERT_EQ(CompactList().size(), 1u);
  const ObjectID both = CompactList()[0];
  EXPECT_EQ(GetVariablesDepth(both), 2);
  EXPECT_EQ(GetCategoryAtThisDepth(both, 1), outer_);
  EXPECT_EQ(GetCategoryAtThisDepth(both, 2), inner_);
  EXPECT_EQ(Members(both), columns_) << "the first compact's members first";
  EXPECT_FALSE(ItsACompact(two[0]));
  EXPECT_FALSE(ItsAClump(clumpA));

  Undo();
  const std::vector<ObjectID> back = CompactList();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(Name(back[0]), "A");
  EXPECT_EQ(Members(back[0]), (std::vector<ObjectID>{columns_[0], columns_[1], columns_[2]}));
  EXPECT_EQ(GetVariablesCompact(columns_[0]), back[0]);
  EXPECT_EQ(GetCategoryAtThisDepth(back[1], 1), inner_);
}

TEST_F(CompactsTest, RefusalsChangeNothing) {
  const std::vector<ColumnLook> before = Sheet();
  // One nominal column among six is enough for the command to be refused with 702.
  SetVariableAttributeFields(columns_[2], kDoubleType, 0, kAppearanceNominal, 0, 0);
  EXPECT_EQ(Make(columns_, "Nominal", {outer_, inner_}), 702);
  // Set back to continuous, so the next refusals come from the levels alone.
  SetVariableAttributeFields(columns_[2], kDoubleType, 0, kAppearanceContinuous, 2, 0);
  EXPECT_EQ(Make(columns_, "Five cells", {outer_, outer_}), 3) << "2 x 2 levels for 6 members";
  EXPECT_EQ(Make(columns_, "No depth", {}), 3);
  EXPECT_EQ(Sheet(), before);
  EXPECT_TRUE(CompactList().empty());
  ObjectID t = 0;
  ASSERT_EQ(GetDocumentsTransaction(doc_, &t), kOMDone);
  // A refused command leaves no transaction with the document, so a later undo cannot meet an
  // empty step.
  EXPECT_EQ(t, 0u) << "nothing to undo";

  // An empty list is no error, while a plain column in the list is refused with an alert.
  EXPECT_EQ(Split({}), noErr);
  EXPECT_EQ(Split({columns_[0]}), 705);
  EXPECT_EQ(nbtest::LastAlert().id, 600);
  EXPECT_EQ(nbtest::LastAlert().text, "Only compacts can be split.");
  EXPECT_EQ(SplitCompactsInSelection(ds_), 705) << "nothing selected";
  EXPECT_EQ(Sheet(), before);

  /* A compact built outside the data set's columns is refused by the
     gathering step and its transaction rolled back. */
  ObjectID stranger = Column(kDoubleType, {1, 2});
  EXPECT_NE(Make({columns_[0], stranger}, "Stranger", {outer_}), noErr);
  EXPECT_EQ(Sheet(), before);
  EXPECT_TRUE(CompactList().empty());
}

// Without a name the command asks the level order dialog (here a scripted
// one) inside its transaction: a cancelled dialog leaves nothing behind.
OSErr gLevelOrderAnswer = noErr;
// A plain function, because the hook is a function pointer; the wanted answer therefore comes
// through the global above. On success it fills in the name, one depth and a new handle with the
// category, which passes to the caller.
OSErr ScriptedLevelOrder(UInt32 document, SInt32 count, Handle, StringPtr name, SInt16* depths, Handle* categories) {
  // Leaves before anything is written, so a cancelled dialog gives the command no name, depth or
  // category.
  if (gLevelOrderAnswer != noErr) return gLevelOrderAnswer;
  ObjectID c = 0;
  if (CreateCategoryVariable(document, PStr("Asked levels"), SInt16(count), &c) != noErr) return 3;
  for (SInt16 i = 1; i <= count; ++i) SetCategoryValueText(c, i, PStr(("L" + std::to_string(i)).c_str()));
  nbtest::SetPascal(name, "Asked");
  *depths = 1;
  *categories = NewHandle(sizeof c);
  // `categories` points to a handle, so one star gives the handle, two its block and only then
  // come the bytes to fill.
  std::memcpy(**categories, &c, sizeof c);
  return noErr;
}

TEST_F(CompactsTest, WithoutANameTheDialogIsAskedInsideTheCommand) {
  DialogHooks saved{};
  // Installs nothing and only fetches the present hooks. The scripted set starts as a copy of
  // them, so just the level order dialog is replaced.
  InstallDialogHooks(nullptr, &saved);
  DialogHooks scripted = saved;
  scripted.levelOrder = ScriptedLevelOrder;
  InstallDialogHooks(&scripted, nullptr);
  const std::vector<ColumnLook> before = Sheet();
  Handle v = Ids({columns_[0], columns_[1], columns_[2]});

  gLevelOrderAnswer = 5;
  // The null name is what brings up the dialog. Its answer 5 comes back unchanged as the command's
  // status.
  EXPECT_EQ(MakeCompact(ds_, 3, v, nullptr, 0, nullptr), 5);
  EXPECT_EQ(Sheet(), before);
  ObjectID t = 0;
  ASSERT_EQ(GetDocumentsTransaction(doc_, &t), kOMDone);
  EXPECT_EQ(t, 0u) << "nothing to undo";

  gLevelOrderAnswer = noErr;
  ASSERT_EQ(MakeCompact(ds_, 3, v, nullptr, 0, nullptr), noErr);
  ASSERT_EQ(CompactList().size(), 1u);
  const ObjectID compact = CompactList()[0];
  EXPECT_EQ(Name(compact), "Asked");
  EXPECT_EQ(Members(compact), (std::vector<ObjectID>{columns_[0], columns_[1], columns_[2]}));
  // The scripted category was made with as many levels as the dialog was told there are columns.
  EXPECT_EQ(GetLevelCountAtThisDepth(compact, 1), 3);
  Undo();
  EXPECT_TRUE(CompactList().empty());
  DisposeHandle(v);
  // The hooks are shared by the whole program, so the saved set goes back in for the tests that
  // follow.
  InstallDialogHooks(&saved, nullptr);
}

TEST_F(CompactsTest, SelectionCommandsWorkOnWholeColumns) {
  Handle cats = Ids({inner_});
  Handle three = Ids({columns_[3], columns_[4], columns_[5]});
  ASSERT_EQ(SelectDataSetColumns(ds_, 3, three), noErr);
  EXPECT_EQ(SelectedColumns(), (std::vector<SInt32>{4, 5, 6}));
  ASSERT_EQ(MakeCompactFromSelection(ds_, PStr("Late"), 1, cats), noErr);
  ASSERT_EQ(CompactList().size(), 1u);
  EXPECT_EQ(Members(CompactList()[0]), (std::vector<ObjectID>{columns_[3], columns_[4], columns_[5]}));
  // No selection is made in between: making the compact selected its own column, and splitting it
  // selects the columns it held, 4 to 6.
  ASSERT_EQ(SplitCompactsInSelection(ds_), noErr) << "the compact's column is selected after making it";
  EXPECT_TRUE(CompactList().empty());
  EXPECT_EQ(SelectedColumns(), (std::vector<SInt32>{4, 5, 6}));

  ObjectID selection = Keep(OMNewObject(kTDataSelectionClass, doc_));
  // One cell at row 1, column 1. Its top and bottom are not 0, so it is no whole column and the
  // command refuses it with an alert.
  const CellRange cell{1, 1, 1, 1};
  ASSERT_EQ(SelectionAddRange(selection, &cell), kOMDone);
  ASSERT_EQ(SetDataSetSelection(ds_, selection), kOMDone);
  EXPECT_EQ(MakeCompactFromSelection(ds_, PStr("Cell"), 1, cats), 3);
  EXPECT_EQ(nbtest::LastAlert().text, "Select whole columns to make a compact.");
  DisposeHandle(three);
  DisposeHandle(cats);
}

TEST_F(CompactsTest, ACompactStandsAtTheColumnsOfItsFirstAndLastMembers) {
  ASSERT_EQ(Make({columns_[4], columns_[5]}, "Pair", {outer_}), noErr);
  ASSERT_EQ(CompactList().size(), 1u);
  const ObjectID pair = CompactList()[0];
  // Only the data set is filled in; the column lookups below are made on this record without a
  // window being opened.
  DataSetWindow record;
  record.dataSet = ds_;
  SInt32 first = 0, last = 0;
  CompactColumnSpan(&record, pair, &first, &last);
  EXPECT_EQ(first, GetColumnIndexFromId(ds_, columns_[4]));
  EXPECT_EQ(last, GetColumnIndexFromId(ds_, columns_[5]));
  EXPECT_EQ(last, first + 1);
  // The two lookups are each other's inverse: index -1 gives the first compact, and the compact
  // gives -1.
  EXPECT_EQ(GetDataSetWindowColumnVar(&record, -1), pair);
  EXPECT_EQ(ColumnIndexOfVariable(&record, pair), -1);
  // A compact is shown where its first member stands, here column 5, while a plain column's index
  // is its own place.
  EXPECT_EQ(DisplayColumn(&record, -1), first);
  EXPECT_EQ(DisplayColumn(&record, 3), 3);
  /* A compact index past the list names nothing. */
  EXPECT_EQ(GetDataSetWindowColumnVar(&record, -2), 0u);
  EXPECT_EQ(DisplayColumn(&record, -2), 0);
}

}  // namespace
