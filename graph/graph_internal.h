/*
** What the graph's files share: id lists, the record's parts and the small
** message senders the layout and the dispatcher both use.
*/
#ifndef NB_GRAPH_GRAPH_INTERNAL_H
#define NB_GRAPH_GRAPH_INTERNAL_H

#include "graphs.h"
#include "platform/memory/memory.h"

namespace nbgraph {

inline UInt32 ListCount(Handle list) {
  return list == nullptr || *list == nullptr ? 0 : UInt32(GetHandleSize(list) / Size(sizeof(ObjectID)));
}
inline ObjectID ListAt(Handle list, UInt32 i) {
  return i < ListCount(list) ? reinterpret_cast<const ObjectID*>(*list)[i] : 0;
}
/* False when the list cannot grow. */
bool ListAppend(Handle* list, ObjectID id);
/* Takes every entry equal to `id` out of the list. */
void ListRemove(Handle list, ObjectID id);
/* A copy, nil for nil or when memory is short. */
Handle ListCopy(Handle list);

/* The graph's plots, a copy the caller disposes. */
Handle PlotsOf(Handle data);
ObjectID FirstPlot(Handle data);
ObjectID FirstAxis(Handle data, int dimension);

/* Rect queries and simple sends. */
Rect RectOf(ObjectID item, SInt32 code);
OMStatus SendBounds(ObjectID item, const Rect& bounds);
void SendPlace(ObjectID item, SInt32 reference, Point point);
void SendAnchor(ObjectID item, ObjectID anchor);
Boolean RectIsEmptyMark(const Rect& r);
void UnionIgnoringEmpty(Rect* into, const Rect& r);

}  // namespace nbgraph

#endif
