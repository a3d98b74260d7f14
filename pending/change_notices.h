/*
** Stand-in for the change enquirer the registry hands to predecessors of an
** object disposed inside a transaction: a handle with the tag 'ChgE', a
** count of notes and the notes.
*/
#ifndef NB_PENDING_CHANGE_NOTICES_H
#define NB_PENDING_CHANGE_NOTICES_H

#include "om.h"

struct ChangeNote {
  ObjectID change;
  ObjectID object;
  SInt32 kind;
  UInt32 recordIndex;
};

enum : UInt32 { kChangeEnquirerTag = 'ChgE' };

extern "C" {
OMStatus ResizeChangeEnquirer(Handle* enquirer, UInt32 n);
OMStatus TossChangeEnquirer(Handle* enquirer);
/* The greatest change kind noted for the object (0 none), reading the u32
   count at +4 and the notes from +8. */
UInt32 LevelOfObjectsChange(Handle enquirer, ObjectID object);
}

#endif
