/*
** TRMSurvResult: the result of one subset cell of the survival
** regression. The computation, the toss and the disposal are the shared
** skeleton's over this plug-in's hooks; this file writes and reads the
** record after the survival result head, drops post-fit outputs when only
** their settings changed, answers the record to a value query and the
** fitted survival curve to a plotted curve.
**
** Stored form after the head (processor byte order): a 90-byte block
** (u32 version, u32 float format, i32 rows visited, i16 G, u8 not
** converged, u8 spare, i16 stepwise status, i32 last step, i16 T, i16
** forced terms, i16 P, i16 L0, i16 R, six u32 counts: design, baseline,
** product-limit, effect tests, probability plot, residual times; u8 level
** counts follow, u8 steps follow, 32 zero bytes), then the mean log time,
** the stratum counts, the level counts, the arrays and the steps (each a
** 38-byte head, the three global tests, the term rows of 44 bytes, the
** history, the correlation and covariance). A reader trusts no count: the
** level counts must add up to P and R, the design must be (rows + 1) × Q,
** a step's rows and matrices must fit P and R, the steps at most 2T + 1,
** and every section must fit the stream, else the block is refused with 7.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis_sets.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/common/display_rebuild.h"
#include "plugins/common/object_blocks.h"
#include "plugins/common/rep_access.h"
#include "plugins/survival/survival_reg_result.h"
#include "probability.h"

namespace survival {

namespace {

using namespace nbplugin;

// Seven i16, one u32 and three flag bytes make 21 bytes; these 17 fill the step head up to its 38.
constexpr UInt32 kStepReservedBytes = 17;
// Three u32 and four doubles: 12 + 32 = 44 bytes as stored, whatever padding the in-memory record
// has.
constexpr UInt32 kTermRowBytes = 44;
constexpr SInt16 kCurveItemType = 24;


// Works from the handle's size, so a nil handle counts 0 and a trailing partial element is dropped
// by the integer division.
UInt32 CountOf(Handle h, Size each) { return h == nullptr ? 0 : UInt32(GetHandleSize(h) / each); }

// Writes no length of its own: the count, or a flag with a known dimension, has to go out earlier
// in the stream for the reader to size the array.
void WriteDoubles(BlockWriter& w, Handle h) {
  const UInt32 n = CountOf(h, 8);
  if (n > 0) w.Doubles(h, n);
}

void WriteTests(BlockWriter& w, const ChiSquareTest* tests, SInt32 n) { FlattenCodedPairs(w, tests, n); }

// The order of the writes is the format and must stay in step with SurvRegUnflattenModel. For the
// two matrices only a presence flag is stored; the reader takes their size as params × params, so
// the handles must hold exactly that many doubles. The log-likelihood is not written, since the
// reader recovers it from the history.
void SurvRegFlattenModel(BlockWriter& w, const SurvRegModel& m) {
  const UInt32 history = CountOf(m.history, 8);
  w.I16(m.params), w.I16(m.rows), w.I16(m.iterations), w.I16(m.entered), w.I16(m.removed);
  w.I16(m.termsIn), w.I16(m.termsOut);
  w.U32(history);
  w.U8(m.termTable != nullptr ? 1 : 0), w.U8(m.correlation != nullptr ? 1 : 0), w.U8(m.covariance != nullptr ? 1 : 0);
  const UInt8 zero[kStepReservedBytes] = {};
  w.Bytes(zero, kStepReservedBytes);
  const ChiSquareTest tests[3] = {m.wald, m.score, m.lr};
  WriteTests(w, tests, 3);
  if (m.termTable != nullptr) {
    for (SInt16 i = 0; i < m.rows; ++i) {
      // Each row is copied out through a fresh dereference, so no pointer into the movable handle
      // is held across the writes.
      const SurvRegTermRecord t = reinterpret_cast<const SurvRegTermRecord*>(*m.termTable)[i];
      w.U32(t.kind), w.U32(t.status), w.U32(t.df);
      w.F64(t.chiSquare), w.F64(t.p), w.F64(t.estimate), w.F64(t.se);
    }
  }
  WriteDoubles(w, m.history);
  WriteDoubles(w, m.correlation);
  WriteDoubles(w, m.covariance);
}

// A count of 0 or less gives a nil handle and consumes nothing, which mirrors WriteDoubles. The
// count is checked against the stream while still 64 bits wide, before it is narrowed for the
// read.
Handle ReadDoubles(BlockReader& r, SInt64 n, ExtFormat format) {
  if (n <= 0) return nullptr;
  r.NeedElements(n, 8);
  return r.Doubles(UInt32(n), format);
}

/* Reads one step into m (its handles nil on entry). */
void SurvRegUnflattenModel(BlockReader& r, SurvRegModel* m, SInt16 P, SInt16 R, ExtFormat format) {
  SurvRegModel s{};
  s.params = r.I16(), s.rows = r.I16(), s.iterations = r.I16(), s.entered = r.I16(), s.removed = r.I16();
  s.termsIn = r.I16(), s.termsOut = r.I16();
  const UInt32 history = r.U32();
  const UInt8 table = r.U8(), correlation = r.U8(), covariance = r.U8();
  UInt8 pad[kStepReservedBytes];
  r.Bytes(pad, kStepReservedBytes);
  // These bounds come before any allocation: rows sizes the term table and params squared sizes
  // both matrices below.
  r.Require(s.params >= 0 && s.params <= P && s.rows >= 0 && s.rows <= R && s.iterations >= 0);
  r.Require(s.termsIn >= 0 && s.termsOut >= 0 && s.entered >= 0 && s.removed >= 0);
  ChiSquareTest tests[3];
  UnflattenCodedPairs(r, tests, 3, format);
  s.wald = tests[0], s.score = tests[1], s.lr = tests[2];
  *m = s;
  // From here on each handle is stored in m as soon as it exists. If a later read jumps out, the
  // caller finds in m whatever was allocated so far and can dispose of it.
  if (table) {
    r.NeedElements(s.rows, kTermRowBytes);
    // The extra byte keeps the request above zero when the step has no rows; SetHandleSize trims
    // it off after the loop, so that counts taken from the handle's size come out right.
    Handle h = NiceNewHandleClear(Size(s.rows) * Size(sizeof(SurvRegTermRecord)) + 1);
    if (h == nullptr) FailWithStatus(r.Context(), memFullErr);
    m->termTable = h;
    for (SInt16 i = 0; i < s.rows; ++i) {
      SurvRegTermRecord t{};
      t.kind = r.U32(), t.status = r.U32(), t.df = r.U32();
      t.chiSquare = ReadStoredDouble(r, format), t.p = ReadStoredDouble(r, format);
      t.estimate = ReadStoredDouble(r, format), t.se = ReadStoredDouble(r, format);
      // Both fields are unsigned, so these upper limits also refuse a stored negative number.
      r.Require(t.kind <= 4 && t.status <= 3);
      reinterpret_cast<SurvRegTermRecord*>(*h)[i] = t;
    }
    SetHandleSize(h, Size(s.rows) * Size(sizeof(SurvRegTermRecord)));
  }
  m->history = ReadDoubles(r, history, format);
  // With 3 parameters each matrix is 9 doubles, or 72 bytes in the stream.
  const SInt64 square = SInt64(s.params) * s.params;
  if (correlation) m->correlation = ReadDoubles(r, square, format);
  if (covariance) m->covariance = ReadDoubles(r, square, format);
  /* The log-likelihood is the history's last value. */
  if (m->history != nullptr && history > 0) m->logLik = reinterpret_cast<const double*>(*m->history)[history - 1];
}

