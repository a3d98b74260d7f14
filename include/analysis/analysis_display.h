/*
** The display side of the analysis framework: the base display class's data
** (AnalysisDisplayData with its three item lists), the item and its
** wildcards, the records a display fills to make view displays and
** calculated variables, one argument record per message code of the item
** protocol (1925-1943, 1756) and of the display objects the framework
** talks to (1400-1427), and the functions plug-in display classes call.
**
** Records here live only in memory and have native field sizes; ADItem
** arrays therefore have the stride sizeof(ADItem). The stored display
** block is written field by field (analysis/display_stored.cpp), never by
** copying these structs.
*/
#ifndef NB_INCLUDE_ANALYSIS_DISPLAY_H
#define NB_INCLUDE_ANALYSIS_DISPLAY_H

#include "analysis.h"
#include "om.h"
#include "om_messages.h"
#include "string_store.h"
#include "variable_usage.h"

/* ---- Items and lists ---- */

/* One output of a display. */
struct ADItem {
  ObjectID object;            /* the variable, or the innard of a view display */
  SInt16 type;                /* as a rule the display type */
  SInt16 number;              /* numbers the items of one type, from 1 */
  SInt16 useCount;            /* list 1 only: how many other outputs use it */
};

/* The lists of a display; 0 means all lists where an operation allows it. */
enum : SInt16 {
  kADAllLists = 0,
  kADResultVariables = 1,
  kADCalculatedVariables = 2,
  kADViewDisplays = 3,
};

/* Wildcards: match any value, on either side of a comparison. */
constexpr SInt16 kADAnyValue = SInt16(-32765);          /* 0x8003 */
constexpr ObjectID kADAnyObject = 0xFFFF8003u;

/* Match modes of a pattern against an item. */
enum : SInt32 {
  kADMatchAll = 0,            /* object, type and number */
  kADMatchObject = 1,
  kADMatchTypeNumber = 2,
};

/* The answer list of ADIdentifyItem for an absent object. */
constexpr UInt16 kADNoList = 0xFFFF;

/* The data handle of a display object: this fixed part, then the items of
   list 1, 2 and 3 one after the other, room for at least one item (the
   spare slot zero) even when every list is empty. */
struct AnalysisDisplayData {
  ObjectID display;
  ObjectID result;
  ObjectID analysis;
  SInt32 counts[3];           /* lists 1, 2, 3; never negative */
};
static_assert(sizeof(AnalysisDisplayData) % alignof(ADItem) == 0, "items follow the fixed part");

inline Size AnalysisDisplayDataSize(SInt32 items) {
  return static_cast<Size>(sizeof(AnalysisDisplayData)) +
         static_cast<Size>(items < 1 ? 1 : items) * static_cast<Size>(sizeof(ADItem));
}
inline ADItem* AnalysisDisplayItems(AnalysisDisplayData* data) {
  return reinterpret_cast<ADItem*>(reinterpret_cast<char*>(data) + sizeof(AnalysisDisplayData));
}

/* What the object manager puts into a display's dispose message (6). */
enum : UInt32 {
  kDisplayDisposeOrdinary = 0,
  kDisplayDisposeRegistry = 1,
  kDisplayDisposeDocument = 2,
};

/* Names a variable of an output by its role and ordinal; a list of them
   is a handle of these records. */
struct VarSpec {
  SInt16 role;
  SInt16 ordinal;
};
/* Roles of the parts of a table. */
enum : SInt16 { kVarSpecTableBody = 5000, kVarSpecRowHeader = 5001, kVarSpecColumnHeader = 5002 };

/* A number format: display format, format option, spare. */
struct NumberInfo {
  UInt16 format;
  UInt8 option;
  UInt8 spare;
};
constexpr UInt16 kNumberFormatGeneral = 3;

/* What UpdateADItems hands to its callbacks. */
struct ADUpdateContext {
  Handle displayData;
  Handle rep;
  UInt16 resultStatus;
  UInt32 changeKind;
  uintptr_t privateData;
};

typedef OMStatus (*ADItemProc)(const ADItem* item, uintptr_t refCon);
typedef OMStatus (*ADUpdateProc)(const ADItem* item, const ADUpdateContext* context);

/* ---- View displays ---- */

/* What a display fills before CreateViewDisplay, CreateLineOrCurveDisplay
   or CreateCalcVar. */
