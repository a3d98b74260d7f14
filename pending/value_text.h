/*
** The value text interface moved to value_text.h; this name stays only so
** that callers written against the former stand-in compile. Delete it once
** they include value_text.h.
*/
#ifndef NB_PENDING_VALUE_TEXT_H
#define NB_PENDING_VALUE_TEXT_H

#include "../include/value_text.h"

#endif
