/*
** The analysis browser's output catalogue: for one output group, the
** outputs every installed analysis class offers, as items (class, name,
** key, selectable) and an outline of headings and entries whose reference
** values are the 1-based item indices. Gathered from the analysis classes
** with class messages 1350-1354 and kept in the preferences file as
** 'Pspc' k, read back only while the installed classes are unchanged.
*/
#ifndef NB_INCLUDE_ANALYSIS_BROWSER_H
#define NB_INCLUDE_ANALYSIS_BROWSER_H

#include "analysis.h"
#include "list_control.h"

/* 1358: where the help text of an output item is. */
struct OutputHelpMessage {
  OMMessage header;
  SInt16 outputID;
  UInt32 key;
  SInt16 listID;              /* out */
  SInt16 item;                /* out */
};

/* 1350. */
struct OutputGroupQueryMessage {
  OMMessage header;
  SInt16 outputID;
};

/* 1351, 1353. */
struct OutputItemCountMessage {
  OMMessage header;
  SInt16 outputID;
  SInt16 count;               /* out */
};

/* 1352, 1354. */
struct OutputItemMessage {
  OMMessage header;
  SInt16 outputID;
  SInt16 index;               /* 1-based */
  UInt32 parentKey;           /* out */
  UInt32 key;                 /* out */
  unsigned char name[256];    /* out: Str255 */
  UInt8 selectable;           /* out */
};

struct AnalysisCatalogueItem {
  ClassID analysisClass;      /* 0: the class is not installed */
  UInt32 name;                /* index in the catalogue's store */
  UInt32 key;
  UInt8 selectable;
  UInt8 spare;
};

struct AnalysisCatalogue {
  SInt16 outputID;
  StringStore names;
  HierarchicalList outline;
  SInt32 itemCount;
  Handle items;               /* itemCount x AnalysisCatalogueItem */
};

/* The stored form ('Pspc' k): little-endian. */
enum : UInt32 {
  kCatalogueVersion = 0x00010001,
  kCatalogueHeaderBytes = 288,
  kCatalogueItemBytes = 34,
  kCatalogueType = 0x50737063, /* 'Pspc' */
};

extern "C" {

/* Asks every analysis class for its outputs of the group; 0, -108, or 3
   when a class that offers the group cannot count its entries. */
OSErr BuildAnalysisCatalogue(SInt16 outputID, AnalysisCatalogue* catalogue);
OSErr WriteAnalysisCatalogue(const AnalysisCatalogue* catalogue, ConstStr255Param groupName, ObjectID stream);
/* Refuses (3) a block of another version or whose counts, name indices
   or outline references do not fit; the catalogue is then empty. */
OSErr ReadAnalysisCatalogue(ObjectID stream, AnalysisCatalogue* catalogue);
void DisposeAnalysisCatalogue(AnalysisCatalogue* catalogue);
/* Sort orders of the outline (SortHierarchicalList with the catalogue as
   data): by the items' keys, lower first; by their names, as the string
   store compares them. */
Boolean CatalogueKeyLess(SortRecord* record, SInt32 i, SInt32 j);
Boolean CatalogueNameLess(SortRecord* record, SInt32 i, SInt32 j);
/* The item indices that a selection of item indices stands for: a heading
   gives every selectable entry below it; repeats go, the first kept. */
OSErr ExpandCatalogueSelection(const AnalysisCatalogue* catalogue, SInt32 count, const SInt32* selected,
                               Handle* items, SInt32* itemCount);

/* The stored catalogue of group k ('Pspc' k of the preferences file): 3
   when the start-up class cache was unusable (the classes changed), the
   status of a missing or damaged resource otherwise; the catalogue is then
   empty. Writing replaces the resource, named by the group. */
OSErr ReadCachedCatalogue(SInt16 group, AnalysisCatalogue* catalogue);
OSErr WriteCachedCatalogue(SInt16 group, ConstStr255Param groupName, const AnalysisCatalogue* catalogue);

}  // extern "C"

#endif
