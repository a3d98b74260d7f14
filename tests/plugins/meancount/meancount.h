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

/* What a display was told, kept by the module beside the display's own
   data (the framework's item lists) and answered to kDisplayLogMessage. */
struct DisplayLog {
  SInt32 updates;
  UInt32 lastKind;
  AnalysisStatus lastStatus;
  SInt32 builds;
  SInt32 removals;
  uintptr_t lastArgument;
  SInt32 viewRefreshes;       /* list-3 items refreshed by updates */
};
enum : SInt32 { kDisplayLogMessage = 30500 };
struct DisplayLogMessage {
  OMMessage header;
  const DisplayLog* log;      /* out */
};

/* Display type 1 is a table, 2 a graph of bivariate points. A view display
   of type t and number n shows the result variables (list 1) of type t
   with number n, and those of number kSharedVariable, which every view
   display of the type shares. Requests without a view count the type
   without the view flag and build nothing. */
constexpr SInt16 kSharedVariable = 100;
/* Output 2 needs display type 2, this one none, any other type 1. */
constexpr SInt16 kOutputWithoutDisplay = 900;

}  // namespace meancount

#endif
