/*
** The two gathering states behind a GatherState handle. Each is a cleared
** handle made by its begin call and freed by its end call; the handles it
** holds are its own, except `subsets`, which the analysis keeps.
*/
#ifndef NB_GRAPH_PLOT_DATA_INTERNAL_H
#define NB_GRAPH_PLOT_DATA_INTERNAL_H

#include "innards.h"
#include "platform/memory/memory.h"

namespace nbgather {

/* Tells the two states apart, so that a state handed to the wrong step
   is refused rather than misread. */
enum : UInt32 { kCellStateTag = 'GCel', kRowStateTag = 'GRow' };

/* Mode 1. */
struct CellGatherRecord {
  UInt32 tag;
  UInt8 passCell;             /* the callback gets the cell number and the indices */
  UInt32 cellNumber;          /* cells visited so far */
  Handle indices;             /* i16 per dimension, each from 1 */
  SInt16 variableCount;
  Handle values;              /* Finger per variable: the current cell's */
  SInt16 dimensions;
  Handle variables;           /* ObjectID per variable */
  Handle extents;             /* i32 per dimension: the largest highest index */
  Handle indexWords;          /* i32 per dimension, as message 923 takes them */
  UInt8 busy;                 /* a busy phase was started; stops are polled */
  UInt8 finished;             /* the walk is over: later steps visit nothing */
};

/* Mode 2. */
struct RowGatherRecord {
  UInt32 tag;
  UInt32 valueKind;           /* kGatherValues or kGatherAccessMethod */
  AccessMethod access;
  UInt8 first;                /* the next step starts at the first row */
  UInt8 split;                /* rows are sorted into subset cells */
  UInt8 busy;
  Handle levels;              /* i16 per split variable: the current row's levels */
  SInt16 variableCount;       /* usage entries: values per row */
  Handle values;              /* Finger per entry (value kind 0), else nil */
  Handle splitPositions;      /* i16 per split variable: its access index */
  SubsetInfoHandle subsets;   /* the analysis's, not owned; nil when not split */
  UInt8 finished;
};

template <typename T>
T* StateOf(Handle h, UInt32 tag) {
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(T))) return nullptr;
  T* s = reinterpret_cast<T*>(*h);
  return s->tag == tag ? s : nullptr;
}

}  // namespace nbgather

#endif
