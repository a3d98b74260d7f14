/*
** Steps the three test computations share: linking the split variables'
** cells to the access method, dropping the cells no row reached (the
** records of every array that is kept per cell move down together), the
** stop poll of a row walk, and the results' stored head byte with the
** result messages 7, 8 and 1058.
*/
#ifndef NB_PLUGINS_BASICSTAT_TEST_STAGES_H
#define NB_PLUGINS_BASICSTAT_TEST_STAGES_H

#include <functional>

#include "plugins/basicstat/basicstat_test_analyses.h"

namespace basicstat {

/* Rows between two polls of the user's stop. */
constexpr SInt32 kRowsPerStopPoll = 1024;
/* The largest number of cells a computation takes. */
constexpr SInt32 kMaxCells = 32766;

/* The rep's subset information, made from role 8 when missing and linked
   to the access method; fails the computation with the status of either
   step, or 414 for too many cells. Answers the number of cells. */
SInt32 LinkCells(nbplugin::ComputeContext& c);

/* One array kept per cell group: groupBytes per group, group 0 (all
   rows) first, from byte offset on. */
struct CellArray {
  Handle handle;
  Size offset;
  Size groupBytes;
};

/* Drops the cells whose group `nonEmpty` says is empty, moving the later
   groups of every array down over it, and records the maps between cells
   and non-empty cells in the subset information (both disposed when no
   cell was dropped). The arrays are shrunk to the groups kept. Fails with
   401 on a stop, 402 when a map cannot be made, 404 when no cell is kept.
   Answers the number of cell groups (kept cells + 1). */
SInt32 DropEmptyCells(nbplugin::ComputeContext& c, SInt32 cells, CellArray* arrays, int arrayCount, int judged,
                      const std::function<bool(const UInt8* group)>& nonEmpty);

void StopNow(nbplugin::ComputeContext& c);

/* Sets the result's results-changed flag. */
void MarkChanged(nbplugin::ComputeContext& c);

/* The shifts of the role-1 variables: the mean of each one's cached
   summary of the included rows, 0 without one. A new handle of v doubles
   (the computation fails with 402 when it cannot be made). */
Handle CachedMeans(nbplugin::ComputeContext& c, SInt16 v);

/* Reads n doubles stored in `format` into values. */
void ReadDoubles(nbplugin::BlockReader& r, ExtFormat format, double* values, UInt32 n);

}  // namespace basicstat

#endif
