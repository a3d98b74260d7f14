/*
** Stand-in generic open and save (see document_io.h).
*/
#include "pending/document_io.h"

OMStatus GenericOpenDocument(OMMessage*) { return kOMNotHandled; }
OMStatus GenericSaveDocument(OMMessage*, ObjectID) { return kOMNotHandled; }
