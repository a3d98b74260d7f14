/*
** The expression object on its own: the stored form with the container's
** string store (and the damaged forms it refuses), validation, the copy,
** the dependencies a result column gets from hand-built code, the interval
** recode's table, the kinds' answers and the keyword category.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expressions.h"
#include "tests/formula/expression_test_text.h"
#include "formula_engine.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "string_store.h"
#include "tests/dataset/dataset_fixture.h"
#include "variables.h"

namespace {

using extest::TextOf;

// An enum finger carries its level in byte 1 of the value, not in byte 0.
constexpr size_t kLevelByte = 1;

// Fixture for expressions outside a document. Tests set record fields and code by hand where
// compiling would need a function set, and talk to the object through messages.
class ExpressionTest : public dstest::DataTest {
 protected:
  // The string store exists only in tests that wrote or read a stored form with strings, so it may
  // be null here.
  void TearDown() override {
    if (store_ != nullptr) SSDispose(&store_);
    DataTest::TearDown();
  }

  // The expression belongs to no document. Keep hands it to the fixture for disposal, so a test
  // must not dispose of it without need.
  ObjectID NewExpression(ClassID c, const std::string& text) {
    ObjectID e = Keep(OMNewObject(c, 0));
    EXPECT_NE(e, 0u);
    EXPECT_EQ(ExpressionSetText(e, UInt32(text.size()), text.data()), kOMDone);
    return e;
  }

  // Points straight into the object's relocatable data block. Fetch it anew for each use, as the
  // tests do, since a call that moves or resizes the block would leave a kept pointer stale.
  static ExpressionRecord* Rec(ObjectID e) { return reinterpret_cast<ExpressionRecord*>(*OMGetObjectData(e)); }


  static Finger Number(double x) {
    Finger f;
    ClearFinger(&f);
    f.type = kDoubleType;
    std::memcpy(f.value, &x, 8);
    return f;
  }
  // The owner is the category that the level belongs to. With 0 the level stands alone.
  static Finger Level(UInt8 level, ObjectID owner = 0) {
    Finger f;
    ClearFinger(&f);
    f.type = kEnumType;
    f.owner = owner;
    f.value[kLevelByte] = level;
    return f;
  }

  // One instruction in short form. The defaults let a test name only what an opcode needs, and the
  // constant counts only for kOpConstant.
  struct Step {
    UInt32 opcode;
    ObjectID variable = 0;
    Finger constant = Finger{};
  };

  /* Gives the expression code as the compiler would leave it. */
  static void GiveCode(ObjectID e, const std::vector<Step>& steps) {
    // The cleared block gives zero to every instruction field that is not set below.
    Handle code = NewHandleClear(Size(steps.size() * sizeof(FormulaInstruction)));
    auto* in = reinterpret_cast<FormulaInstruction*>(*code);
    for (size_t i = 0; i < steps.size(); ++i) {
      in[i].opcode = steps[i].opcode;
      in[i].variable = steps[i].variable;
      ClearFinger(&in[i].constant);
      // This is a plain assignment, not CopyFinger, so a constant that owns a string passes it to
      // the code. The test must not dispose of that finger afterwards.
      if (steps[i].opcode == kOpConstant) in[i].constant = steps[i].constant;
    }
    // The old code goes before the new handle takes its place, otherwise its block and constants
    // would be lost.
    DisposeFormulaCode(Rec(e));
    Rec(e)->code = code;
    Rec(e)->instructionCount = SInt16(steps.size());
  }

  // The message starts zeroed, so an expression counts as valid only if the handler succeeds and
  // sets the answer to 1.
  static bool Valid(ObjectID e) {
    OMValidateMessage m{};
    m.header.target = e;
    m.header.code = kOMValidate;
    return OMSendMessage(&m.header) == kOMDone && m.valid == 1;
  }

  // The ids are sorted so that tests can compare without knowing the order of the list. Duplicates
  // are kept, so a predecessor listed twice would fail a comparison.
  static std::vector<ObjectID> Predecessors(ObjectID o) {
    UInt32 n = 0;
    Handle list = nullptr;
    OMReturnObjectPredecessors(o, &n, &list);
    std::vector<ObjectID> out;
    for (UInt32 i = 0; list != nullptr && i < n; ++i) out.push_back(reinterpret_cast<ObjectID*>(*list)[i]);
    if (list != nullptr) DisposeHandle(list);
    std::sort(out.begin(), out.end());
    return out;
  }

  // With make 1 the variable is tied to what the code reads, and with make 0 the same ties are
  // taken away.
  static OMStatus Dependencies(ObjectID e, UInt8 make, ObjectID variable) {
    ExpressionDependenciesMessage m{};
    m.header.target = e;
    m.header.code = kExprDependencies;
    m.make = make;
    m.variable = variable;
    return OMSendMessage(&m.header);
  }

  // The store is made on first use and kept, because the stream holds only a slot number and
  // LoadWithStrings needs the same store to find the text.
  OMStatus StoreWithStrings(ObjectID e) {
    if (store_ == nullptr) store_ = SSCreate();
    return extest::StoreObject(e, stream_, store_);
  }

  OMStatus LoadWithStrings(ClassID c, ObjectID* out) {
    OMStatus status = extest::LoadObject(c, stream_, store_, out);
    // An object can be handed out whatever the status is, so it is kept for disposal in any case.
    if (*out != 0) Keep(*out);
    return status;
  }

  StringStore store_ = nullptr;
};

