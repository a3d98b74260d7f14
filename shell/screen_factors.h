/*
** The screen scale factors: the screen's logical pixels per inch across
** and down, from the main frame's device context, over the 96 that dialog
** layouts were designed at. Each is read on its first call and kept for the
** run, so a change of the display's resolution takes effect at the next
** start; the 'DCmd' conversion and the thermometer window scale by them.
*/
#ifndef NB_SHELL_SCREEN_FACTORS_H
#define NB_SHELL_SCREEN_FACTORS_H

extern "C" {
double HorizontalScreenFactor(void);
double VerticalScreenFactor(void);
}

/* Tests: forget the kept factors, so the next call reads the device
   context again. */
void ShellForgetScreenFactors();

#endif
