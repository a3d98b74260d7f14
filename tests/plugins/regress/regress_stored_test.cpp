/*
** The stored form of a result's regression results: what is written,
** that it reads back identical (stepwise histories and per-row arrays
** included), the first layout in a document, and damaged blocks that
** must be refused without keeping anything.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/plugins/regress/regress_fixture.h"

namespace {

using namespace rgtest;

constexpr UInt32 kUndoMode = 1;
constexpr UInt32 kDocumentMode = 0;
constexpr size_t kHeaderAt = 1;
constexpr size_t kHeaderBytes = 56;

Handle CopyOf(const std::vector<double>& v) {
  Handle h = NewHandle(Size(v.size() * sizeof(double)));
  std::memcpy(*h, v.data(), v.size() * sizeof(double));
  return h;
}

class RegressStoredTest : public RegressTest {
 protected:
  std::string Written(Handle results, UInt32 mode = kUndoMode) {
    ResetStream("");
    EXPECT_EQ(FlattenRegrResults(results, stream_, mode), kOMDone);
    return StreamBytes();
  }
  /* Reads a block; the handle read (nil when none) and the status. */
  Handle Read(const std::string& bytes, OMStatus* status, AnalysisStatus* resultStatus, UInt32 mode = kUndoMode) {
    ResetStream(bytes);
    Handle out = reinterpret_cast<Handle>(1);
    *status = UnflattenRegrResults(&out, resultStatus, stream_, mode);
    return out;
  }
  static void Free(Handle h) {
    if (h == nullptr) return;
    DisposeRegrResults(h);
    DisposeHandle(h);
  }
};

TEST_F(RegressStoredTest, NoResultsWriteALoneZeroByte) {
  EXPECT_EQ(Written(nullptr), std::string(1, '\0'));
  OMStatus status = 0;
  AnalysisStatus resultStatus = kAnalysisComputed;
  EXPECT_EQ(Read(std::string(1, '\0'), &status, &resultStatus), nullptr);
  EXPECT_EQ(status, kOMDone);
  EXPECT_EQ(resultStatus, kAnalysisComputed);
}

/* A simple regression with its residuals, predictions and the values of
   its plots; then a forward stepwise history of three steps whose
   variables out of the model come back with coefficient 0. */
TEST_F(RegressStoredTest, ResultsReadBackIdentical) {
  const ObjectID simple = Fitted(kSimpleLinear, kY, {kX1}, [](RegressionSettings& s) {
    s.saveResiduals = 1;
    s.savePredicted = 1;
  });
  ASSERT_EQ(ResultStatus(simple), kAnalysisComputed);
  RegrStep& step = StepsOf(R(simple).steps)[0];
  ASSERT_NE(step.residuals, nullptr);
  ASSERT_NE(step.predicted, nullptr);
  ASSERT_EQ(step.predictedMissing, nullptr);
  step.dependentValues = CopyOf(kY);
  step.independentValues = CopyOf(kX1);

  const std::string bytes = Written(Results(simple));
  /* 1 + header + moments + step header + statistics + 2 coefficient records
     + four arrays of 12. */
  const size_t statistics = 8 + 4 * 8 + 3 * (8 + 4 * 8) + 8 + 3 * 8;
  const size_t coefficients = 2 * (4 + 3 * 8 + 4 * 8 + 4);
  EXPECT_EQ(bytes.size(), 1 + kHeaderBytes + 4 * 8 + 58 + statistics + coefficients + 4 * 12 * 8);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes.substr(kHeaderAt, 8), std::string("\x02\x00\x01\x00\x02\x00\x00\x00", 8));
  const size_t stepAt = kHeaderAt + kHeaderBytes + 4 * 8;
  /* c = 2, m = 12, v = 12, flags 1 1 0 1 1 */
  EXPECT_EQ(bytes.substr(stepAt + 10, 15), std::string("\x02\x00\x0c\x00\x00\x00\x0c\x00\x00\x00\x01\x01\x00\x01\x01", 15));

  OMStatus status = 0;
  AnalysisStatus resultStatus = 0;
  Handle read = Read(bytes, &status, &resultStatus);
  ASSERT_EQ(status, kOMDone);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(Written(read), bytes);
  const RegrStep& back = StepsOf(ResultsOf(read)->steps)[0];
  EXPECT_EQ(Array(back.residuals), Array(step.residuals));
  EXPECT_EQ(Array(back.independentValues), kX1);
  EXPECT_EQ(back.predictedMissing, nullptr);
  EXPECT_EQ(CoefsOf(back.coefficients)[1].coefficient, Coef(simple, 0, 1).coefficient);
  EXPECT_EQ(CoefsOf(back.coefficients)[1].upper, Coef(simple, 0, 1).upper);
  EXPECT_EQ(MomentsOf(ResultsOf(read)->moments)[1].sd, MomentsOf(R(simple).moments)[1].sd);
  Free(read);

  const ObjectID forward = Fitted(kStepwise, kY, {kX1, kX2, kX3});
  ASSERT_EQ(R(forward).lastStep, 2);
  const std::string history = Written(Results(forward));
  read = Read(history, &status, &resultStatus);
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(Written(read), history);
  const RegrResults& r = *ResultsOf(read);
  EXPECT_EQ(r.lastStep, 2);
  EXPECT_EQ(r.numberInModel, 2);
  const RegrCoef& out = CoefsOf(StepsOf(r.steps)[1].coefficients)[3];
  EXPECT_EQ(out.kind, kCoefOut);
  EXPECT_EQ(out.coefficient, 0.0);
  EXPECT_EQ(out.fToEnter, Coef(forward, 1, 3).fToEnter);
  EXPECT_EQ(CoefsOf(StepsOf(r.steps)[2].coefficients)[2].fToRemove, Coef(forward, 2, 2).fToRemove);
  EXPECT_EQ(StepsOf(r.steps)[2].anova[kAnovaResidual].sumOfSquares,
            Step(forward, 2).anova[kAnovaResidual].sumOfSquares);
  Free(read);
}

