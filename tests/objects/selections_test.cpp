// Selections and id lists.
#include "om_fixture.h"
#include "om_selections.h"

namespace omtest {
namespace {

// Five names that five consecutive ids cover; message 77 fails for odd ids.
OMStatus Listed(OMMessage* m) {
  switch (m->code) {
    case kOMGetName: {
      static const char* kNames[] = {"delta", "Alpha", "charlie", "bravo", "Echo"};
      auto& args = OMArgs<OMGetNameMessage>(m);
      const char* text = kNames[m->target % 5];
      args.length = UInt32(std::strlen(text));
      std::memcpy(args.text, text, args.length);
      return kOMDone;
    }
    case 77:
      Note(m);
      return m->target % 2 == 1 ? OMStatus(600) : OMStatus(kOMDone);
    default:
      return Recording(m);
  }
}

class SelectionTest : public InstalledTest {
 protected:
  void SetUp() override {
    InstalledTest::SetUp();
    listed_ = AddClass(Listed, kTObjectClass, "Listed", 'List');
    selection_ = AddClass(Recording, kTSelectionClass, "Picked", 'Pick');
  }
  Handle ListOf(std::initializer_list<ObjectID> ids) {
    Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
    std::copy(ids.begin(), ids.end(), reinterpret_cast<ObjectID*>(*h));
    return h;
  }
  std::vector<ObjectID> Entries(Handle h) {
    const ObjectID* p = reinterpret_cast<ObjectID*>(*h);
    return std::vector<ObjectID>(p, p + IdListCount(h));
  }
  ClassID listed_ = 0, selection_ = 0;
};

TEST_F(SelectionTest, APlainSelectionAnswersNotHandledAndZeroSelectionsSendNothing) {
  ObjectID s = OMNewObject(selection_, 0);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(SelectionMessage1900(s, 1), kOMNotHandled);
  EXPECT_EQ(SelectionMessage1906(s), kOMNotHandled);
  EXPECT_EQ(SelectionGetOwner(s), 0u);
  EXPECT_EQ(SelectionTestItem(s, 3), 0);
  EXPECT_EQ(SelectionDisposeUnlessKept(&s), kOMNotHandled);
  EXPECT_NE(s, 0u);  // kept: the selection did not agree
  Journal().clear();
  EXPECT_EQ(SelectionMessage1904(0), kOMDone);
  EXPECT_EQ(SelectionMessage1913(0, 5), kOMDone);
  EXPECT_EQ(SelectionQuery1902(0), nullptr);
  ObjectID none = 0;
  EXPECT_EQ(SelectionDisposeUnlessKept(&none), kOMDone);
  EXPECT_TRUE(Journal().empty());
}

TEST_F(SelectionTest, AddUniqueAndKeepPresent) {
  Handle list = nullptr;
  IdListAddUnique(0, &list);
  ASSERT_NE(list, nullptr);  // created, but 0 is not added
  EXPECT_EQ(IdListCount(list), 0u);
  ObjectID a = OMNewObject(listed_, 0), b = OMNewObject(listed_, 0);
  IdListAddUnique(a, &list);
  IdListAddUnique(b, &list);
  IdListAddUnique(a, &list);
  EXPECT_EQ(Entries(list), (std::vector<ObjectID>{a, b}));
  EXPECT_TRUE(IdListAllValid(list));
  ObjectID gone = a;
  OMDisposeObject(&gone);
  EXPECT_FALSE(IdListNoStaleIds(list));
  UInt32 count = 0;
  IdListKeepPresent(&count, &list);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Entries(list), std::vector<ObjectID>{b});
  gone = b;
  OMDisposeObject(&gone);
  IdListKeepPresent(&count, &list);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list, nullptr);
  EXPECT_TRUE(IdListAllValid(nullptr));
}

TEST_F(SelectionTest, SendCodeStopsAtTheFirstFailure) {
  ObjectID even = 0, odd = 0, later = 0;
  while (even == 0 || odd == 0 || later == 0) {
    ObjectID o = OMNewObject(listed_, 0);
    if (o % 2 == 0 && even == 0) even = o;
    else if (o % 2 == 1 && odd == 0) odd = o;
    else if (odd != 0 && even != 0) later = o;
  }
  Handle list = ListOf({even, 0, odd, later});
  Journal().clear();
  EXPECT_EQ(IdListSendCode(list, 77), 600);
  EXPECT_EQ(Journal().size(), 2u);
  EXPECT_EQ(Journal().back().target, odd);

  Journal().clear();
  OMMessage m{};
  m.code = 77;
  m.target = 5;
  IdListForwardMessageBackwards(list, &m);
  ASSERT_EQ(Journal().size(), 3u);
  EXPECT_EQ(Journal()[0].target, later);
  EXPECT_EQ(Journal()[2].target, even);
  EXPECT_EQ(m.target, 5u);
  DisposeHandle(list);
}

TEST_F(SelectionTest, CloneKeepsZeroEntriesAndDisposeAllClearsTheList) {
  ObjectID a = OMNewObject(listed_, 0);
  Handle list = ListOf({a, 0});
  Handle clone = IdListClone(list, 0);
  ASSERT_NE(clone, nullptr);
  std::vector<ObjectID> got = Entries(clone);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0], a);
  EXPECT_EQ(OMGetObjectClass(got[0]), listed_);
  EXPECT_EQ(got[1], 0u);
  IdListDisposeAll(&clone);
  EXPECT_EQ(clone, nullptr);
  EXPECT_FALSE(OMValidObjectID(got[0]));
  DisposeHandle(list);
}

TEST_F(SelectionTest, SortAndFindByName) {
  std::vector<ObjectID> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(OMNewObject(listed_, 0));
  Handle list = ListOf({ids[0], ids[1], ids[2], ids[3], ids[4]});
  ASSERT_EQ(IdListSortByName(5, list), noErr);
  std::vector<std::string> names;
  for (ObjectID id : Entries(list)) {
    Str255 name;
    OMGetNameString(id, name);
    names.push_back(Text(name));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "bravo", "charlie", "delta", "Echo"}));
  Str255 probe;
  SetPascal(probe, "CHARLIE");
  EXPECT_EQ(IdListFindByName(probe, 5, list), 3u);
  EXPECT_EQ(IdListFindByName(probe, 2, list), 0u);
  DisposeHandle(list);
}

TEST_F(SelectionTest, ObjectsOfAClassIncludeSubclasses) {
  ClassID sub = AddClass(Listed, listed_, "Sub", 'LSub');
  ObjectID doc = OMNewObject(kTDocumentClass, 0);
  ObjectID a = OMNewObject(listed_, doc);
  OMNewObject(selection_, doc);
  ObjectID b = OMNewObject(sub, doc);
  ObjectID elsewhere = OMNewObject(sub, 0);
  UInt32 count = 0;
  Handle list = nullptr;
  ObjectsOfClassInDocument(doc, listed_, &count, &list);
  EXPECT_EQ(Entries(list), (std::vector<ObjectID>{a, b}));
  DisposeHandle(list);
  AllObjectsOfClass(sub, &count, &list);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*list)[1], elsewhere);
  DisposeHandle(list);
  AllObjectsOfClass(999, &count, &list);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(list, nullptr);
}

}  // namespace
}  // namespace omtest
