/*
** The formula evaluator: runs compiled instructions over the rows of the
** result column, once to prepare every call site, once per row and once to
** finish.
**
** The per-row pass allocates nothing: the value stack, the call sites'
** argument handles and the column readers are made when the evaluation
** starts. Column references stay references on the stack (type 12, the
** variable in the first four value bytes, the column's reader slot in the
** next four) until a value is needed; then the column's direct reader, asked
** for once, reads it, and only columns without one are read by message.
** Constants are pushed as borrowed views of the instruction's value, so a
** text constant is not copied per row; a parallel byte per stack slot says
** which values are borrowed and must not be disposed.
**
** Where every instruction allows it, the rows run a block at a time: each
** column is read as a span of its elements, each call computes all the
** block's rows through the procedure its function answered at 392, and the
** results are stored with one message per block where the result column
** takes it (else row after row). Jumps, subscripts, columns without
** spans or of text, and calls without a block form (position, state, whole
** columns) keep the whole formula on the row path, so what a function sees
** and the order it sees it in never change.
**
** Calls whose function has a typed block form exchange plain arrays of
** numbers or truths instead of value records, and a formula made of such
** calls alone has its long runs of rows computed on several threads while
** this thread stores them (each row's result then depends on that row
** alone, so any split gives the same values).
*/
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <functional>

#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "formula/formula_compiler_internal.h"
#include "foundation/finger_values.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "thread_pool.h"
#include "user_functions.h"
#include "variables.h"
#include "formula/formula_evaluator_internal.h"

