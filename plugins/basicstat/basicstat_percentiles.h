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

#include "analysis_display.h"
#include "data_access.h"
#include "platform/types.h"
#include "plugins/common/analysis_skeleton.h"

namespace basicstat_percentiles {

/* The status of a display build the user stopped. */
constexpr OMStatus kBuildStopped = 5;

enum : UInt32 { kPercCode = 'PERC', kPercResultCode = 'PERR', kPercDisplayCode = 'PERD' };

/* The analysis class's name id S; its lists start at B = 10300. */
constexpr SInt16 kPercNameID = 301;
enum : SInt16 {
  kPercStatusTexts = 10300,
  kPercNames = 10301,
  kPercDialog = 10302,
  kPercOutputNames = 10303,
  kPercTitles = 10304,
  kPercHelp = 10305,
  kPercAxisLabels = 10306,
  kPercItemHelp = 10307,
};

/* Display types: the table and the percentile plots. */
enum : SInt16 { kPercTable = 1, kPercPlot = 2, kPercDisplayTypes = 2 };
/* Result variables (list 1) by item type. */
enum : SInt16 {
  kPercBodyItem = 1,
  kPercRowHeaderItem = 2,
  kPercColumnHeaderItem = 3,
  kPercPlotXItem = 4,
  kPercPlotYItem = 5,
};

/* The change record of new variables (1021 kind 2), handed to the display
   with update kind 2. */
struct PercentileUsageChange {
  UInt8 singleVariableChanged;
  UInt8 singleVariable;
  UInt8 splitCountChanged;
};
/* The rename flags of a change notice (update kind 0): attributes of a
   role-1 variable changed, exactly one role-1 variable, and twice
   attributes of a role-8 variable changed. */
struct PercentileAttributeFlags {
  UInt8 continuousChanged;
  UInt8 singleVariable;
  UInt8 splitChanged;
  UInt8 splitChangedToo;
};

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

/* The compute entry (1057). */
void ComputePercentiles(nbplugin::ComputeContext& c);

/* The stored results after the result's inherited part; checked counts
   answer 7. */
OMStatus FlattenPercentileResults(Handle results, ObjectID stream, UInt32 mode);
OMStatus UnflattenPercentileResults(Handle* results, ObjectID stream);

/* The percentile plots a result's status and results ask for: one per
   variable and non-empty cell, 1 without results. */
SInt16 PercentilePlotCount(Handle results, AnalysisStatus status);
/* The record plot k (from 1) shows: k without split cells, else after the
   pooled cell's records. */
SInt32 PercentilePlotRecord(Handle results, SInt16 k);
/* The plotting position of the i-th of n sorted values, in percent:
   (100 i - 50) / n; missing outside 1..n. */
double PercentilePlotPosition(SInt32 i, SInt32 n);

/* The class description and the display's pieces. */
extern const nbplugin::AnalysisClassDesc kPercDesc;
OMStatus SyncPercentilePlots(Handle rep, Handle resultData, AnalysisStatus status);
OMStatus UpdatePercentileVariable(const ADItem* item, const ADUpdateContext* u);
OMStatus UpdatePercentileViewDisplay(const ADItem* item, const ADUpdateContext* u);
OMStatus BuildPercentileOutputs(OMMessage* m);
OMStatus PercentileGraphQuery(OMMessage* m);
/* 1939, 1940 and 1032; *handled is false for any other message. */
OMStatus PercentileDisplayExtra(OMMessage* m, bool* handled);
/* The reference lines of plot item for its record under an update kind. */
void SetPercentileLines(const ADItem* item, Handle rep, SInt32 record, UInt32 kind, Handle results);

}  // namespace basicstat_percentiles

#endif
