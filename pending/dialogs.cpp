/*
** Stand-in for the modal runs' handling of other windows' events until the
** dialogs' custom controls build it: the events are left alone.
*/
#include "pending/dialogs.h"

extern "C" {
void HandleBackgroundEventInModal(DialogPtr, EventRecord*) {}
}
