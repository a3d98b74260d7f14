/*
** Floating-point environment and classification in the Toolbox numerics'
** own numbering. The C library's fegetround/fesetround/fpclassify are used
** as they are; the program's callers number rounding directions and value
** classes differently, so those variants live here under names of their own
** and map onto libc. Rounding always acts on the host's one floating-point
** environment: a direction set here is the direction libc and the hardware
** use, and the reverse.
*/
#ifndef NB_PLATFORM_NUMERICS_FENV_H
#define NB_PLATFORM_NUMERICS_FENV_H

#include "platform/types.h"

/* Rounding direction codes as the program's callers number them. */
enum : SInt16 {
  kRoundToNearest = 0, /* ties to even */
  kRoundTowardZero = 1,
  kRoundUpward = 2,
  kRoundDownward = 3,
};

/* Value classes answered by FPClassifyD / FPClassifyF; callers test these numbers. */
enum : SInt16 {
  kFPSignalingNaN = 0,
  kFPQuietNaN = 1,
  kFPInfinite = 2,
  kFPZero = 3,
  kFPNormal = 4,
  kFPSubnormal = 5,
};

/* Answered by rinttol when the rounded value has no 32-bit form. */
constexpr SInt32 kRintToLongOutOfRange = INT32_MIN;

extern "C" {

/* The current direction as a code above. */
SInt16 ToolboxGetRound(void);
/* Sets the direction; 0 on success, non-zero (and nothing changed) for an unknown code. */
SInt16 ToolboxSetRound(SInt16 direction);

/* x87-style control word: only the rounding-control bits (10-11) take effect. */
void SetFPUControlWord(UInt16 controlWord);

/* x rounded to an integral value in the current direction. */
double Rint(double x);
/* x rounded in the current direction to a 32-bit integer; NaN and values
   whose rounded form lies outside the 32-bit range give 0x80000000. */
SInt32 rinttol(double x);

SInt16 FPClassifyD(double x);
SInt16 FPClassifyF(float x);
/* Positive infinity. */
double FPInfinity(void);
}

#endif
