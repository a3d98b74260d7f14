/*
** Stand-in for the Scrap Manager until the platform's clipboard lands: the
** record of the desk scrap (always empty) and unloading it (nothing to do).
*/
#ifndef NB_PENDING_SCRAP_H
#define NB_PENDING_SCRAP_H

#include "platform/types.h"

extern "C" {

/* The Scrap Manager's record of the desk scrap. */
struct ScrapStuff {
  SInt32 scrapSize;
  Handle scrapHandle;
  SInt16 scrapCount;
  SInt16 scrapState;
  StringPtr scrapName;
};
ScrapStuff* InfoScrap(void);
OSErr UnloadScrap(void);
}

#endif
