/*
** What the value text units share among themselves: the correctly rounded
** decimal conversion that allocates nothing on its common path, and its
** inverse for a decimal record of digits.
*/
#ifndef NB_FOUNDATION_VALUE_TEXT_INTERNAL_H
#define NB_FOUNDATION_VALUE_TEXT_INTERNAL_H

#include "platform/numerics/decimal.h"

/* num2dec's result, from a stack conversion where it can be had. */
void ConvertToDecimal(const decform* f, double x, decimal* d);
/* dec2num's result for a record of digits, without a heap text. */
double DecimalToDouble(const decimal* d);

#endif
