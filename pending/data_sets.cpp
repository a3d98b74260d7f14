/*
** Stand-ins for data sets, variables and their selections, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TDataSet)
PENDING_CLASS(TVariable)
PENDING_CLASS(TContainerVariable)
PENDING_CLASS(TMatrixVariable)
PENDING_CLASS(TMultiVariable)
PENDING_CLASS(TRecordVariable)
PENDING_CLASS(TDataVariable)
PENDING_CLASS(TInputColumn)
PENDING_CLASS(TInclusionVariable)
PENDING_CLASS(TCompactVariable)
PENDING_CLASS(TClumpVariable)
PENDING_CLASS(TDBVarIndex)
PENDING_CLASS(TCategoryTypeVariable)
PENDING_CLASS(TDataSelection)
PENDING_CLASS(TCalcVariable)
PENDING_CLASS(TDataVariableSelection)
PENDING_CLASS(TAGDataSet)
PENDING_CLASS(TRowVariable)
PENDING_CLASS(TRowNumberVariable)

/* The data set change classes. */
PENDING_CLASS(TVarIncidentalChange)
PENDING_CLASS(TVariableValueChange)
PENDING_CLASS(TDataVariableChange)
PENDING_CLASS(TDataSetChange)
PENDING_CLASS(TDataSetInvalChange)
PENDING_CLASS(TDataSetSelectionChange)
