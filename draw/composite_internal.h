/*
** Id lists and the small queries the composite's handlers share. A list is
** a handle of ObjectIDs (nil = empty); the selected-parts list of a
** composite is read from its record again after every message send.
*/
#ifndef NB_DRAW_COMPOSITE_INTERNAL_H
#define NB_DRAW_COMPOSITE_INTERNAL_H

#include <cstddef>
#include <vector>

#include "om.h"
#include "view_items.h"

namespace nbdraw {

UInt32 ListCount(Handle list);
ObjectID ListAt(Handle list, UInt32 i);
bool ListContains(Handle list, ObjectID id);
bool ListAppend(Handle* list, ObjectID id);
bool ListRemove(Handle list, ObjectID id);

Handle SelectedOf(ObjectID composite);
/* A copy of the selected-parts list the caller disposes; nil when none. */
Handle CopyOfSelected(ObjectID composite);
/* Replaces the selected-parts list (the old one is disposed). */
void SetSelected(ObjectID composite, Handle list);
ObjectID OwnerOf(ObjectID item);
void SetOwnFlag(ObjectID item, bool selected);
bool OwnFlag(ObjectID item);
UInt32 HitPart(ObjectID item, Point p);
bool AskPointByte(ObjectID item, SInt32 code, Point p);
bool AskByte(ObjectID item, SInt32 code);
void ForwardToList(Handle list, OMMessage* message);

/* The clipboard operations (composite_edit.cpp). */
OMStatus ComEditParts(ItemWordMessage& m);

}  // namespace nbdraw

#endif