/* The source variable's stored id needs a document; the document test
   covers it. */
TEST_F(ExpressionTest, StoredFormKeepsTextAndFlagsAndDropsTheCode) {
  ObjectID source = Column(kDoubleType, {1, 2});
  ObjectID e = NewExpression(kTGenericExpressionClass, "Mean(Weight) + 1");
  // Flags and code are set directly, since nothing is compiled here.
  Rec(e)->flags = kExpressionDependsOnInclusion | kExpressionUsesRowNumbers;
  GiveCode(e, {{kOpColumn, source}});
  ASSERT_EQ(StoreWithStrings(e), kOMDone);

  const std::string bytes = StreamBytes();
  // The block has one fixed size even though the expression has code, so the code cannot be in it.
  ASSERT_EQ(bytes.size(), size_t(kExpressionStoredSize));
  EXPECT_EQ(nble::GetU32(bytes.data()), kExpressionStoredVersion);
  // The text is not in the block: bytes 4 to 7 hold its slot in the string store. The version
  // comes before it, the flags stand at byte 12 and the mark at byte 16.
  const UInt32 slot = nble::GetU32(bytes.data() + 4);
  Str255 stored;
  SSGetString(store_, slot, stored);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stored + 1), stored[0]), "Mean(Weight) + 1");
  EXPECT_EQ(nble::GetU32(bytes.data() + 12), UInt32(kExpressionDependsOnInclusion | kExpressionUsesRowNumbers));
  EXPECT_EQ(bytes[16], '\1') << "the text reads 1e5 as a number";
  // After the mark come 19 zero bytes, which makes the whole block 17 + 19 = 36 bytes long.
  EXPECT_EQ(bytes.substr(17), std::string(19, '\0'));

  ObjectID back = 0;
  ASSERT_EQ(LoadWithStrings(kTGenericExpressionClass, &back), kOMDone);
  EXPECT_EQ(TextOf(back), "Mean(Weight) + 1");
  EXPECT_EQ(Rec(back)->flags, kExpressionDependsOnInclusion | kExpressionUsesRowNumbers);
  EXPECT_FALSE(ExpressionHasCode(back));
  EXPECT_TRUE(Valid(back));
}

