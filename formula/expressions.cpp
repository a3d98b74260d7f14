/*
** TExpression (class 32): the formula object's record and its lifecycle,
** the stored form, validation and the small queries of the protocol. The
** steps that run the compiler and the evaluator, the dependencies and the
** recalculation are in expressions_recalc.cpp.
**
** Invariants: an expression without text has no code (the compile step keeps
** it so); the code's constants belong to the instructions, so a copy copies
** them and a dispose disposes them; the result column is never kept here.
**
** Stored form (message 7), one 36-byte little-endian block, as documents
** and undo records rely on:
**   0 u32 version 0x00010001
**   4 u32 slot of the text in the container's string store (0: no text)
**   8 u32 the source variable as a stored id
**  12 u32 flags
**  16 20 bytes zero
** The code is not stored; it is compiled again after reading.
*/
#include <cstring>

#include "formula/expression_internal.h"
#include "formula/formula_compiler_internal.h"
#include "formula/formula_classes.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "om_protocols.h"
#include "string_store.h"
#include "user_functions.h"

namespace nbexpr {

ExpressionRecord* RecordOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(ExpressionRecord))
             ? nullptr
             : reinterpret_cast<ExpressionRecord*>(*h);
}

FormulaInstruction* CodeOf(const ExpressionRecord& r) {
  return r.code == nullptr || r.instructionCount <= 0 || *r.code == nullptr
             ? nullptr
             : reinterpret_cast<FormulaInstruction*>(*r.code);
}

}  // namespace nbexpr

