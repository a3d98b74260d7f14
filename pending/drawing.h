/*
** Stand-in dispatchers of the two metafile classes, which are not exported
** under their names.
*/
#ifndef NB_PENDING_DRAWING_H
#define NB_PENDING_DRAWING_H

#include "om.h"

namespace nbpending {
OMStatus TMetafileDispatcher(OMMessage* message);
OMStatus TMetafileTextHolderDispatcher(OMMessage* message);
}  // namespace nbpending

#endif
