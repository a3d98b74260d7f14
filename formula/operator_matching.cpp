/*
** Operator matching, call checks and code emission. The language has no
** grammar here: the function set hands out its operators by descending
** precedence, and each operator's parsed spelling is matched against the
** children of every group; the best match of a level becomes a call group.
** Each call is then checked by its own function, which may fold it into a
** constant, and the tree is written out as instructions.
*/
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "formula/expression_internal.h"
#include "formula/formula_compiler_internal.h"
#include "foundation/finger_values.h"
#include "foundation/pascal_strings.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/intl/compare.h"
#include "platform/intl/script.h"
#include "platform/memory/memory.h"
#include "user_functions.h"

namespace {

using nbformula::IsOperandKind;
using nbformula::IsWhiteKind;
using nbformula::NodeAt;
using nbformula::PoolString;
using nbformula::SetFormulaError;

/* 395 with the protocol's presets; the presets stand when it fails. */
void Attributes(ObjectID function, UInt32* flags, UInt32* groups) {
  UserFunctionMessage m{};
  m.header.target = function;
  m.header.code = kUserFunctionAttributes;
  m.flags = 0;
  m.precedence = kDefaultPrecedence;
  m.groups = kGroupPreset;
  m.extra = 0;
  if (OMSendMessage(&m.header) != kOMDone) {
    m.flags = 0;
    m.groups = kGroupPreset;
  }
  *flags = m.flags;
  *groups = m.groups;
}

void TellClass(SInt32 code) {
  OMMessage m{};
  m.code = code;
  OMSendMessageToClass(&m, kTUserFunctionClass);
}

/* The next node that is not white, from n on. */
UInt32 SkipWhite(FormulaParseContext* c, UInt32 n) {
  while (n != 0 && IsWhiteKind(NodeAt(c, n)->kind)) n = NodeAt(c, n)->next;
  return n;
}

UInt32 NextNode(FormulaParseContext* c, UInt32 n) { return SkipWhite(c, NodeAt(c, n)->next); }

bool IsSeparator(const FormulaParseNode* n) { return n->kind == kNodeFunctionWord && n->flag == 1; }

/* Element texts compare ignoring case, diacritics significant. */
bool PatternElementMatches(FormulaParseContext* formula, UInt32 node, FormulaParseContext* pattern, UInt32 element) {
  const FormulaParseNode* e = NodeAt(pattern, element);
  const FormulaParseNode* n = NodeAt(formula, node);
  if (e == nullptr || n == nullptr) return false;
  if (e->kind == kNodeGroup || (e->kind >= kNodePlaceholder && e->kind <= kNodeRepeatedPlaceholder)) {
    return IsOperandKind(n->kind);
  }
  if (n->kind == kNodeGroup) return false;
  unsigned char a[256], b[256];
  const unsigned char* s = PoolString(formula, n->text);
  std::memcpy(a, s, size_t(s[0]) + 1);
  s = PoolString(pattern, e->text);
  std::memcpy(b, s, size_t(s[0]) + 1);
  return EqualString(a, b, false, true);
}

struct Walk {
  FormulaParseContext* formula;
  FormulaParseContext* pattern;
  UInt32 node;      /* the next formula node */
  UInt32 length;    /* nodes covered */
};

/* Operand, then separator and operand, until the element after the repeat;
   the node that ends the repeat is consumed too. */
bool MatchRepeated(Walk& w, UInt32 after) {
  if (after == 0) return false;
  for (;;) {
    if (w.node == 0 || !IsOperandKind(NodeAt(w.formula, w.node)->kind)) return false;
    ++w.length;
    w.node = NextNode(w.formula, w.node);
    if (w.node == 0) return false;
    if (PatternElementMatches(w.formula, w.node, w.pattern, after)) {
      ++w.length;
      w.node = NextNode(w.formula, w.node);
      return true;
    }
    if (!IsSeparator(NodeAt(w.formula, w.node))) return false;
    ++w.length;
    w.node = NextNode(w.formula, w.node);
  }
}

/* The number of nodes a match from start covers; 0 when it fails. */
UInt32 MatchPatternAt(FormulaParseContext* formula, UInt32 start, FormulaParseContext* pattern, UInt32 first) {
  Walk w{formula, pattern, start, 0};
  UInt32 p = SkipWhite(pattern, first);
  while (p != 0) {
    const SInt16 kind = NodeAt(pattern, p)->kind;
    if (kind == tokenAlpha || kind == tokenLiteral) {
      if (w.node == 0 || !PatternElementMatches(formula, w.node, pattern, p)) return 0;
      ++w.length;
      w.node = NextNode(formula, w.node);
      p = NextNode(pattern, p);
    } else if (kind < kNodeConstant) {
      p = NextNode(pattern, p);
    } else if (kind <= kNodePlaceholder) {
      if (w.node == 0 || !IsOperandKind(NodeAt(formula, w.node)->kind)) return 0;
      ++w.length;
      w.node = NextNode(formula, w.node);
      p = NextNode(pattern, p);
    } else if (kind == kNodeContinuation) {
      const UInt32 after = NextNode(pattern, p);
      if (w.node != 0 && after != 0 && PatternElementMatches(formula, w.node, pattern, after)) {
        ++w.length;
        w.node = NextNode(formula, w.node);
      } else if (!MatchRepeated(w, after)) {
        return 0;
      }
      p = after != 0 ? NextNode(pattern, after) : 0;
    } else if (kind == kNodeRepeatedPlaceholder) {
      const UInt32 after = NextNode(pattern, p);
      if (!MatchRepeated(w, after)) return 0;
      p = NextNode(pattern, after);
    } else {
      return 0;
    }
  }
  return w.length;
}

struct Match {
  ObjectID function;
  UInt32 start;     /* node */
  UInt32 position;  /* the start's place among the group's children (its ordinal) */
  UInt32 length;
};

/* Makes the match's span one call group; `span` receives the span's nodes
   (function words and white ones included), in order. */
bool ApplyMatch(FormulaParseContext* c, UInt32 group, const Match& m, std::vector<UInt32>* span, UInt32* made) {
  UInt32 last = m.start;
  for (UInt32 i = 1; i < m.length; ++i) last = NextNode(c, last);
  span->clear();
  for (UInt32 k = m.start; k != 0; k = NodeAt(c, k)->next) {
    span->push_back(k);
    if (k == last) break;
  }
  *made = MakeGroup(c, group, m.start, last, m.function);
  return *made != 0;
}

bool PatternOf(ObjectID function, UInt32* root, FormulaParseContext** pattern) {
  FunctionPatternMessage m{};
  m.header.target = function;
  m.header.code = kFunctionPatternMessage;
  if (OMSendMessage(&m.header) != kOMDone || m.context == nullptr) return false;
  *root = m.root;
  *pattern = m.context;
  return true;
}

/* How many formula nodes a match attempt looks at from its start (the
   elements MatchPatternAt consumes one node with); false when a repeat
   lets it look arbitrarily far. */
bool PatternReach(FormulaParseContext* pattern, UInt32 patternRoot, UInt32* reach) {
  *reach = 0;
  const FormulaParseNode* root = NodeAt(pattern, patternRoot);
  if (root == nullptr) return true;
  for (UInt32 p = SkipWhite(pattern, root->value); p != 0; p = NextNode(pattern, p)) {
    const SInt16 kind = NodeAt(pattern, p)->kind;
    if (kind == tokenAlpha || kind == tokenLiteral || (kind >= kNodeConstant && kind <= kNodePlaceholder)) {
      ++*reach;
    } else if (kind == kNodeContinuation || kind == kNodeRepeatedPlaceholder) {
      return false;
    } else if (kind >= kNodeConstant) {
      return true;   /* the attempt fails here */
    }
  }
  return true;
}

/*
** One group's reduction keeps, for every operator it has matched, the starts
** that could still match: everything else is known to fail. A start's
** attempt reads only the `reach` nodes from it and the node before it (the
** unary test), so a match applied over a span changes only the attempts
** that start up to `reach` nodes before the new group and just after it;
** those go back into each operator's unknown starts. The walk therefore
** looks at every start a bounded number of times, instead of rescanning the
** group after every match, and finds the same leftmost (or rightmost)
** match as a full scan would.
**
** Starts are numbered by their place in the group at entry (ordinals); the
** group made over a span takes its first node's ordinal, so ordinals keep
** the children's order. The ends of every unknown range are live children.
*/
struct OperatorScan {
  FormulaParseContext* pattern = nullptr;
  UInt32 root = 0;
  bool right = false;
  bool unary = false;
  bool bounded = true;
  UInt32 reach = 0;
  std::map<UInt32, UInt32> unknown;   /* first ordinal -> last ordinal */
};

struct GroupScan {
  FormulaParseContext* c = nullptr;
  UInt32 group = 0;
  std::vector<UInt32> nodeOf;      /* ordinal -> node, 0 once gone */
  std::vector<UInt32> ordinalOf;   /* node -> ordinal */
  std::unordered_map<ObjectID, OperatorScan> operators;

