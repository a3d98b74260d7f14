/*
** Items of a value list, the value of a 'clus' Finger: count items of one
** element type in a handle, item n (1-based) at index n - 1. The list owns
** its element handle and the strings of its text items.
*/
#ifndef NB_INCLUDE_VALUE_LIST_H
#define NB_INCLUDE_VALUE_LIST_H

#include "finger.h"
#include "index.h"

extern "C" {

void ValueListGetItem(const ValueList* list, SInt16 item, Finger* f);
void ValueListSetItem(ValueList* list, SInt16 item, const Finger* f, Boolean sort);
void ValueListDeleteItem(ValueList* list, SInt16 item);
Boolean ValueListCompareItems(SortRecord* record, SInt32 i, SInt32 j);
void ValueListSwapItems(SortRecord* record, SInt32 i, SInt32 j);
/* The two bounds of a range are the same value of its element type (the kind
   is not looked at). */
Boolean RangeBoundsEqual(const RangeValue* range);
}

#endif
