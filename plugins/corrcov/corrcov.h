/*
** The correlation and covariance analysis: its codes, its settings, the
** outcome a calculation fills and the entry points its three classes
** share. The tests include this header too, so that they read the same
** records the module writes.
**
** Every matrix of an outcome is p x p, doubles, symmetric packed storage,
** nil until its part has been computed; the calculation adds only what is
** missing, so dropping one matrix (the limits after a new confidence
** level) recomputes only that part.
*/
#ifndef NB_PLUGINS_CORRCOV_CORRCOV_H
#define NB_PLUGINS_CORRCOV_CORRCOV_H

#include "analysis.h"
#include "matrix.h"

namespace corrcov {

enum : UInt32 { kAnalysisCode = 'CRCV', kResultCode = 'CRCR', kDisplayCode = 'CRCD' };

/* The class name ids and the string lists from B = 10700 on. */
constexpr SInt16 kNameID = 701;
constexpr SInt16 kErrorTexts = 10700;   /* 500-599 and the level hint */
constexpr SInt16 kNotes = 10701;        /* 1 the name, 2-3 progress, 4 the n note */
constexpr SInt16 kDialogID = 10702;
constexpr SInt16 kTitles = 10704;       /* titles and name parts */
constexpr SInt16 kDeterminantRows = 10705;
constexpr SInt16 kOutputHelp = 10706;
constexpr SInt16 kPairColumns = 10707;
constexpr SInt16 kItemDescriptions = 10708;

constexpr UInt32 kOutputID = 7050;
constexpr SInt16 kDisplayTypes = 7;
/* The display types: the correlation, covariance, partial and pair count
   matrices, the pairwise table, the determinant and the matrix saved as
   columns. */
constexpr SInt16 kCorrelationMatrix = 1, kCovarianceMatrix = 2, kPartialMatrix = 3, kPairCountMatrix = 4;
constexpr SInt16 kPairTable = 5, kDeterminantTable = 6, kColumnsType = 7;
constexpr SInt16 kPrivateFlags = 7;

/* Statuses of the computation. */
constexpr AnalysisStatus kNotCorrelationMatrix = 500;

/* The settings: the eight switches, the data set that receives the
   matrix as columns, the confidence level in percent. */
enum : SInt16 {
  kShowCorrelations = 0,
  kShowCovariances = 1,
  kShowPartials = 2,
  kPairwise = 3,
  kShowDeterminant = 4,
  kShowTests = 5,
  kShowLimits = 6,
  kMatrixAsColumns = 7,
};
struct CorrCovSettings {
  UInt8 s[8];
  ObjectID dataSet;
  double level;
};
constexpr UInt32 kSettingsVersion = 0x00010001;

/* The results handle of a result. */
struct CorrCovOutcome {
  SInt16 partialStatus;       /* 400 until attempted, 435 zero variance, else the partial step's */
  SInt16 p;
  SInt32 n;                   /* casewise only */
  SInt32 skipped;             /* casewise only */
  MatrixHandle pairCounts;    /* pairwise only */
  MatrixHandle correlations;
  MatrixHandle covariances;
  MatrixHandle partials;
  SInt32 determinantDF;
  double determinant;
  double determinantChiSquare;
  double determinantProbability;
  MatrixHandle tests;
  MatrixHandle lower;
  MatrixHandle upper;
  /* Casewise: the values missing in the skipped rows, for the note, which
     counts values where skipped counts rows. Stored in the first reserved
     word; 0 when read from a document that did not hold it, and then the
     note counts the rows. */
  SInt32 missingValues;
};
inline CorrCovOutcome* OutcomeOf(Handle h) { return reinterpret_cast<CorrCovOutcome*>(*h); }

/* The outputs-changed flags of a calculation (the result's private
   data). */
enum : SInt16 {
  kChangedCorrelations = 0,
  kChangedCovariances = 1,
  kChangedPartials = 2,
  kChangedDeterminant = 3,
  kChangedTests = 4,
  kChangedLimits = 5,
  kChangedPairCounts = 6,
};

constexpr UInt32 kResultsVersion = 0x00010001;

/* Runs the calculation on the outcome lent in the rep's output slot
   (made when the slot is empty); answers the status. */
OMStatus Calculate(Handle rep, Handle flags);
/* Disposes the matrices of an outcome (the handle stays). */
void DisposeOutcomeMatrices(Handle outcome);

/* The class dispatchers. */
OMStatus AnalysisDispatch(OMMessage* m);
OMStatus ResultDispatch(OMMessage* m);
OMStatus DisplayDispatch(OMMessage* m);

}  // namespace corrcov

#endif
