/*
** nb_critical_tables: computes the numeric tables of the analysis of
** variance and quality control plug-ins from their defining integrals and
** writes them as resource sources, which the build compiles into the
** plug-ins' companion files:
**   nb_critical_tables <anova .nbres> <qc .nbres>
**
** Anova: 'ASRT' 6403 and 6404, upper 1% and 5% points of the studentized
** range; 'AD2T' 6408 and 6409, two-sided 1% and 5% Dunnett critical values.
** QC: 'QRCT' 17014 and 17015, d2(n) and d3(n)^2 for n = 2 to 100; 'QRPT'
** 17016 to 17018, percentage points of the relative range for n = 2 to 20,
** 21 to 40 and 41 to 100.
**
** The grids and scales, and why they were chosen, are in
** docs/critical_tables.md. The output depends on nothing but this program,
** so a build always writes the same bytes. Each file is written beside its
** final name and renamed into place only when complete.
*/
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "tools/critical_tables/critical_values.h"
#include "tools/critical_tables/normal_range.h"
#include "tools/critical_tables/table_resources.h"

namespace nbtables {
namespace {

constexpr int kCriticalScale = 100;
constexpr int32_t kConstantScale = 1000000;
constexpr int32_t kProbabilityScale = 10000;
constexpr int32_t kPercentagePointScale = 1000000;
constexpr int kLargestSubgroup = 100;

/* Every count 2 (or 1) to 20, then every second to 40, then by tens. */
std::vector<int> CountGrid(int first) {
  std::vector<int> ks;
  for (int k = first; k <= 20; ++k) ks.push_back(k);
  for (int k = 22; k <= 40; k += 2) ks.push_back(k);
  for (int k = 50; k <= 100; k += 10) ks.push_back(k);
  return ks;
}

/* The lookup interpolates the reciprocal linearly in df and uses the last
   row for any larger df, so the rows are close enough everywhere for that
   to hold three digits, and the last is the largest df the field holds. */
std::vector<int> DfGrid(int first) {
  std::vector<int> dfs;
  for (int df = first; df <= 30; ++df) dfs.push_back(df);
  for (int df : {32, 34, 36, 38, 40, 44, 48, 52, 56, 60, 70, 80, 90, 100, 120, 150, 200, 250, 300, 400, 500, 700,
                 1000, 1500, 2000, 3000, 5000, 10000, 32767})
    dfs.push_back(df);
  return dfs;
}

const std::vector<double> kRangeProbabilities = {0.0001, 0.0005, 0.001, 0.005, 0.01, 0.025, 0.05, 0.1,
                                                 0.2,    0.3,    0.4,   0.5,   0.6,  0.7,   0.8,  0.9,
                                                 0.95,   0.975,  0.99,  0.995, 0.999, 0.9995, 0.9999};

CriticalTable UpperPoints(const std::vector<TabulatedProbability>& family, const std::vector<int>& ks,
                          const std::vector<int>& dfs, double alpha) {
  CriticalTable table;
  table.scale = kCriticalScale;
  table.ks = ks;
  table.dfs = dfs;
  table.values.assign(dfs.size(), std::vector<double>(ks.size(), 0.0));
  std::vector<ChiScale> scales;
  for (int df : dfs) scales.emplace_back(double(df));
  for (size_t j = 0; j < ks.size(); ++j) {
    /* Ascending df: each row starts from the row before, a few steps away. */
    double guess = 10.0;
    for (size_t i = 0; i < dfs.size(); ++i) {
      guess = CriticalValue(family[j], scales[i], 1.0 - alpha, guess);
      table.values[i][j] = guess;
    }
  }
  return table;
}

/* Each point is found on the tabulated range distribution first and then
   polished on the direct integral, which from so close a start takes one
   or two steps instead of half a dozen. */
PercentagePointTable RangePoints(int firstN, int lastN, const std::vector<TabulatedProbability>& ranges,
                                 const std::vector<double>& d2) {
  const ChiScale known = ChiScale::Known();
  PercentagePointTable table;
  table.firstN = firstN;
  table.step = 1;
  table.probabilityScale = kProbabilityScale;
  table.valueScale = kPercentagePointScale;
  table.probabilities = kRangeProbabilities;
  for (int n = firstN; n <= lastN; ++n) {
    std::vector<double> row;
    double guess = d2[size_t(n)];
    for (double p : kRangeProbabilities) {
      guess = CriticalValue(ranges[size_t(n - 2)], known, p, guess);
      row.push_back(RangeQuantile(n, p, guess));
    }
    table.values.push_back(row);
  }
  return table;
}

std::string AnovaSource() {
  const std::vector<int> rangeKs = CountGrid(2);
  const std::vector<int> dunnettKs = CountGrid(1);
  const std::vector<TabulatedProbability> range = TabulateRange(rangeKs);
  const std::vector<TabulatedProbability> dunnett = TabulateDunnett(dunnettKs);
  /* At 1% and one df the range of many means passes 327.67, beyond an i16
     at two decimals, so that table starts at two df. */
  std::string text =
      "# Critical-value tables of the analysis of variance, written by\n"
      "# nb_critical_tables (tools/critical_tables) during the build; see\n"
      "# docs/critical_tables.md. Do not edit: regenerated from the integrals.\n\n";
  text += HexResource("ASRT", 6403, "Studentized range, upper 1% points.",
                      CriticalTableBytes(UpperPoints(range, rangeKs, DfGrid(2), 0.01)));
  text += HexResource("ASRT", 6404, "Studentized range, upper 5% points.",
                      CriticalTableBytes(UpperPoints(range, rangeKs, DfGrid(1), 0.05)));
  text += HexResource("AD2T", 6408, "Dunnett, two-sided 1% critical values.",
                      CriticalTableBytes(UpperPoints(dunnett, dunnettKs, DfGrid(1), 0.01)));
  text += HexResource("AD2T", 6409, "Dunnett, two-sided 5% critical values.",
                      CriticalTableBytes(UpperPoints(dunnett, dunnettKs, DfGrid(1), 0.05)));
  return text;
}

std::string QualityControlSource() {
  std::vector<double> d2, d3Squared;
  RangeMoments(kLargestSubgroup, &d2, &d3Squared);
  std::vector<int> subgroups;
  for (int n = 2; n <= kLargestSubgroup; ++n) subgroups.push_back(n);
  const std::vector<TabulatedProbability> ranges = TabulateRange(subgroups);
  std::string text =
      "# Control chart constants and relative-range percentage points, written\n"
      "# by nb_critical_tables (tools/critical_tables) during the build; see\n"
      "# docs/critical_tables.md. Do not edit: regenerated from the integrals.\n\n";
  text += HexResource("QRCT", 17014, "d2(n), the mean range of n standard normal values, n = 2 to 100.",
                      ConstantTableBytes(kConstantScale, d2));
  text += HexResource("QRCT", 17015, "d3(n) squared, the variance of that range, n = 2 to 100.",
                      ConstantTableBytes(kConstantScale, d3Squared));
  text += HexResource("QRPT", 17016, "Percentage points of the relative range, n = 2 to 20.",
                      PercentagePointBytes(RangePoints(2, 20, ranges, d2)));
  text += HexResource("QRPT", 17017, "Percentage points of the relative range, n = 21 to 40.",
                      PercentagePointBytes(RangePoints(21, 40, ranges, d2)));
  text += HexResource("QRPT", 17018, "Percentage points of the relative range, n = 41 to 100.",
                      PercentagePointBytes(RangePoints(41, 100, ranges, d2)));
  return text;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace
}  // namespace nbtables

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: nb_critical_tables <anova .nbres> <qc .nbres>\n");
    return 2;
  }
  try {
    if (!nbtables::WriteWhole(argv[1], nbtables::AnovaSource()) ||
        !nbtables::WriteWhole(argv[2], nbtables::QualityControlSource())) {
      std::fprintf(stderr, "nb_critical_tables: cannot write the output\n");
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nb_critical_tables: %s\n", e.what());
    return 1;
  }
  return 0;
}