struct ViewDisplayRequest {
  Handle displayData;         /* AnalysisDisplayData of the calling display */
  SInt16 itemType;
  SInt16 itemNumber;
  ClassID innardClass;        /* 102 a table; a plot class (115-136) a graph */
  ObjectID view;
  ObjectID existingInnard;    /* 0: a new display object; else join its display object */
  UInt32 displayOption;       /* passed unchanged to the display object */
  UInt8 displayFlag;          /* passed unchanged to the display object */
  ObjectID analysis;
  ObjectID analysisDisplay;
  VarUsage usage;             /* the variables the view display shows; may be 0 */
  Handle scratchItems;        /* ADItems, one per usage entry; may be 0 */
  Handle pendingList2;        /* ADItems appended instead of inserted; may be 0 */
  Handle pendingList3;
  SInt16 pendingCount2;
  SInt16 pendingCount3;
  UInt8 graphSetting;         /* for a new graph */
};

/* Built from a request; a display object's innard keeps it to reach its
   analysis display later. */
struct DisplaySourceRecord {
  ObjectID analysis;
  ObjectID analysisDisplay;
  SInt16 itemType;
  SInt16 itemNumber;
  UInt32 displayOption;
  UInt8 displayFlag;
  UInt8 zero;
};

/* ---- Message codes ---- */
enum : SInt32 {
  kDisplayDescribeItem = 1756,
  kDisplaySetResult = 1925,
  kDisplayGetResult = 1926,
  kADGetItemList = 1927,
  kADInsertItems = 1930,
  kADDisposeItems = 1931,
  kADRemoveItems = 1932,
  kADSetUseCount = 1933,
  kADGetUseCount = 1934,
  kADReturnItemID = 1935,
  kADIdentifyItem = 1936,
  kADCountItems = 1937,
  kADForEachItem = 1938,
  kDisplayMapVarSpecToIDs = 1939,
  kDisplayMapVarSpecToUsage = 1940,
  kADIncrementUseCounts = 1941,
  kADReleaseUses = 1942,
  kADSyncItems = 1943,
  kDisplayGraphQuery = 1944,
  /* display objects (tables and graphs) and their innards */
  kDisplayObjectAddInnard = 1400,
  kDisplayObjectAddNote = 1402,
  kDisplayObjectSync = 1408,
  kDisplayObjectCreateInnard = 1406,
  kDisplayObjectGetInnard = 1407,
  kDisplayObjectGetNumberInfo = 1413,
  kDisplayObjectSetNumberInfo = 1414,
  kInnardGetDisplayObject = 1426,
  kInnardTakeSource = 1427,
  kGraphSetSetting = 613,
  kSpreadSheetClearCellFormats = 1826,
  kSpreadSheetInsertCellFormat = 1828,
};

/* ---- Message records ---- */

/* 1925 set, 1926 get (out) the result. */
struct DisplayResultMessage {
  OMMessage header;
  ObjectID result;
};

/* 1927: the items of a list (0 all). */
struct ADItemListMessage {
  OMMessage header;
  SInt16 list;
  ADItem* items;              /* out: valid until the handle changes */
  SInt32 count;               /* out */
};

/* 1930: insert items. */
struct ADInsertMessage {
  OMMessage header;
  SInt16 list;
  SInt32 count;
  const ADItem* items;
};

/* 1931 remove with dispose, 1932 without. */
struct ADRemoveMessage {
  OMMessage header;
  SInt16 list;
  ADItem pattern;
  SInt32 mode;
};

/* 1933 set (in), 1934 get (out) the use count of the first match. */
struct ADUseCountMessage {
  OMMessage header;
  SInt16 list;
  ADItem pattern;
  SInt32 mode;
  SInt16 useCount;
};

/* 1935: the object of an item by type and number. */
struct ADItemIDMessage {
  OMMessage header;
  SInt16 list;
  SInt16 type;
  SInt16 number;
  ObjectID object;            /* out */
};

/* 1936: identify an object's item. */
struct ADIdentifyMessage {
  OMMessage header;
  SInt16 list;
  ObjectID object;
  UInt16 type;                /* out */
  UInt16 number;              /* out */
  UInt16 foundList;           /* out */
};

/* 1937: count the items of a type. */
struct ADCountMessage {
  OMMessage header;
  SInt16 list;
  SInt16 type;
  UInt32 count;               /* out */
};

/* 1938: a callback for every item of a list. */
struct ADForEachMessage {
  OMMessage header;
  SInt16 list;
  ADItemProc proc;
  uintptr_t refCon;
};

/* 1941 raise, 1942 release uses. */
struct ADUseCountsMessage {
  OMMessage header;
  SInt16 list;
  SInt32 count;
  const ADItem* patterns;
  SInt32 mode;
};

