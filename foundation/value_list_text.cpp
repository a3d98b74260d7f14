/*
** The text form of value lists, the 'clus' handler's parse and format:
** items between braces, separated by the locale's list separator, each item
** in its element type's own text. A single value without braces is a list
** of one item, and the character 0xBF alone is the empty list.
**
** Parsing builds the new list aside and hands it over only when every item
** has read; any failure disposes what was built (item strings included), so
** the Finger is left as it was. The element handle is zero-filled when made
** so that a half-built text list never holds a stray string pointer.
*/
#include <algorithm>
#include <cstring>

#include "finger_values.h"
#include "formula_tokenizer.h"
#include "memory_wrappers.h"
#include "pascal_strings.h"
#include "value_list.h"
#include "value_list_text.h"
#include "value_text.h"

namespace {

constexpr UInt8 kEmptyListChar = 0xBF;
constexpr SInt32 kItemTextWidth = 10000;
constexpr SInt32 kNoMoreItems = -1;

const FormulaToken& TokenAt(const TokenBlock* list, SInt32 number) {
  return reinterpret_cast<const FormulaToken*>(list->tokenList)[number - 1];
}

/* Frees a list made here: its item strings, then its handle. */
void DisposeBuiltList(ValueList* list) {
  while (list->elements != nullptr && list->count > 0) ValueListDeleteItem(list, list->count);
  /* The list record is packed: its handle field cannot be passed by address. */
  Handle elements = list->elements;
  DisposeAndClear(&elements);
  list->elements = nullptr;
  list->count = 0;
}

/*
** Reads the text of each item in turn into `list`, which has room for
** `count` items. Answers 0, 2 when an item is not a value of the element
** type, or memFullErr when an item's string cannot be copied.
*/
SInt32 FillItems(const TokenBlock* tokens, SInt32 firstToken, bool braced, ValueList* list, ObjectID owner) {
  const bool ranges = list->elementType == kRangeType;
  const unsigned char separator = GetListSeparator();
  SInt16 stored = 0;
  SInt32 next = firstToken;
  while (stored < list->count && next != kNoMoreItems) {
    Str255 item;
    next = ScanListItemText(next, tokens, item, ranges, separator);
    if (braced && item[0] == 0 && list->elementType != kTextType) continue;
    Finger value;
    ClearFinger(&value);
    value.flavor = GetDefaultFlavor(list->elementType);
    if (DoStatEdits(item, list->elementType, owner, &value) == kNotAValue) return kNotAValue;
    ++stored;
    ValueListSetItem(list, stored, &value, kFalse);
    if (IsTextType(list->elementType) && !IsMissing(&value)) {
      Finger check;
      ClearFinger(&check);
      ValueListGetItem(list, stored, &check);
      if (ValueOf<Ptr>(&check) == nullptr) return memFullErr;
    }
    DisposeFinger(&value);
  }
  list->count = stored;
  if (list->count > 1) {
    SortRecord record = {list->count, ValueListCompareItems, ValueListSwapItems, list, 0};
    QuickSort(&record);
  }
  return kValueRead;
}

SInt32 ParseList(Finger* f, StringPtr text) {
  const UInt32 elementType = UInt32(f->flavor);
  const ObjectID owner = f->owner;
  const bool ranges = elementType == kRangeType;
  const unsigned char separator = GetListSeparator();
  TokenBlock tokens;
  if (TokenizeFormulaText(&tokens, text + 1, text[0]) != noErr) return kNotAValue;
  if (tokens.tokenCount == 0) {
    FreeFormulaTokens(&tokens);
    return kNotAValue;
  }

  ValueList list = {0, elementType, nullptr};
  SInt32 status = kValueRead;
  SInt32 firstToken = 1;
  const bool braced = TokenAt(&tokens, 1).theToken == tokenLeftCurly &&
                      TokenAt(&tokens, tokens.tokenCount).theToken == tokenRightCurly;
  Str255 item;
  if (braced) {
    firstToken = 2;
    for (SInt32 next = firstToken; next != kNoMoreItems;) {
      next = ScanListItemText(next, &tokens, item, ranges, separator);
      if (item[0] > 0 || elementType == kTextType) ++list.count;
    }
  } else {
    const SInt32 next = ScanListItemText(1, &tokens, item, ranges, separator);
    if (next != kNoMoreItems || item[0] == 0) status = kNotAValue;
    if (status == kValueRead && !(item[0] == 1 && item[1] == kEmptyListChar)) list.count = 1;
  }

  if (status == kValueRead && list.count > 0) {
    const SInt16 width = ListElementWidth(elementType);
    if (width == 0) {
      status = kNotAValue;
    } else {
      list.elements = NiceNewHandleClear(Size(list.count) * width);
      if (list.elements == nullptr) status = MemError() != noErr ? SInt32(MemError()) : SInt32(memFullErr);
    }
    if (status == kValueRead) status = FillItems(&tokens, firstToken, braced, &list, owner);
  }
  FreeFormulaTokens(&tokens);
  if (status != kValueRead) {
    DisposeBuiltList(&list);
    return status;
  }
  SetListOf(f, list);
  f->flavor = SInt16(elementType);
  f->owner = owner;
  return kValueRead;
}

SInt32 FormatList(const Finger* f, StringPtr destination) {
  destination[0] = 0;
  const ValueList list = ListOf(f);
  if (list.count < 0) return kTypeHandlerFailed;
  const bool ranges = list.elementType == kRangeType;
  bool braced = true;
  Finger item;
  ClearFinger(&item);
  if (list.count == 1) {
    ValueListGetItem(&list, 1, &item);
    braced = ranges && !RangeBoundsEqual(reinterpret_cast<const RangeValue*>(item.value));
  }
  const unsigned char separator = GetListSeparator();
  if (braced) MyCharConCat(destination, '{');
  for (SInt16 i = 1; i <= list.count; ++i) {
    ClearFinger(&item);
    item.owner = f->owner;
    item.flavor = f->flavor;
    ValueListGetItem(&list, i, &item);
    Str255 text;
    MString(text, &item, f->digits, kItemTextWidth);
    if (!ranges) QuoteNameIfNeeded(text);
    if (i > 1) MyCharConCat(destination, separator);
    MyConCat(destination, text);
  }
  if (braced) MyCharConCat(destination, '}');
  return kTypeHandlerDone;
}

}  // namespace

