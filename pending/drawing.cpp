/*
** Stand-ins for view items and drawing objects, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/drawing.h"

#include "pending/pending_classes.h"
#include "om_transactions.h"

PENDING_CLASS(TGroup)
PENDING_CLASS(TDisplayObject)
PENDING_CLASS(TInnard)