TEST_F(ExpressionTest, DamagedStoredFormsAreRefused) {
  store_ = SSCreate();
  // This is the only string in the store, so slot 77 below names nothing.
  const UInt32 goodSlot = SSNewWString(store_, 3, "x+1");
  struct Case {
    const char* what;
    UInt32 version;
    UInt32 slot;
    size_t length;
    OMStatus expected;
  };
  // The versions just below and just above are both refused, so the version has to match exactly.
  // Slot 0 means an empty text and is not looked up. The short block ends after 20 bytes and must
  // report the end of the data, not a wrong version.
  const Case cases[] = {
      {"a later version", 0x00010002, 0, kExpressionStoredSize, kOMWrongRecordVersion},
      {"an older version", 0x00010000, 0, kExpressionStoredSize, kOMWrongRecordVersion},
      {"a text slot the store does not hold", kExpressionStoredVersion, 77, kExpressionStoredSize,
       kOMWrongRecordVersion},
      {"a block cut short", kExpressionStoredVersion, goodSlot, 20, eofErr},
      {"no text", kExpressionStoredVersion, 0, kExpressionStoredSize, kOMDone},
      {"a text", kExpressionStoredVersion, goodSlot, kExpressionStoredSize, kOMDone},
  };
  for (const Case& c : cases) {
    // The bytes not set below stay zero, the mark at byte 16 included. "x+1" has no number
    // followed by e, so reading it as unmarked does not alter it.
    std::string block(kExpressionStoredSize, '\0');
    nble::PutU32(block.data(), c.version);
    nble::PutU32(block.data() + 4, c.slot);
    ResetStream(block.substr(0, c.length));
    ObjectID back = 0;
    EXPECT_EQ(LoadWithStrings(kTExpressionClass, &back), c.expected) << c.what;
    if (back != 0) {
      EXPECT_EQ(TextOf(back), c.slot == 0 ? "" : "x+1") << c.what;
    }
  }
}

/* A text stored without the mark of a reader of scientific notation meant
   1e5 as 1 times e times 5: it is read with a blank before the e, which
   keeps that product; a marked text is read as written. Quoted texts and
   comments are left alone. */
TEST_F(ExpressionTest, ATextStoredBeforeScientificNotationKeepsItsProduct) {
  store_ = SSCreate();
  struct Case {
    const char* stored;
    const char* unmarked;
  };
  // A blank goes in only where an e directly follows a number and has digits after it, with or
  // without a sign. So "3e+2" becomes "3 e+2", while "2e + e5" and "2e-x" have no digits there and
  // "2 e5" already has its blank.
  const Case cases[] = {
      {"1e5 + x", "1 e5 + x"},
      {"2.5E-3*\"1e5\"", "2.5 E-3*\"1e5\""},
      {"(*1e5*) 3e+2 - .5e2", "(*1e5*) 3 e+2 - .5 e2"},
      {"2e + e5 - 2 e5 - 2e-x", "2e + e5 - 2 e5 - 2e-x"},
  };
  for (const Case& c : cases) {
    const UInt32 slot = SSNewWString(store_, SInt32(std::strlen(c.stored)), c.stored);
    // Each text is loaded with both marks from the same slot, so the mark alone decides the
    // difference.
    for (char mark : {'\0', '\1'}) {
      std::string block(kExpressionStoredSize, '\0');
      nble::PutU32(block.data(), kExpressionStoredVersion);
      nble::PutU32(block.data() + 4, slot);
      block[16] = mark;
      ResetStream(block);
      ObjectID back = 0;
      ASSERT_EQ(LoadWithStrings(kTGenericExpressionClass, &back), kOMDone) << c.stored;
      EXPECT_EQ(TextOf(back), mark == 0 ? c.unmarked : c.stored) << c.stored << " mark " << int(mark);
      // The added blank makes the text longer, 7 to 8 characters for "1e5 + x", and the record's
      // length has to agree with it.
      EXPECT_TRUE(Valid(back)) << c.stored;
    }
  }
}

TEST_F(ExpressionTest, TextWithoutAStringStoreIsNotWrittenSilentlyEmpty) {
  ObjectID e = NewExpression(kTExpressionClass, "1+1");
  // Without a store there is no place for the text, so storing has to fail. An empty text needs no
  // slot and is stored without one.
  EXPECT_EQ(Store(e), nilHandleErr);
  ObjectID empty = NewExpression(kTExpressionClass, "");
  EXPECT_EQ(Store(empty), kOMDone);
}

TEST_F(ExpressionTest, ValidationChecksTextCodeAndWindowAgree) {
  ObjectID e = NewExpression(kTGenericExpressionClass, "a");
  EXPECT_TRUE(Valid(e));
  // The text is one character long. Each field is put right again before the next one is spoiled,
  // so every refusal has a single cause.
  Rec(e)->textLength = 5;
  EXPECT_FALSE(Valid(e)) << "length beyond the text";
  Rec(e)->textLength = 1;
  Rec(e)->instructionCount = 2;
  EXPECT_FALSE(Valid(e)) << "a count without code";
  Rec(e)->instructionCount = 0;
  Rec(e)->window = Column(kDoubleType, {1});
  EXPECT_FALSE(Valid(e)) << "a window of another class";
  Rec(e)->window = 0;
  Rec(e)->signature = 0;
  EXPECT_FALSE(Valid(e));
  // The record is left whole, so that the fixture disposes of a valid expression.
  Rec(e)->signature = kExpressionSignature;
  EXPECT_TRUE(Valid(e));
}

