/*
** Stand-in for the screen scale factors of the shell's Windows utilities,
** until the main frame and its device context exist. The factors are the
** screen's logical pixels per inch over 96; this machine's display answers
** 96 in both directions unless a test sets another resolution.
*/
#ifndef NB_PENDING_WINDOWS_UTILITIES_H
#define NB_PENDING_WINDOWS_UTILITIES_H

extern "C" {
double HorizontalScreenFactor(void);
double VerticalScreenFactor(void);
/* Test control: the logical pixels per inch the stand-in reports. */
void PendingSetScreenLogicalPixels(int horizontal, int vertical);
}

#endif
