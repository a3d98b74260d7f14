/*
** Function objects: registration, the attributes answered from the table,
** primary and alias spellings, disposal, help, and stepping a pattern.
*/
#include "support/recorded_shell_services.h"
#include "user_function_fixture.h"

namespace uftest {
namespace {

// Register makes the handler answer its attributes once, during registration, and the library
// keeps them in the entry. TestHandler counts every call by code, so a count still at 1 after
// three more attribute messages shows that the replies came from the stored entry.
TEST_F(UserFunctionTest, AttributesComeFromTheTableAfterRegistrationWithoutCallingTheHandler) {
  const ObjectID f = Register("? + ?", TestHandler<200>, 200, {20, kGroupArithmetic, kFunctionRightAssociative});
  ASSERT_NE(f, 0u);
  EXPECT_EQ(Log().calls[kUserFunctionAttributes], 1);
  for (int i = 0; i < 3; ++i) {
    UserFunctionMessage m = Attributes(f);
    EXPECT_EQ(m.precedence, 20);
    EXPECT_EQ(m.groups, kGroupArithmetic);
    EXPECT_NE(m.flags & kFunctionAttributesCached, 0u);
    EXPECT_NE(m.flags & kFunctionRightAssociative, 0u);
    /* A new function is disabled until a set enables it. */
    EXPECT_EQ(m.flags & kFunctionEnabled, 0u);
  }
  EXPECT_EQ(Log().calls[kUserFunctionAttributes], 1);
  EXPECT_EQ(Name(f), "? + ?");
}

// TestHandler ORs its flags into the message, so here it claims three bits that the program
// decides for itself. Which spelling is primary depends on the alias argument of the registration
// alone, even though both spellings share one handler and one ordinal.
TEST_F(UserFunctionTest, OnlyThePrimarySpellingCarriesThePrimaryFlag) {
  /* The handler's own answer of the program-owned bits is overruled. */
  const Answer answer{30, kGroupGreaterEqual, kFunctionPrimarySpelling | kFunctionEnabled | kFunctionNoWord};
  const ObjectID primary = Register("? >= ?", TestHandler<201>, 201, answer);
  const ObjectID alias = Register("? => ?", TestHandler<201>, 201, answer, true);
  EXPECT_NE(Attributes(primary).flags & kFunctionPrimarySpelling, 0u);
  EXPECT_EQ(Attributes(alias).flags & kFunctionPrimarySpelling, 0u);
  for (ObjectID f : {primary, alias}) {
    EXPECT_EQ(Attributes(f).flags & (kFunctionEnabled | kFunctionNoWord), 0u);
  }
}

// With n entries, Alpha sits at n-3, Beta at n-2 and Gamma at n-1. Disposing Gamma cuts the table
// to n-1. Disposing Alpha cannot shorten it, because Beta still lies behind, so Alpha's slot stays
// with object 0 and the default precedence.
TEST_F(UserFunctionTest, DisposingTheLastObjectShrinksTheTableAndAnEarlierOneLeavesAClearedEntry) {
  ObjectID a = Register("Alpha(?)", TestHandler<202>, 202, {0, kGroupArithmetic, 0});
  ObjectID b = Register("Beta(?)", TestHandler<203>, 203, {0, kGroupArithmetic, 0});
  ObjectID c = Register("Gamma(?)", TestHandler<204>, 204, {0, kGroupArithmetic, 0});
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  const UInt32 count = lib->entryCount;
  OMDisposeObject(&c);
  EXPECT_EQ(nbformula::FunctionLibrary()->entryCount, count - 1);
  OMDisposeObject(&a);
  lib = nbformula::FunctionLibrary();
  EXPECT_EQ(lib->entryCount, count - 1);
  const auto* entries = reinterpret_cast<const UserFunctionEntry*>(*lib->entries);
  EXPECT_EQ(entries[count - 3].object, 0u);
  EXPECT_EQ(entries[count - 3].precedence, kDefaultPrecedence);
  // The list of functions skips the cleared slot. It can be compared in full because the fixture's
  // plug-in folder is empty.
  EXPECT_EQ(AllFunctions(), (std::vector<ObjectID>{b}));
  /* The survivor still finds its own entry. */
  EXPECT_EQ(Name(b), "Beta(?)");
}

TEST_F(UserFunctionTest, SteppingAPatternWalksItsTopLevelOnly) {
  const ObjectID f = Register("Mean(?, AllRows)", TestHandler<205>, 205, {0, kGroupColumnSummaries, 0});
  unsigned char text[256];
  StepPatternMessage m{};
  m.header.target = f;
  m.header.code = kStepPatternMessage;
  m.text = text;
  struct Step {
    std::string text;
    UInt8 placeholder;
  };
  std::vector<Step> steps;
  // The first message carries node 0, which asks for the start of the pattern. Each reply names
  // the next node, and 0 ends the walk. The limit of ten steps keeps a chain that never ends from
  // hanging the test.
  do {
    m.node = m.next;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    steps.push_back({std::string(reinterpret_cast<char*>(text + 1), text[0]), m.placeholder});
  } while (m.next != 0 && steps.size() < 10);
  // The parenthesis is one step and what it encloses hangs below it, so the placeholder and
  // AllRows do not turn up here.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].text, "Mean");
  EXPECT_EQ(steps[0].placeholder, 0);
  EXPECT_EQ(steps[1].text, "(");
  EXPECT_EQ(steps[1].placeholder, 0);
}

TEST_F(UserFunctionTest, HelpTextGoesToTheHintsWindow) {
  const ObjectID f = Register("Pi", TestHandler<206>, 206, {0, kGroupArithmetic, 0});
  // The handler copies this pointer into its reply when the help message arrives, so it has to be
  // set before the message is sent.
  Log().helpText = "The ratio of a circle's circumference to its diameter.";
  nbtest::RecordedShellServices shell;
  ASSERT_EQ(OMSendSimpleMsg(f, kShowFunctionHelpMessage), kOMDone);
  EXPECT_EQ(shell.informationalHints, 1);
  EXPECT_EQ(shell.lastInformationalHint, Log().helpText);
  EXPECT_EQ(shell.alertHints, 0);
}

TEST_F(UserFunctionTest, EveryHandlerCodeButCachedAttributesReachesTheHandler) {
  const ObjectID f = Register("Sum(?)", TestHandler<207>, 207, {0, kGroupColumnSummaries, 0});
  // The attributes code is left out because registration has already cached its answer. Calls are
  // counted by code, so each of these starts at zero and must reach exactly one.
  for (SInt32 code : {kUserFunctionHelp, kUserFunctionCheck, kUserFunctionBegin, kUserFunctionRow, kUserFunctionEnd}) {
    UserFunctionMessage m{};
    m.header.target = f;
    m.header.code = code;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(Log().calls[code], 1) << code;
  }
}

}  // namespace
}  // namespace uftest
