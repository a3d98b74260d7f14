/*
** Whether Command (Ctrl) or Option (Alt) was down at the last input the
** event queue took.
*/
#ifndef NB_INCLUDE_MODIFIER_KEYS_H
#define NB_INCLUDE_MODIFIER_KEYS_H

#include "platform/types.h"

extern "C" {

Boolean IsCommandKeyDown(void);
Boolean IsOptionKeyDown(void);
}

#endif
