/*
** Routines of the dialogs' custom controls that lower layers call: the
** cancel-key test (the object manager's busy-signal polling) and the button
** flash and background events of modal runs (the window layer's alerts),
** and the pop-up field the about box draws.
** They lie below the dialogs' layer and cannot include its exported header.
** They are declarations only: the definitions are the dialogs' own
** (ui/custom_controls.cpp).
*/
#ifndef NB_PENDING_DIALOGS_H
#define NB_PENDING_DIALOGS_H

#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"

extern "C" {
/* Command-period or Escape, pressed or repeating. */
Boolean IsCancelKeyEvent(const EventRecord* event);
void FlashButton(ControlHandle control);
/* Lets events of other windows proceed while a modal dialog runs. */
void HandleBackgroundEventInModal(DialogPtr dialog, EventRecord* event);
/* A pop-up field showing `text` (the about box's page pop-up). */
void DrawPopUpBox(StringPtr text, const Rect* rect);
}

#endif
