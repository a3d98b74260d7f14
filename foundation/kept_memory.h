/*
** Memory kept for speed between calculations: work blocks that a
** recalculation would otherwise touch afresh (each new page a fault), held
** by the code that made them. Each holder adds one procedure here; the
** low-memory procedure asks them all to let go before it frees anything
** that costs the user, and a test can ask how much is held. The holders
** themselves free their blocks when the analysis that last used them is
** disposed.
*/
#ifndef NB_INCLUDE_KEPT_MEMORY_H
#define NB_INCLUDE_KEPT_MEMORY_H

#include <cstddef>

#include "platform/types.h"

extern "C" {

/* Answers the bytes the holder keeps; with `release` it frees them first
   and answers what it freed. */
typedef size_t (*KeptMemoryProc)(Boolean release);

/* A holder is added once for each time it is added (a class registered
   in two registries) and stays until removed as often. */
void AddKeptMemory(KeptMemoryProc proc);
void RemoveKeptMemory(KeptMemoryProc proc);
/* The bytes all holders keep. */
size_t KeptMemoryBytes(void);
/* Every holder frees what it keeps: the bytes freed. */
size_t ReleaseKeptMemory(void);
}

#endif
