/*
** Numeric helpers of the exported interface: comparisons of doubles that
** treat the classes of NaN as values, the min/max/abs/sign/rounding family,
** logarithms, angle and unit normalisation, rectangle arithmetic, and the
** byte checksums that stored data carry to detect damage.
*/
#ifndef NB_INCLUDE_NUMERIC_HELPERS_H
#define NB_INCLUDE_NUMERIC_HELPERS_H

#include "platform/types.h"

extern "C" {

Boolean DoublesEqual(double a, double b);
Boolean DoublesLessThan(double a, double b);
Boolean DoublesLTE(double a, double b);
Boolean DoublesNearlyEqual(double a, double b, double tolerance);
double ReturnBiggestDoubleT(void);
double ReturnSmallestDoubleT(void);

SInt16 iMin(SInt16 a, SInt16 b);
SInt16 iMax(SInt16 a, SInt16 b);
SInt32 LMin(SInt32 a, SInt32 b);
SInt32 LMax(SInt32 a, SInt32 b);
float FMin(float a, float b);
float FMax(float a, float b);
float FloatFloor(float x);
SInt16 iSign(SInt16 x);
SInt32 iAbs(SInt16 x);
SInt32 LAbs(SInt32 x);
double DAbs(double x);
double Log10(double x);
double LogBase(double base, double x);
SInt32 RoundToLong(double x);
double nkPower(double x, double y);
SInt16 SignedFixRound(Fixed x);
Boolean IsNanOrInfinite(double x);
SInt16 NormalizeDegrees(SInt16 angle);
void NormalizeUnits(SInt16* major, SInt16* minor, SInt16 minorPerMajor, Boolean oneBased);
void GetRectSize(const Rect* r, SInt16* width, SInt16* height);
void GetRectCenter(const Rect* r, SInt16* h, SInt16* v);

UInt32 ComputeCheckSum(SInt32 count, const void* address);
UInt32 ChecksumHandle(Handle h, const void* sumField);
}

#endif
