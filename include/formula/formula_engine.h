/*
** The formula compiler and evaluator: the parse tree, the compile request,
** the instructions a compiled formula runs, the expression record that holds
** text and code, and the evaluation context.
**
** The language has no grammar of its own: operators, their precedence and
** grouping come from the function library's patterns, which are parsed by
** the same parser (pattern mode) into one program-wide context.
**
** Records live only in memory (the expression's stored form is written
** field by field), so fields have native widths.
*/
#ifndef NB_INCLUDE_FORMULA_ENGINE_H
#define NB_INCLUDE_FORMULA_ENGINE_H

#include "finger.h"
#include "om.h"

/* Node kinds beyond the tokenizer's token types. */
enum : SInt16 {
  kNodeToken = 0,              /* below 1000: a token type */
  kNodeConstant = 1000,
  kNodeVariable = 1001,
  kNodeFunctionWord = 1002,
  kNodeGroup = 1003,
  kNodePlaceholder = 1004,
  kNodeContinuation = 1005,
  kNodeRepeatedPlaceholder = 1006,
};

/* Nodes are numbered from 1; 0 is none. */
struct FormulaParseNode {
  UInt32 textStart;
  UInt32 textEnd;              /* excluded */
  UInt32 text;                 /* offset of the length-prefixed string in the pool */
  UInt32 previous;
  UInt32 next;
  SInt16 kind;
  UInt8 flag;                  /* token: quoted literal; function word: list separator */
  UInt32 value;                /* constant number, variable id, or first child of a group */
  UInt32 function;             /* TUserFunction of a word or a call; first subscript of a variable */
};

struct FormulaParseContext {
  UInt32 poolSize;
  Handle pool;
  UInt32 nodeCount;
  Handle nodes;                /* FormulaParseNode[nodeCount] */
  UInt32 root;                 /* the root of the next parse */
  UInt32 constantCount;
  Handle constants;            /* Finger[constantCount], owned by the context */
};

struct ExpressionRecord;

enum : UInt8 {
  kCompilePatternMode = 0,
  kCompileExpressionMode = 1,
};

/* Error ranges for the whole text. */
enum : UInt32 {
  kFormulaWholeTextStart = 0,
  kFormulaWholeTextEnd = 32767,
};

/* Compiler error codes (the texts are 'STR#' 3100, item = code). */
enum : SInt16 {
  kFormulaNoError = 0,
  kFormulaNoOperand = 1,
  kFormulaNoOperator = 2,
  kFormulaWrongType = 3,
  kFormulaNoMemory = 4,
  kFormulaFailed5 = 5,
  kFormulaFailed6 = 6,
  kFormulaFailed7 = 7,
  kFormulaTooManyBrackets = 8,   /* more than 50 brackets open at once */
  kFormulaUnknownName = 9,
  kFormulaBadArgument = 10,
  kFormulaNoValue = 12,
  kFormulaBranchTypesDiffer = 13,
  kFormulaNoText = 22,
  kFormulaAmbiguousName = 23,
};

enum : UInt32 { kFormulaMaxOpenBrackets = 50 };

struct FormulaCompileRequest {
  ObjectID owner;              /* resolves names first; 0 = do not bind */
  ObjectID functionSet;        /* a TUserFunctionSet */
  UInt8 expressionMode;
  UInt8 append;                /* pattern mode: parse after the context's nodes */
  ExpressionRecord* expression;  /* expression mode */
  const unsigned char* text;     /* pattern mode */
  UInt32 textLength;             /* pattern mode */
  SInt16 errorCode;            /* out; pattern mode: the parse status */
  UInt32 errorStart;           /* out */
  UInt32 errorEnd;             /* out, excluded */
  FormulaParseContext context; /* pattern mode */
};

/* Opcodes of a compiled formula. */
enum : UInt32 {
  kOpPopJumpIfFalse = 0,
  kOpJump = 1,
  kOpColumn = 2,
  kOpConstant = 3,
  kOpCallRowValues = 4,
  kOpCallColumnReferences = 5,
  kOpJumpIfMissing = 6,
};

/* A skip counts instructions: execution continues skip + 1 places on. */
struct FormulaInstruction {
  UInt32 opcode;
  SInt16 skip;                 /* 0, 1, 6 */
  ObjectID variable;           /* 2 */
  UInt16 subscriptCount;       /* 2 */
  Finger constant;             /* 3, owned by the instruction */
  ObjectID function;           /* 4, 5 */
  UInt16 argCount;             /* 4, 5 */
  Handle args;                 /* 4, 5: made at evaluation start */
  uintptr_t state;             /* 4, 5: the function's private state */
};

