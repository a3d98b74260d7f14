/*
** Function sets: building with a filter, exact and prefix lookup, marking
** and the operator walk.
*/
#include <algorithm>

#include "user_function_fixture.h"

namespace uftest {
namespace {

// A filter is given the function's groups as its second argument and answers 1 to keep it. This
// one keeps whatever has the kGroupGreaterEqual bit, which in this fixture means the two
// comparison spellings.
UInt8 ComparisonsOnly(UInt16, UInt32 groups, UInt32) { return (groups & kGroupGreaterEqual) != 0 ? 1 : 0; }

// Seven functions are registered and then the class set is made from them. The tests either query
// that set or build another through Build. The first number in each registration is the
// precedence, and the tests on order depend on it: juxtaposition 35, times 30, plus 20, both
// comparisons 10.
class FunctionSetTest : public UserFunctionTest {
 protected:
  void SetUp() override {
    UserFunctionTest::SetUp();
    plus_ = Register("? + ?", TestHandler<210>, 210, {20, kGroupArithmetic, 0});
    times_ = Register("? * ?", TestHandler<211>, 211, {30, kGroupArithmetic, 0});
    juxtapose_ = Register("? ?", TestHandler<212>, 212, {35, kGroupArithmetic, 0});
    atLeast_ = Register("? >= ?", TestHandler<213>, 213, {10, kGroupGreaterEqual, 0});
    // A second spelling: it shares handler and ordinal 213 with "? >= ?" but is an object of its
    // own, so lookup and marking treat the two apart.
    atLeastToo_ = Register("? => ?", TestHandler<213>, 213, {10, kGroupGreaterEqual, 0}, true);
    mean_ = Register("Mean(?)", TestHandler<214>, 214, {0, kGroupColumnSummaries, 0});
    median_ = Register("Median(?)", TestHandler<215>, 215, {0, kGroupColumnSummaries, 0});
    // Must come after the registrations above, because the class set takes in only the functions
    // known by now.
    ASSERT_EQ(FinishFunctionRegistration(), kOMDone);
  }

  // Makes a new set object and has the message fill it. A null filter leaves nothing out on its
  // account.
  static ObjectID Build(FunctionFilter filter) {
    ObjectID set = OMNewObject(kTUserFunctionSetClass, 0);
    BuildFunctionSetMessage m{};
    m.header.target = set;
    m.header.code = kBuildFunctionSetMessage;
    m.filter = filter;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return set;
  }

  static ResolveNameMessage Lookup(ObjectID set, const std::string& name, bool exact) {
    ResolveNameMessage m{};
    m.header.target = set;
    m.header.code = kOMResolvePath;
    m.length = SInt16(name.size());
    m.name = reinterpret_cast<const unsigned char*>(name.data());
    m.exact = exact ? 1 : 0;
    // The send succeeds even when the word is unknown; the outcome is in the message's kind, which
    // is why the whole message is returned.
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m;
  }

  static void Mark(ObjectID set, const std::string& word) {
    // Looked up first, so a misspelt word fails here with its name instead of showing up later as
    // a gap in the walk.
    ResolveNameMessage found = Lookup(set, word, true);
    ASSERT_NE(found.kind, kNameNotFound) << word;
    Str255 name;
    nbtest::SetPascal(name, word.c_str());
    MarkWordMessage m{};
    m.header.target = set;
    m.header.code = kMarkWordMessage;
    m.name = name;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  }

  // The start message puts the walk back to its beginning, and each next message yields one
  // operator until the set stops answering kOMDone. The list is held to 20, so a walk that never
  // ended would fail a comparison rather than hang the test.
  static std::vector<ObjectID> Walk(ObjectID set) {
    EXPECT_EQ(OMSendSimpleMsg(set, kStartOperatorWalkMessage), kOMDone);
    std::vector<ObjectID> walked;
    NextOperatorMessage m{};
    m.header.target = set;
    m.header.code = kNextOperatorMessage;
    while (OMSendMessage(&m.header) == kOMDone && walked.size() < 20) walked.push_back(m.function);
    return walked;
  }

  static ObjectID ClassSet() {
    ClassFunctionSetMessage m{};
    m.header.code = kGetClassFunctionSetMessage;
    // The message goes to the class and not to an object, since the class set belongs to the class
    // of functions. If it is not answered, the result stays 0.
    EXPECT_EQ(OMSendMessageToClass(&m.header, kTUserFunctionClass), kOMDone);
    return m.set;
  }

