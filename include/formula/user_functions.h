/*
** The function protocol of the formula language: the record in which the
** program and the function library talk (help, attributes, the compile-time
** check, begin / row / end), the library's syntax table, and the message
** records of the function objects (TUserFunction) and function sets
** (TUserFunctionSet) that the compiler, the evaluator and the formula
** windows send.
**
** The library is our own plug-in, so the record has native widths; the
** field order follows the protocol. The program owns the record, the
** argument Fingers and the result Finger; a function owns only the private
** state it allocates at begin and frees at end.
*/
#ifndef NB_INCLUDE_USER_FUNCTIONS_H
#define NB_INCLUDE_USER_FUNCTIONS_H

#include "finger.h"
#include "om.h"

/* Codes of the function protocol. */
enum : SInt32 {
  kUserFunctionBlockForm = 392,
  kUserFunctionHelp = 394,
  kUserFunctionAttributes = 395,
  kUserFunctionCheck = 396,
  kUserFunctionBegin = 397,
  kUserFunctionRow = 398,
  kUserFunctionEnd = 399,
};

/* Answers of the compile-time check (status field at 396). */
enum : SInt32 {
  kCheckRowByRow = 0,
  kCheckConstant = 1,          /* the value is in result; the call folds */
  kCheckIsColumn = 2,          /* result's value (u32) is the column it stands for */
  kCheckRowByRowToo = 3,
  kCheckTooFewArguments = 4,
  kCheckTooManyArguments = 5,
  kCheckWrongType = 6,         /* result's value starts with the i16 1-based position */
  kCheckBranchTypesDiffer = 7,
  kCheckNoMemory = 8,
  kCheckFailed9 = 9,
  kCheckFailed10 = 10,
  kCheckFailed11 = 11,
  kCheckWrongType12 = 12,
  kCheckElementAccess = 13,
};

/* Attribute flags answered at 395, and the bits the program owns in its copy. */
enum : UInt32 {
  kFunctionReadsInclusion = 0x1,
  kFunctionReadsWholeColumns = 0x2,
  kFunctionPrimarySpelling = 0x4,   /* program-owned */
  kFunctionRightAssociative = 0x8,
  kFunctionNoWord = 0x10,           /* program-owned */
  kFunctionEnabled = 0x20,          /* program-owned */
  kFunctionAttributesCached = 0x40, /* program-owned */
  kFunctionColumnReferences = 0x80,
  kFunctionUsesRowNumbers = 0x100,
  kFunctionProgramOwnedBits = 0x74,
};

/* Group bits (categories) of the functions. */
enum : UInt32 {
  kGroupConnectives = 0x1,
  kGroupNegation = 0x2,
  kGroupLessThan = 0x4,
  kGroupLessEqual = 0x8,
  kGroupEquality = 0x10,
  kGroupInequality = 0x20,
  kGroupGreaterThan = 0x40,
  kGroupGreaterEqual = 0x80,
  kGroupMembership = 0x100,
  kGroupConditional = 0x200,
  kGroupSeries = 0x400,
  kGroupRandom = 0x800,
  kGroupRowNumbers = 0x1000,
  kGroupRandomInclusion = 0x2000,
  kGroupColumnSummaries = 0x4000,
  kGroupPreset = 0x8000,
  kGroupArithmetic = 0x10000,
  kGroupTransforms = 0x20000,
  kGroupTrigonometric = 0x40000,
  kGroupLogicalConstants = 0x80000,
  kGroupMissingTest = 0x100000,
  kGroupDates = 0x200000,
  kGroupDistributions = 0x400000,
  kGroupText = 0x1000000,
};

enum : UInt16 {
  kDefaultPrecedence = 40,
  kUnaryPrecedence = 50,
};

/* The current element of an evaluation: the index count (1), then the row
   (1-based) and three further indexes. */
struct FormulaPosition {
  SInt16 count;
  SInt32 row;
  SInt32 index[3];
};

/* 394-399. Which fields a code reads and writes:
   394 out helpNumber (0: the text is helpText), helpText;
   395 in flags 0, precedence 40, groups 0x8000, extra 0; out the function's
       answers (flags ORed in);
   396 in argCount, args (type 12 with the variable id for a column, 0 for a
       sub-expression), state 0; out status, result;
   397-399 in argCount, args (nil at 399), position, targetVariable, state
       (what 397 left), scratch (20 bytes per call site); out status, result
       (398), state (397);
   392 in argCount, after 397; out blockProc and blockData, or blockProc
       left nil: the call computes only row by row. */
