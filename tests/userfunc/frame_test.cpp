// The library frame: the syntax table's layout and contents, the
// localisation of its patterns, the module's exports, and the skeleton's
// answers to 394, 395 and to codes no handler answers.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/intl/intl_resources.h"
#include "platform/modules/modules.h"
#include "platform/resources/resource_manager.h"
#include "support/test_paths.h"
#include "support/us_locale.h"
#include "userfunc_calls.h"

namespace {

using namespace nbtest;

// Steps in bytes from the start of the entries, so the index does not depend on the array bound
// the struct declares. Nothing checks the index: callers keep it from zero to below the table's
// count.
const SyntaxTableEntry& EntryOf(const SyntaxTable* table, int index) {
  return *(reinterpret_cast<const SyntaxTableEntry*>(reinterpret_cast<const char*>(table) +
                                                     offsetof(SyntaxTable, entries)) +
           index);
}

// Relies on the table being dense and in ordinal order, which the first test checks: with the
// first ordinal at 128, ordinal 139 reads entry 11. An ordinal below the first would give an index
// outside the table.
const SyntaxTableEntry& EntryForOrdinal(const SyntaxTable* table, UInt16 ordinal) {
  return EntryOf(table, ordinal - kFirstUserFunctionOrdinal);
}

// Only the list separator departs from the US fields. The caller owns the returned handle and must
// dispose of it, as LocaleTest does through made_.
Handle Itl0With(char listSeparator) {
  Itl0Fields f = UsItl0Fields();
  f.listSep = UInt8(listSeparator);
  return IntlBuildItl0(f);
}

class LocaleTest : public ::testing::Test {
 protected:
  // The defaults go back first, so that no installed separator resource still refers to a handle
  // when the loop disposes of it.
  void TearDown() override {
    IntlRestoreDefaultResources();
    for (Handle h : made_) DisposeHandle(h);
  }
  void InstallSeparator(char c) {
    made_.push_back(Itl0With(c));
    IntlSetResource(kIntlNumberFormats, made_.back());
  }
  // Holds every handle a test installed until TearDown, since a test may install several in turn
  // and a replaced one still has to be disposed of.
  std::vector<Handle> made_;
};

TEST(SyntaxTable, HoldsEveryFunctionInOrdinalOrderWithEmptyPatternsPastTheCount) {
  const SyntaxTable* table = ExplainSyntax();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(int(table->reserved1), 1);
  EXPECT_EQ(int(table->reserved2), 1);
  // One entry for each ordinal from 128 to 291. This is an ASSERT because the loop below uses the
  // count as its bound.
  ASSERT_EQ(int(table->count), 164);
  // Three 16-bit fields come first, so the entries begin at byte 6 without padding, even though
  // they hold pointers.
  EXPECT_EQ(offsetof(SyntaxTable, entries), 6u);
  int patterns = 0;
  for (int i = 0; i < table->count; ++i) {
    const SyntaxTableEntry& e = EntryOf(table, i);
    EXPECT_EQ(int(e.ordinal), 128 + i);
    ASSERT_GE(int(e.patternCount), 1) << e.ordinal;
    ASSERT_LE(int(e.patternCount), 3) << e.ordinal;
    patterns += e.patternCount;
    for (int j = 0; j < 4; ++j) {
      ASSERT_NE(static_cast<const char*>(e.patterns[j]), nullptr) << e.ordinal << " " << j;
      // The two sides must agree for each slot: with a patternCount of 2, slots 0 and 1 hold text
      // and slots 2 and 3 are empty strings, never null. As the count is at most 3, the fourth
      // slot is always empty.
      EXPECT_EQ(std::strlen(e.patterns[j]) == 0, j >= e.patternCount) << e.ordinal << " " << j;
    }
  }
  // 164 first spellings plus 15 alternatives; adding or dropping a spelling in the table changes
  // this total.
  EXPECT_EQ(patterns, 179);
  EXPECT_EQ(ExplainSyntax(), table);
}

TEST(SyntaxTable, PatternsAreTheLanguageSpellingsInMacRoman) {
  struct Case {
    UInt16 ordinal;
    // Spellings left out of a case are null through aggregate initialisation, and the counting
    // loop below stops at the first null.
    const char* patterns[3];
  } const cases[] = {
      {128, {"Abs(?)"}},
      {139, {"Average(?,\xC9)"}},
      {144, {"{\xC9}"}},
      {178, {"? => ?", "? >= ?", "? \xB3 ?"}},
      {183, {"if ? then ? else ?"}},
      {190, {"? <= ?", "? =< ?", "? \xB2 ?"}},
      {210, {"? <> ?", "? \xAD ?"}},
      {215, {"(?)"}},
      {219, {"pi", "\xB8", "\xB9"}},
      {221, {"? ^ ?", "? ** ?"}},
      {228, {"QuarticSeries(1, 0, 0, 0, 1)"}},
      {236, {"RandomNormal(0, 1)", "RandomGaussian(0, 1)"}},
      {261, {"StandardDeviation(?, AllRows)"}},
      {270, {"? * ?", "? ?"}},
      {274, {">=?", "=>?", "\xB3?"}},
      {281, {"Weekday(?)", "DayOfWeek(?)"}},
      {285, {"ChooseArg(?,?, \xC9)"}},
      {291, {"VariableElement(?,?)"}},
  };
  const SyntaxTable* table = ExplainSyntax();
  for (const Case& c : cases) {
    const SyntaxTableEntry& e = EntryForOrdinal(table, c.ordinal);
    // The bound is tested before the element, so a case with three spellings, such as 178, does
    // not read past its array.
    int count = 0;
    while (count < 3 && c.patterns[count] != nullptr) ++count;
    EXPECT_EQ(int(e.patternCount), count) << c.ordinal;
    for (int j = 0; j < count; ++j) {
      /* The list separator in use is a comma unless a test installed another. */
      std::string expected = c.patterns[j];
      EXPECT_EQ(std::string(e.patterns[j]), expected) << c.ordinal << " " << j;
    }
  }
}

/* A table of the protocol's layout over patterns of our own, to localise afresh. */
struct SmallTable {
  // The patterns are writable arrays, not pointers to literals, because localisation replaces the
  // separator in the pattern's own bytes.
  char probF[20] = "ProbF(?, 1, 1)";
  char sum[20] = "Sum(?,\xC9)";
  char plus[20] = "? + ?";
  // Holds a comma that must survive: its entry lies past the count, so localisation may not reach
  // it.
  char never[20] = "a,b";
  char none[1] = "";
#pragma pack(push, 2)
  // Packed to two bytes to match the layout of SyntaxTable, with the entries at byte 6. The count
  // says 2 although three entries exist, which leaves the last as a guard against running too far.
  struct {
    SInt16 reserved1 = 1, reserved2 = 1, count = 2;
    SyntaxTableEntry entries[3];
  } table;
#pragma pack(pop)
  // Passed by address to the localisation. It begins at zero, holds the separator used after the
  // first call, and keeps it through later ones.
  UInt8 separator = 0;
  // The entries point into this object's own arrays, so a copy would still refer to the original's
  // text; use each SmallTable where it was built. The ordinals are not consecutive, so
  // EntryForOrdinal does not work on this table.
  SmallTable() {
    table.entries[0] = {220, 1, {probF, none, none, none}};
    table.entries[1] = {263, 2, {sum, plus, none, none}};
    table.entries[2] = {1, 1, {never, none, none, none}}; /* past the count */
  }
  const SyntaxTable* Localise() { return userfunc::LocaliseSyntaxTable(reinterpret_cast<SyntaxTable*>(&table), &separator); }
};

TEST_F(LocaleTest, PatternsTakeTheListSeparatorOnceAndOnlyWithinTheCounts) {
  struct Case {
    const char* name;
    bool hasResource;
    char separator;
    // The separator the table must hold after the first call; with no resource installed it is the
    // comma.
    UInt8 kept;
    const char* probF;
    const char* sum;
  } const cases[] = {
      {"no resource", false, 0, ',', "ProbF(?, 1, 1)", "Sum(?,\xC9)"},
      {"comma", true, ',', ',', "ProbF(?, 1, 1)", "Sum(?,\xC9)"},
      {"semicolon", true, ';', ';', "ProbF(?; 1; 1)", "Sum(?;\xC9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hasResource) {
      InstallSeparator(c.separator);
    } else {
      IntlSetResource(kIntlNumberFormats, nullptr);
    }
    // Each case needs a fresh table, because one that has been localised keeps its first
    // separator. For the semicolon, both commas of \"ProbF(?, 1, 1)\" change and the spaces stay.
    SmallTable small;
    const SyntaxTable* answered = small.Localise();
    EXPECT_EQ(answered, reinterpret_cast<const SyntaxTable*>(&small.table));
    EXPECT_EQ(small.separator, c.kept);
    EXPECT_STREQ(small.probF, c.probF);
    EXPECT_STREQ(small.sum, c.sum);
    EXPECT_STREQ(small.plus, "? + ?");
    EXPECT_STREQ(small.never, "a,b");

    /* A second call changes nothing, whatever the resource says by then. */
    InstallSeparator('|');
    small.Localise();
    EXPECT_EQ(small.separator, c.kept);
    EXPECT_STREQ(small.probF, c.probF);
  }
}

/* The built module, as the program binds it: ExplainSyntax by name and at
   ordinal 1, handlers by ordinal, nil for the ordinals not (yet) built. */
TEST_F(LocaleTest, TheModuleExportsItsTableAndTheBuiltHandlersByOrdinal) {
  const std::string path = BinDir() + "/Plug-ins/UserFunc.so";
  win32::HMODULE module = win32::LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr);
  auto byName = reinterpret_cast<ExplainSyntaxProc>(win32::GetProcAddress(module, NB_EXPLAIN_SYNTAX));
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(byName),
            win32::GetProcAddress(module, win32::MAKEINTRESOURCEA(kExplainSyntaxOrdinal)));
  EXPECT_EQ(win32::GetProcAddress(module, "ExplainWinClassStructure"), nullptr);
  // The test program links its own ExplainSyntax, with a table of its own. Different addresses
  // show that the calls below reach the loaded module, whose table has not been localised yet.
  EXPECT_NE(reinterpret_cast<void*>(byName), reinterpret_cast<void*>(&ExplainSyntax)) << "not the module's own";

  /* Every handler. */
  for (UInt16 ordinal = 0; ordinal < 300; ++ordinal) {
    if (ordinal == kExplainSyntaxOrdinal) continue;
    const bool isBuilt = ordinal >= kFirstUserFunctionOrdinal && ordinal <= kLastUserFunctionOrdinal;
    EXPECT_EQ(win32::GetProcAddress(module, win32::MAKEINTRESOURCEA(ordinal)) != nullptr, isBuilt) << ordinal;
  }
  auto plus = reinterpret_cast<UserFunctionHandler>(win32::GetProcAddress(module, win32::MAKEINTRESOURCEA(220)));
  HandlerCall call(kUserFunctionRow, {Num(2), Num(3)});
  EXPECT_EQ(call.Send(plus), 0);
  EXPECT_EQ(call.Number(), 5);

  /* The module localises its own table the first time the program asks. */
  InstallSeparator(';');
  // This has to be the first call of byName: an earlier one would have fixed the comma in the
  // table, and the semicolon installed above would come too late.
  const SyntaxTable* table = byName();
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(EntryForOrdinal(table, 224).patterns[0], "ProbF(?; 1; 1)");
  InstallSeparator(',');
  EXPECT_EQ(byName(), table);
  EXPECT_STREQ(EntryForOrdinal(table, 224).patterns[0], "ProbF(?; 1; 1)");
  // Stays last, since the table and the handlers live in the module and their pointers are dead
  // once it is unloaded.
  EXPECT_NE(win32::FreeLibrary(module), 0);
}