  ObjectID plus_ = 0, times_ = 0, juxtapose_ = 0, atLeast_ = 0, atLeastToo_ = 0, mean_ = 0, median_ = 0;
};

TEST_F(FunctionSetTest, AFilteredSetHoldsAndEnablesOnlyWhatTheFilterKeeps) {
  ASSERT_NE(ClassSet(), 0u);
  const ObjectID set = Build(ComparisonsOnly);
  EXPECT_EQ(Lookup(set, ">=", true).object, atLeast_);
  EXPECT_EQ(Lookup(set, "=>", true).object, atLeastToo_);
  EXPECT_EQ(Lookup(set, "+", true).kind, kNameNotFound);
  EXPECT_EQ(Lookup(set, "Mean", true).kind, kNameNotFound);
  // The enabled flag sits on the function object and not in the set, so building a filtered set
  // changes what every holder of these functions sees.
  EXPECT_NE(Attributes(atLeast_).flags & kFunctionEnabled, 0u);
  EXPECT_EQ(Attributes(plus_).flags & kFunctionEnabled, 0u);
  /* Positions were renumbered into the smaller list: the walk finds only
     the set's own operators. */
  Mark(set, ">=");
  EXPECT_EQ(Walk(set), (std::vector<ObjectID>{atLeast_}));
}

TEST_F(FunctionSetTest, ExactLookupFindsAWordAndAShortPrefixIsAmbiguous) {
  const ObjectID set = ClassSet();
  ASSERT_NE(set, 0u);
  // Exact asks for the whole word but ignores case: "mean" finds the spelling "Mean(?)".
  const ResolveNameMessage exact = Lookup(set, "mean", true);
  EXPECT_EQ(exact.kind, kNameFound);
  EXPECT_EQ(exact.object, mean_);
  // "Me" begins both Mean and Median, so the prefix lookup reports several, while the exact one
  // finds no such word. "Medi" leaves Median alone.
  EXPECT_EQ(Lookup(set, "Me", false).kind, kNameSeveral);
  EXPECT_EQ(Lookup(set, "Me", true).kind, kNameNotFound);
  const ResolveNameMessage prefix = Lookup(set, "Medi", false);
  EXPECT_EQ(prefix.kind, kNameFound);
  EXPECT_EQ(prefix.object, median_);
  EXPECT_EQ(prefix.temporary, 0);
  EXPECT_EQ(Lookup(set, "Mode", true).kind, kNameNotFound);
}

TEST_F(FunctionSetTest, TheWalkYieldsMarkedAndWordlessOperatorsByPrecedence) {
  const ObjectID set = ClassSet();
  ASSERT_EQ(OMSendSimpleMsg(set, kClearWordMarksMessage), kOMDone);
  // Juxtaposition has no word that could be marked, so the walk yields it even when all marks are
  // cleared.
  EXPECT_EQ(Walk(set), (std::vector<ObjectID>{juxtapose_}));
  Mark(set, "+");
  EXPECT_EQ(Walk(set), (std::vector<ObjectID>{juxtapose_, plus_}));
  Mark(set, "=>");
  EXPECT_EQ(Walk(set), (std::vector<ObjectID>{juxtapose_, plus_, atLeastToo_}));
  Mark(set, ">=");
  // Higher precedence comes first: 35, 20, then 10. At equal precedence the order of registration
  // decides, not that of marking, so >= precedes => although it was marked later. Times is never
  // marked and stays out.
  EXPECT_EQ(Walk(set), (std::vector<ObjectID>{juxtapose_, plus_, atLeast_, atLeastToo_}));
  ASSERT_EQ(OMSendSimpleMsg(set, kClearWordMarksMessage), kOMDone);
  EXPECT_EQ(Walk(set), (std::vector<ObjectID>{juxtapose_}));
}

TEST_F(FunctionSetTest, ASetIsMadeFromTheClassSetSoALaterFunctionIsNotInIt) {
  const ObjectID other = Register("Mode(?)", TestHandler<216>, 216, {0, kGroupColumnSummaries, 0});
  ASSERT_NE(other, 0u);
  // With no filter to drop it, Mode is missing only because the class set was finished in SetUp,
  // before Mode was registered.
  const ObjectID rebuilt = Build(nullptr);
  EXPECT_EQ(Lookup(rebuilt, "Mode", true).kind, kNameNotFound);
  EXPECT_EQ(Lookup(rebuilt, "Median", true).object, median_);
}

TEST_F(FunctionSetTest, FirstInGroupAndSeparators) {
  const ObjectID set = ClassSet();
  FirstFunctionInGroupMessage first{};
  first.header.target = set;
  first.header.code = kFirstFunctionInGroupMessage;
  first.mask = kGroupArithmetic;
  ASSERT_EQ(OMSendMessage(&first.header), kOMDone);
  // Juxtaposition was registered third among the arithmetic functions but has the highest
  // precedence, 35, so first means first in the order of precedence.
  EXPECT_EQ(first.function, juxtapose_);
  first.mask = kGroupDates;
  EXPECT_NE(OMSendMessage(&first.header), kOMDone);

  // A Pascal string of seven characters, two more than a separator keeps: it is read back as
  // "abcde". The message leaves the placeholder null, and the placeholder read back is still "?".
  unsigned char longer[] = {7, 'a', 'b', 'c', 'd', 'e', 'f', 'g'};
  SeparatorsMessage set1{};
  set1.header.target = set;
  set1.header.code = kSetSeparatorsMessage;
  set1.listSeparator = longer;
  ASSERT_EQ(OMSendMessage(&set1.header), kOMDone);
  unsigned char list[256], placeholder[256];
  SeparatorsMessage get{};
  get.header.target = set;
  get.header.code = kGetSeparatorsMessage;
  get.listSeparator = list;
  get.placeholder = placeholder;
  ASSERT_EQ(OMSendMessage(&get.header), kOMDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(list + 1), list[0]), "abcde");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(placeholder + 1), placeholder[0]), "?");
}

}  // namespace
}  // namespace uftest
