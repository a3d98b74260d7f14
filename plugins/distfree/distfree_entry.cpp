/*
** The one entry of the distribution-free computation: the result lends its
** results handle through the rep (nil after a toss) and the entry runs the
** test of the settings' kind into a new one. Results that are present are
** current and are left alone. A failed test leaves no results at all, so
** a result never shows half a record; the one-byte flag tells the display
** that a calculation ran (successful or not) and its tables need filling.
*/
#include "plugins/distfree/distfree_rows.h"

namespace distfree {

namespace {

/* The notes list's "computing" item. */
constexpr SInt16 kNoteComputing = 3;
constexpr SInt16 kNameItem = 1;

OMStatus RunTest(SInt16 kind, Handle rep, Handle results) {
  switch (kind) {
    case kOneSampleSign: return SignTest(rep, results);
    case kMannWhitney: return MannWhitneyTest(rep, results);
    case kKolmogorovSmirnov: return KolmogorovSmirnovTest(rep, results);
    case kRuns: return RunsTest(rep, results);
    case kSignedRank: return SignedRankTest(rep, results);
    case kPairedSign: return PairedSignTest(rep, results);
    case kSpearman: return SpearmanTest(rep, results);
    case kKendall: return KendallTest(rep, results);
    case kKruskalWallis: return KruskalWallisTest(rep, results);
    case kFriedman: return FriedmanTest(rep, results);
    default: return kAnalysisReadinessFailed;
  }
}

}  // namespace

Size RecordSize(SInt16 kind) {
  switch (kind) {
    case kOneSampleSign:
    case kPairedSign: return sizeof(SignTestRecord);
    case kMannWhitney: return sizeof(MannWhitneyRecord);
    case kKolmogorovSmirnov: return sizeof(KolmogorovSmirnovRecord);
    case kRuns: return sizeof(RunsTestRecord);
    case kSignedRank: return sizeof(SignedRankRecord);
    case kSpearman: return sizeof(SpearmanRecord);
    case kKendall: return sizeof(KendallRecord);
    case kKruskalWallis:
    case kFriedman: return sizeof(KSampleRecord);
    default: return 0;
  }
}

Handle* RankListOf(SInt16 kind, Handle record) {
  if (record == nullptr || *record == nullptr) return nullptr;
  switch (kind) {
    case kMannWhitney: return &reinterpret_cast<MannWhitneyRecord*>(*record)->ranks;
    case kSignedRank: return &reinterpret_cast<SignedRankRecord*>(*record)->ranks;
    case kKruskalWallis:
    case kFriedman: return &reinterpret_cast<KSampleRecord*>(*record)->ranks;
    default: return nullptr;
  }
}

void DistfreeDisposeOutcome(Handle results) {
  if (results == nullptr || *results == nullptr) return;
  Handle record = ResultsOf(results)->record;
  if (record == nullptr || *record == nullptr) return;
  Handle* ranks = RankListOf(ResultsOf(results)->kind, record);
  if (ranks != nullptr) DisposeAndClear(ranks);
  DisposeHandle(record);
  ResultsOf(results)->record = nullptr;
}

/* The result class's name for the same disposal. */
void DisposeDistfreeTest(Handle results) { DistfreeDisposeOutcome(results); }

OMStatus NewDistfreeResults(Handle* field, SInt16 kind) {
  Handle h = NiceNewHandleClear(sizeof(DistfreeResults));
  if (h == nullptr) return kAnalysisNoMemory;
  *ResultsOf(h) = DistfreeResults{0, 0, kind, nullptr};
  *field = h;
  return kOMDone;
}

OMStatus DistfreeRunTest(Handle rep, Handle flag) {
  UInt8* set = reinterpret_cast<UInt8*>(*flag);
  *set = 0;
  Handle* field = &RepOf(rep)->lentResults;
  if (*field != nullptr && *(*field) != nullptr) return kOMDone;
  if (ReturnAccessObsCount(RepOf(rep)->accessMethod) < 1) {
    *reinterpret_cast<UInt8*>(*flag) = 1;
    return kAnalysisTooFewRows;
  }
  const SInt16 kind = reinterpret_cast<const Settings*>(*RepOf(rep)->parameters)->kind;
  SetAnalysisNote(kAnalysisNotesList, kNoteComputing);
  SetAnalysisNote(kNameList, SInt16(kind + 1));
  Handle results = nullptr;
  OMStatus status = NewDistfreeResults(&results, kind);
  if (status == kOMDone) {
    RepOf(rep)->lentResults = results;
    status = RunTest(kind, rep, results);
    ClaimSortSpace(rep);
    if (status != kOMDone) {
      DisposeDistfreeTest(results);
      DisposeHandle(results);
      RepOf(rep)->lentResults = nullptr;
    }
  }
  *reinterpret_cast<UInt8*>(*flag) = 1;
  SetAnalysisNote(kNameList, kNameItem);
  return status;
}

/* The result class's name for the same run. */
OMStatus ComputeDistfreeTest(Handle rep, Handle flag) { return DistfreeRunTest(rep, flag); }

}  // namespace distfree
