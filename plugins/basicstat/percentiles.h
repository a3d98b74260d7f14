/*
** Percentiles: for every continuous variable (role 1), over all included
** rows and in every non-empty cell of the split variables (role 8), a list
** of percentiles and the sorted values the percentile plots draw. The
** analysis ('PERC'), its result ('PERR') and its display ('PERD') share the
** records declared here.
**
** The records live only in memory; their stored forms are written field by
** field.
*/
#ifndef NB_PLUGINS_BASICSTAT_PERCENTILES_H
#define NB_PLUGINS_BASICSTAT_PERCENTILES_H

#include "data_access.h"
#include "platform/types.h"

namespace percentiles {

enum : UInt32 { kPercCode = 'PERC', kPercResultCode = 'PERR', kPercDisplayCode = 'PERD' };

/* A record's status before its values are gathered and sorted. */
constexpr SInt16 kRecordNoValues = 400;

/* The settings block: u8 lines flag, u8 reserved, i16 count, then count
   doubles from offset 4 (so the doubles are not aligned: read them with
   PercentileAt). */
constexpr Size kSettingsHeader = 4;
constexpr SInt16 kDefaultPercentileCount = 5;

struct PercentileRecord {
  SInt16 status;
  UInt32 valueCount;
  Handle sortedValues;     /* f64, ascending once finished; nil without values */
  SInt16 percentileCount;  /* the settings' count when the record was made */
  Handle percentileValues; /* percentileCount f64 */
};

/* Aligned so that the records after it are. */
struct alignas(8) PercentileResults {
  UInt8 missingGroupRows;
  UInt8 zero;
  SInt16 cellTotal;
  SInt16 variableTotal;
  SInt32 recordTotal;
};

inline Size PercentileResultsSize(SInt64 recordTotal) {
  return Size(sizeof(PercentileResults) + sizeof(PercentileRecord) * size_t(recordTotal < 0 ? 0 : recordTotal));
}
inline PercentileResults* PercResultsOf(Handle results) { return reinterpret_cast<PercentileResults*>(*results); }
/* Record r, 1-based: cell c (0-based) and variable v (1-based) give
   c x variableTotal + v. */
inline PercentileRecord* PercRecordOf(Handle results, SInt32 r) {
  return reinterpret_cast<PercentileRecord*>(*results + sizeof(PercentileResults)) + (r - 1);
}

/* A new settings block with the defaults (lines off; the 10th, 25th, 50th,
   75th and 90th percentiles); nil when it cannot be allocated. */
Handle NewPercentileSettings();
SInt16 PercentileCountOf(Handle settings);
UInt8 ShowPercentileLinesOf(Handle settings);
/* Entry j (0-based) of the settings' list; missing past the block's end. */
double PercentileAt(Handle settings, SInt16 j);

/* Makes an empty record for count percentiles (status 400, a cleared
   percentile array); 402 when the array cannot be made. */
OSErr InitPercentileRecord(PercentileRecord* record, SInt16 count);
/* Sorts a record's gathered values and evaluates the settings' first
   percentileCount percentiles into it; a record without values keeps
   status 400 and count 0. */
void FinishPercentileRecord(PercentileRecord* record, Handle settings);
/* Drops the split cells in which no variable got a value: their records'
   arrays are disposed, the later cells' records move down, the subset
   information gets its non-empty count and its two maps (none when every
   cell is kept), and cellTotal, recordTotal and the block shrink. 404 when
   no cell has a value, 401 on a user stop, 402 when a map cannot be made,
   -50 when the records do not match the subset information. */
OSErr DropEmptyPercentileCells(Handle results, SubsetInfoHandle info);
/* Disposes the inner handles of every record; the block stays with its
   owner. */
void FreePercentileResults(Handle results);

}  // namespace percentiles

#endif
