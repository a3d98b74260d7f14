/*
** The engine tests' fixture: a design described by columns (dependents,
** nominal factors with 1-based levels, covariates), turned into the data
** matrix the data pass would leave, and run through the engine with the
** Anova companion file open for the critical-value tables.
*/
#ifndef NB_TESTS_PLUGINS_ANOVA_ANOVA_TEST_SUPPORT_H
#define NB_TESTS_PLUGINS_ANOVA_ANOVA_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/anova/anova_engine.h"
#include "shell/resource_byte_order.h"
#include "support/test_paths.h"

namespace anovatest {

/* The shared data of the R references (the R vectors A, B, y1, y2, x). */
inline const std::vector<int> kA = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3};
// Entry i of kA, kB, kY1, kY2 and kX describes the same case, so all five must keep the same
// length of 21. The A by B cells are unequal on purpose of the data itself: 3 and 4 cases at A =
// 1, 2 and 3 at A = 2, 4 and 5 at A = 3.
inline const std::vector<int> kB = {1, 1, 1, 2, 2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2, 2};
inline const std::vector<double> kY1 = {12.1, 14.3, 11.8, 15.2, 16.9, 14.4, 17.1, 10.2, 11.9, 18.3, 19.1,
                                 17.6, 13.3, 12.8, 14.1, 15.0, 20.2, 21.4, 19.8, 22.0, 20.7};
inline const std::vector<double> kY2 = {3.2, 4.1, 2.9, 5.5, 6.0, 4.8, 5.9, 2.2, 3.4, 6.1, 7.3,
                                 5.0, 4.4, 3.9, 4.2, 5.2, 7.9, 8.8, 7.1, 8.4, 9.0};
inline const std::vector<double> kX = {1.5, 2.1, 0.7, 3.3, 2.8, 1.9, 2.5, 0.9, 1.2, 3.1, 2.2,
                                2.9, 1.1, 1.8, 2.6, 2.0, 3.4, 2.7, 1.6, 3.0, 2.4};


/* Element (i, j), 1-based, of a full double matrix. */
inline double MatrixAt(MatrixHandle m, SInt32 i, SInt32 j) {
  const MatrixHeader* h = MatHeaderOf(m);
  EXPECT_TRUE(i >= 1 && UInt32(i) <= h->rows && j >= 1 && UInt32(j) <= h->columns) << i << "," << j;
  // Elements lie row by row after the header. In a matrix of 4 columns, (2, 3) is element 1 * 4 +
  // 2 = 6.
  return reinterpret_cast<const double*>(*m + kMatrixHeaderSize)[size_t(i - 1) * h->columns + size_t(j - 1)];
}

struct Column {
  std::vector<double> values;
  SInt32 levels;  /* -1: a covariate */
};

// The data matrix holds levels from 0, so level 3 is stored as 2.0. The count is passed in, not
// derived from the values.
inline Column Nominal(const std::vector<int>& levels, SInt32 count) {
  Column c{{}, count};
  for (int l : levels) c.values.push_back(l - 1);
  return c;
}
inline Column Covariate(const std::vector<double>& values) { return Column{values, -1}; }

