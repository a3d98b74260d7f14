/*
** Stand-ins for data sets, variables and their selections, until that work is built:
** class dispatchers that inherit everything (pending_classes.h), and the code
** page conversion of transfer files, which never converts.
*/
#include "pending/data_sets.h"

#include "pending/pending_classes.h"

extern "C" SInt16 ChooseCodePageConversion(SInt16, SInt16) { return 0; }

extern "C" void ConvertCodePageText(SInt16, UInt8*, SInt32) {}

PENDING_CLASS(TDataSet)
PENDING_CLASS(TDataSelection)
PENDING_CLASS(TAGDataSet)

/* The data set change classes. */
PENDING_CLASS(TVarIncidentalChange)
PENDING_CLASS(TVariableValueChange)
PENDING_CLASS(TDataVariableChange)
PENDING_CLASS(TDataSetChange)
PENDING_CLASS(TDataSetInvalChange)
PENDING_CLASS(TDataSetSelectionChange)
