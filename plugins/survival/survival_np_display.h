/*
** What the distribution-free survival display's files share: the item
** types of its result variables, the layout of its curves into graphs,
** and the numbers its plots and tables show, taken from a result record
** and the settings into plain arrays (so they can be checked against
** reference values without a view).
**
** Display types: 1 summary, 2 quartiles and means, 3 estimates (one per
** leaf cell), 4 group tests, 5 test details (one per selected test), 6
** survival, 7 cumulative hazard, 8 log-log, 9 hazard, 10 density plots
** (one curve per leaf cell), 11 censored and 12 failure times by cell, 13
** and 14 the failure and censor marks riding on a survival curve, 15 to
** 47 saved columns.
*/
#ifndef NB_PLUGINS_SURVIVAL_NP_DISPLAY_H
#define NB_PLUGINS_SURVIVAL_NP_DISPLAY_H

#include <string>
#include <vector>

#include "plugins/survival/survival_classes.h"

namespace survival {

/* Roles of the variables a table shows and of a saved column's (a plot's
   are the shared kRolePlotX and kRolePlotY). */
enum : SInt16 { kRoleBody = 5000, kRoleRows = 5001, kRoleColumns = 5002, kRoleSaved = 5010 };

/* List-1 item types: the tables' bodies and headers, the plots' x and y
   variables, and the sources of the saved columns (a saved display type
   + 36). */
enum : SInt16 {
  kNPItemSummary = 1,
  kNPItemSummaryCounts = 2,
  kNPItemSummaryCells = 3,
  kNPItemQuartiles = 4,
  kNPItemQuartileColumns = 5,
  kNPItemQuartileCells = 6,
  kNPItemEstimates = 7,
  kNPItemEstimateColumns = 8,
  kNPItemGroupTests = 9,
  kNPItemGroupTestColumns = 10,
  kNPItemGroupTestRows = 11,
  kNPItemTestDetails = 12,
  kNPItemTestDetailColumns = 13,
  kNPItemTestDetailCells = 14,
  kNPItemSurvivalX = 15,
  kNPItemLogLogX = 16,
  kNPItemFailureMarksX = 17,
  kNPItemCensorMarksX = 18,
  kNPItemSurvivalY = 19,
  kNPItemFailureMarksY = 20,
  kNPItemCensorMarksY = 21,
  kNPItemCumHazardY = 22,
  kNPItemLogLogY = 23,
  kNPItemHazardY = 24,
  kNPItemDensityY = 25,
  kNPItemIntervalX = 26,
  kNPItemFailureTimeCells = 27,
  kNPItemCensoredTimeCells = 28,
  kNPItemFailureTimes = 29,
  kNPItemCensoredTimes = 30,
  kNPItemCumHazardX = 31,
  kNPItemSavedOffset = 36,
  kNPItemSavedStratum = kNPSavedStratum + kNPItemSavedOffset,
  kNPItemSavedGroup = kNPSavedGroup + kNPItemSavedOffset,
  kNPItemFirstSavedLimit = 78, /* the confidence limits' columns */
  kNPItemLastSaved = kNPDisplayTypes + kNPItemSavedOffset,
};

/* Whether an update refills, or names again, list-1 item type t; the
   argument is the update's flag record (nil when it carries none). */
bool NPSurvNeedsRefill(SInt16 t, UInt32 kind, const UInt8* argument);
bool NPSurvNeedsNewName(SInt16 t, UInt32 kind, const UInt8* argument, bool grouped);

/* The list-1 item type of a display type's variable of a role; 0 none.
   The summary is a column per count and a row per cell whether or not
   the analysis is grouped (its variables may come after the table). */
SInt16 NPSurvItemTypeFor(SInt16 displayType, SInt16 role, bool grouped);

/* Curves of display types 6 to 10: graphs x curves per graph, from the
   plot grouping and the stratum (G) and group (S) level counts. */
void NPSurvCurveLayout(SInt32 grouping, SInt32 G, SInt32 S, SInt32* graphs, SInt32* perGraph);
/* Graphs of display types 11 and 12. */
SInt32 NPSurvDotGraphCount(SInt32 grouping, SInt32 G, SInt32 S);

/* Rounds an axis's bounds out to a step of 1, 2, 2.5, 5 or 10 times a
   power of ten; a log axis also rounds its lower bound down. */
void NiceAxisBounds(bool logAxis, double bounds[2]);
/* The slack with which a time at an interval's end counts in the next
   interval: 10^(floor(log10(n x)) - 10). */
double NPSurvTimeTolerance(double n, double x);

/* The values of plot variable itemType (15 to 26, 29 to 31) of curve or
   graph `number`; false when the variable is to be emptied. */
bool NPSurvPlotValues(Handle record, const NPSurvSettings& settings, SInt16 itemType, SInt32 number,
                      std::vector<double>& out);
/* The observations a dot plot graph covers: first and count, and the
   leaf cells (by index) whose names its points carry. */
bool NPSurvDotRange(Handle record, SInt32 grouping, SInt32 number, SInt32* first, SInt32* count,
                    bool* allStrata);

/* The test (1 to 5) an item stands for: for display type 5 the
   number-th selected test, else the only selected one (0 with several). */
SInt16 NPSurvSelectedTest(SInt16 displayType, SInt32 number, UInt8 tests);

/* The stratum and group levels (0 none) of a curve, an estimates table
   or a dot graph number. */
void NPSurvItemLevels(SInt16 displayType, SInt32 number, SInt32 grouping, SInt32 G, SInt32 S, SInt32* stratum,
                      SInt32* group);

/* The status a table or graph notes (0 none; 416 without a record), and
   whether the censor coding warning goes with it. */
AnalysisStatus NPSurvItemStatus(Handle record, const NPSurvSettings& settings, SInt16 displayType, SInt32 number,
                                bool* warning);

/* The name of plot variable itemType (15 to 31) of curve `number`; empty
   for any other item type. */
std::string NPSurvNamePlotVariable(SInt16 itemType, SInt32 number, const NPSurvSettings& s, VarUsage usage,
                                   SInt32 G, SInt32 S);

/* ---- Table bodies (np_tables.cpp) ---- */

/* The summary's rows, six values each, in the summary's cell order. */
std::vector<SurvGroupCounts> NPSurvSummaryRows(Handle record);
/* Quartiles (and the product-limit's mean) of each leaf cell: pairs of
   estimate and standard error; false when there are none. */
bool NPSurvQuartileRows(Handle record, std::vector<double>& out, SInt32* perCell);
/* Group tests: chi-square, df, p per selected test. */
bool NPSurvTestRows(Handle record, std::vector<double>& out);
/* Detail of the k-th selected test: O, E, (O - E)^2 / E per leaf cell. */
bool NPSurvDetailRows(Handle record, SInt32 k, std::vector<double>& out);

/* Puts rows of rowSize values back in the row-sequence order of their
   observations (one cell's rows). */
void NPSurvSortRowsBySequence(double* data, SInt32 rowSize, const SurvivalRowRecord* observations, SInt32 rows);

/* The values of saved variable t (15 to 47) row by row, leaf cell after
   leaf cell; false when the estimator has no such column. */
bool NPSurvSavedValues(Handle record, const NPSurvSettings& settings, SInt16 t, UInt8 zeroCensored,
                       std::vector<double>& out);

}  // namespace survival

#endif
