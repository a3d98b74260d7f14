/*
** Comparisons, identity, the three-valued connectives, the conditional and
** the missing-value test. Truth values are 'shor': 1 true, 0 false, -32768
** missing. An argument is false when it equals 0 of its own type, true
** otherwise, and a missing one is neither.
**
** A comparison is made as text when either side is text and as a number
** otherwise, so the text 10 comes before the number 9. The converted text
** copies are the comparison's own and are released before it answers.
** IS and ISNOT compare missing values too: two missing values are the same,
** a missing value differs from every present one.
**
** The compiler emits the branches of the conditional itself; this handler
** only fixes the branch type at the check and turns the condition into a
** truth value per row, so it never folds.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "plugins/userfunc/userfunc.h"

using namespace nbuserfunc;

namespace {

enum : UInt16 {
  kAndOrdinal = 129,
  kEqualToOrdinal = 169,
  kGreaterEqualOrdinal = 178,
  kGreaterThanOrdinal = 179,
  kIfThenElseOrdinal = 183,
  kIsOrdinal = 184,
  kIsMissingOrdinal = 185,
  kIsNotOrdinal = 186,
  kLessEqualOrdinal = 190,
  kLessThanOrdinal = 191,
  kNotOrdinal = 209,
  kNotEqualOrdinal = 210,
  kOrOrdinal = 214,
  kXorOrdinal = 283,
};

enum Truth : SInt16 { kFalseValue = 0, kTrueValue = 1, kMissingTruth = kMissingInt };

Truth TruthOf(const Finger* f) {
  if (IsMissing(f)) return kMissingTruth;
  return IsZero(f) ? kFalseValue : kTrueValue;
}

Truth TruthFrom(bool b) { return b ? kTrueValue : kFalseValue; }

/* Two present doubles compare as they are: the row path of a comparison of
   numeric columns skips the conversions. */
bool PresentDouble(const Finger* f, double* x) {
  if (f->type != kExtendedType && f->type != kDoubleType) return false;
  std::memcpy(x, f->value, sizeof *x);
  return std::isfinite(*x);
}

/* -1, 0 or 1: a against b, as text when either is text, else as numbers. */
SInt16 Compare(const Finger* a, const Finger* b) {
  double p = 0, q = 0;
  if (PresentDouble(a, &p) && PresentDouble(b, &q)) return SInt16((p > q) - (p < q));
  const UInt32 type = a->type == kTextType || b->type == kTextType ? kTextType : kExtendedType;
  Finger x, y;
  ClearFinger(&x);
  ClearFinger(&y);
  x.type = y.type = type;
  TransValue(a, &x);
  TransValue(b, &y);
  const SInt16 order = CompareFingers(&x, &y);
  /* Copies of text arguments borrow their string; converted ones own a new one. */
  DisposeFinger(&x);
  DisposeFinger(&y);
  return order;
}

template <bool (*Holds)(SInt16 order)>
SInt32 Comparison(const Finger* a, SInt16, Finger* r) {
  if (IsMissing(&a[0]) || IsMissing(&a[1])) {
    SetTruth(r, kMissingTruth);
  } else {
    SetTruth(r, TruthFrom(Holds(Compare(&a[0], &a[1]))));
  }
  return kComputed;
}

template <bool (*Holds)(SInt16 order)>
SInt32 Identity(const Finger* a, SInt16, Finger* r) {
  SetTruth(r, TruthFrom(Holds(Compare(&a[0], &a[1]))));
  return kComputed;
}

bool Equal(SInt16 c) { return c == 0; }
bool Unequal(SInt16 c) { return c != 0; }
bool Less(SInt16 c) { return c == -1; }
bool LessOrEqual(SInt16 c) { return c != 1; }
bool Greater(SInt16 c) { return c == 1; }
bool GreaterOrEqual(SInt16 c) { return c != -1; }

/* A false side decides AND and a true side decides OR, even beside a
   missing one; otherwise a missing side leaves the answer open. */
template <Truth kDecisive>
SInt32 Connective(const Finger* a, SInt16, Finger* r) {
  const Truth x = TruthOf(&a[0]), y = TruthOf(&a[1]);
  const Truth other = kDecisive == kTrueValue ? kFalseValue : kTrueValue;
  if (x == kDecisive || y == kDecisive) {
    SetTruth(r, kDecisive);
  } else {
    SetTruth(r, x == kMissingTruth || y == kMissingTruth ? kMissingTruth : other);
  }
  return kComputed;
}

