/*
** Stand-ins for the analysis framework, until that work is built:
** class dispatchers that inherit everything (pending_classes.h), and a
** result's cell description, which no result has yet.
*/
#include "pending/analysis.h"

#include "pending/pending_classes.h"

PENDING_CLASS(TAnalysis)
PENDING_CLASS(TAnalysisResult)
PENDING_CLASS(TAnalysisDisplay)
PENDING_CLASS(TAnalysisSet)

extern "C" Handle GetAnalysisResultCell(ObjectID) { return nullptr; }
