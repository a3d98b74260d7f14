/*
** Value lists: item access, deletion and sorting, and the 'clus' type
** handler's description of its table entry.
**
** A list owns its element handle and, for text element types, every item's
** string: storing a text item stores a copy, deleting one frees it, and a
** copied list gets copies of the strings, so no two lists share one.
*/
#include <algorithm>
#include <cstring>

#include "finger_values.h"
#include "memory_wrappers.h"
#include "pascal_strings.h"
#include "value_list.h"

namespace {

bool ItemInRange(const ValueList* list, SInt16 item, SInt16 width) {
  if (list->elements == nullptr || width <= 0 || item < 1 || item > list->count) return false;
  return GetHandleSize(list->elements) >= Size(item) * width;
}

UInt8* ItemAddress(const ValueList* list, SInt16 item, SInt16 width) {
  return reinterpret_cast<UInt8*>(*list->elements) + size_t(item - 1) * size_t(width);
}

Ptr TextItem(const ValueList* list, SInt16 item) {
  return ReadAt<Ptr>(ItemAddress(list, item, SInt16(sizeof(Ptr))));
}

}  // namespace

bool DuplicateListStrings(ValueList* list) {
  if (!IsTextType(list->elementType) || list->elements == nullptr) return true;
  SInt16 width = SInt16(sizeof(Ptr));
  bool complete = true;
  for (SInt16 i = 1; i <= list->count && ItemInRange(list, i, width); ++i) {
    Ptr s = TextItem(list, i);
    Ptr copy = s == nullptr ? nullptr : NewPtrFromPString(reinterpret_cast<StringPtr>(s));
    if (s != nullptr && copy == nullptr) complete = false;
    WriteAt(ItemAddress(list, i, width), copy);
  }
  return complete;
}

extern "C" {

void ValueListGetItem(const ValueList* list, SInt16 item, Finger* f) {
  SInt16 width = ListElementWidth(list->elementType);
  if (width == 0) return;
  f->type = list->elementType;
  if (!ItemInRange(list, item, width)) {
    ReturnMissing(f);
    return;
  }
  const UInt8* at = ItemAddress(list, item, width);
  if (list->elementType == kEnumType) {
    f->value[kLevelByte] = at[0];
  } else {
    std::memcpy(f->value, at, size_t(width));
  }
}

void ValueListSetItem(ValueList* list, SInt16 item, const Finger* f, Boolean sort) {
  SInt16 width = ListElementWidth(list->elementType);
  if (!ItemInRange(list, item, width)) return;
  Finger value;
  ClearFinger(&value);
  value.type = list->elementType;
  value.owner = f->owner;
  TransValue(f, &value);
  UInt8* at = ItemAddress(list, item, width);
  if (IsTextType(list->elementType)) {
    Ptr old = ReadAt<Ptr>(at);
    Ptr s = ValueOf<Ptr>(&value);
    Ptr copy = s == nullptr ? nullptr : NewPtrFromPString(reinterpret_cast<StringPtr>(s));
    WriteAt(at, copy);
    if (old != nullptr) DisposePtr(old);
  } else if (list->elementType == kEnumType) {
    at[0] = value.value[kLevelByte];
  } else {
    std::memcpy(at, value.value, size_t(width));
  }
  if (sort && list->count > 1) {
    SortRecord record = {list->count, ValueListCompareItems, ValueListSwapItems, list, 0};
    QuickSort(&record);
  }
}

void ValueListDeleteItem(ValueList* list, SInt16 item) {
  SInt16 width = ListElementWidth(list->elementType);
  if (list->elements == nullptr || item < 1 || item > list->count) return;
  if (width > 0 && ItemInRange(list, item, width) && IsTextType(list->elementType)) {
    Ptr s = TextItem(list, item);
    if (s != nullptr) DisposePtr(s);
  }
  if (list->count == 1 || width == 0 || !ItemInRange(list, list->count, width)) {
    /* The list record is packed: its handle field cannot be passed by address. */
    Handle elements = list->elements;
    DisposeAndClear(&elements);
    list->elements = nullptr;
    list->count = 0;
    return;
  }
  /* Closing the gap in place: shrinking a block never fails, so no item can be lost. */
  UInt8* base = reinterpret_cast<UInt8*>(*list->elements);
  std::memmove(base + size_t(item - 1) * size_t(width), base + size_t(item) * size_t(width),
               size_t(list->count - item) * size_t(width));
  list->count--;
  NiceSetHandleSize(list->elements, Size(list->count) * width);
}

Boolean ValueListCompareItems(SortRecord* record, SInt32 i, SInt32 j) {
  const auto* list = static_cast<const ValueList*>(record->context);
  Finger a, b;
  ClearFinger(&a);
  ClearFinger(&b);
  ValueListGetItem(list, SInt16(i), &a);
  ValueListGetItem(list, SInt16(j), &b);
  return CompareFingers(&a, &b) == -1;
}

void ValueListSwapItems(SortRecord* record, SInt32 i, SInt32 j) {
  const auto* list = static_cast<const ValueList*>(record->context);
  SInt16 width = ListElementWidth(list->elementType);
  if (!ItemInRange(list, SInt16(std::max(i, j)), width)) return;
  SwapEqualBlocks(ItemAddress(list, SInt16(i), width), ItemAddress(list, SInt16(j), width), width);
}

SInt32 ClusterTypeHandler(SInt32 op, void* p, StringPtr) {
  switch (op) {
    case kTypeHandlerDescribe: {
      auto* entry = static_cast<DataTypeInfo*>(p);
      entry->flavorCount = 0;
      entry->defaultFlavor = UInt8(kRangeType);
      entry->width = 10;
      entry->name = 'clus';
      return kTypeHandlerDone;
    }
    case kTypeHandlerFlavorName:
    case kTypeHandlerDispose:
      return kTypeHandlerDone;
    default:
      return kTypeHandlerFailed;
  }
}

}  // extern "C"
