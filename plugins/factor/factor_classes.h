/*
** The Factor plug-in's classes and what they share: the analysis (TFactor)
** holds the variables and the settings, the result (TFactorResult) keeps
** the result record, two calculation classes hold the two passes of a
** calculation (TFactorResultCalcSetup the correlation matrix, message 1064;
** TFactorResultCalc the solution and the scores, message 1066), and the
** display (TFactorDisplay) shows the record.
**
** Texts live in the companion file from STR# 11300: 11300 the statuses
** 500-508 (item status - 499) and two hints, 11301 the name (item 1) and
** the progress notes 2-5, 11303 the output names, 11306 titles, 11307 the
** output descriptions.
*/
#ifndef NB_PLUGINS_FACTOR_FACTOR_CLASSES_H
#define NB_PLUGINS_FACTOR_FACTOR_CLASSES_H

#include "analysis.h"
#include "matrix.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/rep_access.h"

namespace factor {

enum : UInt32 {
  kFactorCode = 'FANL',
  kFactorResultCode = 'FANR',
  kFactorCalcCode = 'FARC',
  kFactorSetupCode = 'FRCS',
  kFactorDisplayCode = 'FAND',
};

constexpr SInt16 kNameID = 1301;
constexpr SInt16 kStatusList = 11300;
constexpr SInt16 kNoteList = 11301;
constexpr SInt16 kOutputNameList = 11303;
constexpr SInt16 kLabelList = 11306;
constexpr SInt16 kOutputHelpList = 11307;
constexpr SInt16 kMatrixDataSetNameItem = 41;
/* The class of the generated data set that holds the correlation matrix. */
constexpr ClassID kMatrixDataSetClass = kTAGDataSetClass;

/* Notes of list 11301. */
enum : SInt16 { kNoteName = 1, kNoteExtracting = 2, kNoteRotating = 3, kNoteScoreCoefficients = 4, kNoteScores = 5 };
/* Notes of the framework's list 7701. */
enum : SInt16 { kNoteNewRecord = 3, kNoteReadingMatrix = 8, kNoteInverting = 9 };

/* The framework's status for variables that hold no valid correlation
   matrix. */
constexpr OMStatus kNotCorrelations = 405;

/* The plug-in's statuses. */
enum : OMStatus {
  kSingularCorrelations = 500,
  kNoFactorRetained = 502,
  kNotRotated = 503,
  kBadObservationCount = 505,
  kBadFactorCount = 506,
  kFactorNeedsVariables = 508,
};

/* The two passes of a calculation, sent by the result to itself. */
enum : SInt32 { kFactorSetupPass = 1064, kFactorSolutionPass = 1066 };

/* Roles of the usage. */
enum : SInt16 { kRoleAnalysis = 1, kRoleRefused = 2, kRoleSplitBy = 8 };

/* An update's argument byte by byte: a names change (update kind 0) of
   an analysis variable or a split-by variable; the result's parts flags
   after a computation (kind 4): the solution and the scores made anew. */
enum : int { kNamesAnalysis = 0, kNamesSplitBy = 1 };
enum : int { kPartsSolution = 0, kPartsScores = 1, kPartsCount = 2 };
/* Whether an update of a kind refills the list-1 variable of a type; the
   value is the update's argument as it comes (a names change record, the
   result's parts flags handle). */
bool FactorItemRefills(SInt16 type, UInt32 kind, uintptr_t value);
constexpr SInt16 kDisplayTypes = 24;
enum : SInt16 { kTypeUnrotated = 3, kTypeMatrixColumns = 23, kTypeScoreColumns = 24 };
enum : SInt16 {
  kTypeSummary = 1,
  kTypeCommunalities = 4,
  kTypeObliqueScores = 12,
  kTypeAdequacy = 14,
  kTypeLastTable = 16,
  kTypeUnrotatedPlot = 17,
  kTypeOrthogonalPlot = 18,
  kTypeObliquePlot = 19,
  kTypeScree = 20,
  kTypeFirstLine = 21,
  kTypeSecondLine = 22,
};

/* The hint kind the plug-in's notices are shown as. */

/* Input kinds, extraction methods, starting communalities, rotations and
   score kinds of the settings. */
enum : SInt32 { kRawData = 0, kMatrixInput = 1 };
enum : SInt32 { kPrincipalComponents = 0, kImage = 1, kHarris = 2, kPrincipalAxes = 3 };
enum : SInt32 { kStartSmc = 1, kStartLargest = 2, kStartOne = 3 };
enum : SInt32 { kNoRotation = 0, kVarimax = 1, kEquamax = 2, kQuartimax = 3 };
enum : SInt32 { kNoScores = 0, kUnrotatedScores = 1, kObliqueScores = 2, kOrthogonalScores = 3 };

/* The analysis's settings (its parameters handle). */
struct FactorSettings {
  SInt32 inputKind;
  SInt32 matrixObservationCount;
  SInt32 extractionMethod;
  SInt32 priorCommunality;
  SInt32 factorCountRule;
  SInt16 factorCount;
  SInt32 rotation;
  UInt8 saveCorrelationMatrix;
  ObjectID matrixDataSet;
  SInt32 scoreKind;
  ObjectID scoreDataSet;
};

/* The stored settings: 60 bytes behind the version tag. */
constexpr UInt32 kSettingsVersion = 0x00010001;
constexpr Size kStoredSettingsBytes = 60;
/* Byte image of the settings; data set identifiers as given. */
void PackFactorSettings(const FactorSettings& s, UInt32 storedMatrixDataSet, UInt32 storedScoreDataSet,
                        UInt8 record[kStoredSettingsBytes]);
/* False for another version tag. */
bool UnpackFactorSettings(const UInt8 record[kStoredSettingsBytes], FactorSettings* s,
                          UInt32* storedMatrixDataSet, UInt32* storedScoreDataSet);

FactorSettings* SettingsOf(Handle settings);
Handle NewFactorSettings();

/* The result record: everything a calculation leaves. Matrices are double
   matrices; loading-like ones hold one row per factor. */
struct FactorResultRecord {
  SInt16 inverseStatus;
  SInt16 rotationStatus;
  Handle scores;              /* k x n doubles, factor-major */
  SInt16 variableCount;       /* p */
  SInt16 factorsAsked;        /* m */
  SInt16 factorsRetained;     /* k */
  SInt16 rotationIterations;
  SInt16 extractionIterations;
  SInt32 rowsUsed;
  SInt32 rowsMissing;
  double determinant;
  double overallAdequacy;
  double totalVariance;
  double sphericityChiSquare;
  double sphericityDF;
  double sphericityProbability;
  double orthogonalMeanComplexity;
  double obliqueMeanComplexity;
  /* The extraction matrices. */
  MatrixHandle correlations;
  MatrixHandle partialCorrelations;
  MatrixHandle communalities;
  MatrixHandle samplingAdequacy;
  MatrixHandle initialCommunalities;
  MatrixHandle eigenvalues;
  MatrixHandle eigenvectors;
  MatrixHandle unrotatedLoadings;
  MatrixHandle scoreCoefficients;
  /* The rotation matrices. */
  MatrixHandle orthogonalLoadings;
  MatrixHandle orthogonalScoreCoefficients;
  MatrixHandle obliquePattern;
  MatrixHandle referenceStructure;
  MatrixHandle canonicalLoadings;
  MatrixHandle obliqueAxes;
  MatrixHandle rotationMatrix;
  MatrixHandle factorCorrelations;
  MatrixHandle obliqueComplexity;
  MatrixHandle orthogonalComplexity;
  MatrixHandle orthogonalVarianceShare;
  MatrixHandle obliqueDirectShare;
  MatrixHandle obliqueJointShare;
  MatrixHandle obliqueTotalShare;
};

inline FactorResultRecord* RecordOf(Handle record) { return reinterpret_cast<FactorResultRecord*>(*record); }
using nbplugin::RepOf;

/* A new record in *slot: both statuses 400, everything else zero; 0 or
   402. */
OMStatus NewFactorResultRecord(Handle* slot);
/* Kills every matrix and disposes the scores, leaving the record empty. */
void FreeFactorRecordParts(Handle record);
/* Frees the parts and the record; clears *slot. */
void DisposeFactorResultRecord(Handle* slot);
/* Kills the fourteen rotation matrices. */
void KillRotationMatrices(Handle record);

/* ---- The setup pass ---- */

OMStatus ComputeFactorCorrelations(Handle rep, Handle flags);
OMStatus CorrelationsFromData(AccessMethod am, MatrixHandle* matrix, SInt16 p, SInt32* rowsUsed,
                              SInt32* rowsMissing, Boolean fatal);
OMStatus ReadCorrelationInput(AccessMethod am, MatrixHandle* matrix, SInt16 p);
bool CorrelationEntryIsInvalid(double value, bool diagonal);

/* ---- The solution ---- */

OMStatus ComputeFactorResults(Handle rep, Handle flags);
OMStatus ComputeFactorSolution(Handle rep);
OMStatus NewExtractionMatrices(Handle record);
OMStatus ExtractPrincipalComponents(Handle record, SInt16 rule);
enum : SInt16 { kFormA = 0, kFormB = 1 };
OMStatus ExtractScaledFactors(Handle record, SInt16 rule, SInt16 form);
OMStatus ExtractIteratedPrincipalAxes(Handle record, SInt16 rule, SInt16 prior);
void ShrinkLoadingMatrices(Handle record, SInt16 p, SInt16 k);
OMStatus NewRotationMatrices(Handle record);
OMStatus RotateFactors(Handle record, SInt32 rotation);
OMStatus ReflectSolution(MatrixHandle matrix);
OMStatus ReflectFactorSigns(MatrixHandle loadings, MatrixHandle second, SInt32 flag);

/* The oblique solution from the canonical factors (eigenvalues E, k x 1,
   and eigenvector rows V, k x p, of the loadings' cross products) and the
   orthogonal rotation in the record; E is overwritten. */
OMStatus ObliqueRotation(SInt16 p, SInt16 k, Handle record, MatrixHandle V, MatrixHandle E);

/* ---- Scores ---- */

OMStatus ComputeFactorScores(Handle rep);

/* ---- The classes ---- */

extern const nbplugin::AnalysisClassDesc kFactorDesc;

OMStatus TFactor(OMMessage* m);
OMStatus TFactorResult(OMMessage* m);
OMStatus TFactorResultCalc(OMMessage* m);
OMStatus TFactorResultCalcSetup(OMMessage* m);
OMStatus TFactorDisplay(OMMessage* m);

/* The options dialog (1007) on a copy of the settings; true when accepted. */
Boolean FactorOptionsDialog(Handle rep, Handle copy);
/* After an accepted dialog: makes the correlation matrix's data set when
   it is newly asked for, disposes it when it no longer is, and names the
   data set of the score columns. */
void FollowUpDataSets(Handle rep, Handle copy);

/* 1021: new variables (kind 2), new settings (kind 3), all variables
   gone (kind 6): the data set columns and the requested outputs. */
OMStatus FactorNewVariables(Handle rep, ChangeKindMessage& m);
OMStatus FactorNewSettings(Handle rep, ChangeKindMessage& m);
OMStatus FactorVariablesGone(Handle rep, ChangeKindMessage& m);
/* 1029: the data set of one of the analysis's columns (0 none). */
OMStatus FactorColumnDataSet(Handle rep, ColumnDataSetMessage& m);

/* Factor plot q of k factors shows factor i against factor j: (1, 2),
   (1, 3), ..., (1, k), (2, 3), ...; (0, 0) beyond the last pair. */
void FactorPair(SInt32 k, SInt32 q, SInt16* i, SInt16* j);
/* k(k-1)/2, at least 1. */
SInt32 FactorPairCount(SInt32 k);
/* The slopes of the two lines of oblique plot (i, j): the directions of
   oblique factors i and j (rows of the oblique axes U) in the plane of
   canonical factors i and j, U[i][j] / U[i][i] and U[j][j] / U[j][i]. */
void ObliqueLineSlopes(MatrixHandle axes, SInt16 i, SInt16 j, double* first, double* second);
/* 1928: the outputs of a list of display types. */
OMStatus BuildFactorOutputs(OMMessage* m);

/* The display's part of the class description. */
ClassID FactorViewClass(SInt16 displayType);
Boolean SetUpFactorVariables(nbplugin::BuildContext& context, SInt16 displayType);
OMStatus FillFactorVariable(const ADItem* item, const ADUpdateContext* context);
OMStatus TitleFactorTable(const ADItem* item, const ADUpdateContext* context);
SInt16 MappedFactorVariable(SInt16 displayType, SInt16 code);

}  // namespace factor

#endif
