/*
** Fixture of the formula tests: the program's classes and data columns
** (the data layer's fixture), plus a small language of fake functions and a
** fake function set that answer the compiler's and evaluator's messages the
** way the function library does: each spelling is parsed with the
** compiler's pattern mode into one shared pattern context, the set finds
** and marks words and walks the operators by precedence, and each function
** computes on doubles.
**
** A fake owner resolves column names (and answers "several" for names given
** as ambiguous), standing in for the data set.
*/
#ifndef NB_TESTS_FORMULA_FORMULA_TEST_FIXTURE_H
#define NB_TESTS_FORMULA_FORMULA_TEST_FIXTURE_H

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "formula_engine.h"
#include "formula_tokenizer.h"
#include "platform/intl/intl_resources.h"
#include "support/us_locale.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "tests/dataset/dataset_fixture.h"
#include "user_functions.h"

namespace ftest {

/* What a fake function computes. */
enum class Op {
  Add, Subtract, Multiply, Divide, Power, Negate, Greater, Less, LessEqual, And, Condition,
  // Count answers the row number, and FailOnRow2 fails in row 2. Element has no value of its own;
  // its check turns it into a column access.
  Mean, FailOnRow2, Element, Pi, Count
};

struct FakeFunction {
  std::string spelling;
  Op op;
  UInt16 precedence;
  UInt32 flags;
  UInt32 groups;
  UInt32 patternRoot = 0;
  bool folds = true;         /* answers 1 (constant) when every argument is constant */
  SInt32 checkStatus = -1;   /* forced 396 answer, -1 = none */
  SInt16 wrongPosition = 0;
  // Filled by CollectWords. An empty list makes the operator walk offer the function without a
  // mark.
  std::vector<std::string> words;
  std::vector<SInt32> seen;  /* codes 396-399 received */
  /* Answers a block form and a typed form for numbers at 392; the typed
     form declines a block holding the number `declineAt` or a result that
     is no number. */
  bool typed = false;
  // The default NaN equals no number, so nothing is declined by value until a test sets it.
  double declineAt = NAN;
};

// State shared by the fake classes, whose handlers get only a message and reach everything else
// through World(). SetUp replaces it, so nothing here carries over between tests.
struct FakeWorld {
  FormulaParseContext patterns{};
  std::map<ObjectID, FakeFunction> functions;
  // Highest precedence first; equal ones stay in the order they were added.
  std::vector<ObjectID> byPrecedence;
  std::vector<ObjectID> marked;
  size_t walk = 0;
  std::map<std::string, ObjectID> columns;
  std::vector<std::string> ambiguous;
  ClassID functionClass = 0;
  ClassID setClass = 0;
  ClassID ownerClass = 0;
  // Counts the kUserFunctionRow messages of all functions together; rows done by a block form are
  // not included.
  UInt32 rowCalls = 0;
};

inline FakeWorld& World() {
  static FakeWorld world;
  return world;
}

inline std::string Text(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

inline bool SameIgnoringCase(const std::string& a, const std::string& b) {
  Str255 x, y;
  nbtest::SetPascal(x, a.c_str());
  nbtest::SetPascal(y, b.c_str());
  // Case is ignored but accents count: the flags are case and diacritical sensitivity.
  return EqualString(x, y, false, true);
}

inline double Number(const Finger& f) {
  if (IsMissing(&f)) return NAN;
  double x = NAN;
  ConvertType(&f, &x);
  return x;
}

inline void SetNumber(Finger* f, double x) {
  ClearFinger(f);
  f->type = kDoubleType;
  std::memcpy(f->value, &x, 8);
  // NaN is how these fakes spell a missing value, so 0 / 0 comes out missing, while 1 / 0 stays an
  // infinite number.
  if (std::isnan(x)) ReturnMissing(f);
}

inline void SetTruth(Finger* f, double x) {
  ClearFinger(f);
  f->type = kShortType;
  // NaN != 0 is true in C++, so without this test a missing truth would carry the value 1.
  SInt16 v = std::isnan(x) ? 0 : SInt16(x != 0);
  std::memcpy(f->value, &v, 2);
  if (std::isnan(x)) ReturnMissing(f);
}

inline void Compute(const FakeFunction& fn, const Finger* args, SInt16 argc, Finger* result, SInt32 row) {
  // An argument beyond argc reads as NaN, the same as a missing one.
  auto a = [&](int i) { return i < argc ? Number(args[i]) : NAN; };
  switch (fn.op) {
    case Op::Add: SetNumber(result, a(0) + a(1)); break;
    case Op::Subtract: SetNumber(result, a(0) - a(1)); break;
    case Op::Multiply: SetNumber(result, a(0) * a(1)); break;
    case Op::Divide: SetNumber(result, a(0) / a(1)); break;
    case Op::Power: SetNumber(result, std::pow(a(0), a(1))); break;
    case Op::Negate: SetNumber(result, -a(0)); break;
    // A comparison with NaN is false, so without the tests a missing operand would give a false
    // row instead of a missing one.
    case Op::Greater: SetTruth(result, std::isnan(a(0)) || std::isnan(a(1)) ? NAN : a(0) > a(1)); break;
    case Op::Less: SetTruth(result, std::isnan(a(0)) || std::isnan(a(1)) ? NAN : a(0) < a(1)); break;
    case Op::LessEqual: SetTruth(result, std::isnan(a(0)) || std::isnan(a(1)) ? NAN : a(0) <= a(1)); break;
    // Both operands are needed: false and missing is missing, not false.
    case Op::And: SetTruth(result, std::isnan(a(0)) || std::isnan(a(1)) ? NAN : (a(0) != 0 && a(1) != 0)); break;
    case Op::Condition: SetTruth(result, a(0)); break;
    case Op::Mean: {
      double s = 0;
      // One missing argument makes the sum NaN and so the whole mean missing.
      for (SInt16 i = 0; i < argc; ++i) s += a(i);
      SetNumber(result, argc > 0 ? s / argc : NAN);
      break;
    }
    case Op::FailOnRow2: SetNumber(result, row == 2 ? NAN : a(0)); break;
    case Op::Pi: SetNumber(result, M_PI); break;
    case Op::Count: SetNumber(result, double(row)); break;
    case Op::Element: SetNumber(result, NAN); break;
  }
}

/* A typed fake's block form: each row by Compute, as 398 gives it. */
inline void FakeBlockRows(UserFunctionBlock* b) {
  const FakeFunction& fn = *static_cast<const FakeFunction*>(b->data);
  for (SInt32 r = 0; r < b->rows; ++r) {
    // Room for two, so a typed fake takes at most two arguments.
    Finger args[2];
    // A step of 0 reads the same first value for each row; a step of 1 moves along with the rows.
    for (SInt16 i = 0; i < b->argCount && i < 2; ++i) args[i] = b->args[i][size_t(r) * b->steps[i]];
    // The row is passed as 0, so only functions that do not depend on the row fit the block forms.
    Compute(fn, args, b->argCount, &b->results[r], 0);
    b->failed[r] = 0;
  }
}

// Answering false declines the whole block; rows before the declining one may already be written
// to results, so these hold nothing final.
inline Boolean FakeTypedRows(UserFunctionTypedBlock* b) {
  const FakeFunction& fn = *static_cast<const FakeFunction*>(b->data);
  auto at = [&](SInt16 i, SInt32 r) {
    const TypedOperand& x = b->args[i];
    // kTypedSame holds one Finger for the whole block; the other kind offered in typedArguments is
    // one double per row.
    if (x.kind == kTypedSame) return Number(*static_cast<const Finger*>(x.values));
    return static_cast<const double*>(x.values)[r];
  };
  for (SInt32 r = 0; r < b->rows; ++r) {
    Finger args[2], result;
    for (SInt16 i = 0; i < b->argCount && i < 2; ++i) {
      const double v = at(i, r);
      if (v == fn.declineAt) return false;
      ClearFinger(&args[i]);
      SetNumber(&args[i], v);
    }
    Compute(fn, args, b->argCount, &result, 0);
    double y;
    std::memcpy(&y, result.value, sizeof y);
    // Truth results are shorts, so a comparison made typed declines every block that has rows.
    if (result.type != kDoubleType || std::isnan(y)) return false;
    static_cast<double*>(b->results)[r] = y;
  }
  return true;
}

/* The codes every fake class answers without doing anything. */
inline bool Lifecycle(SInt32 code) { return code == kOMClassInitialize || code == kOMCreate || code == kOMDispose; }

/* The name a 13 asks for; the reply is set to "not found". */
inline std::string NameAsked(OMObjectPathMessage& a) {
  a.found = 0;
  a.referenceKind = kNameNotFound;
  a.reserved = 0;
  // The length comes from remaining; the path is not taken to end in a zero byte.
  return Text(a.path, size_t(a.remaining));
}

// Answers for every fake function object; the target picks its entry in the map. AddFunction
// creates the object before that entry exists, so a message may find none, and the cases that need
// one then answer kOMNotHandled or inherit.
inline OMStatus FakeFunctionClass(OMMessage* m) {
  FakeWorld& w = World();
  auto it = w.functions.find(m->target);
  if (Lifecycle(m->code)) return kOMDone;
  switch (m->code) {
    case kFunctionPatternMessage: {
      if (it == w.functions.end()) return kOMNotHandled;
      auto& a = OMArgs<FunctionPatternMessage>(m);
      a.root = it->second.patternRoot;
      a.context = &w.patterns;
      return kOMDone;
    }
    case kUserFunctionAttributes: {
      if (it == w.functions.end()) return kOMNotHandled;
      auto& a = OMArgs<UserFunctionMessage>(m);
      // Flags are added to those already in the message, while precedence and groups are replaced.
      a.flags |= it->second.flags;
      a.precedence = it->second.precedence;
      a.groups = it->second.groups;
      return kOMDone;
    }
    case kUserFunctionCheck: {
      if (it == w.functions.end()) return kOMNotHandled;
      FakeFunction& fn = it->second;
      fn.seen.push_back(m->code);
      auto& a = OMArgs<UserFunctionMessage>(m);
      if (fn.checkStatus >= 0) {
        a.status = fn.checkStatus;
        if (fn.checkStatus == kCheckWrongType) std::memcpy(a.result->value, &fn.wrongPosition, 2);
        return kOMDone;
      }
      if (fn.op == Op::Element) {
        a.status = kCheckElementAccess;
        return kOMDone;
      }
      // A function without arguments, such as Pi, may come with no handle; the loop below then
      // reads nothing.
      const Finger* args = a.args != nullptr ? reinterpret_cast<const Finger*>(*a.args) : nullptr;
      // Count and FailOnRow2 depend on the row, so one folded answer would be wrong for other
      // rows. Pi folds, having no argument to clear the flag.
      bool constant = fn.folds && fn.op != Op::Count && fn.op != Op::FailOnRow2 && fn.op != Op::Condition;
      // An argument of kObjectType stands for an object rather than a value, so it rules out
      // folding.
      for (SInt16 i = 0; i < a.argCount; ++i) constant = constant && args[i].type != kObjectType;
      if (constant) {
        Compute(fn, args, a.argCount, a.result, 0);
        a.status = kCheckConstant;
      } else {
        a.result->type = kDoubleType;
        a.status = kCheckRowByRow;
      }
      return kOMDone;
    }
    case kUserFunctionBlockForm: {
      if (it == w.functions.end() || !it->second.typed) return OMInheritMessage(m);
      auto& a = OMArgs<UserFunctionMessage>(m);
      a.blockProc = FakeBlockRows;
      // The pointer stays good while other functions are added, because std::map does not move its
      // elements.
      a.blockData = &it->second;
      a.typedProc = FakeTypedRows;
      a.typedResultType = kDoubleType;
      a.typedResult = kTypedNumbers;
      // One bit for each operand kind that FakeTypedRows can read.
      a.typedArguments = (1 << kTypedSame) | (1 << kTypedNumbers);
      return kOMDone;
    }
    case kUserFunctionBegin:
    case kUserFunctionEnd:
      if (it == w.functions.end()) return kOMNotHandled;
      it->second.seen.push_back(m->code);
      OMArgs<UserFunctionMessage>(m).status = 0;
      return kOMDone;
    case kUserFunctionRow: {
      if (it == w.functions.end()) return kOMNotHandled;
      ++w.rowCalls;
      auto& a = OMArgs<UserFunctionMessage>(m);
      const Finger* args = reinterpret_cast<const Finger*>(*a.args);
      // The result is left untouched; the status alone reports the failure.
      if (it->second.op == Op::FailOnRow2 && a.position.row == 2) {
        a.status = kCheckFailed9;
        return kOMDone;
      }
      Compute(it->second, args, a.argCount, a.result, a.position.row);
      a.status = 0;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

inline OMStatus FakeSetClass(OMMessage* m) {
  FakeWorld& w = World();
  if (Lifecycle(m->code)) return kOMDone;
  switch (m->code) {
    case kOMResolvePath: {
      auto& a = OMArgs<OMObjectPathMessage>(m);
      const std::string name = NameAsked(a);
      for (ObjectID f : w.byPrecedence) {
        for (const std::string& word : w.functions[f].words) {
          // The first match wins, and so the function of highest precedence.
          if (a.found == 0 && SameIgnoringCase(word, name)) {
            a.found = f;
            a.referenceKind = kNameFound;
          }
        }
      }
      return kOMDone;
    }
    case kClearWordMarksMessage: w.marked.clear(); return kOMDone;
    case kMarkWordMessage: {
      const unsigned char* name = OMArgs<MarkWordMessage>(m).name;
      // One word can mark several functions: "-" marks both the subtraction and the negation.
      for (ObjectID f : w.byPrecedence) {
        for (const std::string& word : w.functions[f].words) {
          /* Marked once, however often its word occurs: the walk looks
             each operator up here. */
          if (SameIgnoringCase(word, Text(name + 1, name[0])) &&
              std::find(w.marked.begin(), w.marked.end(), f) == w.marked.end()) {
            w.marked.push_back(f);
          }
        }
      }
      return kOMDone;
    }
    case kStartOperatorWalkMessage: w.walk = 0; return kOMDone;
    case kNextOperatorMessage: {
      auto& a = OMArgs<NextOperatorMessage>(m);
      while (w.walk < w.byPrecedence.size()) {
        const ObjectID f = w.byPrecedence[w.walk++];
        const FakeFunction& fn = w.functions[f];
        // A spelling made only of placeholders has no word that could mark it, so it is offered in
        // each walk unless its precedence is 0.
        const bool wordless = fn.words.empty();
        const bool marked = std::find(w.marked.begin(), w.marked.end(), f) != w.marked.end();
        if (fn.precedence == 0 || (!wordless && !marked)) continue;
        a.function = f;
        a.precedence = fn.precedence;
        a.flags = fn.flags;
        return kOMDone;
      }
      return kOMNotHandled;
    }
    case kFirstFunctionInGroupMessage: {
      auto& a = OMArgs<FirstFunctionInGroupMessage>(m);
      for (ObjectID f : w.byPrecedence) {
        // One bit in common with the mask is enough; the list order makes the highest precedence
        // win.
        if ((w.functions[f].groups & a.mask) != 0) {
          a.function = f;
          return kOMDone;
        }
      }
      return kOMNotHandled;
    }
    case kGetSeparatorsMessage: {
      auto& a = OMArgs<SeparatorsMessage>(m);
      // Each output pointer is optional. The list separator stays a comma even while CommaDecimal
      // is in force.
      if (a.listSeparator != nullptr) nbtest::SetPascal(a.listSeparator, ",");
      if (a.placeholder != nullptr) nbtest::SetPascal(a.placeholder, "?");
      if (a.continuation != nullptr) nbtest::SetPascal(a.continuation, "\xC9");
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

inline OMStatus FakeOwnerClass(OMMessage* m) {
  FakeWorld& w = World();
  if (Lifecycle(m->code)) return kOMDone;
  switch (m->code) {
    case kOMResolvePath: {
      auto& a = OMArgs<OMObjectPathMessage>(m);
      const std::string name = NameAsked(a);
      for (const std::string& n : w.ambiguous) {
        if (SameIgnoringCase(n, name)) a.referenceKind = kNameSeveral;
      }
      // An ambiguous name wins over a column of the same name, and found stays 0.
      if (a.referenceKind == kNameSeveral) return kOMDone;
      for (const auto& [n, v] : w.columns) {
        // Keys of the map differ by case, so with both "a" and "A" the last one in map order is
        // taken.
        if (SameIgnoringCase(n, name)) {
          a.found = v;
          a.referenceKind = kNameFound;
        }
      }
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

/* The local number format with "," as decimal character while it lives. */
class CommaDecimal {
 public:
  CommaDecimal() {
    Itl0Fields f = nbtest::UsItl0Fields();
    f.decimalPt = ',';
    f.thousSep = '.';
    itl0_ = IntlBuildItl0(f);
    IntlSetResource(kIntlNumberFormats, itl0_);
    // Run again after the resource changes, so that the formula code takes up the new separators.
    InitFormulaNumberFormat();
  }
  ~CommaDecimal() {
    // The defaults go back in before the handle is disposed, so the installed format no longer
    // refers to it.
    IntlRestoreDefaultResources();
    InitFormulaNumberFormat();
    if (itl0_ != nullptr) DisposeHandle(itl0_);
  }
  // A copy would dispose the same handle a second time.
  CommaDecimal(const CommaDecimal&) = delete;
  CommaDecimal& operator=(const CommaDecimal&) = delete;

 private:
  Handle itl0_ = nullptr;
};

class FormulaTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    FakeWorld& w = World();
    // Releases the handles of the previous context before the assignment below overwrites the only
    // pointers to them.
    DisposeParseContext(&w.patterns);
    w = FakeWorld{};
    InitParseContext(&w.patterns);
    w.functionClass = AddClass(FakeFunctionClass, kTUserFunctionClass, "FakeFunction", 'FkFn');
    w.setClass = AddClass(FakeSetClass, kTObjectClass, "FakeSet", 'FkSt');
    w.ownerClass = AddClass(FakeOwnerClass, kTObjectClass, "FakeOwner", 'FkOw');
    set_ = OMNewObject(w.setClass, 0);
    owner_ = OMNewObject(w.ownerClass, 0);
    ASSERT_NE(set_, 0u);
    ASSERT_NE(owner_, 0u);
  }

  void TearDown() override {
    FakeWorld& w = World();
    for (auto& [id, fn] : w.functions) {
      // OMDisposeObject takes a pointer to the ID, and the map's keys are const, so a copy is
      // passed.
      ObjectID o = id;
      if (OMValidObjectID(o)) OMDisposeObject(&o);
    }
    DisposeParseContext(&w.patterns);
    w.functions.clear();
    if (OMValidObjectID(set_)) OMDisposeObject(&set_);
    if (OMValidObjectID(owner_)) OMDisposeObject(&owner_);
    DataTest::TearDown();
  }

  /* Parses the spelling with pattern mode into the shared context. */
  ObjectID AddFunction(const std::string& spelling, Op op, UInt16 precedence, UInt32 flags = 0,
                       UInt32 groups = kGroupArithmetic) {
    FakeWorld& w = World();
    ObjectID f = OMNewObject(w.functionClass, 0);
    EXPECT_NE(f, 0u);
    FormulaCompileRequest r{};
    r.functionSet = set_;
    r.expressionMode = kCompilePatternMode;
    // Appends to the patterns already there instead of starting a new context.
    r.append = 1;
    r.text = reinterpret_cast<const unsigned char*>(spelling.data());
    r.textLength = UInt32(spelling.size());
    r.context = w.patterns;
    EXPECT_TRUE(CompileFormula(&r));
    EXPECT_EQ(r.errorCode, 0);
    // The request carried a copy of the context, so the grown one must be stored back or the next
    // spelling would start from stale fields.
    w.patterns = r.context;
    FakeFunction fn;
    fn.spelling = spelling;
    fn.op = op;
    fn.precedence = precedence;
    fn.flags = flags;
    fn.groups = groups;
    fn.patternRoot = r.context.root;
    CollectWords(fn.patternRoot, &fn.words);
    w.functions[f] = fn;
    w.byPrecedence.push_back(f);
    // Must come after the map entry is made, since the comparison looks up precedences. Stable, so
    // that "if ? then ? else ?" stays ahead of the shorter form added after it.
    std::stable_sort(w.byPrecedence.begin(), w.byPrecedence.end(), [&](ObjectID a, ObjectID b) {
      return w.functions[a].precedence > w.functions[b].precedence;
    });
    return f;
  }

  static void CollectWords(UInt32 group, std::vector<std::string>* words) {
    FormulaParseContext& c = World().patterns;
    const FormulaParseNode* nodes = reinterpret_cast<const FormulaParseNode*>(*c.nodes);
    for (UInt32 k = nodes[group - 1].value; k != 0; k = nodes[k - 1].next) {
      const FormulaParseNode& n = nodes[k - 1];
      if (n.kind == kNodeGroup) {
        CollectWords(k, words);
      } else if (n.kind < kNodeConstant) {
        // Placeholders have kinds from kNodeConstant up and are skipped: "if ? then ?" gives "if"
        // and "then".
        const unsigned char* s = reinterpret_cast<const unsigned char*>(*c.pool) + n.text;
        words->push_back(ftest::Text(s + 1, s[0]));
      }
    }
  }

  /* The arithmetic of the library's levels. */
  void AddArithmetic() {
    // A higher number binds tighter, so a + b * c multiplies first, and comparisons at 5 group
    // before the "and" at 4.
    plus_ = AddFunction("? + ?", Op::Add, 10);
    minus_ = AddFunction("? - ?", Op::Subtract, 10);
    AddFunction("? * ?", Op::Multiply, 20);
    AddFunction("? / ?", Op::Divide, 20);
    AddFunction("? ^ ?", Op::Power, 30, kFunctionRightAssociative);
    AddFunction("- ?", Op::Negate, kUnaryPrecedence);
    AddFunction("? > ?", Op::Greater, 5, 0, kGroupGreaterThan);
    AddFunction("? < ?", Op::Less, 5, 0, kGroupLessThan);
    AddFunction("? <= ?", Op::LessEqual, 5, 0, kGroupLessEqual);
    AddFunction("? and ?", Op::And, 4, 0, kGroupConnectives);
    cond_ = AddFunction("if ? then ? else ?", Op::Condition, 4, 0, kGroupConditional);
    AddFunction("if ? then ?", Op::Condition, 4, 0, kGroupConditional);
    AddFunction("Mean(?)", Op::Mean, kDefaultPrecedence);
  }

  ObjectID NamedColumn(const std::string& name, const std::vector<double>& values, UInt32 type = kDoubleType) {
    ObjectID v = Column(type, values);
    // A name used twice then refers to the newer column.
    World().columns[name] = v;
    return v;
  }

  struct Compiled {
    Boolean ok;
    SInt16 error;
    UInt32 start;
    UInt32 end;
  };

  Handle NewRecord(const std::string& text) {
    // Cleared, so the code handle is null until a compile fills it.
    Handle h = NewHandleClear(sizeof(ExpressionRecord));
    ExpressionRecord* r = reinterpret_cast<ExpressionRecord*>(*h);
    r->signature = kExpressionSignature;
    r->textLength = UInt32(text.size());
    // The text is stored bare, its length kept in textLength; an empty text gets a handle of size
    // zero.
    r->text = NewHandle(Size(text.size()));
    if (!text.empty()) std::memcpy(*r->text, text.data(), text.size());
    records_.push_back(h);
    return h;
  }

  Compiled Compile(Handle record) {
    FormulaCompileRequest r{};
    r.owner = owner_;
    r.functionSet = set_;
    r.expressionMode = kCompileExpressionMode;
    r.expression = reinterpret_cast<ExpressionRecord*>(*record);
    Boolean ok = CompileFormula(&r);
    return Compiled{ok, r.errorCode, r.errorStart, r.errorEnd};
  }

  Compiled Compile(const std::string& text) { return Compile(NewRecord(text)); }

  struct ErrorCase {
    const char* text;
    SInt16 error;
    UInt32 start, end;
  };
  /* Each text fails to compile with its error and range, leaving no code. */
  void ExpectErrors(std::initializer_list<ErrorCase> cases) {
    for (const ErrorCase& c : cases) {
      Handle h = NewRecord(c.text);
      const Compiled r = Compile(h);
      EXPECT_FALSE(r.ok) << c.text;
      EXPECT_EQ(r.error, c.error) << c.text;
      EXPECT_EQ(r.start, c.start) << c.text;
      EXPECT_EQ(r.end, c.end) << c.text;
      EXPECT_EQ(Record(h)->code, nullptr) << c.text;
    }
  }

  static ExpressionRecord* Record(Handle h) { return reinterpret_cast<ExpressionRecord*>(*h); }
  // Needs a record that compiled, since code is null otherwise.
  static const FormulaInstruction* Code(Handle h) {
    return reinterpret_cast<const FormulaInstruction*>(*Record(h)->code);
  }

  /* Compiles and evaluates into a new double column of rows rows. */
  std::vector<double> Evaluate(const std::string& text, SInt32 rows, ObjectID subset = 0,
                               double initial = NAN) {
    Handle h = NewRecord(text);
    Compiled c = Compile(h);
    EXPECT_TRUE(c.ok) << text << " error " << c.error;
    // The initial value tells untouched rows from missing ones: tests that care pass -1, because
    // with the default NaN both look alike.
    result_ = Column(kDoubleType, std::vector<double>(size_t(rows), initial));
    EXPECT_TRUE(EvaluateFormula(h, subset, result_));
    return Values(result_);
  }

  std::vector<double> Values(ObjectID v) {
    std::vector<double> out;
    const SInt32 n = GetVariableRowCount(v);
    for (SInt32 row = 1; row <= n; ++row) {
      Finger f;
      ClearFinger(&f);
      const UInt32 index[4] = {UInt32(row), 0, 0, 0};
      SendVariableGetValue(v, &f, 1, index);
      out.push_back(ftest::Number(f));
      DisposeFinger(&f);
    }
    return out;
  }

  void DisposeRecords() {
    for (Handle h : records_) {
      // Code and text are reached through the record, so they go before the record's own handle.
      DisposeFormulaCode(Record(h));
      if (Record(h)->text != nullptr) DisposeHandle(Record(h)->text);
      DisposeHandle(h);
    }
    records_.clear();
  }

  // The destructor runs after TearDown, so the records stay readable throughout the test body and
  // the teardown.
  ~FormulaTest() override { DisposeRecords(); }

  ObjectID set_ = 0;
  ObjectID owner_ = 0;
  ObjectID plus_ = 0, minus_ = 0, cond_ = 0;
  ObjectID result_ = 0;
  std::vector<Handle> records_;
};

}  // namespace ftest

#endif
