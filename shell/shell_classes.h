/*
** The dispatchers of the shell's built-in classes, named by the class
** table shell/shell_classes.cpp installs (objects/om_classes.h holds
** their ids).
*/
#ifndef NB_SHELL_SHELL_CLASSES_H
#define NB_SHELL_SHELL_CLASSES_H

#include "om.h"

extern "C" {
OMStatus TApplication(OMMessage* message);
OMStatus TWindow(OMMessage* message);
OMStatus TClipboard(OMMessage* message);
OMStatus TInspector(OMMessage* message);
OMStatus TAboutBox(OMMessage* message);
OMStatus THints(OMMessage* message);
OMStatus TThermometer(OMMessage* message);
}

#endif
