/*
** Descriptive statistics: up to 21 statistics of each continuous variable
** (role 1) and up to 4 of each nominal variable (role 2), over all
** included rows and, with grouping variables (role 8), in every non-empty
** cell of their levels. The analysis ('DESC'), its result ('DSCR') and its
** display ('DSCD') share the records declared here.
**
** The results are built in stages (moments, shape, order statistics) that
** remember what is done, so a change of settings redoes only what it
** touches: a new divisor rescales the four divisor statistics in place, a
** new trim proportion redoes only the order statistics.
*/
#ifndef NB_PLUGINS_BASICSTAT_DESCRIPTIVE_H
#define NB_PLUGINS_BASICSTAT_DESCRIPTIVE_H

#include <cmath>

#include "analysis.h"
#include "analysis_display.h"
#include "plugins/common/analysis_skeleton.h"

namespace basicstat_descriptive {

inline double Missing() { return ReturnMissingDouble(); }
/* x, or missing when it is beyond a double's range. */
inline double Held(double x) { return std::isfinite(x) ? x : Missing(); }

enum : UInt32 { kDescCode = 'DESC', kDescResultCode = 'DSCR', kDescDisplayCode = 'DSCD' };

constexpr SInt16 kDescNameID = 101;
constexpr SInt16 kDescBase = 10100;                 /* B: status texts */
constexpr SInt16 kDescNames = kDescBase + 1;        /* item 1 the name, item 2 the divisor note */
constexpr SInt16 kDescFullDialog = kDescBase + 3;   /* 'DCmd' 10103 */
constexpr SInt16 kDescStatNames = kDescBase + 4;    /* continuous statistic names 1-21 */
constexpr SInt16 kDescNominalNames = kDescBase + 5; /* nominal statistic names 1-4 */
constexpr SInt16 kDescTitles = kDescBase + 7;       /* titles by display type */
constexpr SInt16 kDescHelp = kDescBase + 8;         /* catalogue description */
constexpr SInt16 kDescItemHelp = kDescBase + 9;     /* item descriptions */
constexpr SInt16 kDescShortDialog = kDescBase + 10; /* 'DCmd' 10110 */
constexpr SInt16 kDescListLines = kDescBase + 11;   /* the full dialog's 28 lines */

constexpr SInt16 kMaxContinuousStats = 21;
constexpr SInt16 kMaxNominalStats = 4;
constexpr SInt16 kMaxListEntries = kMaxContinuousStats + kMaxNominalStats;

/* Statistic numbers (bit n of the masks). */
enum : SInt16 {
  kStatMean = 1, kStatSD, kStatSE, kStatCount, kStatMinimum, kStatMaximum, kStatMissing,
  kStatVariance, kStatCV, kStatRange, kStatSum, kStatSumSquares, kStatGeoMean, kStatHarmMean,
  kStatSkewness, kStatKurtosis, kStatMedian, kStatIQR, kStatMode, kStatTrimmedMean, kStatMAD,
};
enum : SInt16 { kNomLevels = 1, kNomCount, kNomMissing, kNomMode };

constexpr UInt32 kShapeMask = 0x18000;      /* 15-16 */
constexpr UInt32 kOrderMask = 0x3E0000;     /* 17-21 */
constexpr UInt32 kDivisorMask = 0x30C;      /* 2, 3, 8, 9 */
constexpr UInt32 kLongListMask = 0x3FFF00;  /* 8-21 */
constexpr UInt32 kShortListMask = 0xFE;     /* 1-7 */
constexpr UInt32 kAllNominalMask = 0x1E;    /* 1-4 */
constexpr UInt32 kMeansOfLogsMask = 0x6000; /* 13-14: the geometric and harmonic means */

/* Whether a list of statistics asks for a mean taken from logarithms or
   reciprocals. */
inline bool MeansOfLogsAsked(UInt32 statMask) { return (statMask & kMeansOfLogsMask) != 0; }

/* The settings handle: always room for the whole list. */
struct DescStatsSettings {
  UInt8 fullDialog;
  UInt8 divideByN;
  UInt32 nominalMask;
  UInt32 statMask;
  double trimProportion;
  SInt16 nominalCount;
  SInt16 statCount;
  SInt16 statList[kMaxListEntries];
};

/* What a change of settings touches (1021 kind 3, 1058 sub-code 3, 1059
   kind 3). */
struct DescParChange {
  Handle settings;
  UInt8 grouping;
  UInt8 trimChanged;
  UInt8 divisorChanged;
  UInt8 ordersChosen;
  UInt8 statMaskChanged;
  UInt8 nominalMaskChanged;
  UInt8 statMaskFromZero;
  UInt8 nominalMaskFromZero;
  UInt8 newPassNeeded;
  /* The order statistics were taken by selection alone and now one is
     asked for that needs the whole order: they are taken again. */
  UInt8 orderWidened;
};

/* A change notice about names (1059 kind 0). */
struct DescStatsRenameFlags {
  UInt8 continuous;
  UInt8 nominal;
  UInt8 grouping;
  UInt8 grouping2;
};

/* ---- Results ---- */

/* During the moment pass the mean holds the shift, the standard deviation
   the sum of the deviations from it and the variance that of their
   squares; the geometric and harmonic means hold their sums. */
struct MomentBlock {
  double mean, sd, se, variance, maximum, minimum, range, cv, geoMean, harmMean, sum, sumSquares;
  SInt32 count;
  SInt32 missingCount;
};
struct ShapeBlock {
  double skewness, kurtosis;
};
struct OrderBlock {
  double median, iqr, mode, trimmedMean, mad;
};
struct ContStatsRecord {
  SInt16 status;
  Handle moments;
  Handle shape;
  Handle order;
  Handle values;   /* collected values, only during a computation */
};
struct NominalStatsRecord {
  SInt16 status;
  SInt16 levels;   /* the level count while counting, then levels present */
  SInt32 count;
  SInt32 missingCount;
  SInt16 modeLevel;
  Handle levelCounts;  /* only during a computation */
};
struct DescStatsResults {
  UInt8 momentsDone;
  UInt8 shapeDone;
  UInt8 orderDone;
  UInt8 missingGroupRows;
  UInt16 contStatus;
  UInt16 nominalStatus;
  SInt16 cellTotal;
  SInt16 contVarCount;
  SInt16 nominalVarCount;
  SInt32 contRecordTotal;
  SInt32 nominalRecordTotal;
  Handle contRecords;
  Handle nominalRecords;
};
/* The result's private block: which table a computation redid. */
struct DescPrivate {
  UInt8 continuousRecomputed;
  UInt8 nominalRecomputed;
};

constexpr AnalysisStatus kNoStatisticChosen = 500;
/* Display types. */
enum : SInt16 { kDescContinuousTable = 1, kDescNominalTable = 2 };

inline DescStatsSettings* SettingsOf(Handle h) { return reinterpret_cast<DescStatsSettings*>(*h); }
inline DescStatsResults* ResultsOf(Handle h) { return reinterpret_cast<DescStatsResults*>(*h); }
inline ContStatsRecord* ContRecords(Handle h) { return reinterpret_cast<ContStatsRecord*>(*h); }
inline NominalStatsRecord* NominalRecords(Handle h) { return reinterpret_cast<NominalStatsRecord*>(*h); }
inline bool HasStat(UInt32 mask, SInt16 n) { return (mask >> n) & 1u; }

/* ---- Settings (descriptive_settings.cpp) ---- */
Handle NewDescStatsSettings(void);
/* Rebuilds the counts and the list from the masks. */
void RebuildStatList(DescStatsSettings& s);
void FlattenDescStatsSettings(nbplugin::BlockWriter& w, Handle settings);
Handle UnflattenDescStatsSettings(nbplugin::BlockReader& r, UInt32 version);
Boolean DescStatsSettingsDiffer(Handle a, Handle b);
Boolean DoDescStatsDialog(Handle rep, Handle copy);
/* The full dialog's list: toggles the statistic of a line (false for a
   heading line). */
bool ToggleDescStatsLine(DescStatsSettings& s, SInt16 line);

/* ---- Numerics (descriptive_math.cpp) ---- */
MomentBlock NewMomentBlock(void);
void AddMomentValue(MomentBlock& b, double x, double shift);
void FinishMomentBlock(MomentBlock& b, UInt8 divideByN);
/* Scales the divisor statistics by f (variance) and sqrt(f). */
void RescaleForDivisor(MomentBlock& b, double f);
/* From the running sums of d^3 and d^4 about the mean. */
void FinishShapeBlock(ShapeBlock& s, const MomentBlock& m, UInt8 divideByN);
/* Order statistics of n values, which it sorts ascending in place; adds
   the shape sums on the way when shape is given. */
void OrderStatistics(Handle sorted, SInt32 n, double trimProportion, OrderBlock& o, ShapeBlock* shape, double mean);
/* Whether the order statistics a mask asks for are the median and the
   interquartile range alone: values at a few ranks, which selection finds
   without putting the rest in order. */
bool OrderBySelection(UInt32 statMask);
/* The median and the interquartile range of n values (no missing value
   among them), the very bits OrderStatistics gives, with the values
   selected at their ranks rather than sorted: the values come back in no
   set order, and the mode, trimmed mean and median absolute deviation are
   missing unless n is small enough for the sort to be taken after all. */
void QuartileStatistics(Handle values, SInt32 n, OrderBlock& o);

/* ---- Results (descriptive_compute.cpp, descriptive_result.cpp) ---- */
void ComputeDescStats(nbplugin::ComputeContext& c);
void FreeDescStatsResults(Handle results);
void FlattenDescStatsResults(nbplugin::BlockWriter& w, Handle results);
Handle UnflattenDescStatsResults(nbplugin::BlockReader& r, ExtFormat format);
OMStatus ResyncDescStats(Handle resultData, UInt32 kind, uintptr_t argument, Handle rep);

/* ---- Display (descriptive_tables.cpp) ---- */
Boolean SetUpDescStatsVariables(nbplugin::BuildContext& c, SInt16 displayType);
OMStatus UpdateDescStatsVariable(const ADItem* item, const ADUpdateContext* u);
OMStatus UpdateDescStatsTable(const ADItem* item, const ADUpdateContext* u);
SInt16 DescStatsMappedVariable(SInt16 displayType, SInt16 code);
OMStatus RefillDescStatsHeader(OMMessage* m);

}  // namespace basicstat_descriptive

/* The exported dispatchers. */
OMStatus TDescStats(OMMessage* m);
OMStatus TDescStatsResult(OMMessage* m);
OMStatus TDescStatsDisplay(OMMessage* m);

#endif
