/*
** The test analysis plug-in's shared layout: a mean and a count of its
** first variable per split cell. Tests and the module agree on the class
** codes, the parameters block, the computed values and the display's
** record of what it was told.
*/
#ifndef NB_TESTS_PLUGINS_MEANCOUNT_MEANCOUNT_H
#define NB_TESTS_PLUGINS_MEANCOUNT_MEANCOUNT_H

#include "analysis.h"

namespace meancount {

enum : UInt32 { kAnalysisCode = 'TMCA', kResultCode = 'TMCR', kDisplayCode = 'TMCD' };

/* The plug-in's own status: no variable of role 1 yet. */
constexpr AnalysisStatus kNeedsVariable = 500;
constexpr SInt16 kDisplayTypes = 2;
constexpr UInt16 kPrivateSize = 8;

/* The parameters block. A stop cell of n makes the result of cell n
   answer a user stop, as a stop key pressed during it would. */
struct Parameters {
  double scale;
  SInt32 stopAtCell;
};

/* The computed values of one result. */
struct Values {
  double mean;
  SInt32 count;
  SInt32 computations;
};

/* What a display was told. */
struct DisplayLog {
  SInt32 updates;
  UInt32 lastKind;
  AnalysisStatus lastStatus;
  SInt32 builds;
  SInt32 removals;
  uintptr_t lastArgument;
};

}  // namespace meancount

#endif