namespace {

using nbexpr::CodeOf;
using nbexpr::RecordOf;

/* The flags the compiler and the dependency step set; nothing else is kept
   from a stored block. */
constexpr UInt8 kKnownFlags = kExpressionReadsWholeColumns | kExpressionDependsOnInclusion |
                              kExpressionReadsFormulaColumn | kExpressionUsesRowNumbers;
constexpr UInt32 kMaxTextLength = 32767;   /* a string store's longest string */
/* The first of the stored form's reserved bytes: 1 when the text was
   written by a reader of numbers in scientific notation (1e5 is 100000).
   A text without it meant 1 times e times 5 there, and keeps that meaning
   by a blank put before the e when it is read. */
constexpr size_t kExponentsMarkAt = 16;
constexpr UInt8 kScriptingFlags[4] = {0, 1, 0, 1};

bool IsWindowCode(SInt32 code) {
  return (code > kOMOpenDocument && code <= kWinBusy) || code == kWinLocationCheck ||
         (code >= kExprWindowAttach && code <= kExprWindowLastCode);
}

/* A copy of the text bytes, or nil for none; false without memory. */
bool CopyText(const void* bytes, UInt32 length, Handle* out) {
  *out = nullptr;
  if (length == 0) return true;
  Handle h = NewHandle(Size(length));
  if (h == nullptr) return false;
  std::memcpy(*h, bytes, length);
  *out = h;
  return true;
}

/* The code with every constant copied; argument handles and private state
   are made again at evaluation start, so the copy starts without them. */
OSErr CopyCode(const ExpressionRecord& r, Handle* out) {
  *out = nullptr;
  const FormulaInstruction* code = CodeOf(r);
  if (code == nullptr) return noErr;
  Handle h = NewHandleClear(Size(r.instructionCount) * Size(sizeof(FormulaInstruction)));
  if (h == nullptr) return memFullErr;
  code = CodeOf(r);
  auto* copy = reinterpret_cast<FormulaInstruction*>(*h);
  for (SInt16 i = 0; i < r.instructionCount; ++i) {
    copy[i] = code[i];
    copy[i].args = nullptr;
    copy[i].state = 0;
    ClearFinger(&copy[i].constant);
    if (code[i].opcode == kOpConstant) CopyFinger(&code[i].constant, &copy[i].constant);
  }
  *out = h;
  return noErr;
}

void DisposeRecordParts(Handle data) {
  ExpressionRecord* r = RecordOf(data);
  if (r == nullptr) return;
  DisposeFormulaCode(r);
  r = RecordOf(data);
  r->code = nullptr;
  r->instructionCount = 0;
  if (r->text != nullptr) DisposeHandle(r->text);
  r->text = nullptr;
  r->textLength = 0;
}

void InitRecord(ExpressionRecord* r) {
  *r = ExpressionRecord{};
  r->signature = kExpressionSignature;
}

OMStatus Create(OMMessage* m) {
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  if (m->code == kOMInitializeData && a.data == nullptr) return kOMNotHandled;
  if (a.data == nullptr) a.data = NiceNewHandleClear(Size(sizeof(ExpressionRecord)));
  if (a.data == nullptr) return memFullErr;
  if (RecordOf(a.data) == nullptr) return kOMNotHandled;
  InitRecord(RecordOf(a.data));
  return kOMDone;
}

OMStatus Clone(OMMessage* m) {
  OMCloneMessage& a = OMArgs<OMCloneMessage>(m);
  if (RecordOf(m->data) == nullptr) return kOMNotHandled;
  Handle copy = NiceNewHandleClear(Size(sizeof(ExpressionRecord)));
  if (copy == nullptr) return kOMNotHandled;
  ExpressionRecord made = *RecordOf(m->data);
  made.window = 0;
  made.text = nullptr;
  made.code = nullptr;
  bool ok = true;
  const ExpressionRecord source = *RecordOf(m->data);
  if (source.text != nullptr && source.textLength > 0) {
    HLock(source.text);
    ok = CopyText(*source.text, source.textLength, &made.text);
    HUnlock(source.text);
  }
  if (ok) ok = CopyCode(*RecordOf(m->data), &made.code) == noErr;
  if (!ok) {
    if (made.text != nullptr) DisposeHandle(made.text);
    DisposeHandle(copy);
    return kOMNotHandled;
  }
  if (made.code == nullptr) made.instructionCount = 0;
  *RecordOf(copy) = made;
  a.newData = copy;
  return kOMDone;
}

OMStatus Dispose(OMMessage* m) {
  ExpressionRecord* r = RecordOf(m->data);
  if (r != nullptr && r->window != 0 && OMObjectIsReallyHere(r->window)) {
    ObjectID window = r->window;
    r->window = 0;
    OMDisposeObject(&window);
  }
  DisposeRecordParts(m->data);
  if (m->data != nullptr) DisposeHandle(m->data);
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

OMStatus Flatten(OMMessage* m) {
  const FlattenMessage& a = OMArgs<FlattenMessage>(m);
  const ExpressionRecord r = *RecordOf(m->data);
  UInt32 slot = 0;
  if (r.text != nullptr && r.textLength > 0) {
    if (a.stringStore == nullptr) return nilHandleErr;
    if (r.textLength > kMaxTextLength || GetHandleSize(r.text) < Size(r.textLength)) return paramErr;
    HLock(r.text);
    slot = SSNewWString(a.stringStore, SInt32(r.textLength), *r.text);
    HUnlock(r.text);
    if (slot == 0) return memFullErr;
  }
  UInt32 source = 0;
  if (r.sourceVariable != 0 && OMValidObjectID(r.sourceVariable)) {
    OMStatus status = FlattenObjectId(a.stream, m->target, r.sourceVariable, &source);
    if (status != kOMDone) return status;
  }
  UInt8 b[kExpressionStoredSize] = {};
  nble::PutU32(b, kExpressionStoredVersion);
  nble::PutU32(b + 4, slot);
  nble::PutU32(b + 8, source);
  nble::PutU32(b + 12, r.flags);
  b[kExponentsMarkAt] = 1;
  return DataStreamWrite(a.stream, b, sizeof b);
}

/* The text of a stored slot, checked against the store: 807 for a slot the
   store does not hold or a negative length. */
OMStatus ReadStoredText(StringStore store, UInt32 slot, UInt32* length, Handle* text) {
  *length = 0;
  *text = nullptr;
  if (slot == 0) return kOMDone;
  if (store == nullptr || !SSValidIndex(store, slot)) return kOMWrongRecordVersion;
  Ptr p = SSGetWPtrToString(store, slot);
  if (p == nullptr) return kOMWrongRecordVersion;
  SInt16 n = 0;
  std::memcpy(&n, p, sizeof n);
  if (n < 0) return kOMWrongRecordVersion;
  Handle h = nullptr;
  if (n > 0) {
    h = NewHandle(Size(n));
    if (h == nullptr) return memFullErr;
    std::memcpy(*h, SSGetWPtrToString(store, slot) + sizeof n, size_t(n));
  }
  *length = UInt32(n);
  *text = h;
  return kOMDone;
}

OMStatus Unflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  UInt8 b[kExpressionStoredSize];
  OMStatus status = DataStreamRead(a.stream, b, sizeof b);
  if (status != kOMDone) return status;
  if (nble::GetU32(b) != kExpressionStoredVersion) return kOMWrongRecordVersion;
  UInt32 length = 0;
  Handle text = nullptr;
  status = ReadStoredText(a.stringStore, nble::GetU32(b + 4), &length, &text);
  if (status == kOMDone && b[kExponentsMarkAt] == 0) status = nbformula::SeparateStoredExponents(&text, &length, kMaxTextLength);
  if (status != kOMDone) {
    if (text != nullptr) DisposeHandle(text);
    return status;
  }
  Handle h = a.data != nullptr ? a.data : m->data;
  const bool given = h != nullptr;
  if (!given) h = NiceNewHandleClear(Size(sizeof(ExpressionRecord)));
  status = h == nullptr ? OMStatus(memFullErr) : RecordOf(h) == nullptr ? kOMNotHandled : kOMDone;
  if (status != kOMDone) {
    if (text != nullptr) DisposeHandle(text);
    if (h != nullptr && !given) DisposeHandle(h);
    return status;
  }
  if (given && RecordOf(h)->signature == kExpressionSignature) DisposeRecordParts(h);
  ExpressionRecord* r = RecordOf(h);
  InitRecord(r);
  UInt32 stored = nble::GetU32(b + 8);
  r->sourceVariable = stored == 0 ? 0 : UnflattenObjectId(a.stream, &stored);
  r->flags = UInt8(nble::GetU32(b + 12) & kKnownFlags);
  r->textLength = length;
  r->text = text;
  a.data = h;
  return kOMDone;
}

ClassID WindowClassOf(ObjectID expression) {
  ExpressionObjectMessage m{};
  m.header.code = kExprGetWindowClass;
  const ClassID own = OMGetObjectClass(expression);
  if (OMSendMessageToClass(&m.header, own) == kOMDone) return ClassID(m.object);
  return kTExpressionWindowClass;
}

bool Valid(OMMessage* m) {
  const ExpressionRecord* r = RecordOf(m->data);
  if (r == nullptr || r->signature != kExpressionSignature) return false;
  const bool textAgrees = r->textLength == 0
                              ? r->text == nullptr
                              : r->text != nullptr && GetHandleSize(r->text) == Size(r->textLength);
  const bool codeAgrees =
      r->instructionCount == 0
          ? r->code == nullptr
          : r->instructionCount > 0 && r->code != nullptr &&
                GetHandleSize(r->code) == Size(r->instructionCount) * Size(sizeof(FormulaInstruction));
  if (!textAgrees || !codeAgrees) return false;
  const ObjectID window = r->window;
  return window == 0 || OMIsMemberOf(window, WindowClassOf(m->target));
}

OMStatus SetText(OMMessage* m) {
  const ExpressionTextMessage& a = OMArgs<ExpressionTextMessage>(m);
  UInt32 length = a.text == nullptr ? 0 : a.length;
  if (a.text != nullptr && (*a.text == nullptr || GetHandleSize(a.text) < Size(length))) return paramErr;
  if (length > kMaxTextLength) return paramErr;
  Handle copy = nullptr;
  if (length > 0) {
    HLock(a.text);
    const bool ok = CopyText(*a.text, length, &copy);
    HUnlock(a.text);
    if (!ok) return memFullErr;
  }
  ExpressionRecord* r = RecordOf(m->data);
  if (r->text != nullptr) DisposeHandle(r->text);
  r->text = copy;
  r->textLength = length;
  return kOMDone;
}

OMStatus GetText(OMMessage* m) {
  ExpressionTextMessage& a = OMArgs<ExpressionTextMessage>(m);
  const ExpressionRecord r = *RecordOf(m->data);
  a.length = 0;
  a.text = nullptr;
  if (r.text == nullptr || r.textLength == 0) return kOMDone;
  HLock(r.text);
  const bool ok = CopyText(*r.text, r.textLength, &a.text);
  HUnlock(r.text);
  if (!ok) return memFullErr;
  a.length = r.textLength;
  return kOMDone;
}

/* The function set of the user functions' class, for formulas of no kind. */
OMStatus FunctionSet(OMMessage* m) {
  ClassFunctionSetMessage ask{};
  ask.header.code = kGetClassFunctionSetMessage;
  OMStatus status = OMSendMessageToClass(&ask.header, kTUserFunctionClass);
  OMArgs<ExpressionObjectMessage>(m).object = status == kOMDone ? ask.set : 0;
  return status;
}

/* When the formula reads the inclusion state, its dependent follows the
   data set's new inclusion variable. */
OMStatus MoveInclusion(OMMessage* m) {
  const ExpressionInclusionMessage a = OMArgs<ExpressionInclusionMessage>(m);
  if ((RecordOf(m->data)->flags & kExpressionDependsOnInclusion) == 0 || a.dependent == 0) return kOMDone;
  if (a.oldInclusion != 0) (void)OMRemoveDependency(a.oldInclusion, a.dependent);
  return a.newInclusion != 0 ? OMMakeDependent(a.newInclusion, a.dependent) : kOMDone;
}

OMStatus Name(OMMessage* m) {
  unsigned char* buffer = OMArgs<ExpressionDescribeMessage>(m).buffer;
  if (buffer == nullptr) return paramErr;
  return OMGetNameLength(m->target, buffer);
}

OMStatus Scripting(OMMessage* m) {
  ExpressionScriptingMessage& a = OMArgs<ExpressionScriptingMessage>(m);
  std::memcpy(a.flags, kScriptingFlags, sizeof a.flags);
  a.classID = OMGetObjectClass(m->target);
  return kOMDone;
}

UInt8 Flag(bool b) { return b ? 1 : 0; }

OMStatus WithRecord(OMMessage* m) {
  ExpressionRecord* r = RecordOf(m->data);
  switch (m->code) {
    case kOMClone: return Clone(m);
    case kOMDispose: return Dispose(m);
    case kOMFlatten: return Flatten(m);
    case kOMResolveStoredIds:
      if (r->sourceVariable != 0) r->sourceVariable = SimpleResolution(r->sourceVariable);
      return kOMDone;
    case kExprSetText: return SetText(m);
    case kExprGetText: return GetText(m);
    case kExprCompile: return nbexpr::Compile(m);
    case kExprEvaluate: {
      const ExpressionEvaluateMessage a = OMArgs<ExpressionEvaluateMessage>(m);
      return EvaluateFormula(m->data, a.subset, a.variable) ? kOMDone : kOMNotHandled;
    }
    case kExprOpenWindow: return nbexpr::OpenWindow(m);
    case kExprSetSourceVariable: r->sourceVariable = OMArgs<ExpressionObjectMessage>(m).object; return kOMDone;
    case kExprGetSourceVariable: OMArgs<ExpressionObjectMessage>(m).object = r->sourceVariable; return kOMDone;
    case kExprReadRecodeTable: {
      ExpressionRecodeTableMessage& a = OMArgs<ExpressionRecodeTableMessage>(m);
      a.count = 0;
      a.bounds = nullptr;
      a.levels = nullptr;
      return kOMDone;
    }
    case kExprRecalculate: return nbexpr::Recalculate(m);
    case kExprForgetWindow: r->window = 0; return kOMDone;
    case kExprHasCode: OMArgs<ExpressionFlagMessage>(m).value = Flag(CodeOf(*r) != nullptr); return kOMDone;
    case kExprMoveInclusion: return MoveInclusion(m);
    case kExprUsesInclusion:
      OMArgs<ExpressionFlagMessage>(m).value = Flag((r->flags & kExpressionDependsOnInclusion) != 0);
      return kOMDone;
    case kExprDependencies: return nbexpr::Dependencies(m);
    case kExprDescribe: return Name(m);
    case kExprReadsFormulaColumn:
      OMArgs<ExpressionWordMessage>(m).word = (r->flags & kExpressionReadsFormulaColumn) != 0 ? 1 : 0;
      return kOMDone;
    default: return OMInheritMessage(m);
  }
}

}  // namespace

extern "C" {

OMStatus TExpression(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case kOMChangeNotice:
    case kOMScriptMatch: return kOMDone;
    case kOMGetName:
    case kOMSetName:
    case kExprReservedAfterCompile:
    case kExprReservedAfterEvaluate:
    case kOMScriptFurtherQuery:
    case kOMScriptFinalQuery:
    case kOMOpenDocument: return kOMNotHandled;
    case kOMCreate:
    case kOMInitializeData: return Create(m);
    case kOMUnflatten: return Unflatten(m);
    case kOMValidate: OMArgs<OMValidateMessage>(m).valid = Flag(Valid(m)); return kOMDone;
    case kExprGetFunctionSet: return FunctionSet(m);
    case kOMScriptDescribe: return Scripting(m);
    default: break;
  }
  if (IsWindowCode(m->code)) {
    const ExpressionRecord* r = RecordOf(m->data);
    if (r == nullptr || r->window == 0 || !OMObjectIsReallyHere(r->window)) return OMInheritMessage(m);
    return OMForwardMessage(m, r->window);
  }
  if (RecordOf(m->data) == nullptr) return OMInheritMessage(m);
  return WithRecord(m);
}

}  // extern "C"
