/*
** What the display object's files share: the record read from its handle,
** the innard list and the note list. Both lists live in handles inside a
** relocatable record, so callers fetch the record again after every
** message send; a note list is trusted only as far as its count fits it.
*/
#ifndef NB_DRAW_DISPLAY_OBJECT_INTERNAL_H
#define NB_DRAW_DISPLAY_OBJECT_INTERNAL_H

#include "display_objects.h"
#include "draw/item_support.h"
#include "om_flatten.h"
#include "om_messages.h"

namespace nbdisplay {

inline DisplayObjectRecord* DisplayOf(Handle h) { return nbdraw::RecordAs<DisplayObjectRecord>(h); }
inline DisplayObjectRecord* DisplayOfObject(ObjectID d) { return DisplayOf(OMGetObjectData(d)); }

/* The change kinds a display announces: an edit of its record (kind 0)
   and a change of its size (kind 2). */
constexpr UInt32 kDisplayChangeEdit = 0;
constexpr UInt32 kDisplayChangeSize = 2;

/* Innards (display_object.cpp). */
ObjectID FirstInnard(ObjectID display);
bool HasInnard(ObjectID display, ObjectID innard);
UInt32 InnardCount(ObjectID display);

/* Notes (display_object_notes.cpp). The count of usable entries: the
   stored count when the list holds it, else 0. */
UInt32 NoteCount(ObjectID display);
DisplayNoteEntry NoteAt(ObjectID display, UInt32 index);
/* The entry of a note item, or -1. */
SInt32 FindNote(ObjectID display, ObjectID note);
/* Removes entry `index` and its source list; the item stays. */
void EraseNoteEntry(ObjectID display, UInt32 index);
/* Takes `source` out of every note's sources; a note left with none is
   disposed with its entry. Notes that never had a source stay. */
void DropNoteSource(ObjectID display, ObjectID source);
/* Disposes every note item still here, every source list and the list. */
void DisposeNotes(ObjectID display);
/* Places notes 1 to count under the display, stacked without a gap. */
void PlaceAllNotes(ObjectID display);

OMStatus AddNote(DisplayNoteMessage& m);
OMStatus PlaceNotesUnlessMoved(ObjectID display);
OMStatus RemoveVolatileNotes(ObjectID display);
OMStatus RemoveAllNotes(ObjectID display);

/* The stored form (display_object_store.cpp). */
OMStatus Flatten(FlattenMessage& m);
OMStatus Unflatten(UnflattenMessage& m);

}  // namespace nbdisplay

#endif
