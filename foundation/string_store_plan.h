/*
** The heap growth plan that SSPreallocate sets for every string store. The
** stream globals' reset cancels a plan left over from a reader that stopped
** early, so that later stores grow by the ordinary step again.
*/
#ifndef NB_FOUNDATION_STRING_STORE_PLAN_H
#define NB_FOUNDATION_STRING_STORE_PLAN_H

void SSClearGrowthPlan();

#endif