struct FrameDescribed {
  const char* name;
  UserFunctionHandler handler;
  SInt16 help;
  UInt32 flags;
  UInt16 precedence;
  UInt32 groups; /* from the caller's preset 0x8000 */
};

// The groups column shows two rules. Plus adds 0x10000 to the preset 0x8000, giving 0x18000, while
// EqualTo replaces the preset and leaves just 0x10.
const FrameDescribed kDescribed[] = {
    {"Plus", UserPlus, 129, 0, 10, 0x18000},
    {"Minus", UserMinus, 130, 0, 10, 0x18000},
    {"Times", UserTimes, 131, 0, 20, 0x18000},
    {"Divide", UserDivide, 132, 0, 20, 0x18000},
    {"Power", UserPower, 142, 0x8, 30, 0x18000},
    {"UnaryMinus", UserUnaryMinus, 144, 0, 50, 0x18000},
    {"UnaryPlus", UserUnaryPlus, 143, 0, 50, 0x18000},
    {"Parens", UserParens, 128, 0, 0, 0x18000},
    {"Div", UserDiv, 223, 0, 40, 0x18000},
    {"Mod", UserMod, 240, 0, 40, 0x18000},
    {"Remainder", UserRemainder, 228, 0, 40, 0x18000},
    {"EqualTo", UserEqualTo, 150, 0, 5, 0x10},
    {"NotEqual", UserNotEqual, 154, 0, 5, 0x20},
    {"LessThan", UserLessThan, 148, 0, 5, 0x4},
    {"LessEqual", UserLessEqual, 152, 0, 5, 0x8},
    {"GreaterThan", UserGreaterThan, 149, 0, 5, 0x40},
    {"GreaterEqual", UserGreaterEqual, 153, 0, 5, 0x80},
    {"Is", UserIs, 269, 0, 5, 0x10},
    {"IsNot", UserIsNot, 270, 0, 5, 0x10},
    {"And", UserAnd, 156, 0, 4, 0x1},
    {"Or", UserOr, 157, 0, 4, 0x1},
    {"XOR", UserXOR, 266, 0, 4, 0x1},
    {"Not", UserNot, 155, 0, 40, 0x2},
    {"IfThenElse", UserIfThenElse, 151, 0x8, 4, 0x200},
    {"IsMissing", UserIsMissing, 268, 0, 40, 0x100000},
};

