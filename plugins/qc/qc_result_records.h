/*
** The result records of the control charts: one record per result object,
** held in its results handle. The attribute charts (c/u, p/np) keep an
** AttributeResults; the individuals chart an IndividualsResults; the
** subgroup charts a SubgroupResults. The computations fill them, the
** displays only read them.
**
** Invariants the displays rely on, and which the readers of the stored
** forms check before accepting a block:
**  - every array holds one element per point (pointCount, or
**    subgroupCount for subgroups); a points array exists whenever the
**    count is positive;
**  - testFlags exists exactly when testStatus is 0;
**  - a cusum array exists whenever cusumStatus is 0 or 514;
**  - each non-constant line of a computed chart (status 0) has its array.
**
** The records live only in memory; their stored forms are written field by
** field (qc_result_records.cpp), never copied.
*/
#ifndef NB_PLUGINS_QC_QC_RESULT_RECORDS_H
#define NB_PLUGINS_QC_QC_RESULT_RECORDS_H

#include <cstddef>

#include "om.h"
#include "plugins/common/stored_blocks.h"
#include "plugins/qc/qc_settings.h"

namespace qc {

/* Statuses of the parts of a record. */
constexpr SInt16 kPartNotComputed = 400;
constexpr SInt16 kPartNothingToReport = 514;
inline bool CusumComputed(SInt16 status) { return status == 0 || status == kPartNothingToReport; }
constexpr SInt16 kTestsNotPossible = 510;
constexpr SInt16 kTestsNoMemory = 511;
constexpr SInt16 kLineVariableUnusable = 509;
constexpr SInt16 kSpecMissing = 517;
constexpr SInt16 kNoSuchChart = 416;
constexpr OMStatus kStoredBlockRefused = 7;

/* Versions of the stored result blocks. */
constexpr UInt32 kIndividualsBlockVersion = 0x00020001;
constexpr UInt32 kSubgroupBlockVersion = 0x00030001;
constexpr UInt32 kAttributeBlockVersion = 0x00030001;

/* One line of a chart: one value for every point, or one per point
   (missing where the line has none); a non-constant line with a nil
   array has no values. */
struct ChartLine {
  UInt8 constant;
  double value;
  Handle perPoint; /* doubles, one per point; nil when constant */
};

struct ChartLimits {
  SInt16 status;
  ChartLine centre;
  ChartLine upper;
  ChartLine lower;
};

/* ---- Individuals ---- */

struct IndividualPoint {
  double value;
  double windowMin;
  double windowMax;
  double movingRange;
  SInt16 labelLevel;
  UInt8 valid;
  UInt8 fullWindow;
};

struct CusumPoint {
  double z;
  double upperSum;
  double lowerSum; /* negated when the settings draw it below zero */
  UInt8 signal;    /* 0 none, 1 upper, 2 lower */
};

struct CapabilityIndices {
  double cp;
  double cpm;
  double cpu;
  double cpl;
  double cpk;
  double k;
  double observedAbove;
  double observedBelow;
  double expectedAbove;
  double expectedBelow;
};

struct IndividualsResults {
  double sigmaMultiplier;
  double limitProbability;
  double sigma;
  double mean;
  double meanRange;
  SInt32 validCount;
  SInt32 missingCount;
  double standardDeviation;
  SInt32 pointCount;
  Handle points; /* IndividualPoint; may hold more entries than pointCount */
  ChartLimits individualsLimits;
  Handle testFlags;
  SInt16 testStatus;
  ChartLimits rangeLimits;
  SInt16 cusumStatus;
  Handle cusum; /* CusumPoint[pointCount] */
  SInt16 capabilityStatus;
  CapabilityIndices capability;
  UInt8 individualsLimitCrossed;
  UInt8 rangeLimitCrossed;
};

/* ---- Subgroups ---- */

struct SubgroupStats {
  double mean;
  double sd;
  double min;
  double max;
  double range;
  SInt32 count;
  /* The subgroup variable's level this subgroup stands for; 0 when it is
     the level of the subgroup's own number (every level has a subgroup). */
  SInt16 level;
};

struct SubgroupResults {
  double sigmaMultiplier;
  double limitProbability;
  double sigma;
  double grandMean;
  double expectedRange;
  double expectedSD;
  SInt16 nonEmptyCount;
  SInt32 validCount;
  SInt32 missingCount;
  double standardDeviation;
  SInt32 subgroupSize;
  SInt16 subgroupCount;
  Handle subgroups; /* SubgroupStats[subgroupCount] */
  ChartLimits meanLimits;
  Handle testFlags;
  SInt16 testStatus;
  ChartLimits rangeLimits;
  ChartLimits sdLimits;
  SInt16 cusumStatus;
  Handle cusum; /* CusumPoint[subgroupCount] */
  SInt16 capabilityStatus;
  CapabilityIndices capability;
  UInt8 equalSizes;
  UInt8 meanLimitCrossed;
  UInt8 rangeLimitCrossed;
  UInt8 sdLimitCrossed;
};

/* ---- Attribute charts ---- */

struct AttributePoint {
  SInt32 size;  /* 0 marks an empty point */
  SInt32 count; /* the missing long value for an empty point */
  double rate;
  /* The subgroup variable's level this point stands for; 0 when it is the
     point's own number (one point per level, or per row). */
  SInt16 level;
};

struct AttributeChart {
  SInt16 status;
  SInt16 testStatus;
  Handle testFlags;
  ChartLine centre;
  ChartLine upper;
  ChartLine lower;
};

struct AttributeResults {
  double sigmaMultiplier;
  double limitProbability;
  double centre;
  SInt32 nonEmptyCount;
  SInt32 totalSize;
  SInt32 missingRows;
  SInt32 invalidRows;
  SInt32 pointCount;
  Handle points; /* AttributePoint[pointCount] */
  AttributeChart charts[2];
  UInt8 equalSizes;
  UInt8 limitCrossed[2];
  UInt8 reserved;
};

/* Bytes of the ComputedParts block of each family's result. */
constexpr Size kAttributePartsBytes = 3;
constexpr Size kIndividualsPartsBytes = 5;
constexpr Size kSubgroupPartsBytes = 6;

/* The record behind a results handle, or nil when the handle does not
   hold one. */
IndividualsResults* IndividualsOf(Handle record);
SubgroupResults* SubgroupsOf(Handle record);
AttributeResults* AttributesOf(Handle record);

/* A fresh line: non-constant without values. */
void InitChartLine(ChartLine& line);
void FreeChartLine(ChartLine& line);
void InitChartLimits(ChartLimits& limits);
/* Frees the arrays of the lines and sets the status back to 400. */
void ResetChartLimits(ChartLimits& limits);
void InitAttributeChart(AttributeChart& chart);

/* Free the arrays a record owns; the record handle stays the caller's. */
void DisposeIndividualsContents(Handle record);
void DisposeSubgroupContents(Handle record);
void DisposeAttributeContents(Handle record);
/* The contents and the handle; the handle is cleared. */
void DisposeIndividualsResults(Handle* record);
void DisposeSubgroupResults(Handle* record);
void DisposeAttributeResults(Handle* record);

/* Resets after new parameters, by the analysis's resync flags: for
   individuals bytes 0 chart, 2 moving range, 3 cusum, 4 capability; for
   subgroups 0 X-bar, 2 R, 3 S, 4 cusum, 5 capability (the tests go with
   byte 0 or 1); for attribute charts byte 0 chart 1, byte 1 chart 2,
   byte 2 the tests of both. `flagCount` bytes are read, the rest taken
   as clear. */
void ResyncIndividualsResults(Handle record, const UInt8* flags, Size flagCount);
void ResyncSubgroupResults(Handle record, const UInt8* flags, Size flagCount);
void ResyncAttributeResults(Handle record, const UInt8* flags, Size flagCount);
/* Chart 1 or 2 of an attribute record: its tests, and when `fully` its
   lines and status. */
void ResetAttributeChart(AttributeResults& r, SInt16 chart, bool fully);

/* ---- Stored forms ----
   Writing puts the presence byte and, when `store` is set and the record
   is valid, the block; the first stream error is the answer. Reading sets
   *record to nil first and leaves a record only when the whole block was
   read and found consistent: another version or an inconsistent block
   answers 7, a failed allocation -108, a stream error its status. */
OMStatus WriteIndividualsResults(ObjectID stream, Handle record, bool store);
OMStatus ReadIndividualsResults(ObjectID stream, Handle* record);
OMStatus WriteSubgroupResults(ObjectID stream, Handle record, bool store);
OMStatus ReadSubgroupResults(ObjectID stream, Handle* record);
OMStatus WriteAttributeResults(ObjectID stream, Handle record, bool store);
OMStatus ReadAttributeResults(ObjectID stream, Handle* record);

/* The blocks alone, after whatever head the caller writes (the shared
   result skeleton's writeResults and readResults): a reader fails through
   the reader's context as above and frees what it read. */
void WriteIndividualsBlock(nbplugin::BlockWriter& w, Handle record);
Handle ReadIndividualsBlock(nbplugin::BlockReader& r, ExtFormat format);
void WriteSubgroupBlock(nbplugin::BlockWriter& w, Handle record);
Handle ReadSubgroupBlock(nbplugin::BlockReader& r, ExtFormat format);
void WriteAttributeBlock(nbplugin::BlockWriter& w, Handle record);
Handle ReadAttributeBlock(nbplugin::BlockReader& r, ExtFormat format);

/* ---- The result classes' share ---- */

/* Bytes of a family's record. */
Size ResultsRecordBytes(ChartFamily family);
/* The answer to 1058 for a result's data: new parameters (kind 3) reset
   the parts the flags at `argument` name (the result's private size of
   bytes); without a record the analysis's status becomes 400. Every kind
   answers 0, as does a refused change notice. */
OMStatus ResyncChartResult(ChartFamily family, Handle resultData, UInt32 kind, uintptr_t argument, Handle rep);

}  // namespace qc

#endif  // NB_PLUGINS_QC_QC_RESULT_RECORDS_H
