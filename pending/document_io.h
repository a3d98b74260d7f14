/*
** Stand-ins for the generic open and save of documents that the root
** class answers 400, 403 and 404 with: nothing can be opened or saved yet.
*/
#ifndef NB_PENDING_DOCUMENT_IO_H
#define NB_PENDING_DOCUMENT_IO_H

#include "om.h"

OMStatus GenericOpenDocument(OMMessage* message);
/* stream 0: always ask for a file. */
OMStatus GenericSaveDocument(OMMessage* message, ObjectID stream);

#endif
