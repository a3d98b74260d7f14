/*
** Stand-ins for the shell's own windows not built yet (clipboard, about box, tool palette):
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TAboutBox)
PENDING_CLASS(TDrawPalette)
