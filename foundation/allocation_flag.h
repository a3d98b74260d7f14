/*
** What the low-memory procedure needs to know of the memory wrappers: whether
** a wrapper is inside a Memory Manager call at this moment.
*/
#ifndef NB_FOUNDATION_ALLOCATION_FLAG_H
#define NB_FOUNDATION_ALLOCATION_FLAG_H

#include "memory_wrappers.h"

bool NiceAllocationUnderWay();

#endif
