/*
** The Distfree plug-in's three classes and what they share: the analysis
** description the common skeleton works from (distfree_analysis.cpp),
** the result's hooks (distfree_result.cpp) and the display's
** (distfree_display.cpp).
*/
#ifndef NB_PLUGINS_DISTFREE_DISTFREE_CLASSES_H
#define NB_PLUGINS_DISTFREE_DISTFREE_CLASSES_H

#include "plugins/common/analysis_skeleton.h"
#include "plugins/distfree/distfree.h"

namespace distfree {

const nbplugin::AnalysisClassDesc& Description();

/* Result hooks. */
void ComputeHook(nbplugin::ComputeContext& context);
void FreeResultsHook(Handle results);

/* Display hooks. */
Boolean SetUpTableVariables(nbplugin::BuildContext& context, SInt16 displayType);
OMStatus FillVariable(const ADItem* item, const ADUpdateContext* context);
OMStatus FillTable(const ADItem* item, const ADUpdateContext* context);
SInt16 MappedVariable(SInt16 displayType, SInt16 code);
/* The test kind a display type belongs to (0 for none). */
SInt16 KindOfDisplayType(SInt16 displayType);

/* The dispatchers. */
OMStatus TDistfree(OMMessage* m);
OMStatus TDistfreeResult(OMMessage* m);
OMStatus TDistfreeDisplay(OMMessage* m);

}  // namespace distfree

#endif
