/*
** The window layer's calls for the shell itself: the plain alert, the
** default alert filter that program start-up installs, and a reset of the
** layer's state for tests.
*/
#ifndef NB_SHELL_WINDOW_LAYER_INTERNAL_H
#define NB_SHELL_WINDOW_LAYER_INTERNAL_H

#include "window_layer.h"

SInt16 WLPlainAlert(SInt16 alertID, ModalFilterProcPtr filter);
/* Return and Enter take the default item, the cancel keys the button
   titled as the program's Cancel, another key the one button whose title
   starts with it. */
Boolean WLDefaultAlertFilter(DialogPtr dialog, EventRecord* event, SInt16* itemHit);
void WLSetDefaultAlertFilter(ModalFilterProcPtr filter);
/* Tests: both depths 0, nothing remembered, the default filter back. */
void WLResetLayerState();

#endif
