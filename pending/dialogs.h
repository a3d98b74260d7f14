/*
** Stand-in for the dialog subsystem's services to the foundations until the
** dialogs land: the switch between the standard and the alternate
** missing-value text.
*/
#ifndef NB_PENDING_DIALOGS_H
#define NB_PENDING_DIALOGS_H

extern "C" {

void UseAltMissingText(void);
void UseStdMissingText(void);
}

#endif
