/*
** TFactorResult: owns the result record, runs the two passes of a
** calculation, brings the display's plots and score columns in step with
** the number of factors, and stores the record with the document.
**
** The stored record is read back only when it is whole: the score count
** must be a multiple of the factors retained and every matrix must have
** the shape the counts of the header give it, so that the display never
** indexes past a matrix that a damaged file made smaller than it claims.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "analysis_sets.h"
#include "finger.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "plugins/common/display_rebuild.h"
#include "plugins/common/object_blocks.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/result_data.h"
#include "plugins/factor/factor_classes.h"
#include "plugins/factor/factor_compute.h"
#include "stored_finger.h"

namespace factor {

using namespace nbplugin;

namespace {

// ReadRecord accepts this version alone, so a change to the layout below needs a new number and a
// reader for both.
constexpr UInt32 kRecordVersion = 0x00010001;
// Written into the header; the reader converts by the format it finds there and does not assume
// this one.
constexpr SInt32 kFloatFormat = 2;
// Filler that is written as zeros and ignored on reading. ReadRecord reads both runs into one
// buffer of kHeaderZerosA bytes, so the second run must not be longer than the first.
constexpr UInt32 kHeaderZerosA = 32;
constexpr UInt32 kHeaderZerosB = 24;
// Each group has its own word of presence bits in the header, so neither count may pass 32.
constexpr SInt16 kExtractionMatrices = 9;
constexpr SInt16 kRotationMatrices = 14;
constexpr UInt32 kAfterCalculation = 4;
constexpr SInt16 kBuildListRoom = 24;

/* The record's matrices in stored order: the extraction group, then the
   rotation group. */
MatrixHandle* MatrixSlot(FactorResultRecord& r, SInt16 index) {
  // This order is part of the stored form: it fixes both the presence bits and the sequence of the
  // matrices. The index must lie in 0 to 22, and the returned pointer goes stale when the record
  // moves.
  MatrixHandle* slots[kExtractionMatrices + kRotationMatrices] = {
      &r.correlations,         &r.partialCorrelations,         &r.communalities,     &r.samplingAdequacy,
      &r.initialCommunalities, &r.eigenvalues,                 &r.eigenvectors,      &r.unrotatedLoadings,
      &r.scoreCoefficients,    &r.orthogonalLoadings,          &r.orthogonalScoreCoefficients,
      &r.obliquePattern,       &r.referenceStructure,          &r.canonicalLoadings, &r.obliqueAxes,
      &r.rotationMatrix,       &r.factorCorrelations,          &r.obliqueComplexity, &r.orthogonalComplexity,
      &r.orthogonalVarianceShare, &r.obliqueDirectShare,       &r.obliqueJointShare, &r.obliqueTotalShare};
  return slots[index];
}

/* The shape a stored matrix must have: rows x columns, where a row count
   of -1 takes any count from k to m (the extraction keeps m rows until the
   factors retained are known) and -2 any from k to p (the eigenpairs,
   which the iterated method keeps for the factors retained only). */
struct Shape {
  SInt32 rows, columns;
};
// Matrices by factor and variable have factors as rows. With p = 6 and k = 2, the correlations are
// 6 x 6, the orthogonal loadings 2 x 6, the factor correlations 2 x 2 and a complexity 6 x 1.
Shape ExpectedShape(SInt16 index, SInt32 p, SInt32 k) {
  switch (index) {
    case 0:
    case 1: return {p, p};
    case 2:
    case 3:
    case 4: return {p, 1};
    case 5: return {-2, 1};
    case 6: return {-2, p};
    case 7:
    case 8: return {-1, p};
    case 9:
    case 10:
    case 11:
    case 12:
    case 13: return {k, p};
    case 14:
    case 15:
    case 16: return {k, k};
    case 17:
    case 18: return {p, 1};
    default: return {k, 1};
  }
}

