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

using namespace userfunc;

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

/* The typed forms. Two finite numbers compare directly, two lanes at a
   time; a row with a non-finite number, or a steady value that is no plain
   number (text), is computed from its records. */
MaskLanes LanesEqual(DoubleLanes p, DoubleLanes q) { return p == q; }
MaskLanes LanesUnequal(DoubleLanes p, DoubleLanes q) { return p != q; }
MaskLanes LanesLess(DoubleLanes p, DoubleLanes q) { return p < q; }
MaskLanes LanesLessOrEqual(DoubleLanes p, DoubleLanes q) { return p <= q; }
MaskLanes LanesGreater(DoubleLanes p, DoubleLanes q) { return p > q; }
MaskLanes LanesGreaterOrEqual(DoubleLanes p, DoubleLanes q) { return p >= q; }

/* out[r] = 1 where the comparison holds, else 0; a step of 0 reads the
   same number in every row. */
template <MaskLanes (*Holds)(DoubleLanes, DoubleLanes)>
void CompareLanes(const double* px, bool sameX, const double* py, bool sameY, SInt16* out, SInt32 n) {
  const double cx = sameX ? px[0] : 0, cy = sameY ? py[0] : 0;
  const DoubleLanes kx = {cx, cx}, ky = {cy, cy};
  SInt32 r = 0;
  if (!sameX && !sameY) {
    for (; r + 2 <= n; r += 2) {
      const ShortPair t = __builtin_convertvector(-Holds(LoadDoubles(px + r), LoadDoubles(py + r)), ShortPair);
      __builtin_memcpy(out + r, &t, sizeof t);
    }
  } else if (sameY) {
    for (; r + 2 <= n; r += 2) {
      const ShortPair t = __builtin_convertvector(-Holds(LoadDoubles(px + r), ky), ShortPair);
      __builtin_memcpy(out + r, &t, sizeof t);
    }
  } else {
    for (; r + 2 <= n; r += 2) {
      const ShortPair t = __builtin_convertvector(-Holds(kx, LoadDoubles(py + r)), ShortPair);
      __builtin_memcpy(out + r, &t, sizeof t);
    }
  }
  for (; r < n; ++r) {
    const double u = px[sameX ? 0 : r], v = py[sameY ? 0 : r];
    const DoubleLanes p = {u, u}, q = {v, v};
    out[r] = SInt16(-Holds(p, q)[0]);
  }
}

template <MaskLanes (*Holds)(DoubleLanes, DoubleLanes)>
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
  const double* px = sameX ? &kx : static_cast<const double*>(x.values);
  const double* py = sameY ? &ky : static_cast<const double*>(y.values);
  CompareLanes<Holds>(px, sameX, py, sameY, out, n);
  if ((sameX || AllFinite(px, n)) && (sameY || AllFinite(py, n))) return true;
  for (SInt32 r = 0; r < n; ++r) {
    if ((sameX || std::isfinite(px[r])) && (sameY || std::isfinite(py[r]))) continue;
    if (!ComputeTypedRow(b, r)) return false;
  }
  return true;
}

/* A truth the same in every row, as a 'shor' value. */
SInt16 SteadyTruth(const TypedOperand& x) { return SInt16(TruthOf(static_cast<const Finger*>(x.values))); }

/* An operand's truths, a steady one spread over the rows. */
const SInt16* TruthsOf(const TypedOperand& x, SInt16* spread, SInt32 n) {
  if (x.kind != kTypedSame) return static_cast<const SInt16*>(x.values);
  const SInt16 t = SteadyTruth(x);
  for (SInt32 r = 0; r < n; ++r) spread[r] = t;
  return spread;
}

/* Rows a typed form spreads a steady truth over: a block's. */
enum : SInt32 { kTypedSpread = 1024 };

template <Truth kDecisive>
ShortLanes Connective8(ShortLanes p, ShortLanes q) {
  const ShortLanes missing = ShortLanes{} + SInt16(kMissingTruth);
  const ShortLanes eitherMissing = (p == missing) | (q == missing);
  ShortLanes decided;
  if constexpr (kDecisive == kFalseValue) {
    decided = (p == 0) | (q == 0);
  } else {
    decided = ((p != 0) & (p != missing)) | ((q != 0) & (q != missing));
  }
  constexpr SInt16 kOther = kDecisive == kTrueValue ? kFalseValue : kTrueValue;
  const ShortLanes open = (eitherMissing & missing) | (~eitherMissing & SInt16(kOther));
  return (decided & SInt16(kDecisive)) | (~decided & open);
}

