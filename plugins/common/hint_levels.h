/*
** The level an alert hint is shown with (DisplayNonBalloonHintFromRes with
** the kind kAlertHint; the kinds themselves are hints.h's): 1 caution,
** 2 note, any other stop.
*/
#ifndef NB_PLUGINS_COMMON_HINT_LEVELS_H
#define NB_PLUGINS_COMMON_HINT_LEVELS_H

#include "platform/types.h"

namespace nbplugin {

enum : UInt32 { kAlertLevelCaution = 1, kAlertLevelNote = 2 };

}  // namespace nbplugin

#endif