extern "C" {

SInt32 ScanListItemText(SInt32 firstToken, const TokenBlock* tokens, StringPtr destination, Boolean ranges,
                        unsigned char separator) {
  destination[0] = 0;
  if (firstToken < 0) return kNoMoreItems;
  for (SInt32 i = std::max<SInt32>(firstToken, 1);; ++i) {
    if (i > tokens->tokenCount) return kNoMoreItems;
    const FormulaToken& token = TokenAt(tokens, i);
    switch (token.theToken) {
      case tokenWhite:
      case tokenNewLine:
      case tokenEscape:
        continue;
      case tokenRightCurly:
        return kNoMoreItems;
      default:
        break;
    }
    if (token.length == 1 && UInt8(token.position[0]) == separator) return i + 1;
    if (!ranges && (token.theToken == tokenLeftLit || token.theToken == tokenRightLit || token.theToken == token2Quote)) {
      continue;
    }
    const SInt32 room = 255 - destination[0];
    const SInt32 n = std::clamp<SInt32>(token.length, 0, room);
    if (n > 0) std::memcpy(destination + 1 + destination[0], token.position, size_t(n));
    destination[0] = UInt8(destination[0] + n);
  }
}

SInt32 ClusterTextOperation(SInt32 op, Finger* f, StringPtr text) {
  if (f == nullptr || text == nullptr) return kTypeHandlerFailed;
  return op == kTypeHandlerParse ? ParseList(f, text) : FormatList(f, text);
}

}  // extern "C"
