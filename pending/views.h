/*
** Stand-ins for the view class's routines the analysis framework calls,
** until the view's settings are built: the class's store-results setting
** and telling the page composite that a display object left.
*/
#ifndef NB_PENDING_VIEWS_H
#define NB_PENDING_VIEWS_H

#include "om.h"

extern "C" {
void ViewSend1456(ObjectID view, ObjectID object);
/* The view class's setting for storing analysis results with documents
   (on when the class has no settings, as now); tests may turn it off. */
Boolean ViewClassStoresResults(void);
void SetViewClassStoresResultsForTesting(Boolean on);
}

#endif
