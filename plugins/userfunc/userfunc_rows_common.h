/*
** What the row functions, the series and the lagged and running functions
** share: a frame that hands them the whole message (they need the row, the
** target column and their private state, which the plain skeleton does not
** pass on), reads of other rows of a column, owned text results and exact
** binomial coefficients.
**
** The frame answers 394 and 395 through RunHandler, sets the result-type
** preset at 396 to 398 and clears the status. A call whose arguments do not
** match the count the function takes is refused at 396 and fails at 397 and
** 398, so no step reads an argument that is not there.
*/
#ifndef NB_PLUGINS_USERFUNC_ROWS_COMMON_H
#define NB_PLUGINS_USERFUNC_ROWS_COMMON_H

#include <cfloat>
#include <cmath>
#include <cstring>

#include "data_column.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/userfunc/userfunc.h"
#include "variables.h"

namespace userfunc::rowfn {

struct Steps {
  UInt16 ordinal;
  SInt16 fewest;
  SInt16 most;
  /* The check after the count check; nil: accepted with `accepted`. */
  SInt32 (*check)(const Finger* args, SInt16 count, Finger* result);
  SInt32 accepted;
  /* Nil: nothing to prepare (begin) or to free (end). */
  SInt32 (*begin)(UserFunctionMessage* m, const Finger* args, SInt16 count);
  SInt32 (*row)(UserFunctionMessage* m, const Finger* args, SInt16 count);
  void (*end)(UserFunctionMessage* m);
};

inline SInt16 Run(UserFunctionMessage* m, const Steps& s) {
  if (!StartCall(m, s.ordinal)) return 0;
  const SInt32 code = m->header.code;
  SInt16 count = 0;
  const Finger* args = ArgumentsOf(m, &count);
  const bool counted = count >= s.fewest && count <= s.most && count == (m->argCount < 0 ? 0 : m->argCount);
  switch (code) {
    case kUserFunctionCheck:
      if (m->argCount > s.most) {
        m->status = kCheckTooManyArguments;
      } else if (m->argCount < s.fewest || count != m->argCount) {
        m->status = kCheckTooFewArguments;
      } else {
        m->status = s.check != nullptr ? s.check(args, count, m->result) : s.accepted;
      }
      break;
    case kUserFunctionBegin:
      if (!counted) {
        m->status = kComputeFailed;
      } else if (s.begin != nullptr) {
        m->status = s.begin(m, args, count);
      }
      break;
    case kUserFunctionRow:
      m->status = counted ? s.row(m, args, count) : kComputeFailed;
      break;
    case kUserFunctionEnd:
      if (s.end != nullptr) s.end(m);
      break;
    default:
      break;
  }
  return 0;
}

/* A bare column of the data set: type 12 with a variable id. */
inline bool IsColumnArgument(const Finger* f) { return f->type == kObjectType && VariableIdOf(f) != 0; }

/* A private block of `size` cleared bytes, or nil when memory is short. */
inline Ptr NewBlock(Size size) { return MinMemCheck(size) ? nullptr : NewPtrClear(size); }

template <class T>
T* PrivateBlockOf(const UserFunctionMessage* m) {
  return reinterpret_cast<T*>(m->state);
}

inline void FreeBlock(UserFunctionMessage* m) {
  if (m->state != 0) DisposePtr(reinterpret_cast<Ptr>(m->state));
  m->state = 0;
}

/* Row `row` of `variable` into *f, which the caller releases with
   DisposeFinger; false for a row outside the column or a failed read. */
inline bool ReadRow(ObjectID variable, SInt64 row, Finger* f) {
  ClearFinger(f);
  if (variable == 0 || row < 1 || row > SInt64(GetVariableRowCount(variable))) return false;
  return GetValue(f, variable, UInt32(row), 0, nullptr) == noErr;
}

/* Row `row` of `variable` as a number; missing when it has none. */
inline double NumberAtRow(ObjectID variable, SInt64 row) {
  Finger f;
  double x = ReturnMissingExtended();
  if (ReadRow(variable, row, &f) && !IsMissing(&f)) x = NumberOf(&f);
  DisposeFinger(&f);
  return x;
}

/* The string of a text Finger (nil for the missing text). */
inline const unsigned char* TextOf(const Finger* f) {
  Ptr p = nullptr;
  std::memcpy(&p, f->value, sizeof p);
  return reinterpret_cast<const unsigned char*>(p);
}

inline void SetLong(Finger* result, SInt32 x) { std::memcpy(result->value, &x, sizeof x); }

inline SInt32 MissingNumber(Finger* result) {
  SetNumber(result, ReturnMissingExtended());
  return kComputed;
}

/* A text result owned by `result`: the empty text is the missing text; a
   copy that cannot be had answers 8 and leaves the missing text. */
inline SInt32 SetTextResult(Finger* result, const unsigned char* text) {
  result->type = kTextType;
  result->owns = 0;
  if (text == nullptr || text[0] == 0) {
    ReturnMissing(result);
    return kComputed;
  }
  Ptr copy = NiceNewPtr(Size(text[0]) + 1);
  if (copy == nullptr) {
    ReturnMissing(result);
    return kCheckNoMemory;
  }
  std::memcpy(copy, text, size_t(text[0]) + 1);
  PointFingerAtString(result, reinterpret_cast<StringPtr>(copy));
  result->owns = 1;
  return kComputed;
}

/* C(n, k) for 0 <= k <= n; each partial product C(n-k+i, i) is a whole
   number, exact in the 64-bit mantissa while it is below 2^64, and the
   products only grow, so the walk stops once the value is past the doubles
   (an infinity, which is missing). realChoose sums logarithms above n = 20,
   which leaves coefficients a few units off the integers. */
inline double ExactChoose(SInt64 n, SInt64 k) {
  if (k < 0 || k > n) return 0.0;
  if (k > n - k) k = n - k;
  long double c = 1.0L;
  for (SInt64 i = 1; i <= k; ++i) {
    c = c * static_cast<long double>(n - k + i) / static_cast<long double>(i);
    if (c > static_cast<long double>(DBL_MAX)) return HUGE_VAL;
  }
  return static_cast<double>(std::nearbyint(c));
}

}  // namespace userfunc::rowfn

#endif