TEST(HandlerFrame, HelpAndAttributesComeFromTheFunctionsTable) {
  for (const FrameDescribed& d : kDescribed) {
    SCOPED_TRACE(d.name);
    HandlerCall help(kUserFunctionHelp, {});
    // A leftover pointer that the handler has to clear, since the help is named by number alone.
    help.message.helpText = "stale";
    EXPECT_EQ(help.Send(d.handler), 0);
    EXPECT_EQ(help.message.helpNumber, d.help);
    EXPECT_EQ(help.message.helpText, nullptr);

    HandlerCall attributes(kUserFunctionAttributes, {});
    attributes.message.flags = 0x40; /* a bit the program owns stays */
    EXPECT_EQ(attributes.Send(d.handler), 0);
    // The function's flags are merged into those already set: Power's 0x8 with the preset 0x40
    // gives 0x48.
    EXPECT_EQ(attributes.message.flags, d.flags | 0x40);
    EXPECT_EQ(attributes.message.precedence, d.precedence);
    EXPECT_EQ(attributes.message.groups, d.groups);
    EXPECT_EQ(UInt32(attributes.result.type), kNoneType) << "395 presets no result type";
  }
}

/* The help number of every built function names a text in the companion file. */
TEST(HandlerFrame, HelpNumbersNameTextsInTheCompanionFile) {
  const SInt16 file = PlatformOpenResFilePath((BinDir() + "/Plug-ins/UserFunc.rsr").c_str(), 1);
  ASSERT_GT(file, 0);
  const ResType kHelpType = 0xB7464850;
  for (const FrameDescribed& d : kDescribed) {
    // Get1Resource searches only the current resource file, the one just opened, so a text of the
    // same number elsewhere cannot satisfy the test.
    Handle text = Get1Resource(kHelpType, d.help);
    ASSERT_NE(text, nullptr) << d.name;
    const Size size = GetHandleSize(text);
    ASSERT_GT(size, 1) << d.name;
    // The text is a Pascal string that fills its resource exactly: a length byte of 20 needs 21
    // bytes. The UInt8 cast keeps lengths above 127 from turning negative where char is signed.
    EXPECT_EQ(Size(UInt8((*text)[0])) + 1, size) << d.name;
  }
  CloseResFile(file);
}