/* Drops the effect tests (flag 0) or the product-limit values (flag 1)
   when only their settings changed; the next computation makes them. */
OMStatus SurvRegDropOutputs(Handle data, const UInt8* flags) {
  Handle record = ResultDataOf(data)->results;
  if (flags == nullptr || record == nullptr || *record == nullptr) return kOMDone;
  // The change is announced before anything is disposed of. If the announcement is not accepted,
  // both outputs stay as they are and the call still reports done.
  if (OMImChanging(ResultDataOf(data)->result, kChangeSavedOnly) != kOMDone) return kOMDone;
  if (flags[0]) DisposePackedHandle(&RMRecordOf(record)->effectTests);
  if (flags[1]) DisposePackedHandle(&RMRecordOf(record)->productLimit);
  return kOMDone;
}

// SurvRegUnflatten resizes the record in place, so the handle itself does not change and can be
// passed by value.
void SurvRegUnflattenInto(BlockReader& r, Handle* field) { SurvRegUnflatten(r, *field); }

/* The record's stored form, its reading and its parts. */
const SurvivalResultBlock kRMResultBlock = {SurvRegFlatten, SurvRegUnflattenInto, DisposeSurvRegResult};

// The reply is cleared first, so every early exit leaves given at 0, which tells the requester
// there is no curve. Only an invalid result is left unanswered; another item type, unusable
// settings, an unfit model or lack of memory all return done without a curve.
OMStatus SurvRegCurveQuery(OMMessage* m) {
  CurveRequestMessage& q = OMArgs<CurveRequestMessage>(m);
  q.evaluator = nullptr;
  q.context = nullptr;
  q.given = 0;
  if (!ValidResult(m->data)) return kAnalysisNotAnswered;
  if (q.itemType != kCurveItemType) return kOMDone;
  Handle parameters = ReturnAnalysisParameters(ResultDataOf(m->data)->analysis);
  if (parameters == nullptr || *parameters == nullptr || GetHandleSize(parameters) < Size(sizeof(SurvRegSettings)))
    return kOMDone;
  SurvRegCurveBlock block{};
  if (!SurvRegCurveParameters(ResultDataOf(m->data)->results, RMSettingsOf(parameters)->model, &block)) return kOMDone;
  // The evaluator runs after this call has returned, so its parameters are copied from the local
  // block to the heap. The requester holds that copy until it sends the release message, where
  // CurveRelease disposes of it.
  Ptr p = NiceNewPtr(sizeof block);
  if (p == nullptr) return kOMDone;
  std::memcpy(p, &block, sizeof block);
  q.evaluator = SurvRegSurvivalAt;
  q.context = p;
  q.given = 1;
  return kOMDone;
}

