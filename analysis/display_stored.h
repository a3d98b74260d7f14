/*
** Inside the analysis layer: the stored block of an analysis display,
** which TAnalysisDisplay answers messages 7, 8 and 22 with.
*/
#ifndef NB_ANALYSIS_DISPLAY_STORED_H
#define NB_ANALYSIS_DISPLAY_STORED_H

#include "analysis_display.h"

OMStatus FlattenDisplayBlock(FlattenMessage& m);
OMStatus UnflattenDisplayBlock(UnflattenMessage& m);
OMStatus ResolveDisplayBlock(ResolveIdentifiersMessage& m);

#endif
