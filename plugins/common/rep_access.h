/*
** Access to the records behind an analysis's and a result's data handles.
** Every handler of a plug-in class asks the framework to accept a handle
** (which also makes it the current one) before it reads a field through
** it; the plain accessors assume that check was made.
*/
#ifndef NB_PLUGINS_COMMON_REP_ACCESS_H
#define NB_PLUGINS_COMMON_REP_ACCESS_H

#include "analysis.h"

namespace nbplugin {

inline AnalysisRep* RepOf(Handle rep) { return reinterpret_cast<AnalysisRep*>(*rep); }
inline AnalysisResultData* ResultOf(Handle data) { return reinterpret_cast<AnalysisResultData*>(*data); }

/* A rep or result handle the framework accepts; false for nil. */
inline bool ValidRep(Handle rep) { return rep != nullptr && SetUpCurrentAnalysis(rep, nullptr); }
inline bool ValidResult(Handle data) { return data != nullptr && SetUpCurrentResult(data, nullptr); }

}  // namespace nbplugin

#endif
