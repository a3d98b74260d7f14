/*
** What the expression object's files share: the record read from a data
** handle, the code as an array, and the steps of the expression protocol that
** the kinds and the exported wrappers reuse.
*/
#ifndef NB_FORMULA_EXPRESSION_INTERNAL_H
#define NB_FORMULA_EXPRESSION_INTERNAL_H

#include <vector>

#include "expressions.h"
#include "formula_engine.h"

namespace nbexpr {

/* The record of a data handle, nil when the handle cannot hold one. */
ExpressionRecord* RecordOf(Handle h);
/* The instructions, nil without code. */
FormulaInstruction* CodeOf(const ExpressionRecord& r);

/* The objects a result variable depends on through this record: the
   inclusion variable (flag 2), the row-number variable (flag 16), every
   column the code reads and every owner of a constant, each once. */
std::vector<ObjectID> DependencySources(Handle record, ObjectID variable);
/* The data set of a column (1791), 0 when it names none. */
ObjectID DataSetOfVariable(ObjectID variable);

/* The steps behind messages 1102, 1112 and 1117. */
OMStatus Compile(OMMessage* m);
OMStatus Recalculate(OMMessage* m);
OMStatus Dependencies(OMMessage* m);
OMStatus OpenWindow(OMMessage* m);

/* A keyword constant of the expressions' category other than "all rows":
   the rows it names follow the inclusion state. */
bool IsRowSetKeyword(const Finger* f);

}  // namespace nbexpr

#endif
