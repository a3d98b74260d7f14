/*
** Stand-in for the hints window until the shell builds it: an
** informational hint (the hints window's message 801) is recorded here.
*/
#ifndef NB_PENDING_HINTS_H
#define NB_PENDING_HINTS_H

#include <string>

#include "platform/types.h"

extern "C" void SendInformationalHint(SInt32 length, const unsigned char* text);

/* The last hint sent and how many were, for tests. */
struct PendingHint {
  int sent = 0;
  std::string text;
};
PendingHint& PendingLastHint();

#endif
