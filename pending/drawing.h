/*
** Stand-in dispatchers of the two metafile classes, which are not exported
** under their names.
*/
#ifndef NB_PENDING_DRAWING_H
#define NB_PENDING_DRAWING_H

#include "om.h"

extern "C" {
/* The Windows code page of a data set's font; the stand-in converts the
   font and answers 1252 (no script settings yet). */
OSErr DataSetCodePageFont(SInt16 font, SInt16 size, SInt16* codePage);
}

namespace nbpending {
OMStatus TMetafileDispatcher(OMMessage* message);
OMStatus TMetafileTextHolderDispatcher(OMMessage* message);
}  // namespace nbpending

#endif