// Counterpart of the allocation in SurvRegCurveQuery. Clearing the field makes a second release
// with the same message harmless, and a request that got no curve may be released too.
OMStatus CurveRelease(OMMessage* m) {
  CurveReleaseMessage& r = OMArgs<CurveReleaseMessage>(m);
  if (r.block != nullptr) DisposePtr(r.block);
  r.block = nullptr;
  return kOMDone;
}

}  // namespace

/* After a calculation the display keeps as many items of a type as there
   are strata or steps; a type whose count it cannot meet by dropping items
   is built again. */
OMStatus SurvRegSyncDisplayItems(Handle rep, Handle data) {
  if (!ValidRep(rep) || !ValidResult(data)) return kOMDone;
  const ObjectID display = ResultDataOf(data)->display;
  if (display == 0) return kOMDone;
  Handle record = ResultDataOf(data)->results;
  const AnalysisStatus status = ResultDataOf(data)->status;
  // Without a usable result every synchronised type keeps one item. The -1 means that type 35 is
  // left alone, which differs from a count of 0.
  UInt16 strata = 1, steps = 1;
  SInt32 perParameter = -1;
  if (record != nullptr && *record != nullptr && status == 0 &&
      GetHandleSize(record) >= Size(sizeof(SurvRegResultRecord))) {
    const SurvRegResultRecord r = *RMRecordOf(record);
    strata = UInt16(std::max<SInt16>(r.G, 1));
    // lastStep counts from 0, so a last step of 4 gives 5 items.
    steps = UInt16(r.lastStep + 1);
    Handle settings = RepOf(rep)->parameters;
    const bool wanted = settings != nullptr && GetHandleSize(settings) >= Size(sizeof(SurvRegSettings)) &&
                        (RMSettingsOf(settings)->common.savedMask & (1u << 11)) != 0;
    // The steps handle must really reach the last step before its params is read; otherwise
    // perParameter stays -1.
    if (wanted && r.steps != nullptr && GetHandleSize(r.steps) >= Size(steps) * Size(sizeof(SurvRegModel)))
      perParameter = RMStepsOf(record)[r.lastStep].params;
  }
  auto requested = [&](SInt16 t) { return DisplayIsRequested(&RepOf(rep)->requests, t) != 0; };
  std::vector<SInt16> rebuild;
  // With 3 strata and a last step of 4, type 10 is brought to 3 items and type 2 to 5. Types 1, 3,
  // 4, 7 and 9 depend on neither count and are passed over.
  for (SInt16 type = 1; type <= 18; ++type) {
    if (!requested(type)) continue;
    UInt16 count = 0;
    if (type == 8 || (type >= 10 && type <= 15)) count = strata;
    else if (type == 2 || type == 5 || type == 6 || (type >= 16 && type <= 18)) count = steps;
    else continue;
    if (!SyncADItems(display, UInt16(type), count, kADViewDisplays)) rebuild.push_back(type);
    // Overlay types take the count of the type they go with and are adjusted only when requested
    // themselves. Their outcome is not looked at, so they do not enter the rebuild list on their
    // own.
    std::vector<SInt16> overlays;
    if (type == 10) overlays = {22, 23, 19};
    if (type == 11) overlays = {20};
    if (type == 12) overlays = {21};
    for (SInt16 o : overlays)
      if (requested(o)) SyncADItems(display, UInt16(o), count, kADViewDisplays);
  }
  if (perParameter >= 0 && !SyncADItems(display, 35, UInt16(perParameter), kADCalculatedVariables))
    rebuild.push_back(35);
  if (rebuild.empty()) return kOMDone;
  Handle types = NewDisplayTypeList(rebuild);
  if (types == nullptr) return memFullErr;
  const OMStatus built = SendDisplayBuild(display, rep, status, types, SInt16(rebuild.size()));
  // Only a cancelled build is passed on; any other outcome counts as done, so a display that could
  // not be built does not turn the finished computation into an error.
  return built == kAnalysisCancelled ? kAnalysisCancelled : kOMDone;
}

