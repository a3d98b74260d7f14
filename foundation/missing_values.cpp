/*
** Missing values of the numeric data types: the constructors write the one
** canonical bit pattern of each type, the tests accept what the type counts
** as missing (for floating values every NaN and both infinities).
*/
#include "foundation/missing_values.h"

#include <bit>
#include <cmath>

extern "C" {

double ReturnMissingExtended(void) { return std::bit_cast<double>(kMissingDoubleBits); }

double ReturnMissingDouble(void) { return std::bit_cast<double>(kMissingDoubleBits); }

float ReturnMissingSingle(void) { return std::bit_cast<float>(kMissingSingleBits); }

SInt32 ReturnMissingLong(void) { return kMissingLong; }

SInt16 ReturnMissingInt(void) { return kMissingInt; }

Boolean IsMissingExtended(double value) { return std::isfinite(value) ? kFalse : kTrue; }

Boolean IsMissingDouble(double value) { return std::isfinite(value) ? kFalse : kTrue; }

Boolean IsMissingSingle(float value) { return std::isfinite(value) ? kFalse : kTrue; }

Boolean IsMissingLong(SInt32 value) { return value == kMissingLong ? kTrue : kFalse; }

Boolean IsMissingInt(SInt16 value) { return value == kMissingInt ? kTrue : kFalse; }
}
