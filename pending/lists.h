/*
** Stand-in for the list control until it lands: a list of lines drawn by
** its owner's procedure, one selected line at most, no scrolling. Dialog
** list items are built on it; the names are the list control's own.
*/
#ifndef NB_PENDING_LISTS_H
#define NB_PENDING_LISTS_H

#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

struct ListRecord;
/* Messages: 1 dispose, 5 draw line `line` in `lineRect`, 7 name it. */
typedef SInt32 (*ListProc)(SInt16 message, ListRecord* list, SInt32 line, const Rect* lineRect,
                           StringPtr text);

struct ListRecord {
  WindowPtr window = nullptr;
  Rect rect = {0, 0, 0, 0};
  SInt32 lineCount = 0;
  SInt32 selected = 0; /* 0: none */
  SInt16 lineHeight = 16;
  SInt16 state = 3;    /* 2 inactive, 3 active */
  ListProc proc = nullptr;
  uintptr_t clientRef = 0;
};

extern "C" {

void InitList(ListRecord* list, WindowPtr window, const Rect* rect, SInt32 lineCount, ListProc proc);
void CleanUpList(ListRecord* list);
void DrawList(ListRecord* list);
SInt32 ListFirstSelected(ListRecord* list);
void SetListSelection(ListRecord* list, SInt32 line);
void SetListState(ListRecord* list, SInt16 state);
void FrameList(ListRecord* list);
void UnframeList(ListRecord* list);
/* A click at `pt` (local): true when it selected a line; `doubleClick` is
   set for a second click on the same line within the double-click time. */
Boolean HitScrollList(ListRecord* list, Point pt, UInt32 when, Boolean* doubleClick);
/* The list's standard keys: Home (1), End (4), up (30) and down (31) move
   the selection; other characters from space up (and Backspace) edit the
   caller's typed text, emptied after a pause of more than 45 ticks since
   *lastKeyTicks, and select the first line that begins with it, letter
   case aside. *lastKeyTicks becomes the current tick count. */
void ListDoStdKeys(ListRecord* list, UInt8 key, UInt32* lastKeyTicks, Str255 typed);
}

#endif
