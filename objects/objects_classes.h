/*
** The dispatchers of the object manager's built-in classes, named by the class
** table objects/objects_classes.cpp installs (objects/om_classes.h holds
** their ids).
*/
#ifndef NB_OBJECTS_OBJECTS_CLASSES_H
#define NB_OBJECTS_OBJECTS_CLASSES_H

#include "om.h"

extern "C" {
OMStatus TFile(OMMessage* message);
OMStatus TResourceFile(OMMessage* message);
OMStatus TStream(OMMessage* message);
OMStatus TResource(OMMessage* message);
OMStatus TObject(OMMessage* message);
OMStatus TDocument(OMMessage* message);
OMStatus TFinger(OMMessage* message);
OMStatus TParameter(OMMessage* message);
OMStatus TTransaction(OMMessage* message);
OMStatus TChange(OMMessage* message);
OMStatus TChangeDependency(OMMessage* message);
OMStatus TSpecificChange(OMMessage* message);
OMStatus TMemoryFile(OMMessage* message);
OMStatus TNameChange(OMMessage* message);
OMStatus TChangeGrazer(OMMessage* message);
OMStatus TClipboardChange(OMMessage* message);
OMStatus TParameterChange(OMMessage* message);
}

#endif
