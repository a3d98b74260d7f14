/*
** Formulas compiled with the real function library and evaluated into a
** result column, for the functions whose value depends on the row and on
** other rows: number and text results, part of a column evaluated alone
** (a row subset), and compile errors with the range they select.
*/
#ifndef NB_TESTS_USERFUNC_ROWS_LIBRARY_FIXTURE_H
#define NB_TESTS_USERFUNC_ROWS_LIBRARY_FIXTURE_H

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "data_set.h"
#include "tests/formula/formula_test_fixture.h"
#include "userfunc_calls.h"

namespace rowstest {

/* What a handler answers to 394 and 395 (groups from the preset 0x8000). */
struct Described {
  const char* name;
  UserFunctionHandler handler;
  SInt16 help;
  UInt32 flags;
  UInt16 precedence;
  UInt32 groups;
};

inline void ExpectDescribed(const Described& d) {
  nbtest::HandlerCall help(kUserFunctionHelp, {});
  help.Send(d.handler);
  EXPECT_EQ(help.message.helpNumber, d.help) << d.name;
  nbtest::HandlerCall attributes(kUserFunctionAttributes, {});
  attributes.Send(d.handler);
  EXPECT_EQ(attributes.message.flags, d.flags) << d.name;
  EXPECT_EQ(attributes.message.precedence, d.precedence) << d.name;
  EXPECT_EQ(attributes.message.groups, d.groups) << d.name;
}

/* A compile-time check and its answer; `position` goes with status 6. */
struct CheckCase {
  const char* name;
  UserFunctionHandler handler;
  std::vector<Finger> args;
  SInt32 status;
  SInt16 position;
};

inline void ExpectCheck(const CheckCase& c) {
  nbtest::HandlerCall call(kUserFunctionCheck, c.args);
  EXPECT_EQ(call.Send(c.handler), c.status) << c.name;
  if (c.status == kCheckWrongType) {
    EXPECT_EQ(nbtest::Read<SInt16>(call.result), c.position) << c.name;
  }
}

constexpr double M = NAN;

/* A row subset: the rows from gFirst to gLast of column 1. */
inline SInt32 gFirst = 0, gLast = 0;
inline Handle gRanges = nullptr;

inline OMStatus RowSubsetClass(OMMessage* m) {
  if (ftest::Lifecycle(m->code)) return kOMDone;
  if (m->code != kDSelRanges) return OMInheritMessage(m);
  if (gRanges == nullptr) gRanges = NewHandle(sizeof(CellRange));
  *reinterpret_cast<CellRange*>(*gRanges) = CellRange{gFirst, 1, gLast, 1};
  auto& a = OMArgs<DSListMessage>(m);
  a.count = 1;
  a.list = gRanges;
  return kOMDone;
}

class RowsLibraryTest : public ftest::FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    ClassFunctionSetMessage m{};
    m.header.code = kGetClassFunctionSetMessage;
    ASSERT_EQ(OMSendMessageToClass(&m.header, kTUserFunctionClass), kOMDone);
    ASSERT_NE(m.set, 0u) << "the library's functions are registered";
    fakeSet_ = set_;
    set_ = m.set;
    subsetClass_ = AddClass(RowSubsetClass, kTObjectClass, "RowSubset", 'RwSb');
  }
  void TearDown() override {
    set_ = fakeSet_;
    if (gRanges != nullptr) DisposeHandle(gRanges);
    gRanges = nullptr;
    FormulaTest::TearDown();
  }

  /* Compiles `text` and evaluates it into `target` (all rows, or the rows
     first..last); false when either step fails. */
  bool EvaluateInto(const std::string& text, ObjectID target, SInt32 first = 0, SInt32 last = 0) {
    Handle h = NewRecord(text);
    if (!Compile(h).ok) return false;
    ObjectID subset = 0;
    if (first > 0) {
      gFirst = first;
      gLast = last;
      subset = Keep(OMNewObject(subsetClass_, 0));
    }
    return EvaluateFormula(h, subset, target);
  }

  /* Each text's rows against its references (missing where they are NaN),
     to a tolerance relative to the reference's size above 1. */
  struct RowsCase {
    const char* text;
    std::vector<double> rows;
    double tolerance = 1e-12;
  };
  void ExpectRows(std::initializer_list<RowsCase> cases, SInt32 rows) {
    for (const RowsCase& c : cases) {
      const std::vector<double> got = Rows(c.text, rows);
      ASSERT_EQ(got.size(), c.rows.size()) << c.text;
      for (size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(c.rows[i])) {
          EXPECT_TRUE(std::isnan(got[i])) << c.text << " row " << i + 1 << ": " << got[i];
        } else {
          EXPECT_NEAR(got[i], c.rows[i], c.tolerance * std::max(1.0, std::fabs(c.rows[i])))
              << c.text << " row " << i + 1;
        }
      }
    }
  }

  /* The rows of a new double column of `rows` rows filled by `text`. */
  std::vector<double> Rows(const std::string& text, SInt32 rows) {
    const ObjectID target = Column(kDoubleType, std::vector<double>(size_t(rows), M));
    EXPECT_TRUE(EvaluateInto(text, target)) << text;
    return Values(target);
  }

  /* The rows of a new text column filled by `text`; "<missing>" for the
     missing text. */
  std::vector<std::string> Texts(const std::string& text, SInt32 rows) {
    const ObjectID target = TextColumn(std::vector<std::string>(size_t(rows), "-"));
    EXPECT_TRUE(EvaluateInto(text, target)) << text;
    std::vector<std::string> out;
    for (SInt32 r = 1; r <= rows; ++r) {
      Finger f;
      ClearFinger(&f);
      const bool read = GetValue(&f, target, UInt32(r), 0, nullptr) == noErr;
      if (!read || IsMissing(&f)) {
        out.push_back("<missing>");
      } else {
        out.push_back(Text(target, r));
      }
      DisposeFinger(&f);
    }
    return out;
  }

  /* The error of a formula that must not compile, and the text it selects. */
  std::pair<SInt16, std::string> ErrorOf(const std::string& text) {
    const Compiled c = Compile(text);
    EXPECT_FALSE(c.ok) << text;
    const UInt32 end = std::min<UInt32>(c.end, UInt32(text.size()));
    return {c.error, c.start <= end ? text.substr(c.start, end - c.start) : std::string()};
  }

  static bool Near(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance = 1e-12) {
    if (actual.size() != expected.size()) return false;
    for (size_t i = 0; i < actual.size(); ++i) {
      if (std::isnan(actual[i]) != std::isnan(expected[i])) return false;
      if (!std::isnan(actual[i]) &&
          std::fabs(actual[i] - expected[i]) > tolerance * std::max(1.0, std::fabs(expected[i]))) {
        return false;
      }
    }
    return true;
  }

  ObjectID fakeSet_ = 0;
  ClassID subsetClass_ = 0;
};

}  // namespace rowstest

#define EXPECT_ROWS_NEAR(actual, ...)                                                 \
  do {                                                                                \
    const std::vector<double> expected_ = __VA_ARGS__;                                \
    const std::vector<double> actual_ = (actual);                                     \
    EXPECT_TRUE(Near(actual_, expected_)) << ::testing::PrintToString(actual_);       \
  } while (0)

#endif
