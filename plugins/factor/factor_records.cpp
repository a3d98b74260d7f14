/*
** The factor analysis's two records: the settings with their 60-byte
** stored form, and the result record a calculation fills.
**
** The stored settings keep their exact bytes in the processor's byte order
** (little-endian here), written and read byte by byte.
*/
#include <cstring>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/factor/factor_classes.h"

namespace factor {

namespace {

/* Byte offsets of the stored settings. */
enum : size_t {
  // The two-byte factor count at 24 puts the rotation at 26, off a four-byte boundary, so a plain
  // struct can't be laid over the record. Byte 31 and the bytes from 44 on belong to no field.
  kAtVersion = 0,
  kAtInputKind = 4,
  kAtObservations = 8,
  kAtMethod = 12,
  kAtPrior = 16,
  kAtRule = 20,
  kAtFactorCount = 24,
  kAtRotation = 26,
  kAtSaveMatrix = 30,
  kAtMatrixDataSet = 32,
  kAtScoreKind = 36,
  kAtScoreDataSet = 40,
};

// The lowest byte goes first whatever the machine's own order: 0x00010002 is stored as 02 00 01
// 00.
void PutU32(UInt8* b, size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = UInt8(v >> (8 * i));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run into
// the sign bit.
UInt32 GetU32(const UInt8* b, size_t at) {
  UInt32 v = 0;
  for (int i = 0; i < 4; ++i) v |= UInt32(b[at + size_t(i)]) << (8 * i);
  return v;
}

}  // namespace

// The pointer holds only while the block stays put, so fetch it again after a call that may move
// memory.
FactorSettings* SettingsOf(Handle settings) { return reinterpret_cast<FactorSettings*>(*settings); }

// Fields not set here start at zero. The result is nil when memory runs out; otherwise the caller
// owns the handle.
Handle NewFactorSettings() {
  Handle h = NiceNewHandleClear(sizeof(FactorSettings));
  if (h == nullptr) return nullptr;
  FactorSettings* s = SettingsOf(h);
  s->priorCommunality = kStartSmc;
  s->rotation = kVarimax;
  return h;
}

void PackFactorSettings(const FactorSettings& s, UInt32 storedMatrixDataSet, UInt32 storedScoreDataSet,
                        UInt8 record[kStoredSettingsBytes]) {
  // Clearing first gives the bytes without a field a fixed value, so equal input yields equal
  // records.
  std::memset(record, 0, kStoredSettingsBytes);
  PutU32(record, kAtVersion, kSettingsVersion);
  PutU32(record, kAtInputKind, UInt32(s.inputKind));
  PutU32(record, kAtObservations, UInt32(s.matrixObservationCount));
  PutU32(record, kAtMethod, UInt32(s.extractionMethod));
  PutU32(record, kAtPrior, UInt32(s.priorCommunality));
  PutU32(record, kAtRule, UInt32(s.factorCountRule));
  // Going through UInt16 keeps the bits of a negative count: -1 is stored as FF FF, and 258 as 02
  // 01.
  record[kAtFactorCount] = UInt8(UInt16(s.factorCount));
  record[kAtFactorCount + 1] = UInt8(UInt16(s.factorCount) >> 8);
  PutU32(record, kAtRotation, UInt32(s.rotation));
  record[kAtSaveMatrix] = s.saveCorrelationMatrix;
  PutU32(record, kAtMatrixDataSet, storedMatrixDataSet);
  PutU32(record, kAtScoreKind, UInt32(s.scoreKind));
  PutU32(record, kAtScoreDataSet, storedScoreDataSet);
}

// With any other version the answer is false and no output is touched. The two data set numbers
// are handed back beside the settings, not put into them; the caller has to place them.
bool UnpackFactorSettings(const UInt8 record[kStoredSettingsBytes], FactorSettings* s,
                          UInt32* storedMatrixDataSet, UInt32* storedScoreDataSet) {
  if (GetU32(record, kAtVersion) != kSettingsVersion) return false;
  *s = FactorSettings{};
  s->inputKind = SInt32(GetU32(record, kAtInputKind));
  s->matrixObservationCount = SInt32(GetU32(record, kAtObservations));
  s->extractionMethod = SInt32(GetU32(record, kAtMethod));
  s->priorCommunality = SInt32(GetU32(record, kAtPrior));
  s->factorCountRule = SInt32(GetU32(record, kAtRule));
  s->factorCount = SInt16(UInt16(record[kAtFactorCount] | (record[kAtFactorCount + 1] << 8)));
  s->rotation = SInt32(GetU32(record, kAtRotation));
  s->saveCorrelationMatrix = record[kAtSaveMatrix];
  *storedMatrixDataSet = GetU32(record, kAtMatrixDataSet);
  s->scoreKind = SInt32(GetU32(record, kAtScoreKind));
  *storedScoreDataSet = GetU32(record, kAtScoreDataSet);
  return true;
}

OMStatus NewFactorResultRecord(Handle* slot) {
  *slot = NiceNewHandleClear(sizeof(FactorResultRecord));
  if (*slot == nullptr) return kAnalysisNoMemory;
  // A cleared status would read as 0, which means success, so both start as "no results" until a
  // calculation or a stored record sets them.
  RecordOf(*slot)->inverseStatus = kAnalysisNoResults;
  RecordOf(*slot)->rotationStatus = kAnalysisNoResults;
  return 0;
}

// Drops only what a rotation made; the extraction matrices, the score coefficients among them, and
// the scores stay. The handles are copied out first because the fields are cleared before anything
// is disposed of.
void KillRotationMatrices(Handle record) {
  FactorResultRecord& r = *RecordOf(record);
  MatrixHandle matrices[] = {r.orthogonalLoadings,   r.orthogonalScoreCoefficients, r.obliquePattern,
                             r.referenceStructure,   r.canonicalLoadings,           r.obliqueAxes,
                             r.rotationMatrix,       r.factorCorrelations,          r.obliqueComplexity,
                             r.orthogonalComplexity, r.orthogonalVarianceShare,     r.obliqueDirectShare,
                             r.obliqueJointShare,    r.obliqueTotalShare};
  r.orthogonalLoadings = r.orthogonalScoreCoefficients = r.obliquePattern = nullptr;
  r.referenceStructure = r.canonicalLoadings = r.obliqueAxes = nullptr;
  r.rotationMatrix = r.factorCorrelations = r.obliqueComplexity = nullptr;
  r.orthogonalComplexity = r.orthogonalVarianceShare = r.obliqueDirectShare = nullptr;
  r.obliqueJointShare = r.obliqueTotalShare = nullptr;
  /* Disposing may move the record: the fields are cleared first. */
  for (MatrixHandle m : matrices) KillMatrix(&m);
}

// Empties the record but leaves its own handle alive. The fields end up nil, so a second call
// finds nothing left to free.
void FreeFactorRecordParts(Handle record) {
  KillRotationMatrices(record);
  MatrixHandle extraction[] = {RecordOf(record)->correlations,        RecordOf(record)->partialCorrelations,
                               RecordOf(record)->communalities,       RecordOf(record)->samplingAdequacy,
                               RecordOf(record)->initialCommunalities, RecordOf(record)->eigenvalues,
                               RecordOf(record)->eigenvectors,        RecordOf(record)->unrotatedLoadings,
                               RecordOf(record)->scoreCoefficients};
  for (MatrixHandle m : extraction) KillMatrix(&m);
  // The record is looked up only now, after the disposals, because they may have moved it.
  // KillMatrix saw just the loop's copies, so the fields must be cleared here.
  FactorResultRecord& r = *RecordOf(record);
  r.correlations = r.partialCorrelations = r.communalities = nullptr;
  r.samplingAdequacy = r.initialCommunalities = r.eigenvalues = nullptr;
  r.eigenvectors = r.unrotatedLoadings = r.scoreCoefficients = nullptr;
  Handle scores = r.scores;
  r.scores = nullptr;
  if (scores != nullptr) DisposeHandle(scores);
}

// The parts go first, since the record holds the handles to them. A nil slot is accepted.
void DisposeFactorResultRecord(Handle* slot) {
  if (*slot == nullptr) return;
  FreeFactorRecordParts(*slot);
  DisposeHandle(*slot);
  *slot = nullptr;
}

}  // namespace factor
