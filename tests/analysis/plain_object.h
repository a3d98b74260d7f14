/*
** A class with no data of its own, for objects the analysis tests only
** refer to (data sources, views, tiles).
*/
#ifndef NB_TESTS_ANALYSIS_PLAIN_OBJECT_H
#define NB_TESTS_ANALYSIS_PLAIN_OBJECT_H

#include "om.h"

namespace antest {

inline OMStatus PlainObject(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    default: return OMInheritMessage(m);
  }
}

}  // namespace antest

#endif