struct UserFunctionMessage {
  OMMessage header;
  SInt16 helpNumber;
  const char* helpText;
  SInt16 argCount;
  Handle args;                 /* Finger[argCount] */
  UInt32 flags;
  UInt16 precedence;
  UInt32 groups;
  UInt16 extra;                /* browser heading number, 0 = by group bits */
  FormulaPosition position;
  ObjectID targetVariable;
  uintptr_t state;
  SInt32 status;
  Finger* result;
  UInt8* scratch;
  void (*blockProc)(struct UserFunctionBlock* block); /* 392 */
  const void* blockData;                              /* 392 */
  /* 392, the typed form (nil: none); its data is blockData. The results
     are of typedResult's kind and stand for values of typedResultType;
     an argument may be of any kind in typedArguments (bits 1 << kind). */
  Boolean (*typedProc)(struct UserFunctionTypedBlock* block);
  UInt32 typedResultType;
  UInt8 typedResult;
  UInt8 typedArguments;
};

enum : UInt32 { kFormulaScratchBytes = 20 };

/*
** Many rows of one call at once, for a call whose computation depends on its
** arguments alone (no position, no state, nothing shared with other calls),
** so that the rows may be computed in any order. Row r's argument i is
** args[i][r * steps[i]] (a step of 0 gives every row the same value). The
** program clears the result Fingers; the procedure gives each row what 398
** would give it, and marks the rows 398 would have answered with a failure.
*/
struct UserFunctionBlock {
  const void* data;          /* the blockData 392 answered */
  SInt32 rows;
  SInt16 argCount;
  const Finger* const* args;
  const UInt8* steps;
  Finger* results;
  UInt8* failed;             /* out: 1 where the row's computation failed */
};
typedef void (*UserFunctionBlockProc)(UserFunctionBlock* block);

/*
** The typed form of a block: plain arrays in place of value records, for
** calls whose arguments are all numbers of an 8-byte floating type, all
** 'shor' truths, or the same value in every row. A row's value stands for
** the record `model` with the element in its value bytes, so a row the
** procedure has no shortcut for is computed from that record exactly as
** 398 would compute it. The procedure answers false when some row's result
** would not be a plain value of the result's kind (a failure, another
** type); the program then computes the whole block with value records.
*/
enum : UInt8 {
  kTypedSame = 0,    /* values is the Finger itself, the same in every row */
  kTypedNumbers = 1, /* double[rows] */
  kTypedTruths = 2,  /* SInt16[rows] */
};
struct TypedOperand {
  const void* values;
  const Finger* model;
  UInt8 kind;
};
struct UserFunctionTypedBlock {
  const void* data; /* the blockData 392 answered */
  SInt32 rows;
  SInt16 argCount;
  const TypedOperand* args;
  void* results; /* double[rows] or SInt16[rows], of the typedResult kind */
};
typedef Boolean (*UserFunctionTypedProc)(UserFunctionTypedBlock* block);

typedef SInt16 (*UserFunctionHandler)(UserFunctionMessage* message);

/* The library's table of functions. Patterns are zero-terminated Mac Roman
   texts; those past an entry's count are empty strings. */
#pragma pack(push, 2)
struct SyntaxTableEntry {
  UInt16 ordinal;
  SInt16 patternCount;
  char* patterns[4];
};
struct SyntaxTable {
  SInt16 reserved1;
  SInt16 reserved2;
  SInt16 count;
  SyntaxTableEntry entries[1];
};
#pragma pack(pop)

typedef const SyntaxTable* (*ExplainSyntaxProc)(void);

/* Exported by name; handlers by ordinal through the module's ordinal lookup. */
#define NB_EXPLAIN_SYNTAX "ExplainSyntax"
enum : UInt16 {
  kExplainSyntaxOrdinal = 1,
  kFirstUserFunctionOrdinal = 128,
  kLastUserFunctionOrdinal = 291,
};

/* ---- TUserFunction messages ---- */

enum : SInt32 {
  kRegisterSpellingMessage = 350,
  kCompilationBeginsMessage = 351,
  kCompilationEndsMessage = 352,
  kFunctionPatternMessage = 353,
  kSortByPrecedenceMessage = 354,
  kBuildNameListsMessage = 355,
  kSetClassFunctionSetMessage = 356,
  kGetClassFunctionSetMessage = 357,
  kCopyPoolStringMessage = 358,
  kEnableFunctionMessage = 359,
  kEnableAllFunctionsMessage = 360,
  kAllFunctionsMessage = 361,
  kShowFunctionHelpMessage = 362,
  kStepPatternMessage = 363,
  kHeadingFileMessage = 364,
};

struct FormulaParseContext;

/* 350 */
struct RegisterSpellingMessage {
  OMMessage header;
  ConstStr255Param spelling;
  UInt8 alias;
  UserFunctionHandler entryPoint;
  UInt16 library;
  UInt16 ordinal;
};

/* 353 */
struct FunctionPatternMessage {
  OMMessage header;
  UInt32 root;                        /* out */
  FormulaParseContext* context;       /* out */
};

/* 354 */
struct SortByPrecedenceMessage {
  OMMessage header;
  Handle functions;                   /* ObjectID[count] */
  UInt32 count;
};

