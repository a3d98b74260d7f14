/*
** The name lists of a function set (TUserFunction message 355). The word
** list finds a function from any word or symbol of its pattern outside
** the pattern's bracket groups (the compiler's exact lookup); the lookup list finds it from its whole
** spelling or from a later word of it (the browser's type-to-select). Both
** are sorted by text, case-insensitive with diacritics significant, and a
** text that two items share is marked not unique, because a lookup that
** lands on it cannot tell the functions apart.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "formula/function_internal.h"
#include "platform/intl/compare.h"
#include "platform/intl/script.h"
#include "platform/memory/memory.h"

namespace {

/* What a pattern writes inside its bracket groups are suggested arguments
   ("RandomUniform(0, 1)", "Mean(?, AllRows)", "Find(?,?,?,false)"), not
   words: the matcher takes a pattern's group as one operand and never reads
   them, and as words they would turn every 0, 1, "false" or keyword of a
   formula into a function word of that function. Brackets with a colon
   inside ("[?:?]") form no group, so an interval's marks stay words. */
bool IsElement(const FormulaParseContext& c, const FormulaParseNode& n) {
  if (n.kind == kNodeGroup || nbformula::IsPlaceholderNode(c, n)) return false;
  return !(n.kind < kNodeConstant && n.kind == tokenWhite);
}

/* The pool offsets of a pattern's elements in text order, outside its
   groups. A damaged chain cannot loop: no walk visits more nodes than there
   are. */
void CollectElements(const FormulaParseContext& c, UInt32 first, std::vector<UInt32>* texts, UInt32* budget) {
  for (UInt32 n = first; n != 0 && *budget > 0; --*budget) {
    const FormulaParseNode* node = nbformula::PatternNode(c, n);
    if (node == nullptr) return;
    if (IsElement(c, *node) && nbformula::PoolString(c, node->text) != nullptr) {
      texts->push_back(node->text);
    }
    n = node->next;
  }
}

std::vector<UInt32> PatternElements(const FormulaParseContext& c, UInt32 root) {
  std::vector<UInt32> texts;
  const FormulaParseNode* r = nbformula::PatternNode(c, root);
  if (r == nullptr) return texts;
  UInt32 budget = c.nodeCount;
  CollectElements(c, r->kind == kNodeGroup ? r->value : root, &texts, &budget);
  return texts;
}

/* Sorts by text and marks the items whose text another item shares. */
void SortAndMarkShared(const FormulaParseContext& c, std::vector<FunctionNameItem>* items) {
  auto text = [&c](const FunctionNameItem& i) { return nbformula::PoolString(c, i.text); };
  std::stable_sort(items->begin(), items->end(), [&](const FunctionNameItem& a, const FunctionNameItem& b) {
    return RelString(text(a), text(b), false, true) < 0;
  });
  for (size_t i = 1; i < items->size(); ++i) {
    if (RelString(text((*items)[i - 1]), text((*items)[i]), false, true) == 0) {
      (*items)[i - 1].unique = 0;
      (*items)[i].unique = 0;
    }
  }
}

Handle HandleOf(const std::vector<FunctionNameItem>& items) {
  Handle h = NewHandle(Size(items.size() * sizeof(FunctionNameItem)));
  if (h != nullptr && !items.empty()) std::memcpy(*h, items.data(), items.size() * sizeof(FunctionNameItem));
  return h;
}

}  // namespace

namespace nbformula {

OMStatus BuildNameLists(BuildNameListsMessage& m) {
  m.wordCount = 0;
  m.lookupCount = 0;
  m.words = nullptr;
  m.lookups = nullptr;
  UserFunctionLibrary* lib = FunctionLibrary();
  if (lib == nullptr) return kOMNotHandled;
  if (m.count != 0 && (m.functions == nullptr || GetHandleSize(m.functions) < Size(m.count * sizeof(ObjectID)))) {
    return paramErr;
  }
  std::vector<FunctionNameItem> words;
  std::vector<FunctionNameItem> lookups;
  for (UInt32 i = 0; i < m.count; ++i) {
    ObjectID function = reinterpret_cast<const ObjectID*>(*m.functions)[i];
    UserFunctionEntry* e = EntryOfFunction(function);
    if (e == nullptr) continue;
    std::vector<UInt32> elements = PatternElements(lib->patterns, e->patternRoot);
    e = EntryOfFunction(function);
    if (elements.empty()) {
      e->flags |= kFunctionNoWord;
    } else {
      e->flags &= ~UInt32(kFunctionNoWord);
    }
    for (UInt32 text : elements) words.push_back(FunctionNameItem{i + 1, text, 1, 0});
    if (PoolString(lib->patterns, e->spelling) != nullptr) lookups.push_back(FunctionNameItem{i + 1, e->spelling, 1, 0});
    for (size_t k = 1; k < elements.size(); ++k) lookups.push_back(FunctionNameItem{i + 1, elements[k], 1, 1});
  }
  SortAndMarkShared(lib->patterns, &words);
  SortAndMarkShared(lib->patterns, &lookups);
  m.words = HandleOf(words);
  m.lookups = HandleOf(lookups);
  if (m.words == nullptr || m.lookups == nullptr) {
    if (m.words != nullptr) DisposeHandle(m.words);
    if (m.lookups != nullptr) DisposeHandle(m.lookups);
    m.words = m.lookups = nullptr;
    return kOMComputationOutOfMemory;
  }
  m.wordCount = UInt32(words.size());
  m.lookupCount = UInt32(lookups.size());
  return kOMDone;
}

}  // namespace nbformula
