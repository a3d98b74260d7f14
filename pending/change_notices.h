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
}

#endif