// Everything the reader needs for sizing goes out before the first array, and the sequence must
// match SurvRegUnflatten field by field. The local r is a shallow copy: its handles still belong
// to the record.
void SurvRegFlatten(BlockWriter& w, Handle record) {
  const SurvRegResultRecord r = *RMRecordOf(record);
  const SInt32 steps = r.steps == nullptr ? 0 : SInt32(GetHandleSize(r.steps) / Size(sizeof(SurvRegModel)));
  // Steps are written only if the handle holds exactly lastStep + 1 of them. Otherwise the block
  // says that none follow and stores a last step of 0, the one value the reader accepts without
  // steps.
  const bool stepsFollow = steps > 0 && steps == r.lastStep + 1;
  w.U32(kSurvBlockVersion);
  w.U32(UInt32(kStoredDoubleFormat));
  w.I32(r.rowsVisited);
  w.I16(r.G);
  w.U8(r.notConverged), w.U8(0);
  w.I16(r.stepwiseStatus);
  w.I32(stepsFollow ? r.lastStep : 0);
  w.I16(r.T), w.I16(r.forcedTerms), w.I16(r.P), w.I16(r.L0), w.I16(r.R);
  w.U32(CountOf(r.design, 8));
  w.U32(CountOf(r.baseline, 8));
  w.U32(CountOf(r.productLimit, 8));
  w.U32(CountOf(r.effectTests, sizeof(ChiSquareTest)));
  w.U32(CountOf(r.probabilityPlot, 8));
  w.U32(CountOf(r.residualTimes, 8));
  w.U8(r.levelCounts != nullptr ? 1 : 0), w.U8(stepsFollow ? 1 : 0);
  const UInt8 zero[kReservedBytes] = {};
  w.Bytes(zero, kReservedBytes);
  w.F64(r.meanLogTime);
  // The number of stratum records is not stored; both sides derive it from G through
  // RMStratumRecords.
  FlattenGroupRecords(w, RMStrataOf(record), RMStratumRecords(r.G));
  if (r.levelCounts != nullptr)
    for (SInt16 t = 0; t < r.T; ++t) w.I16(reinterpret_cast<const SInt16*>(*r.levelCounts)[t]);
  WriteDoubles(w, r.design);
  WriteDoubles(w, r.baseline);
  WriteDoubles(w, r.productLimit);
  if (r.effectTests != nullptr)
    WriteTests(w, reinterpret_cast<const ChiSquareTest*>(*r.effectTests),
               SInt32(CountOf(r.effectTests, sizeof(ChiSquareTest))));
  WriteDoubles(w, r.probabilityPlot);
  WriteDoubles(w, r.residualTimes);
  if (stepsFollow)
    for (SInt32 k = 0; k < steps; ++k) SurvRegFlattenModel(w, RMStepsOf(record)[k]);
}