// The counts of the record must be set before this is called. With 6 variables, 4 factors asked
// and 2 retained, the eigenvalues may have 2 to 6 rows and the unrotated loadings 2 to 4.
bool ShapeFits(MatrixHandle matrix, SInt16 index, const FactorResultRecord& r) {
  const MatrixHeader h = *MatHeaderOf(matrix);
  if (h.elementType != kMatExtended) return false;
  const Shape s = ExpectedShape(index, r.variableCount, r.factorsRetained);
  // Comparing in 64 bits keeps a very large stored count from turning into a small or negative
  // one.
  if (SInt64(h.columns) != s.columns) return false;
  if (s.rows >= 0) return SInt64(h.rows) == s.rows;
  if (s.rows == -2)
    return SInt64(h.rows) >= r.factorsRetained &&
           SInt64(h.rows) <= std::max({r.factorsAsked, r.factorsRetained, r.variableCount});
  return SInt64(h.rows) >= r.factorsRetained && SInt64(h.rows) <= std::max(r.factorsAsked, r.factorsRetained);
}

/* ---- Writing ---- */

void WriteRecord(BlockWriter& w, FailContext& context, ObjectID stream, Handle record) {
  FactorResultRecord& r = *RecordOf(record);
  // A score is a double of 8 bytes, so the count follows from the size of the handle.
  const UInt32 scoreCount = r.scores == nullptr ? 0 : UInt32(GetHandleSize(r.scores) / 8);
  UInt32 bits[2] = {0, 0};
  // The bits must tell exactly which matrices follow, so this loop and the writing loop below use
  // the same nil test. Correlations and unrotated loadings alone give bits 0 and 7, that is 129 in
  // the first word; the orthogonal loadings, index 9, are bit 0 of the second.
  for (SInt16 i = 0; i < kExtractionMatrices + kRotationMatrices; ++i) {
    const MatrixHandle m = *MatrixSlot(r, i);
    if (m == nullptr || *m == nullptr) continue;
    if (i < kExtractionMatrices)
      bits[0] |= 1u << i;
    else
      bits[1] |= 1u << (i - kExtractionMatrices);
  }
  // From here on the order and width of each field must match ReadRecord.
  w.U32(kRecordVersion);
  w.I32(kFloatFormat);
  w.I16(r.inverseStatus);
  w.I16(r.rotationStatus);
  w.U32(scoreCount);
  w.I16(r.variableCount);
  w.I16(r.factorsAsked);
  w.I16(r.factorsRetained);
  w.I16(r.rotationIterations);
  w.I16(r.extractionIterations);
  w.I32(r.rowsUsed);
  w.I32(r.rowsMissing);
  for (UInt32 i = 0; i < kHeaderZerosA; ++i) w.U8(0);
  w.U32(bits[0]);
  w.U32(bits[1]);
  for (UInt32 i = 0; i < kHeaderZerosB; ++i) w.U8(0);
  // ReadRecord takes these eight back by position, as values[0] to values[7].
  for (double v : {r.determinant, r.overallAdequacy, r.totalVariance, r.sphericityChiSquare, r.sphericityDF,
                   r.sphericityProbability, r.orthogonalMeanComplexity, r.obliqueMeanComplexity})
    w.F64(v);
  if (scoreCount > 0) w.Doubles(r.scores, scoreCount);
  for (SInt16 i = 0; i < kExtractionMatrices + kRotationMatrices; ++i) {
    // The record is looked up through its handle on each turn, so that no pointer into it is kept
    // across the stream call.
    const MatrixHandle m = *MatrixSlot(*RecordOf(record), i);
    if (m == nullptr || *m == nullptr) continue;
    const OMStatus status = FlattenMatrix(stream, m, 0);
    if (status != kOMDone) FailWithStatus(context, status);
  }
}

/* ---- Reading ---- */