namespace nbeval {

static void ClearStack(FormulaEvalContext* c) {
  Finger* stack = Stack(c);
  UInt8* borrowed = Borrowed(c);
  for (UInt32 i = 0; i < c->depth; ++i) Release(stack[i], borrowed[i]);
  c->depth = 0;
}

static void FillPosition(const FormulaEvalContext* c, FormulaPosition* p) {
  p->count = c->indexCount;
  p->row = c->index[0];
  p->index[0] = c->index[1];
  p->index[1] = c->index[2];
  p->index[2] = c->index[3];
}

/* One call of a function at a call site; the message status, or 8 when the
   send fails. */
static SInt32 CallFunction(FormulaEvalContext* c, UInt32 pc, SInt32 code, Handle args, Finger* result) {
  FormulaInstruction& ins = Code(c)[pc];
  UserFunctionMessage m;
  m.header.target = ins.function;
  m.header.code = code;
  m.helpNumber = 0;
  m.helpText = nullptr;
  m.argCount = SInt16(ins.argCount);
  m.args = args;
  m.flags = 0;
  m.precedence = 0;
  m.groups = 0;
  m.extra = 0;
  FillPosition(c, &m.position);
  m.targetVariable = c->resultVariable;
  m.state = ins.state;
  m.status = 0;
  m.result = result;
  m.scratch = reinterpret_cast<UInt8*>(*c->scratch) + size_t(pc) * kFormulaScratchBytes;
  const OMStatus sent = OMSendMessage(&m.header);
  /* A send that went through can still carry the function's answer as its
     own status; either way a non-zero outcome is a failure. */
  const SInt32 status = sent != kOMDone ? (m.status != 0 ? m.status : SInt32(kCheckNoMemory)) : m.status;
  if (code == kUserFunctionBegin && status == 0) Code(c)[pc].state = m.state;
  return status;
}

static void PushReference(FormulaEvalContext* c, ObjectID variable, UInt32 slot) {
  Finger& f = Stack(c)[c->depth];
  f.digits = 0;
  f.owner = 0;
  f.flavor = 0;
  f.owns = 0;
  f.type = kObjectType;
  std::memcpy(f.value, &variable, 4);
  std::memcpy(f.value + 4, &slot, 4);
  Borrowed(c)[c->depth] = 1;
  ++c->depth;
}

bool ReadElement(ObjectID variable, SInt16 count, const SInt32* indexes, Finger* out) {
  VariableValueMessage m{};
  m.header.target = variable;
  m.header.code = kVarGetValue;
  m.value = out;
  m.indexCount = count;
  for (SInt16 i = 0; i < count && i < kMaxVariableDimensions; ++i) m.indexes[i] = indexes[i];
  return OMSendMessage(&m.header) == kOMDone;
}

/* A call site: the arguments come off the stack into the site's handle and
   the result goes where the first argument was. */
static bool RunCall(FormulaEvalContext* c, UInt32 pc, SInt16 mode) {
  FormulaInstruction& ins = Code(c)[pc];
  const UInt32 argc = ins.argCount;
  if (mode == kFinish) {
    if (ins.args != nullptr) {
      DisposeHandle(ins.args);
      Code(c)[pc].args = nullptr;
    }
    Finger result;
    ClearFinger(&result);
    const SInt32 status = CallFunction(c, pc, kUserFunctionEnd, nullptr, &result);
    Release(result, 0);
    return status == 0;
  }
  Finger* stack = Stack(c);
  UInt8* borrowed = Borrowed(c);
  if (mode == kPrepare) {
    if (c->depth < argc) return false;
    Handle args = NewHandleClear(Size(std::max<UInt32>(argc, 1) * sizeof(Finger)));
    if (args == nullptr) return false;
    ins.state = 0;
    ins.args = args;
  }
  if (c->depth < argc || ins.args == nullptr) {
    /* Not enough values: no call, a missing result. */
    Finger& r = stack[c->depth];
    ClearFinger(&r);
    SetMissing(&r);
    borrowed[c->depth] = 0;
    ++c->depth;
    return mode == kRow;
  }
  Finger* args = reinterpret_cast<Finger*>(*Code(c)[pc].args);
  UInt8* argBorrowed = borrowed + c->instructionCount;
  const UInt32 base = c->depth - argc;
  /* Element by element: a call has a few arguments, and fixed-size copies
     stay inline where a sized copy goes through the library. */
  for (UInt32 i = 0; i < argc; ++i) {
    args[i] = stack[base + i];
    argBorrowed[i] = borrowed[base + i];
  }
  if (mode == kRow && Code(c)[pc].opcode == kOpCallRowValues) {
    for (UInt32 i = 0; i < argc; ++i) {
      if (args[i].type == kObjectType) {
        ResolveColumnValue(c, &args[i]);
        argBorrowed[i] = 0;
      }
    }
  }
  c->depth = base;
  Finger* result = &stack[base];
  ClearFinger(result);
  borrowed[base] = 0;
  ++c->depth;
  const SInt32 status = CallFunction(c, pc, mode == kPrepare ? kUserFunctionBegin : kUserFunctionRow,
                                     Code(c)[pc].args, result);
  args = reinterpret_cast<Finger*>(*Code(c)[pc].args);
  for (UInt32 i = 0; i < argc; ++i) Release(args[i], argBorrowed[i]);
  if (status != 0) {
    if (mode == kPrepare) {
      /* No 399 for a site whose 397 failed. */
      DisposeHandle(Code(c)[pc].args);
      Code(c)[pc].args = nullptr;
      return false;
    }
    Release(*result, 0);
    SetMissing(result);
  }
  return true;
}

static bool RunColumn(FormulaEvalContext* c, UInt32 pc, SInt16 mode) {
  const FormulaInstruction& ins = Code(c)[pc];
  const ObjectID variable = ins.variable;
  if (mode == kFinish) {
    FormulaColumnReader& r = Readers(c)[pc];
    if (r.variable != 0) {
      UnprepVariableForAccess(r.variable);
      r.variable = 0;
    }
    return true;
  }
  if (mode == kPrepare) {
    PushReference(c, variable, pc + 1);
    if (!PrepVariableForAccess(variable)) return false;
    FormulaColumnReader r{variable, nullptr, nullptr, 0};
    ColumnValueReader reader = nullptr;
    Handle context = nullptr;
    SInt32 rows = 0;
    if (VariableValueAccessor(variable, &rows, &reader, &context) == noErr && reader != nullptr) {
      r.reader = reader;
      r.context = context;
      r.rowCount = rows;
    }
    Readers(c)[pc] = r;
    return true;
  }
  if (ins.subscriptCount == 0) {
    PushReference(c, variable, pc + 1);
    return true;
  }
  FormulaPosition position;
  const bool present = PopSubscripts(c, ins.subscriptCount, &position);
  Finger& f = Stack(c)[c->depth];
  ClearFinger(&f);
  Borrowed(c)[c->depth] = 0;
  ++c->depth;
  SInt32 indexes[4] = {position.row, position.index[0], position.index[1], position.index[2]};
  if (!present || !ReadElement(variable, position.count, indexes, &f)) {
    Release(f, 0);
    ClearFinger(&f);
    SetMissing(&f);
  }
  return true;
}

void StoreValue(FormulaEvalContext* c, Finger* top) {
  VariableValueMessage m;
  m.header.target = c->resultVariable;
  m.header.code = kVarSetValue;
  m.value = top;
  m.indexCount = c->indexCount;
  for (SInt16 i = 0; i < kMaxVariableDimensions; ++i) m.indexes[i] = i < 4 ? c->index[i] : 0;
  OMSendMessage(&m.header);
}

static void StoreRowResult(FormulaEvalContext* c) {
  if (c->depth == 0) return;
  Finger* top = &Stack(c)[c->depth - 1];
  if (top->type == kObjectType) {
    ResolveColumnValue(c, top);
    Borrowed(c)[c->depth - 1] = 0;
  }
  StoreValue(c, top);
}

const CellRange* Ranges(FormulaEvalContext* c) {
  return c->ranges != nullptr ? reinterpret_cast<const CellRange*>(*c->ranges) : nullptr;
}

/* Moves to the first row at or after the current range index that lies
   inside the result column; false when there is none. */
static bool SeekRange(FormulaEvalContext* c) {
  if (c->rangeCount <= 0) return false;
  const CellRange* ranges = Ranges(c);
  for (; c->rangeIndex <= c->rangeCount; ++c->rangeIndex) {
    const CellRange& r = ranges[c->rangeIndex - 1];
    const SInt32 first = std::max<SInt32>(r.top, 1);
    if (first <= r.bottom && first <= c->rowLimit) {
      c->index[0] = first;
      return true;
    }
  }
  return false;
}

}  // namespace nbeval

