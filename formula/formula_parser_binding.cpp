/*
** Name binding and the compile entry point. Every word of a formula is
** resolved by asking, in turn, the owner (the data set: column names), the
** keyword category (the row-set keywords), the function set (the words of
** the functions' patterns) and the value class (numbers and other typed
** values); the first that knows the word decides what the node becomes.
*/
#include <cstring>

#include "formula/formula_compiler_internal.h"
#include "data_column.h"
#include "expressions.h"
#include "formula_tokenizer.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "stored_finger.h"
#include "user_functions.h"
#include "variables.h"

namespace {

using nbformula::NodeAt;
using nbformula::PoolString;
using nbformula::SetFormulaError;

// A resolver's answer. A temporary object exists only for this reply, so whoever takes the answer
// must pass it to DisposeTemporary once the object has been read or rejected.
struct Resolved {
  ObjectID object;
  UInt32 kind;
  UInt8 temporary;
};

/* Message 13, exact. The reply layout is the object manager's path
   resolution record, which every resolver (data set, function set, value
   class) answers. */
Resolved Resolve(ObjectID target, ClassID toClass, const unsigned char* name) {
  OMObjectPathMessage m{};
  m.header.target = target;
  m.header.code = kOMResolvePath;
  // The name travels as a count and a pointer past the length byte, so it needs no terminator. A
  // class number other than 0 sends the question to that class instead of an object.
  m.remaining = name[0];
  m.path = name + 1;
  m.resolve = 1;
  m.frame = nullptr;
  OMStatus status = toClass != 0 ? OMSendMessageToClass(&m.header, toClass) : OMSendMessage(&m.header);
  if (status != kOMDone) return Resolved{0, kNameNotFound, 0};
  return Resolved{m.found, m.referenceKind, m.reserved};
}

// Releases only objects marked temporary but clears the object field in any case, so that BindNode
// can go on to the next resolver by testing found.object alone.
void DisposeTemporary(Resolved& r) {
  if (r.temporary && r.object != 0 && OMValidObjectID(r.object)) OMDisposeObject(&r.object);
  r.object = 0;
}

// Tells the function set that this word occurs in the formula; BindFormulaNames clears these marks
// before it binds the first name.
bool MarkWord(ObjectID set, const unsigned char* name) {
  MarkWordMessage m{};
  m.header.target = set;
  m.header.code = kMarkWordMessage;
  m.name = name;
  return OMSendMessage(&m.header) == kOMDone;
}

bool SameString(const unsigned char* a, const unsigned char* b) {
  return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

/* A text constant whose value is a pointer block holding the text. */
bool TextConstant(FormulaParseContext* c, const unsigned char* text, UInt32* number) {
  Ptr copy = NewPtr(Size(text[0]) + 1);
  if (copy == nullptr) return false;
  std::memcpy(copy, text, size_t(text[0]) + 1);
  Finger f;
  PointFingerAtString(&f, reinterpret_cast<StringPtr>(copy));
  f.flavor = GetDefaultFlavor(kTextType);
  // From here the Finger owns the copy, so on failure DisposeFinger releases it; on success
  // ownership moves to the context with the constant.
  f.owns = 1;
  *number = AddConstant(c, &f);
  if (*number == 0) {
    DisposeFinger(&f);
    return false;
  }
  return true;
}

/* A row-set keyword ("AllRows") is a level of the program's keyword
   category, bound as that category's enumerated value with the level's
   number, which the column functions read as their row set. The keywords
   are asked before the function set so that a keyword is never a word of a
   function; case is ignored as in the function set's word list. */
bool KeywordConstant(const unsigned char* name, Finger* f) {
  const ObjectID category = ExpressionCategory();
  if (category == 0 || name[0] == 0) return false;
  for (SInt16 level = 1; level <= kExpressionKeywordCount; ++level) {
    Str255 text;
    text[0] = 0;
    GetCategoryValueText(category, level, text);
    // Levels without a text are skipped. Case is ignored, but accents count.
    if (text[0] == 0 || !EqualString(name, text, false, true)) continue;
    constexpr size_t kLevelByte = 1; /* where an enumerated value keeps its level */
    ClearFinger(f);
    f->type = kEnumType;
    f->owner = category;
    f->flavor = GetDefaultFlavor(kEnumType);
    f->value[kLevelByte] = UInt8(level);
    return true;
  }
  return false;
}

/* The node becomes constant `number` of the context; 0 means the constant
   could not be added. */
bool ConstantNode(FormulaParseContext* c, UInt32 n, UInt32 number, FormulaCompileRequest* request) {
  // The meaning of value depends on the kind: for a group it is the first child's number, for a
  // constant the number from AddConstant, so the two fields are changed together.
  FormulaParseNode* node = NodeAt(c, n);
  if (number == 0) {
    SetFormulaError(request, kFormulaNoMemory, node->textStart, node->textEnd);
    return false;
  }
  node->kind = kNodeConstant;
  node->value = number;
  return true;
}

// Turns one node into a variable, a constant or a function word, or sets an error and returns
// false. The order of the questions is the rule of precedence: a column named like a keyword, the
// separator or a function's word hides it.
bool BindNode(FormulaParseContext* c, UInt32 n, FormulaCompileRequest* request, const unsigned char* separator) {
  unsigned char name[256];
  const unsigned char* pooled = PoolString(c, NodeAt(c, n)->text);
  // The name is copied because the lookups and allocations below may move the pool.
  std::memcpy(name, pooled, size_t(pooled[0]) + 1);
  const UInt32 start = NodeAt(c, n)->textStart;
  const UInt32 end = NodeAt(c, n)->textEnd;
  const bool quoted = NodeAt(c, n)->flag == 1;

  Resolved found{0, kNameNotFound, 0};
  bool isSeparator = false;
  // A quoted text is looked up as a name only when NeedsQuotes says it could not be written
  // without quotes; otherwise it goes straight to the text constant at the end.
  const bool lookUp = !quoted || NeedsQuotes(name[0], name + 1);
  if (lookUp) {
    if (request->owner != 0) {
      found = Resolve(request->owner, 0, name);
      // Several matches end the binding at once; asking the next resolver would hide the
      // ambiguity.
      if (found.kind == kNameSeveral) {
        DisposeTemporary(found);
        SetFormulaError(request, kFormulaAmbiguousName, start, end);
        return false;
      }
      if (found.kind != kNameFound) DisposeTemporary(found);
    }
    Finger keyword;
    // A quoted word is never taken as a keyword.
    if (found.object == 0 && !quoted && KeywordConstant(name, &keyword)) {
      return ConstantNode(c, n, AddConstant(c, &keyword), request);
    }
    if (found.object == 0) {
      if (separator[0] != 0 && SameString(name, separator)) {
        isSeparator = true;
      } else {
        if (request->functionSet != 0) {
          found = Resolve(request->functionSet, 0, name);
          // For the function set the object alone decides, whatever kind it reports; the owner and
          // the value class must answer kNameFound.
          if (found.object == 0) found.kind = kNameNotFound;
        }
        if (found.object == 0) {
          found = Resolve(0, kTFingerClass, name);
          if (found.kind == kNameSeveral) {
            DisposeTemporary(found);
            SetFormulaError(request, kFormulaAmbiguousName, start, end);
            return false;
          }
          if (found.kind != kNameFound) DisposeTemporary(found);
        }
      }
    }
  }

  if (found.object != 0) {
    // A variable is bound by its object ID, not by its present value, so the object is kept.
    if (ItsAVariable(found.object)) {
      FormulaParseNode* node = NodeAt(c, n);
      node->kind = kNodeVariable;
      node->value = found.object;
      node->function = 0;
      return true;
    }
    if (IsFingerObject(found.object)) {
      Finger f;
      ClearFinger(&f);
      const bool read = GetFingerObjectValue(found.object, &f) == kOMDone;
      // The value has been read into f, so a temporary object can go before the constant is added.
      DisposeTemporary(found);
      UInt32 number = read ? AddConstant(c, &f) : 0;
      if (number == 0) {
        // AddConstant did not take the value, so it is released here. If the read itself failed,
        // there is nothing to release and the name is reported as unknown.
        if (read) DisposeFinger(&f);
        SetFormulaError(request, read ? kFormulaNoMemory : kFormulaUnknownName, start, end);
        return false;
      }
      FormulaParseNode* node = NodeAt(c, n);
      node->kind = kNodeConstant;
      node->value = number;
      return true;
    }
    if (OMIsMemberOf(found.object, kTUserFunctionClass)) {
      if (!MarkWord(request->functionSet, name)) {
        SetFormulaError(request, kFormulaUnknownName, start, end);
        return false;
      }
      FormulaParseNode* node = NodeAt(c, n);
      node->kind = kNodeFunctionWord;
      node->function = found.object;
      // Flag 0 with a function marks a word of a pattern; the separator, bound further down, has
      // function 0 and flag 1. Setting it also wipes the quoted mark the parser may have left.
      node->flag = 0;
      return true;
    }
    DisposeTemporary(found);
    SetFormulaError(request, kFormulaUnknownName, start, end);
    return false;
  }
  if (isSeparator) {
    FormulaParseNode* node = NodeAt(c, n);
    node->kind = kNodeFunctionWord;
    node->function = 0;
    node->flag = 1;
    return true;
  }
  // A quoted text that no resolver knew is not an error but a text constant.
  if (quoted) {
    UInt32 number = 0;
    return ConstantNode(c, n, TextConstant(c, name, &number) ? number : 0, request);
  }
  SetFormulaError(request, kFormulaUnknownName, start, end);
  return false;
}

// Walks the tree depth first and stops at the first failure, leaving the nodes after it unbound.
// BindNode changes a node's kind and value but not its links, so the walk can go on from the same
// node.
bool BindChildren(FormulaParseContext* c, UInt32 group, FormulaCompileRequest* request,
                  const unsigned char* separator) {
  for (UInt32 k = NodeAt(c, group)->value; k != 0; k = NodeAt(c, k)->next) {
    const SInt16 kind = NodeAt(c, k)->kind;
    if (kind == kNodeGroup) {
      if (!BindChildren(c, k, request, separator)) return false;
    } else if (!nbformula::IsWhiteKind(kind)) {
      if (!BindNode(c, k, request, separator)) return false;
    }
  }
  return true;
}

void DisposeCode(Handle* code, UInt32 count) {
  if (*code == nullptr) return;
  // DisposeFormulaCode takes a whole record, so the code and its instruction count are lent to an
  // otherwise empty one.
  ExpressionRecord scratch{};
  scratch.code = *code;
  scratch.instructionCount = SInt16(count);
  DisposeFormulaCode(&scratch);
  *code = nullptr;
}

// Runs parse, binding, operator matching, call check and code output in that order, each step only
// if those before it succeeded. The record is replaced only at the very end, so a failed
// compilation leaves its old code usable.
Boolean CompileExpression(FormulaCompileRequest* request) {
  request->errorCode = kFormulaNoError;
  request->errorStart = 0;
  request->errorEnd = 0;
  ExpressionRecord* record = request->expression;
  FormulaParseContext context;
  InitParseContext(&context);
  bool ok = true;
  if (record == nullptr) {
    SetFormulaError(request, kFormulaNoText, kFormulaWholeTextStart, kFormulaWholeTextEnd);
    return false;
  }
  if (record->text != nullptr && record->textLength > 0 &&
      Size(record->textLength) <= GetHandleSize(record->text)) {
    UInt32 start = 0, end = 0;
    // The tokens point into the text while the parser allocates, so the handle must stay put until
    // the parse is over.
    HLock(record->text);
    OSErr status = nbformula::ParseFormulaTextReporting(
        record->textLength, reinterpret_cast<const unsigned char*>(*record->text), request->functionSet,
        &context, &start, &end);
    HUnlock(record->text);
    if (status != noErr) {
      SetFormulaError(request, status == kFormulaTooManyBrackets ? kFormulaTooManyBrackets : kFormulaNoMemory,
                      start, end);
      ok = false;
    }
  }
  // A successful parse leaves at least the root, so no nodes means the text was absent, empty or
  // longer than its handle.
  if (ok && context.nodeCount == 0) {
    SetFormulaError(request, kFormulaNoText, kFormulaWholeTextStart, kFormulaWholeTextEnd);
    ok = false;
  }
  if (ok) ok = BindFormulaNames(&context, request);
  if (ok) {
    MatchOperators(&context, request);
    ok = CheckCalls(&context, request);
  }
  if (ok) {
    ExpressionRecord fresh = *record;
    // The copy must not share the old code, or cleaning up after a failed output would dispose of
    // code the record still uses.
    fresh.code = nullptr;
    fresh.instructionCount = 0;
    if (EmitFormulaCode(&context, &fresh)) {
      DisposeCode(&record->code, UInt32(record->instructionCount));
      *record = fresh;
    } else {
      DisposeCode(&fresh.code, UInt32(fresh.instructionCount));
      SetFormulaError(request, kFormulaNoMemory, kFormulaWholeTextStart, kFormulaWholeTextEnd);
      ok = false;
    }
  }
  // Reached on success and failure alike; the early return above leaves before the context holds
  // anything.
  DisposeParseContext(&context);
  return ok;
}

}  // namespace

extern "C" {

Boolean BindFormulaNames(FormulaParseContext* context, FormulaCompileRequest* request) {
  if (NodeAt(context, context->root) == nullptr) return true;
  unsigned char separator[256] = {0}, placeholder[256] = {0}, continuation[256] = {0};
  if (request->functionSet != 0) {
    // Marks left from an earlier formula would otherwise count as words of this one.
    OMSendSimpleMsg(request->functionSet, kClearWordMarksMessage);
    SeparatorsMessage m{};
    m.header.target = request->functionSet;
    m.header.code = kGetSeparatorsMessage;
    m.listSeparator = separator;
    m.placeholder = placeholder;
    m.continuation = continuation;
    // Only the list separator is used for binding; the other two buffers are there because the
    // message has fields for them.
    if (OMSendMessage(&m.header) != kOMDone) separator[0] = 0;
  }
  return BindChildren(context, context->root, request, separator);
}

Boolean CompileFormula(FormulaCompileRequest* request) {
  if (request->expressionMode == kCompileExpressionMode) return CompileExpression(request);
  // With append set, the nodes and strings of earlier texts stay and this one gets its own root.
  // Without it the context is started empty and nothing it held is released.
  if (!request->append) InitParseContext(&request->context);
  request->errorStart = 0;
  request->errorEnd = 0;
  UInt32 start = 0, end = 0;
  request->errorCode = nbformula::ParseFormulaTextReporting(request->textLength, request->text,
                                                            request->functionSet, &request->context, &start,
                                                            &end);
  if (request->errorCode != noErr) {
    request->errorStart = start;
    request->errorEnd = end;
  } else if (request->owner != 0) {
    BindFormulaNames(&request->context, request);
  }
  return true;
}

}  // extern "C"
