/*
** The five kinds of formula the data set's commands make: the general
** formula column (33), the series (36), the random series (37), the recode
** of missing values (38) and the recode of a continuous column into
** intervals (39). They differ in the functions they offer (a set per class,
** made at class initialisation from a filter on the functions' group bits
** and kept as the class's reference constant), the window class that edits
** them, and their description; the recodes also require a source column.
**
** The interval recode reads its compiled code back as a table of bounds and
** levels (ReadRecodeTable): its window writes the formula as a chain of
** conditionals and relies on the compiler emitting, per interval, column,
** bound, comparison call, conditional call, jump-if-missing,
** pop-and-jump-if-false, result and jump. Any other order is refused, never
** guessed at.
*/
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "formula/expression_internal.h"
#include "formula/formula_classes.h"
#include "memory_wrappers.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "user_functions.h"
#include "variables.h"

namespace {

using nbexpr::CodeOf;
using nbexpr::RecordOf;

constexpr SInt16 kDescriptionList = 3102;
constexpr size_t kLevelByte = 1;   /* where an enumerated value keeps its level */

/* Function group bits the filters look at. */
enum : UInt32 {
  kGroupRecodeInterval = 0x4,
  kGroupInterval = 0x200,
  kGroupSeries = 0x400,
  kGroupRandomSeries = 0x800,
  kGroupNotForColumns = 0x2000,
  kGroupRecodeMissing = 0x104200,
};

UInt8 GenericFilter(UInt16, UInt32 groups, UInt32) { return (groups & kGroupNotForColumns) == 0 ? 1 : 0; }
UInt8 SeriesFilter(UInt16, UInt32 groups, UInt32) { return (groups & kGroupSeries) != 0 ? 1 : 0; }
UInt8 RandomSeriesFilter(UInt16, UInt32 groups, UInt32) { return (groups & kGroupRandomSeries) != 0 ? 1 : 0; }
UInt8 RecodeMissingFilter(UInt16, UInt32 groups, UInt32) { return (groups & kGroupRecodeMissing) != 0 ? 1 : 0; }
UInt8 RecodeContinFilter(UInt16, UInt32 groups, UInt32) {
  return (groups & (kGroupInterval | kGroupRecodeInterval)) != 0 ? 1 : 0;
}

struct Kind {
  ClassID id;
  FunctionFilter filter;
  ClassID windowClass;
  SInt16 descriptionItem;
  bool describesSource;   /* the recodes are named after their source column */
};

constexpr Kind kGeneric = {kTGenericExpressionClass, GenericFilter, kTGenericExpressionWindowClass, 3, false};
constexpr Kind kSeries = {kTSeriesExpressionClass, SeriesFilter, kTSeriesWindowClass, 5, false};
constexpr Kind kRandomSeries = {kTRandomSeriesExpressionClass, RandomSeriesFilter, kTRandomSeriesWindowClass, 11,
                                false};
constexpr Kind kRecodeMissing = {kTRecodeMissingExpressionClass, RecodeMissingFilter, kTRecodeMissingWindowClass, 6,
                                 true};
constexpr Kind kRecodeContin = {kTRecodeContinExpressionClass, RecodeContinFilter, kTRecodeContinWindowClass, 6,
                                true};

OMStatus Describe(OMMessage* m, const Kind& k) {
  ExpressionDescribeMessage& a = OMArgs<ExpressionDescribeMessage>(m);
  if (a.buffer == nullptr) return paramErr;
  ObjectID named = a.object;
  if (k.describesSource) {
    const ExpressionRecord* r = RecordOf(m->data);
    named = r == nullptr ? 0 : r->sourceVariable;
  }
  Str255 name = {0};
  if (named != 0) OMGetNameString(named, name);
  Str255 text;
  GetIndString(text, kDescriptionList, k.descriptionItem);
  ParamTextInPlace(text, name, nullptr, nullptr, nullptr);
  std::memcpy(a.buffer, text, size_t(text[0]) + 1);
  return kOMDone;
}

OMStatus KindDispatch(OMMessage* m, const Kind& k) {
  switch (m->code) {
    case kOMClassInitialize: {
      OMClassInitMessage& a = OMArgs<OMClassInitMessage>(m);
      a.classData = NewFunctionSetForClass(k.id, k.filter);
      a.hasClassData = 1;
      return kOMDone;
    }
    case kOMClassDispose:
    case kOMClassNotice: return kOMDone;
    case kExprGetFunctionSet: OMArgs<ExpressionObjectMessage>(m).object = UInt32(OMGetClassRefCon(k.id)); return kOMDone;
    case kExprGetWindowClass: OMArgs<ExpressionObjectMessage>(m).object = k.windowClass; return kOMDone;
    case kExprDescribe: return Describe(m, k);
    default: return OMInheritMessage(m);
  }
}

/* A recode is valid only on a column. */
OMStatus ValidateRecode(OMMessage* m) {
  if (OMInheritMessage(m) != kOMDone) return kOMNotHandled;
  OMValidateMessage& a = OMArgs<OMValidateMessage>(m);
  const ExpressionRecord* r = RecordOf(m->data);
  if (a.valid != 0 && (r == nullptr || !OMIsMemberOf(r->sourceVariable, kTVariableClass))) a.valid = 0;
  return kOMDone;
}

/* Where the walk over a recode's code stands. */
enum class Expect { kColumn, kBound, kComparison, kConditional, kMissingJump, kPopJump, kResult, kJump };

}  // namespace

