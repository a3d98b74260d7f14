/*
** The contingency table analysis: its codes, its settings, the outcome a
** calculation fills and the entry points its three classes share. The
** tests include this header too, so that they read the same records the
** module writes.
**
** The counts are a two-dimensional cell array of i32 (index 0 of each
** dimension is its margin, levels from 1); the per-cell arrays hold one
** double per inner cell, row by row. A calculation on an existing outcome
** only adds what is missing (the Fisher probability, the per-cell arrays a
** newly requested table needs).
*/
#ifndef NB_PLUGINS_CROSSTAB_CROSSTAB_H
#define NB_PLUGINS_CROSSTAB_CROSSTAB_H

#include "analysis.h"
#include "data_access.h"

namespace crosstab {

enum : UInt32 { kAnalysisCode = 'CNTT', kResultCode = 'CNTR', kDisplayCode = 'CNTD' };

/* The class name ids and the string lists from B = 11000 on. */
constexpr SInt16 kNameID = 1001;
constexpr SInt16 kErrorTexts = 11000;   /* 500-599 (item status - 499) and the dialog hint 3 */
constexpr SInt16 kNotes = 11001;        /* 1 the name, 2 the Fisher test's progress */
constexpr SInt16 kDialogID = 11002;
constexpr SInt16 kOutputNames = 11003;
constexpr SInt16 kTitles = 11004;
constexpr SInt16 kStatisticLabels = 11005;
constexpr SInt16 kLabelBases = 11006;
constexpr SInt16 kOutputHelp = 11007;
constexpr SInt16 kItemDescriptions = 11008;

constexpr SInt16 kDisplayTypes = 7;
constexpr UInt32 kOutputBase = 10000;
constexpr UInt32 kOutputStep = 50;
constexpr SInt16 kPrivateFlags = 4;

/* Statuses of the analysis and its calculation. */
enum : AnalysisStatus {
  kTooManyCells = 500,
  kNoCellHasRows = 501,
  kNoGroupingForCounts = 503,
  kNegativeCountsLeftOut = 504,
  kZeroTotal = 505,
  kZeroRowTotal = 506,
  kZeroColumnTotal = 507,
  kSingleRowOrColumn = 508,
};

/* The data layout. */
enum CrossTabLayout : SInt32 { kLayoutRaw = 0, kLayoutWeighted = 1, kLayoutTable = 2 };

struct CrossTabSettings {
  SInt32 layout;
  UInt8 totalPercentages;   /* display type 4 */
  UInt8 rowColumnPercentages;  /* display type 3 */
  UInt8 expected;           /* display type 5 */
  UInt8 residuals;          /* display type 6 */
  UInt8 contributions;      /* display type 7 */
  UInt8 noFisher;           /* 1: the Fisher exact test is not computed */
};
constexpr UInt32 kSettingsVersion = 0x00010003;
constexpr UInt32 kSettingsFirstVersion = 0x00010001;

struct Summary {
  SInt32 skipped;
  SInt32 df;
};
struct TwoWay {
  double chiSquare, chiSquareP, gSquare, gSquareP, contingency, cramerV;
};
struct TwoByTwo {
  double corrected, correctedP, fisherP;
};

struct CrossTabOutcome {
  UInt8 negative;           /* a count below 0 was left out */
  UInt8 zeroExpected;       /* some expected count was 0 or below */
  UInt8 twoWay;
  UInt8 twoByTwo;
  Handle summary;           /* Summary */
  Handle twoWayRecord;      /* TwoWay */
  Handle twoByTwoRecord;    /* TwoByTwo */
  NDimArray counts;
  Handle expected;
  Handle residuals;
  Handle contributions;
};
inline CrossTabOutcome* OutcomeOf(Handle h) { return reinterpret_cast<CrossTabOutcome*>(*h); }

/* The outputs-changed flags (the result's private data). */
enum : SInt16 { kChangedCounts = 0, kChangedExpected = 1, kChangedResiduals = 2, kChangedContributions = 3 };

constexpr UInt32 kResultsVersion = 0x00010002;
constexpr UInt32 kResultsOldVersion = 0x00010001;

/* The two-sided Fisher exact probability of the 2 x 2 table a b / c d;
   401 when stopped. */
OMStatus FisherExact(SInt32 a, SInt32 b, SInt32 c, SInt32 d, double* p);
/* Runs the calculation on the outcome lent in the rep's output slot. */
OMStatus Calculate(Handle rep, Handle flags);
/* Disposes what an outcome holds (the handle stays). */
void DisposeOutcomeParts(Handle outcome);
/* The table's extents, and the count of cell (i, j): levels from 1,
   index 0 the margin. */
inline SInt32 RowsOf(const NDimArray& a) {
  return a.levelCounts == nullptr ? 0 : reinterpret_cast<const SInt16*>(*a.levelCounts)[0];
}
inline SInt32 ColumnsOf(const NDimArray& a) {
  return a.levelCounts == nullptr || a.dimensionCount < 2 ? 0 : reinterpret_cast<const SInt16*>(*a.levelCounts)[1];
}
inline SInt32 CountAt(const NDimArray& a, SInt32 i, SInt32 j) {
  const SInt32* stride = reinterpret_cast<const SInt32*>(*a.strides);
  return *reinterpret_cast<const SInt32*>(*a.cells + Size(stride[0]) * i + Size(stride[1]) * j);
}

OMStatus AnalysisDispatch(OMMessage* m);
OMStatus ResultDispatch(OMMessage* m);
OMStatus DisplayDispatch(OMMessage* m);

}  // namespace crosstab

#endif
