/*
** Finishing a box plot cell: the five percentiles agree with R's
** quantile(type = 5) inside the sample (missing outside it, where R answers
** an end value), the notch is 1.57 IQR(type = 5) / sqrt(n), and the
** outliers are the values beyond the 10th and 90th percentiles, low ones
** then high ones, ascending.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/graph/graph_boxplot.h"

namespace {

using namespace graph_boxplot;

constexpr double kNA = std::nan("");  // a missing expectation

struct BoxCase {
  const char* name;
  std::vector<double> values;
  std::vector<double> stats;  // p10, p25, median - notch, median, median + notch, p75, p90, outliers
};

const BoxCase kBoxCases[] = {
    /* R: x <- c(7,14,3,19,1,12,9,20,5,16,2,11,18,6,13,4,17,8,15,10)
          q <- quantile(x, c(.1,.25,.5,.75,.9), type = 5)
          q[3] + c(-1, 1) * 1.57 * IQR(x, type = 5) / sqrt(20)
       p10 lies between the 2nd and 3rd values and p90 between the 18th and
       19th, so 1, 2, 19 and 20 are outliers. */
    {"twenty distinct",
     {7, 14, 3, 19, 1, 12, 9, 20, 5, 16, 2, 11, 18, 6, 13, 4, 17, 8, 15, 10},
     {2.5, 5.5, 6.9893732753253301, 10.5, 14.010626724674669, 15.5, 18.5, 1, 2, 19, 20}},
    /* R: y <- c(12.5,3.1,8.8,15.2,6.4,9.9,1.7,20.3,7.7,11.1,4.6,13.8,2.2,
                 18.9,10.4,5.3,16.6,9.0,0.8); same commands with sqrt(19) */
    {"nineteen",
     {12.5, 3.1, 8.8, 15.2, 6.4, 9.9, 1.7, 20.3, 7.7, 11.1, 4.6, 13.8, 2.2, 18.9, 10.4, 5.3, 16.6, 9.0, 0.8},
     {1.9, 4.775, 5.8664104910619965, 9.0, 12.133589508938004, 13.475, 17.98, 0.8, 1.7, 18.9, 20.3}},
    /* positions 0.9 and 4.1: no 10th or 90th, hence no outliers;
       R: 2.5 + c(-1, 1) * 1.57 * IQR(c(4,1,3,2), type = 5) / 2 */
    {"four values", {4, 1, 3, 2}, {kNA, 1.5, 0.93, 2.5, 4.07, 3.5, kNA}},
    /* only the median exists */
    {"one value", {6.25}, {kNA, kNA, kNA, 6.25, kNA, kNA, kNA}},
    /* the 10th and 90th fall exactly on the end values, which are not
       outliers; R: 3 + c(-1, 1) * 1.57 * IQR(1:5, type = 5) / sqrt(5) */
    {"ends on the percentiles", {5, 3, 1, 4, 2}, {1, 1.75, 1.2446866376626651, 3, 4.7553133623373345, 4.25, 5}},
};

class BoxCases : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxCases, StatisticsAndOutliers) {
  const BoxCase& c = GetParam();
  BoxCell cell{kCellUnfinished, 0, nullptr, nullptr};
  cell.values = NewHandle(Size(c.values.size() * 8));
  std::memcpy(*cell.values, c.values.data(), c.values.size() * 8);
  FinishBoxCell(&cell);

  EXPECT_EQ(cell.status, 0);
  EXPECT_EQ(cell.values, nullptr);
  ASSERT_NE(cell.boxStats, nullptr);
  EXPECT_EQ(cell.outlierCount, SInt32(c.stats.size()) - kBoxFixedCount);
  ASSERT_EQ(GetHandleSize(cell.boxStats), Size(c.stats.size() * 8));
  std::vector<double> got(c.stats.size());
  std::memcpy(got.data(), *cell.boxStats, got.size() * 8);
  for (size_t j = 0; j < got.size(); ++j) {
    if (std::isnan(c.stats[j]))
      EXPECT_TRUE(IsMissingExtended(got[j])) << "entry " << j << " = " << got[j];
    else
      EXPECT_NEAR(got[j], c.stats[j], 1e-12) << "entry " << j;
  }
  DisposeAndClear(&cell.boxStats);
}

INSTANTIATE_TEST_SUITE_P(BoxPlot, BoxCases, ::testing::ValuesIn(kBoxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& info) {
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (ch == ' ') ch = '_';
                           return s;
                         });

TEST(BoxPlotCell, WithoutValuesStaysUnfinished) {
  BoxCell cell{kCellUnfinished, 0, nullptr, nullptr};
  FinishBoxCell(&cell);
  EXPECT_EQ(cell.status, kCellUnfinished);
  EXPECT_EQ(cell.boxStats, nullptr);
}

}  // namespace