/* Every row of the functions table, also of functions not built yet, reads
   as the table of the library's definition says for a sample of kinds. */
TEST(HandlerFrame, DefinitionsOfLaterFunctionsAreInPlace) {
  struct Case {
    UInt16 ordinal;
    SInt16 help;
    UInt32 flags;
    SInt16 precedence;
    userfunc::GroupMode mode;
    UInt32 groups;
    SInt32 result;
  } const cases[] = {
      {128, 135, 0, userfunc::kNoPrecedence, userfunc::kAddGroups, 0x10000, 3},
      {144, 187, 0, userfunc::kNoPrecedence, userfunc::kNoGroups, 0, 9},
      {180, 252, 0x83, userfunc::kNoPrecedence, userfunc::kStoreGroups, 0x20000, 3},
      {189, 146, 0x82, userfunc::kNoPrecedence, userfunc::kStoreGroups, 0x10000, userfunc::kNoPreset},
      {212, 267, 0x82, 60, userfunc::kStoreGroups, 0x24000, 2},
      {254, 176, 0x102, 60, userfunc::kStoreGroups, 0x1400, 2},
      {274, 181, 0, 50, userfunc::kNoGroups, 0, 10},
      {289, 295, 0, 60, userfunc::kStoreGroups, 0x200000, 8},
      {291, 294, 0x82, userfunc::kNoPrecedence, userfunc::kNoGroups, 0, 5},
  };
  // Reads the definitions directly, without a handler. Some rows meet again as handler answers in
  // lagged_test.cpp: ordinal 189 carries Lag's help number 146 and flags 0x82, and ordinal 180
  // those of Groups.
  for (const Case& c : cases) {
    const userfunc::FunctionDefinition* d = userfunc::DefinitionOf(c.ordinal);
    ASSERT_NE(d, nullptr) << c.ordinal;
    EXPECT_EQ(d->ordinal, c.ordinal);
    EXPECT_EQ(d->helpNumber, c.help) << c.ordinal;
    EXPECT_EQ(d->flags, c.flags) << c.ordinal;
    EXPECT_EQ(d->precedence, c.precedence) << c.ordinal;
    EXPECT_EQ(d->groupMode, c.mode) << c.ordinal;
    EXPECT_EQ(d->groups, c.groups) << c.ordinal;
    EXPECT_EQ(d->resultPreset, c.result) << c.ordinal;
  }
  // The ordinals just outside either end, 128 and 291, have no definition and answer null.
  EXPECT_EQ(userfunc::DefinitionOf(127), nullptr);
  EXPECT_EQ(userfunc::DefinitionOf(292), nullptr);
}

