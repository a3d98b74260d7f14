/*
** The common body of the stand-in dispatchers (see pending_classes.h).
*/
#include "pending/pending_classes.h"

OMStatus PendingClassDispatch(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
      return kOMDone;
    default:
      if (OMGetParentClass(message->classID) == 0) return kOMNotHandled;
      return OMInheritMessage(message);
  }
}