/* The first layout is read in an undo stream and computed again in a
   document; a document kept without results writes nothing but the 0. */
TEST_F(RegressStoredTest, FirstLayoutAndModes) {
  const ObjectID a = Fitted(kSimpleLinear, kY, {kX1});
  std::string bytes = Written(Results(a));
  bytes[kHeaderAt] = 1;
  OMStatus status = 0;
  AnalysisStatus resultStatus = kAnalysisComputed;
  EXPECT_EQ(Read(bytes, &status, &resultStatus, kDocumentMode), nullptr);
  EXPECT_EQ(status, kOMDone);
  EXPECT_EQ(resultStatus, kAnalysisNoResults);
  resultStatus = kAnalysisComputed;
  Handle read = Read(bytes, &status, &resultStatus, kUndoMode);
  EXPECT_EQ(status, kOMDone);
  EXPECT_NE(read, nullptr);
  EXPECT_EQ(resultStatus, kAnalysisComputed);
  Free(read);
  if (!AnalysisResultsShouldFlatten(kDocumentMode)) {
    EXPECT_EQ(Written(Results(a), kDocumentMode), std::string(1, '\0'));
  }
}

/* Every damage leaves no results; the status says which. */
TEST_F(RegressStoredTest, DamagedBlocksAreRefused) {
  const ObjectID a = Fitted(kStepwise, kY, {kX1, kX2, kX3});
  const std::string good = Written(Results(a));
  const size_t stepAt = kHeaderAt + kHeaderBytes + 4 * 2 * 8;
  struct Damage {
    const char* what;
    size_t at;
    std::string bytes;
    OMStatus status;
  };
  const Damage cases[] = {
      {"unknown version", kHeaderAt, std::string("\x03\x00\x01\x00", 4), kAnalysisBadVersion},
      {"unknown number format", kHeaderAt + 4, std::string("\x07", 1), kAnalysisBadVersion},
      {"negative term count", kHeaderAt + 12, std::string("\xff\xff", 2), kAnalysisBadVersion},
      {"more steps than written: the stream ends first", kHeaderAt + 22, std::string("\x09", 1), eofErr},
      {"huge last step", kHeaderAt + 22, std::string("\xff\xff\xff\x7f", 4), kAnalysisBadVersion},
      {"coefficients not one per term", stepAt + 10, std::string("\x03", 1), kAnalysisBadVersion},
      {"row count with no array", stepAt + 12, std::string("\x05", 1), kAnalysisBadVersion},
      {"array with no length", stepAt + 20, std::string("\x01", 1), kAnalysisBadVersion},
      {"unknown coefficient kind", stepAt + 58 + 8 + 4 * 8 + 3 * 40 + 8 + 3 * 8, std::string("\x04", 1),
       kAnalysisNotAnswered},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::string bytes = good;
    bytes.replace(d.at, d.bytes.size(), d.bytes);
    OMStatus status = 0;
    AnalysisStatus resultStatus = 0;
    EXPECT_EQ(Read(bytes, &status, &resultStatus), nullptr);
    EXPECT_EQ(status, d.status);
  }
  OMStatus status = 0;
  AnalysisStatus resultStatus = 0;
  EXPECT_EQ(Read(good.substr(0, good.size() - 3), &status, &resultStatus), nullptr);
  EXPECT_EQ(status, eofErr);
}

}  // namespace
