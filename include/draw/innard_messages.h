/*
** What a display object and its innards say to each other: the innard's
** record, the messages an innard answers and sends its display object,
** and their records. Display objects (draw/) know their innards (graph/)
** only through this protocol; the innards' own interface is innards.h.
** The records live only in memory and have native field sizes.
*/
#ifndef NB_INCLUDE_INNARD_MESSAGES_H
#define NB_INCLUDE_INNARD_MESSAGES_H

#include "analysis_display.h"
#include "om.h"
#include "view_items.h"

/* ---- The innard's record ---- */

/* The data handle of an innard: the item record, then these fields. A
   subclass that needs more allocates a larger handle with this in front. */
struct InnardRecord {
  ViewItemRecord item;
  ObjectID display;           /* the TGraph or TTable holding the innard */
  ObjectID analysis;
  ObjectID analysisDisplay;   /* maps the innard's item to variables */
  SInt16 itemType;
  SInt16 itemNumber;
  UInt32 requestValue;        /* gathering mode: 1 cells, 2 rows */
  UInt8 requestFlag;          /* rows may be split by the analysis's subsets */
  ObjectID parameters;        /* owned TParameter, made at the first 2150-2154 */
  ObjectID indexTable;        /* owned TDBVarIndex, made when 1429 asks for one */
};

/* The six block fields travel as a DisplaySourceRecord (analysis, analysis
   display, item type, item number, request value, request flag and the
   byte beside it, which is carried along and not kept). A first word of
   kInnardKeepBlock in message 1425 keeps the current block. */
constexpr ObjectID kInnardKeepBlock = 0xFFFFFFFFu;

/* The stored block written after the item's own: 42 bytes. */
constexpr UInt32 kInnardBlockSize = 42;
constexpr UInt32 kInnardBlockTag = 0x00010001;

/* ---- Message codes an innard answers ---- */
enum : SInt32 {
  kInnardAttachToDisplay = 1425,  /* InnardAttachMessage */
  /* 1426 kInnardGetDisplayObject: DisplayObjectIdMessage (out) */
  /* 1427 kInnardTakeSource: DisplaySourceMessage (in) */
  kInnardGetBlock = 1428,         /* DisplaySourceMessage (out) */
  kInnardIndexSetUp = 1429,       /* InnardIndexSetUpMessage (out) */
  kInnardGatherList = 1430,       /* InnardGatherListMessage (out) */
};

/* ---- Message codes an innard sends its display object ---- */
enum : SInt32 {
  kInnardDisplayAddNote = 1402,             /* add a note (forwarded) */
  kInnardDisplayRemoveVolatileNotes = 1403, /* remove volatile notes (forwarded) */
  kInnardDisplayRemoveAllNotes = 1404,      /* remove all notes (forwarded) */
  kInnardDisplayNumberFormatInfo = 1413,    /* number format information (forwarded) */
  kInnardDisplayBounds = 517,               /* rect query: the display's bounds */
  kInnardDisplayExtent = 518,               /* rect query: the display's extent */
};

/* ---- Message records ---- */

/* 1425: attach to a display object with the block. */
struct InnardAttachMessage {
  OMMessage header;
  ObjectID display;
  DisplaySourceRecord block;
};

/* 1429: the keyed index table the innard needs; 0 and 0 for none. */
struct InnardIndexSetUpMessage {
  OMMessage header;
  SInt16 keyWidth;            /* out: key width in 4-byte words */
  UInt32 recordSize;          /* out: bytes of one entry's record */
};

/* 1430: the (item type, item number) pairs a plot gathers. */
struct InnardGatherListMessage {
  OMMessage header;
  UInt16 count;               /* out */
  Handle pairs;               /* out: VarSpec each (analysis_display.h) */
};

#endif
