/*
** The missing values of the floating types and their tests. The missing
** double is the quiet NaN with payload 255 and the sign bit set
** (0xFFF80000000000FF), the missing float its single-precision twin
** (0xFFC000FF); any NaN or infinity counts as missing.
*/
#ifndef NB_FOUNDATION_MISSING_VALUES_H
#define NB_FOUNDATION_MISSING_VALUES_H

#include "platform/types.h"

extern "C" {

double ReturnMissingExtended(void);
double ReturnMissingDouble(void);
float ReturnMissingSingle(void);
Boolean IsMissingExtended(double x);
Boolean IsMissingDouble(double x);
Boolean IsMissingSingle(float x);
}

#endif
