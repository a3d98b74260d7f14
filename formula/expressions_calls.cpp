/*
** The expression's exported calls: one message each, the keyword category
** of the functions' row sets, the recompile after a document is read, and
** the cycle test the formula windows make before accepting a formula.
*/
#include <deque>
#include <vector>

#include "data_column.h"
#include "data_set.h"
#include "formula/expression_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "stored_finger.h"
#include "variables.h"

namespace {

constexpr SInt16 kExpressionNameList = 3108;
constexpr SInt16 kCategoryNameItem = 1;

ObjectID gCategory = 0;

template <typename T>
T Message(ObjectID target, SInt32 code) {
  T m{};
  m.header.target = target;
  m.header.code = code;
  return m;
}

OMStatus SendFlag(ObjectID expression, SInt32 code, UInt8* value) {
  auto m = Message<ExpressionFlagMessage>(expression, code);
  OMStatus status = OMSendMessage(&m.header);
  *value = status == kOMDone ? m.value : 0;
  return status;
}

/* The rows a keyword other than "all rows" names depend on the inclusion
   state, so such a constant leads the walk to the inclusion variable. */
bool IsRowSetKeywordObject(ObjectID object) {
  if (OMGetObjectClass(object) != kTFingerClass) return false;
  Finger f;
  ClearFinger(&f);
  if (GetFingerObjectValue(object, &f) != kOMDone) return false;
  const bool keyword = nbexpr::IsRowSetKeyword(&f);
  DisposeFinger(&f);
  return keyword;
}

}  // namespace

bool nbexpr::IsRowSetKeyword(const Finger* f) {
  constexpr size_t kLevelByte = 1; /* where an enumerated value keeps its level */
  return IsFingerAExpressionCategoryReference(f) && f->value[kLevelByte] != kExpressionKeywordAllRows;
}

extern "C" {

Boolean ExpressionHasCode(ObjectID expression) {
  UInt8 value = 0;
  return SendFlag(expression, kExprHasCode, &value) == kOMDone && value != 0;
}

OMStatus ExpressionSetSourceVariable(ObjectID expression, ObjectID variable) {
  auto m = Message<ExpressionObjectMessage>(expression, kExprSetSourceVariable);
  m.object = variable;
  return OMSendMessage(&m.header);
}

ObjectID ExpressionGetSourceVariable(ObjectID expression) {
  auto m = Message<ExpressionObjectMessage>(expression, kExprGetSourceVariable);
  return OMSendMessage(&m.header) == kOMDone ? ObjectID(m.object) : 0;
}

OMStatus ExpressionCompile(ObjectID expression, ObjectID owner, ObjectID variable) {
  auto m = Message<ExpressionCompileMessage>(expression, kExprCompile);
  m.owner = owner;
  m.variable = variable;
  OMStatus status = OMSendMessage(&m.header);
  if (status == kOMDone && m.errorCode != kFormulaNoError) status = kExpressionCompileFailed;
  return status;
}

OMStatus ExpressionEvaluate(ObjectID expression, ObjectID variable, ObjectID subset) {
  auto m = Message<ExpressionEvaluateMessage>(expression, kExprEvaluate);
  m.variable = variable;
  m.subset = subset;
  return OMSendMessage(&m.header);
}

OMStatus ExpressionOpenWindow(ObjectID expression, ObjectID variable, ObjectID dataSet, UInt8 isNew) {
  auto m = Message<ExpressionOpenWindowMessage>(expression, kExprOpenWindow);
  m.variable = variable;
  m.dataSet = dataSet;
  m.isNew = isNew;
  return OMSendMessage(&m.header);
}

OMStatus ExpressionSetText(ObjectID expression, UInt32 length, const void* text) {
  Handle h = nullptr;
  if (length > 0 && text != nullptr) {
    h = NewHandle(Size(length));
    if (h == nullptr) return memFullErr;
    BlockMoveData(text, *h, Size(length));
  }
  auto m = Message<ExpressionTextMessage>(expression, kExprSetText);
  m.length = h == nullptr ? 0 : length;
  m.text = h;
  OMStatus status = OMSendMessage(&m.header);
  if (h != nullptr) DisposeHandle(h);
  return status;
}

ObjectID ExpressionCategory(void) {
  return gCategory != 0 && OMIsMemberOf(gCategory, kTCategoryTypeVariableClass) ? gCategory : 0;
}

OSErr CreateExpressionCategory(void) {
  Str255 name;
  GetIndString(name, kExpressionNameList, kCategoryNameItem);
  ObjectID category = 0;
  OSErr err = CreateCategoryVariable(0, name, kExpressionKeywordCount, &category);
  for (SInt16 level = 1; err == noErr && level <= kExpressionKeywordCount; ++level) {
    Str255 text;
    GetIndString(text, kExpressionKeywordList, level);
    err = SetCategoryValueText(category, level, text);
  }
  if (err != noErr) {
    if (category != 0) OMDisposeObject(&category);
    return err;
  }
  gCategory = category;
  return noErr;
}

Boolean IsFingerAExpressionCategoryReference(const Finger* f) {
  return f != nullptr && f->type == kEnumType && f->owner != 0 && f->owner == ExpressionCategory();
}

OMStatus RecalcExpressionPerPolicy(ObjectID dataSet, ObjectID variable, ObjectID expression, UInt8 evaluate,
                                   UInt8 now) {
  auto compile = Message<ExpressionCompileMessage>(expression, kExprCompile);
  compile.owner = dataSet;
  compile.variable = variable;
  OMStatus status = OMSendMessage(&compile.header);
  if (status != kOMDone) return status;
  if (compile.errorCode != kFormulaNoError) return ExpressionOpenWindow(expression, variable, dataSet, 0);
  if (evaluate == 0) return kOMDone;
  if (now != 0) return ExpressionEvaluate(expression, variable, 0);
  if (GetVariablesCalcState(variable) != kCalcOnChange) return kOMDone;
  if (DataSetRecalcPreference() == 0) return ExpressionEvaluate(expression, variable, 0);
  SetVariablesCalcState(variable, kCalcOnRequest);
  return kOMDone;
}

/* Breadth first over what each object depends on, each object once. */
Boolean FormulaDependsOn(ObjectID object, ObjectID other) {
  if (object == 0 || other == 0) return false;
  std::vector<bool> seen;
  std::deque<ObjectID> queue;
  auto visit = [&](ObjectID o) {
    if (o == 0) return;
    if (seen.size() <= o) seen.resize(size_t(o) + 1, false);
    if (seen[o]) return;
    seen[o] = true;
    queue.push_back(o);
  };
  visit(object);
  bool inclusionAdded = false;
  while (!queue.empty()) {
    const ObjectID o = queue.front();
    queue.pop_front();
    if (o == other) return true;
    if (!inclusionAdded && IsRowSetKeywordObject(o)) {
      inclusionAdded = true;
      visit(GetInclusionVariable(other));
    }
    UInt32 count = 0;
    Handle list = nullptr;
    OMReturnObjectPredecessors(o, &count, &list);
    for (UInt32 i = 0; list != nullptr && i < count && Size((i + 1) * sizeof(ObjectID)) <= GetHandleSize(list); ++i) {
      visit(reinterpret_cast<const ObjectID*>(*list)[i]);
    }
    if (list != nullptr) DisposeHandle(list);
  }
  return false;
}

}  // extern "C"
