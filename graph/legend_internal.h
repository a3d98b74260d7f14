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

namespace nbgraph {
/* Lays the pairs out in the legend's layout; styles the frame from the
   border, corner and shadow settings. */
void LegendLayOut(Handle data, ObjectID legend);
void LegendStyleFrame(Handle data);
}  // namespace nbgraph

#endif
