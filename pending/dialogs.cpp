/*
** Stand-in dialog services: the missing-value text switch only.
*/
#include "pending/dialogs.h"

#include "value_text.h"

extern "C" {

void UseAltMissingText(void) { SetAlternateMissingText(kTrue); }

void UseStdMissingText(void) { SetAlternateMissingText(kFalse); }
}