TEST_F(ExpressionTest, ACopyHasTheTextAndItsOwnCodeButNoWindow) {
  ObjectID a = Column(kDoubleType, {1});
  ObjectID e = NewExpression(kTGenericExpressionClass, "a * 2");
  Str255 big;
  nbtest::SetPascal(big, "two");
  Finger text;
  ClearFinger(&text);
  // This finger only points into the local buffer. CopyFinger makes one with a string of its own,
  // which is what code must hold, since the code outlives the buffer's use and disposes of its
  // constants.
  PointFingerAtString(&text, big);
  Finger owned;
  ClearFinger(&owned);
  CopyFinger(&text, &owned);
  GiveCode(e, {{kOpColumn, a}, {kOpConstant, 0, Number(2)}, {kOpConstant, 0, owned}});
  Rec(e)->window = 0;
  ObjectID copy = Keep(OMCloneObject(e, 0));
  ASSERT_NE(copy, 0u);
  EXPECT_EQ(TextOf(copy), "a * 2");
  ASSERT_TRUE(ExpressionHasCode(copy));
  EXPECT_EQ(Rec(copy)->window, 0u);
  ASSERT_EQ(Rec(copy)->instructionCount, 3);
  const auto* original = reinterpret_cast<const FormulaInstruction*>(*Rec(e)->code);
  const auto* copied = reinterpret_cast<const FormulaInstruction*>(*Rec(copy)->code);
  // The copy needs a code handle of its own. With a shared one, disposing of either expression
  // would pull the code from under the other.
  EXPECT_NE(Rec(copy)->code, Rec(e)->code);
  // The column is not copied along: the copy reads the same variable as the original.
  EXPECT_EQ(copied[0].variable, a);
  EXPECT_EQ(CompareFingers(&copied[1].constant, &original[1].constant), 0);
  EXPECT_EQ(CompareFingers(&copied[2].constant, &original[2].constant), 0);
  // Disposing the original must leave the copy's constants whole (ASan).
  ObjectID gone = e;
  OMDisposeObject(&gone);
  // The comparison is with the finger on the local buffer, because the original's constant is gone
  // by now.
  EXPECT_EQ(CompareFingers(&reinterpret_cast<const FormulaInstruction*>(*Rec(copy)->code)[2].constant, &text), 0);
  EXPECT_TRUE(Valid(copy));
}

TEST_F(ExpressionTest, DependenciesFollowTheCodeAndFlagFormulaDrivenSources) {
  ObjectID plain = Column(kDoubleType, {1, 2});
  ObjectID driven = Column(kDoubleType, {1, 2});
  ObjectID constantOwner = Column(kDoubleType, {1});
  ObjectID result = Column(kDoubleType, {0, 0});
  ObjectID e = NewExpression(kTGenericExpressionClass, "plain + driven");
  // The code reads plain twice, but it must be listed once. The owner of an enum constant counts
  // as a source too, although no instruction reads it as a column.
  GiveCode(e, {{kOpColumn, plain}, {kOpColumn, driven}, {kOpColumn, plain}, {kOpConstant, 0, Level(1, constantOwner)}});

  ASSERT_EQ(Dependencies(e, 1, result), kOMDone);
  std::vector<ObjectID> expected = {plain, driven, constantOwner};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Predecessors(result), expected);
  ExpressionWordMessage follows{};
  follows.header.target = e;
  follows.header.code = kExprReadsFormulaColumn;
  ASSERT_EQ(OMSendMessage(&follows.header), kOMDone);
  EXPECT_EQ(follows.word, 0u);

  ASSERT_EQ(Dependencies(e, 0, result), kOMDone);
  EXPECT_TRUE(Predecessors(result).empty());

  // This calc state makes the column formula-driven. The ties are then made again before asking,
  // and the answer changes from 0 to 1.
  SetVariablesCalcState(driven, kCalcFromSource);
  ASSERT_TRUE(IsFormulaDrivenVariable(driven));
  ASSERT_EQ(Dependencies(e, 1, result), kOMDone);
  ASSERT_EQ(OMSendMessage(&follows.header), kOMDone);
  EXPECT_EQ(follows.word, 1u);
  // The ties are taken away so that the columns are independent again when the fixture disposes of
  // them.
  ASSERT_EQ(Dependencies(e, 0, result), kOMDone);
}