SInt32 Xor(const Finger* a, SInt16, Finger* r) {
  const Truth x = TruthOf(&a[0]), y = TruthOf(&a[1]);
  SetTruth(r, x == kMissingTruth || y == kMissingTruth ? kMissingTruth : TruthFrom(x != y));
  return kComputed;
}

SInt32 Not(const Finger* a, SInt16, Finger* r) {
  const Truth x = TruthOf(&a[0]);
  SetTruth(r, x == kMissingTruth ? kMissingTruth : TruthFrom(x == kFalseValue));
  return kComputed;
}

SInt32 TestMissing(const Finger* a, SInt16, Finger* r) {
  SetTruth(r, TruthFrom(IsMissing(&a[0])));
  return kComputed;
}

SInt32 Condition(const Finger* a, SInt16, Finger* r) {
  r->type = kShortType;
  SetTruth(r, TruthOf(&a[0]));
  return kComputed;
}

/* The result type is the branches' common type (the larger code when they
   differ); a branch without a type beside one with a type cannot be typed. */
SInt32 CheckConditional(const Finger* a, SInt16 count, Finger* r, ComputeProc) {
  if (count == 2) {
    r->type = kNoneType;
    return kCheckRowByRow;
  }
  const UInt32 thenType = a[1].type, elseType = a[2].type;
  if ((thenType == kNoneType) != (elseType == kNoneType)) return kCheckBranchTypesDiffer;
  r->type = std::max(thenType, elseType);
  return kCheckRowByRow;
}

/* Two present plain numbers compare as they are, as Compare does it; both
   sides present, so neither the missing test nor identity's rule for
   missing values comes into it. */
/* A present number of a numeric type the same in every row, as Compare
   converts it: beside a plain number (or another such value) it compares
   as the two numbers. */
bool SteadyNumber(const Finger* f, size_t step, double* x) {
  if (step != 0 || IsMissing(f)) return false;
  switch (f->type) {
    case kShortType:
    case kLongType:
    case kSingleType:
    case kExtendedType:
    case kDoubleType: *x = NumberOf(f); return std::isfinite(*x);
    default: return false;
  }
}

template <bool (*Holds)(SInt16 order)>
void ComparisonBlock(UserFunctionBlock* b) {
  const Finger* x = b->args[0];
  const Finger* y = b->args[1];
  const size_t sx = b->steps[0], sy = b->steps[1];
  const UInt32 type = UInt32(BlockResultPreset(b));
  double kx = 0, ky = 0;
  const bool steadyX = SteadyNumber(x, sx, &kx), steadyY = SteadyNumber(y, sy, &ky);
  for (SInt32 r = 0; r < b->rows; ++r) {
    double p = kx, q = ky;
    if ((steadyX || PlainNumber(x[size_t(r) * sx], &p)) && (steadyY || PlainNumber(y[size_t(r) * sy], &q))) {
      b->results[r].type = type;
      SetTruth(&b->results[r], TruthFrom(Holds(SInt16((p > q) - (p < q)))));
      b->failed[r] = 0;
    } else {
      ComputeBlockRow(b, r);
    }
  }
}

/* The truth of a 'shor' argument without the general test. */
bool ShortTruth(const Finger& f, Truth* t) {
  if (f.type != kShortType) return false;
  SInt16 v;
  std::memcpy(&v, f.value, sizeof v);
  *t = v == kMissingInt ? kMissingTruth : (v == 0 ? kFalseValue : kTrueValue);
  return true;
}

Truth Decide(Truth x, Truth y, Truth decisive) {
  if (x == decisive || y == decisive) return decisive;
  if (x == kMissingTruth || y == kMissingTruth) return kMissingTruth;
  return decisive == kTrueValue ? kFalseValue : kTrueValue;
}

template <Truth kDecisive>
void ConnectiveBlock(UserFunctionBlock* b) {
  const Finger* x = b->args[0];
  const Finger* y = b->args[1];
  const size_t sx = b->steps[0], sy = b->steps[1];
  const UInt32 type = UInt32(BlockResultPreset(b));
  for (SInt32 r = 0; r < b->rows; ++r) {
    Truth p, q;
    if (ShortTruth(x[size_t(r) * sx], &p) && ShortTruth(y[size_t(r) * sy], &q)) {
      b->results[r].type = type;
      SetTruth(&b->results[r], Decide(p, q, kDecisive));
      b->failed[r] = 0;
    } else {
      ComputeBlockRow(b, r);
    }
  }
}

/* The typed forms. Two finite numbers compare directly, in a loop the
   compiler can vectorise; a row with a non-finite number, or a steady
   value that is no plain number (text), is computed from its records. */
