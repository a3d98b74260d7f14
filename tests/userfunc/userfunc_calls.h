/*
** Calling the function library's handlers as the program does: one
** UserFunctionMessage with its argument Fingers in a handle and a result
** Finger, and the argument kinds the compiler hands over (constants,
** columns and sub-expressions as type 12, value lists).
*/
#ifndef NB_TESTS_USERFUNC_USERFUNC_CALLS_H
#define NB_TESTS_USERFUNC_USERFUNC_CALLS_H

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory/memory.h"
#include "plugins/userfunc/userfunc.h"
#include "support/finger_values.h"

namespace nbtest {

inline Finger Num(double x) { return Make(kExtendedType, x); }
inline Finger Short(SInt16 x) { return Make(kShortType, x); }
inline Finger Column(UInt32 variable) { return Make(kObjectType, variable); }
inline Finger SubExpression() { return Make(kObjectType, UInt32(0)); }
inline Finger MissingNum() { return MissingOf(kExtendedType); }

/* A text Finger over `text`, which the caller keeps (length byte first). */
inline Finger TextOf(StringPtr text) {
  Finger f;
  PointFingerAtString(&f, text);
  return f;
}

/* A value list of doubles; the Finger owns its element handle. */
inline Finger ListOf(std::initializer_list<double> values) {
  Handle elements = NewHandle(Size(values.size() * sizeof(double)));
  std::memcpy(*elements, values.begin(), values.size() * sizeof(double));
  Finger f = Typed(kClusterType);
  ValueList list = {SInt16(values.size()), kExtendedType, elements};
  std::memcpy(f.value, &list, sizeof list);
  return f;
}

class HandlerCall {
 public:
  HandlerCall(SInt32 code, std::vector<Finger> args) : args_(std::move(args)) {
    message.header.code = code;
    message.argCount = SInt16(args_.size());
    message.flags = 0;
    message.precedence = kDefaultPrecedence;
    message.groups = kGroupPreset;
    message.status = -1;
    if (!args_.empty()) {
      message.args = NewHandle(Size(args_.size() * sizeof(Finger)));
      std::memcpy(*message.args, args_.data(), args_.size() * sizeof(Finger));
    }
    result = Typed(kNoneType);
    message.result = &result;
  }
  ~HandlerCall() {
    if (message.args != nullptr) DisposeHandle(message.args);
    for (Finger& f : args_) {
      if (FingerOwnsData(&f)) DisposeFinger(&f);
    }
    if (FingerOwnsData(&result)) DisposeFinger(&result);
  }
  HandlerCall(const HandlerCall&) = delete;
  HandlerCall& operator=(const HandlerCall&) = delete;

  SInt32 Send(UserFunctionHandler handler) {
    EXPECT_EQ(handler(&message), 0);
    return message.status;
  }
  double Number() const { return Read<double>(result); }
  SInt16 Truth() const { return Read<SInt16>(result); }
  UInt32 Variable() const { return Read<UInt32>(result); }

  UserFunctionMessage message{};
  Finger result;

 private:
  std::vector<Finger> args_;
};

/* The same bits: a missing result must be the missing NaN or an infinity. */
inline bool SameNumber(double a, double b) {
  if (IsMissingExtended(a) || IsMissingExtended(b)) return IsMissingExtended(a) && IsMissingExtended(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace nbtest

#endif
