/*
** Stand-in for the shell's screen scale factors (see windows_utilities.h).
** Unlike the real routines it does not keep its first answer for the run,
** so that tests can change the resolution between cases.
*/
#include "pending/windows_utilities.h"

namespace {
constexpr double kReferencePixelsPerInch = 96.0;
int gHorizontalPixels = 96;
int gVerticalPixels = 96;
}  // namespace

extern "C" {
double HorizontalScreenFactor(void) { return gHorizontalPixels / kReferencePixelsPerInch; }
double VerticalScreenFactor(void) { return gVerticalPixels / kReferencePixelsPerInch; }
void PendingSetScreenLogicalPixels(int horizontal, int vertical) {
  gHorizontalPixels = horizontal;
  gVerticalPixels = vertical;
}
}