// Works in three stages: read the fixed block into h, check its counts against one another, then
// resize the record and fill it section by section. Each new handle is attached to the record
// before its contents are read, so after a failed read it can still be reached from there.
void SurvRegUnflatten(BlockReader& r, Handle record) {
  r.Version({kSurvBlockVersion});
  const ExtFormat format = ExtFormat(r.I32());
  SurvRegResultRecord h{};
  // The head was read earlier and is kept here because the record is zeroed below; its row handle
  // also supplies the row count for the checks.
  h.header = *reinterpret_cast<const SurvResultHeader*>(*record);
  h.rowsVisited = r.I32();
  h.G = r.I16();
  h.notConverged = r.U8() != 0 ? 1 : 0;
  r.U8();
  h.stepwiseStatus = r.I16();
  h.lastStep = r.I32();
  h.T = r.I16(), h.forcedTerms = r.I16(), h.P = r.I16(), h.L0 = r.I16(), h.R = r.I16();
  const UInt32 design = r.U32(), baseline = r.U32(), productLimit = r.U32(), tests = r.U32(), plot = r.U32(),
               residual = r.U32();
  const UInt8 levelsFollow = r.U8(), stepsFollow = r.U8();
  UInt8 pad[kReservedBytes];
  r.Bytes(pad, kReservedBytes);
  /* The counts must agree with one another before anything is sized by them. */
  const SInt64 rows = h.header.rows == nullptr ? 0 : SInt64(GetHandleSize(h.header.rows) / Size(sizeof(SurvivalRowRecord)));
  r.Require(h.G >= 1 && h.T >= 0 && h.forcedTerms >= 0 && h.forcedTerms <= h.T);
  // Each term has at least one design column and one table row, so P and R cannot be less than L0
  // + T.
  r.Require(h.L0 >= 0 && h.L0 <= 2 && h.P >= h.L0 + h.T && h.R >= h.L0 + h.T && h.rowsVisited >= rows);
  // With 3 terms the last step may be at most 6, which is 7 steps counting step 0.
  r.Require(h.lastStep >= 0 && h.lastStep <= 2 * SInt32(h.T) && (stepsFollow || h.lastStep == 0));
  // Missing level counts mean one column and one row for each term, so P and R must then both
  // equal L0 + T.
  r.Require(levelsFollow || (h.P == h.L0 + h.T && h.R == h.L0 + h.T));
  const SInt64 q = SInt64(h.P) - h.L0;
  // For 100 rows and 3 columns the design must hold 101 × 3 = 303 doubles; a count of 0 means it
  // was not stored.
  r.Require(design == 0 || (q > 0 && SInt64(design) == (rows + 1) * q));
  const SInt32 records = RMStratumRecords(h.G);
  r.NeedElements(records, 28);
  SetHandleSize(record, RMRecordSize(h.G));
  if (MemError() != noErr) FailWithStatus(r.Context(), memFullErr);
  // Clears the stratum records too; the array handles in h are still nil, so a failure from here
  // on finds only nil or newly attached handles.
  std::memset(*record, 0, size_t(RMRecordSize(h.G)));
  *RMRecordOf(record) = h;
  RMRecordOf(record)->meanLogTime = ReadStoredDouble(r, format);
  // Read into a vector first and copied over in one go, so that no pointer into the record is held
  // while the stream is being read.
  std::vector<SurvGroupCounts> counts(static_cast<size_t>(records));
  UnflattenGroupRecords(r, counts.data(), records, format);
  std::memcpy(RMStrataOf(record), counts.data(), counts.size() * sizeof(SurvGroupCounts));
  SInt64 usable = 0;
  // With more than one record, record 0 is the total and the strata start at 1: usable counts of
  // 40 and 60 there need 100 in record 0 and 100 stored rows. A single record is its own total.
  for (SInt32 g = records > 1 ? 1 : 0; g < records; ++g) usable += counts[size_t(g)].usable;
  r.Require(usable == rows && counts[0].usable == rows);
  if (levelsFollow) {
    r.NeedElements(h.T, 2);
    Handle levels = NiceNewHandleClear(Size(h.T) * 2 + 1);
    if (levels == nullptr) FailWithStatus(r.Context(), memFullErr);
    RMRecordOf(record)->levelCounts = levels;
    SInt64 columns = 0, tableRows = 0;
    for (SInt16 t = 0; t < h.T; ++t) {
      const SInt16 k = r.I16();
      r.Require(k >= 1);
      reinterpret_cast<SInt16*>(*levels)[t] = k;
      // A term with k levels takes k - 1 columns, but at least one, and k table rows only from 3
      // levels up. Level counts 1, 2 and 4 give 1 + 1 + 3 = 5 columns and 1 + 1 + 4 = 6 rows, so
      // with L0 = 2 the block must have P = 7 and R = 8.
      columns += k > 1 ? k - 1 : 1;
      tableRows += k >= 3 ? k : 1;
    }
    r.Require(columns == q && tableRows == SInt64(h.R) - h.L0);
    SetHandleSize(levels, Size(h.T) * 2);
  }
  RMRecordOf(record)->design = ReadDoubles(r, design, format);
  RMRecordOf(record)->baseline = ReadDoubles(r, baseline, format);
  RMRecordOf(record)->productLimit = ReadDoubles(r, productLimit, format);
  if (tests > 0) {
    r.NeedElements(tests, 20);
    Handle t = NiceNewHandleClear(Size(tests) * Size(sizeof(ChiSquareTest)));
    if (t == nullptr) FailWithStatus(r.Context(), memFullErr);
    RMRecordOf(record)->effectTests = t;
    std::vector<ChiSquareTest> v(tests);
    UnflattenCodedPairs(r, v.data(), SInt32(tests), format);
    std::memcpy(*t, v.data(), v.size() * sizeof(ChiSquareTest));
  }
  RMRecordOf(record)->probabilityPlot = ReadDoubles(r, plot, format);
  RMRecordOf(record)->residualTimes = ReadDoubles(r, residual, format);
  if (stepsFollow) {
    const SInt32 n = h.lastStep + 1;
    // The least a step can take is its 38-byte head and three tests of 20 bytes. Seven steps
    // therefore need 686 bytes left in the stream before their handle is allocated.
    r.NeedElements(n, 38 + 60);
    Handle steps = NiceNewHandleClear(Size(n) * Size(sizeof(SurvRegModel)));
    if (steps == nullptr) FailWithStatus(r.Context(), memFullErr);
    RMRecordOf(record)->steps = steps;
    for (SInt32 k = 0; k < n; ++k) {
      SurvRegModel m{};
      // Until m is copied into the steps handle, nothing else knows the handles it has collected,
      // so they are disposed of here before the failure goes on. Steps already copied belong to
      // the record.
      try {
        SurvRegUnflattenModel(r, &m, h.P, h.R, format);
      } catch (const FailJump&) {
        DisposeSurvRegModel(&m);
        throw;
      }
      RMStepsOf(record)[k] = m;
    }
  }
}

