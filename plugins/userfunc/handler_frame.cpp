/*
** The skeleton every handler of the library runs through. The order is the
** protocol's: the result-type preset first (396 to 398), then status 0, then
** the code. A code the function does not answer changes nothing more, so the
** program can ask any handler anything. The argument Fingers arrive in a
** handle the program owns; a handle too small for the count it names is
** treated as holding no arguments rather than read past its end.
*/
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/memory/memory.h"
#include "plugins/userfunc/userfunc.h"

namespace userfunc {
namespace {

void AnswerAttributes(UserFunctionMessage* m, const FunctionDefinition& d) {
  m->flags |= d.flags;
  if (d.precedence != kNoPrecedence) m->precedence = UInt16(d.precedence);
  if (d.groupMode == kAddGroups) m->groups |= d.groups;
  if (d.groupMode == kStoreGroups) m->groups = d.groups;
}

SInt32 CountStatus(SInt16 count, const FunctionRules& rules) {
  if (count < rules.fewest) return kCheckTooFewArguments;
  if (count > rules.most) return kCheckTooManyArguments;
  return kCheckRowByRow;
}

SInt32 Check(const UserFunctionMessage* m, const FunctionRules& rules) {
  SInt16 count = 0;
  const Finger* args = ArgumentsOf(m, &count);
  /* The count the program names is the count the function judges. */
  const SInt32 counted = CountStatus(m->argCount, rules);
  if (counted != kCheckRowByRow) return counted;
  if (count != m->argCount) return kCheckTooFewArguments;
  if (rules.check != nullptr) return rules.check(args, count, m->result, rules.compute);
  return FoldUnlessColumns(args, count, m->result, rules.compute, rules.columnAnswer);
}

/* The count is judged once, at 396; the program may then call with fewer
   arguments than the function takes (the conditional gets its condition
   alone). The only guard left is that a computation never reads past the
   arguments it was given. */
SInt32 Row(const UserFunctionMessage* m, const FunctionRules& rules) {
  SInt16 count = 0;
  const Finger* args = ArgumentsOf(m, &count);
  const SInt16 reads = rules.rowReads >= 0 ? rules.rowReads : rules.fewest;
  if (count < reads) return kCheckTooFewArguments;
  return rules.compute(args, count, m->result);
}

/* What 392 answers as the block data: the rules and the result preset of
   each function, kept for as long as the library is loaded. */
struct BlockForm {
  SInt32 preset;
  const FunctionRules* rules;
};
BlockForm gBlockForms[kEntryCount];

void AnswerBlockForm(UserFunctionMessage* m, UInt16 ordinal, const FunctionDefinition& d,
                     const FunctionRules& rules) {
  if (m->argCount < 0 || m->argCount > kMaxBlockArguments) return;
  BlockForm& form = gBlockForms[ordinal - kFirstUserFunctionOrdinal];
  form.preset = d.resultPreset;
  form.rules = &rules;
  m->blockProc = rules.block != nullptr ? rules.block : ComputeBlockRows;
  m->blockData = &form;
  /* Typed results are plain numbers or truths of the preset type. */
  if (rules.typed != nullptr && (d.resultPreset == kExtendedType || d.resultPreset == kShortType)) {
    m->typedProc = rules.typed;
    m->typedResultType = UInt32(d.resultPreset);
    m->typedResult = d.resultPreset == kShortType ? kTypedTruths : kTypedNumbers;
    m->typedArguments = rules.typedArguments;
  }
}

/* The record a typed operand's row stands for. */
Finger RecordAt(const TypedOperand& x, SInt32 row) {
  if (x.kind == kTypedSame) return *static_cast<const Finger*>(x.values);
  Finger f = *x.model;
  if (x.kind == kTypedNumbers) {
    std::memcpy(f.value, static_cast<const double*>(x.values) + row, sizeof(double));
  } else {
    std::memcpy(f.value, static_cast<const SInt16*>(x.values) + row, sizeof(SInt16));
  }
  return f;
}

}  // namespace

SInt32 BlockResultPreset(const UserFunctionBlock* b) { return static_cast<const BlockForm*>(b->data)->preset; }

void ComputeBlockRow(UserFunctionBlock* b, SInt32 row) {
  const BlockForm& form = *static_cast<const BlockForm*>(b->data);
  const FunctionRules& rules = *form.rules;
  Finger args[kMaxBlockArguments];
  const SInt16 count = b->argCount;
  for (SInt16 i = 0; i < count; ++i) args[i] = b->args[i][size_t(row) * b->steps[i]];
  Finger* result = &b->results[row];
  if (form.preset != kNoPreset) result->type = UInt32(form.preset);
  const SInt16 reads = rules.rowReads >= 0 ? rules.rowReads : rules.fewest;
  const SInt32 status = count < reads ? kCheckTooFewArguments : rules.compute(count > 0 ? args : nullptr, count, result);
  b->failed[row] = status != kComputed ? 1 : 0;
}

bool ComputeTypedRow(UserFunctionTypedBlock* b, SInt32 row) {
  const BlockForm& form = *static_cast<const BlockForm*>(b->data);
  const FunctionRules& rules = *form.rules;
  Finger args[kMaxBlockArguments];
  const SInt16 count = b->argCount;
  for (SInt16 i = 0; i < count; ++i) args[i] = RecordAt(b->args[i], row);
  /* What the record path's result holds before the computation: cleared
     fields and the preset type. */
  Finger result;
  ClearFinger(&result);
  result.type = UInt32(form.preset);
  Finger model = result;
  const SInt16 reads = rules.rowReads >= 0 ? rules.rowReads : rules.fewest;
  if (count < reads || rules.compute(count > 0 ? args : nullptr, count, &result) != kComputed) return false;
  if (std::memcmp(&result, &model, offsetof(Finger, value)) != 0) {
    if (result.owns != 0 || result.type == kClusterType) DisposeFinger(&result);
    return false;
  }
  if (form.preset == kShortType) {
    std::memcpy(static_cast<SInt16*>(b->results) + row, result.value, sizeof(SInt16));
  } else {
    std::memcpy(static_cast<double*>(b->results) + row, result.value, sizeof(double));
  }
  return true;
}

double ConvertedNumber(const TypedOperand& x, double bits) {
  Finger f = *x.model;
  std::memcpy(f.value, &bits, sizeof bits);
  return NumberOf(&f);
}

void ComputeBlockRows(UserFunctionBlock* b) {
  for (SInt32 r = 0; r < b->rows; ++r) ComputeBlockRow(b, r);
}

SInt16 RunHandler(UserFunctionMessage* m, UInt16 ordinal, const FunctionRules& rules) {
  const FunctionDefinition* d = DefinitionOf(ordinal);
  if (m == nullptr || d == nullptr) return 0;
  const SInt32 code = m->header.code;
  const bool describesOnly = rules.compute == nullptr;
  if (describesOnly && code != kUserFunctionHelp && code != kUserFunctionAttributes) return 0;
  const bool evaluates = code == kUserFunctionCheck || code == kUserFunctionBegin || code == kUserFunctionRow;
  if (evaluates && m->result == nullptr) return 0;
  if (evaluates && d->resultPreset != kNoPreset) m->result->type = UInt32(d->resultPreset);
  m->status = 0;
  switch (code) {
    case kUserFunctionHelp:
      m->helpNumber = d->helpNumber;
      m->helpText = nullptr;
      break;
    case kUserFunctionAttributes:
      AnswerAttributes(m, *d);
      break;
    case kUserFunctionCheck:
      m->status = Check(m, rules);
      break;
    case kUserFunctionRow:
      m->status = Row(m, rules);
      break;
    case kUserFunctionBlockForm:
      AnswerBlockForm(m, ordinal, *d, rules);
      break;
    default:
      break;
  }
  return 0;
}

bool StartCall(UserFunctionMessage* m, UInt16 ordinal) {
  const FunctionDefinition* d = DefinitionOf(ordinal);
  if (m == nullptr || d == nullptr) return false;
  const SInt32 code = m->header.code;
  if (code == kUserFunctionHelp || code == kUserFunctionAttributes) {
    (void)RunHandler(m, ordinal, FunctionRules{0, 0, kCheckRowByRow, nullptr});
    return false;
  }
  const bool evaluates = code == kUserFunctionCheck || code == kUserFunctionBegin || code == kUserFunctionRow;
  if (evaluates && m->result == nullptr) return false;
  if (evaluates && d->resultPreset != kNoPreset) m->result->type = UInt32(d->resultPreset);
  m->status = 0;
  return true;
}

SInt32 FoldUnlessColumns(const Finger* args, SInt16 count, Finger* result, ComputeProc compute,
                         SInt32 columnAnswer) {
  for (SInt16 i = 0; i < count; ++i) {
    if (IsColumnOrExpression(&args[i])) return columnAnswer;
  }
  return compute(args, count, result) == kComputed ? kCheckConstant : kCheckFailed10;
}

bool IsColumnOrExpression(const Finger* f) { return f->type == kObjectType; }

UInt32 VariableIdOf(const Finger* f) {
  UInt32 id = 0;
  std::memcpy(&id, f->value, sizeof id);
  return id;
}

SInt32 RefuseArgument(Finger* result, SInt16 position) {
  std::memcpy(result->value, &position, sizeof position);
  return kCheckWrongType;
}

SInt32 ReduceToColumn(Finger* result, UInt32 variable) {
  std::memcpy(result->value, &variable, sizeof variable);
  return kCheckIsColumn;
}

const Finger* ArgumentsOf(const UserFunctionMessage* m, SInt16* count) {
  *count = 0;
  if (m->argCount <= 0 || m->args == nullptr || *m->args == nullptr) return nullptr;
  if (GetHandleSize(m->args) < Size(m->argCount) * Size(sizeof(Finger))) return nullptr;
  *count = m->argCount;
  return reinterpret_cast<const Finger*>(*m->args);
}

SInt32 WholeOf(const Finger* f) {
  Finger whole;
  ClearFinger(&whole);
  whole.type = kLongType;
  TransValue(f, &whole);
  SInt32 n = 0;
  std::memcpy(&n, whole.value, sizeof n);
  return n;
}

double NumberOf(const Finger* f) {
  /* A present double (either 8-byte floating type) is the number itself; a
     copy saves the conversion on the row path. Missing ones take the
     conversion, which answers the missing value of type 3. */
  if (f->type == kExtendedType || f->type == kDoubleType) {
    double x = 0;
    std::memcpy(&x, f->value, sizeof x);
    if (std::isfinite(x)) return x;
  }
  Finger number;
  ClearFinger(&number);
  number.type = kExtendedType;
  TransValue(f, &number);
  double x = 0;
  std::memcpy(&x, number.value, sizeof x);
  return x;
}

void SetNumber(Finger* result, double x) { std::memcpy(result->value, &x, sizeof x); }

void SetTruth(Finger* result, SInt16 truth) { std::memcpy(result->value, &truth, sizeof truth); }

}  // namespace userfunc
