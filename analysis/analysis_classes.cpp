/*
** The analysis framework's rows of the built-in class table, installed in the object
** manager while the library loads, before any registry exists. Each row
** keeps the id, code and parent its class has always had (stored data and
** plug-ins rely on them); the object manager registers the rows of every
** layer together in id order.
*/
#include <iterator>

#include "analysis/analysis_classes.h"
#include "om_classes.h"

namespace {

constexpr BuiltInClassRow kAnalysisClasses[] = {
    {kTAnalysisClass, TAnalysis, 'ANLY', kTObjectClass},
    {kTAnalysisResultClass, TAnalysisResult, 'ANLR', kTObjectClass},
    {kTAnalysisDisplayClass, TAnalysisDisplay, 'ANLD', kTObjectClass},
    {kTAnalysisSetClass, TAnalysisSet, 'ASET', kTObjectClass},
};
static_assert(BuiltInClassRowsAscending(kAnalysisClasses));

const bool gAnalysisClassesInstalled = (InstallBuiltInClassRows(kAnalysisClasses, std::size(kAnalysisClasses)), true);

}  // namespace