/* 1943: sync the items of a type to a number. */
struct ADSyncMessage {
  OMMessage header;
  SInt16 list;
  SInt16 type;
  SInt16 n;
  UInt8 exact;                /* out */
};

/* 1939 (answer: handle of u32 variable ids) and 1940 (answer: VarUsage). */
struct VarSpecMapMessage {
  OMMessage header;
  SInt16 list;
  SInt16 count;
  Handle specs;               /* VarSpec each; may be 0 with count 0 */
  DisplayItemRef item;
  Handle answer;              /* out: the caller disposes */
};

/* 1756: describe an item for the results browser. */
struct ItemDescriptionMessage {
  OMMessage header;
  StringStore store;
  ADItem item;
  SInt16 extra1;              /* cleared by the sender, may be filled */
  SInt16 extra2;
  ClassID analysisClass;      /* out */
  VarUsage usage;             /* out */
  UInt32 description;         /* out: string index, 0 none */
  UInt32 cellName;            /* out: string index, 0 none */
};

/* 1929 answers removed in DisplayBuildMessage::added. */

/* 1400 add an innard; 1407 (out) the innard; 1426 (out) the display object
   of an innard. */
struct DisplayObjectIdMessage {
  OMMessage header;
  ObjectID object;
};

/* 1402: add a note; flag 1 makes it volatile. An innard that receives it
   puts itself in `source` and forwards it to its display. */
struct DisplayNoteMessage {
  OMMessage header;
  ConstStr255Param text;
  UInt8 flag;
  ObjectID source;
};

/* 1406 create the innard; 1427 keep the source (innardClass unused). */
struct DisplaySourceMessage {
  OMMessage header;
  DisplaySourceRecord source;
  ClassID innardClass;
};

/* 1413 (out), 1414: number format. */
struct DisplayNumberInfoMessage {
  OMMessage header;
  NumberInfo info;
};

/* 1828: a cell format keyed by a handle of two i32 (row, column). */
struct CellFormatMessage {
  OMMessage header;
  Handle key;
  UInt8 format[8];
};