extern "C" {

OMStatus ReadRecodeTable(Handle expressionRecord, SInt16* count, Handle* bounds, Handle* levels) {
  *count = 0;
  *bounds = nullptr;
  *levels = nullptr;
  const ExpressionRecord* r = RecordOf(expressionRecord);
  if (r == nullptr) return kOMNotHandled;
  const FormulaInstruction* code = CodeOf(*r);
  if (code == nullptr) return kOMDone;
  const SInt16 n = r->instructionCount;
  std::vector<double> upper;
  std::vector<UInt16> level;
  Expect expect = Expect::kColumn;
  bool ok = true;
  for (SInt16 i = 0; ok && i < n; ++i) {
    const FormulaInstruction& in = code[i];
    switch (in.opcode) {
      case kOpColumn:
        ok = expect == Expect::kColumn;
        expect = Expect::kBound;
        break;
      case kOpConstant:
        if (expect == Expect::kBound) {
          double x = 0;
          ConvertType(&in.constant, &x);
          upper.push_back(x);
          expect = Expect::kComparison;
        } else if (expect == Expect::kResult || (expect == Expect::kColumn && i == n - 1)) {
          ok = in.constant.type == kEnumType;
          /* A result that follows no bound is the final else: everything above. */
          if (expect == Expect::kColumn) upper.push_back(std::numeric_limits<double>::infinity());
          level.push_back(in.constant.value[kLevelByte]);
          expect = Expect::kJump;
        } else {
          ok = false;
        }
        break;
      case kOpCallRowValues:
      case kOpCallColumnReferences:
        ok = expect == Expect::kComparison || expect == Expect::kConditional;
        expect = expect == Expect::kComparison ? Expect::kConditional : Expect::kMissingJump;
        break;
      case kOpJumpIfMissing:
        ok = expect == Expect::kMissingJump;
        expect = Expect::kPopJump;
        break;
      case kOpPopJumpIfFalse:
        ok = expect == Expect::kPopJump;
        expect = Expect::kResult;
        break;
      case kOpJump:
        ok = expect == Expect::kJump;
        expect = Expect::kColumn;
        break;
      default: ok = false; break;
    }
  }
  /* The chain is closed by its last result. */
  ok = ok && expect == Expect::kJump && !level.empty() && upper.size() == level.size() &&
       level.size() <= size_t(std::numeric_limits<SInt16>::max());
  if (!ok) return kOMUsageError;
  Handle b = NewHandle(Size(upper.size() * sizeof(double)));
  Handle l = b == nullptr ? nullptr : NewHandle(Size(level.size() * sizeof(UInt16)));
  if (l == nullptr) {
    if (b != nullptr) DisposeHandle(b);
    return memFullErr;
  }
  std::memcpy(*b, upper.data(), upper.size() * sizeof(double));
  std::memcpy(*l, level.data(), level.size() * sizeof(UInt16));
  *count = SInt16(level.size());
  *bounds = b;
  *levels = l;
  return kOMDone;
}

OMStatus TGenericExpression(OMMessage* m) { return KindDispatch(m, kGeneric); }

OMStatus TSeriesExpression(OMMessage* m) { return KindDispatch(m, kSeries); }

/* Allocates its record itself so that the expression only initialises it. */
OMStatus TRandomSeriesExpression(OMMessage* m) {
  if (m->code == kOMCreate) {
    OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
    if (a.data == nullptr) a.data = NiceNewHandleClear(Size(sizeof(ExpressionRecord)));
    if (a.data == nullptr) return memFullErr;
    return OMInheritMessage(m);
  }
  return KindDispatch(m, kRandomSeries);
}

OMStatus TRecodeMissingExpression(OMMessage* m) {
  if (m->code == kOMValidate) return ValidateRecode(m);
  return KindDispatch(m, kRecodeMissing);
}

OMStatus TRecodeContinExpression(OMMessage* m) {
  if (m->code == kOMValidate) return ValidateRecode(m);
  if (m->code == kExprReadRecodeTable && RecordOf(m->data) != nullptr) {
    ExpressionRecodeTableMessage& a = OMArgs<ExpressionRecodeTableMessage>(m);
    return ReadRecodeTable(m->data, &a.count, &a.bounds, &a.levels);
  }
  return KindDispatch(m, kRecodeContin);
}

}  // extern "C"
