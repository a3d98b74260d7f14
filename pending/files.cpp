/*
** Stand-ins for files, resource files, streams and memory files, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TFile)
PENDING_CLASS(TResourceFile)
PENDING_CLASS(TStream)
PENDING_CLASS(TResource)
PENDING_CLASS(TMemoryFile)
