/*
** The Survival plug-in's classes and what they share: the survival base
** analysis TSurvival ('SURV') with its preferences and common settings,
** the base result TSurvResult ('SRVR') with the common part of every
** survival result record, and the distribution-free survival analysis
** TNPSurv ('NPSA'), its result TNPSurvResult ('NPSR') and its display
** ('NPSD').
**
** In-memory records are packed to 2 bytes, as the framework's records are;
** their stored forms are written field by field (survival_base.cpp,
** np_result.cpp), never copied whole to a stream.
*/
#ifndef NB_PLUGINS_SURVIVAL_SURVIVAL_CLASSES_H
#define NB_PLUGINS_SURVIVAL_SURVIVAL_CLASSES_H

#include <cstring>
#include <vector>

#include "index.h"
#include "platform/memory/memory.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/rep_access.h"
#include "plugins/survival/survival_core.h"
#include "plugins/survival/survival_protocol.h"

namespace survival {

/* ---- Codes and resources ---- */

enum : UInt32 {
  kSurvivalCode = 'SURV',
  kSurvResultCode = 'SRVR',
  kNPSurvCode = 'NPSA',
  kNPSurvResultCode = 'NPSR',
  kNPSurvDisplayCode = 'NPSD',
  kRMSurvCode = 'RMSA',
};

enum : SInt16 {
  kSurvivalNameID = 1401,
  kNPSurvNameID = 1501,
  /* TSurvival's lists. */
  kSurvStatusList = 11400,      /* statuses 500-549 */
  kSurvNotesList = 11401,       /* notes, title parts, summary names */
  kSurvNamesList = 11402,       /* topic, kind and data set names, catalogue */
  kSurvRoleNamesList = 11403,   /* role names and key letters */
  kSurvCheckListButtons = 11404,
  kCensoredWordsList = 11409,
  kFailedWordsList = 11410,
  /* TNPSurv's lists. */
  kNPStatusList = 11500,        /* statuses 550-599 and the dialogs' hints */
  kNPNotesList = 11501,         /* progress notes */
  kNPNamesList = 11502,         /* name and catalogue entries */
  kNPItemDescriptions = 11503,
  kNPBodyNames = 11504,
  kNPCatalogueHelp = 11505,
  kNPPLColumnNames = 11506,
  kNPLTColumnNames = 11507,
  /* The framework's progress notes. */
  kFrameworkNotes = 7701,
};

/* Survival roles beside the framework's. */
enum : SInt16 {
  kRoleGroup = 2,
  kRoleTime = 6,
  kRoleSplitBy = 8,
  kRoleCensor = 10003,
  kRoleStratum = 10004,
  /* Other analyses' dependent variable: proposed here, it is the time. */
  kRoleDependent = 4,
};
/* Roles of other analyses that have no place in a survival analysis. */
inline constexpr SInt16 kRolesRefused[] = {5, 7, 10, 11};

/* Statuses. */
enum : AnalysisStatus {
  kNoTimeWithCensor = 501,
  kNoTimeNoCensor = 502,
  kOneStratumLevel = 503,
  kNoFailure = 505,
  kCensorUndecided = 506,
  kCensorNoFailedLevel = 507,
  kCensorSomeUndecided = 508,
  kIntervalCountBad = 550,
  kIntervalWidthBad = 551,
  kRhoBad = 552,
  kOneGroupLevel = 553,
  kTooFewGroups = 558,
  kCellWithoutFailure = 560,
  kSingularCovariance = 416,
};

constexpr UInt32 kSurvBlockVersion = 0x00010001;
constexpr SInt16 kNPDisplayTypes = 47;
/* The distribution-free display's types: five tables, the plots of the
   curves (one per leaf cell) and of the times by cell, the two mark
   layers riding on a survival plot, and the saved columns (the stratum
   and group columns, then the estimates'). */
enum : SInt16 {
  kNPSummary = 1,
  kNPQuartiles = 2,
  kNPEstimates = 3,
  kNPGroupTests = 4,
  kNPTestDetails = 5,
  kNPSurvivalPlot = 6,
  kNPCumHazardPlot = 7,
  kNPLogLogPlot = 8,
  kNPHazardPlot = 9,
  kNPDensityPlot = 10,
  kNPCensoredTimesPlot = 11,
  kNPFailureTimesPlot = 12,
  kNPFailureMarks = 13,
  kNPCensorMarks = 14,
  kNPSavedStratum = 15,
  kNPSavedGroup = 16,
  kNPFirstSavedEstimate = 17,
};

/* ---- What an update's argument says, byte by byte ---- */
/* A names change (update kind 0): any name, the group's, the stratum's,
   the split's. */
enum : int { kNPNamesAny, kNPNamesGroup, kNPNamesStratum, kNPNamesSplit };
/* New variables (update kind 2): the level counts changed; the analysis
   went from grouped to not grouped or back. */
enum : int { kNPUsageCounts, kNPUsageGrouping };
/* The change record of a settings change (update kind 3): ten flags. */
enum : int {
  kNPChangeTests, kNPChangeRho, kNPChangeTrend, kNPChangeScores, kNPChangeEstimator, kNPChangeIntervals, kNPChangeGrouping,
  kNPChangeTimeOrder, kNPChangeConfidence, kNPChangeMask, kNPChangeCount
};
/* The result's parts flags (update kind 4): the rows read, the estimates,
   the quantile records, the test results and the observed and expected
   values made. */
enum : int { kNPPartsRows, kNPPartsEstimates, kNPPartsQuantiles, kNPPartsTests, kNPPartsExpected, kNPPartsCount };

/* A handle field of a packed record (possibly misaligned): read and
   cleared a byte at a time, never through a Handle pointer. */
inline void DisposePackedHandle(void* field) {
  Handle h = nullptr;
  std::memcpy(&h, field, sizeof h);
  if (h != nullptr) DisposeHandle(h);
  h = nullptr;
  std::memcpy(field, &h, sizeof h);
}

#pragma pack(push, 2)

/* ---- Preferences and settings ---- */

struct SurvivalPrefs {
  UInt32 version;
  UInt32 checksum;
  UInt8 expandedNP;
  UInt8 expandedRM;
  UInt8 keepDataNP;
  UInt8 keepDataRM;
  UInt8 zeroCensored;
  UInt8 spare;
};
static_assert(sizeof(SurvivalPrefs) == 14, "the survival preferences record is 14 bytes");

struct SurvivalCommonSettings {
  UInt8 failureMarks;
  UInt8 censorMarks;
  UInt8 expandedDialog;
  UInt8 spare;
  UInt32 savedMode;           /* 0 none, 1 standard, 2 all, 3 picked */
  UInt32 savedMask;           /* bit k: saved column k */
};
static_assert(sizeof(SurvivalCommonSettings) == 12, "the common settings are 12 bytes");

struct NPSurvSettings {
  SurvivalCommonSettings common;
  SInt32 estimator;           /* 0 product-limit, 1 life table */
  SInt32 plotGrouping;        /* 0 automatic, 1 all in one, 2 per stratum */
  UInt8 timeOrder;
  UInt8 savedResults;
  ObjectID dataSet;
  double confidence;
  UInt8 kept;
  UInt8 intervalsByCount;
  union {
    SInt16 count;
    double width;
  } intervals;
  UInt8 tests;                /* bits 0-4 */
  UInt8 trend;
  UInt8 scoresFromValues;
  UInt8 observedExpected;
  double rho;
};
static_assert(sizeof(NPSurvSettings) == 56, "the distribution-free settings block is 56 bytes");

enum : SInt32 { kProductLimit = 0, kLifeTable = 1 };
constexpr UInt32 kPLStandardMask = 0x3FC, kPLAllMask = 0x7FE;
constexpr UInt32 kLTStandardMask = 0x3BF6, kLTAllMask = 0x7FFFFE;

/* ---- Result records ---- */

struct SurvivalRowRecord {
  SInt32 row;
  double time;
  UInt8 censored;
  UInt8 spare;
};
static_assert(sizeof(SurvivalRowRecord) == 14, "a row record is 14 bytes");

struct SurvGroupCounts {
  SInt32 usable;
  SInt32 failures;
  SInt32 censored;
  double percentCensored;
  SInt32 missing;
  SInt32 invalid;
};
static_assert(sizeof(SurvGroupCounts) == 28, "the group counts are 28 bytes");

struct ChiSquareTest {
  UInt32 df;
  double chiSquare;
  double p;
};
static_assert(sizeof(ChiSquareTest) == 20, "a test result is 20 bytes");

struct ObservedExpectedPair {
  double observed;
  double expected;
};

struct PLQuantileRecord {
  double time[3][2];          /* the 0.75, 0.5, 0.25 quartiles and their standard errors */
  double mean;
  double seMean;
  UInt8 lastCensored;
  UInt8 spare;
};

struct LTQuantileRecord {
  double time[3][2];
};

struct SurvResultHeader {
  Handle rows;                /* SurvivalRowRecords */
  SInt16 columnCount;
  UInt32 columnSet;
  Handle values;              /* per-case doubles, row after row */
  UInt8 tiedFailures;
  UInt8 missingGroup;
  UInt8 censorUndecided;
  UInt8 groupWithoutFailure;
};

struct NPSurvResultRecord {
  SurvResultHeader header;    /* values: the floating estimates table */
  SInt16 G;
  SInt16 S;
  SInt32 leafCells;
  SInt32 cellCount;
  Handle tests;               /* ChiSquareTests */
  Handle pairs;               /* ObservedExpectedPairs */
  SInt16 intColumnCount;
  UInt32 intColumnSet;
  Handle intValues;
  Handle quantiles;
  SInt16 N;
  double width;
  double smallestTime;
  double largestTime;
  double smallestSurvival;
  double largestSurvivalBelowOne;
  double largestHazard;
  double largestDensity;
  /* cellCount SurvGroupCounts follow. */
};

#pragma pack(pop)

inline NPSurvSettings* NPSettingsOf(Handle h) { return reinterpret_cast<NPSurvSettings*>(*h); }
inline NPSurvResultRecord* NPRecordOf(Handle h) { return reinterpret_cast<NPSurvResultRecord*>(*h); }
inline SurvGroupCounts* CellsOf(Handle record) {
  return reinterpret_cast<SurvGroupCounts*>(*record + sizeof(NPSurvResultRecord));
}
using nbplugin::RepOf;
inline Size NPRecordSize(SInt32 cells) {
  return Size(sizeof(NPSurvResultRecord)) + Size(cells) * Size(sizeof(SurvGroupCounts));
}

/* ---- Shared routines (survival_shared.cpp) ---- */

/* The censored and failed levels of a censor variable, level L at index
   L - 1 (held in vectors: a level count has no bound). */
struct CensorLevelSets {
  std::vector<bool> censored;
  std::vector<bool> failed;
};
OMStatus GetCensorLevelSets(ObjectID variable, CensorLevelSets* sets);
void EncloseString(Str255 text);
UInt8 GetSurvPrefExpandedOptions(UInt32 analysisCode);
UInt8 GetSurvPrefKeepData(UInt32 analysisCode);
UInt8 GetSurvPrefZeroCensored();
Boolean IsStringInList(Handle list, SInt16 n, ConstStr255Param text);
void MakeVariableNominal(ObjectID variable);
/* What the sort of row records hands its two callbacks. */
struct SurvSortSpec {
  Handle records;
  Handle firstKeys;           /* i16 per record, or nil */
  Handle secondKeys;          /* i16 per record, or nil */
  Handle parallel;            /* a leading element, then one per record; or nil */
  UInt32 elementSize;
  Ptr swapBuffer;
  UInt8 useSecondKeys;
  UInt8 tiedFailures;
};
/* Sorts row records (with optional i16 keys and a parallel array whose
   first element stays put) into the survival order: keys, time, failures
   before censored rows, row. */
OMStatus SortSurvivalRecords(Handle records, Handle firstKeys, Handle secondKeys, Handle parallel, UInt32 elementSize,
                             UInt8 useSecondKeys, UInt8* tiedFailures);
Boolean CompareSurvivalRecords(SortRecord* sort, SInt32 i, SInt32 j);
void SwapSurvivalRecords(SortRecord* sort, SInt32 i, SInt32 j);
void FlattenGroupRecords(nbplugin::BlockWriter& w, const SurvGroupCounts* first, SInt32 n);
void UnflattenGroupRecords(nbplugin::BlockReader& r, SurvGroupCounts* first, SInt32 n, ExtFormat format);
void FlattenCodedPairs(nbplugin::BlockWriter& w, const ChiSquareTest* first, SInt32 n);
void UnflattenCodedPairs(nbplugin::BlockReader& r, ChiSquareTest* first, SInt32 n, ExtFormat format);
/* One stored double in a stream's float format. */
double ReadStoredDouble(nbplugin::BlockReader& r, ExtFormat format);

/* Helpers the analyses, results and displays share (survival_shared.cpp).
   UsageOfRep: the rep's variable usage. UsesRole: the usage has a
   variable in the role. StoreDoubles: the values become a saved column's
   data (an empty or failed store clears the column). SameDouble: equal,
   or both NaN. ResultDataOf, AnswerResultValue: a result's data and its value
   query, the record handle as a long. HasStratum, HasGroup: the record's
   cells split by a stratum or a group. */
VarUsage UsageOfRep(Handle rep);
bool UsesRole(VarUsage usage, SInt16 role);
void StoreDoubles(ObjectID variable, const std::vector<double>& values);
bool SameDouble(double a, double b);
AnalysisResultData* ResultDataOf(Handle data);

/* What an edited variable (its name or attributes; nil e: a row inclusion
   variable) means to one analysis: the rename flags it sets, and a
   greatest change it may raise. True when the outputs are to be told. */
typedef bool (*SurvivalRenameRule)(const VarUsageEntry* e, ObjectID object, UInt8* flags, UInt32* greatest);
/* Message 25 of both analyses: edits reach the outputs (update kind 0
   with four flags) as the rule says; changed values recalculate; disposed
   variables leave the usage. */
OMStatus SurvivalChangeNotice(OMChangeNoticeMessage& m, SurvivalRenameRule rule);

/* How one analysis stores its result record: the stored form, the
   reading into the record the result holds (the field may be given a new
   record), and the freeing of the record's inner handles. */
struct SurvivalResultBlock {
  void (*write)(nbplugin::BlockWriter& w, Handle record);
  void (*read)(nbplugin::BlockReader& r, Handle* field);
  void (*freeParts)(Handle record);
};
/* A result's 7 and 8: after the parent's block, the record when there is
   one and the mode keeps results; a record that cannot be read drops the
   whole result, which is then not made. */
OMStatus FlattenSurvivalResult(FlattenMessage& m, const SurvivalResultBlock& block);
OMStatus UnflattenSurvivalResult(UnflattenMessage& m, const SurvivalResultBlock& block);
/* 1058: with the record lent to the rep, new parameters drop what they
   make stale, and after a calculation the display items follow. */
typedef OMStatus (*SurvivalOutputsDrop)(Handle data, const UInt8* flags);
typedef OMStatus (*SurvivalDisplaySync)(Handle rep, Handle data);
OMStatus ResyncSurvivalResult(Handle data, const ResultResynchroniseMessage& m, SurvivalOutputsDrop newParameters,
                              SurvivalDisplaySync afterCalculation);
OMStatus AnswerResultValue(OMMessage* m);
bool HasStratum(const NPSurvResultRecord& r);
bool HasGroup(const NPSurvResultRecord& r);

/* ---- The base classes (survival_base.cpp) ---- */

/* The common part of a survival result record and its stored form. */
void SurvResultFlatten(nbplugin::BlockWriter& w, Handle record, UInt8 mode);
/* Reads the common part into a new record of recordSize bytes (nil when
   nothing was stored). */
Handle SurvResultUnflatten(nbplugin::BlockReader& r, Size recordSize);
void DisposeSurvResultHeader(Handle record);

OMStatus TSurvival(OMMessage* m);
OMStatus TSurvResult(OMMessage* m);

/* ---- The distribution-free analysis ---- */

const nbplugin::AnalysisClassDesc& NPDescription();
/* The estimate columns a settings block asks of the computation. */
void ProductLimitColumns(Handle rep, UInt32* floatSet, SInt16* floatCount, UInt32* intSet, SInt16* intCount);
void LifeTableColumns(Handle rep, UInt32* floatSet, SInt16* floatCount, UInt32* intSet, SInt16* intCount);
UInt32 NPSurvComputedColumns(Handle settings, Handle rep);
Boolean NPSurvOutputAvailable(SInt16 displayType, Handle settings);
/* Makes the saved results' data set of a settings block that asks for one
   and names none alive, or disposes it when they are no longer asked for. */
void NPSurvApplyDataSet(Handle next, Handle rep);
/* The options dialog on a copy of the settings; true when confirmed. */
Boolean NPSurvOptionsDialog(Handle rep, Handle copy, Boolean newAnalysis);

/* Result (np_compute.cpp, np_result.cpp). */
void ComputeNPSurvival(nbplugin::ComputeContext& context);
void DisposeNPSurvResultRecord(Handle record);
/* The observations of a record with the levels of their leaf cells. */
std::vector<Observation> ObservationsOf(Handle record);
/* The index of leaf cell k (0-based, stratum-major) in the cell table. */
SInt32 LeafCellIndex(Handle record, SInt32 k);

/* The tables' numbers (np_tables.cpp). The position (1-based) of a column
   among the stored ones of a bit set, 0 when not stored. */
SInt32 NPSurvStoredSlot(SInt32 column, UInt32 set);
/* The cells in the summary's row order: each stratum's groups and its
   total, the groups' totals, the grand total. */
std::vector<SInt32> NPSurvSummaryCellOrder(Handle record);
/* Leaf cell number (from 1): its cell index and its first observation. */
bool NPSurvCellOfItem(Handle record, SInt32 number, SInt32* cell, SInt32* firstRow);
/* The estimates table's column count: a bound pair counts two. */
SInt16 NPSurvEstimateColumnCount(const NPSurvSettings& settings);
/* Leaf cell number's estimates, row-major; the column count, or -1 when
   the table is to be emptied. */
SInt32 NPSurvEstimateTable(Handle record, const NPSurvSettings& settings, SInt32 number, std::vector<double>& out);

OMStatus TNPSurv(OMMessage* m);
OMStatus TNPSurvResult(OMMessage* m);
OMStatus TNPSurvDisplay(OMMessage* m);

/* Display hooks (np_display.cpp). After a calculation the display's
   items follow the record (1058 kind 4); the fill and update callbacks
   of messages 1059 and 1032. */
OMStatus NPSurvSyncDisplayItems(Handle resultData);
OMStatus NPSurvFillVariable(const ADItem* item, const ADUpdateContext* context);
OMStatus NPSurvUpdateViewItem(const ADItem* item, const ADUpdateContext* context);

}  // namespace survival

#endif
