/*
** Stand-in dispatchers for built-in classes whose subsystems are not built
** yet. Each answers the class-level messages itself and passes everything
** else to its parent, so a stand-in class behaves as its nearest real
** ancestor; a stand-in root answers "not handled". Definitions are ordinary,
** so a real dispatcher linked beside its forgotten stand-in fails the link:
** the work that builds a class deletes its line here.
*/
#ifndef NB_PENDING_PENDING_CLASSES_H
#define NB_PENDING_PENDING_CLASSES_H

#include "om.h"

OMStatus PendingClassDispatch(OMMessage* message);

#define PENDING_CLASS(name)                                                   \
  extern "C" OMStatus name(OMMessage* message) {                              \
    return PendingClassDispatch(message);                                     \
  }

#endif
