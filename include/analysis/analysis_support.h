/*
** Statistical support routines that several analysis plug-ins share and the
** program exports for them: the percentile of a sorted sample, the
** completion of an F test from sums of squares, a covariance matrix over the
** rows of an access method and its conversion into correlations, a growable
** and sortable array of doubles, the numbering of pairs of variables taken
** from two lists, the change flags of a plug-in's inference settings, and a
** redraw request for plotted curves.
**
** Every statistic that cannot be computed is the program's missing double
** (ReturnMissingExtended). Statuses travel as return values; nothing throws.
*/
#ifndef NB_INCLUDE_ANALYSIS_SUPPORT_H
#define NB_INCLUDE_ANALYSIS_SUPPORT_H

#include "data_access.h"
#include "matrix.h"
#include "om.h"
#include "platform/types.h"

/* Statuses of the support routines; the first three are those of data
   access, since the covariance pass is one. */
constexpr OSErr kSupportStopped = kAccessStopped;
constexpr OSErr kSupportNoMemory = kAccessNoMemory;
constexpr OSErr kSupportTooFewRows = kAccessTooFewRows;
constexpr OSErr kSupportZeroVariance = 435;

/* One line of an analysis-of-variance style table. Its stored form is
   written field by field by the analysis storage routines. */
struct FRecord {
  UInt32 state;
  SInt32 degreesOfFreedom;
  double sumOfSquares;
  double meanSquare;
  double f;
  double pValue;
};

/* States of an FRecord; any other value means the line has no test. */
enum : UInt32 {
  kFComplete = 0,        /* F and p-value computed */
  kFMeanSquareKnown = 1,
  kFSumsKnown = 2,       /* sum of squares and degrees of freedom; mean square to come */
  kFEmpty = 4,
};

/* A plug-in's settings for a test, compared field by field. */
struct InferenceParameters {
  UInt8 firstSwitch;
  UInt8 secondSwitch;
  double firstValue;
  double secondValue;
  UInt32 code;
};

/* One flag per field of InferenceParameters, in the same order. */
struct InferenceParChangeInfo {
  UInt8 firstSwitch;
  UInt8 secondSwitch;
  UInt8 firstValue;
  UInt8 secondValue;
  UInt8 code;
};

/* Five values whose meaning the plug-in defines. */
struct InferenceResult {
  double value[5];
};

/* How pairs are taken from two variable lists of lengths A and B. */
enum : SInt16 {
  kPairOne = 0,         /* the single pair (1, 1) */
  kPairMatched = 1,     /* the i-th variable of each list */
  kPairAllProducts = 2, /* every variable of the first list with every one of the second */
  kPairMatchedOrAll = 3 /* matched, or all products when a list has one variable */
};

extern "C" {

/* The percentile p (a fraction) of n ascending doubles, by linear
   interpolation at position n p + 1/2; missing outside the sample. */
double CalcOnePercentile(Handle sorted, SInt32 n, double p);

void InitFArray(FRecord* records, SInt32 count);
/* Completes the effect line's mean square, F and upper-tail p-value
   against the error line. */
void CalcFStats(FRecord* effect, FRecord* error);

void GetInferenceParChangeInfo(const InferenceParameters* oldPars, const InferenceParameters* newPars,
                               InferenceParChangeInfo* info, UInt8 copySwitches);
void InitInferenceParChangeInfo(InferenceParChangeInfo* info, UInt8 value);
void InitInferenceResult(InferenceResult* result);

/* The covariance matrix (n x n, doubles, symmetric packed lower storage)
   of the n consecutive access variables from the first of role 1, over the
   included rows without a missing value. On 401 and 404 the matrix stays
   with the caller and no deviations are returned. A wrong argument (n < 1,
   fewer access variables than n) answers paramErr with nothing made. */
OSErr ComputeCovMatrix(AccessMethod am, MatrixHandle* matrix, SInt16 n, SInt32* rowsUsed, UInt8 wantDeviations,
                       Handle* deviations, SInt32* rowsSkipped);
/* Divides element (i, j) of the lower triangle by s_i s_j in place. */
OSErr ConvertCovToCor(MatrixHandle matrix, SInt16 n, Handle deviations, UInt8 stopAtZeroVariance);

void SortRealArray(Handle values, SInt32 n);
/* Sorts n numbers ascending by a radix sort of their bits read as ordered
   integers, moving a payload of payloadSize bytes a value (0: none; 1, 2
   or 8) with them. The sort is stable, and orders by bits alone: -0 comes
   before +0, a NaN with its sign set before every number and one without
   it after. keyScratch holds n doubles (nil: the sort finds its own) and
   payloadScratch n payloads. False, with nothing moved, for another
   payload size or when no room can be had for the keys. */
Boolean SortRealsByBits(double* values, void* payload, size_t payloadSize, size_t n, void* keyScratch,
                        void* payloadScratch);
/* Appends a value, making the array when *values is nil. */
OSErr UpdateRealArray(Handle* values, double value);

SInt16 GetNumVarProducts(SInt16 mode, SInt16 countA, SInt16 countB);
SInt16 MapVarProductToIndex(SInt16 mode, SInt16 countA, SInt16 countB, SInt16 i, SInt16 j);
void MapIndexToVarProduct(SInt16 mode, SInt16 countA, SInt16 countB, SInt16 pair, SInt16* i, SInt16* j);

/* Asks a plotted line or curve to compute and draw itself again. */
OMStatus UpdatePlottedCurve(ObjectID curve);
}

#endif
