/*
** Declarations of drawing-layer routines that layers below the drawing
** layer call: the code page of a data set's font and the metafile item
** classes the object layer registers.
*/
#ifndef NB_PENDING_DRAWING_H
#define NB_PENDING_DRAWING_H

#include "om.h"
#include "view_set.h"

extern "C" {
/* The Windows code page of a data set's font: defined by the drawing
   layer, named here so that the data layer below can call it. */
OSErr DataSetCodePageFont(SInt16 font, SInt16 size, SInt16* codePage);
}

/* The metafile picture item classes: defined by the drawing layer
   (view_items_metafiles.h), named here so that the object layer below can
   register them. */
extern "C" {
OMStatus TMetafile(OMMessage* message);
OMStatus TMetafileTextHolder(OMMessage* message);
}

#endif