TEST_F(ExpressionTest, InclusionMovesOnlyWhenTheFormulaReadsIt) {
  ObjectID oldInclusion = Column(kDoubleType, {1});
  ObjectID newInclusion = Column(kDoubleType, {1});
  ObjectID result = Column(kDoubleType, {0});
  ObjectID e = NewExpression(kTGenericExpressionClass, "x");
  // The first argument is the source and the second the column that depends on it. The tie is made
  // by hand, so the test can see whether the message moves it.
  ASSERT_EQ(OMMakeDependent(oldInclusion, result), kOMDone);
  ExpressionInclusionMessage m{};
  m.header.target = e;
  m.header.code = kExprMoveInclusion;
  m.oldInclusion = oldInclusion;
  m.newInclusion = newInclusion;
  m.dependent = result;
  // The flags are still 0, so the message succeeds but leaves the old tie in place.
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(Predecessors(result), std::vector<ObjectID>{oldInclusion});

  Rec(e)->flags = kExpressionDependsOnInclusion;
  ExpressionFlagMessage uses{};
  uses.header.target = e;
  uses.header.code = kExprUsesInclusion;
  ASSERT_EQ(OMSendMessage(&uses.header), kOMDone);
  EXPECT_EQ(uses.value, 1);
  // The same message is sent again. Only the flag differs, and now the tie to the old inclusion is
  // replaced, not added to.
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(Predecessors(result), std::vector<ObjectID>{newInclusion});
  (void)OMRemoveDependency(newInclusion, result);
}

TEST_F(ExpressionTest, CompilingWithoutTextAnswersNoTextAndLeavesNoCode) {
  ObjectID a = Column(kDoubleType, {1});
  ObjectID result = Column(kDoubleType, {0});
  ObjectID e = NewExpression(kTGenericExpressionClass, "");
  // The expression gets code without having a text, to show that compiling clears old code even
  // when there is nothing to compile.
  GiveCode(e, {{kOpColumn, a}});
  ExpressionCompileMessage m{};
  m.header.target = e;
  m.header.code = kExprCompile;
  m.variable = result;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  // The message itself succeeds and reports the missing text in errorCode. ExpressionCompile turns
  // the same case into a failure status, so callers of the two have to check different things.
  EXPECT_EQ(m.errorCode, kFormulaNoText);
  EXPECT_FALSE(ExpressionHasCode(e));
  EXPECT_TRUE(Predecessors(result).empty());
  EXPECT_EQ(ExpressionCompile(e, 0, result), kExpressionCompileFailed);
}

