/*
** The data set files keep formulas and criteria as their text, and after
** a read have them compiled and evaluated; the files lie below the
** formulas, so they reach them through the hooks installed here as the
** library loads.
*/
#include "data_set_files.h"
#include "expressions.h"
#include "platform/memory/memory.h"

namespace {

OMStatus CopyText(ObjectID expression, Handle* text) {
  *text = nullptr;
  ExpressionTextMessage m{};
  m.header.target = expression;
  m.header.code = kExprGetText;
  const OMStatus status = OMSendMessage(&m.header);
  if (status == kOMDone) *text = m.text;
  else if (m.text != nullptr) DisposeHandle(m.text);
  return status;
}

[[maybe_unused]] const bool gInstalled = [] {
  const DataFileFormulaHooks hooks{CopyText, ExpressionSetText, ExpressionGetSourceVariable,
                                   ExpressionSetSourceVariable, RecalcExpressionPerPolicy};
  InstallDataFileFormulaHooks(&hooks);
  return true;
}();

}  // namespace
