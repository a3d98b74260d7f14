/*
** The program's list control and the hierarchical lists it shows.
**
** A ListRecord lives inside its owner's data (a dialog item's state, a
** browser tile); the control never allocates it and never keeps the lines:
** the owner's ListProc draws and names every line. Lines and entries are
** numbered from 1, 0 meaning none. Geometry is in the local coordinates of
** the list's window.
**
** A HierarchicalList is an outline of entries kept in pre-order (a heading
** is followed by its subtree), with a line index from visible lines to
** entries that every query rebuilds when the list changed.
**
** Stored forms ('List', 'Hier') are little-endian like every other stored
** block of a document; the readers check each count against the bytes
** before using it.
*/
#ifndef NB_INCLUDE_LIST_CONTROL_H
#define NB_INCLUDE_LIST_CONTROL_H

#include "index.h"
#include "om.h"
#include "om_protocols.h"
#include "platform/controls/controls.h"
#include "platform/events/events.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

struct ListRecord;

/* Messages of a list procedure. */
enum : SInt32 {
  kListInit = 0,
  kListDispose = 1,
  kListMouseDown = 2,
  kListMouseTrack = 3,
  kListMouseUp = 4,
  kListDrawLine = 5,
  kListHighlightRegion = 6,
  kListLineText = 7,
};

/* States of a list. */
enum : UInt32 {
  kListHidden = 0,
  kListShownEmpty = 1,
  kListInactive = 2,
  kListActive = 3,
};

/* The single argument of a list procedure, built for one call. Which fields
   a message reads: 2, 3 everything; 5 line, lineRect, selected; 6 rgn
   (empty on entry); 7 line, text (empty on entry). */
struct ListProcParams {
  ListRecord* list;
  SInt32 message;
  SInt16 line;
  RgnHandle rgn;
  Rect lineRect;
  Point where;      /* relative to lineRect's top-left corner */
  UInt8 selected;   /* message 5 */
  Str255 text;      /* message 7 */
  SInt16 downLine;
  Point downWhere;  /* relative to downLine's rectangle */
  UInt8 shift;
  UInt8 command;
};
typedef UInt32 (*ListProc)(ListProcParams* params);

constexpr UInt32 kListTag = 0x4C697374; /* 'List' */

struct ListRecord {
  UInt32 tag;
  ListProc proc;
  WindowPtr window;
  SInt16 topLine;
  SInt16 visibleLines;
  Rect listRect;
  SInt16 lineHeight;
  SInt16 fontNum;
  SInt16 fontSize;
  SInt16 anchorLine;
  UInt32 clickTicks;
  UInt32 state;
  UInt8 multiple;
  UInt8 toggle;
  UInt8 rangeRemoves;
  UInt8 keepRect;
  SInt16 rangeFirst;
  SInt16 rangeLast;
  SInt16 selCount;
  Handle selLines;       /* SInt32 line numbers, ascending */
  Handle selectableBits; /* bit n-1 for line n, most significant first */
  SInt16 lineCount;
  Handle clientHandle;
  ControlHandle scrollBar;
  uintptr_t clientRef;
  SInt16 topOffset;
  SInt16 bottomOverhang;
  UInt8 growBox;
};

/* Hierarchical lists. */
constexpr UInt32 kHierTag = 0x48696572; /* 'Hier' */

struct HierarchicalEntry {
  UInt16 link;
  UInt8 open;
  UInt8 selected;
  SInt16 depth;
  SInt16 childCount;
  UInt32 refcon;
};

struct HierarchicalRecord {
  UInt32 tag;
  SInt16 headingSlots;
  Handle headingMap; /* UInt16 entry index per slot, 0 = free */
  SInt16 entryCount;
  Handle entries;    /* HierarchicalEntry */
  UInt8 indexStale;
  SInt16 lineCountVisible;
  Handle lineIndex;  /* UInt16 entry index per line */
};
typedef HierarchicalRecord** HierarchicalList;

/* Messages to a hierarchical list's owner that translate reference values
   to and from their stored form. */