TEST_F(ExpressionTest, RecodeTableReadsAChainOfComparisons) {
  ObjectID x = Column(kDoubleType, {1});
  // Builds the eight steps of one interval: the column, its bound, two calls, two conditional
  // jumps, the level and the closing jump. The jumps get no target, so only the order of the steps
  // describes the chain.
  auto interval = [&](double bound, UInt8 level) {
    return std::vector<Step>{{kOpColumn, x},       {kOpConstant, 0, Number(bound)},
                             {kOpCallRowValues},   {kOpCallRowValues},
                             {kOpJumpIfMissing},   {kOpPopJumpIfFalse},
                             {kOpConstant, 0, Level(level)}, {kOpJump}};
  };
  std::vector<Step> chain = interval(10, 1);
  for (const Step& s : interval(20, 2)) chain.push_back(s);
  // The last level has no comparison before it: it takes every value above the bounds, and its
  // bound in the table is infinity. The full chain has 8 + 8 + 1 = 17 steps.
  chain.push_back({kOpConstant, 0, Level(3)});

  struct Case {
    const char* what;
    std::vector<Step> code;
    OMStatus status;
    std::vector<double> bounds;
    std::vector<UInt16> levels;
  };
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<Step> notEnum = chain;
  notEnum.back().constant = Number(3);
  std::vector<Step> swapped = chain;
  // Steps 4 and 5 are the two conditional jumps of the first interval.
  std::swap(swapped[4], swapped[5]);
  std::vector<Step> noClose = interval(10, 1);
  // The closing jump is replaced by a column, so the interval is followed neither by another one
  // nor by a last level.
  noClose.pop_back();
  noClose.push_back({kOpColumn, x});
  // A chain that cannot be read gives a usage error and no table at all, not the intervals read so
  // far. An expression without code is no error and just has an empty table.
  const Case cases[] = {
      {"three intervals", chain, kOMDone, {10, 20, inf}, {1, 2, 3}},
      {"a chain ending in a jump", interval(10, 1), kOMUsageError, {}, {}},
      {"a result that is not a level", notEnum, kOMUsageError, {}, {}},
      {"the jumps out of order", swapped, kOMUsageError, {}, {}},
      {"a column where the chain should close", noClose, kOMUsageError, {}, {}},
      {"a sum, no chain", {{kOpColumn, x}, {kOpConstant, 0, Number(1)}, {kOpCallRowValues}}, kOMUsageError, {}, {}},
      {"no code", {}, kOMDone, {}, {}},
  };
  for (const Case& c : cases) {
    ObjectID e = NewExpression(kTRecodeContinExpressionClass, "recode");
    if (!c.code.empty()) GiveCode(e, c.code);
    ExpressionRecodeTableMessage m{};
    m.header.target = e;
    m.header.code = kExprReadRecodeTable;
    EXPECT_EQ(OMSendMessage(&m.header), c.status) << c.what;
    // This has to stop the test on a mismatch, because the copies below take their size from the
    // expected levels and would read past a shorter table.
    ASSERT_EQ(m.count, SInt16(c.levels.size())) << c.what;
    EXPECT_EQ(m.bounds == nullptr, c.levels.empty()) << c.what;
    std::vector<double> bounds(c.levels.size());
    std::vector<UInt16> levels(c.levels.size());
    // The bounds are doubles and the levels 16-bit words in two parallel handles. Both belong to
    // the caller, who disposes of them.
    if (m.bounds != nullptr) {
      std::memcpy(bounds.data(), *m.bounds, bounds.size() * sizeof(double));
      std::memcpy(levels.data(), *m.levels, levels.size() * sizeof(UInt16));
      DisposeHandle(m.bounds);
      DisposeHandle(m.levels);
    }
    EXPECT_EQ(bounds, c.bounds) << c.what;
    EXPECT_EQ(levels, c.levels) << c.what;
  }
}

TEST_F(ExpressionTest, KindsAnswerTheirWindowClassAndDescription) {
  ObjectID source = Column(kDoubleType, {1});
  Str255 name;
  nbtest::SetPascal(name, "Income");
  ASSERT_EQ(OMSetNameString(source, name), kOMDone);
  ObjectID named = Column(kDoubleType, {1});
  nbtest::SetPascal(name, "Total");
  ASSERT_EQ(OMSetNameString(named, name), kOMDone);
  struct Case {
    ClassID kind;
    ClassID window;
    SInt16 item;
    const char* described;
  };
  // Every kind is given both a source, "Income", and an object to describe, "Total". The recodes
  // must name their source and the others the object, so a mix-up would show in the text.
  const Case cases[] = {
      {kTGenericExpressionClass, kTGenericExpressionWindowClass, 3, "Total"},
      {kTSeriesExpressionClass, kTSeriesWindowClass, 5, "Total"},
      {kTRandomSeriesExpressionClass, kTRandomSeriesWindowClass, 11, "Total"},
      {kTRecodeMissingExpressionClass, kTRecodeMissingWindowClass, 6, "Income"},
      {kTRecodeContinExpressionClass, kTRecodeContinWindowClass, 6, "Income"},
  };
  for (const Case& c : cases) {
    ObjectID e = NewExpression(c.kind, "1");
    ASSERT_EQ(ExpressionSetSourceVariable(e, source), kOMDone);
    ExpressionObjectMessage w{};
    w.header.target = e;
    w.header.code = kExprGetWindowClass;
    ASSERT_EQ(OMSendMessage(&w.header), kOMDone);
    EXPECT_EQ(w.object, c.window);
    // The answer is a Pascal string, so 256 bytes hold the length byte and the longest text of
    // 255.
    unsigned char buffer[256] = {0};
    ExpressionDescribeMessage d{};
    d.header.target = e;
    d.header.code = kExprDescribe;
    d.object = named;
    d.buffer = buffer;
    ASSERT_EQ(OMSendMessage(&d.header), kOMDone);
    Str255 pattern;
    GetIndString(pattern, 3102, c.item);
    std::string expected(reinterpret_cast<char*>(pattern + 1), pattern[0]);
    // The replacement below needs the "^0" to be there: std::string::replace throws if the
    // position is npos.
    ASSERT_NE(expected.find("^0"), std::string::npos) << c.kind;
    expected.replace(expected.find("^0"), 2, c.described);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1), buffer[0]), expected);
  }
}

