/*
** The analysis result routine the data layer's access method calls, named
** here because the data layer lies below the analysis framework: the cell
** description (a CellDesc handle) a result was computed for, nil when it
** has none. Defined by the result class.
*/
#ifndef NB_PENDING_RESULT_CELL_H
#define NB_PENDING_RESULT_CELL_H

#include "om.h"

extern "C" {
Handle GetAnalysisResultCell(ObjectID result);
}

#endif