bool DirectEqual(double p, double q) { return p == q; }
bool DirectUnequal(double p, double q) { return p != q; }
bool DirectLess(double p, double q) { return p < q; }
bool DirectLessOrEqual(double p, double q) { return p <= q; }
bool DirectGreater(double p, double q) { return p > q; }
bool DirectGreaterOrEqual(double p, double q) { return p >= q; }

template <bool (*Holds)(double, double)>
Boolean ComparisonTyped(UserFunctionTypedBlock* b) {
  const TypedOperand& x = b->args[0];
  const TypedOperand& y = b->args[1];
  SInt16* out = static_cast<SInt16*>(b->results);
  const SInt32 n = b->rows;
  const bool sameX = x.kind == kTypedSame, sameY = y.kind == kTypedSame;
  double kx = 0, ky = 0;
  if ((sameX && !SteadyNumber(static_cast<const Finger*>(x.values), 0, &kx)) ||
      (sameY && !SteadyNumber(static_cast<const Finger*>(y.values), 0, &ky))) {
    for (SInt32 r = 0; r < n; ++r) {
      if (!ComputeTypedRow(b, r)) return false;
    }
    return true;
  }
  const double* px = static_cast<const double*>(x.values);
  const double* py = static_cast<const double*>(y.values);
  if (sameX && sameY) {
    const SInt16 t = SInt16(Holds(kx, ky));
    for (SInt32 r = 0; r < n; ++r) out[r] = t;
    return true;
  }
  if (sameY) {
    for (SInt32 r = 0; r < n; ++r) out[r] = SInt16(Holds(px[r], ky));
  } else if (sameX) {
    for (SInt32 r = 0; r < n; ++r) out[r] = SInt16(Holds(kx, py[r]));
  } else {
    for (SInt32 r = 0; r < n; ++r) out[r] = SInt16(Holds(px[r], py[r]));
  }
  if ((sameX || AllFinite(px, n)) && (sameY || AllFinite(py, n))) return true;
  for (SInt32 r = 0; r < n; ++r) {
    if ((sameX || std::isfinite(px[r])) && (sameY || std::isfinite(py[r]))) continue;
    if (!ComputeTypedRow(b, r)) return false;
  }
  return true;
}

/* A truth the same in every row, as a 'shor' value. */
SInt16 SteadyTruth(const TypedOperand& x) { return SInt16(TruthOf(static_cast<const Finger*>(x.values))); }

/* AND and OR over 'shor' truths (0 false, -32768 missing, any other value
   true) without a branch per row. */
template <Truth kDecisive>
Boolean ConnectiveTyped(UserFunctionTypedBlock* b) {
  const TypedOperand& x = b->args[0];
  const TypedOperand& y = b->args[1];
  SInt16* out = static_cast<SInt16*>(b->results);
  const SInt32 n = b->rows;
  const bool sameX = x.kind == kTypedSame, sameY = y.kind == kTypedSame;
  const SInt16 kx = sameX ? SteadyTruth(x) : 0, ky = sameY ? SteadyTruth(y) : 0;
  const SInt16* px = static_cast<const SInt16*>(x.values);
  const SInt16* py = static_cast<const SInt16*>(y.values);
  constexpr SInt16 kOther = kDecisive == kTrueValue ? kFalseValue : kTrueValue;
  for (SInt32 r = 0; r < n; ++r) {
    const SInt16 p = sameX ? kx : px[r], q = sameY ? ky : py[r];
    const bool missing = (p == kMissingInt) | (q == kMissingInt);
    bool decided;
    if constexpr (kDecisive == kFalseValue) {
      decided = (p == 0) | (q == 0);
    } else {
      decided = ((p != 0) & (p != kMissingInt)) | ((q != 0) & (q != kMissingInt));
    }
    out[r] = decided ? SInt16(kDecisive) : (missing ? SInt16(kMissingTruth) : SInt16(kOther));
  }
  return true;
}

Boolean NotTyped(UserFunctionTypedBlock* b) {
  const TypedOperand& x = b->args[0];
  SInt16* out = static_cast<SInt16*>(b->results);
  const bool same = x.kind == kTypedSame;
  const SInt16 k = same ? SteadyTruth(x) : 0;
  const SInt16* px = static_cast<const SInt16*>(x.values);
  for (SInt32 r = 0; r < b->rows; ++r) {
    const SInt16 p = same ? k : px[r];
    out[r] = p == kMissingInt ? SInt16(kMissingTruth) : SInt16(p == 0);
  }
  return true;
}

