/*
** The cancel-key test of the dialogs' custom controls, declared for the
** busy-signal polling of the object manager, which lies below the dialogs'
** layer and cannot include their exported header. Declaration only: the
** definition is the dialogs' own (ui/custom_controls.cpp).
*/
#ifndef NB_PENDING_DIALOGS_H
#define NB_PENDING_DIALOGS_H

#include "platform/events/events.h"

extern "C" {
/* Command-period or Escape, pressed or repeating. */
Boolean IsCancelKeyEvent(const EventRecord* event);
}

#endif
