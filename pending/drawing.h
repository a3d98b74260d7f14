/*
** Stand-in dispatchers of the two metafile classes, which are not exported
** under their names, and the item functions composites call.
*/
#ifndef NB_PENDING_DRAWING_H
#define NB_PENDING_DRAWING_H

#include "om.h"
#include "pending/views.h"

extern "C" {
/* The Windows code page of a data set's font: defined by the drawing
   layer, named here so that the data layer below can call it. */
OSErr DataSetCodePageFont(SInt16 font, SInt16 size, SInt16* codePage);
}

/* The item picture not built yet. */
extern "C" {
/* A metafile picture item showing `item`, owned by `owner` in the owner's
   document; the stand-in answers a clone of the item (0 on failure). */
ObjectID ItemToMetafileItem(ViewRecord* view, ObjectID item, ObjectID owner);
}

namespace nbpending {
OMStatus TMetafileDispatcher(OMMessage* message);
OMStatus TMetafileTextHolderDispatcher(OMMessage* message);
}  // namespace nbpending

#endif
