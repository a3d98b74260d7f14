/*
** The text form of value lists: the scanning of one item's text from a
** token list, and the parse and format operations of the 'clus' handler.
*/
#ifndef NB_INCLUDE_VALUE_LIST_TEXT_H
#define NB_INCLUDE_VALUE_LIST_TEXT_H

#include "finger.h"
#include "platform/intl/script.h"

extern "C" {

/* The text of the item starting at token `firstToken` (1-based); answers the
   number of the token after the separator that ended it, or -1 when the
   tokens ran out or a closing brace was reached. */
SInt32 ScanListItemText(SInt32 firstToken, const TokenBlock* tokens, StringPtr destination, Boolean ranges,
                        unsigned char separator);
/* The handler's parse (op 1) and format (op 2) of a list Finger. A list
   whose element handle cannot be had fails with the allocation's status. */
SInt32 ClusterTextOperation(SInt32 op, Finger* f, StringPtr text);
}

#endif
