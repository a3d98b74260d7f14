/*
** Stand-in for the substitution dialog of the dialog system: the user's
** choice of the variables that stand in for referenced objects of a
** linked document that could not all be found. The stand-in runs no
** dialog: it answers the item a test scripted (1 OK by default, 2 Cancel)
** after letting the test's hook fill the substitutes.
*/
#ifndef NB_PENDING_SUBSTITUTION_H
#define NB_PENDING_SUBSTITUTION_H

#include <functional>

#include "om.h"
#include "om_classes.h"

/* One record per reference to another document's object. */
struct SubstituteRecord {
  ObjectID substitute; /* the container variable; 0 before it is made */
  UInt32 state;        /* 2 once a substitute is made */
  UInt32 foreign;      /* foreign entry number */
  UInt32 indexEntry;   /* object index entry number */
};

extern "C" {
/* The data set layer's container variable that stands in for `found` (or
   for nothing): one row holding it, in the default document; 0 when it
   cannot be made. */
ObjectID NewSubstituteVariable(ObjectID found);
/* The object in a container variable's first row. */
ObjectID SubstituteVariableRow(ObjectID container);
/* The dialog over `count` records of `substitutes`: 1 OK, 2 Cancel. */
SInt16 RunSubstitutionDialog(ObjectID document, Handle substitutes, UInt32 count);
}

/* Test controls: the answer and what happens before it; runs seen. */
void PendingScriptSubstitution(SInt16 answer, std::function<void(Handle, UInt32)> hook = {});
int PendingSubstitutionRuns();

#endif
