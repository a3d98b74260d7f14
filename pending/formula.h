/*
** Stand-in for the formula subsystem's services to the foundations until
** the tokenizer lands.
*/
#ifndef NB_PENDING_FORMULA_H
#define NB_PENDING_FORMULA_H

#include "platform/types.h"

extern "C" {

/* True when 'itl0' and 'itl1' are both present. */
Boolean IntlResourcesPresent(void);
/* Bytes freed from the tokenizer's cached buffers; the stand-in caches nothing. */
UInt32 PurgeTokenizerCache(void);
}

#endif
