/*
** Stand-ins for the formula layer until it is built: the class dispatchers of
** function objects, criteria and the formula windows, which inherit
** everything (pending_classes.h); the international check, which asks the
** resources directly; the function-library registration, which refuses; and
** the compiler, the evaluator and the function sets the expressions call,
** which compile and evaluate nothing.
*/
#include "pending/formulas.h"

#include "pending/pending_classes.h"
#include "platform/intl/intl_resources.h"
#include "platform/memory/memory.h"
#include "formula_engine.h"
#include "user_functions.h"

PENDING_CLASS(TUserFunctionSet)
PENDING_CLASS(TUserFunction)
PENDING_CLASS(TCriteria)
PENDING_CLASS(TComplexCriteria)
PENDING_CLASS(TExpressionWindow)
PENDING_CLASS(TGenericExpressionWindow)
PENDING_CLASS(TCriteriaWindow)
PENDING_CLASS(TComplexCriteriaWindow)
PENDING_CLASS(TSeriesWindow)
PENDING_CLASS(TRandomSeriesWindow)
PENDING_CLASS(TRecodeMissingWindow)
PENDING_CLASS(TRecodeContinWindow)

extern "C" {

Boolean IntlResourcesPresent(void) { return GetIntlResource(0) != nullptr && GetIntlResource(1) != nullptr; }

/* No function library is recognised until the formula layer exists. */
bool RegisterUserFunctionLibrary(void*) { return false; }
}


extern "C" {

/* No formula compiles until the compiler exists. */
Boolean CompileFormula(FormulaCompileRequest* request) {
  request->errorCode = kFormulaFailed5;
  request->errorStart = kFormulaWholeTextStart;
  request->errorEnd = kFormulaWholeTextEnd;
  return false;
}

Boolean EvaluateFormula(Handle, ObjectID, ObjectID) { return false; }

/* Code a test built by hand goes with its constants, as the real one does. */
void DisposeFormulaCode(ExpressionRecord* record) {
  if (record == nullptr || record->code == nullptr) return;
  auto* code = reinterpret_cast<FormulaInstruction*>(*record->code);
  const Size n = GetHandleSize(record->code) / Size(sizeof(FormulaInstruction));
  for (Size i = 0; i < n; ++i) {
    DisposeFinger(&code[i].constant);
    if (code[i].args != nullptr) DisposeHandle(code[i].args);
  }
  DisposeHandle(record->code);
  record->code = nullptr;
  record->instructionCount = 0;
}

ObjectID NewFunctionSetForClass(ClassID, FunctionFilter) { return 0; }
}
