/*
** The dispatchers of the data sheet's built-in classes, named by the class
** table datasheet/datasheet_classes.cpp installs (objects/om_classes.h holds
** their ids).
*/
#ifndef NB_DATASHEET_DATASHEET_CLASSES_H
#define NB_DATASHEET_DATASHEET_CLASSES_H

#include "om.h"

extern "C" {
OMStatus TEditCell(OMMessage* message);
OMStatus TEditDataCell(OMMessage* message);
OMStatus TColumnNameEdit(OMMessage* message);
}

#endif