struct Design {
  std::vector<std::vector<double>> dependents;  /* columns; measures of a repeated design */
  std::vector<Column> factors;
  // A non-empty list makes the design a repeated one, with one level count for each repeated
  // factor.
  std::vector<SInt32> repeatedLevels;
  anova::AnovaSettings settings{0, 5.0, 1, 0, 0, 0.0, 0};
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The converter is in place before the file is opened, and TearDown removes it only after the
    // file is closed.
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    file_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Plug-ins/Anova.rsr").c_str(), 1);
    ASSERT_GT(file_, 0);
  }
  void TearDown() override {
    Release();
    if (file_ > 0) CloseResFile(file_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
  }

  /* The engine's data object for the design. */
  static anova::AnovaData* MakeData(const Design& d) {
    // Cleared memory matters here: nominalCount is counted up from zero, and the repeated fields
    // are set only for a repeated design.
    auto* data = reinterpret_cast<anova::AnovaData*>(NewPtrClear(sizeof(anova::AnovaData)));
    const SInt32 rows = SInt32(d.dependents[0].size());
    data->dependentColumns = SInt32(d.dependents.size());
    data->independentCount = SInt32(d.factors.size());
    data->rowCount = rows;
    const SInt32 columns = data->dependentColumns + data->independentCount;
    data->values = NewSizedMatrix(kMatExtended, kMatFull, UInt32(rows), UInt32(columns));
    // Dependents come first in each row, then factors. With 2 dependents and 1 factor, row 1
    // starts at v[3] and its factor is v[5]. The raw pointer is used only until the next handle is
    // allocated.
    double* v = reinterpret_cast<double*>(*data->values + kMatrixHeaderSize);
    for (SInt32 r = 0; r < rows; ++r) {
      for (SInt32 j = 0; j < data->dependentColumns; ++j) v[r * columns + j] = d.dependents[size_t(j)][size_t(r)];
      for (SInt32 c = 0; c < data->independentCount; ++c)
        v[r * columns + data->dependentColumns + c] = d.factors[size_t(c)].values[size_t(r)];
    }
    data->rowOrder = NiceNewHandleClear(Size(rows) * 4);
    // Rows start in their natural order, 0 to rows - 1.
    for (SInt32 r = 0; r < rows; ++r) reinterpret_cast<SInt32*>(*data->rowOrder)[r] = r;
    // At least one entry is allocated, so a design without factors still gets a non-empty handle.
    data->levels = NiceNewHandleClear(Size(std::max<size_t>(d.factors.size(), 1)) * 4);
    for (size_t c = 0; c < d.factors.size(); ++c) {
      reinterpret_cast<SInt32*>(*data->levels)[c] = d.factors[c].levels;
      // A covariate's -1 is stored in levels but not counted as nominal.
      if (d.factors[c].levels > 0) ++data->nominalCount;
    }
    if (!d.repeatedLevels.empty()) {
      data->repeated = 1;
      data->depthCount = SInt32(d.repeatedLevels.size());
      data->depthLevels = NiceNewHandleClear(Size(d.repeatedLevels.size()) * 4);
      for (size_t k = 0; k < d.repeatedLevels.size(); ++k)
        reinterpret_cast<SInt32*>(*data->depthLevels)[k] = d.repeatedLevels[k];
    }
    return data;
  }

  /* Runs the engine after the data pass; the record stays in record_.
     With a budget, the engine may allocate only that many more bytes. */
  SInt16 Run(const Design& d, size_t budget = SIZE_MAX) {
    // Drops the previous run's record, so one test can call Run repeatedly.
    Release();
    // An order of zero or less stands for the highest one, kMaxOrder.
    const SInt32 maxOrder = d.settings.maxInteractionOrder <= 0 ? anova::kMaxOrder : d.settings.maxInteractionOrder;
    anova::DesignHandle context = anova::NewDesignContext();
    EXPECT_EQ(anova::BuildDesignFromCount(context, SInt32(d.factors.size()), maxOrder), 0);
    EXPECT_EQ(anova::AttachDesignData(context, MakeData(d), !d.repeatedLevels.empty()), 0);
    record_ = NiceNewHandleClear(sizeof(anova::AnovaResultRecord));
    // The context is tied to the record before the engine runs, since Release works through the
    // record alone, whatever the status.
    anova::Rec(record_)->designContext = context;
    // The limit is absolute, so the budget is added to what is already in use: 10000 bytes in use
    // and a budget of 500 give 10500. Setting it this late leaves the set-up above unrestricted.
    if (budget != SIZE_MAX) PlatformSetAllocationLimit(PlatformBytesInUse() + budget);
    const SInt16 status = anova::ComputeFromData(record_, context, d.settings);
    // Lifted at once, so the test's own checks and the clean-up can allocate again.
    PlatformSetAllocationLimit(SIZE_MAX);
    return status;
  }

  // The record's contents go before the handle that holds them. Resetting record_ to null lets
  // TearDown call this after a test that never ran the engine or already released.
  void Release() {
    if (record_ == nullptr) return;
    anova::DisposeAnovaRecord(record_);
    DisposeHandle(record_);
    record_ = nullptr;
  }

  static double At(MatrixHandle m, SInt32 i, SInt32 j) { return MatrixAt(m, i, j); }
  static bool IsMissing(double x) { return IsMissingExtended(x); }

  anova::RecordHandle record_ = nullptr;
  SInt16 file_ = 0;
};

}  // namespace anovatest

#endif
