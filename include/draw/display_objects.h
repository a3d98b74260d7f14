/*
** Display objects: the composite in which an analysis shows a result in a
** view (TDisplayObject, class 98), the common base of results tables and
** graphs. Its parts are its innards (the spreadsheet of a table, the plots
** of a graph), a bold title rebuilt from the "Title" parameter, and notes
** stacked under it, each remembering which innards asked for it.
**
** The record lives only in memory (native field sizes); tables and graphs
** append their own fields behind it. The stored block is little-endian like
** every document record and is written and read field by field
** (draw/display_object_store.cpp). Display objects reach their innards
** only through the innard messages named here.
*/
#ifndef NB_INCLUDE_DISPLAY_OBJECTS_H
#define NB_INCLUDE_DISPLAY_OBJECTS_H

#include "analysis_display.h"
#include "innard_messages.h"
#include "om.h"
#include "view_items.h"

/* ---- Records ---- */

/* One note: the text item and the objects that asked for it. */
struct DisplayNoteEntry {
  ObjectID note;
  SInt16 sourceCount;   /* 0 when the note was added with no source */
  ObjectID source;      /* count 1: the one source */
  Handle sources;       /* count 2 or more: the sources' ObjectIDs */
};

struct DisplayObjectRecord {
  CompositeRecord composite;
  Handle innards;       /* ObjectIDs in the order added, nil none */
  ObjectID title;       /* 0: none yet */
  UInt8 titleShown;     /* 0: the user removed the title (the item stays) */
  SInt16 noteCount;
  Handle notes;         /* DisplayNoteEntry each, top to bottom, nil none */
  UInt8 titleOnHold;    /* 1: change notices do not rebuild the title */
  Rect previousExtent;  /* set by tables and graphs before a change notice */
  NumberInfo numberInfo;
};

/* The stored block after the composite's: 34 bytes, then the innard list
   and the notes. */
constexpr UInt32 kDisplayObjectBlockTag = 0x00010002;
constexpr UInt32 kDisplayObjectBlockTagOld = 0x00010001;   /* no number format */
constexpr UInt32 kDisplayObjectBlockSize = 34;

/* The number format a display starts with. */
constexpr NumberInfo kDisplayInitialNumberInfo{kNumberFormatGeneral, 1, 0};

/* The title's parameter and the 'Wst#' list of the parts' balloons. */
constexpr SInt16 kDisplayBalloonList = 4800;
constexpr SInt16 kDisplayTitleBalloon = 55;
constexpr SInt16 kDisplayNoteBalloon = 56;

/* ---- Message codes ---- */
enum : SInt32 {
  kDisplayBuildTitle = 1401,
  kDisplayRemoveAllNotes = 1404,
  kDisplayNotePoint = 1405,
  kDisplayInnardCreated = 1409,
  kDisplayReleaseTitle = 1410,
  kDisplayPlaceNotes = 1411,
  kDisplayTitlePoint = 1412,
  kComPlaceParts = 1517,
  /* sent to the note items */
  kItemMovesAsUnit = 525,
  kItemCountsAsOutput = 526,
};

/* 1405 and 1412 {point out}. */
struct DisplayPointMessage {
  OMMessage header;
  Point point;
};

extern "C" {

/* The parts of 1500: innards still here (last added first), the title when
   shown or `includeHidden`, then every note. Nil for no parts. */
Handle DisplayObjectListComponents(ObjectID display, Boolean includeHidden);
/* Places the title above the display (1412) unless the user placed it. */
void DisplayObjectUpdateNote(Handle data, ObjectID display);
void DisplayObjectPlaceTitle(ObjectID display);
/* An innard that went away leaves the innard list and the sources of the
   notes; a note that loses its last source goes with it. */
void DisplayObjectForgetInnard(ObjectID display, ObjectID innard);

OMStatus TDisplayObject(OMMessage* message);

}  // extern "C"

#endif
