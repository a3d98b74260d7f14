/*
** The compiler's own steps, shared by the parser, the operator matching and
** the emission: node access, the parse steps and the three later stages.
**
** Node and pool handles move when they grow, so no FormulaParseNode pointer
** is kept across a call that may add a node or a pool string.
*/
#ifndef NB_FORMULA_FORMULA_COMPILER_INTERNAL_H
#define NB_FORMULA_FORMULA_COMPILER_INTERNAL_H

#include "formula_engine.h"
#include "user_functions.h"

namespace nbformula {

/* Node n (1-based); nil for 0 or a number past the table. */
FormulaParseNode* NodeAt(FormulaParseContext* context, UInt32 n);
/* The length-prefixed string at a pool offset; an empty string when the
   offset lies outside the pool. */
const unsigned char* PoolString(const FormulaParseContext* context, UInt32 offset);

/* Token types 1, 2, 3 and 6 are skipped by every walk over nodes. */
inline bool IsWhiteKind(SInt16 kind) { return kind == 1 || kind == 2 || kind == 3 || kind == 6; }
inline bool IsOperandKind(SInt16 kind) {
  return kind == kNodeConstant || kind == kNodeVariable || kind == kNodeGroup;
}

/* The error the request reports, the first one wins. */
void SetFormulaError(FormulaCompileRequest* request, SInt16 code, UInt32 start, UInt32 end);

/* A formula text stored before numbers in scientific notation read as
   numbers: a blank goes between each number and an adjoining exponent
   (1e5 becomes 1 e5), so that the text keeps the product of the number, e
   and the digits it meant then. The text is replaced only when something
   changed and the result still fits `maxLength`; answers noErr or a memory
   status. */
OSErr SeparateStoredExponents(Handle* text, UInt32* length, UInt32 maxLength);

/* The parse with the range of its error (the too-deep bracket's range). */
OSErr ParseFormulaTextReporting(UInt32 length, const unsigned char* text, ObjectID functionSet,
                                FormulaParseContext* context, UInt32* errorStart, UInt32* errorEnd);

}  // namespace nbformula

extern "C" {

/* Parse steps. */
UInt32 NewParseNode(FormulaParseContext* context);   /* 0 when memory fails */
void MergeWithPreviousNode(FormulaParseContext* context, UInt32 node, SInt16 kind);
/* Replaces the sibling span first..last (children of parent) by one group
   calling function; function words inside the span are dropped from it.
   0 when memory fails (the span is left alone). */
UInt32 MakeGroup(FormulaParseContext* context, UInt32 parent, UInt32 first, UInt32 last, ObjectID function);
Boolean PushBracket(UInt32 node, Boolean square);
/* The opener's node (0 when none is open) and whether it was square or held
   a colon. */
UInt32 PopBracket(Boolean* square, Boolean* colonInside);
/* 0 when memory fails. The context owns the copy from then on. */
UInt32 AddConstant(FormulaParseContext* context, const Finger* value);

/* The later stages. */
void MatchOperators(FormulaParseContext* context, FormulaCompileRequest* request);
Boolean CheckCalls(FormulaParseContext* context, FormulaCompileRequest* request);
Boolean EmitFormulaCode(FormulaParseContext* context, ExpressionRecord* record);

/* One pass over the instructions: 0 prepare, 1 one row, 2 finish. */
Boolean RunFormulaCode(SInt16 mode, FormulaEvalContext* context);
/* The position of an element whose last n subscripts are on the stack;
   false when a subscript is missing. */
Boolean PopSubscripts(FormulaEvalContext* context, UInt16 count, FormulaPosition* position);
void ResolveColumnValue(FormulaEvalContext* context, Finger* value);

}  // extern "C"

#endif
