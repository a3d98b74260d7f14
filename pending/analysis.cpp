/*
** Stand-ins for the analysis framework, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TAnalysis)
PENDING_CLASS(TAnalysisDisplay)
PENDING_CLASS(TAnalysisSet)