// A recode needs a source variable to be valid. No source and a source of another class are both
// refused, while a generic expression is valid without one.
TEST_F(ExpressionTest, ARecodeIsValidOnlyOnAVariable) {
  for (ClassID kind : {kTRecodeMissingExpressionClass, kTRecodeContinExpressionClass}) {
    ObjectID e = NewExpression(kind, "1");
    EXPECT_FALSE(Valid(e)) << "no source";
    ObjectID notAVariable = NewExpression(kTExpressionClass, "");
    ASSERT_EQ(ExpressionSetSourceVariable(e, notAVariable), kOMDone);
    EXPECT_FALSE(Valid(e)) << "an expression as source";
    ASSERT_EQ(ExpressionSetSourceVariable(e, Column(kDoubleType, {1})), kOMDone);
    EXPECT_TRUE(Valid(e));
  }
  EXPECT_TRUE(Valid(NewExpression(kTGenericExpressionClass, "1")));
}

TEST_F(ExpressionTest, KeywordCategoryNamesTheRowSets) {
  ASSERT_EQ(CreateExpressionCategory(), noErr);
  const ObjectID category = ExpressionCategory();
  ASSERT_NE(category, 0u);
  // From here on the fixture disposes of the category, so it does not outlast the test.
  Keep(category);
  ASSERT_EQ(GetVariableRowCount(category), kExpressionKeywordCount);
  // Level n of the category must show item n of the keyword list. Both count from 1.
  for (SInt16 level = 1; level <= kExpressionKeywordCount; ++level) {
    Str255 expected, got;
    GetIndString(expected, kExpressionKeywordList, level);
    GetCategoryValueText(category, level, got);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(got + 1), got[0]),
              std::string(reinterpret_cast<char*>(expected + 1), expected[0]));
  }
  const Finger keyword = Level(2, category);
  EXPECT_TRUE(IsFingerAExpressionCategoryReference(&keyword));
  // The same level under another owner is no keyword, so the category decides and not the level. A
  // plain number fails as well.
  const Finger otherCategory = Level(2, Column(kDoubleType, {1}));
  EXPECT_FALSE(IsFingerAExpressionCategoryReference(&otherCategory));
  const Finger number = Number(2);
  EXPECT_FALSE(IsFingerAExpressionCategoryReference(&number));
}

TEST_F(ExpressionTest, FormulaDependsOnWalksThePredecessors) {
  ObjectID a = Column(kDoubleType, {1});
  ObjectID b = Column(kDoubleType, {1});
  ObjectID c = Column(kDoubleType, {1});
  ObjectID unrelated = Column(kDoubleType, {1});
  ASSERT_EQ(OMMakeDependent(a, b), kOMDone);
  ASSERT_EQ(OMMakeDependent(b, c), kOMDone);
  // The ties now form a ring of a, b and c.
  ASSERT_EQ(OMMakeDependent(c, a), kOMDone);   // a cycle must not hold the walk
  // c reaches a only through b, so the walk has to go beyond the direct predecessors.
  EXPECT_TRUE(FormulaDependsOn(c, a));
  EXPECT_TRUE(FormulaDependsOn(b, a));
  // This is the search that tests the ring: the target is never met, so the walk ends only if it
  // does not go round again through variables already seen.
  EXPECT_FALSE(FormulaDependsOn(c, unrelated));
  EXPECT_FALSE(FormulaDependsOn(unrelated, a));
  (void)OMRemoveDependency(a, b);
  (void)OMRemoveDependency(b, c);
  (void)OMRemoveDependency(c, a);
}

}  // namespace