/* AND and OR over 'shor' truths (0 false, -32768 missing, any other value
   true), eight rows at a time without a branch: the decisive truth where
   either side has it, else missing where either side is missing. */
template <Truth kDecisive>
SInt16 ConnectiveOf(SInt16 p, SInt16 q) {
  const ShortLanes v = Connective8<kDecisive>(ShortLanes{} + p, ShortLanes{} + q);
  return v[0];
}

template <Truth kDecisive>
Boolean ConnectiveTyped(UserFunctionTypedBlock* b) {
  const SInt32 n = b->rows;
  SInt16 spreadX[kTypedSpread], spreadY[kTypedSpread];
  if (n > kTypedSpread) return false;
  const SInt16* px = TruthsOf(b->args[0], spreadX, n);
  const SInt16* py = TruthsOf(b->args[1], spreadY, n);
  SInt16* out = static_cast<SInt16*>(b->results);
  SInt32 r = 0;
  for (; r + 8 <= n; r += 8) {
    const ShortLanes v = Connective8<kDecisive>(LoadShorts(px + r), LoadShorts(py + r));
    __builtin_memcpy(out + r, &v, sizeof v);
  }
  for (; r < n; ++r) out[r] = ConnectiveOf<kDecisive>(px[r], py[r]);
  return true;
}

Boolean NotTyped(UserFunctionTypedBlock* b) {
  const SInt32 n = b->rows;
  SInt16 spread[kTypedSpread];
  if (n > kTypedSpread) return false;
  const SInt16* px = TruthsOf(b->args[0], spread, n);
  SInt16* out = static_cast<SInt16*>(b->results);
  const ShortLanes missing = ShortLanes{} + SInt16(kMissingTruth), one = ShortLanes{} + SInt16(1);
  SInt32 r = 0;
  for (; r + 8 <= n; r += 8) {
    const ShortLanes p = LoadShorts(px + r);
    const ShortLanes m = p == missing;
    const ShortLanes v = (m & missing) | (~m & ((p == 0) & one));
    __builtin_memcpy(out + r, &v, sizeof v);
  }
  for (; r < n; ++r) out[r] = px[r] == kMissingInt ? SInt16(kMissingTruth) : SInt16(px[r] == 0);
  return true;
}

constexpr FunctionRules kEqualTo{2, 2, kCheckRowByRow, Comparison<Equal>, nullptr, -1, ComparisonBlock<Equal>, ComparisonTyped<LanesEqual>, kNumbersOrSame};
constexpr FunctionRules kNotEqual{2, 2, kCheckRowByRow, Comparison<Unequal>, nullptr, -1, ComparisonBlock<Unequal>, ComparisonTyped<LanesUnequal>, kNumbersOrSame};
constexpr FunctionRules kLessThan{2, 2, kCheckRowByRow, Comparison<Less>, nullptr, -1, ComparisonBlock<Less>, ComparisonTyped<LanesLess>, kNumbersOrSame};
constexpr FunctionRules kLessEqual{2, 2, kCheckRowByRow, Comparison<LessOrEqual>, nullptr, -1,
                                   ComparisonBlock<LessOrEqual>, ComparisonTyped<LanesLessOrEqual>, kNumbersOrSame};
constexpr FunctionRules kGreaterThan{2, 2, kCheckRowByRow, Comparison<Greater>, nullptr, -1, ComparisonBlock<Greater>, ComparisonTyped<LanesGreater>, kNumbersOrSame};
constexpr FunctionRules kGreaterEqual{2, 2, kCheckRowByRow, Comparison<GreaterOrEqual>, nullptr, -1,
                                      ComparisonBlock<GreaterOrEqual>, ComparisonTyped<LanesGreaterOrEqual>, kNumbersOrSame};
constexpr FunctionRules kIs{2, 2, kCheckRowByRow, Identity<Equal>, nullptr, -1, ComparisonBlock<Equal>, ComparisonTyped<LanesEqual>, kNumbersOrSame};
constexpr FunctionRules kIsNot{2, 2, kCheckRowByRow, Identity<Unequal>, nullptr, -1, ComparisonBlock<Unequal>, ComparisonTyped<LanesUnequal>, kNumbersOrSame};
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
