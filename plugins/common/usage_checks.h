/*
** The branch of a variable check (1001) that every analysis answers
** alike: a usage that takes variables away (OffersRemoval) is accepted as
** offered, each entry judged by the framework's own rule against the
** analysis's current usage, never by the analysis's rules for variables
** being added.
*/
#ifndef NB_PLUGINS_COMMON_USAGE_CHECKS_H
#define NB_PLUGINS_COMMON_USAGE_CHECKS_H

#include "analysis.h"

namespace nbplugin {

/* Tags each entry of `offered` with VarOKForAnalysis against `current`;
   answers how many were accepted. */
SInt16 TagRemovedVariables(VarUsage offered, VarUsage current, ObjectID analysis, ObjectID document);

}  // namespace nbplugin

#endif