/* The record of a stored form, or nil when the flag byte says none. */
Handle ReadRecord(BlockReader& reader, FailContext& context, ObjectID stream, Handle* slot) {
  // A zero flag byte is the whole stored form of a result without a record; the slot then stays
  // nil.
  if (reader.U8() == 0) return nullptr;
  reader.Version({kRecordVersion});
  const SInt32 format = reader.I32();
  // The new record goes into the caller's slot at once, so that UnflattenResult can dispose of a
  // half-read one when a later step fails.
  OMStatus status = NewFactorResultRecord(slot);
  if (status != kOMDone) FailWithStatus(context, status);
  FactorResultRecord* r = RecordOf(*slot);
  r->inverseStatus = reader.I16();
  r->rotationStatus = reader.I16();
  const UInt32 scoreCount = reader.U32();
  r->variableCount = reader.I16();
  r->factorsAsked = reader.I16();
  r->factorsRetained = reader.I16();
  r->rotationIterations = reader.I16();
  r->extractionIterations = reader.I16();
  r->rowsUsed = reader.I32();
  r->rowsMissing = reader.I32();
  UInt8 zeros[kHeaderZerosA];
  reader.Bytes(zeros, kHeaderZerosA);
  // A braced list is evaluated from left to right, so the extraction word is read first, as it was
  // written.
  const UInt32 bits[2] = {reader.U32(), reader.U32()};
  reader.Bytes(zeros, kHeaderZerosB);
  // The counts are checked before the score test divides by one of them and before they serve as
  // matrix shapes.
  reader.Require(r->variableCount >= 0 && r->factorsAsked >= 0 && r->factorsRetained >= 0);
  // A bit beyond the 9 and 14 known matrices has no slot to go to: a first word of 512 is refused.
  reader.Require((bits[0] >> kExtractionMatrices) == 0 && (bits[1] >> kRotationMatrices) == 0);
  /* The scores hold n values per factor retained. */
  reader.Require(scoreCount == 0 || (r->factorsRetained > 0 && scoreCount % UInt32(r->factorsRetained) == 0));
  double values[8];
  for (double& v : values) v = 0;
  // The format comes from the stream, so it must have an element size before that size is used to
  // ask for eight elements.
  reader.Require(GetExtSize(format) > 0);
  reader.NeedElements(8, UInt64(GetExtSize(format)));
  status = UnflattenExtendedsGivenType(stream, 8, values, format);
  if (status != kOMDone) FailWithStatus(context, status);
  // The pointer is taken again because the record may have moved during the reads.
  r = RecordOf(*slot);
  r->determinant = values[0];
  r->overallAdequacy = values[1];
  r->totalVariance = values[2];
  r->sphericityChiSquare = values[3];
  r->sphericityDF = values[4];
  r->sphericityProbability = values[5];
  r->orthogonalMeanComplexity = values[6];
  r->obliqueMeanComplexity = values[7];
  if (scoreCount > 0) {
    // The handle goes into a local first, so the record's address is taken only after the scores
    // have been allocated.
    Handle scores = reader.Doubles(scoreCount, format);
    RecordOf(*slot)->scores = scores;
  }
  for (SInt16 i = 0; i < kExtractionMatrices + kRotationMatrices; ++i) {
    const bool present = i < kExtractionMatrices ? (bits[0] >> i) & 1u : (bits[1] >> (i - kExtractionMatrices)) & 1u;
    if (!present) continue;
    MatrixHandle m = nullptr;
    status = UnflattenMatrixGivenType(stream, &m, format);
    if (status != kOMDone) FailWithStatus(context, status);
    *MatrixSlot(*RecordOf(*slot), i) = m;
    // The matrix is already in the record when its shape is tested, so a refused one is freed
    // along with the record.
    reader.Require(ShapeFits(m, i, *RecordOf(*slot)));
  }
  return *slot;
}

/* ---- Messages ---- */

