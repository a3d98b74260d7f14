/*
** Usage lists: which variables an analysis, graph or formula uses and in
** which role. A list is a handle of an i16 count and packed 14-byte entries
** (u32 variable, i16 role, u32 appearance, u32 tag), kept grouped by role in
** ascending order; nil when it has no entries.
*/
#ifndef NB_INCLUDE_VARIABLE_USAGE_H
#define NB_INCLUDE_VARIABLE_USAGE_H

#include "om.h"

typedef Handle VarUsage;

struct VarUsageEntry {
  ObjectID variable;
  SInt16 role;
  UInt32 appearance; /* 4: take the variable's own */
  UInt32 tag;        /* 0: accepted */
};

enum : SInt16 {
  kUsageRemoveA = -1,
  kUsageRemoveB = -2,
  kUsageConflict = -3,
};
enum : UInt32 { kUsageOwnAppearance = 4, kVarUsageVersion = 0x00010002 };
enum : SInt32 { kUsageEntrySize = 14 };

extern "C" {

VarUsage NewVarUsage(SInt16 count);
void DisposeVarUsage(VarUsage* list);
VarUsage CopyVarUsage(VarUsage list);
VarUsage ReturnVarUsage(ObjectID object);
SInt16 UsageCount(VarUsage list);
/* Whether any variable of the list has more rows than `maximum`; false for
   a nil list. */
Boolean VarLengthExceedsMax(VarUsage list, SInt32 maximum);
Boolean GetUsageEntry(VarUsage list, SInt16 index, VarUsageEntry* entry);
void SetUsageEntry(VarUsage list, SInt16 index, const VarUsageEntry* entry);
UInt32 GetVarAppearance(const VarUsageEntry* entry);
UInt32 GetVarAppearanceFromUsage(VarUsage list, SInt16 index);
SInt16 CountUsage(VarUsage list, SInt16 role);
SInt16 GetNewUsageCount(VarUsage current, VarUsage accepted, UInt8 replace, SInt16 role);
ObjectID FirstCompactInUsage(VarUsage list);
SInt16 LocateVarInUsage(ObjectID variable, VarUsage list);
SInt16 LocateVarInUsageGivenUsageConstant(ObjectID variable, SInt16 role, VarUsage list);
SInt16 FindVarIndexGivenUsage(ObjectID variable, SInt16 role, VarUsage list);
SInt16 FindNthUsageIndex(SInt16 role, SInt16 n, VarUsage list);
SInt16 EndOfUsageRun(SInt16 role, VarUsage list);
ObjectID FindNthUsageID(SInt16 role, SInt16 n, VarUsage list);
void GetUsageCountString(SInt16 role, VarUsage list, StringPtr text);
void AltGetVarNameForNthUsage(SInt16 role, SInt16 n, VarUsage list, StringPtr text);
void GetVarNameForNthUsage(SInt16 role, SInt16 n, VarUsage list, StringPtr text);
void GetLevelNameForNthUsage(SInt16 role, SInt16 n, SInt32 level, SInt32 rowSet, VarUsage list, StringPtr text);
void GetVarNameListForUsage(SInt16 role, VarUsage list, StringPtr text);
void SortUsage(VarUsage list);
OSErr InsertOneVariableIntoUsage(const VarUsageEntry* entry, VarUsage* list);
void RemoveVariableFromUsage(ObjectID variable, VarUsage* list);
void RemoveVariablesFromUsage(VarUsage variables, VarUsage* list);
OSErr InsertUsageEntries(VarUsage add, VarUsage* list);
OSErr AcceptVariables(VarUsage accepted, VarUsage* current, UInt8 replace);
OSErr ApplyAcceptedEntries(VarUsage accepted, VarUsage* current, UInt8 replace);
VarUsage ExtractOneUsage(VarUsage list, SInt16 role);
VarUsage ExtractOneAcceptResult(VarUsage list, UInt32 tag);
void MergeVariableUsages(VarUsage* target, VarUsage source);
void VarUsageToIndex(VarUsage list, SInt32* count, Handle* index);
OMStatus FlattenVarUsage(ObjectID writer, ObjectID stream, VarUsage list);
OMStatus ReadVarUsage(ObjectID reader, ObjectID stream, VarUsage* list, UInt8 tagExpected);
OMStatus UnflattenVarUsage(ObjectID reader, ObjectID stream, VarUsage* list);
OMStatus ResolveVarUsageContainers(VarUsage* list);
}

#endif
