/*
** The formula parser and name binding: a text becomes a tree of nodes whose
** leaves are constants, column references and function words, and whose
** groups are the bracket groups of the text. The same parser, without
** binding, turns a function's spelling into the pattern the operator
** matching compares formulas with.
*/
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formula/formula_compiler_internal.h"
#include "formula/function_internal.h"
#include "formula_tokenizer.h"
#include "function_library.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "stored_finger.h"
#include "user_functions.h"
#include "variables.h"

namespace {

using nbformula::NodeAt;
using nbformula::PoolString;

/* The bracket stack is program-wide and fixed: compilations never overlap,
   and a static table cannot fail to be had. */
struct BracketEntry {
  UInt32 node;
  UInt8 square;
  // Set once a colon is read while this bracket is the innermost open one; such a pair is left
  // flat in the chain instead of becoming a group.
  UInt8 colonInside;
};
BracketEntry gBrackets[kFormulaMaxOpenBrackets];
// Number of open brackets, and so the index of the next free entry; the innermost opener is at
// gBracketDepth - 1.
UInt32 gBracketDepth = 0;

// What PoolString hands out for a bad offset, so that callers can read the length byte without
// testing for null.
const unsigned char kEmptyString[2] = {0, 0};

// Exact comparison, case included; the length bytes are compared first, so memcmp stays within
// both strings.
bool SameString(const unsigned char* a, const unsigned char* b) {
  return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

/* Appends a length-prefixed string at an even offset; its offset, or
   UINT32_MAX when memory fails. */
UInt32 AppendPoolString(FormulaParseContext* c, const unsigned char* s1, const unsigned char* s2) {
  // One length byte can count no more than 255, so a longer join is cut at its end: 200 and 100
  // bytes make 300, clipped to 255, of which s1 gives 200 and s2 the remaining 55.
  UInt32 length = UInt32(s1[0]) + (s2 != nullptr ? s2[0] : 0);
  if (length > 255) length = 255;
  // Rounds up to the next even offset: a pool of 7 bytes puts the string at 8, a pool of 8 also at
  // 8. The skipped byte is zeroed below.
  UInt32 at = (c->poolSize + 1) & ~UInt32(1);
  UInt32 newSize = at + 1 + length;
  if (c->pool == nullptr) {
    c->pool = NewHandleClear(Size(newSize));
    if (c->pool == nullptr) return UINT32_MAX;
  } else {
    // Growing may move the block. Neither s1 nor s2 may therefore point into the pool; callers
    // that join pooled strings copy them out first.
    SetHandleSize(c->pool, Size(newSize));
    if (MemError() != noErr) return UINT32_MAX;
  }
  unsigned char* p = reinterpret_cast<unsigned char*>(*c->pool);
  if (at > c->poolSize) p[c->poolSize] = 0;
  p[at] = UInt8(length);
  UInt32 first = std::min<UInt32>(s1[0], length);
  std::memcpy(p + at + 1, s1 + 1, first);
  if (s2 != nullptr) std::memcpy(p + at + 1 + first, s2 + 1, length - first);
  c->poolSize = newSize;
  return at;
}

// Puts n at the end of a chain. The caller supplies the current last node; 0 means the chain is
// empty, and n then becomes the first child, whose number a group keeps in its value field.
void LinkAfter(FormulaParseContext* c, UInt32 parent, UInt32 last, UInt32 n) {
  NodeAt(c, n)->previous = last;
  NodeAt(c, n)->next = 0;
  if (last != 0) {
    NodeAt(c, last)->next = n;
  } else {
    NodeAt(c, parent)->value = n;
  }
}

/* Takes node n out of its sibling chain under parent. */
void Unlink(FormulaParseContext* c, UInt32 parent, UInt32 n) {
  FormulaParseNode* node = NodeAt(c, n);
  UInt32 previous = node->previous;
  UInt32 next = node->next;
  // With a previous sibling the parent is not needed, which is why MergeWithPreviousNode may pass
  // 0 for it. Only the removal of a first child has to change the parent's value.
  if (previous != 0) {
    NodeAt(c, previous)->next = next;
  } else if (parent != 0 && NodeAt(c, parent)->value == n) {
    NodeAt(c, parent)->value = next;
  }
  if (next != 0) NodeAt(c, next)->previous = previous;
  node = NodeAt(c, n);
  node->previous = 0;
  node->next = 0;
}

/* Asks the set for its separators; empty strings when it does not answer.
   Without a set (the function class parses its spellings before any set
   exists) they are those a new set starts with, so that placeholders and
   the continuation mark are still recognised. */
void GetSeparators(ObjectID set, unsigned char list[256], unsigned char placeholder[256],
                   unsigned char continuation[256]) {
  list[0] = placeholder[0] = continuation[0] = 0;
  if (set == 0) {
    UInt8 decimal = '.';
    UInt8 separator = ',';
    GetIntlSeparators(&decimal, &separator);
    list[0] = 1;
    list[1] = separator;
    placeholder[0] = 1;
    placeholder[1] = '?';
    nbformula::ContinuationText(continuation);
    return;
  }
  SeparatorsMessage m{};
  m.header.target = set;
  m.header.code = kGetSeparatorsMessage;
  m.listSeparator = list;
  m.placeholder = placeholder;
  m.continuation = continuation;
  // A set that fails may have filled some of the buffers, so all three are emptied again; an empty
  // string switches off the matching test in the parser.
  if (OMSendMessage(&m.header) != kOMDone) list[0] = placeholder[0] = continuation[0] = 0;
}

// The parser and SeparateStoredExponents both use this test, so they agree on which tokens may
// begin a number with a power of ten.
bool IsNumberType(TokenType t) { return t == 5 || t == 11 || t == 12 || t == 13; }

/* The text of a token as a length-prefixed string (at most 255 bytes). */
void TokenText(const FormulaToken& token, const TokenBlock& block, unsigned char out[256]) {
  out[0] = 0;
  if (token.stringPosition == nullptr) return;
  const unsigned char* s = token.stringPosition;
  const unsigned char* listStart = reinterpret_cast<const unsigned char*>(block.stringList);
  if (s < listStart || s >= listStart + block.stringCount) return;
  // The length byte is not allowed to reach past the list: with a list of 10 bytes and a string at
  // offset 6 that claims 9, only 10 - 6 - 1 = 3 bytes are copied.
  UInt32 length = std::min<UInt32>(s[0], UInt32(listStart + block.stringCount - s - 1));
  out[0] = UInt8(length);
  std::memcpy(out + 1, s + 1, length);
}

/* How many tokens after number token `i` spell its power of ten: a letter
   e or E, an optional sign and digits, all written without a gap, so that
   1e5, 2.5E-3 and 1e+5 read as the number a cell reads; 0 when they do not
   (2e is 2 times e, 2e-x is 2 times e minus x, and 2 e5 is 2 times e times
   5). */
SInt32 ExponentTokens(const FormulaToken* tokens, SInt32 count, SInt32 i) {
  auto adjacent = [&](SInt32 k) {
    // Token k touches its predecessor when it starts exactly where that one ends. The count is
    // tested first, so the scan may ask about a token beyond the last.
    return k < count && tokens[k].position == tokens[k - 1].position + tokens[k - 1].length;
  };
  if (!adjacent(i + 1) || tokens[i + 1].theToken != tokenAlpha || tokens[i + 1].length != 1) return 0;
  const char letter = tokens[i + 1].position[0];
  if (letter != 'e' && letter != 'E') return 0;
  SInt32 k = i + 2;
  if (adjacent(k) && tokens[k].length == 1 && (tokens[k].theToken == tokenPlus || tokens[k].theToken == tokenMinus)) ++k;
  if (!adjacent(k) || tokens[k].theToken != tokenNumeric) return 0;
  // The count leaves out the number token itself: 1e5 gives 2 (letter, digits) and 1e+5 gives 3.
  // In 2e-x the sign is accepted, but the token after it is no number, so the answer was already
  // 0.
  return k - i;
}

}  // namespace

namespace nbformula {

// Node numbers start at 1, and 0 stands for no node. The pointer leads into a relocatable block
// that NewParseNode may move, so keep numbers, not pointers, across anything that allocates.
FormulaParseNode* NodeAt(FormulaParseContext* context, UInt32 n) {
  if (n == 0 || n > context->nodeCount || context->nodes == nullptr) return nullptr;
  return reinterpret_cast<FormulaParseNode*>(*context->nodes) + (n - 1);
}

const unsigned char* PoolString(const FormulaParseContext* context, UInt32 offset) {
  if (context->pool == nullptr || offset >= context->poolSize) return kEmptyString;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(*context->pool) + offset;
  // The whole string, not just its length byte, must lie inside the used part of the pool. The
  // pointer returned holds only until the pool grows.
  if (offset + 1 + s[0] > context->poolSize) return kEmptyString;
  return s;
}

// The first error wins: once a code is set, later calls change nothing, so the reported span
// belongs to the earliest failure. Whoever starts a new compilation has to clear errorCode first.
void SetFormulaError(FormulaCompileRequest* request, SInt16 code, UInt32 start, UInt32 end) {
  if (request->errorCode != kFormulaNoError) return;
  request->errorCode = code;
  request->errorStart = start;
  request->errorEnd = end;
}

// Puts a blank before the power of ten in a text that is already stored. The parser joins only
// tokens without a gap, so 1 e5 keeps being read as a product where 1e5 would now become one
// number. Empty or absent text counts as success.
OSErr SeparateStoredExponents(Handle* text, UInt32* length, UInt32 maxLength) {
  if (text == nullptr || *text == nullptr || length == nullptr || *length == 0) return noErr;
  TokenBlock block{};
  // Token positions are pointers into this text, so it must not move until they have been turned
  // into offsets; the cuts stay valid after the unlock.
  HLock(*text);
  const char* source = *(*text);
  OSErr err = TokenizeFormulaText(&block, source, long(*length));
  std::vector<UInt32> cuts;
  if (err == noErr) {
    const FormulaToken* tokens = reinterpret_cast<const FormulaToken*>(block.tokenList);
    bool inComment = false;
    for (SInt32 i = 0; i < block.tokenCount; ++i) {
      const TokenType type = tokens[i].theToken;
      if (type == tokenLeftComment) inComment = true;
      if (type == tokenRightComment) inComment = false;
      // Text inside comments is left as it stands, even where it looks like a number.
      if (inComment || !IsNumberType(type)) continue;
      if (const SInt32 extra = ExponentTokens(tokens, block.tokenCount, i); extra > 0) {
        cuts.push_back(UInt32(tokens[i + 1].position - source));
        i += extra;
      }
    }
    FreeFormulaTokens(&block);
  }
  HUnlock(*text);
  // Without cuts, after a tokenizer error, or when the blanks would push the text past maxLength,
  // the text stays unchanged and the result is still noErr.
  if (err != noErr || cuts.empty() || *length + cuts.size() > maxLength) return noErr;
  std::string rewritten;
  rewritten.reserve(*length + cuts.size());
  UInt32 from = 0;
  // Copies up to each cut and adds a blank: 1e5+2e3 has cuts at 1 and 5 and becomes 1 e5+2 e3, so
  // the length grows from 7 to 9.
  for (UInt32 cut : cuts) {
    rewritten.append(*(*text) + from, cut - from);
    rewritten.push_back(' ');
    from = cut;
  }
  rewritten.append(*(*text) + from, *length - from);
  // The new text is complete before the handle is touched, so a failed resize leaves the old text
  // and length in place.
  SetHandleSize(*text, Size(rewritten.size()));
  if (MemError() != noErr) return MemError();
  std::memcpy(*(*text), rewritten.data(), rewritten.size());
  *length = UInt32(rewritten.size());
  return noErr;
}

// Reads the tokens once and hangs a node for each kept one under a new root, merging and grouping
// as it goes. The error span starts as the whole text and is narrowed only for too many brackets.
// On failure the context keeps what was built, and the caller disposes of it.
OSErr ParseFormulaTextReporting(UInt32 length, const unsigned char* text, ObjectID functionSet,
                                FormulaParseContext* c, UInt32* errorStart, UInt32* errorEnd) {
  *errorStart = kFormulaWholeTextStart;
  *errorEnd = kFormulaWholeTextEnd;
  unsigned char listSeparator[256], placeholder[256], continuation[256];
  GetSeparators(functionSet, listSeparator, placeholder, continuation);

  // From here on each way out must free the token block. A tokenizer failure is reported as lack
  // of memory, whatever its cause.
  TokenBlock block{};
  if (TokenizeFormulaText(&block, text, long(length)) != noErr) return kFormulaNoMemory;

  UInt32 base = (c->poolSize + 1) & ~UInt32(1);
  if (block.stringCount > 0) {
    // Adding an empty string makes sure the pool handle exists before it is resized. In a fresh
    // context that uses 1 byte, so base becomes 2, and a list of 20 bytes ends the pool at 22.
    unsigned char empty[1] = {0};
    /* Reserve the whole token string list at once; node texts point into it. */
    if (AppendPoolString(c, empty, nullptr) == UINT32_MAX) {
      FreeFormulaTokens(&block);
      return kFormulaNoMemory;
    }
    base = (c->poolSize + 1) & ~UInt32(1);
    SetHandleSize(c->pool, Size(base + UInt32(block.stringCount)));
    if (MemError() != noErr) {
      FreeFormulaTokens(&block);
      return kFormulaNoMemory;
    }
    std::memcpy(*c->pool + base, block.stringList, size_t(block.stringCount));
    c->poolSize = base + UInt32(block.stringCount);
  }
  // This empty string serves the root and also each token that has no text of its own.
  UInt32 rootText = AppendPoolString(c, kEmptyString, nullptr);
  UInt32 root = NewParseNode(c);
  if (root == 0 || rootText == UINT32_MAX) {
    FreeFormulaTokens(&block);
    return kFormulaNoMemory;
  }
  // In a fresh context the root is node 1. When a text is parsed into a context that already holds
  // nodes, the root gets the next number and the earlier nodes remain in the table.
  c->root = root;
  {
    FormulaParseNode* r = NodeAt(c, root);
    r->kind = kNodeGroup;
    r->textStart = 0;
    r->textEnd = length;
    r->text = rootText;
  }
  gBracketDepth = 0;

  const FormulaNumberFormat* format = GetFormulaNumberFormat();
  // Without a number format the period is taken as the decimal mark.
  const TokenType decimalType = format != nullptr ? format->decimalType : TokenType(tokenPeriod);
  const FormulaToken* tokens = reinterpret_cast<const FormulaToken*>(block.tokenList);
  const unsigned char* listStart = reinterpret_cast<const unsigned char*>(block.stringList);

  UInt32 last = 0;          /* the last kept node under the root */
  TokenType previousType = tokenEmpty;
  unsigned char previousText[256] = {0};
  UInt32 literalStart = 0;
  bool inComment = false;
  OSErr result = noErr;

  for (SInt32 i = 0; i < block.tokenCount && result == noErr; ++i) {
    const FormulaToken& token = tokens[i];
    const TokenType type = token.theToken;
    const UInt32 start = UInt32(token.position - reinterpret_cast<const char*>(text));
    const UInt32 end = start + UInt32(std::max<SInt32>(token.length, 0));
    unsigned char tokenText[256];
    TokenText(token, block, tokenText);
    const bool white = type == tokenWhite || type == tokenNewLine || type == tokenLeftLit || type == tokenRightLit;
    const TokenType before = previousType;
    // White tokens and quote marks do not count as the previous token, so < and = merge even with
    // a blank between them. Comment marks do count, so a comment between the two signs keeps them
    // apart.
    if (!white) previousType = type;
    const bool afterSeparator = listSeparator[0] != 0 && SameString(previousText, listSeparator);
    // Unlike previousType, this is replaced at white tokens too: a continuation mark follows the
    // separator only if that separator was the very token before it.
    std::memcpy(previousText, tokenText, size_t(tokenText[0]) + 1);

    if (type == tokenLeftComment) {
      inComment = true;
      continue;
    }
    if (type == tokenRightComment) {
      inComment = false;
      continue;
    }
    if (inComment) continue;
    if (type == tokenLeftLit) {
      literalStart = start;
      continue;
    }
    if (type == tokenRightLit) {
      FormulaParseNode* literal = NodeAt(c, last);
      // Without this test an empty pair of quotes would mark the node before it as quoted, since
      // no node was made after the opening mark. With marks at 0 and 3 the node between them gets
      // the span 0 to 4, quotes included; flag 1 is what BindNode reads as quoted.
      if (literal != nullptr && literal->textStart >= literalStart) {
        literal->flag = 1;
        literal->textStart = literalStart;
        literal->textEnd = end;
      }
      continue;
    }
    if (white) continue;

    UInt32 n = NewParseNode(c);
    if (n == 0) {
      result = kFormulaNoMemory;
      break;
    }
    {
      FormulaParseNode* node = NodeAt(c, n);
      node->textStart = start;
      node->textEnd = end;
      // The string list was copied into the pool as one piece, so a string keeps its distance from
      // the start: offset 6 in the list is base + 6 in the pool.
      node->text = (token.stringPosition != nullptr && token.stringPosition >= listStart)
                       ? base + UInt32(token.stringPosition - listStart)
                       : rootText;
      // This kind stays when none of the branches below picks another; merged comparison signs get
      // it as well.
      node->kind = 9;
    }
    LinkAfter(c, root, last, n);
    // Each merge or grouping below must set last to the node that remains, or the next token would
    // be linked to a node no longer in the chain.
    last = n;

    if (continuation[0] != 0 && SameString(tokenText, continuation)) {
      const FormulaParseNode* previousNode = NodeAt(c, NodeAt(c, n)->previous);
      // A separator and the mark after it become one repeated placeholder, which also takes in a
      // plain placeholder before the separator. With nodes 5, 6 and 7 for placeholder, separator
      // and mark, 7 goes into 6, then 6 into 5, and last is 5.
      if (afterSeparator && previousNode != nullptr) {
        UInt32 separator = NodeAt(c, n)->previous;
        MergeWithPreviousNode(c, n, kNodeRepeatedPlaceholder);
        last = separator;
        UInt32 beforeSeparator = NodeAt(c, separator)->previous;
        if (beforeSeparator != 0 && NodeAt(c, beforeSeparator)->kind == kNodePlaceholder) {
          MergeWithPreviousNode(c, separator, kNodeRepeatedPlaceholder);
          last = beforeSeparator;
        }
      } else {
        NodeAt(c, n)->kind = kNodeContinuation;
      }
    } else if (IsNumberType(type)) {
      // A decimal mark that came as its own token is joined with the digits after it, so that .
      // and 5 become the single number .5.
      if (before == decimalType && NodeAt(c, n)->previous != 0) {
        UInt32 previous = NodeAt(c, n)->previous;
        MergeWithPreviousNode(c, n, tokenNumeric);
        last = previous;
      } else {
        NodeAt(c, n)->kind = tokenNumeric;
      }
      // From here the number node is last, not n, because the merge above may have removed n.
      if (const SInt32 extra = ExponentTokens(tokens, block.tokenCount, i); extra > 0) {
        /* The number and its power of ten become one number node. */
        unsigned char exponent[256];
        exponent[0] = 0;
        for (SInt32 k = i + 1; k <= i + extra; ++k) {
          unsigned char piece[256];
          TokenText(tokens[k], block, piece);
          const size_t room = std::min<size_t>(piece[0], size_t(255 - exponent[0]));
          std::memcpy(exponent + 1 + exponent[0], piece + 1, room);
          exponent[0] = UInt8(exponent[0] + room);
        }
        unsigned char mantissa[256];
        // Copied out because adding the joined text may move the pool. For 2.5E-3 the mantissa is
        // 2.5, the exponent E-3, and the new string 2.5E-3.
        const unsigned char* digits = PoolString(c, NodeAt(c, last)->text);
        std::memcpy(mantissa, digits, size_t(digits[0]) + 1);
        const UInt32 merged = AppendPoolString(c, mantissa, exponent);
        if (merged == UINT32_MAX) {
          result = kFormulaNoMemory;
          break;
        }
        FormulaParseNode* number = NodeAt(c, last);
        number->text = merged;
        const FormulaToken& end = tokens[i + extra];
        number->textEnd = UInt32(end.position - reinterpret_cast<const char*>(text)) + UInt32(end.length);
        // The loop must not see the tokens of the exponent again; as they never reach its top, the
        // two values for the previous token are set by hand.
        i += extra;
        previousType = tokenNumeric;
        previousText[0] = 0;
      }
    } else if (type == tokenLeftParen || type == tokenLeftBracket) {
      if (!PushBracket(n, type == tokenLeftBracket)) {
        /* More openers than the stack holds: refuse rather than pair the
           closers with the wrong openers. */
        *errorStart = start;
        *errorEnd = end;
        result = kFormulaTooManyBrackets;
      }
    } else if (type == tokenRightParen || type == tokenRightBracket) {
      Boolean square = false, colon = false;
      UInt32 opener = PopBracket(&square, &colon);
      // Only a round pair without a colon becomes a group. A square pair, or one like (a:b), keeps
      // its brackets as nodes in the flat chain, and so does a closer with no opener.
      if (opener != 0 && !square && !colon) {
        // Both brackets are marked as function words so that MakeGroup leaves them out. For (a+b)
        // as nodes 2 to 6 the group is node 7 with children 3, 4 and 5. Inner pairs close first,
        // so a nested group is already one node here.
        NodeAt(c, opener)->kind = kNodeFunctionWord;
        NodeAt(c, n)->kind = kNodeFunctionWord;
        UInt32 group = MakeGroup(c, root, opener, n, 0);
        if (group == 0) {
          result = kFormulaNoMemory;
          break;
        }
        FormulaParseNode* g = NodeAt(c, group);
        const FormulaParseNode* o = NodeAt(c, opener);
        g->text = o->text;
        last = group;
      }
    } else if (type == tokenLess || type == tokenGreat || type == tokenEqual) {
      // Only two different signs form one operator, in either order: <>, <=, =<. The same sign
      // twice stays two nodes.
      bool merge = (type == tokenLess && (before == tokenGreat || before == tokenEqual)) ||
                   (type == tokenGreat && (before == tokenLess || before == tokenEqual)) ||
                   (type == tokenEqual && (before == tokenLess || before == tokenGreat));
      if (merge && NodeAt(c, n)->previous != 0) {
        UInt32 previous = NodeAt(c, n)->previous;
        MergeWithPreviousNode(c, n, 9);
        last = previous;
        /* One operator: a third sign starts afresh. */
        previousType = tokenEmpty;
      }
    } else if (type == tokenColon) {
      // Only the innermost open bracket is marked, so in ((a:b)+c) the inner pair stays flat while
      // the outer one still becomes a group.
      if (gBracketDepth > 0) gBrackets[gBracketDepth - 1].colonInside = 1;
    } else if (placeholder[0] != 0 && SameString(tokenText, placeholder)) {
      NodeAt(c, n)->kind = kNodePlaceholder;
    }
  }
  FreeFormulaTokens(&block);
  gBracketDepth = 0;
  if (result != noErr) return result;
  /* Trim the table to the nodes used. */
  if (c->nodes != nullptr) SetHandleSize(c->nodes, Size(c->nodeCount * sizeof(FormulaParseNode)));
  return noErr;
}

}  // namespace nbformula

extern "C" {

// Only for a context that holds nothing: handles still in it are overwritten, not released. Root 1
// is the number the first node will get.
void InitParseContext(FormulaParseContext* context) {
  std::memset(context, 0, sizeof *context);
  context->root = 1;
}

// The context owns its constants, so each Finger is disposed of before the handle that stores
// them. The context ends up initialised, so a second call finds nothing to release.
void DisposeParseContext(FormulaParseContext* context) {
  if (context->constants != nullptr) {
    Finger* constants = reinterpret_cast<Finger*>(*context->constants);
    for (UInt32 i = 0; i < context->constantCount; ++i) DisposeFinger(&constants[i]);
    DisposeHandle(context->constants);
  }
  if (context->nodes != nullptr) DisposeHandle(context->nodes);
  if (context->pool != nullptr) DisposeHandle(context->pool);
  InitParseContext(context);
}

// The table starts with room for 10 nodes and then grows ten at a time: node 11 asks for 11 + 9 =
// 20 slots. Returns 0 when memory fails, with the count unchanged.
UInt32 NewParseNode(FormulaParseContext* c) {
  const UInt32 n = c->nodeCount + 1;
  const Size needed = Size(n * sizeof(FormulaParseNode));
  if (c->nodes == nullptr) {
    c->nodes = NewHandleClear(Size(10 * sizeof(FormulaParseNode)));
    if (c->nodes == nullptr) return 0;
  } else if (GetHandleSize(c->nodes) < needed) {
    SetHandleSize(c->nodes, needed + Size(9 * sizeof(FormulaParseNode)));
    if (MemError() != noErr) return 0;
  }
  c->nodeCount = n;
  FormulaParseNode* node = NodeAt(c, n);
  // Slots are not sure to be zero: a grown handle is not cleared, and a merge may give a used slot
  // back.
  std::memset(node, 0, sizeof *node);
  return n;
}

// Appends the text of n to its previous sibling, which takes the new kind and the end of n's span;
// n leaves the chain. A first child is left as it is. Callers must not use n afterwards, as its
// number may be given out again.
void MergeWithPreviousNode(FormulaParseContext* c, UInt32 n, SInt16 kind) {
  FormulaParseNode* node = NodeAt(c, n);
  if (node == nullptr || node->previous == 0) return;
  const UInt32 previous = node->previous;
  unsigned char first[256], second[256];
  const unsigned char* a = PoolString(c, NodeAt(c, previous)->text);
  std::memcpy(first, a, size_t(a[0]) + 1);
  const unsigned char* b = PoolString(c, node->text);
  std::memcpy(second, b, size_t(b[0]) + 1);
  UInt32 text = AppendPoolString(c, first, second);
  const UInt32 end = NodeAt(c, n)->textEnd;
  Unlink(c, 0, n);
  FormulaParseNode* p = NodeAt(c, previous);
  if (text != UINT32_MAX) p->text = text;
  p->textEnd = end;
  p->kind = kind;
  /* The merged node's slot is taken again when it was the last one. */
  if (n == c->nodeCount) --c->nodeCount;
}

// Replaces the siblings first to last by one group node. Both ends must lie in the same chain
// under parent, with first not after last.
UInt32 MakeGroup(FormulaParseContext* c, UInt32 parent, UInt32 first, UInt32 last, ObjectID function) {
  // The node is made before any pointer is taken, because growing the table may move it.
  UInt32 g = NewParseNode(c);
  if (g == 0) return 0;
  FormulaParseNode* group = NodeAt(c, g);
  const FormulaParseNode* f = NodeAt(c, first);
  const FormulaParseNode* l = NodeAt(c, last);
  group->kind = kNodeGroup;
  group->function = function;
  group->textStart = f->textStart;
  group->textEnd = l->textEnd;
  group->text = f->text;
  const UInt32 before = f->previous;
  const UInt32 after = l->next;
  /* Take the span out, put the group in its place. */
  group->previous = before;
  group->next = after;
  if (before != 0) {
    NodeAt(c, before)->next = g;
  } else {
    NodeAt(c, parent)->value = g;
  }
  if (after != 0) NodeAt(c, after)->previous = g;
  /* The span's nodes become the group's children, without function words. */
  UInt32 childLast = 0;
  UInt32 k = first;
  while (k != 0) {
    // The link is read before it is cleared below. The walk ends at last, whose own link still
    // leads to the node after the group. If only function words were in the span, the group has no
    // children and its value stays 0.
    const UInt32 next = k == last ? 0 : NodeAt(c, k)->next;
    FormulaParseNode* node = NodeAt(c, k);
    node->previous = 0;
    node->next = 0;
    if (node->kind != kNodeFunctionWord) {
      LinkAfter(c, g, childLast, k);
      childLast = k;
    }
    k = next;
  }
  return g;
}

Boolean PushBracket(UInt32 node, Boolean square) {
  // The caller must treat false as an error: an opener that was not pushed would leave its closer
  // to pop the wrong entry.
  if (gBracketDepth >= kFormulaMaxOpenBrackets) return false;
  gBrackets[gBracketDepth++] = BracketEntry{node, UInt8(square ? 1 : 0), 0};
  return true;
}

UInt32 PopBracket(Boolean* square, Boolean* colonInside) {
  *square = false;
  *colonInside = false;
  // Node 0 is never a real opener, so 0 tells the caller that the closer has no partner.
  if (gBracketDepth == 0) return 0;
  const BracketEntry& e = gBrackets[--gBracketDepth];
  *square = e.square != 0;
  *colonInside = e.colonInside != 0;
  return e.node;
}

// Copies the Finger as raw bytes and returns its number, counted from 1. On success the context
// owns whatever the value holds, so the caller must not dispose of it; on 0 it still belongs to
// the caller.
UInt32 AddConstant(FormulaParseContext* c, const Finger* value) {
  const UInt32 n = c->constantCount + 1;
  if (c->constants == nullptr) {
    c->constants = NewHandle(Size(sizeof(Finger)));
    if (c->constants == nullptr) return 0;
  } else {
    SetHandleSize(c->constants, Size(n * sizeof(Finger)));
    if (MemError() != noErr) return 0;
  }
  std::memcpy(reinterpret_cast<Finger*>(*c->constants) + (n - 1), value, sizeof(Finger));
  c->constantCount = n;
  return n;
}

// For callers that need only the result code; the error span is dropped.
OSErr ParseFormulaText(UInt32 length, const unsigned char* text, ObjectID functionSet,
                       FormulaParseContext* context) {
  UInt32 start, end;
  return nbformula::ParseFormulaTextReporting(length, text, functionSet, context, &start, &end);
}

}  // extern "C"
