/*
** Stand-ins for the shell's own windows not built yet (the tool palette):
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TDrawPalette)
