/*
 * Judges each entry of an offered usage, writes the verdict back as its tag and counts the
 * acceptances; an entry that cannot be fetched is neither tagged nor counted.
 */
#include "plugins/common/usage_checks.h"

#include "variable_usage.h"

namespace nbplugin {

SInt16 TagRemovedVariables(VarUsage offered, VarUsage current, ObjectID analysis, ObjectID document) {
  SInt16 accepted = 0;
  const SInt16 count = UsageCount(offered);
  for (SInt16 i = 1; i <= count; ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(offered, i, &e)) continue;
    e.tag = VarOKForAnalysis(&e, current, analysis, document);
    SetUsageEntry(offered, i, &e);
    if (e.tag == kVarAccepted) ++accepted;
  }
  return accepted;
}

}  // namespace nbplugin