// Reduces the last step to the two numbers a and c that SurvRegSurvivalAt needs, so drawing the
// curve does not touch the record again. Returns false, with the block unchanged, when the fit did
// not converge, the model is not parametric or the estimates are unusable.
bool SurvRegCurveParameters(Handle record, SInt32 model, SurvRegCurveBlock* block) {
  if (record == nullptr || *record == nullptr || GetHandleSize(record) < Size(sizeof(SurvRegResultRecord)))
    return false;
  const SurvRegResultRecord r = *RMRecordOf(record);
  if (r.notConverged || r.steps == nullptr || model < kExponential || model > kLogLogistic) return false;
  if (r.lastStep < 0 || GetHandleSize(r.steps) < Size(r.lastStep + 1) * Size(sizeof(SurvRegModel))) return false;
  const SurvRegModel step = RMStepsOf(record)[r.lastStep];
  const SInt16 lead = SInt16(LeadingCount(model));
  if (step.termTable == nullptr || step.rows < lead || r.L0 != lead) return false;
  const SurvRegTermRecord* rows = reinterpret_cast<const SurvRegTermRecord*>(*step.termTable);
  // The leading rows of the term table are σ and then μ when there are two, or μ alone, which
  // leaves σ at 1.
  const double mu = rows[lead - 1].estimate;
  const double sigma = lead == 2 ? double(rows[0].estimate) : 1.0;
  if (!std::isfinite(mu) || !std::isfinite(sigma) || !(sigma > 0)) return false;
  block->model = UInt32(model);
  // For Weibull with μ = ln 10 and σ = 0.5, a = 2 and c = -exp(-2 ln 10) = -0.01, so at t = 10 the
  // survival is exp(-0.01 · 100) = 0.368. The log-logistic model with the same values gives 1 / (1
  // + 1) = 0.5. For the log-normal model a and c are σ and μ themselves.
  switch (model) {
    case kExponential: block->a = 1.0, block->c = -std::exp(-mu); break;
    case kWeibull:
    case kLogLogistic: block->a = 1.0 / sigma, block->c = -std::exp(-mu / sigma); break;
    default: block->a = sigma, block->c = mu; break;
  }
  return true;
}