using namespace nbeval;

extern "C" {

Boolean RunFormulaCode(SInt16 mode, FormulaEvalContext* c) {
  const UInt32 count = c->instructionCount;
  if (mode == kFinish) {
    bool ok = true;
    for (UInt32 pc = count; pc-- > 0 && ok;) {
      const UInt32 opcode = Code(c)[pc].opcode;
      if (opcode == kOpColumn) {
        ok = RunColumn(c, pc, mode);
      } else if (opcode == kOpCallRowValues || opcode == kOpCallColumnReferences) {
        ok = RunCall(c, pc, mode);
      }
    }
    return ok;
  }
  c->depth = 0;
  for (UInt32 pc = 0; pc < count;) {
    const FormulaInstruction& ins = Code(c)[pc];
    switch (ins.opcode) {
      case kOpPopJumpIfFalse:
        if (mode == kRow && c->depth > 0) {
          Finger& top = Stack(c)[c->depth - 1];
          SInt16 value = 0;
          std::memcpy(&value, top.value, sizeof value);
          Release(top, Borrowed(c)[c->depth - 1]);
          --c->depth;
          if (value == 0) {
            pc += UInt32(ins.skip) + 1;
            continue;
          }
        }
        break;
      case kOpJump:
        if (mode == kRow) {
          pc += UInt32(ins.skip) + 1;
          continue;
        }
        break;
      case kOpColumn:
        if (!RunColumn(c, pc, mode)) return false;
        break;
      case kOpConstant: {
        Finger& f = Stack(c)[c->depth];
        std::memcpy(&f, &ins.constant, sizeof f);
        f.flavor = GetDefaultFlavor(f.type);
        if (IsTextType(f.type)) f.owns = 0;
        Borrowed(c)[c->depth] = 1;
        ++c->depth;
        break;
      }
      case kOpCallRowValues:
      case kOpCallColumnReferences:
        if (!RunCall(c, pc, mode)) {
          ClearStack(c);
          return false;
        }
        break;
      case kOpJumpIfMissing:
        if (mode == kRow && c->depth > 0 && IsMissing(&Stack(c)[c->depth - 1])) {
          pc += UInt32(ins.skip) + 1;
          continue;
        }
        break;
      default: break;
    }
    ++pc;
  }
  if (mode == kRow) StoreRowResult(c);
  ClearStack(c);
  return true;
}

Boolean PopSubscripts(FormulaEvalContext* c, UInt16 count, FormulaPosition* position) {
  FillPosition(c, position);
  SInt32 indexes[4] = {position->row, position->index[0], position->index[1], position->index[2]};
  bool present = true;
  for (UInt32 i = count; i-- > 0;) {
    if (c->depth == 0) {
      present = false;
      break;
    }
    Finger& top = Stack(c)[c->depth - 1];
    if (top.type == kObjectType) {
      ResolveColumnValue(c, &top);
      Borrowed(c)[c->depth - 1] = 0;
    }
    if (IsMissing(&top)) {
      present = false;
    } else if (i < 4) {
      Finger whole;
      ClearFinger(&whole);
      whole.type = kLongType;
      TransValue(&top, &whole);
      SInt32 value = 0;
      std::memcpy(&value, whole.value, sizeof value);
      if (IsMissing(&whole)) present = false;
      indexes[i] = value;
    }
    Release(top, Borrowed(c)[c->depth - 1]);
    --c->depth;
  }
  position->count = SInt16(std::max<SInt32>(position->count, std::min<SInt32>(count, 4)));
  position->row = indexes[0];
  position->index[0] = indexes[1];
  position->index[1] = indexes[2];
  position->index[2] = indexes[3];
  return present;
}

void ResolveColumnValue(FormulaEvalContext* c, Finger* value) {
  if (value->type != kObjectType) return;
  ObjectID variable = 0;
  UInt32 slot = 0;
  std::memcpy(&variable, value->value, 4);
  std::memcpy(&slot, value->value + 4, 4);
  if (c->indexCount == 1 && slot >= 1 && slot <= c->instructionCount && c->readers != nullptr) {
    const FormulaColumnReader& r = Readers(c)[slot - 1];
    if (r.reader != nullptr && r.variable == variable) {
      if (r.reader(r.context, c->index[0], value) != noErr) {
        ClearFinger(value);
        SetMissing(value);
      }
      return;
    }
  }
  ClearFinger(value);
  if (variable == 0 || !ReadElement(variable, c->indexCount, c->index, value)) {
    Release(*value, 0);
    ClearFinger(value);
    SetMissing(value);
  }
}

void DisposeFormulaCode(ExpressionRecord* record) {
  if (record->code != nullptr) {
    const UInt32 count = std::min<UInt32>(UInt32(std::max<SInt16>(record->instructionCount, 0)),
                                          UInt32(GetHandleSize(record->code) / Size(sizeof(FormulaInstruction))));
    FormulaInstruction* code = reinterpret_cast<FormulaInstruction*>(*record->code);
    for (UInt32 i = 0; i < count; ++i) {
      if (code[i].opcode == kOpConstant) DisposeFinger(&code[i].constant);
      if (code[i].args != nullptr) DisposeHandle(code[i].args);
    }
    DisposeHandle(record->code);
  }
  record->code = nullptr;
  record->instructionCount = 0;
}

Boolean StartEvaluation(Handle expressionRecord, ObjectID resultVariable, ObjectID rowSubset,
                        FormulaEvalContext* c) {
  std::memset(c, 0, sizeof *c);
  if (expressionRecord == nullptr || GetHandleSize(expressionRecord) < Size(sizeof(ExpressionRecord))) return false;
  const ExpressionRecord* record = reinterpret_cast<const ExpressionRecord*>(*expressionRecord);
  if (record->signature != kExpressionSignature || record->instructionCount < 0) return false;
  if (!OMValidObjectID(resultVariable) || !ItsAVariable(resultVariable)) return false;
  const UInt32 count = UInt32(record->instructionCount);
  if (count > 0 && (record->code == nullptr ||
                    GetHandleSize(record->code) < Size(count * sizeof(FormulaInstruction)))) {
    return false;
  }
  c->instructionCount = count;
  c->code = record->code;
  c->resultVariable = resultVariable;
  c->rowLimit = GetVariableRowCount(resultVariable);
  c->indexCount = 1;
  c->rangeIndex = 1;
  if (!(record->flags & kExpressionReadsWholeColumns) && rowSubset != 0) {
    c->subset = rowSubset;
    SInt32 n = 0;
    Handle ranges = nullptr;
    if (SelectionGetRanges(rowSubset, &n, &ranges) != kOMDone || ranges == nullptr ||
        GetHandleSize(ranges) < Size(std::max<SInt32>(n, 0)) * Size(sizeof(CellRange))) {
      n = 0;
    }
    if (n <= 0) return false;
    c->rangeCount = n;
    c->ranges = ranges;
    if (!SeekRange(c)) {
      /* Every range lies past the column: nothing to visit. */
      c->rangeIndex = n + 1;
      c->index[0] = c->rowLimit + 1;
    }
  } else {
    c->index[0] = 1;
  }
  BeginVariableBulkChange(resultVariable, rowSubset);
  if (!PrepVariableForAccess(resultVariable)) {
    EndVariableBulkChange(resultVariable);
    std::memset(c, 0, sizeof *c);
    return false;
  }
  const UInt32 slots = std::max<UInt32>(count, 1);
  c->stack = NewHandleClear(Size(slots * sizeof(Finger)));
  c->borrowed = NewHandleClear(Size(2 * slots));
  c->readers = NewHandleClear(Size(slots * sizeof(FormulaColumnReader)));
  c->scratch = NewHandleClear(Size(slots * kFormulaScratchBytes));
  if (c->stack == nullptr || c->borrowed == nullptr || c->readers == nullptr || c->scratch == nullptr ||
      !RunFormulaCode(kPrepare, c)) {
    EndEvaluation(c);
    return false;
  }
  MakeBlockPlan(c, reinterpret_cast<const ExpressionRecord*>(*expressionRecord)->flags);
  return true;
}

Boolean EvaluateNextRow(FormulaEvalContext* c) {
  if (c->stack == nullptr) return false;
  if (c->index[0] >= 1 && c->index[0] <= c->rowLimit) RunFormulaCode(kRow, c);
  const SInt32 last =
      c->rangeCount > 0 && c->rangeIndex <= c->rangeCount
          ? std::min(Ranges(c)[c->rangeIndex - 1].bottom, c->rowLimit)
          : (c->rangeCount > 0 ? 0 : c->rowLimit);
  if (c->index[0] < last) {
    ++c->index[0];
    return true;
  }
  if (c->rangeCount > 0 && c->rangeIndex <= c->rangeCount) {
    ++c->rangeIndex;
    if (SeekRange(c)) return true;
  }
  RunFormulaCode(kFinish, c);
  EndEvaluation(c);
  return false;
}

Boolean EvaluateRemainingRows(FormulaEvalContext* c) {
  if (c->stack == nullptr) return false;
  if (c->blocks == nullptr) {
    while (EvaluateNextRow(c)) {
    }
    return true;
  }
  for (;;) {
    const SInt32 last =
        c->rangeCount > 0 ? (c->rangeIndex <= c->rangeCount ? std::min(Ranges(c)[c->rangeIndex - 1].bottom, c->rowLimit) : 0)
                          : c->rowLimit;
    SInt32 row = c->index[0];
    /* A long run on several threads; the one-thread way takes over where
       it stopped. */
    if (Plan(c).threadWork != nullptr && row >= 1 && last - row + 1 >= Plan(c).threadMinimum &&
        last - row + 1 <= Plan(c).threadRows) {
      row += RunThreaded(c, row, last - row + 1);
    }
    while (row >= 1 && row <= last) {
      const SInt32 n = std::min<SInt32>(kBlockRows, last - row + 1);
      if (Plan(c).typedCalls == 0 || !RunTypedBlock(c, row, n)) RunBlock(c, row, n);
      row += n;
    }
    if (c->rangeCount > 0 && c->rangeIndex <= c->rangeCount) {
      ++c->rangeIndex;
      if (SeekRange(c)) continue;
    }
    break;
  }
  RunFormulaCode(kFinish, c);
  EndEvaluation(c);
  return true;
}

void EndEvaluation(FormulaEvalContext* c) {
  if (c->blocks != nullptr) {
    ReleaseHeldResults(c);
    if (Plan(c).threadWork != nullptr) DisposeHandle(Plan(c).threadWork);
    DisposeHandle(c->blocks);
    c->blocks = nullptr;
  }
  if (c->stack == nullptr && c->borrowed == nullptr && c->readers == nullptr && c->scratch == nullptr) return;
  if (c->stack != nullptr && c->borrowed != nullptr) ClearStack(c);
  /* Call sites that were prepared but not finished (a pass that failed)
     still get their 399, so no function keeps its state. */
  if (c->scratch != nullptr) {
    for (UInt32 pc = c->instructionCount; pc-- > 0;) {
      FormulaInstruction& ins = Code(c)[pc];
      if ((ins.opcode == kOpCallRowValues || ins.opcode == kOpCallColumnReferences) && ins.args != nullptr) {
        RunCall(c, pc, kFinish);
      }
    }
  }
  if (c->readers != nullptr) {
    for (UInt32 pc = 0; pc < c->instructionCount; ++pc) {
      FormulaColumnReader& r = Readers(c)[pc];
      if (r.variable != 0) UnprepVariableForAccess(r.variable);
      r.variable = 0;
    }
  }
  EndVariableBulkChange(c->resultVariable);
  UnprepVariableForAccess(c->resultVariable);
  for (Handle* h : {&c->stack, &c->borrowed, &c->readers, &c->scratch}) {
    if (*h != nullptr) DisposeHandle(*h);
    *h = nullptr;
  }
}

UInt32 TypedFormulaCalls(const FormulaEvalContext* c) {
  return c->blocks == nullptr ? 0 : reinterpret_cast<const BlockPlan*>(*c->blocks)->typedCalls;
}

Boolean EvaluateFormula(Handle expressionRecord, ObjectID rowSubset, ObjectID resultVariable) {
  FormulaEvalContext context;
  if (!StartEvaluation(expressionRecord, resultVariable, rowSubset, &context)) return false;
  return EvaluateRemainingRows(&context);
}

}  // extern "C"
