/*
** The dispatcher of the dialog system's built-in class, named by the class
** table dialogs/dialogs_classes.cpp installs (objects/om_classes.h holds
** its id).
*/
#ifndef NB_DIALOGS_DIALOGS_CLASSES_H
#define NB_DIALOGS_DIALOGS_CLASSES_H

#include "om.h"

extern "C" {
OMStatus TDialogCommando(OMMessage* message);
}

#endif