  UInt32 Ordinal(UInt32 node) const { return node < ordinalOf.size() ? ordinalOf[node] : 0; }
  void SetOrdinal(UInt32 node, UInt32 ordinal) {
    if (node >= ordinalOf.size()) ordinalOf.resize(size_t(node) + 1, 0);
    ordinalOf[node] = ordinal;
  }
  UInt32 FirstChild() const { return NodeAt(c, group)->value; }
  UInt32 LastChild() const {
    UInt32 k = FirstChild();
    while (k != 0 && NodeAt(c, k)->next != 0) k = NodeAt(c, k)->next;
    return k;
  }
};

void AddUnknown(std::map<UInt32, UInt32>& unknown, UInt32 first, UInt32 last) {
  auto it = unknown.upper_bound(first);
  if (it != unknown.begin()) {
    auto before = std::prev(it);
    if (before->second + 1 >= first) {
      first = before->first;
      last = std::max(last, before->second);
      it = unknown.erase(before);
    }
  }
  while (it != unknown.end() && it->first <= last + 1) {
    last = std::max(last, it->second);
    it = unknown.erase(it);
  }
  unknown.emplace(first, last);
}

void BeginScan(GroupScan& g) {
  UInt32 ordinal = 0;
  for (UInt32 k = g.FirstChild(); k != 0; k = NodeAt(g.c, k)->next) {
    g.SetOrdinal(k, ordinal++);
    g.nodeOf.push_back(k);
  }
}

OperatorScan* ScanFor(GroupScan& g, ObjectID function, UInt32 flags, UInt16 precedence) {
  auto found = g.operators.find(function);
  if (found != g.operators.end()) return found->second.pattern != nullptr ? &found->second : nullptr;
  OperatorScan& op = g.operators[function];
  if (!PatternOf(function, &op.root, &op.pattern)) {
    op.pattern = nullptr;
    return nullptr;
  }
  op.right = (flags & kFunctionRightAssociative) != 0;
  op.unary = precedence == kUnaryPrecedence;
  op.bounded = PatternReach(op.pattern, op.root, &op.reach);
  const UInt32 first = g.FirstChild();
  if (first != 0) AddUnknown(op.unknown, g.Ordinal(first), g.Ordinal(g.LastChild()));
  return &op;
}

bool MatchesAt(GroupScan& g, const OperatorScan& op, UInt32 k, UInt32* length) {
  FormulaParseContext* c = g.c;
  if (IsWhiteKind(NodeAt(c, k)->kind)) return false;
  if (op.unary) {
    /* A unary operator starts the group or follows a function word. */
    const UInt32 previous = NodeAt(c, k)->previous;
    if (previous != 0 && NodeAt(c, previous)->kind != kNodeFunctionWord) return false;
  }
  const FormulaParseNode* root = NodeAt(op.pattern, op.root);
  if (root == nullptr) return false;
  *length = MatchPatternAt(c, k, op.pattern, root->value);
  return *length > 0;
}

/* The first start (the last, right-associative) where the pattern matches;
   the starts passed over leave the unknown ones. */
bool MatchPattern(GroupScan& g, OperatorScan& op, Match* match) {
  FormulaParseContext* c = g.c;
  while (!op.unknown.empty()) {
    auto range = op.right ? std::prev(op.unknown.end()) : op.unknown.begin();
    const UInt32 first = range->first, last = range->second;
    UInt32 k = g.nodeOf[op.right ? last : first];
    while (k != 0) {
      const UInt32 ordinal = g.Ordinal(k);
      if (op.right ? ordinal < first : ordinal > last) break;
      UInt32 length = 0;
      if (MatchesAt(g, op, k, &length)) {
        match->start = k;
        match->position = ordinal;
        match->length = length;
        op.unknown.erase(range);
        if (op.right) {
          op.unknown.emplace(first, ordinal);
        } else {
          op.unknown.emplace(ordinal, last);
        }
        return true;
      }
      k = op.right ? NodeAt(c, k)->previous : NodeAt(c, k)->next;
    }
    op.unknown.erase(range);
  }
  return false;
}

/* The span's nodes became `made`: they leave the numbering and the starts
   whose attempts could read the new group become unknown again. */
void NoteApplied(GroupScan& g, const std::vector<UInt32>& span, UInt32 made) {
  FormulaParseContext* c = g.c;
  const UInt32 ordinal = g.Ordinal(span.front());
  for (UInt32 k : span) g.nodeOf[g.Ordinal(k)] = 0;
  g.nodeOf[ordinal] = made;
  g.SetOrdinal(made, ordinal);
  const UInt32 next = NodeAt(c, made)->next;
  const UInt32 after = g.Ordinal(next != 0 ? next : made);
  for (auto& [function, op] : g.operators) {
    if (op.pattern == nullptr) continue;
    UInt32 back = made;
    if (op.bounded) {
      for (UInt32 seen = 0; seen < op.reach;) {
        const UInt32 previous = NodeAt(c, back)->previous;
        if (previous == 0) break;
        back = previous;
        if (!IsWhiteKind(NodeAt(c, back)->kind)) ++seen;
      }
    } else {
      back = g.FirstChild();
    }
    AddUnknown(op.unknown, g.Ordinal(back), after);
  }
}

/* Reduces one group: the best match of the highest level is applied and the
   walk starts over, until a whole walk finds nothing. */
void ReduceGroup(FormulaParseContext* c, UInt32 group, ObjectID set) {
  for (UInt32 k = NodeAt(c, group)->value; k != 0; k = NodeAt(c, k)->next) {
    if (NodeAt(c, k)->kind == kNodeGroup) ReduceGroup(c, k, set);
  }
  if (set == 0) return;
  GroupScan g;
  g.c = c;
  g.group = group;
  BeginScan(g);
  std::vector<UInt32> span;
  for (;;) {
    OMSendSimpleMsg(set, kStartOperatorWalkMessage);
    bool haveLevel = false;
    UInt16 level = 0;
    Match best{};
    for (;;) {
      NextOperatorMessage next{};
      next.header.target = set;
      next.header.code = kNextOperatorMessage;
      if (OMSendMessage(&next.header) != kOMDone || next.function == 0) break;
      if (best.function != 0 && (!haveLevel || next.precedence != level)) break;
      haveLevel = true;
      level = next.precedence;
      OperatorScan* op = ScanFor(g, next.function, next.flags, next.precedence);
      if (op == nullptr) continue;
      Match m{next.function, 0, 0, 0};
      if (!MatchPattern(g, *op, &m)) continue;
      if (best.function == 0 || (op->right ? m.position > best.position : m.position < best.position) ||
          (m.position == best.position && m.length > best.length)) {
        best = m;
      }
    }
    if (best.function == 0) return;
    UInt32 made = 0;
    if (!ApplyMatch(c, group, best, &span, &made)) return;
    NoteApplied(g, span, made);
  }
}

/* ---- call checks ---- */

bool ArgumentFinger(FormulaParseContext* c, UInt32 n, Finger* f) {
  const FormulaParseNode* node = NodeAt(c, n);
  ClearFinger(f);
  std::memset(f->value, 0, sizeof f->value);
  if (node->kind == kNodeConstant && node->value >= 1 && node->value <= c->constantCount) {
    std::memcpy(f, reinterpret_cast<Finger*>(*c->constants) + (node->value - 1), sizeof(Finger));
    f->owns = 0;   /* a view of the context's constant */
    return true;
  }
  if (node->kind == kNodeVariable) {
    f->type = kObjectType;
    const UInt32 variable = node->value;
    std::memcpy(f->value, &variable, sizeof variable);
    return true;
  }
  return false;
}

void FlattenNestedGroup(FormulaParseContext* c, UInt32 g) {
  for (;;) {
    const UInt32 child = NodeAt(c, g)->value;
    if (child == 0 || NodeAt(c, child)->next != 0 || NodeAt(c, child)->kind != kNodeGroup) return;
    if (NodeAt(c, g)->function != 0 && NodeAt(c, child)->function != 0) return;
    if (NodeAt(c, g)->function == 0) NodeAt(c, g)->function = NodeAt(c, child)->function;
    const UInt32 grandchild = NodeAt(c, child)->value;
    NodeAt(c, g)->value = grandchild;
    NodeAt(c, child)->value = 0;
  }
}

void RemoveListSeparators(FormulaParseContext* c, UInt32 g) {
  UInt32 k = NodeAt(c, g)->value;
  while (k != 0) {
    const UInt32 next = NodeAt(c, k)->next;
    const FormulaParseNode* node = NodeAt(c, k);
    if (IsSeparator(node) || IsWhiteKind(node->kind)) {
      const UInt32 previous = node->previous;
      if (previous != 0) {
        NodeAt(c, previous)->next = next;
      } else {
        NodeAt(c, g)->value = next;
      }
      if (next != 0) NodeAt(c, next)->previous = previous;
    }
    k = next;
  }
}

/* The status of a 396 check as a formula error. */
SInt16 ErrorOfStatus(SInt32 status) {
  static const SInt16 kErrors[] = {kFormulaNoOperand, kFormulaNoOperator, kFormulaWrongType,
                                   kFormulaBranchTypesDiffer, kFormulaNoMemory, kFormulaFailed5,
                                   kFormulaFailed6, kFormulaFailed7, kFormulaWrongType};
  if (status >= kCheckTooFewArguments && status <= kCheckWrongType12) return kErrors[status - kCheckTooFewArguments];
  return kFormulaUnknownName;
}

bool ElementAccessFromCall(FormulaParseContext* c, UInt32 g) {
  const UInt32 first = NodeAt(c, g)->value;
  if (first == 0 || NodeAt(c, first)->kind != kNodeVariable) return false;
  const UInt32 rest = NodeAt(c, first)->next;
  UInt32 subscripts = NodeAt(c, first)->function;
  if (subscripts == 0) {
    subscripts = rest;
  } else {
    UInt32 tail = subscripts;
    while (NodeAt(c, tail)->next != 0) tail = NodeAt(c, tail)->next;
    NodeAt(c, tail)->next = rest;
    if (rest != 0) NodeAt(c, rest)->previous = tail;
  }
  if (subscripts != 0) NodeAt(c, subscripts)->previous = 0;
  FormulaParseNode* node = NodeAt(c, g);
  node->kind = kNodeVariable;
  node->value = NodeAt(c, first)->value;
  node->function = subscripts;
  return true;
}

/* Checking walks the tree with a stack of its own, not by recursion: a
   chain of operators nests one group per operator (16,000 additions nest
   16,000 deep), and the walk must fit any thread's stack. A frame is one
   group being checked, its children taken from the last one down; a child
   that is a group is checked whole before its parent takes its argument. */
struct CheckFrame {
  UInt32 group = 0;
  ObjectID function = 0;
  std::vector<UInt32> children;
  UInt32 pending = 0;         /* children not yet taken */
  bool childChecked = false;  /* the child at pending - 1 was checked as a group */
  Handle args = nullptr;      /* a Finger per child, for a call */
  UInt32 onlyType = 0;        /* a group without a function: its operand's type */
};

/* Readies a group for its children: flattened, separators gone, its
   function's attributes asked, its children listed. False with the error
   set when a group without a function holds other than one operand. */
bool EnterGroup(FormulaParseContext* c, UInt32 g, FormulaCompileRequest* request, CheckFrame* frame) {
  FlattenNestedGroup(c, g);
  RemoveListSeparators(c, g);
  const ObjectID function = NodeAt(c, g)->function;
  if (function != 0) {
    UInt32 flags = 0, groups = 0;
    Attributes(function, &flags, &groups);
  }
  frame->group = g;
  frame->function = function;
  for (UInt32 k = NodeAt(c, g)->value; k != 0; k = NodeAt(c, k)->next) frame->children.push_back(k);
  const UInt32 count = UInt32(frame->children.size());
  frame->pending = count;
  if (function == 0) {
    if (count != 1) {
      SetFormulaError(request, count == 0 ? kFormulaNoOperand : kFormulaNoOperator, NodeAt(c, g)->textStart,
                      NodeAt(c, g)->textEnd);
      return false;
    }
    return true;
  }
  frame->args = NewHandleClear(Size(count * sizeof(Finger)));
  if (frame->args == nullptr && count > 0) {
    SetFormulaError(request, kFormulaNoMemory, kFormulaWholeTextStart, kFormulaWholeTextEnd);
    return false;
  }
  return true;
}

/* Takes the child at pending - 1 as the group's argument (or, without a
   function, its one operand), once any group it is has been checked. */
bool TakeChild(FormulaParseContext* c, CheckFrame* frame, UInt32 checkedType, FormulaCompileRequest* request) {
  const UInt32 i = frame->pending - 1;
  const UInt32 child = frame->children[i];
  Finger f;
  if (frame->childChecked && frame->function == 0) {
    frame->onlyType = checkedType;
    return true;
  }
  if (frame->childChecked && NodeAt(c, child)->kind == kNodeGroup) {
    ClearFinger(&f);
    std::memset(f.value, 0, sizeof f.value);
    f.type = kObjectType;
  } else if (!ArgumentFinger(c, child, &f)) {
    const bool word = NodeAt(c, child)->kind == kNodeFunctionWord;
    SetFormulaError(request, word ? kFormulaNoOperand : kFormulaBadArgument, NodeAt(c, child)->textStart,
                    NodeAt(c, child)->textEnd);
    return false;
  }
  if (frame->function == 0) frame->onlyType = f.type;
  else std::memcpy(reinterpret_cast<Finger*>(*frame->args) + i, &f, sizeof f);
  return true;
}

/* A group without a function takes its one operand's place. */
void TakeOperandsPlace(FormulaParseContext* c, const CheckFrame& frame, UInt32* type) {
  const FormulaParseNode operand = *NodeAt(c, frame.children[0]);
  FormulaParseNode* node = NodeAt(c, frame.group);
  node->kind = operand.kind;
  node->value = operand.value;
  node->function = operand.function;
  node->flag = operand.flag;
  *type = frame.onlyType;
}

/* A folded value kept as a constant of the context gets data of its own
   when it shares an argument's: the arguments are views of the context's
   constants, and a function may hand one back (unary plus on a text), so
   two constants would hold one block and the compiled code would keep a
   pointer into what the context frees. False when no copy can be made. */
bool OwnFoldedValue(const FormulaParseContext* c, Finger* result) {
  if (IsTextType(result->type)) {
    const Ptr text = ValueOf<Ptr>(result);
    if (result->owns != 0 || text == nullptr) return true;
    Ptr copy = NewPtrFromPString(reinterpret_cast<ConstStr255Param>(text));
    if (copy == nullptr) return false;
    SetValueOf(result, copy);
    result->owns = 1;
    return true;
  }
  if (result->type != kClusterType || c->constants == nullptr) return true;
  const Handle elements = ListOf(result).elements;
  if (elements == nullptr) return true;
  const Finger* constants = reinterpret_cast<const Finger*>(*c->constants);
  for (UInt32 i = 0; i < c->constantCount; ++i) {
    if (constants[i].type != kClusterType || ListOf(&constants[i]).elements != elements) continue;
    Finger copy;
    CopyFinger(result, &copy);
    if (ListOf(&copy).elements == nullptr) return false;
    *result = copy;
    return true;
  }
  return true;
}

/* Every argument taken: the function checks the call and may fold it. The
   frame's arguments are disposed on every path. */
bool CheckGroupCall(FormulaParseContext* c, CheckFrame* frame, FormulaCompileRequest* request, UInt32* type) {
  const UInt32 g = frame->group;
  const std::vector<UInt32>& children = frame->children;
  const UInt32 kept = UInt32(children.size());
  const UInt32 groupStart = NodeAt(c, g)->textStart;
  const UInt32 groupEnd = NodeAt(c, g)->textEnd;
  Handle args = frame->args;
  frame->args = nullptr;
  for (UInt32 i = 0; i < kept; ++i) {
    if (reinterpret_cast<Finger*>(*args)[i].type == kNoneType) {
      SetFormulaError(request, kFormulaNoValue, groupStart, groupEnd);
      DisposeHandle(args);
      return false;
    }
  }
  Finger result;
  ClearFinger(&result);
  std::memset(result.value, 0, sizeof result.value);
  UserFunctionMessage m{};
  m.header.target = frame->function;
  m.header.code = kUserFunctionCheck;
  m.argCount = SInt16(kept);
  m.args = args;
  m.state = 0;
  m.result = &result;
  const OMStatus sent = OMSendMessage(&m.header);
  if (args != nullptr) DisposeHandle(args);
  if (sent != kOMDone && m.status == 0) {
    DisposeFinger(&result);
    SetFormulaError(request, kFormulaNoMemory, kFormulaWholeTextStart, kFormulaWholeTextEnd);
    return false;
  }
  const SInt32 status = sent != kOMDone ? SInt32(sent) : m.status;
  switch (status) {
    case kCheckRowByRow:
    case kCheckRowByRowToo:
      *type = result.type;
      DisposeFinger(&result);
      return true;
    case kCheckConstant: {
      const UInt32 number = OwnFoldedValue(c, &result) ? AddConstant(c, &result) : 0;
      if (number == 0) {
        DisposeFinger(&result);
        SetFormulaError(request, kFormulaNoMemory, kFormulaWholeTextStart, kFormulaWholeTextEnd);
        return false;
      }
      FormulaParseNode* node = NodeAt(c, g);
      node->kind = kNodeConstant;
      node->value = number;
      node->function = 0;
      *type = result.type;
      return true;
    }
    case kCheckIsColumn: {
      UInt32 variable = 0;
      std::memcpy(&variable, result.value, sizeof variable);
      DisposeFinger(&result);
      FormulaParseNode* node = NodeAt(c, g);
      node->kind = kNodeVariable;
      node->value = variable;
      node->function = 0;
      *type = kObjectType;
      return true;
    }
    case kCheckElementAccess:
      DisposeFinger(&result);
      if (!ElementAccessFromCall(c, g)) {
        SetFormulaError(request, kFormulaBadArgument, groupStart, groupEnd);
        return false;
      }
      *type = kObjectType;
      return true;
    default: break;
  }
  UInt32 start = groupStart, end = groupEnd;
  if (status == kCheckWrongType || status == kCheckWrongType12) {
    SInt16 position = 0;
    std::memcpy(&position, result.value, sizeof position);
    if (position >= 1 && UInt32(position) <= kept) {
      start = NodeAt(c, children[position - 1])->textStart;
      end = NodeAt(c, children[position - 1])->textEnd;
    }
  }
  DisposeFinger(&result);
  SetFormulaError(request, ErrorOfStatus(status), start, end);
  return false;
}

bool CheckCall(FormulaParseContext* c, UInt32 root, FormulaCompileRequest* request, UInt32* type) {
  if (NodeAt(c, root)->kind != kNodeGroup) {
    Finger f;
    if (!ArgumentFinger(c, root, &f)) return false;
    *type = f.type;
    return true;
  }
  std::vector<CheckFrame> stack(1);
  bool ok = EnterGroup(c, root, request, &stack.back());
  UInt32 checkedType = 0;
  while (ok && !stack.empty()) {
    CheckFrame& frame = stack.back();
    if (frame.pending == 0) {
      if (frame.function == 0) TakeOperandsPlace(c, frame, &checkedType);
      else ok = CheckGroupCall(c, &frame, request, &checkedType);
      stack.pop_back();
      continue;
    }
    const UInt32 child = frame.children[frame.pending - 1];
    if (!frame.childChecked && NodeAt(c, child)->kind == kNodeGroup) {
      frame.childChecked = true;
      stack.emplace_back();
      ok = EnterGroup(c, child, request, &stack.back());
      continue;
    }
    ok = TakeChild(c, &frame, checkedType, request);
    frame.childChecked = false;
    --frame.pending;
  }
  for (CheckFrame& frame : stack)
    if (frame.args != nullptr) DisposeHandle(frame.args);
  if (ok) *type = checkedType;
  return ok;
}

/* ---- emission ---- */

UInt32 AppendInstruction(ExpressionRecord* record, UInt32 opcode) {
  const UInt32 n = UInt32(record->instructionCount) + 1;
  if (n > 32767) return 0;
  if (record->code == nullptr) {
    record->code = NewHandleClear(Size(sizeof(FormulaInstruction)));
    if (record->code == nullptr) return 0;
  } else {
    SetHandleSize(record->code, Size(n * sizeof(FormulaInstruction)));
    if (MemError() != noErr) return 0;
  }
  FormulaInstruction* i = reinterpret_cast<FormulaInstruction*>(*record->code) + (n - 1);
  std::memset(i, 0, sizeof *i);
  i->opcode = opcode;
  record->instructionCount = SInt16(n);
  return n;
}

FormulaInstruction* InstructionAt(ExpressionRecord* record, UInt32 n) {
  return reinterpret_cast<FormulaInstruction*>(*record->code) + (n - 1);
}

bool EmitCall(ExpressionRecord* record, UInt32 opcode, ObjectID function, UInt32 argCount) {
  const UInt32 at = AppendInstruction(record, opcode);
  if (at == 0) return false;
  InstructionAt(record, at)->function = function;
  InstructionAt(record, at)->argCount = UInt16(argCount);
  return true;
}

/* Lands a jump at the instruction after the last one emitted so far. */
void LandJump(ExpressionRecord* record, UInt32 jump) {
  InstructionAt(record, jump)->skip = SInt16(UInt32(record->instructionCount) - jump);
}

/* Emission, like checking, keeps its own stack of what is left to write,
   since the tree nests as deep as a chain of operators is long. A step
   writes a node (which pushes its parts), a call, a column with its
   subscripts, a jump whose place is kept in a slot, or the landing of a
   jump kept earlier. */
struct EmitStep {
  enum Kind { kNode, kCall, kColumn, kJump, kLand } kind;
  UInt32 node = 0;      /* kNode; kColumn: the variable */
  UInt32 opcode = 0;    /* kCall, kJump */
  ObjectID function = 0;
  UInt32 count = 0;     /* kCall: arguments; kColumn: subscripts */
  size_t slot = 0;      /* kJump, kLand */
};

EmitStep NodeStep(UInt32 n) { return EmitStep{EmitStep::kNode, n}; }
EmitStep CallStep(UInt32 opcode, ObjectID function, UInt32 count) {
  return EmitStep{EmitStep::kCall, 0, opcode, function, count};
}
EmitStep JumpStep(UInt32 opcode, size_t slot) { return EmitStep{EmitStep::kJump, 0, opcode, 0, 0, slot}; }
EmitStep LandStep(size_t slot) { return EmitStep{EmitStep::kLand, 0, 0, 0, 0, slot}; }

/* Pushes steps so that they run in the order given. */
void PushInOrder(std::vector<EmitStep>* steps, std::vector<EmitStep> inOrder) {
  steps->insert(steps->end(), inOrder.rbegin(), inOrder.rend());
}

/* The condition, tested for a missing value and for false; then the value
   if true, and the value if false over a jump. */
void PushConditional(FormulaParseContext* c, UInt32 g, ObjectID function, std::vector<EmitStep>* steps,
                     std::vector<UInt32>* slots) {
  UInt32 children[3] = {0, 0, 0};
  UInt32 count = 0;
  for (UInt32 k = NodeAt(c, g)->value; k != 0 && count < 3; k = NodeAt(c, k)->next) children[count++] = k;
  std::vector<EmitStep> order;
  if (count >= 1) {
    order.push_back(NodeStep(children[0]));
    order.push_back(CallStep(kOpCallRowValues, function, 1));
  }
  if (count >= 2) {
    const size_t ifMissing = slots->size(), ifFalse = ifMissing + 1, over = ifMissing + 2;
    slots->resize(slots->size() + 3, 0);
    order.push_back(JumpStep(kOpJumpIfMissing, ifMissing));
    order.push_back(JumpStep(kOpPopJumpIfFalse, ifFalse));
    order.push_back(NodeStep(children[1]));
    if (count == 3) {
      order.push_back(JumpStep(kOpJump, over));
      order.push_back(LandStep(ifFalse));
      order.push_back(NodeStep(children[2]));
      order.push_back(LandStep(over));
    } else {
      order.push_back(LandStep(ifFalse));
    }
    order.push_back(LandStep(ifMissing));
  }
  PushInOrder(steps, std::move(order));
}

/* A node's parts as steps; false when the node itself cannot be written. */
bool EmitNodeStep(FormulaParseContext* c, UInt32 n, ExpressionRecord* record, std::vector<EmitStep>* steps,
                  std::vector<UInt32>* slots) {
  const FormulaParseNode node = *NodeAt(c, n);
  switch (node.kind) {
    case kNodeGroup: {
      std::vector<EmitStep> order;
      for (UInt32 k = node.value; k != 0; k = NodeAt(c, k)->next) order.push_back(NodeStep(k));
      if (node.function != 0) {
        UInt32 flags = 0, groups = 0;
        Attributes(node.function, &flags, &groups);
        if (flags & kFunctionReadsWholeColumns) record->flags |= kExpressionReadsWholeColumns;
        if (flags & kFunctionReadsInclusion) record->flags |= kExpressionDependsOnInclusion;
        if (flags & kFunctionUsesRowNumbers) record->flags |= kExpressionUsesRowNumbers;
        if (groups == kGroupConditional) {
          PushConditional(c, n, node.function, steps, slots);
          return true;
        }
        order.push_back(CallStep((flags & kFunctionColumnReferences) ? kOpCallColumnReferences : kOpCallRowValues,
                                 node.function, UInt32(order.size())));
      }
      PushInOrder(steps, std::move(order));
      return true;
    }
    case kNodeConstant: {
      if (node.value < 1 || node.value > c->constantCount) return false;
      const UInt32 at = AppendInstruction(record, kOpConstant);
      if (at == 0) return false;
      Finger* constant = reinterpret_cast<Finger*>(*c->constants) + (node.value - 1);
      if (nbexpr::IsRowSetKeyword(constant)) record->flags |= kExpressionDependsOnInclusion;
      std::memcpy(&InstructionAt(record, at)->constant, constant, sizeof(Finger));
      /* The instruction owns the value now. */
      constant->owns = 0;
      constant->type = kNoneType;
      return true;
    }
    case kNodeVariable: {
      std::vector<EmitStep> order;
      for (UInt32 k = node.function; k != 0; k = NodeAt(c, k)->next) order.push_back(NodeStep(k));
      EmitStep column{EmitStep::kColumn, node.value};
      column.count = UInt32(order.size());
      order.push_back(column);
      PushInOrder(steps, std::move(order));
      return true;
    }
    default: return true;
  }
}

bool EmitTree(FormulaParseContext* c, UInt32 root, ExpressionRecord* record) {
  std::vector<EmitStep> steps = {NodeStep(root)};
  std::vector<UInt32> slots;
  while (!steps.empty()) {
    const EmitStep step = steps.back();
    steps.pop_back();
    switch (step.kind) {
      case EmitStep::kNode:
        if (!EmitNodeStep(c, step.node, record, &steps, &slots)) return false;
        break;
      case EmitStep::kCall:
        if (!EmitCall(record, step.opcode, step.function, step.count)) return false;
        break;
      case EmitStep::kColumn: {
        const UInt32 at = AppendInstruction(record, kOpColumn);
        if (at == 0) return false;
        InstructionAt(record, at)->variable = step.node;
        InstructionAt(record, at)->subscriptCount = UInt16(step.count);
        break;
      }
      case EmitStep::kJump:
        slots[step.slot] = AppendInstruction(record, step.opcode);
        if (slots[step.slot] == 0) return false;
        break;
      case EmitStep::kLand: LandJump(record, slots[step.slot]); break;
    }
  }
  return true;
}

}  // namespace

extern "C" {

void MatchOperators(FormulaParseContext* context, FormulaCompileRequest* request) {
  if (NodeAt(context, context->root) == nullptr) return;
  TellClass(kCompilationBeginsMessage);
  ReduceGroup(context, context->root, request->functionSet);
  TellClass(kCompilationEndsMessage);
}

Boolean CheckCalls(FormulaParseContext* context, FormulaCompileRequest* request) {
  if (NodeAt(context, context->root) == nullptr) return false;
  TellClass(kCompilationBeginsMessage);
  UInt32 type = 0;
  const bool ok = CheckCall(context, context->root, request, &type);
  TellClass(kCompilationEndsMessage);
  return ok;
}

Boolean EmitFormulaCode(FormulaParseContext* context, ExpressionRecord* record) {
  record->flags &= UInt8(~(kExpressionReadsWholeColumns | kExpressionDependsOnInclusion | kExpressionUsesRowNumbers));
  record->instructionCount = 0;
  if (record->code != nullptr) SetHandleSize(record->code, 0);
  if (NodeAt(context, context->root) == nullptr) return true;
  return EmitTree(context, context->root, record);
}

}  // extern "C"