constexpr FunctionRules kEqualTo{2, 2, kCheckRowByRow, Comparison<Equal>, nullptr, -1, ComparisonBlock<Equal>, ComparisonTyped<DirectEqual>, kNumbersOrSame};
constexpr FunctionRules kNotEqual{2, 2, kCheckRowByRow, Comparison<Unequal>, nullptr, -1, ComparisonBlock<Unequal>, ComparisonTyped<DirectUnequal>, kNumbersOrSame};
constexpr FunctionRules kLessThan{2, 2, kCheckRowByRow, Comparison<Less>, nullptr, -1, ComparisonBlock<Less>, ComparisonTyped<DirectLess>, kNumbersOrSame};
constexpr FunctionRules kLessEqual{2, 2, kCheckRowByRow, Comparison<LessOrEqual>, nullptr, -1,
                                   ComparisonBlock<LessOrEqual>, ComparisonTyped<DirectLessOrEqual>, kNumbersOrSame};
constexpr FunctionRules kGreaterThan{2, 2, kCheckRowByRow, Comparison<Greater>, nullptr, -1, ComparisonBlock<Greater>, ComparisonTyped<DirectGreater>, kNumbersOrSame};
constexpr FunctionRules kGreaterEqual{2, 2, kCheckRowByRow, Comparison<GreaterOrEqual>, nullptr, -1,
                                      ComparisonBlock<GreaterOrEqual>, ComparisonTyped<DirectGreaterOrEqual>, kNumbersOrSame};
constexpr FunctionRules kIs{2, 2, kCheckRowByRow, Identity<Equal>, nullptr, -1, ComparisonBlock<Equal>, ComparisonTyped<DirectEqual>, kNumbersOrSame};
constexpr FunctionRules kIsNot{2, 2, kCheckRowByRow, Identity<Unequal>, nullptr, -1, ComparisonBlock<Unequal>, ComparisonTyped<DirectUnequal>, kNumbersOrSame};
constexpr FunctionRules kAnd{2, 2, kCheckRowByRow, Connective<kFalseValue>, nullptr, -1, ConnectiveBlock<kFalseValue>,
                           ConnectiveTyped<kFalseValue>, kTruthsOrSame};
constexpr FunctionRules kOr{2, 2, kCheckRowByRow, Connective<kTrueValue>, nullptr, -1, ConnectiveBlock<kTrueValue>,
                          ConnectiveTyped<kTrueValue>, kTruthsOrSame};
constexpr FunctionRules kXor{2, 2, kCheckRowByRow, Xor};
constexpr FunctionRules kNot{1, 1, kCheckRowByRow, Not, nullptr, -1, nullptr, NotTyped, kTruthsOrSame};
/* Per row the program passes the condition alone: the branches are its own. */
constexpr FunctionRules kIfThenElse{2, 3, kCheckRowByRow, Condition, CheckConditional, 1};
constexpr FunctionRules kIsMissing{1, 1, kCheckRowByRow, TestMissing};

}  // namespace

SInt16 UserEqualTo(UserFunctionMessage* m) { return RunHandler(m, kEqualToOrdinal, kEqualTo); }
SInt16 UserNotEqual(UserFunctionMessage* m) { return RunHandler(m, kNotEqualOrdinal, kNotEqual); }
SInt16 UserLessThan(UserFunctionMessage* m) { return RunHandler(m, kLessThanOrdinal, kLessThan); }
SInt16 UserLessEqual(UserFunctionMessage* m) { return RunHandler(m, kLessEqualOrdinal, kLessEqual); }
SInt16 UserGreaterThan(UserFunctionMessage* m) { return RunHandler(m, kGreaterThanOrdinal, kGreaterThan); }
SInt16 UserGreaterEqual(UserFunctionMessage* m) { return RunHandler(m, kGreaterEqualOrdinal, kGreaterEqual); }
SInt16 UserIs(UserFunctionMessage* m) { return RunHandler(m, kIsOrdinal, kIs); }
SInt16 UserIsNot(UserFunctionMessage* m) { return RunHandler(m, kIsNotOrdinal, kIsNot); }
SInt16 UserAnd(UserFunctionMessage* m) { return RunHandler(m, kAndOrdinal, kAnd); }
SInt16 UserOr(UserFunctionMessage* m) { return RunHandler(m, kOrOrdinal, kOr); }
SInt16 UserXOR(UserFunctionMessage* m) { return RunHandler(m, kXorOrdinal, kXor); }
SInt16 UserNot(UserFunctionMessage* m) { return RunHandler(m, kNotOrdinal, kNot); }
SInt16 UserIfThenElse(UserFunctionMessage* m) { return RunHandler(m, kIfThenElseOrdinal, kIfThenElse); }
SInt16 UserIsMissing(UserFunctionMessage* m) { return RunHandler(m, kIsMissingOrdinal, kIsMissing); }
