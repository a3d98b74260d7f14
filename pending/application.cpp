/*
** Stand-ins for the application object and the shell's own windows, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TClipboard)
PENDING_CLASS(TAboutBox)
PENDING_CLASS(TDrawPalette)