OMStatus RunPass(ResultComputeMessage& m, SInt32 code, UInt32 calcClass, OMStatus* passStatus) {
  // The pass runs on a copy, which leaves the caller's code and status alone. Two results come
  // back: the return value says whether the message was answered, passStatus how the calculation
  // went.
  ResultComputeMessage pass = m;
  pass.header.code = code;
  pass.status = 0;
  const OMStatus status = OMOverride(&pass.header, OMLookupClassName(calcClass));
  *passStatus = pass.status;
  return status;
}

// The record is lent to the rep for both passes and taken back afterwards, whole or not at all. A
// pass that fails is reported through the status with kOMDone as the answer; only a stop or an
// unanswered message is returned as such. One observation for a matrix input, for example, leaves
// no record, a status of too few rows and the answer kOMDone.
OMStatus Compute(ResultComputeMessage& m) {
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  OMStatus status = OMImChanging(m.header.target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  Handle rep = m.rep;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  // The field is cleared after lending, so that the handle has one holder at a time.
  RepOf(rep)->lentResults = ResultOf(data)->results;
  ResultOf(data)->results = nullptr;
  OMStatus answer = kOMDone;
  AnalysisStatus resultStatus = 0;
  // Setup has to come first: it makes the record and the correlations when there are none. If it
  // fails, the solution pass is not sent.
  for (auto [code, calcClass] : {std::pair{kFactorSetupPass, kFactorSetupCode}, std::pair{kFactorSolutionPass, kFactorCalcCode}}) {
    OMStatus passStatus = 0;
    const OMStatus sent = RunPass(m, code, calcClass, &passStatus);
    if (sent != kOMDone) {
      answer = sent;
      resultStatus = AnalysisStatus(sent);
      break;
    }
    if (passStatus != 0) {
      resultStatus = AnalysisStatus(passStatus);
      break;
    }
  }
  // The handle is read back from the rep because the setup pass may have made a new record there.
  Handle record = RepOf(rep)->lentResults;
  RepOf(rep)->lentResults = nullptr;
  // This also sets the local handle to nil, so the result ends with a failing status and no
  // record.
  if (resultStatus != 0) DisposeFactorResultRecord(&record);
  SetAnalysisNote(kNoteList, kNoteName);
  ResultOf(data)->results = record;
  ResultOf(data)->status = resultStatus;
  m.status = resultStatus;
  if (answer != kOMDone) return answer;
  return resultStatus == kAnalysisStopped ? kAnalysisStopped : kOMDone;
}

// The parts are freed while the data can still be reached, before the inherited message. The
// record's own handle is not disposed of here.
OMStatus DisposeResult(OMMessage* m) {
  if (!ValidResult(m->data)) return kAnalysisNotAnswered;
  if (ResultOf(m->data)->results != nullptr) FreeFactorRecordParts(ResultOf(m->data)->results);
  return OMInheritMessage(m);
}

OMStatus Toss(OMMessage* m) {
  if (!ValidResult(m->data)) return kAnalysisNotAnswered;
  // With nothing to toss, no change is announced.
  if (ResultOf(m->data)->results == nullptr) return kOMDone;
  const OMStatus status = OMImChanging(m->target, kChangeSavedOnly);
  if (status != kOMDone) return status;
  Handle record = ResultOf(m->data)->results;
  ResultOf(m->data)->results = nullptr;
  DisposeFactorResultRecord(&record);
  ResultOf(m->data)->status = kAnalysisNoResults;
  return kOMDone;
}

OMStatus FlattenResult(FlattenMessage& m) {
  Handle data = m.header.data;
  const ObjectID owner = m.header.target;
  auto writeResults = [&](BlockWriter& w, FailContext& context) {
    Handle record = ResultOf(data)->results;
    // When the mode asks for no results, just the zero flag is written and the result reads back
    // as having none.
    const bool write = AnalysisResultsShouldFlatten(m.mode) && record != nullptr && *record != nullptr;
    w.U8(write ? 1 : 0);
    if (write) WriteRecord(w, context, m.stream, record);
  };
  return FlattenAfterParent(m, ValidResult(data), kAnalysisNotAnswered, owner, writeResults);
}

OMStatus UnflattenResult(UnflattenMessage& m) {
  // The parent's part comes first in the stream, and the data is looked up only after it has been
  // read.
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle data = m.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  // Nothing is attached until the record has been read whole; a failure leaves the field nil.
  ResultOf(data)->results = nullptr;
  FailContext context;
  Handle record = nullptr;
  status = RunInFailContext(context, [&] {
    BlockReader reader(m.stream, context, m.header.target);
    ReadRecord(reader, context, m.stream, &record);
  });
  if (status != kOMDone) {
    DisposeFactorResultRecord(&record);
    return DropUnmadeResult(m, status, FreeFactorRecordParts);
  }
  // The record is read even when it is not wanted, which moves the stream past it, and then thrown
  // away.
  if (m.merge != 0 || m.spare != 0) {
    DisposeFactorResultRecord(&record);
    ResultOf(data)->status = kAnalysisNoResults;
    return kOMDone;
  }
  ResultOf(data)->results = record;
  ResultOf(data)->status = record == nullptr ? kAnalysisNoResults : 0;
  return kOMDone;
}

// The value is the number of factors retained, given only for the indexes 1 and 1 and only when
// there is a record.
OMStatus Value(ResultValueMessage& m) {
  if (!ValidResult(m.header.data)) return kAnalysisNotAnswered;
  Handle record = ResultOf(m.header.data)->results;
  if (m.first != 1 || m.second != 1 || record == nullptr) return kAnalysisNotAnswered;
  ClearFinger(&m.value);
  m.value.type = kShortType;
  const SInt16 k = RecordOf(record)->factorsRetained;
  std::memcpy(m.value.value, &k, sizeof k);
  return kOMDone;
}

/* The plots of a display keep their two variables as predecessors. */
void TiePlots(ObjectID display, SInt16 k, bool untie) {
  for (SInt16 type = kTypeUnrotatedPlot; type <= kTypeObliquePlot; ++type) {
    for (SInt32 q = 1;; ++q) {
      // Items are numbered from 1, and the first number without an ID ends the walk.
      const ObjectID plot = ReturnADItemID(display, UInt16(type), UInt16(q), kADViewDisplays);
      if (plot == 0) break;
      SInt16 i = 0, j = 0;
      FactorPair(k, q, &i, &j);
      if (untie) {
        // Untying goes through all the result variables of the type, not just the pair for q: the
        // number of factors may have changed since the ties were made, and with it the pairs.
        for (SInt32 n = 1;; ++n) {
          const ObjectID v = ReturnADItemID(display, UInt16(type), UInt16(n), kADResultVariables);
          if (v == 0) break;
          OMRemoveDependency(v, plot);
        }
        continue;
      }
      for (SInt16 n : {i, j}) {
        const ObjectID v = n == 0 ? 0 : ReturnADItemID(display, UInt16(type), UInt16(n), kADResultVariables);
        if (v != 0) OMMakeDependent(v, plot);
      }
    }
  }
}

// Acts only after a calculation. It unties the plots, brings the item counts in step, has the
// missing types built and ties the plots again.
OMStatus Resync(ResultResynchroniseMessage& m) {
  if (m.kind != kAfterCalculation) return kOMDone;
  Handle data = m.header.data;
  if (!ValidResult(data)) return kAnalysisNotAnswered;
  Handle rep = m.rep;
  if (!ValidRep(rep)) return kAnalysisNotAnswered;
  const ObjectID display = ResultOf(data)->display;
  if (display == 0) return kOMDone;
  Handle record = ResultOf(data)->results;
  const bool solved = record != nullptr && ResultOf(data)->status == 0;
  const SInt32 k = solved ? RecordOf(record)->factorsRetained : 0;
  // One plot for each pair of factors: 4 factors give 6 plots. One factor gives 0, which is raised
  // to 1 below, as an unsolved result also gets one.
  SInt32 pairs = solved ? k * (k - 1) / 2 : 1;
  // 256 factors give 32640 pairs and pass; 257 give 32896 and are refused, before the display has
  // been touched.
  if (pairs > 32767) return kAnalysisNotAnswered;
  pairs = std::max<SInt32>(pairs, 1);
  // The old ties go before the number of plots changes.
  TiePlots(display, SInt16(k), true);
  std::vector<SInt16> missing;
  missing.reserve(kBuildListRoom);
  const DisplayRequestBlock* requests = &RepOf(rep)->requests;
  for (SInt16 type = kTypeUnrotatedPlot; type <= kTypeObliquePlot; ++type) {
    if (!DisplayIsRequested(requests, type)) continue;
    // A false answer puts the type on the list of those the display has to build.
    if (!SyncADItems(display, UInt16(type), UInt16(pairs), kADViewDisplays)) missing.push_back(type);
    if (type == kTypeObliquePlot) {
      // The oblique plot's two kinds of line follow the plot count. Their answers are not used, so
      // they are not listed for building themselves.
      SyncADItems(display, kTypeFirstLine, UInt16(pairs), kADViewDisplays);
      SyncADItems(display, kTypeSecondLine, UInt16(pairs), kADViewDisplays);
    }
  }
  const FactorSettings s = RepOf(rep)->parameters == nullptr ? FactorSettings{} : *SettingsOf(RepOf(rep)->parameters);
  // Score columns, one a factor, are wanted when requested or when the settings name both a kind
  // of score and a data set.
  if (solved && (DisplayIsRequested(requests, kTypeScoreColumns) || (s.scoreKind != 0 && s.scoreDataSet != 0)))
    if (!SyncADItems(display, kTypeScoreColumns, UInt16(k), kADCalculatedVariables)) missing.push_back(kTypeScoreColumns);
  OMStatus answer = kOMDone;
  if (!missing.empty()) {
    Handle types = NewDisplayTypeList(missing);
    if (types == nullptr) return memFullErr;
    // The build gets the record through the rep, as the passes of Compute do, and it is taken back
    // whatever the answer.
    RepOf(rep)->lentResults = ResultOf(data)->results;
    ResultOf(data)->results = nullptr;
    const OMStatus sent = SendDisplayBuild(display, rep, ResultOf(data)->status, types, SInt16(missing.size()));
    ResultOf(data)->results = RepOf(rep)->lentResults;
    RepOf(rep)->lentResults = nullptr;
    // Only a cancelled build is passed on; after another failure the plots are still tied and the
    // answer stays kOMDone.
    if (sent == kAnalysisCancelled) answer = sent;
  }
  // Tying waits until the build is over, so that new plots and variables can be found.
  TiePlots(display, SInt16(k), false);
  return answer;
}

}  // namespace

OMStatus TFactorResult(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMClassNotice: return kAnalysisNotAnswered;
    case kOMDispose: return DisposeResult(m);
    case kOMFlatten: return FlattenResult(OMArgs<FlattenMessage>(m));
    case kOMUnflatten: return UnflattenResult(OMArgs<UnflattenMessage>(m));
    case kResultToss: return Toss(m);
    case kResultCompute: return Compute(OMArgs<ResultComputeMessage>(m));
    case kResultResynchronise: return Resync(OMArgs<ResultResynchroniseMessage>(m));
    case kResultValue: return Value(OMArgs<ResultValueMessage>(m));
    // A pass sent to this class itself is handed to the same class that RunPass calls directly.
    case kFactorSetupPass: return OMOverride(m, OMLookupClassName(kFactorSetupCode));
    case kFactorSolutionPass: return OMOverride(m, OMLookupClassName(kFactorCalcCode));
    default: return DispatchResult(kFactorDesc, m);
  }
}

}  // namespace factor
