/*
** Stand-in dispatchers for built-in classes whose subsystems are not built
** yet. Each answers the class-level messages itself and passes everything
** else to its parent, so a stand-in class behaves as its nearest real
** ancestor; a stand-in root answers "not handled". Definitions are weak so
** the real dispatcher, once linked, takes over without touching this file.
*/
#ifndef NB_PENDING_PENDING_CLASSES_H
#define NB_PENDING_PENDING_CLASSES_H

#include "om.h"

OMStatus PendingClassDispatch(OMMessage* message);

#define PENDING_CLASS(name)                                                   \
  extern "C" __attribute__((weak)) OMStatus name(OMMessage* message) {        \
    return PendingClassDispatch(message);                                     \
  }

#endif