/* kHierRefconToStored and kHierRefconFromStored, in om.h. */
struct HierRefconMessage {
  OMMessage header;
  UInt32 value;      /* in: the refcon or the stored value */
  UInt32 translated; /* out, on answer 0 */
};

/* Statuses of the stored forms. */
constexpr OSErr kListFormDamaged = 3;

typedef Boolean (*HierLessProc)(SortRecord* record, SInt32 i, SInt32 j);
/* The context of a hierarchical sort's SortRecord. */
struct HierSortContext {
  HierarchicalList list;
  SInt16 siblingCount;
  Handle siblings; /* UInt16 entry indices */
  void* data;
};

extern "C" {

/* Set-up and lifetime. */
void InitList(ListRecord* list, WindowPtr window, const Rect* rect, SInt16 lineCount, ListProc proc);
void ReInitList(ListRecord* list, SInt16 lineCount, ListProc proc);
void CleanUpList(ListRecord* list);
Boolean ValidListRecord(const ListRecord* list);
void AttachListRecord(ListRecord* list, ListProc proc, WindowPtr window, Handle clientHandle,
                      uintptr_t clientRef);
OSErr WriteListRecord(const ListRecord* list, ObjectID stream, Handle fontTable);
OSErr ReadListRecord(ObjectID stream, Handle fontTable, ListRecord* list);
uintptr_t ListGetClientRef(const ListRecord* list);
void ListSetClientRef(ListRecord* list, uintptr_t ref);

/* Layout. */
void MakeListPartsJive(ListRecord* list);
void MuckWithListSizes(ListRecord* list, const Rect* outerRect, SInt16 lineHeight, Boolean keepRect);
void ResizeList(ListRecord* list, const Rect* outerRect);
void SetListGrowBoxState(ListRecord* list, Boolean on);
void ListSetFont(ListRecord* list, SInt16 font, SInt16 size);
void GetListGrowBoxRect(const ListRecord* list, Rect* out);
Boolean HitInListGrowBox(const ListRecord* list, Point pt);

/* Line count and scrolling. */
void ChangedListNameCount(ListRecord* list);
void UpdateNameCount(ListRecord* list);
void SetListControls(ListRecord* list, SInt16 top);
void PositionSelection(ListRecord* list, SInt16 mode);
void ScrollListLines(ListRecord* list, SInt16 n);
void ListScrollAction(ControlHandle control, SInt16 part);
void ListSetLineCount(ListRecord* list, SInt16 n);
SInt16 ClampLineToVisible(const ListRecord* list, SInt16 n);

/* Selection. */
void SetListsSelectionMethod(ListRecord* list, Boolean single, Boolean toggle);
Boolean IsListSelected(const ListRecord* list, SInt16 n);
SInt16 ListFirstSelected(const ListRecord* list);
SInt16 GetListSelectCount(const ListRecord* list);
void SetLineState(ListRecord* list, SInt16 n, Boolean selectable);
Boolean IsLineSelectable(const ListRecord* list, SInt16 n);
Boolean IsLineVisible(const ListRecord* list, SInt16 n);
void SetListSelection(ListRecord* list, SInt16 n);
void AddToListSelection(ListRecord* list, SInt16 n);
void RemoveFromListSelection(ListRecord* list, SInt16 n);
void ListDeselect(ListRecord* list);
void ListCommitRange(ListRecord* list, SInt16 first, SInt16 last, Boolean removes);
void ListHighlightRegion(ListRecord* list, RgnHandle rgn);

/* Geometry and drawing. */
void GetListRect(const ListRecord* list, SInt16 n, Rect* out);
void GetClippedListRect(const ListRecord* list, SInt16 n, Rect* out);
void FindWhere(const ListRecord* list, SInt16 v, SInt16* outLine, Rect* outRect);
void DrawLineInList(ListRecord* list, SInt16 n);
void RedrawTheseListLines(ListRecord* list, SInt32 count, Handle lines);
void RedrawListSelection(ListRecord* list);
void DrawList(ListRecord* list);
void FrameList(ListRecord* list);
void UnframeList(ListRecord* list);
void SetListState(ListRecord* list, UInt32 state);
RgnHandle ListLinesRegion(const ListRecord* list, SInt32 count, Handle lines);
Boolean ListScrollToTopIfFits(ListRecord* list);
void ListGetText(ListRecord* list, SInt16 n, StringPtr out);

/* Mouse and keyboard. */
Boolean HitScrollList(ListRecord* list, Point pt, WindowPtr window, const EventRecord* event,
                      Boolean* outInList, Boolean* outDoubleClick);
Boolean ListHit(ListRecord* list, Point pt, UInt32 when, Boolean shift, Boolean command);
Boolean ListDoubleClicked(const ListRecord* list, Point pt, UInt32 when);
void ListDoStdKeys(ListRecord* list, SInt16 key, UInt32* lastKeyTicks, StringPtr typed);
void FindMatch(ConstStr255Param typed, ListRecord* list, Boolean sameLength, SInt16* outLine,
               Boolean* outUnique);

/* Ready-made fillings: objects of a class grouped by document, the rows of
   a variable, a growing list of object identifiers. */
OSErr ObjectListFill(ListRecord* list, ObjectID document, ClassID classID, Boolean skipBuiltIn);
OSErr ObjectListDispose(ListRecord* list);
UInt32 ObjectListSelectedRefcon(const ListRecord* list);
SInt16 ObjectListFindLine(const ListRecord* list, UInt32 refcon);
void ObjectListSelectObject(ListRecord* list, UInt32 refcon);
OSErr RowListInit(ListRecord* list, ObjectID variable);
OSErr RowListDispose(ListRecord* list);
OSErr ValueListInit(ListRecord* list);
OSErr ValueListDispose(ListRecord* list);
OSErr ValueListAppend(ListRecord* list, UInt32 value);
OSErr ValueListRemoveLine(ListRecord* list, SInt16 n);
UInt32 ValueListGetValue(const ListRecord* list, SInt16 n);

/* Hierarchical lists. */
HierarchicalList NewHierarchicalList(void);
Boolean ValidHierarchicalList(HierarchicalList h);
void TossHierarchicalList(HierarchicalList* h);
HierarchicalList DuplicateHierarchicalList(HierarchicalList h);
SInt16 NewHierarchicalHeading(HierarchicalList h, SInt16 parentSlot, UInt32 refcon);
SInt16 NewHierarchicalEntry(HierarchicalList h, SInt16 parentSlot, UInt32 refcon);
SInt16 MapHeadingToEntry(HierarchicalList h, SInt16 slot);
void RemoveHierarchicalEntry(HierarchicalList h, SInt16 entry);
void RemoveHeadingsKeepingElements(HierarchicalList h);
SInt16 ValidHeadingCount(HierarchicalList h);
void OpenAllHeadings(HierarchicalList h);
void CloseAllHeadings(HierarchicalList h);
void BuildHierarchicalLineIndex(HierarchicalList h);
SInt16 GetLinesElement(HierarchicalList h, SInt16 line);
SInt16 GetElementsLineNo(HierarchicalList h, SInt16 entry);
void GetHierarchicalEntrysInfo(HierarchicalList h, SInt16 line, HierarchicalEntry* out);
Boolean EntryIsAHeading(HierarchicalList h, SInt16 line);
void FirstNLastElementsThisSubtree(HierarchicalList h, SInt16 entry, SInt16* outFirst, SInt16* outLast);
Boolean NextElementThisSubtree(HierarchicalList h, SInt16 entry, SInt16 last, SInt16* outNext);
void SortHierarchicalList(HierarchicalList h, HierLessProc less, void* data);
void SortObjectHiearchyByName(HierarchicalList h);
void SyncHierarchySelectionWithList(const ListRecord* list, HierarchicalList h);
void SyncListSelectionWithHierarchy(HierarchicalList h, ListRecord* list);
OSErr ExtractRefConsFromSelection(HierarchicalList h, SInt32 count, Handle lines, Handle* outRefcons);
SInt16 FindThisRefconsElement(HierarchicalList h, UInt32 refcon);
OSErr WriteHierarchicalList(HierarchicalList h, ObjectID owner, ObjectID stream);
OSErr ReadHierarchicalList(ObjectID stream, ObjectID owner, HierarchicalList* outList);

}  // extern "C"

#endif
