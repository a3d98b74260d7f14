/*
** What the formula evaluator's two files share: the value stack's
** accessors, the block plan's header, and the block and threaded runs.
** formula_evaluator.cpp runs the instructions a row at a time and drives
** the passes; formula_blocks.cpp runs them a block of rows at a time and
** sends long runs of rows to threads.
*/
#ifndef NB_FORMULA_FORMULA_EVALUATOR_INTERNAL_H
#define NB_FORMULA_FORMULA_EVALUATOR_INTERNAL_H

#include "data_types.h"
#include "formula/formula_compiler_internal.h"
#include "foundation/finger_values.h"
#include "user_functions.h"

namespace nbeval {

enum : SInt16 { kPrepare = 0, kRow = 1, kFinish = 2 };

inline FormulaInstruction* Code(FormulaEvalContext* c) { return reinterpret_cast<FormulaInstruction*>(*c->code); }
inline Finger* Stack(FormulaEvalContext* c) { return reinterpret_cast<Finger*>(*c->stack); }
inline UInt8* Borrowed(FormulaEvalContext* c) { return reinterpret_cast<UInt8*>(*c->borrowed); }
inline FormulaColumnReader* Readers(FormulaEvalContext* c) {
  return reinterpret_cast<FormulaColumnReader*>(*c->readers);
}

inline bool HoldsData(const Finger& f) { return (IsTextType(f.type) && f.owns != 0) || f.type == kClusterType; }

inline void Release(Finger& f, UInt8 borrowed) {
  if (!borrowed && HoldsData(f)) DisposeFinger(&f);
}

inline void SetMissing(Finger* f) {
  if (f->type == kNoneType || f->type == kObjectType) {
    ClearFinger(f);
    f->type = kShortType;
  }
  ReturnMissing(f);
}

/* Rows per block: enough to pay for a call per block many times over,
   few enough that every instruction's values stay in the cache. A formula
   of more instructions than kMaxBlockInstructions runs row by row rather
   than hold megabytes of values. */
enum : SInt32 { kBlockRows = 1024, kMaxBlockInstructions = 64, kMaxBlockArguments = 8 };


/* The plan's handle: the header, then a step and an operand per
   instruction, then kBlockRows values per instruction, then a byte per row
   for the failed rows. */
struct BlockPlan {
  UInt32 storeByBlocks; /* the result is a plain data column or inclusion variable */
  SInt32 heldRows;      /* rows of the last block whose call results are still held */
  UInt32 typedCalls;    /* calls that run typed; 0: every block runs with records */
  /* Long runs of rows on several threads, when every call runs typed on
     numbers and truths alone (see PlanThreads): the instruction whose
     values are stored, the threads, and a block holding the run's results
     and each thread's typed values. */
  UInt32 top;
  UInt32 threads;
  SInt32 threadRows;    /* the longest run, which the block holds */
  SInt32 threadMinimum; /* the shortest run that goes to threads */
  Handle threadWork;
};

inline UInt8* PlanBytes(FormulaEvalContext* c) { return reinterpret_cast<UInt8*>(*c->blocks); }
inline BlockPlan& Plan(FormulaEvalContext* c) { return *reinterpret_cast<BlockPlan*>(PlanBytes(c)); }

void StoreValue(FormulaEvalContext* c, Finger* top);

const CellRange* Ranges(FormulaEvalContext* c);

/* The plan, when every instruction can run a block at a time; called after
   the prepare pass. Without one the rows run one by one. */
void MakeBlockPlan(FormulaEvalContext* c, UInt8 recordFlags);

void RunBlock(FormulaEvalContext* c, SInt32 first, SInt32 n);

/* The block with typed values between the calls that have a typed form;
   false when some column's span does not hold the block's rows or a typed
   form declined, and then the block is to be run with records. What the
   calls run with records made in this attempt is given back first. */
bool RunTypedBlock(FormulaEvalContext* c, SInt32 first, SInt32 n);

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
SInt32 RunThreaded(FormulaEvalContext* c, SInt32 first, SInt32 n);

/* The results the calls of the last block left: given back once, when the
   evaluation ends. */
void ReleaseHeldResults(FormulaEvalContext* c);

}  // namespace nbeval

#endif