TEST(HandlerFrame, OtherCodesOnlyClearStatusAndTheParenthesesLeaveEvenThat) {
  for (const FrameDescribed& d : kDescribed) {
    const bool parens = d.handler == UserParens;
    for (SInt32 code : {0, 13, 393, 400, 1250}) {
      SCOPED_TRACE(std::string(d.name) + " " + std::to_string(code));
      HandlerCall call(code, {Num(1), Num(2)});
      UserFunctionMessage before;
      // Copied byte for byte, padding included, because the memcmp below compares padding too and
      // plain assignment need not preserve it.
      std::memcpy(&before, &call.message, sizeof before);
      Finger resultBefore;
      std::memcpy(&resultBefore, &call.result, sizeof resultBefore);
      EXPECT_EQ(d.handler(&call.message), 0);
      EXPECT_EQ(call.message.status, parens ? -1 : 0);
      // Status is the one field allowed to change, so it is put back before the whole message is
      // compared. The result lies outside the message and is compared separately.
      call.message.status = before.status;
      EXPECT_EQ(std::memcmp(&call.message, &before, sizeof before), 0);
      EXPECT_EQ(std::memcmp(&call.result, &resultBefore, sizeof resultBefore), 0);
    }
  }
  // The parentheses ignore even the working codes: status keeps its preset -1 and the result gets
  // no type.
  for (SInt32 code : {kUserFunctionCheck, kUserFunctionBegin, kUserFunctionRow, kUserFunctionEnd}) {
    HandlerCall call(code, {Num(1)});
    EXPECT_EQ(UserParens(&call.message), 0);
    EXPECT_EQ(call.message.status, -1) << code;
    EXPECT_EQ(UInt32(call.result.type), kNoneType) << code;
  }
}

}  // namespace
