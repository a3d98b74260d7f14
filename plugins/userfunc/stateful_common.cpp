/*
** The skeleton of the functions with private state, and the argument and
** text conversions of the date, text and random-number families. The
** argument handle is the program's; one too small for the count it names is
** read as holding no arguments, as the common skeleton does.
*/
#include "plugins/userfunc/userfunc_stateful_common.h"

#include <cstring>

#include "memory_wrappers.h"

namespace userfunc {
namespace {

SInt32 CheckCall(const UserFunctionMessage* m, const StatefulRules& rules) {
  if (m->argCount < rules.fewest) return kCheckTooFewArguments;
  if (m->argCount > rules.most) return kCheckTooManyArguments;
  SInt16 count = 0;
  const Finger* args = ArgumentsOf(m, &count);
  if (count != m->argCount) return kCheckTooFewArguments;
  return rules.check(args, count, m->result);
}

bool CountAccepted(SInt16 count, const StatefulRules& rules) {
  return count >= rules.fewest && count <= rules.most;
}

}  // namespace

SInt16 RunStatefulHandler(UserFunctionMessage* m, UInt16 ordinal, const StatefulRules& rules) {
  if (!StartCall(m, ordinal)) return 0;
  const SInt32 code = m->header.code;
  SInt16 answer = 0;
  SInt16 count = 0;
  switch (code) {
    case kUserFunctionCheck:
      m->status = CheckCall(m, rules);
      break;
    case kUserFunctionBegin: {
      m->state = 0;
      const Finger* args = ArgumentsOf(m, &count);
      if (rules.begin != nullptr && CountAccepted(count, rules)) {
        m->status = rules.begin(args, count, &m->state, &answer);
      }
      break;
    }
    case kUserFunctionRow: {
      const Finger* args = ArgumentsOf(m, &count);
      m->status = CountAccepted(count, rules) ? rules.row(args, count, m->state, m->result) : kCheckTooFewArguments;
      break;
    }
    case kUserFunctionEnd:
      if (rules.end != nullptr) rules.end(&m->state);
      m->state = 0;
      break;
    default:
      break;
  }
  return answer;
}

bool ShortOf(const Finger* f, SInt16* value) {
  if (IsMissing(f)) return false;
  Finger s;
  ClearFinger(&s);
  s.type = kShortType;
  TransValue(f, &s);
  if (IsMissing(&s)) return false;
  std::memcpy(value, s.value, sizeof *value);
  return true;
}

bool TextOf(const Finger* f, TextBuffer* out) {
  out->bytes[0] = 0;
  if (IsMissing(f)) return false;
  Finger t;
  ClearFinger(&t);
  t.type = kTextType;
  TransValue(f, &t);
  Ptr s = nullptr;
  std::memcpy(&s, t.value, sizeof s);
  const bool converted = s != nullptr;
  if (converted) std::memcpy(out->bytes, s, size_t(UInt8(s[0])) + 1);
  /* A text argument's copy borrows its string; a converted one owns it. */
  DisposeFinger(&t);
  return converted;
}

bool StoreTextResult(const TextBuffer& buffer, Finger* result) {
  if (buffer.Length() == 0) {
    ReturnMissing(result);
    return true;
  }
  Ptr copy = NiceNewPtr(Size(buffer.Length()) + 1);
  if (copy == nullptr) {
    result->owns = 0;
    return false;
  }
  std::memcpy(copy, buffer.bytes, size_t(buffer.Length()) + 1);
  std::memcpy(result->value, &copy, sizeof copy);
  result->owns = 1;
  return true;
}

}  // namespace userfunc
