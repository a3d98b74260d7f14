/*
** The data layer's service to the object manager's change classes, as a
** hook record the data layer installs while the library loads
** (data/data_hooks.cpp), so that the object manager links without the
** data layer above it: a range that covers a whole data set added to a
** data selection (a status of the object manager).
*/
#ifndef NB_OBJECTS_DATA_LAYER_HOOKS_H
#define NB_OBJECTS_DATA_LAYER_HOOKS_H

#include "platform/types.h"

struct DataLayerHooks {
  SInt16 (*addWholeDataSetRange)(UInt32 selection, UInt32 dataSet);
};

extern "C" {
/* The record is copied; nullptr removes what was installed. */
void InstallDataLayerHooks(const DataLayerHooks* hooks);
}

namespace nbhooks {
/* Without the data layer no data set exists to add (3, not handled). */
SInt16 AddWholeDataSetRange(UInt32 selection, UInt32 dataSet);
}  // namespace nbhooks

#endif
