/*
** Stand-in for the analysis calculation's status note: nothing is shown.
*/
#include "pending/analysis_calc.h"

extern "C" void SetAnalysisNote(SInt16 list, SInt16 item) {
  (void)list;
  (void)item;
}
