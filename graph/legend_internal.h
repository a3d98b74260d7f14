/*
** What the legend's files share: the stored blocks' readers and writers.
*/
#ifndef NB_GRAPH_LEGEND_INTERNAL_H
#define NB_GRAPH_LEGEND_INTERNAL_H

#include "graphs.h"
#include "om_flatten.h"

OMStatus LegendFlatten(FlattenMessage& m);
OMStatus LegendUnflatten(OMMessage* m);
OMStatus LegendPairFlatten(FlattenMessage& m);
OMStatus LegendPairUnflatten(OMMessage* m);
OMStatus LegendSymbolFlatten(FlattenMessage& m);
OMStatus LegendSymbolUnflatten(OMMessage* m);

#endif
