/*
** Stand-ins for the data set window's cell editors, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TEditCell)
PENDING_CLASS(TEditDataCell)
PENDING_CLASS(TColumnNameEdit)
