/*
** The solution pass of a factor calculation (message 1066,
** TFactorResultCalc): the diagnostics of the correlation matrix, the
** extraction, the orthomax and oblique rotations, the score coefficients
** and the sign reflection, then the factor scores when they are asked for.
** The pass fills only what its record lacks: a record fresh from the setup
** pass gets the whole solution, one that has it gets only its scores.
**
** Failures of the rotation and of the score coefficients other than a stop
** do not end the calculation: they stay in rotationStatus and the rotated
** outputs are then missing.
*/
#include <cmath>
#include <cstring>

#include "busy_signals.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/factor/factor_classes.h"
#include "plugins/factor/factor_compute.h"

namespace factor {

namespace {

constexpr Size kDouble = sizeof(double);

/* A matrix owned by a routine, killed on every exit. */
struct OwnedMatrix {
  MatrixHandle m = nullptr;
  OwnedMatrix() = default;
  explicit OwnedMatrix(MatrixHandle h) : m(h) {}
  ~OwnedMatrix() { KillMatrix(&m); }
  // Copying is switched off because two owners would each kill the same handle.
  OwnedMatrix(const OwnedMatrix&) = delete;
  OwnedMatrix& operator=(const OwnedMatrix&) = delete;
};

// The matrix routines report through MatError instead of a return value, so this has to be asked
// straight after the routine in question, before another matrix call can replace the error.
OMStatus LastMatStatus() { return MatError() == kMatNoError ? 0 : MatErrorToStatus(MatError()); }

/* Negates the rows of a whose sum of cubes is negative, and the same rows
   of b when b is given. */
OMStatus ReflectRowsByCubes(MatrixHandle a, MatrixHandle b) {
  // A missing matrix counts as done, so callers can pass a field that was not filled.
  if (a == nullptr) return 0;
  const UInt32 rows = MatHeaderOf(a)->rows;
  const UInt32 columns = MatHeaderOf(a)->columns;
  for (UInt32 j = 1; j <= rows; ++j) {
    // Cubes keep the sign and give large entries more weight than a plain sum would. A row of 0.9,
    // -0.5, -0.5 has the cubes 0.729 - 0.125 - 0.125 = 0.479 and is kept, although its plain sum
    // is -0.1.
    double cubes = 0.0;
    for (UInt32 i = 1; i <= columns; ++i) cubes += MatRef(a, j, i) * MatRef(a, j, i) * MatRef(a, j, i);
    if (cubes < 0.0) {
      for (UInt32 i = 1; i <= columns; ++i) MatRef(a, j, i) = -MatRef(a, j, i);
      // Row j of b turns together with row j of a, so the two stay in step; rows of a beyond the
      // last row of b have no partner to turn.
      if (b != nullptr && j <= MatHeaderOf(b)->rows) {
        for (UInt32 i = 1; i <= MatHeaderOf(b)->columns; ++i) MatRef(b, j, i) = -MatRef(b, j, i);
      }
    }
    // The stop is polled after both matrices have had row j turned. A stopped run leaves the
    // earlier rows reflected and the later ones as they were.
    if (StopComputation()) return kAnalysisStopped;
  }
  return 0;
}

// Cuts a matrix of factors by variables down to its first k rows. It relies on the rows lying one
// after another behind the header: with p = 10 and k = 3 the handle keeps 3 * 10 = 30 doubles. p
// has to be the real column count, as it is not compared with the header. A matrix with k rows or
// fewer is left alone, so this never grows one.
void ShrinkRows(MatrixHandle m, SInt16 p, SInt16 k) {
  if (m == nullptr || MatHeaderOf(m)->rows <= UInt32(k)) return;
  SetHandleSize(m, kMatrixHeaderSize + Size(k) * Size(p) * kDouble);
  MatHeaderOf(m)->rows = UInt32(k);
}

/* The product b x inverse into *target (replacing what it held). */
OMStatus Coefficients(MatrixHandle b, MatrixHandle inverse, MatrixHandle* target) {
  // The target goes in by address because the product may come back in another handle. Callers
  // therefore store the target back in the record whatever the status is.
  MatMultiply(b, inverse, target);
  return LastMatStatus();
}

}  // namespace

OMStatus ReflectSolution(MatrixHandle matrix) { return ReflectRowsByCubes(matrix, nullptr); }

// The second matrix is reflected by its own cubes, not by the signs chosen for the loadings, and
// only when flag is nonzero and the first pass succeeded.
OMStatus ReflectFactorSigns(MatrixHandle loadings, MatrixHandle second, SInt32 flag) {
  OMStatus status = ReflectSolution(loadings);
  if (status == 0 && flag != 0) status = ReflectSolution(second);
  return status;
}

// The eigenvalues and eigenvectors keep the size for all the factors asked for; these two matrices
// are cut to the factors retained.
void ShrinkLoadingMatrices(Handle record, SInt16 p, SInt16 k) {
  ShrinkRows(RecordOf(record)->unrotatedLoadings, p, k);
  ShrinkRows(RecordOf(record)->scoreCoefficients, p, k);
}

OMStatus NewExtractionMatrices(Handle record) {
  const SInt16 p = RecordOf(record)->variableCount;
  const SInt16 m = RecordOf(record)->factorsAsked;
  const Size np = Size(p);
  const Size nm = Size(m);
  // Takes the larger of m * p and p(p+1)/2. With p = 10, m = 5 gives 55 and m = 6 gives 60. For m
  // = 5 the total below is then 110 + 40 + 150 + 55 = 355 doubles, checked before anything is
  // allocated.
  const Size x = np / 2 < nm ? nm * np : np * (np + 1) / 2;
  const Size doubles = (np + 1) * np + 4 * np + 3 * nm * np + x;
  if (MinMemCheck(doubles * kDouble + 10 * kMatrixHeaderSize)) return kAnalysisNoMemory;
  MatrixHandle partial = MatCopy(RecordOf(record)->correlations);
  RecordOf(record)->partialCorrelations = partial;
  // The order here is the order in which the record takes the handles below, so both lists have to
  // change together. The third starts as a column of ones and becomes the initial communalities.
  MatrixHandle made[] = {
      NewSizedMatrix(kMatExtended, kMatFull, UInt32(p), 1), NewSizedMatrix(kMatExtended, kMatFull, UInt32(p), 1),
      NewConstantMatrix(kMatExtended, kMatFull, UInt32(p), 1, 1.0),
      NewSizedMatrix(kMatExtended, kMatFull, UInt32(p), 1), NewSizedMatrix(kMatExtended, kMatFull, UInt32(m), UInt32(p)),
      NewSizedMatrix(kMatExtended, kMatFull, UInt32(m), UInt32(p)),
      NewSizedMatrix(kMatExtended, kMatFull, UInt32(m), UInt32(p))};
  // The reference is taken after the last allocation, because making a handle can move the
  // record's block and leave an earlier reference pointing at its old place. The handles are
  // stored before they are checked, so the record owns those that were made even if another
  // failed.
  FactorResultRecord& r = *RecordOf(record);
  r.communalities = made[0];
  r.samplingAdequacy = made[1];
  r.initialCommunalities = made[2];
  r.eigenvalues = made[3];
  r.eigenvectors = made[4];
  r.unrotatedLoadings = made[5];
  r.scoreCoefficients = made[6];
  if (partial == nullptr) return kAnalysisNoMemory;
  for (MatrixHandle h : made)
    if (h == nullptr) return kAnalysisNoMemory;
  return 0;
}

OMStatus ExtractPrincipalComponents(Handle record, SInt16 rule) {
  // A copy of the record keeps its handles at hand while the calls below may move the block.
  // Results are written through RecordOf, since a change to the copy would be lost.
  const FactorResultRecord r = *RecordOf(record);
  const SInt16 p = r.variableCount;
  const SInt16 m = r.factorsAsked;
  Eigen(r.correlations, r.eigenvalues, r.eigenvectors, m);
  OMStatus status = LastMatStatus();
  if (status != 0) return status;
  SInt16 k = 0;
  status = CountRetainedFactors(p, rule, m, r.eigenvalues, &k);
  if (status != 0) return status;
  RecordOf(record)->factorsRetained = k;
  // The rows are cut once k is known and before the loadings are filled, so no unused factor rows
  // remain in the solution.
  if (k < m) ShrinkLoadingMatrices(record, p, k);
  status = LoadingsFromEigenvectors(p, k, r.unrotatedLoadings, r.eigenvectors, r.eigenvalues);
  // Each variable of a correlation matrix has variance 1, so the total is the number of variables:
  // 10 for ten of them.
  RecordOf(record)->totalVariance = double(p);
  return status;
}

OMStatus ExtractScaledFactors(Handle record, SInt16 rule, SInt16 form) {
  const FactorResultRecord r = *RecordOf(record);
  const SInt16 p = r.variableCount;
  const SInt16 m = r.factorsAsked;
  if (MinMemCheck((Size(p) + Size(p) * Size(p + 1) / 2) * kDouble + kMatrixHeaderSize)) return kAnalysisNoMemory;
  SInt16 k = 0;
  const OMStatus status = ScaleFactors(r.correlations, r.initialCommunalities, rule, m,
                                       form == kFormA ? kImageForm : kHarrisForm, r.eigenvalues, r.eigenvectors,
                                       r.unrotatedLoadings, &k);
  // The count is stored even when the extraction failed, but the matrices are cut only after a
  // success.
  RecordOf(record)->factorsRetained = k;
  if (status == 0 && k < m) ShrinkLoadingMatrices(record, p, k);
  return status;
}

OMStatus ExtractIteratedPrincipalAxes(Handle record, SInt16 rule, SInt16 prior) {
  const FactorResultRecord r = *RecordOf(record);
  const SInt16 p = r.variableCount;
  const SInt16 m = r.factorsAsked;
  SInt16 k = 0;
  SInt16 iterations = 0;
  double total = 0.0;
  const OMStatus status = IteratePrincipalAxes(r.correlations, prior, r.initialCommunalities, rule, m, r.eigenvalues,
                                               r.eigenvectors, r.unrotatedLoadings, &k, &iterations, &total);
  RecordOf(record)->factorsRetained = k;
  RecordOf(record)->extractionIterations = iterations;
  RecordOf(record)->totalVariance = total;
  // Here the cut does not depend on the status, so k has to be tested as well: it starts at 0, and
  // without the test a run that ended before counting would cut the matrices to no rows.
  if (k > 0 && k < m) ShrinkLoadingMatrices(record, p, k);
  return status;
}

OMStatus NewRotationMatrices(Handle record) {
  const SInt16 p = RecordOf(record)->variableCount;
  const SInt16 k = RecordOf(record)->factorsRetained;
  const Size np = Size(p);
  const Size nk = Size(k);
  // With p = 10 and k = 3 this is 150 + 18 + 20 + 12 = 200 doubles. The symmetric matrix is
  // counted by its triangle, k(k+1)/2.
  const Size doubles = 5 * nk * np + 3 * nk * (nk + 1) / 2 + 2 * np + 4 * nk;
  if (MinMemCheck(doubles * kDouble + 14 * kMatrixHeaderSize)) return kAnalysisNoMemory;
  const UInt32 up = UInt32(p);
  const UInt32 uk = UInt32(k);
  // The order has to match the assignments below. The rotation matrix is made as an identity, so
  // OrthomaxRotation starts from no rotation.
  MatrixHandle made[] = {NewSizedMatrix(kMatExtended, kMatFull, uk, up),
                         NewSizedMatrix(kMatExtended, kMatFull, uk, up),
                         NewSizedMatrix(kMatExtended, kMatFull, uk, up),
                         NewSizedMatrix(kMatExtended, kMatFull, uk, up),
                         NewSizedMatrix(kMatExtended, kMatFull, uk, uk),
                         NewIdentityMatrix(kMatExtended, kMatFull, uk),
                         NewSizedMatrix(kMatExtended, kMatSymmetric, uk, uk),
                         NewSizedMatrix(kMatExtended, kMatFull, up, 1),
                         NewSizedMatrix(kMatExtended, kMatFull, up, 1),
                         NewSizedMatrix(kMatExtended, kMatFull, uk, 1),
                         NewSizedMatrix(kMatExtended, kMatFull, uk, 1),
                         NewSizedMatrix(kMatExtended, kMatFull, uk, 1),
                         NewSizedMatrix(kMatExtended, kMatFull, uk, 1)};
  FactorResultRecord& r = *RecordOf(record);
  r.orthogonalLoadings = made[0];
  r.orthogonalScoreCoefficients = made[1];
  r.obliquePattern = made[2];
  r.referenceStructure = made[3];
  r.obliqueAxes = made[4];
  r.rotationMatrix = made[5];
  r.factorCorrelations = made[6];
  r.obliqueComplexity = made[7];
  r.orthogonalComplexity = made[8];
  r.orthogonalVarianceShare = made[9];
  r.obliqueDirectShare = made[10];
  r.obliqueJointShare = made[11];
  r.obliqueTotalShare = made[12];
  for (MatrixHandle h : made) {
    if (h == nullptr) {
      /* A partial set would read as a rotated solution. */
      KillRotationMatrices(record);
      return kAnalysisNoMemory;
    }
  }
  return 0;
}

OMStatus RotateFactors(Handle record, SInt32 rotation) {
  if (MinMemCheck(3 * kMatrixHeaderSize)) return kAnalysisNoMemory;
  OwnedMatrix s(NewMatrix(kMatExtended, kMatSymmetric));
  OwnedMatrix e(NewMatrix(kMatExtended, kMatFull));
  OwnedMatrix v(NewMatrix(kMatExtended, kMatFull));
  if (s.m == nullptr || e.m == nullptr || v.m == nullptr) return kAnalysisNoMemory;
  const SInt16 p = RecordOf(record)->variableCount;
  SInt16 k = RecordOf(record)->factorsRetained;

  // The loadings have factors as rows, so this product is p by p and has rank k at most. Its
  // leading k eigenvectors give the same common-factor space in principal axes, whichever
  // extraction made the loadings.
  MatXPrimeX(RecordOf(record)->unrotatedLoadings, &s.m);
  OMStatus status = LastMatStatus();
  if (status != 0) return status;
  Eigen(s.m, e.m, v.m, k);
  status = LastMatStatus();
  if (status != 0) return status;

  /* A common-factor space of lower rank than k keeps only its real axes. */
  SInt16 count = 0;
  // Eigenvalues of 2.1, 0.8 and 0.00003 count as two axes, so k falls from 3 to 2 here. At least
  // one axis is kept, even if none passes the limit.
  for (SInt16 j = 1; j <= k; ++j)
    if (MatRef(e.m, UInt32(j), 1) > 0.0001) ++count;
  if (count < k) {
    k = count < 1 ? SInt16(1) : count;
    RecordOf(record)->factorsRetained = k;
  }

  MatrixHandle loadings = RecordOf(record)->orthogonalLoadings;
  for (SInt16 j = 1; j <= k; ++j) {
    // Scaling an eigenvector by the root of its eigenvalue turns it into loadings: an eigenvalue
    // of 2.25 multiplies its row by 1.5.
    const double scale = std::sqrt(MatRef(e.m, UInt32(j), 1));
    for (SInt16 i = 1; i <= p; ++i) MatRef(loadings, UInt32(j), UInt32(i)) = scale * MatRef(v.m, UInt32(j), UInt32(i));
  }
  // OrthomaxRotation works on the loadings in place, so the unrotated canonical form has to be
  // copied first.
  MatrixHandle canonical = MatCopy(loadings);
  if (canonical == nullptr) return kAnalysisNoMemory;
  RecordOf(record)->canonicalLoadings = canonical;

  const double gamma = OrthomaxWeight(SInt16(rotation), k);
  if (std::isnan(gamma)) return kAnalysisReadinessFailed;
  SInt16 iterations = 0;
  status = OrthomaxRotation(p, k, loadings, RecordOf(record)->rotationMatrix, gamma, &iterations,
                            RecordOf(record)->orthogonalVarianceShare);
  // Stored before the status is looked at, so a rotation that failed still shows how many
  // iterations it took.
  RecordOf(record)->rotationIterations = iterations;
  if (status != 0) return status;

  // The mean travels through a local because the address of a field would go stale if the record's
  // block moved during the call.
  double mean = RecordOf(record)->orthogonalMeanComplexity;
  status = ComputeFactorComplexity(p, k, loadings, RecordOf(record)->orthogonalComplexity, &mean);
  RecordOf(record)->orthogonalMeanComplexity = mean;
  if (status != 0) return status;

  // The oblique step comes after the orthogonal one and takes the eigenvectors and eigenvalues
  // from above, which live until this routine returns. The complexity below is measured on the
  // pattern it leaves in the record.
  status = ObliqueRotation(p, k, record, v.m, e.m);
  if (status != 0) return status;

  mean = RecordOf(record)->obliqueMeanComplexity;
  status = ComputeFactorComplexity(p, k, RecordOf(record)->obliquePattern, RecordOf(record)->obliqueComplexity, &mean);
  RecordOf(record)->obliqueMeanComplexity = mean;
  return status;
}

OMStatus ComputeFactorSolution(Handle rep) {
  Handle record = RepOf(rep)->lentResults;
  const FactorSettings settings = *SettingsOf(RepOf(rep)->parameters);
  const SInt16 p = RecordOf(record)->variableCount;
  // Under the count rule the number asked for is capped at p: 12 factors of 9 variables become 9.
  // The other rules start with half the variables, 4 for 9, and a single variable gives 0, which
  // is raised to 1.
  SInt32 m = settings.factorCountRule == kRuleCount ? (settings.factorCount < p ? settings.factorCount : p) : p / 2;
  if (m < 1) m = 1;
  RecordOf(record)->factorsAsked = SInt16(m);

  OMStatus status = NewExtractionMatrices(record);
  if (status != 0) return status;

  /* The diagnostics: R^-1 in place of the copy of R, its determinant, the
     sphericity test and the partial correlations. */
  SetAnalysisNote(kAnalysisNotesList, kNoteInverting);
  MatrixHandle inverse = RecordOf(record)->partialCorrelations;
  double determinant = 0.0;
  SymInverse(RecordOf(record)->correlations, &inverse, &determinant);
  RecordOf(record)->partialCorrelations = inverse;
  RecordOf(record)->determinant = determinant;
  status = LastMatStatus();
  RecordOf(record)->inverseStatus = SInt16(status);
  if (status != 0) {
    // A failed inversion leaves no usable matrix, so it is killed and the field cleared;
    // inverseStatus keeps the reason.
    KillMatrix(&inverse);
    RecordOf(record)->partialCorrelations = nullptr;
    return status;
  }
  // ComputePartialCorrelations overwrites the inverse in the record, but the score coefficients
  // need the inverse itself at the end, hence this copy.
  OwnedMatrix inverseCopy(MatCopy(inverse));
  if (inverseCopy.m == nullptr) return kAnalysisNoMemory;
  {
    double chi = 0.0, df = 0.0, probability = 0.0;
    ComputeSphericity(p, RecordOf(record)->rowsUsed, determinant, &chi, &df, &probability);
    FactorResultRecord& r = *RecordOf(record);
    r.sphericityChiSquare = chi;
    r.sphericityDF = df;
    r.sphericityProbability = probability;
  }
  double overall = 0.0;
  // Besides the partial correlations this fills the initial communalities, which the scaled and
  // the principal-axes extractions read, so it has to run before the switch below.
  status = ComputePartialCorrelations(inverse, RecordOf(record)->correlations, &overall,
                                      RecordOf(record)->samplingAdequacy, RecordOf(record)->initialCommunalities);
  RecordOf(record)->overallAdequacy = overall;
  if (status != 0) return status;

  SetAnalysisNote(kNoteList, kNoteExtracting);
  const SInt16 rule = SInt16(settings.factorCountRule);
  switch (settings.extractionMethod) {
    case kPrincipalComponents: status = ExtractPrincipalComponents(record, rule); break;
    case kImage: status = ExtractScaledFactors(record, rule, kFormA); break;
    case kHarris: status = ExtractScaledFactors(record, rule, kFormB); break;
    case kPrincipalAxes: status = ExtractIteratedPrincipalAxes(record, rule, SInt16(settings.priorCommunality)); break;
    default: status = kAnalysisReadinessFailed; break;
  }
  if (status != 0) return status;
  status = ComputeCommunalities(RecordOf(record)->unrotatedLoadings, RecordOf(record)->communalities);
  if (status != 0) return status;

  const bool rotated = settings.rotation != kNoRotation;
  if (!rotated) {
    RecordOf(record)->rotationStatus = kNotRotated;
  } else {
    SetAnalysisNote(kNoteList, kNoteRotating);
    OMStatus s = NewRotationMatrices(record);
    // Tells the two failures apart: NewRotationMatrices cleans up after itself, while a failure
    // inside RotateFactors leaves a full set of matrices to be killed here.
    const bool ran = s == 0;
    if (ran) s = RotateFactors(record, settings.rotation);
    // A stop ends the whole pass and is not stored as a rotation status.
    if (s == kAnalysisStopped) return s;
    RecordOf(record)->rotationStatus = SInt16(s);
    if (s != 0 && ran) KillRotationMatrices(record);
  }

  SetAnalysisNote(kNoteList, kNoteScoreCoefficients);
  if (!rotated) {
    MatrixHandle target = RecordOf(record)->scoreCoefficients;
    const OMStatus s = Coefficients(RecordOf(record)->unrotatedLoadings, inverseCopy.m, &target);
    RecordOf(record)->scoreCoefficients = target;
    if (s != 0) {
      KillMatrix(&target);
      RecordOf(record)->scoreCoefficients = nullptr;
      if (s == kAnalysisStopped) return s;
      RecordOf(record)->rotationStatus = SInt16(s);
    }
  } else {
    // In a rotated solution scoreCoefficients belongs to the oblique pattern; the orthogonal
    // loadings have a field of their own.
    MatrixHandle oblique = RecordOf(record)->scoreCoefficients;
    MatrixHandle orthogonal = RecordOf(record)->orthogonalScoreCoefficients;
    // Starting from the rotation's status makes a failed rotation skip both products and go
    // straight to killing the coefficient matrices. Either both sets survive or neither does.
    OMStatus s = RecordOf(record)->rotationStatus;
    if (s == 0) {
      s = Coefficients(RecordOf(record)->obliquePattern, inverseCopy.m, &oblique);
      if (s == 0) s = Coefficients(RecordOf(record)->orthogonalLoadings, inverseCopy.m, &orthogonal);
    }
    if (s != 0) {
      KillMatrix(&oblique);
      KillMatrix(&orthogonal);
    }
    RecordOf(record)->scoreCoefficients = oblique;
    RecordOf(record)->orthogonalScoreCoefficients = orthogonal;
    if (s == kAnalysisStopped) return s;
    if (s != RecordOf(record)->rotationStatus) RecordOf(record)->rotationStatus = SInt16(s);
  }

  /* The unrotated score coefficients turn with their loadings, so that a
     reflected factor's scores keep the sign of the loadings shown. */
  const FactorResultRecord r = *RecordOf(record);
  // After a rotation the score coefficients belong to the oblique pattern, so turning them by the
  // signs of the unrotated loadings would be wrong; nullptr keeps them out.
  status = ReflectRowsByCubes(r.unrotatedLoadings, rotated ? nullptr : r.scoreCoefficients);
  if (status == 0 && rotated && r.canonicalLoadings != nullptr) status = ReflectSolution(r.canonicalLoadings);
  return status;
}

OMStatus ComputeFactorResults(Handle rep, Handle flags) {
  OMStatus status = 0;
  Handle record = RepOf(rep)->lentResults;
  if (record == nullptr) return kAnalysisNoResults;
  // The flags are written only if the handle is large enough for every part.
  const bool flagsUsable = flags != nullptr && *flags != nullptr && GetHandleSize(flags) >= kPartsCount;
  // The eigenvalues serve as the mark of a solution: while they are missing, the whole solution is
  // computed.
  if (RecordOf(record)->eigenvalues == nullptr) {
    if (flagsUsable) (*flags)[kPartsSolution] = 1;
    status = ComputeFactorSolution(rep);
  }
  if (SettingsOf(RepOf(rep)->parameters)->scoreKind != kNoScores && RecordOf(record)->scores == nullptr) {
    // The flag is set even if the solution has just failed, but the scores are computed only after
    // a status of 0, since they build on the solution.
    if (flagsUsable) (*flags)[kPartsScores] = 1;
    if (status == 0) status = ComputeFactorScores(rep);
  }
  return status;
}

OMStatus TFactorResultCalc(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassNotice: return kOMDone;
    case kFactorSolutionPass: {
      auto& q = OMArgs<ResultComputeMessage>(m);
      if (m->data == nullptr || !SetUpCurrentResult(m->data, nullptr)) return kAnalysisNotAnswered;
      Handle privateData = reinterpret_cast<AnalysisResultData*>(*m->data)->privateData;
      // A failure of the calculation travels in q.status, while the message itself is answered as
      // done.
      q.status = AnalysisStatus(ComputeFactorResults(q.rep, privateData));
      return kOMDone;
    }
    default: return kAnalysisNotAnswered;
  }
}

}  // namespace factor
