/*
** The dispatchers of the views' built-in classes, named by the class
** table view/view_classes.cpp installs (objects/om_classes.h holds
** their ids).
*/
#ifndef NB_VIEW_VIEW_CLASSES_H
#define NB_VIEW_VIEW_CLASSES_H

#include "om.h"

extern "C" {
OMStatus TViewSet(OMMessage* message);
OMStatus TViewSetChange(OMMessage* message);
OMStatus TViewSetItemComposite(OMMessage* message);
}

#endif