/* One item of a word or lookup list: 10 bytes as stored in the cache. */
#pragma pack(push, 2)
struct FunctionNameItem {
  UInt32 position;                    /* 1-based, in the list the set keeps by precedence */
  UInt32 text;                        /* pool offset */
  UInt8 unique;
  UInt8 laterWord;
};
#pragma pack(pop)
static_assert(sizeof(FunctionNameItem) == 10, "name list items are 10 bytes");

/* 355 */
struct BuildNameListsMessage {
  OMMessage header;
  UInt32 count;
  Handle functions;                   /* ObjectID[count] */
  UInt32 wordCount;                   /* out */
  Handle words;                       /* out: FunctionNameItem[] */
  UInt32 lookupCount;                 /* out */
  Handle lookups;                     /* out: FunctionNameItem[] */
};

/* 356 / 357 */
struct ClassFunctionSetMessage {
  OMMessage header;
  ObjectID set;                       /* in for 356, out for 357 */
};

/* 358 */
struct CopyPoolStringMessage {
  OMMessage header;
  UInt32 offset;
  unsigned char* buffer;              /* 256 bytes */
};

/* 359 / 360 */
struct EnableFunctionMessage {
  OMMessage header;
  UInt8 enable;
};

/* 361 */
struct AllFunctionsMessage {
  OMMessage header;
  UInt32 count;                       /* out */
  Handle functions;                   /* out: ObjectID[count], the caller's */
};

/* 363 */
struct StepPatternMessage {
  OMMessage header;
  UInt32 node;                        /* 0 = the first element */
  UInt32 next;                        /* out: 0 after the last */
  UInt8 placeholder;                  /* out */
  unsigned char* text;                /* 256 bytes, out */
};

/* 7 and 8 at class level: write / read the function table's cache in a
   resource file. */
struct FunctionCacheMessage {
  OMMessage header;
  ObjectID file;
};

/* 364 */
struct HeadingFileMessage {
  OMMessage header;
  ObjectID file;                      /* out: 0, none */
};

/* 2650: the script descriptor of the class. */
struct ScriptDescriptorMessage {
  OMMessage header;
  UInt8 descriptor[4];                /* out */
  ClassID classID;                    /* out */
};

/* 801 to the hints window: an informational hint. */
enum : SInt32 { kInformationalHintMessage = 801 };
struct InformationalHintMessage {
  OMMessage header;
  SInt32 length;
  const unsigned char* text;
};

/* ---- TUserFunctionSet messages ---- */

enum : SInt32 {
  kBuildFunctionSetMessage = 1250,
  kClearWordMarksMessage = 1251,
  kMarkWordMessage = 1252,
  kStartOperatorWalkMessage = 1253,
  kNextOperatorMessage = 1254,
  kFirstFunctionInGroupMessage = 1255,
  kGetSeparatorsMessage = 1256,
  kSetSeparatorsMessage = 1257,
  kSetBrowserFlagsMessage = 1258,
};

/* Answer kinds of a name lookup (message 13). */
enum : UInt32 {
  kNameNotFound = 0,
  kNameSeveral = 1,
  kNameFound = 2,
};

/* 13 to a function set, a data set or class TFinger. */
struct ResolveNameMessage {
  OMMessage header;
  SInt16 length;
  const unsigned char* name;
  UInt8 exact;
  ObjectID object;                    /* out */
  UInt32 kind;                        /* out */
  UInt8 temporary;                    /* out: the caller disposes the object */
};

typedef UInt8 (*FunctionFilter)(UInt16 precedence, UInt32 groups, UInt32 flags);

/* 1250 */
struct BuildFunctionSetMessage {
  OMMessage header;
  FunctionFilter filter;
};

/* 1252 */
struct MarkWordMessage {
  OMMessage header;
  ConstStr255Param name;
};

/* 1254 */
struct NextOperatorMessage {
  OMMessage header;
  ObjectID function;                  /* out */
  UInt16 precedence;                  /* out */
  UInt32 flags;                       /* out */
};

/* 1255 */
struct FirstFunctionInGroupMessage {
  OMMessage header;
  UInt32 mask;
  ObjectID function;                  /* out */
};

/* 1256 (buffers of 256 bytes or nil) / 1257 (strings or nil) */
struct SeparatorsMessage {
  OMMessage header;
  unsigned char* listSeparator;
  unsigned char* placeholder;
  unsigned char* continuation;
};

/* 1258 */
struct BrowserFlagsMessage {
  OMMessage header;
  UInt8 buttons;
  UInt8 popUp;
};

extern "C" {

/* Sends 395 to a function with the protocol's presets; false when the send
   fails. */
Boolean GetFunctionAttributes(ObjectID function, UInt32* flags, UInt16* precedence,
                              UInt32* groups, UInt16* extra);

/* The set an expression class keeps, made once from the filter, from the
   preferences file's cache when it is still good. */
ObjectID NewFunctionSetForClass(ClassID expressionClass, FunctionFilter filter);

}  // extern "C"

#endif