extern "C" {

/* ---- Lists on a display's data handle ---- */
void ADGetItemList(Handle data, SInt32 list, ADItem** items, SInt32* count);
ObjectID ADGetItemID(Handle data, SInt32 list, UInt16 type, UInt16 number, Handle pending, SInt32 pendingCount);
OMStatus ADIdentifyItem(Handle data, SInt32 list, ObjectID object, UInt16* type, UInt16* number, UInt16* foundList);
UInt32 ADCountItems(Handle data, SInt32 list, SInt16 type);
OMStatus ADDoForEachItem(Handle data, SInt32 list, ADItemProc proc, uintptr_t refCon);
OMStatus ADInsertItems(Handle data, SInt32 list, SInt32 count, const ADItem* items);
void ADIncrUseCounts(Handle data, SInt32 list, SInt32 count, const ADItem* patterns, SInt32 mode);
OMStatus ADRemoveItems(Handle data, SInt16 list, const ADItem* pattern, SInt32 mode, UInt8 dispose);
OMStatus ADSyncItems(Handle data, SInt32 list, SInt16 type, SInt16 n, UInt8* exact);
void GetADItemDescription(Handle data, UInt32 classCode, SInt32 stringList, UInt8 cellName,
                          ItemDescriptionMessage* record);
OMStatus UpdateADItems(Handle data, Handle rep, UInt16 resultStatus, UInt32 changeKind, uintptr_t privateData,
                       ADUpdateProc list1, ADUpdateProc list3);
/* Whether an item matches a pattern in a mode (wildcards on either side). */
Boolean ADItemsMatch(const ADItem* pattern, const ADItem* item, SInt32 mode);

/* ---- Lists through a display object ---- */
OMStatus InsertADItem(ObjectID display, UInt16 list, const ADItem* item);
OMStatus InsertADItemList(ObjectID display, UInt16 list, SInt32 count, Handle items);
OMStatus DisposeOneADItem(ObjectID display, UInt16 type, UInt16 number, UInt16 list);
OMStatus DisposeOneADType(ObjectID display, UInt16 type, UInt16 list);
OMStatus DisposeAllADItems(ObjectID display);
OMStatus RemoveOneADItem(ObjectID display, ObjectID object);
OMStatus RemoveOneADItemFromList(ObjectID display, ObjectID object, UInt16 list);
ObjectID ReturnADItemID(ObjectID display, UInt16 type, UInt16 number, UInt16 list);
OMStatus IdentifyADItem(ObjectID display, ObjectID object, UInt16* type, UInt16* number, UInt16* list);
OMStatus IdentifyADItemInList(ObjectID display, ObjectID object, UInt16 list, UInt16* type, UInt16* number);
UInt32 CountADItems(ObjectID display, UInt16 list, UInt16 type);
SInt16 GetADItemUseCount(ObjectID display, UInt16 list, UInt16 type, UInt16 number);
OMStatus SetADItemUseCount(ObjectID display, UInt16 list, ObjectID object, UInt16 count);
OMStatus IncrementADItemUseCount(ObjectID display, UInt16 list, ObjectID object);
OMStatus DecrementADItemUseCount(ObjectID display, UInt16 list, ObjectID object);
OMStatus IncrementADItemListUseCounts(ObjectID display, UInt16 list, SInt32 count, Handle patterns, UInt32 mode);
OMStatus DecrementADItemListUseCounts(ObjectID display, UInt16 list, SInt32 count, Handle patterns, UInt32 mode);
OMStatus MapVarSpecToVarIDs(ObjectID display, UInt16 count, Handle specs, const DisplayItemRef* item,
                            UInt16* idCount, Handle* ids);
OMStatus MapVarSpecToVarUsage(ObjectID display, UInt16 count, Handle specs, const DisplayItemRef* item,
                              VarUsage* usage);
ObjectID AltReturnADItemID(ObjectID display, SInt16 type, SInt16 number, UInt16 list, Handle pending,
                           SInt32 pendingCount);
UInt8 SyncADItems(ObjectID display, UInt16 type, UInt16 n, UInt16 list);
OMStatus DoForEachADItem(ObjectID display, UInt16 list, ADItemProc proc, uintptr_t refCon);
void GetADItemNumberInfo(ObjectID displayObject, ClassID displayClass, NumberInfo* info);
OMStatus SendDisplayNumberInfoToAnalysis(ObjectID object, const DisplaySourceRecord* source,
                                         const NumberInfo* info);

/* ---- View displays ---- */
ObjectID CreateViewDisplay(ViewDisplayRequest* request);
ObjectID CreateLineOrCurveDisplay(ViewDisplayRequest* request);
OMStatus GetDisplayObjectNumberInfo(ObjectID displayObject, NumberInfo* info);
OMStatus SetDisplayObjectNumberInfo(ObjectID displayObject, const NumberInfo* info);
OMStatus GetDisplayClassNumberInfo(ClassID displayClass, NumberInfo* info);
ObjectID GetDisplayObjectInnardBelongsto(ObjectID object);
void GetRidOfDisplayObject(ObjectID* object);
OMStatus RemoveVolatilesFromDisplayObject(ObjectID displayObject);
OMStatus AddNoteToDisplayObject(ObjectID displayObject, ConstStr255Param text, UInt8 flag);
void SetSpreadSheetCellFormatting(ObjectID spreadSheet, const UInt8* format, SInt16 row, SInt16 column);
OMStatus ClearSpreadSheetCellFormatting(ObjectID spreadSheet);
OMStatus GetDisplaySourceList(ObjectID object, ClassID sourceClass, UInt16* count, ObjectID* source, Handle* list);
OMStatus SyncDisplayObject(ObjectID object);
Boolean DisplayIsRequested(const DisplayRequestBlock* requests, SInt16 displayType);
SInt32 GetDisplayCount(ObjectID analysis, UInt16 displayType);
OMStatus RequestOutputs(ObjectID analysis, ObjectID view, SInt16 outputID, SInt16 count, Handle outputIDs,
                        UInt8 calculate, UInt8 alert, UInt8* added);
OMStatus RequestDisplays(ObjectID analysis, ObjectID view, SInt16 count, Handle displayTypes, UInt8 calculate,
                         UInt8 alert, UInt8* added);
OMStatus UnrequestDisplays(ObjectID analysis, ObjectID view, SInt16 count, Handle displayTypes);

}  // extern "C"

/* ---- Calculated columns ---- */

extern "C" {

/* A calculated column (class 64) in the source's document whose values
   follow `source`: types 1, 2, 12 (display format 0), 3, 13, 14 (format
   3) and 5 (nominal) only. It goes to the end of `dataSet` when one is
   given, depends on the request's display and on the source, adds one use
   to the source's list-1 item and enters list 2 (or the request's pending
   list-2 handle). 0 on failure, with nothing left behind. */
ObjectID CreateCalcVar(UInt32 dataType, ObjectID source, ConstStr255Param name, ObjectID dataSet,
                       ViewDisplayRequest* request);
/* The column's default width in that data set's window; nothing unless
   both are given. */
void SetCalcVarWidth(ObjectID variable, ObjectID dataSet);

}  // extern "C"

#endif
