/*
** The dispatchers of the analysis framework's built-in classes, named by the class
** table analysis/analysis_classes.cpp installs (objects/om_classes.h holds
** their ids).
*/
#ifndef NB_ANALYSIS_ANALYSIS_CLASSES_H
#define NB_ANALYSIS_ANALYSIS_CLASSES_H

#include "om.h"

extern "C" {
OMStatus TAnalysis(OMMessage* message);
OMStatus TAnalysisResult(OMMessage* message);
OMStatus TAnalysisDisplay(OMMessage* message);
OMStatus TAnalysisSet(OMMessage* message);
}

#endif
