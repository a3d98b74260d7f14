/*
** Stand-ins for the view windows' services other layers call, until that
** work is built.
*/
#ifndef NB_PENDING_VIEWS_H
#define NB_PENDING_VIEWS_H

#include "platform/types.h"

extern "C" {

/* The view class's setting for storing analysis results with documents
   (on when the class has no settings, as now); tests may turn it off. */
Boolean ViewClassStoresResults(void);
void SetViewClassStoresResultsForTesting(Boolean on);
}

#endif