/* Flags of an expression record. */
enum : UInt8 {
  kExpressionReadsWholeColumns = 1,
  kExpressionDependsOnInclusion = 2,
  kExpressionReadsFormulaColumn = 8,
  kExpressionUsesRowNumbers = 16,
};

enum : UInt32 { kExpressionSignature = 'Expr' };

struct ExpressionRecord {
  UInt32 signature;
  UInt32 textLength;
  Handle text;                 /* the characters, no length byte */
  ObjectID sourceVariable;
  UInt8 flags;
  SInt16 instructionCount;
  Handle code;                 /* FormulaInstruction[instructionCount] */
  ObjectID window;
};

/* The direct reader of a column, asked once per evaluation; reader nil
   when the column has none (its values come by message). */
typedef SInt16 (*FormulaValueReader)(Handle context, SInt32 row, Finger* value);
struct FormulaColumnReader {
  ObjectID variable;
  FormulaValueReader reader;
  Handle context;
  SInt32 rowCount;
};

/* One evaluation, on the caller's stack. */
struct FormulaEvalContext {
  UInt32 instructionCount;
  Handle code;
  ObjectID resultVariable;
  Handle stack;                /* Finger[instructionCount] */
  UInt32 depth;
  Handle scratch;              /* kFormulaScratchBytes per instruction, zeroed */
  ObjectID subset;             /* 0 = all rows */
  SInt32 rangeCount;
  Handle ranges;               /* 16-byte ranges: top, left, bottom, right */
  SInt32 rangeIndex;           /* from 1 */
  SInt16 indexCount;
  SInt32 index[4];             /* index[0] is the current row, from 1 */
  SInt32 rowLimit;
  Handle borrowed;             /* UInt8 per stack slot: 1 = a constant's value, not to be disposed */
  Handle readers;              /* FormulaColumnReader per instruction, made at prepare */
  Handle blocks;               /* the plan for running blocks of rows; nil: row by row only */
};

extern "C" {

/* Expression mode: true when code was produced, else the error code and
   range are set. Pattern mode: always true, the parse status in the error
   code and the new nodes in the request's context. The parse context is
   disposed on every path of expression mode. */
Boolean CompileFormula(FormulaCompileRequest* request);

OSErr ParseFormulaText(UInt32 length, const unsigned char* text, ObjectID functionSet,
                       FormulaParseContext* context);
Boolean BindFormulaNames(FormulaParseContext* context, FormulaCompileRequest* request);
void InitParseContext(FormulaParseContext* context);
void DisposeParseContext(FormulaParseContext* context);

/* Disposes every instruction's constant and argument handle and the code. */
void DisposeFormulaCode(ExpressionRecord* record);

/* True when the evaluation ran; false when it did not start. */
Boolean EvaluateFormula(Handle expressionRecord, ObjectID rowSubset, ObjectID resultVariable);
Boolean StartEvaluation(Handle expressionRecord, ObjectID resultVariable, ObjectID rowSubset,
                        FormulaEvalContext* context);
Boolean EvaluateNextRow(FormulaEvalContext* context);
/* Every row left, blocks of rows at a time where the code allows it (else
   row by row, as EvaluateNextRow), then the end of the evaluation. False
   when the evaluation was not running. */
Boolean EvaluateRemainingRows(FormulaEvalContext* context);
void EndEvaluation(FormulaEvalContext* context);

/* Whether evaluations started from now on may run calls in their typed
   block form (on by default); off, every block exchanges value records.
   For comparing the two ways. */
void SetTypedFormulaBlocks(Boolean allowed);
/* Runs of at least minimumRows rows (0: the default, 65,536) of a formula
   whose calls all run typed are computed on at most `threads` threads (0:
   the default, four or the processor count if lower); for evaluations
   started from now on. */
void SetFormulaThreads(UInt32 threads, SInt32 minimumRows);
/* How many runs of rows went to threads since the program started. */
UInt32 ThreadedFormulaRuns(void);
/* How many calls of a running evaluation's block plan run typed. */
UInt32 TypedFormulaCalls(const FormulaEvalContext* context);

}  // extern "C"

#endif
