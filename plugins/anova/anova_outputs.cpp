/*
** How many tables or plots of each display type an analysis of variance
** gives. The display builds that many of each requested type and the
** change handling synchronises the items down or up to these counts, so
** both must count alike: the terms over n variables up to the order limit
** P are T(n) = 2^n - 1 for P = 0 (all orders) and the sum of C(n, j) for j
** = 1 .. min(n, P) otherwise.
*/
#include <algorithm>
#include <cmath>

#include "data_access.h"
#include "plugins/anova/anova_classes.h"
#include "probability.h"
#include "variable_usage.h"

namespace anova {

namespace {

SInt32 Choose(SInt32 n, SInt32 k) { return k < 0 || k > n ? 0 : SInt32(std::floor(realChoose(n, k) + 0.5)); }

SInt32 Terms(SInt32 n, SInt32 maxOrder) {
  if (n <= 0) return 0;
  if (maxOrder == 0) return n >= 31 ? 0x7FFFFFFF : (SInt32(1) << n) - 1;
  SInt64 total = 0;
  for (SInt32 j = 1; j <= std::min(n, maxOrder); ++j) total += Choose(n, j);
  return SInt32(std::min<SInt64>(total, 0x7FFFFFFF));
}

SInt32 PowerLessOne(SInt32 n) { return n >= 31 ? 0x7FFFFFFF : (SInt32(1) << n) - 1; }

}  // namespace

void ComputeOutputCounts(AnovaOutputCounts* c) {
  const SInt32 d = std::max<SInt32>(c->dependentCount, 1), n = c->nominalCount, p = c->maxOrder;
  const SInt32 b = Terms(c->independentCount, p), m = Terms(n, p);
  const SInt32 top = Choose(n, std::min(n, p));
  if (c->repeated) {
    c->anovaTables = 1;
    c->multivariateTables = SInt32(std::min<SInt64>(SInt64(b + 1) * PowerLessOne(c->withinDepth), 0x7FFFFFFF));
    c->coefTables = 0;
    c->comparisonTables = n + c->withinDepth;
    c->meansCount = c->topOrderOnly ? top : PowerLessOne(n + c->withinDepth);
  } else {
    c->anovaTables = d;
    c->multivariateTables = d < 2 ? 0 : b;
    c->coefTables = d;
    c->comparisonTables = n * d;
    c->meansCount = c->topOrderOnly ? d * top : d * m;
  }
}

AnovaOutputCounts OutputCountsOf(VarUsage usage, const AnovaSettings& s) {
  AnovaOutputCounts c{};
  c.dependentCount = std::max<SInt32>(1, CountUsage(usage, kRoleDependent));
  c.independentCount = CountUsage(usage, kRoleIndependent);
  c.nominalCount = CountRoleAppearance(usage, kRoleIndependent, kAppearanceNominal);
  c.repeated = s.repeatedMeasures == 1 ? 1 : 0;
  if (c.repeated) {
    const ObjectID compact = FindNthUsageID(kRoleDependent, 1, usage);
    c.withinDepth = compact != 0 && ItsACompact(compact) ? std::max<SInt16>(0, GetVariablesDepth(compact)) : 0;
  }
  c.maxOrder = s.maxInteractionOrder;
  c.topOrderOnly = s.meansTopOrderOnly;
  ComputeOutputCounts(&c);
  return c;
}

SInt32 OutputCountOfType(const AnovaOutputCounts& c, SInt16 type) {
  SInt32 n = 1;
  if (type == 8) n = c.anovaTables;
  else if (type >= 2 && type <= 4) n = c.meansCount;
  else if (type == 10) n = c.coefTables;
  else if (type == 9) n = c.multivariateTables;
  else if (type >= 11 && type <= 17) n = c.comparisonTables;
  return std::max<SInt32>(n, 1);
}

}  // namespace anova
