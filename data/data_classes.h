/*
** The dispatchers of the data layer's built-in classes, named by the class
** table data/data_classes.cpp installs (objects/om_classes.h holds
** their ids).
*/
#ifndef NB_DATA_DATA_CLASSES_H
#define NB_DATA_DATA_CLASSES_H

#include "om.h"

extern "C" {
OMStatus TDataSet(OMMessage* message);
OMStatus TVariable(OMMessage* message);
OMStatus TContainerVariable(OMMessage* message);
OMStatus TMatrixVariable(OMMessage* message);
OMStatus TMultiVariable(OMMessage* message);
OMStatus TRecordVariable(OMMessage* message);
/* Only class start-up, creation and unflattening are handled without a record; other messages with
   null data go straight to inheritance. A successful value write marks the univariates and both
   level maps stale. */
OMStatus TDataVariable(OMMessage* message);
/* Its table row names TDataVariable's class as parent, so messages it inherits reach code that
   reads the record as a DataVariableRecord. */
OMStatus TInputColumn(OMMessage* message);
OMStatus TInclusionVariable(OMMessage* message);
OMStatus TCompactVariable(OMMessage* message);
OMStatus TClumpVariable(OMMessage* message);
OMStatus TDBVarIndex(OMMessage* message);
OMStatus TCategoryTypeVariable(OMMessage* message);
/* To evaluate rows 5 to 9, a column makes one holding the range {5, 0, 9, 0}, passes it to the
   data source, then disposes of it even on failure. */
OMStatus TDataSelection(OMMessage* message);
OMStatus TCalcVariable(OMMessage* message);
OMStatus TDataVariableSelection(OMMessage* message);
OMStatus TVarIncidentalChange(OMMessage* message);
OMStatus TVariableValueChange(OMMessage* message);
OMStatus TDataVariableChange(OMMessage* message);
OMStatus TAGDataSet(OMMessage* message);
OMStatus TDataSetChange(OMMessage* message);
OMStatus TRowVariable(OMMessage* message);
OMStatus TDataSetInvalChange(OMMessage* message);
OMStatus TRowNumberVariable(OMMessage* message);
OMStatus TDataSetSelectionChange(OMMessage* message);
}

#endif
