/*
** Innards and plot data gathering: the inner part of a display object (the
** plot inside a graph, the cell grid inside a table; its record and
** messages are in innard_messages.h), the lookups plots and the
** spreadsheet make through it, and the gathering of the values of result
** variables by cells (mode 1) or by the included rows of an access method
** (mode 2), all at once or stepwise.
**
** Records here live only in memory and have native field sizes. The stored
** block of an innard is written field by field (graph/innard_stored.cpp).
** An innard reaches its display object only through the messages of
** innard_messages.h; it never includes the display object's own header.
*/
#ifndef NB_INCLUDE_INNARDS_H
#define NB_INCLUDE_INNARDS_H

#include "analysis_display.h"
#include "data_access.h"
#include "innard_messages.h"
#include "view_items.h"

/* ---- Plot data gathering ---- */

/* What a gathering asks for: the innard's six block fields. */
struct GatherRequest {
  ObjectID analysis;
  ObjectID analysisDisplay;
  SInt16 itemType;
  SInt16 itemNumber;
  UInt32 mode;                /* 1 cells, 2 rows */
  UInt8 split;                /* rows may be split into subset cells */
};
enum : UInt32 { kGatherCells = 1, kGatherRows = 2 };
/* Row gathering: the callback receives the values, or the access method. */
enum : UInt32 { kGatherValues = 0, kGatherAccessMethod = 1 };
/* A step limit of no limit. */
constexpr SInt32 kGatherNoLimit = -1;

/* Called once per record: the cell (1 when not passed or not split), the
   cell detail (the i16 index handle of mode 1 or the level handle of a
   split mode 2, else nil), the values (a handle of Fingers, or for value
   kind 1 the access method) and the caller's context; 0 stops. */
typedef Boolean (*GatherCallback)(UInt32 cell, Handle cellDetail, Handle values, void* context);

/* A gathering's state between its begin and end calls (the caller's). */
typedef Handle GatherState;

extern "C" {

/* ---- TInnard's C interface, on the innard's data handle ---- */

/* 3 for every kind of absence: no parameter object, no such key or index,
   a value of another size. The buffer receives the value when it fits. */
OMStatus InnardFindParamValue(Handle innard, ConstStr255Param key, SInt16 index, UInt32 size, void* buffer);
OMStatus InnardFindParamType8(Handle innard, ConstStr255Param key, void* buffer);
OMStatus InnardFindParamType2(Handle innard, ConstStr255Param key, void* buffer);
OMStatus InnardFindShortParam(Handle innard, ConstStr255Param key, void* buffer);
/* Whether the first variable of the item type (number: the innard's) holds data. */
UInt8 InnardVariableHasData(Handle innard, ObjectID object, SInt32 itemType);
/* That variable's name; empty when there is none. */
void InnardGetVariableName(StringPtr name, Handle innard, ObjectID object, SInt32 itemType);
/* Sends 1429; both 0 when it fails. */
void InnardGetIndexSetUp(ObjectID innard, SInt16* keyWidth, UInt32* recordSize);
/* The innard's six block fields as a request; false without a record. */
Boolean InnardGatherRequest(Handle innard, GatherRequest* request);

/* ---- Variable lookups behind an item (DisplayItemRef: object, type, number) ---- */
SInt32 CountVarSpecRole(SInt32 role, ObjectID display, const DisplayItemRef* spec);
Boolean HasVarSpecRole(SInt32 role, ObjectID display, const DisplayItemRef* spec);
ObjectID GetVarSpecItemVariable(UInt16 itemType, UInt16 itemNumber, ObjectID display, const DisplayItemRef* spec);
ObjectID GetVarSpecVariable(UInt16 itemType, ObjectID display, const DisplayItemRef* spec);
UInt8 VarSpecVariableHasData(UInt16 itemType, ObjectID display, const DisplayItemRef* spec);
/* Dimension count and a new handle of i16 extents (upper + 1 - lower);
   count 0 gives nil. 3 when there is no variable, -108 without memory. */
OMStatus GetVarSpecVariableDims(UInt16 itemType, ObjectID display, const DisplayItemRef* spec, SInt16* count,
                                Handle* extents);

/* ---- Gathering ---- */

/* Mode 1: the cells of N-dimensional variables. Value kind must be 0. */
OMStatus GatherCellsBegin(const GatherRequest* request, UInt8 passCell, UInt8 busy, SInt16 pairCount, Handle pairs,
                          ObjectID specObject, UInt32 valueKind, GatherState* state);
/* At most `limit` cells (kGatherNoLimit: all); 5 on a stop while busy. */
OMStatus GatherCellsStep(const GatherRequest* request, SInt32 limit, GatherState state, GatherCallback callback,
                         void* context, UInt32* count);
OMStatus GatherCellsEnd(GatherState* state);

/* Mode 2: the included rows of an access method over the variables. */
OMStatus GatherRowsBegin(const GatherRequest* request, UInt8 splitAllowed, UInt8 busy, SInt16 pairCount,
                         Handle pairs, ObjectID specObject, UInt32 valueKind, GatherState* state);
/* At most `limit` included rows (kGatherNoLimit: all; 0: none); 5 on a
   stop while busy. */
OMStatus GatherRowsStep(const GatherRequest* request, SInt32 limit, GatherState state, GatherCallback callback,
                        void* context, UInt32* count);
OMStatus GatherRowsEnd(GatherState* state);

/* One whole gathering in the request's mode; a failing step ends it. */
void GatherPlotData(const GatherRequest* request, UInt8 splitAllowed, UInt8 busy, SInt16 pairCount, Handle pairs,
                    ObjectID specObject, UInt32 valueKind, void* context, GatherCallback callback);
/* 0 unless mode 2; 1 without a split or subsets; else the subsets' cells. */
UInt32 GatherCellCount(const GatherRequest* request);

}  // extern "C"

#endif
