/*
** What follows a proportional hazards fit on a million rows (three
** covariates, two strata, Breslow ties): the Kalbfleisch-Prentice baseline
** survival of every row and the martingale, deviance and score residuals.
** In the same run R fits the same rows with coxph (untimed) and then times
** survfit(fit, newdata, stype = 1) and residuals(fit) of the three types;
** the ratio of R's time to ours is reported (the goal is five or more).
** Without Rscript or its survival package the ratio is left out.
**
** Columns: none; the rows are plain arrays handed to the computation, as
** the analysis hands the values it has read.
*/
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "plugins/survival/survival_reg_post.h"

namespace {

constexpr int kRows = 1000000;

struct Rows {
  std::vector<double> t, x1, x2, x3;
  std::vector<int> d, s;
};

const Rows& Data() {
  static const Rows rows = [] {
    std::mt19937_64 gen(80);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Rows r;
    for (int i = 0; i < kRows; ++i) {
      const double a = normal(gen), b = normal(gen), c = unit(gen) < 0.4 ? 1.0 : 0.0;
      const double eta = 0.3 * a - 0.2 * b + 0.5 * c;
      // Weibull times rounded to a hundredth, so that many failures tie.
      const double w = std::log(-std::log(unit(gen)));
      const double t = std::round(std::exp(2.0 - 0.7 * eta + 0.7 * w) * 100.0) / 100.0 + 0.01;
      r.t.push_back(t), r.x1.push_back(a), r.x2.push_back(b), r.x3.push_back(c);
      r.d.push_back(unit(gen) < 0.3 ? 0 : 1);
      r.s.push_back(1 + (i & 1));
    }
    return r;
  }();
  return rows;
}

struct Fitted {
  survival::SurvRegData data;  // uncentred, in the fit's order
  survival::SurvRegStep step;
};

const Fitted& Fit() {
  static const Fitted fitted = [] {
    const Rows& r = Data();
    Fitted f;
    f.data.model = survival::kPropHazards;
    f.data.q = 3;
    f.data.time = r.t;
    for (int i = 0; i < kRows; ++i) {
      f.data.censored.push_back(uint8_t(1 - r.d[i]));
      f.data.stratum.push_back(int16_t(r.s[i]));
      f.data.design.insert(f.data.design.end(), {r.x1[i], r.x2[i], r.x3[i]});
    }
    survival::SortSurvRegData(&f.data);
    survival::SurvRegData centred = f.data;
    for (int j = 0; j < centred.q; ++j) {
      double m = 0;
      for (int32_t i = 0; i < centred.Count(); ++i) m += centred.design[size_t(i) * centred.q + j];
      m /= centred.Count();
      for (int32_t i = 0; i < centred.Count(); ++i) centred.design[size_t(i) * centred.q + j] -= m;
    }
    f.step = survival::FitSurvRegModel(centred, {{1, 1}, {1, 1}, {1, 1}}, survival::SurvRegFitOptions());
    return f;
  }();
  return fitted;
}

double RSeconds() {
  static const double seconds = [] {
    if (std::system("Rscript -e 'library(survival)' > /dev/null 2>&1") != 0) return -1.0;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nb-survreg-post-bench";
    std::filesystem::create_directories(dir);
    const std::string csv = (dir / "rows.csv").string(), out = (dir / "seconds.txt").string();
    {
      std::ofstream f(csv);
      f << "t,d,s,x1,x2,x3\n";
      char line[160];
      const Rows& r = Data();
      for (int i = 0; i < kRows; ++i) {
        std::snprintf(line, sizeof line, "%.17g,%d,%d,%.17g,%.17g,%g\n", r.t[i], r.d[i], r.s[i], r.x1[i], r.x2[i],
                      r.x3[i]);
        f << line;
      }
    }
    const std::string command =
        "Rscript -e 'suppressMessages(library(survival)); d <- read.csv(\"" + csv +
        "\"); f <- coxph(Surv(t, d) ~ x1 + x2 + x3 + strata(s), d, ties = \"breslow\"); "
        "t <- system.time({ b <- survfit(f, newdata = data.frame(x1 = 0, x2 = 0, x3 = 0), stype = 1); "
        "m <- residuals(f, type = \"martingale\"); v <- residuals(f, type = \"deviance\"); "
        "r <- residuals(f, type = \"score\") })[\"elapsed\"]; "
        "cat(t, file = \"" + out + "\")' > /dev/null 2>&1";
    double s = -1;
    if (std::system(command.c_str()) == 0) {
      std::ifstream in(out);
      in >> s;
    }
    std::filesystem::remove_all(dir);
    return s;
  }();
  return seconds;
}

void BM_SurvRegBaselineAndResiduals(benchmark::State& state) {
  const Fitted& f = Fit();
  const uint32_t residuals = (1u << survival::kCaseMartingale) | (1u << survival::kCaseDeviance) |
                             (1u << survival::kCaseScore);
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> baseline;
    survival::SurvRegCaseOutputs outputs;
    benchmark::DoNotOptimize(survival::ComputeBaselineSurvival(f.data, f.step, survival::SurvRegFitOptions(), &baseline));
    benchmark::DoNotOptimize(survival::ComputeCaseOutputs(f.data, f.step, baseline, residuals, &outputs));
    benchmark::DoNotOptimize(outputs.values.data());
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double r = RSeconds();
  if (r > 0) state.counters["R_over_ours"] = r / (total / double(state.iterations()));
}
BENCHMARK(BM_SurvRegBaselineAndResiduals)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
