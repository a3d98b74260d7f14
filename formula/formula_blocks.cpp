/*
** The formula evaluator's runs of blocks of rows: the plan made at the
** start, the columns read a block at a time, calls run on typed arrays or
** on value records, and long runs of rows sent to threads (see
** formula_evaluator_internal.h).
*/
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>

#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "formula/formula_compiler_internal.h"
#include "formula/formula_evaluator_internal.h"
#include "foundation/finger_values.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "thread_pool.h"
#include "user_functions.h"
#include "variables.h"

namespace nbeval {

/* ---- blocks of rows ---- */


/* A value record's bytes before its value: digits, owner, flavor, owns,
   the alignment byte and type. */
constexpr size_t kFingerFieldBytes = offsetof(Finger, value);

/* What the block path knows of an instruction, found once at the start. */
struct BlockStep {
  ColumnSpanReader span; /* columns */
  Handle spanContext;
  Finger model; /* a column's element Finger without its value; a constant as pushed */
  UserFunctionBlockProc proc; /* calls */
  const void* data;
  /* A column's values hold the model's fields in every row, so a block
     copies only the elements; a row the row reader filled clears it. The
     same for a typed call's records, which a run with records clears. */
  UInt8 modelled;
  UInt8 width; /* a column's element bytes */
  /* The typed pass: what the instruction gives (kTypedSame for a
     constant, kTypedNumbers or kTypedTruths, kRecordsOnly for an
     instruction that runs with value records), and whether its value
     records are wanted too (by a call without a typed form, or the store).
     A typed call's model is the record its results stand for. */
  UInt8 kind;
  UInt8 records;
  UserFunctionTypedProc typedProc;
  UInt32 typedType;
  UInt8 typedResult;
  UInt8 typedArguments;
};

enum : UInt8 { kRecordsOnly = 0xFF };

/* Off only to compare the two block forms. */
bool gTypedBlocks = true;

/* Runs of at least this many rows go to several threads; at most this many
   threads (0: kDefaultThreads, or the processors if fewer). */
enum : SInt32 { kThreadRows = 65536 };
enum : UInt32 { kMostThreads = 64 };
/* The calling thread stores every block, and with three others computing
   it is the slower side for the formulas measured; more threads only
   contend with it for the processors (on a busy 8-core machine, eight took
   twice as long as four). */
enum : UInt32 { kDefaultThreads = 4 };
/* Blocks of results per thread waiting to be stored, at most. */
enum : SInt32 { kRingBlocks = 4 };
SInt32 gThreadRows = kThreadRows;
UInt32 gThreads = 0;
UInt32 gThreadedRuns = 0;

/* An operand of the block stack: the instruction whose values it is and
   its step (0: the same value in every row). */
struct BlockOperand {
  UInt32 pc;
  UInt8 step;
};

static size_t PlanStepsOffset() { return sizeof(BlockPlan); }
static size_t PlanOperandsOffset(UInt32 n) { return PlanStepsOffset() + size_t(n) * sizeof(BlockStep); }
static size_t PlanValuesOffset(UInt32 n) {
  const size_t end = PlanOperandsOffset(n) + size_t(n) * sizeof(BlockOperand);
  return (end + 15) & ~size_t(15);
}
static size_t PlanFailedOffset(UInt32 n) { return PlanValuesOffset(n) + size_t(n) * kBlockRows * sizeof(Finger); }

/* Then kBlockRows typed values (8 bytes each at most) per instruction. */
static size_t PlanTypedOffset(UInt32 n) { return (PlanFailedOffset(n) + kBlockRows + 15) & ~size_t(15); }
static size_t PlanBytesNeeded(UInt32 n) { return PlanTypedOffset(n) + size_t(n) * kBlockRows * sizeof(double); }

inline BlockStep* Steps(FormulaEvalContext* c) {
  return reinterpret_cast<BlockStep*>(PlanBytes(c) + PlanStepsOffset());
}
inline BlockOperand* Operands(FormulaEvalContext* c) {
  return reinterpret_cast<BlockOperand*>(PlanBytes(c) + PlanOperandsOffset(c->instructionCount));
}
inline Finger* Values(FormulaEvalContext* c, UInt32 pc) {
  return reinterpret_cast<Finger*>(PlanBytes(c) + PlanValuesOffset(c->instructionCount)) + size_t(pc) * kBlockRows;
}
inline UInt8* Failed(FormulaEvalContext* c) { return PlanBytes(c) + PlanFailedOffset(c->instructionCount); }
inline void* TypedArea(FormulaEvalContext* c, UInt32 pc) {
  return PlanBytes(c) + PlanTypedOffset(c->instructionCount) + size_t(pc) * kBlockRows * sizeof(double);
}

/* A column's span reader, when its elements can stand for its row values:
   any type the row reader gives inline (text is read as a new string per
   row, a list has no elements). */
static bool PlanColumn(FormulaEvalContext* c, UInt32 pc, BlockStep* step) {
  const FormulaInstruction& ins = Code(c)[pc];
  const FormulaColumnReader& r = Readers(c)[pc];
  if (ins.subscriptCount != 0 || r.reader == nullptr || r.variable != ins.variable) return false;
  FastAccessMessage m{};
  m.header.target = ins.variable;
  m.header.code = kColFastAccess;
  if (OMSendMessage(&m.header) != kOMDone || m.spanReader == nullptr || m.context != r.context ||
      m.reader != r.reader) {
    return false;
  }
  ColumnRowSpan probe{};
  if (m.spanReader(m.context, 1, 0, &probe) != noErr || probe.width <= 0 || IsTextType(probe.dataType) ||
      probe.dataType == kClusterType || probe.width > kMaxValueWidth) {
    return false;
  }
  /* The row reader's Finger for a row: its fields, then the element. */
  Finger model;
  ClearFinger(&model);
  (void)r.reader(r.context, 1, &model);
  if (model.type != probe.dataType || HoldsData(model)) return false;
  model.owns = 0;
  std::memset(model.value, 0, sizeof model.value);
  step->span = m.spanReader;
  step->spanContext = m.context;
  step->model = model;
  step->width = UInt8(probe.width);
  return true;
}

static bool PlanCall(FormulaEvalContext* c, UInt32 pc, BlockStep* step) {
  FormulaInstruction& ins = Code(c)[pc];
  if (ins.args == nullptr) return false;
  UserFunctionMessage m{};
  m.header.target = ins.function;
  m.header.code = kUserFunctionBlockForm;
  m.argCount = SInt16(ins.argCount);
  m.state = ins.state;
  if (OMSendMessage(&m.header) != kOMDone || m.blockProc == nullptr) return false;
  step->proc = m.blockProc;
  step->data = m.blockData;
  if (m.typedProc != nullptr && (m.typedResult == kTypedNumbers || m.typedResult == kTypedTruths)) {
    step->typedProc = m.typedProc;
    step->typedType = m.typedResultType;
    step->typedResult = m.typedResult;
    step->typedArguments = m.typedArguments;
  }
  return true;
}

/* Which instructions run typed: a column of doubles (either 8-byte type)
   or of 'shor' values, every constant, and a call with a typed form whose
   arguments are all of kinds it takes. A typed value a call without a
   typed form reads, or the result stored, is also made into records. */
static void PlanTyped(FormulaEvalContext* c) {
  const UInt32 count = c->instructionCount;
  UInt32 stack[kMaxBlockInstructions];
  UInt32 depth = 0, typedCalls = 0;
  for (UInt32 pc = 0; pc < count; ++pc) {
    const FormulaInstruction& ins = Code(c)[pc];
    BlockStep& step = Steps(c)[pc];
    step.kind = kRecordsOnly;
    step.records = 0;
    if (ins.opcode == kOpColumn) {
      const UInt32 type = step.model.type;
      if ((type == kDoubleType || type == kExtendedType) && step.width == sizeof(double)) {
        step.kind = kTypedNumbers;
      } else if (type == kShortType && step.width == sizeof(SInt16)) {
        step.kind = kTypedTruths;
      }
    } else if (ins.opcode == kOpConstant) {
      step.kind = kTypedSame;
    } else {
      const UInt32 argc = ins.argCount, base = depth - argc;
      bool typed = gTypedBlocks && step.typedProc != nullptr;
      for (UInt32 i = 0; i < argc && typed; ++i) {
        const UInt8 kind = Steps(c)[stack[base + i]].kind;
        typed = kind != kRecordsOnly && (step.typedArguments & (1u << kind)) != 0;
      }
      if (typed) {
        step.kind = step.typedResult;
        ClearFinger(&step.model);
        step.model.type = step.typedType;
        ++typedCalls;
      } else {
        for (UInt32 i = 0; i < argc; ++i) Steps(c)[stack[base + i]].records = 1;
      }
      depth = base;
    }
    stack[depth++] = pc;
  }
  if (depth > 0) Steps(c)[stack[depth - 1]].records = 1;
  Plan(c).typedCalls = typedCalls;
}

static void PlanThreads(FormulaEvalContext* c, UInt8 recordFlags);

/* The plan, when every instruction can run a block at a time; called after
   the prepare pass. Without one the rows run one by one. */
void MakeBlockPlan(FormulaEvalContext* c, UInt8 recordFlags) {
  const UInt32 count = c->instructionCount;
  if (count == 0 || count > kMaxBlockInstructions || c->indexCount != 1) return;
  Handle stepsHandle = NewHandleClear(Size(count * sizeof(BlockStep)));
  if (stepsHandle == nullptr) return;
  bool ok = true;
  UInt32 depth = 0;
  for (UInt32 pc = 0; pc < count && ok; ++pc) {
    const FormulaInstruction& ins = Code(c)[pc];
    BlockStep* steps = reinterpret_cast<BlockStep*>(*stepsHandle);
    switch (ins.opcode) {
      case kOpColumn:
        ok = PlanColumn(c, pc, &steps[pc]);
        ++depth;
        break;
      case kOpConstant: {
        Finger& f = steps[pc].model;
        std::memcpy(&f, &ins.constant, sizeof f);
        f.flavor = GetDefaultFlavor(f.type);
        if (IsTextType(f.type)) f.owns = 0;
        ++depth;
        break;
      }
      case kOpCallRowValues:
        ok = depth >= ins.argCount && ins.argCount <= kMaxBlockArguments && PlanCall(c, pc, &steps[pc]);
        depth = depth - ins.argCount + 1;
        break;
      default: ok = false; break;
    }
  }
  if (ok) {
    c->blocks = NewHandleClear(Size(PlanBytesNeeded(count)));
    if (c->blocks != nullptr) {
      std::memcpy(Steps(c), *stepsHandle, count * sizeof(BlockStep));
      /* Exactly these classes: a subclass may set its values its own way. */
      const ClassID kind = OMGetObjectClass(c->resultVariable);
      reinterpret_cast<BlockPlan*>(PlanBytes(c))->storeByBlocks =
          kind == kTDataVariableClass || kind == kTInclusionVariableClass ? 1 : 0;
      PlanTyped(c);
      PlanThreads(c, recordFlags);
    }
  }
  DisposeHandle(stepsHandle);
}

/* The column's values of rows first.. into its block values, as the row
   reader gives them; rows the span does not hold are read by the reader. */
static void ReadColumnBlock(FormulaEvalContext* c, UInt32 pc, SInt32 first, SInt32 n) {
  const BlockStep& step = Steps(c)[pc];
  Finger* out = Values(c, pc);
  ColumnRowSpan span{};
  SInt32 held = 0;
  if (step.span(step.spanContext, first, n, &span) == noErr && span.values != nullptr &&
      span.width > 0 && span.dataType == step.model.type) {
    held = std::min(span.count, n);
  }
  const size_t width = size_t(span.width);
  if (held > 0 && Steps(c)[pc].modelled == 0) {
    for (SInt32 r = 0; r < kBlockRows; ++r) out[r] = step.model;
    Steps(c)[pc].modelled = 1;
  }
  /* Only the elements move: the fields and the value's other bytes are
     the model's already. */
  if (step.model.type == kEnumType) {
    for (SInt32 r = 0; r < held; ++r) out[r].value[kLevelByte] = span.values[size_t(r) * width];
  } else if (width == 8) {
    for (SInt32 r = 0; r < held; ++r) std::memcpy(out[r].value, span.values + size_t(r) * 8, 8);
  } else {
    for (SInt32 r = 0; r < held; ++r) std::memcpy(out[r].value, span.values + size_t(r) * width, width);
  }
  const FormulaColumnReader& reader = Readers(c)[pc];
  if (held < n) Steps(c)[pc].modelled = 0;
  for (SInt32 r = held; r < n; ++r) {
    Finger& f = out[r];
    ClearFinger(&f);
    if (reader.reader(reader.context, first + r, &f) != noErr) {
      ClearFinger(&f);
      SetMissing(&f);
    }
  }
}

/* A call's results before its procedure runs: the values the previous
   block left given back and ClearFinger's fields set, in one pass over
   the rows (a separate pass for each was a third of a block's time). */
static void ClearCallResults(Finger* results, SInt32 n, SInt32 held) {
  /* The fields ClearFinger sets are the record's first bytes, all zero. */
  static_assert(kNoneType == 0 && offsetof(Finger, type) + sizeof(UInt32) == kFingerFieldBytes);
  static_assert(offsetof(Finger, digits) == 0);
  const SInt32 both = std::min(n, held);
  for (SInt32 r = 0; r < both; ++r) {
    Release(results[r], 0);
    std::memset(&results[r], 0, kFingerFieldBytes);
  }
  for (SInt32 r = both; r < n; ++r) std::memset(&results[r], 0, kFingerFieldBytes);
  for (SInt32 r = n; r < held; ++r) Release(results[r], 0);
}

/* The rows a procedure marked failed become missing as on the row path;
   the marks are read eight at a time, as failures are rare. */
static void MarkFailedRows(Finger* results, const UInt8* failed, SInt32 n) {
  for (SInt32 r = 0; r < n; r += 8) {
    UInt64 word = 0;
    const SInt32 k = std::min<SInt32>(8, n - r);
    std::memcpy(&word, failed + r, size_t(k));
    if (word == 0) continue;
    for (SInt32 i = r; i < r + k; ++i) {
      if (failed[i] != 0) {
        Release(results[i], 0);
        SetMissing(&results[i]);
      }
    }
  }
}

/* A call's rows through its block form on value records; the operands
   are taken off the block stack and the call's own put on. */
static void RunRecordCall(FormulaEvalContext* c, UInt32 pc, SInt32 n, UInt32* depth) {
  const UInt32 argc = Code(c)[pc].argCount;
  const UInt32 base = *depth - argc;
  const Finger* args[kMaxBlockArguments];
  UInt8 argSteps[kMaxBlockArguments];
  for (UInt32 i = 0; i < argc; ++i) {
    const BlockOperand o = Operands(c)[base + i];
    args[i] = Values(c, o.pc);
    argSteps[i] = o.step;
  }
  Finger* results = Values(c, pc);
  ClearCallResults(results, n, Plan(c).heldRows);
  Steps(c)[pc].modelled = 0;
  UserFunctionBlock b{Steps(c)[pc].data, n, SInt16(argc), args, argSteps, results, Failed(c)};
  Steps(c)[pc].proc(&b);
  MarkFailedRows(Values(c, pc), Failed(c), n);
  *depth = base;
  Operands(c)[(*depth)++] = BlockOperand{pc, 1};
}

/* The block's result into the result column, in one message where it
   takes one. */
static void StoreBlock(FormulaEvalContext* c, SInt32 first, SInt32 n, UInt32 depth);

void RunBlock(FormulaEvalContext* c, SInt32 first, SInt32 n) {
  const UInt32 count = c->instructionCount;
  UInt32 depth = 0;
  for (UInt32 pc = 0; pc < count; ++pc) {
    const UInt32 opcode = Code(c)[pc].opcode;
    if (opcode == kOpColumn) {
      ReadColumnBlock(c, pc, first, n);
      Operands(c)[depth++] = BlockOperand{pc, 1};
    } else if (opcode == kOpConstant) {
      Values(c, pc)[0] = Steps(c)[pc].model;
      Operands(c)[depth++] = BlockOperand{pc, 0};
    } else {
      RunRecordCall(c, pc, n, &depth);
    }
  }
  StoreBlock(c, first, n, depth);
}

/* A typed call's values as its value records: cleared fields, the result
   type, the element. */
static void MakeRecords(FormulaEvalContext* c, UInt32 pc, SInt32 n, const void* values) {
  Finger* out = Values(c, pc);
  BlockStep& step = Steps(c)[pc];
  /* The fields are written into every row once; until a block runs the
     call with records again, only the elements move. */
  if (step.modelled == 0) {
    ClearCallResults(out, kBlockRows, Plan(c).heldRows);
    for (SInt32 r = 0; r < kBlockRows; ++r) out[r].type = step.typedType;
    step.modelled = 1;
  }
  if (step.kind == kTypedNumbers) {
    const double* in = static_cast<const double*>(values);
    for (SInt32 r = 0; r < n; ++r) std::memcpy(out[r].value, &in[r], sizeof(double));
  } else {
    const SInt16* in = static_cast<const SInt16*>(values);
    for (SInt32 r = 0; r < n; ++r) std::memcpy(out[r].value, &in[r], sizeof(SInt16));
  }
}

/* The block with typed values between the calls that have a typed form;
   false when some column's span does not hold the block's rows or a typed
   form declined, and then the block is to be run with records. What the
   calls run with records made in this attempt is given back first. */
bool RunTypedBlock(FormulaEvalContext* c, SInt32 first, SInt32 n) {
  const UInt32 count = c->instructionCount;
  const void* typed[kMaxBlockInstructions] = {};
  for (UInt32 pc = 0; pc < count; ++pc) {
    const BlockStep& step = Steps(c)[pc];
    if (Code(c)[pc].opcode != kOpColumn || step.kind == kRecordsOnly) continue;
    ColumnRowSpan span{};
    if (step.span(step.spanContext, first, n, &span) != noErr || span.values == nullptr || span.count < n ||
        span.dataType != step.model.type || span.width != step.width) {
      return false;
    }
    typed[pc] = span.values;
    /* The column's own memory is read in place when its elements are
       aligned for their type. */
    if (reinterpret_cast<uintptr_t>(span.values) % step.width != 0) {
      std::memcpy(TypedArea(c, pc), span.values, size_t(n) * step.width);
      typed[pc] = TypedArea(c, pc);
    }
  }
  UInt32 depth = 0;
  UInt32 ranWithRecords[kMaxBlockInstructions];
  UInt32 recordCalls = 0;
  for (UInt32 pc = 0; pc < count; ++pc) {
    const UInt32 opcode = Code(c)[pc].opcode;
    BlockStep& step = Steps(c)[pc];
    if (opcode == kOpColumn) {
      if (step.kind == kRecordsOnly || step.records != 0) ReadColumnBlock(c, pc, first, n);
      Operands(c)[depth++] = BlockOperand{pc, 1};
    } else if (opcode == kOpConstant) {
      Values(c, pc)[0] = step.model;
      Operands(c)[depth++] = BlockOperand{pc, 0};
    } else if (step.kind == kRecordsOnly) {
      RunRecordCall(c, pc, n, &depth);
      ranWithRecords[recordCalls++] = pc;
    } else {
      const UInt32 argc = Code(c)[pc].argCount;
      const UInt32 base = depth - argc;
      TypedOperand args[kMaxBlockArguments];
      for (UInt32 i = 0; i < argc; ++i) {
        const UInt32 a = Operands(c)[base + i].pc;
        const BlockStep& from = Steps(c)[a];
        args[i] = from.kind == kTypedSame ? TypedOperand{Values(c, a), &from.model, kTypedSame}
                                          : TypedOperand{typed[a], &from.model, from.kind};
      }
      UserFunctionTypedBlock b{step.data, n, SInt16(argc), args, TypedArea(c, pc)};
      if (!step.typedProc(&b)) {
        /* Rows past those held before are this attempt's alone: give them
           back now, as the block's next run will not. */
        const SInt32 held = Plan(c).heldRows;
        for (UInt32 k = 0; k < recordCalls; ++k) {
          Finger* results = Values(c, ranWithRecords[k]);
          for (SInt32 r = held; r < n; ++r) {
            Release(results[r], 0);
            std::memset(&results[r], 0, kFingerFieldBytes);
          }
        }
        return false;
      }
      typed[pc] = TypedArea(c, pc);
      if (step.records != 0) MakeRecords(c, pc, n, TypedArea(c, pc));
      depth = base;
      Operands(c)[depth++] = BlockOperand{pc, 1};
    }
  }
  StoreBlock(c, first, n, depth);
  return true;
}

/* ---- runs of rows on several threads ---- */

/* Whether runs may go to threads, and the block they need, made at the
   start so that the pass itself allocates nothing: every call runs typed
   (so each is a computation of its row's arguments alone, and none reads
   another row, a position, a state or a random number), every column is
   read typed, every constant is a number or truth (a text would be
   converted with memory of its own in some rows), and the result is a
   call's. Each row's result then depends on that row alone, and any split
   of the rows gives the same values. */
static void PlanThreads(FormulaEvalContext* c, UInt8 recordFlags) {
  /* What the compiler saw of the functions says the same, and is asked
     too: no whole columns, no row numbers, nothing that follows the
     inclusion state. */
  if (recordFlags & (kExpressionReadsWholeColumns | kExpressionUsesRowNumbers | kExpressionDependsOnInclusion)) return;
  const UInt32 count = c->instructionCount;
  UInt32 calls = 0;
  for (UInt32 pc = 0; pc < count; ++pc) {
    const BlockStep& step = Steps(c)[pc];
    const UInt32 opcode = Code(c)[pc].opcode;
    if (step.kind == kRecordsOnly) return;
    /* A column written while the others read would move under them. */
    if (opcode == kOpColumn && Code(c)[pc].variable == c->resultVariable) return;
    if (opcode == kOpConstant) {
      switch (step.model.type) {
        case kShortType:
        case kLongType:
        case kSingleType:
        case kExtendedType:
        case kDoubleType: break;
        default: return;
      }
    } else if (opcode != kOpColumn) {
      ++calls;
    }
  }
  const UInt32 top = count - 1;
  if (calls == 0 || calls != Plan(c).typedCalls || Code(c)[top].opcode == kOpColumn ||
      Code(c)[top].opcode == kOpConstant) {
    return;
  }
  /* The longest run of rows the pass visits. */
  SInt32 longest = c->rowLimit;
  if (c->rangeCount > 0) {
    longest = 0;
    for (SInt32 i = 0; i < c->rangeCount; ++i) {
      const CellRange& r = Ranges(c)[i];
      longest = std::max(longest, std::min(r.bottom, c->rowLimit) - std::max<SInt32>(r.top, 1) + 1);
    }
  }
  if (longest < gThreadRows || longest < 2) return;
  UInt32 threads = gThreads != 0 ? gThreads : nbpool::ThreadsUpTo(kDefaultThreads);
  threads = std::min<UInt32>({std::max<UInt32>(threads, 1), kMostThreads, UInt32(longest)});
  if (threads < 2) return;
  /* The ring of results, each thread's typed values, a state per slot. */
  const size_t ring = size_t(threads) * kRingBlocks;
  const size_t bytes = ring * kBlockRows * sizeof(double) + size_t(threads) * count * kBlockRows * sizeof(double) +
                       ring * sizeof(SInt32);
  Handle work = NewHandle(Size(bytes));
  if (work == nullptr) return;
  Plan(c).top = top;
  Plan(c).threads = threads;
  Plan(c).threadRows = longest;
  Plan(c).threadMinimum = std::max<SInt32>(gThreadRows, 2);
  Plan(c).threadWork = work;
}

/* A wait of a few cycles; true once it has lasted long enough that the
   waiting thread should sleep until woken instead. */
inline bool SpinLonger(UInt32* spins) {
  if (++*spins >= 256) return false;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
  return true;
}

/* Rows offset.. offset + n - 1 (at most a block) of a run whose columns
   start at `columns`, with typed values only: the stored instruction's
   values into `out`, the others' into `area`. Touches no object and
   allocates nothing; false when a typed form declined. */
static bool ComputeTypedBlock(FormulaEvalContext* c, const void* const* columns, SInt32 offset, SInt32 n, UInt8* area,
                       void* out) {
  const UInt32 count = c->instructionCount;
  const UInt32 top = Plan(c).top;
  const void* typed[kMaxBlockInstructions];
  UInt32 stack[kMaxBlockInstructions];
  UInt32 depth = 0;
  for (UInt32 pc = 0; pc < count; ++pc) {
    const BlockStep& step = Steps(c)[pc];
    const UInt32 opcode = Code(c)[pc].opcode;
    if (opcode == kOpColumn) {
      typed[pc] = static_cast<const UInt8*>(columns[pc]) + size_t(offset) * step.width;
    } else if (opcode != kOpConstant) {
      const UInt32 argc = Code(c)[pc].argCount;
      const UInt32 base = depth - argc;
      TypedOperand args[kMaxBlockArguments];
      for (UInt32 i = 0; i < argc; ++i) {
        const UInt32 a = stack[base + i];
        const BlockStep& from = Steps(c)[a];
        args[i] = from.kind == kTypedSame ? TypedOperand{Values(c, a), &from.model, kTypedSame}
                                          : TypedOperand{typed[a], &from.model, from.kind};
      }
      void* results = pc == top ? out : static_cast<void*>(area + size_t(pc) * kBlockRows * sizeof(double));
      UserFunctionTypedBlock b{step.data, n, SInt16(argc), args, results};
      if (!step.typedProc(&b)) return false;
      typed[pc] = results;
      depth = base;
    }
    stack[depth++] = pc;
  }
  return true;
}

/* Rows first.. first + n - 1: the program's threads compute the blocks,
   each taking the next one not yet taken, into a ring of kRingBlocks
   results per thread, while this thread stores them in their order as they
   are done (and, while the block to store is not done, computes the next
   one no thread has taken; all of them when no thread came). A thread that
   waits, for a block to store or for room in the ring, spins briefly and
   then sleeps until the block is done or the ring moves on.
   Answers
   the rows stored: all of them, or those before the first block whose
   typed form declined, after which the run goes the one-thread way from
   that block (which gives the outcome it gives; the blocks before it hold
   what it would have stored). 0 when a column's span does not hold the
   run. */
SInt32 RunThreaded(FormulaEvalContext* c, SInt32 first, SInt32 n) {
  const UInt32 count = c->instructionCount;
  const void* columns[kMaxBlockInstructions] = {};
  for (UInt32 pc = 0; pc < count; ++pc) {
    const BlockStep& step = Steps(c)[pc];
    if (Code(c)[pc].opcode == kOpConstant) Values(c, pc)[0] = step.model;
    if (Code(c)[pc].opcode != kOpColumn) continue;
    ColumnRowSpan span{};
    if (step.span(step.spanContext, first, n, &span) != noErr || span.values == nullptr || span.count < n ||
        span.dataType != step.model.type || span.width != step.width ||
        reinterpret_cast<uintptr_t>(span.values) % step.width != 0) {
      return 0;
    }
    columns[pc] = span.values;
  }
  const BlockPlan& plan = Plan(c);
  const SInt32 blocks = SInt32((SInt64(n) + kBlockRows - 1) / kBlockRows);
  /* The plan's handle is never resized, so its block stays put while the
     results are stored. */
  const SInt32 ring = SInt32(plan.threads) * kRingBlocks;
  UInt8* results = reinterpret_cast<UInt8*>(*plan.threadWork);
  UInt8* areas = results + size_t(ring) * kBlockRows * sizeof(double);
  SInt32* states = reinterpret_cast<SInt32*>(areas + size_t(plan.threads) * count * kBlockRows * sizeof(double));
  enum : SInt32 { kPending = 0, kDone = 1, kDeclined = 2 };
  for (SInt32 k = 0; k < ring; ++k) states[k] = kPending;
  const UInt32 top = plan.top;
  const size_t topWidth = Steps(c)[top].kind == kTypedNumbers ? sizeof(double) : sizeof(SInt16);
  auto slot = [&](SInt32 k) { return results + size_t(k % ring) * kBlockRows * topWidth; };
  /* The first block that declined is the last one this thread waits for:
     every block before it is computed, none after it need be. */
  std::atomic<SInt32> next{0}, stored{0}, declined{blocks};
  std::atomic<bool> stop{false};
  /* Moves on at each block stored and at the end, waking the threads that
     wait for room in the ring. */
  std::atomic<UInt32> moved{0};
  auto compute = [&](UInt32 t, SInt32 k) {
    const SInt32 offset = k * kBlockRows;
    const bool ok = ComputeTypedBlock(c, columns, offset, std::min<SInt32>(kBlockRows, n - offset),
                                      areas + size_t(t) * count * kBlockRows * sizeof(double), slot(k));
    if (!ok) {
      SInt32 seen = declined.load(std::memory_order_relaxed);
      while (k < seen && !declined.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
      }
      stop.store(true, std::memory_order_relaxed);
    }
    const std::atomic_ref<SInt32> state(states[k % ring]);
    state.store(ok ? kDone : kDeclined, std::memory_order_release);
    state.notify_one();
  };
  auto work = [&](UInt32 t) {
    while (!stop.load(std::memory_order_relaxed)) {
      const SInt32 k = next.fetch_add(1, std::memory_order_relaxed);
      if (k >= blocks) return;
      /* The ring's slot is free once the block a ring before was stored. */
      for (UInt32 spins = 0;;) {
        const UInt32 seen = moved.load(std::memory_order_acquire);
        if (k < stored.load(std::memory_order_acquire) + ring) break;
        if (stop.load(std::memory_order_relaxed) && k > declined.load(std::memory_order_relaxed)) return;
        if (!SpinLonger(&spins)) moved.wait(seen, std::memory_order_acquire);
      }
      compute(t, k);
    }
  };
  const UInt32 threads = std::min<UInt32>(plan.threads, UInt32(blocks) + 1);
  /* Share t computes with area t; this thread's is 0. */
  const std::function<void(size_t)> share = [&work](size_t t) { work(UInt32(t) + 1); };
  nbpool::TaskSet helpers(threads - 1, threads - 1, share);
  SInt32 done = 0;
  for (SInt32 k = 0; k < blocks; ++k) {
    SInt32 state;
    const std::atomic_ref<SInt32> slotState(states[k % ring]);
    for (UInt32 spins = 0; (state = slotState.load(std::memory_order_acquire)) == kPending;) {
      /* While the block to store is being computed, this thread computes
         the next one no thread has taken, if the ring has room for it. */
      SInt32 unclaimed = next.load(std::memory_order_relaxed);
      if (unclaimed < blocks && unclaimed < k + ring &&
          next.compare_exchange_strong(unclaimed, unclaimed + 1, std::memory_order_relaxed)) {
        compute(0, unclaimed);
      } else if (!SpinLonger(&spins)) {
        /* No block is left for this thread to take before k + ring, and
           the one that took block k sets its state. */
        slotState.wait(kPending, std::memory_order_acquire);
      }
    }
    if (state == kDeclined) break;
    const SInt32 rows = std::min<SInt32>(kBlockRows, n - done);
    MakeRecords(c, top, rows, slot(k));
    Operands(c)[0] = BlockOperand{top, 1};
    StoreBlock(c, first + done, rows, 1);
    done += rows;
    slotState.store(kPending, std::memory_order_relaxed);
    stored.store(k + 1, std::memory_order_release);
    moved.fetch_add(1, std::memory_order_release);
    moved.notify_all();
  }
  stop.store(true, std::memory_order_relaxed);
  moved.fetch_add(1, std::memory_order_release);
  moved.notify_all();
  /* Shares no helper began never begin; those begun are waited for. */
  (void)helpers.Withdraw();
  ++gThreadedRuns;
  return done;
}

static void StoreBlock(FormulaEvalContext* c, SInt32 first, SInt32 n, UInt32 depth) {
  if (depth > 0) {
    const BlockOperand top = Operands(c)[depth - 1];
    RowValuesMessage m{};
    m.header.target = c->resultVariable;
    m.header.code = kColSetRowValues;
    m.firstRow = first;
    m.count = n;
    m.values = Values(c, top.pc);
    m.step = top.step;
    /* A plain data column or inclusion variable takes the block in one
       message; any other result (a class of its own, a change being
       recorded, text) takes its rows one by one. */
    if (reinterpret_cast<BlockPlan*>(PlanBytes(c))->storeByBlocks == 0 || OMSendMessage(&m.header) != kOMDone) {
      for (SInt32 r = 0; r < n; ++r) {
        c->index[0] = first + r;
        StoreValue(c, Values(c, top.pc) + size_t(r) * top.step);
      }
    }
    c->index[0] = first + n - 1;
  }
  /* What the calls made is given back when the next block clears it, or
     at the end of the evaluation. */
  reinterpret_cast<BlockPlan*>(PlanBytes(c))->heldRows = n;
}

/* The results the calls of the last block left: given back once, when the
   evaluation ends. */
void ReleaseHeldResults(FormulaEvalContext* c) {
  BlockPlan& plan = *reinterpret_cast<BlockPlan*>(PlanBytes(c));
  for (UInt32 pc = 0; pc < c->instructionCount; ++pc) {
    if (Code(c)[pc].opcode != kOpCallRowValues) continue;
    Finger* results = Values(c, pc);
    for (SInt32 r = 0; r < plan.heldRows; ++r) Release(results[r], 0);
  }
  plan.heldRows = 0;
}

}  // namespace nbeval

using namespace nbeval;

extern "C" {

void SetTypedFormulaBlocks(Boolean allowed) { gTypedBlocks = allowed != 0; }

void SetFormulaThreads(UInt32 threads, SInt32 minimumRows) {
  gThreads = std::min<UInt32>(threads, kMostThreads);
  gThreadRows = minimumRows > 0 ? minimumRows : SInt32(kThreadRows);
}

UInt32 ThreadedFormulaRuns() { return gThreadedRuns; }

}  // extern "C"