// The context must be a block filled by SurvRegCurveParameters; the meaning of a and c depends on
// the model stored with them.
double SurvRegSurvivalAt(double t, Ptr context) {
  if (context == nullptr) return ReturnMissingExtended();
  SurvRegCurveBlock b{};
  std::memcpy(&b, context, sizeof b);
  // Written as a negated comparison so that a NaN time is caught as well; time 0 also gives the
  // missing value, not 1.
  if (!(t > 0)) return ReturnMissingExtended();
  switch (b.model) {
    case kExponential: return std::exp(b.c * t);
    case kWeibull: return std::exp(b.c * std::pow(t, b.a));
    // erfc gives the upper tail directly, so small survival values keep their precision, which 1
    // minus the lower tail would lose.
    case kLogNormal: return 0.5 * std::erfc((std::log(t) - b.c) / b.a / std::sqrt(2.0));
    // c is negative or zero here, so the denominator is at least 1 and the division cannot fail.
    case kLogLogistic: return 1.0 / (1.0 - b.c * std::pow(t, b.a));
    default: return ReturnMissingExtended();
  }
}

OMStatus TRMSurvResult(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMFlatten: return FlattenSurvivalResult(OMArgs<FlattenMessage>(m), kRMResultBlock);
    case kOMUnflatten: return UnflattenSurvivalResult(OMArgs<UnflattenMessage>(m), kRMResultBlock);
    case kOMClassNotice: return kAnalysisNotAnswered;
    case kResultValue: return AnswerResultValue(m);
    case kResultCurveRequest: return SurvRegCurveQuery(m);
    case kResultCurveRelease: return CurveRelease(m);
    case kResultResynchronise: {
      const ResultResynchroniseMessage& r = OMArgs<ResultResynchroniseMessage>(m);
      // Other kinds of update are left unanswered before the result is even checked. For these two
      // the shared routine gets the drop and display hooks of this plug-in.
      if (r.kind != kUpdateNewParameters && r.kind != kUpdateAfterCalculation) return kAnalysisNotAnswered;
      if (!ValidResult(m->data)) return kAnalysisBadRep;
      return ResyncSurvivalResult(m->data, r, SurvRegDropOutputs, SurvRegSyncDisplayItems);
    }
    default: return DispatchResult(RMDescription(), m);
  }
}

}  // namespace survival
